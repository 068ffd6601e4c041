#include "app/tool/color_space.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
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

// Primaries and white (CIE xy) of the spaces tags name, and the colour-interop names of their
// linear and sRGB-curved forms.
struct Primaries {
    const char* key;
    float xy[8];
    const char* linearId;
    const char* srgbId;
};
constexpr Primaries REC709 = {"rec709", {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f},
                              "lin_rec709_scene", "srgb_rec709_scene"};
constexpr Primaries AP1 = {"ap1", {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f},
                           "lin_ap1_scene", ""};
constexpr Primaries AP0 = {"ap0", {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f},
                           "lin_ap0_scene", ""};
constexpr Primaries REC2020 = {"rec2020", {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f},
                               "lin_rec2020_scene", ""};
constexpr Primaries P3D65 = {"p3d65", {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f},
                             "lin_p3d65_scene", "srgb_p3d65_scene"};
constexpr Primaries DCIP3 = {"dcip3", {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.314f, 0.351f}, "", ""};
constexpr Primaries ADOBE = {"adobergb", {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.3290f}, "", ""};

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '.' || c == ' ' || c == '-' || c == '_'; }),
            s.end());
    return s;
}

// The primaries a space's name or one of its aliases says, as the common configurations name
// them ("ACEScg", "lin_ap1", "Linear Rec.2020", "Display P3", ...); none when no name says.
const Primaries* namedPrimaries(const OCIO::ConstColorSpaceRcPtr& cs, const std::string& srgbName,
                                const std::string& linearName) {
    std::vector<std::string> names{lowered(cs->getName())};
    for (size_t i = 0; i < cs->getNumAliases(); ++i) names.push_back(lowered(cs->getAlias(i)));
    const auto any = [&](std::initializer_list<const char*> parts) {
        for (const std::string& n : names)
            for (const char* p : parts)
                if (n.find(p) != std::string::npos) return true;
        return false;
    };
    if (any({"ap0", "aces20651"})) return &AP0;
    if (any({"ap1", "acescg", "acescc"})) return &AP1;
    if (any({"2020", "2100"})) return &REC2020;
    if (any({"p3d65", "displayp3", "p3display"})) return &P3D65;
    if (any({"dcip3", "p3dci"})) return &DCIP3;
    if (any({"adobe"})) return &ADOBE;
    if (cs->getName() == srgbName || cs->getName() == linearName || any({"709", "srgb"})) return &REC709;
    return nullptr;
}

float srgbDecode(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// CIE XYZ of linear Rec.709 (D65).
constexpr float REC709_TO_XYZ[3][3] = {
    {0.4124564f, 0.3575761f, 0.1804375f}, {0.2126729f, 0.7151522f, 0.0721750f}, {0.0193339f, 0.1191920f, 0.9503041f}};

// The tag of a space: its primaries by name, else through the configuration as a linear
// transform of linear Rec.709; its curve measured through the configuration. False with the
// reason when either cannot be found.
bool makeTag(const OCIO::ConstConfigRcPtr& config, const std::string& space, const std::string& srgbName,
             const std::string& linearName, ColorTag& tag, std::string& why) {
    OCIO::ConstColorSpaceRcPtr cs = config->getColorSpace(space.c_str());
    tag.space = space;
    if (!cs) {
        why = "the configuration has no colour space \"" + space + "\"";
        return false;
    }
    if (cs->isData()) {
        tag.data = true;
        return true;
    }
    const Primaries* named = namedPrimaries(cs, srgbName, linearName);
    OCIO::ConstCPUProcessorRcPtr toLinear;
    if (!linearName.empty() && linearName != space) {
        try {
            toLinear = config->getProcessor(space.c_str(), linearName.c_str())->getDefaultCPUProcessor();
        } catch (const OCIO::Exception& e) {
            why = std::string("OpenColorIO cannot convert it to linear Rec.709: ") + e.what();
            return false;
        }
    }
    const auto linear = [&](std::array<float, 3> rgb) {
        if (toLinear) toLinear->applyRGB(rgb.data());
        return rgb;
    };
    // The curve, from greys: under a matrix after a curve, each channel of a grey is the
    // curve's value times that channel of white.
    const std::array<float, 3> white = linear({1.0f, 1.0f, 1.0f});
    const auto greyCurve = [&](float v, int c) { return white[c] != 0.0f ? linear({v, v, v})[c] / white[c] : 0.0f; };
    const float greys[] = {0.02f, 0.1f, 0.25f, 0.5f, 0.75f};
    const auto fits = [&](auto curve) {
        for (float v : greys)
            for (int c = 0; c < 3; ++c)
                if (!(std::fabs(greyCurve(v, c) - curve(v)) <= 2e-3f)) return false;
        return true;
    };
    const float half = greyCurve(0.5f, 1);
    const float gamma = half > 0.0f ? std::log(half) / std::log(0.5f) : 0.0f;
    if (!toLinear || fits([](float v) { return v; })) {
        tag.curve = ColorTag::Curve::Linear;
    } else if (fits(srgbDecode)) {
        tag.curve = ColorTag::Curve::SRGB;
    } else if (gamma > 0.1f && gamma < 10.0f && fits([&](float v) { return std::pow(v, gamma); })) {
        tag.curve = ColorTag::Curve::Gamma;
        tag.gamma = std::round(gamma * 1000.0f) / 1000.0f;
    } else {
        // A log encoding, say: no file format's colour tag describes its curve.
        why = "its curve is none of linear, sRGB or a power of the value";
        return false;
    }
    if (named) {
        std::copy(std::begin(named->xy), std::end(named->xy), tag.chromaticities);
        const char* id = tag.curve == ColorTag::Curve::Linear ? named->linearId
                       : tag.curve == ColorTag::Curve::SRGB   ? named->srgbId
                                                              : "";
        tag.interopId = id;
        return true;
    }
    // Not named: the columns of its matrix to linear Rec.709, as CIE xy, provided the space is
    // such a matrix under its curve (0 and 1 stay themselves under every curve above).
    if (!toLinear) {
        why = "its primaries are not known by its name and the configuration has no linear Rec.709 space to find them";
        return false;
    }
    float m[3][3];
    for (int c = 0; c < 3; ++c) {
        std::array<float, 3> e{0.0f, 0.0f, 0.0f};
        e[c] = 1.0f;
        const std::array<float, 3> l = linear(e);
        for (int r = 0; r < 3; ++r) m[r][c] = l[r];
    }
    const std::array<float, 3> probe{0.3f, 0.6f, 0.9f};
    std::array<float, 3> encoded = probe;
    if (tag.curve != ColorTag::Curve::Linear)
        for (float& v : encoded)
            v = tag.curve == ColorTag::Curve::SRGB ? (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f)
                                                   : std::pow(v, 1.0f / tag.gamma);
    const std::array<float, 3> got = linear(encoded);
    for (int r = 0; r < 3; ++r) {
        const float want = m[r][0] * probe[0] + m[r][1] * probe[1] + m[r][2] * probe[2];
        if (!(std::fabs(got[r] - want) <= 2e-3f)) {
            why = "its primaries are not known by its name, and it is no matrix of linear Rec.709";
            return false;
        }
    }
    const auto xy = [&](const float rgb[3], float* out) {
        float xyz[3], lin[3];
        for (int r = 0; r < 3; ++r) lin[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
        for (int r = 0; r < 3; ++r)
            xyz[r] = REC709_TO_XYZ[r][0] * lin[0] + REC709_TO_XYZ[r][1] * lin[1] + REC709_TO_XYZ[r][2] * lin[2];
        const float sum = xyz[0] + xyz[1] + xyz[2];
        out[0] = sum != 0.0f ? xyz[0] / sum : 0.0f;
        out[1] = sum != 0.0f ? xyz[1] / sum : 0.0f;
    };
    const float unit[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int k = 0; k < 4; ++k) xy(unit[k], tag.chromaticities + 2 * k);
    return true;
}

}  // namespace

bool ColorTag::isSRGB() const {
    return !data && curve == Curve::SRGB && interopId == REC709.srgbId;
}

bool ColorTag::isLinearRec709() const {
    return !data && curve == Curve::Linear && interopId == REC709.linearId;
}

// Held behind a pointer so that the header needs no OpenColorIO include.
struct OutputColor::Impl {
    OCIO::ConstConfigRcPtr config;
    OCIO::ConstCPUProcessorRcPtr toInt, toFloat;  // none: no conversion
};

OutputColor::OutputColor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr to it requires.
OutputColor::~OutputColor() = default;
OutputColor::OutputColor(OutputColor&&) noexcept = default;

std::unique_ptr<OutputColor> OutputColor::open(const std::string& configFile, const std::string& space,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>();
    std::string source = "built-in";
    const char* env = std::getenv("OCIO");
    const std::string file = !configFile.empty() ? configFile : env && *env ? std::string(env) : std::string();
    const std::string from = !configFile.empty() ? "--colorconfig" : "$OCIO";
    try {
        if (!file.empty()) {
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
    std::string linear = target.empty() ? firstPresent(config, LINEAR_NAMES) : target;
    if (linear.empty()) {
        error = "the OpenColorIO configuration " + source + " has no linear Rec.709 colour space; name one with --colorspace";
        return nullptr;
    }
    std::unique_ptr<OutputColor> out(new OutputColor(std::move(impl)));
    out->source_ = source;
    out->srgb_ = srgb;
    out->linear_ = firstPresent(config, LINEAR_NAMES);
    out->intSpace_ = target.empty() ? srgb : target;
    out->floatSpace_ = linear;
    out->dataSpace_ = firstPresent(config, DATA_NAMES);
    if (out->dataSpace_.empty()) out->dataSpace_ = "Raw";
    {
        std::string why;
        for (auto [name, tag] : {std::pair{out->intSpace_, &out->intTag_}, std::pair{out->floatSpace_, &out->floatTag_}})
            if (!makeTag(config, name, srgb, out->linear_, *tag, why)) {
                error = "the colour space \"" + name + "\" cannot be tagged in the files (" + source + "): " + why;
                return nullptr;
            }
        out->dataTag_.space = out->dataSpace_;
        out->dataTag_.data = true;
    }
    try {
        if (out->intSpace_ != srgb)
            out->impl_->toInt = config->getProcessor(srgb.c_str(), out->intSpace_.c_str())->getDefaultCPUProcessor();
        if (out->floatSpace_ != srgb)
            out->impl_->toFloat = config->getProcessor(srgb.c_str(), out->floatSpace_.c_str())->getDefaultCPUProcessor();
    } catch (const OCIO::Exception& e) {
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
