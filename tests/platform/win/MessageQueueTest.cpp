/*
 * Messages are put on a thread's queue by posts, sends, input, invalidation and timers, and the
 * order and the thread in which they come out are checked. A window belongs to the thread that
 * makes it, so the cross-thread tests create theirs inside that thread, hand the handle over in an
 * atomic and set a signal before anyone sends to it. The tests on the main thread share its queue:
 * what they post has to be drained, or dropped with its window, before they end, or the next test
 * would find it.
 */
#include "TestWindows.h"

#include "win/Clock.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testwin::Log;
using testwin::makeWindow;
using testwin::Timeout;
using win::WindowHandle;
using namespace std::chrono_literals;

// Numbers above WmUser are an application's own, so they cannot be mistaken for system messages.
// The names give the usual way of delivery and no more: the test of two threads delivers Posted
// with sendMessage.
constexpr std::uint32_t Posted = win::WmUser + 1;
constexpr std::uint32_t Sent = win::WmUser + 2;
constexpr std::uint32_t PostedLater = win::WmUser + 3;

TEST(MessageQueue, SentComeFirstThenPostedInputPaintAndTimerLast)
{
    // The timer runs on this clock, so it falls due by the jump below and not by the time the test
    // happens to take.
    win::ScopedManualClock clock;
    Log log;
    const auto w = makeWindow([&log](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == Posted)
            win::postMessage(h, PostedLater); // still ahead of paint and timer
        // The post above does not run the handler again, it queues. So Posted is logged here first
        // and PostedLater when the pump reaches it.
        return log.recorder()(h, m, wp, lp);
    });
    ASSERT_EQ(win::setTimer(w, 9, 50), 9u);
    // The jump equals the 50 ms period, which is enough for the timer to be due.
    clock->jump(50ms);
    win::invalidateWindow(w);
    win::queueInput(w, win::WmKeyDown, 'Q');
    win::postMessage(w, Posted);
    // A send blocks its caller until the window's thread has handled it, so it needs a thread of
    // its own here.
    win::Thread sender([&] { win::sendMessage(w, Sent); });
    // Without this wait the sender might not have started yet, and both the status and the place
    // of Sent in the order would be left to chance.
    ASSERT_TRUE(win::waitForQueueStatus(win::QsSendMessage, Timeout));
    EXPECT_EQ(win::queueStatus(), win::QsSendMessage | win::QsPostMessage | win::QsKey | win::QsPaint | win::QsTimer);

    testwin::pump();
    // The key was queued before Posted but comes after it, and even PostedLater, posted while the
    // key was waiting, overtakes it. WmChar was not queued by the test: the pump translates the
    // key, and the character follows it before paint and timer.
    const std::vector<std::uint32_t> expected = {Sent, Posted, PostedLater, win::WmKeyDown, win::WmChar,
                                                 win::WmPaint, win::WmTimer};
    EXPECT_EQ(log.messages(), expected);
    EXPECT_FALSE(win::needsPaint(w));
    ASSERT_EQ(win::joinDispatching(sender, Timeout), win::WaitResult::Signalled);
    win::destroyWindow(w);
}

TEST(MessageQueue, PeekWithoutRemovingLeavesTheMessageAndFiltersByWindowAndRange)
{
    const auto a = makeWindow();
    const auto b = makeWindow();
    win::postMessage(a, Posted);
    win::postMessage(b, Sent);
    win::Message m;
    // The message for a is older but the window filter passes over it. With PmNoRemove the one
    // found stays, so that the next peek can find it again.
    ASSERT_TRUE(win::peekMessage(m, b, 0, 0, win::PmNoRemove));
    EXPECT_EQ(m.window, b);
    // No window in the filter means a message for either window matches. The range from Sent to
    // Sent is what passes over the older Posted here.
    ASSERT_TRUE(win::peekMessage(m, WindowHandle::None, Sent, Sent, win::PmRemove));
    EXPECT_EQ(m.message, Sent);
    EXPECT_FALSE(win::peekMessage(m, b));
    // The message for a has outlived both filtered peeks.
    ASSERT_TRUE(win::getMessage(m));
    EXPECT_EQ(m.window, a);
    EXPECT_EQ(m.message, Posted);
    // A message for no window goes to the calling thread.
    ASSERT_TRUE(win::postMessage(WindowHandle::None, PostedLater, 5));
    ASSERT_TRUE(win::peekMessage(m));
    EXPECT_EQ(m.window, WindowHandle::None);
    EXPECT_EQ(m.wParam, 5u);
    win::destroyWindow(a);
    win::destroyWindow(b);
}

TEST(MessageQueue, ACrossThreadSendWaitsForTheOwnerThreadAndAnswersItsResult)
{
    // Both values are written on the owner thread and read on this one, hence the atomics.
    std::atomic<WindowHandle> window{WindowHandle::None};
    std::atomic<std::uint32_t> handledOn{0};
    win::Signal ready;
    win::Thread owner([&] {
        window = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            if (m == Sent) {
                handledOn = win::currentThreadId();
                EXPECT_TRUE(win::inSendMessage());
                return static_cast<win::LResult>(wp * 2);
            }
            // Posted serves as the stop message: it ends the owner's loop, so that the thread can
            // finish.
            if (m == Posted) {
                win::postQuitMessage(0);
                return 0;
            }
            return win::defWindowProc(h, m, wp, lp);
        });
        // The signal comes after the handle is stored. A send before that would go to no window.
        ready.set();
        win::runMessageLoop();
        win::destroyWindow(window);
    });
    ASSERT_TRUE(ready.wait(Timeout));
    // The handler doubles wParam on the other thread, and 21 comes back as 42.
    EXPECT_EQ(win::sendMessage(window, Sent, 21), 42);
    EXPECT_EQ(handledOn.load(), owner.id());
    EXPECT_NE(handledOn.load(), win::currentThreadId());
    // The state belongs to the thread that is handling a send, not to the one that made it.
    EXPECT_FALSE(win::inSendMessage());
    win::postMessage(window, Posted);
    // The handler refers to locals of this test, so the owner has to be finished before they go.
    ASSERT_TRUE(owner.finished().wait(Timeout));
}

TEST(MessageQueue, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    // Each thread's handler sends to the other's window while the other is
    // blocked in its own send, and both start at the same time.
    std::atomic<WindowHandle> windows[2] = {WindowHandle::None, WindowHandle::None};
    std::atomic<int> answers[2] = {0, 0};
    win::Signal made[2];
    win::Signal go;
    // Neither thread runs a message loop. A send to one of them is handled while that thread waits
    // inside a sendMessage of its own, which is the behaviour under test.
    auto body = [&](int me) {
        const int other = 1 - me;
        windows[me] = makeWindow([&, me, other](WindowHandle h, std::uint32_t m, win::WParam wp,
                                                win::LParam lp) -> win::LResult {
            // The hundreds tell which handler ran and the units which thread answered the send
            // nested in it. For the send from thread 0, handler 1 gives 100 * 2 plus the 1 of
            // thread 0, which is 201.
            if (m == Sent)
                return 100 * (me + 1) + static_cast<win::LResult>(win::sendMessage(windows[other], Posted));
            if (m == Posted)
                return me + 1;
            return win::defWindowProc(h, m, wp, lp);
        });
        made[me].set();
        // Both windows have to exist before either thread sends, since each handler also sends to
        // the other's window.
        EXPECT_TRUE(made[other].wait(Timeout));
        EXPECT_TRUE(go.wait(Timeout));
        answers[me] = static_cast<int>(win::sendMessage(windows[other], Sent));
    };
    win::Thread a([&] { body(0); });
    win::Thread b([&] { body(1); });
    ASSERT_TRUE(made[0].wait(Timeout) && made[1].wait(Timeout));
    go.set();
    ASSERT_TRUE(a.finished().wait(Timeout));
    ASSERT_TRUE(b.finished().wait(Timeout));
    // a's send runs b's handler (201), which sent back to a: a answered 1.
    EXPECT_EQ(answers[0].load(), 201);
    EXPECT_EQ(answers[1].load(), 102);
}

TEST(MessageQueue, APostToADestroyedWindowIsRefusedAndNeverReachesAnother)
{
    Log log;
    const auto doomed = makeWindow(log.recorder());
    // This post is accepted while the window lives and is still queued when it is destroyed. It
    // must go with the window.
    ASSERT_TRUE(win::postMessage(doomed, Posted));
    win::destroyWindow(doomed);
    EXPECT_FALSE(win::postMessage(doomed, Posted));
    EXPECT_EQ(win::sendMessage(doomed, Sent), 0);
    const auto next = makeWindow(log.recorder());
    // The old handle is not given to the next window, so a stale handle cannot reach it by
    // accident.
    EXPECT_NE(next, doomed);
    testwin::pump();
    // Both windows write to the same log, so an empty one shows that neither the queued message
    // nor the late post and send arrived anywhere.
    EXPECT_TRUE(log.entries().empty());
    win::destroyWindow(next);
}

TEST(MessageQueue, AWindowWhoseThreadEndedTakesNoMessages)
{
    std::atomic<WindowHandle> window{WindowHandle::None};
    // The join returns once the owner thread has ended, and its window has ended with it although
    // nobody destroyed it. The send below then answers 0 at once instead of waiting for a thread
    // that is gone.
    std::thread([&] { window = makeWindow(); }).join();
    EXPECT_FALSE(win::isWindow(window));
    EXPECT_FALSE(win::postMessage(window, Posted));
    EXPECT_EQ(win::sendMessage(window, Sent), 0);
}

TEST(MessageQueue, WmQuitEndsANestedLoopWhichPostsItAgainForTheOuterLoop)
{
    std::vector<std::string> steps;
    const auto w = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == Posted) {
            // This has to be queued before the nested loop starts, as it is what makes that loop
            // post the quit.
            win::postMessage(h, PostedLater);
            // The condition never holds, so the quit is the one way out and the answer is false.
            // The step is added after the loop returns, which is why "quit posted" stands before
            // "nested quit".
            steps.push_back(win::runNestedLoop([] { return false; }) ? "nested done" : "nested quit");
            return 0;
        }
        if (m == PostedLater) {
            steps.push_back("quit posted");
            win::postQuitMessage(7);
            return 0;
        }
        if (m == Sent) {
            steps.push_back("after the quit");
            return 0;
        }
        return win::defWindowProc(h, m, wp, lp);
    });
    win::postMessage(w, Posted);
    // The nested loop took the quit and posted it again with its code, so the outer loop ends as
    // well and answers 7.
    EXPECT_EQ(win::runMessageLoop(), 7);
    EXPECT_EQ(steps, (std::vector<std::string>{"quit posted", "nested quit"}));
    // The quit was taken once: the queue goes on afterwards.
    win::postMessage(w, Sent);
    testwin::pump();
    EXPECT_EQ(steps.back(), "after the quit");
    win::destroyWindow(w);
}

TEST(MessageQueue, ANestedLoopEndsWhenItsConditionHolds)
{
    int handled = 0;
    const auto w = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == Posted)
            ++handled;
        return win::defWindowProc(h, m, wp, lp);
    });
    for (int i = 0; i < 3; ++i)
        win::postMessage(w, Posted);
    // The condition is looked at between messages: after the second of three the loop stops and
    // leaves the third in the queue for the pump.
    EXPECT_TRUE(win::runNestedLoop([&] { return handled == 2; }));
    EXPECT_EQ(handled, 2);
    testwin::pump();
    EXPECT_EQ(handled, 3);
    win::destroyWindow(w);
}

TEST(MessageQueue, AWaitThatDispatchesAnswersTheThreadItWaitsForAndOneThatDoesNotTimesOut)
{
    Log log;
    const auto w = makeWindow(log.recorder());
    win::Thread worker([&] { EXPECT_EQ(win::sendMessage(w, Sent, 3), 0); });
    // A plain join would deadlock: the worker waits for this thread to handle its send.
    EXPECT_FALSE(worker.finished().wait(100ms));
    EXPECT_EQ(win::joinDispatching(worker, Timeout), win::WaitResult::Signalled);
    // One entry means that the plain wait did not run the handler and the dispatching one ran it
    // once.
    EXPECT_EQ(log.entries(), (std::vector<testwin::Received>{{w, Sent, 3}}));
    win::destroyWindow(w);
}

TEST(MessageQueue, AWaitThatDispatchesEndsOnQuitAndPostsItAgain)
{
    // Nobody sets this signal, so a wait for it can end by a quit or by its time limit.
    win::Signal never;
    win::postQuitMessage(3);
    EXPECT_EQ(win::waitDispatching(never, Timeout), win::WaitResult::Quit);
    win::Message m;
    ASSERT_TRUE(win::peekMessage(m));
    EXPECT_EQ(m.message, win::WmQuit);
    EXPECT_EQ(m.wParam, 3u);
    // The peek above took the quit, so the same wait now runs out its time.
    EXPECT_EQ(win::waitDispatching(never, 10ms), win::WaitResult::TimedOut);
}

TEST(MessageQueue, TranslationPostsTheCharacterOfAKeyAheadOfTheQueue)
{
    Log log;
    const auto w = makeWindow(log.recorder());
    win::queueInput(w, win::WmKeyDown, 'K');
    win::queueInput(w, win::WmKeyDown, 0x70); // a function key has no character
    win::postMessage(w, Posted);
    win::Message m;
    // Posted messages go before input, so this one comes first although both keys were queued
    // earlier.
    ASSERT_TRUE(win::getMessage(m));
    EXPECT_EQ(m.message, Posted);
    win::dispatchMessage(m);
    ASSERT_TRUE(win::getMessage(m));
    // Translating adds the character to the queue and leaves m as it is, so the key itself is
    // still dispatched. The character then comes before the second key, which has been waiting
    // longer.
    EXPECT_TRUE(win::translateMessage(m));
    win::dispatchMessage(m);
    win::postMessage(w, PostedLater);
    ASSERT_TRUE(win::getMessage(m));
    EXPECT_EQ(m.message, win::WmChar);
    // No shift key is down, so the key code 'K' gives a small k.
    EXPECT_EQ(m.wParam, static_cast<win::WParam>(L'k'));
    ASSERT_TRUE(win::getMessage(m));
    EXPECT_EQ(m.message, PostedLater);
    ASSERT_TRUE(win::getMessage(m));
    EXPECT_FALSE(win::translateMessage(m));
    win::destroyWindow(w);
}

TEST(MessageQueue, AMessageIsDispatchedOnlyOnItsOwnerThread)
{
    Log log;
    const auto w = makeWindow(log.recorder());
    // Starts at 1 so that the 0 checked below must come from the dispatch. A handler could answer
    // 0 too, so it is the empty log that shows it did not run.
    win::LResult fromOther = 1;
    std::thread([&] { fromOther = win::dispatchMessage({w, Posted, 0, 0}); }).join();
    EXPECT_EQ(fromOther, 0);
    EXPECT_TRUE(log.entries().empty());
    win::destroyWindow(w);
}

TEST(MessageQueue, ASendIsAnsweredZeroWhenItsWindowOrItsThreadEndsFirst)
{
    struct Case {
        const char* name;
        bool destroyWindowFirst; // else the thread ends without handling the send
    };
    for (const Case c : {Case{"window destroyed", true}, Case{"thread ended", false}}) {
        std::atomic<WindowHandle> window{WindowHandle::None};
        std::atomic<bool> handled{false};
        win::Signal made;
        win::Thread owner([&] {
            window = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                if (m == Sent)
                    handled = true;
                // An answer of 9 would mean the send was handled, so 0 tells the two outcomes
                // apart.
                return m == Sent ? 9 : win::defWindowProc(h, m, wp, lp);
            });
            made.set();
            // This waits for the send to arrive without running it. It has to be pending when the
            // window or the thread ends, or the case would test a send that came too late.
            EXPECT_TRUE(win::waitForQueueStatus(win::QsSendMessage, Timeout));
            if (c.destroyWindowFirst) {
                win::destroyWindow(window);
                // The pump gives the thread its chance to run the pending send after the window is
                // gone. In the other case the thread returns here with its window alive and the
                // send unanswered.
                testwin::pump();
            }
        });
        ASSERT_TRUE(made.wait(Timeout));
        EXPECT_EQ(win::sendMessage(window, Sent), 0) << c.name;
        EXPECT_FALSE(handled.load()) << c.name;
        ASSERT_TRUE(owner.finished().wait(Timeout));
    }
}

TEST(MessageQueue, TheQuitComesAfterPostedAndInputButBeforePaint)
{
    const auto w = makeWindow();
    win::invalidateWindow(w);
    win::postQuitMessage(1);
    win::queueInput(w, win::WmKeyDown, 'A');
    win::postMessage(w, Posted);
    std::vector<std::uint32_t> order;
    win::Message m;
    // The loop does not translate, so no WmChar appears in the order.
    while (win::peekMessage(m)) {
        order.push_back(m.message);
        // WmPaint is given out for as long as the window has something to update. Without
        // validating, the loop would not end.
        if (m.message == win::WmPaint)
            win::validateWindow(w);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{Posted, win::WmKeyDown, win::WmQuit, win::WmPaint}));
    win::destroyWindow(w);
}

} // namespace
