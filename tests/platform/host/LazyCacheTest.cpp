/*
 * Checks a cache that runs the caller's builder on first use, keeps the result until reset, does
 * not hand it on to copies and gives racing first readers one shared object.
 */
#include "host/LazyCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using host::detail::LazyCache;

namespace {
// The value is the ordinal of the build, starting at 1, so reading 2 proves a second build took
// place.
struct Counted {
    explicit Counted(std::atomic<int>& builds) : value(++builds) {}
    int value;
};
} // namespace

TEST(LazyCache, BuildsOnFirstUseAndAgainAfterReset)
{
    std::atomic<int> builds{0};
    LazyCache<Counted> cache;
    auto build = [&] { return std::make_unique<Counted>(builds); };
    EXPECT_FALSE(cache.has());
    EXPECT_EQ(cache.get(build).value, 1);
    EXPECT_EQ(cache.get(build).value, 1);
    EXPECT_EQ(builds, 1);
    cache.reset();
    EXPECT_FALSE(cache.has());
    EXPECT_EQ(cache.get(build).value, 2);
}

TEST(LazyCache, CopyStartsWithoutTheValue)
{
    std::atomic<int> builds{0};
    auto build = [&] { return std::make_unique<Counted>(builds); };
    LazyCache<Counted> a;
    a.get(build);
    const LazyCache<Counted> b(a);
    EXPECT_FALSE(b.has());
    LazyCache<Counted> c;
    c.get(build);
    c = a; // assigned data: whatever c had derived no longer holds
    EXPECT_FALSE(c.has());
    EXPECT_TRUE(a.has());
}

TEST(LazyCache, ReadersRacingOnFirstUseShareOneValue)
{
    const int threads = 8;
    std::atomic<int> builds{0};
    LazyCache<Counted> cache;
    // Holds the threads back until all eight have arrived, so that their first calls overlap.
    std::latch start(threads);
    std::vector<const Counted*> seen(threads, nullptr);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own preallocated slot, so no lock is needed.
            seen[i] = &cache.get([&] { return std::make_unique<Counted>(builds); });
        });
    for (auto& t : pool) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const Counted* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_GE(builds, 1);
    // Racing threads may each build a value, but all must receive the same one.
    EXPECT_LE(builds, threads);
}
