// Basis noise dispatch and the eight fractal types, filtered and unfiltered.
#pragma once

#include <cstddef>

#include "host/math.h"

namespace varnex {

struct NoiseParams {
    int noise_function = 1;
    int fractalType = 0;
    int worleyDistance = 0;
    float phase = 0;
    float worleySpread = 3;
    float wF1 = 1, wF2 = 0, wF3 = 0, wF4 = 0;
    float levels = 3;
    float fractalH = 0.5f;
    float fractalLacunarity = 2;
    float fractalOffset = 0;
    float fractalGain = 5;
    float thresholdLow = 0, thresholdHigh = 1;
    // The octave amplitude ratio lacunarity^-H, worked out ahead for the lacunarity and H it
    // names (rememberOctaveRatio); a layer whose settings differ works it out itself.
    bool ratioKnown = false;
    float ratio = 0, ratioLacunarity = 0, ratioH = 0;
};

// Works out params.ratio for the params' own lacunarity and H, once for many samples.
void rememberOctaveRatio(NoiseParams& params);

float basisNoise(const Point3& p, const NoiseParams& params);
float basisNoiseFiltered(const Point3& p, float width, const NoiseParams& params);
float fractalNoise(const Point3& p, const NoiseParams& params);
float fractalNoiseFiltered(const Point3& p, float width, const NoiseParams& params);
// fractalNoise at n points given as coordinate arrays: out[i] the same bits as fractalNoise at
// (x[i], y[i], z[i]). Over a basis with a batch form the octaves go one at a time over blocks
// of the points, each octave's points filling whole vectors.
void fractalNoise(const float* x, const float* y, const float* z, float* out, std::size_t n, const NoiseParams& params);
// The ramp of the thresholds: 0 below lo, 1 above hi, (v - lo) / (hi - lo) in between.
float threshold(float v, float lo, float hi);
// The fractal value through the thresholds, clamped to 0..1.
float noiseValue(const Point3& p, const NoiseParams& params);
// noiseValue made for one basis and one fractal type, chosen once for many samples: the
// function returned for params gives noiseValue's bits for any params of the same
// noise_function and fractalType (every other setting may differ, as driving maps make it).
// The point comes as three coordinates, in registers. With fixedRamp the function may also
// take the thresholds as fixed: it then gives those bits only for params whose thresholdLow
// and thresholdHigh are params' own (and leaves out the ramp's test where they leave every
// value as it is).
using NoiseValueFunction = float (*)(float x, float y, float z, const NoiseParams& params);
NoiseValueFunction noiseValueFunction(const NoiseParams& params, bool fixedRamp = false);
// The thresholds' ramp (only when low < high), then the clamp to 0..1 with NaN going to 0:
// the last step of noiseValue and of the other value forms.
float thresholdAndClamp(float v, float lo, float hi);
// noiseValue at n points at once (a bump's four, or a group of samples), out[i] the same bits
// as noiseValue(p[i]): four points' octaves go through one vector call, more points through
// the batch fractalNoise above.
void noiseValues(const Point3* p, int n, const NoiseParams& params, float* out);
float noiseValueFiltered(const Point3& p, const Point3& dPdx, const Point3& dPdy, const NoiseParams& params);

}  // namespace varnex
