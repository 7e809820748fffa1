#pragma once
// Internal state shared by the window and queue code. Lock order: the
// window table, then a queue, then the idle notice; a sleeper's clock lock
// comes before the idle notice and never with a queue lock.
#include "win/Clock.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace win::detail {

struct Queue;

struct SentRecord {
    Message message;
    LResult result = 0;
    bool done = false;                 // under the sender's queue lock
    std::shared_ptr<Queue> sender;
};

struct Timer {
    WindowHandle window = WindowHandle::None;
    std::uintptr_t id = 0;
    ClockDuration period{};
    ClockTime due{};
};

struct Queue {
    std::uint32_t thread = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<std::uint64_t> arrivals{0}; // counts the wake-ups, for a short spin before sleeping
    std::deque<std::shared_ptr<SentRecord>> sent;
    std::deque<Message> posted;
    std::deque<Message> input;
    bool quit = false;
    int quitCode = 0;
    std::set<WindowHandle> paint;
    std::vector<Timer> timers;
    bool waiting = false;  // blocked waiting for messages with nothing to retrieve
    std::atomic<bool> clockSleeping{false}; // in a sleep on the manual clock, which only the clock ends
    bool alive = true;
    int inSend = 0;        // nesting of sends from other threads being handled
    // Per-thread input state.
    WindowHandle focus = WindowHandle::None;
    WindowHandle capture = WindowHandle::None;
    WindowHandle active = WindowHandle::None;
    std::set<std::uint32_t> keysDown; // as of the last key message retrieved
};

struct WindowData {
    WindowHandle handle = WindowHandle::None;
    std::wstring className;
    std::shared_ptr<const WindowProc> procedure;
    std::wstring text;
    int id = 0;
    std::uint32_t style = 0;
    WindowHandle parent = WindowHandle::None;
    WindowHandle owner = WindowHandle::None;
    Rect placement; // in the parent's client coordinates, or the screen's
    LParam userData = 0;
    std::function<void(WindowHandle)> finalHook;
    std::shared_ptr<Queue> queue;
    std::vector<WindowHandle> children;
    bool destroying = false;
};

struct ClassData {
    std::wstring name;
    std::shared_ptr<const WindowProc> procedure;
    std::uint32_t style = 0;
};

struct Table {
    std::mutex lock;
    std::map<WindowHandle, std::shared_ptr<WindowData>> windows;
    std::vector<ClassData> classes;
    std::uintptr_t nextHandle = 0x10000;
    std::vector<std::weak_ptr<Queue>> queues;
};

// With the queue lock held: something arrived for the queue's thread.
inline void notifyQueue(Queue& queue)
{
    queue.arrivals.fetch_add(1, std::memory_order_release);
    queue.wake.notify_all();
}

Table& table();
// The calling thread's queue, made on first use.
std::shared_ptr<Queue> currentQueue();
// The calling thread's queue when it has one (null otherwise); never makes one.
std::shared_ptr<Queue> existingQueue();
// Live queues.
std::vector<std::shared_ptr<Queue>> allQueues();
// The window, or null when it is not live. Takes the table lock.
std::shared_ptr<WindowData> findWindow(WindowHandle window);
// Calls the window's procedure on the calling thread; 0 for a dead window.
LResult callProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
// Drops what is queued for a window that has died.
void purgeWindow(Queue& queue, WindowHandle window);
// Wakes every queue (the clock moved).
void wakeAllQueues();

// The manual clock in force, or null for the steady clock.
ManualClock* manualClock();
// Tells a manual clock's advance that something it waits on may have changed.
void noteIdleChange();
// Called with the queue lock held: the earliest timer due, if any.
bool nextTimerDue(const Queue& queue, ClockTime& due);

// Something to run when the signal is set (after its lock is released).
int addSignalWaker(const Signal& signal, std::function<void()> waker);
void removeSignalWaker(const Signal& signal, int id);
// Waits without dispatching; false when the deadline passed first.
bool waitSignalUntil(const Signal& signal, std::chrono::steady_clock::time_point deadline);

} // namespace win::detail
