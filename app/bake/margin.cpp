#include "app/bake/margin.h"

#include <atomic>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace varnex {

void extendIslands(const std::vector<Image*>& images, std::vector<uint8_t>& covered, int width, int height, int margin) {
    std::vector<uint8_t> next = covered;
    for (int ring = 0; ring < margin; ++ring) {
        std::atomic<bool> grew{false};
        tbb::parallel_for(tbb::blocked_range<int>(0, height, 8), [&](const tbb::blocked_range<int>& rows) {
            bool rowGrew = false;
            for (int y = rows.begin(); y != rows.end(); ++y)
                for (int x = 0; x < width; ++x) {
                    const size_t i = static_cast<size_t>(y) * width + x;
                    if (covered[i]) continue;
                    size_t around[8];
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                            const size_t j = static_cast<size_t>(ny) * width + nx;
                            if (covered[j]) around[n++] = j;
                        }
                    if (n == 0) continue;
                    for (Image* im : images) {
                        const int c = im->channels;
                        for (int k = 0; k < c; ++k) {
                            float sum = 0.0f;
                            for (int a = 0; a < n; ++a) sum += im->pixels[around[a] * c + k];
                            im->pixels[i * c + k] = sum / static_cast<float>(n);
                        }
                    }
                    next[i] = 1;
                    rowGrew = true;
                }
            if (rowGrew) grew = true;
        });
        covered = next;
        if (!grew) break;
    }
}

}  // namespace varnex
