// Writes points and the C++ noise library's values at them, for the Python module's tests
// to compare bit for bit: the single-point forms of every gradient noise, every fractal type
// over every basis, and Worley distances under every metric. Points: the reference points of
// the noise tests, lattice points, cell edges and far points, then a spread of random ones.
//
// Output (little-endian): uint32 count N, then N x 4 float32 points, then for each record in
// the order below N float32 values (Worley: N x 4).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "noise/cellular_noise.h"
#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"

using namespace varnex;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: noise_points OUT\n");
        return 2;
    }
    std::vector<float> p;
    const float fixed[][4] = {{0.3f, 0.7f, 1.9f, 2.6f}, {-1.25f, 2.5f, -0.75f, 0.375f}, {0, 0, 0, 0},
                              {-2.0f, -0.0f, 17.0f, 256.0f}, {16777215.0f, 0.3f, -16777216.0f, 1e30f},
                              {std::numeric_limits<float>::infinity(), 0.5f, 0.5f, 0.5f},
                              {std::nanf(""), 1.5f, 2.5f, 3.5f}, {-200.625f, 73.25f, 5.5f, -9.125f}};
    for (const auto& f : fixed) p.insert(p.end(), f, f + 4);
    uint32_t s = 12345u;
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    while (p.size() < 4 * 3000) p.push_back((next() - 0.5f) * (p.size() % 8 < 4 ? 40.0f : 600.0f));
    const uint32_t n = static_cast<uint32_t>(p.size() / 4);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    std::fwrite(&n, 4, 1, out);
    std::fwrite(p.data(), 4, p.size(), out);
    std::vector<float> v(n);
    const auto record = [&](auto f) {
        for (uint32_t i = 0; i < n; ++i) v[i] = f(&p[4 * i]);
        std::fwrite(v.data(), 4, n, out);
    };
    record([](const float* q) { return perlin2D(q[0], q[1]); });
    record([](const float* q) { return perlin3D(q[0], q[1], q[2]); });
    record([](const float* q) { return perlin4D(q[0], q[1], q[2], q[3]); });
    record([](const float* q) { return simplex2D(q[0], q[1]); });
    record([](const float* q) { return simplex3D(q[0], q[1], q[2]); });
    record([](const float* q) { return simplex4D(q[0], q[1], q[2], q[3]); });
    // Every basis (the Worley one with spread 2, metric Manhattan, weights 1, -0.5) under every
    // fractal type, at 3.5 levels, lacunarity 2.1, H 0.6, offset 0.7, gain 2, phase 0.25;
    // unfiltered, then filtered at width 0.4.
    for (int width = 0; width < 2; ++width)
        for (int basis = 0; basis < 7; ++basis)
            for (int type = 0; type < 8; ++type) {
                NoiseParams P;
                P.noise_function = basis;
                P.fractalType = type;
                P.levels = 3.5f;
                P.fractalLacunarity = 2.1f;
                P.fractalH = 0.6f;
                P.fractalOffset = 0.7f;
                P.fractalGain = 2.0f;
                P.phase = 0.25f;
                P.worleySpread = 2.0f;
                P.worleyDistance = 2;
                P.wF1 = 1.0f;
                P.wF2 = -0.5f;
                P.wF3 = P.wF4 = 0.0f;
                rememberOctaveRatio(P);
                record([&](const float* q) {
                    const Point3 pt(q[0], q[1], q[2]);
                    return width ? fractalNoiseFiltered(pt, 0.4f, P) : fractalNoise(pt, P);
                });
            }
    for (int metric = 0; metric < 6; ++metric) {
        std::vector<float> w(4 * static_cast<size_t>(n));
        for (uint32_t i = 0; i < n; ++i) {
            const double q[3] = {p[4 * i], p[4 * i + 1], p[4 * i + 2]};
            double F[4];
            worleyDistances(q, 4, metric, F);
            for (int k = 0; k < 4; ++k) w[4 * i + k] = static_cast<float>(F[k]);
        }
        std::fwrite(w.data(), 4, w.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
