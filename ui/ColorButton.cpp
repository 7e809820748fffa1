/*
 * Runs an owner-drawn colour button and the pop-up palette it opens. A click enters onClicked,
 * which tells the parent about each stage through sendNotify and calls showPalette; that method
 * creates the window, lets layoutPalette size it and then runs its own message loop until the
 * mouse capture is gone. Inside the loop, hitTest and onKeyDown turn input into an item index, and
 * changeSelection records and redraws it. One index scheme serves hit testing, drawing and
 * tooltips: a position in PaletteColors for a cell, or a Palette constant for the two text items
 * and for no item. Fonts, palette and window class exist only while the palette is open.
 */
#include "ui/ColorButton.h"

#include "win/Dialogs.h"
#include "win/Font.h"
#include "win/Input.h"
#include "win/MessageQueue.h"
#include "win/Module.h"
#include "win/Paint.h"
#include "win/System.h"

#include <algorithm>
#include <vector>

// The order here is the order on screen, filled row by row. The same index selects a cell's
// colour, its tooltip text and its entry in the logical palette, so moving an entry moves all of
// them together.
const std::array<PaletteColor, 40> PaletteColors{{
    {L"Black", win::rgb(0, 0, 0)},
    {L"Brown", win::rgb(165, 42, 0)},
    {L"Dark Olive Green", win::rgb(0, 64, 64)},
    {L"Dark Green", win::rgb(0, 85, 0)},
    {L"Dark Teal", win::rgb(0, 0, 94)},
    {L"Dark blue", win::rgb(0, 0, 139)},
    {L"Indigo", win::rgb(75, 0, 130)},
    {L"Dark grey", win::rgb(40, 40, 40)},
    {L"Dark red", win::rgb(139, 0, 0)},
    {L"Orange", win::rgb(255, 104, 32)},
    {L"Dark yellow", win::rgb(139, 139, 0)},
    {L"Green", win::rgb(0, 147, 0)},
    {L"Teal", win::rgb(56, 142, 142)},
    {L"Blue", win::rgb(0, 0, 255)},
    {L"Blue-grey", win::rgb(123, 123, 192)},
    {L"Grey - 40", win::rgb(102, 102, 102)},
    {L"Red", win::rgb(255, 0, 0)},
    {L"Light orange", win::rgb(255, 173, 91)},
    {L"Lime", win::rgb(50, 205, 50)},
    {L"Sea green", win::rgb(60, 179, 113)},
    {L"Aqua", win::rgb(127, 255, 212)},
    {L"Light blue", win::rgb(125, 158, 192)},
    {L"Violet", win::rgb(128, 0, 128)},
    {L"Grey - 50", win::rgb(127, 127, 127)},
    {L"Pink", win::rgb(255, 192, 203)},
    {L"Gold", win::rgb(255, 215, 0)},
    {L"Yellow", win::rgb(255, 255, 0)},
    {L"Bright green", win::rgb(0, 255, 0)},
    {L"Turquoise", win::rgb(64, 224, 208)},
    {L"Skyblue", win::rgb(192, 255, 255)},
    {L"Plum", win::rgb(72, 0, 72)},
    {L"Light grey", win::rgb(192, 192, 192)},
    {L"Rose", win::rgb(255, 228, 225)},
    {L"Tan", win::rgb(210, 180, 140)},
    {L"Light yellow", win::rgb(255, 255, 224)},
    {L"Pale green ", win::rgb(152, 251, 152)},
    {L"Pale turquoise", win::rgb(175, 238, 238)},
    {L"Pale blue", win::rgb(104, 131, 139)},
    {L"Lavender", win::rgb(230, 230, 250)},
    {L"White", win::rgb(255, 255, 255)},
}};

namespace {

constexpr std::uint32_t WmQueryNewPalette = 0x030F;
constexpr std::uint32_t WmPaletteChanged = 0x0311;
constexpr const wchar_t* PaletteClassName = L"ColorPicker";

// Grows the rectangle on all four sides; negative amounts shrink it, which is how the drawing code
// steps inwards through its borders.
win::Rect inflated(win::Rect r, int dx, int dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
win::Rect offset(win::Rect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// Right and bottom edges are outside, so neighbouring items never both claim a point, and a
// rectangle of zero height contains none.
bool contains(const win::Rect& r, win::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A colour holds red in its lowest byte, then green, then blue, so shifts of 0, 8 and 16 select
// them. For rgb(255, 104, 32), a shift of 8 gives 104.
int channel(win::ColorRef c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

bool fillSolid(win::DcHandle dc, const win::Rect& r, win::ColorRef colour)
{
    const auto brush = win::createSolidBrush(colour);
    const bool done = win::fillRect(dc, r, brush);
    win::deleteBrush(brush);
    return done;
}

// XP or later: NT above 5.0.
bool xpOrLater()
{
    // A failed query counts as an older system. Version 5.0 gives false, 5.1 and 6.0 give true.
    win::OsVersionInfo version;
    if (!win::getVersionEx(&version))
        return false;
    return version.platformId == win::VerPlatformWin32Nt &&
           (version.majorVersion > 5 || (version.majorVersion == 5 && version.minorVersion >= 1));
}

} // namespace

CColorButton::CColorButton() : m_DefaultColor(win::getSysColor(win::ColorAppWorkspace)) {}

CColorButton::~CColorButton() { freeDrawingObjects(); }

// The handles are reset after deletion, so this can run any number of times: showPalette calls it
// before creating new objects and again on its way out, and the destructor calls it once more.
void CColorButton::freeDrawingObjects()
{
    if (m_Font != win::FontHandle::None)
        win::deleteFont(m_Font);
    if (m_LogicalPalette != win::PaletteHandle::None)
        win::deletePalette(m_LogicalPalette);
    m_Font = win::FontHandle::None;
    m_LogicalPalette = win::PaletteHandle::None;
}

// Serves two windows. Map part 1 carries the palette window's messages; the rest is for the button
// itself, including the draw and command messages its parent reflects back to it. Returning false
// leaves a message to further processing.
bool CColorButton::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                        win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart == 1) {
        switch (message) {
        case win::WmPaint:
            paintPalette();
            result = 0;
            return true;
        case WmQueryNewPalette:
            win::invalidateRect(handle(), nullptr, false);
            result = defWindowProc(message, wParam, lParam);
            return true;
        case WmPaletteChanged:
            result = defWindowProc(message, wParam, lParam);
            if (static_cast<win::WindowHandle>(wParam) != handle())
                win::invalidateRect(handle(), nullptr, false);
            return true;
        default:
            return false;
        }
    }
    (void)window;
    switch (message) {
    case win::WmMouseMove:
        // The flag makes one tracking request per visit of the pointer. A request ends once the
        // leave message has been delivered, so WmMouseLeave clears the flag and the next move asks
        // again.
        if (!m_MouseOver) {
            m_MouseOver = true;
            win::trackMouseEvent(handle(), win::TmeLeave);
            win::invalidateRect(handle(), nullptr, false);
        }
        return false; // the button's own processing goes on
    case win::WmMouseLeave:
        if (m_MouseOver) {
            m_MouseOver = false;
            win::invalidateRect(handle(), nullptr, false);
        }
        result = 0;
        return true;
    case win::OcmBase + win::WmDrawItem:
        if (lParam != 0)
            drawButton(*reinterpret_cast<const win::DrawItemStruct*>(lParam));
        result = 1;
        return true;
    case win::OcmBase + win::WmCommand:
        // Only a click is taken; other notification codes of the button return false and go on.
        if (win::hiWord(wParam) == win::BnClicked) {
            onClicked();
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Paints the whole button from the state in item plus m_PaletteOpen, working from the frame
// inwards: r shrinks step by step, first to the face, then to what is left of the arrow, and last
// to the swatch.
void CColorButton::drawButton(const win::DrawItemStruct& item)
{
    const win::DcHandle dc = item.dc;
    const bool selected = (item.itemState & win::OdsSelected) != 0;
    const bool disabled = (item.itemState & win::OdsDisabled) != 0;
    const bool focused = (item.itemState & win::OdsFocus) != 0;
    const int cxEdge = win::getSystemMetrics(win::SmCxEdge);
    const int cyEdge = win::getSystemMetrics(win::SmCyEdge);

    win::Rect r = item.rect;
    // DfcsAdjustRect asks for the rectangle to be reduced to the face inside the frame. The focus
    // rectangle, arrow, divider and swatch are all placed from r.
    std::uint32_t state = win::DfcsButtonPush | win::DfcsAdjustRect;
    if (selected)
        state |= win::DfcsPushed;
    if (disabled)
        state |= win::DfcsInactive;
    win::drawFrameControl(dc, r, win::DfcButton, state);
    // An open palette keeps the face shifted by one pixel, as if the button were still held down,
    // although the mouse button is already up. onClicked sets the flag and repaints for this.
    if (selected || m_PaletteOpen)
        r = offset(r, 1, 1);
    if (focused || m_PaletteOpen)
        win::drawFocusRect(dc, {r.left, r.top, r.right - 1, r.bottom});
    r = inflated(r, -cxEdge, -cyEdge);

    // The drop-down arrow.
    const int x = r.right - cxEdge / 2;
    const int m = (r.top + r.bottom) / 2;
    const win::ColorRef arrow = disabled ? win::getSysColor(win::ColorGrayText) : win::rgb(0, 0, 0);
    const auto brush = win::createSolidBrush(arrow);
    const auto pen = win::createPen(win::PsSolid, 1, arrow);
    // The previous brush and pen are kept and selected back before the new ones are deleted, since
    // a GDI object must not be deleted while a device context still holds it.
    const auto oldBrush = win::selectBrush(dc, brush);
    const auto oldPen = win::selectPen(dc, pen);
    win::setPolyFillMode(dc, win::Winding);
    win::polygon(dc, {{x - 4, m - 1}, {x, m - 1}, {x - 2, m + 1}});
    win::selectPen(dc, oldPen);
    win::selectBrush(dc, oldBrush);
    win::deletePen(pen);
    win::deleteBrush(brush);

    // The divider before the arrow, then the swatch.
    r.right = x - 4 - cxEdge / 2;
    // With r.right at 100 and an edge width of 2, x is 99 and the arrow spans 95 to 99. The
    // divider then ends at 94, and the swatch, moved in by another 2 * 2 + 1, ends at 89.
    win::drawEdge(dc, r, win::EdgeEtched, win::BfRight);
    r.right -= 2 * cxEdge + 1;
    // A disabled button shows no swatch at all. Otherwise AutomaticColor is a marker and not a
    // colour to paint, so m_DefaultColor stands in for it; other values lose their top byte before
    // they reach the brush.
    if (!disabled) {
        fillSolid(dc, r, m_Color == AutomaticColor ? m_DefaultColor : (m_Color & 0xFFFFFF));
        win::frameRect(dc, r, win::getStockBrush(win::BlackBrush));
    }
}

// The message is sent, not posted, so the structure on the stack stays valid until the parent has
// handled it. It carries m_Color as it is at that moment, which is why showPalette stores the
// result before the closing notifications go out.
void CColorButton::sendNotify(std::uint32_t code)
{
    ColorButtonNotify notify;
    notify.header.from = handle();
    notify.header.idFrom = static_cast<std::uintptr_t>(win::getDlgCtrlId(handle()));
    notify.header.code = code;
    notify.colorValid = 1;
    notify.color = m_Color;
    win::sendMessage(win::getParent(handle()), win::WmNotify, notify.header.idFrom,
                     reinterpret_cast<win::LParam>(&notify));
}

// The parent sees a fixed order: opened, then colour changed if it did, then closed, and last
// accepted or rejected. The call does not return until the palette, and the colour dialog if one
// was used, are gone.
void CColorButton::onClicked()
{
    m_PaletteOpen = true;
    win::invalidateRect(handle(), nullptr, false);
    sendNotify(NotifyPaletteOpened);
    // Kept to tell a new colour from the old one picked again. Choosing the current colour sends
    // closed and accepted, but no change.
    const win::ColorRef before = m_Color;
    const bool chosen = showPalette();
    m_PaletteOpen = false;
    if (chosen) {
        if (m_Color != before)
            sendNotify(NotifyColorChanged);
        sendNotify(NotifyPaletteClosed);
        sendNotify(NotifyColorAccepted);
    } else {
        sendNotify(NotifyPaletteClosed);
        sendNotify(NotifyColorRejected);
    }
    win::invalidateRect(handle(), nullptr, false);
}

// Opens the palette and blocks until the user has chosen or given up. Returns true when a choice
// was made, even if it equals the current colour; m_Color is written only in that case. The
// numbered steps depend on each other: layout needs the window and the font, and the tooltips need
// the rectangles from the layout.
bool CColorButton::showPalette()
{
    // 1. Drawing colours and layout state.
    m_FlatMenus = false;
    const bool xp = xpOrLater();
    if (xp) {
        int flat = 0;
        if (win::systemParametersInfo(win::SpiGetFlatMenu, 0, &flat))
            m_FlatMenus = flat != 0;
    }
    m_MenuBackground = win::getSysColor(win::ColorMenu);
    m_Highlight = win::getSysColor(win::ColorHighlight);
    m_SelectionBackground = win::getSysColor(xp ? win::ColorMenuHilight : win::ColorHighlight);
    // The mark for the current colour is a tint: 48 parts highlight and 207 parts menu background
    // out of 256, per channel. With highlight 215 and background 240 the result is (10320 + 49680)
    // / 256 = 234. The weights add up to 255, so no channel can exceed its byte.
    m_InitialBackground = win::rgb(
        static_cast<std::uint8_t>((48 * channel(m_Highlight, 0) + 207 * channel(m_MenuBackground, 0)) / 256),
        static_cast<std::uint8_t>((48 * channel(m_Highlight, 8) + 207 * channel(m_MenuBackground, 8)) / 256),
        static_cast<std::uint8_t>((48 * channel(m_Highlight, 16) + 207 * channel(m_MenuBackground, 16)) / 256));
    m_HighlightText = win::getSysColor(win::ColorHighlightText);
    m_MenuText = win::getSysColor(win::ColorMenuText);
    const int cxEdge = win::getSystemMetrics(win::SmCxEdge);
    const int cyEdge = win::getSystemMetrics(win::SmCyEdge);
    m_Margins = {cxEdge, cyEdge, cxEdge, cyEdge};
    m_ColorCount = static_cast<int>(PaletteColors.size());
    // Two separate marks: m_HotIndex follows the mouse and keyboard and decides the result, while
    // m_InitialIndex is set once in step 7 and shows which item matches the colour on opening.
    m_HotIndex = PaletteNone;
    m_InitialIndex = PaletteNone;
    m_PickedColor = m_Color;
    m_Chosen = false;

    // 2. The message font and the logical palette of the colours.
    freeDrawingObjects();
    win::NonClientMetrics metrics;
    if (win::systemParametersInfo(win::SpiGetNonClientMetrics, win::NonClientMetricsSize, &metrics))
        m_Font = win::createFont(metrics.messageFont);
    std::vector<win::ColorRef> entries;
    for (const auto& c : PaletteColors)
        entries.push_back(c.color);
    m_LogicalPalette = win::createPalette(win::PaletteVersion, entries);

    // 3. The class, registered for this opening only.
    std::uint32_t classStyle = win::CsHRedraw | win::CsVRedraw | win::CsClassDc | win::CsSaveBits;
    if (xp) {
        int shadow = 0;
        if (win::systemParametersInfo(win::SpiGetDropShadow, 0, &shadow) && shadow != 0)
            classStyle |= win::CsDropShadow;
    }
    win::registerClass({PaletteClassName, nullptr, classStyle});

    // 4. The window, at the button's bottom-left corner.
    const win::Rect button = win::getWindowRect(handle()).value_or(win::Rect{});
    win::CreateWindowRequest request;
    request.className = PaletteClassName;
    request.style = win::WsPopup;
    request.x = button.left;
    request.y = button.bottom;
    // Width and height are provisional. layoutPalette replaces them, but it starts from the
    // window's current top-left corner, so x and y have to be right here.
    request.width = 100;
    request.height = 100;
    request.parent = win::getParent(handle());
    const win::WindowHandle palette = win::createWindow(request);
    if (palette == win::WindowHandle::None) {
        // Nothing else is made without the window; what step 2 made goes too.
        freeDrawingObjects();
        win::unregisterClass(PaletteClassName);
        return false;
    }
    m_Palette.subclassWindow(palette);

    // 5. Sizes and place.
    layoutPalette();

    // 6. One tooltip tool per cell.
    win::CreateWindowRequest tip;
    tip.className = win::TooltipClassName;
    tip.style = win::WsPopup;
    tip.parent = palette;
    m_Tooltip = win::createWindow(tip);
    if (m_Tooltip != win::WindowHandle::None) {
        for (int i = 0; i < m_ColorCount; ++i) {
            win::ToolInfo tool;
            tool.window = palette;
            // Tool ids start at 1, so cell 0 has id 1.
            tool.id = static_cast<std::uintptr_t>(i) + 1;
            const int row = i / m_Columns, column = i % m_Columns;
            tool.rect = {m_GridRect.left + column * m_CellWidth, m_GridRect.top + row * m_CellHeight,
                         m_GridRect.left + (column + 1) * m_CellWidth, m_GridRect.top + (row + 1) * m_CellHeight};
            tool.text = PaletteColors[static_cast<std::size_t>(i)].name;
            win::sendMessage(m_Tooltip, win::TtmAddTool, 0, reinterpret_cast<win::LParam>(&tool));
        }
    }

    // 7. The item that matches the colour.
    if (m_Color == AutomaticColor && !m_AutomaticText.empty())
        m_InitialIndex = PaletteAutomatic;
    else {
        // The first equal entry wins. A colour that is not in the table marks the more-colours
        // item instead, provided that item has a text and is therefore shown.
        for (int i = 0; i < m_ColorCount; ++i)
            if (PaletteColors[static_cast<std::size_t>(i)].color == m_Color) {
                m_InitialIndex = i;
                break;
            }
        if (m_InitialIndex == PaletteNone && !m_MoreColorsText.empty())
            m_InitialIndex = PaletteMoreColors;
    }

    // 8. Shown without taking the activation, painted at once.
    win::showWindow(palette, win::SwShowNa);
    win::Message message;
    // A paint message keeps coming back while any part of the window is invalid. It ends here
    // because paintPalette goes through beginPaint, which validates the window.
    while (win::peekMessage(message, palette, win::WmPaint, win::WmPaint, win::PmRemove))
        win::dispatchMessage(message);

    // 9. The palette's own loop, for as long as it holds the mouse.
    win::setCapture(palette);
    // Capture is the loop's only running condition. Choosing and cancelling both work by releasing
    // it, and if another window takes it the loop ends as well, with m_Chosen still false.
    while (win::getCapture() == palette) {
        // A quit message met here belongs to the loop outside, so it is posted again for that loop
        // to find. The palette closes as if cancelled.
        if (!win::getMessage(message)) {
            win::postQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // The loop handles mouse messages itself and does not dispatch them, so the tooltip learns
        // of pointer movement only through this relay.
        if (m_Tooltip != win::WindowHandle::None)
            win::sendMessage(m_Tooltip, win::TtmRelayEvent, 0, reinterpret_cast<win::LParam>(&message));
        switch (message.message) {
        case win::WmKeyDown:
            onKeyDown(static_cast<std::uint32_t>(message.wParam));
            break;
        case win::WmKeyUp:
            break;
        case win::WmMouseMove: {
            // While the palette holds the capture, mouse positions arrive in its client
            // coordinates, the same ones the item rectangles use. Positions outside the window are
            // reported too and give PaletteNone.
            const int index = hitTest({win::xOf(message.lParam), win::yOf(message.lParam)});
            if (index != m_HotIndex)
                changeSelection(index);
            break;
        }
        case win::WmLButtonUp: {
            const int index = hitTest({win::xOf(message.lParam), win::yOf(message.lParam)});
            // The button may come up over an item that no move message has reported yet. Step 11
            // reads m_HotIndex and m_PickedColor, so they must be brought up to date before the
            // loop ends.
            if (index != m_HotIndex)
                changeSelection(index);
            win::releaseCapture();
            m_Chosen = index != PaletteNone;
            break;
        }
        case win::WmRButtonDown:
            win::releaseCapture();
            m_Chosen = false;
            break;
        // Messages for other windows also pass through this loop, as getMessage is not limited to
        // the palette; dispatching them keeps those windows painting and working.
        default:
            win::dispatchMessage(message);
            break;
        }
    }

    // 10. The windows go.
    win::releaseCapture();
    if (m_Tooltip != win::WindowHandle::None)
        win::destroyWindow(m_Tooltip);
    m_Tooltip = win::WindowHandle::None;
    win::destroyWindow(palette);
    m_Palette.unsubclassWindow();

    // 11. The result.
    if (m_Chosen) {
        // Cells and the automatic item already left their colour in m_PickedColor. The
        // more-colours item has none of its own, so the colour dialog supplies it, after the
        // palette window is gone.
        if (m_HotIndex != PaletteMoreColors)
            m_Color = m_PickedColor;
        else {
            win::WindowHandle owner = handle();
            if (owner == win::WindowHandle::None)
                owner = win::getActiveWindow();
            win::ColorDialog dialog(m_Color, win::CcFullOpen | win::CcAnyColor, owner);
            if (dialog.doModal(owner) == win::IdOk)
                m_Color = dialog.color();
            else
                m_Chosen = false;
        }
    }

    // 12.
    freeDrawingObjects();
    // The class can be removed only when no window of it is left, so this follows the destruction
    // of the palette.
    win::unregisterClass(PaletteClassName);
    return m_Chosen;
}

// Computes the three item areas first from zero, then shifts them inside the margins, and finally
// moves the window. hitTest, drawItem and the tooltips all read the rectangles stored here, so
// this must run before any of them.
void CColorButton::layoutPalette()
{
    const win::WindowHandle palette = m_Palette.handle();

    // 1. The larger of the two texts, plus 10 each way.
    win::Size text{0, 0};
    if (!m_AutomaticText.empty() || !m_MoreColorsText.empty()) {
        const win::DcHandle dc = win::getDC(palette);
        const auto oldFont = win::selectFont(dc, m_Font);
        for (const std::wstring* t : {&m_AutomaticText, &m_MoreColorsText})
            if (!t->empty()) {
                const auto extent = win::getTextExtent(dc, *t).value_or(win::Size{});
                text.cx = std::max(text.cx, extent.cx);
                text.cy = std::max(text.cy, extent.cy);
            }
        win::selectFont(dc, oldFont);
        win::releaseDC(palette, dc);
        // drawItem leaves a border of 2 + 3 = 5 pixels on each side of a text item, and these 10
        // pixels make room for it.
        text.cx += 10;
        text.cy += 10;
    }

    // 2.-3. The grid between the two text items.
    m_Rows = (m_ColorCount + m_Columns - 1) / m_Columns;
    const int gridWidth = m_Columns * m_CellWidth;
    const int width = std::max(gridWidth, text.cx);
    m_AutomaticRect = {0, 0, width, m_AutomaticText.empty() ? 0 : text.cy};
    // The grid is centred when a text is wider than it. With a width of 180 and a grid of 144, it
    // runs from 18 to 162.
    m_GridRect = {(width - gridWidth) / 2, m_AutomaticRect.bottom, (width - gridWidth) / 2 + gridWidth,
                  m_AutomaticRect.bottom + m_Rows * m_CellHeight};
    m_MoreColorsRect = {0, m_GridRect.bottom, width, m_GridRect.bottom + (m_MoreColorsText.empty() ? 0 : text.cy)};

    // 4. The window's size, and the rectangles inside its margins.
    const win::Rect current = win::getWindowRect(palette).value_or(win::Rect{});
    win::Rect window{current.left, current.top, current.left + width + m_Margins.left + m_Margins.right,
                     current.top + m_MoreColorsRect.bottom + m_Margins.top + m_Margins.bottom};
    m_AutomaticRect = offset(m_AutomaticRect, m_Margins.left, m_Margins.top);
    m_GridRect = offset(m_GridRect, m_Margins.left, m_Margins.top);
    m_MoreColorsRect = offset(m_MoreColorsRect, m_Margins.left, m_Margins.top);

    // 5. The work area of the button's monitor, looked up as an older
    //    system may lack the functions; else the whole screen.
    win::Rect work{0, 0, win::getSystemMetrics(win::SmCxScreen), win::getSystemMetrics(win::SmCyScreen)};
    if (const auto user32 = win::getModuleHandle(L"USER32.DLL")) {
        const auto monitorFromWindow =
            reinterpret_cast<win::MonitorFromWindowProc>(win::getProcAddress(user32, "MonitorFromWindow"));
        const auto getMonitorInfo =
            reinterpret_cast<win::GetMonitorInfoAProc>(win::getProcAddress(user32, "GetMonitorInfoA"));
        if (monitorFromWindow && getMonitorInfo) {
            win::MonitorInfo info;
            const auto monitor = monitorFromWindow(handle(), win::MonitorDefaultToNearest);
            // If the lookup or the query fails, the work area stays the whole primary screen.
            if (monitor != win::MonitorHandle::None && getMonitorInfo(monitor, &info))
                work = info.work;
        }
    }

    // 6. Kept inside it: shifted left or right, or opened above the button.
    if (window.right > work.right)
        window = offset(window, work.right - window.right, 0);
    // Checked after the right edge, so when the palette is wider than the work area its left side
    // is the one that stays visible.
    if (window.left < work.left)
        window = offset(window, work.left - window.left, 0);
    if (window.bottom > work.bottom) {
        const win::Rect button = win::getWindowRect(handle()).value_or(win::Rect{});
        // Puts the palette's lower edge on the button's upper edge. With the button from 980 to
        // 1003, a palette 124 high and a work area ending at 1040, the window would reach 1127;
        // the shift of -147 places it from 856 to 980.
        window = offset(window, 0, button.top - window.bottom);
    }

    // 7.
    win::moveWindow(palette, window.left, window.top, window.width(), window.height());
    win::invalidateRect(palette, nullptr, true);
}

// Takes a point in the palette's client coordinates. A text item that is not shown has a rectangle
// of zero height, so it can never be hit and needs no test of its text.
int CColorButton::hitTest(win::Point p) const
{
    if (contains(m_MoreColorsRect, p))
        return PaletteMoreColors;
    if (contains(m_AutomaticRect, p))
        return PaletteAutomatic;
    if (!contains(m_GridRect, p))
        return PaletteNone;
    const int row = (p.y - m_GridRect.top) / m_CellHeight;
    const int column = (p.x - m_GridRect.left) / m_CellWidth;
    const int index = row * m_Columns + column;
    // The index test matters for a last row that is not full: its empty places lie inside the grid
    // but have no colour. With 8 columns, row 1 and column 2 give index 10.
    if (row < m_Rows && column >= 0 && column < m_Columns && index < m_ColorCount)
        return index;
    return PaletteNone;
}

// Moves the hot mark to another item and records that item's colour in m_PickedColor. m_Color
// itself is left alone until showPalette has ended its loop, so moving about the palette commits
// nothing.
void CColorButton::changeSelection(int index)
{
    if (m_HotIndex >= PaletteAutomatic && m_HotIndex != PaletteNone && m_HotIndex < m_ColorCount) {
        const int old = m_HotIndex;
        // Cleared before the redraw, because drawItem compares with m_HotIndex to choose the look.
        // With the old value still in place the item would be painted as selected again.
        m_HotIndex = PaletteNone;
        redrawItem(old);
    }
    if (index >= m_ColorCount)
        index = PaletteMoreColors;
    m_HotIndex = index;
    redrawItem(index);
    if (index == PaletteAutomatic)
        m_PickedColor = AutomaticColor;
    else if (index >= 0)
        m_PickedColor = PaletteColors[static_cast<std::size_t>(index)].color;
}

// Return, space and escape release the capture and so end showPalette's loop; arrow keys only move
// the hot item. The result is true just for the keys that close the palette.
bool CColorButton::onKeyDown(std::uint32_t key)
{
    switch (key) {
    case win::VkReturn:
    case win::VkSpace:
        if (m_HotIndex == PaletteNone)
            m_PickedColor = m_Color;
        win::releaseCapture();
        // Confirming with no hot item counts as no choice, the same as escape.
        m_Chosen = m_HotIndex != PaletteNone;
        return true;
    case win::VkEscape:
        m_PickedColor = m_Color;
        win::releaseCapture();
        m_Chosen = false;
        return true;
    default:
        break;
    }
    int step = 0;
    switch (key) {
    case win::VkLeft: step = -1; break;
    case win::VkUp: step = -8; break;
    case win::VkRight: step = 1; break;
    case win::VkDown: step = 8; break;
    default: return false;
    }
    // The direction is remembered apart from the step size, since it also decides which way to go
    // on past the text items.
    const bool backwards = step < 1;
    const int last = m_ColorCount - 1;
    int target;
    if (m_HotIndex == PaletteNone)
        target = backwards ? PaletteMoreColors : PaletteAutomatic;
    else if (m_HotIndex == PaletteAutomatic)
        target = backwards ? PaletteMoreColors : 0;
    else if (m_HotIndex == PaletteMoreColors)
        target = backwards ? last : PaletteAutomatic;
    else {
        // Moving off either end of the grid leads to a text item, whatever the column. With 40
        // colours, Up from cell 3 gives -5 and so the automatic item; Down from cell 35 gives 43
        // and so the more-colours item.
        target = m_HotIndex + step;
        if (target < 0)
            target = PaletteAutomatic;
        else if (target >= m_ColorCount)
            target = PaletteMoreColors;
    }
    // Items without a text are stepped over; at most two can be missing.
    for (int guard = 0; guard < 2; ++guard) {
        // With both texts missing the selection wraps around the grid in two passes: Right from
        // cell 39 aims at more colours, then automatic, then cell 0. Left from cell 0 ends at cell
        // 39 in the same way.
        if (target == PaletteAutomatic && m_AutomaticText.empty())
            target = backwards ? PaletteMoreColors : 0;
        else if (target == PaletteMoreColors && m_MoreColorsText.empty())
            target = backwards ? last : PaletteAutomatic;
        else
            break;
    }
    changeSelection(target);
    return false;
}

// Draws the frame and then every shown item over it, so the items' own backgrounds end up on top.
// beginPaint and endPaint must enclose all of it.
void CColorButton::paintPalette()
{
    const win::WindowHandle palette = m_Palette.handle();
    win::PaintStruct ps;
    const win::DcHandle dc = win::beginPaint(palette, ps);
    win::Rect client = win::getClientRect(palette).value_or(win::Rect{});
    if (m_FlatMenus) {
        const auto pen = win::createPen(win::PsSolid, 1, win::getSysColor(win::ColorGrayText));
        const auto oldPen = win::selectPen(dc, pen);
        win::rectangle(dc, client.left, client.top, client.right, client.bottom); // the DC's own brush
        win::selectPen(dc, oldPen);
        win::deletePen(pen);
    } else {
        // The class's background (COLOR_MENU + 1) under the edge; the layer
        // erases nothing by class, so it is filled here.
        win::fillRect(dc, client, win::getSysColorBrush(win::ColorMenu));
        win::drawEdge(dc, client, win::EdgeRaised, win::BfRect);
    }
    if (!m_AutomaticText.empty())
        drawItem(dc, PaletteAutomatic);
    for (int i = 0; i < m_ColorCount; ++i)
        drawItem(dc, i);
    if (!m_MoreColorsText.empty())
        drawItem(dc, PaletteMoreColors);
    win::endPaint(palette, ps);
}

// Draws one item at once through the window's own device context, without waiting for a paint
// message. Nothing happens for PaletteNone, for a text item without text or when there is no
// palette window.
void CColorButton::redrawItem(int index)
{
    const win::WindowHandle palette = m_Palette.handle();
    if (palette == win::WindowHandle::None || index == PaletteNone)
        return;
    if ((index == PaletteAutomatic && m_AutomaticText.empty()) || (index == PaletteMoreColors && m_MoreColorsText.empty()))
        return;
    const win::DcHandle dc = win::getDC(palette);
    drawItem(dc, index);
    win::releaseDC(palette, dc);
}

// Paints one item completely, background included, so it can be used both for a full paint and to
// replace an earlier look of the same item.
void CColorButton::drawItem(win::DcHandle dc, int index)
{
    win::Rect r;
    // Border widths in pixels: outer is a gap in the menu colour around the highlight frame, and
    // inner is the frame plus the space inside it.
    int outer = 0, inner = 2;
    const bool text = index == PaletteAutomatic || index == PaletteMoreColors;
    if (index == PaletteMoreColors) {
        r = m_MoreColorsRect;
        outer = 2;
        inner = 3;
    } else if (index == PaletteAutomatic) {
        r = m_AutomaticRect;
        outer = 2;
        inner = 3;
    } else {
        const int row = index / m_Columns, column = index % m_Columns;
        r = {m_GridRect.left + column * m_CellWidth, m_GridRect.top + row * m_CellHeight,
             m_GridRect.left + (column + 1) * m_CellWidth, m_GridRect.top + (row + 1) * m_CellHeight};
    }

    bool selected = false;
    win::ColorRef background = m_MenuBackground;
    win::ColorRef textColour = m_MenuText;
    // The hot look is tested first, so it wins when the hot item is also the one that matches the
    // current colour.
    if (index == m_HotIndex) {
        selected = true;
        background = m_SelectionBackground;
        textColour = m_HighlightText;
    } else if (index == m_InitialIndex) {
        selected = true;
        background = m_InitialBackground;
    }

    win::PaletteHandle oldPalette = win::PaletteHandle::None;
    // Only colour cells on a palette-based display need the logical palette; on other devices the
    // colours are drawn directly.
    const bool paletteDevice =
        !text && (win::getDeviceCaps(dc, win::RasterCaps) & win::RcPalette) != 0 && m_LogicalPalette != win::PaletteHandle::None;
    if (paletteDevice) {
        oldPalette = win::selectPalette(dc, m_LogicalPalette, false);
        win::realizePalette(dc);
    }

    if (selected) {
        if (outer != 0) {
            fillSolid(dc, r, m_MenuBackground);
            r = inflated(r, -outer, -outer);
        }
        fillSolid(dc, r, m_Highlight);
        r = inflated(r, -1, -1);
        fillSolid(dc, r, background);
        // Both branches end with the same rectangle, so the content does not shift when the
        // selection moves. A text item loses 2 + 1 + 2 = 5 pixels a side here and 2 + 3 in the
        // other branch; a cell loses 2 in both.
        r = inflated(r, -(inner - 1), -(inner - 1));
    } else {
        fillSolid(dc, r, m_MenuBackground);
        r = inflated(r, -(outer + inner), -(outer + inner));
    }

    if (text) {
        const auto oldFont = win::selectFont(dc, m_Font);
        const auto oldColour = win::setTextColor(dc, textColour);
        const int oldMode = win::setBkMode(dc, win::Transparent);
        win::drawText(dc, index == PaletteAutomatic ? m_AutomaticText : m_MoreColorsText, r,
                      win::DtCenter | win::DtVCenter | win::DtSingleLine);
        win::setBkMode(dc, oldMode);
        win::setTextColor(dc, oldColour);
        win::selectFont(dc, oldFont);
    } else {
        // The shadow colour fills the whole swatch first; the colour then covers all but one pixel
        // at each side, which leaves a thin frame.
        win::fillRect(dc, r, win::getSysColorBrush(win::ColorBtnShadow));
        r = inflated(r, -1, -1);
        fillSolid(dc, r, PaletteColors[static_cast<std::size_t>(index)].color);
    }

    // Selected back so that the logical palette is free when freeDrawingObjects deletes it.
    if (paletteDevice)
        win::selectPalette(dc, oldPalette, false);
}
