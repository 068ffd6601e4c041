// The gradient's key editor: the window class "CustGradient" and the GradientControl bound to
// one of its windows. It paints the ramp of a GradientMap from the key colours with a marker
// pair per key, and turns presses, drags, Alt-clicks and the pop-up menu into the editing
// calls of the map's IGradient. It holds no keys of its own.
#pragma once

#include "host/window.h"
#include "maps/gradient/gradient_keys.h"

namespace varnex {

// The window class's name, as the rollout's custom control names it.
constexpr const char* kGradientWindowClass = "CustGradient";

// Geometry in client pixels: a grey border of 6 pixels round the ramp strip.
constexpr int kGradientBorder = 6;
constexpr COLORREF kGradientBorderGrey = RGB(175, 175, 175);

// Registers the window class once for the library's module; later calls do nothing.
void registerGradientWindowClass(HINSTANCE hInst);
// The class's window procedure.
LRESULT gradientWndProc(HostWindow* hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Keeps the window (none detaches) and takes its size from the window's screen rectangle.
void attachWindow(GradientMap& keys, HostWindow* window);
// Has the attached window painted again, background erase requested.
void repaint(GradientMap& keys);
// Paints the ramp, its border and the key markers into dc; nothing without a window.
void paint(const GradientMap& keys, HDC dc);

// The marker column of a key at position p: trunc(w * p) + 6 with w = width - 12.
int markerColumn(const GradientMap& keys, float position);
// The first sorted key whose marker column is within 6 pixels of x; -1 for none.
int columnHit(const GradientMap& keys, int x);
// The first sorted key whose marker triangle (the upper one widened by a pixel each side)
// holds (x, y); -1 for none, and for any point beside the border rows.
int markerHit(const GradientMap& keys, int x, int y);
// The ramp position of column x: 0 at or left of the strip's first column, 1 right of it.
float positionOfColumn(const GradientMap& keys, int x);

// The custom control on one editor window: stores itself in the window's user data, and
// clears it and destroys the window when deleted.
class GradientControl {
public:
    GradientControl(HostWindow* window, GradientMap* keys);
    ~GradientControl();
    GradientControl(const GradientControl&) = delete;
    GradientControl& operator=(const GradientControl&) = delete;

    HostWindow* GetHwnd() const { return window_; }
    bool IsEnabled() const { return true; }
    void Enable(bool) {}
    void Disable() {}

    // The key model served from now on (the rollout was handed another map).
    void setKeys(GradientMap* keys) { keys_ = keys; }
    GradientMap* keys() const { return keys_; }

    void press(int x, bool alt);
    void drag(int x);
    void release(int x, int y, bool alt);
    void menu(int x);

private:
    // Adds a key at the position of column x and selects it.
    void addKeyAt(int x);
    // Removes the key at sorted index k, clearing the selection when it was that key.
    void removeSorted(int k);

    HostWindow* window_;
    GradientMap* keys_;
};

// The control of a window of the class, or none (before one is attached).
GradientControl* gradientControlOf(HostWindow* window);

}  // namespace varnex
