// Custom windows of the headless user interface: window classes registered by name, windows
// with their own user data and message procedure, a device context that paints into a pixel
// buffer, mouse messages with the Alt key's state, and pop-up menus built from a module's
// menu resources. A dialog makes a window for each custom control whose template text names
// a registered class. Whatever shows the windows to people (a test, the browser editor)
// sends them the mouse messages, reads their pixels and chooses from their menus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/basics.h"
#include "host/ui.h"

class HostWindow;
class HostDC;
struct HostMenu;
struct PixelBuffer;

using HDC = HostDC*;
using HMENU = HostMenu*;
using HBITMAP = PixelBuffer*;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using SHORT = int16_t;
using COLORREF = uint32_t;

// Window messages (values as the platform numbers them).
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONUP = 0x0208;

// Key state bits of a mouse message's wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

// Virtual key of the Alt key.
constexpr int VK_MENU = 0x12;

// Window class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

// Index of the user data for GetWindowLongPtr and SetWindowLongPtr.
constexpr int GWLP_USERDATA = -21;

// Pop-up menu flags.
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Raster operation of BitBlt: a plain copy.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Client coordinates of a mouse message, x in the low and y in the high 16 bits, signed.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<uint32_t>(lo) & 0xFFFFu) | ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFFu); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFFu); }

// A colour as the device context stores it: red in the low byte, then green, then blue.
constexpr COLORREF RGB(int r, int g, int b) {
    return (static_cast<COLORREF>(r) & 0xFFu) | ((static_cast<COLORREF>(g) & 0xFFu) << 8) |
           ((static_cast<COLORREF>(b) & 0xFFu) << 16);
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFFu); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFFu); }

struct POINT {
    int x = 0, y = 0;
};

// A rectangle, right and bottom exclusive.
struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

using WNDPROC = LRESULT (*)(HostWindow* hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A window class: its procedure and how its windows are drawn.
struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    bool arrowCursor = true;     // the class cursor: the standard arrow
    bool nullBrush = true;       // no background brush: the window paints every pixel itself
    const char* lpszClassName = nullptr;
};

// Registers a class by name; FALSE when the name is taken or the class has no procedure.
BOOL RegisterClass(const WNDCLASS& wc);
BOOL UnregisterClass(const char* className, HINSTANCE hInst);
// The registered class of that name, or none.
const WNDCLASS* FindWindowClass(const char* className);

// Pixels from the top left, one COLORREF each. A new buffer is black.
struct PixelBuffer {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    PixelBuffer() = default;
    PixelBuffer(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0)) {}
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void set(int x, int y, COLORREF c) {
        if (contains(x, y)) pixels[static_cast<size_t>(y) * width + x] = c;
    }
};

// The window's data at its creation, as WM_CREATE's lParam points at it.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    HostWindow* hwndParentWindow = nullptr;
    HWND hwndParentDialog = nullptr;
    const char* lpszClass = nullptr;
};

// A window of a registered class. It owns the pixels it shows (its own device context).
class HostWindow {
public:
    HostWindow(const WNDCLASS& cls, int id, const RECT& screenRect, HWND parentDialog);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    const std::string& className() const { return className_; }
    int id() const { return id_; }
    HWND parentDialog() const { return parent_; }
    const RECT& screenRect() const { return rect_; }
    int width() const { return rect_.right - rect_.left; }
    int height() const { return rect_.bottom - rect_.top; }
    // What the window shows: the pixels its last painting left.
    const PixelBuffer& surface() const { return surface_; }
    PixelBuffer& surface() { return surface_; }
    // Sends a message to the window's procedure.
    LRESULT send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    LONG_PTR userData = 0;
    bool invalid = true;       // needs painting
    bool eraseRequested = false;

private:
    friend void DestroyWindow(HostWindow* w);
    std::string className_;
    WNDPROC proc_;
    int id_;
    RECT rect_;
    HWND parent_;
    PixelBuffer surface_;
};

// Makes a window of a registered class at the screen rectangle (x, y, w, h), sends it
// WM_CREATE with createParam and returns it; none for an unknown class. A window made with a
// parent dialog belongs to it and goes with it; one without is the caller's to destroy.
HostWindow* CreateWindowEx(const char* className, int id, int x, int y, int w, int h, HWND parentDialog,
                           void* createParam);
// Sends WM_DESTROY, takes the window from its dialog and deletes it.
void DestroyWindow(HostWindow* w);
LRESULT DefWindowProc(HostWindow* hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtr(HostWindow* hWnd, int index);
LONG_PTR SetWindowLongPtr(HostWindow* hWnd, int index, LONG_PTR value);
BOOL GetWindowRect(HostWindow* hWnd, RECT* r);
// Marks the window for painting; erase requests the background's erasure first.
BOOL InvalidateRect(HostWindow* hWnd, const RECT* r, BOOL erase);
// Sends WM_PAINT when the window is marked for painting.
BOOL UpdateWindow(HostWindow* hWnd);
// The window of a dialog's custom control, or none.
HostWindow* GetDlgItemWindow(HWND hDlg, int id);

// Key state: the high bit (a negative value) while the key is down. The headless input sets
// it before it sends the message that should see it.
SHORT GetKeyState(int vk);
void SetKeyState(int vk, bool down);
// The cursor's screen position, as the headless input last placed it.
BOOL GetCursorPos(POINT* p);
void SetCursorPos(int x, int y);

// A device context: draws into its selected bitmap (its window's surface, or a memory bitmap).
class HostDC {
public:
    explicit HostDC(PixelBuffer* target) : target_(target) {}
    PixelBuffer* target() const { return target_; }
    PixelBuffer* select(PixelBuffer* b) {
        PixelBuffer* old = target_;
        target_ = b;
        return old;
    }

private:
    PixelBuffer* target_;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

// The window's own context, ready to paint; EndPaint marks the window painted.
HDC BeginPaint(HostWindow* hWnd, PAINTSTRUCT* ps);
BOOL EndPaint(HostWindow* hWnd, const PAINTSTRUCT* ps);
// A memory context drawing into nothing until a bitmap is selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A memory bitmap of w x h pixels.
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h);
HBITMAP SelectObject(HDC dc, HBITMAP b);
BOOL DeleteObject(HBITMAP b);

// A solid brush is just its colour here.
struct HostBrush {
    COLORREF color = 0;
};
using HBRUSH = HostBrush*;
HBRUSH CreateSolidBrush(COLORREF c);
BOOL DeleteObject(HBRUSH b);
// Fills the rectangle (clipped to the bitmap).
int FillRect(HDC dc, const RECT* r, HBRUSH b);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);
// Copies w x h pixels of src at (sx, sy) to dst at (x, y).
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);

// Menus: a module's menu resources as data, loaded as menus that a pop-up tracks.
struct MenuItemTemplate {
    int command = 0;                       // 0 for a sub-menu
    const char* text = "";
    std::vector<MenuItemTemplate> popup;   // the sub-menu's items
};

struct MenuTemplate {
    int id;
    std::vector<MenuItemTemplate> items;   // the menu bar's entries, usually one pop-up
};

const MenuTemplate* FindMenuTemplate(HINSTANCE hInst, int id);

struct HostMenu {
    std::string text;
    int command = 0;
    std::vector<std::unique_ptr<HostMenu>> items;
};

// A loaded copy of menu resource id; none when the module lacks it.
HMENU LoadMenu(HINSTANCE hInst, int id);
// The sub-menu at position pos, or none.
HMENU GetSubMenu(HMENU menu, int pos);
// Frees a loaded menu and its sub-menus (not a sub-menu on its own).
BOOL DestroyMenu(HMENU menu);

// Chooses a command of a tracked pop-up menu at screen position (x, y): the command's
// number, or 0 for a dismissed menu. The headless input installs one; without it every menu
// is dismissed.
using PopupMenuChooser = std::function<int(const HostMenu& menu, int x, int y)>;
// Installs chooser and returns the one it replaces.
PopupMenuChooser SetPopupMenuChooser(PopupMenuChooser chooser);
// Shows the pop-up and answers the chosen command (with TPM_RETURNCMD), 0 when dismissed.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HostWindow* owner, const RECT* r);
// The command of the item whose text is text, searched through the sub-menus; 0 for none.
int FindMenuCommand(const HostMenu& menu, const std::string& text);

// Dialog units to pixels, as the dialogs' font lays them out (6 x 13 pixel base units).
constexpr int DialogUnitsToPixelsX(int u) { return u * 6 / 4; }
constexpr int DialogUnitsToPixelsY(int u) { return u * 13 / 8; }
