/*
 * Checks how message boxes and task dialogs treat their owner, and how they are answered. Opening
 * a box disables the owner's top-level window and closing it enables that window again, through
 * messages that the owner's thread has to dispatch; so the tests differ mainly in whether that
 * thread waits with or without dispatching. A RecordingResponder supplies the answers and records
 * the requests, and the answer HoldOpen keeps a box open until another thread calls answerHeldBox.
 */
#include "kit/DialogKit.h"

#include "TestWindows.h"

#include "win/Clock.h"
#include "win/Dialogs.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using testwin::makeWindow;
using win::WindowHandle;

// Each test gets a new fixture object and so a responder with no recorded requests. It is
// installed globally, so TearDown has to remove it.
class DialogOwner : public testing::Test {
protected:
    void SetUp() override { win::setResponder(responder); }
    void TearDown() override { win::setResponder(nullptr); }
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
};

// Not a button of an MbOk box, so getting it back shows that the answer is passed through as
// given.
constexpr int IdYes = 6;

TEST_F(DialogOwner, AHeldBoxRunsAModalLoopWhereTimersTickUntilAnswered)
{
    // Time moves only when advance is called, so the number of ticks doesn't depend on how fast
    // the machine runs.
    win::ScopedManualClock clock;
    std::atomic<int> ticks{0};
    const auto owner = makeWindow([&](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmTimer)
            ++ticks;
        return win::defWindowProc(w, m, wp, lp);
    }, win::WsOverlapped | win::WsVisible);
    ASSERT_EQ(win::setTimer(owner, 1, 50), 1u);
    responder->answerMessageBox(win::HoldOpen);
    std::atomic<bool> ownerDisabledWhileHeld{false};
    win::Thread answerer([&] {
        // The box must be open before the clock moves, or the ticks would not fall inside its
        // modal loop.
        ASSERT_TRUE(win::waitForHeldBoxes(1, testwin::Timeout));
        ownerDisabledWhileHeld = !win::isWindowEnabled(owner);
        // Advancing 500 ms over a 50 ms timer gives the 10 ticks checked below. The answer comes
        // afterwards, since it ends the loop that dispatches them.
        EXPECT_TRUE(clock.clock().advance(std::chrono::milliseconds(500)));
        EXPECT_TRUE(win::answerHeldBox(IdYes));
    });
    // Blocks this thread but keeps dispatching, which is how the owner's timer messages get
    // handled.
    EXPECT_EQ(win::messageBox(owner, L"Continue?", L"Kestrava", win::MbOk), IdYes);
    EXPECT_EQ(ticks.load(), 10);
    EXPECT_TRUE(ownerDisabledWhileHeld.load());
    EXPECT_TRUE(win::isWindowEnabled(owner));
    EXPECT_EQ(win::heldBoxCount(), 0u);
    // With no box left to answer, the call reports failure.
    EXPECT_FALSE(win::answerHeldBox(1));
    ASSERT_EQ(joinDispatching(answerer, testwin::Timeout), win::WaitResult::Signalled);
    win::destroyWindow(owner);
}

TEST_F(DialogOwner, ABoxOwnedByAnotherThreadWaitsForThatThreadToDispatch)
{
    // Filled by the window procedure, which runs on the thread that created the window. That is
    // this thread, so no lock is needed.
    std::vector<win::WParam> enables;
    const auto owner = makeWindow([&](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmEnable)
            enables.push_back(wp);
        return win::defWindowProc(w, m, wp, lp);
    }, win::WsOverlapped | win::WsVisible);
    // The box is given this child as its owner, yet the window that gets disabled is the top-level
    // one above it.
    const auto child = makeWindow(nullptr, win::WsChild | win::WsVisible, owner, 1);
    responder->answerMessageBox(win::IdCancel);
    std::atomic<int> answer{-5};
    win::Thread worker([&] { answer = win::messageBox(child, L"Stop?", L"Kestrava", win::MbOk); });
    // A wait that does not dispatch: the box cannot disable its owner, so it never opens.
    EXPECT_FALSE(worker.finished().wait(std::chrono::milliseconds(100)));
    // The request reaches the responder only once the owner has been disabled, so nothing is
    // recorded so far.
    EXPECT_TRUE(responder->messageBoxes().empty());
    // The dispatching wait answers the box's sends.
    ASSERT_EQ(joinDispatching(worker, testwin::Timeout), win::WaitResult::Signalled);
    EXPECT_EQ(answer.load(), win::IdCancel);
    EXPECT_EQ(enables, (std::vector<win::WParam>{0, 1})); // the top-level window, disabled then enabled
    EXPECT_TRUE(win::isWindowEnabled(owner));
    win::destroyWindow(owner);
}

// The owner's thread blocks without dispatching: the box's sends to it are
// never answered, so the kit's wait ends in its time-out and ends them.
TEST_F(DialogOwner, ABoxWhoseOwnersThreadNeverDispatchesEndsInTheKitsTimeOut)
{
    responder->answerMessageBox(win::IdCancel);
    win::Signal made, release;
    std::atomic<WindowHandle> owner{WindowHandle::None};
    // The window has to be created on this thread for the box's sends to depend on it. After the
    // signal the thread sits in a plain wait that dispatches nothing.
    std::thread ownerThread([&] {
        owner = makeWindow(nullptr, win::WsOverlapped | win::WsVisible);
        made.set();
        release.wait(testwin::Timeout);
        win::destroyWindow(owner);
    });
    ASSERT_TRUE(made.wait(testwin::Timeout));
    std::atomic<bool> returned{false};
    EXPECT_NONFATAL_FAILURE(
        {
            winkit::UiThread ui(
                [&] {
                    win::messageBox(owner, L"Stop?", L"Kestrava", win::MbOk);
                    returned = true;
                },
                std::chrono::milliseconds(300));
            ui.finish();
        },
        "did not return");
    // The kit ended the stuck sends, so the box's code came back.
    EXPECT_TRUE(returned.load());
    // Lets the owner's thread destroy its window and end, so the join returns promptly.
    release.set();
    ownerThread.join();
}

// The same box with the owner's thread in the dispatching wait is answered.
TEST_F(DialogOwner, ABoxWhoseOwnersThreadDispatchesWhileWaitingIsAnswered)
{
    responder->answerMessageBox(win::IdCancel);
    std::vector<win::WParam> enables;
    const auto owner = makeWindow([&](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmEnable)
            enables.push_back(wp);
        return win::defWindowProc(w, m, wp, lp);
    }, win::WsOverlapped | win::WsVisible);
    std::atomic<int> answer{-5};
    {
        // The inner scope ends the UI thread before the results below are read.
        winkit::UiThread ui([&] { answer = win::messageBox(owner, L"Stop?", L"Kestrava", win::MbOk); });
        EXPECT_TRUE(ui.finish()); // dispatches this thread's messages while it waits
    }
    EXPECT_EQ(answer.load(), win::IdCancel);
    EXPECT_EQ(responder->messageBoxes().size(), 1u);
    EXPECT_EQ(enables, (std::vector<win::WParam>{0, 1}));
    EXPECT_TRUE(win::isWindowEnabled(owner));
    win::destroyWindow(owner);
}

TEST_F(DialogOwner, ATaskDialogRequestMustCarryItsSize)
{
    // The size is filled in by default, as the first expectation shows; the test overwrites it to
    // get refusals.
    win::TaskDialogRequest request;
    request.commonButtons = win::TdcbfCloseButton;
    EXPECT_EQ(request.size, 160u);
    // Includes the direct neighbours of 160, so a check for a minimum or a maximum alone would not
    // pass. A refused request returns 0 and never reaches the responder.
    for (const std::uint32_t size : {0u, 159u, 161u, 96u}) {
        request.size = size;
        EXPECT_EQ(win::taskDialogIndirect(request), 0) << size;
    }
    EXPECT_TRUE(responder->taskDialogs().empty());
    request.size = 160;
    // The same request with only the size restored is accepted, so the size alone caused the
    // refusals.
    EXPECT_EQ(win::taskDialogIndirect(request), win::IdClose);
    EXPECT_EQ(responder->taskDialogs().size(), 1u);
}

TEST_F(DialogOwner, AHeldTaskDialogIsAnsweredToo)
{
    win::TaskDialogRequest request;
    // The scripted answers go to message boxes; hold a task dialog with a responder of its own.
    struct Holding : win::RecordingResponder {
        int taskDialog(const win::TaskDialogRequest&) override { return win::HoldOpen; }
    };
    // Takes the place of the fixture's responder for this test; TearDown removes it as well.
    win::setResponder(std::make_shared<Holding>());
    // Has to be running before the call below, which blocks this thread until someone answers.
    win::Thread answerer([] {
        ASSERT_TRUE(win::waitForHeldBoxes(1, testwin::Timeout));
        win::answerHeldBox(win::IdClose);
    });
    EXPECT_EQ(win::taskDialogIndirect(request), win::IdClose);
    ASSERT_EQ(joinDispatching(answerer, testwin::Timeout), win::WaitResult::Signalled);
}

} // namespace
