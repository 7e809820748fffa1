#pragma once
// What the progress dialog tests share: the module loaded as the host loads
// it, a drawing, a recording responder and a run's application context; a
// dialog run on a UI thread of the kit with a spy on its messages, and the
// manual clock moved until the run ends.
#include "ui/DataDialog.h"

#include "kit/DialogKit.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"
#include "services/AppContext.h"

#include "host/Database.h"
#include "host/Editor.h"
#include "win/Brush.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/GdiPlus.h"
#include "win/HostHooks.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace progress_test {

// Live handles of the window layer and the painting library.
struct LiveCounts {
    std::size_t dcs, bitmaps, brushes, fonts, pictures, windows;
    static LiveCounts now()
    {
        return {win::liveDcCount(),   win::liveBitmapCount(),           win::liveBrushCount(),
                win::liveFontCount(), win::gdiplus::liveBitmapCount(), win::liveWindowCount()};
    }
    bool operator==(const LiveCounts&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const LiveCounts& c)
{
    return out << "{dcs " << c.dcs << ", bitmaps " << c.bitmaps << ", brushes " << c.brushes << ", fonts " << c.fonts
               << ", pictures " << c.pictures << ", windows " << c.windows << "}";
}

// What a spy on the dialog saw, written on the dialog's thread.
struct RunLog {
    mutable std::mutex lock;
    std::vector<win::LParam> statuses;
    std::wstring elapsedText;
    win::ColorRef elapsedColor = 0;
    std::wstring statusText; // the status line when the dialog was destroyed
    int destroys = 0;
    std::vector<std::wstring> elapsedTexts;

    std::vector<win::LParam> statusList() const
    {
        std::lock_guard<std::mutex> l(lock);
        return statuses;
    }
};

class ProgressTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_progress_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        ::setenv("APPDATA", appData.c_str(), 1);
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
        previousDb = host::workingDatabase();
        host::setWorkingDatabase(&db);
        win::setResponder(responder);
        win::clearDebugOutput();
        m_TempBlockId = host::ObjectId();
        m_AbortFlag = 0;
        context = std::make_unique<CAppContext>();
    }
    void TearDown() override
    {
        win::setHostHooks({});
        context.reset();
        host::editor().setPickFirst({});
        win::setResponder(nullptr);
        host::setWorkingDatabase(previousDb);
        m_TempBlockId = host::ObjectId();
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
        ::unsetenv("APPDATA");
        std::system(("rm -rf '" + appData + "'").c_str());
    }

    // Spies on the dialog from its first message on: the hook runs on the
    // dialog's thread before its loop, so no posted status is missed.
    void spyOnDialog()
    {
        auto log = runLog;
        auto dialog = &liveDialog;
        win::HostHooks hooks;
        hooks.modalStarted = [log, dialog](win::WindowHandle d) {
            auto previous = std::make_shared<win::WindowProc>();
            *previous = win::setWindowProc(d, [log, dialog, previous](win::WindowHandle w, std::uint32_t m,
                                                                      win::WParam wp, win::LParam lp) {
                if (m == WM_PROGRESS_STATUS) {
                    std::lock_guard<std::mutex> l(log->lock);
                    log->statuses.push_back(lp);
                }
                if (m == win::WmDestroy) {
                    std::lock_guard<std::mutex> l(log->lock);
                    ++log->destroys;
                    log->statusText = win::getWindowText(win::getDlgItem(w, 1092));
                }
                const win::LResult r = win::callWindowProc(*previous, w, m, wp, lp);
                if (m == WM_PROGRESS_ELAPSED) {
                    std::lock_guard<std::mutex> l(log->lock);
                    log->elapsedText = win::getWindowText(win::getDlgItem(w, 1093));
                    log->elapsedTexts.push_back(log->elapsedText);
                    if (CDataDialog* p = dialog->load()) log->elapsedColor = p->elapsedColor();
                }
                return r;
            });
        };
        win::setHostHooks(hooks);
    }

    // Starts the dialog on a UI thread; work() runs on that thread before it
    // (a work object for the real stages is made there, as the command makes it).
    void startDialog(StageTable stages, bool withWork)
    {
        spyOnDialog();
        ui = std::make_unique<winkit::UiThread>([this, stages, withWork] {
            std::unique_ptr<CDivData> work;
            if (withWork) work = std::make_unique<CDivData>();
            {
                CDataDialog dialog(stages);
                liveDialog = &dialog;
                result = dialog.doModal();
                endTime = win::clockNow();
                liveDialog = nullptr;
            }
            work.reset();
            finished = true;
        });
    }

    // Moves the manual clock in small steps until the run has ended; it
    // moves only while a thread of the run sleeps on it, so that time does
    // not run on while the threads work.
    void driveToEnd(win::ManualClock& clock)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
            if (!clock.waitForSleepers(1, std::chrono::milliseconds(20))) continue;
            ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5))) << ui->dump();
        }
        ASSERT_TRUE(finished.load()) << ui->dump();
        ASSERT_TRUE(ui->finish());
    }

    // Moves the clock by the duration in 5 ms steps, each once that many threads sleep on it.
    static void advanceWhileSleeping(win::ManualClock& clock, std::chrono::milliseconds total, std::size_t sleepers = 1)
    {
        for (auto done = std::chrono::milliseconds(0); done < total; done += std::chrono::milliseconds(5)) {
            ASSERT_TRUE(clock.waitForSleepers(sleepers, winkit::DefaultTimeout));
            ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5)));
        }
    }

    static double ms(win::ClockDuration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    host::Database db;
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    std::unique_ptr<CAppContext> context;
    std::shared_ptr<RunLog> runLog = std::make_shared<RunLog>();
    std::atomic<CDataDialog*> liveDialog{nullptr};
    std::unique_ptr<winkit::UiThread> ui;
    std::atomic<bool> finished{false};
    win::LParam result = -100;
    win::ClockTime endTime{};
    std::string appData;

private:
    host::Database* previousDb = nullptr;
};

} // namespace progress_test
