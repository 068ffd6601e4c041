// The mip levels of an image that holds only its full size, made as OpenImageIO's texture
// system makes them for such a file by itself: each level half the one above (rounded down,
// at least one pixel), each pixel the bilinear blend, in float, of the four pixels of the level
// above around its centre (none past the edge), stored back in the file's type. The texture
// system makes a level pixel by pixel through its cache on the first lookup that needs it,
// while every other lookup of the file waits; made here, the rows of a level share the
// calling threads, and the levels handed to the cache give every lookup the same bits.
#pragma once

#include <cstddef>
#include <vector>

#include <OpenImageIO/typedesc.h>

struct MipLevel {
    int width = 0, height = 0;
    std::vector<std::byte> pixels;  // rows from the top, channels interleaved, in the image's type
};

// Whether levels of pixels in this type are made here: the types the texture system keeps
// as they are (other types it holds as float).
bool madeMipLevelType(OIIO::TypeDesc type);

// The full-size level first, then each level below it down to 1 x 1. The rows of a level
// are made in parallel on the calling task arena's threads.
std::vector<MipLevel> makeMipLevels(MipLevel full, OIIO::TypeDesc type, int channels);
