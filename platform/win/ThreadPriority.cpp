#include "win/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace win {

namespace {

std::atomic<int> g_refusals{0};

std::optional<int> niceOf(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return std::nullopt;
    }
}

// The kernel id of another thread of the process. Linux sets a thread's nice
// value by that id, which pthreads does not hand out; its CPU-time clock id
// carries it, in the encoding the kernel defines for per-thread clocks
// (the bitwise complement of the id, shifted left by 3, with the low bits
// 6). Nothing when the thread has ended or the id is not such a clock.
std::optional<pid_t> kernelThreadId(pthread_t thread)
{
    clockid_t clock{};
    if (::pthread_getcpuclockid(thread, &clock) != 0) return std::nullopt;
    if ((clock & 7) != 6) return std::nullopt;
    const pid_t tid = ~(clock >> 3);
    if (tid <= 0) return std::nullopt;
    return tid;
}

} // namespace

bool setThreadPriority(pthread_t thread, int priority)
{
    if (g_refusals.load() > 0) return false;
    const std::optional<int> nice = niceOf(priority);
    if (!nice) return false;
    const std::optional<pid_t> tid = kernelThreadId(thread);
    if (!tid) return false;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(*tid), *nice) == 0;
}

std::optional<int> getThreadPriority(pthread_t thread)
{
    const std::optional<pid_t> tid = kernelThreadId(thread);
    if (!tid) return std::nullopt;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(*tid));
    if (nice == -1 && errno != 0) return std::nullopt;
    if (nice <= -20) return THREAD_PRIORITY_TIME_CRITICAL;
    if (nice <= -10) return THREAD_PRIORITY_HIGHEST;
    if (nice <= -5) return THREAD_PRIORITY_ABOVE_NORMAL;
    if (nice <= 0) return THREAD_PRIORITY_NORMAL;
    if (nice <= 5) return THREAD_PRIORITY_BELOW_NORMAL;
    if (nice <= 10) return THREAD_PRIORITY_LOWEST;
    return THREAD_PRIORITY_IDLE;
}

ScopedThreadPriorityFailure::ScopedThreadPriorityFailure() { ++g_refusals; }
ScopedThreadPriorityFailure::~ScopedThreadPriorityFailure() { --g_refusals; }

} // namespace win
