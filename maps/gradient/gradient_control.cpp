#include "maps/gradient/gradient_control.h"

#include "resources/plugin_module.h"
#include "resources/varnex_noise/gradient_ids.h"

namespace varnex {

namespace {

constexpr COLORREF kBlackMarker = RGB(0, 0, 0);
constexpr COLORREF kSelectedMarker = RGB(255, 255, 255);
// A marker triangle is 6 rows deep: row k is 2k + 1 pixels wide.
constexpr int kMarkerRows = 6;
// A column hit reaches this far to either side of a marker column.
constexpr int kHitReach = 6;

int rampWidth(const GradientMap& keys) { return keys.width - 2 * kGradientBorder; }

// One channel as the ramp shows it: the low 8 bits of trunc(v * 255), so values above 1 wrap
// instead of saturating.
int channelByte(float v) { return static_cast<int>(static_cast<int64_t>(v * 255.0f) & 0xFF); }

void fill(HDC dc, HBRUSH brush, int left, int top, int right, int bottom) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
}

// Both triangles have their one-pixel tip next to the ramp and widen outwards: the upper tip is in
// row 5, and its 11-pixel base in row 0.
void drawMarkers(HDC dc, const GradientMap& keys, int cx, COLORREF c) {
    for (int k = 0; k < kMarkerRows; ++k) {
        for (int x = cx - k; x <= cx + k; ++x) {
            SetPixel(dc, x, kGradientBorder - 1 - k, c);
            SetPixel(dc, x, keys.height - kGradientBorder + k, c);
        }
    }
}

}  // namespace

void registerGradientWindowClass(HINSTANCE hInst) {
    if (FindWindowClass(kGradientWindowClass)) return;
    WNDCLASS wc;
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = gradientWndProc;
    wc.hInstance = hInst;
    wc.arrowCursor = true;
    wc.nullBrush = true;
    wc.lpszClassName = kGradientWindowClass;
    RegisterClass(wc);
}

// A null window, or a failed rectangle query, leaves the previous width and height in place.
void attachWindow(GradientMap& keys, HostWindow* window) {
    keys.window = window;
    RECT r;
    if (window && GetWindowRect(window, &r)) {
        keys.width = r.right - r.left;
        keys.height = r.bottom - r.top;
    }
}

// Only marks the window as stale; the drawing happens when WM_PAINT reaches gradientWndProc.
void repaint(GradientMap& keys) {
    if (keys.window) InvalidateRect(keys.window, nullptr, TRUE);
}

void paint(const GradientMap& keys, HDC dc) {
    if (!keys.window) return;
    const int width = keys.width, height = keys.height;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HBITMAP old = SelectObject(mem, bitmap);

    HBRUSH grey = CreateSolidBrush(kGradientBorderGrey);
    fill(mem, grey, 0, 0, width, kGradientBorder);
    fill(mem, grey, 0, 0, kGradientBorder, height);
    fill(mem, grey, width - kGradientBorder, 0, width, height);
    fill(mem, grey, 0, height - kGradientBorder, width, height);

    const int w = rampWidth(keys);
    for (int i = kGradientBorder; i <= width - kGradientBorder - 1; ++i) {
        const AColor c = keys.colorAt(static_cast<float>(i - kGradientBorder) / static_cast<float>(w - 1));
        const COLORREF px = RGB(channelByte(c.r), channelByte(c.g), channelByte(c.b));
        for (int y = kGradientBorder; y <= height - kGradientBorder - 1; ++y) SetPixel(mem, i, y, px);
    }

    int selected = -1;
    for (int k = 0; k < keys.keyCount(); ++k) {
        if (keys.sorted[k].number == keys.selectedKey) {
            selected = k;
            continue;
        }
        drawMarkers(mem, keys, markerColumn(keys, keys.sorted[k].position), kBlackMarker);
    }
    if (selected >= 0) drawMarkers(mem, keys, markerColumn(keys, keys.sorted[selected].position), kSelectedMarker);

    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    DeleteObject(grey);
}

int markerColumn(const GradientMap& keys, float position) {
    return static_cast<int>(static_cast<float>(rampWidth(keys)) * position) + kGradientBorder;
}

int columnHit(const GradientMap& keys, int x) {
    for (int k = 0; k < keys.keyCount(); ++k) {
        const int cx = markerColumn(keys, keys.sorted[k].position);
        if (cx - kHitReach <= x && x <= cx + kHitReach) return k;
    }
    return -1;
}

int markerHit(const GradientMap& keys, int x, int y) {
    if (y > kGradientBorder && y < keys.height - kGradientBorder) return -1;
    const int h = y < kGradientBorder ? kGradientBorder - y : y - (keys.height - kGradientBorder);
    for (int k = 0; k < keys.keyCount(); ++k) {
        const int cx = markerColumn(keys, keys.sorted[k].position);
        if (cx - h <= x && x <= cx + h) return k;
    }
    return -1;
}

// Divides by the full ramp width to match markerColumn, not by w - 1 as paint does. At width 212,
// column 56 gives 50 / 200 = 0.25, which markerColumn turns back into 56.
float positionOfColumn(const GradientMap& keys, int x) {
    if (x > keys.width - kGradientBorder) return 1.0f;
    if (x <= kGradientBorder) return 0.0f;
    return static_cast<float>(x - kGradientBorder) / static_cast<float>(rampWidth(keys));
}

GradientControl::GradientControl(HostWindow* window, GradientMap* keys) : window_(window), keys_(keys) {
    SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

GradientControl::~GradientControl() {
    if (!window_) return;
    // Cleared before DestroyWindow, whose messages arrive during the call and would otherwise be
    // sent to a control already being destroyed.
    SetWindowLongPtr(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

void GradientControl::press(int x, bool alt) {
    if (!keys_ || !keys_->owner) return;
    const int k = columnHit(*keys_, x);
    if (k < 0) {
        keys_->selectedKey = -1;
        keys_->owner->keySelected();
    } else if (!alt) {
        keys_->selectedKey = keys_->sorted[k].number;
        keys_->owner->keySelected();
    }
}

void GradientControl::drag(int x) {
    if (!keys_ || !keys_->owner) return;
    // Keys 0 and 1 never move, and no selection means no drag.
    if (keys_->selectedKey > kRightEndKey && keys_->selectedKey < keys_->keyCount())
        keys_->owner->moveKey(keys_->selectedKey, positionOfColumn(*keys_, x));
}

// Alt counts only if it is still down when the button comes up. markerHit reports nothing inside
// the strip, so an Alt-click there adds a key even directly between an existing key's markers.
void GradientControl::release(int x, int y, bool alt) {
    if (!alt || !keys_ || !keys_->owner) return;
    const int k = markerHit(*keys_, x, y);
    if (k < 0)
        addKeyAt(x);
    else
        removeSorted(k);
}

void GradientControl::menu(int x) {
    if (!keys_ || !keys_->owner) return;
    POINT cursor;
    // The pop-up needs screen coordinates, whereas x is a client column and serves only the hit
    // test.
    GetCursorPos(&cursor);
    int command = 0;
    if (HMENU loaded = LoadMenu(moduleHandle(), IDR_GRADIENT_MENU)) {
        // With TPM_RETURNCMD the chosen id comes back as the result instead of as a WM_COMMAND;
        // dismissing the menu gives 0, which matches no case below.
        if (HMENU popup = GetSubMenu(loaded, 0))
            command = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_, nullptr);
        DestroyMenu(loaded);
    }
    const int k = columnHit(*keys_, x);
    switch (command) {
    case ID_GRADIENT_ADD_KEY:
        if (k < 0) addKeyAt(x);
        break;
    case ID_GRADIENT_REMOVE_KEY:
        // The key under the click takes precedence; the selected key is removed only when the
        // click hit none.
        if (k >= 0) {
            removeSorted(k);
        } else if (keys_->selectedKey != -1) {
            const int previous = keys_->selectedKey;
            // Dropped before the call, so the selection does not name the key while the owner is
            // removing it.
            keys_->selectedKey = -1;
            keys_->owner->removeKey(previous);
        }
        break;
    case ID_GRADIENT_RESET:
        keys_->selectedKey = -1;
        keys_->owner->resetKeys();
        break;
    default: break;
    }
}

void GradientControl::addKeyAt(int x) {
    keys_->owner->addKey(positionOfColumn(*keys_, x));
    // The rebuild inside addKey has already counted the new key, whose number is the last.
    keys_->selectedKey = keys_->keyCount() - 1;
    keys_->owner->keySelected();
}

void GradientControl::removeSorted(int k) {
    const int number = keys_->sorted[k].number;
    if (keys_->selectedKey == number) keys_->selectedKey = -1;
    keys_->owner->removeKey(number);
}

GradientControl* gradientControlOf(HostWindow* window) {
    return reinterpret_cast<GradientControl*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

LRESULT gradientWndProc(HostWindow* hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Takes the creation parameter as the control. If it is null, messages get default handling
    // until a GradientControl is constructed on the window.
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
        return 0;
    }
    GradientControl* control = gradientControlOf(hWnd);
    if (!control) return DefWindowProc(hWnd, msg, wParam, lParam);
    // These coordinates are signed, so a column left of the window is negative and
    // positionOfColumn turns it into 0.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // GetKeyState sets the high bit while the key is down, which makes the result negative.
    const bool alt = GetKeyState(VK_MENU) < 0;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without keys, since they validate the window; otherwise
        // WM_PAINT would keep coming.
        HDC dc = BeginPaint(hWnd, &ps);
        if (control->keys()) paint(*control->keys(), dc);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) control->drag(x);
        return 0;
    case WM_LBUTTONDOWN: control->press(x, alt); return 0;
    case WM_LBUTTONUP: control->release(x, y, alt); return 0;
    case WM_RBUTTONUP: control->menu(x); return 0;
    case WM_MBUTTONUP: return 0;
    default: return DefWindowProc(hWnd, msg, wParam, lParam);
    }
}

}  // namespace varnex
