// The host's curve control: Bezier curves over an x range, evaluated at x.
#include "host/curve_control.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/classes.h"

namespace {

// Curve points to its control and CurveControl owns its curves, so the Curve members that read the
// control's ranges are defined below both classes.
class CurveControl;

struct Pen {
    DWORD color = 0;
    int width = 0;
    int style = 0;
};

// One coordinate of a cubic Bezier at s in [0, 1], where s is the place along the segment, not x.
// The values 0, 0, 1, 1 at s = 0.5 give 0.5.
float bezier(float p0, float p1, float p2, float p3, float s) {
    float u = 1.0f - s;
    return u * u * u * p0 + 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s * p3;
}

// The derivative of bezier by s, the divisor of the Newton step; for 0, 0, 1, 1 at s = 0.5 it is
// 1.5.
float bezierSlope(float p0, float p1, float p2, float p3, float s) {
    float u = 1.0f - s;
    return 3.0f * (u * u * (p1 - p0) + 2.0f * u * s * (p2 - p1) + s * s * (p3 - p2));
}

// y at x between two neighbouring points, x0 < x < x3.
float segmentValue(const CurvePoint& a, const CurvePoint& b, float x) {
    const float x0 = a.p.x, x3 = b.p.x, dx = x3 - x0;
    // A handle counts only when its own point has the Bezier flag, so a segment from a Bezier to a
    // corner point is shaped at one end only.
    const Point2 out = (a.flags & CURVEP_BEZIER) ? a.out : Point2();
    const Point2 in = (b.flags & CURVEP_BEZIER) ? b.in : Point2();
    if (out == Point2() && in == Point2())
        return a.p.y + (b.p.y - a.p.y) * ((x - x0) / dx);
    // With both inner control points inside [x0, x3], x(s) never decreases.
    const float x1 = x0 + std::clamp(out.x, 0.0f, dx);
    const float x2 = x3 + std::clamp(in.x, -dx, 0.0f);
    // Only the handles' x is limited; their y goes in whole, so the curve may pass above or below
    // both end points.
    const float y0 = a.p.y, y1 = a.p.y + out.y, y2 = b.p.y + in.y, y3 = b.p.y;
    // Newton steps on x(s) = x, kept inside a shrinking bracket; bisection where a step leaves it.
    float lo = 0.0f, hi = 1.0f;
    // The straight-line guess starts the search. With x0 = x1 = 0, x2 = x3 = 1 and x = 0.25, s =
    // 0.25 gives x(s) = 0.15625, so lo becomes 0.25; the slope 1.125 then moves s to about 0.333.
    float s = (x - x0) / dx;
    for (int k = 0; k < 40; ++k) {
        float fx = bezier(x0, x1, x2, x3, s) - x;
        if (fx == 0.0f)
            break;
        if (fx < 0.0f)
            lo = s;
        else
            hi = s;
        float d = bezierSlope(x0, x1, x2, x3, s);
        float next = d > 0.0f ? s - fx / d : -1.0f;
        // Written as a negation so that a NaN step is bisected too, like the -1 that stands for a
        // slope of zero.
        if (!(next > lo && next < hi))
            next = 0.5f * (lo + hi);
        if (next == s || hi - lo <= 1e-7f)
            break;
        s = next;
    }
    return bezier(y0, y1, y2, y3, s);
}

// GetValue relies on points in ascending x. SetPoint keeps that order when check is on; a caller
// that turns check off has to keep it itself.
class Curve final : public ICurve {
public:
    explicit Curve(CurveControl* owner) : owner_(owner) {}

    int GetNumPts() override { return static_cast<int>(pts_.size()); }
    void SetNumPts(int count) override;
    CurvePoint GetPoint(TimeValue, int index, Interval&) override {
        return index >= 0 && index < GetNumPts() ? pts_[index] : CurvePoint();
    }
    void SetPoint(TimeValue t, int index, const CurvePoint* point, BOOL check, BOOL notify) override;
    void SetPenProperty(DWORD color, int width, int style) override { pen_ = {color, width, style}; }
    void SetDisabledPenProperty(DWORD color, int width, int style) override { disabledPen_ = {color, width, style}; }

    float GetValue(TimeValue, float x, Interval&, BOOL) override {
        const int n = GetNumPts();
        if (n == 0)
            return 0.0f;
        // The negated test also sends a NaN x to the first point's y.
        if (!(x > pts_[0].p.x))
            return pts_[0].p.y;
        if (x >= pts_[n - 1].p.x)
            return pts_[n - 1].p.y;
        int i = 0;
        // Stops at the first segment whose right end is not left of x. When several points share
        // x, the test below then returns the y of the first of them, and segmentValue gets a
        // segment of nonzero width with x strictly inside.
        while (i + 2 < n && x > pts_[i + 1].p.x)
            ++i;
        if (x >= pts_[i + 1].p.x)
            return pts_[i + 1].p.y;
        return segmentValue(pts_[i], pts_[i + 1], x);
    }

    void resetToDefault();
    // Leaves owner_ alone: the copy goes on reading the ranges of the control that holds it.
    void copyFrom(const Curve& o) {
        pts_ = o.pts_;
        pen_ = o.pen_;
        disabledPen_ = o.disabledPen_;
    }
    // Handles are offsets, so they are scaled but not shifted: going from 0..1 to 100..300, a
    // point at 0.25 moves to 150 and a handle x of 0.1 becomes 20. oldWidth must not be zero.
    void rescaleX(float oldMin, float oldWidth, float newMin, float newWidth) {
        const float scale = newWidth / oldWidth;
        for (CurvePoint& p : pts_) {
            p.p.x = newMin + (p.p.x - oldMin) * scale;
            p.in.x *= scale;
            p.out.x *= scale;
        }
    }

private:
    CurveControl* owner_;
    std::vector<CurvePoint> pts_;
    Pen pen_;
    Pen disabledPen_ = {0x808080, 0, 0};
};

class CurveControl final : public ICurveCtl {
public:
    void GetClassName(TSTR& s) override { s = "CurveControl"; }
    Class_ID ClassID() override { return CURVE_CONTROL_CLASS_ID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }

    void SetTitle(const char* title) override { title_ = title ? title : ""; }
    const char* GetTitle() override { return title_.c_str(); }
    void SetCCFlags(DWORD flags) override { flags_ = flags; }
    DWORD GetCCFlags() override { return flags_; }

    void SetXRange(float min, float max, BOOL rescale) override {
        const float oldWidth = xMax_ - xMin_;
        // The old width is a divisor, so an empty or infinite range leaves the points where they
        // are. This has to run before xMin_ and xMax_ are overwritten.
        if (rescale && oldWidth != 0.0f && std::isfinite(oldWidth))
            for (auto& c : curves_)
                c->rescaleX(xMin_, oldWidth, min, max - min);
        xMin_ = min;
        xMax_ = max;
    }
    Point2 GetXRange() override { return {xMin_, xMax_}; }
    void SetYRange(float min, float max) override {
        yMin_ = min;
        yMax_ = max;
    }
    Point2 GetYRange() override { return {yMin_, yMax_}; }

    void SetNumCurves(int count, BOOL) override {
        count = std::max(count, 0);
        const int old = GetNumCurves();
        // Dropping a curve destroys it, and pointers to it from GetControlCurve dangle from then
        // on.
        if (count < old)
            curves_.resize(static_cast<size_t>(count));
        for (int i = old; i < count; ++i) {
            curves_.push_back(std::make_unique<Curve>(this));
            curves_.back()->resetToDefault();
        }
        // The callbacks wait until every new curve exists with its default points, so a callback
        // may reach all of them and change them.
        if (ResourceMakerCallback* cb = callback())
            for (int i = old; i < count; ++i)
                cb->NewCurveCreatedCallback(i, this);
    }
    int GetNumCurves() override { return static_cast<int>(curves_.size()); }
    ICurve* GetControlCurve(int index) override {
        return index >= 0 && index < GetNumCurves() ? curves_[index].get() : nullptr;
    }

    void RegisterResourceMaker(ReferenceMaker* rm) override { resourceMaker_ = rm; }
    ReferenceMaker* GetResourceMaker() override { return resourceMaker_; }

    void ResetCurves() override {
        for (int i = 0; i < GetNumCurves(); ++i) {
            curves_[i]->resetToDefault();
            // Called after the curve's reset, so points the callback sets are kept. Dependents are
            // told once, after the last curve.
            if (ResourceMakerCallback* cb = callback())
                cb->ResetCallback(i, this);
        }
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }

    HWND GetHWND() override { return parent_; }
    void SetCustomParentWnd(HWND hParent) override { parent_ = hParent; }
    void SetDisplayMode(unsigned long long mode) override { displayMode_ = mode; }
    unsigned long long GetDisplayMode() override { return displayMode_; }
    void SetActive(BOOL sw) override { active_ = sw != FALSE; }
    BOOL IsActive() override { return active_ ? TRUE : FALSE; }
    void EnableDraw(BOOL on) override { drawEnabled_ = on != FALSE; }
    BOOL IsDrawEnabled() override { return drawEnabled_ ? TRUE : FALSE; }
    void SetZoomValues(float h, float v) override {
        zoomH_ = h;
        zoomV_ = v;
    }
    void GetZoomValues(float* h, float* v) override {
        if (h)
            *h = zoomH_;
        if (v)
            *v = zoomV_;
    }
    void SetScrollValues(int h, int v) override {
        scrollH_ = h;
        scrollV_ = v;
    }
    void GetScrollValues(int* h, int* v) override {
        if (h)
            *h = scrollH_;
        if (v)
            *v = scrollV_;
    }
    void Redraw() override { ++redraws_; }
    int RedrawCount() override { return redraws_; }

    // The clone keeps the curves and the settings; it is shown nowhere and has no resource
    // maker until its new owner registers one.
    RefTargetHandle Clone(RemapDir& remap) override {
        auto* c = new CurveControl();
        c->title_ = title_;
        c->flags_ = flags_;
        c->xMin_ = xMin_;
        c->xMax_ = xMax_;
        c->yMin_ = yMin_;
        c->yMax_ = yMax_;
        for (const auto& curve : curves_) {
            // The new curve is given the clone as its owner, so its later resets and limits follow
            // the clone's ranges, not those of this control.
            c->curves_.push_back(std::make_unique<Curve>(c));
            c->curves_.back()->copyFrom(*curve);
        }
        c->displayMode_ = displayMode_;
        c->zoomH_ = zoomH_;
        c->zoomV_ = zoomV_;
        c->scrollH_ = scrollH_;
        c->scrollV_ = scrollV_;
        BaseClone(this, c, remap);
        return c;
    }

    float xMin() const { return xMin_; }
    float xMax() const { return xMax_; }
    float yMin() const { return yMin_; }
    float yMax() const { return yMax_; }
    void changed() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }

private:
    ResourceMakerCallback* callback() {
        return resourceMaker_
                   ? static_cast<ResourceMakerCallback*>(resourceMaker_->GetInterface(RESOURCEMAKER_INTERFACE_ID))
                   : nullptr;
    }

    std::string title_;
    DWORD flags_ = 0;
    float xMin_ = 0.0f, xMax_ = 1.0f, yMin_ = 0.0f, yMax_ = 1.0f;
    // Held by pointer, so an ICurve handed out stays valid when the vector grows.
    std::vector<std::unique_ptr<Curve>> curves_;
    // A plain pointer that is not owned: callback() calls through it, so the maker must stay alive
    // until another one or null is registered.
    ReferenceMaker* resourceMaker_ = nullptr;
    HWND parent_ = nullptr;
    unsigned long long displayMode_ = 0;
    bool active_ = false;
    bool drawEnabled_ = false;
    float zoomH_ = 1.0f, zoomV_ = 1.0f;
    int scrollH_ = 0, scrollV_ = 0;
    int redraws_ = 0;
};

// Default points are corners without handles, so the result is a straight line; with both ranges
// at 0..1, GetValue returns x itself. Sends no change message, which is left to the caller.
void Curve::resetToDefault() {
    pts_.assign(2, CurvePoint());
    pts_[0].p = Point2(owner_->xMin(), owner_->yMin());
    pts_[1].p = Point2(owner_->xMax(), owner_->yMax());
}

void Curve::SetNumPts(int count) {
    count = std::max(count, 0);
    const int n = GetNumPts();
    if (count == n)
        return;
    if (n == 0) {
        pts_.assign(static_cast<size_t>(count), CurvePoint());
        for (int k = 0; k < count; ++k) {
            // Three points get f = 0, 0.5 and 1. A single point takes the start of both ranges,
            // which avoids dividing by zero.
            float f = count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.0f;
            pts_[k].p = Point2(owner_->xMin() + (owner_->xMax() - owner_->xMin()) * f,
                               owner_->yMin() + (owner_->yMax() - owner_->yMin()) * f);
        }
    } else if (count < n) {
        // Saved before resize cuts it off: going from five points to three keeps points 0, 1 and
        // 4. With count 0 there is no back() to write to.
        CurvePoint last = pts_.back();
        pts_.resize(static_cast<size_t>(count));
        if (count > 0)
            pts_.back() = last;
    } else {
        pts_.resize(static_cast<size_t>(count), pts_.back());
    }
}

void Curve::SetPoint(TimeValue, int index, const CurvePoint* point, BOOL check, BOOL notify) {
    if (!point || index < 0 || index >= GetNumPts())
        return;
    CurvePoint p = *point;
    const CurvePoint& old = pts_[index];
    if (check) {
        // The stored point's flags decide, not the new ones, so a checked call that clears a lock
        // still keeps the old coordinate; the next call can move it.
        if (old.flags & CURVEP_LOCKED_X)
            p.p.x = old.p.x;
        if (old.flags & CURVEP_LOCKED_Y)
            p.p.y = old.p.y;
        float lo = owner_->xMin(), hi = owner_->xMax();
        if (index > 0)
            lo = std::max(lo, pts_[index - 1].p.x);
        if (index + 1 < GetNumPts())
            hi = std::min(hi, pts_[index + 1].p.x);
        // With neighbours at 0.2 and 0.6, x = 0.7 becomes 0.6, and a NaN becomes the lower limit.
        // If the limits cross, as when the neighbours lie outside the control's range, x is left
        // as given.
        if (lo <= hi)
            p.p.x = p.p.x > lo ? (p.p.x < hi ? p.p.x : hi) : lo;
    }
    pts_[index] = p;
    if (notify)
        owner_->changed();
}

class CurveControlClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new CurveControl(); }
    const char* ClassName() override { return "CurveControl"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return CURVE_CONTROL_CLASS_ID; }
    const char* Category() override { return ""; }
    const char* InternalName() override { return "CurveControl"; }
};

CurveControlClassDesc curveCD;

// The curve control is a built-in class of the host.
struct Registrar {
    // registrar is declared after curveCD, so it is destroyed first and the descriptor still
    // exists when it leaves the directory.
    Registrar() { ClassDirectory::instance().add(&curveCD); }
    ~Registrar() { ClassDirectory::instance().remove(&curveCD); }
} registrar;

}  // namespace
