// Gradient noise over many points at once, on the widest vector unit the machine offers,
// chosen at run time. Every lane computes exactly what the single-point function computes, in
// the same order and precision, so each result equals that function's bit for bit.
#pragma once

#include <cstddef>

namespace varnex {

// out[i] = perlin3D(x[i], y[i], z[i]) for i < n, and likewise simplex3D. The arrays may not
// overlap out.
void perlin3D(const float* x, const float* y, const float* z, float* out, std::size_t n);
void simplex3D(const float* x, const float* y, const float* z, float* out, std::size_t n);

// The vector target the batch and single-point functions run on ("AVX3", "AVX2", "SSE4",
// "EMU128", ...), or "scalar" while the scalar path is forced.
const char* noiseVectorTarget();

// Chooses the target again from the ones the vector library now reports supported (tests
// narrow them to run each in turn). The first noise evaluated makes the choice by itself.
void chooseNoiseTarget();

// Runs every batch and single-point function through the scalar reference forms, and the
// fractal loops through their octave-by-octave form (true), or the vector targets (false, the
// default): the reference the vector paths are compared with. Set it while no noise is being
// evaluated.
void forceScalarNoise(bool on);
bool scalarNoiseForced();

}  // namespace varnex
