// What the themed controls own: their cached brushes, freed when replaced
// and with the control; the copies of the background leave no DC or bitmap.
#include "ui/EditEx.h"
#include "ui/ThemedButtonCtrl.h"
#include "ui/ThemedCheckboxCtrl.h"
#include "ui/ThemedLabelCtrl.h"

#include "ThemedTestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"

#include <gtest/gtest.h>

namespace {

using namespace themedtest;

TEST(ThemedControls, FreeTheirBrushesWhenReplacedAndWhenDestroyed)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto strip = win::createBitmap32(50, 10);
    const auto brushes = win::liveBrushCount(), dcs = win::liveDcCount(), bitmaps = win::liveBitmapCount();
    {
        const auto labelItem = testwin::makeControl(dialog.window, L"Static", 0, 1, {10, 10, 110, 30}, L"label");
        const auto buttonItem =
            testwin::makeControl(dialog.window, L"Button", win::BsPushButton, 2, {10, 40, 110, 70}, L"button");
        const auto boxItem =
            testwin::makeControl(dialog.window, L"Button", win::BsAutoCheckBox, 3, {10, 80, 110, 100}, L"box");
        const auto editItem = testwin::makeControl(dialog.window, L"Edit", 0, 4, {10, 110, 110, 130}, L"edit");
        CThemedLabelCtrl label;
        CThemedButtonCtrl button;
        CThemedCheckboxCtrl box;
        CEditEx edit;
        ASSERT_TRUE(label.attach(labelItem));
        ASSERT_TRUE(button.attach(buttonItem));
        button.setImageStrip(strip);
        ASSERT_TRUE(box.attach(boxItem));
        ASSERT_TRUE(edit.attach(editItem));
        const std::vector<win::WindowHandle> items{labelItem, buttonItem, boxItem, editItem};
        for (int round = 0; round < 3; ++round) {
            for (const auto w : items) {
                const auto r = win::getWindowRect(w).value();
                const auto at = win::screenToClient(dialog.window, {r.left, r.top}).value();
                win::moveWindow(w, at.x + 1, at.y, r.width(), r.height());
                repaint(w);
            }
            EXPECT_EQ(win::liveBrushCount(), brushes + 4) << "round " << round; // one each
            EXPECT_EQ(win::liveDcCount(), dcs);
            EXPECT_EQ(win::liveBitmapCount(), bitmaps);
        }
        for (const auto w : items)
            win::destroyWindow(w);
    }
    EXPECT_EQ(win::liveBrushCount(), brushes);
    win::deleteBitmap(strip);
}

} // namespace
