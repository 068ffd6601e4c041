// One map channel of a mesh as a texture layout: its triangles binned into UDIM tiles (1001
// for 0..1, one more per unit of U up to 10 across, ten more per unit of V), and, per tile,
// the triangle under each sample point of a bake found by rasterising the triangles over
// the texels in bands. A point on several triangles (overlapping UVs) takes the
// lowest-numbered one, whatever the order of the questions: the bake gives the same texels
// on any number of threads.
//
// The rasterisation visits each triangle's texels row by row and skips the texels whose
// samples are all settled (a triangle and a second one strictly over it), so that triangles
// stacked on one another cost their rows, not their texels each: the cost stays in
// proportion to texels plus triangles' rows, and the memory to the triangles.
#pragma once

#include <cstdint>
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
    // Triangles with no part in any UDIM tile (U below 0 or from 10 on, V below 0 or from 100
    // on, or not finite).
    int outsideTriangles() const { return outside_; }
    // Triangles that reach into a tile and past the tiles' range too: only their part inside
    // the range is baked.
    int beyondTriangles() const { return beyond_; }

    // The triangle under the layout point uv (U and V of the channel, not of the tile) in the
    // given tile; triangle -1 where there is none. A pass over the tile's triangles, for
    // single questions: a bake asks UVTile.
    UVLocation locate(int udim, float u, float v) const;

    const MeshData& mesh() const { return mesh_; }
    int channel() const { return ch_; }
    // Whether triangle i has a part in the tile.
    bool reaches(size_t i, int udim) const;

private:
    struct Span {
        int16_t c0 = -1, c1 = -1, r0 = -1, r1 = -1;  // tile columns and rows, c0 -1 for none
    };

    const MeshData& mesh_;
    int ch_;
    std::vector<Span> spans_;  // per triangle
    std::vector<int> tileNumbers_;
    int outside_ = 0;
    int beyond_ = 0;
};

// The samples of a block of texels of one tile: rows y0..y1-1 and columns x0..x1-1 of a tile
// of width x height texels, `samples` points per texel, each inside its texel's square of the
// layout (texel (x, y) spans U col + x/width .. col + (x+1)/width and V row + 1 - (y+1)/height
// .. row + 1 - y/height, rows from the top). Point k of texel (x, y) is
// points[((y - y0) * (x1 - x0) + (x - x0)) * samples + k], and so is its location.
struct TexelBlock {
    int x0, x1, y0, y1;
    int samples;
};

// One tile of a layout at a bake's size, its triangles binned into bands of rows.
class UVTile {
public:
    UVTile(const UVLayout& layout, int udim, int width, int height);

    int udim() const { return udim_; }
    // Rows per band: a block handed to locate lies within one band.
    static constexpr int BAND = 16;

    // The location of every sample point of the block; out holds as many as points.
    void locate(const TexelBlock& block, const Point2* points, UVLocation* out) const;

private:
    struct Entry {
        int triangle;
        int yTop, yBottom;  // the rows of texels the triangle may reach, inclusive
        double margin;      // in layout units, for the edge tolerance of a large triangle
    };
    void rasterise(const Entry& e, const TexelBlock& block, const Point2* points, UVLocation* out,
                   std::vector<int>& next, std::vector<uint16_t>& settled) const;

    const UVLayout& layout_;
    int udim_, width_, height_;
    // Triangles of few bands are listed in each band they reach (bandStart_ is CSR over
    // bandTriangles_); the larger ones once, in tall_, and every band looks at them.
    std::vector<int> bandStart_;
    std::vector<Entry> bandEntries_;
    std::vector<Entry> tall_;
};

}  // namespace varnex
