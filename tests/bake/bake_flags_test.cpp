// varnex bake takes the options varnex render takes, under the same names: overrides, the
// verbosity and progress, frames, farm pieces (regions and strips), several outputs in one
// OpenEXR, the normal-map convention, the file options, and the plug-in search; both helps
// list them alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

// One triangle over most of the UV square under an animated noise.
const std::string kTriangle = "v 0 0 0\nv 10 0 0\nv 0 10 0\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\nf 1/1 2/2 3/3\n";
const std::string kScene =
    "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\", \"params\": {\"size\": 0.3, \"noise_function\": \"Simplex 4D\",\n"
    "   \"phase\": {\"keys\": [[0, 0], [4800, 10]]}}}},\n"
    " \"scene\": {\"objects\": [{\"type\": \"mesh\", \"name\": \"m\", \"file\": \"t.obj\"}]},\n"
    " \"render\": {\"object\": \"m\"}}\n";

struct Pixels {
    int width = 0, height = 0, x = 0, y = 0, channels = 0;
    std::vector<std::string> names;
    std::vector<float> values;
};
Pixels readPixels(const std::string& file) {
    Pixels p;
    auto in = OIIO::ImageInput::open(file);
    if (!in) return p;
    const OIIO::ImageSpec& s = in->spec();
    p.width = s.width, p.height = s.height, p.x = s.x, p.y = s.y, p.channels = s.nchannels;
    p.names = s.channelnames;
    p.values.resize(static_cast<size_t>(s.width) * s.height * s.nchannels);
    if (!in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::FLOAT, p.values.data())) p.values.clear();
    return p;
}

class BakeFlags : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        write("t.obj", kTriangle);
        write("s.json", kScene);
    }
    // varnex bake of the scene with these options.
    ToolRun bake(const std::string& options) const { return run("bake '" + path("s.json") + "' --size 40 " + options); }
    std::string out(const std::string& name) const { return " -o '" + path(name) + "'"; }
};

TEST_F(BakeFlags, OverridesVerbosityAndProgress) {
    ASSERT_EQ(bake(out("plain.exr")).code, 0);
    const ToolRun set = bake("--set n.size=2" + out("set.exr"));
    ASSERT_EQ(set.code, 0) << set.output;
    EXPECT_NE(readPixels(path("plain.exr")).values, readPixels(path("set.exr")).values);
    const ToolRun bad = bake("--set n.nosuch=1" + out("bad.exr"));
    EXPECT_EQ(bad.code, 1) << bad.output;
    EXPECT_NE(bad.output.find("nosuch"), std::string::npos) << bad.output;

    const ToolRun quiet = bake("-q" + out("q.exr"));
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.output, "");
    const ToolRun verbose = bake("-v" + out("v.exr"));
    EXPECT_NE(verbose.output.find("varnex: scene "), std::string::npos) << verbose.output;
    EXPECT_NE(verbose.output.find("plug-in "), std::string::npos) << verbose.output;
    const ToolRun json = bake("--progress json" + out("j.exr"));
    EXPECT_NE(json.output.find("\"fraction\": 1"), std::string::npos) << json.output;
}

TEST_F(BakeFlags, FramesBakeOneFileEach) {
    const ToolRun r = bake("--frames 1,30" + out("f.####.exr"));
    ASSERT_EQ(r.code, 0) << r.output;
    const Pixels a = readPixels(path("f.0001.exr")), b = readPixels(path("f.0030.exr"));
    ASSERT_FALSE(a.values.empty() || b.values.empty());
    EXPECT_NE(a.values, b.values);  // the noise's phase moves
    // --frame N is the frame's time, as --time gives it.
    ASSERT_EQ(bake("--frame 30" + out("one.exr")).code, 0);
    ASSERT_EQ(bake("--time 4800" + out("time.exr")).code, 0);
    EXPECT_EQ(readPixels(path("one.exr")).values, b.values);
    EXPECT_EQ(readPixels(path("time.exr")).values, b.values);
    const ToolRun token = bake("--frames 1-2" + out("f.exr"));
    EXPECT_EQ(token.code, 2);
    EXPECT_NE(token.output.find("needs a frame token"), std::string::npos) << token.output;
}

TEST_F(BakeFlags, RegionsAndStripsAssembleToTheWholeBake) {
    const std::string common = "--margin 6 --output color,normal";
    ASSERT_EQ(bake(common + out("whole.exr")).code, 0);
    const Pixels whole = readPixels(path("whole.exr"));
    ASSERT_EQ(whole.width, 40);
    std::vector<std::string> pieces;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "strip" + std::to_string(i) + ".exr";
        ASSERT_EQ(bake(common + " --tile " + std::to_string(i) + "/3" + out(name)).code, 0);
        pieces.push_back(name);
    }
    ASSERT_EQ(bake(common + " --region 5,3,29,17" + out("region.exr")).code, 0);
    pieces.push_back("region.exr");
    for (const std::string& name : pieces) {
        const Pixels p = readPixels(path(name));
        ASSERT_FALSE(p.values.empty()) << name;
        ASSERT_EQ(p.channels, whole.channels) << name;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < p.channels; ++c)
                    ASSERT_EQ(p.values[(static_cast<size_t>(y) * p.width + x) * p.channels + c],
                              whole.values[(static_cast<size_t>(y + p.y) * whole.width + x + p.x) * whole.channels + c])
                        << name << " at " << x + p.x << "," << y + p.y << " channel " << c;
    }
    const ToolRun outside = bake("--region 0,0,50,10" + out("o.exr"));
    EXPECT_EQ(outside.code, 2);
    EXPECT_NE(outside.output.find("--region"), std::string::npos) << outside.output;
}

TEST_F(BakeFlags, SeveralOutputsGoToTheChannelsOfOneOpenExr) {
    ASSERT_EQ(bake("--output color,normal,height" + out("b_{output}.exr")).code, 0);
    ASSERT_EQ(bake("--output color,normal,height" + out("all.exr")).code, 0);
    const Pixels all = readPixels(path("all.exr"));
    EXPECT_EQ(std::set<std::string>(all.names.begin(), all.names.end()),
              (std::set<std::string>{"R", "G", "B", "A", "normal.R", "normal.G", "normal.B", "height.Y"}));
    // Each channel, found by name, holds what the file of its output alone holds.
    for (const char* output : {"color", "normal", "height"}) {
        const Pixels alone = readPixels(path(std::string("b_") + output + ".exr"));
        for (int c = 0; c < alone.channels; ++c) {
            const std::string name = std::string(output) == "color" ? alone.names[c] : output + ("." + alone.names[c]);
            const int at = static_cast<int>(std::find(all.names.begin(), all.names.end(), name) - all.names.begin());
            ASSERT_LT(at, all.channels) << name;
            for (size_t p = 0; p < 40 * 40; ++p)
                ASSERT_EQ(all.values[p * all.channels + at], alone.values[p * alone.channels + c]) << name;
        }
    }
    const ToolRun png = bake("--output color,normal" + out("all.png"));
    EXPECT_EQ(png.code, 2);
    EXPECT_NE(png.output.find("one OpenEXR file"), std::string::npos) << png.output;
}

TEST_F(BakeFlags, NormalConventionUnderOneNameInBoth) {
    for (const char* flag : {"--normal", "--normals"}) {  // the old name still works, unlisted
        const std::string f(flag);
        ASSERT_EQ(bake("--output normal " + f + " opengl" + out("gl.exr")).code, 0) << f;
        ASSERT_EQ(bake("--output normal " + f + " directx" + out("dx.exr")).code, 0) << f;
        const Pixels gl = readPixels(path("gl.exr")), dx = readPixels(path("dx.exr"));
        ASSERT_EQ(gl.values.size(), dx.values.size());
        int flipped = 0;
        for (size_t p = 0; p < gl.values.size(); p += 3) {
            EXPECT_FLOAT_EQ(gl.values[p], dx.values[p]);
            EXPECT_NEAR(gl.values[p + 1], 1.0f - dx.values[p + 1], 1e-6f);
            flipped += gl.values[p + 1] != dx.values[p + 1];
        }
        EXPECT_GT(flipped, 0) << f;
    }
}

TEST_F(BakeFlags, BothCommandsListTheSameOptionsAndTheSamePluginSearch) {
    const ToolRun render = run("render --help"), bakeHelp = run("bake --help");
    const auto line = [](const std::string& help, const std::string& option) {
        const size_t at = help.find("\n  " + option);
        return at == std::string::npos ? std::string() : help.substr(at, help.find("\n  -", at + 3) - at);
    };
    for (const char* option : {"--set", "-v,--verbose", "-q,--quiet", "--progress", "--frames", "--frame", "--time",
                               "--region", "--tile", "--output", "--normal", "--alpha", "--plugins", "--colorspace",
                               "--quality", "--max-image-pixels"}) {
        EXPECT_FALSE(line(bakeHelp.output, option).empty()) << option << " missing from bake --help";
        EXPECT_FALSE(line(render.output, option).empty()) << option << " missing from render --help";
    }
    EXPECT_EQ(line(bakeHelp.output, "--plugins"), line(render.output, "--plugins"));
    EXPECT_NE(line(render.output, "--plugins").find("in place of the search"), std::string::npos);
    for (const ToolRun* r : {&render, &bakeHelp}) EXPECT_EQ(r->output.find("--normals"), std::string::npos);
    // --plugins replaces the search in both: a folder without plug-ins leaves the classes unknown.
    fs::create_directories(path("empty"));
    const ToolRun b = bake("--plugins '" + path("empty") + "'" + out("p.exr"));
    const ToolRun r = run("render '" + path("s.json") + "' --plugins '" + path("empty") + "'" + out("q.exr"));
    for (const ToolRun* x : {&b, &r}) {
        EXPECT_EQ(x->code, 1) << x->output;
        EXPECT_NE(x->output.find("VarnexNoise"), std::string::npos) << x->output;
    }
}

TEST_F(BakeFlags, FileOptionsAsRenderTakesThem) {
    struct Case {
        const char* file;
        const char* flags;
        const char* attribute;
        const char* value;  // empty: the stored type is checked
        OIIO::TypeDesc::BASETYPE stored;
    };
    const Case cases[] = {
        {"q.jpg", "--quality 40", "", "", OIIO::TypeDesc::UINT8},
        {"d.png", "--depth 16", "", "", OIIO::TypeDesc::UINT16},
        {"c.exr", "--compression piz --depth 16", "compression", "piz", OIIO::TypeDesc::HALF},
        {"s.exr", "--colorspace ACEScg", "colorInteropID", "lin_ap1_scene", OIIO::TypeDesc::FLOAT},
        {"t.tif", "--depth 32 --compression lzw", "compression", "lzw", OIIO::TypeDesc::FLOAT},
    };
    for (const Case& c : cases) {
        const ToolRun r = bake(std::string(c.flags) + out(c.file));
        ASSERT_EQ(r.code, 0) << c.file << '\n' << r.output;
        auto in = OIIO::ImageInput::open(path(c.file));
        ASSERT_TRUE(in) << c.file;
        EXPECT_EQ(in->spec().format.basetype, c.stored) << c.file;
        if (*c.attribute) EXPECT_EQ(std::string(in->spec().get_string_attribute(c.attribute)), c.value) << c.file;
    }
    ASSERT_EQ(bake("--quality 95" + out("q95.jpg")).code, 0);
    EXPECT_LT(bytes(path("q.jpg")).size(), bytes(path("q95.jpg")).size());
    // And refused as render refuses them, before baking.
    const ToolRun bad = bake("--quality 40" + out("q.png"));
    EXPECT_EQ(bad.code, 2) << bad.output;
    EXPECT_NE(bad.output.find("--quality applies to JPEG files"), std::string::npos) << bad.output;
}

}  // namespace
