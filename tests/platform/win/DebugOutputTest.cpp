/*
 * Checks the store behind outputDebugString: what it keeps, how it is cut to its limit, when text
 * is copied to standard error, and that writes from several threads arrive whole. The store and
 * the standard error switch are shared by the whole process, so the fixture clears the store
 * around each test and turns the switch off afterwards.
 */
#include "win/DebugOutput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class DebugOutput : public testing::Test {
protected:
    void SetUp() override { win::clearDebugOutput(); }
    void TearDown() override
    {
        win::setDebugOutputToStderr(false);
        win::clearDebugOutput();
    }
};

TEST_F(DebugOutput, KeepsWhatIsWrittenUntilCleared)
{
    win::outputDebugString(L"\nNum Threads: 4");
    win::outputDebugString(L"\nWrong file Version");
    EXPECT_EQ(win::debugOutput(), L"\nNum Threads: 4\nWrong file Version");
    win::clearDebugOutput();
    EXPECT_EQ(win::debugOutput(), L"");
}

TEST_F(DebugOutput, KeepsOnlyTheNewestMebibyte)
{
    // Two blocks fill the limit exactly, so the four characters of the tail must push out the four
    // oldest.
    const std::wstring block(1 << 19, L'a');
    win::outputDebugString(block);
    win::outputDebugString(block);
    win::outputDebugString(L"tail");
    const std::wstring kept = win::debugOutput();
    EXPECT_EQ(kept.size(), std::size_t{1} << 20);
    EXPECT_EQ(kept.substr(kept.size() - 4), L"tail");
}

// Many short lines past the limit, as a long run writes them: still the newest
// mebibyte, in order, whatever the point at which the store was last trimmed.
TEST_F(DebugOutput, ManyShortLinesKeepTheNewestMebibyteInOrder)
{
    // Counted in characters, not bytes.
    const std::size_t limit = std::size_t{1} << 20;
    std::size_t written = 0;
    int i = 0;
    while (written < 5 * limit + 12345) {
        const std::wstring line = L"\nline " + std::to_wstring(i++);
        win::outputDebugString(line);
        written += line.size();
    }
    const std::wstring kept = win::debugOutput();
    // Must stop the test on failure: the positions below are computed by subtracting from the size
    // and would wrap around on a short string.
    ASSERT_EQ(kept.size(), limit);
    const std::wstring last = L"\nline " + std::to_wstring(i - 1);
    EXPECT_EQ(kept.substr(kept.size() - last.size()), last);
    const std::wstring before = L"\nline " + std::to_wstring(i - 2);
    EXPECT_EQ(kept.substr(kept.size() - last.size() - before.size(), before.size()), before);
}

TEST_F(DebugOutput, GoesToStandardErrorOnlyWhenAsked)
{
    // Capturing starts before the first write, so the comparison also proves that nothing is
    // copied while the switch is off.
    testing::internal::CaptureStderr();
    win::outputDebugString(L"quiet");
    win::setDebugOutputToStderr(true);
    win::outputDebugString(L"\n\u0421\u0442\u0430\u0442\u0443\u0441");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\n\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD1\x83\xD1\x81");
}

TEST_F(DebugOutput, WritersOnManyThreadsLoseNothing)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) win::outputDebugString(L"ab");
        });
    for (auto& t : threads) t.join();
    const std::wstring out = win::debugOutput();
    EXPECT_EQ(out.size(), 8u * 500u * 2u);
    // Each write must land as a unit. If two were interleaved, some pair would read aa or bb
    // although the total length was right.
    for (std::size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out.substr(i, 2), L"ab") << i;
}

} // namespace
