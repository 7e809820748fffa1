/*
 * Dialogs are run to their end with win::dialogBoxIndirect, and what the run does to its owner,
 * its result and the message queue is checked. The call does not return while the dialog is up, so
 * the checks in between live in the dialog's handler. WmInitDialog comes first. Where more has to
 * happen, the handler posts Step to its own window there, and the dialog's loop delivers it once
 * it runs. The value given to endDialog becomes the result of the call.
 */
#include "TestWindows.h"

#include "win/ModalDialog.h"

#include <gtest/gtest.h>

namespace {

using testwin::makeWindow;
using win::WindowHandle;

constexpr std::uint32_t Step = win::WmUser + 1;
// These are the usual identifiers of the OK and Cancel commands. The tests rely on the numbers, as
// they compare the dialog's result with 1 and 2.
constexpr win::WParam IdOkCommand = 1;
constexpr win::WParam IdCancelCommand = 2;

// The fields not set here, such as the style and the parent, keep the defaults of the request.
win::CreateWindowRequest frame(const wchar_t* caption)
{
    win::CreateWindowRequest request;
    request.text = caption;
    request.width = 200;
    request.height = 100;
    return request;
}

TEST(ModalDialog, TheOwnerIsDisabledForTheRunAndTheResultComesBack)
{
    const auto owner = makeWindow(nullptr, win::WsOverlapped | win::WsVisible);
    // The dialog is given this child as its owner. A child cannot own a window, so the top-level
    // window above it has to be found and disabled instead.
    const auto child = makeWindow(nullptr, win::WsChild, owner, 1);
    std::vector<std::string> steps;
    WindowHandle seen = WindowHandle::None;
    const auto result = win::dialogBoxIndirect(
        frame(L"Settings"), child,
        [&](WindowHandle dialog, std::uint32_t m, win::WParam, win::LParam lp) {
            if (m == win::WmInitDialog) {
                seen = dialog;
                // The last argument of dialogBoxIndirect arrives as the lParam of WmInitDialog.
                EXPECT_EQ(lp, 77);
                EXPECT_EQ(win::getParent(dialog), owner); // owned by the top-level window
                EXPECT_EQ(win::getWindowText(dialog), L"Settings");
                EXPECT_FALSE(win::isWindowEnabled(owner));
                // Posted and not sent: the message waits until the dialog's loop runs, and by then
                // the dialog has been shown, which Step checks.
                win::postMessage(dialog, Step);
                return true;
            }
            if (m == Step) {
                EXPECT_TRUE(win::isWindowVisible(dialog));
                // Ending the dialog does not cut the handler short. It runs on to its return, and
                // dialogBoxIndirect answers 42 after that.
                win::endDialog(dialog, 42);
                steps.push_back("ended");
                return true;
            }
            // False leaves the message to the dialog's default handling.
            return false;
        },
        77);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"ended"}));
    EXPECT_TRUE(win::isWindowEnabled(owner));
    EXPECT_FALSE(win::isWindow(seen));
    // The owner is active again as well as enabled, so the user is back in the window the dialog
    // came from.
    EXPECT_EQ(win::getActiveWindow(), owner);
    // The window is gone by now, so a second end is refused.
    EXPECT_FALSE(win::endDialog(seen, 1));
    // The child goes with its parent and needs no call of its own.
    win::destroyWindow(owner);
}

TEST(ModalDialog, CloseAsksForCancelOnceTheCloseHandlerReturned)
{
    std::vector<std::string> steps;
    const auto result = win::dialogBoxIndirect(frame(L"Progress"), WindowHandle::None,
                                               [&](WindowHandle dialog, std::uint32_t m, win::WParam wp, win::LParam) {
                                                   if (m == win::WmInitDialog) {
                                                       win::postMessage(dialog, Step);
                                                       return true;
                                                   }
                                                   if (m == Step) {
                                                       // The close is sent, so its default handling is over
                                                       // when this line returns. That handling posts the
                                                       // cancel command. If it sent it, "cancel" would come
                                                       // before "close returned".
                                                       win::sendMessage(dialog, win::WmClose);
                                                       steps.push_back("close returned");
                                                       return true;
                                                   }
                                                   // The comparison takes in the whole wParam, so the
                                                   // bits above the identifier have to be zero too.
                                                   if (m == win::WmCommand && wp == IdCancelCommand) {
                                                       steps.push_back("cancel");
                                                       win::endDialog(dialog, static_cast<win::LParam>(wp));
                                                       return true;
                                                   }
                                                   // WmClose ends up here. If the handler claimed it,
                                                   // no cancel would be asked for and the dialog would
                                                   // stay open.
                                                   return false;
                                               });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(steps, (std::vector<std::string>{"close returned", "cancel"}));
}

TEST(ModalDialog, NestedDialogsGiveBackEachOwnerInTurn)
{
    const auto main = makeWindow(nullptr, win::WsOverlapped | win::WsVisible);
    WindowHandle outer = WindowHandle::None;
    // No dialog answers -5, so it would show that the inner call was not reached.
    win::LParam innerResult = -5;
    const auto result = win::dialogBoxIndirect(frame(L"Outer"), main, [&](WindowHandle dialog, std::uint32_t m,
                                                                          win::WParam, win::LParam) {
        if (m == win::WmInitDialog) {
            outer = dialog;
            win::postMessage(dialog, Step);
            return true;
        }
        if (m == Step) {
            // The inner dialog runs its own loop inside the outer handler's Step, so the outer
            // dialog cannot go on until the inner one has ended.
            innerResult = win::dialogBoxIndirect(frame(L"Inner"), dialog,
                                                 [&](WindowHandle inner, std::uint32_t im, win::WParam, win::LParam) {
                                                     if (im == win::WmInitDialog) {
                                                         // Each run disables its own owner: the outer one has
                                                         // disabled main, the inner one the outer dialog.
                                                         // Both are therefore off at this point.
                                                         EXPECT_FALSE(win::isWindowEnabled(outer));
                                                         EXPECT_FALSE(win::isWindowEnabled(main));
                                                         win::postMessage(inner, Step);
                                                         return true;
                                                     }
                                                     // The success of endDialog also serves as the answer
                                                     // that the message was handled.
                                                     if (im == Step)
                                                         return win::endDialog(inner, 7);
                                                     return false;
                                                 });
            // The end of the inner dialog gives back its own owner and no more. The main window
            // has to wait until the outer one ends.
            EXPECT_TRUE(win::isWindowEnabled(outer));
            EXPECT_FALSE(win::isWindowEnabled(main));
            win::endDialog(dialog, IdOkCommand);
            return true;
        }
        return false;
    });
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(win::isWindowEnabled(main));
    win::destroyWindow(main);
}

TEST(ModalDialog, AQuitEndsTheDialogAndReachesTheLoopOutside)
{
    const auto result = win::dialogBoxIndirect(frame(L"Quit"), WindowHandle::None,
                                               [&](WindowHandle, std::uint32_t m, win::WParam, win::LParam) {
                                                   // The handler never ends the dialog, so the quit is
                                                   // what gets out of its loop. No result was set, and
                                                   // the call answers 0.
                                                   if (m == win::WmInitDialog)
                                                       win::postQuitMessage(4);
                                                   return m == win::WmInitDialog;
                                               });
    EXPECT_EQ(result, 0);
    win::Message message;
    // The dialog's loop put the quit back with its code. Taking it here also keeps it from ending
    // a loop in a later test.
    ASSERT_TRUE(win::peekMessage(message));
    EXPECT_EQ(message.message, win::WmQuit);
    EXPECT_EQ(message.wParam, 4u);
}

TEST(ModalDialog, AnOwnerAlreadyDisabledStaysDisabled)
{
    const auto owner = makeWindow(nullptr, win::WsOverlapped | win::WsDisabled);
    const auto result = win::dialogBoxIndirect(frame(L"x"), owner,
                                               [&](WindowHandle dialog, std::uint32_t m, win::WParam, win::LParam) {
                                                   // The test of the message comes first, so endDialog
                                                   // is called for WmInitDialog alone. The dialog is
                                                   // ended before its loop has delivered anything, and
                                                   // the result still has to arrive.
                                                   return m == win::WmInitDialog && win::endDialog(dialog, 3);
                                               });
    EXPECT_EQ(result, 3);
    // The run gives back what it took: it did not disable this owner, so it must not enable it
    // either.
    EXPECT_FALSE(win::isWindowEnabled(owner));
    win::destroyWindow(owner);
}

} // namespace
