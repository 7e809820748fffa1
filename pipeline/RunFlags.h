#pragma once
// Process-wide flags that tie one boundary run together across threads.
// Every test reads the current value; they are shared without a lock.
//
// Cancellation: a loop that finds m_AbortFlag set throws AbortCode as a
// plain int; a step holding temporaries catches it, frees them and throws it
// on; each stage catches it at its outermost level and returns normally.
#include <atomic>
#include <cstdint>

// 1 once the progress dialog has asked the run to stop; cleared by the run work object.
extern std::atomic<std::uint8_t> m_AbortFlag;
// 0 at the start of collection, 1 when objects were collected, 2 when loops were found.
extern std::atomic<std::int32_t> m_StageFlag;

inline constexpr std::int32_t AbortCode = 755;

inline constexpr int ResultOk = 100;
inline constexpr int ResultFailed = 700;

// Throws AbortCode when the abort flag is set.
inline void throwIfAborted()
{
    if (m_AbortFlag.load() != 0) throw static_cast<int>(AbortCode);
}
