#pragma once
// The controls the dialogs use: "Static", "Button" (push, default push,
// check boxes, radio buttons, group boxes, owner-drawn) and "Edit" (one
// line), and the tooltip ("tooltips_class32") that only the bar classes
// register. Each control tells its parent what the platform's control does
// (WM_COMMAND, WM_NOTIFY with NM_CUSTOMDRAW, WM_DRAWITEM, WM_CTLCOLOR*) in
// the platform's order when it paints; drawing its own look is counted, not
// drawn, until the layer paints pixels.
#include "win/ControlMessages.h"
#include "win/Window.h"

#include <string>

namespace win {

// Registers Static, Button and Edit; dialog templates do it themselves.
void registerControlClasses();

// The tooltip class, registered by the bar classes' start-up (win/Startup.h
// initCommonControlsEx with IccBarClasses); no tooltip can be made before.
inline constexpr const wchar_t* TooltipClassName = L"tooltips_class32";
namespace detail {
void registerTooltipClass();
} // namespace detail

// How many times the control drew its own look (skipped when custom draw
// answered CDRF_SKIPDEFAULT).
int systemLookPaints(WindowHandle control);

// Tooltips. A tool is a rectangle of a window's client area with a text.
inline constexpr std::uint32_t TtmActivate = WmUser + 1;
inline constexpr std::uint32_t TtmRelayEvent = WmUser + 7;
inline constexpr std::uint32_t TtmAddTool = WmUser + 50;
inline constexpr std::uint32_t TtmDelTool = WmUser + 51;
inline constexpr std::uint32_t TtmNewToolRect = WmUser + 52;
inline constexpr std::uint32_t TtmGetText = WmUser + 56;
inline constexpr std::uint32_t TtmUpdateTipText = WmUser + 57;
inline constexpr std::uint32_t TtmGetCurrentTool = WmUser + 59;

struct ToolInfo {
    std::uint32_t flags = 0;
    WindowHandle window = WindowHandle::None;
    std::uintptr_t id = 0;
    Rect rect;
    std::wstring text; // TTM_GETTEXT and TTM_GETCURRENTTOOL fill it
};

} // namespace win
