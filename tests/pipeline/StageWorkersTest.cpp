#include "pipeline/StageWorkers.h"

#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "win/Clock.h"
#include "win/ThreadPriority.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A one-shot signal with a time-out that fails the test.
class Latch {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_open; });
    }
    bool isOpen()
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

class StageWorkersTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        m_AbortFlag = 0;
    }
    void TearDown() override
    {
        for (boost::thread* t : {&slot, &work.m_CollectThread, &work.m_ProcessThread, &work.m_OutputThread})
            if (t->joinable()) t->join();
        PipelineTest::TearDown();
    }
    bool debugHas(const std::wstring& line) const { return win::debugOutput().find(line) != std::wstring::npos; }

    CDivData work;
    boost::thread slot;
};

TEST_F(StageWorkersTest, TheStageRunsOnTheWorkerAndTheStarterDoesNotWait)
{
    Latch entered, release;
    std::thread::id stageThread;
    CDivData* seen = nullptr;
    const auto body = [&] {
        runStageWorkerBody(work, [&](CDivData& d) {
            stageThread = std::this_thread::get_id();
            seen = &d;
            entered.open();
            release.wait();
            return ResultOk;
        });
    };
    ASSERT_EQ(startStageWorker(slot, body, win::THREAD_PRIORITY_NORMAL, L"\nREFUSED"), ResultOk);
    ASSERT_TRUE(entered.wait());
    EXPECT_TRUE(slot.joinable());
    EXPECT_FALSE(release.isOpen()); // the starter came back while the stage still runs
    release.open();
    slot.join();
    EXPECT_NE(stageThread, std::this_thread::get_id());
    EXPECT_EQ(seen, &work);
    EXPECT_FALSE(debugHas(L"\nREFUSED"));
}

TEST_F(StageWorkersTest, TheWorkerRunsAtTheGivenPriority)
{
    Latch entered, release;
    const auto body = [&] {
        runStageWorkerBody(work, [&](CDivData&) {
            entered.open();
            release.wait();
            return ResultOk;
        });
    };
    ASSERT_EQ(startStageWorker(slot, body, win::THREAD_PRIORITY_LOWEST, L"\nREFUSED"), ResultOk);
    ASSERT_TRUE(entered.wait());
    EXPECT_EQ(win::getThreadPriority(slot.native_handle()), win::THREAD_PRIORITY_LOWEST);
    release.open();
    slot.join();
    EXPECT_FALSE(debugHas(L"\nREFUSED"));
}

TEST_F(StageWorkersTest, ARefusedPriorityWritesItsLineAndTheStageStillRuns)
{
    win::ScopedThreadPriorityFailure refuse;
    bool ran = false;
    ASSERT_EQ(startStageWorker(slot, [&] { runStageWorkerBody(work, [&](CDivData&) { ran = true; return ResultOk; }); },
                               win::THREAD_PRIORITY_HIGHEST, L"\nTHREAD_ERROR 1"),
              ResultOk);
    slot.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(debugHas(L"\nTHREAD_ERROR 1"));
}

TEST_F(StageWorkersTest, TheWorkerStaysAHundredMillisecondsAfterItsStage)
{
    std::chrono::steady_clock::time_point stageEnd;
    ASSERT_EQ(startStageWorker(slot,
                               [&] {
                                   runStageWorkerBody(work, [&](CDivData&) {
                                       stageEnd = std::chrono::steady_clock::now();
                                       return ResultOk;
                                   });
                               },
                               win::THREAD_PRIORITY_NORMAL, L""),
              ResultOk);
    slot.join();
    EXPECT_GE(std::chrono::steady_clock::now() - stageEnd, std::chrono::milliseconds(WorkerEndDelayMs));
}

TEST_F(StageWorkersTest, AnInterruptEndsTheWaitAtOnce)
{
    Latch stageDone;
    std::chrono::steady_clock::time_point stageEnd;
    ASSERT_EQ(startStageWorker(slot,
                               [&] {
                                   runStageWorkerBody(work, [&](CDivData&) {
                                       stageEnd = std::chrono::steady_clock::now();
                                       stageDone.open();
                                       return ResultOk;
                                   });
                               },
                               win::THREAD_PRIORITY_NORMAL, L""),
              ResultOk);
    ASSERT_TRUE(stageDone.wait());
    slot.interrupt();
    slot.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stageEnd, std::chrono::milliseconds(WorkerEndDelayMs));
    EXPECT_TRUE(warnings().empty());
}

// The end sleep goes by the window layer's clock: on a manual clock the
// worker stays until the clock has moved 100 ms past the stage's end, however
// long that takes in real time.
TEST_F(StageWorkersTest, TheEndSleepGoesByTheWindowLayersClock)
{
    win::ScopedManualClock clock;
    Latch stageDone;
    win::ClockTime stageEnd{};
    ASSERT_EQ(startStageWorker(slot,
                               [&] {
                                   runStageWorkerBody(work, [&](CDivData&) {
                                       stageEnd = win::clockNow();
                                       stageDone.open();
                                       return ResultOk;
                                   });
                               },
                               win::THREAD_PRIORITY_NORMAL, L""),
              ResultOk);
    ASSERT_TRUE(stageDone.wait());
    ASSERT_TRUE(clock->waitForSleepers(1));
    ASSERT_TRUE(clock->advance(std::chrono::milliseconds(WorkerEndDelayMs - 1)));
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_FALSE(slot.try_join_for(boost::chrono::milliseconds(0)));
    ASSERT_TRUE(clock->advance(std::chrono::milliseconds(1)));
    ASSERT_TRUE(slot.try_join_for(boost::chrono::seconds(10)));
    EXPECT_EQ(clock->now() - stageEnd, std::chrono::milliseconds(WorkerEndDelayMs));
    EXPECT_EQ(clock->sleepers(), 0u);
    EXPECT_TRUE(warnings().empty());
}

// An interrupt during the sleep ends it although the manual clock never moves.
TEST_F(StageWorkersTest, AnInterruptEndsTheSleepOnAManualClock)
{
    win::ScopedManualClock clock;
    const win::ClockTime start = clock->now();
    ASSERT_EQ(startStageWorker(slot, [&] { runStageWorkerBody(work, [](CDivData&) { return ResultOk; }); },
                               win::THREAD_PRIORITY_NORMAL, L""),
              ResultOk);
    ASSERT_TRUE(clock->waitForSleepers(1));
    slot.interrupt();
    ASSERT_TRUE(slot.try_join_for(boost::chrono::seconds(10)));
    EXPECT_EQ(clock->now(), start);
    EXPECT_EQ(clock->sleepers(), 0u); // the clock's sleep was given up with the worker
    EXPECT_TRUE(warnings().empty());
}

// No exception leaves a worker: the integer code ends the stage quietly,
// anything else after one fixed warning.
TEST_F(StageWorkersTest, NoExceptionLeavesAWorker)
{
    struct Case {
        const char* name;
        std::function<int(CDivData&)> stage;
        std::vector<std::wstring> warnings;
    };
    const Case cases[] = {
        {"abort code", [](CDivData&) -> int { throw static_cast<int>(AbortCode); }, {}},
        {"library error", [](CDivData&) -> int { throw std::runtime_error("boom"); }, {WorkerErrorText}},
        {"allocation", [](CDivData&) -> int { throw std::bad_alloc(); }, {WorkerErrorText}},
        {"anything", [](CDivData&) -> int { throw 2.5; }, {WorkerErrorText}},
    };
    for (const Case& c : cases) {
        const std::size_t before = warnings().size();
        ASSERT_EQ(startStageWorker(slot, [&] { runStageWorkerBody(work, c.stage); }, win::THREAD_PRIORITY_NORMAL, L""),
                  ResultOk);
        slot.join();
        const std::vector<std::wstring> all = warnings();
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.warnings)
            << c.name;
    }
}

TEST_F(StageWorkersTest, AStillRunningWorkerInTheSlotIsJoinedNeverDetached)
{
    Latch release;
    bool firstEnded = false;
    ASSERT_EQ(startStageWorker(slot,
                               [&] {
                                   runStageWorkerBody(work, [&](CDivData&) {
                                       release.wait();
                                       return ResultOk;
                                   });
                                   firstEnded = true;
                               },
                               win::THREAD_PRIORITY_NORMAL, L""),
              ResultOk);
    std::thread releaser([&] { release.open(); });
    ASSERT_EQ(startStageWorker(slot, [] {}, win::THREAD_PRIORITY_NORMAL, L""), ResultOk);
    EXPECT_TRUE(firstEnded); // the second start waited for the first worker to end
    slot.join();
    releaser.join();
}

// The three starters on an empty run: each stage finds nothing to do.
TEST_F(StageWorkersTest, EachStarterFillsItsOwnThreadField)
{
    ASSERT_EQ(m_CurrentDivData, &work);
    ASSERT_EQ(startCollectWorker(), ResultOk);
    ASSERT_TRUE(work.m_CollectThread.joinable());
    work.m_CollectThread.join();
    EXPECT_EQ(m_StageFlag.load(), 0);

    ASSERT_EQ(startProcessWorker(), ResultOk);
    ASSERT_TRUE(work.m_ProcessThread.joinable());
    work.m_ProcessThread.join();
    EXPECT_EQ(m_StageFlag.load(), 0);

    ASSERT_EQ(startOutputWorker(), ResultOk);
    ASSERT_TRUE(work.m_OutputThread.joinable());
    work.m_OutputThread.join();
    EXPECT_FALSE(work.m_CollectThread.joinable() || work.m_ProcessThread.joinable() || work.m_OutputThread.joinable());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(StageWorkersTest, ARefusedPriorityNamesTheStage)
{
    win::ScopedThreadPriorityFailure refuse;
    struct Case {
        int (*start)();
        boost::thread CDivData::*thread;
        const wchar_t* line;
    };
    const Case cases[] = {
        {startCollectWorker, &CDivData::m_CollectThread, L"\nTHREAD_ERROR 2"},
        {startProcessWorker, &CDivData::m_ProcessThread, L"\nTHREAD_ERROR 1"},
        {startOutputWorker, &CDivData::m_OutputThread, L"\nTHREAD_ERROR 2"},
    };
    for (const Case& c : cases) {
        win::clearDebugOutput();
        ASSERT_EQ(c.start(), ResultOk);
        (work.*c.thread).join();
        EXPECT_EQ(win::debugOutput().find(L"\nTHREAD_ERROR"), win::debugOutput().find(c.line));
        EXPECT_TRUE(debugHas(c.line));
    }
}

TEST_F(StageWorkersTest, WithoutAWorkObjectNothingStarts)
{
    CDivData* const current = m_CurrentDivData;
    m_CurrentDivData = nullptr;
    EXPECT_EQ(startCollectWorker(), ResultFailed);
    EXPECT_EQ(startProcessWorker(), ResultFailed);
    EXPECT_EQ(startOutputWorker(), ResultFailed);
    m_CurrentDivData = current;
    EXPECT_FALSE(work.m_CollectThread.joinable() || work.m_ProcessThread.joinable() || work.m_OutputThread.joinable());
}

} // namespace
