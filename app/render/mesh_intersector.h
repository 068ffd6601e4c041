// The meshes of a view for Embree: each mesh's triangles in a scene of their own, in object
// space, built the first time any view needs them and kept with the mesh; the view places
// them into camera space as instances of one small scene, committed when the view is made and
// then only read, by any number of render threads at once (Embree's queries are safe to call
// concurrently on a committed scene).
#pragma once

#include <memory>

#include "app/mesh/mesh_data.h"
#include "host/math.h"

namespace varnex {

struct Ray;

struct MeshHit {
    unsigned mesh = 0;      // the order in which the mesh was added
    unsigned triangle = 0;  // index into the mesh's triangles
    Barycentric bary;
    float t = 0.0f;
};

class MeshIntersector {
public:
    MeshIntersector();
    ~MeshIntersector();
    MeshIntersector(const MeshIntersector&) = delete;
    MeshIntersector& operator=(const MeshIntersector&) = delete;

    // Adds a mesh placed by its object-to-camera transform; call before commit.
    void add(const MeshData& mesh, const Matrix3& objToCam);

    // Builds the mesh's own acceleration structure unless it has one; thread-safe.
    static void prepare(const MeshData& mesh);
    // Builds the acceleration structure; queries are valid afterwards.
    void commit();

    // Nearest hit with tMin < t < tMax, or false.
    bool intersect(const Ray& ray, float tMin, float tMax, MeshHit& hit) const;
    // Whether anything lies along the ray with tMin < t < tMax: the shadow query.
    bool occluded(const Ray& ray, float tMin, float tMax) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnex
