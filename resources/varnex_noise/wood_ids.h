// Resource numbers of the wood map: its dialog templates, the control ids of its rollouts and
// the string-table entries of its labels, slot names and list texts. Entries whose text the
// library's other maps show as well keep the library's numbers.
#pragma once

namespace varnex {

// Dialog templates.
constexpr int IDD_WOOD_MAIN = 102;
constexpr int IDD_WOOD_MAPS = 105;

// Main rollout (dialog 102).
constexpr int IDC_WOOD_TYPE = 1016;
constexpr int IDC_WOOD_SEED_EDIT = 1015, IDC_WOOD_SEED_SPIN = 1017;
constexpr int IDC_WOOD_SIZE_EDIT = 1013, IDC_WOOD_SIZE_SPIN = 1014;
constexpr int IDC_WOOD_LOW_EDIT = 1059, IDC_WOOD_LOW_SPIN = 1060;
constexpr int IDC_WOOD_HIGH_EDIT = 1061, IDC_WOOD_HIGH_SPIN = 1062;
constexpr int IDC_WOOD_SKEW_EDIT = 1073, IDC_WOOD_SKEW_SPIN = 1074;
constexpr int IDC_WOOD_WIDTH_VAR_EDIT = 1057, IDC_WOOD_WIDTH_VAR_SPIN = 1058;
constexpr int IDC_WOOD_GAIN_VAR_EDIT = 1065, IDC_WOOD_GAIN_VAR_SPIN = 1066;
constexpr int IDC_WOOD_TRUNK_STR_EDIT = 1009, IDC_WOOD_TRUNK_STR_SPIN = 1010;
constexpr int IDC_WOOD_TRUNK_FREQ_EDIT = 1011, IDC_WOOD_TRUNK_FREQ_SPIN = 1012;
constexpr int IDC_WOOD_RADIAL_STR_EDIT = 1080, IDC_WOOD_RADIAL_STR_SPIN = 1081;
constexpr int IDC_WOOD_RADIAL_FREQ_EDIT = 1082, IDC_WOOD_RADIAL_FREQ_SPIN = 1083;
constexpr int IDC_WOOD_RADIAL_Z_EDIT = 1088, IDC_WOOD_RADIAL_Z_SPIN = 1089;
constexpr int IDC_WOOD_ANGLE_STR_EDIT = 1084, IDC_WOOD_ANGLE_STR_SPIN = 1085;
constexpr int IDC_WOOD_ANGLE_FREQ_EDIT = 1086, IDC_WOOD_ANGLE_FREQ_SPIN = 1087;
constexpr int IDC_WOOD_ANGLE_RAD_EDIT = 1094, IDC_WOOD_ANGLE_RAD_SPIN = 1095;
constexpr int IDC_WOOD_GRAIN_STR_EDIT = 1090, IDC_WOOD_GRAIN_STR_SPIN = 1091;
constexpr int IDC_WOOD_GRAIN_FREQ_EDIT = 1092, IDC_WOOD_GRAIN_FREQ_SPIN = 1093;
constexpr int IDC_WOOD_COLOR1 = 1047, IDC_WOOD_COLOR2 = 1048, IDC_WOOD_COLOR3 = 1049;
constexpr int IDC_WOOD_MAP1 = 1051, IDC_WOOD_MAP2 = 1052, IDC_WOOD_MAP3 = 1054;
constexpr int IDC_WOOD_MAP1_ON = 1640, IDC_WOOD_MAP2_ON = 1641, IDC_WOOD_MAP3_ON = 1644;
constexpr int IDC_WOOD_GRAIN_LOCK = 1646;
constexpr int IDC_WOOD_USE_DISTORTION = 1643;
constexpr int IDC_WOOD_DISTORTION_MAP = 1053;
constexpr int IDC_WOOD_DISTORTION_STRENGTH_MAP = 1055;
constexpr int IDC_WOOD_DISTORTION_STR_EDIT = 1063, IDC_WOOD_DISTORTION_STR_SPIN = 1064;
constexpr int IDC_WOOD_SAMPLES_EDIT = 1067, IDC_WOOD_SAMPLES_SPIN = 1068;

// Map-parameter rollout (dialog 105): the map button and the enable check box of driving map
// N are at index N - 1. The map buttons run 1033 to 1048; the check boxes are not in numeric
// order.
constexpr int IDC_WOOD_BMAP[16] = {1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040,
                                   1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048};
constexpr int IDC_WOOD_BMAP_ON[16] = {1640, 1641, 1644, 1642, 1643, 1645, 1646, 1647,
                                      1648, 1649, 1650, 1651, 1652, 1653, 1654, 1655};

// Library strings the wood map shows too.
constexpr int IDS_WOOD_PARAMETERS = 4;         // "Parameters"
constexpr int IDS_WOOD_CLASS_NAME = 5;         // "VarnexWood"
constexpr int IDS_WOOD_COORDINATES = 7;        // "Coordinates"
constexpr int IDS_WOOD_OUTPUT = 8;             // "Output"
constexpr int IDS_WOOD_DISTORTION_STRENGTH = 12;
constexpr int IDS_WOOD_DISTORTION_MAP = 13;
constexpr int IDS_WOOD_DISTORTION_STRENGTH_MAP = 38;
constexpr int IDS_WOOD_USE_DISTORTION = 39;
constexpr int IDS_WOOD_CURVE_PARAM = 66;       // "Curve param"
constexpr int IDS_WOOD_MAP_PARAMETERS = 72;    // "Map parameters"
constexpr int IDS_WOOD_BMAP_FIRST = 73;        // "Map1" .. "Map16": 73 .. 88
constexpr int IDS_WOOD_BMAP_ON_FIRST = 89;     // "MapOn1" .. "MapOn16": 89 .. 104
constexpr int IDS_WOOD_COLOR1 = 1051;
constexpr int IDS_WOOD_COLOR2 = 1052;
constexpr int IDS_WOOD_MAP1 = 1053;
constexpr int IDS_WOOD_MAP2 = 1054;
constexpr int IDS_WOOD_MAP1_ENABLE = 1055;
constexpr int IDS_WOOD_MAP2_ENABLE = 1056;
constexpr int IDS_WOOD_LOW_THRESHOLD = 1060;
constexpr int IDS_WOOD_HIGH_THRESHOLD = 1061;

// Strings of the wood map alone.
constexpr int IDS_WOOD_TYPE = 4001;
constexpr int IDS_WOOD_SIZE = 4002;
constexpr int IDS_WOOD_SKEW = 4003;
constexpr int IDS_WOOD_TRUNK_STR = 4004;
constexpr int IDS_WOOD_TRUNK_FREQ = 4005;
constexpr int IDS_WOOD_RADIAL_STR = 4006;
constexpr int IDS_WOOD_RADIAL_FREQ = 4007;
constexpr int IDS_WOOD_RADIAL_Z = 4008;
constexpr int IDS_WOOD_ANGLE_STR = 4009;
constexpr int IDS_WOOD_ANGLE_FREQ = 4010;
constexpr int IDS_WOOD_ANGLE_RAD = 4011;
constexpr int IDS_WOOD_GRAIN_STR = 4012;
constexpr int IDS_WOOD_GRAIN_FREQ = 4013;
constexpr int IDS_WOOD_GRAIN_LOCK = 4014;
constexpr int IDS_WOOD_WIDTH_VARIATION = 4015;
constexpr int IDS_WOOD_GAIN_VARIATION = 4016;
constexpr int IDS_WOOD_RANDOM_SEED = 4017;
constexpr int IDS_WOOD_COLOR3 = 4018;
constexpr int IDS_WOOD_MAP3 = 4019;
constexpr int IDS_WOOD_MAP3_ENABLE = 4020;
constexpr int IDS_WOOD_SAMPLES = 4021;
constexpr int IDS_WOOD_RADIAL = 4022;   // the entries of the wood-type list, position 0 first
constexpr int IDS_WOOD_PERLIN = 4023;
constexpr int IDS_WOOD_SIMPLEX = 4024;
constexpr int IDS_WOOD_LINEAR = 4025;

}  // namespace varnex
