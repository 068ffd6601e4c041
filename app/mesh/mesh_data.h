// A triangle mesh as the renderer and the bake use it: positions, normals, map channels and
// their tangent frames per vertex, triangles with their material IDs, all in object space.
// Pure data and the interpolation of one point on a triangle; it knows no file format.
#pragma once

#include <memory>
#include <vector>

#include "host/math.h"

namespace varnex {

// Map channels a mesh can carry (channels 1 to 8), as many as the file formats offer.
constexpr int MAX_MESH_CHANNELS = 8;

struct MeshTriangle {
    int v[3];       // vertex indices, counter-clockwise seen from the front
    int mtlNum = 0; // material ID
};

// The tangent frame of one map channel at one corner of a triangle: the unit tangent along +U,
// orthogonal to the vertex normal, and the handedness of the bitangent, +1 or -1: B = sign *
// (N x T) points along +V. The frames that normal maps are baked against and read with.
struct MeshTangent {
    Point3 t;
    float sign = 1.0f;
};

struct MeshData {
    std::vector<Point3> positions;
    std::vector<Point3> normals;                       // unit, one per vertex
    std::vector<std::vector<Point3>> channels;         // [channel - 1][vertex]: UVW
    std::vector<std::vector<MeshTangent>> tangents;    // [channel - 1][3 * triangle + corner]
    std::vector<MeshTriangle> triangles;
    int skippedTriangles = 0;                          // degenerate or not finite, left out on reading
    // The ray tracer's acceleration structure of these triangles, built on first use and kept
    // as long as the mesh, so that every view and frame of a scene shares one build. A copy
    // shares it too: code that changes a copy's positions or triangles resets it.
    mutable std::shared_ptr<void> accelerator;

    int numChannels() const { return static_cast<int>(channels.size()); }
    size_t numVertices() const { return positions.size(); }
};

// Barycentric weights of a point on a triangle: w0 + w1 + w2 = 1, P = w0 P0 + w1 P1 + w2 P2.
struct Barycentric {
    float w0 = 1.0f, w1 = 0.0f, w2 = 0.0f;
};

template <class T>
T interpolate(const std::vector<T>& values, const MeshTriangle& tri, const Barycentric& b) {
    return values[tri.v[0]] * b.w0 + values[tri.v[1]] * b.w1 + values[tri.v[2]] * b.w2;
}

// Unnormalised geometric normal of a triangle (twice its area in length), counter-clockwise front.
Point3 faceNormal(const MeshData& mesh, const MeshTriangle& tri);

// Object-space change of P per unit U and V of a channel over one triangle: the inverse of
// the triangle's UV-to-surface map. False (and zero vectors) where the UVs are degenerate.
bool triangleUVJacobian(const MeshData& mesh, const MeshTriangle& tri, int channelIndex, Point3& dPdu, Point3& dPdv);

// Fills mesh.tangents for every channel, once per mesh, by the convention normal-map bakers and
// game engines share: corners with one position, normal and UV are one vertex; around a vertex
// the triangles of one UV orientation (the sign of their UV area), connected through shared
// edges, share a frame: their directions of +U made orthogonal to the vertex normal, summed
// weighted by their corner angles in the plane of that normal. The sign is the orientation's.
// A triangle whose UVs have no area joins the frame of its neighbours; a triangle with two
// corners at one position takes the frames of the same vertices elsewhere; a corner that none
// of these reaches takes a unit tangent orthogonal to its normal. No frame is ever NaN.
void computeTangents(MeshData& mesh);

// The tangent frame of a channel index (0 for channel 1) at corner k of triangle f.
inline const MeshTangent& cornerTangent(const MeshData& mesh, int ch, int f, int k) {
    return mesh.tangents[ch][static_cast<size_t>(f) * 3 + k];
}

}  // namespace varnex
