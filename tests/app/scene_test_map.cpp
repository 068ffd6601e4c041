/*
 * Builds a texture map class out of static tables: string and dialog resources, a class
 * descriptor, and three parameter block descriptors that refer back to it. A new map has its
 * blocks made through the descriptor and then receives a default texture output. Blocks, sub-maps
 * and output all sit in the map's array of references, where the block lookups find them. The
 * definitions depend on their order, because the module takes the address of the resources and the
 * block descriptors that of testDesc.
 */
#include "tests/app/scene_test_map.h"

#include "host/ui.h"

namespace varnex::scenetest {

namespace {

constexpr int DLG_MAIN = 100, DLG_MAPPING = 101, DLG_EXTRA = 102;
constexpr int IDC_STYLE = 1001, IDC_MODE = 1002, IDC_XYZ_MAP = 2001;

constexpr StringEntry kStrings[] = {{1, "Parameters"}, {2, "Mapping"}, {3, "Extra"}};
const DialogTemplate kDialogs[] = {
    {DLG_MAIN, 200, 100, {{IDC_STYLE, ControlKind::DropDown, "", 0, 0, 50, 10},
                          {IDC_MODE, ControlKind::DropDown, "", 0, 20, 50, 10}}},
    {DLG_MAPPING, 200, 100, {{IDC_XYZ_MAP, ControlKind::DropDown, "", 0, 0, 50, 10}}},
    {DLG_EXTRA, 200, 100, {}},
};
const ModuleResources kResources{kStrings, 3, kDialogs, 3};
HostModule module{"scene_test_map", nullptr, &kResources};

class SceneTestMapClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new SceneTestMap(); }
    const char* ClassName() override { return "SceneTestMap"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x5CE7E, 0x1); }
    const char* Category() override { return TEXMAP_CAT_3D; }
    const char* InternalName() override { return "SceneTestMap"; }
    HINSTANCE HInstance() override { return &module; }
};

SceneTestMapClassDesc testDesc;

ParamBlockDesc2 mappingBlk(
    {0, "Mapping", 0, &testDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, REF_MAPPING, DLG_MAPPING, 2, 0},
    {
        ParamDef(m_xyz_map, "xyz_map", TYPE_INT, P_ANIMATABLE).def(0).dropdown(IDC_XYZ_MAP),
        ParamDef(m_seed, "seed", TYPE_INT, P_ANIMATABLE).def(12345).range(1, 99999),
    });

// The two sub-maps and the output are tied to the map's own reference slots, so "map1" belongs to
// REF_MAP1 and sub-texture 0. The table "weights" starts with two entries of 1.0, while "maps"
// starts empty.
ParamBlockDesc2 mainBlk(
    {1, "params", 0, &testDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, REF_MAIN, DLG_MAIN, 1, 0},
    {
        ParamDef(p_size, "size", TYPE_FLOAT, P_ANIMATABLE).def(25.0f).range(0.0f, 1000.0f),
        ParamDef(p_count, "count", TYPE_INT).def(3).range(1, 10),
        ParamDef(p_style, "style", TYPE_INT).def(0).dropdown(IDC_STYLE),
        ParamDef(p_enabled, "enabled", TYPE_BOOL).def(true),
        ParamDef(p_color1, "color1", TYPE_RGBA, P_ANIMATABLE).def(Color(0, 0, 0)),
        ParamDef(p_label, "label", TYPE_STRING).def("x"),
        ParamDef(p_map1, "map1", TYPE_TEXMAP).ownersRef(REF_MAP1).subTexNo(0),
        ParamDef(p_map2, "map2", TYPE_TEXMAP).ownersRef(REF_MAP2).subTexNo(1),
        ParamDef(p_weights, "weights", TYPE_FLOAT_TAB, P_ANIMATABLE | P_VARIABLE_SIZE).def(1.0f).tableSize(2),
        ParamDef(p_output, "output", TYPE_REFTARG).ownersRef(REF_OUTPUT),
        ParamDef(p_tint, "tint", TYPE_FRGBA).def(AColor(1, 1, 1, 1)),
        ParamDef(p_offset, "offset", TYPE_POINT3, P_ANIMATABLE).def(Point3(0, 0, 0)),
        ParamDef(p_mode, "mode", TYPE_INT).def(0).dropdown(IDC_MODE),
        ParamDef(p_maps, "maps", TYPE_TEXMAP_TAB, P_VARIABLE_SIZE).tableSize(0),
    });

// Its internal name equals that of the main block, so only the ID (2 against 1) and the reference
// slot tell the two apart.
ParamBlockDesc2 extraBlk(
    {2, "params", 0, &testDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, REF_EXTRA, DLG_EXTRA, 3, 0},
    {
        ParamDef(x_seed, "seed", TYPE_INT).def(7),
        ParamDef(x_gain, "gain", TYPE_FLOAT, P_ANIMATABLE).def(0.5f),
    });

class FillLists : public ParamMap2UserDlgProc {
public:
    // One class serves both rollouts: the null checks on GetDlgItem pick the lists that the dialog
    // at hand has controls for.
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) override {
        if (msg != WM_INITDIALOG) return FALSE;
        if (DialogControl* c = GetDlgItem(hWnd, IDC_STYLE))
            for (const char* s : {"Flat", "Round", "Square"}) c->addItem(s);
        if (DialogControl* c = GetDlgItem(hWnd, IDC_XYZ_MAP))
            for (const char* s : {"A", "B"}) c->addItem(s);
        return TRUE;
    }
    // Requires an object made with new, as CreateParamDlg makes them.
    void DeleteThis() override { delete this; }
};

}  // namespace

SceneTestMap::SceneTestMap() {
    testDesc.MakeAutoParamBlocks(this);
    ReplaceReference(REF_OUTPUT, GetNewDefaultTextureOutput());
}

ParamDlg* SceneTestMap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    // Set before CreateParamDlgs, so that the lists can be filled when the dialogs initialise.
    // Each block gets its own object, since DeleteThis frees the object it is called on.
    mainBlk.SetUserDlgProc(new FillLists);
    mappingBlk.SetUserDlgProc(new FillLists);
    return testDesc.CreateParamDlgs(hwMtlEdit, imp, this);
}

Class_ID SceneTestMap::ClassID() { return testDesc.ClassID(); }

// The index follows neither the reference slots nor the IDs: index 0 gives the main block (slot
// 1), 1 the extra block (slot 2) and 2 the mapping block (slot 0).
IParamBlock2* SceneTestMap::GetParamBlock(int i) {
    static constexpr int refsByIndex[3] = {REF_MAIN, REF_EXTRA, REF_MAPPING};
    return i >= 0 && i < 3 ? block(refsByIndex[i]) : nullptr;
}

// Searches the three block slots and skips empty ones; an ID that no block has gives null.
IParamBlock2* SceneTestMap::GetParamBlockByID(BlockID id) {
    for (int r : {REF_MAPPING, REF_MAIN, REF_EXTRA})
        if (block(r) && block(r)->ID() == id) return block(r);
    return nullptr;
}

const char* registerSceneTestMap() {
    ClassDirectory::instance().add(&testDesc);
    return testDesc.ClassName();
}

}  // namespace varnex::scenetest
