/*
 * Windows are painted through device contexts and the pixels read back, to see what each context
 * was allowed to touch. The fills are mostly made larger than the window, so the clip and not the
 * rectangle decides where the colour ends. Rectangles are left, top, right and bottom, with the
 * right and bottom edges outside. Contexts and bitmaps are counted before and after, relative to
 * the count at the start, so that one not given back shows up.
 */
#include "TestWindows.h"

#include "win/GdiPlus.h"
#include "win/Paint.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

namespace {

// Pixels are read as alpha, red, green and blue from the top byte down. A pixel nobody painted
// reads as 0, which no painted one does here, as their alpha is full.
constexpr std::uint32_t Red = 0xFFFF0000u;
constexpr std::uint32_t Blue = 0xFF0000FFu;

void fill(win::DcHandle dc, const win::Rect& r, win::ColorRef c)
{
    const auto brush = win::createSolidBrush(c);
    win::fillRect(dc, r, brush);
    win::deleteBrush(brush);
}

} // namespace

TEST(Paint, ChildrenPaintAtTheirPlaceClippedToTheirParents)
{
    const auto dcs = win::liveDcCount();
    const auto top = testwin::makeWindow(nullptr, win::WsOverlapped, win::WindowHandle::None, 0, {10, 10, 110, 90});
    const auto child = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, top, 5, {20, 10, 50, 30});
    // In the top-level window this is (45, 25) to (65, 45), while its parent ends at (50, 30). A
    // corner of 5 x 5 is left to see.
    const auto grandchild = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, child, 6, {25, 15, 45, 35});
    ASSERT_NE(grandchild, win::WindowHandle::None);

    const auto dc = win::getDC(child);
    ASSERT_NE(dc, win::DcHandle::None);
    EXPECT_EQ(win::liveDcCount(), dcs + 1);
    // The fill starts before the child's origin and ends far beyond it, so what stays inside is
    // the work of the clip.
    fill(dc, {-5, -5, 100, 100}, win::rgb(255, 0, 0));
    EXPECT_TRUE(win::releaseDC(child, dc));
    // A context can be released once. The second try is refused and must not lower the count
    // again.
    EXPECT_FALSE(win::releaseDC(child, dc));
    EXPECT_EQ(win::liveDcCount(), dcs);
    // The child's 30 x 20 at (20, 10) of the top-level window, and nothing around it.
    EXPECT_EQ(win::windowPixel(top, 20, 10), Red);
    EXPECT_EQ(win::windowPixel(top, 49, 29), Red);
    EXPECT_EQ(win::windowPixel(top, 19, 10), 0u);
    EXPECT_EQ(win::windowPixel(top, 50, 29), 0u);
    EXPECT_EQ(win::windowPixel(top, 20, 30), 0u);
    EXPECT_EQ(win::windowPixel(child, 0, 0), Red);

    const auto inner = win::getDC(grandchild);
    fill(inner, {0, 0, 20, 20}, win::rgb(0, 0, 255));
    win::releaseDC(grandchild, inner);
    // The grandchild shows only where its parent is: (45, 25) to (50, 30) of the top-level window.
    EXPECT_EQ(win::windowPixel(top, 45, 25), Blue);
    EXPECT_EQ(win::windowPixel(top, 49, 29), Blue);
    EXPECT_EQ(win::windowPixel(top, 50, 30), 0u);
    EXPECT_EQ(win::windowPixel(grandchild, 4, 4), Blue);
    // This point is (50, 30) of the top-level window, inside the grandchild but outside its
    // parent. It has no pixel at all, which is told apart from an unpainted one that reads 0.
    EXPECT_EQ(win::windowPixel(grandchild, 5, 5), std::nullopt);

    // A DC of one window is not released through another.
    const auto other = win::getDC(top);
    EXPECT_FALSE(win::releaseDC(child, other));
    EXPECT_TRUE(win::releaseDC(top, other));
    win::destroyWindow(top);
    // The child was destroyed along with its parent, so its handle gives no context.
    EXPECT_EQ(win::getDC(child), win::DcHandle::None);
    EXPECT_EQ(win::liveDcCount(), dcs);
}

TEST(Paint, UpdateAreaEraseAndPaintInOrder)
{
    testwin::Log log;
    win::PaintStruct seen;
    // Starts true so that the false checked later must have come from beginPaint.
    bool eraseLeft = true;
    const auto window = testwin::makeWindow([&](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmEraseBkgnd) {
            log.add(w, m, wp);
            fill(static_cast<win::DcHandle>(wp), {0, 0, 100, 100}, win::rgb(0, 0, 255));
            // A nonzero answer says that the background is done, so beginPaint leaves the erase
            // flag in the paint structure off.
            return 1;
        }
        if (m == win::WmPaint) {
            // Logged before beginPaint, which is what sends WmEraseBkgnd. So the paint stands
            // first in the log although the erasing is finished before the drawing.
            log.add(w, m, wp);
            win::PaintStruct ps;
            const auto dc = win::beginPaint(w, ps);
            seen = ps;
            eraseLeft = ps.erase;
            fill(dc, {0, 0, 100, 100}, win::rgb(255, 0, 0));
            win::endPaint(w, ps);
            return 0;
        }
        return win::defWindowProc(w, m, wp, lp);
    });
    const win::Rect a{5, 5, 10, 10}, b{20, 20, 30, 30};
    win::invalidateRect(window, &a, true);
    // This call asks for no erasing but must not take back what the first one asked for, or no
    // WmEraseBkgnd would come.
    win::invalidateRect(window, &b, false);
    // The update area is one rectangle around both: the smallest left and top are 5, the largest
    // right and bottom 30.
    EXPECT_EQ(win::getUpdateRect(window), (win::Rect{5, 5, 30, 30}));
    const auto dcs = win::liveDcCount();
    testwin::pump();
    ASSERT_EQ(log.messages(), (std::vector<std::uint32_t>{win::WmPaint, win::WmEraseBkgnd}));
    EXPECT_EQ(log.entries()[1].wParam, static_cast<win::WParam>(seen.dc)); // erased with the paint DC
    EXPECT_EQ(seen.paint, (win::Rect{5, 5, 30, 30}));
    EXPECT_FALSE(eraseLeft);
    EXPECT_FALSE(win::needsPaint(window));
    EXPECT_EQ(win::getUpdateRect(window), std::nullopt);
    // The context from beginPaint was given back by endPaint.
    EXPECT_EQ(win::liveDcCount(), dcs);
    // Only the update area was painted.
    EXPECT_EQ(win::windowPixel(window, 5, 5), Red);
    EXPECT_EQ(win::windowPixel(window, 29, 29), Red);
    EXPECT_EQ(win::windowPixel(window, 30, 29), 0u);
    EXPECT_EQ(win::windowPixel(window, 4, 5), 0u);

    // Redraw with update-now paints before returning, with no message loop.
    win::redrawWindow(window, nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow);
    // Two messages from the pump and two more from this call, which sent them itself.
    EXPECT_EQ(log.messages().size(), 4u);
    // No rectangle means the whole client area, which is 100 x 100 for a window made with the
    // default size.
    EXPECT_EQ(seen.paint, (win::Rect{0, 0, 100, 100}));
    EXPECT_FALSE(win::needsPaint(window));
    win::destroyWindow(window);
}

TEST(Paint, DefaultPaintValidatesAndTheNextUpdateStartsAfresh)
{
    const auto window = testwin::makeWindow();
    const win::Rect a{0, 0, 50, 50}, b{60, 60, 70, 70};
    win::invalidateRect(window, &a, false);
    testwin::pump(); // the default WM_PAINT validates
    EXPECT_FALSE(win::needsPaint(window));
    win::invalidateRect(window, &b, false);
    // Had the first area been kept, this would be the union of both, from (0, 0) to (70, 70).
    EXPECT_EQ(win::getUpdateRect(window), b);
    win::validateRect(window);
    EXPECT_EQ(win::getUpdateRect(window), std::nullopt);
    win::destroyWindow(window);
}

TEST(Paint, PrintClientDrawsIntoTheDcGivenAndScreenshotsReadBack)
{
    // The handler answers with green for the full set of flags and with black for anything else,
    // so one pixel shows whether the flags arrived.
    const auto window = testwin::makeWindow([](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmPrintClient) {
            // 14: non-client, client and background.
            fill(static_cast<win::DcHandle>(wp), {0, 0, 4, 4}, lp == 14 ? win::rgb(0, 255, 0) : win::rgb(0, 0, 0));
            return 0;
        }
        return win::defWindowProc(w, m, wp, lp);
    }, win::WsOverlapped, win::WindowHandle::None, 0, {0, 0, 4, 3});
    const auto bitmaps = win::liveBitmapCount();
    const auto dcs = win::liveDcCount();
    const auto screen = win::getDC(window);
    const auto memory = win::createCompatibleDC(screen);
    const auto bitmap = win::createCompatibleBitmap(screen, 4, 3);
    // The bitmap has to be selected before the window prints, as the memory context draws into
    // whatever is selected. The old one is kept to be put back.
    const auto old = win::selectBitmap(memory, bitmap);
    win::sendMessage(window, win::WmPrintClient, static_cast<win::WParam>(memory),
                     win::PrfNonClient | win::PrfClient | win::PrfEraseBkgnd);
    // The last pixel of the 4 x 3 bitmap, so the drawing reached its far corner.
    EXPECT_EQ(win::bitmapPixel(bitmap, 3, 2), 0xFF00FF00u);
    // The print went to the bitmap alone. This copy puts it into the window, which is what the
    // screenshot below reads.
    win::bitBlt(screen, 0, 0, 4, 3, memory, 0, 0, win::Srccopy);
    // The bitmap is taken out of the context before it is deleted, since one still selected is in
    // use.
    EXPECT_EQ(win::selectBitmap(memory, old), bitmap);
    EXPECT_TRUE(win::deleteBitmap(bitmap));
    EXPECT_TRUE(win::deleteDC(memory));
    EXPECT_TRUE(win::releaseDC(window, screen));
    EXPECT_EQ(win::liveBitmapCount(), bitmaps);
    EXPECT_EQ(win::liveDcCount(), dcs);

    std::vector<std::uint8_t> png;
    ASSERT_TRUE(win::saveWindowPng(window, png));
    // Decoding an image needs painting to be started. The block that follows makes sure the image
    // and its stream are gone before it is stopped.
    const auto token = win::startPainting();
    {
        const auto block = win::globalAlloc(win::GmemMoveable, png.size());
        std::copy(png.begin(), png.end(), static_cast<std::uint8_t*>(win::globalLock(block)));
        // With true the stream owns the memory block and frees it when released, so it is not
        // freed here.
        auto stream = win::createStreamOnGlobal(block, true);
        const win::gdiplus::Bitmap shot(*stream);
        ASSERT_EQ(shot.lastStatus(), win::gdiplus::Status::Ok);
        EXPECT_EQ(shot.width(), 4);
        EXPECT_EQ(shot.height(), 3);
        win::gdiplus::Argb c = 0;
        shot.getPixel(2, 1, &c);
        EXPECT_EQ(c, 0xFF00FF00u);
    }
    win::stopPainting(token);
    win::destroyWindow(window);
    // A destroyed window has nothing to save, and the call says so.
    EXPECT_FALSE(win::saveWindowPng(window, png));
}

namespace {

constexpr std::uint32_t Green = 0xFF00FF00u;

// Fills the whole of the window's client area (and beyond) through a DC of its own.
void fillThrough(win::WindowHandle w, win::ColorRef c)
{
    const auto dc = win::getDC(w);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(dc, win::DcHandle::None);
    // Wide enough to cover the 120 x 120 top-level window from the origin of any child used here.
    fill(dc, {-200, -200, 400, 400}, c);
    win::releaseDC(w, dc);
}

// One row of the table: the styles to try and the colour expected at each kind of place.
struct ClipCase {
    const char* name;
    std::uint32_t parentStyle;
    std::uint32_t secondStyle; // of the sibling made second, which lies under the first
    bool firstVisible;
    // Expected colours at: inside the first child only, where the two overlap,
    // inside the second only, and the parent's own area.
    std::uint32_t first, overlap, second, parent;
};

class ClipStyles : public testing::TestWithParam<ClipCase> {};

// The parent fills red, the first child blue, the second green, in that
// order, each through its own DC; what each DC may paint decides the result.
TEST_P(ClipStyles, ChildrenAndSiblingsAreLeftOutAsTheStylesSay)
{
    const auto& c = GetParam();
    const auto top = testwin::makeWindow(nullptr, win::WsOverlapped | c.parentStyle, win::WindowHandle::None, 0,
                                         {0, 0, 120, 120});
    // A hidden child can still be painted through its own context. Being hidden matters for the
    // clip of the others.
    const auto first = testwin::makeWindow(nullptr, win::WsChild | (c.firstVisible ? win::WsVisible : 0), top, 1,
                                           {10, 10, 60, 60});
    const auto second = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible | c.secondStyle, top, 2,
                                            {40, 40, 100, 100});
    // The order is part of the test: the parent paints last, so a child's colour survives only
    // where the parent's context leaves that child out.
    fillThrough(first, win::rgb(0, 0, 255));
    fillThrough(second, win::rgb(0, 255, 0));
    fillThrough(top, win::rgb(255, 0, 0));
    // The first child covers 10 to 60 and the second 40 to 100 both ways. So 20 lies in the first
    // alone, 50 in both, 80 in the second alone, and the last two points in neither.
    EXPECT_EQ(win::windowPixel(top, 20, 20), c.first);
    EXPECT_EQ(win::windowPixel(top, 50, 50), c.overlap);
    EXPECT_EQ(win::windowPixel(top, 80, 80), c.second);
    EXPECT_EQ(win::windowPixel(top, 5, 5), c.parent);
    EXPECT_EQ(win::windowPixel(top, 110, 20), c.parent);
    win::destroyWindow(top);
}

// The styles act separately. WsClipChildren decides whether the parent's red replaces the
// children. WsClipSiblings on the second child decides the overlap: without it the later green
// covers the blue, with it the blue stays. The function at the end turns the name of a case into
// part of the test's name, so names have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipStyles,
    testing::Values(
        // Without the styles the last painter wins everywhere.
        ClipCase{"NoStyles", 0, 0, true, Red, Red, Red, Red},
        // The parent leaves its visible children alone.
        ClipCase{"ClipChildren", win::WsClipChildren, 0, true, Blue, Green, Green, Red},
        // A hidden child is no part of the parent's clip.
        ClipCase{"ClipChildrenHiddenChild", win::WsClipChildren, 0, false, Red, Green, Green, Red},
        // The second sibling lies under the first and leaves the overlap to it.
        ClipCase{"ClipSiblings", win::WsClipChildren, win::WsClipSiblings, true, Blue, Blue, Green, Red},
        ClipCase{"ClipSiblingsHiddenAbove", win::WsClipChildren, win::WsClipSiblings, false, Red, Green, Green, Red}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Paint, AnAncestorsClipSiblingsLeavesOutTheSiblingsAboveItForItsChildrenToo)
{
    const auto top = testwin::makeWindow(nullptr, win::WsOverlapped, win::WindowHandle::None, 0, {0, 0, 120, 120});
    const auto above = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, top, 1, {10, 10, 60, 60});
    const auto below =
        testwin::makeWindow(nullptr, win::WsChild | win::WsVisible | win::WsClipSiblings, top, 2, {40, 40, 100, 100});
    // It fills its parent exactly, 40 to 100 in the top-level window, and has no WsClipSiblings
    // itself. The style that protects the overlap is its parent's.
    const auto inner = testwin::makeWindow(nullptr, win::WsChild | win::WsVisible, below, 3, {0, 0, 60, 60});
    fillThrough(above, win::rgb(0, 0, 255));
    fillThrough(inner, win::rgb(0, 255, 0));
    // The green was painted later and would win here if the clip of the parent did not carry over
    // to its child.
    EXPECT_EQ(win::windowPixel(top, 50, 50), Blue);
    EXPECT_EQ(win::windowPixel(top, 70, 70), Green);
    // The sibling above is not clipped by the one under it.
    fillThrough(above, win::rgb(255, 0, 0));
    EXPECT_EQ(win::windowPixel(top, 50, 50), Red);
    win::destroyWindow(top);
}

} // namespace
