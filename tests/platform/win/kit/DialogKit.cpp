/*
 * Lets a test drive dialogs that run on a UI thread of their own. The worker creates a hidden
 * agent window, runs the test's code and handles jobs that the test thread queues to the agent
 * behind earlier input. Waits have a time-out; one that runs out in the UI thread's methods
 * reports the windows and queue as text, then ends sends, held boxes and dialogs so that the
 * thread can get out. State used by both threads sits in a shared block, since a stuck worker may
 * outlive its owner.
 */
#include "kit/DialogKit.h"

#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/Dialogs.h"
#include "win/Input.h"
#include "win/ModalDialog.h"
#include "win/Paint.h"
#include "win/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace winkit {

namespace {

// Behind the input queued before it, so a job sees what that input did.
constexpr std::uint32_t RunJob = win::WmUser + 0x4B1;
constexpr const wchar_t* AgentClass = L"KestravaKitAgent";

// Shared between the waiting test thread and the agent's procedure, so it lives on for whichever
// of them lets go last.
struct Job {
    std::function<void()> function;
    win::Signal done;
};

std::string narrow(const std::wstring& s) { return win::toUtf8(s); }

std::string hex(std::uintptr_t v)
{
    std::ostringstream out;
    out << "0x" << std::hex << v;
    return out.str();
}

// A window can vanish while it is being described, so each query has a fallback: "?" for the
// class, zeros for the rectangle.
std::string describe(win::WindowHandle w)
{
    std::ostringstream out;
    const auto r = win::getWindowRect(w).value_or(win::Rect{});
    out << hex(static_cast<std::uintptr_t>(w)) << " " << narrow(win::className(w).value_or(L"?")) << " id "
        << win::getDlgCtrlId(w) << " \"" << narrow(win::storedWindowText(w).value_or(L"")) << "\" ("
        << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")"
        << (win::isWindowVisible(w) ? "" : " hidden") << (win::isWindowEnabled(w) ? "" : " disabled");
    return out.str();
}

std::string describe(const win::Message& m)
{
    return hex(static_cast<std::uintptr_t>(m.window)) + " message " + hex(m.message) + " wParam " +
           hex(static_cast<std::uintptr_t>(m.wParam));
}

bool isDialog(win::WindowHandle w) { return win::className(w).value_or(L"") == win::DialogClassName; }

} // namespace

// The worker holds its own reference, so this block stays valid when the thread is detached and
// its UiThread is gone. The lock guards jobs and nextJob; the ids and handles that the other
// thread reads are atomics.
struct UiThread::Shared {
    win::Signal started;
    win::Signal finished;
    std::atomic<std::uint32_t> thread{0};
    // None before the agent exists and again once the test's code has returned, which is how run()
    // finds out that the thread has ended.
    std::atomic<win::WindowHandle> agent{win::WindowHandle::None};
    std::mutex lock;
    std::map<win::WParam, std::shared_ptr<Job>> jobs;
    win::WParam nextJob = 1;
    std::thread worker;
};

UiThread::UiThread(std::function<void()> body, std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()), timeout_(timeout)
{
    // A second registration of the name would be refused, so a static does it once for all UI
    // threads of the process.
    static const bool registered = win::registerClass({AgentClass, nullptr});
    (void)registered;
    auto shared = shared_;
    shared_->worker = std::thread([shared, body = std::move(body)] {
        shared->thread = win::currentThreadId();
        win::CreateWindowRequest request;
        request.className = AgentClass;
        request.style = win::WsPopup; // never visible: no input reaches it but the kit's own
        const auto agent = win::createWindow(request);
        // The window's procedure holds only a weak reference, so the window does not keep the
        // shared block alive; the worker's own reference does that while it runs.
        std::weak_ptr<Shared> weak = shared;
        win::setWindowProc(agent, [weak](win::WindowHandle w, std::uint32_t m, win::WParam wp,
                                         win::LParam lp) -> win::LResult {
            if (m != RunJob)
                return win::defWindowProc(w, m, wp, lp);
            auto s = weak.lock();
            if (!s)
                return 0;
            std::shared_ptr<Job> job;
            {
                // The lock covers only the lookup. A job may run a nested loop that dispatches the
                // next job, which would lock the same mutex again. Taking the job off the map
                // first makes sure it runs at most once.
                std::lock_guard guard(s->lock);
                if (auto it = s->jobs.find(wp); it != s->jobs.end()) {
                    job = it->second;
                    s->jobs.erase(it);
                }
            }
            if (job) {
                job->function();
                job->done.set();
            }
            return 0;
        });
        shared->agent = agent;
        // Set after the agent is stored, so the constructor returns with a window that run() can
        // queue to.
        shared->started.set();
        body();
        // Cleared before the window is destroyed, so no new job goes to a dying handle. The
        // destruction must happen here, on the thread that owns the window.
        shared->agent = win::WindowHandle::None;
        win::destroyWindow(agent);
        shared->finished.set();
    });
    if (!shared_->started.wait(timeout_))
        ADD_FAILURE() << "the UI thread did not start";
}

UiThread::~UiThread()
{
    // The worker must be joined or detached before the shared block goes, because destroying a
    // joinable std::thread ends the process.
    if (!finished_)
        finish();
}

std::uint32_t UiThread::threadId() const { return shared_->thread; }

// Meant for a UI thread that has stopped answering, so it works from the calling thread and never
// goes through run().
std::string UiThread::dump() const
{
    std::ostringstream out;
    const std::uint32_t thread = shared_->thread;
    out << "UI thread " << thread << " windows:\n";
    // A std::function, because the lambda has to call itself. Top-level windows are indented by
    // two spaces, their children by four, and so on.
    std::function<void(win::WindowHandle, int)> tree = [&](win::WindowHandle w, int depth) {
        out << std::string(2 * depth + 2, ' ') << describe(w) << "\n";
        for (auto c : win::childWindows(w))
            tree(c, depth + 1);
    };
    for (auto w : win::threadWindows(thread))
        tree(w, 0);
    if (const auto q = win::queueSnapshot(thread)) {
        out << "queue: " << q->sent.size() << " sent, " << q->posted.size() << " posted, " << q->input.size()
            << " input, " << q->paint.size() << " to paint, " << q->timers.size() << " timers"
            << (q->quit ? ", quit" : "") << (q->inSend ? ", handling a send" : "") << "\n";
        for (const auto& m : q->sent)
            out << "  sent " << describe(m) << "\n";
        for (const auto& m : q->posted)
            out << "  posted " << describe(m) << "\n";
        for (const auto& m : q->input)
            out << "  input " << describe(m) << "\n";
    } else {
        out << "no queue\n";
    }
    return out.str();
}

void UiThread::fail(const std::string& what)
{
    // The dump comes before recover(), which ends the very dialogs it should show.
    ADD_FAILURE() << what << " within " << timeout_.count() << " ms\n" << dump();
    recover();
}

void UiThread::recover()
{
    const std::uint32_t thread = shared_->thread;
    win::abandonSends(thread);
    // Each round cancels one held box, until none is left to answer.
    while (win::answerHeldBox(win::IdCancel)) {
    }
    // Every open dialog ends; each loop wakes to see it (endDialog posts to it).
    for (auto w : win::threadWindows(thread))
        if (isDialog(w))
            win::endDialog(w, 0);
}

win::WindowHandle UiThread::waitForWindow(const WindowMatch& match)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        // The count is read before the scan. A window that appears during the scan changes it, so
        // the wait below returns at once instead of missing the change.
        const std::uint64_t seen = win::windowChangeCount();
        for (auto w : win::threadWindows(shared_->thread)) {
            if (!win::isWindowVisible(w) || w == shared_->agent.load())
                continue;
            // An unset caption and a template id of 0 each match any window; when both are given,
            // both must match.
            if (match.caption && win::storedWindowText(w) != match.caption)
                continue;
            if (match.templateId != 0 && win::dialogTemplateId(w) != match.templateId)
                continue;
            return w;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is rounded down to whole milliseconds, so a wait can run out slightly
        // before the deadline. The clock is checked again, and the windows get another look if
        // time remains.
        if (left.count() <= 0 || (!win::waitForWindowChange(seen, left) && std::chrono::steady_clock::now() >= deadline)) {
            fail("no window " + (match.caption ? "\"" + narrow(*match.caption) + "\"" : std::string()) +
                 (match.templateId ? " of template " + std::to_string(match.templateId) : std::string()) +
                 " appeared");
            return win::WindowHandle::None;
        }
    }
}

// Runs the function on the UI thread and waits for it. Answers false, with a test failure already
// added, when the thread has ended or does not reach the job in time.
bool UiThread::run(const std::function<void()>& function)
{
    auto job = std::make_shared<Job>();
    job->function = function;
    win::WParam id;
    {
        std::lock_guard guard(shared_->lock);
        // The id travels as the message's wParam and finds the job again on the other side, so it
        // must be in the map before the message is queued.
        id = shared_->nextJob++;
        shared_->jobs[id] = job;
    }
    if (!win::queueInput(shared_->agent.load(), RunJob, id)) {
        std::lock_guard guard(shared_->lock);
        shared_->jobs.erase(id);
        ADD_FAILURE() << "the UI thread has ended";
        return false;
    }
    // The test thread dispatches meanwhile: the UI thread may be sending to it.
    if (win::waitDispatching(job->done, timeout_) == win::WaitResult::Signalled)
        return true;
    {
        std::lock_guard guard(shared_->lock);
        shared_->jobs.erase(id); // a late turn does nothing
    }
    // The job may have finished between the time-out and the removal, and that counts as success.
    if (job->done.isSet())
        return true;
    fail("the UI thread did not handle its queue");
    return false;
}

// Like the queries below, this asks on the UI thread, behind input queued earlier. If run() fails,
// the initial value is returned.
std::wstring UiThread::text(win::WindowHandle window)
{
    std::wstring out;
    run([&] { out = win::getWindowText(window); });
    return out;
}

bool UiThread::checked(win::WindowHandle button)
{
    bool out = false;
    run([&] { out = win::sendMessage(button, win::BmGetCheck) == win::BstChecked; });
    return out;
}

bool UiThread::enabled(win::WindowHandle window)
{
    bool out = false;
    run([&] { out = win::isWindowEnabled(window); });
    return out;
}

win::WindowHandle UiThread::focus()
{
    win::WindowHandle out = win::WindowHandle::None;
    // The focus belongs to the calling thread, so asking from the test thread would answer for the
    // wrong one.
    run([&] { out = win::getFocus(); });
    return out;
}

win::Rect UiThread::rect(win::WindowHandle window)
{
    win::Rect out;
    run([&] { out = win::getWindowRect(window).value_or(win::Rect{}); });
    return out;
}

win::WindowHandle UiThread::item(win::WindowHandle dialog, int id) { return win::getDlgItem(dialog, id); }

namespace {
win::Point centre(win::WindowHandle w)
{
    const auto r = win::getWindowRect(w).value_or(win::Rect{});
    // In screen coordinates: {110, 70, 140, 110} gives (125, 90).
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
} // namespace

bool UiThread::click(win::WindowHandle window)
{
    const auto p = centre(window);
    // The press and release go to a screen point, not to the window itself, so the window must be
    // the one showing there. The release no longer carries the button flag and is sent only if the
    // press was accepted.
    return win::mouseInput(win::WmLButtonDown, p, win::MkLButton) && win::mouseInput(win::WmLButtonUp, p);
}

bool UiThread::rightClick(win::WindowHandle window)
{
    const auto p = centre(window);
    return win::mouseInput(win::WmRButtonDown, p, win::MkRButton) && win::mouseInput(win::WmRButtonUp, p);
}

bool UiThread::hover(win::WindowHandle window) { return win::mouseInput(win::WmMouseMove, centre(window)); }

bool UiThread::key(std::uint32_t virtualKey) { return win::pressKey(shared_->agent.load(), virtualKey); }

bool UiThread::type(const std::wstring& text) { return win::typeText(shared_->agent.load(), text); }

bool UiThread::escape() { return key(win::VkEscape); }

bool UiThread::closeBox(win::WindowHandle window) { return win::clickCloseBox(window); }

// Waits for the test's code to return and ends the thread. It answers false when the time-out
// passed, even if the thread could be ended afterwards.
bool UiThread::finish()
{
    if (finished_)
        return true;
    // Set before the waiting starts, so the destructor does not finish a second time.
    finished_ = true;
    bool inTime = win::waitDispatching(shared_->finished, timeout_) == win::WaitResult::Signalled;
    if (!inTime) {
        fail("the UI thread's code did not return");
        // One more time-out for the thread to end, recovering again now and
        // then: code that goes on after a send was ended (enabling an owner
        // again, say) may make another send that sticks the same way. A thread
        // stuck outside any loop is left behind.
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        // A tenth of the time-out but at least 10 ms: 5000 ms gives rounds of 500 ms, and 50 ms
        // gives 10 instead of 5.
        const auto slice = std::max(timeout_ / 10, std::chrono::milliseconds(10));
        bool ended = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            ended = win::waitDispatching(shared_->finished, std::min(left, slice)) == win::WaitResult::Signalled;
            if (ended)
                break;
            recover();
        }
        if (!ended) {
            ADD_FAILURE() << "the UI thread could not be ended; it is left running";
            // Joining here would hang the whole test run. The worker's own reference keeps the
            // shared block valid while it goes on.
            shared_->worker.detach();
            return false;
        }
    }
    shared_->worker.join();
    return inTime;
}

bool advance(win::ManualClock& clock, win::ClockDuration duration, std::chrono::milliseconds timeout)
{
    const bool ok = clock.advance(duration, timeout);
    if (!ok)
        ADD_FAILURE() << "a tick of the manual clock was not handled within " << timeout.count() << " ms";
    return ok;
}

MessageSpy::MessageSpy(UiThread& ui, win::WindowHandle window)
{
    // The procedure gets its own reference to the log, because it stays installed on the window
    // after the spy is gone.
    auto log = log_;
    ui.run([&, log] {
        // Installed in a job on the UI thread, so no message is dispatched there between the swap
        // and the moment previous is filled in.
        auto previous = std::make_shared<win::WindowProc>();
        *previous = win::setWindowProc(window, [log, previous](win::WindowHandle w, std::uint32_t m, win::WParam wp,
                                                               win::LParam lp) -> win::LResult {
            {
                // Messages are written on the UI thread and read on the test thread. The lock is
                // released before the message is passed on, since handling it may bring further
                // messages through this procedure.
                std::lock_guard guard(log->lock);
                log->messages.push_back(m);
            }
            return *previous ? (*previous)(w, m, wp, lp) : win::defWindowProc(w, m, wp, lp);
        });
    });
}

std::vector<std::uint32_t> MessageSpy::messages() const
{
    std::lock_guard guard(log_->lock);
    return log_->messages;
}

bool MessageSpy::saw(std::uint32_t message) const
{
    const auto m = messages();
    return std::find(m.begin(), m.end(), message) != m.end();
}

bool answerBox(int button, std::chrono::milliseconds timeout)
{
    // The answer is given only once a box is held open, as an earlier one would find nothing to
    // close.
    if (!win::waitForHeldBoxes(1, timeout)) {
        ADD_FAILURE() << "no box was held open within " << timeout.count() << " ms";
        return false;
    }
    return win::answerHeldBox(button);
}

std::vector<std::uint8_t> screenshot(win::WindowHandle window, const std::string& path)
{
    std::vector<std::uint8_t> png;
    if (!win::saveWindowPng(window, png))
        return {};
    if (!path.empty()) {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    return png;
}

std::optional<std::uint32_t> pixel(win::WindowHandle window, int x, int y)
{
    const auto p = win::windowPixel(window, x, y);
    if (!p)
        return std::nullopt;
    // Keeps the low 24 bits and drops the top byte, so 0xFF102030 compares as 0x102030.
    return *p & 0xFFFFFF;
}

} // namespace winkit
