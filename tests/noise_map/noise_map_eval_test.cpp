// Evaluation of the noise map: the reference colour of the defaults, the early answers, the
// folds, thresholds, driving maps, colour maps, curve, distortion, size 0 and bad values, and
// several threads evaluating one map.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "host/texture_output.h"
#include "maps/noise/VarnexNoise.h"
#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"
#include "tests/common/fake_sc.h"
#include "tests/noise_map/noise_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using testing::ConstMap;
using testing::MapHandle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The map's own noise settings, as the evaluation fills them when no driving map is assigned.
NoiseParams paramsOf(const VarnexNoise& m) {
    // Reads the map's members and not its parameter blocks, so map.update() has to run first;
    // swaps and limits applied there are then included. A value driven by a map is not, so tests
    // with a driving map overwrite that field themselves.
    NoiseParams np;
    np.noise_function = m.noise_function;
    np.fractalType = m.fractalType;
    np.worleyDistance = m.worleyDistance;
    np.thresholdLow = m.thresholdLow;
    np.thresholdHigh = m.thresholdHigh;
    np.phase = m.phase;
    np.worleySpread = m.worleySpread;
    np.wF1 = m.wF1;
    np.wF2 = m.wF2;
    np.wF3 = m.wF3;
    np.wF4 = m.wF4;
    np.levels = m.levels;
    np.fractalOffset = m.fractalOffset;
    np.fractalGain = m.fractalGain;
    np.fractalLacunarity = m.fractalLacunarity;
    np.fractalH = m.fractalH;
    return np;
}

// A sample in object space (the default mapping is Object XYZ with the identity transform).
FakeSC sampleAt(const Point3& p, bool filter = false) {
    // With filter false the plain noise form is evaluated. Tests that pass true and compare values
    // also set dPdx and dPdy.
    FakeSC sc;
    sc.p = p;
    sc.filterMaps = filter ? TRUE : FALSE;
    return sc;
}

// Each call uses a new context, so no colour cached by an earlier call can answer. Red equals the
// noise value only while the swatches are the default black and white: 0 x (1 - g) + 1 x g = g.
float grayAt(VarnexNoise* m, const Point3& p) {
    FakeSC sc = sampleAt(p);
    return m->EvalColor(sc).r;
}

using NoiseMapEval = maptest::MapTest<MapHandle>;

TEST_F(NoiseMapEval, DefaultsGiveTheReferenceColour) {
    map.update();
    // With the default size of 25 this point becomes (0.3, 0.7, 1.9), the point of the perlin3D
    // reference value 0.338036; 0.5 x (0.338036 + 1) = 0.669018.
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    const AColor c = map->EvalColor(sc);
    EXPECT_NEAR(c.r, 0.669018f, 1.5e-6f);
    EXPECT_NEAR(c.g, 0.669018f, 1.5e-6f);
    EXPECT_NEAR(c.b, 0.669018f, 1.5e-6f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_NEAR(c.r, 0.5f * (perlin3D(0.3f, 0.7f, 1.9f) + 1.0f), 1e-6f);
    EXPECT_NEAR(map->EvalMono(sc), 0.669018f, 1.5e-6f);
}

TEST_F(NoiseMapEval, FilteredFormFollowsTheScaledDerivatives) {
    map.update();
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f), true);
    sc.dPdx = Point3(1.0f, 0.0f, 0.0f);
    sc.dPdy = Point3(0.0f, 2.0f, 0.0f);
    // The derivatives are divided by the size just as the point is, so the filter width is
    // measured in noise units: the step of 2 along y becomes 2 / 25 = 0.08.
    const float f = 1.0f / 25.0f;
    const float expected = noiseValueFiltered(Point3(7.5f, 17.5f, 47.5f) * f, sc.dPdx * f, sc.dPdy * f, paramsOf(*map.get()));
    EXPECT_EQ(map->EvalColor(sc).r, expected);
}

// Alpha is 0 as well, which sets this answer apart from an opaque black.
TEST_F(NoiseMapEval, DoMapsOffAnswersBlackAndNoBump) {
    map.update();
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    sc.doMaps = FALSE;
    EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    // The early answer must not be stored, or a later lookup with maps switched on would find
    // black.
    EXPECT_TRUE(sc.colorCache.empty());
}

TEST_F(NoiseMapEval, CacheHitIsReturnedBeforeTheGBufferNumber) {
    map->SetGBufID(7);
    map.update();
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    // The noise with default swatches gives equal channels and alpha 1, so this colour can only
    // have come from the cache.
    sc.colorCache[map.get()] = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    // A hit returns before the number is written, so the context keeps its 0.
    EXPECT_EQ(sc.gbufferID, 0);

    FakeSC fresh = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    const AColor c = map->EvalColor(fresh);
    EXPECT_EQ(fresh.gbufferID, 7);
    ASSERT_EQ(fresh.colorCache.count(map.get()), 1u);
    EXPECT_EQ(fresh.colorCache[map.get()], c);

    // The bump writes the number too, but its result is not put in the cache.
    FakeSC bump = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    map->EvalNormalPerturb(bump);
    EXPECT_EQ(bump.gbufferID, 7);
    EXPECT_TRUE(bump.bumpCache.empty());
}

// A context that keeps no results is neither asked for one nor handed one: the colour is
// evaluated even where its cache holds an entry, and the cache stays as it was.
TEST_F(NoiseMapEval, ContextKeepingNoResultsIsNotAskedForThem) {
    map.update();
    FakeSC fresh = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    const AColor c = map->EvalColor(fresh);
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    sc.keepsResults = false;
    // Two planted entries catch both kinds of access: a lookup under the map's key would return
    // the planted colour, and a store would overwrite that entry or change the count of 2.
    sc.colorCache[nullptr] = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    sc.colorCache[map.get()] = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(map->EvalColor(sc), c);
    EXPECT_EQ(sc.colorCache.size(), 2u);
    EXPECT_EQ(sc.colorCache[map.get()], AColor(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(NoiseMapEval, SampleOutsideATilingNoneMappingHasNoTexture) {
    // The mapping reads UVW channel 1, and with tiling off in x only u in 0..1 has a texture: 1.5
    // is outside and 0.5 inside. Alpha tells the two apart, 0 for no texture and 1 for a real
    // colour.
    map.mapping()->SetValue(xyz_map, 0, XYZ_CHANNEL_2D);
    map.mapping()->SetValue(xyz_tile_x, 0, XYZ_NONE);
    map.update();
    FakeSC sc;
    sc.filterMaps = FALSE;
    sc.setUVW(1, Point3(1.5f, 0.5f, 0.0f));
    EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    sc.setUVW(1, Point3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(map->EvalColor(sc).a, 1.0f);
}

TEST_F(NoiseMapEval, SphericalFoldDependsOnlyOnTheDistanceFromTheOrigin) {
    set(noisemain::size, 1.0f);
    set(noisemain::UVWdistortion, UVW_NORMAL);
    // Without the fold, two points at the same distance must differ; otherwise the equalities
    // further down would prove nothing.
    map.update();
    // Distance 1.25 from the origin, exact in single precision.
    EXPECT_NE(grayAt(map.get(), Point3(0.75f, 1.0f, 0)), grayAt(map.get(), Point3(0, 0, 1.25f)));

    set(noisemain::UVWdistortion, UVW_SPHERICAL);
    map.update();
    const float shell = grayAt(map.get(), Point3(1.25f, 0, 0));
    // 0.5 is what a noise value of 0 turns into, so a shell at 0.5 could match other points by
    // accident.
    EXPECT_NE(shell, 0.5f);
    // Each point is 1.25 from the origin, for example sqrt(0.75^2 + 1^2) = sqrt(1.5625) = 1.25.
    // The numbers are exact in binary, so exact equality is fair.
    for (const Point3& p : {Point3(0.75f, 1.0f, 0), Point3(0, 0, 1.25f), Point3(0, -1.25f, 0), Point3(0, 0.75f, -1.0f)})
        EXPECT_EQ(grayAt(map.get(), p), shell) << p.x << ' ' << p.y << ' ' << p.z;
    // The distance itself must still matter, so the fold has not flattened the noise to a
    // constant.
    EXPECT_NE(grayAt(map.get(), Point3(1.5f, 0, 0)), shell);
}

TEST_F(NoiseMapEval, RadialFoldKeepsHeight) {
    set(noisemain::size, 1.0f);
    set(noisemain::UVWdistortion, UVW_RADIAL);
    map.update();
    // The fold replaces x and y by their distance from the z axis, 1.25 for the ring points, and
    // leaves z alone, so a change of z from 0.3 to 0.55 must show.
    const float ring = grayAt(map.get(), Point3(1.25f, 0, 0.3f));
    EXPECT_EQ(grayAt(map.get(), Point3(0.75f, 1.0f, 0.3f)), ring);
    EXPECT_EQ(grayAt(map.get(), Point3(0, -1.25f, 0.3f)), ring);
    EXPECT_NE(grayAt(map.get(), Point3(0.75f, 1.0f, 0.55f)), ring);
}

TEST_F(NoiseMapEval, EqualThresholdsOnlyClamp) {
    const Point3 points[] = {{7.5f, 17.5f, 47.5f}, {-3, 11, 2}, {40, -20, 9}, {1, 2, 3}};
    std::vector<float> plain;
    map.update();
    for (const Point3& p : points) plain.push_back(grayAt(map.get(), p));

    set(noisemain::thresholdLow, 0.4f);
    set(noisemain::thresholdHigh, 0.4f);
    map.update();
    // Equal thresholds do not act as a step at 0.4, unlike smoothStep with lo == hi. The value is
    // only limited to 0..1, which leaves these samples as they were.
    for (size_t i = 0; i < std::size(points); ++i) EXPECT_EQ(grayAt(map.get(), points[i]), plain[i]) << i;
}

TEST_F(NoiseMapEval, CrossedThresholdsAreSwapped) {
    const Point3 points[] = {{7.5f, 17.5f, 47.5f}, {-3, 11, 2}, {40, -20, 9}, {1, 2, 3}};
    set(noisemain::thresholdLow, 0.2f);
    set(noisemain::thresholdHigh, 0.7f);
    map.update();
    std::vector<float> ordered;
    for (const Point3& p : points) ordered.push_back(grayAt(map.get(), p));

    set(noisemain::thresholdLow, 0.7f);
    set(noisemain::thresholdHigh, 0.2f);
    map.update();
    // The swap happens in the members that update() fills, so paramsOf sees the thresholds in
    // order as well.
    EXPECT_EQ(map->thresholdLow, 0.2f);
    EXPECT_EQ(map->thresholdHigh, 0.7f);
    for (size_t i = 0; i < std::size(points); ++i) EXPECT_EQ(grayAt(map.get(), points[i]), ordered[i]) << i;
    // Shows that the thresholds change the value at all; without this, ignoring them would also
    // pass.
    EXPECT_NE(ordered[0], 0.669018f);
}

TEST_F(NoiseMapEval, LevelsDrivenToZero) {
    struct Case {
        int fractalType;
        float expected;  // before thresholds; < 0: the first octave, compared with the noise library
    };
    constexpr Case cases[] = {
        {FRACTAL_FRACTAL, 0.5f},       {FRACTAL_FBM, 0.5f},          {FRACTAL_TURBULENCE, 0.0f},
        {FRACTAL_FBM_TURBULENCE, 0.0f}, {FRACTAL_HETERO_TERRAIN, -1}, {FRACTAL_HYBRID_MULTI, -1},
        {FRACTAL_RIDGED_MULTI, -1},
    };
    // Slots 0 and 1 hold the colour maps, 2 the distortion and 3 its strength; the driving maps
    // start at 4, so 4 + 9 is bmap10, which drives levels. Its value multiplies the stored number,
    // and a mono of 0 makes it 0.
    map->SetSubTexmap(4 + 9, new ConstMap(AColor(0, 0, 0, 1), 0.0f));
    const Point3 p(7.5f, 17.5f, 47.5f);
    for (const Case& c : cases) {
        set(noisemain::fractalType, c.fractalType);
        map.update();
        // paramsOf returns the stored levels, so the driven 0 is put in by hand. With no octave
        // the signed sums stay at 0 and map to 0.5 x (0 + 1) = 0.5, while the turbulence types
        // stay at 0.
        NoiseParams np = paramsOf(*map.get());
        np.levels = 0.0f;
        const float value = grayAt(map.get(), p);
        EXPECT_EQ(value, noiseValue(p * (1.0f / 25.0f), np)) << c.fractalType;
        if (c.expected >= 0.0f) {
            EXPECT_EQ(value, c.expected) << c.fractalType;
        }
    }
}

TEST_F(NoiseMapEval, DrivingMapsScaleTheirParameter) {
    set(noisemain::fractalType, FRACTAL_FBM);
    map.update();
    const Point3 p(7.5f, 17.5f, 47.5f);
    // bmap10 drives levels: 3 x 0.5 = 1.5 octaves.
    auto* levelsMap = new ConstMap(AColor(0, 0, 0, 1), 0.5f);
    map->SetSubTexmap(4 + 9, levelsMap);
    map.update();
    NoiseParams np = paramsOf(*map.get());
    np.levels = 1.5f;
    EXPECT_EQ(grayAt(map.get(), p), noiseValue(p * (1.0f / 25.0f), np));
    EXPECT_TRUE(map->anyParamMap);

    // Its switch off: the stored value, and the map is not evaluated.
    map.maps()->SetValue(noisemaps::bmapEnabled(10), 0, false);
    map.update();
    EXPECT_FALSE(map->anyParamMap);
    // The map was already called while its switch was on, so the count is taken here and must not
    // grow during the next sample.
    const int calls = levelsMap->monoCalls;
    EXPECT_EQ(grayAt(map.get(), p), noiseValue(p * (1.0f / 25.0f), paramsOf(*map.get())));
    EXPECT_EQ(levelsMap->monoCalls, calls);
}

TEST_F(NoiseMapEval, SizeMapAloneDoesNotRaiseTheParameterMapFlag) {
    map->SetSubTexmap(4, new ConstMap(AColor(0, 0, 0, 1), 0.5f));
    set(noisemain::size, 50.0f);
    map.update();
    // Size scales the sample point and is not a field of NoiseParams, so a map on it leaves the
    // flag for driven noise parameters off.
    EXPECT_FALSE(map->anyParamMap);
    // 50 x 0.5 = 25, the default size.
    EXPECT_NEAR(grayAt(map.get(), Point3(7.5f, 17.5f, 47.5f)), 0.669018f, 1.5e-6f);
}

// A size of 0 (stored, driven to 0, or NaN) uses the point unscaled, as size 1 does.
TEST_F(NoiseMapEval, ZeroSizeUsesThePointUnscaled) {
    // This is the default test point already divided by 25, so size 1 must give the reference
    // grey.
    const Point3 p(0.3f, 0.7f, 1.9f);
    set(noisemain::size, 1.0f);
    map.update();
    const float unscaled = grayAt(map.get(), p);
    EXPECT_NEAR(unscaled, 0.669018f, 1.5e-6f);

    set(noisemain::size, 0.0f);
    map.update();
    // Dividing by 0 would send the point to infinity, where the noise answers 0 and the grey would
    // be 0.5 instead of 0.669.
    EXPECT_EQ(grayAt(map.get(), p), unscaled);
    FakeSC sc = sampleAt(p);
    const Point3 bump = map->EvalNormalPerturb(sc);
    // The bump depends on the size too, and its differences must stay finite when that is 0.
    EXPECT_TRUE(std::isfinite(bump.x) && std::isfinite(bump.y) && std::isfinite(bump.z));

    set(noisemain::size, kNaN);
    map.update();
    EXPECT_EQ(grayAt(map.get(), p), unscaled);

    set(noisemain::size, 25.0f);
    // Slot 4 drives the size: 25 x 0 = 0 arises during the sample and not in update(), so the rule
    // has to hold there as well.
    map->SetSubTexmap(4, new ConstMap(AColor(0, 0, 0, 1), 0.0f));
    map.update();
    EXPECT_EQ(grayAt(map.get(), p), unscaled);
}

TEST_F(NoiseMapEval, ColourMapsReplaceTheirSwatches) {
    const Point3 p(7.5f, 17.5f, 47.5f);
    map.update();
    const float g = grayAt(map.get(), p);
    // The map stands in for all four channels of the first colour, while the second stays white
    // with alpha 1. With g = 0.669 green becomes 0.669 and alpha 0.25 x 0.331 + 0.669 = 0.752.
    map->SetSubTexmap(0, new ConstMap(AColor(1.0f, 0.0f, 0.5f, 0.25f)));
    map.update();
    FakeSC sc = sampleAt(p);
    const AColor c = map->EvalColor(sc);
    EXPECT_FLOAT_EQ(c.r, 1.0f * (1.0f - g) + 1.0f * g);
    EXPECT_FLOAT_EQ(c.g, 0.0f * (1.0f - g) + 1.0f * g);
    EXPECT_FLOAT_EQ(c.b, 0.5f * (1.0f - g) + 1.0f * g);
    EXPECT_FLOAT_EQ(c.a, 0.25f * (1.0f - g) + 1.0f * g);
}

// The mix takes c1 * (1 - g) + c2 * g per channel, the bits of AColor's operators, for swatches
// and for colour maps answering any value (-0, NaN, infinities, subnormals, huge).
TEST_F(NoiseMapEval, MixGivesTheBitsOfTheChannelFormula) {
    const Point3 points[] = {{7.5f, 17.5f, 47.5f}, {-3.0f, 0.25f, 11.0f}, {40.0f, -60.5f, 2.0f}};
    const auto expectMix = [&](const AColor& c1, const AColor& c2) {
        for (const Point3& p : points) {
            // The noise value is computed apart from the map, from the point scaled in the same
            // way, so that both mixes start from the same bits.
            const float g = noiseValue(p * (1.0f / 25.0f), paramsOf(*map.get()));
            FakeSC sc = sampleAt(p);
            const AColor c = map->EvalColor(sc), expected = c1 * (1.0f - g) + c2 * g;
            // The bytes are compared because == would reject equal NaNs and accept -0 for 0.
            EXPECT_EQ(std::memcmp(&c, &expected, sizeof c), 0) << p.x << ' ' << c1.r << ' ' << c2.r;
        }
    };
    set(noisemain::color1, Color(0.2f, 0.4f, 0.9f));
    set(noisemain::color2, Color(0.7f, 0.1f, 0.3f));
    map.update();
    expectMix(AColor(0.2f, 0.4f, 0.9f, 1.0f), AColor(0.7f, 0.1f, 0.3f, 1.0f));
    const float inf = std::numeric_limits<float>::infinity();
    const AColor c1(kNaN, -0.0f, inf, 1e-40f), c2(-inf, -0.0f, 0.3f, 3e38f);
    map->SetSubTexmap(0, new ConstMap(c1));
    map->SetSubTexmap(1, new ConstMap(c2));
    map.update();
    expectMix(c1, c2);
}

// Where every step that a colour sample may take is off, the sample goes a way without their
// checks. It must give the bits of the general way, forced here by a size map answering 1 (the
// same size) and by a colour map answering the swatch, for each basis and fractal type, the
// thresholds, a moved and rotated mapping, plain and filtered samples, and an output that acts.
TEST_F(NoiseMapEval, PlainColourGivesTheBitsOfTheGeneralWay) {
    struct Setting { int function, fractal; float low; bool invert; };
    constexpr Setting kSettings[] = {{1, 0, 0.0f, false}, {1, 3, 0.0f, false}, {4, 0, 0.2f, false}, {6, 0, 0.0f, true},
                                     {2, 7, 0.1f, false}, {0, 1, 0.0f, false}, {5, 5, 0.0f, false}, {3, 2, 0.0f, true}};
    // Odd samples are filtered and even ones plain, so each setting covers both forms in one run.
    const auto colours = [&] {
        std::vector<AColor> out;
        for (int i = 0; i < 24; ++i) {
            FakeSC sc = sampleAt(Point3(3.7f * i - 40.0f, 17.5f - 1.3f * i, 2.0f + 0.9f * i), (i & 1) != 0);
            sc.dPdx = Point3(0.3f, 0.0f, 0.1f);
            sc.dPdy = Point3(0.0f, 0.7f, 0.0f);
            out.push_back(map->EvalColor(sc));
        }
        return out;
    };
    // Compares bytes, so a difference in the last bit or in the sign of a zero counts.
    const auto sameBits = [](const std::vector<AColor>& a, const std::vector<AColor>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(AColor)) == 0;
    };
    for (const Setting& s : kSettings) {
        // Returns to the defaults, so that values from the setting before do not carry over.
        map->Reset();
        set(noisemain::noise_function, s.function);
        set(noisemain::fractalType, s.fractal);
        set(noisemain::levels, 4.5f);
        set(noisemain::thresholdLow, s.low);
        set(noisemain::size, 7.0f);
        set(noisemain::color1, Color(0.2f, 0.4f, 0.9f));
        map.mapping()->SetValue(xyz_offset_x, 0, 1.5f);
        map.mapping()->SetValue(xyz_angle_z, 0, 30.0f);
        // An inverting output has to be applied by both ways; with invert off the output leaves
        // the colour alone.
        map->textureOutput()->GetParamBlock(0)->SetValue(texout_invert, 0, s.invert);
        map.update();
        const std::vector<AColor> plain = colours();

        // A size map answering 1 keeps the size at 7 x 1 = 7, so any difference could only come
        // from the way taken.
        auto* sizeMap = new ConstMap(AColor(0, 0, 0, 1), 1.0f);
        map->SetSubTexmap(4, sizeMap);
        map.update();
        EXPECT_TRUE(sameBits(colours(), plain)) << s.function << ' ' << s.fractal << " size map";
        // Proves that the map was evaluated and the general way was really used; otherwise the
        // test would compare the plain way with itself.
        EXPECT_GT(sizeMap->monoCalls, 0);

        // The size map goes away first, so that the colour map alone forces the general way.
        map->SetSubTexmap(4, nullptr);
        auto* colourMap = new ConstMap(AColor(0.2f, 0.4f, 0.9f, 1.0f));
        map->SetSubTexmap(0, colourMap);
        map.update();
        EXPECT_TRUE(sameBits(colours(), plain)) << s.function << ' ' << s.fractal << " colour map";
        EXPECT_GT(colourMap->colorCalls, 0);
    }
}

TEST_F(NoiseMapEval, SwatchColoursAreClampedWhenRead) {
    set(noisemain::color1, Color(2.0f, -1.0f, kNaN));
    set(noisemain::color2, Color(0.5f, 1.5f, 0.25f));
    map.update();
    // Each channel is limited on its own: 2 becomes 1, -1 becomes 0 and NaN becomes 0. The rest of
    // the evaluation can then count on swatches in 0..1.
    EXPECT_EQ(map->color1, Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(map->color2, Color(0.5f, 1.0f, 0.25f));
}

TEST_F(NoiseMapEval, MonoIsTheMeanOfTheColour) {
    set(noisemain::color1, Color(0.2f, 0.4f, 0.9f));
    set(noisemain::color2, Color(0.7f, 0.1f, 0.3f));
    map.update();
    FakeSC sc = sampleAt(Point3(7.5f, 17.5f, 47.5f));
    const AColor c = map->EvalColor(sc);
    // Drops the colour stored by EvalColor, so that the mono value is evaluated again and not read
    // back.
    sc.colorCache.clear();
    // Float addition depends on the order of its terms, so an exact comparison needs this order
    // and this factor, the float nearest to 1/3.
    EXPECT_EQ(map->EvalMono(sc), (c.b + c.g + c.r) * 0.33333334f);
}

TEST_F(NoiseMapEval, BumpIsTheNegatedObjectSpaceDifference) {
    map.update();
    const Point3 p(7.5f, 17.5f, 47.5f);
    FakeSC sc = sampleAt(p);
    const Point3 n = map->EvalNormalPerturb(sc);

    const NoiseParams np = paramsOf(*map.get());
    // The differences are taken in noise space, after the division by the size: a step of 0.001
    // there is 0.025 in object units.
    const Point3 q = p * (1.0f / 25.0f);
    const float e = noiseValue(q, np);
    const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        // A forward difference along one axis. 999.99994 is the float nearest to 1 / 0.001f, which
        // is slightly below 1000 because 0.001f is rounded up.
        const float d = (noiseValue(q + axes[k] * 0.001f, np) - e) * 999.99994f;
        // The bump points down the slope, so a grey that rises along an axis gives a negative
        // component. The absolute part of the tolerance covers components close to 0.
        EXPECT_NEAR(n[k], -d, 1e-5f * std::fabs(d) + 1e-7f) << k;
    }
}

TEST_F(NoiseMapEval, DisabledColourMapStillShapesTheBump) {
    const Point3 p(7.5f, 17.5f, 47.5f);
    map.update();
    FakeSC plain = sampleAt(p);
    const Point3 n = map->EvalNormalPerturb(plain);  // black to white: (1 - 0) x n
    const float e = grayAt(map.get(), p);

    auto* m1 = new ConstMap(AColor(1.0f, 0.0f, 0.0f, 1.0f), 0.25f, Point3(1, 2, 3));
    map->SetSubTexmap(0, m1);
    set(noisemain::map1Enabled, false);
    map.update();

    // With its switch off the map does not reach the colour: the black swatch is used and the grey
    // stays as it was.
    EXPECT_EQ(grayAt(map.get(), p), e);
    EXPECT_EQ(m1->colorCalls, 0);

    FakeSC sc = sampleAt(p);
    const Point3 b = map->EvalNormalPerturb(sc);
    // The slope of c1 x (1 - e) + c2 x e has two parts: the noise slope times c2 - c1, where the
    // map's mono of 0.25 takes the place of black, and the map's own bump weighted by 1 - e.
    const Point3 expected = n * (1.0f - 0.25f) + Point3(1, 2, 3) * (1.0f - e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], expected[k], 1e-5f * std::fabs(expected[k]) + 1e-6f) << k;
    // One mono and one bump call for the whole sample, not one for each axis.
    EXPECT_EQ(m1->monoCalls, 1);
    EXPECT_EQ(m1->bumpCalls, 1);
}

TEST_F(NoiseMapEval, CurveReshapesColourAndBump) {
    const Point3 p(7.5f, 17.5f, 47.5f);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.update();
    EXPECT_TRUE(map->enableCurve);
    // The default curve returns its input, but only to within 1e-4, so the tolerance is wider than
    // for the reference value itself.
    EXPECT_NEAR(grayAt(map.get(), p), 0.669018f, 1e-4f);

    // A flat curve at 0: black everywhere and no relief.
    ICurve* curve = map->curveControl()->GetControlCurve(0);
    ASSERT_NE(curve, nullptr);
    // Point 1 is the end of the curve. Pulling it down to 0 makes the slope 0 as well as the
    // value, and that slope scales the bump.
    CurvePoint last = curve->GetPoint(0, 1);
    last.p.y = 0.0f;
    curve->SetPoint(0, 1, &last);
    map.update();
    EXPECT_NEAR(grayAt(map.get(), p), 0.0f, 1e-6f);
    FakeSC sc = sampleAt(p);
    const Point3 b = map->EvalNormalPerturb(sc);
    EXPECT_NEAR(b.x, 0.0f, 1e-6f);
    EXPECT_NEAR(b.y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.z, 0.0f, 1e-6f);

    map.curve()->SetValue(curveblock::enableCurve, 0, false);
    map.update();
    // Switched off, the flattened curve must have no effect, and the tight tolerance of the
    // reference value holds again.
    EXPECT_NEAR(grayAt(map.get(), p), 0.669018f, 1.5e-6f);
}

TEST_F(NoiseMapEval, DistortionDisplacesThePointBeforeTheSize) {
    const Point3 p(7.5f, 17.5f, 47.5f);
    map.update();
    // The expected values come from moving the sample itself, by 2 for the full strength and by 1
    // for half of it, before any distortion map is assigned.
    const float shifted = grayAt(map.get(), p + Point3(2, 0, 0));
    const float half = grayAt(map.get(), p + Point3(1, 0, 0));

    // The map's bump vector serves as the displacement: (1, 0, 0) times the strength 2 moves the
    // point by 2 object units, which the size then turns into 2 / 25 = 0.08 noise units.
    auto* distortion = new ConstMap(AColor(0, 0, 0, 1), 0.0f, Point3(1, 0, 0));
    map->SetSubTexmap(2, distortion);
    set(noisemain::distortionStr, 2.0f);
    map.update();
    EXPECT_NEAR(grayAt(map.get(), p), 0.669018f, 1.5e-6f);
    // Assigning the map is not enough. While useDistortion is off it must not even be evaluated.
    EXPECT_EQ(distortion->bumpCalls, 0);

    set(noisemain::useDistortion, true);
    map.update();
    EXPECT_EQ(grayAt(map.get(), p), shifted);
    // Slot 3 scales the strength for each sample: 2 x 0.5 = 1, the shift behind the value half.
    map->SetSubTexmap(3, new ConstMap(AColor(0, 0, 0, 1), 0.5f));
    map.update();
    EXPECT_EQ(grayAt(map.get(), p), half);
}

TEST_F(NoiseMapEval, TextureOutputFiltersColourAndBump) {
    const Point3 p(7.5f, 17.5f, 47.5f);
    map.update();
    const float g = grayAt(map.get(), p);
    FakeSC plain = sampleAt(p);
    const Point3 n = map->EvalNormalPerturb(plain);

    IParamBlock2* out = map->textureOutput()->GetParamBlock(0);
    ASSERT_NE(out, nullptr);
    out->SetValue(texout_invert, 0, true);
    map.update();
    EXPECT_FLOAT_EQ(grayAt(map.get(), p), 1.0f - g);
    FakeSC sc = sampleAt(p);
    // The slope of 1 - x is -1, so an inverted output turns the bump around without changing its
    // length.
    EXPECT_EQ(map->EvalNormalPerturb(sc), -n);
}

TEST_F(NoiseMapEval, BadValuesNeverCrash) {
    const ParamID floats[] = {noisemain::size,   noisemain::thresholdLow, noisemain::thresholdHigh, noisemain::phase,
                              noisemain::worleySpread, noisemain::wF1,    noisemain::wF2,           noisemain::wF3,
                              noisemain::wF4,    noisemain::levels,       noisemain::fractalH,      noisemain::fractalOffset,
                              noisemain::fractalGain, noisemain::fractalLacunarity, noisemain::distortionStr};
    const float bad[] = {kNaN, std::numeric_limits<float>::infinity(), -1e30f, 1e30f};
    const Point3 points[] = {{7.5f, 17.5f, 47.5f}, {1e30f, -1e30f, 3e29f}, {kNaN, 0, 0}};
    set(noisemain::useDistortion, true);
    // The distortion map adds a NaN of its own, so even a good sample point can turn bad inside
    // the evaluation.
    map->SetSubTexmap(2, new ConstMap(AColor(0, 0, 0, 1), 0.0f, Point3(kNaN, 1, 0)));
    // Both loops run past the valid choices at each end: the function goes from -1 to 7 and the
    // fractal type takes -1, 2, 5 and 8. The same numbers also feed the Worley distance and the
    // UVW fold.
    for (int function = -1; function <= 7; ++function) {
        for (int fractal = -1; fractal <= 8; fractal += 3) {
            set(noisemain::noise_function, function);
            set(noisemain::fractalType, fractal);
            set(noisemain::worleyDistance, function);
            set(noisemain::UVWdistortion, fractal);
            // One parameter at a time gets the bad value, so that an early answer caused by one
            // cannot hide what another does further on.
            for (ParamID id : floats) {
                for (float v : bad) {
                    set(id, v);
                    map.update();
                    for (const Point3& p : points) {
                        // Types 5 and 8 are sampled with filtering on, -1 and 2 with it off.
                        FakeSC sc = sampleAt(p, fractal > 2);
                        map->EvalColor(sc);
                        map->EvalNormalPerturb(sc);
                    }
                }
                // Removes the last bad value before the next parameter gets its turn. Reset also
                // clears the choices made above, so function, type and distortion switch are set
                // again.
                map->Reset();
                set(noisemain::noise_function, function);
                set(noisemain::fractalType, fractal);
                set(noisemain::useDistortion, true);
            }
        }
    }
    // Reaching this point is the whole check; no value is compared, since bad input has no
    // reference result.
    SUCCEED();
}

// An 8-octave fBm swatch, plain and filtered pixels alternating, as 8-bit bytes: the same on
// every vector target as with the scalar path forced, for each gradient function (the 4D ones
// at a phase).
TEST_F(NoiseMapEval, EveryVectorTargetGivesTheImageBytesOfTheScalarPath) {
    set(noisemain::fractalType, FRACTAL_FBM);
    set(noisemain::levels, 8.0f);
    set(noisemain::size, 3.0f);
    set(noisemain::phase, 0.35f);
    // Plain and filtered pixels alternate like a chessboard, so that both forms appear in each row
    // and column.
    const auto image = [&] {
        std::vector<unsigned char> bytes;
        for (int row = 0; row < 64; ++row)
            for (int col = 0; col < 64; ++col) {
                FakeSC sc = sampleAt(Point3(col * 0.37f - 11.0f, row * 0.29f + 5.0f, 2.5f), ((row + col) & 1) != 0);
                sc.dPdx = Point3(0.05f, 0, 0);
                sc.dPdy = Point3(0, 0.05f, 0);
                const AColor c = map->EvalColor(sc);
                // Scaled to 0..255 and rounded to nearest, as for a stored image. Differences too
                // small to change a byte are left to the bit comparisons of the noise functions.
                for (float v : {c.r, c.g, c.b}) bytes.push_back(static_cast<unsigned char>(std::lround(v * 255.0f)));
            }
        return bytes;
    };
    for (int function : {NOISE_PERLIN_3D, NOISE_PERLIN_2D, NOISE_PERLIN_4D, NOISE_SIMPLEX_2D, NOISE_SIMPLEX_3D,
                         NOISE_SIMPLEX_4D}) {
        set(noisemain::noise_function, function);
        map.update();
        // The scalar image is made first and serves as the reference for the targets that follow.
        forceScalarNoise(true);
        const std::vector<unsigned char> scalar = image();
        forceScalarNoise(false);
        for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
            // Limits the library to a single target. The choice is kept until chooseNoiseTarget()
            // runs again, so both calls are needed in this order, and the name check confirms the
            // switch.
            hwy::SetSupportedTargetsForTest(target);
            chooseNoiseTarget();
            ASSERT_EQ(std::string(noiseVectorTarget()), hwy::TargetName(target));
            EXPECT_EQ(image(), scalar) << hwy::TargetName(target) << ", function " << function;
        }
        // 0 lifts the limit and the second call picks the usual target again; without them later
        // tests would stay on the last one tried.
        hwy::SetSupportedTargetsForTest(0);
        chooseNoiseTarget();
    }
}

TEST_F(NoiseMapEval, ThreadsSeeTheSameValuesAsOneThread) {
    set(noisemain::fractalType, FRACTAL_FBM);
    set(noisemain::levels, 8.0f);
    set(noisemain::size, 7.0f);
    // A driving map, the curve and the second offset make each sample depend on more of the map
    // than the bare noise does, so more shared data is read by several threads at once.
    map->SetSubTexmap(4 + 12, new ConstMap(AColor(0, 0, 0, 1), 0.9f));
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.mapping()->SetValue(xyz_offset_x2, 0, 3.0f);
    map.update();

    fake::FakeNode node(42);
    constexpr int kSamples = 2000;
    // Each call has its own context, cache included, so the threads share only the map and the
    // node. Odd samples are filtered.
    auto evaluate = [&](int i, AColor& c, Point3& b) {
        FakeSC sc = sampleAt(Point3(0.37f * i, 0.11f * i - 40.0f, 3.0f), (i & 1) != 0);
        sc.node = &node;
        sc.dPdx = Point3(0.01f, 0, 0);
        sc.dPdy = Point3(0, 0.02f, 0);
        c = map->EvalColor(sc);
        b = map->EvalNormalPerturb(sc);
    };
    std::vector<AColor> colours(kSamples);
    std::vector<Point3> bumps(kSamples);
    // One thread evaluates all samples first, and its results are the reference.
    for (int i = 0; i < kSamples; ++i) evaluate(i, colours[i], bumps[i]);

    constexpr int kThreads = 8;
    std::vector<std::vector<AColor>> threadColours(kThreads, std::vector<AColor>(kSamples));
    std::vector<std::vector<Point3>> threadBumps(kThreads, std::vector<Point3>(kSamples));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kSamples; ++k) {
                // 7 and 2000 have no common factor, so k x 7 runs through each index exactly once
                // in 2000 steps. The term t x 131 starts each thread elsewhere (0, 131, 262 and so
                // on), so different samples overlap in time.
                const int i = (k * 7 + t * 131) % kSamples;
                // Each thread writes only to its own vectors, which have their full size before it
                // starts, so the results need no lock.
                evaluate(i, threadColours[t][i], threadBumps[t][i]);
            }
        });
    }
    // All threads must have finished before their results are read, and a joinable thread must not
    // be destroyed.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kSamples; ++i) {
            // Exact equality, because the order of evaluation and the thread must not change a
            // single sample. ASSERT stops at the first difference instead of reporting thousands.
            ASSERT_EQ(threadColours[t][i], colours[i]) << t << ' ' << i;
            ASSERT_EQ(threadBumps[t][i], bumps[i]) << t << ' ' << i;
        }
    }
}

}  // namespace
}  // namespace varnex
