#pragma once

#include <array>

namespace tessaron::lighting {

// Control ids of the lighting panel on the main window (the range 1146..1198 belongs to the
// lighting panel and the per-key colours; 1174 is the Fn key button of the keyboard view).
inline constexpr int kIdEffectCombo = 1146;
// The window's menu command that brings back the colour layouts the last reset replaced.
inline constexpr int kCmdBringBackLayouts = 32790;
inline constexpr int kIdSwitchPicture = 1147;
inline constexpr int kIdSwitchLabel = 1148;
inline constexpr int kIdBrightnessLabel = 1149;
inline constexpr int kIdBrightnessSlider = 1150;
inline constexpr int kIdSpeedLabel = 1151;
inline constexpr int kIdSpeedSlider = 1152;
inline constexpr int kIdDirectionLabel = 1153;
inline constexpr int kIdDirectionFirst = 1154;
inline constexpr int kIdDirectionSecond = 1155;
inline constexpr int kIdReactiveColourLabel = 1156;
inline constexpr int kIdReactiveColourButton = 1157;
inline constexpr int kIdReactiveRandomSwitch = 1158;
inline constexpr int kIdReactiveRandomLabel = 1159;
inline constexpr int kIdBreathingColourLabel = 1160;
inline constexpr int kIdBreathingColourButton = 1161;
inline constexpr int kIdMulticolourSwitch = 1162;
inline constexpr int kIdMulticolourLabel = 1163;
// Red, yellow, green, blue.
inline constexpr std::array<int, 4> kIdFourColour = {1164, 1165, 1166, 1167};
inline constexpr int kIdPaintColourLabel = 1168;
inline constexpr int kIdPaintColourButton = 1169;
inline constexpr int kIdBaseColourLabel = 1170;
inline constexpr int kIdBaseColourButton = 1171;
inline constexpr int kIdToolLabel = 1172;
inline constexpr std::array<int, 2> kIdTool = {1173, 1175};
inline constexpr int kIdUserModeCombo = 1176;
inline constexpr int kIdProgressPicture = 1177;
inline constexpr int kIdReportRateLabel = 1178;
inline constexpr std::array<int, 4> kIdReportRate = {1179, 1180, 1181, 1182};
inline constexpr int kIdProfilesLabel = 1183;
inline constexpr int kIdLightingLabel = 1184;
inline constexpr int kIdWorkingLabel = 1185;

// Main-window timers the panel owns or handles.
inline constexpr int kTimerProgress = 1050;         // busy animation, 50 ms while Apply runs
inline constexpr int kTimerLightingChanged = 1051;  // one shot: the keyboard changed its lighting
inline constexpr int kTimerPreview = 1052;          // effect preview: 100 ms first, then 50 ms

inline constexpr int kPreviewFirstTickMs = 100;
inline constexpr int kPreviewTickMs = 50;
inline constexpr int kProgressTickMs = 50;

}  // namespace tessaron::lighting
