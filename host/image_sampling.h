// Sampling an image held in memory, as the bitmap texture does for its summed-area and
// unfiltered lookups: the nearest pixel, and the mean of the pixels under a box through a
// summed-area table. Coordinates are the image's unit square with v up: u = 0 is the left
// edge, v = 0 the bottom edge, and pixel (x, y) (rows from the top) covers
// [x / w, (x + 1) / w] x [1 - (y + 1) / h, 1 - y / h]. Outside the square the image repeats
// along an axis that wraps and is transparent black along one that does not.
#pragma once

#include <cstddef>
#include <vector>

#include "host/math.h"

// An image as RGBA floats, rows from the top; grey and grey-alpha files are spread to RGB.
struct ImagePixels {
    int width = 0, height = 0;
    std::vector<float> rgba;  // width * height * 4

    AColor at(int x, int y) const {
        const float* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return AColor(p[0], p[1], p[2], p[3]);
    }
};

// The sums of an image's pixels from its top-left corner, in double precision so that the
// difference of two large sums keeps the small average between them: entry (x, y), for
// 0 <= x <= width and 0 <= y <= height, holds the RGBA sum of the pixels left of column x
// and above row y.
struct SummedAreaTable {
    int width = 0, height = 0;
    std::vector<double> sums;  // (width + 1) * (height + 1) * 4
};

SummedAreaTable buildSummedAreaTable(const ImagePixels& image);

// The pixel under (u, v).
AColor nearestPixel(const ImagePixels& image, float u, float v, bool wrapU, bool wrapV);

// The mean over the box of width du and height dv (unit-square units) centred on (u, v); each
// side is at least one pixel, so that a footprint smaller than a pixel interpolates between
// the nearest four instead of snapping to one. Partly covered pixels count by the part
// covered.
AColor boxAverage(const SummedAreaTable& sat, double u, double v, double du, double dv, bool wrapU, bool wrapV);
