#include "win/Input.h"

#include "win/ControlMessages.h"
#include "win/MessageQueue.h"
#include "win/WindowSystem.h"

#include <map>
#include <mutex>
#include <set>

namespace win {

namespace {

std::mutex g_lock;
WindowHandle g_under = WindowHandle::None; // where the pointer last moved
std::set<WindowHandle> g_tracking;

bool contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool isGroupBox(WindowHandle w)
{
    auto name = className(w);
    return name && *name == L"Button" && (windowStyle(w) & BsTypeMask) == BsGroupBox;
}

WindowHandle deepest(WindowHandle window, Point screen)
{
    for (auto child : childWindows(window)) {
        auto r = getWindowRect(child);
        // Disabled children let the point through to their parent, as the platform's do.
        if (r && contains(*r, screen) && isWindowVisible(child) && isWindowEnabled(child) && !isGroupBox(child))
            return deepest(child, screen);
    }
    return window;
}

bool enabledChain(WindowHandle window)
{
    for (WindowHandle w = window; w != WindowHandle::None;
         w = (windowStyle(w) & WsChild) ? getParent(w) : WindowHandle::None)
        if (!isWindowEnabled(w))
            return false;
    return true;
}

WindowHandle anyCapture()
{
    for (const auto& queue : detail::allQueues()) {
        std::lock_guard guard(queue->lock);
        if (queue->capture != WindowHandle::None)
            return queue->capture;
    }
    return WindowHandle::None;
}

} // namespace

WindowHandle windowFromPoint(Point screen)
{
    std::vector<WindowHandle> tops;
    {
        auto& t = detail::table();
        std::lock_guard guard(t.lock);
        for (const auto& [handle, data] : t.windows)
            if (!(data->style & WsChild) && (data->style & WsVisible) && !data->destroying)
                tops.push_back(handle);
    }
    // Handles grow with creation, so the newest comes last.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (auto r = getWindowRect(*it); r && contains(*r, screen))
            return deepest(*it, screen);
    return WindowHandle::None;
}

bool mouseInput(std::uint32_t message, Point screen, WParam keys)
{
    const WindowHandle under = windowFromPoint(screen);
    if (message == WmMouseMove) {
        WindowHandle left = WindowHandle::None;
        {
            std::lock_guard guard(g_lock);
            if (g_under != under && g_tracking.erase(g_under))
                left = g_under;
            g_under = under;
        }
        if (left != WindowHandle::None)
            postMessage(left, WmMouseLeave);
    }
    WindowHandle target = anyCapture();
    if (target == WindowHandle::None) {
        if (under == WindowHandle::None || !enabledChain(under))
            return false;
        target = under;
    }
    const auto client = screenToClient(target, screen);
    if (!client)
        return false;
    return queueInput(target, message, keys, makeLParam(client->x, client->y));
}

bool trackMouseEvent(WindowHandle window, std::uint32_t flags)
{
    if (!isWindow(window))
        return false;
    bool leaveNow = false;
    {
        std::lock_guard guard(g_lock);
        if (flags & TmeCancel)
            g_tracking.erase(window);
        else if (flags & TmeLeave) {
            if (g_under == window)
                g_tracking.insert(window);
            else
                leaveNow = true;
        }
    }
    if (leaveNow)
        postMessage(window, WmMouseLeave);
    return true;
}

bool keyInput(WindowHandle within, std::uint32_t message, std::uint32_t key)
{
    if (!isWindow(within))
        return false;
    // The focus is taken when the thread reads the key, after the input queued before it.
    const LParam flags = message == WmKeyUp ? static_cast<LParam>(0xC0000001u) : 1;
    return queueKeyInput(topLevelWindow(within), message, key, flags);
}

bool pressKey(WindowHandle within, std::uint32_t key)
{
    if (!isWindow(within))
        return false;
    return queueKeyPress(topLevelWindow(within), key);
}

bool typeText(WindowHandle within, const std::wstring& text)
{
    for (wchar_t c : text)
        if (!keyInput(within, WmChar, static_cast<std::uint32_t>(c)))
            return false;
    return true;
}

int getKeyState(std::uint32_t key)
{
    auto queue = detail::currentQueue();
    std::lock_guard guard(queue->lock);
    return queue->keysDown.count(key) ? 0x8000 : 0;
}

bool clickCloseBox(WindowHandle window)
{
    if (!isWindow(window) || !(windowStyle(window) & WsSysMenu) || !isWindowEnabled(window))
        return false;
    return queueInput(window, WmSysCommand, ScClose, 0);
}

} // namespace win
