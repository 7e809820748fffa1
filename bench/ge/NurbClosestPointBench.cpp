// Nearest point on a NURBS curve: the engine's splitting and point tests ask
// for it once per candidate point and element.
#include "ge/NurbCurve2d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A clamped cubic wave with n control points over the knots 0 .. n - 3.
ge::NurbCurve2d wave(int n)
{
    std::vector<ge::Point2d> poles;
    for (int i = 0; i < n; ++i) poles.emplace_back(i, (i % 2 == 0) ? 1.0 : -1.0);
    std::vector<double> knots(4, 0.0);
    for (int i = 1; i < n - 3; ++i) knots.push_back(i);
    knots.insert(knots.end(), 4, n - 3.0);
    return ge::NurbCurve2d(3, ge::KnotVector(knots), poles);
}

void BM_NurbClosestPoint(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ge::NurbCurve2d curve = wave(n);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> x(-1.0, n);
    std::uniform_real_distribution<double> y(-2.0, 2.0);
    std::vector<ge::Point2d> queries;
    for (int i = 0; i < 1024; ++i) queries.emplace_back(x(rng), y(rng));
    size_t i = 0;
    for (auto _ : state) {
        double param = 0.0;
        benchmark::DoNotOptimize(curve.closestPointTo(queries[i++ & 1023], &param));
        benchmark::DoNotOptimize(param);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NurbClosestPoint)->Arg(8)->Arg(32)->Arg(128);

} // namespace
