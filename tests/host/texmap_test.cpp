/*
 * Checks what the Texmap base class computes on top of a map's own overrides: combined requirement
 * flags, sub-map labels and the rendered viewport bitmap. ProbeMap supplies known flags, slots and
 * colours, so each expected value can be worked out by hand. For the bitmap, the base class first
 * calls Update and then evaluates the map per pixel, while ProbeMap records the time and the first
 * few samples for the test to inspect afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/texmap.h"

namespace {

// A map with numbered sub-map slots held as references, its own requirement flags, and an
// evaluation that shows the sample it was handed.
class ProbeMap : public Texmap {
public:
    explicit ProbeMap(ULONG local = 0, int slots = 0) : local_(local), subs_(static_cast<size_t>(slots), nullptr) {}

    void GetClassName(TSTR& s) override { s = "ProbeMap"; }
    int NumRefs() override { return static_cast<int>(subs_.size()); }
    // The range check comes before the indexing, so a map built with no slots, or a bad index,
    // gives null.
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? subs_[i] : nullptr; }
    void SetReference(int i, RefTargetHandle r) override {
        if (i >= 0 && i < NumRefs())
            subs_[i] = toTexmap(r);
    }
    int NumSubTexmaps() override { return NumRefs(); }
    Texmap* GetSubTexmap(int i) override { return i >= 0 && i < NumRefs() ? subs_[i] : nullptr; }
    // Goes through ReplaceReference instead of writing subs_ directly, so the host keeps track of
    // the link; the slot itself is written in SetReference.
    void SetSubTexmap(int i, Texmap* m) override { ReplaceReference(i, m); }
    TSTR GetSubTexmapSlotName(int i) override { return i == 0 ? "Color 1" : i == 1 ? "Color 2" : ""; }

    ULONG LocalRequirements(int) override { return local_; }

    // Colour: the sample's UVW in red, green and blue; mono: its V.
    AColor EvalColor(ShadeContext& sc) override {
        Point3 uvw = sc.UVW(1);
        // Keeps only the first four samples, since a 64 by 64 image would otherwise store 4096 of
        // them.
        if (samples.size() < 4)
            samples.push_back({uvw, sc.DUVW(1), sc.P(), sc.PointTo(sc.P(), REF_OBJECT), sc.CurTime()});
        return AColor(uvw.x, uvw.y, uvw.z, 0.5f);
    }
    float EvalMono(ShadeContext& sc) override { return sc.UVW(1).y; }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    // Narrows the caller's interval by intersection and never widens it, as Update implementations
    // are expected to do.
    void Update(TimeValue t, Interval& valid) override {
        updatedAt = t;
        valid &= validity;
    }
    void Reset() override {}
    Interval Validity(TimeValue) override { return validity; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }

    struct Sample {
        Point3 uvw, duvw, p, pObj;
        TimeValue t;
    };
    std::vector<Sample> samples;
    TimeValue updatedAt = -1;
    Interval validity = FOREVER;

private:
    ULONG local_;
    std::vector<Texmap*> subs_;
};

class NullHandleMaker : public TexHandleMaker {
public:
    // The tests look only at the returned bitmap, so a constant handle is enough.
    DWORD_PTR CreateHandle(const HostBitmap&) override { return 1; }
};

// The result is the union of the map's own flags and those of its sub-maps at any depth: leaf's
// 0x2 reaches top through deep, whose own result is 0x400 | 0x2 = 0x402.
TEST(Requirements, OwnFlagsOrEveryAssignedSubMap) {
    auto* top = new ProbeMap(0x100, 2);
    auto* uv = new ProbeMap(MTLREQ_UV);
    auto* deep = new ProbeMap(0x400, 1);
    auto* leaf = new ProbeMap(0x2);
    EXPECT_EQ(top->Requirements(0), 0x100u);
    top->SetSubTexmap(1, uv);
    EXPECT_EQ(top->Requirements(0), 0x100u | MTLREQ_UV);
    deep->SetSubTexmap(0, leaf);
    top->SetSubTexmap(0, deep);
    EXPECT_EQ(top->Requirements(0), 0x100u | MTLREQ_UV | 0x400u | 0x2u);
    EXPECT_EQ(deep->Requirements(0), 0x402u);
    top->DeleteMe();
}

// Each map is the other's sub-map, so a plain recursive walk would not return. The expected 0x3 is
// 0x1 from a and 0x2 from b.
TEST(Requirements, ACycleOfSubMapsEnds) {
    auto* a = new ProbeMap(0x1, 1);
    auto* b = new ProbeMap(0x2, 1);
    a->SetSubTexmap(0, b);
    b->SetSubTexmap(0, a);
    EXPECT_EQ(a->Requirements(0), 0x3u);
    // Opens the cycle before a is deleted, so the two maps no longer hold each other.
    b->ReplaceReference(0, nullptr, false);
    a->DeleteMe();
}

// The label is "slot: map". An empty slot gives the slot name alone, an unnamed map shows its
// class name, a slot without a name drops the prefix and colon, and an index past the last slot
// gives an empty string.
TEST(SubTexmapTVName, SlotNameAndTheSubMapsName) {
    auto* top = new ProbeMap(0, 3);
    EXPECT_EQ(top->GetSubTexmapTVName(0), "Color 1");
    auto* bricks = new ProbeMap();
    bricks->SetName("Bricks");
    top->SetSubTexmap(0, bricks);
    EXPECT_EQ(top->GetSubTexmapTVName(0), "Color 1: Bricks");
    top->SetSubTexmap(1, new ProbeMap());
    EXPECT_EQ(top->GetSubTexmapTVName(1), "Color 2: ProbeMap");
    top->SetSubTexmap(2, new ProbeMap());
    EXPECT_EQ(top->GetSubTexmapTVName(2), "ProbeMap");
    EXPECT_EQ(top->GetSubTexmapTVName(7), "");
    top->DeleteMe();
}

// Samples are taken at pixel centres and row 0 is the top, so u = (x + 0.5) / 64 and v = 1 - (y +
// 0.5) / 64. Pixel (10, 40) gives u = 0.1640625 and v = 0.3671875.
TEST(VPDisplayDIB, RendersTheUnitSquareOfChannelOneFromTheTop) {
    ProbeMap map;
    NullHandleMaker maker;
    Interval valid = FOREVER;
    HostBitmap image = map.GetVPDisplayDIB(2400, maker, valid);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    ASSERT_EQ(image.pixels.size(), 64u * 64u);
    EXPECT_EQ(map.updatedAt, 2400);
    EXPECT_TRUE(valid.IsInfinite());

    struct Case {
        int x, y;
        float u, v;
    };
    for (Case c : {Case{0, 0, 0.5f / 64, 1.0f - 0.5f / 64}, Case{63, 63, 63.5f / 64, 1.0f - 63.5f / 64},
                   Case{10, 40, 10.5f / 64, 1.0f - 40.5f / 64}}) {
        // Pixels are stored row by row, so the row is multiplied by the width.
        const AColor& px = image.pixels[static_cast<size_t>(c.y * 64 + c.x)];
        EXPECT_FLOAT_EQ(px.r, c.u) << c.x << ' ' << c.y;
        EXPECT_FLOAT_EQ(px.g, c.v) << c.x << ' ' << c.y;
        EXPECT_EQ(px.b, 0.0f);
        EXPECT_EQ(px.a, 0.5f);
    }

    ASSERT_FALSE(map.samples.empty());
    const ProbeMap::Sample& s = map.samples[0];
    EXPECT_EQ(s.t, 2400);
    // One pixel covers 1/64 of the unit square in each direction.
    EXPECT_FLOAT_EQ(s.duvw.x, 1.0f / 64);
    EXPECT_FLOAT_EQ(s.duvw.y, 1.0f / 64);
    EXPECT_EQ(s.duvw.z, 0.0f);
    EXPECT_EQ(s.p, s.uvw);      // the object point (u, v, 0)
    EXPECT_EQ(s.pObj, s.uvw);   // every frame is the identity
}

TEST(VPDisplayDIB, ForcedSizeMonoAndValidity) {
    ProbeMap map;
    map.validity = Interval(0, 4800);
    NullHandleMaker maker;
    Interval valid(-100, 3000);
    HostBitmap image = map.GetVPDisplayDIB(100, maker, valid, TRUE, 8, 4);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 4);
    ASSERT_EQ(image.pixels.size(), 32u);
    // The intersection of -100..3000 from the caller and 0..4800 from the map.
    EXPECT_EQ(valid, Interval(0, 3000));
    // Column 3 of row 1. Its V is 1 - 1.5 / 4 = 0.625, which the mono path copies to red, green
    // and blue with an alpha of 1.
    const AColor& px = image.pixels[1 * 8 + 3];
    EXPECT_FLOAT_EQ(px.r, 1.0f - 1.5f / 4);
    EXPECT_EQ(px.g, px.r);
    EXPECT_EQ(px.b, px.r);
    EXPECT_EQ(px.a, 1.0f);

    Interval any = FOREVER;
    // Forced sizes of zero or less are ignored and the default of 64 is used.
    HostBitmap odd = map.GetVPDisplayDIB(0, maker, any, FALSE, -5, 0);
    EXPECT_EQ(odd.width, 64);
    EXPECT_EQ(odd.height, 64);
}

}  // namespace
