#include "app/bake/margin.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace varnex {

namespace {

constexpr int NEIGHBOURS[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

}  // namespace

void extendIslands(const std::vector<Image*>& images, std::vector<uint8_t>& covered, int width, int height, int margin) {
    if (margin <= 0) return;
    // The ring to fill next: empty texels next to a filled one, ascending. Only the ring is
    // visited, so a pass costs the islands' border, not the image.
    std::vector<size_t> ring;
    std::vector<std::vector<size_t>> rows(height);
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& r) {
        // Per row, each column's texel and the ones above and below it taken together; a texel
        // touches a filled one where its own column or a neighbouring one holds one.
        std::vector<uint8_t> column(static_cast<size_t>(width) + 2, 0);
        for (int y = r.begin(); y != r.end(); ++y) {
            const uint8_t* mid = &covered[static_cast<size_t>(y) * width];
            const uint8_t* up = y > 0 ? mid - width : nullptr;
            const uint8_t* down = y + 1 < height ? mid + width : nullptr;
            for (int x = 0; x < width; ++x)
                column[x + 1] = static_cast<uint8_t>(mid[x] | (up ? up[x] : 0) | (down ? down[x] : 0));
            for (int x = 0; x < width; ++x)
                if (!mid[x] && (column[x] | column[x + 1] | column[x + 2]))
                    rows[y].push_back(static_cast<size_t>(y) * width + x);
        }
    });
    for (const auto& r : rows) ring.insert(ring.end(), r.begin(), r.end());

    std::vector<uint8_t> queued(covered.size(), 0);
    for (int pass = 0; pass < margin && !ring.empty(); ++pass) {
        // Each texel of the ring takes the mean of its filled neighbours as they were before
        // the pass; no texel of the ring is read by another, so the order does not matter.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, ring.size(), 256), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t k = r.begin(); k != r.end(); ++k) {
                const size_t i = ring[k];
                const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
                size_t around[8];
                int n = 0;
                for (const auto& d : NEIGHBOURS) {
                    const int nx = x + d[0], ny = y + d[1];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const size_t j = static_cast<size_t>(ny) * width + nx;
                    if (covered[j]) around[n++] = j;
                }
                for (Image* im : images) {
                    const int c = im->channels;
                    for (int ch = 0; ch < c; ++ch) {
                        float sum = 0.0f;
                        for (int a = 0; a < n; ++a) sum += im->pixels[around[a] * c + ch];
                        im->pixels[i * c + ch] = sum / static_cast<float>(n);
                    }
                }
            }
        });
        for (size_t i : ring) covered[i] = 1;
        // The next ring: the empty neighbours of this one, each once, ascending.
        std::vector<size_t> next;
        for (size_t i : ring) {
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            for (const auto& d : NEIGHBOURS) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const size_t j = static_cast<size_t>(ny) * width + nx;
                if (!covered[j] && !queued[j]) {
                    queued[j] = 1;
                    next.push_back(j);
                }
            }
        }
        std::sort(next.begin(), next.end());
        ring.swap(next);
    }
}

}  // namespace varnex
