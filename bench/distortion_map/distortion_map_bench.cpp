// The distortion map's EvalColor per sample wrapping a noise map that reads map channel 1:
// the noise map on its own for comparison, re-mapped with distortion off, with a second noise
// map's bump as distortion, and with a random mapping variation per sample.
#include <benchmark/benchmark.h>

#include "common/xyz_mapping.h"
#include "host/ui.h"
#include "maps/distortion/VarnexDistortion.h"
#include "maps/noise/VarnexNoise.h"
#include "resources/plugin_module.h"
#include "bench/common/bench_sc.h"

namespace varnex {
namespace {

using bench::BenchSC;

void attach() {
    static HostModule module;
    static const bool attached = (attachModule(&module, "VarnexNoise"), true);
    (void)attached;
}

void update(Texmap* m) {
    Interval v = FOREVER;
    m->Update(0, v);
}

// A noise map of size 0.1 on map channel 1 as it stands (no centring, no tiling).
VarnexNoise* makeNoise() {
    attach();
    auto* m = static_cast<VarnexNoise*>(GetVarnexNoiseDesc()->Create(FALSE));
    m->GetParamBlockByID(noise_params)->SetValue(noisemain::size, 0, 0.1f);
    m->GetParamBlockByID(noise_mapping)->SetValue(xyz_map, 0, XYZ_CHANNEL_REAL_WORLD);
    update(m);
    return m;
}

enum class Setup { Off, Distorted, Variance };

VarnexDistortion* makeDistortion(Setup setup) {
    attach();
    auto* m = static_cast<VarnexDistortion*>(GetVarnexDistortionDesc()->Create(FALSE));
    m->SetSubTexmap(2, makeNoise());
    IParamBlock2* mapping = m->GetParamBlock(1);
    mapping->SetValue(xyz_size_x, 0, 2.0f);
    mapping->SetValue(xyz_angle_z, 0, 30.0f);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) mapping->SetValue(id, 0, XYZ_CONTINUE);
    if (setup == Setup::Distorted) {
        m->SetSubTexmap(0, makeNoise());
        m->GetParamBlock(0)->SetValue(distortionmain::useDistortion, 0, true);
    }
    if (setup == Setup::Variance) {
        mapping->SetValue(xyz_offset_x2, 0, 0.5f);
        mapping->SetValue(xyz_angle_z2, 0, 45.0f);
    }
    update(m);
    return m;
}

// Samples walk a line through channel 1 so that successive points fall in new noise cells,
// turning back within 200 units.
template <class Eval>
void walk(benchmark::State& state, Eval eval) {
    BenchSC sc;
    sc.filterMaps = FALSE;
    sc.setDUVW(1, Point3(0.001f, 0.001f, 0.0f));
    float t = 0.0f;
    for (auto _ : state) {
        sc.setUVW(1, Point3(0.25f + t, 0.75f - 0.7f * t, 0.3f * t));
        sc.offerFrames();
        t = t < 200.0f ? t + 0.137f : 0.0f;
        benchmark::DoNotOptimize(eval(sc));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NoiseAlone(benchmark::State& state) {
    VarnexNoise* noise = makeNoise();
    walk(state, [&](ShadeContext& sc) { return noise->EvalColor(sc); });
    noise->DeleteMe();
}

void remapped(benchmark::State& state, Setup setup) {
    VarnexDistortion* map = makeDistortion(setup);
    walk(state, [&](ShadeContext& sc) { return map->EvalColor(sc); });
    map->DeleteMe();
}

void BM_RemappedNoise(benchmark::State& s) { remapped(s, Setup::Off); }
void BM_RemappedNoiseDistorted(benchmark::State& s) { remapped(s, Setup::Distorted); }
void BM_RemappedNoiseVariance(benchmark::State& s) { remapped(s, Setup::Variance); }

BENCHMARK(BM_NoiseAlone);
BENCHMARK(BM_RemappedNoise);
BENCHMARK(BM_RemappedNoiseDistorted);
BENCHMARK(BM_RemappedNoiseVariance);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
