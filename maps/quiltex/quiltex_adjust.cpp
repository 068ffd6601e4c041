#include "maps/quiltex/quiltex_adjust.h"

#include <cmath>

#include "host/hsv.h"
#include "host/random.h"

namespace quiltor {

namespace {

// The host's ClampMinMax, with a value that is not a number taken as 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// c^power for power > 0; otherwise 0 stays 0 and anything else becomes 1 (x^0).
float gammaOf(float c, float power) {
    if (power > 0.0f) return std::pow(c, power);
    return c == 0.0f ? 0.0f : 1.0f;
}

}  // namespace

float distributionShape(float p, float u) {
    if (static_cast<double>(p) < 0.00001) return -1.0f;
    if (static_cast<double>(p) > 0.99999) return 1.0f;
    if (u >= 1.0f - p) return ((u - 1.0f) / p * (1.0f - p) + 1.0f) * 2.0f - 1.0f;
    return p / (1.0f - p) * u * 2.0f - 1.0f;
}

void seedSelection(int32_t n, int32_t seed) {
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(n) * static_cast<uint32_t>(seed));
    CrtSrand(static_cast<uint32_t>(CellHash(s)));
}

float drawUnit() { return static_cast<float>(CrtRand() * 3.0518509475997192e-05); }

int chooseSubMap(int count) { return CrtRand() % count; }

int32_t tileNumberOf(float z) {
    if (!(std::fabs(z) < 2147483648.0f)) return 0;
    return static_cast<int32_t>(z);
}

AColor adjustColor(const AColor& in, const QuiltexAdjust& a) {
    const float power = distributionShape(a.pG, drawUnit()) * a.rndGamma + a.allGamma;
    const Color g(gammaOf(in.r, power), gammaOf(in.g, power), gammaOf(in.b, power));
    const Color hsv = RGBtoHSV(g);

    float h = hsv.r + (distributionShape(a.pH, drawUnit()) * a.rndHue + a.allHue) * 0.0027777778f;
    if (h > 1.0f) h -= std::floor(h);
    // Whole turns are added one at a time; a value far below (out of any range the block
    // allows) is brought back in one step.
    if (h < -16.0f) h -= std::floor(h);
    while (h < 0.0f) h += 1.0f;

    float s = (distributionShape(a.pS, drawUnit()) * a.rndSat + a.allSat) * hsv.g * 0.01f;
    if (s > 1.0f) s = 1.0f;
    if (!(s >= 0.0f)) s = 0.0f;

    const Color rgb = HSVtoRGB(Color(h, s, hsv.b));
    return AColor(clamp01(rgb.r), clamp01(rgb.g), clamp01(rgb.b), 1.0f);
}

}  // namespace quiltor
