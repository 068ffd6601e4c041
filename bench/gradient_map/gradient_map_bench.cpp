// The gradient map's EvalColor per sample through a shading context: the reset map ("UVW /
// XYZ", "Linear", two keys), to be set beside the bare shape and lookup of gradient_bench;
// "Normal" with the Fresnel fall-off; and "Random" by tile as the tile colour of a tile map,
// where each sample is a tile lookup, the wrapper with the tile number and the gradient's
// seeding and draw.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/ui.h"
#include "maps/gradient/VarnexGradient.h"
#include "maps/tile/VarnexTile.h"
#include "resources/plugin_module.h"
#include "bench/common/bench_sc.h"

namespace varnex {
namespace {

using bench::BenchSC;

void attachOnce() {
    static HostModule module;
    static const bool attached = (attachModule(&module, "VarnexNoise"), true);
    (void)attached;
}

template <class M>
M* create(ClassDesc2* cd) {
    attachOnce();
    return static_cast<M*>(cd->Create(FALSE));
}

void update(Texmap* map) {
    Interval v = FOREVER;
    map->Update(0, v);
}

// Samples walk u across the unit square of channel 1 with an irrational step.
template <class Eval>
void walkU(benchmark::State& state, VarnexGradient* map, Eval eval) {
    update(map);
    BenchSC sc;
    float u = 0.0f;
    for (auto _ : state) {
        sc.setUVW(1, Point3(u, 0.5f, 0.0f));
        sc.offerFrames();
        benchmark::DoNotOptimize(eval(sc));
        u += 0.0061803398f;
        if (u >= 1.0f) u -= 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void BM_LinearShape(benchmark::State& state) {
    auto* map = create<VarnexGradient>(GetVarnexGradientDesc());
    walkU(state, map, [&](ShadeContext& sc) { return map->EvalColor(sc); });
}

// The parts the linear shape's EvalColor is made of, called directly on the same map: the
// mapping query, the shape, the range and the key lookup.
void BM_LinearShapeParts(benchmark::State& state) {
    auto* map = create<VarnexGradient>(GetVarnexGradientDesc());
    walkU(state, map, [&](ShadeContext& sc) {
        Point3 p;
        map->mapping().MapPoint(sc, p);
        const std::optional<float> f = applyRange(gradientValue(kShapeLinear, p), map->range);
        return map->keys.colorAt(*f);
    });
}

void BM_NormalFresnel(benchmark::State& state) {
    auto* map = create<VarnexGradient>(GetVarnexGradientDesc());
    IParamBlock2* pb = map->GetParamBlockByID(gradient_params);
    pb->SetValue(gradmain::type, 0, kTypeNormal);
    pb->SetValue(gradmain::normalFunction, 0, kFallFresnel);
    update(map);
    BenchSC sc;
    sc.view = Point3(0, 0, -1);
    float a = 0.0f;
    for (auto _ : state) {
        sc.normal = Point3(std::sin(a), 0.0f, std::cos(a));
        sc.offerFrames();
        benchmark::DoNotOptimize(map->EvalColor(sc));
        a += 0.0061803398f;
        if (a >= 1.5f) a -= 1.5f;
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void BM_RandomByTileInATileMap(benchmark::State& state) {
    auto* tile = create<VarnexTile>(GetVarnexTileDesc());
    auto* gradient = create<VarnexGradient>(GetVarnexGradientDesc());
    IParamBlock2* pb = gradient->GetParamBlockByID(gradient_params);
    pb->SetValue(gradmain::type, 0, kTypeRandom);
    gradient->RenderBegin(0, 0);
    tile->SetSubTexmap(0, gradient);
    update(tile);
    BenchSC sc;
    float t = 0.0f;
    for (auto _ : state) {
        sc.setUVW(1, Point3(-80.0f + t, 30.0f - 0.37f * t, 0.0f));
        sc.offerFrames();
        t = t < 160.0f ? t + 0.0137f : 0.0f;
        benchmark::DoNotOptimize(tile->EvalColor(sc));
    }
    state.SetItemsProcessed(state.iterations());
    tile->DeleteMe();
}

BENCHMARK(BM_LinearShape);
BENCHMARK(BM_LinearShapeParts);
BENCHMARK(BM_NormalFresnel);
BENCHMARK(BM_RandomByTileInATileMap);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
