#include "maps/wood/wood_pattern.h"

#include <algorithm>
#include <cmath>

#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"

namespace varnex {
namespace {

constexpr float kPi = 3.14159265f;

// Whole octaves beyond this are not summed, so that a wild octave count cannot stall a
// render thread.
constexpr int kMaxOctaves = 64;

// Distance from the ring centre, ring-width noise included. Types 1 and 2 scale q by 0.05
// and leave it scaled: the unfiltered angular noise is looked up at the scaled point.
float ringDistance(Point3& q, const WoodParams& wp) {
    const float s = wp.randomSeed;
    float r;
    switch (wp.woodType) {
    case 0:
        r = std::sqrt(q.x * q.x + q.y * q.y);
        break;
    case 1:
        q = q * 0.05f;
        r = (perlin4D(q.x, q.y, q.z, s - 7.1f) + 1.0f) * 30.0f;
        break;
    case 2:
        q = q * 0.05f;
        r = (simplex4D(q.x, q.y, q.z, s + 3.15f) + 1.0f) * 30.0f;
        break;
    case 3:
        r = std::fabs(q.x);
        break;
    default:
        r = 0.0f;
        break;
    }
    return r + simplex1D(2.0f * s + r) * wp.widthVariation;
}

// Angular noise n faded in over angleRad, then the skewed ring profile, the thresholds and
// the per-ring gain.
float ringShade(float r, float n, const WoodParams& wp) {
    // The comparison is written so that a NaN r is kept rather than angleRad. A radius of 0
    // (a driving map can give one) counts as fully faded in.
    const float reach = wp.angleRad < r ? wp.angleRad : r;
    const float k = wp.angleRad != 0.0f ? smoothCurve(reach / wp.angleRad) : 1.0f;
    r = r + n * k * wp.angleStr;

    const float ring = std::trunc(r);
    const float f = r - ring;

    const float skew = wp.skew;
    float h;
    if (skew <= f)
        h = f * 0.5f / (1.0f - skew) - 0.5f / (1.0f - skew) * skew + 0.5f;
    else
        h = f / skew * 0.5f;
    h = 2.0f * h;
    const float t = h > 1.0f ? 2.0f - h : h;

    const float v = smoothStep(t, wp.treshLow, wp.treshHigh);
    // The gain only scales v: a point at 0 skips the lookup, and so does a ring index that
    // is not finite (its fraction, and so v, is then 0). A degenerate result falls back to 0.
    if (v == 0.0f) return 0.0f;
    const float g = simplex1D((ring + wp.randomSeed) * 314.134f);
    const float value = (wp.gainVariation * (g + 1.0f) * 0.5f + (1.0f - wp.gainVariation)) * v;
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

WoodSample woodValue(Point3 p, const WoodParams& wp) {
    const float s = wp.randomSeed;

    // x moves first; y's lookup already sees the moved x.
    p.x = p.x + wp.radialStr * simplex4D(wp.radialFreq * p.x, wp.radialFreq * p.y, wp.radialZ * p.z, s - 1.125f);
    p.y = p.y + wp.radialStr * simplex4D(wp.radialFreq * p.x, wp.radialFreq * p.y, wp.radialZ * p.z, s + 1.125f);
    Point3 grain = p;

    const float a = kPi * simplex2D(wp.trunkFreq * p.z, s + 3.0f);
    const float m = simplex2D(wp.trunkFreq * p.z, s - 5.5f);
    p.x = p.x + std::cos(a) * m * wp.trunkStr;
    p.y = p.y + std::sin(a) * m * wp.trunkStr;
    grain = grain * 0.5f + p * 0.5f;

    const float r = ringDistance(p, wp);
    const float n = perlin4D(wp.angleFreq * p.x, wp.angleFreq * p.y, wp.angleFreq * p.z * 0.5f, s + 10.6f);
    return {ringShade(r, n, wp), grain};
}

WoodSample woodValueFiltered(Point3 p, const Point3& dPdx, const Point3& dPdy, const WoodParams& wp) {
    const float s = wp.randomSeed;
    const float lx = dPdx.Length(), ly = dPdy.Length();
    const float w = lx > ly ? lx : ly;

    const float radialWidth = wp.radialFreq * w;
    p.x = p.x + wp.radialStr * simplex4DFiltered(wp.radialFreq * p.x, wp.radialFreq * p.y, wp.radialZ * p.z,
                                                 s - 1.125f, radialWidth);
    p.y = p.y + wp.radialStr * simplex4DFiltered(wp.radialFreq * p.x, wp.radialFreq * p.y, wp.radialZ * p.z,
                                                 s + 1.125f, radialWidth);
    Point3 grain = p;

    const float trunkWidth = wp.trunkFreq * w;
    const float a = kPi * simplex2DFiltered(wp.trunkFreq * p.z, s + 3.0f, trunkWidth);
    const float m = simplex2DFiltered(wp.trunkFreq * p.z, s - 5.5f, trunkWidth);
    p.x = p.x + std::cos(a) * m * wp.trunkStr;
    p.y = p.y + std::sin(a) * m * wp.trunkStr;
    grain = grain * 0.5f + p * 0.5f;

    // One angular lookup for the whole footprint, at the unscaled point for every wood type
    // (the unfiltered form scales it by 0.05 for types 1 and 2).
    const float n = perlin4DFiltered(wp.angleFreq * p.x, wp.angleFreq * p.y, wp.angleFreq * p.z * 0.5f,
                                     s + 10.6f, wp.angleFreq * w);

    const int count = std::clamp(wp.samples, 1, MAX_WOOD_SAMPLES);
    const float fcount = static_cast<float>(count);
    const Point3 corner = p - dPdx * 0.5f - dPdy * 0.5f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / fcount;
        const Point3 row = corner + dPdx * u;
        for (int j = 0; j < count; ++j) {
            const float v = (static_cast<float>(j) + 0.5f) / fcount;
            Point3 q = row + dPdy * v;
            const float r = ringDistance(q, wp);
            sum += ringShade(r, n, wp);
        }
    }
    return {sum / (fcount * fcount), grain};
}

float woodGrain(const Point3& grainPoint, float amount, float frequency) {
    const Point3 q(frequency * grainPoint.x, frequency * grainPoint.y, frequency * grainPoint.z * 0.05f);
    const float f = woodFBm(q, 4.0f, 2.0f, 0.5f);
    // f is already (sum + 1) / 2, so the argument lies mostly in 0.5..1.
    return smoothStep((f + 1.0f) * 0.5f, 1.0f - amount, 1.0f);
}

float woodFBm(Point3 p, float octaves, float lacunarity, float H) {
    const float c = std::pow(lacunarity, -H);
    if (!std::isfinite(octaves)) octaves = 0.0f;
    const float whole = std::trunc(octaves);
    int count = 0;
    if (whole > 0.0f) count = whole < static_cast<float>(kMaxOctaves) ? static_cast<int>(whole) : kMaxOctaves;
    const float rest = octaves - std::floor(octaves);

    // Every octave's point first, each the previous one times the lacunarity; their noise a
    // batch at a time in one vector call (a lone octave through the single-point function);
    // the sum in octave order, the partial octave last.
    constexpr int kBatch = 16;
    const int total = count + (rest != 0.0f ? 1 : 0);
    float x[kBatch], y[kBatch], z[kBatch], n[kBatch];
    float sum = 0.0f;
    float amplitude = 1.0f;
    for (int first = 0; first < total; first += kBatch) {
        const int m = total - first < kBatch ? total - first : kBatch;
        for (int k = 0; k < m; ++k) {
            x[k] = p.x;
            y[k] = p.y;
            z[k] = p.z;
            p = p * lacunarity;
        }
        if (m == 1)
            n[0] = perlin3D(x[0], y[0], z[0]);
        else
            perlin3D(x, y, z, n, static_cast<std::size_t>(m));
        for (int k = 0; k < m; ++k) {
            if (first + k < count) {
                sum = sum + n[k] * amplitude;
                amplitude = amplitude * c;
            } else {
                sum = sum + n[k] * rest * amplitude;
            }
        }
    }
    return (sum + 1.0f) * 0.5f;
}

}  // namespace varnex
