// The C++ batch entry point's time on given points: perlin3D (or simplex3D) over coordinate
// arrays x, y, z, on one thread, the fastest of R runs. The points come from a file of N x 3
// float32 (x, y, z per point), as the Python benchmark writes them; they are split into the
// three arrays the entry point takes before timing. Prints the seconds of the fastest run
// and a checksum of the values' bits.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "noise/noise_batch.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: python_batch_reference perlin3d|simplex3d POINTS RUNS\n");
        return 2;
    }
    const std::string fn = argv[1];
    std::FILE* in = std::fopen(argv[2], "rb");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<float> p;
    float buf[3 * 4096];
    size_t got;
    while ((got = std::fread(buf, sizeof(float), 3 * 4096, in)) > 0) p.insert(p.end(), buf, buf + got);
    std::fclose(in);
    const size_t n = p.size() / 3;
    std::vector<float> x(n), y(n), z(n), out(n);
    for (size_t i = 0; i < n; ++i) x[i] = p[3 * i], y[i] = p[3 * i + 1], z[i] = p[3 * i + 2];
    const int runs = std::max(1, std::atoi(argv[3]));
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (fn == "simplex3d") varnex::simplex3D(x.data(), y.data(), z.data(), out.data(), n);
        else varnex::perlin3D(x.data(), y.data(), z.data(), out.data(), n);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    uint64_t sum = 0;
    for (float v : out) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        sum = sum * 1000003u + b;
    }
    std::printf("%.9f %llu\n", best, static_cast<unsigned long long>(sum));
    return 0;
}
