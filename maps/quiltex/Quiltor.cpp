/*
 * Shows one whole sub-map per material ID, object or tile and shifts its colour at random. The
 * parameter block's table owns the choice of sub-maps; Update copies the table and the values into
 * fields, and evaluation reads just those fields, so Update has to run before a sample is taken.
 * For a sample, the generator is seeded from the selector and the seed, one draw picks the sub-map
 * and three more shift the colour. ivalid ties this together: a change message empties it, and the
 * next Update then reads the block again.
 */
#include "maps/quiltex/Quiltor.h"

#include <cmath>
#include <string>

#include "host/bitmap_texture.h"
#include "host/core.h"
#include "host/shell.h"
#include "host/ui.h"
#include "maps/quiltex/quiltor_params.h"
#include "resources/quiltor/quiltor_ids.h"

namespace quiltor {

namespace qp = quiltexparam;

namespace {

TimeValue currentTime() { return GetCOREInterface()->GetTime(); }

// The page the banner opens.
constexpr const char* kBannerPage = "https://varnex.example/quiltex";

// The rollout procedure: the two buttons and the banner; the host binds everything else.
class QuiltorDlgProc : public ParamMap2UserDlgProc {
public:
    // The map pointer is not owned. SetThing replaces it when the rollout is handed another map,
    // and DeleteThis frees the procedure itself, so it must be created with new.
    explicit QuiltorDlgProc(Quiltor* map) : map_(map) {}
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg != WM_COMMAND) return FALSE;
        switch (LOWORD(wParam)) {
            case IDC_OPEN_FILES: if (map_) map_->loadFiles(hWnd); break;
            case IDC_RELOAD_FILES: if (map_) map_->reloadFiles(); break;
            case IDC_BANNER: ShellOpen(kBannerPage); break;
            default: break;
        }
        // Every WM_COMMAND is reported as handled, including those from controls without a case
        // here.
        return TRUE;
    }
    void SetThing(ReferenceTarget* m) override { map_ = static_cast<Quiltor*>(m); }
    void DeleteThis() override { delete this; }

private:
    Quiltor* map_;
};

}  // namespace

Quiltor::Quiltor() {
    // The blocks are made first because Reset writes its values through pblock and skips them when
    // there is none.
    GetQuiltorDesc()->MakeAutoParamBlocks(this);
    Reset();
}

Quiltor::~Quiltor() { viewport.release(); }

void Quiltor::GetClassName(TSTR& s) { s = GetQuiltorDesc()->ClassName(); }
Class_ID Quiltor::ClassID() { return QUILTOR_CLASS_ID; }

// Number 0 is the block and number i + 1 is sub-map i, as in the reference numbering: with three
// sub-maps, 1 to 3 are valid and 4 gives null.
Animatable* Quiltor::SubAnim(int i) {
    if (i == 0) return pblock;
    return i >= 1 && i <= count() ? subMaps[i - 1] : nullptr;
}

TSTR Quiltor::SubAnimName(int i) {
    if (i == 0) return "Parameters";
    return i >= 1 && i <= count() ? GetSubTexmapTVName(i - 1) : TSTR();
}

// A sub-map without a name is not reported among the references, though it still evaluates.
RefTargetHandle Quiltor::GetReference(int i) {
    if (i == 0) return pblock;
    if (i < 1 || i > count()) return nullptr;
    Texmap* m = subMaps[i - 1];
    return m && !m->GetName().empty() ? m : nullptr;
}

void Quiltor::SetReference(int i, RefTargetHandle rtarg) {
    if (i == 0) {
        // The superclass check guards the static_cast; a target that is not a parameter block
        // leaves pblock null, which the other methods test for.
        pblock = rtarg && rtarg->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(rtarg) : nullptr;
    } else if (i >= 1 && i <= count()) {
        subMaps[i - 1] = toTexmap(rtarg);
    }
}

RefResult Quiltor::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, bool) {
    if (message == REFMSG_CHANGE) {
        // Any change, from the block or from a sub-map, makes the cached values stale, so the next
        // Update rereads them.
        ivalid.SetEmpty();
        if (hTarget && hTarget == pblock) {
            const ParamID changing = pblock->LastNotifyParamID();
            quiltorParamsDesc().InvalidateUI(changing);
            // An ID of -1 names no single parameter; the viewport texture is then kept, and it is
            // released only when a particular parameter changed.
            if (changing != -1) viewport.release();
        }
    }
    return REF_SUCCEED;
}

RefTargetHandle Quiltor::Clone(RemapDir& remap) {
    auto* c = new Quiltor();
    c->copyBase(*this);
    const int n = count();
    // The list is sized before the references are set, since SetReference ignores numbers above
    // count() and the cloned sub-maps would otherwise be dropped.
    c->subMaps.assign(static_cast<size_t>(n), nullptr);
    if (c->pblock) c->pblock->SetCount(qp::submaps, n);
    for (int i = 0; i < n; ++i)
        if (subMaps[i]) c->ReplaceReference(i + 1, remap.CloneRef(subMaps[i]));
    c->ivalid.SetEmpty();
    // The constructor already gave the copy a block of its own; the clone of this map's block
    // takes its place here, after the sub-maps. ivalid stays empty, so the copy's first Update
    // reads the new block.
    c->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, c, remap);
    return c;
}

void Quiltor::Reset() {
    // References 1 to count() exist only while the list has entries, so they are deleted before
    // the table and the list are emptied.
    for (int i = count(); i >= 1; --i) DeleteReference(i);
    const TimeValue t = currentTime();
    if (pblock) {
        pblock->SetCount(qp::submaps, 0);
        pblock->SetValue(qp::all_gamma, t, 1.0f);
        pblock->SetValue(qp::all_hue, t, 0.0f);
        pblock->SetValue(qp::all_sat, t, 100.0f);
        // With all three spreads at 0 the random draws have no effect: the exponent is 1, the hue
        // shift 0 and the saturation 100 percent.
        pblock->SetValue(qp::rnd_gamma, t, 0.0f);
        pblock->SetValue(qp::rnd_hue, t, 0.0f);
        pblock->SetValue(qp::rnd_sat, t, 0.0f);
        pblock->SetValue(qp::occ_gamma, t, 50.0f);
        pblock->SetValue(qp::occ_hue, t, 50.0f);
        pblock->SetValue(qp::occ_sat, t, 50.0f);
        pblock->SetValue(qp::rnd_by, t, 0);
        pblock->SetValue(qp::seed, t, 12345);
        pblock->SetValue(qp::blur, t, 1.0f);
        pblock->SetValue(qp::filtering, t, 0);
    }
    subMaps.clear();
    ivalid.SetEmpty();
}

void Quiltor::Update(TimeValue t, Interval& valid) {
    if (!pblock) return;
    if (!ivalid.InInterval(t)) {
        // Starts from FOREVER, and each value read below narrows it, as do the sub-maps' own
        // updates. The cache therefore holds for the times at which none of them changes, and a
        // later call inside that interval skips the whole block.
        ivalid = FOREVER;
        const int n = pblock->Count(qp::submaps);
        subMaps.assign(static_cast<size_t>(n), nullptr);
        for (int i = 0; i < n; ++i) pblock->GetValue(qp::submaps, t, subMaps[static_cast<size_t>(i)], ivalid, i);

        float occGamma = 50.0f, occHue = 50.0f, occSat = 50.0f;
        pblock->GetValue(qp::all_gamma, t, adjust.allGamma, ivalid);
        pblock->GetValue(qp::all_hue, t, adjust.allHue, ivalid);
        pblock->GetValue(qp::all_sat, t, adjust.allSat, ivalid);
        pblock->GetValue(qp::rnd_gamma, t, adjust.rndGamma, ivalid);
        pblock->GetValue(qp::rnd_hue, t, adjust.rndHue, ivalid);
        pblock->GetValue(qp::rnd_sat, t, adjust.rndSat, ivalid);
        pblock->GetValue(qp::occ_gamma, t, occGamma, ivalid);
        pblock->GetValue(qp::occ_hue, t, occHue, ivalid);
        pblock->GetValue(qp::occ_sat, t, occSat, ivalid);
        pblock->GetValue(qp::rnd_by, t, rnd_by, ivalid);
        pblock->GetValue(qp::seed, t, seed, ivalid);
        adjust.pH = occHue * 0.01f;
        // Gamma is inverted because a lower exponent brightens. An occ_gamma of 80 gives pG = 0.2,
        // so about 20 percent of the draws land in [-0.6, 1] and the rest below, which pulls the
        // exponent down.
        adjust.pG = 1.0f - occGamma * 0.01f;
        adjust.pS = occSat * 0.01f;

        int filter = 0;
        float blurValue = 1.0f;
        pblock->GetValue(qp::filtering, t, filter, ivalid);
        pblock->GetValue(qp::blur, t, blurValue, ivalid);
        // Pushed only on a change, so that bitmaps set up by hand keep their own settings
        // until the user touches these. A NaN blur counts as unchanged.
        const bool blurChanged = !(blurValue == lastBlur || std::isnan(blurValue) || std::isnan(lastBlur));
        if (!pushedOnce || filter != lastFiltering || blurChanged) {
            pushedOnce = true;
            lastFiltering = filter;
            lastBlur = blurValue;
            for (Texmap* m : subMaps) {
                BitmapTex* b = asBitmapTex(m);
                if (!b) continue;
                if (IParamBlock2* bp = b->GetParamBlock(0)) bp->SetValue(bmtex_filtering, t, filter);
                // Blur belongs to the UV generator rather than to the bitmap's block, and the cast
                // is valid only for the standard generator; others are left alone.
                UVGen* uv = b->GetTheUVGen();
                if (uv && uv->IsStdUVGen()) static_cast<StdUVGen*>(uv)->SetBlur(blurValue, t);
            }
        }
        for (Texmap* m : subMaps)
            if (m) m->Update(t, ivalid);
    }
    valid &= ivalid;
}

Interval Quiltor::Validity(TimeValue t) {
    Interval scratch = FOREVER;
    Update(t, scratch);
    // Update leaves ivalid as it was when there is no block, so after Reset the answer is then an
    // empty interval.
    return ivalid;
}

ParamDlg* Quiltor::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* dlg = GetQuiltorDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    quiltorParamsDesc().SetUserDlgProc(new QuiltorDlgProc(this));
    return dlg;
}

int Quiltor::RenderBegin(TimeValue, ULONG flags) {
    // Only a render with flags of 0 leaves editor mode; for others seedSample goes on using the
    // material ID. RenderEnd restores the mode.
    if (flags == 0) inEditor = false;
    return 1;
}

int Quiltor::RenderEnd(TimeValue) {
    inEditor = true;
    return 1;
}

void Quiltor::ActivateTexDisplay(BOOL onoff) {
    if (!onoff) viewport.release();
}

DWORD_PTR Quiltor::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) { return viewport.handle(*this, t, thmaker); }

Texmap* Quiltor::GetSubTexmap(int i) { return i >= 0 && i < count() ? subMaps[i] : nullptr; }

// The sub-map goes into the table, which holds the set; the cached list follows at the next
// Update.
void Quiltor::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= count() || !pblock) return;
    pblock->SetValue(qp::submaps, currentTime(), m, i);
    subMaps[static_cast<size_t>(i)] = m;
}

// Reduces the sample to one integer and reseeds with it, so equal integers repeat the same draws.
// In editor mode the material ID is used whatever rnd_by says. For tiles, a z of 3.7 in channel 99
// gives tile 3.
void Quiltor::seedSample(ShadeContext& sc) const {
    int32_t n = 0;
    if (rnd_by == kRandomizeByMaterial || inEditor) {
        n = sc.mtlNum;
    } else if (rnd_by == kRandomizeByObject) {
        // A sample without a node counts as object 0.
        INode* node = sc.Node();
        n = node ? static_cast<int32_t>(node->GetHandle()) : 0;
    } else {
        n = tileNumberOf(sc.UVW(99).z);
    }
    seedSelection(n, seed);
}

AColor Quiltor::EvalColor(ShadeContext& sc) {
    AColor c;
    if (cachedResult(sc, this, c)) return c;
    c = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
    // Seeding comes directly before the choice, because the sub-map must take the first draw.
    // EvalNormalPerturb does the same, which keeps bump and colour on one sub-map.
    seedSample(sc);
    if (!subMaps.empty()) {
        Texmap* m = subMaps[static_cast<size_t>(chooseSubMap(count()))];
        if (m) c = m->EvalColor(sc);
    }
    // Runs even when the set is empty or the chosen entry is null: the black start colour stays
    // black but comes out with alpha 1.
    c = adjustColor(c, adjust);
    keepResult(sc, this, c);
    return c;
}

float Quiltor::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.b + c.g + c.r) * 0.33333334f;
}

// The same sub-map as the colour; the bump is not colour-adjusted.
Point3 Quiltor::EvalNormalPerturb(ShadeContext& sc) {
    Point3 n(0.0f, 0.0f, 0.0f);
    if (cachedResult(sc, this, n)) return n;
    n = Point3(0.0f, 0.0f, 0.0f);
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
    seedSample(sc);
    if (!subMaps.empty()) {
        Texmap* m = subMaps[static_cast<size_t>(chooseSubMap(count()))];
        if (m) n = m->EvalNormalPerturb(sc);
    }
    keepResult(sc, this, n);
    return n;
}

void Quiltor::loadFiles(HWND owner) {
    OpenFileRequest request;
    request.owner = owner;
    request.title = "Open file(s)";
    request.filters = {{"All files", "*.*"}};
    request.multiple = true;
    request.mustExist = true;
    OpenFileAnswer answer;
    // A cancelled or empty choice returns before the table is touched, so the present set
    // survives.
    if (!ChooseFilesToOpen(request, answer) || answer.names.empty() || !pblock) return;
    const TimeValue t = currentTime();
    pblock->SetCount(qp::submaps, 0);
    const std::string& dir = answer.folder;
    const bool separated = !dir.empty() && dir.back() == kPathSeparator;
    for (const std::string& name : answer.names) {
        BitmapTex* b = static_cast<BitmapTex*>(CreateInstance(TEXMAP_CLASS_ID, BMTEX_CLASS_ID));
        if (!b) continue;
        // The name is needed as well as the path, since GetReference does not report unnamed
        // sub-maps.
        b->SetName(name);
        // Adds a separator only where one is missing; without a folder the name is used alone.
        const std::string path = separated || dir.empty() ? dir + name : dir + kPathSeparator + name;
        if (IParamBlock2* bp = b->GetParamBlock(0)) bp->SetValue(bmtex_filename, t, path.c_str());
        // The result is taken as one past the new slot: 1 means the bitmap goes into entry 0.
        const int at = pblock->Append(qp::submaps, 1);
        pblock->SetValue(qp::submaps, t, static_cast<Texmap*>(b), at - 1);
    }
    Interval v = FOREVER;
    Update(t, v);
}

void Quiltor::reloadFiles() {
    // Entries that are null or not bitmaps come back as null from asBitmapTex and are skipped.
    for (Texmap* m : subMaps)
        if (BitmapTex* b = asBitmapTex(m)) b->ReloadBitmapAndUpdate();
    Interval v = FOREVER;
    Update(currentTime(), v);
}

}  // namespace quiltor
