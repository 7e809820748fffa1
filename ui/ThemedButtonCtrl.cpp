#include "ui/ThemedButtonCtrl.h"

#include "ui/ThemedDrawing.h"
#include "win/MessageQueue.h"
#include "win/Paint.h"

namespace {
// Room for the longest button text, with its terminating zero.
constexpr int TextBufferSize = 199;

bool isCustomDrawStage(std::uint32_t stage)
{
    switch (stage) {
    case win::CddsPrePaint:
    case win::CddsPostPaint:
    case win::CddsPreErase:
    case win::CddsPostErase:
    case win::CddsItem | win::CddsPrePaint:
    case win::CddsItem | win::CddsPostPaint:
    case win::CddsItem | win::CddsPreErase:
    case win::CddsItem | win::CddsPostErase:
        return true;
    default:
        return false;
    }
}
} // namespace

CThemedButtonCtrl::~CThemedButtonCtrl() { dropBackground(); }

bool CThemedButtonCtrl::attach(win::WindowHandle item, bool initialise)
{
    if (!subclassWindow(item))
        return false;
    if (initialise)
        initialize();
    return true;
}

void CThemedButtonCtrl::initialize()
{
    setBackgroundSource(topLevelBackgroundSource(handle()));
    m_Margins = Margins{};
    m_NormalCell = 0;
    m_NormalTextColor = DefaultNormalTextColor;
    m_PressedTextColor = DefaultPressedTextColor;
    m_HotTextColor = DefaultHotTextColor;
}

win::WindowHandle CThemedButtonCtrl::topLevelBackgroundSource(win::WindowHandle window)
{
    win::WindowHandle last = window;
    for (win::WindowHandle w = window; w != win::WindowHandle::None;) {
        last = w;
        w = (win::windowStyle(w) & win::WsChild) ? win::getParent(w) : win::getOwner(w);
    }
    return last;
}

void CThemedButtonCtrl::setBackgroundSource(win::WindowHandle source)
{
    m_BackgroundSource = source;
    dropBackground();
}

void CThemedButtonCtrl::setFont(win::FontHandle font, bool redraw)
{ sendControlFont(handle(), font, redraw); }

void CThemedButtonCtrl::dropBackground()
{ releaseBackgroundBrush(m_BackgroundBrush); }

int CThemedButtonCtrl::cellFor(std::uint32_t itemState) const
{
    if (itemState & win::CdisDisabled)
        return DisabledCell;
    if (itemState & win::CdisSelected)
        return PressedCell;
    if (itemState & win::CdisHot)
        return HotCell;
    return m_NormalCell;
}

bool CThemedButtonCtrl::processWindowMessage(win::WindowHandle, std::uint32_t message, win::WParam wParam,
                                             win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart != 0)
        return false;
    switch (message) {
    case win::WmCreate:
        initialize();
        return false;
    case win::WmMove:
    case win::WmSize:
        dropBackground();
        result = 1;
        return true;
    case win::WmSetFont:
        m_Font = static_cast<win::FontHandle>(static_cast<std::uintptr_t>(wParam));
        return false;
    case win::OcmBase + win::WmNotify: {
        // Only the stages custom draw names; anything else goes on as usual.
        const auto* draw = reinterpret_cast<const win::CustomDrawInfo*>(lParam);
        if (draw == nullptr || draw->header.code != win::NmCustomDraw || !isCustomDrawStage(draw->drawStage))
            return false;
        return processCustomDraw(message, lParam, result);
    }
    default:
        return false;
    }
}

win::LResult CThemedButtonCtrl::onPreErase(int, win::CustomDrawInfo* draw)
{
    paint(*draw);
    return win::CdrfSkipDefault;
}

void CThemedButtonCtrl::paint(const win::CustomDrawInfo& draw)
{
    const win::DcHandle dc = draw.dc;
    const win::Rect rect = draw.rect;
    if (m_BackgroundBrush == win::BrushHandle::None)
        m_BackgroundBrush = snapshotParentBackground(handle(), m_BackgroundSource);
    if (m_BackgroundBrush != win::BrushHandle::None)
        win::fillRect(dc, rect, m_BackgroundBrush);

    if (const auto size = win::bitmapSize(m_ImageStrip)) {
        // Integer cell width: the columns a strip has beyond five whole cells are never drawn.
        const int cellWidth = size->cx / CellCount;
        const int cell = cellFor(draw.itemState);
        const win::Rect source{cellWidth * cell, 0, cellWidth * (cell + 1), size->cy};
        const win::DcHandle memory = win::createCompatibleDC(dc);
        const win::BitmapHandle old = win::selectBitmap(memory, m_ImageStrip);
        drawNineGrid(dc, rect, memory, source, m_Margins.left, m_Margins.top, m_Margins.right, m_Margins.bottom);
        win::selectBitmap(memory, old);
        win::deleteDC(memory);
    }

    wchar_t text[TextBufferSize] = {};
    win::getWindowText(handle(), text, TextBufferSize);
    // A disabled button keeps the normal colour whatever else its state says: its cell shows it.
    const bool disabled = (draw.itemState & win::CdisDisabled) != 0;
    const bool selected = !disabled && (draw.itemState & win::CdisSelected) != 0;
    const bool hot = !disabled && (draw.itemState & win::CdisHot) != 0;
    const win::ColorRef color = selected ? m_PressedTextColor : hot ? m_HotTextColor : m_NormalTextColor;
    const win::FontHandle oldFont = m_Font != win::FontHandle::None ? win::selectFont(dc, m_Font) : win::FontHandle::None;
    const int oldMode = win::setBkMode(dc, win::Transparent);
    const win::ColorRef oldColor = win::setTextColor(dc, color);
    win::Rect textRect = rect;
    win::drawText(dc, text, textRect, win::DtCenter | win::DtVCenter | win::DtSingleLine);
    win::setTextColor(dc, oldColor);
    win::setBkMode(dc, oldMode);
    if (oldFont != win::FontHandle::None)
        win::selectFont(dc, oldFont);
}
