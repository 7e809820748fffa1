#pragma once
// Mouse and keyboard input, queued as the platform queues it: the mouse to
// the window under the point, or to the window holding a thread's capture;
// keys to the focus of the window's thread. May be called from any thread.
#include "win/Window.h"

#include <cstdint>
#include <string>

namespace win {

inline constexpr std::uint32_t TmeHover = 0x1;
inline constexpr std::uint32_t TmeLeave = 0x2;
inline constexpr std::uint32_t TmeCancel = 0x80000000;

// The deepest visible window at the screen point: of the top-level windows
// there the newest (a dialog lies over its owner), then among the children
// the first made (the platform's order for a dialog's items); group boxes and
// disabled children let the point through to what lies beneath. None when no
// window is there.
WindowHandle windowFromPoint(Point screen);

// Queues a mouse message (WM_MOUSEMOVE, buttons) at the screen point, in the
// target's client coordinates. False when no window takes it: nothing there,
// or a disabled top-level window (a modal dialog's owner). A move onto another window
// posts WM_MOUSELEAVE to the one left, when it asked for it.
bool mouseInput(std::uint32_t message, Point screen, WParam keys = 0);

// Asks for WM_MOUSELEAVE once the pointer leaves the window (posted at once
// when it is not over it); TmeCancel withdraws the request.
bool trackMouseEvent(WindowHandle window, std::uint32_t flags);

// Queues a key message for the window's thread: it goes to that thread's
// focus as it is when the thread takes the message (so after a click queued
// before it), or to the window's top-level window when there is no focus.
// The key's state changes when the thread takes the message.
bool keyInput(WindowHandle within, std::uint32_t message, std::uint32_t key);
// Key down then up.
bool pressKey(WindowHandle within, std::uint32_t key);
// Queues WM_CHAR for each character, as typing them does.
bool typeText(WindowHandle within, const std::wstring& text);
// Whether the key is down for the calling thread, as of the key messages it
// has taken (0x8000 set when it is).
int getKeyState(std::uint32_t key);

// The close box: a WM_SYSCOMMAND that defWindowProc turns into WM_CLOSE.
// False for a window without a system menu, or disabled.
bool clickCloseBox(WindowHandle window);

} // namespace win
