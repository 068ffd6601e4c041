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

// A simplex corner's falloff q^4 times its gradient value, lane by lane: 0 outside the radius
// (q <= 0).
HWY_INLINE __m128 falloffTimes(__m128 q, __m128 grad) {
    q = _mm_and_ps(q, _mm_cmpgt_ps(q, _mm_setzero_ps()));
    q = _mm_mul_ps(q, q);
    return _mm_mul_ps(_mm_mul_ps(q, q), grad);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace varnex
HWY_AFTER_NAMESPACE();

#endif
