#pragma once
// Helpers for the window tests: one test class whose windows each get their
// own procedure, and a record of the messages a window received.
#include "win/Controls.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace testwin {

using namespace std::chrono_literals;
inline constexpr auto Timeout = std::chrono::milliseconds(10000);

inline const wchar_t* testClass()
{
    static const bool registered = win::registerClass({L"KestravaTestWindow", nullptr});
    (void)registered;
    return L"KestravaTestWindow";
}

// A window of the calling thread; the procedure (null: the default one) gets
// every message from WM_CREATE's return on.
inline win::WindowHandle makeWindow(win::WindowProc procedure = nullptr, std::uint32_t style = win::WsOverlapped,
                                    win::WindowHandle parent = win::WindowHandle::None, int id = 0,
                                    win::Rect rect = {0, 0, 100, 100}, std::wstring text = L"")
{
    win::CreateWindowRequest request;
    request.className = testClass();
    request.text = std::move(text);
    request.style = style;
    request.x = rect.left;
    request.y = rect.top;
    request.width = rect.width();
    request.height = rect.height();
    request.parent = parent;
    request.id = id;
    const auto window = win::createWindow(request);
    if (procedure)
        win::setWindowProc(window, std::move(procedure));
    return window;
}

// A visible child control of the given class, its classes registered first.
inline win::WindowHandle makeControl(win::WindowHandle parent, const wchar_t* cls, std::uint32_t style, int id,
                                     win::Rect rect, const wchar_t* text)
{
    win::registerControlClasses();
    win::CreateWindowRequest request;
    request.className = cls;
    request.text = text;
    request.style = win::WsChild | win::WsVisible | style;
    request.x = rect.left;
    request.y = rect.top;
    request.width = rect.width();
    request.height = rect.height();
    request.parent = parent;
    request.id = id;
    return win::createWindow(request);
}

struct Received {
    win::WindowHandle window;
    std::uint32_t message;
    win::WParam wParam;
    bool operator==(const Received&) const = default;
};

// Records messages from any thread.
class Log {
public:
    void add(win::WindowHandle w, std::uint32_t m, win::WParam wp = 0)
    {
        std::lock_guard guard(lock_);
        entries_.push_back({w, m, wp});
    }
    std::vector<Received> entries() const
    {
        std::lock_guard guard(lock_);
        return entries_;
    }
    std::vector<std::uint32_t> messages() const
    {
        std::lock_guard guard(lock_);
        std::vector<std::uint32_t> result;
        for (const auto& e : entries_)
            result.push_back(e.message);
        return result;
    }
    // A procedure that records the messages at or above first, then does the default.
    win::WindowProc recorder(std::uint32_t first = win::WmUser)
    {
        return [this, first](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            if (m >= first || m == win::WmPaint || m == win::WmTimer || m == win::WmKeyDown || m == win::WmChar)
                add(w, m, wp);
            return win::defWindowProc(w, m, wp, lp);
        };
    }

private:
    mutable std::mutex lock_;
    std::vector<Received> entries_;
};

// Empties the calling thread's queue, dispatching everything.
inline void pump()
{
    win::Message message;
    while (win::peekMessage(message)) {
        win::translateMessage(message);
        win::dispatchMessage(message);
    }
}

} // namespace testwin
