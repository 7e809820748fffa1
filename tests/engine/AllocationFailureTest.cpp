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
// How many allocations of this thread still pass before one fails; any negative value means
// disarmed. Being thread_local, it leaves allocations of other threads uncounted and unharmed.
thread_local long t_countdown = -1;
thread_local bool t_fired = false;
} // namespace

void failAllocationAfter(long n)
{
    t_fired = false;
    t_countdown = n;
}

// Only the countdown is reset here: t_fired keeps its value until the next failAllocationAfter
// clears it.
bool disarmAllocationFailure()
{
    t_countdown = -1;
    return t_fired;
}

// Every form of the global allocation functions is replaced, so that each
// pair of allocation and release is this program's own.
namespace {

bool failHere()
{
    // The test for >= 0 comes first, so a disarmed countdown is never decremented. Armed with n =
    // 1, the first call sees 1, leaves 0 and passes; the second sees 0, leaves -1 and fires. That
    // -1 is also the disarmed state, which makes the failure one-shot.
    if (t_countdown >= 0 && t_countdown-- == 0) {
        t_fired = true;
        return true;
    }
    return false;
}

void* allocate(std::size_t size)
{
    if (failHere()) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (failHere()) throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(alignment);
    // Rounded up because aligned_alloc wants a size that is a multiple of the alignment: 20 bytes
    // at 16 give (20 + 15) / 16 * 16 = 32.
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so the armed failure shows
    // up as a null pointer; it is still counted and still sets t_fired.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}

// free takes memory from malloc and aligned_alloc alike, so the forms below can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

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
    // Nothing allocates before the disarming, so the countdown is dropped at 5; false also shows
    // that arming cleared the earlier true.
    failAllocationAfter(5);
    EXPECT_FALSE(disarmAllocationFailure());
}

} // namespace
