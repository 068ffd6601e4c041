// The bake of the example box at 2048 x 2048 on 1 thread and on every core, and the speed-up;
// and the bake of N triangles stacked on one UV triangle at 1024 x 1024 on every core, whose
// time and memory grow with N (not with its square), with the process's peak memory so far.
// Not a *_bench program: make bench runs it after the pinned single-core programs, on all
// the cores it is given.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <tbb/info.h>

#include "app/bake/bake.h"
#include "bench/mesh/mesh_bench_support.h"

namespace varnex::bench {
namespace {

void BM_Bake2048(benchmark::State& state) {
    const RenderView view(boxView(exampleBox()), 64, 64);
    BakeSettings s;
    s.width = s.height = 2048;
    s.outputs = {OutputKind::Color, OutputKind::Height, OutputKind::Normal};
    s.threads = static_cast<int>(state.range(0));
    const NoiseShader shader;
    for (auto _ : state) benchmark::DoNotOptimize(bake(view, view.object(0), shader, s));
    state.counters["threads"] = s.threads;
}
BENCHMARK(BM_Bake2048)
    ->Arg(1)
    ->Arg(tbb::info::default_concurrency())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// N copies of one triangle, each with its own positions, all on the same UV triangle.
std::shared_ptr<const MeshData> stacked(int n) {
    auto m = std::make_shared<MeshData>();
    m->channels.resize(1);
    for (int k = 0; k < n; ++k) {
        const int base = static_cast<int>(m->positions.size());
        const Point3 uv[3] = {Point3(0.05f, 0.05f, 0), Point3(0.95f, 0.05f, 0), Point3(0.05f, 0.95f, 0)};
        for (int c = 0; c < 3; ++c) {
            m->positions.push_back(Point3(c == 1 ? 10.0f : 0.0f, c == 2 ? 10.0f : 0.0f, static_cast<float>(k) * 0.01f));
            m->normals.push_back(Point3(0, 0, 1));
            m->channels[0].push_back(uv[c]);
        }
        m->triangles.push_back(MeshTriangle{{base, base + 1, base + 2}, 0});
    }
    computeTangents(*m);
    return m;
}

void BM_BakeStacked1024(benchmark::State& state) {
    const RenderView view(boxView(stacked(static_cast<int>(state.range(0)))), 64, 64);
    BakeSettings s;
    s.width = s.height = 1024;
    s.outputs = {OutputKind::Color};
    const NoiseShader shader;
    for (auto _ : state) benchmark::DoNotOptimize(bake(view, view.object(0), shader, s));
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    state.counters["triangles"] = static_cast<double>(state.range(0));
    state.counters["peak_rss_mb"] = static_cast<double>(use.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BakeStacked1024)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace varnex::bench

BENCHMARK_MAIN();
