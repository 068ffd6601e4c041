// The transforms of the per-sample mapping as four float lanes: a point times a 4x3 transform
// as one vector product and sum per row. Lane by lane these are the same products and sums in
// the same order as Matrix3's scalar code, so the same bits in a third of the instructions.
// Shared by the mapping's out-of-line queries and the inline query a map's own evaluation
// takes, so that both give one arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/math.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace varnex {

// Four float lanes, the fourth unused: a row of a transform on the per-sample path.
typedef float MappingLanes __attribute__((vector_size(16)));

namespace lanes {

inline MappingLanes of(const Point3& p) { return MappingLanes{p.x, p.y, p.z, 0.0f}; }
inline Point3 point(MappingLanes v) { return Point3(v[0], v[1], v[2]); }

// Four floats from byte offset `at` of the transform's 48; what the fourth lane holds is never
// used.
inline MappingLanes at(const Matrix3& m, size_t at) {
    MappingLanes v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&m) + at, sizeof v);
    return v;
}

// Whether lanes 0 to 2 are all finite (neither infinite nor NaN): v - v is 0 exactly there.
// One compare and one mask, so that a fast path can send the rare other points the full way.
inline bool finite3(MappingLanes v) {
    const MappingLanes d = v - v;
#if defined(__SSE__)
    return (_mm_movemask_ps(_mm_cmpeq_ps(d, _mm_setzero_ps())) & 7) == 7;
#else
    return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f;
#endif
}

}  // namespace lanes

// The rows of a transform, each read as one load: rows 0 to 2 from their own offsets (their
// fourth lane is the next row's first float), the translation from the last 16 bytes moved
// down one lane, so that no read leaves the transform.
struct LaneRows {
    MappingLanes row[4];
    explicit LaneRows(const Matrix3& m) {
        static_assert(sizeof(Matrix3) == 48 && sizeof(Point3) == 12, "rows of three packed floats");
        row[0] = lanes::at(m, 0);
        row[1] = lanes::at(m, 12);
        row[2] = lanes::at(m, 24);
        const MappingLanes last = lanes::at(m, 32);
        row[3] = __builtin_shufflevector(last, last, 1, 2, 3, 3);
    }
    // The rows a mapping keeps of its fixed transform.
    explicit LaneRows(const MappingLanes (&rows)[4]) : row{rows[0], rows[1], rows[2], rows[3]} {}
    // VectorTransform(v, m): (x * row 0 + y * row 1) + z * row 2.
    MappingLanes vector(MappingLanes v) const { return (row[0] * v[0] + row[1] * v[1]) + row[2] * v[2]; }
    // v * m: the vector product plus the translation row.
    MappingLanes point(MappingLanes v) const { return vector(v) + row[3]; }
    // Whether a point times these rows is the point plus +0 for every finite point: the
    // diagonal exactly 1, the other linear entries zeros of either sign and the translation
    // +0. Lane by lane the sum is then ((c * 1 + a * ±0) + b * ±0) + +0: c itself where c is
    // not 0, and +0 where it is, as c + 0 gives; an infinite or NaN coordinate would make a
    // zero product NaN instead.
    bool leavesFinitePoints() const {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const float e = row[i][j];
                if (i == j ? e != 1.0f : e != 0.0f) return false;
            }
        for (int j = 0; j < 3; ++j) {
            uint32_t bits;
            const float t = row[3][j];
            std::memcpy(&bits, &t, sizeof bits);
            if (bits != 0) return false;
        }
        return true;
    }
};

}  // namespace varnex
