// Perlin (improved, quintic fade) and simplex gradient noise. Every cell coordinate is wrapped
// to its low eight bits before it indexes perm, and gradients are picked from small tables
// indexed by hash bits, so the inner loop has no branch that depends on the hash.
#include "noise/gradient_noise.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace varnex {

// Perlin's reference permutation, repeated once so that a table value plus a wrapped
// cell coordinate plus a corner step is always a valid index.
extern constexpr unsigned char perm[512] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

namespace {

constexpr bool permIsRepeatedPermutation() {
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        if (seen[perm[i]] || perm[i + 256] != perm[i]) return false;
        seen[perm[i]] = true;
    }
    return true;
}
static_assert(permIsRepeatedPermutation());

// Gradients as coefficient rows built from the selection rules, so that a gradient is a dot
// product with the corner offset instead of a chain of branches on the hash bits. Every
// coefficient is 0, +-1 or +-2, so each product is exact, and the sum equals the selected
// terms added as written: the zero terms add nothing and two terms commute.
struct Grad1Table { float g[16]; };
struct Grad2Table { float g[8][2]; };
struct Grad3Table { float g[16][3]; };
struct Grad4Table { float g[32][4]; };

// g = 1 + (h & 7), negated when h & 8 is set.
constexpr Grad1Table makeGrad1() {
    Grad1Table t{};
    for (int h = 0; h < 16; ++h) t.g[h] = static_cast<float>((h & 8) ? -(1 + (h & 7)) : 1 + (h & 7));
    return t;
}

// u = x, v = y for h < 4, else u = y, v = x; value (+-u) + (+-2v), signs from bits 0 and 1.
constexpr Grad2Table makeGrad2() {
    Grad2Table t{};
    for (int h = 0; h < 8; ++h) {
        const float su = (h & 1) ? -1.0f : 1.0f;
        const float sv = (h & 2) ? -2.0f : 2.0f;
        const int u = h < 4 ? 0 : 1;
        t.g[h][u] = su;
        t.g[h][1 - u] = sv;
    }
    return t;
}

// u = x for h < 8, else y; v = y for h < 4, x for 12 and 14, else z; value (+-u) + (+-v).
constexpr Grad3Table makeGrad3() {
    Grad3Table t{};
    for (int h = 0; h < 16; ++h) {
        const int u = h < 8 ? 0 : 1;
        const int v = h < 4 ? 1 : (h == 12 || h == 14 ? 0 : 2);
        t.g[h][u] += (h & 1) ? -1.0f : 1.0f;
        t.g[h][v] += (h & 2) ? -1.0f : 1.0f;
    }
    return t;
}

// u = x for h < 24, else y; v = y for h < 16, else z; s = z for h < 8, else w;
// value (+-u) + (+-v) + (+-s), signs from bits 0, 1 and 2. The three are always distinct.
constexpr Grad4Table makeGrad4() {
    Grad4Table t{};
    for (int h = 0; h < 32; ++h) {
        const int u = h < 24 ? 0 : 1;
        const int v = h < 16 ? 1 : 2;
        const int s = h < 8 ? 2 : 3;
        t.g[h][u] = (h & 1) ? -1.0f : 1.0f;
        t.g[h][v] = (h & 2) ? -1.0f : 1.0f;
        t.g[h][s] = (h & 4) ? -1.0f : 1.0f;
    }
    return t;
}

constexpr Grad1Table grad1Table = makeGrad1();
constexpr Grad2Table grad2Table = makeGrad2();
constexpr Grad3Table grad3Table = makeGrad3();
constexpr Grad4Table grad4Table = makeGrad4();

inline float grad1(int h, float x) { return grad1Table.g[h & 15] * x; }

inline float grad2(int h, float x, float y) {
    const float* g = grad2Table.g[h & 7];
    return g[0] * x + g[1] * y;
}

inline float grad3(int h, float x, float y, float z) {
    const float* g = grad3Table.g[h & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

inline float grad4(int h, float x, float y, float z, float w) {
    const float* g = grad4Table.g[h & 31];
    return g[0] * x + g[1] * y + g[2] * z + g[3] * w;
}

inline float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * t * t * t; }

inline float lerp(float t, float a, float b) { return a + t * (b - a); }

// A simplex corner's falloff q^4; outside the radius (q < 0) it is 0. The sign test is
// applied as a bit mask: compilers turn a select here into a branch that a large share of
// the corners would mispredict.
inline float falloff(float q) {
    q = std::bit_cast<float>(std::bit_cast<uint32_t>(q) & (0u - static_cast<uint32_t>(q > 0.0f)));
    q *= q;
    return q * q;
}

// From 2^24 on a float holds whole numbers only: no cell has a fraction left, and a fraction
// taken from a cell rounded back to float can pass 1 (simplex1D(-24034258) would give 256).
// So every gradient noise answers 0 once an argument reaches 2^24 in magnitude or is not a
// number: 0 is the noise's value at every lattice point and its mean. Below 2^24 every cell
// and fraction is exact and no value changes.
constexpr float kWholeNumbersOnly = 16777216.0f;  // 2^24

template <class... T>
inline bool hasFractions(T... v) {
    return ((std::fabs(v) < kWholeNumbersOnly) & ...);
}

// (i + j + ...) as a float, summed wide so that pinned extreme cells cannot overflow.
inline float cellSum(int64_t s) { return static_cast<float>(s); }

}  // namespace

float smoothStep(float x, float lo, float hi) {
    const float t = (x - lo) / (hi - lo);
    if (!(t >= 0.0f)) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return (3.0f - 2.0f * t) * t * t;
}

float scalar::perlin2D(float x, float y) {
    if (!hasFractions(x, y)) return 0.0f;
    const int ix = fastFloor(x), iy = fastFloor(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const int X = ix & 255, Y = iy & 255;
    const int A = perm[X] + Y, B = perm[X + 1] + Y;
    const float s = fade(fx), t = fade(fy);
    const float n00 = grad2(perm[A], fx, fy);
    const float n10 = grad2(perm[B], fx - 1.0f, fy);
    const float n01 = grad2(perm[A + 1], fx, fy - 1.0f);
    const float n11 = grad2(perm[B + 1], fx - 1.0f, fy - 1.0f);
    return 0.507f * lerp(t, lerp(s, n00, n10), lerp(s, n01, n11));
}

float scalar::perlin3D(float x, float y, float z) {
    if (!hasFractions(x, y, z)) return 0.0f;
    const int ix = fastFloor(x), iy = fastFloor(y), iz = fastFloor(z);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const float fz = z - static_cast<float>(iz);
    const int X = ix & 255, Y = iy & 255, Z = iz & 255;
    const int A = perm[X] + Y, AA = perm[A] + Z, AB = perm[A + 1] + Z;
    const int B = perm[X + 1] + Y, BA = perm[B] + Z, BB = perm[B + 1] + Z;
    const float u = fade(fx), v = fade(fy), w = fade(fz);
    const float gx = fx - 1.0f, gy = fy - 1.0f, gz = fz - 1.0f;
    const float near = lerp(v, lerp(u, grad3(perm[AA], fx, fy, fz), grad3(perm[BA], gx, fy, fz)),
                            lerp(u, grad3(perm[AB], fx, gy, fz), grad3(perm[BB], gx, gy, fz)));
    const float far = lerp(v, lerp(u, grad3(perm[AA + 1], fx, fy, gz), grad3(perm[BA + 1], gx, fy, gz)),
                           lerp(u, grad3(perm[AB + 1], fx, gy, gz), grad3(perm[BB + 1], gx, gy, gz)));
    return 0.936f * lerp(w, near, far);
}

float scalar::perlin4D(float x, float y, float z, float w) {
    if (!hasFractions(x, y, z, w)) return 0.0f;
    const int ix = fastFloor(x), iy = fastFloor(y), iz = fastFloor(z), iw = fastFloor(w);
    const float f[4] = {x - static_cast<float>(ix), y - static_cast<float>(iy),
                        z - static_cast<float>(iz), w - static_cast<float>(iw)};
    const int X = ix & 255, Y = iy & 255, Z = iz & 255, W = iw & 255;
    // n[l][k][j][i]: corner (i, j, k, l), blended along x first, w last. The corner
    // number c holds the steps i, j, k, l in its bits 0..3.
    float n[2][2][2][2];
#pragma GCC unroll 16
    for (int c = 0; c < 16; ++c) {
        const int i = c & 1, j = (c >> 1) & 1, k = (c >> 2) & 1, l = c >> 3;
        const int h = perm[perm[perm[perm[X + i] + Y + j] + Z + k] + W + l];
        n[l][k][j][i] = grad4(h, f[0] - static_cast<float>(i), f[1] - static_cast<float>(j),
                              f[2] - static_cast<float>(k), f[3] - static_cast<float>(l));
    }
    const float s = fade(f[0]), t = fade(f[1]), r = fade(f[2]), q = fade(f[3]);
    float zw[2];
    for (int l = 0; l < 2; ++l) {
        float yz[2];
        for (int k = 0; k < 2; ++k)
            yz[k] = lerp(t, lerp(s, n[l][k][0][0], n[l][k][0][1]), lerp(s, n[l][k][1][0], n[l][k][1][1]));
        zw[l] = lerp(r, yz[0], yz[1]);
    }
    return 0.87f * lerp(q, zw[0], zw[1]);
}

float simplex1D(float x) {
    if (!hasFractions(x)) return 0.0f;
    const int i0 = fastFloor(x);
    const float x0 = x - static_cast<float>(i0);
    const float x1 = x0 - 1.0f;
    float t0 = 1.0f - x0 * x0;
    t0 *= t0;
    const float n0 = t0 * t0 * grad1(perm[i0 & 255], x0);
    float t1 = 1.0f - x1 * x1;
    t1 *= t1;
    const float n1 = t1 * t1 * grad1(perm[(i0 + 1) & 255], x1);
    return 0.39506173f * (n0 + n1);  // 1 / 2.53125, the peak of the unscaled sum
}

float scalar::simplex2D(float x, float y) {
    if (!hasFractions(x, y)) return 0.0f;
    constexpr float F = 0.36602540f;  // (sqrt(3) - 1) / 2, skews to the square lattice
    constexpr float G = 0.21132487f;  // (3 - sqrt(3)) / 6, unskews back
    const float s = (x + y) * F;
    const int i = fastFloor(x + s), j = fastFloor(y + s);
    const float t = cellSum(int64_t{i} + j) * G;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = 1 - i1;
    const float x1 = x0 - static_cast<float>(i1) + G, y1 = y0 - static_cast<float>(j1) + G;
    const float x2 = x0 - 1.0f + 0.42264974f, y2 = y0 - 1.0f + 0.42264974f;  // 2G
    const int ii = i & 255, jj = j & 255;
    const int h0 = perm[ii + perm[jj]];
    const int h1 = perm[ii + i1 + perm[jj + j1]];
    const int h2 = perm[ii + 1 + perm[jj + 1]];
    const float n0 = falloff(0.5f - x0 * x0 - y0 * y0) * grad2(h0, x0, y0);
    const float n1 = falloff(0.5f - x1 * x1 - y1 * y1) * grad2(h1, x1, y1);
    const float n2 = falloff(0.5f - x2 * x2 - y2 * y2) * grad2(h2, x2, y2);
    return 40.0f * (n0 + n1 + n2);
}

float scalar::simplex3D(float x, float y, float z) {
    if (!hasFractions(x, y, z)) return 0.0f;
    constexpr float F = 0.33333334f;  // 1/3
    constexpr float G = 0.16666667f;  // 1/6
    const float s = (x + y + z) * F;
    const int i = fastFloor(x + s), j = fastFloor(y + s), k = fastFloor(z + s);
    const float t = cellSum(int64_t{i} + j + k) * G;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    const float z0 = z - (static_cast<float>(k) - t);
    // The steps of corners 1 and 2 from the order of x0, y0, z0: corner 1 steps the largest
    // offset, corner 2 the two largest. Ties resolve as the comparisons below fall.
    const bool xy = x0 >= y0, yz = y0 >= z0, xz = x0 >= z0;
    const int i1 = xy & (yz | xz);
    const int j1 = !xy & yz;
    const int k1 = 1 - i1 - j1;
    const int i2 = xy | (yz & xz);
    const int j2 = !xy | yz;
    const int k2 = 2 - i2 - j2;
    const float x1 = x0 - static_cast<float>(i1) + G, y1 = y0 - static_cast<float>(j1) + G,
                z1 = z0 - static_cast<float>(k1) + G;
    const float x2 = x0 - static_cast<float>(i2) + 0.33333334f, y2 = y0 - static_cast<float>(j2) + 0.33333334f,
                z2 = z0 - static_cast<float>(k2) + 0.33333334f;  // 2G
    const float x3 = x0 - 0.5f, y3 = y0 - 0.5f, z3 = z0 - 0.5f;  // 1 - 3G
    const int ii = i & 255, jj = j & 255, kk = k & 255;
    const int h0 = perm[ii + perm[jj + perm[kk]]];
    const int h1 = perm[ii + i1 + perm[jj + j1 + perm[kk + k1]]];
    const int h2 = perm[ii + i2 + perm[jj + j2 + perm[kk + k2]]];
    const int h3 = perm[ii + 1 + perm[jj + 1 + perm[kk + 1]]];
    const float n0 = falloff(0.6f - x0 * x0 - y0 * y0 - z0 * z0) * grad3(h0, x0, y0, z0);
    const float n1 = falloff(0.6f - x1 * x1 - y1 * y1 - z1 * z1) * grad3(h1, x1, y1, z1);
    const float n2 = falloff(0.6f - x2 * x2 - y2 * y2 - z2 * z2) * grad3(h2, x2, y2, z2);
    const float n3 = falloff(0.6f - x3 * x3 - y3 * y3 - z3 * z3) * grad3(h3, x3, y3, z3);
    return 32.0f * (n0 + n1 + n2 + n3);
}

float scalar::simplex4D(float x, float y, float z, float w) {
    if (!hasFractions(x, y, z, w)) return 0.0f;
    constexpr float F = 0.309017f;   // (sqrt(5) - 1) / 4
    constexpr float G = 0.1381966f;  // (5 - sqrt(5)) / 20
    const float s = (x + y + z + w) * F;
    const int i = fastFloor(x + s), j = fastFloor(y + s), k = fastFloor(z + s), l = fastFloor(w + s);
    const float t = cellSum(int64_t{i} + j + k + l) * G;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    const float z0 = z - (static_cast<float>(k) - t);
    const float w0 = w - (static_cast<float>(l) - t);
    // Place of each offset among the four (0 smallest .. 3 largest); always a permutation.
    const int xy = x0 > y0, xz = x0 > z0, xw = x0 > w0, yz = y0 > z0, yw = y0 > w0, zw = z0 > w0;
    const int px = xy + xz + xw;
    const int py = (1 - xy) + yz + yw;
    const int pz = (1 - xz) + (1 - yz) + zw;
    const int pw = (1 - xw) + (1 - yw) + (1 - zw);
    // Corner m (1..3) steps the coordinates whose place is 4 - m or more.
    const int i1 = px >= 3, j1 = py >= 3, k1 = pz >= 3, l1 = pw >= 3;
    const int i2 = px >= 2, j2 = py >= 2, k2 = pz >= 2, l2 = pw >= 2;
    const int i3 = px >= 1, j3 = py >= 1, k3 = pz >= 1, l3 = pw >= 1;
    const float x1 = x0 - static_cast<float>(i1) + G, y1 = y0 - static_cast<float>(j1) + G,
                z1 = z0 - static_cast<float>(k1) + G, w1 = w0 - static_cast<float>(l1) + G;
    const float x2 = x0 - static_cast<float>(i2) + 0.2763932f, y2 = y0 - static_cast<float>(j2) + 0.2763932f,
                z2 = z0 - static_cast<float>(k2) + 0.2763932f, w2 = w0 - static_cast<float>(l2) + 0.2763932f;
    const float x3 = x0 - static_cast<float>(i3) + 0.41458982f, y3 = y0 - static_cast<float>(j3) + 0.41458982f,
                z3 = z0 - static_cast<float>(k3) + 0.41458982f, w3 = w0 - static_cast<float>(l3) + 0.41458982f;
    const float x4 = x0 - 0.4472136f, y4 = y0 - 0.4472136f, z4 = z0 - 0.4472136f,
                w4 = w0 - 0.4472136f;  // 1 - 4G
    const int ii = i & 255, jj = j & 255, kk = k & 255, ll = l & 255;
    const int h0 = perm[ii + perm[jj + perm[kk + perm[ll]]]];
    const int h1 = perm[ii + i1 + perm[jj + j1 + perm[kk + k1 + perm[ll + l1]]]];
    const int h2 = perm[ii + i2 + perm[jj + j2 + perm[kk + k2 + perm[ll + l2]]]];
    const int h3 = perm[ii + i3 + perm[jj + j3 + perm[kk + k3 + perm[ll + l3]]]];
    const int h4 = perm[ii + 1 + perm[jj + 1 + perm[kk + 1 + perm[ll + 1]]]];
    const float n0 = falloff(0.6f - x0 * x0 - y0 * y0 - z0 * z0 - w0 * w0) * grad4(h0, x0, y0, z0, w0);
    const float n1 = falloff(0.6f - x1 * x1 - y1 * y1 - z1 * z1 - w1 * w1) * grad4(h1, x1, y1, z1, w1);
    const float n2 = falloff(0.6f - x2 * x2 - y2 * y2 - z2 * z2 - w2 * w2) * grad4(h2, x2, y2, z2, w2);
    const float n3 = falloff(0.6f - x3 * x3 - y3 * y3 - z3 * z3 - w3 * w3) * grad4(h3, x3, y3, z3, w3);
    const float n4 = falloff(0.6f - x4 * x4 - y4 * y4 - z4 * z4 - w4 * w4) * grad4(h4, x4, y4, z4, w4);
    return 27.0f * (n0 + n1 + n2 + n3 + n4);
}

template <class... Coords>
inline float bandLimited(float (*noise)(Coords...), float width, Coords... coords) {
    const float f = bandFade(width);
    if (bandFadedOut(f)) return 0.0f;
    return bandLimit(noise(coords...), f);
}

float perlin2DFiltered(float x, float y, float width) { return bandLimited(perlin2D, width, x, y); }
float perlin3DFiltered(float x, float y, float z, float width) { return bandLimited(perlin3D, width, x, y, z); }
float perlin4DFiltered(float x, float y, float z, float w, float width) {
    return bandLimited(perlin4D, width, x, y, z, w);
}
float simplex2DFiltered(float x, float y, float width) { return bandLimited(simplex2D, width, x, y); }
float simplex3DFiltered(float x, float y, float z, float width) { return bandLimited(simplex3D, width, x, y, z); }
float simplex4DFiltered(float x, float y, float z, float w, float width) {
    return bandLimited(simplex4D, width, x, y, z, w);
}

}  // namespace varnex
