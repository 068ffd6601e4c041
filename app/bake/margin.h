// Extending baked islands into the empty texels around them, so that a texture filter or a
// mip-map level that reaches past an island's border reads the island's own values, not the
// background.
#pragma once

#include <cstdint>
#include <vector>

#include "app/render/renderer.h"

namespace varnex {

// covered: one byte per texel, nonzero where the bake wrote a value. Each of `margin` rings
// gives every empty texel next to a filled one (of its eight neighbours) the mean of those
// neighbours, in every image at once; covered grows by the texels filled. The images have
// the size of the mask and any channel count. Rows run in parallel and read only the ring
// before, so the result does not depend on the thread count.
void extendIslands(const std::vector<Image*>& images, std::vector<uint8_t>& covered, int width, int height, int margin);

}  // namespace varnex
