#include "ui/ThemedLabelCtrl.h"

#include "ui/ThemedDrawing.h"
#include "win/MessageQueue.h"
#include "win/Paint.h"

namespace {
// Room for the longest label text, with its terminating zero.
constexpr int TextBufferSize = 599;
} // namespace

CThemedLabelCtrl::~CThemedLabelCtrl() { dropBackground(); }

bool CThemedLabelCtrl::attach(win::WindowHandle item)
{
    if (!subclassWindow(item))
        return false;
    initialize();
    return true;
}

void CThemedLabelCtrl::initialize()
{
    win::WindowHandle top = handle();
    for (win::WindowHandle up = win::getParent(top); up != win::WindowHandle::None; up = win::getParent(up))
        top = up;
    setBackgroundSource(top);
    m_DrawFlags = DefaultDrawFlags;
    const win::WindowHandle parent = win::getParent(handle());
    m_Font = parent == win::WindowHandle::None
                 ? win::FontHandle::None
                 : static_cast<win::FontHandle>(static_cast<std::uintptr_t>(win::sendMessage(parent, win::WmGetFont)));
    m_TextColor = win::rgb(0, 0, 0);
}

void CThemedLabelCtrl::setBackgroundSource(win::WindowHandle source)
{
    m_BackgroundSource = source;
    dropBackground();
}

void CThemedLabelCtrl::setFont(win::FontHandle font, bool redraw)
{ sendControlFont(handle(), font, redraw); }

void CThemedLabelCtrl::dropBackground()
{ releaseBackgroundBrush(m_BackgroundBrush); }

bool CThemedLabelCtrl::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                            win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart != 0)
        return false;
    switch (message) {
    case win::WmCreate:
        initialize();
        return false;
    case win::WmEraseBkgnd:
        // The paint covers every pixel with the background copy.
        result = 1;
        return true;
    case win::WmMove:
    case win::WmSize:
        // The copy no longer matches what lies under the label.
        dropBackground();
        result = 1;
        return true;
    case win::WmSetFont:
        m_Font = static_cast<win::FontHandle>(static_cast<std::uintptr_t>(wParam));
        return false;
    case win::WmSetText:
        // The new text is drawn over a fresh copy of the background at once,
        // so nothing of the old text stays until some later paint.
        result = defWindowProc(message, wParam, lParam);
        win::redrawWindow(window, nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow);
        return true;
    case win::WmPaint:
    case win::WmPrintClient: {
        const auto dc = static_cast<win::DcHandle>(wParam);
        if (dc != win::DcHandle::None) {
            paint(dc);
        } else {
            win::PaintStruct ps;
            const win::DcHandle paintDc = win::beginPaint(window, ps);
            if (paintDc != win::DcHandle::None)
                paint(paintDc);
            win::endPaint(window, ps);
        }
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void CThemedLabelCtrl::paint(win::DcHandle dc)
{
    if (m_BackgroundBrush == win::BrushHandle::None)
        m_BackgroundBrush = snapshotParentBackground(handle(), m_BackgroundSource);
    win::Rect client = win::getClientRect(handle()).value_or(win::Rect{});
    if (m_BackgroundBrush != win::BrushHandle::None) {
        const win::BrushHandle oldBrush = win::selectBrush(dc, m_BackgroundBrush);
        win::patBlt(dc, client.left, client.top, client.width(), client.height(), win::Patcopy);
        win::selectBrush(dc, oldBrush);
    }

    wchar_t text[TextBufferSize] = {};
    win::getWindowText(handle(), text, TextBufferSize);
    const win::FontHandle oldFont = m_Font != win::FontHandle::None ? win::selectFont(dc, m_Font) : win::FontHandle::None;
    const int oldMode = win::setBkMode(dc, win::Transparent);
    const win::ColorRef oldColor = win::setTextColor(dc, m_TextColor);
    win::drawText(dc, text, client, m_DrawFlags);
    win::setTextColor(dc, oldColor);
    win::setBkMode(dc, oldMode);
    if (oldFont != win::FontHandle::None)
        win::selectFont(dc, oldFont);
}
