/*
 * Runs modal dialogs and message boxes on a winkit::UiThread while the test thread finds their
 * windows, enters input, reads the controls and waits for the code to return. Results cross
 * between the threads in atomics, which are read once the wait is over. The last three tests make
 * a wait fail on purpose, catch that failure with EXPECT_NONFATAL_FAILURE, and check that the
 * stuck thread was released all the same.
 */
#include "kit/DialogKit.h"

#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/Dialogs.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using win::WindowHandle;

constexpr int TemplateId = 130;
constexpr int EditId = 100;
constexpr int CheckId = 30;
constexpr int OkId = 1;

// The order of the items is also the tab order, so the edit field, being the first tab stop, gets
// the initial focus. No item has id 2, so that result can come only from cancelling.
win::DialogTemplate kitDialog(const std::wstring& title = L"Kit dialog")
{
    using namespace win;
    DialogTemplate t;
    t.id = TemplateId;
    t.style = WsPopup | WsCaption | WsSysMenu | DsModalFrame | DsSetFont;
    t.cx = 160;
    t.cy = 80;
    t.title = title;
    t.items = {
        {L"Edit", EditId, L"abc", WsVisible | WsTabStop | WsGroup | EsAutoHScroll, 0, 7, 7, 80, 14},
        {L"Button", CheckId, L"Check", WsVisible | WsTabStop | WsGroup | BsAutoCheckBox, 0, 7, 30, 60, 10},
        {L"Button", OkId, L"OK", WsVisible | WsTabStop | WsGroup | BsDefPushButton, 0, 7, 50, 50, 14},
        {L"Static", 40, L"Label", WsVisible | WsGroup | SsLeft, 0, 80, 30, 60, 10},
    };
    return t;
}

// Returning 1 for WM_INITDIALOG lets the dialog place the focus itself. A click on OK or a cancel
// command ends the dialog with that command's id as its result.
win::LResult closeOnCommands(WindowHandle d, std::uint32_t m, win::WParam wp, win::LParam)
{
    if (m == win::WmInitDialog) return 1;
    if (m == win::WmCommand && win::hiWord(wp) == win::BnClicked && (win::loWord(wp) == OkId || win::loWord(wp) == 2))
        return win::endDialog(d, win::loWord(wp));
    return 0;
}

TEST(DialogKit, DrivesADialogOnItsUiThread)
{
    std::atomic<win::LParam> result{0};
    winkit::UiThread ui([&] { result = win::dialogBoxIndirectParam(kitDialog(), WindowHandle::None, closeOnCommands); });
    const auto dialog = ui.waitForWindow(winkit::WindowMatch::byTemplate(TemplateId));
    ASSERT_NE(dialog, WindowHandle::None);
    EXPECT_EQ(ui.waitForWindow(winkit::WindowMatch::byCaption(L"Kit dialog")), dialog);
    const auto edit = ui.item(dialog, EditId);
    const auto check = ui.item(dialog, CheckId);
    EXPECT_EQ(ui.text(edit), L"abc");
    EXPECT_EQ(ui.focus(), edit); // WM_INITDIALOG answered TRUE
    EXPECT_TRUE(ui.enabled(check));
    EXPECT_FALSE(ui.checked(check));
    EXPECT_EQ(ui.rect(edit), win::getWindowRect(edit).value());

    // Has to exist before the input below, or it would miss the command that the check box sends.
    winkit::MessageSpy spy(ui, dialog);
    // Moves the caret behind the existing text, so that typing appends to abc and does not replace
    // a selection.
    EXPECT_TRUE(ui.key(win::VkEnd));
    EXPECT_TRUE(ui.type(L"de"));
    EXPECT_TRUE(ui.click(check));
    EXPECT_EQ(ui.text(edit), L"abcde"); // reads come after the input queued before them
    EXPECT_TRUE(ui.checked(check));
    EXPECT_TRUE(spy.saw(win::WmCommand));
    EXPECT_TRUE(ui.hover(check));
    EXPECT_TRUE(ui.rightClick(check));
    // Waits until the hover and the right click are handled, so the screenshot isn't taken in the
    // middle of them.
    ASSERT_TRUE(ui.sync());

    // A screenshot and a pixel: the check box's ground is painted (opaque).
    const auto png = winkit::screenshot(dialog);
    // Guards the index below. A PNG file has the letters PNG from its second byte on.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // The rectangle is in screen coordinates while pixel wants the dialog's client coordinates, so
    // the client origin is subtracted. The right edge is exclusive, hence the 1 taken off.
    const auto r = ui.rect(check);
    const auto origin = win::clientToScreen(dialog, {0, 0}).value();
    EXPECT_TRUE(winkit::pixel(dialog, r.right - 1 - origin.x, r.top + 1 - origin.y).has_value());

    EXPECT_TRUE(ui.escape());
    EXPECT_TRUE(ui.finish());
    EXPECT_EQ(result.load(), 2);
}

TEST(DialogKit, CloseBoxAndHeldBoxes)
{
    struct Hold : win::RecordingResponder {
        int messageBox(const win::MessageBoxRequest&) override { return win::HoldOpen; }
    };
    // Must be set before the thread starts, since its first act is to open a message box.
    win::setResponder(std::make_shared<Hold>());
    std::atomic<int> box{0};
    std::atomic<win::LParam> result{0};
    winkit::UiThread ui([&] {
        box = win::messageBox(WindowHandle::None, L"Held", L"Kit", win::MbOk);
        result = win::dialogBoxIndirectParam(kitDialog(), WindowHandle::None, closeOnCommands);
    });
    // The dialog opens only after the box has returned, so waiting for it before answering would
    // never succeed.
    EXPECT_TRUE(winkit::answerBox(win::IdOk));
    const auto dialog = ui.waitForWindow(winkit::WindowMatch::byCaption(L"Kit dialog"));
    ASSERT_NE(dialog, WindowHandle::None);
    EXPECT_TRUE(ui.closeBox(dialog));
    EXPECT_TRUE(ui.finish());
    EXPECT_EQ(box.load(), win::IdOk);
    EXPECT_EQ(result.load(), 2); // WM_CLOSE's default: IDCANCEL
    win::setResponder(nullptr);
}

// The code under test opens a dialog that nothing closes.
TEST(DialogKit, ADialogThatNeverClosesFailsItsWaitAndTheNextTestRuns)
{
    // Starts at a value other than 0, so the 0 checked below proves that the dialog call returned
    // and stored its result.
    std::atomic<win::LParam> result{-5};
    WindowHandle seen = WindowHandle::None;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(
        {
            winkit::UiThread ui(
                [&] {
                    // This procedure answers WM_INITDIALOG and nothing else, so no input can end
                    // the dialog from inside.
                    result = win::dialogBoxIndirectParam(kitDialog(L"Stays"), WindowHandle::None,
                                                         [](WindowHandle, std::uint32_t m, win::WParam, win::LParam) {
                                                             return win::LResult{m == win::WmInitDialog};
                                                         });
                },
                300ms);
            seen = ui.waitForWindow(winkit::WindowMatch::byCaption(L"Stays"));
            EXPECT_FALSE(ui.finish());
        },
        "the UI thread's code did not return");
    // The kit ended the dialog (result 0) and the thread within a few time-outs.
    EXPECT_NE(seen, WindowHandle::None);
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(win::isWindow(seen));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(DialogKit, AWindowThatNeverAppearsFailsItsWaitWithADump)
{
    // Set after the dialog call, so it shows that the code behind the dialog still ran once the
    // kit had ended it.
    std::atomic<bool> done{false};
    EXPECT_NONFATAL_FAILURE(
        {
            winkit::UiThread ui(
                [&] {
                    win::dialogBoxIndirectParam(kitDialog(L"Other"), WindowHandle::None, closeOnCommands);
                    done = true;
                },
                300ms);
            EXPECT_EQ(ui.waitForWindow(winkit::WindowMatch::byCaption(L"Missing")), WindowHandle::None);
            ui.finish();
        },
        "\"Other\""); // the dump names the thread's windows
    // The macro above accepts exactly one failure, so the finish call after the failed wait must
    // not report a second.
    EXPECT_TRUE(done.load());
}

TEST(DialogKit, ASendStuckOnAThreadThatNeverDispatchesIsEndedWithZero)
{
    // A thread with a window that then waits without dispatching.
    win::Signal made, release;
    std::atomic<WindowHandle> stuck{WindowHandle::None};
    std::thread other([&] {
        // A window belongs to the thread that creates it, so it is made and destroyed here. The
        // handle is stored before the signal is set, so the test thread can't read None.
        stuck = testwin::makeWindow();
        made.set();
        release.wait(testwin::Timeout);
        win::destroyWindow(stuck);
    });
    ASSERT_TRUE(made.wait(testwin::Timeout));
    // Distinguishes a send that was never finished from one ended with 0.
    std::atomic<win::LResult> answer{-1};
    EXPECT_NONFATAL_FAILURE(
        {
            winkit::UiThread ui([&] { answer = win::sendMessage(stuck, win::WmUser + 5, 0, 0); }, 300ms);
            ui.finish();
        },
        "did not return");
    EXPECT_EQ(answer.load(), 0);
    // Comes before the join, which would otherwise last until the other thread's own wait timed
    // out.
    release.set();
    other.join();
}

} // namespace
