#include "win/DialogTemplate.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"

#include <cstdlib>

namespace win {

namespace {

// Until the layer measures its fonts, every dialog font has the base units
// of the 8-point message font: 6 by 13 pixels.
constexpr BaseUnits PlaceholderBaseUnits{6, 13};

// a·b/c rounded half away from zero, as the platform's MulDiv.
int mulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long quotient = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>(negative ? -quotient : quotient);
}

} // namespace

BaseUnits dialogBaseUnits(const DialogTemplate&) { return PlaceholderBaseUnits; }

Rect dialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy)
{
    const int left = mulDiv(x, units.x, 4);
    const int top = mulDiv(y, units.y, 8);
    return Rect{left, top, left + mulDiv(cx, units.x, 4), top + mulDiv(cy, units.y, 8)};
}

LParam dialogBoxIndirectParam(const DialogTemplate& dialog, WindowHandle owner, DialogProc procedure, LParam initParam)
{
    registerControlClasses();
    const BaseUnits units = dialogBaseUnits(dialog);
    const Rect frame = dialogUnitsToPixels(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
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
    return detail::runModalDialog(request, owner, std::move(procedure), initParam, [&](WindowHandle window) {
        for (const auto& item : dialog.items) {
            const Rect r = dialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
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
        return true;
    });
}

} // namespace win
