// ICC profiles that describe a colour space to the software that reads TIFF, PNG and JPEG
// files by them (paint programs, texture tools, viewers): a version 2 display profile made of
// the space's primaries and white, adapted to the profile connection space's D50 white by the
// Bradford transform, and its curve.
#pragma once

#include <string>

#include "app/tool/color_space.h"

namespace varnex {

// The profile's bytes; empty for data, which has no colours to describe.
std::string iccProfile(const ColorTag& tag);

}  // namespace varnex
