// The Worley search over many points, every metric and count: a digest of every distance's
// bits frozen from the cube-by-cube search, so that no rework of the search can move one bit
// unnoticed, and the vector search against the cube-by-cube one on every vector target.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <bit>
#include <cstdint>
#include <iomanip>
#include <vector>

#include "noise/cellular_noise.h"
#include "noise/noise_batch.h"

namespace varnex {
namespace {

struct Point {
    double p[3];
};

// Points from a fixed sequence: half as the noise map hands them over (single precision in
// -100..100, widened), then doubles out to 1e5 and 1e7, beyond the int range the cubes are
// pinned to, points within 1e-12 of cube faces, and raw single precision bit patterns widened
// (non-finite ones included).
std::vector<Point> searchPoints() {
    uint32_t s = 88172645u;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    const auto unit = [&] { return static_cast<double>(next()) / 4294967296.0 * 2.0 - 1.0; };
    std::vector<Point> pts;
    for (int i = 0; i < 60000; ++i) {
        Point q;
        for (double& c : q.p) {
            switch (i % 12) {
                case 6: c = unit() * 1e5; break;
                case 7: c = unit() * 1e7; break;
                case 8: c = unit() * 1e10; break;
                case 9: c = (static_cast<int>(next() % 2001) - 1000) / 0.39815 + unit() * 1e-12; break;
                case 10: c = std::bit_cast<float>(next()); break;
                default: c = static_cast<float>(unit() * 100.0); break;
            }
        }
        pts.push_back(q);
    }
    return pts;
}

// FNV-1a over the bits of F1..Fcount at every point.
uint64_t digest(const std::vector<Point>& pts, int count, int metric) {
    uint64_t h = 14695981039346656037ull;
    for (const Point& q : pts) {
        double F[4];
        worleyDistances(q.p, count, metric, F);
        for (int k = 0; k < count; ++k) {
            uint64_t b = std::bit_cast<uint64_t>(F[k]);
            for (int byte = 0; byte < 8; ++byte, b >>= 8) h = (h ^ (b & 0xff)) * 1099511628211ull;
        }
    }
    return h;
}

// By metric (Linear, Square, Manhattan, Chebychev, Minkovsky 0.5, Minkovsky 4), then count 1..4.
constexpr uint64_t kFrozen[6][4] = {
    {4615801308852241588ull, 8357641820296063700ull, 18219202508720524510ull, 17322945016072754375ull},
    {15837351288305056613ull, 4666405462583529780ull, 542914994038276092ull, 2531419947345342393ull},
    {16938383458966905839ull, 10131957189743321986ull, 10697395781862949090ull, 2059800488424875697ull},
    {2432159431111463934ull, 9078838023954639244ull, 1323238148254038781ull, 3383859931064723101ull},
    {16971844468001363676ull, 13263703002552114003ull, 17216714934854792821ull, 8692020126763179917ull},
    {11540804779226397750ull, 21720473155540050ull, 3784945630195177978ull, 16819586661128104256ull},
};

const std::vector<Point>& points() {
    static const std::vector<Point> pts = searchPoints();
    return pts;
}

TEST(WorleySearch, EveryDistanceKeepsItsFrozenBits) {
    for (bool scalar : {true, false}) {
        forceScalarNoise(scalar);
        for (int metric = 0; metric < 6; ++metric)
            for (int count = 1; count <= 4; ++count)
                EXPECT_EQ(digest(points(), count, metric), kFrozen[metric][count - 1])
                    << (scalar ? "scalar" : "dispatched") << " metric " << metric << " count " << count;
    }
    forceScalarNoise(false);
}

// Every point, metric and count on every vector target compiled in and supported here, each
// made the one dispatch picks, against the cube-by-cube search; the first difference is named.
// Besides the points above, points in the cubes on both sides of 2^19 on each axis, where the
// vector search changes how it takes its differences.
TEST(WorleySearch, EveryVectorTargetGivesTheCubeByCubeBits) {
    std::vector<Point> pts = points();
    for (int axis = 0; axis < 3; ++axis)
        for (double cube : {-524289.0, -524288.0, -524287.0, 524287.0, 524288.0, 524289.0})
            for (double fraction : {0.0, 0.001, 0.37, 0.999}) {
                Point q{{0.3, -0.7, 1.9}};
                q.p[axis] = (cube + fraction) / 0.39815;
                pts.push_back(q);
            }
    std::vector<double> expected;
    forceScalarNoise(true);
    for (int metric = 0; metric < 6; ++metric)
        for (int count = 1; count <= 4; ++count)
            for (const Point& q : pts) {
                double F[4];
                worleyDistances(q.p, count, metric, F);
                expected.insert(expected.end(), F, F + count);
            }
    forceScalarNoise(false);
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        size_t at = 0;
        int differences = 0;
        for (int metric = 0; metric < 6; ++metric)
            for (int count = 1; count <= 4; ++count)
                for (const Point& q : pts) {
                    double F[4];
                    worleyDistances(q.p, count, metric, F);
                    for (int k = 0; k < count; ++k, ++at)
                        if (std::bit_cast<uint64_t>(F[k]) != std::bit_cast<uint64_t>(expected[at]) && differences++ == 0)
                            ADD_FAILURE() << std::setprecision(17) << hwy::TargetName(target) << " metric " << metric << " count " << count
                                          << " at (" << q.p[0] << ", " << q.p[1] << ", " << q.p[2] << ") F" << k + 1
                                          << ": " << F[k] << " where the cube-by-cube search gives " << expected[at];
                }
        EXPECT_EQ(differences, 0) << hwy::TargetName(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace varnex
