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

// The basis noise of a fractal's octaves, 1 to 16 of them, in one call: octave 0 lies at
// (x, y, z) with the filter width `width`, each further one at the point and width of the one
// before times `ratio`, or with `doubling` at octave 0's times 2^k. out[k] receives perlin3D
// (simplex3D) at octave k's point and widths[k] its width; both hold 16 values, some written
// beyond count. The start comes in registers: a vector load of values stored one by one just
// before would wait for the stores to complete.
void perlin3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths);
void simplex3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths);

// The same for perlin2D and simplex2D at (x, y), and for perlin4D and simplex4D with the fourth
// coordinate w fixed at every octave (the noise's phase).
void perlin2DOctaves(float x, float y, float width, float ratio, bool doubling, int count, float* out, float* widths);
void simplex2DOctaves(float x, float y, float width, float ratio, bool doubling, int count, float* out, float* widths);
void perlin4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths);
void simplex4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths);

// The basis noise of four points' fractal octaves, 1 to 16 of each, in one call: out[4k + i]
// receives perlin3D (simplex3D) at point i's octave k, formed as the octave forms above form
// them; out holds 64 values, some written beyond 4 * count. The points come in registers,
// the four x, then the four y and the four z.
void perlin3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                        float z1, float z2, float z3, float ratio, bool doubling, int count, float* out);
void simplex3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                         float z1, float z2, float z3, float ratio, bool doubling, int count, float* out);

// The basis noise of n points' fractal octaves, 1 to 16 of each, octave by octave over whole
// vectors of points: out[k * stride + i] (stride at least n) receives perlin3D (simplex3D) at
// point i's octave k, formed as the octave forms above form it (the start at octave 0).
void perlin3DOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                             int count, float* out, std::size_t stride);
void simplex3DOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio,
                              bool doubling, int count, float* out, std::size_t stride);

// A fractal's sum over its octaves, term by term in order: term k is octave k's noise (its
// magnitude where `absolute`), times scale[k] or over it where divide[k], then times then[k]
// where thenTimes[k]; the terms are added to a sum starting at 0, given as (sum + 1) * 0.5
// where `halved`. 1 to 16 terms.
struct OctaveSum {
    int count = 0;
    bool absolute = false, halved = false;
    float scale[16] = {}, then[16] = {};
    bool divide[16] = {}, thenTimes[16] = {};
};

// The sum at each of n points, its octaves formed as the octave forms above form them:
// out[i] for point i. The octaves go one at a time over whole vectors of points.
void perlin3DOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                        const OctaveSum& sum, float* out);
void simplex3DOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                         const OctaveSum& sum, float* out);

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
