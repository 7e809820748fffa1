// Convex hulls of fix-point clusters and the hull-list pass on many hulls.
// Each benchmark reports its time per hull; the complexity fits show how it
// grows with the count. The Build benchmarks time the hulls' construction,
// the Pass ones the hull-list pass alone over hulls built beforehand, in its
// scaling form and in the literal, step-by-step form.
//
// Scattered: n small triangular clusters on a grid whose neighbours miss
// one another by less than m_MainFuzz (bridges), each crossed by one short
// line (split parameters and a new ring vertex).
// Strip: n square clusters in a row, each holding a point of the one before
// inside it, so that they chain into one merged hull; one short line crosses
// the strip at every cluster. Their union drops the collinear corners, so
// the merged ring stays small; in the jagged strip it grows.
#include "engine/ConvexHull.h"
#include "engine/HullPass.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using Pt = ge::Point2d;

void setTolerances()
{
    m_MainFuzz = 0.01;
    m_SubFuzz = 0.001;
    m_ElementalFuzz = 1e-5;
    m_DivCurveLength = 0.07;
    m_DivPolygonLength = 0.06;
    m_ArcMergeFuzz = 0.01;
    m_GridMargin = 0.14;
    m_ElementalTol = ge::Tol(1e-5, 1e-5);
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

struct Scene {
    FixPointSlots slots;
    std::vector<std::vector<std::pair<Pt, std::size_t>>> clusters; // point and slot
    ElementList working;
    std::size_t add(Pt)
    {
        slots.emplace_back();
        return slots.size() - 1;
    }
};

void addLine(ElementList& list, Pt a, Pt b)
{
    list.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{a, b}));
}

Scene scattered(std::size_t n)
{
    Scene s;
    const std::size_t side = static_cast<std::size_t>(std::ceil(std::sqrt(double(n))));
    const double step = 0.013; // triangles 0.006 wide: gaps of 0.007 < m_MainFuzz
    for (std::size_t k = 0; k < n; ++k) {
        const double x = step * double(k % side), y = step * double(k / side);
        std::vector<std::pair<Pt, std::size_t>> c;
        for (const Pt& p : {Pt(x, y), Pt(x + 0.006, y), Pt(x + 0.003, y + 0.005), Pt(x + 0.003, y + 0.002)})
            c.emplace_back(p, s.add(p));
        s.clusters.push_back(std::move(c));
        addLine(s.working, Pt(x + 0.0031, y - 0.002), Pt(x + 0.0031, y + 0.001));
    }
    return s;
}

Scene stripOf(std::size_t n, double jag)
{
    Scene s;
    const double u = 0.0025; // squares of 4u = m_MainFuzz, overlapping by u
    std::optional<std::pair<Pt, std::size_t>> shared;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = 3.0 * u * double(k);
        const double y = (k % 2 == 1) ? jag * u : 0.0;
        std::vector<std::pair<Pt, std::size_t>> c;
        if (shared) c.push_back(*shared);
        for (const Pt& p : {Pt(x, y), Pt(x + 4 * u, y), Pt(x + 4 * u, y + 4 * u), Pt(x, y + 4 * u)})
            c.emplace_back(p, s.add(p));
        s.clusters.push_back(std::move(c));
        const Pt inner(x + 3.5 * u, 2 * u); // inside this square and the next
        shared = std::make_pair(inner, s.add(inner));
        addLine(s.working, Pt(x + 1.3 * u, -u), Pt(x + 1.3 * u, u));
    }
    return s;
}

Scene strip(std::size_t n) { return stripOf(n, 0.0); }
// Every other square 0.1u higher: the merged outline keeps a notch per
// square, so its ring grows with the strip.
Scene jaggedStrip(std::size_t n) { return stripOf(n, 0.1); }

// Builds the hulls as the fix-point stage does: slots of the cluster before
// may already name a hull; the shared point of a strip is handed to the
// hull just built.
HullList buildHulls(Scene& s, bool strip, HullMerging merging)
{
    HullList hulls;
    for (std::size_t k = 0; k < s.clusters.size(); ++k) {
        FixPointList list;
        for (const auto& [p, slot] : s.clusters[k]) list.push_back({p, &s.slots[slot]});
        CVlcConvexHull* h = makeConvexHull(list, merging);
        if (strip) s.slots[s.clusters[k].back().second + 1] = h->m_Self;
        hulls.push_back(h);
    }
    if (merging == HullMerging::Scaling) finishDeferredMerges(hulls);
    hulls.remove_if([](CVlcConvexHull* h) { return h->m_IsMerged != 0; });
    return hulls;
}

using PassFunction = int (*)(HullList&, ElementList&, ElementList&, SplitMap&);

template <Scene (*Make)(std::size_t), bool Strip, PassFunction Pass,
          HullMerging Merging = HullMerging::Scaling>
void runHulls(benchmark::State& state)
{
    setTolerances();
    m_AbortFlag = 0;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::size_t bridges = 0, split = 0, kept = 0, ring = 0;
    const std::size_t windowedBefore = hull_seam::windowedUnionCount();
    for (auto _ : state) {
        state.PauseTiming();
        eraseThreadHulls();
        Scene s = Make(n);
        // A pass benchmark times the pass alone, the hulls built beforehand.
        // (Plain ifs: a sanitizer build does not fold a function address.)
        if (Pass == nullptr) state.ResumeTiming();
        HullList hulls = buildHulls(s, Strip, Merging);
        kept = hulls.size();
        ring = 0;
        for (const CVlcConvexHull* h : hulls) ring = std::max(ring, h->m_Polygon.outer().size());
        if (Pass != nullptr) {
            ElementList side;
            SplitMap splits;
            state.ResumeTiming();
            benchmark::DoNotOptimize(Pass(hulls, s.working, side, splits));
            state.PauseTiming();
            bridges = side.size();
            split = splits.size();
            state.ResumeTiming();
        }
        state.PauseTiming();
        eraseThreadHulls();
        state.ResumeTiming();
    }
    state.counters["hulls"] = double(kept);
    state.counters["largest_ring"] = double(ring);
    state.counters["windowed_per_run"] =
        double(hull_seam::windowedUnionCount() - windowedBefore) / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["bridges"] = double(bridges);
    state.counters["split"] = double(split);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetComplexityN(static_cast<std::int64_t>(n));
}

constexpr PassFunction kScaling = &processHullList;
constexpr PassFunction kLiteral = &hull_reference::processHullList;

void BM_ScatteredBuild(benchmark::State& state) { runHulls<scattered, false, nullptr>(state); }
void BM_ScatteredPass(benchmark::State& state) { runHulls<scattered, false, kScaling>(state); }
void BM_ScatteredLiteralPass(benchmark::State& state) { runHulls<scattered, false, kLiteral>(state); }
void BM_StripBuild(benchmark::State& state) { runHulls<strip, true, nullptr>(state); }
void BM_StripLiteralBuild(benchmark::State& state)
{
    runHulls<strip, true, nullptr, HullMerging::Literal>(state);
}
void BM_JaggedStripBuild(benchmark::State& state) { runHulls<jaggedStrip, true, nullptr>(state); }
void BM_JaggedStripLiteralBuild(benchmark::State& state)
{
    runHulls<jaggedStrip, true, nullptr, HullMerging::Literal>(state);
}
void BM_StripPass(benchmark::State& state) { runHulls<strip, true, kScaling>(state); }
void BM_StripLiteralPass(benchmark::State& state) { runHulls<strip, true, kLiteral>(state); }

} // namespace

BENCHMARK(BM_ScatteredBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ScatteredPass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ScatteredLiteralPass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StripBuild)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StripLiteralBuild)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_JaggedStripBuild)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_JaggedStripLiteralBuild)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StripPass)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StripLiteralPass)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();


