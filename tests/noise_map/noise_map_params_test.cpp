// The noise map's persistent side: block descriptions, reset values, references, sub-maps,
// validity and animation, cloning, requirements, the viewport texture and the rollouts with
// their lists and enable rules.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/editor.h"
#include "host/texture_output.h"
#include "maps/noise/VarnexNoise.h"
#include "resources/varnex_noise/noise_ids.h"
#include "tests/common/fake_sc.h"
#include "tests/noise_map/noise_map_support.h"

namespace varnex {
namespace {

using testing::ConstMap;
using testing::CountingHandleMaker;
using testing::MapHandle;

// ---------------------------------------------------------------------------------------------
// Block descriptions

TEST(NoiseMapBlocks, HeadersAndOrder) {
    testing::attachedModule();
    ClassDesc2* cd = GetVarnexNoiseDesc();
    ASSERT_EQ(cd->NumParamBlockDescs(), 4);
    struct Header {
        BlockID id;
        const char* name;
        int refno, dialog, title, rollup;
    };
    // Each entry's position is the index passed to GetParamBlockDesc, and here it also equals the
    // block ID. The reference numbers 0, 1, 21 and 23 leave gaps because references 2 to 19 hold
    // the sub-maps, 20 the texture output and 22 the curve control.
    constexpr Header headers[] = {
        {0, "Mapping", 0, 112, IDS_MAPPING, APPENDROLL_CLOSED},
        {1, "params", 1, 101, 4, 0},
        {2, "params", 21, 104, 67, APPENDROLL_CLOSED},
        {3, "params", 23, 108, 72, APPENDROLL_CLOSED},
    };
    for (int i = 0; i < 4; ++i) {
        const ParamBlockDesc2* d = cd->GetParamBlockDesc(i);
        const Header& h = headers[i];
        EXPECT_EQ(d->ID, h.id) << i;
        EXPECT_STREQ(d->int_name, h.name) << i;
        EXPECT_EQ(d->ref_no, h.refno) << i;
        EXPECT_EQ(d->dlg_template, h.dialog) << i;
        EXPECT_EQ(d->title, h.title) << i;
        // Only the closed bit is compared, so a block may carry other rollup flags without
        // failing. The "params" block with ID 1 expects 0, which means its rollout starts open.
        EXPECT_EQ(d->rollup_flags & APPENDROLL_CLOSED, h.rollup) << i;
        EXPECT_EQ(d->flags & (P_AUTO_CONSTRUCT | P_AUTO_UI), P_AUTO_CONSTRUCT | P_AUTO_UI) << i;
        // This describes the state with no rollouts open. PagesInBlockOrderWithTheOutputAdded
        // finds procs on the main, curve and mapping descriptions once CreateParamDlg has run.
        EXPECT_EQ(d->GetUserDlgProc(), nullptr) << i;
        EXPECT_EQ(d->cd, cd) << i;
    }
}

TEST(NoiseMapBlocks, MainBlockRows) {
    // A row's position is the parameter's index within the block, not its ID. The IDs are out of
    // sequence (20, 21, ..., 26, 6, 7, 27), so reordering the rows breaks the comparison even when
    // every ID is right.
    struct Row {
        ParamID id;
        const char* name;
        int type;
        bool animatable;
        int label;
        float def;  // colours: the grey level
        float lo, hi;
        ControlType ctrl;
        int ctrl0, ctrl1;
        int refno, subtex;
    };
    // Marks a default or range that a row does not specify. Zero could not serve, since it is a
    // real default and a real lower limit; this value lies outside every default and limit in the
    // table. The exact comparison with it works because rows copy this same constant.
    constexpr float none = -12345.0f;
    // The last two columns are the reference number and the sub-map index, with -1 for a parameter
    // that has neither. For the map rows the reference is the sub-map index plus 2, so map3 has
    // sub-map 2 and reference 4. The output row has reference 20 but no sub-map index.
    constexpr Row rows[] = {
        {20, "color1", TYPE_RGBA, true, 1051, 0, none, none, TYPE_COLORSWATCH, 1047, 0, -1, -1},
        {21, "color2", TYPE_RGBA, true, 1052, 1, none, none, TYPE_COLORSWATCH, 1048, 0, -1, -1},
        {22, "map1", TYPE_TEXMAP, false, 1053, none, none, none, TYPE_TEXMAPBUTTON, 1051, 0, 2, 0},
        {23, "map2", TYPE_TEXMAP, false, 1054, none, none, none, TYPE_TEXMAPBUTTON, 1052, 0, 3, 1},
        {24, "map1Enabled", TYPE_BOOL, false, 1055, 1, none, none, TYPE_SINGLECHEKBOX, 1640, 0, -1, -1},
        {25, "map2Enabled", TYPE_BOOL, false, 1056, 1, none, none, TYPE_SINGLECHEKBOX, 1641, 0, -1, -1},
        {26, "size", TYPE_FLOAT, true, 1057, 25, 0, 1000000, TYPE_SPINNER, 1050, 1049, -1, -1},
        {6, "thresholdLow", TYPE_FLOAT, true, 1060, 0, 0, 1000, TYPE_SPINNER, 1506, 1507, -1, -1},
        {7, "thresholdHigh", TYPE_FLOAT, true, 1061, 1, 0, 1000, TYPE_SPINNER, 1508, 1509, -1, -1},
        {27, "phase", TYPE_FLOAT, true, 1058, 0, -1000, 1000, TYPE_SPINNER, 1055, 1056, -1, -1},
        {13, "noise_function", TYPE_INT, false, 1063, 1, 0, 6, TYPE_INTLISTBOX, 1003, 0, -1, -1},
        {14, "worleyDistance", TYPE_INT, false, 1068, 0, 0, 5, TYPE_INTLISTBOX, 1004, 0, -1, -1},
        {16, "wF1", TYPE_FLOAT, true, 117, 1, -1000, 1000, TYPE_SPINNER, 1065, 1066, -1, -1},
        {17, "wF2", TYPE_FLOAT, true, 118, 0, -1000, 1000, TYPE_SPINNER, 1067, 1068, -1, -1},
        {18, "wF3", TYPE_FLOAT, true, 119, 0, -1000, 1000, TYPE_SPINNER, 1069, 1070, -1, -1},
        {19, "wF4", TYPE_FLOAT, true, 120, 0, -1000, 1000, TYPE_SPINNER, 1071, 1072, -1, -1},
        {15, "worleySpread", TYPE_FLOAT, true, 1070, 3, 0, 1000, TYPE_SPINNER, 1059, 1060, -1, -1},
        {0, "fractalType", TYPE_INT, false, 1069, 0, 0, 7, TYPE_INTLISTBOX, 1005, 0, -1, -1},
        {5, "levels", TYPE_FLOAT, true, 1059, 3, 1, 20, TYPE_SPINNER, 1057, 1058, -1, -1},
        {1, "fractalGain", TYPE_FLOAT, true, 22, 0, 0, 100, TYPE_SPINNER, 1512, 1513, -1, -1},
        {2, "fractalOffset", TYPE_FLOAT, true, 23, 0, 0, 100, TYPE_SPINNER, 1510, 1511, -1, -1},
        {3, "fractalH", TYPE_FLOAT, true, 26, 0, 0, 100, TYPE_SPINNER, 1516, 1517, -1, -1},
        {4, "fractalLacunarity", TYPE_FLOAT, true, 24, 0, 0, 100, TYPE_SPINNER, 1514, 1515, -1, -1},
        {8, "map3", TYPE_TEXMAP, false, 13, none, none, none, TYPE_TEXMAPBUTTON, 1053, 0, 4, 2},
        {9, "map4", TYPE_TEXMAP, false, 38, none, none, none, TYPE_TEXMAPBUTTON, 1036, 0, 5, 3},
        {11, "distortionStr", TYPE_FLOAT, true, 12, 0.1f, 0, 1000, TYPE_SPINNER, 1063, 1064, -1, -1},
        {10, "useDistortion", TYPE_BOOL, false, 39, 0, none, none, TYPE_SINGLECHEKBOX, 1643, 0, -1, -1},
        {12, "UVWdistortion", TYPE_INT, false, 138, 1, 0, 2, TYPE_INTLISTBOX, 1007, 0, -1, -1},
        {28, "output", TYPE_REFTARG, false, 8, none, none, none, CTRL_NONE, 0, 0, 20, -1},
    };
    const ParamBlockDesc2& d = noiseMainDesc();
    // The loop runs to d.Count() but also indexes rows, so a difference in length has to stop the
    // test here before it reads past the table.
    ASSERT_EQ(d.Count(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < d.Count(); ++i) {
        const Row& r = rows[i];
        const ParamDef& p = d.Params()[i];
        SCOPED_TRACE(r.name);
        maptest::expectParamRowIds(p, r);
        // The stored type decides which member of the default is read: floats as they are, colours
        // as a grey built from one level, and bools and ints through the integer member. For
        // example, size compares 25.0f, color2 compares white, and noise_function compares the
        // integer 1.
        if (r.def != none) {
            if (r.type == TYPE_FLOAT) {
                EXPECT_EQ(p.defaultValue.f, r.def);
            } else if (r.type == TYPE_RGBA) {
                EXPECT_EQ(p.defaultValue.c.rgb(), Color(r.def, r.def, r.def));
            } else {
                EXPECT_EQ(p.defaultValue.i, static_cast<int>(r.def));
            }
        }
        // The lower limit alone tells whether a row has a range, so a row must give both limits or
        // neither.
        EXPECT_EQ(p.hasRange, r.lo != none);
        if (r.lo != none) {
            EXPECT_EQ(p.rangeLow, r.lo);
            EXPECT_EQ(p.rangeHigh, r.hi);
        }
        // The second control ID is compared just for spinners; the other rows carry 0 there as a
        // filler.
        if (r.ctrl == TYPE_SPINNER) {
            EXPECT_EQ(p.ctrlIDs[1], r.ctrl1);
            EXPECT_EQ(p.editType, EDITTYPE_FLOAT);
            EXPECT_EQ(p.spinScale, 0.0f);
        }
    }
}

TEST(NoiseMapBlocks, MapParameterRows) {
    constexpr int buttons[14] = {1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046};
    // The map buttons run in sequence from 1033 to 1046, but the check boxes do not: maps 3 to 6
    // use 1644, 1642, 1643 and 1645. The IDs therefore have to be listed instead of computed from
    // the map number.
    constexpr int checks[14] = {1640, 1641, 1644, 1642, 1643, 1645, 1646, 1647, 1648, 1649, 1650, 1651, 1652, 1653};
    const ParamBlockDesc2& d = noiseMapParamsDesc();
    ASSERT_EQ(d.Count(), 28);
    // Parameters are stored in pairs, each map followed by its enable switch, while the IDs are
    // grouped: maps have 0 to 13 and switches 14 to 27. For n = 3 the pair sits at indices 4 and
    // 5, with IDs 2 and 16, reference 8 and sub-map 6.
    for (int n = 1; n <= 14; ++n) {
        const ParamDef& m = d.Params()[2 * (n - 1)];
        const ParamDef& on = d.Params()[2 * (n - 1) + 1];
        SCOPED_TRACE(n);
        EXPECT_EQ(m.id, n - 1);
        EXPECT_EQ(std::string(m.int_name), "bmap" + std::to_string(n));
        EXPECT_EQ(m.type, TYPE_TEXMAP);
        EXPECT_EQ(m.flags & P_ANIMATABLE, 0);
        EXPECT_EQ(m.local_name, 72 + n);
        EXPECT_EQ(m.ctrlType, TYPE_TEXMAPBUTTON);
        EXPECT_EQ(m.ctrlIDs[0], buttons[n - 1]);
        EXPECT_EQ(m.refno, n + 5);
        EXPECT_EQ(m.subtexno, n + 3);
        EXPECT_EQ(on.id, n + 13);
        EXPECT_EQ(std::string(on.int_name), "bmap" + std::to_string(n) + "Enabled");
        EXPECT_EQ(on.type, TYPE_BOOL);
        EXPECT_EQ(on.local_name, 88 + n);
        EXPECT_EQ(on.defaultValue.i, 1);
        EXPECT_EQ(on.ctrlType, TYPE_SINGLECHEKBOX);
        EXPECT_EQ(on.ctrlIDs[0], checks[n - 1]);
    }
}

// ---------------------------------------------------------------------------------------------
// Creation and reset

// Holds one reference, to keep a target alive while a test looks at what replaced it.
class Holder : public ReferenceMaker {
public:
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return held; }
    // A plain store. The tests fill the slot through ReplaceReference, which also registers the
    // holder as a dependent of the target; calling this directly would leave the target without
    // that registration and so not kept alive.
    void SetReference(int, RefTargetHandle r) override { held = r; }
    // Whether maker also holds the held target.
    bool heldBy(ReferenceMaker* maker) const {
        // An empty holder counts as held by nobody, which also avoids reading dependents through a
        // null pointer.
        if (!held) return false;
        const std::vector<ReferenceMaker*>& deps = held->Dependents();
        return std::find(deps.begin(), deps.end(), maker) != deps.end();
    }
    RefTargetHandle held = nullptr;
};

// (parameter, value a new or reset map holds)
struct FloatValue {
    ParamID id;
    float v;
};
struct IntValue {
    ParamID id;
    int v;
};
// Covers each float parameter of the main block. ResetRestoresEverything uses the same table both
// to disturb the values and to check them, so a new float parameter that is not added here goes
// untested in both places.
constexpr FloatValue kResetFloats[] = {
    {noisemain::distortionStr, 0.1f}, {noisemain::thresholdLow, 0},   {noisemain::thresholdHigh, 1},
    {noisemain::worleySpread, 3},     {noisemain::wF1, 1},            {noisemain::wF2, 0},
    {noisemain::wF3, 0},              {noisemain::wF4, 0},            {noisemain::phase, 0},
    {noisemain::size, 25},            {noisemain::fractalGain, 5},    {noisemain::fractalOffset, 0},
    {noisemain::fractalH, 0.5f},      {noisemain::fractalLacunarity, 2}, {noisemain::levels, 3},
};
// Holds the bool and int parameters of the main block together, since both are read back with
// GetInt.
constexpr IntValue kResetInts[] = {
    {noisemain::map1Enabled, 1},   {noisemain::map2Enabled, 1},   {noisemain::useDistortion, 0},
    {noisemain::UVWdistortion, 0}, {noisemain::noise_function, 1}, {noisemain::fractalType, 0},
    {noisemain::worleyDistance, 0},
};

void expectResetValues(const MapHandle& map) {
    // New and reset maps go through this one check, which ties creation and Reset to the same
    // state. Floats are compared exactly, which works because the values are stored as set and not
    // computed.
    IParamBlock2* pb = map.main();
    for (const FloatValue& f : kResetFloats) EXPECT_EQ(pb->GetFloat(f.id), f.v) << f.id;
    for (const IntValue& i : kResetInts) EXPECT_EQ(pb->GetInt(i.id), i.v) << i.id;
    EXPECT_EQ(pb->GetColor(noisemain::color1), Color(0, 0, 0));
    EXPECT_EQ(pb->GetColor(noisemain::color2), Color(1, 1, 1));
    for (int n = 1; n <= noisemaps::count; ++n) EXPECT_EQ(map.maps()->GetInt(noisemaps::bmapEnabled(n)), 1) << n;
    for (int i = 0; i < NOISE_NUM_SUBTEXMAPS; ++i) EXPECT_EQ(map->GetSubTexmap(i), nullptr) << i;
    EXPECT_EQ(map.curve()->GetInt(curveblock::enableCurve), 0);
    EXPECT_EQ(map.mapping()->GetInt(xyz_map), XYZ_OBJECT);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) EXPECT_EQ(map.mapping()->GetInt(id), XYZ_CONTINUE);
}

TEST(NoiseMapReset, NewMapHoldsTheResetValues) {
    MapHandle map;
    expectResetValues(map);
    ASSERT_NE(map->textureOutput(), nullptr);
    ASSERT_NE(map->curveControl(), nullptr);
    EXPECT_STREQ(map->curveControl()->GetTitle(), "Function value curve");

    // Four values differ from the descriptions' defaults.
    const ParamBlockDesc2& d = noiseMainDesc();
    // The reset tables hold 5, 2, 0.5 and 0 for these parameters. The description defaults alone
    // therefore do not give a new map's state, and an edit to a default here should not be
    // expected to change what a new map holds.
    EXPECT_EQ(d.GetParamDef(noisemain::fractalGain).defaultValue.f, 0.0f);
    EXPECT_EQ(d.GetParamDef(noisemain::fractalLacunarity).defaultValue.f, 0.0f);
    EXPECT_EQ(d.GetParamDef(noisemain::fractalH).defaultValue.f, 0.0f);
    EXPECT_EQ(d.GetParamDef(noisemain::UVWdistortion).defaultValue.i, 1);
}

TEST(NoiseMapReset, ResetRestoresEverything) {
    MapHandle map;
    IParamBlock2* pb = map.main();
    // Moves each float off its reset value so that one skipped by Reset is noticed. The shifted
    // values stay inside the parameter ranges: levels goes from 3 to 10 with a limit of 20, and
    // fractalH from 0.5 to 7.5 with a limit of 100.
    for (const FloatValue& f : kResetFloats) pb->SetValue(f.id, 0, f.v + 7.0f);
    for (const IntValue& i : kResetInts) pb->SetValue(i.id, 0, i.v + 1);
    pb->SetValue(noisemain::color1, 0, Color(0.3f, 0.3f, 0.3f));
    for (int i = 0; i < NOISE_NUM_SUBTEXMAPS; ++i) map->SetSubTexmap(i, new ConstMap());
    for (int n = 1; n <= noisemaps::count; ++n) map.maps()->SetValue(noisemaps::bmapEnabled(n), 0, false);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.mapping()->SetValue(xyz_map, 0, XYZ_SCREEN);
    map.mapping()->SetValue(xyz_tile_y, 0, XYZ_MIRROR);
    map->textureOutput()->GetParamBlock(0)->SetValue(texout_invert, 0, true);
    ICurve* curve = map->curveControl()->GetControlCurve(0);
    // GetPoint takes the time first and the point index second, so this is the end point of the
    // two-point curve. It is a copy, and the edit takes effect only once SetPoint writes it back.
    // The height 0.3 later serves to recognise the old control.
    CurvePoint last = curve->GetPoint(0, 1);
    last.p.y = 0.3f;
    curve->SetPoint(0, 1, &last);
    // The old control and output are kept alive here, so that a replacement can never be
    // mistaken for the old object by landing at its freed address.
    Holder oldControl, oldOutput;
    // The holders must be registered before Reset runs, because afterwards the map may have
    // dropped the last other reference to the old control.
    oldControl.ReplaceReference(0, map->curveControl());
    oldOutput.ReplaceReference(0, map->textureOutput());

    map->Reset();
    expectResetValues(map);
    // A new control with the two-point ramp; the old one is released by the map, untouched
    // and no longer reaches the map's callback.
    ASSERT_NE(map->curveControl(), nullptr);
    EXPECT_NE(map->curveControl(), oldControl.held);
    EXPECT_FALSE(oldControl.heldBy(map.get()));
    auto* old = static_cast<ICurveCtl*>(oldControl.held);
    // The edited height survives on the old control, which shows that Reset swapped the control
    // for another one and did not rewrite its curve.
    EXPECT_EQ(old->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.3f);
    EXPECT_EQ(old->GetResourceMaker(), nullptr);
    EXPECT_EQ(map->curveControl()->GetResourceMaker(), map->curveResourceMaker());
    ICurve* fresh = map->curveControl()->GetControlCurve(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetNumPts(), 2);
    EXPECT_EQ(fresh->GetPoint(0, 0).p.y, 0.0f);
    EXPECT_EQ(fresh->GetPoint(0, 1).p.y, 1.0f);
    // The same output object, reset in place.
    EXPECT_EQ(map->textureOutput(), oldOutput.held);
    EXPECT_TRUE(oldOutput.heldBy(map.get()));
    EXPECT_EQ(map->textureOutput()->GetParamBlock(0)->GetInt(texout_invert), 0);
}

// ---------------------------------------------------------------------------------------------
// References, sub-animatables and sub-maps

TEST(NoiseMapReferences, NumberingAndNames) {
    MapHandle map;
    // The 24 references are the 4 parameter blocks, the 18 sub-maps, the texture output and the
    // curve control. Sub-animatables use the same numbering, which the loop further down confirms
    // index by index.
    EXPECT_EQ(map->NumRefs(), 24);
    EXPECT_EQ(map->NumSubs(), 24);
    EXPECT_EQ(map->NumSubTexmaps(), 18);
    EXPECT_EQ(map->NumParamBlocks(), 4);

    EXPECT_EQ(map->GetReference(0), map.mapping());
    EXPECT_EQ(map->GetReference(1), map.main());
    EXPECT_EQ(map->GetReference(20), map->textureOutput());
    EXPECT_EQ(map->GetReference(21), map.curve());
    EXPECT_EQ(map->GetReference(22), map->curveControl());
    EXPECT_EQ(map->GetReference(23), map.maps());
    // Indices just outside the range, on both sides, give null instead of touching a neighbouring
    // member.
    EXPECT_EQ(map->GetReference(24), nullptr);
    EXPECT_EQ(map->GetReference(-1), nullptr);
    EXPECT_EQ(map->textureOutput()->ClassID(), TEXOUT_CLASS_ID);
    EXPECT_EQ(map->curveControl()->ClassID(), CURVE_CONTROL_CLASS_ID);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(map->SubAnim(i), map->GetReference(i)) << i;

    // The block index is neither the block ID nor the description order: the mapping block has ID
    // 0 and reference 0 but comes last, at index 3. Code that knows the ID has to use
    // GetParamBlockByID.
    const BlockID byIndex[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(map->GetParamBlock(i), nullptr);
        EXPECT_EQ(map->GetParamBlock(i)->ID(), byIndex[i]);
        EXPECT_EQ(map->GetParamBlockByID(byIndex[i]), map->GetParamBlock(i));
    }
    EXPECT_EQ(map->GetParamBlock(4), nullptr);
    EXPECT_EQ(map->GetParamBlockByID(4), nullptr);
    EXPECT_EQ(map->GetParamBlockByID(-1), nullptr);

    EXPECT_EQ(map->SubAnimName(0), "Coordinates");
    EXPECT_EQ(map->SubAnimName(1), "Parameters");
    EXPECT_EQ(map->SubAnimName(20), "Output");
    EXPECT_EQ(map->SubAnimName(21), "Curve param");
    EXPECT_EQ(map->SubAnimName(22), "Curve control");
    EXPECT_EQ(map->SubAnimName(23), "Map parameters");
    // Sub-animatables 2 to 19 take their names from the sub-maps, offset by 2. The two ends of
    // that span are checked here: 2 gives sub-map 0 and 19 gives sub-map 17.
    EXPECT_EQ(map->SubAnimName(2), map->GetSubTexmapTVName(0));
    EXPECT_EQ(map->SubAnimName(19), map->GetSubTexmapTVName(17));

    const char* slots[18] = {"Color 1", "Color 2", "Distortion map", "Distortion strength map", "Map1", "Map2",
                             "Map3",    "Map4",    "Map5",           "Map6",                    "Map7", "Map8",
                             "Map9",    "Map10",   "Map11",          "Map12",                   "Map13", "Map14"};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(map->GetSubTexmapSlotName(i), slots[i]) << i;
        // A slot counts as on even though this map has no sub-maps assigned and useDistortion is
        // off after creation.
        EXPECT_EQ(map->SubTexmapOn(i), 1) << i;
    }
    EXPECT_EQ(map->GetSubTexmapSlotName(18), "");
    EXPECT_EQ(map->GetSubTexmapSlotName(-1), "");

    TSTR name;
    map->GetClassName(name);
    EXPECT_EQ(name, "VarnexNoise");
    EXPECT_EQ(map->ClassID(), Class_ID(0x2A5E5975, 0x7BB5823E));
    EXPECT_EQ(map->SuperClassID(), TEXMAP_CLASS_ID);
}

TEST(NoiseMapReferences, SubMapsLiveInTheirReferencesAndParameters) {
    MapHandle map;
    // Listed in sub-map order, because the parameter IDs behind the first four slots (22, 23, 8
    // and 9) do not follow the slot index.
    const ParamID mainParam[4] = {noisemain::map1, noisemain::map2, noisemain::map3, noisemain::map4};
    std::vector<ConstMap*> maps;
    for (int i = 0; i < 18; ++i) {
        auto* m = new ConstMap();
        maps.push_back(m);
        map->SetSubTexmap(i, m);
    }
    // The checks run only after all slots are filled, so an assignment that overwrote an earlier
    // slot would show up. Each map has to be seen in three places: the sub-map slot, reference i +
    // 2 and the block parameter. Slot 4 belongs to bmap(1) and slot 17 to bmap(14).
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(map->GetSubTexmap(i), maps[i]) << i;
        EXPECT_EQ(map->GetReference(i + 2), maps[i]) << i;
        if (i < 4)
            EXPECT_EQ(map.main()->GetTexmap(mainParam[i]), maps[i]) << i;
        else
            EXPECT_EQ(map.maps()->GetTexmap(noisemaps::bmap(i - 3)), maps[i]) << i;
    }
    // Index 18 is one past the last slot. The empty dependents list shows that the assignment was
    // dropped altogether, so the map keeps no reference to this stack object.
    ConstMap outside;
    map->SetSubTexmap(18, &outside);
    EXPECT_EQ(map->GetSubTexmap(18), nullptr);
    EXPECT_TRUE(outside.Dependents().empty());

    // Through the block, as the rollout's map button stores it.
    auto* viaBlock = new ConstMap();
    // The cast selects the SetValue overload for maps. Writing through the block and reading
    // through the slot, then clearing through the slot and reading the block, proves that both are
    // views of one stored reference.
    map.maps()->SetValue(noisemaps::bmap(14), 0, static_cast<Texmap*>(viaBlock));
    EXPECT_EQ(map->GetSubTexmap(17), viaBlock);
    map->SetSubTexmap(17, nullptr);
    EXPECT_EQ(map.maps()->GetTexmap(noisemaps::bmap(14)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Validity, animation and requirements

TEST(NoiseMapValidity, ConstantParametersHoldForever) {
    MapHandle map;
    maptest::expectConstantValidity(*map.get());
}

TEST(NoiseMapValidity, PhaseKeysNarrowTheInterval) {
    MapHandle map;
    {
        // While the guard lives, SetValue adds a key at the given time instead of changing a
        // constant, hence the two keys counted below. The inner scope ends animate mode before the
        // map is evaluated.
        AnimateGuard animate(true);
        map.main()->SetValue(noisemain::phase, 0, 0.0f);
        map.main()->SetValue(noisemain::phase, 4800, 10.0f);
    }
    EXPECT_EQ(map.main()->NumKeys(noisemain::phase), 2);

    // Halfway between the keys at 0 and 4800 the phase is half of 10, so 5. It changes at every
    // tick there, which leaves an interval of a single tick. Validity also loads the map's cached
    // fields, so phase can be read straight after it.
    EXPECT_EQ(map->Validity(2400), Interval(2400, 2400));
    EXPECT_FLOAT_EQ(map->phase, 5.0f);
    // After the last key the value is held, so the interval starts at that key, inclusive, and has
    // no end.
    const Interval after = map->Validity(9600);
    EXPECT_EQ(after, Interval(4800, TIME_PosInfinity));
    EXPECT_FLOAT_EQ(map->phase, 10.0f);
    // Before the first key the value is held too, so the interval reaches up to time 0 and stops
    // short of 1. Only these points are checked, not the exact lower end.
    const Interval before = map->Validity(-100);
    EXPECT_TRUE(before.InInterval(-100));
    EXPECT_TRUE(before.InInterval(0));
    EXPECT_FALSE(before.InInterval(1));
    EXPECT_FLOAT_EQ(map->phase, 0.0f);
}

TEST(NoiseMapValidity, SubMapValidityNarrowsTheMap) {
    MapHandle map;
    auto* m = new ConstMap();
    m->validity = Interval(0, 100);
    // Asking first, with no sub-map assigned, shows that the parameters themselves set no limit.
    // The finite interval after the assignment can then come only from the sub-map.
    EXPECT_TRUE(map->Validity(50).IsInfinite());
    map->SetSubTexmap(9, m);
    EXPECT_EQ(map->Validity(50), Interval(0, 100));
}

TEST(NoiseMapValidity, EveryChangeEmptiesTheInterval) {
    MapHandle map;
    // The map has to be up to date before each change. Otherwise the next update would load the
    // values anyway and would not show that the change was noticed. The steps then touch the main,
    // map-parameter, curve and mapping blocks in turn.
    map.update();
    EXPECT_EQ(map->color2, Color(1, 1, 1));
    map.main()->SetValue(noisemain::color2, 0, Color(0.5f, 0.25f, 0.125f));
    map.update();
    EXPECT_EQ(map->color2, Color(0.5f, 0.25f, 0.125f));
    map.maps()->SetValue(noisemaps::bmapEnabled(3), 0, false);
    map.update();
    // The cached array counts from 0 while the parameter helper counts from 1, so bmapEnabled(3)
    // lands in element 2.
    EXPECT_FALSE(map->bmapEnabled[2]);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.update();
    EXPECT_TRUE(map->enableCurve);
    map.mapping()->SetValue(xyz_map, 0, XYZ_CHANNEL_2D);
    map.update();
    EXPECT_EQ(map->mapping().type, XYZ_CHANNEL_2D);
}

TEST(NoiseMapValidity, MapChannelMappingsNeedTextureCoordinates) {
    MapHandle map;
    // Indexed by the number stored in xyz_map: types 0 and 1 ask for UV coordinates, and types 2
    // to 4 ask for nothing.
    constexpr ULONG expected[5] = {MTLREQ_UV, MTLREQ_UV, 0, 0, 0};
    for (int type = 0; type < 5; ++type) {
        map.mapping()->SetValue(xyz_map, 0, type);
        map.update();
        EXPECT_EQ(map->LocalRequirements(0), expected[type]) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// Clone

TEST(NoiseMapClone, CopiesBlocksAndClonesSubMapsOnce) {
    MapHandle map;
    // This map goes into two slots, so that cloning has a shared target to deal with. The driver
    // goes into slot 6, which is the third driving map.
    auto* shared = new ConstMap(AColor(1, 0, 0, 1));
    auto* driver = new ConstMap(AColor(0, 0, 0, 1), 0.5f);
    map->SetSubTexmap(0, shared);
    map->SetSubTexmap(1, shared);
    map->SetSubTexmap(4 + 2, driver);
    // Each of the four blocks gets a value that differs from its reset value, so a copy that
    // merely started fresh would fail the comparisons below.
    map.main()->SetValue(noisemain::size, 0, 7.0f);
    map.main()->SetValue(noisemain::fractalType, 0, FRACTAL_RIDGED_MULTI);
    map.maps()->SetValue(noisemaps::bmapEnabled(5), 0, false);
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map.mapping()->SetValue(xyz_offset_x, 0, 3.5f);
    map->SetGBufID(4);
    map->SetName("marble");
    map.update();

    // The counter is static and may hold counts from earlier work, so it is cleared right before
    // the clone. Three slots are filled but only two objects exist, so the expected count is 2.
    ConstMap::clones = 0;
    MapHandle copy(static_cast<VarnexNoise*>(CloneRefHierarchy(map.get())));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(ConstMap::clones, 2);
    EXPECT_NE(copy->GetSubTexmap(0), shared);
    // Sharing survives the clone: both slots of the copy point to the same new map.
    EXPECT_EQ(copy->GetSubTexmap(0), copy->GetSubTexmap(1));
    EXPECT_NE(copy->GetSubTexmap(6), driver);
    ASSERT_NE(copy->GetSubTexmap(6), nullptr);
    for (int i : {2, 3, 4, 5, 7, 17}) EXPECT_EQ(copy->GetSubTexmap(i), nullptr) << i;

    // These are the references the map owns itself: four blocks, the output and the curve control.
    // Each must exist in the copy as a separate object; one shared with the original would let
    // edits of either map reach the other.
    for (int i : {0, 1, 20, 21, 22, 23}) {
        EXPECT_NE(copy->GetReference(i), nullptr) << i;
        EXPECT_NE(copy->GetReference(i), map->GetReference(i)) << i;
    }
    EXPECT_EQ(copy.main()->GetFloat(noisemain::size), 7.0f);
    EXPECT_EQ(copy.main()->GetInt(noisemain::fractalType), FRACTAL_RIDGED_MULTI);
    EXPECT_EQ(copy.maps()->GetInt(noisemaps::bmapEnabled(5)), 0);
    EXPECT_EQ(copy.curve()->GetInt(curveblock::enableCurve), 1);
    EXPECT_EQ(copy.mapping()->GetFloat(xyz_offset_x), 3.5f);
    EXPECT_EQ(copy.main()->GetTexmap(noisemain::map1), copy->GetSubTexmap(0));
    EXPECT_FALSE(copy->bmapEnabled[4]);
    EXPECT_EQ(copy->GetGBufID(), 4);
    EXPECT_EQ(copy->GetName(), "marble");
    // The callback has to lead to the copy. If it still pointed at the original, it would dangle
    // once that map was deleted.
    EXPECT_EQ(copy->curveControl()->GetResourceMaker(), copy->curveResourceMaker());

    // The copy evaluates like the original and is independent of it.
    fake::FakeSC a, b;
    a.p = b.p = Point3(7.5f, 17.5f, 47.5f);
    copy.update();
    EXPECT_EQ(copy->EvalColor(a), map->EvalColor(b));
    map.main()->SetValue(noisemain::size, 0, 9.0f);
    EXPECT_EQ(copy.main()->GetFloat(noisemain::size), 7.0f);
}

// ---------------------------------------------------------------------------------------------
// Viewport texture

TEST(NoiseMapViewport, TextureIsKeptWhileValid) {
    MapHandle map;
    CountingHandleMaker maker;
    EXPECT_TRUE(map->SupportTexDisplay());
    const DWORD_PTR first = map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 1);
    EXPECT_EQ(maker.lastImage.width, 64);
    // With constant parameters the image holds for any time, so asking at time 100 returns the
    // same handle and the maker's count stays at 1.
    EXPECT_EQ(map->GetActiveTexHandle(100, maker), first);
    EXPECT_EQ(maker.made, 1);

    map.main()->SetValue(noisemain::size, 0, 3.0f);
    EXPECT_NE(map->GetActiveTexHandle(0, maker), first);
    EXPECT_EQ(maker.made, 2);

    // Deactivating the display drops the handle although no parameter has changed, so the next
    // request has to make a third image.
    map->ActivateTexDisplay(FALSE);
    map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 3);

    {
        AnimateGuard animate(true);
        map.main()->SetValue(noisemain::phase, 0, 0.0f);
        map.main()->SetValue(noisemain::phase, 4800, 1.0f);
    }
    // The keyed phase leaves an image valid for one tick only. The first request at 2400 makes
    // image 4, the repeat at the same time reuses it, and 2500 lies outside the interval and makes
    // image 5.
    map->GetActiveTexHandle(2400, maker);
    map->GetActiveTexHandle(2400, maker);
    EXPECT_EQ(maker.made, 4);
    map->GetActiveTexHandle(2500, maker);
    EXPECT_EQ(maker.made, 5);
}

// A change that names a parameter of the main, curve or mapping block releases the cached
// image; a change of the map-parameter block or of the texture output, or one that names no
// parameter, keeps it.
TEST(NoiseMapViewport, ReleasedOnlyByANamedParameterOfTheMainCurveOrMappingBlock) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything; what
        // they need arrives through the map argument.
        void (*change)(MapHandle& map);
        bool released;
    };
    const Case cases[] = {
        {"main block parameter", [](MapHandle& m) { m.main()->SetValue(noisemain::size, 0, 3.0f); }, true},
        {"curve block parameter", [](MapHandle& m) { m.curve()->SetValue(curveblock::enableCurve, 0, true); }, true},
        {"mapping block parameter", [](MapHandle& m) { m.mapping()->SetValue(xyz_offset_x, 0, 2.0f); }, true},
        {"map-parameter block", [](MapHandle& m) { m.maps()->SetValue(noisemaps::bmapEnabled(3), 0, false); }, false},
        {"texture output", [](MapHandle& m) { m->textureOutput()->GetParamBlock(0)->SetValue(texout_invert, 0, true); },
         false},
        {"main block, no parameter named", [](MapHandle& m) { m.main()->ResetAll(); }, false},
    };
    for (const Case& c : cases) {
        // Each case starts with its own map and maker, so a count of 1 means that the image was
        // kept and 2 that it was made again, with no carry-over from the case before.
        MapHandle map;
        CountingHandleMaker maker;
        const DWORD_PTR first = map->GetActiveTexHandle(0, maker);
        c.change(map);
        const DWORD_PTR again = map->GetActiveTexHandle(0, maker);
        EXPECT_EQ(maker.made, c.released ? 2 : 1) << c.what;
        EXPECT_EQ(again == first, !c.released) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Rollouts

class NoiseMapRollouts : public ::testing::Test {
protected:
    void SetUp() override { open(map); }
    void TearDown() override {
        // Tests that close the rollouts themselves set dlg to null, which keeps them from being
        // deleted a second time here.
        if (dlg) dlg->DeleteThis();
    }

    void open(MapHandle& m) {
        // The asserts in this helper leave only the helper itself. Called from SetUp, a fatal
        // failure still keeps GoogleTest from running the test body, so the tests can use the
        // pages without checking them.
        dlg = static_cast<IAutoMParamDlg*>(m->CreateParamDlg(nullptr, &editor));
        ASSERT_NE(dlg, nullptr);
        mainPage = editor.FindRollupPage("Parameters");
        curvePage = editor.FindRollupPage("Curve parameters");
        ASSERT_NE(mainPage, nullptr);
        ASSERT_NE(curvePage, nullptr);
    }

    DialogControl* mainControl(ParamID id) {
        // Looks up the first control ID on the main page only. Parameters of other blocks need
        // their own page, because control IDs repeat between pages.
        return GetDlgItem(mainPage, noiseMainDesc().GetParamDef(id).ctrlIDs[0]);
    }

    std::vector<std::string> items(int control) {
        DialogControl* c = GetDlgItem(mainPage, control);
        // A missing control yields an empty list, so the comparison fails with a readable message
        // instead of a null access.
        return c ? c->items : std::vector<std::string>{};
    }

    // TearDown closes the dialog while these members still exist. Afterwards they go in reverse
    // order of declaration, the editor before the map.
    MapHandle map;
    HeadlessMtlParams editor;
    IAutoMParamDlg* dlg = nullptr;
    HWND mainPage = nullptr;
    HWND curvePage = nullptr;
};

TEST_F(NoiseMapRollouts, PagesInBlockOrderWithTheOutputAdded) {
    // The output's own dialog may add pages after the four block pages, so only a minimum is
    // required.
    ASSERT_GE(editor.NumRollupPages(), 4);
    const char* titles[4] = {"Mapping", "Parameters", "Curve parameters", "Map parameters"};
    const int templates[4] = {112, 101, 104, 108};
    const bool closed[4] = {true, false, true, true};
    for (int i = 0; i < 4; ++i) {
        HWND page = editor.GetRollupPage(i);
        EXPECT_EQ(page->title, titles[i]) << i;
        EXPECT_EQ(page->templateId(), templates[i]) << i;
        EXPECT_EQ(page->closed, closed[i]) << i;
    }
    EXPECT_EQ(dlg->NumMaps(), 4);
    ASSERT_EQ(dlg->NumDlgs(), 1);
    EXPECT_EQ(dlg->GetDlg(0)->ClassID(), TEXOUT_CLASS_ID);
    // The map accepts the sub-dialog that belongs to its texture output, and refuses both its own
    // main dialog and null.
    EXPECT_TRUE(map->SetDlgThing(dlg->GetDlg(0)));
    EXPECT_FALSE(map->SetDlgThing(dlg));
    EXPECT_FALSE(map->SetDlgThing(nullptr));

    EXPECT_NE(dynamic_cast<VarnexNoiseDlgProc*>(noiseMainDesc().GetUserDlgProc()), nullptr);
    EXPECT_NE(dynamic_cast<VarnexCurveDlgProcNOISE*>(noiseCurveDesc().GetUserDlgProc()), nullptr);
    EXPECT_NE(dynamic_cast<VarnexXYZDlgProc*>(noiseMappingDesc().GetUserDlgProc()), nullptr);
    EXPECT_EQ(map->curveControl()->GetHWND(), curvePage);
    EXPECT_TRUE(map->curveControl()->IsActive());
    EXPECT_EQ(GetDlgItem(editor.GetRollupPage(0), 1018)->items.size(), 5u);
}

TEST_F(NoiseMapRollouts, ListsAreFilledFromTheStringTable) {
    using V = std::vector<std::string>;
    // A list position is the value stored in the block, so the number of entries must match the
    // parameter's range: 3 for 0 to 2, then 7 for 0 to 6, 6 for 0 to 5 and 8 for 0 to 7.
    EXPECT_EQ(items(1007), (V{"Normal", "Radial", "Spherical"}));
    EXPECT_EQ(items(1003), (V{"Perlin 2D", "Perlin 3D", "Perlin 4D", "Simplex 2D", "Simplex 3D", "Simplex 4D",
                              "Worley (Voronoi)"}));
    EXPECT_EQ(items(1004), (V{"Linear", "Square", "Manhattan", "Chebychev", "Minkovsky 0.5", "Minkovsky 4"}));
    EXPECT_EQ(items(1005), (V{"None", "Fractal", "Turbulence", "fBm", "fBm Turbulence", "Hetero Terrain",
                              "Hybrid Multi Fractal", "Ridged Multi Fractal"}));
    EXPECT_EQ(GetDlgItem(mainPage, 1007)->selection, 0);
    EXPECT_EQ(GetDlgItem(mainPage, 1003)->selection, 1);
    EXPECT_EQ(GetDlgItem(mainPage, 1004)->selection, 0);
    EXPECT_EQ(GetDlgItem(mainPage, 1005)->selection, 0);
}

TEST_F(NoiseMapRollouts, ShowingTheRolloutSelectsTheBlockValuesAgain) {
    DialogControl* fractal = GetDlgItem(mainPage, 1005);
    // This moves only the control; the block still holds 0. Showing the page then selects the
    // block's value again, and the count of 8 shows that the list was not filled a second time on
    // top of the old entries.
    fractal->select(6);
    mainPage->send(WM_SHOWWINDOW, TRUE, 0);
    EXPECT_EQ(fractal->selection, 0);
    EXPECT_EQ(fractal->items.size(), 8u);

    // A choice made in the list is stored by the host's binding.
    map.main()->GetMap()->UserSet(noisemain::fractalType, ParamValue::ofInt(FRACTAL_FBM));
    EXPECT_EQ(map.main()->GetInt(noisemain::fractalType), FRACTAL_FBM);
    EXPECT_EQ(fractal->selection, FRACTAL_FBM);
}

TEST_F(NoiseMapRollouts, EnableRulesFollowFunctionTypeAndDistortion) {
    using namespace noisemain;
    // Enabled fractal controls per fractal type: levels, lacunarity, H, offset, gain.
    constexpr bool fractalRules[8][5] = {
        {false, false, false, false, false},  // None
        {true, false, false, false, false},   // Fractal
        {true, false, false, false, false},   // Turbulence
        {true, true, true, false, false},     // fBm
        {true, true, true, false, false},     // fBm Turbulence
        {true, true, true, true, false},      // Hetero Terrain
        {true, true, true, true, true},       // Hybrid Multi Fractal
        {true, true, true, true, true},       // Ridged Multi Fractal
    };
    // The order must match the columns of fractalRules, since both are indexed by k below.
    const ParamID fractalControls[5] = {levels, fractalLacunarity, fractalH, fractalOffset, fractalGain};
    const ParamID worleyControls[6] = {wF1, wF2, wF3, wF4, worleyDistance, worleySpread};
    IParamMap2* rollout = map.main()->GetMap();
    ASSERT_NE(rollout, nullptr);

    // All 56 combinations are run to show that the two rule sets are independent. Function 6 with
    // type 3, for instance, enables the Worley controls plus levels, lacunarity and H, and leaves
    // phase, offset and gain disabled.
    for (int function = 0; function <= 6; ++function) {
        for (int type = 0; type <= 7; ++type) {
            map.main()->SetValue(noise_function, 0, function);
            map.main()->SetValue(fractalType, 0, type);
            map.update();
            SCOPED_TRACE(::testing::Message() << "function " << function << " type " << type);
            // Positions 2 and 5 in the function list are Perlin 4D and Simplex 4D, the only
            // functions for which phase is enabled.
            const bool fourD = function == 2 || function == 5;
            EXPECT_EQ(rollout->IsEnabled(phase), fourD);
            // The parameter map's state and the control on the page are checked separately, since
            // one could change without the other.
            EXPECT_EQ(mainControl(phase)->enabled, fourD);
            for (ParamID id : worleyControls) {
                EXPECT_EQ(rollout->IsEnabled(id), function == 6) << id;
                EXPECT_EQ(mainControl(id)->enabled, function == 6) << id;
            }
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(rollout->IsEnabled(fractalControls[k]), fractalRules[type][k]) << k;
                EXPECT_EQ(mainControl(fractalControls[k])->enabled, fractalRules[type][k]) << k;
            }
        }
    }
    // Distortion is off after creation, so trying on first and then off covers the change in both
    // directions.
    for (bool on : {true, false}) {
        map.main()->SetValue(useDistortion, 0, on);
        map.update();
        for (ParamID id : {distortionStr, map3, map4}) {
            EXPECT_EQ(rollout->IsEnabled(id), on) << id;
            EXPECT_EQ(mainControl(id)->enabled, on) << id;
        }
    }
    // Controls that no rule touches stay enabled.
    for (ParamID id : {size, thresholdLow, thresholdHigh, noise_function, fractalType, UVWdistortion, color1, map1})
        EXPECT_TRUE(rollout->IsEnabled(id)) << id;
}

TEST_F(NoiseMapRollouts, CreationAppliesTheEnableStates) {
    IParamMap2* rollout = map.main()->GetMap();
    // No update is called here, so these states must already be in place once the dialog exists.
    // They follow from the reset values: function 1 is not 4D or Worley, the fractal type is None
    // and distortion is off.
    EXPECT_FALSE(rollout->IsEnabled(noisemain::phase));
    EXPECT_FALSE(rollout->IsEnabled(noisemain::levels));
    EXPECT_FALSE(rollout->IsEnabled(noisemain::distortionStr));
    EXPECT_FALSE(rollout->IsEnabled(noisemain::wF1));
}

// Assigning sub-map i redraws the button of its parameter: sub-maps 0 to 3 are main-block
// parameters 22, 23, 8 and 9, sub-maps 4 to 17 the driving maps of the map-parameter block.
TEST_F(NoiseMapRollouts, MapButtonsShowAssignedMaps) {
    // ID 1036 appears in both lists, for the fourth main map and the fourth driving map. The two
    // buttons are told apart only by the page they are looked up on.
    constexpr int mainButtons[4] = {1051, 1052, 1053, 1036};
    constexpr int driverButtons[14] = {1033, 1034, 1035, 1036, 1037, 1038, 1039,
                                       1040, 1041, 1042, 1043, 1044, 1045, 1046};
    HWND mapsPage = editor.FindRollupPage("Map parameters");
    ASSERT_NE(mapsPage, nullptr);
    for (int i = 0; i < NOISE_NUM_SUBTEXMAPS; ++i) {
        DialogControl* button = i < 4 ? GetDlgItem(mainPage, mainButtons[i]) : GetDlgItem(mapsPage, driverButtons[i - 4]);
        ASSERT_NE(button, nullptr) << i;
        auto* m = new ConstMap();
        m->SetName("sub" + std::to_string(i));
        map->SetSubTexmap(i, m);
        EXPECT_EQ(button->text, "sub" + std::to_string(i)) << i;
        map->SetSubTexmap(i, nullptr);
        EXPECT_EQ(button->text, "None") << i;
    }
}

TEST_F(NoiseMapRollouts, HandingTheRolloutsToAnotherMap) {
    MapHandle other;
    // The first map keeps fractal type None, which disables the gain. Finding the gain enabled
    // after the handover therefore proves that the rollouts follow this map's values.
    other.main()->SetValue(noisemain::fractalType, 0, FRACTAL_RIDGED_MULTI);
    dlg->SetThing(other.get());
    EXPECT_NE(other.main()->GetMap(), nullptr);
    EXPECT_EQ(map.main()->GetMap(), nullptr);
    auto* curveProc = dynamic_cast<VarnexCurveDlgProcNOISE*>(noiseCurveDesc().GetUserDlgProc());
    ASSERT_NE(curveProc, nullptr);
    EXPECT_EQ(curveProc->heldMap(), other.get());
    // The handover has to switch off the first map's curve control, because both maps share one
    // curve page. The other map's control is checked on that page after the show message has been
    // sent.
    EXPECT_FALSE(map->curveControl()->IsActive());
    curvePage->send(WM_SHOWWINDOW, TRUE, 0);
    EXPECT_EQ(other->curveControl()->GetHWND(), curvePage);
    EXPECT_TRUE(other->SetDlgThing(dlg->GetDlg(0)));

    other.update();
    IParamMap2* rollout = other.main()->GetMap();
    ASSERT_NE(rollout, nullptr);
    EXPECT_TRUE(rollout->IsEnabled(noisemain::fractalGain));
    // The other map is local to this test and is destroyed before TearDown runs, so the rollouts
    // that point at it must be closed while it still exists.
    dlg->DeleteThis();
    dlg = nullptr;
}

TEST_F(NoiseMapRollouts, ClosedRolloutsLeaveUpdateAlone) {
    dlg->DeleteThis();
    dlg = nullptr;
    // Closing the rollouts detaches the parameter map from the block. The update below then runs
    // with no rollout to enable or disable, and still has to load the new function value.
    EXPECT_EQ(map.main()->GetMap(), nullptr);
    map.main()->SetValue(noisemain::noise_function, 0, 6);
    map.update();
    EXPECT_EQ(map->noise_function, 6);
}

}  // namespace
}  // namespace varnex
