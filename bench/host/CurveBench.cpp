// Parameter at a distance along drawing curves, as the engine's division of
// a curve asks it: the length once, then one query per division point. The
// time per query (items per second) must not fall as the number of queries
// or the size of the curve grows; each run starts from a fresh copy of the
// curve, so the measuring of its shape is counted once per run.
#include "host/Curves.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A wavy cubic with 100 control points (97 knot spans).
host::Spline wavySpline()
{
    const int n = 100, degree = 3;
    std::vector<ge::Point3d> ctrl;
    for (int i = 0; i < n; ++i) ctrl.push_back({i * 1.0, 3.0 * std::sin(i * 0.7), 0.5 * std::cos(i * 0.3)});
    std::vector<double> knots;
    for (int i = 0; i <= degree; ++i) knots.push_back(0.0);
    for (int i = 1; i < n - degree; ++i) knots.push_back(i);
    for (int i = 0; i <= degree; ++i) knots.push_back(n - degree);
    return host::Spline(degree, ctrl, knots);
}

host::Polyline3d zigzag(int vertices)
{
    std::vector<ge::Point3d> pts;
    for (int i = 0; i < vertices; ++i) pts.push_back({i * 1.0, (i % 2) * 2.0, (i % 3) * 0.5});
    return host::Polyline3d(pts);
}

// Divides a fresh copy of the curve into state.range(0) parts.
void divide(benchmark::State& state, const host::Curve& curve)
{
    const int queries = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto copy = curve.clone();
        const auto* c = static_cast<const host::Curve*>(copy.get());
        double hi, length;
        c->getEndParam(hi);
        c->getDistAtParam(hi, length);
        double sum = 0.0;
        for (int k = 1; k <= queries; ++k) {
            double param = 0.0;
            c->getParamAtDist(length * k / (queries + 1), param);
            sum += param;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * queries);
    state.SetComplexityN(queries);
}

void BM_SplineParamAtDist(benchmark::State& state) { divide(state, wavySpline()); }

void BM_EllipseParamAtDist(benchmark::State& state)
{
    divide(state, host::Ellipse({0, 0, 0}, {0, 0, 1}, {10, 0, 0}, 0.3, 0.2, 6.0));
}

void BM_Polyline3dParamAtDist(benchmark::State& state) { divide(state, zigzag(10000)); }

// Distance at a parameter on a spline already measured (the steady state of
// a curve open for read): the cost of one query alone.
void BM_SplineDistAtParamMeasured(benchmark::State& state)
{
    const host::Spline s = wavySpline();
    double hi, length;
    s.getEndParam(hi);
    s.getDistAtParam(hi, length);
    const int queries = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 1; k <= queries; ++k) {
            double d = 0.0;
            s.getDistAtParam(hi * k / (queries + 1), d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * queries);
    state.SetComplexityN(queries);
}

} // namespace

BENCHMARK(BM_SplineParamAtDist)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EllipseParamAtDist)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polyline3dParamAtDist)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplineDistAtParamMeasured)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
