// The noise map's EvalColor per sample through a shading context: the defaults (Perlin 3D,
// no fractal) and fBm with 8 octaves, plain and filtered, and the bump.
#include <benchmark/benchmark.h>

#include "host/ui.h"
#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"
#include "common/map_support.h"
#include "maps/noise/VarnexNoise.h"
#include "resources/plugin_module.h"
#include "bench/common/bench_sc.h"

namespace varnex {
namespace {

using bench::BenchSC;

// The phase the 4D functions take as their fourth coordinate, in map and kernel alike.
constexpr float kPhase = 0.35f;

VarnexNoise* makeMap(int fractalType, float levels, int function = NOISE_PERLIN_3D) {
    static HostModule module;
    attachModule(&module, "VarnexNoise");
    auto* m = static_cast<VarnexNoise*>(GetVarnexNoiseDesc()->Create(FALSE));
    IParamBlock2* pb = m->GetParamBlockByID(noise_params);
    pb->SetValue(noisemain::fractalType, 0, fractalType);
    pb->SetValue(noisemain::levels, 0, levels);
    pb->SetValue(noisemain::noise_function, 0, function);
    pb->SetValue(noisemain::phase, 0, kPhase);
    Interval v = FOREVER;
    m->Update(0, v);
    return m;
}

// Samples walk a line through texture space so that successive points fall in new cells; the
// walk turns back within 200 units, so that the noise never leaves the range where it has
// detail.
void evalColor(benchmark::State& state, int fractalType, float levels, bool filtered,
               int function = NOISE_PERLIN_3D) {
    VarnexNoise* map = makeMap(fractalType, levels, function);
    BenchSC sc;
    sc.filterMaps = filtered ? TRUE : FALSE;
    sc.dPdx = Point3(0.05f, 0, 0);
    sc.dPdy = Point3(0, 0.05f, 0);
    float t = 0.0f;
    for (auto _ : state) {
        sc.p = Point3(7.5f + t, 17.5f - 0.7f * t, 47.5f + 0.3f * t);
        sc.offerFrames();
        t = t < 200.0f ? t + 1.37f : 0.0f;
        benchmark::DoNotOptimize(map->EvalColor(sc));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void evalBump(benchmark::State& state, int fractalType, float levels) {
    VarnexNoise* map = makeMap(fractalType, levels);
    BenchSC sc;
    float t = 0.0f;
    for (auto _ : state) {
        sc.p = Point3(7.5f + t, 17.5f - 0.7f * t, 47.5f + 0.3f * t);
        sc.offerFrames();
        t = t < 200.0f ? t + 1.37f : 0.0f;
        benchmark::DoNotOptimize(map->EvalNormalPerturb(sc));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

// The bare kernels the two unfiltered workloads wrap, on the same walk, to show what the map
// adds around them.
template <class F>
void kernelAlone(benchmark::State& state, F f) {
    float t = 0.0f;
    for (auto _ : state) {
        const Point3 p(7.5f + t, 17.5f - 0.7f * t, 47.5f + 0.3f * t);
        t = t < 200.0f ? t + 1.37f : 0.0f;
        benchmark::DoNotOptimize(f(p));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_perlin3DAlone(benchmark::State& s) {
    kernelAlone(s, [](const Point3& p) { return perlin3D(p.x, p.y, p.z); });
}
// The other gradient functions alone, at the point the map hands them (divided by its size).
void BM_perlin2DAlone(benchmark::State& s) {
    kernelAlone(s, [](const Point3& p) { return perlin2D(p.x * (1.0f / 25.0f), p.y * (1.0f / 25.0f)); });
}
void BM_simplex2DAlone(benchmark::State& s) {
    kernelAlone(s, [](const Point3& p) { return simplex2D(p.x * (1.0f / 25.0f), p.y * (1.0f / 25.0f)); });
}
void BM_perlin4DAlone(benchmark::State& s) {
    kernelAlone(s, [](const Point3& p) {
        const Point3 q = p * (1.0f / 25.0f);
        return perlin4D(q.x, q.y, q.z, kPhase);
    });
}
void BM_simplex4DAlone(benchmark::State& s) {
    kernelAlone(s, [](const Point3& p) {
        const Point3 q = p * (1.0f / 25.0f);
        return simplex4D(q.x, q.y, q.z, kPhase);
    });
}
void BM_fractalNoiseFbm8Alone(benchmark::State& s) {
    NoiseParams P;
    P.fractalType = FRACTAL_FBM;
    P.levels = 8.0f;
    rememberOctaveRatio(P);  // as the map does at Update
    kernelAlone(s, [&P](const Point3& p) { return fractalNoise(p, P); });
}

// The bump's noise alone: the sample's point and its three steps along a tilted basis, their
// noise (with its octaves) taken together as EvalNormalPerturb takes it.
void bumpNoiseAlone(benchmark::State& state, int fractalType, float levels, int function = NOISE_PERLIN_3D) {
    NoiseParams P;
    P.noise_function = function;
    P.phase = kPhase;
    P.fractalType = fractalType;
    P.levels = levels;
    rememberOctaveRatio(P);
    const Point3 basis[3] = {Normalize(Point3(1.0f, 0.2f, -0.1f)), Normalize(Point3(-0.2f, 1.0f, 0.3f)),
                             Normalize(Point3(0.1f, -0.3f, 1.0f))};
    float t = 0.0f;
    for (auto _ : state) {
        const Point3 p(7.5f + t, 17.5f - 0.7f * t, 47.5f + 0.3f * t);
        t = t < 200.0f ? t + 1.37f : 0.0f;
        const Point3 at[4] = {p, p + basis[0] * kBumpStep, p + basis[1] * kBumpStep, p + basis[2] * kBumpStep};
        float values[4];
        noiseValues(at, 4, P, values);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_bumpNoiseDefaultsAlone(benchmark::State& s) { bumpNoiseAlone(s, FRACTAL_NONE, 3.0f); }
void BM_bumpNoiseFbm8Alone(benchmark::State& s) { bumpNoiseAlone(s, FRACTAL_FBM, 8.0f); }
// The same over Simplex 4D, the animated noise's.
void BM_bumpNoiseSimplex4DAlone(benchmark::State& s) { bumpNoiseAlone(s, FRACTAL_NONE, 3.0f, NOISE_SIMPLEX_4D); }
void BM_bumpNoiseSimplex4DFbm8Alone(benchmark::State& s) { bumpNoiseAlone(s, FRACTAL_FBM, 8.0f, NOISE_SIMPLEX_4D); }

// The floor under the map: its mapping query through the sample's offered data (Object XYZ,
// as the map's defaults) and the noise of the point divided by the size, nothing else.
template <class F>
void queryThenKernel(benchmark::State& state, F f) {
    VarnexNoise* map = makeMap(FRACTAL_NONE, 3.0f);
    BenchSC sc;
    sc.filterMaps = FALSE;
    float t = 0.0f;
    for (auto _ : state) {
        sc.p = Point3(7.5f + t, 17.5f - 0.7f * t, 47.5f + 0.3f * t);
        sc.offerFrames();
        t = t < 200.0f ? t + 1.37f : 0.0f;
        Point3 p;
        map->mapping().MapPointAsDerivs(sc, p);
        benchmark::DoNotOptimize(f(p * (1.0f / 25.0f)));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void BM_queryThenPerlin3D(benchmark::State& s) {
    queryThenKernel(s, [](const Point3& p) { return perlin3D(p.x, p.y, p.z); });
}
void BM_queryThenFractalNoiseFbm8(benchmark::State& s) {
    NoiseParams P;
    P.fractalType = FRACTAL_FBM;
    P.levels = 8.0f;
    rememberOctaveRatio(P);
    queryThenKernel(s, [&P](const Point3& p) { return fractalNoise(p, P); });
}

void BM_EvalColorDefaults(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, false); }
void BM_EvalColorDefaultsFiltered(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, true); }
void BM_EvalColorFbm8(benchmark::State& s) { evalColor(s, FRACTAL_FBM, 8.0f, false); }
void BM_EvalColorFbm8Filtered(benchmark::State& s) { evalColor(s, FRACTAL_FBM, 8.0f, true); }
// The map's defaults with each of the other gradient functions.
void BM_EvalColorPerlin2D(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, false, NOISE_PERLIN_2D); }
void BM_EvalColorSimplex2D(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, false, NOISE_SIMPLEX_2D); }
void BM_EvalColorPerlin4D(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, false, NOISE_PERLIN_4D); }
void BM_EvalColorSimplex4D(benchmark::State& s) { evalColor(s, FRACTAL_NONE, 3.0f, false, NOISE_SIMPLEX_4D); }
void BM_EvalColorSimplex4DFbm8(benchmark::State& s) { evalColor(s, FRACTAL_FBM, 8.0f, false, NOISE_SIMPLEX_4D); }
void BM_EvalNormalPerturbDefaults(benchmark::State& s) { evalBump(s, FRACTAL_NONE, 3.0f); }
void BM_EvalNormalPerturbFbm8(benchmark::State& s) { evalBump(s, FRACTAL_FBM, 8.0f); }

BENCHMARK(BM_perlin3DAlone);
BENCHMARK(BM_fractalNoiseFbm8Alone);
BENCHMARK(BM_perlin2DAlone);
BENCHMARK(BM_simplex2DAlone);
BENCHMARK(BM_perlin4DAlone);
BENCHMARK(BM_simplex4DAlone);
BENCHMARK(BM_bumpNoiseDefaultsAlone);
BENCHMARK(BM_bumpNoiseFbm8Alone);
BENCHMARK(BM_bumpNoiseSimplex4DAlone);
BENCHMARK(BM_bumpNoiseSimplex4DFbm8Alone);
BENCHMARK(BM_queryThenPerlin3D);
BENCHMARK(BM_queryThenFractalNoiseFbm8);
BENCHMARK(BM_EvalColorDefaults);
BENCHMARK(BM_EvalColorDefaultsFiltered);
BENCHMARK(BM_EvalColorFbm8);
BENCHMARK(BM_EvalColorFbm8Filtered);
BENCHMARK(BM_EvalColorPerlin2D);
BENCHMARK(BM_EvalColorSimplex2D);
BENCHMARK(BM_EvalColorPerlin4D);
BENCHMARK(BM_EvalColorSimplex4D);
BENCHMARK(BM_EvalColorSimplex4DFbm8);
BENCHMARK(BM_EvalNormalPerturbDefaults);
BENCHMARK(BM_EvalNormalPerturbFbm8);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
