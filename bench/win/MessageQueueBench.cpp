// Messages between two threads: posting and dispatching a batch, and the
// round trip of a cross-thread send. Each must stay well under 20 us a
// message (the progress dialog posts every 25 ms).
#include "win/MessageQueue.h"
#include "win/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

// Drives a window on a second thread from the benchmark's thread. Work is the message being
// measured: posted in batches, with a signal in lParam on the last one, or sent with the reply fed
// into the next send. Stop ends the receiver's loop and is posted by its destructor. The receiver
// reports ready only when its window can answer, so a benchmark may post as soon as the
// constructor is done.
constexpr std::uint32_t Work = win::WmUser + 1;
constexpr std::uint32_t Stop = win::WmUser + 2;
constexpr int Batch = 100000;

// A window on its own thread running a message loop.
class Receiver {
public:
    Receiver()
        : thread_([this] {
              // The window is created on this thread because its messages go to the thread that
              // created it, and that thread runs the loop.
              static const bool registered = win::registerClass({L"KestravaBenchWindow", nullptr});
              (void)registered;
              win::CreateWindowRequest request;
              request.className = L"KestravaBenchWindow";
              window_ = win::createWindow(request);
              win::setWindowProc(window_, [this](win::WindowHandle h, std::uint32_t m, win::WParam wp,
                                                 win::LParam lp) -> win::LResult {
                  if (m == Work) {
                      ++handled_;
                      // The pointer leads to a signal on the poster's stack, which stays valid
                      // while the poster waits for it.
                      if (lp != 0)
                          reinterpret_cast<win::Signal*>(lp)->set();
                      return static_cast<win::LResult>(wp + 1);
                  }
                  // Handled on the window's own thread, which is the one that may destroy it and
                  // whose loop the quit message ends.
                  if (m == Stop) {
                      win::destroyWindow(h);
                      win::postQuitMessage(0);
                      return 0;
                  }
                  return win::defWindowProc(h, m, wp, lp);
              });
              // Comes after the procedure is installed; a message handled earlier would reach the
              // default procedure and be lost.
              ready_.set();
              win::runMessageLoop();
          })
    {
        ready_.wait(std::chrono::seconds(10));
    }
    ~Receiver()
    {
        win::postMessage(window_, Stop);
        thread_.finished().wait(std::chrono::seconds(10));
    }
    win::WindowHandle window() const { return window_; }

private:
    // Written on the receiver's thread and read on the benchmark's, hence atomic.
    std::atomic<win::WindowHandle> window_{win::WindowHandle::None};
    std::atomic<long> handled_{0};
    win::Signal ready_;
    // Declared last: the thread starts in the constructor and uses the members above, which must
    // exist by then.
    win::Thread thread_;
};

void postAndDispatch(benchmark::State& state)
{
    Receiver receiver;
    for (auto _ : state) {
        win::Signal done;
        // Posts Batch - 1 = 99,999 messages; the one after the loop makes 100,000. Posted messages
        // arrive in order, so its signal means the whole batch was dispatched.
        for (int i = 0; i + 1 < Batch; ++i)
            win::postMessage(receiver.window(), Work, static_cast<win::WParam>(i));
        win::postMessage(receiver.window(), Work, 0, reinterpret_cast<win::LParam>(&done));
        if (!done.wait(std::chrono::seconds(60)))
            state.SkipWithError("the receiver did not dispatch the batch");
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    // The rate is messages per second over all iterations, and the inversion turns it into seconds
    // per message: a batch in 0.05 s gives 0.5 microseconds.
    state.counters["time_per_message"] =
        benchmark::Counter(Batch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Real time is used because the dispatching happens on the other thread, which this thread's CPU
// time would leave out.
BENCHMARK(postAndDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void crossThreadSend(benchmark::State& state)
{
    Receiver receiver;
    win::WParam value = 0;
    // Each reply is the value plus one and becomes the next argument, so after 5 sends the value
    // is 5.
    for (auto _ : state)
        value = static_cast<win::WParam>(win::sendMessage(receiver.window(), Work, value));
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
    state.counters["time_per_message"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(crossThreadSend)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
