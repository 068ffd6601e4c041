// The tool's own units: frame lists and output names, regions and strips, output lists,
// "did you mean", and the colour conversion of written files.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/render/outputs.h"
#include "app/scene/suggest.h"
#include "app/tool/color_space.h"
#include "app/tool/frames.h"

namespace varnex {
namespace {

// The table drives both outcomes: a row with no error text must parse to exactly its frames, and a
// row with error text must fail with a message that contains it.
TEST(FrameList, EntriesRangesStepsAndErrors) {
    struct Case {
        const char* text;
        std::vector<int> frames;
        const char* error;  // empty: valid
    };
    // A minus where a number may start is its sign, and one after a number separates the range:
    // "-3--1" runs from -3 to -1, "-2-1" from -2 to 1. A step counts from the first frame and
    // stops within the range, so "1-9x3" ends at 7 because 10 lies past 9. A step needs a range,
    // hence the refusal of "4x2".
    const Case cases[] = {
        {"7", {7}, ""},
        {"1-5", {1, 2, 3, 4, 5}, ""},
        {"1-9x3", {1, 4, 7}, ""},
        {"1-3,10,2", {1, 2, 3, 10}, ""},  // each frame once, in the order given
        {"-3--1", {-3, -2, -1}, ""},
        {"-2-1", {-2, -1, 0, 1}, ""},
        {"5-1", {}, "\"5-1\" is reversed"},
        {"1-5x0", {}, "step"},
        {"", {}, "empty entry"},
        {"1,", {}, "empty entry"},
        {"a-3", {}, "\"a-3\" is not a frame"},
        {"1-3x", {}, "not a frame"},
        {"4x2", {}, "not a frame"},
        {"1-99999999", {}, "out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto frames = parseFrameList(c.text, error);
        if (*c.error == 0) {
            // Stops the test here on failure, since the next line dereferences the result.
            ASSERT_TRUE(frames) << c.text << ": " << error;
            EXPECT_EQ(*frames, c.frames) << c.text;
        } else {
            EXPECT_FALSE(frames) << c.text;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        }
    }
    // The values imply 4800 ticks a second: 3 / 24 * 4800 = 600. Negative frames give negative
    // ticks.
    EXPECT_EQ(frameTicks(3, 24.0), 600);
    EXPECT_EQ(frameTicks(1, 29.97), 160);  // 160.16 ticks, to the nearest
    EXPECT_EQ(frameTicks(-2, 30.0), -320);
}

TEST(OutputNames, FrameAndOutputTokens) {
    struct Case {
        const char* name;
        std::optional<int> frame;
        const char* output;
        const char* expanded;
    };
    // The run of # is a minimum width, not a limit: 7 in #### gives 0007, but 123 in a single #
    // stays 123. The sign comes on top of the width, so -5 gives -0005. Without a frame the token
    // is left as written, and a % that starts no %d form is plain text.
    const Case cases[] = {
        {"a.####.png", 7, "", "a.0007.png"},
        {"a.#.png", 123, "", "a.123.png"},
        {"a.%04d.exr", 12, "", "a.0012.exr"},
        {"a.%d.exr", 12, "", "a.12.exr"},
        {"a_{output}.####.png", -5, "normal", "a_normal.-0005.png"},
        {"a_{output}.png", std::nullopt, "height", "a_height.png"},
        {"a.####.png", std::nullopt, "", "a.####.png"},
        {"100%.png", 3, "", "100%.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(expandName(c.name, c.frame, c.output), c.expanded) << c.name;
    EXPECT_TRUE(hasFrameToken("x.##.png"));
    EXPECT_TRUE(hasFrameToken("x.%03d.png"));
    EXPECT_FALSE(hasFrameToken("x_{output}.png"));
    EXPECT_FALSE(hasFrameToken("x%s.png"));
}

TEST(RegionsAndStrips, ParseOrExplain) {
    int r[4];
    std::string error;
    ASSERT_TRUE(parseRegion("0,16,128,64", r, error)) << error;
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{0, 16, 128, 64}));
    // In turn: too few numbers, too many, a non-number, a negative origin and a trailing comma.
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "a,2,3,4", "-1,0,4,4", "1,2,3,"})
        EXPECT_FALSE(parseRegion(bad, r, error)) << bad;
    int i, n;
    ASSERT_TRUE(parseStrip("2/4", i, n, error)) << error;
    EXPECT_EQ(i, 2);
    EXPECT_EQ(n, 4);
    // Strips count from 1 up to and including n, so both 0/4 and 5/4 fall outside, and a count of
    // zero is refused.
    for (const char* bad : {"0/4", "5/4", "1/0", "1", "a/b", "1/2/3"}) EXPECT_FALSE(parseStrip(bad, i, n, error)) << bad;
}

TEST(OutputList, NamesChannelsAndErrors) {
    std::string error;
    const auto kinds = parseOutputList("color,normal,height", error);
    ASSERT_TRUE(kinds) << error;
    EXPECT_EQ(*kinds, (std::vector<OutputKind>{OutputKind::Color, OutputKind::Normal, OutputKind::Height}));
    // The list keeps the order it was given in, so parsing and printing give back the same text.
    EXPECT_EQ(outputListText(*kinds), "color,normal,height");
    EXPECT_FALSE(parseOutputList("color,,mono", error));
    EXPECT_NE(error.find("empty entry"), std::string::npos);
    EXPECT_FALSE(parseOutputList("albedo", error));
    EXPECT_NE(error.find("known: color, mono, bump, normal, height"), std::string::npos) << error;
    EXPECT_TRUE(isDataOutput(OutputKind::Normal));
    EXPECT_TRUE(isDataOutput(OutputKind::Height));
    EXPECT_TRUE(isDataOutput(OutputKind::Mono));
    EXPECT_FALSE(isDataOutput(OutputKind::Color));
    // Bump is grouped with Color here, not with Mono, Height and Normal.
    EXPECT_FALSE(isDataOutput(OutputKind::Bump));
}

TEST(Suggestions, NearestNamesFirst) {
    EXPECT_EQ(editDistance("size", "sise"), 1);
    EXPECT_EQ(editDistance("levles", "levels"), 1);  // a swap of neighbours
    // Case does not count as a difference, which is why "thresholdlow" below finds "thresholdLow"
    // at distance 0.
    EXPECT_EQ(editDistance("FBM", "fBm"), 0);
    const std::vector<std::string> known = {"size", "levels", "thresholdLow", "thresholdHigh", "xyz_size_x"};
    EXPECT_EQ(didYouMean("sise", known), " (did you mean \"size\"?)");
    EXPECT_EQ(didYouMean("thresholdlow", known), " (did you mean \"thresholdLow\"?)");
    // "threshold" is three letters short of the first name and four short of the second, so the
    // nearer one leads.
    EXPECT_EQ(nearestNames("threshold", known), (std::vector<std::string>{"thresholdLow", "thresholdHigh"}));
    // With nothing close enough the result is empty, and otherwise it starts with a space, so a
    // caller can append it to a message unconditionally.
    EXPECT_EQ(didYouMean("colour", known), "");
}

// sRGB's decoding curve, as the maps' colours are encoded.
float srgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// Builds a new image on each call, so a test can convert one in place and compare it with another
// as the untouched source.
Image colourImage() {
    Image img;
    img.width = 3;
    img.height = 1;
    img.channels = 4;
    // Opaque mid grey, an orange at half coverage (associated alpha), nothing.
    img.pixels = {0.5f, 0.5f, 0.5f, 1.0f, 0.45f, 0.2f, 0.05f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    return img;
}

TEST(OutputColor, FloatFilesGetLinearValuesIntegerFilesKeepTheirs) {
    std::string error;
    // A configuration named by the environment would otherwise replace the built-in one that this
    // test expects.
    unsetenv("OCIO");
    const auto color = OutputColor::open("", "", error);
    ASSERT_TRUE(color) << error;
    EXPECT_EQ(color->source(), "built-in");
    EXPECT_EQ(color->space(false), "sRGB - Texture");
    EXPECT_EQ(color->space(true), "Linear Rec.709 (sRGB)");
    EXPECT_EQ(color->dataSpace(), "Raw");

    Image kept = colourImage();
    color->convert(kept, false);
    // Exact equality, not a tolerance: values for integer files must pass through unchanged.
    EXPECT_EQ(kept.pixels, colourImage().pixels);

    Image linear = colourImage();
    // The order matters for the orange: its stored red 0.45 is divided by alpha to 0.9, decoded to
    // about 0.787 and multiplied back to about 0.394. Decoding 0.45 directly would give about
    // 0.171.
    color->convert(linear, true);
    EXPECT_NEAR(linear.pixels[0], srgbToLinear(0.5f), 1e-4f);
    // A fixed number beside the helper's result, so that a mistake in the helper cannot hide one
    // in the conversion.
    EXPECT_NEAR(linear.pixels[0], 0.214041f, 1e-4f);
    // Converted as the colour the pixel shows (0.9, 0.4, 0.1), then put back over its alpha.
    EXPECT_NEAR(linear.pixels[4], srgbToLinear(0.9f) * 0.5f, 1e-4f);
    EXPECT_NEAR(linear.pixels[5], srgbToLinear(0.4f) * 0.5f, 1e-4f);
    EXPECT_NEAR(linear.pixels[6], srgbToLinear(0.1f) * 0.5f, 1e-4f);
    EXPECT_EQ(linear.pixels[7], 0.5f);
    // Alpha is zero here, so there is nothing to divide by; the pixel must stay exactly zero
    // rather than turn into NaN.
    for (int c = 8; c < 12; ++c) EXPECT_EQ(linear.pixels[c], 0.0f);
}

// The image is converted in bands of rows side by side: every pixel gets the bits it gets
// converted alone, with and without alpha, on every core and on one.
TEST(OutputColor, BandsOfRowsGiveEachPixelsOwnConversion) {
    std::string error;
    unsetenv("OCIO");
    const auto color = OutputColor::open("", "", error);
    ASSERT_TRUE(color) << error;
    for (int channels : {3, 4})
        for (int threads : {0, 1}) {
            Image img;
            img.width = 61;
            // 67 is prime, so the rows cannot be split into equal bands of more than one row.
            img.height = 67;
            img.channels = channels;
            // The values run from -0.05 to about 1.097 with zeros mixed in, so negative,
            // over-range and zero inputs are covered, in the alpha channel too when there are
            // four.
            for (int i = 0; i < img.width * img.height * channels; ++i)
                img.pixels.push_back(i % 11 == 0 ? 0.0f : static_cast<float>(i % 173) / 150.0f - 0.05f);
            Image whole = img;
            color->convert(whole, true, threads);
            for (int p = 0; p < img.width * img.height; ++p) {
                Image pixel;
                pixel.width = pixel.height = 1;
                pixel.channels = channels;
                // Taken from the unconverted image, because the conversion overwrites its
                // argument.
                pixel.pixels.assign(img.pixels.begin() + p * channels, img.pixels.begin() + (p + 1) * channels);
                color->convert(pixel, true, 1);
                // Bits are compared because float equality would accept -0 for 0 and reject a NaN
                // that matches.
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(std::bit_cast<uint32_t>(whole.pixels[p * channels + c]), std::bit_cast<uint32_t>(pixel.pixels[c]))
                        << "pixel " << p << " channel " << c << " of " << channels << " on " << threads << " threads";
            }
        }
}

TEST(OutputColor, ChosenSpacesConfigurationsAndErrors) {
    std::string error;
    unsetenv("OCIO");
    const auto acescg = OutputColor::open("", "ACEScg", error);
    ASSERT_TRUE(acescg) << error;
    Image img = colourImage();
    acescg->convert(img, true);
    // Grey stays grey in every linear space of the same white.
    EXPECT_NEAR(img.pixels[0], 0.214041f, 2e-4f);
    EXPECT_NEAR(img.pixels[1], 0.214041f, 2e-4f);
    EXPECT_NE(img.pixels[4], colourImage().pixels[4]);

    // An unknown space fails the whole call instead of falling back to a default.
    EXPECT_FALSE(OutputColor::open("", "ACEScgg", error));
    EXPECT_NE(error.find("unknown colour space \"ACEScgg\" in the OpenColorIO configuration built-in (did you mean \"ACEScg\"?)"),
              std::string::npos) << error;
    EXPECT_FALSE(OutputColor::open("/no/such.ocio", "", error));
    EXPECT_NE(error.find("/no/such.ocio (--colorconfig) does not exist"), std::string::npos) << error;

    // A configuration from a file, and from $OCIO when none is named.
    const std::string file = testing::TempDir() + "/varnex_test_config.ocio";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened below.
    std::ofstream(file) << BUILTIN_OCIO_CONFIG;
    setenv("OCIO", file.c_str(), 1);
    const auto fromEnv = OutputColor::open("", "lin_rec2020", error);
    ASSERT_TRUE(fromEnv) << error;
    EXPECT_EQ(fromEnv->source(), file);
    // The space was requested by its alias "lin_rec2020" but is reported under its full name.
    EXPECT_EQ(fromEnv->space(true), "Linear Rec.2020");
    // Overwrites the same file with an unclosed list while the variable still points to it: a
    // broken configuration must be an error, not a silent return to the built-in one.
    std::ofstream(file) << "ocio_profile_version: 2\ncolorspaces: [oops";
    EXPECT_FALSE(OutputColor::open("", "", error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    // The environment belongs to the whole process, so a later test would otherwise look for the
    // file removed next.
    unsetenv("OCIO");
    std::remove(file.c_str());
}

}  // namespace
}  // namespace varnex
