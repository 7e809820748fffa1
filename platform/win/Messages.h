#pragma once
// Message numbers, window styles and the other values of the window layer,
// kept at the platform's numbers because the plug-in's code relies on them.
#include <cstdint>

namespace win {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Messages.
inline constexpr std::uint32_t WmNull = 0x0000;
inline constexpr std::uint32_t WmCreate = 0x0001;
inline constexpr std::uint32_t WmDestroy = 0x0002;
inline constexpr std::uint32_t WmMove = 0x0003;
inline constexpr std::uint32_t WmSize = 0x0005;
inline constexpr std::uint32_t WmActivate = 0x0006;
inline constexpr std::uint32_t WmSetFocus = 0x0007;
inline constexpr std::uint32_t WmKillFocus = 0x0008;
inline constexpr std::uint32_t WmEnable = 0x000A;
inline constexpr std::uint32_t WmSetText = 0x000C;
inline constexpr std::uint32_t WmGetText = 0x000D;
inline constexpr std::uint32_t WmGetTextLength = 0x000E;
inline constexpr std::uint32_t WmPaint = 0x000F;
inline constexpr std::uint32_t WmClose = 0x0010;
inline constexpr std::uint32_t WmQuit = 0x0012;
inline constexpr std::uint32_t WmShowWindow = 0x0018;
// wParam the font (None: the system font), lParam non-zero to redraw.
inline constexpr std::uint32_t WmSetFont = 0x0030;
inline constexpr std::uint32_t WmGetFont = 0x0031;
inline constexpr std::uint32_t WmNcCreate = 0x0081;
inline constexpr std::uint32_t WmNcDestroy = 0x0082;
inline constexpr std::uint32_t WmKeyDown = 0x0100;
inline constexpr std::uint32_t WmKeyUp = 0x0101;
inline constexpr std::uint32_t WmChar = 0x0102;
inline constexpr std::uint32_t WmInitDialog = 0x0110;
inline constexpr std::uint32_t WmCommand = 0x0111;
inline constexpr std::uint32_t WmTimer = 0x0113;
inline constexpr std::uint32_t WmMouseMove = 0x0200;
inline constexpr std::uint32_t WmLButtonDown = 0x0201;
inline constexpr std::uint32_t WmLButtonUp = 0x0202;
inline constexpr std::uint32_t WmCaptureChanged = 0x0215;
inline constexpr std::uint32_t WmUser = 0x0400;

// Window styles.
inline constexpr std::uint32_t WsOverlapped = 0x00000000;
inline constexpr std::uint32_t WsPopup = 0x80000000;
inline constexpr std::uint32_t WsChild = 0x40000000;
inline constexpr std::uint32_t WsVisible = 0x10000000;
inline constexpr std::uint32_t WsDisabled = 0x08000000;
inline constexpr std::uint32_t WsClipSiblings = 0x04000000;
inline constexpr std::uint32_t WsClipChildren = 0x02000000;
inline constexpr std::uint32_t WsCaption = 0x00C00000;
inline constexpr std::uint32_t WsSysMenu = 0x00080000;
inline constexpr std::uint32_t WsGroup = 0x00020000;
inline constexpr std::uint32_t WsTabStop = 0x00010000;

// showWindow commands.
inline constexpr int SwHide = 0;
inline constexpr int SwShowNormal = 1;
inline constexpr int SwShowNoActivate = 4;
inline constexpr int SwShow = 5;
inline constexpr int SwShowNa = 8;

// setWindowPos flags.
inline constexpr std::uint32_t SwpNoSize = 0x0001;
inline constexpr std::uint32_t SwpNoMove = 0x0002;
inline constexpr std::uint32_t SwpNoZOrder = 0x0004;
inline constexpr std::uint32_t SwpNoActivate = 0x0010;

// WM_ACTIVATE states.
inline constexpr WParam WaInactive = 0;
inline constexpr WParam WaActive = 1;

// peekMessage: whether the message is taken off the queue.
inline constexpr std::uint32_t PmNoRemove = 0x0000;
inline constexpr std::uint32_t PmRemove = 0x0001;

// Queue status kinds (queueStatus, waitForQueueStatus).
inline constexpr std::uint32_t QsKey = 0x0001;
inline constexpr std::uint32_t QsMouseMove = 0x0002;
inline constexpr std::uint32_t QsMouseButton = 0x0004;
inline constexpr std::uint32_t QsPostMessage = 0x0008;
inline constexpr std::uint32_t QsTimer = 0x0010;
inline constexpr std::uint32_t QsPaint = 0x0020;
inline constexpr std::uint32_t QsSendMessage = 0x0040;
inline constexpr std::uint32_t QsInput = QsKey | QsMouseMove | QsMouseButton;
inline constexpr std::uint32_t QsAllEvents = QsInput | QsPostMessage | QsTimer | QsPaint;

// Virtual keys the translation step turns into characters.
inline constexpr std::uint32_t VkBack = 0x08;
inline constexpr std::uint32_t VkTab = 0x09;
inline constexpr std::uint32_t VkReturn = 0x0D;
inline constexpr std::uint32_t VkEscape = 0x1B;
inline constexpr std::uint32_t VkSpace = 0x20;

// Timers never run faster than this, as on the platform.
inline constexpr std::uint32_t UserTimerMinimum = 10;

} // namespace win
