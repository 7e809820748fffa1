#pragma once
// The output stage: every closed loop a run kept becomes drawing entities
// (a closed lightweight polyline, a polyline over a wipeout, or a solid
// hatch), coloured, put on the output layer, moved from the plane z = 0
// into the run's work plane and appended to the block record that owns the
// first selected object; a polyline and its wipeout can be grouped.
//
// Ownership: entities built here belong to the list that holds them until
// appendEntityToBlock hands them to the drawing; whatever is not appended
// is deleted. Locking: appendEntityToBlock and createOutputGroup take the
// document lock themselves; nothing else here writes to the drawing.
#include "engine/ClosedLoop.h"
#include "engine/ElementGeometry.h"

#include "host/DbObject.h"
#include "host/Entity.h"
#include "host/ObjectId.h"

#include "ge/Point2d.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

// What one loop becomes.
enum class OutputKind : std::int32_t {
    PolylineOnly = 1,       // one closed polyline
    PolylineAndWipeout = 2, // one wipeout, then one closed polyline over it
    HatchOnly = 3,          // one solid hatch
};

// New entities, not in the drawing, in drawing order.
using OutputEntityList = std::list<std::unique_ptr<host::Entity>>;

// The seed of the random colours: the calendar time in seconds, taken as
// 32 bits. Tests install a fixed one; an empty function restores the clock.
using OutputSeedSource = std::function<std::uint32_t()>;
void setOutputSeedSource(OutputSeedSource source);
// The seed the next stage call will use (the installed source, else the clock).
std::uint32_t outputRandomSeed();

// Appends to out the entities of one loop: its vertices are those of its
// closed element (m_SourceElement, or the element of a one-step chain), else
// loopToVertices over its chain. No vertices: nothing. PolylineOnly: a
// polyline; PolylineAndWipeout: a polyline, then a wipeout over the loop's
// outline (m_PointDeque) when the host gives one; HatchOnly: a hatch.
// Throws AbortCode (from loopToVertices), with out as it was.
void writeLoopEntities(const CVlcClosedLoop& loop, OutputKind kind, OutputEntityList& out);

// Replaces vertices by the polyline vertices of a traced chain in walk
// order: each step's point at the node it leaves from, with bulge 0 for a
// line; for an arc its bulge in the walk's sense (taken from the centre and
// the next step's point when the steps between were merged away, so that it
// spans them); the division points of a spline or ellipse in the walk's
// sense, its far end left to the next step ("Error 181-12" with fewer than
// two points, "Error 181-11" when neither end lies within m_SubFuzz of the
// first point: the step gives nothing). Circles and points give nothing.
// After every step m_AbortFlag is tested: when set, vertices is emptied and
// AbortCode thrown. An empty chain gives an empty list. ResultOk.
int loopToVertices(const LoopChain& chain, BulgeVertexList& vertices);

// tan(t / 4) with t the counter-clockwise angle (0 up to 2 pi) about +Z
// from p1 - centre to p2 - centre. 0 when either point is the centre.
double bulgeFromCentre(const ge::Point2d& p1, const ge::Point2d& p2, const ge::Point2d& centre);

// Each appends its new entity to out and answers ResultOk; nothing is
// appended for an empty vertex list. buildPolyline: closed, one vertex per
// vertex with its bulge and the default widths (normal +Z, the host's default). buildHatch: a
// solid ("SOLID", predefined) hatch, normal +Z, elevation 0, not
// associative, style normal, one external loop of the vertices with the
// first repeated at the end, evaluated; a loop the host refuses gives no hatch.
int buildPolyline(const BulgeVertexList& vertices, OutputEntityList& out);
int buildHatch(const BulgeVertexList& vertices, OutputEntityList& out);
// A wipeout with the working database's defaults whose polygon boundary is
// the closed ring (world points of the plane z = 0). Nothing is appended
// when the wipeout image definition cannot be made or the host refuses the
// boundary (fewer than three distinct points among them). ResultOk.
int buildWipeout(const LoopOutline& ring, OutputEntityList& out);

// Appends the object to the block record under the document lock and
// answers its new id; the drawing owns it then. Null id, with the object
// deleted, when it is not an entity, the lock is refused, the record does
// not open ("Error 402-36") or cannot be made writable ("Error 401-02"), or
// the record refuses it ("\nErrorStatus: <status> " to the debugger output
// and "Error 400-0011"); an exception shows "Error 105". Nothing stays open.
host::ObjectId appendEntityToBlock(host::ObjectId blockId, std::unique_ptr<host::DbObject> object);

// Under the document lock, a new anonymous group in the working database's
// group dictionary (entered with the key "TmpGroupName", under which the
// host files an anonymous group by a fresh "*A<n>" key, so a group of the
// drawing named so is never replaced) holding ids in order, null ids included. Nothing for an empty list. When
// the lock is refused, the dictionary does not open or does not take the
// group, nothing changes (the new group is deleted). ResultOk.
int createOutputGroup(const std::vector<host::ObjectId>& ids);
