// Point and derivative evaluation of NURBS curves and elliptical arcs: the
// innermost call of sampling, thinning, Newton steps and closest points, so
// any constant cost per call multiplies through the whole engine.
#include "ge/EllipArc2d.h"
#include "ge/EllipArc3d.h"
#include "ge/NurbCurve2d.h"
#include "WaveCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

template <class Curve>
void evalLoop(benchmark::State& state, const Curve& c, double lo, double hi)
{
    const int steps = 1024;
    int i = 0;
    for (auto _ : state) {
        const double t = lo + (hi - lo) * (i++ & (steps - 1)) / steps;
        benchmark::DoNotOptimize(c.evalPoint(t));
        benchmark::DoNotOptimize(c.evalDerivative(t));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NurbEvaluate(benchmark::State& state)
{
    const ge::NurbCurve2d c = wave(32);
    evalLoop(state, c, 0.0, 29.0);
}
BENCHMARK(BM_NurbEvaluate);

void BM_EllipArc2dEvaluate(benchmark::State& state)
{
    const ge::EllipArc2d e({0, 0}, {1, 0}, {0, 1}, 3.0, 1.0, 0.5, 5.0);
    evalLoop(state, e, 0.5, 5.0);
}
BENCHMARK(BM_EllipArc2dEvaluate);

void BM_EllipArc3dEvaluate(benchmark::State& state)
{
    const ge::EllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 1.0, 0.5, 5.0);
    evalLoop(state, e, 0.5, 5.0);
}
BENCHMARK(BM_EllipArc3dEvaluate);

} // namespace
