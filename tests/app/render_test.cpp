// The renderer's shading samples: ray differentials against finite differences, frame
// conversions, map channels on plane, box and sphere, nodes, light and cache; and the image:
// the same whatever the thread count.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <algorithm>
#include <optional>

#include "app/render/render_context.h"
#include "app/render/renderer.h"
#include "common/varnex_sc.h"
#include "host/random.h"

// Counts the program's heap allocations, to show that rendering allocates per image, not per
// sample.
std::atomic<long> heapAllocations{0};

void* operator new(std::size_t n) {
    ++heapAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the free in a replaced operator delete for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace varnex {
namespace {

void expectNear(const Point3& a, const Point3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

SurfaceSample traceAt(const RenderView& view, float sx, float sy, float step = 1.0f) {
    SurfaceSample s;
    EXPECT_TRUE(traceSample(view, sx, sy, step, s)) << sx << ' ' << sy;
    return s;
}

// A view of one object seen by a tilted perspective camera.
ViewDesc oneObject(const ObjectDesc& o) {
    ViewDesc v;
    v.camera.position = Point3(90.0f, -220.0f, 130.0f);
    v.camera.target = Point3(5.0f, 0.0f, 0.0f);
    v.camera.fov = 40.0f;
    v.objects.push_back(o);
    return v;
}

ObjectDesc transformedObject(ObjectKind kind) {
    ObjectDesc o;
    o.kind = kind;
    o.size = Point3(60.0f, 40.0f, 30.0f);
    o.position = Point3(10.0f, -5.0f, 3.0f);
    o.rotation = Point3(10.0f, -20.0f, 35.0f);
    o.scale = Point3(1.5f, 0.75f, 1.25f);
    return o;
}

TEST(RayDifferentials, DPMatchesTheNeighbouringPixels) {
    // The neighbour's hit lies on the surface, the differential on the tangent plane: equal
    // on flat faces, equal to first order on the sphere.
    struct Case {
        ObjectKind kind;
        float tol;
    };
    for (const Case c : {Case{ObjectKind::Plane, 2e-3f}, Case{ObjectKind::Box, 2e-3f}, Case{ObjectKind::Sphere, 0.02f}}) {
        const RenderView view(oneObject(transformedObject(c.kind)), 320, 240);
        int checked = 0;
        for (const auto& [px, py] : {std::pair{160, 120}, std::pair{150, 110}, std::pair{170, 128}}) {
            const SurfaceSample s = traceAt(view, px + 0.5f, py + 0.5f);
            const SurfaceSample sx = traceAt(view, px + 1.5f, py + 0.5f);
            const SurfaceSample sy = traceAt(view, px + 0.5f, py + 1.5f);
            ASSERT_EQ(s.object, sx.object);
            if (s.hit.face != sx.hit.face || s.hit.face != sy.hit.face) continue;
            const float scale = s.dPdx.Length();
            ASSERT_GT(scale, 0.0f);
            expectNear(s.dPdx, sx.p - s.p, c.tol * scale + 1e-4f, "dPdx");
            expectNear(s.dPdy, sy.p - s.p, c.tol * scale + 1e-4f, "dPdy");
            // The channel's per-pixel change against the UVW of the neighbours.
            const Point3 du = sx.channels[0].uvw - s.channels[0].uvw, dv = sy.channels[0].uvw - s.channels[0].uvw;
            const Point3 expected(std::fabs(du.x) + std::fabs(dv.x), std::fabs(du.y) + std::fabs(dv.y), 0.0f);
            expectNear(s.channels[0].duvw, expected, 0.03f * (expected.x + expected.y) + 1e-6f, "DUVW");
            ++checked;
        }
        EXPECT_GE(checked, 2) << static_cast<int>(c.kind);
    }
}

TEST(RayDifferentials, SubSampleStepScalesTheFootprint) {
    const RenderView view(oneObject(transformedObject(ObjectKind::Plane)), 320, 240);
    const SurfaceSample one = traceAt(view, 160.5f, 120.5f, 1.0f);
    const SurfaceSample quarter = traceAt(view, 160.5f, 120.5f, 0.25f);
    expectNear(quarter.dPdx * 4.0f, one.dPdx, 1e-3f * one.dPdx.Length(), "dPdx");
    EXPECT_NEAR(quarter.dScreenUV.x * 4.0f, one.dScreenUV.x, 1e-9f);
}

TEST(ShadeContextFrames, ConversionsRoundTripAndAgreeWithTheNodeTransform) {
    const RenderView view(oneObject(transformedObject(ObjectKind::Box)), 200, 200);
    RenderShadeContext sc(view, 0, true);
    sc.sample() = traceAt(view, 100.5f, 100.5f);
    sc.begin();
    const Point3 p = sc.P();
    const Point3 v(0.3f, -0.8f, 0.5f);
    for (RefFrame f : {REF_CAMERA, REF_WORLD, REF_OBJECT}) {
        expectNear(sc.PointFrom(sc.PointTo(p, f), f), p, 1e-3f, "point");
        expectNear(sc.VectorFrom(sc.VectorTo(v, f), f), v, 1e-5f, "vector");
    }
    // The object-space point is on the box and goes to the world through the node.
    const Point3 pObj = sc.PointTo(p, REF_OBJECT);
    expectNear(pObj, sc.sample().hit.pObj, 1e-3f, "object point");
    expectNear(sc.PObj(), pObj, 1e-6f, "PObj");
    const Matrix3 tm = sc.Node()->GetObjectTM(0);
    expectNear(pObj * tm, sc.PointTo(p, REF_WORLD), 1e-3f, "world point");
    // Without scale a direction keeps its length; with it, VectorFrom does not.
    EXPECT_NEAR(sc.VectorFromNoScale(v, REF_OBJECT).Length(), v.Length(), 1e-5f);
    EXPECT_GT(std::fabs(sc.VectorFrom(v, REF_OBJECT).Length() - v.Length()), 1e-2f);
}

// The sample's plain data, offered to the maps' mapping, answers what the calls answer.
TEST(ShadeContextFrames, OfferedDataIsWhatTheCallsAnswer) {
    const RenderView view(oneObject(transformedObject(ObjectKind::Box)), 200, 200);
    RenderShadeContext sc(view, 0, true);
    sc.sample() = traceAt(view, 100.5f, 100.5f);
    sc.begin();
    const SampleFrames& f = sc.frames;
    ASSERT_TRUE(f.offered);
    ASSERT_NE(f.toWorld, nullptr);
    ASSERT_NE(f.toObject, nullptr);
    Point3 dx, dy;
    sc.DP(dx, dy);
    EXPECT_EQ(f.p, sc.P());
    EXPECT_EQ(f.dPdx, dx);
    EXPECT_EQ(f.dPdy, dy);
    const Point3 v(0.3f, -0.8f, 0.5f);
    EXPECT_EQ(f.p * *f.toWorld, sc.PointTo(f.p, REF_WORLD));
    EXPECT_EQ(f.p * *f.toObject, sc.PointTo(f.p, REF_OBJECT));
    EXPECT_EQ(VectorTransform(v, *f.toWorld), sc.VectorTo(v, REF_WORLD));
    EXPECT_EQ(VectorTransform(v, *f.toObject), sc.VectorTo(v, REF_OBJECT));
    EXPECT_EQ(f.uvwChannel, 1);
    EXPECT_EQ(f.uvw, sc.UVW(1));
    EXPECT_EQ(f.duvw, sc.DUVW(1));
}

TEST(ShadeContextFrames, NoScaleEqualsVectorFromForUniformScale) {
    ObjectDesc o = transformedObject(ObjectKind::Sphere);
    o.scale = Point3(2.0f, 2.0f, 2.0f);
    const RenderView view(oneObject(o), 100, 100);
    RenderShadeContext sc(view, 0, true);
    sc.sample() = traceAt(view, 50.5f, 50.5f);
    sc.begin();
    const Point3 v(1.0f, 2.0f, -0.5f);
    expectNear(sc.VectorFromNoScale(v, REF_OBJECT), sc.VectorFrom(v, REF_OBJECT) * 0.5f, 1e-5f, "no scale");
}

TEST(ShadeContextChannels, BakeViewMapsPixelsToTheUnitSquare) {
    struct Case {
        int px, py;
    };
    constexpr int W = 64, H = 32;
    for (bool realWorld : {false, true}) {
        const RenderView view(bakeView(100.0f, realWorld), W, H);
        for (const Case c : {Case{0, 0}, Case{63, 31}, Case{20, 7}}) {
            const SurfaceSample s = traceAt(view, c.px + 0.5f, c.py + 0.5f);
            const float u = (c.px + 0.5f) / W, v = 1.0f - (c.py + 0.5f) / H;
            const float k = realWorld ? 100.0f : 1.0f;
            EXPECT_NEAR(s.channels[0].uvw.x, u * k, 1e-5f * k);
            EXPECT_NEAR(s.channels[0].uvw.y, v * k, 1e-5f * k);
            EXPECT_NEAR(s.channels[0].duvw.x, k / W, 1e-4f * k / W);
            EXPECT_NEAR(s.channels[0].duvw.y, k / H, 1e-4f * k / H);
            // Channel 2 is channel 1 turned a quarter turn, always 0..1.
            EXPECT_NEAR(s.channels[1].uvw.x, v, 1e-5f);
            EXPECT_NEAR(s.channels[1].uvw.y, 1.0f - u, 1e-5f);
            EXPECT_NEAR(s.screenUV.x, u, 1e-6f);
            EXPECT_NEAR(s.screenUV.y, v, 1e-6f);
            EXPECT_NEAR(s.dScreenUV.x, 1.0f / W, 1e-9f);
        }
    }
}

TEST(ShadeContextChannels, DerivativesAndBumpBasis) {
    const RenderView view(bakeView(100.0f, false), 50, 50);
    RenderShadeContext sc(view, 0, true);
    sc.sample() = traceAt(view, 10.5f, 20.5f);
    sc.begin();
    Point3 dP[3];
    sc.DPdUVW(dP, 1);
    // The camera looks straight down with +Y up: U runs along camera x, V along camera y.
    expectNear(dP[0], Point3(100.0f, 0.0f, 0.0f), 1e-3f, "dPdu");
    expectNear(dP[1], Point3(0.0f, 100.0f, 0.0f), 1e-3f, "dPdv");
    expectNear(dP[2], Point3(0.0f, 0.0f, 1.0f), 1e-5f, "dPdw");
    Point3 b[2];
    ASSERT_EQ(sc.BumpBasisVectors(b, 0, 1), 1);
    expectNear(b[0], Point3(1.0f, 0.0f, 0.0f), 1e-5f, "bump u");
    expectNear(b[1], Point3(0.0f, 1.0f, 0.0f), 1e-5f, "bump v");
    ASSERT_EQ(sc.BumpBasisVectors(b, 0, 2), 1);
    expectNear(b[0], Point3(0.0f, 1.0f, 0.0f), 1e-5f, "channel 2 bump u");
    expectNear(b[1], Point3(-1.0f, 0.0f, 0.0f), 1e-5f, "channel 2 bump v");
    EXPECT_EQ(sc.BumpBasisVectors(b, 1, 1), 0);
    EXPECT_EQ(sc.BumpBasisVectors(b, 0, 3), 0);
    expectNear(sc.UVW(7), Point3(), 0.0f, "unmapped channel");
    Point3 dx, dy;
    sc.DP(dx, dy);
    expectNear(dx, Point3(2.0f, 0.0f, 0.0f), 1e-3f, "dPdx");
    expectNear(dy, Point3(0.0f, -2.0f, 0.0f), 1e-3f, "dPdy");
}

TEST(ShadeContextChannels, BoxFacesCarryMaterialIdsAndUprightUVs) {
    // Rays along each axis toward the centre of each face of a box at the origin.
    ObjectDesc box;
    box.kind = ObjectKind::Box;
    box.size = Point3(40.0f, 60.0f, 80.0f);
    const RenderObject obj(box, 1, Matrix3());
    struct Case {
        Point3 from, dir;
        int mtl;
        Point3 normal;
    };
    const Case cases[] = {
        {{5, 10, 100}, {0, 0, -1}, 0, {0, 0, 1}},   {{5, 10, -100}, {0, 0, 1}, 1, {0, 0, -1}},
        {{5, -100, 10}, {0, 1, 0}, 2, {0, -1, 0}},  {{100, 5, 10}, {-1, 0, 0}, 3, {1, 0, 0}},
        {{5, 100, 10}, {0, -1, 0}, 4, {0, 1, 0}},   {{-100, 5, 10}, {1, 0, 0}, 5, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        Hit hit;
        ASSERT_TRUE(obj.intersect(Ray{c.from, c.dir}, 1e-4f, hit)) << c.mtl;
        EXPECT_EQ(obj.mtlNum(hit), c.mtl);
        expectNear(obj.objectNormal(hit), c.normal, 0.0f, "normal");
        const ChannelPoint ch = obj.channel(hit, 0);
        // U to the right and V up as seen from outside: U x V points out of the face.
        expectNear(Normalize(ch.dPdu % ch.dPdv), c.normal, 1e-6f, "orientation");
        EXPECT_GT(ch.uvw.x, 0.0f);
        EXPECT_LT(ch.uvw.x, 1.0f);
        EXPECT_GT(ch.uvw.y, 0.5f);  // the hit is above or right of the centre on every face
        EXPECT_LT(ch.uvw.y, 1.0f);
    }
    // Real-world units: the top face's U runs over its 40 units.
    ObjectDesc real = box;
    real.realWorld = true;
    const RenderObject robj(real, 1, Matrix3());
    Hit hit;
    ASSERT_TRUE(robj.intersect(Ray{{5, 10, 100}, {0, 0, -1}}, 1e-4f, hit));
    EXPECT_NEAR(robj.channel(hit, 0).uvw.x, 25.0f, 1e-4f);
    EXPECT_NEAR(robj.channel(hit, 0).uvw.y, 40.0f, 1e-4f);
    expectNear(robj.channel(hit, 0).dPdu, Point3(1, 0, 0), 1e-6f, "real-world dPdu");
    EXPECT_NEAR(robj.channel(hit, 1).uvw.x, 40.0f / 60.0f, 1e-5f);
}

TEST(ShadeContextChannels, SphereUVsAndTangents) {
    ObjectDesc sphere;
    sphere.kind = ObjectKind::Sphere;
    sphere.size = Point3(50.0f, 50.0f, 50.0f);
    const RenderObject obj(sphere, 1, Matrix3());
    struct Case {
        Point3 from, dir;
        float u, v;
    };
    const Case cases[] = {
        {{100, 0, 0}, {-1, 0, 0}, 0.0f, 0.5f},
        {{0, 100, 0}, {0, -1, 0}, 0.25f, 0.5f},
        {{0, -100, 0}, {0, 1, 0}, 0.75f, 0.5f},
        {{0, 0.001f, 100}, {0, 0, -1}, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        Hit hit;
        ASSERT_TRUE(obj.intersect(Ray{c.from, c.dir}, 1e-4f, hit));
        const ChannelPoint ch = obj.channel(hit, 0);
        EXPECT_NEAR(ch.uvw.x, c.u, 1e-4f);
        EXPECT_NEAR(ch.uvw.y, c.v, 1e-4f);
        EXPECT_NEAR(hit.pObj.Length(), 50.0f, 1e-3f);
    }
    // On the equator U runs once round the circumference and V over half of it.
    Hit hit;
    ASSERT_TRUE(obj.intersect(Ray{{100, 0, 0}, {-1, 0, 0}}, 1e-4f, hit));
    const ChannelPoint ch = obj.channel(hit, 0);
    expectNear(ch.dPdu, Point3(0, 2 * PI_F * 50.0f, 0), 1e-2f, "dPdu");
    expectNear(ch.dPdv, Point3(0, 0, PI_F * 50.0f), 1e-2f, "dPdv");
}

TEST(ShadeContextScene, NodesLightsAndEditorFlag) {
    ViewDesc v;
    v.camera.position = Point3(0, -300, 0);
    ObjectDesc a;
    a.kind = ObjectKind::Sphere;
    a.size = Point3(20, 20, 20);
    a.position = Point3(-40, 0, 0);
    a.mtlNum = 3;
    ObjectDesc b = a;
    b.position = Point3(40, 0, 0);
    b.handle = 1;  // explicit: the other gets the next free one
    v.objects = {a, b};
    // A point light at the camera: the normal at the hit through a sphere's centre faces it.
    v.lights.push_back(LightDesc{true, Point3(0, -300, 0), Color(0.5f, 0.25f, 1.0f)});
    const RenderView view(v, 200, 100);
    EXPECT_EQ(view.object(0).node().GetHandle(), 2u);
    EXPECT_EQ(view.object(1).node().GetHandle(), 1u);

    RenderShadeContext sc(view, 320, false);
    // Aim at the centre of each sphere.
    for (size_t i = 0; i < 2; ++i) {
        const Point3 centreCam = (i == 0 ? a.position : b.position) * view.camera().worldToCam();
        // Project the centre: x / -z against the half width of the image plane.
        const float halfW = std::tan(45.0f * DEG_TO_RAD_F * 0.5f);
        const float sx = (centreCam.x / -centreCam.z / halfW + 1.0f) * 0.5f * 200.0f;
        sc.sample() = traceAt(view, sx, 50.0f);
        sc.begin();
        EXPECT_EQ(sc.Node(), &view.object(i).node());
        EXPECT_EQ(sc.mtlNum, 3);
        EXPECT_EQ(sc.CurTime(), 320);
        EXPECT_FALSE(sc.filterMaps);
        EXPECT_FALSE(sc.InMtlEditor());
        const Color d = sc.DiffuseIllum();
        EXPECT_NEAR(d.r, 0.5f, 1e-3f);
        EXPECT_NEAR(d.g, 0.25f, 1e-3f);
        EXPECT_NEAR(d.b, 1.0f, 2e-3f);
        EXPECT_FALSE(sc.GetEvalObject()->IsParticleSystem());
    }
    const RenderView sphere(sampleSphereView(), 64, 64);
    RenderShadeContext msc(sphere, 0, true);
    EXPECT_TRUE(msc.InMtlEditor());
}

TEST(ShadeContextCache, KeyedByMapAndEmptiedPerSample) {
    const RenderView view(bakeView(10.0f, false), 8, 8);
    RenderShadeContext sc(view, 0, true);
    int keys[12];
    auto key = [&](int i) { return reinterpret_cast<Texmap*>(&keys[i]); };
    AColor c;
    float f;
    Point3 p;
    EXPECT_FALSE(sc.GetCache(key(0), c));
    sc.PutCache(key(0), AColor(1, 2, 3, 4));
    sc.PutCache(key(1), 0.5f);
    sc.PutCache(key(0), Point3(7, 8, 9));
    ASSERT_TRUE(sc.GetCache(key(0), c));
    EXPECT_EQ(c, AColor(1, 2, 3, 4));
    EXPECT_FALSE(sc.GetCache(key(1), c));
    ASSERT_TRUE(sc.GetCache(key(1), f));
    EXPECT_EQ(f, 0.5f);
    ASSERT_TRUE(sc.GetCache(key(0), p));
    EXPECT_EQ(p, Point3(7, 8, 9));
    // More maps than slots: the latest stay retrievable.
    for (int i = 0; i < 12; ++i) sc.PutCache(key(i), AColor(float(i), 0, 0, 1));
    ASSERT_TRUE(sc.GetCache(key(11), c));
    EXPECT_EQ(c.r, 11.0f);
    sc.begin();
    EXPECT_FALSE(sc.GetCache(key(11), c));
    EXPECT_FALSE(sc.GetCache(key(1), f));
}

// Maps reach the context's cache as plain data, without a call: what they keep there its
// calls find and the other way round, for colour, mono and bump, through a wrapping context
// too, and a copied context reaches its own cache once it begins a sample.
TEST(ShadeContextCache, MapsReachTheCallsCacheWithoutACall) {
    const RenderView view(bakeView(10.0f, false), 8, 8);
    RenderShadeContext sc(view, 0, true);
    ASSERT_NE(sc.results, nullptr);
    int keys[3];
    auto key = [&](int i) { return reinterpret_cast<Texmap*>(&keys[i]); };
    AColor c;
    float f;
    Point3 p;
    keepResult(sc, key(0), AColor(1, 2, 3, 4));
    keepResult(sc, key(0), 0.5f);
    sc.PutCache(key(1), Point3(7, 8, 9));
    ASSERT_TRUE(sc.GetCache(key(0), c));
    EXPECT_EQ(c, AColor(1, 2, 3, 4));
    ASSERT_TRUE(sc.GetCache(key(0), f));
    EXPECT_EQ(f, 0.5f);
    ASSERT_TRUE(cachedResult(sc, key(1), p));
    EXPECT_EQ(p, Point3(7, 8, 9));
    EXPECT_FALSE(cachedResult(sc, key(1), c));

    VarnexSC wrapper(sc);
    ASSERT_TRUE(cachedResult(wrapper, key(0), c));
    EXPECT_EQ(c, AColor(1, 2, 3, 4));
    keepResult(wrapper, key(2), AColor(5, 6, 7, 8));
    ASSERT_TRUE(sc.GetCache(key(2), c));
    EXPECT_EQ(c, AColor(5, 6, 7, 8));

    RenderShadeContext copy = sc;
    copy.begin();
    EXPECT_NE(copy.results, sc.results);
    EXPECT_FALSE(cachedResult(copy, key(0), c));
    ASSERT_TRUE(cachedResult(sc, key(0), c));
    sc.begin();
    EXPECT_FALSE(cachedResult(sc, key(0), c));
    EXPECT_FALSE(sc.GetCache(key(2), c));
}

// A shader that uses what the maps use: the object point, derivatives, channels, the node,
// and the per-thread generator seeded per sample.
class ProbeShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override {
        const Point3 p = sc.PointTo(sc.P(), REF_OBJECT);
        Point3 dx, dy;
        sc.DP(dx, dy);
        const Point3 uvw = sc.UVW(1);
        CrtSrand(static_cast<uint32_t>(CellHash(static_cast<int>(std::floor(p.x * 0.1f)) + sc.mtlNum * 7 +
                                                static_cast<int>(sc.Node()->GetHandle()))));
        const float r = CrtRand() / 32767.0f;
        return AColor(r, std::fmod(std::fabs(uvw.x * 7.0f), 1.0f), dx.Length() * 0.01f, 1.0f);
    }
    float mono(ShadeContext& sc) const override { return Intens(color(sc)); }
    Point3 bump(ShadeContext& sc) const override {
        const Point3 p = sc.PointTo(sc.P(), REF_OBJECT);
        return sc.VectorFromNoScale(Point3(std::sin(p.x * 0.2f), std::cos(p.y * 0.3f), 0.0f), REF_OBJECT) * 0.3f;
    }
};

TEST(Render, SameImageWhateverTheThreadCount) {
    ViewDesc v = boxView(true);
    ObjectDesc s;
    s.kind = ObjectKind::Sphere;
    s.size = Point3(25, 25, 25);
    s.position = Point3(-70, 20, 10);
    v.objects.push_back(s);
    const RenderView view(v, 203, 117);  // not a multiple of the tile size
    const ProbeShader shader;
    for (OutputKind kind : {OutputKind::Color, OutputKind::Bump, OutputKind::Normal}) {
        RenderSettings settings;
        settings.samples = 4;
        settings.outputs = {kind};
        settings.threads = 1;
        const Image one = render(view, shader, settings);
        settings.threads = 0;
        const Image all = render(view, shader, settings);
        ASSERT_EQ(one.pixels.size(), all.pixels.size());
        EXPECT_EQ(std::memcmp(one.pixels.data(), all.pixels.data(), one.pixels.size() * sizeof(float)), 0);
        EXPECT_EQ(one.channels, outputChannels(kind));
    }
}

TEST(Render, AllocatesNothingPerSample) {
    const ProbeShader shader;
    {
        // The first render starts the thread pool, which allocates once.
        const RenderView view(boxView(false), 8, 8);
        render(view, shader, RenderSettings());
    }
    for (int threads : {1, 0}) {
        long counts[2];
        for (int k = 0; k < 2; ++k) {
            const int size = k == 0 ? 40 : 160;
            const RenderView view(boxView(false), size, size);
            RenderSettings settings;
            settings.samples = 4;
            settings.threads = threads;
            for (OutputKind kind : {OutputKind::Color, OutputKind::Normal}) {
                settings.outputs = {kind};
                const long before = heapAllocations.load();
                const Image img = render(view, shader, settings);
                counts[k] = heapAllocations.load() - before;
            }
        }
        // Sixteen times the samples (400 000 more), the same few allocations: the image and
        // the thread pool's bookkeeping, which may vary a little from run to run.
        EXPECT_GE(counts[0], 1) << threads;  // the image itself
        EXPECT_LE(counts[1], counts[0] + 16) << threads;
        EXPECT_LE(counts[1], 64) << threads;
    }
}

TEST(Render, BackgroundAndCoverage) {
    const RenderView view(sampleSphereView(), 64, 64);
    const ProbeShader shader;
    RenderSettings settings;
    settings.samples = 3;
    settings.outputs = {OutputKind::Color, OutputKind::Bump, OutputKind::Normal};
    const std::vector<Image> img = renderOutputs(view, shader, settings);
    // Corner: the checker behind colour and bump, opaque; nothing behind the normal map.
    for (int k : {0, 1}) {
        EXPECT_EQ(img[k].at(0, 0, 3), 1.0f);
        EXPECT_NEAR(img[k].at(0, 0, 0), 0.3f, 1e-6f);
        EXPECT_EQ(img[k].at(0, 0, 0), img[k].at(0, 0, 2));  // grey
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(img[2].at(0, 0, c), 0.0f);
    // Centre: the sphere covers every output.
    for (int k : {0, 1, 2}) EXPECT_EQ(img[k].at(32, 32, 3), 1.0f);
}

// Counts what the renderer asks of the map.
class CountingShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override {
        ++colors;
        const Point3 uvw = sc.UVW(1);
        return AColor(uvw.x, uvw.y, 0.5f, 1.0f);
    }
    float mono(ShadeContext& sc) const override {
        ++monos;
        return sc.UVW(1).x * 2.0f;
    }
    Point3 bump(ShadeContext& sc) const override {
        ++bumps;
        const Point3 uvw = sc.UVW(1);
        return Point3(std::sin(uvw.x * 9.0f), std::cos(uvw.y * 7.0f), 0.0f);
    }
    mutable std::atomic<long> colors{0}, monos{0}, bumps{0};
};

TEST(Render, ExactlyTheSamplesAskedInAStratifiedPattern) {
    const RenderView view(bakeView(100.0f, false), 6, 5);
    for (int n : {1, 2, 3, 5, 7, 16, 30}) {
        const CountingShader shader;
        RenderSettings settings;
        settings.samples = n;
        render(view, shader, settings);
        EXPECT_EQ(shader.colors.load(), 30L * n) << n;
        // One sample in each row and each column of the pixel's n x n grid, inside the pixel.
        for (int px : {0, 17}) {
            std::vector<int> rows(n), cols(n);
            for (int k = 0; k < n; ++k) {
                const Point2 p = samplePosition(px, 3, k, n);
                ASSERT_GE(p.x, 0.0f);
                ASSERT_LT(p.x, 1.0f);
                ASSERT_GE(p.y, 0.0f);
                ASSERT_LT(p.y, 1.0f);
                ++cols[static_cast<int>(p.x * n)];
                ++rows[static_cast<int>(p.y * n)];
            }
            EXPECT_EQ(std::count(rows.begin(), rows.end(), 1), n) << n;
            EXPECT_EQ(std::count(cols.begin(), cols.end(), 1), n) << n;
        }
    }
    const Point2 centre = samplePosition(4, 4, 0, 1);
    EXPECT_EQ(centre.x, 0.5f);
    EXPECT_EQ(centre.y, 0.5f);
}

TEST(Render, SeveralOutputsFromOnePassEqualSeparateRenders) {
    const RenderView view(boxView(false), 40, 30);
    const std::vector<OutputKind> kinds = {OutputKind::Color, OutputKind::Normal, OutputKind::Height, OutputKind::Mono,
                                           OutputKind::Bump};
    const CountingShader together;
    RenderSettings settings;
    settings.samples = 2;
    settings.outputs = kinds;
    const std::vector<Image> images = renderOutputs(view, together, settings);
    ASSERT_EQ(images.size(), kinds.size());
    // One pass: each kind of result asked once per sample, whatever the outputs needing it.
    const long samples = together.colors.load();
    EXPECT_GT(samples, 0);
    EXPECT_EQ(together.monos.load(), samples);
    EXPECT_EQ(together.bumps.load(), samples);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const CountingShader alone;
        settings.outputs = {kinds[i]};
        const Image one = render(view, alone, settings);
        EXPECT_EQ(images[i].channels, outputChannels(kinds[i]));
        ASSERT_EQ(one.pixels.size(), images[i].pixels.size());
        EXPECT_EQ(std::memcmp(one.pixels.data(), images[i].pixels.data(), one.pixels.size() * sizeof(float)), 0)
            << outputName(kinds[i]);
    }
    // Height is the mono value.
    EXPECT_EQ(images[2].pixels, images[3].pixels);
}

TEST(Render, DirectXNormalsFlipGreenOnly) {
    const RenderView view(bakeView(100.0f, false), 16, 16);
    const CountingShader shader;
    RenderSettings settings;
    settings.outputs = {OutputKind::Normal};
    const Image gl = render(view, shader, settings);
    settings.normals = NormalConvention::DirectX;
    const Image dx = render(view, shader, settings);
    bool tilted = false;
    for (size_t i = 0; i < gl.pixels.size(); ++i) {
        if (i % 4 == 1) {
            EXPECT_NEAR(dx.pixels[i], 1.0f - gl.pixels[i], 1e-6f) << i;
            tilted = tilted || std::fabs(gl.pixels[i] - 0.5f) > 0.05f;
        } else {
            EXPECT_EQ(dx.pixels[i], gl.pixels[i]) << i;
        }
    }
    EXPECT_TRUE(tilted);
}

// The image's memory is not cleared before the tiles write it: a render cancelled before it
// begins still answers defined pixels, all zero, even in memory a previous image used.
TEST(Render, CancelledTilesAreZero) {
    const RenderView view(sampleSphereView(), 70, 53);
    const ProbeShader shader;
    RenderSettings settings;
    settings.outputs = {OutputKind::Color, OutputKind::Mono};
    std::atomic<bool> cancel{false};
    settings.cancel = &cancel;
    for (int round = 0; round < 3; ++round) {
        cancel = false;
        const std::vector<Image> shaded = renderOutputs(view, shader, settings);
        EXPECT_NE(std::count(shaded[0].pixels.begin(), shaded[0].pixels.end(), 0.0f),
                  static_cast<long>(shaded[0].pixels.size()));
        cancel = true;
        for (const Image& img : renderOutputs(view, shader, settings)) {
            ASSERT_EQ(img.pixels.size(), static_cast<size_t>(70 * 53 * img.channels));
            EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0.0f), static_cast<long>(img.pixels.size()));
        }
    }
}

// The threads' times cover every tile once, lie within the render and change nothing in it.
TEST(Render, ThreadTimesCoverEveryTileAndChangeNoPixel) {
    const RenderView view(sampleSphereView(), 150, 97);  // 5 x 4 tiles
    const ProbeShader shader;
    for (int threads : {1, 0}) {
        RenderSettings settings;
        settings.samples = 2;
        settings.threads = threads;
        const Image plain = render(view, shader, settings);
        RenderStats stats;
        settings.stats = &stats;
        const Image measured = render(view, shader, settings);
        ASSERT_EQ(plain.pixels.size(), measured.pixels.size());
        EXPECT_EQ(std::memcmp(plain.pixels.data(), measured.pixels.data(), plain.pixels.size() * sizeof(float)), 0);
        ASSERT_FALSE(stats.threads.empty());
        if (threads == 1) EXPECT_EQ(stats.threads.size(), 1u);
        int tiles = 0;
        for (const RenderThreadTimes& t : stats.threads) {
            tiles += t.tiles;
            EXPECT_GE(t.tiles, 1);
            EXPECT_LE(0.0, t.began);
            EXPECT_LE(t.began, t.ended);
            EXPECT_LE(t.ended, stats.seconds);
            EXPECT_GE(t.cpu, 0.0);
        }
        EXPECT_EQ(tiles, 20) << threads;
        for (size_t k = 1; k < stats.threads.size(); ++k) EXPECT_LE(stats.threads[k - 1].began, stats.threads[k].began);
    }
}

TEST(Render, RegionsAssembledEqualTheWhole) {
    const RenderView view(sampleSphereView(), 70, 53);
    const ProbeShader shader;
    RenderSettings settings;
    settings.samples = 3;
    settings.outputs = {OutputKind::Color, OutputKind::Mono};
    const std::vector<Image> whole = renderOutputs(view, shader, settings);
    const PixelRegion parts[] = {{0, 0, 33, 20}, {33, 0, 70, 20}, {0, 20, 41, 53}, {41, 20, 70, 53}};
    std::vector<RenderedPixels> assembled(2);
    for (size_t k = 0; k < 2; ++k) assembled[k].assign(whole[k].pixels.size(), -1.0f);
    for (const PixelRegion& r : parts) {
        settings.region = r;
        const std::vector<Image> crop = renderOutputs(view, shader, settings);
        for (size_t k = 0; k < 2; ++k) {
            ASSERT_EQ(crop[k].width, r.width());
            EXPECT_EQ(crop[k].x, r.x0);
            EXPECT_EQ(crop[k].y, r.y0);
            EXPECT_EQ(crop[k].fullWidth, 70);
            const int ch = crop[k].channels;
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    for (int c = 0; c < ch; ++c)
                        assembled[k][((static_cast<size_t>(y + r.y0) * 70) + x + r.x0) * ch + c] = crop[k].at(x, y, c);
        }
    }
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(assembled[k], whole[k].pixels) << k;

    std::string error;
    EXPECT_TRUE(checkRegion({0, 0, 70, 53}, 70, 53, error));
    EXPECT_FALSE(checkRegion({0, 0, 71, 53}, 70, 53, error));
    EXPECT_NE(error.find("outside the image of 70 x 53"), std::string::npos) << error;
    EXPECT_FALSE(checkRegion({5, 5, 5, 9}, 70, 53, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

// Bands of any height, few or many in flight, on one thread or all, of the whole image or a
// region, hand over in order the rows of the image rendered whole; a sink that says no stops
// the render.
TEST(Render, BandsInOrderEqualTheWhole) {
    const RenderView view(sampleSphereView(), 70, 53);
    const ProbeShader shader;
    RenderSettings settings;
    settings.samples = 2;
    settings.outputs = {OutputKind::Color, OutputKind::Mono};
    for (const std::optional<PixelRegion>& region : {std::optional<PixelRegion>(), std::optional(PixelRegion{3, 5, 61, 50})}) {
        settings.region = region;
        const std::vector<Image> whole = renderOutputs(view, shader, settings);
        for (const BandSettings bands : {BandSettings{1, 1}, BandSettings{7, 3}, BandSettings{32, 2}, BandSettings{0, 0},
                                         BandSettings{100, 4}})
            for (int threads : {1, 0}) {
                settings.threads = threads;
                std::vector<RenderedPixels> assembled(2);
                int nextRow = whole[0].y;
                ASSERT_TRUE(renderBands(view, shader, settings, bands, [&](std::vector<Image>& band) {
                    EXPECT_EQ(band[0].y, nextRow);
                    nextRow += band[0].height;
                    for (size_t k = 0; k < 2; ++k) {
                        EXPECT_EQ(band[k].width, whole[k].width);
                        EXPECT_EQ(band[k].x, whole[k].x);
                        EXPECT_EQ(band[k].fullHeight, 53);
                        EXPECT_EQ(band[k].pixels.size(), static_cast<size_t>(band[k].width) * band[k].height * band[k].channels);
                        assembled[k].insert(assembled[k].end(), band[k].pixels.begin(), band[k].pixels.end());
                    }
                    return true;
                }));
                for (size_t k = 0; k < 2; ++k)
                    EXPECT_EQ(assembled[k], whole[k].pixels) << bands.rows << " rows, " << bands.inFlight << " in flight";
            }
    }
    settings.region.reset();
    int handed = 0;
    EXPECT_FALSE(renderBands(view, shader, settings, BandSettings{8, 2}, [&](std::vector<Image>&) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2);
}

}  // namespace
}  // namespace varnex
