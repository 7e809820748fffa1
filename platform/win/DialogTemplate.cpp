#include "win/DialogTemplate.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"

#include <map>
#include <mutex>

namespace win {

namespace {
std::mutex g_idLock;
std::map<WindowHandle, int> g_templateIds;
} // namespace

int dialogTemplateId(WindowHandle dialog)
{
    std::lock_guard guard(g_idLock);
    const auto it = g_templateIds.find(dialog);
    return it == g_templateIds.end() ? 0 : it->second;
}

Size dialogBaseUnits(const DialogTemplate& dialog)
{
    const FontHandle font = createFont({heightForPoints(dialog.pointSize), FwNormal, false, dialog.typeface});
    const auto units = win::dialogBaseUnits(font);
    deleteFont(font);
    return units.value_or(Size{0, 0});
}

Rect dialogItemPixels(Size baseUnits, int x, int y, int cx, int cy)
{
    // One conversion for every edge: the rectangle's fields here are a position and a size.
    const Rect r = dialogUnitsToPixels(Rect{x, y, cx, cy}, baseUnits);
    return Rect{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

LParam dialogBoxIndirectParam(const DialogTemplate& dialog, WindowHandle owner, DialogProc procedure, LParam initParam)
{
    registerControlClasses();
    const Size units = dialogBaseUnits(dialog);
    const Rect frame = dialogItemPixels(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
    CreateWindowRequest request;
    request.text = dialog.title;
    request.style = dialog.style;
    request.width = frame.width();
    request.height = frame.height();
    Point origin{0, 0};
    if (owner != WindowHandle::None)
        if (auto o = clientToScreen(topLevelWindow(owner), {0, 0}))
            origin = *o;
    request.x = origin.x + frame.left;
    request.y = origin.y + frame.top;
    const bool centre = dialog.style & DsCenter;
    WindowHandle made = WindowHandle::None;
    const LParam result = detail::runModalDialog(request, owner, std::move(procedure), initParam, [&](WindowHandle window) {
        for (const auto& item : dialog.items) {
            const Rect r = dialogItemPixels(units, item.x, item.y, item.cx, item.cy);
            CreateWindowRequest child;
            child.className = item.className;
            child.text = item.text;
            child.style = item.style | WsChild;
            child.x = r.left;
            child.y = r.top;
            child.width = r.width();
            child.height = r.height();
            child.parent = window;
            child.id = item.id;
            if (createWindow(child) == WindowHandle::None)
                return false;
        }
        if (centre)
            centerWindow(window);
        made = window;
        if (dialog.id != 0) {
            std::lock_guard guard(g_idLock);
            g_templateIds[window] = dialog.id;
        }
        return true;
    });
    std::lock_guard guard(g_idLock);
    g_templateIds.erase(made);
    return result;
}

} // namespace win
