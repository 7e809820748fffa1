// What the themed controls own: their cached brushes, freed when replaced
// and with the control, and kept until the control moves or is resized; the
// copies of the background leave no DC or bitmap.
#include "ui/EditEx.h"
#include "ui/ThemedButtonCtrl.h"
#include "ui/ThemedCheckboxCtrl.h"
#include "ui/ThemedLabelCtrl.h"

#include "ThemedTestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace themedtest;
using win::WindowHandle;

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

namespace {

struct Kind {
    const char* name;
    const wchar_t* cls;
    std::uint32_t style;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// The control of the kind over the item; its look there is only its background.
std::shared_ptr<void> attachKind(const Kind& kind, win::WindowHandle item)
{
    const std::wstring cls = kind.cls;
    if (cls == L"Static") {
        auto c = std::make_shared<CThemedLabelCtrl>();
        EXPECT_TRUE(c->attach(item));
        return c;
    }
    if (kind.style == win::BsPushButton) {
        auto c = std::make_shared<CThemedButtonCtrl>();
        EXPECT_TRUE(c->attach(item));
        return c;
    }
    auto c = std::make_shared<CThemedCheckboxCtrl>();
    EXPECT_TRUE(c->attach(item));
    return c;
}

class ThemedBackgroundCopy : public ::testing::TestWithParam<Kind> {};

TEST_P(ThemedBackgroundCopy, AChangedBackgroundShowsOnlyAfterTheControlMovesOrIsResized)
{
    BackgroundWindow dialog({50, 40, 350, 240}, 1);
    const auto item = testwin::makeControl(dialog.window, GetParam().cls, GetParam().style, 7, {30, 20, 190, 40}, L"");
    const auto control = attachKind(GetParam(), item);
    const auto under = [&](int seed) {
        return [&, seed](int x, int y) {
            const auto p = win::mapWindowPoint(item, dialog.window, win::Point{x, y}).value();
            return picture(seed, p.x, p.y);
        };
    };
    repaint(dialog.window);
    repaint(item);
    EXPECT_EQ(mismatches(item, under(1), 70), 0);
    dialog.setPicture(2);
    repaint(item);
    EXPECT_EQ(mismatches(item, under(1), 70), 0);
    for (const win::Rect to : {win::Rect{30, 20, 200, 40}, win::Rect{36, 27, 206, 47}}) { // resized, then moved
        dialog.setPicture(to.left);
        win::moveWindow(item, to.left, to.top, to.width(), to.height());
        repaint(item);
        EXPECT_EQ(mismatches(item, under(to.left), 70), 0) << to.left;
    }
    win::destroyWindow(item);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThemedBackgroundCopy,
                         ::testing::Values(Kind{"label", L"Static", 0}, Kind{"button", L"Button", win::BsPushButton},
                                           Kind{"checkBox", L"Button", win::BsAutoCheckBox}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Made as windows of their own (not over a dialog item), they initialise on WM_CREATE.
TEST(ThemedControls, MadeAsWindowsTheyInitialiseOnCreate)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    dialog.font = makeFont(-15);
    CThemedLabelCtrl label;
    CThemedButtonCtrl button;
    CThemedCheckboxCtrl box;
    ASSERT_NE(label.create(dialog.window, {10, 10, 110, 30}, L"label", 0, 1), WindowHandle::None);
    ASSERT_NE(button.create(dialog.window, {10, 40, 110, 70}, L"button", 0, 2), WindowHandle::None);
    ASSERT_NE(box.create(dialog.window, {10, 80, 110, 100}, L"box", 0, 3), WindowHandle::None);
    EXPECT_EQ(label.backgroundSource(), dialog.window);
    EXPECT_EQ(label.font(), dialog.font);
    EXPECT_EQ(label.drawFlags(), CThemedLabelCtrl::DefaultDrawFlags);
    EXPECT_EQ(button.backgroundSource(), dialog.window);
    EXPECT_EQ(box.backgroundSource(), dialog.window);
    repaint(dialog.window);
    repaint(label.handle());
    EXPECT_EQ(mismatches(label.handle(), [&](int x, int y) { return dialog.expectedUnder(label.handle(), x, y); }, 60),
              0);
    win::destroyWindow(label.handle());
    win::destroyWindow(button.handle());
    win::destroyWindow(box.handle());
}

} // namespace
