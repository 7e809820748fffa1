#include "win/AtlWindow.h"

namespace win {

bool reflectNotifications(std::uint32_t message, WParam wParam, LParam lParam, LResult& result)
{
    WindowHandle child = WindowHandle::None;
    if (message == WmCommand)
        child = static_cast<WindowHandle>(lParam); // 0 for a menu or an accelerator
    else if (message == WmNotify && lParam != 0)
        child = reinterpret_cast<const NotifyHeader*>(lParam)->from;
    else if (message == WmDrawItem && wParam != 0 && lParam != 0)
        child = reinterpret_cast<const DrawItemStruct*>(lParam)->item; // wParam 0: a menu
    else if (message >= WmCtlColorMsgBox && message <= WmCtlColorStatic)
        child = static_cast<WindowHandle>(lParam);
    else
        return false;
    if (child == WindowHandle::None || !isWindow(child))
        return false;
    result = sendMessage(child, OcmBase + message, wParam, lParam);
    return true;
}

bool defaultReflectionHandler(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                              LResult& result)
{
    const bool reflected = message == OcmBase + WmCommand || message == OcmBase + WmNotify ||
                           message == OcmBase + WmDrawItem ||
                           (message >= OcmBase + WmCtlColorMsgBox && message <= OcmBase + WmCtlColorStatic);
    if (!reflected)
        return false;
    result = defWindowProc(window, message - OcmBase, wParam, lParam);
    return true;
}

} // namespace win
