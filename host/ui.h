// The headless user-interface model: string tables, dialog templates, and dialogs built from
// them that hold controls by id with their text, items, selection, value and enabled state.
// Dialog procedures receive the messages below. An editor that shows them to people is a
// separate layer; the model and its rules stand on their own.
#pragma once

#include <string>
#include <vector>

#include "host/basics.h"
#include "host/math.h"

// Dialog messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;      // wParam: control id | (notification << 16)
constexpr UINT CC_SPINNER_CHANGE = 0x0400;  // wParam: control id
constexpr UINT CC_COLOR_CHANGE = 0x0401;      // wParam: control id
constexpr UINT WM_CUSTEDIT_ENTER = 0x0402;    // an edit box's text was entered; wParam: control id
constexpr UINT CBN_SELCHANGE = 1;        // WM_COMMAND notification of a drop-down
constexpr UINT BN_CLICKED = 0;

constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) { return (WPARAM)((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr unsigned LOWORD(WPARAM w) { return (unsigned)(w & 0xFFFF); }
constexpr unsigned HIWORD(WPARAM w) { return (unsigned)((w >> 16) & 0xFFFF); }

enum class ControlKind { Static, Group, Edit, Spinner, Button, CheckBox, CheckButton, ColorSwatch, MapButton, DropDown, Custom, RadioButton, Picture };

struct ControlTemplate {
    int id;               // -1 for unnamed statics and groups
    ControlKind kind;
    const char* text;
    int x, y, w, h;       // dialog units
};

struct DialogTemplate {
    int id;
    int width, height;    // dialog units
    std::vector<ControlTemplate> controls;
};

struct StringEntry {
    int id;
    const char* text;
};

struct MenuTemplate;

// A picture of a module: RGBA rows from the top. A Picture control's template text gives the
// number of the bitmap it shows.
struct BitmapResource {
    int id;
    int width, height;
    std::vector<AColor> pixels;  // width * height
};

// The resources of one module: its string table, dialog templates and menus.
struct ModuleResources {
    const StringEntry* strings = nullptr;
    int numStrings = 0;
    const DialogTemplate* dialogs = nullptr;
    int numDialogs = 0;
    const MenuTemplate* menus = nullptr;
    int numMenus = 0;
    const BitmapResource* bitmaps = nullptr;
    int numBitmaps = 0;
};

// A loaded module. The host makes one per library and hands it to the library's entry point.
struct HostModule {
    std::string path;
    void* handle = nullptr;                     // the loader's handle
    const ModuleResources* resources = nullptr;  // set by the library at attach
};

// Copies string id of the module's table into buf (at most size - 1 characters and the
// terminator); the number of characters copied, 0 when the table lacks it.
int LoadString(HINSTANCE hInst, int id, char* buf, int size);
const DialogTemplate* FindDialogTemplate(HINSTANCE hInst, int id);
const BitmapResource* FindBitmapResource(HINSTANCE hInst, int id);

class HostDialog;
class HostWindow;

// One control of a dialog.
class DialogControl {
public:
    int id = -1;
    ControlKind kind = ControlKind::Static;
    std::string text;                 // caption or edit text
    std::vector<std::string> items;   // drop-down entries
    int selection = -1;               // drop-down selection
    float value = 0.0f;               // spinner value
    float low = 0.0f, high = 0.0f;    // spinner range
    float step = 0.0f;                // spinner step; 0 automatic
    bool worldUnits = false;          // spinner shows scene units
    bool checked = false;             // check box, check button and radio button
    Color color;                      // colour swatch
    bool enabled = true;
    bool visible = true;
    int x = 0, y = 0, w = 0, h = 0;   // place and size in dialog units, from the template
    // A custom control's window (host/window.h), made with the dialog when its template text
    // names a registered window class; it goes with the dialog or when destroyed.
    HostWindow* window = nullptr;

    void addItem(const std::string& s) { items.push_back(s); }
    void resetItems() { items.clear(); selection = -1; }
    void select(int i) { selection = (i >= 0 && i < (int)items.size()) ? i : -1; }
    void enable(bool on) { enabled = on; }
    void setText(const std::string& s) { text = s; }
};

using DlgProcFn = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM, void* user);

// A dialog built from a template: controls by id, plus a procedure that receives messages.
class HostDialog {
public:
    explicit HostDialog(const DialogTemplate* tmpl);
    ~HostDialog();
    HostDialog(const HostDialog&) = delete;
    HostDialog& operator=(const HostDialog&) = delete;
    int templateId() const { return tmpl_ ? tmpl_->id : 0; }
    const DialogTemplate* dialogTemplate() const { return tmpl_; }
    // The control with that id, or none.
    DialogControl* item(int id);
    std::vector<DialogControl>& controls() { return controls_; }
    std::string title;
    bool closed = false;   // rolled up
    // Sends a message to the dialog's procedure; 0 without one.
    INT_PTR send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void setProc(DlgProcFn fn, void* user) { proc_ = fn; user_ = user; }

private:
    const DialogTemplate* tmpl_;
    std::vector<DialogControl> controls_;
    DlgProcFn proc_ = nullptr;
    void* user_ = nullptr;
};

inline DialogControl* GetDlgItem(HWND hDlg, int id) { return hDlg ? hDlg->item(id) : nullptr; }
