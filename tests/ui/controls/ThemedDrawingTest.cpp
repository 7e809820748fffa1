#include "ui/ThemedDrawing.h"

#include "ThemedTestWindows.h"

#include "win/Gdi.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

using namespace themedtest;

// Every source pixel its own opaque colour.
std::uint32_t sourcePixel(int x, int y) { return 0xFF000000u | (static_cast<std::uint32_t>(x * 9) << 16) | (static_cast<std::uint32_t>(y * 11) << 8) | 0x40u; }

struct Blend {
    win::DcHandle dc;
    win::BitmapHandle bitmap;
    win::BitmapHandle old;
    Blend(int w, int h, const std::vector<std::uint32_t>& pixels)
        : dc(win::createCompatibleDC(win::DcHandle::None)), bitmap(win::createBitmap32(w, h, &pixels)),
          old(win::selectBitmap(dc, bitmap))
    {
    }
    ~Blend()
    {
        win::selectBitmap(dc, old);
        win::deleteBitmap(bitmap);
        win::deleteDC(dc);
    }
    std::uint32_t at(int x, int y) const { return win::bitmapPixel(bitmap, x, y).value(); }
};

struct Grid {
    const char* name;
    win::Rect dest, source;
    int l, t, r, b;
};
void PrintTo(const Grid& g, std::ostream* os) { *os << g.name; }

class NineGrid : public ::testing::TestWithParam<Grid> {};

TEST_P(NineGrid, CornersAtTheirSizeEdgesAndCentreStretchedFromTheirOwnParts)
{
    const Grid g = GetParam();
    std::vector<std::uint32_t> src;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 26; ++x)
            src.push_back(sourcePixel(x, y));
    constexpr std::uint32_t Ground = 0xFF0000FFu;
    Blend source(26, 24, src);
    Blend dest(70, 60, std::vector<std::uint32_t>(70 * 60, Ground));
    drawNineGrid(dest.dc, g.dest, source.dc, g.source, g.l, g.t, g.r, g.b);

    // Which of the three columns (0 left margin, 1 middle, 2 right margin) and rows a point lies in.
    auto band = [](int v, int lo, int hi, int m0, int m1) { return v < lo + m0 ? 0 : v >= hi - m1 ? 2 : 1; };
    // The source pixels of each of the nine parts.
    std::set<std::uint32_t> parts[3][3];
    for (int y = g.source.top; y < g.source.bottom; ++y)
        for (int x = g.source.left; x < g.source.right; ++x)
            parts[band(y, g.source.top, g.source.bottom, g.t, g.b)][band(x, g.source.left, g.source.right, g.l, g.r)]
                .insert(sourcePixel(x, y));

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 70; ++x) {
            const std::uint32_t p = dest.at(x, y);
            if (x < g.dest.left || x >= g.dest.right || y < g.dest.top || y >= g.dest.bottom) {
                ASSERT_EQ(p, Ground) << x << "," << y;
                continue;
            }
            const int col = band(x, g.dest.left, g.dest.right, g.l, g.r);
            const int row = band(y, g.dest.top, g.dest.bottom, g.t, g.b);
            if (col != 1 && row != 1) {
                // A corner: the same pixel at the same offset from the corner.
                const int sx = col == 0 ? g.source.left + (x - g.dest.left) : g.source.right - (g.dest.right - x);
                const int sy = row == 0 ? g.source.top + (y - g.dest.top) : g.source.bottom - (g.dest.bottom - y);
                ASSERT_EQ(p, sourcePixel(sx, sy)) << x << "," << y;
            } else {
                ASSERT_TRUE(parts[row][col].count(p)) << x << "," << y << " part " << row << "," << col;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Rects, NineGrid,
                         ::testing::Values(Grid{"stretched", {5, 6, 55, 46}, {2, 1, 22, 17}, 3, 2, 4, 5},
                                           Grid{"whole", {0, 0, 70, 60}, {0, 0, 26, 24}, 1, 1, 1, 1},
                                           Grid{"sameSize", {10, 10, 30, 26}, {2, 1, 22, 17}, 3, 2, 4, 5},
                                           Grid{"shrunk", {7, 9, 19, 18}, {4, 3, 24, 23}, 2, 2, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NineGrid, BlendsEachPixelByItsOwnAlpha)
{
    // Premultiplied: half-transparent red in the top-left corner, fully transparent in the centre.
    std::vector<std::uint32_t> src(10 * 10, 0xFF00FF00u);
    src[0] = 0x80800000u;
    src[5 * 10 + 5] = 0;
    Blend source(10, 10, src);
    Blend dest(10, 10, std::vector<std::uint32_t>(100, 0xFF0000FFu));
    drawNineGrid(dest.dc, {0, 0, 10, 10}, source.dc, {0, 0, 10, 10}, 2, 2, 2, 2);
    const std::uint32_t corner = dest.at(0, 0);
    EXPECT_EQ(corner >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(corner & 0xFF), 127, 1); // blue under it, at the rest of the alpha
    EXPECT_EQ(dest.at(5, 5), 0xFF0000FFu);
    EXPECT_EQ(dest.at(3, 3), 0xFF00FF00u);
}

TEST(SnapshotParentBackground, CopiesTheSourcesPictureUnderTheControlAndLeavesNothingBehind)
{
    BackgroundWindow dialog({50, 40, 350, 240});
    const auto control = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, dialog.window, 3, {17, 23, 77, 53});
    const auto dcs = win::liveDcCount(), bitmaps = win::liveBitmapCount(), brushes = win::liveBrushCount();
    const auto brush = snapshotParentBackground(control, dialog.window);
    ASSERT_NE(brush, win::BrushHandle::None);
    EXPECT_EQ(win::liveDcCount(), dcs);
    EXPECT_EQ(win::liveBitmapCount(), bitmaps);
    EXPECT_EQ(win::liveBrushCount(), brushes + 1); // the caller's
    EXPECT_EQ(dialog.erases, 1);
    EXPECT_EQ(dialog.prints, 1);
    EXPECT_EQ(dialog.printFlags, win::PrfNonClient | win::PrfClient | win::PrfEraseBkgnd);
    // The brush repeats the control-sized block from the DC's origin.
    Blend probe(60, 30, std::vector<std::uint32_t>(60 * 30, 0));
    win::fillRect(probe.dc, {0, 0, 60, 30}, brush);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(probe.at(x, y), opaquePixel(dialog.expected(17 + x, 23 + y))) << x << "," << y;
    win::deleteBrush(brush);
    EXPECT_EQ(snapshotParentBackground(control, win::WindowHandle::None), win::BrushHandle::None);
}

} // namespace
