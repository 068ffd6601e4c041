#include "maps/gradient/gradient_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace varnex {
namespace {

constexpr float kTol = 1e-6f;
constexpr AColor kBlack(0, 0, 0, 1), kWhite(1, 1, 1, 1), kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1);
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Stand-ins for key textures: the model only passes the pointers to the caller's callables.
Texmap* const texA = reinterpret_cast<Texmap*>(0x10);
Texmap* const texB = reinterpret_cast<Texmap*>(0x20);

void expectColor(const AColor& c, const AColor& e, const char* what) {
    EXPECT_NEAR(c.r, e.r, kTol) << what;
    EXPECT_NEAR(c.g, e.g, kTol) << what;
    EXPECT_NEAR(c.b, e.b, kTol) << what;
    EXPECT_NEAR(c.a, e.a, kTol) << what;
}

// The sorted keys' positions and numbers, in order.
std::vector<float> positions(const GradientMap& m) {
    std::vector<float> out;
    for (const GradientKey& k : m.sorted) out.push_back(k.position);
    return out;
}
std::vector<int> numbers(const GradientMap& m) {
    std::vector<int> out;
    for (const GradientKey& k : m.sorted) out.push_back(k.number);
    return out;
}

GradientMap built(std::vector<GradientKey> entries, int interp = kInterpLinear) {
    GradientMap m;
    m.rebuild(interp, entries);
    return m;
}

TEST(GradientKeys, EmptyTablesGiveTheDefaultRamp) {
    const GradientMap m = built({});
    ASSERT_EQ(m.keyCount(), 2);
    expectColor(m.colorAt(0.3f), AColor(0.3f, 0.3f, 0.3f, 1), "0.3");
    // One stored end key keeps the other default end.
    const GradientMap one = built({{0.7f, kRed, nullptr}});
    ASSERT_EQ(one.keyCount(), 2);
    expectColor(one.colorAt(0.5f), AColor(1, 0.5f, 0.5f, 1), "red to white");
}

TEST(GradientKeys, EndKeysArePlacedAtZeroAndOne) {
    const GradientMap m = built({{0.4f, kBlack, nullptr}, {0.6f, kWhite, nullptr}});
    EXPECT_EQ(positions(m), (std::vector<float>{0.0f, 1.0f}));
    // Free keys are clamped, NaN to 0.
    const GradientMap f = built({{0, kBlack}, {1, kWhite}, {-2.0f, kRed}, {kNaN, kRed}, {7.0f, kGreen}});
    EXPECT_EQ(positions(f), (std::vector<float>{0, 0, 0, 1, 1}));
    EXPECT_EQ(numbers(f), (std::vector<int>{0, 2, 3, 1, 4}));
}

TEST(GradientKeys, OutsideThePositionsTheEndKeysAnswer) {
    const GradientMap m = built({{0, kRed}, {1, kGreen}, {0.5f, kWhite}});
    const struct { float x; AColor e; } cases[] = {
        {0.0f, kRed}, {-1.0f, kRed}, {kNaN, kRed}, {1.0f, kGreen}, {3.0f, kGreen},
        {std::numeric_limits<float>::infinity(), kGreen}};
    for (const auto& c : cases) expectColor(m.colorAt(c.x), c.e, "end");
}

TEST(GradientKeys, EqualPositionsKeepInsertionOrder) {
    // A (number 2) and B (number 3) at 0.5: below 0.5 the ramp runs toward A, from 0.5 up it
    // starts from B.
    const GradientMap m = built({{0, kBlack}, {1, kBlack}, {0.5f, kRed}, {0.5f, kGreen}});
    EXPECT_EQ(numbers(m), (std::vector<int>{0, 2, 3, 1}));
    expectColor(m.colorAt(0.49999997f), AColor(0.99999994f, 0, 0, 1), "just below");
    expectColor(m.colorAt(0.5f), kGreen, "at");
    const KeyBracket b = m.bracket(0.5f);
    EXPECT_EQ(b.lower, 2);
    EXPECT_EQ(b.upper, 3);
}

TEST(GradientKeys, SortIsStableOverManyKeys) {
    std::vector<GradientKey> e = {{0, kBlack}, {1, kWhite}};
    for (int i = 0; i < 40; ++i) e.push_back({static_cast<float>((i * 7) % 5) / 4.0f, kRed});
    const GradientMap m = built(e);
    for (int k = 1; k < m.keyCount(); ++k) {
        ASSERT_LE(m.sorted[k - 1].position, m.sorted[k].position);
        if (m.sorted[k - 1].position == m.sorted[k].position) {
            EXPECT_LT(m.sorted[k - 1].number, m.sorted[k].number);
        }
    }
    EXPECT_EQ(m.sorted.front().number, 0);
    EXPECT_EQ(m.sorted.back().position, 1.0f);
}

TEST(GradientKeys, InterpolationModes) {
    // Keys red at 0.25 and green at 0.75 between a black and a white end.
    const std::vector<GradientKey> e = {{0, kBlack}, {1, kWhite}, {0.25f, kRed}, {0.75f, kGreen}};
    const struct { int mode; float x; AColor expected; } cases[] = {
        {kInterpLinear, 0.375f, AColor(0.75f, 0.25f, 0, 1)},
        {kInterpSmooth, 0.375f, AColor(1 - 0.15625f, 0.15625f, 0, 1)},  // t 0.25 weighs 0.15625
        {kInterpSolidNearest, 0.5f, kGreen},   // midway: the upper key
        {kInterpSolidNearest, 0.49f, kRed},
        {kInterpSolidLeft, 0.74f, kRed},
        {kInterpSolidRight, 0.26f, kGreen},
        {kInterpSolidLeft, 0.75f, kGreen},     // at a key the bracket starts at it
        {kInterpSolidRight, 0.1f, kRed},
        {7, 0.375f, AColor(0.75f, 0.25f, 0, 1)},  // outside the list: linear
    };
    for (const auto& c : cases) {
        const GradientMap m = built(e, c.mode);
        expectColor(m.colorAt(c.x), c.expected, "mode");
    }
}

TEST(GradientKeys, KeyTexturesStandInForColours) {
    GradientMap m = built({{0, kBlack}, {1, kWhite}, {0.5f, kRed, texA}});
    std::vector<Texmap*> order;
    auto texColor = [&](Texmap* t) {
        order.push_back(t);
        return AColor(0, 0, 1, 0.5f);
    };
    expectColor(m.evalKeys(0.75f, texColor), AColor(0.5f, 0.5f, 1, 0.75f), "alpha blends too");
    EXPECT_EQ(order, std::vector<Texmap*>{texA});
    // Upper key first, and a solid mode evaluates only the key it uses.
    m.setKeyTexture(1, texB);
    order.clear();
    m.evalKeys(0.75f, texColor);
    EXPECT_EQ(order, (std::vector<Texmap*>{texB, texA}));
    m.interpolation = kInterpSolidLeft;
    order.clear();
    m.evalKeys(0.75f, texColor);
    EXPECT_EQ(order, std::vector<Texmap*>{texA});
    // colorAt ignores textures.
    expectColor(m.colorAt(0.5f), kRed, "colorAt");
}

TEST(GradientKeys, BumpBlend) {
    const Point3 own(0.1f, 0.2f, 0.3f), B(1, 2, 3);
    auto texBump = [&](Texmap* t) { return t == texA ? B : Point3(9, 9, 9); };
    GradientMap plain = built({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    EXPECT_EQ(plain.perturbKeys(0.25f, own, texBump), own);
    // A texture only on the upper key: t * B + own.
    GradientMap upper = built({{0, kBlack}, {1, kWhite}, {0.5f, kRed, texA}});
    const Point3 r = upper.perturbKeys(0.25f, own, texBump);
    EXPECT_NEAR(r.x, 0.5f * 1 + 0.1f, kTol);
    EXPECT_NEAR(r.z, 0.5f * 3 + 0.3f, kTol);
    // End keys and solid modes drop the own vector.
    EXPECT_EQ(plain.perturbKeys(0.0f, own, texBump), Point3(0, 0, 0));
    EXPECT_EQ(upper.perturbKeys(1.0f, own, texBump), Point3(0, 0, 0));
    upper.interpolation = kInterpSolidRight;
    EXPECT_EQ(upper.perturbKeys(0.25f, own, texBump), B);
    plain.interpolation = kInterpSolidLeft;
    EXPECT_EQ(plain.perturbKeys(0.25f, own, texBump), Point3(0, 0, 0));
}

TEST(GradientKeys, SetKeyAndTextureByNumber) {
    GradientMap m;
    m.clearKeys();
    m.setKey(5, 0.5f, kRed, texA);
    m.setKey(5, 0.25f, kGreen, texB);  // replaced in place, not re-sorted
    ASSERT_EQ(m.keyCount(), 3);
    EXPECT_EQ(m.sorted[2].position, 0.25f);
    EXPECT_EQ(m.findKeyTexture(5), texB);
    EXPECT_EQ(m.findKeyTexture(4), nullptr);
    m.selectedKey = 5;
    EXPECT_EQ(m.findKeyTexture(-1), texB);
    m.setKeyTexture(-1, texA);
    EXPECT_EQ(m.findKeyTexture(5), texA);
    m.selectedKey = -1;
    EXPECT_EQ(m.findKeyTexture(-1), nullptr);
    m.setKeyTexture(-1, texB);  // no selection: nothing changes
    EXPECT_EQ(m.findKeyTexture(5), texA);
    // clearKeys keeps the selection.
    m.selectedKey = 5;
    m.clearKeys();
    EXPECT_EQ(m.selectedKey, 5);
    EXPECT_EQ(m.keyCount(), 2);
}

TEST(GradientKeys, LookupIsLogarithmic) {
    // 1024 free keys at i / 1025 with colour i: the bracket of any x is found by bisection.
    std::vector<GradientKey> e = {{0, kBlack}, {1, kWhite}};
    for (int i = 1; i <= 1024; ++i) e.push_back({i / 1025.0f, AColor(static_cast<float>(i), 0, 0, 1)});
    const GradientMap m = built(e);
    for (int i = 1; i < 1024; ++i) {
        const KeyBracket b = m.bracket((i + 0.5f) / 1025.0f);
        EXPECT_EQ(b.lower, i);
        EXPECT_EQ(b.upper, i + 1);
    }
}

}  // namespace
}  // namespace varnex
