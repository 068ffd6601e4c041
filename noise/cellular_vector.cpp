// The Worley search on vector lanes. The cube-by-cube search spends its time in branches it
// cannot predict (how many points a cube holds, whether a point is nearer than the kept ones,
// whether a neighbour's faces are near enough to try it) and in each cube's chain of seeds.
// Here every one of the 27 cubes takes a lane: its seed steps jump straight to each draw
// (the generator is affine, so the t-th seed is one multiply and add away from the first),
// every possible point of every cube is measured, and each cube keeps its nearest `count`
// distances. What remains in order is short: the cubes the search would take into its kept
// distances, found by one comparison of every cube at once against the farthest kept one.
//
// The results are the same bits as the cube-by-cube search: each lane repeats its operations
// in the same order and precision, a cube changes the kept distances exactly when the search
// would visit it and find a point nearer than the farthest kept one, and taking the nearest of
// a set does not depend on the order they come in. Highway compiles this file once per vector
// target (foreach_target) and the best the processor supports is picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "noise/cellular_vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "noise/cellular_noise.h"
#include "noise/cellular_search.h"

#ifndef VARNEX_CELLULAR_VECTOR_ONCE
#define VARNEX_CELLULAR_VECTOR_ONCE
namespace varnex::cellular {
namespace {

// The centre cube and its neighbours in the order they are tried, one lane each, padded to a
// whole number of vectors on every target. The padding lanes are never taken.
constexpr int kCubes = 27;
constexpr int kLanes = 32;

struct CubeLanes {
    alignas(64) double offset[3][kLanes];  // the cube's offset from the centre cube, per axis
    alignas(64) uint32_t seed[kLanes];     // what the offset adds to the centre cube's seed
};

constexpr CubeLanes makeCubeLanes() {
    CubeLanes c{};
    for (int i = 1; i < kCubes; ++i) {
        const signed char* o = kNeighbours[i - 1];
        for (int k = 0; k < 3; ++k) c.offset[k][i] = o[k];
        c.seed[i] = cubeSeed(static_cast<uint32_t>(o[0]), static_cast<uint32_t>(o[1]), static_cast<uint32_t>(o[2]));
    }
    return c;
}
constexpr CubeLanes kCubeLanes = makeCubeLanes();

// The seed t steps after s is mul[t] * s + add[t]; draw j's x, y and z of a cube come 2 + 4j,
// 3 + 4j and 4 + 4j steps after its seed (the first step follows the count lookup, the last
// of each four is not used).
struct SeedJumps {
    uint32_t mul[kMostPoints][3], add[kMostPoints][3];
};

constexpr SeedJumps makeSeedJumps() {
    SeedJumps jumps{};
    uint32_t mul = 1, add = 0;
    for (int t = 1; t <= 4 * kMostPoints; ++t) {
        mul *= kSeedMul;
        add = nextSeed(add);
        const int j = (t - 2) / 4, k = (t - 2) % 4;
        if (t >= 2 && k < 3) {
            jumps.mul[j][k] = mul;
            jumps.add[j][k] = add;
        }
    }
    return jumps;
}
constexpr SeedJumps kSeedJumps = makeSeedJumps();

// poissonCount as doubles, for a vector gather.
struct Counts {
    alignas(64) double n[256];
};
constexpr Counts makeCounts() {
    Counts c{};
    for (int i = 0; i < 256; ++i) c.n[i] = poissonCount[i];
    return c;
}
constexpr Counts kCounts = makeCounts();

}  // namespace
}  // namespace varnex::cellular
#endif

HWY_BEFORE_NAMESPACE();
namespace varnex::cellular {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using VF = hn::Vec<DF>;

// The part of a metric's distance that orders the points, and the rest of it: every metric is
// a non-decreasing function of the first part, so the nearest points by the first part are the
// nearest by the whole, and the remaining steps run only on the distances a cube keeps.
template <int Metric>
HWY_INLINE VF Ordering(DF, VF dx, VF dy, VF dz) {
    if constexpr (Metric == kLinear || Metric == kSquare) {
        return hn::Add(hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy)), hn::Mul(dz, dz));
    } else if constexpr (Metric == kManhattan) {
        return hn::Add(hn::Add(hn::Abs(dx), hn::Abs(dy)), hn::Abs(dz));
    } else if constexpr (Metric == kChebychev) {
        return hn::Max(hn::Max(hn::Abs(dx), hn::Abs(dy)), hn::Abs(dz));
    } else if constexpr (Metric == kMinkovsky05) {
        return hn::Add(hn::Add(hn::Sqrt(hn::Abs(dx)), hn::Sqrt(hn::Abs(dy))), hn::Sqrt(hn::Abs(dz)));
    } else {
        const VF x2 = hn::Mul(dx, dx), y2 = hn::Mul(dy, dy), z2 = hn::Mul(dz, dz);
        return hn::Add(hn::Add(hn::Mul(x2, x2), hn::Mul(y2, y2)), hn::Mul(z2, z2));
    }
}

// The rest of the distance.
template <int Metric, class V>
HWY_INLINE V Finish(V v) {
    if constexpr (Metric == kLinear) {
        return hn::Sqrt(v);
    } else if constexpr (Metric == kMinkovsky05) {
        return hn::Mul(v, v);
    } else if constexpr (Metric == kMinkovsky4) {
        return hn::Sqrt(hn::Sqrt(v));
    } else {
        return v;
    }
}

// Near the origin the differences are taken 2^32 times too large (see MeasureCubes); what a
// finished distance is divided by to undo that, exactly: 2^32 for the metrics of the first
// power, 2^64 for "Square", and the roots of "Minkovsky 0.5" and "Minkovsky 4" bring theirs
// back to the first power.
template <int Metric>
constexpr double kUnscale = Metric == kSquare ? 1.0 / kTwoTo32 / kTwoTo32 : 1.0 / kTwoTo32;

// Sorts a pair; no distance here is NaN, so the smaller value is the one either order gives.
HWY_INLINE void Order(double& a, double& b) {
    const double lo = b < a ? b : a, hi = b < a ? a : b;
    a = lo;
    b = hi;
}

// The point the search is about, in cube units, its centre cube and the squared distances to
// that cube's lower and upper face per axis (a neighbour's bound adds the ones it shares).
struct Centre {
    double a[3];
    int cube[3];
    uint32_t seed;
    double lower[3], upper[3];
};

// Per cube lane: the `Count` nearest distances of its points, ascending, and the key at which
// the cube enters, the larger of its bound and its nearest distance: the search takes the cube
// in exactly when the farthest kept distance is above both.
template <int Count>
struct CubeDistances {
    HWY_ALIGN double kept[Count][kLanes];
    HWY_ALIGN double key[kLanes];
};

// Measures every possible point of every cube. In the general case a point's coordinate is
// cube + (s + 0.5) / 2^32 and its difference from the searched point is taken from that.
// Near the origin (every centre cube coordinate within 2^19) that sum is exact, and so is
// cube * 2^32 + s + 0.5: each difference is then taken 2^32 times too large from the second
// sum, which rounds to the same bits times 2^32, and saves a multiply and an add; the scale
// comes off exactly when a distance is finished.
template <int Metric, int Count, bool Scaled>
HWY_INLINE void MeasureCubes(const Centre& c, CubeDistances<Count>& out) {
    const DF d;
    const hn::Rebind<uint32_t, DF> du;
    const hn::Rebind<int32_t, DF> di32;
    const hn::RebindToSigned<DF> di64;
    const VF zero = hn::Zero(d), inf = hn::Set(d, std::numeric_limits<double>::infinity());
    const double scale = Scaled ? kTwoTo32 : 1.0;
#pragma GCC unroll 4
    for (size_t b = 0; b < kLanes; b += hn::Lanes(d)) {
        VF start[3], bound = zero;
        for (int k = 0; k < 3; ++k) {
            const VF o = hn::Load(d, kCubeLanes.offset[k] + b);
            start[k] = hn::Add(hn::Set(d, static_cast<double>(c.cube[k])), o);
            if constexpr (Scaled) start[k] = hn::Add(hn::Mul(start[k], hn::Set(d, kTwoTo32)), hn::Set(d, 2147483648.5));
            const VF term = hn::IfThenElse(hn::Lt(o, zero), hn::Set(d, c.lower[k]),
                                           hn::IfThenElseZero(hn::Gt(o, zero), hn::Set(d, c.upper[k])));
            bound = hn::Add(bound, term);
        }
        const auto seed = hn::Add(hn::Set(du, c.seed), hn::Load(du, kCubeLanes.seed + b));
        const VF points = hn::GatherIndex(d, kCounts.n, hn::PromoteTo(di64, hn::BitCast(di32, hn::ShiftRight<24>(seed))));
        VF near[Count];
        for (int k = 0; k < Count; ++k) near[k] = inf;  // the slots of a cube with fewer points
#pragma GCC unroll 8
        for (int j = 0; j < kMostPoints; ++j) {
            VF delta[3];
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                // s - 2^31 (the seed with its top bit flipped, as a signed int) converts exactly;
                // adding 2^31 + 0.5 back gives s + 0.5 exactly.
                const auto s = hn::Add(hn::Mul(seed, hn::Set(du, kSeedJumps.mul[j][k])),
                                       hn::Set(du, kSeedJumps.add[j][k] + 0x80000000u));
                const VF signedSeed = hn::PromoteTo(d, hn::BitCast(di32, s));
                VF coordinate;
                if constexpr (Scaled) {
                    coordinate = hn::Add(start[k], signedSeed);
                } else {
                    const VF f = hn::Mul(hn::Add(signedSeed, hn::Set(d, 2147483648.5)), hn::Set(d, 1.0 / kTwoTo32));
                    coordinate = hn::Add(start[k], f);
                }
                delta[k] = hn::Sub(coordinate, hn::Set(d, c.a[k] * scale));
            }
            VF v = hn::IfThenElse(hn::Lt(hn::Set(d, j), points), Ordering<Metric>(d, delta[0], delta[1], delta[2]), inf);
            // Point j sorts into the first j + 1 slots; the slot it ends in was still empty.
            for (int k = 0; k < Count && k <= j; ++k) {
                if (k == j) {
                    near[k] = v;
                } else {
                    const VF lo = hn::Min(near[k], v);
                    v = hn::Max(near[k], v);
                    near[k] = lo;
                }
            }
        }
        for (int k = 0; k < Count; ++k) {
            near[k] = Finish<Metric>(near[k]);
            if constexpr (Scaled) near[k] = hn::Mul(near[k], hn::Set(d, kUnscale<Metric>));
            hn::Store(near[k], d, out.kept[k] + b);
        }
        hn::Store(hn::Max(bound, near[0]), d, out.key + b);
    }
}

// F (ascending) becomes the `Count` smallest of F and cube i's kept distances: the pairwise
// minima of F and those reversed are the smallest (a bitonic merge), then a sorting network
// orders them.
template <int Count>
HWY_INLINE void Merge(double* F, const CubeDistances<Count>& m, int i) {
    double h[Count];
    for (int k = 0; k < Count; ++k) {
        const double other = m.kept[Count - 1 - k][i];
        h[k] = other < F[k] ? other : F[k];
    }
    if constexpr (Count == 2) {
        Order(h[0], h[1]);
    } else if constexpr (Count == 3) {
        Order(h[0], h[1]);
        Order(h[1], h[2]);
        Order(h[0], h[1]);
    } else if constexpr (Count == 4) {
        Order(h[0], h[1]);
        Order(h[2], h[3]);
        Order(h[0], h[2]);
        Order(h[1], h[3]);
        Order(h[1], h[2]);
    }
    for (int k = 0; k < Count; ++k) F[k] = h[k];
}

// The cubes in the search's order, each taken in where its key is below the farthest kept
// distance: one comparison of every key finds the next, and the search ends when none is left.
template <int Count>
HWY_INLINE void TakeCubes(const CubeDistances<Count>& m, double* F) {
    const DF d;
    const size_t N = hn::Lanes(d);
    // The centre cube is always visited first: the kept distances start as its own.
    for (int k = 0; k < Count; ++k) {
        const double v = m.kept[k][0];
        F[k] = v < kFarAway ? v : kFarAway;
    }
    uint32_t open = (1u << kCubes) - 2;  // the neighbours not yet passed
    for (;;) {
        const VF farthest = hn::Set(d, F[Count - 1]);
        uint32_t enter = 0;
#pragma GCC unroll 4
        for (size_t b = 0; b < kLanes; b += N) {
            uint8_t bits[8] = {};
            hn::StoreMaskBits(d, hn::Lt(hn::Load(d, m.key + b), farthest), bits);
            enter |= (static_cast<uint32_t>(bits[0]) & ((1u << N) - 1)) << b;
        }
        open &= enter;
        if (open == 0) break;
        Merge<Count>(F, m, std::countr_zero(open));
        open &= open - 1;
    }
}

template <int Metric, int Count>
void Search(const double point[3], double* out) {
    Centre c;
    for (int k = 0; k < 3; ++k) {
        c.a[k] = point[k] * kScale;
        c.cube[k] = cubeFloor(c.a[k]);
        const double f = c.a[k] - c.cube[k];
        c.lower[k] = f * f;
        c.upper[k] = (1.0 - f) * (1.0 - f);
    }
    c.seed = cubeSeed(static_cast<uint32_t>(c.cube[0]), static_cast<uint32_t>(c.cube[1]), static_cast<uint32_t>(c.cube[2]));
    constexpr int kNear = 1 << 19;
    bool nearOrigin = true;
    for (int k = 0; k < 3; ++k) nearOrigin = nearOrigin && c.cube[k] > -kNear && c.cube[k] < kNear;
    CubeDistances<Count> m;
    double F[Count];
    if (nearOrigin) {
        MeasureCubes<Metric, Count, true>(c, m);
    } else {
        MeasureCubes<Metric, Count, false>(c, m);
    }
    TakeCubes<Count>(m, F);
    for (int k = 0; k < Count; ++k) out[k] = std::sqrt(F[k]) * kInverseScale;
}

using SearchFunction = void (*)(const double*, double*);

template <int Metric>
constexpr SearchFunction kByCount[4] = {Search<Metric, 1>, Search<Metric, 2>, Search<Metric, 3>, Search<Metric, 4>};

// Fewer than four lanes measure no faster than the cube-by-cube search: false leaves the
// point to it.
bool SearchAnyMetric(const double point[3], int count, int metric, double* F) {
    if constexpr (hn::MaxLanes(DF()) < 4) return false;
    static constexpr const SearchFunction* kByMetric[6] = {kByCount<kLinear>,     kByCount<kSquare>,
                                                           kByCount<kManhattan>,  kByCount<kChebychev>,
                                                           kByCount<kMinkovsky05>, kByCount<kMinkovsky4>};
    kByMetric[metric][count - 1](point, F);
    return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace varnex::cellular
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace varnex::cellular {

HWY_EXPORT(SearchAnyMetric);

bool vectorSearch(const double point[3], int count, int metric, double* F) {
    return HWY_DYNAMIC_DISPATCH(SearchAnyMetric)(point, count, metric, F);
}

}  // namespace varnex::cellular
#endif
