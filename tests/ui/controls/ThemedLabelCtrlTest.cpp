/*
 * Attaches a themed label to a static control inside a window whose every pixel colour is known,
 * paints it, and reads the pixels back. Each test builds a BackgroundWindow first, then the child
 * control, then attaches the label, because attaching looks up the ancestors and the font.
 * Painting fills a background brush from the topmost window, and later paints reuse that copy
 * until a move or resize drops it. The expected colours come from mapping label points into the
 * dialog's client area.
 */
#include "ui/ThemedLabelCtrl.h"

#include "ThemedTestWindows.h"

#include "win/Controls.h"
#include "win/Font.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

namespace {

using namespace themedtest;
using win::WindowHandle;

TEST(ThemedLabel, TakesTheTopmostAncestorTheParentsFontBlackAndSingleLineWithoutPrefixOnAttach)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    // Must be set before the attach below. The window answers WM_GETFONT from this member at the
    // time of asking, and its destructor deletes the font.
    dialog.font = makeFont(-16);
    const auto panel = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, dialog.window, 5, {20, 20, 200, 150});
    const auto inDialog = testwin::makeControl(dialog.window, L"Static", 0, 7, {10, 160, 110, 180}, L"a");
    const auto inPanel = testwin::makeControl(panel, L"Static", 0, 8, {10, 10, 110, 30}, L"b");
    CThemedLabelCtrl direct, nested;
    ASSERT_TRUE(direct.attach(inDialog));
    ASSERT_TRUE(nested.attach(inPanel));
    EXPECT_EQ(direct.backgroundSource(), dialog.window);
    EXPECT_EQ(nested.backgroundSource(), dialog.window); // past the panel, to the top
    EXPECT_EQ(direct.font(), dialog.font);
    EXPECT_EQ(nested.font(), win::FontHandle::None); // the panel answers no font
    EXPECT_EQ(direct.textColor(), win::rgb(0, 0, 0));
    // 0x820 is single line (0x20) plus no prefix (0x800), so an "&" is drawn as it is by default.
    EXPECT_EQ(direct.drawFlags(), 0x820u);
    // Still empty, because attaching copies no background; the first paint does.
    EXPECT_EQ(direct.backgroundBrush(), win::BrushHandle::None);
    EXPECT_FALSE(direct.attach(inPanel)); // one window per object
}

TEST(ThemedLabel, ShowsTheTopmostAncestorsBackgroundUnderItThroughAnotherWindow)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    // A panel in between that paints itself one flat colour: it must not show.
    const auto flat = win::createSolidBrush(win::rgb(255, 0, 255));
    const auto panel = testwin::makeWindow(
        [flat](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            if (m == win::WmEraseBkgnd) {
                // The picture's blue stays within 64 to 191, so this colour with blue 255 can
                // match no expected pixel. If the label copied its direct parent, every pixel
                // would be a mismatch.
                win::fillRect(static_cast<win::DcHandle>(wp), win::getClientRect(w).value(), flat);
                return 1;
            }
            return win::defWindowProc(w, m, wp, lp);
        },
        win::WsChild | win::WsVisible, dialog.window, 5, {30, 25, 230, 175});
    const auto item = testwin::makeControl(panel, L"Static", 0, 8, {12, 9, 132, 33}, L"");
    CThemedLabelCtrl label;
    ASSERT_TRUE(label.attach(item));
    repaint(dialog.window);
    repaint(item);
    // The offsets add up: label point (0,0) lies at (12,9) in the panel and (42,34) in the dialog,
    // where picture 1 gives rgb(88, 20, 76).
    EXPECT_EQ(mismatches(item, [&](int x, int y) { return dialog.expectedUnder(item, x, y); }), 0);
    EXPECT_EQ(dialog.prints, 1);
    EXPECT_EQ(dialog.printFlags, 14); // non-client, client and background
    // Must stay after the last repaint, since the panel's handler still holds this brush.
    win::deleteBrush(flat);
}

TEST(ThemedLabel, ANewTextLeavesNoTraceOfTheOldOneOverTheUnchangedBackground)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    dialog.font = makeFont(-16);
    const auto item = testwin::makeControl(dialog.window, L"Static", 0, 7, {30, 20, 150, 44}, L"WWWW");
    CThemedLabelCtrl label;
    ASSERT_TRUE(label.attach(item));
    repaint(dialog.window);
    repaint(item);
    auto background = [&](int x, int y) { return dialog.expectedUnder(item, x, y); };
    const int wide = win::measureText(dialog.font, L"WWWW")->cx;
    const int narrow = win::measureText(dialog.font, L"i")->cx;
    // Leaves at least 19 columns between narrow + 2 and wide, a strip that the old text covers and
    // the new one does not.
    ASSERT_GT(wide, narrow + 20);
    // The old text is there: many pixels where the W's are.
    ASSERT_GT(mismatches(item, background, narrow + 2, wide), 40);

    // Repainted at once by the text change itself, with nothing else dispatched.
    EXPECT_TRUE(win::setWindowText(item, L"i"));
    EXPECT_EQ(win::getWindowText(item), L"i");
    EXPECT_EQ(mismatches(item, background, narrow + 2), 0);
    EXPECT_GT(mismatches(item, background, 0, narrow + 2), 0); // the "i" itself
    // The text is drawn in the text colour (black) over the background.
    bool dark = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < narrow + 2; ++x)
            dark = dark || isDarkText(colourAt(item, x, y).value());
    EXPECT_TRUE(dark);
}

TEST(ThemedLabel, DrawsItsTextInItsColourFontAndFlags)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto font = makeFont(-20, win::FwBold);
    const auto item = testwin::makeControl(dialog.window, L"Static", 0, 7, {30, 20, 230, 60}, L"a&b");
    CThemedLabelCtrl label;
    ASSERT_TRUE(label.attach(item));
    label.setFont(font);
    EXPECT_EQ(label.font(), font);
    EXPECT_EQ(win::sendMessage(item, win::WmGetFont), static_cast<win::LResult>(font)); // default processing went on
    label.setTextColor(win::rgb(255, 255, 255));
    // Replaces the default flags as a whole. With 0x800 gone, "a&b" is drawn as "ab" with the b
    // underlined.
    label.setDrawFlags(win::DtCenter | win::DtVCenter | win::DtSingleLine);
    repaint(dialog.window);
    repaint(item);
    // White text, centred both ways, with the "&" taken as a prefix.
    const int width = win::measureText(font, L"ab")->cx;
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (colourAt(item, x, y) == std::optional<ColorRef>(win::rgb(255, 255, 255))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // maxX keeps its starting -1 if no white pixel was found, and the extents below would then
    // mean nothing.
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
    // A literally drawn "&" would make the ink wider than the measured "ab".
    EXPECT_LE(maxX - minX + 1, width + 1);
    // The tolerance is wider here because "ab" has no descenders, so its ink is not centred within
    // the line height.
    EXPECT_NEAR((minY + maxY) / 2.0, 20, 4);
    // This font was never given to dialog.font, so the test has to delete it itself.
    win::deleteFont(font);
}

TEST(ThemedLabel, PaintsIntoTheDcOfAPrintRequest)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto item = testwin::makeControl(dialog.window, L"Static", 0, 7, {30, 20, 130, 44}, L"");
    CThemedLabelCtrl label;
    ASSERT_TRUE(label.attach(item));
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    const auto bitmap = win::createBitmap32(100, 24);
    const auto old = win::selectBitmap(dc, bitmap);
    EXPECT_EQ(win::sendMessage(item, win::WmPrintClient, static_cast<win::WParam>(dc), win::PrfClient), 0);
    // The bitmap has to leave the DC before it can be deleted.
    win::selectBitmap(dc, old);
    // Three corners and the middle. Point (0,0) lies at (30,20) in the dialog, giving rgb(4, 94,
    // 164), which is stored as 0xFF045EA4.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{99, 0}, std::pair{50, 12}, std::pair{99, 23}})
        EXPECT_EQ(win::bitmapPixel(bitmap, x, y), opaquePixel(dialog.expectedUnder(item, x, y))) << x << "," << y;
    win::deleteBitmap(bitmap);
    win::deleteDC(dc);
}

class ThemedLabelBackground : public ::testing::TestWithParam<win::Rect> {};

// A changed background behind the label shows only once the label moved or was resized.
TEST_P(ThemedLabelBackground, AChangedBackgroundShowsOnlyAfterAMoveOrResize)
{
    BackgroundWindow dialog({50, 40, 350, 240}, 1);
    const auto item = testwin::makeControl(dialog.window, L"Static", 0, 7, {30, 20, 130, 44}, L"");
    CThemedLabelCtrl label;
    ASSERT_TRUE(label.attach(item));
    repaint(dialog.window);
    repaint(item);
    const auto first = label.backgroundBrush();
    ASSERT_NE(first, win::BrushHandle::None);
    // Takes the seed explicitly because dialog.expectedUnder knows just the current picture. The
    // point is mapped at each call, so this also holds after the move.
    auto under = [&](int seed) {
        return [&, seed](int x, int y) {
            const auto p = win::mapWindowPoint(item, dialog.window, win::Point{x, y}).value();
            return picture(seed, p.x, p.y);
        };
    };
    // Seeds 1 and 2 differ in red by 50 at every pixel, for example 4 against 54 at (30,20), so
    // the old and new copies cannot be confused.
    dialog.setPicture(2);
    repaint(item);
    EXPECT_EQ(label.backgroundBrush(), first);
    EXPECT_EQ(mismatches(item, under(1)), 0); // still the old copy

    const win::Rect to = GetParam();
    ASSERT_TRUE(win::moveWindow(item, to.left, to.top, to.width(), to.height()));
    // Checked before the repaints, because the next paint makes a new brush.
    EXPECT_EQ(label.backgroundBrush(), win::BrushHandle::None); // dropped by the move or the size
    repaint(dialog.window);
    repaint(item);
    EXPECT_EQ(mismatches(item, under(2)), 0);
}

// Each rectangle changes one thing: the first keeps the size 100 x 24 and shifts the origin, the
// second keeps the origin and grows to 130 x 30. Either change alone must drop the copy.
INSTANTIATE_TEST_SUITE_P(MoveOrResize, ThemedLabelBackground,
                         ::testing::Values(win::Rect{45, 33, 145, 57},   // moved
                                           win::Rect{30, 20, 160, 50})); // resized

} // namespace
