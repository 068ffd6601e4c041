// The gradient's position sources as pure arithmetic: the ten shapes of a texture-space point,
// the three fall-offs of a normal's cosine (Fresnel among them), the seeding and draw of the
// random source, the particle age ratio, and the four range modes that turn a raw value into a
// ramp position. What a shading sample must supply (normals, frames, nodes, particles) is
// gathered by the map; these functions only compute.
#pragma once

#include <cstdint>
#include <optional>

#include "host/math.h"

namespace varnex {

// Values of `type`, the positions of the "Gradient type" list.
constexpr int kTypeUVW = 0;            // "UVW / XYZ"
constexpr int kTypeNormal = 1;         // "Normal"
constexpr int kTypeDistance = 2;       // "Distance"
constexpr int kTypeLighting = 3;       // "Lighting (shadow/light)"
constexpr int kTypeMap = 4;            // "Map"
constexpr int kTypeRandom = 5;         // "Random"
constexpr int kTypeParticleAge = 6;    // "Particle Age"
constexpr int kTypeParticleSpeed = 7;  // "Particle Speed"
constexpr int kTypeParticleSize = 8;   // "Particle Size"
constexpr int kTypeCount = 9;

// Values of `gradientUVW`, the positions of the "Gradient UVW" list.
constexpr int kShapeLinear = 0;
constexpr int kShapeRadial = 1;
constexpr int kShapeRectangle = 2;
constexpr int kShapeDiagonal = 3;
constexpr int kShapePong = 4;
constexpr int kShapeSpiral = 5;
constexpr int kShapeSweep = 6;
constexpr int kShapeTartan = 7;
constexpr int kShapeSpherical = 8;
constexpr int kShapeBox = 9;
constexpr int kShapeCount = 10;

// Values of `normalType`, the positions of the "Normal type" list.
constexpr int kAxisView = 0;
constexpr int kAxisLocalX = 1;
constexpr int kAxisLocalY = 2;
constexpr int kAxisLocalZ = 3;
constexpr int kAxisWorldX = 4;
constexpr int kAxisWorldY = 5;
constexpr int kAxisWorldZ = 6;
constexpr int kAxisCameraX = 7;
constexpr int kAxisCameraY = 8;
constexpr int kAxisCameraZ = 9;
constexpr int kAxisToObject = 10;
constexpr int kAxisObjectZ = 11;
constexpr int kAxisCount = 12;

// Values of `normalFunction`, the positions of the "Normal function" list.
constexpr int kFallPerpendicular = 0;  // "Perpendicular / Parallel"
constexpr int kFallTowards = 1;        // "Towards / Away"
constexpr int kFallFresnel = 2;        // "Fresnel"
constexpr int kFallCount = 3;

// Values of `rangeLoop`, the positions of the "Range loop" list.
constexpr int kRangeStretch = 0;
constexpr int kRangeTile = 1;
constexpr int kRangeMirror = 2;
constexpr int kRangeNone = 3;
constexpr int kRangeCount = 4;

// The raw value of texture-space point p for a shape; 0 for a value outside the list.
float gradientValue(int shape, const Point3& p);

// The share of light transmitted through a surface of index ior (from outside, index 1) for
// unpolarised light arriving at cosine d.
float fresnelValue(float d, float ior);
// The fall-off of a normal source's cosine d; 0 for a value outside the list.
float fallOffValue(int normalFunction, float d, float ior);

// What the random source depends on for one sample.
struct RandomSeedInput {
    bool inEditor = true;     // material-editor samples seed by material ID and seed only
    int mtlNum = 0;
    int seed = 12345;
    bool randByMat = true;
    bool randByObj = true;
    bool randByPar = true;
    bool randByTile = true;
    bool hasNode = false;
    uint32_t nodeHandle = 0;
    bool hasParticle = false;  // the sample lies on a particle the particle interface names
    int particle = 0;
    float tileZ = 0.0f;        // z of UVW(99), the tile number inside a tile map
};

// The state the C runtime generator is seeded with for the sample.
int32_t randomSeed(const RandomSeedInput& in);
// Seeds the calling thread's generator from in and draws the random value, r / 32767.
float randomValue(const RandomSeedInput& in);

// Age over lifetime, both integer ticks; 0 when either is negative.
float particleAgeValue(int age, int life);

// The range of the raw value and how it repeats.
struct GradientRange {
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;  // not below rangeMin: the map raises it at its update
    int rangeLoop = kRangeStretch;
};

// Conversion toward zero to a 32-bit integer; NaN and values beyond the integer range give
// INT32_MIN, as the processor's truncating conversion does.
inline int32_t truncToInt(float v) {
    // 2^31 is exactly representable; anything at or beyond it (or NaN) has no integer.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The ramp position of v in the range, or none for the mode "None" (and any value outside
// the list). "Stretch" leaves positions outside [0, 1] to the lookup's end keys. Inline: it
// runs once per sample (four times per bump).
inline std::optional<float> applyRange(float v, const GradientRange& range) {
    float f = (v - range.rangeMin) / (range.rangeMax - range.rangeMin);
    switch (range.rangeLoop) {
    case kRangeStretch: return f;
    case kRangeTile:
        f = f - static_cast<float>(truncToInt(f));
        if (!(f >= 0.0f)) f = f + 1.0f;
        return f;
    case kRangeMirror: {
        if (!(f >= 0.0f)) f = -f;
        const int32_t n = truncToInt(f);
        if (n % 2 == 0)
            f = f - static_cast<float>(n);
        else
            f = 1.0f - f + static_cast<float>(n);
        return f;
    }
    default: return std::nullopt;
    }
}

}  // namespace varnex
