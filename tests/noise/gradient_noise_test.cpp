/*
 * Pins the noise building blocks first (permutation table, floor, easing curves) and then the
 * Perlin and simplex functions as a whole: reference values, zeros on the lattice, repetition,
 * continuity, range, and the answers for huge or non-finite arguments. The last part puts plain
 * and width-filtered forms behind one function signature, so that a single loop checks the same
 * fade rule on six functions. Results are compared exactly where the arithmetic is exact and
 * within a stated tolerance where rounding enters. The tests share only constants, so they can run
 * in any order.
 */
#include "noise/gradient_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnex {
namespace {

// Six printed decimals: half a unit of the last decimal for rounding plus float slack.
constexpr float kRefTol = 1.5e-6f;

// The head and tail pin both ends of the first 256 entries (the tail covers 245 to 255). The
// second half must repeat the first so that a sum of two bytes, at most 255 + 255 = 510, can index
// the table without being wrapped first.
TEST(Perm, IsPerlinsPermutationRepeatedOnce) {
    constexpr unsigned char head[] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95};
    constexpr unsigned char tail[] = {72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(perm[i], head[i]) << i;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(perm[245 + i], tail[i]) << 245 + i;
    // 256 entries that fill 256 slots without a repeat hold each value exactly once.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        EXPECT_FALSE(seen[perm[i]]) << "value " << int(perm[i]) << " repeated at " << i;
        seen[perm[i]] = true;
        EXPECT_EQ(perm[i + 256], perm[i]) << i;
    }
}

// A negative input is cut toward zero and then lowered by one: -0.5 gives 0 - 1 = -1, -1.5 gives
// -1 - 1 = -2 and the whole number -2 gives -3. -0.0 does not compare below zero, so it stays in
// cell 0.
TEST(FastFloor, TruncatesThenStepsDownForNegatives) {
    struct Case { float v; int expected; };
    constexpr Case kCases[] = {
        {0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {2.999f, 2}, {-0.5f, -1}, {-1.5f, -2},
        {-2.0f, -3},  // a negative whole number lands one cell lower, with fraction 1
        {-0.0f, 0}, {255.5f, 255}, {-256.0f, -257},
    };
    for (const Case& c : kCases) EXPECT_EQ(fastFloor(c.v), c.expected) << c.v;
    // The offset inside a cell can therefore be 1 as well as 0, and noise code that uses it must
    // give the same value for fraction 1 as for fraction 0 of the next cell.
    EXPECT_FLOAT_EQ(-2.0f - static_cast<float>(fastFloor(-2.0f)), 1.0f);
}

// Converting a float outside the int range is undefined in C++, so the value has to be limited
// first. 2147483520 is 2^31 - 128, the largest float below 2^31; the negative limit is its mirror
// image lowered by one more, -2147483520 - 1. NaN ends in the same cell as a large negative value.
TEST(FastFloor, PinsValuesOutsideTheIntRange) {
    EXPECT_EQ(fastFloor(1e20f), 2147483520);
    EXPECT_EQ(fastFloor(std::numeric_limits<float>::infinity()), 2147483520);
    EXPECT_EQ(fastFloor(-1e20f), -2147483521);
    EXPECT_EQ(fastFloor(std::nanf("")), -2147483521);
}

// The cubic 3t^2 - 2t^3 without a limit on t: 0.25 gives 0.1875 - 0.03125 = 0.15625, while 2 gives
// 12 - 16 = -4 and -1 gives 3 + 2 = 5. Callers have to bring t into 0..1 themselves if they need a
// result in that range.
TEST(SmoothCurve, IsNotClamped) {
    struct Case { float t, expected; };
    constexpr Case kCases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.25f, 0.15625f}, {2.0f, -4.0f}, {-1.0f, 5.0f}};
    for (const Case& c : kCases) EXPECT_FLOAT_EQ(smoothCurve(c.t), c.expected) << c.t;
}

TEST(SmoothStep, RampsBetweenLoAndHi) {
    const float nan = std::nanf("");
    struct Case { float x, lo, hi, expected; };
    const Case kCases[] = {
        {-1.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.25f, 0.0f, 1.0f, 0.15625f},
        {0.5f, 0.0f, 1.0f, 0.5f},  {1.0f, 0.0f, 1.0f, 1.0f}, {3.0f, 0.0f, 1.0f, 1.0f},
        {1.7f, 1.2f, 2.2f, 0.5f},  {nan, 0.0f, 1.0f, 0.0f},
        // lo == hi: a step at lo, 0 at lo itself (0/0 is not a number).
        {0.6f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.4f, 0.5f, 0.5f, 0.0f},
    };
    for (const Case& c : kCases)
        EXPECT_NEAR(smoothStep(c.x, c.lo, c.hi), c.expected, 1e-6f) << c.x << ' ' << c.lo << ' ' << c.hi;
}

// The negative arguments matter because they pass through the floor's step down: -1.25 lies in
// cell -2 with fraction 0.75.
TEST(GradientNoise, ReferenceValues) {
    struct Case { const char* call; float value, expected; };
    const Case kCases[] = {
        {"perlin2D(0.3, 0.7)", perlin2D(0.3f, 0.7f), -0.324010f},
        {"perlin2D(-1.25, 2.5)", perlin2D(-1.25f, 2.5f), 0.045922f},
        {"perlin3D(0.3, 0.7, 1.9)", perlin3D(0.3f, 0.7f, 1.9f), 0.338036f},
        {"perlin3D(-1.25, 2.5, -0.75)", perlin3D(-1.25f, 2.5f, -0.75f), 0.029640f},
        {"perlin4D(0.3, 0.7, 1.9, 2.6)", perlin4D(0.3f, 0.7f, 1.9f, 2.6f), -0.137821f},
        {"simplex1D(0.3)", simplex1D(0.3f), 0.631484f},
        {"simplex1D(-2.7)", simplex1D(-2.7f), -0.394101f},
        {"simplex2D(0.3, 0.7)", simplex2D(0.3f, 0.7f), -0.141488f},
        {"simplex2D(-0.3, -0.7)", simplex2D(-0.3f, -0.7f), 0.788490f},
        {"simplex3D(0.3, 0.7, 1.9)", simplex3D(0.3f, 0.7f, 1.9f), 0.290037f},
        {"simplex3D(-0.3, -0.7, -1.9)", simplex3D(-0.3f, -0.7f, -1.9f), 0.067984f},
        {"simplex4D(0.3, 0.7, 1.9, 2.6)", simplex4D(0.3f, 0.7f, 1.9f, 2.6f), 0.014891f},
    };
    for (const Case& c : kCases) EXPECT_NEAR(c.value, c.expected, kRefTol) << c.call;
}

TEST(GradientNoise, ZeroAtLatticePoints) {
    // At a lattice point the full weight falls on a corner whose offset is zero, so the gradient
    // product is zero. Negative whole numbers reach that corner with fraction 1 instead of 0, and
    // 255 and 256 lie on either side of the cell wrap. EXPECT_EQ accepts -0 as 0.
    constexpr float kCells[] = {0.0f, 1.0f, 2.0f, 17.0f, 255.0f, 256.0f, -1.0f, -2.0f, -37.0f, -256.0f};
    for (float a : kCells)
        for (float b : kCells) {
            EXPECT_EQ(perlin2D(a, b), 0.0f) << a << ' ' << b;
            EXPECT_EQ(perlin3D(a, b, a), 0.0f) << a << ' ' << b;
            EXPECT_EQ(perlin4D(b, a, b, a), 0.0f) << a << ' ' << b;
        }
    for (float a : kCells) EXPECT_EQ(simplex1D(a), 0.0f) << a;
    // In 2D the simplex grid is skewed, so points with whole coordinates are in general not its
    // corners; the origin is one.
    EXPECT_EQ(simplex2D(0.0f, 0.0f), 0.0f);
}

// The Perlin functions wrap their cells by the low eight bits, so they repeat every 256
// lattice units along each axis, negative cells included. The coordinates have short binary
// fractions, so the shifted point and its fraction are exact and so is the equality.
TEST(GradientNoise, PerlinRepeatsWithPeriod256) {
    constexpr float kPoints[][4] = {
        {0.3125f, 0.6875f, 1.90625f, 2.625f}, {-1.25f, 2.5f, -0.75f, 0.375f}, {-200.625f, 73.25f, 5.5f, -9.125f}};
    for (const auto& p : kPoints) {
        const float x = p[0], y = p[1], z = p[2], w = p[3];
        // The negative shifts carry positive points into negative cells: 0.3125 - 256 lies in cell
        // -256, whose low eight bits are 0, the same as for cell 0.
        for (float d : {256.0f, -256.0f, -512.0f}) {
            EXPECT_EQ(perlin2D(x + d, y), perlin2D(x, y)) << x << ' ' << d;
            EXPECT_EQ(perlin2D(x, y + d), perlin2D(x, y)) << y << ' ' << d;
            EXPECT_EQ(perlin3D(x + d, y, z), perlin3D(x, y, z)) << x << ' ' << d;
            EXPECT_EQ(perlin3D(x, y + d, z), perlin3D(x, y, z)) << y << ' ' << d;
            EXPECT_EQ(perlin3D(x, y, z + d), perlin3D(x, y, z)) << z << ' ' << d;
            EXPECT_EQ(perlin4D(x + d, y, z, w), perlin4D(x, y, z, w)) << x << ' ' << d;
            EXPECT_EQ(perlin4D(x, y + d, z, w), perlin4D(x, y, z, w)) << y << ' ' << d;
            EXPECT_EQ(perlin4D(x, y, z + d, w), perlin4D(x, y, z, w)) << z << ' ' << d;
            EXPECT_EQ(perlin4D(x, y, z, w + d), perlin4D(x, y, z, w)) << w << ' ' << d;
            EXPECT_EQ(simplex1D(x + d), simplex1D(x)) << x << ' ' << d;
        }
    }
}

// Simplex cells wrap by their low eight bits as well: a shift of 256 along the diagonal
// moves the 3D skewed cell by 512 in every coordinate and leaves the offsets unchanged, up
// to the rounding of the skew at coordinates near 256 (ulp 3e-5, gradients up to 4).
TEST(GradientNoise, SimplexNegativeCellsWrap) {
    // For the first point x skews to 200.3 + 652.9 / 3 = 417.9, cell 417. Shifted it is -55.7 -
    // 115.1 / 3 = -94.1, cell -95 = 417 - 512, and both cells have 161 in their low eight bits.
    constexpr float kPoints[][3] = {{200.3f, 250.7f, 201.9f}, {255.5f, 1.5f, 100.25f}, {10.2f, -3.3f, 4.8f}};
    for (const auto& p : kPoints) {
        const float d = -256.0f;
        EXPECT_NEAR(simplex3D(p[0] + d, p[1] + d, p[2] + d), simplex3D(p[0], p[1], p[2]), 2e-4f)
            << p[0] << ' ' << p[1] << ' ' << p[2];
    }
}

// fastFloor(-2) takes cell -3 with fraction 1; the value must match the neighbouring cell's.
TEST(GradientNoise, ContinuousWhereFastFloorStepsDown) {
    // The float just above -2 is in cell -2 with a fraction near 0, the one just below in cell -3
    // with a fraction near 1. Comparing with the first crosses a cell border, comparing with the
    // second stays inside one cell.
    const float below = std::nextafter(-2.0f, -3.0f), above = std::nextafter(-2.0f, -1.0f);
    EXPECT_NEAR(perlin2D(-2.0f, 0.4f), perlin2D(above, 0.4f), 1e-6f);
    EXPECT_NEAR(perlin2D(-2.0f, 0.4f), perlin2D(below, 0.4f), 1e-6f);
    EXPECT_NEAR(perlin3D(0.3f, -2.0f, 0.6f), perlin3D(0.3f, above, 0.6f), 1e-6f);
    EXPECT_NEAR(perlin3D(0.3f, 0.6f, -2.0f), perlin3D(0.3f, 0.6f, below), 1e-6f);
    EXPECT_NEAR(perlin4D(0.3f, 0.6f, 0.2f, -2.0f), perlin4D(0.3f, 0.6f, 0.2f, above), 1e-6f);
    EXPECT_NEAR(simplex1D(-2.0f), simplex1D(above), 1e-5f);
    EXPECT_NEAR(simplex1D(-2.0f), simplex1D(below), 1e-5f);
    // (-1, -1, -1) skews to exactly (-2, -2, -2): all three cells step down together.
    EXPECT_NEAR(simplex3D(-1.0f, -1.0f, -1.0f), simplex3D(above + 1.0f, above + 1.0f, above + 1.0f), 1e-5f);
}

TEST(GradientNoise, StaysInRangeAndFiniteFarFromTheOrigin) {
    // These magnitudes all stay below 2^24, where the functions still compute noise instead of
    // answering 0.
    constexpr float kCoords[] = {-1e7f, -65536.3f, -300.7f, -0.2f, 0.8f, 511.5f, 70000.1f, 3e6f};
    for (float a : kCoords)
        for (float b : kCoords) {
            const float values[] = {perlin2D(a, b),       perlin3D(a, b, -a),    perlin4D(a, b, b, a),
                                    simplex1D(a),         simplex2D(a, b),       simplex3D(b, a, -b),
                                    simplex4D(a, b, a, -b)};
            for (float v : values) {
                EXPECT_TRUE(std::isfinite(v)) << a << ' ' << b;
                EXPECT_LE(std::fabs(v), 1.1f) << a << ' ' << b;
            }
        }
}

// From 2^24 on a float has no fraction left; a fraction from a cell rounded to float used to
// reach 2 between -2^25 and -2^24 (simplex1D(-24034258) gave 256) and to grow without bound
// past the int range. Every function answers 0 there, and for non-finite arguments.
TEST(GradientNoise, AnswersZeroWhereAFloatHasNoFractionLeft) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const float kBeyond[] = {-24034258.0f, 16777216.0f, -16777216.0f, -16777218.0f, -33554430.0f,
                             5e8f, -1.5e9f, 3e9f, -1e30f, inf, -inf, nan};
    for (float a : kBeyond) {
        // One coordinate at a time is out of range while the others are ordinary, so a single one
        // must be enough for 0. The filtered forms get width 1, at which they pass the plain value
        // through.
        const float values[] = {perlin2D(a, 0.4f),           perlin2D(0.4f, a),
                                perlin3D(0.3f, a, 0.6f),     perlin4D(0.3f, 0.6f, 0.2f, a),
                                simplex1D(a),                simplex2D(0.4f, a),
                                simplex3D(a, 0.3f, 0.6f),    simplex4D(0.3f, 0.6f, a, 0.2f),
                                perlin3DFiltered(a, 0.3f, 0.6f, 1.0f), simplex4DFiltered(a, 0.3f, 0.6f, 0.2f, 1.0f)};
        // The comparison also rejects NaN, which equals nothing.
        for (float v : values) EXPECT_EQ(v, 0.0f) << a;
    }
    // Just below 2^24 the cells are still exact and the noise still has its detail.
    EXPECT_NE(perlin2D(-16777215.0f, 0.4f), 0.0f);
    EXPECT_NE(simplex3D(16777215.0f, 0.3f, 0.6f), 0.0f);
}

// The results are dropped because only returning matters here. 1e30 is finite but far outside the
// int range, so it tests the limit on the cell number apart from the non-finite cases.
TEST(GradientNoise, NonFiniteArgumentsDoNotCrash) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (float a : {inf, -inf, nan, 1e30f, -1e30f}) {
        perlin2D(a, 0.5f);
        perlin3D(0.5f, a, 0.5f);
        perlin4D(0.5f, 0.5f, 0.5f, a);
        simplex1D(a);
        simplex2D(a, 0.5f);
        simplex3D(0.5f, 0.5f, a);
        simplex4D(a, 0.5f, a, 0.5f);
    }
}

// The lambdas in the table capture nothing, so they convert to these plain function pointers, and
// the forms of lower dimension ignore the trailing coordinates.
struct Banded {
    const char* name;
    float (*plain)(float x, float y, float z, float w);
    float (*filtered)(float x, float y, float z, float w, float width);
};
const Banded kBanded[] = {
    {"perlin2D", [](float x, float y, float, float) { return perlin2D(x, y); },
     [](float x, float y, float, float, float d) { return perlin2DFiltered(x, y, d); }},
    {"perlin3D", [](float x, float y, float z, float) { return perlin3D(x, y, z); },
     [](float x, float y, float z, float, float d) { return perlin3DFiltered(x, y, z, d); }},
    {"perlin4D", [](float x, float y, float z, float w) { return perlin4D(x, y, z, w); },
     [](float x, float y, float z, float w, float d) { return perlin4DFiltered(x, y, z, w, d); }},
    {"simplex2D", [](float x, float y, float, float) { return simplex2D(x, y); },
     [](float x, float y, float, float, float d) { return simplex2DFiltered(x, y, d); }},
    {"simplex3D", [](float x, float y, float z, float) { return simplex3D(x, y, z); },
     [](float x, float y, float z, float, float d) { return simplex3DFiltered(x, y, z, d); }},
    {"simplex4D", [](float x, float y, float z, float w) { return simplex4D(x, y, z, w); },
     [](float x, float y, float z, float w, float d) { return simplex4DFiltered(x, y, z, w, d); }},
};

// The limits come from the ramp 1.2..2.2 over width x 0.8333333: 1.44 x 0.8333333 = 1.2 and 2.64 x
// 0.8333333 = 2.2.
TEST(BandLimited, PlainUpTo144AndZeroFrom264) {
    for (const Banded& b : kBanded) {
        const float n = b.plain(0.3f, 0.7f, 1.9f, 2.6f);
        // With a plain value of 0 the checks below would pass whatever the filter did.
        ASSERT_NE(n, 0.0f) << b.name;
        for (float width : {0.0f, 0.5f, 1.0f, 1.44f})
            EXPECT_EQ(b.filtered(0.3f, 0.7f, 1.9f, 2.6f, width), n) << b.name << " width " << width;
        for (float width : {2.64f, 3.0f, 100.0f, std::numeric_limits<float>::infinity()})
            EXPECT_EQ(b.filtered(0.3f, 0.7f, 1.9f, 2.6f, width), 0.0f) << b.name << " width " << width;
    }
}

TEST(BandLimited, FadesMonotonicallyBetween) {
    for (const Banded& b : kBanded) {
        const float n = b.plain(0.3f, 0.7f, 1.9f, 2.6f);
        float previous = std::fabs(n);
        for (float width = 1.5f; width < 2.64f; width += 0.1f) {
            const float v = b.filtered(0.3f, 0.7f, 1.9f, 2.6f, width);
            // The fraction taken away from the plain value: a width of 2.04 gives 1.7, halfway up
            // the ramp, so f = 0.5 and half the noise is left.
            const float f = smoothStep(width * 0.8333333f, 1.2f, 2.2f);
            EXPECT_FLOAT_EQ(v, n - n * f) << b.name << " width " << width;
            EXPECT_LE(std::fabs(v), previous) << b.name << " width " << width;
            // The fade may shrink the value to 0 but not carry it past 0 to the other sign.
            EXPECT_GE(v * n, 0.0f) << b.name << " width " << width;
            previous = std::fabs(v);
        }
    }
}

}  // namespace
}  // namespace varnex
