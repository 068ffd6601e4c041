// The wood map's persistent interface and lifecycle: class descriptor, block descriptions,
// references, sub-animatables and sub-maps, reset, update and validity, notifications, the
// viewport image and cloning.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/core.h"
#include "host/curve_control.h"
#include "host/texture_output.h"
#include "maps/wood/VarnexWood.h"
#include "tests/common/fake_sc.h"
#include "tests/wood_map/wood_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using woodtest::ConstMap;
using woodtest::WoodHandle;

TEST(WoodMapClass, DescriptorAnswers) {
    woodtest::attachedModule();
    ClassDesc2* cd = GetVarnexWoodDesc();
    maptest::expectTexmapDescriptor(cd, "VarnexWood", Class_ID(0x2BF7396B, 0x783D8F00), woodtest::attachedModule());

    ASSERT_EQ(cd->NumParamBlockDescs(), 4);
    // The second number in a row is the reference slot that owns the block.
    // ReferencesSubAnimsBlocksAndSlots finds the same blocks at 0, 1, 24 and 26 on a live map.
    maptest::expectBlockDescs(cd, {{0, 0, 112, "Mapping", true},
                                   {1, 1, 102, "Parameters", false},
                                   {2, 24, 104, "Curve parameters", true},
                                   {3, 26, 105, "Map parameters", true}});
    const ParamBlockDesc2& mapping = woodMappingDesc();
    EXPECT_EQ(mapping.GetParamDef(xyz_map).defaultValue.i, XYZ_OBJECT);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) EXPECT_EQ(mapping.GetParamDef(id).defaultValue.i, XYZ_CONTINUE);
    // The curve control is held by a parameter of the curve block, yet it has its own reference
    // slot on the map, so the parameter's refno must agree with that slot.
    EXPECT_EQ(woodCurveDesc().GetParamDef(curveblock::curveControl).refno, woodref::curveControl);
}

// One row of the main block as the scene file and the rollout see it.
struct MainRow {
    // Equals the row's position in kMainRows, because the description test pairs rows with
    // parameters by index and the reset test writes by this id.
    ParamID id;
    const char* name;
    int type;
    bool animatable;
    const char* label;
    // One float serves float, int and bool rows; readers cast it back, which is exact for the
    // small whole numbers used. Colour, map and reference rows hold a 0 that says nothing about
    // their default, so colours are compared separately.
    float def;
    float lo, hi;  // lo > hi: no range
    ControlType ctrl;
    // A spinner row names two controls, the edit field and the spinner. Rows with a single control
    // leave the second at 0, and the output row, which has no control, leaves both at 0.
    int ctrl0, ctrl1;
};

// A float holds this whole number exactly, so it can also stand as the upper limit of the integer
// samples row.
constexpr float kBig = 1000000.0f;
// Kept in id order without gaps, 0 to 33. A new parameter needs its row at the matching position
// and a new count in the test below.
constexpr MainRow kMainRows[] = {
    {0, "woodType", TYPE_INT, false, "Wood type", 0, 1, 0, TYPE_INTLISTBOX, 1016, 0},
    {1, "size", TYPE_FLOAT, true, "Wood size", 3.0f, 0.001f, kBig, TYPE_SPINNER, 1013, 1014},
    {2, "skew", TYPE_FLOAT, true, "Skew", 0.75f, 0, 1, TYPE_SPINNER, 1073, 1074},
    {3, "trunkStr", TYPE_FLOAT, true, "Trunk wobble strength", 1.0f, 0, kBig, TYPE_SPINNER, 1009, 1010},
    {4, "trunkFreq", TYPE_FLOAT, true, "Trunk wobble frequency", 0.04f, 0.001f, kBig, TYPE_SPINNER, 1011, 1012},
    {5, "radialStr", TYPE_FLOAT, true, "Radial noise strength", 0.25f, 0, kBig, TYPE_SPINNER, 1080, 1081},
    {6, "radialFreq", TYPE_FLOAT, true, "Radial noise frequency", 0.1f, 0.001f, kBig, TYPE_SPINNER, 1082, 1083},
    {7, "radialZ", TYPE_FLOAT, true, "Radial noise z", 0.01f, 0, kBig, TYPE_SPINNER, 1088, 1089},
    {8, "angleStr", TYPE_FLOAT, true, "Angular strength", 0.1f, 0, kBig, TYPE_SPINNER, 1084, 1085},
    {9, "angleFreq", TYPE_FLOAT, true, "Angular frequency", 1.0f, 0.001f, kBig, TYPE_SPINNER, 1086, 1087},
    {10, "angleRad", TYPE_FLOAT, true, "Angular radius", 15.0f, 0.001f, kBig, TYPE_SPINNER, 1094, 1095},
    {11, "grainStr", TYPE_FLOAT, true, "Grain amount", 0.2f, 0, kBig, TYPE_SPINNER, 1090, 1091},
    {12, "grainFreq", TYPE_FLOAT, true, "Grain frequency", 5.0f, 0.001f, kBig, TYPE_SPINNER, 1092, 1093},
    {13, "grainLock", TYPE_BOOL, false, "Lock grain", 0, 1, 0, TYPE_CHECKBUTTON, 1646, 0},
    {14, "widthVariation", TYPE_FLOAT, true, "Width variation", 0.5f, 0, kBig, TYPE_SPINNER, 1057, 1058},
    {15, "gainVariation", TYPE_FLOAT, true, "Gain variation", 0.75f, 0, 1, TYPE_SPINNER, 1065, 1066},
    {16, "treshLow", TYPE_FLOAT, true, "Low Threshold", 0.3f, 0, 1, TYPE_SPINNER, 1059, 1060},
    {17, "treshHigh", TYPE_FLOAT, true, "High Threshold", 1.0f, 0, 1, TYPE_SPINNER, 1061, 1062},
    {18, "randomSeed", TYPE_FLOAT, true, "Random seed", 12.345f, 0, kBig, TYPE_SPINNER, 1015, 1017},
    {19, "map4", TYPE_TEXMAP, false, "Distortion map", 0, 1, 0, TYPE_TEXMAPBUTTON, 1053, 0},
    {20, "map5", TYPE_TEXMAP, false, "Distortion strength map", 0, 1, 0, TYPE_TEXMAPBUTTON, 1055, 0},
    {21, "useDistortion", TYPE_BOOL, false, "Use distortion", 0, 1, 0, TYPE_SINGLECHEKBOX, 1643, 0},
    {22, "distortionStr", TYPE_FLOAT, true, "Distortion strength", 0.1f, 0, 1000, TYPE_SPINNER, 1063, 1064},
    {23, "color1", TYPE_RGBA, true, "Color 1", 0, 1, 0, TYPE_COLORSWATCH, 1047, 0},
    {24, "color2", TYPE_RGBA, true, "Color 2", 0, 1, 0, TYPE_COLORSWATCH, 1048, 0},
    {25, "color3", TYPE_RGBA, true, "Color 3", 0, 1, 0, TYPE_COLORSWATCH, 1049, 0},
    {26, "map1", TYPE_TEXMAP, false, "Map 1", 0, 1, 0, TYPE_TEXMAPBUTTON, 1051, 0},
    {27, "map2", TYPE_TEXMAP, false, "Map 2", 0, 1, 0, TYPE_TEXMAPBUTTON, 1052, 0},
    {28, "map3", TYPE_TEXMAP, false, "Map 3", 0, 1, 0, TYPE_TEXMAPBUTTON, 1054, 0},
    {29, "map1Enabled", TYPE_BOOL, false, "Map 1 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1640, 0},
    {30, "map2Enabled", TYPE_BOOL, false, "Map 2 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1641, 0},
    {31, "map3Enabled", TYPE_BOOL, false, "Map 3 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1644, 0},
    {32, "output", TYPE_REFTARG, false, "Output", 0, 1, 0, CTRL_NONE, 0, 0},
    {33, "samples", TYPE_INT, true, "Samples", 4, 1, kBig, TYPE_SPINNER, 1067, 1068},
};

TEST(WoodMapClass, MainBlockDescriptionMatchesTheTable) {
    woodtest::attachedModule();
    const ParamBlockDesc2& d = woodMainDesc();
    // Has to stop the test on a mismatch: the loop runs to d.Count(), and a larger count would
    // index past the end of kMainRows.
    ASSERT_EQ(d.Count(), 34);
    for (int i = 0; i < d.Count(); ++i) {
        const ParamDef& p = d.Params()[i];
        const MainRow& r = kMainRows[i];
        SCOPED_TRACE(r.name);
        maptest::expectParamRow(p, r, GetVarnexWoodDesc());
    }
    // The table has no column for the edit type. Samples is the one integer spinner in it, so its
    // edit type is checked by hand.
    EXPECT_EQ(d.GetParamDef(woodmain::samples).editType, EDITTYPE_INT);
    EXPECT_EQ(d.GetParamDef(woodmain::color1).defaultValue.c.rgb(), Color(0.768f, 0.568f, 0.25f));
    EXPECT_EQ(d.GetParamDef(woodmain::color2).defaultValue.c.rgb(), Color(0.392f, 0.243f, 0.0f));
    EXPECT_EQ(d.GetParamDef(woodmain::color3).defaultValue.c.rgb(), Color(0.549f, 0.337f, 0.0f));

    // Each triple is parameter id, reference number and sub-map slot. A map's reference is its
    // slot plus 2, so map4 (id 19) in slot 3 sits at reference 5. The output object is a reference
    // but no sub-map, hence the slot of -1.
    maptest::expectOwnedRefs(d, {{26, 2, 0}, {27, 3, 1}, {28, 4, 2}, {19, 5, 3}, {20, 6, 4}, {32, 23, -1}});
}

TEST(WoodMapClass, MapParameterBlockHasSixteenMapsAndSwitches) {
    woodtest::attachedModule();
    // Listed rather than computed because the run is broken: entry n is 1639 + n except for n = 3,
    // 4 and 5, which use 1644, 1642 and 1643.
    constexpr int kCheckBoxes[16] = {1640, 1641, 1644, 1642, 1643, 1645, 1646, 1647,
                                     1648, 1649, 1650, 1651, 1652, 1653, 1654, 1655};
    const ParamBlockDesc2& d = woodMapParamsDesc();
    ASSERT_EQ(d.Count(), 32);
    for (int n = 1; n <= 16; ++n) {
        const std::string num = std::to_string(n);
        // Maps and switches alternate in the description, but their ids do not. For n = 3 the map
        // is at index 4 with id 2, and its switch is at index 5 with id 18.
        const ParamDef& map = d.Params()[2 * (n - 1)];
        const ParamDef& on = d.Params()[2 * (n - 1) + 1];
        EXPECT_EQ(map.id, n - 1);
        EXPECT_EQ(map.int_name, "bmap" + num);
        EXPECT_EQ(map.type, TYPE_TEXMAP);
        EXPECT_FALSE(map.flags & P_ANIMATABLE);
        // The sixteen maps fill references 7 to 22, ending just before the output object at 23.
        EXPECT_EQ(map.refno, n + 6);
        // Slots 0 to 4 belong to the maps of the main block, so these run from 5 to 20. The
        // distance of 2 between slot and reference is the same in both blocks.
        EXPECT_EQ(map.subtexno, n + 4);
        EXPECT_EQ(map.ctrlIDs[0], 1032 + n);
        EXPECT_STREQ(GetVarnexWoodDesc()->GetRsrcString(map.local_name), ("Map" + num).c_str());
        EXPECT_EQ(on.id, n + 15);
        EXPECT_EQ(on.int_name, "bmap" + num + "Enabled");
        EXPECT_EQ(on.type, TYPE_BOOL);
        EXPECT_EQ(on.defaultValue.i, 1);
        EXPECT_EQ(on.ctrlType, TYPE_SINGLECHEKBOX);
        EXPECT_EQ(on.ctrlIDs[0], kCheckBoxes[n - 1]);
        EXPECT_STREQ(GetVarnexWoodDesc()->GetRsrcString(on.local_name), ("MapOn" + num).c_str());
    }
}

TEST(WoodMapObject, ReferencesSubAnimsBlocksAndSlots) {
    // The handle has two faces: map-> reaches the VarnexWood object itself, while map. calls the
    // handle's own helpers, such as main() and curve() for the parameter blocks.
    WoodHandle map;
    // The 27 are the mapping and main blocks, 21 sub-maps, the output object, the curve block, the
    // curve control and the map block.
    EXPECT_EQ(map->NumRefs(), 27);
    EXPECT_EQ(map->NumSubs(), 27);
    EXPECT_EQ(map->NumSubTexmaps(), 21);
    EXPECT_EQ(map->NumParamBlocks(), 4);

    EXPECT_EQ(map->GetReference(0), map.mapping());
    EXPECT_EQ(map->GetReference(1), map.main());
    EXPECT_EQ(map->GetReference(23), map->textureOutput());
    EXPECT_EQ(map->GetReference(24), map.curve());
    EXPECT_EQ(map->GetReference(25), map->curveControl());
    EXPECT_EQ(map->GetReference(26), map.maps());
    for (int i = 0; i < 27; ++i) EXPECT_EQ(map->SubAnim(i), map->GetReference(i)) << i;

    // Index order is not id order: the mapping block has id 0 but comes last, so code that walks
    // blocks by index must not take the index for an id.
    const BlockID ids[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(map->GetParamBlock(i)->ID(), ids[i]) << i;
        EXPECT_EQ(map->GetParamBlockByID(ids[i]), map->GetParamBlock(i)) << ids[i];
    }
    EXPECT_EQ(map->GetParamBlock(4), nullptr);
    EXPECT_EQ(map->GetParamBlock(-1), nullptr);
    for (BlockID id : {4, 7, -1}) EXPECT_EQ(map->GetParamBlockByID(id), nullptr) << id;

    struct Name {
        int ref;
        const char* text;
    };
    constexpr Name subs[] = {{0, "Coordinates"}, {1, "Parameters"}, {23, "Output"},
                             {24, "Curve param"}, {25, "Curve control"}, {26, "Map parameters"}};
    for (const Name& s : subs) EXPECT_EQ(map->SubAnimName(s.ref), s.text) << s.ref;

    const char* slots[21] = {"Color 1", "Color 2", "Color 3", "Distortion map", "Distortion strength map",
                             "Map1", "Map2", "Map3", "Map4", "Map5", "Map6", "Map7", "Map8", "Map9", "Map10",
                             "Map11", "Map12", "Map13", "Map14", "Map15", "Map16"};
    for (int i = 0; i < 21; ++i) EXPECT_EQ(map->GetSubTexmapSlotName(i), slots[i]) << i;
    // One past the last slot yields an empty name instead of reading beyond the list.
    EXPECT_EQ(map->GetSubTexmapSlotName(21), "");

    // Sub-map i is reference i + 2 and the parameter of its button.
    for (int i = 0; i < 21; ++i) {
        auto* m = new ConstMap();
        map->SetSubTexmap(i, m);
        EXPECT_EQ(map->GetSubTexmap(i), m) << i;
        EXPECT_EQ(map->GetReference(i + 2), m) << i;
        EXPECT_EQ(map->SubAnimName(i + 2), map->GetSubTexmapTVName(i)) << i;
    }
    // The loop above ties slots to references; these lines tie slots to block parameters,
    // including the step from the main block (slot 4) to the map block (slot 5).
    EXPECT_EQ(map.main()->GetTexmap(woodmain::map3), map->GetSubTexmap(2));
    EXPECT_EQ(map.main()->GetTexmap(woodmain::map4), map->GetSubTexmap(3));
    EXPECT_EQ(map.main()->GetTexmap(woodmain::map5), map->GetSubTexmap(4));
    EXPECT_EQ(map.maps()->GetTexmap(woodmaps::bmap(1)), map->GetSubTexmap(5));
    EXPECT_EQ(map.maps()->GetTexmap(woodmaps::bmap(16)), map->GetSubTexmap(20));
}

TEST(WoodMapObject, SubMapAndParameterChangesEmptyTheValidity) {
    WoodHandle map;
    // Makes the map valid first, so the update after SetSubTexmap can reach the new sub-map only
    // if setting it emptied the validity.
    map.update();
    auto* m = new ConstMap();
    // Slot 7 is bmap 3, the map whose switch is turned off below. Its updates counter is the
    // probe: it rises when the wood map really updates and stays put when the map is still valid.
    map->SetSubTexmap(7, m);
    map.update();
    EXPECT_EQ(m->updates, 1);
    map.update();
    EXPECT_EQ(m->updates, 1) << "a valid map does not update again";
    map.maps()->SetValue(woodmaps::bmapEnabled(3), 0, false);
    map.update();
    // The count rises although the sub-map has just been switched off, so a disabled map still
    // takes part in the update.
    EXPECT_EQ(m->updates, 2);
    // The cached array counts from 0 while the parameter helper counts from 1, so bmapEnabled(3)
    // lands in element 2.
    EXPECT_FALSE(map->bmapEnabled[2]);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.update();
    EXPECT_EQ(m->updates, 3);
    EXPECT_TRUE(map->enableCurve);
}

TEST(WoodMapObject, UpdateCachesClampedColoursAndNarrowsTheValidity) {
    WoodHandle map;
    // One component above the range, one below and one inside it: the cached colour must come out
    // as 1.0, 0.0 and 0.25.
    map.main()->SetValue(woodmain::color1, 0, Color(1.5f, -0.5f, 0.25f));
    map.main()->SetValue(woodmain::samples, 0, 2);
    map.main()->SetValue(woodmain::woodType, 0, WOOD_LINEAR);
    {
        // With animation on, the two writes become keys at times 0 and 4800. The guard's scope
        // ends before Update, so the mode does not leak into the rest of the test.
        AnimateGuard animate(true);
        map.main()->SetValue(woodmain::size, 0, 2.0f);
        map.main()->SetValue(woodmain::size, 4800, 4.0f);
    }
    // Starts as wide as possible, so a finite interval afterwards must come from the map narrowing
    // it for the animated size.
    Interval valid = FOREVER;
    map->Update(2400, valid);
    EXPECT_EQ(map->color1, Color(1.0f, 0.0f, 0.25f));
    EXPECT_EQ(map->wood.samples, 2);
    EXPECT_EQ(map->wood.woodType, WOOD_LINEAR);
    // Time 2400 is halfway between the keys, and halfway from 2.0 to 4.0 is 3.0.
    EXPECT_FLOAT_EQ(map->size, 3.0f);
    EXPECT_FALSE(valid.IsInfinite());
    EXPECT_TRUE(valid.InInterval(2400));
    EXPECT_EQ(map->Validity(2400), valid);

    // Without the main or the curve block nothing is read.
    WoodHandle bare;
    // Only the curve block is removed. The main block still accepts the 9.0 written next, yet the
    // cached size keeps its initial 3.0, so a missing block stops the whole read and not just its
    // own part.
    bare->ReplaceReference(woodref::curveBlock, nullptr);
    bare.main()->SetValue(woodmain::size, 0, 9.0f);
    bare.update();
    EXPECT_EQ(bare->size, 3.0f);
}

TEST(WoodMapObject, ResetRestoresEveryDefault) {
    WoodHandle map;
    // This pointer is used again after Reset, so the test relies on Reset restoring values inside
    // the same main block rather than putting a new block in its place.
    IParamBlock2* main = map.main();
    for (const MainRow& r : kMainRows) {
        if (r.type == TYPE_FLOAT) main->SetValue(r.id, 0, r.def + 0.5f);
        // Moves woodType from 0 to 2 and samples from 4 to 6.
        if (r.type == TYPE_INT) main->SetValue(r.id, 0, static_cast<int>(r.def) + 2);
        // Writes the opposite of the default: true where the table has 0, false where it has 1.
        if (r.type == TYPE_BOOL) main->SetValue(r.id, 0, r.def == 0.0f);
        if (r.type == TYPE_RGBA) main->SetValue(r.id, 0, Color(0.1f, 0.1f, 0.1f));
    }
    for (int n = 1; n <= 16; ++n) map.maps()->SetValue(woodmaps::bmapEnabled(n), 0, false);
    // Map parameters are skipped by the loop over the table, so they are filled here through their
    // slots, covering both blocks at once.
    for (int i = 0; i < 21; ++i) map->SetSubTexmap(i, new ConstMap());
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    {
        ICurve* c = map->curveControl()->GetControlCurve(0);
        // GetPoint's result is copied into a local, so the edit reaches the curve only through the
        // SetPoint call that follows.
        CurvePoint pt = c->GetPoint(0, 1);
        pt.p.y = 0.5f;
        c->SetPoint(0, 1, &pt);
    }
    map.mapping()->SetValue(xyz_map, 0, XYZ_SCREEN);
    map.mapping()->SetValue(xyz_size_x, 0, 4.0f);
    // Loads the changed values into the cached members, so the checks after the last update can
    // tell a refreshed cache from one that was never altered.
    map.update();

    map->Reset();
    for (const MainRow& r : kMainRows) {
        SCOPED_TRACE(r.name);
        if (r.type == TYPE_FLOAT) {
            EXPECT_EQ(main->GetFloat(r.id), r.def);
        }
        if (r.type == TYPE_INT || r.type == TYPE_BOOL) {
            EXPECT_EQ(main->GetInt(r.id), static_cast<int>(r.def));
        }
    }
    EXPECT_EQ(main->GetColor(woodmain::color1), Color(0.768f, 0.568f, 0.25f));
    EXPECT_EQ(main->GetColor(woodmain::color2), Color(0.392f, 0.243f, 0.0f));
    EXPECT_EQ(main->GetColor(woodmain::color3), Color(0.549f, 0.337f, 0.0f));
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(map.maps()->GetInt(woodmaps::bmapEnabled(n)), 1) << n;
    for (int i = 0; i < 21; ++i) EXPECT_EQ(map->GetSubTexmap(i), nullptr) << i;
    EXPECT_EQ(map.curve()->GetInt(curveblock::enableCurve), 0);
    ASSERT_NE(map->curveControl(), nullptr);
    // Fetched again instead of kept from before Reset, so the check holds whether Reset keeps the
    // control or makes a new one.
    ICurve* c = map->curveControl()->GetControlCurve(0);
    // The default curve is two points rising from 0 to 1. The count is asserted first because both
    // points are read next.
    ASSERT_EQ(c->GetNumPts(), 2);
    EXPECT_EQ(c->GetPoint(0, 0).p.y, 0.0f);
    EXPECT_EQ(c->GetPoint(0, 1).p.y, 1.0f);
    EXPECT_EQ(map.mapping()->GetInt(xyz_map), XYZ_OBJECT);
    EXPECT_EQ(map.mapping()->GetFloat(xyz_size_x), 1.0f);
    ASSERT_NE(map->textureOutput(), nullptr);

    map.update();
    // Here mapping() is the object's own cached mapping, not the handle's parameter block of the
    // same name, so it shows the restored value only after an update.
    EXPECT_EQ(map->mapping().type, XYZ_OBJECT);
    EXPECT_FALSE(map->enableCurve);
}

TEST(WoodMapObject, ViewportImageIsKeptUntilAParameterChanges) {
    WoodHandle map;
    // The value must differ from skew's default of 0.75, so that setting it is a real change.
    maptest::expectViewportImageKeptUntilAChange(map, woodmain::skew, 0.5f);
}

TEST(WoodMapObject, CloneCopiesBlocksCurveAndSubMaps) {
    WoodHandle map;
    // The values set from here on differ from the defaults, so a clone that was merely freshly
    // constructed would fail the comparisons.
    map.main()->SetValue(woodmain::size, 0, 7.0f);
    map.main()->SetValue(woodmain::woodType, 0, WOOD_SIMPLEX);
    map.main()->SetValue(woodmain::grainLock, 0, true);
    map.main()->SetValue(woodmain::color1, 0, Color(0.2f, 0.4f, 0.6f));
    map.maps()->SetValue(woodmaps::bmapEnabled(16), 0, false);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.mapping()->SetValue(xyz_angle_z, 0, 30.0f);
    ICurve* curve = map->curveControl()->GetControlCurve(0);
    CurvePoint pt = curve->GetPoint(0, 1);
    pt.p.y = 0.5f;
    curve->SetPoint(0, 1, &pt);
    auto* m1 = new ConstMap(AColor(0.3f, 0.3f, 0.9f, 1.0f));
    map->SetSubTexmap(0, m1);
    map.setBmap(16, new ConstMap());
    map->SetGBufID(3);
    // The counter is shared by every ConstMap, so only the difference matters: two sub-maps are
    // set, in slots 0 and 20, and two clones are expected.
    const int clonesBefore = ConstMap::clones;

    WoodHandle copy(static_cast<VarnexWood*>(CloneRefHierarchy(map.get())));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(ConstMap::clones, clonesBefore + 2);
    EXPECT_NE(copy->GetSubTexmap(0), m1);
    // Must stop the test on null, since the next line reads through the pointer.
    ASSERT_NE(copy->GetSubTexmap(0), nullptr);
    EXPECT_EQ(static_cast<ConstMap*>(copy->GetSubTexmap(0))->color, m1->color);
    EXPECT_NE(copy->GetSubTexmap(20), nullptr);
    EXPECT_EQ(copy->GetSubTexmap(1), nullptr);
    EXPECT_EQ(copy->GetGBufID(), 3);

    // The clone needs blocks of its own; with a shared block, an edit to one map would change the
    // other.
    for (int i = 0; i < 4; ++i) EXPECT_NE(copy->GetParamBlock(i), map->GetParamBlock(i)) << i;
    EXPECT_EQ(copy.main()->GetFloat(woodmain::size), 7.0f);
    EXPECT_EQ(copy.main()->GetInt(woodmain::woodType), WOOD_SIMPLEX);
    EXPECT_EQ(copy.main()->GetInt(woodmain::grainLock), 1);
    EXPECT_EQ(copy.main()->GetColor(woodmain::color1), Color(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(copy.maps()->GetInt(woodmaps::bmapEnabled(16)), 0);
    EXPECT_EQ(copy.curve()->GetInt(curveblock::enableCurve), 1);
    EXPECT_EQ(copy.mapping()->GetFloat(xyz_angle_z), 30.0f);
    EXPECT_NE(copy->textureOutput(), map->textureOutput());

    ICurveCtl* ctl = copy->curveControl();
    ASSERT_NE(ctl, nullptr);
    EXPECT_NE(ctl, map->curveControl());
    EXPECT_EQ(ctl->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.5f);
    ASSERT_NE(ctl->GetResourceMaker(), nullptr);
    // The cloned control must call back into the clone, not the original. The cast picks the
    // address of the callback base, which under multiple inheritance can differ from the address
    // of the object.
    EXPECT_EQ(ctl->GetResourceMaker()->GetInterface(RESOURCEMAKER_INTERFACE_ID),
              static_cast<ResourceMakerCallback*>(copy.get()));

    // Both maps need an update before they are evaluated, because the values read from the blocks
    // are cached there.
    map.update();
    copy.update();
    for (float x : {0.1f, 0.35f, 0.8f})
        EXPECT_EQ(curveValue(true, map->curveControl(), 0, x), curveValue(true, copy->curveControl(), 0, x)) << x;
    for (const Point3& p : {Point3(1.5f, 2.0f, 3.0f), Point3(-8.0f, 0.5f, 20.0f)}) {
        // Separate shading contexts with the same point, so nothing one evaluation leaves in its
        // context can influence the other.
        FakeSC a, b;
        a.p = b.p = p;
        EXPECT_EQ(map->EvalColor(a), copy->EvalColor(b));
    }

    // Changing the clone after the comparison shows independence: the original must still hold
    // 7.0.
    copy.main()->SetValue(woodmain::size, 0, 1.0f);
    EXPECT_EQ(map.main()->GetFloat(woodmain::size), 7.0f);
    // The clone's reset button reaches the clone's own callback.
    ctl->ResetCurves();
    EXPECT_EQ(ctl->GetControlCurve(0)->GetPoint(0, 1).p.y, 1.0f);
    EXPECT_EQ(map->curveControl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.5f);
}

}  // namespace
}  // namespace varnex
