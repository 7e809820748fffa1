// Nearest point on a NURBS curve: the engine's splitting and point tests ask
// for it once per candidate point and element.
#include "ge/NurbCurve2d.h"
#include "WaveCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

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
