#include "maps/gradient/VarnexGradient.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "common/map_support.h"
#include "host/core.h"
#include "host/node.h"
#include "host/ui.h"
#include "maps/gradient/gradient_control.h"
#include "resources/varnex_noise/gradient_ids.h"

namespace varnex {

namespace {

constexpr AColor kBlack(0, 0, 0, 1);
constexpr AColor kWhite(1, 1, 1, 1);

// The output rollout the gradient maps claim when the host hands them a sub-dialog: the one
// the last CreateParamDlg of any gradient map made.
ParamDlg* lastOutputDlg = nullptr;

// The host's current time, for edits and dialog work that are handed no time of their own.
TimeValue currentTime() { return GetCOREInterface()->GetTime(); }

}  // namespace

// The key editor's state is set up before the blocks exist, and the blocks before Reset, which
// writes the default values and default keys into pblock.
VarnexGradient::VarnexGradient() {
    keys.owner = this;
    keys.clearKeys();
    xyz.surfaceBasis = 1;
    GetVarnexGradientDesc()->MakeAutoParamBlocks(this);
    Reset();
}

VarnexGradient::~VarnexGradient() { viewport.release(); }

void VarnexGradient::Reset() {
    const TimeValue t = currentTime();
    // An existing output object is kept and only reset, so a dialog showing it stays on the same
    // object; a new one is made only when there is none.
    if (texout)
        texout->Reset();
    else
        ReplaceReference(gradref::output, GetNewDefaultTextureOutput());

    curveCtl = replaceCurveControl(this, gradref::curveControl, this, curveBlock);

    if (pblock) {
        namespace P = gradmain;
        pblock->SetValue(P::type, t, kTypeUVW);
        pblock->SetValue(P::interpolation, t, kInterpLinear);
        pblock->SetValue(P::seed, t, 12345);
        pblock->SetValue(P::randByMat, t, true);
        pblock->SetValue(P::randByObj, t, true);
        pblock->SetValue(P::randByPar, t, true);
        pblock->SetValue(P::randByTile, t, true);
        pblock->SetValue(P::rangeMin, t, 0.0f);
        pblock->SetValue(P::rangeMax, t, 1.0f);
        pblock->SetValue(P::rangeLoop, t, kRangeStretch);
        pblock->SetValue(P::reverse, t, false);
        pblock->SetValue(P::disOn, t, false);
        pblock->SetValue(P::disStr, t, 0.05f);
        pblock->SetValue(P::gradientUVW, t, kShapeLinear);
        pblock->SetValue(P::normalType, t, kAxisView);
        pblock->SetValue(P::normalFunction, t, kFallPerpendicular);
        pblock->SetValue(P::IOR, t, 1.6f);
    }
    mapTex = disTex = nullptr;
    node = nullptr;
    keys.clearKeys();
    appendDefaultKeys(t);
    xyz.ResetMapping(xyzBlock, ivalid, XYZ_CHANNEL_2D, XYZ_STRETCH, XYZ_STRETCH, XYZ_STRETCH);
    // Emptied last, so the next Update reads all the values written above.
    ivalid.SetEmpty();
}

TSTR VarnexGradient::SubAnimName(int i) {
    switch (i) {
    case gradref::mapping: return resourceText(IDS_GRADIENT_COORDINATES);
    case gradref::params: return resourceText(IDS_GRADIENT_PARAMETERS);
    case gradref::output: return resourceText(IDS_GRADIENT_OUTPUT);
    case gradref::curveControl: return resourceText(IDS_GRADIENT_CURVE_CONTROL);
    case gradref::curveBlock: return resourceText(IDS_GRADIENT_CURVE_PARAM);
    // Sub-maps follow the fixed references, so the reference number less gradref::mapTex is the
    // sub-map number.
    default: return i >= gradref::mapTex && i < NumRefs() ? GetSubTexmapTVName(i - gradref::mapTex) : TSTR();
    }
}

IParamBlock2* VarnexGradient::GetParamBlock(int i) { return blockAt({pblock, curveBlock, xyzBlock}, i); }

IParamBlock2* VarnexGradient::GetParamBlockByID(BlockID id) {
    return blockByID({pblock, curveBlock, xyzBlock}, id);
}

RefTargetHandle VarnexGradient::GetReference(int i) {
    switch (i) {
    case gradref::mapping: return xyzBlock;
    case gradref::params: return pblock;
    case gradref::output: return texout;
    case gradref::curveControl: return curveCtl;
    case gradref::curveBlock: return curveBlock;
    case gradref::mapTex: return mapTex;
    case gradref::selectedKeyTex: return keys.findKeyTexture(-1);
    case gradref::disTex: return disTex;
    default: {
        const int k = i - gradref::keyTexture;
        return k >= 0 && k < keys.keyCount() ? keys.findKeyTexture(k) : nullptr;
    }
    }
}

void VarnexGradient::SetReference(int i, RefTargetHandle rtarg) {
    switch (i) {
    case gradref::mapping: xyzBlock = asParamBlock(rtarg); break;
    case gradref::params: pblock = asParamBlock(rtarg); break;
    case gradref::output: texout = dynamic_cast<TextureOutput*>(rtarg); break;
    case gradref::curveControl: curveCtl = adoptCurveControl(rtarg, this); break;
    case gradref::curveBlock: curveBlock = asParamBlock(rtarg); break;
    case gradref::mapTex: mapTex = toTexmap(rtarg); break;
    case gradref::disTex: disTex = toTexmap(rtarg); break;
    case gradref::selectedKeyTex: {
        const int k = keys.selectedKey;
        if (k >= 0 && k < keys.keyCount()) storeKeyTexture(k, toTexmap(rtarg), currentTime());
        break;
    }
    default: {
        const int k = i - gradref::keyTexture;
        if (k >= 0 && k < keys.keyCount()) storeKeyTexture(k, toTexmap(rtarg), 0);
        break;
    }
    }
}

// Keeps the working copy and the submaps table in step. The table is written only when it holds a
// different texture, because a needless SetValue would send another change notice. An index beyond
// the table changes the working copy alone.
void VarnexGradient::storeKeyTexture(int k, Texmap* texture, TimeValue t) {
    keys.setKeyTexture(k, texture);
    if (pblock && k < pblock->Count(gradmain::submaps) && pblock->GetTexmap(gradmain::submaps, t, k) != texture)
        pblock->SetValue(gradmain::submaps, t, texture, k);
}

Texmap* VarnexGradient::GetSubTexmap(int i) {
    switch (i) {
    case gradsub::mapTex: return mapTex;
    case gradsub::selectedKeyTex: return keys.findKeyTexture(-1);
    case gradsub::disTex: return disTex;
    default: {
        const int k = i - gradsub::keyTexture;
        return k >= 0 && k < keys.keyCount() ? keys.findKeyTexture(k) : nullptr;
    }
    }
}

void VarnexGradient::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= NumSubTexmaps()) return;
    // Sub-map numbers are reference numbers shifted by gradref::mapTex; SetReference then picks
    // the field or key that takes the texture.
    ReplaceReference(i + gradref::mapTex, m);
    switch (i) {
    case gradsub::mapTex: gradientMainDesc().InvalidateUI(gradmain::mapTex); break;
    case gradsub::selectedKeyTex: gradientMainDesc().InvalidateUI(gradmain::keyTex); break;
    case gradsub::disTex: gradientMainDesc().InvalidateUI(gradmain::disTex); break;
    default: break;
    }
    ivalid.SetEmpty();
}

TSTR VarnexGradient::GetSubTexmapSlotName(int i) {
    switch (i) {
    case gradsub::mapTex: return resourceText(IDS_GRADIENT_MAP);
    case gradsub::selectedKeyTex: return resourceText(IDS_GRADIENT_KEY_TEXTURE);
    case gradsub::disTex: return resourceText(IDS_GRADIENT_DISTORTION_MAP);
    default: {
        if (i < gradsub::keyTexture || i >= NumSubTexmaps()) return TSTR();
        char name[64];
        // The resource string serves as the format and must take exactly one int, the key number
        // counted from 0. A name longer than 63 characters is cut off.
        std::snprintf(name, sizeof name, resourceText(IDS_GRADIENT_KEY_SLOT).c_str(), i - gradsub::keyTexture);
        return name;
    }
    }
}

RefResult VarnexGradient::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                           RefMessage message, bool propagate) {
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid.SetEmpty();
    // Returning here keeps a null target from matching a block pointer that is still null. A
    // target that is none of the three blocks, such as a sub-map, has only emptied ivalid.
    if (!hTarget) return REF_SUCCEED;
    if (hTarget == pblock)
        blockChanged(*pblock, gradientMainDesc(), viewport);
    else if (hTarget == curveBlock)
        blockChanged(*curveBlock, gradientCurveDesc(), viewport);
    else if (hTarget == xyzBlock)
        blockChanged(*xyzBlock, gradientMappingDesc(), viewport);
    return REF_SUCCEED;
}

// The new map starts with the constructor's default blocks, output and curve control, and these
// are replaced by clones of this map's. Its working keys are not copied; they are rebuilt from the
// cloned tables at its first Update, since ivalid is empty.
RefTargetHandle VarnexGradient::Clone(RemapDir& remap) {
    auto* m = new VarnexGradient();
    m->copyBase(*this);
    // This is 0 when pblock is null, so the loop below never reads through a null block.
    const int count = tableCount();
    if (m->pblock) {
        m->pblock->SetCount(gradmain::submaps, count);
        for (int k = 0; k < count; ++k) {
            if (Texmap* tex = pblock->GetTexmap(gradmain::submaps, 0, k))
                m->pblock->SetValue(gradmain::submaps, 0, toTexmap(remap.CloneRef(tex)), k);
        }
    }
    if (mapTex) m->ReplaceReference(gradref::mapTex, remap.CloneRef(mapTex));
    if (disTex) m->ReplaceReference(gradref::disTex, remap.CloneRef(disTex));
    m->ivalid.SetEmpty();
    m->ReplaceReference(gradref::params, remap.CloneRef(pblock));
    m->ReplaceReference(gradref::mapping, remap.CloneRef(xyzBlock));
    m->ReplaceReference(gradref::output, remap.CloneRef(texout));
    m->ReplaceReference(gradref::curveControl, remap.CloneRef(curveCtl));
    m->ReplaceReference(gradref::curveBlock, remap.CloneRef(curveBlock));
    BaseClone(this, m, remap);
    return m;
}

// The number of keys that are complete in all three tables. The tables grow and shrink one after
// another, so a change notice in between can find them uneven: lengths 3, 2 and 2 count as 2 keys,
// and the half-made third is left out.
int VarnexGradient::tableCount() const {
    if (!pblock) return 0;
    const int s = pblock->Count(gradmain::submaps), c = pblock->Count(gradmain::colors),
              p = pblock->Count(gradmain::positions);
    return std::min(s, std::min(c, p));
}

void VarnexGradient::rebuildKeys(TimeValue t) {
    const int count = tableCount();
    std::vector<GradientKey> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        GradientKey& e = entries[static_cast<size_t>(i)];
        pblock->GetValue(gradmain::submaps, t, e.texture, ivalid, i);
        pblock->GetValue(gradmain::colors, t, e.color, ivalid, i);
        pblock->GetValue(gradmain::positions, t, e.position, ivalid, i);
        if (e.texture) e.texture->Update(t, ivalid);
    }
    int interpolation = kInterpLinear;
    pblock->GetValue(gradmain::interpolation, t, interpolation, ivalid);
    keys.rebuild(interpolation, entries);
    repaint(keys);
}

void VarnexGradient::Update(TimeValue t, Interval& valid) {
    if (!pblock) return;
    if (!ivalid.InInterval(t)) {
        // Has to come before ivalid is set: it writes to pblock, and the resulting change notices
        // empty ivalid through NotifyRefChanged. Run later, it would throw away the interval being
        // collected.
        refreshKeyUI(t);
        ivalid = FOREVER;
        if (mapTex) mapTex->Update(t, ivalid);
        if (disTex) disTex->Update(t, ivalid);
        if (texout) texout->Update(t, ivalid);
        // Without a curve block enableCurve keeps its previous value.
        if (curveBlock) curveBlock->GetValue(curveblock::enableCurve, t, enableCurve, ivalid);
        rebuildKeys(t);

        namespace P = gradmain;
        pblock->GetValue(P::seed, t, seed, ivalid);
        pblock->GetValue(P::type, t, type, ivalid);
        pblock->GetValue(P::randByObj, t, randByObj, ivalid);
        pblock->GetValue(P::randByMat, t, randByMat, ivalid);
        pblock->GetValue(P::randByPar, t, randByPar, ivalid);
        pblock->GetValue(P::randByTile, t, randByTile, ivalid);
        pblock->GetValue(P::rangeMin, t, range.rangeMin, ivalid);
        pblock->GetValue(P::rangeMax, t, range.rangeMax, ivalid);
        pblock->GetValue(P::gradientUVW, t, gradientUVW, ivalid);
        pblock->GetValue(P::normalType, t, normalType, ivalid);
        pblock->GetValue(P::normalFunction, t, normalFunction, ivalid);
        pblock->GetValue(P::IOR, t, IOR, ivalid);
        pblock->GetValue(P::disOn, t, disOn, ivalid);
        pblock->GetValue(P::disStr, t, disStr, ivalid);
        pblock->GetValue(P::reverse, t, reverse, ivalid);
        pblock->GetValue(P::rangeLoop, t, range.rangeLoop, ivalid);
        ReferenceTarget* nodeRef = nullptr;
        pblock->GetValue(P::node, t, nodeRef, ivalid);
        // Nodes are told apart by their super class: no type information crosses the plug-in's edge.
        node = toHostNode(nodeRef);
        // Corrects the cached pair only, not the block: a minimum of 0.8 with a maximum of 0.3 is
        // evaluated as 0.8 to 0.8.
        if (range.rangeMin > range.rangeMax) range.rangeMax = range.rangeMin;

        // Needed only while the rollout is open, which a non-null map shows.
        if (pblock->GetMap()) enableControls();
        xyz.UpdateMapping(xyzBlock, t, ivalid);
    }
    valid &= ivalid;
}

Interval VarnexGradient::Validity(TimeValue t) {
    Interval v = FOREVER;
    // Called to bring ivalid up to date for t; the interval collected in v is not used.
    Update(t, v);
    return ivalid;
}

// Copies the selected key's table entry into the parameters shown in the rollout: keyCol, keyNum
// and keyPos. It does nothing while the rollout is closed, with no key selected, or when the
// selection lies past the end of the tables.
void VarnexGradient::refreshKeyUI(TimeValue t) {
    const int k = keys.selectedKey;
    if (!pblock || !pblock->GetMap() || k < 0 || k >= tableCount()) return;
    const AColor c = pblock->GetAColor(gradmain::colors, t, k);
    // The colour field has no alpha, so that component stays behind in the table; keyColorChanged
    // puts it back when the colour is edited.
    pblock->SetValue(gradmain::keyCol, t, Color(c.r, c.g, c.b));
    pblock->SetValue(gradmain::keyNum, t, k);
    // The end keys sit at 0 and 1 whatever their entries hold, and the field shows where they sit.
    const float position = k == kLeftEndKey ? 0.0f : k == kRightEndKey ? 1.0f : pblock->GetFloat(gradmain::positions, t, k);
    pblock->SetValue(gradmain::keyPos, t, position);
    gradientMainDesc().InvalidateUI(gradmain::keyCol);
    gradientMainDesc().InvalidateUI(gradmain::keyNum);
    gradientMainDesc().InvalidateUI(gradmain::keyPos);
}

// Greys out the controls that the current settings do not use. The settings are read from the
// block and not from the cached fields, because CreateParamDlg and SetThing call this without an
// Update first.
void VarnexGradient::enableControls() {
    IParamMap2* map = pblock ? pblock->GetMap() : nullptr;
    if (!map) return;
    const TimeValue t = currentTime();
    namespace P = gradmain;
    const int kind = pblock->GetInt(P::type, t);
    const bool distortion = pblock->GetInt(P::disOn, t) != 0;
    const int axis = pblock->GetInt(P::normalType, t);
    const int fall = pblock->GetInt(P::normalFunction, t);
    const bool selected = keys.selectedKey != -1;
    const bool random = kind == kTypeRandom;
    const bool normalOrDistance = kind == kTypeNormal || kind == kTypeDistance;

    for (ParamID id : {P::keyTex, P::keyPos, P::keyCol}) map->Enable(id, selected);
    for (ParamID id : {P::seed, P::randByObj, P::randByMat, P::randByPar, P::randByTile}) map->Enable(id, random);
    map->Enable(P::mapTex, kind == kTypeMap);
    map->Enable(P::disStr, distortion);
    map->Enable(P::disTex, distortion);
    map->Enable(P::normalType, normalOrDistance);
    map->Enable(P::normalFunction, kind == kTypeNormal);
    map->Enable(P::IOR, kind == kTypeNormal && fall == kFallFresnel);
    // The node matters only for the two axes that refer to an object. A distance gradient along
    // the view axis, for example, leaves normalType enabled and the node button grey.
    map->Enable(P::node, normalOrDistance && (axis == kAxisToObject || axis == kAxisObjectZ));
    map->Enable(P::gradientUVW, kind == kTypeUVW);
}

// The position before reverse is applied, or nothing when applyRange rejects v. EvalNormalPerturb
// uses it and handles reverse itself.
std::optional<float> VarnexGradient::rampPosition(ShadeContext& sc, float v) const {
    std::optional<float> f = applyRange(v, range);
    // The sample's time is asked only when the curve needs it.
    if (f && enableCurve) *f = curveValue(true, curveCtl, sc.CurTime(), *f);
    return f;
}

float VarnexGradient::distortionOffset(ShadeContext& sc) const {
    if (!disOn || !disTex) return 0.0f;
    const float m = disTex->EvalMono(sc);
    // A mono value of 0.5 means no shift, 0 shifts by +disStr and 1 by -disStr. With disStr 0.05,
    // a value of 0.75 gives (1 - 1.5) * 0.05 = -0.025.
    return (1.0f - 2.0f * m) * disStr;
}

// Two results are kept apart from the ramp: a sample rejected by the mapping or by the range is
// fully transparent black, not the colour of an end key. These early returns are not stored with
// keepResult, so a repeated call works them out again.
AColor VarnexGradient::EvalColor(ShadeContext& sc) {
    if (!sc.doMaps) return AColor(0, 0, 0, 0);
    AColor c;
    if (cachedResult(sc, this, c)) return c;
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    // Range, curve and reverse written out (rampPosition without the optional's round trip):
    // this is the map's inner loop.
    float v;
    if (type == kTypeUVW) {
        Point3 p;
        if (!xyz.MapPoint(sc, p)) return AColor(0, 0, 0, 0);
        v = gradientValue(gradientUVW, p);
    } else {
        v = sourceValue(sc);
    }
    // Added before the range is applied, so distortion can push a value out of the range or bring
    // one into it.
    if (disOn && disTex) v = v + distortionOffset(sc);
    const std::optional<float> position = applyRange(v, range);
    if (!position) return AColor(0, 0, 0, 0);
    float f = *position;
    if (enableCurve) f = curveValue(true, curveCtl, sc.CurTime(), f);
    // Comes after the curve, which therefore sees the unreversed position: if the curve turns 0.2
    // into 0.3, the keys are asked at 0.7.
    if (reverse) f = 1.0f - f;
    // The callback lets a key with a texture be coloured by evaluating that texture at this same
    // sample.
    c = keys.evalKeys(f, [&](Texmap* t) { return t->EvalColor(sc); });
    if (texout && !texout->leavesColours()) c = texout->Filter(c);
    // Stores the colour after the output filter, so a later hit in cachedResult can be returned as
    // it is.
    keepResult(sc, this, c);
    return c;
}

// Goes through EvalColor and so shares its stored result and output filter.
float VarnexGradient::EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }

// The height used for bump: the intensity of the ramp at f, without reverse, output filter or
// stored result. The slopes in EvalNormalPerturb are differences of these values.
float VarnexGradient::rampMono(ShadeContext& sc, float f) const {
    return Intens(keys.evalKeys(f, [&](Texmap* t) { return t->EvalColor(sc); }));
}

// Measures the slope of the ramp by stepping the mapped point a little along each of its three
// axes. Only the UVW source has such a point to move, so the other types give no bump.
Point3 VarnexGradient::EvalNormalPerturb(ShadeContext& sc) {
    if (type != kTypeUVW) return Point3(0, 0, 0);
    Point3 cached;
    if (cachedResult(sc, this, cached)) return cached;
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    Point3 p, b[3];
    if (!xyz.MapPointBasis(sc, p, b)) return Point3(0, 0, 0);
    // Sampled once and reused for the shifted points, so the slope comes from the gradient and not
    // from variations in the distortion map.
    const float delta = distortionOffset(sc);
    const std::optional<float> f = rampPosition(sc, gradientValue(gradientUVW, p) + delta);
    if (!f) return Point3(0, 0, 0);
    const float h = rampMono(sc, *f);
    float g[3];
    for (int k = 0; k < 3; ++k) {
        Point3 pk = p;
        pk[k] += kBumpStep;
        const std::optional<float> fk = rampPosition(sc, gradientValue(gradientUVW, pk) + delta);
        // A step that leaves the range has no height to compare with, so the whole bump is
        // dropped, not just this axis.
        if (!fk) return Point3(0, 0, 0);
        // With a height of 0.50 at the point and 0.52 after the step, the slope on this axis is
        // 0.02 * kBumpScale.
        g[k] = (rampMono(sc, *fk) - h) * kBumpScale;
    }
    // Carries the three slopes from mapping axes to the directions that MapPointBasis returned for
    // them.
    Point3 n = b[0] * g[0] + b[1] * g[1] + b[2] * g[2];
    // The slopes were measured on the unreversed ramp, so reverse enters here instead: it leaves
    // out the negation and mirrors the position, 0.2 becoming 0.8.
    if (!reverse) n = -n;
    const float x = reverse ? 1.0f - *f : *f;
    Point3 r = keys.perturbKeys(x, n, [&](Texmap* t) { return t->EvalNormalPerturb(sc); });
    if (texout && !texout->leavesVectors()) r = texout->Filter(r);
    keepResult(sc, this, r);
    return r;
}

ULONG VarnexGradient::LocalRequirements(int subMtlNum) { return varnex::mappingRequirements(xyz); }

// Only a render begun with flags 0 clears inEditor; other flags leave it as it was. RenderEnd sets
// it again in either case.
int VarnexGradient::RenderBegin(TimeValue t, ULONG flags) {
    if (flags == 0) inEditor = false;
    return 1;
}

int VarnexGradient::RenderEnd(TimeValue t) {
    inEditor = true;
    return 1;
}

ParamDlg* VarnexGradient::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* masterDlg = GetVarnexGradientDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    if (masterDlg && texout) {
        // The output rollout becomes a child of the master dialog. Its pointer is remembered
        // because SetDlgThing can recognise it only by comparing addresses.
        if (ParamDlg* outDlg = texout->CreateParamDlg(hwMtlEdit, imp)) {
            masterDlg->AddDlg(outDlg);
            lastOutputDlg = outDlg;
        }
    }
    gradientMainDesc().SetUserDlgProc(new VarnexGradientDlgProc(this));
    gradientCurveDesc().SetUserDlgProc(new VarnexCurveDlgProcGRADIENT(this));
    gradientMappingDesc().SetUserDlgProc(new VarnexXYZDlgProc());
    // Comes after the rollouts are created, since it returns at once while the block has no open
    // map.
    enableControls();
    return masterDlg;
}

// Points the shared output rollout at this map's output object when the editor moves to another
// gradient map. FALSE tells the host that the dialog was not handled here.
BOOL VarnexGradient::SetDlgThing(ParamDlg* dlg) {
    if (!dlg || dlg != lastOutputDlg || !texout) return FALSE;
    dlg->SetThing(texout);
    return TRUE;
}

void VarnexGradient::ActivateTexDisplay(BOOL onoff) {
    // Switching on needs no work here; the image is asked for in GetActiveTexHandle.
    if (!onoff) viewport.release();
}

DWORD_PTR VarnexGradient::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
    return viewport.handle(*this, t, thmaker);
}

// Forces a full Update at the current time, so that a key edit reaches the working copy, the ramp
// display and the rollout's fields at once.
void VarnexGradient::refresh() {
    ivalid.SetEmpty();
    Interval v = FOREVER;
    Update(currentTime(), v);
}

// Adds one entry to each table, keeping them the same length. Append returns the new count, hence
// the - 1 for the index. The submaps entry is given no texture. Callers must have checked that
// pblock is not null.
void VarnexGradient::appendKey(TimeValue t, const AColor& color, float position) {
    pblock->Append(gradmain::submaps);
    const int c = pblock->Append(gradmain::colors) - 1;
    const int p = pblock->Append(gradmain::positions) - 1;
    pblock->SetValue(gradmain::colors, t, color, c);
    pblock->SetValue(gradmain::positions, t, position, p);
}

void VarnexGradient::appendDefaultKeys(TimeValue t) {
    if (!pblock) return;
    appendKey(t, kBlack, 0.0f);
    appendKey(t, kWhite, 1.0f);
}

// New entries go to the end of the tables whatever their position, so table order is not position
// order. The colour is read from the ramp before the tables change, so the new key takes on what
// was visible at that place.
void VarnexGradient::addKey(float position) {
    if (!pblock) return;
    appendKey(currentTime(), keys.colorAt(position), position);
    refresh();
}

void VarnexGradient::moveKey(int number, float position) {
    if (pblock && number >= 0 && number < tableCount()) pblock->SetValue(gradmain::positions, currentTime(), position, number);
    // Runs even when the number was refused, which brings the display back to what the tables
    // hold.
    refresh();
}

// The two end keys cannot be removed. The same index is deleted from all three tables to keep them
// aligned, and later keys move down: after key 2 is removed, the old key 3 is number 2.
void VarnexGradient::removeKey(int number) {
    if (!pblock || number == kLeftEndKey || number == kRightEndKey) return;
    if (number >= 0 && number < tableCount()) {
        pblock->Delete(gradmain::submaps, number);
        pblock->Delete(gradmain::colors, number);
        pblock->Delete(gradmain::positions, number);
    }
    refresh();
}

void VarnexGradient::keySelected() {
    refresh();
    // The texture button needs its own redraw, because refreshKeyUI covers only colour, number and
    // position.
    gradientMainDesc().InvalidateUI(gradmain::keyTex);
}

// Unlike the other key edits this leaves the rebuild to the next Update.
void VarnexGradient::resetKeys() {
    appendDefaultKeys(currentTime());
    ivalid.SetEmpty();
}

void VarnexGradient::keyNumberEntered(TimeValue t) {
    if (!pblock) return;
    int k = pblock->GetInt(gradmain::keyNum, t);
    if (k > keys.keyCount() - 1) k = keys.keyCount() - 1;
    if (k < 0) k = 0;
    keys.selectedKey = k;
    refresh();
}

// For an end key the table entry is written, but the refresh sets the field back to 0 or 1, where
// that key sits.
void VarnexGradient::keyPositionEntered(TimeValue t) {
    const int k = keys.selectedKey;
    if (pblock && k >= 0 && k < tableCount())
        pblock->SetValue(gradmain::positions, t, pblock->GetFloat(gradmain::keyPos, t), k);
    refresh();
}

void VarnexGradient::keyColorChanged(TimeValue t) {
    const int k = keys.selectedKey;
    if (pblock && k >= 0 && k < tableCount()) {
        const Color c = pblock->GetColor(gradmain::keyCol, t);
        // The edited colour carries no alpha, so the key's old one is kept: a white key with alpha
        // 0.5 that is made red becomes (1, 0, 0, 0.5).
        const float alpha = pblock->GetAColor(gradmain::colors, t, k).a;
        pblock->SetValue(gradmain::colors, t, AColor(c, alpha), k);
    }
    refresh();
}

// Fills the drop-down lists when asked and then selects the entries matching the block. A
// parameter's value is used directly as the list index, so the strings must stand in the order of
// the constants.
void VarnexGradientDlgProc::selectLists(TimeValue t, HWND hWnd, bool fill) {
    struct List {
        int control;
        ParamID param;
        int count;
        int entries[12];
    };
    // The rows are matched by index with firstString below, where 0 means that the row's own
    // entries are used; a row added or moved here needs the same change there.
    static constexpr List lists[] = {
        {IDC_GRADIENT_TYPE, gradmain::type, kTypeCount,
         {IDS_GRADIENT_TYPE_UVW, IDS_GRADIENT_TYPE_NORMAL, IDS_GRADIENT_TYPE_DISTANCE, IDS_GRADIENT_TYPE_LIGHTING,
          IDS_GRADIENT_TYPE_MAP, IDS_GRADIENT_TYPE_RANDOM, IDS_GRADIENT_TYPE_AGE, IDS_GRADIENT_TYPE_SPEED,
          IDS_GRADIENT_TYPE_SIZE}},
        {IDC_GRADIENT_INTERPOLATION, gradmain::interpolation, kInterpCount,
         {IDS_GRADIENT_INTERP_FIRST, IDS_GRADIENT_INTERP_FIRST + 1, IDS_GRADIENT_INTERP_FIRST + 2,
          IDS_GRADIENT_INTERP_FIRST + 3, IDS_GRADIENT_INTERP_FIRST + 4}},
        {IDC_GRADIENT_UVW, gradmain::gradientUVW, kShapeCount,
         {IDS_GRADIENT_SHAPE_LINEAR, IDS_GRADIENT_SHAPE_RADIAL, IDS_GRADIENT_SHAPE_RECTANGLE,
          IDS_GRADIENT_SHAPE_DIAGONAL, IDS_GRADIENT_SHAPE_PONG, IDS_GRADIENT_SHAPE_SPIRAL, IDS_GRADIENT_SHAPE_SWEEP,
          IDS_GRADIENT_SHAPE_TARTAN, IDS_GRADIENT_SHAPE_SPHERICAL, IDS_GRADIENT_SHAPE_BOX}},
        {IDC_GRADIENT_NORMAL_TYPE, gradmain::normalType, kAxisCount, {}},
        {IDC_GRADIENT_NORMAL_FUNCTION, gradmain::normalFunction, kFallCount, {}},
        {IDC_GRADIENT_RANGE_LOOP, gradmain::rangeLoop, kRangeCount, {}},
    };
    // The last three lists run in order from their first string.
    static constexpr int firstString[] = {0, 0, 0, IDS_GRADIENT_AXIS_FIRST, IDS_GRADIENT_FALL_FIRST,
                                          IDS_GRADIENT_RANGE_FIRST};
    // Without a map or block the lists are still filled, but nothing is selected.
    IParamBlock2* pb = map_ ? map_->mainBlock() : nullptr;
    for (size_t i = 0; i < std::size(lists); ++i) {
        const List& l = lists[i];
        DialogControl* list = GetDlgItem(hWnd, l.control);
        if (!list) continue;
        if (fill) {
            if (firstString[i])
                fillListFrom(*list, firstString[i], l.count);
            else
                fillList(*list, l.entries, l.count);
        }
        if (pb) list->select(pb->GetInt(l.param, t));
    }
}

INT_PTR VarnexGradientDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                       LPARAM lParam) {
    switch (msg) {
    // The procedure owns the key editor control, and the map only borrows the pointer. A control
    // left from an earlier initialisation is deleted before a new one is made for the new window.
    case WM_INITDIALOG: {
        if (map_) {
            HostWindow* window = GetDlgItemWindow(hWnd, IDC_GRADIENT_KEYS);
            attachWindow(map_->keys, window);
            if (window) {
                delete control_;
                control_ = new GradientControl(window, &map_->keys);
                map_->control = control_;
            }
        }
        selectLists(t, hWnd, true);
        return TRUE;
    }
    case WM_SHOWWINDOW: selectLists(t, hWnd, false); return TRUE;
    // The map's borrowed pointer and the window kept in its keys are cleared along with the
    // control, so later repaints or edits do not reach a destroyed window.
    case WM_DESTROY:
        delete control_;
        control_ = nullptr;
        if (map_) {
            map_->control = nullptr;
            attachWindow(map_->keys, nullptr);
        }
        return TRUE;
    case CC_SPINNER_CHANGE:
    case WM_CUSTEDIT_ENTER:
    case CC_COLOR_CHANGE: {
        if (!map_) return FALSE;
        // The low word holds the control's number. The edit box and spinner of a field are treated
        // alike, and other controls are left to the default handling.
        switch (LOWORD(wParam)) {
        case IDC_GRADIENT_KEY_NUM_EDIT:
        case IDC_GRADIENT_KEY_NUM_SPIN: map_->keyNumberEntered(t); return TRUE;
        case IDC_GRADIENT_KEY_POS_EDIT:
        case IDC_GRADIENT_KEY_POS_SPIN: map_->keyPositionEntered(t); return TRUE;
        case IDC_GRADIENT_KEY_COLOR: map_->keyColorChanged(t); return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

// Moves the open rollout to another map. The old map is detached first, so that two maps never
// share the control; the new one then gets the control, its window and a repaint. An object of
// another class leaves the dialog without a map.
void VarnexGradientDlgProc::SetThing(ReferenceTarget* m) {
    if (map_) {
        map_->control = nullptr;
        attachWindow(map_->keys, nullptr);
    }
    map_ = dynamic_cast<VarnexGradient*>(m);
    if (!map_) return;
    map_->control = control_;
    // Null until WM_INITDIALOG has made the control; that message then attaches the keys itself.
    if (control_) {
        attachWindow(map_->keys, control_->GetHwnd());
        control_->setKeys(&map_->keys);
    }
    repaint(map_->keys);
    // The enabled state depends on this map's settings, which may differ from those of the map
    // shown before.
    map_->enableControls();
}

}  // namespace varnex
