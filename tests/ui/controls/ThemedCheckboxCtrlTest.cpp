#include "ui/ThemedCheckboxCtrl.h"

#include "ThemedTestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

namespace {

using namespace themedtest;
using win::WindowHandle;

// The parts of a 160 x 20 check box its box and text never cover: the gap
// between the box (13 pixels, a radio's outline one more) and the text, and everything right of the short text.
bool groundOnly(int x, int) { return (x >= 14 && x < 17) || x >= 70; }

class ThemedCheckbox : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ThemedCheckbox, ItsGroundIsTheDialogsPictureUnderItEnabledOrNot)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto item = testwin::makeControl(dialog.window, L"Button", GetParam(), 7, {41, 63, 201, 83}, L"Check");
    CThemedCheckboxCtrl box;
    ASSERT_TRUE(box.attach(item));
    EXPECT_EQ(box.backgroundSource(), dialog.window);
    win::sendMessage(item, win::BmSetCheck, win::BstChecked);
    for (const bool enabled : {true, false}) {
        win::enableWindow(item, enabled);
        repaint(dialog.window);
        repaint(item);
        int compared = 0;
        const auto client = win::getClientRect(item).value();
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                if (groundOnly(x, y)) {
                    ++compared;
                    ASSERT_EQ(colourAt(item, x, y), dialog.expectedUnder(item, x, y))
                        << x << "," << y << " enabled " << enabled;
                }
        EXPECT_GT(compared, 1000);
        // The box and the text are still the system's, drawn over it.
        EXPECT_GT(mismatches(item, [&](int x, int y) { return dialog.expectedUnder(item, x, y); }, 0, 70), 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThemedCheckbox, ::testing::Values(win::BsAutoCheckBox, win::BsAutoRadioButton));

TEST(ThemedCheckbox, AnswersTheReflectedColourRequestWithItsBrushTransparentAndBlackOrDarkGreyWhenDisabled)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto item = testwin::makeControl(dialog.window, L"Button", win::BsAutoCheckBox, 7, {41, 63, 201, 83}, L"");
    CThemedCheckboxCtrl box;
    ASSERT_TRUE(box.attach(item));
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    for (const auto& [enabled, text] : {std::pair{true, win::rgb(0, 0, 0)}, std::pair{false, win::rgb(40, 40, 40)}}) {
        win::enableWindow(item, enabled);
        win::setBkMode(dc, win::Opaque);
        win::setTextColor(dc, win::rgb(1, 2, 3));
        // As the dialog gets it from the control, and sends it back.
        const auto answer = win::sendMessage(dialog.window, win::WmCtlColorStatic, static_cast<win::WParam>(dc),
                                             static_cast<win::LParam>(item));
        EXPECT_NE(box.backgroundBrush(), win::BrushHandle::None);
        EXPECT_EQ(answer, static_cast<win::LResult>(box.backgroundBrush()));
        EXPECT_EQ(win::getBkMode(dc), win::Transparent);
        EXPECT_EQ(win::getTextColor(dc), text) << "enabled " << enabled;
    }
    win::deleteDC(dc);
    // One copy for both requests; a move drops it.
    EXPECT_EQ(dialog.erases, 1);
    win::moveWindow(item, 45, 63, 160, 20);
    EXPECT_EQ(box.backgroundBrush(), win::BrushHandle::None);
}

} // namespace
