// The host's bitmap texture and its parameter block "bitmap".
#include "host/bitmap_texture.h"

#include <algorithm>

#include "host/classes.h"
#include "host/core.h"
#include "host/image_files.h"

namespace {

// What a sample shows where there is no image: transparent black.
constexpr AColor kNoImage(0.0f, 0.0f, 0.0f, 0.0f);

// Describes the bitmap class to the host. Create ignores its flag and returns a new texture,
// complete with parameter block and UV generator, because the BitmapTexture constructor makes
// both.
class BitmapTexClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return NewDefaultBitmapTex(); }
    const char* ClassName() override { return "Bitmap"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return BMTEX_CLASS_ID; }
    const char* Category() override { return TEXMAP_CAT_2D; }
    const char* InternalName() override { return "Bitmap"; }
};

BitmapTexClassDesc bitmapCD;

// ref_no 0 and ownersRef(1) must agree with the reference numbers in BitmapTexture: 0 is this
// block, 1 the UV generator. P_AUTO_CONSTRUCT is what makes MakeAutoParamBlocks create the block.
ParamBlockDesc2 bitmapDesc(
    BlockDef{.id = 0, .int_name = "bitmap", .cd = &bitmapCD, .flags = P_AUTO_CONSTRUCT, .ref_no = 0},
    {
        ParamDef(bmtex_filtering, "filtering", TYPE_INT).label("Filtering").def(FILTER_PYR).range(0, 2),
        ParamDef(bmtex_coords, "coords", TYPE_REFTARG).label("Coordinates").ownersRef(1),
        ParamDef(bmtex_filename, "fileName", TYPE_STRING, P_FILENAME).label("Bitmap").def(""),
    });

// Update copies the block's values into filter_ and file_, and the Eval methods sample through
// lookup from those copies without reading the block. An emptied ivalid_ is the signal that the
// copies are out of date.
class BitmapTexture final : public BitmapTex {
public:
    BitmapTexture() {
        // The block has to be attached first, since Reset then sets its values; Reset also
        // supplies the UV generator, which is still null here.
        bitmapCD.MakeAutoParamBlocks(this);
        Reset();
    }

    void GetClassName(TSTR& s) override { s = "Bitmap"; }
    Class_ID ClassID() override { return BMTEX_CLASS_ID; }
    int NumSubs() override { return 2; }
    Animatable* SubAnim(int i) override { return i == 0 ? static_cast<Animatable*>(pb_) : i == 1 ? uvgen_ : nullptr; }
    TSTR SubAnimName(int i) override { return i == 0 ? TSTR("Parameters") : i == 1 ? TSTR("Coordinates") : TSTR(); }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pb_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pb_ && pb_->ID() == id ? pb_ : nullptr; }

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? static_cast<RefTargetHandle>(pb_) : i == 1 ? uvgen_ : nullptr; }
    // A target of the wrong class is stored as null, so each static_cast sees only the class it
    // names. The other methods therefore test both pointers before use.
    void SetReference(int i, RefTargetHandle rtarg) override {
        if (i == 0) pb_ = rtarg && rtarg->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(rtarg) : nullptr;
        if (i == 1) uvgen_ = rtarg && rtarg->ClassID() == STDUV_CLASS_ID ? static_cast<UVGen*>(rtarg) : nullptr;
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, bool) override {
        // Only marks the copies as stale; the block is read again in the next Update.
        if (message == REFMSG_CHANGE) ivalid_.SetEmpty();
        return REF_SUCCEED;
    }

    RefTargetHandle Clone(RemapDir& remap) override {
        // The constructor has already given the copy a block and a generator of its own, which the
        // two ReplaceReference calls exchange for clones of this map's. file_ is not copied:
        // ivalid_ starts empty, so the clone opens its file in its first Update.
        auto* c = new BitmapTexture();
        c->ReplaceReference(0, remap.CloneRef(pb_));
        c->ReplaceReference(1, remap.CloneRef(uvgen_));
        c->copyBase(*this);
        BaseClone(this, c, remap);
        return c;
    }

    void Reset() override {
        if (uvgen_) uvgen_->Reset();
        else ReplaceReference(1, GetNewDefaultUVGen());
        if (pb_) pb_->ResetAll();
        ivalid_.SetEmpty();
    }

    void Update(TimeValue t, Interval& valid) override {
        if (!ivalid_.InInterval(t)) {
            // Starts from the widest interval, which the generator and each GetValue then narrow
            // to the span where all the values hold.
            ivalid_ = FOREVER;
            if (uvgen_) uvgen_->Update(t, ivalid_);
            if (pb_) {
                pb_->GetValue(bmtex_filtering, t, filter_, ivalid_);
                const char* name = "";
                pb_->GetValue(bmtex_filename, t, name, ivalid_);
                // An unchanged path keeps the open file, so a change of filtering alone does not
                // open it again. An empty name drops the file.
                if (!file_ || file_->path() != name) file_ = *name ? openImageFile(name) : nullptr;
            }
        }
        valid &= ivalid_;
    }

    Interval Validity(TimeValue t) override {
        Interval v = FOREVER;
        // Brings the map up to date at t first, which may open the image file, because ivalid_
        // describes only the last time updated.
        Update(t, v);
        return ivalid_;
    }

    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override {
        return bitmapCD.CreateParamDlgs(hwMtlEdit, imp, this);
    }
    ULONG LocalRequirements(int) override { return MTLREQ_UV; }

    AColor EvalColor(ShadeContext& sc) override {
        AColor c;
        // A cached colour returns before the G-buffer ID is set and before any lookup.
        if (sc.GetCache(this, c)) return c;
        if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
        Point2 uv, duv;
        bool wrapU = true, wrapV = true;
        if (!uvgen_) return kNoImage;
        uvgen_->GetUV(sc, uv, duv, wrapU, wrapV);
        c = lookup(uv, duv, wrapU, wrapV);
        sc.PutCache(this, c);
        return c;
    }

    // The gradient of the mono value by central differences half a footprint (at least a
    // pixel) to either side, per unit of the channel's u and v, along the bump basis.
    Point3 EvalNormalPerturb(ShadeContext& sc) override {
        Point3 n;
        if (sc.GetCache(this, n)) return n;
        if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
        n = Point3(0, 0, 0);
        // Without a usable image the bump is zero. The width test also keeps the step below from
        // dividing by zero.
        if (!uvgen_ || !file_ || !file_->usable() || file_->width() <= 0) return n;
        Point2 uv, duv;
        bool wrapU = true, wrapV = true;
        uvgen_->GetUV(sc, uv, duv, wrapU, wrapV);
        // The step never falls below one pixel, or both lookups could land on the same one and
        // give no slope. With a width of 500 and duv.x of 0.001, hu is 0.002.
        const float hu = std::max(duv.x, 1.0f / static_cast<float>(file_->width()));
        const float hv = std::max(duv.y, 1.0f / static_cast<float>(file_->height()));
        auto mono = [&](float u, float v) { return Intens(lookup(Point2(u, v), duv, wrapU, wrapV)); };
        const Point2 scale = uvgen_->GetScale();
        // Multiplying by the scale turns a slope per texture unit into one per channel unit. With
        // hu 0.002, a difference of 0.1 gives 0.1 / 0.004 = 25, and a scale.x of 2 makes it 50.
        const float gu = (mono(uv.x + hu, uv.y) - mono(uv.x - hu, uv.y)) / (2.0f * hu) * scale.x;
        const float gv = (mono(uv.x, uv.y + hv) - mono(uv.x, uv.y - hv)) / (2.0f * hv) * scale.y;
        Point3 basis[2];
        const int channel = uvgen_->GetMapChannel();
        // When the context supplies no bump basis, the derivatives of the point along the
        // channel's u and v stand in; dP[2] is not needed.
        if (!sc.BumpBasisVectors(basis, 0, channel)) {
            Point3 dP[3];
            sc.DPdUVW(dP, channel);
            basis[0] = dP[0];
            basis[1] = dP[1];
        }
        n = basis[0] * gu + basis[1] * gv;
        sc.PutCache(this, n);
        return n;
    }

    void SetFilterType(int filter) override {
        // Writes the block only; lookups go on using filter_ until an Update reads the block
        // again.
        if (pb_) pb_->SetValue(bmtex_filtering, GetCOREInterface()->GetTime(), filter);
    }
    int GetFilterType() override { return pb_ ? pb_->GetInt(bmtex_filtering, GetCOREInterface()->GetTime()) : filter_; }
    void SetMapName(const char* path) override {
        if (pb_) pb_->SetValue(bmtex_filename, GetCOREInterface()->GetTime(), path ? path : "");
    }
    const char* GetMapName() override { return pb_ ? pb_->GetStr(bmtex_filename, GetCOREInterface()->GetTime()) : ""; }
    UVGen* GetTheUVGen() override { return uvgen_; }

    void ReloadBitmapAndUpdate() override {
        // reload has to be called explicitly, because Update keeps the open file while its path is
        // the same. ivalid_ is emptied before the dependents are told, so one that updates this
        // map in response gets fresh values.
        if (file_) file_->reload();
        ivalid_.SetEmpty();
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
        Interval v = FOREVER;
        Update(GetCOREInterface()->GetTime(), v);
    }

    std::string GetLoadError() override { return file_ ? file_->error() : std::string(); }

private:
    AColor lookup(const Point2& uv, const Point2& duv, bool wrapU, bool wrapV) const {
        if (!file_ || !file_->usable()) return kNoImage;
        AColor c;
        switch (filter_) {
            case FILTER_SAT: {
                const SummedAreaTable* sat = file_->summedArea();
                if (!sat) return kNoImage;
                c = boxAverage(*sat, uv.x, uv.y, duv.x, duv.y, wrapU, wrapV);
                break;
            }
            case FILTER_NADA: {
                const ImagePixels* px = file_->pixels();
                if (!px) return kNoImage;
                c = nearestPixel(*px, uv.x, uv.y, wrapU, wrapV);
                break;
            }
            default:
                // This path takes v counted from the opposite edge, so 0.25 is passed as 0.75; the
                // other two take it as it is. Any filter value other than summed area or none ends
                // up here.
                if (!file_->filtered(uv.x, 1.0f - uv.y, duv.x, duv.y, wrapU, wrapV, c)) return kNoImage;
        }
        // Converted after the lookup, so filtering averages the linear values and not the display
        // ones. Alpha stays as it is.
        if (file_->linear()) {
            c.r = linearToDisplay(c.r);
            c.g = linearToDisplay(c.g);
            c.b = linearToDisplay(c.b);
        }
        return c;
    }

    IParamBlock2* pb_ = nullptr;
    UVGen* uvgen_ = nullptr;
    // The times for which filter_ and file_ match the block and the generator is up to date.
    Interval ivalid_;
    int filter_ = FILTER_PYR;
    ImageFile* file_ = nullptr;
};

// The bitmap texture is a built-in class of the host.
struct Registrar {
    // Defined after the descriptor, the registrar is destroyed before it, so the directory entry
    // goes while bitmapCD still exists.
    Registrar() { ClassDirectory::instance().add(&bitmapCD); }
    ~Registrar() { ClassDirectory::instance().remove(&bitmapCD); }
} registrar;

}  // namespace

BitmapTex* NewDefaultBitmapTex() { return new BitmapTexture(); }
