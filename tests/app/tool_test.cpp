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
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include "tests/app/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The pixels of an image as floats; the files of two runs differ in their time stamps.
std::vector<float> pixels(const std::string& file) {
    // A file that cannot be opened or read gives an empty vector, and two empty vectors compare
    // equal. The tests therefore assert the exit codes of their runs before they compare pixels.
    auto in = OIIO::ImageInput::open(file);
    if (!in) return {};
    const OIIO::ImageSpec& spec = in->spec();
    // The cast comes first so that the whole product is computed in size_t, not in int.
    std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) return {};
    return px;
}

TEST_F(ToolTest, BadCommandLinesGetUsageHelp) {
    // The empty string runs the tool with no arguments at all, and a bare "render" names no image
    // to write. Mistakes in the command line end with code 2 and the usage text, while errors in a
    // scene end with code 1.
    for (const char* args : {"", "render", "render --threads 0 -o x.png", "render --bogus -o x.png",
                             "render --output colour -o x.png", "frobnicate", "render --width -3 -o x.png"}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 2) << args << '\n' << r.output;
        EXPECT_NE(r.output.find("Usage"), std::string::npos) << args << '\n' << r.output;
    }
    // Help that was asked for is a success, so the code is 0 here although the same kind of text
    // is printed.
    const ToolRun help = run("render --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("--threads"), std::string::npos);
}

TEST_F(ToolTest, SceneErrorsNameFileAndLineAndWriteNothing) {
    // The line breaks are part of the test: the class name stands on the third line of the text,
    // which the message must give as ":3:".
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
    // The folder "missing" does not exist. The scratch folder must still be empty afterwards, so
    // the tool neither creates the folder nor leaves a partial file behind.
    const ToolRun r = run("render --width 16 --height 16 -o '" + path("missing/demo.png") + "'");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("demo.png"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ToolTest, DemoRendersTheSameImageOnOneThreadAndOnAll) {
    const ToolRun one = run("render --width 96 --height 64 --threads 1 -o '" + path("one.png") + "'");
    ASSERT_EQ(one.code, 0) << one.output;
    // Without --threads the tool chooses the number of threads itself. The pixels must be exactly
    // equal, so no result may depend on which thread computes a pixel or in what order.
    const ToolRun all = run("render --width 96 --height 64 -o '" + path("all.png") + "'");
    ASSERT_EQ(all.code, 0) << all.output;
    EXPECT_EQ(pixels(path("one.png")), pixels(path("all.png")));
    auto in = OIIO::ImageInput::open(path("one.png"));
    ASSERT_TRUE(in);
    // Width and height differ, so an exchange of the two would show here.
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
    // The parts looked for are one class's name, its pair of class ID numbers, its super class and
    // its category.
    EXPECT_NE(r.output.find("VarnexNoise"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(0x2A5E5975, 0x7BB5823E)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0xC10 texture map"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("3D Maps"), std::string::npos) << r.output;

    // With --plugins pointing at an empty folder no class can be found, and the command has to
    // fail instead of printing an empty list.
    fs::create_directories(path("empty"));
    const ToolRun none = run("classes --plugins '" + path("empty") + "'");
    EXPECT_EQ(none.code, 1) << none.output;
}

TEST_F(ToolTest, CanonicalSceneRendersLikeTheOriginal) {
    // No scene is named, so the command writes out the demo scene, the same one that the first
    // render below uses.
    const ToolRun canon = run("scene -o '" + path("demo.json") + "'");
    ASSERT_EQ(canon.code, 0) << canon.output;
    const ToolRun a = run("render --width 40 --height 40 -o '" + path("a.png") + "'");
    const ToolRun b = run("render '" + path("demo.json") + "' --width 40 --height 40 -o '" + path("b.png") + "'");
    ASSERT_EQ(a.code, 0) << a.output;
    ASSERT_EQ(b.code, 0) << b.output;
    EXPECT_EQ(pixels(path("a.png")), pixels(path("b.png")));
    // The canonical text must be a fixed point: reading it and writing it again gives the same
    // bytes. Since run() collects standard error too, any extra message would also break the
    // equality.
    const ToolRun again = run("scene '" + path("demo.json") + "' -o -");
    EXPECT_EQ(again.output, bytes(path("demo.json")));
}

// Eight particles of diameter 12 in a row, one unit per pixel, each centre on a pixel centre;
// a noise map over each particle's own channel 1 with an offset variance, random by particle
// or not.
std::string particleRowScene(bool byParticle) {
    // The camera shows 128 units on 128 pixels, so world x = 0 lies at image x = 64. Particle 0 at
    // x = -55.5 lands at 8.5, the centre of column 8, and particle 7 at 56.5 lands at 120.5, the
    // centre of column 120. The height of -0.5 puts the row at 8.5, the centre of row 8 of 16.
    std::string particles;
    for (int k = 0; k < 8; ++k)
        particles += std::string(k ? ", " : "") + "{\"position\": [" + std::to_string(-55.5 + 16.0 * k) + ", 0, -0.5]}";
    // The two variants differ only in "randByPar", so any difference between their images comes
    // from the particle term.
    return R"({"maps": {"n": {"class": "VarnexNoise", "params": {"size": 0.3},
                 "Mapping": {"xyz_map": "Explicit Map Channel 2D", "xyz_offset_x2": 3, "xyz_offset_y2": 3,
                             "randByPar": )" + std::string(byParticle ? "true" : "false") + R"(}}},
      "render": {"output": "mono", "width": 128, "height": 16},
      "scene": {"camera": {"type": "orthographic", "position": [0, -100, 0], "target": [0, 0, 0], "width": 128},
                "objects": [{"type": "particles", "size": 12, "particles": [)" + particles + "]}]}}";
}

// Reads one value at the centre of each particle, for images made from particleRowScene only: the
// size of 128 x 16 is fixed and just the first channel is read, as the scene renders "mono".
std::vector<float> centreValues(const std::string& file) {
    auto in = OIIO::ImageInput::open(file);
    if (!in) return {};
    std::vector<float> px(128 * 16);
    in->read_image(0, 0, 0, 1, OIIO::TypeDesc::FLOAT, px.data());
    std::vector<float> out;
    // Row 8 starts at index 1024, so particle 0 is read at 1032 and each further one 16 columns
    // on, up to column 120.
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
    // Rendering once more on a single thread shows that a particle's variation depends neither on
    // the run nor on the number of threads.
    const ToolRun again = run("render '" + path("each.json") + "' --threads 1 -o '" + path("again.exr") + "'");
    ASSERT_EQ(again.code, 0) << again.output;

    // Without the particle term the centres see the same spot of one noise; with it each
    // particle its own, and the same on every render.
    const std::vector<float> same = centreValues(path("same.exr")), each = centreValues(path("each.exr"));
    // Both sizes are asserted before the loop, because an unreadable image gives an empty vector
    // and same[0] would then be out of bounds.
    ASSERT_EQ(same.size(), 8u);
    ASSERT_EQ(each.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(same[k], same[0]) << k;
    // A set drops duplicates, so a size of 8 means that no two particles have the same value. The
    // check after it asks for a visible spread, not just differences in the last digits.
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
    // Code 2 stands for a flag that is wrong in itself or in combination with others, code 1 for a
    // --set that does not fit the scene. The --set cases name "marble", a map of the demo scene,
    // because no scene file is given. Region ends are exclusive, so 10,0,10,10 has no width.
    // Cutting 100 rows into 300 strips leaves strip 1 without a row.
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
        {"--compression zip -o x.jpg", 2, "--compression applies to OpenEXR, TIFF and PNG"},
        {"--compression 10 -o x.png", 2, "unknown png compression \"10\""},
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
        // The usage text belongs to command-line mistakes only; for code 1 the message alone is
        // checked.
        if (c.code == 2) EXPECT_NE(r.output.find("Usage"), std::string::npos) << c.args << '\n' << r.output;
        EXPECT_TRUE(fs::is_empty(dir_)) << c.args;
    }
}

TEST_F(ToolTest, FramesWriteTheNamedFilesAtTheSceneRate) {
    // The phase runs from 0 at frame 0 to 5 at frame 48, so each frame in between has a phase of
    // its own. The keys count in frames because of "timeUnit", and 24 of them make a second.
    write("keys.json", R"({"maps": {"n": {"class": "VarnexNoise", "params": {"noise_function": "Simplex 4D", "size": 10,
                                                        "phase": {"keys": [[0, 0], [48, 5]]}}}},
                           "render": {"timeUnit": "frames", "fps": 24, "width": 16, "height": 16}})");
    // "1-5x2,8" stands for every second frame from 1 to 5 and then frame 8, that is 1, 3, 5 and 8.
    // The four # signs pad the number to four digits.
    const ToolRun r = run("render '" + path("keys.json") + "' --frames 1-5x2,8 -o '" + path("f.####.exr") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    for (const char* f : {"frame 1: wrote", "frame 3: wrote", "frame 5: wrote", "frame 8: wrote"})
        EXPECT_NE(r.output.find(f), std::string::npos) << r.output;
    for (const char* name : {"f.0001.exr", "f.0003.exr", "f.0005.exr", "f.0008.exr"})
        EXPECT_TRUE(fs::exists(path(name))) << name;
    // Four images and keys.json make five entries. The count has to come before the renders below,
    // which add files to the same folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
    // Frame 3 at 24 frames a second is tick 600, the same image as --time 600.
    ASSERT_EQ(run("render '" + path("keys.json") + "' --time 600 -o '" + path("t.exr") + "'").code, 0);
    // Tests the second form of frame token: %03d turns frame 3 into p003.exr. Frame 3 lies 3/24 =
    // 0.125 s into the scene, which at tick 600 means 4800 ticks a second.
    ASSERT_EQ(run("render '" + path("keys.json") + "' --frame 3 -o '" + path("p%03d.exr") + "'").code, 0);
    EXPECT_EQ(pixels(path("t.exr")), pixels(path("f.0003.exr")));
    EXPECT_EQ(pixels(path("p003.exr")), pixels(path("f.0003.exr")));
    // Frames 1 and 3 have to differ, or the equalities above would hold for a scene that does not
    // move at all.
    EXPECT_NE(pixels(path("f.0001.exr")), pixels(path("f.0003.exr")));
}

TEST_F(ToolTest, AFailedFrameStopsAndIsNamed) {
    fs::create_directories(path("f.0002.png"));  // a folder where frame 2 should go
    // Frame 1 is written before the failure and stays, frame 2 fails and is named in the message,
    // and frame 3 must not be rendered any more.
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
    // A normal map has no alpha a reader might multiply it by.
    EXPECT_EQ(names, (std::set<std::string>{"R", "G", "B", "A", "normal.R", "normal.G", "normal.B", "height.Y"}));
    // The channels of the one file hold what the files of each output hold.
    for (const auto& [output, first] : std::vector<std::pair<std::string, std::string>>{
             {"color", "R"}, {"normal", "normal.R"}, {"height", "height.Y"}}) {
        const std::vector<float> alone = pixels(path("b_" + output + ".exr"));
        const int c0 = in->spec().channelindex(first);
        const int n = output == "height" ? 1 : output == "normal" ? 3 : 4;
        std::vector<float> part(24 * 24 * n);
        ASSERT_TRUE(in->read_image(0, 0, c0, c0 + n, OIIO::TypeDesc::FLOAT, part.data())) << output;
        EXPECT_EQ(part, alone) << output;
    }
}

TEST_F(ToolTest, RegionsAndStripsAssembledEqualTheWholeImage) {
    // Ends in "-o " so that the quoted path can follow directly. With three samples per pixel the
    // test also shows that the sample positions depend on the pixel's place in the whole image,
    // not on its place in the part rendered.
    const std::string common = "render --width 50 --height 37 --samples 3 --output color,height -o ";
    ASSERT_EQ(run(common + "'" + path("whole_{output}.exr") + "'").code, 0);
    // X1 and Y1 are exclusive, so the four rectangles meet without overlap: 300 + 450 + 682 + 418
    // = 1850 pixels, which is 50 x 37. The upper pair is split at column 20 and the lower at 31,
    // so the cuts do not line up.
    const char* regions[] = {"0,0,20,15", "20,0,50,15", "0,15,31,37", "31,15,50,37"};
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(run(common + "'" + path("r" + std::to_string(k) + "_{output}.exr") + "' --region " + regions[k]).code, 0);
    // Strips are counted from 1. The 37 rows do not divide by 3, so the strips cannot all have the
    // same height.
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(run(common + "'" + path("s" + std::to_string(k) + "_{output}.exr") + "' --tile " + std::to_string(k) + "/3").code, 0);
    for (const std::string output : {"color", "height"}) {
        const int ch = output == "color" ? 4 : 1;
        const std::vector<float> whole = pixels(path("whole_" + output + ".exr"));
        // The fill of -1 remains wherever no part was pasted, which makes a gap between the parts
        // show up in the comparison.
        std::vector<float> regionsTogether(whole.size(), -1.0f), stripsTogether(whole.size(), -1.0f);
        // Copies one partial image to its place in the whole. A failed ASSERT leaves only this
        // lambda, not the test; the pixels it did not paste keep their fill.
        auto paste = [&](const std::string& file, std::vector<float>& into) {
            auto in = OIIO::ImageInput::open(file);
            ASSERT_TRUE(in) << file;
            const OIIO::ImageSpec& s = in->spec();
            // A partial file holds just its own pixels but records the size of the full image as
            // its display window, and s.x and s.y say where its pixels belong. For the region
            // 31,15,50,37 the first pixel goes to index 15 * 50 + 31 = 781, times the number of
            // channels.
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
        // Compares the bits and not the values, so even a difference between 0 and -0 would fail.
        EXPECT_EQ(std::memcmp(regionsTogether.data(), whole.data(), whole.size() * sizeof(float)), 0) << output;
        EXPECT_EQ(std::memcmp(stripsTogether.data(), whole.data(), whole.size() * sizeof(float)), 0) << output;
    }
}

float srgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// An attribute the file does not have gives an empty string; a file that cannot be opened gives a
// text of its own, so that a failed comparison shows which of the two happened.
std::string attribute(const std::string& file, const char* name) {
    auto in = OIIO::ImageInput::open(file);
    return in ? std::string(in->spec().get_string_attribute(name)) : std::string("(unreadable)");
}

TEST_F(ToolTest, ThePngAndTheExrOfOneRenderShowTheSameColours) {
    // 16 bits keep the rounding of the PNG well below the tolerances used here; one step of an
    // 8-bit file, about 0.004, would exceed them.
    const std::string args = "render --width 32 --height 32 --output color,normal -o ";
    ASSERT_EQ(run(args + "'" + path("c_{output}.png") + "' --depth 16").code, 0);
    ASSERT_EQ(run(args + "'" + path("c_{output}.exr") + "'").code, 0);
    const std::vector<float> png = pixels(path("c_color.png")), exr = pixels(path("c_color.exr"));
    ASSERT_EQ(png.size(), exr.size());
    // Equal sizes are not enough, since two unreadable files would both have size 0.
    ASSERT_FALSE(png.empty());
    // The PNG holds the display-referred values (unassociated), the OpenEXR scene-linear ones
    // (associated): decoded and multiplied by alpha they agree.
    float largest = 0.0f;
    // Walks over whole pixels of four channels, with alpha as the fourth.
    for (size_t p = 0; p < png.size(); p += 4) {
        const float a = png[p + 3];
        EXPECT_NEAR(exr[p + 3], a, 1e-4f);
        for (int c = 0; c < 3; ++c) {
            // Lit colours above 1 are clipped in the PNG only.
            if (png[p + c] >= 1.0f) EXPECT_GE(exr[p + c], a - 2e-4f) << p;
            else EXPECT_NEAR(exr[p + c], srgbToLinear(png[p + c]) * a, 2e-4f) << p;
            // Keeps the largest gap between the OpenEXR value and the PNG value without decoding.
            // A PNG value of 0.5 at full alpha stands for 0.214 and gives a gap of 0.286; if
            // neither file were converted the gap would stay near 0.
            largest = std::max(largest, std::fabs(exr[p + c] - png[p + c] * a));
        }
    }
    EXPECT_GT(largest, 0.05f);  // the conversion did something
    // Normals are data: the same numbers in both files.
    const std::vector<float> npng = pixels(path("c_normal.png")), nexr = pixels(path("c_normal.exr"));
    ASSERT_EQ(npng.size(), nexr.size());
    for (size_t k = 0; k < npng.size(); ++k) EXPECT_NEAR(npng[k], nexr[k], 1e-4f) << k;
    EXPECT_EQ(attribute(path("c_color.png"), "oiio:ColorSpace"), "sRGB");
    EXPECT_EQ(attribute(path("c_color.exr"), "varnex:colorSpace"), "Linear Rec.709 (sRGB)");
    EXPECT_EQ(attribute(path("c_normal.exr"), "varnex:colorSpace"), "Raw");
    EXPECT_EQ(attribute(path("c_normal.png"), "varnex:colorSpace"), "Raw");
}

TEST_F(ToolTest, FormatsDepthsAndMetadata) {
    struct Case {
        const char* name;
        const char* flags;
        int channels;
        OIIO::TypeDesc::BASETYPE stored;
    };
    // The same --depth 16 means integers in TIFF and half floats in OpenEXR, so the expected type
    // depends on the format as well as on the flag. Where no depth is given, the format's default
    // applies: 32-bit float for HDR and 8 bits for PNG and JPEG.
    const Case cases[] = {
        {"a.tif", "--depth 32 --compression zip", 4, OIIO::TypeDesc::FLOAT},
        {"b.tif", "--depth 16", 4, OIIO::TypeDesc::UINT16},
        {"c.hdr", "", 3, OIIO::TypeDesc::FLOAT},    // no alpha in HDR
        {"d.jpg", "--quality 70", 3, OIIO::TypeDesc::UINT8},  // nor in JPEG
        {"e.exr", "--depth 16 --compression piz", 4, OIIO::TypeDesc::HALF},
        {"f.png", "--compression 9", 4, OIIO::TypeDesc::UINT8},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(std::string("render --width 20 --height 12 ") + c.flags + " -o '" + path(c.name) + "'");
        ASSERT_EQ(r.code, 0) << c.name << '\n' << r.output;
        auto in = OIIO::ImageInput::open(path(c.name));
        ASSERT_TRUE(in) << c.name;
        EXPECT_EQ(in->spec().nchannels, c.channels) << c.name;
        // The type is taken from the file's own header, not from the type a reader might convert
        // the pixels to.
        EXPECT_EQ(in->spec().format.basetype, c.stored) << c.name;
        if (in->format_name() != std::string("hdr"))  // a Radiance header keeps no such text
            EXPECT_EQ(std::string(in->spec().get_string_attribute("Software")).rfind("varnex ", 0), 0u) << c.name;
    }
    // These runs name no scene file, so the description speaks of the demo scene and its map
    // "marble".
    EXPECT_NE(attribute(path("e.exr"), "ImageDescription").find("map \"marble\" of demo scene"), std::string::npos);
    EXPECT_EQ(attribute(path("e.exr"), "compression"), "piz");
    EXPECT_EQ(attribute(path("e.exr"), "varnex:map"), "marble");
    EXPECT_FALSE(attribute(path("e.exr"), "DateTime").empty());
}

TEST_F(ToolTest, TxIsATiledMipMappedTexture) {
    const ToolRun r = run("render --view bake --width 128 --height 64 --depth 16 -o '" + path("t.tx") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    auto in = OIIO::ImageInput::open(path("t.tx"));
    ASSERT_TRUE(in);
    // A .tx file is a TIFF inside, told apart by its tiles and its smaller copies. A tile width of
    // 0 would mean that the image is stored in scanlines.
    EXPECT_EQ(in->format_name(), std::string("tiff"));
    EXPECT_GT(in->spec().tile_width, 0);
    EXPECT_EQ(in->spec().format.basetype, OIIO::TypeDesc::UINT16);
    // seek_subimage fails at the first level that does not exist, so the loop ends with the number
    // of levels. The widths 128, 64, 32, 16, 8, 4, 2 and 1 make eight; the height reaches 1 one
    // step earlier and stays there.
    int levels = 0;
    while (in->seek_subimage(0, levels)) ++levels;
    EXPECT_EQ(levels, 8);  // 128 x 64 down to 1 x 1
}

TEST_F(ToolTest, ParamsListsEveryBlockAsTheSceneNamesIt) {
    const ToolRun text = run("params VarnexNoise");
    ASSERT_EQ(text.code, 0) << text.output;
    // The parts come from all three blocks and include a parameter's label, its scene name, a list
    // entry in quotes and the dotted name of a value inside the texture output.
    for (const char* part : {"block \"params\"", "block \"Mapping\"", "block \"output\"", "Noise Size", "fractalType",
                             "\"fBm Turbulence\"", "xyz_map", "output.rgbLevel", "sub-maps", "map1"})
        EXPECT_NE(text.output.find(part), std::string::npos) << part;

    const ToolRun json = run("params VarnexTile --json");
    ASSERT_EQ(json.code, 0) << json.output;
    // The output is parsed as a whole, so a stray message on either stream would make the parser
    // throw and the test fail.
    const auto doc = nlohmann::json::parse(json.output);
    EXPECT_EQ(doc["class"], "VarnexTile");
    // Collects the parameters of all blocks under their names; should two blocks share a name, the
    // later one wins.
    std::map<std::string, nlohmann::json> params;
    for (const auto& b : doc["blocks"])
        for (const auto& p : b["params"]) params[p["name"]] = p;
    // Asserted first because operator[] on a map would silently add a null entry for a missing
    // name.
    ASSERT_TRUE(params.count("style"));
    EXPECT_EQ(params["style"]["type"], "list");
    EXPECT_EQ(params["style"]["value"], "Stretcher Bond");
    // List entries count from 0, so index 6 is the seventh.
    EXPECT_EQ(params["style"]["list"][6], "Flemish Bond");
    EXPECT_EQ(params["size"]["range"], nlohmann::json::array({0, 1000000}));
    EXPECT_EQ(params["size"]["animatable"], true);
    EXPECT_FALSE(doc["subMaps"].empty());
    EXPECT_EQ(doc["subMaps"][0]["param"], "map1");

    // A mistyped class name gets the nearest known one as a suggestion. The code is 1, as for an
    // unknown class in a scene.
    const ToolRun bad = run("params VarnexNose");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.output.find("unknown class \"VarnexNose\" (did you mean \"VarnexNoise\"?)"), std::string::npos)
        << bad.output;
}

TEST_F(ToolTest, OverridesRenderAsTheSceneFileWouldAndReadFromStandardInput) {
    // A template with one placeholder for each value that the overrides change. %SUB% stands
    // without quotes because it may become either null or a quoted map name.
    const std::string scene = R"({"maps": {"n": {"class": "VarnexNoise", "params": {"size": %SIZE%, "fractalType": "%TYPE%", "output": {"rgbLevel": %LEVEL%}},
                                               "Mapping": {"xyz_angle_y": %ANGLE%}, "maps": {"map1": %SUB%}},
                                         "s": {"class": "VarnexWood"}}, "render": {"map": "n", "width": 24, "height": 24}})";
    auto fill = [&](const std::string& size, const std::string& type, const std::string& angle, const std::string& sub,
                    const std::string& level) {
        std::string t = scene;
        // Replaces the first match only, which is enough as each placeholder occurs once. A key
        // missing from the template would make replace throw, since find then returns npos.
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"%SIZE%", size}, {"%TYPE%", type}, {"%ANGLE%", angle}, {"%SUB%", sub}, {"%LEVEL%", level}})
            t.replace(t.find(k), k.size(), v);
        return t;
    };
    // The base scene differs from the wanted one in all five values, so each override below has
    // something to change and leaving one out does not reproduce the wanted scene.
    write("base.json", fill("25", "None", "0", "null", "1"));
    write("wanted.json", fill("7", "fBm Turbulence", "30", "\"s\"", "0.5"));
    ASSERT_EQ(run("render '" + path("wanted.json") + "' -o '" + path("wanted.exr") + "'").code, 0);
    // The overrides reach five kinds of target: a number, a list entry by its text, a parameter in
    // a named block, a sub-map by the name of its map, and a value inside the texture output. The
    // shell quotes around fractalType keep the space within one argument.
    const ToolRun set = run("render '" + path("base.json") + "' --set n.size=7 --set 'n.fractalType=fBm Turbulence' " +
                            "--set n.Mapping.xyz_angle_y=30 --set n.map1=s --set n.output.rgbLevel=0.5 -o '" + path("set.exr") + "'");
    ASSERT_EQ(set.code, 0) << set.output;
    EXPECT_EQ(pixels(path("set.exr")), pixels(path("wanted.exr")));

    // "-" as the scene reads standard input. The redirection works because run() hands the whole
    // line to a shell.
    const ToolRun stdinRun = run("render - -o '" + path("stdin.exr") + "' < '" + path("wanted.json") + "'");
    ASSERT_EQ(stdinRun.code, 0) << stdinRun.output;
    EXPECT_EQ(pixels(path("stdin.exr")), pixels(path("wanted.exr")));

    // In the wanted scene n already uses s as its sub-map, so giving n to s closes the loop n, s,
    // n. An override has to be checked for cycles just like the scene file.
    const ToolRun cycle = run("render '" + path("wanted.json") + "' --set s.map1=n -o '" + path("x.png") + "'");
    EXPECT_EQ(cycle.code, 1);
    EXPECT_NE(cycle.output.find("reference cycle"), std::string::npos) << cycle.output;
    // Empty input is not a scene, and the error says <stdin> where the path of a file would stand.
    const ToolRun badStdin = run("render - -o '" + path("x.png") + "' < /dev/null");
    EXPECT_EQ(badStdin.code, 1);
    EXPECT_NE(badStdin.output.find("<stdin>"), std::string::npos) << badStdin.output;
    // Both failing runs name the same image, so one check covers the two.
    EXPECT_FALSE(fs::exists(path("x.png")));
}

TEST_F(ToolTest, VersionVerbosityProgressAndMistypedCommands) {
    const ToolRun version = run("--version");
    EXPECT_EQ(version.code, 0);
    // rfind with position 0 tests for a prefix: the output must begin with the tool's name.
    EXPECT_EQ(version.output.rfind("varnex ", 0), 0u) << version.output;

    const ToolRun quiet = run("render -q --width 8 --height 8 -o '" + path("q.png") + "'");
    EXPECT_EQ(quiet.code, 0);
    // run() joins standard output and error, so -q has to keep both of them silent.
    EXPECT_EQ(quiet.output, "");
    const ToolRun verbose = run("render -v --width 8 --height 8 -o '" + path("v.png") + "'");
    EXPECT_EQ(verbose.code, 0);
    for (const char* part : {"VarnexNoise.dlt (", "start-up", "render ", "write "})
        EXPECT_NE(verbose.output.find(part), std::string::npos) << part << '\n' << verbose.output;

    const ToolRun json = run("render --progress json --width 64 --height 64 --frames 1-2 -o '" + path("j.#.png") + "'");
    ASSERT_EQ(json.code, 0) << json.output;
    int last = 0;
    // Picks out the progress records by how they begin, as other text may stand between them, and
    // parses each up to the end of its line. Stepping at forward by one keeps the search from
    // finding the same record again.
    for (size_t at = 0; (at = json.output.find("{\"frame\": ", at)) != std::string::npos; ++at) {
        const auto line = nlohmann::json::parse(json.output.substr(at, json.output.find('\n', at) - at));
        EXPECT_TRUE(line.contains("elapsed") && line.contains("remaining"));
        // Remembers the latest frame reported as complete. With frames 1 and 2 it must end at 2,
        // so the last frame has to report a fraction of exactly 1.
        if (line["fraction"] == 1.0) last = line["frame"];
    }
    EXPECT_EQ(last, 2);

    // A mistyped option and a mistyped command are both usage mistakes with code 2, and each
    // suggests the nearest known name.
    const ToolRun option = run("render --outputs color -o x.png");
    EXPECT_EQ(option.code, 2);
    EXPECT_NE(option.output.find("unknown option --outputs (did you mean \"--output\"?)"), std::string::npos)
        << option.output;
    const ToolRun typo = run("rendr -o x.png");
    EXPECT_EQ(typo.code, 2);
    EXPECT_NE(typo.output.find("unknown command \"rendr\" (did you mean \"render\"?)"), std::string::npos) << typo.output;
}

TEST_F(ToolTest, TheInstalledToolFindsItsPlugInsAndRenders) {
    // VARNEX_BIN is known to be set here, because a failed ASSERT in SetUp keeps the test body
    // from running. The parent of that folder is taken as the build folder to install from.
    const fs::path build = fs::path(std::getenv("VARNEX_BIN")).parent_path();
    const fs::path prefix = dir_ / "prefix";
    // The prefix lies in the scratch folder, so TearDown removes the installation together with
    // everything else.
    const std::string cmd = "cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(fs::exists(prefix / "bin" / "varnex"));
    ASSERT_TRUE(fs::exists(prefix / "lib" / "varnex" / "plugins" / "VarnexNoise.dlt"));
    ASSERT_TRUE(fs::exists(prefix / "share" / "varnex" / "examples" / "noise_marble.json"));
    // Run through a link from elsewhere: the tool goes by its own real location.
    fs::create_directories(dir_ / "elsewhere");
    // The link's own folder holds no plug-ins, so the render below works only if the tool follows
    // the link before it looks for them.
    fs::create_symlink(prefix / "bin" / "varnex", dir_ / "elsewhere" / "vx");
    tool_ = (dir_ / "elsewhere" / "vx").string();
    const ToolRun r = run("render '" + (prefix / "share/varnex/examples/tile_brick_wall.json").string() +
                          "' --width 32 --height 32 -o '" + path("installed.png") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_FALSE(pixels(path("installed.png")).empty());

    // VARNEX_PLUGIN_PATH comes first; --plugins replaces the search; a missing folder is named.
    fs::create_directories(dir_ / "empty");
    const std::string env = "VARNEX_PLUGIN_PATH='" + path("empty") + ":" + path("missing") + "' ";
    // run() puts tool_ in quotes as the program, so a variable cannot be set in front of it. With
    // env as the program the assignment becomes its first argument and the real tool follows.
    tool_ = "env";
    // One folder of the variable is empty and the other does not exist, yet the classes are found:
    // the variable adds to the usual search and does not replace it.
    const ToolRun listed = run(env + "'" + (prefix / "bin/varnex").string() + "' classes");
    EXPECT_EQ(listed.code, 0) << listed.output;
    EXPECT_NE(listed.output.find("VarnexTile"), std::string::npos) << listed.output;
    // The same two folders given through --plugins leave nothing else to search, so the command
    // fails and names the one that is missing.
    const ToolRun none = run("'" + (prefix / "bin/varnex").string() + "' classes --plugins '" + path("empty") + ":" +
                             path("missing") + "'");
    EXPECT_EQ(none.code, 1) << none.output;
    EXPECT_NE(none.output.find("the plug-in folder " + path("missing") + " does not exist"), std::string::npos)
        << none.output;
    // An empty folder does no harm as long as another one in the list has plug-ins.
    const ToolRun both = run("'" + (prefix / "bin/varnex").string() + "' classes --plugins '" + path("empty") + ":" +
                             (prefix / "lib/varnex/plugins").string() + "'");
    EXPECT_EQ(both.code, 0) << both.output;
}

// A bitmap texture's file is found beside the scene file; one that cannot be shown stops the
// render with its path and reason, and writes nothing.
TEST_F(ToolTest, BitmapFilesAreFoundBesideTheSceneAndBadOnesReported) {
    fs::create_directories(dir_ / "images");
    {
        auto out = OIIO::ImageOutput::create(path("images/red.png"));
        ASSERT_TRUE(out);
        const std::vector<float> px(16 * 16 * 3, 0.0f);
        std::vector<float> red = px;
        // Sets the first of every three channels and leaves green and blue at 0, which makes the
        // image pure red. The writer converts the floats to 8 bits, so 1.0 is stored as 255.
        for (size_t i = 0; i < red.size(); i += 3) red[i] = 1.0f;
        ASSERT_TRUE(out->open(path("images/red.png"), OIIO::ImageSpec(16, 16, 3, OIIO::TypeDesc::UINT8)) &&
                    out->write_image(OIIO::TypeDesc::FLOAT, red.data()) && out->close());
    }
    // The file name goes into the scene as given, relative to the scene's folder. "lit" is off so
    // that the pixels show the bitmap's own colour without shading.
    auto scene = [](const std::string& file) {
        return R"({"maps": {"b": {"class": "Bitmap", "params": {"fileName": ")" + file +
               R"(", "filtering": 1}}}, "render": {"view": "plane", "width": 8, "height": 8, "lit": false}})";
    };
    write("good.json", scene("images/red.png"));
    const ToolRun good = run("render '" + path("good.json") + "' -o '" + path("good.exr") + "'");
    ASSERT_EQ(good.code, 0) << good.output;
    auto in = OIIO::ImageInput::open(path("good.exr"));
    ASSERT_TRUE(in);
    std::vector<float> px(8 * 8 * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, px.data()));
    // Index (4 * 8 + 4) * 4 = 144 is the red value of pixel (4, 4), and 145 is its green. Values
    // of 0 and 1 are the same in sRGB and in linear light, so the conversion to linear does not
    // affect the check.
    EXPECT_NEAR(px[(4 * 8 + 4) * 4], 1.0f, 1e-3f);
    EXPECT_NEAR(px[(4 * 8 + 4) * 4 + 1], 0.0f, 1e-3f);

    // The bitmap has 16 x 16 = 256 pixels, so 255 is the largest limit that must still refuse it.
    // The limit concerns the image that is read, not the 8 x 8 one being rendered.
    const ToolRun big = run("render '" + path("good.json") + "' --max-image-pixels 255 -o '" + path("big.png") + "'");
    EXPECT_EQ(big.code, 1) << big.output;
    EXPECT_NE(big.output.find(path("images/red.png") + ": declares 16 x 16 pixels, more than the limit of 255 pixels"),
              std::string::npos) << big.output;
    EXPECT_NE(big.output.find("--max-image-pixels"), std::string::npos) << big.output;
    EXPECT_FALSE(fs::exists(path("big.png")));

    write("bad.json", scene("images/none.png"));
    const ToolRun bad = run("render '" + path("bad.json") + "' -o '" + path("bad.png") + "'");
    EXPECT_EQ(bad.code, 1) << bad.output;
    // The message gives the full path beside the scene file, not the relative name written in it,
    // so the user sees where the tool looked.
    EXPECT_NE(bad.output.find(path("images/none.png") + ": no such file"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(path("bad.png")));
}

}  // namespace
