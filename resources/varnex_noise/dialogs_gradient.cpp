// The gradient map's main rollout (dialog 109) and the key editor's pop-up menu (menu 169).
// Dialog coordinates are dialog units: x, y, width, height.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/gradient_ids.h"

namespace varnex {
namespace {

using K = ControlKind;

// The key editor's window class, named by the custom control's text.
constexpr const char* kKeyEditorClass = "CustGradient";

// A labelled spinner: label, edit box, spinner; x is the label's left side.
void spinner(std::vector<ControlTemplate>& c, int x, int y, int labelWidth, const char* label, int edit, int spin) {
    // One unit below the edit box's top, which centres the 8-unit label on the 10-unit box.
    c.push_back({-1, K::Static, label, x, y + 1, labelWidth, 8});
    // With x = 10 and labelWidth = 30 the label spans 10 to 40, the box 42 to 78 and the arrows 78
    // to 85, so a spinner takes labelWidth + 45 units in all.
    c.push_back({edit, K::Edit, "", x + labelWidth + 2, y, 36, 10});
    c.push_back({spin, K::Spinner, "", x + labelWidth + 38, y, 7, 10});
}

// A labelled drop-down list.
void dropDown(std::vector<ControlTemplate>& c, int y, const char* label, int id) {
    // The label ends at 60, two units short of the list; both positions are fixed, so this helper
    // serves only full-width rows.
    c.push_back({-1, K::Static, label, 10, y + 2, 50, 8});
    // The 120 units cannot be the closed field, as rows stand 12 apart: as in Windows dialog
    // templates, the height includes the opened list.
    c.push_back({id, K::DropDown, "", 62, y, 144, 120});
}

DialogTemplate makeMainDialog() {
    DialogTemplate d{IDD_GRADIENT_MAIN, 217, 308, {}};
    auto& c = d.controls;

    c.push_back({-1, K::Group, "Key parameters", 2, 2, 213, 40});
    spinner(c, 10, 13, 30, "Number:", IDC_GRADIENT_KEY_NUM_EDIT, IDC_GRADIENT_KEY_NUM_SPIN);
    spinner(c, 110, 13, 30, "Position:", IDC_GRADIENT_KEY_POS_EDIT, IDC_GRADIENT_KEY_POS_SPIN);
    c.push_back({-1, K::Static, "Map:", 10, 28, 30, 8});
    c.push_back({IDC_GRADIENT_KEY_MAP, K::MapButton, "None", 42, 27, 100, 10});
    c.push_back({-1, K::Static, "Color:", 150, 28, 24, 8});
    c.push_back({IDC_GRADIENT_KEY_COLOR, K::ColorSwatch, "", 176, 27, 30, 10});

    c.push_back({IDC_GRADIENT_KEYS, K::Custom, kKeyEditorClass, 2, 45, 213, 40});

    c.push_back({-1, K::Group, "Gradient", 2, 88, 213, 60});
    dropDown(c, 98, "Type:", IDC_GRADIENT_TYPE);
    dropDown(c, 110, "UVW Type:", IDC_GRADIENT_UVW);
    dropDown(c, 122, "Interpolation:", IDC_GRADIENT_INTERPOLATION);
    c.push_back({-1, K::Static, "Reverse:", 10, 135, 50, 8});
    c.push_back({IDC_GRADIENT_REVERSE, K::CheckBox, "", 62, 135, 10, 8});

    c.push_back({-1, K::Group, "Gradient Range", 2, 150, 213, 38});
    dropDown(c, 160, "Range:", IDC_GRADIENT_RANGE_LOOP);
    spinner(c, 10, 174, 20, "Min:", IDC_GRADIENT_RANGE_MIN_EDIT, IDC_GRADIENT_RANGE_MIN_SPIN);
    spinner(c, 110, 174, 20, "Max:", IDC_GRADIENT_RANGE_MAX_EDIT, IDC_GRADIENT_RANGE_MAX_SPIN);

    c.push_back({-1, K::Group, "Normal / Distance", 2, 190, 213, 50});
    c.push_back({-1, K::Static, "Object:", 10, 201, 50, 8});
    c.push_back({IDC_GRADIENT_NODE, K::Button, "None", 62, 200, 144, 10});
    dropDown(c, 212, "Normal:", IDC_GRADIENT_NORMAL_TYPE);
    spinner(c, 10, 226, 20, "IOR:", IDC_GRADIENT_IOR_EDIT, IDC_GRADIENT_IOR_SPIN);
    c.push_back({-1, K::Static, "Fall off:", 90, 227, 30, 8});
    c.push_back({IDC_GRADIENT_NORMAL_FUNCTION, K::DropDown, "", 122, 225, 84, 120});

    c.push_back({-1, K::Group, "Mapped", 2, 242, 213, 18});
    c.push_back({-1, K::Static, "Map:", 10, 249, 30, 8});
    c.push_back({IDC_GRADIENT_MAP, K::MapButton, "None", 42, 248, 164, 10});

    c.push_back({-1, K::Group, "Random", 2, 262, 213, 26});
    spinner(c, 10, 272, 20, "Seed:", IDC_GRADIENT_SEED_EDIT, IDC_GRADIENT_SEED_SPIN);
    c.push_back({-1, K::Static, "MatID:", 80, 273, 24, 8});
    c.push_back({IDC_GRADIENT_RAND_MAT, K::CheckBox, "", 104, 273, 10, 8});
    c.push_back({-1, K::Static, "Obj.:", 118, 273, 18, 8});
    c.push_back({IDC_GRADIENT_RAND_OBJ, K::CheckBox, "", 136, 273, 10, 8});
    c.push_back({-1, K::Static, "Particle:", 148, 273, 28, 8});
    c.push_back({IDC_GRADIENT_RAND_PAR, K::CheckBox, "", 176, 273, 10, 8});
    c.push_back({-1, K::Static, "Tile:", 188, 273, 16, 8});
    c.push_back({IDC_GRADIENT_RAND_TILE, K::CheckBox, "", 204, 273, 10, 8});

    c.push_back({-1, K::Group, "Distortion", 2, 290, 213, 18});
    c.push_back({IDC_GRADIENT_DIS_ON, K::CheckBox, "", 10, 297, 10, 8});
    spinner(c, 24, 296, 14, "Str:", IDC_GRADIENT_DIS_STR_EDIT, IDC_GRADIENT_DIS_STR_SPIN);
    c.push_back({-1, K::Static, "Distortion:", 100, 297, 36, 8});
    c.push_back({IDC_GRADIENT_DIS_MAP, K::MapButton, "None", 138, 296, 68, 10});
    return d;
}

// The array is built on the first call and then kept, so the span and the pointers taken from it
// stay valid.
std::span<const DialogTemplate> gradientDialogs() {
    static const DialogTemplate dialogs[] = {makeMainDialog()};
    return dialogs;
}

// Entries that open a further level have id 0 and a list of children; leaves have a command id and
// an empty list. Reset is thus a submenu whose single leaf carries the command, and Help one whose
// leaf shows a hint as its text.
std::span<const MenuTemplate> gradientMenus() {
    static const MenuTemplate menus[] = {
        {IDR_GRADIENT_MENU,
         {{0,
           "menu",
           {{ID_GRADIENT_ADD_KEY, "Add key", {}},
            {ID_GRADIENT_REMOVE_KEY, "Remove key", {}},
            {0, "Reset", {{ID_GRADIENT_RESET, "Reset", {}}}},
            {0, "Help", {{ID_GRADIENT_HELP, "Alt + Left-click to create/remove keys", {}}}}}}}},
    };
    return menus;
}

// The null is the strings slot. This part fills the menus slot too, which otherwise defaults to
// null, so dialog and menu are merged from the same part.
const ResourcePartRegistration kGradientDialogsPart({"VarnexNoise", "gradient dialogs", nullptr, gradientDialogs,
                                                     gradientMenus});

}  // namespace
}  // namespace varnex
