/*
 * Keeps a map's function value curve usable from creation to lookup. A control reaches a map
 * either by being created in replaceCurveControl or by being adopted when the map receives one;
 * both routes register a resource maker, through which the control's reset button gets back to the
 * map's callback. The callbacks and the initial setup share the same point and pen helpers, so a
 * reset curve again ends at y 0 and 1. Sampling goes through curveValue, while the rollout
 * procedure looks the control up in the map and ties it to the dialog window.
 */
#include "common/curve.h"

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/ui.h"

namespace varnex {

namespace {

// The control flag word of the function value curve (0x3FE8F).
constexpr DWORD kCurveFlags = 261775;
constexpr DWORD kPenBlack = 0x000000;
constexpr DWORD kPenGrey = 0x808080;
constexpr int kPenSolid = 0;

BlockDef curveHeader(ClassDesc2* cd, int blockRefno) {
    BlockDef h;
    h.id = curveblock::ID;
    h.int_name = "params";
    h.local_name = IDS_CURVE_PARAMETERS;
    h.cd = cd;
    h.flags = P_AUTO_CONSTRUCT | P_AUTO_UI;
    h.ref_no = blockRefno;
    h.dialog = IDD_CURVE;
    h.title = IDS_CURVE_PARAMETERS;
    h.rollup_flags = APPENDROLL_CLOSED;
    return h;
}

void setPens(ICurve* c) {
    c->SetPenProperty(kPenBlack, 0, kPenSolid);
    c->SetDisabledPenProperty(kPenGrey, 0, kPenSolid);
}

// Sets the y of one point and writes it back with range check and notification.
void setPointY(ICurve* c, TimeValue t, int index, float y) {
    // The whole point is read first, so only y changes and the rest of it is written back as it
    // was.
    CurvePoint pt = c->GetPoint(t, index);
    pt.p.y = y;
    c->SetPoint(t, index, &pt, TRUE, TRUE);
}

}  // namespace

CurveDesc::CurveDesc(ClassDesc2* cd, int blockRefno, int curveRefno)
    : ParamBlockDesc2(curveHeader(cd, blockRefno),
                      {
                          ParamDef(curveblock::enableCurve, "enableCurve", TYPE_BOOL, 0)
                              .label("Use curve")
                              .def(false)
                              .checkbox(IDC_CURVE_ENABLE),
                          ParamDef(curveblock::curveControl, "curveControl", TYPE_REFTARG, P_OWNERS_REF)
                              .label("Curve control")
                              .ownersRef(curveRefno),
                      }) {}

void setupCurveControl(ICurveCtl* ctl) {
    if (!ctl) return;
    ctl->SetTitle("Function value curve");
    ctl->SetCCFlags(kCurveFlags);
    ctl->SetXRange(0.0f, 1.0f, TRUE);
    ctl->SetYRange(0.0f, 1.0f);
    // The curve and then its two points must exist before they are fetched and set by index below.
    ctl->SetNumCurves(1, TRUE);
    ICurve* c = ctl->GetControlCurve(0);
    if (!c) return;
    c->SetNumPts(2);
    setPens(c);
    setPointY(c, 0, 0, 0.0f);
    setPointY(c, 0, 1, 1.0f);
}

void registerCurveCallback(ICurveCtl* ctl, VarnexCurveCallback* callback) {
    if (!ctl || !callback) return;
    auto rm = std::make_unique<VarnexRefMaker>(callback);
    ctl->RegisterResourceMaker(rm.get());
    // The assignment deletes the previous maker, so it comes after the control has been given the
    // new one.
    callback->refMaker_ = std::move(rm);
}

ICurveCtl* adoptCurveControl(RefTargetHandle r, VarnexCurveCallback* callback) {
    auto* ctl = dynamic_cast<ICurveCtl*>(r);
    if (ctl && callback && ctl->GetResourceMaker() != callback->curveResourceMaker())
        registerCurveCallback(ctl, callback);
    return ctl;
}

ICurveCtl* replaceCurveControl(ReferenceMaker* owner, int curveRefno, VarnexCurveCallback* callback,
                               IParamBlock2* curveBlock) {
    if (!owner) return nullptr;
    if (ReferenceTarget* old = owner->GetReference(curveRefno)) {
        // A control that someone else still holds must not keep the resource maker that
        // goes with the new control.
        if (callback && old->ClassID() == CURVE_CONTROL_CLASS_ID) {
            auto* oldCtl = static_cast<ICurveCtl*>(old);
            if (oldCtl->GetResourceMaker() == callback->curveResourceMaker()) oldCtl->RegisterResourceMaker(nullptr);
        }
        // This may destroy the old control, so its maker is cleared beforehand and the pointer is
        // not used afterwards.
        owner->DeleteReference(curveRefno);
    }
    auto* ctl = static_cast<ICurveCtl*>(CreateInstance(REF_TARGET_CLASS_ID, CURVE_CONTROL_CLASS_ID));
    if (ctl) {
        owner->ReplaceReference(curveRefno, ctl);
        registerCurveCallback(ctl, callback);
        setupCurveControl(ctl);
    }
    // Runs even when no control could be created; lookups then return x unchanged.
    if (curveBlock) curveBlock->SetValue(curveblock::enableCurve, GetCOREInterface()->GetTime(), false);
    return ctl;
}

// With the single curve made by setupCurveControl, only curvenum 0 passes the range check. The
// point count is cut back first, so a curve edited to five points has just indices 0 and 1 when
// their y values are set.
void curveResetCallback(int curvenum, ICurveCtl* ctl) {
    if (!ctl || curvenum < 0 || curvenum >= ctl->GetNumCurves()) return;
    ICurve* c = ctl->GetControlCurve(curvenum);
    if (!c) return;
    c->SetNumPts(2);
    curveNewCurveCallback(curvenum, ctl);
}

void curveNewCurveCallback(int curvenum, ICurveCtl* ctl) {
    ICurve* c = ctl ? ctl->GetControlCurve(curvenum) : nullptr;
    if (!c) return;
    const TimeValue t = GetCOREInterface()->GetTime();
    setPointY(c, t, 0, 0.0f);
    setPens(c);
    setPointY(c, t, 1, 1.0f);
}

float curveValue(bool enableCurve, ICurveCtl* ctl, TimeValue t, float x) {
    if (!enableCurve || !ctl) return x;
    ICurve* c = ctl->GetControlCurve(0);
    if (!c) return x;
    // The validity stays local: a caller learns nothing here about how long the value holds.
    Interval valid = FOREVER;
    return c->GetValue(t, x, valid, FALSE);
}

// Looked up afresh on each call, so a control replaced in the map is found without telling the
// rollout. The class ID check guards the static cast.
ICurveCtl* VarnexCurveDlgProcBase::control() const {
    ReferenceTarget* r = map_ ? map_->GetReference(curveRefno_) : nullptr;
    return r && r->ClassID() == CURVE_CONTROL_CLASS_ID ? static_cast<ICurveCtl*>(r) : nullptr;
}

// The control draws itself in static 1008 of the rollout; in the headless model the rollout
// dialog is its parent window.
void VarnexCurveDlgProcBase::attach(ICurveCtl* ctl, HWND hWnd) {
    ctl->SetCustomParentWnd(hWnd);
    ctl->SetDisplayMode(1);  // curve 0 visible
    ctl->SetActive(TRUE);
    ctl->EnableDraw(TRUE);
    ctl->SetZoomValues(256.0f, 128.0f);
    ctl->SetScrollValues(-16, -45);
    ctl->Redraw();
}

void VarnexCurveDlgProcBase::detach(ICurveCtl* ctl) {
    ctl->SetActive(FALSE);
    ctl->EnableDraw(FALSE);
}

INT_PTR VarnexCurveDlgProcBase::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    ICurveCtl* ctl = control();
    // Catches a control that was swapped while the rollout is open: its window differs from hWnd,
    // so the next message of whatever kind attaches it.
    if (ctl && ctl->GetHWND() != hWnd) attach(ctl, hWnd);
    switch (msg) {
        case WM_DESTROY:
            if (ctl) detach(ctl);
            return TRUE;
        case WM_INITDIALOG:
        case WM_SHOWWINDOW:
            if (ctl) attach(ctl, hWnd);
            return TRUE;
        default:
            return FALSE;
    }
}

void VarnexCurveDlgProcBase::SetThing(ReferenceTarget* m) {
    // Must precede the assignment, because control() reads through map_. The new map's control is
    // attached by a later dialog message.
    if (ICurveCtl* old = control()) detach(old);
    map_ = m;
}

}  // namespace varnex
