/*
 * Checks that timers and sleeps follow a manual clock exactly, and that they run on the steady
 * clock when no manual one is installed. Many tests start a thread that owns a window and a
 * message loop, set timers on it by message and then move the clock from the test thread. An
 * advance answers true only once the owner has handled the ticks that came due, so counts can be
 * compared exactly right after it. The manual clock is installed before a test starts its threads,
 * and signals shared with a thread are declared before it so that they outlive it.
 */
#include "TestWindows.h"

#include "win/Clock.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using testwin::makeWindow;
using testwin::Timeout;
using win::WindowHandle;
using namespace std::chrono_literals;

constexpr std::uint32_t Stop = win::WmUser + 1;
constexpr std::uint32_t Kill = win::WmUser + 2;

// A window on its own thread that counts its ticks per timer id.
class TimerThread {
public:
    // onMessage sees every other message first; true when it handled it.
    explicit TimerThread(std::function<void(WindowHandle, std::uintptr_t)> onTick = nullptr,
                         std::function<bool(std::uint32_t)> onMessage = nullptr)
        : onTick_(std::move(onTick)), onMessage_(std::move(onMessage)), thread_([this] { run(); })
    {
        // run() signals after it has stored window_, so window(), set() and kill() have a handle
        // to work with once the constructor returns.
        EXPECT_TRUE(ready_.wait(Timeout));
    }
    ~TimerThread()
    {
        // The window and its loop belong to the other thread, so the end is requested by message:
        // Stop destroys the window there and quits the loop. Waiting for the thread keeps the
        // counters and callbacks alive until run() has returned.
        win::postMessage(window_, Stop);
        EXPECT_TRUE(thread_.finished().wait(Timeout));
    }
    WindowHandle window() const { return window_; }
    // Ids 0 to 3 have a counter; -1 for a larger id cannot be mistaken for a count.
    int ticks(std::uintptr_t id) const { return id < 4 ? ticks_[id].load() : -1; }
    int deepest() const { return deepest_; }
    // Timers are set and killed on the owner thread.
    void set(std::uintptr_t id, std::uint32_t ms) { win::sendMessage(window_, Kill + 1, id, ms); }
    void kill(std::uintptr_t id) { win::sendMessage(window_, Kill, id); }

private:
    void run()
    {
        // Created here and not in the constructor, because a window's messages and timers are
        // handled by the thread that made it.
        window_ = makeWindow([this](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            switch (m) {
            case win::WmTimer: {
                // The depth passes 1 only when onTick_ runs a loop that dispatches another tick
                // before this one returns. This thread alone writes the peak; the test thread
                // reads it through the atomic.
                const int depth = ++depth_;
                deepest_ = std::max(deepest_.load(), depth);
                // The timer id is the index, so tests must use ids below 4. Counting before the
                // callback lets the callback see its own tick, and a tick stuck in its callback is
                // already counted.
                ++ticks_[wp];
                if (onTick_)
                    onTick_(h, wp);
                --depth_;
                return 0;
            }
            case Kill:
                return win::killTimer(h, wp);
            // A set request travels as Kill + 1, with the timer id in wp and the period in
            // milliseconds in lp.
            case Kill + 1:
                return static_cast<win::LResult>(win::setTimer(h, wp, static_cast<std::uint32_t>(lp)));
            case Stop:
                win::destroyWindow(h);
                win::postQuitMessage(0);
                return 0;
            default:
                if (onMessage_ && onMessage_(m))
                    return 0;
                return win::defWindowProc(h, m, wp, lp);
            }
        });
        ready_.set();
        win::runMessageLoop();
    }

    std::function<void(WindowHandle, std::uintptr_t)> onTick_;
    std::function<bool(std::uint32_t)> onMessage_;
    std::atomic<WindowHandle> window_{WindowHandle::None};
    std::atomic<int> ticks_[4] = {0, 0, 0, 0};
    std::atomic<int> depth_{0};
    std::atomic<int> deepest_{0};
    win::Signal ready_;
    // Declared last: the thread starts in the initialiser list and run() uses the members above,
    // so they must exist first.
    win::Thread thread_;
};

TEST(Timers, AdvancingHandlesEachDueTickBeforeTheNext)
{
    win::ScopedManualClock clock;
    TimerThread owner;
    owner.set(1, 50);
    owner.set(2, 200);
    // The 50 ms timer is due at 50, 100 and so on up to 500, ten times, and the 200 ms timer at
    // 200 and 400. Periods that are jumped over would fold into one tick, so a count of ten shows
    // that the clock stops at each due time.
    ASSERT_TRUE(clock->advance(500ms));
    EXPECT_EQ(owner.ticks(1), 10);
    EXPECT_EQ(owner.ticks(2), 2);
    EXPECT_EQ(owner.deepest(), 1);
    // Not a tick early.
    ASSERT_TRUE(clock->advance(49ms));
    EXPECT_EQ(owner.ticks(1), 10);
    // The clock goes from 549 to 550 ms, the eleventh multiple of 50.
    ASSERT_TRUE(clock->advance(1ms));
    EXPECT_EQ(owner.ticks(1), 11);
}

TEST(Timers, AKilledTimerTicksNoMoreAndTheSameIdRestartsTheTimer)
{
    win::ScopedManualClock clock;
    TimerThread owner;
    owner.set(1, 100);
    ASSERT_TRUE(clock->advance(250ms));
    EXPECT_EQ(owner.ticks(1), 2);
    owner.set(1, 100); // restarts: next tick 100 ms from now
    // Under the old schedule a tick would fall at 300 ms, inside this step. The restart at 250 ms
    // moves it to 350 ms, so nothing may tick at 349.
    ASSERT_TRUE(clock->advance(99ms));
    EXPECT_EQ(owner.ticks(1), 2);
    ASSERT_TRUE(clock->advance(1ms));
    EXPECT_EQ(owner.ticks(1), 3);
    owner.kill(1);
    ASSERT_TRUE(clock->advance(1000ms));
    EXPECT_EQ(owner.ticks(1), 3);
    EXPECT_FALSE(win::killTimer(owner.window(), 1)); // not this thread's window
}

TEST(Timers, TheThreadThatAdvancesHandlesItsOwnTicks)
{
    win::ScopedManualClock clock;
    // A plain int is enough, since the window's procedure runs on this same thread.
    int ticks = 0;
    const auto w = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmTimer)
            ++ticks;
        return win::defWindowProc(h, m, wp, lp);
    });
    ASSERT_EQ(win::setTimer(w, 1, 50), 1u);
    ASSERT_TRUE(clock->advance(500ms));
    EXPECT_EQ(ticks, 10);
    win::destroyWindow(w);
    // A destroyed window's timers die with it.
    ASSERT_TRUE(clock->advance(500ms));
    EXPECT_EQ(ticks, 10);
}

TEST(Timers, ATickIsNotReenteredWithoutANestedLoop)
{
    win::ScopedManualClock clock;
    win::Signal entered;
    win::Signal release;
    TimerThread owner([&](WindowHandle, std::uintptr_t) {
        if (!entered.isSet()) {
            entered.set();
            EXPECT_TRUE(release.wait(Timeout)); // busy, not dispatching
        }
    });
    owner.set(1, 50);
    // jump() moves the time without waiting for the owner, which is needed here because the tick
    // is held in its callback.
    clock->jump(50ms);
    ASSERT_TRUE(entered.wait(Timeout));
    clock->jump(200ms); // four more periods pass while the first tick runs
    release.set();
    // Whether or not the owner has left its wait and taken the folded tick
    // yet, the advance waits until it is back in a dispatching wait.
    ASSERT_TRUE(clock->advance(0ms));
    // The missed periods come as one tick, after the first one returned.
    EXPECT_EQ(owner.ticks(1), 2);
    EXPECT_EQ(owner.deepest(), 1);
}

TEST(Timers, ANestedLoopInATickTakesTheNextTicks)
{
    win::ScopedManualClock clock;
    // The callback needs the owner it is passed to, which does not exist yet. The pointer is
    // filled in before the timer is set, so no tick meets it null.
    TimerThread* self = nullptr;
    TimerThread owner([&](WindowHandle, std::uintptr_t) {
        // The tick at 50 ms stays in its callback and runs a nested loop. The ticks at 100 and 150
        // ms arrive inside that loop at depth 2 and return at once; the third meets the condition
        // and lets the first one end.
        if (self->ticks(1) == 1)
            win::runNestedLoop([&] { return self->ticks(1) >= 3; });
    });
    self = &owner;
    owner.set(1, 50);
    ASSERT_TRUE(clock->advance(150ms));
    EXPECT_EQ(owner.ticks(1), 3);
    EXPECT_EQ(owner.deepest(), 2);
}

TEST(Timers, AnAdvanceTheOwnerCannotFollowTimesOut)
{
    win::ScopedManualClock clock;
    win::Signal release;
    TimerThread owner([&](WindowHandle, std::uintptr_t) { EXPECT_TRUE(release.wait(Timeout)); });
    owner.set(1, 50);
    // The tick due at 50 ms blocks in its callback, so the advance gives up after its 50 ms
    // time-out. The one tick counted below is the one still running.
    EXPECT_FALSE(clock->advance(100ms, 50ms));
    EXPECT_EQ(owner.ticks(1), 1);
    // Must come before the owner's destructor, whose Stop message waits behind the blocked tick.
    release.set();
}

// A thread with a timer that waits without dispatching takes no ticks, so
// an advance waits for it, and fails when it does not come back in time;
// one asleep on the manual clock is idle, as only the advance can wake it.
TEST(Timers, AnAdvanceWaitsForATimerThreadInAWaitThatDoesNotDispatch)
{
    // Kept clear of WmUser + 1 to + 3, which the window's procedure handles itself before
    // onMessage is asked.
    constexpr std::uint32_t Block = win::WmUser + 10;
    constexpr std::uint32_t Sleep = win::WmUser + 11;
    win::ScopedManualClock clock;
    win::Signal blocked, release, asleep;
    TimerThread owner(nullptr, [&](std::uint32_t m) {
        if (m == Block) {
            blocked.set();
            EXPECT_TRUE(release.wait(Timeout)); // not dispatching
            return true;
        }
        if (m == Sleep) {
            win::sleepFor(100ms);
            asleep.set();
            return true;
        }
        return false;
    });
    // The period is far beyond the 120 ms at most that this test advances, so no tick comes due.
    // The timer is there to make the clock wait for this thread.
    owner.set(1, 1000);
    ASSERT_TRUE(win::postMessage(owner.window(), Block));
    ASSERT_TRUE(blocked.wait(Timeout));
    EXPECT_FALSE(clock->advance(10ms, 50ms));
    release.set();
    EXPECT_TRUE(clock->advance(10ms));

    ASSERT_TRUE(win::postMessage(owner.window(), Sleep));
    // Without this wait the clock could move before the thread is asleep, and the sleep would then
    // count its 100 ms from the later time.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(clock->advance(100ms));
    EXPECT_TRUE(asleep.wait(Timeout));
    EXPECT_EQ(owner.ticks(1), 0);
}

TEST(Timers, SleepersWakeWhenTheManualClockReachesTheirTime)
{
    win::ScopedManualClock clock;
    std::atomic<int> woken{0};
    {
        win::Thread a([&] {
            win::sleepFor(100ms);
            ++woken;
        });
        win::Thread b([&] {
            win::sleepFor(300ms);
            ++woken;
        });
        ASSERT_TRUE(clock->waitForSleepers(2, Timeout));
        ASSERT_TRUE(clock->advance(99ms));
        EXPECT_EQ(woken.load(), 0);
        EXPECT_EQ(clock->sleepers(), 2u);
        ASSERT_TRUE(clock->advance(1ms));
        // The first has left its sleep; the second still sleeps.
        EXPECT_EQ(clock->sleepers(), 1u);
        // Leaving the sleep and adding to the count are separate steps, so the count is read only
        // after the thread has finished.
        EXPECT_TRUE(a.finished().wait(Timeout));
        EXPECT_EQ(woken.load(), 1);
        EXPECT_FALSE(b.finished().isSet());
        ASSERT_TRUE(clock->advance(200ms));
        EXPECT_TRUE(a.finished().wait(Timeout));
        EXPECT_TRUE(b.finished().wait(Timeout));
    }
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(clock->waitForSleepers(1, 10ms));
}

TEST(Timers, TheSteadyClockDrivesTimersWhenNoManualClockIsInstalled)
{
    int ticks = 0;
    const auto w = makeWindow([&](WindowHandle h, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        // The second tick ends the loop. Two periods of 10 ms cannot pass in less than 20 ms; no
        // upper bound is checked, because a busy machine may run late.
        if (m == win::WmTimer && ++ticks == 2)
            win::postQuitMessage(0);
        return win::defWindowProc(h, m, wp, lp);
    });
    const auto start = win::clockNow();
    ASSERT_EQ(win::setTimer(w, 1, 10), 1u);
    EXPECT_EQ(win::runMessageLoop(), 0);
    EXPECT_GE(win::clockNow() - start, 20ms);
    win::destroyWindow(w);
}

TEST(Timers, AnInterruptibleSleepEndsAtItsTimeOrWhenSignalled)
{
    win::ScopedManualClock clock;
    struct Case {
        const char* name;
        bool signal; // else the clock reaches the time
    };
    for (const Case c : {Case{"signalled", true}, Case{"time reached", false}}) {
        win::Signal interrupt;
        // Starts as the opposite of the expected answer, so the check fails if the sleeper never
        // writes it.
        std::atomic<bool> interrupted{!c.signal};
        const auto start = clock->now();
        win::Thread sleeper([&] { interrupted = win::sleepUntilOrSignal(start + 25ms, interrupt); });
        ASSERT_TRUE(clock->waitForSleepers(1, Timeout)) << c.name;
        if (c.signal)
            interrupt.set();
        else
            ASSERT_TRUE(clock->advance(25ms)) << c.name;
        ASSERT_TRUE(sleeper.finished().wait(Timeout)) << c.name;
        EXPECT_EQ(interrupted.load(), c.signal) << c.name;
        EXPECT_EQ(clock->sleepers(), 0u) << c.name;
    }
    win::Signal already;
    already.set();
    // A signal that is already set ends the sleep at once. Nothing moves the manual clock here, so
    // a real wait for the hour would never end.
    EXPECT_TRUE(win::sleepUntilOrSignal(clock->now() + 1h, already));
}

TEST(Timers, AnInterruptibleSleepOnTheSteadyClockEndsWhenSignalled)
{
    win::Signal interrupt;
    std::atomic<bool> interrupted{false};
    win::Thread sleeper([&] { interrupted = win::sleepUntilOrSignal(win::clockNow() + 1h, interrupt); });
    // This shows only that the thread has started. The signal may come before or during the sleep,
    // and the answer must be true either way.
    ASSERT_TRUE(sleeper.waitForId(Timeout));
    interrupt.set();
    ASSERT_TRUE(sleeper.finished().wait(Timeout));
    EXPECT_TRUE(interrupted.load());
    // Nobody can set this temporary signal, so the sleep runs to its time and answers false.
    EXPECT_FALSE(win::sleepUntilOrSignal(win::clockNow() + 1ms, win::Signal()));
}

} // namespace
