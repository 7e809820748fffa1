#include "ui/EditEx.h"

#include "ThemedTestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/MessageQueue.h"
#include "win/System.h"

#include <gtest/gtest.h>

namespace {

using namespace themedtest;
using win::WindowHandle;

struct EditFixture {
    BackgroundWindow dialog{{50, 40, 350, 240}};
    WindowHandle item = WindowHandle::None;
    CEditEx edit;
    EditFixture()
    {
        item = testwin::makeControl(dialog.window, L"Edit", 0, 7, {20, 100, 140, 120}, L"abc");
        EXPECT_TRUE(edit.attach(item));
    }
    ~EditFixture()
    {
        win::destroyWindow(item);
        win::resetSystemTables();
    }
    // A request as the dialog gets it, with the DC's ground colour given.
    win::LResult ask(win::DcHandle dc, ColorRef ground)
    {
        win::setBkColor(dc, ground);
        return win::sendMessage(dialog.window, win::WmCtlColorEdit, static_cast<win::WParam>(dc),
                                static_cast<win::LParam>(item));
    }
};

TEST(EditEx, StartsInTheSystemsTextColourWithNoBackgroundColourAndTheNullBrush)
{
    EditFixture f;
    EXPECT_EQ(f.edit.textColor(), win::getSysColor(win::ColorWindowText));
    EXPECT_EQ(f.edit.backgroundColor(), win::ClrInvalid);
    EXPECT_EQ(f.edit.backgroundBrush(), win::getStockBrush(win::NullBrush));
}

TEST(EditEx, AnEditNeverColouredTakesTheDcsColourFromItsFirstRequest)
{
    EditFixture f;
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    const auto first = f.ask(dc, win::rgb(10, 20, 30));
    EXPECT_EQ(f.edit.backgroundColor(), win::rgb(10, 20, 30));
    EXPECT_EQ(win::brushColor(static_cast<win::BrushHandle>(first)), win::rgb(10, 20, 30));
    // A later request with another ground gets the first one, and the text colour.
    const auto second = f.ask(dc, win::rgb(200, 100, 0));
    EXPECT_EQ(second, first);
    EXPECT_EQ(win::getBkColor(dc), win::rgb(10, 20, 30));
    EXPECT_EQ(win::getTextColor(dc), win::getSysColor(win::ColorWindowText));
    win::deleteDC(dc);
}

TEST(EditEx, PaintedNeverColouredItShowsTheSystemsWindowColourOfTheFirstPaint)
{
    EditFixture f;
    const ColorRef system = win::getSysColor(win::ColorWindow);
    repaint(f.item);
    EXPECT_EQ(colourAt(f.item, 110, 10), system);
    EXPECT_EQ(f.edit.backgroundColor(), system);
    // The system colour changing afterwards no longer reaches it.
    ASSERT_TRUE(win::setSysColors({win::ColorWindow}, {win::rgb(1, 2, 3)}));
    repaint(f.item);
    EXPECT_EQ(colourAt(f.item, 110, 10), system);
}

TEST(EditEx, DrawsInTheColoursSetAndReplacesItsBrush)
{
    EditFixture f;
    const auto brushes = win::liveBrushCount();
    f.edit.setBackgroundColor(win::rgb(250, 255, 255));
    f.edit.setTextColor(win::rgb(200, 0, 0));
    EXPECT_EQ(win::liveBrushCount(), brushes + 1);
    f.edit.setBackgroundColor(win::rgb(250, 255, 255));
    EXPECT_EQ(win::liveBrushCount(), brushes + 1); // the old brush went
    repaint(f.item);
    EXPECT_EQ(colourAt(f.item, 110, 10), win::rgb(250, 255, 255));
    int reddish = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (const auto c = colourAt(f.item, x, y); c && red(*c) > 200 && green(*c) < 150)
                ++reddish;
    EXPECT_GT(reddish, 5);
}

TEST(EditEx, ADisabledEditIsDrawnInTheSystemsColours)
{
    EditFixture f;
    f.edit.setBackgroundColor(win::rgb(250, 255, 255));
    win::enableWindow(f.item, false);
    repaint(f.item);
    EXPECT_EQ(colourAt(f.item, 110, 10), win::getSysColor(win::ColorBtnFace));
}

} // namespace
