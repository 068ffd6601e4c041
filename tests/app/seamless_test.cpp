// Seamless flat bakes as a user tiles them: the step across each wrap edge is an ordinary step
// of the map (a plain bake's is not), the image inside the fade bands is the plain bake's, a
// normal map stays unit length, a texture says it wraps, and what cannot be made seamless is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

constexpr int N = 64;

std::vector<float> readAll(const std::string& file, int channels) {
    std::vector<float> px(static_cast<size_t>(N) * N * channels);
    auto in = OIIO::ImageInput::open(file);
    if (!in || in->spec().width != N || in->spec().height != N || in->spec().nchannels != channels ||
        !in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, px.data()))
        px.clear();
    return px;
}

// The step between two neighbouring lines (columns or rows): the mean absolute difference of
// their colour channels. A seam is a step across the wrap larger than any between two lines of
// the inside.
struct Steps {
    double wrapX = 0, wrapY = 0, insideX = 0, insideY = 0;  // inside: the largest
};
Steps steps(const std::vector<float>& px, int ch) {
    const auto at = [&](int x, int y, int c) { return px[(static_cast<size_t>(y) * N + x) * ch + c]; };
    const auto column = [&](int a, int b) {
        double d = 0;
        for (int k = 0; k < N; ++k)
            for (int c = 0; c < 3; ++c) d += std::fabs(at(a, k, c) - at(b, k, c));
        return d / (3 * N);
    };
    const auto row = [&](int a, int b) {
        double d = 0;
        for (int k = 0; k < N; ++k)
            for (int c = 0; c < 3; ++c) d += std::fabs(at(k, a, c) - at(k, b, c));
        return d / (3 * N);
    };
    Steps s;
    s.wrapX = column(N - 1, 0);
    s.wrapY = row(N - 1, 0);
    for (int i = 0; i + 1 < N; ++i) {
        s.insideX = std::max(s.insideX, column(i, i + 1));
        s.insideY = std::max(s.insideY, row(i, i + 1));
    }
    return s;
}

TEST_F(ToolTest, ASeamlessBakeWrapsAsItStepsInside) {
    // A smooth noise, a few features across: its steps inside are small, a seam's are not.
    write("n.json", "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\", \"params\": {\"size\": 30}}},\n"
                    " \"render\": {\"view\": \"bake\"}}\n");
    const std::string args = "render '" + path("n.json") + "' --width 64 --height 64 --samples 1 ";
    ASSERT_EQ(run(args + "-o '" + path("plain.exr") + "'").code, 0);
    const ToolRun r = run(args + "--seamless -o '" + path("tile.exr") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    const std::vector<float> plain = readAll(path("plain.exr"), 4), tile = readAll(path("tile.exr"), 4);
    ASSERT_FALSE(plain.empty() || tile.empty());
    const Steps p = steps(plain, 4), t = steps(tile, 4);
    // The plain bake has a seam: its wrap steps are far from the map's own.
    EXPECT_GT(p.wrapX, 2 * p.insideX);
    EXPECT_GT(p.wrapY, 2 * p.insideY);
    // The seamless one steps across each wrap as across its inside.
    EXPECT_LE(t.wrapX, t.insideX) << "wrap " << t.wrapX << ", inside at most " << t.insideX;
    EXPECT_LE(t.wrapY, t.insideY) << "wrap " << t.wrapY << ", inside at most " << t.insideY;
    // Outside the bands (the right and top quarters) it is the plain bake.
    for (int y = N / 4; y < N; ++y)
        for (int x = 0; x < N - N / 4; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * N + x) * 4 + c;
                ASSERT_NEAR(tile[i], plain[i], 2e-3f) << x << "," << y;
            }
}

TEST_F(ToolTest, SeamlessNormalsStayUnitAndTexturesWrap) {
    const std::string args = "render examples/noise_ridged_terrain.json --view bake --width 64 --height 64 --seamless ";
    const ToolRun r = run(args + "--output normal -o '" + path("n.exr") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    const std::vector<float> n = readAll(path("n.exr"), 3);
    ASSERT_FALSE(n.empty());
    for (size_t p = 0; p < n.size(); p += 3) {
        const float x = 2 * n[p] - 1, y = 2 * n[p + 1] - 1, z = 2 * n[p + 2] - 1;
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-4f) << p / 3;
    }
    ASSERT_EQ(run(args + "-o '" + path("t.tx") + "'").code, 0);
    auto in = OIIO::ImageInput::open(path("t.tx"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_string_attribute("wrapmodes"), "periodic,periodic");

    for (const char* bad : {"--view sphere", "--view bake --region 0,0,8,8", "--view bake --tile 1/2"}) {
        const ToolRun refused = run(std::string("render examples/noise_marble.json --width 16 --height 16 --seamless ") +
                                    bad + " -o '" + path("x.png") + "'");
        EXPECT_EQ(refused.code, 2) << bad << '\n' << refused.output;
        EXPECT_NE(refused.output.find("--seamless"), std::string::npos) << refused.output;
    }
}

}  // namespace
