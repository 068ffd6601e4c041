// What render and bake write into every file besides its pixels: the tool, the scene, the map,
// the time and date, and the colour tags each format carries (OpenEXR chromaticities, a PNG's
// sRGB chunk or ICC profile, a TIFF's ICC profile, a .tx texture's colour space and the
// metadata of OpenImageIO's texture maker). Data outputs carry no colour tag, so that no reader
// takes their numbers for colours.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/render/image_writer.h"
#include "app/render/outputs.h"
#include "app/tool/color_space.h"
#include "host/time.h"

namespace varnex {

// What a file holds, as its metadata says.
struct FileInfo {
    std::string scene, map;
    std::string object;         // a bake into a mesh's layout: the object; else empty
    TimeValue time = 0;
    std::optional<int> frame;
    std::optional<int> udim;
    std::vector<OutputKind> outputs;
    bool periodic = false;      // the image wraps at its edges (a seamless bake): a texture's wrap mode
};

// Sets the colour space, colour tags and metadata of options for a file of that format.
void tagFile(ImageWriteOptions& options, const ImageFormat& format, const OutputColor& color, const FileInfo& info);

// A file to write and the outputs it holds, by their index in the output list (several: the
// named channels of one OpenEXR).
struct FileTarget {
    std::vector<size_t> outputs;
};

// One file per output where the image name has {output} or there is one output, else every
// output in the channels of one OpenEXR; false with a usage message for another format.
bool fileTargets(const std::string& image, const std::vector<OutputKind>& outputs, std::vector<FileTarget>& targets,
                 std::string& error);

// Channel names of an output's image of that many channels in a file: the colour keeps R, G,
// B, A so that viewers show it; in a file of several outputs the others are prefixed by their
// output's name ("normal.R").
std::vector<std::string> fileChannelNames(OutputKind kind, int channels, bool shared);

// A normal map's pixels without alpha: the normal the pixel shows (associated values divided by
// their alpha), the unperturbed normal where nothing lies. Any other image is left as it is.
void dropNormalAlpha(Image& image);

}  // namespace varnex
