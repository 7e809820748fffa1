// The loop core (node graph, tracing, islands) against GEOS polygonize +
// coverage union on the same already-noded segments, one thread, in one
// process. Every iteration times both, one after the other, so that the
// ratio (counter "ratio" = loop core time / GEOS time) holds even when the
// machine is loaded. "ns_per_seg" is the loop core's time per segment, to
// compare across sizes.
//
// Data sets: n x n unit squares (every unit edge its own segment), and
// random short segments noded by GEOS (split at every crossing). The
// 1000 x 1000 grid runs only with --benchmark_filter=Huge (by hand).
#include "engine/LoopCore.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <stdexcept>
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Segment {
    ge::Point2d a, b;
};

std::vector<Segment> gridSegments(int n)
{
    std::vector<Segment> out;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j < n; ++j) {
            out.push_back({{double(j), double(i)}, {double(j + 1), double(i)}});
            out.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
        }
    return out;
}

GEOSGeometry* makeLine(GEOSContextHandle_t h, const ge::Point2d& a, const ge::Point2d& b)
{
    const double xy[4] = {a.x, a.y, b.x, b.y};
    return GEOSGeom_createLineString_r(h, GEOSCoordSeq_copyFromBuffer_r(h, xy, 2, 0, 0));
}

// count segments of the given length at random places and directions in the
// unit square, noded: every piece between two crossings is one segment.
std::vector<Segment> randomNodedSegments(int count, double length, unsigned seed)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<GEOSGeometry*> lines;
    for (int i = 0; i < count; ++i) {
        const ge::Point2d c(u(rng), u(rng));
        const double t = 2.0 * 3.141592653589793 * u(rng);
        const ge::Point2d d(0.5 * length * std::cos(t), 0.5 * length * std::sin(t));
        lines.push_back(makeLine(h, {c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                    static_cast<unsigned>(lines.size()));
    GEOSGeometry* noded = GEOSNode_r(h, all);
    std::vector<Segment> out;
    const int parts = GEOSGetNumGeometries_r(h, noded);
    for (int i = 0; i < parts; ++i) {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, noded, i));
        unsigned size = 0;
        GEOSCoordSeq_getSize_r(h, seq, &size);
        std::vector<double> xy(2 * size);
        GEOSCoordSeq_copyToBuffer_r(h, seq, xy.data(), 0, 0);
        for (unsigned k = 0; k + 1 < size; ++k)
            out.push_back({{xy[2 * k], xy[2 * k + 1]}, {xy[2 * k + 2], xy[2 * k + 3]}});
    }
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    return out;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void compare(benchmark::State& state, const std::vector<Segment>& segments)
{
    ElementList list;
    std::vector<double> lengths;
    for (const Segment& s : segments) {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{s.a, s.b}));
        lengths.push_back(list.back()->m_Length);
    }
    ToleranceResult tolerances;
    if (computeTolerancesFromLengths(tolerances, lengths, CSettingsData()) != ResultOk) throw std::runtime_error("no usable lengths");
    m_FineTol = ge::Tol(1e-8, 1e-8);
    m_CurrentSettings = std::make_unique<CSettingsData>();

    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    lines.reserve(segments.size());
    for (const Segment& s : segments) lines.push_back(makeLine(h, s.a, s.b));

    ElementList closed;
    double ours = 0.0, theirs = 0.0, ourArea = 0.0, theirArea = 0.0;
    std::size_t kept = 0;
    // One untimed call first, so that the timed calls run in the same state
    // at every size: a large size is otherwise timed on its first call
    // alone, which also pays for fresh pages. Its time per segment is the
    // counter first_ns_per_seg.
    double first = 0.0;
    {
        const auto t0 = std::chrono::steady_clock::now();
        OuterLoops result;
        if (findOuterLoops(list, closed, result) != ResultOk) state.SkipWithError("loop core failed");
        first = seconds(std::chrono::steady_clock::now() - t0);
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        OuterLoops result;
        if (findOuterLoops(list, closed, result) != ResultOk) state.SkipWithError("loop core failed");
        const auto t1 = std::chrono::steady_clock::now();
        GEOSGeometry* polygons = GEOSPolygonize_r(h, lines.data(), static_cast<unsigned>(lines.size()));
        GEOSGeometry* merged = GEOSCoverageUnion_r(h, polygons);
        const auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        kept = result.kept.size();
        ourArea = 0.0;
        for (ClosedLoopPosition p : result.kept) ourArea += p->m_Area;
        if (merged) GEOSArea_r(h, merged, &theirArea);
        GEOSGeom_destroy_r(h, merged);
        GEOSGeom_destroy_r(h, polygons);
    }
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    m_CurrentSettings.reset();

    const double n = static_cast<double>(segments.size());
    state.counters["segments"] = n;
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["ns_per_seg"] = 1e9 * ours / (n * static_cast<double>(state.iterations()));
    state.counters["first_ns_per_seg"] = 1e9 * first / n;
    state.counters["geos_ns_per_seg"] = 1e9 * theirs / (n * static_cast<double>(state.iterations()));
    // The kept outer areas and GEOS's union area: equal when the two agree.
    state.counters["area_diff"] = ourArea - theirArea;
}

void BM_GridVsGeos(benchmark::State& state)
{
    compare(state, gridSegments(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GridVsGeos)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HugeGridVsGeos(benchmark::State& state)
{
    compare(state, gridSegments(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HugeGridVsGeos)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Segments of length 4 / sqrt(count): about ten crossings each, so about
// eleven noded segments per segment, most of them round closed areas.
void BM_RandomVsGeos(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    static std::vector<Segment> cached;
    static int cachedCount = -1;
    if (cachedCount != count) {
        cached = randomNodedSegments(count, 4.0 / std::sqrt(double(count)), 11);
        cachedCount = count;
    }
    compare(state, cached);
}
BENCHMARK(BM_RandomVsGeos)->Arg(6100)->Arg(66600)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
