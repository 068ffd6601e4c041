// The wood map's persistent interface: block IDs, parameter IDs and reference numbers, and
// the static block descriptions of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"

namespace varnex {

constexpr Class_ID VARNEX_WOOD_CLASS_ID(0x2BF7396B, 0x783D8F00);

// Block IDs.
constexpr BlockID wood_mapping = 0;
constexpr BlockID wood_params = 1;
constexpr BlockID wood_curve = 2;
constexpr BlockID wood_map_params = 3;

// Parameter IDs of the main block. Kept in a namespace of their own because the map caches
// the values in fields of the same names.
namespace woodmain {
constexpr ParamID woodType = 0;
constexpr ParamID size = 1;
constexpr ParamID skew = 2;
constexpr ParamID trunkStr = 3;
constexpr ParamID trunkFreq = 4;
constexpr ParamID radialStr = 5;
constexpr ParamID radialFreq = 6;
constexpr ParamID radialZ = 7;
constexpr ParamID angleStr = 8;
constexpr ParamID angleFreq = 9;
constexpr ParamID angleRad = 10;
constexpr ParamID grainStr = 11;
constexpr ParamID grainFreq = 12;
constexpr ParamID grainLock = 13;
constexpr ParamID widthVariation = 14;
constexpr ParamID gainVariation = 15;
constexpr ParamID treshLow = 16;
constexpr ParamID treshHigh = 17;
constexpr ParamID randomSeed = 18;
constexpr ParamID map4 = 19;
constexpr ParamID map5 = 20;
constexpr ParamID useDistortion = 21;
constexpr ParamID distortionStr = 22;
constexpr ParamID color1 = 23;
constexpr ParamID color2 = 24;
constexpr ParamID color3 = 25;
constexpr ParamID map1 = 26;
constexpr ParamID map2 = 27;
constexpr ParamID map3 = 28;
constexpr ParamID map1Enabled = 29;
constexpr ParamID map2Enabled = 30;
constexpr ParamID map3Enabled = 31;
constexpr ParamID output = 32;
constexpr ParamID samples = 33;
}  // namespace woodmain

// Parameter IDs of the map-parameter block: driving map N (1 to 16) and its switch.
namespace woodmaps {
constexpr int count = 16;
constexpr ParamID bmap(int n) { return static_cast<ParamID>(n - 1); }
constexpr ParamID bmapEnabled(int n) { return static_cast<ParamID>(n + 15); }
}  // namespace woodmaps

// Reference numbers of the map; also its sub-animatables in the same order. Sub-map i is
// reference i + 2.
namespace woodref {
constexpr int mapping = 0;
constexpr int params = 1;
constexpr int map1 = 2;
constexpr int map2 = 3;
constexpr int map3 = 4;
constexpr int map4 = 5;   // distortion map
constexpr int map5 = 6;   // distortion strength map
constexpr int bmap1 = 7;  // bmap1 .. bmap16: 7 .. 22
constexpr int output = 23;
constexpr int curveBlock = 24;
constexpr int curveControl = 25;
constexpr int mapParams = 26;
constexpr int count = 27;
}  // namespace woodref

constexpr int WOOD_NUM_SUBTEXMAPS = 21;

// Wood types in the order of the drop-down list.
enum WoodType { WOOD_RADIAL = 0, WOOD_PERLIN, WOOD_SIMPLEX, WOOD_LINEAR };

ClassDesc2* GetVarnexWoodDesc();
ParamBlockDesc2& woodMappingDesc();
ParamBlockDesc2& woodMainDesc();
ParamBlockDesc2& woodCurveDesc();
ParamBlockDesc2& woodMapParamsDesc();

}  // namespace varnex
