// The class descriptor of the Quiltex map and the description of its block, in the order
// the descriptor lists the parameters (filtering before blur).
#include "maps/quiltex/quiltor_params.h"

#include <new>

#include "maps/quiltex/Quiltor.h"
#include "resources/plugin_module.h"
#include "resources/quiltor/quiltor_ids.h"

namespace quiltor {

namespace {

// Tells the host how to list and create the map. The map's constructor calls back into this
// descriptor to build its parameter block, so the one static instance below serves all maps.
class QuiltorClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    // None when the allocation fails.
    void* Create(BOOL) override { return new (std::nothrow) Quiltor(); }
    // Falls back to an empty string when the resource cannot be loaded, so callers never receive
    // null. InternalName, by contrast, is a fixed string that does not depend on resources.
    const char* ClassName() override {
        const char* s = varnex::loadResourceString(IDS_QUILTEX_CLASS_NAME);
        return s ? s : "";
    }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return QUILTOR_CLASS_ID; }
    const char* Category() override { return TEXMAP_CAT_COMP; }
    const char* InternalName() override { return "Quiltex"; }
    HINSTANCE HInstance() override { return varnex::moduleHandle(); }
};

// Has to stand before paramsBlk, whose description takes its address: statics of one source file
// are initialised in order of definition.
QuiltorClassDesc quiltorCD;

using namespace quiltexparam;

// Defaults here differ from Reset, which the constructor runs last and which sets the three rnd_
// spreads to 0. Hue is in degrees: a shift of 90 moves the hue by 0.25 of a turn. The occ_ values
// are percentages, 50 being an even spread. The seed starts at 1 because it is multiplied by the
// selector, and 0 would give every material, object and tile the same choice. Radio buttons are
// listed in value order: rnd_by must match the kRandomizeBy constants, and filtering is passed to
// the bitmaps as it stands.
ParamBlockDesc2 paramsBlk(
    {0, "params", 0, &quiltorCD, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, IDD_QUILTEX, IDS_PARAMETERS, 0},
    {
        ParamDef(submaps, "submaps", TYPE_TEXMAP_TAB, P_VARIABLE_SIZE, IDS_SUBMAPS).tableSize(0),
        ParamDef(all_gamma, "all_gamma", TYPE_FLOAT, P_ANIMATABLE, IDS_ALL_GAMMA).def(1.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_ALL_GAMMA_EDIT, IDC_ALL_GAMMA_SPIN, 0.01f),
        ParamDef(all_hue, "all_hue", TYPE_FLOAT, P_ANIMATABLE, IDS_ALL_HUE).def(0.0f).range(-360.0f, 360.0f)
            .spinner(EDITTYPE_FLOAT, IDC_ALL_HUE_EDIT, IDC_ALL_HUE_SPIN, 1.0f),
        ParamDef(all_sat, "all_sat", TYPE_FLOAT, P_ANIMATABLE, IDS_ALL_SAT).def(100.0f).range(0.0f, 10000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_ALL_SAT_EDIT, IDC_ALL_SAT_SPIN, 1.0f),
        ParamDef(rnd_gamma, "rnd_gamma", TYPE_FLOAT, P_ANIMATABLE, IDS_RND_GAMMA).def(0.2f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_RND_GAMMA_EDIT, IDC_RND_GAMMA_SPIN, 0.01f),
        ParamDef(rnd_hue, "rnd_hue", TYPE_FLOAT, P_ANIMATABLE, IDS_RND_HUE).def(15.0f).range(0.0f, 360.0f)
            .spinner(EDITTYPE_FLOAT, IDC_RND_HUE_EDIT, IDC_RND_HUE_SPIN, 1.0f),
        ParamDef(rnd_sat, "rnd_sat", TYPE_FLOAT, P_ANIMATABLE, IDS_RND_SAT).def(10.0f).range(0.0f, 10000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_RND_SAT_EDIT, IDC_RND_SAT_SPIN, 1.0f),
        ParamDef(occ_gamma, "occ_gamma", TYPE_FLOAT, P_ANIMATABLE, IDS_OCC_GAMMA).def(50.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_OCC_GAMMA_EDIT, IDC_OCC_GAMMA_SPIN, 1.0f),
        ParamDef(occ_hue, "occ_hue", TYPE_FLOAT, P_ANIMATABLE, IDS_OCC_HUE).def(50.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_OCC_HUE_EDIT, IDC_OCC_HUE_SPIN, 1.0f),
        ParamDef(occ_sat, "occ_sat", TYPE_FLOAT, P_ANIMATABLE, IDS_OCC_SAT).def(50.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_OCC_SAT_EDIT, IDC_OCC_SAT_SPIN, 1.0f),
        ParamDef(rnd_by, "rnd_by", TYPE_INT, 0, IDS_RND_BY).def(0).range(0, 2)
            .radio({IDC_RND_BY_MATERIAL, IDC_RND_BY_OBJECT, IDC_RND_BY_TILE}),
        ParamDef(seed, "seed", TYPE_INT, P_ANIMATABLE, IDS_SEED).def(12345).range(1, 99999)
            .spinner(EDITTYPE_POS_INT, IDC_SEED_EDIT, IDC_SEED_SPIN),
        ParamDef(filtering, "filtering", TYPE_INT, 0, IDS_FILTERING).def(0).range(0, 2)
            .radio({IDC_FILTER_PYRAMIDAL, IDC_FILTER_SUMMED_AREA, IDC_FILTER_NONE}),
        ParamDef(blur, "blur", TYPE_FLOAT, P_ANIMATABLE, IDS_BLUR).def(1.0f).range(0.01f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_BLUR_EDIT, IDC_BLUR_SPIN, 0.01f),
    });

}  // namespace

// These two accessors are the way to the descriptor and the block description from other source
// files, as both objects sit in the unnamed namespace.
ClassDesc2* GetQuiltorDesc() { return &quiltorCD; }
ParamBlockDesc2& quiltorParamsDesc() { return paramsBlk; }

}  // namespace quiltor
