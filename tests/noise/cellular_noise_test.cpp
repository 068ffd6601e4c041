#include "noise/cellular_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnex {
namespace {

constexpr double kRefTol = 1.5e-6;  // six printed decimals plus slack

// The sample points as the noise map hands them over: single precision, widened.
constexpr double kPointA[3] = {0.3f, 0.7f, 1.9f};
constexpr double kPointB[3] = {-3.2f, 5.5f, 10.1f};

struct DistanceCase {
    int metric;
    const char* name;
    double a[4], b[4];
};
constexpr DistanceCase kDistances[] = {
    {kLinear, "Linear", {0.875708, 1.743826, 2.066923, 2.070078}, {1.543350, 1.626715, 1.701193, 1.924869}},
    {kSquare, "Square", {0.305327, 1.210746, 1.700966, 1.706162}, {0.948365, 1.053585, 1.152269, 1.475193}},
    {kManhattan, "Manhattan", {1.080599, 2.258375, 2.630180, 2.660532}, {1.735145, 1.786077, 2.109891, 2.497452}},
    {kChebychev, "Chebychev", {0.736873, 1.517672, 1.816241, 1.824653}, {1.388478, 1.504354, 1.573824, 1.697604}},
    {kMinkovsky05, "Minkovsky 0.5", {1.768959, 3.880494, 4.362051, 4.456443}, {2.429010, 2.434613, 3.626157, 4.056278}},
    {kMinkovsky4, "Minkovsky 4", {0.800264, 1.565923, 1.871518, 1.883829}, {1.452892, 1.506528, 1.697687, 1.712174}},
};

TEST(WorleyDistances, ReferenceValues) {
    for (const DistanceCase& c : kDistances) {
        double F[4];
        worleyDistances(kPointA, 4, c.metric, F);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(F[k], c.a[k], kRefTol) << c.name << " point A F" << k + 1;
        worleyDistances(kPointB, 4, c.metric, F);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(F[k], c.b[k], kRefTol) << c.name << " point B F" << k + 1;
    }
}

// Points on both sides of zero, in negative cubes and far out, where the wrapping hash and
// the floor of negative coordinates are exercised.
constexpr double kSweep[][3] = {
    {0.3f, 0.7f, 1.9f}, {-0.2, 0.1, 0.1},     {-3.2f, 5.5f, 10.1f}, {-17.5, -2.25, -40.0},
    {123.4, -56.7, 8.9}, {-1000.1, 2000.2, -3000.3}, {1e6, -1e6, 5e5}, {0.0, 0.0, 0.0},
};

TEST(WorleyDistances, AscendingUnderEveryMetric) {
    for (int metric = 0; metric < 6; ++metric)
        for (const auto& p : kSweep) {
            double F[4];
            worleyDistances(p, 4, metric, F);
            EXPECT_GT(F[0], 0.0) << metric;
            for (int k = 1; k < 4; ++k) EXPECT_LE(F[k - 1], F[k]) << "metric " << metric << " F" << k + 1;
            EXPECT_LT(F[3], 10.0) << "metric " << metric << ": a slot kept its start value";
        }
}

// Under these metrics the face bounds never skip a nearer point, so a shorter search finds
// the same leading distances.
TEST(WorleyDistances, ExactMetricsAgreeAcrossCounts) {
    for (int metric : {kSquare, kManhattan, kMinkovsky05})
        for (const auto& p : kSweep) {
            double full[4];
            worleyDistances(p, 4, metric, full);
            for (int count = 1; count < 4; ++count) {
                double F[4] = {-1, -1, -1, -1};
                worleyDistances(p, count, metric, F);
                for (int k = 0; k < count; ++k) EXPECT_EQ(F[k], full[k]) << "metric " << metric << " count " << count;
                for (int k = count; k < 4; ++k) EXPECT_EQ(F[k], -1.0) << "wrote past count " << count;
            }
        }
}

// "Square" is the Euclidean distance, so it is continuous across cube faces; the floor of
// -0.2 * 0.39815 must land in cube -1 for the value left of zero to join the one right of it.
TEST(WorleyDistances, ContinuousAcrossCubeFaces) {
    for (double face : {0.0, -1.0 / 0.39815, -5.0 / 0.39815}) {
        const double left[3] = {face - 1e-9, 0.4, -0.3}, right[3] = {face + 1e-9, 0.4, -0.3};
        double L[4], R[4];
        worleyDistances(left, 4, kSquare, L);
        worleyDistances(right, 4, kSquare, R);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(L[k], R[k], 1e-6) << "face " << face << " F" << k + 1;
    }
}

TEST(WorleyDistances, LinearIsTheRootOfTheScaledEuclideanDistance) {
    for (const auto& p : kSweep) {
        double lin[1], sq[1];
        worleyDistances(p, 1, kLinear, lin);
        worleyDistances(p, 1, kSquare, sq);
        EXPECT_NEAR(lin[0], std::sqrt(sq[0] * 0.39815) * 2.5116162250408136, 1e-9);
    }
}

TEST(WorleyDistances, OutOfRangeArgumentsFallBack) {
    double linear[4], F[4];
    worleyDistances(kPointA, 4, kLinear, linear);
    for (int metric : {-1, 6, 1000}) {
        worleyDistances(kPointA, 4, metric, F);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(F[k], linear[k]) << "metric " << metric;
    }
    double untouched[2] = {-1, -1};
    worleyDistances(kPointA, 0, kLinear, untouched);
    EXPECT_EQ(untouched[0], -1.0);
    double five[5] = {-1, -1, -1, -1, -1};
    worleyDistances(kPointA, 5, kLinear, five);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(five[k], linear[k]);
    EXPECT_EQ(five[4], -1.0);
}

TEST(WorleyDistances, NonFinitePointsGiveDefinedValues) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double points[][3] = {{nan, 0.0, 0.0}, {inf, 1.0, 2.0}, {-inf, -inf, 0.0}, {1e300, -1e300, 0.0}};
    for (const auto& p : points)
        for (int metric = 0; metric < 6; ++metric) {
            double F[4];
            worleyDistances(p, 4, metric, F);
            for (double f : F) EXPECT_FALSE(std::isnan(f)) << p[0] << ' ' << p[1] << " metric " << metric;
        }
}

TEST(WorleyNoise, ReferenceValues) {
    EXPECT_NEAR(worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, 0, 0, 3, kLinear), -0.416195f, 1.5e-6f);
    EXPECT_NEAR(worleyNoise(0.3f, 0.7f, 1.9f, -1, 1, 0, 0, 1, kSquare), 0.810839f, 1.5e-6f);
}

TEST(WorleyNoise, WeightsTheDistancesThenMapsBySpread) {
    double F[4];
    worleyDistances(kPointB, 4, kChebychev, F);
    const float f[4] = {float(F[0]), float(F[1]), float(F[2]), float(F[3])};
    const float s = f[0] * 0.5f + f[1] * -0.25f + f[2] * 2.0f + f[3] * 0.75f;
    EXPECT_FLOAT_EQ(worleyNoise(-3.2f, 5.5f, 10.1f, 0.5f, -0.25f, 2.0f, 0.75f, 2.5f, kChebychev), s / 2.5f * 2.0f - 1.0f);
}

// A weight counts only beyond +-0.0001; the count of distances follows the highest one in
// use, which under "Linear" can change which cubes the search prunes but not F1 here.
TEST(WorleyNoise, WeightsOfExactlyOneTenThousandthCountAsZero) {
    const float base = worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, 0, 0, 3, kSquare);
    for (float tiny : {0.0001f, -0.0001f}) {
        EXPECT_EQ(worleyNoise(0.3f, 0.7f, 1.9f, 1, tiny, 0, 0, 3, kSquare), base) << tiny;
        EXPECT_EQ(worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, tiny, 0, 3, kSquare), base) << tiny;
        EXPECT_EQ(worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, 0, tiny, 3, kSquare), base) << tiny;
    }
    EXPECT_NE(worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, 0, 0.00011f, 3, kSquare), base);
    EXPECT_NE(worleyNoise(0.3f, 0.7f, 1.9f, 1, -0.00011f, 0, 0, 3, kSquare), base);
}

TEST(WorleyNoise, ZeroSpreadGivesInfinitiesOrNaN) {
    EXPECT_EQ(worleyNoise(0.3f, 0.7f, 1.9f, 1, 0, 0, 0, 0, kLinear), std::numeric_limits<float>::infinity());
    EXPECT_EQ(worleyNoise(0.3f, 0.7f, 1.9f, -1, 0, 0, 0, 0, kLinear), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(worleyNoise(0.3f, 0.7f, 1.9f, 0, 0, 0, 0, 0, kLinear)));
}

}  // namespace
}  // namespace varnex
