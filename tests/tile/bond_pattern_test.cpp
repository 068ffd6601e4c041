/*
 * Feeds texts, preset numbers and hand-filled lists to a TilePattern and compares the rows,
 * heights and totals it then holds with literal values. Most pattern tests pass through
 * expectRows, which recomputes the totals from the expected rows, so the tables carry no totals of
 * their own. The remaining tests check the table of style names against the preset numbering, and
 * the reading of single number fields against a standard string stream. Each test builds its own
 * pattern, so no state passes between them and their order does not matter.
 */
#include "maps/tile/bond_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace varnex {
namespace {

struct Row {
    float offset;
    float height;
    std::vector<float> widths;
};

// Pattern contents match exactly: every value is read from a short decimal text.
void expectRows(const TilePattern& p, const std::vector<Row>& expected, const std::string& what) {
    // The size checks must be fatal because the loop below indexes both lists. A fatal failure
    // only leaves this helper, so the calling test goes on with its next case.
    ASSERT_EQ(p.rows.size(), expected.size()) << what;
    ASSERT_EQ(p.heights.size(), expected.size()) << what;
    // Totals are summed in float and in list order, as the pattern is expected to do, which is
    // what allows exact comparison here.
    float totalHeight = 0.0f;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.rows[i].offset, expected[i].offset) << what << " row " << i;
        EXPECT_EQ(p.heights[i], expected[i].height) << what << " row " << i;
        EXPECT_EQ(p.rows[i].widths, expected[i].widths) << what << " row " << i;
        float totalWidth = 0.0f;
        for (float w : expected[i].widths) totalWidth += w;
        EXPECT_EQ(p.rows[i].totalWidth, totalWidth) << what << " row " << i;
        totalHeight += expected[i].height;
    }
    EXPECT_EQ(p.totalHeight, totalHeight) << what;
}

// The rows are those left in the pattern after the call, also when complete is false.
struct ParseCase {
    const char* text;
    bool complete;
    std::vector<Row> rows;
};

TEST(BondPattern, ParsesTexts) {
    // A row needs an offset, a height and at least one width. Parsing stops at the first row with
    // fewer: "0,1,1/.5,1/2,2,2" keeps row 0, fails on the two fields of row 1 and never adds the
    // full row after it. Empty pieces between commas are skipped, so "0,,1,,1" still has three
    // fields, while a field without a number, such as "abc", counts as 0.
    const ParseCase cases[] = {
        {"0,1,1/.5,.5,1", true, {{0.0f, 1.0f, {1.0f}}, {0.5f, 0.5f, {1.0f}}}},
        {"0,1,1/", true, {{0.0f, 1.0f, {1.0f}}}},
        {"/0,1,1/", true, {{0.0f, 1.0f, {1.0f}}}},
        {"0,1,1//.5,1,1", true, {{0.0f, 1.0f, {1.0f}}, {0.5f, 1.0f, {1.0f}}}},
        {"0,1", false, {}},
        {"0,1,1/.5,1", false, {{0.0f, 1.0f, {1.0f}}}},
        {"0,1,1/.5,1/2,2,2", false, {{0.0f, 1.0f, {1.0f}}}},
        {" 0 , 1 , 1 , .5 ", true, {{0.0f, 1.0f, {1.0f, 0.5f}}}},
        {"0,,1,,1", true, {{0.0f, 1.0f, {1.0f}}}},
        {",,0,1,1,,", true, {{0.0f, 1.0f, {1.0f}}}},
        {"1e-1,1,2", true, {{0.1f, 1.0f, {2.0f}}}},
        {"-.25,1,1", true, {{-0.25f, 1.0f, {1.0f}}}},
        {"1x,2 cm,3;4", true, {{1.0f, 2.0f, {3.0f}}}},
        {"abc,1,-,2", true, {{0.0f, 1.0f, {0.0f, 2.0f}}}},
        {"0,-1,0,-2", true, {{0.0f, -1.0f, {0.0f, -2.0f}}}},
        {"\t0\n,\r1\v,\f1", true, {{0.0f, 1.0f, {1.0f}}}},
        {"", true, {}},
        {"///,,,/", false, {}},
        {" / ", false, {}},
    };
    for (const ParseCase& c : cases) {
        TilePattern p;
        EXPECT_EQ(p.parsePattern(c.text), c.complete) << c.text;
        expectRows(p, c.rows, c.text);
    }
}

// The later texts have fewer rows and widths than the first, so anything left over from an earlier
// parse would show. A failed parse also discards the old rows.
TEST(BondPattern, ParseReplacesThePattern) {
    TilePattern p;
    p.parsePattern("0,1,1,1/0.5,2,3");
    p.parsePattern("0.25,3,2");
    expectRows(p, {{0.25f, 3.0f, {2.0f}}}, "second parse");
    p.parsePattern("0,1");
    expectRows(p, {}, "failed parse");
}

// Null counts as an empty text: the call succeeds and the row parsed before it is gone.
TEST(BondPattern, NullTextIsEmpty) {
    TilePattern p;
    p.parsePattern("0,1,1");
    EXPECT_TRUE(p.parsePattern(static_cast<const char*>(nullptr)));
    expectRows(p, {}, "null");
}

TEST(BondPattern, DefaultTextTotals) {
    TilePattern p;
    p.parsePattern(kDefaultPatternText);
    EXPECT_EQ(p.totalHeight, 1.5f);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].totalWidth, 1.0f);
    EXPECT_EQ(p.rows[1].totalWidth, 1.0f);
}

TEST(BondPattern, FreshPatternIsEmpty) {
    const TilePattern p;
    EXPECT_TRUE(p.rows.empty());
    EXPECT_TRUE(p.heights.empty());
    EXPECT_EQ(p.totalHeight, 0.0f);
}

// Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and the sum in list order is 0,
// whereas adding the two large values first would give 1. Row 1 has no widths and must total 0.
TEST(BondPattern, ComputeTotalsSumsInListOrder) {
    TilePattern p;
    p.heights = {1e8f, 1.0f, -1e8f};
    p.rows.resize(3);
    p.rows[0].widths = {0.1f, 0.2f, 0.3f};
    p.computeTotals();
    EXPECT_EQ(p.totalHeight, (1e8f + 1.0f) + -1e8f);
    EXPECT_EQ(p.rows[0].totalWidth, (0.1f + 0.2f) + 0.3f);
    EXPECT_EQ(p.rows[1].totalWidth, 0.0f);
}

// Offsets and widths of every preset, heights all 1.
TEST(BondPattern, Presets) {
    // These four equal rows end both the third and the fourth preset, each after a different first
    // row.
    const std::vector<Row> four = {{-0.5f, 1, {1}}, {-0.5f, 1, {1}}, {-0.5f, 1, {1}}, {-0.5f, 1, {1}}};
    std::vector<Row> flemishStretcher = {{0.25f, 1, {1, 0.5f}}};
    flemishStretcher.insert(flemishStretcher.end(), four.begin(), four.end());
    std::vector<Row> common = {{0.25f, 1, {0.5f}}};
    common.insert(common.end(), four.begin(), four.end());
    const std::vector<std::vector<Row>> expected = {
        {{0, 1, {1}}},
        {{0, 1, {1}}, {0.5f, 1, {1}}},
        flemishStretcher,
        common,
        {{0, 1, {1, 0.5f}}, {0.75f, 1, {1, 0.5f}}},
        {{0, 1, {1, 1, 0.5f}}, {1.25f, 1, {1, 1, 0.5f}}},
        {{0, 1, {1, 1, 1, 0.5f}}, {1.75f, 1, {1, 1, 1, 0.5f}}},
        {{0.25f, 1, {0.5f}}, {0, 1, {1}}},
        {{0, 1, {1}}, {-0.25f, 1, {0.5f}}, {-0.25f, 1, {1}}, {-0.25f, 1, {0.5f}}},
        {{0, 1, {0.5f}}, {-0.25f, 1, {0.5f}}, {-0.25f, 1, {1}}, {-0.25f, 1, {1}}},
    };
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kBondPresetCount));
    for (int i = 0; i < kBondPresetCount; ++i) {
        TilePattern p;
        p.setPreset(i);
        expectRows(p, expected[static_cast<std::size_t>(i)], "preset " + std::to_string(i));
    }
}

// There are ten presets, so -1 and 10 lie just outside the valid range of 0 to 9.
TEST(BondPattern, PresetOutOfRangeKeepsPattern) {
    for (int index : {-1, 10, 1000}) {
        TilePattern p;
        p.parsePattern("0.5,2,3");
        p.setPreset(index);
        expectRows(p, {{0.5f, 2.0f, {3.0f}}}, "index " + std::to_string(index));
    }
}

TEST(BondPattern, StyleNames) {
    const char* const expected[kBondStyleCount] = {
        "Custom (See the text field below)", "Herringbone", "Stack Bond", "Stretcher Bond",
        "Flemish Stretcher Bond", "Common Bond", "Flemish Bond", "Monk Bond",
        "Flemish Garden Wall Bond", "English Bond", "English Cross Bond",
        "Double English Cross Bond",
    };
    for (int i = 0; i < kBondStyleCount; ++i) EXPECT_STREQ(bondStyleNames[i], expected[i]) << i;
    // Presets fill the end of the style list, so a style number less kFirstPresetStyle is a preset
    // index: with 12 names and 10 presets, the first preset is style 2.
    EXPECT_EQ(kFirstPresetStyle + kBondPresetCount, kBondStyleCount);
}

struct FieldCase {
    const char* field;
    float value;
};

// Stream extraction of a double: the longest number at the front, an incomplete one reads 0.
TEST(BondPattern, ReadsFieldsLikeStreamExtraction) {
    const float inf = std::numeric_limits<float>::infinity();
    const FieldCase cases[] = {
        {"1", 1.0f},          {"  1", 1.0f},      {"1 ", 1.0f},       {"1x", 1.0f},
        {".5", 0.5f},         {"-.25", -0.25f},   {"+.5", 0.5f},      {"1.", 1.0f},
        {"1.5.5", 1.5f},      {"1e-1", 0.1f},     {"2E+2", 200.0f},   {"1e5.3", 1e5f},
        {"0x10", 0.0f},       {"007", 7.0f},      {"1 2", 1.0f},      {"-0", -0.0f},
        {"1e400", inf},       {"-1e400", -inf},   {"1e-400", 0.0f},   {"1e39", inf},
        {"0.000001e-399", 0.0f},
        {"", 0.0f},           {"abc", 0.0f},      {"-", 0.0f},        {".", 0.0f},
        {"+-1", 0.0f},        {"- 1", 0.0f},      {".e1", 0.0f},      {"e1", 0.0f},
        {"inf", 0.0f},        {"nan", 0.0f},      {"1e", 0.0f},       {"1e+", 0.0f},
        {"1ex", 0.0f},
    };
    for (const FieldCase& c : cases) {
        const float v = readPatternField(c.field);
        EXPECT_EQ(v, c.value) << '"' << c.field << '"';
        // -0.0 compares equal to 0.0, so the sign needs its own check.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << '"' << c.field << '"';
        std::istringstream in{std::string(c.field)};
        // On an empty field the extraction gives up before storing anything, so the comparison
        // relies on this starting 0.
        double streamed = 0.0;
        in >> streamed;
        // For "1e400" the stream stores the largest double, which becomes infinity only when
        // narrowed to float. "1e39" fits a double and overflows in the same narrowing.
        EXPECT_EQ(v, static_cast<float>(streamed)) << '"' << c.field << '"';
    }
}

// Neither the digit count nor the exponent alone may decide the result: 5000 zeros after the point
// and the exponent 5000 cancel, leaving 0.1.
TEST(BondPattern, ReadsLongNumbers) {
    EXPECT_EQ(readPatternField(std::string(5000, '0') + "1.5"), 1.5f);
    EXPECT_EQ(readPatternField("0." + std::string(5000, '0') + "1e5000"), 0.1f);
    EXPECT_EQ(readPatternField(std::string(400, '9')), std::numeric_limits<float>::infinity());
}

// The text ends in a slash, which must not add a row. The height total stays exact because whole
// numbers this small have exact float values.
TEST(BondPattern, ManyRows) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "0,1,1,2/";
    TilePattern p;
    EXPECT_TRUE(p.parsePattern(text));
    ASSERT_EQ(p.rows.size(), 5000u);
    EXPECT_EQ(p.totalHeight, 5000.0f);
    EXPECT_EQ(p.rows.back().totalWidth, 3.0f);
}

}  // namespace
}  // namespace varnex
