// The tile map: maps a sample to texture space, optionally displaces the point, divides it by
// the size and looks up the tile under it in the current bond pattern (or the herringbone
// layout). Mortar shows the edge colour; a tile mixes colour #1 with the edge colour (or with
// colour #2 when the edge is unlocked) by its border shade. Tile samples can hand their
// colour sub-maps the per-tile UVW, the tile centre and the tile number (channel 99).
#pragma once

#include <optional>

#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/texture_output.h"
#include "maps/tile/bond_pattern.h"
#include "maps/tile/tile_lookup.h"
#include "maps/tile/tile_params.h"

namespace varnex {

class VarnexSC;

class VarnexTile : public Texmap {
public:
    VarnexTile();
    ~VarnexTile() override;
    VarnexTile(const VarnexTile&) = delete;
    VarnexTile& operator=(const VarnexTile&) = delete;

    // Animatable.
    void GetClassName(TSTR& s) override { s = "VarnexTile"; }
    Class_ID ClassID() override { return VARNEX_TILE_CLASS_ID; }
    int NumSubs() override { return tileref::count; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 3; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // References.
    int NumRefs() override { return tileref::count; }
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

    // Sub-maps: 0 map1 (colour #1), 1 map2 (edge), 2 map3 (colour #2), 3 map4 (distortion),
    // 4 map5 (distortion strength), 5 bmap1 (soften radius), 6 bmap2 (round radius).
    int NumSubTexmaps() override { return TILE_NUM_SUBTEXMAPS; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    int SubTexmapOn(int i) override { return 1; }
    TSTR GetSubTexmapSlotName(int i) override;
    BOOL SetDlgThing(ParamDlg* dlg) override;

    // Greys out the controls of the open main rollout that do not apply, reading the main
    // block at t (useDistortion at time 0), and sets up the length spinners in scene units
    // for the real-world, object and world mappings.
    void applyEnableStates(TimeValue t);

    TextureOutput* textureOutput() const { return texout; }
    const XYZMapping& mapping() const { return xyz; }
    const TilePattern& bondPattern() const { return pattern; }
    const TileParams& tileParams() const { return params; }
    bool holdsViewportImage() const { return viewport.held(); }

    // Cached at Update.
    Color color1{1, 1, 1}, color2{0, 0, 0}, color3{0.5f, 0.5f, 0.5f};
    bool map1Enabled = true, map2Enabled = true, map3Enabled = true;
    bool lockEdge = true;
    float size = 1.0f;
    bool useDistortion = false;
    float distortionStr = 0.1f;
    int uvChannel = 1;
    bool pb_randZ = true;
    int pb_center_channel = 2;
    bool bmap1Enabled = true, bmap2Enabled = true;
    // bmap1 or bmap2 is assigned and switched on: only then does a sample scale its radii.
    bool bmapActive = false;

private:
    // The record of one sample and its texture-space point, displaced and divided by the
    // size; with the bump basis when basis is given. The record is the cached one, or, while a
    // driving map is active, a copy in scratch with the radii it scales.
    const TileParams& samplePoint(ShadeContext& sc, std::optional<TileParams>& scratch, Point3& p,
                                  Point3* basis) const;
    // Calls eval with the context the sub-maps of tile hit h see: a wrapper answering the tile
    // channels that are on, or the incoming context itself when none is, in which case no
    // wrapper is made (a copy of the context per sample).
    template <class Eval>
    void withTileContext(ShadeContext& sc, const TileHit& h, Eval eval) const;
    // Fills the wrapper with the tile channels of hit h that are on.
    void fillTileContext(VarnexSC& wrapper, const TileHit& h) const;
    // The sub-map of slot i when it is assigned and its switch is on, else none.
    Texmap* activeMap(int i) const;
    // The tile's second colour: the edge colour while the edge is locked, else colour #2.
    Texmap* secondMap() const { return lockEdge ? activeMap(1) : activeMap(2); }
    const Color& secondColor() const { return lockEdge ? color2 : color3; }

    IParamBlock2* xyzBlock = nullptr;
    IParamBlock2* pblock = nullptr;
    IParamBlock2* mapBlock = nullptr;
    Texmap* subTex[TILE_NUM_SUBTEXMAPS] = {};
    TextureOutput* texout = nullptr;
    XYZMapping xyz;
    TilePattern pattern;
    TileParams params;
    Interval ivalid = NEVER;
    ViewportTexture viewport;
};

// The main rollout's procedure: sets the captions of the two lock buttons, fills the four
// drop-down lists from the string table and selects the block's values in them.
class VarnexTileDlgProc : public ParamMap2UserDlgProc {
public:
    explicit VarnexTileDlgProc(VarnexTile* m) : map_(m) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Holds the new map and applies its enable rules to the rollout.
    void SetThing(ReferenceTarget* m) override;
    void DeleteThis() override { delete this; }
    VarnexTile* heldMap() const { return map_; }

private:
    VarnexTile* map_;
};

}  // namespace varnex
