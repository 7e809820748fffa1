/*
 * Checks window creation, ownership, geometry, text, classes, activation and destruction through
 * the public window functions. The fixture remembers the windows a test makes through it and
 * destroys them in TearDown, after the test body's locals are gone. Procedures that capture locals
 * therefore belong to windows that the body destroys itself. Several tests record messages in a
 * log and compare the order with a written list, and some use a second thread to show what only
 * the owning thread may do.
 */
#include "TestWindows.h"

#include "win/MessageQueue.h"
#include "win/Window.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using testwin::makeWindow;
using win::WindowHandle;

// TearDown may meet handles that a test has already destroyed. destroyWindow then just answers
// false, and since handles are not reused it cannot hit another window.
struct WindowsTest : testing::Test {
    void TearDown() override
    {
        for (auto w : made)
            win::destroyWindow(w);
    }
    // The procedure must not refer to locals of the test unless the test destroys the window
    // itself: TearDown runs after the body and still sends the destroy messages.
    WindowHandle make(win::WindowProc procedure = nullptr, std::uint32_t style = win::WsOverlapped,
                      WindowHandle parent = WindowHandle::None, int id = 0, win::Rect rect = {0, 0, 100, 100},
                      std::wstring text = L"")
    {
        auto w = makeWindow(std::move(procedure), style, parent, id, rect, std::move(text));
        made.push_back(w);
        return w;
    }
    testwin::Log log; // outlives the windows TearDown destroys
    std::vector<WindowHandle> made;
};

TEST_F(WindowsTest, ParentAnswersAChildsParentAPopupsOwnerAndNoneForAnOverlappedWindow)
{
    const auto main = make();
    const auto child = make(nullptr, win::WsChild, main, 7);
    const auto popup = make(nullptr, win::WsPopup, main);
    const auto owned = make(nullptr, win::WsOverlapped | win::WsCaption, main);
    // Given a child, a popup is owned by the child's top-level window.
    const auto popupOfChild = make(nullptr, win::WsPopup, child);

    struct Case {
        WindowHandle window;
        WindowHandle parent;
        WindowHandle owner;
    };
    // The owned overlapped window is the telling row: it has an owner, yet getParent answers None,
    // because only children and popups report one there. The last row shows the owner being lifted
    // from the child to main.
    const Case cases[] = {
        {main, WindowHandle::None, WindowHandle::None},
        {child, main, WindowHandle::None},
        {popup, main, main},
        {owned, WindowHandle::None, main},
        {popupOfChild, main, main},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::getParent(c.window), c.parent) << static_cast<std::uintptr_t>(c.window);
        EXPECT_EQ(win::getOwner(c.window), c.owner) << static_cast<std::uintptr_t>(c.window);
    }
    EXPECT_EQ(win::getDlgItem(main, 7), child);
    EXPECT_EQ(win::getDlgCtrlId(child), 7);
    EXPECT_EQ(win::topLevelWindow(child), main);
}

TEST_F(WindowsTest, AChildNeedsALiveParentAndAnUnknownClassMakesNoWindow)
{
    // Called without the fixture's make(), as there should be no window to remember.
    EXPECT_EQ(makeWindow(nullptr, win::WsChild, WindowHandle::None), WindowHandle::None);
    win::CreateWindowRequest request;
    request.className = L"NoSuchClass";
    EXPECT_EQ(win::createWindow(request), WindowHandle::None);
}

TEST_F(WindowsTest, RectanglesAreInScreenCoordinatesAndChildrenMoveWithTheirParent)
{
    const auto main = make(nullptr, win::WsOverlapped, WindowHandle::None, 0, {100, 50, 400, 350});
    // A child's rectangle is given relative to its parent: left 10 and top 20 inside a parent at
    // (100, 50) give (110, 70) on the screen, and the size is 30 by 40.
    const auto child = make(nullptr, win::WsChild, main, 1, {10, 20, 40, 60});
    EXPECT_EQ(win::getWindowRect(child), (win::Rect{110, 70, 140, 110}));
    EXPECT_EQ(win::getClientRect(child), (win::Rect{0, 0, 30, 40}));
    EXPECT_EQ(win::clientToScreen(child, {1, 2}), (win::Point{111, 72}));
    EXPECT_EQ(win::screenToClient(child, {111, 72}), (win::Point{1, 2}));
    EXPECT_EQ(win::mapWindowPoint(child, main, {0, 0}), (win::Point{10, 20}));
    // None as the source window means screen coordinates.
    EXPECT_EQ(win::mapWindowPoint(WindowHandle::None, child, {110, 70}), (win::Point{0, 0}));

    // moveWindow takes a width and a height, not a right and bottom edge, so the result ends at
    // 200 + 300 and 60 + 300. The child keeps its offset of (10, 20) and lands at (210, 80).
    ASSERT_TRUE(win::moveWindow(main, 200, 60, 300, 300));
    EXPECT_EQ(win::getWindowRect(main), (win::Rect{200, 60, 500, 360}));
    EXPECT_EQ(win::getWindowRect(child), (win::Rect{210, 80, 240, 120}));
    // SwpNoMove makes the two zeros count for nothing. Only the size of 50 by 5 applies, from the
    // corner (210, 80) to (260, 85).
    ASSERT_TRUE(win::setWindowPos(child, 0, 0, 50, 5, win::SwpNoMove));
    EXPECT_EQ(win::getWindowRect(child), (win::Rect{210, 80, 260, 85}));
    // A handle that names no window gives an empty optional and not a zero rectangle.
    EXPECT_FALSE(win::getWindowRect(static_cast<WindowHandle>(1)).has_value());
}

TEST_F(WindowsTest, MovingSendsMoveAndSizeOnlyForWhatChanged)
{
    const auto w = make(log.recorder(win::WmMove), win::WsOverlapped, WindowHandle::None, 0, {0, 0, 10, 10});
    // The first call changes only the position, the second only the width and the third nothing,
    // so one move and one size message are expected in all.
    win::moveWindow(w, 5, 5, 10, 10);
    win::moveWindow(w, 5, 5, 20, 10);
    win::moveWindow(w, 5, 5, 20, 10);
    // The log also holds other messages, so the two kinds under test are picked out in the order
    // they came.
    std::vector<std::uint32_t> moveOrSize;
    for (auto m : log.messages())
        if (m == win::WmMove || m == win::WmSize)
            moveOrSize.push_back(m);
    EXPECT_EQ(moveOrSize, (std::vector<std::uint32_t>{win::WmMove, win::WmSize}));
}

TEST_F(WindowsTest, CentringUsesTheOwnerOrTheScreen)
{
    const auto owner = make(nullptr, win::WsOverlapped, WindowHandle::None, 0, {100, 100, 500, 400});
    const auto popup = make(nullptr, win::WsPopup, owner, 0, {0, 0, 200, 100});
    // The owner's centre is (300, 250); a window of 200 by 100 around it starts at (200, 200).
    ASSERT_TRUE(win::centerWindow(popup));
    EXPECT_EQ(win::getWindowRect(popup), (win::Rect{200, 200, 400, 300}));

    const auto alone = make(nullptr, win::WsPopup, WindowHandle::None, 0, {0, 0, 200, 100});
    ASSERT_TRUE(win::centerWindow(alone));
    const auto screen = win::screenRect();
    const int left = (screen.width() - 200) / 2;
    const int top = (screen.height() - 100) / 2;
    EXPECT_EQ(win::getWindowRect(alone), (win::Rect{left, top, left + 200, top + 100}));

    // Centred on a small owner near the screen's corner, the window stays on the screen.
    const auto corner = make(nullptr, win::WsOverlapped, WindowHandle::None, 0, {0, 0, 20, 20});
    const auto big = make(nullptr, win::WsPopup, corner, 0, {0, 0, 200, 100});
    // The owner's centre is (10, 10), which would put the corner at (-90, -40); both are held at
    // 0.
    ASSERT_TRUE(win::centerWindow(big));
    EXPECT_EQ(win::getWindowRect(big), (win::Rect{0, 0, 200, 100}));
}

TEST_F(WindowsTest, ATextReadIntoNCharactersKeepsNMinusOne)
{
    const auto w = make(nullptr, win::WsOverlapped, WindowHandle::None, 0, {0, 0, 1, 1}, L"Hello");
    struct Case {
        int capacity;
        const wchar_t* text;
    };
    // The capacity includes the terminator: 5 leaves room for the four letters of "Hell", and 6 is
    // the first that holds all of "Hello".
    const Case cases[] = {{1, L""}, {2, L"H"}, {5, L"Hell"}, {6, L"Hello"}, {50, L"Hello"}};
    for (const auto& c : cases) {
        wchar_t buffer[64];
        // The filler shows a missing terminator, since the text read back would then run on into
        // the marks.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const int copied = win::getWindowText(w, buffer, c.capacity);
        EXPECT_EQ(std::wstring(buffer), c.text) << c.capacity;
        EXPECT_EQ(copied, static_cast<int>(std::wcslen(c.text))) << c.capacity;
        // Another thread reads the stored text with the same rule.
        std::wstring other;
        // The window's own thread is blocked in join() meanwhile, so this read cannot depend on
        // that thread answering a message.
        std::thread([&] {
            wchar_t b[64];
            win::getWindowText(w, b, c.capacity);
            other = b;
        }).join();
        EXPECT_EQ(other, c.text) << c.capacity;
    }
    wchar_t untouched = L'#';
    // With no room even for a terminator, nothing may be written.
    EXPECT_EQ(win::getWindowText(w, &untouched, 0), 0);
    EXPECT_EQ(untouched, L'#');
    ASSERT_TRUE(win::setWindowText(w, L"Kestrava"));
    EXPECT_EQ(win::getWindowText(w), L"Kestrava");
    EXPECT_EQ(win::getWindowTextLength(w), 8);
}

TEST_F(WindowsTest, ClassesAreRegisteredAndUnregisteredByNameWithoutRegardToCase)
{
    ASSERT_TRUE(win::registerClass({L"KestravaPanel", nullptr}));
    // The names differ only in case, so this is a second registration of the same class and is
    // refused.
    EXPECT_FALSE(win::registerClass({L"kestravapanel", nullptr}));
    EXPECT_FALSE(win::registerClass({L"", nullptr}));
    win::CreateWindowRequest request;
    request.className = L"KESTRAVAPANEL";
    const auto w = win::createWindow(request);
    ASSERT_NE(w, WindowHandle::None);
    // The window reports the spelling used at registration, not the one in the request.
    EXPECT_EQ(win::className(w), L"KestravaPanel");
    // Not while a window of the class lives.
    EXPECT_FALSE(win::unregisterClass(L"KestravaPanel"));
    // This window was made without the fixture, so it is destroyed here, which also frees the
    // class for the next check.
    win::destroyWindow(w);
    EXPECT_TRUE(win::unregisterClass(L"kestravaPANEL"));
    EXPECT_FALSE(win::isClassRegistered(L"KestravaPanel"));
    EXPECT_FALSE(win::unregisterClass(L"KestravaPanel"));
}

TEST_F(WindowsTest, AClassKeepsItsStyleUntilItIsUnregistered)
{
    const std::uint32_t style = win::CsHRedraw | win::CsVRedraw | win::CsClassDc | win::CsSaveBits | win::CsDropShadow;
    // Pins the values of the constants as well: 0x2 + 0x1 + 0x40 + 0x800 + 0x20000 = 0x20843.
    EXPECT_EQ(style, 0x20843u);
    EXPECT_EQ(win::classStyle(L"KestravaStyled"), std::nullopt);
    ASSERT_TRUE(win::registerClass({L"KestravaStyled", nullptr, style}));
    EXPECT_EQ(win::classStyle(L"kestravaSTYLED"), std::optional<std::uint32_t>(style));
    EXPECT_FALSE(win::registerClass({L"KestravaStyled", nullptr, 0})); // the first registration stays
    EXPECT_EQ(win::classStyle(L"KestravaStyled"), std::optional<std::uint32_t>(style));
    EXPECT_TRUE(win::unregisterClass(L"KestravaStyled"));
    EXPECT_EQ(win::classStyle(L"KestravaStyled"), std::nullopt);
    // Registering anew without a style gives 0, so nothing of the earlier registration is left
    // behind.
    ASSERT_TRUE(win::registerClass({L"KestravaStyled", nullptr}));
    EXPECT_EQ(win::classStyle(L"KestravaStyled"), std::optional<std::uint32_t>(0));
    EXPECT_TRUE(win::unregisterClass(L"KestravaStyled"));
}

TEST_F(WindowsTest, ACreationTheProcedureRefusesLeavesNoWindow)
{
    // A procedure that answers -1 to WmCreate refuses the window, and createWindow must then undo
    // what it has set up and answer None.
    ASSERT_TRUE(win::registerClass({L"KestravaRefuses", [](WindowHandle w, std::uint32_t m, win::WParam wp,
                                                           win::LParam lp) -> win::LResult {
                                        if (m == win::WmCreate)
                                            return -1;
                                        return win::defWindowProc(w, m, wp, lp);
                                    }}));
    win::CreateWindowRequest request;
    request.className = L"KestravaRefuses";
    EXPECT_EQ(win::createWindow(request), WindowHandle::None);
    // unregisterClass refuses while a window of the class lives, so its success shows that the
    // refused window is really gone.
    EXPECT_TRUE(win::unregisterClass(L"KestravaRefuses")); // no window of it is left
}

TEST_F(WindowsTest, DestroySendsDestroyParentsFirstThenFinalMessagesChildrenFirst)
{
    // This local log is used in place of the fixture's. The windows are made without make(), and
    // destroying main takes all three away before the log and the list of finals go out of scope.
    testwin::Log log;
    const auto main = makeWindow(log.recorder(win::WmDestroy));
    const auto child = makeWindow(log.recorder(win::WmDestroy), win::WsChild, main, 1);
    const auto grandchild = makeWindow(log.recorder(win::WmDestroy), win::WsChild, child, 2);
    std::vector<std::pair<WindowHandle, bool>> finals;
    // The hook notes whether its handle still counts as a window at the moment it runs, which is
    // what the second half of each pair shows.
    for (auto w : {main, child, grandchild})
        win::setFinalMessageHook(w, [&finals](WindowHandle h) { finals.push_back({h, win::isWindow(h)}); });

    ASSERT_TRUE(win::destroyWindow(main));
    std::vector<testwin::Received> lifecycle;
    // Keeps only the two destroy messages and sets the wParam to 0, so that the comparison rests
    // on window, message and order alone.
    for (const auto& e : log.entries())
        if (e.message == win::WmDestroy || e.message == win::WmNcDestroy)
            lifecycle.push_back({e.window, e.message, 0});
    const std::vector<testwin::Received> expected = {
        {main, win::WmDestroy, 0},        {child, win::WmDestroy, 0},     {grandchild, win::WmDestroy, 0},
        {grandchild, win::WmNcDestroy, 0}, {child, win::WmNcDestroy, 0}, {main, win::WmNcDestroy, 0},
    };
    EXPECT_EQ(lifecycle, expected);
    // Each final hook runs once, with its handle already dead.
    const std::vector<std::pair<WindowHandle, bool>> expectedFinals = {
        {grandchild, false}, {child, false}, {main, false}};
    EXPECT_EQ(finals, expectedFinals);
    // A second destroy finds no window and answers false.
    EXPECT_FALSE(win::destroyWindow(main));
    EXPECT_FALSE(win::isWindow(child));
}

TEST_F(WindowsTest, DestroyingAnOwnerDestroysItsOwnedWindowsFirst)
{
    testwin::Log log;
    const auto owner = makeWindow(log.recorder(win::WmDestroy));
    const auto popup = makeWindow(log.recorder(win::WmDestroy), win::WsPopup, owner);
    win::destroyWindow(owner);
    EXPECT_FALSE(win::isWindow(popup));
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    // If the owner went first, its own WmDestroy would be at the front of the log.
    EXPECT_EQ(entries.front(), (testwin::Received{popup, win::WmDestroy, 0}));
}

TEST_F(WindowsTest, HandlesAreNeverReused)
{
    std::set<WindowHandle> seen;
    for (int i = 0; i < 50; ++i) {
        const auto w = makeWindow();
        // insert() answers false for a handle seen before. Each window is destroyed before the
        // next is made, so a freed handle has every chance to come back.
        EXPECT_TRUE(seen.insert(w).second);
        win::destroyWindow(w);
    }
}

TEST_F(WindowsTest, AnotherThreadCannotDestroyOrMoveTheWindow)
{
    const auto w = make();
    // Both start as true, so a false below must come from the calls on the other thread.
    bool destroyed = true;
    bool moved = true;
    std::thread([&] {
        destroyed = win::destroyWindow(w);
        moved = win::moveWindow(w, 1, 1, 1, 1);
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(win::isWindow(w));
}

TEST_F(WindowsTest, ShowingWithoutActivatingLeavesTheActiveWindow)
{
    const auto first = make();
    const auto second = make();
    // showWindow answers whether the window was visible before the call, not whether it worked, so
    // false is right for a window shown for the first time.
    EXPECT_FALSE(win::showWindow(first, win::SwShow));
    EXPECT_EQ(win::getActiveWindow(), first);
    EXPECT_FALSE(win::showWindow(second, win::SwShowNa));
    EXPECT_EQ(win::getActiveWindow(), first);
    EXPECT_TRUE(win::isWindowVisible(second));
    EXPECT_TRUE(win::showWindow(second, win::SwHide));
    EXPECT_FALSE(win::isWindowVisible(second));

    // A visible child of a hidden parent is not visible.
    const auto child = make(nullptr, win::WsChild | win::WsVisible, second, 1);
    EXPECT_FALSE(win::isWindowVisible(child));
    win::showWindow(second, win::SwShowNoActivate);
    EXPECT_TRUE(win::isWindowVisible(child));
    EXPECT_EQ(win::getActiveWindow(), first);
}

TEST_F(WindowsTest, ActivationFocusAndCaptureSendTheirMessages)
{
    auto recorder = [this](WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
        if (m == win::WmActivate || m == win::WmSetFocus || m == win::WmKillFocus || m == win::WmEnable)
            log.add(w, m, wp);
        return win::defWindowProc(w, m, wp, lp);
    };
    const auto main = make(recorder);
    const auto a = make(recorder, win::WsChild, main, 1);
    const auto b = make(recorder, win::WsChild, main, 2);

    // setFocus answers the window that had the focus before. Focusing a child also activates its
    // top-level window first, which is why main's message leads the list.
    EXPECT_EQ(win::setFocus(a), WindowHandle::None);
    EXPECT_EQ(win::setFocus(b), a);
    EXPECT_EQ(win::getFocus(), b);
    EXPECT_EQ(win::getActiveWindow(), main);
    // Each focus message names the other side in its wParam: WmKillFocus the window that gains the
    // focus, WmSetFocus the one that lost it.
    const std::vector<testwin::Received> expected = {
        {main, win::WmActivate, win::WaActive},
        {a, win::WmSetFocus, 0},
        {a, win::WmKillFocus, static_cast<win::WParam>(b)},
        {b, win::WmSetFocus, static_cast<win::WParam>(a)},
    };
    EXPECT_EQ(log.entries(), expected);

    // Disabling the focus takes it away; enabling answers whether it was disabled.
    EXPECT_FALSE(win::enableWindow(b, false));
    EXPECT_FALSE(win::isWindowEnabled(b));
    EXPECT_EQ(win::getFocus(), WindowHandle::None);
    EXPECT_TRUE(win::enableWindow(b, false));
    EXPECT_TRUE(win::enableWindow(b, true));
    EXPECT_EQ(log.entries().back(), (testwin::Received{b, win::WmEnable, 1}));

    EXPECT_EQ(win::setCapture(a), WindowHandle::None);
    EXPECT_EQ(win::getCapture(), a);
    // Destroying the window that holds the capture releases it, so no dead handle stays behind as
    // the capture.
    win::destroyWindow(a);
    EXPECT_EQ(win::getCapture(), WindowHandle::None);

    // Another thread's window is not the caller's to focus.
    WindowHandle answered = a;
    std::thread([&] { answered = win::setFocus(b); }).join();
    EXPECT_EQ(answered, WindowHandle::None);
}

TEST_F(WindowsTest, SubclassingKeepsThePreviousProcedure)
{
    const auto w = make(nullptr, win::WsOverlapped, WindowHandle::None, 0, {0, 0, 1, 1}, L"plain");
    win::WindowProc previous;
    // The procedure captures previous by reference because its value is known only when
    // setWindowProc returns, after the lambda has been built.
    previous = win::setWindowProc(w, [&previous](WindowHandle h, std::uint32_t m, win::WParam wp,
                                                 win::LParam lp) -> win::LResult {
        if (m == win::WmGetTextLength)
            return 1 + win::callWindowProc(previous, h, m, wp, lp);
        return win::callWindowProc(previous, h, m, wp, lp);
    });
    ASSERT_TRUE(previous);
    // "plain" has 5 characters and the new procedure adds 1 to what the old one answers, so 6
    // shows that both ran.
    EXPECT_EQ(win::getWindowTextLength(w), 6);
    win::destroyWindow(w); // before the procedure's captures go
}

} // namespace
