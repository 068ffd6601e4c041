// The scene reader and writer: what a file sets, the errors a bad file gets (file, line and
// parameter), and the canonical file that reads back to the same maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/render/render_context.h"
#include "app/scene/map_params.h"
#include "app/scene/scene.h"
#include "host/curve_control.h"
#include "tests/app/scene_test_map.h"

namespace varnex {
namespace {

using namespace scenetest;

// Feeds scene texts through the reader and checks both outcomes: a bad text must throw a
// SceneError that names its place, and a good one must give parameter blocks, render settings and
// a view holding the values written. The usual path is text to parse, to the Scene it returns, to
// a map's blocks or to scene->view(), which the particle test renders as well. The canonical test
// sends a scene out through sceneText and back in, and the file tests do the same through a
// directory on disk. The map class must be registered before the first parse, since the texts name
// it by string.
class SceneTest : public ::testing::Test {
protected:
    // Runs once for each suite rather than once for each process. SceneFileTest inherits it, so a
    // process that runs both suites makes this call twice, and registration has to bear the
    // repeat.
    static void SetUpTestSuite() { registerSceneTestMap(); }

    // "t.json" is only a label here, as the text is already in memory. The error checks below
    // expect it at the front of the message, so the two must change together.
    static std::unique_ptr<Scene> parse(const std::string& text) { return parseScene(text, "t.json"); }
    // The cast is unchecked. It holds because the maps in these texts all have the class
    // SceneTestMap; a text that uses another class must not be read through this helper.
    static SceneTestMap* map(const Scene& s, const std::string& name) {
        return static_cast<SceneTestMap*>(s.find(name));
    }
    // Goes straight through the map pointer with no test for null, so the name must be one the
    // text defines. The block is used through a raw pointer, and callers keep the scene in a local
    // variable for as long as they use it.
    static IParamBlock2* mainOf(const Scene& s, const std::string& name) { return map(s, name)->block(REF_MAIN); }
};

// One row of the table of faults: a text, the line the error must name and the fragments its
// message must hold. Wording outside the fragments is left free to change.
struct BadScene {
    const char* text;
    int line;
    // Each fragment is searched for on its own from the start of the message, so their order in
    // the row does not matter.
    std::vector<const char*> parts;
};

// Each text has its fault on the line given; the message starts with "t.json:<line>:".
const BadScene kBadScenes[] = {
    {"{\n  \"maps\": {\n    \"a\": { \"class\": \"SceneTestMap\", }\n  }\n}", 3, {"not valid JSON"}},
    {"", 1, {"not valid JSON"}},
    {"[1, 2]", 1, {"a scene is a JSON object"}},
    {"{\n \"varnex\": 2,\n \"maps\": {}\n}", 2, {"version 1"}},
    {"{\n \"map\": {}\n}", 2, {"unknown key \"map\""}},
    {"{\n \"varnex\": 1\n}", 1, {"no \"maps\""}},
    {"{\n \"maps\": {\n  \"a\": { \"class\": \"Nope\" }\n }\n}", 3, {"map \"a\"", "unknown class \"Nope\"", "SceneTestMap"}},
    {"{\n \"maps\": {\n  \"a\": { \"params\": {} }\n }\n}", 3, {"map \"a\" has no \"class\""}},
    {"{\n \"maps\": {\n  \"a\": { \"class\": \"SceneTestMap\",\n    \"params\": {\n      \"sizee\": 1 } } } }", 5,
     {"map \"a\", parameter \"sizee\"", "unknown parameter"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"params\": {\n\"size\": \"big\"}}}}", 3,
     {"parameter \"size\"", "expects a number, not \"big\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"params\": {\"count\": 3,\n\"size\": 2000}}}}", 3,
     {"parameter \"size\"", "2000 is out of range 0 to 1000"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"params\": {\n\"size\": -0.5}}}}", 3, {"out of range"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"count\": 2.5}}}}", 2,
     {"parameter \"count\"", "expects a whole number"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"count\": 11}}}}", 2, {"11 is out of range 1 to 10"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\n\"enabled\": 1}}}}", 3,
     {"parameter \"enabled\"", "expects true or false"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"color1\": [1, 0.5]}}}}", 2,
     {"parameter \"color1\"", "expects a colour [r, g, b]"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"tint\": [1, 0.5, \"x\"]}}}}", 2, {"parameter \"tint\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"label\": 4}}}}", 2, {"expects a text"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"style\": \"Oval\"}}}}", 2,
     {"parameter \"style\"", "\"Oval\" is not one of \"Flat\", \"Round\", \"Square\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"style\": 3}}}}", 2,
     {"parameter \"style\"", "3 is out of range 0 to 2"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"mode\": \"Fast\"}}}}", 2,
     {"parameter \"mode\"", "list texts are not known"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"seed\": 5}}}}", 2,
     {"parameter \"seed\"", "ambiguous", "\"Mapping.seed\"", "\"2.seed\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"Mapping\": {\"size\": 1}}}}", 2,
     {"parameter \"size\"", "unknown parameter in block \"Mapping\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"parms\": {}}}}", 2, {"map \"a\"", "unknown key \"parms\"", "Mapping"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"maps\": {\"map1\": \"ghost\"}}}}", 2,
     {"parameter \"map1\"", "no map named \"ghost\""}},
    {"{\"maps\": {\n\"a\": {\"class\": \"SceneTestMap\", \"maps\": {\"map1\": \"b\"}},\n"
     "\"b\": {\"class\": \"SceneTestMap\", \"maps\": {\"map2\": \"a\"}}}}",
     3, {"map \"b\", parameter \"map2\"", "reference cycle a -> b -> a"}},
    {"{\"maps\": {\n\"a\": {\"class\": \"SceneTestMap\",\n \"maps\": {\"map1\": \"a\"}}}}", 3, {"reference cycle a -> a"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"map1\": 3}}}}", 2,
     {"parameter \"map1\"", "expects the name of a map"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"maps\": {\n\"size\": \"a\"}}}}", 2,
     {"parameter \"size\"", "not a texture-map parameter"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"count\": {\"keys\": [[0, 1]]}}}}}", 2,
     {"parameter \"count\"", "not animatable"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"size\": {\"keys\": [\n[0]]}}}}}", 2,
     {"parameter \"size\"", "a key is [time, value]"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"size\": {\"keys\": [[0, 1],\n[0.5, 2]]}}}}}", 2,
     {"parameter \"size\"", "whole ticks"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"size\": {\"keys\": [[0, 1], [10,\n1e9]]}}}}}", 2,
     {"parameter \"size\"", "out of range"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"output\": {\n\"nope\": 1}}}}}", 2,
     {"parameter \"output.nope\"", "unknown parameter"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\n\"weights\": 0.5}}}}", 2,
     {"parameter \"weights\"", "expects a list"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"weights\": [1,\n\"x\"]}}}}", 2,
     {"parameter \"weights\"", "expects a number"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n \"params\": {\"size\": 1},\n \"params\": {}}}}", 3,
     {"\"params\" is given twice"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"view\": \"top\"}}", 2,
     {"render \"view\"", "\"top\" is not one of sphere, plane, box, bake, scene"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"map\": \"b\"}}", 2, {"no map named \"b\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"width\": 0}}", 2, {"render \"width\"", "out of range"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"samples\": 2.5}}", 2,
     {"render \"samples\"", "whole number"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"frobnicate\": 1}}", 2, {"unknown key \"frobnicate\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"render\": {\"view\": \"scene\"}}", 2, {"needs a \"scene\" section"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [\n{\"type\": \"cone\"}]}}", 3,
     {"object 1", "\"cone\" is not one of plane, box, sphere, particles"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"box\", \"handle\": 4},\n"
     "{\"type\": \"box\", \"handle\": 4}]}}",
     3, {"object 2", "handle 4 is taken"}},
    // Particle systems.
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"count\": 0}]}}",
     3, {"object 1 \"count\"", "0 is out of range 1 to 1000000"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"speedVariation\": 1.5}]}}",
     3, {"object 1 \"speedVariation\"", "out of range 0 to 1"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"emitter\": {\"shape\": \"cone\"}}]}}",
     3, {"object 1 emitter \"shape\"", "\"cone\" is not one of box, sphere"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"emitter\": {\"shape\": \"sphere\",\n\"size\": 3}}]}}",
     4, {"object 1 emitter: unknown key \"size\"", "shape, radius"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"radius\": 3}]}}",
     3, {"object 1: unknown key \"radius\"", "count, seed, emitter"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"particles\": [{\"position\": [0, 0, 0]},\n{\"velocity\": [1, 0, 0]}]}]}}",
     4, {"object 1, particle 1 has no \"position\""}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"particles\": [{\"position\": [0, 0, 0],\n\"size\": -1}]}]}}",
     4, {"object 1, particle 0 \"size\"", "out of range"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"particles\": [{\"position\": [0, 0, 0]}],\n\"count\": 5}]}}",
     4, {"object 1 \"count\" belongs to an emitter"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"particles\": []}]}}",
     3, {"object 1 \"particles\" is a list of particles"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"emit\": [4800, 0]}]}}",
     3, {"object 1 \"emit\"", "the last birth 0 comes before the first 4800"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"emit\": [0,\n0.5]}]}}",
     4, {"object 1 \"emit\"", "whole ticks"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"life\": 0}]}}",
     3, {"object 1 \"life\"", "out of range (1 to 2000000000 ticks)"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"direction\": [0, 0, 0]}]}}",
     3, {"object 1 \"direction\"", "points nowhere"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"particles\",\n"
     "\"mtlNumByParticle\": 1}]}}",
     3, {"object 1 \"mtlNumByParticle\"", "true or false"}},
};

// Runs the whole table in one test. The checks inside are non-fatal, so one bad row does not hide
// the rows after it. Only SceneError is caught: any other exception leaves the loop and fails the
// test at that row.
TEST_F(SceneTest, BadScenesNameTheFileLineAndParameter) {
    for (const BadScene& c : kBadScenes) {
        try {
            parse(c.text);
            // Reached only when parse returned without throwing. ADD_FAILURE records the failure
            // and goes on, so the next row is still tried.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            const std::string where = "t.json:" + std::to_string(c.line) + ":";
            EXPECT_EQ(msg.rfind(where, 0), 0u) << msg << "\n  expected line " << c.line << " in:\n" << c.text;
            for (const char* part : c.parts) EXPECT_NE(msg.find(part), std::string::npos) << msg << "\n  lacks: " << part;
        }
    }
}

// Sets a value of each kind in one file and reads it back through the block interface. The
// parameters are spread over three blocks, reached by plain name, by qualified name and by a
// section named after the block.
TEST_F(SceneTest, ValuesOfEveryKind) {
    const auto scene = parse(R"({
      "varnex": 1,
      "maps": {
        "a": { "class": "SceneTestMap",
               "params": { "size": 12.5, "count": 4, "style": "Square", "enabled": false,
                           "color1": [0.25, 0.5, 1], "label": "brick", "weights": [0.5, 1.5, 2.5],
                           "tint": [1, 0.5, 0.25], "offset": [1, 2, 3], "mode": 2,
                           "Mapping.seed": 99, "2.seed": 5, "gain": 0.75,
                           "output": { "invert": true, "rgbLevel": 2 } },
               "Mapping": { "xyz_map": "B" },
               "maps": { "map1": "b", "map2": null, "maps": ["b", null, "b"] } },
        "b": { "class": "SceneTestMap" }
      },
      "render": { "map": "a", "view": "box", "width": 64, "height": 32, "samples": 4, "time": 960,
                  "output": "bump", "realWorld": true }
    })");
    // Most values lie in the main block; those of the other two blocks are fetched separately
    // below.
    IParamBlock2* pb = mainOf(*scene, "a");
    EXPECT_EQ(pb->GetFloat(p_size), 12.5f);
    EXPECT_EQ(pb->GetInt(p_count), 4);
    // A list text is stored as its position: "Square" comes third after "Flat" and "Round", so it
    // reads as 2.
    EXPECT_EQ(pb->GetInt(p_style), 2);
    EXPECT_EQ(pb->GetInt(p_enabled), 0);
    EXPECT_EQ(pb->GetColor(p_color1), Color(0.25f, 0.5f, 1.0f));
    EXPECT_STREQ(pb->GetStr(p_label), "brick");
    ASSERT_EQ(pb->Count(p_weights), 3);
    EXPECT_EQ(pb->GetFloat(p_weights, 0, 2), 2.5f);
    // The file gives tint three numbers only; the missing alpha is filled with 1, not 0.
    EXPECT_EQ(pb->GetAColor(p_tint), AColor(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(pb->GetPoint3(p_offset), Point3(1, 2, 3));
    // This list has no known texts, so the file has to give the number itself. The table above
    // holds the row where a text for "mode" is refused.
    EXPECT_EQ(pb->GetInt(p_mode), 2);
    // Two blocks have a parameter called seed, so the plain name would be ambiguous. The file
    // writes "Mapping.seed" for this one and "2.seed" for the other, and the different values 99
    // and 5 show that neither landed in the wrong block.
    EXPECT_EQ(map(*scene, "a")->block(REF_MAPPING)->GetInt(m_seed), 99);
    // Set from the "Mapping" section instead of "params"; the text "B" is stored as the number 1.
    EXPECT_EQ(map(*scene, "a")->block(REF_MAPPING)->GetInt(m_xyz_map), 1);
    EXPECT_EQ(map(*scene, "a")->block(REF_EXTRA)->GetInt(x_seed), 5);
    // Written in the file as plain "gain": a name needs no block prefix when it is not ambiguous,
    // even outside the main block.
    EXPECT_EQ(map(*scene, "a")->block(REF_EXTRA)->GetFloat(x_gain), 0.75f);
    EXPECT_EQ(pb->GetTexmap(p_map1), scene->find("b"));
    EXPECT_EQ(pb->GetTexmap(p_map2), nullptr);
    // A null in a list of maps keeps its place. ["b", null, "b"] must give three entries with the
    // middle one null, not two entries closed up.
    ASSERT_EQ(pb->Count(p_maps), 3);
    EXPECT_EQ(pb->GetTexmap(p_maps, 0, 2), scene->find("b"));
    EXPECT_EQ(pb->GetTexmap(p_maps, 0, 1), nullptr);
    // The nested "output" object sets parameters of a separate object that this parameter refers
    // to. The pointer is asserted before use because the next checks read through it.
    auto* out = static_cast<TextureOutput*>(pb->GetReferenceTarget(p_output));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetParamBlock(0)->GetInt(texout_invert), 1);
    EXPECT_EQ(out->GetParamBlock(0)->GetFloat(texout_rgb_level), 2.0f);

    EXPECT_EQ(scene->renderMap(), scene->find("a"));
    EXPECT_EQ(scene->render.view, "box");
    EXPECT_EQ(scene->render.width, 64);
    // No timeUnit is given in this file, so 960 is taken as ticks and kept as it is.
    EXPECT_EQ(scene->render.time, 960);
    // A single output name in the file becomes a list of one.
    EXPECT_EQ(scene->render.outputs, std::vector<OutputKind>{OutputKind::Bump});
    // realWorld is given in the render section, yet it has to arrive at the object of the view
    // that is built for "box".
    EXPECT_TRUE(scene->view().objects[0].realWorld);
}

// The same kind of animation written twice, once with times in ticks and once in frames. Stored
// times are in ticks either way.
TEST_F(SceneTest, AnimationKeysInTicksAndFrames) {
    const auto ticks = parse(R"({"maps": {"a": {"class": "SceneTestMap",
        "params": {"size": {"keys": [[0, 10], [4800, 20]]}, "color1": {"keys": [[0, [0, 0, 0]], [4800, [1, 0.5, 0]]]}}}}})");
    IParamBlock2* pb = mainOf(*ticks, "a");
    EXPECT_EQ(pb->NumKeys(p_size), 2);
    // Time 2400 is halfway between the keys at 0 and 4800, so 10 to 20 gives 15, and green going
    // from 0 to 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 2400), 15.0f);
    EXPECT_FLOAT_EQ(pb->GetColor(p_color1, 2400).g, 0.25f);
    // The interval goes in as FOREVER so that GetValue has something to narrow. Were it still
    // infinite afterwards, a caller could keep the value for 2400 and use it at other times, where
    // the animation differs.
    Interval iv = FOREVER;
    float v;
    pb->GetValue(p_size, 2400, v, iv);
    EXPECT_FALSE(iv.IsInfinite());

    const auto frames = parse(R"({"maps": {"a": {"class": "SceneTestMap",
        "params": {"size": {"keys": [[0, 10], [15, 20]]}}}},
        "render": {"timeUnit": "frames", "fps": 30, "time": 15}})");
    const auto keys = mainOf(*frames, "a")->GetKeys(p_size);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].first, 2400);  // frame 15 at 30 frames a second
    // The render time follows the same unit as the keys: 15 frames of 160 ticks each make 2400.
    EXPECT_EQ(frames->render.time, 2400);
}

// With no "map" in a render section, the choice falls on the map that no other map uses. Here
// "sub" is held by "top", which leaves "top" alone.
TEST_F(SceneTest, RenderMapIsTheOneRootWhenNotNamed) {
    const auto one = parse(R"({"maps": {"top": {"class": "SceneTestMap", "maps": {"map1": "sub"}},
                                        "sub": {"class": "SceneTestMap"}}})");
    EXPECT_EQ(one->renderMap(), one->find("top"));
    // Two unconnected maps are both roots, so there is no single answer. The text still reads
    // without error and renderMap gives null, which callers have to expect.
    const auto two = parse(R"({"maps": {"x": {"class": "SceneTestMap"}, "y": {"class": "SceneTestMap"}}})");
    EXPECT_EQ(two->renderMap(), nullptr);
}

TEST_F(SceneTest, CustomSceneView) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}},
      "scene": {
        "camera": {"type": "orthographic", "position": [0, -100, 50], "target": [0, 0, 0], "width": 120},
        "objects": [{"type": "plane", "size": [200, 100, 0], "realWorld": true, "handle": 9},
                    {"type": "sphere", "radius": 20, "position": [0, 0, 20], "mtlNum": 4},
                    {"type": "box", "size": 30, "rotation": [0, 0, 45], "scale": [1, 2, 1]}],
        "lights": [{"type": "point", "position": [0, -50, 100], "color": [1, 0.9, 0.8]}],
        "background": "checker", "mtlEditor": true}})");
    ASSERT_TRUE(scene->customView);
    // The text has no render section at all; the presence of a "scene" section is enough to select
    // this view.
    EXPECT_EQ(scene->render.view, "scene");
    const ViewDesc v = scene->view();
    EXPECT_TRUE(v.camera.orthographic);
    EXPECT_EQ(v.camera.orthoWidth, 120.0f);
    ASSERT_EQ(v.objects.size(), 3u);
    EXPECT_EQ(v.objects[0].handle, 9u);
    EXPECT_TRUE(v.objects[0].realWorld);
    // A sphere has no size of its own: its radius is carried in the x component of size.
    EXPECT_EQ(v.objects[1].size.x, 20.0f);
    EXPECT_EQ(v.objects[1].mtlNum, 4);
    // A single number for a box's size is spread over the three axes.
    EXPECT_EQ(v.objects[2].size, Point3(30, 30, 30));
    ASSERT_EQ(v.lights.size(), 1u);
    EXPECT_TRUE(v.lights[0].point);
    EXPECT_EQ(v.background, Background::Checker);
    EXPECT_TRUE(v.inMtlEditor);
}

// A sample's mtlNum plus 1 (the background being 0): the particle number of a particle system.
class MtlNumShader final : public SampleShader {
public:
    // Red repeats the number that mono gives, and alpha is 1, so a sample that hits something is
    // opaque.
    AColor color(ShadeContext& sc) const override { return AColor(mono(sc), 0.0f, 0.0f, 1.0f); }
    float mono(ShadeContext& sc) const override { return static_cast<float>(sc.mtlNum + 1); }
    Point3 bump(ShadeContext&) const override { return Point3(); }
};

// Follows particles from the text to pixels. One system is made by an emitter and one lists its
// particles, and both are checked first as parsed values, then in a small image, then with a
// single traced sample.
TEST_F(SceneTest, ParticleSystemsReadAndRender) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}},
      "render": {"timeUnit": "frames", "fps": 30, "time": 15, "width": 64, "height": 32},
      "scene": {
        "camera": {"type": "orthographic", "position": [0, -100, 0], "target": [0, 0, 0], "width": 64},
        "objects": [
          {"type": "particles", "handle": 9, "count": 40, "seed": 3, "emitter": {"shape": "sphere", "radius": 5},
           "direction": [1, 0, 0], "spread": 10, "speed": 5, "speedVariation": 0.5, "size": 2, "sizeVariation": 0.25,
           "life": 60, "lifeVariation": 0.1, "emit": [0, 30], "position": [20, 500, 10], "mtlNum": 7,
           "mtlNumByParticle": false},
          {"type": "particles", "size": 8, "life": 30,
           "particles": [{"position": [-16, 0, 0]},
                         {"position": [0, 0, 0], "velocity": [32, 0, 0], "birth": 10, "size": 6},
                         {"position": [-24, 0, 0], "birth": 16}]}]}})");
    const ViewDesc v = scene->view();
    ASSERT_EQ(v.objects.size(), 2u);
    // A reference into v, as is g below, so v has to stay alive and unchanged while they are in
    // use.
    const ParticleSystemDesc& e = v.objects[0].particles;
    EXPECT_EQ(v.objects[0].kind, ObjectKind::Particles);
    EXPECT_EQ(v.objects[0].handle, 9u);
    EXPECT_EQ(v.objects[0].mtlNum, 7);
    EXPECT_FALSE(e.mtlNumByParticle);
    EXPECT_TRUE(e.particles.empty());
    EXPECT_EQ(e.count, 40);
    EXPECT_EQ(e.seed, 3);
    EXPECT_EQ(e.emitter, EmitterShape::Sphere);
    // As with a sphere object, the emitter's radius is carried in the x component.
    EXPECT_EQ(e.emitterSize.x, 5.0f);
    EXPECT_EQ(e.direction, Point3(1, 0, 0));
    EXPECT_EQ(e.spread, 10.0f);
    EXPECT_EQ(e.speedVariation, 0.5f);
    EXPECT_EQ(e.sizeVariation, 0.25f);
    EXPECT_EQ(e.life, 9600);  // 60 frames at 30 a second
    // The second number of "emit" is the last birth: frame 30 is 30 * 160 = 4800 ticks.
    EXPECT_EQ(e.emitStop, 4800);
    // Given particles take the system's size and life where they name none; times in frames.
    const ParticleSystemDesc& g = v.objects[1].particles;
    ASSERT_EQ(g.particles.size(), 3u);
    // The file leaves this flag out for the second system, so this checks the default, which is
    // true.
    EXPECT_TRUE(g.mtlNumByParticle);
    EXPECT_EQ(g.particles[0].size, 8.0f);
    EXPECT_EQ(g.particles[0].life, 4800);
    EXPECT_EQ(g.particles[1].size, 6.0f);
    // Birth is a time and is converted: frame 10 is 1600 ticks. Velocity below is per second and
    // stays 32 whatever the time unit.
    EXPECT_EQ(g.particles[1].birth, 1600);
    EXPECT_EQ(g.particles[1].velocity, Point3(32, 0, 0));

    // At frame 15 (2400 ticks): particle 0 at x = -16, particle 1 has moved 32 * 1/6 s to
    // x = 5.33, particle 2 (at x = -24) is not born. One unit per pixel: x = -16 at pixel 16.
    const RenderView view(v, scene->render.width, scene->render.height, scene->render.time);
    RenderSettings settings;
    // The view was built for the same time; the two have to agree for the picture to match the
    // positions worked out above.
    settings.time = scene->render.time;
    settings.outputs = {OutputKind::Mono};
    const Image img = render(view, MtlNumShader(), settings);
    // Fatal, because the probes below index pixels up to column 41 and the count goes up to column
    // 63.
    ASSERT_EQ(img.width, 64);
    struct Probe {
        int x;
        float value;
    };
    // Pixel p has its centre at x = p + 0.5 - 32. Pixel 13 is 2.5 units from particle 0, inside
    // its half size of 4; pixel 41 is 4.17 from particle 1, outside its half size of 3. So size is
    // measured across, not as a radius. Pixel 8 lies on the unborn particle and 26 in the gap, and
    // both show background.
    for (const Probe p : {Probe{16, 1.0f}, Probe{13, 1.0f}, Probe{37, 2.0f}, Probe{35, 2.0f}, Probe{41, 0.0f},
                          Probe{8, 0.0f}, Probe{26, 0.0f}})
        EXPECT_EQ(img.at(p.x, 16, 0), p.value) << p.x;
    // The emitter's system, above and behind the row, is drawn with the object's mtlNum.
    int emitted = 0;
    // The emitter stands at x = 20, z = 10, so its particles fall in the upper right of the image.
    // The value sought is 8, mtlNum 7 plus 1, and it is shared by the whole system because
    // mtlNumByParticle is false.
    for (int y = 0; y < 14; ++y)
        for (int x = 40; x < 64; ++x) emitted += img.at(x, y, 0) == 8.0f;
    // A loose lower bound: the exact number of covered pixels depends on how the seed scatters the
    // particles.
    EXPECT_GT(emitted, 10);
    // At frame 30 particle 2 is alive where it was given.
    const RenderView later(v, 64, 32, 4800);
    SurfaceSample s;
    // Column 8.5 is x = -23.5, half a unit from particle 2, the place where the earlier image was
    // empty. It was born at frame 16 and lives 30 frames, so it is alive now. The check is fatal
    // because s is read next.
    ASSERT_TRUE(traceSample(later, 8.5f, 16.5f, 1.0f, s));
    EXPECT_EQ(s.object, &later.object(1));
    // The particle's index in the list, without the 1 that MtlNumShader adds, as no shader takes
    // part here.
    EXPECT_EQ(s.mtlNum, 2);
}

// Takes emitters and listed particles through the writer and back. The odd values are deliberate
// edge cases: births before time 0, and a life of 4801 ticks, which is not a whole number of
// 160-tick frames.
TEST_F(SceneTest, CanonicalTextOfParticleSystems) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}},
      "scene": {"objects": [
        {"type": "particles", "count": 12, "seed": 5, "emitter": {"shape": "box", "size": [10, 20, 30]},
         "speed": 3.5, "spread": 45, "life": 4801, "emit": [-100, 200], "mtlNumByParticle": false, "mtlNum": 2},
        {"type": "particles", "count": 3, "emitter": {"shape": "sphere", "radius": 4}, "direction": [0, 1, 0]},
        {"type": "particles", "handle": 4,
         "particles": [{"position": [1, 2, 3], "velocity": [0.5, 0, 0], "birth": -5, "life": 10, "size": 0.25},
                       {"position": [4, 5, 6]}]}]}})");
    const std::string text = sceneText(*scene);
    const auto back = parseScene(text, "canonical.json");
    // Writing the scene that was read back must give the same text again. This alone would not
    // notice a value the writer drops, since it would be absent both times, so the loop below
    // compares against the first scene.
    EXPECT_EQ(sceneText(*back), text);
    const ViewDesc a = scene->view(), b = back->view();
    ASSERT_EQ(b.objects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Compares the particles that the descriptions produce, not the fields one by one. A
        // changed seed, spread or speed would show up as a different particle.
        const std::vector<ParticleDesc> pa = makeParticles(a.objects[i].particles), pb = makeParticles(b.objects[i].particles);
        // Fatal, since the inner loop uses the length of pa to index pb as well.
        ASSERT_EQ(pa.size(), pb.size()) << i;
        for (size_t k = 0; k < pa.size(); ++k) {
            // Exact comparison with no tolerance: the numbers in the text have to read back to the
            // very same floats.
            EXPECT_EQ(pa[k].position, pb[k].position) << i << ' ' << k;
            EXPECT_EQ(pa[k].velocity, pb[k].velocity) << i << ' ' << k;
            EXPECT_EQ(pa[k].birth, pb[k].birth) << i << ' ' << k;
            EXPECT_EQ(pa[k].life, pb[k].life) << i << ' ' << k;
            EXPECT_EQ(pa[k].size, pb[k].size) << i << ' ' << k;
        }
        // These two decide how particles are numbered when shaded and leave no trace in the lists
        // compared above, so they are checked on their own.
        EXPECT_EQ(a.objects[i].particles.mtlNumByParticle, b.objects[i].particles.mtlNumByParticle);
        EXPECT_EQ(a.objects[i].mtlNum, b.objects[i].mtlNum);
    }
    EXPECT_EQ(b.objects[1].particles.emitter, EmitterShape::Sphere);
    EXPECT_EQ(b.objects[2].handle, 4u);
}

// Adds a scratch directory for the tests that touch the disk. It is made afresh before a test and
// removed after it, so a count of its entries shows just what that test left behind.
class SceneFileTest : public SceneTest {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the path and depend on running one after another.
        dir_ = std::filesystem::temp_directory_path() / ("varnex_scene_test_" + std::to_string(getpid()));
        // Clears what a crashed run with the same process id may have left, which would upset the
        // entry counts. A directory that does not exist is no error for remove_all.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Also runs after a fatal assertion in the test body, so a failed test does not leave its
    // files in the temporary directory.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Counts direct children only, and a directory counts like a file.
    size_t entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
        return n;
    }
    std::filesystem::path dir_;
};

TEST_F(SceneFileTest, WriteAndReadAFile) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap", "params": {"size": 3}}}})");
    const std::string path = (dir_ / "s.json").string();
    std::string error;
    ASSERT_TRUE(writeScene(*scene, path, error)) << error;
    const auto back = readScene(path);
    EXPECT_EQ(mainOf(*back, "a")->GetFloat(p_size), 3.0f);
    // Exactly one entry: a successful write must not leave a helper file next to the scene.
    EXPECT_EQ(entries(), 1u);
}

// Tries two targets that cannot be written. Both must give false with no exception, and neither
// may add anything to the directory.
TEST_F(SceneFileTest, FailedWriteLeavesNothing) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}}})");
    // A directory already stands under the target's name, so no file can be put there. It is also
    // the one entry that the count at the end expects.
    std::filesystem::create_directories(dir_ / "taken.json");
    std::string error;
    EXPECT_FALSE(writeScene(*scene, (dir_ / "taken.json").string(), error));
    EXPECT_NE(error.find("taken.json"), std::string::npos) << error;
    // The parent directory "no" does not exist. The count after this shows that writeScene neither
    // creates it nor leaves a partial file.
    EXPECT_FALSE(writeScene(*scene, (dir_ / "no" / "s.json").string(), error));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SceneFileTest, UnreadableFileIsReported) {
    const std::string path = (dir_ / "missing.json").string();
    try {
        readScene(path);
        // Reached only if readScene returned for a path with nothing behind it, which must be an
        // exception and not an empty scene.
        ADD_FAILURE();
    } catch (const SceneError& e) {
        // The message has to hold the full path as it was passed in, so that a user can tell which
        // file failed.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace varnex
