// The wood map's rollouts on the headless editor: the pages made, the main procedure's
// button caption and wood-type list, the enabling rules at creation, update and hand-over,
// the curve rollout and the output rollout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resource_ids.h"
#include "host/editor.h"
#include "host/texture_output.h"
#include "maps/wood/VarnexWood.h"
#include "resources/varnex_noise/wood_ids.h"
#include "tests/wood_map/wood_map_support.h"

namespace varnex {
namespace {

using woodtest::WoodHandle;

// The controls each enabling rule greys out, by parameter and by dialog control.
constexpr ParamID kLockedByGrain[] = {woodmain::color3, woodmain::map3, woodmain::map3Enabled};
constexpr int kLockedByGrainControls[] = {IDC_WOOD_COLOR3, IDC_WOOD_MAP3, IDC_WOOD_MAP3_ON};
constexpr ParamID kDistortionParams[] = {woodmain::distortionStr, woodmain::map4, woodmain::map5};
// The strength parameter has two controls, an edit field and a spinner, so this list is one longer
// than kDistortionParams. The two arrays are walked separately and must not be paired by index.
constexpr int kDistortionControls[] = {IDC_WOOD_DISTORTION_STR_EDIT, IDC_WOOD_DISTORTION_STR_SPIN,
                                       IDC_WOOD_DISTORTION_MAP, IDC_WOOD_DISTORTION_STRENGTH_MAP};

// Both helpers check a rule twice: as the rollout reports it by parameter, and as the dialog
// control itself stands on the main page. A rule that reaches only one of the two fails.
class WoodMapRollout : public maptest::RolloutTest<WoodHandle> {
protected:
    // The grain rule is inverted: locked means these parameters and controls are disabled.
    void expectGrainRule(bool locked, const char* when) {
        for (ParamID id : kLockedByGrain) EXPECT_EQ(rollout->IsEnabled(id), !locked) << when << " param " << id;
        for (int c : kLockedByGrainControls) EXPECT_EQ(page->item(c)->enabled, !locked) << when << " control " << c;
    }
    // Here the flag has the opposite sense to expectGrainRule: on means enabled.
    void expectDistortionRule(bool on, const char* when) {
        for (ParamID id : kDistortionParams) EXPECT_EQ(rollout->IsEnabled(id), on) << when << " param " << id;
        for (int c : kDistortionControls) EXPECT_EQ(page->item(c)->enabled, on) << when << " control " << c;
    }
};

TEST_F(WoodMapRollout, PagesFromTheTemplatesWithTheirTitles) {
    open();
    maptest::expectRollupPages(imp, {{"Mapping", IDD_XYZ_MAPPING, true},
                                     {"Parameters", IDD_WOOD_MAIN, false},
                                     {"Curve parameters", IDD_CURVE, true},
                                     {"Map parameters", IDD_WOOD_MAPS, true}});
    EXPECT_EQ(imp.NumRollupPages(), 5) << "the four blocks and the output";

    maptest::expectControlsInTemplates(imp, GetVarnexWoodDesc(), {&woodMainDesc(), &woodMapParamsDesc()});
}

TEST_F(WoodMapRollout, LockButtonCaptionAndWoodTypeList) {
    // Set before the rollout opens, so the first selection has to come from the block.
    map.main()->SetValue(woodmain::woodType, 0, WOOD_SIMPLEX);
    open();
    EXPECT_EQ(page->item(IDC_WOOD_GRAIN_LOCK)->text, "L");
    DialogControl* list = page->item(IDC_WOOD_TYPE);
    const std::vector<std::string> entries = {"Radial wood", "Perlin wood", "Simplex wood", "Linear wood"};
    EXPECT_EQ(list->items, entries);
    // The stored wood type is used directly as the list position, so the order of the entries and
    // the values of the WOOD_ constants must be kept in step.
    EXPECT_EQ(list->selection, WOOD_SIMPLEX);

    // Shown again, the list is selected anew from the block, not refilled.
    map.main()->SetValue(woodmain::woodType, 0, WOOD_LINEAR);
    // Puts the list out of step with the block, so that only the show message can bring the
    // selection back. Filling the list a second time without clearing it would give 8 entries
    // instead of 4.
    list->selection = 0;
    page->send(WM_SHOWWINDOW, TRUE, 0);
    EXPECT_EQ(list->selection, WOOD_LINEAR);
    EXPECT_EQ(list->items.size(), 4u);

    // Choosing an entry stores its position.
    rollout->UserSet(woodmain::woodType, ParamValue::ofInt(WOOD_PERLIN));
    EXPECT_EQ(map.main()->GetInt(woodmain::woodType), WOOD_PERLIN);
}

TEST_F(WoodMapRollout, EnablingRulesAtCreation) {
    // The switch is set before opening and no update follows, so building the rollout must apply
    // the rules by itself.
    map.main()->SetValue(woodmain::grainLock, 0, true);
    open();
    expectGrainRule(true, "locked");
    expectDistortionRule(false, "distortion off");
}

TEST_F(WoodMapRollout, EnablingRulesFollowTheSwitchesAtUpdate) {
    open();
    expectGrainRule(false, "fresh");
    expectDistortionRule(false, "fresh");

    rollout->UserSet(woodmain::grainLock, ParamValue::ofBool(true));
    rollout->UserSet(woodmain::useDistortion, ParamValue::ofBool(true));
    map.update();
    expectGrainRule(true, "locked");
    expectDistortionRule(true, "distortion on");

    // A greyed-out control takes no edit.
    rollout->UserSet(woodmain::color3, ParamValue::ofColor(Color(1, 0, 0)));
    // The grain lock is still on, so the red edit is dropped and the block keeps the default
    // colour, which this test never changes.
    EXPECT_EQ(map.main()->GetColor(woodmain::color3), Color(0.549f, 0.337f, 0.0f));

    rollout->UserSet(woodmain::grainLock, ParamValue::ofBool(false));
    map.update();
    expectGrainRule(false, "unlocked");
}

TEST_F(WoodMapRollout, HandOverToAnotherWoodMap) {
    open();
    WoodHandle other;
    other.main()->SetValue(woodmain::grainLock, 0, true);
    // Both switches are the reverse of the opened map's fresh state, so controls still showing the
    // first map would fail the checks below. No update is called: the hand-over itself must apply
    // the rules.
    other.main()->SetValue(woodmain::useDistortion, 0, true);
    dlg->SetThing(other.get());

    EXPECT_EQ(rollout->GetParamBlock(), other.main());
    // The procedure hangs on the block descriptor, not on a map, so the map it holds has to be
    // switched at hand-over.
    auto* proc = dynamic_cast<VarnexWoodDlgProc*>(woodMainDesc().GetUserDlgProc());
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->heldMap(), other.get());
    expectGrainRule(true, "other map");
    expectDistortionRule(true, "other map");

    auto* curveProc = dynamic_cast<VarnexCurveDlgProc*>(woodCurveDesc().GetUserDlgProc());
    ASSERT_NE(curveProc, nullptr);
    EXPECT_EQ(curveProc->heldMap(), other.get());
    // This is the first map's curve control, which must stop being active once its rollout shows
    // the other map.
    EXPECT_FALSE(map->curveControl()->IsActive());

    // The output rollout shows the other map's output.
    auto* master = static_cast<IAutoMParamDlg*>(dlg);
    ASSERT_EQ(master->NumDlgs(), 1);
    EXPECT_EQ(master->GetDlg(0)->GetThing(), other->textureOutput());

    // The editor closes the rollouts before the map they show goes away.
    dlg->DeleteThis();
    // The other map is a local and is destroyed when the test body ends, before the fixture is
    // torn down. Clearing the pointer leaves the fixture no dialog that has already been closed.
    dlg = nullptr;
}

TEST_F(WoodMapRollout, CurveControlDrawsInsideTheCurveRollout) {
    open();
    HWND curvePage = imp.FindRollupPage("Curve parameters");
    ASSERT_NE(curvePage, nullptr);
    ICurveCtl* ctl = map->curveControl();
    EXPECT_EQ(ctl->GetHWND(), curvePage);
    EXPECT_TRUE(ctl->IsActive());
    EXPECT_EQ(ctl->GetDisplayMode(), 1u);
    // The zeros differ from the expected values, so a getter that writes nothing is caught.
    float h = 0, v = 0;
    ctl->GetZoomValues(&h, &v);
    EXPECT_EQ(h, 256.0f);
    EXPECT_EQ(v, 128.0f);
    int sh = 0, sv = 0;
    ctl->GetScrollValues(&sh, &sv);
    EXPECT_EQ(sh, -16);
    EXPECT_EQ(sv, -45);

    // The control is still read after its page has gone: closing the page deactivates it but must
    // not destroy it.
    imp.DeleteRollupPage(curvePage);
    EXPECT_FALSE(ctl->IsActive());
}

TEST_F(WoodMapRollout, ReplacingASubMapRedrawsItsButton) {
    open();
    auto* m = new woodtest::ConstMap();
    m->SetName("ring map");
    // Sub-map indices count from 0 and the button names from 1, so index 2 belongs to
    // IDC_WOOD_MAP3. No update is called before the caption is read.
    map->SetSubTexmap(2, m);
    EXPECT_NE(page->item(IDC_WOOD_MAP3)->text, "None");
    map->SetSubTexmap(2, nullptr);
    EXPECT_EQ(page->item(IDC_WOOD_MAP3)->text, "None");
}

// Every slot redraws its own button: the colour and distortion maps on the main page, the
// driving maps on the map-parameter page.
TEST_F(WoodMapRollout, EverySubMapRedrawsTheButtonOfItsSlot) {
    open();
    HWND maps = imp.FindRollupPage("Map parameters");
    ASSERT_NE(maps, nullptr);
    struct Slot {
        int subMap;
        HWND page;
        int button;
    };
    std::vector<Slot> slots = {{0, page, IDC_WOOD_MAP1},
                               {1, page, IDC_WOOD_MAP2},
                               {2, page, IDC_WOOD_MAP3},
                               {3, page, IDC_WOOD_DISTORTION_MAP},
                               {4, page, IDC_WOOD_DISTORTION_STRENGTH_MAP}};
    // Driving map n sits at sub-map n + 4, after the five slots above: n = 1 gives sub-map 5 with
    // button entry 0, and n = 16 gives sub-map 20 with entry 15.
    for (int n = 1; n <= 16; ++n) slots.push_back({n + 4, maps, IDC_WOOD_BMAP[n - 1]});
    for (const Slot& s : slots) {
        auto* m = new woodtest::ConstMap();
        // A different name for each slot shows up a button that displays another slot's map.
        const std::string name = "slot " + std::to_string(s.subMap);
        m->SetName(name.c_str());
        map->SetSubTexmap(s.subMap, m);
        EXPECT_EQ(std::string(s.page->item(s.button)->text), name) << s.subMap;
    }
    // Clearing starts only after all slots are filled, so each button has to go back to "None"
    // from a real name.
    for (const Slot& s : slots) {
        map->SetSubTexmap(s.subMap, nullptr);
        EXPECT_EQ(std::string(s.page->item(s.button)->text), "None") << s.subMap;
    }
}

}  // namespace
}  // namespace varnex
