// Worley cellular noise. Feature points are scattered in the unit cubes of space scaled by
// 0.39815, seeded by the cube coordinates alone; the search runs in double.
#include "noise/cellular_noise.h"

#include <cmath>
#include <cstdint>

#include "noise/cellular_search.h"
#include "noise/noise_batch.h"

namespace varnex {

namespace {

using namespace cellular;

template <int Metric>
inline double distance(double dx, double dy, double dz) {
    if constexpr (Metric == kLinear) {
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    } else if constexpr (Metric == kSquare) {
        return dx * dx + dy * dy + dz * dz;
    } else if constexpr (Metric == kManhattan) {
        return std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
    } else if constexpr (Metric == kChebychev) {
        const double ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
        const double m = ax > ay ? ax : ay;
        return m > az ? m : az;
    } else if constexpr (Metric == kMinkovsky05) {
        const double s = std::sqrt(std::fabs(dx)) + std::sqrt(std::fabs(dy)) + std::sqrt(std::fabs(dz));
        return s * s;
    } else {
        const double x2 = dx * dx, y2 = dy * dy, z2 = dz * dz;
        return std::sqrt(std::sqrt(x2 * x2 + y2 * y2 + z2 * z2));
    }
}

// Adds the feature points of cube (x, y, z) to the sorted list F; a distance equal to a kept
// one goes behind it.
template <int Metric, int count>
inline void visitCube(int x, int y, int z, const double a[3], double* F) {
    uint32_t s = cubeSeed(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
    const int n = poissonCount[s >> 24];
    s = nextSeed(s);
    for (int j = 0; j < n; ++j) {
        s = nextSeed(s);
        const double fx = (s + 0.5) / kTwoTo32;
        s = nextSeed(s);
        const double fy = (s + 0.5) / kTwoTo32;
        s = nextSeed(s);
        const double fz = (s + 0.5) / kTwoTo32;
        s = nextSeed(s);
        const double m = distance<Metric>(x + fx - a[0], y + fy - a[1], z + fz - a[2]);
        if (m < F[count - 1]) {
            int slot = count - 1;
            while (slot > 0 && m < F[slot - 1]) {
                F[slot] = F[slot - 1];
                --slot;
            }
            F[slot] = m;
        }
    }
}

// Instantiated per metric and count, so that the kept distances stay in registers and the
// insertion unrolls.
template <int Metric, int count>
void search(const double point[3], double* out) {
    double F[count];
    for (int i = 0; i < count; ++i) F[i] = kFarAway;
    const double a[3] = {point[0] * kScale, point[1] * kScale, point[2] * kScale};
    const int X = cubeFloor(a[0]), Y = cubeFloor(a[1]), Z = cubeFloor(a[2]);
    visitCube<Metric, count>(X, Y, Z, a, F);
    // Per axis, the squared distance to the face that a neighbour at offset -1, 0 or +1
    // shares with the centre cube (the lower face, none, the upper face), looked up by the
    // offset plus 1: the bound is three loads and adds, where picking the terms by the offsets'
    // signs cost three times the instructions and a branch per term.
    double face[3][3];
    const int cube[3] = {X, Y, Z};
    for (int k = 0; k < 3; ++k) {
        const double f = a[k] - cube[k];
        face[k][0] = f * f;
        face[k][1] = 0.0;
        face[k][2] = (1.0 - f) * (1.0 - f);
    }
    for (const auto& o : kNeighbours) {
        double bound = 0.0;
        for (int k = 0; k < 3; ++k) bound += face[k][o[k] + 1];
        if (F[count - 1] > bound) visitCube<Metric, count>(X + o[0], Y + o[1], Z + o[2], a, F);
    }
    // The square root is taken under every metric, "Linear" included.
    for (int i = 0; i < count; ++i) out[i] = std::sqrt(F[i]) * kInverseScale;
}

template <int Metric>
void searchCount(const double point[3], int count, double* F) {
    switch (count) {
        case 1: search<Metric, 1>(point, F); break;
        case 2: search<Metric, 2>(point, F); break;
        case 3: search<Metric, 3>(point, F); break;
        default: search<Metric, 4>(point, F); break;
    }
}

}  // namespace

// A metric outside 0..5 searches as "Linear"; a count above 4 is cut to 4 and one below 1
// fills nothing. A point with a coordinate that is not finite, and every point while the
// scalar noise is forced, takes the cube-by-cube search.
void worleyDistances(const double point[3], int count, int metric, double* F) {
    if (count < 1) return;
    if (count > 4) count = 4;
    if (metric < kLinear || metric > kMinkovsky4) metric = kLinear;
    if (std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]) && !scalarNoiseForced() &&
        vectorSearch(point, count, metric, F))
        return;
    switch (metric) {
        case kSquare: searchCount<kSquare>(point, count, F); break;
        case kManhattan: searchCount<kManhattan>(point, count, F); break;
        case kChebychev: searchCount<kChebychev>(point, count, F); break;
        case kMinkovsky05: searchCount<kMinkovsky05>(point, count, F); break;
        case kMinkovsky4: searchCount<kMinkovsky4>(point, count, F); break;
        default: searchCount<kLinear>(point, count, F); break;
    }
}

float worleyNoise(float x, float y, float z, float wF1, float wF2, float wF3, float wF4,
                  float spread, int metric) {
    // Only as many distances as the highest weight in use, so that the search prunes more.
    const float w[4] = {wF1, wF2, wF3, wF4};
    int count = 1;
    for (int k = 3; k > 0; --k)
        if (std::fabs(w[k]) > 0.0001f) {
            count = k + 1;
            break;
        }
    const double point[3] = {x, y, z};
    double F[4];
    worleyDistances(point, count, metric, F);
    float s = 0.0f;
    for (int k = 0; k < count; ++k) s = s + static_cast<float>(F[k]) * w[k];
    return s / spread * 2.0f - 1.0f;
}

}  // namespace varnex
