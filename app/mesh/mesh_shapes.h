// The project's own assets, made from a few numbers: a rounded box with each face an island
// of a 3 x 2 atlas, lathed solids (a vase, a column) with one island around them, and a floor
// of planks, each plank its own island and material ID. Object space is Z up; UVs keep one
// texel density over the whole layout, so that a map looks the same size everywhere.
#pragma once

#include <vector>

#include "app/mesh/mesh_data.h"

namespace varnex {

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
