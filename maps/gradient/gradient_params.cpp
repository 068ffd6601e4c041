// The class descriptor of the gradient map and the descriptions of its three parameter blocks,
// in the order they are made: mapping (ID 0), main (1), curve (2).
#include "maps/gradient/gradient_params.h"

#include "common/curve.h"
#include "common/map_class_desc.h"
#include "common/map_support.h"
#include "common/xyz_mapping.h"
#include "maps/gradient/VarnexGradient.h"
#include "maps/gradient/gradient_keys.h"
#include "maps/gradient/gradient_sources.h"
#include "resources/varnex_noise/gradient_ids.h"

namespace varnex {

namespace {

using VarnexGradientClassDesc = VarnexMapClassDesc<VarnexGradient>;

// The one descriptor object of the class. It has to stay above the three block descriptions,
// because each takes its address and objects in one source file are constructed from top to
// bottom.
VarnexGradientClassDesc gradientCD(IDS_GRADIENT_CLASS_NAME, VARNEX_GRADIENT_CLASS_ID, "VarnexGradient");

// Block IDs and reference numbers are separate numberings that agree here only by their values:
// mapping is 0 in both, while the curve block has ID 2 and reference 4.
XYZ_Desc xyzBlk(&gradientCD, gradient_mapping, gradref::mapping, XYZ_CHANNEL_2D, XYZ_STRETCH, false);

using namespace gradmain;

// Bound for parameters without a natural limit. Near it neighbouring floats are 0.0625 apart, so
// finer steps are lost there.
constexpr float kBig = 1000000.0f;

// refno comes from gradref and subtex from gradsub, and the two differ for the same map: disTex is
// reference 7 but sub-map 2. Both are plain ints, so swapped arguments would still compile.
ParamDef mapParam(ParamID id, const char* name, int label, int refno, int subtex, int button, int flags = 0) {
    return ParamDef(id, name, TYPE_TEXMAP, flags, label).ownersRef(refno).subTexNo(subtex).mapButton(button);
}

ParamDef boolParam(ParamID id, const char* name, int label, bool def, int checkbox) {
    return ParamDef(id, name, TYPE_BOOL, P_ANIMATABLE, label).def(def).checkbox(checkbox);
}

// The value is a zero-based list position, so the last valid one is count - 1: nine gradient types
// give 0 to 8. A new list entry needs its count constant raised too, and the default is the first
// entry.
ParamDef listParam(ParamID id, const char* name, int label, int count, int list) {
    return ParamDef(id, name, TYPE_INT, P_ANIMATABLE, label).def(0).range(0.0f, static_cast<float>(count - 1))
        .dropdown(list);
}

// Entries are identified by their IDs, not their place here: mapTex comes first with ID 23.
// submaps, colors and positions are parallel tables in which entry i describes key number i, while
// the transient keyTex, keyNum, keyPos and keyCol stand for the selected key only. The seed starts
// at 1 because randomSeed multiplies by it, and 0 would give each sample the same draw. The
// default range 0 to 1 leaves a raw value such as 0.25 unchanged.
ParamBlockDesc2 mainBlk(
    {gradient_params, "params", 0, &gradientCD, P_AUTO_CONSTRUCT | P_AUTO_UI, gradref::params, IDD_GRADIENT_MAIN,
     IDS_GRADIENT_PARAMETERS, 0},
    {
        mapParam(mapTex, "mapTex", IDS_GRADIENT_MAP, gradref::mapTex, gradsub::mapTex, IDC_GRADIENT_MAP),
        ParamDef(node, "node", TYPE_INODE, 0, IDS_GRADIENT_NODE).nodeButton(IDC_GRADIENT_NODE),
        ParamDef(submaps, "submaps", TYPE_TEXMAP_TAB, P_VARIABLE_SIZE, IDS_GRADIENT_KEY_MAPS),
        ParamDef(colors, "colors", TYPE_FRGBA_TAB, P_ANIMATABLE | P_VARIABLE_SIZE, IDS_GRADIENT_KEY_COLORS),
        ParamDef(positions, "positions", TYPE_FLOAT_TAB, P_ANIMATABLE | P_VARIABLE_SIZE, IDS_GRADIENT_KEY_POSITIONS),
        mapParam(keyTex, "keyTex", IDS_GRADIENT_KEY_TEXTURE, gradref::selectedKeyTex, gradsub::selectedKeyTex,
                 IDC_GRADIENT_KEY_MAP, P_TRANSIENT),
        ParamDef(keyNum, "keyNum", TYPE_INT, P_TRANSIENT, IDS_GRADIENT_KEY_NUMBER).def(0).range(0.0f, 100000.0f)
            .spinner(EDITTYPE_INT, IDC_GRADIENT_KEY_NUM_EDIT, IDC_GRADIENT_KEY_NUM_SPIN),
        ParamDef(keyPos, "keyPos", TYPE_FLOAT, P_TRANSIENT, IDS_GRADIENT_KEY_POSITION).def(0.0f).range(0.0f, 1.0f)
            .spinner(EDITTYPE_FLOAT, IDC_GRADIENT_KEY_POS_EDIT, IDC_GRADIENT_KEY_POS_SPIN),
        ParamDef(keyCol, "keyCol", TYPE_RGBA, P_TRANSIENT, IDS_GRADIENT_KEY_COLOR).def(Color(0, 0, 0))
            .swatch(IDC_GRADIENT_KEY_COLOR),
        listParam(type, "type", IDS_GRADIENT_TYPE, kTypeCount, IDC_GRADIENT_TYPE),
        listParam(interpolation, "interpolation", IDS_GRADIENT_INTERPOLATION, kInterpCount,
                  IDC_GRADIENT_INTERPOLATION),
        boolParam(reverse, "reverse", IDS_GRADIENT_REVERSE, false, IDC_GRADIENT_REVERSE),
        ParamDef(seed, "seed", TYPE_INT, P_ANIMATABLE, IDS_GRADIENT_SEED).def(12345).range(1.0f, 99999.0f)
            .spinner(EDITTYPE_INT, IDC_GRADIENT_SEED_EDIT, IDC_GRADIENT_SEED_SPIN),
        boolParam(randByMat, "randByMat", IDS_GRADIENT_RAND_MAT, true, IDC_GRADIENT_RAND_MAT),
        boolParam(randByObj, "randByObj", IDS_GRADIENT_RAND_OBJ, true, IDC_GRADIENT_RAND_OBJ),
        boolParam(randByPar, "randByPar", IDS_GRADIENT_RAND_PAR, true, IDC_GRADIENT_RAND_PAR),
        // The tile switch carries the particle switch's label, as the rollout has always shown it.
        boolParam(randByTile, "randByTile", IDS_GRADIENT_RAND_PAR, true, IDC_GRADIENT_RAND_TILE),
        floatParam(rangeMin, "rangeMin", IDS_GRADIENT_RANGE_MIN, 0.0f, -kBig, kBig, IDC_GRADIENT_RANGE_MIN_EDIT,
                   IDC_GRADIENT_RANGE_MIN_SPIN),
        floatParam(rangeMax, "rangeMax", IDS_GRADIENT_RANGE_MAX, 1.0f, -kBig, kBig, IDC_GRADIENT_RANGE_MAX_EDIT,
                   IDC_GRADIENT_RANGE_MAX_SPIN),
        listParam(rangeLoop, "rangeLoop", IDS_GRADIENT_RANGE_LOOP, kRangeCount, IDC_GRADIENT_RANGE_LOOP),
        listParam(gradientUVW, "gradientUVW", IDS_GRADIENT_UVW, kShapeCount, IDC_GRADIENT_UVW),
        listParam(normalType, "normalType", IDS_GRADIENT_NORMAL_TYPE, kAxisCount, IDC_GRADIENT_NORMAL_TYPE),
        listParam(normalFunction, "normalFunction", IDS_GRADIENT_NORMAL_FUNCTION, kFallCount,
                  IDC_GRADIENT_NORMAL_FUNCTION),
        floatParam(IOR, "IOR", IDS_GRADIENT_IOR, 1.6f, 1.0f, kBig, IDC_GRADIENT_IOR_EDIT, IDC_GRADIENT_IOR_SPIN),
        mapParam(disTex, "disTex", IDS_GRADIENT_DISTORTION_MAP, gradref::disTex, gradsub::disTex, IDC_GRADIENT_DIS_MAP),
        floatParam(disStr, "disStr", IDS_GRADIENT_DISTORTION_STRENGTH, 0.0f, 0.0f, kBig, IDC_GRADIENT_DIS_STR_EDIT,
                   IDC_GRADIENT_DIS_STR_SPIN),
        boolParam(disOn, "disOn", IDS_GRADIENT_DIS_ON, false, IDC_GRADIENT_DIS_ON),
        ParamDef(output, "output", TYPE_REFTARG, 0, IDS_GRADIENT_OUTPUT).ownersRef(gradref::output),
    });

// The block's own reference (4) goes before the curve control's (3), against their numeric order.
CurveDesc curveBlk(&gradientCD, gradref::curveBlock, gradref::curveControl);

}  // namespace

// The descriptor and blocks have internal linkage, so other files reach them through these four
// functions. The objects are static: callers must not delete them, nor use them from another
// file's static initialisers, which may run first.
ClassDesc2* GetVarnexGradientDesc() { return &gradientCD; }
ParamBlockDesc2& gradientMappingDesc() { return xyzBlk; }
ParamBlockDesc2& gradientMainDesc() { return mainBlk; }
ParamBlockDesc2& gradientCurveDesc() { return curveBlk; }

}  // namespace varnex
