// Dialog templates of the tile map: the main rollout (103) and the map-parameter rollout
// (107). Coordinates are dialog units: x, y, width, height.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/tile_ids.h"

namespace varnex {
namespace {

using K = ControlKind;

// A labelled float spinner: label, edit box, spinner; x is the label's left side.
void spinner(std::vector<ControlTemplate>& c, int x, int y, int labelWidth, const char* label, int edit,
             int spin) {
    // Same scheme as the gradient rollout's helper of that name, but with an edit box of 30 units
    // instead of 36, so a spinner takes labelWidth + 39 units here.
    c.push_back({-1, K::Static, label, x, y + 1, labelWidth, 8});
    // With x = 8 and labelWidth = 50 the label spans 8 to 58, the box 60 to 90 and the arrows 90
    // to 97.
    c.push_back({edit, K::Edit, "", x + labelWidth + 2, y, 30, 10});
    c.push_back({spin, K::Spinner, "", x + labelWidth + 32, y, 7, 10});
}

// A tile or mortar size with its "± %:" variation to the right.
void sizeRow(std::vector<ControlTemplate>& c, int y, const char* label, int edit, int spin, int varEdit,
             int varSpin) {
    // The size ends at 97 and the variation starts at 112 with its box at 138; both positions are
    // fixed, so the boxes of all size rows line up.
    spinner(c, 8, y, 50, label, edit, spin);
    // The escape is the plus-minus sign, stored in the compiler's execution character set: two
    // bytes where that is UTF-8, so byte length and visible length differ.
    spinner(c, 112, y, 24, "\u00b1 %:", varEdit, varSpin);
}

// A colour row: label, swatch, map button and the map's enable box.
void colorRow(std::vector<ControlTemplate>& c, int y, const char* label, int swatch, int map, int on) {
    // Starts at 18 and not at 8 like other labels, which keeps the strip at the left free for the
    // lock button.
    c.push_back({-1, K::Static, label, 18, y + 1, 34, 8});
    c.push_back({swatch, K::ColorSwatch, "", 54, y, 30, 10});
    c.push_back({map, K::MapButton, "None", 88, y, 104, 10});
    c.push_back({on, K::CheckBox, "", 196, y + 1, 10, 8});
}

DialogTemplate makeMainDialog() {
    DialogTemplate d{IDD_TILE_MAIN, 217, 396, {}};
    auto& c = d.controls;

    c.push_back({-1, K::Group, "Tiling", 4, 2, 209, 130});
    c.push_back({-1, K::Static, "Pattern:", 8, 15, 50, 8});
    c.push_back({IDC_TILE_STYLE, K::DropDown, "", 60, 13, 146, 120});
    spinner(c, 8, 28, 50, "Size:", IDC_TILE_SIZE_EDIT, IDC_TILE_SIZE_SPIN);
    sizeRow(c, 42, "Tile width:", IDC_TILE_WIDTH_EDIT, IDC_TILE_WIDTH_SPIN, IDC_TILE_WIDTH2_EDIT,
            IDC_TILE_WIDTH2_SPIN);
    sizeRow(c, 55, "Tile height:", IDC_TILE_HEIGHT_EDIT, IDC_TILE_HEIGHT_SPIN, IDC_TILE_HEIGHT2_EDIT,
            IDC_TILE_HEIGHT2_SPIN);
    sizeRow(c, 68, "Edge width:", IDC_TILE_EDGE_WIDTH_EDIT, IDC_TILE_EDGE_WIDTH_SPIN, IDC_TILE_EDGE_WIDTH2_EDIT,
            IDC_TILE_EDGE_WIDTH2_SPIN);
    sizeRow(c, 81, "Edge height:", IDC_TILE_EDGE_HEIGHT_EDIT, IDC_TILE_EDGE_HEIGHT_SPIN,
            IDC_TILE_EDGE_HEIGHT2_EDIT, IDC_TILE_EDGE_HEIGHT2_SPIN);
    c.push_back({-1, K::Static, "Soften:", 8, 97, 50, 8});
    c.push_back({IDC_TILE_SOFTEN, K::DropDown, "", 60, 95, 60, 60});
    spinner(c, 124, 95, 46, "Soften radius:", IDC_TILE_SOFTEN_RAD_EDIT, IDC_TILE_SOFTEN_RAD_SPIN);
    c.push_back({-1, K::Static, "Round corners:", 8, 113, 50, 8});
    c.push_back({IDC_TILE_ROUND, K::CheckBox, "", 60, 113, 10, 8});
    spinner(c, 124, 112, 46, "Round radius:", IDC_TILE_ROUND_RAD_EDIT, IDC_TILE_ROUND_RAD_SPIN);

    // The lock button sits at the left between the second and third rows: locked, the soft
    // border of a tile fades toward the edge colour instead of colour #2.
    c.push_back({-1, K::Group, "Colors", 4, 134, 209, 50});
    colorRow(c, 146, "Color #1", IDC_TILE_COLOR1, IDC_TILE_MAP1, IDC_TILE_MAP1_ON);
    colorRow(c, 159, "Color #2", IDC_TILE_COLOR3, IDC_TILE_MAP3, IDC_TILE_MAP3_ON);
    c.push_back({IDC_TILE_LOCK_EDGE, K::CheckButton, "", 7, 165, 8, 9});
    colorRow(c, 172, "Edge", IDC_TILE_COLOR2, IDC_TILE_MAP2, IDC_TILE_MAP2_ON);

    c.push_back({-1, K::Group, "Tile UV Mapping (Color #1 and #2)", 4, 186, 209, 128});
    c.push_back({-1, K::Static, "Enable tile mapping:", 8, 199, 70, 8});
    c.push_back({IDC_TILE_MAP_UV, K::CheckBox, "", 80, 199, 10, 8});
    spinner(c, 124, 198, 46, "Channel:", IDC_TILE_UV_CHANNEL_EDIT, IDC_TILE_UV_CHANNEL_SPIN);
    c.push_back({-1, K::Static, "Auto scaling:", 8, 214, 50, 8});
    c.push_back({IDC_TILE_AUTO, K::DropDown, "", 60, 212, 146, 80});
    c.push_back({-1, K::Static, "Random offset", 8, 228, 64, 8});
    c.push_back({-1, K::Static, "Random size", 78, 228, 60, 8});
    c.push_back({-1, K::Static, "Random rotation", 144, 228, 64, 8});
    spinner(c, 8, 239, 22, "\u00b1X:", IDC_TILE_RAND_X_EDIT, IDC_TILE_RAND_X_SPIN);
    spinner(c, 8, 252, 22, "\u00b1Y:", IDC_TILE_RAND_Y_EDIT, IDC_TILE_RAND_Y_SPIN);
    c.push_back({IDC_TILE_RAND_SX_EDIT, K::Edit, "", 88, 239, 30, 10});
    c.push_back({IDC_TILE_RAND_SX_SPIN, K::Spinner, "", 118, 239, 7, 10});
    c.push_back({IDC_TILE_LOCK_SIZE, K::CheckButton, "", 78, 245, 8, 9});
    c.push_back({IDC_TILE_RAND_SY_EDIT, K::Edit, "", 88, 252, 30, 10});
    c.push_back({IDC_TILE_RAND_SY_SPIN, K::Spinner, "", 118, 252, 7, 10});
    c.push_back({IDC_TILE_ROT_UV, K::DropDown, "", 144, 238, 62, 60});
    c.push_back({IDC_TILE_RAND_ROT_EDIT, K::Edit, "", 144, 252, 30, 10});
    c.push_back({IDC_TILE_RAND_ROT_SPIN, K::Spinner, "", 174, 252, 7, 10});
    c.push_back({-1, K::Static, "Random flip x-axis:", 8, 268, 70, 8});
    c.push_back({IDC_TILE_FLIP_X, K::CheckBox, "", 80, 268, 10, 8});
    c.push_back({-1, K::Static, "Random flip y-axis:", 8, 280, 70, 8});
    c.push_back({IDC_TILE_FLIP_Y, K::CheckBox, "", 80, 280, 10, 8});
    c.push_back({-1, K::Static, "Center mapping for solid", 112, 268, 96, 8});
    c.push_back({-1, K::Static, "color for each tile.", 112, 277, 96, 8});
    c.push_back({-1, K::Static, "Enable center mapping:", 8, 293, 76, 8});
    c.push_back({IDC_TILE_CENTER, K::CheckBox, "", 86, 293, 10, 8});
    spinner(c, 124, 292, 46, "Channel:", IDC_TILE_CENTER_CHANNEL_EDIT, IDC_TILE_CENTER_CHANNEL_SPIN);
    c.push_back({-1, K::Static, "Randomize Quiltex and VarnexGradient:", 8, 304, 130, 8});
    c.push_back({IDC_TILE_RAND_Z, K::CheckBox, "", 140, 304, 10, 8});

    c.push_back({-1, K::Group, "Custom Bond Pattern", 4, 318, 209, 40});
    c.push_back({IDC_TILE_PATTERN, K::Edit, "", 8, 329, 201, 10});
    c.push_back({-1, K::Static, "offset, height, width1, width2, ... / offset, height, width1 ...", 8, 341, 201, 8});
    c.push_back({-1, K::Static, "Negative offset will be multiplied by row number try: -.25,1,1", 8, 349, 201, 8});

    c.push_back({-1, K::Group, "Distortion", 4, 360, 209, 34});
    c.push_back({-1, K::Static, "Use distortion:", 8, 371, 50, 8});
    c.push_back({IDC_TILE_USE_DISTORTION, K::CheckBox, "", 60, 371, 10, 8});
    c.push_back({IDC_TILE_DISTORTION_MAP, K::MapButton, "None", 76, 370, 130, 10});
    c.push_back({-1, K::Static, "Strength:", 8, 383, 32, 8});
    c.push_back({IDC_TILE_DISTORTION_STR_EDIT, K::Edit, "", 42, 382, 30, 10});
    c.push_back({IDC_TILE_DISTORTION_STR_SPIN, K::Spinner, "", 72, 382, 7, 10});
    c.push_back({IDC_TILE_DISTORTION_STRENGTH_MAP, K::MapButton, "None", 84, 382, 122, 10});
    return d;
}

// Two rows of label, map button and enable box, 12 units apart. The labels give the numbered ids
// their meaning: map 1 goes with the soften radius and map 2 with the round radius.
DialogTemplate makeMapsDialog() {
    DialogTemplate d{IDD_TILE_MAPS, 217, 32, {}};
    auto& c = d.controls;
    c.push_back({-1, K::Static, "Soften radius", 4, 5, 60, 8});
    c.push_back({IDC_TILE_BMAP1, K::MapButton, "None", 68, 4, 120, 10});
    c.push_back({IDC_TILE_BMAP1_ON, K::CheckBox, "", 194, 5, 10, 8});
    c.push_back({-1, K::Static, "Round radius", 4, 17, 60, 8});
    c.push_back({IDC_TILE_BMAP2, K::MapButton, "None", 68, 16, 120, 10});
    c.push_back({IDC_TILE_BMAP2_ON, K::CheckBox, "", 194, 17, 10, 8});
    return d;
}

// Both rollouts are built together on the first call. Their order in the array does not matter, as
// the merge sorts dialogs by number.
std::span<const DialogTemplate> tileDialogs() {
    static const DialogTemplate dialogs[] = {makeMainDialog(), makeMapsDialog()};
    return dialogs;
}

// The null is the strings slot; menus and bitmaps are left at their null defaults. Just the
// function's address is registered here, so building waits until the parts are merged.
const ResourcePartRegistration kTileDialogsPart({"VarnexNoise", "tile dialogs", nullptr, tileDialogs});

}  // namespace
}  // namespace varnex
