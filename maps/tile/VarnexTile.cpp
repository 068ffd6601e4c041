#include "maps/tile/VarnexTile.h"

#include <cmath>
#include <optional>
#include <string>

#include "common/map_support.h"
#include "common/varnex_sc.h"
#include "host/core.h"
#include "host/ui.h"
#include "resources/varnex_noise/tile_ids.h"

namespace varnex {

namespace {

// Tile percentages let a joint move by up to half the neighbour (100 % gives 0.5); edge
// percentages change a mortar side by up to its whole half width (100 % gives 1).
constexpr float kTileVarFactor = 0.005f;
constexpr float kEdgeVarFactor = 0.01f;
// Upper limits applied after scaling, so percentages beyond 100 have no further effect: 150 % of
// tile variation gives 150 * 0.005 = 0.75 and is cut to 0.5.
constexpr float kTileVarCap = 0.5f;
constexpr float kEdgeVarCap = 1.0f;
// Amounts at or below this count as switched off when Update derives the record's "On" flags.
constexpr float kOnThreshold = 0.0001f;

constexpr float kSpinnerHigh = 1000000.0f;
constexpr float kSpinnerStep = 0.1f;

// Parameter whose rollout entry is redrawn when sub-map i is replaced: main-block IDs for 0
// to 4, map-parameter IDs for 5 and 6.
constexpr ParamID kSubTexParam[TILE_NUM_SUBTEXMAPS] = {tilemain::map1, tilemain::map2, tilemain::map3,
                                                       tilemain::map4, tilemain::map5, tilemaps::bmap1,
                                                       tilemaps::bmap2};

// String IDs of the slot names, indexed like subTex, so the order must match the sub-map numbers.
constexpr int kSubTexSlotName[TILE_NUM_SUBTEXMAPS] = {IDS_TILE_COLOR1,         IDS_TILE_COLOR2,
                                                      IDS_TILE_COLOR3,         IDS_TILE_DISTORTION_MAP,
                                                      IDS_TILE_DISTORTION_STRENGTH_MAP, IDS_TILE_BMAP1,
                                                      IDS_TILE_BMAP2};

// Lengths whose spinners follow the mapping's units.
constexpr ParamID kLengthSpinners[] = {tilemain::tileWidth, tilemain::tileheight, tilemain::edgeWidth,
                                       tilemain::edgeheight, tilemain::softenRad, tilemain::roundRad};

}  // namespace

VarnexTile::VarnexTile() {
    params.tilePattern = &pattern;
    // The bump of the map channel types sums the surface's own vectors of U and V.
    xyz.channelSurfaceBasis = true;
    GetVarnexTileDesc()->MakeAutoParamBlocks(this);
    Reset();
}

VarnexTile::~VarnexTile() { viewport.release(); }

// Puts the map back to its defaults at the current time. It also runs from the constructor, so it
// has to cope with an output stage that does not exist yet and with absent blocks.
void VarnexTile::Reset() {
    const TimeValue t = GetCOREInterface()->GetTime();

    // An existing output stage is reset in place and keeps its identity; only a map without one
    // gets a new object.
    if (texout)
        texout->Reset();
    else
        ReplaceReference(tileref::output, GetNewDefaultTextureOutput());

    // Sub-map i is reference i + 2, so slot 6 is reference 8. The literal must stay equal to
    // tileref::map1, from which GetReference and SetReference work out the slot.
    for (int i = 0; i < TILE_NUM_SUBTEXMAPS; ++i) DeleteReference(i + 2);

    if (pblock) {
        namespace P = tilemain;
        pblock->SetValue(P::color1, t, Color(1, 1, 1));
        pblock->SetValue(P::color2, t, Color(0, 0, 0));
        pblock->SetValue(P::color3, t, Color(0.5f, 0.5f, 0.5f));
        pblock->SetValue(P::map1Enabled, t, true);
        pblock->SetValue(P::map2Enabled, t, true);
        pblock->SetValue(P::map3Enabled, t, true);
        pblock->SetValue(P::lockEdge, t, true);
        // Styles count from 0 in the order of bondStyleNames, which makes 3 the Stretcher Bond.
        pblock->SetValue(P::style, t, 3);
        pblock->SetValue(P::size, t, 1.0f);
        pblock->SetValue(P::tileWidth, t, 4.0f);
        pblock->SetValue(P::tileheight, t, 2.0f);
        pblock->SetValue(P::edgeWidth, t, 0.1f);
        pblock->SetValue(P::edgeheight, t, 0.1f);
        pblock->SetValue(P::tileWidth2, t, 0.0f);
        pblock->SetValue(P::tileheight2, t, 0.0f);
        pblock->SetValue(P::edgeWidth2, t, 0.0f);
        pblock->SetValue(P::edgeheight2, t, 0.0f);
        pblock->SetValue(P::soften, t, 2);
        pblock->SetValue(P::softenRad, t, 0.1f);
        pblock->SetValue(P::pb_round, t, true);
        pblock->SetValue(P::roundRad, t, 0.1f);
        pblock->SetValue(P::mapUV, t, false);
        pblock->SetValue(P::uvChannel, t, 1);
        pblock->SetValue(P::pb_randX, t, 0.0f);
        pblock->SetValue(P::pb_randY, t, 0.0f);
        pblock->SetValue(P::pb_randSX, t, 0.0f);
        pblock->SetValue(P::pb_randSY, t, 0.0f);
        pblock->SetValue(P::pb_lock, t, true);
        pblock->SetValue(P::rotUV, t, 0);
        // Stored in degrees; Update converts it to radians for the record.
        pblock->SetValue(P::pb_randRot, t, 180.0f);
        pblock->SetValue(P::pb_flipX, t, true);
        pblock->SetValue(P::pb_flipY, t, true);
        pblock->SetValue(P::pb_randZ, t, true);
        pblock->SetValue(P::pb_center, t, false);
        pblock->SetValue(P::pb_center_channel, t, 2);
        pblock->SetValue(P::distortionStr, t, 0.1f);
        pblock->SetValue(P::useDistortion, t, false);
        // Update parses this text only while the style is the custom one; under the default style
        // it is merely stored.
        pblock->SetValue(P::pattern, t, kDefaultPatternText);
    }
    if (mapBlock) {
        mapBlock->SetValue(tilemaps::bmap1Enabled, t, true);
        mapBlock->SetValue(tilemaps::bmap2Enabled, t, true);
    }
    xyz.ResetMapping(xyzBlock, ivalid, XYZ_CHANNEL_REAL_WORLD, XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE);
    // The cached fields still hold the old values here, so the interval is emptied to force a full
    // read at the next Update.
    ivalid.SetEmpty();
}

// Sub-animations share the numbering of the references. A number that is neither a block, the
// output stage nor a sub-map slot yields an empty name.
TSTR VarnexTile::SubAnimName(int i) {
    switch (i) {
    case tileref::mapping: return resourceText(IDS_TILE_COORDINATES);
    case tileref::params: return resourceText(IDS_TILE_PARAMETERS);
    case tileref::output: return resourceText(IDS_TILE_OUTPUT);
    case tileref::mapParams: return resourceText(IDS_TILE_MAP_PARAMETERS);
    default: {
        const int slot = subTexSlot(i, tileref::map1, TILE_NUM_SUBTEXMAPS);
        return slot >= 0 ? GetSubTexmapTVName(slot) : TSTR();
    }
    }
}

// The index counts through this list, main block first, and is not a reference number; code that
// needs a reference must go through tileref instead.
IParamBlock2* VarnexTile::GetParamBlock(int i) { return blockAt({pblock, mapBlock, xyzBlock}, i); }

IParamBlock2* VarnexTile::GetParamBlockByID(BlockID id) { return blockByID({pblock, mapBlock, xyzBlock}, id); }

// An index outside the four named references and the sub-map range gives null.
RefTargetHandle VarnexTile::GetReference(int i) {
    switch (i) {
    case tileref::mapping: return xyzBlock;
    case tileref::params: return pblock;
    case tileref::output: return texout;
    case tileref::mapParams: return mapBlock;
    default: {
        const int slot = subTexSlot(i, tileref::map1, TILE_NUM_SUBTEXMAPS);
        return slot >= 0 ? subTex[slot] : nullptr;
    }
    }
}

// Stores the pointer and does nothing else: the cache is not invalidated here, so callers such as
// SetSubTexmap and Clone empty ivalid themselves. A target that is not a TextureOutput leaves
// texout null, which the evaluation methods and Update check for.
void VarnexTile::SetReference(int i, RefTargetHandle rtarg) {
    switch (i) {
    case tileref::mapping: xyzBlock = asParamBlock(rtarg); break;
    case tileref::params: pblock = asParamBlock(rtarg); break;
    case tileref::output: texout = dynamic_cast<TextureOutput*>(rtarg); break;
    case tileref::mapParams: mapBlock = asParamBlock(rtarg); break;
    default: {
        const int slot = subTexSlot(i, tileref::map1, TILE_NUM_SUBTEXMAPS);
        if (slot >= 0) subTex[slot] = toTexmap(rtarg);
        break;
    }
    }
}

Texmap* VarnexTile::GetSubTexmap(int i) { return i >= 0 && i < TILE_NUM_SUBTEXMAPS ? subTex[i] : nullptr; }

// Out-of-range slots are ignored. The assignment goes through ReplaceReference rather than writing
// subTex directly, so that the reference system knows about the new map.
void VarnexTile::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= TILE_NUM_SUBTEXMAPS) return;
    ReplaceReference(i + 2, m);
    // Slots 0 to 4 have their buttons in the main rollout, 5 and 6 in the map-parameter rollout.
    // The IDs in kSubTexParam belong to different blocks, so each must go to its own description:
    // slot 5 redraws bmap1 through tileMapParamsDesc.
    if (i < 5)
        tileMainDesc().InvalidateUI(kSubTexParam[i]);
    else
        tileMapParamsDesc().InvalidateUI(kSubTexParam[i]);
    // bmapActive depends on which maps are assigned, so it has to be worked out again by the next
    // Update.
    ivalid.SetEmpty();
}

TSTR VarnexTile::GetSubTexmapSlotName(int i) {
    return i >= 0 && i < TILE_NUM_SUBTEXMAPS ? resourceText(kSubTexSlotName[i]) : TSTR();
}

// Any change message drops the cache, even one that arrives without a target, because ivalid is
// emptied before the null check. Sub-maps, the output stage and the map-parameter block need
// nothing more; the main and mapping blocks are also passed to blockChanged with their description
// and the viewport image.
RefResult VarnexTile::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                       RefMessage message, bool propagate) {
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid.SetEmpty();
    if (!hTarget) return REF_SUCCEED;
    if (hTarget == pblock)
        blockChanged(*pblock, tileMainDesc(), viewport);
    else if (hTarget == xyzBlock)
        blockChanged(*xyzBlock, tileMappingDesc(), viewport);
    return REF_SUCCEED;
}

// The constructor has already given the copy its own default blocks and output stage, which are
// replaced here by clones made through remap. The copy's record points at its own pattern, also
// set by the constructor, so the two maps never share one.
RefTargetHandle VarnexTile::Clone(RemapDir& remap) {
    auto* m = new VarnexTile();
    m->copyBase(*this);
    m->ReplaceReference(tileref::mapping, remap.CloneRef(xyzBlock));
    m->ReplaceReference(tileref::output, remap.CloneRef(texout));
    m->ReplaceReference(tileref::params, remap.CloneRef(pblock));
    m->ReplaceReference(tileref::mapParams, remap.CloneRef(mapBlock));
    cloneSubTexmaps(*m, subTex, tileref::map1, remap);
    // The copy's cached fields do not yet reflect the cloned blocks, so its first Update must read
    // them.
    m->ivalid.SetEmpty();
    BaseClone(this, m, remap);
    return m;
}

// Refreshes the cache if t lies outside the interval it was read for, then narrows the caller's
// interval by the cache's own. Without a main block it returns early and leaves both untouched.
void VarnexTile::Update(TimeValue t, Interval& valid) {
    if (!pblock) return;
    if (!ivalid.InInterval(t)) {
        // Starts at the widest interval; the reads below are handed ivalid to narrow it, so one
        // animated parameter shortens the life of the whole cache.
        ivalid = FOREVER;
        if (texout) texout->Update(t, ivalid);
        updateSubTexmaps(subTex, t, ivalid);

        namespace P = tilemain;
        Color c;
        pblock->GetValue(P::color1, t, c, ivalid);
        color1 = c.Clamped();
        pblock->GetValue(P::color2, t, c, ivalid);
        color2 = c.Clamped();
        pblock->GetValue(P::color3, t, c, ivalid);
        color3 = c.Clamped();
        pblock->GetValue(P::map1Enabled, t, map1Enabled, ivalid);
        pblock->GetValue(P::map2Enabled, t, map2Enabled, ivalid);
        pblock->GetValue(P::map3Enabled, t, map3Enabled, ivalid);
        pblock->GetValue(P::lockEdge, t, lockEdge, ivalid);
        pblock->GetValue(P::style, t, params.style, ivalid);
        pblock->GetValue(P::size, t, size, ivalid);
        pblock->GetValue(P::tileWidth, t, params.tileWidth, ivalid);
        pblock->GetValue(P::tileheight, t, params.tileheight, ivalid);
        pblock->GetValue(P::edgeWidth, t, params.edgeWidth, ivalid);
        pblock->GetValue(P::edgeheight, t, params.edgeheight, ivalid);
        // The block stores these four as percentages while the record wants fractions, so they
        // pass through locals and are scaled further down.
        float tileWidthPct = 0.0f, tileHeightPct = 0.0f, edgeWidthPct = 0.0f, edgeHeightPct = 0.0f;
        pblock->GetValue(P::tileWidth2, t, tileWidthPct, ivalid);
        pblock->GetValue(P::tileheight2, t, tileHeightPct, ivalid);
        pblock->GetValue(P::edgeWidth2, t, edgeWidthPct, ivalid);
        pblock->GetValue(P::edgeheight2, t, edgeHeightPct, ivalid);
        pblock->GetValue(P::soften, t, params.soften, ivalid);
        pblock->GetValue(P::softenRad, t, params.softenRad, ivalid);
        pblock->GetValue(P::pb_round, t, params.pb_round, ivalid);
        pblock->GetValue(P::roundRad, t, params.roundRad, ivalid);
        pblock->GetValue(P::pb_auto, t, params.pb_auto, ivalid);
        pblock->GetValue(P::mapUV, t, params.mapUV, ivalid);
        pblock->GetValue(P::uvChannel, t, uvChannel, ivalid);
        pblock->GetValue(P::pb_randX, t, params.pb_randX, ivalid);
        pblock->GetValue(P::pb_randY, t, params.pb_randY, ivalid);
        pblock->GetValue(P::pb_randSX, t, params.pb_randSX, ivalid);
        pblock->GetValue(P::pb_randSY, t, params.pb_randSY, ivalid);
        pblock->GetValue(P::pb_lock, t, params.pb_lock, ivalid);
        pblock->GetValue(P::rotUV, t, params.rotUV, ivalid);
        float randRotDegrees = 0.0f;
        pblock->GetValue(P::pb_randRot, t, randRotDegrees, ivalid);
        pblock->GetValue(P::pb_flipX, t, params.pb_flipX, ivalid);
        pblock->GetValue(P::pb_flipY, t, params.pb_flipY, ivalid);
        pblock->GetValue(P::pb_randZ, t, pb_randZ, ivalid);
        pblock->GetValue(P::pb_center, t, params.pb_center, ivalid);
        pblock->GetValue(P::pb_center_channel, t, pb_center_channel, ivalid);
        pblock->GetValue(P::distortionStr, t, distortionStr, ivalid);
        pblock->GetValue(P::useDistortion, t, useDistortion, ivalid);
        const char* text = nullptr;
        pblock->GetValue(P::pattern, t, text, ivalid);
        // A std::string cannot be built from a null pointer, so a missing text is replaced by an
        // empty one.
        const std::string patternText = text ? text : "";

        if (mapBlock) {
            mapBlock->GetValue(tilemaps::bmap1Enabled, t, bmap1Enabled, ivalid);
            mapBlock->GetValue(tilemaps::bmap2Enabled, t, bmap2Enabled, ivalid);
        }
        // Has to follow the reads of bmap1Enabled and bmap2Enabled, since activeMap consults those
        // switches.
        bmapActive = activeMap(5) != nullptr || activeMap(6) != nullptr;
        xyz.UpdateMapping(xyzBlock, t, ivalid);

        // The herringbone layout reads no pattern, so style 1 keeps the one in memory.
        if (params.style == kStyleCustom)
            pattern.parsePattern(patternText);
        else if (params.style >= kFirstPresetStyle && params.style < kBondStyleCount)
            pattern.setPreset(params.style - kFirstPresetStyle);
        params.tilePattern = &pattern;

        // With 40 % width variation the fraction is 40 * 0.005 = 0.2. For a tile width of 4 the
        // maximum below becomes (0.2 * 2 + 1) * 4 = 5.6.
        params.tileHeightVar = tileHeightPct * kTileVarFactor;
        params.tileWidthVar = tileWidthPct * kTileVarFactor;
        params.edgeHeightVar = edgeHeightPct * kEdgeVarFactor;
        params.edgeWidthVar = edgeWidthPct * kEdgeVarFactor;
        params.pb_randRot = randRotDegrees * DEG_TO_RAD_F;
        // The caps must come before the maximum sizes, which are computed from the capped
        // fractions; at the cap of 0.5 a tile can be at most twice its nominal size.
        if (params.tileHeightVar > kTileVarCap) params.tileHeightVar = kTileVarCap;
        if (params.tileWidthVar > kTileVarCap) params.tileWidthVar = kTileVarCap;
        if (params.edgeHeightVar > kEdgeVarCap) params.edgeHeightVar = kEdgeVarCap;
        if (params.edgeWidthVar > kEdgeVarCap) params.edgeWidthVar = kEdgeVarCap;
        // Herringbone tiles are half as high as they are wide, so a width of 4 gives 4 by 2. Tile
        // height and the tile variations play no part, which is why applyEnableStates greys them
        // out for this style.
        if (params.style == kStyleHerringbone) {
            params.maxTileHeight = params.tileWidth * 0.5f;
            params.maxTileWidth = params.tileWidth;
        } else {
            params.maxTileHeight = (params.tileHeightVar * 2.0f + 1.0f) * params.tileheight;
            params.maxTileWidth = (params.tileWidthVar * 2.0f + 1.0f) * params.tileWidth;
        }
        // Edge variation is tested after scaling, but the random size and offset as the block
        // stores them. An edge value of 0.005 % becomes 0.00005 and counts as off, whereas a
        // pb_randX of 0.005 counts as on.
        params.edgeWidthVarOn = params.edgeWidthVar > kOnThreshold;
        params.edgeHeightVarOn = params.edgeHeightVar > kOnThreshold;
        params.randSizeOn = params.pb_randSX > kOnThreshold || params.pb_randSY > kOnThreshold;
        params.randOffsetOn = params.pb_randX > kOnThreshold || params.pb_randY > kOnThreshold;

        // An animated switch can change with time, so an open rollout is brought up to date
        // whenever the cache is.
        if (pblock->GetMap()) applyEnableStates(t);
    }
    valid &= ivalid;
}

// The local interval only satisfies Update's signature. The answer is ivalid, which covers the
// blocks, the sub-maps and the output stage as of time t.
Interval VarnexTile::Validity(TimeValue t) {
    Interval v = FOREVER;
    Update(t, v);
    return ivalid;
}

// Reads the blocks rather than the cached fields, because the dialog code calls it at moments when
// Update need not have run. Without an open rollout there is nothing to do.
void VarnexTile::applyEnableStates(TimeValue t) {
    IParamMap2* map = pblock ? pblock->GetMap() : nullptr;
    if (!map) return;
    namespace P = tilemain;
    const int softenKind = pblock->GetInt(P::soften, t);
    const bool round = pblock->GetInt(P::pb_round, t) != 0;
    const bool herringbone = pblock->GetInt(P::style, t) == kStyleHerringbone;
    const bool tileMapping = pblock->GetInt(P::mapUV, t) != 0;
    const bool sizeLocked = pblock->GetInt(P::pb_lock, t) != 0;
    const bool randomRotation = pblock->GetInt(P::rotUV, t) == kRotRandom;
    const bool centre = pblock->GetInt(P::pb_center, t) != 0;
    const bool edgeLocked = pblock->GetInt(P::lockEdge, t) != 0;
    const bool distortion = pblock->GetInt(P::useDistortion, 0) != 0;

    map->Enable(P::softenRad, softenKind != kSoftenNone);
    map->Enable(P::roundRad, round);
    for (ParamID id : {P::tileheight, P::tileWidth2, P::tileheight2}) map->Enable(id, !herringbone);
    for (ParamID id : {P::uvChannel, P::pb_auto, P::rotUV, P::pb_randX, P::pb_randY, P::pb_randSX, P::pb_lock, P::pb_flipX, P::pb_flipY})
        map->Enable(id, tileMapping);
    map->Enable(P::pb_randSY, tileMapping && !sizeLocked);
    map->Enable(P::pb_randRot, tileMapping && randomRotation);
    map->Enable(P::pb_center_channel, centre);
    // While the edge is locked, secondMap and secondColor take the edge's map and colour, so the
    // controls of colour #2 would have no effect.
    for (ParamID id : {P::color3, P::map3, P::map3Enabled}) map->Enable(id, !edgeLocked);
    for (ParamID id : {P::distortionStr, P::map4, P::map5}) map->Enable(id, distortion);

    // Real-world channels and object or world space are lengths in scene units; the 2D
    // channel and the screen are plain numbers.
    const int type = xyzBlock ? xyzBlock->GetInt(xyz_map, t) : xyz.type;
    const bool worldUnits = type == XYZ_CHANNEL_REAL_WORLD || type == XYZ_OBJECT || type == XYZ_WORLD;
    const HWND hWnd = map->GetHWnd();
    for (ParamID id : kLengthSpinners) {
        map->SetRange(id, 0.0f, kSpinnerHigh);
        const ParamDef* def = tileMainDesc().FindParamDef(id);
        if (!def) continue;
        const float value = pblock->GetFloat(id, t);
        // One parameter can own several controls. Those found in the window get the range, step,
        // unit flag and current value; IDs without a control are skipped.
        for (int ctrl : def->ctrlIDs) {
            if (DialogControl* c = GetDlgItem(hWnd, ctrl)) {
                c->low = 0.0f;
                c->high = kSpinnerHigh;
                c->step = kSpinnerStep;
                c->worldUnits = worldUnits;
                c->value = value;
            }
        }
    }
}

// Slots 3 and 4 have no switch of their own and fall to the default; distortion as a whole is
// gated by useDistortion. The index is not checked, so callers must pass 0 to 6.
Texmap* VarnexTile::activeMap(int i) const {
    Texmap* m = subTex[i];
    if (!m) return nullptr;
    switch (i) {
    case 0: return map1Enabled ? m : nullptr;
    case 1: return map2Enabled ? m : nullptr;
    case 2: return map3Enabled ? m : nullptr;
    case 5: return bmap1Enabled ? m : nullptr;
    case 6: return bmap2Enabled ? m : nullptr;
    default: return m;
    }
}

// The returned reference points either at the cached record or into scratch, so the caller's
// scratch must live as long as the reference is used.
const TileParams& VarnexTile::samplePoint(ShadeContext& sc, std::optional<TileParams>& scratch, Point3& p,
                                           Point3* basis) const {
    const TileParams* tp = &params;
    if (bmapActive) {
        // The cached record serves all samples and this method is const, so the radii for one
        // sample go into a private copy.
        scratch.emplace(params);
        // One active map is enough to get here, so each call passes its own switch as well; the
        // other map may be unassigned or off.
        scratch->softenRad = drivenValue(sc, params.softenRad, subTex[5], bmap1Enabled);
        scratch->roundRad = drivenValue(sc, params.roundRad, subTex[6], bmap2Enabled);
        tp = &*scratch;
    }

    // A point that tiling mode None rejects is still looked up, from the point as mapped.
    p = Point3(0, 0, 0);
    if (basis)
        xyz.MapPointBasis(sc, p, basis);
    else
        xyz.MapPoint(sc, p);

    // The displacement is added before the division by size, so it is in the units of the mapped
    // point: with a size of 2, a shift of 0.1 moves the lookup by 0.05.
    if (useDistortion) p += distortionDisplacement(sc, distortionStr, subTex[3], subTex[4]);

    // A size of 0 (or NaN) would scale every point to infinity, where no tile can be found;
    // the point is then used unscaled, as if the size were 1.
    const float f = std::fabs(size) > 0.0f ? 1.0f / size : 1.0f;
    // Dividing the point enlarges the pattern: with a size of 2, position 6 is looked up at 3, so
    // every tile covers twice the distance.
    p = p * f;
    return *tp;
}

// The wrapper lives only for the duration of eval, so eval must not keep a reference to the
// context it is given.
template <class Eval>
void VarnexTile::withTileContext(ShadeContext& sc, const TileHit& h, Eval eval) const {
    if (!params.mapUV && !pb_randZ && !params.pb_center) {
        eval(sc);
        return;
    }
    VarnexSC wrapper(sc);
    fillTileContext(wrapper, h);
    eval(wrapper);
}

// Each tile channel is independent of the others, and a field whose switch is off is left as the
// wrapper's constructor set it.
void VarnexTile::fillTileContext(VarnexSC& wrapper, const TileHit& h) const {
    if (params.mapUV) {
        wrapper.point = h.uvw;
        wrapper.pointChannel = uvChannel;
    }
    if (params.pb_center) {
        wrapper.point2 = h.tileCenter;
        wrapper.point2Channel = pb_center_channel;
    }
    if (pb_randZ) {
        wrapper.hasTileNumber = true;
        wrapper.tileNumber = static_cast<float>(h.tileId);
    }
    wrapper.shareFrames();
}

// A cached result ends the call before any lookup or sub-map runs. What keepResult stores at the
// end has already been through the output stage, so a hit must not be filtered again.
AColor VarnexTile::EvalColor(ShadeContext& sc) {
    if (!sc.doMaps) return AColor(0, 0, 0, 1);
    AColor c;
    if (cachedResult(sc, this, c)) return c;
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    std::optional<TileParams> scratch;
    Point3 p;
    const TileParams& tp = samplePoint(sc, scratch, p, nullptr);
    const TileHit h = lookupTile(p, tp);

    // A shade below -0.5 marks mortar. Its map gets the incoming context, since there is no tile
    // whose UVW, centre or number could be passed on.
    if (h.shade < -0.5f) {
        Texmap* edge = activeMap(1);
        c = edge ? edge->EvalColor(sc) : AColor(color2, 1.0f);
    } else {
        Texmap* first = activeMap(0);
        Texmap* second = secondMap();
        // Both start as flat colours, and each is overwritten only if its map is active; with
        // neither map active no context has to be prepared at all.
        AColor a(color1, 1.0f), b(secondColor(), 1.0f);
        if (first || second)
            withTileContext(sc, h, [&](ShadeContext& tileSC) {
                if (first) a = first->EvalColor(tileSC);
                if (second) b = second->EvalColor(tileSC);
            });
        // The shade weighs the first colour against the second: at 0.75 the result is three
        // quarters a and one quarter b, at 1 it is a alone.
        c = a * h.shade + b * (1.0f - h.shade);
    }
    if (texout && !texout->leavesColours()) c = texout->Filter(c);
    keepResult(sc, this, c);
    return c;
}

// Goes through EvalColor, so the grey value shares its cached result and its output filtering.
float VarnexTile::EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }

// Takes forward differences of the border shade: one lookup at the point and one a small step away
// along each axis. The slope is then scaled by the brightness difference of the two tile colours,
// and the sub-maps' own bumps are added.
Point3 VarnexTile::EvalNormalPerturb(ShadeContext& sc) {
    if (!sc.doMaps) return Point3(0, 0, 0);
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());

    std::optional<TileParams> scratch;
    Point3 p, D[3];
    const TileParams& tp = samplePoint(sc, scratch, p, D);
    const TileHit h0 = lookupTile(p, tp);

    // The mortar's bump is the edge map's, unfiltered; it is also the answer when any
    // neighbour of the difference falls on the mortar.
    auto edgeBump = [&] {
        Texmap* edge = activeMap(1);
        return edge ? edge->EvalNormalPerturb(sc) : Point3(0, 0, 0);
    };
    if (h0.shade < 0.0f) return edgeBump();

    Point3 n;
    const int type = xyz.type;
    // These mappings are three-dimensional and need a step along each of the three basis vectors;
    // the others need only steps in u and v.
    if (type == XYZ_OBJECT || type == XYZ_WORLD || type == XYZ_SCREEN) {
        float hk[3];
        for (int k = 0; k < 3; ++k) {
            const TileHit h = lookupTile(p + D[k] * kBumpStep, tp);
            // A difference between a tile's shade and the negative mortar value would be a
            // meaningless slope, so the first neighbour on mortar ends the calculation.
            if (h.shade < 0.0f) return edgeBump();
            hk[k] = h.shade;
        }
        const Point3 g((hk[0] - h0.shade) * kBumpScale, (hk[1] - h0.shade) * kBumpScale,
                       (hk[2] - h0.shade) * kBumpScale);
        // The gradient is assembled in object axes and has to be converted to the shading
        // context's space before it can be combined with the sub-maps' bumps.
        n = -sc.VectorFromNoScale(g, REF_OBJECT);
    } else {
        const TileHit h1 = lookupTile(p + Point3(kBumpStep, 0.0f, 0.0f), tp);
        if (h1.shade < 0.0f) return edgeBump();
        const TileHit h2 = lookupTile(p + Point3(0.0f, kBumpStep, 0.0f), tp);
        if (h2.shade < 0.0f) return edgeBump();
        const float du = (h1.shade - h0.shade) * kBumpScale;
        const float dv = (h2.shade - h0.shade) * kBumpScale;
        // The slopes in u and v are turned into a vector by the first two basis vectors that
        // samplePoint filled in.
        n = D[0] * du + D[1] * dv;
    }

    Texmap* first = activeMap(0);
    Texmap* second = secondMap();
    // Brightness of the two tile colours, replaced by the map's value where one is active. If both
    // are equal, m - l is 0 and the tile border adds no bump of its own.
    float l = colorMono(color1), m = colorMono(secondColor());
    Point3 PA(0, 0, 0), PB(0, 0, 0);
    if (first || second)
        withTileContext(sc, h0, [&](ShadeContext& tileSC) {
            if (first) l = first->EvalMono(tileSC);
            if (second) m = second->EvalMono(tileSC);
            if (first) PA = first->EvalNormalPerturb(tileSC);
            if (second) PB = second->EvalNormalPerturb(tileSC);
        });
    // The sub-maps' bumps are weighted the other way round from the colours: the second
    // colour's by the shade, the first colour's by 1 - shade. Kept as the map has always drawn it.
    Point3 r = n * (m - l) + PB * h0.shade + PA * (1.0f - h0.shade);
    if (texout && !texout->leavesVectors()) r = texout->Filter(r);
    return r;
}

ULONG VarnexTile::LocalRequirements(int subMtlNum) { return mappingRequirements(xyz); }

// The dialogs are opened first, because applyEnableStates at the end works on the open rollout and
// does nothing without it. A null imp is allowed and makes it use the current scene time.
ParamDlg* VarnexTile::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* masterDlg = GetVarnexTileDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    addOutputRollout(masterDlg, texout, hwMtlEdit, imp);
    tileMainDesc().SetUserDlgProc(new VarnexTileDlgProc(this));
    tileMappingDesc().SetUserDlgProc(new VarnexXYZDlgProc());
    applyEnableStates(imp ? imp->GetTime() : GetCOREInterface()->GetTime());
    return masterDlg;
}

BOOL VarnexTile::SetDlgThing(ParamDlg* dlg) { return handOverOutputRollout(dlg, texout); }

// Switching on needs no work here, as the image is requested through GetActiveTexHandle; switching
// off lets go of the held one.
void VarnexTile::ActivateTexDisplay(BOOL onoff) {
    if (!onoff) viewport.release();
}

DWORD_PTR VarnexTile::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
    return viewport.handle(*this, t, thmaker);
}

INT_PTR VarnexTileDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                   LPARAM lParam) {
    // Each list with the string of its first entry; the entries follow in list order.
    struct List {
        int control;
        ParamID param;
        int firstString;
        int count;
    };
    static constexpr List lists[] = {
        {IDC_TILE_STYLE, tilemain::style, IDS_TILE_STYLE_FIRST, kTileStyleEntries},
        {IDC_TILE_SOFTEN, tilemain::soften, IDS_TILE_SOFTEN_FIRST, kTileSoftenEntries},
        {IDC_TILE_ROT_UV, tilemain::rotUV, IDS_TILE_ROT_FIRST, kTileRotEntries},
        {IDC_TILE_AUTO, tilemain::pb_auto, IDS_TILE_AUTO_FIRST, kTileAutoEntries},
    };
    // Lists need attention when the window is created and when it is shown; every other message is
    // reported as unhandled.
    if (msg != WM_INITDIALOG && msg != WM_SHOWWINDOW) return FALSE;
    if (msg == WM_INITDIALOG) {
        for (int id : {IDC_TILE_LOCK_EDGE, IDC_TILE_LOCK_SIZE}) {
            if (DialogControl* lock = GetDlgItem(hWnd, id)) lock->setText("L");
        }
    }
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    for (const List& l : lists) {
        DialogControl* list = GetDlgItem(hWnd, l.control);
        if (!list) continue;
        // Entries are added once, at creation. A later show message only selects again, since
        // repeating the fill would touch lists that already have their entries.
        if (msg == WM_INITDIALOG) fillListFrom(*list, l.firstString, l.count);
        // The stored value is used directly as the list position, so the parameter's values must
        // run from 0 in the order of the list strings. Without a block the lists are filled but
        // nothing is selected.
        if (pb) list->select(pb->GetInt(l.param, t));
    }
    return TRUE;
}

// The cast is unchecked, so m must be a VarnexTile or null. Null just clears the held map and
// leaves the controls as they are.
void VarnexTileDlgProc::SetThing(ReferenceTarget* m) {
    map_ = static_cast<VarnexTile*>(m);
    if (map_) map_->applyEnableStates(GetCOREInterface()->GetTime());
}

}  // namespace varnex
