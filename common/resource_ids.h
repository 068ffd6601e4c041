// Resource numbers shared by the mapping and curve rollouts of every map of the library:
// dialog templates, control ids and the string-table entries these rollouts use. The
// library's string table includes kCommonStrings and its dialog list the two templates
// declared here.
#pragma once

#include "host/ui.h"

namespace varnex {

// Dialog templates.
constexpr int IDD_XYZ_MAPPING = 112;
constexpr int IDD_CURVE = 104;

// Controls of the mapping rollout (dialog 112).
constexpr int IDC_XYZ_MAP = 1018;
constexpr int IDC_XYZ_CHAN_EDIT = 1510, IDC_XYZ_CHAN_SPIN = 1511;
constexpr int IDC_XYZ_OFFSET_X_EDIT = 1072, IDC_XYZ_OFFSET_X_SPIN = 1073;
constexpr int IDC_XYZ_OFFSET_Y_EDIT = 1053, IDC_XYZ_OFFSET_Y_SPIN = 1054;
constexpr int IDC_XYZ_OFFSET_Z_EDIT = 1063, IDC_XYZ_OFFSET_Z_SPIN = 1064;
constexpr int IDC_XYZ_SIZE_X_EDIT = 1055, IDC_XYZ_SIZE_X_SPIN = 1056;
constexpr int IDC_XYZ_SIZE_Y_EDIT = 1059, IDC_XYZ_SIZE_Y_SPIN = 1060;
constexpr int IDC_XYZ_SIZE_Z_EDIT = 1067, IDC_XYZ_SIZE_Z_SPIN = 1068;
constexpr int IDC_XYZ_ANGLE_X_EDIT = 1057, IDC_XYZ_ANGLE_X_SPIN = 1058;
constexpr int IDC_XYZ_ANGLE_Y_EDIT = 1061, IDC_XYZ_ANGLE_Y_SPIN = 1062;
constexpr int IDC_XYZ_ANGLE_Z_EDIT = 1069, IDC_XYZ_ANGLE_Z_SPIN = 1070;
constexpr int IDC_XYZ_TILE_X = 1065, IDC_XYZ_TILE_Y = 1066, IDC_XYZ_TILE_Z = 1071;
constexpr int IDC_XYZ_OFFSET_X2_EDIT = 1094, IDC_XYZ_OFFSET_X2_SPIN = 1095;
constexpr int IDC_XYZ_OFFSET_Y2_EDIT = 1101, IDC_XYZ_OFFSET_Y2_SPIN = 1102;
constexpr int IDC_XYZ_OFFSET_Z2_EDIT = 1108, IDC_XYZ_OFFSET_Z2_SPIN = 1109;
constexpr int IDC_XYZ_SIZE_X2_EDIT = 1096, IDC_XYZ_SIZE_X2_SPIN = 1097;
constexpr int IDC_XYZ_SIZE_Y2_EDIT = 1103, IDC_XYZ_SIZE_Y2_SPIN = 1104;
constexpr int IDC_XYZ_SIZE_Z2_EDIT = 1110, IDC_XYZ_SIZE_Z2_SPIN = 1111;
constexpr int IDC_XYZ_ANGLE_X2_EDIT = 1098, IDC_XYZ_ANGLE_X2_SPIN = 1099;
constexpr int IDC_XYZ_ANGLE_Y2_EDIT = 1105, IDC_XYZ_ANGLE_Y2_SPIN = 1106;
constexpr int IDC_XYZ_ANGLE_Z2_EDIT = 1112, IDC_XYZ_ANGLE_Z2_SPIN = 1113;
constexpr int IDC_XYZ_SEED_EDIT = 1015, IDC_XYZ_SEED_SPIN = 1017;
constexpr int IDC_XYZ_RAND_BY_MAT = 1093;
constexpr int IDC_XYZ_RAND_BY_OBJ = 1033;
constexpr int IDC_XYZ_RAND_BY_PAR = 1034;
constexpr int IDC_XYZ_LOCK = 1115;

// Controls of the curve rollout (dialog 104).
constexpr int IDC_CURVE_ENABLE = 1032;
constexpr int IDC_CURVE_FRAME = 1008;  // the static inside which the curve control draws

// String-table entries of the shared rollouts.
constexpr int IDS_CURVE_CONTROL = 51;     // "Curve control"
constexpr int IDS_CURVE_PARAMETERS = 67;  // "Curve parameters"
constexpr int IDS_MAPPING = 9001;         // "Mapping"

inline constexpr StringEntry kCommonStrings[] = {
    {IDS_CURVE_CONTROL, "Curve control"},
    {IDS_CURVE_PARAMETERS, "Curve parameters"},
    {IDS_MAPPING, "Mapping"},
};

// Layouts of dialogs 112 and 104 (made on first use, so they are safe to copy from static
// initialisers of other units).
const DialogTemplate& xyzMappingDialog();
const DialogTemplate& curveDialog();

}  // namespace varnex
