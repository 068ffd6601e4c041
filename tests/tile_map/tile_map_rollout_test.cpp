// The tile map's rollouts on the headless editor: the pages made, the lock captions and the
// four lists, the enable rules at creation, update and hand-over, the length spinners in
// scene units, the pattern box and the output rollout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resource_ids.h"
#include "common/xyz_mapping.h"
#include "host/core.h"
#include "host/editor.h"
#include "host/texture_output.h"
#include "maps/tile/VarnexTile.h"
#include "resources/varnex_noise/tile_ids.h"
#include "tests/tile_map/tile_map_support.h"

namespace varnex {
namespace {

using tiletest::TileHandle;

// Opens the material editor on a tile map and checks both directions between controls and block:
// values must appear on the pages, and user input must reach the map. The inherited fixture
// supplies the map, the dialog, the main rollout and its page, which the tests use after open().
// Values written before that call are shown as the pages are made, while later ones change the
// greying and units once map.update() has run. Handing the dialog to another map refreshes both at
// once, without an update.
class TileMapRollout : public maptest::RolloutTest<TileHandle> {
protected:
    // The rollout's state of a parameter and of every control it has.
    bool enabled(ParamID id) {
        // The rollout's answer and the real controls are two separate states. The loop reports any
        // disagreement between them, and the caller then judges the returned state.
        const bool on = rollout->IsEnabled(id);
        const ParamDef& def = tileMainDesc().GetParamDef(id);
        // A spinner has an edit field and arrows, and both have to match. Other kinds have one
        // control, and their second ID is 0, so it must not be looked up.
        const int n = def.ctrlType == TYPE_SPINNER ? 2 : 1;
        for (int k = 0; k < n; ++k) EXPECT_EQ(page->item(def.ctrlIDs[k])->enabled, on) << def.int_name;
        return on;
    }
};

TEST_F(TileMapRollout, PagesFromTheTemplatesWithTheirTitles) {
    open();
    maptest::expectRollupPages(imp, {{"Mapping", IDD_XYZ_MAPPING, true},
                                     {"Parameters", IDD_TILE_MAIN, false},
                                     {"Map parameters", IDD_TILE_MAPS, true}});
    EXPECT_EQ(imp.NumRollupPages(), 4) << "the three blocks and the output";
    // Opening attaches the procedures to the main and mapping descriptions, which have none
    // beforehand. The map block works without one.
    EXPECT_NE(dynamic_cast<VarnexTileDlgProc*>(tileMainDesc().GetUserDlgProc()), nullptr);
    EXPECT_NE(dynamic_cast<VarnexXYZDlgProc*>(tileMappingDesc().GetUserDlgProc()), nullptr);
    EXPECT_EQ(tileMapParamsDesc().GetUserDlgProc(), nullptr);

    maptest::expectControlsInTemplates(imp, GetVarnexTileDesc(), {&tileMainDesc(), &tileMapParamsDesc()});
    EXPECT_EQ(page->item(IDC_TILE_PATTERN)->text, "0,1,1/.5,.5,1");
}

TEST_F(TileMapRollout, LockCaptionsListsAndSelections) {
    set(tilemain::soften, 3);
    set(tilemain::rotUV, 2);
    set(tilemain::pb_auto, 4);
    // Comes after the three writes above, so the selections checked first were made while the page
    // was created. The style was not written and shows its initial 3.
    open();
    EXPECT_EQ(page->item(IDC_TILE_LOCK_EDGE)->text, "L");
    EXPECT_EQ(page->item(IDC_TILE_LOCK_SIZE)->text, "L");

    // The entries are listed in stored order: the position of a text is the parameter value it
    // stands for, so reordering a list would change the meaning of saved maps.
    struct List {
        int control;
        ParamID param;
        std::vector<std::string> entries;
        int selected;
    };
    const List lists[] = {
        {IDC_TILE_STYLE, tilemain::style,
         {"Custom (See the text field below)", "Herringbone", "Stack Bond", "Stretcher Bond", "Flemish Stretcher Bond",
          "Common Bond", "Flemish Bond", "Monk Bond", "Flemish Garden Wall Bond", "English Bond", "English Cross Bond",
          "Double English Cross Bond"},
         3},
        {IDC_TILE_SOFTEN, tilemain::soften, {"None", "Linear", "Round", "Smooth"}, 3},
        {IDC_TILE_ROT_UV, tilemain::rotUV, {"None", "180 Degrees", "90 Degrees", "Random\u00b0"}, 2},
        {IDC_TILE_AUTO, tilemain::pb_auto,
         {"No auto scale", "UV", "UV Fit", "UV Fit Keep aspect", "UV Normalized", "UV Normalized Keep aspect"}, 4},
    };
    for (const List& l : lists) {
        DialogControl* c = page->item(l.control);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->items, l.entries) << l.control;
        EXPECT_EQ(c->selection, l.selected) << l.control;
    }

    // Shown again, every list is selected anew from the block, not refilled.
    set(tilemain::style, 9);
    set(tilemain::soften, 0);
    set(tilemain::rotUV, 3);
    set(tilemain::pb_auto, 0);
    // Moves every list to 1, a value none of the four parameters holds now (9, 0, 3 and 0), so
    // each selection must really be set again when the page is shown.
    for (const List& l : lists) page->item(l.control)->selection = 1;
    page->send(WM_SHOWWINDOW, TRUE, 0);
    EXPECT_EQ(page->item(IDC_TILE_STYLE)->selection, 9);
    EXPECT_EQ(page->item(IDC_TILE_SOFTEN)->selection, 0);
    EXPECT_EQ(page->item(IDC_TILE_ROT_UV)->selection, 3);
    EXPECT_EQ(page->item(IDC_TILE_AUTO)->selection, 0);
    // A second filling would double the counts, for example 24 styles where there should be 12.
    for (const List& l : lists) EXPECT_EQ(page->item(l.control)->items.size(), l.entries.size());

    // Other messages are not the procedure's.
    EXPECT_EQ(tileMainDesc().GetUserDlgProc()->DlgProc(0, rollout, page, WM_COMMAND, 0, 0), FALSE);

    // Choosing an entry stores its position.
    rollout->UserSet(tilemain::style, ParamValue::ofInt(kStyleHerringbone));
    EXPECT_EQ(map.main()->GetInt(tilemain::style), kStyleHerringbone);
}

TEST_F(TileMapRollout, ResetValuesEnableTheirControls) {
    open();
    // These follow from soften 2, pb_round on and a style of 3, which is not herringbone.
    constexpr ParamID onAfterReset[] = {tilemain::softenRad, tilemain::roundRad, tilemain::tileheight,
                                        tilemain::tileWidth2, tilemain::tileheight2};
    // Tile mapping is off after a reset, which greys the UV controls. The centre channel, the
    // third colour and map, and the distortion controls are off because pb_center and
    // useDistortion are off and lockEdge is on.
    constexpr ParamID offAfterReset[] = {tilemain::uvChannel, tilemain::pb_auto, tilemain::rotUV,
                                         tilemain::pb_randX, tilemain::pb_randY, tilemain::pb_randSX,
                                         tilemain::pb_randSY, tilemain::pb_lock, tilemain::pb_flipX,
                                         tilemain::pb_flipY, tilemain::pb_randRot, tilemain::pb_center_channel,
                                         tilemain::color3, tilemain::map3, tilemain::map3Enabled,
                                         tilemain::distortionStr, tilemain::map4, tilemain::map5};
    for (ParamID id : onAfterReset) EXPECT_TRUE(enabled(id)) << id;
    for (ParamID id : offAfterReset) EXPECT_FALSE(enabled(id)) << id;
    // Controls with no rule stay on, also with tile mapping off.
    for (ParamID id : {tilemain::mapUV, tilemain::pb_center, tilemain::pb_randZ, tilemain::lockEdge,
                       tilemain::useDistortion, tilemain::tileWidth, tilemain::pattern})
        EXPECT_TRUE(enabled(id)) << id;
}

// Takes each rule alone, first in the greyed state and then in the enabled one, so a control stuck
// in either state fails.
TEST_F(TileMapRollout, EnableRulesFollowTheValuesAtUpdate) {
    open();
    struct Rule {
        ParamID control;
        ParamID switchParam;
        // For herringbone the height is derived from the width, so tileheight greys out.
        // pb_randRot needs the random entry: rotUV 2, a fixed 90 degrees, is its off value and 3
        // its on value.
        int offValue, onValue;
    };
    // Each control with the value of the parameter that greys it out and one that enables it;
    // tile mapping on and every other switch at its reset value.
    constexpr Rule rules[] = {
        {tilemain::softenRad, tilemain::soften, 0, 1},
        {tilemain::roundRad, tilemain::pb_round, 0, 1},
        {tilemain::tileheight, tilemain::style, kStyleHerringbone, 0},
        {tilemain::tileWidth2, tilemain::style, kStyleHerringbone, 7},
        {tilemain::tileheight2, tilemain::style, kStyleHerringbone, 3},
        {tilemain::pb_randSY, tilemain::pb_lock, 1, 0},
        {tilemain::pb_randRot, tilemain::rotUV, 2, 3},
        {tilemain::pb_center_channel, tilemain::pb_center, 0, 1},
        {tilemain::color3, tilemain::lockEdge, 1, 0},
        {tilemain::map3, tilemain::lockEdge, 1, 0},
        {tilemain::map3Enabled, tilemain::lockEdge, 1, 0},
        {tilemain::distortionStr, tilemain::useDistortion, 0, 1},
        {tilemain::map4, tilemain::useDistortion, 0, 1},
        {tilemain::map5, tilemain::useDistortion, 0, 1},
    };
    for (const Rule& r : rules) {
        // Starts each rule afresh, so a switch left over from the previous row cannot decide the
        // result. A reset also turns tile mapping off, which would grey pb_randSY and pb_randRot
        // whatever their own switch says, so it is turned on again right after.
        map->Reset();
        set(tilemain::mapUV, true);
        const ParamDef& s = tileMainDesc().GetParamDef(r.switchParam);
        // The table keeps all values as int; a switch has to be written as bool and a list as int,
        // so the parameter's declared type picks the call.
        auto write = [&](int v) {
            if (s.type == TYPE_BOOL)
                set(r.switchParam, v != 0);
            else
                set(r.switchParam, v);
        };
        write(r.offValue);
        map.update();
        EXPECT_FALSE(enabled(r.control)) << s.int_name << " = " << r.offValue;
        write(r.onValue);
        map.update();
        EXPECT_TRUE(enabled(r.control)) << s.int_name << " = " << r.onValue;
    }
}

TEST_F(TileMapRollout, TileMappingOffGreysTheUVGroupButNotCentreAndNumber) {
    open();
    set(tilemain::mapUV, true);
    set(tilemain::pb_lock, false);
    set(tilemain::rotUV, 3);
    // Two members of the group have a second condition: pb_randSY needs the lock off and
    // pb_randRot needs rotUV at 3. With both met, tile mapping alone decides the whole group.
    map.update();
    constexpr ParamID uvGroup[] = {tilemain::uvChannel, tilemain::pb_auto, tilemain::rotUV,
                                   tilemain::pb_randX, tilemain::pb_randY, tilemain::pb_randSX,
                                   tilemain::pb_randSY, tilemain::pb_lock, tilemain::pb_flipX,
                                   tilemain::pb_flipY, tilemain::pb_randRot};
    for (ParamID id : uvGroup) EXPECT_TRUE(enabled(id)) << id;

    set(tilemain::mapUV, false);
    set(tilemain::pb_center, true);
    map.update();
    for (ParamID id : uvGroup) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(tilemain::pb_center));
    EXPECT_TRUE(enabled(tilemain::pb_randZ));
    EXPECT_TRUE(enabled(tilemain::pb_center_channel)) << "follows pb_center alone";

    // Locking the random size greys out the second size spinner once tile mapping is back.
    set(tilemain::mapUV, true);
    set(tilemain::pb_lock, true);
    map.update();
    // The lock greys the Y size but leaves the X size open.
    EXPECT_TRUE(enabled(tilemain::pb_randSX));
    EXPECT_FALSE(enabled(tilemain::pb_randSY));
}

TEST_F(TileMapRollout, LengthSpinnersFollowTheMappingUnits) {
    open();
    constexpr ParamID lengths[] = {tilemain::tileWidth, tilemain::tileheight, tilemain::edgeWidth,
                                   tilemain::edgeheight, tilemain::softenRad, tilemain::roundRad};
    set(tilemain::edgeWidth, 0.25f);
    // The same open page goes through all the types, so the units must switch both on and off
    // again. Real-world, object and world mapping measure in scene units; plain UV and screen do
    // not.
    for (int type : {XYZ_CHANNEL_2D, XYZ_CHANNEL_REAL_WORLD, XYZ_OBJECT, XYZ_WORLD, XYZ_SCREEN}) {
        map.mapping()->SetValue(xyz_map, 0, type);
        map.update();
        const bool world = type == XYZ_CHANNEL_REAL_WORLD || type == XYZ_OBJECT || type == XYZ_WORLD;
        for (ParamID id : lengths) {
            const ParamDef& def = tileMainDesc().GetParamDef(id);
            for (int ctrl : def.ctrlIDs) {
                const DialogControl* c = page->item(ctrl);
                EXPECT_EQ(c->worldUnits, world) << def.int_name << " type " << type;
                EXPECT_EQ(c->low, 0.0f);
                EXPECT_EQ(c->high, 1000000.0f);
                // The description leaves the step automatic, so the 0.1 shows that these spinners
                // were set up separately. Both controls of each parameter are checked.
                EXPECT_EQ(c->step, 0.1f);
                // Changing the units must not disturb the number: the edge width set to 0.25
                // before the loop has to survive every change of type.
                EXPECT_EQ(c->value, map.main()->GetFloat(id)) << def.int_name;
            }
        }
    }
    // Other spinners keep their automatic set-up.
    EXPECT_FALSE(page->item(IDC_TILE_SIZE_SPIN)->worldUnits);
    EXPECT_EQ(page->item(IDC_TILE_SIZE_SPIN)->step, 0.0f);
    EXPECT_EQ(page->item(IDC_TILE_EDGE_WIDTH_EDIT)->value, 0.25f);
}

TEST_F(TileMapRollout, PatternBoxStoresTheText) {
    set(tilemain::style, kStyleCustom);
    open();
    rollout->UserSet(tilemain::pattern, ParamValue::ofString("-.25,1,1"));
    EXPECT_STREQ(map.main()->GetStr(tilemain::pattern), "-.25,1,1");
    // The text is in the block as soon as the user enters it, but the rows are rebuilt at the
    // update.
    map.update();
    ASSERT_EQ(map->bondPattern().rows.size(), 1u);
    EXPECT_EQ(map->bondPattern().rows[0].offset, -0.25f);
}

TEST_F(TileMapRollout, HandOverToAnotherTileMap) {
    open();
    TileHandle other;
    // The values are chosen against those of the first map, so state left over from it would show:
    // herringbone greys tileheight, tile mapping enables uvChannel, the open lock enables color3,
    // and the 2D channel takes the spinners out of scene units.
    other.main()->SetValue(tilemain::style, 0, kStyleHerringbone);
    other.main()->SetValue(tilemain::mapUV, 0, true);
    other.main()->SetValue(tilemain::lockEdge, 0, false);
    other.mapping()->SetValue(xyz_map, 0, XYZ_CHANNEL_2D);
    dlg->SetThing(other.get());

    EXPECT_EQ(rollout->GetParamBlock(), other.main());
    auto* proc = dynamic_cast<VarnexTileDlgProc*>(tileMainDesc().GetUserDlgProc());
    ASSERT_NE(proc, nullptr);
    // The procedure belongs to the shared block description and keeps a pointer to the map it
    // serves, so SetThing has to move that pointer along with the block.
    EXPECT_EQ(proc->heldMap(), other.get());
    EXPECT_FALSE(enabled(tilemain::tileheight));
    EXPECT_TRUE(enabled(tilemain::uvChannel));
    EXPECT_TRUE(enabled(tilemain::color3));
    EXPECT_FALSE(page->item(IDC_TILE_WIDTH_SPIN)->worldUnits);

    // The output rollout shows the other map's output.
    auto* master = static_cast<IAutoMParamDlg*>(dlg);
    ASSERT_EQ(master->NumDlgs(), 1);
    EXPECT_EQ(master->GetDlg(0)->GetThing(), other->textureOutput());

    // The editor closes the rollouts before the map they show goes away.
    dlg->DeleteThis();
    // The dialog is gone after DeleteThis, so the fixture's pointer must not keep referring to it.
    dlg = nullptr;
}

// The button texts follow the sub-maps without an update call. Slot 2 is a button on the main
// page.
TEST_F(TileMapRollout, ReplacingASubMapRedrawsItsButton) {
    open();
    auto* m = new tiletest::ProbeMap();
    m->SetName("brick map");
    map->SetSubTexmap(2, m);
    EXPECT_EQ(page->item(IDC_TILE_MAP3)->text, "brick map");
    map->SetSubTexmap(2, nullptr);
    EXPECT_EQ(page->item(IDC_TILE_MAP3)->text, "None");

    // Slot 6 belongs to the other map block, whose button sits on its own page, so that page has
    // to be found by title first.
    HWND mapsPage = imp.FindRollupPage("Map parameters");
    ASSERT_NE(mapsPage, nullptr);
    auto* b = new tiletest::ProbeMap();
    b->SetName("radius map");
    map->SetSubTexmap(6, b);
    EXPECT_EQ(mapsPage->item(IDC_TILE_BMAP2)->text, "radius map");
}

}  // namespace
}  // namespace varnex
