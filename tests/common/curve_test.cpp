/*
 * Checks the curve control that a map holds beside its parameter block: how it is built and reset,
 * how values are looked up through it, and how the rollout attaches it to a dialog. The fixture
 * gives an owner a block in one reference slot, and reset() then puts a fresh control in another.
 * Resets made on the control travel back to the owner through the control's resource maker, which
 * the owner counts. The rollout tests build on the same fixture and send window messages to the
 * dialog procedure by hand.
 */
#include "common/curve.h"

#include <gtest/gtest.h>

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/ui.h"

namespace varnex {
namespace {

// Both slots must stay below Owner::kRefs, here 24, because SetReference drops an index outside
// that range without a sign.
constexpr int kBlockRef = 21;
constexpr int kCurveRef = 22;

// Create returns null because the tests construct Owner directly; the class description only gives
// the block description something to register with.
class TestClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const char* ClassName() override { return "TestMap"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x4321, 0x8765); }
    const char* Category() override { return ""; }
};

// A map's reference side as far as the curve needs it: numbered slots and the callback.
class Owner : public ReferenceTarget, public VarnexCurveCallback {
public:
    static constexpr int kRefs = 24;
    int NumRefs() override { return kRefs; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < kRefs ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle r) override {
        if (i >= 0 && i < kRefs) refs[i] = r;
    }
    // Counts the call, then forwards it, so a test can tell which owner was reached while the base
    // class behaviour still runs.
    void ResetCallback(int n, ICurveCtl* c) override {
        ++resets;
        VarnexCurveCallback::ResetCallback(n, c);
    }
    // The cast is unchecked, so only a curve control may go into this slot. An empty slot gives
    // null.
    ICurveCtl* curve() { return static_cast<ICurveCtl*>(refs[kCurveRef]); }

    RefTargetHandle refs[kRefs] = {};
    int resets = 0;
};

// Holds one reference, to keep a target alive.
class Holder : public ReferenceMaker {
public:
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return held; }
    void SetReference(int, RefTargetHandle r) override { held = r; }
    RefTargetHandle held = nullptr;
};

// Member order matters: desc takes the address of cd and registers with it, so cd has to be
// constructed first.
struct Curve : ::testing::Test {
    TestClassDesc cd;
    CurveDesc desc{&cd, kBlockRef, kCurveRef};
    Owner owner;
    IParamBlock2* block = nullptr;

    // The core interface is shared between tests and one of them moves the time to 240, so each
    // test starts by putting it back to 0.
    void SetUp() override {
        GetCOREInterface()->SetTime(0);
        block = new IParamBlock2(&desc, &owner);
        owner.ReplaceReference(kBlockRef, block);
    }
    ICurveCtl* reset() { return replaceCurveControl(&owner, kCurveRef, &owner, block); }
    // Reads the whole point, changes y and writes it back, so the point's other fields keep their
    // values.
    static void setY(ICurveCtl* ctl, int index, float y) {
        ICurve* c = ctl->GetControlCurve(0);
        CurvePoint pt = c->GetPoint(0, index);
        pt.p.y = y;
        c->SetPoint(0, index, &pt, TRUE, TRUE);
    }
};

TEST_F(Curve, BlockDescription) {
    EXPECT_EQ(desc.ID, 2);
    EXPECT_STREQ(desc.int_name, "params");
    EXPECT_EQ(cd.GetParamBlockDescByID(2), &desc);
    EXPECT_EQ(desc.flags, P_AUTO_CONSTRUCT | P_AUTO_UI);
    EXPECT_EQ(desc.ref_no, kBlockRef);
    EXPECT_EQ(desc.dlg_template, 104);
    EXPECT_EQ(desc.title, IDS_CURVE_PARAMETERS);
    EXPECT_EQ(desc.rollup_flags, APPENDROLL_CLOSED);
    EXPECT_EQ(desc.GetUserDlgProc(), nullptr);
    ASSERT_EQ(desc.Count(), 2);

    const ParamDef& e = desc.GetParamDef(curveblock::enableCurve);
    EXPECT_STREQ(e.int_name, "enableCurve");
    EXPECT_EQ(e.type, TYPE_BOOL);
    EXPECT_FALSE(e.flags & P_ANIMATABLE);
    EXPECT_STREQ(e.labelText, "Use curve");
    EXPECT_EQ(e.ctrlType, TYPE_SINGLECHEKBOX);
    EXPECT_EQ(e.ctrlIDs[0], 1032);
    EXPECT_EQ(block->GetInt(curveblock::enableCurve), 0);

    const ParamDef& c = desc.GetParamDef(curveblock::curveControl);
    EXPECT_STREQ(c.int_name, "curveControl");
    EXPECT_EQ(c.type, TYPE_REFTARG);
    EXPECT_FALSE(c.flags & P_ANIMATABLE);
    EXPECT_TRUE(c.flags & P_OWNERS_REF);
    EXPECT_EQ(c.refno, kCurveRef);
    EXPECT_STREQ(c.labelText, "Curve control");
    EXPECT_EQ(c.ctrlType, CTRL_NONE);

    // The slot is empty until this reset; afterwards the block must report the very control the
    // owner holds, as P_OWNERS_REF asks.
    ICurveCtl* ctl = reset();
    EXPECT_EQ(block->GetReferenceTarget(curveblock::curveControl), ctl) << "held as the owner's reference";
}

TEST_F(Curve, NewControlIsTheTwoPointRamp) {
    // Switched on first, so that the 0 read after the reset shows the reset cleared it and not
    // merely that 0 is the default.
    block->SetValue(curveblock::enableCurve, 0, true);
    ICurveCtl* ctl = reset();
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(owner.curve(), ctl);
    EXPECT_STREQ(ctl->GetTitle(), "Function value curve");
    EXPECT_EQ(ctl->GetCCFlags(), 0x3FE8Fu);
    EXPECT_EQ(ctl->GetXRange(), Point2(0, 1));
    EXPECT_EQ(ctl->GetYRange(), Point2(0, 1));
    ASSERT_EQ(ctl->GetNumCurves(), 1);
    ICurve* c = ctl->GetControlCurve(0);
    ASSERT_EQ(c->GetNumPts(), 2);
    EXPECT_EQ(c->GetPoint(0, 0).p, Point2(0, 0));
    EXPECT_EQ(c->GetPoint(0, 1).p, Point2(1, 1));
    EXPECT_EQ(block->GetInt(curveblock::enableCurve), 0);

    ReferenceMaker* rm = ctl->GetResourceMaker();
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm, owner.curveResourceMaker());
    // The cast picks the callback base of the owner, whose address can differ from that of the
    // owner object itself.
    EXPECT_EQ(rm->GetInterface(RESOURCEMAKER_INTERFACE_ID), static_cast<ResourceMakerCallback*>(&owner));
    EXPECT_EQ(rm->GetInterface(RESOURCEMAKER_INTERFACE_ID + 1), nullptr);
    TSTR name;
    rm->GetClassName(name);
    EXPECT_EQ(name, "ReferenceMaker");
}

TEST_F(Curve, ResetRestoresTheRampAndSwitchesTheCurveOff) {
    ICurveCtl* old = reset();
    setY(old, 1, 0.2f);
    old->SetTitle("changed");
    block->SetValue(curveblock::enableCurve, 0, true);
    // A second reference keeps the old control alive once the owner lets go of it; otherwise the
    // later checks on it could read a destroyed object.
    Holder keep;
    keep.ReplaceReference(0, old);

    ICurveCtl* ctl = reset();
    ASSERT_NE(ctl, old);
    EXPECT_EQ(owner.curve(), ctl);
    EXPECT_STREQ(ctl->GetTitle(), "Function value curve");
    EXPECT_EQ(ctl->GetControlCurve(0)->GetPoint(0, 1).p, Point2(1, 1));
    EXPECT_EQ(block->GetInt(curveblock::enableCurve), 0);
    // The old curve ended at 0.2 and would give 0.05 here, so 0.25 shows the new ramp is in use.
    EXPECT_EQ(curveValue(true, ctl, 0, 0.25f), 0.25f);
    EXPECT_EQ(old->GetResourceMaker(), nullptr) << "the replaced control no longer reaches the map";
    EXPECT_EQ(ctl->GetResourceMaker(), owner.curveResourceMaker());
}

TEST_F(Curve, LookupOffPassesTheValueUnchanged) {
    ICurveCtl* ctl = reset();
    // With the end point at 0.5 the curve would turn 0.25 into 0.125, so an unchanged result
    // proves the lookup was skipped. Inputs outside 0 to 1 must come through unclamped too.
    setY(ctl, 1, 0.5f);
    for (float x : {-0.5f, 0.0f, 0.25f, 1.0f, 1.5f, 1e6f}) {
        EXPECT_EQ(curveValue(false, ctl, 0, x), x);
        EXPECT_EQ(curveValue(false, nullptr, 0, x), x);
        EXPECT_EQ(curveValue(true, nullptr, 0, x), x);
    }
}

TEST_F(Curve, LookupOnReadsCurveZero) {
    ICurveCtl* ctl = reset();
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) EXPECT_EQ(curveValue(true, ctl, 0, x), x) << x;
    setY(ctl, 1, 0.5f);
    // The line now runs from 0 to 0.5, so 0.5 maps to 0.5 * 0.5 = 0.25. The point was set at time
    // 0 and still holds at 4800.
    EXPECT_NEAR(curveValue(true, ctl, 4800, 0.5f), 0.25f, 1e-6f);
}

TEST_F(Curve, ResetCallbackBringsBackTwoPoints) {
    ICurveCtl* ctl = reset();
    ICurve* c = ctl->GetControlCurve(0);
    c->SetNumPts(4);
    setY(ctl, 0, 0.4f);
    setY(ctl, 3, 0.3f);
    // The reset runs at another time than the reads below, which must still find the ramp at time
    // 0.
    GetCOREInterface()->SetTime(240);
    curveResetCallback(0, ctl);
    ASSERT_EQ(c->GetNumPts(), 2);
    EXPECT_EQ(c->GetPoint(0, 0).p.y, 0.0f);
    EXPECT_EQ(c->GetPoint(0, 1).p.y, 1.0f);

    // The control has only curve 0, so other curve numbers and a null control must be ignored,
    // leaving the two points as they are.
    curveResetCallback(1, ctl);
    curveResetCallback(-1, ctl);
    curveResetCallback(0, nullptr);
    curveNewCurveCallback(5, ctl);
    EXPECT_EQ(c->GetNumPts(), 2);
}

TEST_F(Curve, ControlResetReachesTheMapThroughItsResourceMaker) {
    ICurveCtl* ctl = reset();
    setY(ctl, 1, 0.1f);
    ctl->ResetCurves();
    EXPECT_EQ(owner.resets, 1);
    // Without the reset the end point of 0.1 would give 0.025.
    EXPECT_EQ(curveValue(true, ctl, 0, 0.25f), 0.25f);
}

TEST_F(Curve, NewCurveCallbackSetsTheEndPoints) {
    ICurveCtl* ctl = reset();
    ICurve* c = ctl->GetControlCurve(0);
    setY(ctl, 0, 0.7f);
    setY(ctl, 1, 0.2f);
    curveNewCurveCallback(0, ctl);
    EXPECT_EQ(c->GetPoint(0, 0).p.y, 0.0f);
    EXPECT_EQ(c->GetPoint(0, 1).p.y, 1.0f);
}

TEST_F(Curve, ClonedControlGetsAResourceMakerOfItsOwn) {
    ICurveCtl* ctl = reset();
    RemapDir remap;
    Owner other;
    auto* copy = static_cast<ICurveCtl*>(remap.CloneRef(ctl));
    ASSERT_NE(copy, nullptr);
    other.ReplaceReference(kCurveRef, copy);
    // A clone starts with no resource maker, so it has to be registered with its new owner before
    // its resets can reach that map.
    EXPECT_EQ(copy->GetResourceMaker(), nullptr);
    registerCurveCallback(copy, &other);
    ASSERT_NE(copy->GetResourceMaker(), nullptr);
    EXPECT_EQ(copy->GetResourceMaker()->GetInterface(RESOURCEMAKER_INTERFACE_ID),
              static_cast<ResourceMakerCallback*>(&other));
    EXPECT_EQ(ctl->GetResourceMaker(), owner.curveResourceMaker());
    copy->ResetCurves();
    EXPECT_EQ(other.resets, 1);
    EXPECT_EQ(owner.resets, 0);
}

// The base SetUp must run first, so that the owner already holds a control when the procedure is
// made. The procedure is released through DeleteThis, not by delete.
struct CurveRollout : Curve {
    HostDialog dialog{&curveDialog()};
    VarnexCurveDlgProcBase* proc = nullptr;

    void SetUp() override {
        Curve::SetUp();
        reset();
        proc = new VarnexCurveDlgProcBase(&owner, kCurveRef);
    }
    void TearDown() override { proc->DeleteThis(); }
    INT_PTR send(UINT msg) { return proc->DlgProc(0, nullptr, &dialog, msg, 0, 0); }
};

TEST_F(CurveRollout, DialogHasTheFrameAndCheckBox) {
    EXPECT_EQ(curveDialog().id, 104);
    ASSERT_NE(GetDlgItem(&dialog, 1008), nullptr);
    ASSERT_NE(GetDlgItem(&dialog, 1032), nullptr);
    EXPECT_EQ(GetDlgItem(&dialog, 1032)->kind, ControlKind::CheckBox);
}

TEST_F(CurveRollout, InitialisationAttachesTheControl) {
    ICurveCtl* ctl = owner.curve();
    EXPECT_EQ(send(WM_INITDIALOG), TRUE);
    EXPECT_EQ(ctl->GetHWND(), &dialog);
    EXPECT_EQ(ctl->GetDisplayMode(), 1u);
    EXPECT_TRUE(ctl->IsActive());
    EXPECT_TRUE(ctl->IsDrawEnabled());
    float h = 0, v = 0;
    ctl->GetZoomValues(&h, &v);
    EXPECT_EQ(h, 256.0f);
    EXPECT_EQ(v, 128.0f);
    int sh = 0, sv = 0;
    ctl->GetScrollValues(&sh, &sv);
    EXPECT_EQ(sh, -16);
    EXPECT_EQ(sv, -45);
    EXPECT_GT(ctl->RedrawCount(), 0);
}

TEST_F(CurveRollout, AnyMessageReattachesADetachedControl) {
    ICurveCtl* ctl = owner.curve();
    send(WM_INITDIALOG);
    const int redraws = ctl->RedrawCount();
    EXPECT_EQ(send(WM_COMMAND), FALSE);
    // An equal redraw count shows that a message to an attached control does not set it up a
    // second time.
    EXPECT_EQ(ctl->RedrawCount(), redraws) << "attached already: nothing to do";
    ctl->SetCustomParentWnd(nullptr);
    EXPECT_EQ(send(WM_COMMAND), FALSE);
    EXPECT_EQ(ctl->GetHWND(), &dialog);
    EXPECT_EQ(send(WM_SHOWWINDOW), TRUE);
}

TEST_F(CurveRollout, DestroyDetaches) {
    ICurveCtl* ctl = owner.curve();
    send(WM_INITDIALOG);
    EXPECT_EQ(send(WM_DESTROY), TRUE);
    EXPECT_FALSE(ctl->IsActive());
    EXPECT_FALSE(ctl->IsDrawEnabled());
}

TEST_F(CurveRollout, SetThingDetachesTheOldMapsControlAndHoldsTheNewMap) {
    Owner other;
    // A null block is accepted: the control is made with no enable switch to clear.
    replaceCurveControl(&other, kCurveRef, &other, nullptr);
    ICurveCtl* oldCtl = owner.curve();
    send(WM_INITDIALOG);
    // SetThing detaches the old control at once, while the new map's control is attached by the
    // next message.
    proc->SetThing(&other);
    EXPECT_EQ(proc->heldMap(), &other);
    EXPECT_FALSE(oldCtl->IsActive());
    EXPECT_EQ(send(WM_SHOWWINDOW), TRUE);
    EXPECT_TRUE(other.curve()->IsActive());
    EXPECT_EQ(other.curve()->GetHWND(), &dialog);
    proc->SetThing(&owner);
    EXPECT_FALSE(other.curve()->IsActive());
}

TEST_F(CurveRollout, MapWithoutControlAnswersTheSame) {
    // This owner's curve slot is null, yet each message must return the same result as with a
    // control present.
    Owner empty;
    proc->SetThing(&empty);
    EXPECT_EQ(send(WM_INITDIALOG), TRUE);
    EXPECT_EQ(send(WM_COMMAND), FALSE);
    EXPECT_EQ(send(WM_DESTROY), TRUE);
}

}  // namespace
}  // namespace varnex
