#include "common/xyz_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/random.h"
#include "host/ui.h"
#include "tests/common/fake_sc.h"

namespace varnex {
namespace {

using fake::FakeSC;

// Absolute tolerance for points of roughly unit size that went through sines and cosines. Tests on
// much smaller values, such as derivatives near 0.01, pass a tighter one.
constexpr float kTol = 1e-5f;

// Compares per axis so that a failure names the component that is off; what labels the case when
// several share one test.
void expectNear(const Point3& a, const Point3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Rotations as the mapping defines them, written out so that the expected values do not
// depend on the host's matrix code.
Point3 rotX(const Point3& v, float a) {
    return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)};
}
// The sine signs are mirrored against rotX and rotZ because a positive turn about Y takes Z
// towards X: (0, 0, 1) by a quarter turn gives (1, 0, 0).
Point3 rotY(const Point3& v, float a) {
    return {v.x * std::cos(a) + v.z * std::sin(a), v.y, v.z * std::cos(a) - v.x * std::sin(a)};
}
Point3 rotZ(const Point3& v, float a) {
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z};
}
// X is applied first and Z last. Rotations about different axes do not commute, so another order
// gives other expected values as soon as two angles are non-zero.
Point3 rotXYZ(const Point3& v, const Point3& a) { return rotZ(rotY(rotX(v, a.x), a.y), a.z); }

// Unsigned arithmetic wraps modulo 2^32, which is defined behaviour and part of the expected
// result. For n = 1 and k = 15731 it gives 15731 + 789221 = 804952, a seed that several tests use
// directly.
uint32_t cellHash(uint32_t n, uint32_t k) { return n * (n * n * k + 789221u); }

// The next n generator values after seeding with s, as u = r * k - 1.
std::vector<float> drawsAfter(uint32_t s, int n) {
    // Reseeds the global generator, so a call here discards whatever state a test had set up.
    // Compute expected draws before seeding for the code under test, or rely on the query
    // reseeding itself.
    CrtSrand(s);
    std::vector<float> u;
    // The multiplication happens in float before the subtraction, as exact comparisons need. A raw
    // value of 0 gives -1 and 32767 gives about 1.
    for (int i = 0; i < n; ++i) u.push_back(static_cast<float>(CrtRand()) * 6.103702e-05f - 1.0f);
    return u;
}

// Exact equality matters: were the decimal literal a neighbouring float, the expected draws could
// differ in their last bits from ones scaled by 2/32767.
TEST(DrawScale, IsTheFloatNearestTwoOver32767) {
    EXPECT_EQ(6.103702e-05f, static_cast<float>(2.0 / 32767.0));
}

// One axis value through tileCoordinate: out is the value left in the reference argument, accepted
// the returned flag.
struct TileCase {
    int mode;
    float in, out;
    bool accepted;
};

constexpr TileCase kTileCases[] = {
    {XYZ_CONTINUE, 1.25f, 1.25f, true},  {XYZ_CONTINUE, -7.5f, -7.5f, true},
    {XYZ_STRETCH, 1.25f, 1.0f, true},    {XYZ_STRETCH, -0.25f, 0.0f, true},
    {XYZ_STRETCH, 0.5f, 0.5f, true},     {XYZ_TILE, 1.25f, 0.25f, true},
    {XYZ_TILE, -0.25f, 0.75f, true},     {XYZ_TILE, 3.0f, 0.0f, true},
    {XYZ_TILE, -1.0f, 0.0f, true},       {XYZ_TILE, -2.75f, 0.25f, true},
    {XYZ_MIRROR, 1.25f, 0.75f, true},    {XYZ_MIRROR, -0.25f, 0.25f, true},
    {XYZ_MIRROR, 2.25f, 0.25f, true},    {XYZ_MIRROR, -1.5f, 0.5f, true},
    {XYZ_MIRROR, 0.5f, 0.5f, true},      {XYZ_NONE, 1.5f, 1.5f, false},
    {XYZ_NONE, -0.01f, -0.01f, false},   {XYZ_NONE, 0.0f, 0.0f, true},
    {XYZ_NONE, 1.0f, 1.0f, true},        {XYZ_NONE, 0.5f, 0.5f, true},
    {17, 2.5f, 2.5f, true},
};

TEST(TileCoordinate, EachModeMapsTheAxisValue) {
    for (const TileCase& c : kTileCases) {
        float v = c.in;
        // The call overwrites v, so the failure message has to quote c.in to identify the row.
        EXPECT_EQ(tileCoordinate(v, c.mode), c.accepted) << "mode " << c.mode << " v " << c.in;
        EXPECT_EQ(v, c.out) << "mode " << c.mode << " v " << c.in;
    }
}

TEST(TileCoordinate, HugeValuesStayDefined) {
    for (int mode : {XYZ_TILE, XYZ_MIRROR}) {
        // Converting a float to an integer type that cannot hold it is undefined in C++. 3.0e9
        // exceeds a signed 32-bit integer and 1e20 even a 64-bit one, so a cell index computed by
        // a plain cast would break here.
        for (float big : {1e20f, -1e20f, 3.0e9f}) {
            float v = big;
            EXPECT_TRUE(tileCoordinate(v, mode));
            EXPECT_GE(v, 0.0f);
            // The upper bound is inclusive; the test asks for a value in the closed unit range,
            // not for a particular one, since floats this large have no fractional part.
            EXPECT_LE(v, 1.0f);
        }
    }
}

// A mapping with the identity transform, read from map channel 1 by default.
struct Mapping : ::testing::Test {
    FakeSC sc;
    XYZMapping m;

    // The type has to be set before buildTransform because the transform depends on it: type 0
    // turns and scales about the middle of the unit square.
    void SetUp() override {
        m.type = XYZ_CHANNEL_2D;
        m.channel = 1;
        m.buildTransform();
    }
    // No rebuild is needed after this, as tiling is applied to the mapped point at query time and
    // is not part of the transform.
    void setTiling(int x, int y, int z) {
        m.tiling[0] = x;
        m.tiling[1] = y;
        m.tiling[2] = z;
    }
};

// A default-constructed mapping must be usable without any call to buildTransform, so its initial
// rows and plain flag have to agree with what a build from default fields would produce.
TEST_F(Mapping, FreshMappingHasNoOffsetAndNoSurfaceBasis) {
    XYZMapping fresh;
    EXPECT_EQ(fresh.offset, Point3(0, 0, 0));
    EXPECT_EQ(fresh.surfaceBasis, 0);
    // Queried before its first update, it maps with the transform it holds: the identity's.
    XYZMapping built;
    built.buildTransform();
    // Compared as bytes, so a -0 where the build leaves +0 also counts as a difference.
    EXPECT_EQ(std::memcmp(fresh.transformRows, built.transformRows, sizeof built.transformRows), 0);
    EXPECT_EQ(fresh.plainTransform, built.plainTransform);
}

// The same u goes to the three axes and the same result is expected on each, so one row covers an
// axis that is skipped or handled differently.
struct Type0TileCase {
    int mode;
    float u, expected;
};

// The centring of type 0 does not disturb these values: subtracting and adding 0.5 is exact for
// quarters, so the expected numbers are those of the tiling alone.
constexpr Type0TileCase kType0Tiling[] = {
    {XYZ_TILE, 1.25f, 0.25f},   {XYZ_TILE, -0.25f, 0.75f}, {XYZ_MIRROR, 1.25f, 0.75f},
    {XYZ_MIRROR, -0.25f, 0.25f}, {XYZ_STRETCH, 1.25f, 1.0f}, {XYZ_CONTINUE, 1.25f, 1.25f},
};

TEST_F(Mapping, Type0TilesEveryAxisInEveryForm) {
    for (const Type0TileCase& c : kType0Tiling) {
        setTiling(c.mode, c.mode, c.mode);
        sc.setUVW(1, {c.u, c.u, c.u});
        Point3 p, dx, dy, basis[3];
        ASSERT_EQ(m.MapPoint(sc, p), 1);
        EXPECT_EQ(p, Point3(c.expected, c.expected, c.expected)) << c.mode << ' ' << c.u;
        // The second form repeats the first one's tiling with the derivatives and basis also
        // computed, so a path that tiles in only one of them fails here.
        ASSERT_EQ(m.MapPointDerivsBasis(sc, p, dx, dy, basis), 1);
        EXPECT_EQ(p, Point3(c.expected, c.expected, c.expected)) << c.mode << ' ' << c.u;
    }
}

// Axes are handled in the order x, y, z and the first rejection stops the work. Callers that
// ignore the return value therefore see a partly tiled point, and this test fixes exactly which
// part.
TEST_F(Mapping, NoneRejectsAndLeavesLaterAxesUntiled) {
    setTiling(XYZ_NONE, XYZ_TILE, XYZ_TILE);
    sc.setUVW(1, {1.5f, 1.25f, -0.25f});
    Point3 p, dx, dy;
    EXPECT_EQ(m.MapPoint(sc, p), 0);
    EXPECT_EQ(p, Point3(1.5f, 1.25f, -0.25f));
    EXPECT_EQ(m.MapPointDerivs(sc, p, dx, dy), 0);
    EXPECT_EQ(p, Point3(1.5f, 1.25f, -0.25f));

    // With None on y, x has already been tiled from 1.25 to 0.25 when 1.5 is rejected, while z
    // stays at -0.25. Below, y = 0.5 passes and z goes on to become 0.75.
    setTiling(XYZ_TILE, XYZ_NONE, XYZ_TILE);
    sc.setUVW(1, {1.25f, 1.5f, -0.25f});
    EXPECT_EQ(m.MapPoint(sc, p), 0);
    EXPECT_EQ(p, Point3(0.25f, 1.5f, -0.25f));

    sc.setUVW(1, {1.25f, 0.5f, -0.25f});
    EXPECT_EQ(m.MapPoint(sc, p), 1);
    EXPECT_EQ(p, Point3(0.25f, 0.5f, 0.75f));
}

// For type 1 the point depends on which form is called: MapPoint and MapPointBasis return it
// untiled, the two derivative forms tile it. Merging these paths would change results for one
// group of callers.
TEST_F(Mapping, OnlyTheDerivativeFormsTileType1) {
    m.type = XYZ_CHANNEL_REAL_WORLD;
    m.buildTransform();
    setTiling(XYZ_TILE, XYZ_TILE, XYZ_NONE);
    sc.setUVW(1, {1.25f, -0.25f, 0.5f});
    Point3 p, dx, dy, basis[3];
    EXPECT_EQ(m.MapPoint(sc, p), 1);
    EXPECT_EQ(p, Point3(1.25f, -0.25f, 0.5f));
    EXPECT_EQ(m.MapPointBasis(sc, p, basis), 1);
    EXPECT_EQ(p, Point3(1.25f, -0.25f, 0.5f));
    EXPECT_EQ(m.MapPointDerivs(sc, p, dx, dy), 1);
    EXPECT_EQ(p, Point3(0.25f, 0.75f, 0.5f));
    EXPECT_EQ(m.MapPointDerivsBasis(sc, p, dx, dy, basis), 1);
    EXPECT_EQ(p, Point3(0.25f, 0.75f, 0.5f));

    // Tiling includes rejection, so z = 3 under None is accepted by MapPoint and refused by
    // MapPointDerivs.
    sc.setUVW(1, {0.5f, 0.5f, 3.0f});
    EXPECT_EQ(m.MapPoint(sc, p), 1);
    EXPECT_EQ(m.MapPointDerivs(sc, p, dx, dy), 0);
}

TEST_F(Mapping, SpaceAndScreenTypesNeverTile) {
    // None would reject coordinates outside 0..1 if it were consulted, so a returned 1 for the
    // points below shows that tiling is skipped for these types.
    setTiling(XYZ_NONE, XYZ_NONE, XYZ_NONE);
    sc.p = {5, -5, 9};
    sc.uv = {3, 4};
    for (int type : {XYZ_OBJECT, XYZ_WORLD, XYZ_SCREEN}) {
        m.type = type;
        m.buildTransform();
        Point3 p, dx, dy, basis[3];
        EXPECT_EQ(m.MapPoint(sc, p), 1) << type;
        EXPECT_EQ(m.MapPointDerivsBasis(sc, p, dx, dy, basis), 1) << type;
    }
}

// With size 2 and offset 1, the origin maps to 1 rather than 0.5, and x = 2 maps to 2 / 2 + 1 = 2.
// Scaling after the translation would halve the offset.
TEST_F(Mapping, OffsetIsNotDividedBySize) {
    m.type = XYZ_OBJECT;
    m.offset = {1, 0, 0};
    m.size = {2, 2, 2};
    m.buildTransform();
    Point3 p;
    sc.p = {0, 0, 0};
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(1, 0, 0));
    sc.p = {2, 0, 0};
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(2, 0, 0));
}

TEST_F(Mapping, TransformTranslatesThenRotatesXYZThenScalesTheLinearPart) {
    m.type = XYZ_OBJECT;
    m.offset = {1, 2, 3};
    // Three different non-zero angles make a wrong rotation order visible; three different sizes
    // do the same for a scale applied before the rotation.
    m.angle = {0.3f, 0.5f, 0.7f};
    m.size = {2, 4, 8};
    m.buildTransform();
    for (Point3 q : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5f, -2, 3)}) {
        sc.p = q;
        Point3 p;
        m.MapPoint(sc, p);
        // The factors are the reciprocals of the sizes 2, 4 and 8. They multiply the rotated point
        // per axis, while the rotated offset is added unscaled.
        const Point3 expected = rotXYZ(q, m.angle) * Point3(0.5f, 0.25f, 0.125f) + rotXYZ(m.offset, m.angle);
        expectNear(p, expected, kTol);
        // inverseRotation undoes the transform before its scale step.
        const Point3 unscaled = rotXYZ(q, m.angle) + rotXYZ(m.offset, m.angle);
        // inverseRotation also takes the offset back out, since unscaled includes it and the
        // expected result is q itself.
        expectNear(unscaled * m.inverseRotation, q, kTol);
    }
}

// The context's point goes through the frame matrix before the mapping. The matrices differ in
// kind, so mixing them up shows: object doubles (1, 1, 1) to 2, world shifts only x, to 11.
TEST_F(Mapping, SpaceTypesConvertToTheirFrame) {
    sc.toObject.Scale({2, 2, 2});
    sc.toWorld.SetTrans({10, 0, 0});
    sc.p = {1, 1, 1};
    Point3 p;
    m.type = XYZ_OBJECT;
    m.buildTransform();
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(2, 2, 2));
    m.type = XYZ_WORLD;
    m.buildTransform();
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(11, 1, 1));
}

// Only x and y are centred. With size 2, x = 1 gives (1 - 0.5) / 2 + 0.5 = 0.75, while z = 1 gives
// plain 1 / 2 = 0.5.
TEST_F(Mapping, Type0IsCentredOnTheMiddleOfTheUnitSquare) {
    m.size = {2, 2, 2};
    m.buildTransform();
    sc.setUVW(1, {1, 1, 1});
    Point3 p;
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(0.75f, 0.75f, 0.5f));

    m.size = {1, 1, 1};
    // A quarter turn about Z takes (1, 0.5) to (0.5, 0) relative to the centre, then to (0, 0.5),
    // and back to (0.5, 1). About the corner, the same turn would give (-0.5, 1).
    m.angle = {0, 0, 1.5707964f};
    m.buildTransform();
    sc.setUVW(1, {1, 0.5f, 0});
    m.MapPoint(sc, p);
    expectNear(p, Point3(0.5f, 1.0f, 0.0f), kTol);
}

TEST_F(Mapping, ChannelTypesReadTheirChannel) {
    m.channel = 3;
    m.type = XYZ_CHANNEL_REAL_WORLD;
    m.buildTransform();
    sc.setUVW(3, {7, 8, 9});
    // Channel 1 holds different values so that a query which ignored m.channel would return 1s
    // instead of 7, 8, 9.
    sc.setUVW(1, {1, 1, 1});
    Point3 p;
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(7, 8, 9));
    EXPECT_EQ(sc.lastUVWChannel, 3);
}

TEST_F(Mapping, ScreenUsesTheScreenPositionWithZeroDepth) {
    m.type = XYZ_SCREEN;
    m.size = {2, 2, 2};
    m.buildTransform();
    sc.uv = {0.3f, 0.6f};
    // Values that must not appear in the result: a screen mapping that read the channel would show
    // 5 / 2. The screen position is only divided by the size, without the centring of type 0.
    sc.setUVW(1, {5, 5, 5});
    Point3 p;
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(0.15f, 0.3f, 0.0f));
}

// The outputs start with nine distinct numbers, so any write shows. The return value is still 1,
// which means a caller must initialise its point if the type can be out of range.
TEST_F(Mapping, UnknownTypeLeavesThePointAsPassed) {
    m.type = 7;
    m.buildTransform();
    Point3 p(1, 2, 3), dx(4, 5, 6), dy(7, 8, 9);
    EXPECT_EQ(m.MapPointDerivs(sc, p, dx, dy), 1);
    EXPECT_EQ(p, Point3(1, 2, 3));
    EXPECT_EQ(dx, Point3(4, 5, 6));
    EXPECT_EQ(dy, Point3(7, 8, 9));
}

// Frame matrices act on derivatives as on vectors, so their translations of 5 and 1 must not
// appear. Object x gives 0.01 * 2 / 2 = 0.01, world x gives 0.01 * 3 / 2 = 0.015, and the channel
// types give 0.1 / 2 and 0.2 / 4, both 0.05.
TEST_F(Mapping, DerivativesFollowTheSourceOfEachType) {
    m.size = {2, 4, 8};
    m.channel = 2;
    sc.setDUVW(2, {0.1f, 0.2f, 0.3f});
    sc.dPdx = {0.01f, 0, 0};
    sc.dPdy = {0, 0.02f, 0};
    sc.toObject = Matrix3({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {5, 5, 5});
    sc.toWorld = Matrix3({3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 1, 1});
    sc.duv = {0.01f, 0.02f};
    struct Case {
        int type;
        Point3 dx, dy;
    };
    const Case cases[] = {
        {XYZ_CHANNEL_2D, {0.05f, 0, 0}, {0, 0.05f, 0}},
        {XYZ_CHANNEL_REAL_WORLD, {0.05f, 0, 0}, {0, 0.05f, 0}},
        {XYZ_OBJECT, {0.01f, 0, 0}, {0, 0.01f, 0}},
        {XYZ_WORLD, {0.015f, 0, 0}, {0, 0.015f, 0}},
        {XYZ_SCREEN, {0.005f, 0, 0}, {0, 0.005f, 0}},
    };
    for (const Case& c : cases) {
        m.type = c.type;
        m.buildTransform();
        Point3 p, dx, dy;
        m.MapPointDerivs(sc, p, dx, dy);
        // The expected values are as small as 0.005, so the usual kTol would accept an error of a
        // fifth of a percent.
        expectNear(dx, c.dx, 1e-7f, "dPdx");
        expectNear(dy, c.dy, 1e-7f, "dPdy");
    }
}

// Operator == would treat 0 and -0 as equal and a NaN as different from itself; comparing bytes
// does the reverse on both counts. This needs Point3 to hold its floats without padding.
bool sameBits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every form of the query, through the context's calls (off) and through its offered data
// (on), compared bit for bit: each type, fixed and random transform, tiling, both bases.
TEST_F(Mapping, OfferedSampleDataGivesTheBitsOfTheCalls) {
    FakeSC on;
    for (FakeSC* c : {&sc, &on}) {
        // Mostly values without an exact product, so a different order or grouping of the
        // arithmetic tends to show in the last bit; -0 catches an addition of +0 that one path has
        // and the other lacks.
        c->p = {3.25f, -0.0f, 117.75f};
        c->dPdx = {0.013f, -0.002f, 0.0f};
        c->dPdy = {-0.0f, 0.021f, 0.007f};
        c->toObject = Matrix3({0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1.7f}, {5.5f, -3, 0.25f});
        c->toWorld = Matrix3({0, 0, 3}, {0.3f, 2.9f, 0}, {-2.9f, 0.3f, 0}, {100, 0.1f, -7});
        c->setUVW(1, {1.37f, -2.61f, 0.5f});
        c->setDUVW(1, {0.004f, 0.009f, 0.0f});
        // Zero makes the surface basis fall back from the bump vectors to the channel's derivative
        // vectors, which is the branch compared here.
        c->bumpBasisResult = 0;
    }
    on.offerFrames();
    m.offset = {1, 2, 3};
    m.angle = {0.3f, 0.5f, 0.7f};
    m.size = {2, 4, 8};
    setTiling(XYZ_TILE, XYZ_MIRROR, XYZ_CONTINUE);
    for (int type : {XYZ_CHANNEL_2D, XYZ_CHANNEL_REAL_WORLD, XYZ_OBJECT, XYZ_WORLD, XYZ_SCREEN}) {
        for (bool variance : {false, true}) {
            for (int surface : {0, 1}) {
                m.type = type;
                m.surfaceBasis = surface;
                // A variance of 0.5 switches the random transform on. Each query seeds the
                // generator from the sample and the mapping, so the two contexts, having equal
                // inputs, get the same draws although they are queried one after the other.
                m.offsetVar = variance ? Point3(0.5f, 0.5f, 0.5f) : Point3();
                // One build serves both contexts, so a difference can come only from how the
                // sample data is obtained.
                m.buildTransform();
                Point3 p[2], dx[2], dy[2], basis[2][3];
                int r[2][4];
                FakeSC* c[2] = {&sc, &on};
                for (int k = 0; k < 2; ++k) {
                    r[k][0] = m.MapPoint(*c[k], p[k]);
                    r[k][1] = m.MapPointBasis(*c[k], p[k], basis[k]);
                    r[k][2] = m.MapPointDerivs(*c[k], p[k], dx[k], dy[k]);
                    r[k][3] = m.MapPointDerivsBasis(*c[k], p[k], dx[k], dy[k], basis[k]);
                }
                SCOPED_TRACE(::testing::Message() << "type " << type << " variance " << variance);
                for (int q = 0; q < 4; ++q) EXPECT_EQ(r[0][q], r[1][q]);
                EXPECT_TRUE(sameBits(p[0], p[1]));
                EXPECT_TRUE(sameBits(dx[0], dx[1]));
                EXPECT_TRUE(sameBits(dy[0], dy[1]));
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameBits(basis[0][i], basis[1][i]));
            }
        }
    }
}

// The defaults' transform (also with the -0 entries a rotation by -0 leaves) skips its products
// for finite points: every query form gives the bits of the products for zeros of either sign,
// subnormals, huge values, infinities and NaN, with and without a frame transform. A transform
// that is not the identity's is never taken for one.
TEST_F(Mapping, PlainTransformGivesTheBitsOfItsProducts) {
    const float inf = INFINITY, nan = std::nanf("");
    const Point3 points[] = {
        {-0.0f, -0.0f, -0.0f}, {-0.0f, 1.0f, -0.0f}, {1e-45f, -1e-40f, 0.0f}, {3e38f, -3e38f, 1.0f},
        {inf, 1.0f, 2.0f},     {1.0f, -inf, 2.0f},   {1.0f, 2.0f, nan},      {nan, -0.0f, 0.0f},
        {2.5f, -7.25f, 117.75f},
    };
    // plain is the expected state of the flag. The last three rows are near misses: a tiny offset,
    // a size just above 1, and an angle whose cosine rounds to 1 while its sine stays non-zero, so
    // that only off-diagonal entries differ from the identity.
    struct Setting {
        Point3 offset, size, angle;
        bool plain;
    } settings[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, true},
        {{0, 0, 0}, {1, 1, 1}, {-0.0f, -0.0f, -0.0f}, true},
        {{0, 0, 1e-30f}, {1, 1, 1}, {0, 0, 0}, false},
        {{0, 0, 0}, {1, 1, 1.0000001f}, {0, 0, 0}, false},
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 1e-7f}, false},
    };
    for (const Setting& s : settings) {
        m.offset = s.offset;
        m.size = s.size;
        m.angle = s.angle;
        m.buildTransform();
        EXPECT_EQ(m.plainTransform, s.plain);
        for (int type : {XYZ_OBJECT, XYZ_WORLD})
            for (bool frame : {false, true})
                for (const Point3& at : points) {
                    sc.p = at;
                    sc.dPdx = at;
                    // The axes are rotated so that dPdy differs from dPdx for most points; (2.5,
                    // -7.25, 117.75) becomes (117.75, 2.5, -7.25), which exposes the two being
                    // swapped.
                    sc.dPdy = Point3(at.z, at.x, at.y);
                    sc.toObject = Matrix3({0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1.7f}, {5.5f, -3, 0.25f});
                    sc.offerFrames();
                    // Has to follow the offer so that the queries see the null pointers. Without a
                    // frame transform the point reaches the mapping unmodified, including its
                    // signed zeros and NaN.
                    if (!frame) sc.frames.toObject = sc.frames.toWorld = nullptr;
                    m.type = type;
                    Point3 p[2][3], dx[2], dy[2];
                    for (int k = 0; k < 2; ++k) {
                        // k 1: the products themselves.
                        m.plainTransform = k == 0 && s.plain;
                        m.MapPoint(sc, p[k][0]);
                        m.MapPointAsDerivs(sc, p[k][1]);
                        m.MapPointDerivs(sc, p[k][2], dx[k], dy[k]);
                    }
                    SCOPED_TRACE(::testing::Message() << "type " << type << " frame " << frame << " point "
                                                      << at.x << " " << at.y << " " << at.z);
                    for (int f = 0; f < 3; ++f) EXPECT_TRUE(sameBits(p[0][f], p[1][f])) << "form " << f;
                    EXPECT_TRUE(sameBits(dx[0], dx[1]));
                    EXPECT_TRUE(sameBits(dy[0], dy[1]));
                }
    }
}

// The point form of the map-channel types from offered data, bit for bit the point the calls
// give: tiled where a tiling mode applies (type 0 with an axis off Continue), the centring of
// type 0, zeros of either sign, subnormals, huge values, infinities, NaN, and another channel
// than the offered one. (A point with both an infinity and a NaN is left out: which of two NaNs
// a sum passes on follows the order the compiler gives its operands.)
TEST_F(Mapping, OfferedChannelPointGivesTheBitsOfTheCalls) {
    const float inf = INFINITY, nan = std::nanf("");
    const Point3 points[] = {
        {1.37f, -2.61f, 0.5f}, {-0.0f, 0.5f, -0.0f}, {1e-45f, -1e-40f, 0.0f}, {3e38f, -3e38f, 1.0f},
        {inf, 1.0f, 2.0f},     {1.0f, -inf, 2.0f},   {1.0f, nan, 2.0f},      {0.75f, 3.5f, -9.25f},
    };
    // The cases cover untiled and tiled type 0, a channel other than the offered one, and type 1
    // with tiling modes that its point form must ignore.
    struct Case {
        int type, channel;
        int tiling[3];
    } cases[] = {
        {XYZ_CHANNEL_2D, 1, {XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE}},
        {XYZ_CHANNEL_2D, 1, {XYZ_CONTINUE, XYZ_TILE, XYZ_CONTINUE}},
        {XYZ_CHANNEL_2D, 1, {XYZ_MIRROR, XYZ_STRETCH, XYZ_NONE}},
        {XYZ_CHANNEL_2D, 2, {XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE}},
        {XYZ_CHANNEL_REAL_WORLD, 1, {XYZ_CONTINUE, XYZ_CONTINUE, XYZ_CONTINUE}},
        {XYZ_CHANNEL_REAL_WORLD, 1, {XYZ_TILE, XYZ_MIRROR, XYZ_NONE}},
    };
    // The first setting is the identity, the second has every field off its default, so both the
    // plain path and the full products are run.
    struct Setting {
        Point3 offset, size, angle;
    } settings[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {{1, -2, 0.5f}, {2, 0.25f, 8}, {0.3f, -0.5f, 0.7f}},
    };
    FakeSC on;
    for (const Setting& s : settings)
        for (const Case& c : cases)
            for (const Point3& at : points) {
                m.offset = s.offset;
                m.size = s.size;
                m.angle = s.angle;
                m.type = c.type;
                m.channel = c.channel;
                setTiling(c.tiling[0], c.tiling[1], c.tiling[2]);
                m.buildTransform();
                for (FakeSC* k : {&sc, &on}) {
                    k->setUVW(1, at);
                    // Channel 2 gets the same numbers in another order: (1.37, -2.61, 0.5) becomes
                    // (-2.61, 0.5, 1.37). Reading the offered channel 1 when channel 2 was asked
                    // for would therefore show.
                    k->setUVW(2, Point3(at.y, at.z, at.x));
                }
                // Repeated for each point because on is reused and its channel values have just
                // changed.
                on.offerFrames();
                Point3 p[2];
                int r[2];
                r[0] = m.MapPoint(sc, p[0]);
                r[1] = m.MapPoint(on, p[1]);
                SCOPED_TRACE(::testing::Message() << "type " << c.type << " channel " << c.channel << " tiling "
                                                  << c.tiling[0] << c.tiling[1] << c.tiling[2] << " point " << at.x
                                                  << " " << at.y << " " << at.z);
                // Rejection has to agree too: with None on z and the identity setting, z = 2
                // returns 0 from both contexts.
                EXPECT_EQ(r[0], r[1]);
                EXPECT_TRUE(sameBits(p[0], p[1]));
            }
}

// Offered data covers channel 1 only and a missing frame transform is camera space itself:
// another channel is still asked for, and object XYZ without a transform maps P as it is.
TEST_F(Mapping, OfferedDataFallsBackForOtherChannelsAndMeansCameraSpaceWithoutATransform) {
    sc.setUVW(1, {9, 9, 9});
    sc.setUVW(3, {0.25f, 0.5f, 0.75f});
    sc.p = {1, 2, 3};
    // This translation must have no effect once the offered pointer is null; using it would give
    // (11, 12, 13).
    sc.toObject.SetTrans({10, 10, 10});
    sc.offerFrames();
    sc.frames.toObject = nullptr;
    m.type = XYZ_CHANNEL_REAL_WORLD;
    m.channel = 3;
    m.buildTransform();
    Point3 p;
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(sc.lastUVWChannel, 3);
    m.type = XYZ_OBJECT;
    m.buildTransform();
    m.MapPoint(sc, p);
    EXPECT_EQ(p, Point3(1, 2, 3));
}

// The rotation mixes the axes before the others are dropped: dx.x is 0.1 cos 0.5 - 0.2 sin 0.5,
// about -0.0081, and dy.y about 0.2235. The dropped components must be exactly zero, hence
// EXPECT_EQ for them.
TEST_F(Mapping, ChannelDerivativesKeepOnlyTheirOwnAxis) {
    m.type = XYZ_CHANNEL_REAL_WORLD;
    m.angle = {0, 0, 0.5f};
    m.buildTransform();
    sc.setDUVW(1, {0.1f, 0.2f, 0.3f});
    Point3 p, dx, dy;
    m.MapPointDerivs(sc, p, dx, dy);
    const Point3 d = rotZ({0.1f, 0.2f, 0.3f}, 0.5f);
    EXPECT_NEAR(dx.x, d.x, 1e-7f);
    EXPECT_EQ(dx.y, 0.0f);
    EXPECT_EQ(dx.z, 0.0f);
    EXPECT_EQ(dy.x, 0.0f);
    EXPECT_NEAR(dy.y, d.y, 1e-7f);
    EXPECT_EQ(dy.z, 0.0f);
}

// The rows include the scale before they are normalized, so with unequal sizes they are no longer
// perpendicular. The first is (c / 2, s / 4, 0), about (0.965, 0.264, 0) after normalizing, where
// the pure rotation would have (0.878, 0.479, 0).
TEST_F(Mapping, BasisIsTheNormalizedRowsOfTheTransform) {
    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    m.angle = {0, 0, a};
    m.size = {2, 4, 8};
    for (int type : {XYZ_CHANNEL_2D, XYZ_OBJECT, XYZ_SCREEN}) {
        m.type = type;
        m.buildTransform();
        Point3 p, basis[3];
        m.MapPointBasis(sc, p, basis);
        expectNear(basis[0], Normalize(Point3(c / 2, s / 4, 0)), kTol);
        expectNear(basis[1], Normalize(Point3(-s / 2, c / 4, 0)), kTol);
        expectNear(basis[2], Point3(0, 0, 1), kTol);
    }
}

// With the surface basis on, Screen takes its vectors from the inverse rotation alone. The sizes
// 2, 4 and 8 must leave no trace, and the sine signs are opposite to those of the forward rows.
TEST_F(Mapping, ScreenWithSurfaceBasisUsesTheRowsOfTheInverse) {
    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    m.type = XYZ_SCREEN;
    m.surfaceBasis = 1;
    m.angle = {0, 0, a};
    m.size = {2, 4, 8};
    m.buildTransform();
    Point3 p, dx, dy, basis[3];
    m.MapPointDerivsBasis(sc, p, dx, dy, basis);
    expectNear(basis[0], Point3(c, -s, 0), kTol);
    expectNear(basis[1], Point3(s, c, 0), kTol);
    expectNear(basis[2], Point3(0, 0, 1), kTol);
}

TEST_F(Mapping, SurfaceBasisOfChannelTypesComesFromTheSurface) {
    const float a = 0.5f;
    m.surfaceBasis = 1;
    m.channel = 3;
    m.angle = {0, 0, a};
    m.size = {2, 4, 8};
    m.offset = {4, 5, 6};
    sc.bumpVecs[0] = {0, 5, 0};
    sc.bumpVecs[1] = {6, 0, 0};
    sc.dPdUVWVecs[0] = {1, 2, 0};
    sc.dPdUVWVecs[1] = {0, 3, 1};
    sc.dPdUVWVecs[2] = {2, 0, 4};
    // R^-1 of a rotation about Z is the rotation by -a; vectors ignore the translation. Texture
    // axis k goes back through it into the channel's U, V and W, and from there onto the
    // surface's vectors of U, V and W: the basis never mixes the camera's own components.
    auto onSurface = [&](int k, const Point3 (&uvw)[3]) {
        Point3 e;
        e[k] = 1.0f;
        const Point3 d = rotZ(e, -a);
        return uvw[0] * d.x + uvw[1] * d.y + uvw[2] * d.z;
    };
    const Point3 frame[3] = {{0, 5, 0}, {6, 0, 0}, Point3(0, 5, 0) % Point3(6, 0, 0)};
    for (int type : {XYZ_CHANNEL_2D, XYZ_CHANNEL_REAL_WORLD}) {
        m.type = type;
        m.buildTransform();
        Point3 p, basis[3];
        sc.bumpBasisResult = 1;
        m.MapPointBasis(sc, p, basis);
        EXPECT_EQ(sc.lastBumpChannel, 3);
        for (int k = 0; k < 3; ++k) expectNear(basis[k], onSurface(k, frame), 1e-4f);

        sc.bumpBasisResult = 0;
        sc.lastDPdUVWChannel = -1;
        m.MapPointBasis(sc, p, basis);
        EXPECT_EQ(sc.lastDPdUVWChannel, 3);
        const Point3 given[3] = {sc.dPdUVWVecs[0], sc.dPdUVWVecs[1], sc.dPdUVWVecs[2]};
        for (int k = 0; k < 3; ++k) expectNear(basis[k], onSurface(k, given), kTol);
    }

    m.type = XYZ_OBJECT;
    m.buildTransform();
    sc.bumpBasisResult = 1;
    Point3 p, basis[3];
    m.MapPointBasis(sc, p, basis);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(basis[i], m.basis[i]);
}

// Every variance field, so the threshold can be tried on each.
float& varianceField(XYZMapping& m, int i) {
    Point3* v[3] = {&m.offsetVar, &m.sizeVar, &m.angleVar};
    return (*v[i / 3])[i % 3];
}

TEST_F(Mapping, VarianceAboveTheThresholdOnAnyFieldTurnsTheRandomTransformOn) {
    // Exactly at the threshold does not count: the comparison is strict, and nine fields at the
    // limit do not add up to a variance.
    for (int i = 0; i < 9; ++i) varianceField(m, i) = 0.0001f;
    m.lock = 1;
    m.buildTransform();
    EXPECT_FALSE(m.hasVariance);
    for (int i = 0; i < 9; ++i) {
        // Clearing the others leaves a single field above the limit. With the lock on, the y and z
        // size variances still switch the random transform on, although the draw itself then uses
        // only x.
        for (int j = 0; j < 9; ++j) varianceField(m, j) = 0.0f;
        varianceField(m, i) = 0.00011f;
        m.buildTransform();
        EXPECT_TRUE(m.hasVariance) << "field " << i << " (lock on)";
    }
}

TEST_F(Mapping, WithoutVarianceTheGeneratorIsLeftAlone) {
    m.type = XYZ_OBJECT;
    m.buildTransform();
    // Taken before the seeding below, because drawsAfter moves the same generator. If the query
    // drew even once, the next value would be the second after 777 and no longer match.
    const std::vector<float> expected = drawsAfter(777, 1);
    CrtSrand(777);
    Point3 p, dx, dy, basis[3];
    m.MapPointDerivsBasis(sc, p, dx, dy, basis);
    EXPECT_EQ(static_cast<float>(CrtRand()) * 6.103702e-05f - 1.0f, expected[0]);
}

// Variance on the z offset alone: the first draw of a sample is visible as the point's z
// (type 1 at the origin of the channel), so the seed of the sample can be checked.
struct Seeding : Mapping {
    // The handle 7 enters the object term as cellHash(7, 15731) = 10920280.
    fake::FakeNode node{7};
    fake::FakeParticles particles;

    // Mapping::SetUp is not called; the transform is built in firstDraw, after a test has adjusted
    // its fields. With the three terms off and seed 1, the hash input is 1.
    void SetUp() override {
        m.type = XYZ_CHANNEL_REAL_WORLD;
        m.offsetVar = {0, 0, 1};
        m.randByMat = m.randByObj = m.randByPar = 0;
        m.seed = 1;
        sc.setUVW(1, {0, 0, 0});
    }
    // Returns u[0] itself: the z offset is drawn first, its variance is 1, and the channel origin
    // adds nothing.
    float firstDraw() {
        m.buildTransform();
        Point3 p;
        m.MapPoint(sc, p);
        return p.z;
    }
};

// The hash input is (mtlNum + 1) * seed. The + 1 keeps material 0 from producing an input of 0,
// which cellHash would map to 0 whatever the seed.
TEST_F(Seeding, MaterialTermSeedsWithTheCellHashOfMtlNumPlusOne) {
    m.randByMat = 1;
    sc.mtlNum = 0;
    EXPECT_EQ(cellHash(1, 15731), 804952u);
    EXPECT_EQ(firstDraw(), drawsAfter(804952, 1)[0]);

    sc.mtlNum = 5;
    m.seed = 3;
    // Material 5 with seed 3 gives 6 * 3 = 18, whose hash is 18 * (324 * 15731 + 789221) =
    // 105949170.
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash(6 * 3, 15731), 1)[0]);

    m.randByMat = 0;
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash(3, 15731), 1)[0]) << "without the material term s starts at 1";

    m.randByMat = 1;
    sc.mtlNum = 100000;
    m.seed = 99999;
    // 100001 * 99999 is 9999999999, which wraps to 1410065407 before it is hashed. Doing the
    // product in a wider type would give a different sample.
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash(100001u * 99999u, 15731), 1)[0]) << "32-bit wrap";
}

TEST_F(Seeding, ObjectTermAddsTheHashOfTheNodeHandle) {
    m.randByObj = 1;
    m.seed = 2;
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash(2, 15731), 1)[0]) << "no node, no object term";
    sc.node = &node;
    // The node hash is added to the starting 1 and the sum is then multiplied by the seed: (1 +
    // 10920280) * 2 = 21840562 goes into the final hash.
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash((1u + cellHash(7, 15731)) * 2u, 15731), 1)[0]);
}

// The particle number is the face's index plus the particle offset, 3 + 10 = 13, hashed with 571
// in place of 15731. The final hash still uses 15731.
TEST_F(Seeding, ParticleTermUses571) {
    m.randByPar = 1;
    sc.evalObject = &particles;
    sc.faceNumber = 3;
    particles.particleOffset = 10;
    const float withParticle = drawsAfter(cellHash(1u + cellHash(13, 571), 15731), 1)[0];
    const float without = drawsAfter(804952, 1)[0];
    EXPECT_EQ(firstDraw(), withParticle);

    // From here one condition fails at a time and is restored before the next is tried. In each
    // case the particle term drops out and s stays 1, giving the seed 804952, rather than the
    // query failing.
    particles.supportsFromFace = false;
    EXPECT_EQ(firstDraw(), without);
    particles.supportsFromFace = true;
    particles.answers = false;
    EXPECT_EQ(firstDraw(), without);
    particles.answers = true;
    particles.isParticleSystem = false;
    EXPECT_EQ(firstDraw(), without);
    sc.evalObject = nullptr;
    EXPECT_EQ(firstDraw(), without);
}

TEST_F(Seeding, AllTermsAddUpBeforeTheSeedMultiplies) {
    m.randByMat = m.randByObj = m.randByPar = 1;
    m.seed = 12345;
    sc.mtlNum = 2;
    sc.node = &node;
    sc.evalObject = &particles;
    sc.faceNumber = 4;
    // The order is the point: adding the terms after the multiplication would give another seed.
    // Sum and product both wrap at 32 bits, and the particle offset is 0 here, so the face number
    // 4 is hashed directly.
    const uint32_t s = (3u + cellHash(7, 15731) + cellHash(4, 571)) * 12345u;
    EXPECT_EQ(firstDraw(), drawsAfter(cellHash(s, 15731), 1)[0]);
}

// Draw order of the random transform, seen through points whose mapping isolates one draw.
struct DrawOrder : Seeding {
    std::vector<float> u;  // the draws of the sample, u[0] first

    // Material 0 with seed 1 fixes the hash at 804952, so one list of draws fits every sample in
    // these tests. Ten values cover the nine a sample can use and the one after them.
    void SetUp() override {
        Seeding::SetUp();
        m.offsetVar = {0, 0, 0};
        m.randByMat = 1;
        sc.mtlNum = 0;
        u = drawsAfter(804952, 10);
    }
    // Rebuilds each time so that tests can change variances between calls. Afterwards the
    // generator stands just past the sample's draws, which lets a test count them by taking one
    // more.
    Point3 map(const Point3& uvw) {
        m.buildTransform();
        sc.setUVW(1, uvw);
        Point3 p;
        m.MapPoint(sc, p);
        return p;
    }
};

TEST_F(DrawOrder, OffsetsAreDrawnZThenYThenX) {
    // The weights 1, 10 and 100 differ per axis, so a draw assigned to the wrong axis cannot give
    // the same point by symmetry.
    m.offsetVar = {1, 10, 100};
    const Point3 p = map({0, 0, 0});
    EXPECT_EQ(p, Point3(u[2] * 1.0f, u[1] * 10.0f, u[0] * 100.0f));
}

// The three offset draws are consumed even though their variances are zero, so rotations start at
// u[3]. Skipping draws for zero variances would shift the later ones and change existing samples.
// Each test point lies off the axis being turned, since a point on it would not move.
TEST_F(DrawOrder, EachRotationIsDrawnJustBeforeItIsApplied) {
    m.angleVar = {0.5f, 0, 0};
    expectNear(map({0, 1, 0}), rotX({0, 1, 0}, u[3] * 0.5f), 1e-6f, "x");
    m.angleVar = {0, 0.5f, 0};
    expectNear(map({1, 0, 0}), rotY({1, 0, 0}, u[4] * 0.5f), 1e-6f, "y");
    m.angleVar = {0, 0, 0.5f};
    expectNear(map({1, 0, 0}), rotZ({1, 0, 0}, u[5] * 0.5f), 1e-6f, "z");
}

TEST_F(DrawOrder, LockedSizesShareOneDraw) {
    m.size = {1, 2, 3};
    m.sizeVar = {0.5f, 0.25f, 0.125f};
    m.lock = 1;
    // Under the lock the one draw is scaled by the x variance alone and the same amount is added
    // to each size; the 0.25 and 0.125 on y and z are ignored.
    const float d = u[6] * 0.5f;
    expectNear(map({1, 1, 1}), Point3(1 / (1 + d), 1 / (2 + d), 1 / (3 + d)), 1e-6f);
    // Three offsets, three angles and one shared size make seven draws, so the next value is u[7].
    EXPECT_EQ(static_cast<float>(CrtRand()) * 6.103702e-05f - 1.0f, u[7]) << "seven draws per sample";
}

TEST_F(DrawOrder, UnlockedSizesAreDrawnZThenYThenX) {
    m.size = {1, 2, 3};
    m.sizeVar = {0.1f, 0.2f, 0.3f};
    m.lock = 0;
    // Unlocked, each axis has its own draw and its own variance, taken from u[6] for z up to u[8]
    // for x.
    const Point3 sz(1 + u[8] * 0.1f, 2 + u[7] * 0.2f, 3 + u[6] * 0.3f);
    expectNear(map({1, 1, 1}), Point3(1 / sz.x, 1 / sz.y, 1 / sz.z), 1e-6f);
    EXPECT_EQ(static_cast<float>(CrtRand()) * 6.103702e-05f - 1.0f, u[9]) << "nine draws per sample";
}

TEST_F(DrawOrder, RandomBasisIsTheNormalizedRowsOfTheRandomTransform) {
    m.angleVar = {0, 0, 1.0f};
    // Equal sizes cancel when the rows are normalized, leaving the pure rotation by the drawn
    // angle.
    m.size = {2, 2, 2};
    m.buildTransform();
    Point3 p, basis[3];
    m.MapPointBasis(sc, p, basis);
    const float a = u[5];
    expectNear(basis[0], Point3(std::cos(a), std::sin(a), 0), 1e-6f);
    expectNear(basis[1], Point3(-std::sin(a), std::cos(a), 0), 1e-6f);

    // Read at query time, so no rebuild is needed. The surface vectors are turned by the inverse
    // of this sample's random rotation, by -a, not by the inverse stored at the build.
    m.surfaceBasis = 1;
    sc.bumpBasisResult = 1;
    sc.bumpVecs[0] = {1, 0, 0};
    sc.bumpVecs[1] = {0, 1, 0};
    m.MapPointBasis(sc, p, basis);
    expectNear(basis[0], rotZ({1, 0, 0}, -a), 1e-6f);
    expectNear(basis[1], rotZ({0, 1, 0}, -a), 1e-6f);
}

// Without the lower limit a size could be drawn at zero or below, and dividing by it would give
// infinity or flip the axis. The loop looks for such a draw: 1 + u * 10 falls under 0.0001 once u
// is below about -0.1.
TEST_F(DrawOrder, SizeDrawnBelowTheMinimumIsUsedAsTheMinimum) {
    m.size = {1, 1, 1};
    m.sizeVar = {10, 0, 0};
    m.lock = 1;
    m.randByMat = 0;
    int seed = 1;
    for (; seed < 5000; ++seed) {
        // With the material term off the hash input is 1 * seed, so the loop variable can be
        // hashed directly and later stored as m.seed.
        const uint32_t s = cellHash(static_cast<uint32_t>(seed), 15731);
        if (1.0f + drawsAfter(s, 7)[6] * 10.0f < 0.0001f) break;
    }
    // Guards the rest of the test: without a seed that reaches the limit, the comparison below
    // would prove nothing.
    ASSERT_LT(seed, 5000);
    m.seed = seed;
    const Point3 p = map({1, 0, 0});
    EXPECT_EQ(p.x, 1.0f / 0.0001f);
}

// A texture map answering a fixed bump vector and mono value.
class FixedMap : public Texmap {
public:
    // The two answers are independent, so a test can give the one that must not be read a
    // conspicuous value.
    FixedMap(const Point3& bump, float mono) : bump_(bump), mono_(mono) {}
    AColor EvalColor(ShadeContext&) override { return AColor(mono_, mono_, mono_, 1.0f); }
    float EvalMono(ShadeContext&) override { return mono_; }
    Point3 EvalNormalPerturb(ShadeContext&) override { return bump_; }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }

private:
    Point3 bump_;
    float mono_;
};

// A missing distortion map gives no displacement at all, while a missing strength map counts as a
// factor of 1: 2 * (0.3, 1.1, 0.1). The unused answers, mono 0 in d and bump 9 in s, would spoil
// the results if the wrong one were read.
TEST(DistortionDisplacement, StrengthTimesBumpTimesStrengthMap) {
    FakeSC sc;
    FixedMap d({0.3f, 1.1f, 0.1f}, 0.0f);
    FixedMap s({9, 9, 9}, 0.7f);
    EXPECT_EQ(distortionDisplacement(sc, 0.1f, nullptr, &s), Point3(0, 0, 0));
    EXPECT_EQ(distortionDisplacement(sc, 2.0f, &d, nullptr), Point3(0.6f, 2.2f, 0.2f));
    // (s * n) * m, not s * (n * m): the two differ in the last bit for these values.
    volatile float k = 0.1f, m = 0.7f;
    // The factors are volatile so that the products are carried out at run time with this
    // grouping, which the exact comparison depends on.
    const Point3 expected((k * 0.3f) * m, (k * 1.1f) * m, (k * 0.1f) * m);
    EXPECT_EQ(distortionDisplacement(sc, 0.1f, &d, &s), expected);
}

// --- The mapping block, its reset and update, and the rollout ---

class TestClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    // No map object is needed: the tests build the description and the parameter block directly.
    void* Create(BOOL) override { return nullptr; }
    const char* ClassName() override { return "TestMap"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
    const char* Category() override { return ""; }
};

// A rollout that records what the mapping asks of it.
class RecordingMap : public IParamMap2 {
public:
    RecordingMap(IParamBlock2* pb, const DialogTemplate& tmpl) : pb_(pb), dialog_(&tmpl) {}
    // The handle is the address of a member, so it is valid only as long as this rollout lives.
    HWND GetHWnd() override { return &dialog_; }
    IParamBlock2* GetParamBlock() override { return pb_; }
    void SetParamBlock(IParamBlock2* pb) override { pb_ = pb; }
    void SetUserDlgProc(ParamMap2UserDlgProc*) override {}
    ParamMap2UserDlgProc* GetUserDlgProc() override { return nullptr; }
    void Enable(ParamID id, BOOL on) override { enabled[id] = on != 0; }
    // A control that was never switched counts as enabled. Tests that must know whether the
    // mapping switched it at all read enabled.at instead, which throws for an id that was not
    // recorded.
    bool IsEnabled(ParamID id) override { return enabled.count(id) ? enabled[id] : true; }
    void Invalidate(ParamID) override {}
    void SetRange(ParamID id, float low, float high) override { ranges[id] = {low, high}; }
    void UserSet(ParamID, const ParamValue&, int) override {}

    // Only the last setting per id is kept, so repeated updates overwrite earlier ones.
    std::map<ParamID, bool> enabled;
    std::map<ParamID, std::pair<float, float>> ranges;

private:
    // Held as a plain pointer and never deleted here; the block belongs to the fixture.
    IParamBlock2* pb_;
    HostDialog dialog_;
};

struct MappingBlock : ::testing::Test {
    // The declaration order matters: desc takes the address of cd and pb that of desc, and members
    // are constructed in this order and destroyed in reverse.
    TestClassDesc cd;
    // The 4 becomes ref_no, the two enumerators the defaults for the type and the three tiling
    // lists, and true leaves the rollup open.
    XYZ_Desc desc{&cd, 0, 4, XYZ_CHANNEL_2D, XYZ_STRETCH, true};
    IParamBlock2 pb{&desc, nullptr};
    XYZMapping m;
};

// Expected definition of one parameter. def is a float for every type and is cast for integers and
// booleans; lo and hi count only with hasRange, ctrl1 only for spinners.
struct DefRow {
    ParamID id;
    const char* name;
    int type;
    float def;
    bool hasRange;
    float lo, hi;
    ControlType ctrl;
    int ctrl0, ctrl1;
    const char* label;
};

constexpr float B = 1000000.0f;
// The defaults of the type and tiling rows are those the fixture passes to the description, 0 for
// XYZ_CHANNEL_2D and 1 for XYZ_STRETCH, not fixed properties of the block. The names and ids are
// spelled out because other code finds parameters by them.
const DefRow kRows[] = {
    {xyz_map, "xyz_map", TYPE_INT, 0, false, 0, 0, TYPE_INTLISTBOX, 1018, 0, nullptr},
    {xyz_chan, "xyz_chan", TYPE_INT, 1, true, 0, 100, TYPE_SPINNER, 1510, 1511, nullptr},
    {xyz_offset_x, "xyz_offset_x", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1072, 1073, nullptr},
    {xyz_offset_y, "xyz_offset_y", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1053, 1054, nullptr},
    {xyz_offset_z, "xyz_offset_z", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1063, 1064, nullptr},
    {xyz_size_x, "xyz_size_x", TYPE_FLOAT, 1, true, 0.0001f, B, TYPE_SPINNER, 1055, 1056, nullptr},
    {xyz_size_y, "xyz_size_y", TYPE_FLOAT, 1, true, 0.0001f, B, TYPE_SPINNER, 1059, 1060, nullptr},
    {xyz_size_z, "xyz_size_z", TYPE_FLOAT, 1, true, 0.0001f, B, TYPE_SPINNER, 1067, 1068, nullptr},
    {xyz_angle_x, "xyz_angle_x", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1057, 1058, nullptr},
    {xyz_angle_y, "xyz_angle_y", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1061, 1062, nullptr},
    {xyz_angle_z, "xyz_angle_z", TYPE_FLOAT, 0, true, -B, B, TYPE_SPINNER, 1069, 1070, nullptr},
    {xyz_tile_x, "xyz_tile_x", TYPE_INT, 1, false, 0, 0, TYPE_INTLISTBOX, 1065, 0, nullptr},
    {xyz_tile_y, "xyz_tile_y", TYPE_INT, 1, false, 0, 0, TYPE_INTLISTBOX, 1066, 0, nullptr},
    {xyz_tile_z, "xyz_tile_z", TYPE_INT, 1, false, 0, 0, TYPE_INTLISTBOX, 1071, 0, nullptr},
    {xyz_offset_x2, "xyz_offset_x2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1094, 1095, nullptr},
    {xyz_offset_y2, "xyz_offset_y2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1101, 1102, nullptr},
    {xyz_offset_z2, "xyz_offset_z2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1108, 1109, nullptr},
    {xyz_size_x2, "xyz_size_x2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1096, 1097, nullptr},
    {xyz_size_y2, "xyz_size_y2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1103, 1104, nullptr},
    {xyz_size_z2, "xyz_size_z2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1110, 1111, nullptr},
    {xyz_angle_x2, "xyz_angle_x2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1098, 1099, nullptr},
    {xyz_angle_y2, "xyz_angle_y2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1105, 1106, nullptr},
    {xyz_angle_z2, "xyz_angle_z2", TYPE_FLOAT, 0, true, 0, B, TYPE_SPINNER, 1112, 1113, nullptr},
    {xyz_seed, "seed", TYPE_INT, 12345, true, 1, 99999, TYPE_SPINNER, 1015, 1017, "Random seed"},
    {xyz_randByMat, "randByMat", TYPE_BOOL, 0, false, 0, 0, TYPE_SINGLECHEKBOX, 1093, 0, "Random by material id"},
    {xyz_randByObj, "randByObj", TYPE_BOOL, 1, false, 0, 0, TYPE_SINGLECHEKBOX, 1033, 0, "Random by object"},
    {xyz_randByPar, "randByPar", TYPE_BOOL, 0, false, 0, 0, TYPE_SINGLECHEKBOX, 1034, 0, "Random by particle"},
    {xyz_lock, "xyz_lock", TYPE_BOOL, 1, false, 0, 0, TYPE_CHECKBUTTON, 1115, 0, nullptr},
};

TEST_F(MappingBlock, DescriptionHoldsTheTwentyEightParameters) {
    EXPECT_EQ(desc.ID, 0);
    EXPECT_STREQ(desc.int_name, "Mapping");
    EXPECT_EQ(desc.cd, &cd);
    // Constructing the description is enough to register it with its class; no separate call is
    // made.
    EXPECT_EQ(cd.GetParamBlockDescByID(0), &desc);
    EXPECT_EQ(desc.flags, P_AUTO_CONSTRUCT | P_AUTO_UI);
    EXPECT_EQ(desc.ref_no, 4);
    EXPECT_EQ(desc.dlg_template, 112);
    EXPECT_EQ(desc.title, IDS_MAPPING);
    EXPECT_EQ(desc.rollup_flags, 0);
    EXPECT_EQ(desc.GetUserDlgProc(), nullptr);
    ASSERT_EQ(desc.Count(), 28);
    for (const DefRow& r : kRows) {
        const ParamDef* d = desc.FindParamDef(r.id);
        // Asserts rather than expects, since d is dereferenced right after.
        ASSERT_NE(d, nullptr) << r.name;
        EXPECT_STREQ(d->int_name, r.name);
        EXPECT_EQ(d->type, r.type) << r.name;
        EXPECT_TRUE(d->flags & P_ANIMATABLE) << r.name;
        EXPECT_EQ(d->hasRange, r.hasRange) << r.name;
        if (r.hasRange) {
            EXPECT_EQ(d->rangeLow, r.lo) << r.name;
            EXPECT_EQ(d->rangeHigh, r.hi) << r.name;
        }
        EXPECT_EQ(d->ctrlType, r.ctrl) << r.name;
        EXPECT_EQ(d->ctrlIDs[0], r.ctrl0) << r.name;
        if (r.ctrl == TYPE_SPINNER) {
            EXPECT_EQ(d->ctrlIDs[1], r.ctrl1) << r.name;
            EXPECT_EQ(d->editType, r.type == TYPE_INT ? EDITTYPE_INT : EDITTYPE_FLOAT) << r.name;
            EXPECT_EQ(d->spinScale, 0.0f) << r.name;
        }
        if (r.label) EXPECT_STREQ(d->labelText, r.label);
        else EXPECT_EQ(d->labelText, nullptr) << r.name;
        // The default is read through a block made from the description, so this also covers its
        // way into the block. The getter has to match the parameter's type.
        if (r.type == TYPE_FLOAT) EXPECT_EQ(pb.GetFloat(r.id), r.def) << r.name;
        else EXPECT_EQ(pb.GetInt(r.id), static_cast<int>(r.def)) << r.name;
    }
}

// The same description serves several maps, so the defaults and the rollup state come from the
// constructor arguments; false here starts the rollup closed.
TEST(MappingDescription, PerMapDefaultsAndRollupState) {
    TestClassDesc cd;
    XYZ_Desc desc(&cd, 0, 0, XYZ_OBJECT, XYZ_CONTINUE, false);
    IParamBlock2 pb(&desc, nullptr);
    EXPECT_EQ(desc.rollup_flags, APPENDROLL_CLOSED);
    EXPECT_EQ(desc.ref_no, 0);
    EXPECT_EQ(pb.GetInt(xyz_map), XYZ_OBJECT);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) EXPECT_EQ(pb.GetInt(id), XYZ_CONTINUE);
}

TEST_F(MappingBlock, ResetWritesTheDefaultsAndEmptiesTheValidity) {
    // ResetMapping takes no time argument, whereas the values below are written at time 0, so the
    // current time is fixed to match.
    GetCOREInterface()->SetTime(0);
    for (const DefRow& r : kRows) {
        // Each parameter is first moved off its default: floats to 7.5, booleans inverted,
        // integers to 3. Otherwise a parameter that the reset forgets would still look right.
        if (r.type == TYPE_FLOAT) pb.SetValue(r.id, 0, 7.5f);
        else pb.SetValue(r.id, 0, r.type == TYPE_BOOL ? (r.def == 0 ? 1 : 0) : 3);
    }
    Interval valid = FOREVER;
    m.ResetMapping(&pb, valid, XYZ_WORLD, 1, 2, 4);
    EXPECT_TRUE(valid.Empty());
    EXPECT_EQ(pb.GetInt(xyz_map), XYZ_WORLD);
    EXPECT_EQ(pb.GetInt(xyz_tile_x), 1);
    EXPECT_EQ(pb.GetInt(xyz_tile_y), 2);
    EXPECT_EQ(pb.GetInt(xyz_tile_z), 4);
    for (const DefRow& r : kRows) {
        // These four take their values from the call's arguments, checked above, instead of the
        // table.
        if (r.id == xyz_map || r.id == xyz_tile_x || r.id == xyz_tile_y || r.id == xyz_tile_z) continue;
        if (r.type == TYPE_FLOAT) EXPECT_EQ(pb.GetFloat(r.id), r.def) << r.name;
        else EXPECT_EQ(pb.GetInt(r.id), static_cast<int>(r.def)) << r.name;
    }

    Interval untouched = FOREVER;
    // Without a block the reset does nothing, and the validity stays as it was passed.
    m.ResetMapping(nullptr, untouched, 0, 0, 0, 0);
    EXPECT_TRUE(untouched.IsInfinite());
}

TEST_F(MappingBlock, UpdateReadsEveryParameterAndConvertsAnglesToRadians) {
    // Most values differ from each other and from the defaults, so a field read from the wrong
    // parameter does not go unnoticed.
    pb.SetValue(xyz_map, 0, XYZ_WORLD);
    pb.SetValue(xyz_chan, 0, 4);
    pb.SetValue(xyz_offset_x, 0, 1.0f);
    pb.SetValue(xyz_offset_y, 0, 2.0f);
    pb.SetValue(xyz_offset_z, 0, 3.0f);
    pb.SetValue(xyz_size_x, 0, 4.0f);
    pb.SetValue(xyz_size_y, 0, 5.0f);
    pb.SetValue(xyz_size_z, 0, 6.0f);
    pb.SetValue(xyz_angle_x, 0, 90.0f);
    pb.SetValue(xyz_angle_y, 0, 180.0f);
    pb.SetValue(xyz_angle_z, 0, -45.0f);
    pb.SetValue(xyz_tile_x, 0, 2);
    pb.SetValue(xyz_tile_y, 0, 3);
    pb.SetValue(xyz_tile_z, 0, 4);
    pb.SetValue(xyz_offset_x2, 0, 0.1f);
    pb.SetValue(xyz_offset_y2, 0, 0.2f);
    pb.SetValue(xyz_offset_z2, 0, 0.3f);
    pb.SetValue(xyz_size_x2, 0, 0.4f);
    pb.SetValue(xyz_size_y2, 0, 0.5f);
    pb.SetValue(xyz_size_z2, 0, 0.6f);
    pb.SetValue(xyz_angle_x2, 0, 10.0f);
    pb.SetValue(xyz_angle_y2, 0, 20.0f);
    pb.SetValue(xyz_angle_z2, 0, 30.0f);
    pb.SetValue(xyz_seed, 0, 777);
    pb.SetValue(xyz_randByMat, 0, true);
    pb.SetValue(xyz_randByObj, 0, false);
    pb.SetValue(xyz_randByPar, 0, true);
    pb.SetValue(xyz_lock, 0, false);

    Interval valid = FOREVER;
    m.UpdateMapping(&pb, 0, valid);
    // Constant parameters put no limit on the interval, so it comes back unchanged.
    EXPECT_TRUE(valid.IsInfinite());
    EXPECT_EQ(m.type, XYZ_WORLD);
    EXPECT_EQ(m.channel, 4);
    EXPECT_EQ(m.offset, Point3(1, 2, 3));
    EXPECT_EQ(m.size, Point3(4, 5, 6));
    // The block stores degrees and the mapping radians. The expected products use the same float
    // factor in the same order, which makes exact equality possible.
    EXPECT_EQ(m.angle, Point3(90.0f * 0.017453292f, 180.0f * 0.017453292f, -45.0f * 0.017453292f));
    EXPECT_EQ(m.tiling[0], 2);
    EXPECT_EQ(m.tiling[1], 3);
    EXPECT_EQ(m.tiling[2], 4);
    EXPECT_EQ(m.offsetVar, Point3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(m.sizeVar, Point3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(m.angleVar, Point3(10.0f * 0.017453292f, 20.0f * 0.017453292f, 30.0f * 0.017453292f));
    EXPECT_EQ(m.seed, 777);
    EXPECT_EQ(m.randByMat, 1);
    EXPECT_EQ(m.randByObj, 0);
    EXPECT_EQ(m.randByPar, 1);
    EXPECT_EQ(m.lock, 0);
    EXPECT_TRUE(m.hasVariance);

    // The transform is rebuilt from the new fields.
    FakeSC sc;
    sc.p = {0, 0, 0};
    // The random part is removed so that the point is predictable. The origin then maps to the
    // rotated offset alone, and the sizes 4, 5 and 6 have no influence because the offset is not
    // scaled.
    m.offsetVar = m.sizeVar = m.angleVar = Point3(0, 0, 0);
    m.buildTransform();
    Point3 p;
    m.MapPoint(sc, p);
    expectNear(p, rotXYZ({1, 2, 3}, m.angle), kTol);
}

TEST_F(MappingBlock, AngleVarianceIsComparedInRadians) {
    Interval valid = FOREVER;
    // 0.005 degrees is about 0.000087 radians, under the limit, while the 0.006 below is about
    // 0.000105. Testing the threshold before the conversion would accept both.
    pb.SetValue(xyz_angle_x2, 0, 0.005f);  // above 0.0001 in degrees, below it in radians
    m.UpdateMapping(&pb, 0, valid);
    EXPECT_FALSE(m.hasVariance);
    pb.SetValue(xyz_angle_x2, 0, 0.006f);
    m.UpdateMapping(&pb, 0, valid);
    EXPECT_TRUE(m.hasVariance);
}

TEST_F(MappingBlock, UpdateNarrowsTheValidityByAnimatedParameters) {
    {
        // Animation is on only inside this block, so the two values become keys at 0 and 4800 and
        // nothing later creates more.
        AnimateGuard animate(true);
        pb.SetValue(xyz_offset_x, 0, 0.0f);
        pb.SetValue(xyz_offset_x, 4800, 10.0f);
    }
    Interval valid = FOREVER;
    m.UpdateMapping(&pb, 2400, valid);
    EXPECT_FALSE(valid.IsInfinite());
    EXPECT_TRUE(valid.InInterval(2400));
    // Time 2400 lies halfway between the keys, so the offset is halfway between 0 and 10.
    EXPECT_NEAR(m.offset.x, 5.0f, 1e-5f);

    XYZMapping untouched;
    // A null block must leave the fields alone, so the channel is given a value no default would
    // produce.
    untouched.channel = 9;
    untouched.UpdateMapping(nullptr, 0, valid);
    EXPECT_EQ(untouched.channel, 9);
}

TEST_F(MappingBlock, OpenRolloutIsRefreshedAtUpdate) {
    RecordingMap rollout(&pb, xyzMappingDialog());
    // From here UpdateMapping finds an open rollout and refreshes it along with the fields. The
    // block outlives this local object, which is why the pointer is cleared at the end.
    pb.SetMap(&rollout);
    pb.SetValue(xyz_offset_y, 0, 2.5f);
    pb.SetValue(xyz_size_z2, 0, 0.75f);

    Interval valid = FOREVER;
    m.UpdateMapping(&pb, 0, valid);  // type 0, lock on
    // The lock makes the y and z size variances irrelevant to the draw, so their controls are
    // disabled; the x one stays in use.
    EXPECT_FALSE(rollout.enabled.at(xyz_size_y2));
    EXPECT_FALSE(rollout.enabled.at(xyz_size_z2));
    EXPECT_TRUE(rollout.enabled.at(xyz_tile_x));
    EXPECT_TRUE(rollout.enabled.at(xyz_tile_y));
    EXPECT_TRUE(rollout.enabled.at(xyz_tile_z));
    const ParamID offsets[] = {xyz_offset_x, xyz_offset_y, xyz_offset_z};
    const ParamID others[] = {xyz_size_x,    xyz_size_y,    xyz_size_z,  xyz_offset_x2, xyz_offset_y2,
                              xyz_offset_z2, xyz_size_x2,   xyz_size_y2, xyz_size_z2};
    // Three offsets plus the nine in others; the count also shows that angles, for instance, are
    // not given a range here.
    EXPECT_EQ(rollout.ranges.size(), 12u);
    for (ParamID id : offsets) EXPECT_EQ(rollout.ranges.at(id), std::make_pair(-B, B)) << id;
    for (ParamID id : others) EXPECT_EQ(rollout.ranges.at(id), std::make_pair(0.0f, B)) << id;
    HWND dlg = rollout.GetHWnd();
    EXPECT_FALSE(GetDlgItem(dlg, IDC_XYZ_OFFSET_Y_SPIN)->worldUnits);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_OFFSET_Y_SPIN)->value, 2.5f);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_SIZE_Z2_SPIN)->value, 0.75f);

    // With the lock off the two size controls must come back, so the refresh has to enable as well
    // as disable.
    pb.SetValue(xyz_lock, 0, false);
    for (int type : {XYZ_CHANNEL_REAL_WORLD, XYZ_OBJECT, XYZ_WORLD, XYZ_SCREEN}) {
        pb.SetValue(xyz_map, 0, type);
        m.UpdateMapping(&pb, 0, valid);
        EXPECT_TRUE(rollout.enabled.at(xyz_size_y2));
        EXPECT_TRUE(rollout.enabled.at(xyz_size_z2));
        // Also false for type 1, though its derivative forms do tile: the lists are offered for
        // type 0 only.
        EXPECT_FALSE(rollout.enabled.at(xyz_tile_x)) << type;
        // Lengths are shown in world units where the mapping works on real distances; type 0 above
        // and Screen use plain numbers.
        const bool world = type != XYZ_SCREEN;
        EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_SIZE_X_SPIN)->worldUnits, world) << type;
        EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_OFFSET_Z2_EDIT)->worldUnits, world) << type;
    }
    pb.SetMap(nullptr);
}

TEST_F(MappingBlock, RolloutProcedureFillsAndSelectsTheLists) {
    RecordingMap rollout(&pb, xyzMappingDialog());
    pb.SetValue(xyz_map, 0, XYZ_WORLD);
    pb.SetValue(xyz_tile_x, 0, 1);
    pb.SetValue(xyz_tile_y, 0, 2);
    pb.SetValue(xyz_tile_z, 0, 4);
    HWND dlg = rollout.GetHWnd();
    // Allocated on the heap because it is released through DeleteThis; a local object would not
    // suit that call.
    VarnexXYZDlgProc* proc = new VarnexXYZDlgProc;
    EXPECT_EQ(proc->DlgProc(0, &rollout, dlg, WM_INITDIALOG, 0, 0), TRUE);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_LOCK)->text, "L");
    // The order is part of the contract: a list index is stored as the parameter's value, so
    // moving an entry would change the meaning of saved settings.
    const std::vector<std::string> types = {"Explicit Map Channel 2D", "Explicit Map Channel Real world",
                                            "Object XYZ", "World XYZ", "Screen"};
    const std::vector<std::string> tiling = {"Continue", "Stretch", "Tile", "Mirror", "None"};
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_MAP)->items, types);
    for (int id : {IDC_XYZ_TILE_X, IDC_XYZ_TILE_Y, IDC_XYZ_TILE_Z}) EXPECT_EQ(GetDlgItem(dlg, id)->items, tiling);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_MAP)->selection, XYZ_WORLD);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_TILE_X)->selection, 1);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_TILE_Y)->selection, 2);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_TILE_Z)->selection, 4);

    // The block changes without the rollout being told. Showing the window must bring the
    // selections up to date, and the unchanged count of five below shows that the lists are not
    // filled a second time.
    pb.SetValue(xyz_map, 0, XYZ_SCREEN);
    pb.SetValue(xyz_tile_y, 0, 0);
    EXPECT_EQ(proc->DlgProc(0, &rollout, dlg, WM_SHOWWINDOW, 1, 0), TRUE);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_MAP)->selection, XYZ_SCREEN);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_TILE_Y)->selection, 0);
    EXPECT_EQ(GetDlgItem(dlg, IDC_XYZ_MAP)->items.size(), 5u);

    // FALSE reports a message as not handled.
    EXPECT_EQ(proc->DlgProc(0, &rollout, dlg, WM_COMMAND, MAKEWPARAM(IDC_XYZ_MAP, CBN_SELCHANGE), 0), FALSE);
    EXPECT_EQ(proc->DlgProc(0, &rollout, dlg, WM_DESTROY, 0, 0), FALSE);
    // Destroying the window does not release the procedure, so it is done here; proc must not be
    // used afterwards.
    proc->DeleteThis();
}

}  // namespace
}  // namespace varnex
