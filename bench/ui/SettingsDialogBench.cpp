// The settings dialog's timer tick (every 50 ms) and its two-tone erase, at
// the dialog's own size (template 204), on the dialog's thread inside its
// modal loop; each must stay well under 1 ms.
#include "ui/SettingsDialog.h"

#include "services/AppContext.h"

#include "win/MessageQueue.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Runs three measurements through one dialog class: a tick with nothing to repair, a tick after
// the layer name was spoiled, and an erase. The message is posted when initialisation is done, so
// the loop runs inside doModal on the dialog's own thread; the close posted at its end brings
// doModal back to the benchmark function.
constexpr std::uint32_t RunBenchmark = win::WmUser + 50;

enum class Step { Tick, TickRepairing, Erase };

class BenchDialog : public CSettingsDlg {
public:
    BenchDialog(benchmark::State& state, Step step) : state_(state), step_(step) {}
    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override
    {
        if (mapPart == 0 && message == RunBenchmark) {
            run();
            return true;
        }
        const bool handled = CSettingsDlg::processWindowMessage(window, message, wParam, lParam, result, mapPart);
        // Posting puts the run behind the rest of the initialisation; calling run() here would
        // start it before the modal loop handles messages.
        if (mapPart == 0 && message == win::WmInitDialog) win::postMessage(window, RunBenchmark);
        return handled;
    }

private:
    void run()
    {
        const win::DcHandle dc = win::getDC(handle());
        // Looked up once, so that the search for the control is not part of the times.
        const win::WindowHandle layer = getDlgItem(1046);
        for (auto _ : state_) {
            switch (step_) {
            case Step::Tick:
                tick();
                break;
            // The name is spoiled again in every iteration, because after one repair the next tick
            // would find nothing to do. The time therefore includes setting the text.
            case Step::TickRepairing:
                // A tick that has to filter the layer name and put it back.
                win::setWindowText(layer, L"a:b?c");
                tick();
                break;
            case Step::Erase:
                eraseBackground(dc);
                break;
            }
        }
        win::releaseDC(handle(), dc);
        // Posted because run() is itself inside a message handler; the dialog closes after it has
        // returned.
        win::postMessage(handle(), win::WmClose);
    }
    benchmark::State& state_;
    Step step_;
};

void runDialog(benchmark::State& state, Step step)
{
    // The result is kept for the whole process: a failed attach is not tried again, and each later
    // benchmark here skips with the same error.
    static const bool attached = [] {
        static std::string appData = "/tmp/kestrava_bench_appdata_" + std::to_string(::getpid());
        ::setenv("APPDATA", appData.c_str(), 1);
        return DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr);
    }();
    if (!attached) {
        state.SkipWithError("module not attached");
        return;
    }
    // Made before the dialog and so destroyed after it.
    CAppContext context;
    BenchDialog dialog(state, step);
    if (dialog.doModal() < 0) state.SkipWithError("the dialog could not be made");
}

void BM_SettingsTick(benchmark::State& state) { runDialog(state, Step::Tick); }
void BM_SettingsTickRepairing(benchmark::State& state) { runDialog(state, Step::TickRepairing); }
void BM_SettingsErase(benchmark::State& state) { runDialog(state, Step::Erase); }

BENCHMARK(BM_SettingsTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsTickRepairing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsErase)->Unit(benchmark::kMicrosecond);

} // namespace
