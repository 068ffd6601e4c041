// Dialog templates of the wood map: the main rollout (102) and the map-parameter rollout
// (105). Coordinates are dialog units: x, y, width, height.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/wood_ids.h"

namespace varnex {
namespace {

using K = ControlKind;

// A labelled float spinner in one of the three columns of a row: label, edit box, spinner.
void spinner(std::vector<ControlTemplate>& c, int column, int y, const char* label, int edit, int spin) {
    // Columns 0, 1 and 2 start at x 10, 76 and 142. A cell is 62 units wide (28 for the label, a
    // gap of 1, 26 for the edit box, 7 for the spinner), so a pitch of 66 leaves 4 units between
    // cells, and column 2 ends at 204, inside the inner groups' right edge at 209.
    const int x = 10 + column * 66;
    // Labels and group frames all share the id -1, so none of them can be told apart by id. The
    // label is 8 high against 10 for the edit box, and y + 1 centres it.
    c.push_back({-1, K::Static, label, x, y + 1, 28, 8});
    c.push_back({edit, K::Edit, "", x + 29, y, 26, 10});
    c.push_back({spin, K::Spinner, "", x + 55, y, 7, 10});
}

// A colour row: label, swatch, map button and the map's enable box.
void colorRow(std::vector<ControlTemplate>& c, int y, const char* label, int swatch, int map, int on) {
    c.push_back({-1, K::Static, label, 8, y + 1, 28, 8});
    c.push_back({swatch, K::ColorSwatch, "", 42, y, 30, 10});
    c.push_back({map, K::MapButton, "None", 76, y, 112, 10});
    c.push_back({on, K::CheckBox, "", 194, y + 1, 10, 8});
}

DialogTemplate makeMainDialog() {
    DialogTemplate d{IDD_WOOD_MAIN, 217, 302, {}};
    // This refers to the vector itself, not to an element, so it stays valid while push_back
    // reallocates.
    auto& c = d.controls;
    // The frame runs from y 2 to 152 and encloses the four inner groups, the last of which ends at
    // 150. Making an inner group taller means growing this frame and moving everything from
    // "Grain" down, as well as the dialog height of 302.
    c.push_back({-1, K::Group, "Wood", 4, 2, 209, 150});
    c.push_back({-1, K::Static, "Type:", 10, 15, 28, 8});
    // The height of 70 reaches down to y 83, over the groups below, because a drop-down's height
    // in a Windows dialog template counts its opened list.
    c.push_back({IDC_WOOD_TYPE, K::DropDown, "", 39, 13, 80, 70});
    // Column 1 is skipped because the type list covers x 39 to 119, and column 1 would start at
    // 76.
    spinner(c, 2, 13, "Seed:", IDC_WOOD_SEED_EDIT, IDC_WOOD_SEED_SPIN);

    // A group's first row sits 11 units below its top and further rows follow at a pitch of 13,
    // here 39 and 52.
    c.push_back({-1, K::Group, "General", 8, 28, 201, 38});
    spinner(c, 0, 39, "Size:", IDC_WOOD_SIZE_EDIT, IDC_WOOD_SIZE_SPIN);
    spinner(c, 1, 39, "Low:", IDC_WOOD_LOW_EDIT, IDC_WOOD_LOW_SPIN);
    spinner(c, 2, 39, "High:", IDC_WOOD_HIGH_EDIT, IDC_WOOD_HIGH_SPIN);
    spinner(c, 0, 52, "Skew:", IDC_WOOD_SKEW_EDIT, IDC_WOOD_SKEW_SPIN);
    spinner(c, 1, 52, "Width:", IDC_WOOD_WIDTH_VAR_EDIT, IDC_WOOD_WIDTH_VAR_SPIN);
    spinner(c, 2, 52, "Gain:", IDC_WOOD_GAIN_VAR_EDIT, IDC_WOOD_GAIN_VAR_SPIN);

    c.push_back({-1, K::Group, "Trunk wobble", 8, 68, 201, 26});
    spinner(c, 0, 79, "Strength:", IDC_WOOD_TRUNK_STR_EDIT, IDC_WOOD_TRUNK_STR_SPIN);
    spinner(c, 1, 79, "Freq:", IDC_WOOD_TRUNK_FREQ_EDIT, IDC_WOOD_TRUNK_FREQ_SPIN);

    c.push_back({-1, K::Group, "Radial noise", 8, 96, 201, 26});
    spinner(c, 0, 107, "Strength:", IDC_WOOD_RADIAL_STR_EDIT, IDC_WOOD_RADIAL_STR_SPIN);
    spinner(c, 1, 107, "Freq:", IDC_WOOD_RADIAL_FREQ_EDIT, IDC_WOOD_RADIAL_FREQ_SPIN);
    spinner(c, 2, 107, "Z freq:", IDC_WOOD_RADIAL_Z_EDIT, IDC_WOOD_RADIAL_Z_SPIN);

    c.push_back({-1, K::Group, "Angular noise", 8, 124, 201, 26});
    spinner(c, 0, 135, "Strength:", IDC_WOOD_ANGLE_STR_EDIT, IDC_WOOD_ANGLE_STR_SPIN);
    spinner(c, 1, 135, "Freq:", IDC_WOOD_ANGLE_FREQ_EDIT, IDC_WOOD_ANGLE_FREQ_SPIN);
    spinner(c, 2, 135, "Radius:", IDC_WOOD_ANGLE_RAD_EDIT, IDC_WOOD_ANGLE_RAD_SPIN);

    c.push_back({-1, K::Group, "Grain", 4, 154, 209, 26});
    spinner(c, 0, 165, "Amount:", IDC_WOOD_GRAIN_STR_EDIT, IDC_WOOD_GRAIN_STR_SPIN);
    spinner(c, 1, 165, "Freq:", IDC_WOOD_GRAIN_FREQ_EDIT, IDC_WOOD_GRAIN_FREQ_SPIN);

    // The lock button sits between colours 2 and 3: locked, colour 3 is colour 2's result.
    c.push_back({-1, K::Group, "Colors", 4, 182, 209, 52});
    colorRow(c, 193, "Color 1:", IDC_WOOD_COLOR1, IDC_WOOD_MAP1, IDC_WOOD_MAP1_ON);
    colorRow(c, 206, "Color 2:", IDC_WOOD_COLOR2, IDC_WOOD_MAP2, IDC_WOOD_MAP2_ON);
    // At x 204 the button starts where the enable boxes end, and its y range of 213 to 222
    // overlaps both neighbouring rows.
    c.push_back({IDC_WOOD_GRAIN_LOCK, K::CheckButton, "", 204, 213, 8, 9});
    colorRow(c, 219, "Color 3:", IDC_WOOD_COLOR3, IDC_WOOD_MAP3, IDC_WOOD_MAP3_ON);

    c.push_back({-1, K::Group, "Distortion", 4, 236, 209, 38});
    c.push_back({-1, K::Static, "Use distortion:", 8, 248, 50, 8});
    c.push_back({IDC_WOOD_USE_DISTORTION, K::CheckBox, "", 60, 248, 10, 8});
    c.push_back({IDC_WOOD_DISTORTION_MAP, K::MapButton, "None", 76, 247, 130, 10});
    // Placed by hand because spinner() allows only 28 units for a label and 26 for an edit box.
    // The edit box starts at x 42, in line with the colour swatches.
    c.push_back({-1, K::Static, "Strength:", 8, 261, 32, 8});
    c.push_back({IDC_WOOD_DISTORTION_STR_EDIT, K::Edit, "", 42, 260, 30, 10});
    c.push_back({IDC_WOOD_DISTORTION_STR_SPIN, K::Spinner, "", 72, 260, 7, 10});
    c.push_back({IDC_WOOD_DISTORTION_STRENGTH_MAP, K::MapButton, "None", 84, 260, 122, 10});

    c.push_back({-1, K::Group, "Super Sampling", 4, 276, 209, 24});
    c.push_back({-1, K::Static, "Samples:", 8, 287, 32, 8});
    c.push_back({IDC_WOOD_SAMPLES_EDIT, K::Edit, "", 42, 286, 30, 10});
    c.push_back({IDC_WOOD_SAMPLES_SPIN, K::Spinner, "", 72, 286, 7, 10});
    return d;
}

// What each driving map scales, in the order of the rows.
constexpr const char* kDrivenNames[16] = {
    "Size",           "Treshold low",      "Treshold high",     "Skew",
    "Width variation", "Gain variation",   "Trunk strength",    "Trunk frequency",
    "Radial strength", "Radial frequency", "Radial z strength", "Angular strength",
    "Angular frequency", "Angular radius", "Grain strength",    "Grain frequency",
};

// One row per driving map: its right-aligned label, its map button and its switch.
DialogTemplate makeMapsDialog() {
    DialogTemplate d{IDD_WOOD_MAPS, 217, 200, {}};
    for (int i = 0; i < 16; ++i) {
        // One index picks the name, the map button id and the switch id, so the three arrays must
        // keep the same order. Row 9, "Radial frequency", lies at y 112; the last row, 15, starts
        // at 184 and its button ends at 194, within the height of 200.
        const int y = 4 + i * 12;
        d.controls.push_back({-1, K::Static, kDrivenNames[i], 4, y + 1, 60, 8});
        d.controls.push_back({IDC_WOOD_BMAP[i], K::MapButton, "None", 68, y, 120, 10});
        d.controls.push_back({IDC_WOOD_BMAP_ON[i], K::CheckBox, "", 194, y + 1, 10, 8});
    }
    return d;
}

std::span<const DialogTemplate> woodDialogs() {
    // The templates are built once, on the first call, and being static they outlive the returned
    // span, which owns nothing.
    static const DialogTemplate dialogs[] = {makeMainDialog(), makeMapsDialog()};
    return dialogs;
}

// The null third field means that this part brings no strings. Only the function is handed over,
// so this line builds no dialog itself.
const ResourcePartRegistration kWoodDialogsPart({"VarnexNoise", "wood dialogs", nullptr, woodDialogs});

}  // namespace
}  // namespace varnex
