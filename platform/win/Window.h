#pragma once
// Headless windows. A handle is an opaque number, None for no window; handles
// are never reused, so a handle kept past its window's end names no window.
// Each window belongs to the thread that created it: its procedure runs only
// on that thread (win/MessageQueue.h). The queries may be called from any
// thread; the changes that send messages (create, destroy, focus, show, ...)
// are for the owner thread and answer None/false from another one.
//
// Rectangles are in screen coordinates; a child's position is given, as on the
// platform, relative to its parent's client area. The layer draws no frame,
// so a window's client area is the whole of its window rectangle.
#include "win/Messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum class WindowHandle : std::uintptr_t { None = 0 };

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The screen the headless layer shows its windows on.
Rect screenRect();

using WindowProc = std::function<LResult(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)>;

// Class styles, by the platform's numbers; the layer keeps them for the
// class's owner to read and draws no shadow or saved bits of its own.
inline constexpr std::uint32_t CsVRedraw = 0x0001;
inline constexpr std::uint32_t CsHRedraw = 0x0002;
inline constexpr std::uint32_t CsClassDc = 0x0040;
inline constexpr std::uint32_t CsSaveBits = 0x0800;
inline constexpr std::uint32_t CsDropShadow = 0x00020000;

struct WindowClass {
    std::wstring name;
    WindowProc procedure; // null: defWindowProc
    std::uint32_t style = 0;
};

// False when the name is empty or a class of that name (compared without
// regard to case) is registered.
bool registerClass(const WindowClass& windowClass);
// False when no such class is registered or a window of it still exists.
bool unregisterClass(const std::wstring& name);
bool isClassRegistered(const std::wstring& name);
// The style the class was registered with; nothing when it is not registered.
std::optional<std::uint32_t> classStyle(const std::wstring& name);

struct CreateWindowRequest {
    std::wstring className;
    std::wstring text;
    std::uint32_t style = WsOverlapped;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // A child's parent; for any other window its owner, which is the
    // top-level window of the one given.
    WindowHandle parent = WindowHandle::None;
    int id = 0; // children only
    LParam createParam = 0;
};

// Sends WM_NCCREATE (0 fails the creation), then WM_CREATE with lParam the
// address of the request (-1 fails it: the window is destroyed). None when
// the class is unknown, a child has no live parent, or a message failed it.
WindowHandle createWindow(const CreateWindowRequest& request);

// Destroys the window's owned windows, then sends WM_DESTROY to it and to
// its children (parents first) and WM_NCDESTROY (children first); each
// window's final-message hook runs after that, when its handle is already
// dead. Posted messages, timers and pending paints for it are dropped.
// False when the window is not live or belongs to another thread.
bool destroyWindow(WindowHandle window);
// Runs once after the window's last message, on the owner thread.
bool setFinalMessageHook(WindowHandle window, std::function<void(WindowHandle)> hook);

bool isWindow(WindowHandle window);
// The thread that owns the window (win/MessageQueue.h currentThreadId); 0 when none.
std::uint32_t windowThreadId(WindowHandle window);
std::optional<std::wstring> className(WindowHandle window);

// A child's parent, a popup's owner, None for an overlapped window.
WindowHandle getParent(WindowHandle window);
WindowHandle getOwner(WindowHandle window);
// The window itself when it is not a child, else its topmost parent.
WindowHandle topLevelWindow(WindowHandle window);
// Live children in creation order.
std::vector<WindowHandle> childWindows(WindowHandle parent);
// The thread's live top-level windows, oldest first.
std::vector<WindowHandle> threadWindows(std::uint32_t thread);
// The text as stored, without asking the window (whose thread may be busy); nothing for a dead window.
std::optional<std::wstring> storedWindowText(WindowHandle window);
// Counts the windows made, shown, hidden, destroyed or given a text, so a
// harness can wait for the next change; false after the real time-out.
std::uint64_t windowChangeCount();
// The windows alive in the process, for leak tests.
std::size_t liveWindowCount();
bool waitForWindowChange(std::uint64_t seen, std::chrono::milliseconds timeout);

int getDlgCtrlId(WindowHandle window);
// The first live child with the id; None when none has it.
WindowHandle getDlgItem(WindowHandle parent, int id);

std::uint32_t windowStyle(WindowHandle window);
// Answers the previous style, 0 for a dead window. Visibility and enabling
// are better changed through showWindow and enableWindow, which send their messages.
std::uint32_t setWindowStyle(WindowHandle window, std::uint32_t style);

// A value the window's owner keeps with it; 0 for a dead window.
LParam windowUserData(WindowHandle window);
LParam setWindowUserData(WindowHandle window, LParam value);

// Replaces the window's procedure, answering the previous one (null for a
// dead window), which the new one may pass messages on to.
WindowProc setWindowProc(WindowHandle window, WindowProc procedure);
LResult callWindowProc(const WindowProc& procedure, WindowHandle window, std::uint32_t message, WParam wParam,
                       LParam lParam);
// What the platform does for a message nobody handled: texts (a change
// tells the host hooks, win/HostHooks.h), WM_CLOSE destroys the window, the
// close box's WM_SYSCOMMAND sends WM_CLOSE, WM_PAINT begins and ends a paint (so a pending erase sends
// WM_ERASEBKGND, which it leaves unanswered) and validates, WM_NCCREATE answers TRUE.
LResult defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// Texts. setWindowText sends WM_SETTEXT. Reading into n characters copies
// at most n - 1 and a terminating zero, answering the count copied (0 when
// n <= 0); the owner thread reads through WM_GETTEXT, another thread reads
// the stored text, as on the platform.
bool setWindowText(WindowHandle window, const std::wstring& text);
int getWindowText(WindowHandle window, wchar_t* buffer, int capacity);
std::wstring getWindowText(WindowHandle window);
int getWindowTextLength(WindowHandle window);

// Rectangles: nothing for a dead window.
std::optional<Rect> getWindowRect(WindowHandle window);
// Origin 0, 0; the window's size.
std::optional<Rect> getClientRect(WindowHandle window);
// Position in the parent's client coordinates (screen for a top-level
// window). Sends WM_MOVE and WM_SIZE when they change.
bool moveWindow(WindowHandle window, int x, int y, int width, int height);
bool setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags);
// Centres the window on another one (by default its owner or parent, else
// the screen), kept on the screen.
bool centerWindow(WindowHandle window, WindowHandle centreOn = WindowHandle::None);

std::optional<Point> clientToScreen(WindowHandle window, Point point);
std::optional<Point> screenToClient(WindowHandle window, Point point);
// From one window's client coordinates to another's; None is the screen.
std::optional<Point> mapWindowPoint(WindowHandle from, WindowHandle to, Point point);

// Answers whether the window was visible. SwShow and SwShowNormal activate
// a top-level window; SwShowNa and SwShowNoActivate never do. Sends WM_SHOWWINDOW.
bool showWindow(WindowHandle window, int command);
// Visible and every parent visible.
bool isWindowVisible(WindowHandle window);
// Answers whether the window was disabled; sends WM_ENABLE when it changes.
// A window disabled loses the focus.
bool enableWindow(WindowHandle window, bool enable);
bool isWindowEnabled(WindowHandle window);

// Focus, capture and the active window belong to the calling thread.
// setFocus sends WM_KILLFOCUS and WM_SETFOCUS and activates the top-level
// window; it answers the previous focus, None when the window is not the caller's.
WindowHandle setFocus(WindowHandle window);
WindowHandle getFocus();
WindowHandle setCapture(WindowHandle window);
bool releaseCapture();
WindowHandle getCapture();
// Sends WM_ACTIVATE to the window losing and the window gaining activation.
WindowHandle setActiveWindow(WindowHandle window);
WindowHandle getActiveWindow();

} // namespace win
