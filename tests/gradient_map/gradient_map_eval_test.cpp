// Evaluation of the gradient map: the default ramp, reverse, range, distortion, the curve, the
// early answers and the cache, every source through a fake shading context (normals, distance
// to a node, light, a sub-map, random numbers by material, object, particle and tile, particle
// age, speed and size), key textures, the bump, and several threads evaluating one map.
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gradient_map/gradient_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using gradtest::GradientHandle;
using gradtest::sampleAt;
using maptest::ConstMap;

constexpr float kTol = 1e-5f;
constexpr AColor kBlack(0, 0, 0, 1), kWhite(1, 1, 1, 1), kRed(1, 0, 0, 1);

// Compares the red, green and blue channels against one value. Alpha is not looked at, so a test
// that cares about it has to check it separately.
void expectGrey(const AColor& c, float g, const char* what, float tol = kTol) {
    EXPECT_NEAR(c.r, g, tol) << what;
    EXPECT_NEAR(c.g, g, tol) << what;
    EXPECT_NEAR(c.b, g, tol) << what;
}

class GradientMapEval : public maptest::MapTest<GradientHandle> {
protected:
    // Updates before evaluating, so parameters set just before the call take effect. The context
    // keeps its colour cache between calls, so a test that reuses one must clear colorCache first
    // or it gets the previous colour back.
    AColor colorAt(FakeSC& sc) {
        map.update();
        return map->EvalColor(sc);
    }
    // Builds a new context per call, so no cached colour carries over between two positions.
    AColor colorAtU(float u) {
        FakeSC sc = sampleAt(u);
        return colorAt(sc);
    }
};

TEST_F(GradientMapEval, DefaultRampAlongU) {
    expectGrey(colorAtU(0.25f), 0.25f, "default");
    EXPECT_EQ(colorAtU(0.25f).a, 1.0f);
    set(gradmain::reverse, true);
    // Reversing turns position 0.25 into 1 - 0.25 = 0.75.
    expectGrey(colorAtU(0.25f), 0.75f, "reverse");
    // The mapping stretches outside 0..1, so the ends hold.
    set(gradmain::reverse, false);
    expectGrey(colorAtU(1.5f), 1.0f, "stretch");
}

TEST_F(GradientMapEval, EarlyAnswersAndCache) {
    map.update();
    FakeSC off = sampleAt(0.25f);
    // With doMaps off the map answers transparent black and mono 0 before it reaches the cache, so
    // no entry is left behind.
    off.doMaps = FALSE;
    EXPECT_EQ(map->EvalColor(off), AColor(0, 0, 0, 0));
    EXPECT_EQ(map->EvalMono(off), 0.0f);
    EXPECT_TRUE(off.colorCache.empty());

    FakeSC sc = sampleAt(0.25f);
    map->SetGBufID(7);
    map->EvalColor(sc);
    EXPECT_EQ(sc.gbufferID, 7);
    ASSERT_EQ(sc.colorCache.count(map.get()), 1u);
    // Planting red tells a cache hit from a new evaluation: the ramp would give grey 0.25 at this
    // U, so getting red back means the stored entry was used.
    sc.colorCache[map.get()] = kRed;
    EXPECT_EQ(map->EvalColor(sc), kRed);

    set(gradmain::rangeLoop, kRangeNone);
    // U = 0.25 lies inside the range, yet kRangeNone still gives transparent black, stores nothing
    // in the cache and yields no bump.
    FakeSC none = sampleAt(0.25f);
    EXPECT_EQ(colorAt(none), AColor(0, 0, 0, 0));
    EXPECT_TRUE(none.colorCache.empty());
    EXPECT_EQ(map->EvalNormalPerturb(none), Point3(0, 0, 0));
}

TEST_F(GradientMapEval, RangeDistortionAndCurve) {
    set(gradmain::rangeMin, 0.2f);
    set(gradmain::rangeMax, 0.6f);
    // The range is remapped to 0..1: (0.4 - 0.2) / (0.6 - 0.2) = 0.5.
    expectGrey(colorAtU(0.4f), 0.5f, "range");
    // An inverted range is raised to an empty one: every position lands at an end key.
    set(gradmain::rangeMin, 2.0f);
    set(gradmain::rangeMax, 1.0f);
    // The maximum is raised to the minimum, 2, in the map's working copy, while the parameter
    // block keeps the 1 that was entered. Position 0.4 is below 2, so it lands on the black key at
    // 0.
    const AColor c = colorAtU(0.4f);
    EXPECT_EQ(map->range.rangeMax, 2.0f);
    EXPECT_EQ(map.main()->GetFloat(gradmain::rangeMax), 1.0f);
    expectGrey(c, 0.0f, "empty range");

    set(gradmain::rangeMin, 0.0f);
    set(gradmain::rangeMax, 1.0f);
    auto* distortion = new ConstMap(AColor(0, 0, 0, 1), 0.0f);
    map->SetSubTexmap(gradsub::disTex, distortion);
    set(gradmain::disOn, true);
    // disStr still holds the 0.05 written by the reset, so a mono of 0 moves the position to 0.25
    // + 0.05 = 0.3.
    expectGrey(colorAtU(0.25f), 0.3f, "mono 0 shifts by +disStr");
    distortion->mono = 1.0f;
    map.main()->SetValue(gradmain::disStr, 0, 0.1f);
    // At full mono the shift changes sign: 0.25 - 0.1 = 0.15.
    expectGrey(colorAtU(0.25f), 0.15f, "mono 1 shifts by -disStr");
    map->SetSubTexmap(gradsub::disTex, nullptr);

    // disOn is still set here, but without a distortion map the position is not shifted, so 0.25
    // has to come through the curve unchanged.
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    expectGrey(colorAtU(0.25f), 0.25f, "the default curve is the identity");
}

TEST_F(GradientMapEval, NormalFallOffs) {
    set(gradmain::type, kTypeNormal);
    FakeSC sc = sampleAt(0.5f);
    sc.normal = Point3(0, 0, 1);
    sc.view = Point3(0, 0, -1);  // facing the viewer: N.V = -1
    set(gradmain::normalFunction, kFallTowards);
    expectGrey(colorAt(sc), 1.0f, "towards");
    // The same context is evaluated again with another fall-off, so the cached colour has to go
    // first.
    sc.colorCache.clear();
    set(gradmain::normalFunction, kFallFresnel);
    // The reset leaves IOR at 1.6, so reflectance at normal incidence is ((1.6 - 1) / (1.6 +
    // 1))^2, about 0.053, and the expected grey is one minus that, about 0.947.
    expectGrey(colorAt(sc), 1.0f - (0.6f / 2.6f) * (0.6f / 2.6f), "fresnel at normal incidence", 1e-5f);
    sc.colorCache.clear();
    set(gradmain::normalFunction, kFallPerpendicular);
    set(gradmain::normalType, kAxisCameraX);
    // A unit normal whose X component is -0.6 comes out as a positive 0.6.
    sc.normal = Point3(-0.6f, 0, 0.8f);
    expectGrey(colorAt(sc), 0.6f, "camera x");
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
}

TEST_F(GradientMapEval, AxesThroughTheFrames) {
    FakeSC sc;
    sc.p = Point3(1, 2, -3);
    sc.normal = Point3(0, 0, 1);
    // The rows swap X and Y and then translate, so a value left in camera space would show. The
    // point (1, 2, -3) becomes (2 + 10, 1 + 20, -3 + 30) = (12, 21, 27), the world distances in
    // the table below.
    sc.toWorld = Matrix3({0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {10, 20, 30});
    map.update();
    // View and camera Z distances are -p.z, so 3 here, while local Z keeps the sign and gives -3.
    // kAxisToObject has no node and answers like the view axis; kAxisCount is past the last axis
    // and gives 0 for both.
    const struct { int axis; float normal, distance; } cases[] = {
        {kAxisView, 1.0f, 3.0f},       {kAxisWorldX, 0.0f, 12.0f},  {kAxisWorldY, 0.0f, 21.0f},
        {kAxisWorldZ, 1.0f, 27.0f},    {kAxisCameraX, 0.0f, 1.0f},  {kAxisCameraY, 0.0f, 2.0f},
        {kAxisCameraZ, 1.0f, 3.0f},    {kAxisLocalZ, 1.0f, -3.0f},  {kAxisToObject, 1.0f, 3.0f},
        {kAxisCount, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The axis is written straight into the map's field after the single update, so the loop
        // bypasses the parameter block.
        map->normalType = c.axis;
        EXPECT_NEAR(map->normalValue(sc), c.normal, kTol) << c.axis;
        EXPECT_NEAR(map->distanceValue(sc), c.distance, kTol) << c.axis;
    }
}

TEST_F(GradientMapEval, NodeAxesUseTheNodeOutsideTheMaterialEditor) {
    fake::FakeNode node;
    node.objectTM = Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 10});  // at z = 10, Z axis twice as long
    FakeSC sc;
    sc.p = Point3(0, 0, 4);
    sc.normal = Point3(0, 0, 1);
    map.update();
    // Set after the update on purpose: update() reloads the node from the parameter block and
    // would replace this pointer.
    map->node = &node;
    map->normalType = kAxisToObject;
    EXPECT_NEAR(map->normalValue(sc), 1.0f, kTol);      // the node lies straight along the normal
    // The point is at z = 4 and the node at z = 10, so the distance is 6.
    EXPECT_NEAR(map->distanceValue(sc), 6.0f, kTol);
    map->normalType = kAxisObjectZ;
    EXPECT_NEAR(map->normalValue(sc), 1.0f, kTol);
    // The doubled Z axis must not scale the result: dividing by its length would give -3 instead
    // of 4 - 10 = -6.
    EXPECT_NEAR(map->distanceValue(sc), -6.0f, kTol);   // 6 below the node along its Z axis
    // The sample view, and no node, look along the view instead.
    sc.inMtlEditor = TRUE;
    sc.view = Point3(0, 0, -1);
    EXPECT_NEAR(map->normalValue(sc), 1.0f, kTol);
    // Along the view the distance is -p.z, so a point at z = 4 gives -4.
    EXPECT_NEAR(map->distanceValue(sc), -4.0f, kTol);
    sc.inMtlEditor = FALSE;
    map->node = nullptr;
    EXPECT_NEAR(map->distanceValue(sc), -4.0f, kTol);
}

TEST_F(GradientMapEval, LightingAndMapSources) {
    FakeSC sc = sampleAt(0.5f);
    // The mean of the channels is (0.3 + 0.6 + 0.9) / 3 = 0.6; taking the brightest would give
    // 0.9.
    sc.diffuseIllum = Color(0.3f, 0.6f, 0.9f);
    set(gradmain::type, kTypeLighting);
    expectGrey(colorAt(sc), 0.6f, "light");
    set(gradmain::type, kTypeMap);
    sc.colorCache.clear();
    expectGrey(colorAt(sc), 0.0f, "no map");
    // Colour and mono differ on purpose: a result of 0.7 rather than white shows that the position
    // comes from the source's mono value.
    map->SetSubTexmap(gradsub::mapTex, new ConstMap(kWhite, 0.7f));
    sc.colorCache.clear();
    expectGrey(colorAt(sc), 0.7f, "map");
    map->SetSubTexmap(gradsub::mapTex, nullptr);
}

TEST_F(GradientMapEval, RandomSeeding) {
    set(gradmain::type, kTypeRandom);
    set(gradmain::seed, 1);
    for (ParamID id : {gradmain::randByMat, gradmain::randByObj, gradmain::randByPar, gradmain::randByTile})
        set(id, false);
    map.update();
    // Leaves material editor mode, in which the randBy switches are ignored.
    map->RenderBegin(0, 0);
    FakeSC sc = sampleAt(0.5f);
    sc.mtlNum = 3;
    expectGrey(map->EvalColor(sc), static_cast<float>(7233 / 32767.0), "seed 1", 1e-6f);
    // By tile: the tile number on channel 99.
    set(gradmain::randByTile, true);
    map.update();
    FakeSC tileA = sampleAt(0.5f), tileB = sampleAt(0.5f);
    tileA.setUVW(99, Point3(4, 4, 4));
    tileB.setUVW(99, Point3(5, 5, 5));
    EXPECT_NE(map->EvalColor(tileA).r, map->EvalColor(tileB).r);
    // By particle: the particle number of the face.
    fake::FakeParticles particles;
    set(gradmain::randByPar, true);
    map.update();
    FakeSC p1 = sampleAt(0.5f), p2 = sampleAt(0.5f);
    // Both contexts share one particle object, and the face number is the difference set between
    // them.
    p1.evalObject = p2.evalObject = &particles;
    p2.faceNumber = 1;
    EXPECT_NE(map->EvalColor(p1).r, map->EvalColor(p2).r);
    map->RenderEnd(0);
    // The material editor seeds by material ID and seed alone.
    FakeSC e1 = sampleAt(0.5f), e2 = sampleAt(0.5f);
    e1.setUVW(99, Point3(4, 4, 4));
    e2.setUVW(99, Point3(5, 5, 5));
    // randByTile is still on and the tile numbers differ, yet the colours match, because RenderEnd
    // has put the map back into editor mode.
    EXPECT_EQ(map->EvalColor(e1).r, map->EvalColor(e2).r);
    e2.mtlNum = 1;
    // e2 was evaluated just above, so without this its old colour would return and hide the new
    // material number. randByMat is off, but the editor uses the number anyway.
    e2.colorCache.clear();
    EXPECT_NE(map->EvalColor(e1).r, map->EvalColor(e2).r);
}

TEST_F(GradientMapEval, ParticleSources) {
    fake::FakeParticles particles;
    particles.age = 1200;
    particles.life = 4800;
    particles.velocity = Point3(0.3f, 0.4f, 0);
    particles.size = 0.8f;
    // Age is relative to lifetime, 1200 / 4800 = 0.25; speed is the velocity's length, sqrt(0.09 +
    // 0.16) = 0.5; size is used as it is.
    const struct { int type; float expected; } cases[] = {
        {kTypeParticleAge, 0.25f}, {kTypeParticleSpeed, 0.5f}, {kTypeParticleSize, 0.8f}};
    for (const auto& c : cases) {
        set(gradmain::type, c.type);
        FakeSC sc = sampleAt(0.5f);
        sc.evalObject = &particles;
        expectGrey(colorAt(sc), c.expected, "particle");
        FakeSC none = sampleAt(0.5f);
        expectGrey(colorAt(none), 0.0f, "no particles");
    }
    // A negative age counts as unknown and gives position 0 rather than a negative one.
    particles.age = -1;
    set(gradmain::type, kTypeParticleAge);
    FakeSC sc = sampleAt(0.5f);
    sc.evalObject = &particles;
    expectGrey(colorAt(sc), 0.0f, "unknown age");
}

TEST_F(GradientMapEval, KeyTexturesAndBump) {
    auto* tex = new ConstMap(AColor(0, 0, 1, 0.5f), 0.3f, Point3(1, 2, 3));
    // The textured key is third in the table although it lies between the other two, so its
    // sub-map and reference are at offset 2: slots follow table order, not position.
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed, tex}});
    map.update();
    FakeSC sc = sampleAt(0.5f);
    // Exactly on the key the texture's colour replaces the key's own red, alpha included.
    EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 1, 0.5f));
    EXPECT_EQ(map->GetSubTexmap(gradsub::keyTexture + 2), tex);
    EXPECT_EQ(map->GetReference(gradref::keyTexture + 2), tex);

    // Linear, without key textures: the ramp's own bump, along U for the identity mapping.
    map.setKeys({});
    map.update();
    FakeSC b = sampleAt(0.25f);
    const Point3 n = map->EvalNormalPerturb(b);
    // The ramp rises by 1 over one unit of U, and the perturbation points against the slope, hence
    // -1 in X and nothing in Y.
    EXPECT_NEAR(n.x, -1.0f, 1e-2f);
    EXPECT_NEAR(n.y, 0.0f, 1e-5f);
    // A solid mode drops it.
    set(gradmain::interpolation, kInterpSolidLeft);
    map.update();
    FakeSC s = sampleAt(0.25f);
    EXPECT_EQ(map->EvalNormalPerturb(s), Point3(0, 0, 0));
}

TEST_F(GradientMapEval, ThreadsEvaluateOneMapAtOnce) {
    set(gradmain::type, kTypeRandom);
    set(gradmain::interpolation, kInterpSmooth);
    map.update();
    map->RenderBegin(0, 0);
    std::vector<float> expected(64);
    for (int i = 0; i < 64; ++i) {
        FakeSC sc = sampleAt(0.5f);
        sc.mtlNum = i;
        // Reference values are computed on one thread before the others start.
        expected[i] = map->EvalColor(sc).r;
    }
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write to the same element.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (int i = 0; i < 64; ++i) {
                    // A new context per evaluation keeps the cache out of play, so the map is what
                    // the threads share and each call does the full work.
                    FakeSC sc = sampleAt(0.5f);
                    sc.mtlNum = i;
                    // Compared exactly, since the same input must give the same bits on every
                    // thread. Mismatches are counted here and checked on the main thread after the
                    // join.
                    if (map->EvalColor(sc).r != expected[i]) ++mismatches[t];
                }
        });
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    // Must follow the joins, because ending the render changes the mode that the random seeding
    // reads.
    map->RenderEnd(0);
}

}  // namespace
}  // namespace varnex
