/*
 * Exercises TextureOutput, which adjusts colours, mono values and bump vectors by the settings in
 * its parameter block. The settings reach the filters only when Update is called, so most tests
 * change a value through the fixture's set(), which does both steps, and then compare Filter
 * results with hand-computed ones. Other tests cover the flags that let a map skip a filter,
 * cloning, reset, and the rollout that edits the block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/core.h"
#include "host/editor.h"
#include "host/texture_output.h"

namespace {

// Compares bytes because == would call -0.0f equal to 0.0f and a NaN different from itself.
bool sameBits(const AColor& a, const AColor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class TextureOutputTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test starts with default settings
    // and releases its own object here.
    void TearDown() override { out->DeleteMe(); }

    // Sets a value and reads the block into the filters again.
    template <class T>
    void set(ParamID id, T v) {
        // The type of v selects the SetValue overload, so callers pass true or false for flags and
        // a float for amounts.
        out->GetParamBlock(0)->SetValue(id, 0, v);
        Interval valid = FOREVER;
        out->Update(0, valid);
    }

    TextureOutput* out = GetNewDefaultTextureOutput();
};

TEST_F(TextureOutputTest, IsABuiltInClassWithItsOwnBlock) {
    EXPECT_EQ(out->ClassID(), TEXOUT_CLASS_ID);
    EXPECT_EQ(out->SuperClassID(), REF_TARGET_CLASS_ID);
    ClassDesc* cd = ClassDirectory::instance().findByName("TextureOutput");
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->ClassID(), TEXOUT_CLASS_ID);
    // The class must also be creatable from its two IDs alone, not just through
    // GetNewDefaultTextureOutput().
    auto* made = static_cast<ReferenceTarget*>(CreateInstance(REF_TARGET_CLASS_ID, TEXOUT_CLASS_ID));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassID(), TEXOUT_CLASS_ID);
    made->DeleteMe();

    IParamBlock2* pb = out->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_STREQ(pb->GetDesc()->int_name, "output");
    EXPECT_EQ(out->GetReference(0), pb);
    EXPECT_FLOAT_EQ(pb->GetFloat(texout_output_amount), 1.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(texout_rgb_level), 1.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(texout_rgb_offset), 0.0f);
    EXPECT_EQ(pb->GetInt(texout_invert), 0);
    EXPECT_EQ(pb->GetInt(texout_clamp), 0);
    EXPECT_EQ(pb->GetInt(texout_alpha_from_rgb), 0);
    EXPECT_FLOAT_EQ(pb->GetFloat(texout_bump_amount), 1.0f);
}

// Default settings must skip the arithmetic or be exact. Adding an offset of 0.0f, for example,
// turns -0.0f into +0.0f, which the second colour would reveal; the others bring in NaN,
// infinities, a denormal and a value near the float maximum.
TEST_F(TextureOutputTest, DefaultsLeaveEveryValueUnchangedBitForBit) {
    Interval valid = FOREVER;
    out->Update(0, valid);
    EXPECT_TRUE(valid.IsInfinite());
    const AColor colors[] = {
        {0.2f, 0.5f, 0.9f, 1.0f}, {-0.0f, -0.5f, 2.5f, 0.25f}, {kNaN, kInf, -kInf, kNaN},
        {1e-42f, 3.4e38f, -1e-30f, 0.0f},
    };
    for (const AColor& c : colors) {
        EXPECT_TRUE(sameBits(out->Filter(c), c)) << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a;
        EXPECT_TRUE(sameBits(out->Filter(c.r), c.r)) << c.r;
        EXPECT_TRUE(sameBits(out->Filter(c.g), c.g)) << c.g;
        const Point3 n(c.r, c.g, c.b);
        EXPECT_TRUE(sameBits(out->Filter(n), n)) << c.r << ' ' << c.g << ' ' << c.b;
    }
}

// A map leaves a filter out where the output says it leaves colours (or vectors): it must say
// so exactly where that filter returns every colour (vector) bit for bit, at each setting,
// after a clone and after a reset.
TEST_F(TextureOutputTest, SaysItLeavesColoursExactlyWhereItsFilterDoes) {
    // Chosen so that a change shows: -0.0f reveals an added zero, values outside 0..1 and the NaN
    // reveal clamping, and the alphas differ from the mean of their channels.
    const AColor colors[] = {{0.2f, 0.5f, 0.9f, 0.25f}, {-0.0f, 2.5f, -1.0f, 1.0f}, {kNaN, kInf, -kInf, 0.0f}};
    const auto leavesEveryColour = [&](TextureOutput* o) {
        for (const AColor& c : colors)
            if (!sameBits(o->Filter(c), c)) return false;
        return true;
    };
    const auto leavesEveryVector = [&](TextureOutput* o) {
        for (const AColor& c : colors) {
            const Point3 n(c.r, c.g, c.b);
            if (!sameBits(o->Filter(n), n)) return false;
        }
        return true;
    };
    // Both flags against both filters.
    const auto leavesEvery = [&](TextureOutput* o) {
        // Checks the vector flag as a side effect, so each call to leavesEvery tests both flags
        // although it returns only the colour result.
        EXPECT_EQ(o->leavesVectors(), leavesEveryVector(o));
        return leavesEveryColour(o);
    };
    struct Setting { ParamID id; float value; };
    // Applied cumulatively in this order, so most changes are undone before the next one. The
    // final bump amount of 3 stays set: it alters vectors while colours pass unchanged, so the two
    // flags have to differ.
    const Setting settings[] = {
        {texout_rgb_offset, -0.0f}, {texout_rgb_level, 1.0f}, {texout_rgb_level, 2.0f}, {texout_rgb_level, 1.0f},
        {texout_rgb_offset, 0.1f},  {texout_rgb_offset, 0.0f}, {texout_output_amount, 0.5f},
        {texout_output_amount, 1.0f}, {texout_invert, 1}, {texout_invert, 0}, {texout_clamp, 1}, {texout_clamp, 0},
        {texout_alpha_from_rgb, 1}, {texout_alpha_from_rgb, 0}, {texout_bump_amount, 3.0f},
    };
    Interval valid = FOREVER;
    out->Update(0, valid);
    EXPECT_TRUE(out->leavesColours());
    for (const Setting& s : settings) {
        // The table holds floats, so flag parameters are turned into bool to be set with their own
        // type.
        if (s.id == texout_invert || s.id == texout_clamp || s.id == texout_alpha_from_rgb)
            set(s.id, s.value != 0.0f);
        else
            set(s.id, s.value);
        EXPECT_EQ(out->leavesColours(), leavesEvery(out)) << s.id << ' ' << s.value;
    }
    set(texout_clamp, true);
    auto* copy = static_cast<TextureOutput*>(CloneRefHierarchy(out));
    // No Update has been called on the copy, so cloning itself must carry over the filter state
    // and its flags.
    EXPECT_FALSE(copy->leavesColours());
    EXPECT_FALSE(leavesEvery(copy));
    copy->DeleteMe();
    // Clears both the clamp and the bump amount left over from the table; the Update then brings
    // the defaults into the filters.
    out->Reset();
    valid = FOREVER;
    out->Update(0, valid);
    EXPECT_TRUE(out->leavesColours());
    EXPECT_TRUE(leavesEvery(out));
}

// Settings accumulate through the test. With level 2 and offset 0.1, red goes from 0.2 to 0.5, and
// the amount of 0.5 then halves it to 0.25, which shows that the amount scales the offset too.
TEST_F(TextureOutputTest, EachColourSettingActsInItsOrder) {
    const AColor in(0.2f, 0.5f, 0.9f, 0.4f);

    set(texout_invert, true);
    AColor inv = out->Filter(in);
    EXPECT_FLOAT_EQ(inv.r, 1.0f - 0.2f);
    EXPECT_FLOAT_EQ(inv.g, 1.0f - 0.5f);
    EXPECT_FLOAT_EQ(inv.b, 1.0f - 0.9f);
    EXPECT_FLOAT_EQ(inv.a, 0.4f);
    EXPECT_FLOAT_EQ(out->Filter(0.25f), 0.75f);
    set(texout_invert, false);

    set(texout_rgb_level, 2.0f);
    set(texout_rgb_offset, 0.1f);
    AColor lev = out->Filter(in);
    EXPECT_FLOAT_EQ(lev.r, 0.2f * 2.0f + 0.1f);
    EXPECT_FLOAT_EQ(lev.b, 0.9f * 2.0f + 0.1f);
    EXPECT_FLOAT_EQ(lev.a, 0.4f);

    set(texout_output_amount, 0.5f);
    AColor amt = out->Filter(in);
    EXPECT_FLOAT_EQ(amt.r, (0.2f * 2.0f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(amt.b, (0.9f * 2.0f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(out->Filter(0.9f), (0.9f * 2.0f + 0.1f) * 0.5f);

    // All together: invert, level and offset, amount, then clamp.
    set(texout_invert, true);
    set(texout_clamp, true);
    // Red tells the order apart: clamping before the amount would give 0.5 instead of 1. Green
    // ends at 0.55 and blue at 0.15, both inside the range, so clamping leaves them alone.
    AColor all = out->Filter(AColor(-1.0f, 0.5f, 0.9f, 0.4f));
    EXPECT_FLOAT_EQ(all.r, 1.0f);  // ((1 + 1) * 2 + 0.1) * 0.5 = 2.05, clamped
    EXPECT_FLOAT_EQ(all.g, (0.5f * 2.0f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(all.b, ((1.0f - 0.9f) * 2.0f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(all.a, 0.4f);
}

TEST_F(TextureOutputTest, ClampLimitsToZeroOneAndMapsNaNToZero) {
    set(texout_clamp, true);
    // Alpha stays at 3 because the clamp covers only red, green and blue.
    AColor c = out->Filter(AColor(1.5f, -0.2f, kNaN, 3.0f));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 3.0f);
    EXPECT_EQ(out->Filter(kNaN), 0.0f);
    EXPECT_EQ(out->Filter(0.3f), 0.3f);
}

TEST_F(TextureOutputTest, AlphaFromRGBIsTheFinalMean) {
    set(texout_alpha_from_rgb, true);
    AColor c = out->Filter(AColor(0.2f, 0.5f, 0.8f, 1.0f));
    // Compared exactly, so the order of the additions and the rounded third matter; another order
    // could differ in the last bit.
    EXPECT_EQ(c.a, (0.8f + 0.5f + 0.2f) * 0.33333334f);
    set(texout_invert, true);
    // Black inverts to white, so an alpha of 1 shows that the mean is taken after the other
    // settings, not from the input.
    c = out->Filter(AColor(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST_F(TextureOutputTest, BumpIsScaledAndNegatedWhenInverted) {
    const Point3 n(0.1f, -0.2f, 0.3f);
    set(texout_bump_amount, 2.5f);
    // Exact comparison works because the filter is expected to do the same single multiplication
    // per component.
    EXPECT_EQ(out->Filter(n), n * 2.5f);
    set(texout_invert, true);
    EXPECT_EQ(out->Filter(n), -(n * 2.5f));
    set(texout_bump_amount, 1.0f);
    EXPECT_EQ(out->Filter(n), -n);
    // The colour settings do not touch the bump.
    set(texout_output_amount, 3.0f);
    set(texout_clamp, true);
    EXPECT_EQ(out->Filter(n), -n);
}

TEST_F(TextureOutputTest, FieldsAreReadAtUpdate) {
    IParamBlock2* pb = out->GetParamBlock(0);
    pb->SetValue(texout_output_amount, 0, 0.5f);
    // The block already holds 0.5, but Filter still uses the amount read by the last Update.
    EXPECT_FLOAT_EQ(out->Filter(0.8f), 0.8f);  // not yet updated
    Interval valid = FOREVER;
    out->Update(0, valid);
    EXPECT_FLOAT_EQ(out->Filter(0.8f), 0.4f);

    {
        // With animation on, setting a value at 4800 makes a key there instead of changing a
        // constant, so the interval Update returns is finite.
        AnimateGuard animate(true);
        pb->SetValue(texout_rgb_offset, 4800, 0.25f);
    }
    valid = FOREVER;
    out->Update(4800, valid);
    EXPECT_FALSE(valid.IsInfinite());
    EXPECT_TRUE(valid.InInterval(4800));
    // The offset is added before the amount scales: (0.5 + 0.25) * 0.5 = 0.375.
    EXPECT_FLOAT_EQ(out->Filter(0.5f), (0.5f + 0.25f) * 0.5f);

    out->Reset();
    valid = FOREVER;
    out->Update(4800, valid);
    // Update runs at the key's time again, so a surviving offset or amount would show. The bits of
    // -0.0f also confirm that the filter is back to passing values through.
    EXPECT_TRUE(sameBits(out->Filter(-0.0f), -0.0f));
    EXPECT_FLOAT_EQ(pb->GetFloat(texout_output_amount), 1.0f);
}

TEST_F(TextureOutputTest, CloneCopiesTheSettingsIntoABlockOfItsOwn) {
    set(texout_rgb_level, 3.0f);
    set(texout_invert, true);
    auto* copy = static_cast<TextureOutput*>(CloneRefHierarchy(out));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetParamBlock(0), nullptr);
    EXPECT_NE(copy->GetParamBlock(0), out->GetParamBlock(0));
    // The copy filters correctly before any Update of its own: 0.75 * 3 = 2.25.
    EXPECT_FLOAT_EQ(copy->Filter(0.25f), (1.0f - 0.25f) * 3.0f);
    set(texout_rgb_level, 1.0f);
    Interval valid = FOREVER;
    // Rereads the copy's block after the original's level went back to 1; a shared block would now
    // give 0.75.
    copy->Update(0, valid);
    EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(texout_rgb_level), 3.0f);
    EXPECT_FLOAT_EQ(copy->Filter(0.25f), (1.0f - 0.25f) * 3.0f);
    copy->DeleteMe();
}

// Follows one parameter map through its life: created with the dialog, edited as a user would,
// moved to a second output, then removed.
TEST_F(TextureOutputTest, RolloutShowsAndSetsTheOutputAndFollowsAnotherOne) {
    HeadlessMtlParams imp;
    ParamDlg* dlg = out->CreateParamDlg(nullptr, &imp);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->ClassID(), TEXOUT_CLASS_ID);
    ASSERT_EQ(imp.NumRollupPages(), 1);
    HWND page = imp.GetRollupPage(0);
    EXPECT_EQ(page->title, "Output");
    IParamBlock2* pb = out->GetParamBlock(0);
    IParamMap2* map = pb->GetMap();
    ASSERT_NE(map, nullptr);
    const ParamDef& level = pb->GetDesc()->GetParamDef(texout_rgb_level);
    const ParamDef& invert = pb->GetDesc()->GetParamDef(texout_invert);
    EXPECT_FLOAT_EQ(page->item(level.ctrlIDs[1])->value, 1.0f);
    EXPECT_FALSE(page->item(invert.ctrlIDs[0])->checked);

    // UserSet stands in for input in the rollout. It writes to the block, so Update is still
    // needed before Filter sees it.
    map->UserSet(texout_rgb_level, ParamValue::ofFloat(2.0f));
    map->UserSet(texout_invert, ParamValue::ofBool(true));
    Interval valid = FOREVER;
    out->Update(0, valid);
    EXPECT_FLOAT_EQ(out->Filter(0.25f), (1.0f - 0.25f) * 2.0f);

    TextureOutput* other = GetNewDefaultTextureOutput();
    other->GetParamBlock(0)->SetValue(texout_rgb_level, 0, 4.0f);
    // Moves the existing map and page to the other block instead of building new ones. The old
    // block loses its map, and the controls show the new values: level 4 and an unchecked invert.
    dlg->SetThing(other);
    EXPECT_EQ(dlg->GetThing(), other);
    EXPECT_EQ(other->GetParamBlock(0)->GetMap(), map);
    EXPECT_EQ(pb->GetMap(), nullptr);
    EXPECT_FLOAT_EQ(page->item(level.ctrlIDs[1])->value, 4.0f);
    EXPECT_FALSE(page->item(invert.ctrlIDs[0])->checked);

    // The dialog goes first, while both outputs are alive, and takes its rollup page with it;
    // TearDown deletes out later.
    dlg->DeleteThis();
    EXPECT_EQ(imp.NumRollupPages(), 0);
    other->DeleteMe();
}

}  // namespace
