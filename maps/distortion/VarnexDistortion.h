// The distortion map, shown to users as "VarnexMapping": evaluates one texture map at
// coordinates of its own. It maps the sample through its mapping block, optionally displaces
// the point by a distortion map's bump (scaled by a strength and a strength map), and hands
// the texture map a VarnexSC that answers the chosen coordinate source with that point. Every
// other query the texture map makes, derivatives included, is the real sample's.
#pragma once

#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/params.h"
#include "host/texmap.h"
#include "maps/distortion/distortion_params.h"

namespace varnex {

class VarnexSC;

class VarnexDistortion : public Texmap {
public:
    VarnexDistortion();
    ~VarnexDistortion() override;
    VarnexDistortion(const VarnexDistortion&) = delete;
    VarnexDistortion& operator=(const VarnexDistortion&) = delete;

    // Animatable.
    void GetClassName(TSTR& s) override { s = "VarnexMapping"; }
    Class_ID ClassID() override { return VARNEX_DISTORTION_CLASS_ID; }
    int NumSubs() override { return distortionref::count; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 2; }
    // Index 0 is the main block; every other index the mapping block.
    IParamBlock2* GetParamBlock(int i) override;
    // The main block when id is its ID, else the mapping block.
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // References.
    int NumRefs() override { return distortionref::count; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message, bool propagate) override;
    RefTargetHandle Clone(RemapDir& remap) override;

    // MtlBase.
    ULONG LocalRequirements(int subMtlNum) override { return 0; }
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
    BOOL SupportTexDisplay() override { return TRUE; }
    void ActivateTexDisplay(BOOL onoff) override;
    DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;

    // Texmap. Without a texture map: colour (0, 0, 0, 1), mono 0, bump (0, 0, 0).
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // Sub-maps.
    int NumSubTexmaps() override { return DISTORTION_NUM_SUBTEXMAPS; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    TSTR GetSubTexmapSlotName(int i) override;
    BOOL SetDlgThing(ParamDlg* dlg) override { return FALSE; }

    const XYZMapping& mapping() const { return xyz; }
    bool holdsViewportImage() const { return viewport.held(); }

    // Cached at Update.
    bool useDistortion = false;
    float distortionStr = 0.1f;

private:
    // The sample's texture-space point, displaced when distortion is on and a distortion map
    // is assigned; the distortion and strength maps see the incoming context.
    Point3 mappedPoint(ShadeContext& sc) const;
    // Fills a wrapper of sc with the point and the mapping's coordinate source.
    void prepare(VarnexSC& wrapper, const Point3& p) const;

    IParamBlock2* pblock = nullptr;
    IParamBlock2* xyzBlock = nullptr;
    Texmap* subTex[DISTORTION_NUM_SUBTEXMAPS] = {};
    XYZMapping xyz;
    Interval ivalid = NEVER;
    ViewportTexture viewport;
};

}  // namespace varnex
