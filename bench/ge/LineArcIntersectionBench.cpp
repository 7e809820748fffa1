// Closed-form intersection of lines and circular arcs: the engine's pair test
// runs this for every candidate pair, so it must stay cheap.
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/LineSeg2d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Both inputs of a benchmark have this length, which lets one index walk them together.
constexpr int kPairs = 1024;

// The seed fixes the lines, so a benchmark meets the same pairs on each run.
std::vector<ge::LineSeg2d> makeLines(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::vector<ge::LineSeg2d> v;
    for (int i = 0; i < kPairs; ++i) v.emplace_back(ge::Point2d(u(rng), u(rng)), ge::Point2d(u(rng), u(rng)));
    return v;
}

std::vector<ge::CircArc2d> makeArcs(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::uniform_real_distribution<double> r(0.5, 8.0);
    std::uniform_real_distribution<double> a(0.0, 2.0 * std::numbers::pi);
    std::vector<ge::CircArc2d> v;
    // Start and end angle are drawn independently, so the end may be the smaller number.
    for (int i = 0; i < kPairs; ++i) v.emplace_back(ge::Point2d(u(rng), u(rng)), r(rng), a(rng), a(rng));
    return v;
}

// Times the public class, construction included, on one pair per iteration. bs must be at least as
// long as as, since the index wraps on as alone.
template <class A, class B>
void runFront(benchmark::State& state, const std::vector<A>& as, const std::vector<B>& bs)
{
    size_t i = 0;
    long points = 0;
    for (auto _ : state) {
        ge::CurveCurveInt2d cci(as[i], bs[i]);
        points += cci.numIntPoints();
        benchmark::DoNotOptimize(points);
        i = (i + 1) % as.size();
    }
    // Mean number of hits per pair tested; a change here means that the results changed, not just
    // the speed.
    state.counters["points/pair"] = benchmark::Counter(static_cast<double>(points) / static_cast<double>(state.iterations()));
}

// The detail function with a reused output vector: no allocation at all.
template <class A, class B>
void runDetail(benchmark::State& state, const std::vector<A>& as, const std::vector<B>& bs)
{
    std::vector<ge::IntPoint2d> out;
    out.reserve(8);
    size_t i = 0;
    for (auto _ : state) {
        // clear() keeps the reserved capacity, and the hits of the previous pair do not pile up.
        out.clear();
        ge::detail::intersectLinesAndArcs(as[i], bs[i], ge::defaultTol(), out);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % as.size();
    }
}

// The inputs are built as arguments, before the timed loop starts.
void BM_LineLine(benchmark::State& state) { runFront(state, makeLines(1), makeLines(2)); }
void BM_LineArc(benchmark::State& state) { runFront(state, makeLines(3), makeArcs(4)); }
void BM_ArcArc(benchmark::State& state) { runFront(state, makeArcs(5), makeArcs(6)); }
// The detail runs use the same seeds as the runs above, so the difference in time is what the
// class adds around the bare calculation.
void BM_LineLineDetail(benchmark::State& state) { runDetail(state, makeLines(1), makeLines(2)); }
void BM_LineArcDetail(benchmark::State& state) { runDetail(state, makeLines(3), makeArcs(4)); }
void BM_ArcArcDetail(benchmark::State& state) { runDetail(state, makeArcs(5), makeArcs(6)); }

BENCHMARK(BM_LineLine);
BENCHMARK(BM_LineArc);
BENCHMARK(BM_ArcArc);
BENCHMARK(BM_LineLineDetail);
BENCHMARK(BM_LineArcDetail);
BENCHMARK(BM_ArcArcDetail);

} // namespace
