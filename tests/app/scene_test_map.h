// A texture map class for the scene-file tests, registered with the class directory: a main
// block "params" (ID 1) with a value of every kind, a "Mapping" block (ID 0) and a second
// "params" block (ID 2) that shares the name "seed" with the mapping block, two sub-maps and
// a texture output. Its rollout fills the drop-down "style" with "Flat", "Round", "Square"
// and "xyz_map" with "A", "B"; the drop-down "mode" is left empty.
#pragma once

#include "host/params.h"
#include "host/texture_output.h"

namespace varnex::scenetest {

enum MainParam : ParamID {
    p_size, p_count, p_style, p_enabled, p_color1, p_label, p_map1, p_map2, p_weights, p_output, p_tint, p_offset, p_mode,
    p_maps,
};
enum MappingParam : ParamID { m_xyz_map, m_seed };
enum ExtraParam : ParamID { x_seed, x_gain };

constexpr int REF_MAPPING = 0, REF_MAIN = 1, REF_EXTRA = 2, REF_MAP1 = 3, REF_MAP2 = 4, REF_OUTPUT = 5;
constexpr int NUM_REFS = 6;

class SceneTestMap : public Texmap {
public:
    SceneTestMap();
    AColor EvalColor(ShadeContext&) override { return AColor(0.5f, 0.5f, 0.5f, 1.0f); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    void Update(TimeValue, Interval& valid) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
    Class_ID ClassID() override;
    void GetClassName(TSTR& s) override { s = "SceneTestMap"; }
    int NumRefs() override { return NUM_REFS; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NUM_REFS ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle r) override {
        if (i >= 0 && i < NUM_REFS) refs[i] = r;
    }
    int NumParamBlocks() override { return 3; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // Counts the change messages every test map hears, to show how far changes travel.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, bool) override {
        ++messages;
        return REF_SUCCEED;
    }
    static inline long messages = 0;

    IParamBlock2* block(int ref) { return static_cast<IParamBlock2*>(refs[ref]); }
    RefTargetHandle refs[NUM_REFS] = {};
};

// Registers the class (once) and returns its class name.
const char* registerSceneTestMap();

}  // namespace varnex::scenetest
