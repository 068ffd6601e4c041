#include "app/tool/output_files.h"

#include <algorithm>

#include <OpenImageIO/oiioversion.h>

#include "app/tool/icc_profile.h"
#include "app/tool/pieces.h"
#include "app/tool/render_command.h"

namespace varnex {

void tagFile(ImageWriteOptions& w, const ImageFormat& f, const OutputColor& color, const FileInfo& info) {
    // A file with a colour output is tagged with the colour's space, one of data alone as data.
    const bool anyColor =
        std::any_of(info.outputs.begin(), info.outputs.end(), [](OutputKind k) { return !isDataOutput(k); });
    const ColorTag& tag = anyColor ? color.tag(f.floating) : color.dataTag();
    w.colorSpace = tag.space;
    w.oiioColorSpace.clear();
    w.chromaticities.clear();
    w.iccProfile.clear();
    if (!tag.data) {
        if (f.name == "openexr") {
            w.chromaticities.assign(std::begin(tag.chromaticities), std::end(tag.chromaticities));
        } else if ((f.name == "png" || f.name == "jpeg") && !f.texture && tag.isSRGB()) {
            w.oiioColorSpace = "sRGB";  // PNG's sRGB chunk, JPEG's EXIF colour space
        } else if (f.name == "png" || f.name == "jpeg" || f.name == "tiff") {
            w.iccProfile = iccProfile(tag);
            // A linear PNG says so in its gamma chunk too, for readers that take no profile.
            if (f.name == "png" && !f.texture && tag.curve == ColorTag::Curve::Linear) w.oiioColorSpace = "Linear";
        }
        // A texture's colour space by the name OpenImageIO's texture system reads.
        if (f.texture) w.oiioColorSpace = color.oiioTag(f.floating);
    } else if (f.texture) {
        w.oiioColorSpace = tag.space;
    }

    std::string description = "map \"" + info.map + "\"";
    if (!info.object.empty()) description += " baked into \"" + info.object + "\"";
    description += " of " + info.scene + " at time " + std::to_string(info.time);
    if (info.frame) description += ", frame " + std::to_string(*info.frame);
    if (info.udim) description += ", tile " + std::to_string(*info.udim);
    const std::string software = std::string("varnex ") + VARNEX_VERSION_TEXT;
    // OpenImageIO's texture maker keeps its own notes (the pixels' SHA-1, their average colour)
    // in the description of a .tx, and its reader trusts them in files its own software wrote:
    // the texture names both, and its description goes to the document name.
    w.metadata = {{"Software", f.texture ? "OpenImageIO " OIIO_VERSION_STRING " : " + software : software},
                  {"DateTime", writeTimestamp()},
                  {f.texture ? "DocumentName" : "ImageDescription", description},
                  {"varnex:scene", info.scene},
                  {"varnex:map", info.map},
                  {"varnex:time", std::to_string(info.time)},
                  {"varnex:outputs", outputListText(info.outputs)}};
    if (!info.object.empty()) w.metadata.emplace_back("varnex:object", info.object);
    if (info.frame) w.metadata.emplace_back("varnex:frame", std::to_string(*info.frame));
    if (info.udim) w.metadata.emplace_back("varnex:udim", std::to_string(*info.udim));
    if (!tag.data && !tag.interopId.empty() && f.name == "openexr") w.metadata.emplace_back("colorInteropID", tag.interopId);
    if (f.texture) w.metadata.emplace_back("wrapmodes", info.periodic ? "periodic,periodic" : "black,black");
}

bool fileTargets(const std::string& image, const std::vector<OutputKind>& outputs, std::vector<FileTarget>& targets,
                 std::string& error) {
    targets.clear();
    if (image.find("{output}") != std::string::npos || outputs.size() == 1) {
        for (size_t i = 0; i < outputs.size(); ++i) targets.push_back({{i}});
        return true;
    }
    ImageFormat f;
    if (!imageFormat(image, 0, f, error)) return false;
    if (f.name != "openexr" || f.texture) {
        error = "several outputs (" + outputListText(outputs) + ") go to one file per output, with {output} in the " +
                "image name, or to the channels of one OpenEXR file, not to " + image;
        return false;
    }
    FileTarget all;
    for (size_t i = 0; i < outputs.size(); ++i) all.outputs.push_back(i);
    targets.push_back(all);
    return true;
}

std::vector<std::string> fileChannelNames(OutputKind kind, int channels, bool shared) {
    std::vector<std::string> names = outputChannelNames(kind);
    names.resize(std::min(names.size(), static_cast<size_t>(channels)));
    if (shared && kind != OutputKind::Color)
        for (std::string& n : names) n = std::string(outputName(kind)) + "." + n;
    return names;
}

void dropNormalAlpha(Image& image) {
    if (image.channels != 4) return;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    float* px = image.pixels.data();
    // In place: pixel p moves from 4p to 3p, never over a pixel not yet moved.
    for (size_t p = 0; p < n; ++p) {
        const float a = px[4 * p + 3];
        float rgb[3] = {0.5f, 0.5f, 1.0f};
        if (a > 0.0f)
            for (int c = 0; c < 3; ++c) rgb[c] = px[4 * p + c] / a;
        std::copy_n(rgb, 3, px + 3 * p);
    }
    image.channels = 3;
    image.pixels.resize(n * 3);
}

}  // namespace varnex
