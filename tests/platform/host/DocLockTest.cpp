/*
 * Checks that a document lock can be taken again by the thread that holds it, keeps a second
 * thread out, and fails on demand or for a null database. The lock is held for the lifetime of a
 * DocLock object, and lockStatus tells whether it was obtained.
 */
#include "host/DocLock.h"

#include "host/Failures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace host;

TEST(DocLock, IsRecursiveOnOneThread)
{
    Database db;
    DocLock outer(&db);
    ASSERT_EQ(outer.lockStatus(), eOk);
    DocLock inner(&db); // a helper called while an outer step holds the lock
    EXPECT_EQ(inner.lockStatus(), eOk);
}

TEST(DocLock, BlocksAnotherThreadUntilReleased)
{
    Database db;
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    std::atomic<bool> acquired{false};
    auto outer = std::make_unique<DocLock>(&db);
    std::thread worker([&] {
        {
            std::lock_guard<std::mutex> g(m);
            started = true;
        }
        cv.notify_all();
        // Waits here until the main thread drops its lock.
        DocLock lock(&db);
        acquired = lock.lockStatus() == eOk;
        // The flag is set without the mutex. Taking the mutex before notifying means the main
        // thread either sees the flag or is already waiting, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> g(m);
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return started; }));
    }
    // The worker cannot have the lock while it is held here.
    EXPECT_FALSE(acquired.load());
    outer.reset();
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return acquired.load(); }));
    }
    worker.join();
}

TEST(DocLock, FailsOnlyWhenATestSaysSo)
{
    Database db;
    ScopedFailures f;
    f.fail(op::kDocLock, 2);
    DocLock first(&db);
    DocLock second(&db);
    DocLock third(&db);
    EXPECT_EQ(first.lockStatus(), eOk);
    EXPECT_EQ(second.lockStatus(), eLockViolation);
    EXPECT_EQ(third.lockStatus(), eOk);
    DocLock none(nullptr);
    EXPECT_EQ(none.lockStatus(), eLockViolation);
}
