// Evaluation of the distortion map: the answers without a texture map, the re-mapped point the
// texture map sees for each mapping type, the distortion displacement with and without its
// strength map, what is forwarded from the real sample, bad values and several threads.
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "maps/distortion/VarnexDistortion.h"
#include "tests/common/fake_sc.h"
#include "tests/distortion_map/distortion_map_support.h"

namespace varnex {
namespace {

using distortiontest::ChannelMap;
using distortiontest::ConstMap;
using distortiontest::MapHandle;
using distortiontest::ProbeMap;
using fake::FakeSC;
using namespace distortionmain;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Points that go through the mapping's transform pick up a rounding step or two.
constexpr float kTol = 1.5e-6f;

void expectNear(const Point3& a, const Point3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

Matrix3 translation(const Point3& t) {
    Matrix3 m;
    m.SetTrans(t);
    return m;
}

class DistortionMapEval : public ::testing::Test {
protected:
    void SetUp() override {
        probe = new ProbeMap();
        map->SetSubTexmap(2, probe);
        sc.setUVW(1, Point3(0.25f, 0.75f, 0.5f));
        sc.setUVW(2, Point3(0.125f, 0.375f, 0.625f));
        sc.setUVW(0, Point3(0.3f, 0.6f, 0.9f));
        sc.setDUVW(1, Point3(0.01f, 0.02f, 0.0f));
        sc.p = Point3(1.0f, 2.0f, 3.0f);
        sc.pObj = Point3(-7.0f, -8.0f, -9.0f);
        sc.dPdx = Point3(0.1f, 0.0f, 0.0f);
        sc.dPdy = Point3(0.0f, 0.2f, 0.0f);
        sc.uv = Point2(0.4f, 0.6f);
        sc.duv = Point2(0.003f, 0.004f);
        sc.toObject = translation(Point3(10.0f, 0.0f, 0.0f));
        sc.toWorld = translation(Point3(0.0f, 20.0f, 0.0f));
        sc.mtlNum = 3;
    }

    // Sets the main-block or mapping parameter, updates and evaluates the colour once.
    void setMain(ParamID id, float v) { map.main()->SetValue(id, 0, v); }
    void setMain(ParamID id, bool v) { map.main()->SetValue(id, 0, v); }
    void setMapping(ParamID id, int v) { map.mapping()->SetValue(id, 0, v); }
    void setMapping(ParamID id, float v) { map.mapping()->SetValue(id, 0, v); }
    const ProbeMap::Seen& colorSeen() {
        map.update();
        map->EvalColor(sc);
        return probe->seen;
    }

    MapHandle map;
    ProbeMap* probe = nullptr;
    FakeSC sc;
};

TEST_F(DistortionMapEval, WithoutTextureMapTheAnswersAreFixed) {
    map->SetSubTexmap(2, nullptr);
    auto* distortion = new ConstMap(AColor(1, 1, 1, 1), 1.0f, Point3(1, 0, 0));
    auto* strength = new ConstMap(AColor(1, 1, 1, 1), 0.5f);
    map->SetSubTexmap(0, distortion);
    map->SetSubTexmap(1, strength);
    setMain(useDistortion, true);
    setMapping(xyz_map, XYZ_WORLD);
    map.update();

    for (BOOL doMaps : {TRUE, FALSE}) {
        sc.doMaps = doMaps;
        EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 1));
        EXPECT_EQ(map->EvalMono(sc), 0.0f);
        EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    }
    EXPECT_EQ(distortion->bumpCalls, 0);
    EXPECT_EQ(strength->monoCalls, 0);
}

TEST_F(DistortionMapEval, DefaultMappingClampsChannelOnePerAxis) {
    struct Case {
        Point3 uvw, seen;
    };
    const Case cases[] = {
        {{0.25f, 0.75f, 0.5f}, {0.25f, 0.75f, 0.5f}},
        {{1.3f, -0.2f, 0.5f}, {1.0f, 0.0f, 0.5f}},
        {{-5.0f, 7.0f, 2.0f}, {0.0f, 1.0f, 1.0f}},
        {{0.5f, 0.5f, -0.1f}, {0.5f, 0.5f, 0.0f}},
        {{0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}},
    };
    map.update();
    for (const Case& c : cases) {
        sc.setUVW(1, c.uvw);
        const AColor color = map->EvalColor(sc);
        SCOPED_TRACE(::testing::Message() << c.uvw.x << ' ' << c.uvw.y << ' ' << c.uvw.z);
        expectNear(probe->seen.uvw1, c.seen);
        EXPECT_EQ(color, AColor(probe->seen.uvw1.x, probe->seen.uvw1.y, probe->seen.uvw1.z, 1.0f));
    }
}

TEST_F(DistortionMapEval, EverythingElseIsTheRealSample) {
    const ProbeMap::Seen& s = colorSeen();
    ASSERT_NE(s.sc, nullptr);
    EXPECT_NE(s.sc, &sc);
    EXPECT_TRUE(s.throughWrapper);
    EXPECT_EQ(s.p, sc.p);
    EXPECT_EQ(s.pObj, sc.pObj);
    EXPECT_EQ(s.uvw0, sc.uvw[0]);
    EXPECT_EQ(s.uvw2, sc.uvw[2]);
    EXPECT_EQ(s.duvw1, sc.duvw[1]);
    EXPECT_EQ(s.dPdx, sc.dPdx);
    EXPECT_EQ(s.dPdy, sc.dPdy);
    EXPECT_EQ(s.uv.x, sc.uv.x);
    EXPECT_EQ(s.uv.y, sc.uv.y);
    EXPECT_EQ(s.duv.x, sc.duv.x);
    EXPECT_EQ(s.mtlNum, 3);
}

TEST_F(DistortionMapEval, MappingTransformAndChannel) {
    // Size 2 about the centre of the unit square: u = 0.9 becomes 0.5 + 0.4 / 2; w is scaled
    // about 0.
    setMapping(xyz_size_x, 2.0f);
    setMapping(xyz_size_y, 2.0f);
    setMapping(xyz_size_z, 2.0f);
    sc.setUVW(1, Point3(0.9f, 0.1f, 0.5f));
    expectNear(colorSeen().uvw1, Point3(0.7f, 0.3f, 0.25f));

    // The point goes to the mapping's channel; channel 1 is then the real one.
    setMapping(xyz_size_x, 1.0f);
    setMapping(xyz_size_y, 1.0f);
    setMapping(xyz_size_z, 1.0f);
    setMapping(xyz_chan, 2);
    sc.setUVW(2, Point3(1.5f, 0.25f, 0.5f));
    const ProbeMap::Seen& s = colorSeen();
    expectNear(s.uvw2, Point3(1.0f, 0.25f, 0.5f));
    EXPECT_EQ(s.uvw1, sc.uvw[1]);
}

// What the texture map sees through the wrapper, by mapping type; p is the mapped point. The
// mapping channel (1 here) answers p for every type: the wrapper hands the point to its
// channel whenever that channel is above 0.
TEST_F(DistortionMapEval, EachMappingTypeAnswersItsOwnQuery) {
    setMapping(xyz_offset_x, 0.5f);
    sc.setUVW(1, Point3(1.25f, 2.5f, -3.0f));

    // Type 1: UVW as it is, plus the offset, no tiling in the point form.
    setMapping(xyz_map, XYZ_CHANNEL_REAL_WORLD);
    const ProbeMap::Seen type1 = colorSeen();
    expectNear(type1.uvw1, Point3(1.75f, 2.5f, -3.0f));
    EXPECT_EQ(type1.p, sc.p);
    EXPECT_EQ(type1.pObj, sc.pObj);

    // Type 2: PObj() is P() in object space, mapped; P() stays the camera-space point.
    setMapping(xyz_map, XYZ_OBJECT);
    const ProbeMap::Seen type2 = colorSeen();
    expectNear(type2.pObj, Point3(11.5f, 2.0f, 3.0f));
    EXPECT_EQ(type2.p, sc.p);
    EXPECT_EQ(type2.uvw1, type2.pObj);
    EXPECT_EQ(type2.uvw2, sc.uvw[2]);
    EXPECT_EQ(type2.uv.x, sc.uv.x);

    // Type 3: P() is the world-space point, mapped; PObj() stays the real one.
    setMapping(xyz_map, XYZ_WORLD);
    const ProbeMap::Seen type3 = colorSeen();
    expectNear(type3.p, Point3(1.5f, 22.0f, 3.0f));
    EXPECT_EQ(type3.pObj, sc.pObj);
    EXPECT_EQ(type3.uvw1, type3.p);

    // Type 4: the screen position is (p.x, p.y); its per-pixel change is the real one.
    setMapping(xyz_map, XYZ_SCREEN);
    const ProbeMap::Seen type4 = colorSeen();
    EXPECT_NEAR(type4.uv.x, 0.9f, kTol);
    EXPECT_NEAR(type4.uv.y, 0.6f, kTol);
    EXPECT_EQ(type4.duv.x, sc.duv.x);
    EXPECT_EQ(type4.duv.y, sc.duv.y);
    EXPECT_EQ(type4.p, sc.p);
    EXPECT_EQ(type4.pObj, sc.pObj);
    EXPECT_EQ(type4.uvw1.x, type4.uv.x);

    // With the mapping on channel 0, only types 0 and 1 hand the point to the channel.
    setMapping(xyz_chan, 0);
    setMapping(xyz_map, XYZ_OBJECT);
    const ProbeMap::Seen channel0 = colorSeen();
    EXPECT_EQ(channel0.uvw0, sc.uvw[0]);
    EXPECT_EQ(channel0.uvw1, sc.uvw[1]);
    expectNear(channel0.pObj, Point3(11.5f, 2.0f, 3.0f));
    setMapping(xyz_map, XYZ_CHANNEL_REAL_WORLD);
    expectNear(colorSeen().uvw0, Point3(0.8f, 0.6f, 0.9f));
}

TEST_F(DistortionMapEval, DistortionOffOrWithoutItsMapLeavesThePoint) {
    auto* distortion = new ConstMap(AColor(1, 1, 1, 1), 1.0f, Point3(1, 0, 0));
    auto* strength = new ConstMap(AColor(1, 1, 1, 1), 0.5f);

    // Off, with a distortion map assigned: the map is not even asked.
    map->SetSubTexmap(0, distortion);
    setMain(distortionStr, 0.1f);
    expectNear(colorSeen().uvw1, Point3(0.25f, 0.75f, 0.5f));
    EXPECT_EQ(distortion->bumpCalls, 0);

    // On, with only a strength map: nothing to displace by.
    map->SetSubTexmap(0, nullptr);
    map->SetSubTexmap(1, strength);
    setMain(useDistortion, true);
    expectNear(colorSeen().uvw1, Point3(0.25f, 0.75f, 0.5f));
    EXPECT_EQ(strength->monoCalls, 0);
}

TEST_F(DistortionMapEval, DistortionMovesThePointByTheScaledBump) {
    struct Case {
        Point3 bump;
        float strength;
        bool withStrengthMap;
        float mono;
        Point3 move;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0.1f, false, 0.0f, {0.1f, 0, 0}},
        {{1, 0, 0}, 0.1f, true, 0.5f, {0.05f, 0, 0}},
        {{0.2f, -0.4f, 1.0f}, 0.5f, false, 0.0f, {0.1f, -0.2f, 0.5f}},
        {{0.2f, -0.4f, 1.0f}, 0.5f, true, 2.0f, {0.2f, -0.4f, 1.0f}},
        {{1, 1, 1}, 0.0f, true, 1.0f, {0, 0, 0}},
    };
    setMain(useDistortion, true);
    for (const Case& c : cases) {
        auto* distortion = new ConstMap(AColor(0, 0, 0, 1), 0.0f, c.bump);
        auto* strength = c.withStrengthMap ? new ConstMap(AColor(0, 0, 0, 1), c.mono) : nullptr;
        map->SetSubTexmap(0, distortion);
        map->SetSubTexmap(1, strength);
        setMain(distortionStr, c.strength);
        SCOPED_TRACE(::testing::Message() << c.strength << " map " << c.withStrengthMap);
        expectNear(colorSeen().uvw1, Point3(0.25f, 0.75f, 0.5f) + c.move);
        // Both distortion maps see the incoming sample, not the wrapper.
        EXPECT_EQ(distortion->lastContext, &sc);
        EXPECT_EQ(distortion->bumpCalls, 1);
        if (strength) {
            EXPECT_EQ(strength->lastContext, &sc);
            EXPECT_EQ(strength->monoCalls, 1);
        }
    }
}

TEST_F(DistortionMapEval, DisplacementComesAfterTheTiling) {
    setMain(useDistortion, true);
    map->SetSubTexmap(0, new ConstMap(AColor(0, 0, 0, 1), 0.0f, Point3(1, -1, 0)));
    setMain(distortionStr, 0.1f);
    sc.setUVW(1, Point3(1.5f, -0.5f, 0.5f));
    expectNear(colorSeen().uvw1, Point3(1.1f, -0.1f, 0.5f));
}

TEST_F(DistortionMapEval, MonoAndBumpAreTheTextureMapsOwn) {
    setMapping(xyz_map, XYZ_WORLD);
    map.update();
    EXPECT_NEAR(map->EvalMono(sc), 1.0f, kTol);
    EXPECT_NE(probe->seen.sc, &sc);
    setMapping(xyz_map, XYZ_OBJECT);
    map.update();
    expectNear(map->EvalNormalPerturb(sc), Point3(11.0f, 2.0f, 3.0f));
    EXPECT_NE(probe->seen.sc, &sc);

    // A constant texture map: its mono is not the mean of its colour, and its bump passes
    // unchanged (there is no output component).
    auto* constant = new ConstMap(AColor(0.1f, 0.2f, 0.3f, 0.4f), 0.9f, Point3(5, -6, 7));
    map->SetSubTexmap(2, constant);
    map.update();
    EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(map->EvalMono(sc), 0.9f);
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(5, -6, 7));
    EXPECT_EQ(constant->colorCalls, 1);
    EXPECT_EQ(constant->monoCalls, 1);
    EXPECT_EQ(constant->bumpCalls, 1);
}

TEST_F(DistortionMapEval, NoMapSwitchNoCacheNoGBuffer) {
    map->SetGBufID(7);
    sc.doMaps = FALSE;
    map.update();
    map->EvalColor(sc);
    map->EvalColor(sc);
    EXPECT_EQ(probe->calls, 2);
    EXPECT_FALSE(probe->seen.doMaps);
    EXPECT_TRUE(sc.colorCache.empty());
    EXPECT_EQ(sc.gbufferID, 0);
}

TEST_F(DistortionMapEval, NoneTilingStillEvaluatesThePoint) {
    // A rejected point is used as mapped so far: x stays 1.5, y and z are left untiled.
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) setMapping(id, XYZ_NONE);
    sc.setUVW(1, Point3(1.5f, 2.0f, -1.0f));
    expectNear(colorSeen().uvw1, Point3(1.5f, 2.0f, -1.0f));
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(DistortionMapEval, BadValuesNeverCrash) {
    setMain(useDistortion, true);
    map->SetSubTexmap(0, new ConstMap(AColor(0, 0, 0, 1), 0.0f, Point3(kNaN, 1e30f, -1e30f)));
    map->SetSubTexmap(1, new ConstMap(AColor(0, 0, 0, 1), kNaN));
    setMain(distortionStr, 1000.0f);
    sc.setUVW(1, Point3(kNaN, 1e30f, -1e30f));
    map.update();
    map->EvalColor(sc);
    map->EvalMono(sc);
    map->EvalNormalPerturb(sc);
    EXPECT_EQ(probe->calls, 3);

    // A mapping type outside the list leaves the point at the origin, which the mapping
    // channel then answers.
    map->SetSubTexmap(0, nullptr);
    setMapping(xyz_map, 9);
    EXPECT_EQ(colorSeen().uvw1, Point3(0, 0, 0));
    EXPECT_EQ(probe->seen.p, sc.p);
}

TEST_F(DistortionMapEval, ThreadsShareOneMap) {
    map->SetSubTexmap(2, new ChannelMap());
    setMain(useDistortion, true);
    map->SetSubTexmap(0, new ConstMap(AColor(0, 0, 0, 1), 0.0f, Point3(0.5f, 0.25f, 0)));
    setMain(distortionStr, 0.2f);
    map.update();

    auto colourAt = [&](int i) {
        FakeSC s;
        s.setUVW(1, Point3(static_cast<float>(i % 17) / 16.0f, static_cast<float>(i % 5) / 4.0f, 0.5f));
        return map->EvalColor(s);
    };
    std::vector<AColor> expected;
    for (int i = 0; i < 256; ++i) expected.push_back(colourAt(i));

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < 256; ++i)
                    if (!(colourAt(i) == expected[i])) ++mismatches[t];
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << t;
    EXPECT_NEAR(expected[16].r, 1.1f, kTol);
}

}  // namespace
}  // namespace varnex
