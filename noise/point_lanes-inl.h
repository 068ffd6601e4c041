// Helpers of the single-point vector forms, compiled once per vector target: every unit that
// includes this after foreach_target gets them in each target's namespace.
#if defined(VARNEX_NOISE_POINT_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VARNEX_NOISE_POINT_LANES_INL_H_
#undef VARNEX_NOISE_POINT_LANES_INL_H_
#else
#define VARNEX_NOISE_POINT_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "noise/gradient_noise.h"

HWY_BEFORE_NAMESPACE();
namespace varnex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// perm[i] in the low byte and perm[i + 1] in the next, for i up to 510: one 16-bit load where
// the processor is little-endian (the compiler does not merge the two byte loads itself).
HWY_INLINE uint32_t permPair(uint32_t i) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, perm + i, sizeof v);
        return v;
    } else {
        return perm[i] | static_cast<uint32_t>(perm[i + 1]) << 8;
    }
}

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// fastFloor of each lane, for points that passed the 2^24 test (2^26 for skewed simplex
// coordinates): there the pinning changes nothing. Truncated, then the comparison's all-ones
// added (minus 1) below zero.
HWY_INLINE __m128i floorLanes(__m128 p) {
    return _mm_add_epi32(_mm_cvttps_epi32(p), _mm_castps_si128(_mm_cmplt_ps(p, _mm_setzero_ps())));
}

// Every lane of p below 2^24 in magnitude (NaN is not).
HWY_INLINE bool hasFractionsLanes(__m128 p) {
    const __m128 magnitude = _mm_and_ps(p, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(16777216.0f))) == 15;
}

// The quintic fade of each lane: ((t * 6 - 15) * t + 10) * t * t * t.
HWY_INLINE __m128 fadeLanes(__m128 t) {
    const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f)), t),
                                _mm_set1_ps(10.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, t), t), t);
}

HWY_INLINE __m128 lerpLanes(__m128 t, __m128 a, __m128 b) { return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a))); }

// A fractal's octave points: row k is (x, y, z, width) of octave k, the one before times the
// ratio, or the start times 2^k when doubling (the products the octave loops form), and the
// kernel's eight lanes at the points of eight octaves.
// The points stay in registers: doubled, each lane is the start times its power of two; by a
// ratio, eight rows are turned into the x, y, z and width vectors of eight lanes by in-lane
// shuffles, where building the arrays in memory would make each vector load wait for eight
// separate stores.
alignas(32) constexpr float kPowersOfTwo[16] = {1,    2,    4,    8,    16,   32,    64,    128,
                                                256, 512, 1024, 2048, 4096, 8192, 16384, 32768};

// Eight lanes of a kernel, compiled on their own so that the octave forming around them does
// not crowd their registers.
template <class Kernel>
HWY_NOINLINE __m256 EightLanes(Kernel kernel, __m256 x, __m256 y, __m256 z) {
    const hn::FixedTag<float, 8> d8;
    return kernel(d8, hn::Vec256<float>{x}, hn::Vec256<float>{y}, hn::Vec256<float>{z}).raw;
}

template <class Kernel>
HWY_INLINE void OverOctaves(Kernel kernel, float x, float y, float z, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    if (doubling) {
        // Lane k is the start times 2^k, each lane's product on its own.
        const __m256 sx = _mm256_set1_ps(x), sy = _mm256_set1_ps(y), sz = _mm256_set1_ps(z), sw = _mm256_set1_ps(width);
        for (int k0 = 0; k0 < count; k0 += 8) {
            const __m256 f = _mm256_load_ps(kPowersOfTwo + k0);
            _mm256_storeu_ps(widths + k0, _mm256_mul_ps(sw, f));
            _mm256_storeu_ps(out + k0, EightLanes(kernel, _mm256_mul_ps(sx, f), _mm256_mul_ps(sy, f), _mm256_mul_ps(sz, f)));
        }
        return;
    }
    __m128 row = _mm_setr_ps(x, y, z, width);
    const __m128 r4 = _mm_set1_ps(ratio);
    for (int k0 = 0; k0 < count; k0 += 8) {
        __m128 r[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            r[k] = row;
            row = _mm_mul_ps(row, r4);
        }
        const __m256 r04 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[0]), r[4], 1);
        const __m256 r15 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[1]), r[5], 1);
        const __m256 r26 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[2]), r[6], 1);
        const __m256 r37 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[3]), r[7], 1);
        const __m256 t0 = _mm256_unpacklo_ps(r04, r15), t1 = _mm256_unpackhi_ps(r04, r15);
        const __m256 t2 = _mm256_unpacklo_ps(r26, r37), t3 = _mm256_unpackhi_ps(r26, r37);
        _mm256_storeu_ps(widths + k0, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm256_storeu_ps(out + k0, EightLanes(kernel, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
                                                      _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                                                      _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0))));
    }
}

// A simplex corner's falloff q^4 times its gradient value, lane by lane: 0 outside the radius
// (q <= 0).
HWY_INLINE __m128 falloffTimes(__m128 q, __m128 grad) {
    q = _mm_and_ps(q, _mm_cmpgt_ps(q, _mm_setzero_ps()));
    q = _mm_mul_ps(q, q);
    return _mm_mul_ps(_mm_mul_ps(q, q), grad);
}
#endif

#if HWY_TARGET == HWY_AVX3_DL
// perm by byte permutes (VBMI): its 256 distinct entries in four 64-byte registers; two
// two-table permutes on the low seven bits of an index and a blend on the eighth, since
// perm[i] equals perm[i & 255]. A lane's index is narrowed to its low byte and the entry
// widened back.
struct PermRegisters { __m512i t0, t1, t2, t3; };

HWY_INLINE PermRegisters loadPerm() {
    return {_mm512_loadu_si512(perm), _mm512_loadu_si512(perm + 64), _mm512_loadu_si512(perm + 128),
            _mm512_loadu_si512(perm + 192)};
}

HWY_INLINE __m512i lookupBytes(const PermRegisters& t, __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(t.t0, index, t.t1);
    const __m512i high = _mm512_permutex2var_epi8(t.t2, index, t.t3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace varnex
HWY_AFTER_NAMESPACE();

#endif
