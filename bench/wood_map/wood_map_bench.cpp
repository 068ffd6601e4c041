// The wood map's EvalColor per sample through a shading context, for each wood type with the
// map's defaults, unfiltered and filtered (4 x 4 super-samples), and the bump.
#include <benchmark/benchmark.h>

#include "host/ui.h"
#include "maps/wood/VarnexWood.h"
#include "resources/plugin_module.h"
#include "bench/common/bench_sc.h"

namespace varnex {
namespace {

using bench::BenchSC;

VarnexWood* makeMap(int woodType, float grainStr = 0.2f) {
    static HostModule module;
    attachModule(&module, "VarnexNoise");
    auto* m = static_cast<VarnexWood*>(GetVarnexWoodDesc()->Create(FALSE));
    m->GetParamBlockByID(wood_params)->SetValue(woodmain::woodType, 0, woodType);
    m->GetParamBlockByID(wood_params)->SetValue(woodmain::grainStr, 0, grainStr);
    Interval v = FOREVER;
    m->Update(0, v);
    return m;
}

// Samples walk a line through a log of a few units (wood size 3), with a footprint of a
// twentieth of a unit per pixel.
void evalColor(benchmark::State& state, bool filtered, float grainStr = 0.2f) {
    VarnexWood* map = makeMap(static_cast<int>(state.range(0)), grainStr);
    BenchSC sc;
    sc.filterMaps = filtered ? TRUE : FALSE;
    sc.dPdx = Point3(0.05f, 0, 0);
    sc.dPdy = Point3(0, 0.05f, 0);
    float t = 0.0f;
    for (auto _ : state) {
        sc.p = Point3(-20.0f + t, 13.5f - 0.7f * t, 47.5f + 0.3f * t);
        sc.offerFrames();
        t = t < 40.0f ? t + 0.137f : 0.0f;
        benchmark::DoNotOptimize(map->EvalColor(sc));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void BM_EvalColor(benchmark::State& s) { evalColor(s, false); }
void BM_EvalColorFiltered(benchmark::State& s) { evalColor(s, true); }
// The grain switched off: what the four-octave grain fBm costs per sample.
void BM_EvalColorWithoutGrain(benchmark::State& s) { evalColor(s, false, 0.0f); }

void BM_EvalNormalPerturb(benchmark::State& state) {
    VarnexWood* map = makeMap(WOOD_RADIAL);
    BenchSC sc;
    sc.filterMaps = FALSE;
    float t = 0.0f;
    for (auto _ : state) {
        sc.p = Point3(-20.0f + t, 13.5f - 0.7f * t, 47.5f + 0.3f * t);
        sc.offerFrames();
        t = t < 40.0f ? t + 0.137f : 0.0f;
        benchmark::DoNotOptimize(map->EvalNormalPerturb(sc));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

BENCHMARK(BM_EvalColor)->DenseRange(WOOD_RADIAL, WOOD_LINEAR)->ArgName("woodType");
BENCHMARK(BM_EvalColorFiltered)->DenseRange(WOOD_RADIAL, WOOD_LINEAR)->ArgName("woodType");
BENCHMARK(BM_EvalColorWithoutGrain)->Arg(WOOD_RADIAL)->ArgName("woodType");
BENCHMARK(BM_EvalNormalPerturb);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
