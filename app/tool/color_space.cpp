/*
 * Picks an OpenColorIO configuration, works out which of its colour spaces the written files use,
 * and converts images to them. open() resolves the sRGB source space, the integer and float
 * targets and the data space to names, then builds a processor for each target that differs from
 * sRGB. convert() and oiioTag() only read that result, so an OutputColor does not change once
 * open() has returned it. Failures leave open() as a null pointer with the reason in error.
 */
#include "app/tool/color_space.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <OpenColorIO/OpenColorIO.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/scene/suggest.h"

namespace OCIO = OCIO_NAMESPACE;

namespace varnex {

// Parsed by open() when neither --colorconfig nor $OCIO names a file. The reference space is
// linear Rec.709, so that space needs no transform, and the other colour spaces are defined
// towards or from it. Each matrix row sums to 1 up to rounding, which keeps neutral greys neutral:
// (0.5, 0.5, 0.5) stays (0.5, 0.5, 0.5). The names and aliases must keep matching the lookup lists
// below, or open() fails on its own default.
const char* const BUILTIN_OCIO_CONFIG = R"(ocio_profile_version: 2

name: varnex-default
description: The colour spaces of Varnex's own files, when no OpenColorIO configuration is given.
search_path: ""
strictparsing: true
luma: [0.2126, 0.7152, 0.0722]

roles:
  default: Linear Rec.709 (sRGB)
  scene_linear: Linear Rec.709 (sRGB)
  reference: Linear Rec.709 (sRGB)
  data: Raw
  color_picking: sRGB - Texture
  texture_paint: sRGB - Texture

file_rules:
  - !<Rule> {name: Default, colorspace: default}

displays:
  sRGB:
    - !<View> {name: Standard, colorspace: sRGB - Texture}
    - !<View> {name: Raw, colorspace: Raw}

active_displays: []
active_views: []

colorspaces:
  - !<ColorSpace>
    name: Linear Rec.709 (sRGB)
    aliases: [lin_rec709, lin_srgb, linear]
    family: Linear
    encoding: scene-linear
    description: Scene-linear values with the primaries and white of Rec.709 and sRGB.

  - !<ColorSpace>
    name: sRGB - Texture
    aliases: [srgb_tx, sRGB, srgb]
    family: Texture
    encoding: sdr-video
    description: Display-referred values with the sRGB transfer curve, as the maps give them.
    to_scene_reference: !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055}

  - !<ColorSpace>
    name: ACEScg
    aliases: [lin_ap1]
    family: Linear
    encoding: scene-linear
    description: Scene-linear values with the ACES AP1 primaries.
    from_scene_reference: !<MatrixTransform> {matrix: [0.6130974, 0.3395231, 0.0473795, 0, 0.0701937, 0.9163539, 0.0134524, 0, 0.0206156, 0.1095698, 0.8698147, 0, 0, 0, 0, 1]}

  - !<ColorSpace>
    name: Linear Rec.2020
    aliases: [lin_rec2020]
    family: Linear
    encoding: scene-linear
    description: Scene-linear values with the Rec.2020 primaries.
    from_scene_reference: !<MatrixTransform> {matrix: [0.6274040, 0.3292820, 0.0433136, 0, 0.0690970, 0.9195400, 0.0113612, 0, 0.0163916, 0.0880132, 0.8955950, 0, 0, 0, 0, 1]}

  - !<ColorSpace>
    name: Raw
    aliases: [raw]
    family: Data
    encoding: data
    isdata: true
    description: Numbers that are not colours (normals, heights); never converted.
)";

namespace {

// Names under which configurations in use offer the sRGB texture space the maps' colours are
// in, and the linear Rec.709 space of float files; the first one present is taken.
const char* const SRGB_NAMES[] = {"sRGB - Texture", "srgb_tx", "Utility - sRGB - Texture", "sRGB", "srgb_texture",
                                  "Input - Generic - sRGB - Texture"};
// The order matters: exact Rec.709 names come first, and the role scene_linear comes last because
// a configuration may point it at other primaries.
const char* const LINEAR_NAMES[] = {"Linear Rec.709 (sRGB)", "lin_rec709", "Utility - Linear - sRGB",
                                    "Linear Rec.709", "linear", "scene_linear"};
const char* const DATA_NAMES[] = {"data", "Raw", "raw", "Utility - Raw"};

// Gives the configuration's own name for the first entry it knows, or an empty string. The lookup
// also accepts aliases and roles, so "srgb_tx" comes back as "sRGB - Texture" in the built-in
// configuration; the comparisons by name in open() and oiioTag() depend on that.
template <size_t N>
std::string firstPresent(const OCIO::ConstConfigRcPtr& config, const char* const (&names)[N]) {
    for (const char* n : names)
        if (OCIO::ConstColorSpaceRcPtr cs = config->getColorSpace(n)) return cs->getName();
    return {};
}

}  // namespace

// Held behind a pointer so that the header needs no OpenColorIO include.
struct OutputColor::Impl {
    OCIO::ConstConfigRcPtr config;
    OCIO::ConstCPUProcessorRcPtr toInt, toFloat;  // none: no conversion
};

OutputColor::OutputColor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr to it requires.
OutputColor::~OutputColor() = default;
OutputColor::OutputColor(OutputColor&&) noexcept = default;

// Configuration first, then the source space, then the targets, and the processors last, since
// each step needs the names found before it.
std::unique_ptr<OutputColor> OutputColor::open(const std::string& configFile, const std::string& space,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>();
    std::string source = "built-in";
    const char* env = std::getenv("OCIO");
    // An option beats the environment, and an $OCIO that is set but empty counts as unset.
    const std::string file = !configFile.empty() ? configFile : env && *env ? std::string(env) : std::string();
    const std::string from = !configFile.empty() ? "--colorconfig" : "$OCIO";
    try {
        if (!file.empty()) {
            // Tested ahead of the parser so that the message can say whether the option or the
            // variable gave the path.
            if (!std::filesystem::is_regular_file(file)) {
                error = "the OpenColorIO configuration " + file + " (" + from + ") does not exist";
                return nullptr;
            }
            impl->config = OCIO::Config::CreateFromFile(file.c_str());
            source = file;
        } else {
            std::istringstream in(BUILTIN_OCIO_CONFIG);
            impl->config = OCIO::Config::CreateFromStream(in);
        }
    } catch (const OCIO::Exception& e) {
        error = "the OpenColorIO configuration " + (file.empty() ? std::string("built in") : file) +
                " cannot be read: " + e.what();
        return nullptr;
    }
    const OCIO::ConstConfigRcPtr& config = impl->config;
    const std::string srgb = firstPresent(config, SRGB_NAMES);
    if (srgb.empty()) {
        error = "the OpenColorIO configuration " + source + " has no sRGB colour space to convert the maps' colours from";
        return nullptr;
    }
    std::string target;
    // The requested space may be given by alias; keeping its proper name lets "srgb" be recognised
    // as the source space, which then needs no conversion.
    if (!space.empty()) {
        OCIO::ConstColorSpaceRcPtr cs = config->getColorSpace(space.c_str());
        if (!cs) {
            std::vector<std::string> names;
            for (int i = 0; i < config->getNumColorSpaces(); ++i) names.push_back(config->getColorSpaceNameByIndex(i));
            error = "unknown colour space \"" + space + "\" in the OpenColorIO configuration " + source +
                    didYouMean(space, names);
            return nullptr;
        }
        target = cs->getName();
    }
    // A requested space replaces the linear one, so a configuration without linear Rec.709 is
    // refused only when no space was asked for.
    std::string linear = target.empty() ? firstPresent(config, LINEAR_NAMES) : target;
    if (linear.empty()) {
        error = "the OpenColorIO configuration " + source + " has no linear Rec.709 colour space; name one with --colorspace";
        return nullptr;
    }
    // The constructor is private, hence new and not make_unique. The reference config stays valid
    // after the move, because only the pointer changes hands and the Impl stays where it is.
    std::unique_ptr<OutputColor> out(new OutputColor(std::move(impl)));
    out->source_ = source;
    out->srgb_ = srgb;
    // Looked up again because linear may hold the requested space. It can be empty here, and then
    // oiioTag() does not report "Linear".
    out->linear_ = firstPresent(config, LINEAR_NAMES);
    out->intSpace_ = target.empty() ? srgb : target;
    out->floatSpace_ = linear;
    out->dataSpace_ = firstPresent(config, DATA_NAMES);
    if (out->dataSpace_.empty()) out->dataSpace_ = "Raw";
    try {
        // A null processor is how convert() knows that there is nothing to do. Without a requested
        // space the integer target is sRGB, so only the float conversion is built.
        if (out->intSpace_ != srgb)
            out->impl_->toInt = config->getProcessor(srgb.c_str(), out->intSpace_.c_str())->getDefaultCPUProcessor();
        if (out->floatSpace_ != srgb)
            out->impl_->toFloat = config->getProcessor(srgb.c_str(), out->floatSpace_.c_str())->getDefaultCPUProcessor();
    } catch (const OCIO::Exception& e) {
        // Without a requested space only the conversion to linear can have failed; with one, both
        // targets are that space.
        error = "OpenColorIO cannot convert from " + srgb + " to " + (target.empty() ? linear : target) + ": " + e.what();
        return nullptr;
    }
    return out;
}

// The comparison with sRGB comes first, and a space that is neither of the two known ones keeps
// its configuration name.
std::string OutputColor::oiioTag(bool floating) const {
    const std::string& s = space(floating);
    return s == srgb_ ? "sRGB" : s == linear_ ? "Linear" : s;
}

void OutputColor::convert(Image& image, bool floating, int threads) const {
    const OCIO::ConstCPUProcessorRcPtr& cpu = floating ? impl_->toFloat : impl_->toInt;
    // Only the channel count is tested, so a three-channel normal image would be converted like a
    // colour; callers must keep data outputs away.
    if (!cpu || image.channels < 3) return;
    const int ch = image.channels;
    const size_t rowValues = static_cast<size_t>(image.width) * ch;
    // Each pixel is converted on its own, so bands of rows side by side give the values of
    // the whole image at once (the processor is immutable and may be applied concurrently).
    constexpr int BAND_ROWS = 16;
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, image.height, BAND_ROWS), [&](const tbb::blocked_range<int>& r) {
            // Bands start on whole rows and do not overlap, so the threads write to separate parts
            // of the buffer without locking.
            float* first = image.pixels.data() + rowValues * static_cast<size_t>(r.begin());
            const size_t n = static_cast<size_t>(image.width) * r.size();
            // Colours are associated with alpha: converted as the colour they show, then put back.
            if (ch == 4)
                for (size_t p = 0; p < n; ++p) {
                    // The transfer curve is not linear, so order matters: 0.25 at alpha 0.5 shows
                    // 0.5, which is about 0.214 linear and is stored as 0.107, while converting
                    // 0.25 directly would give about 0.051. Zero alpha skips the division, which
                    // would give infinities or NaN.
                    float* px = first + p * 4;
                    if (px[3] > 0.0f)
                        for (int c = 0; c < 3; ++c) px[c] /= px[3];
                }
            // Describes the band's own memory without a copy, so apply() works in place; it relies
            // on rows that follow each other without padding.
            OCIO::PackedImageDesc desc(first, image.width, static_cast<long>(r.size()), ch);
            cpu->apply(desc);
            if (ch == 4)
                for (size_t p = 0; p < n; ++p) {
                    float* px = first + p * 4;
                    for (int c = 0; c < 3; ++c) px[c] *= px[3];
                }
        });
    });
}

}  // namespace varnex
