#include "app/mesh/mesh_data.h"

#include <cmath>

namespace varnex {

namespace {

// dP/du and dP/dv of a triangle from its edges e1, e2 and their UV changes (s1, t1), (s2, t2):
// e1 = s1 dP/du + t1 dP/dv, e2 = s2 dP/du + t2 dP/dv.
bool solveUV(const Point3& e1, const Point3& e2, float s1, float t1, float s2, float t2, Point3& dPdu, Point3& dPdv) {
    const float det = s1 * t2 - s2 * t1;
    if (!(std::fabs(det) > 0.0f) || !std::isfinite(det)) {
        dPdu = dPdv = Point3();
        return false;
    }
    const float r = 1.0f / det;
    dPdu = (e1 * t2 - e2 * t1) * r;
    dPdv = (e2 * s1 - e1 * s2) * r;
    return true;
}

}  // namespace

Point3 faceNormal(const MeshData& mesh, const MeshTriangle& tri) {
    const Point3& p0 = mesh.positions[tri.v[0]];
    return (mesh.positions[tri.v[1]] - p0) % (mesh.positions[tri.v[2]] - p0);
}

bool triangleUVJacobian(const MeshData& mesh, const MeshTriangle& tri, int channelIndex, Point3& dPdu, Point3& dPdv) {
    const std::vector<Point3>& uv = mesh.channels[channelIndex];
    const Point3& p0 = mesh.positions[tri.v[0]];
    const Point3& uv0 = uv[tri.v[0]];
    const Point3 d1 = uv[tri.v[1]] - uv0, d2 = uv[tri.v[2]] - uv0;
    return solveUV(mesh.positions[tri.v[1]] - p0, mesh.positions[tri.v[2]] - p0, d1.x, d1.y, d2.x, d2.y, dPdu, dPdv);
}

}  // namespace varnex
