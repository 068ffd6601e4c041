#include "app/bake/uv_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace varnex {

namespace {

// Barycentric weights of (u, v) in the UV triangle a, b, c, in double so that a point on a
// shared edge gets the same weights from both sides; false for a degenerate triangle.
bool weights(const Point3& a, const Point3& b, const Point3& c, float u, float v, double (&w)[3]) {
    const double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y, x2 = c.x, y2 = c.y;
    const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double px = u, py = v;
    w[1] = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / det;
    w[2] = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / det;
    w[0] = 1.0 - w[1] - w[2];
    return true;
}

// Points within EDGE (in weights) of an edge count as on it, so a sample on the edge between
// two triangles belongs to the first; a later triangle overlaps only where the point lies
// more than INSIDE within it, so neighbours that share an edge never count.
constexpr double EDGE = 1e-7;
constexpr double INSIDE = 1e-4;

}  // namespace

UVLayout::UVLayout(const MeshData& mesh, int ch) : mesh_(mesh), ch_(ch) {
    const std::vector<Point3>& uv = mesh.channels[ch];
    // About one triangle per cell on a layout that fills its tile, within 16..512 cells a side.
    grid_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(mesh.triangles.size()))), 16, 512);
    const float g = static_cast<float>(grid_);

    // First pass: the cells each triangle's bounding box covers, per tile.
    std::map<int, std::vector<std::pair<int, int>>> entries;  // udim -> (cell, triangle)
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const Point3& p = uv[t.v[k]];
            lo[0] = std::min(lo[0], p.x);
            lo[1] = std::min(lo[1], p.y);
            hi[0] = std::max(hi[0], p.x);
            hi[1] = std::max(hi[1], p.y);
        }
        // A box that ends exactly on a tile border does not reach into the next tile.
        const int c0 = std::max(static_cast<int>(std::floor(lo[0])), 0);
        const int c1 = std::min(static_cast<int>(std::ceil(hi[0])) - 1, UDIM_COLUMNS - 1);
        const int r0 = std::max(static_cast<int>(std::floor(lo[1])), 0);
        const int r1 = std::min(static_cast<int>(std::ceil(hi[1])) - 1, UDIM_ROWS - 1);
        if (!(std::isfinite(lo[0]) && std::isfinite(hi[1])) || c0 > c1 || r0 > r1) {
            ++outside_;
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const int x0 = std::clamp(static_cast<int>(std::floor((lo[0] - c) * g)), 0, grid_ - 1);
                const int x1 = std::clamp(static_cast<int>(std::floor((hi[0] - c) * g)), 0, grid_ - 1);
                const int y0 = std::clamp(static_cast<int>(std::floor((lo[1] - r) * g)), 0, grid_ - 1);
                const int y1 = std::clamp(static_cast<int>(std::floor((hi[1] - r) * g)), 0, grid_ - 1);
                auto& e = entries[udimOf(c, r)];
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) e.emplace_back(y * grid_ + x, static_cast<int>(i));
            }
    }
    // Second pass: per tile, cells in order, each with its triangles ascending.
    for (auto& [udim, e] : entries) {
        std::sort(e.begin(), e.end());
        Tile t;
        t.udim = udim;
        t.cellStart.assign(static_cast<size_t>(grid_) * grid_ + 1, 0);
        for (const auto& [cell, tri] : e) ++t.cellStart[cell + 1];
        for (size_t c = 1; c < t.cellStart.size(); ++c) t.cellStart[c] += t.cellStart[c - 1];
        t.cellTriangles.reserve(e.size());
        for (const auto& [cell, tri] : e) t.cellTriangles.push_back(tri);
        tileNumbers_.push_back(udim);
        tilesData_.push_back(std::move(t));
    }
}

const UVLayout::Tile* UVLayout::tile(int udim) const {
    const auto it = std::lower_bound(tileNumbers_.begin(), tileNumbers_.end(), udim);
    return it != tileNumbers_.end() && *it == udim ? &tilesData_[it - tileNumbers_.begin()] : nullptr;
}

UVLocation UVLayout::locate(int udim, float u, float v) const {
    UVLocation out;
    const Tile* t = tile(udim);
    if (!t) return out;
    const float g = static_cast<float>(grid_);
    const int x = std::clamp(static_cast<int>(std::floor((u - static_cast<float>(udimColumn(udim))) * g)), 0, grid_ - 1);
    const int y = std::clamp(static_cast<int>(std::floor((v - static_cast<float>(udimRow(udim))) * g)), 0, grid_ - 1);
    const int cell = y * grid_ + x;
    const std::vector<Point3>& uv = mesh_.channels[ch_];
    for (int k = t->cellStart[cell]; k < t->cellStart[cell + 1]; ++k) {
        const int i = t->cellTriangles[k];
        const MeshTriangle& tri = mesh_.triangles[i];
        double w[3];
        if (!weights(uv[tri.v[0]], uv[tri.v[1]], uv[tri.v[2]], u, v, w)) continue;
        if (out.triangle < 0) {
            if (w[0] < -EDGE || w[1] < -EDGE || w[2] < -EDGE) continue;
            out.triangle = i;
            out.bary = Barycentric{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
        } else if (w[0] > INSIDE && w[1] > INSIDE && w[2] > INSIDE) {
            out.overlap = true;
            break;
        }
    }
    return out;
}

}  // namespace varnex
