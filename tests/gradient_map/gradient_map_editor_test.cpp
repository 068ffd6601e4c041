// The gradient map's rollout and its key editor: the pages and controls, the six lists, the
// enable rules, the key fields, the key editor window (its painting pixel by pixel, the hit
// tests, press, drag, Alt-click and the pop-up menu through window messages), and the hand-over
// of the rollout to another gradient map.
#include <gtest/gtest.h>

#include "host/core.h"
#include "host/window.h"
#include "maps/gradient/gradient_control.h"
#include "resources/varnex_noise/gradient_ids.h"
#include "tests/gradient_map/gradient_map_support.h"

namespace varnex {
namespace {

using gradtest::GradientHandle;

constexpr AColor kBlack(0, 0, 0, 1), kWhite(1, 1, 1, 1), kRed(1, 0, 0, 1);

// The window class the library registers at its first entry call.
void registerClass() { registerGradientWindowClass(maptest::attachedModule()); }

// A menu choice for the duration of a scope, and the position the menu was opened at.
class MenuChoice {
public:
    // Replaces the host's menu chooser, so a right click gets this command back at once without
    // waiting for a user. The lambda captures this, so the object must stay in place until its
    // destructor runs.
    explicit MenuChoice(int command) {
        previous_ = SetPopupMenuChooser([this, command](const HostMenu& menu, int x, int y) {
            shown = true;
            texts = menu.items.size();
            addCommand = FindMenuCommand(menu, "Add key");
            return command;
        });
    }
    // Puts back the chooser that was active before, which lets scopes nest as long as they end in
    // reverse order.
    ~MenuChoice() { SetPopupMenuChooser(previous_); }
    bool shown = false;
    size_t texts = 0;
    int addCommand = 0;

private:
    PopupMenuChooser previous_;
};

class GradientEditor : public maptest::RolloutTest<GradientHandle> {
protected:
    void SetUp() override {
        // The class has to exist before open() builds the page, because the page's template
        // contains a window of that class.
        registerClass();
        open();
        window = GetDlgItemWindow(page, IDC_GRADIENT_KEYS);
        ASSERT_NE(window, nullptr);
    }
    bool enabled(ParamID id) { return rollout->IsEnabled(id); }
    // Mouse messages have no Alt flag in their WPARAM, so Alt is set as key state around the send
    // and cleared afterwards, lest it leak into the next message. Held buttons do travel in the
    // WPARAM, as MK_LBUTTON.
    void mouse(UINT msg, int x, int y, bool alt = false, WPARAM buttons = 0) {
        SetKeyState(VK_MENU, alt);
        window->send(msg, buttons, MAKELPARAM(x, y));
        SetKeyState(VK_MENU, false);
    }
    COLORREF pixel(int x, int y) {
        // Paints whatever is still invalid before the surface is read; a change that invalidated
        // nothing would leave the old pixels there.
        UpdateWindow(window);
        return window->surface().at(x, y);
    }
    HostWindow* window = nullptr;
};

TEST_F(GradientEditor, PagesListsAndControls) {
    maptest::expectRollupPages(imp, {{"Parameters", 109, false}, {"Curve parameters", 104, true}, {"Mapping", 112, true}});
    maptest::expectControlsInTemplates(imp, GetVarnexGradientDesc(), {&gradientMainDesc()});
    EXPECT_EQ(window->className(), "CustGradient");
    EXPECT_EQ(window->width(), DialogUnitsToPixelsX(213));
    // Opening the rollout ties four things together: the map's key model knows the window and its
    // width, the map knows its control, and the window leads back to that same control.
    EXPECT_EQ(map->keys.window, window);
    EXPECT_EQ(map->keys.width, window->width());
    ASSERT_NE(map->control, nullptr);
    EXPECT_EQ(gradientControlOf(window), map->control);
    const struct { int control; size_t count; const char* first; const char* fifth; } lists[] = {
        {IDC_GRADIENT_TYPE, 9, "UVW / XYZ", "Map"},
        {IDC_GRADIENT_INTERPOLATION, 5, "Linear", "Solid - Right"},
        {IDC_GRADIENT_UVW, 10, "Linear", "Pong"},
        {IDC_GRADIENT_NORMAL_TYPE, 12, "View", "World X"},
        {IDC_GRADIENT_NORMAL_FUNCTION, 3, "Perpendicular / Parallel", nullptr},
        {IDC_GRADIENT_RANGE_LOOP, 4, "Stretch", nullptr},
    };
    for (const auto& l : lists) {
        DialogControl* c = GetDlgItem(page, l.control);
        ASSERT_NE(c, nullptr);
        // The size is asserted before items[4] is read, and fifth is null for the lists that are
        // too short to have such an entry.
        ASSERT_EQ(c->items.size(), l.count) << l.control;
        EXPECT_EQ(c->items[0], l.first);
        if (l.fifth) EXPECT_EQ(c->items[4], l.fifth);
        EXPECT_EQ(c->selection, 0);
    }
    EXPECT_EQ(GetDlgItem(page, IDC_GRADIENT_TYPE)->items[1], "Normal");
    EXPECT_EQ(GetDlgItem(page, IDC_GRADIENT_TYPE)->items[3], "Lighting (shadow/light)");
}

TEST_F(GradientEditor, EnableRules) {
    struct Case {
        int type, axis, fall;
        bool disOn;
        std::vector<ParamID> on, off;
    };
    namespace P = gradmain;
    // disStr and disTex follow disOn alone. IOR needs both the normal type and the Fresnel
    // function, which is why the last row sets kFallFresnel and still expects IOR greyed. The node
    // picker goes with the axes that refer to an object.
    const Case cases[] = {
        {kTypeUVW, 0, 0, false, {P::gradientUVW, P::keyNum, P::interpolation, P::reverse, P::rangeMin, P::disOn, P::type},
         {P::seed, P::mapTex, P::disStr, P::disTex, P::normalType, P::normalFunction, P::IOR, P::node}},
        {kTypeRandom, 0, 0, true, {P::seed, P::randByObj, P::randByMat, P::randByPar, P::randByTile, P::disStr, P::disTex},
         {P::gradientUVW, P::mapTex}},
        {kTypeMap, 0, 0, false, {P::mapTex}, {P::seed}},
        {kTypeNormal, kAxisView, kFallFresnel, false, {P::normalType, P::normalFunction, P::IOR}, {P::node, P::gradientUVW}},
        {kTypeNormal, kAxisObjectZ, kFallTowards, false, {P::node, P::normalFunction}, {P::IOR}},
        {kTypeDistance, kAxisToObject, kFallFresnel, false, {P::node, P::normalType}, {P::normalFunction, P::IOR}},
    };
    for (const Case& c : cases) {
        // All four values are set for each row because the map keeps its state from one row to the
        // next, and update() comes last so that the rules see the complete combination.
        map.main()->SetValue(P::type, 0, c.type);
        map.main()->SetValue(P::normalType, 0, c.axis);
        map.main()->SetValue(P::normalFunction, 0, c.fall);
        map.main()->SetValue(P::disOn, 0, c.disOn);
        map.update();
        for (ParamID id : c.on) EXPECT_TRUE(enabled(id)) << c.type << " " << id;
        for (ParamID id : c.off) EXPECT_FALSE(enabled(id)) << c.type << " " << id;
    }
    // The key fields follow the selection; a plain click between keys deselects.
    EXPECT_TRUE(enabled(P::keyPos));
    mouse(WM_LBUTTONDOWN, window->width() / 3, 20);
    EXPECT_EQ(map->keys.selectedKey, -1);
    EXPECT_FALSE(enabled(P::keyPos));
    EXPECT_FALSE(enabled(P::keyCol));
    EXPECT_FALSE(enabled(P::keyTex));
}

TEST_F(GradientEditor, KeyFields) {
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    map.update();
    // The table holds keys 0 to 2, so 7 is clamped to 2 and the clamped number is written back to
    // the field. Selecting the key also loads its position and colour into the other fields.
    rollout->UserSet(gradmain::keyNum, ParamValue::ofInt(7));
    EXPECT_EQ(map->keys.selectedKey, 2);
    EXPECT_EQ(map.main()->GetInt(gradmain::keyNum), 2);
    EXPECT_EQ(map.main()->GetFloat(gradmain::keyPos), 0.5f);
    EXPECT_EQ(map.main()->GetColor(gradmain::keyCol), Color(1, 0, 0));
    rollout->UserSet(gradmain::keyPos, ParamValue::ofFloat(0.25f));
    EXPECT_EQ(map.positions()[2], 0.25f);
    rollout->UserSet(gradmain::keyCol, ParamValue::ofColor(Color(0, 0, 1)));
    // The field's colour has no alpha; the stored key colour ends up with alpha 1.
    EXPECT_EQ(map.main()->GetAColor(gradmain::colors, 0, 2), AColor(0, 0, 1, 1));
    // Clamping works at the low end too: -1 selects key 0 and does not clear the selection.
    rollout->UserSet(gradmain::keyNum, ParamValue::ofInt(-1));
    EXPECT_EQ(map->keys.selectedKey, 0);
    // Key 0's position field shows 0 whatever is entered.
    rollout->UserSet(gradmain::keyPos, ParamValue::ofFloat(0.4f));
    EXPECT_EQ(map.main()->GetFloat(gradmain::keyPos), 0.0f);
    // With no key selected the colour and position fields change nothing (they are greyed out).
    map->keys.selectedKey = -1;
    // The handlers are called directly, as greyed fields would not pass on an edit. The blue and
    // the 0.25 stored in the earlier steps must survive.
    map->keyColorChanged(0);
    map->keyPositionEntered(0);
    EXPECT_EQ(map.main()->GetAColor(gradmain::colors, 0, 2), AColor(0, 0, 1, 1));
    EXPECT_EQ(map.positions()[2], 0.25f);
}

TEST_F(GradientEditor, PaintsBorderRampAndMarkers) {
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, AColor(1.2f, 0.5f, 0, 1)}});
    // Solid left gives a flat area to the right of the middle key, so a pixel there shows that
    // key's colour unblended.
    map.main()->SetValue(gradmain::interpolation, 0, kInterpSolidLeft);
    map.update();
    // This writes straight to the model, which requests no repaint, hence the explicit
    // InvalidateRect.
    map->keys.selectedKey = 2;
    InvalidateRect(window, nullptr, TRUE);
    // The strip leaves a border of 6 pixels on each side, so w is the width that positions 0 to 1
    // are spread over.
    const int W = window->width(), H = window->height(), w = W - 12;
    EXPECT_EQ(pixel(0, 0), kGradientBorderGrey);
    EXPECT_EQ(pixel(W - 1, H / 2), kGradientBorderGrey);
    EXPECT_EQ(pixel(0, H - 1), kGradientBorderGrey);
    // Column 6 is position 0, column W - 7 position 1.
    EXPECT_EQ(pixel(6, H / 2), RGB(0, 0, 0));
    EXPECT_EQ(pixel(W - 7, H / 2), RGB(255, 255, 255));
    // Right of the middle key (solid left) a channel of 1.2 wraps: 306 mod 256 = 50.
    const int cx = static_cast<int>(w * 0.5f) + 6;
    // cx is truncated and may fall slightly left of the key; two columns further on is clearly
    // past it. The green channel is truncated as well: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(pixel(cx + 2, H / 2), RGB(50, 127, 0));
    // Markers: the selected key in white, tips touching the strip; others in black.
    EXPECT_EQ(pixel(cx, 5), RGB(255, 255, 255));
    EXPECT_EQ(pixel(cx - 5, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(cx - 6, 0), kGradientBorderGrey);
    EXPECT_EQ(pixel(cx, H - 6), RGB(255, 255, 255));
    EXPECT_EQ(pixel(cx + 5, H - 1), RGB(255, 255, 255));
    EXPECT_EQ(pixel(6, 5), RGB(0, 0, 0));
    EXPECT_EQ(pixel(W - 6, H - 6), RGB(0, 0, 0));  // key 1 at column w + 6
}

TEST(GradientKeyEditor, HitTestsOfA225PixelWindow) {
    // No window is involved: the hit tests need only the keys and the width and height, set by
    // hand below.
    GradientMap keys;
    keys.clearKeys();
    keys.setKey(2, 0.5f, kRed, nullptr);
    // Sorting puts key number 2 in the middle, so the hit tests below return slots in position
    // order, not key numbers: slot 1 is key 2 and slot 2 is key 1.
    keys.sortKeys();
    keys.width = 225;
    keys.height = 40;
    // The strip is 225 - 12 = 213 wide; 213 * 0.5 = 106.5 is truncated to 106, plus the border of
    // 6.
    EXPECT_EQ(markerColumn(keys, 0.5f), 112);
    // A key is hit up to 6 columns either side of its marker: 106 to 118 for the one at 112.
    const struct { int x, k; } columns[] = {{105, -1}, {106, 1}, {118, 1}, {119, -1}, {0, 0}, {12, 0}, {219, 2}};
    for (const auto& c : columns) EXPECT_EQ(columnHit(keys, c.x), c.k) << c.x;
    // The upper triangle accepts an offset of up to 6 - y, so 1 at y = 5 and 6 at y = 0. The lower
    // one accepts y - 34: 0 at y = 34 and 5 at y = 39. Row 6 already lies outside the upper
    // marker.
    const struct { int x, y, k; } markers[] = {
        {112, 20, -1}, {112, 6, -1}, {112, 5, 1}, {113, 5, 1}, {114, 5, -1}, {106, 0, 1}, {105, 0, -1},
        {112, 34, 1},  {113, 34, -1}, {107, 39, 1}, {106, 39, -1},
    };
    for (const auto& m : markers) EXPECT_EQ(markerHit(keys, m.x, m.y), m.k) << m.x << "," << m.y;
    // The position is (x - 6) / 213 clamped to 0 and 1. Column 112 gives 106 / 213, a little under
    // 0.5, so going from position to column and back is not exact.
    const struct { int x; float p; } positions[] = {{6, 0.0f}, {3, 0.0f}, {220, 1.0f}, {219, 213.0f / 213.0f}, {112, 106.0f / 213.0f}};
    for (const auto& p : positions) EXPECT_EQ(positionOfColumn(keys, p.x), p.p) << p.x;
}

TEST_F(GradientEditor, MouseSelectsDragsAddsAndRemoves) {
    const int W = window->width(), H = window->height(), w = W - 12;
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    map.update();
    const int cx = static_cast<int>(w * 0.5f) + 6;
    // Six columns from the marker is the farthest click that still picks the key. Here selectedKey
    // holds the key number, 2, not the slot in sorted order.
    mouse(WM_LBUTTONDOWN, cx + 6, 20);
    EXPECT_EQ(map->keys.selectedKey, 2);
    EXPECT_TRUE(enabled(gradmain::keyPos));
    // Dragging a free key beyond the right border pins it at 1.
    mouse(WM_MOUSEMOVE, W + 40, 20, false, MK_LBUTTON);
    EXPECT_EQ(map.positions()[2], 1.0f);
    mouse(WM_MOUSEMOVE, 6 + w / 4, 20, false, 0);  // no button: no drag
    EXPECT_EQ(map.positions()[2], 1.0f);
    mouse(WM_MOUSEMOVE, 6 + w / 4, 20, false, MK_LBUTTON);
    // The quarter is an integer division, so the expected position is rebuilt from the same whole
    // column offset.
    EXPECT_FLOAT_EQ(map.positions()[2], static_cast<float>(w / 4) / w);
    // Key 0 never moves.
    mouse(WM_LBUTTONDOWN, 6, 20);
    EXPECT_EQ(map->keys.selectedKey, 0);
    mouse(WM_MOUSEMOVE, 100, 20, false, MK_LBUTTON);
    EXPECT_EQ(map.positions()[0], 0.0f);

    // Alt + click in the strip at x = 6 adds a key at 0 and selects it; at W - 5 one at 1.
    mouse(WM_LBUTTONDOWN, 6, 20, true);
    mouse(WM_LBUTTONUP, 6, 20, true);
    ASSERT_EQ(map.positions().size(), 4u);
    EXPECT_EQ(map.positions()[3], 0.0f);
    EXPECT_EQ(map->keys.selectedKey, 3);
    // A release with Alt is enough to add a key; the press before it in the earlier step added
    // none. Column W - 5 is past the strip's end, so its position is clamped to 1.
    mouse(WM_LBUTTONUP, W - 5, 20, true);
    EXPECT_EQ(map.positions()[4], 1.0f);
    // Alt + click on a key's lower triangle removes it (and its selection), never key 0 or 1.
    const int c2 = markerColumn(map->keys, map.positions()[2]);
    // Selected by hand so that the removal can be seen to clear the selection.
    map->keys.selectedKey = 2;
    mouse(WM_LBUTTONUP, c2, H - 3, true);
    EXPECT_EQ(map.positions().size(), 4u);
    EXPECT_EQ(map->keys.selectedKey, -1);
    const size_t before = map.positions().size();
    // The key added at W - 5 also stands at 1, so two markers share this column. A hit test that
    // preferred the later key would remove it and change the count.
    mouse(WM_LBUTTONUP, W - 6, H - 1, true);  // key 1's lower triangle
    EXPECT_EQ(map.positions().size(), before);
    // Without Alt a release does nothing.
    const size_t n = map.positions().size();
    mouse(WM_LBUTTONUP, W / 3, 20, false);
    EXPECT_EQ(map.positions().size(), n);
}

TEST_F(GradientEditor, PopUpMenuCommands) {
    const int W = window->width(), w = W - 12;
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    map.update();
    const int cx = static_cast<int>(w * 0.5f) + 6;
    {
        MenuChoice add(ID_GRADIENT_ADD_KEY);
        // The menu still opens over a key, but the add command is refused there, so the count
        // stays at 3.
        mouse(WM_RBUTTONUP, cx, 20);  // on a key: nothing
        EXPECT_TRUE(add.shown);
        EXPECT_EQ(add.addCommand, ID_GRADIENT_ADD_KEY);
        EXPECT_EQ(map.positions().size(), 3u);
        mouse(WM_RBUTTONUP, 6 + w / 4, 20);
        EXPECT_EQ(map.positions().size(), 4u);
        EXPECT_EQ(map->keys.selectedKey, 3);
    }
    {
        MenuChoice remove(ID_GRADIENT_REMOVE_KEY);
        mouse(WM_RBUTTONUP, cx, 20);  // on key 2
        EXPECT_EQ(map.positions().size(), 3u);
        // Off any key: the selected key goes.
        map->keys.selectedKey = 2;
        mouse(WM_RBUTTONUP, 6 + w * 3 / 4 + 20, 20);
        EXPECT_EQ(map.positions().size(), 2u);
        EXPECT_EQ(map->keys.selectedKey, -1);
    }
    {
        MenuChoice reset(ID_GRADIENT_RESET);
        mouse(WM_RBUTTONUP, W / 2, 20);
        // Four table entries are left after a reset: the two end keys, and keys 2 and 3 at the
        // same positions 0 and 1.
        EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0, 1}));
    }
    {
        MenuChoice help(ID_GRADIENT_HELP);
        mouse(WM_RBUTTONUP, W / 3, 20);
        // Takes over from help for the second click; 0 is what a menu closed without a choice
        // returns. Neither click may touch the keys.
        MenuChoice dismissed(0);
        mouse(WM_RBUTTONUP, W / 3, 20);
        EXPECT_EQ(map.positions().size(), 4u);
    }
}

TEST_F(GradientEditor, HandOverToAnotherGradientMap) {
    GradientHandle other;
    // Both ends are red, so the whole ramp is red and the pixel checked below can only come from
    // this map's keys.
    other.setKeys({{0, kRed}, {1, kRed}});
    other.update();
    auto* proc = static_cast<VarnexGradientDlgProc*>(gradientMainDesc().GetUserDlgProc());
    ASSERT_NE(proc, nullptr);
    // Remembered before the switch, to show that the control is passed on and not created again.
    GradientControl* control = proc->control();
    dlg->SetThing(other.get());
    EXPECT_EQ(proc->heldMap(), other.get());
    EXPECT_EQ(proc->control(), control);
    EXPECT_EQ(other->control, control);
    EXPECT_EQ(map->control, nullptr);
    EXPECT_EQ(map->keys.window, nullptr);
    EXPECT_EQ(other->keys.window, window);
    EXPECT_EQ(GetDlgItemWindow(page, IDC_GRADIENT_KEYS), window);  // the same window
    EXPECT_EQ(pixel(window->width() / 2, window->height() / 2), RGB(255, 0, 0));
    // other is a local and is destroyed when the test body ends, so the dialog that now refers to
    // it has to go first. Clearing dlg keeps the deleted pointer from being used again.
    dlg->DeleteThis();
    dlg = nullptr;
    EXPECT_EQ(other->control, nullptr);
}

TEST_F(GradientEditor, ClosingTheRolloutDestroysTheWindowAndKeepsTheSelection) {
    map->keys.selectedKey = 1;
    dlg->DeleteThis();
    dlg = nullptr;
    // Deleting the pages destroys their windows, so the fixture's window pointer must not be used
    // after this.
    imp.DeleteAllRollupPages();
    EXPECT_EQ(map->control, nullptr);
    EXPECT_EQ(map->keys.window, nullptr);
    EXPECT_EQ(map->keys.selectedKey, 1);
    // A window whose control is gone takes messages through the default procedure.
    HostWindow* lone = CreateWindowEx(kGradientWindowClass, 1040, 0, 0, 100, 30, nullptr, nullptr);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->send(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10)), 0);
    DestroyWindow(lone);
}

}  // namespace
}  // namespace varnex
