// The vector paths against the single-point functions, bit for bit, on every vector target
// this machine runs: the reference points, the edges of the cell arithmetic and a million
// random points; and the fractal types, whose octaves may go through it, against the run with
// the scalar path forced.
#include "noise/noise_batch.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"

namespace varnex {
namespace {

// The 4D forms take w as their fourth coordinate; the 2D ones only x and y.
struct Points {
    std::vector<float> x, y, z, w;
    void add(float a, float b, float c, float d = 0.45f) {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
        w.push_back(d);
    }
    std::size_t size() const { return x.size(); }
};

// A fixed sequence of 32-bit patterns, and values in -1..1 drawn from it.
struct XorShift {
    uint32_t s;
    uint32_t operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float unit() { return static_cast<float>((*this)() >> 8) / 16777216.0f * 2.0f - 1.0f; }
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
    pts.add(-0.3f, -0.7f, -1.9f);
    pts.add(-1.0f, -1.0f, -1.0f, -1.0f);  // skews to exactly (-2, -2, -2) in 3D
    // Offsets that tie in the simplex cells' order (each pair, three and all four alike).
    pts.add(0.25f, 0.25f, 0.25f, 0.25f);
    pts.add(0.5f, 0.5f, 0.25f, 0.75f);
    pts.add(0.75f, 0.25f, 0.25f, 0.5f);
    pts.add(0.125f, 0.5f, 0.125f, 0.125f);
    pts.add(3.0f, 3.0f, 3.0f, 3.0f);
    const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, -2.0f, 255.0f, 256.0f, -256.0f, 0.5f, -0.5f,
                           16777215.0f, -16777215.0f, 16777216.0f, -24034258.0f, 2147483520.0f, -3e9f,
                           1e-40f, inf, -inf, nan};
    for (float e : edges) {
        pts.add(e, 0.3f, -0.7f);
        pts.add(0.3f, e, -0.7f);
        pts.add(0.3f, -0.7f, e);
        pts.add(0.3f, -0.7f, 1.1f, e);
        pts.add(e, e, e, e);
    }
    // w from a sequence of its own, so that x, y and z stay the points they were.
    XorShift next{2463534242u}, nextW{88675123u};
    for (int i = 0; i < 1000000; ++i) {
        switch (i % 3) {
            case 0: pts.add(next.unit() * 100.0f, next.unit() * 100.0f, next.unit() * 100.0f, nextW.unit() * 100.0f); break;
            case 1:
                pts.add(next.unit() * 33554432.0f, next.unit() * 1000.0f, next.unit() * 70000.0f,
                        nextW.unit() * 20000000.0f);
                break;
            default:
                pts.add(std::bit_cast<float>(next()), std::bit_cast<float>(next()), std::bit_cast<float>(next()),
                        std::bit_cast<float>(nextW()));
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
        chooseNoiseTarget();
        ASSERT_EQ(std::string(noiseVectorTarget()), hwy::TargetName(target));
        check(hwy::TargetName(target));
    }
    hwy::SetSupportedTargetsForTest(0);
    chooseNoiseTarget();
}

TEST(NoiseBatch, DispatchPicksTheBestTargetThisMachineRuns) {
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(std::string(noiseVectorTarget()), hwy::TargetName(targets.front()));
    forceScalarNoise(true);
    EXPECT_EQ(std::string(noiseVectorTarget()), "scalar");
    forceScalarNoise(false);
}

// A form over the test points: every form takes x, y, z and w, the 2D and 3D ones leaving
// the rest aside.
using Form4 = float (*)(float, float, float, float);

struct BatchForm {
    const char* name;
    Form4 single;  // the reference
    Form4 point;   // the dispatched single-point form
    void (*batch)(const float*, const float*, const float*, float*, std::size_t);  // 3D only
};
const BatchForm kBatchForms[] = {
    {"perlin3D", [](float x, float y, float z, float) { return scalar::perlin3D(x, y, z); },
     [](float x, float y, float z, float) { return perlin3D(x, y, z); }, perlin3D},
    {"simplex3D", [](float x, float y, float z, float) { return scalar::simplex3D(x, y, z); },
     [](float x, float y, float z, float) { return simplex3D(x, y, z); }, simplex3D}};
// The single-point forms with no batch form.
const BatchForm kPointForms[] = {
    {"perlin2D", [](float x, float y, float, float) { return scalar::perlin2D(x, y); },
     [](float x, float y, float, float) { return perlin2D(x, y); }, nullptr},
    {"simplex2D", [](float x, float y, float, float) { return scalar::simplex2D(x, y); },
     [](float x, float y, float, float) { return simplex2D(x, y); }, nullptr},
    {"perlin4D", scalar::perlin4D, [](float x, float y, float z, float w) { return perlin4D(x, y, z, w); }, nullptr},
    {"simplex4D", scalar::simplex4D, [](float x, float y, float z, float w) { return simplex4D(x, y, z, w); },
     nullptr}};

// The reference form's bits at every test point.
std::vector<uint32_t> referenceBits(const BatchForm& form) {
    const Points& pts = points();
    std::vector<uint32_t> bits(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        bits[i] = std::bit_cast<uint32_t>(form.single(pts.x[i], pts.y[i], pts.z[i], pts.w[i]));
    return bits;
}

// The values at the first n test points that differ from the reference's bits; the first few
// are reported with their point.
std::size_t mismatches(const BatchForm& form, const char* target, const float* values,
                       const std::vector<uint32_t>& expected, std::size_t n) {
    const Points& pts = points();
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::bit_cast<uint32_t>(values[i]) != expected[i] && count++ < 5)
            ADD_FAILURE() << form.name << " on " << target << " at " << pts.x[i] << ' ' << pts.y[i] << ' ' << pts.z[i]
                          << ' ' << pts.w[i] << ": " << values[i] << " != " << std::bit_cast<float>(expected[i]);
    return count;
}

// The single-point forms, which take one cell's corners as vector lanes where the target
// holds them, and the reference forms, bit for bit, and the same forms while the scalar path
// is forced.
TEST(NoiseBatch, SinglePointFormsMatchTheReferenceOnEveryTarget) {
    const Points& pts = points();
    std::vector<BatchForm> forms(std::begin(kBatchForms), std::end(kBatchForms));
    forms.insert(forms.end(), std::begin(kPointForms), std::end(kPointForms));
    for (const BatchForm& form : forms) {
        const std::vector<uint32_t> expected = referenceBits(form);
        const auto check = [&](const char* target) {
            std::vector<float> values(pts.size());
            for (std::size_t i = 0; i < pts.size(); ++i) values[i] = form.point(pts.x[i], pts.y[i], pts.z[i], pts.w[i]);
            EXPECT_EQ(mismatches(form, target, values.data(), expected, pts.size()), 0u) << form.name << " on " << target;
        };
        onEveryTarget(check);
        forceScalarNoise(true);
        check("the forced scalar path");
        forceScalarNoise(false);
    }
}

TEST(NoiseBatch, BatchFormsMatchTheSinglePointFunctionsOnEveryTarget) {
    const Points& pts = points();
    for (const BatchForm& form : kBatchForms) {
        const std::vector<uint32_t> expected = referenceBits(form);
        onEveryTarget([&](const char* target) {
            // Lengths that end in a full, half, quarter or partial vector on every width.
            for (std::size_t n : {std::size_t{1}, std::size_t{4}, std::size_t{7}, std::size_t{8}, std::size_t{12},
                                  std::size_t{19}, std::size_t{24}, pts.size()}) {
                std::vector<float> out(n);
                form.batch(pts.x.data(), pts.y.data(), pts.z.data(), out.data(), n);
                EXPECT_EQ(mismatches(form, target, out.data(), expected, n), 0u)
                    << form.name << " on " << target << " over " << n << " points";
            }
        });
    }
}

// The batch fractal form over every test point, octave by octave over blocks of them, against
// the single-point fractal with the scalar path forced: octaves that double and ones that
// follow a rounding lacunarity, on both bases with a batch form.
TEST(NoiseBatch, BatchFractalMatchesTheSinglePointFractalAtEveryTestPoint) {
    const Points& pts = points();
    const std::size_t n = pts.size();
    struct Setting { const char* name; int basis, type; float levels, lacunarity; };
    const Setting kSettings[] = {{"perlin3D fBm 8", 1, 3, 8.0f, 2.0f},
                                 {"simplex3D fBm 8", 4, 3, 8.0f, 2.0f},
                                 {"perlin3D fBm 5.5 at 1.7", 1, 3, 5.5f, 1.7f},
                                 {"perlin3D Fractal 3.5", 1, 1, 3.5f, 2.0f}};
    for (const Setting& s : kSettings) {
        NoiseParams P;
        P.noise_function = s.basis;
        P.fractalType = s.type;
        P.levels = s.levels;
        P.fractalLacunarity = s.lacunarity;
        std::vector<uint32_t> expected(n);
        forceScalarNoise(true);
        for (std::size_t i = 0; i < n; ++i)
            expected[i] = std::bit_cast<uint32_t>(fractalNoise(Point3(pts.x[i], pts.y[i], pts.z[i]), P));
        forceScalarNoise(false);
        onEveryTarget([&](const char* target) {
            std::vector<float> out(n);
            fractalNoise(pts.x.data(), pts.y.data(), pts.z.data(), out.data(), n, P);
            std::size_t count = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (std::bit_cast<uint32_t>(out[i]) != expected[i] && count++ < 5)
                    ADD_FAILURE() << s.name << " on " << target << " at " << pts.x[i] << ' ' << pts.y[i] << ' '
                                  << pts.z[i] << ": " << out[i] << " != " << std::bit_cast<float>(expected[i]);
            EXPECT_EQ(count, 0u) << s.name << " on " << target;
        });
    }
}

// The octave forms against the reference at each octave's point, formed as the fractal loops
// form them (the one before times the ratio, or the start times 2^k), for every count, for
// ratios that round and one that does not, on every target and on the forced scalar path.
TEST(NoiseBatch, OctaveFormsMatchTheReferenceAtEachOctave) {
    // Every form takes the fourth coordinate, fixed at every octave; the 3D ones leave it aside.
    using Octaves = void (*)(float, float, float, float, float, float, bool, int, float*, float*);
    struct Form { const char* name; Form4 reference; Octaves octaves; };
    const Form kForms[] = {
        {"perlin3D", kBatchForms[0].single,
         [](float x, float y, float z, float, float width, float ratio, bool doubling, int count, float* out,
            float* widths) { perlin3DOctaves(x, y, z, width, ratio, doubling, count, out, widths); }},
        {"simplex3D", kBatchForms[1].single,
         [](float x, float y, float z, float, float width, float ratio, bool doubling, int count, float* out,
            float* widths) { simplex3DOctaves(x, y, z, width, ratio, doubling, count, out, widths); }},
        {"perlin2D", kPointForms[0].single,
         [](float x, float y, float, float, float width, float ratio, bool doubling, int count, float* out,
            float* widths) { perlin2DOctaves(x, y, width, ratio, doubling, count, out, widths); }},
        {"simplex2D", kPointForms[1].single,
         [](float x, float y, float, float, float width, float ratio, bool doubling, int count, float* out,
            float* widths) { simplex2DOctaves(x, y, width, ratio, doubling, count, out, widths); }},
        {"perlin4D", scalar::perlin4D, perlin4DOctaves},
        {"simplex4D", scalar::simplex4D, simplex4DOctaves}};
    const Points& pts = points();
    const auto check = [&](const char* target) {
        std::size_t mismatches = 0;
        for (const Form& form : kForms)
            for (float ratio : {2.0f, 1.7f, 2.5f})
                for (bool doubling : {false, true})
                    for (int count = 1; count <= 16; ++count)
                        for (std::size_t i = 0; i < 3000; i += 7) {
                            const float start[4] = {pts.x[i], pts.y[i], pts.z[i], 0.001f * static_cast<float>(i)};
                            float out[16], widths[16];
                            const float w = pts.w[i];
                            form.octaves(start[0], start[1], start[2], w, start[3], ratio, doubling, count, out,
                                         widths);
                            float q[4] = {start[0], start[1], start[2], start[3]}, f = 1.0f;
                            for (int k = 0; k < count; ++k) {
                                mismatches += std::bit_cast<uint32_t>(out[k]) !=
                                              std::bit_cast<uint32_t>(form.reference(q[0], q[1], q[2], w));
                                mismatches += std::bit_cast<uint32_t>(widths[k]) != std::bit_cast<uint32_t>(q[3]);
                                if (doubling) f = f * 2.0f;
                                for (int a = 0; a < 4; ++a) q[a] = doubling ? start[a] * f : q[a] * ratio;
                            }
                        }
        EXPECT_EQ(mismatches, 0u) << target;
    };
    onEveryTarget(check);
    forceScalarNoise(true);
    check("the forced scalar path");
    forceScalarNoise(false);
}

// A fractal setting of the tables below, and the parameters it gives over one basis.
struct FractalSetting { int type; float levels, lacunarity, offset, gain; };

NoiseParams fractalParams(int basis, const FractalSetting& s) {
    NoiseParams P;
    P.noise_function = basis;
    P.phase = 0.35f;
    P.fractalType = s.type;
    P.levels = s.levels;
    P.fractalLacunarity = s.lacunarity;
    P.fractalOffset = s.offset;
    P.fractalGain = s.gain;
    return P;
}

// Every fractal type over the gradient bases, 2D, 3D and 4D, plain, filtered and over arrays
// of points, with whole, fractional and long octave counts (more than one batch holds),
// against the run with the scalar path forced.
TEST(NoiseBatch, FractalTypesMatchTheScalarPathOnEveryTarget) {
    const Points& pts = points();
    constexpr std::size_t kCount = 20000;
    constexpr FractalSetting kSettings[] = {{1, 3.5f, 2.0f, 0.7f, 2.0f}, {2, 8.0f, 2.0f, 0.7f, 2.0f},
                                     {3, 8.0f, 2.0f, 0.0f, 5.0f}, {3, 20.0f, 1.7f, 0.0f, 5.0f},
                                     {3, 16.5f, 2.0f, 0.0f, 5.0f}, {4, 3.5f, 2.5f, 0.0f, 5.0f},
                                     {4, 1.0f, 2.0f, 0.0f, 5.0f}, {5, 5.3f, 2.0f, 0.7f, 2.0f},
                                     {6, 6.5f, 2.0f, 0.7f, 2.0f}, {7, 9.0f, 2.0f, 1.0f, 2.0f},
                                     {3, 0.5f, 2.0f, 0.0f, 5.0f}};
    const auto evaluate = [&](std::vector<uint32_t>& out) {
        out.clear();
        for (int basis = 0; basis <= 5; ++basis)
            for (const FractalSetting& s : kSettings) {
                const NoiseParams P = fractalParams(basis, s);
                for (std::size_t i = 0; i < kCount; ++i) {
                    const Point3 p(pts.x[i], pts.y[i], pts.z[i]);
                    out.push_back(std::bit_cast<uint32_t>(fractalNoise(p, P)));
                    out.push_back(std::bit_cast<uint32_t>(fractalNoiseFiltered(p, 0.002f * (i % 1000), P)));
                }
                // The batch form over the same points, its values beside the single-point ones
                // with the scalar path forced (where it takes each point alone).
                std::vector<float> batch(kCount);
                fractalNoise(pts.x.data(), pts.y.data(), pts.z.data(), batch.data(), kCount, P);
                for (float v : batch) out.push_back(std::bit_cast<uint32_t>(v));
            }
    };
    std::vector<uint32_t> expected, actual;
    forceScalarNoise(true);
    evaluate(expected);
    forceScalarNoise(false);
    onEveryTarget([&](const char* target) {
        evaluate(actual);
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) mismatches += actual[i] != expected[i];
        EXPECT_EQ(mismatches, 0u) << target;
    });
}

// The bump's several points at once, and larger groups, every basis and fractal type, against
// noiseValue at each point with the scalar path forced, on every target; the thresholds apply
// as in noiseValue.
// The four points' octaves go through one call: counts from one octave to more than one call
// holds, octaves that double, and lacunarities of 2 and ones that round.
TEST(NoiseBatch, NoiseValuesMatchNoiseValueAtEachPointOnEveryTarget) {
    const Points& pts = points();
    constexpr FractalSetting kSettings[] = {
        {0, 3.5f, 2.0f, 0.0f, 5.0f},  {3, 3.5f, 2.0f, 0.0f, 5.0f},  {7, 3.5f, 2.0f, 0.0f, 5.0f},
        {1, 8.0f, 2.0f, 0.0f, 5.0f},  {2, 3.5f, 2.0f, 0.0f, 5.0f},  {3, 8.0f, 1.7f, 0.0f, 5.0f},
        {4, 16.0f, 2.5f, 0.0f, 5.0f}, {5, 5.3f, 2.0f, 0.7f, 2.0f},  {6, 6.5f, 2.0f, 0.7f, 2.0f},
        {7, 9.0f, 1.7f, 1.0f, 2.0f},  {3, 1.0f, 2.0f, 0.0f, 5.0f},  {3, 16.5f, 2.0f, 0.0f, 5.0f},
        {1, 0.5f, 2.0f, 0.0f, 5.0f},  {5, 15.5f, 2.0f, 0.7f, 2.0f}, {3, -2.5f, 2.0f, 0.0f, 5.0f}};
    constexpr std::size_t kCount = 4000;
    const auto evaluate = [&](bool four, std::vector<uint32_t>& out) {
        out.clear();
        for (int basis = 0; basis <= 6; ++basis)
            for (const FractalSetting& s : kSettings) {
                NoiseParams P = fractalParams(basis, s);
                P.thresholdLow = 0.2f;
                P.thresholdHigh = 0.9f;
                for (std::size_t i = 0; i + 4 <= kCount; i += 4) {
                    const Point3 at[4] = {{pts.x[i], pts.y[i], pts.z[i]}, {pts.x[i + 1], pts.y[i + 1], pts.z[i + 1]},
                                          {pts.x[i + 2], pts.y[i + 2], pts.z[i + 2]},
                                          {pts.x[i + 3], pts.y[i + 3], pts.z[i + 3]}};
                    float v[4];
                    if (four)
                        noiseValues(at, 4, P, v);
                    else
                        for (int k = 0; k < 4; ++k) v[k] = noiseValue(at[k], P);
                    for (float value : v) out.push_back(std::bit_cast<uint32_t>(value));
                }
                // Groups of many points: more than a block, and a short one.
                for (int group : {301, 5}) {
                    std::vector<Point3> at(group);
                    std::vector<float> v(group);
                    for (int k = 0; k < group; ++k) at[k] = Point3(pts.x[k], pts.y[k], pts.z[k]);
                    if (four)
                        noiseValues(at.data(), group, P, v.data());
                    else
                        for (int k = 0; k < group; ++k) v[k] = noiseValue(at[k], P);
                    for (float value : v) out.push_back(std::bit_cast<uint32_t>(value));
                }
            }
    };
    std::vector<uint32_t> expected, actual;
    forceScalarNoise(true);
    evaluate(false, expected);
    forceScalarNoise(false);
    onEveryTarget([&](const char* target) {
        evaluate(true, actual);
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) mismatches += actual[i] != expected[i];
        EXPECT_EQ(mismatches, 0u) << target;
    });
}

}  // namespace
}  // namespace varnex
