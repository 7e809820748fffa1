/*
 * Follows two solid brushes from creation to deletion. Counts are taken relative to the brushes
 * already live, and rgb puts red in the low byte, so 220, 231, 231 is 0xE7E7DC. A deleted handle
 * has no colour and cannot be deleted again.
 */
#include "win/Brush.h"

#include <gtest/gtest.h>

TEST(Brush, LivesFromCreationToDeletion)
{
    const std::size_t before = win::liveBrushCount();
    const auto pale = win::createSolidBrush(win::rgb(220, 231, 231));
    const auto dark = win::createSolidBrush(0xDDDDD2);
    EXPECT_NE(pale, dark);
    EXPECT_NE(pale, win::BrushHandle::None);
    EXPECT_EQ(win::brushColor(pale), 0xE7E7DCu);
    EXPECT_EQ(win::brushColor(dark), 0xDDDDD2u);
    EXPECT_EQ(win::liveBrushCount(), before + 2);
    EXPECT_TRUE(win::deleteBrush(pale));
    EXPECT_FALSE(win::deleteBrush(pale));
    EXPECT_FALSE(win::brushColor(pale).has_value());
    EXPECT_FALSE(win::deleteBrush(win::BrushHandle::None));
    EXPECT_TRUE(win::deleteBrush(dark));
    EXPECT_EQ(win::liveBrushCount(), before);
}
