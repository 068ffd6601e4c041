// The Quiltex map's persistent interface: its class ID, the parameter IDs of its one block
// and the static block description of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"

namespace quiltor {

constexpr Class_ID QUILTOR_CLASS_ID(0x55C6D763, 0xC637BB2E);

// Parameter IDs of block 0 ("params"). The block holds the sub-maps in its table; the map's
// references 1 to count mirror them.
namespace quiltexparam {
constexpr ParamID submaps = 0;
constexpr ParamID all_gamma = 1;
constexpr ParamID all_hue = 2;
constexpr ParamID all_sat = 3;
constexpr ParamID rnd_gamma = 4;
constexpr ParamID rnd_hue = 5;
constexpr ParamID rnd_sat = 6;
constexpr ParamID occ_gamma = 7;
constexpr ParamID occ_hue = 8;
constexpr ParamID occ_sat = 9;
constexpr ParamID rnd_by = 10;
constexpr ParamID seed = 11;
constexpr ParamID blur = 12;
constexpr ParamID filtering = 13;
}  // namespace quiltexparam

ClassDesc2* GetQuiltorDesc();
ParamBlockDesc2& quiltorParamsDesc();

}  // namespace quiltor
