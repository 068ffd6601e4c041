#include "maps/tile/tile_lookup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "maps/tile/tile_uv.h"
#include "noise/gradient_noise.h"

namespace varnex {

namespace {

// One cell of the herringbone layout: a 4 by 4 grid of half-length squares per period of two
// tile lengths. (xs, ys) place the tile's rectangle in cell units from the period's corner;
// `part` is the tile's share of the tile number.
struct HerringboneCell {
    bool standing;
    float xs;
    float ys;
    int part;
};

// Indexed by i + 4 j for the cell column i and row j. Every cell a tile covers gives the same
// rectangle and number, also across period borders (cell 7 continues into cell 4 of the next
// period to the right, cell 15 into cell 3 of the next period above).
constexpr HerringboneCell herringboneLayout[16] = {
    {false, 1.0f, 0.5f, 1}, {false, 1.0f, 0.5f, 1}, {true, 2.5f, 1.0f, 1}, {true, 3.5f, 0.0f, 0},
    {false, 0.0f, 1.5f, 0}, {true, 1.5f, 2.0f, 2},  {true, 2.5f, 1.0f, 1}, {false, 4.0f, 1.5f, 4},
    {true, 0.5f, 3.0f, 3},  {true, 1.5f, 2.0f, 2},  {false, 3.0f, 2.5f, 3}, {false, 3.0f, 2.5f, 3},
    {true, 0.5f, 3.0f, 3},  {false, 2.0f, 3.5f, 2}, {false, 2.0f, 3.5f, 2}, {true, 3.5f, 4.0f, 4},
};

// Cell and period coordinates are converted to int only below this bound, which leaves room
// for fastFloor's extra step below zero and for the counts derived from them.
constexpr float kMaxCellCoordinate = 1073741824.0f;  // 2^30
constexpr float kIntRange = 2147483648.0f;           // 2^31

// Noise of (t * 31.4 + seed), the product and sum in double, the argument then in single
// precision. simplex1D answers 0 from 2^24 on and for NaN (a float there has no fraction
// left), and a double at or beyond 2^24 rounds to a float at or beyond it, so answering 0
// here gives the same values; it keeps a double beyond the float range from a conversion that
// would be undefined.
float jointNoise(float t, float seed) {
    const double arg = static_cast<double>(t) * 31.4 + static_cast<double>(seed);
    if (!(std::fabs(arg) < 16777216.0)) return 0.0f;
    return simplex1D(static_cast<float>(arg));
}

// A joint at t moves by up to `variation` of the neighbour it moves toward: the cell on its
// right (rightSize) for positive noise, the one on its left otherwise.
float moveJoint(float t, float leftSize, float rightSize, float variation, float seed) {
    const float n = jointNoise(t, seed);
    return t + n * variation * (n > 0.0f ? rightSize : leftSize);
}

// Tile numbers wrap in 32 bits.
int32_t wrapInt(uint32_t v) { return static_cast<int32_t>(v); }

TileHit edgeHit() { return TileHit{}; }

// Round corners, then soften, inside a face of width c and height d at (a, b); -1 for a point
// cut off by a round corner.
float shapeFace(float a, float b, float c, float d, const TileParams& params) {
    if (params.pb_round) {
        const float R = params.roundRad;
        bool corner = true;
        float dx = 0.0f, dy = 0.0f;
        if (a < R && b < R) {
            dx = R - a;
            dy = R - b;
        } else if (a < R && b > d - R) {
            dx = R - a;
            dy = d - b - R;
        } else if (a > c - R && b < R) {
            dx = c - a - R;
            dy = R - b;
        } else if (a > c - R && b > d - R) {
            dx = c - a - R;
            dy = d - b - R;
        } else {
            corner = false;
        }
        if (corner) {
            const float dist2 = dx * dx + dy * dy;
            if (dist2 > R * R) return -1.0f;
            const float q = R - std::sqrt(dist2);
            if (params.soften > 0 && q < params.softenRad)
                return softenProfile(q, params.softenRad, params.soften);
        }
    }
    if (params.soften == kSoftenNone) return 1.0f;
    const float S = params.softenRad;
    bool near = false;
    float xDist = a;
    if (a < S) {
        near = true;
    } else if (a > c - S) {
        xDist = c - a;
        near = true;
    }
    float yDist = b;
    if (b < S) {
        near = true;
    } else if (b > d - S) {
        yDist = d - b;
        near = true;
    }
    if (!near) return 1.0f;
    return softenProfile(xDist < yDist ? xDist : yDist, S, params.soften);
}

TileHit lookupPattern(const Point3& p, const TileParams& params) {
    const TilePattern* pattern = params.tilePattern;
    if (pattern == nullptr) return edgeHit();
    const std::optional<TileCell> row = locateCell(p.y, pattern->totalHeight, pattern->heights,
                                                   params.tileheight, params.tileHeightVar, 3.14f);
    if (!row || static_cast<std::size_t>(row->index) >= pattern->rows.size()) return edgeHit();
    const TilePatternRow& rowDef = pattern->rows[static_cast<std::size_t>(row->index)];

    // "Negative offset will be multiplied by row number": the shift grows with the row.
    float shift = params.tileWidth * rowDef.offset;
    if (shift < 0.0f) shift = shift * -static_cast<float>(row->count);

    const std::optional<TileCell> column =
        locateCell(p.x + shift, rowDef.totalWidth, rowDef.widths, params.tileWidth,
                   params.tileWidthVar, row->low * 1.325f + 31.41213f);
    if (!column) return edgeHit();

    const TileRect rect{column->low - shift, row->low, column->high - shift, row->high};
    const int32_t id = wrapInt((static_cast<uint32_t>(row->count) - 101u) * 1000u +
                               static_cast<uint32_t>(column->count));
    return shapeTile(p, rect, params, id, false);
}

// Tiles W long and W / 2 high, alternately lying and standing, in periods of 2 W.
TileHit lookupHerringbone(const Point3& p, const TileParams& params) {
    const float W = params.tileWidth;
    const float h = W * 0.5f;
    const float P = 2.0f * W;
    if (!(h > 0.0f) || !(P <= std::numeric_limits<float>::max())) return edgeHit();

    const float invP = 1.0f / P;
    const float qx = p.x * invP;
    const float qy = p.y * invP;
    if (!(std::fabs(qx) < kMaxCellCoordinate) || !(std::fabs(qy) < kMaxCellCoordinate))
        return edgeHit();
    const int fx = fastFloor(qx);
    const int fy = fastFloor(qy);
    const float startX = static_cast<float>(fx) * P;
    const float startY = static_cast<float>(fy) * P;

    const float invH = 1.0f / h;
    const float tx = (p.x - startX) * invH;
    const float ty = (p.y - startY) * invH;
    if (!(std::fabs(tx) < kMaxCellCoordinate) || !(std::fabs(ty) < kMaxCellCoordinate))
        return edgeHit();
    // In range the cell coordinates are 0 to 4; only rounding at extreme coordinates can
    // bring a negative remainder, which is folded back into the grid.
    int i = static_cast<int>(tx) % 4;
    int j = static_cast<int>(ty) % 4;
    if (i < 0) i += 4;
    if (j < 0) j += 4;
    const HerringboneCell& cell = herringboneLayout[i + 4 * j];

    TileRect rect;
    if (cell.standing) {
        rect.x0 = (cell.xs - 0.5f) * h + startX;
        rect.x1 = rect.x0 + h;
        rect.y0 = (cell.ys - 1.0f) * h + startY;
        rect.y1 = rect.y0 + W;
    } else {
        rect.x0 = (cell.xs - 1.0f) * h + startX;
        rect.x1 = rect.x0 + W;
        rect.y0 = (cell.ys - 0.5f) * h + startY;
        rect.y1 = rect.y0 + h;
    }
    const uint32_t a = cell.standing ? static_cast<uint32_t>(cell.part) : 0u;
    const uint32_t b = cell.standing ? 0u : static_cast<uint32_t>(cell.part);
    const int32_t id = wrapInt(
        ((static_cast<uint32_t>(fy) * 4u + a - 101u) * 250u + static_cast<uint32_t>(fx)) * 4u + b);
    return shapeTile(p, rect, params, id, cell.standing);
}

}  // namespace

std::optional<TileCell> locateCell(float v, float total, std::span<const float> sizes, float scale,
                                   float variation, float seed) {
    const std::size_t n = sizes.size();
    const float period = total * scale;
    if (n == 0 || n >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !(period > 0.0f) || !(period <= std::numeric_limits<float>::max()))
        return std::nullopt;
    const float q = v / period;
    if (!(std::fabs(q) < kMaxCellCoordinate)) return std::nullopt;
    const int g = fastFloor(q);
    const float start = static_cast<float>(g) * period;
    const float d = v - start;

    std::size_t k = 0;
    float a0 = 0.0f;
    float w = 0.0f;
    for (; k < n; ++k) {
        w = scale * sizes[k];
        if (d < a0 + w) break;
        a0 += w;
    }
    // fastFloor puts a negative whole multiple of the period at the end of the period below.
    if (k == n) return std::nullopt;

    const float countF = static_cast<float>(n) * static_cast<float>(g) + static_cast<float>(k);
    if (!(std::fabs(countF) < kIntRange)) return std::nullopt;
    TileCell cell{static_cast<int>(k), static_cast<int>(countF), start + a0, 0.0f};
    cell.high = cell.low + w;
    if (!(variation > 0.0001f)) return cell;

    auto sizeAt = [&](std::size_t index) { return scale * sizes[index]; };
    const std::size_t prev = (k + n - 1) % n;
    const std::size_t next = (k + 1) % n;
    const float low = moveJoint(cell.low, sizeAt(prev), w, variation, seed);
    const float high = moveJoint(cell.high, w, sizeAt(next), variation, seed);
    if (v < low) {
        const float prevLow = moveJoint(cell.low - sizeAt(prev), sizeAt((prev + n - 1) % n),
                                        sizeAt(prev), variation, seed);
        return TileCell{static_cast<int>(prev), cell.count - 1, prevLow, low};
    }
    if (v > high) {
        const float nextHigh = moveJoint(cell.high + sizeAt(next), sizeAt(next),
                                         sizeAt((next + 1) % n), variation, seed);
        return TileCell{static_cast<int>(next), cell.count + 1, high, nextHigh};
    }
    cell.low = low;
    cell.high = high;
    return cell;
}

TileHit shapeTile(const Point3& p, const TileRect& rect, const TileParams& params, int tileId,
                  bool standing) {
    float halfX = params.edgeWidth * 0.5f;
    float halfY = params.edgeheight * 0.5f;
    float varX = params.edgeWidthVar;
    float varY = params.edgeHeightVar;
    bool varXOn = params.edgeWidthVarOn;
    bool varYOn = params.edgeHeightVarOn;
    // The mortar turns with a standing herringbone tile.
    if (standing) {
        std::swap(halfX, halfY);
        std::swap(varX, varY);
        std::swap(varXOn, varYOn);
    }
    // Each tile takes its own half of the mortar, moved by noise seeded with its own number.
    const float seed = static_cast<float>(tileId) * 1.23f + 0.1234f;
    auto inset = [&](float side, float half, float variation, bool on) {
        return on ? half * (1.0f + jointNoise(side, seed) * variation) : half;
    };
    const float x0 = rect.x0 + inset(rect.x0, halfX, varX, varXOn);
    const float x1 = rect.x1 - inset(rect.x1, halfX, varX, varXOn);
    const float y0 = rect.y0 + inset(rect.y0, halfY, varY, varYOn);
    const float y1 = rect.y1 - inset(rect.y1, halfY, varY, varYOn);

    if (!(x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1 && x1 - x0 >= 0.0f && y1 - y0 >= 0.0f))
        return edgeHit();

    const float a = p.x - x0;
    const float b = p.y - y0;
    const float c = x1 - x0;
    const float d = y1 - y0;
    const float shade = shapeFace(a, b, c, d, params);
    if (shade < 0.0f) return edgeHit();

    TileHit hit;
    hit.shade = shade;
    hit.tileId = tileId;
    hit.uvw = Point3(a / c, b / d, 0.0f);
    const float cx = x0 + (x1 - x0) * 0.5f;
    const float cy = y0 + (y1 - y0) * 0.5f;
    if (params.pb_center || (params.mapUV && standing)) hit.tileCenter = Point3(cx, cy, p.z);
    if (params.mapUV) {
        if (standing) {
            const Point3 turned(cx - (p.y - cy), cy + (p.x - cx), p.z);
            const TileRect turnedRect{cx - (y0 - cy), cy + (x0 - cx), cx - (y1 - cy), cy + (x1 - cx)};
            hit.uvw = mapTileUV(turned, turnedRect, tileId, params);
        } else {
            hit.uvw = mapTileUV(p, TileRect{x0, y0, x1, y1}, tileId, params);
        }
    }
    return hit;
}

float softenProfile(float m, float radius, int kind) {
    switch (kind) {
        case kSoftenLinear:
            return m / radius;
        case kSoftenRound: {
            const float t = 1.0f - m / radius;
            return std::sqrt(1.0f - t * t);
        }
        case kSoftenSmooth:
            return smoothStep(m, 0.0f, radius);
        default:
            return 1.0f;
    }
}

TileHit lookupTile(const Point3& p, const TileParams& params) {
    return params.style == kStyleHerringbone ? lookupHerringbone(p, params)
                                             : lookupPattern(p, params);
}

}  // namespace varnex
