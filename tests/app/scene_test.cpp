// The scene reader and writer: what a file sets, the errors a bad file gets (file, line and
// parameter), and the canonical file that reads back to the same maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/scene/map_params.h"
#include "app/scene/scene.h"
#include "host/curve_control.h"
#include "tests/app/scene_test_map.h"

namespace varnex {
namespace {

using namespace scenetest;

class SceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneTestMap(); }

    static std::unique_ptr<Scene> parse(const std::string& text) { return parseScene(text, "t.json"); }
    static SceneTestMap* map(const Scene& s, const std::string& name) {
        return static_cast<SceneTestMap*>(s.find(name));
    }
    static IParamBlock2* mainOf(const Scene& s, const std::string& name) { return map(s, name)->block(REF_MAIN); }
};

struct BadScene {
    const char* text;
    int line;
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
     {"object 1", "\"cone\" is not one of plane, box, sphere"}},
    {"{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"box\", \"handle\": 4},\n"
     "{\"type\": \"box\", \"handle\": 4}]}}",
     3, {"object 2", "handle 4 is taken"}},
};

TEST_F(SceneTest, BadScenesNameTheFileLineAndParameter) {
    for (const BadScene& c : kBadScenes) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            const std::string where = "t.json:" + std::to_string(c.line) + ":";
            EXPECT_EQ(msg.rfind(where, 0), 0u) << msg << "\n  expected line " << c.line << " in:\n" << c.text;
            for (const char* part : c.parts) EXPECT_NE(msg.find(part), std::string::npos) << msg << "\n  lacks: " << part;
        }
    }
}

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
    IParamBlock2* pb = mainOf(*scene, "a");
    EXPECT_EQ(pb->GetFloat(p_size), 12.5f);
    EXPECT_EQ(pb->GetInt(p_count), 4);
    EXPECT_EQ(pb->GetInt(p_style), 2);
    EXPECT_EQ(pb->GetInt(p_enabled), 0);
    EXPECT_EQ(pb->GetColor(p_color1), Color(0.25f, 0.5f, 1.0f));
    EXPECT_STREQ(pb->GetStr(p_label), "brick");
    ASSERT_EQ(pb->Count(p_weights), 3);
    EXPECT_EQ(pb->GetFloat(p_weights, 0, 2), 2.5f);
    EXPECT_EQ(pb->GetAColor(p_tint), AColor(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(pb->GetPoint3(p_offset), Point3(1, 2, 3));
    EXPECT_EQ(pb->GetInt(p_mode), 2);
    EXPECT_EQ(map(*scene, "a")->block(REF_MAPPING)->GetInt(m_seed), 99);
    EXPECT_EQ(map(*scene, "a")->block(REF_MAPPING)->GetInt(m_xyz_map), 1);
    EXPECT_EQ(map(*scene, "a")->block(REF_EXTRA)->GetInt(x_seed), 5);
    EXPECT_EQ(map(*scene, "a")->block(REF_EXTRA)->GetFloat(x_gain), 0.75f);
    EXPECT_EQ(pb->GetTexmap(p_map1), scene->find("b"));
    EXPECT_EQ(pb->GetTexmap(p_map2), nullptr);
    ASSERT_EQ(pb->Count(p_maps), 3);
    EXPECT_EQ(pb->GetTexmap(p_maps, 0, 2), scene->find("b"));
    EXPECT_EQ(pb->GetTexmap(p_maps, 0, 1), nullptr);
    auto* out = static_cast<TextureOutput*>(pb->GetReferenceTarget(p_output));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetParamBlock(0)->GetInt(texout_invert), 1);
    EXPECT_EQ(out->GetParamBlock(0)->GetFloat(texout_rgb_level), 2.0f);

    EXPECT_EQ(scene->renderMap(), scene->find("a"));
    EXPECT_EQ(scene->render.view, "box");
    EXPECT_EQ(scene->render.width, 64);
    EXPECT_EQ(scene->render.time, 960);
    EXPECT_EQ(scene->render.output, OutputKind::Bump);
    EXPECT_TRUE(scene->view().objects[0].realWorld);
}

TEST_F(SceneTest, AnimationKeysInTicksAndFrames) {
    const auto ticks = parse(R"({"maps": {"a": {"class": "SceneTestMap",
        "params": {"size": {"keys": [[0, 10], [4800, 20]]}, "color1": {"keys": [[0, [0, 0, 0]], [4800, [1, 0.5, 0]]]}}}}})");
    IParamBlock2* pb = mainOf(*ticks, "a");
    EXPECT_EQ(pb->NumKeys(p_size), 2);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 2400), 15.0f);
    EXPECT_FLOAT_EQ(pb->GetColor(p_color1, 2400).g, 0.25f);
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
    EXPECT_EQ(frames->render.time, 2400);
}

TEST_F(SceneTest, RenderMapIsTheOneRootWhenNotNamed) {
    const auto one = parse(R"({"maps": {"top": {"class": "SceneTestMap", "maps": {"map1": "sub"}},
                                        "sub": {"class": "SceneTestMap"}}})");
    EXPECT_EQ(one->renderMap(), one->find("top"));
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
    EXPECT_EQ(scene->render.view, "scene");
    const ViewDesc v = scene->view();
    EXPECT_TRUE(v.camera.orthographic);
    EXPECT_EQ(v.camera.orthoWidth, 120.0f);
    ASSERT_EQ(v.objects.size(), 3u);
    EXPECT_EQ(v.objects[0].handle, 9u);
    EXPECT_TRUE(v.objects[0].realWorld);
    EXPECT_EQ(v.objects[1].size.x, 20.0f);
    EXPECT_EQ(v.objects[1].mtlNum, 4);
    EXPECT_EQ(v.objects[2].size, Point3(30, 30, 30));
    ASSERT_EQ(v.lights.size(), 1u);
    EXPECT_TRUE(v.lights[0].point);
    EXPECT_EQ(v.background, Background::Checker);
    EXPECT_TRUE(v.inMtlEditor);
}

// Every parameter of every block, keys included, and the sub-maps by scene name.
void expectSameMaps(const Scene& a, const Scene& b) {
    ASSERT_EQ(a.maps().size(), b.maps().size());
    auto nameIn = [](const Scene& s, Texmap* m) {
        for (const auto& [n, t] : s.maps())
            if (t == m) return n;
        return std::string(m ? "?" : "");
    };
    for (size_t i = 0; i < a.maps().size(); ++i) {
        const auto& [name, ma] = a.maps()[i];
        Texmap* mb = b.find(name);
        ASSERT_NE(mb, nullptr) << name;
        const auto ba = paramBlocks(ma), bb = paramBlocks(mb);
        ASSERT_EQ(ba.size(), bb.size());
        for (size_t k = 0; k < ba.size(); ++k) {
            for (const ParamDef& d : ba[k]->GetDesc()->Params()) {
                const int base = baseType(d.type);
                const int n = isTab(d.type) ? ba[k]->Count(d.id) : 1;
                ASSERT_EQ(n, isTab(d.type) ? bb[k]->Count(d.id) : 1) << name << ' ' << d.int_name;
                for (int t = 0; t < n; ++t) {
                    if (base == TYPE_TEXMAP) {
                        EXPECT_EQ(nameIn(a, ba[k]->GetTexmap(d.id, 0, t)), nameIn(b, bb[k]->GetTexmap(d.id, 0, t)))
                            << name << ' ' << d.int_name;
                        continue;
                    }
                    if (base == TYPE_REFTARG) continue;
                    EXPECT_EQ(ba[k]->NumKeys(d.id, t), bb[k]->NumKeys(d.id, t)) << name << ' ' << d.int_name;
                    for (TimeValue time : {0, 1200, 4800, 9600}) {
                        ParamValue va, vb;
                        Interval iv = FOREVER;
                        ba[k]->GetParamValue(d.id, time, va, iv, t);
                        bb[k]->GetParamValue(d.id, time, vb, iv, t);
                        EXPECT_EQ(va.f, vb.f) << name << ' ' << d.int_name;
                        EXPECT_EQ(va.i, vb.i) << name << ' ' << d.int_name;
                        EXPECT_EQ(va.c, vb.c) << name << ' ' << d.int_name;
                        EXPECT_EQ(va.s, vb.s) << name << ' ' << d.int_name;
                    }
                }
            }
        }
        auto* oa = static_cast<TextureOutput*>(static_cast<SceneTestMap*>(ma)->refs[REF_OUTPUT]);
        auto* ob = static_cast<TextureOutput*>(static_cast<SceneTestMap*>(mb)->refs[REF_OUTPUT]);
        EXPECT_EQ(oa->GetParamBlock(0)->GetFloat(texout_rgb_offset), ob->GetParamBlock(0)->GetFloat(texout_rgb_offset));
        EXPECT_EQ(oa->GetParamBlock(0)->GetInt(texout_clamp), ob->GetParamBlock(0)->GetInt(texout_clamp));
    }
}

TEST_F(SceneTest, CanonicalTextReadsBackToTheSameMaps) {
    const auto scene = parse(R"({
      "maps": {
        "wall": { "class": "SceneTestMap",
                  "params": { "size": 0.1, "style": 1, "color1": {"keys": [[0, [0.1, 0.2, 0.3]], [4800, [1, 1, 1]]]},
                              "weights": [0.3333333, 7], "label": "a \"quoted\" name", "gain": 1e-7,
                              "tint": [0.1, 0.2, 0.3, 0.4], "output": {"rgbOffset": 0.2, "clamp": true},
                              "offset": {"keys": [[0, [1, 2, 3]], [960, [4, 5, 6]]]} },
                  "Mapping": { "xyz_map": "B", "seed": {"keys": [[0, 5], [4800, 50]]} },
                  "maps": { "map1": "brick", "map2": "brick", "maps": [null, "tiles"] } },
        "brick": { "class": "SceneTestMap", "params": { "2.seed": 11, "count": 9 } },
        "tiles": { "class": "SceneTestMap" }
      },
      "render": { "map": "wall", "view": "bake", "bakeSize": 12.5, "samples": 9, "depth": 16, "lit": false }
    })");
    const std::string text = sceneText(*scene);
    const auto back = parseScene(text, "canonical.json");
    expectSameMaps(*scene, *back);
    EXPECT_EQ(back->render.view, "bake");
    EXPECT_EQ(back->render.bakeSize, 12.5f);
    EXPECT_EQ(back->render.samples, 9);
    EXPECT_EQ(back->render.depth, 16);
    EXPECT_EQ(back->render.lit, std::optional<bool>(false));
    // Canonical: writing what was read gives the same text; defaults are not written.
    EXPECT_EQ(sceneText(*back), text);
    EXPECT_EQ(text.find("\"enabled\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"style\": \"Round\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"xyz_map\": \"B\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"size\": 0.1,"), std::string::npos) << text;
}

TEST_F(SceneTest, CanonicalTextOfACustomView) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}},
      "scene": {"camera": {"position": [10, -200, 30], "target": [0, 0, 5], "fov": 35},
                "objects": [{"type": "box", "size": [10, 20, 30], "position": [1, 2, 3], "mtlNum": 2},
                            {"type": "sphere", "radius": 7, "handle": 3, "name": "ball"}],
                "lights": [{"direction": [0, -1, 1]}], "ambient": [0.2, 0.2, 0.2]}})");
    const std::string text = sceneText(*scene);
    const auto back = parseScene(text, "canonical.json");
    EXPECT_EQ(sceneText(*back), text);
    const ViewDesc v = back->view();
    ASSERT_EQ(v.objects.size(), 2u);
    EXPECT_EQ(v.objects[0].position, Point3(1, 2, 3));
    EXPECT_EQ(v.objects[1].name, "ball");
    EXPECT_EQ(v.objects[1].handle, 3u);
    EXPECT_EQ(v.camera.fov, 35.0f);
}

class SceneFileTest : public SceneTest {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("varnex_scene_test_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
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
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SceneFileTest, FailedWriteLeavesNothing) {
    const auto scene = parse(R"({"maps": {"a": {"class": "SceneTestMap"}}})");
    std::filesystem::create_directories(dir_ / "taken.json");
    std::string error;
    EXPECT_FALSE(writeScene(*scene, (dir_ / "taken.json").string(), error));
    EXPECT_NE(error.find("taken.json"), std::string::npos) << error;
    EXPECT_FALSE(writeScene(*scene, (dir_ / "no" / "s.json").string(), error));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SceneFileTest, UnreadableFileIsReported) {
    const std::string path = (dir_ / "missing.json").string();
    try {
        readScene(path);
        ADD_FAILURE();
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace varnex
