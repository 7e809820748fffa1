#pragma once
// The system's fixed tables: colours and their brushes, metrics, parameters,
// monitors and the version, each with the values of a default desktop until
// a test sets its own; and the system libraries' procedures looked up by name.
// Every call may come from any thread.
#include "win/Brush.h"
#include "win/Font.h"
#include "win/Module.h"
#include "win/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// System colours, by the platform's numbers.
inline constexpr int ColorScrollBar = 0;
inline constexpr int ColorBackground = 1;
inline constexpr int ColorActiveCaption = 2;
inline constexpr int ColorInactiveCaption = 3;
inline constexpr int ColorMenu = 4;
inline constexpr int ColorWindow = 5;
inline constexpr int ColorWindowFrame = 6;
inline constexpr int ColorMenuText = 7;
inline constexpr int ColorWindowText = 8;
inline constexpr int ColorCaptionText = 9;
inline constexpr int ColorActiveBorder = 10;
inline constexpr int ColorInactiveBorder = 11;
inline constexpr int ColorAppWorkspace = 12;
inline constexpr int ColorHighlight = 13;
inline constexpr int ColorHighlightText = 14;
inline constexpr int ColorBtnFace = 15;
inline constexpr int ColorBtnShadow = 16;
inline constexpr int ColorGrayText = 17;
inline constexpr int ColorBtnText = 18;
inline constexpr int ColorInactiveCaptionText = 19;
inline constexpr int ColorBtnHighlight = 20;
inline constexpr int Color3dDkShadow = 21;
inline constexpr int Color3dLight = 22;
inline constexpr int ColorInfoText = 23;
inline constexpr int ColorInfoBk = 24;
inline constexpr int ColorHotLight = 26;
inline constexpr int ColorGradientActiveCaption = 27;
inline constexpr int ColorGradientInactiveCaption = 28;
inline constexpr int ColorMenuHilight = 29;
inline constexpr int ColorMenuBar = 30;
inline constexpr int SystemColorCount = 31;

// 0 for an index outside the table.
ColorRef getSysColor(int index);
// A brush of the colour that follows the table (set colours included); never
// counted, deleting it does nothing. None for an index outside the table.
BrushHandle getSysColorBrush(int index);
// Sets the colours given, index by index; false (nothing set) when an index is outside the table.
bool setSysColors(const std::vector<int>& indices, const std::vector<ColorRef>& colors);

// System metrics, by the platform's numbers; 0 for one the table does not hold.
inline constexpr int SmCxScreen = 0;
inline constexpr int SmCyScreen = 1;
inline constexpr int SmCxEdge = 45;
inline constexpr int SmCyEdge = 46;
int getSystemMetrics(int index);
// The screen follows the primary monitor: setting it sets that monitor's size.
void setSystemMetric(int index, int value);

// Monitors. The first is the primary one, at the screen's origin.
enum class MonitorHandle : std::uintptr_t { None = 0 };
inline constexpr std::uint32_t MonitorDefaultToNull = 0;
inline constexpr std::uint32_t MonitorDefaultToPrimary = 1;
inline constexpr std::uint32_t MonitorDefaultToNearest = 2;
inline constexpr std::uint32_t MonitorInfoFPrimary = 1;
inline constexpr std::uint32_t MonitorInfoSize = 40;
struct MonitorInfo {
    std::uint32_t size = MonitorInfoSize; // any other size fails the request
    Rect monitor;
    Rect work;
    std::uint32_t flags = 0;
};
struct MonitorLayout {
    Rect monitor;
    Rect work;
};
// Replaces the monitors (at least one; the first becomes the primary and the screen).
void setMonitors(const std::vector<MonitorLayout>& monitors);
// The monitor the window's rectangle overlaps most; with none, by the flags:
// none, the primary or the nearest one. A window that is not live counts as no overlap.
MonitorHandle monitorFromWindow(WindowHandle window, std::uint32_t flags);
bool getMonitorInfoA(MonitorHandle monitor, MonitorInfo* info);
using MonitorFromWindowProc = MonitorHandle (*)(WindowHandle, std::uint32_t);
using GetMonitorInfoAProc = bool (*)(MonitorHandle, MonitorInfo*);

// System parameters, by the platform's numbers. Each kind of answer has its own overload.
inline constexpr std::uint32_t SpiGetNonClientMetrics = 0x0029;
inline constexpr std::uint32_t SpiGetWorkArea = 0x0030;
inline constexpr std::uint32_t SpiGetFlatMenu = 0x1022;
inline constexpr std::uint32_t SpiGetDropShadow = 0x1024;
inline constexpr std::uint32_t NonClientMetricsSize = 504;
struct NonClientMetrics {
    std::uint32_t size = NonClientMetricsSize; // the request's size parameter must be the same
    int borderWidth = 1;
    int scrollWidth = 17;
    int scrollHeight = 17;
    int captionWidth = 18;
    int captionHeight = 18;
    LogFont captionFont;
    int smallCaptionWidth = 12;
    int smallCaptionHeight = 15;
    LogFont smallCaptionFont;
    int menuWidth = 18;
    int menuHeight = 18;
    LogFont menuFont;
    LogFont statusFont;
    LogFont messageFont;
    int paddedBorderWidth = 0;
};
// SpiGetFlatMenu, SpiGetDropShadow: the setting as 0 or 1.
bool systemParametersInfo(std::uint32_t action, std::uint32_t param, int* value, std::uint32_t winIni = 0);
// SpiGetWorkArea: the primary monitor's work area.
bool systemParametersInfo(std::uint32_t action, std::uint32_t param, Rect* value, std::uint32_t winIni = 0);
// SpiGetNonClientMetrics with param and the structure's size both NonClientMetricsSize.
bool systemParametersInfo(std::uint32_t action, std::uint32_t param, NonClientMetrics* value,
                          std::uint32_t winIni = 0);
void setFlatMenus(bool on);
void setDropShadows(bool on);
void setMessageFont(const LogFont& font);

// The version: Windows XP (5.1, build 2600, the NT platform) unless a test sets another.
inline constexpr std::uint32_t VerPlatformWin32Windows = 1;
inline constexpr std::uint32_t VerPlatformWin32Nt = 2;
inline constexpr std::uint32_t OsVersionInfoSize = 148;
struct OsVersionInfo {
    std::uint32_t size = OsVersionInfoSize; // any other size fails the request
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
};
bool getVersionEx(OsVersionInfo* info);
void setVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::uint32_t platform);

// System libraries: "USER32.DLL" (any case) exports "MonitorFromWindow" and
// "GetMonitorInfoA". Null for a library that is not loaded.
using FarProc = void (*)();
ModuleHandle getModuleHandle(const std::wstring& name);
// Null when the library does not export the name, or a test withdrew it.
FarProc getProcAddress(ModuleHandle module, const std::string& name);
// A test takes a procedure away (as an older system lacks it) or gives it back.
void setProcedureWithdrawn(const std::string& name, bool withdrawn);

// Every table back to its defaults, every procedure back.
void resetSystemTables();

} // namespace win
