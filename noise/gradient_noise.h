// Perlin (improved, quintic fade) and simplex gradient noise with their band-limited forms.
// Pure functions over one constant permutation table; safe from any number of threads.
#pragma once

#include <atomic>

namespace varnex {

// Perlin's reference permutation of 0..255, repeated once (entry i + 256 equals entry i).
extern const unsigned char perm[512];

// Truncates toward zero, then subtracts 1 for negative v: -2.0 gives -3 (fraction 1.0).
// Values beyond the int range, and NaN, are first pinned to +-2147483520 (the largest float
// below 2^31; NaN goes low), so that the conversion is always defined. Written as min, max
// and a subtracted comparison: a branch on the sign would mispredict on every other sample.
inline int fastFloor(float v) {
    constexpr float kLimit = 2147483520.0f;
    float c = v > -kLimit ? v : -kLimit;
    c = c < kLimit ? c : kLimit;
    return static_cast<int>(c) - static_cast<int>(c < 0.0f);
}

// (3 - 2t) t^2, not clamped.
inline float smoothCurve(float t) { return (3.0f - 2.0f * t) * t * t; }

// 0 below lo (and for NaN), 1 above hi, the smooth curve in between.
float smoothStep(float x, float lo, float hi);

// The band-limited forms' fade for a filter width in lattice units: 0 up to 1.44, 1 from about
// 2.633 on. Once it reaches 0.9999 the noise is skipped and the answer is 0; below, the answer
// is n - n*f rather than n*(1 - f).
inline float bandFade(float width) { return smoothStep(width * 0.8333333f, 1.2f, 2.2f); }
inline bool bandFadedOut(float f) { return f >= 0.9999f; }
inline float bandLimit(float n, float f) { return n - n * f; }

// Each gradient noise, simplex1D here and the 2D, 3D and 4D forms below, answers 0 once an
// argument reaches 2^24 in magnitude (where a float has no fraction left) or is not a number,
// so that every result stays within -1..1.
float simplex1D(float x);

// The 2D, 3D and 4D Perlin and simplex noise one lattice cell's corners at a time, one corner
// per lane, on the vector unit chosen at run time where it holds them (noise/noise_batch.h,
// noise/gradient_points.cpp); elsewhere, and while the scalar path is forced, these reference
// forms, whose bits every vector form gives.
namespace scalar {
float perlin2D(float x, float y);
float perlin3D(float x, float y, float z);
float perlin4D(float x, float y, float z, float w);
float simplex2D(float x, float y);
float simplex3D(float x, float y, float z);
float simplex4D(float x, float y, float z, float w);
}  // namespace scalar

// The chosen single-point forms: a pointer read per call, with no dispatch of the vector
// library in between. They start at a function that makes the choice.
namespace point_forms {
using Noise2 = float (*)(float, float);
using Noise3 = float (*)(float, float, float);
using Noise4 = float (*)(float, float, float, float);
extern std::atomic<Noise2> perlin2D, simplex2D;
extern std::atomic<Noise3> perlin3D, simplex3D;
extern std::atomic<Noise4> perlin4D, simplex4D;
}  // namespace point_forms

inline float perlin2D(float x, float y) { return point_forms::perlin2D.load(std::memory_order_relaxed)(x, y); }
inline float perlin3D(float x, float y, float z) {
    return point_forms::perlin3D.load(std::memory_order_relaxed)(x, y, z);
}
inline float perlin4D(float x, float y, float z, float w) {
    return point_forms::perlin4D.load(std::memory_order_relaxed)(x, y, z, w);
}
inline float simplex2D(float x, float y) { return point_forms::simplex2D.load(std::memory_order_relaxed)(x, y); }
inline float simplex3D(float x, float y, float z) {
    return point_forms::simplex3D.load(std::memory_order_relaxed)(x, y, z);
}
inline float simplex4D(float x, float y, float z, float w) {
    return point_forms::simplex4D.load(std::memory_order_relaxed)(x, y, z, w);
}

// The plain noise faded toward 0 as the filter width (in lattice units) grows.
float perlin2DFiltered(float x, float y, float width);
float perlin3DFiltered(float x, float y, float z, float width);
float perlin4DFiltered(float x, float y, float z, float w, float width);
float simplex2DFiltered(float x, float y, float width);
float simplex3DFiltered(float x, float y, float z, float width);
float simplex4DFiltered(float x, float y, float z, float w, float width);

}  // namespace varnex
