// Resource numbers of the gradient map: its dialog template, the control ids of its rollout,
// the key editor's menu and the string-table entries of its labels, slot names and list
// texts. Entries whose text the library's other maps show as well keep the library's numbers.
#pragma once

namespace varnex {

// Dialog template of the main rollout and the key editor's menu.
constexpr int IDD_GRADIENT_MAIN = 109;
constexpr int IDR_GRADIENT_MENU = 169;

// Group "Key parameters".
constexpr int IDC_GRADIENT_KEY_NUM_EDIT = 1048, IDC_GRADIENT_KEY_NUM_SPIN = 1049;
constexpr int IDC_GRADIENT_KEY_POS_EDIT = 1046, IDC_GRADIENT_KEY_POS_SPIN = 1047;
constexpr int IDC_GRADIENT_KEY_MAP = 1044;
constexpr int IDC_GRADIENT_KEY_COLOR = 1045;
// The key editor, a window of class "CustGradient".
constexpr int IDC_GRADIENT_KEYS = 1040;

// Group "Gradient".
constexpr int IDC_GRADIENT_TYPE = 1050;
constexpr int IDC_GRADIENT_UVW = 1058;
constexpr int IDC_GRADIENT_INTERPOLATION = 1054;
constexpr int IDC_GRADIENT_REVERSE = 1076;

// Group "Gradient Range".
constexpr int IDC_GRADIENT_RANGE_LOOP = 1077;
constexpr int IDC_GRADIENT_RANGE_MIN_EDIT = 1016, IDC_GRADIENT_RANGE_MIN_SPIN = 1052;
constexpr int IDC_GRADIENT_RANGE_MAX_EDIT = 1018, IDC_GRADIENT_RANGE_MAX_SPIN = 1053;

// Group "Normal / Distance".
constexpr int IDC_GRADIENT_NODE = 1057;
constexpr int IDC_GRADIENT_NORMAL_TYPE = 1059;
constexpr int IDC_GRADIENT_IOR_EDIT = 1019, IDC_GRADIENT_IOR_SPIN = 1055;
constexpr int IDC_GRADIENT_NORMAL_FUNCTION = 1060;

// Group "Mapped".
constexpr int IDC_GRADIENT_MAP = 1056;

// Group "Random".
constexpr int IDC_GRADIENT_SEED_EDIT = 1015, IDC_GRADIENT_SEED_SPIN = 1017;
constexpr int IDC_GRADIENT_RAND_MAT = 1051;
constexpr int IDC_GRADIENT_RAND_OBJ = 1033;
constexpr int IDC_GRADIENT_RAND_PAR = 1034;
constexpr int IDC_GRADIENT_RAND_TILE = 1035;

// Group "Distortion".
constexpr int IDC_GRADIENT_DIS_ON = 1063;
constexpr int IDC_GRADIENT_DIS_STR_EDIT = 1020, IDC_GRADIENT_DIS_STR_SPIN = 1062;
constexpr int IDC_GRADIENT_DIS_MAP = 1061;

// Commands of menu 169.
constexpr int ID_GRADIENT_REMOVE_KEY = 40005;
constexpr int ID_GRADIENT_ADD_KEY = 40006;
constexpr int ID_GRADIENT_RESET = 40007;
constexpr int ID_GRADIENT_HELP = 40009;

// Strings shared with the library's other maps.
constexpr int IDS_GRADIENT_PARAMETERS = 4;
constexpr int IDS_GRADIENT_COORDINATES = 7;
constexpr int IDS_GRADIENT_OUTPUT = 8;
constexpr int IDS_GRADIENT_DISTORTION_STRENGTH = 12;
constexpr int IDS_GRADIENT_DISTORTION_MAP = 13;
constexpr int IDS_GRADIENT_CURVE_CONTROL = 51;
constexpr int IDS_GRADIENT_CURVE_PARAM = 66;

// Strings of the gradient map.
constexpr int IDS_GRADIENT_SEED = 50;
constexpr int IDS_GRADIENT_CLASS_NAME = 145;
constexpr int IDS_GRADIENT_KEY_MAPS = 146;
constexpr int IDS_GRADIENT_KEY_COLORS = 156;
constexpr int IDS_GRADIENT_KEY_POSITIONS = 157;
constexpr int IDS_GRADIENT_KEY_TEXTURE = 158;
constexpr int IDS_GRADIENT_KEY_NUMBER = 159;
constexpr int IDS_GRADIENT_KEY_POSITION = 160;
constexpr int IDS_GRADIENT_KEY_COLOR = 161;
constexpr int IDS_GRADIENT_TYPE = 162;
constexpr int IDS_GRADIENT_INTERPOLATION = 163;
constexpr int IDS_GRADIENT_RAND_MAT = 164;
constexpr int IDS_GRADIENT_RAND_OBJ = 165;
constexpr int IDS_GRADIENT_RAND_PAR = 166;
constexpr int IDS_GRADIENT_RANGE_MIN = 167;
constexpr int IDS_GRADIENT_RANGE_MAX = 168;
constexpr int IDS_GRADIENT_MAP = 203;
constexpr int IDS_GRADIENT_NODE = 204;
constexpr int IDS_GRADIENT_REVERSE = 205;
constexpr int IDS_GRADIENT_RANGE_LOOP = 206;
constexpr int IDS_GRADIENT_UVW = 207;
constexpr int IDS_GRADIENT_NORMAL_TYPE = 208;
constexpr int IDS_GRADIENT_NORMAL_FUNCTION = 209;
constexpr int IDS_GRADIENT_IOR = 210;
constexpr int IDS_GRADIENT_DIS_ON = 211;

// List texts. The type list shows 169, 172, 173, 170, 171, then 147 to 150; the shape list
// 174 to 177, 183, then 178 to 182; the others run in order from their first entry.
constexpr int IDS_GRADIENT_TYPE_UVW = 169;
constexpr int IDS_GRADIENT_TYPE_LIGHTING = 170;
constexpr int IDS_GRADIENT_TYPE_MAP = 171;
constexpr int IDS_GRADIENT_TYPE_NORMAL = 172;
constexpr int IDS_GRADIENT_TYPE_DISTANCE = 173;
constexpr int IDS_GRADIENT_TYPE_RANDOM = 147;
constexpr int IDS_GRADIENT_TYPE_AGE = 148;
constexpr int IDS_GRADIENT_TYPE_SPEED = 149;
constexpr int IDS_GRADIENT_TYPE_SIZE = 150;
constexpr int IDS_GRADIENT_INTERP_FIRST = 151;  // 5 entries
constexpr int IDS_GRADIENT_SHAPE_LINEAR = 174;
constexpr int IDS_GRADIENT_SHAPE_RADIAL = 175;
constexpr int IDS_GRADIENT_SHAPE_RECTANGLE = 176;
constexpr int IDS_GRADIENT_SHAPE_DIAGONAL = 177;
constexpr int IDS_GRADIENT_SHAPE_SPIRAL = 178;
constexpr int IDS_GRADIENT_SHAPE_SWEEP = 179;
constexpr int IDS_GRADIENT_SHAPE_TARTAN = 180;
constexpr int IDS_GRADIENT_SHAPE_SPHERICAL = 181;
constexpr int IDS_GRADIENT_SHAPE_BOX = 182;
constexpr int IDS_GRADIENT_SHAPE_PONG = 183;
constexpr int IDS_GRADIENT_RANGE_FIRST = 184;   // 4 entries
constexpr int IDS_GRADIENT_AXIS_FIRST = 188;    // 12 entries
constexpr int IDS_GRADIENT_FALL_FIRST = 200;    // 3 entries

// Slot names of the sub-maps.
constexpr int IDS_GRADIENT_KEY_SLOT = 212;      // "Key #%d"

}  // namespace varnex
