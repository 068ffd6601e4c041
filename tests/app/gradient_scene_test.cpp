// The gradient map in scene files and in the renderer: key tables read from one "keys" list
// and written back canonically, the errors of a malformed key, node parameters by the name of
// an object or an animated helper, and the sources that need a real scene: particle age, the
// distance to a node, and light with the shadows the scene's objects cast.
#include <gtest/gtest.h>

#include "app/render/render_session.h"
#include "app/render/renderer.h"
#include "app/scene/key_table.h"
#include "app/scene/scene.h"
#include "host/core.h"
#include "maps/gradient/VarnexGradient.h"
#include "tests/common/map_test_support.h"

namespace varnex {
namespace {

// Fixture of the gradient scene tests: scenes are parsed from text in memory, and the helpers
// reach the gradient's main parameter block directly. The line breaks inside the texts matter,
// because the error tests compare the line number that a message begins with.
class GradientScene : public ::testing::Test {
protected:
    // Runs once for the suite. The lookup by name keeps the class from being added a second time
    // when something in the same process has already registered it.
    static void SetUpTestSuite() {
        maptest::attachedModule();
        if (!ClassDirectory::instance().findByName("VarnexGradient")) ClassDirectory::instance().add(GetVarnexGradientDesc());
    }
    // The name "t.json" only labels the text: it is the prefix the tests expect on every error
    // message, as in "t.json:3:".
    static std::unique_ptr<Scene> parse(const std::string& text) { return parseScene(text, "t.json"); }
    // The cast is unchecked, so the name must be that of a VarnexGradient in the scene; all maps
    // in these texts are of that class.
    static VarnexGradient* gradient(const Scene& s, const char* name = "g") {
        return static_cast<VarnexGradient*>(s.find(name));
    }
    static IParamBlock2* mainOf(const Scene& s) { return gradient(s)->GetParamBlockByID(gradient_params); }
    static std::string withKeys(const std::string& keys) {
        return "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\",\n\"keys\": " + keys + "},\n"
               "\"t\": {\"class\": \"VarnexGradient\"}}, \"render\": {\"map\": \"g\"}}";
    }
};

TEST_F(GradientScene, KeysFillTheThreeTables) {
    const auto scene = parse(withKeys(
        "[[0, [0, 0, 0, 1]], [1, [1, 1, 1]], [0.5, [1, 0, 0, 0.5], \"t\"], [{\"keys\": [[0, 0.2], [4800, 0.8]]}, [0, 0, 1]]]"));
    IParamBlock2* pb = mainOf(*scene);
    ASSERT_EQ(pb->Count(gradmain::positions), 4);
    EXPECT_EQ(pb->Count(gradmain::colors), 4);
    EXPECT_EQ(pb->Count(gradmain::submaps), 4);
    EXPECT_EQ(pb->GetAColor(gradmain::colors, 0, 1), AColor(1, 1, 1, 1));
    EXPECT_EQ(pb->GetAColor(gradmain::colors, 0, 2), AColor(1, 0, 0, 0.5f));
    EXPECT_EQ(pb->GetTexmap(gradmain::submaps, 0, 2), scene->find("t"));
    EXPECT_EQ(pb->GetTexmap(gradmain::submaps, 0, 3), nullptr);
    EXPECT_EQ(pb->GetFloat(gradmain::positions, 2400, 3), 0.5f);
    // The key model at a time follows the animated position.
    Interval v = FOREVER;
    gradient(*scene)->Update(4800, v);
    EXPECT_EQ(gradient(*scene)->keys.keyCount(), 4);
    EXPECT_EQ(gradient(*scene)->keys.sorted[2].position, 0.8f);
}

TEST_F(GradientScene, MalformedKeysAreNamed) {
    const struct { const char* keys; const char* message; } cases[] = {
        {"\n5", "\"keys\": a list of keys"},
        {"[[0, [0, 0, 0]],\n[1]]", "key 1: a key is [position, colour] or [position, colour, \"map\"], not a list of 1"},
        {"[[0, [0, 0, 0]],\n\"key\"]", "key 1: a key is"},
        {"[[0, [0, 0, 0]],\n[\"half\", [1, 1, 1]]]", "key 1: the position is a number, not a string"},
        {"[[0, [0, 0, 0]],\n[0.5, [1, 1]]]", "key 1: the colour is [r, g, b] or [r, g, b, a], not a list of 2"},
        {"[[0, [0, 0, 0]],\n[0.5, [1, 1, 1], 3]]", "key 1: the map is the name of a map (or null), not a number"},
        {"[[0, [0, 0, 0]],\n[0.5, [1, 1, 1], \"ghost\"]]", "parameter \"keys[1]\": no map named \"ghost\""},
        {"[[0, [0, 0, 0]],\n[1e39, [1, 1, 1]]]", "too large for a float"},
        {"[[0, [0, 0, 0]],\n[{\"keys\": [[0.5, 1]]}, [1, 1, 1]]]", "whole ticks"},
    };
    for (const auto& c : cases) {
        try {
            parse(withKeys(c.keys));
            ADD_FAILURE() << "accepted " << c.keys;
        } catch (const SceneError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("t.json:3:", 0), 0u) << m;
            EXPECT_NE(m.find("map \"g\""), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
    // A class without key tables has no "keys".
    EXPECT_THROW(parse("{\"maps\": {\"n\": {\"class\": \"VarnexGradient\"}, \"x\": {\"class\": \"VarnexGradient\", "
                       "\"Mapping\": {\"keys\": 1}}}}"),
                 SceneError);
    // An empty table leaves the two default ends.
    const auto empty = parse(withKeys("[]"));
    Interval v = FOREVER;
    gradient(*empty)->Update(0, v);
    EXPECT_EQ(gradient(*empty)->keys.keyCount(), 2);
}

// A key table holds at most MAX_KEYS keys, given as "keys" or as the tables themselves: at the
// bound it reads; one more is refused at the line of the first key past it.
TEST_F(GradientScene, AKeyTableHoldsAtMostTheBoundOfKeys) {
    // Repeats one key n times with a line break after each comma, so key i stands i lines below
    // the line where the list opens. The line number of the first key too many follows from this.
    const auto keyList = [](size_t n, const char* key) {
        std::string s = "[";
        for (size_t i = 0; i < n; ++i) s += std::string(i ? ",\n" : "") + key;
        return s + "]";
    };
    const auto tables = [](const std::string& list) {
        return "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\",\n\"params\": {\"positions\": " + list + "}}}}";
    };
    // The keys all share position 0.5: equal positions are accepted and each counts towards the
    // bound.
    const auto atBound = parse(withKeys(keyList(MAX_KEYS, "[0.5, [1, 0, 0]]")));
    EXPECT_EQ(mainOf(*atBound)->Count(gradmain::positions), static_cast<int>(MAX_KEYS));
    EXPECT_EQ(mainOf(*parse(tables(keyList(MAX_KEYS, "0.5"))))->Count(gradmain::positions), static_cast<int>(MAX_KEYS));

    // The first key past the bound stands on line 2 + MAX_KEYS.
    const std::string line = "t.json:" + std::to_string(2 + MAX_KEYS) + ": map \"g\", ";
    const std::string more = " has more than " + std::to_string(MAX_KEYS) + " keys";
    const struct { std::string text, message; } cases[] = {
        {withKeys(keyList(MAX_KEYS + 1, "[0.5, [1, 0, 0]]")), line + "\"keys\"" + more},
        {tables(keyList(MAX_KEYS + 1, "0.5")), line + "parameter \"positions\": the key table" + more},
    };
    // Here the whole expected message, line number included, must open the error text, not merely
    // occur in it.
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const SceneError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST_F(GradientScene, CanonicalTextRoundTrips) {
    const std::string text =
        "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\", \"keys\": [[0, [0, 0, 0, 1]], [1, [1, 1, 1, 1]], "
        "[0.5, [1, 0, 0, 1], \"t\"]], \"params\": {\"type\": \"Distance\", \"normalType\": \"To Object\", \"node\": "
        "\"probe\", \"interpolation\": \"Smooth\"}},\n\"t\": {\"class\": \"VarnexGradient\"}},\n"
        "\"scene\": {\"objects\": [{\"type\": \"sphere\", \"name\": \"ball\"}], \"helpers\": [{\"name\": \"probe\", "
        "\"position\": {\"keys\": [[0, [0, 0, 10]], [4800, [10, 0, 10]]]}, \"rotation\": [0, 90, 0]}],\n"
        "\"lights\": [{\"direction\": [0, 0, 1], \"shadows\": false}]}, \"render\": {\"map\": \"g\"}}";
    const auto scene = parse(text);
    const std::string canonical = sceneText(*scene);
    EXPECT_NE(canonical.find("\"keys\""), std::string::npos);
    // The separate tables must not appear next to the "keys" list, which already carries their
    // content.
    EXPECT_EQ(canonical.find("\"positions\""), std::string::npos);
    EXPECT_EQ(canonical.find("keyNum"), std::string::npos);  // the selected key's fields are not saved
    EXPECT_NE(canonical.find("\"node\": \"probe\""), std::string::npos);
    EXPECT_NE(canonical.find("\"shadows\": false"), std::string::npos);
    const auto back = parse(canonical);
    // The second writing is compared with the first, not with the hand-written text, whose layout
    // and spelled-out values need not be canonical. Writing must reach a fixed point after one
    // pass.
    EXPECT_EQ(sceneText(*back), canonical);
    IParamBlock2* pb = mainOf(*back);
    // References are compared with the maps and nodes of the scene read back, since each parse
    // builds objects of its own.
    EXPECT_EQ(pb->GetTexmap(gradmain::submaps, 0, 2), back->find("t"));
    EXPECT_EQ(toHostNode(pb->GetReferenceTarget(gradmain::node)), back->findNode("probe"));
}

TEST_F(GradientScene, NodesByNameAndTheirErrors) {
    const auto scene = parse(
        "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\", \"params\": {\"node\": \"ball\"}}},\n"
        "\"scene\": {\"objects\": [{\"type\": \"sphere\", \"name\": \"ball\", \"position\": [5, 6, 7]}],\n"
        "\"helpers\": [{\"name\": \"probe\", \"position\": {\"keys\": [[0, [0, 0, 0]], [100, [10, 0, 0]]]}}]}}");
    HostNode* ball = scene->findNode("ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetNodeTM(0).GetTrans(), Point3(5, 6, 7));
    EXPECT_EQ(toHostNode(mainOf(*scene)->GetReferenceTarget(gradmain::node)), ball);
    // Tick 50 lies halfway between the helper's keys at 0 and 100, so x is half of 10.
    EXPECT_EQ(scene->findNode("probe")->GetNodeTM(50).GetTrans(), Point3(5, 0, 0));
    // Each case states its line, which depends on where its text breaks; a new case must set both
    // together. The only helper in the unnamed case is reported as "helper 1", whereas key numbers
    // in the key errors start at 0.
    const struct { const char* text; int line; const char* message; } bad[] = {
        {"{\"maps\": {\"g\": {\"class\": \"VarnexGradient\",\n\"params\": {\"node\": \"nowhere\"}}}}", 2,
         "no node named \"nowhere\" (the scene names no objects or helpers)"},
        {"{\"maps\": {\"g\": {\"class\": \"VarnexGradient\",\n\"params\": {\"node\": 4}}}}", 2, "expects the name of a node"},
        {"{\"maps\": {\"g\": {\"class\": \"VarnexGradient\"}}, \"scene\": {\"objects\": [{\"type\": \"sphere\", \"name\": "
         "\"a\"}],\n\"helpers\": [{\"name\": \"a\"}]}}", 2, "the name \"a\" is taken"},
        {"{\"maps\": {\"g\": {\"class\": \"VarnexGradient\"}}, \"scene\": {\"objects\": [{\"type\": \"sphere\"}],\n\"helpers\": [{\"position\": [0, 0, 0]}]}}", 2,
         "helper 1 needs a \"name\""},
        {"{\"maps\": {\"g\": {\"class\": \"VarnexGradient\"}}, \"scene\": {\"objects\": [{\"type\": \"sphere\"}], \"helpers\": [{\"name\": \"h\",\n"
         "\"position\": [0, 0]}]}}", 2, "expects [x, y, z] or"},
    };
    for (const auto& b : bad) {
        try {
            parse(b.text);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const SceneError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("t.json:" + std::to_string(b.line) + ":", 0), 0u) << m;
            EXPECT_NE(m.find(b.message), std::string::npos) << m;
        }
    }
}

// Renders the scene's view of the gradient at time t and answers the image.
Image renderScene(Scene& scene, TimeValue t, int size = 64) {
    // The time is set on the host's global interface and stays set after the call, so a test that
    // renders at several times gets the right one only because each call sets it again.
    GetCOREInterface()->SetTime(t);
    Interval v = FOREVER;
    // Every map is brought to time t before anything is sampled, submaps included. The interval is
    // passed along only because Update requires one; its result is not used.
    for (const auto& [n, m] : scene.maps()) m->Update(t, v);
    const RenderView view(scene.view(), size, size, t);
    RenderSettings settings;
    settings.width = settings.height = size;
    settings.time = t;
    // Without the renderer's own lighting, a pixel shows the gradient's colour itself, so the
    // tests can compare it with numbers worked out by hand.
    settings.lit = false;
    Texmap* map = scene.renderMap();
    const TexmapShader shader(map);
    // The session is a named object so that it lasts until render has returned; a temporary would
    // be destroyed at the end of its own line.
    const RenderSession session(map, t, view.desc().inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
    return render(view, shader, settings);
}

TEST_F(GradientScene, ParticleAgeThroughTheRenderer) {
    // One particle born at 0 living 4800 ticks, seen at 1200: a quarter of its life.
    const auto scene = parse(
        "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\", \"params\": {\"type\": \"Particle Age\"}}},\n"
        "\"scene\": {\"camera\": {\"position\": [0, -100, 0]}, \"objects\": [{\"type\": \"particles\", \"size\": 30, "
        "\"life\": 4800, \"particles\": [{\"position\": [0, 0, 0], \"birth\": 0, \"life\": 4800, \"size\": 30}]}]}}");
    const Image img = renderScene(*scene, 1200, 32);
    // Age 1200 of a life of 4800 is 0.25, which the default black to white ramp shows as the same
    // grey. Pixel 16 of 32 is at the middle, where the particle is.
    EXPECT_NEAR(img.at(16, 16, 0), 0.25f, 1e-5f);
    EXPECT_EQ(img.at(0, 0, 3), 0.0f);  // nothing at the corner
}

TEST_F(GradientScene, DistanceToAnAnimatedHelper) {
    // An orthographic view of a plane at z = 0; the helper moves along X. The range maps 0..100
    // units to the ramp: the point under the helper is black, 50 units off mid grey.
    const auto scene = parse(
        "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\", \"params\": {\"type\": \"Distance\", \"normalType\": "
        "\"To Object\", \"node\": \"h\", \"rangeMax\": 100}}},\n"
        "\"scene\": {\"camera\": {\"type\": \"orthographic\", \"position\": [0, 0, 100], \"up\": [0, 1, 0], \"width\": 200},\n"
        "\"objects\": [{\"type\": \"plane\", \"size\": [400, 400, 0]}],\n"
        "\"helpers\": [{\"name\": \"h\", \"position\": {\"keys\": [[0, [0, 0, 0]], [4800, [50, 0, 0]]]}}]}}");
    // The view is 200 units wide over 64 pixels, 3.125 units each, so column 48 lies 16 columns or
    // 50 units towards +X from column 32. The tolerance of 0.03, 3 units of the range, absorbs the
    // offset of the sample within its pixel.
    const Image at0 = renderScene(*scene, 0, 64);
    EXPECT_NEAR(at0.at(32, 32, 0), 0.0f, 0.03f);
    EXPECT_NEAR(at0.at(48, 32, 0), 0.5f, 0.03f);
    // By tick 4800 the helper has moved to x = 50, so the two columns exchange their values.
    const Image at1 = renderScene(*scene, 4800, 64);
    EXPECT_NEAR(at1.at(48, 32, 0), 0.0f, 0.03f);
    EXPECT_NEAR(at1.at(32, 32, 0), 0.5f, 0.03f);
}

TEST_F(GradientScene, LightingShowsTheShadowsObjectsCast) {
    // A sphere 50 above a plane, the light at 45 degrees toward +X: its shadow falls round
    // x = -50, while x = +50 is lit at cos 45. Seen from straight above, orthographic.
    const std::string text =
        "{\"maps\": {\"g\": {\"class\": \"VarnexGradient\", \"params\": {\"type\": \"Lighting (shadow/light)\"}}},\n"
        "\"scene\": {\"camera\": {\"type\": \"orthographic\", \"position\": [0, 0, 300], \"up\": [0, 1, 0], \"width\": 200},\n"
        "\"objects\": [{\"type\": \"plane\", \"size\": [400, 400, 0]}, {\"type\": \"sphere\", \"radius\": 20, "
        "\"position\": [0, 0, 50]}],\n"
        "\"lights\": [{\"direction\": [1, 0, 1]SHADOWS}], \"ambient\": [0, 0, 0]}}";
    // Works on a copy of the text, so it can be called repeatedly. The 7 is the length of the
    // placeholder, and the search is case-sensitive, so the "shadow" in the type name is not hit.
    auto withShadows = [&](const std::string& s) {
        std::string t = text;
        t.replace(t.find("SHADOWS"), 7, s);
        return parse(t);
    };
    const auto shadowed = withShadows("");
    const Image img = renderScene(*shadowed, 0, 64);
    // The plane's normal (0, 0, 1) and the light direction (1, 0, 1) / sqrt(2) give 1 / sqrt(2) =
    // 0.7071. Column 48 is x = 50, clear of the sphere, which hides only x from -20 to 20.
    EXPECT_NEAR(img.at(48, 32, 0), 0.70710677f, 1e-3f);
    // Column 16 is x = -50, the middle of the shadow. With the ambient light at zero nothing else
    // adds to it, hence the tight tolerance.
    EXPECT_NEAR(img.at(16, 32, 0), 0.0f, 1e-6f);
    const auto open = withShadows(", \"shadows\": false");
    const Image free = renderScene(*open, 0, 64);
    // The same point is fully lit once the light casts no shadows, which shows that the zero above
    // came from the sphere and not from the angle of the light.
    EXPECT_NEAR(free.at(16, 32, 0), 0.70710677f, 1e-3f);
}

}  // namespace
}  // namespace varnex
