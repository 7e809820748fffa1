/*
 * Implements the button, static, edit and tooltip controls as window procedures over one table of
 * per-window state. Each procedure first offers a message to common, which handles the font and
 * drops the state at the window's end, then acts on its own messages and leaves the rest to
 * defWindowProc. Input changes the state and invalidates the window; the look is drawn later, in
 * WmPaint, through a ControlPaint that asks the parent for colours. An edit's text is not in the
 * state but with the default window procedure. g_lock guards the table and the tooltips' tool
 * lists, and it is not recursive.
 */
#include "win/Controls.h"

#include "win/DialogManager.h"
#include "win/Input.h"
#include "win/MessageQueue.h"
#include "win/GdiInternal.h"
#include "win/Paint.h"
#include "win/System.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

namespace {

// What a control remembers between messages. One structure serves all four classes, and each uses
// only its part. The two atomics may be touched from other threads; the plain fields of buttons
// and edits have no lock and rely on the window's messages being handled one at a time.
struct ControlState {
    bool checked = false;
    bool pushed = false; // the mouse or Space holds it down
    bool focus = false;
    bool hot = false;
    std::size_t anchor = 0; // edit selection: anchor and caret
    std::size_t caret = 0;
    int scroll = 0; // edit: pixels of text scrolled out on the left
    std::atomic<int> lookPaints{0}; // read from other threads
    std::vector<ToolInfo> tools;
    std::ptrdiff_t currentTool = -1;
    bool active = true;
    std::atomic<FontHandle> font{FontHandle::None}; // as WM_SETFONT gave it; the sender keeps it
};

std::mutex g_lock;
std::map<WindowHandle, std::shared_ptr<ControlState>> g_states;

// Makes the state at the first request, so no creation message is needed. Callers get shared
// ownership: a handler that sends a message to the parent can go on using its state even if the
// window is destroyed meanwhile. It takes g_lock, so it must not be called with that lock held.
std::shared_ptr<ControlState> state(WindowHandle w)
{
    std::lock_guard guard(g_lock);
    auto& s = g_states[w];
    if (!s)
        s = std::make_shared<ControlState>();
    return s;
}

void forget(WindowHandle w)
{
    std::lock_guard guard(g_lock);
    g_states.erase(w);
}

// The low four bits mean a button type only for the Button class; another class uses the same bits
// for its own styles.
std::uint32_t type(WindowHandle w) { return windowStyle(w) & BsTypeMask; }
WindowHandle parentOf(WindowHandle w) { return getParent(w); }

// Packs the control's id in the low half and the code in the high half: EnChange from control 5
// gives 0x03000005. It is sent, not posted, so the parent's handler has run by the time this
// returns, and it may have changed or destroyed the control.
void notifyCommand(WindowHandle w, std::uint32_t code)
{
    sendMessage(parentOf(w), WmCommand, makeWParam(static_cast<std::uint32_t>(getDlgCtrlId(w)), code),
                static_cast<LParam>(w));
}

// Common handling: the state goes with the window, and the font it draws in.
bool common(WindowHandle w, std::uint32_t m, WParam wp, LParam lp, LResult& result)
{
    // Runs before the class's own switch. A call to state for this window after this point would
    // put a fresh entry in the table with nothing left to remove it.
    if (m == WmNcDestroy) {
        forget(w);
        result = 0;
        return true;
    }
    if (m == WmSetFont) {
        state(w)->font = static_cast<FontHandle>(static_cast<std::uintptr_t>(wp));
        if (lp)
            invalidateWindow(w);
        result = 0;
        return true;
    }
    if (m == WmGetFont) {
        result = static_cast<LResult>(state(w)->font.load());
        return true;
    }
    return false;
}

// Buttons.

bool isRadio(WindowHandle w) { return type(w) == BsRadioButton || type(w) == BsAutoRadioButton; }
bool isCheck(WindowHandle w) { return type(w) == BsCheckBox || type(w) == BsAutoCheckBox; }
bool isPush(WindowHandle w) { return type(w) == BsPushButton || type(w) == BsDefPushButton; }

void setChecked(WindowHandle w, bool checked)
{
    // Repaints only on a real change and tells nobody; it is click that notifies the parent. That
    // keeps BmSetCheck from looking like the user's choice.
    auto s = state(w);
    if (s->checked != checked) {
        s->checked = checked;
        invalidateWindow(w);
    }
}

void click(WindowHandle w)
{
    // The mouse, Space and BmClick all end here. The automatic types change their mark before the
    // parent hears of the click, so its handler reads the new value; the plain check box and radio
    // button only notify and leave the mark to the parent.
    if (!isWindowEnabled(w))
        return;
    if (type(w) == BsAutoCheckBox)
        setChecked(w, !state(w)->checked);
    else if (type(w) == BsAutoRadioButton) {
        // One choice per group: the other automatic radio buttons clear.
        const WindowHandle parent = parentOf(w);
        // The class is checked as well as the type, since a static or an edit in the group can
        // carry the same low style bits. The others are cleared by message, which sends no
        // command, so the parent hears one click and not one for each button.
        for (auto other : dlgGroupOf(parent, w))
            if (other != w && type(other) == BsAutoRadioButton && className(other) == std::wstring(L"Button"))
                sendMessage(other, BmSetCheck, BstUnchecked);
        setChecked(w, true);
    }
    notifyCommand(w, BnClicked);
}

void setPushed(WindowHandle w, bool pushed)
{
    auto s = state(w);
    if (s->pushed != pushed) {
        s->pushed = pushed;
        invalidateWindow(w);
    }
}

// Painting. A control paints through a paint DC of its own; a colour request
// hands the parent that DC set to the system window colours, and the brush
// the parent answers paints the ground (the system's, as the default window
// procedure's, when the parent answers none).
class ControlPaint {
public:
    // Opens the paint and prepares the DC: text leaves the ground behind it alone, and the
    // control's font is selected before anything is measured or drawn. Create one only while
    // handling WmPaint, and only one per paint, since its end closes the paint.
    explicit ControlPaint(WindowHandle w) : window_(w)
    {
        dc_ = beginPaint(w, paint_);
        client_ = getClientRect(w).value_or(Rect{});
        setBkMode(dc_, Transparent);
        // The font set by WM_SETFONT, else the DC's own (the default GUI font).
        const FontHandle font = state(w)->font;
        if (font != FontHandle::None)
            selectFont(dc_, font);
    }
    ~ControlPaint()
    {
        if (dc_ != DcHandle::None)
            endPaint(window_, paint_);
        // Done even when beginPaint gave no DC, so that the window does not stay marked as needing
        // paint.
        validateWindow(window_);
    }
    ControlPaint(const ControlPaint&) = delete;
    ControlPaint& operator=(const ControlPaint&) = delete;

    DcHandle dc() const { return dc_; }
    const Rect& client() const { return client_; }

    // Returns the brush for the ground, and leaves in the DC whatever text colour the parent set.
    // Callers depend on that second effect, so a text colour of their own has to be set after this
    // call, which starts by resetting both colours.
    BrushHandle askColour(std::uint32_t message, int fallback)
    {
        setTextColor(dc_, getSysColor(ColorWindowText));
        setBkColor(dc_, getSysColor(ColorWindow));
        const LResult answer =
            sendMessage(parentOf(window_), message, static_cast<WParam>(dc_), static_cast<LParam>(window_));
        const auto brush = static_cast<BrushHandle>(static_cast<std::uintptr_t>(answer));
        // The parent's answer is only a number. Zero, or a brush that has been deleted, falls back
        // to the system brush the caller named.
        if (answer == 0 || !detail::brushLive(brush))
            return getSysColorBrush(fallback);
        return brush;
    }

    void text(Rect r, std::uint32_t flags)
    {
        const std::wstring t = getWindowText(window_);
        if (!t.empty())
            drawText(dc_, t, r, flags);
    }

private:
    WindowHandle window_;
    PaintStruct paint_;
    DcHandle dc_ = DcHandle::None;
    Rect client_;
};

// The push button's system look: face, raised edge (sunken while pushed),
// a frame for the default one, centred text, the focus rectangle.
void paintPushLook(WindowHandle w, ControlPaint& p, const ControlState& s)
{
    Rect r = p.client();
    const DcHandle dc = p.dc();
    fillRect(dc, r, getSysColorBrush(ColorBtnFace));
    if (type(w) == BsDefPushButton) {
        frameRect(dc, r, getSysColorBrush(ColorWindowFrame));
        // The default button's frame takes one pixel on each side, so the edge, text and focus
        // rectangle all move in by one.
        r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // BfAdjust shrinks r to the inside of the edge; the text and focus rectangles below are built
    // from that smaller area.
    drawEdge(dc, r, s.pushed ? EdgeSunken : EdgeRaised, BfRect | BfAdjust);
    setTextColor(dc, getSysColor(isWindowEnabled(w) ? ColorBtnText : ColorGrayText));
    // While pushed, the text's rectangle moves one pixel right and down as a whole, so the text
    // seems to sink without changing its layout.
    Rect text = r;
    if (s.pushed)
        text = Rect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    p.text(text, DtCenter | DtVCenter | DtSingleLine);
    if (s.focus)
        drawFocusRect(dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
}

// Check boxes and radio buttons: the ground in the parent's brush, a 13-pixel
// box (a round one for a radio button) with its mark, the text in the DC's colour.
void paintChoiceLook(WindowHandle w, ControlPaint& p, BrushHandle ground, bool checked, bool radio)
{
    const DcHandle dc = p.dc();
    const Rect c = p.client();
    fillRect(dc, c, ground);
    constexpr int Box = 13;
    // Centres the box in the height: 20 pixels leave 7, so it starts 3 below the top and ends at
    // 16.
    const int top = c.top + (c.height() - Box) / 2;
    const Rect box{c.left, top, c.left + Box, top + Box};
    // The colour the parent chose in answer to askColour; it is used for the text below unless the
    // control is disabled.
    const ColorRef textColour = getTextColor(dc);
    const BrushHandle window = getSysColorBrush(isWindowEnabled(w) ? ColorWindow : ColorBtnFace);
    const BrushHandle mark = getSysColorBrush(isWindowEnabled(w) ? ColorWindowText : ColorGrayText);
    if (radio) {
        const BrushHandle oldBrush = selectBrush(dc, window);
        const PenHandle oldPen = selectPen(dc, getStockPen(BlackPen));
        // The round box is an octagon: each corner of the 13-pixel square is cut by 4 pixels,
        // leaving straight sides of 5. Its mark is a 5-pixel square, a check box's one of 7.
        polygon(dc, {{box.left + 4, box.top}, {box.right - 4, box.top}, {box.right, box.top + 4},
                     {box.right, box.bottom - 4}, {box.right - 4, box.bottom}, {box.left + 4, box.bottom},
                     {box.left, box.bottom - 4}, {box.left, box.top + 4}});
        if (checked)
            fillRect(dc, Rect{box.left + 4, box.top + 4, box.right - 4, box.bottom - 4}, mark);
        // The DC gets its old pen and brush back before the text is drawn, so nothing of this
        // shape stays selected.
        selectPen(dc, oldPen);
        selectBrush(dc, oldBrush);
    } else {
        fillRect(dc, box, window);
        frameRect(dc, box, getSysColorBrush(ColorBtnShadow));
        if (checked)
            fillRect(dc, Rect{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, mark);
    }
    setTextColor(dc, isWindowEnabled(w) ? textColour : getSysColor(ColorGrayText));
    p.text(Rect{box.right + 4, c.top, c.right, c.bottom}, DtLeft | DtVCenter | DtSingleLine);
}

// The group box: an etched frame whose top runs through the middle of the
// text line, broken where the text sits, 8 pixels in from the left.
void paintGroupLook(WindowHandle w, ControlPaint& p, BrushHandle ground)
{
    const DcHandle dc = p.dc();
    const Rect c = p.client();
    fillRect(dc, c, ground);
    const int lineHeight = getTextMetrics(dc).value_or(TextMetrics{}).height;
    // Half a line down: with a line height of 16 the frame's top runs at 8, level with the middle
    // of the text.
    Rect frame{c.left, c.top + lineHeight / 2, c.right, c.bottom};
    drawEdge(dc, frame, EdgeEtched, BfRect);
    const std::wstring text = getWindowText(w);
    if (text.empty())
        return;
    constexpr int TextLeft = 8, Gap = 2;
    const int width = getTextExtent(dc, text).value_or(Size{}).cx;
    // The gap ends 2 pixels after the text but stays off the frame's right side: a 40-pixel text
    // in a client 100 wide gives min(99, 50) = 50, and the ground is cleared from 6 to 50.
    const int right = std::min(c.right - 1, c.left + TextLeft + width + Gap);
    // Has to follow drawEdge: it wipes the piece of the top line where the text goes.
    fillRect(dc, Rect{c.left + TextLeft - Gap, c.top, right, c.top + lineHeight}, ground);
    p.text(Rect{c.left + TextLeft, c.top, right, c.top + lineHeight}, DtLeft | DtSingleLine);
}

void paintButton(WindowHandle w)
{
    // Picks one of three ways to paint. An owner-drawn button leaves everything to the parent, a
    // push button asks it stage by stage, and the other types draw the system look on the parent's
    // ground. A type number matching none of the tests ends up as a group box.
    auto s = state(w);
    ControlPaint p(w);
    const WindowHandle parent = parentOf(w);
    const auto id = static_cast<std::uint32_t>(getDlgCtrlId(w));
    const Rect client = p.client();
    const bool enabled = isWindowEnabled(w);
    if (type(w) == BsOwnerDraw) {
        DrawItemStruct item;
        item.ctlType = OdtButton;
        item.ctlId = id;
        item.itemAction = OdaDrawEntire;
        item.itemState = (s->pushed ? OdsSelected : 0) | (s->focus ? OdsFocus : 0) | (enabled ? 0 : OdsDisabled);
        item.item = w;
        item.dc = p.dc();
        item.rect = client;
        sendMessage(parent, WmDrawItem, id, reinterpret_cast<LParam>(&item));
    } else if (isPush(w)) {
        CustomDrawInfo draw;
        draw.header = {w, id, NmCustomDraw};
        draw.dc = p.dc();
        draw.rect = client;
        // The bits add up: an enabled default button under the mouse with the focus gives 0x40 |
        // 0x10 | 0x20 = 0x70.
        draw.itemState = (s->hot ? CdisHot : 0) | (s->pushed ? CdisSelected : 0) | (s->focus ? CdisFocus : 0) |
                         (enabled ? 0 : CdisDisabled) | (type(w) == BsDefPushButton ? CdisDefault : 0);
        draw.drawStage = CddsPreErase;
        // The same structure goes out for each stage with only drawStage changed. The parent's
        // answer to one stage decides whether the matching later one is sent: post-erase needs
        // CdrfNotifyPostErase here, and post-paint needs CdrfNotifyPostPaint at the pre-paint
        // stage.
        const LResult erase = sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        if (erase & CdrfNotifyPostErase) {
            draw.drawStage = CddsPostErase;
            sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        }
        draw.drawStage = CddsPrePaint;
        const LResult paint = sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        // With CdrfSkipDefault the parent has drawn the button itself: no system look, no count in
        // lookPaints and no post-paint stage, even if it asked for one.
        if (!(paint & CdrfSkipDefault)) {
            // The brush is not used, because the face is drawn in the system colour; the call is
            // made so that the parent gets its colour request. paintPushLook then sets the text
            // colour anew.
            p.askColour(WmCtlColorBtn, ColorBtnFace);
            paintPushLook(w, p, *s);
            ++s->lookPaints;
            if (paint & CdrfNotifyPostPaint) {
                draw.drawStage = CddsPostPaint;
                sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
            }
        }
    } else {
        // Check boxes, radio buttons and group boxes paint their ground with the parent's brush.
        const BrushHandle ground = p.askColour(WmCtlColorStatic, ColorBtnFace);
        if (isCheck(w) || isRadio(w))
            paintChoiceLook(w, p, ground, s->checked, isRadio(w));
        else
            paintGroupLook(w, p, ground);
        ++s->lookPaints;
    }
}

LResult buttonProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, wp, lp, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        if (type(w) == BsDefPushButton)
            return DlgcButton | DlgcDefPushButton;
        // An owner-drawn button answers as a push button that is not the default one, as its type
        // bits have no room for both.
        if (type(w) == BsPushButton || type(w) == BsOwnerDraw)
            return DlgcButton | DlgcUndefPushButton;
        if (isRadio(w))
            return DlgcButton | DlgcRadioButton;
        if (type(w) == BsGroupBox)
            return DlgcStatic;
        return DlgcButton;
    case WmLButtonDown:
        if (type(w) == BsGroupBox)
            return 0;
        // Capture brings the button-up here even when the mouse is released outside the window;
        // without it the button would stay pushed.
        setCapture(w);
        setFocus(w);
        setPushed(w, true);
        return 0;
    case WmLButtonUp: {
        // Both are read before the next lines clear them. A lost focus has already reset pushed,
        // so a press interrupted that way ends without a click.
        const bool wasPushed = state(w)->pushed;
        const bool captured = getCapture() == w;
        setPushed(w, false);
        if (captured)
            releaseCapture();
        const Rect client = getClientRect(w).value_or(Rect{});
        const int x = xOf(lp), y = yOf(lp);
        // The release counts only inside the client area: in one 60 wide, x = 59 clicks and 60
        // does not. Dragging off to the left gives a negative x, which the signed xOf keeps
        // negative. The click comes last, when look and capture are already settled, since the
        // parent's handler may do anything.
        if (wasPushed && captured && x >= 0 && y >= 0 && x < client.right && y < client.bottom)
            click(w);
        return 0;
    }
    case WmMouseMove:
        if (!state(w)->hot) {
            state(w)->hot = true;
            // Asked for on the first move only, because a leave request is used up by the one
            // message it brings. WmMouseLeave clears hot, so the next move asks again.
            trackMouseEvent(w, TmeLeave);
            invalidateWindow(w);
        }
        return 0;
    case WmMouseLeave:
        state(w)->hot = false;
        invalidateWindow(w);
        return 0;
    case WmKeyDown:
        if (wp == VkSpace)
            setPushed(w, true);
        return 0;
    case WmKeyUp:
        // Space clicks on release, and only if it was pressed while this button had the focus. Key
        // repeat does no harm, since setPushed ignores a state it already has.
        if (wp == VkSpace && state(w)->pushed) {
            setPushed(w, false);
            click(w);
        }
        return 0;
    case WmSetFocus:
    case WmKillFocus:
        state(w)->focus = m == WmSetFocus;
        // Losing the focus drops a press in progress, so the key or mouse release that follows
        // does not click.
        if (m == WmKillFocus)
            setPushed(w, false);
        invalidateWindow(w);
        return 0;
    case WmEnable:
        invalidateWindow(w);
        return 0;
    case BmClick:
        click(w);
        return 0;
    case BmGetCheck:
        return (isCheck(w) || isRadio(w)) && state(w)->checked ? BstChecked : BstUnchecked;
    case BmSetCheck:
        // Only BstChecked sets the mark; any other value clears it. The rest of a radio group is
        // left alone, which click takes care of.
        if (isCheck(w) || isRadio(w))
            setChecked(w, wp == BstChecked);
        return 0;
    case BmGetState: {
        auto s = state(w);
        return (s->checked ? static_cast<LResult>(BstChecked) : 0) | (s->pushed ? BstPushed : 0) |
               (s->focus ? BstFocus : 0);
    }
    case BmSetState:
        setPushed(w, wp != 0);
        return 0;
    case BmSetStyle:
        // Replaces the low half of the style, where the button type lives, and keeps the window's
        // general bits above it: 0x50010000 with wParam 1 becomes 0x50010001.
        setWindowStyle(w, (windowStyle(w) & ~0xFFFFu) | static_cast<std::uint32_t>(wp & 0xFFFF));
        if (lp)
            invalidateWindow(w);
        return 0;
    case WmPaint:
        paintButton(w);
        return 0;
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

// Statics.

LResult staticProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, wp, lp, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        return DlgcStatic;
    case WmLButtonDown:
        if (windowStyle(w) & SsNotify)
            notifyCommand(w, 0); // STN_CLICKED
        return 0;
    case WmPaint: {
        // Five bits hold the kind, so SsNotify at 0x100 does not disturb the comparisons below.
        const std::uint32_t kind = windowStyle(w) & 0x1F;
        ControlPaint p(w);
        Rect r = p.client();
        // Frames and etched lines draw in system colours; text asks the parent.
        if (kind == SsBlackFrame) {
            frameRect(p.dc(), r, getSysColorBrush(ColorWindowFrame));
        } else if (kind == SsEtchedHorz) {
            // Only the top side of the rectangle is drawn, which makes a line of a control of any
            // height; the vertical kind uses the left side likewise.
            drawEdge(p.dc(), r, EdgeEtched, BfTop);
        } else if (kind == SsEtchedVert) {
            drawEdge(p.dc(), r, EdgeEtched, BfLeft);
        } else {
            // The request for the brush comes first and also sets the DC's text colour, which the
            // text below is drawn in.
            fillRect(p.dc(), r, p.askColour(WmCtlColorStatic, ColorBtnFace));
            const std::uint32_t align = kind == SsCenter ? DtCenter : kind == SsRight ? DtRight : DtLeft;
            p.text(r, align | DtWordBreak);
        }
        ++state(w)->lookPaints;
        return 0;
    }
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

// Edits (one line).

std::wstring storedText(WindowHandle w)
{
    // Asks defWindowProc directly, as the text is kept there. The buffer has one more character
    // for the terminating null, and the result is cut to the count really copied: "abc" takes a
    // buffer of 4 and ends with size 3.
    const auto length = static_cast<std::size_t>(defWindowProc(w, WmGetTextLength, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(defWindowProc(w, WmGetText, length + 1, reinterpret_cast<LParam>(text.data()))));
    return text;
}

// A one-line edit lays its text out within a margin of EditMargin pixels on
// each side: centred (ES_CENTER) or from the left while it fits; wider text
// runs from the left, scrolled so that the caret stays in view (with
// ES_AUTOHSCROLL; without it the text is cut at the right).
constexpr int EditMargin = 1;

FontHandle editFont(WindowHandle w)
{
    // Falls back to the font a paint DC starts with. Measuring and painting have to use the same
    // font, or the caret would drift away from the characters.
    const FontHandle f = state(w)->font;
    return f != FontHandle::None ? f : getStockFont(DefaultGuiFont);
}

int prefixWidth(FontHandle font, const std::wstring& text, std::size_t n)
{
    // Measures the first n characters as one string; an n past the end counts as the whole text.
    return measureText(font, text.substr(0, std::min(n, text.size()))).value_or(Size{}).cx;
}

struct EditLayout {
    int textLeft = 0; // client x where the text's first character starts
    int caretX = 0;   // client x of the caret's pixel column
};

// Works out where the text and caret go from the text, the caret index and the scroll, and changes
// nothing. In a client 100 wide the area is 98: a centred text of 40 starts at 1 + 58 / 2 = 30,
// while a text of 150 scrolled by 20 starts at 1 - 20 = -19.
EditLayout editLayout(WindowHandle w, const std::wstring& text, const ControlState& s)
{
    const FontHandle font = editFont(w);
    const Rect client = getClientRect(w).value_or(Rect{});
    const int areaLeft = client.left + EditMargin;
    const int areaWidth = client.width() - 2 * EditMargin;
    const int textWidth = prefixWidth(font, text, text.size());
    EditLayout out;
    if (textWidth <= areaWidth)
        out.textLeft = areaLeft + ((windowStyle(w) & EsCenter) ? (areaWidth - textWidth) / 2 : 0);
    else
        out.textLeft = areaLeft - s.scroll;
    // Keeps the caret's column within the client, so it still shows when the text is cut at the
    // right. The inner max keeps the upper bound from falling below the lower one in an empty
    // client, which std::clamp requires.
    out.caretX = std::clamp(out.textLeft + prefixWidth(font, text, s.caret), client.left, std::max(client.left, client.right - 1));
    return out;
}

// The least scroll that shows the caret within the text area.
void scrollCaretIntoView(WindowHandle w)
{
    // Call it after the text and the caret have their new values, as it measures both. It repaints
    // only if the scroll changed, so callers that changed anything else must invalidate
    // themselves.
    auto s = state(w);
    const int before = s->scroll;
    const std::wstring text = storedText(w);
    const FontHandle font = editFont(w);
    const int areaWidth = (getClientRect(w).value_or(Rect{}).width()) - 2 * EditMargin;
    const int textWidth = prefixWidth(font, text, text.size());
    // Text that fits, or a style without automatic scrolling, goes back to 0, so a scroll left
    // from a longer text does not survive deleting.
    if (!(windowStyle(w) & EsAutoHScroll) || textWidth <= areaWidth || areaWidth <= 0) {
        s->scroll = 0;
    } else {
        // In an area of 98 with a text of 150, the caret at the end and scroll 0, the caret lies
        // past 97, so the scroll becomes 150 - 97 = 53, which is also the upper limit 150 - 98 +
        // 1. Moving the caret back to 40 then sets it to 40.
        const int caret = prefixWidth(font, text, s->caret);
        if (caret < s->scroll)
            s->scroll = caret;
        else if (caret - s->scroll > areaWidth - 1)
            s->scroll = caret - (areaWidth - 1);
        // Room for the caret after the last character, no more.
        s->scroll = std::clamp(s->scroll, 0, textWidth - areaWidth + 1);
    }
    if (s->scroll != before)
        invalidateWindow(w);
}

void replaceSelection(WindowHandle w, const std::wstring& with)
{
    // Every edit by key or by EmReplaceSel passes through here. With "hello", anchor 4 and caret
    // 1, inserting "i" replaces characters 1 to 3 and gives "hio" with the caret at 2. An empty
    // replacement deletes the selection.
    auto s = state(w);
    std::wstring text = storedText(w);
    const std::size_t from = std::min({s->anchor, s->caret, text.size()});
    const std::size_t to = std::min(std::max(s->anchor, s->caret), text.size());
    text.replace(from, to - from, with);
    s->anchor = s->caret = from + with.size();
    // Goes straight to defWindowProc, since WmSetText through editProc would put the caret and the
    // scroll back to 0.
    defWindowProc(w, WmSetText, 0, reinterpret_cast<LParam>(text.c_str()));
    invalidateWindow(w);
    scrollCaretIntoView(w);
    // Last, so that a parent reading the text or the selection in its handler sees the finished
    // edit. Text set by WmSetText sends no such notification.
    notifyCommand(w, EnChange);
}

void moveCaret(WindowHandle w, std::size_t to, bool extend)
{
    auto s = state(w);
    // The anchor stays behind when extending, so the selection is whatever lies between the two,
    // in either direction; otherwise it follows and the selection is empty.
    s->caret = to;
    if (!extend)
        s->anchor = to;
    invalidateWindow(w);
    scrollCaretIntoView(w);
}

LResult editProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, wp, lp, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        // The edit claims characters and arrow keys but not Tab, which is left to the dialog.
        return DlgcWantChars | DlgcHasSetSel | DlgcWantArrows;
    case WmSetText: {
        const LResult r = defWindowProc(w, m, wp, lp);
        auto s = state(w);
        // New text may be shorter than the old, so both ends of the selection go back to 0, an
        // index valid for any text.
        s->anchor = s->caret = 0;
        s->scroll = 0;
        invalidateWindow(w);
        return r;
    }
    case WmChar: {
        auto s = state(w);
        const auto c = static_cast<wchar_t>(wp);
        if (c == VkBack) {
            if (s->anchor == s->caret) {
                if (s->caret == 0)
                    return 0;
                // Backspace without a selection selects the character before the caret and lets
                // replaceSelection remove it: with the caret at 3 the anchor goes to 2.
                s->anchor = s->caret - 1;
            }
            replaceSelection(w, L"");
        } else if (c >= 0x20 && c != 0x7F) {
            replaceSelection(w, std::wstring(1, c));
        }
        return 0;
    }
    case WmKeyDown: {
        auto s = state(w);
        const std::size_t length = storedText(w).size();
        const bool extend = getKeyState(VkShift) != 0;
        const std::size_t low = std::min(s->anchor, s->caret), high = std::max(s->anchor, s->caret);
        switch (wp) {
        case VkLeft:
            // Without Shift, an existing selection collapses to its near end instead of moving by
            // a character: with 2 to 5 selected, Left goes to 2 and Right to 5. Otherwise the
            // caret moves by one and stops at 0 or at the length.
            moveCaret(w, !extend && low != high ? low : (s->caret > 0 ? s->caret - 1 : 0), extend);
            break;
        case VkRight:
            moveCaret(w, !extend && low != high ? high : std::min(s->caret + 1, length), extend);
            break;
        case VkHome:
            moveCaret(w, 0, extend);
            break;
        case VkEnd:
            moveCaret(w, length, extend);
            break;
        case VkDelete:
            if (low == high) {
                if (s->caret >= length)
                    break;
                // The same way as Backspace, but selecting the character after the caret. At the
                // end of the text there is nothing to select, and no change is reported.
                s->anchor = s->caret + 1;
            }
            replaceSelection(w, L"");
            break;
        default:
            break;
        }
        return 0;
    }
    case EmSetSel: {
        auto s = state(w);
        const auto length = static_cast<std::ptrdiff_t>(storedText(w).size());
        const auto start = static_cast<std::ptrdiff_t>(static_cast<LParam>(wp));
        const auto end = static_cast<std::ptrdiff_t>(lp);
        // -1 as the start keeps the caret and drops the selection; an end
        // of -1 or past the text (65535) is the end.
        auto clamp = [&](std::ptrdiff_t v) { return static_cast<std::size_t>(v < 0 || v > length ? length : v); };
        if (start == -1)
            s->anchor = s->caret;
        else {
            s->anchor = clamp(start);
            // For a text of 5, start 0 and end -1 give anchor 0 and caret 5, the whole text. A
            // start beyond the end is kept as given, with the caret before the anchor.
            s->caret = clamp(end);
        }
        invalidateWindow(w);
        scrollCaretIntoView(w);
        return 0;
    }
    case EmScrollCaret:
        scrollCaretIntoView(w);
        return 1;
    case EmGetSel: {
        auto s = state(w);
        const auto low = static_cast<std::uint32_t>(std::min(s->anchor, s->caret));
        const auto high = static_cast<std::uint32_t>(std::max(s->anchor, s->caret));
        if (wp)
            *reinterpret_cast<std::uint32_t*>(wp) = low;
        if (lp)
            *reinterpret_cast<std::uint32_t*>(lp) = high;
        // The packed answer has only 16 bits for each end, so a larger selection returns -1; the
        // two optional pointers receive the full values.
        return high > 0xFFFF ? -1 : makeLParam(static_cast<int>(low), static_cast<int>(high));
    }
    case EmReplaceSel: {
        const auto* text = reinterpret_cast<const wchar_t*>(lp);
        // A null text counts as empty and so just deletes the selection.
        replaceSelection(w, text ? text : L"");
        return 0;
    }
    case WmLButtonDown:
        setFocus(w);
        return 0;
    case WmSetFocus:
    case WmKillFocus:
        state(w)->focus = m == WmSetFocus;
        invalidateWindow(w);
        return 0;
    case WmPaint:
    {
        // A disabled edit is drawn as a static.
        ControlPaint p(w);
        const bool enabled = isWindowEnabled(w);
        const BrushHandle ground =
            p.askColour(enabled ? WmCtlColorEdit : WmCtlColorStatic, enabled ? ColorWindow : ColorBtnFace);
        fillRect(p.dc(), p.client(), ground);
        // After askColour, which resets the text colour; earlier, the grey would be lost.
        if (!enabled)
            setTextColor(p.dc(), getSysColor(ColorGrayText));
        auto s = state(w);
        const std::wstring text = storedText(w);
        const EditLayout layout = editLayout(w, text, *s);
        const Rect client = p.client();
        if (!text.empty()) {
            // Clipped to the window: the text scrolled out on either side is not drawn.
            Rect r{layout.textLeft, client.top, layout.textLeft + (1 << 28), client.bottom};
            // The rectangle reaches far past the window so that its right side does not limit the
            // text. DtNoPrefix shows an ampersand as typed instead of underlining the next letter.
            drawText(p.dc(), text, r, DtLeft | DtSingleLine | DtNoPrefix);
        }
        // The caret: one pixel wide, a text line high, in the text colour, while the edit has the focus.
        if (s->focus && enabled) {
            const int lineHeight = getTextMetrics(p.dc()).value_or(TextMetrics{}).height;
            // The caret takes the text colour the DC has now, which the parent may have chosen, so
            // its brush is made for this one fill and deleted at once.
            const BrushHandle caret = createSolidBrush(getTextColor(p.dc()));
            fillRect(p.dc(), Rect{layout.caretX, client.top, layout.caretX + 1, std::min(client.bottom, client.top + lineHeight)},
                     caret);
            deleteBrush(caret);
        }
        ++s->lookPaints;
        return 0;
    }
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

// Tooltips.

bool contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

std::vector<ToolInfo>::iterator findTool(std::vector<ToolInfo>& tools, const ToolInfo& key)
{
    // A tool is known by its window and id together; its text and rectangle play no part. The
    // caller holds g_lock, and the iterator is good only until the list changes.
    return std::find_if(tools.begin(), tools.end(),
                        [&](const ToolInfo& t) { return t.window == key.window && t.id == key.id; });
}

LResult tooltipProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, wp, lp, result))
        return result;
    // Holds a ToolInfo only for the messages that carry one; TtmRelayEvent reads the same
    // parameter as a Message. Each case that uses it checks for null first.
    auto* info = reinterpret_cast<ToolInfo*>(lp);
    switch (m) {
    case TtmActivate:
        state(w)->active = wp != 0;
        return 0;
    case TtmAddTool: {
        if (!info)
            return 0;
        auto s = state(w);
        // The state has to be fetched before this lock, because state takes g_lock itself and
        // would block on it. The cases below keep the same order.
        std::lock_guard guard(g_lock);
        // A tool already there is left as it was, and the answer 0 says that nothing was added.
        if (findTool(s->tools, *info) != s->tools.end())
            return 0;
        s->tools.push_back(*info);
        return 1;
    }
    case TtmDelTool:
    case TtmNewToolRect:
    case TtmUpdateTipText:
    case TtmGetText: {
        if (!info)
            return 0;
        auto s = state(w);
        std::lock_guard guard(g_lock);
        auto it = findTool(s->tools, *info);
        if (it == s->tools.end())
            return 0;
        if (m == TtmDelTool) {
            if (s->currentTool == it - s->tools.begin())
                s->currentTool = -1;
            s->tools.erase(it);
        } else if (m == TtmNewToolRect)
            it->rect = info->rect;
        else if (m == TtmUpdateTipText)
            it->text = info->text;
        else
            info->text = it->text;
        return 1;
    }
    case TtmRelayEvent: {
        // The tool under a relayed mouse message becomes the current one.
        const auto* relayed = reinterpret_cast<const Message*>(lp);
        constexpr std::uint32_t lastMouseMessage = 0x020E;
        // Other messages leave the current tool as it is, so a relayed key press does not clear
        // it.
        if (!relayed || relayed->message < WmMouseMove || relayed->message > lastMouseMessage)
            return 0;
        auto s = state(w);
        std::lock_guard guard(g_lock);
        // Starts from none, so moving off all tools clears it. Where rectangles overlap, the tool
        // added last wins, as the loop runs to the end.
        s->currentTool = -1;
        for (std::size_t i = 0; i < s->tools.size(); ++i)
            if (s->tools[i].window == relayed->window &&
                contains(s->tools[i].rect, xOf(relayed->lParam), yOf(relayed->lParam)))
                s->currentTool = static_cast<std::ptrdiff_t>(i);
        return 0;
    }
    case TtmGetCurrentTool: {
        auto s = state(w);
        std::lock_guard guard(g_lock);
        // While inactive the tooltip still follows the mouse but reports no tool. After activation
        // it can answer without waiting for another move.
        if (!s->active || s->currentTool < 0)
            return 0;
        // The pointer is optional: with a null one the answer only tells whether there is a
        // current tool.
        if (info)
            *info = s->tools[static_cast<std::size_t>(s->currentTool)];
        return 1;
    }
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

} // namespace

void registerControlClasses()
{
    // Made once for the process; a class already there is kept.
    static const bool registered = [] {
        registerClass({L"Button", buttonProc});
        registerClass({L"Static", staticProc});
        registerClass({L"Edit", editProc});
        return true;
    }();
    (void)registered;
}

void detail::registerTooltipClass()
{
    registerClass({TooltipClassName, tooltipProc}); // false once it is there, which is fine
}

int systemLookPaints(WindowHandle control)
{
    // Checked first, because state would otherwise make an entry for a handle with no window. The
    // count leaves out owner-drawn buttons and those whose parent skipped the default look, so it
    // tells whether the system look was really used.
    if (!isWindow(control))
        return 0;
    return state(control)->lookPaints;
}

} // namespace win
