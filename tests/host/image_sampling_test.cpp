#include <gtest/gtest.h>

#include <cmath>

#include "host/image_sampling.h"

namespace {

// A 4 x 2 image whose red channel numbers the pixels 1..8 row by row from the top, green
// is 10 times red and alpha 1.
ImagePixels numbered() {
    ImagePixels img;
    img.width = 4;
    img.height = 2;
    for (int i = 1; i <= 8; ++i) {
        const float r = static_cast<float>(i);
        img.rgba.insert(img.rgba.end(), {r, 10.0f * r, 0.0f, 1.0f});
    }
    return img;
}

void expectColor(const AColor& c, float r, float a, float tol = 1e-6f) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, 10.0f * r, 10.0f * tol);
    EXPECT_NEAR(c.b, 0.0f, tol);
    EXPECT_NEAR(c.a, a, tol);
}

TEST(ImageSampling, NearestPixelCountsRowsFromTheTopAndVUp) {
    const ImagePixels img = numbered();
    struct Case { float u, v; bool wrap; float red, alpha; };
    const Case cases[] = {
        {0.10f, 0.90f, false, 1, 1},   // top-left
        {0.90f, 0.90f, false, 4, 1},   // top-right
        {0.10f, 0.10f, false, 5, 1},   // bottom-left
        {0.60f, 0.40f, false, 7, 1},
        {1.10f, 0.90f, true, 1, 1},    // one repetition to the right
        {-0.10f, -0.10f, true, 4, 1},  // wrapped from below and left: the top-right pixel
        {1.10f, 0.90f, false, 0, 0},   // nothing beyond an edge that does not repeat
        {0.50f, -0.01f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v << (c.wrap ? " wrapped" : ""));
        expectColor(nearestPixel(img, c.u, c.v, c.wrap, c.wrap), c.red, c.alpha);
    }
}

TEST(ImageSampling, SummedAreaTableHoldsTheSumsAboveAndLeft) {
    const SummedAreaTable sat = buildSummedAreaTable(numbered());
    ASSERT_EQ(sat.sums.size(), 5u * 3u * 4u);
    auto red = [&](int x, int y) { return sat.sums[(static_cast<size_t>(y) * 5 + static_cast<size_t>(x)) * 4]; };
    EXPECT_EQ(red(0, 0), 0.0);
    EXPECT_EQ(red(4, 0), 0.0);
    EXPECT_EQ(red(1, 1), 1.0);
    EXPECT_EQ(red(4, 1), 1.0 + 2 + 3 + 4);
    EXPECT_EQ(red(2, 2), 1.0 + 2 + 5 + 6);
    EXPECT_EQ(red(4, 2), 36.0);
    EXPECT_EQ(sat.sums[(2 * 5 + 4) * 4 + 3], 8.0);  // alpha: the pixel count
}

// Means worked out by hand from the pixel numbers; u spans 4 pixels and v 2, so a box of
// du = 0.5, dv = 1 covers 2 x 2 pixels.
TEST(ImageSampling, BoxAverageIsTheMeanOfThePixelsUnderTheBox) {
    const SummedAreaTable sat = buildSummedAreaTable(numbered());
    struct Case { double u, v, du, dv; bool wrap; float red, alpha; const char* what; };
    const Case cases[] = {
        {0.25, 0.5, 0.5, 1.0, false, (1 + 2 + 5 + 6) / 4.0f, 1, "the left 2 x 2 block"},
        {0.5, 0.5, 1.0, 1.0, false, 36 / 8.0f, 1, "the whole image"},
        {0.125, 0.75, 0.25, 0.5, false, 1, 1, "one pixel, exactly covered"},
        {0.25, 0.75, 0.25, 0.5, false, 1.5f, 1, "half of pixel 1 and half of pixel 2"},
        {0.125, 0.75, 0.0, 0.0, false, 1, 1, "a point footprint widens to one pixel"},
        {0.25, 0.75, 0.01, 0.01, false, 1.5f, 1, "a small footprint between two pixels interpolates"},
        {0.5, 0.5, 3.0, 1.0, true, 36 / 8.0f, 1, "three repetitions along u: the mean of the image"},
        {0.0, 0.75, 0.5, 0.5, true, (4 + 1) / 2.0f, 1, "across the left edge into the repetition"},
        {0.0, 0.75, 0.5, 0.5, false, 1 / 2.0f, 0.5f, "across an edge that does not repeat: half nothing"},
        {0.375, 0.5, 0.25, 1.0, false, (2 + 6) / 2.0f, 1, "one column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectColor(boxAverage(sat, c.u, c.v, c.du, c.dv, c.wrap, c.wrap), c.red, c.alpha, 1e-5f);
    }
}

TEST(ImageSampling, EmptyImagesAndNonFiniteCoordinatesGiveNothing) {
    const ImagePixels none;
    expectColor(nearestPixel(none, 0.5f, 0.5f, true, true), 0, 0);
    const SummedAreaTable sat = buildSummedAreaTable(numbered());
    expectColor(boxAverage(sat, std::nan(""), 0.5, 0.1, 0.1, true, true), 0, 0);
    expectColor(boxAverage(sat, 0.5, 0.5, HUGE_VAL, 0.1, true, true), 0, 0);
    expectColor(boxAverage(SummedAreaTable(), 0.5, 0.5, 0.1, 0.1, true, true), 0, 0);
}

}  // namespace
