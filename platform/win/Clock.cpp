#include "win/Clock.h"

#include "win/WindowSystem.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace win {

struct ManualClock::State {
    std::atomic<ClockTime::rep> now{0};
    mutable std::mutex lock;
    std::condition_variable changed;
    std::multiset<ClockTime> wakes; // sleepers' wake-up times
};

namespace {

std::mutex g_installLock;
std::atomic<ManualClock*> g_manual{nullptr};
// Clocks stay alive after they are withdrawn, so a thread that read the
// pointer just before never reads freed memory.
std::vector<std::shared_ptr<ManualClock>> g_installed;

std::mutex g_idleLock;
std::condition_variable g_idle;
std::uint64_t g_idleGeneration = 0;

std::uint64_t idleGeneration()
{
    std::lock_guard guard(g_idleLock);
    return g_idleGeneration;
}

// False when the deadline passed with no change.
bool waitIdleChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(g_idleLock);
    return g_idle.wait_until(lock, deadline, [&] { return g_idleGeneration != seen; });
}

void setNow(ManualClock::State& state, ClockTime time)
{
    {
        std::lock_guard guard(state.lock);
        state.now = time.time_since_epoch().count();
        state.changed.notify_all();
    }
    detail::wakeAllQueues();
    detail::noteIdleChange();
}

} // namespace

namespace detail {

ManualClock* manualClock() { return g_manual.load(); }

void noteIdleChange()
{
    if (!g_manual.load())
        return;
    std::lock_guard guard(g_idleLock);
    ++g_idleGeneration;
    g_idle.notify_all();
}

} // namespace detail

ClockTime clockNow()
{
    if (auto* manual = g_manual.load())
        return manual->now();
    return std::chrono::steady_clock::now();
}

namespace {
// Marks the calling thread's queue, if it has one, as asleep on the manual
// clock for the scope: an advance does not wait for such a thread to come
// back to its messages, since only the advance can wake it.
struct ClockSleep {
    std::shared_ptr<detail::Queue> queue = detail::existingQueue();
    ClockSleep()
    {
        if (queue) queue->clockSleeping = true;
    }
    ~ClockSleep()
    {
        if (queue) queue->clockSleeping = false;
    }
    ClockSleep(const ClockSleep&) = delete;
    ClockSleep& operator=(const ClockSleep&) = delete;
};
} // namespace

void sleepUntil(ClockTime time)
{
    auto* manual = g_manual.load();
    if (!manual) {
        std::this_thread::sleep_until(time);
        return;
    }
    auto& state = *manual->state;
    const ClockSleep marked;
    std::unique_lock lock(state.lock);
    auto entry = state.wakes.insert(time);
    detail::noteIdleChange();
    state.changed.wait(lock, [&] { return ClockTime(ClockDuration(state.now.load())) >= time; });
    state.wakes.erase(entry);
    detail::noteIdleChange();
}

void sleepFor(ClockDuration duration) { sleepUntil(clockNow() + duration); }

bool sleepUntilOrSignal(ClockTime time, const Signal& interrupt)
{
    auto* manual = g_manual.load();
    if (!manual) {
        detail::waitSignalUntil(interrupt, time);
        return interrupt.isSet() && std::chrono::steady_clock::now() < time;
    }
    auto state = manual->state;
    const int waker = detail::addSignalWaker(interrupt, [state] {
        std::lock_guard guard(state->lock);
        state->changed.notify_all();
    });
    bool interrupted;
    {
        const ClockSleep marked;
        std::unique_lock lock(state->lock);
        auto entry = state->wakes.insert(time);
        detail::noteIdleChange();
        auto reached = [&] { return ClockTime(ClockDuration(state->now.load())) >= time; };
        state->changed.wait(lock, [&] { return reached() || interrupt.isSet(); });
        interrupted = !reached();
        state->wakes.erase(entry);
    }
    detail::removeSignalWaker(interrupt, waker);
    detail::noteIdleChange();
    return interrupted;
}

ManualClock::ManualClock() : state(std::make_shared<State>())
{
    state->now = std::chrono::steady_clock::now().time_since_epoch().count();
}

ClockTime ManualClock::now() const { return ClockTime(ClockDuration(state->now.load())); }

std::size_t ManualClock::sleepers() const
{
    std::lock_guard guard(state->lock);
    return state->wakes.size();
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto seen = idleGeneration();
        if (sleepers() >= count)
            return true;
        if (!waitIdleChange(seen, deadline))
            return sleepers() >= count;
    }
}

void ManualClock::jump(ClockDuration duration) { setNow(*state, now() + duration); }

bool ManualClock::advance(ClockDuration duration, std::chrono::milliseconds timeout)
{
    using namespace detail;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const ClockTime target = now() + duration;
    auto me = currentQueue();

    // Every tick due now taken and handled, every sleeper due woken. The
    // calling thread's own queue is handled here.
    // The queues with a tick due by the time given. Taken before the clock
    // moves there: a thread may take its tick the moment the clock moves.
    auto dueBy = [](ClockTime at) {
        std::vector<std::shared_ptr<Queue>> due;
        for (auto& q : allQueues()) {
            std::lock_guard guard(q->lock);
            for (const auto& timer : q->timers)
                if (timer.due <= at) {
                    due.push_back(q);
                    break;
                }
        }
        return due;
    };
    auto settle = [&](const std::vector<std::shared_ptr<Queue>>& stepped) {
        const ClockTime at = now();
        bool pump = true;
        for (;;) {
            const auto seen = idleGeneration();
            Message message;
            while (pump && peekMessage(message)) {
                if (message.message == WmQuit) {
                    postQuitMessage(static_cast<int>(message.wParam));
                    pump = false;
                    break;
                }
                translateMessage(message);
                dispatchMessage(message);
            }
            bool settled = true;
            for (auto& q : stepped) {
                std::lock_guard guard(q->lock);
                if (!q->alive)
                    continue;
                for (const auto& timer : q->timers)
                    if (timer.due <= at)
                        settled = false;
                if (q != me && !q->waiting && !q->clockSleeping)
                    settled = false;
            }
            {
                std::lock_guard guard(state->lock);
                if (!state->wakes.empty() && *state->wakes.begin() <= at)
                    settled = false;
            }
            if (settled)
                return true;
            if (!waitIdleChange(seen, deadline) && std::chrono::steady_clock::now() >= deadline)
                return false;
        }
    };

    // Also every other thread with a timer that is busy now (handling a tick
    // it took just before, or blocked in a wait that does not dispatch): it
    // is waited for until it is back in a dispatching wait, as a thread that
    // does not dispatch takes no ticks. Only a sleep on this clock counts as idle.
    auto stepped = dueBy(now());
    for (auto& q : allQueues()) {
        if (q == me || std::find(stepped.begin(), stepped.end(), q) != stepped.end()) continue;
        std::lock_guard guard(q->lock);
        if (q->alive && !q->timers.empty() && !q->waiting && !q->clockSleeping) stepped.push_back(q);
    }
    for (;;) {
        if (!settle(stepped))
            return false;
        const ClockTime at = now();
        if (at >= target)
            return true;
        ClockTime next = target;
        for (auto& q : allQueues()) {
            std::lock_guard guard(q->lock);
            for (const auto& timer : q->timers)
                if (timer.due > at && timer.due < next)
                    next = timer.due;
        }
        {
            std::lock_guard guard(state->lock);
            for (auto wake : state->wakes)
                if (wake > at && wake < next)
                    next = wake;
        }
        stepped = dueBy(next);
        setNow(*state, next);
    }
}

ScopedManualClock::ScopedManualClock() : clock_(std::make_shared<ManualClock>())
{
    {
        std::lock_guard guard(g_installLock);
        g_installed.push_back(clock_);
        g_manual = clock_.get();
    }
    detail::wakeAllQueues();
}

ScopedManualClock::~ScopedManualClock()
{
    {
        std::lock_guard guard(g_installLock);
        g_manual = nullptr;
        // Wake its sleepers: the steady clock is far past a manual time that never moved.
    }
    setNow(*clock_->state, ClockTime::max());
    detail::wakeAllQueues();
}

} // namespace win
