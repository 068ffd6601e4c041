// Shading samples on meshes: every attribute interpolated at the hit's barycentric weights,
// the frames of a transformed mesh, ray differentials against the neighbouring pixels, and
// nearest hits between meshes and the other objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/mesh/mesh_shapes.h"
#include "app/render/mesh_intersector.h"
#include "app/render/render_context.h"
#include "app/render/shadows.h"

namespace varnex {
namespace {

void expectNear(const Point3& a, const Point3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// One triangle standing in the XZ plane facing the camera (-Y), with a different normal, two
// UV sets and so a different tangent at each corner; material ID 4.
std::shared_ptr<MeshData> triangle() {
    auto m = std::make_shared<MeshData>();
    m->positions = {Point3(-40, 0, -30), Point3(40, 0, -30), Point3(0, 0, 40)};
    m->normals = {Normalize(Point3(-0.3f, -1, 0)), Normalize(Point3(0.3f, -1, 0.1f)), Normalize(Point3(0, -1, 0.4f))};
    m->channels = {{Point3(0.1f, 0.1f, 0), Point3(0.9f, 0.2f, 0), Point3(0.4f, 0.8f, 0)},
                   {Point3(0.5f, 0.0f, 0.3f), Point3(0.5f, 1.0f, 0.6f), Point3(0.0f, 0.5f, 0.9f)}};
    m->triangles = {MeshTriangle{{0, 1, 2}, 4}};
    computeTangents(*m);
    return m;
}

ViewDesc meshView(std::shared_ptr<const MeshData> mesh, const Point3& rotation, const Point3& scale) {
    ViewDesc v;
    v.camera.position = Point3(30.0f, -250.0f, 40.0f);
    v.camera.fov = 40.0f;
    ObjectDesc o;
    o.kind = ObjectKind::Mesh;
    o.name = "mesh";
    o.mesh = std::move(mesh);
    o.position = Point3(5.0f, 10.0f, -3.0f);
    o.rotation = rotation;
    o.scale = scale;
    v.objects.push_back(o);
    return v;
}

TEST(MeshSamples, EveryAttributeIsInterpolatedAtTheHit) {
    const auto mesh = triangle();
    const RenderView view(meshView(mesh, Point3(0, 0, 15), Point3(1.2f, 1.0f, 0.8f)), 200, 200);
    RenderShadeContext sc(view, 0, true);
    int checked = 0;
    for (const auto& [px, py] : {std::pair{100, 100}, std::pair{80, 120}, std::pair{105, 90}}) {
        SurfaceSample& s = sc.sample();
        ASSERT_TRUE(traceSample(view, px + 0.5f, py + 0.5f, 1.0f, s)) << px << ' ' << py;
        sc.begin();
        const Barycentric b = s.hit.bary;
        const MeshTriangle& t = mesh->triangles[0];
        EXPECT_NEAR(b.w0 + b.w1 + b.w2, 1.0f, 1e-5f);
        // The point: on the ray and at the weights, in object space and in camera space.
        expectNear(sc.PObj(), interpolate(mesh->positions, t, b), 1e-3f, "PObj");
        const Point3 p = sc.P();
        const Point3 dir = Normalize(p);
        expectNear(dir, view.camera().ray(px + 0.5f, py + 0.5f).d, 1e-5f, "P on the ray");
        for (int ch = 1; ch <= 2; ++ch)
            expectNear(sc.UVW(ch), interpolate(mesh->channels[ch - 1], t, b), 1e-5f, "UVW");
        EXPECT_EQ(sc.UVW(3), Point3());
        // Normals go through the transpose of the inverse; the interpolated one shades, the
        // face's is the geometric normal.
        const Point3 nObj = Normalize(interpolate(mesh->normals, t, b));
        // With scale (1.2, 1, 0.8) the object-space normal n appears as n / scale, so the
        // camera normal taken back by the transform is n / scale^2.
        expectNear(Normalize(sc.VectorTo(sc.Normal(), REF_OBJECT)),
                   Normalize(Point3(nObj.x / 1.44f, nObj.y, nObj.z / 0.64f)), 2e-3f, "Normal");
        expectNear(Normalize(sc.VectorTo(sc.GNormal(), REF_OBJECT)), Point3(0, -1, 0), 1e-4f, "GNormal");
        EXPECT_FALSE(sc.backFace);
        EXPECT_EQ(sc.FaceNumber(), 0);
        EXPECT_EQ(sc.mtlNum, 4);
        // The bump basis is the interpolated tangent frame: the tangent along +U, the
        // bitangent along +V.
        Point3 basis[2];
        ASSERT_TRUE(sc.BumpBasisVectors(basis, 0, 1));
        Point3 dP[3];
        sc.DPdUVW(dP, 1);
        EXPECT_GT(DotProd(basis[0], Normalize(dP[0])), 0.9f);
        EXPECT_GT(DotProd(basis[1], Normalize(dP[1])), 0.5f);
        const Point3 tObj = mesh->tangents[0][0].t * b.w0 + mesh->tangents[0][1].t * b.w1 + mesh->tangents[0][2].t * b.w2;
        expectNear(Normalize(basis[0]), Normalize(sc.VectorFrom(tObj, REF_OBJECT)), 1e-4f, "tangent");
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(MeshSamples, DPAndDUVWMatchTheNeighbouringPixels) {
    const auto box = std::make_shared<MeshData>(roundedBox(Point3(80, 80, 80), 8.0f, 6));
    const RenderView view(meshView(box, Point3(10, -20, 35), Point3(1, 1, 1)), 320, 240);
    int checked = 0;
    for (const auto& [px, py] : {std::pair{160, 120}, std::pair{150, 110}, std::pair{170, 128}, std::pair{140, 130}}) {
        SurfaceSample s, sx, sy;
        ASSERT_TRUE(traceSample(view, px + 0.5f, py + 0.5f, 1.0f, s));
        ASSERT_TRUE(traceSample(view, px + 1.5f, py + 0.5f, 1.0f, sx));
        ASSERT_TRUE(traceSample(view, px + 0.5f, py + 1.5f, 1.0f, sy));
        // Within one flat triangle the tangent plane is the surface.
        if (s.hit.face != sx.hit.face || s.hit.face != sy.hit.face) continue;
        const float scale = s.dPdx.Length();
        expectNear(s.dPdx, sx.p - s.p, 2e-3f * scale + 1e-4f, "dPdx");
        expectNear(s.dPdy, sy.p - s.p, 2e-3f * scale + 1e-4f, "dPdy");
        const Point3 du = sx.channels[0].uvw - s.channels[0].uvw, dv = sy.channels[0].uvw - s.channels[0].uvw;
        const Point3 expected(std::fabs(du.x) + std::fabs(dv.x), std::fabs(du.y) + std::fabs(dv.y), 0.0f);
        expectNear(s.channels[0].duvw, expected, 0.01f * (expected.x + expected.y) + 1e-7f, "DUVW");
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

TEST(MeshSamples, TheNearestOfMeshesAndOtherObjectsIsHit) {
    // A sphere in front of the triangle's middle hides it; beside the sphere the triangle shows.
    ViewDesc v = meshView(triangle(), Point3(), Point3(1, 1, 1));
    v.camera.position = Point3(0, -250, 0);
    v.camera.target = Point3(0, 0, 0);
    ObjectDesc ball;
    ball.kind = ObjectKind::Sphere;
    ball.size = Point3(10, 10, 10);
    ball.position = Point3(5, -20, 0);
    v.objects.push_back(ball);
    // And the triangle in front of a plane behind it.
    ObjectDesc wall;
    wall.kind = ObjectKind::Plane;
    wall.size = Point3(500, 500, 0);
    wall.position = Point3(0, 50, 0);
    wall.rotation = Point3(90, 0, 0);
    v.objects.push_back(wall);
    const RenderView view(v, 200, 200);
    Hit hit;
    const RenderObject* middle = view.trace(view.camera().ray(100.5f, 100.5f), hit);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->desc().kind, ObjectKind::Sphere);
    const RenderObject* side = view.trace(view.camera().ray(100.5f, 125.5f), hit);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->desc().kind, ObjectKind::Mesh);
    const RenderObject* corner = view.trace(view.camera().ray(5.5f, 5.5f), hit);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->desc().kind, ObjectKind::Plane);
}

TEST(MeshSamples, RaysFromASurfaceTowardALightMeetTheMeshesAbove) {
    // What shadows ask: from a point of a ground plane toward a light overhead, the rounded box
    // above it stands in the way; beside the box nothing does. Both through the view and
    // through the intersector's own any-hit query.
    const auto box = std::make_shared<MeshData>(roundedBox(Point3(40, 40, 40), 4.0f, 4));
    ViewDesc v = meshView(box, Point3(), Point3(1, 1, 1));
    v.objects[0].position = Point3(0, 0, 60);
    ObjectDesc ground;
    ground.kind = ObjectKind::Plane;
    ground.size = Point3(400, 400, 0);
    v.objects.push_back(ground);
    const RenderView view(v, 64, 64);
    const Matrix3& w2c = view.camera().worldToCam();
    const Point3 up = Normalize(VectorTransform(Point3(0, 0, 1), w2c));
    MeshIntersector meshes;
    meshes.add(*box, view.object(0).objToCam());
    meshes.commit();
    struct Case {
        Point3 from;
        bool blocked;
    };
    for (const Case& c : {Case{Point3(5, -3, 0.01f), true}, Case{Point3(60, 0, 0.01f), false}}) {
        const Ray ray{c.from * w2c, up};
        Hit hit;
        const RenderObject* o = view.trace(ray, hit);
        EXPECT_EQ(o != nullptr && o->desc().kind == ObjectKind::Mesh, c.blocked) << c.from.x;
        if (c.blocked) EXPECT_NEAR(hit.t, 40.0f - 0.01f, 1e-3f);
        EXPECT_EQ(meshes.occluded(ray, 1e-4f, INFINITY), c.blocked) << c.from.x;
        EXPECT_FALSE(meshes.occluded(ray, 1e-4f, 20.0f)) << "the box starts 40 above";
    }
}

TEST(MeshSamples, MeshesCastShadowsOnTheSceneAndOnThemselves) {
    // A light straight overhead: the ground under the box is in its shadow, the ground beside
    // it and the box's top are lit, and the light's own side test darkens the box's bottom.
    const auto box = std::make_shared<MeshData>(roundedBox(Point3(40, 40, 40), 4.0f, 4));
    ViewDesc v = meshView(box, Point3(), Point3(1, 1, 1));
    v.objects[0].position = Point3(0, 0, 60);
    ObjectDesc ground;
    ground.kind = ObjectKind::Plane;
    ground.size = Point3(400, 400, 0);
    v.objects.push_back(ground);
    v.lights = {LightDesc{false, Point3(0, 0, 1), Color(1, 1, 1)}};
    const RenderView view(v, 64, 64);
    const Matrix3& w2c = view.camera().worldToCam();
    const Point3 up = Normalize(VectorTransform(Point3(0, 0, 1), w2c));
    const Light& light = view.lights()[0];
    EXPECT_FALSE(lightReaches(view, Point3(5, -3, 0) * w2c, up, light));
    EXPECT_TRUE(lightReaches(view, Point3(60, 0, 0) * w2c, up, light));
    EXPECT_TRUE(lightReaches(view, Point3(0, 0, 80) * w2c, up, light));
    EXPECT_FALSE(lightReaches(view, Point3(0, 0, 40) * w2c, -up, light));
}

TEST(MeshSamples, BackFacesAreToldByTheFaceNormal) {
    ViewDesc v = meshView(triangle(), Point3(0, 0, 180), Point3(1, 1, 1));
    v.camera.position = Point3(0, -250, 0);
    v.camera.target = Point3(0, 0, 0);
    const RenderView view(v, 100, 100);
    SurfaceSample s;
    ASSERT_TRUE(traceSample(view, 50.5f, 52.5f, 1.0f, s));
    EXPECT_TRUE(s.backFace);
    EXPECT_GT(DotProd(s.gn, -s.v), 0.0f);
    EXPECT_GT(DotProd(s.n, -s.v), 0.0f);
}

}  // namespace
}  // namespace varnex
