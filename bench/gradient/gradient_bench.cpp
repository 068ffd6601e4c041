// The gradient's key model: colorAt and evalKeys (with stand-in key textures) over 2, 16 and
// 256 keys, whose bisection makes the cost grow with the logarithm of the count; the rebuild
// of 256 keys (clear, 256 settings and the stable sort); and the bare linear shape with its
// lookup, the floor the map's evaluation is measured against.
#include <benchmark/benchmark.h>

#include <vector>

#include "maps/gradient/gradient_keys.h"
#include "maps/gradient/gradient_sources.h"

namespace varnex {
namespace {

// Two end keys and n - 2 free keys spread in a shuffled order, every fourth with a texture.
std::vector<GradientKey> entries(int n) {
    std::vector<GradientKey> e = {{0, AColor(0, 0, 0, 1)}, {1, AColor(1, 1, 1, 1)}};
    for (int i = 2; i < n; ++i) {
        const float p = static_cast<float>((i * 37) % n) / static_cast<float>(n);
        e.push_back({p, AColor(p, 1 - p, 0.5f, 1), i % 4 == 0 ? reinterpret_cast<Texmap*>(0x40) : nullptr});
    }
    return e;
}

GradientMap model(int n, int interpolation = kInterpLinear) {
    GradientMap m;
    const std::vector<GradientKey> e = entries(n);
    m.rebuild(interpolation, e);
    return m;
}

// Positions walk the ramp with an irrational step so that every bracket is visited.
template <class Lookup>
void walk(benchmark::State& state, Lookup lookup) {
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(x));
        x += 0.0061803398f;
        if (x >= 1.0f) x -= 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ColorAt(benchmark::State& state) {
    const GradientMap m = model(static_cast<int>(state.range(0)));
    walk(state, [&](float x) { return m.colorAt(x); });
}

void BM_EvalKeys(benchmark::State& state) {
    const GradientMap m = model(static_cast<int>(state.range(0)), kInterpSmooth);
    const AColor tex(0.2f, 0.4f, 0.6f, 1.0f);
    walk(state, [&](float x) { return m.evalKeys(x, [&](Texmap*) { return tex; }); });
}

void BM_Rebuild256(benchmark::State& state) {
    const std::vector<GradientKey> e = entries(256);
    GradientMap m;
    for (auto _ : state) {
        m.rebuild(kInterpLinear, e);
        benchmark::DoNotOptimize(m.keyCount());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LinearShapeAndColorAt(benchmark::State& state) {
    const GradientMap m = model(2);
    float u = 0.0f;
    for (auto _ : state) {
        const float v = gradientValue(kShapeLinear, Point3(u, 0.5f, 0.0f));
        benchmark::DoNotOptimize(m.colorAt(v));
        u += 0.0061803398f;
        if (u >= 1.0f) u -= 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ColorAt)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_EvalKeys)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_Rebuild256);
BENCHMARK(BM_LinearShapeAndColorAt);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
