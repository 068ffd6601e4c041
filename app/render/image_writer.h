// Writing rendered images through OpenImageIO. The file appears complete or not at all: the
// image goes to a temporary file in the same folder, which is renamed over the target at the end.
#pragma once

#include <string>

#include "app/render/renderer.h"

namespace varnex {

// Bits per channel: 8 or 16 for integer formats (PNG, TIFF, ...), 16 (half) or 32 (float)
// for OpenEXR; 0 takes 8 for integer formats and 32 for OpenEXR.
// On failure false, with a message naming the file in error; nothing is left behind.
bool writeImage(const Image& image, const std::string& path, int bits, std::string& error);

// Whether a file of that name can be written: a known format whose folder exists. Lets a
// caller fail before rendering; writeImage still reports what goes wrong later.
bool canWriteImage(const std::string& path, std::string& error);

}  // namespace varnex
