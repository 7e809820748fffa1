// Collection and plane grouping as the drawing grows, at 1,000 and 10,000
// elements: the time per element must not grow.
//   ReferencesInOneBlock: one INSERT of a block that places n references to
//     a block of four lines (the temporary block explodes every level at once).
//   InsertsOfASmallBlock: n INSERTs of that block (each goes through the
//     temporary block, which must not be walked past the earlier clones).
//   SegmentsInPlanes: n segments on n/10 planes listed plane by plane: the
//     work plane is chosen and every group projected (each plane's curves are
//     found by a query of its slab, each curve asked about its plane once).
//     Planes of three directions stacked as floors and walls are; planes of
//     every direction crossing one region are measured too, not gated, and so
//     are lines each alone in its plane (the group plane's partner walk).
#include "pipeline/Collection.h"
#include "pipeline/CurveList.h"
#include "pipeline/DivData.h"
#include "pipeline/Planes.h"
#include "pipeline/TempBlock.h"

#include "services/AppContext.h"

#include "host/BlockReference.h"
#include "host/Curves.h"
#include "host/Database.h"
#include "host/Editor.h"
#include "host/SymbolTables.h"

#include "ge/Plane.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

ObjectId addBlock(host::Database& db, const std::wstring& name)
{
    ObjectPtr<host::BlockTable> table(db.blockTableId(), OpenMode::kForWrite);
    auto* rec = new host::BlockTableRecord();
    rec->setName(name);
    ObjectId id;
    table->add(rec, id);
    rec->close();
    return id;
}

ObjectId append(ObjectId block, host::Entity* e)
{
    ObjectPtr<host::BlockTableRecord> rec(block, OpenMode::kForWrite);
    ObjectId id;
    rec->appendEntity(e, id);
    e->close();
    return id;
}

// A unit square of four lines.
ObjectId addSquareBlock(host::Database& db)
{
    const ObjectId b = addBlock(db, L"SQUARE");
    append(b, new host::Line({0, 0, 0}, {1, 0, 0}));
    append(b, new host::Line({1, 0, 0}, {1, 1, 0}));
    append(b, new host::Line({1, 1, 0}, {0, 1, 0}));
    append(b, new host::Line({0, 1, 0}, {0, 0, 0}));
    return b;
}

// A drawing, its temporary block and a selection of the given references.
struct Drawing {
    host::Database db;
    std::vector<ObjectId> selection;
    host::SelectionSetName set{};

    void select()
    {
        host::setWorkingDatabase(&db);
        findOrCreateTempBlock(TempBlockName);
        host::editor().reset();
        host::editor().setPickFirst(selection);
        host::editor().ssGet(L"_I", nullptr, L"", set);
    }
    ~Drawing()
    {
        host::editor().reset();
        host::setWorkingDatabase(nullptr);
        m_TempBlockId = ObjectId();
    }
};

// Times only the stage functions: setting up and freeing are left out.
template <class Work>
void timed(benchmark::State& state, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void collectOnce(benchmark::State& state, Drawing& d, std::size_t expected)
{
    SourceRecordSet objects;
    timed(state, [&] { collectFromSelectionSet(d.set, objects); });
    if (objects.size() != expected) state.SkipWithError("unexpected object count");
    for (const SourceRecord& r : objects) delete r.m_Object;
}

void setPerElement(benchmark::State& state, std::int64_t n)
{
    state.SetItemsProcessed(state.iterations() * n);
    // Seconds of one element (shown with an SI prefix: u, n).
    state.counters["time_per_element"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReferencesInOneBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Drawing d;
    const ObjectId square = addSquareBlock(d.db);
    const ObjectId many = addBlock(d.db, L"MANY");
    for (int i = 0; i < n; ++i)
        append(many, new host::BlockReference({2.0 * (i % 100), 2.0 * (i / 100), 0}, square));
    d.selection.push_back(append(d.db.modelSpaceId(), new host::BlockReference({0, 0, 0}, many)));
    d.select();
    for (auto _ : state) collectOnce(state, d, static_cast<std::size_t>(4 * n));
    setPerElement(state, n);
}

void InsertsOfASmallBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Drawing d;
    const ObjectId square = addSquareBlock(d.db);
    for (int i = 0; i < n; ++i)
        d.selection.push_back(
            append(d.db.modelSpaceId(), new host::BlockReference({2.0 * (i % 100), 2.0 * (i / 100), 0}, square)));
    d.select();
    for (auto _ : state) collectOnce(state, d, static_cast<std::size_t>(4 * n));
    setPerElement(state, n);
}

// Ten short segments on each plane, the planes listed one after the other.
struct Segment {
    ge::Point3d a, b;
};
void addSegmentsOn(const ge::Plane& plane, std::mt19937& rng, std::vector<Segment>& out)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ge::Point3d o;
    ge::Vector3d x, y;
    plane.getCoordSystem(o, x, y);
    for (int i = 0; i < 10; ++i) {
        const ge::Point3d a = o + x * (3.0 * u(rng)) + y * (3.0 * u(rng));
        out.push_back({a, a + x * (0.5 + u(rng) * 0.25) + y * (0.5 + u(rng) * 0.25)});
    }
}

void runPlanes(benchmark::State& state, const std::vector<Segment>& segments)
{
    const ge::Tol saved = m_PlaneTol;
    m_PlaneTol = ge::Tol(0.001, 0.001);
    for (auto _ : state) {
        SourceRecordSet objects;
        CurveList candidates;
        for (std::size_t i = 0; i < segments.size(); ++i)
            candidates.push_back(objects
                                     .insert(SourceRecord{ObjectId(nullptr, i + 1),
                                                          new host::Line(segments[i].a, segments[i].b)})
                                     .first);
        CurveList out;
        bool found = false;
        timed(state, [&] {
            ge::Plane work;
            found = chooseWorkPlane(candidates, work);
            if (found) projectCurvesToWorkPlane(objects, candidates, work, out);
        });
        if (!found) state.SkipWithError("no work plane");
        if (out.size() != segments.size()) state.SkipWithError("curves lost");
        for (const SourceRecord& r : objects) delete r.m_Object;
    }
    m_PlaneTol = saved;
    setPerElement(state, static_cast<std::int64_t>(segments.size()));
}

// Floors and walls: planes of three directions, each family stacked 10
// units apart along its normal, as the storeys and walls of a model are.
void SegmentsInPlanes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(11);
    const ge::Vector3d normals[3] = {ge::Vector3d(0, 0, 1), ge::Vector3d(0, -0.5, 1).normal(),
                                     ge::Vector3d(0.5, 0, 1).normal()};
    std::vector<Segment> segments;
    for (int k = 0; k < n / 10; ++k) {
        const ge::Vector3d& normal = normals[k % 3];
        addSegmentsOn(ge::Plane(ge::Point3d::kOrigin + normal * (10.0 * (k / 3)), normal), rng, segments);
    }
    runPlanes(state, segments);
}

// Planes of every direction through one cube: a plane's slab meets a share of
// all the others, so this grows; measured, not a goal.
void SegmentsInRandomPlanes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Segment> segments;
    for (int k = 0; k < n / 10; ++k) {
        const ge::Vector3d normal = ge::Vector3d(u(rng), u(rng), 1.5 + u(rng)).normal();
        addSegmentsOn(ge::Plane(ge::Point3d(100.0 * u(rng), 100.0 * u(rng), 100.0 * u(rng)), normal), rng,
                      segments);
    }
    runPlanes(state, segments);
}

// Random lines, hardly any two in one plane: each round's partner walk passes
// every line left, so the work-plane choice is quadratic here, as its
// definition is; measured, not a goal.
void LinesEachAloneInItsPlane(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ge::Tol saved = m_PlaneTol;
    m_PlaneTol = ge::Tol(0.001, 0.001);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<Segment> segments;
    for (int i = 0; i < n; ++i) segments.push_back({{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}});
    for (auto _ : state) {
        SourceRecordSet objects;
        CurveList candidates;
        for (std::size_t i = 0; i < segments.size(); ++i)
            candidates.push_back(objects
                                     .insert(SourceRecord{ObjectId(nullptr, i + 1),
                                                          new host::Line(segments[i].a, segments[i].b)})
                                     .first);
        // A few random pairs do share a plane within the tolerance; the rest walk to the end.
        timed(state, [&] {
            ge::Plane work;
            benchmark::DoNotOptimize(chooseWorkPlane(candidates, work));
        });
        for (const SourceRecord& r : objects) delete r.m_Object;
    }
    m_PlaneTol = saved;
    setPerElement(state, n);
}

} // namespace

BENCHMARK(ReferencesInOneBlock)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(InsertsOfASmallBlock)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SegmentsInPlanes)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SegmentsInRandomPlanes)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LinesEachAloneInItsPlane)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
