// Points side by side (x, y, z, x, y, z, ...) split into coordinate rows of floats on the
// widest vector unit the machine offers, chosen at run time: the split then costs a small
// part of the noise evaluated after it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "python/deinterleave.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <cstddef>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace varnex::python::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void SplitPoints3(const float* HWY_RESTRICT p, size_t n, float* HWY_RESTRICT x, float* HWY_RESTRICT y,
                  float* HWY_RESTRICT z) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t j = 0;
    for (; j + lanes <= n; j += lanes) {
        hn::Vec<decltype(d)> a, b, c;
        hn::LoadInterleaved3(d, p + 3 * j, a, b, c);
        hn::StoreU(a, d, x + j);
        hn::StoreU(b, d, y + j);
        hn::StoreU(c, d, z + j);
    }
    for (; j < n; ++j) {
        x[j] = p[3 * j];
        y[j] = p[3 * j + 1];
        z[j] = p[3 * j + 2];
    }
}

// The same from float64 points, each coordinate narrowed to float as a static_cast does
// (rounded to nearest).
void SplitPoints3From64(const double* HWY_RESTRICT p, size_t n, float* HWY_RESTRICT x, float* HWY_RESTRICT y,
                        float* HWY_RESTRICT z) {
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> f;
    const size_t lanes = hn::Lanes(d);
    size_t j = 0;
    for (; j + lanes <= n; j += lanes) {
        hn::Vec<decltype(d)> a, b, c;
        hn::LoadInterleaved3(d, p + 3 * j, a, b, c);
        hn::StoreU(hn::DemoteTo(f, a), f, x + j);
        hn::StoreU(hn::DemoteTo(f, b), f, y + j);
        hn::StoreU(hn::DemoteTo(f, c), f, z + j);
    }
    for (; j < n; ++j) {
        x[j] = static_cast<float>(p[3 * j]);
        y[j] = static_cast<float>(p[3 * j + 1]);
        z[j] = static_cast<float>(p[3 * j + 2]);
    }
}

}  // namespace varnex::python::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace varnex::python {

HWY_EXPORT(SplitPoints3);
HWY_EXPORT(SplitPoints3From64);

void splitPoints3(const float* p, size_t n, float* x, float* y, float* z) {
    HWY_DYNAMIC_DISPATCH(SplitPoints3)(p, n, x, y, z);
}

void splitPoints3(const double* p, size_t n, float* x, float* y, float* z) {
    HWY_DYNAMIC_DISPATCH(SplitPoints3From64)(p, n, x, y, z);
}

}  // namespace varnex::python
#endif
