// The class descriptor of the noise map and the descriptions of its four parameter blocks,
// in the order they are made: mapping (ID 0), main (1), curve (2), map parameters (3).
#include "maps/noise/noise_params.h"

#include "common/map_class_desc.h"
#include "common/curve.h"
#include "common/xyz_mapping.h"
#include "maps/noise/VarnexNoise.h"
#include "resources/plugin_module.h"
#include "resources/varnex_noise/noise_ids.h"

namespace varnex {

namespace {

using VarnexNoiseClassDesc = VarnexMapClassDesc<VarnexNoise>;

// Has to stay ahead of the block descriptions: objects at namespace scope in one source file are
// constructed in the order they are defined, and each description below is given the address of
// this one.
VarnexNoiseClassDesc noiseCD(IDS_NOISE_CLASS_NAME, VARNEX_NOISE_CLASS_ID, "VarnexNoise");

// The object-space source and the continuing tiling are the same choices that VarnexNoise::Reset
// passes to ResetMapping, so a change of default has to be made in both places.
XYZ_Desc xyzBlk(&noiseCD, noise_mapping, noiseref::mapping, XYZ_OBJECT, XYZ_CONTINUE, false);

using namespace noisemain;

// P_AUTO_CONSTRUCT lets MakeAutoParamBlocks create this block and store it at noiseref::params. A
// new map does not keep all the defaults given here, because its constructor then runs Reset:
// fractalGain ends up 5 instead of 0 and UVWdistortion 0 instead of 1. A texture parameter names
// both its reference and its sub-map, and the two must stay 2 apart, as SetSubTexmap assumes. The
// size may be 0, a case that sizeFactor handles, and the overlapping threshold ranges are why
// Update puts the pair in order.
ParamBlockDesc2 mainBlk(
    {noise_params, "params", 0, &noiseCD, P_AUTO_CONSTRUCT | P_AUTO_UI, noiseref::params, IDD_NOISE_MAIN,
     IDS_PARAMETERS, 0},
    {
        ParamDef(color1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR1).def(Color(0, 0, 0)).swatch(IDC_NOISE_COLOR1),
        ParamDef(color2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR2).def(Color(1, 1, 1)).swatch(IDC_NOISE_COLOR2),
        ParamDef(map1, "map1", TYPE_TEXMAP, 0, IDS_MAP1).ownersRef(noiseref::map1).subTexNo(0).mapButton(IDC_NOISE_MAP1),
        ParamDef(map2, "map2", TYPE_TEXMAP, 0, IDS_MAP2).ownersRef(noiseref::map2).subTexNo(1).mapButton(IDC_NOISE_MAP2),
        ParamDef(map1Enabled, "map1Enabled", TYPE_BOOL, 0, IDS_MAP1_ENABLE).def(true).checkbox(IDC_NOISE_MAP1_ON),
        ParamDef(map2Enabled, "map2Enabled", TYPE_BOOL, 0, IDS_MAP2_ENABLE).def(true).checkbox(IDC_NOISE_MAP2_ON),
        ParamDef(size, "size", TYPE_FLOAT, P_ANIMATABLE, IDS_NOISE_SIZE).def(25.0f).range(0.0f, 1000000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_SIZE_EDIT, IDC_NOISE_SIZE_SPIN),
        ParamDef(thresholdLow, "thresholdLow", TYPE_FLOAT, P_ANIMATABLE, IDS_LOW_THRESHOLD).def(0.0f).range(0.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_LOW_EDIT, IDC_NOISE_LOW_SPIN),
        ParamDef(thresholdHigh, "thresholdHigh", TYPE_FLOAT, P_ANIMATABLE, IDS_HIGH_THRESHOLD).def(1.0f).range(0.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_HIGH_EDIT, IDC_NOISE_HIGH_SPIN),
        ParamDef(phase, "phase", TYPE_FLOAT, P_ANIMATABLE, IDS_NOISE_PHASE).def(0.0f).range(-1000.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_PHASE_EDIT, IDC_NOISE_PHASE_SPIN),
        ParamDef(noise_function, "noise_function", TYPE_INT, 0, IDS_NOISE_FUNCTION).def(1).range(0, 6)
            .dropdown(IDC_NOISE_FUNCTION),
        ParamDef(worleyDistance, "worleyDistance", TYPE_INT, 0, IDS_WORLEY_DISTANCE).def(0).range(0, 5)
            .dropdown(IDC_NOISE_WORLEY_DISTANCE),
        ParamDef(wF1, "wF1", TYPE_FLOAT, P_ANIMATABLE, IDS_F1).def(1.0f).range(-1000.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_F1_EDIT, IDC_NOISE_F1_SPIN),
        ParamDef(wF2, "wF2", TYPE_FLOAT, P_ANIMATABLE, IDS_F2).def(0.0f).range(-1000.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_F2_EDIT, IDC_NOISE_F2_SPIN),
        ParamDef(wF3, "wF3", TYPE_FLOAT, P_ANIMATABLE, IDS_F3).def(0.0f).range(-1000.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_F3_EDIT, IDC_NOISE_F3_SPIN),
        ParamDef(wF4, "wF4", TYPE_FLOAT, P_ANIMATABLE, IDS_F4).def(0.0f).range(-1000.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_F4_EDIT, IDC_NOISE_F4_SPIN),
        ParamDef(worleySpread, "worleySpread", TYPE_FLOAT, P_ANIMATABLE, IDS_WORLEY_SPREAD).def(3.0f).range(0.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_SPREAD_EDIT, IDC_NOISE_SPREAD_SPIN),
        ParamDef(fractalType, "fractalType", TYPE_INT, 0, IDS_FRACTAL_TYPE).def(0).range(0, 7)
            .dropdown(IDC_NOISE_FRACTAL_TYPE),
        ParamDef(levels, "levels", TYPE_FLOAT, P_ANIMATABLE, IDS_NOISE_LEVELS).def(3.0f).range(1.0f, 20.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_LEVELS_EDIT, IDC_NOISE_LEVELS_SPIN),
        ParamDef(fractalGain, "fractalGain", TYPE_FLOAT, P_ANIMATABLE, IDS_FRACTAL_GAIN).def(0.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_GAIN_EDIT, IDC_NOISE_GAIN_SPIN),
        ParamDef(fractalOffset, "fractalOffset", TYPE_FLOAT, P_ANIMATABLE, IDS_FRACTAL_OFFSET).def(0.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_OFFSET_EDIT, IDC_NOISE_OFFSET_SPIN),
        ParamDef(fractalH, "fractalH", TYPE_FLOAT, P_ANIMATABLE, IDS_FRACTAL_H).def(0.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_NOISE_H_EDIT, IDC_NOISE_H_SPIN),
        ParamDef(fractalLacunarity, "fractalLacunarity", TYPE_FLOAT, P_ANIMATABLE, IDS_FRACTAL_LACUNARITY).def(0.0f)
            .range(0.0f, 100.0f).spinner(EDITTYPE_FLOAT, IDC_NOISE_LACUNARITY_EDIT, IDC_NOISE_LACUNARITY_SPIN),
        ParamDef(map3, "map3", TYPE_TEXMAP, 0, IDS_DISTORTION_MAP).ownersRef(noiseref::map3).subTexNo(2)
            .mapButton(IDC_NOISE_DISTORTION_MAP),
        ParamDef(map4, "map4", TYPE_TEXMAP, 0, IDS_DISTORTION_STRENGTH_MAP).ownersRef(noiseref::map4).subTexNo(3)
            .mapButton(IDC_NOISE_DISTORTION_STRENGTH_MAP),
        ParamDef(distortionStr, "distortionStr", TYPE_FLOAT, P_ANIMATABLE, IDS_DISTORTION_STRENGTH).def(0.1f)
            .range(0.0f, 1000.0f).spinner(EDITTYPE_FLOAT, IDC_NOISE_DISTORTION_STR_EDIT, IDC_NOISE_DISTORTION_STR_SPIN),
        ParamDef(useDistortion, "useDistortion", TYPE_BOOL, 0, IDS_USE_DISTORTION).def(false)
            .checkbox(IDC_NOISE_USE_DISTORTION),
        ParamDef(UVWdistortion, "UVWdistortion", TYPE_INT, 0, IDS_UVW_DIST).def(1).range(0, 2)
            .dropdown(IDC_NOISE_UVW_DISTORTION),
        ParamDef(output, "output", TYPE_REFTARG, 0, IDS_OUTPUT).ownersRef(noiseref::output),
    });

// Takes two references: one for the block, from which Update reads the curve switch, and one for
// the curve control itself. The second must be the slot that Reset fills through
// replaceCurveControl and that VarnexCurveDlgProcNOISE is given.
CurveDesc curveBlk(&noiseCD, noiseref::curveBlock, noiseref::curveControl);

// Driving map N: ID N - 1, reference N + 5, sub-map N + 3, label string 72 + N; its switch:
// ID N + 13, label string 88 + N.
#define VARNEX_NOISE_BMAP(N)                                                                              \
    ParamDef(noisemaps::bmap(N), "bmap" #N, TYPE_TEXMAP, 0, IDS_BMAP_FIRST + (N) - 1)                     \
        .ownersRef(noiseref::bmap1 + (N) - 1).subTexNo(4 + (N) - 1).mapButton(IDC_NOISE_BMAP[(N) - 1]),   \
    ParamDef(noisemaps::bmapEnabled(N), "bmap" #N "Enabled", TYPE_BOOL, 0, IDS_BMAP_ON_FIRST + (N) - 1)   \
        .def(true).checkbox(IDC_NOISE_BMAP_ON[(N) - 1])

// The rows have to number noisemaps::count, because Reset and Update loop over that many switches.
// For N = 14 the map has ID 13, reference 19 and sub-map 17, and its switch has ID 27; the
// switches start at ID 14, so the two series do not collide. N also decides which setting a map
// drives, through the numbers in drivenParams. The internal name is the same as the main block's,
// so the ID has to tell them apart.
ParamBlockDesc2 mapsBlk(
    {noise_map_params, "params", 0, &noiseCD, P_AUTO_CONSTRUCT | P_AUTO_UI, noiseref::mapParams, IDD_NOISE_MAPS,
     IDS_MAP_PARAMETERS, APPENDROLL_CLOSED},
    {
        VARNEX_NOISE_BMAP(1),  VARNEX_NOISE_BMAP(2),  VARNEX_NOISE_BMAP(3),  VARNEX_NOISE_BMAP(4),
        VARNEX_NOISE_BMAP(5),  VARNEX_NOISE_BMAP(6),  VARNEX_NOISE_BMAP(7),  VARNEX_NOISE_BMAP(8),
        VARNEX_NOISE_BMAP(9),  VARNEX_NOISE_BMAP(10), VARNEX_NOISE_BMAP(11), VARNEX_NOISE_BMAP(12),
        VARNEX_NOISE_BMAP(13), VARNEX_NOISE_BMAP(14),
    });

#undef VARNEX_NOISE_BMAP

}  // namespace

// The descriptions are local to this source file, and these functions are how the map's code
// reaches them. They hand out the objects themselves, so a dialog procedure set through one
// applies to the description shared by all maps of the class.
ClassDesc2* GetVarnexNoiseDesc() { return &noiseCD; }
ParamBlockDesc2& noiseMappingDesc() { return xyzBlk; }
ParamBlockDesc2& noiseMainDesc() { return mainBlk; }
ParamBlockDesc2& noiseCurveDesc() { return curveBlk; }
// SetSubTexmap uses this one for sub-maps 4 to 17, whose buttons sit in the map rollout; the first
// four belong to noiseMainDesc.
ParamBlockDesc2& noiseMapParamsDesc() { return mapsBlk; }

}  // namespace varnex
