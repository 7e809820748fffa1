#pragma once
// What the themed-control tests share: a top-level window standing for the
// plug-in's dialogs (it reflects its children's notifications back to them
// and erases with a picture whose every pixel is known from its place), and
// pixel reading.
#include "win/AtlWindow.h"
#include "win/Brush.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/Paint.h"
#include "TestWindows.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace themedtest {

using win::ColorRef;
using win::WindowHandle;

// The picture a background window shows: every pixel a different colour
// from its neighbours, so a copy off by one pixel shows. Never near black
// or white, so text over it is told apart.
inline ColorRef picture(int seed, int x, int y)
{
    return win::rgb(static_cast<std::uint8_t>((x * 7 + seed * 50) & 0xFF),
                    static_cast<std::uint8_t>((y * 13 + seed * 90) & 0xFF),
                    static_cast<std::uint8_t>(64 + ((x + 2 * y + seed * 30) & 0x7F)));
}

inline std::uint32_t opaquePixel(ColorRef c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The colour shown at a client point of the window (alpha dropped).
inline std::optional<ColorRef> colourAt(WindowHandle window, int x, int y)
{
    const auto p = win::windowPixel(window, x, y);
    if (!p)
        return std::nullopt;
    return win::rgb(static_cast<std::uint8_t>((*p >> 16) & 0xFF), static_cast<std::uint8_t>((*p >> 8) & 0xFF),
                    static_cast<std::uint8_t>(*p & 0xFF));
}

inline win::FontHandle makeFont(int height, int weight = win::FwNormal)
{
    win::LogFont font;
    font.height = height;
    font.weight = weight;
    return win::createFont(font);
}

// Text drawn black over a picture: the picture's blue never goes below 64.
inline bool isDarkText(ColorRef c) { return (c >> 16) < 48 && (c & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100; }

inline int red(ColorRef c) { return c & 0xFF; }
inline int green(ColorRef c) { return (c >> 8) & 0xFF; }
inline int blue(ColorRef c) { return (c >> 16) & 0xFF; }

class BackgroundWindow {
public:
    // A visible top-level window at the screen rectangle (owned by owner
    // when given), showing picture(seed).
    explicit BackgroundWindow(win::Rect rect, int seed = 1, WindowHandle owner = WindowHandle::None)
        : rect_(rect)
    {
        setPicture(seed);
        window = testwin::makeWindow(
            [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                win::LResult result = 0;
                if (win::reflectNotifications(m, wp, lp, result))
                    return result;
                switch (m) {
                case win::WmEraseBkgnd: {
                    ++erases;
                    const auto client = win::getClientRect(w).value_or(win::Rect{});
                    win::fillRect(static_cast<win::DcHandle>(wp), client, brush_);
                    return 1;
                }
                case win::WmPrintClient:
                    ++prints;
                    printFlags = lp;
                    return 0;
                case win::WmGetFont:
                    return static_cast<win::LResult>(font);
                case win::WmPaint: {
                    win::PaintStruct ps;
                    win::beginPaint(w, ps);
                    win::endPaint(w, ps);
                    return 0;
                }
                default:
                    return win::defWindowProc(w, m, wp, lp);
                }
            },
            win::WsOverlapped | win::WsVisible, owner, 0, rect);
    }
    ~BackgroundWindow()
    {
        if (win::isWindow(window))
            win::destroyWindow(window);
        win::deleteBrush(brush_);
        if (font != win::FontHandle::None)
            win::deleteFont(font);
    }
    BackgroundWindow(const BackgroundWindow&) = delete;
    BackgroundWindow& operator=(const BackgroundWindow&) = delete;

    // Changes what the next erase draws; nothing is repainted.
    void setPicture(int seed)
    {
        seed_ = seed;
        std::vector<std::uint32_t> pixels;
        pixels.reserve(static_cast<std::size_t>(rect_.width() * rect_.height()));
        for (int y = 0; y < rect_.height(); ++y)
            for (int x = 0; x < rect_.width(); ++x)
                pixels.push_back(opaquePixel(picture(seed, x, y)));
        const auto bitmap = win::createBitmap32(rect_.width(), rect_.height(), &pixels);
        if (brush_ != win::BrushHandle::None)
            win::deleteBrush(brush_);
        brush_ = win::createPatternBrush(bitmap);
        win::deleteBitmap(bitmap);
    }
    // The colour the picture has at a point of the window's client area.
    ColorRef expected(int x, int y) const { return picture(seed_, x, y); }
    // The colour it has under a point of another window's client area.
    ColorRef expectedUnder(WindowHandle other, int x, int y) const
    {
        const auto p = win::mapWindowPoint(other, window, win::Point{x, y}).value();
        return expected(p.x, p.y);
    }

    WindowHandle window = WindowHandle::None;
    win::FontHandle font = win::FontHandle::None; // answered to WM_GETFONT; deleted with the window
    int erases = 0;
    int prints = 0;
    win::LParam printFlags = 0;

private:
    win::Rect rect_;
    int seed_ = 1;
    win::BrushHandle brush_ = win::BrushHandle::None;
};

// Paints the window now, erasing first.
inline void repaint(WindowHandle window)
{
    win::invalidateRect(window, nullptr, true);
    win::updateWindow(window);
}

// The client points of the window (within the columns from x0 to before x1)
// whose colour is not the one expected there.
template <class Expected>
int mismatches(WindowHandle window, Expected expected, int x0 = 0, int x1 = 1 << 20)
{
    const auto client = win::getClientRect(window).value();
    int count = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = std::max(0, x0); x < std::min(client.right, x1); ++x)
            if (colourAt(window, x, y) != std::optional<ColorRef>(expected(x, y)))
                ++count;
    return count;
}

// How many client pixels have exactly the colour.
inline int countColour(WindowHandle window, ColorRef colour)
{
    const auto client = win::getClientRect(window).value();
    int count = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            if (colourAt(window, x, y) == std::optional<ColorRef>(colour))
                ++count;
    return count;
}

} // namespace themedtest
