// Cancel and close with stand-in stages: one that runs until the abort flag
// is raised, one that shows a warning box while Esc is pressed, one whose
// starter throws.
#include "ProgressFixture.h"

#include "services/MessageService.h"

#include <thread>

namespace {

using namespace progress_test;

// Collection finds objects at once; processing runs body; output is counted.
struct StandIns {
    std::shared_ptr<std::atomic<int>> outputs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<win::Signal> processing = std::make_shared<win::Signal>();

    StageTable table(std::function<void()> body) const
    {
        StageTable t;
        t.collect = {[] {
                         m_StageFlag = 1;
                         return ResultOk;
                     },
                     {}};
        t.process = {[processing = processing, body] {
                         processing->set();
                         body();
                         return ResultOk; // leaves the stage flag at 1, as a cancelled stage does
                     },
                     {}};
        t.output = {[outputs = outputs] {
                        ++*outputs;
                        return ResultOk;
                    },
                    {}};
        return t;
    }
};

// A stage's own test of the flag, as the engine's loops make it.
void runUntilAborted()
{
    while (m_AbortFlag.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::size_t count(const std::wstring& text, const std::wstring& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class DataDialogCancel : public ProgressTest {};

struct StopCase {
    const char* name;
    bool closeBox;
};

TEST_F(DataDialogCancel, EscAndTheCloseBoxStopTheRunningStageAndGive333)
{
    for (const StopCase c : {StopCase{"Esc", false}, StopCase{"close box", true}}) {
        SCOPED_TRACE(c.name);
        runLog = std::make_shared<RunLog>();
        finished = false;
        m_AbortFlag = 0;
        win::clearDebugOutput();
        win::ScopedManualClock clock;
        const LiveCounts live = LiveCounts::now();
        StandIns stages;
        startDialog(stages.table(runUntilAborted), false);
        const win::WindowHandle dialog = ui->waitForWindow(winkit::WindowMatch::byTemplate(206));
        ASSERT_NE(dialog, win::WindowHandle::None);
        ASSERT_TRUE(stages.processing->wait(std::chrono::seconds(5)));
        // Let the elapsed line move on before the stop (both display threads on the clock).
        advanceWhileSleeping(clock.clock(), std::chrono::milliseconds(100), 2);
        ASSERT_TRUE(c.closeBox ? ui->closeBox(dialog) : ui->escape());
        ASSERT_TRUE(ui->sync());
        driveToEnd(clock.clock());

        EXPECT_EQ(result, DialogCancelled);
        EXPECT_EQ(stages.outputs->load(), 0);
        EXPECT_EQ(runLog->statusList(), (std::vector<win::LParam>{115, 120}));
        EXPECT_EQ(runLog->statusText, getText(120));
        EXPECT_EQ(runLog->elapsedColor, ElapsedRunningColor);
        ASSERT_FALSE(runLog->elapsedTexts.empty());
        EXPECT_EQ(runLog->elapsedText, runLog->elapsedTexts.back());
        EXPECT_NE(runLog->elapsedText, getText(150) + L" 00:00.00"); // it had moved on
        EXPECT_EQ(runLog->destroys, 1);
        const std::wstring debug = win::debugOutput();
        // The runner's own WM_CLOSE may still be queued when the dialog ends.
        if (c.closeBox) {
            EXPECT_GE(count(debug, L"--D OnClose---"), 1u);
        }
        EXPECT_LE(count(debug, L"--D OnClose---"), c.closeBox ? 2u : 1u);
        EXPECT_EQ(count(debug, L"--D OnDestroy---"), 1u);
        EXPECT_EQ(LiveCounts::now(), live);
        ui.reset();
    }
}

// Esc after the runner has lowered its flag: no abort, but the dialog still
// waits for the runner. A second Esc and the runner's WM_CLOSE during that
// wait change nothing: one end, with 2.
TEST_F(DataDialogCancel, EscAfterTheRunnerLoweredItsFlagWaitsForItAndGivesTwo)
{
    win::ScopedManualClock clock;
    const LiveCounts live = LiveCounts::now();
    StageTable stages;
    stages.collect = {[] {
                          m_StageFlag = 0;
                          return ResultOk;
                      },
                      {}};
    startDialog(stages, false);
    ASSERT_NE(ui->waitForWindow(winkit::WindowMatch::byTemplate(206)), win::WindowHandle::None);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (liveDialog.load() && liveDialog.load()->running() && std::chrono::steady_clock::now() < deadline) {
        if (clock->waitForSleepers(1, std::chrono::milliseconds(20))) {
            ASSERT_TRUE(clock->advance(std::chrono::milliseconds(5)));
        }
    }
    ASSERT_NE(liveDialog.load(), nullptr);
    ASSERT_FALSE(liveDialog.load()->running());
    // The runner now waits for the display threads, which wait on the clock.
    ASSERT_TRUE(ui->escape());
    ASSERT_TRUE(ui->escape());
    ASSERT_TRUE(ui->sync()); // the dialog's thread dispatches while it waits
    EXPECT_FALSE(finished.load());
    driveToEnd(clock.clock());
    EXPECT_EQ(result, DialogDone);
    EXPECT_EQ(m_AbortFlag.load(), 0);
    EXPECT_EQ(runLog->destroys, 1);
    EXPECT_EQ(runLog->elapsedColor, ElapsedDoneColor);
    EXPECT_EQ(LiveCounts::now(), live);
}

// A stage that shows a warning box while the user presses Esc: the dialog's
// thread keeps dispatching while it waits, so the box is answered and the run ends.
TEST_F(DataDialogCancel, AWarningBoxOfAStageDuringTheWaitCannotDeadlockTheRun)
{
    win::ScopedManualClock clock;
    const LiveCounts live = LiveCounts::now();
    responder->answerMessageBox(win::HoldOpen);
    StandIns stages;
    startDialog(stages.table([] { showWarningMessage(L"Stand-in warning"); }), false);
    ASSERT_NE(ui->waitForWindow(winkit::WindowMatch::byTemplate(206)), win::WindowHandle::None);
    ASSERT_TRUE(responder->waitForMessageBoxes(1, winkit::DefaultTimeout));
    ASSERT_TRUE(ui->escape());
    ASSERT_TRUE(ui->sync());
    ASSERT_TRUE(winkit::answerBox(win::IdOk));
    driveToEnd(clock.clock());
    EXPECT_EQ(result, DialogCancelled);
    EXPECT_EQ(stages.outputs->load(), 0);
    ASSERT_EQ(responder->messageBoxes().size(), 1u);
    EXPECT_EQ(responder->messageBoxes()[0].text, L"Stand-in warning");
    EXPECT_EQ(LiveCounts::now(), live);
}

// A starter that throws or cannot start its worker: the runner warns, skips
// the later stages (the stage flag left from before says nothing of this
// run) and the dialog still closes.
TEST_F(DataDialogCancel, AStageThatCannotStartIsToldAndTheDialogStillCloses)
{
    struct Case {
        const char* name;
        std::function<int()> start;
    };
    const Case cases[] = {
        {"throws", []() -> int { throw std::runtime_error("no thread"); }},
        {"fails", [] { return ResultFailed; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runLog = std::make_shared<RunLog>();
        finished = false;
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        win::ScopedManualClock clock;
        const LiveCounts live = LiveCounts::now();
        m_StageFlag = 2; // as an earlier run left it
        StageTable stages;
        auto laterStages = std::make_shared<std::atomic<int>>(0);
        stages.collect = {c.start, {}};
        stages.process = {[laterStages] { return ++*laterStages, ResultOk; }, {}};
        stages.output = {[laterStages] { return ++*laterStages, ResultOk; }, {}};
        startDialog(stages, false);
        driveToEnd(clock.clock());
        EXPECT_EQ(result, DialogDone);
        EXPECT_EQ(laterStages->load(), 0);
        EXPECT_EQ(runLog->statusList(), (std::vector<win::LParam>{115}));
        ASSERT_EQ(responder->messageBoxes().size(), 1u);
        EXPECT_EQ(responder->messageBoxes()[0].text, RunnerErrorText);
        EXPECT_EQ(LiveCounts::now(), live);
        ui.reset();
    }
}

} // namespace
