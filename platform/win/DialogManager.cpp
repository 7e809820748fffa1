#include "win/DialogManager.h"

#include "win/ControlMessages.h"
#include "win/Input.h"

#include <algorithm>

namespace win {

namespace {

constexpr std::uint32_t IdCancelCommand = 2;

// The control's own style: the dialog itself is still hidden during WM_INITDIALOG.
bool usable(WindowHandle w) { return (windowStyle(w) & WsVisible) && isWindowEnabled(w); }

bool within(WindowHandle dialog, WindowHandle window)
{
    for (WindowHandle w = window; w != WindowHandle::None; w = (windowStyle(w) & WsChild) ? getParent(w) : WindowHandle::None)
        if (w == dialog)
            return true;
    return false;
}

// The dialog's direct child that holds the window.
WindowHandle controlOf(WindowHandle dialog, WindowHandle window)
{
    for (WindowHandle w = window; w != WindowHandle::None; w = getParent(w)) {
        if (!(windowStyle(w) & WsChild))
            return WindowHandle::None;
        if (getParent(w) == dialog)
            return w;
    }
    return WindowHandle::None;
}

void pressButton(WindowHandle dialog, std::uint32_t id)
{
    const WindowHandle button = getDlgItem(dialog, static_cast<int>(id));
    if (button != WindowHandle::None && !isWindowEnabled(button))
        return; // a disabled button is not pressed by its key
    sendMessage(dialog, WmCommand, makeWParam(id, BnClicked), static_cast<LParam>(button));
}

} // namespace

WindowHandle nextDlgTabItem(WindowHandle dialog, WindowHandle from, bool previous)
{
    const auto items = childWindows(dialog);
    const auto n = static_cast<std::ptrdiff_t>(items.size());
    if (n == 0)
        return WindowHandle::None;
    auto at = std::find(items.begin(), items.end(), controlOf(dialog, from)) - items.begin();
    if (at == n)
        at = previous ? 0 : n - 1; // from the start (or the end) of the order
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        const auto i = ((at + (previous ? -step : step)) % n + n) % n;
        if ((windowStyle(items[static_cast<std::size_t>(i)]) & WsTabStop) && usable(items[static_cast<std::size_t>(i)]))
            return items[static_cast<std::size_t>(i)];
    }
    return WindowHandle::None;
}

std::vector<WindowHandle> dlgGroupOf(WindowHandle dialog, WindowHandle from)
{
    const auto items = childWindows(dialog);
    const auto it = std::find(items.begin(), items.end(), controlOf(dialog, from));
    if (it == items.end())
        return {};
    auto start = it;
    while (start != items.begin() && !(windowStyle(*start) & WsGroup))
        --start;
    auto end = it + 1;
    while (end != items.end() && !(windowStyle(*end) & WsGroup))
        ++end;
    return {start, end};
}

WindowHandle nextDlgGroupItem(WindowHandle dialog, WindowHandle from, bool previous)
{
    const auto group = dlgGroupOf(dialog, from);
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    if (n == 0)
        return WindowHandle::None;
    const auto at = std::find(group.begin(), group.end(), controlOf(dialog, from)) - group.begin();
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        const auto i = ((at + (previous ? -step : step)) % n + n) % n;
        if (usable(group[static_cast<std::size_t>(i)]))
            return group[static_cast<std::size_t>(i)];
    }
    return WindowHandle::None;
}

void gotoDlgItem(WindowHandle, WindowHandle control)
{
    if (control == WindowHandle::None)
        return;
    setFocus(control);
    if (sendMessage(control, WmGetDlgCode) & DlgcHasSetSel)
        sendMessage(control, EmSetSel, 0, -1);
}

bool isDialogMessage(WindowHandle dialog, const Message& message)
{
    if (message.window == WindowHandle::None || !within(dialog, message.window))
        return false;
    if (message.message == WmKeyDown) {
        const auto key = static_cast<std::uint32_t>(message.wParam);
        const LResult code = sendMessage(message.window, WmGetDlgCode, message.wParam,
                                         reinterpret_cast<LParam>(&message));
        if (!(code & DlgcWantAllKeys)) {
            const WindowHandle focus = getFocus();
            switch (key) {
            case VkTab:
                if (code & DlgcWantTab)
                    break;
                gotoDlgItem(dialog, nextDlgTabItem(dialog, focus, getKeyState(VkShift)));
                return true;
            case VkLeft:
            case VkUp:
            case VkRight:
            case VkDown: {
                if (code & DlgcWantArrows)
                    break;
                const WindowHandle next = nextDlgGroupItem(dialog, focus, key == VkLeft || key == VkUp);
                if (next == WindowHandle::None || next == controlOf(dialog, focus))
                    return true;
                gotoDlgItem(dialog, next);
                // Moving onto a radio button of the group chooses it.
                const LResult nextCode = sendMessage(next, WmGetDlgCode);
                if ((nextCode & DlgcRadioButton) && (windowStyle(next) & BsTypeMask) == BsAutoRadioButton)
                    sendMessage(next, BmClick);
                return true;
            }
            case VkEscape:
                pressButton(dialog, IdCancelCommand);
                return true;
            case VkReturn: {
                std::uint32_t id;
                if (focus != WindowHandle::None && within(dialog, focus) &&
                    (sendMessage(focus, WmGetDlgCode) & (DlgcDefPushButton | DlgcUndefPushButton)))
                    id = static_cast<std::uint32_t>(getDlgCtrlId(focus));
                else {
                    const auto answer = static_cast<std::uintptr_t>(sendMessage(dialog, DmGetDefId));
                    id = hiWord(answer) == static_cast<std::uint32_t>(DcHasDefId) ? loWord(answer) : 1u;
                }
                pressButton(dialog, id);
                return true;
            }
            default:
                break;
            }
        }
    } else if (message.message == WmChar) {
        // The characters of the keys the dialog took are not typed.
        const auto c = static_cast<std::uint32_t>(message.wParam);
        const LResult code = sendMessage(message.window, WmGetDlgCode, message.wParam,
                                         reinterpret_cast<LParam>(&message));
        if (!(code & (DlgcWantAllKeys | DlgcWantChars)) && (c == VkTab || c == VkReturn || c == VkEscape))
            return true;
    }
    translateMessage(message);
    dispatchMessage(message);
    return true;
}

} // namespace win
