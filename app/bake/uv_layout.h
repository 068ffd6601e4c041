// One map channel of a mesh as a texture layout: its triangles binned into UDIM tiles (1001
// for 0..1, one more per unit of U up to 10 across, ten more per unit of V) and into a grid
// of cells per tile, so that a point of the layout finds the triangle it lies on at once.
// A point on several triangles (overlapping UVs) takes the lowest-numbered one, whatever the
// order of the questions: the bake gives the same texels on any number of threads.
#pragma once

#include <vector>

#include "app/mesh/mesh_data.h"

namespace varnex {

// UDIM tiles: 10 across (U 0..10), V from 0 up to 100.
constexpr int UDIM_FIRST = 1001;
constexpr int UDIM_COLUMNS = 10;
constexpr int UDIM_ROWS = 100;

inline int udimOf(int column, int row) { return UDIM_FIRST + column + UDIM_COLUMNS * row; }
inline int udimColumn(int udim) { return (udim - UDIM_FIRST) % UDIM_COLUMNS; }
inline int udimRow(int udim) { return (udim - UDIM_FIRST) / UDIM_COLUMNS; }

struct UVLocation {
    int triangle = -1;
    Barycentric bary;
    bool overlap = false;  // the point lies strictly inside another triangle too
};

class UVLayout {
public:
    // The layout of channel index ch (0 for channel 1) of the mesh, which must have it.
    UVLayout(const MeshData& mesh, int ch);

    // UDIM tiles that triangles reach, ascending.
    const std::vector<int>& tiles() const { return tileNumbers_; }
    // Triangles with no part in any UDIM tile (U below 0 or from 10 on, V below 0 or from 100 on).
    int outsideTriangles() const { return outside_; }

    // The triangle under the layout point uv (U and V of the channel, not of the tile) in the
    // given tile; triangle -1 where there is none.
    UVLocation locate(int udim, float u, float v) const;

private:
    struct Tile {
        int udim;
        std::vector<int> cellStart;  // CSR: cell c holds cellTriangles[cellStart[c] .. cellStart[c + 1])
        std::vector<int> cellTriangles;
    };
    const Tile* tile(int udim) const;

    const MeshData& mesh_;
    int ch_;
    int grid_ = 1;  // cells per tile side
    std::vector<Tile> tilesData_;
    std::vector<int> tileNumbers_;
    int outside_ = 0;
};

}  // namespace varnex
