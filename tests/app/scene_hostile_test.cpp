// The scene reader against hostile files: long tokens, deep nesting, long chains of
// sub-maps, many maps, values that would not read back, and names that hold control
// characters. Large inputs are made here, never kept as files.
#include <gtest/gtest.h>

#include <string>

#include "app/scene/scene.h"
#include "tests/app/scene_test_map.h"

namespace varnex {
namespace {

using namespace scenetest;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class SceneHostileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneTestMap(); }

    // The message of the error a text gets; empty when it reads.
    static std::string errorOf(const std::string& text) {
        try {
            parseScene(text, "t.json");
        } catch (const SceneError& e) {
            return e.what();
        }
        return {};
    }

    // Maps m0 .. m(n-1), each but the last with the next as its sub-map.
    static std::string chain(int n) {
        std::string s = "{\"maps\": {";
        for (int i = 0; i < n; ++i) {
            s += std::string(i ? ",\n" : "\n") + "\"m" + std::to_string(i) + "\": {\"class\": \"SceneTestMap\"";
            if (i + 1 < n) s += ", \"maps\": {\"map1\": \"m" + std::to_string(i + 1) + "\"}";
            s += "}";
        }
        return s + "}}";
    }
};

struct Hostile {
    const char* what;
    std::string text;
    const char* start;  // the message starts so: file, line and column
    const char* part;
};

// Messages stay short whatever the size of the token at fault, and the place is that of the
// fault, not of the parser's last line.
TEST_F(SceneHostileTest, SyntaxErrorsOfLongTokensNameTheirPlaceInAShortMessage) {
    const Hostile cases[] = {
        {"blank lines, then a stray character", std::string(3400, '\n') + "x", "t.json:3401:1: not valid JSON", "invalid literal"},
        {"an unterminated string", "{\"maps\": \"" + std::string(30000, 'a'), "t.json:1:", "missing closing quote"},
        {"a number too large for a double", "{\"varnex\": 1,\n \"maps\": 1e999}", "t.json:2:10: not valid JSON", "1e999"},
        {"a very long number too large for a double", "{\n\"maps\": 9" + std::string(100000, '9') + "}", "t.json:2:9:",
         "number overflow"},
        {"a key too long, then nothing", "{\"" + std::string(50000, 'k') + "\":", "t.json:1:", "not valid JSON"},
    };
    for (const Hostile& c : cases) {
        const std::string msg = errorOf(c.text);
        EXPECT_EQ(msg.rfind(c.start, 0), 0u) << c.what << ": " << msg.substr(0, 200);
        EXPECT_NE(msg.find(c.part), std::string::npos) << c.what << ": " << msg.substr(0, 200);
        EXPECT_LT(msg.size(), 200u) << c.what;
    }
}

TEST_F(SceneHostileTest, NestingPastTheLimitIsRefused) {
    const int limit = LocatedJson::MAX_NESTING;
    for (const std::string& deep : {std::string(200000, '['), std::string(limit + 1, '[') + std::string(limit + 1, ']'),
                                    "{\"maps\": " + repeat("{\"a\": ", 100000)}) {
        const std::string msg = errorOf(deep);
        EXPECT_EQ(msg.rfind("t.json:1:", 0), 0u) << msg;
        EXPECT_NE(msg.find("nest deeper than " + std::to_string(limit) + " levels"), std::string::npos) << msg;
    }
    // At the limit the text parses; the reader then names what is wrong with it.
    const std::string atLimit = errorOf(std::string(limit, '[') + std::string(limit, ']'));
    EXPECT_NE(atLimit.find("a scene is a JSON object, not"), std::string::npos) << atLimit;
    // A long value at the wrong place is named by its kind, not printed.
    const std::string big = "{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"color1\": [" +
                            repeat("1, ", 60000) + "1]}}}}";
    const std::string msg = errorOf(big);
    EXPECT_NE(msg.find("expects a colour [r, g, b], not a list"), std::string::npos) << msg.substr(0, 200);
    EXPECT_LT(msg.size(), 200u);
}

TEST_F(SceneHostileTest, SubMapChainsReadUpToTheDepthARenderEvaluates) {
    const auto scene = parseScene(chain(MAX_MAP_DEPTH), "t.json");
    EXPECT_EQ(scene->maps().size(), static_cast<size_t>(MAX_MAP_DEPTH));
    EXPECT_EQ(scene->renderMap(), scene->find("m0"));
    EXPECT_EQ(static_cast<SceneTestMap*>(scene->find("m998"))->refs[REF_MAP1], scene->find("m999"));

    // Past the limit, and far past it (a recursive search would overflow the stack), the
    // error names the depth and the first maps of the chain at the top of the chain.
    for (int n : {MAX_MAP_DEPTH + 1, 30000}) {
        const std::string msg = errorOf(chain(n));
        EXPECT_EQ(msg.rfind("t.json:2: map \"m0\", parameter \"map1\": a chain of " + std::to_string(n) +
                                " maps (m0 -> m1 -> m2 -> m3 -> m4 -> ...) is deeper than the " +
                                std::to_string(MAX_MAP_DEPTH) + " a render evaluates", 0),
                  0u)
            << msg;
    }
    // A cycle at the end of a long chain is found without recursion.
    std::string cycle = chain(30000);
    cycle.replace(cycle.rfind("\"class\": \"SceneTestMap\"}"), 24,
                  "\"class\": \"SceneTestMap\", \"maps\": {\"map2\": \"m29998\"}}");
    const std::string msg = errorOf(cycle);
    EXPECT_NE(msg.find("map \"m29999\", parameter \"map2\": reference cycle m29998 -> m29999 -> m29998"),
              std::string::npos)
        << msg.substr(0, 300);
}

// Sub-maps are assigned leaves first: a change announced by one assignment reaches only the
// maps that hold the changed one, never the chain of maps above it.
TEST_F(SceneHostileTest, BuildingAChainAnnouncesEachChangeOnce) {
    for (int n : {100, 800}) {
        SceneTestMap::messages = 0;
        const auto scene = parseScene(chain(n), "t.json");
        EXPECT_LT(SceneTestMap::messages, 8L * n) << n << " maps";
    }
}

TEST_F(SceneHostileTest, ManyMapsRead) {
    std::string s = "{\"maps\": {";
    constexpr int N = 20000;
    for (int i = 0; i < N; ++i) {
        s += std::string(i ? "," : "") + "\"m" + std::to_string(i) + "\": {\"class\": \"SceneTestMap\"";
        if (i > 0) s += ", \"maps\": {\"map1\": \"m" + std::to_string(i / 2) + "\"}";
        s += "}";
    }
    s += "}, \"render\": {\"map\": \"m" + std::to_string(N - 1) + "\"}}";
    const auto scene = parseScene(s, "t.json");
    ASSERT_EQ(scene->maps().size(), static_cast<size_t>(N));
    EXPECT_EQ(static_cast<SceneTestMap*>(scene->find("m19999"))->refs[REF_MAP1], scene->find("m9999"));
    const std::string text = sceneText(*scene);
    EXPECT_EQ(sceneText(*parseScene(text, "canonical.json")), text);
}

// Values that the canonical text could not write back, or that would be stored otherwise
// than the file says, are refused where they stand.
TEST_F(SceneHostileTest, ValuesThatWouldNotReadBackAreRefused) {
    const auto params = [](const std::string& p) {
        return "{\"maps\": {\"a\": {\"class\": \"SceneTestMap\",\n\"params\": {" + p + "}}}}";
    };
    const Hostile cases[] = {
        {"colour component", params("\"color1\": [1e300, 0, 0]"), "t.json:2:", "\"color1\": [1e+300,0,0] has a component too large for a float"},
        {"alpha component", params("\"tint\": [0, 0, 0, -1e39]"), "t.json:2:", "\"tint\": [0,0,0,-1e+39] has a component"},
        {"point component", params("\"offset\": {\"keys\": [[0, [0, 4e38, 0]]]}"), "t.json:2:", "too large for a float"},
        {"camera position", "{\"maps\": {\"a\": {\"class\": \"SceneTestMap\"}},\n\"scene\": {\"objects\": [{\"type\": \"box\"}],\n"
                            "\"camera\": {\"position\": [0, 0, 1e300]}}}", "t.json:3:", "camera \"position\""},
        {"NUL in a text", params("\"label\": \"ab\\u0000cd\""), "t.json:2:", "parameter \"label\": a text cannot hold a NUL"},
        {"whole number past 32 bits", params("\"style\": 4294967296"), "t.json:2:", "4294967296 is out of range"},
        {"unbounded whole number past 32 bits", params("\"Mapping.xyz_map\": 1099511627776"), "t.json:2:", "out of range"},
    };
    for (const Hostile& c : cases) {
        const std::string msg = errorOf(c.text);
        EXPECT_EQ(msg.rfind(c.start, 0), 0u) << c.what << ": " << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << c.what << ": " << msg;
    }
}

// Whatever a name holds, a message shows it escaped: an escape sequence in a map name must
// not reach the terminal.
TEST_F(SceneHostileTest, ControlCharactersInNamesAreEscapedInMessages) {
    const Hostile cases[] = {
        {"unknown class", "{\"maps\": {\"\\u001b[2J\": {\"class\": \"\\u001b]0;x\\u0007\"}}}", "t.json:1:",
         "map \"\\u001b[2J\": unknown class \"\\u001b]0;x\\u0007\""},
        {"unknown key", "{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"\\r\\u009b2J\": 1}}}", "t.json:1:",
         "unknown key \"\\r\\u009b2J\""},
        {"cycle", "{\"maps\": {\"\\n\": {\"class\": \"SceneTestMap\", \"maps\": {\"map1\": \"\\n\"}}}}", "t.json:1:",
         "reference cycle \\n -> \\n"},
        {"text value", "{\"maps\": {\"a\": {\"class\": \"SceneTestMap\", \"params\": {\"size\": \"\\u001b[31m\"}}}}", "t.json:1:",
         "not \"\\u001b[31m\""},
        {"stray control character", "{\"maps\": \"\x1b[2J\"}", "t.json:1:", "not valid JSON"},
    };
    for (const Hostile& c : cases) {
        const std::string msg = errorOf(c.text);
        EXPECT_EQ(msg.rfind(c.start, 0), 0u) << c.what << ": " << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << c.what << ": " << msg;
        for (char ch : msg) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << c.what << ": " << msg;
        EXPECT_EQ(msg.find("\xc2\x9b"), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace varnex
