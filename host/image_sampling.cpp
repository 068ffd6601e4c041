#include "host/image_sampling.h"

#include <algorithm>
#include <cmath>

namespace {

// Index of column x (row y) along an axis of n pixels; -1 outside when the axis does not wrap.
int pixelIndex(double x, int n, bool wrap) {
    const double f = std::floor(x);
    if (wrap) {
        const double m = f - std::floor(f / n) * n;
        return std::clamp(static_cast<int>(m), 0, n - 1);
    }
    return f >= 0.0 && f < n ? static_cast<int>(f) : -1;
}

// The integral of the image over [0, x] x [0, y] of pixel space (x right, y down), for any
// x and y: the table read between its entries bilinearly (exact for pixels of constant
// colour), the whole image counted once for every repetition passed along a wrapping axis
// and nothing counted beyond the edge of one that does not.
class AreaIntegral {
public:
    // The whole image's integral is the same at every corner of a box: read once here.
    explicit AreaIntegral(const SummedAreaTable& sat, bool wrapX, bool wrapY) : sat_(sat), wrapX_(wrapX), wrapY_(wrapY) {
        inside(sat_.width, sat_.height, full_);
    }

    void at(double x, double y, double out[4]) const {
        double qx, rx, qy, ry;
        split(x, sat_.width, wrapX_, qx, rx);
        split(y, sat_.height, wrapY_, qy, ry);
        double col[4], row[4], part[4];
        inside(sat_.width, ry, col);
        inside(rx, sat_.height, row);
        inside(rx, ry, part);
        for (int c = 0; c < 4; ++c) out[c] = qx * qy * full_[c] + qx * col[c] + qy * row[c] + part[c];
    }

private:
    // x = q * n + r with 0 <= r < n along a wrapping axis; q = 0 and r limited to [0, n] along
    // one that does not.
    static void split(double x, int n, bool wrap, double& q, double& r) {
        if (wrap) {
            q = std::floor(x / n);
            r = x - q * n;
            if (r >= n) r = n;  // rounding of a value just below a multiple of n
            if (r < 0.0) r = 0.0;
        } else {
            q = 0.0;
            r = std::clamp(x, 0.0, static_cast<double>(n));
        }
    }

    // The table at 0 <= x <= width, 0 <= y <= height, bilinear between entries.
    void inside(double x, double y, double out[4]) const {
        const int w = sat_.width, h = sat_.height;
        const int ix = std::min(static_cast<int>(x), w - 1), iy = std::min(static_cast<int>(y), h - 1);
        const double fx = x - ix, fy = y - iy;
        const size_t stride = static_cast<size_t>(w) + 1;
        const double* s00 = &sat_.sums[(static_cast<size_t>(iy) * stride + static_cast<size_t>(ix)) * 4];
        const double* s10 = s00 + 4;
        const double* s01 = s00 + stride * 4;
        const double* s11 = s01 + 4;
        for (int c = 0; c < 4; ++c) {
            const double top = s00[c] + (s10[c] - s00[c]) * fx;
            const double bottom = s01[c] + (s11[c] - s01[c]) * fx;
            out[c] = top + (bottom - top) * fy;
        }
    }

    const SummedAreaTable& sat_;
    bool wrapX_, wrapY_;
    double full_[4];
};

}  // namespace

SummedAreaTable buildSummedAreaTable(const ImagePixels& image) {
    SummedAreaTable sat;
    sat.width = image.width;
    sat.height = image.height;
    const size_t stride = static_cast<size_t>(image.width) + 1;
    sat.sums.assign(stride * (static_cast<size_t>(image.height) + 1) * 4, 0.0);
    for (int y = 0; y < image.height; ++y) {
        double rowSum[4] = {0, 0, 0, 0};
        const float* p = &image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4];
        double* above = &sat.sums[static_cast<size_t>(y) * stride * 4];
        double* here = above + stride * 4;
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                rowSum[c] += p[static_cast<size_t>(x) * 4 + static_cast<size_t>(c)];
                here[(static_cast<size_t>(x) + 1) * 4 + static_cast<size_t>(c)] =
                    above[(static_cast<size_t>(x) + 1) * 4 + static_cast<size_t>(c)] + rowSum[c];
            }
        }
    }
    return sat;
}

AColor nearestPixel(const ImagePixels& image, float u, float v, bool wrapU, bool wrapV) {
    if (image.width <= 0 || image.height <= 0) return AColor(0, 0, 0, 0);
    const int x = pixelIndex(static_cast<double>(u) * image.width, image.width, wrapU);
    const int y = pixelIndex((1.0 - static_cast<double>(v)) * image.height, image.height, wrapV);
    if (x < 0 || y < 0) return AColor(0, 0, 0, 0);
    return image.at(x, y);
}

AColor boxAverage(const SummedAreaTable& sat, double u, double v, double du, double dv, bool wrapU, bool wrapV) {
    if (sat.width <= 0 || sat.height <= 0 || !std::isfinite(u) || !std::isfinite(v)) return AColor(0, 0, 0, 0);
    const double x = u * sat.width, y = (1.0 - v) * sat.height;
    const double hx = std::max(std::fabs(du) * sat.width, 1.0) * 0.5;
    const double hy = std::max(std::fabs(dv) * sat.height, 1.0) * 0.5;
    if (!std::isfinite(hx) || !std::isfinite(hy)) return AColor(0, 0, 0, 0);
    const AreaIntegral area(sat, wrapU, wrapV);
    double a[4], b[4], c[4], d[4];
    area.at(x - hx, y - hy, a);
    area.at(x + hx, y - hy, b);
    area.at(x - hx, y + hy, c);
    area.at(x + hx, y + hy, d);
    const double inv = 1.0 / (4.0 * hx * hy);
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = (d[k] - b[k] - c[k] + a[k]) * inv;
    return AColor(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), static_cast<float>(m[3]));
}
