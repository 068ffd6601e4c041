// Parameter blocks: defaults, type conversions, owner and block references, tables, animation
// keys with interpolation and validity, notification, reset, clone and concurrent reads.
#include "host/params.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/core.h"

namespace {

// The IDs run from 0 in the same order as the definitions in testDesc, so here an ID equals its
// index: p_angle is 6 in both. DescriptionLookups relies on that order, so a new parameter goes at
// the same place in both lists.
enum : ParamID {
    p_size,
    p_levels,
    p_enabled,
    p_color,
    p_tint,
    p_offset,
    p_angle,
    p_pattern,
    p_map,
    p_extra,
    p_positions,
    p_submaps,
    p_seed,
    p_scale,
    p_flags,
};

// Reference numbers of the test owner.
constexpr int kBlockRef = 0;
// Slot of the Owner that holds the value of p_map. It must agree with the indices used in
// Owner::GetReference and Owner::SetReference.
constexpr int kMapRef = 1;

// The mix is chosen for the cases below. p_map keeps its value in the owner's slot, while p_extra
// and p_submaps are references of the block itself. p_pattern and p_seed lack P_ANIMATABLE, so
// they must refuse keys. p_scale and p_flags take int literals as defaults to exercise conversion.
// p_positions starts with two entries and p_submaps, having no tableSize, with none.
ParamBlockDesc2 testDesc(BlockDef{.id = 1, .int_name = "params", .flags = P_AUTO_CONSTRUCT, .ref_no = kBlockRef},
                         {
                             ParamDef(p_size, "size", TYPE_FLOAT, P_ANIMATABLE).def(25.0f).range(0, 1e6f),
                             ParamDef(p_levels, "levels", TYPE_INT, P_ANIMATABLE).def(3),
                             ParamDef(p_enabled, "enabled", TYPE_BOOL, P_ANIMATABLE).def(true),
                             ParamDef(p_color, "color1", TYPE_RGBA, P_ANIMATABLE).def(Color(0.1f, 0.2f, 0.3f)),
                             ParamDef(p_tint, "tint", TYPE_FRGBA, P_ANIMATABLE).def(AColor(0.5f, 0.6f, 0.7f, 0.25f)),
                             ParamDef(p_offset, "offset", TYPE_POINT3, P_ANIMATABLE).def(Point3(1, 2, 3)),
                             ParamDef(p_angle, "angle", TYPE_ANGLE, P_ANIMATABLE).def(0.5f),
                             ParamDef(p_pattern, "pattern", TYPE_STRING).def("0, 1, 1"),
                             ParamDef(p_map, "map1", TYPE_TEXMAP).ownersRef(kMapRef).subTexNo(0),
                             ParamDef(p_extra, "extra", TYPE_REFTARG),
                             ParamDef(p_positions, "positions", TYPE_FLOAT_TAB, P_VARIABLE_SIZE).def(0.5f).tableSize(2),
                             ParamDef(p_submaps, "submaps", TYPE_TEXMAP_TAB, P_VARIABLE_SIZE),
                             ParamDef(p_seed, "seed", TYPE_INT).def(7),
                             ParamDef(p_scale, "scale", TYPE_FLOAT).def(2),
                             ParamDef(p_flags, "flags", TYPE_BOOL_TAB, P_ANIMATABLE).def(1).tableSize(1),
                         });

// Number of FakeMap objects alive: constructors add one, the destructor takes one away. Tests read
// it to see whether dropping a reference really deleted the map, and TearDown expects it back at
// 0.
int liveMaps = 0;

// A texture map that does nothing but exist.
class FakeMap : public Texmap {
public:
    FakeMap() { ++liveMaps; }
    ~FakeMap() override { --liveMaps; }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
    AColor EvalColor(ShadeContext&) override { return AColor(); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    // A clone goes through the constructor and so counts in liveMaps, which lets the clone test
    // tell one copy from two.
    RefTargetHandle Clone(RemapDir&) override { return new FakeMap(); }
};

// A plain target that is not a texture map.
class Thing : public ReferenceTarget {
public:
    RefTargetHandle Clone(RemapDir&) override { return new Thing(); }
};

// One notification as the owner received it. The parameter ID is read while the message is being
// handled, because a later change would overwrite what the block reports.
struct Heard {
    RefMessage message;
    RefTargetHandle from;
    ParamID param;
};

// The map side: slot 0 the block, slot 1 the owner's texture map.
class Owner : public ReferenceTarget {
public:
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : i == 1 ? map : nullptr; }
    // Only stores the pointer; the tests change slots through ReplaceReference or the block, which
    // also keep the dependents up to date. Slot 0 is cast without a check, so it must be given a
    // parameter block or null.
    void SetReference(int i, RefTargetHandle r) override {
        if (i == 0) pblock = static_cast<IParamBlock2*>(r);
        if (i == 1) map = r;
    }
    // Asks the block which parameter changed at the moment of the message. With no block in slot 0
    // it records -2, which stays distinct from the -1 a block gives when no single parameter is
    // meant.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, bool) override {
        heard.push_back({message, hTarget, pblock ? pblock->LastNotifyParamID() : ParamID(-2)});
        return REF_SUCCEED;
    }
    IParamBlock2* pblock = nullptr;
    RefTargetHandle map = nullptr;
    std::vector<Heard> heard;
};

// Gives each test a fresh owner with a block full of defaults, so tests may change values, keys
// and tables freely without affecting one another.
class ParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = new Owner();
        // The block is told its owner on construction and then placed in the owner's slot 0. Both
        // links are needed: p_map is read through the owner, and notifications travel along the
        // reference.
        owner->ReplaceReference(kBlockRef, new IParamBlock2(&testDesc, owner));
        pb = owner->pblock;
    }
    // Deleting the owner has to release the block and, through both, the maps still held; a map
    // left over shows up in the count. The current time belongs to the shared interface rather
    // than the fixture, so it is put back to 0 for the next test.
    void TearDown() override {
        owner->DeleteMe();
        EXPECT_EQ(liveMaps, 0);
        GetCOREInterface()->SetTime(0);
    }

    Owner* owner = nullptr;
    IParamBlock2* pb = nullptr;
};

TEST_F(ParamBlockTest, DescriptionLookups) {
    EXPECT_EQ(testDesc.Count(), 15);
    EXPECT_EQ(testDesc.IDtoIndex(p_angle), 6);
    // Each lookup has its own answer for an unknown ID: -1 for an index, null for a pointer, and
    // for GetParamDef, whose result is used as an object, a definition whose id is -1.
    EXPECT_EQ(testDesc.IDtoIndex(99), -1);
    EXPECT_EQ(testDesc.IndextoID(3), p_color);
    ASSERT_NE(testDesc.FindParamDefByName("submaps"), nullptr);
    EXPECT_EQ(testDesc.FindParamDefByName("submaps")->id, p_submaps);
    EXPECT_EQ(testDesc.FindParamDefByName("nope"), nullptr);
    EXPECT_EQ(testDesc.FindParamDef(99), nullptr);
    EXPECT_EQ(testDesc.GetParamDef(99).id, -1);
    const ParamDef& size = testDesc.GetParamDef(p_size);
    EXPECT_TRUE(size.hasRange);
    EXPECT_EQ(size.rangeHigh, 1e6f);
    EXPECT_EQ(testDesc.GetParamDef(p_map).refno, kMapRef);
    EXPECT_TRUE(testDesc.GetParamDef(p_map).flags & P_OWNERS_REF);
    // Defaults written as int literals take the parameter's type.
    EXPECT_EQ(testDesc.GetParamDef(p_scale).defaultValue.type, TYPE_FLOAT);
    EXPECT_EQ(testDesc.GetParamDef(p_scale).defaultValue.f, 2.0f);
    EXPECT_EQ(testDesc.GetParamDef(p_flags).defaultValue.type, TYPE_BOOL);
}

TEST_F(ParamBlockTest, NewBlockHoldsTheDefaultsForever) {
    Interval iv = FOREVER;
    float f = 0;
    // Read at time 100 rather than 0: a parameter without keys gives the same value at both and
    // leaves the interval infinite.
    EXPECT_TRUE(pb->GetValue(p_size, 100, f, iv));
    EXPECT_EQ(f, 25.0f);
    EXPECT_EQ(pb->GetInt(p_levels), 3);
    EXPECT_EQ(pb->GetInt(p_enabled), 1);
    EXPECT_EQ(pb->GetColor(p_color), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(pb->GetAColor(p_tint), AColor(0.5f, 0.6f, 0.7f, 0.25f));
    EXPECT_EQ(pb->GetPoint3(p_offset), Point3(1, 2, 3));
    EXPECT_EQ(pb->GetFloat(p_angle), 0.5f);
    EXPECT_STREQ(pb->GetStr(p_pattern), "0, 1, 1");
    EXPECT_EQ(pb->GetTexmap(p_map), nullptr);
    EXPECT_EQ(pb->GetReferenceTarget(p_extra), nullptr);
    EXPECT_EQ(pb->Count(p_positions), 2);
    EXPECT_EQ(pb->GetFloat(p_positions, 0, 1), 0.5f);
    // An empty table, so p_submaps adds no references to a new block.
    EXPECT_EQ(pb->Count(p_submaps), 0);
    EXPECT_EQ(pb->GetInt(p_seed), 7);
    EXPECT_EQ(pb->GetFloat(p_scale), 2.0f);
    EXPECT_TRUE(iv.IsInfinite());
    // -1 because the block has not yet announced a change; filling in the defaults does not count
    // as one.
    EXPECT_EQ(pb->LastNotifyParamID(), -1);
    EXPECT_EQ(pb->ID(), 1);
    EXPECT_EQ(pb->GetOwner(), owner);
}

TEST_F(ParamBlockTest, NaturalConversionsAndWrongTypes) {
    // 4 rather than 1, so that the bool read below shows that a nonzero int counts as true.
    pb->SetValue(p_levels, 0, 4);
    bool b = false;
    int i = 0;
    float f = -1;
    Interval iv = FOREVER;
    EXPECT_TRUE(pb->GetValue(p_levels, 0, b, iv));
    EXPECT_TRUE(b);
    EXPECT_TRUE(pb->GetValue(p_enabled, 0, i, iv));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(pb->GetValue(p_angle, 0, f, iv));
    EXPECT_EQ(f, 0.5f);

    Color c;
    AColor ac;
    Point3 p;
    EXPECT_TRUE(pb->GetValue(p_offset, 0, c, iv));
    EXPECT_EQ(c, Color(1, 2, 3));
    EXPECT_TRUE(pb->GetValue(p_color, 0, ac, iv));
    // A colour without alpha reads as opaque, so alpha is 1. In the other direction, p_tint read
    // as a Color just loses its 0.25.
    EXPECT_EQ(ac, AColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_TRUE(pb->GetValue(p_tint, 0, c, iv));
    EXPECT_EQ(c, Color(0.5f, 0.6f, 0.7f));
    EXPECT_TRUE(pb->GetValue(p_color, 0, p, iv));
    EXPECT_EQ(p, Point3(0.1f, 0.2f, 0.3f));

    // Wrong types, unknown IDs and table indices out of range fail and leave v alone.
    f = -1;
    // Int and bool convert into each other, but int and float do not, in either direction; the
    // same holds for SetValue with 1.5f further down.
    EXPECT_FALSE(pb->GetValue(p_levels, 0, f, iv));
    EXPECT_FALSE(pb->GetValue(p_color, 0, f, iv));
    EXPECT_FALSE(pb->GetValue(99, 0, f, iv));
    // The table has two entries, so 0 and 1 are valid and 2 is the first index past the end. A
    // parameter that is not a table refuses index 1 as well.
    EXPECT_FALSE(pb->GetValue(p_positions, 0, f, iv, 2));
    EXPECT_FALSE(pb->GetValue(p_size, 0, f, iv, 1));
    EXPECT_FALSE(pb->GetValue(p_positions, 0, f, iv, -1));
    EXPECT_EQ(f, -1.0f);
    i = -1;
    EXPECT_FALSE(pb->GetValue(p_size, 0, i, iv));
    EXPECT_EQ(i, -1);
    const char* s = nullptr;
    EXPECT_FALSE(pb->GetValue(p_size, 0, s, iv));
    Texmap* m = nullptr;
    EXPECT_FALSE(pb->GetValue(p_size, 0, m, iv));
    // Neither the reads of constant values nor the failed reads narrowed the interval, which was
    // shared by all of them.
    EXPECT_TRUE(iv.IsInfinite());

    EXPECT_FALSE(pb->SetValue(p_size, 0, "text"));
    EXPECT_FALSE(pb->SetValue(p_pattern, 0, 1.0f));
    EXPECT_FALSE(pb->SetValue(p_levels, 0, 1.5f));
    EXPECT_FALSE(pb->SetValue(99, 0, 1.0f));
    EXPECT_FALSE(pb->SetValue(p_positions, 0, 1.0f, 5));
    // A refused SetValue leaves the stored value as it was.
    EXPECT_EQ(pb->GetFloat(p_size), 25.0f);

    // Setting stores the parameter's own type: an int into a bool is 0 or 1.
    EXPECT_TRUE(pb->SetValue(p_enabled, 0, 5));
    EXPECT_EQ(pb->GetInt(p_enabled), 1);
    EXPECT_TRUE(pb->SetValue(p_color, 0, AColor(0.9f, 0.8f, 0.7f, 0.1f)));
    // The 0.1 alpha is lost when stored in a colour parameter, and reading it back supplies 1.
    EXPECT_EQ(pb->GetAColor(p_color), AColor(0.9f, 0.8f, 0.7f, 1.0f));
    EXPECT_TRUE(pb->SetValue(p_offset, 0, Color(4, 5, 6)));
    EXPECT_EQ(pb->GetPoint3(p_offset), Point3(4, 5, 6));
}

TEST_F(ParamBlockTest, EverySetValueNotifiesTheOwnerWithTheParameter) {
    struct Case {
        ParamID id;
        ParamValue v;
    };
    const Case cases[] = {
        {p_size, ParamValue::ofFloat(3.5f)},
        {p_levels, ParamValue::ofInt(8)},
        {p_enabled, ParamValue::ofBool(false)},
        {p_color, ParamValue::ofColor(Color(1, 0, 0))},
        {p_pattern, ParamValue::ofString("0, 2, 2")},
        {p_positions, ParamValue::ofFloat(0.25f)},
    };
    // The list is cleared before each set so that exactly one message per SetParamValue can be
    // checked, along with its sender and parameter.
    for (const Case& c : cases) {
        owner->heard.clear();
        EXPECT_TRUE(pb->SetParamValue(c.id, 0, c.v)) << c.id;
        ASSERT_EQ(owner->heard.size(), 1u) << c.id;
        EXPECT_EQ(owner->heard[0].message, REFMSG_CHANGE);
        EXPECT_EQ(owner->heard[0].from, pb);
        EXPECT_EQ(owner->heard[0].param, c.id);
        EXPECT_EQ(pb->LastNotifyParamID(), c.id);
        ParamValue back;
        Interval iv = FOREVER;
        ASSERT_TRUE(pb->GetParamValue(c.id, 0, back, iv));
        // p_positions has a table type, but a single entry comes back with the element type, hence
        // baseType.
        EXPECT_EQ(back.type, baseType(testDesc.GetParamDef(c.id).type));
        // The float, int, colour and string fields are compared whatever the type, so those that a
        // type does not use must match as well.
        EXPECT_EQ(back.f, c.v.f);
        EXPECT_EQ(back.i, c.v.i);
        EXPECT_EQ(back.c, c.v.c);
        EXPECT_EQ(back.s, c.v.s);
    }
    EXPECT_STREQ(pb->GetStr(p_pattern), "0, 2, 2");
}

TEST_F(ParamBlockTest, OwnersRefMapLivesInTheOwnersSlot) {
    auto* m = new FakeMap();
    ASSERT_TRUE(pb->SetValue(p_map, 0, m));
    EXPECT_EQ(owner->map, m);
    EXPECT_EQ(pb->GetTexmap(p_map), m);
    // The owner is the map's sole dependent. If the block held a reference too, the map would
    // outlive its removal from the owner's slot.
    ASSERT_EQ(m->Dependents().size(), 1u);
    EXPECT_EQ(m->Dependents()[0], owner);
    EXPECT_EQ(pb->NumRefs(), 1);  // only p_extra; the table is empty

    // The owner's slot is the value.
    auto* other = new FakeMap();
    // The slot is changed without going through the block. The first map loses its last dependent
    // and is deleted, which leaves one of the two alive, and the block must answer with the new
    // one because it keeps no copy.
    owner->ReplaceReference(kMapRef, other);
    EXPECT_EQ(liveMaps, 1);
    EXPECT_EQ(pb->GetTexmap(p_map), other);

    EXPECT_TRUE(pb->SetValue(p_map, 0, static_cast<Texmap*>(nullptr)));
    EXPECT_EQ(owner->map, nullptr);
    EXPECT_EQ(liveMaps, 0);
}

TEST_F(ParamBlockTest, OtherReferencesAreTheBlocksOwn) {
    auto* t = new Thing();
    ASSERT_TRUE(pb->SetValue(p_extra, 0, static_cast<ReferenceTarget*>(t)));
    EXPECT_EQ(pb->GetReferenceTarget(p_extra), t);
    // p_extra holds a Thing, so asking for it as a texture map gives null instead of a pointer of
    // the wrong type.
    EXPECT_EQ(pb->GetTexmap(p_extra), nullptr);
    ASSERT_EQ(t->Dependents().size(), 1u);
    EXPECT_EQ(t->Dependents()[0], pb);

    // A texture-map table: references numbered after p_extra, in table order.
    auto* a = new FakeMap();
    auto* b = new FakeMap();
    // Append returns the new count. The two entries start as null and are filled by index below.
    EXPECT_EQ(pb->Append(p_submaps, 2), 2);
    pb->SetValue(p_submaps, 0, a, 0);
    pb->SetValue(p_submaps, 0, b, 1);
    EXPECT_EQ(pb->GetTexmap(p_submaps, 0, 0), a);
    // One reference for p_extra plus one for each of the two table entries. p_map is not counted
    // because it belongs to the owner.
    ASSERT_EQ(pb->NumRefs(), 3);
    EXPECT_EQ(pb->GetReference(0), t);
    EXPECT_EQ(pb->GetReference(1), a);
    EXPECT_EQ(pb->GetReference(2), b);
    EXPECT_EQ(pb->GetReference(3), nullptr);

    // Removing an entry releases its map; the one after it moves down a number.
    EXPECT_EQ(pb->Delete(p_submaps, 0), 1);
    // Two maps were made and the deleted entry held the last reference to the first one.
    EXPECT_EQ(liveMaps, 1);
    EXPECT_EQ(pb->GetReference(1), b);
    EXPECT_EQ(pb->GetTexmap(p_submaps, 0, 0), b);
}

TEST_F(ParamBlockTest, NonTexmapTargetIsRefusedByATexmapParameter) {
    auto* t = new Thing();
    // The entry must exist first; otherwise the refusal below could come from the index being out
    // of range instead of the type.
    pb->Append(p_submaps);
    owner->heard.clear();
    EXPECT_FALSE(pb->SetValue(p_submaps, 0, static_cast<ReferenceTarget*>(t), 0));
    EXPECT_FALSE(pb->SetValue(p_map, 0, static_cast<ReferenceTarget*>(t)));
    // A refusal must have no side effects: the target gains no dependent and the owner hears
    // nothing.
    EXPECT_TRUE(t->Dependents().empty());
    EXPECT_TRUE(owner->heard.empty());
    // Nothing took a reference to it, so the test still owns it and deletes it directly.
    delete t;
}

TEST_F(ParamBlockTest, ChangesAndDeletionOfHeldMapsReachTheOwner) {
    auto* a = new FakeMap();
    auto* b = new FakeMap();
    pb->Append(p_submaps, 2);
    pb->SetValue(p_submaps, 0, a, 0);
    pb->SetValue(p_submaps, 0, b, 1);
    // Makes p_levels the last parameter announced. The p_submaps seen below can then only come
    // from the block finding which parameter holds the changed map.
    pb->SetValue(p_levels, 0, 1);

    owner->heard.clear();
    b->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    ASSERT_EQ(owner->heard.size(), 1u);
    // The owner hears from the block, not from the map: the block receives the map's message and
    // passes on its own.
    EXPECT_EQ(owner->heard[0].from, pb);
    EXPECT_EQ(owner->heard[0].param, p_submaps);

    owner->heard.clear();
    a->DeleteMe();
    // The deleted map's entry becomes null but stays in the table, so the other map keeps index 1.
    // This differs from Delete, which closes the gap.
    EXPECT_EQ(pb->Count(p_submaps), 2);
    EXPECT_EQ(pb->GetTexmap(p_submaps, 0, 0), nullptr);
    EXPECT_EQ(pb->GetTexmap(p_submaps, 0, 1), b);
    ASSERT_EQ(owner->heard.size(), 1u);
    EXPECT_EQ(owner->heard[0].message, REFMSG_CHANGE);
    EXPECT_EQ(owner->heard[0].param, p_submaps);
}

TEST_F(ParamBlockTest, TableOperations) {
    // Reads the whole table at time 0, so each operation can be checked against the full expected
    // contents, order included.
    auto values = [&] {
        std::vector<float> v;
        for (int k = 0; k < pb->Count(p_positions); ++k) v.push_back(pb->GetFloat(p_positions, 0, k));
        return v;
    };
    pb->SetValue(p_positions, 0, 0.0f, 0);
    pb->SetValue(p_positions, 0, 1.0f, 1);
    // New entries take the default of 0.5 and not the value of a neighbour.
    EXPECT_EQ(pb->Append(p_positions, 1), 3);
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 1.0f, 0.5f}));
    pb->SetValue(p_positions, 0, 0.75f, 2);
    // Two defaults go in before index 1, pushing 1.0 and 0.75 to indices 3 and 4. The Delete that
    // follows removes indices 2 and 3, which are one of those defaults and the 1.0.
    EXPECT_EQ(pb->Insert(p_positions, 1, 2), 5);
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 0.5f, 0.5f, 1.0f, 0.75f}));
    EXPECT_EQ(pb->Delete(p_positions, 2, 2), 3);
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 0.5f, 0.75f}));

    // Starts and counts beyond the table are limited to it.
    EXPECT_EQ(pb->Insert(p_positions, 10), 4);
    EXPECT_EQ(values().back(), 0.5f);
    // Only index 3 exists from the start position on, so the count of 10 removes one entry.
    EXPECT_EQ(pb->Delete(p_positions, 3, 10), 3);
    EXPECT_EQ(pb->Insert(p_positions, -4), 4);
    EXPECT_EQ(values().front(), 0.5f);
    // A count of 0 removes nothing and still returns the table's length.
    EXPECT_EQ(pb->Delete(p_positions, -1, 0), 4);

    pb->SetCount(p_positions, 6);
    // Growing from 4 to 6 keeps the existing entries and fills the end with defaults.
    EXPECT_EQ(values(), (std::vector<float>{0.5f, 0.0f, 0.5f, 0.75f, 0.5f, 0.5f}));
    pb->SetCount(p_positions, 1);
    EXPECT_EQ(values(), (std::vector<float>{0.5f}));
    pb->SetCount(p_positions, -3);
    // A negative count empties the table.
    EXPECT_EQ(pb->Count(p_positions), 0);

    owner->heard.clear();
    pb->Append(p_flags);
    ASSERT_EQ(owner->heard.size(), 1u);
    EXPECT_EQ(owner->heard[0].param, p_flags);
    EXPECT_EQ(pb->GetInt(p_flags, 0, 1), 1);

    // Tables only.
    EXPECT_EQ(pb->Count(p_size), 0);
    EXPECT_EQ(pb->Append(p_size), -1);
    EXPECT_EQ(pb->Insert(99, 0), -1);
    EXPECT_EQ(pb->Delete(p_size, 0), -1);
    EXPECT_EQ(pb->Count(99), 0);
}

// Keys and what GetValue answers around them.
struct Probe {
    TimeValue t;
    float value;
    // What FOREVER is narrowed to by the read.
    Interval valid;
};

TEST_F(ParamBlockTest, FloatKeysInterpolateLinearlyWithNarrowedValidity) {
    {
        // SetValue makes keys only while animate is on. The inner scope ends the guard before the
        // values are read.
        AnimateGuard animate(true);
        pb->SetValue(p_size, 0, 0.0f);
        pb->SetValue(p_size, 100, 10.0f);
        pb->SetValue(p_size, 300, 30.0f);
    }
    EXPECT_EQ(pb->NumKeys(p_size), 3);
    // Between keys the value changes at each tick, so it is valid for that instant alone, as it is
    // on the middle key. Up to the first key and from the last one on it is constant, and the
    // interval is open to infinity on that side. At 200 the value is halfway from 10 to 30, which
    // is 20.
    const Probe probes[] = {
        {-50, 0.0f, Interval(TIME_NegInfinity, 0)},
        {0, 0.0f, Interval(TIME_NegInfinity, 0)},
        {50, 5.0f, Interval(50, 50)},
        {100, 10.0f, Interval(100, 100)},
        {200, 20.0f, Interval(200, 200)},
        {300, 30.0f, Interval(300, TIME_PosInfinity)},
        {1000, 30.0f, Interval(300, TIME_PosInfinity)},
    };
    for (const Probe& p : probes) {
        Interval iv = FOREVER;
        float f = -1;
        ASSERT_TRUE(pb->GetValue(p_size, p.t, f, iv));
        EXPECT_FLOAT_EQ(f, p.value) << p.t;
        EXPECT_EQ(iv, p.valid) << p.t << ": " << iv.Start() << ", " << iv.End();
    }
    // The answer narrows the interval it is given; it never widens it.
    Interval iv(10, 60);
    float f;
    pb->GetValue(p_size, -50, f, iv);
    // The intersection of 10..60 with the time up to 0 takes the later start, 10, and the earlier
    // end, 0. An end before the start is how an empty interval looks.
    EXPECT_EQ(iv, Interval(10, 0));
    EXPECT_TRUE(iv.Empty());

    // A key set at a keyed time replaces that key.
    {
        AnimateGuard animate(true);
        pb->SetValue(p_size, 100, 20.0f);
    }
    EXPECT_EQ(pb->NumKeys(p_size), 3);
    // Halfway between 0 at time 0 and the replaced 20 at time 100; with the old key it would be 5.
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 50), 10.0f);
    auto keys = pb->GetKeys(p_size);
    ASSERT_EQ(keys.size(), 3u);
    // Keys come back in time order, so index 1 is the middle one.
    EXPECT_EQ(keys[1].first, 100);
    EXPECT_EQ(keys[1].second.f, 20.0f);
}

TEST_F(ParamBlockTest, ColourAndPointKeysInterpolateLinearly) {
    {
        AnimateGuard animate(true);
        pb->SetValue(p_color, 0, Color(0, 0, 0));
        pb->SetValue(p_color, 200, Color(1, 0.5f, 0.25f));
        pb->SetValue(p_tint, 0, AColor(0, 0, 0, 0));
        pb->SetValue(p_tint, 200, AColor(1, 1, 1, 1));
        pb->SetValue(p_offset, 100, Point3(-2, 0, 2));
        pb->SetValue(p_offset, 200, Point3(2, 4, 6));
    }
    Interval iv = FOREVER;
    Color c;
    ASSERT_TRUE(pb->GetValue(p_color, 50, c, iv));
    // Time 50 is a quarter of the way from 0 to 200, so each channel is a quarter of the second
    // key's.
    EXPECT_FLOAT_EQ(c.r, 0.25f);
    EXPECT_FLOAT_EQ(c.g, 0.125f);
    EXPECT_FLOAT_EQ(c.b, 0.0625f);
    EXPECT_EQ(iv, Interval(50, 50));
    // Alpha is 1 between keys too, as a colour parameter has none to interpolate.
    EXPECT_EQ(pb->GetAColor(p_color, 50).a, 1.0f);
    AColor a = pb->GetAColor(p_tint, 150);
    EXPECT_FLOAT_EQ(a.r, 0.75f);
    // Where the parameter has an alpha, it is interpolated like the other channels.
    EXPECT_FLOAT_EQ(a.a, 0.75f);
    Point3 p = pb->GetPoint3(p_offset, 125);
    // Time 125 is a quarter of the way from 100 to 200: -2 + 0.25 * 4 = -1 for x, and likewise 1
    // and 3 for y and z.
    EXPECT_FLOAT_EQ(p.x, -1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    EXPECT_EQ(pb->GetPoint3(p_offset, 0), Point3(-2, 0, 2));
}

TEST_F(ParamBlockTest, IntAndBoolKeysStep) {
    {
        AnimateGuard animate(true);
        pb->SetValue(p_levels, 0, 1);
        pb->SetValue(p_levels, 100, 5);
        pb->SetValue(p_levels, 200, 9);
        pb->SetValue(p_enabled, 100, false);
        pb->SetValue(p_enabled, 200, true);
    }
    struct IntProbe {
        TimeValue t;
        int value;
        Interval valid;
    };
    // A step holds from its key to the tick before the next one. Intervals include both ends, so
    // the key at 0 is valid to 99. Before the first key the first value already applies, and that
    // interval includes the key's own time.
    const IntProbe probes[] = {
        {-5, 1, Interval(TIME_NegInfinity, 0)},
        {0, 1, Interval(0, 99)},
        {99, 1, Interval(0, 99)},
        {150, 5, Interval(100, 199)},
        {200, 9, Interval(200, TIME_PosInfinity)},
        {250, 9, Interval(200, TIME_PosInfinity)},
    };
    for (const IntProbe& p : probes) {
        Interval iv = FOREVER;
        int v = -1;
        ASSERT_TRUE(pb->GetValue(p_levels, p.t, v, iv));
        EXPECT_EQ(v, p.value) << p.t;
        EXPECT_EQ(iv, p.valid) << p.t << ": " << iv.Start() << ", " << iv.End();
    }
    Interval iv = FOREVER;
    bool b = true;
    // The last tick before the key at 200, where the value from the key at 100 still holds.
    ASSERT_TRUE(pb->GetValue(p_enabled, 199, b, iv));
    EXPECT_FALSE(b);
    EXPECT_EQ(iv, Interval(100, 199));
    EXPECT_TRUE(pb->GetInt(p_enabled, 200));
}

TEST_F(ParamBlockTest, NonAnimatableParameterTakesNoKey) {
    // On for the whole test: even with animate on, these parameters take a plain value.
    AnimateGuard animate(true);
    pb->SetValue(p_seed, 100, 12);
    pb->SetValue(p_pattern, 100, "1, 1, 1");
    EXPECT_EQ(pb->NumKeys(p_seed), 0);
    EXPECT_EQ(pb->NumKeys(p_pattern), 0);
    Interval iv = FOREVER;
    int v;
    pb->GetValue(p_seed, 0, v, iv);
    // Set at time 100 but read at 0: without a key the new value applies at all times.
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(iv.IsInfinite());
}

TEST_F(ParamBlockTest, SettingAKeyedValueWithoutAnimateMovesAllKeys) {
    {
        AnimateGuard animate(true);
        pb->SetValue(p_size, 0, 0.0f);
        pb->SetValue(p_size, 100, 10.0f);
        pb->SetValue(p_levels, 0, 1);
        pb->SetValue(p_levels, 100, 5);
        pb->SetValue(p_color, 0, Color(0, 0, 0));
        pb->SetValue(p_color, 100, Color(1, 1, 1));
        pb->SetValue(p_enabled, 0, false);
        pb->SetValue(p_enabled, 100, true);
    }
    // The rest depends on animate being off; with it on, each SetValue would add or replace a key
    // instead of moving them all.
    ASSERT_FALSE(GetCOREInterface()->AnimateOn());
    pb->SetValue(p_size, 50, 7.0f);  // was 5 at 50: every key +2
    auto keys = pb->GetKeys(p_size);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FLOAT_EQ(keys[0].second.f, 2.0f);
    EXPECT_FLOAT_EQ(keys[1].second.f, 12.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 50), 7.0f);

    // The offset is measured against the value at the time given, even past the last key: 8 - 5 =
    // 3, so 1 becomes 4 and 5 becomes 8.
    pb->SetValue(p_levels, 150, 8);  // was 5 after the last key: every key +3
    EXPECT_EQ(pb->GetInt(p_levels, 0), 4);
    EXPECT_EQ(pb->GetInt(p_levels, 100), 8);

    // The colour at 50 was 0.5 in each channel, so only red moves, by 0.25. The last key's red
    // goes to 1.25 and is not limited to 1.
    pb->SetValue(p_color, 50, Color(0.75f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(pb->GetColor(p_color, 0).r, 0.25f);
    EXPECT_FLOAT_EQ(pb->GetColor(p_color, 0).g, 0.0f);
    EXPECT_FLOAT_EQ(pb->GetColor(p_color, 100).r, 1.25f);

    // A bool cannot be moved: the key at t is set instead.
    pb->SetValue(p_enabled, 50, true);
    // The keys at 0 and 100 stay, and a third one is made at 50.
    EXPECT_EQ(pb->NumKeys(p_enabled), 3);
    EXPECT_EQ(pb->GetInt(p_enabled, 0), 0);
    EXPECT_EQ(pb->GetInt(p_enabled, 50), 1);
}

TEST_F(ParamBlockTest, DeleteKeysKeepsTheValueAtTheCurrentTime) {
    {
        AnimateGuard animate(true);
        pb->SetValue(p_size, 0, 0.0f);
        pb->SetValue(p_size, 100, 10.0f);
    }
    // DeleteKeys is given no time and uses the interface's current one. At 25 the value is 2.5,
    // which then holds at all times, as the read at 1000 shows.
    GetCOREInterface()->SetTime(25);
    owner->heard.clear();
    pb->DeleteKeys(p_size);
    EXPECT_FALSE(pb->IsAnimated(p_size));
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 1000), 2.5f);
    EXPECT_EQ(owner->heard.size(), 1u);
}

TEST_F(ParamBlockTest, ResetAllRestoresDefaultsAndReleasesTheBlocksReferences) {
    auto* m = new FakeMap();
    auto* t = new Thing();
    pb->SetValue(p_map, 0, m);
    pb->SetValue(p_extra, 0, static_cast<ReferenceTarget*>(t));
    pb->Append(p_submaps);
    pb->SetValue(p_submaps, 0, new FakeMap(), 0);
    pb->SetCount(p_positions, 5);
    pb->SetValue(p_pattern, 0, "x");
    {
        AnimateGuard animate(true);
        pb->SetValue(p_size, 10, 1.0f);
        pb->SetValue(p_size, 20, 2.0f);
    }
    // The setup above sent messages of its own; clearing them leaves just those of ResetAll.
    owner->heard.clear();
    pb->ResetAll();
    EXPECT_EQ(pb->GetFloat(p_size, 15), 25.0f);
    EXPECT_EQ(pb->NumKeys(p_size), 0);
    EXPECT_STREQ(pb->GetStr(p_pattern), "0, 1, 1");
    EXPECT_EQ(pb->Count(p_positions), 2);
    EXPECT_EQ(pb->Count(p_submaps), 0);
    EXPECT_EQ(pb->GetReferenceTarget(p_extra), nullptr);
    // p_extra keeps its reference number while null; only the table entry is gone.
    EXPECT_EQ(pb->NumRefs(), 1);
    EXPECT_EQ(liveMaps, 1);  // the owner's map is the owner's business
    EXPECT_EQ(pb->GetTexmap(p_map), m);
    ASSERT_EQ(owner->heard.size(), 1u);
    // One message covers the whole reset, and -1 says that it concerns no single parameter.
    EXPECT_EQ(owner->heard[0].param, -1);

    pb->SetValue(p_levels, 0, 9);
    pb->SetValue(p_positions, 0, 0.1f, 1);
    pb->Reset(p_levels);
    // Resets one table entry, chosen by index, and leaves the table's length alone.
    pb->Reset(p_positions, 1);
    EXPECT_EQ(pb->GetInt(p_levels), 3);
    EXPECT_EQ(pb->GetFloat(p_positions, 0, 1), 0.5f);
}

TEST_F(ParamBlockTest, CloneCopiesValuesKeysAndTheBlocksReferencesThroughTheRemap) {
    auto* shared = new FakeMap();
    // The same map goes into entries 0 and 2 and entry 1 stays null, to check both sharing and
    // gaps in the copy.
    pb->Append(p_submaps, 3);
    pb->SetValue(p_submaps, 0, shared, 0);
    pb->SetValue(p_submaps, 0, shared, 2);
    pb->SetValue(p_extra, 0, static_cast<ReferenceTarget*>(new Thing()));
    pb->SetValue(p_map, 0, new FakeMap());
    pb->SetValue(p_pattern, 0, "a, b");
    pb->SetCount(p_positions, 3);
    pb->SetValue(p_positions, 0, 0.9f, 2);
    {
        AnimateGuard animate(true);
        pb->SetValue(p_size, 0, 1.0f);
        pb->SetValue(p_size, 100, 3.0f);
    }

    auto* owner2 = new Owner();
    RemapDir remap;
    // CloneRef is given only the old block, so the copy cannot learn of owner2 there; it must name
    // owner2 as its owner once it sits in that owner's slot.
    owner2->ReplaceReference(kBlockRef, remap.CloneRef(pb));
    IParamBlock2* copy = owner2->pblock;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, pb);
    EXPECT_EQ(copy->GetOwner(), owner2);
    EXPECT_EQ(copy->GetDesc(), &testDesc);
    // Midway between the keys 1 and 3, which shows that the keys were copied and not just a
    // current value.
    EXPECT_FLOAT_EQ(copy->GetFloat(p_size, 50), 2.0f);
    EXPECT_EQ(copy->NumKeys(p_size), 2);
    EXPECT_STREQ(copy->GetStr(p_pattern), "a, b");
    EXPECT_EQ(copy->Count(p_positions), 3);
    EXPECT_EQ(copy->GetFloat(p_positions, 0, 2), 0.9f);

    ASSERT_EQ(copy->Count(p_submaps), 3);
    Texmap* m0 = copy->GetTexmap(p_submaps, 0, 0);
    ASSERT_NE(m0, nullptr);
    EXPECT_NE(m0, shared);
    EXPECT_EQ(copy->GetTexmap(p_submaps, 0, 2), m0);  // shared once, cloned once
    EXPECT_EQ(copy->GetTexmap(p_submaps, 0, 1), nullptr);
    ReferenceTarget* extra = copy->GetReferenceTarget(p_extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(extra, pb->GetReferenceTarget(p_extra));
    // One for p_extra and three for the table: the null entry counts as well.
    EXPECT_EQ(copy->NumRefs(), 4);
    // The owner's map is not the block's to clone: the copy reads its own owner's slot.
    EXPECT_EQ(copy->GetTexmap(p_map), nullptr);
    // The shared map, its single clone and the first owner's map.
    EXPECT_EQ(liveMaps, 3);
    EXPECT_EQ(copy->LastNotifyParamID(), -1);

    owner2->DeleteMe();
    // Deleting the second owner releases the copy and its cloned map, and the two maps of the
    // original remain.
    EXPECT_EQ(liveMaps, 2);
}

TEST_F(ParamBlockTest, BlockWithoutOwnerAnswersNoOwnersMap) {
    auto* loose = new IParamBlock2(&testDesc, nullptr);
    EXPECT_EQ(loose->GetTexmap(p_map), nullptr);
    // Without an owner there is no slot to write to, so setting fails even for null.
    EXPECT_FALSE(loose->SetValue(p_map, 0, static_cast<Texmap*>(nullptr)));
    // No owner holds this block, so the test deletes it itself.
    delete loose;
}

TEST_F(ParamBlockTest, ConcurrentReadsAgreeWithASingleThread) {
    {
        AnimateGuard animate(true);
        for (int k = 0; k <= 10; ++k) {
            pb->SetValue(p_size, k * 100, static_cast<float>(k * k));
            pb->SetValue(p_levels, k * 100, k);
            pb->SetValue(p_color, k * 100, Color(k * 0.1f, 0, 1));
        }
    }
    // Reduces many reads to one number that depends on the values and on the validity. Times run
    // past the last key at 1000, so the constant part is read too. One interval goes through all
    // three reads and ends as their intersection, whose start enters the sum with a small weight.
    auto sum = [&](int phase) {
        double s = 0;
        for (int t = phase; t < 1200; t += 7) {
            Interval iv = FOREVER;
            float f;
            int i;
            Color c;
            pb->GetValue(p_size, t, f, iv);
            pb->GetValue(p_levels, t, i, iv);
            pb->GetValue(p_color, t, c, iv);
            s += f + i + c.r + iv.Start() * 1e-6;
        }
        return s;
    };
    std::vector<double> expected, got(8);
    // Computed before any thread starts, as the reference. The results vector already has its full
    // size, so the threads never cause it to grow.
    for (int k = 0; k < 8; ++k) expected.push_back(sum(k));
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Each thread has its own copy of k and writes only to its own element, so the block
            // is the only thing they share, and they only read it. Repeating gives the threads
            // time to overlap.
            for (int rep = 0; rep < 50; ++rep) got[k] = sum(k);
        });
    for (std::thread& th : threads) th.join();
    // Exact comparison of doubles is right here, because both sides add the same terms in the same
    // order.
    EXPECT_EQ(got, expected);
}

}  // namespace
