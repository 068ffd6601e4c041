// Meshes on one core: the Embree build of a million triangles, the trace of one camera ray
// into them, the shading sample made from a hit, and the bake of the example box.
#include <benchmark/benchmark.h>

#include "app/bake/bake.h"
#include "app/render/mesh_intersector.h"
#include "app/render/render_context.h"
#include "bench/mesh/mesh_bench_support.h"

namespace varnex::bench {
namespace {

constexpr int IMAGE = 512;

// The build of the mesh's own structure (once per mesh, whatever the views and frames).
void BM_EmbreeBuild1M(benchmark::State& state) {
    const auto mesh = millionTriangles();
    for (auto _ : state) {
        mesh->accelerator.reset();
        MeshIntersector::prepare(*mesh);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(mesh->triangles.size());
}
BENCHMARK(BM_EmbreeBuild1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a view adds per frame once the mesh is built: the instance placed and its scene committed.
void BM_ViewOfBuiltMesh(benchmark::State& state) {
    const auto mesh = millionTriangles();
    MeshIntersector::prepare(*mesh);
    for (auto _ : state) {
        MeshIntersector meshes;
        meshes.add(*mesh, Matrix3());
        meshes.commit();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewOfBuiltMesh)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Rays through a 512 x 512 image of the box, pixel by pixel in rows; ns per ray.
void BM_TraceRay1M(benchmark::State& state) {
    const RenderView view(boxView(millionTriangles()), IMAGE, IMAGE);
    int k = 0, hits = 0;
    for (auto _ : state) {
        const int px = k % IMAGE, py = (k / IMAGE) % IMAGE;
        ++k;
        Hit hit;
        hits += view.trace(view.camera().ray(px + 0.5f, py + 0.5f), hit) != nullptr;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(k);
}
BENCHMARK(BM_TraceRay1M);

// The shading sample of a hit: P, normals, channels with their derivatives and tangent
// frame, ray differentials; the hits are found beforehand.
void BM_SampleFromHit(benchmark::State& state) {
    const RenderView view(boxView(millionTriangles()), IMAGE, IMAGE);
    std::vector<std::pair<RenderObject*, Hit>> hits;
    for (int y = 0; y < IMAGE; y += 4)
        for (int x = 0; x < IMAGE; x += 4) {
            Hit h;
            if (RenderObject* o = view.trace(view.camera().ray(x + 0.5f, y + 0.5f), h)) hits.emplace_back(o, h);
        }
    SurfaceSample s;
    size_t i = 0;
    for (auto _ : state) {
        auto& [o, h] = hits[i++ % hits.size()];
        Point3 outward, geometric;
        meshSurface(*o, h, s, outward, geometric);
        s.dPdx = Point3(0.1f, 0, 0);
        s.dPdy = Point3(0, 0.1f, 0);
        setFootprints(s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SampleFromHit);

// The whole road of a pixel's sample: the ray, the hit and the shading sample.
void BM_TraceSample1M(benchmark::State& state) {
    const RenderView view(boxView(millionTriangles()), IMAGE, IMAGE);
    SurfaceSample s;
    int k = 0;
    for (auto _ : state) {
        const int px = k % IMAGE, py = (k / IMAGE) % IMAGE;
        ++k;
        benchmark::DoNotOptimize(traceSample(view, px + 0.5f, py + 0.5f, 1.0f, s));
    }
}
BENCHMARK(BM_TraceSample1M);

// The example box baked at 2048 x 2048 on one thread: colour, height and normal from one
// pass, one sample per texel, the margin of 16.
void BM_Bake2048OneThread(benchmark::State& state) {
    const RenderView view(boxView(exampleBox()), 64, 64);
    BakeSettings s;
    s.width = s.height = 2048;
    s.outputs = {OutputKind::Color, OutputKind::Height, OutputKind::Normal};
    s.threads = 1;
    const NoiseShader shader;
    for (auto _ : state) benchmark::DoNotOptimize(bake(view, view.object(0), shader, s));
}
BENCHMARK(BM_Bake2048OneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace varnex::bench

BENCHMARK_MAIN();
