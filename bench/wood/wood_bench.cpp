// Cost of one wood pattern sample, unfiltered and filtered (4 x 4 super-samples), with the
// wood map's default parameters over points spread through texture space.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "maps/wood/wood_pattern.h"

namespace {

using varnex::WoodParams;

WoodParams mapDefaults(int woodType) {
    return WoodParams{
        .woodType = woodType,
        .randomSeed = 12.345f,
        .samples = 4,
        .treshLow = 0.3f,
        .treshHigh = 1.0f,
        .skew = 0.75f,
        .widthVariation = 0.5f,
        .gainVariation = 0.75f,
        .trunkStr = 1.0f,
        .trunkFreq = 0.04f,
        .radialStr = 0.25f,
        .radialFreq = 0.1f,
        .radialZ = 0.01f,
        .angleStr = 0.1f,
        .angleFreq = 1.0f,
        .angleRad = 15.0f,
    };
}

struct Footprint { Point3 p, dPdx, dPdy; };

// A scene of a few units seen at wood size 3: texture-space points within +-10, and
// per-pixel footprints of about a hundredth of a unit.
const std::vector<Footprint>& footprints() {
    static const std::vector<Footprint> pts = [] {
        std::mt19937 gen(42);
        std::uniform_real_distribution<float> pos(-10.0f, 10.0f), der(-0.01f, 0.01f);
        std::vector<Footprint> v(4096);
        for (Footprint& f : v) {
            f.p = {pos(gen), pos(gen), pos(gen)};
            f.dPdx = {der(gen), der(gen), der(gen)};
            f.dPdy = {der(gen), der(gen), der(gen)};
        }
        return v;
    }();
    return pts;
}

void BM_woodValue(benchmark::State& state) {
    const WoodParams wp = mapDefaults(static_cast<int>(state.range(0)));
    const auto& pts = footprints();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnex::woodValue(pts[i].p, wp));
        i = (i + 1) & (pts.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_woodValueFiltered(benchmark::State& state) {
    const WoodParams wp = mapDefaults(static_cast<int>(state.range(0)));
    const auto& pts = footprints();
    size_t i = 0;
    for (auto _ : state) {
        const Footprint& f = pts[i];
        benchmark::DoNotOptimize(varnex::woodValueFiltered(f.p, f.dPdx, f.dPdy, wp));
        i = (i + 1) & (pts.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The argument is the wood type; 0 (radial) is the map's default.
BENCHMARK(BM_woodValue)->DenseRange(0, 3);
BENCHMARK(BM_woodValueFiltered)->DenseRange(0, 3);

BENCHMARK_MAIN();
