// The class descriptor of the wood map and the descriptions of its four parameter blocks, in
// the order they are made: mapping (ID 0), main (1), curve (2), map parameters (3).
#include "maps/wood/wood_params.h"

#include "common/map_class_desc.h"
#include "common/curve.h"
#include "common/xyz_mapping.h"
#include "maps/wood/VarnexWood.h"
#include "resources/plugin_module.h"
#include "resources/varnex_noise/wood_ids.h"

namespace varnex {

namespace {

using VarnexWoodClassDesc = VarnexMapClassDesc<VarnexWood>;

// The parameter blocks below pass this object's address to their constructors. Objects in one
// source file are initialized in the order they are defined, so this one has to stay above them
// all, or a block would be built around a descriptor that is not constructed yet.
VarnexWoodClassDesc woodCD(IDS_WOOD_CLASS_NAME, VARNEX_WOOD_CLASS_ID, "VarnexWood");

// The block is held in reference 0 of the map (woodref::mapping). It is defined ahead of the main
// block so that the order of construction follows the block IDs.
XYZ_Desc xyzBlk(&woodCD, wood_mapping, woodref::mapping, XYZ_OBJECT, XYZ_CONTINUE, false);

using namespace woodmain;

// Stands for "no practical limit" in the ranges below, and a float holds it exactly. It also
// bounds the integer samples parameter, but woodValueFiltered clamps that to MAX_WOOD_SAMPLES: a
// setting of 100 is evaluated as 32 per axis, 1024 ring values per shading sample.
constexpr float kBig = 1000000.0f;

// A float spinner parameter with automatic step.
ParamDef floatParam(ParamID id, const char* name, int label, float def, float lo, float hi, int edit, int spin) {
    // Every parameter made here is animatable. The three floats and the two control IDs each share
    // a type, so the compiler accepts them in a wrong order: keep default, low, high, then edit
    // box, spinner.
    return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, label).def(def).range(lo, hi).spinner(EDITTYPE_FLOAT, edit, spin);
}

// Entries stand in ID order, 0 to 33. The numeric defaults of the ring pattern are repeated as
// member defaults in WoodParams, so a change here belongs there too. woodType stores the index of
// the drop-down entry, which must match the cases in ringDistance. The texture maps live in the
// map's own references, and each sub-map number is its reference minus 2: map4 is reference 5 and
// sub-map 3, although its ID is 19. The output entry is also an owner's reference, but has no
// dialog control. Frequencies start at 0.001 while strengths may go down to 0, which switches
// their term off.
ParamBlockDesc2 mainBlk(
    {wood_params, "params", 0, &woodCD, P_AUTO_CONSTRUCT | P_AUTO_UI, woodref::params, IDD_WOOD_MAIN,
     IDS_WOOD_PARAMETERS, 0},
    {
        ParamDef(woodType, "woodType", TYPE_INT, 0, IDS_WOOD_TYPE).def(0).dropdown(IDC_WOOD_TYPE),
        floatParam(size, "size", IDS_WOOD_SIZE, 3.0f, 0.001f, kBig, IDC_WOOD_SIZE_EDIT, IDC_WOOD_SIZE_SPIN),
        floatParam(skew, "skew", IDS_WOOD_SKEW, 0.75f, 0.0f, 1.0f, IDC_WOOD_SKEW_EDIT, IDC_WOOD_SKEW_SPIN),
        floatParam(trunkStr, "trunkStr", IDS_WOOD_TRUNK_STR, 1.0f, 0.0f, kBig, IDC_WOOD_TRUNK_STR_EDIT,
                   IDC_WOOD_TRUNK_STR_SPIN),
        floatParam(trunkFreq, "trunkFreq", IDS_WOOD_TRUNK_FREQ, 0.04f, 0.001f, kBig, IDC_WOOD_TRUNK_FREQ_EDIT,
                   IDC_WOOD_TRUNK_FREQ_SPIN),
        floatParam(radialStr, "radialStr", IDS_WOOD_RADIAL_STR, 0.25f, 0.0f, kBig, IDC_WOOD_RADIAL_STR_EDIT,
                   IDC_WOOD_RADIAL_STR_SPIN),
        floatParam(radialFreq, "radialFreq", IDS_WOOD_RADIAL_FREQ, 0.1f, 0.001f, kBig, IDC_WOOD_RADIAL_FREQ_EDIT,
                   IDC_WOOD_RADIAL_FREQ_SPIN),
        floatParam(radialZ, "radialZ", IDS_WOOD_RADIAL_Z, 0.01f, 0.0f, kBig, IDC_WOOD_RADIAL_Z_EDIT,
                   IDC_WOOD_RADIAL_Z_SPIN),
        floatParam(angleStr, "angleStr", IDS_WOOD_ANGLE_STR, 0.1f, 0.0f, kBig, IDC_WOOD_ANGLE_STR_EDIT,
                   IDC_WOOD_ANGLE_STR_SPIN),
        floatParam(angleFreq, "angleFreq", IDS_WOOD_ANGLE_FREQ, 1.0f, 0.001f, kBig, IDC_WOOD_ANGLE_FREQ_EDIT,
                   IDC_WOOD_ANGLE_FREQ_SPIN),
        floatParam(angleRad, "angleRad", IDS_WOOD_ANGLE_RAD, 15.0f, 0.001f, kBig, IDC_WOOD_ANGLE_RAD_EDIT,
                   IDC_WOOD_ANGLE_RAD_SPIN),
        floatParam(grainStr, "grainStr", IDS_WOOD_GRAIN_STR, 0.2f, 0.0f, kBig, IDC_WOOD_GRAIN_STR_EDIT,
                   IDC_WOOD_GRAIN_STR_SPIN),
        floatParam(grainFreq, "grainFreq", IDS_WOOD_GRAIN_FREQ, 5.0f, 0.001f, kBig, IDC_WOOD_GRAIN_FREQ_EDIT,
                   IDC_WOOD_GRAIN_FREQ_SPIN),
        ParamDef(grainLock, "grainLock", TYPE_BOOL, 0, IDS_WOOD_GRAIN_LOCK).def(false).checkbutton(IDC_WOOD_GRAIN_LOCK),
        floatParam(widthVariation, "widthVariation", IDS_WOOD_WIDTH_VARIATION, 0.5f, 0.0f, kBig,
                   IDC_WOOD_WIDTH_VAR_EDIT, IDC_WOOD_WIDTH_VAR_SPIN),
        floatParam(gainVariation, "gainVariation", IDS_WOOD_GAIN_VARIATION, 0.75f, 0.0f, 1.0f, IDC_WOOD_GAIN_VAR_EDIT,
                   IDC_WOOD_GAIN_VAR_SPIN),
        floatParam(treshLow, "treshLow", IDS_WOOD_LOW_THRESHOLD, 0.3f, 0.0f, 1.0f, IDC_WOOD_LOW_EDIT, IDC_WOOD_LOW_SPIN),
        floatParam(treshHigh, "treshHigh", IDS_WOOD_HIGH_THRESHOLD, 1.0f, 0.0f, 1.0f, IDC_WOOD_HIGH_EDIT,
                   IDC_WOOD_HIGH_SPIN),
        floatParam(randomSeed, "randomSeed", IDS_WOOD_RANDOM_SEED, 12.345f, 0.0f, kBig, IDC_WOOD_SEED_EDIT,
                   IDC_WOOD_SEED_SPIN),
        ParamDef(map4, "map4", TYPE_TEXMAP, 0, IDS_WOOD_DISTORTION_MAP).ownersRef(woodref::map4).subTexNo(3)
            .mapButton(IDC_WOOD_DISTORTION_MAP),
        ParamDef(map5, "map5", TYPE_TEXMAP, 0, IDS_WOOD_DISTORTION_STRENGTH_MAP).ownersRef(woodref::map5).subTexNo(4)
            .mapButton(IDC_WOOD_DISTORTION_STRENGTH_MAP),
        ParamDef(useDistortion, "useDistortion", TYPE_BOOL, 0, IDS_WOOD_USE_DISTORTION).def(false)
            .checkbox(IDC_WOOD_USE_DISTORTION),
        floatParam(distortionStr, "distortionStr", IDS_WOOD_DISTORTION_STRENGTH, 0.1f, 0.0f, 1000.0f,
                   IDC_WOOD_DISTORTION_STR_EDIT, IDC_WOOD_DISTORTION_STR_SPIN),
        ParamDef(color1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_WOOD_COLOR1).def(Color(0.768f, 0.568f, 0.25f))
            .swatch(IDC_WOOD_COLOR1),
        ParamDef(color2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_WOOD_COLOR2).def(Color(0.392f, 0.243f, 0.0f))
            .swatch(IDC_WOOD_COLOR2),
        ParamDef(color3, "color3", TYPE_RGBA, P_ANIMATABLE, IDS_WOOD_COLOR3).def(Color(0.549f, 0.337f, 0.0f))
            .swatch(IDC_WOOD_COLOR3),
        ParamDef(map1, "map1", TYPE_TEXMAP, 0, IDS_WOOD_MAP1).ownersRef(woodref::map1).subTexNo(0).mapButton(IDC_WOOD_MAP1),
        ParamDef(map2, "map2", TYPE_TEXMAP, 0, IDS_WOOD_MAP2).ownersRef(woodref::map2).subTexNo(1).mapButton(IDC_WOOD_MAP2),
        ParamDef(map3, "map3", TYPE_TEXMAP, 0, IDS_WOOD_MAP3).ownersRef(woodref::map3).subTexNo(2).mapButton(IDC_WOOD_MAP3),
        ParamDef(map1Enabled, "map1Enabled", TYPE_BOOL, 0, IDS_WOOD_MAP1_ENABLE).def(true).checkbox(IDC_WOOD_MAP1_ON),
        ParamDef(map2Enabled, "map2Enabled", TYPE_BOOL, 0, IDS_WOOD_MAP2_ENABLE).def(true).checkbox(IDC_WOOD_MAP2_ON),
        ParamDef(map3Enabled, "map3Enabled", TYPE_BOOL, 0, IDS_WOOD_MAP3_ENABLE).def(true).checkbox(IDC_WOOD_MAP3_ON),
        ParamDef(output, "output", TYPE_REFTARG, 0, IDS_WOOD_OUTPUT).ownersRef(woodref::output),
        ParamDef(samples, "samples", TYPE_INT, P_ANIMATABLE, IDS_WOOD_SAMPLES).def(4).range(1.0f, kBig)
            .spinner(EDITTYPE_INT, IDC_WOOD_SAMPLES_EDIT, IDC_WOOD_SAMPLES_SPIN),
    });

// Takes two reference numbers, 24 for the block and 25 for the curve control. Both are distinct
// slots of the map, and it is defined third to keep the blocks in ID order.
CurveDesc curveBlk(&woodCD, woodref::curveBlock, woodref::curveControl);

// Driving map N: ID N - 1, reference N + 6, sub-map N + 4, label string 72 + N, map button
// 1032 + N; its switch: ID N + 15, label string 88 + N.
#define VARNEX_WOOD_BMAP(N)                                                                                  \
    ParamDef(woodmaps::bmap(N), "bmap" #N, TYPE_TEXMAP, 0, IDS_WOOD_BMAP_FIRST + (N) - 1)                    \
        .ownersRef(woodref::bmap1 + (N) - 1).subTexNo(5 + (N) - 1).mapButton(IDC_WOOD_BMAP[(N) - 1]),        \
    ParamDef(woodmaps::bmapEnabled(N), "bmap" #N "Enabled", TYPE_BOOL, 0, IDS_WOOD_BMAP_ON_FIRST + (N) - 1)  \
        .def(true).checkbox(IDC_WOOD_BMAP_ON[(N) - 1])

// Each macro use yields two entries, so the list runs through IDs 0, 16, 1, 17 and so on, not in
// ID order. For N = 16 the map gets ID 15, reference 22 and sub-map 20, the last of the 21
// sub-maps, and its switch gets ID 31. N must be a plain literal, because #N turns it into the
// parameter's name. The IDs overlap those of the main block, where 0 is woodType, so an ID means
// something only together with its block. Its rollup starts closed.
ParamBlockDesc2 mapsBlk(
    {wood_map_params, "params", 0, &woodCD, P_AUTO_CONSTRUCT | P_AUTO_UI, woodref::mapParams, IDD_WOOD_MAPS,
     IDS_WOOD_MAP_PARAMETERS, APPENDROLL_CLOSED},
    {
        VARNEX_WOOD_BMAP(1),  VARNEX_WOOD_BMAP(2),  VARNEX_WOOD_BMAP(3),  VARNEX_WOOD_BMAP(4),
        VARNEX_WOOD_BMAP(5),  VARNEX_WOOD_BMAP(6),  VARNEX_WOOD_BMAP(7),  VARNEX_WOOD_BMAP(8),
        VARNEX_WOOD_BMAP(9),  VARNEX_WOOD_BMAP(10), VARNEX_WOOD_BMAP(11), VARNEX_WOOD_BMAP(12),
        VARNEX_WOOD_BMAP(13), VARNEX_WOOD_BMAP(14), VARNEX_WOOD_BMAP(15), VARNEX_WOOD_BMAP(16),
    });

#undef VARNEX_WOOD_BMAP

}  // namespace

// The descriptors have internal linkage, so other source files reach them through these functions.
// They hand out static objects that callers must not delete. Another file's static initializer
// should not rely on them, as it may run before these objects are constructed.
ClassDesc2* GetVarnexWoodDesc() { return &woodCD; }
ParamBlockDesc2& woodMappingDesc() { return xyzBlk; }
ParamBlockDesc2& woodMainDesc() { return mainBlk; }
ParamBlockDesc2& woodCurveDesc() { return curveBlk; }
ParamBlockDesc2& woodMapParamsDesc() { return mapsBlk; }

}  // namespace varnex
