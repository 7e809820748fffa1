// The elapsed-time line's text: minutes, seconds and hundredths, both
// truncated, the minutes starting again after 59:59.99.
#include "ui/DataDialog.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct ElapsedCase {
    std::int64_t nanoseconds;
    const wchar_t* shown;
};

TEST(ElapsedTime, TheLineShowsMinutesSecondsAndTruncatedHundredths)
{
    const ElapsedCase cases[] = {
        {0, L"Elapsed time: 00:00.00"},
        {1'700'000'000, L"Elapsed time: 00:01.70"},
        {61'250'000'000, L"Elapsed time: 01:01.25"},
        {3'599'995'000'000, L"Elapsed time: 59:59.99"},
        {3'599'990'000'000, L"Elapsed time: 59:59.98"}, // 0.99 falls just short in binary
        {3'600'000'000'000, L"Elapsed time: 00:00.00"},
        {9'999'000'000, L"Elapsed time: 00:09.99"},
        {-5, L"Elapsed time: 00:00.00"},
    };
    for (const ElapsedCase& c : cases)
        EXPECT_EQ(formatElapsed(L"Elapsed time:", c.nanoseconds), c.shown) << c.nanoseconds;
}

} // namespace
