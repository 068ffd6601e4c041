// The tile map's persistent interface and lifecycle: class descriptor, block descriptions,
// references, sub-animatables and sub-maps, a new map's values, reset, update with the pattern
// rebuild and the derived tile record, validity, notifications, requirements, the viewport
// image and cloning.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/xyz_mapping.h"
#include "host/core.h"
#include "host/texture_output.h"
#include "maps/tile/VarnexTile.h"
#include "tests/common/fake_sc.h"
#include "tests/tile_map/tile_map_support.h"

namespace varnex {
namespace {

using fake::FakeSC;
using tiletest::ProbeMap;
using tiletest::TileHandle;

// Creates tile maps, writes into their three parameter blocks and compares what the map then
// reports with literal expectations. The descriptor tests walk the declared parameters against
// kMainRows, and the reset test reuses that table, so a row carries both the declared default and
// the value after a reset. The object tests follow a write, update, read order: block values reach
// the derived members (tile record, bond pattern, mapping, switches) in update(), so a read before
// it sees the previous state. Sub-maps are ProbeMap objects that count their updates and clones
// and can report a limited validity.
TEST(TileMapClass, DescriptorAnswers) {
    tiletest::attachedModule();
    ClassDesc2* cd = GetVarnexTileDesc();
    maptest::expectTexmapDescriptor(cd, "VarnexTile", Class_ID(0x7CB81794, 0x2C029E21), tiletest::attachedModule());

    ASSERT_EQ(cd->NumParamBlockDescs(), 3);
    maptest::expectBlockDescs(cd, {{0, 0, 112, "Mapping", true},
                                   {1, 1, 103, "Parameters", false},
                                   {2, 10, 107, "Map parameters", true}});
    // The descriptions carry no dialog procedure while no editor is open. Opening one attaches a
    // procedure to the main and mapping blocks, so an editor left open in the same process would
    // make this check fail.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cd->GetParamBlockDesc(i)->GetUserDlgProc(), nullptr) << i;
    EXPECT_EQ(GetVarnexTileDesc()->GetRsrcString(4), std::string("Parameters"));
    EXPECT_EQ(GetVarnexTileDesc()->GetRsrcString(72), std::string("Map parameters"));
    const ParamBlockDesc2& mapping = tileMappingDesc();
    EXPECT_EQ(mapping.GetParamDef(xyz_map).defaultValue.i, XYZ_CHANNEL_REAL_WORLD);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z})
        EXPECT_EQ(mapping.GetParamDef(id).defaultValue.i, XYZ_CONTINUE);
}

// One row of the main block, in the order of its declaration, with the value a reset sets
// (kKeep: unchanged).
struct MainRow {
    ParamID id;
    const char* name;
    int type;
    bool animatable;
    const char* label;
    // Integers and switches are held as floats too. The values are small whole numbers, which a
    // float represents exactly, so casting back to int loses nothing.
    float def;     // colours: the grey level; maps and the output: unused
    float lo, hi;  // lo > hi: no range
    ControlType ctrl;
    // The second ID is nonzero in the spinner rows alone, since a spinner parameter owns two
    // controls and the other kinds own one.
    int ctrl0, ctrl1;
    // The reset test reads this for floats, integers, switches and colours. For maps, the output
    // and the pattern text the 0 is a filler, and that test checks them separately.
    float reset;
};

constexpr float kBig = 1000000.0f;
// Lies outside the values the reset column otherwise holds, so an exact comparison picks out the
// marked row. Only pb_auto uses it.
constexpr float kKeep = -777.0f;
// The order must match the declaration, because the description test pairs entries by index and
// not by ID; the first row, for example, has ID 33. Default and reset value differ in several
// rows: style goes from 0 to 3, size from 25 to 1, roundRad from 0.3 to 0.1 and mapUV from on to
// off. A new parameter needs its row at the same position and a new count in the test below.
constexpr MainRow kMainRows[] = {
    {33, "color1", TYPE_RGBA, true, "Color 1", 1, 1, 0, TYPE_COLORSWATCH, 1047, 0, 1},
    {34, "color2", TYPE_RGBA, true, "Color 2", 0, 1, 0, TYPE_COLORSWATCH, 1048, 0, 0},
    {35, "color3", TYPE_RGBA, true, "Color 3", 0.5f, 1, 0, TYPE_COLORSWATCH, 1049, 0, 0.5f},
    {36, "map1", TYPE_TEXMAP, false, "Map 1", 0, 1, 0, TYPE_TEXMAPBUTTON, 1051, 0, 0},
    {37, "map2", TYPE_TEXMAP, false, "Map 2", 0, 1, 0, TYPE_TEXMAPBUTTON, 1052, 0, 0},
    {38, "map3", TYPE_TEXMAP, false, "Map 3", 0, 1, 0, TYPE_TEXMAPBUTTON, 1054, 0, 0},
    {39, "map1Enabled", TYPE_BOOL, false, "Map 1 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1640, 0, 1},
    {40, "map2Enabled", TYPE_BOOL, false, "Map 2 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1641, 0, 1},
    {41, "map3Enabled", TYPE_BOOL, false, "Map 3 Enable", 1, 1, 0, TYPE_SINGLECHEKBOX, 1644, 0, 1},
    {32, "lockEdge", TYPE_BOOL, false, "Lock edge", 1, 1, 0, TYPE_CHECKBUTTON, 1056, 0, 1},
    {0, "style", TYPE_INT, false, "Tile style", 0, 0, 11, TYPE_INTLISTBOX, 1018, 0, 3},
    {1, "size", TYPE_FLOAT, true, "Tile size", 25, 0, kBig, TYPE_SPINNER, 1020, 1022, 1},
    {2, "tileWidth", TYPE_FLOAT, true, "Tile width", 4, 0, kBig, TYPE_SPINNER, 1021, 1023, 4},
    {3, "tileheight", TYPE_FLOAT, true, "Tile height", 2, 0, kBig, TYPE_SPINNER, 1024, 1025, 2},
    {4, "edgeWidth", TYPE_FLOAT, true, "Tile edge width", 0.1f, 0, kBig, TYPE_SPINNER, 1026, 1027, 0.1f},
    {5, "edgeheight", TYPE_FLOAT, true, "Tile edge height", 0.1f, 0, kBig, TYPE_SPINNER, 1028, 1029, 0.1f},
    {6, "tileWidth2", TYPE_FLOAT, true, "Tile width", 0, 0, 100, TYPE_SPINNER, 1036, 1043, 0},
    {7, "tileheight2", TYPE_FLOAT, true, "Tile height", 0, 0, 100, TYPE_SPINNER, 1038, 1044, 0},
    {8, "edgeWidth2", TYPE_FLOAT, true, "Tile edge width", 0, 0, 100, TYPE_SPINNER, 1040, 1045, 0},
    {9, "edgeheight2", TYPE_FLOAT, true, "Tile edge height", 0, 0, 100, TYPE_SPINNER, 1041, 1042, 0},
    {10, "soften", TYPE_INT, false, "Tile soften", 2, 0, 3, TYPE_INTLISTBOX, 1019, 0, 2},
    {11, "softenRad", TYPE_FLOAT, true, "Tile soften radius", 0.1f, 0, kBig, TYPE_SPINNER, 1069, 1070, 0.1f},
    {12, "pb_round", TYPE_BOOL, false, "Tile round", 1, 1, 0, TYPE_SINGLECHEKBOX, 1647, 0, 1},
    {13, "roundRad", TYPE_FLOAT, true, "Tile round radius", 0.3f, 0, kBig, TYPE_SPINNER, 1071, 1072, 0.1f},
    {44, "pb_auto", TYPE_INT, false, "Auto scaling", 5, 0, 5, TYPE_INTLISTBOX, 1039, 0, kKeep},
    {14, "mapUV", TYPE_BOOL, false, "Map UV", 1, 1, 0, TYPE_SINGLECHEKBOX, 1648, 0, 0},
    {15, "uvChannel", TYPE_INT, true, "Tile mapping channel", 1, 1, 99, TYPE_SPINNER, 1073, 1074, 1},
    {16, "pb_randX", TYPE_FLOAT, true, "Random offset X", 0, 0, kBig, TYPE_SPINNER, 1094, 1095, 0},
    {17, "pb_randY", TYPE_FLOAT, true, "Random offset Y", 0, 0, kBig, TYPE_SPINNER, 1101, 1102, 0},
    {18, "pb_randSX", TYPE_FLOAT, true, "Random size X", 0, 0, kBig, TYPE_SPINNER, 1096, 1097, 0},
    {19, "pb_randSY", TYPE_FLOAT, true, "Random size Y", 0, 0, kBig, TYPE_SPINNER, 1103, 1104, 0},
    {27, "pb_lock", TYPE_BOOL, false, "Lock random size", 1, 1, 0, TYPE_CHECKBUTTON, 1115, 0, 1},
    {20, "rotUV", TYPE_INT, false, "Rot UV", 2, 0, 3, TYPE_INTLISTBOX, 1037, 0, 0},
    {21, "pb_randRot", TYPE_FLOAT, true, "Random rotation", 0, 0, 180, TYPE_SPINNER, 1105, 1106, 180},
    {22, "pb_flipX", TYPE_BOOL, false, "Random flip x-axis", 1, 1, 0, TYPE_SINGLECHEKBOX, 1078, 0, 1},
    {23, "pb_flipY", TYPE_BOOL, false, "Random flip y-axis", 1, 1, 0, TYPE_SINGLECHEKBOX, 1651, 0, 1},
    {24, "pb_randZ", TYPE_BOOL, false, "Randomize Quiltex and VarnexGradient", 1, 1, 0, TYPE_SINGLECHEKBOX, 1653, 0,
     1},
    {25, "pb_center", TYPE_BOOL, false, "Enable center mapping", 1, 1, 0, TYPE_SINGLECHEKBOX, 1649, 0, 0},
    {26, "pb_center_channel", TYPE_INT, true, "Center mapping channel", 1, 1, 99, TYPE_SPINNER, 1075, 1076, 2},
    {28, "map4", TYPE_TEXMAP, false, "Distortion map", 0, 1, 0, TYPE_TEXMAPBUTTON, 1053, 0, 0},
    {29, "map5", TYPE_TEXMAP, false, "Distortion strength map", 0, 1, 0, TYPE_TEXMAPBUTTON, 1055, 0, 0},
    {31, "distortionStr", TYPE_FLOAT, true, "Distortion strength", 0.1f, 0, 1000, TYPE_SPINNER, 1063, 1064, 0.1f},
    {30, "useDistortion", TYPE_BOOL, false, "Use distortion", 0, 1, 0, TYPE_SINGLECHEKBOX, 1643, 0, 0},
    {42, "Output", TYPE_REFTARG, false, "Output", 0, 1, 0, CTRL_NONE, 0, 0, 0},
    {43, "pattern", TYPE_STRING, false, "Custom bond pattern", 0, 1, 0, TYPE_EDITBOX, 1059, 0, 0},
};

TEST(TileMapClass, MainBlockDescriptionMatchesTheTable) {
    tiletest::attachedModule();
    const ParamBlockDesc2& d = tileMainDesc();
    // Has to stop the test on a mismatch, because the loop uses the description's count to index
    // kMainRows, and a longer description would read past the end of the table.
    ASSERT_EQ(d.Count(), 45);
    for (int i = 0; i < d.Count(); ++i) {
        const ParamDef& p = d.Params()[i];
        const MainRow& r = kMainRows[i];
        SCOPED_TRACE(r.name);
        maptest::expectParamRow(p, r, GetVarnexTileDesc());
        // The description keeps a scale of 0 even for the length spinners. Their step of 0.1
        // appears on the controls once the rollout is open.
        if (r.ctrl == TYPE_SPINNER) { EXPECT_EQ(p.spinScale, 0.0f) << "automatic step"; }
        // One number stands for all three channels, so Color 3 with 0.5 expects (0.5, 0.5, 0.5).
        // The alpha of the stored default is left out of the comparison.
        if (r.type == TYPE_RGBA) { EXPECT_EQ(p.defaultValue.c.rgb(), Color(r.def, r.def, r.def)); }
    }
    EXPECT_EQ(d.GetParamDef(tilemain::pattern).defaultValue.s, "0,1,1/.5,.5,1");
    EXPECT_EQ(d.GetParamDef(tilemain::uvChannel).editType, EDITTYPE_POS_INT);
    EXPECT_EQ(d.GetParamDef(tilemain::pb_center_channel).editType, EDITTYPE_POS_INT);

    // Each triple is parameter ID, reference number and sub-map slot. Map 1 is {36, 2, 0}:
    // reference 2, slot 0. The output occupies reference 9 but is no sub-map, hence the slot of
    // -1.
    maptest::expectOwnedRefs(d, {{36, 2, 0}, {37, 3, 1}, {38, 4, 2}, {28, 5, 3}, {29, 6, 4}, {42, 9, -1}});
}

// Checks the second map block by position. Its two buttons continue the numbering of the main
// block's five maps, taking slots 5 and 6 and references 7 and 8.
TEST(TileMapClass, MapParameterBlockRows) {
    tiletest::attachedModule();
    const ParamBlockDesc2& d = tileMapParamsDesc();
    struct Row {
        ParamID id;
        const char* name;
        int type;
        const char* label;
        int ctrl;
        // Compared for the map rows alone; the -1 in the switch rows is a filler.
        int refno, subtexno;
    };
    // Declaration order places each switch right after its map, so the IDs run 0, 2, 1, 3. Sorting
    // the rows by ID would break the index pairing below.
    constexpr Row rows[] = {
        {0, "bmap1", TYPE_TEXMAP, "Map1", 1033, 7, 5},
        {2, "bmap1Enabled", TYPE_BOOL, "MapOn1", 1640, -1, -1},
        {1, "bmap2", TYPE_TEXMAP, "Map2", 1034, 8, 6},
        {3, "bmap2Enabled", TYPE_BOOL, "MapOn2", 1641, -1, -1},
    };
    ASSERT_EQ(d.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const ParamDef& p = d.Params()[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.id, r.id);
        EXPECT_STREQ(p.int_name, r.name);
        EXPECT_EQ(p.type, r.type);
        // The description stores the label as a resource ID, so the text has to be looked up
        // through the class descriptor before it can be compared.
        EXPECT_STREQ(GetVarnexTileDesc()->GetRsrcString(p.local_name), r.label);
        EXPECT_EQ(p.ctrlIDs[0], r.ctrl);
        if (r.type == TYPE_TEXMAP) {
            EXPECT_EQ(p.ctrlType, TYPE_TEXMAPBUTTON);
            EXPECT_EQ(p.refno, r.refno);
            EXPECT_EQ(p.subtexno, r.subtexno);
        } else {
            EXPECT_EQ(p.ctrlType, TYPE_SINGLECHEKBOX);
            EXPECT_EQ(p.defaultValue.i, 1);
        }
    }
}

// Pins the reference layout: 0 is the mapping block, 1 the main block, 2 to 8 the sub-maps, 9 the
// output and 10 the second map block. Renumbering any of them changes what GetReference and
// SubAnim return for an index.
TEST(TileMapObject, ReferencesSubAnimsBlocksAndSlots) {
    TileHandle map;
    EXPECT_EQ(map->NumRefs(), 11);
    EXPECT_EQ(map->NumSubs(), 11);
    EXPECT_EQ(map->NumSubTexmaps(), 7);
    EXPECT_EQ(map->NumParamBlocks(), 3);

    EXPECT_EQ(map->GetReference(0), map.mapping());
    EXPECT_EQ(map->GetReference(1), map.main());
    EXPECT_EQ(map->GetReference(9), map->textureOutput());
    EXPECT_EQ(map->GetReference(10), map.maps());
    EXPECT_NE(map->textureOutput(), nullptr);
    // Runs before any sub-map is set, so for references 2 to 8 it compares empty slots; the blocks
    // and the output are compared as real objects.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(map->SubAnim(i), map->GetReference(i)) << i;

    // The position of a block is not its ID: index 0 gives the main block (ID 1), index 1 the map
    // block (ID 2) and index 2 the mapping block (ID 0). Code that wants a particular block should
    // not mix up the two lookups.
    const BlockID ids[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(map->GetParamBlock(i)->ID(), ids[i]) << i;
    EXPECT_EQ(map->GetParamBlock(3), nullptr);
    EXPECT_EQ(map->GetParamBlockByID(3), nullptr);

    struct Name {
        int ref;
        const char* text;
    };
    constexpr Name subs[] = {{0, "Coordinates"}, {1, "Parameters"}, {9, "Output"}, {10, "Map parameters"}};
    for (const Name& s : subs) EXPECT_EQ(map->SubAnimName(s.ref), s.text) << s.ref;
    EXPECT_EQ(map->SubAnimName(11), "");

    const char* slots[7] = {"Color 1", "Color 2", "Color 3", "Distortion map", "Distortion strength map",
                            "Map1", "Map2"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(map->GetSubTexmapSlotName(i), slots[i]) << i;
    EXPECT_EQ(map->GetSubTexmapSlotName(7), "");
    EXPECT_EQ(map->GetSubTexmapSlotName(-1), "");

    // Sub-map i is reference i + 2 and the value of its button's parameter.
    for (int i = 0; i < 7; ++i) {
        // The probe is handed to the map, which holds it as a reference, so the test does not
        // delete it.
        auto* m = new ProbeMap();
        map->SetSubTexmap(i, m);
        EXPECT_EQ(map->GetSubTexmap(i), m) << i;
        EXPECT_EQ(map->GetReference(i + 2), m) << i;
        EXPECT_EQ(map->SubAnimName(i + 2), map->GetSubTexmapTVName(i)) << i;
    }
    // Slots 0 to 4 live in the main block and slots 5 and 6 in the map block. Comparing the
    // block's value with GetSubTexmap shows that setting a slot wrote through to the parameter.
    constexpr ParamID mainMaps[5] = {tilemain::map1, tilemain::map2, tilemain::map3, tilemain::map4, tilemain::map5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(map.main()->GetTexmap(mainMaps[i]), map->GetSubTexmap(i)) << i;
    EXPECT_EQ(map.maps()->GetTexmap(tilemaps::bmap1), map->GetSubTexmap(5));
    EXPECT_EQ(map.maps()->GetTexmap(tilemaps::bmap2), map->GetSubTexmap(6));
    // Slot 7 does not exist, so the map must not take this probe. It therefore stays with the
    // test, and the unique_ptr frees it.
    const auto outside = std::make_unique<ProbeMap>();
    map->SetSubTexmap(7, outside.get());
    EXPECT_EQ(map->GetSubTexmap(7), nullptr);
}

// A new map starts from the reset values, not from the declared defaults: style is 3 although its
// description says 0, size is 1 and not 25, and mapUV is off although declared on. pb_auto, which
// a reset leaves alone, shows its declared 5.
TEST(TileMapObject, ANewMapShowsTheStretcherBond) {
    TileHandle map;
    IParamBlock2* main = map.main();
    EXPECT_EQ(main->GetInt(tilemain::style), 3);
    EXPECT_EQ(main->GetFloat(tilemain::size), 1.0f);
    EXPECT_EQ(main->GetFloat(tilemain::tileWidth), 4.0f);
    EXPECT_EQ(main->GetFloat(tilemain::tileheight), 2.0f);
    EXPECT_EQ(main->GetFloat(tilemain::edgeWidth), 0.1f);
    EXPECT_EQ(main->GetFloat(tilemain::edgeheight), 0.1f);
    EXPECT_EQ(main->GetInt(tilemain::soften), 2);
    EXPECT_EQ(main->GetFloat(tilemain::softenRad), 0.1f);
    EXPECT_EQ(main->GetInt(tilemain::pb_round), 1);
    EXPECT_EQ(main->GetFloat(tilemain::roundRad), 0.1f);
    EXPECT_EQ(main->GetInt(tilemain::mapUV), 0);
    EXPECT_EQ(main->GetInt(tilemain::rotUV), 0);
    EXPECT_EQ(main->GetInt(tilemain::pb_center), 0);
    EXPECT_EQ(main->GetInt(tilemain::pb_center_channel), 2);
    EXPECT_STREQ(main->GetStr(tilemain::pattern), "0,1,1/.5,.5,1");
    EXPECT_EQ(main->GetInt(tilemain::pb_auto), 5);
    EXPECT_EQ(map.mapping()->GetInt(xyz_map), XYZ_CHANNEL_REAL_WORLD);
    // The pattern is empty until the first update.
    EXPECT_TRUE(map->bondPattern().rows.empty());
    map.update();
    // Must stop the test on failure, since the next line reads the second row. The default text
    // has two rows separated by a slash, and the second one starts with the offset .5.
    ASSERT_EQ(map->bondPattern().rows.size(), 2u);
    EXPECT_EQ(map->bondPattern().rows[1].offset, 0.5f);
    EXPECT_EQ(map->tileParams().style, 3);
}

// Moves the parameters away from their reset values, resets, and compares the whole table again.
// The block pointer taken before the reset is used after it, so Reset has to write into the
// existing main block and not replace it.
TEST(TileMapObject, ResetWritesTheResetColumn) {
    TileHandle map;
    IParamBlock2* main = map.main();
    for (const MainRow& r : kMainRows) {
        // Adding to the reset value guarantees a difference, so a parameter that Reset forgets is
        // noticed. tileWidth becomes 4.5 and must come back as 4.
        if (r.type == TYPE_FLOAT) main->SetValue(r.id, 0, r.reset + 0.5f);
        // Integers move up by one, so style becomes 4 and soften 3, both still inside their
        // ranges. The kept row gets 1, which differs from its declared 5, so a later 1 proves that
        // Reset did not touch it.
        if (r.type == TYPE_INT) main->SetValue(r.id, 0, r.reset == kKeep ? 1 : static_cast<int>(r.reset) + 1);
        // Writes the opposite of the reset value: mapUV resets to off and is switched on here,
        // lockEdge resets to on and is switched off.
        if (r.type == TYPE_BOOL) main->SetValue(r.id, 0, r.reset == 0.0f);
        if (r.type == TYPE_RGBA) main->SetValue(r.id, 0, Color(0.1f, 0.2f, 0.3f));
    }
    main->SetValue(tilemain::pattern, 0, "1,1,1");
    map.maps()->SetValue(tilemaps::bmap1Enabled, 0, false);
    map.maps()->SetValue(tilemaps::bmap2Enabled, 0, false);
    for (int i = 0; i < 7; ++i) map->SetSubTexmap(i, new ProbeMap());
    map.mapping()->SetValue(xyz_map, 0, XYZ_SCREEN);
    map.mapping()->SetValue(xyz_tile_y, 0, XYZ_MIRROR);
    map->textureOutput()->GetParamBlock(0)->SetValue(texout_invert, 0, true);
    map.update();
    // Confirms that the update took over the switched-off state. Without this the check for true
    // after the reset could pass on a member that had never changed.
    EXPECT_FALSE(map->map3Enabled);

    map->Reset();
    for (const MainRow& r : kMainRows) {
        SCOPED_TRACE(r.name);
        if (r.reset == kKeep) {
            EXPECT_EQ(main->GetInt(r.id), 1) << "pb_auto keeps its value";
            continue;
        }
        if (r.type == TYPE_FLOAT) { EXPECT_EQ(main->GetFloat(r.id), r.reset); }
        if (r.type == TYPE_INT || r.type == TYPE_BOOL) { EXPECT_EQ(main->GetInt(r.id), static_cast<int>(r.reset)); }
        if (r.type == TYPE_RGBA) { EXPECT_EQ(main->GetColor(r.id), Color(r.reset, r.reset, r.reset)); }
    }
    EXPECT_STREQ(main->GetStr(tilemain::pattern), "0,1,1/.5,.5,1");
    EXPECT_EQ(map.maps()->GetInt(tilemaps::bmap1Enabled), 1);
    EXPECT_EQ(map.maps()->GetInt(tilemaps::bmap2Enabled), 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(map->GetSubTexmap(i), nullptr) << i;
    EXPECT_EQ(map.mapping()->GetInt(xyz_map), XYZ_CHANNEL_REAL_WORLD);
    EXPECT_EQ(map.mapping()->GetInt(xyz_tile_y), XYZ_CONTINUE);
    // The output is fetched from the map again after the reset, so the check also holds if Reset
    // put a new object in its place.
    ASSERT_NE(map->textureOutput(), nullptr);
    EXPECT_EQ(map->textureOutput()->GetParamBlock(0)->GetInt(texout_invert), 0);

    // Reset is followed by an update before the derived members are read, because these two checks
    // are about the map's own copies and not about the block.
    map.update();
    EXPECT_TRUE(map->map3Enabled) << "a reset turns map3Enabled on again";
    EXPECT_EQ(map->mapping().type, XYZ_CHANNEL_REAL_WORLD);
}

// Traces raw block values into the record used for evaluation. The expected numbers repeat the
// float arithmetic instead of giving rounded decimals, which is what makes exact comparison
// possible.
TEST(TileMapObject, UpdateDerivesTheTileRecord) {
    TileHandle map;
    IParamBlock2* main = map.main();
    // Channels are limited to 0 to 1: 1.5 becomes 1, -0.5 becomes 0, and 0.25 passes unchanged.
    main->SetValue(tilemain::color1, 0, Color(1.5f, -0.5f, 0.25f));
    main->SetValue(tilemain::tileWidth2, 0, 40.0f);
    main->SetValue(tilemain::tileheight2, 0, 20.0f);
    main->SetValue(tilemain::edgeWidth2, 0, 50.0f);
    // Chosen to fall under the switch-on threshold: 0.005 percent gives 0.00005, so the variation
    // is stored but its flag stays off. The edge width's 50 percent gives 0.5 and turns its flag
    // on.
    main->SetValue(tilemain::edgeheight2, 0, 0.005f);
    main->SetValue(tilemain::pb_randRot, 0, 90.0f);
    main->SetValue(tilemain::pb_randSY, 0, 0.2f);
    main->SetValue(tilemain::pb_randX, 0, 0.00005f);
    map.update();
    // Held as a reference through all the updates below, so the record must be refreshed in place.
    const TileParams& tp = map->tileParams();
    EXPECT_EQ(map->color1, Color(1.0f, 0.0f, 0.25f));
    // Tile percentages are halved on top of the division by 100, so 40 gives 0.2 and 20 gives 0.1.
    // Mortar percentages are just divided by 100.
    EXPECT_EQ(tp.tileWidthVar, 40.0f * 0.005f);
    EXPECT_EQ(tp.tileHeightVar, 20.0f * 0.005f);
    EXPECT_EQ(tp.edgeWidthVar, 50.0f * 0.01f);
    EXPECT_EQ(tp.edgeHeightVar, 0.005f * 0.01f);
    EXPECT_TRUE(tp.edgeWidthVarOn);
    EXPECT_FALSE(tp.edgeHeightVarOn) << "0.00005 is not above 0.0001";
    // The angle is entered in degrees and kept in radians: 90 gives about 1.5708.
    EXPECT_EQ(tp.pb_randRot, 90.0f * 0.017453292f);
    EXPECT_TRUE(tp.randSizeOn) << "pb_randSY alone turns the random size on";
    EXPECT_FALSE(tp.randOffsetOn);
    // The largest tile grows by twice the variation: (0.2 * 2 + 1) * 4 is 5.6 wide and (0.1 * 2 +
    // 1) * 2 is 2.4 high.
    EXPECT_EQ(tp.maxTileWidth, (0.2f * 2.0f + 1.0f) * 4.0f);
    EXPECT_EQ(tp.maxTileHeight, (0.1f * 2.0f + 1.0f) * 2.0f);
    EXPECT_EQ(tp.tilePattern, &map->bondPattern());

    // The percentages are capped: tiles at half the neighbour, mortar at its whole width
    // (a block stores values beyond the spinners' range as given).
    main->SetValue(tilemain::tileWidth2, 0, 150.0f);
    main->SetValue(tilemain::tileheight2, 0, 150.0f);
    main->SetValue(tilemain::edgeWidth2, 0, 150.0f);
    main->SetValue(tilemain::edgeheight2, 0, 150.0f);
    map.update();
    // Without the cap, 150 percent would give 0.75 for the tiles and 1.5 for the mortar. The
    // capped 0.5 in turn doubles the largest width, (0.5 * 2 + 1) * 4 = 8.
    EXPECT_EQ(tp.tileWidthVar, 0.5f);
    EXPECT_EQ(tp.tileHeightVar, 0.5f);
    EXPECT_EQ(tp.edgeWidthVar, 1.0f);
    EXPECT_EQ(tp.edgeHeightVar, 1.0f);
    EXPECT_EQ(tp.maxTileWidth, 8.0f);

    // Herringbone tiles are the tile width long and half as high.
    main->SetValue(tilemain::style, 0, kStyleHerringbone);
    main->SetValue(tilemain::tileWidth, 0, 6.0f);
    map.update();
    // The 150 percent variations are still in the block, yet the largest width stays at 6 and not
    // 12, so this style leaves them out. The height of 3 comes from the width; tileheight is still
    // 2.
    EXPECT_EQ(tp.maxTileWidth, 6.0f);
    EXPECT_EQ(tp.maxTileHeight, 3.0f);
}

// Follows one map through a chain of styles. Every step depends on the pattern the previous one
// left behind, so the steps cannot be reordered.
TEST(TileMapObject, StyleDecidesWhichPatternIsRebuilt) {
    TileHandle map;
    IParamBlock2* main = map.main();
    main->SetValue(tilemain::style, 0, 2);  // stack bond, preset 0
    map.update();
    ASSERT_EQ(map->bondPattern().rows.size(), 1u);

    main->SetValue(tilemain::pattern, 0, "-.25,1,1");
    main->SetValue(tilemain::style, 0, kStyleCustom);
    map.update();
    ASSERT_EQ(map->bondPattern().rows.size(), 1u);
    EXPECT_EQ(map->bondPattern().rows[0].offset, -0.25f);

    // Herringbone keeps the last pattern without reading the text.
    main->SetValue(tilemain::pattern, 0, "0,1,2/0.5,1,1/0,2,1");
    main->SetValue(tilemain::style, 0, kStyleHerringbone);
    map.update();
    // The text now describes three rows, so one row with the old offset proves that it was not
    // parsed.
    ASSERT_EQ(map->bondPattern().rows.size(), 1u);
    EXPECT_EQ(map->bondPattern().rows[0].offset, -0.25f);

    // Back to custom, the text is read again.
    main->SetValue(tilemain::style, 0, kStyleCustom);
    map.update();
    ASSERT_EQ(map->bondPattern().rows.size(), 3u);
    EXPECT_EQ(map->bondPattern().totalHeight, 4.0f);

    // From a preset back to custom as well.
    main->SetValue(tilemain::style, 0, 6);  // Flemish bond
    map.update();
    EXPECT_EQ(map->bondPattern().rows[1].offset, 0.75f);
    main->SetValue(tilemain::style, 0, kStyleCustom);
    map.update();
    // The text has not changed since it was last read, but the preset replaced the rows in
    // between. Rebuilding only when the text changes would leave the Flemish pattern in place
    // here.
    EXPECT_EQ(map->bondPattern().rows.size(), 3u);

    // A text with no usable row leaves no tile: the edge colour everywhere.
    main->SetValue(tilemain::pattern, 0, "0,1");
    main->SetValue(tilemain::color2, 0, Color(0.3f, 0.3f, 0.3f));
    map.update();
    EXPECT_TRUE(map->bondPattern().rows.empty());
    FakeSC sc;
    // This point lies inside a white tile under the default pattern, so getting the edge colour
    // shows that the tile is really gone and not that mortar was hit.
    sc.setUVW(1, Point3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(map->EvalColor(sc), AColor(0.3f, 0.3f, 0.3f, 1.0f));
}

TEST(TileMapObject, ValidityFollowsAnimationAndSubMaps) {
    TileHandle map;
    map.update();
    auto* m = new ProbeMap();
    map->SetSubTexmap(6, m);
    map.update();
    // The map was already valid from the first update, so reaching the probe at all shows that
    // setting a sub-map made it invalid.
    EXPECT_EQ(m->updates, 1);
    map.update();
    EXPECT_EQ(m->updates, 1) << "a valid map does not update again";
    EXPECT_TRUE(map->bmapActive);
    map.maps()->SetValue(tilemaps::bmap2Enabled, 0, false);
    map.update();
    // Changing the switch makes the map invalid, and the probe is updated even though the switch
    // is now off. Being disabled affects bmapActive, not whether the sub-map receives updates.
    EXPECT_EQ(m->updates, 2);
    EXPECT_FALSE(map->bmap2Enabled);
    EXPECT_FALSE(map->bmapActive);
    map.mapping()->SetValue(xyz_map, 0, XYZ_OBJECT);
    map.update();
    EXPECT_EQ(m->updates, 3);
    EXPECT_EQ(map->mapping().type, XYZ_OBJECT);

    // A sub-map's validity narrows the map's.
    m->validity = Interval(0, 1000);
    map.maps()->SetValue(tilemaps::bmap2Enabled, 0, true);
    // Update narrows the interval it is given, so the caller has to start from the widest one.
    Interval valid = FOREVER;
    map->Update(500, valid);
    EXPECT_EQ(valid, Interval(0, 1000));

    // So does an animated parameter.
    map->SetSubTexmap(6, nullptr);
    {
        // The two writes become keys while this guard is alive. The inner scope ends it before the
        // map is evaluated.
        AnimateGuard animate(true);
        map.main()->SetValue(tilemain::tileWidth, 0, 2.0f);
        map.main()->SetValue(tilemain::tileWidth, 4800, 6.0f);
    }
    valid = FOREVER;
    map->Update(2400, valid);
    // Time 2400 is halfway between the keys at 0 and 4800, so the width is halfway between 2 and
    // 6. An interpolated value calls for the tolerant comparison.
    EXPECT_FLOAT_EQ(map->tileParams().tileWidth, 4.0f);
    EXPECT_FALSE(valid.IsInfinite());
    EXPECT_TRUE(valid.InInterval(2400));
    EXPECT_EQ(map->Validity(2400), valid);
}

TEST(TileMapObject, RequirementsFollowTheMappingType) {
    TileHandle map;
    struct Case {
        int type;
        ULONG req;
    };
    // The two channel types need texture coordinates from the mesh; object, world and screen
    // mapping ask for none. The type is written and then updated before each question.
    constexpr Case cases[] = {{XYZ_CHANNEL_2D, MTLREQ_UV}, {XYZ_CHANNEL_REAL_WORLD, MTLREQ_UV}, {XYZ_OBJECT, 0},
                              {XYZ_WORLD, 0}, {XYZ_SCREEN, 0}};
    for (const Case& c : cases) {
        map.mapping()->SetValue(xyz_map, 0, c.type);
        map.update();
        EXPECT_EQ(map->LocalRequirements(0), c.req) << c.type;
    }
}

TEST(TileMapObject, ViewportImageIsKeptUntilAParameterChanges) {
    TileHandle map;
    // The value differs from the initial width of 4, so writing it is a real change.
    maptest::expectViewportImageKeptUntilAChange(map, tilemain::tileWidth, 3.0f);
}

TEST(TileMapObject, CloneCopiesBlocksAndSubMaps) {
    TileHandle map;
    map.main()->SetValue(tilemain::style, 0, kStyleCustom);
    // The settings differ from what a new map starts with, so a copy that was merely created and
    // not filled would fail. The second row has four numbers and still counts as one row.
    map.main()->SetValue(tilemain::pattern, 0, "-.25,1,1/0,1,.5,1");
    map.main()->SetValue(tilemain::mapUV, 0, true);
    map.main()->SetValue(tilemain::rotUV, 0, 3);
    map.main()->SetValue(tilemain::color2, 0, Color(0.2f, 0.4f, 0.6f));
    map.maps()->SetValue(tilemaps::bmap2Enabled, 0, false);
    map.mapping()->SetValue(xyz_angle_z, 0, 30.0f);
    auto* first = new ProbeMap(AColor(0.3f, 0.3f, 0.9f, 1.0f));
    map->SetSubTexmap(0, first);
    map->SetSubTexmap(5, new ProbeMap(AColor(), 1.5f));
    map->SetGBufID(3);
    // The counter is shared by all probes in the process, so the test compares the difference. Two
    // clones are expected, one each for slots 0 and 5.
    const int clonesBefore = ProbeMap::clones;

    TileHandle copy(static_cast<VarnexTile*>(CloneRefHierarchy(map.get())));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(ProbeMap::clones, clonesBefore + 2);
    ASSERT_NE(copy->GetSubTexmap(0), nullptr);
    EXPECT_NE(copy->GetSubTexmap(0), first);
    EXPECT_EQ(static_cast<ProbeMap*>(copy->GetSubTexmap(0))->color, first->color);
    EXPECT_NE(copy->GetSubTexmap(5), nullptr);
    EXPECT_EQ(copy->GetSubTexmap(1), nullptr);
    EXPECT_EQ(copy->GetGBufID(), 3);

    for (int i = 0; i < 3; ++i) EXPECT_NE(copy->GetParamBlock(i), map->GetParamBlock(i)) << i;
    EXPECT_STREQ(copy.main()->GetStr(tilemain::pattern), "-.25,1,1/0,1,.5,1");
    EXPECT_EQ(copy.main()->GetInt(tilemain::rotUV), 3);
    EXPECT_EQ(copy.main()->GetColor(tilemain::color2), Color(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(copy.maps()->GetInt(tilemaps::bmap2Enabled), 0);
    EXPECT_EQ(copy.mapping()->GetFloat(xyz_angle_z), 30.0f);
    EXPECT_NE(copy->textureOutput(), map->textureOutput());
    EXPECT_TRUE(copy->bondPattern().rows.empty()) << "a copy builds its pattern at its first update";

    map.update();
    copy.update();
    ASSERT_EQ(copy->bondPattern().rows.size(), 2u);
    // The record holds a pointer to the pattern, so copying it as it stands would leave the copy
    // looking at the source's rows. After its update it must point to its own.
    EXPECT_EQ(copy->tileParams().tilePattern, &copy->bondPattern());
    // Both maps have been updated by now, and each gets its own shading context with the same
    // coordinates. The points include a negative one.
    for (const Point3& p : {Point3(1.5f, 2.0f, 0.0f), Point3(-8.0f, 0.5f, 0.0f), Point3(0.03f, 0.03f, 0.0f)}) {
        FakeSC a, b;
        a.setUVW(1, p);
        b.setUVW(1, p);
        EXPECT_EQ(map->EvalColor(a), copy->EvalColor(b)) << p.x << ' ' << p.y;
    }

    // Writing to the copy must leave the source at 4, which shows that the two main blocks share
    // no value.
    copy.main()->SetValue(tilemain::tileWidth, 0, 1.0f);
    EXPECT_EQ(map.main()->GetFloat(tilemain::tileWidth), 4.0f);
}

}  // namespace
}  // namespace varnex
