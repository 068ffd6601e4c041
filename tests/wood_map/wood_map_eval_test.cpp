// Evaluation of the wood map: the composition of pattern, grain and colours, the early
// answers, grain lock, map switches, thresholds, driving maps, curve, distortion, output
// filter, the bump, bad sizes, and several threads evaluating one map.
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/texture_output.h"
#include "maps/wood/VarnexWood.h"
#include "maps/wood/wood_pattern.h"
#include "tests/common/fake_sc.h"
#include "tests/wood_map/wood_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using woodtest::ConstMap;
using woodtest::WoodHandle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A sample in object space (the default mapping is Object XYZ with the identity transform),
// with a footprint of a hundredth of a unit.
FakeSC sampleAt(const Point3& p, bool filter = false) {
    // EvalColor stores its answer in the context's colorCache and reads it from there first. A
    // test that wants a new evaluation after changing the map must therefore build a new context.
    FakeSC sc;
    sc.p = p;
    sc.dPdx = Point3(0.01f, 0.002f, 0.0f);
    sc.dPdy = Point3(-0.001f, 0.012f, 0.003f);
    sc.filterMaps = filter ? TRUE : FALSE;
    return sc;
}

// The ring value v blends the first two colours, then the grain weight g lays the third over the
// result. With v = 0.5 and g = 0.25 the shares are 0.375, 0.375 and 0.25; alpha is blended like
// the other channels.
AColor mix(const AColor& c1, const AColor& c2, const AColor& c3, float v, float g) {
    return (c1 * (1.0f - v) + c2 * v) * (1.0f - g) + c3 * g;
}

// The pattern the map draws at object-space point P with size s: the point divided by the
// size, the footprint by half of it.
WoodSample patternAt(const WoodParams& wp, const FakeSC& sc, const Point3& P, float s, bool filtered) {
    // Results built on this are compared with zero tolerance, so the form of the arithmetic
    // counts: multiplying by a reciprocal can round differently from a division. At size 3 a point
    // at x = 6 is drawn at 2, and a derivative of 0.01 becomes about 0.0067.
    const Point3 p = P * (1.0f / s);
    const float d = 1.0f / (s * 0.5f);
    return filtered ? woodValueFiltered(p, sc.dPdx * d, sc.dPdy * d, wp) : woodValue(p, wp);
}

// The colour of a map without colour maps, curve or driving maps, computed from its cached
// fields.
AColor expectedColor(const VarnexWood& m, const FakeSC& sc, bool filtered) {
    const WoodSample s = patternAt(m.wood, sc, sc.p, m.size, filtered);
    // The cut-off is inclusive, so a strength of exactly 0.001 draws no grain. With grainLock on,
    // the second colour stands in for the third.
    const float g = m.grainStr <= 0.001f ? 0.0f : woodGrain(s.grainPoint, m.grainStr, m.grainFreq);
    const AColor c3 = m.grainLock ? AColor(m.color2) : AColor(m.color3);
    return mix(AColor(m.color1), AColor(m.color2), c3, s.value, g);
}

// With the default tolerance of 0 the channels must match exactly; callers pass a tolerance where
// the map reaches the value by a different route.
void expectColorEq(const AColor& a, const AColor& b, float tol = 0.0f) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
    EXPECT_NEAR(a.a, b.a, tol);
}

// Changes made with set() or through the handle are followed by map.update() before an evaluation,
// because the expectations here read the map's cached fields (wood, size, the grain numbers) and
// not the parameter blocks.
class WoodMapEval : public maptest::MapTest<WoodHandle> {
protected:
    // Radial rings of plain distance from the z axis: every noise, variation and the grain
    // off, skew 0.5, thresholds 0 and 1, seed 0, size 1. Ring value 0 at r = 2.0, 0.5 at
    // 2.25, 1 at 2.5.
    void plainRings(float grain) {
        using namespace woodmain;
        set(woodType, WOOD_RADIAL);
        set(size, 1.0f);
        for (ParamID id : {trunkStr, radialStr, angleStr, widthVariation, gainVariation, randomSeed}) set(id, 0.0f);
        set(skew, 0.5f);
        set(treshLow, 0.0f);
        set(treshHigh, 1.0f);
        set(grainStr, grain);
        // Comes last so that one update picks up the values set above together; callers can
        // evaluate straight away.
        map.update();
    }
};

// The points vary in sign and in distance from the z axis: the third lies only about 0.3 from it,
// inside the innermost ring, and the last about 128 away.
const Point3 kPoints[] = {
    {7.5f, 17.5f, 47.5f}, {-3.2f, 0.4f, 1.1f}, {0.05f, -0.3f, 12.0f}, {120.0f, -45.5f, -8.25f},
};

TEST_F(WoodMapEval, DefaultsComposePatternGrainAndColours) {
    map.update();
    for (bool filtered : {false, true}) {
        for (const Point3& p : kPoints) {
            FakeSC sc = sampleAt(p, filtered);
            const AColor c = map->EvalColor(sc);
            expectColorEq(c, expectedColor(*map.get(), sc, filtered));
            EXPECT_EQ(c.a, 1.0f);
            // The mono value is the mean of the three colour channels; alpha, which is 1 here,
            // stays out of it.
            EXPECT_FLOAT_EQ(map->EvalMono(sc), (c.b + c.g + c.r) * 0.33333334f);
        }
    }
}

TEST_F(WoodMapEval, DoMapsOffAnswersTransparentBlackAndNoBump) {
    map.update();
    FakeSC sc = sampleAt(kPoints[0]);
    sc.doMaps = FALSE;
    EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    // The early answer must not be stored either, or a later call on this context with maps
    // switched on would be given the black.
    EXPECT_TRUE(sc.colorCache.empty());
}

TEST_F(WoodMapEval, CacheHitComesFirstAndResultsAreCached) {
    map->SetGBufID(5);
    map.update();
    FakeSC sc = sampleAt(kPoints[0]);
    // Plants a colour that the wood would not produce, so getting it back shows that the cache was
    // asked before the pattern was drawn.
    sc.colorCache[map.get()] = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    // A cache hit returns before the map writes its G-buffer ID, so the context keeps the initial
    // 0. The new context below takes the full path and does receive the 5.
    EXPECT_EQ(sc.gbufferID, 0);

    FakeSC fresh = sampleAt(kPoints[0]);
    const AColor c = map->EvalColor(fresh);
    EXPECT_EQ(fresh.gbufferID, 5);
    ASSERT_EQ(fresh.colorCache.count(map.get()), 1u);
    EXPECT_EQ(fresh.colorCache[map.get()], c);

    FakeSC bump = sampleAt(kPoints[0]);
    map->EvalNormalPerturb(bump);
    EXPECT_EQ(bump.gbufferID, 5);
    // Bump results are not cached, although the ID is still written on this path.
    EXPECT_TRUE(bump.bumpCache.empty());
}

TEST_F(WoodMapEval, WithoutGrainConstantColoursGiveColour1AtValue0AndColour2AtValue1) {
    for (float grain : {0.001f, 0.0f}) {
        plainRings(grain);
        const AColor c1(map->color1, 1.0f), c2(map->color2, 1.0f);
        // Radii 2.0, 2.5 and 2.25 have ring values 0, 1 and 0.5. At the first two one colour has
        // weight 0, so the result must equal the other exactly; only the blend in the middle needs
        // a tolerance.
        FakeSC border = sampleAt(Point3(2.0f, 0.0f, 0.0f));
        FakeSC peak = sampleAt(Point3(0.0f, -2.5f, 0.0f));
        FakeSC half = sampleAt(Point3(2.25f, 0.0f, 0.0f));
        EXPECT_EQ(map->EvalColor(border), c1) << grain;
        EXPECT_EQ(map->EvalColor(peak), c2) << grain;
        expectColorEq(map->EvalColor(half), c1 * 0.5f + c2 * 0.5f, 1e-6f);
    }
}

TEST_F(WoodMapEval, GrainLockTakesColour2AsColour3ButTheBumpStillUsesMap3) {
    set(woodmain::grainStr, 1.0f);
    set(woodmain::grainLock, true);
    // The third map is red with alpha 0.5 and the second green with alpha 1, so even a small share
    // of the third would show in the locked result. The bump vectors also point along different
    // axes.
    ConstMap* m2 = new ConstMap(AColor(0.0f, 1.0f, 0.0f, 1.0f), 0.7f, Point3(0, 0, 1));
    ConstMap* m3 = new ConstMap(AColor(1.0f, 0.0f, 0.0f, 0.5f), 0.2f, Point3(1, 0, 0));
    map->SetSubTexmap(1, m2);
    map->SetSubTexmap(2, m3);
    map.update();

    FakeSC sc = sampleAt(kPoints[1]);
    const WoodSample s = patternAt(map->wood, sc, sc.p, map->size, false);
    const float g = woodGrain(s.grainPoint, 1.0f, map->grainFreq);
    // With a weight of 0 the third colour would vanish from the mix whether the lock worked or
    // not, and the test would prove nothing.
    ASSERT_GT(g, 0.0f);
    const AColor c = map->EvalColor(sc);
    expectColorEq(c, mix(AColor(map->color1), m2->color, m2->color, s.value, g));
    EXPECT_EQ(m3->colorCalls, 0);

    FakeSC bsc = sampleAt(kPoints[1]);
    map->EvalNormalPerturb(bsc);
    EXPECT_EQ(m3->monoCalls, 1);
    EXPECT_EQ(m3->bumpCalls, 1);
}

TEST_F(WoodMapEval, DisabledColourMapIsIgnoredByTheColourButNotByTheBump) {
    map.update();
    FakeSC plain = sampleAt(kPoints[2]);
    // Taken before the slot is filled, as the baseline the disabled map must leave untouched. The
    // bump gets its own baseline because there the same map is expected to make a difference.
    const AColor without = map->EvalColor(plain);
    FakeSC plainBump = sampleAt(kPoints[2]);
    const Point3 bumpWithout = map->EvalNormalPerturb(plainBump);

    ConstMap* m1 = new ConstMap(AColor(0.9f, 0.1f, 0.1f, 1.0f), 0.9f, Point3(0.5f, 0.5f, 0.0f));
    map->SetSubTexmap(0, m1);
    set(woodmain::map1Enabled, false);
    map.update();

    FakeSC sc = sampleAt(kPoints[2]);
    EXPECT_EQ(map->EvalColor(sc), without);
    EXPECT_EQ(m1->colorCalls, 0);

    FakeSC bsc = sampleAt(kPoints[2]);
    // The switch governs the colour alone: the bump still asks the slot's map once for its mono
    // value and once for its own bump.
    EXPECT_NE(map->EvalNormalPerturb(bsc), bumpWithout);
    EXPECT_EQ(m1->monoCalls, 1);
    EXPECT_EQ(m1->bumpCalls, 1);

    set(woodmain::map1Enabled, true);
    map.update();
    FakeSC on = sampleAt(kPoints[2]);
    EXPECT_NE(map->EvalColor(on), without);
    EXPECT_EQ(m1->colorCalls, 1);
}

TEST_F(WoodMapEval, ColourMapsMixAllFourChannels) {
    set(woodmain::grainStr, 1.0f);
    // Each map carries a different alpha as well, so a mix that passed alpha through from one slot
    // or forced it to 1 would fail.
    ConstMap* m1 = new ConstMap(AColor(0.9f, 0.1f, 0.2f, 0.25f));
    ConstMap* m2 = new ConstMap(AColor(0.1f, 0.8f, 0.3f, 0.5f));
    ConstMap* m3 = new ConstMap(AColor(0.2f, 0.3f, 0.7f, 1.0f));
    map->SetSubTexmap(0, m1);
    map->SetSubTexmap(1, m2);
    map->SetSubTexmap(2, m3);
    map.update();
    FakeSC sc = sampleAt(kPoints[1]);
    const WoodSample s = patternAt(map->wood, sc, sc.p, map->size, false);
    const float g = woodGrain(s.grainPoint, 1.0f, map->grainFreq);
    expectColorEq(map->EvalColor(sc), mix(m1->color, m2->color, m3->color, s.value, g));
}

TEST_F(WoodMapEval, ThresholdsGivenTheWrongWayRoundAreSwapped) {
    set(woodmain::treshLow, 0.8f);
    set(woodmain::treshHigh, 0.2f);
    map.update();
    // The swap is visible in the cached numbers, which the pattern then uses. The second map below
    // is given the same thresholds in the right order and has to draw identical colours.
    EXPECT_EQ(map->wood.treshLow, 0.2f);
    EXPECT_EQ(map->wood.treshHigh, 0.8f);

    WoodHandle right;
    right.main()->SetValue(woodmain::treshLow, 0, 0.2f);
    right.main()->SetValue(woodmain::treshHigh, 0, 0.8f);
    right.update();
    for (const Point3& p : kPoints) {
        FakeSC a = sampleAt(p), b = sampleAt(p);
        EXPECT_EQ(map->EvalColor(a), right->EvalColor(b));
    }
}

TEST_F(WoodMapEval, SizeMapAtHalfDrawsTheWoodAtHalfTheSize) {
    map.setBmap(1, new ConstMap(AColor(), 0.5f));
    map.update();
    // The size map is not one of the maps that scale WoodParams, so connecting it alone must leave
    // this flag off.
    EXPECT_FALSE(map->bmapActive);
    WoodHandle half;
    // 1.5 is the default size of 3 times the map's 0.5. Halving a float is exact, so the two maps
    // can be compared for equality.
    half.main()->SetValue(woodmain::size, 0, 1.5f);
    half.update();
    for (bool filtered : {false, true}) {
        for (const Point3& p : kPoints) {
            FakeSC a = sampleAt(p, filtered), b = sampleAt(p, filtered);
            EXPECT_EQ(map->EvalColor(a), half->EvalColor(b)) << filtered;
        }
    }
}

TEST_F(WoodMapEval, SizeMapAnsweringZeroOrNaNDrawsAtSizeOne) {
    WoodHandle one;
    one.main()->SetValue(woodmain::size, 0, 1.0f);
    one.update();
    for (float bad : {0.0f, kNaN}) {
        // A size of 0 would make the reciprocal infinite and NaN would spread through every
        // coordinate, so both have to fall back to size 1 before the point is scaled.
        map.setBmap(1, new ConstMap(AColor(), bad));
        map.update();
        for (bool filtered : {false, true}) {
            FakeSC a = sampleAt(kPoints[1], filtered), b = sampleAt(kPoints[1], filtered);
            const AColor c = map->EvalColor(a);
            EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
            EXPECT_EQ(c, one->EvalColor(b));
        }
    }
}

// The pattern number that driving map N (2 to 14) scales.
struct Driven {
    int n;
    // A pointer to member lets the tests read, on whichever WoodParams they hold, the number that
    // belongs to map n, so a single loop covers the whole table.
    float WoodParams::*field;
};
// Maps 1, 15 and 16 are absent because size, grain amount and grain frequency are not WoodParams
// fields; they have their own tests.
constexpr Driven kDriven[] = {
    {2, &WoodParams::treshLow},     {3, &WoodParams::treshHigh},      {4, &WoodParams::skew},
    {5, &WoodParams::widthVariation}, {6, &WoodParams::gainVariation}, {7, &WoodParams::trunkStr},
    {8, &WoodParams::trunkFreq},    {9, &WoodParams::radialStr},      {10, &WoodParams::radialFreq},
    {11, &WoodParams::radialZ},     {12, &WoodParams::angleStr},      {13, &WoodParams::angleFreq},
    {14, &WoodParams::angleRad},
};

void expectSameNumbers(const WoodParams& a, const WoodParams& b) {
    // Type, seed and sample count have no driving map, so they are compared directly; the table
    // supplies the remaining fields.
    EXPECT_EQ(a.woodType, b.woodType);
    EXPECT_EQ(a.randomSeed, b.randomSeed);
    EXPECT_EQ(a.samples, b.samples);
    for (const Driven& d : kDriven) EXPECT_EQ(a.*d.field, b.*d.field) << "bmap" << d.n;
}

TEST_F(WoodMapEval, WithoutActiveBmap2To14ThePatternNumbersAreTheParameters) {
    // Connects the maps that must not count, namely size and the two grain maps, plus one from the
    // 2 to 14 range whose switch is off.
    map.setBmap(1, new ConstMap(AColor(), 0.5f));
    map.setBmap(15, new ConstMap(AColor(), 0.5f));
    map.setBmap(16, new ConstMap(AColor(), 0.5f));
    ConstMap* disabled = new ConstMap(AColor(), 0.5f);
    map.setBmap(7, disabled);
    map.maps()->SetValue(woodmaps::bmapEnabled(7), 0, false);
    map.update();
    EXPECT_FALSE(map->bmapActive);
    FakeSC sc = sampleAt(kPoints[0]);
    expectSameNumbers(map->sampleParams(sc), map->wood);
    // A disabled map is not even evaluated, so it costs nothing during shading.
    EXPECT_EQ(disabled->monoCalls, 0);

    // Flipping just this switch turns the flag on, which shows that the earlier false came from
    // the switch and not from a map that failed to connect.
    map.maps()->SetValue(woodmaps::bmapEnabled(7), 0, true);
    map.update();
    EXPECT_TRUE(map->bmapActive);
}

TEST_F(WoodMapEval, EachDrivingMapScalesItsOwnPatternNumber) {
    for (const Driven& d : kDriven) {
        // A new handle for each entry, so that exactly one driving map is connected at a time.
        WoodHandle m;
        m.setBmap(d.n, new ConstMap(AColor(), 0.5f));
        m.update();
        EXPECT_TRUE(m->bmapActive) << d.n;
        FakeSC sc = sampleAt(kPoints[0]);
        const WoodParams wp = m->sampleParams(sc);
        for (const Driven& other : kDriven) {
            // Going through the whole table each time also catches a map wired to a neighbour's
            // field: with map 7 connected, trunkStr must halve while trunkFreq and the others keep
            // their values. Halving is exact, hence the comparison for equality.
            const float expected = other.n == d.n ? m->wood.*other.field * 0.5f : m->wood.*other.field;
            EXPECT_EQ(wp.*other.field, expected) << "bmap" << d.n << " field of bmap" << other.n;
        }
    }
}

TEST_F(WoodMapEval, GrainMapsDriveAmountAndFrequencyButNotTheSwitch) {
    map.setBmap(15, new ConstMap(AColor(), 4.0f));
    map.setBmap(16, new ConstMap(AColor(), 0.25f));
    map.update();
    FakeSC sc = sampleAt(kPoints[1]);
    const WoodSample s = patternAt(map->wood, sc, sc.p, map->size, false);
    // The literals are the default amount and frequency times the map values: 0.2 * 4 = 0.8 and 5
    // * 0.25 = 1.25. Earlier results of patternAt stay usable below, since the ring pattern does
    // not depend on the grain settings.
    const float g = woodGrain(s.grainPoint, 0.2f * 4.0f, 5.0f * 0.25f);
    ASSERT_GT(g, 0.0f);
    expectColorEq(map->EvalColor(sc), mix(AColor(map->color1), AColor(map->color2), AColor(map->color3), s.value, g));

    // The switch is the stored amount: at 0.001 the grain stays off whatever the amount map
    // says, just above it the driven amount is drawn.
    map.setBmap(15, new ConstMap(AColor(), 1000.0f));
    set(woodmain::grainStr, 0.001f);
    map.update();
    FakeSC off = sampleAt(kPoints[1]);
    // With a weight of 0 the third colour cancels out, so an empty one will do.
    expectColorEq(map->EvalColor(off), mix(AColor(map->color1), AColor(map->color2), AColor(), s.value, 0.0f));

    set(woodmain::grainStr, 0.0011f);
    map.update();
    FakeSC on = sampleAt(kPoints[1]);
    // The product is 1.1, although the stored amount is barely above the cut-off. The cut-off
    // looks at the stored number, the drawing at the driven one.
    const float gOn = woodGrain(s.grainPoint, 0.0011f * 1000.0f, 5.0f * 0.25f);
    ASSERT_GT(gOn, 0.0f);
    expectColorEq(map->EvalColor(on), mix(AColor(map->color1), AColor(map->color2), AColor(map->color3), s.value, gOn));
}

TEST_F(WoodMapEval, CurveReshapesTheRingValue) {
    map.update();
    FakeSC before = sampleAt(kPoints[0]);
    const AColor straight = map->EvalColor(before);

    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.update();
    FakeSC identity = sampleAt(kPoints[0]);
    // An untouched curve is the identity, so enabling it may change no more than the last bits.
    expectColorEq(map->EvalColor(identity), straight, 1e-6f);

    ICurve* c = map->curveControl()->GetControlCurve(0);
    // Setting both end points to 0.25 makes the curve flat, so the ring value comes out as 0.25
    // whatever went in. The pattern is still evaluated below, but only for the grain point.
    for (int i = 0; i < 2; ++i) {
        CurvePoint pt = c->GetPoint(0, i);
        pt.p.y = 0.25f;
        c->SetPoint(0, i, &pt);
    }
    map.update();
    FakeSC sc = sampleAt(kPoints[0]);
    const WoodSample s = patternAt(map->wood, sc, sc.p, map->size, false);
    const float g = woodGrain(s.grainPoint, map->grainStr, map->grainFreq);
    expectColorEq(map->EvalColor(sc), mix(AColor(map->color1), AColor(map->color2), AColor(map->color3), 0.25f, g),
                  1e-6f);
}

TEST_F(WoodMapEval, DistortionMovesThePointBeforeTheSize) {
    ConstMap* d = new ConstMap(AColor(), 0.0f, Point3(1.0f, 0.5f, -2.0f));
    ConstMap* strength = new ConstMap(AColor(), 2.0f);
    map->SetSubTexmap(3, d);
    map->SetSubTexmap(4, strength);
    map.update();
    FakeSC unused = sampleAt(kPoints[0]);
    map->EvalColor(unused);
    // While distortion is switched off, the connected map must not be evaluated at all.
    EXPECT_EQ(d->bumpCalls, 0);

    set(woodmain::useDistortion, true);
    set(woodmain::distortionStr, 0.3f);
    map.update();
    WoodHandle plain;
    plain.update();
    // The shift is the distortion map's bump times the strength parameter times the strength map:
    // (1, 0.5, -2) * 0.3 * 2 = (0.6, 0.3, -1.2).
    const Point3 shift(0.3f * 1.0f * 2.0f, 0.3f * 0.5f * 2.0f, 0.3f * -2.0f * 2.0f);
    for (const Point3& p : kPoints) {
        // The undistorted map is sampled at the shifted object-space point. If the shift were
        // added after the division by the size of 3, it would have to be three times as long to
        // match.
        FakeSC a = sampleAt(p), b = sampleAt(p + shift);
        EXPECT_EQ(map->EvalColor(a), plain->EvalColor(b));
    }
}

TEST_F(WoodMapEval, OutputFilterAppliesToColourAndBump) {
    map.update();
    FakeSC a = sampleAt(kPoints[0]);
    const AColor c = map->EvalColor(a);
    FakeSC ab = sampleAt(kPoints[0]);
    const Point3 n = map->EvalNormalPerturb(ab);

    IParamBlock2* out = map->textureOutput()->GetParamBlock(0);
    // The two amounts differ so that a mix-up shows: colour has to follow the 0.5 and the bump the
    // 2, with neither reaching the other.
    out->SetValue(texout_output_amount, 0, 0.5f);
    out->SetValue(texout_bump_amount, 0, 2.0f);
    map.update();
    FakeSC b = sampleAt(kPoints[0]);
    const AColor half = map->EvalColor(b);
    EXPECT_FLOAT_EQ(half.r, c.r * 0.5f);
    EXPECT_FLOAT_EQ(half.g, c.g * 0.5f);
    EXPECT_FLOAT_EQ(half.b, c.b * 0.5f);
    FakeSC bb = sampleAt(kPoints[0]);
    const Point3 twice = map->EvalNormalPerturb(bb);
    EXPECT_FLOAT_EQ(twice.x, n.x * 2.0f);
    EXPECT_FLOAT_EQ(twice.y, n.y * 2.0f);
    EXPECT_FLOAT_EQ(twice.z, n.z * 2.0f);
}

// The bump of the map from its steps: one-sided differences of the curved ring value along
// the mapping's basis, the grain values at the same points, the colour slots' mono values
// (m) and bumps (d).
Point3 expectedBump(const VarnexWood& m, FakeSC& sc, bool filtered, const float (&mono)[3], const Point3 (&d)[3]) {
    const Point3 p = sc.p * (1.0f / m.size);
    const float scale = 1.0f / (m.size * 0.5f);
    const Point3 dx = sc.dPdx * scale, dy = sc.dPdy * scale;
    // The four lookups share one footprint, so the differences below come from moving the point
    // and not from a change in filtering.
    auto pat = [&](const Point3& q) { return filtered ? woodValueFiltered(q, dx, dy, m.wood) : woodValue(q, m.wood); };
    const bool grainOn = m.grainStr > 0.001f;
    const WoodSample s0 = pat(p);
    const float w = s0.value;
    const float gc = grainOn ? woodGrain(s0.grainPoint, m.grainStr, m.grainFreq) : 0.0f;
    Point3 s, g;
    for (int k = 0; k < 3; ++k) {
        const WoodSample sk = pat(p + m.mapping().basis[k] * 0.001f);
        // A difference over a step of 0.001 becomes a slope by multiplying with almost 1000. The
        // step is taken after the division by the size, so it is a thousandth of a pattern unit
        // and not of an object unit.
        s[k] = (sk.value - w) * 999.99994f;
        // Unlike the ring slope above, this keeps the grain weight at the moved point itself; the
        // weight at the centre is not subtracted.
        g[k] = grainOn ? woodGrain(sk.grainPoint, m.grainStr, m.grainFreq) : 0.0f;
    }
    Point3 n = -sc.VectorFromNoScale(s, REF_OBJECT);
    const float B = w;
    // The ring slope counts as much as the two colours differ in brightness: with mono values 0.9
    // and 0.2 it is scaled by -0.7. The slots' own bumps are weighted like their colours, so at B
    // = 0.25 the second adds a quarter and the first three quarters.
    n = n * (mono[1] - mono[0]) + d[1] * B + d[0] * (1.0f - B);
    if (grainOn) {
        const Point3 G = -sc.VectorFromNoScale(g, REF_OBJECT);
        const float R = (1.0f - B) * mono[1] + B * mono[0];
        n = G * (mono[2] - R) + d[2] * gc + n * (1.0f - gc);
    }
    return n;
}

void expectPointNear(const Point3& a, const Point3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(WoodMapEval, BumpOfConstantColoursFollowsTheRingSlope) {
    set(woodmain::grainStr, 0.0f);
    map.update();
    const float mono[3] = {(map->color1.b + map->color1.g + map->color1.r) * 0.33333334f,
                           (map->color2.b + map->color2.g + map->color2.r) * 0.33333334f,
                           (map->color3.b + map->color3.g + map->color3.r) * 0.33333334f};
    // No slot holds a map in this test, so the terms for the slots' own bumps have to drop out of
    // the expected sum.
    const Point3 none[3];
    for (bool filtered : {false, true}) {
        for (const Point3& p : kPoints) {
            FakeSC sc = sampleAt(p, filtered), ref = sampleAt(p, filtered);
            expectPointNear(map->EvalNormalPerturb(sc), expectedBump(*map.get(), ref, filtered, mono, none), 1e-5f);
        }
    }
}

TEST_F(WoodMapEval, BumpWithGrainWeighsTheColourMapsAndTheirBumps) {
    set(woodmain::grainStr, 1.0f);
    // Each bump points along its own axis, so a weight applied to the wrong slot shows up in a
    // different component of the result.
    ConstMap* m1 = new ConstMap(AColor(), 0.9f, Point3(0.1f, 0.0f, 0.0f));
    ConstMap* m2 = new ConstMap(AColor(), 0.2f, Point3(0.0f, 0.3f, 0.0f));
    ConstMap* m3 = new ConstMap(AColor(), 0.6f, Point3(0.0f, 0.0f, 0.7f));
    map->SetSubTexmap(0, m1);
    map->SetSubTexmap(1, m2);
    map->SetSubTexmap(2, m3);
    map.update();
    const float mono[3] = {0.9f, 0.2f, 0.6f};
    const Point3 d[3] = {m1->bump, m2->bump, m3->bump};
    for (const Point3& p : kPoints) {
        FakeSC sc = sampleAt(p), ref = sampleAt(p);
        const Point3 n = map->EvalNormalPerturb(sc);
        expectPointNear(n, expectedBump(*map.get(), ref, false, mono, d), 1e-5f);
    }
    // One evaluation must ask the third map for its bump once, even though the pattern is looked
    // up at four positions each time.
    EXPECT_EQ(m3->bumpCalls, static_cast<int>(std::size(kPoints)));
}

TEST_F(WoodMapEval, RequirementsAskForTextureCoordinatesOnlyForMapChannels) {
    struct Case {
        int type;
        ULONG expected;
    };
    // Both channel-based mappings need UVs from the renderer; object, world and screen coordinates
    // come from the shading point itself and must not ask for any.
    constexpr Case cases[] = {{XYZ_CHANNEL_2D, MTLREQ_UV}, {XYZ_CHANNEL_REAL_WORLD, MTLREQ_UV},
                              {XYZ_OBJECT, 0}, {XYZ_WORLD, 0}, {XYZ_SCREEN, 0}};
    for (const Case& c : cases) {
        map.mapping()->SetValue(xyz_map, 0, c.type);
        map.update();
        EXPECT_EQ(map->LocalRequirements(0), c.expected) << c.type;
    }
}

TEST_F(WoodMapEval, SeveralThreadsGetTheSameColoursAsOne) {
    map.update();
    constexpr int kCount = 256;
    std::vector<AColor> reference(kCount);
    auto pointOf = [](int i) { return Point3(0.37f * i - 40.0f, 0.11f * i, 3.0f - 0.05f * i); };
    for (int i = 0; i < kCount; ++i) {
        // Odd indices take the filtered path, so both forms run mixed together, here and in the
        // threads below.
        FakeSC sc = sampleAt(pointOf(i), (i & 1) != 0);
        reference[i] = map->EvalColor(sc);
    }
    // Each thread writes to its own element, so the counters need no lock, and the assertions wait
    // until the threads have ended.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs. The rest is captured by reference and outlives the threads, which are joined
        // before the test returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCount; ++i) {
                // The map is the shared object under test; the context, with its colour cache,
                // belongs to one evaluation and must not be shared between threads.
                FakeSC sc = sampleAt(pointOf(i), (i & 1) != 0);
                if (!(map->EvalColor(sc) == reference[i])) ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
}  // namespace varnex
