// The wood map: maps a sample to texture space, optionally displaces the point, divides it by
// the wood size and evaluates the growth-ring pattern (band-limited when the host asks for
// filtered maps), optionally reshapes the ring value with the function value curve, and blends
// colour 1 and colour 2 by it and colour 3 over both by the grain weight. Each colour can be a
// sub-map; sixteen driving sub-maps scale the size, the thirteen pattern numbers and the two
// grain settings per sample.
#pragma once

#include "common/curve.h"
#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/curve_control.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/texture_output.h"
#include "maps/wood/wood_params.h"
#include "maps/wood/wood_pattern.h"

namespace varnex {

class VarnexWood : public Texmap, public VarnexCurveCallback {
public:
    VarnexWood();
    ~VarnexWood() override;
    VarnexWood(const VarnexWood&) = delete;
    VarnexWood& operator=(const VarnexWood&) = delete;

    // Animatable.
    void GetClassName(TSTR& s) override { s = "VarnexWood"; }
    Class_ID ClassID() override { return VARNEX_WOOD_CLASS_ID; }
    int NumSubs() override { return woodref::count; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 4; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // References.
    int NumRefs() override { return woodref::count; }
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
    BOOL SupportTexDisplay() override { return TRUE; }
    void ActivateTexDisplay(BOOL onoff) override;
    DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;

    // Texmap.
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // Sub-maps: 0 to 2 map1 to map3 (the colours), 3 map4 (distortion), 4 map5 (distortion
    // strength), 5 to 20 bmap1 to bmap16.
    int NumSubTexmaps() override { return WOOD_NUM_SUBTEXMAPS; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    int SubTexmapOn(int i) override { return 1; }
    TSTR GetSubTexmapSlotName(int i) override;
    BOOL SetDlgThing(ParamDlg* dlg) override;

    // Greys out, in the open main rollout, colour 3 with its map and switch while grainLock is
    // on, and the distortion strength and the two distortion maps while useDistortion is off;
    // the two switches are read from the main block at t.
    void applyEnablingRules(TimeValue t);

    // The pattern parameters of one sample: the cached values, the thirteen pattern numbers
    // scaled by their active driving maps (bmap2 to bmap14) when any is active.
    WoodParams sampleParams(ShadeContext& sc) const;

    ICurveCtl* curveControl() const { return curveCtl; }
    TextureOutput* textureOutput() const { return texout; }
    const XYZMapping& mapping() const { return xyz; }
    bool holdsViewportImage() const { return viewport.held(); }

    // Cached at Update.
    Color color1, color2, color3;
    bool map1Enabled = true, map2Enabled = true, map3Enabled = true;
    bool useDistortion = false;
    float distortionStr = 0.1f;
    float grainStr = 0.2f, grainFreq = 5.0f;
    bool grainLock = false;
    float size = 3.0f;
    WoodParams wood;
    bool bmapEnabled[woodmaps::count] = {true, true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true, true};
    bool enableCurve = false;
    // Any of bmap2 to bmap14 is active: only then does a sample need its own WoodParams.
    bool bmapActive = false;

private:
    // The texture-space point of a sample, displaced and divided by the driven size, with its
    // per-pixel change scaled to twice the point's scale (and the bump basis when basis is
    // given).
    void woodPoint(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy, Point3* basis) const;
    // Driving map N (1 to 16) when it is assigned and switched on, else none.
    Texmap* activeBmap(int n) const;
    // value scaled by driving map N's mono value when that map is active.
    float driven(ShadeContext& sc, float value, int n) const;
    WoodSample pattern(const Point3& p, const Point3& dPdx, const Point3& dPdy, const WoodParams& params,
                       bool filtered) const;

    IParamBlock2* xyzBlock = nullptr;
    IParamBlock2* pblock = nullptr;
    IParamBlock2* curveBlock = nullptr;
    IParamBlock2* mapBlock = nullptr;
    Texmap* subTex[WOOD_NUM_SUBTEXMAPS] = {};
    TextureOutput* texout = nullptr;
    ICurveCtl* curveCtl = nullptr;
    XYZMapping xyz;
    Interval ivalid = NEVER;
    ViewportTexture viewport;
};

// The main rollout's procedure: sets the caption of the lock-grain button, fills the
// wood-type list from the string table and selects the block's value in it.
class VarnexWoodDlgProc : public ParamMap2UserDlgProc {
public:
    explicit VarnexWoodDlgProc(VarnexWood* m) : map_(m) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Holds the new map and applies its enabling rules to the rollout.
    void SetThing(ReferenceTarget* m) override;
    void DeleteThis() override { delete this; }
    VarnexWood* heldMap() const { return map_; }

private:
    VarnexWood* map_;
};

// The curve rollout's procedure of the wood map.
class VarnexCurveDlgProc : public VarnexCurveDlgProcBase {
public:
    explicit VarnexCurveDlgProc(VarnexWood* m) : VarnexCurveDlgProcBase(m, woodref::curveControl) {}
};

}  // namespace varnex
