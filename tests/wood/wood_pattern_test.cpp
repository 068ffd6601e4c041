/*
 * Checks the wood pattern functions by working out each expected value from the formula next to
 * the assertion. The tests of a single term start from plainParams, which silences the noise, and
 * then switch that term on, so a mismatch points at it; triangleRing turns the resulting ring
 * distance into the expected value. Further tests hold woodValueFiltered against woodValue: equal
 * for one sample with no footprint, an average over a grid otherwise, with noise that fades as the
 * footprint grows. Bad input still has to give a value in 0..1, and the last tests cover the
 * octave sum and the grain weight built on it.
 */
#include "maps/wood/wood_pattern.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "noise/gradient_noise.h"

namespace varnex {
namespace {

// Results are single-precision evaluations of short expressions; 1.5e-6 covers the last bit
// of values around 1.
constexpr float kTol = 1.5e-6f;

// Every noise strength and variation 0, a symmetric profile over thresholds 0..1, seed 0:
// the value is the bare ring profile of the ring distance.
WoodParams plainParams(int woodType) {
    // Frequencies, radialZ and angleRad keep their WoodParams defaults, since they have no effect
    // while the matching strength is 0. A test that raises a strength sets the ones its formula
    // names.
    WoodParams wp;
    wp.woodType = woodType;
    wp.randomSeed = 0.0f;
    wp.samples = 1;
    wp.treshLow = 0.0f;
    wp.treshHigh = 1.0f;
    wp.skew = 0.5f;
    wp.widthVariation = 0.0f;
    wp.gainVariation = 0.0f;
    wp.trunkStr = 0.0f;
    wp.radialStr = 0.0f;
    wp.angleStr = 0.0f;
    return wp;
}

// The ring profile for skew 0.5 and thresholds 0..1: a symmetric triangle over each ring,
// shaped by the smooth step.
float triangleRing(float r) {
    // The fraction rises to the peak at 0.5 and falls back to the ring border. For r = 2.25, f is
    // 0.25 and t is 0.5, which the smooth step leaves at 0.5; for r = 2.6, f is 0.6, t is 0.8 and
    // the result is 0.64 * 1.4 = 0.896.
    const float f = r - std::trunc(r);
    const float t = f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
    return smoothStep(t, 0.0f, 1.0f);
}

// Points fill a cube from -extent to extent on each axis. The seed makes a failure repeatable with
// the same build, but the language leaves the order of the three draws open, so a test must hold
// for whatever points come out.
std::vector<Point3> randomPoints(int count, float extent, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-extent, extent);
    std::vector<Point3> pts;
    for (int i = 0; i < count; ++i) pts.emplace_back(d(gen), d(gen), d(gen));
    return pts;
}

// The off-axis points are chosen for easy radii: 1.35 and 1.8 give sqrt(1.8225 + 3.24) = 2.25, and
// -1.5 with 2 gives 2.5. Their z values differ to show that height plays no part.
TEST(WoodValue, RadialRingProfile) {
    struct Case { Point3 p; float expected; };
    const Case cases[] = {
        {{2.25f, 0.0f, 0.0f}, 0.5f},   // quarter of a ring: t = 0.5
        {{0.0f, -2.25f, 7.0f}, 0.5f},  // the axis runs along z
        {{1.35f, 1.8f, -3.0f}, 0.5f},
        {{2.5f, 0.0f, 0.0f}, 1.0f},    // mid-ring: the peak
        {{-1.5f, 2.0f, 1.0f}, 1.0f},
        {{2.0f, 0.0f, 0.0f}, 0.0f},    // ring border
        {{0.0f, 0.0f, 5.0f}, 0.0f},    // on the axis
    };
    const WoodParams wp = plainParams(0);
    for (const Case& c : cases) {
        const WoodSample ws = woodValue(c.p, wp);
        EXPECT_NEAR(ws.value, c.expected, kTol) << c.p.x << ' ' << c.p.y << ' ' << c.p.z;
        // With no noise to shift it, the grain point has to be the input itself, bit for bit.
        EXPECT_EQ(ws.grainPoint, c.p);
    }
}

// The first value is compared with the formula within the tolerance, the others with that first
// value exactly. Mirroring x or changing y and z must therefore not even alter the rounding.
TEST(WoodValue, LinearDependsOnAbsoluteXOnly) {
    const WoodParams wp = plainParams(3);
    const float xs[] = {2.25f, 0.4f, 3.9f, 17.6f};
    for (float x : xs) {
        const float ref = woodValue({x, 0.0f, 0.0f}, wp).value;
        EXPECT_NEAR(ref, triangleRing(x), kTol) << x;
        EXPECT_EQ(woodValue({-x, 0.0f, 0.0f}, wp).value, ref) << x;
        EXPECT_EQ(woodValue({-x, 13.0f, -4.5f}, wp).value, ref) << x;
        EXPECT_EQ(woodValue({x, -2.0f, 100.0f}, wp).value, ref) << x;
    }
    EXPECT_NEAR(woodValue({-2.25f, 0.0f, 0.0f}, wp).value, 0.5f, kTol);
}

TEST(WoodValue, SkewedProfileAndThresholds) {
    // Linear wood, so the ring fraction is the fractional part of |x|.
    struct Case { float skew, lo, hi, x, expected; };
    // The profile climbs as f / skew up to the peak and drops as (1 - f) / (1 - skew) after it.
    // With skew 0.75, 3.375 gives 0.375 / 0.75 = 0.5 and 3.875 gives 0.125 / 0.25 = 0.5. With the
    // low threshold at 0.3, t = 0.5 becomes 0.2 / 0.7 = 0.2857 inside the step, and 0.0816 *
    // 2.4286 gives 0.198251.
    const Case cases[] = {
        {0.75f, 0.0f, 1.0f, 3.75f, 1.0f},   // the peak sits at f = skew
        {0.75f, 0.0f, 1.0f, 3.375f, 0.5f},  // halfway up: t = 0.5
        {0.75f, 0.0f, 1.0f, 3.875f, 0.5f},  // halfway down
        {0.75f, 0.0f, 1.0f, 3.0f, 0.0f},
        {0.25f, 0.0f, 1.0f, 1.25f, 1.0f},
        {0.25f, 0.0f, 1.0f, 1.125f, 0.5f},
        {0.25f, 0.0f, 1.0f, 1.625f, 0.5f},
        {0.5f, 0.3f, 1.0f, 2.25f, 0.198251f},  // t = 0.5 through smoothStep(t, 0.3, 1)
        {0.5f, 0.3f, 1.0f, 2.1f, 0.0f},        // t = 0.2, below the low threshold
        {0.5f, 0.0f, 0.5f, 2.3f, 1.0f},        // t = 0.6, above the high threshold
    };
    for (const Case& c : cases) {
        WoodParams wp = plainParams(3);
        wp.skew = c.skew;
        wp.treshLow = c.lo;
        wp.treshHigh = c.hi;
        EXPECT_NEAR(woodValue({c.x, 0.0f, 0.0f}, wp).value, c.expected, kTol)
            << "skew " << c.skew << " x " << c.x;
    }
}

TEST(WoodValue, PerRingGain) {
    const float seed = 0.5f;
    const float xs[] = {3.25f, 3.5f, 3.625f, 7.25f, 7.5f, 7.8f};
    for (float gainVariation : {0.0f, 0.75f, 1.0f}) {
        for (float x : xs) {
            WoodParams wp = plainParams(3);
            wp.randomSeed = seed;
            // Taken while gainVariation is still 0, so v is the ring value before any gain and can
            // serve as the factor's base below.
            const float v = woodValue({x, 0.0f, 0.0f}, wp).value;
            wp.gainVariation = gainVariation;
            // The noise is looked up by ring number, not by position: 3.25, 3.5 and 3.625 share
            // the lookup at 3 + seed. The next line maps it from -1..1 to 0..1 and blends it with
            // 1, so g = 0 at variation 0.75 gives 0.75 * 0.5 + 0.25 = 0.625.
            const float g = simplex1D((std::trunc(x) + seed) * 314.134f);
            const float expected = (gainVariation * (g + 1.0f) * 0.5f + (1.0f - gainVariation)) * v;
            EXPECT_NEAR(woodValue({x, 0.0f, 0.0f}, wp).value, expected, kTol)
                << "gain " << gainVariation << " x " << x;
            if (gainVariation == 0.0f) {
                EXPECT_NEAR(v, triangleRing(x), kTol) << x;
            }
        }
    }
    // With full variation the factor is one per ring: the same for every point of ring 3.
    WoodParams wp = plainParams(3);
    wp.randomSeed = seed;
    wp.gainVariation = 1.0f;
    // Dividing by the bare profile leaves the gain alone. Both points lie away from the ring
    // borders, where the profile is 0 and the division would fail: the divisors are 0.5 and 0.896.
    const float f1 = woodValue({3.25f, 0, 0}, wp).value / triangleRing(3.25f);
    const float f2 = woodValue({3.6f, 0, 0}, wp).value / triangleRing(3.6f);
    EXPECT_NEAR(f1, f2, 1e-5f);
}

TEST(WoodValue, RadialNoiseMovesXThenY) {
    WoodParams wp = plainParams(3);
    wp.randomSeed = 0.4f;
    wp.radialStr = 0.8f;
    wp.radialFreq = 0.3f;
    wp.radialZ = 0.2f;
    for (const Point3& p : randomPoints(16, 8.0f, 1)) {
        const float s = wp.randomSeed;
        const float x = p.x + 0.8f * simplex4D(0.3f * p.x, 0.3f * p.y, 0.2f * p.z, s - 1.125f);
        // The y lookup takes the x that was just moved, not p.x, so the two shifts cannot be
        // swapped or computed side by side. The seed offsets of -1.125 and +1.125 keep the two
        // noises apart.
        const float y = p.y + 0.8f * simplex4D(0.3f * x, 0.3f * p.y, 0.2f * p.z, s + 1.125f);
        const WoodSample ws = woodValue(p, wp);
        EXPECT_NEAR(ws.grainPoint.x, x, 1e-6f);
        EXPECT_NEAR(ws.grainPoint.y, y, 1e-6f);
        EXPECT_EQ(ws.grainPoint.z, p.z);
        EXPECT_NEAR(ws.value, triangleRing(std::fabs(x)), 1e-5f);
    }
}

TEST(WoodValue, TrunkWobbleAndGrainPoint) {
    WoodParams wp = plainParams(0);
    wp.randomSeed = 1.7f;
    wp.trunkStr = 1.5f;
    wp.trunkFreq = 0.2f;
    for (const Point3& p : randomPoints(16, 8.0f, 2)) {
        const float s = wp.randomSeed;
        // Angle and length of the shift depend on z and the seed alone, so points at one height
        // move together and the trunk bends without deforming its rings. The length m may be
        // negative, which turns the shift round.
        const float a = 3.14159265f * simplex2D(0.2f * p.z, s + 3.0f);
        const float m = simplex2D(0.2f * p.z, s - 5.5f);
        const float x = p.x + std::cos(a) * m * 1.5f;
        const float y = p.y + std::sin(a) * m * 1.5f;
        const WoodSample ws = woodValue(p, wp);
        // The grain point goes only half the way: a trunk shift of 1 in x moves it by 0.5, while
        // the ring distance checked below uses the full shift.
        EXPECT_NEAR(ws.grainPoint.x, p.x * 0.5f + x * 0.5f, 1e-6f);
        EXPECT_NEAR(ws.grainPoint.y, p.y * 0.5f + y * 0.5f, 1e-6f);
        EXPECT_EQ(ws.grainPoint.z, p.z);
        EXPECT_NEAR(ws.value, triangleRing(std::sqrt(x * x + y * y)), 1e-5f);
    }
}

TEST(WoodValue, WidthVariation) {
    WoodParams wp = plainParams(3);
    wp.randomSeed = 1.3f;
    wp.widthVariation = 0.6f;
    for (float x : {0.3f, 1.7f, 4.2f, 9.95f}) {
        // The noise is read at twice the seed plus the undisturbed distance, so x = 0.3 reads it
        // at 2.9. The steepest slope of the ring profile is 3, so a rounding error in r can come
        // out three times as large, hence a tolerance wider than kTol.
        const float r = x + simplex1D(2.0f * 1.3f + x) * 0.6f;
        EXPECT_NEAR(woodValue({x, 2.0f, 3.0f}, wp).value, triangleRing(r), 1e-5f) << x;
    }
}

TEST(WoodValue, AngularNoiseFadesInOverRadius) {
    WoodParams wp = plainParams(0);
    wp.randomSeed = 0.25f;
    wp.angleStr = 0.5f;
    wp.angleFreq = 1.3f;
    wp.angleRad = 4.0f;
    const Point3 pts[] = {{0.5f, 0.7f, 1.1f}, {2.1f, -1.3f, 0.4f}, {3.0f, 2.5f, -2.0f}, {-6.2f, 1.1f, 3.3f}};
    for (const Point3& p : pts) {
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        const float n = perlin4D(1.3f * p.x, 1.3f * p.y, 1.3f * p.z * 0.5f, 0.25f + 10.6f);
        // The fade runs on r / angleRad, cut off at 1. The first point has a radius near 0.86 and
        // a ratio near 0.215, so its noise is weakened; the last has a radius near 6.3, past the
        // limit of 4, and takes the noise at full weight.
        const float k = smoothCurve(std::fmin(4.0f, r) / 4.0f);
        EXPECT_NEAR(woodValue(p, wp).value, triangleRing(r + n * k * 0.5f), 1e-5f) << p.x << ' ' << p.y;
    }
}

TEST(WoodValue, UnknownTypeHasRingDistanceZero) {
    for (int type : {-1, 4, 99}) {
        WoodParams wp = plainParams(type);
        EXPECT_EQ(woodValue({2.25f, 1.0f, 3.0f}, wp).value, 0.0f) << type;
        // Only the width noise at r = 0 is left, the same everywhere.
        wp.widthVariation = 0.7f;
        wp.randomSeed = 0.3f;
        wp.woodType = 3;
        // Linear wood at the origin also has ring distance 0 before the width noise, so it gives
        // the reference for an unknown type without writing out the noise expression.
        const float expected = woodValue({0.0f, 0.0f, 0.0f}, wp).value;
        wp.woodType = type;
        for (const Point3& p : randomPoints(4, 10.0f, 3))
            EXPECT_EQ(woodValue(p, wp).value, expected) << type;
    }
}

// Types 1 and 2: the ring distance comes from noise at 0.05 p. The unfiltered form looks
// the angular noise up at that scaled point, the filtered form at p itself.
TEST(WoodValue, NoiseWoodAngularLookupPoint) {
    for (int type : {1, 2}) {
        WoodParams wp = plainParams(type);
        wp.randomSeed = 0.7f;
        wp.angleStr = 0.3f;
        wp.angleRad = 1e-3f;  // fully faded in at r ~ 30
        for (const Point3& p : randomPoints(8, 40.0f, 4)) {
            const float s = wp.randomSeed;
            const Point3 q = p * 0.05f;
            const float noise = type == 1 ? perlin4D(q.x, q.y, q.z, s - 7.1f) : simplex4D(q.x, q.y, q.z, s + 3.15f);
            // Noise from -1 to 1 becomes a ring distance from 0 to 60, so a noise of 0 lands on
            // 30. That is far beyond the angleRad of 1e-3, so the fade factor stays out of the
            // expected values.
            const float r = (noise + 1.0f) * 30.0f;
            // No frequency factor appears in either lookup, so these expectations hold as long as
            // angleFreq defaults to 1.
            const float nScaled = perlin4D(q.x, q.y, q.z * 0.5f, s + 10.6f);
            const float nPlain = perlin4D(p.x, p.y, p.z * 0.5f, s + 10.6f);
            EXPECT_NEAR(woodValue(p, wp).value, triangleRing(r + nScaled * 0.3f), 1e-5f) << type;
            EXPECT_NEAR(woodValueFiltered(p, {}, {}, wp).value, triangleRing(r + nPlain * 0.3f), 1e-5f) << type;
        }
    }
}

TEST(WoodValueFiltered, OneSampleIsTheUnfilteredValueAtP) {
    for (int type : {0, 1, 2, 3}) {
        WoodParams wp;  // the map's defaults
        wp.woodType = type;
        if (type == 1 || type == 2) wp.angleStr = 0.0f;  // their angular lookup point differs
        // Counts of zero and below have to act as one sample; otherwise the grid would be empty
        // and its average a division by zero.
        for (int samples : {1, 0, -3}) {
            wp.samples = samples;
            for (const Point3& p : randomPoints(16, 30.0f, 5)) {
                const WoodSample plain = woodValue(p, wp);
                const WoodSample filtered = woodValueFiltered(p, {}, {}, wp);
                EXPECT_EQ(filtered.value, plain.value) << type << ' ' << samples;
                EXPECT_EQ(filtered.grainPoint, plain.grainPoint);
            }
        }
    }
}

TEST(WoodValueFiltered, TinyFootprintApproachesUnfiltered) {
    for (int type : {0, 1, 2, 3}) {
        WoodParams wp;
        wp.woodType = type;
        if (type == 1 || type == 2) wp.angleStr = 0.0f;
        for (const Point3& p : randomPoints(64, 30.0f, 6)) {
            // These derivatives are small but not zero, so the filtered samples may sit slightly
            // off p. The comparison therefore allows 1e-3 where the test with zero derivatives
            // asks for equality.
            const Point3 dx(1e-5f, 2e-6f, 0.0f), dy(0.0f, 1e-5f, -3e-6f);
            EXPECT_NEAR(woodValueFiltered(p, dx, dy, wp).value, woodValue(p, wp).value, 1e-3f) << type;
        }
    }
}

TEST(WoodValueFiltered, SuperSampleGrid) {
    // Linear wood: only the x of each sample point matters.
    struct Case { int samples; float dxx, dyx; };
    const Case cases[] = {{2, 0.2f, 0.0f}, {3, 0.3f, 0.0f}, {2, 0.2f, 0.08f}, {4, 0.05f, 0.37f}};
    const WoodParams base = plainParams(3);
    for (const Case& c : cases) {
        WoodParams wp = base;
        wp.samples = c.samples;
        const Point3 p(2.3f, 1.0f, 0.5f);
        const Point3 dx(c.dxx, 0.01f, 0.0f), dy(c.dyx, 0.0f, 0.02f);
        // The grid covers the footprint centred on p, so its corner lies half of each derivative
        // back. For 2 samples and dxx = 0.2 the corner is 2.2 and the cell centres fall at 2.25
        // and 2.35; their ring values 0.5 and 0.784 average to 0.642.
        const float cx = p.x - 0.5f * c.dxx - 0.5f * c.dyx;
        float sum = 0.0f;
        for (int i = 0; i < c.samples; ++i)
            for (int j = 0; j < c.samples; ++j) {
                const float u = (i + 0.5f) / c.samples, v = (j + 0.5f) / c.samples;
                sum += triangleRing(std::fabs(cx + u * c.dxx + v * c.dyx));
            }
        EXPECT_NEAR(woodValueFiltered(p, dx, dy, wp).value, sum / (c.samples * c.samples), 1e-5f)
            << c.samples << ' ' << c.dxx << ' ' << c.dyx;
    }
}

// Past MAX_WOOD_SAMPLES per axis the filtered form takes MAX_WOOD_SAMPLES: the parameter's
// top, 1,000,000, would be 10^12 ring evaluations for one shading sample.
TEST(WoodValueFiltered, SamplesPastTheBoundCountAsTheBound) {
    for (int type : {0, 1, 2, 3}) {
        WoodParams wp;
        wp.woodType = type;
        wp.samples = MAX_WOOD_SAMPLES;
        // The footprint is not zero, so a finer grid would average other points. Exact equality
        // with the bound's result thus shows that the count was cut, not merely that the averages
        // converged.
        const Point3 p(2.3f, 1.0f, 0.5f), dx(0.3f, 0.01f, 0.0f), dy(0.02f, 0.0f, 0.2f);
        const float bound = woodValueFiltered(p, dx, dy, wp).value;
        for (int samples : {MAX_WOOD_SAMPLES + 1, 1000, 1000000}) {
            wp.samples = samples;
            EXPECT_EQ(woodValueFiltered(p, dx, dy, wp).value, bound) << type << ' ' << samples;
        }
    }
}

TEST(WoodValueFiltered, NoiseFadesWithTheLongerDerivative) {
    // A footprint of 3 at frequency 1 is far past the fade-out width of 2.64: radial and
    // trunk noise vanish, whichever derivative is the longer one.
    WoodParams wp = plainParams(3);
    wp.radialStr = 1.0f;
    wp.radialFreq = 1.0f;
    wp.radialZ = 1.0f;
    wp.trunkStr = 1.0f;
    wp.trunkFreq = 1.0f;
    const Point3 small(0.01f, 0.0f, 0.0f), large(0.0f, 3.0f, 0.0f);
    for (const Point3& p : randomPoints(8, 5.0f, 7)) {
        for (int order = 0; order < 2; ++order) {
            const WoodSample ws = order == 0 ? woodValueFiltered(p, small, large, wp) : woodValueFiltered(p, large, small, wp);
            // Equality instead of a tolerance: the faded noise has to contribute exactly zero, not
            // just very little.
            EXPECT_EQ(ws.grainPoint, p);
            EXPECT_NEAR(ws.value, triangleRing(std::fabs(p.x)), 1e-5f);
        }
        // The counterpart: at a footprint of 0.01 the same noise still moves the point. Without
        // this check the loop above would also pass if the strengths had no effect at all.
        EXPECT_NE(woodValueFiltered(p, small, small, wp).grainPoint, p);
    }
}

TEST(WoodValue, ValuesStayInRange) {
    for (int type : {0, 1, 2, 3}) {
        WoodParams wp;
        wp.woodType = type;
        for (const Point3& p : randomPoints(500, 50.0f, 8)) {
            const float v = woodValue(p, wp).value;
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            const float vf = woodValueFiltered(p, {0.05f, 0.0f, 0.01f}, {0.0f, 0.05f, 0.0f}, wp).value;
            EXPECT_GE(vf, 0.0f);
            EXPECT_LE(vf, 1.0f);
        }
    }
}

TEST(WoodValue, BadInputsGiveValuesInRange) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; Point3 p, dx, dy; WoodParams wp; };
    auto with = [](auto change) { WoodParams wp; change(wp); return wp; };
    const Point3 p(1.3f, -2.2f, 0.7f), d(0.01f, 0.0f, 0.0f);
    // Several entries aim at float limits. A coordinate of 1e30 has no fractional bits left, and
    // its square overflows to infinity in the radial distance; infinity minus its own truncation
    // is NaN. Skew 0 or 1, angleRad 0 and equal thresholds each make a divisor of the formulas
    // zero.
    const Case cases[] = {
        {"NaN point", {nan, 0.0f, 1.0f}, d, d, WoodParams{}},
        {"infinite point", {inf, -inf, 0.0f}, d, d, WoodParams{}},
        {"huge point", {1e30f, 3e29f, -1e30f}, d, d, WoodParams{}},
        {"NaN derivatives", p, {nan, nan, nan}, d, WoodParams{}},
        {"infinite derivatives", p, {inf, 0.0f, 0.0f}, d, WoodParams{}},
        {"NaN seed", p, d, d, with([](WoodParams& w) { w.randomSeed = nan; })},
        {"angleRad 0", p, d, d, with([](WoodParams& w) { w.angleRad = 0.0f; })},
        {"angleRad NaN", p, d, d, with([](WoodParams& w) { w.angleRad = nan; })},
        {"skew 0", p, d, d, with([](WoodParams& w) { w.skew = 0.0f; })},
        {"skew 1", p, d, d, with([](WoodParams& w) { w.skew = 1.0f; })},
        {"huge point, negative low threshold", {1e30f, 3e29f, -1e30f}, d, d,
         with([](WoodParams& w) { w.treshLow = -0.5f; })},
        {"infinite gain variation", p, d, d, with([](WoodParams& w) { w.gainVariation = inf; })},
        {"equal thresholds", p, d, d, with([](WoodParams& w) { w.treshLow = w.treshHigh = 0.5f; })},
        {"zero frequencies", p, d, d, with([](WoodParams& w) {
             w.trunkFreq = w.radialFreq = w.radialZ = w.angleFreq = 0.0f; })},
        {"huge strengths", p, d, d, with([](WoodParams& w) {
             w.radialStr = w.trunkStr = w.angleStr = w.widthVariation = 1e30f; })},
    };
    for (const Case& c : cases) {
        for (int type : {0, 1, 2, 3}) {
            WoodParams wp = c.wp;
            wp.woodType = type;
            const float v = woodValue(c.p, wp).value;
            const float vf = woodValueFiltered(c.p, c.dx, c.dy, wp).value;
            // Comparisons with NaN are false, so this condition rejects a NaN result as well as
            // one outside the range.
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c.what << " type " << type << ": " << v;
            EXPECT_TRUE(vf >= 0.0f && vf <= 1.0f) << c.what << " type " << type << ": " << vf;
        }
    }
}

TEST(WoodFBm, SumsOctavesWithFallingAmplitude) {
    // The amplitude falls by lacunarity to the power of minus H, here 2 and 0.5, so four octaves
    // weigh 1, 0.7071, 0.5 and 0.3536.
    const float c = 0.70710677f;  // 2^-0.5
    for (const Point3& p : randomPoints(16, 10.0f, 9)) {
        float sum = 0.0f, amplitude = 1.0f;
        Point3 q = p;
        for (int i = 0; i < 4; ++i) {
            sum += perlin3D(q.x, q.y, q.z) * amplitude;
            q = q * 2.0f;
            amplitude *= c;
        }
        EXPECT_NEAR(woodFBm(p, 4.0f, 2.0f, 0.5f), (sum + 1.0f) * 0.5f, kTol);
        // Half an octave more adds half of the fifth octave.
        const float extra = perlin3D(q.x, q.y, q.z) * 0.5f * amplitude;
        // After the loop q is 16 p and the amplitude is 0.25, which are the values of the fifth
        // octave. Half of it therefore adds the noise at q times 0.125.
        EXPECT_NEAR(woodFBm(p, 4.5f, 2.0f, 0.5f), (sum + extra + 1.0f) * 0.5f, kTol);
    }
}

TEST(WoodFBm, DegenerateOctaveCounts) {
    const Point3 p(0.3f, 0.7f, 1.9f);
    // With no octaves the sum is 0 and the mapping (0 + 1) * 0.5 leaves 0.5. NaN and infinite
    // counts have to give the same neutral answer.
    EXPECT_EQ(woodFBm(p, 0.0f, 2.0f, 0.5f), 0.5f);
    EXPECT_NEAR(woodFBm(p, 0.25f, 2.0f, 0.5f), (perlin3D(0.3f, 0.7f, 1.9f) * 0.25f + 1.0f) * 0.5f, kTol);
    EXPECT_EQ(woodFBm(p, std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.5f), 0.5f);
    EXPECT_EQ(woodFBm(p, std::numeric_limits<float>::infinity(), 2.0f, 0.5f), 0.5f);
    EXPECT_TRUE(std::isfinite(woodFBm(p, 1e9f, 1.1f, 0.5f)));  // bounded, returns promptly
}

TEST(WoodGrain, AmountSetsTheSmoothStepWindow) {
    for (const Point3& g : randomPoints(64, 10.0f, 10)) {
        const float frequency = 5.0f;
        // Scaling z by 0.05 on top of the frequency stretches the grain twenty times along the z
        // axis.
        const Point3 q(frequency * g.x, frequency * g.y, frequency * g.z * 0.05f);
        // woodFBm already maps its sum to (sum + 1) / 2, and the grain applies that mapping again:
        // a sum of 0 gives 0.5 there and 0.75 here. The smooth step window then runs from 1 -
        // amount to 1, which is 0.6 to 1 for an amount of 0.4.
        const float arg = (woodFBm(q, 4.0f, 2.0f, 0.5f) + 1.0f) * 0.5f;
        // amount 0: both ends at 1, so the weight is 1 only where the argument passes 1.
        EXPECT_EQ(woodGrain(g, 0.0f, frequency), arg > 1.0f ? 1.0f : 0.0f);
        EXPECT_NEAR(woodGrain(g, 1.0f, frequency), smoothStep(arg, 0.0f, 1.0f), kTol);
        EXPECT_NEAR(woodGrain(g, 0.4f, frequency), smoothStep(arg, 0.6f, 1.0f), kTol);
        // The amount 3 lies past 1 and would put the window's start at -2; the weight must stay in
        // 0..1 even then.
        for (float amount : {0.0f, 0.2f, 0.5f, 1.0f, 3.0f}) {
            const float w = woodGrain(g, amount, frequency);
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
        }
    }
}

}  // namespace
}  // namespace varnex
