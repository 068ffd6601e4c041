#include "host/mip_levels.h"

#include <algorithm>

#include <OpenImageIO/fmath.h>
#include <OpenImageIO/imageio.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

// Where the centre of pixel i of a level n pixels wide falls in a level `above` pixels wide:
// the pixel left of it (-1 or `above` past an edge) and the fraction of the way to the next.
// Centres lie at least half a pixel in from the edge, where subtracting the half is exact.
float centreAbove(int i, int n, int above, int& low) {
    const float f = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    return OIIO::floorfrac(f * static_cast<float>(above) - 0.5f, &low);
}

MipLevel halve(const MipLevel& up, OIIO::TypeDesc type, int channels) {
    MipLevel lo;
    lo.width = std::max(1, up.width / 2);
    lo.height = std::max(1, up.height / 2);
    const size_t pixelBytes = type.size() * static_cast<size_t>(channels);
    const size_t upRow = static_cast<size_t>(up.width) * pixelBytes, loRow = static_cast<size_t>(lo.width) * pixelBytes;
    lo.pixels.resize(loRow * static_cast<size_t>(lo.height));

    // The columns' places are the same on every row.
    std::vector<int> xlow(static_cast<size_t>(lo.width));
    std::vector<float> xfrac(static_cast<size_t>(lo.width));
    for (int i = 0; i < lo.width; ++i) xfrac[i] = centreAbove(i, lo.width, up.width, xlow[i]);

    tbb::parallel_for(tbb::blocked_range<int>(0, lo.height), [&](const tbb::blocked_range<int>& rows) {
        const size_t upValues = static_cast<size_t>(up.width) * static_cast<size_t>(channels);
        // Two rows of the level above in float, a row of this one, and a pixel of zeros for
        // the neighbours past an edge.
        std::vector<float> top(upValues), bottom(upValues), row(static_cast<size_t>(lo.width) * channels);
        const std::vector<float> zeros(static_cast<size_t>(channels), 0.0f);
        const auto readRow = [&](int y, std::vector<float>& out) {
            if (y < 0 || y >= up.height)
                std::fill(out.begin(), out.end(), 0.0f);
            else
                OIIO::convert_pixel_values(type, up.pixels.data() + static_cast<size_t>(y) * upRow,
                                           OIIO::TypeDesc::FLOAT, out.data(), static_cast<int>(upValues));
        };
        const auto at = [&](const std::vector<float>& r, int x) {
            return x < 0 || x >= up.width ? zeros.data() : r.data() + static_cast<size_t>(x) * channels;
        };
        for (int j = rows.begin(); j != rows.end(); ++j) {
            int ylow = 0;
            const float yfrac = centreAbove(j, lo.height, up.height, ylow);
            readRow(ylow, top);
            readRow(ylow + 1, bottom);
            for (int i = 0; i < lo.width; ++i) {
                const int x = xlow[i];
                OIIO::bilerp(at(top, x), at(top, x + 1), at(bottom, x), at(bottom, x + 1), xfrac[i], yfrac, channels,
                             row.data() + static_cast<size_t>(i) * channels);
            }
            OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, row.data(), type,
                                       lo.pixels.data() + static_cast<size_t>(j) * loRow, static_cast<int>(row.size()));
        }
    });
    return lo;
}

}  // namespace

bool madeMipLevelType(OIIO::TypeDesc type) {
    return type == OIIO::TypeDesc::UINT8 || type == OIIO::TypeDesc::UINT16 || type == OIIO::TypeDesc::HALF ||
           type == OIIO::TypeDesc::FLOAT;
}

std::vector<MipLevel> makeMipLevels(MipLevel full, OIIO::TypeDesc type, int channels) {
    std::vector<MipLevel> levels;
    levels.push_back(std::move(full));
    if (levels.back().width <= 0 || levels.back().height <= 0) return levels;
    while (levels.back().width > 1 || levels.back().height > 1) levels.push_back(halve(levels.back(), type, channels));
    return levels;
}
