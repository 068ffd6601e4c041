// Growth rings of the wood map: the ring value at a texture-space point, its band-limited
// super-sampled form, and the grain fibres. Pure functions of their arguments.
#pragma once

#include "host/math.h"

namespace varnex {

// The most super-samples per axis the filtered form takes: 32 x 32 = 1024 ring evaluations
// (about a tenth of a millisecond) per shading sample. The parameter goes to 1,000,000,
// which would be 10^12 evaluations, hours for one pixel; past a few dozen per axis the
// average over the footprint no longer changes to the eye.
constexpr int MAX_WOOD_SAMPLES = 32;

// Per-sample pattern parameters; the defaults are the wood map's own.
struct WoodParams {
    int woodType = 0;           // 0 radial, 1 Perlin, 2 simplex, 3 linear; others give ring distance 0
    float randomSeed = 12.345f; // shifts every noise lookup
    int samples = 4;            // super-samples per axis in the filtered form; below 1 counts as 1,
                                // above MAX_WOOD_SAMPLES as MAX_WOOD_SAMPLES
    float treshLow = 0.3f;      // ring-profile thresholds
    float treshHigh = 1.0f;
    float skew = 0.75f;         // position of the profile's peak inside a ring, 0..1
    float widthVariation = 0.5f;
    float gainVariation = 0.75f; // per-ring brightness variation, 0..1
    float trunkStr = 1.0f;
    float trunkFreq = 0.04f;
    float radialStr = 0.25f;
    float radialFreq = 0.1f;    // across the trunk
    float radialZ = 0.01f;      // along the trunk
    float angleStr = 0.1f;
    float angleFreq = 1.0f;
    float angleRad = 15.0f;     // distance over which the angular noise fades in
};

struct WoodSample {
    float value = 0;   // 0..1, lowered where the per-ring gain darkens a ring
    Point3 grainPoint; // where the grain is taken
};

WoodSample woodValue(Point3 p, const WoodParams& params);
// dPdx and dPdy are the point's change per pixel in screen x and y.
WoodSample woodValueFiltered(Point3 p, const Point3& dPdx, const Point3& dPdy, const WoodParams& params);

// Grain weight 0..1 at a grain point.
float woodGrain(const Point3& grainPoint, float amount, float frequency);

// Perlin fBm mapped to (sum + 1) / 2; fractional octave counts blend in the last octave.
float woodFBm(Point3 p, float octaves, float lacunarity, float H);

}  // namespace varnex
