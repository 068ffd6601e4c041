#include "app/mesh/mesh_data.h"

#include <cmath>

namespace varnex {

namespace {

// Angle between two edges leaving a corner, radians; 0 for a zero-length edge.
float cornerAngle(const Point3& a, const Point3& b) {
    const float la = a.Length(), lb = b.Length();
    if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
    const float c = DotProd(a, b) / (la * lb);
    return std::acos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c));
}

// Any unit vector orthogonal to n, for a vertex whose UVs give no direction.
Point3 orthogonal(const Point3& n) {
    const Point3 axis = std::fabs(n.x) < 0.9f ? Point3(1.0f, 0.0f, 0.0f) : Point3(0.0f, 1.0f, 0.0f);
    return Normalize(axis - n * DotProd(n, axis));
}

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

void computeTangents(MeshData& mesh) {
    const size_t nv = mesh.numVertices();
    mesh.tangents.assign(mesh.channels.size(), {});
    std::vector<Point3> sumT(nv), sumB(nv);
    for (size_t ch = 0; ch < mesh.channels.size(); ++ch) {
        std::fill(sumT.begin(), sumT.end(), Point3());
        std::fill(sumB.begin(), sumB.end(), Point3());
        for (const MeshTriangle& tri : mesh.triangles) {
            Point3 dPdu, dPdv;
            if (!triangleUVJacobian(mesh, tri, static_cast<int>(ch), dPdu, dPdv)) continue;
            // Unit directions, so that a large triangle does not outweigh its neighbours
            // beyond its corner angle.
            const Point3 t = Normalize(dPdu), b = Normalize(dPdv);
            for (int k = 0; k < 3; ++k) {
                const Point3& p = mesh.positions[tri.v[k]];
                const float w = cornerAngle(mesh.positions[tri.v[(k + 1) % 3]] - p, mesh.positions[tri.v[(k + 2) % 3]] - p);
                sumT[tri.v[k]] += t * w;
                sumB[tri.v[k]] += b * w;
            }
        }
        std::vector<MeshTangent>& out = mesh.tangents[ch];
        out.resize(nv);
        for (size_t i = 0; i < nv; ++i) {
            const Point3& n = mesh.normals[i];
            Point3 t = Normalize(sumT[i] - n * DotProd(n, sumT[i]));
            if (t.LengthSquared() == 0.0f) t = orthogonal(n);
            out[i].t = t;
            out[i].sign = DotProd(n % t, sumB[i]) < 0.0f ? -1.0f : 1.0f;
        }
    }
}

}  // namespace varnex
