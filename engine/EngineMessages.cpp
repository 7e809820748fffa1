/*
 * Routes warnings and diagnostic lines to two replaceable handlers guarded by one mutex. Reporting
 * copies the handler under the lock and calls the copy after releasing it; installing swaps the
 * new handler in under the same lock.
 */
#include "engine/EngineMessages.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& handlerLock()
{
    // A function-local static is built on first use, so reporting works even during the start-up
    // of other static objects.
    static std::mutex lock;
    return lock;
}
EngineWarningHandler& warningHandler()
{
    static EngineWarningHandler handler;
    return handler;
}
EngineDebugHandler& debugHandler()
{
    static EngineDebugHandler handler;
    return handler;
}

} // namespace

void engineWarning(const std::wstring& text)
{
    EngineWarningHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerLock());
        // The copy keeps the callable alive while it runs, even if another thread replaces the
        // handler meanwhile.
        handler = warningHandler();
    }
    // Called outside the lock: a warning box may block for a long time.
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%ls\n", text.c_str());
}

void engineDebugOutput(const std::string& line)
{
    EngineDebugHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerLock());
        handler = debugHandler();
    }
    if (handler) handler(line);
}

EngineWarningHandler setEngineWarningHandler(EngineWarningHandler handler)
{
    std::lock_guard<std::mutex> guard(handlerLock());
    // After the swap the parameter holds the previous handler, which is returned.
    std::swap(warningHandler(), handler);
    return handler;
}

EngineDebugHandler setEngineDebugOutputHandler(EngineDebugHandler handler)
{
    std::lock_guard<std::mutex> guard(handlerLock());
    std::swap(debugHandler(), handler);
    return handler;
}
