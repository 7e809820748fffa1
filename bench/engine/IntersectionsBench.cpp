// Work groups and intersections at growing counts: the time per element
// (per crossing on the grid) must stay flat as the count grows. The
// "literal" runs take every element with a segment in a whole widened box
// as a pair candidate, for comparison with the narrowed form.
#include "engine/Intersections.h"
#include "engine/SegmentIndex.h"
#include "engine/Tolerances.h"
#include "engine/WorkGroups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

void useTolerances()
{
    m_MainFuzz = 0.01;
    m_SubFuzz = 0.001;
    m_ElementalFuzz = 1e-5;
    m_DivCurveLength = 0.07;
    m_ElementalTol = ge::Tol(1e-5, 1e-5);
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

void addLine(ElementList& list, double x0, double y0, double x1, double y1)
{
    list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{ge::Point2d(x0, y0), ge::Point2d(x1, y1)}));
}

// Short random lines over a square whose side grows with the count.
void shortLines(ElementList& list, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    const double side = std::sqrt(static_cast<double>(n)) * 3.0;
    std::uniform_real_distribution<double> pos(0.0, side), len(0.5, 2.0), ang(0.0, 6.283185307179586);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng), a = ang(rng), l = len(rng);
        addLine(list, x, y, x + l * std::cos(a), y + l * std::sin(a));
    }
}

void BM_WorkGroupsCollinearChain(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    ElementList list;
    WorkGroupList groups;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        for (std::size_t i = 0; i < n; ++i) addLine(list, i * 0.1, 0.0, (i + 1) * 0.1, 0.0);
        groups.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildEndPointTree(list, groups));
        if (groups.size() != 1) state.SkipWithError("the chain is not one group");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_WorkGroupsCollinearChain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_WorkGroupsScatteredSquares(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    ElementList list;
    WorkGroupList groups;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        std::mt19937 rng(3);
        const double side = std::sqrt(static_cast<double>(n)) * 6.0;
        std::uniform_real_distribution<double> pos(0.0, side), size(0.5, 2.0);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = pos(rng), y = pos(rng), s = size(rng);
            addLine(list, x, y, x + s, y);
            addLine(list, x + s, y, x + s, y + s);
            addLine(list, x + s, y + s, x, y + s);
            addLine(list, x, y + s, x, y);
        }
        groups.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildEndPointTree(list, groups));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_WorkGroupsScatteredSquares)->RangeMultiplier(10)->Range(250, 25000)->Unit(benchmark::kMillisecond);

// The segment indexes alone on the short random lines: items are elements.
void BM_SegmentIndexesShortLines(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    ElementList list;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        shortLines(list, n, 11);
        MainTreeList indexes;
        TraitsDeque traits;
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildSegmentIndexes(list, indexes, traits));
        state.PauseTiming();
        indexes.clear();
        traits.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_SegmentIndexesShortLines)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// A k x k grid drawn as 2 (k + 1) long lines; items are crossings.
void BM_SplitGrid(benchmark::State& state)
{
    useTolerances();
    const auto k = static_cast<std::size_t>(state.range(0));
    SplitIntersectionsSeams seams;
    seams.literalCandidates = state.range(1) != 0;
    setSplitIntersectionsSeams(seams);
    ElementList list;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        for (std::size_t i = 0; i <= k; ++i) {
            addLine(list, 0.0, i * 1.0, k * 1.0, i * 1.0);
            addLine(list, i * 1.0, 0.0, i * 1.0, k * 1.0);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(splitAtIntersections(list));
    }
    setSplitIntersectionsSeams({});
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (k + 1) * (k + 1)));
}
BENCHMARK(BM_SplitGrid)->ArgsProduct({{30, 100, 300}, {0}})->Unit(benchmark::kMillisecond);

// The drawings of the end-to-end comparison: a k x k grid of unit squares,
// every unit edge its own line (edges only touch, 2 k (k + 1) lines), and n
// segments of length 4 at random places in a square of side sqrt(n) (about
// ten crossings per segment at every n). Items are lines.
void BM_SplitUnitGrid(benchmark::State& state)
{
    useTolerances();
    const auto k = static_cast<std::size_t>(state.range(0));
    ElementList list;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        for (std::size_t i = 0; i <= k; ++i)
            for (std::size_t j = 0; j < k; ++j) {
                addLine(list, j * 1.0, i * 1.0, (j + 1) * 1.0, i * 1.0);
                addLine(list, i * 1.0, j * 1.0, i * 1.0, (j + 1) * 1.0);
            }
        state.ResumeTiming();
        benchmark::DoNotOptimize(splitAtIntersections(list));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2 * k * (k + 1)));
}
BENCHMARK(BM_SplitUnitGrid)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_SplitDenseSegments(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::size_t crossings = 0;
    SplitIntersectionsSeams seams;
    seams.beforeSplitting = [&crossings](const ElementList&, const IntersectionRecords& r) {
        crossings = static_cast<std::size_t>(std::count_if(r.begin(), r.end(), [](auto& x) { return x.payload.has_value(); }));
    };
    setSplitIntersectionsSeams(seams);
    ElementList list;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        std::mt19937 rng(11);
        const double side = std::sqrt(static_cast<double>(n));
        std::uniform_real_distribution<double> pos(0.0, side), ang(0.0, 6.283185307179586);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = pos(rng), y = pos(rng), a = ang(rng);
            const double dx = 2.0 * std::cos(a), dy = 2.0 * std::sin(a);
            addLine(list, x - dx, y - dy, x + dx, y + dy);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(splitAtIntersections(list));
    }
    setSplitIntersectionsSeams({});
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["crossings"] = static_cast<double>(crossings);
}
BENCHMARK(BM_SplitDenseSegments)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Short lines alone (diagonals 0) or under n / 20 long parallel diagonals
// across the whole field; the second argument 1 takes the literal candidates.
void BM_SplitShortLines(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool diagonals = state.range(1) != 0;
    std::size_t crossings = 0;
    SplitIntersectionsSeams seams;
    seams.literalCandidates = state.range(2) != 0;
    seams.beforeSplitting = [&crossings](const ElementList&, const IntersectionRecords& r) {
        crossings = static_cast<std::size_t>(std::count_if(r.begin(), r.end(), [](auto& x) { return x.payload.has_value(); }));
    };
    setSplitIntersectionsSeams(seams);
    ElementList list;
    for (auto _ : state) {
        state.PauseTiming();
        clearElementList(list);
        shortLines(list, n, 11);
        if (diagonals) {
            const double side = std::sqrt(static_cast<double>(n)) * 3.0;
            const std::size_t count = n / 20;
            for (std::size_t i = 0; i < count; ++i) {
                const double off = -side + 2.0 * side * static_cast<double>(i) / static_cast<double>(count);
                addLine(list, off, 0.0, off + side, side);
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(splitAtIntersections(list));
    }
    setSplitIntersectionsSeams({});
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    // The crossings grow faster than the count under the diagonals (their
    // total length grows as n^1.5): the time per crossing must stay flat.
    state.counters["crossings"] = static_cast<double>(crossings);
    state.counters["s_per_crossing"] = benchmark::Counter(static_cast<double>(crossings) * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitShortLines)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}, {0}})
    ->Args({1000, 1, 1})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
