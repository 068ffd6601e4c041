#include "maps/tile/tile_uv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "host/random.h"

namespace varnex {
namespace {

constexpr float kTol = 2e-6f;
constexpr float kPi = 3.1415927f;

// The first draws after seeding with each tile's seed, from the generator's definition.
struct DrawCase {
    int tileId;
    int32_t seed;
    int draws[6];
};
constexpr DrawCase kDraws[] = {
    {-101000, 630144600, {22288, 6180, 26705, 16635, 4377, 12637}},
    {-100997, 885383520, {5586, 5931, 14292, 28975, 5837, 1489}},
};

// Per-tile mapping with every randomisation off.
TileParams plainParams(int autoScale) {
    TileParams p;
    p.pb_auto = autoScale;
    p.rotUV = kRotNone;
    p.pb_flipX = p.pb_flipY = false;
    return p;
}

TEST(TileUV, SeedAndDraws) {
    for (const DrawCase& c : kDraws) {
        EXPECT_EQ(tileSeed(c.tileId), c.seed);
        CrtSrand(static_cast<uint32_t>(tileSeed(c.tileId)));
        for (int expected : c.draws) EXPECT_EQ(CrtRand(), expected) << c.tileId;
    }
}

TEST(TileUV, SignedRandom) {
    EXPECT_EQ(signedRandom(0), -1.0);
    EXPECT_NEAR(signedRandom(32767), 1.0, 1e-15);
    EXPECT_NEAR(signedRandom(16635), 16635 * (2.0 / 32767.0) - 1.0, 0.0);
}

TEST(TileUV, RotationFitFactor) {
    struct Case { float angle, factor; };
    const Case cases[] = {
        {0.0f, 1.0f},           {0.7853982f, 1.4142135f}, {-0.7853982f, 1.4142135f},
        {1.5707964f, 1.0f},     {2.3561945f, 1.4142135f}, {kPi, 1.0f},
        {0.5235988f, 1.3660254f},  // 30 degrees: cos 30 + sin 30
    };
    for (const Case& c : cases) EXPECT_NEAR(rotationFitFactor(c.angle), c.factor, 2e-6f) << c.angle;
}

struct PlainCase {
    int autoScale;
    Point3 p;
    Point3 expected;
};

// Face (1, 2)-(5, 4), 4 by 2, centre (3, 3); the largest tile 6 by 3.
TEST(TileUV, AutoScalingWithoutRandomisation) {
    const TileRect face{1.0f, 2.0f, 5.0f, 4.0f};
    const PlainCase cases[] = {
        {kAutoUV, {3, 3, 0.7f}, {0.5f, 0.5f, 0.7f}},
        {kAutoUV, {1, 2, 0.7f}, {0.0f, 0.0f, 0.7f}},
        {kAutoUV, {5, 4, 0}, {1.0f, 1.0f, 0}},
        {kAutoNone, {3, 3, 0.7f}, {0.0f, 0.0f, 0.7f}},
        {kAutoNone, {4, 3, 0}, {1.0f, 0.0f, 0}},
        {kAutoUVFit, {4, 3.5f, 0}, {0.75f, 0.75f, 0}},
        {kAutoUVFitKeepAspect, {4, 4, 0}, {0.75f, 0.75f, 0}},
        {kAutoUVNormalized, {6, 4.5f, 0}, {1.0f, 1.0f, 0}},
        {kAutoUVNormalizedKeepAspect, {6, 4.5f, 0}, {1.0f, 0.75f, 0}},
        {9, {4, 3, 0}, {1.0f, 0.0f, 0}},  // an unknown kind scales nothing
    };
    for (const PlainCase& c : cases) {
        TileParams params = plainParams(c.autoScale);
        params.maxTileWidth = 6.0f;
        params.maxTileHeight = 3.0f;
        const Point3 uvw = mapTileUV(c.p, face, -101000, params);
        EXPECT_NEAR(uvw.x, c.expected.x, kTol) << c.autoScale << ' ' << c.p.x << ' ' << c.p.y;
        EXPECT_NEAR(uvw.y, c.expected.y, kTol) << c.autoScale << ' ' << c.p.x << ' ' << c.p.y;
        EXPECT_EQ(uvw.z, c.expected.z) << c.autoScale;
    }
}

// A standing tile's face turned a quarter has a negative signed width: "UV Fit Keep aspect"
// then takes the greater signed size, its short side.
TEST(TileUV, KeepAspectOnTurnedFace) {
    const TileRect turned{7.0f, 1.0f, 3.0f, 3.0f};
    const TileParams params = plainParams(kAutoUVFitKeepAspect);
    const Point3 uvw = mapTileUV(Point3(6.0f, 2.5f, 0.0f), turned, 7, params);
    EXPECT_NEAR(uvw.x, 1.0f, kTol);  // (6 - 7 + 2) / 2 + 0.5
    EXPECT_NEAR(uvw.y, 0.75f, kTol);
}

// Rotation "90 Degrees" alone draws exactly once.
TEST(TileUV, QuarterTurnDrawsOnce) {
    TileParams params = plainParams(kAutoUV);
    params.rotUV = kRot90;
    for (const DrawCase& c : kDraws) {
        mapTileUV(Point3(2.0f, 1.0f, 0.0f), TileRect{0, 0, 4, 2}, c.tileId, params);
        EXPECT_EQ(CrtRand(), c.draws[1]) << c.tileId;
    }
}

// Rotation first, then the flip of u, the flip of v, the size of u, the size of v. Tile
// -100997 draws 5586 (quarter turns 2: half a turn), 5931 (odd: u flips), 14292 (even: v
// stays), then 28975 and 5837 for the sizes.
TEST(TileUV, DrawOrder) {
    TileParams params = plainParams(kAutoUV);
    params.rotUV = kRot90;
    params.pb_flipX = params.pb_flipY = true;
    params.pb_lock = false;
    params.pb_randSX = 0.5f;
    params.pb_randSY = 0.25f;
    params.randSizeOn = true;
    const Point3 uvw = mapTileUV(Point3(3.0f, 1.5f, 0.5f), TileRect{0, 0, 4, 2}, -100997, params);
    EXPECT_EQ(CrtRand(), 1489);

    const float fu = static_cast<float>((28975 * (2.0 / 32767.0) - 1.0) * 0.5 + 1.0);
    const float fv = static_cast<float>((5837 * (2.0 / 32767.0) - 1.0) * 0.25 + 1.0);
    const float u = -0.25f / fu;
    const float v = 0.25f / fv;
    const float c = std::cos(kPi), s = std::sin(kPi);
    EXPECT_NEAR(uvw.x, u * c - v * s + 0.5f, kTol);
    EXPECT_NEAR(uvw.y, u * s + v * c + 0.5f, kTol);
    EXPECT_EQ(uvw.z, 0.5f);
}

// "180 Degrees": an even draw keeps the mapping, an odd one turns it half round the centre.
TEST(TileUV, HalfTurn) {
    TileParams params = plainParams(kAutoUV);
    params.rotUV = kRot180;
    const Point3 p(2.5f, 1.5f, 0.0f);  // (0.625, 0.75) unturned
    const Point3 even = mapTileUV(p, TileRect{0, 0, 4, 2}, -101000, params);  // draw 22288
    EXPECT_NEAR(even.x, 0.625f, kTol);
    EXPECT_NEAR(even.y, 0.75f, kTol);
    const Point3 odd = mapTileUV(p, TileRect{0, 0, 4, 2}, -100999, params);  // draw 5879
    EXPECT_NEAR(odd.x, 0.375f, kTol);
    EXPECT_NEAR(odd.y, 0.25f, kTol);
}

// "Random°": the angle is the signed draw times the largest rotation; "UV Fit" grows the
// divisors by the fit factor of that angle.
TEST(TileUV, RandomRotationWithFit) {
    TileParams params = plainParams(kAutoUVFit);
    params.rotUV = kRotRandom;
    params.pb_randRot = kPi;
    const Point3 uvw = mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, -101000, params);
    const float angle = static_cast<float>((22288 * (2.0 / 32767.0) - 1.0) * kPi);
    const float fit = rotationFitFactor(angle);
    const float u = 1.0f / (4.0f * fit), v = 0.5f / (2.0f * fit);
    EXPECT_NEAR(uvw.x, u * std::cos(angle) - v * std::sin(angle) + 0.5f, kTol);
    EXPECT_NEAR(uvw.y, u * std::sin(angle) + v * std::cos(angle) + 0.5f, kTol);
    EXPECT_EQ(CrtRand(), 6180);
}

TEST(TileUV, LockedSizeIgnoresSecondAmount) {
    TileParams params = plainParams(kAutoUV);
    params.pb_lock = true;
    params.pb_randSX = 0.4f;
    params.randSizeOn = true;
    for (int tile = -101010; tile < -100990; ++tile) {
        params.pb_randSY = 0.0f;
        const Point3 a = mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, tile, params);
        params.pb_randSY = 0.9f;
        const Point3 b = mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, tile, params);
        EXPECT_EQ(a, b) << tile;
        // One factor for both axes: the offsets from the centre keep their ratio.
        EXPECT_NEAR((a.x - 0.5f) / (a.y - 0.5f), 1.0f, 1e-5f) << tile;
    }
}

// A factor below 0 becomes 0, and the coordinate then collapses to the face centre.
TEST(TileUV, SizeFactorClampedAtZero) {
    TileParams params = plainParams(kAutoUV);
    params.pb_lock = true;
    params.pb_randSX = 1e6f;
    params.randSizeOn = true;
    const Point3 uvw = mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, -100999, params);  // draw 5879
    EXPECT_EQ(uvw.x, 0.5f);
    EXPECT_EQ(uvw.y, 0.5f);
}

TEST(TileUV, OffsetMovesOnlyItsAxis) {
    TileParams params = plainParams(kAutoUV);
    params.pb_randX = 0.5f;
    params.pb_randY = 0.0f;
    params.randOffsetOn = true;
    bool moved = false;
    for (int tile = -101010; tile < -100990; ++tile) {
        const Point3 uvw = mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, tile, params);
        EXPECT_EQ(uvw.y, 0.75f) << tile;
        EXPECT_LE(std::fabs(uvw.x - 0.75f), 0.5f + kTol) << tile;
        moved = moved || std::fabs(uvw.x - 0.75f) > 0.01f;
    }
    EXPECT_TRUE(moved);
    // Two draws: the second one (for v) is taken even with no amount.
    mapTileUV(Point3(3.0f, 1.5f, 0.0f), TileRect{0, 0, 4, 2}, -101000, params);
    EXPECT_EQ(CrtRand(), 26705);
}

// Every option on: the same tile maps the same on every sample and on any thread.
TEST(TileUV, StableAcrossSamplesAndThreads) {
    TileParams params;
    params.mapUV = true;
    params.pb_auto = kAutoUVFit;
    params.rotUV = kRotRandom;
    params.pb_randRot = 1.0f;
    params.pb_flipX = params.pb_flipY = true;
    params.pb_lock = false;
    params.pb_randSX = 0.3f;
    params.pb_randSY = 0.2f;
    params.pb_randX = 0.5f;
    params.pb_randY = 0.4f;
    params.randSizeOn = params.randOffsetOn = true;
    const Point3 p(3.0f, 1.5f, 0.25f);
    const TileRect face{0, 0, 4, 2};
    const Point3 first = mapTileUV(p, face, 1234567, params);
    CrtSrand(99);
    EXPECT_EQ(mapTileUV(p, face, 1234567, params), first);
    std::vector<Point3> fromThreads(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < fromThreads.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 1000; ++k) fromThreads[i] = mapTileUV(p, face, 1234567, params);
        });
    for (std::thread& t : threads) t.join();
    for (const Point3& q : fromThreads) EXPECT_EQ(q, first);
}

}  // namespace
}  // namespace varnex
