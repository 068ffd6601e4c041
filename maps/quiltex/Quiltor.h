// The Quiltex map: each material ID, object or tile shows one whole sub-map of a set (as a
// rule bitmaps loaded from files) with its gamma, hue and saturation shifted at random. The
// sub-maps live in the "submaps" table of the one block; the map caches them and its values
// at Update, pushes its filtering and blur to the bitmap sub-maps when they change, and loads
// sets of image files through the host's file chooser.
#pragma once

#include <vector>

#include "common/viewport_texture.h"
#include "host/params.h"
#include "host/texmap.h"
#include "maps/quiltex/quiltex_adjust.h"

namespace quiltor {

class Quiltor : public Texmap {
public:
    Quiltor();
    ~Quiltor() override;

    // Animatable / references
    void GetClassName(TSTR& s) override;
    Class_ID ClassID() override;
    int NumSubs() override { return count() + 1; }
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
    int NumRefs() override { return count() + 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                               bool propagate) override;
    RefTargetHandle Clone(RemapDir& remap) override;

    // MtlBase
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
    ULONG LocalRequirements(int subMtlNum) override { return 0; }
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    BOOL SupportTexDisplay() override { return TRUE; }
    void ActivateTexDisplay(BOOL onoff) override;
    DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;

    // Texmap
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;
    int NumSubTexmaps() override { return count(); }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    TSTR GetSubTexmapSlotName(int i) override { return TSTR(); }

    // The rollout's buttons. loadFiles asks the host's file chooser for a set of image files
    // that replaces the sub-maps; reloadFiles has every bitmap sub-map read its file again.
    void loadFiles(HWND owner);
    void reloadFiles();

    bool inEditorSamples() const { return inEditor; }

    IParamBlock2* pblock = nullptr;

private:
    int count() const { return static_cast<int>(subMaps.size()); }
    // Seeds the generator for the sample's material ID, object or tile.
    void seedSample(ShadeContext& sc) const;

    std::vector<Texmap*> subMaps;  // the table's entries at the last Update; not owned
    QuiltexAdjust adjust;
    int rnd_by = kRandomizeByMaterial;
    int seed = 12345;
    // The filtering and blur last pushed to the bitmap sub-maps; unset until the first Update.
    int lastFiltering = -1;
    float lastBlur = -1.0f;
    bool pushedOnce = false;
    bool inEditor = true;
    Interval ivalid;
    varnex::ViewportTexture viewport;
};

}  // namespace quiltor
