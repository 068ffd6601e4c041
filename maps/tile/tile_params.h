// The tile map's persistent interface: block IDs, parameter IDs and reference numbers, and
// the static block descriptions of its class.
#pragma once

#include "host/classes.h"
#include "host/params.h"

namespace varnex {

constexpr Class_ID VARNEX_TILE_CLASS_ID(0x7CB81794, 0x2C029E21);

// Block IDs.
constexpr BlockID tile_mapping = 0;
constexpr BlockID tile_params = 1;
constexpr BlockID tile_map_params = 2;

// Parameter IDs of the main block. Kept in a namespace of their own because the map caches
// the values in fields of the same names.
namespace tilemain {
constexpr ParamID style = 0;
constexpr ParamID size = 1;
constexpr ParamID tileWidth = 2;
constexpr ParamID tileheight = 3;
constexpr ParamID edgeWidth = 4;
constexpr ParamID edgeheight = 5;
constexpr ParamID tileWidth2 = 6;
constexpr ParamID tileheight2 = 7;
constexpr ParamID edgeWidth2 = 8;
constexpr ParamID edgeheight2 = 9;
constexpr ParamID soften = 10;
constexpr ParamID softenRad = 11;
constexpr ParamID pb_round = 12;
constexpr ParamID roundRad = 13;
constexpr ParamID mapUV = 14;
constexpr ParamID uvChannel = 15;
constexpr ParamID pb_randX = 16;
constexpr ParamID pb_randY = 17;
constexpr ParamID pb_randSX = 18;
constexpr ParamID pb_randSY = 19;
constexpr ParamID rotUV = 20;
constexpr ParamID pb_randRot = 21;
constexpr ParamID pb_flipX = 22;
constexpr ParamID pb_flipY = 23;
constexpr ParamID pb_randZ = 24;
constexpr ParamID pb_center = 25;
constexpr ParamID pb_center_channel = 26;
constexpr ParamID pb_lock = 27;
constexpr ParamID map4 = 28;
constexpr ParamID map5 = 29;
constexpr ParamID useDistortion = 30;
constexpr ParamID distortionStr = 31;
constexpr ParamID lockEdge = 32;
constexpr ParamID color1 = 33;
constexpr ParamID color2 = 34;
constexpr ParamID color3 = 35;
constexpr ParamID map1 = 36;
constexpr ParamID map2 = 37;
constexpr ParamID map3 = 38;
constexpr ParamID map1Enabled = 39;
constexpr ParamID map2Enabled = 40;
constexpr ParamID map3Enabled = 41;
constexpr ParamID output = 42;
constexpr ParamID pattern = 43;
constexpr ParamID pb_auto = 44;
}  // namespace tilemain

// Parameter IDs of the map-parameter block.
namespace tilemaps {
constexpr ParamID bmap1 = 0;
constexpr ParamID bmap2 = 1;
constexpr ParamID bmap1Enabled = 2;
constexpr ParamID bmap2Enabled = 3;
}  // namespace tilemaps

// Reference numbers of the map; also its sub-animatables in the same order. Sub-map i is
// reference i + 2.
namespace tileref {
constexpr int mapping = 0;
constexpr int params = 1;
constexpr int map1 = 2;
constexpr int map2 = 3;
constexpr int map3 = 4;
constexpr int map4 = 5;   // distortion map
constexpr int map5 = 6;   // distortion strength map
constexpr int bmap1 = 7;  // scales the soften radius
constexpr int bmap2 = 8;  // scales the round radius
constexpr int output = 9;
constexpr int mapParams = 10;
constexpr int count = 11;
}  // namespace tileref

// Sub-map numbers: 0 map1, 1 map2, 2 map3, 3 map4, 4 map5, 5 bmap1, 6 bmap2.
constexpr int TILE_NUM_SUBTEXMAPS = 7;

ClassDesc2* GetVarnexTileDesc();
ParamBlockDesc2& tileMappingDesc();
ParamBlockDesc2& tileMainDesc();
ParamBlockDesc2& tileMapParamsDesc();

}  // namespace varnex
