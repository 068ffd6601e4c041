// The 2D and 4D Perlin and simplex noise of one point with its lattice cell's corners as the
// lanes of a vector, on the target Highway finds at run time (foreach_target compiles this
// file once per target). The corner hashes run as chains of 16-bit loads, each taking an entry
// and the next at once, so a cell's 2^n hashes come from 2^n - 1 loads in n steps; they enter
// the vector as bytes. Every lane does the reference function's operations in its order and
// precision, and the blends and sums follow its order, so the results are the same bits; the
// tests compare every target with the reference forms.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "noise/gradient_points.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <atomic>
#include <cstdint>

#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"
#include "noise/point_lanes-inl.h"

#ifndef VARNEX_GRADIENT_POINTS_ONCE
#define VARNEX_GRADIENT_POINTS_ONCE
namespace varnex::batch_detail {
// The single-point 2D and 4D forms of one target, chosen together with the 3D ones.
struct PointForms {
    float (*perlin2D)(float, float);
    float (*simplex2D)(float, float);
    float (*perlin4D)(float, float, float, float);
    float (*simplex4D)(float, float, float, float);
    // The octave forms, all in the 4D form: the 2D ones leave z and w aside.
    void (*perlin2DOctaves)(float, float, float, float, float, float, bool, int, float*, float*);
    void (*simplex2DOctaves)(float, float, float, float, float, float, bool, int, float*, float*);
    void (*perlin4DOctaves)(float, float, float, float, float, float, bool, int, float*, float*);
    void (*simplex4DOctaves)(float, float, float, float, float, float, bool, int, float*, float*);
};
void installPointForms(bool scalarForced);

// A 2D noise in the 4D form.
template <float (*Noise)(float, float)>
float ignoringZW(float x, float y, float, float) {
    return Noise(x, y);
}

// The octave points one by one, each evaluated by Noise with the fourth coordinate fixed.
template <float (*Noise)(float, float, float, float)>
void octavesOneByOne(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    const float start[4] = {x, y, z, width};
    float q[4] = {x, y, z, width}, f = 1.0f;
    for (int k = 0; k < count; ++k) {
        out[k] = Noise(q[0], q[1], q[2], w);
        widths[k] = q[3];
        if (doubling) f = f * 2.0f;
        for (int a = 0; a < 4; ++a) q[a] = doubling ? start[a] * f : q[a] * ratio;
    }
}
}  // namespace varnex::batch_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace varnex {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// grad2's and grad4's coefficient rows by column, from the reference function's selection
// rules, every zero a +0, so that each product and each sum is the same bits.
struct Grad2Columns { alignas(32) float c[2][8]; };
struct Grad4Columns { alignas(64) float c[4][32]; };

// u = x for h < 4, else y; value (+-u) + (+-2v), signs from bits 0 and 1.
constexpr Grad2Columns makeGrad2Columns() {
    Grad2Columns t{};
    for (int h = 0; h < 8; ++h) {
        const int u = h < 4 ? 0 : 1;
        t.c[u][h] = (h & 1) ? -1.0f : 1.0f;
        t.c[1 - u][h] = (h & 2) ? -2.0f : 2.0f;
    }
    return t;
}

// u = x for h < 24, else y; v = y for h < 16, else z; s = z for h < 8, else w; signs from
// bits 0, 1 and 2.
constexpr Grad4Columns makeGrad4Columns() {
    Grad4Columns t{};
    for (int h = 0; h < 32; ++h) {
        t.c[h < 24 ? 0 : 1][h] = (h & 1) ? -1.0f : 1.0f;
        t.c[h < 16 ? 1 : 2][h] = (h & 2) ? -1.0f : 1.0f;
        t.c[h < 8 ? 2 : 3][h] = (h & 4) ? -1.0f : 1.0f;
    }
    return t;
}

constexpr Grad2Columns kGrad2 = makeGrad2Columns();
constexpr Grad4Columns kGrad4 = makeGrad4Columns();

// grad2 of the hashes in the low four lanes: one permute per column (its low three bits
// index it), summed x then y.
HWY_INLINE __m128 grad2Lanes(__m128i hashBytes, __m128 x, __m128 y) {
    const __m256i hash = _mm256_cvtepu8_epi32(hashBytes);
    const __m128 g0 = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_load_ps(kGrad2.c[0]), hash));
    const __m128 g1 = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_load_ps(kGrad2.c[1]), hash));
    return _mm_add_ps(_mm_mul_ps(g0, x), _mm_mul_ps(g1, y));
}

// A 32-entry grad4 column by the hash of each of eight lanes: four 8-lane permutes and selects
// on bits 3 and 4, or one two-table permute of a 512-bit vector's low half with AVX-512.
HWY_INLINE __m256 grad4Column(const float* column, __m256i hash) {
#if HWY_TARGET == HWY_AVX2
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(hash, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(hash, 27));
    const auto part = [&](int p) { return _mm256_permutevar8x32_ps(_mm256_load_ps(column + 8 * p), hash); };
    return _mm256_blendv_ps(_mm256_blendv_ps(part(0), part(1), bit3), _mm256_blendv_ps(part(2), part(3), bit3), bit4);
#else
    return _mm512_castps512_ps256(
        _mm512_permutex2var_ps(_mm512_load_ps(column), _mm512_castsi256_si512(hash), _mm512_load_ps(column + 16)));
#endif
}

// grad4 of eight lanes, summed x, y, z, w in that order.
HWY_INLINE __m256 grad4Lanes(__m256i hash, __m256 x, __m256 y, __m256 z, __m256 w) {
    const __m256 gx = _mm256_mul_ps(grad4Column(kGrad4.c[0], hash), x);
    const __m256 gy = _mm256_mul_ps(grad4Column(kGrad4.c[1], hash), y);
    const __m256 gz = _mm256_mul_ps(grad4Column(kGrad4.c[2], hash), z);
    const __m256 gw = _mm256_mul_ps(grad4Column(kGrad4.c[3], hash), w);
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(gx, gy), gz), gw);
}

// The four hashes of a square, byte 2a + b = perm[perm[P + a] + Q + b], from three loads in two
// steps. P and Q are the low bytes of their cells, so every index is at most 510.
HWY_INLINE uint32_t squareHashes(uint32_t P, uint32_t Q) {
    const uint32_t pP = permPair(P);
    return permPair((pP & 255) + Q) | permPair((pP >> 8) + Q) << 16;
}

// The sixteen hashes of a tesseract, byte 8a + 4b + 2c + d =
// perm[perm[perm[perm[P + a] + Q + b] + R + c] + S + d], from fifteen loads in four steps. Written
// out, and the bytes moved into the vector from registers: a loop here kept its indices in
// memory, and a vector load of bytes stored just before waits for the stores to complete.
HWY_INLINE __m128i tesseractHashes(uint32_t P, uint32_t Q, uint32_t R, uint32_t S) {
    const uint32_t pP = permPair(P);
    const uint32_t pQ0 = permPair((pP & 255) + Q), pQ1 = permPair((pP >> 8) + Q);
    const uint32_t pR00 = permPair((pQ0 & 255) + R), pR01 = permPair((pQ0 >> 8) + R);
    const uint32_t pR10 = permPair((pQ1 & 255) + R), pR11 = permPair((pQ1 >> 8) + R);
    // Bytes 4b + 2c + d of one a, from its two pairs at b = 0 and b = 1.
    const auto eight = [S](uint32_t b0, uint32_t b1) {
        return static_cast<uint64_t>(permPair((b0 & 255) + S) | permPair((b0 >> 8) + S) << 16) |
               static_cast<uint64_t>(permPair((b1 & 255) + S) | permPair((b1 >> 8) + S) << 16) << 32;
    };
    return _mm_insert_epi64(_mm_cvtsi64_si128(static_cast<long long>(eight(pR00, pR01))),
                            static_cast<long long>(eight(pR10, pR11)), 1);
}

// Each lane's low byte, as unsigned indices.
HWY_INLINE void lowBytes(__m128i cell, uint32_t (&b)[4]) {
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(cell));
    const uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(cell, 1));
    b[0] = static_cast<uint8_t>(lo), b[1] = static_cast<uint8_t>(lo >> 32);
    b[2] = static_cast<uint8_t>(hi), b[3] = static_cast<uint8_t>(hi >> 32);
}

// perlin2D: the four corners in four lanes, lane 2i + j for the corner stepped by (i, j).
alignas(16) constexpr float kSquareStep[2][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}};

float Perlin2DPoint(float x, float y) {
    const __m128 p = _mm_setr_ps(x, y, 0.0f, 0.0f);
    if (!hasFractionsLanes(p)) return 0.0f;
    const __m128i cell = floorLanes(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(cell));
    uint32_t c[4];
    lowBytes(cell, c);
    const __m128i hashes = _mm_cvtsi32_si128(static_cast<int>(squareHashes(c[0], c[1])));
    const __m128 cx = _mm_sub_ps(_mm_shuffle_ps(f, f, 0x00), _mm_load_ps(kSquareStep[0]));
    const __m128 cy = _mm_sub_ps(_mm_shuffle_ps(f, f, 0x55), _mm_load_ps(kSquareStep[1]));
    const __m128 n = grad2Lanes(hashes, cx, cy);
    const __m128 fade = fadeLanes(f);
    // Along x: lanes j; along y: lane 0.
    const __m128 alongX = lerpLanes(_mm_shuffle_ps(fade, fade, 0x00), n, _mm_movehl_ps(n, n));
    const __m128 alongY = lerpLanes(_mm_shuffle_ps(fade, fade, 0x55), alongX, _mm_movehdup_ps(alongX));
    return 0.507f * _mm_cvtss_f32(alongY);
}

// simplex2D: the three corners in lanes 0..2. Lane c takes off[c] from each offset, then adds
// c times G (corner 2 adds 2G; corner 0 adds -0, which leaves every value as it is, -0
// included); row 1 is for x0 > y0, where corner 1 steps x.
struct SimplexSteps2 {
    alignas(16) float off[2][4];  // by axis x, y
    int pick;                     // byte c: where corner c's hash lies among the square's four
};
// The square's hashes run along j first: corner (i, j) is byte 2j + i.
constexpr SimplexSteps2 kSimplexSteps2[2] = {
    {{{0, 0, 1, 0}, {0, 1, 1, 0}}, static_cast<int>(0x80030200u)},
    {{{0, 1, 1, 0}, {0, 0, 1, 0}}, static_cast<int>(0x80030100u)},
};

float Simplex2DPoint(float x, float y) {
    const __m128 p = _mm_setr_ps(x, y, 0.0f, 0.0f);
    if (!hasFractionsLanes(p)) return 0.0f;
    const float s = (x + y) * 0.36602540f;  // F = (sqrt(3) - 1) / 2
    const __m128i cell = floorLanes(_mm_add_ps(p, _mm_set1_ps(s)));
    uint32_t c[4];
    lowBytes(cell, c);
    // perm[i + a + perm[j + b]] is the chain along j, then i: the square's four hashes, taken
    // while the order of the offsets is worked out.
    const uint32_t square = squareHashes(c[1], c[0]);
    const uint64_t ij = static_cast<uint64_t>(_mm_cvtsi128_si64(cell));
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const float t = static_cast<float>(static_cast<int>(ij) + static_cast<int>(ij >> 32)) * 0.21132487f;  // G
    const __m128 p0 = _mm_sub_ps(p, _mm_sub_ps(_mm_cvtepi32_ps(cell), _mm_set1_ps(t)));
    const SimplexSteps2& steps = kSimplexSteps2[_mm_comigt_ss(p0, _mm_movehdup_ps(p0))];
    const __m128 add = _mm_setr_ps(-0.0f, 0.21132487f, 0.42264974f, -0.0f);  // G, 2G
    const __m128 cx = _mm_add_ps(_mm_sub_ps(_mm_shuffle_ps(p0, p0, 0x00), _mm_load_ps(steps.off[0])), add);
    const __m128 cy = _mm_add_ps(_mm_sub_ps(_mm_shuffle_ps(p0, p0, 0x55), _mm_load_ps(steps.off[1])), add);
    const __m128i hashes = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(square)), _mm_cvtsi32_si128(steps.pick));
    const __m128 grad = grad2Lanes(hashes, cx, cy);
    const __m128 q = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(0.5f), _mm_mul_ps(cx, cx)), _mm_mul_ps(cy, cy));
    const __m128 n = falloffTimes(q, grad);
    // (n0 + n1) + n2, as the reference adds them.
    const __m128 sum = _mm_add_ss(_mm_add_ss(n, _mm_movehdup_ps(n)), _mm_movehl_ps(n, n));
    return 40.0f * _mm_cvtss_f32(sum);
}

// perlin4D: the sixteen corners, lane 8i + 4j + 2k + l for the corner stepped by (i, j, k, l):
// the lanes the hash chain's byte pairs fill in order. One 512-bit vector holds them with
// AVX-512, two 256-bit ones (i = 0 and i = 1) otherwise; the low half against the high half is
// the first blend.
alignas(32) constexpr float kTesseractStep[3][8] = {
    {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1}};

float Perlin4DPoint(float x, float y, float z, float w) {
    const __m128 p = _mm_setr_ps(x, y, z, w);
    if (!hasFractionsLanes(p)) return 0.0f;
    const __m128i cell = floorLanes(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(cell));
    uint32_t c[4];
    lowBytes(cell, c);
    const __m128i hashes = tesseractHashes(c[0], c[1], c[2], c[3]);
    const __m256 f8 = _mm256_insertf128_ps(_mm256_castps128_ps256(f), f, 1);
    const __m256 fx = _mm256_permute_ps(f8, 0x00);
    const __m256 cy = _mm256_sub_ps(_mm256_permute_ps(f8, 0x55), _mm256_load_ps(kTesseractStep[0]));
    const __m256 cz = _mm256_sub_ps(_mm256_permute_ps(f8, 0xaa), _mm256_load_ps(kTesseractStep[1]));
    const __m256 cw = _mm256_sub_ps(_mm256_permute_ps(f8, 0xff), _mm256_load_ps(kTesseractStep[2]));
    const __m256 low = _mm256_sub_ps(fx, _mm256_setzero_ps()), high = _mm256_sub_ps(fx, _mm256_set1_ps(1.0f));
    __m256 n0, n1;  // i = 0, i = 1
#if HWY_TARGET == HWY_AVX2
    n0 = grad4Lanes(_mm256_cvtepu8_epi32(hashes), low, cy, cz, cw);
    n1 = grad4Lanes(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(hashes, hashes)), high, cy, cz, cw);
#else
    const __m512i hash = _mm512_cvtepu8_epi32(hashes);
    const auto wide = [](__m256 a, __m256 b) { return _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1); };
    const auto column = [&](int a) {
        return _mm512_permutex2var_ps(_mm512_load_ps(kGrad4.c[a]), hash, _mm512_load_ps(kGrad4.c[a] + 16));
    };
    const __m512 gx = _mm512_mul_ps(column(0), wide(low, high));
    const __m512 gy = _mm512_mul_ps(column(1), wide(cy, cy));
    const __m512 gz = _mm512_mul_ps(column(2), wide(cz, cz));
    const __m512 gw = _mm512_mul_ps(column(3), wide(cw, cw));
    const __m512 n = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(gx, gy), gz), gw);
    n0 = _mm512_castps512_ps256(n);
    n1 = _mm512_extractf32x8_ps(n, 1);
#endif
    const __m128 fade = fadeLanes(f);
    // Along x: lanes 4j + 2k + l; along y: lanes 2k + l; along z: lanes l; along w: lane 0.
    const __m256 alongX = _mm256_add_ps(n0, _mm256_mul_ps(_mm256_set1_ps(_mm_cvtss_f32(fade)), _mm256_sub_ps(n1, n0)));
    const __m128 alongY = lerpLanes(_mm_shuffle_ps(fade, fade, 0x55), _mm256_castps256_ps128(alongX),
                                    _mm256_extractf128_ps(alongX, 1));
    const __m128 alongZ = lerpLanes(_mm_shuffle_ps(fade, fade, 0xaa), alongY, _mm_movehl_ps(alongY, alongY));
    const __m128 alongW = lerpLanes(_mm_shuffle_ps(fade, fade, 0xff), alongZ, _mm_movehdup_ps(alongZ));
    return 0.87f * _mm_cvtss_f32(alongW);
}

// simplex4D: the five corners in lanes 0..4 of a 256-bit vector. The order of the offsets, six
// comparisons, picks a row of steps: lane c of a row is what corner c takes off each offset
// before it adds c times G (corner 4 takes 0.4472136 = 1 - 4G and adds -0, as corner 0, which
// leaves every value as it is).
struct SimplexSteps4 {
    alignas(32) float off[4][8];  // by axis x, y, z, w; corners 0..4, then lanes left over
    uint64_t pick;                // byte c: where corner c's hash lies among the tesseract's sixteen
};

// Row m for the comparisons x0 > y0, x0 > z0, x0 > w0, y0 > z0, y0 > w0 and z0 > w0 (bits 0
// to 5), from the reference function's rule: the place of each offset among the four, and
// corner m steps the coordinates whose place is 4 - m or more. Of the 64 rows only the 24 that
// order four numbers are ever taken.
constexpr SimplexSteps4 simplexSteps4(int m) {
    const int xy = m & 1, xz = (m >> 1) & 1, xw = (m >> 2) & 1, yz = (m >> 3) & 1, yw = (m >> 4) & 1, zw = m >> 5;
    const int place[4] = {xy + xz + xw, (1 - xy) + yz + yw, (1 - xz) + (1 - yz) + zw, (1 - xw) + (1 - yw) + (1 - zw)};
    SimplexSteps4 r{};
    // The tesseract's hashes are taken along l first (see Simplex4DPoint): corner (i, j, k, l)
    // is byte 8l + 4k + 2j + i.
    r.pick = 15ull << 32 | 0x8080808080ull << 40;
    for (int c = 1; c <= 3; ++c) {
        int byte = 0;
        for (int a = 0; a < 4; ++a) {
            const bool step = place[a] >= 4 - c;
            r.off[a][c] = step ? 1.0f : 0.0f;
            byte |= static_cast<int>(step) << a;
        }
        r.pick |= static_cast<uint64_t>(byte) << (8 * c);
    }
    for (int a = 0; a < 4; ++a) r.off[a][4] = 0.4472136f;
    return r;
}

struct SimplexSteps4Table { SimplexSteps4 row[64]; };
constexpr SimplexSteps4Table makeSimplexSteps4() {
    SimplexSteps4Table t{};
    for (int m = 0; m < 64; ++m) t.row[m] = simplexSteps4(m);
    return t;
}
constexpr SimplexSteps4Table kSimplexSteps4 = makeSimplexSteps4();

float Simplex4DPoint(float x, float y, float z, float w) {
    const __m128 p = _mm_setr_ps(x, y, z, w);
    if (!hasFractionsLanes(p)) return 0.0f;
    const float s = (x + y + z + w) * 0.309017f;  // F = (sqrt(5) - 1) / 4
    const __m128i cell = floorLanes(_mm_add_ps(p, _mm_set1_ps(s)));
    uint32_t c[4];
    lowBytes(cell, c);
    // perm[i + a + perm[j + b + perm[k + c + perm[l + d]]]] is the chain along l, k, j, i: all
    // sixteen corners' hashes of the tesseract, taken while the order of the offsets is worked
    // out.
    const __m128i tesseract = tesseractHashes(c[3], c[2], c[1], c[0]);
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const __m128i pairs = _mm_add_epi32(cell, _mm_unpackhi_epi64(cell, cell));
    const int sum = _mm_cvtsi128_si32(pairs) + _mm_extract_epi32(pairs, 1);
    const float t = static_cast<float>(sum) * 0.1381966f;  // G = (5 - sqrt(5)) / 20
    const __m128 p0 = _mm_sub_ps(p, _mm_sub_ps(_mm_cvtepi32_ps(cell), _mm_set1_ps(t)));
    const int order = _mm_movemask_ps(_mm_cmpgt_ps(_mm_shuffle_ps(p0, p0, _MM_SHUFFLE(1, 0, 0, 0)),
                                                   _mm_shuffle_ps(p0, p0, _MM_SHUFFLE(2, 3, 2, 1)))) |
                      _mm_movemask_ps(_mm_cmpgt_ps(_mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 3, 2, 1)),
                                                   _mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 3, 3, 3)))) << 4;
    const SimplexSteps4& steps = kSimplexSteps4.row[order & 63];
    const __m256 add = _mm256_setr_ps(-0.0f, 0.1381966f, 0.2763932f, 0.41458982f, -0.0f, -0.0f, -0.0f, -0.0f);
    const __m256 p8 = _mm256_insertf128_ps(_mm256_castps128_ps256(p0), p0, 1);
    const auto corner = [&](int a, int imm) {
        return _mm256_add_ps(_mm256_sub_ps(_mm256_permutevar_ps(p8, _mm256_set1_epi32(imm)),
                                           _mm256_load_ps(steps.off[a])), add);
    };
    const __m256 cx = corner(0, 0), cy = corner(1, 1), cz = corner(2, 2), cw = corner(3, 3);
    const __m256i hash = _mm256_cvtepu8_epi32(
        _mm_shuffle_epi8(tesseract, _mm_cvtsi64_si128(static_cast<long long>(steps.pick))));
    const __m256 grad = grad4Lanes(hash, cx, cy, cz, cw);
    __m256 q = _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(0.6f), _mm256_mul_ps(cx, cx)),
                                                         _mm256_mul_ps(cy, cy)),
                                           _mm256_mul_ps(cz, cz)),
                             _mm256_mul_ps(cw, cw));
    q = _mm256_and_ps(q, _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_GT_OQ));
    q = _mm256_mul_ps(q, q);
    const __m256 n8 = _mm256_mul_ps(_mm256_mul_ps(q, q), grad);
    // (((n0 + n1) + n2) + n3) + n4, as the reference adds them.
    const __m128 n = _mm256_castps256_ps128(n8);
    const __m128 n012 = _mm_add_ss(_mm_add_ss(n, _mm_movehdup_ps(n)), _mm_movehl_ps(n, n));
    const __m128 sum4 = _mm_add_ss(_mm_add_ss(n012, _mm_shuffle_ps(n, n, 0xff)), _mm256_extractf128_ps(n8, 1));
    return 27.0f * _mm_cvtss_f32(sum4);
}

// simplex4D at eight points, one per lane (a fractal's octaves), each lane doing the reference
// function's operations in its order. Lanes at or beyond 2^24 (and NaN) compute some value and
// answer 0.
// All ones in the lanes below 2^24 in magnitude (NaN is not).
HWY_INLINE __m256 hasFractions8(__m256 v) {
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    return _mm256_cmp_ps(magnitude, _mm256_set1_ps(16777216.0f), _CMP_LT_OQ);
}

// The quintic fade of each of eight lanes, as fadeLanes.
HWY_INLINE __m256 fadeLanes8(__m256 t) {
    const __m256 a = _mm256_add_ps(
        _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(6.0f)), _mm256_set1_ps(15.0f)), t),
        _mm256_set1_ps(10.0f));
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(a, t), t), t);
}

HWY_INLINE __m256i floorLanes8(__m256 v) {
    return _mm256_add_epi32(_mm256_cvttps_epi32(v), _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ)));
}

// The five corners' hashes of eight lanes: perm[i + a + perm[j + b + perm[k + c + perm[l + d]]]]
// with corner m's steps (1..3) as masks by axis in stepMask[m - 1] (all ones where it steps),
// and as bits a | b << 1 | c << 2 | d << 3 in steps[m - 1].
struct Corners4 { __m256i h[5]; };

HWY_INLINE Corners4 simplex4DHashes(__m256i i, __m256i j, __m256i k, __m256i l, const __m256i (&stepMask)[3][4],
                                    const __m256i (&steps)[3]) {
    Corners4 r;
#if HWY_TARGET == HWY_AVX3_DL
    (void)steps;
    // On bytes: corner m's eight lanes are bytes 8m..8m+7, every step of all five chains one
    // lookup. A stepped axis adds 1: its mask's byte, -1, is subtracted.
    const PermRegisters t = loadPerm();
    const auto axis = [&](__m256i cell, int a) {
        __m128i s[3];
        for (int m = 0; m < 3; ++m) s[m] = _mm256_cvtepi32_epi8(stepMask[m][a]);
        const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(_mm_setzero_si128(), s[0])),
                                                    _mm_unpacklo_epi64(s[1], s[2]), 1);
        const __m512i minusSteps = _mm512_inserti64x4(_mm512_castsi256_si512(low), _mm256_setr_epi64x(-1, 0, 0, 0), 1);
        return _mm512_sub_epi8(_mm512_broadcastq_epi64(_mm256_cvtepi32_epi8(cell)), minusSteps);
    };
    __m512i h = lookupBytes(t, axis(l, 3));
    h = lookupBytes(t, _mm512_add_epi8(h, axis(k, 2)));
    h = lookupBytes(t, _mm512_add_epi8(h, axis(j, 1)));
    h = lookupBytes(t, _mm512_add_epi8(h, axis(i, 0)));
    const __m128i h01 = _mm512_castsi512_si128(h), h23 = _mm512_extracti32x4_epi32(h, 1);
    r.h[0] = _mm256_cvtepu8_epi32(h01);
    r.h[1] = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(h01, h01));
    r.h[2] = _mm256_cvtepu8_epi32(h23);
    r.h[3] = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(h23, h23));
    r.h[4] = _mm256_cvtepu8_epi32(_mm512_extracti32x4_epi32(h, 2));
#else
    (void)stepMask;
    // Lane by lane on scalar loads, the five chains side by side.
    const __m256i mask = _mm256_set1_epi32(255);
    alignas(32) int32_t I[8], J[8], K[8], L[8], S[3][8], H[5][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(I), _mm256_and_si256(i, mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(J), _mm256_and_si256(j, mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(K), _mm256_and_si256(k, mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(L), _mm256_and_si256(l, mask));
    for (int m = 0; m < 3; ++m) _mm256_store_si256(reinterpret_cast<__m256i*>(S[m]), steps[m]);
    for (int lane = 0; lane < 8; ++lane) {
        const int a = I[lane], b = J[lane], c = K[lane], d = L[lane];
        const auto chain = [&](int st) {
            return perm[a + (st & 1) + perm[b + ((st >> 1) & 1) + perm[c + ((st >> 2) & 1) + perm[d + (st >> 3)]]]];
        };
        H[0][lane] = perm[a + perm[b + perm[c + perm[d]]]];
        H[1][lane] = chain(S[0][lane]);
        H[2][lane] = chain(S[1][lane]);
        H[3][lane] = chain(S[2][lane]);
        H[4][lane] = perm[a + 1 + perm[b + 1 + perm[c + 1 + perm[d + 1]]]];
    }
    for (int m = 0; m < 5; ++m) r.h[m] = _mm256_load_si256(reinterpret_cast<const __m256i*>(H[m]));
#endif
    return r;
}

HWY_INLINE __m256 simplex4DLanes(__m256 x, __m256 y, __m256 z, __m256 w) {
    const __m256 fractions = _mm256_and_ps(_mm256_and_ps(hasFractions8(x), hasFractions8(y)),
                                           _mm256_and_ps(hasFractions8(z), hasFractions8(w)));
    const __m256 s = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(x, y), z), w), _mm256_set1_ps(0.309017f));
    const __m256i i = floorLanes8(_mm256_add_ps(x, s)), j = floorLanes8(_mm256_add_ps(y, s)),
                  k = floorLanes8(_mm256_add_ps(z, s)), l = floorLanes8(_mm256_add_ps(w, s));
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(i, j), k), l)),
                                   _mm256_set1_ps(0.1381966f));
    const auto offset = [&](__m256 v, __m256i cell) { return _mm256_sub_ps(v, _mm256_sub_ps(_mm256_cvtepi32_ps(cell), t)); };
    const __m256 x0 = offset(x, i), y0 = offset(y, j), z0 = offset(z, k), w0 = offset(w, l);
    // Each comparison as 0 or 1, then the place of each offset among the four.
    const auto gt = [](__m256 a, __m256 b) { return _mm256_srli_epi32(_mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ)), 31); };
    const __m256i xy = gt(x0, y0), xz = gt(x0, z0), xw = gt(x0, w0), yz = gt(y0, z0), yw = gt(y0, w0), zw = gt(z0, w0);
    const __m256i one = _mm256_set1_epi32(1), three = _mm256_set1_epi32(3);
    const __m256i place[4] = {
        _mm256_add_epi32(_mm256_add_epi32(xy, xz), xw),
        _mm256_add_epi32(_mm256_add_epi32(_mm256_sub_epi32(one, xy), yz), yw),
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(2), xz), yz), zw),
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(three, xw), yw), zw)};
    // Corner m (1..3) steps the coordinates whose place is 4 - m or more: a mask per axis and
    // corner, and the corners' steps as bits i | j << 1 | k << 2 | l << 3.
    __m256i stepMask[3][4], steps[3];
    for (int m = 0; m < 3; ++m) {
        steps[m] = _mm256_setzero_si256();
        for (int a = 0; a < 4; ++a) {
            stepMask[m][a] = _mm256_cmpgt_epi32(place[a], _mm256_set1_epi32(2 - m));
            steps[m] = _mm256_or_si256(steps[m], _mm256_and_si256(stepMask[m][a], _mm256_set1_epi32(1 << a)));
        }
    }
    const Corners4 hash = simplex4DHashes(i, j, k, l, stepMask, steps);
    const __m256 p0[4] = {x0, y0, z0, w0};
    const float add[3] = {0.1381966f, 0.2763932f, 0.41458982f};  // G, 2G, 3G
    const auto contribution = [&](const __m256 (&c)[4], __m256i h) {
        const __m256 grad = grad4Lanes(h, c[0], c[1], c[2], c[3]);
        const __m256 q = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(0.6f), _mm256_mul_ps(c[0], c[0])), _mm256_mul_ps(c[1], c[1])),
                          _mm256_mul_ps(c[2], c[2])),
            _mm256_mul_ps(c[3], c[3]));
        __m256 f = _mm256_and_ps(q, _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_GT_OQ));
        f = _mm256_mul_ps(f, f);
        return _mm256_mul_ps(_mm256_mul_ps(f, f), grad);
    };
    __m256 sum = contribution(p0, hash.h[0]);
    for (int m = 0; m < 3; ++m) {
        __m256 c[4];
        for (int a = 0; a < 4; ++a)
            c[a] = _mm256_add_ps(_mm256_sub_ps(p0[a], _mm256_and_ps(_mm256_castsi256_ps(stepMask[m][a]), _mm256_set1_ps(1.0f))),
                                 _mm256_set1_ps(add[m]));
        sum = _mm256_add_ps(sum, contribution(c, hash.h[m + 1]));
    }
    __m256 c4[4];
    for (int a = 0; a < 4; ++a) c4[a] = _mm256_sub_ps(p0[a], _mm256_set1_ps(0.4472136f));  // 1 - 4G
    sum = _mm256_add_ps(sum, contribution(c4, hash.h[4]));
    return _mm256_and_ps(fractions, _mm256_mul_ps(_mm256_set1_ps(27.0f), sum));
}

// grad2 of eight lanes' hashes (their low three bits index the columns), summed x then y.
HWY_INLINE __m256 grad2Lanes8(__m256i hash, __m256 x, __m256 y) {
    const __m256 g0 = _mm256_permutevar8x32_ps(_mm256_load_ps(kGrad2.c[0]), hash);
    const __m256 g1 = _mm256_permutevar8x32_ps(_mm256_load_ps(kGrad2.c[1]), hash);
    return _mm256_add_ps(_mm256_mul_ps(g0, x), _mm256_mul_ps(g1, y));
}

// Each lane's squareHashes of the low bytes of p and q: by byte permutes, the eight lanes'
// chains in two lookups, then their four bytes gathered into each lane's word; elsewhere lane
// by lane on scalar loads, three a lane.
HWY_INLINE __m256i squareHashes8(__m256i p, __m256i q) {
#if HWY_TARGET == HWY_AVX3_DL
    const PermRegisters t = loadPerm();
    const __m128i bp = _mm256_cvtepi32_epi8(p), bq = _mm256_cvtepi32_epi8(q), one = _mm_set1_epi8(1);
    // Groups of eight bytes: a (P + a), then a + 2b.
    const __m128i a = _mm_add_epi8(
        _mm512_castsi512_si128(lookupBytes(t, _mm512_castsi128_si512(_mm_unpacklo_epi64(bp, _mm_add_epi8(bp, one))))),
        _mm_unpacklo_epi64(bq, bq));
    const __m256i ab = _mm256_inserti128_si256(_mm256_castsi128_si256(a), _mm_add_epi8(a, one), 1);
    const __m256i h = _mm512_castsi512_si256(lookupBytes(t, _mm512_castsi256_si512(ab)));
    const __m128i low = _mm256_castsi256_si128(h), high = _mm256_extracti128_si256(h, 1);  // groups 0, 1 and 2, 3
    const __m128i b0 = _mm_unpacklo_epi8(low, high), b1 = _mm_unpackhi_epi8(low, high);  // (2a + b) = 0, 1 and 2, 3
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(b0, b1)), _mm_unpackhi_epi16(b0, b1), 1);
#else
    const __m256i mask = _mm256_set1_epi32(255);
    alignas(32) uint32_t P[8], Q[8], H[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(P), _mm256_and_si256(p, mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(Q), _mm256_and_si256(q, mask));
    for (int lane = 0; lane < 8; ++lane) H[lane] = squareHashes(P[lane], Q[lane]);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(H));
#endif
}

// perlin2D and simplex2D at eight points, one per lane, in the 4D kernels' form (z and w left
// aside). A lane's four square hashes sit in its word, corner c in byte c, taken by a shift:
// the gradient permutes read only the low three bits.
HWY_INLINE __m256 perlin2DLanes(__m256 x, __m256 y, __m256, __m256) {
    const __m256 fractions = _mm256_and_ps(hasFractions8(x), hasFractions8(y));
    const __m256i ix = floorLanes8(x), iy = floorLanes8(y);
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(iy));
    const __m256i h = squareHashes8(ix, iy);  // byte 2i + j
    const __m256 ones = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(fx, ones), gy = _mm256_sub_ps(fy, ones);
    const __m256 n00 = grad2Lanes8(h, fx, fy), n01 = grad2Lanes8(_mm256_srli_epi32(h, 8), fx, gy);
    const __m256 n10 = grad2Lanes8(_mm256_srli_epi32(h, 16), gx, fy), n11 = grad2Lanes8(_mm256_srli_epi32(h, 24), gx, gy);
    const auto lerp = [](__m256 s, __m256 p, __m256 q) { return _mm256_add_ps(p, _mm256_mul_ps(s, _mm256_sub_ps(q, p))); };
    const __m256 s = fadeLanes8(fx), t = fadeLanes8(fy);
    const __m256 n = lerp(t, lerp(s, n00, n10), lerp(s, n01, n11));
    return _mm256_and_ps(fractions, _mm256_mul_ps(_mm256_set1_ps(0.507f), n));
}

HWY_INLINE __m256 simplex2DLanes(__m256 x, __m256 y, __m256, __m256) {
    const __m256 fractions = _mm256_and_ps(hasFractions8(x), hasFractions8(y));
    const __m256 G = _mm256_set1_ps(0.21132487f), G2 = _mm256_set1_ps(0.42264974f);
    const __m256 s = _mm256_mul_ps(_mm256_add_ps(x, y), _mm256_set1_ps(0.36602540f));
    const __m256i i = floorLanes8(_mm256_add_ps(x, s)), j = floorLanes8(_mm256_add_ps(y, s));
    // The cell sum fits 32 bits wherever the noise is not answered by 0.
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(i, j)), G);
    const __m256 x0 = _mm256_sub_ps(x, _mm256_sub_ps(_mm256_cvtepi32_ps(i), t));
    const __m256 y0 = _mm256_sub_ps(y, _mm256_sub_ps(_mm256_cvtepi32_ps(j), t));
    const __m256 xy = _mm256_cmp_ps(x0, y0, _CMP_GT_OQ);  // corner 1 steps x, else y
    const __m256 ones = _mm256_set1_ps(1.0f);
    const __m256 x1 = _mm256_add_ps(_mm256_sub_ps(x0, _mm256_and_ps(xy, ones)), G);
    const __m256 y1 = _mm256_add_ps(_mm256_sub_ps(y0, _mm256_andnot_ps(xy, ones)), G);
    const __m256 x2 = _mm256_add_ps(_mm256_sub_ps(x0, ones), G2), y2 = _mm256_add_ps(_mm256_sub_ps(y0, ones), G2);
    // The chain along j, then i: corner (a, b) is byte 2b + a, corner 1 byte 1 or 2.
    const __m256i h = squareHashes8(j, i);
    const __m256i shift1 = _mm256_sub_epi32(_mm256_set1_epi32(16), _mm256_and_si256(_mm256_castps_si256(xy), _mm256_set1_epi32(8)));
    const auto contribution = [&](__m256 cx, __m256 cy, __m256i hash) {
        const __m256 q = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(0.5f), _mm256_mul_ps(cx, cx)), _mm256_mul_ps(cy, cy));
        __m256 f = _mm256_and_ps(q, _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_GT_OQ));
        f = _mm256_mul_ps(f, f);
        return _mm256_mul_ps(_mm256_mul_ps(f, f), grad2Lanes8(hash, cx, cy));
    };
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(contribution(x0, y0, h), contribution(x1, y1, _mm256_srlv_epi32(h, shift1))),
                                     contribution(x2, y2, _mm256_srli_epi32(h, 24)));
    return _mm256_and_ps(fractions, _mm256_mul_ps(_mm256_set1_ps(40.0f), sum));
}

// The octaves' points (x, y, z) as the eight lanes of a 4D kernel, the fourth coordinate fixed.
template <__m256 (*Lanes)(__m256, __m256, __m256, __m256)>
struct FixedW {
    float w;
    template <class D, class VF>
    HWY_INLINE VF operator()(D, VF x, VF y, VF z) const {
        return VF{Lanes(x.raw, y.raw, z.raw, _mm256_set1_ps(w))};
    }
};

void Perlin2DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    OverOctaves(FixedW<perlin2DLanes>{w}, x, y, z, width, ratio, doubling, count, out, widths);
}

void Simplex2DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths) {
    OverOctaves(FixedW<simplex2DLanes>{w}, x, y, z, width, ratio, doubling, count, out, widths);
}

#if HWY_TARGET == HWY_AVX3_DL
// perlin4D at eight points, one per lane, with 512-bit vectors: lanes 0..7 hold a corner with
// l = 0 and lanes 8..15 the same corner with l = 1, so each of the eight vectors of corners
// (i, j, k) is one gradient step, and the blend along w is the last, between the halves. The
// hashes run on bytes, every step of the chain for all points at once: group i + 2j + 4k
// (+ 8l) of eight bytes is that corner's.
HWY_INLINE __m256 perlin4DLanes(__m256 x, __m256 y, __m256 z, __m256 w) {
    const __m256 fractions = _mm256_and_ps(_mm256_and_ps(hasFractions8(x), hasFractions8(y)),
                                           _mm256_and_ps(hasFractions8(z), hasFractions8(w)));
    const __m256i ix = floorLanes8(x), iy = floorLanes8(y), iz = floorLanes8(z), iw = floorLanes8(w);
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(iy));
    const __m256 fz = _mm256_sub_ps(z, _mm256_cvtepi32_ps(iz)), fw = _mm256_sub_ps(w, _mm256_cvtepi32_ps(iw));
    const PermRegisters t = loadPerm();
    const __m128i bx = _mm256_cvtepi32_epi8(ix), by = _mm256_cvtepi32_epi8(iy);
    const __m128i bz = _mm256_cvtepi32_epi8(iz), bw = _mm256_cvtepi32_epi8(iw);
    const __m128i one = _mm_set1_epi8(1);
    const auto P = [&](__m128i v) { return _mm512_castsi512_si128(lookupBytes(t, _mm512_castsi128_si512(v))); };
    // Groups i (X + i), then i + 2j, then i + 2j + 4k, each step's bytes one lookup.
    const __m128i a = _mm_add_epi8(P(_mm_unpacklo_epi64(bx, _mm_add_epi8(bx, one))), _mm_unpacklo_epi64(by, by));
    const __m256i a2 = _mm256_inserti128_si256(_mm256_castsi128_si256(a), _mm_add_epi8(a, one), 1);
    const __m256i b = _mm256_add_epi8(_mm512_castsi512_si256(lookupBytes(t, _mm512_castsi256_si512(a2))),
                                      _mm256_broadcastq_epi64(bz));
    const __m512i b2 = _mm512_inserti64x4(_mm512_castsi256_si512(b), _mm256_add_epi8(b, _mm256_set1_epi8(1)), 1);
    const __m512i c = _mm512_add_epi8(lookupBytes(t, b2), _mm512_broadcastq_epi64(bw));
    const __m512i low = lookupBytes(t, c), high = lookupBytes(t, _mm512_add_epi8(c, _mm512_set1_epi8(1)));
    // Corner (i, j, k) with l = 0 and l = 1 side by side: groups g of low and high.
    const __m512i even = _mm512_unpacklo_epi64(low, high), odd = _mm512_unpackhi_epi64(low, high);
    const auto hashOf = [&](int g) {
        const __m512i v = (g & 1) ? odd : even;
        const int chunk = g >> 1;
        const __m128i q = chunk == 0 ? _mm512_castsi512_si128(v)
                                     : (chunk == 1 ? _mm512_extracti32x4_epi32(v, 1)
                                                   : (chunk == 2 ? _mm512_extracti32x4_epi32(v, 2)
                                                                 : _mm512_extracti32x4_epi32(v, 3)));
        return _mm512_cvtepu8_epi32(q);
    };
    const auto both = [](__m256 lo, __m256 hi) { return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1); };
    const __m256 ones = _mm256_set1_ps(1.0f);
    const __m512 cx[2] = {both(fx, fx), both(_mm256_sub_ps(fx, ones), _mm256_sub_ps(fx, ones))};
    const __m512 cy[2] = {both(fy, fy), both(_mm256_sub_ps(fy, ones), _mm256_sub_ps(fy, ones))};
    const __m512 cz[2] = {both(fz, fz), both(_mm256_sub_ps(fz, ones), _mm256_sub_ps(fz, ones))};
    const __m512 cw = both(fw, _mm256_sub_ps(fw, ones));
    const auto column = [](int col, __m512i h) {
        return _mm512_permutex2var_ps(_mm512_load_ps(kGrad4.c[col]), h, _mm512_load_ps(kGrad4.c[col] + 16));
    };
    __m512 n[8];
    for (int g = 0; g < 8; ++g) {
        const __m512i h = hashOf(g);
        const __m512 gx = _mm512_mul_ps(column(0, h), cx[g & 1]);
        const __m512 gy = _mm512_mul_ps(column(1, h), cy[(g >> 1) & 1]);
        const __m512 gz = _mm512_mul_ps(column(2, h), cz[g >> 2]);
        const __m512 gw = _mm512_mul_ps(column(3, h), cw);
        n[g] = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(gx, gy), gz), gw);
    }
    const auto lerp = [](__m512 s, __m512 p, __m512 q) { return _mm512_add_ps(p, _mm512_mul_ps(s, _mm512_sub_ps(q, p))); };
    const __m256 su = fadeLanes8(fx), sv = fadeLanes8(fy), sr = fadeLanes8(fz), sq = fadeLanes8(fw);
    const __m512 u = both(su, su), v = both(sv, sv), r = both(sr, sr);
    // Along x (i), then y (j), then z (k); then w between the halves.
    __m512 alongX[4], alongY[2];
    for (int g = 0; g < 4; ++g) alongX[g] = lerp(u, n[2 * g], n[2 * g + 1]);
    for (int g = 0; g < 2; ++g) alongY[g] = lerp(v, alongX[2 * g], alongX[2 * g + 1]);
    const __m512 alongZ = lerp(r, alongY[0], alongY[1]);
    const __m256 zw0 = _mm512_castps512_ps256(alongZ), zw1 = _mm512_extractf32x8_ps(alongZ, 1);
    const __m256 alongW = _mm256_add_ps(zw0, _mm256_mul_ps(sq, _mm256_sub_ps(zw1, zw0)));
    return _mm256_and_ps(fractions, _mm256_mul_ps(_mm256_set1_ps(0.87f), alongW));
}

void Perlin4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    OverOctaves(FixedW<perlin4DLanes>{w}, x, y, z, width, ratio, doubling, count, out, widths);
}
#else
// Without the byte permutes the sixteen corners' hashes of eight points cost more than the
// single points by their corners: octave by octave.
void Perlin4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    batch_detail::octavesOneByOne<Perlin4DPoint>(x, y, z, w, width, ratio, doubling, count, out, widths);
}
#endif

void Simplex4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths) {
    OverOctaves(FixedW<simplex4DLanes>{w}, x, y, z, width, ratio, doubling, count, out, widths);
}
#else
// Narrower vectors hold no cell's corners: the reference forms.
float Perlin2DPoint(float x, float y) { return scalar::perlin2D(x, y); }
float Simplex2DPoint(float x, float y) { return scalar::simplex2D(x, y); }
float Perlin4DPoint(float x, float y, float z, float w) { return scalar::perlin4D(x, y, z, w); }
float Simplex4DPoint(float x, float y, float z, float w) { return scalar::simplex4D(x, y, z, w); }
void Perlin2DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    batch_detail::octavesOneByOne<batch_detail::ignoringZW<scalar::perlin2D>>(x, y, z, w, width, ratio, doubling,
                                                                             count, out, widths);
}
void Simplex2DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths) {
    batch_detail::octavesOneByOne<batch_detail::ignoringZW<scalar::simplex2D>>(x, y, z, w, width, ratio, doubling,
                                                                              count, out, widths);
}
void Perlin4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    batch_detail::octavesOneByOne<scalar::perlin4D>(x, y, z, w, width, ratio, doubling, count, out, widths);
}
void Simplex4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths) {
    batch_detail::octavesOneByOne<scalar::simplex4D>(x, y, z, w, width, ratio, doubling, count, out, widths);
}
#endif

batch_detail::PointForms ChosenPointForms() {
    return {&Perlin2DPoint,   &Simplex2DPoint,   &Perlin4DPoint,   &Simplex4DPoint,
            &Perlin2DOctaves, &Simplex2DOctaves, &Perlin4DOctaves, &Simplex4DOctaves};
}

}  // namespace HWY_NAMESPACE
}  // namespace varnex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace varnex {

HWY_EXPORT(ChosenPointForms);

namespace {

// The first call of each makes the choice of every form, 3D and batch ones included.
float choosePerlin2D(float x, float y) {
    chooseNoiseTarget();
    return perlin2D(x, y);
}
float chooseSimplex2D(float x, float y) {
    chooseNoiseTarget();
    return simplex2D(x, y);
}
float choosePerlin4D(float x, float y, float z, float w) {
    chooseNoiseTarget();
    return perlin4D(x, y, z, w);
}
float chooseSimplex4D(float x, float y, float z, float w) {
    chooseNoiseTarget();
    return simplex4D(x, y, z, w);
}

using Octaves4Fn = void (*)(float, float, float, float, float, float, bool, int, float*, float*);

template <int Form>
void chooseOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count, float* out,
                   float* widths);

// The octave forms by index: Perlin 2D, Simplex 2D, Perlin 4D, Simplex 4D.
std::atomic<Octaves4Fn> octavesFn[4] = {&chooseOctaves<0>, &chooseOctaves<1>, &chooseOctaves<2>, &chooseOctaves<3>};

template <int Form>
void chooseOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count, float* out,
                   float* widths) {
    chooseNoiseTarget();
    octavesFn[Form].load(std::memory_order_relaxed)(x, y, z, w, width, ratio, doubling, count, out, widths);
}

}  // namespace

namespace point_forms {
std::atomic<Noise2> perlin2D{&choosePerlin2D}, simplex2D{&chooseSimplex2D};
std::atomic<Noise4> perlin4D{&choosePerlin4D}, simplex4D{&chooseSimplex4D};
}  // namespace point_forms

void batch_detail::installPointForms(bool scalarForced) {
    const PointForms forms =
        scalarForced ? PointForms{&scalar::perlin2D,
                                  &scalar::simplex2D,
                                  &scalar::perlin4D,
                                  &scalar::simplex4D,
                                  &octavesOneByOne<ignoringZW<scalar::perlin2D>>,
                                  &octavesOneByOne<ignoringZW<scalar::simplex2D>>,
                                  &octavesOneByOne<scalar::perlin4D>,
                                  &octavesOneByOne<scalar::simplex4D>}
                     : HWY_DYNAMIC_DISPATCH(ChosenPointForms)();
    point_forms::perlin2D.store(forms.perlin2D, std::memory_order_relaxed);
    point_forms::simplex2D.store(forms.simplex2D, std::memory_order_relaxed);
    point_forms::perlin4D.store(forms.perlin4D, std::memory_order_relaxed);
    point_forms::simplex4D.store(forms.simplex4D, std::memory_order_relaxed);
    const Octaves4Fn octaves[4] = {forms.perlin2DOctaves, forms.simplex2DOctaves, forms.perlin4DOctaves,
                                   forms.simplex4DOctaves};
    for (int f = 0; f < 4; ++f) octavesFn[f].store(octaves[f], std::memory_order_relaxed);
}

void perlin2DOctaves(float x, float y, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    octavesFn[0].load(std::memory_order_relaxed)(x, y, 0.0f, 0.0f, width, ratio, doubling, count, out, widths);
}

void simplex2DOctaves(float x, float y, float width, float ratio, bool doubling, int count, float* out, float* widths) {
    octavesFn[1].load(std::memory_order_relaxed)(x, y, 0.0f, 0.0f, width, ratio, doubling, count, out, widths);
}

void perlin4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                     float* out, float* widths) {
    octavesFn[2].load(std::memory_order_relaxed)(x, y, z, w, width, ratio, doubling, count, out, widths);
}

void simplex4DOctaves(float x, float y, float z, float w, float width, float ratio, bool doubling, int count,
                      float* out, float* widths) {
    octavesFn[3].load(std::memory_order_relaxed)(x, y, z, w, width, ratio, doubling, count, out, widths);
}

}  // namespace varnex
#endif
