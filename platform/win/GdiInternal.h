#pragma once
// What the painting files share behind the public calls. One lock guards
// every drawing object and the surfaces they draw on; Cairo surfaces are not
// safe for drawing from two threads at once.
#include "win/Font.h"
#include "win/Gdi.h"

#include <cairo.h>

#include <mutex>
#include <vector>

namespace win::detail {

std::recursive_mutex& gdiLock();

// Sets the brush as the context's source; false for the null brush or a dead one.
bool setBrushSource(cairo_t* cr, BrushHandle brush);
// False for a brush that is not live (stock brushes are always live).
bool brushLive(BrushHandle brush);
// The colour index of a system colour brush; -1 for any other handle.
int sysColorBrushIndex(BrushHandle brush);
// True when the brush is selected into a live DC.
bool brushSelected(BrushHandle brush);
bool fontSelected(FontHandle font);

// The bitmap's surface (borrowed), null when not live.
cairo_surface_t* bitmapSurface(BitmapHandle bitmap);
// A bitmap owning the ARGB32 surface given (its reference is taken over).
BitmapHandle adoptBitmap(cairo_surface_t* surface);

// A context drawing on the DC: origin moved to the DC's, clipped to its
// area, antialiasing off. Null for a DC that is not live; the caller destroys it.
cairo_t* dcContext(DcHandle dc);
// The DC's surface (borrowed) and where its logical origin lies on it.
cairo_surface_t* dcSurface(DcHandle dc, Point* origin = nullptr, Rect* clip = nullptr);
// A DC drawing on part of a surface (a window's): logical 0, 0 at origin,
// clipped to the clip rectangle less the excluded ones (all in surface
// coordinates; they may overlap). Takes a reference.
DcHandle createSurfaceDC(cairo_surface_t* surface, Point origin, Rect clip, WindowHandle window,
                         std::vector<Rect> excluded = {});
// Ends such a DC; false when it is not one or not for the window.
bool releaseSurfaceDC(DcHandle dc, WindowHandle window);

// Fonts: the scaled font (borrowed), null when not live.
cairo_scaled_font_t* scaledFont(FontHandle font);
bool fontLive(FontHandle font);
std::optional<TextMetrics> fontMetrics(FontHandle font);

} // namespace win::detail
