// Node graph, tracing and islands on large drawings, and the point grid on
// uneven point sets. Each benchmark reports its time per element (or per
// point); the complexity fits show that it does not grow with the count.
#include "engine/LoopCore.h"
#include "engine/PointGrid.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <stdexcept>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

void deriveFor(const ElementList& list)
{
    std::vector<double> lengths;
    for (const auto& e : list) lengths.push_back(e->m_Length);
    ToleranceResult result;
    if (computeTolerancesFromLengths(result, lengths, CSettingsData()) != ResultOk) throw std::runtime_error("no usable lengths");
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

void addLine(ElementList& list, ge::Point2d a, ge::Point2d b)
{
    list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
}

// What the core does from the node graph on (findOuterLoops). Answers the
// number of kept loops.
std::size_t graphToKeptLoops(ElementList& list)
{
    ElementList closed;
    OuterLoops result;
    if (findOuterLoops(list, closed, result) != ResultOk) return 0;
    return result.kept.size();
}

// n x n unit squares, every unit edge its own line.
void BM_GridOfSquares(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ElementList list;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j < n; ++j) {
            addLine(list, {double(j), double(i)}, {double(j + 1), double(i)});
            addLine(list, {double(i), double(j)}, {double(i), double(j + 1)});
        }
    deriveFor(list);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    for (auto _ : state) benchmark::DoNotOptimize(graphToKeptLoops(list));
    m_CurrentSettings.reset();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
    state.SetComplexityN(static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_GridOfSquares)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// n unit squares apart from one another: n separate parts, n traces.
void BM_DisjointSquares(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    ElementList list;
    for (int k = 0; k < n; ++k) {
        const double x = 2.0 * (k % side), y = 2.0 * (k / side);
        addLine(list, {x, y}, {x + 1, y});
        addLine(list, {x + 1, y}, {x + 1, y + 1});
        addLine(list, {x + 1, y + 1}, {x, y + 1});
        addLine(list, {x, y + 1}, {x, y});
    }
    deriveFor(list);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    for (auto _ : state) benchmark::DoNotOptimize(graphToKeptLoops(list));
    m_CurrentSettings.reset();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
    state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_DisjointSquares)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// n points: all but one in a tight cluster, one far outlier. The uniform
// layout would put the whole cluster in one cell and scan it for every
// query; the grid subdivides such a cell and stays linear.
std::vector<ge::Point2d> clusterAndOutlier(std::size_t n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0.0, 1e-3);
    std::vector<ge::Point2d> pts;
    for (std::size_t i = 0; i + 1 < n; ++i) pts.emplace_back(d(rng), d(rng));
    pts.emplace_back(1e6, 1e6);
    return pts;
}

std::vector<ge::Point2d> uniformSquare(std::size_t n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0.0, 1e-3);
    std::vector<ge::Point2d> pts;
    for (std::size_t i = 0; i < n; ++i) pts.emplace_back(d(rng), d(rng));
    return pts;
}

void runGrid(benchmark::State& state, const std::vector<ge::Point2d>& pts)
{
    const std::size_t n = pts.size();
    // About a dozen neighbours per query point in the cluster.
    const double radius = 2.0 * 1e-3 / std::sqrt(double(n));
    m_GridMargin = 1e-4;
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PointSet set;
        set.reserve(n);
        for (std::size_t i = 0; i < n; ++i) set.push_back({pts[i], i});
        state.ResumeTiming();
        PointGrid grid(set);
        GridResult result;
        for (const GridEntry& e : set) found += grid.queryPoint(e.point, radius, result);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetComplexityN(static_cast<std::int64_t>(n));
}

void BM_PointGridClusterAndOutlier(benchmark::State& state)
{
    runGrid(state, clusterAndOutlier(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PointGridClusterAndOutlier)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_PointGridUniform(benchmark::State& state)
{
    runGrid(state, uniformSquare(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PointGridUniform)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
