// Evaluation of the tile map: the soft border mixed toward the edge colour or colour #2, the
// mortar, what the sub-maps receive on tiles and on the mortar, the early answers, the cache
// and G-buffer number, the driving maps of the radii, distortion, size 0 and bad values, the
// bump by finite differences, and several threads evaluating one map.
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/varnex_sc.h"
#include "common/xyz_mapping.h"
#include "host/texture_output.h"
#include "maps/tile/VarnexTile.h"
#include "maps/tile/tile_lookup.h"
#include "tests/common/fake_sc.h"
#include "tests/tile_map/tile_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using tiletest::ChannelMap;
using tiletest::ProbeMap;
using tiletest::TileHandle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The reset map lays Stretcher bond tiles 4 by 2 with mortar 0.1 and mapping type 1, so map
// channel 1 is the texture-space point. Row 0's first tile has its face from (0.05, 0.05) to
// (3.95, 1.95).
const Point3 kBorderSample(0.1f, 1.0f, 0.0f);  // 0.05 inside the face's left side
const Point3 kBodySample(2.0f, 1.0f, 0.0f);    // the middle of the face
const Point3 kMortarSample(0.02f, 1.0f, 0.0f);

FakeSC sampleAt(const Point3& uvw) {
    FakeSC sc;
    sc.setUVW(1, uvw);
    return sc;
}

class TileMapEval : public maptest::MapTest<TileHandle> {
protected:
    AColor colorAt(const Point3& uvw) {
        FakeSC sc = sampleAt(uvw);
        return map->EvalColor(sc);
    }
    // The lookup the map makes for a sample of the identity mapping at size 1.
    TileHit hitAt(const Point3& p) const { return lookupTile(p, map->tileParams()); }
};

TEST_F(TileMapEval, SoftBorderFadesTowardTheEdgeColourWhileLocked) {
    map.update();
    const float shade = std::sqrt(0.75f);
    EXPECT_NEAR(hitAt(kBorderSample).shade, shade, 1e-5f);
    const AColor c = colorAt(kBorderSample);
    EXPECT_NEAR(c.r, 0.866f, 5e-4f);
    EXPECT_NEAR(c.g, 0.866f, 5e-4f);
    EXPECT_NEAR(c.b, 0.866f, 5e-4f);
    EXPECT_NEAR(c.a, 1.0f, 1e-6f);
    // White by the shade plus black by the rest.
    const float s = hitAt(kBorderSample).shade;
    EXPECT_EQ(c.r, 1.0f * s + 0.0f * (1.0f - s));
    EXPECT_EQ(colorAt(kBodySample), AColor(1, 1, 1, 1));
}

TEST_F(TileMapEval, SoftBorderFadesTowardColourTwoWhileUnlocked) {
    set(tilemain::lockEdge, false);
    map.update();
    const AColor c = colorAt(kBorderSample);
    EXPECT_NEAR(c.r, 0.933f, 5e-4f);
    EXPECT_NEAR(c.g, 0.933f, 5e-4f);
    EXPECT_NEAR(c.b, 0.933f, 5e-4f);
    EXPECT_NEAR(c.a, 1.0f, 1e-6f);
    // The mortar itself keeps the edge colour.
    EXPECT_EQ(colorAt(kMortarSample), AColor(0, 0, 0, 1));
}

TEST_F(TileMapEval, MortarShowsTheEdgeColourOrItsEnabledMap) {
    set(tilemain::color2, Color(0.2f, 0.3f, 0.4f));
    auto* edge = new ProbeMap(AColor(0.9f, 0.8f, 0.7f, 0.5f));
    map->SetSubTexmap(1, edge);
    set(tilemain::map2Enabled, false);
    map.update();
    EXPECT_LT(hitAt(kMortarSample).shade, -0.5f);
    EXPECT_EQ(colorAt(kMortarSample), AColor(0.2f, 0.3f, 0.4f, 1.0f));
    EXPECT_EQ(edge->colorCalls, 0);

    set(tilemain::map2Enabled, true);
    map.update();
    FakeSC sc = sampleAt(kMortarSample);
    EXPECT_EQ(map->EvalColor(sc), AColor(0.9f, 0.8f, 0.7f, 0.5f));
    EXPECT_EQ(edge->lastContext, &sc) << "the mortar hands on the incoming context";
}

TEST_F(TileMapEval, ColourMapsAndTheirSwitches) {
    auto* first = new ProbeMap(AColor(1.0f, 0.0f, 0.0f, 1.0f));
    auto* second = new ProbeMap(AColor(0.0f, 0.0f, 1.0f, 0.0f));
    auto* edge = new ProbeMap(AColor(0.0f, 1.0f, 0.0f, 1.0f));
    map->SetSubTexmap(0, first);
    map->SetSubTexmap(2, second);
    map->SetSubTexmap(1, edge);
    map.update();
    const float s = hitAt(kBorderSample).shade;

    // Locked: colour #1's map against the edge map; map3 is not looked at.
    AColor c = colorAt(kBorderSample);
    EXPECT_EQ(c, AColor(1.0f, 0.0f, 0.0f, 1.0f) * s + AColor(0.0f, 1.0f, 0.0f, 1.0f) * (1.0f - s));
    EXPECT_EQ(second->colorCalls, 0);

    // Unlocked: against colour #2's map, alpha mixed too.
    set(tilemain::lockEdge, false);
    map.update();
    c = colorAt(kBorderSample);
    EXPECT_EQ(c, AColor(1.0f, 0.0f, 0.0f, 1.0f) * s + AColor(0.0f, 0.0f, 1.0f, 0.0f) * (1.0f - s));

    // Switched off, each slot falls back to its swatch with alpha 1.
    set(tilemain::map1Enabled, false);
    set(tilemain::map3Enabled, false);
    set(tilemain::color1, Color(0.25f, 0.5f, 0.75f));
    set(tilemain::color3, Color(1.0f, 1.0f, 0.0f));
    map.update();
    c = colorAt(kBorderSample);
    EXPECT_EQ(c, AColor(0.25f, 0.5f, 0.75f, 1.0f) * s + AColor(1.0f, 1.0f, 0.0f, 1.0f) * (1.0f - s));
    FakeSC mono = sampleAt(kBorderSample);
    EXPECT_NEAR(map->EvalMono(mono), (c.b + c.g + c.r) * 0.33333334f, 1e-7f);
}

TEST_F(TileMapEval, TileSamplesHandTheSubMapsTheTileRecord) {
    set(tilemain::mapUV, true);
    set(tilemain::uvChannel, 3);
    set(tilemain::pb_center, true);
    set(tilemain::pb_center_channel, 2);
    set(tilemain::pb_randZ, true);
    auto* first = new ProbeMap();
    auto* edge = new ProbeMap();
    map->SetSubTexmap(0, first);
    map->SetSubTexmap(1, edge);
    map.update();

    const Point3 p(5.0f, 3.0f, 0.25f);  // row 1, shifted by 2: the tile from x 2 to 6
    const TileHit h = hitAt(p);
    ASSERT_GE(h.shade, 0.0f);
    FakeSC sc = sampleAt(p);
    sc.setUVW(2, Point3(9, 9, 9));
    sc.setUVW(3, Point3(8, 8, 8));
    map->EvalColor(sc);
    ASSERT_NE(first->lastContext, nullptr);
    EXPECT_NE(first->lastContext, &sc) << "tile samples go through the wrapper";
    EXPECT_EQ(first->lastUVW3, h.uvw) << "tile UVW on uvChannel";
    EXPECT_EQ(first->lastUVW2, h.tileCenter) << "tile centre on the centre channel";
    EXPECT_EQ(first->lastUVW99, Point3(static_cast<float>(h.tileId), static_cast<float>(h.tileId),
                                       static_cast<float>(h.tileId)));
    EXPECT_EQ(first->lastUVW1, p) << "other channels are the surface's";
    EXPECT_EQ(h.tileId, (1 - 101) * 1000 + 1);
    // The per-tile mapping of a face with the default auto scaling ("UV Normalized Keep
    // aspect") runs inside 0 to 1.
    EXPECT_GT(h.uvw.x, 0.0f);
    EXPECT_LT(h.uvw.x, 1.0f);
    EXPECT_EQ(h.uvw.z, 0.25f);

    // With lockEdge on the border's second colour is the edge map, with the same wrapper.
    FakeSC border = sampleAt(Point3(2.1f, 3.0f, 0.0f));
    map->EvalColor(border);
    EXPECT_NE(edge->lastContext, &border);
    EXPECT_EQ(edge->lastUVW3, hitAt(Point3(2.1f, 3.0f, 0.0f)).uvw);

    // On the mortar the edge map gets the incoming context unchanged.
    FakeSC mortar = sampleAt(Point3(2.0f, 3.0f, 0.0f));
    mortar.setUVW(3, Point3(7, 7, 7));
    map->EvalColor(mortar);
    EXPECT_EQ(edge->lastContext, &mortar);
    EXPECT_EQ(edge->lastUVW3, Point3(7, 7, 7));
}

TEST_F(TileMapEval, EachTileOptionFillsOnlyItsOwnChannel) {
    auto* first = new ProbeMap();
    map->SetSubTexmap(0, first);
    const Point3 p = kBodySample;
    struct Case {
        bool mapUV, center, randZ;
    };
    constexpr Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& k : cases) {
        set(tilemain::mapUV, k.mapUV);
        set(tilemain::pb_center, k.center);
        set(tilemain::pb_randZ, k.randZ);
        set(tilemain::uvChannel, 3);
        set(tilemain::pb_center_channel, 2);
        map.update();
        const TileHit h = hitAt(p);
        FakeSC sc = sampleAt(p);
        sc.setUVW(2, Point3(9, 9, 9));
        sc.setUVW(3, Point3(8, 8, 8));
        sc.setUVW(99, Point3(6, 6, 6));
        map->EvalColor(sc);
        EXPECT_NE(first->lastContext, &sc);
        EXPECT_EQ(first->lastUVW3, k.mapUV ? h.uvw : Point3(8, 8, 8)) << k.mapUV << k.center << k.randZ;
        EXPECT_EQ(first->lastUVW2, k.center ? h.tileCenter : Point3(9, 9, 9)) << k.mapUV << k.center << k.randZ;
        const float n = static_cast<float>(h.tileId);
        EXPECT_EQ(first->lastUVW99, k.randZ ? Point3(n, n, n) : Point3(6, 6, 6)) << k.mapUV << k.center << k.randZ;
    }

    // With all three off the sub-maps see the incoming context itself.
    set(tilemain::pb_randZ, false);
    set(tilemain::pb_center, false);
    set(tilemain::mapUV, false);
    map.update();
    FakeSC sc = sampleAt(p);
    map->EvalColor(sc);
    EXPECT_EQ(first->lastContext, &sc);
}

TEST_F(TileMapEval, DoMapsOffAnswersOpaqueBlackAndNoBump) {
    auto* first = new ProbeMap();
    map->SetSubTexmap(0, first);
    map->SetGBufID(3);
    map.update();
    FakeSC sc = sampleAt(kBodySample);
    sc.doMaps = FALSE;
    EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 1));
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    EXPECT_EQ(first->colorCalls + first->monoCalls + first->bumpCalls, 0);
    EXPECT_TRUE(sc.colorCache.empty());
    EXPECT_EQ(sc.gbufferID, 0);
}

TEST_F(TileMapEval, CacheHitComesFirstThenGBufferAndStore) {
    map->SetGBufID(7);
    map.update();
    FakeSC hit = sampleAt(kBodySample);
    hit.colorCache[map.get()] = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(map->EvalColor(hit), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(hit.gbufferID, 0);

    FakeSC fresh = sampleAt(kBorderSample);
    const AColor c = map->EvalColor(fresh);
    EXPECT_EQ(fresh.gbufferID, 7);
    ASSERT_EQ(fresh.colorCache.count(map.get()), 1u);
    EXPECT_EQ(fresh.colorCache[map.get()], c);

    FakeSC bump = sampleAt(kBorderSample);
    map->EvalNormalPerturb(bump);
    EXPECT_EQ(bump.gbufferID, 7);
    EXPECT_TRUE(bump.bumpCache.empty());
}

TEST_F(TileMapEval, OutputFilterAppliesToTilesAndMortar) {
    map->textureOutput()->GetParamBlock(0)->SetValue(texout_invert, 0, true);
    map.update();
    EXPECT_EQ(colorAt(kBodySample), AColor(0, 0, 0, 1));
    EXPECT_EQ(colorAt(kMortarSample), AColor(1, 1, 1, 1));
}

TEST_F(TileMapEval, DrivingMapsScaleTheRadii) {
    auto* softenMap = new ProbeMap(AColor(), 2.0f);
    map->SetSubTexmap(5, softenMap);
    map.update();
    ASSERT_TRUE(map->bmapActive);
    TileParams scaled = map->tileParams();
    scaled.softenRad = 2.0f * scaled.softenRad;
    const float s = lookupTile(kBorderSample, scaled).shade;
    EXPECT_NEAR(s, std::sqrt(1.0f - 0.75f * 0.75f), 1e-5f);
    FakeSC sc = sampleAt(kBorderSample);
    EXPECT_EQ(map->EvalColor(sc).r, s);
    EXPECT_EQ(softenMap->lastContext, &sc);

    // Switched off it is not evaluated and the radius stays.
    map.maps()->SetValue(tilemaps::bmap1Enabled, 0, false);
    map.update();
    EXPECT_FALSE(map->bmapActive);
    const int calls = softenMap->monoCalls;
    EXPECT_NEAR(colorAt(kBorderSample).r, std::sqrt(0.75f), 1e-5f);
    EXPECT_EQ(softenMap->monoCalls, calls);

    // The round radius map: a large radius cuts the face's corner off.
    auto* roundMap = new ProbeMap(AColor(), 10.0f);
    map->SetSubTexmap(6, roundMap);
    map.update();
    const Point3 corner(0.1f, 0.1f, 0.0f);  // inside the corner arc of radius 0.1
    EXPECT_GE(lookupTile(corner, map->tileParams()).shade, 0.0f);
    EXPECT_EQ(colorAt(corner), AColor(0, 0, 0, 1));
}

TEST_F(TileMapEval, DistortionMovesThePointBeforeTheSize) {
    auto* distortion = new ProbeMap(AColor(), 0.5f, Point3(1.0f, 0.0f, 0.0f));
    auto* strength = new ProbeMap(AColor(), 0.5f);
    map->SetSubTexmap(3, distortion);
    map->SetSubTexmap(4, strength);
    set(tilemain::distortionStr, 4.0f);
    set(tilemain::size, 2.0f);
    map.update();
    // Switched off: the mortar sample stays on the mortar.
    EXPECT_EQ(colorAt(Point3(8.0f, 2.0f, 0.0f)), AColor(0, 0, 0, 1));
    EXPECT_EQ(distortion->bumpCalls, 0);

    set(tilemain::useDistortion, true);
    map.update();
    // (8, 2) moved by 4 * 1 * 0.5 = 2 to (10, 2), then halved: (5, 1), the body of a tile.
    EXPECT_GE(hitAt(Point3(5.0f, 1.0f, 0.0f)).shade, 1.0f);
    EXPECT_EQ(colorAt(Point3(8.0f, 2.0f, 0.0f)), AColor(1, 1, 1, 1));
    EXPECT_EQ(distortion->bumpCalls, 1);
    EXPECT_EQ(strength->monoCalls, 1);
}

TEST_F(TileMapEval, SizeDividesThePoint) {
    set(tilemain::size, 4.0f);
    map.update();
    // (0.4, 4) becomes (0.1, 1): the border sample.
    EXPECT_NEAR(colorAt(Point3(0.4f, 4.0f, 0.0f)).r, std::sqrt(0.75f), 1e-5f);
}

TEST_F(TileMapEval, SizeZeroAndBadValuesGiveDefinedColours) {
    // Size 0 (and NaN) use the point unscaled, as size 1 would.
    for (float size : {0.0f, kNaN}) {
        set(tilemain::size, size);
        map.update();
        EXPECT_NEAR(colorAt(kBorderSample).r, std::sqrt(0.75f), 1e-5f) << size;
    }
    set(tilemain::size, 1.0f);

    // Lengths that lay no tile show the edge colour everywhere.
    set(tilemain::color2, Color(0.25f, 0.25f, 0.25f));
    for (ParamID id : {tilemain::tileWidth, tilemain::tileheight}) {
        for (float v : {0.0f, kNaN, kInf, -4.0f}) {
            set(id, v);
            map.update();
            EXPECT_EQ(colorAt(kBodySample), AColor(0.25f, 0.25f, 0.25f, 1.0f)) << id << ' ' << v;
        }
        set(id, id == tilemain::tileWidth ? 4.0f : 2.0f);
    }

    // A NaN in any one length, radius, variation or tile mapping amount, and NaN or huge
    // samples, never give a NaN colour or bump.
    constexpr ParamID kFloats[] = {tilemain::size,       tilemain::tileWidth,   tilemain::tileheight,
                                   tilemain::edgeWidth,  tilemain::edgeheight,  tilemain::tileWidth2,
                                   tilemain::tileheight2, tilemain::edgeWidth2, tilemain::edgeheight2,
                                   tilemain::softenRad,  tilemain::roundRad,    tilemain::pb_randX,
                                   tilemain::pb_randY,   tilemain::pb_randSX,   tilemain::pb_randSY,
                                   tilemain::pb_randRot, tilemain::distortionStr};
    const Point3 samples[] = {kBorderSample, kBodySample, kMortarSample, Point3(0.1f, 0.1f, 0.0f),
                              Point3(kNaN, 1.0f, 0.0f), Point3(1e30f, -1e30f, 0.0f), Point3(kInf, 0.0f, kNaN)};
    for (int style : {3, kStyleHerringbone}) {
        for (ParamID id : kFloats) {
            map->Reset();
            set(tilemain::style, style);
            set(tilemain::mapUV, true);
            set(tilemain::rotUV, 3);
            set(tilemain::pb_randSX, 0.3f);
            set(tilemain::useDistortion, true);
            set(id, kNaN);
            map.update();
            for (const Point3& p : samples) {
                const AColor c = colorAt(p);
                EXPECT_FALSE(std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a))
                    << style << ' ' << id << ' ' << p.x << ' ' << p.y;
                FakeSC sc = sampleAt(p);
                const Point3 n = map->EvalNormalPerturb(sc);
                EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z))
                    << style << ' ' << id << ' ' << p.x << ' ' << p.y;
            }
        }
    }
}

TEST_F(TileMapEval, MappingChannelBumpFromTheShadeDifferences) {
    map.update();
    const Point3 p = kBorderSample;
    const float h0 = hitAt(p).shade;
    const float du = (hitAt(p + Point3(0.001f, 0, 0)).shade - h0) * 999.99994f;
    const float dv = (hitAt(p + Point3(0, 0.001f, 0)).shade - h0) * 999.99994f;
    EXPECT_GT(du, 0.0f) << "the shade rises away from the left side";
    FakeSC sc = sampleAt(p);
    // The basis of a map-channel mapping is the transform's normalized rows: here the axes.
    // The second colour (black) minus the first (white) is -1.
    const Point3 n = map->EvalNormalPerturb(sc);
    EXPECT_EQ(n, Point3(du, dv, 0.0f) * -1.0f);

    // The output's bump amount scales it.
    map->textureOutput()->GetParamBlock(0)->SetValue(texout_bump_amount, 0, 2.0f);
    map.update();
    FakeSC again = sampleAt(p);
    const Point3 doubled = map->EvalNormalPerturb(again);
    EXPECT_NEAR(doubled.x, n.x * 2.0f, std::fabs(n.x) * 1e-6f);
}

TEST_F(TileMapEval, SpaceMappingBumpGoesThroughTheObjectFrame) {
    map.mapping()->SetValue(xyz_map, 0, XYZ_WORLD);
    map.update();
    FakeSC sc;
    sc.p = kBorderSample;  // identity camera-to-world transform
    const float h0 = hitAt(kBorderSample).shade;
    const float gx = (hitAt(kBorderSample + Point3(0.001f, 0, 0)).shade - h0) * 999.99994f;
    const Point3 n = map->EvalNormalPerturb(sc);
    // n = -(object-to-camera of g), times (black - white) = -1: g itself.
    EXPECT_NEAR(n.x, gx, std::fabs(gx) * 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-3f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
}

TEST_F(TileMapEval, SubMapBumpsAreWeightedTheOtherWayRound) {
    auto* first = new ProbeMap(AColor(), 0.5f, Point3(1.0f, 0.0f, 0.0f));
    auto* edge = new ProbeMap(AColor(), 0.5f, Point3(0.0f, 1.0f, 0.0f));
    map->SetSubTexmap(0, first);
    map->SetSubTexmap(1, edge);
    map.update();
    const float s = hitAt(kBorderSample).shade;
    FakeSC sc = sampleAt(kBorderSample);
    // Equal monos: no shade term, only the sub-maps' bumps, the edge's by the shade.
    const Point3 n = map->EvalNormalPerturb(sc);
    EXPECT_EQ(n, Point3(1.0f * (1.0f - s), 1.0f * s, 0.0f));

    // A disabled map contributes neither its mono nor its bump.
    set(tilemain::map1Enabled, false);
    map.update();
    FakeSC again = sampleAt(kBodySample);
    EXPECT_EQ(map->EvalNormalPerturb(again), Point3(0.0f, 1.0f, 0.0f));

    // In the soft border its colour's mean stands in for its mono: the shade term is
    // (edge mono 0.5 - white 1) times the shade gradient, and the map is not evaluated.
    const int monoCalls = first->monoCalls, bumpCalls = first->bumpCalls;
    const float h0 = hitAt(kBorderSample).shade;
    const float du = (hitAt(kBorderSample + Point3(0.001f, 0, 0)).shade - h0) * 999.99994f;
    const float dv = (hitAt(kBorderSample + Point3(0, 0.001f, 0)).shade - h0) * 999.99994f;
    ASSERT_GT(du, 0.0f);
    FakeSC border = sampleAt(kBorderSample);
    EXPECT_EQ(map->EvalNormalPerturb(border), Point3(du, dv, 0.0f) * (0.5f - 1.0f) + Point3(0.0f, 1.0f, 0.0f) * h0);
    EXPECT_EQ(first->monoCalls, monoCalls);
    EXPECT_EQ(first->bumpCalls, bumpCalls);
}

TEST_F(TileMapEval, MortarBumpIsTheEdgeMapsUnfiltered) {
    auto* edge = new ProbeMap(AColor(), 0.5f, Point3(0.0f, 0.0f, 3.0f));
    map->SetSubTexmap(1, edge);
    map->textureOutput()->GetParamBlock(0)->SetValue(texout_bump_amount, 0, 2.0f);
    map.update();
    FakeSC mortar = sampleAt(kMortarSample);
    EXPECT_EQ(map->EvalNormalPerturb(mortar), Point3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(edge->lastContext, &mortar);

    // A tile sample whose neighbour step crosses onto the mortar answers the same.
    const Point3 lastOnFace(3.9495f, 1.0f, 0.0f);
    ASSERT_GE(hitAt(lastOnFace).shade, 0.0f);
    ASSERT_LT(hitAt(lastOnFace + Point3(0.001f, 0, 0)).shade, 0.0f);
    FakeSC edgeOfFace = sampleAt(lastOnFace);
    EXPECT_EQ(map->EvalNormalPerturb(edgeOfFace), Point3(0.0f, 0.0f, 3.0f));

    // Just outside a rounded corner, where both neighbours of the difference lie on the tile.
    const Point3 cutCorner(0.079077f, 0.079077f, 0.0f);
    ASSERT_LT(hitAt(cutCorner).shade, 0.0f);
    ASSERT_GE(hitAt(cutCorner + Point3(0.001f, 0, 0)).shade, 0.0f);
    ASSERT_GE(hitAt(cutCorner + Point3(0, 0.001f, 0)).shade, 0.0f);
    FakeSC corner = sampleAt(cutCorner);
    EXPECT_EQ(map->EvalNormalPerturb(corner), Point3(0.0f, 0.0f, 3.0f));

    set(tilemain::map2Enabled, false);
    map.update();
    FakeSC off = sampleAt(kMortarSample);
    EXPECT_EQ(map->EvalNormalPerturb(off), Point3(0, 0, 0));
}

TEST_F(TileMapEval, HerringboneWithTileMappingOnSeveralThreads) {
    set(tilemain::style, kStyleHerringbone);
    set(tilemain::mapUV, true);
    set(tilemain::rotUV, 3);
    set(tilemain::pb_randSX, 0.3f);
    set(tilemain::pb_randX, 0.2f);
    map->SetSubTexmap(0, new ChannelMap());
    map.update();

    std::vector<Point3> points;
    for (int i = 0; i < 400; ++i) points.emplace_back(0.37f * i - 40.0f, 0.53f * i - 90.0f, 0.0f);
    std::vector<AColor> expected;
    for (const Point3& p : points) expected.push_back(colorAt(p));

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < points.size(); ++i) {
                    FakeSC sc = sampleAt(points[i]);
                    if (!(map->EvalColor(sc) == expected[i])) ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace varnex
