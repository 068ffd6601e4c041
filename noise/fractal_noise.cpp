// Basis noise dispatch and the eight fractal types. The basis is chosen once per call and the
// octave loops are instantiated for it, so no indirect call sits inside an octave loop.
#include "noise/fractal_noise.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <type_traits>

#include "noise/cellular_noise.h"
#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"

namespace varnex {

namespace {

// Far beyond any octave that still adds detail; keeps a huge or infinite `levels` from
// looping for ever. NaN levels count as 0.
constexpr float kMaxLevels = 1000.0f;

inline float boundedLevels(float levels) {
    if (levels != levels) return 0.0f;
    return levels > kMaxLevels ? kMaxLevels : (levels < -kMaxLevels ? -kMaxLevels : levels);
}

// Each basis answers the plain value N(q) and the band-limited value N(q, width).
struct Perlin2DBasis {
    float operator()(const Point3& q) const { return perlin2D(q.x, q.y); }
    float operator()(const Point3& q, float w) const { return perlin2DFiltered(q.x, q.y, w); }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        perlin2DOctaves(p.x, p.y, width, ratio, doubling, count, out, widths);
    }
};
struct Perlin3DBasis {
    float operator()(const Point3& q) const { return perlin3D(q.x, q.y, q.z); }
    float operator()(const Point3& q, float w) const { return perlin3DFiltered(q.x, q.y, q.z, w); }
    void batch(const float* x, const float* y, const float* z, float* out, std::size_t n) const {
        perlin3D(x, y, z, out, n);
    }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        perlin3DOctaves(p.x, p.y, p.z, width, ratio, doubling, count, out, widths);
    }
    void octavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                         int count, float* out, std::size_t stride) const {
        perlin3DOctavesOfArrays(x, y, z, n, ratio, doubling, count, out, stride);
    }
    void sums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
              const OctaveSum& sum, float* out) const {
        perlin3DOctaveSums(x, y, z, n, ratio, doubling, sum, out);
    }
    void octavesOf4(const Point3* p, float ratio, bool doubling, int count, float* out) const {
        perlin3DOctavesOf4(p[0].x, p[1].x, p[2].x, p[3].x, p[0].y, p[1].y, p[2].y, p[3].y, p[0].z, p[1].z, p[2].z,
                           p[3].z, ratio, doubling, count, out);
    }
};
struct Perlin4DBasis {
    float phase;
    float operator()(const Point3& q) const { return perlin4D(q.x, q.y, q.z, phase); }
    float operator()(const Point3& q, float w) const { return perlin4DFiltered(q.x, q.y, q.z, phase, w); }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        perlin4DOctaves(p.x, p.y, p.z, phase, width, ratio, doubling, count, out, widths);
    }
};
struct Simplex2DBasis {
    float operator()(const Point3& q) const { return simplex2D(q.x, q.y); }
    float operator()(const Point3& q, float w) const { return simplex2DFiltered(q.x, q.y, w); }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        simplex2DOctaves(p.x, p.y, width, ratio, doubling, count, out, widths);
    }
};
struct Simplex3DBasis {
    float operator()(const Point3& q) const { return simplex3D(q.x, q.y, q.z); }
    float operator()(const Point3& q, float w) const { return simplex3DFiltered(q.x, q.y, q.z, w); }
    void batch(const float* x, const float* y, const float* z, float* out, std::size_t n) const {
        simplex3D(x, y, z, out, n);
    }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        simplex3DOctaves(p.x, p.y, p.z, width, ratio, doubling, count, out, widths);
    }
    void octavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                         int count, float* out, std::size_t stride) const {
        simplex3DOctavesOfArrays(x, y, z, n, ratio, doubling, count, out, stride);
    }
    void sums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
              const OctaveSum& sum, float* out) const {
        simplex3DOctaveSums(x, y, z, n, ratio, doubling, sum, out);
    }
    void octavesOf4(const Point3* p, float ratio, bool doubling, int count, float* out) const {
        simplex3DOctavesOf4(p[0].x, p[1].x, p[2].x, p[3].x, p[0].y, p[1].y, p[2].y, p[3].y, p[0].z, p[1].z, p[2].z,
                            p[3].z, ratio, doubling, count, out);
    }
};
struct Simplex4DBasis {
    float phase;
    float operator()(const Point3& q) const { return simplex4D(q.x, q.y, q.z, phase); }
    float operator()(const Point3& q, float w) const { return simplex4DFiltered(q.x, q.y, q.z, phase, w); }
    void octaves(const Point3& p, float width, float ratio, bool doubling, int count, float* out, float* widths) const {
        simplex4DOctaves(p.x, p.y, p.z, phase, width, ratio, doubling, count, out, widths);
    }
};
// The cellular noise has no band-limited form: the width is ignored.
struct WorleyBasis {
    const NoiseParams* params;
    float operator()(const Point3& q) const {
        const NoiseParams& P = *params;
        return worleyNoise(q.x, q.y, q.z, P.wF1, P.wF2, P.wF3, P.wF4, P.worleySpread, P.worleyDistance);
    }
    float operator()(const Point3& q, float) const { return (*this)(q); }
};
struct ZeroBasis {
    float operator()(const Point3&) const { return 0.0f; }
    float operator()(const Point3&, float) const { return 0.0f; }
};

// The basis that `noise_function` F selects.
template <int F>
auto basisFor(const NoiseParams& P) {
    if constexpr (F == 0) return Perlin2DBasis{};
    else if constexpr (F == 1) return Perlin3DBasis{};
    else if constexpr (F == 2) return Perlin4DBasis{P.phase};
    else if constexpr (F == 3) return Simplex2DBasis{};
    else if constexpr (F == 4) return Simplex3DBasis{};
    else if constexpr (F == 5) return Simplex4DBasis{P.phase};
    else if constexpr (F == 6) return WorleyBasis{&P};
    else return ZeroBasis{};
}

// Calls f with the basis that `noise_function` selects.
template <class F>
auto withBasis(const NoiseParams& P, F&& f) {
    switch (P.noise_function) {
        case 0: return f(basisFor<0>(P));
        case 1: return f(basisFor<1>(P));
        case 2: return f(basisFor<2>(P));
        case 3: return f(basisFor<3>(P));
        case 4: return f(basisFor<4>(P));
        case 5: return f(basisFor<5>(P));
        case 6: return f(basisFor<6>(P));
        default: return f(basisFor<-1>(P));
    }
}

// A basis whose octaves can be taken in one call, and one that also takes a bump's four
// points with theirs.
template <class Basis>
concept HasOctaves = requires(const Basis& b, float* out) { b.octaves(Point3{}, 0.0f, 2.0f, true, 2, out, out); };
template <class Basis>
concept HasBatch = HasOctaves<Basis> && requires(const Basis& b, const float* in, float* out) {
    b.batch(in, in, in, out, std::size_t{1});
    b.octavesOf4(static_cast<const Point3*>(nullptr), 2.0f, true, 2, out);
    b.octavesOfArrays(in, in, in, std::size_t{1}, 2.0f, true, 2, out, std::size_t{1});
    b.sums(in, in, in, std::size_t{1}, 2.0f, true, OctaveSum{}, out);
};

// The most octaves taken in one batch call: a full vector of the widest target. More octaves,
// or a single one, are evaluated one by one.
constexpr int kBatchOctaves = 16;

// The basis noise of a fractal's octaves in their order. Octave k lies at p * f and width * f
// with f doubling from 1 ("Fractal", "Turbulence"), or at p and width times the ratio k times,
// each from the one before: the points every octave loop walks. Where the basis has a batch
// form and the octave count suits it (2 to kBatchOctaves; the scalar path not forced) all of
// them are taken ahead in one call, from the same products, so the points are the same bits;
// otherwise `next` evaluates each octave when asked. Either way the loops ask octave by octave
// and combine the values in their own order. Values taken ahead for several points at once
// come in as `given`, octave k at given[k * stride].
template <bool Filtered, class Basis>
class OctaveNoise {
public:
    OctaveNoise(const Basis& basis, const float* given, unsigned stride, int count) : basis_(basis), batched_(true) {
        for (int k = 0; k < count; ++k) values_[k] = given[stride * static_cast<unsigned>(k)];
    }

    OctaveNoise(const Basis& basis, const Point3& p, float width, float ratio, bool doubling, int count)
        : basis_(basis), p_(p), q_(p), width_(width), w_(width), ratio_(ratio), doubling_(doubling) {
        if constexpr (HasOctaves<Basis>) {
            if (count < 2 || count > kBatchOctaves || scalarNoiseForced()) return;
            float w[kBatchOctaves];
            // A ratio of exactly 2 scales without rounding (to 2^16 no factor overflows, and a
            // product that does is infinite either way): each product of the chain equals the
            // start times 2^k, so the points are formed all at once instead of one after another.
            basis.octaves(p, width, ratio, doubling || ratio == 2.0f, count, values_, w);
            if constexpr (Filtered) {
                for (int k = 0; k < count; ++k) {
                    const float fade = bandFade(w[k]);
                    values_[k] = bandFadedOut(fade) ? 0.0f : bandLimit(values_[k], fade);
                }
            }
            batched_ = true;
        }
    }

    // The noise of the next octave.
    float next() {
        if (batched_) return values_[taken_++];
        float n;
        if constexpr (Filtered)
            n = basis_(q_, w_);
        else
            n = basis_(q_);
        if (doubling_) {
            f_ = f_ * 2.0f;
            q_ = p_ * f_;
            w_ = width_ * f_;
        } else {
            q_ = q_ * ratio_;
            w_ = w_ * ratio_;
        }
        return n;
    }

private:
    const Basis& basis_;
    Point3 p_, q_;     // the start and the next octave's point
    float width_ = 0, w_ = 0;  // the start width and the next octave's
    float ratio_ = 0, f_ = 1.0f;
    bool doubling_ = false;
    bool batched_ = false;  // every octave taken ahead, or given
    unsigned taken_ = 0;
    float values_[kBatchOctaves];
};

// One fractal evaluation. In the filtered form every octave's width follows its frequency;
// "Hetero Terrain" is never filtered. The unfiltered form carries the width along unused.
// lacunarity^-H: the remembered value where it was worked out for these very settings (bit
// for bit, so a -0 never takes the value of a +0), else the power itself.
inline float octaveRatio(const NoiseParams& P) {
    if (P.ratioKnown && std::bit_cast<uint32_t>(P.ratioLacunarity) == std::bit_cast<uint32_t>(P.fractalLacunarity) &&
        std::bit_cast<uint32_t>(P.ratioH) == std::bit_cast<uint32_t>(P.fractalH))
        return P.ratio;
    return std::pow(P.fractalLacunarity, -P.fractalH);
}

// The octaves a layer takes: from `levels` the whole ones and the fraction of a partial one,
// and the basis evaluations of the type's loops below (whole octaves, the partial one, and the
// first one that the multifractal types take outside their loop), whose points double from the
// start ("Fractal", "Turbulence") or follow the lacunarity. "None" takes one, at the start.
struct LayerOctaves {
    float L = 0, r = 0;
    int whole = 0;
    bool doubling = false;
    int count = 1;
};

// Inline in each loop: as a call it costs the fractal a tenth of its non-noise work.
[[gnu::always_inline]] inline LayerOctaves layerOctaves(const NoiseParams& P) {
    LayerOctaves o;
    if (P.fractalType == 0) return o;
    o.L = boundedLevels(P.levels);
    o.whole = static_cast<int>(o.L);
    o.r = o.L - static_cast<float>(fastFloor(o.L));
    const int partial = o.r != 0.0f ? 1 : 0;
    const int counted = o.whole > 0 ? o.whole : 0;
    switch (P.fractalType) {
        case 1:
        case 2:
            o.doubling = true;
            o.count = counted + (o.L - static_cast<float>(counted) > 0.0f ? 1 : 0);
            break;
        case 3:
        case 4: o.count = counted + partial; break;
        case 5: o.count = 1 + counted + partial; break;
        case 6: o.count = 1 + (counted > 1 ? counted - 1 : 0) + partial; break;
        case 7: o.count = o.whole > 1 ? o.whole : 1; break;
        default: o.count = 0; break;
    }
    return o;
}

// One fractal value at p. `given`, where not null, holds the basis noise of the layer's
// octaves taken ahead (octave k at given[k * stride]), as the unfiltered form evaluates them.
template <bool Filtered, class Basis>
float layer(const Point3& p, float width, const NoiseParams& P, const Basis& basis, const float* given = nullptr,
            unsigned stride = 1) {
    // "None" first: the single octave needs none of the octave settings below.
    if (P.fractalType == 0) {
        if (given) return (given[0] + 1.0f) * 0.5f;
        if constexpr (Filtered)
            return (basis(p, width) + 1.0f) * 0.5f;
        else
            return (basis(p) + 1.0f) * 0.5f;
    }
    const LayerOctaves o = layerOctaves(P);
    const float L = o.L, r = o.r;
    const int whole = o.whole;
    const float lac = P.fractalLacunarity;
    // The octave amplitude ratio; "None", "Fractal" and "Turbulence" do not use it, and the
    // power is a tenth of a plain evaluation's cost.
    const float e = P.fractalType >= 3 ? octaveRatio(P) : 0.0f;
    const float offset = P.fractalOffset;
    const float gain = P.fractalGain;
    const auto octaves = [&] {
        if (given) return OctaveNoise<Filtered, Basis>(basis, given, stride, o.count);
        return OctaveNoise<Filtered, Basis>(basis, p, width, o.doubling ? 2.0f : lac, o.doubling, o.count);
    };

    switch (P.fractalType) {
        case 1: {  // "Fractal": frequency ratio 2, amplitude 1/frequency
            auto N = octaves();
            float s = 0.0f, a = L, f = 1.0f;
            while (a >= 1.0f) {
                s = s + N.next() / f;
                a = a - 1.0f;
                f = f * 2.0f;
            }
            if (a > 0.0f) s = s + N.next() * (a / f);
            return (s + 1.0f) * 0.5f;
        }

        case 2: {  // "Turbulence"
            auto N = octaves();
            float s = 0.0f, a = L, f = 1.0f;
            while (a >= 1.0f) {
                s = s + std::fabs(N.next()) / f;
                a = a - 1.0f;
                f = f * 2.0f;
            }
            if (a > 0.0f) s = s + std::fabs(N.next()) / f * a;
            return s;
        }

        case 3:    // "fBm"
        case 4: {  // "fBm Turbulence"
            const bool turbulence = P.fractalType == 4;
            auto N = octaves();
            float s = 0.0f, amp = 1.0f;
            for (int i = 0; i < whole; ++i) {
                float n = N.next();
                if (turbulence) n = std::fabs(n);
                s = s + n * amp;
                amp = amp * e;
            }
            if (r != 0.0f) {
                float n = N.next();
                if (turbulence) n = std::fabs(n);
                s = s + n * r * amp;
            }
            return turbulence ? s : (s + 1.0f) * 0.5f;
        }

        case 5: {  // "Hetero Terrain": int(L) + 1 whole octaves, the first outside the loop
            auto N = given ? OctaveNoise<false, Basis>(basis, given, stride, o.count)
                           : OctaveNoise<false, Basis>(basis, p, width, lac, false, o.count);
            float v = N.next() + offset;
            float amp = e;
            for (int i = 0; i < whole; ++i) {
                v = v * ((N.next() + offset) * amp + 1.0f);
                amp = amp * e;
            }
            if (r != 0.0f) v = v * ((N.next() + offset) * r * amp + 1.0f);
            return (v + 1.0f) * 0.5f;
        }

        case 6: {  // "Hybrid Multi Fractal": stops once the weight falls to 0.001
            auto N = octaves();
            float v = N.next() + offset;
            float wt = v * gain;
            float amp = e;
            for (int i = 1; wt > 0.001f && i < whole; ++i) {
                if (wt > 1.0f) wt = 1.0f;
                const float sig = (N.next() + offset) * amp;
                v = v + wt * sig;
                wt = wt * sig * gain;
                amp = amp * e;
            }
            if (r != 0.0f) v = v + (N.next() + offset) * r * amp;
            return (v + 1.0f) * 0.5f;
        }

        case 7: {  // "Ridged Multi Fractal": the fraction of L is not used
            auto N = octaves();
            float sig = offset - std::fabs(N.next());
            sig = sig * sig;
            float v = sig;
            if (whole <= 1) return v;
            float amp = e;
            int i = 1;
            do {
                float wt = sig * gain;
                wt = wt > 1.0f ? 1.0f : (wt > 0.0f ? wt : 0.0f);
                const float n = offset - std::fabs(N.next());
                sig = n * n * wt;
                v = v + sig * amp;
                i = i + 1;
                amp = amp * e;
            } while (i < whole);
            return v;
        }

        default:
            return 0.0f;
    }
}

// Points taken at once by the batch forms below: each octave's points of a block go through
// one batch call of the basis (whole vectors of the widest target), and the block's values of
// every octave stay in the first-level cache.
constexpr std::size_t kOctaveBlock = 128;

// The terms of "Fractal", "Turbulence" and the two fBm types as layer's loops take them, in
// their order; false where they are more than a sum holds (or none).
bool octaveSum(const NoiseParams& P, const LayerOctaves& o, OctaveSum& sum) {
    constexpr int kMost = static_cast<int>(sizeof sum.scale / sizeof sum.scale[0]);
    int& k = sum.count;
    k = 0;
    switch (P.fractalType) {
        case 1:
        case 2: {  // "Fractal", "Turbulence": noise / f, the partial one times (a / f), or / f * a
            const bool turbulence = P.fractalType == 2;
            sum.absolute = turbulence;
            sum.halved = !turbulence;
            float a = o.L, f = 1.0f;
            while (a >= 1.0f) {
                if (k == kMost) return false;
                sum.scale[k] = f;
                sum.divide[k] = true;
                ++k;
                a = a - 1.0f;
                f = f * 2.0f;
            }
            if (a > 0.0f) {
                if (k == kMost) return false;
                if (turbulence) {
                    sum.scale[k] = f;
                    sum.divide[k] = true;
                    sum.then[k] = a;
                    sum.thenTimes[k] = true;
                } else {
                    sum.scale[k] = a / f;
                }
                ++k;
            }
            return k > 0;
        }
        case 3:
        case 4: {  // "fBm", "fBm Turbulence": noise * amp, the partial one * r * amp
            const bool turbulence = P.fractalType == 4;
            sum.absolute = turbulence;
            sum.halved = !turbulence;
            const float e = octaveRatio(P);
            float amp = 1.0f;
            for (int i = 0; i < o.whole; ++i) {
                if (k == kMost) return false;
                sum.scale[k++] = amp;
                amp = amp * e;
            }
            if (o.r != 0.0f) {
                if (k == kMost) return false;
                sum.scale[k] = o.r;
                sum.then[k] = amp;
                sum.thenTimes[k] = true;
                ++k;
            }
            return k > 0;
        }
        default:
            return false;
    }
}

// The unfiltered layer at m <= kOctaveBlock points, octave by octave: every octave's points of
// the whole block are formed (the same products as OctaveNoise forms, so the same bits) and
// evaluated in one batch call. The types whose value is a sum of terms ("Fractal",
// "Turbulence", the two fBm types) take it in the same call, each point's terms in their
// order; the others combine each point's octaves through layer itself.
template <class Basis>
void layerBlock(const float* x, const float* y, const float* z, std::size_t m, const NoiseParams& P,
                const Basis& basis, const LayerOctaves& o, float* out) {
    const float ratio = o.doubling ? 2.0f : P.fractalLacunarity;
    const bool doubling = o.doubling || ratio == 2.0f;  // exact without rounding, as in OctaveNoise
    OctaveSum sum;
    if (octaveSum(P, o, sum)) {
        basis.sums(x, y, z, m, ratio, doubling, sum, out);
        return;
    }
    alignas(64) float v[kBatchOctaves][kOctaveBlock];
    basis.octavesOfArrays(x, y, z, m, ratio, doubling, o.count, &v[0][0], kOctaveBlock);
    if (P.fractalType == 0) {
        for (std::size_t j = 0; j < m; ++j) out[j] = (v[0][j] + 1.0f) * 0.5f;
        return;
    }
    for (std::size_t j = 0; j < m; ++j)
        out[j] = layer<false>(Point3(x[j], y[j], z[j]), 0.0f, P, basis, &v[0][j], kOctaveBlock);
}

// The unfiltered layer at n points given as coordinate arrays, into out, block by block where
// the basis has a batch form and the octaves fit a block (the scalar path not forced);
// false where it does not, leaving out untouched.
template <class Basis>
bool layerBatch(const float* x, const float* y, const float* z, std::size_t n, const NoiseParams& P,
                const Basis& basis, float* out) {
    if constexpr (HasBatch<Basis>) {
        if (scalarNoiseForced()) return false;
        const LayerOctaves o = layerOctaves(P);
        if (o.count < 1 || o.count > kBatchOctaves) return false;
        for (std::size_t i = 0; i < n; i += kOctaveBlock) {
            const std::size_t m = n - i < kOctaveBlock ? n - i : kOctaveBlock;
            layerBlock(x + i, y + i, z + i, m, P, basis, o, out + i);
        }
        return true;
    } else {
        return false;
    }
}

inline float thresholdAndClamp(float v, const NoiseParams& P) {
    return varnex::thresholdAndClamp(v, P.thresholdLow, P.thresholdHigh);
}

// The clamp to 0..1, NaN going to 0.
inline float clampUnit(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Whether the ramp from lo to hi leaves every value as it is, so that the clamp alone gives
// thresholdAndClamp's bits: no ramp where lo < hi fails, and the default ramp from +0 to 1
// (v - +0 is v, -0 included, and v / 1 is v); a low of -0 would turn -0 into +0.
inline bool rampLeavesValues(float lo, float hi) {
    return !(lo < hi) || (std::bit_cast<uint32_t>(lo) == 0 && hi == 1.0f);
}

// noiseValue with the basis F and, where Single, the single octave of fractal type "None";
// where not Ramp, the params' thresholds are known to leave the values (rampLeavesValues).
template <int F, bool Single, bool Ramp>
float noiseValueOf(float x, float y, float z, const NoiseParams& P) {
    const Point3 p(x, y, z);
    const auto basis = basisFor<F>(P);
    float v;
    if constexpr (Single)
        v = (basis(p) + 1.0f) * 0.5f;
    else
        v = layer<false>(p, 0.0f, P, basis);
    return Ramp ? thresholdAndClamp(v, P) : clampUnit(v);
}

template <int F>
NoiseValueFunction noiseValueOf(const NoiseParams& P, bool fixedRamp) {
    if (fixedRamp && rampLeavesValues(P.thresholdLow, P.thresholdHigh))
        return P.fractalType == 0 ? noiseValueOf<F, true, false> : noiseValueOf<F, false, false>;
    return P.fractalType == 0 ? noiseValueOf<F, true, true> : noiseValueOf<F, false, true>;
}

}  // namespace

void rememberOctaveRatio(NoiseParams& params) {
    params.ratioKnown = false;
    params.ratio = octaveRatio(params);
    params.ratioLacunarity = params.fractalLacunarity;
    params.ratioH = params.fractalH;
    params.ratioKnown = true;
}

float threshold(float v, float lo, float hi) {
    if (v < lo) return 0.0f;
    if (v > hi) return 1.0f;
    return (v - lo) / (hi - lo);
}

float thresholdAndClamp(float v, float lo, float hi) {
    // A ramp that leaves every value as it is (the default one) has its divide skipped.
    if (!rampLeavesValues(lo, hi)) v = threshold(v, lo, hi);
    return clampUnit(v);
}

float basisNoise(const Point3& p, const NoiseParams& params) {
    return withBasis(params, [&p](const auto& basis) { return basis(p); });
}

float basisNoiseFiltered(const Point3& p, float width, const NoiseParams& params) {
    return withBasis(params, [&p, width](const auto& basis) { return basis(p, width); });
}

float fractalNoise(const Point3& p, const NoiseParams& params) {
    return withBasis(params, [&](const auto& basis) { return layer<false>(p, 0.0f, params, basis); });
}

float fractalNoiseFiltered(const Point3& p, float width, const NoiseParams& params) {
    return withBasis(params, [&](const auto& basis) { return layer<true>(p, width, params, basis); });
}

void fractalNoise(const float* x, const float* y, const float* z, float* out, std::size_t n, const NoiseParams& params) {
    withBasis(params, [&](const auto& basis) {
        if (layerBatch(x, y, z, n, params, basis, out)) return;
        for (std::size_t i = 0; i < n; ++i) out[i] = layer<false>(Point3(x[i], y[i], z[i]), 0.0f, params, basis);
    });
}

float noiseValue(const Point3& p, const NoiseParams& params) {
    return thresholdAndClamp(fractalNoise(p, params), params);
}

NoiseValueFunction noiseValueFunction(const NoiseParams& params, bool fixedRamp) {
    switch (params.noise_function) {
        case 0: return noiseValueOf<0>(params, fixedRamp);
        case 1: return noiseValueOf<1>(params, fixedRamp);
        case 2: return noiseValueOf<2>(params, fixedRamp);
        case 3: return noiseValueOf<3>(params, fixedRamp);
        case 4: return noiseValueOf<4>(params, fixedRamp);
        case 5: return noiseValueOf<5>(params, fixedRamp);
        case 6: return noiseValueOf<6>(params, fixedRamp);
        default: return [](float x, float y, float z, const NoiseParams& P) { return noiseValue(Point3(x, y, z), P); };
    }
}

void noiseValues(const Point3* p, int n, const NoiseParams& params, float* out) {
    const bool batched = withBasis(params, [&](const auto& basis) {
        if constexpr (HasBatch<std::decay_t<decltype(basis)>>) {
            // Four points (a bump's) with all their octaves in one call, the points handed
            // over in registers; the ratio of exactly 2 doubles, as in OctaveNoise.
            if (n != 4 || scalarNoiseForced()) return false;
            const LayerOctaves o = layerOctaves(params);
            if (o.count < 1 || o.count > kBatchOctaves) return false;
            const float ratio = o.doubling ? 2.0f : params.fractalLacunarity;
            float v[4 * kBatchOctaves];
            basis.octavesOf4(p, ratio, o.doubling || ratio == 2.0f, o.count, v);
            // "None" is the value itself, as layer gives it.
            if (params.fractalType == 0)
                for (int i = 0; i < 4; ++i) out[i] = thresholdAndClamp((v[i] + 1.0f) * 0.5f, params);
            else
                for (int i = 0; i < 4; ++i)
                    out[i] = thresholdAndClamp(layer<false>(p[i], 0.0f, params, basis, v + i, 4), params);
            return true;
        } else {
            return false;
        }
    });
    if (batched) return;
    // More points: gathered into coordinate arrays a block at a time and taken octave by
    // octave over the block.
    if (n > 4) {
        const bool blocks = withBasis(params, [&](const auto& basis) {
            if constexpr (HasBatch<std::decay_t<decltype(basis)>>) {
                alignas(64) float x[kOctaveBlock], y[kOctaveBlock], z[kOctaveBlock];
                for (int i = 0; i < n; i += static_cast<int>(kOctaveBlock)) {
                    const int m = n - i < static_cast<int>(kOctaveBlock) ? n - i : static_cast<int>(kOctaveBlock);
                    for (int j = 0; j < m; ++j) {
                        x[j] = p[i + j].x;
                        y[j] = p[i + j].y;
                        z[j] = p[i + j].z;
                    }
                    if (!layerBatch(x, y, z, static_cast<std::size_t>(m), params, basis, out + i)) return false;
                    for (int j = 0; j < m; ++j) out[i + j] = thresholdAndClamp(out[i + j], params);
                }
                return true;
            } else {
                return false;
            }
        });
        if (blocks) return;
    }
    for (int i = 0; i < n; ++i) out[i] = noiseValue(p[i], params);
}

// The footprint is the longer of the two screen-space derivatives (the second on a tie).
float noiseValueFiltered(const Point3& p, const Point3& dPdx, const Point3& dPdy, const NoiseParams& params) {
    const float lx = Length(dPdx), ly = Length(dPdy);
    const float width = lx > ly ? lx : ly;
    return thresholdAndClamp(fractalNoiseFiltered(p, width, params), params);
}

}  // namespace varnex
