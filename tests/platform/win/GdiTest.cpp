/*
 * Checks the drawing layer by painting into small memory bitmaps and comparing single pixels with
 * values worked out by hand. A Canvas is the usual target and a Source supplies pixels with alpha;
 * both own a device context and a bitmap and give them back at the end of their scope. getPixel
 * reads a colour alone, while Canvas::argb reads the stored 32-bit value with its alpha. Objects a
 * test creates must be swapped out of the context before deletion, because a selected object
 * refuses it. Counts compares the live object counters to show what was not given back.
 */
#include "win/Font.h"
#include "win/Gdi.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace {

// A memory DC drawing on a bitmap of its own, painted white; both end with it.
struct Canvas {
    win::DcHandle dc = win::DcHandle::None;
    win::BitmapHandle bitmap = win::BitmapHandle::None;
    // The bitmap the new context came with, kept so that the destructor can put it back and free
    // ours for deletion.
    win::BitmapHandle previous = win::BitmapHandle::None;

    Canvas(int width, int height, win::ColorRef ground = 0xFFFFFF)
    {
        dc = win::createCompatibleDC(win::DcHandle::None);
        bitmap = win::createBitmap32(width, height);
        previous = win::selectBitmap(dc, bitmap);
        // The brush is passed to fillRect and never selected, so it can be deleted right after
        // use. Right and bottom edges are excluded, so {0, 0, width, height} covers exactly the
        // whole bitmap.
        const auto brush = win::createSolidBrush(ground);
        win::fillRect(dc, {0, 0, width, height}, brush);
        win::deleteBrush(brush);
    }
    ~Canvas()
    {
        // deleteBitmap refuses a bitmap that is still selected, so the old one goes back in first.
        win::selectBitmap(dc, previous);
        win::deleteDC(dc);
        win::deleteBitmap(bitmap);
    }
    // A pixel that cannot be read comes back as 0xDEADBEEF, a value no test here expects, so a
    // wrong coordinate fails the comparison instead of passing for a real colour.
    std::uint32_t argb(int x, int y) const { return win::bitmapPixel(bitmap, x, y).value_or(0xDEADBEEF); }
};

// A memory DC over a bitmap made from premultiplied pixels.
struct Source {
    win::DcHandle dc;
    win::BitmapHandle bitmap;
    // Pixels are 0xAARRGGBB, row by row from the top, and must suffice for the size:
    // createBitmap32 refuses three pixels for a 2 by 2 bitmap. For blending with per-pixel alpha
    // the channels must already be multiplied, so full red at alpha 128 is 0x80800000.
    Source(int width, int height, std::vector<std::uint32_t> pixels)
    {
        dc = win::createCompatibleDC(win::DcHandle::None);
        bitmap = win::createBitmap32(width, height, &pixels);
        win::selectBitmap(dc, bitmap);
    }
    ~Source()
    {
        // Deleting the context lets go of its bitmap, so no earlier one has to be kept and put
        // back. In the reverse order deleteBitmap would refuse.
        win::deleteDC(dc);
        win::deleteBitmap(bitmap);
    }
};

// A snapshot of the live object counters. The initialisers run at construction, so every Counts{}
// reads the counters anew and can be compared with an earlier one.
struct Counts {
    std::size_t dcs = win::liveDcCount(), bitmaps = win::liveBitmapCount(), brushes = win::liveBrushCount(),
                pens = win::livePenCount(), fonts = win::liveFontCount(), palettes = win::livePaletteCount();
    bool operator==(const Counts&) const = default;
};

} // namespace

TEST(Gdi, FillAndFrameWriteOpaqueColours)
{
    Canvas c(6, 5);
    const auto red = win::createSolidBrush(win::rgb(255, 0, 0));
    // The frame is one pixel thick and covers columns 1 to 4 and rows 1 to 3, so (4, 3) is its
    // last corner.
    win::frameRect(c.dc, {1, 1, 5, 4}, red);
    EXPECT_EQ(win::getPixel(c.dc, 1, 1), win::rgb(255, 0, 0));
    EXPECT_EQ(win::getPixel(c.dc, 4, 3), win::rgb(255, 0, 0));
    EXPECT_EQ(win::getPixel(c.dc, 2, 2), win::rgb(255, 255, 255)); // inside the frame
    EXPECT_EQ(win::getPixel(c.dc, 5, 4), win::rgb(255, 255, 255)); // right and bottom edges excluded
    EXPECT_EQ(c.argb(1, 1), 0xFFFF0000u);
    // Columns run from 0 to 5, so 6 and -1 are the nearest ones outside; reading there gives
    // ClrInvalid.
    EXPECT_EQ(win::getPixel(c.dc, 6, 0), win::ClrInvalid);
    EXPECT_EQ(win::getPixel(c.dc, -1, 0), win::ClrInvalid);
    // No brush at all is an error, while the stock null brush is valid and paints nothing. The
    // rectangle includes (1, 1), which the frame made red, so a repaint in another colour would
    // show.
    EXPECT_FALSE(win::fillRect(c.dc, {0, 0, 2, 2}, win::BrushHandle::None));
    EXPECT_TRUE(win::fillRect(c.dc, {0, 0, 2, 2}, win::getStockBrush(win::NullBrush)));
    EXPECT_EQ(win::getPixel(c.dc, 1, 1), win::rgb(255, 0, 0)); // the null brush drew nothing
    EXPECT_TRUE(win::deleteBrush(red));
}

TEST(Gdi, HalfAlphaPixelOverKnownColour)
{
    // Premultiplied red at alpha 128 over opaque white: red 128 + 255 * 127 / 255, green and blue 255 * 127 / 255.
    Canvas c(1, 1);
    Source s(1, 1, {0x80800000u});
    // The alpha channel follows the same sum, 128 + 255 * 127 / 255 = 255, so the result stays
    // opaque. 127 is the 0x7F in green and blue.
    ASSERT_TRUE(win::alphaBlend(c.dc, 0, 0, 1, 1, s.dc, 0, 0, 1, 1, {win::AcSrcOver, 0, 255, win::AcSrcAlpha}));
    EXPECT_EQ(c.argb(0, 0), 0xFFFF7F7Fu);
}

TEST(Gdi, ConstantAlphaOverKnownColour)
{
    // Opaque blue at constant alpha 128 over white: blue 128 + 127, red and green 127.
    Canvas c(1, 1);
    Source s(1, 1, {0xFF0000FFu});
    // The last field is 0, so the source's own alpha plays no part and the constant 128 alone
    // weighs source against ground.
    ASSERT_TRUE(win::alphaBlend(c.dc, 0, 0, 1, 1, s.dc, 0, 0, 1, 1, {win::AcSrcOver, 0, 128, 0}));
    EXPECT_EQ(c.argb(0, 0), 0xFF7F7FFFu);
}

TEST(Gdi, WithoutPerPixelAlphaTheSourceCountsAsOpaque)
{
    Canvas c(1, 1);
    // The alpha byte is 0, but without AcSrcAlpha it is ignored: the colour replaces the white
    // entirely and the result gets alpha 255.
    Source s(1, 1, {0x00102030u});
    ASSERT_TRUE(win::alphaBlend(c.dc, 0, 0, 1, 1, s.dc, 0, 0, 1, 1, {win::AcSrcOver, 0, 255, 0}));
    EXPECT_EQ(c.argb(0, 0), 0xFF102030u);
}

TEST(Gdi, StretchedBlendKeepsTheCornersAndTheNearestPixels)
{
    const std::uint32_t a = 0xFFFF0000, b = 0xFF00FF00, cc = 0xFF0000FF, d = 0xFF000000;
    Canvas c(12, 8);
    Source s(2, 2, {a, b, cc, d});
    // The block covers columns 1 to 10 and rows 1 to 6. A pixel maps through its centre, (n + 0.5)
    // * 2 / 10 across, which gives 0.9 for n = 4 and 1.1 for n = 5; dropping the fraction picks
    // source column 0 or 1.
    ASSERT_TRUE(win::alphaBlend(c.dc, 1, 1, 10, 6, s.dc, 0, 0, 2, 2, {win::AcSrcOver, 0, 255, win::AcSrcAlpha}));
    EXPECT_EQ(c.argb(1, 1), a);
    EXPECT_EQ(c.argb(10, 1), b);
    EXPECT_EQ(c.argb(1, 6), cc);
    EXPECT_EQ(c.argb(10, 6), d);
    // Destination pixel 4 (from the block's left) maps to source 0.9, pixel 5 to 1.1.
    EXPECT_EQ(c.argb(5, 3), a);
    // Down the block the scale is 2 / 6: its row 3 maps to 3.5 / 3 = 1.17, so source row 1, while
    // row 2 maps to 0.83 and stays in source row 0.
    EXPECT_EQ(c.argb(6, 4), d);
    // Outside the block nothing changed.
    EXPECT_EQ(c.argb(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.argb(11, 7), 0xFFFFFFFFu);
}

TEST(Gdi, BlendRefusesEmptyNegativeAndOutsideBlocks)
{
    Canvas c(4, 4);
    Source s(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    const win::BlendFunction f{win::AcSrcOver, 0, 255, win::AcSrcAlpha};
    // Each tuple holds the destination width and height, then the source x, y, width and height.
    // The first four have an empty or negative size; the last three reach outside the 2 by 2
    // source, as x 1 with width 2 does by ending at 3.
    for (auto [w, h, sx, sy, sw, sh] : {std::tuple{0, 2, 0, 0, 2, 2}, {2, -1, 0, 0, 2, 2}, {2, 2, 0, 0, 0, 2},
                                        {2, 2, 0, 0, 2, -2}, {2, 2, 1, 0, 2, 2}, {2, 2, -1, 0, 2, 2}, {2, 2, 0, 0, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << w << " " << h << " " << sx << " " << sy << " " << sw << " " << sh);
        EXPECT_FALSE(win::alphaBlend(c.dc, 0, 0, w, h, s.dc, sx, sy, sw, sh, f));
    }
    EXPECT_FALSE(win::alphaBlend(c.dc, 0, 0, 2, 2, s.dc, 0, 0, 2, 2, {1, 0, 255, win::AcSrcAlpha}));
    // The source is opaque black, so a refused call that had still drawn something would leave a
    // dark pixel on the white.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.argb(x, y), 0xFFFFFFFFu);
}

TEST(Gdi, SourceCopyKeepsAlphaAndPatternRepeatsFromTheOrigin)
{
    Source s(2, 1, {0x80400000u, 0x00000000u});
    Canvas c(5, 2);
    // Srccopy moves the stored 32 bits without blending. The fully transparent second pixel proves
    // it, as a blend would have left white at (2, 1).
    ASSERT_TRUE(win::bitBlt(c.dc, 1, 1, 2, 1, s.dc, 0, 0, win::Srccopy));
    EXPECT_EQ(c.argb(1, 1), 0x80400000u);
    EXPECT_EQ(c.argb(2, 1), 0x00000000u);
    EXPECT_EQ(c.argb(0, 1), 0xFFFFFFFFu);
    EXPECT_FALSE(win::bitBlt(c.dc, 0, 0, 1, 1, s.dc, 0, 0, win::Patcopy));

    const auto pattern = win::createPatternBrush(s.bitmap);
    ASSERT_NE(pattern, win::BrushHandle::None);
    win::selectBrush(c.dc, pattern);
    ASSERT_TRUE(win::patBlt(c.dc, 0, 0, 5, 1, win::Patcopy));
    // The pattern is two pixels wide, so even columns get its first pixel and odd ones its second,
    // alpha included.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.argb(x, 0), x % 2 == 0 ? 0x80400000u : 0u) << x;
    EXPECT_FALSE(win::patBlt(c.dc, 0, 0, 5, 1, win::Srccopy));
    // A stock brush takes the pattern's place, because deleteBrush refuses a brush that is still
    // selected.
    win::selectBrush(c.dc, win::getStockBrush(win::WhiteBrush));
    EXPECT_TRUE(win::deleteBrush(pattern));
}

TEST(Gdi, LinesCoverTheirPixelsWithoutTheEndPoint)
{
    Canvas c(8, 8);
    const auto pen = win::createPen(win::PsSolid, 1, win::rgb(0, 0, 0));
    const auto old = win::selectPen(c.dc, pen);
    // moveTo sets the start for the next lineTo. The first line covers columns 2 to 5 of row 1,
    // the second the diagonal (0, 3), (1, 4), (2, 5), (3, 6).
    win::moveTo(c.dc, 2, 1);
    win::lineTo(c.dc, 6, 1);
    win::moveTo(c.dc, 0, 3);
    win::lineTo(c.dc, 4, 7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool onLine = (y == 1 && x >= 2 && x < 6) || (y >= 3 && y < 7 && x == y - 3);
            EXPECT_EQ(win::getPixel(c.dc, x, y), onLine ? 0u : 0xFFFFFFu) << x << "," << y;
        }
    win::selectPen(c.dc, old);
    EXPECT_TRUE(win::deletePen(pen));
}

TEST(Gdi, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    Canvas c(8, 6);
    const auto brush = win::createSolidBrush(win::rgb(255, 0, 0));
    const auto oldBrush = win::selectBrush(c.dc, brush);
    win::selectPen(c.dc, win::getStockPen(win::BlackPen));
    // Right and bottom are excluded: the outline runs along columns 1 and 5 and rows 1 and 4,
    // which leaves columns 2 to 4 of rows 2 and 3 to the brush.
    win::rectangle(c.dc, 1, 1, 6, 5);
    for (auto [x, y] : {std::pair{1, 1}, {5, 1}, {1, 4}, {5, 4}, {3, 1}, {1, 2}}) EXPECT_EQ(win::getPixel(c.dc, x, y), 0u);
    EXPECT_EQ(win::getPixel(c.dc, 3, 2), win::rgb(255, 0, 0));
    EXPECT_EQ(win::getPixel(c.dc, 6, 1), 0xFFFFFFu);
    EXPECT_EQ(win::getPixel(c.dc, 3, 5), 0xFFFFFFu);
    win::selectBrush(c.dc, oldBrush);
    EXPECT_TRUE(win::deleteBrush(brush));
}

TEST(Gdi, PolygonFillModeDecidesTwiceWoundAreas)
{
    // The same square traced twice: winding number 2 inside.
    const std::vector<win::Point> twice = {{2, 2}, {10, 2}, {10, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 10}, {2, 10}};
    // Winding fills where the winding number is not zero, so 2 counts as inside. Alternate fills
    // where a ray going outward crosses the outline an odd number of times; from (6, 6) it crosses
    // two edges, so the square stays empty.
    for (auto [mode, filled] : {std::pair{win::Winding, true}, {win::Alternate, false}}) {
        Canvas c(12, 12);
        win::selectBrush(c.dc, win::getStockBrush(win::BlackBrush));
        win::selectPen(c.dc, win::getStockPen(win::NullPen));
        win::setPolyFillMode(c.dc, mode);
        win::polygon(c.dc, twice);
        EXPECT_EQ(win::getPixel(c.dc, 6, 6), filled ? 0u : 0xFFFFFFu) << mode;
        EXPECT_EQ(win::getPixel(c.dc, 1, 6), 0xFFFFFFu);
    }
}

TEST(Gdi, TextIsCentredInsideItsRectangle)
{
    const auto font = win::createFont({-13, win::FwNormal, false, L"Tahoma"});
    Canvas c(100, 40);
    const auto oldFont = win::selectFont(c.dc, font);
    // Transparent mode keeps the line box unpainted, so the pixels found below that are not white
    // are ink.
    win::setBkMode(c.dc, win::Transparent);
    win::setTextColor(c.dc, 0);
    win::Rect r{0, 0, 100, 40};
    const int advance = win::measureText(font, L"Hi")->cx;
    EXPECT_EQ(win::drawText(c.dc, L"Hi", r, 0x25), 15);
    // Ink bounds.
    int left = 100, right = -1, top = 40, bottom = -1;
    // The bounds start reversed, left at 100 and right at -1, so the first inked pixel sets all
    // four. If nothing was drawn, right stays -1 and the assertion below ends the test.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (win::getPixel(c.dc, x, y) != 0xFFFFFFu) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // The line box is 15 high at (40 - 15) / 2 = 12, the baseline at 12 + 12 = 24.
    EXPECT_GE(top, 12);
    EXPECT_LE(bottom, 23);
    // Neither letter goes below the baseline, so the last ink row should be 23; one row less is
    // tolerated.
    EXPECT_GE(bottom, 22);
    const int x0 = (100 - advance) / 2;
    EXPECT_GE(left, x0);
    EXPECT_LE(right, x0 + advance);
    EXPECT_LE(std::abs(left - (99 - right)), 2);
    win::selectFont(c.dc, oldFont);
    EXPECT_TRUE(win::deleteFont(font));
}

TEST(Gdi, TextFlagsAndModes)
{
    const auto font = win::createFont({-13, win::FwNormal, false, L""});
    Canvas c(100, 40);
    win::selectFont(c.dc, font);
    // Single line without prefixes keeps the ampersand; the prefix form drops one.
    win::Rect calc{5, 5, 5, 5};
    // DtCalcRect measures instead of drawing: left and top stay, right and bottom move to the
    // text's size. One line of 15 starting at 5 ends at 20.
    win::drawText(c.dc, L"A&B", calc, 0x820 | win::DtCalcRect);
    EXPECT_EQ(calc, (win::Rect{5, 5, 5 + win::measureText(font, L"A&B")->cx, 20}));
    calc = {5, 5, 5, 5};
    // With prefixes on, a single ampersand is dropped and a double one yields one, so the width is
    // that of AB&.
    win::drawText(c.dc, L"A&B&&", calc, win::DtSingleLine | win::DtCalcRect);
    EXPECT_EQ(calc.right, 5 + win::measureText(font, L"AB&")->cx);
    // Two lines without the single-line flag; vertical centring needs it, so flag 4 alone draws at the top.
    calc = {0, 0, 0, 0};
    EXPECT_EQ(win::drawText(c.dc, L"a\nb", calc, win::DtCalcRect), 30);
    // Opaque mode paints the line box in the background colour; transparent leaves the ground.
    win::setBkColor(c.dc, win::rgb(0, 0, 255));
    win::Rect r{0, 0, 100, 40};
    // Starting at the top, the box covers rows 0 to 14 and row 15 stays white; centred in 40 rows
    // it would have covered row 15 too.
    win::drawText(c.dc, L"x", r, 4);
    EXPECT_EQ(win::getPixel(c.dc, 0, 14), win::rgb(0, 0, 255));
    EXPECT_EQ(win::getPixel(c.dc, 0, 15), 0xFFFFFFu);
    win::setBkMode(c.dc, win::Transparent);
    // Green has not been used yet, so a painted box would show at (0, 14), which instead keeps the
    // blue of the previous call.
    win::setBkColor(c.dc, win::rgb(0, 255, 0));
    win::drawText(c.dc, L"x", r, 0x820);
    EXPECT_EQ(win::getPixel(c.dc, 0, 14), win::rgb(0, 0, 255));
    win::selectFont(c.dc, win::getStockFont(win::DefaultGuiFont));
    EXPECT_TRUE(win::deleteFont(font));
}

TEST(Gdi, EdgesFramesAndFocus)
{
    Canvas c(10, 10);
    win::Rect r{0, 0, 10, 10};
    // BfAdjust shrinks the rectangle by the two-pixel edge on each side, from 0 to 2 and from 10
    // to 8.
    ASSERT_TRUE(win::drawEdge(c.dc, r, win::EdgeRaised, win::BfRect | win::BfAdjust));
    EXPECT_EQ(r, (win::Rect{2, 2, 8, 8}));
    EXPECT_EQ(win::getPixel(c.dc, 0, 5), 0xE3E3E3u); // outer light
    EXPECT_EQ(win::getPixel(c.dc, 9, 5), 0x696969u); // outer dark shadow
    EXPECT_EQ(win::getPixel(c.dc, 1, 5), 0xFFFFFFu); // inner highlight
    EXPECT_EQ(win::getPixel(c.dc, 8, 5), 0xA0A0A0u); // inner shadow
    EXPECT_EQ(win::getPixel(c.dc, 5, 5), 0xFFFFFFu); // middle untouched

    win::Rect etched{0, 0, 10, 10};
    // Only the right side is drawn, over the raised edge from before: column 9 has to change from
    // 0x696969 to white. Without BfAdjust the rectangle stays as it was.
    win::drawEdge(c.dc, etched, win::EdgeEtched, win::BfRight);
    EXPECT_EQ(win::getPixel(c.dc, 9, 5), 0xFFFFFFu);
    EXPECT_EQ(win::getPixel(c.dc, 8, 5), 0xA0A0A0u);
    EXPECT_EQ(etched, (win::Rect{0, 0, 10, 10}));

    win::Rect button{0, 0, 10, 10};
    ASSERT_TRUE(win::drawFrameControl(c.dc, button, win::DfcButton, win::DfcsButtonPush | win::DfcsAdjustRect));
    EXPECT_EQ(button, (win::Rect{2, 2, 8, 8}));
    // Unlike drawEdge, the push button also fills its middle, which was white until now.
    EXPECT_EQ(win::getPixel(c.dc, 5, 5), 0xF0F0F0u);
    EXPECT_FALSE(win::drawFrameControl(c.dc, button, 3, 0));

    // The focus frame inverts every other border pixel; drawn twice it is gone.
    Canvas f(6, 4, win::rgb(10, 20, 30));
    // Inverting takes each channel from 255, so 10, 20, 30 becomes 245, 235, 225; doing it again
    // gives the first values back.
    win::drawFocusRect(f.dc, {0, 0, 6, 4});
    EXPECT_EQ(win::getPixel(f.dc, 0, 0), win::rgb(245, 235, 225));
    EXPECT_EQ(win::getPixel(f.dc, 1, 0), win::rgb(10, 20, 30));
    EXPECT_EQ(win::getPixel(f.dc, 2, 2), win::rgb(10, 20, 30));
    win::drawFocusRect(f.dc, {0, 0, 6, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(win::getPixel(f.dc, x, y), win::rgb(10, 20, 30));
}

TEST(Gdi, LiveCountsReturnToZeroAndSelectedObjectsStay)
{
    const Counts before;
    {
        const auto dc = win::createCompatibleDC(win::DcHandle::None);
        const auto bitmap = win::createCompatibleBitmap(dc, 4, 4);
        const auto pen = win::createPen(win::PsSolid, 2, 0);
        const auto font = win::createFont({12, win::FwBold, false, L""});
        const auto palette = win::createPalette(win::PaletteVersion, {0x0000FF, 0x00FF00});
        const auto brush = win::createPatternBrush(bitmap);
        // The expected counts are built from the first snapshot, so objects that were alive before
        // the test do not disturb it. The DC's own bitmap is not counted: bitmaps grow by one
        // only.
        Counts during = before;
        during.dcs += 1, during.bitmaps += 1, during.pens += 1, during.fonts += 1, during.palettes += 1,
            during.brushes += 1;
        EXPECT_EQ(Counts{}, during);

        const auto oldBitmap = win::selectBitmap(dc, bitmap);
        const auto oldPen = win::selectPen(dc, pen);
        const auto oldFont = win::selectFont(dc, font);
        const auto oldBrush = win::selectBrush(dc, brush);
        const auto oldPalette = win::selectPalette(dc, palette, false);
        EXPECT_EQ(oldPalette, win::PaletteHandle::None);
        // No colours are realized, which fits a device that does not report the palette
        // capability.
        EXPECT_EQ(win::realizePalette(dc), 0);
        EXPECT_EQ(win::getDeviceCaps(dc, win::RasterCaps) & win::RcPalette, 0);
        // Selected objects cannot be deleted; a bitmap lives in one DC only.
        EXPECT_FALSE(win::deleteBitmap(bitmap));
        EXPECT_FALSE(win::deletePen(pen));
        EXPECT_FALSE(win::deleteFont(font));
        EXPECT_FALSE(win::deleteBrush(brush));
        EXPECT_FALSE(win::deletePalette(palette));
        const auto other = win::createCompatibleDC(dc);
        // The refused selection returns None and leaves the bitmap in its first DC, as the swap
        // back below confirms.
        EXPECT_EQ(win::selectBitmap(other, bitmap), win::BitmapHandle::None);
        EXPECT_TRUE(win::deleteDC(other));

        // The DC's own bitmap goes back in, which lets ours go.
        EXPECT_NE(oldBitmap, win::BitmapHandle::None);
        EXPECT_EQ(win::selectBitmap(dc, oldBitmap), bitmap);
        EXPECT_EQ(win::currentBitmap(dc), oldBitmap);
        EXPECT_TRUE(win::deleteBitmap(bitmap));
        EXPECT_TRUE(win::deleteBitmap(oldBitmap)); // a stock object: nothing happens
        EXPECT_EQ(win::currentBitmap(dc), oldBitmap);
        win::selectPen(dc, oldPen);
        win::selectFont(dc, oldFont);
        win::selectBrush(dc, oldBrush);
        // Selecting the palette again returns the palette itself, so it was still in the DC. It is
        // not swapped out like the pen, font and brush; deleting the DC releases it.
        EXPECT_EQ(win::selectPalette(dc, palette, false), palette);
        const auto held = win::createBitmap32(2, 2);
        win::selectBitmap(dc, held);
        EXPECT_TRUE(win::deleteDC(dc));
        EXPECT_TRUE(win::deleteBitmap(held)); // a deleted DC lets go of its bitmap
        EXPECT_TRUE(win::deletePen(pen));
        EXPECT_TRUE(win::deleteFont(font));
        EXPECT_TRUE(win::deleteBrush(brush));
        EXPECT_TRUE(win::deletePalette(palette));
        // The handle is dead after the first deletion, so a second one fails. Stock objects
        // differ: deleting them reports success and does nothing.
        EXPECT_FALSE(win::deletePalette(palette));
    }
    // Stock objects are not counted and deleting them changes nothing.
    EXPECT_TRUE(win::deleteBrush(win::getStockBrush(win::BlackBrush)));
    EXPECT_EQ(win::brushColor(win::getStockBrush(win::BlackBrush)), 0u);
    EXPECT_EQ(win::brushColor(win::getStockBrush(win::NullBrush)), std::nullopt);
    EXPECT_TRUE(win::deletePen(win::getStockPen(win::NullPen)));
    EXPECT_TRUE(win::deleteFont(win::getStockFont(win::DefaultGuiFont)));
    EXPECT_EQ(Counts{}, before);
}

TEST(Gdi, RefusedObjects)
{
    EXPECT_EQ(win::createBitmap32(0, 3), win::BitmapHandle::None);
    EXPECT_EQ(win::createBitmap32(3, -1), win::BitmapHandle::None);
    const std::vector<std::uint32_t> three(3);
    // A 2 by 2 bitmap needs four pixels, so three are refused.
    EXPECT_EQ(win::createBitmap32(2, 2, &three), win::BitmapHandle::None);
    EXPECT_EQ(win::createPen(7, 1, 0), win::PenHandle::None);
    EXPECT_EQ(win::createPen(win::PsSolid, -1, 0), win::PenHandle::None);
    EXPECT_EQ(win::createPalette(0x200, {0}), win::PaletteHandle::None);
    EXPECT_EQ(win::createPalette(win::PaletteVersion, {}), win::PaletteHandle::None);
    // An unknown handle is refused, although None is accepted as the model for a new DC.
    EXPECT_EQ(win::createCompatibleDC(static_cast<win::DcHandle>(12345678)), win::DcHandle::None);
    EXPECT_EQ(win::setTextColor(win::DcHandle::None, 0), win::ClrInvalid);
}

TEST(Gdi, TwoThreadsDrawingAtOnceGetWhatOneThreadGets)
{
    auto draw = [](std::vector<std::uint32_t>& out) {
        const auto font = win::createFont({-13, win::FwBold, false, L""});
        Canvas c(60, 20);
        win::selectFont(c.dc, font);
        // The 3 by 3 focus frames move one column per round and overlap. Since they invert what is
        // there, a lost or doubled step changes the final pixels.
        for (int i = 0; i < 20; ++i) {
            win::Rect r{0, 0, 60, 20};
            win::drawText(c.dc, L"Apply", r, 0x25);
            win::Rect f{i, 0, i + 3, 3};
            win::drawFocusRect(c.dc, f);
        }
        win::selectFont(c.dc, win::getStockFont(win::DefaultGuiFont));
        win::deleteFont(font);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x) out.push_back(c.argb(x, y));
    };
    std::vector<std::uint32_t> alone, first, second;
    draw(alone);
    // Each thread has its own font, DC, bitmap and output vector. The vectors may be read only
    // after both joins.
    std::thread a([&] { draw(first); }), b([&] { draw(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}
