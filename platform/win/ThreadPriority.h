#pragma once
// Thread priorities with the platform's levels. On Linux a level is the
// thread's nice value: NORMAL is 0, each level above or below moves it by 5
// (HIGHEST: -10, LOWEST: 10), TIME_CRITICAL is -20 and IDLE 19. Raising a
// thread above the nice value of its process needs the right to do so; the
// system may refuse it, and the call then answers false and changes nothing.
#include <pthread.h>

#include <optional>

namespace win {

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Sets the level of a running thread (any thread of the process). False for
// a level outside the seven above, a thread that has ended, a refusal by
// the system, and while a ScopedThreadPriorityFailure lives.
bool setThreadPriority(pthread_t thread, int priority);

// The thread's level: the highest of the seven whose nice value is not
// below the thread's. Nothing for a thread that has ended.
std::optional<int> getThreadPriority(pthread_t thread);

// While one lives, every setThreadPriority call is refused (tests).
class ScopedThreadPriorityFailure {
public:
    ScopedThreadPriorityFailure();
    ~ScopedThreadPriorityFailure();
    ScopedThreadPriorityFailure(const ScopedThreadPriorityFailure&) = delete;
    ScopedThreadPriorityFailure& operator=(const ScopedThreadPriorityFailure&) = delete;
};

} // namespace win
