#include "maps/noise/VarnexNoise.h"

#include <bit>
#include <cmath>
#include <utility>

#include "common/map_support.h"
#include "common/resource_ids.h"
#include "host/core.h"
#include "host/ui.h"
#include "resources/varnex_noise/noise_ids.h"

namespace varnex {

namespace {

// Main-block parameter redrawn when sub-map 0 to 3 is replaced; sub-maps 4 to 17 redraw
// driving map N = i - 3 of the map-parameter block.
constexpr ParamID kSubTexParam[4] = {noisemain::map1, noisemain::map2, noisemain::map3, noisemain::map4};

// c1 * (1 - g) + c2 * g, each channel by the products and the sum AColor's operators take,
// the four channels at once.
inline AColor mix(const AColor& c1, const AColor& c2, float g) {
    using Float4 = float __attribute__((vector_size(16)));
    // The bit casts need AColor to be exactly four floats with no padding; a further member would
    // stop the build here.
    static_assert(sizeof(AColor) == sizeof(Float4));
    // With g = 0.25 a channel of 0.2 in c1 and 1.0 in c2 gives 0.2 * 0.75 + 1.0 * 0.25 = 0.4. g is
    // not clamped, so a value outside 0 to 1 extrapolates past the two colours.
    const Float4 m = std::bit_cast<Float4>(c1) * (1.0f - g) + std::bit_cast<Float4>(c2) * g;
    return std::bit_cast<AColor>(m);
}

}  // namespace

// The blocks have to be made before Reset, which skips the parameter writes for a block that is
// null. Until storeParams has run, both noise function pointers are null and cannot be called.
VarnexNoise::VarnexNoise() {
    GetVarnexNoiseDesc()->MakeAutoParamBlocks(this);
    Reset();
    storeParams();  // a map sampled before its first Update has its fields' settings
}

VarnexNoise::~VarnexNoise() { viewport.release(); }

void VarnexNoise::Reset() {
    const TimeValue t = GetCOREInterface()->GetTime();

    if (texout)
        texout->Reset();
    else
        ReplaceReference(noiseref::output, GetNewDefaultTextureOutput());

    replaceCurveControl(this, noiseref::curveControl, this, curveBlock);

    for (int i = 0; i < NOISE_NUM_SUBTEXMAPS; ++i) DeleteReference(noiseref::map1 + i);

    if (pblock) {
        pblock->SetValue(noisemain::color1, t, Color(0, 0, 0));
        pblock->SetValue(noisemain::color2, t, Color(1, 1, 1));
        pblock->SetValue(noisemain::map1Enabled, t, true);
        pblock->SetValue(noisemain::map2Enabled, t, true);
        pblock->SetValue(noisemain::distortionStr, t, 0.1f);
        pblock->SetValue(noisemain::useDistortion, t, false);
        pblock->SetValue(noisemain::UVWdistortion, t, 0);
        pblock->SetValue(noisemain::noise_function, t, 1);
        pblock->SetValue(noisemain::fractalType, t, 0);
        pblock->SetValue(noisemain::worleyDistance, t, 0);
        pblock->SetValue(noisemain::thresholdLow, t, 0.0f);
        pblock->SetValue(noisemain::thresholdHigh, t, 1.0f);
        pblock->SetValue(noisemain::worleySpread, t, 3.0f);
        pblock->SetValue(noisemain::wF1, t, 1.0f);
        pblock->SetValue(noisemain::wF2, t, 0.0f);
        pblock->SetValue(noisemain::wF3, t, 0.0f);
        pblock->SetValue(noisemain::wF4, t, 0.0f);
        pblock->SetValue(noisemain::phase, t, 0.0f);
        pblock->SetValue(noisemain::size, t, 25.0f);
        pblock->SetValue(noisemain::fractalGain, t, 5.0f);
        pblock->SetValue(noisemain::fractalOffset, t, 0.0f);
        pblock->SetValue(noisemain::fractalH, t, 0.5f);
        pblock->SetValue(noisemain::fractalLacunarity, t, 2.0f);
        pblock->SetValue(noisemain::levels, t, 3.0f);
    }
    if (mapBlock) {
        for (int n = 1; n <= noisemaps::count; ++n) mapBlock->SetValue(noisemaps::bmapEnabled(n), t, true);
    }
    xyz.ResetMapping(xyzBlock, ivalid, XYZ_OBJECT, XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE);
    ivalid.SetEmpty();
}

TSTR VarnexNoise::SubAnimName(int i) {
    switch (i) {
    case noiseref::mapping: return resourceText(IDS_COORDINATES);
    case noiseref::params: return resourceText(IDS_PARAMETERS);
    case noiseref::output: return resourceText(IDS_OUTPUT);
    case noiseref::curveBlock: return resourceText(IDS_CURVE_PARAM);
    case noiseref::curveControl: return resourceText(IDS_CURVE_CONTROL);
    case noiseref::mapParams: return resourceText(IDS_MAP_PARAMETERS);
    default: {
        const int slot = subTexSlot(i, noiseref::map1, NOISE_NUM_SUBTEXMAPS);
        return slot >= 0 ? GetSubTexmapTVName(slot) : TSTR();
    }
    }
}

// The position in this list is not the block ID: the main block comes first here and the mapping
// block last, whereas by ID mapping is 0 and main is 1. The list length has to agree with
// NumParamBlocks.
IParamBlock2* VarnexNoise::GetParamBlock(int i) { return blockAt({pblock, curveBlock, mapBlock, xyzBlock}, i); }

IParamBlock2* VarnexNoise::GetParamBlockByID(BlockID id) {
    return blockByID({pblock, curveBlock, mapBlock, xyzBlock}, id);
}

RefTargetHandle VarnexNoise::GetReference(int i) {
    switch (i) {
    case noiseref::mapping: return xyzBlock;
    case noiseref::params: return pblock;
    case noiseref::output: return texout;
    case noiseref::curveBlock: return curveBlock;
    case noiseref::curveControl: return curveCtl;
    case noiseref::mapParams: return mapBlock;
    default: {
        const int slot = subTexSlot(i, noiseref::map1, NOISE_NUM_SUBTEXMAPS);
        return slot >= 0 ? subTex[slot] : nullptr;
    }
    }
}

// Only stores the pointer for the slot. The dynamic cast leaves texout null for a null target or
// one of another type, which is why its users test it first. An index that belongs to no slot is
// ignored.
void VarnexNoise::SetReference(int i, RefTargetHandle rtarg) {
    switch (i) {
    case noiseref::mapping: xyzBlock = asParamBlock(rtarg); break;
    case noiseref::params: pblock = asParamBlock(rtarg); break;
    case noiseref::output: texout = dynamic_cast<TextureOutput*>(rtarg); break;
    case noiseref::curveBlock: curveBlock = asParamBlock(rtarg); break;
    case noiseref::curveControl: curveCtl = adoptCurveControl(rtarg, this); break;
    case noiseref::mapParams: mapBlock = asParamBlock(rtarg); break;
    default: {
        const int slot = subTexSlot(i, noiseref::map1, NOISE_NUM_SUBTEXMAPS);
        if (slot >= 0) subTex[slot] = toTexmap(rtarg);
        break;
    }
    }
}

Texmap* VarnexNoise::GetSubTexmap(int i) {
    return i >= 0 && i < NOISE_NUM_SUBTEXMAPS ? subTex[i] : nullptr;
}

void VarnexNoise::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= NOISE_NUM_SUBTEXMAPS) return;
    ReplaceReference(noiseref::map1 + i, m);
    if (i < 4)
        noiseMainDesc().InvalidateUI(kSubTexParam[i]);
    else
        noiseMapParamsDesc().InvalidateUI(noisemaps::bmap(i - 3));
    ivalid.SetEmpty();
}

TSTR VarnexNoise::GetSubTexmapSlotName(int i) {
    switch (i) {
    case 0: return resourceText(IDS_COLOR1);
    case 1: return resourceText(IDS_COLOR2);
    case 2: return resourceText(IDS_DISTORTION_MAP);
    case 3: return resourceText(IDS_DISTORTION_STRENGTH_MAP);
    default:
        // Relies on the label strings of the driving maps having consecutive ids: i = 4 takes the
        // first one and i = 17 the fourteenth.
        if (i >= 4 && i < NOISE_NUM_SUBTEXMAPS) return resourceText(IDS_BMAP_FIRST + i - 4);
        return TSTR();
    }
}

RefResult VarnexNoise::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                        RefMessage message, bool propagate) {
    // Only change messages affect the cache. The interval is emptied before the target is
    // examined, so a change in a sub-map, the output, the curve control or mapBlock, none of which
    // has a branch below, still forces a new read.
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid.SetEmpty();
    if (!hTarget) return REF_SUCCEED;
    if (hTarget == pblock)
        blockChanged(*pblock, noiseMainDesc(), viewport);
    else if (hTarget == curveBlock)
        blockChanged(*curveBlock, noiseCurveDesc(), viewport);
    else if (hTarget == xyzBlock)
        blockChanged(*xyzBlock, noiseMappingDesc(), viewport);
    return REF_SUCCEED;
}

// The new map already owns blocks made by its constructor; each ReplaceReference puts a copy in
// their place. The switches are copied by hand, while the remaining cached fields keep the
// constructor's values until the emptied interval makes the next Update read the cloned blocks.
RefTargetHandle VarnexNoise::Clone(RemapDir& remap) {
    auto* m = new VarnexNoise();
    m->copyBase(*this);
    m->ReplaceReference(noiseref::mapping, remap.CloneRef(xyzBlock));
    m->ReplaceReference(noiseref::output, remap.CloneRef(texout));
    m->ReplaceReference(noiseref::params, remap.CloneRef(pblock));
    m->ReplaceReference(noiseref::curveControl, remap.CloneRef(curveCtl));
    m->ReplaceReference(noiseref::curveBlock, remap.CloneRef(curveBlock));
    m->ReplaceReference(noiseref::mapParams, remap.CloneRef(mapBlock));
    cloneSubTexmaps(*m, subTex, noiseref::map1, remap);
    m->map1Enabled = map1Enabled;
    m->map2Enabled = map2Enabled;
    for (int n = 0; n < noisemaps::count; ++n) m->bmapEnabled[n] = bmapEnabled[n];
    m->ivalid.SetEmpty();
    BaseClone(this, m, remap);
    return m;
}

// Without a main block nothing is read and valid is left as it came. Otherwise valid is narrowed
// to ivalid on each call, whether or not the fields had to be read again.
void VarnexNoise::Update(TimeValue t, Interval& valid) {
    if (!pblock) return;
    if (!ivalid.InInterval(t)) {
        // Starts from the widest interval, which each read below cuts down to the span in which
        // its value holds. One animated parameter is thus enough to shorten the life of the whole
        // cache.
        ivalid = FOREVER;
        if (texout) texout->Update(t, ivalid);

        Color c;
        pblock->GetValue(noisemain::color1, t, c, ivalid);
        color1 = c.Clamped();
        pblock->GetValue(noisemain::color2, t, c, ivalid);
        color2 = c.Clamped();
        swatch1 = AColor(color1, 1.0f);
        swatch2 = AColor(color2, 1.0f);

        updateSubTexmaps(subTex, t, ivalid);

        pblock->GetValue(noisemain::map1Enabled, t, map1Enabled, ivalid);
        pblock->GetValue(noisemain::map2Enabled, t, map2Enabled, ivalid);
        pblock->GetValue(noisemain::size, t, size, ivalid);
        pblock->GetValue(noisemain::thresholdLow, t, thresholdLow, ivalid);
        pblock->GetValue(noisemain::thresholdHigh, t, thresholdHigh, ivalid);
        pblock->GetValue(noisemain::phase, t, phase, ivalid);
        pblock->GetValue(noisemain::worleySpread, t, worleySpread, ivalid);
        pblock->GetValue(noisemain::wF1, t, wF1, ivalid);
        pblock->GetValue(noisemain::wF2, t, wF2, ivalid);
        pblock->GetValue(noisemain::wF3, t, wF3, ivalid);
        pblock->GetValue(noisemain::wF4, t, wF4, ivalid);
        pblock->GetValue(noisemain::levels, t, levels, ivalid);
        pblock->GetValue(noisemain::fractalH, t, fractalH, ivalid);
        pblock->GetValue(noisemain::fractalOffset, t, fractalOffset, ivalid);
        pblock->GetValue(noisemain::fractalGain, t, fractalGain, ivalid);
        pblock->GetValue(noisemain::fractalLacunarity, t, fractalLacunarity, ivalid);
        pblock->GetValue(noisemain::noise_function, t, noise_function, ivalid);
        pblock->GetValue(noisemain::worleyDistance, t, worleyDistance, ivalid);
        pblock->GetValue(noisemain::fractalType, t, fractalType, ivalid);
        pblock->GetValue(noisemain::UVWdistortion, t, UVWdistortion, ivalid);
        pblock->GetValue(noisemain::useDistortion, t, useDistortion, ivalid);
        pblock->GetValue(noisemain::distortionStr, t, distortionStr, ivalid);
        // The two thresholds are separate parameters, so the low one can be set above the high
        // one. A low of 0.8 with a high of 0.3 is used as 0.3 to 0.8; the block itself keeps what
        // was entered.
        if (thresholdHigh < thresholdLow) std::swap(thresholdLow, thresholdHigh);

        if (mapBlock) {
            // Driving maps count from 1 and the array from 0, so the switch of map 14 lands in
            // bmapEnabled[13].
            for (int n = 1; n <= noisemaps::count; ++n)
                mapBlock->GetValue(noisemaps::bmapEnabled(n), t, bmapEnabled[n - 1], ivalid);
        }
        if (curveBlock) curveBlock->GetValue(curveblock::enableCurve, t, enableCurve, ivalid);

        // The main block has a parameter map only while its rollout is open. The storeParams call
        // made in there works with the old sizeDriven and anyParamMap, and the one at the end of
        // this block replaces its result.
        if (pblock->GetMap()) applyEnableStates();

        anyParamMap = false;
        // Starts at 2 because map 1 drives the size, which acts on the point and not on
        // NoiseParams. A map with only the size driven therefore avoids the settings copy per
        // sample.
        for (int n = 2; n <= noisemaps::count; ++n) {
            if (bmap(n) && bmapEnabled[n - 1]) anyParamMap = true;
        }
        sizeDriven = bmap(1) && bmapEnabled[0];
        // Kept as a factor so that samples multiply: a size of 25 gives 0.04.
        sizeScale = sizeFactor(size);

        xyz.UpdateMapping(xyzBlock, t, ivalid);
        // Has to follow the lines that set sizeDriven and anyParamMap, since plainColour is worked
        // out from both.
        storeParams();
    }
    valid &= ivalid;
}

// The size is left out because it scales the point before the noise sees it. plainColour has to be
// false as soon as one optional step is on: EvalColor's short path does not test for them and
// would silently leave that step out.
void VarnexNoise::storeParams() {
    params.noise_function = noise_function;
    params.fractalType = fractalType;
    params.worleyDistance = worleyDistance;
    params.thresholdLow = thresholdLow;
    params.thresholdHigh = thresholdHigh;
    params.phase = phase;
    params.worleySpread = worleySpread;
    params.wF1 = wF1;
    params.wF2 = wF2;
    params.wF3 = wF3;
    params.wF4 = wF4;
    params.levels = levels;
    params.fractalOffset = fractalOffset;
    params.fractalGain = fractalGain;
    params.fractalLacunarity = fractalLacunarity;
    params.fractalH = fractalH;
    rememberOctaveRatio(params);  // samples whose sub-maps drive lacunarity or H work it out anew
    noiseValueFn = noiseValueFunction(params);
    plainNoiseFn = noiseValueFunction(params, true);
    plainColour = !useDistortion && !sizeDriven && UVWdistortion == UVW_NORMAL && !anyParamMap && !enableCurve &&
                  !(subTex[0] && map1Enabled) && !(subTex[1] && map2Enabled);
}

// The local interval only satisfies Update's signature; the answer is ivalid, which Update has
// just brought up to date for t. Without a main block it is returned as it stands.
Interval VarnexNoise::Validity(TimeValue t) {
    Interval v = NEVER;
    Update(t, v);
    return ivalid;
}

// The three values are read at time 0 with the validity thrown away, which is enough because
// mainBlk does not declare them animatable. storeParams runs before the test for an open rollout,
// so params and the function pointers follow the new values even with no controls to grey out.
void VarnexNoise::applyEnableStates() {
    if (!pblock) return;
    Interval unused = FOREVER;
    pblock->GetValue(noisemain::useDistortion, 0, useDistortion, unused);
    pblock->GetValue(noisemain::noise_function, 0, noise_function, unused);
    pblock->GetValue(noisemain::fractalType, 0, fractalType, unused);
    storeParams();
    IParamMap2* map = pblock->GetMap();
    if (!map) return;

    const bool fourD = noise_function == NOISE_PERLIN_4D || noise_function == NOISE_SIMPLEX_4D;
    const bool worley = noise_function == NOISE_WORLEY;
    constexpr ParamID worleyControls[] = {noisemain::wF1, noisemain::wF2, noisemain::wF3,
                                          noisemain::wF4, noisemain::worleyDistance, noisemain::worleySpread};
    constexpr ParamID distortionControls[] = {noisemain::distortionStr, noisemain::map3, noisemain::map4};
    map->Enable(noisemain::phase, fourD);
    for (ParamID id : worleyControls) map->Enable(id, worley);
    map->Enable(noisemain::levels, fractalType != FRACTAL_NONE);
    // The comparisons rely on the fractal type values ascending in the order of the drop-down
    // list. FRACTAL_HETERO_TERRAIN, for example, enables levels, lacunarity, H and offset but not
    // gain, which needs a later type. A new type inserted in the middle would shift these limits.
    map->Enable(noisemain::fractalLacunarity, fractalType > FRACTAL_TURBULENCE);
    map->Enable(noisemain::fractalH, fractalType > FRACTAL_TURBULENCE);
    map->Enable(noisemain::fractalOffset, fractalType > FRACTAL_FBM_TURBULENCE);
    map->Enable(noisemain::fractalGain, fractalType > FRACTAL_HETERO_TERRAIN);
    for (ParamID id : distortionControls) map->Enable(id, useDistortion);
}

// n runs from 1 to 14. For n = 2 the map is subTex[5] and its switch bmapEnabled[1]. The map
// pointer may be null, as an empty slot is passed on like a filled one.
float VarnexNoise::driven(ShadeContext& sc, float value, int n) const {
    return drivenValue(sc, value, bmap(n), bmapEnabled[n - 1]);
}

// Inline in both callers: the point stays in registers on its way to the noise.
[[gnu::always_inline]] inline bool VarnexNoise::buildNoisePoint(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy, Point3* basis) const {
    // The derivatives are taken only where they are used: by the filtered noise of a colour
    // sample (the bump's steps follow its basis).
    const bool derivs = !basis && sc.filterMaps;
    // The query writes a point of its own, so that p need not live in memory.
    Point3 q;
    // Exactly one of the two queries runs. On failure the function returns before p is written, so
    // callers must not use p then.
    const int mapped = derivs ? xyz.MapPointDerivs(sc, q, dPdx, dPdy) : xyz.MapPointAsDerivs(sc, q, basis);
    if (!mapped) return false;

    // The displacement comes before the scaling, so it is measured in mapped units: with size 25,
    // a shift of 5 moves the noise by 0.2.
    if (useDistortion) q += distortionDisplacement(sc, distortionStr, subTex[2], subTex[3]);

    // A size of 0 (or a size map answering 0 or NaN) would scale the point to infinity, and
    // the noise of such a point is meaningless: the point is then used unscaled, as if the
    // size were 1.
    const float f = sizeDriven ? sizeFactor(driven(sc, size, 1)) : sizeScale;
    q = q * f;
    if (derivs) {
        // The derivatives need the same factor as the point, or the filter would cover the wrong
        // width of noise.
        dPdx = dPdx * f;
        dPdy = dPdy * f;
    }

    // Folding drops the direction and keeps the distance: radial turns (3, 4, z) into (5, 0, z),
    // so the noise forms rings about the z axis, and spherical turns (1, 2, 2) into (3, 0, 0),
    // which forms shells about the origin.
    if (UVWdistortion == UVW_RADIAL)
        q = Point3(std::sqrt(q.x * q.x + q.y * q.y), 0.0f, q.z);
    else if (UVWdistortion == UVW_SPHERICAL)
        q = Point3(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), 0.0f, 0.0f);
    p = q;
    return true;
}

// Starts from a copy of params, so the noise function, fractal type and Worley distance pass
// through undriven. The numbers pair each setting with its driving map and must match the order of
// the map rollout; number 1 is missing because buildNoisePoint uses it for the size.
NoiseParams VarnexNoise::drivenParams(ShadeContext& sc) const {
    NoiseParams np = params;
    np.thresholdLow = driven(sc, thresholdLow, 2);
    np.thresholdHigh = driven(sc, thresholdHigh, 3);
    np.phase = driven(sc, phase, 4);
    np.worleySpread = driven(sc, worleySpread, 5);
    np.wF1 = driven(sc, wF1, 6);
    np.wF2 = driven(sc, wF2, 7);
    np.wF3 = driven(sc, wF3, 8);
    np.wF4 = driven(sc, wF4, 9);
    np.levels = driven(sc, levels, 10);
    np.fractalOffset = driven(sc, fractalOffset, 11);
    np.fractalGain = driven(sc, fractalGain, 12);
    np.fractalLacunarity = driven(sc, fractalLacunarity, 13);
    np.fractalH = driven(sc, fractalH, 14);
    return np;
}

// dPdx and dPdy are read only when sc.filterMaps is set, which is also when buildNoisePoint,
// called without a basis, fills them.
[[gnu::always_inline]] inline float VarnexNoise::sampleNoise(ShadeContext& sc, const Point3& p, const Point3& dPdx, const Point3& dPdy,
                               const NoiseParams& np) const {
    float g;
    if (sc.filterMaps) {
        const Point3 at = p;  // a copy to hand on, so that p itself can stay in registers
        g = noiseValueFiltered(at, dPdx, dPdy, np);
    } else {
        g = noiseValueFn(p.x, p.y, p.z, np);
    }
    return enableCurve ? curveValue(true, curveCtl, sc.CurTime(), g) : g;
}

AColor VarnexNoise::EvalColor(ShadeContext& sc) {
    if (!sc.doMaps) return AColor(0, 0, 0, 0);
    AColor cached;
    // A hit returns the colour after the texture output, as finishedColour stored it, and skips
    // all the work below, including the G-buffer ID.
    if (cachedResult(sc, this, cached)) return cached;
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
    if (!plainColour) return shadedColour(sc);

    // The steps of shadedColour with those that are off left out: the same bits.
    float g;
    if (sc.filterMaps) {
        Point3 q, dPdx, dPdy;
        if (!xyz.MapPointDerivs(sc, q, dPdx, dPdy)) return AColor(0, 0, 0, 0);
        g = noiseValueFiltered(q * sizeScale, dPdx * sizeScale, dPdy * sizeScale, params);
    } else {
        Point3 q;
        if (!xyz.MapPointAsDerivs(sc, q)) return AColor(0, 0, 0, 0);
        const Point3 p = q * sizeScale;
        // Called without a check for null, which holds because the constructor and each Update go
        // through storeParams.
        g = plainNoiseFn(p.x, p.y, p.z, params);
    }
    return finishedColour(sc, mix(swatch1, swatch2, g));
}

// Both colours are evaluated whatever g is, even where it gives one of them no weight. A sample
// without mapping returns transparent black straight away and is not put in the cache.
AColor VarnexNoise::shadedColour(ShadeContext& sc) const {
    Point3 p, dPdx, dPdy;
    if (!buildNoisePoint(sc, p, dPdx, dPdy, nullptr)) return AColor(0, 0, 0, 0);
    // Without driving maps the settings are the map's own, set at Update.
    const float g = anyParamMap ? sampleNoise(sc, p, dPdx, dPdy, drivenParams(sc))
                                : sampleNoise(sc, p, dPdx, dPdy, params);

    const AColor c1 = subTex[0] && map1Enabled ? subTex[0]->EvalColor(sc) : swatch1;
    const AColor c2 = subTex[1] && map2Enabled ? subTex[1]->EvalColor(sc) : swatch2;
    return finishedColour(sc, mix(c1, c2, g));
}

// The output filter has to run before keepResult, since EvalColor returns a cached colour without
// filtering it again. The cast is there because this method is const and keepResult is handed a
// non-const map.
inline AColor VarnexNoise::finishedColour(ShadeContext& sc, AColor c) const {
    if (texout && !texout->leavesColours()) c = texout->Filter(c);
    keepResult(sc, const_cast<VarnexNoise*>(this), c);
    return c;
}

// Going through EvalColor shares its cache and short path, and gives 0 where that answers
// transparent black.
float VarnexNoise::EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }

// Differentiates the colour mix: the noise's slope comes from finite differences along the basis,
// the sub-maps' slopes from their own perturbation, and the product rule joins them. It bypasses
// the result cache, which holds colours.
Point3 VarnexNoise::EvalNormalPerturb(ShadeContext& sc) {
    if (!sc.doMaps) return Point3(0, 0, 0);
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    Point3 p, dPdx, dPdy, basis[3];
    if (!buildNoisePoint(sc, p, dPdx, dPdy, basis)) return Point3(0, 0, 0);
    NoiseParams np = params;
    if (anyParamMap) np = drivenParams(sc);

    // The sample and its three steps along the basis, their noise taken together.
    const Point3 at[4] = {p, p + basis[0] * kBumpStep, p + basis[1] * kBumpStep, p + basis[2] * kBumpStep};
    float values[4];
    noiseValues(at, 4, np, values);
    float e = values[0];
    float ek[3] = {values[1], values[2], values[3]};
    // The sample's time is asked only when the curve needs it.
    if (enableCurve) {
        const TimeValue t = sc.CurTime();
        // The curve is applied to all four values before the differences are taken, so the bump
        // follows the slope of the reshaped noise.
        e = curveValue(true, curveCtl, t, e);
        for (float& v : ek) v = curveValue(true, curveCtl, t, v);
    }
    // Forward differences: a step that raises the noise from 0.50 to 0.52 contributes 0.02 *
    // kBumpScale along its axis.
    const Point3 d((ek[0] - e) * kBumpScale, (ek[1] - e) * kBumpScale, (ek[2] - e) * kBumpScale);
    const Point3 n = -sc.VectorFromNoScale(d, REF_OBJECT);

    // The bump follows an assigned colour map even when its switch is off. A swatch's mean
    // sums red first here, not blue first as colorMono of the wood and tile maps does.
    float m1, m2;
    Point3 b1, b2;
    if (subTex[0]) {
        m1 = subTex[0]->EvalMono(sc);
        b1 = subTex[0]->EvalNormalPerturb(sc);
    } else {
        m1 = (color1.r + color1.g + color1.b) * 0.33333334f;
    }
    if (subTex[1]) {
        m2 = subTex[1]->EvalMono(sc);
        b2 = subTex[1]->EvalNormalPerturb(sc);
    } else {
        m2 = (color2.r + color2.g + color2.b) * 0.33333334f;
    }
    // The derivative of m1 * (1 - e) + m2 * e. With means of 0.2 and 0.8 the noise slope counts
    // 0.6 times; with equal means it drops out and only the sub-maps' own bumps remain.
    Point3 r = n * (m2 - m1) + b2 * e + b1 * (1.0f - e);
    if (texout && !texout->leavesVectors()) r = texout->Filter(r);
    return r;
}

ULONG VarnexNoise::LocalRequirements(int subMtlNum) { return mappingRequirements(xyz); }

// The dialogs have to be created first: applyEnableStates reaches the controls through the main
// block's parameter map and leaves them alone if there is none. The dialog procedures are
// allocated here and not kept; VarnexNoiseDlgProc frees itself in DeleteThis.
ParamDlg* VarnexNoise::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* masterDlg = GetVarnexNoiseDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    addOutputRollout(masterDlg, texout, hwMtlEdit, imp);
    noiseMainDesc().SetUserDlgProc(new VarnexNoiseDlgProc(this));
    noiseCurveDesc().SetUserDlgProc(new VarnexCurveDlgProcNOISE(this));
    noiseMappingDesc().SetUserDlgProc(new VarnexXYZDlgProc());
    applyEnableStates();
    return masterDlg;
}

BOOL VarnexNoise::SetDlgThing(ParamDlg* dlg) { return handOverOutputRollout(dlg, texout); }

// Switching on needs no work, as GetActiveTexHandle asks viewport for the handle when one is
// wanted.
void VarnexNoise::ActivateTexDisplay(BOOL onoff) {
    if (!onoff) viewport.release();
}

DWORD_PTR VarnexNoise::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
    return viewport.handle(*this, t, thmaker);
}

INT_PTR VarnexNoiseDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Each list's entries as string ids, position 0 first.
    struct List {
        int control;
        ParamID param;
        int count;
        int entries[8];
    };
    // An entry's position is the value stored in the parameter, so noise_function 1 selects Perlin
    // 3D. Reordering entries would change the meaning of stored values, and each count has to
    // match the parameter's range in mainBlk, such as 7 entries for 0 to 6.
    static constexpr List lists[] = {
        {IDC_NOISE_UVW_DISTORTION, noisemain::UVWdistortion, 3, {IDS_UVW_NORMAL, IDS_UVW_RADIAL, IDS_UVW_SPHERICAL}},
        {IDC_NOISE_FUNCTION, noisemain::noise_function, 7,
         {IDS_PERLIN_2D, IDS_PERLIN_3D, IDS_PERLIN_4D, IDS_SIMPLEX_2D, IDS_SIMPLEX_3D, IDS_SIMPLEX_4D, IDS_WORLEY_VORONOI}},
        {IDC_NOISE_WORLEY_DISTANCE, noisemain::worleyDistance, 6,
         {IDS_DIST_LINEAR, IDS_DIST_SQUARE, IDS_DIST_MANHATTAN, IDS_DIST_CHEBYCHEV, IDS_MINKOVSKY_05, IDS_MINKOVSKY_4}},
        {IDC_NOISE_FRACTAL_TYPE, noisemain::fractalType, 8,
         {IDS_FRACTAL_NONE, IDS_FRACTAL_FRACTAL, IDS_FRACTAL_TURBULENCE, IDS_FRACTAL_FBM, IDS_FRACTAL_FBM_TURBULENCE,
          IDS_FRACTAL_HETERO_TERRAIN, IDS_FRACTAL_HYBRID_MULTI, IDS_FRACTAL_RIDGED_MULTI}},
    };
    if (msg != WM_INITDIALOG && msg != WM_SHOWWINDOW) return FALSE;
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    for (const List& l : lists) {
        DialogControl* list = GetDlgItem(hWnd, l.control);
        if (!list) continue;
        // Entries are added only at WM_INITDIALOG, as filling again on each show would repeat
        // them, and before the selection, which needs them present. WM_SHOWWINDOW just selects the
        // current values again.
        if (msg == WM_INITDIALOG) fillList(*list, l.entries, l.count);
        if (pb) list->select(pb->GetInt(l.param, t));
    }
    return TRUE;
}

}  // namespace varnex
