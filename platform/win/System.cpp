/*
 * Answers Windows-style queries about colours, metrics, monitors, fonts and version from one table
 * in memory, which the setters change and resetSystemTables restores. Getters and setters take the
 * table's lock for each call, so values read in separate calls may come from different states.
 * Monitor and system brush handles are plain numbers computed from an index. getModuleHandle and
 * getProcAddress complete the path by which a caller looks up the monitor functions by name.
 */
#include "win/System.h"

#include "win/GdiInternal.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <mutex>
#include <set>

namespace win {

namespace {

// Indexed by system colour number, so the order of the entries matters.
constexpr ColorRef DefaultColors[SystemColorCount] = {
    rgb(200, 200, 200), rgb(0, 0, 0),       rgb(153, 180, 209), rgb(191, 205, 219), rgb(240, 240, 240),
    rgb(255, 255, 255), rgb(100, 100, 100), rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(0, 0, 0),
    rgb(180, 180, 180), rgb(244, 247, 252), rgb(171, 171, 171), rgb(51, 153, 255),  rgb(255, 255, 255),
    rgb(240, 240, 240), rgb(160, 160, 160), rgb(109, 109, 109), rgb(0, 0, 0),       rgb(67, 78, 84),
    rgb(255, 255, 255), rgb(105, 105, 105), rgb(227, 227, 227), rgb(0, 0, 0),       rgb(255, 255, 225),
    rgb(0, 0, 0),       rgb(0, 102, 204),   rgb(185, 209, 234), rgb(215, 228, 242), rgb(51, 153, 255),
    rgb(240, 240, 240)};

// The system colour brushes have fixed handles next to the stock objects'.
constexpr std::uintptr_t SysColorBrushBase = 0x7F000400;

// A 1280 by 1024 screen with a 30-pixel task bar along its bottom.
constexpr Rect DefaultScreen{0, 0, 1280, 1024};
// The bottom edge is 1024 - 30 = 994.
constexpr Rect DefaultWork{0, 0, 1280, 994};

LogFont messageFontDefault() { return LogFont{heightForPoints(8), FwNormal, false, L"Tahoma"}; }

// The monitor list must never be empty, because the first entry is the primary monitor and is read
// without a check.
struct Tables {
    std::mutex lock;
    ColorRef colors[SystemColorCount];
    int edge[2];
    std::vector<MonitorLayout> monitors;
    bool flatMenus;
    bool dropShadows;
    LogFont messageFont;
    OsVersionInfo version;
    std::set<std::string> withdrawn;

    Tables() { reset(); }
    // Does not lock: the constructor needs no lock, and resetSystemTables already holds the mutex,
    // which cannot be taken twice.
    void reset()
    {
        std::copy(std::begin(DefaultColors), std::end(DefaultColors), colors);
        edge[0] = edge[1] = 2;
        monitors = {{DefaultScreen, DefaultWork}};
        flatMenus = true;
        dropShadows = true;
        messageFont = messageFontDefault();
        version = OsVersionInfo{};
        version.majorVersion = 5;
        version.minorVersion = 1;
        version.buildNumber = 2600;
        version.platformId = VerPlatformWin32Nt;
        withdrawn.clear();
    }
};

// Never destroyed, so a late call from another thread still finds it.
Tables& tables()
{
    static Tables* t = new Tables;
    return *t;
}

// A handle is a position in the monitor list, not an identity. After setMonitors an old handle
// means whichever monitor now has that position, or fails if there is none.
MonitorHandle monitorHandle(std::size_t index) { return static_cast<MonitorHandle>(0x4D000001 + index); }

long long overlap(const Rect& a, const Rect& b)
{
    // A negative extent means a gap. Both are tested before multiplying, since two negative ones
    // would give a positive area.
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the rectangles (0 when they touch or overlap).
long long distance(const Rect& a, const Rect& b)
{
    // Each axis gives its gap, or 0 when the spans meet. Gaps of 3 and 4 give 25; the square
    // orders distances as the root would, so no root is needed.
    const long long dx = std::max({0, b.left - a.right, a.left - b.right});
    const long long dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}

const Module& user32()
{
    // A module handle is this object's address, so there must be just one instance for the
    // comparison in getProcAddress to work.
    static const Module m{L"C:\\WINDOWS\\system32\\USER32.DLL", std::nullopt};
    return m;
}

} // namespace

ColorRef getSysColor(int index)
{
    // The 0 for a bad index is also the value of black, so a caller cannot tell them apart.
    if (index < 0 || index >= SystemColorCount) return 0;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    return t.colors[index];
}

BrushHandle getSysColorBrush(int index)
{
    if (index < 0 || index >= SystemColorCount) return BrushHandle::None;
    // The handle holds the index and not a colour, so nothing is allocated and the table is not
    // read. Index 5 gives the base plus 5, which sysColorBrushIndex turns back into 5.
    return static_cast<BrushHandle>(SysColorBrushBase + static_cast<std::uintptr_t>(index));
}

namespace detail {
int sysColorBrushIndex(BrushHandle brush)
{
    const auto v = static_cast<std::uintptr_t>(brush);
    if (v < SysColorBrushBase || v >= SysColorBrushBase + SystemColorCount) return -1;
    return static_cast<int>(v - SysColorBrushBase);
}
} // namespace detail

bool setSysColors(const std::vector<int>& indices, const std::vector<ColorRef>& colors)
{
    if (indices.size() != colors.size()) return false;
    // All indices are checked before the first write, so a bad one leaves every colour unchanged.
    for (int i : indices)
        if (i < 0 || i >= SystemColorCount) return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    // Only the low 24 bits are kept: 0xFF112233 is stored as 0x112233. If an index appears twice,
    // the later colour wins.
    for (std::size_t i = 0; i < indices.size(); ++i) t.colors[indices[i]] = colors[i] & 0xFFFFFF;
    return true;
}

int getSystemMetrics(int index)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    switch (index) {
    case SmCxScreen: return t.monitors.front().monitor.width();
    case SmCyScreen: return t.monitors.front().monitor.height();
    case SmCxEdge: return t.edge[0];
    case SmCyEdge: return t.edge[1];
    default: return 0;
    }
}

void setSystemMetric(int index, int value)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    Rect& screen = t.monitors.front().monitor;
    switch (index) {
    // The left and top edges stay and the far edge moves. The work area is a separate rectangle
    // and does not follow.
    case SmCxScreen: screen.right = screen.left + value; break;
    case SmCyScreen: screen.bottom = screen.top + value; break;
    case SmCxEdge: t.edge[0] = value; break;
    case SmCyEdge: t.edge[1] = value; break;
    default: break;
    }
}

void setMonitors(const std::vector<MonitorLayout>& monitors)
{
    // An empty list is ignored, as the other functions need a first monitor.
    if (monitors.empty()) return;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.monitors = monitors;
}

MonitorHandle monitorFromWindow(WindowHandle window, std::uint32_t flags)
{
    // Fetched before the table's lock is taken, so the window code does not run while it is held.
    const auto rect = getWindowRect(window);
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    if (rect) {
        long long best = 0;
        std::size_t bestIndex = 0;
        for (std::size_t i = 0; i < t.monitors.size(); ++i) {
            // The largest shared area wins, and the flags matter only when there is none. A window
            // spanning x 1200 to 1400, 100 high, shares 8000 with a screen ending at 1280 and
            // 12000 with one starting there, so the second is chosen. On a tie the earlier monitor
            // stays.
            const long long o = overlap(*rect, t.monitors[i].monitor);
            if (o > best) {
                best = o;
                bestIndex = i;
            }
        }
        if (best > 0) return monitorHandle(bestIndex);
    }
    if (flags == MonitorDefaultToPrimary) return monitorHandle(0);
    if (flags != MonitorDefaultToNearest) return MonitorHandle::None;
    // Without a window rectangle there is nothing to measure from, so the primary monitor stands
    // in for the nearest.
    if (!rect) return monitorHandle(0);
    long long best = LLONG_MAX;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < t.monitors.size(); ++i) {
        const long long d = distance(*rect, t.monitors[i].monitor);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return monitorHandle(bestIndex);
}

bool getMonitorInfoA(MonitorHandle monitor, MonitorInfo* info)
{
    if (!info || info->size != MonitorInfoSize) return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    const auto v = static_cast<std::uintptr_t>(monitor);
    const auto first = static_cast<std::uintptr_t>(monitorHandle(0));
    // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
    // handle.
    if (v < first || v - first >= t.monitors.size()) return false;
    const auto& m = t.monitors[v - first];
    info->monitor = m.monitor;
    info->work = m.work;
    info->flags = v == first ? MonitorInfoFPrimary : 0;
    return true;
}

bool systemParametersInfo(std::uint32_t action, std::uint32_t, int* value, std::uint32_t)
{
    if (!value) return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    // An action that is not known here fails and leaves the caller's value untouched.
    if (action == SpiGetFlatMenu) *value = t.flatMenus ? 1 : 0;
    else if (action == SpiGetDropShadow) *value = t.dropShadows ? 1 : 0;
    else return false;
    return true;
}

bool systemParametersInfo(std::uint32_t action, std::uint32_t, Rect* value, std::uint32_t)
{
    if (!value || action != SpiGetWorkArea) return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    *value = t.monitors.front().work;
    return true;
}

bool systemParametersInfo(std::uint32_t action, std::uint32_t param, NonClientMetrics* value, std::uint32_t)
{
    // The size must be right in both places, the parameter and the record itself, before anything
    // is written.
    if (!value || action != SpiGetNonClientMetrics || param != NonClientMetricsSize ||
        value->size != NonClientMetricsSize)
        return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    NonClientMetrics m;
    m.captionFont = LogFont{heightForPoints(8), FwBold, false, L"Tahoma"};
    // These fonts are fixed; setMessageFont changes only the message font below.
    m.smallCaptionFont = m.menuFont = m.statusFont = messageFontDefault();
    m.messageFont = t.messageFont;
    *value = m;
    return true;
}

void setFlatMenus(bool on)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.flatMenus = on;
}

void setDropShadows(bool on)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.dropShadows = on;
}

void setMessageFont(const LogFont& font)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.messageFont = font;
}

bool getVersionEx(OsVersionInfo* info)
{
    if (!info || info->size != OsVersionInfoSize) return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    *info = t.version;
    return true;
}

void setVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::uint32_t platform)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.version.majorVersion = major;
    t.version.minorVersion = minor;
    t.version.buildNumber = build;
    t.version.platformId = platform;
}

ModuleHandle getModuleHandle(const std::wstring& name)
{
    std::wstring upper = name;
    for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    // Case is ignored and the extension may be left out, but a full path does not match and gives
    // null.
    if (upper == L"USER32.DLL" || upper == L"USER32") return &user32();
    return nullptr;
}

FarProc getProcAddress(ModuleHandle module, const std::string& name)
{
    if (module != &user32()) return nullptr;
    {
        Tables& t = tables();
        std::lock_guard guard(t.lock);
        // Checked at each lookup, so withdrawing a name affects later lookups while pointers
        // already handed out keep working. The scope ends the lock before the names are compared.
        if (t.withdrawn.count(name)) return nullptr;
    }
    if (name == "MonitorFromWindow") {
        // Going through the typed pointer makes the compiler check the signature before the cast
        // discards it. The caller must cast back to this same type before calling.
        MonitorFromWindowProc p = &monitorFromWindow;
        return reinterpret_cast<FarProc>(p);
    }
    if (name == "GetMonitorInfoA") {
        GetMonitorInfoAProc p = &getMonitorInfoA;
        return reinterpret_cast<FarProc>(p);
    }
    return nullptr;
}

void setProcedureWithdrawn(const std::string& name, bool withdrawn)
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    if (withdrawn) t.withdrawn.insert(name);
    else t.withdrawn.erase(name);
}

void resetSystemTables()
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.reset();
}

} // namespace win
