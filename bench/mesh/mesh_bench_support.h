// What the mesh benchmarks share: a rounded box of about a million triangles, a view of it,
// and a shader that costs what a small procedural map does (four octaves of Perlin noise on
// the object-space point, a bump from the same).
#pragma once

#include <memory>

#include "app/mesh/mesh_shapes.h"
#include "app/render/sample_outputs.h"
#include "app/render/view.h"
#include "noise/gradient_noise.h"

namespace varnex::bench {

// 6 faces x (3 x 96)^2 quads x 2 = 995,328 triangles.
inline std::shared_ptr<const MeshData> millionTriangles() {
    static const auto mesh = std::make_shared<MeshData>(roundedBox(Point3(60, 60, 60), 6.0f, 96));
    return mesh;
}

// The rounded box of the examples (8 segments: 6,912 triangles).
inline std::shared_ptr<const MeshData> exampleBox() {
    static const auto mesh = std::make_shared<MeshData>(roundedBox(Point3(60, 60, 60), 6.0f, 8));
    return mesh;
}

inline ViewDesc boxView(std::shared_ptr<const MeshData> mesh) {
    ViewDesc v;
    v.camera.position = Point3(110, -150, 120);
    v.camera.target = Point3(0, 0, 0);
    v.camera.fov = 26.0f;
    ObjectDesc o;
    o.kind = ObjectKind::Mesh;
    o.name = "box";
    o.mesh = std::move(mesh);
    o.rotation = Point3(0, 0, 20);
    v.objects.push_back(o);
    return v;
}

class NoiseShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override {
        const float f = fbm(sc.PObj() * 0.1f);
        return AColor(f, f * 0.8f, f * 0.6f, 1.0f);
    }
    float mono(ShadeContext& sc) const override { return fbm(sc.PObj() * 0.1f); }
    Point3 bump(ShadeContext& sc) const override {
        const Point3 p = sc.PObj() * 0.1f;
        const float f = fbm(p), e = 0.01f;
        return Point3(fbm(p + Point3(e, 0, 0)) - f, fbm(p + Point3(0, e, 0)) - f, fbm(p + Point3(0, 0, e)) - f) * 10.0f;
    }

private:
    static float fbm(const Point3& p) {
        float sum = 0.0f, amp = 0.5f, freq = 1.0f;
        for (int i = 0; i < 4; ++i, amp *= 0.5f, freq *= 2.0f) sum += amp * perlin3D(p.x * freq, p.y * freq, p.z * freq);
        return 0.5f + sum;
    }
};

}  // namespace varnex::bench
