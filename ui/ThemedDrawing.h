#pragma once
// Drawing shared by the themed controls: a copy of the background a control
// sits on, and an image cell stretched with fixed corners.
#include "win/Gdi.h"
#include "win/Window.h"

// A new pattern brush (the caller deletes it) holding the image of the
// source window's client area under the control's window rectangle. The
// source draws that image itself: it is sent WM_ERASEBKGND and then
// WM_PRINTCLIENT (non-client, client and background; no children) with a
// memory DC of its window's size. The part of the control outside the
// source's area comes out transparent black. None when either window is
// dead or has no area.
win::BrushHandle snapshotParentBackground(win::WindowHandle control, win::WindowHandle source);

// Draws the source rectangle of the source DC into the destination
// rectangle as nine pieces: the corners (left x top, right x top, ...) at
// their own size, the edges stretched along their length, the centre both
// ways; each piece is blended source-over with the source's per-pixel alpha.
// A piece that comes out with no width or height (margins wider than a
// rectangle) is left out; nothing else is checked.
void drawNineGrid(win::DcHandle dest, const win::Rect& destRect, win::DcHandle source, const win::Rect& sourceRect,
                  int left, int top, int right, int bottom);

// Deletes a control's cached background brush, if any, and forgets it.
void releaseBackgroundBrush(win::BrushHandle& brush);

// Sends WM_SETFONT to the control, redrawing it when asked.
void sendControlFont(win::WindowHandle control, win::FontHandle font, bool redraw);
