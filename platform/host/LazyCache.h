#pragma once
// A value derived from an object's data (a curve's length table, say),
// built on first use and kept until the data changes.
//
// Readers may be on several threads at once (an object open for read is
// shared), so the first use is lock-free: every racing reader may build, the
// first to publish wins and the others drop their copy (the build is
// deterministic, so they agree). reset() is only for the object's writer:
// the data changes only while it is write-enabled, with no reader left.
// A copy of an object starts without the value (it may be changed before
// its first use).
#include <atomic>
#include <memory>

namespace host::detail {

template <class T>
class LazyCache {
public:
    LazyCache() = default;
    LazyCache(const LazyCache&) noexcept {}
    LazyCache& operator=(const LazyCache&) noexcept
    {
        reset();
        return *this;
    }
    ~LazyCache() { delete m_value.load(std::memory_order_acquire); }

    // The value, built by build() (a std::unique_ptr<T>) when there is none.
    template <class Build>
    const T& get(Build&& build) const
    {
        if (const T* v = m_value.load(std::memory_order_acquire)) return *v;
        std::unique_ptr<T> made = build();
        const T* expected = nullptr;
        if (m_value.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return *made.release();
        return *expected; // another reader published first
    }
    bool has() const { return m_value.load(std::memory_order_acquire) != nullptr; }
    void reset() noexcept { delete m_value.exchange(nullptr, std::memory_order_acq_rel); }

private:
    mutable std::atomic<const T*> m_value{nullptr};
};

} // namespace host::detail
