#pragma once
// Runs a modal dialog from a template through a script: each step runs once
// the input the step before queued has been handled, since a marker queued
// behind that input starts it. A dialog still open after the time-out ends
// with TimedOut, failing the test.
#include "TestWindows.h"

#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/MessageQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testwin {

inline constexpr std::uint32_t Marker = win::WmUser + 77;
inline constexpr std::uintptr_t GuardTimer = 0x5AFE;
inline constexpr win::LParam TimedOut = -99;
inline constexpr win::LParam ScriptEnded = 999;

using Step = std::function<void(win::WindowHandle dialog)>;

struct ScriptOptions {
    // Runs before the script's own handling; nonzero handles the message.
    win::DialogProc procedure;
    // Commands whose id ends the dialog with that id.
    std::vector<int> endingIds{1, 2, 10};
    win::WindowHandle owner = win::WindowHandle::None;
    // WM_INITDIALOG's answer: true gives the focus to the first tab stop.
    bool initialFocus = true;
    // Given WM_INITDIALOG's wParam.
    std::function<void(win::WindowHandle)> seeFirstItem;
};

inline win::LParam runScript(const win::DialogTemplate& dialog, std::vector<Step> steps, ScriptOptions options = {})
{
    return win::dialogBoxIndirectParam(
        dialog, options.owner,
        [&](win::WindowHandle d, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            if (options.procedure)
                if (const auto r = options.procedure(d, m, wp, lp))
                    return r;
            switch (m) {
            case win::WmInitDialog:
                win::setTimer(d, GuardTimer, static_cast<std::uint32_t>(Timeout.count()));
                win::queueInput(d, Marker, 0);
                if (options.seeFirstItem)
                    options.seeFirstItem(static_cast<win::WindowHandle>(wp));
                return options.initialFocus ? 1 : 0;
            case Marker:
                if (wp < steps.size()) {
                    steps[wp](d);
                    win::queueInput(d, Marker, wp + 1);
                } else
                    win::endDialog(d, ScriptEnded);
                return 1;
            case win::WmTimer:
                if (wp == GuardTimer) {
                    ADD_FAILURE() << "the dialog script timed out";
                    win::endDialog(d, TimedOut);
                }
                return 1;
            case win::WmCommand:
                for (int id : options.endingIds)
                    if (static_cast<int>(win::loWord(wp)) == id && win::hiWord(wp) == win::BnClicked) {
                        win::endDialog(d, id);
                        return 1;
                    }
                return 0;
            default:
                return 0;
            }
        });
}

// Centre of a window in screen coordinates.
inline win::Point centreOf(win::WindowHandle window)
{
    const auto r = win::getWindowRect(window).value_or(win::Rect{});
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace testwin
