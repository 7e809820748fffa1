#include "pipeline/StageWorkers.h"

#include "pipeline/RunFlags.h"

#include "services/MessageService.h"
#include "win/DebugOutput.h"
#include "win/ThreadPriority.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/exceptions.hpp>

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
        boost::this_thread::sleep_until(boost::chrono::steady_clock::now() +
                                        boost::chrono::milliseconds(WorkerEndDelayMs));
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
