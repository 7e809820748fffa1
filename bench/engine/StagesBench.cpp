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
#include "engine/WorkGroups.h"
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

// The whole core, timed alone: groups drained, stages, graph, tracing,
// hand-over. build fills the list and its work groups, untimed; count is
// the number of input lines the figures are per.
template <typename Build>
void timeCore(benchmark::State& state, std::size_t count, Build&& build)
{
    deriveForUnitSides(count);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    std::size_t loops = 0, elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WorkGroupList groups;
        std::mutex workLock, resultLock;
        ElementList list, consumed;
        ClosedLoopList closedLoops;
        build(list, groups);
        elements = list.size();
        BoundaryCoreWork work{groups, workLock, list, closedLoops, consumed, resultLock};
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
        benchmark::Counter(double(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(static_cast<std::int64_t>(elements));
}

void BM_BoundaryCore(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    timeCore(state, lines, [&](ElementList& list, WorkGroupList& groups) { buildGappedSquares(lines, list, &groups); });
}
BENCHMARK(BM_BoundaryCore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// The core on drawings already grouped as processing groups them: the
// edges of a grid of unit squares, random short segments crossing at a
// constant density (the area grows with the count), and as many disjoint
// unit squares. Time per element must not grow with the count.
enum class CoreDrawing { Grid, Random, Disjoint };

void buildCoreDrawing(CoreDrawing kind, std::size_t count, ElementList& list)
{
    auto line = [&](double x0, double y0, double x1, double y1) {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{x0, y0}, {x1, y1}}));
    };
    if (kind == CoreDrawing::Grid) {
        // 2 k (k + 1) edges for k x k squares.
        std::size_t k = 1;
        while (2 * (k + 1) * (k + 2) <= count) ++k;
        for (std::size_t i = 0; i <= k; ++i)
            for (std::size_t j = 0; j < k; ++j) {
                line(double(j), double(i), double(j + 1), double(i));
                line(double(i), double(j), double(i), double(j + 1));
            }
    } else if (kind == CoreDrawing::Random) {
        // Segments of length 1 in a square of side sqrt(count / 4): about
        // the same number of crossings per segment at every count.
        std::mt19937 random(11);
        const double side = std::sqrt(double(count) / 4.0);
        std::uniform_real_distribution<double> at(0.0, side), turn(0.0, 6.283185307179586);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = at(random), y = at(random), a = turn(random);
            line(x, y, x + std::cos(a), y + std::sin(a));
        }
    } else {
        const std::size_t squares = count / 4;
        const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(double(squares))));
        for (std::size_t k = 0; k < squares; ++k) {
            const double x = 2.0 * double(k % side), y = 2.0 * double(k / side);
            line(x, y, x + 1, y);
            line(x + 1, y, x + 1, y + 1);
            line(x + 1, y + 1, x, y + 1);
            line(x, y + 1, x, y);
        }
    }
}

void BM_CoreOnDrawing(benchmark::State& state, CoreDrawing kind)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    timeCore(state, count, [&](ElementList& list, WorkGroupList& groups) {
        buildCoreDrawing(kind, count, list);
        if (buildEndPointTree(list, groups) != ResultOk) state.SkipWithError("grouping failed");
    });
}
BENCHMARK_CAPTURE(BM_CoreOnDrawing, Grid, CoreDrawing::Grid)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoreOnDrawing, Random, CoreDrawing::Random)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoreOnDrawing, Disjoint, CoreDrawing::Disjoint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
