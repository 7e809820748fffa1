// Loading and saving DXF drawings of 10,000 and 100,000 entities: the time
// per entity (items per second) must not fall as the drawing grows.
#include "host/Curves.h"
#include "host/Dxf.h"
#include "host/SymbolTables.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A drawing of n entities: lines, arcs, circles and polylines on 20 layers.
std::string makeDrawing(int n)
{
    // The drawing exists only to be written to text at the end, so both benchmarks start from DXF
    // text and not from a live database.
    host::Database db;
    {
        host::ObjectPtr<host::LayerTable> layers(db.layerTableId(), host::OpenMode::kForWrite);
        for (int i = 0; i < 20; ++i) {
            auto* l = new host::LayerTableRecord();
            l->setName(L"L" + std::to_wstring(i));
            host::ObjectId id;
            layers->add(l, id);
            l->close();
        }
    }
    host::ObjectPtr<host::BlockTableRecord> ms(db.modelSpaceId(), host::OpenMode::kForWrite);
    for (int i = 0; i < n; ++i) {
        // Entities fill rows of 1000: i = 2345 gives x = 345 and y = 2, since i / 1000 is an
        // integer division.
        const double x = i % 1000, y = i / 1000;
        host::Entity* e = nullptr;
        // The kind repeats every 4 entities and the layer every 20, so each layer holds a single
        // kind: L5 gets i = 5, 25, 45, which are all arcs.
        switch (i % 4) {
        case 0: e = new host::Line({x, y, 0}, {x + 0.5, y + 0.5, 0}); break;
        case 1: e = new host::Arc({x, y, 0}, 0.4, 0.1, 2.0); break;
        case 2: e = new host::Circle({x, y, 0}, {0, 0, 1}, 0.3); break;
        default: {
            auto* p = new host::Polyline();
            p->addVertexAt(0, {x, y}, 0.3);
            p->addVertexAt(1, {x + 0.5, y});
            p->addVertexAt(2, {x + 0.5, y + 0.5});
            p->setClosed(true);
            e = p;
        }
        }
        host::ObjectId id;
        ms->appendEntity(e, id);
        e->setLayer(L"L" + std::to_wstring(i % 20)); // by name: in the drawing only
        e->close();
    }
    // ms lives until the function returns, so it is closed by hand before the save reads the
    // database.
    ms.close();
    std::string text, error;
    host::saveDxfToString(db, text, error);
    return text;
}

void BM_LoadDxf(benchmark::State& state)
{
    // Built before the timed loop, so that only loading is measured.
    const std::string text = makeDrawing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        auto db = host::loadDxfFromString(text, "bench", error);
        // Keeps the optimizer from dropping the load. The database is destroyed at the end of each
        // pass, so its destruction counts in the time too.
        benchmark::DoNotOptimize(db.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveDxf(benchmark::State& state)
{
    std::string error;
    auto db = host::loadDxfFromString(makeDrawing(static_cast<int>(state.range(0))), "bench", error);
    for (auto _ : state) {
        // A new string for each pass, so the time includes growing the text from nothing.
        std::string text;
        host::saveDxfToString(*db, text, error);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_LoadDxf)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDxf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
