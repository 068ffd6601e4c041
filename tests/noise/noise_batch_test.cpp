// The vector path against the single-point function, bit for bit, on every vector target
// this machine runs: the reference points, the edges of the cell arithmetic and a million
// random points.
#include "noise/noise_batch.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "noise/gradient_noise.h"

namespace varnex {
namespace {

struct Points {
    std::vector<float> x, y, z;
    void add(float a, float b, float c) {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
    }
    std::size_t size() const { return x.size(); }
};

// Reference points, whole and negative whole numbers (fraction 1 below zero), signed zeros,
// the 2^24 rule's edges, the int range's pinning and non-finite values, each in every
// coordinate; then a million points from a fixed sequence, a third near the origin, a third
// out to 2^25 and a third of raw bit patterns (NaN and infinities included).
Points testPoints() {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    Points pts;
    pts.add(0.3f, 0.7f, 1.9f);
    pts.add(-1.25f, 2.5f, -0.75f);
    const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, -2.0f, 255.0f, 256.0f, -256.0f, 0.5f, -0.5f,
                           16777215.0f, -16777215.0f, 16777216.0f, -24034258.0f, 2147483520.0f, -3e9f,
                           1e-40f, inf, -inf, nan};
    for (float e : edges) {
        pts.add(e, 0.3f, -0.7f);
        pts.add(0.3f, e, -0.7f);
        pts.add(0.3f, -0.7f, e);
        pts.add(e, e, e);
    }
    uint32_t s = 2463534242u;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    const auto unit = [&] { return static_cast<float>(next() >> 8) / 16777216.0f * 2.0f - 1.0f; };
    for (int i = 0; i < 1000000; ++i) {
        switch (i % 3) {
            case 0: pts.add(unit() * 100.0f, unit() * 100.0f, unit() * 100.0f); break;
            case 1: pts.add(unit() * 33554432.0f, unit() * 1000.0f, unit() * 70000.0f); break;
            default:
                pts.add(std::bit_cast<float>(next()), std::bit_cast<float>(next()), std::bit_cast<float>(next()));
                break;
        }
    }
    return pts;
}

const Points& points() {
    static const Points pts = testPoints();
    return pts;
}

// Every vector target compiled in and supported here, each made the one dispatch picks.
template <class F>
void onEveryTarget(F check) {
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        ASSERT_EQ(std::string(noiseVectorTarget()), hwy::TargetName(target));
        check(hwy::TargetName(target));
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(NoiseBatch, DispatchPicksTheBestTargetThisMachineRuns) {
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(std::string(noiseVectorTarget()), hwy::TargetName(targets.front()));
    forceScalarNoise(true);
    EXPECT_EQ(std::string(noiseVectorTarget()), "scalar");
    forceScalarNoise(false);
}

TEST(NoiseBatch, Perlin3DMatchesTheSinglePointFunctionOnEveryTarget) {
    const Points& pts = points();
    std::vector<uint32_t> expected(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) expected[i] = std::bit_cast<uint32_t>(perlin3D(pts.x[i], pts.y[i], pts.z[i]));
    onEveryTarget([&](const char* target) {
        // Odd lengths and offsets exercise the partial last vector.
        for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{19}, pts.size()}) {
            std::vector<float> out(n);
            perlin3D(pts.x.data(), pts.y.data(), pts.z.data(), out.data(), n);
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (std::bit_cast<uint32_t>(out[i]) != expected[i] && mismatches++ < 5)
                    ADD_FAILURE() << target << " point " << pts.x[i] << ' ' << pts.y[i] << ' ' << pts.z[i]
                                  << ": " << out[i] << " != " << std::bit_cast<float>(expected[i]);
            EXPECT_EQ(mismatches, 0u) << target << " over " << n << " points";
        }
    });
}

}  // namespace
}  // namespace varnex
