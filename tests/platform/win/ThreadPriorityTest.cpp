/*
 * Checks that a priority set on another thread reads back, stays with that thread and is left
 * alone by a refused call. Each test parks real threads on a condition variable, works on their
 * handles from outside, and lets the destructor release and join them.
 */
#include "win/ThreadPriority.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A thread that waits until the test lets it go, so that its id stays valid.
class ParkedThread {
public:
    ParkedThread()
        : m_thread([this] {
              std::unique_lock lock(m_mutex);
              // The predicate covers a release that comes before the thread waits, and wake-ups
              // without one.
              m_cv.wait(lock, [this] { return m_release; });
          })
    {
    }
    ~ParkedThread()
    {
        {
            // The flag is set under the mutex, then the thread is woken, then joined; without the
            // flag the join would never return.
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    pthread_t handle() { return m_thread.native_handle(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_release = false;
    // Declared last because members are built in this order and the thread uses the other three as
    // soon as it starts.
    std::thread m_thread;
};

TEST(ThreadPriority, ANewThreadRunsAtNormal)
{
    ParkedThread t;
    EXPECT_EQ(win::getThreadPriority(t.handle()), win::THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriority, LoweringIsAlwaysAllowedAndReadsBack)
{
    ParkedThread t;
    for (int level : {win::THREAD_PRIORITY_BELOW_NORMAL, win::THREAD_PRIORITY_LOWEST, win::THREAD_PRIORITY_IDLE}) {
        ASSERT_TRUE(win::setThreadPriority(t.handle(), level)) << level;
        EXPECT_EQ(win::getThreadPriority(t.handle()), level);
    }
}

TEST(ThreadPriority, OnlyThatThreadChanges)
{
    ParkedThread a;
    ParkedThread b;
    ASSERT_TRUE(win::setThreadPriority(a.handle(), win::THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(win::getThreadPriority(a.handle()), win::THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(win::getThreadPriority(b.handle()), win::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(win::getThreadPriority(pthread_self()), win::THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriority, ARaiseEitherTakesEffectOrChangesNothing)
{
    ParkedThread t;
    // Whether a raise is allowed depends on the rights of the process, so both outcomes pass.
    if (win::setThreadPriority(t.handle(), win::THREAD_PRIORITY_HIGHEST))
        EXPECT_EQ(win::getThreadPriority(t.handle()), win::THREAD_PRIORITY_HIGHEST);
    else
        EXPECT_EQ(win::getThreadPriority(t.handle()), win::THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriority, LevelsOutsideTheSevenAreRefused)
{
    ParkedThread t;
    // 3 and -3 lie just past the ordinary range of -2 to 2; 14, 16 and -16 lie beside the extremes
    // 15 and -15.
    for (int level : {3, -3, 14, 16, -16, 100}) {
        EXPECT_FALSE(win::setThreadPriority(t.handle(), level)) << level;
        EXPECT_EQ(win::getThreadPriority(t.handle()), win::THREAD_PRIORITY_NORMAL);
    }
}

TEST(ThreadPriority, AnInjectedRefusalChangesNothingUntilItEnds)
{
    ParkedThread t;
    {
        win::ScopedThreadPriorityFailure refuse;
        EXPECT_FALSE(win::setThreadPriority(t.handle(), win::THREAD_PRIORITY_LOWEST));
        EXPECT_EQ(win::getThreadPriority(t.handle()), win::THREAD_PRIORITY_NORMAL);
    }
    EXPECT_TRUE(win::setThreadPriority(t.handle(), win::THREAD_PRIORITY_LOWEST));
}

} // namespace
