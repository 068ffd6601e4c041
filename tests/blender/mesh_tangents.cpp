// varnex_mesh_tangents FILE: the tangent frame of channel 1 at every corner of every triangle
// of a mesh file as read for a render, one line per corner: the triangle's centroid, the
// corner's position, its unit tangent and its sign. What the client test compares with the
// frames another program computes for the same file.
#include <cstdio>
#include <exception>

#include "app/mesh/mesh_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnex_mesh_tangents FILE\n");
        return 2;
    }
    try {
        const auto mesh = varnex::readMesh(argv[1]);
        if (mesh->tangents.empty()) {
            std::fprintf(stderr, "varnex_mesh_tangents: %s has no UVs\n", argv[1]);
            return 1;
        }
        for (size_t f = 0; f < mesh->triangles.size(); ++f) {
            const varnex::MeshTriangle& t = mesh->triangles[f];
            const ::Point3 c =
                (mesh->positions[t.v[0]] + mesh->positions[t.v[1]] + mesh->positions[t.v[2]]) * (1.0f / 3.0f);
            for (int k = 0; k < 3; ++k) {
                const ::Point3& p = mesh->positions[t.v[k]];
                const varnex::MeshTangent& tan = varnex::cornerTangent(*mesh, 0, static_cast<int>(f), k);
                std::printf("%.6g %.6g %.6g %.6g %.6g %.6g %.7g %.7g %.7g %g\n", c.x, c.y, c.z, p.x, p.y, p.z, tan.t.x,
                            tan.t.y, tan.t.z, tan.sign);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnex_mesh_tangents: %s\n", e.what());
        return 1;
    }
    return 0;
}
