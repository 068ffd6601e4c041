// The function value curve shared by the noise, wood and gradient maps: the curve parameter
// block, the host curve control each of these maps holds as a reference, the callbacks that
// reset it, the lookup, and the rollout procedure that shows the control.
#pragma once

#include <memory>

#include "host/curve_control.h"
#include "host/params.h"
#include "host/references.h"

namespace varnex {

// Parameter IDs of the curve block (block ID 2, internal name "params"). Kept in their own
// namespace because the maps name their cached switch enableCurve as well.
namespace curveblock {
constexpr BlockID ID = 2;
constexpr ParamID enableCurve = 0;   // bool, not animatable, "Use curve", check box 1032
constexpr ParamID curveControl = 1;  // the control, held as the owner's reference
}  // namespace curveblock

// Description of the curve block of one map class: dialog 104, title "Curve parameters",
// starts closed, made and shown automatically, no rollout procedure. blockRefno is the
// block's reference number in the map, curveRefno that of the curve control.
class CurveDesc : public ParamBlockDesc2 {
public:
    CurveDesc(ClassDesc2* cd, int blockRefno, int curveRefno);
};

// The curve control's registered resource maker: hands out the owning map's callback under
// RESOURCEMAKER_INTERFACE_ID.
class VarnexRefMaker : public ReferenceMaker {
public:
    explicit VarnexRefMaker(ResourceMakerCallback* cb) : callback(cb) {}
    void GetClassName(TSTR& s) override { s = "ReferenceMaker"; }
    void* GetInterface(unsigned long id) override {
        return id == RESOURCEMAKER_INTERFACE_ID ? static_cast<void*>(callback) : ReferenceMaker::GetInterface(id);
    }

    ResourceMakerCallback* callback;
};

// Sets a control up as the function value curve: title "Function value curve", flags
// 0x3FE8F, x and y ranges 0..1, one curve of two points with black and grey pens, y 0 and 1
// at time 0.
void setupCurveControl(ICurveCtl* ctl);

// The control's reset of curve n: two points, then the new-curve operation.
void curveResetCallback(int curvenum, ICurveCtl* ctl);
// A new curve n: at the host's current time point 0 gets y 0, the pens are set, point 1 gets
// y 1.
void curveNewCurveCallback(int curvenum, ICurveCtl* ctl);

// The callback part of a map that owns a function value curve. It also owns the
// VarnexRefMaker registered with the map's current control, so the resource maker lives as
// long as the map and is replaced with the control.
class VarnexCurveCallback : public ResourceMakerCallback {
public:
    VarnexCurveCallback() = default;
    // A copy (a cloned map) registers a resource maker of its own.
    VarnexCurveCallback(const VarnexCurveCallback&) {}
    VarnexCurveCallback& operator=(const VarnexCurveCallback&) { return *this; }

    void ResetCallback(int curvenum, ICurveCtl* pCCtl) override { curveResetCallback(curvenum, pCCtl); }
    void NewCurveCreatedCallback(int curvenum, ICurveCtl* pCCtl) override { curveNewCurveCallback(curvenum, pCCtl); }

    // The resource maker last registered for this callback, or none.
    VarnexRefMaker* curveResourceMaker() const { return refMaker_.get(); }

private:
    friend void registerCurveCallback(ICurveCtl* ctl, VarnexCurveCallback* callback);
    std::unique_ptr<VarnexRefMaker> refMaker_;
};

// Registers a new VarnexRefMaker pointing at callback with ctl; the callback's previous one
// is deleted. A map calls it for a control it did not make itself (a cloned or loaded one).
void registerCurveCallback(ICurveCtl* ctl, VarnexCurveCallback* callback);

// What a map's SetReference does with the target of its curve-control slot: the control it
// is, or none. A control this map did not make (a cloned or loaded one) comes without this
// map's resource maker; its reset button finds callback through a new one registered here.
ICurveCtl* adoptCurveControl(RefTargetHandle r, VarnexCurveCallback* callback);

// What a map's Reset does with its curve: deletes the old control in slot curveRefno of
// owner, creates a new one there, registers a new VarnexRefMaker for callback with it, sets
// it up and switches enableCurve off in curveBlock (when given). Returns the new control, or
// none when the host cannot create one.
ICurveCtl* replaceCurveControl(ReferenceMaker* owner, int curveRefno, VarnexCurveCallback* callback,
                               IParamBlock2* curveBlock);

// The lookup: with the curve on, curve 0 of ctl at time t and x (validity forever, no lookup
// table); otherwise, or without a control or curve, x unchanged.
float curveValue(bool enableCurve, ICurveCtl* ctl, TimeValue t, float x);

// Rollout procedure of the curve block. Each map derives its own procedure from it; it holds
// the map whose control (the map's reference curveRefno) it shows in static 1008.
class VarnexCurveDlgProcBase : public ParamMap2UserDlgProc {
public:
    VarnexCurveDlgProcBase(ReferenceMaker* map, int curveRefno) : map_(map), curveRefno_(curveRefno) {}

    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Detaches the old map's control, then holds the new map.
    void SetThing(ReferenceTarget* m) override;
    void DeleteThis() override { delete this; }

    ReferenceMaker* heldMap() const { return map_; }
    ICurveCtl* control() const;

    static void attach(ICurveCtl* ctl, HWND hWnd);
    static void detach(ICurveCtl* ctl);

private:
    ReferenceMaker* map_;
    int curveRefno_;
};

}  // namespace varnex
