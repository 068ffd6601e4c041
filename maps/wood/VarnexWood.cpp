#include "maps/wood/VarnexWood.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "common/map_support.h"
#include "common/resource_ids.h"
#include "host/core.h"
#include "resources/varnex_noise/wood_ids.h"

namespace varnex {

namespace {

// Below this grain amount the grain is off.
constexpr float kGrainOff = 0.001f;

// Main-block parameter redrawn when sub-map i (0 to 4) is replaced; map-parameter IDs for 5
// to 20.
constexpr ParamID kSubTexParam[5] = {woodmain::map1, woodmain::map2, woodmain::map3, woodmain::map4,
                                     woodmain::map5};

// Indexed by sub-map number like kSubTexParam, so the two tables must keep the same order.
constexpr int kSubTexSlotName[5] = {IDS_WOOD_COLOR1, IDS_WOOD_COLOR2, IDS_WOOD_COLOR3, IDS_WOOD_DISTORTION_MAP,
                                    IDS_WOOD_DISTORTION_STRENGTH_MAP};

}  // namespace

VarnexWood::VarnexWood() {
    // The blocks are made before Reset, which skips the defaults of a main or map block that is
    // still null.
    GetVarnexWoodDesc()->MakeAutoParamBlocks(this);
    Reset();
}

VarnexWood::~VarnexWood() { viewport.release(); }

void VarnexWood::Reset() {
    const TimeValue t = GetCOREInterface()->GetTime();

    if (texout)
        texout->Reset();
    else
        ReplaceReference(woodref::output, GetNewDefaultTextureOutput());

    replaceCurveControl(this, woodref::curveControl, this, curveBlock);

    for (int i = 0; i < WOOD_NUM_SUBTEXMAPS; ++i) DeleteReference(woodref::map1 + i);

    if (pblock) {
        pblock->SetValue(woodmain::color1, t, Color(0.768f, 0.568f, 0.25f));
        pblock->SetValue(woodmain::color2, t, Color(0.392f, 0.243f, 0.0f));
        pblock->SetValue(woodmain::color3, t, Color(0.549f, 0.337f, 0.0f));
        pblock->SetValue(woodmain::map1Enabled, t, true);
        pblock->SetValue(woodmain::map2Enabled, t, true);
        pblock->SetValue(woodmain::map3Enabled, t, true);
        pblock->SetValue(woodmain::useDistortion, t, false);
        pblock->SetValue(woodmain::distortionStr, t, 0.1f);
        pblock->SetValue(woodmain::grainStr, t, 0.2f);
        pblock->SetValue(woodmain::grainFreq, t, 5.0f);
        pblock->SetValue(woodmain::grainLock, t, false);
        pblock->SetValue(woodmain::size, t, 3.0f);
        pblock->SetValue(woodmain::woodType, t, 0);
        pblock->SetValue(woodmain::trunkStr, t, 1.0f);
        pblock->SetValue(woodmain::trunkFreq, t, 0.04f);
        pblock->SetValue(woodmain::radialStr, t, 0.25f);
        pblock->SetValue(woodmain::radialFreq, t, 0.1f);
        pblock->SetValue(woodmain::radialZ, t, 0.01f);
        pblock->SetValue(woodmain::angleStr, t, 0.1f);
        pblock->SetValue(woodmain::angleFreq, t, 1.0f);
        pblock->SetValue(woodmain::angleRad, t, 15.0f);
        pblock->SetValue(woodmain::widthVariation, t, 0.5f);
        pblock->SetValue(woodmain::gainVariation, t, 0.75f);
        pblock->SetValue(woodmain::treshLow, t, 0.3f);
        pblock->SetValue(woodmain::treshHigh, t, 1.0f);
        pblock->SetValue(woodmain::skew, t, 0.75f);
        pblock->SetValue(woodmain::randomSeed, t, 12.345f);
        pblock->SetValue(woodmain::samples, t, 4);
    }
    if (mapBlock) {
        for (int n = 1; n <= woodmaps::count; ++n) mapBlock->SetValue(woodmaps::bmapEnabled(n), t, true);
    }
    xyz.ResetMapping(xyzBlock, ivalid, XYZ_OBJECT, XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE);
    ivalid.SetEmpty();
}

TSTR VarnexWood::SubAnimName(int i) {
    switch (i) {
    case woodref::mapping: return resourceText(IDS_WOOD_COORDINATES);
    case woodref::params: return resourceText(IDS_WOOD_PARAMETERS);
    case woodref::output: return resourceText(IDS_WOOD_OUTPUT);
    case woodref::curveBlock: return resourceText(IDS_WOOD_CURVE_PARAM);
    case woodref::curveControl: return resourceText(IDS_CURVE_CONTROL);
    case woodref::mapParams: return resourceText(IDS_WOOD_MAP_PARAMETERS);
    default: {
        const int slot = subTexSlot(i, woodref::map1, WOOD_NUM_SUBTEXMAPS);
        return slot >= 0 ? GetSubTexmapTVName(slot) : TSTR();
    }
    }
}

// The order of this list is the block index the host sees, and its length must match
// NumParamBlocks.
IParamBlock2* VarnexWood::GetParamBlock(int i) { return blockAt({pblock, curveBlock, mapBlock, xyzBlock}, i); }

IParamBlock2* VarnexWood::GetParamBlockByID(BlockID id) {
    return blockByID({pblock, curveBlock, mapBlock, xyzBlock}, id);
}

// The named references are matched first; subTexSlot turns the remaining numbers into a sub-map
// index, and a negative answer means the number belongs to neither, giving null.
RefTargetHandle VarnexWood::GetReference(int i) {
    switch (i) {
    case woodref::mapping: return xyzBlock;
    case woodref::params: return pblock;
    case woodref::output: return texout;
    case woodref::curveBlock: return curveBlock;
    case woodref::curveControl: return curveCtl;
    case woodref::mapParams: return mapBlock;
    default: {
        const int slot = subTexSlot(i, woodref::map1, WOOD_NUM_SUBTEXMAPS);
        return slot >= 0 ? subTex[slot] : nullptr;
    }
    }
}

// Only stores the pointer in the field for that number. The output is checked with dynamic_cast,
// so a target of another type leaves texout null, which the evaluation methods test for. An
// unknown number is ignored.
void VarnexWood::SetReference(int i, RefTargetHandle rtarg) {
    switch (i) {
    case woodref::mapping: xyzBlock = asParamBlock(rtarg); break;
    case woodref::params: pblock = asParamBlock(rtarg); break;
    case woodref::output: texout = dynamic_cast<TextureOutput*>(rtarg); break;
    case woodref::curveBlock: curveBlock = asParamBlock(rtarg); break;
    case woodref::curveControl: curveCtl = adoptCurveControl(rtarg, this); break;
    case woodref::mapParams: mapBlock = asParamBlock(rtarg); break;
    default: {
        const int slot = subTexSlot(i, woodref::map1, WOOD_NUM_SUBTEXMAPS);
        if (slot >= 0) subTex[slot] = toTexmap(rtarg);
        break;
    }
    }
}

Texmap* VarnexWood::GetSubTexmap(int i) { return i >= 0 && i < WOOD_NUM_SUBTEXMAPS ? subTex[i] : nullptr; }

void VarnexWood::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= WOOD_NUM_SUBTEXMAPS) return;
    ReplaceReference(woodref::map1 + i, m);
    if (i < 5)
        woodMainDesc().InvalidateUI(kSubTexParam[i]);
    else
        woodMapParamsDesc().InvalidateUI(woodmaps::bmap(i - 4));
    ivalid.SetEmpty();
}

TSTR VarnexWood::GetSubTexmapSlotName(int i) {
    if (i >= 0 && i < 5) return resourceText(kSubTexSlotName[i]);
    // The string IDs of the driving maps must be consecutive, since the slot number is added to
    // the first one.
    if (i >= 5 && i < WOOD_NUM_SUBTEXMAPS) return resourceText(IDS_WOOD_BMAP_FIRST + i - 5);
    return TSTR();
}

// A change from any reference, sub-maps included, empties the cache, even when no target is given.
// Only the main and mapping blocks are passed on to blockChanged. Other messages leave the cache
// alone.
RefResult VarnexWood::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                       RefMessage message, bool propagate) {
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid.SetEmpty();
    if (!hTarget) return REF_SUCCEED;
    if (hTarget == pblock)
        blockChanged(*pblock, woodMainDesc(), viewport);
    else if (hTarget == xyzBlock)
        blockChanged(*xyzBlock, woodMappingDesc(), viewport);
    return REF_SUCCEED;
}

// The constructor has already given the copy its own blocks, output and default values; each of
// those references is then replaced by a clone made through remap, so that the host can keep
// shared targets shared. The cached fields are not copied, and the emptied interval makes the
// first Update fill them from the cloned blocks.
RefTargetHandle VarnexWood::Clone(RemapDir& remap) {
    auto* m = new VarnexWood();
    m->copyBase(*this);
    m->ReplaceReference(woodref::mapping, remap.CloneRef(xyzBlock));
    m->ReplaceReference(woodref::output, remap.CloneRef(texout));
    m->ReplaceReference(woodref::params, remap.CloneRef(pblock));
    m->ReplaceReference(woodref::curveControl, remap.CloneRef(curveCtl));
    m->ReplaceReference(woodref::curveBlock, remap.CloneRef(curveBlock));
    m->ReplaceReference(woodref::mapParams, remap.CloneRef(mapBlock));
    cloneSubTexmaps(*m, subTex, woodref::map1, remap);
    m->ivalid.SetEmpty();
    BaseClone(this, m, remap);
    return m;
}

// Without the main or curve block this returns early, leaving both the cached fields and the
// caller's interval as they were.
void VarnexWood::Update(TimeValue t, Interval& valid) {
    if (!pblock || !curveBlock) return;
    if (!ivalid.InInterval(t)) {
        // Starts from the widest interval, which each read below narrows to the time its value
        // holds. After the block, ivalid is the span in which all the cached values stay correct,
        // and later calls inside it skip the reads.
        ivalid = FOREVER;
        if (texout) texout->Update(t, ivalid);
        updateSubTexmaps(subTex, t, ivalid);

        Color c;
        pblock->GetValue(woodmain::color1, t, c, ivalid);
        color1 = c.Clamped();
        pblock->GetValue(woodmain::color2, t, c, ivalid);
        color2 = c.Clamped();
        pblock->GetValue(woodmain::color3, t, c, ivalid);
        color3 = c.Clamped();
        pblock->GetValue(woodmain::map1Enabled, t, map1Enabled, ivalid);
        pblock->GetValue(woodmain::map2Enabled, t, map2Enabled, ivalid);
        pblock->GetValue(woodmain::map3Enabled, t, map3Enabled, ivalid);
        pblock->GetValue(woodmain::distortionStr, t, distortionStr, ivalid);
        pblock->GetValue(woodmain::useDistortion, t, useDistortion, ivalid);
        pblock->GetValue(woodmain::grainStr, t, grainStr, ivalid);
        pblock->GetValue(woodmain::grainFreq, t, grainFreq, ivalid);
        pblock->GetValue(woodmain::grainLock, t, grainLock, ivalid);
        pblock->GetValue(woodmain::size, t, size, ivalid);
        pblock->GetValue(woodmain::woodType, t, wood.woodType, ivalid);
        pblock->GetValue(woodmain::trunkStr, t, wood.trunkStr, ivalid);
        pblock->GetValue(woodmain::trunkFreq, t, wood.trunkFreq, ivalid);
        pblock->GetValue(woodmain::radialStr, t, wood.radialStr, ivalid);
        pblock->GetValue(woodmain::radialFreq, t, wood.radialFreq, ivalid);
        pblock->GetValue(woodmain::radialZ, t, wood.radialZ, ivalid);
        pblock->GetValue(woodmain::angleStr, t, wood.angleStr, ivalid);
        pblock->GetValue(woodmain::angleFreq, t, wood.angleFreq, ivalid);
        pblock->GetValue(woodmain::angleRad, t, wood.angleRad, ivalid);
        pblock->GetValue(woodmain::widthVariation, t, wood.widthVariation, ivalid);
        pblock->GetValue(woodmain::gainVariation, t, wood.gainVariation, ivalid);
        pblock->GetValue(woodmain::treshLow, t, wood.treshLow, ivalid);
        pblock->GetValue(woodmain::treshHigh, t, wood.treshHigh, ivalid);
        pblock->GetValue(woodmain::skew, t, wood.skew, ivalid);
        pblock->GetValue(woodmain::randomSeed, t, wood.randomSeed, ivalid);
        pblock->GetValue(woodmain::samples, t, wood.samples, ivalid);
        if (mapBlock) {
            for (int n = 1; n <= woodmaps::count; ++n)
                mapBlock->GetValue(woodmaps::bmapEnabled(n), t, bmapEnabled[n - 1], ivalid);
        }
        // Puts the stored thresholds in ascending order in the cache only; the block keeps what
        // the user entered. A low of 0.8 with a high of 0.3 is used as 0.3 and 0.8.
        if (wood.treshHigh < wood.treshLow) std::swap(wood.treshLow, wood.treshHigh);

        // bmap1 (size), bmap15 and bmap16 (grain) act outside the pattern record.
        bmapActive = false;
        // activeBmap looks at bmapEnabled, so this loop must follow the reads of the switches
        // above.
        for (int n = 2; n <= 14; ++n) {
            if (activeBmap(n)) bmapActive = true;
        }

        curveBlock->GetValue(curveblock::enableCurve, t, enableCurve, ivalid);
        applyEnablingRules(t);
        xyz.UpdateMapping(xyzBlock, t, ivalid);
    }
    // Runs for a cached result too, so the caller's interval is narrowed on every completed call.
    valid &= ivalid;
}

// The local interval only satisfies Update's signature; the answer is the cache's own interval,
// refreshed for t if needed.
Interval VarnexWood::Validity(TimeValue t) {
    Interval v = FOREVER;
    Update(t, v);
    return ivalid;
}

// Does nothing while no rollout is open. The switches come from the block and not from the cached
// fields because the dialog code also calls this outside Update, when those fields may be stale.
// The separate interval keeps these reads from narrowing ivalid.
void VarnexWood::applyEnablingRules(TimeValue t) {
    IParamMap2* map = pblock ? pblock->GetMap() : nullptr;
    if (!map) return;
    Interval unused = FOREVER;
    bool lock = false, distortion = false;
    pblock->GetValue(woodmain::grainLock, t, lock, unused);
    pblock->GetValue(woodmain::useDistortion, t, distortion, unused);
    for (ParamID id : {woodmain::color3, woodmain::map3, woodmain::map3Enabled}) map->Enable(id, !lock);
    for (ParamID id : {woodmain::distortionStr, woodmain::map4, woodmain::map5}) map->Enable(id, distortion);
}

// Driving map n sits in sub-map slot n + 4: n = 1 is slot 5 and n = 16 is slot 20. There is no
// range check, so callers must pass 1 to 16.
Texmap* VarnexWood::activeBmap(int n) const {
    Texmap* m = subTex[5 + n - 1];
    return m && bmapEnabled[n - 1] ? m : nullptr;
}

float VarnexWood::driven(ShadeContext& sc, float value, int n) const {
    return drivenValue(sc, value, subTex[5 + n - 1], bmapEnabled[n - 1]);
}

WoodParams VarnexWood::sampleParams(ShadeContext& sc) const {
    // Works on a copy because the cached record serves all samples; scaling it in place would
    // build up from one sample to the next. The wood type, random seed and sample count have no
    // driving map and pass through unchanged.
    WoodParams p = wood;
    if (!bmapActive) return p;
    p.treshLow = driven(sc, wood.treshLow, 2);
    p.treshHigh = driven(sc, wood.treshHigh, 3);
    p.skew = driven(sc, wood.skew, 4);
    p.widthVariation = driven(sc, wood.widthVariation, 5);
    p.gainVariation = driven(sc, wood.gainVariation, 6);
    p.trunkStr = driven(sc, wood.trunkStr, 7);
    p.trunkFreq = driven(sc, wood.trunkFreq, 8);
    p.radialStr = driven(sc, wood.radialStr, 9);
    p.radialFreq = driven(sc, wood.radialFreq, 10);
    p.radialZ = driven(sc, wood.radialZ, 11);
    p.angleStr = driven(sc, wood.angleStr, 12);
    p.angleFreq = driven(sc, wood.angleFreq, 13);
    p.angleRad = driven(sc, wood.angleRad, 14);
    return p;
}

void VarnexWood::woodPoint(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy, Point3* basis) const {
    // A point that tiling mode None rejects is still drawn, from the point as mapped.
    if (basis)
        xyz.MapPointDerivsBasis(sc, p, dPdx, dPdy, basis);
    else
        xyz.MapPointDerivs(sc, p, dPdx, dPdy);

    // The displacement is added before the division by size, so it is measured in mapped units: at
    // size 3 a shift of 0.3 moves the pattern by 0.1. The footprint is not adjusted for it.
    if (useDistortion) p += distortionDisplacement(sc, distortionStr, subTex[3], subTex[4]);

    // The footprint is scaled by twice the point's scale, so the filtered pattern averages
    // over two pixels. A size map answering 0 or NaN would send the point to infinity; the
    // point is then used as if the size were 1.
    const float s = driven(sc, size, 1);
    // A size of 4 multiplies the point by 0.25 and the footprint by 0.5. The fallback's factor of
    // 2 is the same formula at size 1. Negative sizes pass the test and mirror the point.
    if (std::fabs(s) > 0.0f && std::isfinite(s)) {
        p = p * (1.0f / s);
        const float d = 1.0f / (s * 0.5f);
        dPdx = dPdx * d;
        dPdy = dPdy * d;
    } else {
        dPdx = dPdx * 2.0f;
        dPdy = dPdy * 2.0f;
    }
}

WoodSample VarnexWood::pattern(const Point3& p, const Point3& dPdx, const Point3& dPdy, const WoodParams& params,
                               bool filtered) const {
    // The footprint is used only by the filtered variant; the plain one evaluates the single
    // point.
    return filtered ? woodValueFiltered(p, dPdx, dPdy, params) : woodValue(p, params);
}

AColor VarnexWood::EvalColor(ShadeContext& sc) {
    // With maps switched off, the answer is transparent black and nothing is evaluated or cached.
    if (!sc.doMaps) return AColor(0, 0, 0, 0);
    AColor c;
    // A result already kept for this sample is returned before any sub-map is evaluated; EvalMono
    // benefits as well, since it goes through this method.
    if (cachedResult(sc, this, c)) return c;
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    const WoodParams params = sampleParams(sc);
    const float amount = driven(sc, grainStr, 15);
    const float frequency = driven(sc, grainFreq, 16);

    Point3 p, dPdx, dPdy;
    woodPoint(sc, p, dPdx, dPdy, nullptr);
    const WoodSample s = pattern(p, dPdx, dPdy, params, sc.filterMaps);
    // The switch is the stored amount, not the driven one.
    const float g = grainStr <= kGrainOff ? 0.0f : woodGrain(s.grainPoint, amount, frequency);

    // A colour slot uses its sub-map only when one is assigned and its switch is on; otherwise the
    // clamped swatch stands in with full alpha.
    const AColor c1 = subTex[0] && map1Enabled ? subTex[0]->EvalColor(sc) : AColor(color1, 1.0f);
    const AColor c2 = subTex[1] && map2Enabled ? subTex[1]->EvalColor(sc) : AColor(color2, 1.0f);
    AColor c3;
    // Locked grain reuses the colour 2 result, which saves a second evaluation of that map and
    // ignores colour 3 entirely.
    if (grainLock)
        c3 = c2;
    else
        c3 = subTex[2] && map3Enabled ? subTex[2]->EvalColor(sc) : AColor(color3, 1.0f);

    // The sample's time is asked only when the curve needs it.
    const float value = enableCurve ? curveValue(true, curveCtl, sc.CurTime(), s.value) : s.value;
    // The three weights add up to 1. With a ring value of 0.25 and a grain of 0.2, colour 1 gets
    // 0.75 x 0.8 = 0.6, colour 2 gets 0.25 x 0.8 = 0.2 and colour 3 gets 0.2.
    c = (c1 * (1.0f - value) + c2 * value) * (1.0f - g) + c3 * g;
    if (texout && !texout->leavesColours()) c = texout->Filter(c);
    // Kept after the output filter, so a cached answer equals a freshly computed one.
    keepResult(sc, this, c);
    return c;
}

float VarnexWood::EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }

// Estimates the slope of the ring value by finite differences: one evaluation at the point and one
// a small step along each of the three basis vectors. The slopes are then combined with the greys
// and bumps of the colour slots, following the same layering as EvalColor.
Point3 VarnexWood::EvalNormalPerturb(ShadeContext& sc) {
    if (!sc.doMaps) return Point3(0, 0, 0);
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    const WoodParams params = sampleParams(sc);
    const float amount = driven(sc, grainStr, 15);
    const float frequency = driven(sc, grainFreq, 16);

    Point3 p, dPdx, dPdy, basis[3];
    woodPoint(sc, p, dPdx, dPdy, basis);
    // Tests the stored amount, as EvalColor does, so colour and bump agree on whether there is
    // grain.
    const bool grainOn = grainStr > kGrainOff;
    const bool filtered = sc.filterMaps;
    const TimeValue t = enableCurve ? sc.CurTime() : TimeValue(0);  // the curve's time, only when it is on

    const WoodSample s0 = pattern(p, dPdx, dPdy, params, filtered);
    const float w = curveValue(enableCurve, curveCtl, t, s0.value);
    const float gc = grainOn ? woodGrain(s0.grainPoint, amount, frequency) : 0.0f;
    float sk[3], gk[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        // The centre's footprint and parameters are reused for each displaced point, so the
        // difference comes from the step alone and not from a change in filtering or driving maps.
        const WoodSample sb = pattern(p + basis[k] * kBumpStep, dPdx, dPdy, params, filtered);
        // The curve is applied to both values before subtracting, so a flat stretch of the curve
        // gives no ring bump.
        sk[k] = (curveValue(enableCurve, curveCtl, t, sb.value) - w) * kBumpScale;
        // The grain enters as its value at the displaced point, not as a difference.
        if (grainOn) gk[k] = woodGrain(sb.grainPoint, amount, frequency);
    }
    // The minus sign turns the uphill slope into a push of the normal downhill. The slopes are
    // given as an object-space vector, and the host converts them to the space of the shading
    // normal.
    Point3 n = -sc.VectorFromNoScale(Point3(sk[0], sk[1], sk[2]), REF_OBJECT);

    // The colour slots' own bumps: an assigned map counts even when its switch is off or the
    // grain is locked to colour 2.
    float m[3];
    Point3 d[3];
    const Color* swatch[3] = {&color1, &color2, &color3};
    for (int i = 0; i < 3; ++i) {
        if (subTex[i]) {
            // The greys of the slots weigh the slopes below, so a sub-map is asked for both its
            // mono value and its own perturbation.
            m[i] = subTex[i]->EvalMono(sc);
            d[i] = subTex[i]->EvalNormalPerturb(sc);
        } else {
            m[i] = colorMono(*swatch[i]);
        }
    }

    const float B = w;
    // This is the product rule applied to the blend of colours 1 and 2. The ring slope counts by
    // the difference of their greys: 0.2 and 0.8 scale it by 0.6, and equal greys cancel it. Each
    // slot's own bump counts by that colour's share.
    n = n * (m[1] - m[0]) + d[1] * B + d[0] * (1.0f - B);
    if (grainOn) {
        const Point3 G = -sc.VectorFromNoScale(Point3(gk[0], gk[1], gk[2]), REF_OBJECT);
        // The ring mix under the grain weighs colour 2 by 1 - B and colour 1 by B, the other
        // way round from the colour; kept as the map has always drawn it.
        const float R = (1.0f - B) * m[1] + B * m[0];
        // The same rule one layer up: the grain term is scaled by how far colour 3's grey lies
        // from the rings below, colour 3's bump by the grain weight, and the ring result by what
        // remains.
        n = G * (m[2] - R) + d[2] * gc + n * (1.0f - gc);
    }
    if (texout && !texout->leavesVectors()) n = texout->Filter(n);
    return n;
}

ULONG VarnexWood::LocalRequirements(int subMtlNum) { return mappingRequirements(xyz); }

ParamDlg* VarnexWood::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    // The rollouts are created before applyEnablingRules runs, since that method finds nothing to
    // grey out until the main block has an open parameter map.
    IAutoMParamDlg* masterDlg = GetVarnexWoodDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    addOutputRollout(masterDlg, texout, hwMtlEdit, imp);
    // Each procedure is allocated anew for this map. The wood procedure deletes itself in
    // DeleteThis, so it must come from new and have no other owner.
    woodMainDesc().SetUserDlgProc(new VarnexWoodDlgProc(this));
    woodCurveDesc().SetUserDlgProc(new VarnexCurveDlgProc(this));
    woodMappingDesc().SetUserDlgProc(new VarnexXYZDlgProc());
    // Without an editor interface the host's current time is used to read the switches.
    applyEnablingRules(imp ? imp->GetTime() : GetCOREInterface()->GetTime());
    return masterDlg;
}

BOOL VarnexWood::SetDlgThing(ParamDlg* dlg) { return handOverOutputRollout(dlg, texout); }

void VarnexWood::ActivateTexDisplay(BOOL onoff) {
    // Switching the display on needs no work here, because the image is requested through
    // GetActiveTexHandle; switching it off releases the held image.
    if (!onoff) viewport.release();
}

DWORD_PTR VarnexWood::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
    return viewport.handle(*this, t, thmaker);
}

INT_PTR VarnexWoodDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The block's wood type is used directly as a list index, so the order of these entries must
    // follow the type numbers; 0, the default set by Reset, selects the radial entry.
    static constexpr int kTypeEntries[] = {IDS_WOOD_RADIAL, IDS_WOOD_PERLIN, IDS_WOOD_SIMPLEX, IDS_WOOD_LINEAR};
    // The caption and the list are filled once at initialisation, while the selection is also
    // refreshed each time the window is shown or hidden. Other messages are reported as not
    // handled.
    if (msg != WM_INITDIALOG && msg != WM_SHOWWINDOW) return FALSE;
    DialogControl* list = GetDlgItem(hWnd, IDC_WOOD_TYPE);
    if (msg == WM_INITDIALOG) {
        if (DialogControl* lock = GetDlgItem(hWnd, IDC_WOOD_GRAIN_LOCK)) lock->setText("L");
        if (list) fillList(*list, kTypeEntries, static_cast<int>(std::size(kTypeEntries)));
    }
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    if (list && pb) list->select(pb->GetInt(woodmain::woodType, t));
    return TRUE;
}

void VarnexWoodDlgProc::SetThing(ReferenceTarget* m) {
    // The cast is unchecked, so the caller must pass a wood map or null. Null detaches the
    // procedure and leaves the controls as they are.
    map_ = static_cast<VarnexWood*>(m);
    if (map_) map_->applyEnablingRules(GetCOREInterface()->GetTime());
}

}  // namespace varnex
