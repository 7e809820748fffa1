/*
 * Keeps the window classes and windows of the process in one table and carries out the window
 * calls on it. The table's lock guards the windows' data; focus, capture and the active window
 * belong to each thread's queue, under that queue's lock. Window procedures and hooks may call
 * back into these functions, so each operation changes or copies state under a lock, releases it
 * and only then sends messages. After a message a window may be gone, which is why handles are
 * checked again. A window enters the table before its first message and leaves it after its last.
 */
#include "win/Window.h"

#include "win/ControlMessages.h"
#include "win/HostHooks.h"
#include "win/Paint.h"
#include "win/Text.h"
#include "win/WindowSystem.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace win {

using detail::findWindow;
using detail::table;
using detail::WindowData;

namespace {

// Null for a window that is not live or that belongs to another thread. Callers that use it
// instead of findWindow thereby refuse calls from other threads.
std::shared_ptr<WindowData> ownWindow(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data || data->queue->thread != currentThreadId())
        return nullptr;
    return data;
}

// With the table lock held.
Point clientOrigin(const std::map<WindowHandle, std::shared_ptr<WindowData>>& windows, const WindowData& data)
{
    // A child's placement is relative to its parent, so the origins add up: a child at (10, 20) in
    // a top-level window at (100, 50) starts at (110, 70). If the parent is not in the table the
    // sum ends there.
    Point origin{data.placement.left, data.placement.top};
    if (data.style & WsChild) {
        auto it = windows.find(data.parent);
        if (it != windows.end()) {
            const Point p = clientOrigin(windows, *it->second);
            origin.x += p.x;
            origin.y += p.y;
        }
    }
    return origin;
}

// The caller holds the table lock. Only WsChild makes the walk go up, so an owned popup is its own
// top level. None when the window or a parent on the way is not in the table.
WindowHandle topLevelLocked(const std::map<WindowHandle, std::shared_ptr<WindowData>>& windows, WindowHandle window)
{
    for (;;) {
        auto it = windows.find(window);
        if (it == windows.end())
            return WindowHandle::None;
        if (!(it->second->style & WsChild))
            return window;
        window = it->second->parent;
    }
}

void destroyTree(const std::shared_ptr<WindowData>& data, std::vector<std::shared_ptr<WindowData>>& destroyed);

} // namespace

Rect screenRect() { return Rect{0, 0, 1920, 1080}; }

// Names are unique without regard to case; an empty or taken name is refused. A missing procedure
// becomes defWindowProc, so the pointer that createWindow copies is never null.
bool registerClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty())
        return false;
    auto& t = table();
    std::lock_guard guard(t.lock);
    for (const auto& c : t.classes)
        if (equalsNoCase(c.name, windowClass.name))
            return false;
    t.classes.push_back({windowClass.name, windowClass.procedure
                                               ? std::make_shared<const WindowProc>(windowClass.procedure)
                                               : std::make_shared<const WindowProc>(defWindowProc),
                         windowClass.style});
    return true;
}

// Refused while a window of the class is in the table, which includes one whose destruction has
// not finished.
bool unregisterClass(const std::wstring& name)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = std::find_if(t.classes.begin(), t.classes.end(), [&](const auto& c) { return equalsNoCase(c.name, name); });
    if (it == t.classes.end())
        return false;
    for (const auto& [handle, w] : t.windows)
        if (equalsNoCase(w->className, it->name))
            return false;
    t.classes.erase(it);
    return true;
}

bool isClassRegistered(const std::wstring& name)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    return std::any_of(t.classes.begin(), t.classes.end(), [&](const auto& c) { return equalsNoCase(c.name, name); });
}

std::optional<std::uint32_t> classStyle(const std::wstring& name)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    for (const auto& c : t.classes)
        if (equalsNoCase(c.name, name))
            return c.style;
    return std::nullopt;
}

namespace {
std::mutex g_changeLock;
std::condition_variable g_changed;
// A count rather than a flag, so no change is lost between reading it and waiting. If a caller saw
// 7 and a change makes it 8 before waitForWindowChange runs, the wait returns at once.
std::uint64_t g_changes = 0;

void noteWindowsChanged()
{
    {
        std::lock_guard guard(g_changeLock);
        ++g_changes;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into it.
    g_changed.notify_all();
}
} // namespace

std::uint64_t windowChangeCount()
{
    std::lock_guard guard(g_changeLock);
    return g_changes;
}

// False when the time runs out with the count still at seen. The condition is tested again on each
// wake-up, so a spurious one does not end the wait.
bool waitForWindowChange(std::uint64_t seen, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(g_changeLock);
    return g_changed.wait_for(lock, timeout, [&] { return g_changes != seen; });
}

// Reads the table without sending WmGetText, so the window's procedure has no say in the answer
// and the owner thread need not respond.
std::optional<std::wstring> storedWindowText(WindowHandle window)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.windows.find(window);
    if (it == t.windows.end()) return std::nullopt;
    return it->second->text;
}

WindowHandle createWindow(const CreateWindowRequest& request)
{
    auto queue = detail::currentQueue();
    auto data = std::make_shared<WindowData>();
    {
        auto& t = table();
        std::lock_guard guard(t.lock);
        auto cls = std::find_if(t.classes.begin(), t.classes.end(),
                                [&](const auto& c) { return equalsNoCase(c.name, request.className); });
        if (cls == t.classes.end())
            return WindowHandle::None;
        const bool child = request.style & WsChild;
        // A child must have a live parent. For other windows the parent is optional, but one that
        // is named must be live and not on its way out.
        if (child || request.parent != WindowHandle::None) {
            auto parent = t.windows.find(request.parent);
            if (parent == t.windows.end() || parent->second->destroying)
                return WindowHandle::None;
        }
        // threadWindows relies on these numbers growing to list windows by age.
        data->handle = static_cast<WindowHandle>(t.nextHandle++);
        data->className = cls->name;
        data->procedure = cls->procedure;
        data->text = request.text;
        data->style = request.style;
        data->placement = {request.x, request.y, request.x + request.width, request.y + request.height};
        data->queue = queue;
        if (child) {
            data->parent = request.parent;
            data->id = request.id;
            t.windows[request.parent]->children.push_back(data->handle);
        } else if (request.parent != WindowHandle::None) {
            // An owner is always a top-level window: naming a button inside a dialog makes the
            // dialog the owner.
            data->owner = topLevelLocked(t.windows, request.parent);
        }
        // The window must be in the table before the first message, so that its procedure can
        // already use the handle.
        t.windows[data->handle] = data;
    }
    const WindowHandle handle = data->handle;
    // The procedure gets the address of the caller's request. It may read it during creation but
    // must not keep the pointer.
    const auto address = reinterpret_cast<LParam>(&request);
    // WmNcCreate refuses with 0 and WmCreate with -1; the 1 and 0 of defWindowProc let creation go
    // on. After a refused WmNcCreate, WmCreate is not sent, but destroyWindow still sends the
    // destroy messages.
    if (detail::callProcedure(handle, WmNcCreate, 0, address) == 0 ||
        detail::callProcedure(handle, WmCreate, 0, address) == -1) {
        destroyWindow(handle);
        return WindowHandle::None;
    }
    // The procedure may have destroyed the window during these messages and still have answered
    // with success.
    if (!isWindow(handle))
        return WindowHandle::None;
    if ((request.style & WsVisible) && !(request.style & WsChild))
        setActiveWindow(handle);
    noteWindowsChanged();
    return handle;
}

namespace {

// For a parent P with a child C the order is WmDestroy to P, WmDestroy and WmNcDestroy to C, then
// WmNcDestroy to P. So destroyed lists children before their parents. The caller must already have
// marked data as destroying.
void destroyTree(const std::shared_ptr<WindowData>& data, std::vector<std::shared_ptr<WindowData>>& destroyed)
{
    detail::callProcedure(data->handle, WmDestroy, 0, 0);
    std::vector<WindowHandle> children;
    {
        std::lock_guard guard(table().lock);
        // Copied after WmDestroy, so changes its handler made to the children count. The copy is
        // needed because each destroyed child removes itself from data->children.
        children = data->children;
    }
    for (auto child : children) {
        std::shared_ptr<WindowData> c;
        {
            auto& t = table();
            std::lock_guard guard(t.lock);
            // The mark is tested and set under one lock, so a child already being destroyed by a
            // call further up the stack is not destroyed twice.
            if (auto it = t.windows.find(child); it != t.windows.end() && !it->second->destroying) {
                c = it->second;
                c->destroying = true;
            }
        }
        if (c)
            destroyTree(c, destroyed);
    }
    detail::callProcedure(data->handle, WmNcDestroy, 0, 0);
    destroyed.push_back(data);
    // The handle dies with its last message.
    {
        auto& t = table();
        std::lock_guard guard(t.lock);
        t.windows.erase(data->handle);
        // A top-level window has no parent, so nothing is found and nothing is unlinked.
        if (auto p = t.windows.find(data->parent); p != t.windows.end()) {
            auto& siblings = p->second->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), data->handle), siblings.end());
        }
    }
    noteWindowsChanged();
}

} // namespace

// False for a window of another thread, a dead handle or a window already being destroyed. Owned
// windows go first, then the tree below the window, then the queue's references to it, and last
// the final hooks.
bool destroyWindow(WindowHandle window)
{
    auto data = ownWindow(window);
    if (!data)
        return false;
    std::vector<WindowHandle> owned;
    {
        std::lock_guard guard(table().lock);
        // Test and mark share one lock. A WmDestroy handler that calls destroyWindow on its own
        // window gets false here instead of starting over.
        if (data->destroying)
            return false;
        data->destroying = true;
        for (const auto& [handle, w] : table().windows)
            if (w->owner == window && !w->destroying)
                owned.push_back(handle);
    }
    // Run without the lock, as each call sends messages. A window that vanished in the meantime is
    // refused by its own call.
    for (auto o : owned)
        destroyWindow(o);
    std::vector<std::shared_ptr<WindowData>> destroyed;
    destroyTree(data, destroyed);
    {
        std::vector<WindowHandle> handles;
        for (const auto& d : destroyed) handles.push_back(d->handle);
        detail::forgetPaint(handles);
    }
    auto& queue = *data->queue;
    {
        std::lock_guard guard(queue.lock);
        // The windows are gone by now, so focus, capture and activation are cleared without
        // WmKillFocus, WmCaptureChanged or WmActivate.
        for (const auto& d : destroyed) {
            detail::purgeWindow(queue, d->handle);
            if (queue.focus == d->handle)
                queue.focus = WindowHandle::None;
            if (queue.capture == d->handle)
                queue.capture = WindowHandle::None;
            if (queue.active == d->handle)
                queue.active = WindowHandle::None;
        }
    }
    // The hooks are moved out under the lock and run without it. They come last, when isWindow is
    // already false for the handles, and a child's hook runs before its parent's.
    std::vector<std::pair<WindowHandle, std::function<void(WindowHandle)>>> hooks;
    {
        std::lock_guard guard(table().lock);
        for (const auto& d : destroyed)
            if (d->finalHook)
                hooks.emplace_back(d->handle, std::move(d->finalHook));
    }
    for (auto& [handle, hook] : hooks)
        hook(handle);
    return true;
}

// A second call replaces the first hook. destroyWindow moves the hook out, so it runs once.
bool setFinalMessageHook(WindowHandle window, std::function<void(WindowHandle)> hook)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    std::lock_guard guard(table().lock);
    data->finalHook = std::move(hook);
    return true;
}

bool isWindow(WindowHandle window) { return findWindow(window) != nullptr; }

std::size_t liveWindowCount()
{
    std::lock_guard guard(table().lock);
    return table().windows.size();
}

std::uint32_t windowThreadId(WindowHandle window)
{
    auto data = findWindow(window);
    return data ? data->queue->thread : 0;
}

std::optional<std::wstring> className(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return std::nullopt;
    return data->className;
}

// A child answers with its parent, a popup with its owner. A window with neither style gives None
// even if it has an owner; getOwner tells that one.
WindowHandle getParent(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return WindowHandle::None;
    std::lock_guard guard(table().lock);
    if (data->style & WsChild)
        return data->parent;
    if (data->style & WsPopup)
        return data->owner;
    return WindowHandle::None;
}

WindowHandle getOwner(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return WindowHandle::None;
    std::lock_guard guard(table().lock);
    return data->owner;
}

WindowHandle topLevelWindow(WindowHandle window)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    return topLevelLocked(t.windows, window);
}

std::vector<WindowHandle> childWindows(WindowHandle parent)
{
    auto data = findWindow(parent);
    if (!data)
        return {};
    std::lock_guard guard(table().lock);
    return data->children;
}

// Top-level windows only: those with an owner are included, since an owner is not stored as
// parent.
std::vector<WindowHandle> threadWindows(std::uint32_t thread)
{
    std::vector<WindowHandle> result;
    auto& t = table();
    std::lock_guard guard(t.lock);
    // Handles grow with each window made, so the map's order is the age.
    for (const auto& [handle, data] : t.windows)
        if (data->queue && data->queue->thread == thread && data->parent == WindowHandle::None)
            result.push_back(handle);
    return result;
}

int getDlgCtrlId(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    std::lock_guard guard(table().lock);
    return data->id;
}

// Looks at direct children only, in the order they were made. When several share an id the oldest
// wins.
WindowHandle getDlgItem(WindowHandle parent, int id)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto p = t.windows.find(parent);
    if (p == t.windows.end())
        return WindowHandle::None;
    for (auto c : p->second->children)
        if (auto it = t.windows.find(c); it != t.windows.end() && it->second->id == id)
            return c;
    return WindowHandle::None;
}

std::uint32_t windowStyle(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    std::lock_guard guard(table().lock);
    return data->style;
}

// Swaps the bits and nothing more. Changing WsVisible or WsDisabled here sends no message and
// leaves focus and activation alone, unlike showWindow and enableWindow.
std::uint32_t setWindowStyle(WindowHandle window, std::uint32_t style)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    std::lock_guard guard(table().lock);
    return std::exchange(data->style, style);
}

LParam windowUserData(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    std::lock_guard guard(table().lock);
    return data->userData;
}

LParam setWindowUserData(WindowHandle window, LParam value)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    std::lock_guard guard(table().lock);
    return std::exchange(data->userData, value);
}

// Returns the former procedure, so that a replacement can pass messages on through callWindowProc.
// A null procedure puts defWindowProc in place, which keeps the stored pointer valid for the
// dereference at the end.
WindowProc setWindowProc(WindowHandle window, WindowProc procedure)
{
    auto data = findWindow(window);
    if (!data)
        return nullptr;
    auto next = std::make_shared<const WindowProc>(procedure ? std::move(procedure) : WindowProc(defWindowProc));
    std::lock_guard guard(table().lock);
    auto previous = std::exchange(data->procedure, std::move(next));
    return *previous;
}

LResult callWindowProc(const WindowProc& procedure, WindowHandle window, std::uint32_t message, WParam wParam,
                       LParam lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : defWindowProc(window, message, wParam, lParam);
}

LResult defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WmNcCreate:
        return 1;
    // The text is stored here, so a procedure that answers WmSetText without passing it on leaves
    // the stored text as it was.
    case WmSetText: {
        auto data = findWindow(window);
        if (!data)
            return 0;
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        {
            std::lock_guard guard(table().lock);
            data->text = text ? text : L"";
        }
        detail::noteTextChanged(window);
        noteWindowsChanged();
        return 1;
    }
    case WmGetText: {
        auto data = findWindow(window);
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        const auto capacity = static_cast<std::size_t>(wParam);
        if (!data || !buffer || capacity == 0)
            return 0;
        std::lock_guard guard(table().lock);
        // One place is kept for the closing zero: with a capacity of 4, "Hello" is copied as "Hel"
        // and the answer is 3.
        const std::size_t n = std::min(data->text.size(), capacity - 1);
        std::copy_n(data->text.data(), n, buffer);
        buffer[n] = L'\0';
        return static_cast<LResult>(n);
    }
    case WmGetTextLength: {
        auto data = findWindow(window);
        if (!data)
            return 0;
        std::lock_guard guard(table().lock);
        return static_cast<LResult>(data->text.size());
    }
    case WmClose:
        destroyWindow(window);
        return 0;
    // The low four bits of wParam are masked off before the comparison, so 0xF063 counts as
    // 0xF060.
    case WmSysCommand:
        // The close box.
        if ((wParam & 0xFFF0) == ScClose)
            sendMessage(window, WmClose);
        return 0;
    case WmPaint: {
        // As the platform's default: a paint that does nothing but erase when
        // erasing was asked for (WM_ERASEBKGND) and validate.
        PaintStruct paint;
        // Without a device context there is nothing to end, so the window is validated directly.
        if (beginPaint(window, paint) != DcHandle::None)
            endPaint(window, paint);
        else
            validateWindow(window);
        return 0;
    }
    default:
        return 0;
    }
}

// Goes through WmSetText whichever thread owns the window, so a procedure can act on the new text
// or refuse it with 0.
bool setWindowText(WindowHandle window, const std::wstring& text)
{
    if (!isWindow(window))
        return false;
    return sendMessage(window, WmSetText, 0, reinterpret_cast<LParam>(text.c_str())) != 0;
}

// On the owner thread the procedure is asked and may give a text of its own. Other threads read
// the stored text, so they do not depend on the owner handling messages.
int getWindowText(WindowHandle window, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Set first, so that the buffer holds an empty string even when the window is not live.
    buffer[0] = L'\0';
    auto data = findWindow(window);
    if (!data)
        return 0;
    if (data->queue->thread == currentThreadId())
        return static_cast<int>(
            sendMessage(window, WmGetText, static_cast<WParam>(capacity), reinterpret_cast<LParam>(buffer)));
    std::lock_guard guard(table().lock);
    const std::size_t n = std::min(data->text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(data->text.data(), n, buffer);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

std::wstring getWindowText(WindowHandle window)
{
    const int length = getWindowTextLength(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The count returned decides the final size, since the text may have become shorter after its
    // length was asked. A dead window gives length 0 and so an empty string.
    text.resize(static_cast<std::size_t>(getWindowText(window, text.data(), length + 1)));
    return text;
}

int getWindowTextLength(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    if (data->queue->thread == currentThreadId())
        return static_cast<int>(sendMessage(window, WmGetTextLength));
    std::lock_guard guard(table().lock);
    return static_cast<int>(data->text.size());
}

std::optional<Rect> getWindowRect(WindowHandle window)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.windows.find(window);
    if (it == t.windows.end())
        return std::nullopt;
    const Point o = clientOrigin(t.windows, *it->second);
    const Rect& p = it->second->placement;
    // Only the size comes from the placement's right and bottom edges, because for a child they
    // are relative to the parent.
    return Rect{o.x, o.y, o.x + p.width(), o.y + p.height()};
}

// The client area is as large as the whole window; no frame is taken off. clientToScreen and
// screenToClient likewise use the window's own corner as origin.
std::optional<Rect> getClientRect(WindowHandle window)
{
    auto r = getWindowRect(window);
    if (!r)
        return std::nullopt;
    return Rect{0, 0, r->width(), r->height()};
}

// Position is relative to the parent for a child, to the screen otherwise. A message goes out only
// for a real change: setting the current position and size again sends nothing.
bool setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags)
{
    auto data = ownWindow(window);
    if (!data)
        return false;
    bool moved = false;
    bool sized = false;
    Rect now;
    {
        std::lock_guard guard(table().lock);
        Rect& p = data->placement;
        if (!(flags & SwpNoMove) && (p.left != x || p.top != y)) {
            // The new rectangle is built from the old size before it is assigned: {10, 10, 110,
            // 60} moved to (0, 0) becomes {0, 0, 100, 50}.
            p = {x, y, x + p.width(), y + p.height()};
            moved = true;
        }
        if (!(flags & SwpNoSize) && (p.width() != width || p.height() != height)) {
            // Comes after the move, so the new size is measured from the new corner.
            p.right = p.left + width;
            p.bottom = p.top + height;
            sized = true;
        }
        // Both messages report this copy, even if the WmMove handler changes the placement again.
        now = p;
    }
    // Each half keeps 16 bits, so negative positions must be read back as signed: (-8, 30) becomes
    // 0x001EFFF8.
    auto pack = [](int low, int high) {
        return static_cast<LParam>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(low & 0xFFFF));
    };
    if (moved)
        sendMessage(window, WmMove, 0, pack(now.left, now.top));
    if (sized)
        sendMessage(window, WmSize, 0, pack(now.width(), now.height()));
    return true;
}

bool moveWindow(WindowHandle window, int x, int y, int width, int height)
{
    return setWindowPos(window, x, y, width, height, SwpNoZOrder | SwpNoActivate);
}

bool centerWindow(WindowHandle window, WindowHandle centreOn)
{
    auto data = ownWindow(window);
    if (!data)
        return false;
    const bool child = windowStyle(window) & WsChild;
    // Without a window to centre on, a child uses its parent and other windows their owner. If
    // that has no rectangle either, the screen is used: a window of 200 by 100 then lands at (860,
    // 490).
    if (centreOn == WindowHandle::None)
        centreOn = child ? getParent(window) : getOwner(window);
    const auto rect = getWindowRect(window);
    const Rect screen = screenRect();
    Rect area = screen;
    if (auto r = getWindowRect(centreOn))
        area = *r;
    int left = area.left + (area.width() - rect->width()) / 2;
    int top = area.top + (area.height() - rect->height()) / 2;
    if (!child) {
        // The lower bound is applied last, so a window too large for the screen keeps its top left
        // corner visible. At a width of 2000 the right limit gives -80, and the maximum brings it
        // back to 0.
        left = std::max(screen.left, std::min(left, screen.right - rect->width()));
        top = std::max(screen.top, std::min(top, screen.bottom - rect->height()));
    }
    Point position{left, top};
    // The position was worked out on the screen, but setWindowPos takes a child's position
    // relative to its parent.
    if (child)
        position = *screenToClient(getParent(window), position);
    return setWindowPos(window, position.x, position.y, 0, 0, SwpNoSize | SwpNoZOrder | SwpNoActivate);
}

std::optional<Point> clientToScreen(WindowHandle window, Point point)
{
    auto r = getWindowRect(window);
    if (!r)
        return std::nullopt;
    return Point{point.x + r->left, point.y + r->top};
}

std::optional<Point> screenToClient(WindowHandle window, Point point)
{
    auto r = getWindowRect(window);
    if (!r)
        return std::nullopt;
    return Point{point.x - r->left, point.y - r->top};
}

// None stands for the screen on either side. The point (5, 5) of a window at (100, 50) is (105,
// 55) on the screen and (15, 15) in a window at (90, 40). Nothing when a named window is not live.
std::optional<Point> mapWindowPoint(WindowHandle from, WindowHandle to, Point point)
{
    std::optional<Point> screen = from == WindowHandle::None ? std::optional(point) : clientToScreen(from, point);
    if (!screen || to == WindowHandle::None)
        return screen;
    return screenToClient(to, *screen);
}

// Returns whether the window was visible before, not whether the call worked; a refused call gives
// false too.
bool showWindow(WindowHandle window, int command)
{
    auto data = ownWindow(window);
    if (!data)
        return false;
    const bool show = command != SwHide;
    bool was;
    bool child;
    {
        std::lock_guard guard(table().lock);
        was = data->style & WsVisible;
        child = data->style & WsChild;
        if (show)
            data->style |= WsVisible;
        else
            data->style &= ~WsVisible;
    }
    if (was != show) {
        sendMessage(window, WmShowWindow, show ? 1 : 0, 0);
        noteWindowsChanged();
    }
    // Activates even when the window was already visible. Other commands that show a window leave
    // activation as it is.
    if (show && !child && (command == SwShow || command == SwShowNormal))
        setActiveWindow(window);
    // A hidden window must not stay the active one, so the thread is left with none.
    if (!show && getActiveWindow() == window)
        setActiveWindow(WindowHandle::None);
    return was;
}

// The window and every parent up to the top level must have WsVisible: a child with the style
// inside a hidden parent is not visible.
bool isWindowVisible(WindowHandle window)
{
    auto& t = table();
    std::lock_guard guard(t.lock);
    for (;;) {
        auto it = t.windows.find(window);
        if (it == t.windows.end() || !(it->second->style & WsVisible))
            return false;
        if (!(it->second->style & WsChild))
            return true;
        window = it->second->parent;
    }
}

// Works from any thread and returns whether the window was disabled before.
bool enableWindow(WindowHandle window, bool enable)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    bool wasDisabled;
    {
        std::lock_guard guard(table().lock);
        wasDisabled = data->style & WsDisabled;
        if (enable)
            data->style &= ~WsDisabled;
        else
            data->style |= WsDisabled;
    }
    // True exactly when the state changes: disabled and now enabled, or enabled and now disabled.
    // Otherwise no message is sent.
    if (wasDisabled == enable) {
        if (!enable) {
            bool hadFocus;
            {
                std::lock_guard guard(data->queue->lock);
                hadFocus = data->queue->focus == window;
            }
            // On the owner thread the window is told it lost the focus.
            if (hadFocus && data->queue->thread == currentThreadId())
                setFocus(WindowHandle::None);
            else if (hadFocus) {
                // The focus may have moved since the lock was last held, so it is tested again
                // before it is cleared.
                std::lock_guard guard(data->queue->lock);
                if (data->queue->focus == window)
                    data->queue->focus = WindowHandle::None;
            }
        }
        sendMessage(window, WmEnable, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool isWindowEnabled(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    std::lock_guard guard(table().lock);
    return !(data->style & WsDisabled);
}

// Returns the window that had the focus, or None when the new one is refused. Activation comes
// first, then WmKillFocus while the queue still names the old window, then the change itself and
// WmSetFocus.
WindowHandle setFocus(WindowHandle window)
{
    auto queue = detail::currentQueue();
    if (window != WindowHandle::None && !ownWindow(window))
        return WindowHandle::None;
    WindowHandle previous;
    {
        std::lock_guard guard(queue->lock);
        previous = queue->focus;
        if (previous == window)
            return previous;
    }
    if (window != WindowHandle::None) {
        const auto top = topLevelWindow(window);
        if (getActiveWindow() != top)
            setActiveWindow(top);
    }
    if (previous != WindowHandle::None)
        sendMessage(previous, WmKillFocus, static_cast<WParam>(window), 0);
    {
        std::lock_guard guard(queue->lock);
        // Handlers of the messages above may have destroyed the window. Its cleanup in
        // destroyWindow would then be over, and a dead handle stored here would stay.
        queue->focus = isWindow(window) ? window : WindowHandle::None;
    }
    if (window != WindowHandle::None)
        sendMessage(window, WmSetFocus, static_cast<WParam>(previous), 0);
    return previous;
}

WindowHandle getFocus()
{
    auto queue = detail::currentQueue();
    std::lock_guard guard(queue->lock);
    return queue->focus;
}

WindowHandle setCapture(WindowHandle window)
{
    auto queue = detail::currentQueue();
    if (!ownWindow(window))
        return WindowHandle::None;
    WindowHandle previous;
    {
        std::lock_guard guard(queue->lock);
        // Stored before the message goes out, so a WmCaptureChanged handler that calls getCapture
        // sees the new window. Capturing again for the same window sends nothing.
        previous = std::exchange(queue->capture, window);
    }
    if (previous != WindowHandle::None && previous != window)
        sendMessage(previous, WmCaptureChanged, 0, static_cast<LParam>(window));
    return previous;
}

// True even when the thread had no capture; only a window that loses it gets a message.
bool releaseCapture()
{
    auto queue = detail::currentQueue();
    WindowHandle previous;
    {
        std::lock_guard guard(queue->lock);
        previous = std::exchange(queue->capture, WindowHandle::None);
    }
    if (previous != WindowHandle::None)
        sendMessage(previous, WmCaptureChanged, 0, 0);
    return true;
}

WindowHandle getCapture()
{
    auto queue = detail::currentQueue();
    std::lock_guard guard(queue->lock);
    return queue->capture;
}

// A child stands for its top-level window. None leaves the thread without an active window.
// Returns the one active before, or None when the window is refused.
WindowHandle setActiveWindow(WindowHandle window)
{
    auto queue = detail::currentQueue();
    if (window != WindowHandle::None) {
        if (!ownWindow(window))
            return WindowHandle::None;
        window = topLevelWindow(window);
    }
    WindowHandle previous;
    {
        std::lock_guard guard(queue->lock);
        previous = queue->active;
        if (previous == window)
            return previous;
        // Stored before the messages, so a WmActivate handler that calls setFocus on a window
        // inside finds its top level already active and does not activate it a second time.
        queue->active = window;
    }
    if (previous != WindowHandle::None)
        sendMessage(previous, WmActivate, WaInactive, static_cast<LParam>(window));
    if (window != WindowHandle::None)
        sendMessage(window, WmActivate, WaActive, static_cast<LParam>(previous));
    return previous;
}

// Like getFocus and getCapture, this answers for the calling thread's queue only; a window active
// on another thread is not seen.
WindowHandle getActiveWindow()
{
    auto queue = detail::currentQueue();
    std::lock_guard guard(queue->lock);
    return queue->active;
}

} // namespace win
