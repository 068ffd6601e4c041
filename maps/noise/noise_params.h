// The noise map's persistent interface: block IDs, parameter IDs and reference numbers, and
// the static block descriptions of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"
#include "noise/fractal_noise.h"  // the noise functions and fractal types, as the lists name them

namespace varnex {

constexpr Class_ID VARNEX_NOISE_CLASS_ID(0x2A5E5975, 0x7BB5823E);

// Block IDs.
constexpr BlockID noise_mapping = 0;
constexpr BlockID noise_params = 1;
constexpr BlockID noise_curve = 2;
constexpr BlockID noise_map_params = 3;

// Parameter IDs of the main block. Kept in a namespace of their own because the map caches
// the values in fields of the same names.
namespace noisemain {
constexpr ParamID fractalType = 0;
constexpr ParamID fractalGain = 1;
constexpr ParamID fractalOffset = 2;
constexpr ParamID fractalH = 3;
constexpr ParamID fractalLacunarity = 4;
constexpr ParamID levels = 5;
constexpr ParamID thresholdLow = 6;
constexpr ParamID thresholdHigh = 7;
constexpr ParamID map3 = 8;
constexpr ParamID map4 = 9;
constexpr ParamID useDistortion = 10;
constexpr ParamID distortionStr = 11;
constexpr ParamID UVWdistortion = 12;
constexpr ParamID noise_function = 13;
constexpr ParamID worleyDistance = 14;
constexpr ParamID worleySpread = 15;
constexpr ParamID wF1 = 16;
constexpr ParamID wF2 = 17;
constexpr ParamID wF3 = 18;
constexpr ParamID wF4 = 19;
constexpr ParamID color1 = 20;
constexpr ParamID color2 = 21;
constexpr ParamID map1 = 22;
constexpr ParamID map2 = 23;
constexpr ParamID map1Enabled = 24;
constexpr ParamID map2Enabled = 25;
constexpr ParamID size = 26;
constexpr ParamID phase = 27;
constexpr ParamID output = 28;
}  // namespace noisemain

// Parameter IDs of the map-parameter block: driving map N (1 to 14) and its switch.
namespace noisemaps {
constexpr int count = 14;
constexpr ParamID bmap(int n) { return static_cast<ParamID>(n - 1); }
constexpr ParamID bmapEnabled(int n) { return static_cast<ParamID>(n + 13); }
}  // namespace noisemaps

// Reference numbers of the map. Sub-map i is reference i + 2.
namespace noiseref {
constexpr int mapping = 0;
constexpr int params = 1;
constexpr int map1 = 2;
constexpr int map2 = 3;
constexpr int map3 = 4;
constexpr int map4 = 5;
constexpr int bmap1 = 6;  // bmap1 .. bmap14: 6 .. 19
constexpr int output = 20;
constexpr int curveBlock = 21;
constexpr int curveControl = 22;
constexpr int mapParams = 23;
constexpr int count = 24;
}  // namespace noiseref

constexpr int NOISE_NUM_SUBTEXMAPS = 18;

enum UVWDistortion { UVW_NORMAL = 0, UVW_RADIAL, UVW_SPHERICAL };

ClassDesc2* GetVarnexNoiseDesc();
ParamBlockDesc2& noiseMappingDesc();
ParamBlockDesc2& noiseMainDesc();
ParamBlockDesc2& noiseCurveDesc();
ParamBlockDesc2& noiseMapParamsDesc();

}  // namespace varnex
