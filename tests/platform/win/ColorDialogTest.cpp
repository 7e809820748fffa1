#include "TestWindows.h"

#include "win/Dialogs.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

using win::ColorRef;

class ColorDialog : public testing::Test {
protected:
    void SetUp() override { win::setResponder(responder); }
    void TearDown() override { win::setResponder(nullptr); }
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
};

std::array<ColorRef, 16> numbered(ColorRef from)
{
    std::array<ColorRef, 16> a{};
    std::iota(a.begin(), a.end(), from);
    return a;
}

TEST_F(ColorDialog, CarriesFlagsInitialColourAndCustomColoursAndGivesTheChosenColour)
{
    const auto owner = testwin::makeWindow(nullptr, win::WsOverlapped | win::WsVisible);
    auto custom = numbered(0x100);
    // Full open and any colour with a colour: the hook and initial-colour flags join them (0x113).
    win::ColorDialog dialog(win::rgb(10, 20, 30), win::CcFullOpen | win::CcAnyColor, owner);
    dialog.cc.customColors = custom.data();
    responder->answerColor(win::rgb(1, 2, 3), numbered(0x500));
    EXPECT_EQ(dialog.doModal(), win::IdOk);
    EXPECT_EQ(dialog.color(), win::rgb(1, 2, 3));
    EXPECT_EQ(custom, numbered(0x500)); // the dialog changed the caller's colours
    ASSERT_EQ(responder->colorRequests().size(), 1u);
    const auto request = responder->colorRequests()[0];
    EXPECT_EQ(request.flags, 0x113u);
    EXPECT_EQ(request.owner, owner);
    EXPECT_EQ(request.initial, win::rgb(10, 20, 30));
    EXPECT_EQ(request.customColors, numbered(0x100));
    EXPECT_TRUE(win::isWindowEnabled(owner)); // the owner is given back
    win::destroyWindow(owner);
}

TEST_F(ColorDialog, ColourZeroSetsNoInitialFlagAndTheDefaultAnswerCancels)
{
    win::ColorDialog dialog(0, win::CcFullOpen | win::CcAnyColor);
    EXPECT_EQ(dialog.cc.flags, 0x112u);
    EXPECT_EQ(dialog.doModal(), win::IdCancel); // nothing scripted: cancelled
    EXPECT_EQ(dialog.color(), 0u);
    // The process-wide custom colours start white and are shared.
    EXPECT_EQ(dialog.cc.customColors, win::ColorDialog::customColors());
    EXPECT_EQ(win::ColorDialog::customColors()[15], win::rgb(255, 255, 255));

    // Cancelled, a change to the custom colours still reaches the caller.
    ColorRef custom[16] = {};
    win::ChooseColor cc;
    cc.flags = win::CcRgbInit;
    cc.rgbResult = win::rgb(9, 9, 9);
    cc.customColors = custom;
    responder->answerColor(std::nullopt, numbered(7));
    EXPECT_FALSE(win::chooseColor(cc));
    EXPECT_EQ(cc.rgbResult, win::rgb(9, 9, 9)); // unchanged
    EXPECT_EQ(custom[0], 7u);
    EXPECT_EQ(custom[15], 22u);

    // Without a responder every colour dialog is cancelled.
    win::setResponder(nullptr);
    EXPECT_FALSE(win::chooseColor(cc));
}

} // namespace
