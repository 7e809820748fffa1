#pragma once
// The ids of the module's resources and of the items of its dialogs.
#include <cstdint>

namespace resources {

// Dialog templates.
inline constexpr int IddSettings = 204;
inline constexpr int IddProgress = 206;

// The icon of the about box (16 x 16 and 32 x 32, with alpha).
inline constexpr int IdiMain = 128;

// Pictures, of the resource type PngType: the ten animation frames 130 to
// 139 (103 x 56) and the two button strips (850 x 54, five cells of 170 x 54:
// normal, hot, empty, disabled, pressed).
inline constexpr const wchar_t* PngType = L"PNG_DATA";
inline constexpr int IdbFrameFirst = 130;
inline constexpr int IdbFrameCount = 10;
inline constexpr int IdbButtonStrip = 140;      // CLOSE and DEFAULT
inline constexpr int IdbApplyButtonStrip = 141; // APPLY

// Items of the progress dialog.
inline constexpr int IdcFrameArea = 1090;
inline constexpr int IdcStatusCaption = 1091;
inline constexpr int IdcStatusLine = 1092;
inline constexpr int IdcElapsedLine = 1093;

// Items of the settings dialog.
inline constexpr int IdcToleranceHeading = 1029;
inline constexpr int IdcToleranceAuto = 1051;
inline constexpr int IdcToleranceCustom = 1052;
inline constexpr int IdcToleranceValue = 1015;
inline constexpr int IdcBoundaryHeading = 1037;
inline constexpr int IdcOptimizeBoundary = 1078;
inline constexpr int IdcOutputSolid = 1085;
inline constexpr int IdcOutputPolyline = 1067;
inline constexpr int IdcPolylineWidth = 1028;
inline constexpr int IdcWidthCaption = 1030;
inline constexpr int IdcGenerateWipeout = 1100;
inline constexpr int IdcCombineWipeout = 1081;
inline constexpr int IdcSplineHeading = 1050;
inline constexpr int IdcSplineStandard = 1084;
inline constexpr int IdcSplineAccelerated = 1087;
inline constexpr int IdcColorHeading = 1042;
inline constexpr int IdcColorCurrent = 1056;
inline constexpr int IdcColorRandom = 1070;
inline constexpr int IdcColorFavorite = 1064;
inline constexpr int IdcColorButton = 1032;
inline constexpr int IdcColorCaption = 1033;
inline constexpr int IdcLayerHeading = 1044;
inline constexpr int IdcLayerCurrent = 1072;
inline constexpr int IdcLayerFavorite = 1074;
inline constexpr int IdcLayerName = 1046;
inline constexpr int IdcApply = 1022;
inline constexpr int IdcDefault = 1025;
inline constexpr int IdcClose = 1018;
inline constexpr int IdcColumnDivider = 1088;
inline constexpr int IdcButtonColumnEdge = 1038;
// Items the code never addresses (the rules under the headings).
inline constexpr int IdcStatic = -1;

} // namespace resources
