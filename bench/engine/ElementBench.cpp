// Element construction and spline approximation at growing counts: the time
// per element must stay flat (the items-per-second figures of the ranges
// must not fall as the count grows).
#include "engine/Division.h"
#include "engine/Element.h"
#include "engine/ElementList.h"
#include "engine/Tolerances.h"
#include "ge/EllipArc2d.h"
#include "host/Curves.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The host objects and the list that elements are built from. objects owns them and sources holds
// plain pointers in the same order. The objects live on the heap, so the pointers stay good when
// the vector grows or the Drawing is moved, but not after the Drawing is gone.
struct Drawing {
    std::vector<std::unique_ptr<host::DbObject>> objects;
    SourceCurveList sources;
    void add(std::unique_ptr<host::DbObject> o)
    {
        objects.push_back(std::move(o));
        // The pointer is read back from objects because o is empty after the move.
        sources.push_back(objects.back().get());
    }
};

// The tolerances are globals, so each benchmark sets them before it builds elements. Fixed values
// make runs of different counts work to the same tolerances.
void useTolerances()
{
    m_MainFuzz = 0.01;
    m_SubFuzz = 0.001;
    m_ElementalFuzz = 1e-5;
    m_DivCurveLength = 0.07;
    m_ElementalTol = ge::Tol(1e-5, 1e-5);
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

// Half lines, half arcs, scattered over a square whose side grows with the
// count, so that the density of the drawing stays the same.
Drawing linesAndArcs(std::size_t n)
{
    Drawing d;
    std::mt19937 rng(7);
    // This gives an area of 100 per entity: 1000 entities get a side of about 316, 100000 a side
    // of about 3162.
    const double side = std::sqrt(static_cast<double>(n)) * 10.0;
    std::uniform_real_distribution<double> pos(0.0, side), len(1.0, 5.0), ang(0.0, 6.283185307179586);
    for (std::size_t i = 0; i < n; ++i) {
        const ge::Point3d p(pos(rng), pos(rng), 0.0);
        if (i % 2 == 0) {
            const double a = ang(rng), l = len(rng);
            d.add(std::make_unique<host::Line>(p, ge::Point3d(p.x + l * std::cos(a), p.y + l * std::sin(a), 0.0)));
        } else {
            const double a = ang(rng);
            // A sweep of 1.5 radians, about 86 degrees; the end angle may go past a full turn, up
            // to about 7.78.
            d.add(std::make_unique<host::Arc>(p, len(rng), a, a + 1.5));
        }
    }
    return d;
}

Drawing splines(std::size_t n)
{
    Drawing d;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> wobble(-3.0, 3.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Rows of 100 splines on a 20 x 20 raster: i = 250 starts at x = 1000, y = 40. A spline
        // stays within its control points, 10 wide and at most 3 up or down, so neighbours never
        // touch.
        const double x = static_cast<double>(i % 100) * 20.0, y = static_cast<double>(i / 100) * 20.0;
        std::vector<ge::Point3d> ctrl{{x, y, 0}, {x + 3, y + wobble(rng), 0}, {x + 7, y + wobble(rng), 0},
                                      {x + 10, y + wobble(rng), 0}};
        // Four control points of degree 3 need 8 knots. Four equal knots at either end make one
        // span that starts and ends on the outer control points.
        d.add(std::make_unique<host::Spline>(3, ctrl, std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    }
    return d;
}

void BM_ElementsFromLinesAndArcs(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    Drawing d = linesAndArcs(n);
    for (auto _ : state) {
        ElementList elements;
        for (auto it = d.sources.begin(); it != d.sources.end(); ++it)
            elements.push_back(std::make_unique<CVlcElement>(it));
        // back() needs at least one element; the smallest count registered below is 1000.
        benchmark::DoNotOptimize(elements.back()->m_Length);
        // The clock stands still while the elements are cleared, so that the figure is for
        // building them.
        state.PauseTiming();
        clearElementList(elements);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}
// Runs 1000, 10000 and 100000 elements and fits the times to a straight line in the count.
BENCHMARK(BM_ElementsFromLinesAndArcs)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Spline elements (division every 3 x m_MainFuzz, R*-tree) replaced by their
// lines and arcs, as the core does.
void BM_SplineElementsApproximated(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    Drawing d = splines(n);
    std::size_t pieces = 0;
    for (auto _ : state) {
        ElementList out;
        for (auto it = d.sources.begin(); it != d.sources.end(); ++it) {
            // The spline element lives only for this pass; its replacements are collected in out.
            CVlcElement e(it);
            approximateElement(e, out);
        }
        // Overwritten, not summed: each iteration converts the same splines, so the last total
        // stands for all n of them.
        pieces = out.size();
        state.PauseTiming();
        clearElementList(out);
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_SplineElementsApproximated)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Ellipse elements: division every 3 x m_MainFuzz, then the collinear
// thinning passes over the division parameters (the hot part), then the
// index. Wide, flat ellipses thin the most.
void BM_EllipseElementsThinned(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> major(5.0, 20.0), ratio(0.05, 0.9), ang(0.0, 6.283185307179586);
    std::vector<std::unique_ptr<ge::EllipArc2d>> ellipses;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = ang(rng), r = major(rng);
        const ge::Vector2d axis(std::cos(a), std::sin(a));
        ellipses.push_back(std::make_unique<ge::EllipArc2d>(ge::Point2d(static_cast<double>(i) * 50.0, 0.0), axis,
                                                            ge::Vector2d(-axis.y, axis.x), r, r * ratio(rng)));
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (const auto& ellipse : ellipses) {
            CVlcElement e(ellipse->copy(), ElementType::Ellipse);
            entries += e.m_ParamEntries.size();
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_EllipseElementsThinned)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The thinning alone, on the division parameters of one flat ellipse.
void BM_CollinearThinningOfAnEllipse(benchmark::State& state)
{
    useTolerances();
    const CVlcElement e(std::make_unique<ge::EllipArc2d>(ge::Point2d(0, 0), ge::Vector2d(1, 0), ge::Vector2d(0, 1),
                                                         static_cast<double>(state.range(0)), 0.2 * static_cast<double>(state.range(0))),
                        ElementType::Ellipse);
    std::set<double> division;
    computeDivisionParams(e, 3.0 * m_MainFuzz, division);
    std::size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::set<double> params = division;
        state.ResumeTiming();
        removeCollinearParams(e, params);
        left = params.size();
    }
    state.counters["params"] = static_cast<double>(division.size());
    state.counters["kept"] = static_cast<double>(left);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * division.size()));
}
BENCHMARK(BM_CollinearThinningOfAnEllipse)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond);

// The standard spline mode of element creation: drawing-curve division
// every m_DivCurveLength, thinning, fitting, through the host's
// parameter-at-distance of a drawing spline.
void BM_DrawingSplinesDividedAndFitted(benchmark::State& state)
{
    useTolerances();
    const auto n = static_cast<std::size_t>(state.range(0));
    Drawing d = splines(n);
    for (auto _ : state) {
        ElementList out;
        for (host::DbObject* object : d.sources) {
            std::deque<double> params;
            getCurveDivisionParams(object, params);
            std::list<ge::Point2d> points;
            // The cast holds because splines() puts nothing but host::Spline objects in the
            // drawing.
            const auto* curve = static_cast<const host::Curve*>(object);
            for (double t : params) {
                ge::Point3d p;
                // A parameter the curve cannot evaluate is left out instead of adding a point at
                // the default position.
                if (curve->getPointAtParam(t, p) == host::eOk) points.push_back(p.convert2d());
            }
            // Thinning needs a point between two others, hence more than 2. The limit is 0.7 x
            // 0.01 = 0.007 with the tolerances set above.
            if (points.size() > 2) removeCollinearPoints(points, 0.7 * m_MainFuzz);
            // Fewer than two points span no element, so such a curve adds nothing to out.
            if (points.size() > 1) approximatePointsByElements(points, out);
        }
        state.PauseTiming();
        clearElementList(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_DrawingSplinesDividedAndFitted)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
