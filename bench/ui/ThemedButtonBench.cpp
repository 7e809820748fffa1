// A themed button's paint at the settings dialog's sizes (a 90 x 34 button
// from an 850 x 54 strip with 2-pixel margins, on a 695 x 382 dialog): the
// usual paint over the cached background copy, and the first one after a
// move, which copies the background again. Each must stay well under 1 ms.
#include "ui/ThemedButtonCtrl.h"

#include "win/AtlWindow.h"
#include "win/Controls.h"
#include "win/Font.h"
#include "win/MessageQueue.h"
#include "win/Paint.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds a parent window with one themed button in it and keeps every handle the two need. The
// constructor goes from parent to child to control, since the control attaches to an existing
// window and takes its strip, margins and font after that. Each benchmark makes its own instance
// and calls paint(), one on a button that stays put, the other after moving it by a pixel.
struct Dialog {
    win::BrushHandle ground = win::createSolidBrush(win::rgb(210, 221, 221));
    win::WindowHandle window = win::WindowHandle::None;
    win::WindowHandle item = win::WindowHandle::None;
    win::BitmapHandle strip = win::BitmapHandle::None;
    win::FontHandle font = win::FontHandle::None;
    CThemedButtonCtrl button;

    Dialog()
    {
        static const bool registered = win::registerClass({L"KestravaBenchDialog", nullptr});
        (void)registered;
        win::registerControlClasses();
        win::CreateWindowRequest request;
        request.className = L"KestravaBenchDialog";
        request.style = win::WsOverlapped | win::WsVisible;
        request.width = 695;
        request.height = 382;
        window = win::createWindow(request);
        // The procedure keeps a pointer to this object, so the object must stay at its address
        // until the window is destroyed.
        win::setWindowProc(window, [this](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) {
            win::LResult result = 0;
            if (win::reflectNotifications(m, wp, lp, result))
                return result;
            // For this message wParam carries the device context, and returning 1 says that the
            // background is done.
            if (m == win::WmEraseBkgnd) {
                win::fillRect(static_cast<win::DcHandle>(wp), win::getClientRect(w).value(), ground);
                return win::LResult{1};
            }
            return win::defWindowProc(w, m, wp, lp);
        });
        // The parent's request is used again, so the fields that differ for the child are set
        // anew. The button ends at 583 + 90 = 673, inside the width of 695.
        request.className = L"Button";
        request.text = L"APPLY";
        request.style = win::WsChild | win::WsVisible | win::BsPushButton;
        request.x = 583;
        request.y = 20;
        request.width = 90;
        request.height = 34;
        request.parent = window;
        request.id = 1022;
        item = win::createWindow(request);
        // One value for each of the 850 x 54 = 45,900 pixels.
        std::vector<std::uint32_t> pixels(850 * 54, 0xFF1F5F6Fu);
        strip = win::createBitmap32(850, 54, &pixels);
        win::LogFont bold;
        bold.weight = win::FwBold;
        font = win::createFont(bold);
        button.attach(item);
        button.setImageStrip(strip);
        button.setMargins({2, 2, 2, 2});
        button.setFont(font);
    }
    ~Dialog()
    {
        // The window goes first, and the button's window with it, so that nothing on screen still
        // uses the bitmap, font or brush when they are deleted.
        win::destroyWindow(window);
        win::deleteBitmap(strip);
        win::deleteFont(font);
        win::deleteBrush(ground);
    }
    // Invalidating only marks the area; updateWindow paints before it returns, so the paint falls
    // inside the measured iteration.
    void paint()
    {
        win::invalidateRect(item, nullptr, true);
        win::updateWindow(item);
    }
};

void BM_ThemedButtonPaint(benchmark::State& state)
{
    Dialog dialog;
    // This paint fills the background copy outside the timing, so the loop sees the cached case
    // alone.
    dialog.paint();
    for (auto _ : state)
        dialog.paint();
}
BENCHMARK(BM_ThemedButtonPaint)->Unit(benchmark::kMicrosecond);

void BM_ThemedButtonPaintAfterMove(benchmark::State& state)
{
    Dialog dialog;
    int x = 583;
    for (auto _ : state) {
        // Alternates 584, 583, 584 and so on, so that every move is a real change of position. The
        // move itself is part of the measured time.
        x = x == 583 ? 584 : 583;
        win::moveWindow(dialog.item, x, 20, 90, 34);
        dialog.paint();
    }
}
BENCHMARK(BM_ThemedButtonPaintAfterMove)->Unit(benchmark::kMicrosecond);

} // namespace
