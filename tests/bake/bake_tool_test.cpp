// varnex bake and mesh objects as a user meets them: a set of outputs from the rounded-box
// example, the same bytes from one thread and from all, UDIM tiles by name, and the errors of
// a bake that cannot be done or of a mesh file that cannot be read, a write-protected image and
// Ctrl-C.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

const std::string kExample = "examples/mesh_rounded_box_tiles.json";

// A scene with one mesh object of the given file and a noise map.
std::string meshScene(const std::string& file, const std::string& extra = "") {
    return "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}},\n"
           " \"scene\": {\"objects\": [\n  {\"type\": \"mesh\", \"name\": \"m\", \"file\": \"" + file + "\"" + extra +
           "}]}}\n";
}

// One triangle over most of the UV square, and a scene whose render settings bake it.
const std::string kTriangle = "v 0 0 0\nv 10 0 0\nv 0 10 0\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\nf 1/1 2/2 3/3\n";
const std::string kBakeView =
    "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}},\n"
    " \"scene\": {\"objects\": [{\"type\": \"mesh\", \"name\": \"m\", \"file\": \"t.obj\"}]},\n"
    " \"render\": {\"view\": \"bake\", \"object\": \"m\", \"width\": 32, \"height\": 32}}\n";

TEST_F(ToolTest, BakeWritesEveryOutputOfOnePass) {
    const ToolRun r = run("bake " + kExample + " --object box --size 48 --output color,normal,height,mono -o '" +
                          path("box_{output}.png") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    for (const char* name : {"color", "normal", "height", "mono"}) {
        auto in = OIIO::ImageInput::open(path(std::string("box_") + name + ".png"));
        ASSERT_TRUE(in) << name << '\n' << r.output;
        EXPECT_EQ(in->spec().width, 48) << name;
        EXPECT_EQ(in->spec().nchannels, std::string(name) == "color" ? 4 : std::string(name) == "normal" ? 3 : 1) << name;
    }
}

TEST_F(ToolTest, BakeGivesTheSameBytesOnOneThreadAndOnAll) {
    setenv("SOURCE_DATE_EPOCH", "1800000000", 1);  // the files' date, else the second of writing
    const std::string args = "bake " + kExample + " --object box --size 96 --samples 4 --output color,normal ";
    ASSERT_EQ(run(args + "--threads 1 -o '" + path("one_{output}.png") + "'").code, 0);
    ASSERT_EQ(run(args + "-o '" + path("all_{output}.png") + "'").code, 0);
    EXPECT_EQ(bytes(path("one_color.png")), bytes(path("all_color.png")));
    EXPECT_EQ(bytes(path("one_normal.png")), bytes(path("all_normal.png")));
}

TEST_F(ToolTest, TheBakeViewOfAMeshObjectBakesItsLayout) {
    setenv("SOURCE_DATE_EPOCH", "1800000000", 1);  // the files' date, else the second of writing
    // The render settings name the object: varnex render bakes as varnex bake does.
    write("t.obj", kTriangle);
    write("view.json", kBakeView);
    const ToolRun render = run("render '" + path("view.json") + "' -o '" + path("r.png") + "'");
    ASSERT_EQ(render.code, 0) << render.output;
    const ToolRun bake = run("bake '" + path("view.json") + "' --size 32 -o '" + path("b.png") + "'");
    ASSERT_EQ(bake.code, 0) << bake.output;
    EXPECT_EQ(bytes(path("r.png")).size() > 0, true);
    EXPECT_EQ(bytes(path("r.png")), bytes(path("b.png")));
    // ... with the options of a bake: frames, one file each.
    const ToolRun frames = run("render '" + path("view.json") + "' --frames 1-2 -o '" + path("f####.png") + "'");
    EXPECT_EQ(frames.code, 0) << frames.output;
    EXPECT_TRUE(fs::exists(path("f0001.png")) && fs::exists(path("f0002.png"))) << frames.output;
    write("none.json", meshScene("t.obj"));
    const ToolRun none = run("bake '" + path("none.json") + "' -o '" + path("n.png") + "'");
    EXPECT_EQ(none.code, 2) << none.output;
    EXPECT_NE(none.output.find("name the mesh object to bake"), std::string::npos) << none.output;
}

TEST_F(ToolTest, BakeNamesUDIMTilesAndAsksForTheirToken) {
    // Two triangles, one in tile 1001 and one in 1012.
    write("udim.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 20 0 0\nv 30 0 0\nv 20 10 0\n"
                      "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\nvt 1.1 1.1\nvt 1.9 1.1\nvt 1.1 1.9\n"
                      "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\n");
    write("udim.json", meshScene("udim.obj"));
    const ToolRun plain = run("bake '" + path("udim.json") + "' --object m --size 16 -o '" + path("u.png") + "'");
    EXPECT_EQ(plain.code, 1);
    EXPECT_NE(plain.output.find("reach the UDIM tiles 1001, 1012: put <UDIM> in the image name"), std::string::npos)
        << plain.output;
    const ToolRun tiles = run("bake '" + path("udim.json") + "' --object m --size 16 -o '" + path("u.<UDIM>.png") + "'");
    ASSERT_EQ(tiles.code, 0) << tiles.output;
    EXPECT_TRUE(fs::exists(path("u.1001.png")));
    EXPECT_TRUE(fs::exists(path("u.1012.png")));
}

TEST_F(ToolTest, BakeRefusesWhatItCannotDo) {
    write("nouv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    write("nouv.json", meshScene("nouv.obj"));
    write("nomesh.json", "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}}}\n");
    write("t.obj", kTriangle);
    write("boxview.json", kBakeView);
    const std::string out = " -o '" + path("out.png") + "'";
    struct Case {
        std::string args, message;
        int code = 1;  // 2: a bad command line
    };
    const Case cases[] = {
        {"bake " + kExample + " --object nothing" + out, "no object named \"nothing\" (its meshes: \"box\")"},
        {"bake " + kExample + " --object box --channel 2" + out, "has no map channel 2; its channels: 1"},
        {"bake " + kExample + " --object box --output color,normal" + out, "with {output} in the image name, or to the channels of one OpenEXR file", 2},
        {"bake " + kExample + " --object box --output colour" + out, "unknown output \"colour\"", 2},
        {"bake '" + path("nouv.json") + "' --object m" + out, "(nouv.obj) has no UVs to bake into"},
        {"bake '" + path("nomesh.json") + "' --object m" + out, "a bake needs the mesh in the scene's \"scene\" section"},
        {"bake " + kExample + " --object box --size 4096 --max-memory 10" + out,
         "1 tile(s) of 4096 x 4096 texels for color need 272.0 MiB, more than the limit of 10.0 MiB; --max-memory"},
        // A render of the box's bake view takes --max-memory to the bake.
        {"render '" + path("boxview.json") + "' --width 1024 --height 1024 --max-memory 10" + out,
         "1 tile(s) of 1024 x 1024 texels for color need 17.0 MiB, more than the limit of 10.0 MiB"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << '\n' << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << '\n' << r.output;
        EXPECT_FALSE(fs::exists(path("out.png"))) << c.args;
    }
}

TEST_F(ToolTest, MeshFileErrorsNameTheSceneLineAndTheFile) {
    write("cut.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"mesh");
    struct Case {
        std::string scene, message;
    };
    const Case cases[] = {
        {meshScene("missing.obj"), ":3: object 1: " + path("missing.obj") + ": the mesh file does not exist"},
        {meshScene("cut.gltf"), ":3: object 1: " + path("cut.gltf") + ": not a readable gltf file"},
        {meshScene("cut.gltf", ", \"up\": \"x\""), ":3: object 1 \"up\": \"x\" is not one of y, z"},
        {"{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}},\n \"scene\": {\"objects\": [\n  {\"type\": \"mesh\"}]}}",
         ":3: object 1 has no \"file\""},
    };
    for (const Case& c : cases) {
        write("s.json", c.scene);
        const ToolRun r = run("render '" + path("s.json") + "' --view scene -o '" + path("out.png") + "'");
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(path("s.json") + c.message), std::string::npos) << r.output;
    }
}

TEST_F(ToolTest, SceneFilesKeepTheirMeshes) {
    write("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
    write("t.json", meshScene("t.obj", ", \"up\": \"z\", \"handle\": 7"));
    const ToolRun once = run("scene '" + path("t.json") + "' -o '" + path("t2.json") + "'");
    ASSERT_EQ(once.code, 0) << once.output;
    const std::string text = bytes(path("t2.json"));
    for (const char* part : {"\"type\": \"mesh\"", "\"file\": \"t.obj\"", "\"up\": \"z\"", "\"handle\": 7"})
        EXPECT_NE(text.find(part), std::string::npos) << part << '\n' << text;
    const ToolRun twice = run("scene '" + path("t2.json") + "' -o -");
    ASSERT_EQ(twice.code, 0) << twice.output;
    EXPECT_EQ(twice.output, text);
}

// An example read from the working folder and written into another folder still finds its mesh:
// the file is named whole there, and the scene renders as the example does.
TEST_F(ToolTest, ScenesWrittenElsewhereFindTheirMeshes) {
    const std::string example = "examples/mesh_wood_vase.json";
    ASSERT_EQ(run("scene " + example + " -o '" + path("copy.json") + "'").code, 0);
    EXPECT_NE(bytes(path("copy.json")).find("\"file\": \"" + fs::absolute("examples/assets/vase.gltf").string() + "\""),
              std::string::npos) << bytes(path("copy.json"));
    const std::string size = " --width 24 --height 28 --samples 1 -o '";
    ASSERT_EQ(run("render " + example + size + path("a.png") + "'").code, 0);
    const ToolRun copy = run("render '" + path("copy.json") + "'" + size + path("b.png") + "'");
    ASSERT_EQ(copy.code, 0) << copy.output;
    const auto pixels = [](const std::string& file) {
        auto in = OIIO::ImageInput::open(file);
        std::vector<unsigned char> px;
        if (!in) return px;
        px.resize(static_cast<size_t>(in->spec().image_bytes()));
        if (!in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::UINT8, px.data())) px.clear();
        return px;
    };
    const std::vector<unsigned char> a = pixels(path("a.png"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(pixels(path("b.png")), a);
}

TEST_F(ToolTest, DegenerateTrianglesAreReported) {
    write("some.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                      "f 1/1 2/2 3/3\nf 1/1 2/2 4/4\n");
    write("some.json", meshScene("some.obj"));
    const ToolRun r = run("bake '" + path("some.json") + "' --object m --size 8 -o '" + path("out.png") + "'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("some.obj: 1 degenerate or non-finite triangles left out"), std::string::npos) << r.output;
}

// UVs far past the UDIM tiles' range: the triangles reaching past it are counted in a
// warning, a tile that no texel of a triangle reaches is told, and a bake in which no texel
// lies on a triangle fails instead of writing empty images (both went by with exit 0).
TEST_F(ToolTest, BakeTellsUVsPastTheTilesAndTilesLeftEmpty) {
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 2 1 0\n";
    write("far.obj", v + "vt 0.1 0.1\nvt 1e9 0.1\nvt 0.1 0.9\nf 1/1 2/2 3/3\n");
    write("far.json", meshScene("far.obj"));
    const ToolRun far = run("bake '" + path("far.json") + "' --object m --size 8 -o '" + path("far_<UDIM>.png") + "'");
    EXPECT_EQ(far.code, 0) << far.output;
    EXPECT_NE(far.output.find("1 triangles reach past the UDIM tiles (U 0 to 10, V 0 to 100); only their parts inside are baked"),
              std::string::npos)
        << far.output;
    // One texel-sized triangle between texel centres, and one that reaches into tile 1002
    // only at its corner.
    write("speck.obj", v + "vt 0.01 0.01\nvt 0.02 0.01\nvt 0.01 0.02\nf 1/1 2/2 3/3\n");
    write("speck.json", meshScene("speck.obj"));
    const ToolRun speck = run("bake '" + path("speck.json") + "' --object m --size 8 -o '" + path("speck.png") + "'");
    EXPECT_EQ(speck.code, 1) << speck.output;
    EXPECT_NE(speck.output.find("no texel of the 1 UDIM tile(s) that the UVs of \"m\" reach lies on a triangle"),
              std::string::npos)
        << speck.output;
    EXPECT_FALSE(fs::exists(path("speck.png")));
    write("corner.obj", v + "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\nvt 0.5 0.5\nvt 1.001 0.5\nvt 0.5 0.501\n"
                            "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\n");
    write("corner.json", meshScene("corner.obj"));
    const ToolRun corner = run("bake '" + path("corner.json") + "' --object m --size 8 -o '" + path("c_<UDIM>.png") + "'");
    EXPECT_EQ(corner.code, 0) << corner.output;
    EXPECT_NE(corner.output.find("1 UDIM tile(s) hold no texel of a triangle and are written empty: 1002"), std::string::npos)
        << corner.output;
}

// A write-protected image is refused as cp refuses it, before the bake; --force replaces it
// and keeps its mode, in varnex bake and in a render of a bake view alike.
TEST_F(ToolTest, AWriteProtectedBakeNeedsForce) {
    write("t.obj", kTriangle);
    write("view.json", kBakeView);
    const std::string image = path("ro.png");
    // Each command, then the options of a second image that differs from the first.
    const std::pair<std::string, std::string> cases[] = {
        {"bake '" + path("view.json") + "'", " --size 24"},
        {"render '" + path("view.json") + "'", " --width 24 --height 24"},
    };
    for (const auto& [command, other] : cases) {
        ASSERT_EQ(run(command + " -o '" + image + "'").code, 0) << command;
        fs::permissions(image, fs::perms(0444));
        const std::string before = bytes(image);
        const ToolRun refused = run(command + other + " -o '" + image + "'");
        EXPECT_EQ(refused.code, 1) << command << '\n' << refused.output;
        EXPECT_NE(refused.output.find("ro.png: cannot write the image: the file is write-protected (--force replaces it)"),
                  std::string::npos)
            << command << '\n' << refused.output;
        EXPECT_EQ(refused.output.find("baked"), std::string::npos) << command << '\n' << refused.output;
        EXPECT_EQ(bytes(image), before) << command;
        const ToolRun forced = run(command + other + " --force -o '" + image + "'");
        EXPECT_EQ(forced.code, 0) << command << '\n' << forced.output;
        EXPECT_NE(bytes(image), before) << command;
        EXPECT_EQ(fs::status(image).permissions() & fs::perms::all, fs::perms(0444)) << command;
        fs::remove(image);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary file
}

// Ctrl-C stops a bake at its next texel and writes nothing: the tool ends with 130 and a word
// of its own. The mesh's degenerate triangle is reported just before the bake begins.
TEST_F(ToolTest, CtrlCStopsTheBakeAndWritesNothing) {
    write("some.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                      "f 1/1 2/2 3/3\nf 1/1 2/2 4/4\n");
    write("some.json", meshScene("some.obj"));
    const ToolRun r = runInterrupted({"bake", path("some.json"), "--object", "m", "--size", "2048", "--samples", "1024",
                                      "--output", "color,normal", "-o", path("out_{output}.png")},
                                     "triangles left out");
    EXPECT_EQ(r.code, 130) << r.output;
    EXPECT_NE(r.output.find("varnex: interrupted; the image in progress is not written"), std::string::npos) << r.output;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // the scene and its mesh
}

}  // namespace
