// Resource numbers of the noise map: its dialog templates, the control ids of its rollouts
// and the string-table entries of its labels and list texts.
#pragma once

namespace varnex {

// Dialog templates.
constexpr int IDD_NOISE_MAIN = 101;
constexpr int IDD_NOISE_MAPS = 108;

// Main rollout (dialog 101).
constexpr int IDC_NOISE_COLOR1 = 1047, IDC_NOISE_COLOR2 = 1048;
constexpr int IDC_NOISE_MAP1 = 1051, IDC_NOISE_MAP2 = 1052;
constexpr int IDC_NOISE_MAP1_ON = 1640, IDC_NOISE_MAP2_ON = 1641;
constexpr int IDC_NOISE_SIZE_EDIT = 1050, IDC_NOISE_SIZE_SPIN = 1049;
constexpr int IDC_NOISE_LOW_EDIT = 1506, IDC_NOISE_LOW_SPIN = 1507;
constexpr int IDC_NOISE_HIGH_EDIT = 1508, IDC_NOISE_HIGH_SPIN = 1509;
constexpr int IDC_NOISE_PHASE_EDIT = 1055, IDC_NOISE_PHASE_SPIN = 1056;
constexpr int IDC_NOISE_FUNCTION = 1003;
constexpr int IDC_NOISE_WORLEY_DISTANCE = 1004;
constexpr int IDC_NOISE_FRACTAL_TYPE = 1005;
constexpr int IDC_NOISE_UVW_DISTORTION = 1007;
constexpr int IDC_NOISE_F1_EDIT = 1065, IDC_NOISE_F1_SPIN = 1066;
constexpr int IDC_NOISE_F2_EDIT = 1067, IDC_NOISE_F2_SPIN = 1068;
constexpr int IDC_NOISE_F3_EDIT = 1069, IDC_NOISE_F3_SPIN = 1070;
constexpr int IDC_NOISE_F4_EDIT = 1071, IDC_NOISE_F4_SPIN = 1072;
constexpr int IDC_NOISE_SPREAD_EDIT = 1059, IDC_NOISE_SPREAD_SPIN = 1060;
constexpr int IDC_NOISE_LEVELS_EDIT = 1057, IDC_NOISE_LEVELS_SPIN = 1058;
constexpr int IDC_NOISE_GAIN_EDIT = 1512, IDC_NOISE_GAIN_SPIN = 1513;
constexpr int IDC_NOISE_OFFSET_EDIT = 1510, IDC_NOISE_OFFSET_SPIN = 1511;
constexpr int IDC_NOISE_H_EDIT = 1516, IDC_NOISE_H_SPIN = 1517;
constexpr int IDC_NOISE_LACUNARITY_EDIT = 1514, IDC_NOISE_LACUNARITY_SPIN = 1515;
constexpr int IDC_NOISE_DISTORTION_MAP = 1053;
constexpr int IDC_NOISE_DISTORTION_STRENGTH_MAP = 1036;
constexpr int IDC_NOISE_DISTORTION_STR_EDIT = 1063, IDC_NOISE_DISTORTION_STR_SPIN = 1064;
constexpr int IDC_NOISE_USE_DISTORTION = 1643;

// Map-parameter rollout (dialog 108): the map button and the enable check box of driving
// map N are at index N - 1. The check boxes are not in numeric order.
constexpr int IDC_NOISE_BMAP[14] = {1033, 1034, 1035, 1036, 1037, 1038, 1039,
                                    1040, 1041, 1042, 1043, 1044, 1045, 1046};
constexpr int IDC_NOISE_BMAP_ON[14] = {1640, 1641, 1644, 1642, 1643, 1645, 1646,
                                       1647, 1648, 1649, 1650, 1651, 1652, 1653};

// Strings shared by the maps of the library.
constexpr int IDS_LIB_DESCRIPTION = 1;  // "Varnex's Noise Map"
constexpr int IDS_CATEGORY_3D = 2;      // "3D maps"
constexpr int IDS_PARAMETERS = 4;       // "Parameters"
constexpr int IDS_COORDINATES = 7;      // "Coordinates"
constexpr int IDS_OUTPUT = 8;           // "Output"
constexpr int IDS_CURVE_PARAM = 66;     // "Curve param"
constexpr int IDS_MAP_PARAMETERS = 72;  // "Map parameters"

// Strings of the noise map.
constexpr int IDS_NOISE_CLASS_NAME = 3;  // "VarnexNoise"
constexpr int IDS_DISTORTION_STRENGTH = 12;
constexpr int IDS_DISTORTION_MAP = 13;
constexpr int IDS_WORLEY_VORONOI = 14;
constexpr int IDS_FRACTAL_FRACTAL = 15;
constexpr int IDS_FRACTAL_NONE = 16;
constexpr int IDS_FRACTAL_TURBULENCE = 17;
constexpr int IDS_FRACTAL_FBM = 18;
constexpr int IDS_FRACTAL_HETERO_TERRAIN = 19;
constexpr int IDS_FRACTAL_HYBRID_MULTI = 20;
constexpr int IDS_FRACTAL_RIDGED_MULTI = 21;
constexpr int IDS_FRACTAL_GAIN = 22;
constexpr int IDS_FRACTAL_OFFSET = 23;
constexpr int IDS_FRACTAL_LACUNARITY = 24;
constexpr int IDS_FRACTAL_H = 26;
constexpr int IDS_MINKOVSKY_05 = 27;
constexpr int IDS_MINKOVSKY_4 = 28;
constexpr int IDS_DISTORTION_STRENGTH_MAP = 38;
constexpr int IDS_USE_DISTORTION = 39;
constexpr int IDS_BMAP_FIRST = 73;      // "Map1" .. "Map14": 73 .. 86
constexpr int IDS_BMAP_ON_FIRST = 89;   // "MapOn1" .. "MapOn14": 89 .. 102
constexpr int IDS_F1 = 117, IDS_F2 = 118, IDS_F3 = 119, IDS_F4 = 120;
constexpr int IDS_UVW_DIST = 138;
constexpr int IDS_UVW_NORMAL = 139;
constexpr int IDS_UVW_RADIAL = 140;
constexpr int IDS_UVW_SPHERICAL = 141;
constexpr int IDS_FRACTAL_FBM_TURBULENCE = 143;
constexpr int IDS_SIMPLEX_3D = 223;
constexpr int IDS_SIMPLEX_4D = 224;
constexpr int IDS_PERLIN_2D = 225;
constexpr int IDS_PERLIN_3D = 226;
constexpr int IDS_PERLIN_4D = 227;
constexpr int IDS_COLOR1 = 1051;
constexpr int IDS_COLOR2 = 1052;
constexpr int IDS_MAP1 = 1053;
constexpr int IDS_MAP2 = 1054;
constexpr int IDS_MAP1_ENABLE = 1055;
constexpr int IDS_MAP2_ENABLE = 1056;
constexpr int IDS_NOISE_SIZE = 1057;
constexpr int IDS_NOISE_PHASE = 1058;
constexpr int IDS_NOISE_LEVELS = 1059;
constexpr int IDS_LOW_THRESHOLD = 1060;
constexpr int IDS_HIGH_THRESHOLD = 1061;
constexpr int IDS_NOISE_FUNCTION = 1063;
constexpr int IDS_SIMPLEX_2D = 1066;
constexpr int IDS_WORLEY_DISTANCE = 1068;
constexpr int IDS_FRACTAL_TYPE = 1069;
constexpr int IDS_WORLEY_SPREAD = 1070;
constexpr int IDS_DIST_LINEAR = 1071;
constexpr int IDS_DIST_SQUARE = 1072;
constexpr int IDS_DIST_MANHATTAN = 1073;
constexpr int IDS_DIST_CHEBYCHEV = 1074;

}  // namespace varnex
