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
#include <cstring>
#include <utility>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The pixels of an image as floats; the files of two runs differ in their time stamps.
std::vector<float> pixels(const std::string& file) {
    auto in = OIIO::ImageInput::open(file);
    if (!in) return {};
    const OIIO::ImageSpec& spec = in->spec();
    std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) return {};
    return px;
}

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
    EXPECT_EQ(pixels(path("one.png")), pixels(path("all.png")));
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
    EXPECT_EQ(pixels(path("a.png")), pixels(path("b.png")));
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

// Command lines refused before anything is rendered: the exit code, a part of the message, and
// no file left behind.
TEST_F(ToolTest, BadValuesOfTheRenderFlagsAreRefusedBeforeRendering) {
    struct Case {
        const char* args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"--output color,colour -o x.png", 2, "unknown output \"colour\""},
        {"--output color,color -o x.png", 2, "listed twice"},
        {"--output color,normal -o x.png", 2, "{output} in the image name"},
        {"--frames 5-1 -o x.####.png", 2, "\"5-1\" is reversed"},
        {"--frames 1-3x0 -o x.####.png", 2, "step"},
        {"--frames 1-3 -o x.png", 2, "needs a frame token"},
        {"--frames 1,,3 -o x.####.png", 2, "empty entry"},
        {"--frames 1-3 --frame 2 -o x.####.png", 2, "excludes"},
        {"--region 0,0,300,10 --width 256 --height 256 -o x.png", 2, "outside the image of 256 x 256"},
        {"--region 10,0,10,10 -o x.png", 2, "is empty"},
        {"--region 1,2,3 -o x.png", 2, "X0,Y0,X1,Y1"},
        {"--tile 3/2 -o x.png", 2, "strip I of N"},
        {"--tile 1/300 --height 100 -o x.png", 2, "empty"},
        {"--depth 16 -o x.jpg", 2, "16 bits per channel is not offered for jpeg files (8)"},
        {"--depth 32 -o x.png", 2, "not offered for png files (8 or 16)"},
        {"--depth 8 -o x.exr", 2, "openexr files (32 or 16)"},
        {"--quality 90 -o x.png", 2, "--quality applies to JPEG files"},
        {"--compression zip -o x.png", 2, "--compression applies to OpenEXR and TIFF"},
        {"--compression lzma -o x.exr", 2, "unknown openexr compression \"lzma\""},
        {"--colorspace ACEScgg -o x.exr", 2, "unknown colour space \"ACEScgg\"" },
        {"--colorconfig /no/such/config.ocio -o x.exr", 2, "/no/such/config.ocio (--colorconfig) does not exist"},
        {"--set marble.size=-3 -o x.png", 1, "--set marble.size=-3: map \"marble\", parameter \"size\": -3 is out of range"},
        {"--set marbel.size=3 -o x.png", 1, "no map named \"marbel\" (did you mean \"marble\"?)"},
        {"--set marble.sise=3 -o x.png", 1, "unknown parameter (did you mean \"size\""},
        {"--set marble.fractalType=fbm -o x.png", 1, "(did you mean \"fBm\""},
        {"--set marble.levels=many -o x.png", 1, "expects a number, not \"many\""},
        {"--set marble -o x.png", 1, "MAP.PARAM=VALUE"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(std::string("render ") + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << '\n' << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << '\n' << r.output;
        if (c.code == 2) EXPECT_NE(r.output.find("Usage"), std::string::npos) << c.args << '\n' << r.output;
        EXPECT_TRUE(fs::is_empty(dir_)) << c.args;
    }
}

TEST_F(ToolTest, FramesWriteTheNamedFilesAtTheSceneRate) {
    write("keys.json", R"({"maps": {"n": {"class": "VarnexNoise", "params": {"noise_function": "Simplex 4D", "size": 10,
                                                        "phase": {"keys": [[0, 0], [48, 5]]}}}},
                           "render": {"timeUnit": "frames", "fps": 24, "width": 16, "height": 16}})");
    const ToolRun r = run("render '" + path("keys.json") + "' --frames 1-5x2,8 -o '" + path("f.####.exr") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    for (const char* f : {"frame 1: wrote", "frame 3: wrote", "frame 5: wrote", "frame 8: wrote"})
        EXPECT_NE(r.output.find(f), std::string::npos) << r.output;
    for (const char* name : {"f.0001.exr", "f.0003.exr", "f.0005.exr", "f.0008.exr"})
        EXPECT_TRUE(fs::exists(path(name))) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
    // Frame 3 at 24 frames a second is tick 600, the same image as --time 600.
    ASSERT_EQ(run("render '" + path("keys.json") + "' --time 600 -o '" + path("t.exr") + "'").code, 0);
    ASSERT_EQ(run("render '" + path("keys.json") + "' --frame 3 -o '" + path("p%03d.exr") + "'").code, 0);
    EXPECT_EQ(pixels(path("t.exr")), pixels(path("f.0003.exr")));
    EXPECT_EQ(pixels(path("p003.exr")), pixels(path("f.0003.exr")));
    EXPECT_NE(pixels(path("f.0001.exr")), pixels(path("f.0003.exr")));
}

TEST_F(ToolTest, AFailedFrameStopsAndIsNamed) {
    fs::create_directories(path("f.0002.png"));  // a folder where frame 2 should go
    const ToolRun r = run("render --width 8 --height 8 --frames 1-3 -o '" + path("f.####.png") + "'");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("frame 2: " + path("f.0002.png") + ": cannot write"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(path("f.0001.png")));
    EXPECT_FALSE(fs::exists(path("f.0003.png")));
}

TEST_F(ToolTest, SeveralOutputsGoToOneFileEachOrToTheChannelsOfOneOpenExr) {
    ASSERT_EQ(run("render --width 24 --height 24 --output color,normal,height -o '" + path("b_{output}.exr") + "'").code, 0);
    const ToolRun one = run("render --width 24 --height 24 --output color,normal,height -o '" + path("all.exr") + "'");
    ASSERT_EQ(one.code, 0) << one.output;
    auto in = OIIO::ImageInput::open(path("all.exr"));
    ASSERT_TRUE(in);
    std::set<std::string> names(in->spec().channelnames.begin(), in->spec().channelnames.end());
    EXPECT_EQ(names, (std::set<std::string>{"R", "G", "B", "A", "normal.R", "normal.G", "normal.B", "normal.A",
                                            "height.Y"}));
    // The channels of the one file hold what the files of each output hold.
    for (const auto& [output, first] : std::vector<std::pair<std::string, std::string>>{
             {"color", "R"}, {"normal", "normal.R"}, {"height", "height.Y"}}) {
        const std::vector<float> alone = pixels(path("b_" + output + ".exr"));
        const int c0 = in->spec().channelindex(first);
        const int n = output == "height" ? 1 : 4;
        std::vector<float> part(24 * 24 * n);
        ASSERT_TRUE(in->read_image(0, 0, c0, c0 + n, OIIO::TypeDesc::FLOAT, part.data())) << output;
        EXPECT_EQ(part, alone) << output;
    }
}

TEST_F(ToolTest, RegionsAndStripsAssembledEqualTheWholeImage) {
    const std::string common = "render --width 50 --height 37 --samples 3 --output color,height -o ";
    ASSERT_EQ(run(common + "'" + path("whole_{output}.exr") + "'").code, 0);
    const char* regions[] = {"0,0,20,15", "20,0,50,15", "0,15,31,37", "31,15,50,37"};
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(run(common + "'" + path("r" + std::to_string(k) + "_{output}.exr") + "' --region " + regions[k]).code, 0);
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(run(common + "'" + path("s" + std::to_string(k) + "_{output}.exr") + "' --tile " + std::to_string(k) + "/3").code, 0);
    for (const std::string output : {"color", "height"}) {
        const int ch = output == "color" ? 4 : 1;
        const std::vector<float> whole = pixels(path("whole_" + output + ".exr"));
        std::vector<float> regionsTogether(whole.size(), -1.0f), stripsTogether(whole.size(), -1.0f);
        auto paste = [&](const std::string& file, std::vector<float>& into) {
            auto in = OIIO::ImageInput::open(file);
            ASSERT_TRUE(in) << file;
            const OIIO::ImageSpec& s = in->spec();
            EXPECT_EQ(s.full_width, 50);
            EXPECT_EQ(s.full_height, 37);
            std::vector<float> px(static_cast<size_t>(s.width) * s.height * ch);
            ASSERT_TRUE(in->read_image(0, 0, 0, ch, OIIO::TypeDesc::FLOAT, px.data()));
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int c = 0; c < ch; ++c)
                        into[((static_cast<size_t>(y + s.y) * 50) + x + s.x) * ch + c] = px[(y * s.width + x) * ch + c];
        };
        for (int k = 0; k < 4; ++k) paste(path("r" + std::to_string(k) + "_" + output + ".exr"), regionsTogether);
        for (int k = 1; k <= 3; ++k) paste(path("s" + std::to_string(k) + "_" + output + ".exr"), stripsTogether);
        ASSERT_EQ(regionsTogether.size(), whole.size());
        EXPECT_EQ(std::memcmp(regionsTogether.data(), whole.data(), whole.size() * sizeof(float)), 0) << output;
        EXPECT_EQ(std::memcmp(stripsTogether.data(), whole.data(), whole.size() * sizeof(float)), 0) << output;
    }
}

}  // namespace
