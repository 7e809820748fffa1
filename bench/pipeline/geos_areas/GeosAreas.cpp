// geos_areas DRAWING.dxf: the closed areas of a drawing's lines by GEOS, the
// peer of `kestrava DRAWING.dxf` in the end-to-end benchmark. It reads the
// drawing with the same DXF reader, takes the LINE entities of model space,
// nodes them (GEOSNode), polygonizes the noded lines and unions the faces
// (GEOSCoverageUnion: the faces share edges and never overlap), on one
// thread. It prints the counts to compare with kestrava's outlines and the
// time of each step on standard error.
#include "host/Curves.h"
#include "host/Database.h"
#include "host/Dxf.h"
#include "host/SymbolTables.h"

#include <geos_c.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes one straight pass over a drawing: each line becomes a two-point line string, all of them
// go into one collection, and that is noded, polygonized and merged in turn. Each GEOS step runs
// only when the one before gave a result, so a null passes down the chain to a single test. This
// function is read after each step with the same start, so the readings are cumulative and a
// step's own time is a difference of two. Counts go to standard output, times to standard error;
// the exit code is 2 for wrong usage, 1 for a failure and 0 otherwise.
double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Has the variadic form GEOS expects of a message handler, so the arguments are passed on through
// a va_list.
void geosMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("geos_areas: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

struct Counts {
    int polygons = 0;
    int holes = 0;
};

// Goes down into multipolygons and collections and adds up the parts; other types count as
// nothing. A multipolygon of two polygons, one of them with a hole, gives 2 polygons and 1 hole.
// The parts still belong to their parent geometry and must not be destroyed here.
Counts countPolygons(GEOSContextHandle_t h, const GEOSGeometry* g)
{
    Counts c;
    const int type = GEOSGeomTypeId_r(h, g);
    if (type == GEOS_POLYGON) {
        c.polygons = 1;
        c.holes = GEOSGetNumInteriorRings_r(h, g);
    } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        for (int i = 0; i < GEOSGetNumGeometries_r(h, g); ++i) {
            const Counts part = countPolygons(h, GEOSGetGeometryN_r(h, g, i));
            c.polygons += part.polygons;
            c.holes += part.holes;
        }
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: geos_areas DRAWING.dxf\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::unique_ptr<host::Database> db = host::loadDxf(argv[1], error);
    if (!db) {
        std::fprintf(stderr, "geos_areas: %s\n", error.empty() ? "cannot load the drawing" : error.c_str());
        return 1;
    }
    const double loaded = since(start);

    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setErrorHandler_r(h, geosMessage);
    std::vector<GEOSGeometry*> lines;
    {
        host::ObjectPtr<host::BlockTableRecord> space(db->modelSpaceId(), host::OpenMode::kForRead);
        // A model space that did not open gives an empty list, so the loop does not run.
        for (const host::ObjectId& id : space ? space->entityIds(true) : std::vector<host::ObjectId>()) {
            host::ObjectPtr<host::Entity> entity(id, host::OpenMode::kForRead);
            const auto* line = dynamic_cast<const host::Line*>(entity.get());
            if (!line) continue;
            const ge::Point3d a = line->startPoint(), b = line->endPoint();
            // Only x and y are kept: noding and polygonizing work in the plane.
            const double xy[4] = {a.x, a.y, b.x, b.y};
            // The buffer holds 2 points without Z or M and is copied, so the local array may go.
            // The line string takes over the coordinate sequence.
            lines.push_back(GEOSGeom_createLineString_r(h, GEOSCoordSeq_copyFromBuffer_r(h, xy, 2, 0, 0)));
        }
    }
    const std::size_t lineCount = lines.size();
    // The collection takes ownership of the line strings, though not of the vector's array, so
    // later only the collection is destroyed.
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
    const double taken = since(start);

    GEOSGeometry* noded = all ? GEOSNode_r(h, all) : nullptr;
    const double nodedAt = since(start);
    const GEOSGeometry* nodedLines = noded;
    GEOSGeometry* faces = noded ? GEOSPolygonize_r(h, &nodedLines, 1) : nullptr;
    const double polygonizedAt = since(start);
    GEOSGeometry* merged = faces ? GEOSCoverageUnion_r(h, faces) : nullptr;
    const double unitedAt = since(start);
    if (!merged) {
        std::fprintf(stderr, "geos_areas: GEOS failed\n");
        return 1;
    }

    // Counting starts after the last time reading and so adds nothing to the times.
    const Counts faceCount = countPolygons(h, faces);
    const Counts outlines = countPolygons(h, merged);
    double area = 0.0, largest = 0.0;
    GEOSArea_r(h, merged, &area);
    // A single polygon counts as one geometry whose part 0 is itself, so the loop serves a polygon
    // and a multipolygon alike.
    for (int i = 0; i < GEOSGetNumGeometries_r(h, merged); ++i) {
        double part = 0.0;
        GEOSArea_r(h, GEOSGetGeometryN_r(h, merged, i), &part);
        if (part > largest) largest = part;
    }
    std::printf("lines %zu noded %d faces %d outlines %d holes %d area %.6f largest %.6f\n", lineCount,
                GEOSGetNumGeometries_r(h, noded), faceCount.polygons, outlines.polygons, outlines.holes, area, largest);
    std::fprintf(stderr, "load %.3f s, lines %.3f s, node %.3f s, polygonize %.3f s, union %.3f s, total %.3f s\n",
                 loaded, taken - loaded, nodedAt - taken, polygonizedAt - nodedAt, unitedAt - polygonizedAt, unitedAt);
    // The geometries are destroyed through the context handle, so the context has to be finished
    // last.
    GEOSGeom_destroy_r(h, merged);
    GEOSGeom_destroy_r(h, faces);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    return 0;
}
