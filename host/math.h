// Geometry and colour value types of the host: 3-float vectors, colours and the 4x3
// row-vector transform (a point p maps to p*L + T). Single precision throughout.
#pragma once

#include <cmath>

struct Point2 {
    float x = 0, y = 0;
    constexpr Point2() = default;
    constexpr Point2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Point2 operator+(const Point2& b) const { return {x + b.x, y + b.y}; }
    constexpr Point2 operator-(const Point2& b) const { return {x - b.x, y - b.y}; }
    constexpr Point2 operator*(float f) const { return {x * f, y * f}; }
    constexpr bool operator==(const Point2&) const = default;
};

struct Point3 {
    float x = 0, y = 0, z = 0;
    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Point3 operator-() const { return {-x, -y, -z}; }
    constexpr Point3 operator+(const Point3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Point3 operator-(const Point3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    // Per-component product, as the host's Point3 defines it.
    constexpr Point3 operator*(const Point3& b) const { return {x * b.x, y * b.y, z * b.z}; }
    constexpr Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
    constexpr Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
    constexpr Point3& operator+=(const Point3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Point3& operator-=(const Point3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    constexpr Point3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    // Cross product, the host's % operator.
    constexpr Point3 operator%(const Point3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    constexpr bool operator==(const Point3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
};

constexpr Point3 operator*(float f, const Point3& p) { return p * f; }
constexpr float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Point3 CrossProd(const Point3& a, const Point3& b) { return a % b; }
inline float Length(const Point3& p) { return p.Length(); }
// Unit vector along p; the zero vector stays zero.
inline Point3 Normalize(const Point3& p) {
    float l = p.Length();
    return l != 0.0f ? p / l : p;
}

struct Color {
    float r = 0, g = 0, b = 0;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    constexpr Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b}; }
    constexpr Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b}; }
    constexpr Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b}; }
    constexpr Color operator*(float f) const { return {r * f, g * f, b * f}; }
    constexpr bool operator==(const Color&) const = default;
    // Each channel limited to 0..1; a NaN channel becomes 0.
    constexpr Color Clamped() const {
        auto c = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
        return {c(r), c(g), c(b)};
    }
};

struct AColor {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr AColor() = default;
    constexpr AColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr AColor(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr AColor operator+(const AColor& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
    constexpr AColor operator-(const AColor& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
    constexpr AColor operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    constexpr bool operator==(const AColor&) const = default;
    constexpr Color rgb() const { return {r, g, b}; }
};

constexpr AColor operator*(float f, const AColor& c) { return c * f; }

// 4x3 transform: rows 0..2 are the linear part L, row 3 the translation T. Points are row
// vectors: p*M = p*L + T. Every composing operation multiplies on the right.
class Matrix3 {
public:
    Point3 m[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

    constexpr Matrix3() = default;
    constexpr Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& t)
        : m{r0, r1, r2, t} {}

    static constexpr Matrix3 Identity() { return Matrix3(); }
    constexpr void IdentityMatrix() { *this = Matrix3(); }
    constexpr Point3 GetRow(int i) const { return m[i]; }
    constexpr void SetRow(int i, const Point3& p) { m[i] = p; }
    constexpr Point3 GetTrans() const { return m[3]; }
    constexpr void SetTrans(const Point3& t) { m[3] = t; }
    constexpr void NoTrans() { m[3] = Point3(); }

    // M = M * N
    constexpr Matrix3 operator*(const Matrix3& n) const {
        Matrix3 r;
        for (int i = 0; i < 3; ++i) r.m[i] = transformVector(m[i], n);
        r.m[3] = transformVector(m[3], n) + n.m[3];
        return r;
    }

    // Post-multiplies by a translation.
    constexpr void Translate(const Point3& p) { m[3] += p; }
    // Post-multiplies by a rotation about X: (x, y, z) -> (x, y cos a - z sin a, y sin a + z cos a).
    void RotateX(float a) {
        const float c = std::cos(a), s = std::sin(a);
        *this = *this * Matrix3({1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0});
    }
    // About Y: (x, y, z) -> (x cos a + z sin a, y, z cos a - x sin a).
    void RotateY(float a) {
        const float c = std::cos(a), s = std::sin(a);
        *this = *this * Matrix3({c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0});
    }
    // About Z: (x, y, z) -> (x cos a - y sin a, x sin a + y cos a, z).
    void RotateZ(float a) {
        const float c = std::cos(a), s = std::sin(a);
        *this = *this * Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0});
    }
    // Scales the three linear rows per column; with trans the translation row too.
    constexpr void Scale(const Point3& s, bool trans = false) {
        for (int i = 0; i < 3; ++i) m[i] = m[i] * s;
        if (trans) m[3] = m[3] * s;
    }

    static constexpr Point3 transformVector(const Point3& v, const Matrix3& n) {
        return {v.x * n.m[0].x + v.y * n.m[1].x + v.z * n.m[2].x,
                v.x * n.m[0].y + v.y * n.m[1].y + v.z * n.m[2].y,
                v.x * n.m[0].z + v.y * n.m[1].z + v.z * n.m[2].z};
    }
};

// p*M: the point transformed, translation included.
constexpr Point3 operator*(const Point3& p, const Matrix3& m) {
    return Matrix3::transformVector(p, m) + m.m[3];
}
// v*L: a direction transformed, no translation.
constexpr Point3 VectorTransform(const Matrix3& m, const Point3& v) { return Matrix3::transformVector(v, m); }
constexpr Point3 VectorTransform(const Point3& v, const Matrix3& m) { return Matrix3::transformVector(v, m); }

// Inverse of an affine 4x3 transform; a singular linear part gives the identity.
inline Matrix3 Inverse(const Matrix3& a) {
    const Point3 &r0 = a.m[0], &r1 = a.m[1], &r2 = a.m[2];
    const Point3 c0 = r1 % r2, c1 = r2 % r0, c2 = r0 % r1;
    const float det = DotProd(r0, c0);
    if (det == 0.0f || !std::isfinite(det)) return Matrix3();
    const float inv = 1.0f / det;
    // Rows of the inverse linear part are the columns of the adjugate.
    Matrix3 r({c0.x * inv, c1.x * inv, c2.x * inv},
              {c0.y * inv, c1.y * inv, c2.y * inv},
              {c0.z * inv, c1.z * inv, c2.z * inv},
              {0, 0, 0});
    r.m[3] = -(Matrix3::transformVector(a.m[3], r));
    return r;
}

constexpr float PI_F = 3.1415927f;
constexpr float DEG_TO_RAD_F = 0.017453292f;
