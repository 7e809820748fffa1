/*
 * Sends messages and input to buttons, check boxes, edit fields, frames and tooltips, then
 * compares the control's state and what its parent was told with the expected values. The button,
 * check box and colour tests share Parent, whose window procedure files incoming messages into
 * vectors; a test creates controls in it, queues input, pumps the queue and reads the vectors.
 * Parent::repaint empties the paint vectors first, so a paint expectation covers one repaint,
 * while clicks add up over the whole test. The tooltip tests use a plain owner window instead and
 * depend on which window classes are registered, a state that lasts from one test to the next.
 */
#include "DialogScript.h"
#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/Input.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testwin::makeWindow;
using testwin::pump;
using win::WindowHandle;

// A parent that records what its controls tell it and answers custom draw as asked.
struct Parent {
    std::vector<std::uint32_t> stages;
    std::vector<std::uint32_t> states;
    std::vector<std::uint32_t> colourRequests;
    std::vector<std::uint32_t> drawItemStates;
    std::vector<int> clicks;
    // The answers given at the two custom draw stages that a control asks about first. Set them
    // before the repaint they are meant for.
    win::LResult preErase = win::CdrfDoDefault;
    win::LResult prePaint = win::CdrfDoDefault;
    WindowHandle window = WindowHandle::None;

    Parent()
    {
        // The procedure captures this, so a Parent must stay at one address while its window
        // exists. The vectors are already constructed when this body runs, so messages sent during
        // creation can be recorded, but the window member is still None until makeWindow returns.
        window = makeWindow(
            [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                if (m == win::WmNotify) {
                    const auto* header = reinterpret_cast<const win::NotifyHeader*>(lp);
                    if (header->code == win::NmCustomDraw) {
                        // The notification code is checked before this cast: other WM_NOTIFY
                        // messages carry different records behind the same header, and reading
                        // them as custom draw data would be wrong.
                        const auto* draw = reinterpret_cast<const win::CustomDrawInfo*>(lp);
                        stages.push_back(draw->drawStage);
                        states.push_back(draw->itemState);
                        // The return value is the answer to the control, so custom draw must not
                        // fall through to defWindowProc. The post stages get 0, which asks for
                        // nothing more.
                        return draw->drawStage == win::CddsPreErase  ? preErase
                               : draw->drawStage == win::CddsPrePaint ? prePaint
                                                                      : 0;
                    }
                }
                // Relies on the WM_CTLCOLOR messages having consecutive numbers. The message is
                // only noted here and goes on to defWindowProc, which supplies the answer.
                if (m >= win::WmCtlColorMsgBox && m <= win::WmCtlColorStatic)
                    colourRequests.push_back(m);
                if (m == win::WmDrawItem)
                    drawItemStates.push_back(reinterpret_cast<const win::DrawItemStruct*>(lp)->itemState);
                // WM_COMMAND packs the notification code in the high word and the control id in
                // the low word, so a click on control 5 is stored as 5.
                if (m == win::WmCommand && win::hiWord(wp) == win::BnClicked)
                    clicks.push_back(static_cast<int>(win::loWord(wp)));
                return win::defWindowProc(w, m, wp, lp);
            },
            win::WsOverlapped | win::WsVisible, WindowHandle::None, 0, {100, 100, 400, 300});
    }
    // Members are destroyed after this body, so messages sent during destruction still find live
    // vectors.
    ~Parent() { win::destroyWindow(window); }

    // The default id and rectangle suit a test with one control. A second control needs its own id
    // to be told apart in clicks, and its own rectangle so that the two don't overlap under the
    // mouse.
    WindowHandle control(const wchar_t* cls, std::uint32_t style, int id = 5, win::Rect r = {10, 10, 90, 35},
                         const wchar_t* text = L"Go")
    {
        return testwin::makeControl(window, cls, style, id, r, text);
    }
    // Forces one paint of the control and leaves only that paint's messages in the vectors. Input
    // must be pumped before this call if its effect is to show in the paint.
    void repaint(WindowHandle control)
    {
        stages.clear();
        states.clear();
        colourRequests.clear();
        drawItemStates.clear();
        // Invalidating only marks the window; the painting happens when pump dispatches.
        win::invalidateWindow(control);
        pump();
    }
};

TEST(Controls, CustomDrawAsksPreEraseThenPrePaintAndSkipDefaultSkipsTheSystemLook)
{
    using namespace win;
    // One row holds the parent's two answers, the stages the control must then announce in order,
    // and how many times the system look must be painted.
    struct Case {
        const char* name;
        LResult preErase;
        LResult prePaint;
        std::vector<std::uint32_t> stages;
        int looks;
    };
    // A post stage is announced only if the matching pre stage asked for it. The last row asks for
    // post paint and skips the default at once: the skip wins, so the stages stop at pre-paint and
    // the look count stays 0.
    const std::vector<Case> cases = {
        {"defaults", CdrfDoDefault, CdrfDoDefault, {CddsPreErase, CddsPrePaint}, 1},
        {"skip default", CdrfDoDefault, CdrfSkipDefault, {CddsPreErase, CddsPrePaint}, 0},
        {"post erase", CdrfNotifyPostErase, CdrfDoDefault, {CddsPreErase, CddsPostErase, CddsPrePaint}, 1},
        {"post paint", CdrfDoDefault, CdrfNotifyPostPaint, {CddsPreErase, CddsPrePaint, CddsPostPaint}, 1},
        {"skip default, no post paint", CdrfDoDefault, CdrfSkipDefault | CdrfNotifyPostPaint,
         {CddsPreErase, CddsPrePaint}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        // Both answers are in place before the button exists, so no paint can see the defaults by
        // accident.
        parent.preErase = c.preErase;
        parent.prePaint = c.prePaint;
        const auto button = parent.control(L"Button", BsPushButton);
        parent.repaint(button);
        EXPECT_EQ(parent.stages, c.stages);
        EXPECT_EQ(systemLookPaints(button), c.looks);
        // A skipped system look still counts as painted; otherwise the button would keep asking
        // for paint.
        EXPECT_FALSE(needsPaint(button));
    }
}

TEST(Controls, CustomDrawCarriesHotSelectedFocusAndDisabled)
{
    using namespace win;
    Parent parent;
    const auto button = parent.control(L"Button", BsDefPushButton);
    const auto other = parent.control(L"Button", BsPushButton, 6, {10, 50, 90, 75});
    parent.repaint(button);
    ASSERT_FALSE(parent.states.empty());
    // The last entry belongs to the last stage announced, pre-paint here. The default flag comes
    // from the button style and stays in each state below.
    EXPECT_EQ(parent.states.back(), CdisDefault);

    // The move is only queued, so it has to be pumped before the repaint for the button to be hot
    // by then.
    mouseInput(WmMouseMove, testwin::centreOf(button));
    pump();
    parent.repaint(button);
    EXPECT_EQ(parent.states.back(), CdisDefault | CdisHot);

    // Presses the button by message, without the mouse, so no capture is involved and the hot
    // state from the earlier move remains.
    sendMessage(button, BmSetState, 1);
    setFocus(button);
    parent.repaint(button);
    EXPECT_EQ(parent.states.back(), CdisDefault | CdisHot | CdisSelected | CdisFocus);
    EXPECT_EQ(parent.states.front(), parent.states.back()); // the same state at both stages

    // Leaving the button posts WM_MOUSELEAVE; the focus moves away; disabled.
    sendMessage(button, BmSetState, 0);
    mouseInput(WmMouseMove, testwin::centreOf(other));
    setFocus(other);
    enableWindow(button, false);
    // Handles the move to the other button and the leave message that follows from it. Without
    // this the repaint could still show the button as hot.
    pump();
    parent.repaint(button);
    EXPECT_EQ(parent.states.back(), CdisDefault | CdisDisabled);
}

TEST(Controls, AnOwnerDrawnButtonAsksForWmDrawItemWithItsState)
{
    using namespace win;
    Parent parent;
    const auto button = parent.control(L"Button", BsOwnerDraw);
    parent.repaint(button);
    // Comparing the whole vector also proves that one repaint sends exactly one draw request, here
    // with no state bits set.
    EXPECT_EQ(parent.drawItemStates, (std::vector<std::uint32_t>{0}));
    sendMessage(button, BmSetState, 1);
    setFocus(button);
    parent.repaint(button);
    EXPECT_EQ(parent.drawItemStates, (std::vector<std::uint32_t>{OdsSelected | OdsFocus}));
    // Disabling takes the focus, and the focus going releases the press.
    enableWindow(button, false);
    parent.repaint(button);
    EXPECT_EQ(parent.drawItemStates, (std::vector<std::uint32_t>{OdsDisabled}));
    EXPECT_EQ(getFocus(), WindowHandle::None);
    EXPECT_TRUE(parent.stages.empty()); // no custom draw for an owner-drawn button
    EXPECT_EQ(systemLookPaints(button), 0);
}

TEST(Controls, ColourRequestsFollowTheKindOfControl)
{
    using namespace win;
    Parent parent;
    // Three kinds of control in one parent. A check box asks with the static colour message, an
    // edit field with its own, and a black frame with none.
    const auto check = parent.control(L"Button", BsAutoCheckBox, 7);
    const auto edit = parent.control(L"Edit", EsAutoHScroll, 8, {10, 50, 90, 70});
    const auto frame = parent.control(L"Static", SsBlackFrame, 9, {10, 80, 90, 90});
    parent.repaint(check);
    EXPECT_EQ(parent.colourRequests, (std::vector<std::uint32_t>{WmCtlColorStatic}));
    parent.repaint(edit);
    EXPECT_EQ(parent.colourRequests, (std::vector<std::uint32_t>{WmCtlColorEdit}));
    // Disabling changes the kind of request: the same edit field now asks as a static control
    // does.
    enableWindow(edit, false);
    parent.repaint(edit);
    EXPECT_EQ(parent.colourRequests, (std::vector<std::uint32_t>{WmCtlColorStatic}));
    parent.repaint(frame);
    EXPECT_TRUE(parent.colourRequests.empty());
}

TEST(Controls, AButtonClicksOnMouseUpInsideOrSpaceAndADisabledOneIgnoresClicks)
{
    using namespace win;
    Parent parent;
    const auto button = parent.control(L"Button", BsPushButton, 5);
    // Taken once and reused after the button is disabled, so the later clicks hit the very same
    // point.
    const auto p = testwin::centreOf(button);
    // Down and up inside: one click.
    EXPECT_TRUE(mouseInput(WmLButtonDown, p, MkLButton));
    EXPECT_TRUE(mouseInput(WmLButtonUp, p));
    pump();
    EXPECT_EQ(parent.clicks, (std::vector<int>{5}));
    EXPECT_EQ(getCapture(), WindowHandle::None);
    // Down inside, up outside: the capture takes the up, no click.
    EXPECT_TRUE(mouseInput(WmLButtonDown, p, MkLButton));
    pump();
    // The press must have been pumped for the capture to be set. It is what brings the release,
    // 200 to the right of an 80 wide button, back to the button.
    EXPECT_EQ(getCapture(), button);
    EXPECT_TRUE(mouseInput(WmLButtonUp, {p.x + 200, p.y}));
    pump();
    EXPECT_EQ(parent.clicks, (std::vector<int>{5}));
    // Space on the focused button.
    setFocus(button);
    // The key is sent with the parent's handle, yet the button clicks: keyboard input goes to the
    // window with the focus.
    pressKey(parent.window, VkSpace);
    pump();
    EXPECT_EQ(parent.clicks, (std::vector<int>{5, 5}));
    // Disabled: the mouse goes to the parent beneath, BM_CLICK and Space do nothing.
    enableWindow(button, false);
    // Hit testing passes over a disabled child, so the point that was the button's now belongs to
    // the parent.
    EXPECT_EQ(windowFromPoint(p), parent.window);
    EXPECT_TRUE(mouseInput(WmLButtonDown, p, MkLButton));
    EXPECT_TRUE(mouseInput(WmLButtonUp, p));
    sendMessage(button, BmClick);
    pressKey(parent.window, VkSpace);
    pump();
    // Still the two clicks from before, so none of the three attempts on the disabled button got
    // through.
    EXPECT_EQ(parent.clicks, (std::vector<int>{5, 5}));
}

TEST(Controls, AnAutomaticCheckBoxTogglesAndAPlainOneDoesNot)
{
    using namespace win;
    Parent parent;
    const auto automatic = parent.control(L"Button", BsAutoCheckBox, 7);
    const auto plain = parent.control(L"Button", BsCheckBox, 8, {10, 50, 90, 70});
    // BM_CLICK goes through the same path as a user's click: it notifies the parent, and the
    // automatic style also flips the check mark. A plain check box leaves the flipping to its
    // parent, which does nothing here.
    sendMessage(automatic, BmClick);
    sendMessage(plain, BmClick);
    EXPECT_EQ(sendMessage(automatic, BmGetCheck), static_cast<LResult>(BstChecked));
    EXPECT_EQ(sendMessage(plain, BmGetCheck), static_cast<LResult>(BstUnchecked));
    sendMessage(automatic, BmClick);
    EXPECT_EQ(sendMessage(automatic, BmGetCheck), static_cast<LResult>(BstUnchecked));
    EXPECT_EQ(parent.clicks, (std::vector<int>{7, 8, 7})); // both tell the parent
}

// One editing scenario: starting text, the two EM_SETSEL arguments passed on unchanged, the input,
// and the result. The caret is compared with both ends of the selection, so a case must finish
// with nothing selected.
struct EditCase {
    const char* name;
    std::wstring text;
    win::WParam selStart;
    win::LParam selEnd;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> input; // message, key or character
    std::wstring expected;
    std::uint32_t caret;
};

TEST(Controls, EditTypingAndEditingKeys)
{
    using namespace win;
    const auto down = WmKeyDown;
    const auto ch = WmChar;
    // Traced for "left and right": the caret starts at 3 in abc, two lefts take it to 1, the dash
    // gives a-bc with the caret at 2, right moves it to 3, and the plus gives a-b+c with the caret
    // at 4. In the first case 65535 lies past the text and is cut to 3, so d lands at the end.
    const std::vector<EditCase> cases = {
        {"65535 puts the caret at the end", L"abc", 65535, 65535, {{ch, 'd'}}, L"abcd", 4},
        {"-1 as the end is the end", L"abc", 1, -1, {{ch, 'X'}}, L"aX", 2},
        {"the selection is replaced", L"hello", 1, 4, {{ch, 'i'}}, L"hio", 2},
        {"backspace deletes before the caret", L"abc", 2, 2, {{ch, VkBack}}, L"ac", 1},
        {"backspace at the start does nothing", L"abc", 0, 0, {{ch, VkBack}}, L"abc", 0},
        {"delete deletes after the caret", L"abc", 1, 1, {{down, VkDelete}}, L"ac", 1},
        {"home and end", L"abc", 1, 1, {{down, VkHome}, {ch, '<'}, {down, VkEnd}, {ch, '>'}}, L"<abc>", 5},
        {"left and right", L"abc", 3, 3, {{down, VkLeft}, {down, VkLeft}, {ch, '-'}, {down, VkRight}, {ch, '+'}},
         L"a-b+c", 4},
        {"left on a selection goes to its start", L"abcd", 1, 3, {{down, VkLeft}, {ch, '|'}}, L"a|bcd", 2},
        {"tab, enter and escape characters are not typed", L"", 0, 0,
         {{ch, VkTab}, {ch, VkReturn}, {ch, VkEscape}, {ch, 'z'}}, L"z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        const auto edit = parent.control(L"Edit", EsAutoHScroll, 8, {10, 10, 200, 30}, c.text.c_str());
        setFocus(edit);
        // Sent, not queued, so the selection is set before any of the keys below is handled. The
        // focus must already be on the edit field for those keys to reach it.
        sendMessage(edit, EmSetSel, c.selStart, c.selEnd);
        for (const auto& [m, k] : c.input)
            keyInput(parent.window, m, k);
        pump();
        EXPECT_EQ(getWindowText(edit), c.expected);
        // Starts at a value that no case expects, so an answer that is not written shows up as a
        // failure.
        std::uint32_t start = 99, end = 99;
        sendMessage(edit, EmGetSel, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
        EXPECT_EQ(start, c.caret);
        EXPECT_EQ(end, c.caret);
    }
}

TEST(Controls, EmGetSelAnswersBothEndsAndShiftExtends)
{
    using namespace win;
    Parent parent;
    const auto edit = parent.control(L"Edit", EsAutoHScroll, 8, {10, 10, 200, 30}, L"abcdef");
    setFocus(edit);
    sendMessage(edit, EmSetSel, 4, 1); // the caret at 1, the selection 1..4
    // Without output pointers the ends come back packed in the result, start in the low word and
    // end in the high word, in ascending order even though they were set as 4 and 1.
    EXPECT_EQ(sendMessage(edit, EmGetSel), makeLParam(1, 4));
    sendMessage(edit, EmSetSel, 2, 2);
    // Shift stays down over both arrows, so the anchor remains at 2 while the caret moves to 4.
    // All four keys are entered before the pump, so the edit field has to honour Shift as it was
    // at each arrow.
    keyInput(parent.window, WmKeyDown, VkShift);
    keyInput(parent.window, WmKeyDown, VkRight);
    keyInput(parent.window, WmKeyDown, VkRight);
    keyInput(parent.window, WmKeyUp, VkShift);
    pump();
    EXPECT_EQ(sendMessage(edit, EmGetSel), makeLParam(2, 4));
    sendMessage(edit, EmSetSel, static_cast<WParam>(-1), 0); // drops the selection, keeps the caret
    EXPECT_EQ(sendMessage(edit, EmGetSel), makeLParam(4, 4));
    const std::wstring insert = L"XY";
    // With nothing selected the replacement is a plain insertion at the caret: abcd, then XY, then
    // ef, and the caret moves from 4 to 6.
    sendMessage(edit, EmReplaceSel, 0, reinterpret_cast<LParam>(insert.c_str()));
    EXPECT_EQ(getWindowText(edit), L"abcdXYef");
    EXPECT_EQ(sendMessage(edit, EmGetSel), makeLParam(6, 6));
}

TEST(Controls, NoTooltipBeforeTheBarClassesAreRegistered)
{
    using namespace win;
    unregisterClass(TooltipClassName); // from an earlier test, if any
    const auto owner = makeWindow(nullptr, WsOverlapped | WsVisible);
    // The same request is tried after each registration attempt, so only the registered classes
    // can change the outcome.
    CreateWindowRequest request;
    request.className = TooltipClassName;
    request.style = WsPopup;
    request.parent = owner;
    EXPECT_EQ(createWindow(request), WindowHandle::None);
    EXPECT_FALSE(isClassRegistered(TooltipClassName));
    EXPECT_FALSE(initCommonControlsEx(InitCommonControlsSize + 4, IccBarClasses)); // a wrong record size
    EXPECT_EQ(createWindow(request), WindowHandle::None);
    // Success means only that the call was accepted. The class appears only when its own flag is
    // passed, so creation still fails after this.
    EXPECT_TRUE(initCommonControlsEx(InitCommonControlsSize, 0x1)); // not the bar classes
    EXPECT_EQ(createWindow(request), WindowHandle::None);
    EXPECT_TRUE(initCommonControlsEx(InitCommonControlsSize, IccBarClasses));
    const auto tip = createWindow(request);
    ASSERT_NE(tip, WindowHandle::None);
    // For a popup the parent field of the request names the owner, which is why getOwner is asked.
    EXPECT_EQ(getOwner(tip), owner);
    win::destroyWindow(owner);
}

TEST(Controls, ATooltipKnowsTheToolUnderARelayedPointer)
{
    using namespace win;
    ASSERT_TRUE(initCommonControlsEx(InitCommonControlsSize, IccBarClasses));
    const auto owner = makeWindow(nullptr, WsOverlapped | WsVisible, WindowHandle::None, 0, {0, 0, 300, 200});
    CreateWindowRequest request;
    request.className = TooltipClassName;
    request.style = WsPopup;
    request.parent = owner;
    const auto tip = createWindow(request);
    ASSERT_NE(tip, WindowHandle::None);
    // The two rectangles share the edge at x = 100 and end at y = 50. The right and bottom edges
    // are outside a tool.
    ToolInfo a{0, owner, 1, {0, 0, 100, 50}, L"First"};
    ToolInfo b{0, owner, 2, {100, 0, 200, 50}, L"Second"};
    EXPECT_EQ(sendMessage(tip, TtmAddTool, 0, reinterpret_cast<LParam>(&a)), 1);
    EXPECT_EQ(sendMessage(tip, TtmAddTool, 0, reinterpret_cast<LParam>(&b)), 1);
    // A tool is identified by its window and id, so adding the first one again is refused.
    EXPECT_EQ(sendMessage(tip, TtmAddTool, 0, reinterpret_cast<LParam>(&a)), 0); // already there

    // Passes a mouse move in the owner's client coordinates to the tooltip, then asks which tool
    // is under it; a dash stands for none. The records live on the stack, which works because
    // sendMessage returns only after they have been used.
    auto relay = [&](int x, int y) {
        Message m{owner, WmMouseMove, 0, makeLParam(x, y)};
        sendMessage(tip, TtmRelayEvent, 0, reinterpret_cast<LParam>(&m));
        ToolInfo current;
        return sendMessage(tip, TtmGetCurrentTool, 0, reinterpret_cast<LParam>(&current)) ? current.text
                                                                                          : std::wstring(L"-");
    };
    EXPECT_EQ(relay(10, 10), L"First");
    EXPECT_EQ(relay(150, 49), L"Second");
    // One row below the previous point: y = 49 is the last row inside the tool and 50 is already
    // outside.
    EXPECT_EQ(relay(150, 50), L"-");
    // Changes the text alone. The empty rectangle in this record is not taken over, since the
    // point (199, 0) still finds the tool afterwards.
    ToolInfo update{0, owner, 2, {}, L"Changed"};
    sendMessage(tip, TtmUpdateTipText, 0, reinterpret_cast<LParam>(&update));
    EXPECT_EQ(relay(199, 0), L"Changed");
    // Only window and id are filled in to look the tool up; the tooltip writes the text into the
    // record.
    ToolInfo read{0, owner, 1, {}, L""};
    EXPECT_EQ(sendMessage(tip, TtmGetText, 0, reinterpret_cast<LParam>(&read)), 1);
    EXPECT_EQ(read.text, L"First");
    sendMessage(tip, TtmDelTool, 0, reinterpret_cast<LParam>(&a));
    EXPECT_EQ(relay(10, 10), L"-");
    win::destroyWindow(owner);
}

} // namespace
