// The host's standard texture output, its parameter block "output" and its rollout.
#include "host/texture_output.h"

#include <cstring>

#include "host/classes.h"
#include "host/ui.h"

namespace {

// Resources of the host's own built-in classes.
enum HostResource {
    IDS_TEXOUT_TITLE = 1,
    IDD_TEXOUT = 100,
    IDC_OUTPUT_AMOUNT = 1001,
    IDC_OUTPUT_AMOUNT_SPIN = 1002,
    IDC_RGB_OFFSET = 1003,
    IDC_RGB_OFFSET_SPIN = 1004,
    IDC_RGB_LEVEL = 1005,
    IDC_RGB_LEVEL_SPIN = 1006,
    IDC_BUMP_AMOUNT = 1007,
    IDC_BUMP_AMOUNT_SPIN = 1008,
    IDC_INVERT = 1009,
    IDC_CLAMP = 1010,
    IDC_ALPHA_FROM_RGB = 1011,
};

constexpr StringEntry kHostStrings[] = {
    {IDS_TEXOUT_TITLE, "Output"},
};

const DialogTemplate kHostDialogs[] = {
    {IDD_TEXOUT, 217, 86, {
        {-1, ControlKind::Group, "Output", 4, 2, 209, 80},
        {IDC_INVERT, ControlKind::CheckBox, "Invert", 12, 14, 60, 10},
        {IDC_CLAMP, ControlKind::CheckBox, "Clamp", 12, 28, 60, 10},
        {IDC_ALPHA_FROM_RGB, ControlKind::CheckBox, "Alpha from RGB Intensity", 12, 42, 100, 10},
        {-1, ControlKind::Static, "Output Amount:", 118, 14, 52, 8},
        {IDC_OUTPUT_AMOUNT, ControlKind::Edit, "", 170, 13, 28, 10},
        {IDC_OUTPUT_AMOUNT_SPIN, ControlKind::Spinner, "", 199, 13, 7, 10},
        {-1, ControlKind::Static, "RGB Offset:", 118, 28, 52, 8},
        {IDC_RGB_OFFSET, ControlKind::Edit, "", 170, 27, 28, 10},
        {IDC_RGB_OFFSET_SPIN, ControlKind::Spinner, "", 199, 27, 7, 10},
        {-1, ControlKind::Static, "RGB Level:", 118, 42, 52, 8},
        {IDC_RGB_LEVEL, ControlKind::Edit, "", 170, 41, 28, 10},
        {IDC_RGB_LEVEL_SPIN, ControlKind::Spinner, "", 199, 41, 7, 10},
        {-1, ControlKind::Static, "Bump Amount:", 118, 56, 52, 8},
        {IDC_BUMP_AMOUNT, ControlKind::Edit, "", 170, 55, 28, 10},
        {IDC_BUMP_AMOUNT_SPIN, ControlKind::Spinner, "", 199, 55, 7, 10},
    }},
};

// The two counts bound the loops in LoadString and FindDialogTemplate. They must grow with the
// tables, or the added entries are not found.
const ModuleResources kHostResources = {kHostStrings, 1, kHostDialogs, 1};
HostModule hostModule = {"varnex_host", nullptr, &kHostResources};

class TextureOutputClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override;
    const char* ClassName() override { return "Output"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return TEXOUT_CLASS_ID; }
    const char* Category() override { return ""; }
    const char* InternalName() override { return "TextureOutput"; }
    HINSTANCE HInstance() override { return &hostModule; }
    const char* GetRsrcString(INT_PTR id) override {
        // The buffer is shared by all calls, so the text lasts until the next one; a caller that
        // needs it longer must copy it. An unknown id gives an empty string.
        static char buf[256];
        LoadString(&hostModule, static_cast<int>(id), buf, sizeof buf);
        return buf;
    }
};

// Must stand before texoutDesc and registrar, which take its address. Objects of one file are
// constructed in order of definition and destroyed in reverse, so the descriptor outlives both.
TextureOutputClassDesc texoutCD;

// The ref_no 0 has to agree with StdTextureOutput, which keeps the block as its reference 0. The
// IDs given to each ParamDef are the ones Update reads by, and the defaults match the initial
// values of the plain fields.
ParamBlockDesc2 texoutDesc(
    BlockDef{.id = 0, .int_name = "output", .local_name = IDS_TEXOUT_TITLE, .cd = &texoutCD,
             .flags = P_AUTO_CONSTRUCT | P_AUTO_UI, .ref_no = 0, .dialog = IDD_TEXOUT,
             .title = IDS_TEXOUT_TITLE, .rollup_flags = 0},
    {
        ParamDef(texout_output_amount, "outputAmount", TYPE_FLOAT, P_ANIMATABLE).label("Output Amount")
            .def(1.0f).range(0.0f, 1000000.0f).spinner(EDITTYPE_FLOAT, IDC_OUTPUT_AMOUNT, IDC_OUTPUT_AMOUNT_SPIN, 0.01f),
        ParamDef(texout_rgb_level, "rgbLevel", TYPE_FLOAT, P_ANIMATABLE).label("RGB Level")
            .def(1.0f).range(-1000000.0f, 1000000.0f).spinner(EDITTYPE_FLOAT, IDC_RGB_LEVEL, IDC_RGB_LEVEL_SPIN, 0.01f),
        ParamDef(texout_rgb_offset, "rgbOffset", TYPE_FLOAT, P_ANIMATABLE).label("RGB Offset")
            .def(0.0f).range(-1000000.0f, 1000000.0f).spinner(EDITTYPE_FLOAT, IDC_RGB_OFFSET, IDC_RGB_OFFSET_SPIN, 0.01f),
        ParamDef(texout_invert, "invert", TYPE_BOOL).label("Invert").def(false).checkbox(IDC_INVERT),
        ParamDef(texout_clamp, "clamp", TYPE_BOOL).label("Clamp").def(false).checkbox(IDC_CLAMP),
        ParamDef(texout_alpha_from_rgb, "alphaFromRGB", TYPE_BOOL).label("Alpha from RGB Intensity")
            .def(false).checkbox(IDC_ALPHA_FROM_RGB),
        ParamDef(texout_bump_amount, "bumpAmount", TYPE_FLOAT, P_ANIMATABLE).label("Bump Amount")
            .def(1.0f).range(-1000000.0f, 1000000.0f).spinner(EDITTYPE_FLOAT, IDC_BUMP_AMOUNT, IDC_BUMP_AMOUNT_SPIN, 0.01f),
    });

// Limits to 0..1; NaN becomes 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Works on plain copies of the block's values, so that filtering a sample needs no parameter
// lookup. A change in the block empties ivalid_, the next Update reads the values again, and the
// filters see nothing new until then. Whoever changes a setting must therefore call Update before
// filtering.
class StdTextureOutput final : public TextureOutput {
public:
    StdTextureOutput() {
        texoutCD.MakeAutoParamBlocks(this);
        // The plain fields already hold the defaults, so both identity flags become true without a
        // first Update.
        noteIdentity();
    }

    void GetClassName(TSTR& s) override { s = "TextureOutput"; }
    Class_ID ClassID() override { return TEXOUT_CLASS_ID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pb_ : nullptr; }
    TSTR SubAnimName(int i) override { return i == 0 ? TSTR("Parameters") : TSTR(); }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pb_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pb_ && pb_->ID() == id ? pb_ : nullptr; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pb_ : nullptr; }
    // Merely stores the pointer; indices other than 0 are ignored. The cast is unchecked, so slot
    // 0 must be given nothing but a parameter block.
    void SetReference(int i, RefTargetHandle rtarg) override {
        if (i == 0)
            pb_ = static_cast<IParamBlock2*>(rtarg);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                               bool) override {
        if (message == REFMSG_CHANGE) {
            // Drops the validity but reads nothing yet: several changes in a row cost a single
            // reload, at the next Update.
            ivalid_.SetEmpty();
            // The second test keeps a null target from matching a null pb_, which would then be
            // dereferenced.
            if (hTarget == pb_ && pb_)
                texoutDesc.InvalidateUI(pb_->LastNotifyParamID());
        }
        return REF_SUCCEED;
    }

    RefTargetHandle Clone(RemapDir& remap) override {
        auto* c = new StdTextureOutput();
        // Goes through the remap directory and the reference system, so that the copy refers to
        // its own clone of the block and is notified of that block's changes.
        c->ReplaceReference(0, remap.CloneRef(pb_));
        // The plain values are copied as well, so the clone filters like its source even before
        // its first Update. The validity is not copied; it stays empty, and that Update reads the
        // cloned block.
        c->outAmt_ = outAmt_;
        c->rgbLevel_ = rgbLevel_;
        c->rgbOffset_ = rgbOffset_;
        c->bumpAmt_ = bumpAmt_;
        c->invert_ = invert_;
        c->clamp_ = clamp_;
        c->alphaFromRGB_ = alphaFromRGB_;
        c->noteIdentity();
        BaseClone(this, c, remap);
        return c;
    }

    void Update(TimeValue t, Interval& valid) override {
        if (!ivalid_.InInterval(t)) {
            // Starts at FOREVER and is narrowed by each read to the time over which all values
            // hold. If the reads leave [0, 480], a later call at tick 200 skips them. Without a
            // block the fields keep their values for all time.
            ivalid_ = FOREVER;
            if (pb_) {
                pb_->GetValue(texout_output_amount, t, outAmt_, ivalid_);
                pb_->GetValue(texout_rgb_level, t, rgbLevel_, ivalid_);
                pb_->GetValue(texout_rgb_offset, t, rgbOffset_, ivalid_);
                pb_->GetValue(texout_bump_amount, t, bumpAmt_, ivalid_);
                pb_->GetValue(texout_invert, t, invert_, ivalid_);
                pb_->GetValue(texout_clamp, t, clamp_, ivalid_);
                pb_->GetValue(texout_alpha_from_rgb, t, alphaFromRGB_, ivalid_);
            }
            // The flags depend on the fields just read and would otherwise describe the old
            // settings.
            noteIdentity();
        }
        // Done also when nothing was read, because the caller's interval must reflect these
        // settings either way.
        valid &= ivalid_;
    }

    void Reset() override {
        if (pb_)
            pb_->ResetAll();
        // The plain fields still hold the old values here; emptying the validity makes the next
        // Update fetch the reset ones.
        ivalid_.SetEmpty();
    }

    // Each step is skipped at its neutral setting, so that the defaults return the input bit
    // for bit (x * 1 + 0 would turn -0 into +0).
    AColor Filter(const AColor& c) override {
        AColor r = c;
        // The order of steps matters. With invert on, level 2, offset 0.1 and amount 0.5, an input
        // of 0.25 becomes 0.75, then 1.6, then 0.8. Clamping comes last, so the 1.6 in between is
        // not cut.
        if (invert_) {
            r.r = 1.0f - r.r;
            r.g = 1.0f - r.g;
            r.b = 1.0f - r.b;
        }
        if (rgbLevel_ != 1.0f || rgbOffset_ != 0.0f) {
            r.r = r.r * rgbLevel_ + rgbOffset_;
            r.g = r.g * rgbLevel_ + rgbOffset_;
            r.b = r.b * rgbLevel_ + rgbOffset_;
        }
        if (outAmt_ != 1.0f) {
            r.r *= outAmt_;
            r.g *= outAmt_;
            r.b *= outAmt_;
        }
        if (clamp_) {
            r.r = clamp01(r.r);
            r.g = clamp01(r.g);
            r.b = clamp01(r.b);
        }
        // Uses the finished colour, after clamping. With clamp off the alpha can therefore lie
        // outside 0..1; with this switch off the input's alpha passes through.
        if (alphaFromRGB_)
            r.a = Intens(r);
        return r;
    }

    float Filter(float f) override {
        // Same steps in the same order as for colours, so a grey value and its mono counterpart
        // stay in step; there is no alpha to set.
        if (invert_)
            f = 1.0f - f;
        if (rgbLevel_ != 1.0f || rgbOffset_ != 0.0f)
            f = f * rgbLevel_ + rgbOffset_;
        if (outAmt_ != 1.0f)
            f *= outAmt_;
        if (clamp_)
            f = clamp01(f);
        return f;
    }

    Point3 Filter(const Point3& n) override {
        Point3 r = n;
        if (bumpAmt_ != 1.0f)
            r = r * bumpAmt_;
        // A vector is inverted by changing its sign, not by 1 - x, which turns bumps into dents.
        // Level, offset, amount and clamp do not touch vectors.
        if (invert_)
            r = -r;
        return r;
    }

    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override {
        return texoutCD.CreateParamDlgs(hwMtlEdit, imp, this);
    }

private:
    // Each filter leaves its input as it is exactly when it skips every one of its steps.
    void noteIdentity() {
        // These tests repeat the conditions in the filters. A step added to a filter needs its
        // condition here too, or a map relying on the flag would leave out a call that matters.
        // Call this after every change to the plain fields.
        leavesColours_ = !invert_ && !(rgbLevel_ != 1.0f || rgbOffset_ != 0.0f) && !(outAmt_ != 1.0f) && !clamp_ &&
                         !alphaFromRGB_;
        leavesVectors_ = !(bumpAmt_ != 1.0f) && !invert_;
    }

    IParamBlock2* pb_ = nullptr;
    // Empty from the start, so the first Update reads the block whatever its time.
    Interval ivalid_;
    float outAmt_ = 1.0f, rgbLevel_ = 1.0f, rgbOffset_ = 0.0f, bumpAmt_ = 1.0f;
    bool invert_ = false, clamp_ = false, alphaFromRGB_ = false;
};

// Defined down here because StdTextureOutput has to be a complete type for new.
void* TextureOutputClassDesc::Create(BOOL) { return new StdTextureOutput(); }

// The texture output is a built-in class of the host.
struct Registrar {
    // Registers the class during static initialisation and takes it out again at exit, while
    // texoutCD still exists.
    Registrar() { ClassDirectory::instance().add(&texoutCD); }
    ~Registrar() { ClassDirectory::instance().remove(&texoutCD); }
} registrar;

}  // namespace

// The way in for other files, which cannot name the class in the unnamed namespace. The new object
// is handed over as a raw pointer.
TextureOutput* GetNewDefaultTextureOutput() { return new StdTextureOutput(); }
