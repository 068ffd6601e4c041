// Custom windows of the headless user interface: classes by name, creation with its
// parameter, user data, painting into the window's pixels through memory contexts, the Alt
// key and the cursor, dialogs that make and destroy their custom controls' windows, and
// pop-up menus loaded from a module's menu resources with the choice the input supplies.
#include "host/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages in order of arrival, kept outside the tests because the window procedure has no capture
// to reach a test's locals. SetUp empties it, as it outlives each test.
std::vector<UINT> received;

// Logs each message before acting on it, then stores the creation parameter on WM_CREATE or draws
// a known pattern on WM_PAINT. The message goes on to DefWindowProc in either case, which also
// supplies the result.
LRESULT recordingProc(HostWindow* w, UINT msg, WPARAM wp, LPARAM lp) {
    received.push_back(msg);
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
        SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        HDC mem = CreateCompatibleDC(dc);
        // Made from the window's context, not from mem: under Win32 rules a fresh memory context
        // holds a monochrome bitmap, and a bitmap compatible with it would lose the colours.
        HBITMAP bmp = CreateCompatibleBitmap(dc, w->width(), w->height());
        HBITMAP old = SelectObject(mem, bmp);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Right and bottom are exclusive, so this covers only pixels (1, 1) and (2, 1); (3, 1)
        // stays black.
        const RECT r{1, 1, 3, 2};
        FillRect(mem, &r, red);
        SetPixel(mem, 0, 0, RGB(0, 0, 255));
        BitBlt(dc, 0, 0, w->width(), w->height(), mem, 0, 0, SRCCOPY);
        // The earlier bitmap goes back first, because a bitmap should not be deleted while it is
        // selected into a context.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        DeleteObject(red);
        EndPaint(w, &ps);
    }
    return DefWindowProc(w, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = recordingProc;
        wc.lpszClassName = "TestWindow";
        ASSERT_TRUE(RegisterClass(wc));
    }
    // Frees the class name; otherwise the RegisterClass in the next test's SetUp would be refused.
    void TearDown() override { UnregisterClass("TestWindow", nullptr); }
};

TEST_F(WindowTest, ClassesCreationAndUserData) {
    WNDCLASS again;
    again.lpfnWndProc = recordingProc;
    again.lpszClassName = "TestWindow";
    EXPECT_FALSE(RegisterClass(again));  // the name is taken
    EXPECT_EQ(CreateWindowEx("NoSuchClass", 1, 0, 0, 4, 4, nullptr, nullptr), nullptr);
    int token = 0;
    HostWindow* w = CreateWindowEx("TestWindow", 7, 10, 20, 4, 3, nullptr, &token);
    ASSERT_NE(w, nullptr);
    // Creation alone sends no WM_PAINT; painting waits for UpdateWindow.
    EXPECT_EQ(received, std::vector<UINT>{WM_CREATE});
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&token));
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 10);
    // The rectangle is in position plus size: top 20 and height 3 give bottom 23.
    EXPECT_EQ(r.bottom, 23);
    EXPECT_EQ(w->id(), 7);
    DestroyWindow(w);
    EXPECT_EQ(received.back(), WM_DESTROY);
}

TEST_F(WindowTest, PaintingReachesTheWindowsPixels) {
    HostWindow* w = CreateWindowEx("TestWindow", 1, 0, 0, 4, 3, nullptr, nullptr);
    // A new window starts out invalid, so the first UpdateWindow paints without a call to
    // InvalidateRect.
    EXPECT_TRUE(w->invalid);
    UpdateWindow(w);
    EXPECT_FALSE(w->invalid);
    EXPECT_EQ(w->surface().at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(w->surface().at(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(w->surface().at(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(w->surface().at(3, 1), RGB(0, 0, 0));
    const size_t paints = received.size();
    UpdateWindow(w);  // nothing to paint
    EXPECT_EQ(received.size(), paints);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_TRUE(w->eraseRequested);
    UpdateWindow(w);
    // Exactly one more message: the erase request is kept as a flag and adds no entry of its own
    // to the log.
    EXPECT_EQ(received.size(), paints + 1);
    DestroyWindow(w);
}

TEST_F(WindowTest, MouseCoordinatesKeysAndCursor) {
    // Each coordinate takes 16 bits, so -3 is packed as 0xFFFD and must be sign-extended when
    // read, or it would come back as 65533.
    const LPARAM l = MAKELPARAM(-3, 40);
    EXPECT_EQ(GET_X_LPARAM(l), -3);
    EXPECT_EQ(GET_Y_LPARAM(l), 40);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    SetKeyState(VK_MENU, true);
    // A key that is down sets the high bit of the signed result, which makes it negative.
    EXPECT_LT(GetKeyState(VK_MENU), 0);
    SetKeyState(VK_MENU, false);
    SetCursorPos(120, 45);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, 45);
}

TEST_F(WindowTest, DialogsMakeTheirCustomControlsWindows) {
    // Control 9 names the class registered by SetUp and control 10 one that is not registered,
    // which leaves it without a window but does not stop the dialog from being built.
    const DialogTemplate tmpl{50, 100, 60, {{9, ControlKind::Custom, "TestWindow", 2, 8, 40, 20},
                                            {10, ControlKind::Custom, "Unregistered", 2, 30, 40, 20}}};
    {
        HostDialog dlg(&tmpl);
        HostWindow* w = GetDlgItemWindow(&dlg, 9);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentDialog(), &dlg);
        EXPECT_EQ(w->width(), DialogUnitsToPixelsX(40));
        EXPECT_EQ(w->height(), DialogUnitsToPixelsY(20));
        EXPECT_EQ(GetDlgItemWindow(&dlg, 10), nullptr);
        DestroyWindow(w);  // destroyed early: the dialog forgets it
        EXPECT_EQ(GetDlgItemWindow(&dlg, 9), nullptr);
    }
    {
        // Drops the WM_DESTROY of the first block, which could otherwise satisfy the last check
        // even if this dialog made no window.
        received.clear();
        HostDialog dlg(&tmpl);
    }
    EXPECT_EQ(received.back(), WM_DESTROY);  // goes with its dialog
}

TEST(Menus, LoadedFromResourcesAndChosenByTheInput) {
    // Menu 169 has a single top entry whose children form the pop-up, hence GetSubMenu(loaded, 0)
    // below. The pop-up counts 2 items, as "Deep" belongs to "More".
    static const MenuTemplate menus[] = {
        {169, {{0, "menu", {{1, "Add", {}}, {0, "More", {{2, "Deep", {}}}}}}}},
    };
    ModuleResources res;
    res.menus = menus;
    res.numMenus = 1;
    HostModule module;
    module.resources = &res;
    EXPECT_EQ(LoadMenu(&module, 170), nullptr);
    HMENU loaded = LoadMenu(&module, 169);
    ASSERT_NE(loaded, nullptr);
    HMENU popup = GetSubMenu(loaded, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->items.size(), 2u);
    EXPECT_EQ(FindMenuCommand(*popup, "Deep"), 2);
    // Zero stands for not found and, from TrackPopupMenu, for a dismissed menu, so a chooser can
    // return the result of FindMenuCommand directly.
    EXPECT_EQ(FindMenuCommand(*popup, "Nope"), 0);
    // Without a chooser every menu is dismissed.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    int seenX = -1;
    // The chooser holds a reference to the local seenX, so the previous one must be put back
    // before this test returns.
    PopupMenuChooser old = SetPopupMenuChooser([&](const HostMenu& m, int x, int) {
        seenX = x;
        return FindMenuCommand(m, "Deep");
    });
    // With TPM_RETURNCMD the chosen command is the return value: "Deep" gives 2.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 33, 4, 0, nullptr, nullptr), 2);
    EXPECT_EQ(seenX, 33);
    SetPopupMenuChooser(old);
    DestroyMenu(loaded);
}

}  // namespace
