// The varnex tool against hostile scenes and conditions: sub-map chains as deep as a render
// evaluates, with the plug-ins' own maps, and values at the very ends of their ranges.
#include <string>

#include "app/render/renderer.h"
#include "tests/app/tool_run.h"

namespace {

using ToolHostileTest = ToolTest;

// A chain of n maps cycling through the classes of the plug-ins, each evaluating the next
// through its first sub-map slot.
std::string mixedChain(int n) {
    const char* const classes[] = {"VarnexNoise", "VarnexWood", "VarnexTile", "VarnexMapping"};
    std::string s = "{\"maps\": {";
    for (int i = 0; i < n; ++i) {
        s += std::string(i ? ",\n" : "\n") + "\"m" + std::to_string(i) + "\": {\"class\": \"" + classes[i % 4] + "\"";
        if (i + 1 < n) s += ", \"maps\": {\"map1\": \"m" + std::to_string(i + 1) + "\"}";
        s += "}";
    }
    return s + "},\n\"render\": {\"map\": \"m0\", \"view\": \"plane\", \"width\": 16, \"height\": 16}}";
}

TEST_F(ToolHostileTest, TheDeepestChainAReaderAcceptsRenders) {
    write("deep.json", mixedChain(varnex::MAX_MAP_DEPTH));
    const ToolRun r = run("render '" + path("deep.json") + "' -o '" + path("deep.png") + "'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(path("deep.png")));

    write("deeper.json", mixedChain(varnex::MAX_MAP_DEPTH + 1));
    const ToolRun past = run("render '" + path("deeper.json") + "' -o '" + path("deeper.png") + "'");
    EXPECT_EQ(past.code, 1) << past.output;
    EXPECT_NE(past.output.find("is deeper than the " + std::to_string(varnex::MAX_MAP_DEPTH) + " a render evaluates"),
              std::string::npos)
        << past.output;
    EXPECT_FALSE(fs::exists(path("deeper.png")));
}

// The canonical text writes the shortest decimal of each float; a value at a bound that a
// double cannot hold exactly (the wood's least size, 0.001f) reads back.
TEST_F(ToolHostileTest, ValuesAtAFloatBoundReadBack) {
    write("w.json", "{\"maps\": {\"w\": {\"class\": \"VarnexWood\", \"params\": {\"size\": 0.001}}}}");
    const ToolRun once = run("scene '" + path("w.json") + "' -o '" + path("w1.json") + "'");
    ASSERT_EQ(once.code, 0) << once.output;
    const ToolRun twice = run("scene '" + path("w1.json") + "' -o -");
    EXPECT_EQ(twice.code, 0) << twice.output;
    EXPECT_EQ(twice.output, bytes(path("w1.json")));
    EXPECT_NE(twice.output.find("\"size\": 0.001"), std::string::npos) << twice.output;
}

}  // namespace
