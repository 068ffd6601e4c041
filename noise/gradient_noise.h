// Perlin (improved, quintic fade) and simplex gradient noise with their band-limited forms.
// Pure functions over one constant permutation table; safe from any number of threads.
#pragma once

namespace varnex {

// Truncates toward zero, then subtracts 1 for negative v: -2.0 gives -3 (fraction 1.0).
inline int fastFloor(float v) {
    const int i = static_cast<int>(v);
    return v < 0.0f ? i - 1 : i;
}

// (3 - 2t) t^2, not clamped.
inline float smoothCurve(float t) { return (3.0f - 2.0f * t) * t * t; }

// 0 below lo (and for NaN), 1 above hi, the smooth curve in between.
float smoothStep(float x, float lo, float hi);

float perlin2D(float x, float y);
float perlin3D(float x, float y, float z);
float perlin4D(float x, float y, float z, float w);
float simplex1D(float x);
float simplex2D(float x, float y);
float simplex3D(float x, float y, float z);
float simplex4D(float x, float y, float z, float w);

// The plain noise faded toward 0 as the filter width (in lattice units) grows.
float perlin2DFiltered(float x, float y, float width);
float perlin3DFiltered(float x, float y, float z, float width);
float perlin4DFiltered(float x, float y, float z, float w, float width);
float simplex2DFiltered(float x, float y, float width);
float simplex3DFiltered(float x, float y, float z, float width);
float simplex4DFiltered(float x, float y, float z, float w, float width);

}  // namespace varnex
