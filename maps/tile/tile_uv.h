// Per-tile UV mapping: the point's coordinates inside its tile, scaled to the face and given
// each tile its own random offset, size, rotation and mirroring. The randomness comes from the
// C runtime generator seeded with the tile number, so a tile looks the same on every sample.
#pragma once

#include <cstdint>

#include "host/math.h"
#include "maps/tile/tile_lookup.h"

namespace varnex {

// The generator seed of a tile: N (N N 15731 + 789221) in wrapping 32-bit arithmetic.
int32_t tileSeed(int tileId);

// A draw of 0 to 32767 as a signed value in -1 to 1, in double precision.
double signedRandom(int draw);

// Growth of the divisors that keeps a texture turned by `angle` (radians) covering the face:
// 1 at 0, sqrt 2 at a quarter of a right angle.
float rotationFitFactor(float angle);

// The tile UVW of point p in the face `rect` of tile `tileId` (for a standing herringbone
// tile, point and face turned a quarter, the face's signed width then negative). Seeds the
// calling thread's generator and draws from it.
Point3 mapTileUV(const Point3& p, const TileRect& rect, int tileId, const TileParams& params);

}  // namespace varnex
