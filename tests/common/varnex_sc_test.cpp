/*
 * Checks a wrapper around a shading context in its two roles: passing queries through to the
 * context it wraps, and answering some of them itself once its own fields are set. The fixture
 * fills a fake context with recognisable values, and each test then builds wrappers on it and
 * compares the two sides. Plain data is copied when the wrapper is constructed, while queries,
 * setters and the result cache reach the wrapped context at the time of the call. The override
 * rules are held in tables, and the table of UVW cases also drives the test of the shared sample
 * data. That test sets the wrapper's fields first and calls shareFrames() afterwards, since the
 * shared data has to reflect them.
 */
#include "common/varnex_sc.h"

#include <gtest/gtest.h>

#include "tests/common/fake_sc.h"

namespace varnex {
namespace {

using fake::FakeSC;

// A wrapped context whose every answer is distinct, so a forwarded answer can be told apart
// from one the wrapper makes up.
struct WrappedContext : ::testing::Test {
    // The context keeps plain pointers to node and particles, so the three live together in the
    // fixture. The test framework builds a new fixture for each test, so changes made in one test
    // don't reach the next.
    FakeSC sc;
    fake::FakeNode node{42};
    fake::FakeParticles particles;

    void SetUp() override {
        sc.inMtlEditor = TRUE;
        sc.time = 960;
        sc.node = &node;
        sc.evalObject = &particles;
        sc.faceNumber = 17;
        sc.projType = 1;
        sc.normal = {0, 1, 0};
        sc.origNormal = {0, 0.6f, 0.8f};
        sc.gNormal = {0.6f, 0.8f, 0};
        sc.view = {0, 0, 1};
        sc.reflectVector = {1, 0, 0};
        sc.camPos = {1, 2, 3};
        sc.p = {4, 5, 6};
        sc.dp = {0.1f, 0.2f, 0.3f};
        sc.dPdx = {0.01f, 0, 0};
        sc.dPdy = {0, 0.02f, 0};
        sc.pObj = {7, 8, 9};
        sc.dPObj = {0.4f, 0.5f, 0.6f};
        sc.uv = {0.25f, 0.75f};
        sc.duv = {0.001f, 0.002f};
        sc.screenX = 320;
        sc.screenY = 240;
        // Each channel gets its own values: channel 3 answers UVW (3, 3.5, -3) and DUVW (0.03,
        // 0.06, 0.09). An answer taken from the wrong channel therefore shows up.
        for (int ch = 0; ch < FakeSC::kChannels; ++ch) {
            sc.setUVW(ch, {float(ch), float(ch) + 0.5f, -float(ch)});
            sc.setDUVW(ch, {0.01f * ch, 0.02f * ch, 0.03f * ch});
        }
        // Different axes and lengths, so that swapped or repeated entries are noticed.
        sc.dPdUVWVecs[0] = {2, 0, 0};
        sc.dPdUVWVecs[1] = {0, 3, 0};
        sc.dPdUVWVecs[2] = {0, 0, 4};
        sc.bumpVecs[0] = {0, 5, 0};
        sc.bumpVecs[1] = {6, 0, 0};
        // The fake fills the bump vectors only for a non-zero result. A 7 rather than 1 also shows
        // that the number itself is handed back, not just a yes or no.
        sc.bumpBasisResult = 7;
        // A pure move changes points but not vectors: (1, 2, 3) goes to (11, 22, 33) in the world
        // as a point. The scale by 2 in the object frame separates the two ways back for a vector:
        // VectorFrom halves (1, 2, 3) to (0.5, 1, 1.5), while VectorFromNoScale restores its
        // length.
        sc.toWorld.SetTrans({10, 20, 30});
        sc.toObject.Scale({2, 2, 2});
        sc.diffuseIllum = {0.3f, 0.4f, 0.5f};
    }
};

TEST_F(WrappedContext, FreshWrapperForwardsEveryQuery) {
    VarnexSC w(sc);
    EXPECT_EQ(w.wrapped, &sc);
    // With -1 in these three fields and no tile number, no override applies, which is what lets
    // the rest of this test expect the wrapped answers.
    EXPECT_EQ(w.mappingType, -1);
    EXPECT_EQ(w.pointChannel, -1);
    EXPECT_EQ(w.point2Channel, -1);
    EXPECT_FALSE(w.hasTileNumber);

    EXPECT_EQ(w.InMtlEditor(), TRUE);
    EXPECT_EQ(w.CurTime(), 960);
    EXPECT_EQ(w.Node(), &node);
    EXPECT_EQ(w.GetEvalObject(), &particles);
    EXPECT_EQ(w.FaceNumber(), 17);
    EXPECT_EQ(w.ProjType(), 1);
    EXPECT_EQ(w.Normal(), sc.normal);
    EXPECT_EQ(w.OrigNormal(), sc.origNormal);
    EXPECT_EQ(w.GNormal(), sc.gNormal);
    EXPECT_EQ(w.V(), sc.view);
    EXPECT_EQ(w.ReflectVector(), sc.reflectVector);
    EXPECT_EQ(w.CamPos(), sc.camPos);
    EXPECT_EQ(w.P(), sc.p);
    EXPECT_EQ(w.DP(), sc.dp);
    Point3 dx, dy;
    w.DP(dx, dy);
    EXPECT_EQ(dx, sc.dPdx);
    EXPECT_EQ(dy, sc.dPdy);
    EXPECT_EQ(w.PObj(), sc.pObj);
    EXPECT_EQ(w.DPObj(), sc.dPObj);
    EXPECT_EQ(w.ScreenUV(), sc.uv);
    Point2 uv, duv;
    w.ScreenUV(uv, duv);
    EXPECT_EQ(uv, sc.uv);
    EXPECT_EQ(duv, sc.duv);
    EXPECT_EQ(w.ScreenCoordX(), 320);
    EXPECT_EQ(w.ScreenCoordY(), 240);
    // The range includes 0 and 99, the two channels with rules of their own once the wrapper's
    // fields are set.
    for (int ch = 0; ch < FakeSC::kChannels; ++ch) {
        EXPECT_EQ(w.UVW(ch), sc.uvw[ch]) << "channel " << ch;
        EXPECT_EQ(w.DUVW(ch), sc.duvw[ch]) << "channel " << ch;
    }
    Point3 dP[3];
    w.DPdUVW(dP, 3);
    // The fake returns the same vectors for any channel, so only the recorded argument proves that
    // the channel was passed on.
    EXPECT_EQ(sc.lastDPdUVWChannel, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dP[i], sc.dPdUVWVecs[i]);
    Point3 bump[2];
    EXPECT_EQ(w.BumpBasisVectors(bump, 0, 2), 7);
    EXPECT_EQ(sc.lastBumpChannel, 2);
    EXPECT_EQ(bump[0], sc.bumpVecs[0]);
    EXPECT_EQ(bump[1], sc.bumpVecs[1]);

    const Point3 q(1, 2, 3);
    EXPECT_EQ(w.PointTo(q, REF_WORLD), sc.PointTo(q, REF_WORLD));
    EXPECT_EQ(w.PointFrom(q, REF_WORLD), sc.PointFrom(q, REF_WORLD));
    EXPECT_EQ(w.VectorTo(q, REF_OBJECT), sc.VectorTo(q, REF_OBJECT));
    EXPECT_EQ(w.VectorFrom(q, REF_OBJECT), sc.VectorFrom(q, REF_OBJECT));
    EXPECT_EQ(w.VectorFromNoScale(q, REF_OBJECT), sc.VectorFromNoScale(q, REF_OBJECT));
    EXPECT_EQ(w.DiffuseIllum(), sc.diffuseIllum);
}

TEST_F(WrappedContext, SettersAndCacheActOnTheWrappedContext) {
    VarnexSC w(sc);
    w.SetNormal({1, 0, 0});
    EXPECT_EQ(sc.normal, Point3(1, 0, 0));
    w.SetView({0, -1, 0});
    EXPECT_EQ(sc.view, Point3(0, -1, 0));
    w.SetGBufferID(12);
    EXPECT_EQ(sc.gbufferID, 12);

    // The key only has to be a distinct address: the fake's caches compare it and never follow it.
    auto* key = reinterpret_cast<Texmap*>(&node);
    w.PutCache(key, AColor(0.1f, 0.2f, 0.3f, 1.0f));
    // The type of the value picks the overload, and the fake has one map per type, so the three
    // results coexist under the same key.
    w.PutCache(key, 0.5f);
    w.PutCache(key, Point3(1, 2, 3));
    EXPECT_EQ(sc.colorCache.at(key), AColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(sc.monoCache.at(key), 0.5f);
    EXPECT_EQ(sc.bumpCache.at(key), Point3(1, 2, 3));
    AColor c;
    float f = 0;
    Point3 p;
    EXPECT_TRUE(w.GetCache(key, c));
    EXPECT_TRUE(w.GetCache(key, f));
    EXPECT_TRUE(w.GetCache(key, p));
    EXPECT_EQ(c, AColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(p, Point3(1, 2, 3));
    // Nothing was stored under null, so the lookup must report a miss.
    EXPECT_FALSE(w.GetCache(nullptr, c));
}

TEST_F(WrappedContext, ConstructionCopiesThePublicData) {
    sc.mode = 3;
    sc.doMaps = FALSE;
    sc.filterMaps = FALSE;
    sc.shadow = TRUE;
    sc.backFace = TRUE;
    sc.mtlNum = 9;
    sc.ambientLight = {0.1f, 0.2f, 0.3f};
    sc.nLights = 4;
    sc.rayLevel = 2;
    sc.xshadeID = 5;
    // Only the address of marker matters; its value is not read.
    int marker = 0;
    sc.atmosSkipLight = &marker;
    sc.globContext = &node;
    sc.out.flags = 0x11;
    sc.out.c = {0.5f, 0.6f, 0.7f};
    sc.out.t = {0.2f, 0.2f, 0.2f};
    sc.out.ior = 1.5f;
    sc.out.gbufId = 8;
    sc.out.nElements = 2;
    sc.out.elementVals[0] = {1, 0, 0, 1};
    sc.out.elementVals[1] = {0, 1, 0, 1};

    // Built after the fields are set, because the copy is taken at construction.
    VarnexSC w(sc);
    EXPECT_EQ(w.mode, 3u);
    EXPECT_EQ(w.doMaps, FALSE);
    EXPECT_EQ(w.filterMaps, FALSE);
    EXPECT_EQ(w.shadow, TRUE);
    EXPECT_EQ(w.backFace, TRUE);
    EXPECT_EQ(w.mtlNum, 9);
    EXPECT_EQ(w.ambientLight, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(w.nLights, 4);
    EXPECT_EQ(w.rayLevel, 2);
    EXPECT_EQ(w.xshadeID, 5);
    EXPECT_EQ(w.atmosSkipLight, &marker);
    EXPECT_EQ(w.globContext, static_cast<void*>(&node));
    EXPECT_EQ(w.out.flags, 0x11u);
    EXPECT_EQ(w.out.c, Color(0.5f, 0.6f, 0.7f));
    EXPECT_EQ(w.out.t, Color(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(w.out.ior, 1.5f);
    EXPECT_EQ(w.out.gbufId, 8);
    EXPECT_EQ(w.out.nElements, 2);
    EXPECT_EQ(w.out.elementVals[0], AColor(1, 0, 0, 1));
    EXPECT_EQ(w.out.elementVals[1], AColor(0, 1, 0, 1));

    // Later changes on either side must not reach the other: mtlNum stays 9 in the wrapper after
    // the context's becomes 1, and the wrapper's filterMaps leaves the context's alone.
    sc.mtlNum = 1;
    sc.doMaps = TRUE;
    EXPECT_EQ(w.mtlNum, 9);
    EXPECT_EQ(w.doMaps, FALSE);
    w.filterMaps = TRUE;
    EXPECT_EQ(sc.filterMaps, FALSE);
}

// The source a UVW query should be answered from.
enum class Answer { Wrapped, Point, Point2, Tile };

// One setting of the wrapper's fields, the channel asked for and the expected source; what labels
// a failure. A channel or mapping type of -1 means unset.
struct UVWCase {
    const char* what;
    int mappingType, pointChannel, point2Channel;
    bool hasTileNumber;
    int channel;
    Answer expected;
};

// The order is tile number, point, point2, wrapped context. The tile number answers channel 99
// alone, so it beats a point channel of 99 but leaves 98 to the context. Channel 0 is special:
// point answers it only with mapping type 0 or 1, and point2 never does.
constexpr UVWCase kUVWCases[] = {
    {"nothing set", -1, -1, -1, false, 1, Answer::Wrapped},
    {"channel 0 without a channel mapping type", -1, 0, -1, false, 0, Answer::Wrapped},
    {"channel 0 with mapping type 0", 0, 0, -1, false, 0, Answer::Point},
    {"channel 0 with mapping type 1", 1, 0, -1, false, 0, Answer::Point},
    {"channel 0 with mapping type 2", 2, 0, -1, false, 0, Answer::Wrapped},
    {"positive point channel, no mapping type", -1, 3, -1, false, 3, Answer::Point},
    {"another channel than the point channel", -1, 3, -1, false, 4, Answer::Wrapped},
    {"tile number wins over the point on 99", -1, 99, -1, true, 99, Answer::Tile},
    {"point on 99 without a tile number", -1, 99, -1, false, 99, Answer::Point},
    {"tile number only answers channel 99", -1, -1, -1, true, 98, Answer::Wrapped},
    {"tile number alone", -1, -1, -1, true, 99, Answer::Tile},
    {"point wins over point2 on the same channel", -1, 2, 2, false, 2, Answer::Point},
    {"point2 channel", -1, 1, 4, false, 4, Answer::Point2},
    {"point2 channel 0 is never answered", 0, 1, 0, false, 0, Answer::Wrapped},
    {"channel 99 for point2 without tile number", -1, -1, 99, false, 99, Answer::Point2},
};

TEST_F(WrappedContext, UVWAnswersInTheDocumentedOrder) {
    // Neither value can be mistaken for a wrapped one, whose third component is zero or negative.
    const Point3 point(11, 12, 13), point2(21, 22, 23);
    for (const UVWCase& c : kUVWCases) {
        // A new wrapper for each row, so no field carries over from the row before.
        VarnexSC w(sc);
        w.mappingType = c.mappingType;
        w.pointChannel = c.pointChannel;
        w.point2Channel = c.point2Channel;
        w.hasTileNumber = c.hasTileNumber;
        w.point = point;
        w.point2 = point2;
        // Set in every row, so that hasTileNumber has to decide whether it is used.
        w.tileNumber = 37.0f;
        Point3 expected;
        switch (c.expected) {
            case Answer::Wrapped: expected = sc.uvw[c.channel]; break;
            case Answer::Point: expected = point; break;
            case Answer::Point2: expected = point2; break;
            // The single tile number fills all three components.
            case Answer::Tile: expected = Point3(37, 37, 37); break;
        }
        EXPECT_EQ(w.UVW(c.channel), expected) << c.what;
    }
}

// Which of three position queries the mapping type should replace with point.
struct OverrideCase {
    int mappingType;
    bool pIsPoint, pObjIsPoint, screenIsPoint;
};

// Type 2 replaces the object-space position, 3 the camera-space position and 4 the screen
// coordinates. The channel types 0 and 1, like -1, replace none of them.
constexpr OverrideCase kOverrideCases[] = {
    {-1, false, false, false}, {0, false, false, false}, {1, false, false, false},
    {2, false, true, false},   {3, true, false, false},  {4, false, false, true},
};

TEST_F(WrappedContext, MappingTypeOverridesOnlyItsOwnQuery) {
    const Point3 point(0.125f, 0.875f, 3.0f);
    for (const OverrideCase& c : kOverrideCases) {
        VarnexSC w(sc);
        w.mappingType = c.mappingType;
        w.point = point;
        EXPECT_EQ(w.P(), c.pIsPoint ? point : sc.p) << c.mappingType;
        EXPECT_EQ(w.PObj(), c.pObjIsPoint ? point : sc.pObj) << c.mappingType;
        // The screen position takes x and y of point and drops z: (0.125, 0.875, 3) becomes
        // (0.125, 0.875).
        const Point2 expectedUV = c.screenIsPoint ? Point2(point.x, point.y) : sc.uv;
        // Starting values that match no expected result, so an output left unwritten fails the
        // comparison.
        Point2 uv(-1, -1), duv(-1, -1);
        w.ScreenUV(uv, duv);
        EXPECT_EQ(uv, expectedUV) << c.mappingType;
        EXPECT_EQ(duv, sc.duv) << "the per-pixel change stays the real one, type " << c.mappingType;
        EXPECT_EQ(w.ScreenUV(), expectedUV) << c.mappingType;
        // pointChannel is still -1 here, so the mapping type by itself must not change a channel
        // query.
        EXPECT_EQ(w.UVW(1), sc.uvw[1]) << c.mappingType;
        EXPECT_EQ(w.DUVW(1), sc.duvw[1]) << c.mappingType;
    }
}

// The shared sample data answers what the wrapper's calls answer, for every way the wrapper
// hands on a point; a wrapper of a context that offers none offers none.
TEST_F(WrappedContext, SharedFramesAreTheWrappersOwnAnswers) {
    const Point3 point(11, 12, 13), point2(21, 22, 23);
    {
        // The fake has not called offerFrames() yet, so there is nothing to pass on.
        VarnexSC w(sc);
        w.shareFrames();
        EXPECT_FALSE(w.frames.offered);
    }
    sc.offerFrames();
    for (const UVWCase& c : kUVWCases) {
        // The channel the wrapped context offers is the case's channel.
        sc.frames.uvwChannel = c.channel;
        // offerFrames() stored copies for channel 1, so the values must be replaced along with the
        // channel number or they would disagree with it.
        sc.frames.uvw = sc.uvw[c.channel];
        sc.frames.duvw = sc.duvw[c.channel];
        // Each row runs a second time with type 3, where P() answers point: the shared p must then
        // be (11, 12, 13) instead of (4, 5, 6).
        for (int type : {c.mappingType, 3}) {
            VarnexSC w(sc);
            EXPECT_FALSE(w.frames.offered) << "not before it is asked to";
            w.mappingType = type;
            w.pointChannel = c.pointChannel;
            w.point2Channel = c.point2Channel;
            w.hasTileNumber = c.hasTileNumber;
            w.point = point;
            w.point2 = point2;
            w.tileNumber = 37.0f;
            w.shareFrames();
            const SampleFrames& f = w.frames;
            // Stops here if nothing is offered, before the frame pointers are followed below.
            ASSERT_TRUE(f.offered);
            Point3 dx, dy;
            w.DP(dx, dy);
            EXPECT_EQ(f.p, w.P()) << c.what << " type " << type;
            EXPECT_EQ(f.dPdx, dx);
            EXPECT_EQ(f.dPdy, dy);
            // The shared matrix must give what the call gives: with type 3 the point (11, 12, 13)
            // lands at (21, 32, 43) in the world.
            EXPECT_EQ(f.p * *f.toWorld, w.PointTo(f.p, REF_WORLD));
            EXPECT_EQ(f.p * *f.toObject, w.PointTo(f.p, REF_OBJECT));
            // Compared with the wrapper's own call, not with the table's expected source, because
            // type 3 changes that source in the rows where point answers channel 0.
            EXPECT_EQ(f.uvw, w.UVW(f.uvwChannel)) << c.what << " type " << type;
            EXPECT_EQ(f.duvw, w.DUVW(f.uvwChannel));
        }
    }
}

TEST_F(WrappedContext, OutputElementCountBeyondTheArrayIsCopiedSafely) {
    // The count claims five more elements than the array holds, so a copy that trusted it would
    // run past the end.
    sc.out.nElements = MAX_RENDER_ELEMENTS + 5;
    // Red carries the index, so a missing or misplaced element is detected.
    for (int i = 0; i < MAX_RENDER_ELEMENTS; ++i) sc.out.elementVals[i] = AColor(float(i), 0, 0, 1);
    VarnexSC w(sc);
    for (int i = 0; i < MAX_RENDER_ELEMENTS; ++i) EXPECT_EQ(w.out.elementVals[i].r, float(i));
}

}  // namespace
}  // namespace varnex
