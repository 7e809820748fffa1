// Loading and saving DXF drawings of 10,000 and 100,000 entities: the time
// per entity (items per second) must not fall as the drawing grows. The
// peak memory of a load and save, measured against the file's size, must
// stay under 5 times that size.
#include "host/Curves.h"
#include "host/Dxf.h"
#include "host/SymbolTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A drawing of n entities: lines, arcs, circles and polylines on 20 layers
// (or lines only).
std::string makeDrawing(int n, bool linesOnly = false)
{
    host::Database db;
    {
        host::ObjectPtr<host::LayerTable> layers(db.layerTableId(), host::OpenMode::kForWrite);
        for (int i = 0; i < 20; ++i) {
            auto* l = new host::LayerTableRecord();
            l->setName(L"L" + std::to_wstring(i));
            host::ObjectId id;
            layers->add(l, id);
            l->close();
        }
    }
    host::ObjectPtr<host::BlockTableRecord> ms(db.modelSpaceId(), host::OpenMode::kForWrite);
    for (int i = 0; i < n; ++i) {
        const double x = i % 1000, y = i / 1000;
        host::Entity* e = nullptr;
        switch (linesOnly ? 0 : i % 4) {
        case 0: e = new host::Line({x, y, 0}, {x + 0.5, y + 0.5, 0}); break;
        case 1: e = new host::Arc({x, y, 0}, 0.4, 0.1, 2.0); break;
        case 2: e = new host::Circle({x, y, 0}, {0, 0, 1}, 0.3); break;
        default: {
            auto* p = new host::Polyline();
            p->addVertexAt(0, {x, y}, 0.3);
            p->addVertexAt(1, {x + 0.5, y});
            p->addVertexAt(2, {x + 0.5, y + 0.5});
            p->setClosed(true);
            e = p;
        }
        }
        host::ObjectId id;
        ms->appendEntity(e, id);
        e->setLayer(L"L" + std::to_wstring(i % 20)); // by name: in the drawing only
        e->close();
    }
    ms.close();
    std::string text, error;
    host::saveDxfToString(db, text, error);
    return text;
}

void BM_LoadDxf(benchmark::State& state)
{
    // Built before the timed loop, so that only loading is measured.
    const std::string text = makeDrawing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        auto db = host::loadDxfFromString(text, "bench", error);
        // Keeps the optimizer from dropping the load. The database is destroyed at the end of each
        // pass, so its destruction counts in the time too.
        benchmark::DoNotOptimize(db.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveDxf(benchmark::State& state)
{
    std::string error;
    auto db = host::loadDxfFromString(makeDrawing(static_cast<int>(state.range(0))), "bench", error);
    for (auto _ : state) {
        // A new string for each pass, so the time includes growing the text from nothing.
        std::string text;
        host::saveDxfToString(*db, text, error);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 if it cannot be read.
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Peak memory of loading a drawing file and saving it to another file: how
// far the resident set rises above where it stood before the load. Measured
// in a child process, so that every run starts from the same heap; the
// kernel's high-water mark is reset before the load ("5" to clear_refs).
// Arguments: the entity count and 1 for lines only.
void BM_PeakMemoryLoadSave(benchmark::State& state)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kestrava_bench_dxf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.dxf").string(), out = (dir / "out.dxf").string();
    {
        const std::string text = makeDrawing(static_cast<int>(state.range(0)), state.range(1) != 0);
        std::ofstream(in, std::ios::binary) << text;
    }
    const double fileBytes = static_cast<double>(std::filesystem::file_size(in));
    double peakBytes = 0, processPeakBytes = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) { state.SkipWithError("pipe"); break; }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            malloc_trim(0);
            const long before = statusKb("VmRSS");
            {
                std::ofstream clear("/proc/self/clear_refs");
                clear << "5";
            }
            std::string error;
            long result[2] = {-1, -1};
            auto db = host::loadDxf(in, error);
            if (db && host::saveDxf(*db, out, error)) {
                db.reset();
                result[0] = statusKb("VmHWM") - before;
                result[1] = statusKb("VmHWM");
            }
            [[maybe_unused]] const auto n = ::write(fds[1], result, sizeof result);
            ::_exit(0);
        }
        ::close(fds[1]);
        long result[2] = {-1, -1};
        const bool got = ::read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!got || result[0] < 0) { state.SkipWithError("the load or save failed"); break; }
        peakBytes = result[0] * 1024.0;
        processPeakBytes = result[1] * 1024.0;
    }
    std::filesystem::remove_all(dir);
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peakBytes / 1e6;
    state.counters["peak_per_file"] = peakBytes / fileBytes;
    state.counters["process_peak_MB"] = processPeakBytes / 1e6;
}

} // namespace

BENCHMARK(BM_PeakMemoryLoadSave)->Args({100000, 0})->Args({1000000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDxf)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDxf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
