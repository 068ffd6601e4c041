#include "noise/fractal_noise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "noise/gradient_noise.h"

namespace varnex {
namespace {

constexpr float kRefTol = 1.5e-6f;  // six printed decimals plus float slack
const Point3 kP(0.3f, 0.7f, 1.9f);

// Perlin 3D, 3.5 levels, H 0.5, lacunarity 2, offset 0.7, gain 2.
NoiseParams referenceParams(int fractalType) {
    NoiseParams P;
    P.noise_function = 1;
    P.fractalType = fractalType;
    P.levels = 3.5f;
    P.fractalH = 0.5f;
    P.fractalLacunarity = 2.0f;
    P.fractalOffset = 0.7f;
    P.fractalGain = 2.0f;
    return P;
}

struct FractalCase { int type; const char* name; float plain, filtered; };
constexpr FractalCase kFractal[] = {
    {0, "None", 0.669018f, 0.669018f},
    {1, "Fractal", 0.814258f, 0.753546f},
    {2, "Turbulence", 0.670176f, 0.507091f},
    {3, "fBm", 0.871072f, 0.788558f},
    {4, "fBm Turbulence", 0.825465f, 0.577116f},
    {5, "Hetero Terrain", 2.319087f, 2.319087f},
    {6, "Hybrid Multi Fractal", 1.705431f, 1.622917f},
    {7, "Ridged Multi Fractal", 0.133085f, 0.172100f},
};

TEST(FractalNoise, ReferenceValues) {
    for (const FractalCase& c : kFractal) {
        const NoiseParams P = referenceParams(c.type);
        EXPECT_NEAR(fractalNoise(kP, P), c.plain, kRefTol) << c.name;
        EXPECT_NEAR(fractalNoiseFiltered(kP, 1.0f, P), c.filtered, kRefTol) << c.name << " filtered, width 1";
    }
}

// The amplitude ratio worked out ahead gives the bits of the power taken per call, and a
// lacunarity or H changed afterwards (a sub-map driving it) is never answered with the old one.
TEST(FractalNoise, RememberedOctaveRatioIsThePowerOfTheSettingsInUse) {
    const float settings[][2] = {{2.0f, 0.5f}, {2.1f, 0.37f}, {1.7f, -0.0f}, {3.0f, 0.0f}, {0.5f, 1.25f}};
    for (int type = 3; type <= 7; ++type) {
        for (const auto& lh : settings) {
            NoiseParams P = referenceParams(type);
            P.fractalLacunarity = lh[0];
            P.fractalH = lh[1];
            const float plain = fractalNoise(kP, P), filtered = fractalNoiseFiltered(kP, 0.3f, P);
            rememberOctaveRatio(P);
            EXPECT_EQ(fractalNoise(kP, P), plain) << type << ' ' << lh[0] << ' ' << lh[1];
            EXPECT_EQ(fractalNoiseFiltered(kP, 0.3f, P), filtered) << type << ' ' << lh[0] << ' ' << lh[1];
            NoiseParams driven = P;  // remembered for the settings before
            driven.fractalH = lh[1] + 0.25f;
            NoiseParams fresh = referenceParams(type);
            fresh.fractalLacunarity = lh[0];
            fresh.fractalH = driven.fractalH;
            EXPECT_EQ(fractalNoise(kP, driven), fractalNoise(kP, fresh)) << type << ' ' << lh[0] << ' ' << lh[1];
            driven = P;
            driven.fractalLacunarity = lh[0] * 1.5f;
            fresh.fractalLacunarity = driven.fractalLacunarity;
            fresh.fractalH = lh[1];
            EXPECT_EQ(fractalNoise(kP, driven), fractalNoise(kP, fresh)) << type << ' ' << lh[0] << ' ' << lh[1];
        }
    }
}

TEST(FractalNoise, FilteredWithZeroWidthIsUnfiltered) {
    for (const FractalCase& c : kFractal) {
        const NoiseParams P = referenceParams(c.type);
        EXPECT_EQ(fractalNoiseFiltered(kP, 0.0f, P), fractalNoise(kP, P)) << c.name;
    }
}

// A footprint wider than every octave silences the filtered types; "Hetero Terrain" is
// never filtered.
TEST(FractalNoise, FilteredWithHugeWidthLosesEveryOctave) {
    struct Case { int type; float expected; };
    constexpr Case kCases[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.0f}, {3, 0.5f}, {4, 0.0f}};
    for (const Case& c : kCases) EXPECT_EQ(fractalNoiseFiltered(kP, 1e6f, referenceParams(c.type)), c.expected) << c.type;
    EXPECT_EQ(fractalNoiseFiltered(kP, 1e6f, referenceParams(5)), fractalNoise(kP, referenceParams(5)));
}

TEST(FractalNoise, WholeLevelsAddNoPartialOctave) {
    NoiseParams P = referenceParams(3);
    P.levels = 3.0f;
    const float e = std::pow(2.0f, -0.5f);
    const auto N = [](float f) { return perlin3D(0.3f * f, 0.7f * f, 1.9f * f); };
    const float fbm = N(1) + N(2) * e + N(4) * (e * e);
    EXPECT_NEAR(fractalNoise(kP, P), (fbm + 1.0f) * 0.5f, 1e-6f);
    P.fractalType = 4;
    EXPECT_NEAR(fractalNoise(kP, P), std::fabs(N(1)) + std::fabs(N(2)) * e + std::fabs(N(4)) * (e * e), 1e-6f);
    // "Hetero Terrain" takes one whole octave more than "fBm": four for levels 3.
    P.fractalType = 5;
    float v = N(1) + 0.7f;
    float amp = e;
    for (float f : {2.0f, 4.0f, 8.0f}) {
        v = v * ((N(f) + 0.7f) * amp + 1.0f);
        amp = amp * e;
    }
    EXPECT_NEAR(fractalNoise(kP, P), (v + 1.0f) * 0.5f, 1e-6f);
}

TEST(FractalNoise, LevelsBelowOne) {
    NoiseParams P = referenceParams(1);
    const float n = perlin3D(0.3f, 0.7f, 1.9f);
    P.levels = 0.6f;
    EXPECT_NEAR(fractalNoise(kP, P), (n * 0.6f + 1.0f) * 0.5f, 1e-6f) << "Fractal: only the partial octave";
    P.fractalType = 2;
    EXPECT_NEAR(fractalNoise(kP, P), std::fabs(n) * 0.6f, 1e-6f) << "Turbulence: only the partial octave";
    P.fractalType = 7;
    const float ridge = (0.7f - std::fabs(n)) * (0.7f - std::fabs(n));
    for (float levels : {0.6f, 1.0f, 1.9f}) {
        P.levels = levels;
        EXPECT_FLOAT_EQ(fractalNoise(kP, P), ridge) << "Ridged: the first octave, levels " << levels;
    }
}

TEST(FractalNoise, OutOfTableTypesAndFunctions) {
    for (int type : {-1, 8, 100}) EXPECT_EQ(fractalNoise(kP, referenceParams(type)), 0.0f) << type;
    for (int function : {-1, 7, 100}) {
        NoiseParams P = referenceParams(0);
        P.noise_function = function;
        EXPECT_EQ(basisNoise(kP, P), 0.0f) << function;
        EXPECT_EQ(basisNoiseFiltered(kP, 1.0f, P), 0.0f) << function;
        EXPECT_EQ(fractalNoise(kP, P), 0.5f) << function;
    }
}

TEST(BasisNoise, DispatchesByNoiseFunction) {
    NoiseParams P;
    P.phase = 2.6f;
    struct Case { int function; float expected, filtered; };
    const Case kCases[] = {
        {0, perlin2D(0.3f, 0.7f), perlin2DFiltered(0.3f, 0.7f, 2.0f)},
        {1, perlin3D(0.3f, 0.7f, 1.9f), perlin3DFiltered(0.3f, 0.7f, 1.9f, 2.0f)},
        {2, perlin4D(0.3f, 0.7f, 1.9f, 2.6f), perlin4DFiltered(0.3f, 0.7f, 1.9f, 2.6f, 2.0f)},
        {3, simplex2D(0.3f, 0.7f), simplex2DFiltered(0.3f, 0.7f, 2.0f)},
        {4, simplex3D(0.3f, 0.7f, 1.9f), simplex3DFiltered(0.3f, 0.7f, 1.9f, 2.0f)},
        {5, simplex4D(0.3f, 0.7f, 1.9f, 2.6f), simplex4DFiltered(0.3f, 0.7f, 1.9f, 2.6f, 2.0f)},
    };
    for (const Case& c : kCases) {
        P.noise_function = c.function;
        EXPECT_EQ(basisNoise(kP, P), c.expected) << c.function;
        EXPECT_EQ(basisNoiseFiltered(kP, 2.0f, P), c.filtered) << c.function;
    }
}

// The cellular basis takes the record's weights, spread and metric and is never filtered.
TEST(BasisNoise, WorleyUsesItsFieldsUnfiltered) {
    NoiseParams P;
    P.noise_function = 6;
    P.wF1 = -1;
    P.wF2 = 1;
    P.worleySpread = 1;
    P.worleyDistance = 1;
    EXPECT_NEAR(basisNoise(kP, P), 0.810839f, kRefTol);
    EXPECT_EQ(basisNoiseFiltered(kP, 100.0f, P), basisNoise(kP, P));
    P.fractalType = 3;
    EXPECT_EQ(fractalNoiseFiltered(kP, 100.0f, P), fractalNoise(kP, P));
}

TEST(Threshold, RampsBetweenLowAndHigh) {
    EXPECT_FLOAT_EQ(threshold(0.4f, 0.2f, 0.6f), 0.5f);
    EXPECT_EQ(threshold(0.1f, 0.2f, 0.6f), 0.0f);
    EXPECT_EQ(threshold(0.7f, 0.2f, 0.6f), 1.0f);
    EXPECT_EQ(threshold(0.2f, 0.2f, 0.6f), 0.0f);
    EXPECT_EQ(threshold(0.6f, 0.2f, 0.6f), 1.0f);
}

// noise_function 99 gives basis 0, so "None" yields exactly 0.5 and "Hetero Terrain" with
// offset 2 and no octave beyond the first yields (2 + 1) / 2 = 1.5: known values to push
// through the thresholds.
TEST(NoiseValue, ThresholdsThenClamp) {
    NoiseParams P;
    P.noise_function = 99;
    P.levels = 0;
    struct Case { int type; float low, high, expected; };
    constexpr Case kCases[] = {
        {0, 0.2f, 0.6f, 0.75f},  // (0.5 - 0.2) / 0.4
        {0, 0.6f, 0.9f, 0.0f},   {0, 0.1f, 0.3f, 1.0f},
        {0, 0.5f, 0.5f, 0.5f},   // equal: only the clamp
        {0, 0.9f, 0.1f, 0.5f},   // low above high: only the clamp
        {5, 0.0f, 1.0f, 1.0f},   {5, 0.0f, 3.0f, 0.5f},  // a high threshold above the value maps it below 1
        {5, 2.0f, 2.0f, 1.0f},   {5, 2.0f, 1.0f, 1.0f},
    };
    for (const Case& c : kCases) {
        P.fractalType = c.type;
        P.fractalOffset = 2.0f;
        P.thresholdLow = c.low;
        P.thresholdHigh = c.high;
        EXPECT_FLOAT_EQ(noiseValue(kP, P), c.expected) << c.type << ' ' << c.low << ' ' << c.high;
    }
}

// The ramp and the clamp against their written-out general form, bit for bit, over values
// that the noise can give and the ones it should not (-0, NaN, infinities, subnormals): the
// default ramp from +0 to 1 skips its divide and must still give the same bits; a low of -0
// must not take that shortcut (-0 - -0 is +0).
TEST(NoiseValue, ThresholdAndClampGiveTheBitsOfTheRampThenTheClamp) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const float values[] = {-0.0f, 0.0f, 1e-45f, -1e-45f, 1e-39f, 0.25f, 0.5f, 0.99999994f, 1.0f, 1.0000001f,
                            -1.0f, 2.3f, inf, -inf, nan, -nan};
    const float ramps[][2] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {0.0f, 0.99999994f}, {1e-45f, 1.0f}, {0.2f, 0.8f},
                              {0.0f, 3.0f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, nan}, {nan, 1.0f}};
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const auto& r : ramps)
        for (float v : values) {
            float w = r[0] < r[1] ? threshold(v, r[0], r[1]) : v;
            w = !(w >= 0.0f) ? 0.0f : (w > 1.0f ? 1.0f : w);
            EXPECT_EQ(bits(thresholdAndClamp(v, r[0], r[1])), bits(w)) << v << " ramp " << r[0] << ' ' << r[1];
        }
}

// The function chosen for a basis and a fractal type gives noiseValue's bits for every
// basis, type (out-of-table ones too) and ramp, at points near and far, with other settings
// changed after the choice as a driving map changes them.
TEST(NoiseValue, ChosenFunctionGivesTheBitsOfTheGeneralForm) {
    const Point3 points[] = {kP, {-17.3f, 40.1f, 0.5f}, {123.4f, -99.9f, 7.25f}, {0.0f, 0.0f, 0.0f}};
    for (int function = -1; function <= 7; ++function)
        for (int type = -1; type <= 8; ++type) {
            NoiseParams P = referenceParams(type);
            P.noise_function = function;
            P.phase = 0.6f;
            rememberOctaveRatio(P);
            const NoiseValueFunction chosen = noiseValueFunction(P);
            for (float low : {0.0f, 0.3f}) {
                P.thresholdLow = low;
                P.levels = low == 0.0f ? 3.5f : 6.0f;
                for (const Point3& p : points)
                    EXPECT_EQ(std::bit_cast<uint32_t>(chosen(p.x, p.y, p.z, P)),
                              std::bit_cast<uint32_t>(noiseValue(p, P)))
                        << function << ' ' << type << ' ' << low << ' ' << p.x;
            }
        }
}

// The function chosen for fixed thresholds gives noiseValue's bits under those thresholds,
// those that leave the values (the default, none where low >= high or NaN) and those that do
// not (a low of -0 among them), with other settings changed after the choice.
TEST(NoiseValue, FunctionForFixedThresholdsGivesTheBitsOfTheGeneralForm) {
    const float nan = std::nanf("");
    const float ramps[][2] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {0.2f, 0.8f}, {0.0f, 3.0f},
                              {1.0f, 0.0f}, {0.5f, 0.5f}, {nan, 1.0f}, {0.0f, 0.99999994f}};
    const Point3 points[] = {kP, {-17.3f, 40.1f, 0.5f}, {123.4f, -99.9f, 7.25f}, {0.0f, 0.0f, 0.0f}};
    for (int function = -1; function <= 7; ++function)
        for (int type : {-1, 0, 1, 3, 7})
            for (const auto& r : ramps) {
                NoiseParams P = referenceParams(type);
                P.noise_function = function;
                P.thresholdLow = r[0];
                P.thresholdHigh = r[1];
                rememberOctaveRatio(P);
                const NoiseValueFunction chosen = noiseValueFunction(P, true);
                for (float levels : {3.5f, 6.0f}) {
                    P.levels = levels;
                    for (const Point3& p : points)
                        EXPECT_EQ(std::bit_cast<uint32_t>(chosen(p.x, p.y, p.z, P)),
                                  std::bit_cast<uint32_t>(noiseValue(p, P)))
                            << function << ' ' << type << ' ' << r[0] << ' ' << r[1] << ' ' << p.x;
                }
            }
}

TEST(NoiseValue, ReferenceTypesAboveOneClampToOne) {
    for (int type : {5, 6}) EXPECT_EQ(noiseValue(kP, referenceParams(type)), 1.0f) << type;
    NoiseParams P = referenceParams(5);
    P.thresholdHigh = 3.0f;
    EXPECT_NEAR(noiseValue(kP, P), 2.319087f / 3.0f, 1e-6f);
}

// A spread of 0 makes the cellular value +inf, -inf or NaN; the clamp gives 1, 0 and 0.
TEST(NoiseValue, ZeroSpreadClamps) {
    NoiseParams P;
    P.noise_function = 6;
    P.fractalType = 0;
    P.worleySpread = 0.0f;
    struct Case { float wF1; float expected; };
    constexpr Case kCases[] = {{1.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    for (const Case& c : kCases) {
        P.wF1 = c.wF1;
        EXPECT_EQ(noiseValue(kP, P), c.expected) << c.wF1;
    }
}

TEST(NoiseValueFiltered, WidthIsTheLongerDerivative) {
    const NoiseParams P = referenceParams(3);
    struct Case { Point3 dx, dy; float width; };
    const Case kCases[] = {
        {{0.3f, 0.0f, 0.4f}, {0.0f, 1.0f, 1.0f}, std::sqrt(2.0f)},
        {{1.2f, 1.6f, 0.0f}, {0.1f, 0.0f, 0.0f}, 2.0f},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : kCases) {
        const float v = fractalNoiseFiltered(kP, c.width, P);
        EXPECT_FLOAT_EQ(noiseValueFiltered(kP, c.dx, c.dy, P), v < 0 ? 0.0f : (v > 1 ? 1.0f : v)) << c.width;
    }
    EXPECT_FLOAT_EQ(noiseValueFiltered(kP, {0.3f, 0.0f, 0.4f}, {0.0f, 1.0f, 1.0f}, P),
                    noiseValueFiltered(kP, {0.0f, 1.0f, 1.0f}, {0.3f, 0.0f, 0.4f}, P));
}

// Bad levels, lacunarity and footprints stay within 0..1 and return.
TEST(NoiseValue, DegenerateParametersStayInRange) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (int type = 0; type < 8; ++type)
        for (float levels : {nan, inf, -inf, 1e30f, -1e30f, -2.5f, 0.0f, 20.0f}) {
            NoiseParams P = referenceParams(type);
            P.levels = levels;
            const float v = noiseValue(kP, P);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << type << ' ' << levels;
            const float f = noiseValueFiltered(kP, {nan, 0, 0}, {inf, 0, 0}, P);
            EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << type << ' ' << levels;
        }
    for (float lac : {0.0f, -2.0f, nan, inf}) {
        NoiseParams P = referenceParams(3);
        P.fractalLacunarity = lac;
        const float v = noiseValue(kP, P);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << lac;
    }
}

}  // namespace
}  // namespace varnex
