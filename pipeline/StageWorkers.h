#pragma once
// The stage workers: each stage of a run (collection, processing, output)
// runs on a thread of its own, started by the stage runner one at a time
// and joined by it before the next one starts. The runner learns what a
// stage found from m_StageFlag, never from the stage's result code.
//
// A worker body runs its stage, then sleeps 100 ms on the window layer's
// clock (win/Clock.h: the steady clock, or a test's manual clock) and ends;
// boost::thread::interrupt ends the sleep at once. No exception leaves a worker: AbortCode is
// caught by the stages themselves, anything else by the body's catch-all,
// which shows "Worker Error #1300" and ends the stage.
#include "pipeline/DivData.h"

#include <functional>

// Start one worker for the work object behind m_CurrentDivData and store it
// in m_CollectThread, m_ProcessThread or m_OutputThread; none waits for its
// worker. Collection runs at normal priority, processing and output at the
// highest normal priority; a refused priority writes "\nTHREAD_ERROR 2"
// (collection, output) or "\nTHREAD_ERROR 1" (processing) to the debugger
// output and the worker runs at the default priority. ResultOk; ResultFailed,
// with no thread started, when there is no current work object or the
// system cannot start a thread.
int startCollectWorker();
int startProcessWorker();
int startOutputWorker();

// The thread bodies: the stage (collectObjects, processObjects,
// createOutput), then the sleep.
void collectWorkerBody(CDivData* work);
void processWorkerBody(CDivData* work);
void outputWorkerBody(CDivData* work);

// What the three starters share: a thread running body, moved into slot
// and set to the priority (win/ThreadPriority.h); refusedLine is written
// when the priority is refused. A thread still held by slot is joined
// first, so that no worker is ever detached. ResultOk; ResultFailed, with
// "\nWorker not started" on the debugger output and slot empty, when the
// system cannot start a thread.
int startStageWorker(boost::thread& slot, std::function<void()> body, int priority, const wchar_t* refusedLine);
// What the three bodies share: the stage under the catch-all, then the
// 100 ms interruptible sleep on the window layer's clock.
using StageFunction = std::function<int(CDivData&)>;
void runStageWorkerBody(CDivData& work, const StageFunction& stage) noexcept;

// The warning a worker's catch-all shows.
inline constexpr const wchar_t* WorkerErrorText = L"Worker Error #1300";
// How long a worker stays after its stage, in milliseconds.
inline constexpr int WorkerEndDelayMs = 100;
