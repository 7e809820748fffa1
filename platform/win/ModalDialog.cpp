#include "win/ModalDialog.h"

#include "win/ControlMessages.h"
#include "win/DialogManager.h"
#include "win/HostHooks.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace win {

namespace {

constexpr WParam IdOkCommand = 1;
constexpr WParam IdCancelCommand = 2;

struct Running {
    std::atomic<bool> ended{false};
    LParam result = 0;       // under g_lock
    LResult messageResult = 0; // under g_lock
    int defaultId = 0;       // under g_lock; 0: not chosen yet
    WindowHandle savedFocus = WindowHandle::None; // under g_lock: the control to give the focus back to
};

std::mutex g_lock;
std::map<WindowHandle, std::shared_ptr<Running>> g_running;

std::shared_ptr<Running> running(WindowHandle dialog)
{
    std::lock_guard guard(g_lock);
    auto it = g_running.find(dialog);
    return it == g_running.end() ? nullptr : it->second;
}

void registerDialogClass()
{
    // The class is made once; registering again only fails harmlessly.
    static const bool registered = registerClass({DialogClassName, defDialogProc});
    (void)registered;
}

// Messages whose dialog-procedure value is the answer itself.
bool answersDirectly(std::uint32_t message)
{
    return message == WmInitDialog || (message >= WmCtlColorMsgBox && message <= WmCtlColorStatic);
}

bool isButton(WindowHandle window)
{
    auto name = className(window);
    return name && *name == L"Button";
}

int defaultButtonId(WindowHandle dialog)
{
    if (auto state = running(dialog)) {
        std::lock_guard guard(g_lock);
        if (state->defaultId != 0)
            return state->defaultId;
    }
    for (auto child : childWindows(dialog))
        if (isButton(child) && (windowStyle(child) & BsTypeMask) == BsDefPushButton)
            return getDlgCtrlId(child);
    return static_cast<int>(IdOkCommand);
}

} // namespace

LResult defDialogProc(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WmClose:
        // Closing a dialog is its Cancel button, asked for after the close returns.
        postMessage(dialog, WmCommand, IdCancelCommand, 0);
        return 0;
    case DmGetDefId:
        return static_cast<LResult>(makeWParam(static_cast<std::uint32_t>(defaultButtonId(dialog)),
                                               static_cast<std::uint32_t>(DcHasDefId)));
    case DmSetDefId: {
        const int previous = defaultButtonId(dialog);
        if (auto state = running(dialog)) {
            std::lock_guard guard(g_lock);
            state->defaultId = static_cast<int>(wParam);
        }
        // The buttons show which one Enter presses.
        if (auto old = getDlgItem(dialog, previous); old != WindowHandle::None && isButton(old) &&
                                                     (windowStyle(old) & BsTypeMask) == BsDefPushButton)
            sendMessage(old, BmSetStyle, BsPushButton, 1);
        if (auto now = getDlgItem(dialog, static_cast<int>(wParam));
            now != WindowHandle::None && isButton(now) && (windowStyle(now) & BsTypeMask) == BsPushButton)
            sendMessage(now, BmSetStyle, BsDefPushButton, 1);
        return 1;
    }
    case WmActivate:
        // A dialog deactivated (by a dialog over it) gives its control the focus back when it comes back.
        if (auto state = running(dialog)) {
            if (wParam == WaInactive) {
                const WindowHandle focus = getFocus();
                if (focus != WindowHandle::None && focus != dialog && topLevelWindow(focus) == dialog) {
                    std::lock_guard guard(g_lock);
                    state->savedFocus = focus;
                }
            } else {
                WindowHandle saved;
                {
                    std::lock_guard guard(g_lock);
                    saved = std::exchange(state->savedFocus, WindowHandle::None);
                }
                if (saved != WindowHandle::None && isWindow(saved) && topLevelWindow(saved) == dialog)
                    setFocus(saved);
            }
        }
        return 0;
    case WmGetDlgCode:
        return 0;
    default:
        return defWindowProc(dialog, message, wParam, lParam);
    }
}

bool setDialogMessageResult(WindowHandle dialog, LResult result)
{
    auto state = running(dialog);
    if (!state)
        return false;
    std::lock_guard guard(g_lock);
    state->messageResult = result;
    return true;
}

LParam dialogBoxIndirect(const CreateWindowRequest& frame, WindowHandle owner, DialogProc procedure, LParam initParam)
{
    return detail::runModalDialog(frame, owner, std::move(procedure), initParam, nullptr);
}

LParam detail::runModalDialog(const CreateWindowRequest& frame, WindowHandle owner, DialogProc procedure,
                              LParam initParam, const std::function<bool(WindowHandle dialog)>& populate)
{
    registerDialogClass();
    const WindowHandle top = owner == WindowHandle::None ? WindowHandle::None : topLevelWindow(owner);
    CreateWindowRequest request = frame;
    request.className = DialogClassName;
    request.style = (frame.style & ~(WsChild | WsVisible)) | WsPopup;
    request.parent = top;
    const WindowHandle dialog = createWindow(request);
    if (dialog == WindowHandle::None)
        return -1;
    auto state = std::make_shared<Running>();
    {
        std::lock_guard guard(g_lock);
        g_running[dialog] = state;
    }
    setWindowProc(dialog, [procedure, state](WindowHandle h, std::uint32_t m, WParam wp, LParam lp) -> LResult {
        LResult saved;
        {
            std::lock_guard guard(g_lock);
            saved = std::exchange(state->messageResult, 0);
        }
        const LResult handled = procedure ? procedure(h, m, wp, lp) : 0;
        LResult answer;
        {
            std::lock_guard guard(g_lock);
            answer = std::exchange(state->messageResult, saved);
        }
        if (handled != 0)
            return answersDirectly(m) ? handled : answer;
        return defDialogProc(h, m, wp, lp);
    });
    if (populate && !populate(dialog)) {
        {
            std::lock_guard guard(g_lock);
            g_running.erase(dialog);
        }
        destroyWindow(dialog);
        return -1;
    }
    const bool disabledOwner = top != WindowHandle::None && isWindowEnabled(top);
    if (disabledOwner)
        enableWindow(top, false);
    const WindowHandle first = nextDlgTabItem(dialog, WindowHandle::None, false);
    if (sendMessage(dialog, WmInitDialog, static_cast<WParam>(first), initParam) != 0 && isWindow(dialog) &&
        !state->ended)
        gotoDlgItem(dialog, first != WindowHandle::None ? first : dialog);
    if (isWindow(dialog) && !state->ended) {
        showWindow(dialog, SwShow);
        detail::noteModalStarted(dialog);
        Message message;
        while (!state->ended && isWindow(dialog)) {
            if (!getMessage(message)) {
                postQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            if (isDialogMessage(dialog, message))
                continue;
            translateMessage(message);
            dispatchMessage(message);
        }
        detail::noteModalEnded(dialog);
    }
    // The owner comes back before the dialog goes, so activation returns to it.
    if (disabledOwner && isWindow(top))
        enableWindow(top, true);
    {
        std::lock_guard guard(g_lock);
        g_running.erase(dialog);
    }
    if (isWindow(dialog))
        destroyWindow(dialog);
    if (disabledOwner && isWindow(top))
        setActiveWindow(top);
    std::lock_guard guard(g_lock);
    return state->ended ? state->result : 0;
}

bool endDialog(WindowHandle dialog, LParam result)
{
    auto state = running(dialog);
    if (!state)
        return false;
    {
        std::lock_guard guard(g_lock);
        state->result = result;
        state->ended = true;
    }
    // Wakes the loop when it was idle (endDialog from outside a handler).
    postMessage(dialog, WmNull);
    return true;
}

} // namespace win
