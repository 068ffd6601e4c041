// The gradient map's persistent interface: block IDs, parameter IDs and reference numbers, and
// the static block descriptions of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"

namespace varnex {

constexpr Class_ID VARNEX_GRADIENT_CLASS_ID(0x330EBC1E, 0x50CF90F7);

// Block IDs.
constexpr BlockID gradient_mapping = 0;
constexpr BlockID gradient_params = 1;
constexpr BlockID gradient_curve = 2;

// Parameter IDs of the main block. Kept in a namespace of their own because the map caches
// the values in fields of the same names.
namespace gradmain {
constexpr ParamID submaps = 0;    // table of key textures
constexpr ParamID colors = 1;     // table of key colours (AColor)
constexpr ParamID positions = 2;  // table of key positions
constexpr ParamID keyTex = 3;     // the selected key's texture: not saved
constexpr ParamID keyCol = 4;     // the selected key's colour: not saved
constexpr ParamID keyPos = 5;     // the selected key's position: not saved
constexpr ParamID keyNum = 6;     // the selected key's number: not saved
constexpr ParamID type = 7;
constexpr ParamID interpolation = 8;
constexpr ParamID reverse = 9;
constexpr ParamID seed = 10;
constexpr ParamID randByMat = 11;
constexpr ParamID randByObj = 12;
constexpr ParamID randByPar = 13;
constexpr ParamID randByTile = 14;
constexpr ParamID rangeMin = 15;
constexpr ParamID rangeMax = 16;
constexpr ParamID rangeLoop = 17;
constexpr ParamID gradientUVW = 18;
constexpr ParamID normalType = 19;
constexpr ParamID normalFunction = 20;
constexpr ParamID IOR = 21;
constexpr ParamID node = 22;
constexpr ParamID mapTex = 23;
constexpr ParamID disTex = 24;
constexpr ParamID disStr = 25;
constexpr ParamID disOn = 26;
constexpr ParamID output = 27;
}  // namespace gradmain

// Reference numbers of the map; also its sub-animatables in the same order. Key number k's
// texture is reference keyTexture + k.
namespace gradref {
constexpr int mapping = 0;
constexpr int params = 1;
constexpr int output = 2;
constexpr int curveControl = 3;
constexpr int curveBlock = 4;
constexpr int mapTex = 5;
constexpr int selectedKeyTex = 6;
constexpr int disTex = 7;
constexpr int keyTexture = 8;
}  // namespace gradref

// Sub-map numbers: 0 mapTex, 1 the selected key's texture, 2 disTex, 3 + k key k's texture.
namespace gradsub {
constexpr int mapTex = 0;
constexpr int selectedKeyTex = 1;
constexpr int disTex = 2;
constexpr int keyTexture = 3;
}  // namespace gradsub

ClassDesc2* GetVarnexGradientDesc();
ParamBlockDesc2& gradientMappingDesc();
ParamBlockDesc2& gradientMainDesc();
ParamBlockDesc2& gradientCurveDesc();

}  // namespace varnex
