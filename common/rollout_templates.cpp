#include "common/resource_ids.h"

namespace varnex {

namespace {

using K = ControlKind;

// One row of X, Y, Z spinners (edit box and its spinner) of the mapping rollout.
void spinnerRow(std::vector<ControlTemplate>& c, const char* label, int y, const int (&ids)[6]) {
    // The label starts two units lower than the boxes, so its 8-unit height ends on the same
    // bottom edge as their 10 units.
    c.push_back({-1, K::Static, label, 4, y + 2, 40, 8});
    for (int axis = 0; axis < 3; ++axis) {
        // Columns start at 48, 104 and 160. The tiling lists in makeXYZMappingDialog repeat these
        // numbers by hand, so both must change together.
        const int x = 48 + axis * 56;
        // ids holds an edit box and its spinner per axis: Z, axis 2, takes ids[4] at x 160 and
        // ids[5] at x 199.
        c.push_back({ids[axis * 2], K::Edit, "", x, y, 38, 10});
        c.push_back({ids[axis * 2 + 1], K::Spinner, "", x + 39, y, 7, 10});
    }
}

DialogTemplate makeXYZMappingDialog() {
    DialogTemplate d{IDD_XYZ_MAPPING, 217, 196, {}};
    auto& c = d.controls;
    c.push_back({-1, K::Static, "Source:", 4, 6, 30, 8});
    c.push_back({IDC_XYZ_MAP, K::DropDown, "", 36, 4, 112, 60});
    c.push_back({-1, K::Static, "Channel:", 152, 6, 30, 8});
    c.push_back({IDC_XYZ_CHAN_EDIT, K::Edit, "", 184, 4, 20, 10});
    c.push_back({IDC_XYZ_CHAN_SPIN, K::Spinner, "", 205, 4, 7, 10});
    c.push_back({-1, K::Static, "X", 64, 20, 10, 8});
    c.push_back({-1, K::Static, "Y", 120, 20, 10, 8});
    c.push_back({-1, K::Static, "Z", 176, 20, 10, 8});
    spinnerRow(c, "Offset", 30, {IDC_XYZ_OFFSET_X_EDIT, IDC_XYZ_OFFSET_X_SPIN, IDC_XYZ_OFFSET_Y_EDIT,
                                 IDC_XYZ_OFFSET_Y_SPIN, IDC_XYZ_OFFSET_Z_EDIT, IDC_XYZ_OFFSET_Z_SPIN});
    spinnerRow(c, "Size", 44, {IDC_XYZ_SIZE_X_EDIT, IDC_XYZ_SIZE_X_SPIN, IDC_XYZ_SIZE_Y_EDIT, IDC_XYZ_SIZE_Y_SPIN,
                               IDC_XYZ_SIZE_Z_EDIT, IDC_XYZ_SIZE_Z_SPIN});
    spinnerRow(c, "Angle", 58, {IDC_XYZ_ANGLE_X_EDIT, IDC_XYZ_ANGLE_X_SPIN, IDC_XYZ_ANGLE_Y_EDIT,
                                IDC_XYZ_ANGLE_Y_SPIN, IDC_XYZ_ANGLE_Z_EDIT, IDC_XYZ_ANGLE_Z_SPIN});
    c.push_back({-1, K::Static, "Tiling", 4, 74, 40, 8});
    c.push_back({IDC_XYZ_TILE_X, K::DropDown, "", 48, 72, 46, 60});
    c.push_back({IDC_XYZ_TILE_Y, K::DropDown, "", 104, 72, 46, 60});
    c.push_back({IDC_XYZ_TILE_Z, K::DropDown, "", 160, 72, 46, 60});
    c.push_back({-1, K::Group, "Variance", 2, 90, 213, 102});
    spinnerRow(c, "Offset", 102, {IDC_XYZ_OFFSET_X2_EDIT, IDC_XYZ_OFFSET_X2_SPIN, IDC_XYZ_OFFSET_Y2_EDIT,
                                  IDC_XYZ_OFFSET_Y2_SPIN, IDC_XYZ_OFFSET_Z2_EDIT, IDC_XYZ_OFFSET_Z2_SPIN});
    spinnerRow(c, "Size", 116, {IDC_XYZ_SIZE_X2_EDIT, IDC_XYZ_SIZE_X2_SPIN, IDC_XYZ_SIZE_Y2_EDIT,
                                IDC_XYZ_SIZE_Y2_SPIN, IDC_XYZ_SIZE_Z2_EDIT, IDC_XYZ_SIZE_Z2_SPIN});
    c.push_back({IDC_XYZ_LOCK, K::CheckButton, "", 207, 116, 8, 10});
    spinnerRow(c, "Angle", 130, {IDC_XYZ_ANGLE_X2_EDIT, IDC_XYZ_ANGLE_X2_SPIN, IDC_XYZ_ANGLE_Y2_EDIT,
                                 IDC_XYZ_ANGLE_Y2_SPIN, IDC_XYZ_ANGLE_Z2_EDIT, IDC_XYZ_ANGLE_Z2_SPIN});
    c.push_back({-1, K::Static, "Random seed:", 4, 148, 50, 8});
    c.push_back({IDC_XYZ_SEED_EDIT, K::Edit, "", 56, 146, 38, 10});
    c.push_back({IDC_XYZ_SEED_SPIN, K::Spinner, "", 95, 146, 7, 10});
    c.push_back({IDC_XYZ_RAND_BY_MAT, K::CheckBox, "Random by material id", 8, 162, 100, 10});
    c.push_back({IDC_XYZ_RAND_BY_OBJ, K::CheckBox, "Random by object", 8, 174, 100, 10});
    c.push_back({IDC_XYZ_RAND_BY_PAR, K::CheckBox, "Random by particle", 110, 174, 100, 10});
    return d;
}

DialogTemplate makeCurveDialog() {
    DialogTemplate d{IDD_CURVE, 217, 152, {}};
    auto& c = d.controls;
    c.push_back({-1, K::Static, "Use function curve:", 4, 5, 90, 8});
    c.push_back({IDC_CURVE_ENABLE, K::CheckBox, "", 98, 4, 10, 10});
    // Spans 5 to 211 across and 18 to 148 down, inside the 217 by 152 dialog.
    c.push_back({IDC_CURVE_FRAME, K::Static, "", 5, 18, 206, 130});
    return d;
}

}  // namespace

const DialogTemplate& xyzMappingDialog() {
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const DialogTemplate d = makeXYZMappingDialog();
    return d;
}

const DialogTemplate& curveDialog() {
    static const DialogTemplate d = makeCurveDialog();
    return d;
}

}  // namespace varnex
