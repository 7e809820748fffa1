#include "ui/ThemedButtonCtrl.h"

#include "ThemedTestWindows.h"

#include "kit/DialogKit.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace themedtest;
using win::WindowHandle;

constexpr ColorRef White = win::rgb(255, 255, 255);
constexpr ColorRef Light = win::rgb(148, 215, 255);
constexpr ColorRef Marker = win::rgb(255, 0, 255);

// Each cell a face colour inside a one-pixel border of another; all dark,
// all different, none a text colour.
constexpr std::array<ColorRef, 5> Faces{win::rgb(10, 60, 20), win::rgb(60, 10, 20), win::rgb(0, 0, 90),
                                        win::rgb(70, 70, 70), win::rgb(10, 20, 100)};
constexpr std::array<ColorRef, 5> Borders{win::rgb(30, 90, 40), win::rgb(90, 30, 40), win::rgb(20, 20, 120),
                                          win::rgb(100, 100, 100), win::rgb(30, 40, 130)};

// A strip of five cells of width / 5 (integer) side by side; the columns
// beyond them are the marker colour.
win::BitmapHandle makeStrip(int width, int height)
{
    const int cell = width / 5;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= 5 * cell) {
                pixels.push_back(opaquePixel(Marker));
                continue;
            }
            const int k = x / cell, cx = x % cell;
            const bool border = cx == 0 || cx == cell - 1 || y == 0 || y == height - 1;
            pixels.push_back(opaquePixel(border ? Borders[k] : Faces[k]));
        }
    return win::createBitmap32(width, height, &pixels);
}

struct ButtonFixture {
    BackgroundWindow dialog{{50, 40, 450, 300}};
    win::FontHandle font = makeFont(-20, win::FwBold);
    win::BitmapHandle strip;
    WindowHandle item = WindowHandle::None;
    CThemedButtonCtrl button;

    explicit ButtonFixture(int stripWidth = 400, win::Rect rect = {20, 30, 120, 62}, int stripHeight = 32)
        : strip(makeStrip(stripWidth, stripHeight))
    {
        item = testwin::makeControl(dialog.window, L"Button", win::BsPushButton, 7, rect, L"HH");
        EXPECT_TRUE(button.attach(item));
        button.setImageStrip(strip);
        button.setFont(font);
        repaint(dialog.window);
        repaint(item);
    }
    ~ButtonFixture()
    {
        win::destroyWindow(item);
        win::deleteBitmap(strip);
        win::deleteFont(font);
    }
};

TEST(ThemedButton, InitialisesToTheTopLevelWindowMarginsOfOneAndTheNormalCell)
{
    BackgroundWindow owner({0, 0, 400, 300}, 3);
    BackgroundWindow dialog({100, 50, 300, 250}, 4, owner.window);
    const auto item = testwin::makeControl(dialog.window, L"Button", win::BsPushButton, 7, {10, 10, 90, 40}, L"");
    CThemedButtonCtrl late;
    ASSERT_TRUE(late.attach(item, false));
    EXPECT_EQ(late.backgroundSource(), WindowHandle::None); // not until the dialog asks
    late.initialize();
    // Up from the item to the dialog (a child), then to the dialog's owner.
    EXPECT_EQ(late.backgroundSource(), owner.window);
    EXPECT_EQ(CThemedButtonCtrl::topLevelBackgroundSource(owner.window), owner.window);
    const auto m = late.margins();
    EXPECT_EQ((std::array{m.left, m.top, m.right, m.bottom}), (std::array{1, 1, 1, 1}));
    EXPECT_EQ(late.cellFor(0), 0);
    // With no strip, the owner's picture under the button shows (where the host's main window lies).
    repaint(item);
    EXPECT_EQ(mismatches(item, [&](int x, int y) { return owner.expectedUnder(item, x, y); }), 0);
    win::destroyWindow(item);
}

struct State {
    const char* name;
    bool hot, pressed, disabled;
    int cell;
    ColorRef text;
};
void PrintTo(const State& s, std::ostream* os) { *os << s.name; }

class ThemedButtonStates : public ::testing::TestWithParam<State> {};

TEST_P(ThemedButtonStates, DrawsTheStatesCellAndTextColour)
{
    const State s = GetParam();
    ButtonFixture f;
    if (s.hot)
        win::sendMessage(f.item, win::WmMouseMove, 0, win::makeLParam(5, 5));
    if (s.pressed)
        win::sendMessage(f.item, win::BmSetState, 1);
    if (s.disabled)
        win::enableWindow(f.item, false);
    repaint(f.item);

    // The cell over the whole button, its one-pixel border at the edges unscaled.
    EXPECT_EQ(colourAt(f.item, 0, 0), Borders[s.cell]);
    EXPECT_EQ(colourAt(f.item, 99, 31), Borders[s.cell]);
    EXPECT_EQ(colourAt(f.item, 1, 1), Faces[s.cell]);
    EXPECT_EQ(colourAt(f.item, 5, 16), Faces[s.cell]);
    EXPECT_EQ(colourAt(f.item, 98, 30), Faces[s.cell]);
    for (int other = 0; other < 5; ++other) {
        if (other == s.cell)
            continue;
        EXPECT_EQ(countColour(f.item, Faces[other]), 0) << "cell " << other;
    }
    // The text in the state's colour, centred, and never in the other one.
    EXPECT_GT(countColour(f.item, s.text), 0);
    EXPECT_EQ(countColour(f.item, s.text == White ? Light : White), 0);
    // The system drew nothing of its own.
    EXPECT_EQ(win::systemLookPaints(f.item), 0);
    // For review, beside the test's other temporary files.
    EXPECT_FALSE(winkit::screenshot(f.item, ::testing::TempDir() + "themed-button-" + s.name + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ThemedButtonStates,
    ::testing::Values(State{"normal", false, false, false, 0, White}, State{"hot", true, false, false, 1, Light},
                      State{"pressed", false, true, false, 4, Light}, State{"hotPressed", true, true, false, 4, Light},
                      State{"disabled", false, false, true, 3, White},
                      State{"disabledHotPressed", true, true, true, 3, White}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemedButton, TheTextIsCentredOnOneLine)
{
    ButtonFixture f;
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 100; ++x)
            if (colourAt(f.item, x, y) == std::optional<ColorRef>(White)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 16, 4);
}

class ThemedButtonStrip : public ::testing::TestWithParam<int> {};

// 853 = 5 x 170 + 3: the three columns past the fifth cell are never drawn,
// whether the cell is drawn at its size or stretched.
TEST_P(ThemedButtonStrip, AStripNotAMultipleOfFiveNeverShowsItsLastColumns)
{
    const int width = GetParam();
    ButtonFixture f(853, {20, 30, 20 + width, 54}, 24);
    for (const bool pressed : {false, true}) {
        win::sendMessage(f.item, win::BmSetState, pressed ? 1 : 0);
        repaint(f.item);
        EXPECT_EQ(countColour(f.item, Marker), 0) << "pressed " << pressed;
        const int cell = pressed ? 4 : 0;
        EXPECT_EQ(colourAt(f.item, width - 1, 12), Borders[cell]);
        EXPECT_EQ(colourAt(f.item, width - 2, 12), Faces[cell]);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ThemedButtonStrip, ::testing::Values(170, 230));

TEST(ThemedButton, TransparentPartsOfTheCellShowTheBackgroundUnderTheButton)
{
    BackgroundWindow dialog({50, 40, 450, 300});
    // A strip of cells 20 x 10, every pixel transparent but the corners of each cell.
    std::vector<std::uint32_t> pixels(100 * 10, 0);
    for (int k = 0; k < 5; ++k)
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{0, 9}, std::pair{19, 9}})
            pixels[static_cast<std::size_t>(y * 100 + k * 20 + x)] = opaquePixel(Faces[k]);
    const auto strip = win::createBitmap32(100, 10, &pixels);
    const auto item = testwin::makeControl(dialog.window, L"Button", win::BsPushButton, 7, {33, 47, 93, 77}, L"");
    CThemedButtonCtrl button;
    ASSERT_TRUE(button.attach(item));
    button.setImageStrip(strip);
    repaint(dialog.window);
    repaint(item);
    const auto expected = [&](int x, int y) {
        const bool corner = (x == 0 || x == 59) && (y == 0 || y == 29);
        return corner ? Faces[0] : dialog.expectedUnder(item, x, y);
    };
    EXPECT_EQ(mismatches(item, expected), 0);
    win::destroyWindow(item);
    win::deleteBitmap(strip);
}

// What the button answers each custom-draw stage, reflected from its dialog.
TEST(ThemedButton, AnswersTheCustomDrawStages)
{
    ButtonFixture f;
    const std::array<std::pair<std::uint32_t, win::LResult>, 8> stages{{
        {win::CddsPrePaint, win::CdrfSkipDefault},
        {win::CddsPreErase, win::CdrfSkipDefault},
        {win::CddsPostPaint, 0},
        {win::CddsPostErase, 0},
        {win::CddsItem | win::CddsPrePaint, 0},
        {win::CddsItem | win::CddsPostPaint, 0},
        {win::CddsItem | win::CddsPreErase, 0},
        {win::CddsItem | win::CddsPostErase, 0},
    }};
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    const auto bitmap = win::createBitmap32(100, 32);
    const auto old = win::selectBitmap(dc, bitmap);
    for (const auto& [stage, answer] : stages) {
        win::CustomDrawInfo draw;
        draw.header = {f.item, 7, win::NmCustomDraw};
        draw.drawStage = stage;
        draw.dc = dc;
        draw.rect = {0, 0, 100, 32};
        EXPECT_EQ(win::sendMessage(f.dialog.window, win::WmNotify, 7, reinterpret_cast<win::LParam>(&draw)), answer)
            << "stage " << stage;
    }
    win::selectBitmap(dc, old);
    // Only the pre-erase stage painted: the normal cell into the DC given.
    EXPECT_EQ(win::bitmapPixel(bitmap, 5, 16), opaquePixel(Faces[0]));
    win::deleteBitmap(bitmap);
    win::deleteDC(dc);
}

} // namespace
