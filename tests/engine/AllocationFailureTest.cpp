// The global operator new of the engine test program, with the one-shot
// failure of AllocationFailure.h, and a check that the seam does fire.
#include "AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// operator new below takes its memory from malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local long t_countdown = -1;
thread_local bool t_fired = false;
} // namespace

void failAllocationAfter(long n)
{
    t_fired = false;
    t_countdown = n;
}

bool disarmAllocationFailure()
{
    t_countdown = -1;
    return t_fired;
}

void* operator new(std::size_t size)
{
    if (t_countdown >= 0 && t_countdown-- == 0) {
        t_fired = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TEST(AllocationFailureTest, TheArmedAllocationThrowsOnce)
{
    std::vector<int> a;
    failAllocationAfter(1);
    a.reserve(4); // the first allocation passes
    std::vector<int> b;
    EXPECT_THROW(b.reserve(4), std::bad_alloc);
    std::vector<int> c;
    c.reserve(4); // once only
    EXPECT_TRUE(disarmAllocationFailure());
    failAllocationAfter(5);
    EXPECT_FALSE(disarmAllocationFailure());
}

} // namespace
