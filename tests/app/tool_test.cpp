// The varnex tool as a user runs it: exit codes, usage help, scene errors, the demo render,
// the class list, the same image from one thread and from all, and a noise map varied per
// particle of a particle system.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

namespace fs = std::filesystem;

TEST_F(ToolTest, BadCommandLinesGetUsageHelp) {
    for (const char* args : {"", "render", "render --threads 0 -o x.png", "render --bogus -o x.png",
                             "render --output colour -o x.png", "frobnicate", "render --width -3 -o x.png"}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 2) << args << '\n' << r.output;
        EXPECT_NE(r.output.find("Usage"), std::string::npos) << args << '\n' << r.output;
    }
    const ToolRun help = run("render --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("--threads"), std::string::npos);
}

TEST_F(ToolTest, SceneErrorsNameFileAndLineAndWriteNothing) {
    write("bad.json", "{\n  \"maps\": {\n    \"m\": { \"class\": \"NoSuchMap\" }\n  }\n}\n");
    const ToolRun r = run("render '" + path("bad.json") + "' -o '" + path("out.png") + "'");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(path("bad.json") + ":3: map \"m\": unknown class \"NoSuchMap\""), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(path("out.png")));

    write("range.json", "{\"maps\": {\"m\": {\"class\": \"VarnexNoise\",\n \"params\": {\"size\": -1}}}}");
    const ToolRun range = run("render '" + path("range.json") + "' -o '" + path("out.png") + "'");
    EXPECT_EQ(range.code, 1) << range.output;
    EXPECT_NE(range.output.find(":2: map \"m\", parameter \"size\": -1 is out of range"), std::string::npos)
        << range.output;
}

TEST_F(ToolTest, UnwritableImageIsReported) {
    const ToolRun r = run("render --width 16 --height 16 -o '" + path("missing/demo.png") + "'");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("demo.png"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ToolTest, DemoRendersTheSameImageOnOneThreadAndOnAll) {
    const ToolRun one = run("render --width 96 --height 64 --threads 1 -o '" + path("one.png") + "'");
    ASSERT_EQ(one.code, 0) << one.output;
    const ToolRun all = run("render --width 96 --height 64 -o '" + path("all.png") + "'");
    ASSERT_EQ(all.code, 0) << all.output;
    EXPECT_EQ(bytes(path("one.png")), bytes(path("all.png")));
    auto in = OIIO::ImageInput::open(path("one.png"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, 96);
    EXPECT_EQ(in->spec().height, 64);
    // The sample sphere is not a flat colour.
    std::vector<unsigned char> px(96 * 64 * in->spec().nchannels);
    ASSERT_TRUE(in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::UINT8, px.data()));
    EXPECT_NE(*std::min_element(px.begin(), px.end()), *std::max_element(px.begin(), px.end()));
}

TEST_F(ToolTest, ClassesListsThePlugInClasses) {
    const ToolRun r = run("classes");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("VarnexNoise"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(0x2A5E5975, 0x7BB5823E)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0xC10 texture map"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("3D Maps"), std::string::npos) << r.output;

    fs::create_directories(path("empty"));
    const ToolRun none = run("classes --plugins '" + path("empty") + "'");
    EXPECT_EQ(none.code, 1) << none.output;
}

TEST_F(ToolTest, CanonicalSceneRendersLikeTheOriginal) {
    const ToolRun canon = run("scene -o '" + path("demo.json") + "'");
    ASSERT_EQ(canon.code, 0) << canon.output;
    const ToolRun a = run("render --width 40 --height 40 -o '" + path("a.png") + "'");
    const ToolRun b = run("render '" + path("demo.json") + "' --width 40 --height 40 -o '" + path("b.png") + "'");
    ASSERT_EQ(a.code, 0) << a.output;
    ASSERT_EQ(b.code, 0) << b.output;
    EXPECT_EQ(bytes(path("a.png")), bytes(path("b.png")));
    const ToolRun again = run("scene '" + path("demo.json") + "' -o -");
    EXPECT_EQ(again.output, bytes(path("demo.json")));
}

// Eight particles of diameter 12 in a row, one unit per pixel, each centre on a pixel centre;
// a noise map over each particle's own channel 1 with an offset variance, random by particle
// or not.
std::string particleRowScene(bool byParticle) {
    std::string particles;
    for (int k = 0; k < 8; ++k)
        particles += std::string(k ? ", " : "") + "{\"position\": [" + std::to_string(-55.5 + 16.0 * k) + ", 0, -0.5]}";
    return R"({"maps": {"n": {"class": "VarnexNoise", "params": {"size": 0.3},
                 "Mapping": {"xyz_map": "Explicit Map Channel 2D", "xyz_offset_x2": 3, "xyz_offset_y2": 3,
                             "randByPar": )" + std::string(byParticle ? "true" : "false") + R"(}}},
      "render": {"output": "mono", "width": 128, "height": 16},
      "scene": {"camera": {"type": "orthographic", "position": [0, -100, 0], "target": [0, 0, 0], "width": 128},
                "objects": [{"type": "particles", "size": 12, "particles": [)" + particles + "]}]}}";
}

std::vector<float> centreValues(const std::string& file) {
    auto in = OIIO::ImageInput::open(file);
    if (!in) return {};
    std::vector<float> px(128 * 16);
    in->read_image(0, 0, 0, 1, OIIO::TypeDesc::FLOAT, px.data());
    std::vector<float> out;
    for (int k = 0; k < 8; ++k) out.push_back(px[8 * 128 + 8 + 16 * k]);
    return out;
}

TEST_F(ToolTest, NoiseVariesByParticle) {
    write("same.json", particleRowScene(false));
    write("each.json", particleRowScene(true));
    for (const char* name : {"same", "each"}) {
        const ToolRun r = run(std::string("render '") + path(std::string(name) + ".json") + "' -o '" +
                              path(std::string(name) + ".exr") + "'");
        ASSERT_EQ(r.code, 0) << r.output;
    }
    const ToolRun again = run("render '" + path("each.json") + "' --threads 1 -o '" + path("again.exr") + "'");
    ASSERT_EQ(again.code, 0) << again.output;

    // Without the particle term the centres see the same spot of one noise; with it each
    // particle its own, and the same on every render.
    const std::vector<float> same = centreValues(path("same.exr")), each = centreValues(path("each.exr"));
    ASSERT_EQ(same.size(), 8u);
    ASSERT_EQ(each.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(same[k], same[0]) << k;
    EXPECT_EQ(std::set<float>(each.begin(), each.end()).size(), 8u);
    EXPECT_GT(*std::max_element(each.begin(), each.end()) - *std::min_element(each.begin(), each.end()), 0.2f);
    EXPECT_EQ(centreValues(path("again.exr")), each);
}

}  // namespace
