/*
 * Checks that engine warnings and debugger lines reach the handler installed at the time and stop
 * reaching it once the previous one is back. The handlers capture locals by reference, so both
 * tests put the old handler back before those locals go out of scope.
 */
#include "engine/EngineMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(EngineMessages, HandlersReceiveTheTextsAndCanBeRestored)
{
    std::vector<std::wstring> warnings;
    std::vector<std::string> lines;
    auto oldWarning = setEngineWarningHandler([&](const std::wstring& t) { warnings.push_back(t); });
    auto oldDebug = setEngineDebugOutputHandler([&](const std::string& t) { lines.push_back(t); });
    engineWarning(L"Error 33-456");
    engineDebugOutput("\nNot Closed");
    EXPECT_EQ(warnings, (std::vector<std::wstring>{L"Error 33-456"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"\nNot Closed"}));

    // Installing answers the previous handler, so a caller can put it back.
    auto mine = setEngineWarningHandler(oldWarning);
    setEngineDebugOutputHandler(oldDebug);
    ASSERT_TRUE(mine);
    engineWarning(L"after");
    engineDebugOutput("after");
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(EngineMessages, ReportsFromSeveralThreadsWhileTheHandlerChanges)
{
    std::atomic<int> count{0};
    auto old = setEngineWarningHandler([&](const std::wstring&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) engineWarning(L"w");
        });
    // The replacements add to the same counter, so it does not matter which handler takes a given
    // warning: 4 threads times 200 warnings must give exactly 800, none lost or doubled during a
    // swap.
    for (int i = 0; i < 50; ++i) setEngineWarningHandler([&](const std::wstring&) { ++count; });
    for (auto& th : threads) th.join();
    EXPECT_EQ(count.load(), 800);
    setEngineWarningHandler(old);
}
