#include "ui/ColorButton.h"

#include "TestWindows.h"

#include "win/AtlWindow.h"
#include "win/Controls.h"
#include "win/Dialogs.h"
#include "win/Font.h"
#include "win/Input.h"
#include "win/MessageQueue.h"
#include "win/Paint.h"
#include "win/RecordingResponder.h"
#include "win/Startup.h"
#include "win/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using win::ColorRef;
using win::Rect;
using win::WindowHandle;

constexpr std::uint32_t RunScriptMessage = win::WmUser + 0x77;
constexpr std::uint32_t CheckMessage = win::WmUser + 0x78;
constexpr int ButtonId = 1032;

// What the palette's layout must be, from the message font's text sizes,
// 18-pixel cells eight a row and the edge margins.
struct ExpectedLayout {
    Rect automatic, grid, more;
    int width = 0, height = 0;
};

ExpectedLayout expectedLayout(const std::wstring& automatic, const std::wstring& more)
{
    win::NonClientMetrics metrics;
    win::systemParametersInfo(win::SpiGetNonClientMetrics, win::NonClientMetricsSize, &metrics);
    const auto font = win::createFont(metrics.messageFont);
    int tw = 0, th = 0;
    if (!automatic.empty() || !more.empty()) {
        for (const auto* t : {&automatic, &more})
            if (!t->empty()) {
                const auto s = win::measureText(font, *t).value();
                tw = std::max(tw, s.cx);
                th = std::max(th, s.cy);
            }
        tw += 10;
        th += 10;
    }
    win::deleteFont(font);
    const int mx = win::getSystemMetrics(win::SmCxEdge), my = win::getSystemMetrics(win::SmCyEdge);
    const int w = std::max(144, tw);
    ExpectedLayout e;
    const int autoH = automatic.empty() ? 0 : th;
    e.automatic = {mx, my, mx + w, my + autoH};
    e.grid = {mx + (w - 144) / 2, my + autoH, mx + (w - 144) / 2 + 144, my + autoH + 90};
    e.more = {mx, my + autoH + 90, mx + w, my + autoH + 90 + (more.empty() ? 0 : th)};
    e.width = w + 2 * mx;
    e.height = autoH + 90 + (more.empty() ? 0 : th) + 2 * my;
    return e;
}

win::Point cellCentre(const ExpectedLayout& e, int i) { return {e.grid.left + (i % 8) * 18 + 9, e.grid.top + (i / 8) * 18 + 9}; }
win::Point centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::optional<ColorRef> colourAt(WindowHandle w, int x, int y)
{
    const auto p = win::windowPixel(w, x, y);
    if (!p)
        return std::nullopt;
    return win::rgb(static_cast<std::uint8_t>((*p >> 16) & 0xFF), static_cast<std::uint8_t>((*p >> 8) & 0xFF),
                    static_cast<std::uint8_t>(*p & 0xFF));
}

WindowHandle threadWindowOfClass(const std::wstring& cls)
{
    for (const auto w : win::threadWindows(win::currentThreadId()))
        if (win::className(w) == std::optional<std::wstring>(cls))
            return w;
    return WindowHandle::None;
}

struct Notice {
    std::uint32_t code;
    ColorRef color;
    std::uintptr_t id;
    WindowHandle from;
};

// A dialog standing for the settings dialog: it reflects its children's
// messages, records the button's notifications, and, once the palette is
// about to open, queues the script's input behind the palette's creation.
class ColourHarness {
public:
    explicit ColourHarness(Rect parentRect = {200, 200, 500, 400}, Rect buttonRect = {20, 20, 120, 44})
    {
        win::initCommonControlsEx(win::InitCommonControlsSize, win::IccBarClasses);
        win::setResponder(responder);
        parent = testwin::makeWindow(
            [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                if (m == win::WmNotify && lp != 0) {
                    const auto* n = reinterpret_cast<const ColorButtonNotify*>(lp);
                    if (n->header.from == item) {
                        notices.push_back({n->header.code, n->color, n->header.idFrom, n->header.from});
                        EXPECT_EQ(n->colorValid, 1);
                        if (n->header.code == NotifyPaletteOpened)
                            win::postMessage(w, RunScriptMessage);
                        return 0;
                    }
                }
                if (m == RunScriptMessage) {
                    palette = threadWindowOfClass(L"ColorPicker");
                    EXPECT_NE(palette, WindowHandle::None);
                    for (auto& step : script)
                        step();
                    return 0;
                }
                if (m == CheckMessage) {
                    checks.at(static_cast<std::size_t>(wp))();
                    return 0;
                }
                win::LResult result = 0;
                if (win::reflectNotifications(m, wp, lp, result))
                    return result;
                return win::defWindowProc(w, m, wp, lp);
            },
            win::WsOverlapped | win::WsVisible, WindowHandle::None, 0, parentRect, L"Settings");
        item = testwin::makeControl(parent, L"Button", win::BsOwnerDraw, ButtonId, buttonRect, L"");
        EXPECT_TRUE(button.subclassWindow(item));
    }
    ~ColourHarness()
    {
        button.unsubclassWindow();
        win::destroyWindow(parent);
        win::setResponder(nullptr);
        win::resetSystemTables();
    }

    // Script steps, queued in order once the palette is open.
    void move(win::Point client)
    {
        script.push_back([this, client] {
            const auto s = win::clientToScreen(palette, client).value();
            EXPECT_TRUE(win::mouseInput(win::WmMouseMove, s));
        });
    }
    void release(win::Point client)
    {
        script.push_back([this, client] {
            const auto s = win::clientToScreen(palette, client).value();
            EXPECT_TRUE(win::mouseInput(win::WmLButtonUp, s));
        });
    }
    void rightClick()
    {
        script.push_back([this] {
            const auto s = win::clientToScreen(palette, {5, 5}).value();
            EXPECT_TRUE(win::mouseInput(win::WmRButtonDown, s));
        });
    }
    void key(std::uint32_t k)
    {
        script.push_back([this, k] { EXPECT_TRUE(win::pressKey(parent, k)); });
    }
    // Runs on the palette's loop after the input queued before it.
    void check(std::function<void()> f)
    {
        checks.push_back(std::move(f));
        const auto index = checks.size() - 1;
        script.push_back([this, index] { EXPECT_TRUE(win::queueInput(parent, CheckMessage, index)); });
    }

    // Clicks the button; the palette's loop runs inside.
    void open()
    {
        win::sendMessage(item, win::BmClick);
    }

    std::vector<std::uint32_t> codes() const
    {
        std::vector<std::uint32_t> c;
        for (const auto& n : notices)
            c.push_back(n.code);
        return c;
    }

    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    WindowHandle parent = WindowHandle::None;
    WindowHandle item = WindowHandle::None;
    WindowHandle palette = WindowHandle::None;
    CColorButton button;
    std::vector<Notice> notices;
    std::vector<std::function<void()>> script;
    std::vector<std::function<void()>> checks;
};

const std::vector<std::uint32_t> Rejected{NotifyPaletteOpened, NotifyPaletteClosed, NotifyColorRejected};
const std::vector<std::uint32_t> AcceptedSame{NotifyPaletteOpened, NotifyPaletteClosed, NotifyColorAccepted};
const std::vector<std::uint32_t> AcceptedNew{NotifyPaletteOpened, NotifyColorChanged, NotifyPaletteClosed,
                                             NotifyColorAccepted};

ColorRef initialBackground()
{
    const ColorRef h = win::getSysColor(win::ColorHighlight), m = win::getSysColor(win::ColorMenu);
    auto ch = [&](int s) { return static_cast<std::uint8_t>((48 * ((h >> s) & 0xFF) + 207 * ((m >> s) & 0xFF)) / 256); };
    return win::rgb(ch(0), ch(8), ch(16));
}

TEST(PaletteColors, FortyNamedColoursInPaletteOrder)
{
    ASSERT_EQ(PaletteColors.size(), 40u);
    struct Row {
        int index;
        const wchar_t* name;
        ColorRef color;
    };
    const Row rows[] = {{0, L"Black", win::rgb(0, 0, 0)},          {1, L"Brown", win::rgb(165, 42, 0)},
                        {7, L"Dark grey", win::rgb(40, 40, 40)},    {9, L"Orange", win::rgb(255, 104, 32)},
                        {14, L"Blue-grey", win::rgb(123, 123, 192)}, {15, L"Grey - 40", win::rgb(102, 102, 102)},
                        {20, L"Aqua", win::rgb(127, 255, 212)},     {23, L"Grey - 50", win::rgb(127, 127, 127)},
                        {30, L"Plum", win::rgb(72, 0, 72)},         {35, L"Pale green ", win::rgb(152, 251, 152)},
                        {37, L"Pale blue", win::rgb(104, 131, 139)}, {39, L"White", win::rgb(255, 255, 255)}};
    for (const auto& r : rows) {
        EXPECT_EQ(std::wstring(PaletteColors[r.index].name), r.name) << r.index;
        EXPECT_EQ(PaletteColors[r.index].color, r.color) << r.index;
    }
}

TEST(ColorButton, StartsAutomaticWithTheWorkspaceColourAsDefault)
{
    CColorButton button;
    EXPECT_EQ(button.m_Color, 0xFF000000u);
    EXPECT_EQ(button.m_DefaultColor, win::getSysColor(win::ColorAppWorkspace));
}

TEST(ColorButton, ChoosingAutomaticShowsTheWorkspaceColour)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    const ColorRef workspace = win::rgb(30, 90, 150);
    win::setSysColors({win::ColorAppWorkspace}, {workspace});
    CColorButton fresh; // takes the workspace colour when it is made
    EXPECT_EQ(fresh.m_DefaultColor, workspace);
    h.button.m_DefaultColor = workspace;
    h.button.m_Color = win::rgb(255, 0, 0);
    h.move(cellCentre(e, 13));
    h.release(centre(e.automatic));
    h.open();
    EXPECT_EQ(h.codes(), AcceptedNew);
    EXPECT_EQ(h.button.m_Color, AutomaticColor);
    EXPECT_EQ(h.notices[1].color, AutomaticColor);
    EXPECT_FALSE(h.button.isPaletteOpen());

    win::invalidateRect(h.item, nullptr, true);
    win::updateWindow(h.item);
    const auto br = win::getClientRect(h.item).value();
    EXPECT_EQ(colourAt(h.item, br.width() / 3, br.height() / 2), workspace);
}

TEST(ColorButton, OpeningWithAutomaticMarksAutomaticInitial)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = AutomaticColor;
    h.check([&] {
        // The initial item: menu ground outside, a highlight frame, then the initial-item ground.
        EXPECT_EQ(colourAt(h.palette, e.automatic.left + 1, e.automatic.top + 1), win::getSysColor(win::ColorMenu));
        EXPECT_EQ(colourAt(h.palette, e.automatic.left + 2, e.automatic.top + 2), win::getSysColor(win::ColorHighlight));
        EXPECT_EQ(colourAt(h.palette, e.automatic.left + 3, e.automatic.top + 3), initialBackground());
        EXPECT_EQ(colourAt(h.palette, e.more.left + 3, e.more.top + 3), win::getSysColor(win::ColorMenu));
        const auto r = win::getWindowRect(h.palette).value();
        EXPECT_EQ(r.width(), e.width);
        EXPECT_EQ(r.height(), e.height);
        EXPECT_TRUE(h.button.isPaletteOpen());
    });
    h.release(centre(e.automatic));
    h.open();
    EXPECT_EQ(h.codes(), AcceptedSame);
    EXPECT_EQ(h.button.m_Color, AutomaticColor);
}

TEST(ColorButton, AColourOutsideTheTableOpensOnMoreColors)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(1, 2, 3);
    h.check([&] {
        EXPECT_EQ(colourAt(h.palette, e.more.left + 3, e.more.top + 3), initialBackground());
        EXPECT_EQ(colourAt(h.palette, e.automatic.left + 3, e.automatic.top + 3), win::getSysColor(win::ColorMenu));
    });
    h.key(win::VkEscape);
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
    EXPECT_EQ(h.button.m_Color, win::rgb(1, 2, 3));
}

TEST(ColorButton, CellsDrawPlainHotAndInitial)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(0, 0, 255); // cell 13 initial
    h.move(cellCentre(e, 16));
    h.check([&] {
        auto at = [&](int i, int dx, int dy) {
            return colourAt(h.palette, e.grid.left + (i % 8) * 18 + dx, e.grid.top + (i / 8) * 18 + dy);
        };
        // Plain: menu ground, shadow frame two in, the colour inside.
        EXPECT_EQ(at(0, 1, 1), win::getSysColor(win::ColorMenu));
        EXPECT_EQ(at(0, 2, 2), win::getSysColor(win::ColorBtnShadow));
        EXPECT_EQ(at(0, 9, 9), PaletteColors[0].color);
        EXPECT_EQ(at(29, 9, 9), PaletteColors[29].color);
        // Hot: highlight frame, selection ground, shadow, colour.
        EXPECT_EQ(at(16, 0, 0), win::getSysColor(win::ColorHighlight));
        EXPECT_EQ(at(16, 1, 1), win::getSysColor(win::ColorMenuHilight));
        EXPECT_EQ(at(16, 2, 2), win::getSysColor(win::ColorBtnShadow));
        EXPECT_EQ(at(16, 9, 9), PaletteColors[16].color);
        // Initial: its own ground.
        EXPECT_EQ(at(13, 1, 1), initialBackground());
        EXPECT_EQ(at(13, 9, 9), PaletteColors[13].color);
    });
    h.key(win::VkEscape);
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
}

TEST(ColorButton, HotItemMovesOffTheLastOne)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(1, 2, 3);
    h.move(cellCentre(e, 16));
    h.move(cellCentre(e, 17));
    h.check([&] {
        EXPECT_EQ(colourAt(h.palette, e.grid.left + 0 * 18 + 1, e.grid.top + 2 * 18 + 1), win::getSysColor(win::ColorMenu));
        EXPECT_EQ(colourAt(h.palette, e.grid.left + 1 * 18 + 1, e.grid.top + 2 * 18 + 1),
                  win::getSysColor(win::ColorMenuHilight));
    });
    h.key(win::VkEscape);
    h.open();
}

struct ClosingCase {
    const char* name;
    std::function<void(ColourHarness&)> close;
};

class ColorButtonClosing : public testing::TestWithParam<ClosingCase> {};

TEST_P(ColorButtonClosing, WithoutAChoiceSendsClosedThenRejected)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(255, 0, 0);
    h.move(cellCentre(e, 13)); // a colour made hot is not a choice yet
    GetParam().close(h);
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
    EXPECT_EQ(h.button.m_Color, win::rgb(255, 0, 0));
    for (const auto& n : h.notices) {
        EXPECT_EQ(n.id, static_cast<std::uintptr_t>(ButtonId));
        EXPECT_EQ(n.from, h.item);
        EXPECT_EQ(n.color, win::rgb(255, 0, 0));
    }
    EXPECT_EQ(threadWindowOfClass(L"ColorPicker"), WindowHandle::None);
    EXPECT_FALSE(win::isClassRegistered(L"ColorPicker"));
    EXPECT_EQ(win::getCapture(), WindowHandle::None);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorButtonClosing,
    testing::Values(ClosingCase{"RightClick", [](ColourHarness& h) { h.rightClick(); }},
                    ClosingCase{"Escape", [](ColourHarness& h) { h.key(win::VkEscape); }},
                    ClosingCase{"ReleaseOutside", [](ColourHarness& h) { h.release({-20, -20}); }},
                    ClosingCase{"ReleaseOnTheMargin", [](ColourHarness& h) { h.release({0, 40}); }},
                    ClosingCase{"EnterWithNothingHot",
                                [](ColourHarness& h) {
                                    h.move({-20, -20});
                                    h.key(win::VkReturn);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorButton, ChoosingTheSameColourSendsNoChange)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(255, 0, 0);
    h.release(cellCentre(e, 16));
    h.open();
    EXPECT_EQ(h.codes(), AcceptedSame);
    EXPECT_EQ(h.button.m_Color, win::rgb(255, 0, 0));
}

TEST(ColorButton, ChoosingANewColourSendsChangedClosedAccepted)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(255, 0, 0);
    h.release(cellCentre(e, 13));
    const auto fonts = win::liveFontCount(), palettes = win::livePaletteCount(), windows = win::liveWindowCount();
    h.open();
    EXPECT_EQ(h.codes(), AcceptedNew);
    EXPECT_EQ(h.button.m_Color, win::rgb(0, 0, 255));
    EXPECT_EQ(h.notices[1].color, win::rgb(0, 0, 255));
    EXPECT_EQ(win::liveFontCount(), fonts);
    EXPECT_EQ(win::livePaletteCount(), palettes);
    EXPECT_EQ(win::liveWindowCount(), windows);

    win::invalidateRect(h.item, nullptr, true);
    win::updateWindow(h.item);
    const auto br = win::getClientRect(h.item).value();
    EXPECT_EQ(colourAt(h.item, br.width() / 3, br.height() / 2), win::rgb(0, 0, 255));
}

// Where a key leads: the item made hot is chosen with Enter.
struct KeyCase {
    const char* name;
    std::vector<int> hoverCells;       // cells the mouse visits first
    std::vector<std::uint32_t> keys;   // then these keys
    int expected;                      // the item hot at the end
    bool withAutomatic = true;
    bool withMore = true;
};

class ColorButtonKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ColorButtonKeys, LeadToTheItem)
{
    const auto& c = GetParam();
    ColourHarness h;
    if (!c.withAutomatic)
        h.button.setAutomaticText(L"");
    if (!c.withMore)
        h.button.setMoreColorsText(L"");
    const auto e = expectedLayout(c.withAutomatic ? L"Automatic" : L"", c.withMore ? L"More Colors..." : L"");
    const ColorRef start = win::rgb(1, 2, 3);
    h.button.m_Color = start;
    for (const int cell : c.hoverCells)
        h.move(cellCentre(e, cell));
    for (const auto k : c.keys)
        h.key(k);
    h.key(win::VkReturn);
    h.responder->answerColor(std::nullopt);
    h.open();
    if (c.expected == PaletteMoreColors) {
        EXPECT_EQ(h.responder->colorRequests().size(), 1u);
        EXPECT_EQ(h.codes(), Rejected); // the colour dialog was cancelled
    } else {
        EXPECT_TRUE(h.responder->colorRequests().empty());
        const ColorRef expected = c.expected == PaletteAutomatic ? AutomaticColor : PaletteColors[c.expected].color;
        EXPECT_EQ(h.button.m_Color, expected);
        EXPECT_EQ(h.codes(), AcceptedNew);
    }
}

constexpr std::uint32_t L_ = win::VkLeft, R_ = win::VkRight, U_ = win::VkUp, D_ = win::VkDown;

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorButtonKeys,
    testing::Values(KeyCase{"DownFrom32", {32}, {D_}, PaletteMoreColors},
                    KeyCase{"DownFrom35", {35}, {D_}, PaletteMoreColors},
                    KeyCase{"DownFrom39", {39}, {D_}, PaletteMoreColors},
                    KeyCase{"UpFrom0", {0}, {U_}, PaletteAutomatic},
                    KeyCase{"UpFrom7", {7}, {U_}, PaletteAutomatic},
                    KeyCase{"MoreRightIsAutomatic", {}, {L_, R_}, PaletteAutomatic},
                    KeyCase{"AutomaticLeftIsMore", {}, {R_, L_}, PaletteMoreColors},
                    KeyCase{"NoneLeftIsMore", {}, {L_}, PaletteMoreColors},
                    KeyCase{"NoneRightIsAutomatic", {}, {R_}, PaletteAutomatic},
                    KeyCase{"MoreLeftIsTheLastColour", {}, {L_, L_}, 39},
                    KeyCase{"AutomaticRightIsTheFirstColour", {}, {R_, R_}, 0},
                    KeyCase{"RightFrom39IsMore", {39}, {R_}, PaletteMoreColors},
                    KeyCase{"LeftFrom0IsAutomatic", {0}, {L_}, PaletteAutomatic},
                    KeyCase{"DownFrom3", {3}, {D_}, 11},
                    KeyCase{"UpFrom20", {20}, {U_}, 12},
                    KeyCase{"RightAndLeftInARow", {10}, {R_, R_, L_}, 11},
                    KeyCase{"OtherKeysDoNothing", {10}, {win::VkHome}, 10},
                    KeyCase{"MoreRightWithoutAutomaticIsTheFirstColour", {}, {L_, R_}, 0, false},
                    KeyCase{"UpFrom0WithoutAutomaticIsMore", {0}, {U_}, PaletteMoreColors, false},
                    KeyCase{"DownFrom35WithoutMoreIsAutomatic", {35}, {D_}, PaletteAutomatic, true, false},
                    KeyCase{"NoneLeftWithoutMoreIsTheLastColour", {}, {L_}, 39, true, false},
                    KeyCase{"NoneLeftWithNeitherIsTheLastColour", {}, {L_}, 39, false, false},
                    KeyCase{"NoneRightWithNeitherIsTheFirstColour", {}, {R_}, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorButton, WithoutTextsThePaletteIsTheGridAlone)
{
    ColourHarness h;
    h.button.setAutomaticText(L"");
    h.button.setMoreColorsText(L"");
    const auto e = expectedLayout(L"", L"");
    h.button.m_Color = win::rgb(1, 2, 3);
    h.check([&] {
        const auto r = win::getWindowRect(h.palette).value();
        EXPECT_EQ(r.width(), 144 + 2 * win::getSystemMetrics(win::SmCxEdge));
        EXPECT_EQ(r.height(), e.height);
    });
    h.release(cellCentre(e, 0));
    h.open();
    EXPECT_EQ(h.button.m_Color, win::rgb(0, 0, 0));
}

TEST(ColorButton, TooltipOfACellIsTheColourName)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.move(cellCentre(e, 35));
    h.check([&] {
        const auto tip = threadWindowOfClass(win::TooltipClassName);
        ASSERT_NE(tip, WindowHandle::None);
        win::ToolInfo info;
        ASSERT_EQ(win::sendMessage(tip, win::TtmGetCurrentTool, 0, reinterpret_cast<win::LParam>(&info)), 1);
        EXPECT_EQ(info.text, L"Pale green ");
        EXPECT_EQ(info.window, h.palette);
        EXPECT_EQ(info.rect, (Rect{e.grid.left + 3 * 18, e.grid.top + 4 * 18, e.grid.left + 4 * 18, e.grid.top + 5 * 18}));
    });
    h.key(win::VkEscape);
    h.open();
    EXPECT_EQ(threadWindowOfClass(win::TooltipClassName), WindowHandle::None);
}

struct PlacementCase {
    const char* name;
    std::vector<win::MonitorLayout> monitors;
    Rect parent;         // screen
    bool withdrawLookup; // MonitorFromWindow missing, as on an older system
    // Expected palette position from the button's screen rectangle and the palette's size.
    std::function<win::Point(Rect button, int width, int height)> expected;
};

class ColorButtonPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(ColorButtonPlacement, KeepsThePaletteInTheWorkArea)
{
    const auto& c = GetParam();
    win::setMonitors(c.monitors);
    win::setProcedureWithdrawn("MonitorFromWindow", c.withdrawLookup);
    {
        ColourHarness h(c.parent);
        const auto e = expectedLayout(L"Automatic", L"More Colors...");
        const Rect button = win::getWindowRect(h.item).value();
        h.check([&] {
            const auto r = win::getWindowRect(h.palette).value();
            const auto p = c.expected(button, e.width, e.height);
            EXPECT_EQ(r.left, p.x);
            EXPECT_EQ(r.top, p.y);
            EXPECT_EQ(r.width(), e.width);
            EXPECT_EQ(r.height(), e.height);
        });
        h.key(win::VkEscape);
        h.open();
        EXPECT_EQ(h.codes(), Rejected);
    }
    win::setProcedureWithdrawn("MonitorFromWindow", false);
}

const std::vector<win::MonitorLayout> OneMonitor{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
const std::vector<win::MonitorLayout> TaskBar{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
const std::vector<win::MonitorLayout> TwoMonitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                                                  {{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorButtonPlacement,
    testing::Values(
        PlacementCase{"BelowTheButton", OneMonitor, {200, 200, 500, 400}, false,
                      [](Rect b, int, int) { return win::Point{b.left, b.bottom}; }},
        PlacementCase{"AboveNearTheBottom", OneMonitor, {200, 900, 500, 1070}, false,
                      [](Rect b, int, int h) { return win::Point{b.left, b.top - h}; }},
        PlacementCase{"ShiftedLeftNearTheRight", OneMonitor, {1800, 200, 1910, 400}, false,
                      [](Rect b, int w, int) { return win::Point{1920 - w, b.bottom}; }},
        // The palette (140 high) below the button would end at 1060: past the
        // work area, inside the screen.
        PlacementCase{"AboveTheTaskBar", TaskBar, {200, 876, 500, 1000}, false,
                      [](Rect b, int, int h) { return win::Point{b.left, b.top - h}; }},
        PlacementCase{"WithoutTheLookUpTheScreen", TaskBar, {200, 876, 500, 1000}, true,
                      [](Rect b, int, int) { return win::Point{b.left, b.bottom}; }},
        PlacementCase{"TheButtonsMonitor", TwoMonitors, {3050, 830, 3190, 1000}, false,
                      [](Rect b, int w, int h) { return win::Point{3200 - w, b.top - h}; }},
        // The button lies mostly on the second monitor, its left end on the first.
        PlacementCase{"MovedRightToTheWorkAreasLeftEdge", TwoMonitors, {1880, 200, 2100, 400}, false,
                      [](Rect b, int, int) { return win::Point{1920, b.bottom}; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoreColorsCase {
    const char* name;
    ColorRef start;
    std::optional<ColorRef> answer;
    std::uint32_t flags;
};

class ColorButtonMoreColors : public testing::TestWithParam<MoreColorsCase> {};

TEST_P(ColorButtonMoreColors, OpensTheColourDialog)
{
    const auto& c = GetParam();
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = c.start;
    h.release(centre(e.more));
    h.responder->answerColor(c.answer);
    h.open();
    const auto requests = h.responder->colorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, c.flags);
    EXPECT_EQ(requests[0].owner, h.item);
    if (c.flags & win::CcRgbInit) {
        EXPECT_EQ(requests[0].initial, c.start);
    }
    if (c.answer) {
        EXPECT_EQ(h.button.m_Color, *c.answer);
        EXPECT_EQ(h.codes(), *c.answer == c.start ? AcceptedSame : AcceptedNew);
    } else {
        EXPECT_EQ(h.button.m_Color, c.start);
        EXPECT_EQ(h.codes(), Rejected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorButtonMoreColors,
    testing::Values(MoreColorsCase{"OkWithAColour", win::rgb(255, 0, 0), win::rgb(10, 20, 30), 0x113},
                    MoreColorsCase{"OkWithTheSameColour", win::rgb(10, 20, 30), win::rgb(10, 20, 30), 0x113},
                    MoreColorsCase{"CancelKeepsTheColour", win::rgb(255, 0, 0), std::nullopt, 0x113},
                    MoreColorsCase{"BlackGivesNoInitialColour", win::rgb(0, 0, 0), win::rgb(1, 1, 1), 0x112},
                    MoreColorsCase{"AutomaticIsPassedOn", AutomaticColor, win::rgb(5, 6, 7), 0x113}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorButton, CustomColoursAreKeptBetweenOpenings)
{
    std::array<ColorRef, 16> custom{};
    for (std::size_t i = 0; i < custom.size(); ++i)
        custom[i] = win::rgb(static_cast<std::uint8_t>(i * 10), 7, 9);
    const ColorRef* shared = win::ColorDialog::customColors();
    std::array<ColorRef, 16> before{};
    std::copy_n(shared, 16, before.begin());
    {
        ColourHarness h;
        const auto e = expectedLayout(L"Automatic", L"More Colors...");
        h.release(centre(e.more));
        h.responder->answerColor(std::nullopt, custom);
        h.open();
        ASSERT_EQ(h.responder->colorRequests().size(), 1u);
        EXPECT_EQ(h.responder->colorRequests()[0].customColors, before);
    }
    {
        ColourHarness h;
        const auto e = expectedLayout(L"Automatic", L"More Colors...");
        h.release(centre(e.more));
        h.open();
        ASSERT_EQ(h.responder->colorRequests().size(), 1u);
        EXPECT_EQ(h.responder->colorRequests()[0].customColors, custom);
    }
    std::copy(before.begin(), before.end(), win::ColorDialog::customColors());
}

struct ClassStyleCase {
    const char* name;
    bool dropShadows;
    std::uint32_t style;
};

class ColorButtonClassStyle : public testing::TestWithParam<ClassStyleCase> {};

TEST_P(ColorButtonClassStyle, RegisteredForTheOpeningOnly)
{
    ColourHarness h;
    win::setDropShadows(GetParam().dropShadows);
    h.check([&] {
        EXPECT_EQ(win::classStyle(L"ColorPicker"), std::optional<std::uint32_t>(GetParam().style));
        EXPECT_EQ(win::getOwner(h.palette), h.parent);
        EXPECT_EQ(win::windowStyle(h.palette) & win::WsPopup, win::WsPopup);
        EXPECT_EQ(win::getCapture(), h.palette);
        EXPECT_NE(win::getActiveWindow(), h.palette); // shown without activating
    });
    h.key(win::VkEscape);
    h.open();
    EXPECT_FALSE(win::isClassRegistered(L"ColorPicker"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorButtonClassStyle,
                         testing::Values(ClassStyleCase{"Plain", false, 0x843},
                                         ClassStyleCase{"DropShadows", true, 0x20843}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorButton, FlatMenusDrawAOnePixelGreyBorder)
{
    win::setSysColors({win::ColorMenu}, {win::rgb(200, 210, 220)});
    win::setFlatMenus(true);
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.check([&] {
        EXPECT_EQ(colourAt(h.palette, 0, 0), win::getSysColor(win::ColorGrayText));
        EXPECT_EQ(colourAt(h.palette, e.width - 1, e.height - 1), win::getSysColor(win::ColorGrayText));
        // Inside the border, the DC's own brush: white, as a new DC has it.
        EXPECT_EQ(colourAt(h.palette, 1, 1), win::rgb(255, 255, 255));
    });
    h.key(win::VkEscape);
    h.open();
}

TEST(ColorButton, APaletteWindowThatCannotBeMadeFreesEverything)
{
    // A class of the same name already there whose windows refuse to be made.
    ASSERT_TRUE(win::registerClass({L"ColorPicker", [](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) {
                                        return m == win::WmNcCreate ? 0 : win::defWindowProc(w, m, wp, lp);
                                    }}));
    ColourHarness h;
    h.button.m_Color = win::rgb(255, 0, 0);
    const auto fonts = win::liveFontCount(), palettes = win::livePaletteCount(), windows = win::liveWindowCount();
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
    EXPECT_EQ(h.button.m_Color, win::rgb(255, 0, 0));
    EXPECT_EQ(win::liveFontCount(), fonts);
    EXPECT_EQ(win::livePaletteCount(), palettes);
    EXPECT_EQ(win::liveWindowCount(), windows);
    EXPECT_FALSE(win::isClassRegistered(L"ColorPicker"));
}

TEST(ColorButton, AQuitEndsThePaletteWithoutAChoiceAndIsPostedAgain)
{
    ColourHarness h;
    const auto e = expectedLayout(L"Automatic", L"More Colors...");
    h.button.m_Color = win::rgb(255, 0, 0);
    h.move(cellCentre(e, 13));
    h.check([] { win::postQuitMessage(3); });
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
    EXPECT_EQ(h.button.m_Color, win::rgb(255, 0, 0));
    EXPECT_EQ(threadWindowOfClass(L"ColorPicker"), WindowHandle::None);
    const auto queued = win::queueSnapshot(win::currentThreadId());
    ASSERT_TRUE(queued && queued->quit); // the loop outside still sees the quit
    win::Message m;
    EXPECT_FALSE(win::getMessage(m));
    EXPECT_EQ(m.wParam, 3u);
}

TEST(ColorButton, PaletteChangesRepaintTheButtonUnlessItMadeThem)
{
    ColourHarness h;
    constexpr std::uint32_t WmQueryNewPalette = 0x030F, WmPaletteChanged = 0x0311;
    h.check([&] {
        win::validateWindow(h.item);
        win::sendMessage(h.palette, WmPaletteChanged, static_cast<win::WParam>(h.item));
        EXPECT_FALSE(win::needsPaint(h.item));
        win::sendMessage(h.palette, WmPaletteChanged, static_cast<win::WParam>(h.parent));
        EXPECT_TRUE(win::needsPaint(h.item));
        win::validateWindow(h.item);
        win::sendMessage(h.palette, WmQueryNewPalette);
        EXPECT_TRUE(win::needsPaint(h.item));
    });
    h.key(win::VkEscape);
    h.open();
    EXPECT_EQ(h.codes(), Rejected);
}

TEST(ColorButton, DisabledButtonDrawsNoSwatch)
{
    ColourHarness h;
    h.button.m_Color = win::rgb(0, 0, 255);
    win::enableWindow(h.item, false);
    win::invalidateRect(h.item, nullptr, true);
    win::updateWindow(h.item);
    const auto br = win::getClientRect(h.item).value();
    EXPECT_NE(colourAt(h.item, br.width() / 3, br.height() / 2), std::optional<ColorRef>(win::rgb(0, 0, 255)));
    win::enableWindow(h.item, true);
    win::invalidateRect(h.item, nullptr, true);
    win::updateWindow(h.item);
    EXPECT_EQ(colourAt(h.item, br.width() / 3, br.height() / 2), std::optional<ColorRef>(win::rgb(0, 0, 255)));
}

} // namespace
