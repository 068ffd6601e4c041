// The distortion map's persistent interface: block IDs, parameter IDs and reference numbers,
// and the static block descriptions of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"

namespace varnex {

constexpr Class_ID VARNEX_DISTORTION_CLASS_ID(0x2FB3E417, 0x7D47FD34);

// Block IDs.
constexpr BlockID distortion_params = 0;
constexpr BlockID distortion_mapping = 1;

// Parameter IDs of the main block. Kept in a namespace of their own because the map caches
// the values in fields of the same names.
namespace distortionmain {
constexpr ParamID map3 = 0;  // the re-mapped texture map
constexpr ParamID map1 = 1;  // distortion map
constexpr ParamID map2 = 2;  // distortion strength map
constexpr ParamID useDistortion = 3;
constexpr ParamID distortionStr = 4;
}  // namespace distortionmain

// Reference numbers of the map; also its sub-animatables in the same order. Sub-map i is
// reference i + 1.
namespace distortionref {
constexpr int params = 0;
constexpr int map1 = 1;  // sub-map 0
constexpr int map2 = 2;  // sub-map 1
constexpr int map3 = 3;  // sub-map 2
constexpr int mapping = 4;
constexpr int count = 5;
}  // namespace distortionref

// Sub-maps: 0 the distortion map, 1 the distortion strength map, 2 the texture map.
constexpr int DISTORTION_NUM_SUBTEXMAPS = 3;

ClassDesc2* GetVarnexDistortionDesc();
ParamBlockDesc2& distortionMainDesc();
ParamBlockDesc2& distortionMappingDesc();

}  // namespace varnex
