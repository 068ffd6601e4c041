/*
 * Finds strings, dialog templates and bitmaps by number in a module's resource tables and turns a
 * template into a working dialog. A missing module or table gives the same answer as an unknown
 * number: 0 or null. HostDialog copies the template's controls, creates windows for the custom
 * ones, destroys them at its end and hands messages to its procedure.
 */
#include "host/ui.h"

#include <algorithm>
#include <cstring>

#include "host/window.h"

int LoadString(HINSTANCE hInst, int id, char* buf, int size) {
    if (!buf || size <= 0)
        return 0;
    // Terminated before the search, so a failed lookup leaves an empty string instead of old
    // contents.
    buf[0] = '\0';
    if (!hInst || !hInst->resources || !hInst->resources->strings)
        return 0;
    const ModuleResources& res = *hInst->resources;
    for (int i = 0; i < res.numStrings; ++i) {
        const StringEntry& e = res.strings[i];
        if (e.id != id || !e.text)
            continue;
        // Leaves room for the terminator: with a size of 4, "Output" is cut to "Out" and 3 is
        // returned.
        int n = std::min(static_cast<int>(std::strlen(e.text)), size - 1);
        std::memcpy(buf, e.text, static_cast<size_t>(n));
        buf[n] = '\0';
        return n;
    }
    return 0;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE hInst, int id) {
    if (!hInst || !hInst->resources || !hInst->resources->dialogs)
        return nullptr;
    const ModuleResources& res = *hInst->resources;
    for (int i = 0; i < res.numDialogs; ++i)
        if (res.dialogs[i].id == id)
            return &res.dialogs[i];
    return nullptr;
}

const BitmapResource* FindBitmapResource(HINSTANCE hInst, int id) {
    if (!hInst || !hInst->resources || !hInst->resources->bitmaps)
        return nullptr;
    const ModuleResources& res = *hInst->resources;
    for (int i = 0; i < res.numBitmaps; ++i)
        if (res.bitmaps[i].id == id)
            return &res.bitmaps[i];
    return nullptr;
}

HostDialog::HostDialog(const DialogTemplate* tmpl) : tmpl_(tmpl) {
    if (!tmpl)
        return;
    controls_.reserve(tmpl->controls.size());
    for (const ControlTemplate& ct : tmpl->controls) {
        DialogControl c;
        c.id = ct.id;
        c.kind = ct.kind;
        c.text = ct.text ? ct.text : "";
        c.x = ct.x;
        c.y = ct.y;
        c.w = ct.w;
        c.h = ct.h;
        controls_.push_back(std::move(c));
    }
    // The dialog's place on the screen is not modelled: custom windows sit at their place in
    // the dialog, in pixels.
    for (DialogControl& c : controls_) {
        // A custom control's text names its window class; if that is not registered, the control
        // stays without a window. This second pass runs when controls_ is complete, since each
        // window receives this dialog as its parent.
        if (c.kind != ControlKind::Custom || !FindWindowClass(c.text.c_str())) continue;
        c.window = CreateWindowEx(c.text.c_str(), c.id, DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y),
                                  DialogUnitsToPixelsX(c.w), DialogUnitsToPixelsY(c.h), this, nullptr);
    }
}

HostDialog::~HostDialog() {
    for (DialogControl& c : controls_) {
        if (c.window) DestroyWindow(c.window);
    }
}

DialogControl* HostDialog::item(int id) {
    // Unnamed statics and groups all carry -1; none of them is addressable.
    if (id == -1)
        return nullptr;
    for (DialogControl& c : controls_)
        if (c.id == id)
            return &c;
    return nullptr;
}

INT_PTR HostDialog::send(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without a procedure a message counts as unhandled and yields 0.
    return proc_ ? proc_(this, msg, wParam, lParam, user_) : 0;
}
