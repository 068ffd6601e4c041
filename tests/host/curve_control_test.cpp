/*
 * Drives a curve control through its interface and checks the curve values, points, change
 * messages and window state that come back. All tests but the first share a fixture holding a new
 * control with one curve over 0 to 1 on both axes. Helpers write points unchecked and without
 * messages, then read values at time 0, and the results are compared with straight lines or with a
 * cubic evaluated here, apart from the control. Small owner classes take the other side of the
 * control: one counts its messages, another hands it a callback for resets and new curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/curve_control.h"
#include "host/ui.h"

namespace {

// Goes through the class directory, so it also depends on the control being registered there. A
// null result passes through the cast, and callers check for it.
ICurveCtl* newControl() {
    return static_cast<ICurveCtl*>(CreateInstance(REF_TARGET_CLASS_ID, CURVE_CONTROL_CLASS_ID));
}

float valueAt(ICurve* c, float x) {
    Interval valid = FOREVER;
    return c->GetValue(0, x, valid);
}

// The handles in and out are offsets from the point, not positions: an in handle of (-0.4, 0) at
// (1, 1) puts the control point at (0.6, 1).
CurvePoint point(float x, float y, Point2 in = {}, Point2 out = {}, int flags = CURVEP_CORNER) {
    CurvePoint p;
    p.p = Point2(x, y);
    p.in = in;
    p.out = out;
    p.flags = flags;
    return p;
}

// The count is set first because SetPoint ignores an index that does not exist. With both flags
// FALSE the points are stored as given, with no limit to range or order and no change message.
void setPoints(ICurve* c, const std::vector<CurvePoint>& pts) {
    c->SetNumPts(static_cast<int>(pts.size()));
    for (int i = 0; i < static_cast<int>(pts.size()); ++i)
        c->SetPoint(0, i, &pts[i], FALSE, FALSE);
}

// One coordinate of a cubic at parameter s, so a test calls it once for x and once for y. With 0,
// 0.4, 0.6, 1 and s = 0.5 it gives 0.15 + 0.225 + 0.125 = 0.5.
float bezier(float p0, float p1, float p2, float p3, float s) {
    float u = 1.0f - s;
    return u * u * u * p0 + 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s * p3;
}

// Records the change messages of a control it holds.
class Holder : public ReferenceMaker {
public:
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? ctl_ : nullptr; }
    void SetReference(int i, RefTargetHandle r) override {
        if (i == 0)
            ctl_ = r;
    }
    // Counts REFMSG_CHANGE alone, so other messages sent to the holder do not disturb the expected
    // numbers.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, bool) override {
        if (m == REFMSG_CHANGE)
            ++changes;
        return REF_SUCCEED;
    }
    int changes = 0;

private:
    RefTargetHandle ctl_ = nullptr;
};

// The owner's callback, reached through the resource maker's interface query as the maps do.
class Callback : public ResourceMakerCallback {
public:
    // Makes a rising ramp by changing only y: each point is read, altered and written back, which
    // keeps its x and handles. Cutting the curve to two points keeps the first and the last, so
    // the four points of the reset test become (0, 1) and (1, 0), then (0, 0) and (1, 1).
    void ResetCallback(int curvenum, ICurveCtl* ctl) override {
        resets.push_back(curvenum);
        control = ctl;
        ICurve* c = ctl->GetControlCurve(curvenum);
        c->SetNumPts(2);
        CurvePoint p = c->GetPoint(0, 0);
        p.p.y = 0.0f;
        c->SetPoint(0, 0, &p);
        p = c->GetPoint(0, 1);
        p.p.y = 1.0f;
        c->SetPoint(0, 1, &p);
    }
    void NewCurveCreatedCallback(int curvenum, ICurveCtl*) override { created.push_back(curvenum); }
    std::vector<int> resets, created;
    ICurveCtl* control = nullptr;
};

class ResourceMaker : public ReferenceMaker {
public:
    explicit ResourceMaker(ResourceMakerCallback* cb) : cb_(cb) {}
    void GetClassName(TSTR& s) override { s = "ReferenceMaker"; }
    // The callback travels as a void pointer made from ResourceMakerCallback*, so the receiver
    // must cast it back to exactly that type. Other ids go to the base class.
    void* GetInterface(unsigned long id) override {
        return id == RESOURCEMAKER_INTERFACE_ID ? cb_ : ReferenceMaker::GetInterface(id);
    }

private:
    // Not owned: the tests keep the callback on the stack.
    ResourceMakerCallback* cb_;
};

class CurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ctl, nullptr);
        // The ranges come before the curve, because a new curve takes its end points from the
        // ranges in force when it is made.
        ctl->SetXRange(0.0f, 1.0f, TRUE);
        ctl->SetYRange(0.0f, 1.0f);
        ctl->SetNumCurves(1);
        curve = ctl->GetControlCurve(0);
        ASSERT_NE(curve, nullptr);
    }
    void TearDown() override {
        // Null when creation failed, since TearDown runs even after a fatal failure in SetUp, or
        // when a test has already let the control go.
        if (ctl)
            ctl->DeleteMe();
    }

    ICurveCtl* ctl = newControl();
    ICurve* curve = nullptr;
};

TEST(CurveControl, IsABuiltInClass) {
    ICurveCtl* ctl = newControl();
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->ClassID(), CURVE_CONTROL_CLASS_ID);
    EXPECT_EQ(ctl->SuperClassID(), REF_TARGET_CLASS_ID);
    EXPECT_EQ(ctl->GetNumCurves(), 0);
    EXPECT_EQ(ctl->GetControlCurve(0), nullptr);
    ctl->DeleteMe();
}

TEST_F(CurveTest, NewCurveIsTheIdentityRamp) {
    ASSERT_EQ(curve->GetNumPts(), 2);
    EXPECT_EQ(curve->GetPoint(0, 0).p, Point2(0.0f, 0.0f));
    EXPECT_EQ(curve->GetPoint(0, 1).p, Point2(1.0f, 1.0f));
    // Compared exactly, also right beside the ends: a straight ramp may not pick up rounding
    // errors.
    for (float x : {0.0f, 1e-7f, 0.25f, 0.5f, 0.669018f, 0.7f, 0.999999f, 1.0f})
        EXPECT_EQ(valueAt(curve, x), x) << x;
    // Outside the points the end values hold.
    EXPECT_EQ(valueAt(curve, -1.0f), 0.0f);
    EXPECT_EQ(valueAt(curve, 2.5f), 1.0f);
    // NaN gives 0 and does not spread into the result.
    EXPECT_EQ(valueAt(curve, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    Interval valid = FOREVER;
    // The points do not vary with time, so asking at another time leaves the validity interval
    // unlimited.
    curve->GetValue(4800, 0.5f, valid, TRUE);
    EXPECT_TRUE(valid.IsInfinite());
}

TEST_F(CurveTest, CornerPointsJoinStraightAndIgnoreTheirHandles) {
    // The middle point carries long handles that would bend the curve if they counted. As a corner
    // it gives straight lines: at x = 0.9 the value is 1 - 0.4 / 0.5 = 0.2.
    setPoints(curve, {point(0, 0), point(0.5f, 1.0f, {-0.3f, 0.5f}, {0.3f, 0.5f}), point(1, 0)});
    struct Case {
        float x, y;
    };
    for (Case c : {Case{0.25f, 0.5f}, Case{0.5f, 1.0f}, Case{0.75f, 0.5f}, Case{0.9f, 0.2f}})
        EXPECT_NEAR(valueAt(curve, c.x), c.y, 1e-6f) << c.x;
}

TEST_F(CurveTest, BezierSegmentFollowsItsControlPoints) {
    // Ease in and out: flat tangents at both ends.
    setPoints(curve, {point(0, 0, {}, {0.4f, 0.0f}, CURVEP_BEZIER), point(1, 1, {-0.4f, 0.0f}, {}, CURVEP_BEZIER)});
    EXPECT_EQ(valueAt(curve, 0.0f), 0.0f);
    EXPECT_EQ(valueAt(curve, 1.0f), 1.0f);
    EXPECT_NEAR(valueAt(curve, 0.5f), 0.5f, 1e-6f);
    EXPECT_LT(valueAt(curve, 0.25f), 0.25f);
    EXPECT_GT(valueAt(curve, 0.75f), 0.75f);
    // Picking s and computing x from it avoids solving the cubic here; the control has to find the
    // same s from x. For s = 0.2, x is 0.2192 and the expected y is 0.104.
    for (float s : {0.05f, 0.2f, 0.37f, 0.5f, 0.81f, 0.99f}) {
        float x = bezier(0.0f, 0.4f, 0.6f, 1.0f, s);
        EXPECT_NEAR(valueAt(curve, x), bezier(0.0f, 0.0f, 1.0f, 1.0f, s), 2e-6f) << s;
    }
}

// A handle reaching too far would make x turn back along the segment, giving one x several values.
// Handles as long as the segment are the limit: the x slope is then 3(1 - 2s)², which touches zero
// at s = 0.5 but does not go negative.
TEST_F(CurveTest, BezierIsMonotoneInXEvenWithHandlesPastTheSegment) {
    struct Case {
        Point2 out, in;
    };
    const Case cases[] = {
        {{0.4f, 0.0f}, {-0.4f, 0.0f}},
        {{1.0f, 0.0f}, {-1.0f, 0.0f}},   // handles across the whole segment
        {{5.0f, 0.3f}, {-4.0f, -0.3f}},  // far past it: limited to the segment's width
        {{0.0f, 0.5f}, {0.0f, -0.5f}},   // vertical tangents
    };
    for (const Case& c : cases) {
        setPoints(curve, {point(0, 0, {}, c.out, CURVEP_BEZIER), point(1, 1, c.in, {}, CURVEP_BEZIER)});
        EXPECT_EQ(valueAt(curve, 0.0f), 0.0f);
        EXPECT_EQ(valueAt(curve, 1.0f), 1.0f);
        float prev = valueAt(curve, 0.0f);
        // Steps finely enough to catch a jump or a dip between the ends. The small allowance is
        // for rounding, and the finite check covers places where the x slope is zero.
        for (int k = 1; k <= 1000; ++k) {
            float y = valueAt(curve, static_cast<float>(k) / 1000.0f);
            ASSERT_GE(y, prev - 1e-6f) << c.out.x << ' ' << k;
            ASSERT_TRUE(std::isfinite(y));
            prev = y;
        }
    }
}

TEST_F(CurveTest, InteriorPointsAreHitExactly) {
    setPoints(curve, {point(0, 0, {}, {0.1f, 0.2f}, CURVEP_BEZIER),
                      point(0.4f, 0.8f, {-0.1f, -0.1f}, {0.2f, 0.1f}, CURVEP_BEZIER),
                      point(1, 0.3f, {-0.2f, 0.0f}, {}, CURVEP_BEZIER)});
    // The value at the joint is exact, and the two nearby values, one from each segment, show that
    // the curve does not jump there.
    EXPECT_EQ(valueAt(curve, 0.4f), 0.8f);
    EXPECT_NEAR(valueAt(curve, 0.4f - 1e-6f), 0.8f, 1e-5f);
    EXPECT_NEAR(valueAt(curve, 0.4f + 1e-6f), 0.8f, 1e-5f);
    EXPECT_EQ(valueAt(curve, 1.0f), 0.3f);
}

TEST_F(CurveTest, XRangeRescalesThePoints) {
    setPoints(curve, {point(0, 0), point(0.5f, 0.8f, {-0.1f, 0.0f}, {0.2f, 0.1f}, CURVEP_BEZIER), point(1, 1)});
    // TRUE stretches the points with the range. Tenfold, x goes from 0.5 to 5 and the handles' x
    // from -0.1 and 0.2 to -1 and 2, while y stays as it was.
    ctl->SetXRange(0.0f, 10.0f, TRUE);
    EXPECT_EQ(ctl->GetXRange(), Point2(0.0f, 10.0f));
    CurvePoint mid = curve->GetPoint(0, 1);
    EXPECT_FLOAT_EQ(mid.p.x, 5.0f);
    EXPECT_FLOAT_EQ(mid.p.y, 0.8f);
    EXPECT_FLOAT_EQ(mid.in.x, -1.0f);
    EXPECT_FLOAT_EQ(mid.out.x, 2.0f);
    EXPECT_FLOAT_EQ(mid.out.y, 0.1f);
    EXPECT_FLOAT_EQ(curve->GetPoint(0, 2).p.x, 10.0f);
    EXPECT_FLOAT_EQ(valueAt(curve, 5.0f), 0.8f);

    // FALSE changes the range alone: the point stays at x = 5, now outside -1 to 1.
    ctl->SetXRange(-1.0f, 1.0f, FALSE);
    EXPECT_FLOAT_EQ(curve->GetPoint(0, 1).p.x, 5.0f);
    ctl->SetYRange(-2.0f, 3.0f);
    EXPECT_EQ(ctl->GetYRange(), Point2(-2.0f, 3.0f));
}

TEST_F(CurveTest, NewCurvesSpanTheRanges) {
    ctl->SetXRange(-1.0f, 2.0f, FALSE);
    ctl->SetYRange(0.5f, 4.0f);
    ctl->SetNumCurves(3);
    ASSERT_EQ(ctl->GetNumCurves(), 3);
    // Adding curves leaves the existing curve object in place, so a pointer taken earlier still
    // holds.
    EXPECT_EQ(ctl->GetControlCurve(0), curve);
    ICurve* c2 = ctl->GetControlCurve(2);
    ASSERT_EQ(c2->GetNumPts(), 2);
    EXPECT_EQ(c2->GetPoint(0, 0).p, Point2(-1.0f, 0.5f));
    EXPECT_EQ(c2->GetPoint(0, 1).p, Point2(2.0f, 4.0f));
    EXPECT_EQ(c2->GetPoint(0, 1).flags, CURVEP_CORNER);
    ctl->SetNumCurves(1);
    EXPECT_EQ(ctl->GetNumCurves(), 1);
    EXPECT_EQ(ctl->GetControlCurve(1), nullptr);
}

TEST_F(CurveTest, NumberOfPointsKeepsTheLastPoint) {
    setPoints(curve, {point(0, 0), point(0.3f, 0.9f), point(0.6f, 0.1f), point(1, 1)});
    // Shrinking drops the inner points, not the tail: the end at (1, 1) survives and (0.3, 0.9)
    // goes.
    curve->SetNumPts(2);
    ASSERT_EQ(curve->GetNumPts(), 2);
    EXPECT_EQ(curve->GetPoint(0, 0).p, Point2(0.0f, 0.0f));
    EXPECT_EQ(curve->GetPoint(0, 1).p, Point2(1.0f, 1.0f));
    curve->SetNumPts(4);
    ASSERT_EQ(curve->GetNumPts(), 4);
    EXPECT_EQ(curve->GetPoint(0, 3).p, Point2(1.0f, 1.0f));
    // The points added by growing lie on the existing line, so the value here does not change.
    EXPECT_EQ(valueAt(curve, 0.5f), 0.5f);
    // A curve without points is allowed and gives 0. Growing it again starts from the ramp, which
    // puts the middle of three points at (0.5, 0.5).
    curve->SetNumPts(0);
    EXPECT_EQ(curve->GetNumPts(), 0);
    EXPECT_EQ(valueAt(curve, 0.5f), 0.0f);
    curve->SetNumPts(3);
    EXPECT_EQ(curve->GetPoint(0, 1).p, Point2(0.5f, 0.5f));
    // An index past the end gives a default point.
    EXPECT_EQ(curve->GetPoint(0, 7).p, Point2());
}

TEST_F(CurveTest, CheckedPointsStayInRangeAndOrderAndNotify) {
    Holder holder;
    holder.ReplaceReference(0, ctl);
    setPoints(curve, {point(0, 0), point(0.5f, 0.5f), point(1, 1)});
    struct Case {
        float x, expected;
    };
    // With the check on, x is held between the neighbours at 0 and 1: -0.5 becomes 0 and 1.5
    // becomes 1.
    for (Case c : {Case{0.7f, 0.7f}, Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}}) {
        CurvePoint p = point(c.x, 0.2f);
        curve->SetPoint(0, 1, &p, TRUE, FALSE);
        EXPECT_FLOAT_EQ(curve->GetPoint(0, 1).p.x, c.expected) << c.x;
    }
    // The first point has no left neighbour, so the start of the range limits it. Without the
    // check the same point is stored at -3.
    CurvePoint far = point(-3.0f, 0.0f);
    curve->SetPoint(0, 0, &far, TRUE, FALSE);
    EXPECT_FLOAT_EQ(curve->GetPoint(0, 0).p.x, 0.0f);
    curve->SetPoint(0, 0, &far, FALSE, FALSE);
    EXPECT_FLOAT_EQ(curve->GetPoint(0, 0).p.x, -3.0f);
    EXPECT_EQ(holder.changes, 0);

    CurvePoint p = point(0.5f, 0.5f);
    // Left at their defaults, the flags send one change message. The call with index 9 below
    // changes nothing and sends none.
    curve->SetPoint(0, 1, &p);
    EXPECT_EQ(holder.changes, 1);
    curve->SetPoint(0, 9, &p);
    EXPECT_EQ(holder.changes, 1);

    // Dropping the last reference deletes the control, so the pointer must be cleared or TearDown
    // would delete it again.
    holder.DeleteReference(0);
    ctl = nullptr;  // the holder was its only dependent
}

TEST_F(CurveTest, ResetCurvesGoesThroughTheRegisteredResourceMaker) {
    Callback cb;
    ResourceMaker rm(&cb);
    ctl->RegisterResourceMaker(&rm);
    EXPECT_EQ(ctl->GetResourceMaker(), &rm);
    // Only curve 1 is reported as created, since curve 0 existed before the resource maker was
    // registered.
    ctl->SetNumCurves(2);
    EXPECT_EQ(cb.created, (std::vector<int>{1}));

    setPoints(curve, {point(0, 1), point(0.2f, 0.0f), point(0.7f, 0.4f), point(1, 0)});
    ctl->ResetCurves();
    EXPECT_EQ(cb.resets, (std::vector<int>{0, 1}));
    EXPECT_EQ(cb.control, ctl);
    ASSERT_EQ(curve->GetNumPts(), 2);
    EXPECT_EQ(curve->GetPoint(0, 0).p, Point2(0.0f, 0.0f));
    EXPECT_EQ(curve->GetPoint(0, 1).p, Point2(1.0f, 1.0f));
    EXPECT_EQ(valueAt(curve, 0.25f), 0.25f);
}

TEST_F(CurveTest, ResetWithoutResourceMakerRestoresTheRamp) {
    // A falling line, so a reset that did nothing would give 0.75 at 0.25.
    setPoints(curve, {point(0, 1), point(1, 0)});
    ctl->ResetCurves();
    EXPECT_EQ(valueAt(curve, 0.25f), 0.25f);
}

TEST_F(CurveTest, WindowAttachmentState) {
    HostDialog page(nullptr);
    EXPECT_EQ(ctl->GetHWND(), nullptr);
    ctl->SetCustomParentWnd(&page);
    EXPECT_EQ(ctl->GetHWND(), &page);
    ctl->SetDisplayMode(1ull);
    EXPECT_EQ(ctl->GetDisplayMode(), 1ull);
    ctl->SetActive(TRUE);
    ctl->EnableDraw(TRUE);
    EXPECT_TRUE(ctl->IsActive());
    EXPECT_TRUE(ctl->IsDrawEnabled());
    ctl->SetZoomValues(256.0f, 128.0f);
    ctl->SetScrollValues(-16, -45);
    float h = 0, v = 0;
    int sh = 0, sv = 0;
    ctl->GetZoomValues(&h, &v);
    ctl->GetScrollValues(&sh, &sv);
    EXPECT_EQ(h, 256.0f);
    EXPECT_EQ(v, 128.0f);
    EXPECT_EQ(sh, -16);
    EXPECT_EQ(sv, -45);
    // Attaching, activating, zooming and scrolling do not count as redraws; the count rises only
    // with the explicit calls below.
    EXPECT_EQ(ctl->RedrawCount(), 0);
    ctl->Redraw();
    ctl->Redraw();
    EXPECT_EQ(ctl->RedrawCount(), 2);
    ctl->SetActive(FALSE);
    ctl->EnableDraw(FALSE);
    EXPECT_FALSE(ctl->IsActive());
    EXPECT_FALSE(ctl->IsDrawEnabled());
}

TEST_F(CurveTest, CloneCopiesPointsAndSettings) {
    Callback cb;
    ResourceMaker rm(&cb);
    HostDialog page(nullptr);
    ctl->RegisterResourceMaker(&rm);
    ctl->SetCustomParentWnd(&page);
    ctl->SetTitle("Function value curve");
    ctl->SetCCFlags(261775);
    ctl->SetZoomValues(256.0f, 128.0f);
    ctl->SetDisplayMode(1ull);
    curve->SetPenProperty(0, 0, 0);
    setPoints(curve, {point(0, 0.2f), point(0.5f, 0.9f, {-0.1f, 0}, {0.1f, 0}, CURVEP_BEZIER), point(1, 0.4f)});

    auto* copy = static_cast<ICurveCtl*>(CloneRefHierarchy(ctl));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetTitle(), "Function value curve");
    EXPECT_EQ(copy->GetCCFlags(), 261775u);
    EXPECT_EQ(copy->GetDisplayMode(), 1ull);
    float h = 0, v = 0;
    copy->GetZoomValues(&h, &v);
    EXPECT_EQ(h, 256.0f);
    // The resource maker and the parent window belong to the original's surroundings and are not
    // copied, unlike the title, flags, zoom and display mode.
    EXPECT_EQ(copy->GetResourceMaker(), nullptr);
    EXPECT_EQ(copy->GetHWND(), nullptr);
    ICurve* c = copy->GetControlCurve(0);
    ASSERT_EQ(c->GetNumPts(), 3);
    EXPECT_EQ(c->GetPoint(0, 1).out, Point2(0.1f, 0.0f));
    // Exact equality is fair here, since the same points go through the same evaluation.
    for (float x : {0.1f, 0.45f, 0.5f, 0.8f})
        EXPECT_EQ(valueAt(c, x), valueAt(curve, x)) << x;

    CurvePoint p = point(0.5f, 0.0f);
    // Moving a point of the original must leave the copy at 0.9, which shows that the two do not
    // share points.
    curve->SetPoint(0, 1, &p);
    EXPECT_EQ(c->GetPoint(0, 1).p.y, 0.9f);
    copy->DeleteMe();
}

}  // namespace
