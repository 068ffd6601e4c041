// PNG files whose image data is compressed on several cores: the rows are filtered as the
// PNG library filters them (per row, the filter whose bytes sum least as signed values) and
// deflated in blocks of rows, each block on its own (ending on a byte boundary with a sync
// flush), the blocks joined in order into one zlib stream with the checksum of the whole.
// Any PNG reader decodes it to the rows given; the bytes depend on the rows alone, not on
// the thread count or how the rows arrive. The chunks around the image data (colour tags,
// text) are those the PNG library writes for the same header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnex {

class PngDeflater {
public:
    // head: a PNG file of the image's kind (depth, channels, chunks) whose image data is
    // replaced: its chunks before the first IDAT go first (IHDR with the image's size), those
    // after the last IDAT last. rowBytes: bytes of a stored row (16-bit samples big-endian).
    // False when head is not a PNG file.
    bool begin(const std::vector<unsigned char>& head, int width, int height, size_t rowBytes, int bytesPerPixel,
               int level, std::string& why);
    // Rows a block holds: about BLOCK_BYTES of them (at least one row). Blocks of 256 KiB
    // deflate to within a few per cent of one stream and keep the rows held few.
    int blockRows() const { return blockRows_; }
    // Filters and deflates rows [y0, y0 + rows) (a whole number of blocks, or the last ones)
    // on up to `threads` threads, and gives the bytes of the file that follow in order to put.
    // `previous` is row y0 - 1 as given (unused for y0 = 0).
    void compress(const unsigned char* rows, int y0, int count, const unsigned char* previous, int threads,
                  const std::function<void(const void*, size_t)>& put);
    // The file's start (before any compress) and end (after the last row).
    const std::vector<unsigned char>& start() const { return start_; }
    const std::vector<unsigned char>& end() const { return end_; }

    static constexpr size_t BLOCK_BYTES = size_t{256} << 10;

private:
    int width_ = 0, height_ = 0;
    size_t rowBytes_ = 0;
    int bpp_ = 1;
    int level_ = 3;
    int blockRows_ = 1;
    uint32_t adler_ = 1;
    bool headerPut_ = false;
    std::vector<unsigned char> start_, end_;
};

}  // namespace varnex
