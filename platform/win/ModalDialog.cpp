#include "win/ModalDialog.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace win {

namespace {

constexpr WParam IdCancelCommand = 2;

struct Running {
    std::atomic<bool> ended{false};
    LParam result = 0; // under g_lock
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

} // namespace

LResult defDialogProc(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WmClose) {
        // Closing a dialog is its Cancel button, asked for after the close returns.
        postMessage(dialog, WmCommand, IdCancelCommand, 0);
        return 0;
    }
    return defWindowProc(dialog, message, wParam, lParam);
}

LParam dialogBoxIndirect(const CreateWindowRequest& frame, WindowHandle owner, DialogProc procedure, LParam initParam)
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
    setWindowProc(dialog, [procedure](WindowHandle h, std::uint32_t m, WParam wp, LParam lp) -> LResult {
        if (procedure && procedure(h, m, wp, lp))
            return 1;
        return defDialogProc(h, m, wp, lp);
    });
    const bool disabledOwner = top != WindowHandle::None && isWindowEnabled(top);
    if (disabledOwner)
        enableWindow(top, false);
    sendMessage(dialog, WmInitDialog, 0, initParam);
    if (isWindow(dialog) && !state->ended)
        showWindow(dialog, SwShow);
    runNestedLoop([&] { return state->ended || !isWindow(dialog); });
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
