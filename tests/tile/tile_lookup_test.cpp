#include "maps/tile/tile_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "maps/tile/bond_pattern.h"
#include "noise/gradient_noise.h"

namespace varnex {
namespace {

// Single-precision slack for values computed from a handful of float operations.
constexpr float kTol = 2e-6f;

// A map's bond pattern and the record pointing at it: tile 4 by 2, mortar 0.1, soften
// "Round" 0.1, round corners 0.1, no variation, no tile mapping.
class TileLookup : public ::testing::Test {
protected:
    void useStyle(int style) {
        params.style = style;
        if (style >= kFirstPresetStyle) pattern.setPreset(style - kFirstPresetStyle);
        params.tilePattern = &pattern;
    }
    // No mortar and no border shaping: a point is on a tile exactly when its rectangle holds it.
    void bareTiles() {
        params.edgeWidth = params.edgeheight = 0.0f;
        params.soften = kSoftenNone;
        params.pb_round = false;
    }
    TileHit at(float x, float y, float z = 0.0f) const { return lookupTile(Point3(x, y, z), params); }

    TilePattern pattern;
    TileParams params;
};

TEST_F(TileLookup, StackBondReference) {
    useStyle(2);
    params.pb_center = true;
    const TileHit hit = at(1.0f, 1.0f, 0.7f);
    EXPECT_EQ(hit.tileId, -101000);
    EXPECT_EQ(hit.shade, 1.0f);
    EXPECT_NEAR(hit.uvw.x, 0.2436f, 1e-4f);  // 0.95 / 3.9, printed to four decimals
    EXPECT_NEAR(hit.uvw.y, 0.5f, kTol);
    EXPECT_EQ(hit.uvw.z, 0.0f);
    EXPECT_NEAR(hit.tileCenter.x, 2.0f, kTol);
    EXPECT_NEAR(hit.tileCenter.y, 1.0f, kTol);
    EXPECT_EQ(hit.tileCenter.z, 0.7f);
    EXPECT_EQ(at(1.0f, -0.5f).tileId, -102000);
}

// The face runs from (0.05, 0.05) to (3.95, 1.95): the mortar takes half of 0.1 on each side.
TEST_F(TileLookup, StackBondFace) {
    useStyle(2);
    struct Case { float x, y; bool onTile; };
    const Case cases[] = {
        {0.02f, 1.0f, false},  {0.049f, 1.0f, false}, {0.051f, 1.0f, true},  {3.949f, 1.0f, true},
        {3.951f, 1.0f, false}, {1.0f, 0.049f, false}, {1.0f, 0.051f, true},  {1.0f, 1.949f, true},
        {1.0f, 1.951f, false}, {4.0f, 1.0f, false},   {2.0f, 2.0f, false},   {5.0f, 3.0f, true},
    };
    for (const Case& c : cases) {
        const TileHit hit = at(c.x, c.y);
        EXPECT_EQ(hit.shade >= 0.0f, c.onTile) << c.x << ' ' << c.y;
        if (!c.onTile) {
            EXPECT_EQ(hit.shade, -1.0f) << c.x << ' ' << c.y;
        }
    }
    const TileHit left = at(0.05f, 1.0f);
    EXPECT_NEAR(left.uvw.x, 0.0f, 1e-6f);
    const TileHit top = at(2.0f, 1.95f);
    EXPECT_NEAR(top.uvw.y, 1.0f, 1e-6f);
    EXPECT_EQ(at(5.0f, 3.0f).tileId, -99999);  // row 1, column 1
}

TEST_F(TileLookup, NegativeMultipleOfStackHeightIsEdge) {
    useStyle(2);
    bareTiles();
    EXPECT_EQ(at(1.0f, -2.0f).shade, -1.0f);
    EXPECT_EQ(at(1.0f, -4.0f).shade, -1.0f);
    EXPECT_EQ(at(1.0f, -1.999f).tileId, -102000);
    EXPECT_EQ(at(1.0f, -2.001f).tileId, -103000);
    EXPECT_EQ(at(1.0f, 2.0f).tileId, -100000);
}

// Row 1 is shifted by half a tile: the search runs at x + 2, so its joints fall at 2, 6, 10.
TEST_F(TileLookup, StretcherBondJoints) {
    useStyle(3);
    params.pb_center = true;
    struct Case { float x, y; int id; float centreX; };
    const Case cases[] = {
        {1.9f, 1.0f, -101000, 2.0f},  {2.1f, 1.0f, -101000, 2.0f},  {4.1f, 1.0f, -100999, 6.0f},
        {1.9f, 3.0f, -100000, 0.0f},  {2.1f, 3.0f, -99999, 4.0f},   {5.9f, 3.0f, -99999, 4.0f},
        {6.1f, 3.0f, -99998, 8.0f},   {10.1f, 3.0f, -99997, 12.0f}, {-2.1f, 3.0f, -100001, -4.0f},
    };
    for (const Case& c : cases) {
        const TileHit hit = at(c.x, c.y);
        EXPECT_EQ(hit.tileId, c.id) << c.x << ' ' << c.y;
        EXPECT_NEAR(hit.tileCenter.x, c.centreX, 1e-5f) << c.x << ' ' << c.y;
    }
    for (float x : {2.0f, 6.0f, 10.0f}) EXPECT_EQ(at(x, 3.0f).shade, -1.0f) << x;
}

// Rows with offset -0.25 are shifted by r * 1 for row number r.
TEST_F(TileLookup, EnglishCrossBondShiftGrowsWithRow) {
    useStyle(10);
    params.pb_center = true;
    struct Case { float y; int id; float centreX; };
    const Case cases[] = {
        {1.0f, -101000, 2.0f},   // row 0, offset 0, width 4
        {3.0f, -100000, 0.0f},   // row 1, shift 1, width 2: search at 0.5 + 1
        {5.0f, -99000, 0.0f},    // row 2, shift 2, width 4: search at 0.5 + 2
        {7.0f, -97999, 0.0f},    // row 3, shift 3, width 2: search at 3.5, column 1
        {11.0f, -95998, 0.0f},   // row 5, shift 5, width 2: search at 5.5, column 2
        // Below zero the row number is negative and the shift -1 * -r turns back: row -1
        // (offset -0.25, width 2) is shifted by -1, row -2 (width 4) by -2.
        {-1.0f, -102001, 0.0f},  // search at -0.5: column -1 of [-2, 0)
        {-3.0f, -103001, 0.0f},  // search at -1.5: column -1 of [-4, 0)
        {-9.0f, -106003, 0.0f},  // row -5 (width 2), shift -5: search at -4.5, column -3
    };
    for (const Case& c : cases) {
        const TileHit hit = at(0.5f, c.y);
        EXPECT_EQ(hit.tileId, c.id) << c.y;
        EXPECT_NEAR(hit.tileCenter.x, c.centreX, 1e-5f) << c.y;
    }
}

struct HerringboneCase {
    int cell;
    bool standing;
    TileRect rect;
    int id;
};

// Every cell of the first period with tile length 4: its tile's rectangle and number.
constexpr HerringboneCase kHerringbone[] = {
    {0, false, {0, 0, 4, 2}, -100999},  {1, false, {0, 0, 4, 2}, -100999},
    {2, true, {4, 0, 6, 4}, -100000},   {3, true, {6, -2, 8, 2}, -101000},
    {4, false, {-2, 2, 2, 4}, -101000}, {5, true, {2, 2, 4, 6}, -99000},
    {6, true, {4, 0, 6, 4}, -100000},   {7, false, {6, 2, 10, 4}, -100996},
    {8, true, {0, 4, 2, 8}, -98000},    {9, true, {2, 2, 4, 6}, -99000},
    {10, false, {4, 4, 8, 6}, -100997}, {11, false, {4, 4, 8, 6}, -100997},
    {12, true, {0, 4, 2, 8}, -98000},   {13, false, {2, 6, 6, 8}, -100998},
    {14, false, {2, 6, 6, 8}, -100998}, {15, true, {6, 6, 8, 10}, -97000},
};

TEST_F(TileLookup, HerringboneCells) {
    useStyle(kStyleHerringbone);
    bareTiles();
    params.pb_center = true;
    for (const HerringboneCase& c : kHerringbone) {
        const float x = (static_cast<float>(c.cell % 4) + 0.5f) * 2.0f;
        const float y = (static_cast<float>(c.cell / 4) + 0.5f) * 2.0f;
        const TileHit hit = at(x, y);
        EXPECT_EQ(hit.tileId, c.id) << "cell " << c.cell;
        EXPECT_EQ(hit.shade, 1.0f) << "cell " << c.cell;
        EXPECT_NEAR(hit.tileCenter.x, (c.rect.x0 + c.rect.x1) * 0.5f, kTol) << "cell " << c.cell;
        EXPECT_NEAR(hit.tileCenter.y, (c.rect.y0 + c.rect.y1) * 0.5f, kTol) << "cell " << c.cell;
        EXPECT_NEAR(hit.uvw.x, (x - c.rect.x0) / (c.rect.x1 - c.rect.x0), kTol) << "cell " << c.cell;
        EXPECT_NEAR(hit.uvw.y, (y - c.rect.y0) / (c.rect.y1 - c.rect.y0), kTol) << "cell " << c.cell;
    }
}

TEST_F(TileLookup, HerringboneReference) {
    useStyle(kStyleHerringbone);
    EXPECT_EQ(at(1.0f, 0.5f).tileId, -100999);
    EXPECT_EQ(at(5.0f, 1.0f).tileId, -100000);
    params.tileheight = 0.0f;  // not read by the herringbone layout
    EXPECT_EQ(at(5.0f, 1.0f).tileId, -100000);
}

// Without mortar the tiles cover the plane: every point is on a tile, and the points of one
// tile agree on its number, also across period borders and below zero. (Numbers are not
// unique: cells 3 and 4 of a period both carry part 0 and so share one.)
TEST_F(TileLookup, HerringboneTilesCoverThePlaneConsistently) {
    useStyle(kStyleHerringbone);
    bareTiles();
    params.pb_center = true;
    std::map<std::pair<long, long>, int> ids;
    for (float y = -15.9f; y < 16.0f; y += 0.37f) {
        for (float x = -15.9f; x < 16.0f; x += 0.37f) {
            const TileHit hit = at(x, y);
            ASSERT_GE(hit.shade, 0.0f) << x << ' ' << y;
            const std::pair<long, long> centre{std::lround(hit.tileCenter.x * 4.0f),
                                               std::lround(hit.tileCenter.y * 4.0f)};
            const auto [it, fresh] = ids.emplace(centre, hit.tileId);
            if (!fresh) {
                EXPECT_EQ(it->second, hit.tileId) << x << ' ' << y;
            }
        }
    }
    EXPECT_GT(ids.size(), 100u);
}

// A standing tile is turned a quarter for the per-tile mapping: with "UV" its u runs up the
// tile and its v to the right.
TEST_F(TileLookup, StandingHerringboneTileMapping) {
    useStyle(kStyleHerringbone);
    bareTiles();
    params.mapUV = true;
    params.pb_auto = kAutoUV;
    params.pb_flipX = params.pb_flipY = false;
    const TileHit low = at(5.0f, 0.5f, 0.25f);  // tile (4, 0)-(6, 4), centre (5, 2)
    EXPECT_NEAR(low.uvw.x, 0.125f, kTol);
    EXPECT_NEAR(low.uvw.y, 0.5f, kTol);
    EXPECT_EQ(low.uvw.z, 0.25f);
    const TileHit right = at(5.5f, 2.0f);
    EXPECT_NEAR(right.uvw.x, 0.5f, kTol);
    EXPECT_NEAR(right.uvw.y, 0.75f, kTol);
    EXPECT_NEAR(low.tileCenter.x, 5.0f, kTol);  // given for standing tiles while mapUV is on
    EXPECT_NEAR(low.tileCenter.y, 2.0f, kTol);
    EXPECT_EQ(low.tileCenter.z, 0.25f);
    const TileHit lying = at(1.0f, 0.5f);
    EXPECT_EQ(lying.tileCenter, Point3());
    EXPECT_NEAR(lying.uvw.x, 0.25f, kTol);
    EXPECT_NEAR(lying.uvw.y, 0.25f, kTol);
}

// The mortar turns with a standing tile: its long sides take the edge height.
TEST_F(TileLookup, StandingHerringboneMortarTurns) {
    useStyle(kStyleHerringbone);
    params.edgeWidth = 0.4f;
    params.edgeheight = 0.1f;
    params.soften = kSoftenNone;
    params.pb_round = false;
    struct Case { float x, y; bool onTile; };
    const Case cases[] = {
        {0.1f, 1.0f, false},  {0.3f, 1.0f, true},   // lying (0, 0)-(4, 2): left side in by 0.2
        {1.0f, 0.06f, true},                        // lying: bottom side in by 0.05
        {4.1f, 2.0f, true},                         // standing (4, 0)-(6, 4): left side in by 0.05
        {5.0f, 0.1f, false},  {5.0f, 0.3f, true},   // standing: bottom side in by 0.2
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y).shade >= 0.0f, c.onTile) << c.x << ' ' << c.y;
}

TEST(SoftenProfile, Kinds) {
    struct Case { float m, radius; int kind; float expected, tol; };
    const Case cases[] = {
        {0.25f, 0.5f, kSoftenLinear, 0.5f, kTol},
        {0.25f, 0.5f, kSoftenSmooth, 0.5f, kTol},
        {0.25f, 0.5f, kSoftenRound, 0.866f, 1e-3f},  // printed to three decimals
        {0.05f, 0.1f, kSoftenRound, std::sqrt(0.75f), kTol},
        {0.0f, 0.5f, kSoftenLinear, 0.0f, 0.0f},
        {0.0f, 0.5f, kSoftenRound, 0.0f, 0.0f},
        {0.1f, 0.5f, kSoftenSmooth, 0.104f, kTol},  // u 0.2: 0.04 * 2.6
        {0.7f, 0.5f, kSoftenSmooth, 1.0f, 0.0f},
        {0.25f, 0.5f, kSoftenNone, 1.0f, 0.0f},
        {0.25f, 0.5f, 7, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(softenProfile(c.m, c.radius, c.kind), c.expected, c.tol) << c.m << ' ' << c.kind;
}

// A point 0.25 inside the nearest side of a face softened with radius 0.5.
TEST_F(TileLookup, SoftenedBorder) {
    useStyle(2);
    params.softenRad = 0.5f;
    struct Case { int kind; float x, y, expected, tol; };
    const Case cases[] = {
        {kSoftenLinear, 0.3f, 1.0f, 0.5f, 1e-5f},   {kSoftenSmooth, 0.3f, 1.0f, 0.5f, 1e-5f},
        {kSoftenRound, 0.3f, 1.0f, 0.866f, 1e-3f},  {kSoftenLinear, 3.7f, 1.0f, 0.5f, 1e-5f},
        {kSoftenLinear, 2.0f, 0.3f, 0.5f, 1e-5f},   {kSoftenLinear, 2.0f, 1.7f, 0.5f, 1e-5f},
        {kSoftenLinear, 2.0f, 1.0f, 1.0f, 0.0f},    {kSoftenNone, 0.3f, 1.0f, 1.0f, 0.0f},
        {kSoftenLinear, 0.15f, 0.3f, 0.2f, 1e-5f},  // nearer the left side than the bottom
        {kSoftenLinear, 1.0f, 0.15f, 0.2f, 1e-5f},  // only the bottom side is near
    };
    for (const Case& c : cases) {
        params.soften = c.kind;
        EXPECT_NEAR(at(c.x, c.y).shade, c.expected, c.tol) << c.kind << ' ' << c.x << ' ' << c.y;
    }
}

TEST_F(TileLookup, RoundCorners) {
    useStyle(2);
    params.roundRad = 1.0f;
    params.soften = kSoftenNone;
    struct Case { float x, y, shade; };
    // Face (0.05, 0.05)-(3.95, 1.95): (a, b) = (0, 0) is cut off, (0.3, 0.3) lies 0.99 from
    // the corner centre and stays, as do the points of the other three corners likewise.
    const Case cases[] = {
        {0.05f, 0.05f, -1.0f}, {0.35f, 0.35f, 1.0f}, {3.65f, 0.35f, 1.0f}, {0.35f, 1.65f, 1.0f},
        {3.65f, 1.65f, 1.0f},  {3.9f, 1.9f, -1.0f},  {0.1f, 1.9f, -1.0f},  {3.9f, 0.1f, -1.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y).shade, c.shade) << c.x << ' ' << c.y;
    // Inside the arc but within the soften radius of it: the depth q = 1 - sqrt(0.5).
    params.soften = kSoftenLinear;
    params.softenRad = 0.5f;
    EXPECT_NEAR(at(0.55f, 0.55f).shade, (1.0f - std::sqrt(0.5f)) / 0.5f, 1e-5f);
    params.pb_round = false;
    EXPECT_GE(at(0.05f, 0.05f).shade, 0.0f);
}

TEST_F(TileLookup, MortarWiderThanTileLeavesOnlyEdge) {
    useStyle(2);
    params.edgeWidth = 5.0f;
    for (float x : {0.5f, 2.0f, 3.5f}) EXPECT_EQ(at(x, 1.0f).shade, -1.0f) << x;
}

TEST_F(TileLookup, MissingOrDegeneratePatternIsEdge) {
    params.style = kStyleCustom;
    EXPECT_EQ(at(1.0f, 1.0f).shade, -1.0f);  // no pattern at all
    params.tilePattern = &pattern;
    EXPECT_EQ(at(1.0f, 1.0f).shade, -1.0f);  // empty pattern
    for (const char* text : {"0,0,1", "0,1,0", "0,-1,1", "0,1,-1", "0,1,1,-1", "0,1,1/0,-1,1"}) {
        pattern.parsePattern(text);
        for (float y : {0.5f, 1.0f, -1.0f}) EXPECT_EQ(at(1.0f, y).shade, -1.0f) << text << ' ' << y;
    }
}

TEST_F(TileLookup, ZeroSizesAreEdge) {
    useStyle(3);
    params.tileWidth = 0.0f;
    EXPECT_EQ(at(1.0f, 1.0f).shade, -1.0f);
    params.tileWidth = 4.0f;
    params.tileheight = 0.0f;
    EXPECT_EQ(at(1.0f, 1.0f).shade, -1.0f);
    useStyle(kStyleHerringbone);
    for (float w : {0.0f, -4.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        params.tileWidth = w;
        EXPECT_EQ(at(1.0f, 1.0f).shade, -1.0f) << w;
    }
}

// Non-finite and huge points and sizes give a defined answer: edge, or a tile with a shade
// in 0 to 1.
TEST_F(TileLookup, ExtremeInputsGiveDefinedAnswers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float values[] = {0.0f,   1.0f,   -1.0f, 1e7f, -1e7f, 3e9f,  -3e9f, 1e20f, -1e20f,
                            2.1e9f, -2.1e9f, big,  -big, inf,   -inf,  std::nanf("")};
    const float widths[] = {4.0f, 1e-30f, 1e30f, big, std::nanf("")};
    for (int style : {2, 3, 10, kStyleHerringbone}) {
        for (float w : widths) {
            params = TileParams{};
            useStyle(style);
            params.tileWidth = w;
            params.tileWidthVar = params.tileHeightVar = 0.5f;
            params.edgeWidthVar = params.edgeHeightVar = 1.0f;
            params.edgeWidthVarOn = params.edgeHeightVarOn = true;
            params.mapUV = true;
            params.pb_center = true;
            for (float x : values) {
                for (float y : values) {
                    const TileHit hit = at(x, y);
                    EXPECT_TRUE(hit.shade == -1.0f || (hit.shade >= 0.0f && hit.shade <= 1.0f))
                        << style << ' ' << w << ' ' << x << ' ' << y << ' ' << hit.shade;
                }
            }
        }
    }
}

struct CellCase {
    float v;
    int index, count;
    float low, high;
};

// Sizes 1 and 0.5 scaled by 2: cells [0, 2) and [2, 3) repeating with period 3.
TEST(LocateCell, WithoutVariation) {
    const std::vector<float> sizes = {1.0f, 0.5f};
    const CellCase cases[] = {
        {0.5f, 0, 0, 0.0f, 2.0f},  {2.5f, 1, 1, 2.0f, 3.0f},   {3.5f, 0, 2, 3.0f, 5.0f},
        {-0.5f, 1, -1, -1.0f, 0.0f}, {-2.0f, 0, -2, -3.0f, -1.0f}, {0.0f, 0, 0, 0.0f, 2.0f},
        {2.0f, 1, 1, 2.0f, 3.0f},  {301.0f, 0, 200, 300.0f, 302.0f},
    };
    for (const CellCase& c : cases) {
        const auto cell = locateCell(c.v, 1.5f, sizes, 2.0f, 0.0f, 3.14f);
        ASSERT_TRUE(cell.has_value()) << c.v;
        EXPECT_EQ(cell->index, c.index) << c.v;
        EXPECT_EQ(cell->count, c.count) << c.v;
        EXPECT_NEAR(cell->low, c.low, kTol) << c.v;
        EXPECT_NEAR(cell->high, c.high, kTol) << c.v;
    }
    // A variation of at most 0.0001 counts as none.
    const auto cell = locateCell(2.5f, 1.5f, sizes, 2.0f, 0.0001f, 3.14f);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->low, 2.0f);
    EXPECT_EQ(cell->high, 3.0f);
}

TEST(LocateCell, NoCell) {
    const std::vector<float> sizes = {1.0f, 0.5f};
    const std::vector<float> none;
    const float nan = std::nanf("");
    EXPECT_FALSE(locateCell(1.0f, 0.0f, none, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(1.0f, 0.0f, sizes, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(1.0f, -1.5f, sizes, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(1.0f, 1.5f, sizes, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(1.0f, nan, sizes, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(nan, 1.5f, sizes, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(std::numeric_limits<float>::infinity(), 1.5f, sizes, 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(locateCell(1e30f, 1.5f, sizes, 2.0f, 0.0f, 0.0f));
    // fastFloor takes -1.0 to -2: the point lands at the very end of the period below.
    EXPECT_FALSE(locateCell(-3.0f, 1.5f, sizes, 2.0f, 0.0f, 0.0f));
}

// Moved joints keep the cells in order, each joint is the same seen from either side, and
// none moves by more than the variation times the neighbour it moves toward.
TEST(LocateCell, VariationMovesJointsConsistently) {
    const std::vector<float> sizes = {1.0f, 2.0f, 3.0f};
    const float scale = 1.5f, variation = 0.5f, seed = 3.14f;
    const float period = 6.0f * scale;
    // A joint reached from its two sides is summed in a different order; the ulp of difference
    // is amplified by the noise slope times 31.4, so allow far less than a real fault would give.
    constexpr float kJointTol = 2e-3f;
    std::map<int, TileCell> seen;
    int lastCount = std::numeric_limits<int>::min();
    bool moved = false;
    for (float v = -30.0f; v < 30.0f; v += 0.013f) {
        const auto cell = locateCell(v, 6.0f, sizes, scale, variation, seed);
        if (!cell) continue;
        EXPECT_LE(cell->low, v);
        EXPECT_GE(cell->high, v);
        EXPECT_GE(cell->count, lastCount) << v;
        lastCount = cell->count;
        EXPECT_EQ(cell->index, ((cell->count % 3) + 3) % 3) << v;
        const int g = static_cast<int>(std::floor(static_cast<float>(cell->count) / 3.0f));
        float nominalLow = static_cast<float>(g) * period;
        for (int k = 0; k < cell->index; ++k) nominalLow += scale * sizes[static_cast<std::size_t>(k)];
        const float nominalHigh = nominalLow + scale * sizes[static_cast<std::size_t>(cell->index)];
        EXPECT_LE(std::fabs(cell->low - nominalLow), variation * 3.0f * scale + 1e-4f) << v;
        EXPECT_LE(std::fabs(cell->high - nominalHigh), variation * 3.0f * scale + 1e-4f) << v;
        moved = moved || std::fabs(cell->low - nominalLow) > 1e-3f;
        const auto [it, fresh] = seen.emplace(cell->count, *cell);
        if (!fresh) {
            EXPECT_NEAR(it->second.low, cell->low, kJointTol) << v;
            EXPECT_NEAR(it->second.high, cell->high, kJointTol) << v;
        }
    }
    EXPECT_TRUE(moved);
    for (auto it = seen.begin(); std::next(it) != seen.end(); ++it) {
        const auto next = std::next(it);
        if (next->first == it->first + 1) {
            EXPECT_NEAR(it->second.high, next->second.low, kJointTol) << it->first;
        }
    }
}

// A joint at t moves by N(t) * variation * (the size of the cell it moves into), with
// N(t) = simplex1D of t * 31.4 + seed taken in double precision. Cells 1 and 3 long far from
// 0, where an argument rounded in single precision would give other noise values.
TEST(LocateCell, JointsMoveIntoTheNeighbourBySize) {
    const std::vector<float> sizes = {1.0f, 3.0f};
    const float variation = 0.5f;
    auto N = [](float t, float seed) {
        return simplex1D(static_cast<float>(static_cast<double>(t) * 31.4 + static_cast<double>(seed)));
    };
    auto moved = [&](float t, float left, float right, float seed) {
        const float n = N(t, seed);
        return t + n * variation * (n > 0.0f ? right : left);
    };
    bool leftward = false, rightward = false, doubleMatters = false;
    for (float seed : {3.14f, 0.37f, 12.5f, 31.41213f, -7.25f, 101.0f}) {
        // Cell 1 of period 250: nominally [1001, 1004), between a cell 1 long on each side.
        const float low = moved(1001.0f, 1.0f, 3.0f, seed);
        const float high = moved(1004.0f, 3.0f, 1.0f, seed);
        const float v = (low + high) * 0.5f;
        const auto cell = locateCell(v, 4.0f, sizes, 1.0f, variation, seed);
        ASSERT_TRUE(cell.has_value()) << seed;
        EXPECT_EQ(cell->index, 1) << seed;
        EXPECT_EQ(cell->count, 501) << seed;
        EXPECT_NEAR(cell->low, low, 2e-4f) << seed;
        EXPECT_NEAR(cell->high, high, 2e-4f) << seed;
        (N(1001.0f, seed) > 0.0f ? rightward : leftward) = true;
        const float single = simplex1D(1001.0f * 31.4f + seed);
        doubleMatters = doubleMatters || std::fabs(single - N(1001.0f, seed)) > 1e-3f;
    }
    EXPECT_TRUE(leftward && rightward) << "both directions of the joint are exercised";
    EXPECT_TRUE(doubleMatters) << "the cases tell a double argument from a single one";
}

// Joints of equal tiles 4 wide move by at most 0.25 of 4, so the middle 1.8 of each nominal
// tile keeps its column, and the numbers never decrease along the row.
TEST_F(TileLookup, TileVariationKeepsColumnsInOrder) {
    useStyle(2);
    bareTiles();
    params.tileWidthVar = 0.25f;
    params.tileHeightVar = 0.25f;
    int last = std::numeric_limits<int>::min();
    bool moved = false;
    for (float x = -39.97f; x < 40.0f; x += 0.05f) {
        const TileHit hit = at(x, 1.0f);
        ASSERT_GE(hit.shade, 0.0f) << x;
        EXPECT_GE(hit.tileId, last) << x;
        last = hit.tileId;
        const float inTile = x - 4.0f * std::floor(x / 4.0f);
        const int column = static_cast<int>(std::floor(x / 4.0f));
        if (std::fabs(inTile - 2.0f) < 0.9f) {
            EXPECT_EQ(hit.tileId, -101000 + column) << x;
        }
        if (hit.tileId != -101000 + column) moved = true;
    }
    EXPECT_TRUE(moved);
}

// With mortar variation each tile takes its own share: at 0.04 inside the nominal left side
// (nominal inset 0.05, varying from 0 to 0.1) some tiles show the mortar and some do not,
// while beyond 0.1 every tile is reached.
TEST_F(TileLookup, MortarVariationDiffersPerTile) {
    useStyle(2);
    params.soften = kSoftenNone;
    params.pb_round = false;
    params.edgeWidthVar = 1.0f;
    params.edgeWidthVarOn = true;
    int onTile = 0, onEdge = 0;
    for (int column = -25; column < 25; ++column) {
        const float x0 = 4.0f * static_cast<float>(column);
        (at(x0 + 0.04f, 1.0f).shade >= 0.0f ? onTile : onEdge) += 1;
        EXPECT_GE(at(x0 + 0.1001f, 1.0f).shade, 0.0f) << column;
        EXPECT_GE(at(x0 + 3.8999f, 1.0f).shade, 0.0f) << column;
    }
    EXPECT_GT(onTile, 0);
    EXPECT_GT(onEdge, 0);
}

}  // namespace
}  // namespace varnex
