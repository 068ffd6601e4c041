#include "app/bake/uv_layout.h"

#include <algorithm>
#include <cmath>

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

// Triangles reaching more bands than this are kept in one list that every band looks at.
constexpr int TALL_BANDS = 8;

// A double clamped to [lo, hi] and made an int: huge and infinite values are clamped first.
int clampedInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;  // NaN too
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

}  // namespace

UVLayout::UVLayout(const MeshData& mesh, int ch) : mesh_(mesh), ch_(ch) {
    const std::vector<Point3>& uv = mesh.channels[ch];
    spans_.resize(mesh.triangles.size());
    // The tiles reached, as a table of differences over the columns and rows: a triangle over
    // many tiles costs no more than one in a single tile.
    constexpr int STRIDE = UDIM_COLUMNS + 1;
    std::vector<int> diff(static_cast<size_t>(STRIDE) * (UDIM_ROWS + 1), 0);
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            const Point3& p = uv[t.v[k]];
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
            lo[0] = std::min(lo[0], static_cast<double>(p.x));
            lo[1] = std::min(lo[1], static_cast<double>(p.y));
            hi[0] = std::max(hi[0], static_cast<double>(p.x));
            hi[1] = std::max(hi[1], static_cast<double>(p.y));
        }
        // A box that ends exactly on a tile border does not reach into the next tile.
        const double c0 = std::max(std::floor(lo[0]), 0.0), c1 = std::min(std::ceil(hi[0]) - 1.0, UDIM_COLUMNS - 1.0);
        const double r0 = std::max(std::floor(lo[1]), 0.0), r1 = std::min(std::ceil(hi[1]) - 1.0, UDIM_ROWS - 1.0);
        if (!finite || c0 > c1 || r0 > r1) {
            ++outside_;
            continue;
        }
        if (lo[0] < 0.0 || hi[0] > UDIM_COLUMNS || lo[1] < 0.0 || hi[1] > UDIM_ROWS) ++beyond_;
        Span& s = spans_[i];
        s.c0 = static_cast<int16_t>(c0);
        s.c1 = static_cast<int16_t>(c1);
        s.r0 = static_cast<int16_t>(r0);
        s.r1 = static_cast<int16_t>(r1);
        diff[s.r0 * STRIDE + s.c0] += 1;
        diff[s.r0 * STRIDE + s.c1 + 1] -= 1;
        diff[(s.r1 + 1) * STRIDE + s.c0] -= 1;
        diff[(s.r1 + 1) * STRIDE + s.c1 + 1] += 1;
    }
    for (int r = 0; r < UDIM_ROWS; ++r)
        for (int c = 0; c < UDIM_COLUMNS; ++c) {
            int& d = diff[r * STRIDE + c];
            if (c > 0) d += diff[r * STRIDE + c - 1];
            if (r > 0) d += diff[(r - 1) * STRIDE + c];
            if (r > 0 && c > 0) d -= diff[(r - 1) * STRIDE + c - 1];
            if (d > 0) tileNumbers_.push_back(udimOf(c, r));
        }
}

bool UVLayout::reaches(size_t i, int udim) const {
    const Span& s = spans_[i];
    const int c = udimColumn(udim), r = udimRow(udim);
    return s.c0 >= 0 && c >= s.c0 && c <= s.c1 && r >= s.r0 && r <= s.r1;
}

UVLocation UVLayout::locate(int udim, float u, float v) const {
    UVLocation out;
    const std::vector<Point3>& uv = mesh_.channels[ch_];
    for (size_t i = 0; i < mesh_.triangles.size(); ++i) {
        if (!reaches(i, udim)) continue;
        const MeshTriangle& tri = mesh_.triangles[i];
        double w[3];
        if (!weights(uv[tri.v[0]], uv[tri.v[1]], uv[tri.v[2]], u, v, w)) continue;
        if (out.triangle < 0) {
            if (w[0] < -EDGE || w[1] < -EDGE || w[2] < -EDGE) continue;
            out.triangle = static_cast<int>(i);
            out.bary = Barycentric{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
        } else if (w[0] > INSIDE && w[1] > INSIDE && w[2] > INSIDE) {
            out.overlap = true;
            break;
        }
    }
    return out;
}

UVTile::UVTile(const UVLayout& layout, int udim, int width, int height)
    : layout_(layout), udim_(udim), width_(width), height_(height) {
    const MeshData& mesh = layout.mesh();
    const std::vector<Point3>& uv = mesh.channels[layout.channel()];
    const double row = udimRow(udim);
    const int bands = (height + BAND - 1) / BAND;
    std::vector<Entry> banded;
    std::vector<int> count(static_cast<size_t>(bands) + 1, 0);
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        if (!layout.reaches(i, udim)) continue;
        const MeshTriangle& t = mesh.triangles[i];
        const Point3 &a = uv[t.v[0]], &b = uv[t.v[1]], &c = uv[t.v[2]];
        double w[3];
        if (!weights(a, b, c, a.x, a.y, w)) continue;  // degenerate: under no point
        const double vlo = std::min({a.y, b.y, c.y}), vhi = std::max({a.y, b.y, c.y});
        const double ulo = std::min({a.x, b.x, c.x}), uhi = std::max({a.x, b.x, c.x});
        Entry e;
        e.triangle = static_cast<int>(i);
        // A point within EDGE in weights of an edge lies at most EDGE times the triangle's
        // size outside it; the absolute part covers the rounding of the points themselves.
        e.margin = 2.0 * EDGE * std::max(uhi - ulo, vhi - vlo) + 2e-5;
        e.yTop = clampedInt(std::floor((row + 1.0 - vhi - e.margin) * height) - 1.0, 0, height - 1);
        e.yBottom = clampedInt(std::floor((row + 1.0 - vlo + e.margin) * height) + 1.0, 0, height - 1);
        if (e.yTop > e.yBottom) continue;
        const int b0 = e.yTop / BAND, b1 = e.yBottom / BAND;
        if (b1 - b0 >= TALL_BANDS) {
            tall_.push_back(e);
            continue;
        }
        for (int k = b0; k <= b1; ++k) ++count[k + 1];
        banded.push_back(e);
    }
    for (int k = 0; k < bands; ++k) count[k + 1] += count[k];
    bandStart_ = count;
    bandEntries_.resize(static_cast<size_t>(count[bands]));
    for (const Entry& e : banded)
        for (int k = e.yTop / BAND; k <= e.yBottom / BAND; ++k) bandEntries_[count[k]++] = e;
}

void UVTile::locate(const TexelBlock& block, const Point2* points, UVLocation* out) const {
    const int bw = block.x1 - block.x0, bh = block.y1 - block.y0, n = block.samples;
    const size_t texels = static_cast<size_t>(bw) * bh;
    std::fill(out, out + texels * n, UVLocation{});
    // Per row, the next texel at or after each that is not settled (a forest of skips), and
    // per texel its settled samples.
    std::vector<int> next(static_cast<size_t>(bw + 1) * bh);
    for (int r = 0; r < bh; ++r)
        for (int j = 0; j <= bw; ++j) next[static_cast<size_t>(r) * (bw + 1) + j] = j;
    std::vector<uint16_t> settled(texels, 0);

    const int band = block.y0 / BAND;
    const Entry* a = bandEntries_.data() + bandStart_[band];
    const Entry* aEnd = bandEntries_.data() + bandStart_[band + 1];
    const Entry* t = tall_.data();
    const Entry* tEnd = t + tall_.size();
    // Both lists ascend by triangle: merged, every point meets its triangles in order.
    while (a != aEnd || t != tEnd) {
        const Entry& e = (t == tEnd || (a != aEnd && a->triangle < t->triangle)) ? *a++ : *t++;
        if (e.yBottom < block.y0 || e.yTop >= block.y1) continue;
        rasterise(e, block, points, out, next, settled);
    }
}

void UVTile::rasterise(const Entry& e, const TexelBlock& block, const Point2* points, UVLocation* out,
                       std::vector<int>& next, std::vector<uint16_t>& settled) const {
    const MeshData& mesh = layout_.mesh();
    const std::vector<Point3>& uv = mesh.channels[layout_.channel()];
    const MeshTriangle& tri = mesh.triangles[e.triangle];
    const Point3* p[3] = {&uv[tri.v[0]], &uv[tri.v[1]], &uv[tri.v[2]]};
    const double col = udimColumn(udim_), row = udimRow(udim_);
    const int bw = block.x1 - block.x0, n = block.samples;
    const int y0 = std::max(e.yTop, block.y0), y1 = std::min(e.yBottom, block.y1 - 1);
    for (int y = y0; y <= y1; ++y) {
        // The U extent of the triangle within the row's band of V (its corners there and its
        // edges' crossings of the band's two sides), widened by the margin and one texel.
        const double vTop = row + 1.0 - static_cast<double>(y) / height_ + e.margin;
        const double vBottom = row + 1.0 - static_cast<double>(y + 1) / height_ - e.margin;
        double ulo = INFINITY, uhi = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const double pu = p[k]->x, pv = p[k]->y;
            if (pv >= vBottom && pv <= vTop) {
                ulo = std::min(ulo, pu);
                uhi = std::max(uhi, pu);
            }
            const double qu = p[(k + 1) % 3]->x, qv = p[(k + 1) % 3]->y;
            for (double side : {vBottom, vTop})
                if ((pv - side) * (qv - side) < 0.0) {
                    const double u = pu + (side - pv) * (qu - pu) / (qv - pv);
                    ulo = std::min(ulo, u);
                    uhi = std::max(uhi, u);
                }
        }
        if (!(ulo <= uhi)) continue;
        const int xs = clampedInt(std::floor((ulo - e.margin - col) * width_) - 1.0, block.x0, block.x1 - 1) - block.x0;
        const int xe = clampedInt(std::floor((uhi + e.margin - col) * width_) + 1.0, block.x0 - 1, block.x1 - 1) - block.x0;
        if (xs > xe) continue;
        int* skip = next.data() + static_cast<size_t>(y - block.y0) * (bw + 1);
        auto find = [skip](int j) {
            while (skip[j] != j) {
                skip[j] = skip[skip[j]];
                j = skip[j];
            }
            return j;
        };
        for (int j = find(xs); j <= xe; j = find(j + 1)) {
            const size_t texel = static_cast<size_t>(y - block.y0) * bw + j;
            for (int k = 0; k < n; ++k) {
                UVLocation& o = out[texel * n + k];
                if (o.overlap) continue;
                const Point2& at = points[texel * n + k];
                double w[3];
                if (!weights(*p[0], *p[1], *p[2], at.x, at.y, w)) return;
                if (o.triangle < 0) {
                    if (w[0] < -EDGE || w[1] < -EDGE || w[2] < -EDGE) continue;
                    o.triangle = e.triangle;
                    o.bary = Barycentric{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
                } else if (w[0] > INSIDE && w[1] > INSIDE && w[2] > INSIDE) {
                    o.overlap = true;
                    ++settled[texel];
                }
            }
            if (settled[texel] == n) skip[j] = j + 1;
        }
    }
}

}  // namespace varnex
