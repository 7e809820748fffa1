// Intersections that involve a NURBS curve: OpenCASCADE's search plus the
// polyline search for the crossings it misses. Against a line, a circle and
// another NURBS curve, for waves of growing length.
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"
#include "WaveCurve.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_NurbLine(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ge::NurbCurve2d curve = wave(n, 0.0);
    const ge::LineSeg2d line({-1.0, 0.1}, {static_cast<double>(n), 0.2});
    for (auto _ : state) benchmark::DoNotOptimize(ge::CurveCurveInt2d(curve, line).numIntPoints());
}
BENCHMARK(BM_NurbLine)->Arg(8)->Arg(32)->Arg(128);

void BM_NurbCircle(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ge::NurbCurve2d curve = wave(n, 0.0);
    const ge::CircArc2d circle({n / 2.0, 0.0}, n / 3.0);
    for (auto _ : state) benchmark::DoNotOptimize(ge::CurveCurveInt2d(curve, circle).numIntPoints());
}
BENCHMARK(BM_NurbCircle)->Arg(8)->Arg(32)->Arg(128);

void BM_NurbNurb(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ge::NurbCurve2d a = wave(n, 0.0);
    const ge::NurbCurve2d b = wave(n, 0.3);
    for (auto _ : state) benchmark::DoNotOptimize(ge::CurveCurveInt2d(a, b).numIntPoints());
}
BENCHMARK(BM_NurbNurb)->Arg(8)->Arg(32)->Arg(128);

} // namespace
