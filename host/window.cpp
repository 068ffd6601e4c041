/*
 * Keeps windows, painting, input state and menus entirely in memory behind calls shaped like the
 * platform's. A class goes into a registry by name, CreateWindowEx copies its procedure into a new
 * window and sends WM_CREATE, and later messages are direct calls through HostWindow::send, with
 * no queue. InvalidateRect only marks a window; UpdateWindow then sends WM_PAINT, and the
 * procedure draws between BeginPaint and EndPaint into the window's own surface. Key states, the
 * cursor and the menu chooser are shared by the whole process.
 */
#include "host/window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Registered classes by name; the name is kept here so the class outlives its registrar's text.
struct RegisteredClass {
    std::string name;
    WNDCLASS wc;
};

// Built at first use, so classes can be registered during static initialisation. Map nodes do not
// move, so pointers into an entry hold while other classes come and go, until that entry itself is
// erased.
std::map<std::string, RegisteredClass>& classRegistry() {
    static std::map<std::string, RegisteredClass> classes;
    return classes;
}

std::array<std::atomic<bool>, 256>& keyStates() {
    static std::array<std::atomic<bool>, 256> keys{};
    return keys;
}

std::atomic<int> cursorX{0}, cursorY{0};

std::mutex& chooserMutex() {
    static std::mutex m;
    return m;
}

PopupMenuChooser& chooser() {
    static PopupMenuChooser c;
    return c;
}

// Copies an item and everything below it. A null text becomes empty, as a std::string cannot be
// made from null. An item without a popup ends up with no items, which is how GetSubMenu tells a
// command from a sub-menu.
std::unique_ptr<HostMenu> buildMenu(const MenuItemTemplate& t) {
    auto m = std::make_unique<HostMenu>();
    m->text = t.text ? t.text : "";
    m->command = t.command;
    for (const MenuItemTemplate& child : t.popup) m->items.push_back(buildMenu(child));
    return m;
}

}  // namespace

BOOL RegisterClass(const WNDCLASS& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc) return FALSE;
    auto& classes = classRegistry();
    // The first registration of a name stands; a second one changes nothing.
    if (classes.count(wc.lpszClassName)) return FALSE;
    RegisteredClass& rc = classes[wc.lpszClassName];
    rc.name = wc.lpszClassName;
    rc.wc = wc;
    // The copied wc still points at the caller's text, so it is turned to the stored name. This
    // has to follow the copy, which would overwrite it.
    rc.wc.lpszClassName = rc.name.c_str();
    return TRUE;
}

BOOL UnregisterClass(const char* className, HINSTANCE hInst) {
    if (!className) return FALSE;
    auto& classes = classRegistry();
    auto it = classes.find(className);
    // Only the module that registered a class can remove it. Existing windows keep working from
    // their own copies of the name and procedure.
    if (it == classes.end() || it->second.wc.hInstance != hInst) return FALSE;
    classes.erase(it);
    return TRUE;
}

const WNDCLASS* FindWindowClass(const char* className) {
    if (!className) return nullptr;
    auto& classes = classRegistry();
    auto it = classes.find(className);
    return it == classes.end() ? nullptr : &it->second.wc;
}

HostWindow::HostWindow(const WNDCLASS& cls, int id, const RECT& screenRect, HWND parentDialog)
    : className_(cls.lpszClassName), proc_(cls.lpfnWndProc), id_(id), rect_(screenRect), parent_(parentDialog),
      surface_(screenRect.right - screenRect.left, screenRect.bottom - screenRect.top) {}

HostWindow::~HostWindow() = default;

LRESULT HostWindow::send(UINT msg, WPARAM wParam, LPARAM lParam) {
    // RegisterClass refuses a class without a procedure, so the fallback serves windows
    // constructed directly from such a class.
    return proc_ ? proc_(this, msg, wParam, lParam) : DefWindowProc(this, msg, wParam, lParam);
}

HostWindow* CreateWindowEx(const char* className, int id, int x, int y, int w, int h, HWND parentDialog,
                           void* createParam) {
    const WNDCLASS* wc = FindWindowClass(className);
    if (!wc) return nullptr;
    // A negative size becomes zero: x 10 with w -5 gives left and right both 10. The CREATESTRUCT
    // below still carries the size as it was asked for.
    const RECT r{x, y, x + std::max(w, 0), y + std::max(h, 0)};
    auto* win = new HostWindow(*wc, id, r, parentDialog);
    CREATESTRUCT cs;
    cs.lpCreateParams = createParam;
    cs.x = x;
    cs.y = y;
    cs.cx = w;
    cs.cy = h;
    cs.hwndParentDialog = parentDialog;
    cs.lpszClass = wc->lpszClassName;
    // The structure lives on this stack frame, so the procedure must copy what it wants to keep.
    // Its answer is ignored, and the window is returned either way. Linking the window to a dialog
    // control is left to the caller.
    win->send(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    return win;
}

void DestroyWindow(HostWindow* w) {
    if (!w) return;
    // Sent while the window is still whole and still linked to its dialog, so the procedure can
    // reach its user data and release it.
    w->send(WM_DESTROY);
    if (HWND dlg = w->parent_) {
        for (DialogControl& c : dlg->controls()) {
            // Without this the control would keep a dangling pointer, which GetDlgItemWindow would
            // hand out.
            if (c.window == w) c.window = nullptr;
        }
    }
    delete w;
}

LRESULT DefWindowProc(HostWindow* hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A window that does not paint is still painted as far as the system is concerned.
    if (msg == WM_PAINT && hWnd) hWnd->invalid = false;
    return 0;
}

LONG_PTR GetWindowLongPtr(HostWindow* hWnd, int index) {
    // Zero stands both for an unknown index and for user data that was not set.
    return hWnd && index == GWLP_USERDATA ? hWnd->userData : 0;
}

LONG_PTR SetWindowLongPtr(HostWindow* hWnd, int index, LONG_PTR value) {
    if (!hWnd || index != GWLP_USERDATA) return 0;
    const LONG_PTR old = hWnd->userData;
    hWnd->userData = value;
    return old;
}

BOOL GetWindowRect(HostWindow* hWnd, RECT* r) {
    if (!hWnd || !r) return FALSE;
    *r = hWnd->screenRect();
    return TRUE;
}

BOOL InvalidateRect(HostWindow* hWnd, const RECT* r, BOOL erase) {
    if (!hWnd) return FALSE;
    // The rectangle is ignored and the whole window is marked. A later call without erase does not
    // withdraw an earlier erase request.
    hWnd->invalid = true;
    if (erase) hWnd->eraseRequested = true;
    return TRUE;
}

BOOL UpdateWindow(HostWindow* hWnd) {
    if (!hWnd) return FALSE;
    // The mark is cleared by EndPaint or DefWindowProc, not here, so a procedure that uses neither
    // is sent WM_PAINT again at the next call.
    if (hWnd->invalid) hWnd->send(WM_PAINT);
    return TRUE;
}

HostWindow* GetDlgItemWindow(HWND hDlg, int id) {
    DialogControl* c = GetDlgItem(hDlg, id);
    return c ? c->window : nullptr;
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk >= 256) return 0;
    // 0x8000 is the sign bit of a 16-bit value, so a held key reads as -32768.
    return keyStates()[static_cast<size_t>(vk)].load() ? static_cast<SHORT>(0x8000) : SHORT(0);
}

void SetKeyState(int vk, bool down) {
    if (vk >= 0 && vk < 256) keyStates()[static_cast<size_t>(vk)].store(down);
}

BOOL GetCursorPos(POINT* p) {
    if (!p) return FALSE;
    p->x = cursorX.load();
    p->y = cursorY.load();
    return TRUE;
}

void SetCursorPos(int x, int y) {
    cursorX.store(x);
    cursorY.store(y);
}

HDC BeginPaint(HostWindow* hWnd, PAINTSTRUCT* ps) {
    if (!hWnd || !ps) return nullptr;
    // The context is allocated here and freed by EndPaint, so the two calls must be paired on the
    // same ps. Nothing is erased; fErase only passes the request on to the painter.
    ps->hdc = new HostDC(&hWnd->surface());
    ps->fErase = hWnd->eraseRequested ? TRUE : FALSE;
    ps->rcPaint = RECT{0, 0, hWnd->width(), hWnd->height()};
    return ps->hdc;
}

BOOL EndPaint(HostWindow* hWnd, const PAINTSTRUCT* ps) {
    if (!hWnd || !ps) return FALSE;
    delete ps->hdc;
    hWnd->invalid = false;
    hWnd->eraseRequested = false;
    return TRUE;
}

HDC CreateCompatibleDC(HDC) { return new HostDC(nullptr); }

BOOL DeleteDC(HDC dc) {
    // A context does not own its selected bitmap, which needs its own DeleteObject.
    delete dc;
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) { return new PixelBuffer(std::max(w, 0), std::max(h, 0)); }

// Hands back the bitmap selected before, so the caller can restore it.
HBITMAP SelectObject(HDC dc, HBITMAP b) { return dc ? dc->select(b) : nullptr; }

BOOL DeleteObject(HBITMAP b) {
    delete b;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF c) { return new HostBrush{c}; }

BOOL DeleteObject(HBRUSH b) {
    delete b;
    return TRUE;
}

int FillRect(HDC dc, const RECT* r, HBRUSH b) {
    if (!dc || !dc->target() || !r || !b) return 0;
    PixelBuffer& t = *dc->target();
    // Clipping keeps the unchecked writes inside the buffer: left -5 and right 20 on a bitmap 16
    // wide fill columns 0 to 15. A rectangle wholly outside fills nothing and still returns 1.
    const int x0 = std::max(r->left, 0), x1 = std::min(r->right, t.width);
    const int y0 = std::max(r->top, 0), y1 = std::min(r->bottom, t.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) t.pixels[static_cast<size_t>(y) * t.width + x] = b->color;
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
    // All bits set cannot be mistaken for a colour made by RGB, which leaves the top byte zero.
    if (!dc || !dc->target() || !dc->target()->contains(x, y)) return static_cast<COLORREF>(-1);
    dc->target()->set(x, y, c);
    return c;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc || !dc->target() || !dc->target()->contains(x, y)) return static_cast<COLORREF>(-1);
    return dc->target()->at(x, y);
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    if (!dst || !src || !dst->target() || !src->target() || rop != SRCCOPY) return FALSE;
    const PixelBuffer& from = *src->target();
    PixelBuffer& to = *dst->target();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // PixelBuffer::at does no bounds check, so the source is tested here, while set drops
            // pixels outside the target. Where the source has no pixel, the target keeps its own.
            if (from.contains(sx + i, sy + j)) to.set(x + i, y + j, from.at(sx + i, sy + j));
        }
    return TRUE;
}

const MenuTemplate* FindMenuTemplate(HINSTANCE hInst, int id) {
    if (!hInst || !hInst->resources || !hInst->resources->menus) return nullptr;
    const ModuleResources& res = *hInst->resources;
    for (int i = 0; i < res.numMenus; ++i)
        if (res.menus[i].id == id) return &res.menus[i];
    return nullptr;
}

HMENU LoadMenu(HINSTANCE hInst, int id) {
    const MenuTemplate* t = FindMenuTemplate(hInst, id);
    if (!t) return nullptr;
    // The root has neither text nor command and only holds the bar's entries, so a pop-up is
    // reached through GetSubMenu.
    auto* m = new HostMenu();
    for (const MenuItemTemplate& item : t->items) m->items.push_back(buildMenu(item));
    return m;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    if (!menu || pos < 0 || pos >= static_cast<int>(menu->items.size())) return nullptr;
    HostMenu* sub = menu->items[static_cast<size_t>(pos)].get();
    // The parent still owns the result through its unique_ptr, so deleting it separately would
    // free it twice.
    return sub->items.empty() ? nullptr : sub;
}

BOOL DestroyMenu(HMENU menu) {
    delete menu;
    return TRUE;
}

PopupMenuChooser SetPopupMenuChooser(PopupMenuChooser c) {
    std::lock_guard<std::mutex> lock(chooserMutex());
    PopupMenuChooser old = std::move(chooser());
    chooser() = std::move(c);
    return old;
}

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HostWindow* owner, const RECT* r) {
    if (!menu) return 0;
    PopupMenuChooser c;
    {
        // The chooser is copied under the lock and called after its release, so it can track
        // another menu or install a new chooser without deadlocking on this mutex.
        std::lock_guard<std::mutex> lock(chooserMutex());
        c = chooser();
    }
    const int command = c ? c(*menu, x, y) : 0;
    // Without TPM_RETURNCMD the choice would be posted to the owner as WM_COMMAND; the
    // headless model has no message queue, so it answers whether a command was chosen.
    if (!(flags & TPM_RETURNCMD)) return command != 0 ? TRUE : FALSE;
    return command;
}

int FindMenuCommand(const HostMenu& menu, const std::string& text) {
    for (const auto& item : menu.items) {
        // Searches depth first and the first match wins. An item with command 0 is passed over
        // even when its text matches, since 0 means not found, but its sub-menu is still searched.
        if (item->command != 0 && item->text == text) return item->command;
        if (const int c = FindMenuCommand(*item, text)) return c;
    }
    return 0;
}
