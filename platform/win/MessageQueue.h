#pragma once
// One message queue per thread, made the first time the thread uses it.
// A window's messages go to its owner thread's queue.
//
// Retrieval order: sent messages are handled first (inside the retrieving
// call, never returned), then posted messages, input, WM_QUIT, and last
// WM_PAINT and WM_TIMER, which are made only when nothing else is queued.
// A thread blocked in a cross-thread send still handles sends to it, so two
// threads sending to each other do not deadlock.
#include "win/Window.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace win {

struct Message {
    WindowHandle window = WindowHandle::None;
    std::uint32_t message = WmNull;
    WParam wParam = 0;
    LParam lParam = 0;
    // Keyboard input goes to the thread's focus as it is taken from the
    // queue (window when there is none), not as it was queued.
    bool toFocus = false;
};

// A small number for the calling thread, never 0 and never reused.
std::uint32_t currentThreadId();

// Never blocks. None posts to the calling thread's own queue. False for a
// dead window, a window whose thread has ended, or WM_QUIT (use postQuitMessage).
bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
// Queues a mouse or key message for the window's thread, behind posted messages.
bool queueInput(WindowHandle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
// Keyboard input for the window's thread: it reaches the thread's focus at
// the moment the thread takes it (a click queued before it may move the
// focus), else the window. False as queueInput.
bool queueKeyInput(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
// Key down and key up queued together, as queueKeyInput does each: a
// thread that ends on the key down (a dialog closed by Esc) never makes the
// key up fail.
bool queueKeyPress(WindowHandle window, WParam key);
// From the owner thread the procedure runs at once; from another thread the
// call waits until the owner handles the message. 0 for a dead window, or
// when the window dies or its thread ends before the message is handled.
LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
// True while the calling thread handles a message sent from another thread.
bool inSendMessage();

// Ends the loops: the next retrieval with nothing posted answers WM_QUIT.
void postQuitMessage(int exitCode);

// Filters: None for every window of the thread (and thread messages); a
// range of 0, 0 for every message.
// Blocks until a message is retrieved; false for WM_QUIT.
bool getMessage(Message& message, WindowHandle window = WindowHandle::None, std::uint32_t first = 0,
                std::uint32_t last = 0);
bool peekMessage(Message& message, WindowHandle window = WindowHandle::None, std::uint32_t first = 0,
                 std::uint32_t last = 0, std::uint32_t flags = PmRemove);
// WM_KEYDOWN of a character key posts its WM_CHAR in front of the queue;
// true when it did.
bool translateMessage(const Message& message);
// Runs the procedure of a live window of the calling thread; 0 otherwise.
LResult dispatchMessage(const Message& message);
// What is queued for the calling thread (Qs* kinds), sent messages included.
std::uint32_t queueStatus();
// Waits, handling sent messages but dispatching nothing else, until one of the
// kinds is queued for the calling thread; false after the real time-out.
bool waitForQueueStatus(std::uint32_t kinds, std::chrono::milliseconds timeout);

// Gets, translates and dispatches until WM_QUIT; answers its exit code.
int runMessageLoop();
// A nested loop: dispatches until done() answers true (checked after each
// message; the caller makes sure a message arrives when it changes). On
// WM_QUIT it posts the quit again for the loop outside and answers false.
bool runNestedLoop(const std::function<bool()>& done);

// A flag threads wait on. Setting it wakes the threads waiting on it.
class Signal {
public:
    Signal();
    void set();
    bool isSet() const;
    // Waits without dispatching; false after the real time-out.
    bool wait(std::chrono::milliseconds timeout) const;

    struct State;
    std::shared_ptr<State> state;
};

enum class WaitResult { Signalled, TimedOut, Quit };

// Waits for the signal while dispatching every message of the calling
// thread, so a thread that waits on another still answers its sends. On
// WM_QUIT it posts the quit again and answers Quit. The time-out is real time.
WaitResult waitDispatching(const Signal& signal, std::chrono::milliseconds timeout);

// A thread that sets its signal when its function returns, so another thread
// can wait for it while dispatching. The destructor joins.
class Thread {
public:
    explicit Thread(std::function<void()> function);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    const Signal& finished() const { return finished_; }
    std::uint32_t id() const { return id_.load(); }
    // True once the thread has started and reported its id; false after the time-out.
    bool waitForId(std::chrono::milliseconds timeout) const;

private:
    Signal finished_;
    Signal started_;
    std::atomic<std::uint32_t> id_{0};
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
WaitResult joinDispatching(const Thread& thread, std::chrono::milliseconds timeout);

// Timers, for windows of the calling thread. The period is at least
// UserTimerMinimum ms; the same id replaces the timer. WM_TIMER carries the
// id in wParam. Answers the id, 0 when the window is not the caller's.
std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
bool killTimer(WindowHandle window, std::uintptr_t id);

// Marks the window as needing paint: WM_PAINT comes when nothing else is
// queued, until the window is validated (defWindowProc does it).
bool invalidateWindow(WindowHandle window);
bool validateWindow(WindowHandle window);
bool needsPaint(WindowHandle window);

// For a test harness that must not hang: what waits in a thread's queue, and
// a way to end the sends stuck on it.
struct QueueSnapshot {
    std::vector<Message> sent; // sent to the thread and not yet handled
    std::vector<Message> posted;
    std::vector<Message> input;
    std::vector<WindowHandle> paint;
    std::vector<std::uintptr_t> timers;
    bool quit = false;
    int inSend = 0; // sends from other threads being handled now
};
// Nothing when the thread has no live queue.
std::optional<QueueSnapshot> queueSnapshot(std::uint32_t thread);
// Answers 0 to every send queued for the thread and not yet handled, and to
// every send the thread is waiting on in another thread's queue, as if the
// receiver had died. Answers how many were ended.
std::size_t abandonSends(std::uint32_t thread);

} // namespace win
