#include "DialogScript.h"
#include "TestWindows.h"

#include "win/AtlWindow.h"
#include "win/Controls.h"
#include "win/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testwin::makeWindow;
using testwin::pump;
using win::LParam;
using win::LResult;
using win::WindowHandle;
using win::WParam;

constexpr std::uint32_t Own = win::WmUser + 1;
constexpr std::uint32_t Chained = win::WmUser + 2;
constexpr std::uint32_t Unhandled = win::WmUser + 3;

// A map others chain to.
struct BaseMap {
    std::vector<std::uint32_t> seen;
    bool process(std::uint32_t m, LResult& result)
    {
        if (m != Chained)
            return false;
        seen.push_back(m);
        result = 22;
        return true;
    }
};

class Framed : public win::WindowImpl<Framed, win::WinTraits<win::WsOverlapped | win::WsVisible>> {
public:
    BaseMap base;
    std::vector<std::uint32_t> early;
    std::vector<WindowHandle> finals;

    bool processWindowMessage(WindowHandle, std::uint32_t m, WParam, LParam, LResult& result, std::uint32_t part) override
    {
        if (part != 0)
            return false;
        if (m == win::WmNcCreate || m == win::WmCreate)
            early.push_back(m);
        if (m == Own) {
            result = 11;
            return true;
        }
        return base.process(m, result); // chaining
    }
    void onFinalMessage(WindowHandle w) override
    {
        EXPECT_EQ(handle(), WindowHandle::None);
        finals.push_back(w);
    }
};

TEST(AtlWindow, AWindowImplSeesItsMessagesFromCreationChainsAndEndsWithTheFinalMessage)
{
    Framed framed;
    const auto window = framed.create(WindowHandle::None, {0, 0, 100, 100}, L"Framed");
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_EQ(framed.handle(), window);
    EXPECT_EQ(framed.early, (std::vector<std::uint32_t>{win::WmNcCreate, win::WmCreate}));
    EXPECT_EQ(win::windowStyle(window) & win::WsVisible, win::WsVisible);
    EXPECT_EQ(win::sendMessage(window, Own), 11);
    EXPECT_EQ(win::sendMessage(window, Chained), 22);
    EXPECT_EQ(framed.base.seen, (std::vector<std::uint32_t>{Chained}));
    // Unhandled: the default processing, which keeps the text messages working.
    EXPECT_EQ(win::sendMessage(window, Unhandled), 0);
    EXPECT_EQ(win::getWindowText(window), L"Framed");
    EXPECT_EQ(framed.create(WindowHandle::None, {0, 0, 10, 10}), WindowHandle::None); // one window per object
    win::destroyWindow(window);
    EXPECT_EQ(framed.finals, (std::vector<WindowHandle>{window}));
}

class Sub : public win::WindowImpl<Sub> {
public:
    bool processWindowMessage(WindowHandle, std::uint32_t m, WParam, LParam, LResult& result, std::uint32_t) override
    {
        if (m != Own)
            return false;
        result = 5;
        return true;
    }
};

TEST(AtlWindow, SubclassingKeepsThePreviousProcedureForTheRest)
{
    std::vector<std::uint32_t> original;
    const auto window = makeWindow([&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
        if (m >= win::WmUser) {
            original.push_back(m);
            return 100 + static_cast<LResult>(m - win::WmUser);
        }
        return win::defWindowProc(w, m, wp, lp);
    });
    Sub sub;
    ASSERT_TRUE(sub.subclassWindow(window));
    EXPECT_FALSE(sub.subclassWindow(window));
    EXPECT_EQ(win::sendMessage(window, Own), 5);
    EXPECT_EQ(win::sendMessage(window, Unhandled), 103);
    EXPECT_EQ(sub.defWindowProc(Own, 0, 0), 101);
    EXPECT_EQ(sub.unsubclassWindow(), window);
    EXPECT_EQ(win::sendMessage(window, Own), 101);
    EXPECT_EQ(original, (std::vector<std::uint32_t>{Unhandled, Own, Own}));
    win::destroyWindow(window);
}

class Owner : public win::MessageMap {
public:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen; // message, part
    bool processWindowMessage(WindowHandle, std::uint32_t m, WParam, LParam, LResult& result, std::uint32_t part) override
    {
        if (m < win::WmUser)
            return false;
        seen.emplace_back(m, part);
        if (part == 1 && m == Own) {
            result = 77;
            return true;
        }
        return false;
    }
};

TEST(AtlWindow, AContainedWindowGoesToPartOneOfItsOwnersMap)
{
    Owner owner;
    win::ContainedWindow contained(&owner, 1);
    const auto window = makeWindow([](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
        return m == Unhandled ? 9 : win::defWindowProc(w, m, wp, lp);
    });
    ASSERT_TRUE(contained.subclassWindow(window));
    EXPECT_EQ(win::sendMessage(window, Own), 77);
    EXPECT_EQ(win::sendMessage(window, Unhandled), 9);
    EXPECT_EQ(owner.seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{Own, 1}, {Unhandled, 1}}));
    win::destroyWindow(window);
    EXPECT_EQ(contained.handle(), WindowHandle::None);
}

// A child that answers reflected messages.
class Reflected : public win::WindowImpl<Reflected> {
public:
    std::vector<std::uint32_t> seen;
    bool processWindowMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp, LResult& result,
                              std::uint32_t) override
    {
        if (m == win::OcmBase + win::WmCtlColorStatic) {
            seen.push_back(m);
            result = 0x1234; // a brush
            return true;
        }
        if (m == win::OcmBase + win::WmCommand || m == win::OcmBase + win::WmNotify || m == win::OcmBase + win::WmDrawItem) {
            seen.push_back(m);
            result = m == win::OcmBase + win::WmNotify ? 6 : 1;
            return true;
        }
        return win::defaultReflectionHandler(w, m, wp, lp, result);
    }
};

class Reflecting : public win::WindowImpl<Reflecting, win::WinTraits<win::WsOverlapped | win::WsVisible>> {
public:
    bool processWindowMessage(WindowHandle, std::uint32_t m, WParam wp, LParam lp, LResult& result,
                              std::uint32_t) override
    {
        return win::reflectNotifications(m, wp, lp, result);
    }
};

TEST(AtlWindow, ReflectionSendsNotificationsBackAndTheChildsAnswerIsTheParents)
{
    using namespace win;
    Reflecting parent;
    const auto p = parent.create(WindowHandle::None, {0, 0, 200, 200});
    Reflected child;
    const auto c = child.create(p, {10, 10, 50, 50}, L"", 0, 7);
    ASSERT_NE(c, WindowHandle::None);
    Reflected other; // no handler for WM_CTLCOLOREDIT: the default
    const auto o = other.create(p, {60, 10, 90, 50}, L"", 0, 8);

    EXPECT_EQ(sendMessage(p, WmCtlColorStatic, 0, static_cast<LParam>(c)), 0x1234);
    EXPECT_EQ(sendMessage(p, WmCtlColorEdit, 0, static_cast<LParam>(o)), 0);
    EXPECT_EQ(sendMessage(p, WmCommand, makeWParam(7, BnClicked), static_cast<LParam>(c)), 1);
    NotifyHeader header{c, 7, NmCustomDraw};
    EXPECT_EQ(sendMessage(p, WmNotify, 7, reinterpret_cast<LParam>(&header)), 6);
    DrawItemStruct item;
    item.item = c;
    EXPECT_EQ(sendMessage(p, WmDrawItem, 7, reinterpret_cast<LParam>(&item)), 1);
    // A menu command has no child to go back to.
    EXPECT_EQ(sendMessage(p, WmCommand, makeWParam(40, 0), 0), 0);
    EXPECT_EQ(child.seen, (std::vector<std::uint32_t>{OcmBase + WmCtlColorStatic, OcmBase + WmCommand,
                                                      OcmBase + WmNotify, OcmBase + WmDrawItem}));
    EXPECT_TRUE(other.seen.empty());
    destroyWindow(p);
}

// A push button that draws itself: it skips the system look.
class FlatButton : public win::WindowImpl<FlatButton>, public win::CustomDraw<FlatButton> {
public:
    std::vector<std::uint32_t> stages;
    std::vector<std::uint32_t> states;
    LResult prePaintAnswer = win::CdrfSkipDefault;

    bool processWindowMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp, LResult& result,
                              std::uint32_t) override
    {
        if (processCustomDraw(m, lp, result))
            return true;
        return win::defaultReflectionHandler(w, m, wp, lp, result);
    }
    LResult onPreErase(int, win::CustomDrawInfo* draw)
    {
        stages.push_back(draw->drawStage);
        return win::CdrfNotifyPostErase;
    }
    LResult onPostErase(int, win::CustomDrawInfo* draw)
    {
        stages.push_back(draw->drawStage);
        return win::CdrfDoDefault;
    }
    LResult onPrePaint(int, win::CustomDrawInfo* draw)
    {
        stages.push_back(draw->drawStage);
        states.push_back(draw->itemState);
        return prePaintAnswer;
    }
};

class FlatDialog : public win::DialogImpl<FlatDialog> {
public:
    FlatButton button;
    bool initialised = false;
    int looks = -1;
    bool processWindowMessage(WindowHandle, std::uint32_t m, WParam wp, LParam lp, LResult& result,
                              std::uint32_t) override
    {
        if (m == win::WmInitDialog) {
            initialised = true;
            win::setTimer(handle(), testwin::GuardTimer, static_cast<std::uint32_t>(testwin::Timeout.count()));
            button.subclassWindow(getDlgItem(10));
            win::queueInput(handle(), testwin::Marker);
            result = 1;
            return true;
        }
        if (m == testwin::Marker) {
            // The button paints as an update asks it to, then is clicked.
            win::sendMessage(button.handle(), win::WmPaint);
            looks = win::systemLookPaints(button.handle());
            win::sendMessage(button.handle(), win::BmClick);
            return true;
        }
        if (m == win::WmTimer && wp == testwin::GuardTimer) {
            ADD_FAILURE() << "the dialog did not end";
            endDialog(testwin::TimedOut);
            return true;
        }
        if (m == win::WmCommand && win::loWord(wp) == 10) {
            endDialog(10);
            return true;
        }
        return win::reflectNotifications(m, wp, lp, result);
    }
};

TEST(AtlWindow, ACustomDrawnButtonInADialogGetsItsStagesInOrderAndSkipsTheSystemLook)
{
    using namespace win;
    for (const LResult answer : {CdrfSkipDefault, CdrfDoDefault}) {
        SCOPED_TRACE(answer);
        DialogTemplate t;
        t.cx = 100;
        t.cy = 60;
        t.items = {{L"Button", 10, L"Flat", WsVisible | WsTabStop | BsPushButton, 0, 5, 5, 40, 14}};
        FlatDialog dialog;
        dialog.button.prePaintAnswer = answer;
        const auto result = dialog.doModal(t);
        EXPECT_EQ(dialog.handle(), WindowHandle::None);
        EXPECT_TRUE(dialog.initialised);
        EXPECT_EQ(result, 10);
        // Pre-erase, post-erase (asked for), pre-paint; the reflected answers came back through the dialog.
        EXPECT_EQ(dialog.button.stages, (std::vector<std::uint32_t>{CddsPreErase, CddsPostErase, CddsPrePaint}));
        EXPECT_EQ(dialog.looks, answer == CdrfSkipDefault ? 0 : 1);
        // The focus went to the button, the dialog's first tab stop.
        ASSERT_EQ(dialog.button.states.size(), 1u);
        EXPECT_EQ(dialog.button.states.back(), CdisFocus);
    }
}

TEST(AtlWindow, ControlTraitsAndTheControlWrappers)
{
    using namespace win;
    // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS.
    EXPECT_EQ(ControlWinTraits::style(), 0x56000000u);
    EXPECT_EQ(ControlWinTraits::style(WsTabStop), 0x56010000u);

    registerControlClasses();
    const auto parent = makeWindow(nullptr, WsOverlapped | WsVisible);
    auto make = [&](const wchar_t* cls, std::uint32_t style, int id) {
        CreateWindowRequest request;
        request.className = cls;
        request.style = ControlWinTraits::style(style);
        request.width = 50;
        request.height = 20;
        request.parent = parent;
        request.id = id;
        return createWindow(request);
    };
    const ButtonControl check(make(L"Button", BsAutoCheckBox, 1));
    check.setCheck(static_cast<int>(BstChecked));
    EXPECT_EQ(check.check(), 1);
    check.click();
    EXPECT_EQ(check.check(), 0);
    const EditControl edit(make(L"Edit", EsAutoHScroll, 2));
    ASSERT_TRUE(edit.setText(L"abc"));
    edit.setSel(65535, 65535);
    edit.replaceSel(L"de");
    EXPECT_EQ(edit.text(), L"abcde");
    edit.setSel(0, -1);
    edit.replaceSel(L"x");
    EXPECT_EQ(edit.text(), L"x");
    const StaticControl label(make(L"Static", SsLeft, 3));
    label.setText(L"Label");
    EXPECT_EQ(getWindowText(label.handle()), L"Label");
    destroyWindow(parent);
}

} // namespace
