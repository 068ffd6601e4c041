#include "app/mesh/mesh_shapes.h"

#include <algorithm>
#include <cmath>

namespace varnex {

namespace {

constexpr float TWO_PI_F = 6.2831855f;
constexpr float QUARTER_PI_F = 0.7853982f;
// Free space around and between UV islands, in units of the layout (0..1), so that a bake's
// margins have room before they meet the next island.
constexpr float UV_PAD = 0.02f;

int addVertex(MeshData& m, const Point3& p, const Point3& n, const Point3& uv) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.channels[0].push_back(uv);
    return static_cast<int>(m.positions.size()) - 1;
}

// Adds a triangle unless it has no area; the winding is turned so that the front faces along n.
void addTriangle(MeshData& m, int a, int b, int c, int mtl, const Point3& n) {
    MeshTriangle t{{a, b, c}, mtl};
    const Point3 fn = faceNormal(m, t);
    if (!(fn.LengthSquared() > 0.0f)) return;
    if (DotProd(fn, n) < 0.0f) std::swap(t.v[1], t.v[2]);
    m.triangles.push_back(t);
}

MeshData emptyMesh() {
    MeshData m;
    m.channels.resize(1);
    return m;
}

// One axis of a rounded box face: a flat part of half length a between two quarter arcs of
// radius r, each cut at 45 degrees where the neighbouring face takes over. Step k of 3s gives
// the arc length from the start and the coordinate on the face of the unrounded box (a + r tan
// of the angle on the arcs), which projects onto the rounded surface.
struct FaceAxis {
    float a, r;
    int s;
    float length() const { return 2.0f * a + 2.0f * r * QUARTER_PI_F; }
    void at(int k, float& arc, float& x) const {
        const float arcLen = r * QUARTER_PI_F;
        if (k <= s) {
            const float theta = QUARTER_PI_F * (1.0f - static_cast<float>(k) / static_cast<float>(s));
            arc = arcLen - r * theta;
            x = -(a + r * std::tan(theta));
        } else if (k <= 2 * s) {
            const float f = static_cast<float>(k - s) / static_cast<float>(s);
            arc = arcLen + 2.0f * a * f;
            x = -a + 2.0f * a * f;
        } else {
            const float theta = QUARTER_PI_F * static_cast<float>(k - 2 * s) / static_cast<float>(s);
            arc = arcLen + 2.0f * a + r * theta;
            x = a + r * std::tan(theta);
        }
    }
};

}  // namespace

MeshData roundedBox(const Point3& size, float radius, int segments) {
    MeshData m = emptyMesh();
    const int s = std::max(segments, 1);
    const Point3 half = size * 0.5f;
    const float r = std::clamp(radius, 1e-4f, std::min({half.x, half.y, half.z}));
    const Point3 inner(half.x - r, half.y - r, half.z - r);

    // Islands at one texel density in a 3 x 2 atlas of equal cells.
    float cellW = 0.0f, cellH = 0.0f;
    for (const BoxFace& f : kBoxFaces) {
        cellW = std::max(cellW, FaceAxis{inner[f.uAxis], r, s}.length());
        cellH = std::max(cellH, FaceAxis{inner[f.vAxis], r, s}.length());
    }
    const float scale = std::min((1.0f - 4.0f * UV_PAD) / (3.0f * cellW), (1.0f - 3.0f * UV_PAD) / (2.0f * cellH));

    for (int fi = 0; fi < 6; ++fi) {
        const BoxFace& f = kBoxFaces[fi];
        const FaceAxis au{inner[f.uAxis], r, s}, av{inner[f.vAxis], r, s};
        const float ou = UV_PAD + static_cast<float>(fi % 3) * (cellW * scale + UV_PAD);
        const float ov = UV_PAD + static_cast<float>(1 - fi / 3) * (cellH * scale + UV_PAD);
        const int n = 3 * s + 1;
        const int base = static_cast<int>(m.positions.size());
        for (int j = 0; j < n; ++j) {
            float arcV, xv;
            av.at(j, arcV, xv);
            for (int i = 0; i < n; ++i) {
                float arcU, xu;
                au.at(i, arcU, xu);
                Point3 c;
                c[f.axis] = f.sign * half[f.axis];
                c[f.uAxis] = f.uSign * xu;
                c[f.vAxis] = f.vSign * xv;
                Point3 core;
                for (int a = 0; a < 3; ++a) core[a] = std::clamp(c[a], -inner[a], inner[a]);
                const Point3 dir = Normalize(c - core);
                addVertex(m, core + dir * r, dir, Point3(ou + arcU * scale, ov + arcV * scale, 0.0f));
            }
        }
        Point3 outward;
        outward[f.axis] = f.sign;
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const int a = base + j * n + i, b = a + 1, c = a + n + 1, d = a + n;
                addTriangle(m, a, b, c, fi, m.normals[a] + m.normals[c]);
                addTriangle(m, a, c, d, fi, m.normals[a] + m.normals[c]);
            }
    }
    computeTangents(m);
    return m;
}

MeshData lathe(const std::vector<ProfilePoint>& profile, int segments) {
    MeshData m = emptyMesh();
    const int seg = std::max(segments, 3);
    const size_t np = profile.size();
    if (np < 2) return m;

    // Arc length along the profile and the outward normal of each segment, (dz, -dr).
    std::vector<float> arc(np, 0.0f);
    std::vector<Point3> segNormal(np - 1);
    float rMax = 0.0f;
    for (size_t k = 0; k < np; ++k) rMax = std::max(rMax, profile[k].r);
    for (size_t k = 0; k + 1 < np; ++k) {
        const float dr = profile[k + 1].r - profile[k].r, dz = profile[k + 1].z - profile[k].z;
        arc[k + 1] = arc[k] + std::sqrt(dr * dr + dz * dz);
        segNormal[k] = Normalize(Point3(dz, 0.0f, -dr));
    }
    const float around = TWO_PI_F * rMax;
    const float fit = (1.0f - 2.0f * UV_PAD) / std::max(around, arc[np - 1]);

    // A point given twice is a crease: each copy takes the normal of its own side only.
    for (size_t k = 0; k < np; ++k) {
        const bool creaseBelow = k > 0 && arc[k] == arc[k - 1];
        const bool creaseAbove = k + 1 < np && arc[k + 1] == arc[k];
        Point3 n2;
        if (k > 0 && !creaseBelow) n2 += segNormal[k - 1];
        if (k + 1 < np && !creaseAbove) n2 += segNormal[k];
        n2 = Normalize(n2);
        for (int i = 0; i <= seg; ++i) {
            const float phi = TWO_PI_F * static_cast<float>(i) / static_cast<float>(seg);
            const float c = std::cos(phi), sn = std::sin(phi);
            const Point3 p(profile[k].r * c, profile[k].r * sn, profile[k].z);
            const Point3 n(n2.x * c, n2.x * sn, n2.z);
            const Point3 uv(UV_PAD + around * fit * static_cast<float>(i) / static_cast<float>(seg), UV_PAD + arc[k] * fit, 0.0f);
            addVertex(m, p, n, uv);
        }
    }
    const int ring = seg + 1;
    for (size_t k = 0; k + 1 < np; ++k) {
        if (arc[k + 1] == arc[k]) continue;
        for (int i = 0; i < seg; ++i) {
            const int a = static_cast<int>(k) * ring + i, b = a + 1, c = a + ring + 1, d = a + ring;
            const float phi = TWO_PI_F * (static_cast<float>(i) + 0.5f) / static_cast<float>(seg);
            const Point3 out(segNormal[k].x * std::cos(phi), segNormal[k].x * std::sin(phi), segNormal[k].z);
            addTriangle(m, a, b, c, 0, out);
            addTriangle(m, a, c, d, 0, out);
        }
    }
    computeTangents(m);
    return m;
}

// Heights and radii in object units; the vase 60 tall, the column 200.
std::vector<ProfilePoint> vaseProfile() {
    std::vector<ProfilePoint> p{{0.0f, 0.0f}, {11.0f, 0.0f}, {11.0f, 0.0f}, {12.0f, 0.8f}};
    // The belly and neck: a smooth bulge that narrows to a neck and flares to the lip.
    constexpr int STEPS = 48;
    for (int i = 1; i <= STEPS; ++i) {
        const float t = static_cast<float>(i) / STEPS;
        const float z = 0.8f + t * 55.2f;
        const float r = 12.0f + 10.0f * std::sin(t * 3.14159265f * 1.15f) - 6.5f * t + 4.5f * std::pow(t, 6.0f);
        p.push_back({r, z});
    }
    // The lip turns over and goes a little way down inside.
    const float rTop = p.back().r;
    p.push_back({rTop + 0.6f, 56.6f});
    p.push_back({rTop, 57.2f});
    p.push_back({rTop - 1.2f, 56.2f});
    p.push_back({rTop - 1.4f, 52.0f});
    return p;
}

std::vector<ProfilePoint> columnProfile() {
    std::vector<ProfilePoint> p{{0.0f, 0.0f}, {24.0f, 0.0f}, {24.0f, 0.0f}, {24.0f, 8.0f}, {24.0f, 8.0f}};
    // A torus moulding above the plinth, the shaft with a slight swelling, and the capital.
    auto arcTo = [&p](float cr, float cz, float radius, float from, float to, int steps) {
        for (int i = 0; i <= steps; ++i) {
            const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
            p.push_back({cr + radius * std::cos(a), cz + radius * std::sin(a)});
        }
    };
    arcTo(17.0f, 12.0f, 4.0f, -1.5707963f, 1.5707963f, 12);
    p.push_back({17.0f, 16.0f});
    constexpr int SHAFT = 24;
    for (int i = 0; i <= SHAFT; ++i) {
        const float t = static_cast<float>(i) / SHAFT;
        p.push_back({16.0f - 2.0f * t + 1.2f * std::sin(t * 3.14159265f), 17.0f + t * 160.0f});
    }
    arcTo(14.0f, 181.0f, 4.0f, -1.5707963f, 1.5707963f, 12);
    p.push_back({14.0f, 185.0f});
    p.push_back({23.0f, 188.0f});
    p.push_back({23.0f, 188.0f});
    p.push_back({23.0f, 200.0f});
    p.push_back({23.0f, 200.0f});
    p.push_back({0.0f, 200.0f});
    return p;
}

MeshData plankFloor(int count, float length, float width, float thickness, float gap) {
    MeshData m = emptyMesh();
    const int n = std::max(count, 1);
    const float t = thickness;
    // Each island: the top with its sides folded out around it.
    const float iw = length + 2.0f * t, ih = width + 2.0f * t;
    int columns = 1;
    float best = INFINITY;
    for (int c = 1; c <= n; ++c) {
        const int rows = (n + c - 1) / c;
        const float side = std::max(static_cast<float>(c) * iw, static_cast<float>(rows) * ih);
        if (side < best) {
            best = side;
            columns = c;
        }
    }
    const int rows = (n + columns - 1) / columns;
    const float scale = (1.0f - UV_PAD * static_cast<float>(std::max(columns, rows) + 1)) / best;

    auto quad = [&m](const Point3 (&p)[4], const Point3 (&uv)[4], const Point3& normal, int mtl) {
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = addVertex(m, p[k], normal, uv[k]);
        addTriangle(m, v[0], v[1], v[2], mtl, normal);
        addTriangle(m, v[0], v[2], v[3], mtl, normal);
    };
    for (int k = 0; k < n; ++k) {
        const float y0 = (static_cast<float>(k) - static_cast<float>(n - 1) * 0.5f) * (width + gap) - width * 0.5f;
        const float y1 = y0 + width, x0 = -length * 0.5f, x1 = length * 0.5f;
        const float ou = UV_PAD + static_cast<float>(k % columns) * (iw * scale + UV_PAD);
        const float ov = UV_PAD + static_cast<float>(rows - 1 - k / columns) * (ih * scale + UV_PAD);
        // A UV from island units (0..iw, 0..ih).
        auto uv = [&](float u, float v) { return Point3(ou + u * scale, ov + v * scale, 0.0f); };
        quad({Point3(x0, y0, 0), Point3(x1, y0, 0), Point3(x1, y1, 0), Point3(x0, y1, 0)},
             {uv(t, t), uv(t + length, t), uv(t + length, t + width), uv(t, t + width)}, Point3(0, 0, 1), k);
        quad({Point3(x0, y0, -t), Point3(x1, y0, -t), Point3(x1, y0, 0), Point3(x0, y0, 0)},
             {uv(t, 0), uv(t + length, 0), uv(t + length, t), uv(t, t)}, Point3(0, -1, 0), k);
        quad({Point3(x0, y1, 0), Point3(x1, y1, 0), Point3(x1, y1, -t), Point3(x0, y1, -t)},
             {uv(t, t + width), uv(t + length, t + width), uv(t + length, ih), uv(t, ih)}, Point3(0, 1, 0), k);
        quad({Point3(x1, y0, 0), Point3(x1, y0, -t), Point3(x1, y1, -t), Point3(x1, y1, 0)},
             {uv(t + length, t), uv(iw, t), uv(iw, t + width), uv(t + length, t + width)}, Point3(1, 0, 0), k);
        quad({Point3(x0, y0, -t), Point3(x0, y0, 0), Point3(x0, y1, 0), Point3(x0, y1, -t)},
             {uv(0, t), uv(t, t), uv(t, t + width), uv(0, t + width)}, Point3(-1, 0, 0), k);
    }
    computeTangents(m);
    return m;
}

}  // namespace varnex
