/*
 * Answers nearest-hit and shadow queries for a view by handing rays to a two-level Embree scene.
 * prepare() builds one triangle scene per mesh and caches it in mesh.accelerator; add() places
 * that scene in the view's own scene as a transformed instance, and commit() makes the result
 * ready for intersect() and occluded(). The order is add, commit, query, because Embree sees
 * attached geometry only once the scene is committed.
 */
#include "app/render/mesh_intersector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <embree3/rtcore.h>

#include "app/render/view.h"

namespace varnex {

namespace {

// One Embree device for the process: creating one costs milliseconds and it holds no scene
// state of its own.
RTCDevice device() {
    static RTCDevice d = [] {
        RTCDevice dev = rtcNewDevice(nullptr);
        if (!dev) {
            // There is no device to ask, so null fetches the error of the failed creation.
            std::fprintf(stderr, "varnex: cannot start the ray tracer (Embree error %d)\n",
                         static_cast<int>(rtcGetDeviceError(nullptr)));
            std::abort();
        }
        return dev;
    }();
    return d;
}

// A mesh's triangles in a committed scene of their own, object space.
struct MeshScene {
    RTCScene scene = nullptr;
    ~MeshScene() { rtcReleaseScene(scene); }
};

// Shared by all meshes, so even builds of different meshes run one after another.
std::mutex prepareLock;

void setRay(RTCRay& r, const Ray& ray, float tMin, float tMax) {
    r.org_x = ray.o.x;
    r.org_y = ray.o.y;
    r.org_z = ray.o.z;
    r.dir_x = ray.d.x;
    r.dir_y = ray.d.y;
    r.dir_z = ray.d.z;
    r.tnear = tMin;
    r.tfar = tMax;
    r.time = 0.0f;
    r.mask = 0xFFFFFFFFu;
    r.id = 0;
    r.flags = 0;
}

}  // namespace

struct MeshIntersector::Impl {
    RTCScene scene = nullptr;
    // The next instance ID to hand out, which later comes back as MeshHit::mesh.
    unsigned count = 0;
};

MeshIntersector::MeshIntersector() : impl_(std::make_unique<Impl>()) {
    impl_->scene = rtcNewScene(device());
    // Rays start on surfaces for shadows: robust mode keeps them from slipping through edges.
    rtcSetSceneFlags(impl_->scene, RTC_SCENE_FLAG_ROBUST);
}

MeshIntersector::~MeshIntersector() { rtcReleaseScene(impl_->scene); }

void MeshIntersector::prepare(const MeshData& mesh) {
    const std::lock_guard<std::mutex> hold(prepareLock);
    // Tested under the lock: a thread that waited for another's build finds it finished and
    // returns.
    if (mesh.accelerator) return;
    auto built = std::make_shared<MeshScene>();
    built->scene = rtcNewScene(device());
    rtcSetSceneFlags(built->scene, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(built->scene, RTC_BUILD_QUALITY_HIGH);
    RTCGeometry g = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns this buffer, so the positions are copied in, three packed floats
    // per vertex.
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), mesh.numVertices()));
    for (size_t i = 0; i < mesh.numVertices(); ++i) {
        v[3 * i] = mesh.positions[i].x;
        v[3 * i + 1] = mesh.positions[i].y;
        v[3 * i + 2] = mesh.positions[i].z;
    }
    auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                               3 * sizeof(unsigned), mesh.triangles.size()));
    for (size_t i = 0; i < mesh.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) idx[3 * i + k] = static_cast<unsigned>(mesh.triangles[i].v[k]);
    rtcCommitGeometry(g);
    rtcAttachGeometry(built->scene, g);
    // The scene took its own reference on attaching, so this drops only ours.
    rtcReleaseGeometry(g);
    rtcCommitScene(built->scene);
    // Stored only after the commit, so that add() instances a finished scene.
    mesh.accelerator = built;
}

void MeshIntersector::add(const MeshData& mesh, const Matrix3& objToCam) {
    prepare(mesh);
    const auto* own = static_cast<const MeshScene*>(mesh.accelerator.get());
    RTCGeometry g = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(g, own->scene);
    // Embree takes the transform for column vectors, p' = M p: row i of M is column i of ours.
    float xfm[12];
    // Column j = 3 of the result is the translation: m[3][0], the x offset, lands in xfm[3].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) xfm[i * 4 + j] = objToCam.m[j][i];
    rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, xfm);
    rtcCommitGeometry(g);
    // Explicit IDs make the instance ID equal the order of adding, starting at 0.
    rtcAttachGeometryByID(impl_->scene, g, impl_->count++);
    rtcReleaseGeometry(g);
}

void MeshIntersector::commit() { rtcCommitScene(impl_->scene); }

bool MeshIntersector::intersect(const Ray& ray, float tMin, float tMax, MeshHit& hit) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    setRay(rh.ray, ray, tMin, tMax);
    // Embree leaves these untouched on a miss, so the invalid ID set here is what the test after
    // the query recognises.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(impl_->scene, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    // geomID numbers geometry inside the mesh's own scene; the instance ID tells which mesh was
    // hit.
    hit.mesh = rh.hit.instID[0];
    hit.triangle = rh.hit.primID;
    // Embree's u and v weigh the second and third corners, and the first gets the rest: u = 0.2, v
    // = 0.3 gives (0.5, 0.2, 0.3).
    hit.bary = Barycentric{1.0f - rh.hit.u - rh.hit.v, rh.hit.u, rh.hit.v};
    // A hit shortens tfar to its distance, measured in lengths of ray.d.
    hit.t = rh.ray.tfar;
    return true;
}

bool MeshIntersector::occluded(const Ray& ray, float tMin, float tMax) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay r;
    setRay(r, ray, tMin, tMax);
    // Stops at any hit rather than searching for the nearest, so no hit details come back.
    rtcOccluded1(impl_->scene, &context, &r);
    // Embree marks a blocked ray by setting tfar to -inf.
    return r.tfar < 0.0f && std::isinf(r.tfar);
}

}  // namespace varnex
