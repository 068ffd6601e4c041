#include "maps/gradient/gradient_sources.h"

#include <algorithm>
#include <cmath>

#include "host/random.h"

namespace varnex {

namespace {

// The single-precision values nearest 4/pi, 1/(2 pi) and 2/pi: they scale an angle of a
// quarter, a whole and half a turn to 0..1.
constexpr float kFourOverPi = 1.2732395f;
constexpr float kOneOverTwoPi = 0.15915494f;
constexpr float kTwoOverPi = 0.63661975f;
constexpr float kHalfPi = 1.5707964f;
// Pong folds its angle at 45 degrees; the comparison is made in double.
constexpr double kQuarterPi = 0.7853981633974483;
// 1/32767, the largest draw of the generator, applied in double.
constexpr double kInvRandMax = 3.0518509475997192e-05;

// The direction of (x, y, 0), as the host normalises it (the zero vector stays zero).
Point3 planarDirection(float x, float y) { return Normalize(Point3(x, y, 0.0f)); }

}  // namespace

float gradientValue(int shape, const Point3& p) {
    const float x = p.x, y = p.y, z = p.z;
    switch (shape) {
    case kShapeLinear: return x;
    case kShapeRadial: return 1.0f - 2.0f * std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f));
    case kShapeRectangle: return 1.0f - 2.0f * std::max(std::fabs(x - 0.5f), std::fabs(y - 0.5f));
    case kShapeDiagonal: return 1.0f - std::fabs(x - y);
    case kShapePong: {
        float a = std::acos(planarDirection(x, y).y);
        if (static_cast<double>(a) > kQuarterPi) a = kHalfPi - a;
        return a * kFourOverPi;
    }
    case kShapeSpiral: {
        const Point3 d = planarDirection(x - 0.5f, y - 0.5f);
        const float turn = std::acos(d.y) * kOneOverTwoPi;
        return d.x > 0.0f ? turn : 1.0f - turn;
    }
    case kShapeSweep: return std::acos(planarDirection(x, y).y) * kTwoOverPi;
    case kShapeTartan: return 1.0f - 2.0f * std::min(std::fabs(x - 0.5f), std::fabs(y - 0.5f));
    case kShapeSpherical:
        return 1.0f - 2.0f * std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) + (z - 0.5f) * (z - 0.5f));
    case kShapeBox:
        return 1.0f - 2.0f * std::max(std::max(std::fabs(x - 0.5f), std::fabs(y - 0.5f)), std::fabs(z - 0.5f));
    default: return 0.0f;
    }
}

float fresnelValue(float d, float ior) {
    const float na = 1.0f, nb = ior;
    // A cosine of unit vectors can come out a rounding step above 1, which would make the
    // square root's argument negative; it is held at 1.
    const float ci = std::min(std::fabs(d), 1.0f);
    const float st = std::sqrt(1.0f - ci * ci) * (na / nb);
    const float ct = std::sqrt(1.0f - st * st);
    const float a = (na * ct - nb * ci) / (nb * ci + na * ct);
    const float b = (nb * ct - na * ci) / (na * ci + nb * ct);
    return 1.0f - (a * a + b * b) * 0.5f;
}

float fallOffValue(int normalFunction, float d, float ior) {
    switch (normalFunction) {
    case kFallPerpendicular: return std::fabs(d);
    case kFallTowards: return (d + 1.0f) * 0.5f;
    case kFallFresnel: return fresnelValue(d, ior);
    default: return 0.0f;
    }
}

int32_t randomSeed(const RandomSeedInput& in) {
    // Unsigned arithmetic: the sums and products wrap at 32 bits.
    uint32_t s;
    if (in.inEditor) {
        s = static_cast<uint32_t>(in.mtlNum);
    } else {
        s = in.randByMat ? static_cast<uint32_t>(in.mtlNum) + 1u : 1u;
        if (in.randByObj && in.hasNode) s += static_cast<uint32_t>(CellHash(static_cast<int32_t>(in.nodeHandle)));
        if (in.randByPar && in.hasParticle) s += static_cast<uint32_t>(CellHash(in.particle, 571u));
        if (in.randByTile) s += static_cast<uint32_t>(truncToInt(in.tileZ));
    }
    s *= static_cast<uint32_t>(in.seed);
    return CellHash(static_cast<int32_t>(s));
}

float randomValue(const RandomSeedInput& in) {
    CrtSrand(static_cast<uint32_t>(randomSeed(in)));
    return static_cast<float>(CrtRand() * kInvRandMax);
}

float particleAgeValue(int age, int life) {
    return age >= 0 && life >= 0 ? static_cast<float>(age) / static_cast<float>(life) : 0.0f;
}

}  // namespace varnex
