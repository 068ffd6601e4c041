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

template <int Metric>
HWY_INLINE VF Finish(VF v) {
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

// Sorts a pair; no distance here is NaN, so the smaller value is the one either order gives.
HWY_INLINE void Order(double& a, double& b) {
    const double lo = b < a ? b : a, hi = b < a ? a : b;
    a = lo;
    b = hi;
}

// F (ascending) becomes the `Count` smallest of F and a cube's kept distances g (ascending,
// `stride` apart): the pairwise minima of F and g reversed are those smallest (a bitonic
// merge), then a sorting network orders them.
template <int Count>
HWY_INLINE void Merge(double* F, const double* g, int stride) {
    double h[Count];
    for (int k = 0; k < Count; ++k) {
        const double other = g[(Count - 1 - k) * stride];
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

template <int Metric, int Count>
void Search(const double point[3], double* out) {
    const DF d;
    const hn::Rebind<uint32_t, DF> du;
    const hn::Rebind<int32_t, DF> di32;
    const hn::RebindToSigned<DF> di64;
    constexpr size_t kMaxVectorLanes = HWY_MAX_BYTES / sizeof(double);
    static_assert(kLanes % kMaxVectorLanes == 0 || kMaxVectorLanes > kLanes, "");
    const size_t N = hn::Lanes(d);

    const double a[3] = {point[0] * kScale, point[1] * kScale, point[2] * kScale};
    const int cube[3] = {cubeFloor(a[0]), cubeFloor(a[1]), cubeFloor(a[2])};
    const uint32_t centreSeed =
        cubeSeed(static_cast<uint32_t>(cube[0]), static_cast<uint32_t>(cube[1]), static_cast<uint32_t>(cube[2]));
    // Per axis, the squared distance to the lower and to the upper face of the centre cube:
    // a neighbour's bound adds the ones it shares, x, y, z in that order.
    double lower[3], upper[3];
    for (int k = 0; k < 3; ++k) {
        const double f = a[k] - cube[k];
        lower[k] = f * f;
        upper[k] = (1.0 - f) * (1.0 - f);
    }

    // Per cube lane: its kept distances, nearest first, and the key at which it enters, the
    // larger of its bound and its nearest distance: the search takes it in exactly when the
    // farthest kept distance is above both.
    HWY_ALIGN double kept[Count][kLanes];
    HWY_ALIGN double key[kLanes];
    const VF zero = hn::Zero(d), inf = hn::Set(d, std::numeric_limits<double>::infinity());
#pragma GCC unroll 4
    for (size_t b = 0; b < kLanes; b += N) {
        VF corner[3], bound = zero;
        for (int k = 0; k < 3; ++k) {
            const VF o = hn::Load(d, kCubeLanes.offset[k] + b);
            corner[k] = hn::Add(hn::Set(d, static_cast<double>(cube[k])), o);
            const VF term = hn::IfThenElse(hn::Lt(o, zero), hn::Set(d, lower[k]),
                                           hn::IfThenElseZero(hn::Gt(o, zero), hn::Set(d, upper[k])));
            bound = hn::Add(bound, term);
        }
        const auto seed = hn::Add(hn::Set(du, centreSeed), hn::Load(du, kCubeLanes.seed + b));
        const VF points = hn::GatherIndex(d, kCounts.n, hn::PromoteTo(di64, hn::BitCast(di32, hn::ShiftRight<24>(seed))));
        VF near[Count];
        for (int k = 0; k < Count; ++k) near[k] = inf;
#pragma GCC unroll 8
        for (int j = 0; j < kMostPoints; ++j) {
            VF delta[3];
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                const auto s = hn::Add(hn::Mul(seed, hn::Set(du, kSeedJumps.mul[j][k])), hn::Set(du, kSeedJumps.add[j][k]));
                // (s + 0.5) / 2^32 with s unsigned: s - 2^31 converts as a signed int, and adding
                // 2^31 + 0.5 back is exact.
                const VF signedSeed = hn::PromoteTo(d, hn::BitCast(di32, hn::Xor(s, hn::Set(du, 0x80000000u))));
                const VF f = hn::Mul(hn::Add(signedSeed, hn::Set(d, 2147483648.5)), hn::Set(d, 1.0 / kTwoTo32));
                delta[k] = hn::Sub(hn::Add(corner[k], f), hn::Set(d, a[k]));
            }
            VF v = hn::IfThenElse(hn::Lt(hn::Set(d, j), points), Ordering<Metric>(d, delta[0], delta[1], delta[2]), inf);
            for (int k = 0; k < Count; ++k) {
                const VF lo = hn::Min(near[k], v);
                v = hn::Max(near[k], v);
                near[k] = lo;
            }
        }
        for (int k = 0; k < Count; ++k) {
            near[k] = Finish<Metric>(near[k]);
            hn::Store(near[k], d, kept[k] + b);
        }
        hn::Store(hn::Max(bound, near[0]), d, key + b);
    }

    double F[Count];
    for (int k = 0; k < Count; ++k) F[k] = kFarAway;
    uint32_t open = (1u << kCubes) - 1;  // the cubes not yet passed
    for (;;) {
        const VF farthest = hn::Set(d, F[Count - 1]);
        uint32_t enter = 0;
#pragma GCC unroll 4
        for (size_t b = 0; b < kLanes; b += N) {
            uint8_t bits[8] = {};
            hn::StoreMaskBits(d, hn::Lt(hn::Load(d, key + b), farthest), bits);
            enter |= (static_cast<uint32_t>(bits[0]) & ((1u << N) - 1)) << b;
        }
        open &= enter;
        if (open == 0) break;
        const int i = std::countr_zero(open);
        Merge<Count>(F, kept[0] + i, kLanes);
        open &= open - 1;
    }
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
