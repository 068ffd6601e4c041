// Resource numbers of library Quiltor: its string table, the rollout (dialog 101) with its
// controls, and the banner picture (bitmap 103).
#pragma once

namespace quiltor {

// Strings. The table has no text number 1: the library's description is left to the host.
constexpr int IDS_QUILTEX_CLASS_NAME = 3;
constexpr int IDS_PARAMETERS = 4;
constexpr int IDS_SUBMAPS = 6;
constexpr int IDS_ALL_GAMMA = 8;
constexpr int IDS_ALL_HUE = 9;
constexpr int IDS_ALL_SAT = 10;
constexpr int IDS_RND_GAMMA = 11;
constexpr int IDS_RND_HUE = 12;
constexpr int IDS_RND_SAT = 13;
constexpr int IDS_OCC_GAMMA = 14;
constexpr int IDS_OCC_HUE = 15;
constexpr int IDS_OCC_SAT = 16;
constexpr int IDS_RND_BY = 17;
constexpr int IDS_SEED = 18;
constexpr int IDS_BLUR = 19;
constexpr int IDS_FILTERING = 20;

constexpr int IDD_QUILTEX = 101;
constexpr int IDB_BANNER = 103;

// Controls of dialog 101.
constexpr int IDC_OPEN_FILES = 1001;
constexpr int IDC_RND_BY_MATERIAL = 1002;
constexpr int IDC_RND_BY_OBJECT = 1003;
constexpr int IDC_RELOAD_FILES = 1005;
constexpr int IDC_FILTER_PYRAMIDAL = 1006;
constexpr int IDC_BANNER = 1007;
constexpr int IDC_FILTER_SUMMED_AREA = 1008;
constexpr int IDC_FILTER_NONE = 1009;
constexpr int IDC_RND_BY_TILE = 1010;
constexpr int IDC_ALL_GAMMA_EDIT = 1490, IDC_ALL_GAMMA_SPIN = 1496;
constexpr int IDC_ALL_HUE_EDIT = 1491, IDC_ALL_HUE_SPIN = 1497;
constexpr int IDC_ALL_SAT_EDIT = 1492, IDC_ALL_SAT_SPIN = 1498;
constexpr int IDC_RND_GAMMA_EDIT = 1493, IDC_RND_GAMMA_SPIN = 1499;
constexpr int IDC_RND_HUE_EDIT = 1494, IDC_RND_HUE_SPIN = 1500;
constexpr int IDC_RND_SAT_EDIT = 1495, IDC_RND_SAT_SPIN = 1501;
constexpr int IDC_OCC_GAMMA_EDIT = 1502, IDC_OCC_GAMMA_SPIN = 1503;
constexpr int IDC_OCC_HUE_EDIT = 1504, IDC_OCC_HUE_SPIN = 1505;
constexpr int IDC_OCC_SAT_EDIT = 1506, IDC_OCC_SAT_SPIN = 1507;
constexpr int IDC_SEED_EDIT = 1508, IDC_SEED_SPIN = 1509;
constexpr int IDC_BLUR_EDIT = 1510, IDC_BLUR_SPIN = 1511;

}  // namespace quiltor
