// The curve control: curves of Bezier points with in and out handles, evaluated at x.
#pragma once

#include "host/params.h"

constexpr Class_ID CURVE_CONTROL_CLASS_ID(0x14585773, 0x483a7dcf);
// Interface number under which a resource maker hands out its ResourceMakerCallback.
constexpr unsigned long RESOURCEMAKER_INTERFACE_ID = 0x2474334a;

// Point flags.
constexpr int CURVEP_BEZIER = 0x01;
constexpr int CURVEP_CORNER = 0x02;
constexpr int CURVEP_LOCKED_Y = 0x04;
constexpr int CURVEP_LOCKED_X = 0x08;

// A point of a curve: its position p and its in and out handles, given relative to p. The
// handles shape the curve only at CURVEP_BEZIER points; a corner point joins its neighbours by
// straight segments.
struct CurvePoint {
    Point2 p;
    Point2 in;
    Point2 out;
    int flags = CURVEP_CORNER;
};

class ICurve {
public:
    virtual ~ICurve() = default;
    virtual int GetNumPts() = 0;
    // Fewer points: the last point stays and the interior points before it go from the end;
    // more: copies of the last point are appended. A curve without points gets them spread
    // over the control's ranges, y rising from min to max.
    virtual void SetNumPts(int count) = 0;
    virtual CurvePoint GetPoint(TimeValue t, int index, Interval& valid) = 0;
    CurvePoint GetPoint(TimeValue t, int index) { Interval v = FOREVER; return GetPoint(t, index, v); }
    // check: keep the point inside the x range and between its neighbours.
    virtual void SetPoint(TimeValue t, int index, const CurvePoint* point, BOOL check = TRUE, BOOL notify = TRUE) = 0;
    virtual void SetPenProperty(DWORD color, int width = 0, int style = 0) = 0;
    virtual void SetDisabledPenProperty(DWORD color, int width = 0, int style = 0) = 0;
    // The curve's y at x: Bezier segments between points; before the first point the first
    // y, after the last the last y.
    // A Bezier segment's handles are limited in x to the segment's width, so that its x grows
    // monotonically along it and y is a function of x.
    virtual float GetValue(TimeValue t, float x, Interval& valid, BOOL useLookupTable = FALSE) = 0;
};

class ICurveCtl;

// Callbacks a curve control's owner answers.
class ResourceMakerCallback {
public:
    virtual ~ResourceMakerCallback() = default;
    virtual void ResetCallback(int curvenum, ICurveCtl* pCCtl) {}
    virtual void NewCurveCreatedCallback(int curvenum, ICurveCtl* pCCtl) {}
};

class ICurveCtl : public ReferenceTarget {
public:
    virtual void SetTitle(const char* title) = 0;
    virtual const char* GetTitle() = 0;
    virtual void SetCCFlags(DWORD flags) = 0;
    virtual DWORD GetCCFlags() = 0;
    // With rescale, existing points are moved to keep their place in the new range.
    virtual void SetXRange(float min, float max, BOOL rescale = TRUE) = 0;
    virtual Point2 GetXRange() = 0;
    virtual void SetYRange(float min, float max) = 0;
    virtual Point2 GetYRange() = 0;
    // A new curve starts with two points at the ends of the ranges, y from min to max.
    virtual void SetNumCurves(int count, BOOL doUndo = FALSE) = 0;
    virtual int GetNumCurves() = 0;
    virtual ICurve* GetControlCurve(int index) = 0;
    virtual void RegisterResourceMaker(ReferenceMaker* rm) = 0;
    virtual ReferenceMaker* GetResourceMaker() = 0;
    // What the control's reset button does: every curve back to the two points of a new curve,
    // then the callback's ResetCallback for it.
    virtual void ResetCurves() = 0;
    virtual HWND GetHWND() = 0;               // the dialog it is shown in, or none
    virtual void SetCustomParentWnd(HWND hParent) = 0;
    virtual void SetDisplayMode(unsigned long long mode) = 0;  // bit set of visible curves
    virtual unsigned long long GetDisplayMode() = 0;
    virtual void SetActive(BOOL sw) = 0;
    virtual BOOL IsActive() = 0;
    virtual void EnableDraw(BOOL on) = 0;      // the companion on/off setting of SetActive
    virtual BOOL IsDrawEnabled() { return TRUE; }
    virtual void SetZoomValues(float h, float v) = 0;
    virtual void GetZoomValues(float* h, float* v) = 0;
    virtual void SetScrollValues(int h, int v) = 0;
    virtual void GetScrollValues(int* h, int* v) = 0;
    virtual void Redraw() = 0;
    // How often the control was redrawn since it was made.
    virtual int RedrawCount() { return 0; }
};

// The curve control a reference holds, or none. By class rather than by dynamic_cast: the
// control may come from another library.
inline ICurveCtl* asCurveControl(ReferenceTarget* t) {
    return t && t->SuperClassID() == REF_TARGET_CLASS_ID && t->ClassID() == CURVE_CONTROL_CLASS_ID
               ? static_cast<ICurveCtl*>(t)
               : nullptr;
}
