#pragma once
// Painting windows. Each top-level window draws on an image surface of its
// own (32-bit, premultiplied) the size of its window; a child draws on its
// top-level window's surface, at its place and clipped to its rectangle and
// those of its parents. The update area of a window is kept as one rectangle.
#include "win/Gdi.h"
#include "win/Messages.h"
#include "win/Window.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace win {

inline constexpr std::uint32_t WmEraseBkgnd = 0x0014;
inline constexpr std::uint32_t WmPrint = 0x0317;
inline constexpr std::uint32_t WmPrintClient = 0x0318;
inline constexpr LParam PrfCheckVisible = 0x01;
inline constexpr LParam PrfNonClient = 0x02;
inline constexpr LParam PrfClient = 0x04;
inline constexpr LParam PrfEraseBkgnd = 0x08;
inline constexpr LParam PrfChildren = 0x10;

inline constexpr std::uint32_t RdwInvalidate = 0x0001;
inline constexpr std::uint32_t RdwErase = 0x0004;
inline constexpr std::uint32_t RdwAllChildren = 0x0080;
inline constexpr std::uint32_t RdwUpdateNow = 0x0100;

// A DC over the window's client area; None for a dead window. Released
// with releaseDC, counted in liveDcCount until then.
DcHandle getDC(WindowHandle window);
bool releaseDC(WindowHandle window, DcHandle dc);

struct PaintStruct {
    DcHandle dc = DcHandle::None;
    bool erase = false; // the background still needs erasing (WM_ERASEBKGND answered 0)
    Rect paint;         // the update area, client coordinates
};
// Sends WM_ERASEBKGND (wParam the DC) when the update asked for erasing,
// validates the window and answers a DC clipped to the update area.
DcHandle beginPaint(WindowHandle window, PaintStruct& paint);
bool endPaint(WindowHandle window, const PaintStruct& paint);

// Adds the rectangle (client coordinates; null: the whole client area) to
// the update area; WM_PAINT follows when nothing else is queued.
bool invalidateRect(WindowHandle window, const Rect* rect, bool erase);
bool validateRect(WindowHandle window);
// Nothing when the window needs no painting.
std::optional<Rect> getUpdateRect(WindowHandle window);
// Sends WM_PAINT at once when the window needs painting.
bool updateWindow(WindowHandle window);
// RdwInvalidate (with RdwErase), RdwAllChildren, RdwUpdateNow.
bool redrawWindow(WindowHandle window, const Rect* rect, std::uint32_t flags);

// The stored (premultiplied 0xAARRGGBB) pixel at a point of the window's
// client area; nothing outside it or before anything was drawn.
std::optional<std::uint32_t> windowPixel(WindowHandle window, int x, int y);
// The window's client area as a PNG file; false for a dead window.
bool saveWindowPng(WindowHandle window, std::vector<std::uint8_t>& png);

// The surfaces of top-level windows, for leak tests: one is made at a
// window's first paint and ends with the window.
std::size_t liveSurfaceCount();

namespace detail {
// The windows have ended: their surfaces and pending updates go.
void forgetPaint(const std::vector<WindowHandle>& windows);
} // namespace detail

} // namespace win
