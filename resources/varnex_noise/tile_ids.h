// Resource numbers of the tile map: its dialog templates, the control ids of its rollouts and
// the string-table entries of its labels, slot names and list texts. Entries whose text the
// library's other maps show as well keep the library's numbers.
#pragma once

namespace varnex {

// Dialog templates.
constexpr int IDD_TILE_MAIN = 103;
constexpr int IDD_TILE_MAPS = 107;

// Main rollout (dialog 103), group "Tiling".
constexpr int IDC_TILE_STYLE = 1018;
constexpr int IDC_TILE_SIZE_EDIT = 1020, IDC_TILE_SIZE_SPIN = 1022;
constexpr int IDC_TILE_WIDTH_EDIT = 1021, IDC_TILE_WIDTH_SPIN = 1023;
constexpr int IDC_TILE_HEIGHT_EDIT = 1024, IDC_TILE_HEIGHT_SPIN = 1025;
constexpr int IDC_TILE_EDGE_WIDTH_EDIT = 1026, IDC_TILE_EDGE_WIDTH_SPIN = 1027;
constexpr int IDC_TILE_EDGE_HEIGHT_EDIT = 1028, IDC_TILE_EDGE_HEIGHT_SPIN = 1029;
constexpr int IDC_TILE_WIDTH2_EDIT = 1036, IDC_TILE_WIDTH2_SPIN = 1043;
constexpr int IDC_TILE_HEIGHT2_EDIT = 1038, IDC_TILE_HEIGHT2_SPIN = 1044;
constexpr int IDC_TILE_EDGE_WIDTH2_EDIT = 1040, IDC_TILE_EDGE_WIDTH2_SPIN = 1045;
constexpr int IDC_TILE_EDGE_HEIGHT2_EDIT = 1041, IDC_TILE_EDGE_HEIGHT2_SPIN = 1042;
constexpr int IDC_TILE_SOFTEN = 1019;
constexpr int IDC_TILE_SOFTEN_RAD_EDIT = 1069, IDC_TILE_SOFTEN_RAD_SPIN = 1070;
constexpr int IDC_TILE_ROUND = 1647;
constexpr int IDC_TILE_ROUND_RAD_EDIT = 1071, IDC_TILE_ROUND_RAD_SPIN = 1072;

// Group "Colors".
constexpr int IDC_TILE_COLOR1 = 1047, IDC_TILE_COLOR2 = 1048, IDC_TILE_COLOR3 = 1049;
constexpr int IDC_TILE_MAP1 = 1051, IDC_TILE_MAP2 = 1052, IDC_TILE_MAP3 = 1054;
constexpr int IDC_TILE_MAP1_ON = 1640, IDC_TILE_MAP2_ON = 1641, IDC_TILE_MAP3_ON = 1644;
constexpr int IDC_TILE_LOCK_EDGE = 1056;

// Group "Tile UV Mapping (Color #1 and #2)".
constexpr int IDC_TILE_MAP_UV = 1648;
constexpr int IDC_TILE_UV_CHANNEL_EDIT = 1073, IDC_TILE_UV_CHANNEL_SPIN = 1074;
constexpr int IDC_TILE_AUTO = 1039;
constexpr int IDC_TILE_RAND_X_EDIT = 1094, IDC_TILE_RAND_X_SPIN = 1095;
constexpr int IDC_TILE_RAND_Y_EDIT = 1101, IDC_TILE_RAND_Y_SPIN = 1102;
constexpr int IDC_TILE_RAND_SX_EDIT = 1096, IDC_TILE_RAND_SX_SPIN = 1097;
constexpr int IDC_TILE_RAND_SY_EDIT = 1103, IDC_TILE_RAND_SY_SPIN = 1104;
constexpr int IDC_TILE_LOCK_SIZE = 1115;
constexpr int IDC_TILE_ROT_UV = 1037;
constexpr int IDC_TILE_RAND_ROT_EDIT = 1105, IDC_TILE_RAND_ROT_SPIN = 1106;
constexpr int IDC_TILE_FLIP_X = 1078, IDC_TILE_FLIP_Y = 1651;
constexpr int IDC_TILE_CENTER = 1649;
constexpr int IDC_TILE_CENTER_CHANNEL_EDIT = 1075, IDC_TILE_CENTER_CHANNEL_SPIN = 1076;
constexpr int IDC_TILE_RAND_Z = 1653;

// Group "Custom Bond Pattern".
constexpr int IDC_TILE_PATTERN = 1059;

// Group "Distortion".
constexpr int IDC_TILE_USE_DISTORTION = 1643;
constexpr int IDC_TILE_DISTORTION_MAP = 1053;
constexpr int IDC_TILE_DISTORTION_STR_EDIT = 1063, IDC_TILE_DISTORTION_STR_SPIN = 1064;
constexpr int IDC_TILE_DISTORTION_STRENGTH_MAP = 1055;

// Map-parameter rollout (dialog 107).
constexpr int IDC_TILE_BMAP1 = 1033, IDC_TILE_BMAP2 = 1034;
constexpr int IDC_TILE_BMAP1_ON = 1640, IDC_TILE_BMAP2_ON = 1641;

// Library strings the tile map shows too.
constexpr int IDS_TILE_PARAMETERS = 4;       // "Parameters"
constexpr int IDS_TILE_COORDINATES = 7;      // "Coordinates"
constexpr int IDS_TILE_OUTPUT = 8;           // "Output"
constexpr int IDS_TILE_DISTORTION_STRENGTH = 12;
constexpr int IDS_TILE_DISTORTION_MAP = 13;
constexpr int IDS_TILE_DISTORTION_STRENGTH_MAP = 38;
constexpr int IDS_TILE_USE_DISTORTION = 39;
constexpr int IDS_TILE_MAP_PARAMETERS = 72;  // "Map parameters"
constexpr int IDS_TILE_BMAP1 = 73;           // "Map1"
constexpr int IDS_TILE_BMAP2 = 74;           // "Map2"
constexpr int IDS_TILE_BMAP1_ON = 89;        // "MapOn1"
constexpr int IDS_TILE_BMAP2_ON = 90;        // "MapOn2"
constexpr int IDS_TILE_COLOR1 = 1051;
constexpr int IDS_TILE_COLOR2 = 1052;
constexpr int IDS_TILE_MAP1 = 1053;
constexpr int IDS_TILE_MAP2 = 1054;
constexpr int IDS_TILE_MAP1_ENABLE = 1055;
constexpr int IDS_TILE_MAP2_ENABLE = 1056;
constexpr int IDS_TILE_COLOR3 = 4018;
constexpr int IDS_TILE_MAP3 = 4019;
constexpr int IDS_TILE_MAP3_ENABLE = 4020;

// Strings of the tile map alone.
constexpr int IDS_TILE_CLASS_NAME = 52;  // "VarnexTile"
constexpr int IDS_TILE_LOCK_EDGE = 5001;
constexpr int IDS_TILE_STYLE = 5002;
constexpr int IDS_TILE_SIZE = 5003;
constexpr int IDS_TILE_WIDTH = 5004;
constexpr int IDS_TILE_HEIGHT = 5005;
constexpr int IDS_TILE_EDGE_WIDTH = 5006;
constexpr int IDS_TILE_EDGE_HEIGHT = 5007;
constexpr int IDS_TILE_SOFTEN = 5008;
constexpr int IDS_TILE_SOFTEN_RADIUS = 5009;
constexpr int IDS_TILE_ROUND = 5010;
constexpr int IDS_TILE_ROUND_RADIUS = 5011;
constexpr int IDS_TILE_MAP_UV = 5012;
constexpr int IDS_TILE_ROT_UV = 5013;
constexpr int IDS_TILE_AUTO_SCALING = 5014;
constexpr int IDS_TILE_UV_CHANNEL = 5015;
constexpr int IDS_TILE_RAND_X = 5016;
constexpr int IDS_TILE_RAND_Y = 5017;
constexpr int IDS_TILE_RAND_SX = 5018;
constexpr int IDS_TILE_RAND_SY = 5019;
constexpr int IDS_TILE_LOCK_SIZE = 5020;
constexpr int IDS_TILE_RAND_ROT = 5021;
constexpr int IDS_TILE_FLIP_X = 5022;
constexpr int IDS_TILE_FLIP_Y = 5023;
constexpr int IDS_TILE_RAND_Z = 5024;
constexpr int IDS_TILE_CENTER = 5025;
constexpr int IDS_TILE_CENTER_CHANNEL = 5026;
constexpr int IDS_TILE_PATTERN = 5027;

// Entries of the "Pattern:" list, position 0 first (5030 to 5041).
constexpr int IDS_TILE_STYLE_FIRST = 5030;
// Entries of the "Soften:" list (5042 to 5045).
constexpr int IDS_TILE_SOFTEN_FIRST = 5042;
// Entries of the random rotation list (5046 to 5049).
constexpr int IDS_TILE_ROT_FIRST = 5046;
// Entries of the "Auto scaling:" list (5050 to 5055).
constexpr int IDS_TILE_AUTO_FIRST = 5050;

constexpr int kTileStyleEntries = 12;
constexpr int kTileSoftenEntries = 4;
constexpr int kTileRotEntries = 4;
constexpr int kTileAutoEntries = 6;

}  // namespace varnex
