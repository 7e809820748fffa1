#pragma once
// The window layer's clock. It drives timers and sleeps. It is the steady
// clock unless a test installs a manual one, which moves only when told.
#include <chrono>
#include <cstddef>
#include <memory>

namespace win {

class Signal;

using ClockTime = std::chrono::steady_clock::time_point;
using ClockDuration = std::chrono::steady_clock::duration;

ClockTime clockNow();
// Returns once the layer's clock has reached the time.
void sleepUntil(ClockTime time);
void sleepFor(ClockDuration duration);
// Sleeps until the time or until the signal is set, whichever comes first;
// true when the signal ended it (at once when it is already set).
bool sleepUntilOrSignal(ClockTime time, const Signal& interrupt);

class ManualClock {
public:
    ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    ClockTime now() const;

    // Moves the time forward one due event (a timer's tick or a sleeper's
    // wake-up) at a time; before the next one, every thread with a tick due
    // has taken it from its queue and come back to wait for messages, and
    // every sleeper due has woken. The calling thread handles its own queue
    // meanwhile. False when that did not happen within the real time-out;
    // the clock then stays at the tick that was not handled.
    bool advance(ClockDuration duration, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Moves the time forward at once without waiting for anyone: a timer
    // that missed several ticks has one due, as on the platform.
    void jump(ClockDuration duration);

    // True once at least count threads sleep on this clock; false after the real time-out.
    bool waitForSleepers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::size_t sleepers() const;

    struct State;
    std::shared_ptr<State> state;
};

// Installs a fresh manual clock, restoring the steady clock when it ends.
// One at a time; the threads that use it end before it does.
class ScopedManualClock {
public:
    ScopedManualClock();
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& clock() { return *clock_; }
    ManualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<ManualClock> clock_;
};

} // namespace win
