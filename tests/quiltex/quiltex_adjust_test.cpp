// The Quiltex map's seeding, distribution shape and colour adjustment, and the host's
// RGB-HSV conversion it relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "host/hsv.h"
#include "host/random.h"
#include "maps/quiltex/quiltex_adjust.h"

namespace quiltor {
namespace {

void expectColor(const AColor& c, const AColor& e, float tol) {
    EXPECT_NEAR(c.r, e.r, tol);
    EXPECT_NEAR(c.g, e.g, tol);
    EXPECT_NEAR(c.b, e.b, tol);
    EXPECT_NEAR(c.a, e.a, tol);
}

TEST(QuiltexSelection, SeedZeroGivesDrawThirtyEightAndTheThirdOfThree) {
    for (int seed : {1, 12345, 99999}) {
        seedSelection(0, seed);  // material ID 0: s = 0 whatever the seed
        EXPECT_EQ(CrtRand(), 38);
        seedSelection(0, seed);
        EXPECT_EQ(chooseSubMap(3), 2);
    }
    // s = n * seed, then the cell hash of s.
    seedSelection(3, 7);
    const int first = CrtRand();
    CrtSrand(static_cast<uint32_t>(CellHash(21)));
    EXPECT_EQ(CrtRand(), first);
    seedSelection(7, 3);
    EXPECT_EQ(CrtRand(), first);
}

TEST(QuiltexSelection, TileNumbersAreTruncatedTowardZero) {
    EXPECT_EQ(tileNumberOf(7.9f), 7);
    EXPECT_EQ(tileNumberOf(-7.9f), -7);
    EXPECT_EQ(tileNumberOf(0.0f), 0);
    EXPECT_EQ(tileNumberOf(std::nanf("")), 0);
    EXPECT_EQ(tileNumberOf(3.0e9f), 0);
}

TEST(QuiltexSelection, DistributionShapeAtItsBreakPoints) {
    struct Case { float p, u, expected; };
    const Case cases[] = {
        {0.5f, 0.0f, -1.0f}, {0.5f, 0.25f, -0.5f}, {0.5f, 0.5f, 0.0f}, {0.5f, 1.0f, 1.0f},  // uniform 2u - 1
        {0.25f, 0.0f, -1.0f}, {0.25f, 0.75f, -0.5f}, {0.25f, 0.875f, 0.25f}, {0.25f, 1.0f, 1.0f},
        {0.8f, 0.1f, -0.2f}, {0.8f, 0.2f, 0.6f}, {0.8f, 0.6f, 0.8f},
        {0.0f, 0.7f, -1.0f}, {0.000009f, 1.0f, -1.0f},  // below 0.00001 in double: always -1
        {1.0f, 0.0f, 1.0f}, {0.999991f, 0.0f, 1.0f},    // above 0.99999: always +1
        // As floats, 0.00001f lies below its bound (always -1) and 0.99999f below the upper
        // one (shaped, just under 1 at u = 0.5).
        {0.00001f, 1.0f, -1.0f}, {0.99999f, 0.5f, 0.99999f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(distributionShape(c.p, c.u), c.expected, 2e-6f) << "p " << c.p << ", u " << c.u;
}

TEST(QuiltexSelection, ADrawIsTheGeneratorsValueOverItsRange) {
    CrtSrand(0);
    EXPECT_FLOAT_EQ(drawUnit(), static_cast<float>(38 * 3.0518509475997192e-05));
    CrtSrand(0);
    EXPECT_EQ(drawUnit(), static_cast<float>(38 / 32767.0));
}

TEST(QuiltexColor, HsvConversionIsTheHexconeWithRedAtZero) {
    struct Case { Color rgb, hsv; };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},           {{0, 1, 0}, {1 / 3.0f, 1, 1}},     {{0, 0, 1}, {2 / 3.0f, 1, 1}},
        {{1, 1, 0}, {1 / 6.0f, 1, 1}},    {{1, 0, 1}, {5 / 6.0f, 1, 1}},     {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0, 0, 0}, {0, 0, 0}},           {{0.8f, 0.4f, 0.2f}, {1 / 18.0f, 0.75f, 0.8f}},
    };
    for (const Case& c : cases) {
        const Color hsv = RGBtoHSV(c.rgb);
        EXPECT_NEAR(hsv.r, c.hsv.r, 1e-6f);
        EXPECT_NEAR(hsv.g, c.hsv.g, 1e-6f);
        EXPECT_NEAR(hsv.b, c.hsv.b, 1e-6f);
        const Color back = HSVtoRGB(hsv);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-6f);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-6f);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-6f);
    }
    const Color red = HSVtoRGB(Color(1.0f, 1.0f, 1.0f));  // a whole turn is red again
    EXPECT_EQ(red, Color(1, 0, 0));
}

// Settings under which the colour keeps its own: no spread, gamma 1, hue 0, saturation 100.
QuiltexAdjust neutral() {
    QuiltexAdjust a;
    a.rndGamma = a.rndHue = a.rndSat = 0.0f;
    return a;
}

TEST(QuiltexColor, NeutralSettingsKeepTheColourAndSetAlphaToOne) {
    const AColor colours[] = {{0.8f, 0.4f, 0.2f, 0.3f}, {0.1f, 0.9f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1, 1, 1, 0.5f}};
    for (const AColor& c : colours) {
        seedSelection(5, 12345);
        expectColor(adjustColor(c, neutral()), AColor(c.r, c.g, c.b, 1.0f), 1e-6f);
    }
}

TEST(QuiltexColor, GammaOfPowerZeroMakesEveryLitChannelWhite) {
    QuiltexAdjust a = neutral();
    a.allGamma = 1.0f;
    a.rndGamma = 1.0f;
    a.pG = 0.0f;  // occ_gamma 100: the shape gives -1, power 0
    seedSelection(4, 12345);
    expectColor(adjustColor(AColor(0.2f, 0.0f, 0.7f, 0.5f), a), AColor(1, 0, 1, 1), 0);
    // A power above 0 raises each channel: 0.25^2.
    a.rndGamma = 0.0f;
    a.allGamma = 2.0f;
    seedSelection(4, 12345);
    expectColor(adjustColor(AColor(0.5f, 0.5f, 0.5f, 1), a), AColor(0.25f, 0.25f, 0.25f, 1), 1e-6f);
}

TEST(QuiltexColor, WholeTurnsOfHueChangeNothing) {
    const AColor c(0.8f, 0.4f, 0.2f, 1.0f);
    QuiltexAdjust a = neutral();
    a.allHue = 360.0f;
    seedSelection(9, 12345);
    expectColor(adjustColor(c, a), c, 2e-6f);
    a.allHue = -360.0f;  // with the whole spread pushed down: -2 turns
    a.rndHue = 360.0f;
    a.pH = 0.0f;
    seedSelection(9, 12345);
    expectColor(adjustColor(c, a), c, 2e-6f);
    a = neutral();
    a.allHue = 120.0f;  // a third of a turn: red to green
    seedSelection(9, 12345);
    expectColor(adjustColor(AColor(1, 0, 0, 1), a), AColor(0, 1, 0, 1), 2e-6f);
    a.allHue = 360.0f;  // red's h = 0 becomes 1, still red
    expectColor(adjustColor(AColor(1, 0, 0, 1), a), AColor(1, 0, 0, 1), 0);
}

// At occ_hue 50 the shape is uniform: the shifts spread evenly over -180..+180 degrees.
TEST(QuiltexColor, AnEvenDistributionSpreadsTheHueShiftEvenly) {
    QuiltexAdjust a = neutral();
    a.rndHue = 180.0f;
    a.pH = 0.5f;
    int below = 0, bins[4] = {0, 0, 0, 0};
    const int n = 4000;
    for (int i = 1; i <= n; ++i) {
        seedSelection(i, 12345);
        drawUnit();  // gamma
        const float shift = distributionShape(a.pH, drawUnit()) * a.rndHue;
        below += shift < 0.0f;
        bins[std::min(3, static_cast<int>((shift + 180.0f) / 90.0f))]++;
    }
    EXPECT_NEAR(below / static_cast<double>(n), 0.5, 0.03);
    for (int b : bins) EXPECT_NEAR(b / static_cast<double>(n), 0.25, 0.03);
}

TEST(QuiltexColor, SaturationZeroIsGreyAndTheSaturationIsLimitedToOne) {
    QuiltexAdjust a = neutral();
    a.allSat = 0.0f;
    a.rndHue = 90.0f;
    seedSelection(2, 12345);
    const AColor grey = adjustColor(AColor(0.8f, 0.4f, 0.2f, 1.0f), a);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_NEAR(grey.r, 0.8f, 1e-6f);  // v is kept
    a = neutral();
    a.allSat = 10000.0f;  // the most the block allows: fully saturated
    seedSelection(2, 12345);
    expectColor(adjustColor(AColor(0.8f, 0.4f, 0.2f, 1.0f), a), AColor(0.8f, 0.8f / 3.0f, 0.0f, 1.0f), 1e-6f);
}

TEST(QuiltexColor, TheDrawsComeInTheOrderGammaHueSaturation) {
    // With every spread at its full skew the three draws show in the result: gamma from the
    // first, hue from the second, saturation from the third.
    QuiltexAdjust a = neutral();
    a.rndGamma = 1.0f;
    a.rndHue = 60.0f;
    a.rndSat = 50.0f;
    seedSelection(11, 777);
    const AColor got = adjustColor(AColor(0.6f, 0.3f, 0.3f, 1.0f), a);
    seedSelection(11, 777);
    const float power = distributionShape(a.pG, drawUnit()) * 1.0f + 1.0f;
    const Color hsv = RGBtoHSV(Color(std::pow(0.6f, power), std::pow(0.3f, power), std::pow(0.3f, power)));
    float h = hsv.r + (distributionShape(a.pH, drawUnit()) * 60.0f + 0.0f) * 0.0027777778f;
    if (h < 0.0f) h += 1.0f;
    const float s = std::min(1.0f, (distributionShape(a.pS, drawUnit()) * 50.0f + 100.0f) * hsv.g * 0.01f);
    const Color rgb = HSVtoRGB(Color(h, s, hsv.b));
    expectColor(got, AColor(rgb.r, rgb.g, rgb.b, 1.0f), 0);
}

}  // namespace
}  // namespace quiltor
