/*
 * Checks the drawing layer by painting into small bitmaps and comparing single pixels with values
 * worked out by hand. A fixture starts painting before each of its tests and stops it afterwards;
 * the one test outside the fixture shows the errors that calls give without that start. Most
 * pixels are read back through a GDI bitmap, so the expected values are premultiplied: each colour
 * is already scaled by its alpha. Bitmaps made along the way are counted or deleted by hand, so
 * that no test leaves any behind.
 */
#include "win/GdiPlus.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

namespace gp = win::gdiplus;

namespace {

class GdiPlus : public testing::Test {
protected:
    // Members are initialised in this order, so painting has started before the bitmaps are
    // counted.
    std::uintptr_t token = win::startPainting();
    std::size_t bitmapsBefore = gp::liveBitmapCount();
    // The destructor runs after TearDown, so the count is still taken while painting is started.
    ~GdiPlus() override { win::stopPainting(token); }
    // The test body's local bitmaps are gone by now; a higher count means that something still
    // holds one.
    void TearDown() override { EXPECT_EQ(gp::liveBitmapCount(), bitmapsBefore); }
};

// The stored (premultiplied) pixel, read through a GDI bitmap with no background.
std::uint32_t stored(const gp::Bitmap& b, int x, int y)
{
    win::BitmapHandle gdi = win::BitmapHandle::None;
    // Background 0 is fully transparent and adds nothing to the pixel. 0xDEADBEEF stands for a
    // failed read, and no test expects that value, so a failure can't pass for a colour.
    if (b.getHBitmap(0, &gdi) != gp::Status::Ok) return 0xDEADBEEF;
    const auto v = win::bitmapPixel(gdi, x, y).value_or(0xDEADBEEF);
    // The GDI bitmap is a separate copy owned by the caller, and this runs for each pixel looked
    // at.
    win::deleteBitmap(gdi);
    return v;
}

} // namespace

TEST(GdiPlusBeforeStartUp, EveryCallAnswersAnError)
{
    // The test needs painting to be off, so it doesn't use the fixture and stops if something has
    // left painting on.
    ASSERT_FALSE(win::paintingStarted());
    // Construction doesn't throw; the object exists but carries the error in lastStatus, and so
    // does what is built on it.
    gp::Bitmap bitmap(4, 4);
    EXPECT_EQ(bitmap.lastStatus(), gp::Status::GdiplusNotInitialized);
    gp::Graphics g(bitmap);
    EXPECT_EQ(g.lastStatus(), gp::Status::GdiplusNotInitialized);
    gp::SolidBrush brush(0xFF000000);
    EXPECT_EQ(brush.lastStatus(), gp::Status::GdiplusNotInitialized);
    EXPECT_EQ(g.fillRectangle(brush, {0, 0, 2, 2}), gp::Status::GdiplusNotInitialized);
    EXPECT_EQ(g.setSmoothingMode(gp::SmoothingMode::None), gp::Status::GdiplusNotInitialized);
    win::BitmapHandle out = win::BitmapHandle::None;
    EXPECT_EQ(bitmap.getHBitmap(0, &out), gp::Status::GdiplusNotInitialized);
    // A failed call must leave no handle that the caller might then use or delete.
    EXPECT_EQ(out, win::BitmapHandle::None);
    EXPECT_EQ(gp::Pen(0xFF000000).lastStatus(), gp::Status::GdiplusNotInitialized);
    EXPECT_EQ(gp::Font(13, gp::FontStyle::Regular).lastStatus(), gp::Status::GdiplusNotInitialized);
    // After a stop the calls fail again.
    const auto token = win::startPainting();
    // The temporary bitmap is destroyed at the end of this statement, before painting stops.
    EXPECT_EQ(gp::Bitmap(2, 2).lastStatus(), gp::Status::Ok);
    win::stopPainting(token);
    EXPECT_EQ(gp::Bitmap(2, 2).lastStatus(), gp::Status::GdiplusNotInitialized);
}

TEST_F(GdiPlus, ThreeStopGradientAtEndsAndMiddle)
{
    // 200 pixels across, each taken at its centre: pixel 0 at 0.0025 (0.005 into the first half),
    // 99 at 0.4975, 100 at 0.5025, 199 at 0.9975; 255 * 0.005 = 1.275 and 255 * 0.995 = 253.725.
    gp::Bitmap b(200, 3);
    gp::Graphics g(b);
    // The two colours given here are placeholders; the three colours with their positions set
    // below replace them.
    gp::LinearGradientBrush brush({0, 0, 200, 3}, 0, 0, gp::LinearGradientMode::Horizontal);
    const gp::Argb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    const float positions[] = {0.0f, 0.5f, 1.0f};
    ASSERT_EQ(brush.setInterpolationColors(colours, positions, 3), gp::Status::Ok);
    ASSERT_EQ(g.fillRectangle(brush, {0, 0, 200, 3}), gp::Status::Ok);
    // Red is 253.725, so 254 or FE, and green 1.275, so 01. Pixel 99 mirrors this just before the
    // middle, and pixel 100 has already begun the mix from green to blue.
    EXPECT_EQ(stored(b, 0, 1), 0xFFFE0100u);
    EXPECT_EQ(stored(b, 99, 1), 0xFF01FE00u);
    EXPECT_EQ(stored(b, 100, 1), 0xFF00FE01u);
    EXPECT_EQ(stored(b, 199, 1), 0xFF0001FEu);
    EXPECT_EQ(stored(b, 100, 0), stored(b, 100, 2)); // the same down a column

    // Positions must rise from 0, and one colour alone makes no gradient. Each of the three calls
    // breaks one of these rules.
    const float unordered[] = {0.0f, 0.7f, 0.5f};
    const float notFromZero[] = {0.1f, 0.5f, 1.0f};
    EXPECT_EQ(brush.setInterpolationColors(colours, unordered, 3), gp::Status::InvalidParameter);
    EXPECT_EQ(brush.setInterpolationColors(colours, notFromZero, 3), gp::Status::InvalidParameter);
    EXPECT_EQ(brush.setInterpolationColors(colours, positions, 1), gp::Status::InvalidParameter);
}

TEST_F(GdiPlus, VerticalBandToTransparentWhiteMixesInStraightAlpha)
{
    // 101 rows: row 50 lies at exactly half-way. Straight halves of (255, 32, 64, 128) and
    // (0, 255, 255, 255): (127.5, 143.5, 159.5, 191.5), rounded (128, 144, 160, 192);
    // premultiplied by 128 / 255: (72.3, 80.3, 96.4) -> 72, 80, 96.
    gp::Bitmap b(2, 101);
    gp::Graphics g(b);
    gp::LinearGradientBrush band({0, 0, 2, 101}, 0xFF204080, 0x00FFFFFF, gp::LinearGradientMode::Vertical);
    ASSERT_EQ(g.fillRectangle(band, {0, 0, 2, 101}), gp::Status::Ok);
    EXPECT_EQ(stored(b, 1, 50), 0x80485060u);
    // Unlike stored, this reads the colour with the alpha divided out again: the premultiplied red
    // of 72 at alpha 128 comes back as about 143, above the 128 asked for below. A premultiplied
    // mix would have given 32.
    gp::Argb c = 0;
    b.getPixel(0, 50, &c);
    EXPECT_EQ(c >> 24, 128u);
    // A mix of premultiplied colours would keep the first colour's hue; this one is paler.
    EXPECT_GT((c >> 16) & 0xFF, 0x20u * 4);
}

TEST_F(GdiPlus, OnePixelLineWithoutSmoothingCoversExactlyItsPixels)
{
    gp::Bitmap b(12, 12);
    gp::Graphics g(b);
    ASSERT_EQ(g.setSmoothingMode(gp::SmoothingMode::None), gp::Status::Ok);
    const gp::Pen pen(0xFF000000, 1.0f);
    // Pixel centres from 2.3 to 10.1 across row 5, and down column 8 from 1.3 to 4.1.
    ASSERT_EQ(g.drawLine(pen, 1.8f, 5.0f, 9.6f, 5.0f), gp::Status::Ok);
    ASSERT_EQ(g.drawLine(pen, 8.0f, 0.8f, 8.0f, 3.6f), gp::Status::Ok);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // A pixel is on when its centre lies within the line. Across, 2.5 to 9.5 fall between
            // 2.3 and 10.1 but 10.5 doesn't, giving 2 to 9; down, 1.5 to 3.5 fall between 1.3 and
            // 4.1, giving 1 to 3. The whole bitmap is compared, so a stray pixel fails as well.
            const bool on = (y == 5 && x >= 2 && x <= 9) || (x == 8 && y >= 1 && y <= 3);
            EXPECT_EQ(stored(b, x, y), on ? 0xFF000000u : 0u) << x << "," << y;
        }
}

TEST_F(GdiPlus, SmoothingSplitsALineBetweenTwoRows)
{
    // A line at y 5.3 (pixel centres) covers 0.7 of row 5 and 0.3 of row 6.
    for (bool smooth : {false, true}) {
        gp::Bitmap b(10, 10);
        gp::Graphics g(b);
        g.setSmoothingMode(smooth ? gp::SmoothingMode::AntiAlias : gp::SmoothingMode::None);
        g.drawLine(gp::Pen(0xFF000000), 0.0f, 5.3f, 10.0f, 5.3f);
        // Column 4 is well away from both ends of the line, so only the split between the rows
        // affects the alpha.
        const auto row5 = stored(b, 4, 5) >> 24, row6 = stored(b, 4, 6) >> 24;
        if (smooth) {
            // 0.7 and 0.3 of 255 are 178.5 and 76.5; the margin of 3 allows for coarser steps in
            // the coverage.
            EXPECT_NEAR(row5, 0.7 * 255, 3);
            EXPECT_NEAR(row6, 0.3 * 255, 3);
        } else {
            // Without smoothing the line fills 5.3 to 6.3: the centre of row 5 at 5.5 is inside,
            // that of row 6 at 6.5 is not, so one row gets it all.
            EXPECT_EQ(row5, 255u);
            EXPECT_EQ(row6, 0u);
        }
    }
}

TEST_F(GdiPlus, RectanglesScaledImagesAndCopiedParts)
{
    gp::Bitmap source(2, 2);
    source.setPixel(0, 0, 0xFFFF0000);
    source.setPixel(1, 0, 0xFF00FF00);
    source.setPixel(0, 1, 0xFF0000FF);
    // Half-transparent black looks the same premultiplied or not, so it can be compared directly
    // after reading back.
    source.setPixel(1, 1, 0x80000000);
    gp::Bitmap b(10, 10);
    gp::Graphics g(b);
    // The target is given as position and size, so it covers pixels 1 to 8 each way, four for each
    // source pixel.
    ASSERT_EQ(g.drawImage(source, {1, 1, 8, 8}), gp::Status::Ok);
    // Corners of a scaled-up image keep the corner pixels; outside it nothing is drawn.
    EXPECT_EQ(stored(b, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(stored(b, 8, 1), 0xFF00FF00u);
    EXPECT_EQ(stored(b, 1, 8), 0xFF0000FFu);
    EXPECT_EQ(stored(b, 8, 8), 0x80000000u);
    EXPECT_EQ(stored(b, 0, 0), 0u);
    EXPECT_EQ(stored(b, 9, 9), 0u);

    const auto part = source.clone(1, 0, 1, 2);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->width(), 1);
    EXPECT_EQ(stored(*part, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(stored(*part, 0, 1), 0x80000000u);
    // Two columns from column 1 would reach past the width of 2; the answer is null rather than a
    // part cut to fit.
    EXPECT_EQ(source.clone(1, 0, 2, 2), nullptr);

    ASSERT_EQ(g.clear(0), gp::Status::Ok);
    // One green pixel stretched to 4 by 4. The pixels beside it in the source are of other colours
    // and must not blend in at the edges.
    ASSERT_EQ(g.drawImage(source, {0, 0, 4, 4}, 1, 0, 1, 1), gp::Status::Ok);
    EXPECT_EQ(stored(b, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(stored(b, 3, 3), 0xFF00FF00u); // only the part, however far it is stretched
    EXPECT_EQ(g.drawImage(source, {0, 0, 4, 4}, 1, 0, 2, 1), gp::Status::InvalidParameter);

    g.clear(0);
    g.setSmoothingMode(gp::SmoothingMode::None);
    // A width of 4 from 2 puts the right edge on pixel 6, so the outline is five pixels across and
    // four down, one more than the size each way.
    ASSERT_EQ(g.drawRectangle(gp::Pen(0xFF000000), {2, 2, 4, 3}), gp::Status::Ok);
    // Outline on pixel centres 2 to 6 across and 2 to 5 down.
    for (auto [x, y] : {std::pair{2, 2}, {6, 2}, {2, 5}, {6, 5}, {4, 2}, {2, 4}}) EXPECT_EQ(stored(b, x, y), 0xFF000000u);
    EXPECT_EQ(stored(b, 4, 3), 0u);
    EXPECT_EQ(stored(b, 7, 2), 0u);
}

TEST_F(GdiPlus, GdiBitmapOverABackground)
{
    gp::Bitmap b(1, 1);
    b.setPixel(0, 0, 0x80FF0000); // premultiplied (128, 128, 0, 0)
    win::BitmapHandle gdi = win::BitmapHandle::None;
    ASSERT_EQ(b.getHBitmap(0xFF0000FF, &gdi), gp::Status::Ok);
    // Red 128; blue 255 * 127 / 255; alpha 128 + 127.
    EXPECT_EQ(win::bitmapPixel(gdi, 0, 0), 0xFF80007Fu);
    // Deleted before the next call puts a new handle into the same variable.
    EXPECT_TRUE(win::deleteBitmap(gdi));
    ASSERT_EQ(b.getHBitmap(0, &gdi), gp::Status::Ok);
    EXPECT_EQ(win::bitmapPixel(gdi, 0, 0), 0x80800000u);
    EXPECT_TRUE(win::deleteBitmap(gdi));
    // A width of zero is refused through the status, even though painting is started.
    EXPECT_EQ(gp::Bitmap(0, 3).lastStatus(), gp::Status::InvalidParameter);
}

TEST_F(GdiPlus, TextIsAntialiasedOnlyWhenAsked)
{
    for (auto hint : {gp::TextRenderingHint::AntiAlias, gp::TextRenderingHint::SingleBitPerPixel}) {
        gp::Bitmap b(80, 30);
        gp::Graphics g(b);
        ASSERT_EQ(g.setTextRenderingHint(hint), gp::Status::Ok);
        const gp::Font font(13, gp::FontStyle::Regular);
        ASSERT_EQ(g.drawString(L"Wavy", font, {0, 0, 80, 30}, {gp::StringAlignment::Center, gp::StringAlignment::Center},
                               gp::SolidBrush(0xFF000000)),
                  gp::Status::Ok);
        // left and right start beyond opposite ends, so the first inked pixel replaces both. If
        // nothing was drawn, the count check below fails.
        int partial = 0, full = 0, left = 80, right = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) {
                const auto a = stored(b, x, y) >> 24;
                // Full alpha is solid ink and anything between 0 and 255 a smoothed edge; one-bit
                // text must have none of the latter.
                if (a == 255) ++full;
                if (a > 0 && a < 255) ++partial;
                if (a > 0) left = std::min(left, x), right = std::max(right, x);
            }
        EXPECT_GT(full + partial, 0);
        if (hint == gp::TextRenderingHint::AntiAlias)
            EXPECT_GT(partial, 0);
        else
            EXPECT_EQ(partial, 0);
        // The advance box is centred across; the ink lies within it (a glyph may reach one pixel past its start).
        const int advance = win::measureText(font.handle(), L"Wavy")->cx;
        const int x0 = (80 - advance) / 2;
        EXPECT_GE(left, x0 - 1);
        EXPECT_LE(right, x0 + advance);
        // Halving an odd remainder drops half a pixel, so the two margins may differ by 1 and no
        // more.
        EXPECT_LE(std::abs(x0 - (80 - x0 - advance)), 1);
    }
}

TEST_F(GdiPlus, GraphicsOnADcDrawsIntoItsBitmap)
{
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    const auto bitmap = win::createBitmap32(4, 4);
    const auto old = win::selectBitmap(dc, bitmap);
    {
        // The inner scope ends the Graphics before its DC is taken apart below.
        gp::Graphics g(dc);
        ASSERT_EQ(g.lastStatus(), gp::Status::Ok);
        ASSERT_EQ(g.fillRectangle(gp::SolidBrush(0xFF102030), {1, 1, 2, 2}), gp::Status::Ok);
    }
    EXPECT_EQ(win::bitmapPixel(bitmap, 1, 1), 0xFF102030u);
    // The rectangle covers pixels 1 and 2 each way, so pixel 3 must be untouched.
    EXPECT_EQ(win::bitmapPixel(bitmap, 3, 3), 0u);
    // The old bitmap goes back first, since GDI doesn't delete a bitmap that is still selected
    // into a DC.
    win::selectBitmap(dc, old);
    win::deleteDC(dc);
    win::deleteBitmap(bitmap);
    // Painting is still started here, so the error must be about the deleted DC and not about
    // initialisation.
    gp::Graphics dead(dc);
    EXPECT_EQ(dead.lastStatus(), gp::Status::InvalidParameter);
}
