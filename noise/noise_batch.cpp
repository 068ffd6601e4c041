// Gradient noise over arrays of points, one point per vector lane. Highway compiles this file
// once per vector target (foreach_target) and picks the best the processor supports at run
// time, so the build stays portable. Each lane repeats the single-point function's operations
// in the same order and precision (no fused multiply-add, no reassociation), so the results
// are the same bits; the tests compare every target with the single-point functions.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "noise/noise_batch.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"
#include "noise/point_lanes-inl.h"

#ifndef VARNEX_NOISE_BATCH_ONCE
#define VARNEX_NOISE_BATCH_ONCE
namespace varnex::batch_detail {
std::atomic<bool> scalarForced{false};
// The functions of one target, chosen together.
struct Forms {
    float (*perlin3D)(float, float, float);
    float (*simplex3D)(float, float, float);
    void (*perlin3DArrays)(const float*, const float*, const float*, float*, std::size_t);
    void (*simplex3DArrays)(const float*, const float*, const float*, float*, std::size_t);
    void (*perlin3DOctaves)(float, float, float, float, float, bool, int, float*, float*);
    void (*simplex3DOctaves)(float, float, float, float, float, bool, int, float*, float*);
    void (*perlin3DOctavesOf4)(float, float, float, float, float, float, float, float, float, float, float, float,
                               float, bool, int, float*);
    void (*simplex3DOctavesOf4)(float, float, float, float, float, float, float, float, float, float, float, float,
                                float, bool, int, float*);
    void (*perlin3DOctavesOfArrays)(const float*, const float*, const float*, std::size_t, float, bool, int, float*,
                                    std::size_t);
    void (*simplex3DOctavesOfArrays)(const float*, const float*, const float*, std::size_t, float, bool, int, float*,
                                     std::size_t);
    void (*perlin3DOctaveSums)(const float*, const float*, const float*, std::size_t, float, bool, const OctaveSum&,
                               float*);
    void (*simplex3DOctaveSums)(const float*, const float*, const float*, std::size_t, float, bool, const OctaveSum&,
                                float*);
    const char* target;
};
// The 2D and 4D single-point forms of the same target, or the reference forms (their unit,
// gradient_points.cpp).
void installPointForms(bool scalarForced);
}  // namespace varnex::batch_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace varnex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// fastFloor lane by lane for the lanes the kernels keep, those below 2^24 in magnitude (2^25
// for the skewed simplex coordinates): there its pinning changes nothing and the truncation is
// exact, so a plain truncation and the comparison's all-ones (minus 1) below zero give its
// value. Other lanes get some integer, and the kernels answer 0 there.
template <class D, class VF = hn::Vec<D>>
HWY_INLINE auto FloorKept(D d, VF v) {
    const hn::RebindToSigned<D> di;
    using VI = hn::Vec<decltype(di)>;
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    // Without the vector library's fix-up of out-of-range conversions, which no kept lane needs.
    VI t;
    if constexpr (sizeof(v.raw) == 64)
        t = VI{_mm512_cvttps_epi32(v.raw)};
    else if constexpr (sizeof(v.raw) == 32)
        t = VI{_mm256_cvttps_epi32(v.raw)};
    else
        t = VI{_mm_cvttps_epi32(v.raw)};
#else
    const VI t = hn::ConvertTo(di, v);
#endif
    return hn::Add(t, hn::VecFromMask(di, hn::RebindMask(di, hn::Lt(v, hn::Zero(d)))));
}

template <class D, class VF = hn::Vec<D>>
HWY_INLINE VF Fade(D d, VF t) {
    const VF a = hn::Add(hn::Mul(hn::Sub(hn::Mul(t, hn::Set(d, 6.0f)), hn::Set(d, 15.0f)), t), hn::Set(d, 10.0f));
    return hn::Mul(hn::Mul(hn::Mul(a, t), t), t);
}

template <class VF>
HWY_INLINE VF Lerp(VF t, VF a, VF b) { return hn::Add(a, hn::Mul(t, hn::Sub(b, a))); }

constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(float);

// grad3's coefficient rows by column (x, y, z) for h = 0..15: the rows the single-point
// function builds from its selection rule (u = x below 8, else y; v = y below 4, x for 12 and
// 14, else z; signs from bits 0 and 1), every zero a +0, so that each product and each sum is
// the same bits.
alignas(64) constexpr float kGrad3Columns[3][16] = {
    {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0},
    {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1},
    {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1},
};

// The dot product of a gradient row with (x, y, z), summed x, y, z in that order. A 16-lane
// vector looks a column up in one permute, an 8-lane one in two and a blend on bit 3;
// narrower vectors build the coefficients by selects from the rule.
template <class D, class VI, class VF = hn::Vec<D>>
HWY_INLINE VF Grad3(D d, VI hash, VF x, VF y, VF z) {
    const hn::RebindToSigned<D> di;
    VF g0, g1, g2;
    if constexpr (hn::MaxLanes(d) == 16) {
        const auto i = hn::IndicesFromVec(d, hn::And(hash, hn::Set(di, 15)));
        g0 = hn::TableLookupLanes(hn::Load(d, kGrad3Columns[0]), i);
        g1 = hn::TableLookupLanes(hn::Load(d, kGrad3Columns[1]), i);
        g2 = hn::TableLookupLanes(hn::Load(d, kGrad3Columns[2]), i);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    } else if constexpr (hn::MaxLanes(d) == 8) {
        // One two-table permute per column (its index's bit 3 picks the table).
        const auto column = [&](const float* c) {
            return VF{_mm256_permutex2var_ps(_mm256_load_ps(c), hash.raw, _mm256_load_ps(c + 8))};
        };
        g0 = column(kGrad3Columns[0]);
        g1 = column(kGrad3Columns[1]);
        g2 = column(kGrad3Columns[2]);
#endif
    } else if constexpr (hn::MaxLanes(d) == 8) {
        const auto i = hn::IndicesFromVec(d, hn::And(hash, hn::Set(di, 7)));
        const auto high = hn::RebindMask(d, hn::Ne(hn::And(hash, hn::Set(di, 8)), hn::Zero(di)));
        const auto column = [&](const float* c) {
            return hn::IfThenElse(high, hn::TableLookupLanes(hn::LoadU(d, c + 8), i),
                                  hn::TableLookupLanes(hn::LoadU(d, c), i));
        };
        g0 = column(kGrad3Columns[0]);
        g1 = column(kGrad3Columns[1]);
        g2 = column(kGrad3Columns[2]);
    } else {
        const VI h = hn::And(hash, hn::Set(di, 15));
        const VF one = hn::Set(d, 1.0f), minusOne = hn::Set(d, -1.0f);
        const auto bit = [&](int b) { return hn::RebindMask(d, hn::Ne(hn::And(h, hn::Set(di, b)), hn::Zero(di))); };
        const VF su = hn::IfThenElse(bit(1), minusOne, one);
        const VF sv = hn::IfThenElse(bit(2), minusOne, one);
        const auto lt8 = hn::RebindMask(d, hn::Lt(h, hn::Set(di, 8)));
        const auto lt4 = hn::RebindMask(d, hn::Lt(h, hn::Set(di, 4)));
        const auto is12or14 = hn::RebindMask(d, hn::Eq(hn::And(h, hn::Set(di, 13)), hn::Set(di, 12)));
        g0 = hn::IfThenElse(lt8, su, hn::IfThenElseZero(is12or14, sv));
        g1 = hn::IfThenElse(lt8, hn::IfThenElseZero(lt4, sv), su);
        g2 = hn::IfThenZeroElse(hn::Or(lt4, is12or14), sv);
    }
    return hn::Add(hn::Add(hn::Mul(g0, x), hn::Mul(g1, y)), hn::Mul(g2, z));
}

#if HWY_TARGET == HWY_AVX3_DL
// The eight corner hashes of eight cells as 64 bytes, in groups of eight (one byte per cell)
// for the corners AA, BA, AB, BB, then the same four one step up in z. The chain runs on bytes
// throughout: perm[i] equals perm[i & 255], so every sum may wrap at 256, and each step's
// lanes (two per cell, then four, then eight) go through one lookup.
HWY_INLINE __m512i cornerHashes8(const PermRegisters& t, __m256i ix, __m256i iy, __m256i iz) {
    const __m128i x = _mm256_cvtepi32_epi8(ix), y = _mm256_cvtepi32_epi8(iy), z = _mm256_cvtepi32_epi8(iz);
    const __m128i one = _mm_set1_epi8(1);
    const __m128i xs = _mm_unpacklo_epi64(x, _mm_add_epi8(x, one));  // X, X + 1
    const __m128i ab = _mm_add_epi8(_mm512_castsi512_si128(lookupBytes(t, _mm512_castsi128_si512(xs))),
                                    _mm_unpacklo_epi64(y, y));  // A, B
    const __m256i abs = _mm256_inserti128_si256(_mm256_castsi128_si256(ab), _mm_add_epi8(ab, one), 1);
    const __m256i corners = _mm256_add_epi8(_mm512_castsi512_si256(lookupBytes(t, _mm512_castsi256_si512(abs))),
                                            _mm256_broadcastq_epi64(z));  // AA, BA, AB, BB
    const __m512i all = _mm512_inserti64x4(_mm512_castsi256_si512(corners),
                                           _mm256_add_epi8(corners, _mm256_set1_epi8(1)), 1);
    return lookupBytes(t, all);
}

// Group g of those bytes widened to eight lanes.
template <int g>
HWY_INLINE __m256i groupHash(__m512i h) {
    __m128i q = _mm512_extracti32x4_epi32(h, g / 2);
    if constexpr (g & 1) q = _mm_unpackhi_epi64(q, q);
    return _mm256_cvtepu8_epi32(q);
}

// The same chain for sixteen cells in groups of sixteen bytes: the corners one step down in z
// (AA, BA, AB, BB) in `low`, the four one step up in `high`, the last step's 128 bytes in two
// lookups.
struct Hashes16 { __m512i low, high; };

HWY_INLINE Hashes16 cornerHashes16(const PermRegisters& t, __m512i ix, __m512i iy, __m512i iz) {
    const __m128i x = _mm512_cvtepi32_epi8(ix), y = _mm512_cvtepi32_epi8(iy), z = _mm512_cvtepi32_epi8(iz);
    const __m256i xs = _mm256_inserti128_si256(_mm256_castsi128_si256(x), _mm_add_epi8(x, _mm_set1_epi8(1)), 1);
    const __m256i ab = _mm256_add_epi8(_mm512_castsi512_si256(lookupBytes(t, _mm512_castsi256_si512(xs))),
                                       _mm256_broadcastsi128_si256(y));  // A, B
    const __m512i abs = _mm512_inserti64x4(_mm512_castsi256_si512(ab), _mm256_add_epi8(ab, _mm256_set1_epi8(1)), 1);
    const __m512i corners = _mm512_add_epi8(lookupBytes(t, abs), _mm512_broadcast_i32x4(z));  // AA, BA, AB, BB
    return {lookupBytes(t, corners), lookupBytes(t, _mm512_add_epi8(corners, _mm512_set1_epi8(1)))};
}

// Group g (of eight) of those bytes widened to sixteen lanes.
template <int g>
HWY_INLINE __m512i groupHash16(const Hashes16& h) {
    return _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(g < 4 ? h.low : h.high, g & 3));
}

// The corner hashes of the cells' cubes, for 8 or 16 lanes, with a lane's group picked by the
// lookup of its byte in group g (g[lane] * lanes + lane) for two such picks at once: the
// simplex corners whose steps depend on the lane.
template <class DI, class VI>
struct CubeHashes {
    const PermRegisters& t;
    Hashes16 h;  // eight lanes: all 64 bytes in `low`

    CubeHashes(const PermRegisters& table, VI a, VI b, VI c) : t(table) {
        if constexpr (hn::MaxLanes(DI()) == 16)
            h = cornerHashes16(t, a.raw, b.raw, c.raw);
        else
            h.low = cornerHashes8(t, a.raw, b.raw, c.raw);
    }
    template <int g>
    VI group() const {
        if constexpr (hn::MaxLanes(DI()) == 16)
            return VI{groupHash16<g>(h)};
        else
            return VI{groupHash<g>(h.low)};
    }
    // The hashes of groups g1 and g2 (per lane, 0..7).
    void pick(VI g1, VI g2, VI& h1, VI& h2) const {
        const DI di;
        if constexpr (hn::MaxLanes(di) == 16) {
            const VI lane = hn::Iota(di, 0);
            const __m128i i1 = _mm512_cvtepi32_epi8(hn::Or(hn::ShiftLeft<4>(g1), lane).raw);
            const __m128i i2 = _mm512_cvtepi32_epi8(hn::Or(hn::ShiftLeft<4>(g2), lane).raw);
            const __m512i index = _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(i1), i2, 1));
            const __m512i b = _mm512_permutex2var_epi8(h.low, index, h.high);
            h1 = VI{_mm512_cvtepu8_epi32(_mm512_castsi512_si128(b))};
            h2 = VI{_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(b, 1))};
        } else {
            const VI lane = hn::Iota(di, 0);
            const __m128i i1 = _mm256_cvtepi32_epi8(hn::Or(hn::ShiftLeft<3>(g1), lane).raw);
            const __m128i i2 = _mm256_cvtepi32_epi8(hn::Or(hn::ShiftLeft<3>(g2), lane).raw);
            const __m128i b = _mm512_castsi512_si128(
                _mm512_permutexvar_epi8(_mm512_castsi128_si512(_mm_unpacklo_epi64(i1, i2)), h.low));
            h1 = VI{_mm256_cvtepu8_epi32(b)};
            h2 = VI{_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(b, b))};
        }
    }
};

template <class DI, class VI>
HWY_INLINE VI PermLanes(DI di, const PermRegisters& t, VI i) {
    if constexpr (hn::MaxLanes(di) == 16) {
        const __m512i b = lookupBytes(t, _mm512_castsi128_si512(_mm512_cvtepi32_epi8(i.raw)));
        return VI{_mm512_cvtepu8_epi32(_mm512_castsi512_si128(b))};
    } else if constexpr (hn::MaxLanes(di) == 8) {
        const __m512i b = lookupBytes(t, _mm512_castsi128_si512(_mm256_cvtepi32_epi8(i.raw)));
        return VI{_mm256_cvtepu8_epi32(_mm512_castsi512_si128(b))};
    } else {
        const __m512i b = lookupBytes(t, _mm512_castsi128_si512(_mm_cvtepi32_epi8(i.raw)));
        return VI{_mm_cvtepu8_epi32(_mm512_castsi512_si128(b))};
    }
}
#endif

template <class D, class VF = hn::Vec<D>>
HWY_INLINE VF Perlin3D(D d, VF x, VF y, VF z) {
    const hn::RebindToSigned<D> di;
    using VI = hn::Vec<decltype(di)>;
    const VF whole = hn::Set(d, 16777216.0f);  // 2^24: from there on the noise answers 0
    const auto fractions = hn::And(hn::And(hn::Lt(hn::Abs(x), whole), hn::Lt(hn::Abs(y), whole)),
                                   hn::Lt(hn::Abs(z), whole));
    const VI ix = FloorKept(d, x), iy = FloorKept(d, y), iz = FloorKept(d, z);
    const VF fx = hn::Sub(x, hn::ConvertTo(d, ix));
    const VF fy = hn::Sub(y, hn::ConvertTo(d, iy));
    const VF fz = hn::Sub(z, hn::ConvertTo(d, iz));
    const VI mask = hn::Set(di, 255);
#if HWY_TARGET == HWY_AVX3_DL
    const PermRegisters table = loadPerm();
    VI hAA, hAA1, hAB, hAB1, hBA, hBA1, hBB, hBB1;
    if constexpr (hn::MaxLanes(di) == 8 || hn::MaxLanes(di) == 16) {
        // Eight or sixteen lanes: the whole chain on bytes, every step's lanes in one lookup.
        const CubeHashes<decltype(di), VI> h(table, ix, iy, iz);
        hAA = h.template group<0>(), hBA = h.template group<1>(), hAB = h.template group<2>();
        hBB = h.template group<3>(), hAA1 = h.template group<4>(), hBA1 = h.template group<5>();
        hAB1 = h.template group<6>(), hBB1 = h.template group<7>();
    } else {
        // The hashes by byte permutes: every lane's chain at once.
        const VI one = hn::Set(di, 1);
        const auto P = [&](VI i) { return PermLanes(di, table, i); };
        const VI X = hn::And(ix, mask), Y = hn::And(iy, mask), Z = hn::And(iz, mask);
        const VI A = hn::Add(P(X), Y), B = hn::Add(P(hn::Add(X, one)), Y);
        const VI AA = hn::Add(P(A), Z), AB = hn::Add(P(hn::Add(A, one)), Z);
        const VI BA = hn::Add(P(B), Z), BB = hn::Add(P(hn::Add(B, one)), Z);
        hAA = P(AA), hAA1 = P(hn::Add(AA, one)), hAB = P(AB), hAB1 = P(hn::Add(AB, one));
        hBA = P(BA), hBA1 = P(hn::Add(BA, one)), hBB = P(BB), hBB1 = P(hn::Add(BB, one));
    }
#else
    // The hashes are table lookups in a chain; they run lane by lane on scalar loads, which
    // are several times faster than vector gathers on some processors and never slower here.
    // Each load takes an entry and the next at once (a cell and its neighbour), and the eight
    // corner hashes leave as two words of four bytes: AA, AA+1, AB, AB+1 and BA, BA+1, BB,
    // BB+1. Every index is at most 510, so both bytes lie inside perm.
    HWY_ALIGN int32_t X[kMaxLanes], Y[kMaxLanes], Z[kMaxLanes], wordsA[kMaxLanes], wordsB[kMaxLanes];
    hn::Store(hn::And(ix, mask), di, X);
    hn::Store(hn::And(iy, mask), di, Y);
    hn::Store(hn::And(iz, mask), di, Z);
    for (size_t k = 0; k < hn::Lanes(d); ++k) {
        const uint32_t pX = permPair(X[k]);
        const int A = static_cast<int>(pX & 255) + Y[k], B = static_cast<int>(pX >> 8) + Y[k];
        const uint32_t pA = permPair(A), pB = permPair(B);
        const int AA = static_cast<int>(pA & 255) + Z[k], AB = static_cast<int>(pA >> 8) + Z[k];
        const int BA = static_cast<int>(pB & 255) + Z[k], BB = static_cast<int>(pB >> 8) + Z[k];
        wordsA[k] = static_cast<int32_t>(permPair(AA) | permPair(AB) << 16);
        wordsB[k] = static_cast<int32_t>(permPair(BA) | permPair(BB) << 16);
    }
    const VI wordA = hn::Load(di, wordsA), wordB = hn::Load(di, wordsB);
    const VI hAA = hn::And(wordA, mask), hAA1 = hn::And(hn::ShiftRight<8>(wordA), mask);
    const VI hAB = hn::And(hn::ShiftRight<16>(wordA), mask), hAB1 = hn::And(hn::ShiftRight<24>(wordA), mask);
    const VI hBA = hn::And(wordB, mask), hBA1 = hn::And(hn::ShiftRight<8>(wordB), mask);
    const VI hBB = hn::And(hn::ShiftRight<16>(wordB), mask), hBB1 = hn::And(hn::ShiftRight<24>(wordB), mask);
#endif
    const VF u = Fade(d, fx), v = Fade(d, fy), w = Fade(d, fz);
    const VF fone = hn::Set(d, 1.0f);
    const VF gx = hn::Sub(fx, fone), gy = hn::Sub(fy, fone), gz = hn::Sub(fz, fone);
    const VF nearSide = Lerp(v, Lerp(u, Grad3(d, hAA, fx, fy, fz), Grad3(d, hBA, gx, fy, fz)),
                             Lerp(u, Grad3(d, hAB, fx, gy, fz), Grad3(d, hBB, gx, gy, fz)));
    const VF farSide = Lerp(v, Lerp(u, Grad3(d, hAA1, fx, fy, gz), Grad3(d, hBA1, gx, fy, gz)),
                            Lerp(u, Grad3(d, hAB1, fx, gy, gz), Grad3(d, hBB1, gx, gy, gz)));
    return hn::IfThenElseZero(fractions, hn::Mul(hn::Set(d, 0.936f), Lerp(w, nearSide, farSide)));
}

template <class D, class VF = hn::Vec<D>>
HWY_INLINE VF Falloff(D d, VF q) {
    q = hn::IfThenElseZero(hn::Gt(q, hn::Zero(d)), q);
    q = hn::Mul(q, q);
    return hn::Mul(q, q);
}

template <class D, class VF = hn::Vec<D>>
HWY_INLINE VF Simplex3D(D d, VF x, VF y, VF z) {
    const hn::RebindToSigned<D> di;
    using VI = hn::Vec<decltype(di)>;
    const VF F = hn::Set(d, 0.33333334f), G = hn::Set(d, 0.16666667f), G2 = hn::Set(d, 0.33333334f);
    const VF whole = hn::Set(d, 16777216.0f);  // 2^24: from there on the noise answers 0
    const auto fractions = hn::And(hn::And(hn::Lt(hn::Abs(x), whole), hn::Lt(hn::Abs(y), whole)),
                                   hn::Lt(hn::Abs(z), whole));
    const VF s = hn::Mul(hn::Add(hn::Add(x, y), z), F);
    const VI i = FloorKept(d, hn::Add(x, s)), j = FloorKept(d, hn::Add(y, s)), k = FloorKept(d, hn::Add(z, s));
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const VF t = hn::Mul(hn::ConvertTo(d, hn::Add(hn::Add(i, j), k)), G);
    const VF x0 = hn::Sub(x, hn::Sub(hn::ConvertTo(d, i), t));
    const VF y0 = hn::Sub(y, hn::Sub(hn::ConvertTo(d, j), t));
    const VF z0 = hn::Sub(z, hn::Sub(hn::ConvertTo(d, k), t));
    const VI one = hn::Set(di, 1);
    const auto xy = hn::RebindMask(di, hn::Ge(x0, y0)), yz = hn::RebindMask(di, hn::Ge(y0, z0)),
               xz = hn::RebindMask(di, hn::Ge(x0, z0));
    const auto bit = [&](auto m) { return hn::IfThenElseZero(m, one); };
    const VI i1 = bit(hn::And(xy, hn::Or(yz, xz)));
    const VI j1 = bit(hn::AndNot(xy, yz));
    const VI k1 = hn::Sub(hn::Sub(one, i1), j1);
    const VI i2 = bit(hn::Or(xy, hn::And(yz, xz)));
    const VI j2 = bit(hn::Or(hn::Not(xy), yz));
    const VI k2 = hn::Sub(hn::Sub(hn::Set(di, 2), i2), j2);
    const VF x1 = hn::Add(hn::Sub(x0, hn::ConvertTo(d, i1)), G), y1 = hn::Add(hn::Sub(y0, hn::ConvertTo(d, j1)), G),
             z1 = hn::Add(hn::Sub(z0, hn::ConvertTo(d, k1)), G);
    const VF x2 = hn::Add(hn::Sub(x0, hn::ConvertTo(d, i2)), G2), y2 = hn::Add(hn::Sub(y0, hn::ConvertTo(d, j2)), G2),
             z2 = hn::Add(hn::Sub(z0, hn::ConvertTo(d, k2)), G2);
    const VF half = hn::Set(d, 0.5f);
    const VF x3 = hn::Sub(x0, half), y3 = hn::Sub(y0, half), z3 = hn::Sub(z0, half);
    const VI mask = hn::Set(di, 255);
    const VI ii = hn::And(i, mask), jj = hn::And(j, mask), kk = hn::And(k, mask);
#if HWY_TARGET == HWY_AVX3_DL
    const PermRegisters table = loadPerm();
    VI h0, h1, h2, h3;
    if constexpr (hn::MaxLanes(di) == 8 || hn::MaxLanes(di) == 16) {
        // perm[ii + a + perm[jj + b + perm[kk + c]]] is Perlin's chain with the axes in the
        // other order: the hashes of all eight corners of the cube, as bytes, taken while the
        // steps are still being worked out; corner (a, b, c) is group 4a + 2b + c.
        const CubeHashes<decltype(di), VI> h(table, kk, jj, ii);
        h0 = h.template group<0>();
        h3 = h.template group<7>();
        h.pick(hn::Or(hn::Or(hn::ShiftLeft<2>(i1), hn::ShiftLeft<1>(j1)), k1),
               hn::Or(hn::Or(hn::ShiftLeft<2>(i2), hn::ShiftLeft<1>(j2)), k2), h1, h2);
    } else {
        const auto P = [&](VI v) { return PermLanes(di, table, v); };
        const auto hashOf = [&](VI a, VI b, VI c) {
            return P(hn::Add(hn::Add(ii, a), P(hn::Add(hn::Add(jj, b), P(hn::Add(kk, c))))));
        };
        const VI zero = hn::Zero(di);
        h0 = hashOf(zero, zero, zero), h1 = hashOf(i1, j1, k1), h2 = hashOf(i2, j2, k2), h3 = hashOf(one, one, one);
    }
#else
    // The hash chains lane by lane on scalar loads (see Perlin3D).
    HWY_ALIGN int32_t I[kMaxLanes], J[kMaxLanes], K[kMaxLanes], c1[kMaxLanes], c2[kMaxLanes];
    HWY_ALIGN int32_t hs[4][kMaxLanes];
    hn::Store(ii, di, I);
    hn::Store(jj, di, J);
    hn::Store(kk, di, K);
    // Corner steps packed as bits i | j << 1 | k << 2.
    hn::Store(hn::Or(hn::Or(i1, hn::ShiftLeft<1>(j1)), hn::ShiftLeft<2>(k1)), di, c1);
    hn::Store(hn::Or(hn::Or(i2, hn::ShiftLeft<1>(j2)), hn::ShiftLeft<2>(k2)), di, c2);
    for (size_t lane = 0; lane < hn::Lanes(d); ++lane) {
        const int a = I[lane], b = J[lane], c = K[lane];
        const auto chain = [&](int step) {
            return perm[a + (step & 1) + perm[b + ((step >> 1) & 1) + perm[c + (step >> 2)]]];
        };
        hs[0][lane] = perm[a + perm[b + perm[c]]];
        hs[1][lane] = chain(c1[lane]);
        hs[2][lane] = chain(c2[lane]);
        hs[3][lane] = perm[a + 1 + perm[b + 1 + perm[c + 1]]];
    }
    const VI h0 = hn::Load(di, hs[0]), h1 = hn::Load(di, hs[1]), h2 = hn::Load(di, hs[2]), h3 = hn::Load(di, hs[3]);
#endif
    const VF r = hn::Set(d, 0.6f);
    const auto weight = [&](VF a, VF b, VF c) {
        return Falloff(d, hn::Sub(hn::Sub(hn::Sub(r, hn::Mul(a, a)), hn::Mul(b, b)), hn::Mul(c, c)));
    };
    const VF n0 = hn::Mul(weight(x0, y0, z0), Grad3(d, h0, x0, y0, z0));
    const VF n1 = hn::Mul(weight(x1, y1, z1), Grad3(d, h1, x1, y1, z1));
    const VF n2 = hn::Mul(weight(x2, y2, z2), Grad3(d, h2, x2, y2, z2));
    const VF n3 = hn::Mul(weight(x3, y3, z3), Grad3(d, h3, x3, y3, z3));
    const VF sum = hn::Add(hn::Add(hn::Add(n0, n1), n2), n3);
    return hn::IfThenElseZero(fractions, hn::Mul(hn::Set(d, 32.0f), sum));
}

struct Perlin3DKernel {
    template <class D, class VF>
    HWY_INLINE VF operator()(D d, VF x, VF y, VF z) const { return Perlin3D(d, x, y, z); }
    static float single(float x, float y, float z) { return scalar::perlin3D(x, y, z); }
};
struct Simplex3DKernel {
    template <class D, class VF>
    HWY_INLINE VF operator()(D d, VF x, VF y, VF z) const { return Simplex3D(d, x, y, z); }
    static float single(float x, float y, float z) { return scalar::simplex3D(x, y, z); }
};

template <class Kernel, class D>
HWY_INLINE void OneVector(D d, const float* x, const float* y, const float* z, float* out) {
    hn::StoreU(Kernel()(d, hn::LoadU(d, x), hn::LoadU(d, y), hn::LoadU(d, z)), d, out);
}

// Full vectors straight from the arrays; a rest that fills a half or a quarter vector as such
// (an 8-octave fractal on 16 lanes is one half vector); the last partial one through a padded
// copy.
template <class Kernel>
HWY_INLINE void OverArrays(const float* x, const float* y, const float* z, float* out, size_t n) {
#if HWY_TARGET == HWY_SCALAR
    // One lane is the single-point function itself, whose gradient selection the compiler
    // keeps free of branches.
    for (size_t i = 0; i < n; ++i) out[i] = Kernel::single(x[i], y[i], z[i]);
#else
    const DF d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) OneVector<Kernel>(d, x + i, y + i, z + i, out + i);
    if constexpr (HWY_LANES(float) >= 8) {
        const hn::Half<DF> half;
        if (i + N / 2 <= n) {
            OneVector<Kernel>(half, x + i, y + i, z + i, out + i);
            i += N / 2;
        }
    }
    if constexpr (HWY_LANES(float) >= 16) {
        const hn::Half<hn::Half<DF>> quarter;
        if (i + N / 4 <= n) {
            OneVector<Kernel>(quarter, x + i, y + i, z + i, out + i);
            i += N / 4;
        }
    }
    if (i < n) {
        HWY_ALIGN float px[kMaxLanes] = {}, py[kMaxLanes] = {}, pz[kMaxLanes] = {}, po[kMaxLanes];
        for (size_t k = 0; k < n - i; ++k) {
            px[k] = x[i + k];
            py[k] = y[i + k];
            pz[k] = z[i + k];
        }
        OneVector<Kernel>(d, px, py, pz, po);
        for (size_t k = 0; k < n - i; ++k) out[i + k] = po[k];
    }
#endif
}

void Perlin3DArrays(const float* x, const float* y, const float* z, float* out, size_t n) {
    OverArrays<Perlin3DKernel>(x, y, z, out, n);
}

void Simplex3DArrays(const float* x, const float* y, const float* z, float* out, size_t n) {
    OverArrays<Simplex3DKernel>(x, y, z, out, n);
}

// A fractal's octave points, formed as the octave loops form them: in registers on the targets
// whose eight lanes hold them (OverOctaves in point_lanes-inl.h), else as arrays.
#if !(HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL)
template <class Kernel>
HWY_INLINE void OverOctaves(Kernel, float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    float xs[16], ys[16], zs[16];
    const float start[4] = {x, y, z, width};
    float q[4] = {x, y, z, width}, f = 1.0f;
    for (int k = 0; k < count; ++k) {
        xs[k] = q[0];
        ys[k] = q[1];
        zs[k] = q[2];
        widths[k] = q[3];
        if (doubling) f = f * 2.0f;
        for (int a = 0; a < 4; ++a) q[a] = doubling ? start[a] * f : q[a] * ratio;
    }
    OverArrays<Kernel>(xs, ys, zs, out, static_cast<size_t>(count));
}
#endif

void Perlin3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    OverOctaves(Perlin3DKernel(), x, y, z, width, ratio, doubling, count, out, widths);
}

void Simplex3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    OverOctaves(Simplex3DKernel(), x, y, z, width, ratio, doubling, count, out, widths);
}


#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// One point's eight Perlin corners as the eight lanes of a 256-bit vector, lane 4i + 2j + k
// for the corner stepped by (i, j, k): the lanes the hash chain's byte pairs fill in order,
// and the low half (i = 0) against the high half (i = 1) is the first blend. The cell and
// its fractions come from one 128-bit vector (x, y, z, 0); the hash chain runs on scalar
// loads, seven in three steps, and its eight bytes enter the vector in one move. Every lane
// and every blend does the reference function's operations in its order.

// Corner steps subtracted from each fraction, by lane.
alignas(32) constexpr float kCornerStep[3][8] = {
    {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1}};

// The 16-entry gradient column by hash: two 8-lane permutes and a select on bit 3, or one
// two-table permute with AVX-512.
HWY_INLINE __m256 gradColumn(const float* column, __m256i hash, __m256 bit3) {
#if HWY_TARGET == HWY_AVX2
    const __m256 low = _mm256_permutevar8x32_ps(_mm256_load_ps(column), hash);
    const __m256 high = _mm256_permutevar8x32_ps(_mm256_load_ps(column + 8), hash);
    return _mm256_blendv_ps(low, high, bit3);
#else
    (void)bit3;
    return _mm256_permutex2var_ps(_mm256_load_ps(column), hash, _mm256_load_ps(column + 8));
#endif
}

// The eight corner hashes of a cell's cube from seven loads in three steps, as Perlin3DPoint
// takes them: byte 4i + 2j + k is perm[perm[perm[X + i] + Y + j] + Z + k]. Each index is the
// low byte of its cell, so every one is at most 510 and both bytes of a pair lie inside perm.
HWY_INLINE uint64_t cubeHashes(uint32_t X, uint32_t Y, uint32_t Z) {
    const uint32_t pX = permPair(X);
    const uint32_t A = (pX & 255) + Y, B = (pX >> 8) + Y;
    const uint32_t pA = permPair(A), pB = permPair(B);
    const uint32_t AA = (pA & 255) + Z, AB = (pA >> 8) + Z, BA = (pB & 255) + Z, BB = (pB >> 8) + Z;
    return (permPair(AA) | permPair(AB) << 16) | static_cast<uint64_t>(permPair(BA) | permPair(BB) << 16) << 32;
}

float Perlin3DPoint(float x, float y, float z) {
    const __m128 p = _mm_setr_ps(x, y, z, 0.0f);
    if (!hasFractionsLanes(p)) return 0.0f;
    const __m128i cell = floorLanes(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(cell));
    // Each cell's low byte, as an unsigned index: no widening of a sign before each load.
    const uint64_t xy = static_cast<uint64_t>(_mm_cvtsi128_si64(cell));
    const uint64_t hashes = cubeHashes(static_cast<uint8_t>(xy), static_cast<uint8_t>(xy >> 32),
                                       static_cast<uint8_t>(_mm_extract_epi32(cell, 2)));
    const __m256i hash = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(hashes)));
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(hash, 28));
    // The fractions in both halves, then each one in every lane by an in-half permute.
    const __m256 f8 = _mm256_insertf128_ps(_mm256_castps128_ps256(f), f, 1);
    const __m256 cx = _mm256_sub_ps(_mm256_permute_ps(f8, 0x00), _mm256_load_ps(kCornerStep[0]));
    const __m256 cy = _mm256_sub_ps(_mm256_permute_ps(f8, 0x55), _mm256_load_ps(kCornerStep[1]));
    const __m256 cz = _mm256_sub_ps(_mm256_permute_ps(f8, 0xaa), _mm256_load_ps(kCornerStep[2]));
    const __m256 n = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(gradColumn(kGrad3Columns[0], hash, bit3), cx),
                                                 _mm256_mul_ps(gradColumn(kGrad3Columns[1], hash, bit3), cy)),
                                   _mm256_mul_ps(gradColumn(kGrad3Columns[2], hash, bit3), cz));
    const __m128 fade = fadeLanes(f);
    // Along x: lanes 2j + k; along y: lanes k; along z: lane 0.
    const __m128 alongX = lerpLanes(_mm_shuffle_ps(fade, fade, 0x00), _mm256_castps256_ps128(n), _mm256_extractf128_ps(n, 1));
    const __m128 alongY = lerpLanes(_mm_shuffle_ps(fade, fade, 0x55), alongX, _mm_movehl_ps(alongX, alongX));
    const __m128 alongZ = lerpLanes(_mm_shuffle_ps(fade, fade, 0xaa), alongY, _mm_movehdup_ps(alongY));
    return 0.936f * _mm_cvtss_f32(alongZ);
}

// One point's four simplex corners as the lanes of a 128-bit vector. The order of the
// offsets, three comparisons, picks a row of steps: lane c of a row is what corner c takes off
// each offset before it adds c times G (corner 3 takes 0.5 in all). Corner 0 adds -0, which
// leaves every value as it is, -0 included.
struct SimplexSteps {
    alignas(16) float off[3][4];  // by axis x, y, z; corners 0..3
    uint32_t pick;                // byte c: where corner c's hash lies among the cube's eight
};

// Row m for the comparisons x0 >= y0 (bit 0), y0 >= z0 (bit 1) and x0 >= z0 (bit 2), from
// the reference function's rule.
constexpr SimplexSteps simplexSteps(int m) {
    const bool xy = m & 1, yz = m & 2, xz = m & 4;
    const int i1 = xy & (yz | xz), j1 = !xy & yz, k1 = 1 - i1 - j1;
    const int i2 = xy | (yz & xz), j2 = !xy | yz, k2 = 2 - i2 - j2;
    SimplexSteps r{};
    const int s1[3] = {i1, j1, k1}, s2[3] = {i2, j2, k2};
    for (int a = 0; a < 3; ++a) {
        r.off[a][0] = 0.0f;
        r.off[a][1] = static_cast<float>(s1[a]);
        r.off[a][2] = static_cast<float>(s2[a]);
        r.off[a][3] = 0.5f;
    }
    // The cube's hashes are taken along k first (see Simplex3DPoint): corner (i, j, k) is
    // byte 4k + 2j + i.
    r.pick = static_cast<uint32_t>(4 * k1 + 2 * j1 + i1) << 8 | static_cast<uint32_t>(4 * k2 + 2 * j2 + i2) << 16 |
             7u << 24;
    return r;
}

constexpr SimplexSteps kSimplexSteps[8] = {simplexSteps(0), simplexSteps(1), simplexSteps(2), simplexSteps(3),
                                           simplexSteps(4), simplexSteps(5), simplexSteps(6), simplexSteps(7)};

float Simplex3DPoint(float x, float y, float z) {
    const __m128 p = _mm_setr_ps(x, y, z, 0.0f);
    if (!hasFractionsLanes(p)) return 0.0f;
    const float s = (x + y + z) * 0.33333334f;  // F = 1/3
    const __m128i cell = floorLanes(_mm_add_ps(p, _mm_set1_ps(s)));
    const uint64_t ij = static_cast<uint64_t>(_mm_cvtsi128_si64(cell));
    const int i = static_cast<int>(ij), j = static_cast<int>(ij >> 32), k = _mm_extract_epi32(cell, 2);
    // perm[i + a + perm[j + b + perm[k + c]]] is Perlin's chain along k, j, i: all eight
    // corners' hashes of the cube, taken while the order of the offsets is worked out.
    const uint64_t cube = cubeHashes(static_cast<uint8_t>(k), static_cast<uint8_t>(j), static_cast<uint8_t>(i));
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const float t = static_cast<float>(i + j + k) * 0.16666667f;  // G = 1/6
    const __m128 p0 = _mm_sub_ps(p, _mm_sub_ps(_mm_cvtepi32_ps(cell), _mm_set1_ps(t)));
    const int order = _mm_movemask_ps(_mm_cmpge_ps(_mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 0, 1, 0)),
                                                   _mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 2, 2, 1)))) & 7;
    const SimplexSteps& steps = kSimplexSteps[order];
    const __m128 add = _mm_setr_ps(-0.0f, 0.16666667f, 0.33333334f, -0.0f);  // G, 2G
    const __m128 cx = _mm_add_ps(_mm_sub_ps(_mm_shuffle_ps(p0, p0, 0x00), _mm_load_ps(steps.off[0])), add);
    const __m128 cy = _mm_add_ps(_mm_sub_ps(_mm_shuffle_ps(p0, p0, 0x55), _mm_load_ps(steps.off[1])), add);
    const __m128 cz = _mm_add_ps(_mm_sub_ps(_mm_shuffle_ps(p0, p0, 0xaa), _mm_load_ps(steps.off[2])), add);
    const __m128i corners = _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(cube)),
                                             _mm_cvtsi32_si128(static_cast<int>(steps.pick)));
    const __m256i hash = _mm256_cvtepu8_epi32(corners);
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(hash, 28));
    const __m128 g0 = _mm256_castps256_ps128(gradColumn(kGrad3Columns[0], hash, bit3));
    const __m128 g1 = _mm256_castps256_ps128(gradColumn(kGrad3Columns[1], hash, bit3));
    const __m128 g2 = _mm256_castps256_ps128(gradColumn(kGrad3Columns[2], hash, bit3));
    const __m128 grad = _mm_add_ps(_mm_add_ps(_mm_mul_ps(g0, cx), _mm_mul_ps(g1, cy)), _mm_mul_ps(g2, cz));
    const __m128 q = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_set1_ps(0.6f), _mm_mul_ps(cx, cx)), _mm_mul_ps(cy, cy)),
                          _mm_mul_ps(cz, cz));
    const __m128 n = falloffTimes(q, grad);
    // ((n0 + n1) + n2) + n3, as the reference adds them.
    const __m128 n01 = _mm_add_ss(n, _mm_movehdup_ps(n));
    const __m128 n012 = _mm_add_ss(n01, _mm_movehl_ps(n, n));
    const __m128 sum = _mm_add_ss(n012, _mm_shuffle_ps(n, n, 0xff));
    return 32.0f * _mm_cvtss_f32(sum);
}

// Four points' octaves, lane 4k + i for point i's octave k: the four x (y, z) as one 128-bit
// block, each further block the one before times the ratio, or with doubling the start times
// 2^k, the products the octave loops form; a vector of the target holds two or four such
// blocks. A single octave takes one 128-bit vector: a bump's four points cost fewer
// instructions so than as four single points by their corners (the noise around a bump is
// bound by instructions, not by the chain's latency) or in a wider vector.
template <class Kernel>
HWY_INLINE void OverOctavesOf4(const float (&p)[3][4], float ratio, bool doubling, int count, float* out) {
    if (count == 1) {
        __m128 q[3];
        for (int a = 0; a < 3; ++a) q[a] = _mm_setr_ps(p[a][0], p[a][1], p[a][2], p[a][3]);
#if HWY_TARGET == HWY_AVX3_DL
        // The byte chain takes eight cells: the four twice.
        const hn::FixedTag<float, 8> d8;
        const auto twice = [](__m128 v) {
            return hn::Vec256<float>{_mm256_insertf128_ps(_mm256_castps128_ps256(v), v, 1)};
        };
        _mm_storeu_ps(out, _mm256_castps256_ps128(Kernel()(d8, twice(q[0]), twice(q[1]), twice(q[2])).raw));
#else
        const hn::FixedTag<float, 4> d4;
        _mm_storeu_ps(out, Kernel()(d4, hn::Vec128<float>{q[0]}, hn::Vec128<float>{q[1]}, hn::Vec128<float>{q[2]}).raw);
#endif
        return;
    }
    const DF d;
    constexpr int kBlocks = static_cast<int>(hn::MaxLanes(d)) / 4;
    __m128 start[3], row[3];
    for (int a = 0; a < 3; ++a) start[a] = row[a] = _mm_setr_ps(p[a][0], p[a][1], p[a][2], p[a][3]);
    const __m128 r = _mm_set1_ps(ratio);
    for (int k0 = 0; k0 < count; k0 += kBlocks) {
        __m128 blocks[3][kBlocks];
        for (int b = 0; b < kBlocks; ++b)
            for (int a = 0; a < 3; ++a) {
                if (doubling) {
                    blocks[a][b] = _mm_mul_ps(start[a], _mm_set1_ps(kPowersOfTwo[k0 + b]));
                } else {
                    blocks[a][b] = row[a];
                    row[a] = _mm_mul_ps(row[a], r);
                }
            }
        hn::Vec<DF> v[3];
        for (int a = 0; a < 3; ++a) {
            const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(blocks[a][0]), blocks[a][1], 1);
#if HWY_TARGET == HWY_AVX2
            v[a].raw = low;
#else
            const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(blocks[a][2]), blocks[a][3], 1);
            v[a].raw = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
#endif
        }
        hn::StoreU(Kernel()(d, v[0], v[1], v[2]), d, out + 4 * k0);
    }
}
#else
// Narrower vectors hold no cell's corners: the reference forms.
float Perlin3DPoint(float x, float y, float z) { return scalar::perlin3D(x, y, z); }
float Simplex3DPoint(float x, float y, float z) { return scalar::simplex3D(x, y, z); }

template <class Kernel>
HWY_INLINE void OverOctavesOf4(const float (&p)[3][4], float ratio, bool doubling, int count, float* out) {
    float xs[64], ys[64], zs[64];
    for (int i = 0; i < 4; ++i) {
        float q[3] = {p[0][i], p[1][i], p[2][i]}, f = 1.0f;
        for (int k = 0; k < count; ++k) {
            xs[4 * k + i] = q[0];
            ys[4 * k + i] = q[1];
            zs[4 * k + i] = q[2];
            if (doubling) f = f * 2.0f;
            for (int a = 0; a < 3; ++a) q[a] = doubling ? p[a][i] * f : q[a] * ratio;
        }
    }
    OverArrays<Kernel>(xs, ys, zs, out, static_cast<size_t>(4 * count));
}
#endif

void Perlin3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                        float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    const float p[3][4] = {{x0, x1, x2, x3}, {y0, y1, y2, y3}, {z0, z1, z2, z3}};
    OverOctavesOf4<Perlin3DKernel>(p, ratio, doubling, count, out);
}

void Simplex3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                         float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    const float p[3][4] = {{x0, x1, x2, x3}, {y0, y1, y2, y3}, {z0, z1, z2, z3}};
    OverOctavesOf4<Simplex3DKernel>(p, ratio, doubling, count, out);
}

// The points of a vector's octaves in turn, as the octave loops form them: where the lacunarity
// is 2, the start times 2^k (exact); otherwise the last octave's point times the ratio.
template <class D>
struct OctavePoints {
    using VF = hn::Vec<D>;
    OctavePoints(D d, VF px, VF py, VF pz, float ratio)
        : x0(px), y0(py), z0(pz), x(px), y(py), z(pz), r(hn::Set(d, ratio)) {}
    HWY_INLINE void next(D d, bool doubling) {
        if (doubling) {
            f = f * 2.0f;
            const VF fv = hn::Set(d, f);
            x = hn::Mul(x0, fv);
            y = hn::Mul(y0, fv);
            z = hn::Mul(z0, fv);
        } else {
            x = hn::Mul(x, r);
            y = hn::Mul(y, r);
            z = hn::Mul(z, r);
        }
    }
    VF x0, y0, z0, x, y, z, r;
    float f = 1.0f;
};

// The octaves of many points, a vector of points at a time: each octave's points are formed
// in registers from the one before (or from the start times 2^k), as the octave loops form
// them, and octave k of the vector's points is stored at out + k * stride.
template <class Kernel, class D>
HWY_INLINE void OctavesOfVector(D d, const float* px, const float* py, const float* pz, float ratio, bool doubling,
                                int count, float* out, size_t stride) {
    using VF = hn::Vec<D>;
    const VF x = hn::LoadU(d, px), y = hn::LoadU(d, py), z = hn::LoadU(d, pz);
    OctavePoints<D> q(d, x, y, z, ratio);
    for (int k = 0; k < count; ++k) {
        if (k > 0) q.next(d, doubling);
        hn::StoreU(Kernel()(d, q.x, q.y, q.z), d, out + static_cast<size_t>(k) * stride);
    }
}

template <class Kernel>
HWY_INLINE void OverOctavesOfArrays(const float* x, const float* y, const float* z, size_t n, float ratio,
                                    bool doubling, int count, float* out, size_t stride) {
#if HWY_TARGET == HWY_SCALAR
    for (size_t i = 0; i < n; ++i) {
        float q[3] = {x[i], y[i], z[i]}, f = 1.0f;
        for (int k = 0; k < count; ++k) {
            if (k > 0) {
                if (doubling) f = f * 2.0f;
                q[0] = doubling ? x[i] * f : q[0] * ratio;
                q[1] = doubling ? y[i] * f : q[1] * ratio;
                q[2] = doubling ? z[i] * f : q[2] * ratio;
            }
            out[static_cast<size_t>(k) * stride + i] = Kernel::single(q[0], q[1], q[2]);
        }
    }
#else
    const DF d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) OctavesOfVector<Kernel>(d, x + i, y + i, z + i, ratio, doubling, count, out + i, stride);
    if (i < n) {
        HWY_ALIGN float px[kMaxLanes] = {}, py[kMaxLanes] = {}, pz[kMaxLanes] = {}, po[16 * kMaxLanes];
        const size_t m = n - i;
        for (size_t j = 0; j < m; ++j) {
            px[j] = x[i + j];
            py[j] = y[i + j];
            pz[j] = z[i + j];
        }
        OctavesOfVector<Kernel>(d, px, py, pz, ratio, doubling, count, po, kMaxLanes);
        for (int k = 0; k < count; ++k)
            for (size_t j = 0; j < m; ++j) out[static_cast<size_t>(k) * stride + i + j] = po[k * kMaxLanes + j];
    }
#endif
}

void Perlin3DOctavesOfArrays(const float* x, const float* y, const float* z, size_t n, float ratio, bool doubling,
                             int count, float* out, size_t stride) {
    OverOctavesOfArrays<Perlin3DKernel>(x, y, z, n, ratio, doubling, count, out, stride);
}

void Simplex3DOctavesOfArrays(const float* x, const float* y, const float* z, size_t n, float ratio, bool doubling,
                              int count, float* out, size_t stride) {
    OverOctavesOfArrays<Simplex3DKernel>(x, y, z, n, ratio, doubling, count, out, stride);
}

// A fractal's sum at a vector of points, in registers: the points of each octave formed as in
// OctavesOfVector, each term taken and added as OctaveSum says, lane by lane.
template <class Kernel, class D>
HWY_INLINE hn::Vec<D> SumOfVector(D d, const float* px, const float* py, const float* pz, float ratio, bool doubling,
                                  const OctaveSum& sum) {
    using VF = hn::Vec<D>;
    const VF x = hn::LoadU(d, px), y = hn::LoadU(d, py), z = hn::LoadU(d, pz);
    OctavePoints<D> q(d, x, y, z, ratio);
    VF s = hn::Zero(d);
    for (int k = 0; k < sum.count; ++k) {
        if (k > 0) q.next(d, doubling);
        VF t = Kernel()(d, q.x, q.y, q.z);
        if (sum.absolute) t = hn::Abs(t);
        const VF c = hn::Set(d, sum.scale[k]);
        t = sum.divide[k] ? hn::Div(t, c) : hn::Mul(t, c);
        if (sum.thenTimes[k]) t = hn::Mul(t, hn::Set(d, sum.then[k]));
        s = hn::Add(s, t);
    }
    if (sum.halved) s = hn::Mul(hn::Add(s, hn::Set(d, 1.0f)), hn::Set(d, 0.5f));
    return s;
}

template <class Kernel>
HWY_INLINE void OverOctaveSums(const float* x, const float* y, const float* z, size_t n, float ratio, bool doubling,
                               const OctaveSum& sum, float* out) {
#if HWY_TARGET == HWY_SCALAR
    for (size_t i = 0; i < n; ++i) {
        float q[3] = {x[i], y[i], z[i]}, f = 1.0f, s = 0.0f;
        for (int k = 0; k < sum.count; ++k) {
            if (k > 0) {
                if (doubling) f = f * 2.0f;
                q[0] = doubling ? x[i] * f : q[0] * ratio;
                q[1] = doubling ? y[i] * f : q[1] * ratio;
                q[2] = doubling ? z[i] * f : q[2] * ratio;
            }
            float t = Kernel::single(q[0], q[1], q[2]);
            if (sum.absolute) t = std::fabs(t);
            t = sum.divide[k] ? t / sum.scale[k] : t * sum.scale[k];
            if (sum.thenTimes[k]) t = t * sum.then[k];
            s = s + t;
        }
        out[i] = sum.halved ? (s + 1.0f) * 0.5f : s;
    }
#else
    const DF d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) hn::StoreU(SumOfVector<Kernel>(d, x + i, y + i, z + i, ratio, doubling, sum), d, out + i);
    if (i < n) {
        HWY_ALIGN float px[kMaxLanes] = {}, py[kMaxLanes] = {}, pz[kMaxLanes] = {}, po[kMaxLanes];
        const size_t m = n - i;
        for (size_t j = 0; j < m; ++j) {
            px[j] = x[i + j];
            py[j] = y[i + j];
            pz[j] = z[i + j];
        }
        hn::Store(SumOfVector<Kernel>(d, px, py, pz, ratio, doubling, sum), d, po);
        for (size_t j = 0; j < m; ++j) out[i + j] = po[j];
    }
#endif
}

void Perlin3DOctaveSums(const float* x, const float* y, const float* z, size_t n, float ratio, bool doubling,
                        const OctaveSum& sum, float* out) {
    OverOctaveSums<Perlin3DKernel>(x, y, z, n, ratio, doubling, sum, out);
}

void Simplex3DOctaveSums(const float* x, const float* y, const float* z, size_t n, float ratio, bool doubling,
                         const OctaveSum& sum, float* out) {
    OverOctaveSums<Simplex3DKernel>(x, y, z, n, ratio, doubling, sum, out);
}

batch_detail::Forms ChosenForms() {
    return {&Perlin3DPoint,   &Simplex3DPoint,   &Perlin3DArrays,     &Simplex3DArrays,
            &Perlin3DOctaves, &Simplex3DOctaves, &Perlin3DOctavesOf4, &Simplex3DOctavesOf4,
            &Perlin3DOctavesOfArrays, &Simplex3DOctavesOfArrays, &Perlin3DOctaveSums, &Simplex3DOctaveSums,
            hwy::TargetName(HWY_TARGET)};
}

}  // namespace HWY_NAMESPACE
}  // namespace varnex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace varnex {

HWY_EXPORT(ChosenForms);

namespace {

using ArraysFn = void (*)(const float*, const float*, const float*, float*, std::size_t);
using OctavesFn = void (*)(float, float, float, float, float, bool, int, float*, float*);
using OctavesOf4Fn = void (*)(float, float, float, float, float, float, float, float, float, float, float, float,
                              float, bool, int, float*);
using OctavesOfArraysFn = void (*)(const float*, const float*, const float*, std::size_t, float, bool, int, float*,
                                   std::size_t);
using OctaveSumsFn = void (*)(const float*, const float*, const float*, std::size_t, float, bool, const OctaveSum&,
                              float*);

float choosePerlin3D(float x, float y, float z);
float chooseSimplex3D(float x, float y, float z);
void choosePerlin3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n);
void chooseSimplex3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n);
void choosePerlin3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths);
void chooseSimplex3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths);
template <bool Simplex>
void chooseOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                      float z1, float z2, float z3, float ratio, bool doubling, int count, float* out);
template <bool Simplex>
void chooseOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                           int count, float* out, std::size_t stride);
template <bool Simplex>
void chooseOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                      const OctaveSum& sum, float* out);

std::atomic<ArraysFn> perlin3DArrays{&choosePerlin3DArrays}, simplex3DArrays{&chooseSimplex3DArrays};
std::atomic<OctavesFn> perlin3DOctavesFn{&choosePerlin3DOctaves}, simplex3DOctavesFn{&chooseSimplex3DOctaves};
std::atomic<OctavesOf4Fn> perlin3DOctavesOf4Fn{&chooseOctavesOf4<false>},
    simplex3DOctavesOf4Fn{&chooseOctavesOf4<true>};
std::atomic<OctavesOfArraysFn> perlin3DOctavesOfArraysFn{&chooseOctavesOfArrays<false>},
    simplex3DOctavesOfArraysFn{&chooseOctavesOfArrays<true>};
std::atomic<OctaveSumsFn> perlin3DOctaveSumsFn{&chooseOctaveSums<false>}, simplex3DOctaveSumsFn{&chooseOctaveSums<true>};
std::atomic<const char*> chosenTarget{nullptr};

void scalarPerlin3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = scalar::perlin3D(x[i], y[i], z[i]);
}
void scalarSimplex3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = scalar::simplex3D(x[i], y[i], z[i]);
}

// The octave points one by one, each evaluated by the reference form.
template <float (*Noise)(float, float, float)>
void scalarOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    const float start[4] = {x, y, z, width};
    float q[4] = {x, y, z, width}, f = 1.0f;
    for (int k = 0; k < count; ++k) {
        out[k] = Noise(q[0], q[1], q[2]);
        widths[k] = q[3];
        if (doubling) f = f * 2.0f;
        for (int a = 0; a < 4; ++a) q[a] = doubling ? start[a] * f : q[a] * ratio;
    }
}

// Each point's octaves one by one, each evaluated by the reference form.
template <float (*Noise)(float, float, float)>
void scalarOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                      float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    const float p[3][4] = {{x0, x1, x2, x3}, {y0, y1, y2, y3}, {z0, z1, z2, z3}};
    for (int i = 0; i < 4; ++i) {
        float noise[16], widths[16];
        scalarOctaves<Noise>(p[0][i], p[1][i], p[2][i], 0.0f, ratio, doubling, count, noise, widths);
        for (int k = 0; k < count; ++k) out[4 * k + i] = noise[k];
    }
}

// Each point's octaves one by one, each evaluated by the reference form.
template <float (*Noise)(float, float, float)>
void scalarOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                           int count, float* out, std::size_t stride) {
    for (std::size_t i = 0; i < n; ++i) {
        float noise[16], widths[16];
        scalarOctaves<Noise>(x[i], y[i], z[i], 0.0f, ratio, doubling, count, noise, widths);
        for (int k = 0; k < count; ++k) out[static_cast<std::size_t>(k) * stride + i] = noise[k];
    }
}

// Each point's sum octave by octave, each evaluated by the reference form.
template <float (*Noise)(float, float, float)>
void scalarOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                      const OctaveSum& sum, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
        float noise[16], widths[16];
        scalarOctaves<Noise>(x[i], y[i], z[i], 0.0f, ratio, doubling, sum.count, noise, widths);
        float s = 0.0f;
        for (int k = 0; k < sum.count; ++k) {
            float t = sum.absolute ? std::fabs(noise[k]) : noise[k];
            t = sum.divide[k] ? t / sum.scale[k] : t * sum.scale[k];
            if (sum.thenTimes[k]) t = t * sum.then[k];
            s = s + t;
        }
        out[i] = sum.halved ? (s + 1.0f) * 0.5f : s;
    }
}

// Installs the forms of the best target Highway finds supported, or the scalar ones. Each
// thread that arrives here before the first choice is stored makes the same choice.
void install() {
    batch_detail::Forms forms = HWY_DYNAMIC_DISPATCH(ChosenForms)();
    const bool forced = batch_detail::scalarForced.load(std::memory_order_relaxed);
    if (forced)
        forms = {&scalar::perlin3D,
                 &scalar::simplex3D,
                 &scalarPerlin3DArrays,
                 &scalarSimplex3DArrays,
                 &scalarOctaves<scalar::perlin3D>,
                 &scalarOctaves<scalar::simplex3D>,
                 &scalarOctavesOf4<scalar::perlin3D>,
                 &scalarOctavesOf4<scalar::simplex3D>,
                 &scalarOctavesOfArrays<scalar::perlin3D>,
                 &scalarOctavesOfArrays<scalar::simplex3D>,
                 &scalarOctaveSums<scalar::perlin3D>,
                 &scalarOctaveSums<scalar::simplex3D>,
                 "scalar"};
    point_forms::perlin3D.store(forms.perlin3D, std::memory_order_relaxed);
    point_forms::simplex3D.store(forms.simplex3D, std::memory_order_relaxed);
    perlin3DArrays.store(forms.perlin3DArrays, std::memory_order_relaxed);
    simplex3DArrays.store(forms.simplex3DArrays, std::memory_order_relaxed);
    perlin3DOctavesFn.store(forms.perlin3DOctaves, std::memory_order_relaxed);
    simplex3DOctavesFn.store(forms.simplex3DOctaves, std::memory_order_relaxed);
    perlin3DOctavesOf4Fn.store(forms.perlin3DOctavesOf4, std::memory_order_relaxed);
    simplex3DOctavesOf4Fn.store(forms.simplex3DOctavesOf4, std::memory_order_relaxed);
    perlin3DOctavesOfArraysFn.store(forms.perlin3DOctavesOfArrays, std::memory_order_relaxed);
    simplex3DOctavesOfArraysFn.store(forms.simplex3DOctavesOfArrays, std::memory_order_relaxed);
    perlin3DOctaveSumsFn.store(forms.perlin3DOctaveSums, std::memory_order_relaxed);
    simplex3DOctaveSumsFn.store(forms.simplex3DOctaveSums, std::memory_order_relaxed);
    batch_detail::installPointForms(forced);
    chosenTarget.store(forms.target, std::memory_order_relaxed);
}

float choosePerlin3D(float x, float y, float z) {
    install();
    return perlin3D(x, y, z);
}
float chooseSimplex3D(float x, float y, float z) {
    install();
    return simplex3D(x, y, z);
}
void choosePerlin3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    install();
    perlin3D(x, y, z, out, n);
}
void chooseSimplex3DArrays(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    install();
    simplex3D(x, y, z, out, n);
}

void choosePerlin3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    install();
    perlin3DOctaves(x, y, z, width, ratio, doubling, count, out, widths);
}
void chooseSimplex3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    install();
    simplex3DOctaves(x, y, z, width, ratio, doubling, count, out, widths);
}

template <bool Simplex>
void chooseOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                      float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    install();
    (Simplex ? simplex3DOctavesOf4Fn : perlin3DOctavesOf4Fn)
        .load(std::memory_order_relaxed)(x0, x1, x2, x3, y0, y1, y2, y3, z0, z1, z2, z3, ratio, doubling, count, out);
}

template <bool Simplex>
void chooseOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                           int count, float* out, std::size_t stride) {
    install();
    (Simplex ? simplex3DOctavesOfArraysFn : perlin3DOctavesOfArraysFn)
        .load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, count, out, stride);
}

template <bool Simplex>
void chooseOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                      const OctaveSum& sum, float* out) {
    install();
    (Simplex ? simplex3DOctaveSumsFn : perlin3DOctaveSumsFn)
        .load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, sum, out);
}

}  // namespace

namespace point_forms {
std::atomic<Noise3> perlin3D{&choosePerlin3D}, simplex3D{&chooseSimplex3D};
}  // namespace point_forms

void perlin3D(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    perlin3DArrays.load(std::memory_order_relaxed)(x, y, z, out, n);
}

void simplex3D(const float* x, const float* y, const float* z, float* out, std::size_t n) {
    simplex3DArrays.load(std::memory_order_relaxed)(x, y, z, out, n);
}

void perlin3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    perlin3DOctavesFn.load(std::memory_order_relaxed)(x, y, z, width, ratio, doubling, count, out, widths);
}

void simplex3DOctaves(float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    simplex3DOctavesFn.load(std::memory_order_relaxed)(x, y, z, width, ratio, doubling, count, out, widths);
}

void perlin3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                        float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    perlin3DOctavesOf4Fn.load(std::memory_order_relaxed)(x0, x1, x2, x3, y0, y1, y2, y3, z0, z1, z2, z3, ratio,
                                                         doubling, count, out);
}

void simplex3DOctavesOf4(float x0, float x1, float x2, float x3, float y0, float y1, float y2, float y3, float z0,
                         float z1, float z2, float z3, float ratio, bool doubling, int count, float* out) {
    simplex3DOctavesOf4Fn.load(std::memory_order_relaxed)(x0, x1, x2, x3, y0, y1, y2, y3, z0, z1, z2, z3, ratio,
                                                          doubling, count, out);
}

void perlin3DOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                             int count, float* out, std::size_t stride) {
    perlin3DOctavesOfArraysFn.load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, count, out, stride);
}

void simplex3DOctavesOfArrays(const float* x, const float* y, const float* z, std::size_t n, float ratio,
                              bool doubling, int count, float* out, std::size_t stride) {
    simplex3DOctavesOfArraysFn.load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, count, out, stride);
}

void perlin3DOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                        const OctaveSum& sum, float* out) {
    perlin3DOctaveSumsFn.load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, sum, out);
}

void simplex3DOctaveSums(const float* x, const float* y, const float* z, std::size_t n, float ratio, bool doubling,
                         const OctaveSum& sum, float* out) {
    simplex3DOctaveSumsFn.load(std::memory_order_relaxed)(x, y, z, n, ratio, doubling, sum, out);
}

const char* noiseVectorTarget() {
    if (chosenTarget.load(std::memory_order_relaxed) == nullptr) install();
    return chosenTarget.load(std::memory_order_relaxed);
}

void chooseNoiseTarget() { install(); }

void forceScalarNoise(bool on) {
    batch_detail::scalarForced.store(on, std::memory_order_relaxed);
    install();
}

bool scalarNoiseForced() { return batch_detail::scalarForced.load(std::memory_order_relaxed); }

}  // namespace varnex
#endif
