// The preparation stages and the whole engine core on squares whose corners
// do not quite meet: every corner's ends miss by 0.3 to 0.9 x m_MainFuzz, so
// that each corner becomes a fix-point cluster, a hull and a bridge. Each
// benchmark reports its time per element; it must not grow with the count.
#include "engine/BoundaryCore.h"
#include "engine/ClosedElements.h"
#include "engine/ConvexHull.h"
#include "engine/DuplicateElements.h"
#include "engine/FirstStages.h"
#include "engine/LastStages.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <stdexcept>

namespace {

// Tolerances of unit-length curves, derived as a run derives them.
void deriveForUnitSides(std::size_t lines)
{
    std::vector<double> lengths(lines, 1.0);
    ToleranceResult result;
    if (computeTolerancesFromLengths(result, lengths, CSettingsData()) != ResultOk)
        throw std::runtime_error("no usable lengths");
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

// lines / 4 unit squares on a grid, two units apart; side i runs from its
// corner moved by a miss of 0.3 to 0.9 x m_MainFuzz in a random direction
// to the next corner. One work group per square.
void buildGappedSquares(std::size_t lines, ElementList& list, WorkGroupList* groups)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> miss(0.3 * m_MainFuzz, 0.9 * m_MainFuzz);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    const std::size_t squares = lines / 4;
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(double(squares))));
    for (std::size_t k = 0; k < squares; ++k) {
        const double x = 2.0 * double(k % side), y = 2.0 * double(k / side);
        const ge::Point2d corners[4] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
        WorkGroup group;
        for (int i = 0; i < 4; ++i) {
            const double m = miss(random), a = angle(random);
            const ge::Point2d from(corners[i].x + m * std::cos(a), corners[i].y + m * std::sin(a));
            list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{from, corners[(i + 1) % 4]}));
            group.insert(std::prev(list.end()));
        }
        if (groups) groups->push_back(std::move(group));
    }
}

// S-1 to S-10+ in the core's order.
void BM_PreparationStages(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    deriveForUnitSides(lines);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    std::size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ElementList list, closed;
        buildGappedSquares(lines, list, nullptr);
        state.ResumeTiming();
        static_cast<void>(runFirstStages(list));
        static_cast<void>(separateClosedElements(list, closed));
        static_cast<void>(removeDuplicateClosedElements(closed));
        static_cast<void>(runLastStages(list));
        left = list.size();
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    m_CurrentSettings.reset();
    eraseThreadHulls();
    state.counters["elements_after"] = double(left);
    state.counters["time_per_element"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_PreparationStages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The whole core: groups drained, stages, graph, tracing, hand-over.
void BM_BoundaryCore(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    deriveForUnitSides(lines);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    std::size_t loops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WorkGroupList groups;
        std::mutex workLock, resultLock;
        ElementList elements, consumed;
        ClosedLoopList closedLoops;
        buildGappedSquares(lines, elements, &groups);
        BoundaryCoreWork work{groups, workLock, elements, closedLoops, consumed, resultLock};
        state.ResumeTiming();
        if (runBoundaryCore(work) != ResultOk) state.SkipWithError("core failed");
        loops = closedLoops.size();
        state.PauseTiming();
        closedLoops.clear();
        consumed.clear();
        state.ResumeTiming();
    }
    m_CurrentSettings.reset();
    eraseThreadHulls();
    state.counters["loops"] = double(loops);
    state.counters["time_per_element"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_BoundaryCore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

} // namespace
