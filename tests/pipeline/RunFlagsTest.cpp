#include "pipeline/RunFlags.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(sizeof(decltype(m_AbortFlag)::value_type) == 1);
static_assert(std::is_same_v<decltype(m_StageFlag)::value_type, std::int32_t>);
static_assert(AbortCode == 755);

TEST(RunFlagsTest, AbortThrowsThePlainIntegerCode)
{
    m_AbortFlag = 0;
    EXPECT_NO_THROW(throwIfAborted());
    m_AbortFlag = 1;
    try {
        throwIfAborted();
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, 755);
    }
    m_AbortFlag = 0;
}

// The flags as the program starts, read while this file's globals are
// initialized, before main and so before any test can set them (the flags
// themselves are constant-initialized: they hold their first values before
// any initializer runs). Whatever order the tests run in, this is the value
// the module gives them.
const std::int32_t kStageFlagAtStart = m_StageFlag.load();
const std::uint8_t kAbortFlagAtStart = m_AbortFlag.load();

TEST(RunFlagsTest, FlagsStartCleared)
{
    EXPECT_EQ(kStageFlagAtStart, 0);
    EXPECT_EQ(kAbortFlagAtStart, 0);
}

} // namespace
