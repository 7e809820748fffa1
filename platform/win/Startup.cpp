/*
 * Records which common-control classes were asked for and which painting starts are still open,
 * each start having its own token so that stopping one twice does not end another.
 */
#include "win/Startup.h"

#include "win/Controls.h"

#include <atomic>
#include <mutex>
#include <set>

namespace win {

namespace {
std::atomic<std::uint32_t> g_classes{0};
std::mutex g_paintLock;
std::set<std::uintptr_t> g_paintTokens;
std::uintptr_t g_nextToken = 1;
} // namespace

bool initCommonControlsEx(std::uint32_t recordSize, std::uint32_t classes)
{
    if (recordSize != InitCommonControlsSize) return false;
    // Registration comes before the bits are recorded, so a reader that sees the bar classes can
    // rely on the tooltip's registration having been attempted.
    if (classes & IccBarClasses) detail::registerTooltipClass();
    g_classes.fetch_or(classes);
    return true;
}

std::uint32_t commonControlClasses() { return g_classes.load(); }

std::uintptr_t startPainting()
{
    std::lock_guard guard(g_paintLock);
    const std::uintptr_t token = g_nextToken++;
    g_paintTokens.insert(token);
    return token;
}

void stopPainting(std::uintptr_t token)
{
    std::lock_guard guard(g_paintLock);
    g_paintTokens.erase(token);
}

bool paintingStarted()
{
    std::lock_guard guard(g_paintLock);
    return !g_paintTokens.empty();
}

} // namespace win
