// The particle system: the emitter's particles (deterministic from the seed, inside the
// emitter, within their variations), the particle queries (face to particle, age and life,
// velocity, size), intersection through the hierarchy against every sphere in turn, shading
// samples on particles (face, mtlNum, node, normal), and the coordinate mapping's random
// variation by particle reached through the renderer's face numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "app/render/particles.h"
#include "app/render/render_context.h"
#include "common/xyz_mapping.h"
#include "host/random.h"

namespace varnex {
namespace {

ParticleSystemDesc emitter() {
    ParticleSystemDesc d;
    d.count = 300;
    d.seed = 7;
    d.emitterSize = Point3(80.0f, 40.0f, 20.0f);
    d.direction = Point3(0.0f, 0.0f, 2.0f);
    d.spread = 30.0f;
    d.speed = 50.0f;
    d.speedVariation = 0.2f;
    d.size = 6.0f;
    d.sizeVariation = 0.5f;
    d.life = 9600;
    d.lifeVariation = 0.25f;
    d.emitStart = 480;
    d.emitStop = 4800;
    return d;
}

bool sameParticle(const ParticleDesc& a, const ParticleDesc& b) {
    return a.position == b.position && a.velocity == b.velocity && a.birth == b.birth && a.life == b.life &&
           a.size == b.size;
}

TEST(ParticleEmitter, SameSeedSameParticlesWhateverTheCount) {
    const ParticleSystemDesc d = emitter();
    const std::vector<ParticleDesc> a = makeParticles(d), b = makeParticles(d);
    ASSERT_EQ(a.size(), 300u);
    for (size_t k = 0; k < a.size(); ++k) EXPECT_TRUE(sameParticle(a[k], b[k])) << k;

    ParticleSystemDesc fewer = d;
    fewer.count = 40;
    const std::vector<ParticleDesc> f = makeParticles(fewer);
    ASSERT_EQ(f.size(), 40u);
    for (size_t k = 0; k < f.size(); ++k) EXPECT_TRUE(sameParticle(f[k], a[k])) << k;

    // Another seed moves every particle; and no two particles of one seed coincide.
    ParticleSystemDesc other = d;
    other.seed = 8;
    const std::vector<ParticleDesc> o = makeParticles(other);
    std::set<std::tuple<float, float, float>> places;
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_FALSE(a[k].position == o[k].position) << k;
        places.insert({a[k].position.x, a[k].position.y, a[k].position.z});
    }
    EXPECT_EQ(places.size(), a.size());
}

TEST(ParticleEmitter, ParticlesStayWithinTheEmitterAndTheirVariations) {
    ParticleSystemDesc d = emitter();
    const float cosSpread = std::cos(30.0f * DEG_TO_RAD_F);
    for (EmitterShape shape : {EmitterShape::Box, EmitterShape::Sphere}) {
        d.emitter = shape;
        Point3 sum;
        float sizeMin = 1e9f, sizeMax = 0.0f;
        for (const ParticleDesc& p : makeParticles(d)) {
            if (shape == EmitterShape::Box) {
                EXPECT_LE(std::fabs(p.position.x), 40.0f);
                EXPECT_LE(std::fabs(p.position.y), 20.0f);
                EXPECT_LE(std::fabs(p.position.z), 10.0f);
            } else {
                EXPECT_LE(p.position.Length(), 80.0f * 1.0001f);
            }
            sum += p.position;
            const float speed = p.velocity.Length();
            EXPECT_GE(speed, 40.0f * 0.9999f);
            EXPECT_LE(speed, 60.0f * 1.0001f);
            EXPECT_GE(p.velocity.z / speed, cosSpread - 1e-5f);  // inside the cone around +Z
            EXPECT_GE(p.size, 3.0f * 0.9999f);
            EXPECT_LE(p.size, 9.0f * 1.0001f);
            sizeMin = std::min(sizeMin, p.size);
            sizeMax = std::max(sizeMax, p.size);
            EXPECT_GE(p.life, 7200);
            EXPECT_LE(p.life, 12000);
            EXPECT_GE(p.birth, 480);
            EXPECT_LE(p.birth, 4800);
        }
        // Spread over the emitter, not bunched on one side; sizes do vary.
        const Point3 mean = sum / 300.0f;
        EXPECT_LT(mean.Length(), 8.0f) << static_cast<int>(shape);
        EXPECT_GT(sizeMax - sizeMin, 4.0f);
    }
}

TEST(ParticleEmitter, GivenParticlesAreKeptAsTheyAre) {
    ParticleSystemDesc d;
    d.count = 50;
    d.particles = {ParticleDesc{Point3(1, 2, 3), Point3(4, 5, 6), -10, 100, 2.5f}};
    const std::vector<ParticleDesc> p = makeParticles(d);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(sameParticle(p[0], d.particles[0]));
}

// Two particles given: one born at 0, moving along +X at 48 units a second (0.01 a tick), one
// born at 4800 living 2400 ticks.
ParticleSystemDesc twoParticles() {
    ParticleSystemDesc d;
    d.particles = {ParticleDesc{Point3(0, 0, 0), Point3(48, 0, 0), 0, 9600, 10.0f},
                   ParticleDesc{Point3(0, 0, 50), Point3(0, 0, 0), 4800, 2400, 4.0f}};
    return d;
}

TEST(ParticleQueries, ThroughTheInterfaceOfTheEvaluatedObject) {
    ParticleSystem sys(twoParticles(), 0);
    Object& obj = sys;
    EXPECT_TRUE(obj.IsParticleSystem());
    auto* q = static_cast<IParticleQuery*>(obj.GetInterface(PARTICLE_INTERFACE_ID));
    ASSERT_EQ(q, static_cast<IParticleQuery*>(&sys));
    EXPECT_EQ(obj.GetInterface(PARTICLE_INTERFACE_ID + 1), nullptr);
    EXPECT_TRUE(q->SupportsParticleFromFace());

    struct FaceCase {
        int face, particle;
    };
    for (const FaceCase c : {FaceCase{0, 0}, FaceCase{SPHERE_FACES - 1, 0}, FaceCase{SPHERE_FACES, 1},
                             FaceCase{2 * SPHERE_FACES - 1, 1}, FaceCase{2 * SPHERE_FACES, -1}, FaceCase{-1, -1}})
        EXPECT_EQ(q->ParticleFromFace(c.face), c.particle) << c.face;

    struct TimeCase {
        int particle;
        TimeValue t, age, life;
        Point3 velocity;  // per tick
        float size;
    };
    const TimeCase cases[] = {
        {0, 0, 0, 9600, {0.01f, 0, 0}, 10.0f},
        {0, 4800, 4800, 9600, {0.01f, 0, 0}, 10.0f},
        {0, 9599, 9599, 9600, {0.01f, 0, 0}, 10.0f},
        {0, 9600, -1, 9600, {0, 0, 0}, 0.0f},     // dead: its life has run out
        {0, -1, -1, 9600, {0, 0, 0}, 0.0f},       // not yet born
        {1, 4799, -1, 2400, {0, 0, 0}, 0.0f},
        {1, 6000, 1200, 2400, {0, 0, 0}, 4.0f},
        {2, 0, -1, -1, {0, 0, 0}, 0.0f},          // no such particle
        {-1, 0, -1, -1, {0, 0, 0}, 0.0f},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(q->ParticleAge(c.particle, c.t), c.age) << c.particle << " at " << c.t;
        EXPECT_EQ(q->ParticleLife(c.particle, c.t), c.life) << c.particle << " at " << c.t;
        const Point3 v = q->ParticleVelocity(c.particle, c.t);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-9f) << c.particle << " at " << c.t;
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(q->ParticleSize(c.particle, c.t), c.size) << c.particle << " at " << c.t;
    }
    // The centre moves with the velocity over the age: 48 units a second.
    EXPECT_NEAR(sys.position(0, 2400).x, 24.0f, 1e-5f);
    EXPECT_NEAR(sys.position(0, 9000).x, 90.0f, 1e-4f);
}

TEST(ParticleIntersection, OnlyLiveParticlesAtTheirPlaceForTheTime) {
    struct Case {
        TimeValue t;
        Point3 from;
        bool hit;
        int particle;
        float tHit;
    };
    // Rays down -Y from y = 100 through x = 0 and x = 24 (where particle 0 is at 2400), and
    // through particle 1's place.
    const Case cases[] = {
        {0, {0, 100, 0}, true, 0, 95.0f},
        {2400, {0, 100, 0}, false, -1, 0.0f},
        {2400, {24, 100, 0}, true, 0, 95.0f},
        {2400, {0, 100, 50}, false, -1, 0.0f},  // particle 1 is not born yet
        {6000, {0, 100, 50}, true, 1, 98.0f},
        {6000, {60, 100, 0}, true, 0, 95.0f},
        {7200, {0, 100, 50}, false, -1, 0.0f},  // particle 1 has died
    };
    for (const Case& c : cases) {
        const ParticleSystem sys(twoParticles(), c.t);
        float t = 0.0f;
        int k = -1;
        EXPECT_EQ(sys.intersect(c.from, Point3(0, -1, 0), 1e-4f, t, k), c.hit) << c.t << ' ' << c.from.x;
        if (!c.hit) continue;
        EXPECT_EQ(k, c.particle);
        EXPECT_NEAR(t, c.tHit, 1e-4f);
    }
    // From inside a sphere the ray leaves through its far side.
    const ParticleSystem sys(twoParticles(), 0);
    float t;
    int k;
    ASSERT_TRUE(sys.intersect(Point3(0, 0, 0), Point3(0, -1, 0), 1e-4f, t, k));
    EXPECT_NEAR(t, 5.0f, 1e-5f);
}

// The nearest sphere, the lowest-numbered of those at the same distance, found through the
// hierarchy as by testing every sphere in turn: in a sparse cloud, in a dense cloud of large
// overlapping particles, and with every particle born at one point (one size, or sizes that
// vary).
TEST(ParticleIntersection, HierarchyFindsWhatEverySphereInTurnFinds) {
    struct Cloud {
        const char* what;
        Point3 emitterSize;
        float speed, size, sizeVariation;
        int minHits;
    };
    const Cloud clouds[] = {
        {"sparse", Point3(80.0f, 40.0f, 20.0f), 50.0f, 6.0f, 0.5f, 300},
        {"dense and overlapping", Point3(2.0f, 2.0f, 2.0f), 0.0f, 60.0f, 0.1f, 200},
        {"one point, one size", Point3(0.0f, 0.0f, 0.0f), 0.0f, 60.0f, 0.0f, 200},
        {"one point, sizes that vary", Point3(0.0f, 0.0f, 0.0f), 0.0f, 60.0f, 0.5f, 200},
    };
    for (const Cloud& cloud : clouds) {
        ParticleSystemDesc d = emitter();
        d.count = 3000;
        d.emitStart = d.emitStop = 0;
        d.emitterSize = cloud.emitterSize;
        d.speed = cloud.speed;
        d.size = cloud.size;
        d.sizeVariation = cloud.sizeVariation;
        const TimeValue time = 2400;
        const ParticleSystem sys(d, time);
        ASSERT_EQ(sys.numDrawn(), 3000) << cloud.what;
        uint32_t state = 12345;
        auto unit = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f;
        };
        int hits = 0;
        for (int i = 0; i < 2000; ++i) {
            const Point3 o(unit() * 140.0f - 70.0f, -200.0f, unit() * 140.0f - 40.0f);
            const Point3 dir = Normalize(Point3(unit() * 0.4f - 0.2f, 1.0f, unit() * 0.4f - 0.2f));
            float t = 0.0f;
            int k = -1;
            const bool found = sys.intersect(o, dir, 1e-4f, t, k);
            double best = INFINITY;
            int bestK = -1;
            for (int j = 0; j < sys.numParticles(); ++j) {
                const Point3 oc = o - sys.centre(j);
                const double b = double(oc.x) * dir.x + double(oc.y) * dir.y + double(oc.z) * dir.z;
                const double c = double(oc.x) * oc.x + double(oc.y) * oc.y + double(oc.z) * oc.z -
                                 double(sys.radius(j)) * sys.radius(j);
                // dir is unit length only to float precision, which matters for grazing rays.
                const double a = double(dir.x) * dir.x + double(dir.y) * dir.y + double(dir.z) * dir.z;
                const double disc = b * b - a * c;
                if (disc < 0.0) continue;
                const double tj = (-b - std::sqrt(disc)) / a;
                if (tj > 1e-4 && tj < best) {
                    best = tj;
                    bestK = j;
                }
            }
            ASSERT_EQ(found, bestK >= 0) << cloud.what << ' ' << i;
            if (!found) continue;
            ++hits;
            // Spheres a hair apart may swap by rounding; the distance must agree all the same.
            if (k != bestK) {
                EXPECT_NEAR(sys.centre(k).x, sys.centre(bestK).x, 1e-3) << cloud.what << ' ' << i;
            }
            EXPECT_NEAR(t, best, 1e-3) << cloud.what << ' ' << i;
        }
        EXPECT_GT(hits, cloud.minHits) << cloud.what;
    }
}

TEST(ParticleIntersection, EmptyDeadAndUnboundedParticlesAreNeverHit) {
    ParticleSystemDesc d = twoParticles();
    const ParticleSystem late(d, 100000);
    EXPECT_EQ(late.numDrawn(), 0);
    float t;
    int k;
    EXPECT_FALSE(late.intersect(Point3(0, 100, 0), Point3(0, -1, 0), 1e-4f, t, k));
    // An infinite speed takes a particle out of all range, a size of NaN leaves nothing to draw.
    d.particles[0].velocity = Point3(INFINITY, 0, 0);
    d.particles[1].birth = 0;
    d.particles[1].size = NAN;
    const ParticleSystem wild(d, 10);
    EXPECT_EQ(wild.numDrawn(), 0);
    EXPECT_FALSE(wild.intersect(Point3(0, 100, 0), Point3(0, -1, 0), 1e-4f, t, k));
    d.particles.clear();
    d.count = 0;
    const ParticleSystem none(d, 0);
    EXPECT_EQ(none.numParticles(), 0);
    EXPECT_FALSE(none.intersect(Point3(0, 100, 0), Point3(0, -1, 0), 1e-4f, t, k));
}

// Particles of diameter 12 in a row along X, seen from -Y by an orthographic camera that shows
// one unit per pixel: particle k's centre is at the centre of pixel (8 + 16k, 8) of a 128 x 16
// image.
constexpr int ROW = 8;
ViewDesc particleRow(bool mtlNumByParticle) {
    ViewDesc v;
    v.camera.orthographic = true;
    v.camera.position = Point3(0, -100, 0);
    v.camera.orthoWidth = 128.0f;
    ObjectDesc o;
    o.kind = ObjectKind::Particles;
    o.handle = 5;
    o.mtlNum = 3;
    o.position = Point3(0, 10, 0);
    o.particles.mtlNumByParticle = mtlNumByParticle;
    for (int k = 0; k < ROW; ++k)
        o.particles.particles.push_back(ParticleDesc{Point3(-55.5f + 16.0f * k, 0, -0.5f), Point3(), 0, 4800, 12.0f});
    v.objects.push_back(o);
    v.lights.push_back(LightDesc{false, Point3(0, -1, 0), Color(1, 1, 1)});
    return v;
}

SurfaceSample sampleAt(const RenderView& view, float sx, float sy) {
    SurfaceSample s;
    EXPECT_TRUE(traceSample(view, sx, sy, 1.0f, s)) << sx << ' ' << sy;
    return s;
}

TEST(ParticleSamples, FaceMtlNumNodeAndNormal) {
    for (bool byParticle : {true, false}) {
        const RenderView view(particleRow(byParticle), 128, 16);
        RenderShadeContext sc(view, 0, true);
        for (int k = 0; k < ROW; ++k) {
            // Left of the centre, right and above it: all on particle k.
            for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{-3.2f, 1.1f}, std::pair{4.0f, -3.9f}}) {
                sc.sample() = sampleAt(view, 8.5f + 16.0f * k + dx, 8.5f + dy);
                sc.begin();
                ASSERT_NE(sc.GetEvalObject(), nullptr);
                ASSERT_TRUE(sc.GetEvalObject()->IsParticleSystem());
                auto* q = static_cast<IParticleQuery*>(sc.GetEvalObject()->GetInterface(PARTICLE_INTERFACE_ID));
                ASSERT_NE(q, nullptr);
                EXPECT_EQ(q->ParticleFromFace(sc.FaceNumber()), k) << dx << ' ' << dy;
                EXPECT_EQ(sc.mtlNum, byParticle ? k : 3);
                EXPECT_EQ(sc.Node()->GetHandle(), 5u);
                // The normal points from the particle's centre through the point, toward the camera.
                const Point3 centre = view.object(0).particles()->centre(k);
                const Point3 pObj = sc.PointTo(sc.P(), REF_OBJECT);
                const Point3 n = Normalize(pObj - centre);
                EXPECT_NEAR(DotProd(sc.VectorTo(sc.Normal(), REF_OBJECT), n), 1.0f, 1e-4f);
                EXPECT_NEAR((pObj - centre).Length(), 6.0f, 1e-3f);
                EXPECT_GT(sc.Normal().z, 0.0f);
                EXPECT_GT(sc.DiffuseIllum().r, 0.0f);
            }
        }
        // Between two particles the ray meets nothing.
        SurfaceSample s;
        EXPECT_FALSE(traceSample(view, 16.5f, 8.5f, 1.0f, s));
    }
}

TEST(ParticleSamples, EachParticleHasItsOwnFacesAndSphereUVs) {
    const RenderView view(particleRow(true), 128, 16);
    // The same spot on two particles: the same channel 1, faces SPHERE_FACES apart.
    const SurfaceSample a = sampleAt(view, 8.5f + 2.3f, 6.1f), b = sampleAt(view, 8.5f + 16.0f * 5 + 2.3f, 6.1f);
    EXPECT_NEAR(a.channels[0].uvw.x, b.channels[0].uvw.x, 1e-4f);
    EXPECT_NEAR(a.channels[0].uvw.y, b.channels[0].uvw.y, 1e-4f);
    EXPECT_EQ(b.faceNumber - a.faceNumber, 5 * SPHERE_FACES);
    // The spot 2.3 right of and 2.4 above the centre, on the side facing -Y.
    const Point3 q(2.3f, -std::sqrt(36.0f - 2.3f * 2.3f - 2.4f * 2.4f), 2.4f);
    EXPECT_NEAR(a.channels[0].uvw.x, std::atan2(q.y, q.x) / (2.0f * PI_F) + 1.0f, 1e-3f);
    EXPECT_NEAR(a.channels[0].uvw.y, std::acos(-q.z / 6.0f) / PI_F, 1e-3f);
}

// The mapping with only an offset variance, by particle and not by object: the mapped point
// is the object point moved by the offset drawn for the sample's particle.
XYZMapping offsetByParticle(bool byParticle) {
    XYZMapping m;
    m.type = XYZ_OBJECT;
    m.offsetVar = Point3(30.0f, 20.0f, 10.0f);
    m.randByObj = 0;
    m.randByPar = byParticle ? 1 : 0;
    m.seed = 12345;
    m.buildTransform();
    return m;
}

Point3 mappedOffset(const XYZMapping& m, RenderShadeContext& sc) {
    Point3 p;
    EXPECT_EQ(m.MapPoint(sc, p), 1);
    return p - sc.PointTo(sc.P(), REF_OBJECT);
}

TEST(ParticleVariation, MappingOffsetIsDrawnPerParticle) {
    const XYZMapping byParticle = offsetByParticle(true), none = offsetByParticle(false);
    ASSERT_TRUE(byParticle.hasVariance);
    const RenderView view(particleRow(true), 128, 16);
    RenderShadeContext sc(view, 0, true);
    std::vector<Point3> offsets;
    sc.sample() = sampleAt(view, 8.5f, 8.5f);
    sc.begin();
    const Point3 shared = mappedOffset(none, sc);
    for (int k = 0; k < ROW; ++k) {
        sc.sample() = sampleAt(view, 8.5f + 16.0f * k, 8.5f);
        sc.begin();
        const Point3 off = mappedOffset(byParticle, sc);
        offsets.push_back(off);
        // The seed: 1 plus the particle term of particle k (not of its face), times the mapping's seed.
        const uint32_t s = (1u + static_cast<uint32_t>(CellHash(k, 571u))) * 12345u;
        CrtSrand(static_cast<uint32_t>(CellHash(static_cast<int32_t>(s))));
        const float kDraw = 2.0f / 32767.0f;
        const float oz = (CrtRand() * kDraw - 1.0f) * 10.0f;
        const float oy = (CrtRand() * kDraw - 1.0f) * 20.0f;
        const float ox = (CrtRand() * kDraw - 1.0f) * 30.0f;
        EXPECT_NEAR(off.x, ox, 2e-4f) << k;
        EXPECT_NEAR(off.y, oy, 2e-4f) << k;
        EXPECT_NEAR(off.z, oz, 2e-4f) << k;
        // Without the particle term every particle draws the same offset.
        EXPECT_NEAR((mappedOffset(none, sc) - shared).Length(), 0.0f, 2e-4f) << k;
    }
    // Another spot on each particle draws its particle's offset again.
    for (int k = 0; k < ROW; ++k) {
        sc.sample() = sampleAt(view, 8.5f + 16.0f * k - 2.7f, 8.5f + 3.4f);
        sc.begin();
        EXPECT_NEAR((mappedOffset(byParticle, sc) - offsets[k]).Length(), 0.0f, 2e-4f) << k;
        for (int j = 0; j < k; ++j) EXPECT_GT((offsets[k] - offsets[j]).Length(), 0.5f) << k << ' ' << j;
    }
}

}  // namespace
}  // namespace varnex
