#include "pipeline/StageWorkers.h"

#include "pipeline/RunFlags.h"

#include "services/MessageService.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/MessageQueue.h"
#include "win/ThreadPriority.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <utility>

namespace {

constexpr const wchar_t* kProcessPriorityRefused = L"\nTHREAD_ERROR 1";
constexpr const wchar_t* kPriorityRefused = L"\nTHREAD_ERROR 2";

void showWorkerError() noexcept
{
    try {
        showWarningMessage(WorkerErrorText);
    } catch (...) {
        // Nothing may leave the worker, not even a failed warning box.
    }
}

// The end sleep. It is measured on the window layer's clock, so that tests
// drive it by hand, and it stays a boost interruption point: the clock's
// sleep runs on a helper thread while the worker waits for it on a boost
// condition, which thread::interrupt wakes (thread_interrupted leaves here).
void sleepAfterStage()
{
    const win::ClockTime until = win::clockNow() + std::chrono::milliseconds(WorkerEndDelayMs);
    boost::this_thread::interruption_point();
    boost::mutex lock;
    boost::condition_variable woke;
    bool done = false;
    win::Signal cancel;
    boost::thread sleeper;
    try {
        sleeper = boost::thread([&] {
            win::sleepUntilOrSignal(until, cancel);
            {
                boost::lock_guard<boost::mutex> guard(lock);
                done = true;
            }
            woke.notify_all();
        });
    } catch (const boost::thread_resource_error&) {
        // No thread to spare: the sleep still goes by the layer's clock.
        win::sleepUntil(until);
        return;
    }
    // However the wait ends, the helper is stopped and joined before the
    // values it uses go.
    struct Join {
        win::Signal& cancel;
        boost::thread& sleeper;
        ~Join()
        {
            cancel.set();
            const boost::this_thread::disable_interruption keep;
            sleeper.join();
        }
    } join{cancel, sleeper};
    boost::unique_lock<boost::mutex> guard(lock);
    woke.wait(guard, [&] { return done; });
}

} // namespace

int startStageWorker(boost::thread& slot, std::function<void()> body, int priority, const wchar_t* refusedLine)
{
    // Assigning over a joinable thread would detach it; the runner has joined
    // the previous worker already, so this only waits when it has not.
    if (slot.joinable()) slot.join();
    try {
        slot = boost::thread(std::move(body));
    } catch (const boost::thread_resource_error&) {
        // The system has no thread to give: the stage does not run.
        win::outputDebugString(L"\nWorker not started");
        return ResultFailed;
    }
    if (!win::setThreadPriority(slot.native_handle(), priority)) win::outputDebugString(refusedLine);
    return ResultOk;
}

void runStageWorkerBody(CDivData& work, const StageFunction& stage) noexcept
{
    try {
        stage(work);
    } catch (int) {
        // The stages swallow AbortCode themselves; one that escapes ends the stage quietly.
    } catch (...) {
        showWorkerError();
    }
    try {
        sleepAfterStage();
    } catch (const boost::thread_interrupted&) {
        // Interrupted: the worker ends at once.
    } catch (...) {
    }
}

void collectWorkerBody(CDivData* work)
{
    runStageWorkerBody(*work, [](CDivData& d) { return d.collectObjects(); });
}

void processWorkerBody(CDivData* work)
{
    runStageWorkerBody(*work, [](CDivData& d) { return d.processObjects(); });
}

void outputWorkerBody(CDivData* work)
{
    runStageWorkerBody(*work, [](CDivData& d) { return d.createOutput(); });
}

int startCollectWorker()
{
    CDivData* work = m_CurrentDivData;
    if (!work) return ResultFailed;
    return startStageWorker(work->m_CollectThread, [work] { collectWorkerBody(work); }, win::THREAD_PRIORITY_NORMAL,
                            kPriorityRefused);
}

int startProcessWorker()
{
    CDivData* work = m_CurrentDivData;
    if (!work) return ResultFailed;
    return startStageWorker(work->m_ProcessThread, [work] { processWorkerBody(work); }, win::THREAD_PRIORITY_HIGHEST,
                            kProcessPriorityRefused);
}

int startOutputWorker()
{
    CDivData* work = m_CurrentDivData;
    if (!work) return ResultFailed;
    return startStageWorker(work->m_OutputThread, [work] { outputWorkerBody(work); }, win::THREAD_PRIORITY_HIGHEST,
                            kPriorityRefused);
}
