#include "MeasuredFont.h"
#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/Font.h"
#include "win/Paint.h"
#include "win/System.h"
#include "win/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using testwin::makeWindow;
using testwin::pump;
using win::ColorRef;
using win::WindowHandle;

constexpr ColorRef Green = win::rgb(0, 128, 0);
constexpr ColorRef Blue = win::rgb(0, 0, 255);
constexpr ColorRef Yellow = win::rgb(255, 255, 0);

std::uint32_t opaque(ColorRef c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
int blue(std::uint32_t p) { return p & 0xFF; }

// A parent answering colour requests with a brush of its own and a text colour set on the DC.
struct Parent {
    win::BrushHandle brush = win::createSolidBrush(Green);
    win::BrushHandle editBrush = win::createSolidBrush(Yellow);
    bool answer = true;
    win::LResult prePaint = win::CdrfDoDefault;
    std::optional<ColorRef> textAsked, groundAsked;
    win::DcHandle dcAsked = win::DcHandle::None;
    WindowHandle window = WindowHandle::None;

    Parent()
    {
        window = makeWindow(
            [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                if (m == win::WmCtlColorStatic || m == win::WmCtlColorEdit) {
                    const auto dc = static_cast<win::DcHandle>(wp);
                    dcAsked = dc;
                    textAsked = win::getTextColor(dc);
                    groundAsked = win::getBkColor(dc);
                    if (!answer) return 0;
                    win::setTextColor(dc, Blue);
                    return static_cast<win::LResult>(m == win::WmCtlColorEdit ? editBrush : brush);
                }
                if (m == win::WmNotify && reinterpret_cast<const win::NotifyHeader*>(lp)->code == win::NmCustomDraw) {
                    const auto* draw = reinterpret_cast<const win::CustomDrawInfo*>(lp);
                    return draw->drawStage == win::CddsPrePaint ? prePaint : win::CdrfDoDefault;
                }
                return win::defWindowProc(w, m, wp, lp);
            },
            win::WsOverlapped | win::WsVisible, WindowHandle::None, 0, {100, 100, 400, 300});
    }
    ~Parent()
    {
        win::destroyWindow(window);
        win::deleteBrush(brush);
        win::deleteBrush(editBrush);
        win::resetSystemTables();
    }
    WindowHandle control(const wchar_t* cls, std::uint32_t style, win::Rect r, const wchar_t* text)
    {
        const auto c = testwin::makeControl(window, cls, style, 7, r, text);
        win::invalidateWindow(c);
        pump();
        return c;
    }
};

struct Found {
    int count = 0;
    int minX = 1 << 20, maxX = -1;
};
// The pixels of the control's client area (within the columns given) that the predicate takes.
Found find(WindowHandle control, const std::function<bool(std::uint32_t)>& take, int fromX = 0, int toX = 1 << 20)
{
    Found f;
    const auto client = win::getClientRect(control).value();
    for (int y = 0; y < client.bottom; ++y)
        for (int x = std::max(0, fromX); x < std::min(client.right, toX); ++x) {
            const auto p = win::windowPixel(control, x, y);
            if (p && take(*p)) {
                ++f.count;
                f.minX = std::min(f.minX, x);
                f.maxX = std::max(f.maxX, x);
            }
        }
    return f;
}
bool isBlueText(std::uint32_t p) { return blue(p) > 128 && red(p) == 0 && green(p) < 100; }
bool isDark(std::uint32_t p) { return red(p) < 100 && green(p) < 100 && blue(p) < 100; }

TEST(ControlPaint, StaticTextOnTheParentsBrushInTheDcsColourAligned)
{
    Parent parent;
    for (const auto& [style, name] : {std::pair{win::SsLeft, "left"}, std::pair{win::SsCenter, "centre"},
                                     std::pair{win::SsRight, "right"}}) {
        SCOPED_TRACE(name);
        const auto label = parent.control(L"Static", style, {10, 10, 110, 30}, L"Hello");
        // The colour request's DC starts in the system window colours.
        EXPECT_NE(parent.dcAsked, win::DcHandle::None);
        EXPECT_EQ(parent.textAsked, win::getSysColor(win::ColorWindowText));
        EXPECT_EQ(parent.groundAsked, win::getSysColor(win::ColorWindow));
        const Found text = find(label, isBlueText);
        ASSERT_GT(text.count, 10);
        // Nothing but the ground and the text (blue over green): no red anywhere.
        EXPECT_EQ(find(label, [](std::uint32_t p) { return red(p) != 0; }).count, 0);
        const int left = text.minX, right = 99 - text.maxX;
        if (style == win::SsLeft) {
            EXPECT_LE(left, 2);
            EXPECT_EQ(win::windowPixel(label, 98, 10), opaque(Green));
        } else if (style == win::SsRight) {
            EXPECT_LE(right, 2);
            EXPECT_EQ(win::windowPixel(label, 1, 10), opaque(Green));
        } else {
            EXPECT_NEAR(left, right, 2);
        }
        win::destroyWindow(label);
    }
}

TEST(ControlPaint, CheckBoxAndRadioPaintTheirGroundWithTheColourAnswerAndTextInTheDcsColour)
{
    Parent parent;
    for (const auto style : {win::BsAutoCheckBox, win::BsAutoRadioButton}) {
        SCOPED_TRACE(style);
        const auto box = parent.control(L"Button", style, {10, 40, 110, 60}, L"Choice");
        EXPECT_EQ(win::windowPixel(box, 98, 2), opaque(Green));
        EXPECT_GT(find(box, isBlueText, 14).count, 10); // the text, right of the box
        // The box's left side: a shadow frame, or the radio button's black outline.
        const auto side = win::windowPixel(box, 0, 9);
        ASSERT_TRUE(side.has_value());
        if (style == win::BsAutoCheckBox)
            EXPECT_EQ(*side, opaque(win::getSysColor(win::ColorBtnShadow)));
        else
            EXPECT_TRUE(isDark(*side));
        // The mark at the box's centre (13 pixels, vertically centred: rows 3 to 15).
        EXPECT_EQ(win::windowPixel(box, 6, 9), opaque(win::getSysColor(win::ColorWindow)));
        win::sendMessage(box, win::BmSetCheck, win::BstChecked);
        pump();
        EXPECT_EQ(win::windowPixel(box, 6, 9), opaque(win::getSysColor(win::ColorWindowText)));
        win::destroyWindow(box);
    }
    // Without an answer the ground is the system's button face.
    parent.answer = false;
    const auto box = parent.control(L"Button", win::BsAutoCheckBox, {10, 40, 110, 60}, L"Choice");
    EXPECT_EQ(win::windowPixel(box, 98, 2), opaque(win::getSysColor(win::ColorBtnFace)));
}

TEST(ControlPaint, PushButtonFaceAndTextUnlessCustomDrawSkipsTheDefault)
{
    Parent parent;
    // A face colour of the test's own shows the system table is what paints it.
    const ColorRef face = win::rgb(10, 200, 30);
    ASSERT_TRUE(win::setSysColors({win::ColorBtnFace}, {face}));
    const auto button = parent.control(L"Button", win::BsPushButton, {10, 70, 90, 95}, L"Go");
    EXPECT_EQ(win::windowPixel(button, 4, 4), opaque(face));
    EXPECT_EQ(win::windowPixel(button, 75, 20), opaque(face));
    const Found text = find(button, isDark, 3, 77);
    ASSERT_GT(text.count, 5);
    EXPECT_NEAR(text.minX, 79 - text.maxX, 3); // centred

    parent.prePaint = win::CdrfSkipDefault;
    const auto skipped = parent.control(L"Button", win::BsPushButton, {100, 70, 180, 95}, L"Go");
    EXPECT_NE(win::windowPixel(skipped, 4, 4), std::optional<std::uint32_t>(opaque(face)));
    EXPECT_EQ(find(skipped, [&](std::uint32_t p) { return p == opaque(face); }).count, 0);
}

TEST(ControlPaint, EditTextOnItsColourAnswerAndGreyWhenDisabled)
{
    Parent parent;
    const auto edit = parent.control(L"Edit", 0, {10, 100, 110, 120}, L"abc");
    EXPECT_EQ(win::windowPixel(edit, 98, 10), opaque(Yellow));
    EXPECT_GT(find(edit, [](std::uint32_t p) { return blue(p) > 128 && red(p) < 128; }).count, 5);
    win::enableWindow(edit, false);
    win::invalidateWindow(edit);
    pump();
    EXPECT_EQ(win::windowPixel(edit, 98, 10), opaque(Green)); // asked as a static
    EXPECT_EQ(find(edit, [](std::uint32_t p) { return blue(p) > 128 && red(p) < 128; }).count, 0);
    EXPECT_GT(find(edit, [](std::uint32_t p) { return red(p) > 60 && red(p) == blue(p); }).count, 5); // grey text
}

} // namespace

TEST(ControlPaint, TextDrawsInTheFontSetOnTheControl)
{
    Parent parent;
    const win::FontHandle normal = win::createFont({-20, win::FwNormal, false, L"Tahoma"});
    const win::FontHandle bold = win::createFont({-20, win::FwBold, false, L"Tahoma"});
    const std::wstring text = L"Hello world";
    const auto label = parent.control(L"Static", win::SsLeft, {10, 10, 210, 40}, text.c_str());
    EXPECT_EQ(win::sendMessage(label, win::WmGetFont), 0);
    const int unsetWidth = find(label, isBlueText).maxX;

    // The inked width, from the first column to the last, in each font.
    const auto inked = [&](win::FontHandle font) {
        EXPECT_EQ(win::sendMessage(label, win::WmSetFont, static_cast<win::WParam>(font), 1), 0);
        EXPECT_EQ(win::sendMessage(label, win::WmGetFont), static_cast<win::LResult>(font));
        pump();
        const Found f = find(label, isBlueText);
        EXPECT_GT(f.count, 10);
        return f.maxX - f.minX + 1;
    };
    const int normalInk = inked(normal);
    const int boldInk = inked(bold);
    const int normalAdvance = win::measureText(normal, text).value().cx;
    const int boldAdvance = win::measureText(bold, text).value().cx;
    ASSERT_GT(boldAdvance, normalAdvance);
    // The ink lies within the advance, short of it by the side bearings of
    // "H" and "d" (about 2 pixels each at this size).
    EXPECT_LE(normalInk, normalAdvance);
    EXPECT_GE(normalInk, normalAdvance - 6);
    EXPECT_LE(boldInk, boldAdvance);
    EXPECT_GE(boldInk, boldAdvance - 6);
    EXPECT_NEAR(boldInk - normalInk, boldAdvance - normalAdvance, 2);
    // The larger font is wider than the default the control drew in before.
    EXPECT_GT(normalInk, unsetWidth);

    // A font set without asking for a redraw shows at the next paint.
    win::sendMessage(label, win::WmSetFont, static_cast<win::WParam>(normal), 0);
    win::invalidateWindow(label);
    pump();
    const Found again = find(label, isBlueText);
    EXPECT_EQ(again.maxX - again.minX + 1, normalInk);
    win::destroyWindow(label);
    win::deleteFont(normal);
    win::deleteFont(bold);
}

namespace {

// The default GUI font is DejaVu Sans at a height of -11: an em of 11 pixels.
constexpr int GuiEm = 11;
// A one-line edit keeps a margin of one pixel on each side of its text.
constexpr int EditMargin = 1;

bool caretColumn(WindowHandle edit, int x, int lineHeight)
{
    for (int y = 0; y < lineHeight; ++y)
        if (win::windowPixel(edit, x, y) != std::optional<std::uint32_t>(opaque(Blue))) return false;
    return true;
}

TEST(ControlPaint, EditCentresTextThatFitsAndDrawsTheCaretAfterItWhileFocused)
{
    Parent parent;
    const auto m = testwin::measureDejaVu(GuiEm, "abc");
    const int areaWidth = 100 - 2 * EditMargin;
    const int centredLeft = EditMargin + (areaWidth - m.advance) / 2;
    struct Case {
        std::uint32_t style;
        int textLeft;
    };
    for (const Case c : {Case{win::EsCenter | win::EsAutoHScroll, centredLeft}, Case{win::EsCenter, centredLeft},
                         Case{win::EsAutoHScroll, EditMargin}}) {
        SCOPED_TRACE(c.style);
        const auto edit = parent.control(L"Edit", c.style, {10, 100, 110, 120}, L"abc");
        const auto text = [&] { return find(edit, [](std::uint32_t p) { return blue(p) > 128 && red(p) < 128; }); };
        // No focus, no caret: the ink lies within the text's advance.
        const Found ink = text();
        ASSERT_GT(ink.count, 5);
        EXPECT_GE(ink.minX, c.textLeft);
        EXPECT_LT(ink.maxX, c.textLeft + m.advance);
        EXPECT_LE(ink.minX, c.textLeft + 1);
        const int caretX = c.textLeft + m.advance;
        EXPECT_FALSE(caretColumn(edit, caretX, m.height));

        win::setFocus(edit);
        win::sendMessage(edit, win::EmSetSel, 65535, 65535);
        pump();
        EXPECT_TRUE(caretColumn(edit, caretX, m.height));
        // One pixel wide, one line high.
        EXPECT_EQ(win::windowPixel(edit, caretX + 1, m.height / 2), opaque(Yellow));
        EXPECT_EQ(win::windowPixel(edit, caretX, m.height), opaque(Yellow));
        // Home puts it before the first character.
        win::sendMessage(edit, win::WmKeyDown, win::VkHome);
        pump();
        EXPECT_TRUE(caretColumn(edit, c.textLeft, m.height));
        EXPECT_FALSE(caretColumn(edit, caretX, m.height));
        // Losing the focus hides it.
        win::setFocus(parent.window);
        pump();
        EXPECT_FALSE(caretColumn(edit, c.textLeft, m.height));
        win::destroyWindow(edit);
    }
}

TEST(ControlPaint, AnAutoScrollingEditKeepsTheCaretInViewAsTextGrowsPastItsWidth)
{
    Parent parent;
    const std::string typed = "0123456789 0123456789 0123456789";
    const auto whole = testwin::measureDejaVu(GuiEm, typed);
    const int areaWidth = 100 - 2 * EditMargin;
    ASSERT_GT(whole.advance, areaWidth);
    const auto edit = parent.control(L"Edit", win::EsCenter | win::EsAutoHScroll, {10, 100, 110, 120}, L"");
    win::setFocus(edit);
    for (const char ch : typed) win::sendMessage(edit, win::WmChar, static_cast<win::WParam>(ch));
    pump();
    EXPECT_EQ(win::getWindowText(edit), win::fromUtf8(typed));
    // Scrolled by the least that shows the caret after the last character:
    // the caret sits at the text area's last column.
    const int lastColumn = EditMargin + areaWidth - 1;
    EXPECT_TRUE(caretColumn(edit, lastColumn, whole.height));
    // The caret moved back past the left edge scrolls the text back to the start.
    win::sendMessage(edit, win::WmKeyDown, win::VkHome);
    pump();
    EXPECT_TRUE(caretColumn(edit, EditMargin, whole.height));
    // Two characters in, the caret is where their advance ends.
    win::sendMessage(edit, win::WmKeyDown, win::VkRight);
    win::sendMessage(edit, win::WmKeyDown, win::VkRight);
    pump();
    EXPECT_TRUE(caretColumn(edit, EditMargin + testwin::measureDejaVu(GuiEm, "01").advance, whole.height));

    // A text set from outside starts unscrolled; selecting to the end and
    // scrolling the caret into view shows its end again.
    win::setWindowText(edit, win::fromUtf8(typed));
    pump();
    EXPECT_TRUE(caretColumn(edit, EditMargin, whole.height));
    win::sendMessage(edit, win::EmSetSel, 65535, 65535);
    EXPECT_EQ(win::sendMessage(edit, win::EmScrollCaret), 1);
    pump();
    EXPECT_TRUE(caretColumn(edit, lastColumn, whole.height));
    win::destroyWindow(edit);

    // Without auto-scrolling the text stays where it starts, cut at the right.
    const auto fixed = parent.control(L"Edit", win::EsCenter, {10, 100, 110, 120}, win::fromUtf8(typed).c_str());
    win::setFocus(fixed);
    win::sendMessage(fixed, win::EmSetSel, 0, 0);
    win::sendMessage(fixed, win::EmSetSel, 65535, 65535);
    pump();
    const Found ink = find(fixed, [](std::uint32_t p) { return blue(p) > 128 && red(p) < 128; }, 0, 5);
    EXPECT_GT(ink.count, 0); // the first character still shows at the left
    EXPECT_FALSE(caretColumn(fixed, lastColumn, whole.height));
    win::destroyWindow(fixed);
}

// The layer's fixed 3-D colours: the etched edge is a shadow line with a highlight line inside it.
constexpr std::uint32_t EdgeShadow = 0xFFA0A0A0u;
constexpr std::uint32_t EdgeHighlight = 0xFFFFFFFFu;

TEST(ControlPaint, GroupBoxFrameRunsThroughTheTextsMiddleAndBreaksForIt)
{
    Parent parent;
    const auto group = parent.control(L"Button", win::BsGroupBox, {10, 130, 210, 200}, L"Group");
    const auto m = testwin::measureDejaVu(GuiEm, "Group");
    const int top = m.height / 2;
    const auto px = [&](int x, int y) { return win::windowPixel(group, x, y).value_or(0); };
    // Left, right and bottom sides, mid-height.
    EXPECT_EQ(px(0, 40), EdgeShadow);
    EXPECT_EQ(px(1, 40), EdgeHighlight);
    EXPECT_EQ(px(198, 40), EdgeShadow);
    EXPECT_EQ(px(199, 40), EdgeHighlight);
    EXPECT_EQ(px(100, 68), EdgeShadow);
    EXPECT_EQ(px(100, 69), EdgeHighlight);
    // The top: before the text and after it, at half the line's height.
    EXPECT_EQ(px(4, top), EdgeShadow);
    EXPECT_EQ(px(4, top + 1), EdgeHighlight);
    EXPECT_EQ(px(150, top), EdgeShadow);
    EXPECT_EQ(px(150, top + 1), EdgeHighlight);
    EXPECT_EQ(px(4, top - 1), opaque(Green)); // the ground above it
    // Broken from 2 pixels before the text to 2 after it; the text in the DC's colour.
    EXPECT_EQ(px(6, top), opaque(Green));
    EXPECT_EQ(px(8 + m.advance + 1, top), opaque(Green));
    EXPECT_EQ(px(8 + m.advance + 3, top), EdgeShadow);
    const Found text = find(group, isBlueText);
    ASSERT_GT(text.count, 5);
    EXPECT_GE(text.minX, 8);
    EXPECT_LT(text.maxX, 8 + m.advance);
    // The inside is the ground.
    EXPECT_EQ(px(100, 40), opaque(Green));
}

} // namespace
