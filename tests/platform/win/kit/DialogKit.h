#pragma once
// Drives a dialog from a test: a UI thread runs the code that opens it, and
// the test waits for windows, reads controls, queues input, moves the manual
// clock, spies on messages, answers boxes and takes screenshots and pixels.
//
// Every wait has a time-out. One that passes fails the test with a dump of
// the UI thread's windows and queue, then ends the sends stuck on that
// thread (answered 0) and its open dialogs, so a failing test never hangs
// the ones after it.
#include "win/Clock.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace winkit {

inline constexpr std::chrono::milliseconds DefaultTimeout{5000};

// What a wait for a window looks for: its caption, or the template id of the running dialog.
struct WindowMatch {
    std::optional<std::wstring> caption;
    int templateId = 0;
    static WindowMatch byCaption(std::wstring caption) { return {std::move(caption), 0}; }
    static WindowMatch byTemplate(int id) { return {std::nullopt, id}; }
};

class UiThread {
public:
    // Starts the thread: it makes the kit's hidden window, then runs the body.
    explicit UiThread(std::function<void()> body, std::chrono::milliseconds timeout = DefaultTimeout);
    // finish(), so the thread has ended.
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    std::uint32_t threadId() const;
    std::chrono::milliseconds timeout() const { return timeout_; }

    // A visible top-level window of the thread that matches; None after the time-out.
    win::WindowHandle waitForWindow(const WindowMatch& match);
    // Runs the function on the UI thread once everything queued for it so far
    // (input included) has been handled; false after the time-out.
    bool run(const std::function<void()>& function);
    bool sync() { return run([] {}); }

    // Reads, on the UI thread after the input queued before them.
    std::wstring text(win::WindowHandle window);
    bool checked(win::WindowHandle button);
    bool enabled(win::WindowHandle window);
    win::WindowHandle focus();
    win::Rect rect(win::WindowHandle window); // screen coordinates
    // The control of a dialog by its id.
    win::WindowHandle item(win::WindowHandle dialog, int id);

    // Input, queued as a person would give it; false when nothing takes it.
    bool click(win::WindowHandle window);
    bool rightClick(win::WindowHandle window);
    bool hover(win::WindowHandle window);
    bool key(std::uint32_t virtualKey); // down and up, to the UI thread's focus
    bool type(const std::wstring& text);
    bool escape();
    bool closeBox(win::WindowHandle window);

    // Waits for the body to return (the test thread dispatching meanwhile);
    // false after the time-out, the thread then being ended as the kit can.
    bool finish();

    // The thread's windows (with their controls) and its queue.
    std::string dump() const;

private:
    void fail(const std::string& what);
    void recover();

    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds timeout_;
    bool finished_ = false;
};

// Moves a manual clock, failing the test when a tick was not handled in time.
bool advance(win::ManualClock& clock, win::ClockDuration duration, std::chrono::milliseconds timeout = DefaultTimeout);

// Records the messages a window gets, from installation on (its procedure
// is subclassed on its own thread, the previous one still called).
class MessageSpy {
public:
    MessageSpy(UiThread& ui, win::WindowHandle window);
    std::vector<std::uint32_t> messages() const;
    bool saw(std::uint32_t message) const;

private:
    struct Log {
        mutable std::mutex lock;
        std::vector<std::uint32_t> messages;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

// Boxes held open by the responder (win::HoldOpen): waits for one and answers it.
bool answerBox(int button, std::chrono::milliseconds timeout = DefaultTimeout);

// The window's client area as PNG bytes (empty for a dead window), written
// to the file as well when a path is given.
std::vector<std::uint8_t> screenshot(win::WindowHandle window, const std::string& path = {});
// The colour at a client point as 0xRRGGBB (alpha dropped); nothing outside or before any paint.
std::optional<std::uint32_t> pixel(win::WindowHandle window, int x, int y);

} // namespace winkit
