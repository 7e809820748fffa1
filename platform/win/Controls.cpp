#include "win/Controls.h"

#include "win/DialogManager.h"
#include "win/Input.h"
#include "win/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

namespace {

struct ControlState {
    bool checked = false;
    bool pushed = false; // the mouse or Space holds it down
    bool focus = false;
    bool hot = false;
    std::size_t anchor = 0; // edit selection: anchor and caret
    std::size_t caret = 0;
    std::atomic<int> lookPaints{0}; // read from other threads
    std::vector<ToolInfo> tools;
    std::ptrdiff_t currentTool = -1;
    bool active = true;
};

std::mutex g_lock;
std::map<WindowHandle, std::shared_ptr<ControlState>> g_states;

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

std::uint32_t type(WindowHandle w) { return windowStyle(w) & BsTypeMask; }
WindowHandle parentOf(WindowHandle w) { return getParent(w); }

void notifyCommand(WindowHandle w, std::uint32_t code)
{
    sendMessage(parentOf(w), WmCommand, makeWParam(static_cast<std::uint32_t>(getDlgCtrlId(w)), code),
                static_cast<LParam>(w));
}

// Common handling: the state goes with the window.
bool common(WindowHandle w, std::uint32_t m, LResult& result)
{
    if (m == WmNcDestroy) {
        forget(w);
        result = 0;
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
    auto s = state(w);
    if (s->checked != checked) {
        s->checked = checked;
        invalidateWindow(w);
    }
}

void click(WindowHandle w)
{
    if (!isWindowEnabled(w))
        return;
    if (type(w) == BsAutoCheckBox)
        setChecked(w, !state(w)->checked);
    else if (type(w) == BsAutoRadioButton) {
        // One choice per group: the other automatic radio buttons clear.
        const WindowHandle parent = parentOf(w);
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

void paintButton(WindowHandle w)
{
    auto s = state(w);
    const WindowHandle parent = parentOf(w);
    const auto id = static_cast<std::uint32_t>(getDlgCtrlId(w));
    const Rect client = getClientRect(w).value_or(Rect{});
    const bool enabled = isWindowEnabled(w);
    if (type(w) == BsOwnerDraw) {
        DrawItemStruct item;
        item.ctlType = OdtButton;
        item.ctlId = id;
        item.itemAction = OdaDrawEntire;
        item.itemState = (s->pushed ? OdsSelected : 0) | (s->focus ? OdsFocus : 0) | (enabled ? 0 : OdsDisabled);
        item.item = w;
        item.rect = client;
        sendMessage(parent, WmDrawItem, id, reinterpret_cast<LParam>(&item));
    } else if (isPush(w)) {
        CustomDrawInfo draw;
        draw.header = {w, id, NmCustomDraw};
        draw.rect = client;
        draw.itemState = (s->hot ? CdisHot : 0) | (s->pushed ? CdisSelected : 0) | (s->focus ? CdisFocus : 0) |
                         (enabled ? 0 : CdisDisabled) | (type(w) == BsDefPushButton ? CdisDefault : 0);
        draw.drawStage = CddsPreErase;
        const LResult erase = sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        if (erase & CdrfNotifyPostErase) {
            draw.drawStage = CddsPostErase;
            sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        }
        draw.drawStage = CddsPrePaint;
        const LResult paint = sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
        if (!(paint & CdrfSkipDefault)) {
            sendMessage(parent, WmCtlColorBtn, 0, static_cast<LParam>(w));
            ++s->lookPaints;
            if (paint & CdrfNotifyPostPaint) {
                draw.drawStage = CddsPostPaint;
                sendMessage(parent, WmNotify, id, reinterpret_cast<LParam>(&draw));
            }
        }
    } else {
        // Check boxes, radio buttons and group boxes paint their ground with the parent's brush.
        sendMessage(parent, WmCtlColorStatic, 0, static_cast<LParam>(w));
        ++s->lookPaints;
    }
    validateWindow(w);
}

LResult buttonProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        if (type(w) == BsDefPushButton)
            return DlgcButton | DlgcDefPushButton;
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
        setCapture(w);
        setFocus(w);
        setPushed(w, true);
        return 0;
    case WmLButtonUp: {
        const bool wasPushed = state(w)->pushed;
        const bool captured = getCapture() == w;
        setPushed(w, false);
        if (captured)
            releaseCapture();
        const Rect client = getClientRect(w).value_or(Rect{});
        const int x = xOf(lp), y = yOf(lp);
        if (wasPushed && captured && x >= 0 && y >= 0 && x < client.right && y < client.bottom)
            click(w);
        return 0;
    }
    case WmMouseMove:
        if (!state(w)->hot) {
            state(w)->hot = true;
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
        if (wp == VkSpace && state(w)->pushed) {
            setPushed(w, false);
            click(w);
        }
        return 0;
    case WmSetFocus:
    case WmKillFocus:
        state(w)->focus = m == WmSetFocus;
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
    if (common(w, m, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        return DlgcStatic;
    case WmLButtonDown:
        if (windowStyle(w) & SsNotify)
            notifyCommand(w, 0); // STN_CLICKED
        return 0;
    case WmPaint: {
        const std::uint32_t kind = windowStyle(w) & 0x1F;
        // Frames and etched lines draw in system colours; text asks the parent.
        if (kind != SsBlackFrame && kind != SsEtchedHorz && kind != SsEtchedVert)
            sendMessage(parentOf(w), WmCtlColorStatic, 0, static_cast<LParam>(w));
        ++state(w)->lookPaints;
        validateWindow(w);
        return 0;
    }
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

// Edits (one line).

std::wstring storedText(WindowHandle w)
{
    const auto length = static_cast<std::size_t>(defWindowProc(w, WmGetTextLength, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(defWindowProc(w, WmGetText, length + 1, reinterpret_cast<LParam>(text.data()))));
    return text;
}

void replaceSelection(WindowHandle w, const std::wstring& with)
{
    auto s = state(w);
    std::wstring text = storedText(w);
    const std::size_t from = std::min({s->anchor, s->caret, text.size()});
    const std::size_t to = std::min(std::max(s->anchor, s->caret), text.size());
    text.replace(from, to - from, with);
    s->anchor = s->caret = from + with.size();
    defWindowProc(w, WmSetText, 0, reinterpret_cast<LParam>(text.c_str()));
    invalidateWindow(w);
    notifyCommand(w, EnChange);
}

void moveCaret(WindowHandle w, std::size_t to, bool extend)
{
    auto s = state(w);
    s->caret = to;
    if (!extend)
        s->anchor = to;
    invalidateWindow(w);
}

LResult editProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, result))
        return result;
    switch (m) {
    case WmGetDlgCode:
        return DlgcWantChars | DlgcHasSetSel | DlgcWantArrows;
    case WmSetText: {
        const LResult r = defWindowProc(w, m, wp, lp);
        auto s = state(w);
        s->anchor = s->caret = 0;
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
            s->caret = clamp(end);
        }
        invalidateWindow(w);
        return 0;
    }
    case EmGetSel: {
        auto s = state(w);
        const auto low = static_cast<std::uint32_t>(std::min(s->anchor, s->caret));
        const auto high = static_cast<std::uint32_t>(std::max(s->anchor, s->caret));
        if (wp)
            *reinterpret_cast<std::uint32_t*>(wp) = low;
        if (lp)
            *reinterpret_cast<std::uint32_t*>(lp) = high;
        return high > 0xFFFF ? -1 : makeLParam(static_cast<int>(low), static_cast<int>(high));
    }
    case EmReplaceSel: {
        const auto* text = reinterpret_cast<const wchar_t*>(lp);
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
        // A disabled edit is drawn as a static.
        sendMessage(parentOf(w), isWindowEnabled(w) ? WmCtlColorEdit : WmCtlColorStatic, 0, static_cast<LParam>(w));
        ++state(w)->lookPaints;
        validateWindow(w);
        return 0;
    default:
        return defWindowProc(w, m, wp, lp);
    }
}

// Tooltips.

bool contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

std::vector<ToolInfo>::iterator findTool(std::vector<ToolInfo>& tools, const ToolInfo& key)
{
    return std::find_if(tools.begin(), tools.end(),
                        [&](const ToolInfo& t) { return t.window == key.window && t.id == key.id; });
}

LResult tooltipProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
{
    LResult result = 0;
    if (common(w, m, result))
        return result;
    auto* info = reinterpret_cast<ToolInfo*>(lp);
    switch (m) {
    case TtmActivate:
        state(w)->active = wp != 0;
        return 0;
    case TtmAddTool: {
        if (!info)
            return 0;
        auto s = state(w);
        std::lock_guard guard(g_lock);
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
        if (!relayed || relayed->message < WmMouseMove || relayed->message > lastMouseMessage)
            return 0;
        auto s = state(w);
        std::lock_guard guard(g_lock);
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
        if (!s->active || s->currentTool < 0)
            return 0;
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
    if (!isWindow(control))
        return 0;
    return state(control)->lookPaints;
}

} // namespace win
