// The project's own assets, made from a few numbers: a rounded box with each face an island
// of a 3 x 2 atlas, lathed solids (a vase, a column) with one island around them, and a floor
// of planks, each plank its own island and material ID. Object space is Z up; UVs keep one
// texel density over the whole layout, so that a map looks the same size everywhere.
#pragma once

#include <vector>

#include "app/mesh/mesh_data.h"

namespace varnex {

// The faces of a box in the order of their material IDs: the outward axis and its sign, and
// the object-space axes of U and V with their signs, chosen so that each face seen from
// outside has U to the right and V up (Z up on the side faces), U x V pointing outward. The
// renderer's box object and the rounded box share them, so that a map lies alike on both.
struct BoxFace {
    int axis;
    float sign;
    int uAxis;
    float uSign;
    int vAxis;
    float vSign;
};
inline constexpr BoxFace kBoxFaces[6] = {
    {2, 1.0f, 0, 1.0f, 1, 1.0f},    // 0 top (+Z)
    {2, -1.0f, 0, -1.0f, 1, 1.0f},  // 1 bottom (-Z)
    {1, -1.0f, 0, 1.0f, 2, 1.0f},   // 2 front (-Y)
    {0, 1.0f, 1, 1.0f, 2, 1.0f},    // 3 right (+X)
    {1, 1.0f, 0, -1.0f, 2, 1.0f},   // 4 back (+Y)
    {0, -1.0f, 1, -1.0f, 2, 1.0f},  // 5 left (-X)
};

// A box of the given size whose edges and corners are rounded with radius r, each face a grid
// of `segments` steps over its flat part and as many over each rounded half edge. Face i
// carries material ID i (0 top, 1 bottom, 2 front, 3 right, 4 back, 5 left, as the box object).
MeshData roundedBox(const Point3& size, float radius, int segments);

// A profile point of a lathed solid: distance from the Z axis and height.
struct ProfilePoint {
    float r, z;
};

// The profile turned about Z in `segments` steps; U runs around, V along the profile (by its
// length), one island scaled to fit the unit square. Normals are smooth around and along,
// except where the profile has a corner sharper than 45 degrees.
MeshData lathe(const std::vector<ProfilePoint>& profile, int segments);
std::vector<ProfilePoint> vaseProfile();
std::vector<ProfilePoint> columnProfile();

// `count` planks of length x width x thickness laid side by side along Y with a gap between
// them, the floor's top at z = 0; each plank's top and four sides unfolded into one island,
// plank k with material ID k.
MeshData plankFloor(int count, float length, float width, float thickness, float gap);

}  // namespace varnex
