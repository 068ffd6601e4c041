// Nanoseconds per sample of the noise functions over a fixed set of random points: each
// benchmark iteration evaluates one point, so the reported time is the cost of one sample.
// libnoise's Perlin and Voronoi modules run on the same points for comparison.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "noise/cellular_noise.h"
#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"

#ifdef VARNEX_BENCH_LIBNOISE
#include <libnoise/noise.h>
#endif

namespace {

constexpr int kPointCount = 4096;  // a power of two, so the index wraps with a mask

struct Points {
    std::array<Point3, kPointCount> p;
    std::array<float, kPointCount> w;
};

// Points in -100..100 from a fixed linear congruential sequence: the same set on every run,
// spread over many cells so that table lookups and branches see realistic data.
const Points& points() {
    static const Points pts = [] {
        Points r{};
        uint32_t s = 12345u;
        const auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return static_cast<float>(s >> 8) / 16777216.0f * 200.0f - 100.0f;
        };
        for (int i = 0; i < kPointCount; ++i) {
            const float x = next(), y = next(), z = next();
            r.p[i] = Point3(x, y, z);
            r.w[i] = next();
        }
        return r;
    }();
    return pts;
}

// The fastest of the repetitions: on a shared machine the other statistics mostly measure
// the neighbours.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <class F>
void perSample(benchmark::State& state, F f) {
    const Points& pts = points();
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(pts.p[i], pts.w[i]));
        i = (i + 1) & (kPointCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_perlin3D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::perlin3D(p.x, p.y, p.z); });
}
BENCHMARK(BM_perlin3D)->ComputeStatistics("min", fastest);

// The reference forms that the single-point vector forms are checked against.
void BM_perlin3DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::scalar::perlin3D(p.x, p.y, p.z); });
}
BENCHMARK(BM_perlin3DReference)->ComputeStatistics("min", fastest);

void BM_simplex3DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::scalar::simplex3D(p.x, p.y, p.z); });
}
BENCHMARK(BM_simplex3DReference)->ComputeStatistics("min", fastest);

// The batch forms over blocks of the same points; "points" tells bench/compare to divide.
template <int kBlock = 256, class Batch>
void batchOfPoints(benchmark::State& state, Batch batch) {
    static const auto soa = [] {
        std::array<std::array<float, kPointCount>, 3> r{};
        for (int i = 0; i < kPointCount; ++i) {
            r[0][i] = points().p[i].x;
            r[1][i] = points().p[i].y;
            r[2][i] = points().p[i].z;
        }
        return r;
    }();
    std::array<float, kBlock> out{};
    int i = 0;
    for (auto _ : state) {
        batch(&soa[0][i], &soa[1][i], &soa[2][i], out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        i = (i + kBlock) & (kPointCount - 1);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(varnex::noiseVectorTarget());
    state.counters["points"] = kBlock;
}

void BM_perlin3DBatch(benchmark::State& state) {
    batchOfPoints(state, [](const float* x, const float* y, const float* z, float* o, std::size_t n) {
        varnex::perlin3D(x, y, z, o, n);
    });
}
BENCHMARK(BM_perlin3DBatch)->ComputeStatistics("min", fastest);

// Eight points per call: the call an 8-octave fractal makes.
void BM_perlin3DBatch8(benchmark::State& state) {
    batchOfPoints<8>(state, [](const float* x, const float* y, const float* z, float* o, std::size_t n) {
        varnex::perlin3D(x, y, z, o, n);
    });
}
BENCHMARK(BM_perlin3DBatch8)->ComputeStatistics("min", fastest);

void BM_simplex3DBatch(benchmark::State& state) {
    batchOfPoints(state, [](const float* x, const float* y, const float* z, float* o, std::size_t n) {
        varnex::simplex3D(x, y, z, o, n);
    });
}
BENCHMARK(BM_simplex3DBatch)->ComputeStatistics("min", fastest);

void BM_simplex3D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::simplex3D(p.x, p.y, p.z); });
}
BENCHMARK(BM_simplex3D)->ComputeStatistics("min", fastest);

// The 2D and 4D single points, which the wood map takes for its rings and grain.
void BM_perlin2D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::perlin2D(p.x, p.y); });
}
BENCHMARK(BM_perlin2D)->ComputeStatistics("min", fastest);

void BM_simplex2D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::simplex2D(p.x, p.y); });
}
BENCHMARK(BM_simplex2D)->ComputeStatistics("min", fastest);

void BM_perlin4D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float w) { return varnex::perlin4D(p.x, p.y, p.z, w); });
}
BENCHMARK(BM_perlin4D)->ComputeStatistics("min", fastest);

void BM_simplex4D(benchmark::State& state) {
    perSample(state, [](const Point3& p, float w) { return varnex::simplex4D(p.x, p.y, p.z, w); });
}
BENCHMARK(BM_simplex4D)->ComputeStatistics("min", fastest);

// Their reference forms, which the single-point vector forms are checked against.
void BM_perlin2DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::scalar::perlin2D(p.x, p.y); });
}
BENCHMARK(BM_perlin2DReference)->ComputeStatistics("min", fastest);

void BM_simplex2DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) { return varnex::scalar::simplex2D(p.x, p.y); });
}
BENCHMARK(BM_simplex2DReference)->ComputeStatistics("min", fastest);

void BM_perlin4DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float w) { return varnex::scalar::perlin4D(p.x, p.y, p.z, w); });
}
BENCHMARK(BM_perlin4DReference)->ComputeStatistics("min", fastest);

void BM_simplex4DReference(benchmark::State& state) {
    perSample(state, [](const Point3& p, float w) { return varnex::scalar::simplex4D(p.x, p.y, p.z, w); });
}
BENCHMARK(BM_simplex4DReference)->ComputeStatistics("min", fastest);

// F1..F4 under metric state.range(0).
void BM_worleyDistances(benchmark::State& state) {
    const int metric = static_cast<int>(state.range(0));
    constexpr const char* kNames[] = {"Linear", "Square", "Manhattan", "Chebychev", "Minkovsky 0.5", "Minkovsky 4"};
    state.SetLabel(kNames[metric]);
    perSample(state, [metric](const Point3& p, float) {
        const double point[3] = {p.x, p.y, p.z};
        double F[4];
        varnex::worleyDistances(point, 4, metric, F);
        return F[0] + F[3];
    });
}
BENCHMARK(BM_worleyDistances)->ComputeStatistics("min", fastest)->DenseRange(0, 5);

// F1 and F2 under "Linear": the count the noise map's two-weight cell patterns search for.
void BM_worleyDistances2(benchmark::State& state) {
    const int metric = static_cast<int>(state.range(0));
    perSample(state, [metric](const Point3& p, float) {
        const double point[3] = {p.x, p.y, p.z};
        double F[2];
        varnex::worleyDistances(point, 2, metric, F);
        return F[0] + F[1];
    });
}
BENCHMARK(BM_worleyDistances2)->ComputeStatistics("min", fastest)->Arg(0);

// The same through the cube-by-cube search that the vector search is checked against.
void BM_worleyDistances2CubeByCube(benchmark::State& state) {
    varnex::forceScalarNoise(true);
    BM_worleyDistances2(state);
    varnex::forceScalarNoise(false);
}
BENCHMARK(BM_worleyDistances2CubeByCube)->ComputeStatistics("min", fastest)->Arg(0);

// The eight octaves' basis noise of an 8-octave fBm in one call, without the combination.
void BM_perlin3DOctaves8(benchmark::State& state) {
    perSample(state, [](const Point3& p, float) {
        float out[16], widths[16];
        varnex::perlin3DOctaves(p.x, p.y, p.z, 0.0f, 2.0f, true, 8, out, widths);
        return out[0] + out[7];
    });
}
BENCHMARK(BM_perlin3DOctaves8)->ComputeStatistics("min", fastest);

void BM_fractalNoise_fBm8(benchmark::State& state) {
    varnex::NoiseParams P;
    P.noise_function = 1;  // "Perlin 3D"
    P.fractalType = 3;     // "fBm"
    P.levels = 8;
    varnex::rememberOctaveRatio(P);  // the amplitude ratio worked out once, as the map does
    perSample(state, [&P](const Point3& p, float) { return varnex::fractalNoise(p, P); });
}
BENCHMARK(BM_fractalNoise_fBm8)->ComputeStatistics("min", fastest);

// The same over blocks of points, octave by octave ("points" tells bench/compare to divide).
void BM_fractalNoise_fBm8Batch(benchmark::State& state) {
    static const varnex::NoiseParams P = [] {
        varnex::NoiseParams p;
        p.noise_function = 1;  // "Perlin 3D"
        p.fractalType = 3;     // "fBm"
        p.levels = 8;
        varnex::rememberOctaveRatio(p);
        return p;
    }();
    batchOfPoints(state, [](const float* x, const float* y, const float* z, float* o, std::size_t n) {
        varnex::fractalNoise(x, y, z, o, n, P);
    });
}
BENCHMARK(BM_fractalNoise_fBm8Batch)->ComputeStatistics("min", fastest);

// The same with a lacunarity that rounds: the octave points formed one from the other.
void BM_fractalNoise_fBm8Lacunarity2_1(benchmark::State& state) {
    varnex::NoiseParams P;
    P.noise_function = 1;  // "Perlin 3D"
    P.fractalType = 3;     // "fBm"
    P.levels = 8;
    P.fractalLacunarity = 2.1f;
    varnex::rememberOctaveRatio(P);  // the amplitude ratio worked out once, as the map does
    perSample(state, [&P](const Point3& p, float) { return varnex::fractalNoise(p, P); });
}
BENCHMARK(BM_fractalNoise_fBm8Lacunarity2_1)->ComputeStatistics("min", fastest);

// 8-octave fBm over the 2D and 4D bases, the 4D ones at a phase (the animated noise).
void fBm8Over(benchmark::State& state, int function) {
    varnex::NoiseParams P;
    P.noise_function = function;
    P.fractalType = 3;  // "fBm"
    P.levels = 8;
    P.phase = 0.35f;
    varnex::rememberOctaveRatio(P);
    perSample(state, [&P](const Point3& p, float) { return varnex::fractalNoise(p, P); });
}
void BM_fractalNoise_fBm8Perlin2D(benchmark::State& state) { fBm8Over(state, 0); }
BENCHMARK(BM_fractalNoise_fBm8Perlin2D)->ComputeStatistics("min", fastest);
void BM_fractalNoise_fBm8Simplex2D(benchmark::State& state) { fBm8Over(state, 3); }
BENCHMARK(BM_fractalNoise_fBm8Simplex2D)->ComputeStatistics("min", fastest);
void BM_fractalNoise_fBm8Perlin4D(benchmark::State& state) { fBm8Over(state, 2); }
BENCHMARK(BM_fractalNoise_fBm8Perlin4D)->ComputeStatistics("min", fastest);
void BM_fractalNoise_fBm8Simplex4D(benchmark::State& state) { fBm8Over(state, 5); }
BENCHMARK(BM_fractalNoise_fBm8Simplex4D)->ComputeStatistics("min", fastest);

// The 4D and 2D forms of one vector target forced for the run, then the best one chosen
// again: what a machine without AVX-512 (AVX2) or without its byte permutes (AVX3) gets, and
// SSE4, which runs the reference forms, beside them in the same run. The argument is the
// target's bit (HWY_AVX3_DL 128, HWY_AVX3 256, HWY_AVX2 512, HWY_SSE4 2048); the label names it.
template <class F>
void onTarget(benchmark::State& state, F f) {
    const int64_t target = state.range(0);
    if ((hwy::SupportedTargets() & target) == 0) {
        state.SkipWithError("target not supported here");
        return;
    }
    hwy::SetSupportedTargetsForTest(target);
    varnex::chooseNoiseTarget();
    state.SetLabel(varnex::noiseVectorTarget());
    f(state);
    hwy::SetSupportedTargetsForTest(0);
    varnex::chooseNoiseTarget();
}
void targets(benchmark::internal::Benchmark* b) {
    for (int64_t t : {int64_t{HWY_SSE4}, int64_t{HWY_AVX2}, int64_t{HWY_AVX3}, int64_t{HWY_AVX3_DL}}) b->Arg(t);
    b->ArgName("target")->ComputeStatistics("min", fastest);
}
void BM_perlin4DOnTarget(benchmark::State& state) { onTarget(state, BM_perlin4D); }
BENCHMARK(BM_perlin4DOnTarget)->Apply(targets);
void BM_simplex4DOnTarget(benchmark::State& state) { onTarget(state, BM_simplex4D); }
BENCHMARK(BM_simplex4DOnTarget)->Apply(targets);
void BM_fractalNoise_fBm8Perlin4DOnTarget(benchmark::State& state) { onTarget(state, BM_fractalNoise_fBm8Perlin4D); }
BENCHMARK(BM_fractalNoise_fBm8Perlin4DOnTarget)->Apply(targets);
void BM_fractalNoise_fBm8Simplex4DOnTarget(benchmark::State& state) { onTarget(state, BM_fractalNoise_fBm8Simplex4D); }
BENCHMARK(BM_fractalNoise_fBm8Simplex4DOnTarget)->Apply(targets);
void BM_fractalNoise_fBm8Perlin2DOnTarget(benchmark::State& state) { onTarget(state, BM_fractalNoise_fBm8Perlin2D); }
BENCHMARK(BM_fractalNoise_fBm8Perlin2DOnTarget)->Apply(targets);

#ifdef VARNEX_BENCH_LIBNOISE
void libnoisePerlin(benchmark::State& state, int octaves) {
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(octaves);
    perSample(state, [&perlin](const Point3& p, float) { return perlin.GetValue(p.x, p.y, p.z); });
}

void BM_libnoise_Perlin_1octave(benchmark::State& state) { libnoisePerlin(state, 1); }
BENCHMARK(BM_libnoise_Perlin_1octave)->ComputeStatistics("min", fastest);

void BM_libnoise_Perlin_8octaves(benchmark::State& state) { libnoisePerlin(state, 8); }
BENCHMARK(BM_libnoise_Perlin_8octaves)->ComputeStatistics("min", fastest);

void BM_libnoise_Voronoi(benchmark::State& state) {
    noise::module::Voronoi voronoi;
    perSample(state, [&voronoi](const Point3& p, float) { return voronoi.GetValue(p.x, p.y, p.z); });
}
BENCHMARK(BM_libnoise_Voronoi)->ComputeStatistics("min", fastest);
#endif

}  // namespace

BENCHMARK_MAIN();
