// Checks of an image file's bytes for faults that the image library would read past the end
// of its buffers on, made before the library sees the file.
#pragma once

#include <cstddef>
#include <string>

// Why a JPEG file's Photoshop (IPTC) metadata cannot be read safely: a block or a record that
// claims more bytes than its segment holds. Empty when it can, or when data is no JPEG.
std::string jpegMetadataFault(const unsigned char* data, size_t size);

// Why a DDS file's uncompressed pixel format cannot be decoded safely: a colour mask that is
// empty, not one run of bits, beyond the pixel's bits or overlapping another (the decoder
// loops without end on some). Empty when it can, or when data is no such DDS file.
std::string ddsPixelFormatFault(const unsigned char* data, size_t size);
