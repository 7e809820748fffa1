// One paint of the colour button's open palette: the border, the two text
// items and the forty cells. The settings dialog's timer runs every 50 ms;
// a paint must stay well under 1 ms.
#include "ui/ColorButton.h"

#include "win/AtlWindow.h"
#include "win/Controls.h"
#include "win/Input.h"
#include "win/MessageQueue.h"
#include "win/Paint.h"
#include "win/Startup.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Measures repaints while the palette is open, which needs a way into the loop that the button's
// click starts. The click makes the button notify the dialog that its palette has opened; the
// dialog's window procedure answers by posting itself this message. When it arrives, the procedure
// finds the palette window on the thread, runs the benchmark body on it and presses Escape, after
// which the click returns and the windows are taken down.
constexpr std::uint32_t RunMessage = win::WmUser + 0x77;

// Opens the palette of a button on a dialog and runs the body inside its loop.
void insidePalette(const std::function<void(win::WindowHandle palette)>& body)
{
    win::initCommonControlsEx(win::InitCommonControlsSize, win::IccBarClasses);
    // The benchmark library may call the function several times to settle the iteration count, so
    // the class is registered only once.
    static const bool registered = win::registerClass({L"KestravaBenchColourDialog", nullptr});
    (void)registered;
    win::registerControlClasses();
    CColorButton button;
    win::WindowHandle item = win::WindowHandle::None;
    win::CreateWindowRequest request;
    request.className = L"KestravaBenchColourDialog";
    request.style = win::WsOverlapped | win::WsVisible;
    request.x = 200;
    request.y = 200;
    request.width = 400;
    request.height = 300;
    const auto dialog = win::createWindow(request);
    // The procedure captures locals by reference, which holds because the dialog is destroyed
    // before the function returns.
    win::setWindowProc(dialog, [&](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmNotify && lp != 0) {
            // Posted, not run on the spot, so that the button first gets back from its
            // notification.
            if (reinterpret_cast<const ColorButtonNotify*>(lp)->header.code == NotifyPaletteOpened)
                win::postMessage(w, RunMessage);
            return 0;
        }
        if (m == RunMessage) {
            for (const auto p : win::threadWindows(win::currentThreadId()))
                if (win::className(p) == std::optional<std::wstring>(L"ColorPicker")) {
                    body(p);
                    break;
                }
            // Pressed even if no palette was found, as the click below waits for the palette to
            // close.
            win::pressKey(w, win::VkEscape);
            return 0;
        }
        // Sends the owner-draw button's messages back to the button's own class.
        win::LResult result = 0;
        if (win::reflectNotifications(m, wp, lp, result))
            return result;
        return win::defWindowProc(w, m, wp, lp);
    });
    win::CreateWindowRequest b;
    b.className = L"Button";
    b.style = win::WsChild | win::WsVisible | win::BsOwnerDraw;
    b.x = 20;
    b.y = 20;
    b.width = 100;
    b.height = 24;
    b.parent = dialog;
    b.id = 1032;
    item = win::createWindow(b);
    button.subclassWindow(item);
    button.m_Color = win::rgb(0, 0, 255);
    win::sendMessage(item, win::BmClick);
    button.unsubclassWindow();
    win::destroyWindow(dialog);
}

void BM_PalettePaint(benchmark::State& state)
{
    insidePalette([&](win::WindowHandle palette) {
        for (auto _ : state) {
            // Without an invalid area updateWindow would have nothing to paint.
            win::invalidateRect(palette, nullptr, true);
            win::updateWindow(palette);
        }
    });
}
BENCHMARK(BM_PalettePaint)->Unit(benchmark::kMicrosecond);

} // namespace
