// One boundary run on a drawing of short segments, step by step: DXF load,
// the three stage functions (collectObjects, processObjects, createOutput;
// the workers' sleeps are not part of it) and DXF save, at 10,000 and
// 100,000 segments. The time per element must not grow with the drawing.
//   Grid: k x k unit squares, every unit edge its own line (2 k (k + 1)
//     lines; 9,940 and 99,904). The union is one outline.
//   Random: n segments of length 4 at random places and directions in a
//     square of side sqrt(n): the density, about ten crossings a segment, is
//     the same at every size.
// Every iteration loads the drawing afresh from DXF text, so that each run
// starts from the same drawing. Counters: "<step>_ns" is the step's time per
// segment in nanoseconds (load, collect, process, output, save); "total_ns"
// is their sum; "outlines" the entities the run added.
#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"

#include "services/SettingsData.h"

#include "host/Curves.h"
#include "host/Database.h"
#include "host/Dxf.h"
#include "host/Editor.h"
#include "host/SymbolTables.h"
#include "win/RecordingResponder.h"
#include "win/Responder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

struct Segment {
    ge::Point3d a, b;
};

std::vector<Segment> gridSegments(int k)
{
    std::vector<Segment> out;
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j < k; ++j) {
            out.push_back({{double(j), double(i), 0}, {double(j + 1), double(i), 0}});
            out.push_back({{double(i), double(j), 0}, {double(i), double(j + 1), 0}});
        }
    return out;
}

std::vector<Segment> randomSegments(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    const double side = std::sqrt(double(n));
    std::uniform_real_distribution<double> place(0.0, side);
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
    std::vector<Segment> out;
    for (int i = 0; i < n; ++i) {
        const double cx = place(rng), cy = place(rng), t = turn(rng);
        const double dx = 2.0 * std::cos(t), dy = 2.0 * std::sin(t);
        out.push_back({{cx - dx, cy - dy, 0}, {cx + dx, cy + dy, 0}});
    }
    return out;
}

// The drawing as DXF text, as a user's file would hold it.
std::string drawingText(const std::vector<Segment>& segments)
{
    host::Database db;
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForWrite);
        for (const Segment& s : segments) {
            auto* line = new host::Line(s.a, s.b);
            host::ObjectId id;
            space->appendEntity(line, id);
            line->close();
        }
    }
    std::string text, error;
    if (!host::saveDxfToString(db, text, error)) return {};
    return text;
}

std::vector<host::ObjectId> modelSpaceIds(host::Database& db)
{
    host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
    return space ? space->entityIds(true) : std::vector<host::ObjectId>();
}

enum Step { Load, Collect, Process, Output, Save, StepCount };
constexpr std::array<const char*, StepCount> kStepNames = {"load_ns", "collect_ns", "process_ns", "output_ns",
                                                           "save_ns"};

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

void runPipeline(benchmark::State& state, const std::vector<Segment>& segments)
{
    const std::string text = drawingText(segments);
    if (text.empty()) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    auto previousSettings = std::move(m_CurrentSettings);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    win::setResponder(std::make_shared<win::RecordingResponder>());

    std::array<double, StepCount> spent{};
    std::size_t added = 0;
    for (auto _ : state) {
        std::string error;
        auto t0 = Clock::now();
        std::unique_ptr<host::Database> db = host::loadDxfFromString(text, "segments.dxf", error);
        auto t1 = Clock::now();
        if (!db) {
            state.SkipWithError("the drawing did not load");
            break;
        }
        spent[Load] += seconds(t0, t1);
        double iterationTime = seconds(t0, t1);
        host::setWorkingDatabase(db.get());
        m_TempBlockId = host::ObjectId();
        host::editor().reset();
        const std::vector<host::ObjectId> ids = modelSpaceIds(*db);
        host::editor().setPickFirst(ids);

        {
            CDivData work;
            t0 = Clock::now();
            work.collectObjects();
            t1 = Clock::now();
            spent[Collect] += seconds(t0, t1);
            iterationTime += seconds(t0, t1);
            if (m_StageFlag.load() == 1) {
                t0 = Clock::now();
                work.processObjects();
                t1 = Clock::now();
                spent[Process] += seconds(t0, t1);
                iterationTime += seconds(t0, t1);
            }
            if (m_StageFlag.load() == 2) {
                t0 = Clock::now();
                work.createOutput();
                t1 = Clock::now();
                spent[Output] += seconds(t0, t1);
                iterationTime += seconds(t0, t1);
            }
        }
        host::editor().reset();
        added = modelSpaceIds(*db).size() - ids.size();

        std::string saved;
        t0 = Clock::now();
        const bool ok = host::saveDxfToString(*db, saved, error);
        t1 = Clock::now();
        spent[Save] += seconds(t0, t1);
        host::setWorkingDatabase(nullptr);
        m_TempBlockId = host::ObjectId();
        if (!ok) {
            state.SkipWithError("the drawing did not save");
            break;
        }
        state.SetIterationTime(iterationTime + seconds(t0, t1));
    }
    win::setResponder(nullptr);
    m_CurrentSettings = std::move(previousSettings);

    const double n = static_cast<double>(segments.size());
    const double runs = static_cast<double>(state.iterations());
    double total = 0.0;
    for (int s = 0; s < StepCount; ++s) {
        state.counters[kStepNames[s]] = runs > 0 ? 1e9 * spent[s] / (runs * n) : 0.0;
        total += spent[s];
    }
    state.counters["total_ns"] = runs > 0 ? 1e9 * total / (runs * n) : 0.0;
    state.counters["segments"] = n;
    state.counters["outlines"] = static_cast<double>(added);
}

// The size is the wished segment count; the grid takes the nearest k.
void BM_Grid(benchmark::State& state)
{
    const int wished = static_cast<int>(state.range(0));
    const int k = static_cast<int>(std::lround((-1.0 + std::sqrt(1.0 + 2.0 * wished)) / 2.0));
    runPipeline(state, gridSegments(k));
}
BENCHMARK(BM_Grid)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Random(benchmark::State& state)
{
    runPipeline(state, randomSegments(static_cast<int>(state.range(0)), 11));
}
BENCHMARK(BM_Random)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
