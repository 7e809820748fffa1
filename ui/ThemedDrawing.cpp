#include "ui/ThemedDrawing.h"

#include "win/MessageQueue.h"
#include "win/Paint.h"

win::BrushHandle snapshotParentBackground(win::WindowHandle control, win::WindowHandle source)
{
    const auto sourceRect = win::getWindowRect(source);
    const auto controlRect = win::getWindowRect(control);
    if (!sourceRect || !controlRect)
        return win::BrushHandle::None;
    const win::DcHandle sourceDc = win::getDC(source);
    if (sourceDc == win::DcHandle::None)
        return win::BrushHandle::None;

    // The whole source, drawn by itself into memory: its children never
    // show, so the copy is the bare background even under other controls.
    const win::DcHandle wholeDc = win::createCompatibleDC(sourceDc);
    const win::BitmapHandle whole = win::createCompatibleBitmap(sourceDc, sourceRect->width(), sourceRect->height());
    const win::BitmapHandle wholeOld = win::selectBitmap(wholeDc, whole);
    win::sendMessage(source, win::WmEraseBkgnd, static_cast<win::WParam>(wholeDc), 0);
    win::sendMessage(source, win::WmPrintClient, static_cast<win::WParam>(wholeDc),
                     win::PrfNonClient | win::PrfClient | win::PrfEraseBkgnd);

    const win::DcHandle partDc = win::createCompatibleDC(sourceDc);
    const win::BitmapHandle part = win::createCompatibleBitmap(sourceDc, controlRect->width(), controlRect->height());
    const win::BitmapHandle partOld = win::selectBitmap(partDc, part);
    const auto at = win::screenToClient(source, win::Point{controlRect->left, controlRect->top});
    win::BrushHandle brush = win::BrushHandle::None;
    if (whole != win::BitmapHandle::None && part != win::BitmapHandle::None && at) {
        win::bitBlt(partDc, 0, 0, controlRect->width(), controlRect->height(), wholeDc, at->x, at->y, win::Srccopy);
        brush = win::createPatternBrush(part);
    }

    win::selectBitmap(partDc, partOld);
    win::selectBitmap(wholeDc, wholeOld);
    win::deleteBitmap(part);
    win::deleteBitmap(whole);
    win::deleteDC(partDc);
    win::deleteDC(wholeDc);
    win::releaseDC(source, sourceDc);
    return brush;
}

void drawNineGrid(win::DcHandle dest, const win::Rect& d, win::DcHandle source, const win::Rect& s, int left, int top,
                  int right, int bottom)
{
    const win::BlendFunction blend{win::AcSrcOver, 0, 255, win::AcSrcAlpha};
    const int dw = d.width() - left - right, dh = d.height() - top - bottom;
    const int sw = s.width() - left - right, sh = s.height() - top - bottom;
    auto piece = [&](int dx, int dy, int w, int h, int sx, int sy, int swidth, int sheight) {
        // alphaBlend refuses empty pieces, which is what a margin of 0 gives.
        win::alphaBlend(dest, dx, dy, w, h, source, sx, sy, swidth, sheight, blend);
    };
    piece(d.left, d.top, left, top, s.left, s.top, left, top);
    piece(d.left + left, d.top, dw, top, s.left + left, s.top, sw, top);
    piece(d.right - right, d.top, right, top, s.right - right, s.top, right, top);
    piece(d.left, d.top + top, left, dh, s.left, s.top + top, left, sh);
    piece(d.left + left, d.top + top, dw, dh, s.left + left, s.top + top, sw, sh);
    piece(d.right - right, d.top + top, right, dh, s.right - right, s.top + top, right, sh);
    piece(d.left, d.bottom - bottom, left, bottom, s.left, s.bottom - bottom, left, bottom);
    piece(d.left + left, d.bottom - bottom, dw, bottom, s.left + left, s.bottom - bottom, sw, bottom);
    piece(d.right - right, d.bottom - bottom, right, bottom, s.right - right, s.bottom - bottom, right, bottom);
}

void releaseBackgroundBrush(win::BrushHandle& brush)
{
    if (brush != win::BrushHandle::None)
        win::deleteBrush(brush);
    brush = win::BrushHandle::None;
}

void sendControlFont(win::WindowHandle control, win::FontHandle font, bool redraw)
{
    win::sendMessage(control, win::WmSetFont, static_cast<win::WParam>(font), redraw ? 1 : 0);
}
