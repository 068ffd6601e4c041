// The gradient map: a keyed colour ramp driven by one of nine position sources (a shape of the
// mapped point, the normal, a distance, the light, a sub-map, a random number, or a particle's
// age, speed or size). The raw value is shifted by the distortion map, mapped into the range,
// reshaped by the function value curve, optionally reversed, and looked up in the keys. The
// keys live in three tables of the main block; the key model is rebuilt from them at update.
#pragma once

#include <optional>

#include "common/curve.h"
#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/texture_output.h"
#include "maps/gradient/gradient_keys.h"
#include "maps/gradient/gradient_params.h"
#include "maps/gradient/gradient_sources.h"

namespace varnex {

class GradientControl;

class VarnexGradient : public Texmap, public VarnexCurveCallback, public IGradient {
public:
    VarnexGradient();
    ~VarnexGradient() override;
    VarnexGradient(const VarnexGradient&) = delete;
    VarnexGradient& operator=(const VarnexGradient&) = delete;

    // Animatable.
    void GetClassName(TSTR& s) override { s = "VarnexGradient"; }
    Class_ID ClassID() override { return VARNEX_GRADIENT_CLASS_ID; }
    int NumSubs() override { return NumRefs(); }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 3; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // References: the three blocks, the output, the curve control, mapTex, the selected key's
    // texture, disTex, then one per key.
    int NumRefs() override { return keys.keyCount() + gradref::keyTexture; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message, bool propagate) override;
    RefTargetHandle Clone(RemapDir& remap) override;

    // MtlBase.
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
    ULONG LocalRequirements(int subMtlNum) override;
    // A production render (flags 0) seeds the random source by every option it has.
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    BOOL SupportTexDisplay() override { return TRUE; }
    void ActivateTexDisplay(BOOL onoff) override;
    DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;

    // Texmap.
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // Sub-maps: 0 mapTex, 1 the selected key's texture, 2 disTex, 3 + k key k's texture.
    int NumSubTexmaps() override { return keys.keyCount() + gradsub::keyTexture; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    TSTR GetSubTexmapSlotName(int i) override;
    BOOL SetDlgThing(ParamDlg* dlg) override;

    // IGradient: the key editor's editing calls.
    void addKey(float position) override;
    void moveKey(int number, float position) override;
    void removeKey(int number) override;
    void keySelected() override;
    void resetKeys() override;

    // Greys out the controls of the open main rollout that do not apply.
    void enableControls();
    // Copies the selected key into the rollout's key fields.
    void refreshKeyUI(TimeValue t);
    // The key fields of the rollout, by the control that changed.
    void keyNumberEntered(TimeValue t);
    void keyPositionEntered(TimeValue t);
    void keyColorChanged(TimeValue t);
    // The number of entries of the key tables (the shortest of the three).
    int tableCount() const;

    IParamBlock2* mainBlock() const { return pblock; }
    TextureOutput* textureOutput() const { return texout; }
    ICurveCtl* curveControl() const { return curveCtl; }
    const XYZMapping& mapping() const { return xyz; }
    bool holdsViewportImage() const { return viewport.held(); }

    // The key model, owned by the map; its owner is this map.
    GradientMap keys;
    // The key editor of the open rollout, or none.
    GradientControl* control = nullptr;

    // Cached at Update.
    int seed = 12345;
    int type = kTypeUVW;
    bool randByObj = true, randByMat = true, randByPar = true, randByTile = true;
    GradientRange range;
    int gradientUVW = kShapeLinear;
    bool reverse = false;
    int normalType = kAxisView;
    int normalFunction = kFallPerpendicular;
    float IOR = 1.6f;
    bool disOn = false;
    float disStr = 0.05f;
    bool enableCurve = false;
    Texmap* mapTex = nullptr;
    Texmap* disTex = nullptr;
    INode* node = nullptr;
    // True outside production renders.
    bool inEditor = true;

    // The raw values of the sources (types 1 to 8) and of the normal and distance axes.
    float sourceValue(ShadeContext& sc) const;
    float normalValue(ShadeContext& sc) const;
    float distanceValue(ShadeContext& sc) const;
    // Seeds the calling thread's generator for the sample and draws the random value.
    float randomValue(ShadeContext& sc) const;

private:
    float distortionOffset(ShadeContext& sc) const;
    // Range, curve and (for colour) reverse: the ramp position, or none for range mode None.
    std::optional<float> rampPosition(ShadeContext& sc, float v) const;
    float rampMono(ShadeContext& sc, float f) const;
    // Stores texture as key k's: in the key model and in entry k of "submaps" at time t.
    void storeKeyTexture(int k, Texmap* texture, TimeValue t);
    // Appends a key entry to the three tables at time t.
    void appendKey(TimeValue t, const AColor& color, float position);
    void appendDefaultKeys(TimeValue t);
    // Empties the validity and updates at the host's current time.
    void refresh();
    // Rebuilds the key model from the tables at t, narrowing ivalid.
    void rebuildKeys(TimeValue t);

    IParamBlock2* xyzBlock = nullptr;
    IParamBlock2* pblock = nullptr;
    IParamBlock2* curveBlock = nullptr;
    TextureOutput* texout = nullptr;
    ICurveCtl* curveCtl = nullptr;
    XYZMapping xyz;
    Interval ivalid = NEVER;
    ViewportTexture viewport;
};

// The main rollout's procedure: attaches the key editor, fills the six drop-down lists and
// takes the key fields' edits.
class VarnexGradientDlgProc : public ParamMap2UserDlgProc {
public:
    explicit VarnexGradientDlgProc(VarnexGradient* m) : map_(m) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Moves the key editor to the new map.
    void SetThing(ReferenceTarget* m) override;
    void DeleteThis() override { delete this; }
    VarnexGradient* heldMap() const { return map_; }
    GradientControl* control() const { return control_; }

private:
    void selectLists(TimeValue t, HWND hWnd, bool fill);
    VarnexGradient* map_;
    GradientControl* control_ = nullptr;
};

// The curve rollout's procedure of the gradient map.
class VarnexCurveDlgProcGRADIENT : public VarnexCurveDlgProcBase {
public:
    explicit VarnexCurveDlgProcGRADIENT(VarnexGradient* m) : VarnexCurveDlgProcBase(m, gradref::curveControl) {}
};

}  // namespace varnex
