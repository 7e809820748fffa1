/*
 * Checks dialogs built from an in-memory template: their layout in dialog units, keyboard
 * handling, radio groups, nesting, fonts, and storage as resource bytes. Most tests take a fresh
 * copy of one settings template, change what they need, and hand it to a script runner whose steps
 * act on the live dialog. The run's result then tells whether a button ended the dialog (its id)
 * or the steps ran out first (ScriptEnded). Expected pixel sizes come from a separate measurement
 * of the font, not from the layer being tested. Host hooks and module resources outlive a single
 * dialog, so the tests that set them also clear them.
 */
#include "DialogScript.h"
#include "MeasuredFont.h"
#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/DialogManager.h"
#include "win/DialogTemplate.h"
#include "win/HostHooks.h"
#include "win/Input.h"

#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace {

using testwin::runScript;
using testwin::ScriptEnded;
using testwin::Step;
using win::WindowHandle;

constexpr int EditId = 100;
// Not the customary OK id of 1, so a result of OkId shows that Enter found the default button of
// the template rather than assuming an id.
constexpr int OkId = 10;
// 2 is the standard Windows cancel id, the one that Esc and the close box report, so those give
// the same result as a click on this button.
constexpr int CancelId = 2;
constexpr int RadioA = 20;
constexpr int RadioB = 21;
constexpr int RadioC = 22;
constexpr int CheckId = 30;
constexpr int LabelId = 40;

// Returned by value, so a test may alter its copy freely. The template's own id, point size and
// typeface are left at their defaults; tests that depend on them set them or rely on the default
// size being 8 points.
win::DialogTemplate settingsDialog()
{
    using namespace win;
    DialogTemplate t;
    // The caption with a system menu gives the close box that clickCloseBox needs. DsSetFont is
    // what makes the items receive the template's font.
    t.style = WsPopup | WsCaption | WsSysMenu | DsModalFrame | DsSetFont;
    t.x = 10;
    t.y = 20;
    t.cx = 200;
    t.cy = 120;
    t.title = L"Settings";
    // The order matters: Tab follows it, and WsGroup starts a group that runs up to the next item
    // with WsGroup. So A, B and C form one radio group, closed by the check box, and only A is a
    // tab stop. Moving an item or dropping a WsGroup changes what the Tab and arrow tests expect.
    t.items = {
        {L"Edit", EditId, L"abc", WsVisible | WsTabStop | WsGroup | EsAutoHScroll, 0, 7, 7, 50, 14},
        {L"Button", OkId, L"OK", WsVisible | WsTabStop | WsGroup | BsDefPushButton, 0, 7, 30, 50, 14},
        {L"Button", CancelId, L"Cancel", WsVisible | WsTabStop | BsPushButton, 0, 60, 30, 50, 14},
        {L"Button", RadioA, L"A", WsVisible | WsTabStop | WsGroup | BsAutoRadioButton, 0, 7, 50, 40, 10},
        {L"Button", RadioB, L"B", WsVisible | BsAutoRadioButton, 0, 7, 62, 40, 10},
        {L"Button", RadioC, L"C", WsVisible | BsAutoRadioButton, 0, 7, 74, 40, 10},
        {L"Button", CheckId, L"Check", WsVisible | WsTabStop | WsGroup | BsAutoCheckBox, 0, 7, 90, 60, 10},
        {L"Static", LabelId, L"Label", WsVisible | WsGroup | SsLeft, 0, 80, 90, 60, 10},
    };
    return t;
}

WindowHandle item(WindowHandle dialog, int id) { return win::getDlgItem(dialog, id); }
// 1 for checked and 0 for unchecked, so the radio test can list states as plain numbers.
int checked(WindowHandle dialog, int id) { return static_cast<int>(win::sendMessage(item(dialog, id), win::BmGetCheck)); }

// The dialog font's base units measured straight from the font file with
// Cairo: the 52 letters' advance and the cell height at the point size's em.
win::Size measuredBaseUnits(int points)
{
    // A point is 1/72 inch and the screen has 96 dots to the inch: 8 points give 10.67, so an em
    // of 11 pixels, and 12 points give exactly 16.
    const int em = static_cast<int>(std::lround(points * 96.0 / 72.0));
    const auto m = testwin::measureDejaVu(em, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters, rounded in whole numbers: advance / 26 is twice the
    // average, and adding 1 before halving rounds it. An advance of 338 gives 13, then 14 / 2 = 7
    // for an average of 6.5.
    return {(m.advance / 26 + 1) / 2, m.height};
}

// x·bx/4 and y·by/8 to the nearest pixel, halves away from zero (all values here are positive).
int toPixelsX(int x, win::Size units) { return static_cast<int>(std::floor(x * units.cx / 4.0 + 0.5)); }
// Heights count in eighths of the base unit, not quarters: with by = 13, 14 units are 22.75 and
// become 23 pixels.
int toPixelsY(int y, win::Size units) { return static_cast<int>(std::floor(y * units.cy / 8.0 + 0.5)); }

TEST(DialogTemplate, ItemsLieAtTheirDialogUnitsOnTheFontsBaseUnits)
{
    // The template names no size, so this also pins its default to 8 points. The checks below are
    // fatal because the later expected positions are computed from these units.
    const win::Size units = measuredBaseUnits(8);
    const win::Size used = win::dialogBaseUnits(settingsDialog());
    ASSERT_EQ(used.cx, units.cx);
    ASSERT_EQ(used.cy, units.cy);
    // A larger font gives larger units.
    auto big = settingsDialog();
    // Only the size changes, so any difference in units comes from the font and not from the
    // layout.
    big.pointSize = 12;
    const win::Size bigUnits = measuredBaseUnits(12);
    EXPECT_EQ(win::dialogBaseUnits(big).cx, bigUnits.cx);
    EXPECT_EQ(win::dialogBaseUnits(big).cy, bigUnits.cy);
    EXPECT_GT(bigUnits.cx, units.cx);

    // Position and size each rounded on its own.
    EXPECT_EQ(win::dialogItemPixels(units, 1, 1, 1, 1),
              (win::Rect{toPixelsX(1, units), toPixelsY(1, units), 2 * toPixelsX(1, units),
                         2 * toPixelsY(1, units)}));
    // Half a pixel rounds up: with bx = 6, 1 unit is 1.5 pixels.
    EXPECT_EQ(win::dialogItemPixels({6, 13}, 1, 1, 1, 1), (win::Rect{2, 2, 4, 4}));

    // The rectangle is given by its edges, so the owner's origin is (100, 50). An origin away from
    // zero shows that the dialog's position is taken relative to the owner and not to the screen.
    const auto owner = testwin::makeWindow(nullptr, win::WsOverlapped | win::WsVisible, WindowHandle::None, 0,
                                           {100, 50, 700, 550});
    testwin::ScriptOptions options;
    options.owner = owner;
    const auto result = runScript(
        settingsDialog(),
        {[&](WindowHandle dialog) {
            // The dialog at (10, 20) units from the owner's origin.
            const int left = 100 + toPixelsX(10, units);
            const int top = 50 + toPixelsY(20, units);
            // The template's 200 by 120 units are expected as the whole window rectangle, with
            // nothing added for frame or caption.
            EXPECT_EQ(win::getWindowRect(dialog),
                      (win::Rect{left, top, left + toPixelsX(200, units), top + toPixelsY(120, units)}));
            // Items are placed from the client area's origin, which need not be the window's
            // corner, so it is asked for in screen coordinates to match getWindowRect. A missing
            // answer has to stop the step here, as the loop reads through it.
            const auto client = win::clientToScreen(dialog, {0, 0});
            ASSERT_TRUE(client.has_value());
            const struct {
                int id, x, y, cx, cy;
            } items[] = {{EditId, 7, 7, 50, 14}, {OkId, 7, 30, 50, 14}, {CancelId, 60, 30, 50, 14},
                         {RadioC, 7, 74, 40, 10}, {LabelId, 80, 90, 60, 10}};
            for (const auto& i : items) {
                SCOPED_TRACE(i.id);
                const int x = client->x + toPixelsX(i.x, units);
                const int y = client->y + toPixelsY(i.y, units);
                // The right edge is the rounded left plus the rounded width, not the rounded sum.
                // With 6 pixels to the base unit, Cancel starts at 60 units = 90 pixels and is 50
                // units = 75 pixels wide, so it ends at 165.
                EXPECT_EQ(win::getWindowRect(item(dialog, i.id)),
                          (win::Rect{x, y, x + toPixelsX(i.cx, units), y + toPixelsY(i.cy, units)}));
            }
            EXPECT_EQ(win::getWindowText(item(dialog, OkId)), L"OK");
            EXPECT_EQ(win::getWindowText(dialog), L"Settings");
            EXPECT_EQ(win::getParent(item(dialog, OkId)), dialog);
        }},
        options);
    EXPECT_EQ(result, ScriptEnded);
    // The owner has to outlive the run, since the dialog was placed from it and belongs to it.
    win::destroyWindow(owner);
}

TEST(DialogTemplate, AnItemOfAnUnknownClassFailsTheDialog)
{
    auto t = settingsDialog();
    // Added last, so eight items of known classes come before it; one bad item is still enough to
    // fail the whole dialog.
    t.items.push_back({L"NoSuchClass", 5, L"", win::WsVisible, 0, 0, 0, 10, 10});
    bool initialised = false;
    const auto result = win::dialogBoxIndirectParam(t, WindowHandle::None,
                                                    [&](WindowHandle, std::uint32_t m, win::WParam, win::LParam) {
                                                        // Or-ing keeps the flag set once the message has
                                                        // been seen, whatever messages follow it.
                                                        initialised |= m == win::WmInitDialog;
                                                        return win::LResult{0};
                                                    });
    // -1 is the failure answer, distinct from any button id. The procedure must not have seen
    // WmInitDialog either, so its set-up code never runs for a dialog that cannot be completed.
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(initialised);
}

TEST(DialogTemplate, InitDialogTrueFocusesTheFirstTabStopAndFalseLeavesTheFocus)
{
    // The answer to WmInitDialog decides who sets the focus: true leaves it to the dialog, false
    // means the procedure has dealt with it.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        WindowHandle wParamItem = WindowHandle::None;
        testwin::ScriptOptions options;
        options.initialFocus = answer;
        options.seeFirstItem = [&](WindowHandle first) { wParamItem = first; };
        const auto result = runScript(settingsDialog(), {[&](WindowHandle d) {
                                                             // The first tab stop is offered in wParam whichever
                                                             // answer the procedure then gives.
                                                             EXPECT_EQ(wParamItem, item(d, EditId));
                                                             // With false, the check is only that the focus is
                                                             // not on a child of the dialog; no focus at all
                                                             // passes too.
                                                             const auto focus = win::getFocus();
                                                             if (answer)
                                                                 EXPECT_EQ(focus, item(d, EditId));
                                                             else
                                                                 EXPECT_NE(win::getParent(focus), d);
                                                         }},
                                      options);
        EXPECT_EQ(result, ScriptEnded);
    }
}

// One row of the key test: the steps to run on a fresh dialog, and the result to expect. That is
// the id of the button that ended it, or ScriptEnded when the keys must leave it open.
struct KeyCase {
    const char* name;
    std::vector<Step> steps;
    win::LParam expected;
};

TEST(DialogTemplate, DialogKeysPressTheirButtons)
{
    using namespace win;
    const std::vector<KeyCase> cases = {
        {"Esc is Cancel", {[](WindowHandle d) { pressKey(d, VkEscape); }}, CancelId},
        {"Enter presses the default button", {[](WindowHandle d) { pressKey(d, VkReturn); }}, OkId},
        {"Enter on a focused push button presses it",
         {[](WindowHandle d) { setFocus(item(d, CancelId)); }, [](WindowHandle d) { pressKey(d, VkReturn); }},
         CancelId},
        {"Enter on a disabled default button does nothing",
         {[](WindowHandle d) {
              // The focus is still on the edit, so Enter looks for the default button. Finding it
              // disabled, it must neither press it nor fall back on Cancel; either would give a
              // button id instead of ScriptEnded.
              enableWindow(item(d, OkId), false);
              pressKey(d, VkReturn);
          }},
         ScriptEnded},
        {"a new default id takes Enter",
         {[](WindowHandle d) {
              // The new default id must also change the buttons' looks at once: OK turns into a
              // plain push button and Cancel into the default one. BsTypeMask keeps only the
              // button kind, so WsTabStop and other style bits don't disturb the comparison.
              sendMessage(d, DmSetDefId, CancelId);
              EXPECT_EQ(windowStyle(item(d, OkId)) & BsTypeMask, BsPushButton);
              EXPECT_EQ(windowStyle(item(d, CancelId)) & BsTypeMask, BsDefPushButton);
              pressKey(d, VkReturn);
          }},
         CancelId},
        {"the close box is Cancel", {[](WindowHandle d) { EXPECT_TRUE(clickCloseBox(d)); }}, CancelId},
    };
    for (const auto& c : cases) {
        // Each case runs a new dialog, so a disabled button or a changed default id doesn't carry
        // over to the next.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(settingsDialog(), c.steps), c.expected);
    }
}

TEST(DialogTemplate, TheCloseBoxAsksForCancelOnceItsCloseReturned)
{
    std::vector<std::string> steps;
    testwin::ScriptOptions options;
    options.procedure = [&](WindowHandle dialog, std::uint32_t m, win::WParam wp, win::LParam) -> win::LResult {
        if (m == win::WmClose) {
            // Handled by the default: the cancel must not have come yet.
            steps.push_back("close");
            // The default handling must queue the cancel rather than send it. A sent command would
            // reach this procedure before the call returns and put "cancel" between the other two
            // entries.
            win::defDialogProc(dialog, m, 0, 0);
            steps.push_back("close returned");
            // Nonzero says the message is dealt with. The default has already been called by hand
            // above, and a second run of it would ask for the cancel again.
            return 1;
        }
        // The command is only noted; the 0 below leaves it unhandled here, and the dialog still
        // ends with CancelId.
        if (m == win::WmCommand && win::loWord(wp) == CancelId)
            steps.push_back("cancel");
        return 0;
    };
    const auto result =
        runScript(settingsDialog(), {[](WindowHandle d) { win::clickCloseBox(d); }, [](WindowHandle) {}}, options);
    EXPECT_EQ(result, CancelId);
    EXPECT_EQ(steps, (std::vector<std::string>{"close", "close returned", "cancel"}));
}

TEST(DialogTemplate, TabMovesAmongTabStopsAndShiftTabBack)
{
    using namespace win;
    std::vector<int> order;
    // Notes the id of the focused control, so the whole walk can be compared as one list of
    // numbers.
    auto record = [&](WindowHandle) { order.push_back(getDlgCtrlId(getFocus())); };
    auto tab = [](WindowHandle d) { pressKey(d, VkTab); };
    auto shiftTab = [](WindowHandle d) {
        // Shift is held by key input of its own around the Tab. Without the release, the plain Tab
        // in the last part would go backwards too and reach the check box instead of Cancel.
        keyInput(d, WmKeyDown, VkShift);
        pressKey(d, VkTab);
        keyInput(d, WmKeyUp, VkShift);
    };
    // Key input is queued, so each look at the focus is a step after the one that pressed the key.
    // Five Tabs go from the edit through OK, Cancel, A and the check box and wrap to the edit; two
    // Shift+Tabs then wrap back to the check box and on to A.
    const auto result = runScript(
        settingsDialog(),
        {record, tab, record, tab, record, tab, record, tab, record, tab, record, shiftTab, record, shiftTab, record,
         [](WindowHandle d) {
             // A disabled control is skipped.
             enableWindow(item(d, OkId), false);
             // Starting again from the edit, the next tab stop would be OK; as it is disabled, Tab
             // has to land on Cancel, the last id in the list.
             setFocus(item(d, EditId));
             pressKey(d, VkTab);
         },
         record});
    EXPECT_EQ(result, ScriptEnded);
    // Radio B and C have no tab stop; the static has none either.
    EXPECT_EQ(order, (std::vector<int>{EditId, OkId, CancelId, RadioA, CheckId, EditId, CheckId, RadioA, CancelId}));
}

TEST(DialogTemplate, TabOntoAnEditSelectsItsText)
{
    using namespace win;
    // 7 is neither of the expected values, so both variables must really have been written by the
    // query below.
    std::uint32_t start = 7, end = 7;
    const auto result = runScript(settingsDialog(),
                                  {[](WindowHandle d) {
                                       // The check box is the last tab stop, so a single Tab wraps
                                       // round to the edit.
                                       setFocus(item(d, CheckId));
                                       pressKey(d, VkTab);
                                   },
                                   [&](WindowHandle d) {
                                       EXPECT_EQ(getFocus(), item(d, EditId));
                                       // EmGetSel writes the two ends through the pointers passed
                                       // in wParam and lParam. With "abc" fully selected they are
                                       // 0 and 3, the end being one past the last character.
                                       sendMessage(item(d, EditId), EmGetSel, reinterpret_cast<WParam>(&start),
                                                   reinterpret_cast<LParam>(&end));
                                   }});
    EXPECT_EQ(result, ScriptEnded);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
}

TEST(DialogTemplate, ARadioGroupKeepsOneChoiceAndTheArrowsMoveWithinIt)
{
    using namespace win;
    // One row per look at the dialog, in the order A, B, C, check box; the last column shows
    // whether the group's changes spill past its end.
    std::vector<std::vector<int>> states;
    std::vector<int> clicked;
    auto record = [&](WindowHandle d) {
        states.push_back({checked(d, RadioA), checked(d, RadioB), checked(d, RadioC), checked(d, CheckId)});
    };
    testwin::ScriptOptions options;
    options.procedure = [&](WindowHandle, std::uint32_t m, WParam wp, LParam) -> LResult {
        // The high word of wParam is the notification and the low word the control's id. Arrow
        // moves must be reported as clicks as well as the mouse click.
        if (m == WmCommand && hiWord(wp) == BnClicked)
            clicked.push_back(static_cast<int>(loWord(wp)));
        return 0;
    };
    // The check box is set by message, which sends no click, so its id doesn't appear in the
    // clicked list. It has to stay 1 in all four rows, as choosing a radio button clears only
    // those of its own group.
    const auto result = runScript(
        settingsDialog(),
        {[](WindowHandle d) { sendMessage(item(d, CheckId), BmSetCheck, BstChecked); },
         [](WindowHandle d) {
             // A click with the mouse on B.
             const auto p = testwin::centreOf(item(d, RadioB));
             // Mouse input names no window, only a point, so this also relies on B lying under its
             // own centre on the screen.
             mouseInput(WmLButtonDown, p, MkLButton);
             mouseInput(WmLButtonUp, p);
         },
         record,
         [](WindowHandle d) { pressKey(d, VkDown); }, record,
         [](WindowHandle d) { pressKey(d, VkDown); }, // wraps within the group, not onto the check box
         record,
         [](WindowHandle d) { pressKey(d, VkUp); }, record},
        options);
    EXPECT_EQ(result, ScriptEnded);
    // Traced: the click chooses B, Down moves to C, Down again wraps to A, and Up from A wraps
    // back to C.
    EXPECT_EQ(states, (std::vector<std::vector<int>>{{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}}));
    EXPECT_EQ(clicked, (std::vector<int>{RadioB, RadioC, RadioA, RadioC}));
}

TEST(DialogTemplate, ANestedDialogGivesItsOwnerBackEnabledWithItsFocus)
{
    using namespace win;
    win::LParam inner = 0;
    const auto result = runScript(
        settingsDialog(),
        {[](WindowHandle d) { setFocus(item(d, CancelId)); },
         [&](WindowHandle outer) {
             auto t = settingsDialog();
             t.title = L"Inner";
             testwin::ScriptOptions options;
             options.owner = outer;
             // The inner run is modal: this call returns only when the inner dialog has ended, so
             // the outer dialog's step stays open meanwhile and the checks after it see the state
             // handed back.
             inner = runScript(t, {[&](WindowHandle d) {
                                       // While the inner dialog is up its owner takes no input,
                                       // which is what makes the inner one modal.
                                       EXPECT_FALSE(isWindowEnabled(outer));
                                       EXPECT_EQ(getOwner(d), outer);
                                       EXPECT_EQ(getFocus(), item(d, EditId));
                                       pressKey(d, VkEscape);
                                   }},
                               options);
             // Closing the inner dialog must enable the owner again, make it active and return the
             // focus to the very control that had it.
             EXPECT_TRUE(isWindowEnabled(outer));
             EXPECT_EQ(getActiveWindow(), outer);
             EXPECT_EQ(getFocus(), item(outer, CancelId));
         },
         // Enter on the focused Cancel button of the outer dialog.
         [](WindowHandle d) { pressKey(d, VkReturn); }});
    EXPECT_EQ(inner, CancelId);
    // Enter would give OkId if the focus had been lost, as OK is the default button; CancelId
    // shows the focused button was pressed.
    EXPECT_EQ(result, CancelId);
}

TEST(DialogTemplate, ADialogOnAnotherThreadIsDrivenFromHere)
{
    using namespace win;
    Signal shown;
    std::atomic<WindowHandle> dialog{WindowHandle::None};
    // Installed before the thread starts, so the dialog can't appear unnoticed. The handle is
    // stored before the signal is set, so whoever wakes from the wait reads a valid one. The hook
    // refers to local variables, hence it is removed at the end, after the thread has finished.
    setHostHooks({[&](WindowHandle d) {
                      dialog = d;
                      shown.set();
                  },
                  nullptr, nullptr});
    std::atomic<LParam> result{0};
    Signal synced;
    Thread ui([&] {
        result = dialogBoxIndirectParam(settingsDialog(), WindowHandle::None,
                                        [&](WindowHandle d, std::uint32_t m, WParam wp, LParam) -> LResult {
                                            if (m == WmInitDialog) {
                                                // A guard: if the Esc from the other thread never
                                                // arrives, the dialog ends itself after ten seconds
                                                // with TimedOut, and the test fails instead of
                                                // hanging.
                                                setTimer(d, testwin::GuardTimer, 10000);
                                                return 1;
                                            }
                                            if (m == WmTimer && wp == testwin::GuardTimer)
                                                return endDialog(d, testwin::TimedOut);
                                            // Arrives through the same queue as the keys and
                                            // clicks, so by the time it is handled those sent
                                            // before it have been handled too.
                                            if (m == testwin::Marker) {
                                                synced.set();
                                                return 1;
                                            }
                                            // Either push button ends the dialog with its own id
                                            // as the result; Esc arrives here as a click on
                                            // Cancel.
                                            if (m == WmCommand && hiWord(wp) == BnClicked &&
                                                (loWord(wp) == OkId || loWord(wp) == CancelId))
                                                return endDialog(d, loWord(wp));
                                            return 0;
                                        });
    });
    ASSERT_TRUE(shown.wait(testwin::Timeout));
    const WindowHandle d = dialog;
    // Read from here: the texts and states of its controls.
    EXPECT_EQ(getWindowText(d), L"Settings");
    EXPECT_EQ(getWindowText(item(d, EditId)), L"abc");
    EXPECT_EQ(sendMessage(item(d, CheckId), BmGetCheck), 0);
    // Typing goes to the dialog thread's focus, the edit; a click on the check box checks it.
    EXPECT_TRUE(keyInput(d, WmKeyDown, VkEnd));
    // The End key before this drops any selection and puts the caret behind "abc". Typing over a
    // selected text would replace it and leave only "de".
    EXPECT_TRUE(typeText(d, L"de"));
    const auto p = testwin::centreOf(item(d, CheckId));
    EXPECT_TRUE(mouseInput(WmLButtonDown, p, MkLButton));
    EXPECT_TRUE(mouseInput(WmLButtonUp, p));
    // Sends are handled before queued input: wait until a marker behind the input is handled.
    ASSERT_TRUE(queueInput(d, testwin::Marker));
    ASSERT_TRUE(synced.wait(testwin::Timeout));
    EXPECT_EQ(sendMessage(item(d, CheckId), BmGetCheck), 1);
    EXPECT_EQ(getWindowText(item(d, EditId)), L"abcde");
    EXPECT_TRUE(pressKey(d, VkEscape));
    // The thread must be finished before the hooks are cleared and the result is read; until then
    // it may still be using this function's variables.
    ASSERT_EQ(joinDispatching(ui, testwin::Timeout), WaitResult::Signalled);
    setHostHooks({});
    EXPECT_EQ(result.load(), CancelId);
}

TEST(DialogTemplate, HostHooksSeeTheModalRunAndTextChanges)
{
    std::vector<std::string> events;
    WindowHandle started = WindowHandle::None;
    // The three hooks are for the start of a modal run, its end, and a text change. Notes from all
    // of them go into one list, so their order is checked as well.
    win::setHostHooks({[&](WindowHandle d) {
                           started = d;
                           events.push_back("started");
                       },
                       [&](WindowHandle d) {
                           EXPECT_EQ(d, started);
                           // The end is reported while the window still exists, so a host can
                           // still query it from this hook.
                           EXPECT_TRUE(win::isWindow(d));
                           events.push_back("ended");
                       },
                       [&](WindowHandle w) { events.push_back("text " + std::to_string(win::getDlgCtrlId(w))); }});
    const auto result = runScript(settingsDialog(), {[](WindowHandle d) {
                                                         // One change by program and, below, one by typing;
                                                         // both must be reported. The texts that the controls
                                                         // get from the template are not, as the list has
                                                         // only these two entries.
                                                         win::setWindowText(item(d, LabelId), L"New");
                                                         win::setFocus(item(d, EditId));
                                                         // An empty selection at 3 puts the caret behind
                                                         // "abc", so one typed character is a single change
                                                         // to the edit.
                                                         win::sendMessage(item(d, EditId), win::EmSetSel, 3, 3);
                                                         win::typeText(d, L"x");
                                                     }});
    // The hooks refer to this test's local variables and must not outlive it.
    win::setHostHooks({});
    EXPECT_EQ(result, ScriptEnded);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "text 40", "text 100", "ended"}));
}

} // namespace

namespace {

// Runs the module's dialog by id; the procedure notes what it was made from
// and ends it at once with the answer given.
struct LoadedRun {
    // Except for the result, these keep their initial values when the dialog can't be made, since
    // only the WmInitDialog branch fills them. An empty title therefore means that the procedure
    // never got that message.
    win::LParam result = 0;
    std::wstring title;
    std::wstring okText;
    int templateId = 0;
    win::LParam initParam = 0;
};

LoadedRun runLoaded(win::ModuleHandle module, const win::ResourceName& id, win::LParam param)
{
    LoadedRun run;
    // The call returns only after the dialog has ended, so the procedure may write to the local
    // run by reference.
    run.result = win::dialogBoxParam(module, id, WindowHandle::None,
                                     [&](WindowHandle d, std::uint32_t m, win::WParam, win::LParam l) {
                                         if (m != win::WmInitDialog)
                                             return win::LResult{0};
                                         run.title = win::getWindowText(d);
                                         run.okText = win::getWindowText(item(d, OkId));
                                         run.templateId = win::dialogTemplateId(d);
                                         run.initParam = l;
                                         // Ending the dialog while it is still being initialised
                                         // must make the call return 42 without waiting for input.
                                         win::endDialog(d, 42);
                                         return win::LResult{1};
                                     },
                                     param);
    return run;
}

} // namespace

TEST(DialogTemplate, TheBytesOfATemplateReadBackToTheSameTemplate)
{
    auto t = settingsDialog();
    t.id = 7;
    // The values here are ones a careless conversion would spoil: a style with the top bit set, a
    // negative position and a letter outside ASCII.
    t.exStyle = 0x80000000u;
    t.x = -3;
    t.title = L"R\u00e9glages";
    const auto bytes = win::dialogTemplateBytes(t);
    const auto back = win::readDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->id, 7);
    EXPECT_EQ(back->style, t.style);
    EXPECT_EQ(back->exStyle, t.exStyle);
    EXPECT_EQ(back->x, -3);
    EXPECT_EQ(back->cy, t.cy);
    EXPECT_EQ(back->title, t.title);
    EXPECT_EQ(back->pointSize, t.pointSize);
    EXPECT_EQ(back->typeface, t.typeface);
    // Fatal on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(back->items.size(), t.items.size());
    for (std::size_t i = 0; i < t.items.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &a = back->items[i], &b = t.items[i];
        EXPECT_EQ(a.className, b.className);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.style, b.style);
        EXPECT_EQ(a.exStyle, b.exStyle);
        // The rectangle only serves to compare four numbers at once; its last two are the width
        // and height, not edges.
        EXPECT_EQ((win::Rect{a.x, a.y, a.cx, a.cy}), (win::Rect{b.x, b.y, b.cx, b.cy}));
    }
    // Every shortened form, and one byte too many, is refused.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(win::readDialogTemplate(bytes.data(), cut).has_value()) << cut;
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(win::readDialogTemplate(longer.data(), longer.size()).has_value());
    // No bytes at all must give no template, and the null pointer must not be read.
    EXPECT_FALSE(win::readDialogTemplate(nullptr, 0).has_value());
}

TEST(DialogTemplate, ADialogResourceIsFoundByIdInItsOwnModuleOnly)
{
    // The address of a Module is its handle here, so the same id can exist in both without a
    // clash. Both objects have to live until their resources are removed.
    const win::Module a{L"dialogs-a.dll", std::nullopt}, b{L"dialogs-b.dll", std::nullopt};
    auto t = settingsDialog();
    t.id = 301;
    ASSERT_TRUE(win::addDialogResource(&a, t));
    EXPECT_FALSE(win::addDialogResource(&a, t)); // the id is taken
    // This template was never given an id, so there is nothing to find it by and adding it must
    // fail.
    auto unnamed = settingsDialog();
    EXPECT_FALSE(win::addDialogResource(&a, unnamed));
    // Another language of the same id is not the one a dialog box uses.
    auto french = settingsDialog();
    french.title = L"R\u00e9glages";
    // Added as raw bytes with a language of its own, which leaves b with an entry for 301 that the
    // dialog lookup must pass over.
    ASSERT_TRUE(win::addResource(&b, win::RtDialog, 301, win::dialogTemplateBytes(french), 1036));

    const auto run = runLoaded(&a, 301, 77);
    EXPECT_EQ(run.result, 42);
    EXPECT_EQ(run.title, L"Settings");
    EXPECT_EQ(run.okText, L"OK");
    EXPECT_EQ(run.templateId, 301);
    EXPECT_EQ(run.initParam, 77);

    // Three ways to miss: an id that a doesn't have, an id that b has only in the other language,
    // and no module at all, which must not fall through to a's dialog.
    const struct {
        win::ModuleHandle module;
        int id;
    } missing[] = {{&a, 302}, {&b, 301}, {nullptr, 301}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.id);
        const auto none = runLoaded(m.module, m.id, 0);
        EXPECT_EQ(none.result, -1);
        EXPECT_TRUE(none.title.empty());
    }
    // Bytes under the dialog type that are not a template fail the same way.
    ASSERT_TRUE(win::addResource(&b, win::RtDialog, 303, {1, 2, 3}));
    EXPECT_EQ(runLoaded(&b, 303, 0).result, -1);
    // Clears what this test registered before a and b go out of scope. The last check shows that a
    // dialog that could be run earlier is no longer found.
    win::removeResources(&a);
    win::removeResources(&b);
    EXPECT_EQ(runLoaded(&a, 301, 0).result, -1);
}

TEST(DialogTemplate, ItemsGetTheTemplatesFontOnlyWithSetFontAndItLastsAsLongAsTheDialog)
{
    for (const bool setFont : {true, false}) {
        SCOPED_TRACE(setFont);
        auto t = settingsDialog();
        t.pointSize = 12;
        t.typeface = L"Segoe UI";
        // Size and typeface stay set, so this shows that without the style bit they are ignored.
        if (!setFont)
            t.style &= ~win::DsSetFont;
        // Compared again after the run: the font made for the dialog must be gone by then, and
        // without DsSetFont none may be left either.
        const std::size_t fontsBefore = win::liveFontCount();
        std::vector<win::LResult> fonts;
        std::optional<win::LogFont> described;
        runScript(t, {[&](WindowHandle d) {
            // An edit, a push button, a radio button and a static, so the font is checked on
            // different kinds of control.
            for (const int id : {EditId, OkId, RadioB, LabelId})
                fonts.push_back(win::sendMessage(item(d, id), win::WmGetFont));
            // Described while the dialog is still open, because its font is deleted along with it
            // and the handle would be of no use afterwards.
            described = win::fontDescription(static_cast<win::FontHandle>(fonts.front()));
        }});
        // Must come before the uses of front(), which has no meaning on an empty list.
        ASSERT_EQ(fonts.size(), 4u);
        for (const auto f : fonts)
            EXPECT_EQ(f, fonts.front());
        if (setFont) {
            EXPECT_NE(fonts.front(), 0);
            ASSERT_TRUE(described.has_value());
            EXPECT_EQ(described->height, -16); // 12 points at 96 dpi
            EXPECT_EQ(described->weight, win::FwNormal);
            EXPECT_EQ(described->faceName, L"Segoe UI");
        } else {
            EXPECT_EQ(fonts.front(), 0);
        }
        EXPECT_EQ(win::liveFontCount(), fontsBefore);
    }
}
