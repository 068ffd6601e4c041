// The bake of the example box at 2048 x 2048 on 1 thread and on every core, and the speed-up.
// Not a *_bench program: make bench runs it after the pinned single-core programs, on all
// the cores it is given.
#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace varnex::bench

BENCHMARK_MAIN();
