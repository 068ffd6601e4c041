// The standard UV generator and its parameter block "coords".
#include "host/uv_generator.h"

#include <cmath>

#include "host/classes.h"

namespace {

// Create ignores its argument and goes through GetNewDefaultUVGen, so objects made by way of the
// class directory start out the same as those a caller asks for directly. The class and superclass
// IDs here have to agree with the ones StdUVGenImpl reports.
class StdUVGenClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return GetNewDefaultUVGen(); }
    const char* ClassName() override { return "UVGen"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return STDUV_CLASS_ID; }
    const char* Category() override { return ""; }
    const char* InternalName() override { return "UVGen"; }
};

// Defined ahead of uvgenDesc and registrar, which both take its address. Objects at namespace
// scope in one source file are built in order and destroyed in reverse, so the directory entry is
// removed before the descriptor goes.
StdUVGenClassDesc uvgenCD;

// ref_no 0 is the reference slot that StdUVGenImpl keeps in pb_. The defaults repeat those of its
// plain fields, so a generator without a block maps the same way as a fresh one. The two tile
// flags and the map channel are not animatable.
ParamBlockDesc2 uvgenDesc(
    BlockDef{.id = 0, .int_name = "coords", .cd = &uvgenCD, .flags = P_AUTO_CONSTRUCT, .ref_no = 0},
    {
        ParamDef(uv_u_offset, "uOffset", TYPE_FLOAT, P_ANIMATABLE).label("U Offset").def(0.0f).range(-1e6f, 1e6f),
        ParamDef(uv_v_offset, "vOffset", TYPE_FLOAT, P_ANIMATABLE).label("V Offset").def(0.0f).range(-1e6f, 1e6f),
        ParamDef(uv_u_tiling, "uTiling", TYPE_FLOAT, P_ANIMATABLE).label("U Tiling").def(1.0f).range(-1e6f, 1e6f),
        ParamDef(uv_v_tiling, "vTiling", TYPE_FLOAT, P_ANIMATABLE).label("V Tiling").def(1.0f).range(-1e6f, 1e6f),
        ParamDef(uv_u_tile, "uTile", TYPE_BOOL).label("U Tile").def(true),
        ParamDef(uv_v_tile, "vTile", TYPE_BOOL).label("V Tile").def(true),
        ParamDef(uv_blur, "blur", TYPE_FLOAT, P_ANIMATABLE).label("Blur").def(1.0f).range(0.01f, 100.0f),
        ParamDef(uv_map_channel, "mapChannel", TYPE_INT).label("Map Channel").def(1).range(1, 99),
    });

class StdUVGenImpl final : public StdUVGen {
public:
    // The member initialisers have already run here, so pb_ = nullptr cannot wipe out a block that
    // arrives through SetReference during this call.
    StdUVGenImpl() { uvgenCD.MakeAutoParamBlocks(this); }

    void GetClassName(TSTR& s) override { s = "UVGen"; }
    Class_ID ClassID() override { return STDUV_CLASS_ID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pb_ : nullptr; }
    TSTR SubAnimName(int i) override { return i == 0 ? TSTR("Parameters") : TSTR(); }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pb_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pb_ && pb_->ID() == id ? pb_ : nullptr; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pb_ : nullptr; }
    void SetReference(int i, RefTargetHandle rtarg) override {
        // The cast is unchecked: slot 0 may hold only a parameter block or null.
        if (i == 0) pb_ = static_cast<IParamBlock2*>(rtarg);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, bool) override {
        // Only marks the cached fields as stale; they keep their old values until the next Update
        // reads the block again.
        if (message == REFMSG_CHANGE) ivalid_.SetEmpty();
        return REF_SUCCEED;
    }

    RefTargetHandle Clone(RemapDir& remap) override {
        auto* c = new StdUVGenImpl();
        // The constructor gave the copy a default block, which the clone of this one's block
        // replaces here.
        c->ReplaceReference(0, remap.CloneRef(pb_));
        BaseClone(this, c, remap);
        return c;
    }

    void Update(TimeValue t, Interval& valid) override {
        if (!ivalid_.InInterval(t)) {
            // Starts from all time and lets each read narrow it. If one value holds over 0 to 100
            // and another over 50 to 80, the fields hold over 50 to 80, and an Update at 60 then
            // skips the reads.
            ivalid_ = FOREVER;
            if (pb_) {
                pb_->GetValue(uv_u_offset, t, uOffset_, ivalid_);
                pb_->GetValue(uv_v_offset, t, vOffset_, ivalid_);
                pb_->GetValue(uv_u_tiling, t, uTiling_, ivalid_);
                pb_->GetValue(uv_v_tiling, t, vTiling_, ivalid_);
                pb_->GetValue(uv_u_tile, t, uTile_, ivalid_);
                pb_->GetValue(uv_v_tile, t, vTile_, ivalid_);
                pb_->GetValue(uv_blur, t, blur_, ivalid_);
                pb_->GetValue(uv_map_channel, t, channel_, ivalid_);
            }
        }
        // Done on the cached path too, since the caller gathers the validity of everything it
        // depends on.
        valid &= ivalid_;
    }

    void Reset() override {
        if (pb_) pb_->ResetAll();
        ivalid_.SetEmpty();
    }

    // Tiling repeats the image about its corner at (offset, offset): u' = (u - offset) * tiling.
    void GetUV(ShadeContext& sc, Point2& uv, Point2& duv, bool& wrapU, bool& wrapV) override {
        // Works from the cached fields alone, so Update must have run for the time being sampled.
        const Point3 p = sc.UVW(channel_);
        const Point3 d = sc.DUVW(channel_);
        // With u 0.75, offset 0.25 and tiling 2 this gives 1.0. The result is not wrapped into the
        // unit square; the flags below leave that to the caller.
        uv = Point2((p.x - uOffset_) * uTiling_, (p.y - vOffset_) * vTiling_);
        // The offset is constant and drops out of the change. The absolute value keeps the width
        // positive under negative tiling: a change of 0.01 with tiling -4 and blur 1.5 gives 0.06.
        duv = Point2(std::fabs(d.x * uTiling_) * blur_, std::fabs(d.y * vTiling_) * blur_);
        wrapU = uTile_;
        wrapV = vTile_;
    }

    // Keeps the sign of the tiling and leaves blur out, unlike duv.
    Point2 GetScale() override { return Point2(uTiling_, vTiling_); }
    int GetMapChannel() override { return channel_; }

    void SetBlur(float blur, TimeValue t) override {
        if (pb_) pb_->SetValue(uv_blur, t, blur);
    }
    // Asks the block directly, so it needs no Update first.
    float GetBlur(TimeValue t) override { return pb_ ? pb_->GetFloat(uv_blur, t) : blur_; }

private:
    IParamBlock2* pb_ = nullptr;
    // The times for which the fields below match the block; empty forces a new read.
    Interval ivalid_;
    float uOffset_ = 0.0f, vOffset_ = 0.0f, uTiling_ = 1.0f, vTiling_ = 1.0f, blur_ = 1.0f;
    bool uTile_ = true, vTile_ = true;
    int channel_ = 1;
};

// The generator is a built-in class of the host.
struct Registrar {
    Registrar() { ClassDirectory::instance().add(&uvgenCD); }
    ~Registrar() { ClassDirectory::instance().remove(&uvgenCD); }
} registrar;

}  // namespace

StdUVGen* GetNewDefaultUVGen() { return new StdUVGenImpl(); }
