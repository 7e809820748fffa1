// The dialog's picture: the three-stop gradient, the band across the top,
// the bevel, and a frame of the animation inside the frame area with the
// picture around it. Expected colours are worked out here from the stops.
#include "ProgressFixture.h"

#include "resources/ResourceIds.h"
#include "win/Resource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace progress_test;

struct Rgb {
    double r, g, b;
};

Rgb lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The ground at a column: stops (9, 74, 116) at 0, (32, 121, 140) at 0.5, (5, 111, 90) at 1, sampled at pixel centres.
Rgb ground(int x, int width)
{
    const double t = (x + 0.5) / width;
    return t < 0.5 ? lerp({9, 74, 116}, {32, 121, 140}, t / 0.5) : lerp({32, 121, 140}, {5, 111, 90}, (t - 0.5) / 0.5);
}

double distance(std::uint32_t pixel, Rgb e)
{
    const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return std::max({std::abs(r - e.r), std::abs(g - e.g), std::abs(b - e.b)});
}

class DataDialogLook : public ProgressTest {};

TEST_F(DataDialogLook, GradientBandBevelAndAFrameInItsArea)
{
    win::ScopedManualClock clock;
    auto release = std::make_shared<win::Signal>();
    StageTable stages;
    stages.collect = {[release] {
                          m_StageFlag = 0;
                          release->wait(std::chrono::seconds(20));
                          return ResultOk;
                      },
                      {}};
    startDialog(stages, false);
    const win::WindowHandle dialog = ui->waitForWindow(winkit::WindowMatch::byTemplate(206));
    ASSERT_NE(dialog, win::WindowHandle::None);
    // A few frames, then everything they posted handled.
    advanceWhileSleeping(clock.clock(), std::chrono::milliseconds(60), 2);
    win::Rect client{}, area{}, caption{};
    ASSERT_TRUE(ui->run([&] {
        client = win::getClientRect(dialog).value_or(win::Rect{});
        area = liveDialog.load()->frameArea();
        const win::Rect r = win::getWindowRect(win::getDlgItem(dialog, 1091)).value_or(win::Rect{});
        const win::Point p = win::screenToClient(dialog, {r.left, r.top}).value_or(win::Point{});
        caption = {p.x, p.y, p.x + r.width(), p.y + r.height()};
    }));
    const int w = client.width(), h = client.height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 40);
    winkit::screenshot(dialog, testing::TempDir() + "progress_dialog.png");

    const auto at = [&](int x, int y) {
        const auto p = winkit::pixel(dialog, x, y);
        EXPECT_TRUE(p) << x << "," << y;
        return p.value_or(0);
    };
    // The ground below the band: left, middle, right.
    for (int x : {3, w / 2, w - 4}) EXPECT_LE(distance(at(x, h - 6), ground(x, w)), 3.0) << "x " << x;
    // The band: (145, 202, 195) at alpha 220 fading to transparent white over 25 rows.
    {
        const int x = w / 3, y = 3;
        const double t = (y + 0.5) / 25;
        const double a = 220 * (1 - t) / 255;
        const Rgb band = lerp({145, 202, 195}, {255, 255, 255}, t);
        const Rgb g = ground(x, w);
        const Rgb expected{band.r * a + g.r * (1 - a), band.g * a + g.g * (1 - a), band.b * a + g.b * (1 - a)};
        EXPECT_LE(distance(at(x, y), expected), 12.0);
        EXPECT_GT(distance(at(x, y), g), 40.0); // lighter than the ground
    }
    // The labels show the picture behind their texts (their copies of it
    // are taken after it was painted): the end of "Status:" against the
    // picture just right of the label.
    ASSERT_GT(caption.width(), 10);
    for (int y : {caption.top + 1, caption.bottom - 2})
        EXPECT_LE(distance(at(caption.right - 2, y), [&] {
                      const std::uint32_t p = at(caption.right + 1, y);
                      return Rgb{double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF)};
                  }()),
                  4.0)
            << "y " << y;

    // The bevel.
    EXPECT_EQ(at(0, 0), 0x000000u);
    EXPECT_EQ(at(1, 1), 0x87C0B9u);     // (135, 192, 185)
    EXPECT_EQ(at(w - 2, 2), 0x6DA5A8u); // (109, 165, 168)
    EXPECT_EQ(at(w - 1, h - 1), 0x000000u);

    // The frame: drawn across the area's width, its height by the picture's aspect (103 x 56).
    ASSERT_GT(area.width(), 0);
    const int drawn = area.width() * 56 / 103;
    int differing = 0;
    for (int y = std::max(area.top, 26); y < area.top + std::min(drawn, area.height()); ++y)
        for (int x = area.left; x < area.right; ++x) differing += distance(at(x, y), ground(x, w)) > 40.0;
    EXPECT_GT(differing, 20) << "no frame drawn in the area";
    if (drawn < area.height() - 1 && area.bottom - 1 > 25) {
        const int y = area.bottom - 1;
        for (int x : {area.left, area.left + area.width() / 2, area.right - 1})
            EXPECT_LE(distance(at(x, y), ground(x, w)), 3.0) << "the picture under the frame, x " << x;
    }
    // Outside the area the picture is untouched.
    EXPECT_LE(distance(at(area.right + 1, h - 6), ground(area.right + 1, w)), 3.0);

    release->set();
    driveToEnd(clock.clock());
    EXPECT_EQ(result, DialogDone);
}

// The erase: the pale brush, then the whole picture over it.
TEST_F(DataDialogLook, ErasePaintsThePictureOverThePaleBrush)
{
    win::ScopedManualClock clock;
    auto release = std::make_shared<win::Signal>();
    StageTable stages;
    stages.collect = {[release] {
                          m_StageFlag = 0;
                          release->wait(std::chrono::seconds(20));
                          return ResultOk;
                      },
                      {}};
    startDialog(stages, false);
    const win::WindowHandle dialog = ui->waitForWindow(winkit::WindowMatch::byTemplate(206));
    ASSERT_NE(dialog, win::WindowHandle::None);
    int w = 0, h = 0;
    std::uint32_t bevel = 1;
    ASSERT_TRUE(ui->run([&] {
        const win::Rect client = win::getClientRect(dialog).value_or(win::Rect{});
        w = client.width();
        h = client.height();
        // A fresh erase over a pale fill: the picture covers it all.
        const win::DcHandle dc = win::getDC(dialog);
        win::fillRect(dc, client, m_PaleBrush);
        liveDialog.load()->eraseBackground(dc);
        win::releaseDC(dialog, dc);
    }));
    // Below the band, clear of the labels and the frame area.
    for (int x : {3, w - 4}) {
        const auto p = winkit::pixel(dialog, x, h - 4);
        ASSERT_TRUE(p);
        EXPECT_LE(distance(*p, ground(x, w)), 3.0) << x;
    }
    bevel = winkit::pixel(dialog, 0, 0).value_or(1);
    EXPECT_EQ(bevel, 0u);
    release->set();
    driveToEnd(clock.clock());
}

} // namespace

namespace {

using namespace progress_test;

class DataDialogMissingFrames : public ProgressTest {};

// Frames that fail to load (missing, or bytes that are no picture) have no
// size to scale by: they are skipped, and the area shows the picture only.
TEST_F(DataDialogMissingFrames, FramesThatFailedToLoadAreNotDrawn)
{
    win::Module without;
    ASSERT_TRUE(win::addResource(&without, resources::PngType, 130, std::vector<std::uint8_t>{1, 2, 3}));
    const win::ModuleHandle real = m_ModuleInstance;
    win::ScopedManualClock clock;
    auto release = std::make_shared<win::Signal>();
    StageTable stages;
    stages.collect = {[release] {
                          m_StageFlag = 0;
                          release->wait(std::chrono::seconds(20));
                          return ResultOk;
                      },
                      {}};
    spyOnDialog();
    ui = std::make_unique<winkit::UiThread>([&] {
        m_ModuleInstance = &without; // the frames come from here
        CDataDialog dialog(stages);
        m_ModuleInstance = real;
        liveDialog = &dialog;
        result = dialog.doModal();
        liveDialog = nullptr;
        finished = true;
    });
    const win::WindowHandle dialog = ui->waitForWindow(winkit::WindowMatch::byTemplate(206));
    ASSERT_NE(dialog, win::WindowHandle::None);
    advanceWhileSleeping(clock.clock(), std::chrono::milliseconds(60), 2);
    win::Rect client{}, area{};
    int frame = -1;
    ASSERT_TRUE(ui->run([&] {
        client = win::getClientRect(dialog).value_or(win::Rect{});
        area = liveDialog.load()->frameArea();
        frame = liveDialog.load()->currentFrame();
    }));
    EXPECT_GT(frame, 0); // frames were asked for
    const int w = client.width();
    for (int y = std::max(area.top, 26); y < area.bottom; y += 3)
        for (int x = area.left; x < area.right; x += 3) {
            const auto p = winkit::pixel(dialog, x, y);
            ASSERT_TRUE(p);
            EXPECT_LE(distance(*p, ground(x, w)), 3.0) << x << "," << y;
        }
    release->set();
    driveToEnd(clock.clock());
    EXPECT_EQ(result, DialogDone);
    win::removeResources(&without);
}

} // namespace
