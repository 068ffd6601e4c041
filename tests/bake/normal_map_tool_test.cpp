// Normal maps baked by the tool, read against the height baked with them in the same pass: on
// a mesh whose faces look six ways and whose UV islands are turned and mirrored, under every
// mapping type, a texel's red follows the height's slope along U and its green the slope along
// V, island by island; the scene's camera changes no texel; UV triangles of no area give no
// NaN; a map that reads a map channel the mesh lacks is refused, naming the object and channel.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

constexpr int kSize = 192;  // texels of the bakes

// One island of the layout: a square of the atlas and how the face's UVs are laid into it.
struct Island {
    const char* what;
    float u0, v0;       // lower left corner of the island's square
    float m[2][2];      // the face's (s, t) in 0..1 to the square: (u, v) = m * (s - 0.5, t - 0.5)
};
constexpr float kIsland = 0.28f;
const Island kIslands[6] = {
    {"top, upright", 0.03f, 0.53f, {{1, 0}, {0, 1}}},
    {"bottom, turned 90", 0.36f, 0.53f, {{0, -1}, {1, 0}}},
    {"front, turned 180", 0.69f, 0.53f, {{-1, 0}, {0, -1}}},
    {"right, turned 270", 0.03f, 0.11f, {{0, 1}, {-1, 0}}},
    {"back, mirrored in U", 0.36f, 0.11f, {{-1, 0}, {0, 1}}},
    {"left, mirrored in V", 0.69f, 0.11f, {{1, 0}, {0, -1}}},
};

// The faces of a cube of 100 units: outward axis and the axes of s and t, s x t outward.
struct Face {
    float n[3], s[3], t[3];
};
const Face kFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// The six faces as an OBJ, each a grid of 4 x 4 quads (two triangles each) over its island.
std::string cubeObj() {
    std::ostringstream v, vt, vn, f;
    int base = 1;
    constexpr int N = 4;
    for (int k = 0; k < 6; ++k) {
        const Face& face = kFaces[k];
        const Island& is = kIslands[k];
        vn << "vn " << face.n[0] << ' ' << face.n[1] << ' ' << face.n[2] << '\n';
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i <= N; ++i) {
                const float s = static_cast<float>(i) / N, t = static_cast<float>(j) / N;
                float p[3];
                for (int a = 0; a < 3; ++a) p[a] = 50.0f * face.n[a] + (s - 0.5f) * 100.0f * face.s[a] + (t - 0.5f) * 100.0f * face.t[a];
                v << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
                const float u = is.m[0][0] * (s - 0.5f) + is.m[0][1] * (t - 0.5f);
                const float w = is.m[1][0] * (s - 0.5f) + is.m[1][1] * (t - 0.5f);
                vt << "vt " << is.u0 + (u + 0.5f) * kIsland << ' ' << is.v0 + (w + 0.5f) * kIsland << '\n';
            }
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const int a = base + j * (N + 1) + i, b = a + 1, c = a + N + 2, d = a + N + 1;
                auto corner = [&](int q) { return std::to_string(q) + "/" + std::to_string(q) + "/" + std::to_string(k + 1); };
                f << "f " << corner(a) << ' ' << corner(b) << ' ' << corner(c) << '\n';
                f << "f " << corner(a) << ' ' << corner(c) << ' ' << corner(d) << '\n';
            }
        base += (N + 1) * (N + 1);
    }
    return v.str() + vt.str() + vn.str() + f.str();
}

std::string scene(const std::string& map, const std::string& camera = "") {
    return "{\"maps\": {\"n\": " + map + "},\n \"scene\": {" + camera +
           "\"objects\": [{\"type\": \"mesh\", \"name\": \"m\", \"file\": \"cube.obj\", \"rotation\": [10, 20, 30],"
           " \"position\": [5, -7, 3]}]},\n \"render\": {\"object\": \"m\"}}\n";
}

std::string noise(const std::string& mapping, float size, int channel = 1) {
    return "{\"class\": \"VarnexNoise\", \"params\": {\"color1\": [0, 0, 0], \"color2\": [1, 1, 1], \"size\": " +
           std::to_string(size) + "}, \"Mapping\": {\"xyz_map\": \"" + mapping + "\", \"xyz_chan\": " +
           std::to_string(channel) + "}}";
}

struct Planes {
    int width = 0, height = 0, channels = 0;
    std::vector<float> pixels;
    float at(int x, int y, int c) const { return pixels[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

Planes read(const std::string& file) {
    Planes p;
    auto in = OIIO::ImageInput::open(file);
    if (!in) return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.channels = in->spec().nchannels;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
    in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.pixels.data());
    return p;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

class NormalMaps : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        write("cube.obj", cubeObj());
    }
    // Bakes the scene's normal and height maps as float OpenEXR; empty planes on failure.
    std::pair<Planes, Planes> bake(const std::string& name, const std::string& sceneText) {
        write(name + ".json", sceneText);
        const ToolRun r = run("bake '" + path(name + ".json") + "' --size " + std::to_string(kSize) +
                              " --margin 0 --samples 1 --output normal,height -d 32 -o '" + path(name + "_{output}.exr") + "'");
        EXPECT_EQ(r.code, 0) << r.output;
        return {read(path(name + "_normal.exr")), read(path(name + "_height.exr"))};
    }
};

TEST_F(NormalMaps, RedAndGreenFollowTheHeightsSlopeOnEveryIslandUnderEveryMapping) {
    struct Mapping {
        const char* name;
        float size;
    };
    const Mapping mappings[] = {
        {"Explicit Map Channel 2D", 0.05f},
        {"Explicit Map Channel Real world", 0.05f},
        {"Object XYZ", 18.0f},
        {"World XYZ", 18.0f},
    };
    for (const Mapping& m : mappings) {
        const auto [normal, height] = bake("map", scene(noise(m.name, m.size)));
        ASSERT_EQ(normal.width, kSize) << m.name;
        ASSERT_EQ(height.width, kSize) << m.name;
        for (const Island& is : kIslands) {
            // The texels well inside the island; the slopes by central differences, U to the
            // right and V up (rows run down).
            std::vector<double> red, green, slopeU, slopeV;
            for (int y = 1; y + 1 < kSize; ++y)
                for (int x = 1; x + 1 < kSize; ++x) {
                    const float u = (x + 0.5f) / kSize, v = 1.0f - (y + 0.5f) / kSize, inset = 3.0f / kSize;
                    if (u < is.u0 + inset || u > is.u0 + kIsland - inset || v < is.v0 + inset || v > is.v0 + kIsland - inset)
                        continue;
                    red.push_back(normal.at(x, y, 0));
                    green.push_back(normal.at(x, y, 1));
                    // Up the slope the surface tilts away: the normal leans down it.
                    slopeU.push_back(-(height.at(x + 1, y, 0) - height.at(x - 1, y, 0)));
                    slopeV.push_back(height.at(x, y + 1, 0) - height.at(x, y - 1, 0));
                }
            ASSERT_GT(red.size(), 1000u) << is.what;
            EXPECT_GT(correlation(red, slopeU), 0.95) << m.name << ", " << is.what << ": red";
            EXPECT_GT(correlation(green, slopeV), 0.95) << m.name << ", " << is.what << ": green";
        }
    }
}

TEST_F(NormalMaps, TheScenesCameraChangesNoTexel) {
    // The tile map's bump on its channel and a noise in world space.
    const std::string tiles =
        "{\"class\": \"VarnexTile\", \"params\": {\"size\": 0.04, \"soften\": \"Smooth\", \"softenRad\": 0.3},"
        " \"maps\": {\"map1\": \"g\"}}, \"g\": " + noise("World XYZ", 9.0f);
    const auto one = bake("one", scene(tiles, "\"camera\": {\"position\": [110, -150, 120], \"target\": [0, 0, 0]},"));
    const auto two = bake("two", scene(tiles, "\"camera\": {\"position\": [-40, 80, -300], \"target\": [9, 1, 2], \"fov\": 20},"));
    ASSERT_FALSE(one.first.pixels.empty());
    EXPECT_EQ(one.first.pixels, two.first.pixels);
    EXPECT_EQ(one.second.pixels, two.second.pixels);
}

TEST_F(NormalMaps, UVTrianglesOfNoAreaGiveNoNaN) {
    // A quad whose second triangle has all its UVs at one point and a triangle whose UVs lie
    // on a line, beside a good triangle sharing its corners.
    write("flat.obj",
          "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 20 0 0\n"
          "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nvt 0.5 0.5\nvt 0.3 0.5\nvt 0.7 0.5\n"
          "f 1/1 2/2 3/3\nf 1/4 3/4 4/4\nf 2/5 5/6 3/4\n");
    write("flat.json", "{\"maps\": {\"n\": " + noise("Object XYZ", 3.0f) +
                           "},\n \"scene\": {\"objects\": [{\"type\": \"mesh\", \"name\": \"m\", \"file\": \"flat.obj\"}]}}\n");
    const ToolRun r = run("bake '" + path("flat.json") + "' --object m --size 32 --output normal -d 32 -o '" +
                          path("flat.exr") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    const Planes n = read(path("flat.exr"));
    ASSERT_FALSE(n.pixels.empty());
    for (float f : n.pixels) ASSERT_TRUE(std::isfinite(f));
}

TEST_F(NormalMaps, AMapReadingAChannelTheMeshLacksIsRefused) {
    write("lacks.json", scene(noise("Explicit Map Channel 2D", 0.05f, 3)));
    const ToolRun r = run("bake '" + path("lacks.json") + "' --size 16 -o '" + path("lacks.png") + "'");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("\"m\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("channel 3"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("lacks.png")));
}

}  // namespace
