/*
 * Evaluates a texture map at a point computed here instead of at the sample's own coordinates.
 * SetReference stores the two parameter blocks and three sub-maps, Update reads their values into
 * useDistortion, distortionStr and xyz, and the evaluation methods work from those cached values
 * without touching the blocks. ivalid ties the two sides together: a change message empties it,
 * and the next Update refills the cache. Update must therefore have run for the current time
 * before a sample is evaluated.
 */
#include "maps/distortion/VarnexDistortion.h"

#include "common/map_support.h"
#include "common/resource_ids.h"
#include "common/varnex_sc.h"
#include "resources/varnex_noise/distortion_ids.h"

namespace varnex {

namespace {

// Main-block parameter whose button shows sub-map i.
constexpr ParamID kSubTexParam[DISTORTION_NUM_SUBTEXMAPS] = {distortionmain::map1, distortionmain::map2,
                                                              distortionmain::map3};

// Indexed by sub-map number like kSubTexParam, so both tables have to follow the order of
// kDistortion, kStrength and kTexture.
constexpr int kSubTexSlotName[DISTORTION_NUM_SUBTEXMAPS] = {
    IDS_DISTORTION_MAP_LABEL, IDS_DISTORTION_STRENGTH_MAP_LABEL, IDS_DISTORTION_TEXMAP_LABEL};

// Sub-map slots: the distortion map, its strength map and the texture map that is evaluated
// at the re-mapped coordinates.
constexpr int kDistortion = 0;
constexpr int kStrength = 1;
constexpr int kTexture = 2;

}  // namespace

// The blocks are made first because Reset passes xyzBlock on to the mapping.
VarnexDistortion::VarnexDistortion() {
    GetVarnexDistortionDesc()->MakeAutoParamBlocks(this);
    Reset();
}

VarnexDistortion::~VarnexDistortion() { viewport.release(); }

// useDistortion and distortionStr are left as they are.
void VarnexDistortion::Reset() {
    // References 1 to 3 are dropped; the blocks, at 0 and 4, stay attached.
    for (int i = 0; i < DISTORTION_NUM_SUBTEXMAPS; ++i) DeleteReference(i + 1);
    ivalid.SetEmpty();
    xyz.ResetMapping(xyzBlock, ivalid, XYZ_CHANNEL_2D, XYZ_STRETCH, XYZ_STRETCH, XYZ_STRETCH);
}

// Takes reference numbers: 3, for instance, is slot 2 and gets the texture map's name, while a
// number that fits no slot gives an empty string.
TSTR VarnexDistortion::SubAnimName(int i) {
    switch (i) {
    case distortionref::params: return resourceText(IDS_DISTORTION_PARAMETERS);
    case distortionref::mapping: return resourceText(IDS_MAPPING);
    default: {
        const int slot = subTexSlot(i, distortionref::map1, DISTORTION_NUM_SUBTEXMAPS);
        return slot >= 0 ? GetSubTexmapTVName(slot) : TSTR();
    }
    }
}

IParamBlock2* VarnexDistortion::GetParamBlock(int i) { return i == 0 ? pblock : xyzBlock; }

IParamBlock2* VarnexDistortion::GetParamBlockByID(BlockID id) {
    return pblock && pblock->ID() == id ? pblock : xyzBlock;
}

RefTargetHandle VarnexDistortion::GetReference(int i) {
    switch (i) {
    case distortionref::params: return pblock;
    case distortionref::mapping: return xyzBlock;
    default: {
        const int slot = subTexSlot(i, distortionref::map1, DISTORTION_NUM_SUBTEXMAPS);
        return slot >= 0 ? subTex[slot] : nullptr;
    }
    }
}

void VarnexDistortion::SetReference(int i, RefTargetHandle rtarg) {
    switch (i) {
    case distortionref::params: pblock = asParamBlock(rtarg); break;
    case distortionref::mapping: xyzBlock = asParamBlock(rtarg); break;
    default: {
        const int slot = subTexSlot(i, distortionref::map1, DISTORTION_NUM_SUBTEXMAPS);
        if (slot >= 0) subTex[slot] = toTexmap(rtarg);
        break;
    }
    }
}

Texmap* VarnexDistortion::GetSubTexmap(int i) {
    return i >= 0 && i < DISTORTION_NUM_SUBTEXMAPS ? subTex[i] : nullptr;
}

void VarnexDistortion::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= DISTORTION_NUM_SUBTEXMAPS) return;
    // ReplaceReference keeps the host's reference bookkeeping right and reaches the subTex entry
    // through SetReference; writing the entry directly would skip that bookkeeping.
    ReplaceReference(i + 1, m);
    distortionMainDesc().InvalidateUI(kSubTexParam[i]);
    ivalid.SetEmpty();
}

TSTR VarnexDistortion::GetSubTexmapSlotName(int i) {
    return i >= 0 && i < DISTORTION_NUM_SUBTEXMAPS ? resourceText(kSubTexSlotName[i]) : TSTR();
}

// Only the main block's changes refresh a control and drop the viewport image; the mapping
// rollout redraws itself at the next Update.
RefResult VarnexDistortion::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message, bool propagate) {
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid.SetEmpty();
    // Without the null test a null hTarget would equal a null pblock, which is then dereferenced.
    if (hTarget && hTarget == pblock) blockChanged(*pblock, distortionMainDesc(), viewport);
    return REF_SUCCEED;
}

// The constructor has already given the copy blocks of its own, which the clones replace. The
// cached values are not copied: the emptied ivalid makes the copy's first Update read them.
RefTargetHandle VarnexDistortion::Clone(RemapDir& remap) {
    auto* m = new VarnexDistortion();
    m->copyBase(*this);
    m->ReplaceReference(distortionref::params, remap.CloneRef(pblock));
    m->ReplaceReference(distortionref::mapping, remap.CloneRef(xyzBlock));
    cloneSubTexmaps(*m, subTex, distortionref::map1, remap);
    m->ivalid.SetEmpty();
    BaseClone(this, m, remap);
    return m;
}

void VarnexDistortion::Update(TimeValue t, Interval& valid) {
    if (!pblock) return;
    if (!ivalid.InInterval(t)) {
        // Starts from the widest interval, and the reads below narrow it to the time their values
        // hold. If the sub-maps hold for 0 to 100 but the strength only at 40, ivalid ends as 40
        // alone.
        ivalid = FOREVER;
        updateSubTexmaps(subTex, t, ivalid);
        pblock->GetValue(distortionmain::distortionStr, t, distortionStr, ivalid);
        pblock->GetValue(distortionmain::useDistortion, t, useDistortion, ivalid);
        xyz.UpdateMapping(xyzBlock, t, ivalid);
    }
    // Done on cached passes too, so the caller's interval is narrowed whether or not anything was
    // read.
    valid &= ivalid;
}

Interval VarnexDistortion::Validity(TimeValue t) {
    Interval v = FOREVER;
    Update(t, v);
    return ivalid;
}

ParamDlg* VarnexDistortion::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* masterDlg = GetVarnexDistortionDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    distortionMappingDesc().SetUserDlgProc(new VarnexXYZDlgProc());
    return masterDlg;
}

void VarnexDistortion::ActivateTexDisplay(BOOL onoff) {
    if (!onoff) viewport.release();
}

DWORD_PTR VarnexDistortion::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
    return viewport.handle(*this, t, thmaker);
}

// A point that tiling mode None rejects is still used, as mapped so far. Inline in each
// evaluation, whose per-sample path it is.
[[gnu::always_inline]] inline Point3 VarnexDistortion::mappedPoint(ShadeContext& sc) const {
    Point3 p(0.0f, 0.0f, 0.0f);
    xyz.MapPoint(sc, p);
    // Only the distortion map is required; the strength map is passed on even when it is null.
    if (useDistortion && subTex[kDistortion])
        p += distortionDisplacement(sc, distortionStr, subTex[kDistortion], subTex[kStrength]);
    return p;
}

// Shared by the three evaluation methods, so that colour, mono and bump are taken at the same
// point.
[[gnu::always_inline]] inline void VarnexDistortion::prepare(VarnexSC& wrapper, const Point3& p) const {
    wrapper.point = p;
    wrapper.mappingType = xyz.type;
    wrapper.pointChannel = xyz.channel;
    wrapper.shareFrames();
}

// The wrapper is made after the distortion maps have run, so it copies the context's fields
// as they stand when the texture map is asked.
AColor VarnexDistortion::EvalColor(ShadeContext& sc) {
    Texmap* tex = subTex[kTexture];
    // Tested before mapping, so without a texture map neither the mapping nor the distortion maps
    // run.
    if (!tex) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    const Point3 p = mappedPoint(sc);
    VarnexSC wrapper(sc);
    prepare(wrapper, p);
    return tex->EvalColor(wrapper);
}

float VarnexDistortion::EvalMono(ShadeContext& sc) {
    Texmap* tex = subTex[kTexture];
    if (!tex) return 0.0f;
    const Point3 p = mappedPoint(sc);
    VarnexSC wrapper(sc);
    prepare(wrapper, p);
    return tex->EvalMono(wrapper);
}

// The texture map's vector is returned unscaled: distortionStr acts on the point alone.
Point3 VarnexDistortion::EvalNormalPerturb(ShadeContext& sc) {
    Texmap* tex = subTex[kTexture];
    if (!tex) return Point3(0.0f, 0.0f, 0.0f);
    const Point3 p = mappedPoint(sc);
    VarnexSC wrapper(sc);
    prepare(wrapper, p);
    return tex->EvalNormalPerturb(wrapper);
}

}  // namespace varnex
