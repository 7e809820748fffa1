// The progress dialog's paints at its own size (template 206): the frame
// paint the animation asks for every 25 ms, and the erase. Both run on the
// dialog's thread inside its modal loop, with the stage runner held in its
// first stage; each must stay well under 1 ms.
#include "ui/DataDialog.h"

#include "pipeline/RunFlags.h"
#include "services/AppContext.h"

#include "win/ModuleAttach.h"
#include "win/Paint.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Times the two paints from within a real modal run of the dialog. The dialog posts itself this
// message once its initialisation is handled; the handler runs the whole benchmark loop, then
// releases the held stage and posts the close that lets doModal return. The signal is shared
// between the stage function, which waits on it, and the dialog, which sets it.
constexpr std::uint32_t RunBenchmark = win::WmUser + 50;

enum class Paint { Frame, Erase };

class BenchDialog : public CDataDialog {
public:
    BenchDialog(StageTable stages, benchmark::State& state, Paint paint, std::shared_ptr<win::Signal> release)
        : CDataDialog(std::move(stages)), state_(state), paint_(paint), release_(std::move(release))
    {
    }
    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override
    {
        // Only map part 0 is intercepted; messages for other parts go to the base class unchanged.
        if (mapPart == 0 && message == RunBenchmark) {
            run();
            return true;
        }
        const bool handled = CDataDialog::processWindowMessage(window, message, wParam, lParam, result, mapPart);
        // Comes after the base class call, so the controls and state made there exist before the
        // loop starts.
        if (mapPart == 0 && message == win::WmInitDialog) win::postMessage(window, RunBenchmark);
        return handled;
    }

private:
    void run()
    {
        const win::DcHandle dc = win::getDC(handle());
        for (auto _ : state_) {
            if (paint_ == Paint::Frame) drawFrame();
            else eraseBackground(dc);
        }
        win::releaseDC(handle(), dc);
        // Set before the close is posted; otherwise the stage would go on waiting, up to its limit
        // of 600 seconds.
        release_->set();
        win::postMessage(handle(), win::WmClose);
    }
    benchmark::State& state_;
    Paint paint_;
    std::shared_ptr<win::Signal> release_;
};

void runDialog(benchmark::State& state, Paint paint)
{
    // Attaches the module once per process. APPDATA is set first, so that code reading it from
    // then on gets a folder of this process, not the user's own.
    static const bool attached = [] {
        static std::string appData = "/tmp/kestrava_bench_appdata_" + std::to_string(::getpid());
        ::setenv("APPDATA", appData.c_str(), 1);
        return DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr);
    }();
    if (!attached) {
        state.SkipWithError("module not attached");
        return;
    }
    CAppContext context;
    // The flag is global and outlives a run, so each run sets it afresh.
    m_AbortFlag = 0;
    auto release = std::make_shared<win::Signal>();
    StageTable stages;
    stages.collect = {[release] {
                          // The lambda holds its own share of the signal, so the signal lives as
                          // long as either user. Flag 0 asks for neither later stage: the pipeline
                          // benchmark runs those on 1 and 2.
                          m_StageFlag = 0;
                          release->wait(std::chrono::seconds(600));
                          return ResultOk;
                      },
                      {}};
    BenchDialog dialog(stages, state, paint, release);
    // A negative result means the benchmark loop never ran, so it is reported as an error.
    if (dialog.doModal() < 0) state.SkipWithError("the dialog could not be made");
}

void BM_ProgressDrawFrame(benchmark::State& state) { runDialog(state, Paint::Frame); }
void BM_ProgressErase(benchmark::State& state) { runDialog(state, Paint::Erase); }

BENCHMARK(BM_ProgressDrawFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressErase)->Unit(benchmark::kMicrosecond);

} // namespace
