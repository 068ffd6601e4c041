// The class descriptor of the tile map and the descriptions of its three parameter blocks, in
// the order they are made: mapping (ID 0), main (1), map parameters (2).
#include "maps/tile/tile_params.h"

#include "common/map_class_desc.h"
#include "common/map_support.h"
#include "common/xyz_mapping.h"
#include "maps/tile/VarnexTile.h"
#include "maps/tile/bond_pattern.h"
#include "resources/plugin_module.h"
#include "resources/varnex_noise/tile_ids.h"

namespace varnex {

namespace {

using VarnexTileClassDesc = VarnexMapClassDesc<VarnexTile>;

// Constructed before the three blocks because objects in one source file are initialised from top
// to bottom, and each block below receives this address. Keep it above them when reordering.
VarnexTileClassDesc tileCD(IDS_TILE_CLASS_NAME, VARNEX_TILE_CLASS_ID, "VarnexTile");

// The definition order sets the order in which the blocks are made, so moving this below mainBlk
// or mapsBlk would change that order as well as the layout of the file.
XYZ_Desc xyzBlk(&tileCD, tile_mapping, tileref::mapping, XYZ_CHANNEL_REAL_WORLD, XYZ_CONTINUE, false);

using namespace tilemain;

// Upper bound for lengths, radii and random amounts, which have no natural maximum. Parameters
// with a real limit pass their own, such as 180 for pb_randRot or 1000 for distortionStr. Every
// range that uses it starts at 0, so a zero tile width can be entered; if it reaches the lookup as
// 0, the period is not positive and the point counts as mortar.
constexpr float kBig = 1000000.0f;

// Ties one map slot to two separate numberings: refno is the owner's reference that holds the map,
// subtex its sub-map number. The sub-map numbers run on across both blocks, 0 to 4 in mainBlk and
// 5 and 6 in mapsBlk, so a further map must not reuse one of them.
ParamDef mapParam(ParamID id, const char* name, int label, int refno, int subtex, int button) {
    return ParamDef(id, name, TYPE_TEXMAP, 0, label).ownersRef(refno).subTexNo(subtex).mapButton(button);
}

// Flags are 0, so these switches cannot be animated. lockEdge and pb_lock are built by hand in the
// table because they use a check button instead of a check box.
ParamDef boolParam(ParamID id, const char* name, int label, bool def, int checkbox) {
    return ParamDef(id, name, TYPE_BOOL, 0, label).def(def).checkbox(checkbox);
}

// The stored value is the position in the drop-down, which the lookup compares with constants such
// as kSoftenRound, so inserting or reordering entries changes the meaning of stored values. The
// last valid position is count - 1: the 12 bond styles give a range of 0 to 11. def must lie below
// count.
ParamDef listParam(ParamID id, const char* name, int label, int def, int count, int list) {
    return ParamDef(id, name, TYPE_INT, 0, label).def(def).range(0.0f, static_cast<float>(count - 1)).dropdown(list);
}

// P_AUTO_CONSTRUCT has the host create the block and place it in the reference slot named after
// the flags; P_AUTO_UI builds the rollout from the dialog resource. List defaults are bare
// positions: soften 2 is kSoftenRound, rotUV 2 is kRot90. Style 0 reads the pattern text, whose
// default "0,1,1/.5,.5,1" gives a row of height 1 and one of height 0.5 shifted by half a tile, so
// with tileheight 2 the stack repeats every 1.5 * 2 = 3 units before the division by size.
ParamBlockDesc2 mainBlk(
    {tile_params, "params", 0, &tileCD, P_AUTO_CONSTRUCT | P_AUTO_UI, tileref::params, IDD_TILE_MAIN,
     IDS_TILE_PARAMETERS, 0},
    {
        ParamDef(color1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_TILE_COLOR1).def(Color(1, 1, 1)).swatch(IDC_TILE_COLOR1),
        ParamDef(color2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_TILE_COLOR2).def(Color(0, 0, 0)).swatch(IDC_TILE_COLOR2),
        ParamDef(color3, "color3", TYPE_RGBA, P_ANIMATABLE, IDS_TILE_COLOR3).def(Color(0.5f, 0.5f, 0.5f))
            .swatch(IDC_TILE_COLOR3),
        mapParam(map1, "map1", IDS_TILE_MAP1, tileref::map1, 0, IDC_TILE_MAP1),
        mapParam(map2, "map2", IDS_TILE_MAP2, tileref::map2, 1, IDC_TILE_MAP2),
        mapParam(map3, "map3", IDS_TILE_MAP3, tileref::map3, 2, IDC_TILE_MAP3),
        boolParam(map1Enabled, "map1Enabled", IDS_TILE_MAP1_ENABLE, true, IDC_TILE_MAP1_ON),
        boolParam(map2Enabled, "map2Enabled", IDS_TILE_MAP2_ENABLE, true, IDC_TILE_MAP2_ON),
        boolParam(map3Enabled, "map3Enabled", IDS_TILE_MAP3_ENABLE, true, IDC_TILE_MAP3_ON),
        ParamDef(lockEdge, "lockEdge", TYPE_BOOL, 0, IDS_TILE_LOCK_EDGE).def(true).checkbutton(IDC_TILE_LOCK_EDGE),
        listParam(style, "style", IDS_TILE_STYLE, 0, kBondStyleCount, IDC_TILE_STYLE),
        floatParam(size, "size", IDS_TILE_SIZE, 25.0f, 0.0f, kBig, IDC_TILE_SIZE_EDIT, IDC_TILE_SIZE_SPIN),
        floatParam(tileWidth, "tileWidth", IDS_TILE_WIDTH, 4.0f, 0.0f, kBig, IDC_TILE_WIDTH_EDIT, IDC_TILE_WIDTH_SPIN),
        floatParam(tileheight, "tileheight", IDS_TILE_HEIGHT, 2.0f, 0.0f, kBig, IDC_TILE_HEIGHT_EDIT,
                   IDC_TILE_HEIGHT_SPIN),
        floatParam(edgeWidth, "edgeWidth", IDS_TILE_EDGE_WIDTH, 0.1f, 0.0f, kBig, IDC_TILE_EDGE_WIDTH_EDIT,
                   IDC_TILE_EDGE_WIDTH_SPIN),
        floatParam(edgeheight, "edgeheight", IDS_TILE_EDGE_HEIGHT, 0.1f, 0.0f, kBig, IDC_TILE_EDGE_HEIGHT_EDIT,
                   IDC_TILE_EDGE_HEIGHT_SPIN),
        floatParam(tileWidth2, "tileWidth2", IDS_TILE_WIDTH, 0.0f, 0.0f, 100.0f, IDC_TILE_WIDTH2_EDIT,
                   IDC_TILE_WIDTH2_SPIN),
        floatParam(tileheight2, "tileheight2", IDS_TILE_HEIGHT, 0.0f, 0.0f, 100.0f, IDC_TILE_HEIGHT2_EDIT,
                   IDC_TILE_HEIGHT2_SPIN),
        floatParam(edgeWidth2, "edgeWidth2", IDS_TILE_EDGE_WIDTH, 0.0f, 0.0f, 100.0f, IDC_TILE_EDGE_WIDTH2_EDIT,
                   IDC_TILE_EDGE_WIDTH2_SPIN),
        floatParam(edgeheight2, "edgeheight2", IDS_TILE_EDGE_HEIGHT, 0.0f, 0.0f, 100.0f, IDC_TILE_EDGE_HEIGHT2_EDIT,
                   IDC_TILE_EDGE_HEIGHT2_SPIN),
        listParam(soften, "soften", IDS_TILE_SOFTEN, 2, kTileSoftenEntries, IDC_TILE_SOFTEN),
        floatParam(softenRad, "softenRad", IDS_TILE_SOFTEN_RADIUS, 0.1f, 0.0f, kBig, IDC_TILE_SOFTEN_RAD_EDIT,
                   IDC_TILE_SOFTEN_RAD_SPIN),
        boolParam(pb_round, "pb_round", IDS_TILE_ROUND, true, IDC_TILE_ROUND),
        floatParam(roundRad, "roundRad", IDS_TILE_ROUND_RADIUS, 0.3f, 0.0f, kBig, IDC_TILE_ROUND_RAD_EDIT,
                   IDC_TILE_ROUND_RAD_SPIN),
        listParam(pb_auto, "pb_auto", IDS_TILE_AUTO_SCALING, 5, kTileAutoEntries, IDC_TILE_AUTO),
        boolParam(mapUV, "mapUV", IDS_TILE_MAP_UV, true, IDC_TILE_MAP_UV),
        ParamDef(uvChannel, "uvChannel", TYPE_INT, P_ANIMATABLE, IDS_TILE_UV_CHANNEL).def(1).range(1.0f, 99.0f)
            .spinner(EDITTYPE_POS_INT, IDC_TILE_UV_CHANNEL_EDIT, IDC_TILE_UV_CHANNEL_SPIN),
        floatParam(pb_randX, "pb_randX", IDS_TILE_RAND_X, 0.0f, 0.0f, kBig, IDC_TILE_RAND_X_EDIT, IDC_TILE_RAND_X_SPIN),
        floatParam(pb_randY, "pb_randY", IDS_TILE_RAND_Y, 0.0f, 0.0f, kBig, IDC_TILE_RAND_Y_EDIT, IDC_TILE_RAND_Y_SPIN),
        floatParam(pb_randSX, "pb_randSX", IDS_TILE_RAND_SX, 0.0f, 0.0f, kBig, IDC_TILE_RAND_SX_EDIT,
                   IDC_TILE_RAND_SX_SPIN),
        floatParam(pb_randSY, "pb_randSY", IDS_TILE_RAND_SY, 0.0f, 0.0f, kBig, IDC_TILE_RAND_SY_EDIT,
                   IDC_TILE_RAND_SY_SPIN),
        ParamDef(pb_lock, "pb_lock", TYPE_BOOL, 0, IDS_TILE_LOCK_SIZE).def(true).checkbutton(IDC_TILE_LOCK_SIZE),
        listParam(rotUV, "rotUV", IDS_TILE_ROT_UV, 2, kTileRotEntries, IDC_TILE_ROT_UV),
        // Degrees; the update turns them into radians.
        floatParam(pb_randRot, "pb_randRot", IDS_TILE_RAND_ROT, 0.0f, 0.0f, 180.0f, IDC_TILE_RAND_ROT_EDIT,
                   IDC_TILE_RAND_ROT_SPIN),
        boolParam(pb_flipX, "pb_flipX", IDS_TILE_FLIP_X, true, IDC_TILE_FLIP_X),
        boolParam(pb_flipY, "pb_flipY", IDS_TILE_FLIP_Y, true, IDC_TILE_FLIP_Y),
        boolParam(pb_randZ, "pb_randZ", IDS_TILE_RAND_Z, true, IDC_TILE_RAND_Z),
        boolParam(pb_center, "pb_center", IDS_TILE_CENTER, true, IDC_TILE_CENTER),
        ParamDef(pb_center_channel, "pb_center_channel", TYPE_INT, P_ANIMATABLE, IDS_TILE_CENTER_CHANNEL).def(1)
            .range(1.0f, 99.0f).spinner(EDITTYPE_POS_INT, IDC_TILE_CENTER_CHANNEL_EDIT, IDC_TILE_CENTER_CHANNEL_SPIN),
        mapParam(map4, "map4", IDS_TILE_DISTORTION_MAP, tileref::map4, 3, IDC_TILE_DISTORTION_MAP),
        mapParam(map5, "map5", IDS_TILE_DISTORTION_STRENGTH_MAP, tileref::map5, 4, IDC_TILE_DISTORTION_STRENGTH_MAP),
        floatParam(distortionStr, "distortionStr", IDS_TILE_DISTORTION_STRENGTH, 0.1f, 0.0f, 1000.0f,
                   IDC_TILE_DISTORTION_STR_EDIT, IDC_TILE_DISTORTION_STR_SPIN),
        boolParam(useDistortion, "useDistortion", IDS_TILE_USE_DISTORTION, false, IDC_TILE_USE_DISTORTION),
        ParamDef(output, "Output", TYPE_REFTARG, 0, IDS_TILE_OUTPUT).ownersRef(tileref::output),
        ParamDef(pattern, "pattern", TYPE_STRING, 0, IDS_TILE_PATTERN).def(kDefaultPatternText)
            .editBox(IDC_TILE_PATTERN),
    });

// Its parameter names need the tilemaps:: prefix because the using directive above brings in
// tilemain alone. APPENDROLL_CLOSED makes the rollout start folded.
ParamBlockDesc2 mapsBlk(
    {tile_map_params, "params", 0, &tileCD, P_AUTO_CONSTRUCT | P_AUTO_UI, tileref::mapParams, IDD_TILE_MAPS,
     IDS_TILE_MAP_PARAMETERS, APPENDROLL_CLOSED},
    {
        mapParam(tilemaps::bmap1, "bmap1", IDS_TILE_BMAP1, tileref::bmap1, 5, IDC_TILE_BMAP1),
        boolParam(tilemaps::bmap1Enabled, "bmap1Enabled", IDS_TILE_BMAP1_ON, true, IDC_TILE_BMAP1_ON),
        mapParam(tilemaps::bmap2, "bmap2", IDS_TILE_BMAP2, tileref::bmap2, 6, IDC_TILE_BMAP2),
        boolParam(tilemaps::bmap2Enabled, "bmap2Enabled", IDS_TILE_BMAP2_ON, true, IDC_TILE_BMAP2_ON),
    });

}  // namespace

// The descriptors have internal linkage, so other files reach them through these four functions.
// The object is static and stays owned here: callers must not delete it. Static initialisers in
// other files should not use it, since the construction order between source files is not fixed.
ClassDesc2* GetVarnexTileDesc() { return &tileCD; }
// Returned as the general block type, so callers handle the mapping block like the other two. The
// reference is not const and the description is a single shared object, so a change made through
// it affects every tile map.
ParamBlockDesc2& tileMappingDesc() { return xyzBlk; }
ParamBlockDesc2& tileMainDesc() { return mainBlk; }
ParamBlockDesc2& tileMapParamsDesc() { return mapsBlk; }

}  // namespace varnex
