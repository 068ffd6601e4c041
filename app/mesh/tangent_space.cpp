// Per-corner tangent frames by the convention that normal-map bakers and game engines share:
// the corners of one vertex that lie on triangles of the same UV orientation, connected
// through shared edges around it, share one tangent; each triangle adds its UV direction of
// U, made orthogonal to the corner's normal, weighted by its corner angle measured in the
// plane of that normal. The handedness is the sign of the triangle's UV area.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "app/mesh/mesh_data.h"

namespace varnex {

namespace {

// v made orthogonal to the unit n, then unit; v as it is when nothing of it is left.
Point3 inPlane(const Point3& v, const Point3& n) {
    const Point3 w = v - n * DotProd(n, v);
    const float len = w.Length();
    return len > 0.0f && std::isfinite(len) ? w / len : w;
}

Point3 unitOrZero(const Point3& v) {
    const float len = v.Length();
    return len > 0.0f && std::isfinite(len) ? v / len : Point3();
}

bool finite(const Point3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit tangent orthogonal to n for a corner that no triangle gives a direction: +X made
// orthogonal to the normal, or +Y where the normal lies along X.
Point3 fallbackTangent(const Point3& n) {
    Point3 t = inPlane(Point3(1.0f, 0.0f, 0.0f), n);
    if (!(t.LengthSquared() > 0.5f)) t = inPlane(Point3(0.0f, 1.0f, 0.0f), n);
    if (!finite(t) || !(t.LengthSquared() > 0.5f)) t = Point3(1.0f, 0.0f, 0.0f);
    return t;
}

// Corners with the same position, normal and UV are one vertex, whatever their indices.
struct CornerKey {
    uint32_t bits[8];
    bool operator==(const CornerKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};
struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
uint32_t bitsOf(float f) {
    if (f == 0.0f) f = 0.0f;  // -0 and +0 are one value
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct TriangleInfo {
    Point3 os, ot;            // unit directions of U and V on the triangle (zero when unknown)
    bool preserving = false;  // the UV layout keeps the triangle's orientation
    bool anyGroup = false;    // no usable UV direction: joins the group of a neighbour
    bool degenerate = false;  // two corners at one position: takes its corners' frames from others
    int neighbour[3] = {-1, -1, -1};  // across edge k (corner k to corner k + 1)
    int group[3] = {-1, -1, -1};      // per corner
};

class TangentSpace {
public:
    TangentSpace(const MeshData& m, int ch) : m_(m), uv_(m.channels[ch]) {}

    std::vector<MeshTangent> compute() {
        const size_t nt = m_.triangles.size();
        weld();
        info_.assign(nt, TriangleInfo());
        for (size_t f = 0; f < nt; ++f) initTriangle(static_cast<int>(f));
        findNeighbours();
        buildGroups();

        std::vector<MeshTangent> out(nt * 3);
        std::vector<bool> set(nt * 3, false);
        for (size_t f = 0; f < nt; ++f) {
            for (int k = 0; k < 3; ++k) {
                const int g = info_[f].group[k];
                if (g < 0) continue;
                out[f * 3 + k] = evaluate(static_cast<int>(f), g);
                set[f * 3 + k] = true;
            }
        }
        // A degenerate triangle's corner takes the frame of the same vertex on a triangle that
        // has one; a corner left without any takes the fallback around its normal.
        std::vector<int> source(vertexCount_, -1);
        for (size_t c = 0; c < nt * 3; ++c)
            if (set[c] && source[vertex_[c]] < 0) source[vertex_[c]] = static_cast<int>(c);
        for (size_t f = 0; f < nt; ++f)
            for (int k = 0; k < 3; ++k) {
                const size_t c = f * 3 + k;
                if (set[c]) continue;
                const int s = source[vertex_[c]];
                if (info_[f].degenerate && s >= 0) {
                    out[c] = out[s];
                } else {
                    out[c].t = fallbackTangent(normal(static_cast<int>(f), k));
                    out[c].sign = info_[f].anyGroup || info_[f].degenerate ? 1.0f : (info_[f].preserving ? 1.0f : -1.0f);
                }
            }
        return out;
    }

private:
    const Point3& position(int f, int k) const { return m_.positions[m_.triangles[f].v[k]]; }
    Point3 normal(int f, int k) const {
        const Point3 n = unitOrZero(m_.normals[m_.triangles[f].v[k]]);
        return n.LengthSquared() > 0.0f ? n : Point3(0.0f, 0.0f, 1.0f);
    }
    const Point3& uv(int f, int k) const { return uv_[m_.triangles[f].v[k]]; }
    int vertex(int f, int k) const { return vertex_[static_cast<size_t>(f) * 3 + k]; }

    void weld() {
        std::unordered_map<CornerKey, int, CornerKeyHash> ids;
        ids.reserve(m_.numVertices());
        std::vector<int> byIndex(m_.numVertices(), -1);
        vertex_.resize(m_.triangles.size() * 3);
        for (size_t f = 0; f < m_.triangles.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                const int v = m_.triangles[f].v[k];
                if (byIndex[v] < 0) {
                    const Point3& p = m_.positions[v];
                    const Point3& n = m_.normals[v];
                    const Point3& t = uv_[v];
                    const CornerKey key{{bitsOf(p.x), bitsOf(p.y), bitsOf(p.z), bitsOf(n.x), bitsOf(n.y), bitsOf(n.z),
                                         bitsOf(t.x), bitsOf(t.y)}};
                    byIndex[v] = ids.emplace(key, static_cast<int>(ids.size())).first->second;
                }
                vertex_[f * 3 + k] = byIndex[v];
            }
        vertexCount_ = static_cast<int>(ids.size());
    }

    void initTriangle(int f) {
        TriangleInfo& t = info_[f];
        const Point3 &p0 = position(f, 0), &p1 = position(f, 1), &p2 = position(f, 2);
        t.degenerate = p0 == p1 || p0 == p2 || p1 == p2;
        const Point3 d1 = p1 - p0, d2 = p2 - p0;
        const float s1 = uv(f, 1).x - uv(f, 0).x, t1 = uv(f, 1).y - uv(f, 0).y;
        const float s2 = uv(f, 2).x - uv(f, 0).x, t2 = uv(f, 2).y - uv(f, 0).y;
        const float area = s1 * t2 - s2 * t1;  // twice the signed UV area
        t.preserving = area > 0.0f;
        t.anyGroup = true;
        if (std::fabs(area) > std::numeric_limits<float>::min() && std::isfinite(area)) {
            // Along U: e1 t2 - e2 t1; along V: e2 s1 - e1 s2 (each times the area's sign).
            const float sign = t.preserving ? 1.0f : -1.0f;
            const Point3 os = (d1 * t2 - d2 * t1) * sign, ot = (d2 * s1 - d1 * s2) * sign;
            t.os = unitOrZero(os);
            t.ot = unitOrZero(ot);
            t.anyGroup = !(t.os.LengthSquared() > 0.0f && t.ot.LengthSquared() > 0.0f);
        }
    }

    // Neighbours across shared edges of the welded vertices, each edge met in the opposite
    // direction by the triangle on its other side (the first such triangle where several are).
    void findNeighbours() {
        std::unordered_map<uint64_t, int> edges;
        edges.reserve(m_.triangles.size() * 3);
        auto key = [](int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); };
        for (size_t f = 0; f < m_.triangles.size(); ++f) {
            if (info_[f].degenerate) continue;
            for (int k = 0; k < 3; ++k) edges.emplace(key(vertex(f, k), vertex(f, (k + 1) % 3)), static_cast<int>(f));
        }
        for (size_t f = 0; f < m_.triangles.size(); ++f) {
            if (info_[f].degenerate) continue;
            for (int k = 0; k < 3; ++k) {
                const auto it = edges.find(key(vertex(f, (k + 1) % 3), vertex(f, k)));
                if (it != edges.end() && it->second != static_cast<int>(f)) info_[f].neighbour[k] = it->second;
            }
        }
    }

    struct Group {
        int vertex;
        bool preserving;
        std::vector<int> triangles;
    };

    int cornerOf(int f, int v) const {
        for (int k = 0; k < 3; ++k)
            if (vertex(f, k) == v) return k;
        return -1;
    }

    // Adds triangle f to group g around its vertex, then its two neighbours across the edges
    // at that vertex, as long as their orientation agrees. A triangle without a UV direction
    // takes the orientation of the first group it joins.
    void assign(int f, int g) {
        std::vector<int> stack{f};
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            TriangleInfo& ti = info_[t];
            const int k = cornerOf(t, groups_[g].vertex);
            if (k < 0 || ti.group[k] >= 0) continue;
            if (ti.anyGroup && ti.group[0] < 0 && ti.group[1] < 0 && ti.group[2] < 0) ti.preserving = groups_[g].preserving;
            if (ti.preserving != groups_[g].preserving) continue;
            ti.group[k] = g;
            groups_[g].triangles.push_back(t);
            const int left = ti.neighbour[k], right = ti.neighbour[(k + 2) % 3];
            if (right >= 0) stack.push_back(right);
            if (left >= 0) stack.push_back(left);
        }
    }

    void buildGroups() {
        for (size_t f = 0; f < m_.triangles.size(); ++f) {
            TriangleInfo& t = info_[f];
            if (t.degenerate || t.anyGroup) continue;
            for (int k = 0; k < 3; ++k) {
                if (t.group[k] >= 0) continue;
                groups_.push_back(Group{vertex(static_cast<int>(f), k), t.preserving, {}});
                assign(static_cast<int>(f), static_cast<int>(groups_.size()) - 1);
            }
        }
    }

    // The frame of triangle f's corner in group g: the group's triangles' U directions in the
    // plane of the corner's normal, each weighted by its corner angle in that plane.
    MeshTangent evaluate(int f, int g) const {
        const Group& group = groups_[g];
        const Point3 n = normal(f, cornerOf(f, group.vertex));
        Point3 sum;
        for (int t : group.triangles) {
            const TriangleInfo& ti = info_[t];
            if (ti.anyGroup) continue;
            const int k = cornerOf(t, group.vertex);
            const Point3 tn = normal(t, k);
            const Point3 os = inPlane(ti.os, tn);
            const Point3& p = position(t, k);
            const Point3 a = inPlane(position(t, (k + 2) % 3) - p, tn);
            const Point3 b = inPlane(position(t, (k + 1) % 3) - p, tn);
            const float c = std::clamp(DotProd(a, b), -1.0f, 1.0f);
            sum += os * std::acos(c);
        }
        MeshTangent out;
        out.t = unitOrZero(sum);
        if (!(out.t.LengthSquared() > 0.0f)) out.t = fallbackTangent(n);
        out.sign = group.preserving ? 1.0f : -1.0f;
        return out;
    }

    const MeshData& m_;
    const std::vector<Point3>& uv_;
    std::vector<int> vertex_;  // welded vertex of each corner
    int vertexCount_ = 0;
    std::vector<TriangleInfo> info_;
    std::vector<Group> groups_;
};

}  // namespace

void computeTangents(MeshData& mesh) {
    mesh.tangents.assign(mesh.channels.size(), {});
    for (size_t ch = 0; ch < mesh.channels.size(); ++ch) mesh.tangents[ch] = TangentSpace(mesh, static_cast<int>(ch)).compute();
}

}  // namespace varnex
