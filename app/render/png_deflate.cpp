#include "app/render/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace varnex {

namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t readBE(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void putBE(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// A chunk of the type with the data, its length and checksum.
void putChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, size_t size) {
    putBE(out, static_cast<uint32_t>(size));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    putBE(out, static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(size + 4))));
}

unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row `row` filtered into out (a filter byte and the row), choosing among None, Sub, Up,
// Average and Paeth the one whose bytes, read as signed, sum least in magnitude (the first on
// a tie): the PNG library's own choice for images of 8 bits and more.
void filterRow(const unsigned char* row, const unsigned char* above, size_t n, int bpp, unsigned char* out,
               std::vector<unsigned char>& trial) {
    trial.resize(5 * n);
    unsigned char* f[5];
    for (int k = 0; k < 5; ++k) f[k] = trial.data() + k * n;
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= static_cast<size_t>(bpp) ? above[i - bpp] : 0;
        const int x = row[i];
        f[0][i] = static_cast<unsigned char>(x);
        f[1][i] = static_cast<unsigned char>(x - a);
        f[2][i] = static_cast<unsigned char>(x - b);
        f[3][i] = static_cast<unsigned char>(x - ((a + b) >> 1));
        f[4][i] = static_cast<unsigned char>(x - paeth(a, b, c));
    }
    int best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (int k = 0; k < 5; ++k) {
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += f[k][i] < 128 ? f[k][i] : 256 - f[k][i];
        if (sum < bestSum) {
            bestSum = sum;
            best = k;
        }
    }
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out + 1, f[best], n);
}

struct Block {
    std::vector<unsigned char> deflated;
    uint32_t adler = 1;
    size_t filteredBytes = 0;
};

// Rows [0, count) of the block, row -1 being `above` (null at the image's top), filtered and
// deflated on their own; the last block of the image ends the stream.
void deflateBlock(const unsigned char* rows, int count, const unsigned char* above, size_t rowBytes, int bpp, int level,
                  bool last, Block& block) {
    std::vector<unsigned char> filtered((rowBytes + 1) * static_cast<size_t>(count)), trial;
    for (int r = 0; r < count; ++r)
        filterRow(rows + rowBytes * r, r == 0 ? above : rows + rowBytes * (r - 1), rowBytes, bpp,
                  filtered.data() + (rowBytes + 1) * r, trial);
    block.filteredBytes = filtered.size();
    block.adler = static_cast<uint32_t>(adler32(1, filtered.data(), static_cast<uInt>(filtered.size())));
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED);
    block.deflated.resize(deflateBound(&z, filtered.size()) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = block.deflated.data();
    z.avail_out = static_cast<uInt>(block.deflated.size());
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    block.deflated.resize(block.deflated.size() - z.avail_out);
    deflateEnd(&z);
}

}  // namespace

bool PngDeflater::begin(const std::vector<unsigned char>& head, int width, int height, size_t rowBytes,
                        int bytesPerPixel, int level, std::string& why) {
    width_ = width;
    height_ = height;
    rowBytes_ = rowBytes;
    bpp_ = std::max(1, bytesPerPixel);
    level_ = level;
    blockRows_ = static_cast<int>(std::max<size_t>(1, BLOCK_BYTES / std::max<size_t>(rowBytes, 1)));
    adler_ = 1;
    headerPut_ = false;
    start_.assign(SIGNATURE, SIGNATURE + 8);
    end_.clear();
    if (head.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, head.begin())) {
        why = "the PNG library wrote no PNG header";
        return false;
    }
    bool seenData = false;
    for (size_t at = 8; at + 12 <= head.size();) {
        const uint32_t length = readBE(&head[at]);
        if (at + 12 + length > head.size()) break;
        const std::string type(reinterpret_cast<const char*>(&head[at + 4]), 4);
        const unsigned char* data = &head[at + 8];
        if (type == "IHDR" && length == 13) {
            unsigned char ihdr[13];
            std::memcpy(ihdr, data, 13);
            for (int k = 0; k < 4; ++k) {
                ihdr[k] = static_cast<unsigned char>(static_cast<uint32_t>(width) >> (24 - 8 * k));
                ihdr[4 + k] = static_cast<unsigned char>(static_cast<uint32_t>(height) >> (24 - 8 * k));
            }
            putChunk(start_, "IHDR", ihdr, 13);
        } else if (type == "IDAT") {
            seenData = true;
        } else {
            std::vector<unsigned char>& into = seenData ? end_ : start_;
            into.insert(into.end(), head.begin() + static_cast<long>(at), head.begin() + static_cast<long>(at + 12 + length));
        }
        at += 12 + length;
    }
    if (!seenData) {
        why = "the PNG library wrote no image data";
        return false;
    }
    return true;
}

void PngDeflater::compress(const unsigned char* rows, int y0, int count, const unsigned char* previous, int threads,
                           const std::function<void(const void*, size_t)>& put) {
    const int blocks = (count + blockRows_ - 1) / blockRows_;
    std::vector<Block> done(static_cast<size_t>(blocks));
    const auto work = [&](int b) {
        const int first = b * blockRows_, n = std::min(blockRows_, count - first);
        const unsigned char* above = first > 0 ? rows + rowBytes_ * (first - 1) : y0 > 0 ? previous : nullptr;
        deflateBlock(rows + rowBytes_ * first, n, above, rowBytes_, bpp_, level_, y0 + first + n == height_, done[b]);
    };
    const int helpers = std::min(blocks, std::max(1, threads)) - 1;
    std::atomic<int> next{0};
    const auto take = [&] {
        for (int b; (b = next.fetch_add(1)) < blocks;) work(b);
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < helpers; ++k) pool.emplace_back(take);
    take();
    for (std::thread& t : pool) t.join();

    std::vector<unsigned char> chunk;
    for (Block& b : done) {
        chunk.clear();
        if (!headerPut_) {
            // zlib's header: deflate with a 32 KiB window, the level's hint, the check bits.
            const unsigned cmf = 0x78, hint = level_ <= 1 ? 0 : level_ <= 5 ? 1 : level_ == 6 ? 2 : 3;
            unsigned flg = hint << 6;
            flg += 31 - (cmf * 256 + flg) % 31;
            chunk.push_back(static_cast<unsigned char>(cmf));
            chunk.push_back(static_cast<unsigned char>(flg));
            headerPut_ = true;
        }
        chunk.insert(chunk.end(), b.deflated.begin(), b.deflated.end());
        adler_ = static_cast<uint32_t>(adler32_combine(adler_, b.adler, static_cast<z_off_t>(b.filteredBytes)));
        if (y0 + count == height_ && &b == &done.back()) putBE(chunk, adler_);
        std::vector<unsigned char> out;
        putChunk(out, "IDAT", chunk.data(), chunk.size());
        put(out.data(), out.size());
    }
}

}  // namespace varnex
