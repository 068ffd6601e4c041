// The Quiltex map's per-sample choice and colour adjustment: the selector that seeds the
// generator for a material ID, object or tile, the skewable distribution of the random
// draws, and the gamma, hue and saturation shift. Each sample reseeds the calling thread's
// generator and then draws in a fixed order: the sub-map (when there are any), gamma, hue,
// saturation, so that one material ID, object or tile always gets the same choice and the
// same shift.
#pragma once

#include <cstdint>

#include "host/math.h"

namespace quiltor {

// "Randomize by" (rnd_by): what keeps the choice constant.
constexpr int kRandomizeByMaterial = 0;
constexpr int kRandomizeByObject = 1;
constexpr int kRandomizeByTile = 2;

// The values the evaluation reads, as the map caches them at Update.
struct QuiltexAdjust {
    float allGamma = 1.0f;   // overall gamma exponent
    float allHue = 0.0f;     // overall hue shift, degrees
    float allSat = 100.0f;   // overall saturation, percent
    float rndGamma = 0.0f;   // random spread (+/-) of each
    float rndHue = 0.0f;
    float rndSat = 0.0f;
    float pG = 0.5f;         // 1 - occ_gamma * 0.01: inverted, so that 100 % drives gamma down
    float pH = 0.5f;         // occ_hue * 0.01
    float pS = 0.5f;         // occ_sat * 0.01
};

// Maps a uniform u in [0, 1] to [-1, 1], piecewise linear through (0, -1), (1 - p, 2p - 1)
// and (1, 1): a share p of the draws lands in the upper part [2p - 1, 1]. p = 0.5 gives the
// uniform 2u - 1; p below 0.00001 always -1, above 0.99999 always +1.
float distributionShape(float p, float u);

// Seeds the calling thread's generator for selector value n (a material ID, node handle or
// tile number) and the map's seed: s = n * seed, then the cell hash of s.
void seedSelection(int32_t n, int32_t seed);

// One draw of the generator as a uniform in [0, 1]: r / 32767, multiplied in double.
float drawUnit();

// The sub-map of count (count > 0) a sample shows: one draw modulo count.
int chooseSubMap(int count);

// The tile number channel 99 carries: z truncated toward zero; 0 when it is not a number or
// beyond the integers.
int32_t tileNumberOf(float z);

// Gamma, hue and saturation shifted by three draws, alpha replaced by 1, every channel
// limited to [0, 1].
AColor adjustColor(const AColor& c, const QuiltexAdjust& a);

}  // namespace quiltor
