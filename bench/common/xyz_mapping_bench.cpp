// Cost of one mapping query per sample: the fixed transform, and the random transform that is
// rebuilt per query when variance is on, through a context that offers the sample's plain
// data as the renderer does; and the fixed transform through the context's calls, as a
// wrapping context (a tile's sub-map) is asked.
#include <benchmark/benchmark.h>

#include "common/xyz_mapping.h"
#include "tests/common/fake_sc.h"

namespace {

using varnex::XYZMapping;

XYZMapping makeMapping(bool variance) {
    XYZMapping m;
    m.type = varnex::XYZ_OBJECT;
    m.offset = {1, 2, 3};
    m.angle = {0.3f, 0.5f, 0.7f};
    m.size = {2, 4, 8};
    if (variance) {
        m.offsetVar = {1, 1, 1};
        m.angleVar = {0.2f, 0.2f, 0.2f};
        m.sizeVar = {0.5f, 0.5f, 0.5f};
        m.lock = 0;
    }
    m.buildTransform();
    return m;
}

void runDerivs(benchmark::State& state, bool variance, bool offered = true) {
    const XYZMapping m = makeMapping(variance);
    varnex::fake::FakeSC sc;
    sc.dPdx = {0.01f, 0, 0};
    sc.dPdy = {0, 0.01f, 0};
    sc.p = {0.0f, 0.5f, -0.25f};
    if (offered) sc.offerFrames();
    float x = 0;
    for (auto _ : state) {
        // Only the point's x changes from sample to sample, in the point and in its offered
        // copy, each written on its own: copying sc.p back out of memory just after writing it
        // read an 8-byte word across the two stores that had just written it, which the
        // processor cannot forward, and timed that stall of this loop (about 10 ns) with the
        // query.
        sc.p.x = x;
        sc.frames.p.x = x;
        x += 0.001f;
        Point3 p, dx, dy;
        benchmark::DoNotOptimize(m.MapPointDerivs(sc, p, dx, dy));
        benchmark::DoNotOptimize(p);
    }
}

void BM_MapPointDerivsFixed(benchmark::State& s) { runDerivs(s, false); }
void BM_MapPointDerivsVariance(benchmark::State& s) { runDerivs(s, true); }
void BM_MapPointDerivsFixedThroughCalls(benchmark::State& s) { runDerivs(s, false, false); }

BENCHMARK(BM_MapPointDerivsFixed);
BENCHMARK(BM_MapPointDerivsVariance);
BENCHMARK(BM_MapPointDerivsFixedThroughCalls);

}  // namespace

BENCHMARK_MAIN();
