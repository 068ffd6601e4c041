// Resource numbers of the distortion map ("VarnexMapping"): its dialog template, the control
// ids of its rollout and the string-table entries of its class name, labels and slot names.
// Entries whose text the library's other maps show as well keep the library's numbers.
#pragma once

namespace varnex {

// Dialog template of the main rollout.
constexpr int IDD_DISTORTION_MAIN = 106;

// Main rollout (dialog 106).
constexpr int IDC_DISTORTION_TEXMAP = 1033;
constexpr int IDC_DISTORTION_USE_DISTORTION = 1643;
constexpr int IDC_DISTORTION_MAP = 1053;
constexpr int IDC_DISTORTION_STR_EDIT = 1063, IDC_DISTORTION_STR_SPIN = 1064;
constexpr int IDC_DISTORTION_STRENGTH_MAP = 1055;

// Library strings the distortion map shows too.
constexpr int IDS_DISTORTION_PARAMETERS = 4;            // "Parameters"
constexpr int IDS_DISTORTION_STRENGTH_LABEL = 12;       // "Distortion strength"
constexpr int IDS_DISTORTION_MAP_LABEL = 13;            // "Distortion map"
constexpr int IDS_DISTORTION_STRENGTH_MAP_LABEL = 38;   // "Distortion strength map"
constexpr int IDS_DISTORTION_USE = 39;                  // "Use distortion"
constexpr int IDS_DISTORTION_TEXMAP_LABEL = 73;         // "Map1"

// Strings of the distortion map alone.
constexpr int IDS_DISTORTION_CLASS_NAME = 105;          // "VarnexMapping"

}  // namespace varnex
