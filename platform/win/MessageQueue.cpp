#include "win/MessageQueue.h"

#include "win/Paint.h"
#include "win/WindowSystem.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <thread>

namespace win {

namespace detail {

namespace {

std::atomic<std::uint32_t> g_nextThread{1};

void reply(SentRecord& record, LResult result)
{
    std::lock_guard guard(record.sender->lock);
    record.result = result;
    record.done = true;
    notifyQueue(*record.sender);
}

// Ends a thread's queue with the thread: its windows die without messages
// (the thread can no longer run their procedures) and its pending sends are
// answered 0, so no sender waits for ever.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        std::vector<WindowHandle> ended;
        {
            auto& t = table();
            std::lock_guard guard(t.lock);
            for (auto it = t.windows.begin(); it != t.windows.end();) {
                if (it->second->queue == queue) {
                    ended.push_back(it->first);
                    it = t.windows.erase(it);
                } else {
                    it = std::next(it);
                }
            }
            std::erase_if(t.queues, [&](const auto& w) {
                auto q = w.lock();
                return !q || q == queue;
            });
        }
        detail::forgetPaint(ended);
        std::deque<std::shared_ptr<SentRecord>> pending;
        {
            std::lock_guard guard(queue->lock);
            queue->alive = false;
            pending.swap(queue->sent);
            queue->posted.clear();
            queue->input.clear();
            queue->timers.clear();
            queue->paint.clear();
        }
        for (auto& record : pending)
            reply(*record, 0);
        noteIdleChange();
    }
};

thread_local QueueHolder t_queue;
thread_local std::uint32_t t_threadId = 0;

bool matches(const Message& m, WindowHandle window, std::uint32_t first, std::uint32_t last)
{
    if (window != WindowHandle::None && m.window != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

} // namespace

Table& table()
{
    static Table t;
    return t;
}

std::shared_ptr<Queue> currentQueue()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = currentThreadId();
        auto& t = table();
        std::lock_guard guard(t.lock);
        t.queues.push_back(q);
        t_queue.queue = std::move(q);
    }
    return t_queue.queue;
}

std::shared_ptr<Queue> existingQueue() { return t_queue.queue; }

std::vector<std::shared_ptr<Queue>> allQueues()
{
    std::vector<std::shared_ptr<Queue>> result;
    auto& t = table();
    std::lock_guard guard(t.lock);
    for (const auto& w : t.queues)
        if (auto q = w.lock())
            result.push_back(std::move(q));
    return result;
}

std::shared_ptr<WindowData> findWindow(WindowHandle window)
{
    if (window == WindowHandle::None)
        return nullptr;
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : it->second;
}

LResult callProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    std::shared_ptr<const WindowProc> procedure;
    {
        auto& t = table();
        std::lock_guard guard(t.lock);
        auto it = t.windows.find(window);
        if (it == t.windows.end())
            return 0;
        procedure = it->second->procedure;
    }
    return (*procedure)(window, message, wParam, lParam);
}

void purgeWindow(Queue& queue, WindowHandle window)
{
    auto of = [&](const Message& m) { return m.window == window; };
    std::erase_if(queue.posted, of);
    std::erase_if(queue.input, of);
    queue.paint.erase(window);
    std::erase_if(queue.timers, [&](const Timer& timer) { return timer.window == window; });
}

void wakeAllQueues()
{
    for (auto& q : allQueues()) {
        std::lock_guard guard(q->lock);
        notifyQueue(*q);
    }
}

bool nextTimerDue(const Queue& queue, ClockTime& due)
{
    bool any = false;
    for (const auto& timer : queue.timers)
        if (!any || timer.due < due) {
            due = timer.due;
            any = true;
        }
    return any;
}

namespace {

// Handles one incoming send, unlocking around the procedure. False when none waits.
bool handleSent(std::unique_lock<std::mutex>& lock, Queue& queue)
{
    if (queue.sent.empty())
        return false;
    auto record = std::move(queue.sent.front());
    queue.sent.pop_front();
    ++queue.inSend;
    lock.unlock();
    const LResult result =
        callProcedure(record->message.window, record->message.message, record->message.wParam, record->message.lParam);
    reply(*record, result);
    lock.lock();
    --queue.inSend;
    return true;
}

// With the queue lock held; sends are handled first.
bool retrieve(std::unique_lock<std::mutex>& lock, Queue& queue, Message& out, WindowHandle window,
              std::uint32_t first, std::uint32_t last, bool remove)
{
    while (handleSent(lock, queue)) {
    }
    // Keyboard input takes its window now: the focus as it is at this moment.
    const auto routed = [&](const Message& m) {
        if (!m.toFocus) return m;
        Message r = m;
        r.toFocus = false;
        if (queue.focus != WindowHandle::None) r.window = queue.focus;
        return r;
    };
    for (auto* list : {&queue.posted, &queue.input}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const Message& m) { return matches(routed(m), window, first, last); });
        if (it != list->end()) {
            out = routed(*it);
            if (remove) {
                list->erase(it);
                // The key state follows the keys as the thread takes them.
                if (list == &queue.input && out.message == WmKeyDown)
                    queue.keysDown.insert(static_cast<std::uint32_t>(out.wParam));
                else if (list == &queue.input && out.message == WmKeyUp)
                    queue.keysDown.erase(static_cast<std::uint32_t>(out.wParam));
            }
            return true;
        }
    }
    if (queue.quit) {
        out = Message{WindowHandle::None, WmQuit, static_cast<WParam>(queue.quitCode), 0};
        if (remove)
            queue.quit = false;
        return true;
    }
    for (auto w : queue.paint)
        if (matches(Message{w, WmPaint, 0, 0}, window, first, last)) {
            out = Message{w, WmPaint, 0, 0};
            return true;
        }
    if (!queue.timers.empty()) {
        const ClockTime now = clockNow();
        for (auto& timer : queue.timers)
            if (timer.due <= now && matches(Message{timer.window, WmTimer, 0, 0}, window, first, last)) {
                out = Message{timer.window, WmTimer, timer.id, 0};
                if (remove) {
                    // Missed ticks fold into this one, as on the platform.
                    const auto periods = (now - timer.due) / timer.period + 1;
                    timer.due += timer.period * periods;
                }
                return true;
            }
    }
    return false;
}

std::uint32_t status(const Queue& queue)
{
    std::uint32_t kinds = 0;
    if (!queue.sent.empty())
        kinds |= QsSendMessage;
    if (!queue.posted.empty() || queue.quit)
        kinds |= QsPostMessage;
    for (const auto& m : queue.input)
        kinds |= (m.message >= WmKeyDown && m.message <= WmChar) ? QsKey
                 : m.message == WmMouseMove                      ? QsMouseMove
                                                                 : QsMouseButton;
    if (!queue.paint.empty())
        kinds |= QsPaint;
    if (!queue.timers.empty()) {
        const ClockTime now = clockNow();
        for (const auto& timer : queue.timers)
            if (timer.due <= now)
                kinds |= QsTimer;
    }
    return kinds;
}

// A cross-thread answer usually comes within microseconds; spinning that
// long first saves the two thread wake-ups of a round trip.
constexpr auto SpinBeforeSleeping = std::chrono::microseconds(20);

void sleepOnQueue(std::unique_lock<std::mutex>& lock, Queue& queue,
                  std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const auto seen = queue.arrivals.load(std::memory_order_acquire);
    lock.unlock();
    const auto spinUntil = std::chrono::steady_clock::now() + SpinBeforeSleeping;
    bool arrived = false;
    while (!(arrived = queue.arrivals.load(std::memory_order_acquire) != seen) &&
           std::chrono::steady_clock::now() < spinUntil)
        std::this_thread::yield();
    lock.lock();
    if (arrived || queue.arrivals.load(std::memory_order_acquire) != seen)
        return;
    if (deadline)
        queue.wake.wait_until(lock, *deadline);
    else
        queue.wake.wait(lock);
}

// Blocks with the queue lock held until woken, a timer falls due or the
// real deadline passes. Marks the thread idle meanwhile for a manual clock's advance.
void block(std::unique_lock<std::mutex>& lock, Queue& queue,
           std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt)
{
    queue.waiting = true;
    noteIdleChange();
    ClockTime due;
    if (!manualClock() && nextTimerDue(queue, due) && (!deadline || due < *deadline))
        deadline = due;
    sleepOnQueue(lock, queue, deadline);
    queue.waiting = false;
}

} // namespace

} // namespace detail

using namespace detail;

std::uint32_t currentThreadId()
{
    if (t_threadId == 0)
        t_threadId = g_nextThread.fetch_add(1);
    return t_threadId;
}

namespace {

bool enqueue(WindowHandle window, std::initializer_list<Message> messages, bool input)
{
    std::shared_ptr<Queue> queue;
    if (window == WindowHandle::None) {
        if (input)
            return false;
        queue = currentQueue();
    } else {
        auto data = findWindow(window);
        if (!data)
            return false;
        queue = data->queue;
    }
    {
        std::lock_guard guard(queue->lock);
        if (!queue->alive)
            return false;
        for (const Message& message : messages) (input ? queue->input : queue->posted).push_back(message);
        notifyQueue(*queue);
    }
    noteIdleChange();
    return true;
}

} // namespace

bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WmQuit)
        return false;
    return enqueue(window, {Message{window, message, wParam, lParam}}, false);
}

bool queueInput(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    return enqueue(window, {Message{window, message, wParam, lParam}}, true);
}

bool queueKeyInput(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    return enqueue(window, {Message{window, message, wParam, lParam, true}}, true);
}

bool queueKeyPress(WindowHandle window, WParam key)
{
    return enqueue(window,
                   {Message{window, WmKeyDown, key, 1, true},
                    Message{window, WmKeyUp, key, static_cast<LParam>(0xC0000001u), true}},
                   true);
}

LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    auto data = findWindow(window);
    if (!data)
        return 0;
    if (data->queue->thread == currentThreadId())
        return callProcedure(window, message, wParam, lParam);
    auto me = currentQueue();
    auto record = std::make_shared<SentRecord>();
    record->message = Message{window, message, wParam, lParam};
    record->sender = me;
    {
        std::lock_guard guard(data->queue->lock);
        if (!data->queue->alive)
            return 0;
        data->queue->sent.push_back(record);
        notifyQueue(*data->queue);
    }
    noteIdleChange();
    std::unique_lock lock(me->lock);
    for (;;) {
        if (record->done)
            return record->result;
        if (handleSent(lock, *me))
            continue;
        sleepOnQueue(lock, *me, std::nullopt);
    }
}

bool inSendMessage()
{
    auto queue = currentQueue();
    std::lock_guard guard(queue->lock);
    return queue->inSend > 0;
}

void postQuitMessage(int exitCode)
{
    auto queue = currentQueue();
    std::lock_guard guard(queue->lock);
    queue->quit = true;
    queue->quitCode = exitCode;
}

bool getMessage(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last)
{
    auto queue = currentQueue();
    std::unique_lock lock(queue->lock);
    for (;;) {
        if (retrieve(lock, *queue, message, window, first, last, true))
            return message.message != WmQuit;
        block(lock, *queue);
    }
}

bool peekMessage(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last, std::uint32_t flags)
{
    auto queue = currentQueue();
    std::unique_lock lock(queue->lock);
    return retrieve(lock, *queue, message, window, first, last, flags & PmRemove);
}

bool translateMessage(const Message& message)
{
    if (message.message != WmKeyDown)
        return false;
    const auto key = static_cast<std::uint32_t>(message.wParam);
    wchar_t c = 0;
    if (key >= 'A' && key <= 'Z')
        c = static_cast<wchar_t>(key - 'A' + 'a');
    else if ((key >= '0' && key <= '9') || key == VkSpace || key == VkReturn || key == VkEscape || key == VkTab ||
             key == VkBack)
        c = static_cast<wchar_t>(key);
    if (c == 0)
        return false;
    auto data = findWindow(message.window);
    if (!data || data->queue->thread != currentThreadId())
        return false;
    std::lock_guard guard(data->queue->lock);
    data->queue->posted.push_front(Message{message.window, WmChar, static_cast<WParam>(c), message.lParam});
    return true;
}

LResult dispatchMessage(const Message& message)
{
    auto data = findWindow(message.window);
    if (!data || data->queue->thread != currentThreadId())
        return 0;
    return callProcedure(message.window, message.message, message.wParam, message.lParam);
}

std::uint32_t queueStatus()
{
    auto queue = currentQueue();
    std::lock_guard guard(queue->lock);
    return status(*queue);
}

bool waitForQueueStatus(std::uint32_t kinds, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto queue = currentQueue();
    std::unique_lock lock(queue->lock);
    for (;;) {
        if (status(*queue) & kinds)
            return true;
        if (!(kinds & QsSendMessage) && handleSent(lock, *queue))
            continue;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        block(lock, *queue, deadline);
    }
}

int runMessageLoop()
{
    Message message;
    while (getMessage(message)) {
        translateMessage(message);
        dispatchMessage(message);
    }
    return static_cast<int>(message.wParam);
}

bool runNestedLoop(const std::function<bool()>& done)
{
    Message message;
    while (!done()) {
        if (!getMessage(message)) {
            postQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        translateMessage(message);
        dispatchMessage(message);
    }
    return true;
}

// Signals.

struct Signal::State {
    std::atomic<bool> flag{false};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::weak_ptr<Queue>> waiters;
    std::map<int, std::function<void()>> wakers;
    int nextWaker = 0;
};

namespace detail {

int addSignalWaker(const Signal& signal, std::function<void()> waker)
{
    std::lock_guard guard(signal.state->lock);
    const int id = signal.state->nextWaker++;
    signal.state->wakers.emplace(id, std::move(waker));
    return id;
}

void removeSignalWaker(const Signal& signal, int id)
{
    std::lock_guard guard(signal.state->lock);
    signal.state->wakers.erase(id);
}

bool waitSignalUntil(const Signal& signal, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(signal.state->lock);
    return signal.state->changed.wait_until(lock, deadline, [&] { return signal.state->flag.load(); });
}

} // namespace detail

Signal::Signal() : state(std::make_shared<State>()) {}

void Signal::set()
{
    std::vector<std::weak_ptr<Queue>> waiters;
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard guard(state->lock);
        state->flag = true;
        waiters = state->waiters;
        for (const auto& [id, waker] : state->wakers)
            wakers.push_back(waker);
        state->changed.notify_all();
    }
    for (auto& waker : wakers)
        waker();
    for (auto& w : waiters)
        if (auto q = w.lock()) {
            std::lock_guard guard(q->lock);
            notifyQueue(*q);
        }
    noteIdleChange();
}

bool Signal::isSet() const { return state->flag; }

bool Signal::wait(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state->lock);
    return state->changed.wait_for(lock, timeout, [&] { return state->flag.load(); });
}

WaitResult waitDispatching(const Signal& signal, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto queue = currentQueue();
    {
        std::lock_guard guard(signal.state->lock);
        signal.state->waiters.push_back(queue);
    }
    struct Unregister {
        const Signal& signal;
        Queue* queue;
        ~Unregister()
        {
            std::lock_guard guard(signal.state->lock);
            std::erase_if(signal.state->waiters, [&](const auto& w) {
                auto q = w.lock();
                return !q || q.get() == queue;
            });
        }
    } unregister{signal, queue.get()};
    for (;;) {
        if (signal.isSet())
            return WaitResult::Signalled;
        Message message;
        bool got;
        {
            std::unique_lock lock(queue->lock);
            got = retrieve(lock, *queue, message, WindowHandle::None, 0, 0, true);
            if (!got) {
                if (signal.isSet())
                    return WaitResult::Signalled;
                if (std::chrono::steady_clock::now() >= deadline)
                    return WaitResult::TimedOut;
                block(lock, *queue, deadline);
                continue;
            }
        }
        if (message.message == WmQuit) {
            postQuitMessage(static_cast<int>(message.wParam));
            return WaitResult::Quit;
        }
        translateMessage(message);
        dispatchMessage(message);
    }
}

struct Thread::Impl {
    std::thread thread;
};

Thread::Thread(std::function<void()> function) : impl_(std::make_unique<Impl>())
{
    impl_->thread = std::thread([this, function = std::move(function)] {
        id_ = currentThreadId();
        started_.set();
        function();
        finished_.set();
    });
}

Thread::~Thread()
{
    if (impl_->thread.joinable())
        impl_->thread.join();
}

bool Thread::waitForId(std::chrono::milliseconds timeout) const { return started_.wait(timeout); }

WaitResult joinDispatching(const Thread& thread, std::chrono::milliseconds timeout)
{
    return waitDispatching(thread.finished(), timeout);
}

// Timers and paint.

std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs)
{
    auto data = findWindow(window);
    if (!data || data->queue->thread != currentThreadId())
        return 0;
    const ClockDuration period = std::chrono::milliseconds(std::max(periodMs, UserTimerMinimum));
    const ClockTime due = clockNow() + period;
    {
        std::lock_guard guard(data->queue->lock);
        auto it = std::find_if(data->queue->timers.begin(), data->queue->timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        if (it != data->queue->timers.end())
            *it = Timer{window, id, period, due};
        else
            data->queue->timers.push_back(Timer{window, id, period, due});
        notifyQueue(*data->queue);
    }
    noteIdleChange();
    return id;
}

bool killTimer(WindowHandle window, std::uintptr_t id)
{
    auto data = findWindow(window);
    if (!data || data->queue->thread != currentThreadId())
        return false;
    std::lock_guard guard(data->queue->lock);
    const auto removed = std::erase_if(data->queue->timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    return removed > 0;
}

bool invalidateWindow(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    {
        std::lock_guard guard(data->queue->lock);
        if (!data->queue->alive)
            return false;
        data->queue->paint.insert(window);
        notifyQueue(*data->queue);
    }
    noteIdleChange();
    return true;
}

bool validateWindow(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    std::lock_guard guard(data->queue->lock);
    data->queue->paint.erase(window);
    return true;
}

bool needsPaint(WindowHandle window)
{
    auto data = findWindow(window);
    if (!data)
        return false;
    std::lock_guard guard(data->queue->lock);
    return data->queue->paint.count(window) > 0;
}

std::optional<QueueSnapshot> queueSnapshot(std::uint32_t thread)
{
    for (const auto& queue : detail::allQueues()) {
        if (queue->thread != thread)
            continue;
        QueueSnapshot out;
        std::lock_guard guard(queue->lock);
        for (const auto& record : queue->sent)
            out.sent.push_back(record->message);
        out.posted.assign(queue->posted.begin(), queue->posted.end());
        out.input.assign(queue->input.begin(), queue->input.end());
        out.paint.assign(queue->paint.begin(), queue->paint.end());
        for (const auto& timer : queue->timers)
            out.timers.push_back(timer.id);
        out.quit = queue->quit;
        out.inSend = queue->inSend;
        return out;
    }
    return std::nullopt;
}

std::size_t abandonSends(std::uint32_t thread)
{
    std::vector<std::shared_ptr<detail::SentRecord>> ended;
    for (const auto& queue : detail::allQueues()) {
        std::lock_guard guard(queue->lock);
        const bool target = queue->thread == thread;
        for (auto it = queue->sent.begin(); it != queue->sent.end();) {
            if (target || (*it)->sender->thread == thread) {
                ended.push_back(std::move(*it));
                it = queue->sent.erase(it);
            } else
                ++it;
        }
    }
    for (const auto& record : ended)
        detail::reply(*record, 0);
    return ended.size();
}

} // namespace win
