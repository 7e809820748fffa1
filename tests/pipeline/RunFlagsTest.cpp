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

TEST(RunFlagsTest, FlagsStartCleared)
{
    // Nothing in this test program sets the stage flag before this test.
    EXPECT_EQ(m_StageFlag.load(), 0);
}

} // namespace
