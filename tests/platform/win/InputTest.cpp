/*
 * Places windows at known screen positions, feeds mouse and key input to them and checks which
 * window receives which message. Input is queued first and reaches the window procedures when the
 * thread takes it, so the tests call pump before they look at a log. MouseLog keeps client
 * coordinates, while the shared Log serves the key and close tests. Child rectangles are relative
 * to their parent, so expected coordinates come from subtracting the origins along the way.
 */
#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/Input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testwin::Log;
using testwin::makeWindow;
using testwin::pump;
using win::WindowHandle;

struct MouseRecord {
    WindowHandle window;
    std::uint32_t message;
    int x;
    int y;
    bool operator==(const MouseRecord&) const = default;
};

// Records mouse messages with their client coordinates.
struct MouseLog {
    std::vector<MouseRecord> records;
    // The procedure holds a pointer to this log, so the log must stay in place and outlive the
    // windows using it. The tests declare it first and destroy the main window before it goes.
    win::WindowProc procedure()
    {
        return [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            // The range covers movement and the left and right buttons. A leave message carries no
            // position, so zeros are recorded in its place.
            if ((m >= win::WmMouseMove && m <= win::WmRButtonUp) || m == win::WmMouseLeave)
                records.push_back({w, m, m == win::WmMouseLeave ? 0 : win::xOf(lp), m == win::WmMouseLeave ? 0 : win::yOf(lp)});
            return win::defWindowProc(w, m, wp, lp);
        };
    }
};

TEST(Input, TheWindowUnderThePointIsTheNewestTopLevelThenTheFirstChild)
{
    using namespace win;
    const auto main = makeWindow(nullptr, WsOverlapped | WsVisible, WindowHandle::None, 0, {1000, 0, 1300, 300});
    const auto first = makeWindow(nullptr, WsChild | WsVisible, main, 1, {10, 10, 60, 60});
    const auto second = makeWindow(nullptr, WsChild | WsVisible, main, 2, {30, 30, 90, 90});
    const auto hidden = makeWindow(nullptr, WsChild, main, 3, {100, 100, 150, 150});
    const auto inner = makeWindow(nullptr, WsChild | WsVisible, second, 4, {40, 40, 60, 60});
    EXPECT_EQ(windowFromPoint({1040, 40}), first);  // both children there: the first made
    EXPECT_EQ(windowFromPoint({1080, 80}), inner);  // second at 30 + inner at 40
    EXPECT_EQ(windowFromPoint({1120, 120}), main);  // the hidden child lets it through
    EXPECT_EQ(windowFromPoint({1299, 299}), main);
    // Right and bottom edges are outside: 1299, 299 is the last point of the window.
    EXPECT_EQ(windowFromPoint({1300, 300}), WindowHandle::None);
    enableWindow(first, false); // a disabled child lets the point through
    // The point is at (40, 40) in main and so at (10, 10) in second, short of inner, which begins
    // at 40.
    EXPECT_EQ(windowFromPoint({1040, 40}), second);
    EXPECT_EQ(windowFromPoint({1015, 15}), main);
    // The popup's rectangle is in screen coordinates even though main is given as its parent. It
    // is the newer top-level window, so it wins over main and its children.
    const auto popup = makeWindow(nullptr, WsPopup | WsVisible, main, 0, {1000, 0, 1050, 50});
    EXPECT_EQ(windowFromPoint({1020, 20}), popup);
    (void)hidden;
    destroyWindow(main);
}

TEST(Input, AGroupBoxLetsTheMouseThroughToTheControlsBeneath)
{
    using namespace win;
    registerControlClasses();
    const auto main = makeWindow(nullptr, WsOverlapped | WsVisible, WindowHandle::None, 0, {1000, 400, 1300, 700});
    CreateWindowRequest group;
    group.className = L"Button";
    group.style = WsChild | WsVisible | BsGroupBox;
    group.width = 200;
    group.height = 200;
    group.parent = main;
    group.id = 1;
    ASSERT_NE(createWindow(group), WindowHandle::None);
    // Made after the group box, so by the order of children alone the group box would take the
    // point. At (1150, 550) only the group box lies above main, and main gets it.
    const auto radio = makeWindow(nullptr, WsChild | WsVisible, main, 2, {20, 20, 80, 40});
    EXPECT_EQ(windowFromPoint({1030, 430}), radio);
    EXPECT_EQ(windowFromPoint({1150, 550}), main);
    destroyWindow(main);
}

TEST(Input, TheMouseGoesToTheWindowUnderThePointOrTheCapture)
{
    using namespace win;
    MouseLog log;
    const auto main = makeWindow(log.procedure(), WsOverlapped | WsVisible, WindowHandle::None, 0, {1000, 0, 1300, 300});
    const auto child = makeWindow(log.procedure(), WsChild | WsVisible, main, 1, {10, 20, 60, 60});
    EXPECT_TRUE(mouseInput(WmLButtonDown, {1015, 25}, MkLButton));
    EXPECT_TRUE(mouseInput(WmMouseMove, {1100, 100}));
    pump();
    // The child's origin on screen is 1000 + 10, 0 + 20, so (1015, 25) becomes (5, 5).
    EXPECT_EQ(log.records, (std::vector<MouseRecord>{{child, WmLButtonDown, 5, 5}, {main, WmMouseMove, 100, 100}}));
    log.records.clear();
    // Held by the capture, even outside every window; coordinates may be negative.
    setCapture(child);
    EXPECT_TRUE(mouseInput(WmMouseMove, {1005, 10}));
    EXPECT_TRUE(mouseInput(WmLButtonUp, {1900, 1000}));
    pump();
    releaseCapture();
    // Measured from the child's origin (1010, 20): 1005 - 1010 = -5 and 10 - 20 = -10, then 1900 -
    // 1010 = 890 and 1000 - 20 = 980.
    EXPECT_EQ(log.records, (std::vector<MouseRecord>{{child, WmMouseMove, -5, -10}, {child, WmLButtonUp, 890, 980}}));
    // Nothing there, or a disabled window (a modal dialog's owner): no one takes it.
    EXPECT_FALSE(mouseInput(WmLButtonDown, {1500, 500}));
    // The point is over the child, which is itself enabled; disabling its parent is enough to have
    // the input refused.
    enableWindow(main, false);
    EXPECT_FALSE(mouseInput(WmLButtonDown, {1015, 25}));
    destroyWindow(main);
}

TEST(Input, MouseLeaveComesOnceAfterATrackingRequest)
{
    using namespace win;
    MouseLog log;
    const auto main = makeWindow(log.procedure(), WsOverlapped | WsVisible, WindowHandle::None, 0, {1000, 0, 1300, 300});
    const auto a = makeWindow(log.procedure(), WsChild | WsVisible, main, 1, {0, 0, 50, 50});
    const auto b = makeWindow(log.procedure(), WsChild | WsVisible, main, 2, {100, 0, 150, 50});
    auto leaves = [&] {
        std::vector<WindowHandle> result;
        for (const auto& r : log.records)
            if (r.message == WmMouseLeave)
                result.push_back(r.window);
        return result;
    };
    mouseInput(WmMouseMove, {1010, 10});
    EXPECT_TRUE(trackMouseEvent(a, TmeLeave));
    mouseInput(WmMouseMove, {1020, 10}); // still over a
    pump();
    EXPECT_TRUE(leaves().empty());
    // Leaving a uses up its request, so entering and leaving it once more gives no second message.
    mouseInput(WmMouseMove, {1110, 10});
    mouseInput(WmMouseMove, {1010, 10});
    mouseInput(WmMouseMove, {1110, 10}); // a no longer asks
    pump();
    EXPECT_EQ(leaves(), (std::vector<WindowHandle>{a}));
    // Asked while the pointer is elsewhere: at once. A withdrawn request gives nothing.
    log.records.clear();
    trackMouseEvent(a, TmeLeave);
    // The pointer was last at (1110, 10), over b, so this request waits instead of firing at once.
    // After the cancel, moving off b yields nothing.
    trackMouseEvent(b, TmeLeave);
    trackMouseEvent(b, TmeLeave | TmeCancel);
    mouseInput(WmMouseMove, {1200, 200});
    pump();
    EXPECT_EQ(leaves(), (std::vector<WindowHandle>{a}));
    destroyWindow(main);
}

TEST(Input, KeysGoToTheFocusOfTheWindowsThread)
{
    using namespace win;
    Log log;
    const auto main = makeWindow(log.recorder(), WsOverlapped | WsVisible);
    const auto child = makeWindow(log.recorder(), WsChild | WsVisible, main, 1);
    setFocus(WindowHandle::None);
    // The window passed in only picks the thread: the key is aimed at child, yet with no focus
    // main receives it.
    EXPECT_TRUE(keyInput(child, WmKeyDown, 'P'));
    pump(); // no focus as the thread takes it: the top-level window
    // The focus counts as the thread takes the key, not as it was queued.
    EXPECT_TRUE(keyInput(child, WmKeyDown, 'Q'));
    setFocus(child);
    // From another thread: still the focus of the window's thread.
    {
        Thread sender([&] { EXPECT_TRUE(keyInput(main, WmKeyDown, 'R')); });
        ASSERT_EQ(joinDispatching(sender, testwin::Timeout), WaitResult::Signalled);
    }
    pump();
    const auto entries = log.entries();
    std::vector<testwin::Received> keys;
    // The log can hold other messages as well, so only the key presses are compared, in order of
    // arrival.
    for (const auto& e : entries)
        if (e.message == WmKeyDown)
            keys.push_back(e);
    EXPECT_EQ(keys, (std::vector<testwin::Received>{
                        {main, WmKeyDown, 'P'}, {child, WmKeyDown, 'Q'}, {child, WmKeyDown, 'R'}}));
    // The key state follows what the thread took.
    keyInput(main, WmKeyDown, VkShift);
    // The key is still in the queue here, so the state has not changed yet.
    EXPECT_EQ(getKeyState(VkShift), 0);
    pump();
    EXPECT_NE(getKeyState(VkShift), 0);
    keyInput(main, WmKeyUp, VkShift);
    pump();
    EXPECT_EQ(getKeyState(VkShift), 0);
    destroyWindow(main);
}

TEST(Input, TheCloseBoxSendsWmClose)
{
    using namespace win;
    Log log;
    const auto plain = makeWindow(log.recorder(WmClose), WsOverlapped | WsVisible);
    EXPECT_FALSE(clickCloseBox(plain)); // no system menu, no close box
    const auto framed = makeWindow(log.recorder(WmClose), WsOverlapped | WsCaption | WsSysMenu | WsVisible);
    // A disabled window refuses the click even though it has a close box.
    enableWindow(framed, false);
    EXPECT_FALSE(clickCloseBox(framed));
    enableWindow(framed, true);
    EXPECT_TRUE(clickCloseBox(framed));
    pump();
    EXPECT_FALSE(isWindow(framed)); // the default WM_CLOSE destroys it
    bool closed = false;
    // The log still holds the entry after the window is gone; the handle is only compared, not
    // used.
    for (const auto& e : log.entries())
        closed |= e.window == framed && e.message == WmClose;
    EXPECT_TRUE(closed);
    destroyWindow(plain);
}

} // namespace
