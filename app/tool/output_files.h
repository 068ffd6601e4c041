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

// A normal map's pixels without alpha: the normal the pixel shows (associated values divided by
// their alpha), the unperturbed normal where nothing lies. Any other image is left as it is.
void dropNormalAlpha(Image& image);

}  // namespace varnex
