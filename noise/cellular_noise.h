// Worley cellular noise: distances to the nearest feature points under six metrics.
#pragma once

namespace varnex {

enum WorleyMetric { kLinear = 0, kSquare = 1, kManhattan = 2, kChebychev = 3, kMinkovsky05 = 4, kMinkovsky4 = 5 };

// Fills F[0..count-1] (count 1..4) with the ascending distances to the nearest feature points.
void worleyDistances(const double point[3], int count, int metric, double* F);

// The weighted combination of F1..F4 divided by the spread, mapped by *2 - 1.
float worleyNoise(float x, float y, float z, float wF1, float wF2, float wF3, float wF4,
                  float spread, int metric);

}  // namespace varnex
