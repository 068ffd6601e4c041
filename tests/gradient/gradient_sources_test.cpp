/*
 * Checks the functions that turn a sample's data into a gradient position: a point through a
 * shape, a facing value through a fall-off, a particle's age or a seeded random draw, and the
 * range step that rescales a value or rejects it. Tables of inputs with hand-derived results drive
 * the first tests. The random tests build on one another: a seed with its optional terms off, then
 * each term removed in turn, then the same draw from several threads at once.
 */
#include "maps/gradient/gradient_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "host/random.h"

namespace varnex {
namespace {

// A few float operations and one acosf: a few units in the last place of values near 1.
constexpr float kTol = 2e-6f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(GradientSources, Shapes) {
    // The radial rows fit 1 - 2 * distance from (0.5, 0.5), so distance 1 gives -1. Rectangle uses
    // the larger axis offset, 1 - 2 * 0.25 = 0.5, and tartan the smaller, 1 - 2 * 0.1 = 0.8.
    const struct { int shape; Point3 p; float expected; } cases[] = {
        {kShapeLinear, {0.25f, 0.9f, 0}, 0.25f},
        {kShapeDiagonal, {0.2f, 0.2f, 0}, 1.0f},
        {kShapeDiagonal, {0.0f, 1.0f, 0}, 0.0f},
        {kShapeRadial, {0.5f, 0.5f, 0}, 1.0f},
        {kShapeRadial, {1.0f, 0.5f, 0}, 0.0f},
        {kShapeRadial, {1.5f, 0.5f, 0}, -1.0f},  // negative beyond radius 0.5
        {kShapeRectangle, {0.75f, 0.6f, 0}, 0.5f},
        {kShapePong, {1.0f, 1.0f, 0}, 1.0f},
        {kShapePong, {0.0f, 1.0f, 0}, 0.0f},
        {kShapePong, {1.0f, 0.0f, 0}, 0.0f},
        {kShapeSweep, {1.0f, 0.0f, 0}, 1.0f},
        {kShapeSweep, {0.0f, 1.0f, 0}, 0.0f},
        {kShapeSpiral, {0.9f, 0.5f, 0}, 0.25f},  // right of the centre
        {kShapeSpiral, {0.5f, 0.1f, 0}, 0.5f},   // below
        {kShapeSpiral, {0.1f, 0.5f, 0}, 0.75f},  // left
        {kShapeSpiral, {0.5f, 0.9f, 0}, 1.0f},   // above
        {kShapeTartan, {0.75f, 0.6f, 0}, 0.8f},
        {kShapeSpherical, {0.5f, 0.5f, 1.0f}, 0.0f},
        {kShapeBox, {0.5f, 0.6f, 0.8f}, 0.4f},
        {kShapeCount, {0.3f, 0.3f, 0.3f}, 0.0f},  // outside the list
        {-1, {0.3f, 0.3f, 0.3f}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(gradientValue(c.shape, c.p), c.expected, kTol) << c.shape << ' ' << c.p.x << ' ' << c.p.y;
    // Just right of straight above, the spiral starts again near 0.
    EXPECT_LT(gradientValue(kShapeSpiral, Point3(0.5001f, 0.9f, 0)), 0.001f);
}

TEST(GradientSources, FallOffs) {
    // Each row has its own tolerance, and 0 demands an exact result. Fresnel ignores the sign of
    // d, so -1 and 1 agree, while kFallTowards sends -1 to 0.
    const struct { int fn; float d, ior, expected, tol; } cases[] = {
        {kFallPerpendicular, -0.4f, 1.6f, 0.4f, 0},
        {kFallTowards, 1.0f, 1.6f, 1.0f, 0},
        {kFallTowards, -1.0f, 1.6f, 0.0f, 0},
        {kFallFresnel, 1.0f, 1.6f, 1.0f - (0.6f / 2.6f) * (0.6f / 2.6f), 1e-6f},  // about 0.9467
        {kFallFresnel, -1.0f, 1.6f, 0.94674557f, 1e-6f},
        {kFallFresnel, 0.0f, 1.6f, 0.0f, 1e-6f},
        {kFallFresnel, 0.3f, 1.0f, 1.0f, 1e-6f},
        {kFallFresnel, 1.0000001f, 1.6f, 0.94674557f, 1e-6f},  // a rounding step above 1
        {kFallCount, 0.5f, 1.6f, 0.0f, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(fallOffValue(c.fn, c.d, c.ior), c.expected, c.tol) << c.fn << ' ' << c.d;
    // IOR 1 at grazing incidence divides 0 by 0.
    EXPECT_TRUE(std::isnan(fresnelValue(0.0f, 1.0f)));
}

TEST(GradientSources, RangeModes) {
    const GradientRange unit{0, 1, kRangeStretch};
    // Tile keeps the part above the floor, so -0.25 becomes 0.75. Mirror folds back at each whole
    // number: 2.25 gives 0.25 and -1.25 gives 0.75.
    const struct { int mode; float v, expected; } cases[] = {
        {kRangeStretch, 1.25f, 1.25f}, {kRangeStretch, -0.5f, -0.5f},
        {kRangeTile, 1.25f, 0.25f},    {kRangeTile, -0.25f, 0.75f},   {kRangeTile, 2.0f, 0.0f},
        {kRangeMirror, 1.25f, 0.75f},  {kRangeMirror, -0.25f, 0.25f}, {kRangeMirror, 2.25f, 0.25f},
        {kRangeMirror, -1.25f, 0.75f},
    };
    for (const auto& c : cases) {
        GradientRange r = unit;
        r.rangeLoop = c.mode;
        const std::optional<float> f = applyRange(c.v, r);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(*f, c.expected, kTol) << c.mode << ' ' << c.v;
    }
    // The range is subtracted and divided out first: (0.4 - 0.2) / (0.6 - 0.2) = 0.5.
    EXPECT_NEAR(*applyRange(0.4f, {0.2f, 0.6f, kRangeStretch}), 0.5f, kTol);
    // An empty optional means no position at all, which callers must tell apart from a position of
    // 0.
    EXPECT_FALSE(applyRange(0.5f, {0, 1, kRangeNone}).has_value());
    EXPECT_FALSE(applyRange(0.5f, {0, 1, 9}).has_value());
    // An empty range gives an infinite or undefined position, which the lookup sends to an end.
    EXPECT_FALSE(std::isfinite(*applyRange(0.5f, {2, 2, kRangeStretch})));
    EXPECT_TRUE(std::isnan(*applyRange(kNaN, unit)));
}

TEST(GradientSources, TruncationOutsideTheIntegers) {
    EXPECT_EQ(truncToInt(-2.75f), -2);
    // 3e9 exceeds INT32_MAX, where a plain C++ cast is undefined, so the function has to give a
    // fixed result itself.
    EXPECT_EQ(truncToInt(3e9f), INT32_MIN);
    EXPECT_EQ(truncToInt(kNaN), INT32_MIN);
    // Tiling a huge value stays defined.
    (void)applyRange(1e20f, {0, 1, kRangeTile});
    (void)applyRange(1e20f, {0, 1, kRangeMirror});
}

TEST(GradientSources, RandomSeedOfSeedOneWithNothingElse) {
    RandomSeedInput in;
    in.inEditor = false;
    in.randByMat = in.randByObj = in.randByPar = in.randByTile = false;
    in.seed = 1;
    // Has no effect while randByMat is off; the expected seed is that of the bare starting term 1
    // times seed 1.
    in.mtlNum = 7;
    EXPECT_EQ(randomSeed(in), 804952);
    // The factor is 1 / 32767, the same scale that the later check writes as a division.
    EXPECT_EQ(randomValue(in), static_cast<float>(7233 * 3.0518509475997192e-05));
    // Every sample draws afresh from the same seed.
    CrtRand();
    // The extra CrtRand() moved the generator on, so getting 7233 again shows that randomValue
    // reseeds before it draws.
    EXPECT_EQ(randomValue(in), static_cast<float>(7233 / 32767.0));
}

TEST(GradientSources, RandomSeedTerms) {
    RandomSeedInput base;
    base.inEditor = false;
    base.seed = 3;
    base.mtlNum = 4;
    base.hasNode = true;
    base.nodeHandle = 9;
    base.hasParticle = true;
    base.particle = 5;
    // Truncates toward zero to -6, which is the - 6u in the sums below; a floor would give -7.
    base.tileZ = -6.7f;
    // The sum is multiplied by base.seed, 3, in unsigned arithmetic so that large hashes wrap
    // without undefined behaviour.
    auto seedOf = [](uint32_t s) { return CellHash(static_cast<int32_t>(s * 3u)); };
    const uint32_t node = static_cast<uint32_t>(CellHash(9)), part = static_cast<uint32_t>(CellHash(5, 571u));
    // 5 is the starting 1 plus mtlNum 4; without the material term only the 1 is left.
    EXPECT_EQ(randomSeed(base), seedOf(5u + node + part - 6u));
    RandomSeedInput noMat = base;
    noMat.randByMat = false;
    EXPECT_EQ(randomSeed(noMat), seedOf(1u + node + part - 6u));
    RandomSeedInput noObj = base;
    noObj.randByObj = false;
    EXPECT_EQ(randomSeed(noObj), seedOf(5u + part - 6u));
    RandomSeedInput noPar = base;
    noPar.randByPar = false;
    EXPECT_EQ(randomSeed(noPar), seedOf(5u + node - 6u));
    RandomSeedInput noTile = base;
    noTile.randByTile = false;
    EXPECT_EQ(randomSeed(noTile), seedOf(5u + node + part));
    // The material editor seeds by material ID and seed alone.
    RandomSeedInput editor = base;
    editor.inEditor = true;
    // The starting 1 is absent here too: the hash input is 4 * 3 = 12, not 5 * 3 = 15.
    EXPECT_EQ(randomSeed(editor), seedOf(4u));
}

TEST(GradientSources, RandomIsPerThread) {
    RandomSeedInput in;
    in.inEditor = false;
    in.seed = 1;
    in.randByMat = in.randByObj = in.randByPar = in.randByTile = false;
    // Sized before the threads start, so each one writes its own element and nothing reallocates.
    // With a shared generator, another thread's draw could fall between a seed and its draw and
    // change the result.
    std::vector<float> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 1000; ++k) got[i] = randomValue(in);
        });
    for (auto& t : threads) t.join();
    for (float v : got) EXPECT_EQ(v, static_cast<float>(7233 / 32767.0));
}

TEST(GradientSources, ParticleAge) {
    EXPECT_EQ(particleAgeValue(1200, 4800), 0.25f);
    // A negative age or lifetime gives 0 instead of a negative ratio.
    EXPECT_EQ(particleAgeValue(-1, 4800), 0.0f);
    EXPECT_EQ(particleAgeValue(10, -1), 0.0f);
}

}  // namespace
}  // namespace varnex
