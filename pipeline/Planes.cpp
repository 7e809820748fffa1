/*
 * Finds the plane each curve lies in, picks the one that holds the most curves, brings the others
 * into it and carries the result to world XY. CDivData::processObjects drives the order:
 * hasValidPlane filters the objects, chooseWorkPlane groups a copy of the list,
 * projectCurvesToWorkPlane then empties the list itself group by group, and transformCurvesToXY
 * comes last. transformFromXY undoes that last move and reads m_OutputPlane, so the plane must
 * have been stored there first. List entries remember curve points, so a step that replaces or
 * moves a curve has to make the list forget them.
 */
#include "pipeline/Planes.h"

#include "pipeline/RunFlags.h"

#include "services/AppContext.h"
#include "services/MessageService.h"

#include "host/BlockReference.h"
#include "win/DebugOutput.h"

#include "ge/Line3d.h"
#include "ge/Matrix3d.h"

#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <memory>
#include <numbers>
#include <string>

namespace {

// One diagnostic line, printf style (strings as %ls).
void debugLine(const wchar_t* format, ...)
{
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(text, sizeof text / sizeof text[0], format, args);
    va_end(args);
    // vswprintf answers a negative number when the text and its terminator do not fit in the 512
    // characters, so an overlong line is dropped whole, not cut.
    if (n >= 0) win::outputDebugString(text);
}

// Compares the class descriptor itself, so an object of a derived class does not match and null
// answers false. The static_casts in alignCurveNormal rest on this test.
bool isExactly(const host::DbObject* o, const host::ClassDesc* cls) { return o && o->isA() == cls; }

// A plane whose origin is the foot of the world origin on it.
ge::Plane withOriginAtWorldFoot(const ge::Plane& plane)
{
    // The origin no longer depends on which point of the curve gave the plane: through (3, 4, 5)
    // or (9, 9, 5) with normal Z, both planes get the origin (0, 0, 5).
    return ge::Plane(plane.closestPointTo(ge::Point3d::kOrigin), plane.normal());
}

// The same plane facing up.
ge::Plane facingUp(const ge::Plane& plane)
{
    // A vertical plane has a normal with z = 0 and comes back as it is, on whichever side it
    // faced.
    if (!(plane.normal().z < 0)) return plane;
    ge::Point3d origin;
    ge::Vector3d x, y;
    plane.getCoordSystem(origin, x, y);
    return ge::Plane(origin, -plane.normal());
}

bool linePlane(const host::Line& line, ge::Plane& plane)
{
    const ge::Point3d s = line.startPoint(), e = line.endPoint();
    // The negated test also turns away a distance that is NaN, which a plain "<= 1e-6" would let
    // through.
    if (!(s.distanceTo(e) > 1e-6)) return false;
    const ge::Vector3d v = e - s;
    if (v.isPerpendicularTo(line.normal())) {
        plane = ge::Plane(s, line.normal());
        return plane.isValid();
    }
    // The plane holding the line that is closest to horizontal. A line along
    // Z spans no such plane (the product vanishes): it has none.
    ge::Vector3d n = v.crossProduct(ge::Vector3d::kZAxis.crossProduct(v));
    // Example: v = (1, 0, 1) gives Z x v = (0, 1, 0) and n = (-1, 0, 1), which is perpendicular to
    // v and leans upward. Before rounding, n.z is the squared horizontal length of v.
    if (n.isZeroLength()) return false;
    n.normalize();
    if (n.z < 0) n.negate();
    plane = ge::Plane(s, n);
    return plane.isValid();
}

} // namespace

int getCurvePlane(const host::DbObject* object, ge::Plane& plane)
{
    plane = ge::Plane::kXYPlane;
    const auto* entity = host::Entity::cast(object);
    if (!entity) {
        showWarningMessage(L"PointerObject error #1111");
        return ResultNoPlane;
    }
    bool found = false;
    // The branches write to p, and plane is assigned only after found is true, so a branch that
    // fails leaves the caller with world XY.
    ge::Plane p;
    if (const auto* line = host::Line::cast(entity)) {
        found = linePlane(*line, p);
    } else if (const auto* arc = host::Arc::cast(entity)) {
        p = ge::Plane(arc->center(), arc->normal());
        found = p.isValid();
    } else if (const auto* circle = host::Circle::cast(entity)) {
        p = ge::Plane(circle->center(), circle->normal());
        found = p.isValid();
    } else if (const auto* ellipse = host::Ellipse::cast(entity)) {
        p = ge::Plane(ellipse->center(), ellipse->normal());
        found = p.isValid();
    } else if (const auto* lw = host::Polyline::cast(entity)) {
        ge::Point3d first;
        // The vertex count is tested first: a polyline without vertices has no first point and
        // ends as "no plane".
        if (lw->numVerts() > 0 && lw->getPointAt(0u, first) == host::eOk) {
            p = withOriginAtWorldFoot(ge::Plane(first, lw->normal()));
            found = p.isValid();
        }
    } else if (const auto* pl2 = host::Polyline2d::cast(entity)) {
        ge::Point3d first;
        if (pl2->getPointAtParam(0.0, first) == host::eOk) {
            p = ge::Plane(first, pl2->normal());
            found = p.isValid();
        } else {
            win::outputDebugString(L"\ngetPointAtParam 9 Error");
        }
    } else if (const auto* spline = host::Spline::cast(entity)) {
        ge::Plane own;
        // Starts as non-planar, so a getPlane that succeeds without setting it counts as a
        // failure. Any other planarity is accepted with the plane the host gave.
        host::Planarity planarity = host::Planarity::kNonPlanar;
        if (spline->getPlane(own, planarity) != host::eOk || planarity == host::Planarity::kNonPlanar) {
            win::outputDebugString(L"\n*** Non-Planar Spline! ***");
        } else {
            p = withOriginAtWorldFoot(own);
            found = p.isValid();
        }
    }
    if (!found) return ResultNoPlane;
    plane = p;
    return ResultOk;
}

int getCurveEndPoints(const host::Curve* curve, ge::Point3d& start, ge::Point3d& end)
{
    if (!curve) return ResultOk;
    // Each point is read into p and copied only on success, so a failed call cannot disturb the
    // caller's value. The two ends are independent: a failing start point does not keep the end
    // point from being read.
    ge::Point3d p;
    host::Status s = curve->getStartPoint(p);
    if (s == host::eOk) start = p;
    else debugLine(L"\nError Getting SatartPoint 11: %d", static_cast<int>(s));
    s = curve->getEndPoint(p);
    if (s == host::eOk) end = p;
    else debugLine(L"\nError Getting EndPoint 11: %d", static_cast<int>(s));
    return ResultOk;
}

int getCurveMidPoint(const host::DbObject* object, ge::Point3d& point)
{
    const auto* curve = host::Curve::cast(object);
    if (!curve) return ResultOk;
    double s = 0.0, e = 0.0;
    const bool params = curve->getStartParam(s) == host::eOk && curve->getEndParam(e) == host::eOk;
    ge::Point3d p;
    // Stays eFailed when either parameter cannot be read, which leads to the diagnostic line
    // below. A parameter that was not read is printed there as 0.
    host::Status status = host::eFailed;
    // The mean is taken over the parameter, not the length: a range of 2 to 6 asks for the point
    // at 4.
    if (params) status = s == e ? curve->getStartPoint(p) : curve->getPointAtParam((s + e) / 2.0, p);
    if (status == host::eOk) point = p;
    else debugLine(L"\nMidPoint Error. StartParam: %f, EndParam: %f, Name: <%ls>", s, e, curve->className().c_str());
    return ResultOk;
}

bool isCurveOnPlane(const host::DbObject* object, const ge::Plane& plane)
{
    ge::Point3d s, e, m;
    if (const auto* curve = host::Curve::cast(object)) getCurveEndPoints(curve, s, e);
    getCurveMidPoint(object, m);
    // The middle point is needed beside the ends: an arc can have both ends on a plane and still
    // bulge out of it, and a closed curve has only one distinct end.
    return plane.isOn(s, m_PlaneTol) && plane.isOn(e, m_PlaneTol) && plane.isOn(m, m_PlaneTol);
}

bool hasValidPlane(const host::DbObject* object)
{
    ge::Plane plane;
    return getCurvePlane(object, plane) == ResultOk && isCurveOnPlane(object, plane);
}

int getGroupPlane(CurveList& list, ge::Plane& plane)
{
    plane = ge::Plane::kXYPlane;
    if (list.empty()) return ResultOk;
    CurveList::Entry& first = *list.begin();
    const host::DbObject* c = first.position->m_Object;
    // The curve's own answer is dropped here. If it has no plane, the group gets world XY with
    // ResultOk, and takeNextPlaneGroup then sees from the curves it can move whether that plane
    // serves.
    if (!isExactly(c, host::Line::desc())) {
        getCurvePlane(c, plane);
        return ResultOk;
    }
    if (list.size() == 1) {
        getCurvePlane(c, plane);
        return ResultNoPlane;
    }
    const ge::Point3d* ends = list.points(first);
    const ge::Point3d a = ends[0], b = ends[1];
    const ge::Line3d lineA(a, b, m_PlaneTol);
    // The walk meets the first line again as well; it is collinear with itself and is skipped like
    // any other collinear curve.
    for (CurveList::Entry& o : list) {
        const ge::Point3d* p = list.points(o);
        const ge::Point3d s = p[0], e = p[1];
        const ge::Line3d lineB(s, e, m_PlaneTol);
        if (lineB.isColinearTo(lineA, m_PlaneTol)) continue;
        // The last of the two ends that lies off the line spans the plane with it.
        const ge::Point3d* off = nullptr;
        // Example: with lineA from (0,0,0) to (1,0,0) and a curve from (0,0,0) to (0,1,0), s is on
        // the line and e is off it, so e spans the XY plane with a and b.
        if (!lineA.isOn(s, m_PlaneTol)) off = &s;
        if (!lineA.isOn(e, m_PlaneTol)) off = &e;
        if (!off) continue; // both ends on the line: they span no plane with it
        const ge::Plane candidate(a, b, *off, m_PlaneTol);
        // The end that was not used to build the plane decides. For a line skew to the first, such
        // as (0,1,0) to (0,0,1) against the X axis, it lies off the plane and the search goes on.
        if (candidate.isOn(s, m_PlaneTol) && candidate.isOn(e, m_PlaneTol)) {
            plane = candidate;
            return ResultOk;
        }
    }
    // Despite the "no plane" answer the line's own plane is handed back: takeNextPlaneGroup passes
    // it on with the lone line, whose normal is then aligned to it.
    getCurvePlane(c, plane);
    return ResultNoPlane;
}

int removeNonPlanarCurves(CurveList& list)
{
    if (list.empty()) return 101;
    // Each curve is asked once: a list whose curves were all asked needs no walk.
    if (list.allPlanarChecked()) return ResultOk;
    for (auto it = list.begin(); it != list.end();) {
        // takeNextPlaneGroup calls this before each group, so without the mark the curves still
        // waiting would be asked again every time.
        if (it->planarChecked) {
            ++it;
            continue;
        }
        const auto* entity = host::Entity::cast(it->position->m_Object);
        if (!entity) {
            showWarningMessage(L"PointerObject error #1101-1");
            // Marked although it was never asked, so the warning for this entry is not shown again
            // on the next call.
            list.setPlanarChecked(it);
            ++it;
            continue;
        }
        if (host::BlockReference::cast(entity)) {
            list.setPlanarChecked(it);
            ++it;
            continue;
        }
        ge::Plane plane;
        host::Planarity planarity = host::Planarity::kNonPlanar;
        if (entity->getPlane(plane, planarity) != host::eOk || planarity == host::Planarity::kNonPlanar) {
            it = list.erase(it);
            continue;
        }
        list.setPlanarChecked(it);
        ++it;
    }
    return ResultOk;
}

int moveCurvesOnPlane(CurveList& from, CurveList& to, const ge::Plane& plane)
{
    to.clear();
    if (from.empty()) return ResultFailed;
    // The last argument is the entry to leave out; end() leaves out none, whereas chooseWorkPlane
    // passes the leading curve there.
    for (CurveList::iterator it : from.entriesOnPlane(plane, m_PlaneTol, from.end())) to.moveToBack(from, it);
    return ResultOk;
}

namespace {

// Reads the front entry, so the list must not be empty. It only reports: for an object that is not
// a curve the points stay at the origin and the length at 0.
void writeMismatch(CurveList& list)
{
    const host::DbObject* o = list.front()->m_Object;
    const std::wstring name = o ? o->className() : std::wstring(L"(null)");
    ge::Point3d s, e;
    double length = 0.0;
    if (const auto* curve = host::Curve::cast(o)) {
        getCurveEndPoints(curve, s, e);
        double endParam = 0.0;
        if (curve->getEndParam(endParam) != host::eOk || curve->getDistAtParam(endParam, length) != host::eOk)
            length = 0.0;
    }
    win::outputDebugString(L"\n---Critical Mismatch 1---");
    debugLine(L"\nObjectbase size: %d", static_cast<int>(list.size()));
    debugLine(L"\nObject Type: %ls", name.c_str());
    debugLine(L"\nPlane Object: \"%ls\", Pnt1: (%f, %f, %f), Pnt2: (%f, %f, %f), Length: %f", name.c_str(), s.x, s.y,
              s.z, e.x, e.y, e.z, length);
}

} // namespace

// A call that answers ResultOk has moved at least one curve from list to group, and this is what
// lets the loop in projectCurvesToWorkPlane come to an end.
int takeNextPlaneGroup(CurveList& list, CurveList& group, ge::Plane& plane)
{
    removeNonPlanarCurves(list);
    if (list.empty()) {
        group.clear();
        return ResultFailed;
    }
    const int r = getGroupPlane(list, plane);
    if (r == ResultOk) {
        // A diagnostic only. The move below still takes the curves that do lie on the plane; if
        // the first one does not, it stays in the list for a later group.
        if (!isCurveOnPlane(list.front()->m_Object, plane)) writeMismatch(list);
        moveCurvesOnPlane(list, group, plane);
        // A group plane that holds none of them would leave the list as it was
        // for ever: the first curve then goes alone, as without a plane.
        if (!group.empty()) return ResultOk;
    }
    group.clear();
    group.moveToBack(list, list.begin());
    return ResultOk;
}

bool chooseWorkPlane(CurveList& candidates, ge::Plane& workPlane)
{
    if (candidates.empty()) return false;
    // The first group's plane, found once: asked again it would repeat its warnings.
    ge::Plane firstPlane;
    const int firstResult = getGroupPlane(candidates, firstPlane);
    // The usual drawing lies in one plane: then that first plane holds every
    // curve and is the only one the grouping below would find.
    if (firstResult == ResultOk && candidates.restOnPlane(firstPlane, m_PlaneTol)) {
        // Comes before the assignment, so a cancelled run leaves the caller's plane unchanged.
        throwIfAborted();
        workPlane = firstPlane;
        return true;
    }
    CurveList remaining(candidates);
    MainMap planes;
    try {
        bool first = true;
        while (!remaining.empty()) {
            ge::Plane plane = firstPlane;
            const int result = first ? firstResult : getGroupPlane(remaining, plane);
            first = false;
            if (result == ResultOk) {
                // Starts at 1 for the leading curve, which the call below leaves out and which is
                // erased after the block, plane or not. That erase also shortens the list on each
                // pass, so the loop ends.
                int count = 1;
                for (CurveList::iterator it : remaining.entriesOnPlane(plane, m_PlaneTol, remaining.begin())) {
                    remaining.erase(it);
                    ++count;
                }
                // A multimap puts an equal key after those already there, so the last entry is the
                // highest count and, among equals, the plane found last. Groups of 3, 2 and 3
                // curves choose the third.
                planes.emplace(count, plane);
            }
            remaining.erase(remaining.begin());
            throwIfAborted();
        }
    } catch (int) {
        remaining.clear();
        planes.clear();
        throw;
    }
    // Happens when no leading curve found a partner: of two collinear lines the first finds none
    // and the second is then alone, so neither adds a plane.
    if (planes.empty()) return false;
    workPlane = std::prev(planes.end())->second;
    return true;
}

void projectCurvesToWorkPlane(SourceRecordSet& objects, CurveList& candidates, ge::Plane& workPlane, CurveList& out)
{
    moveCurvesOnPlane(candidates, out, workPlane);
    // Must come before the normals are aligned, since they follow this normal. Turning the plane
    // over does not change which curves lie on it, so the move above is unaffected.
    workPlane = facingUp(workPlane);
    for (CurveList::Entry& e : out) alignCurveNormal(e.position->m_Object, workPlane.normal());
    while (!candidates.empty()) {
        CurveList group;
        ge::Plane plane;
        if (takeNextPlaneGroup(candidates, group, plane) != ResultOk) break;
        debugLine(L"\n--Output ObjectList2 size: %d", static_cast<int>(group.size()));
        plane = facingUp(plane);
        for (CurveList::Entry& e : group) alignCurveNormal(e.position->m_Object, plane.normal());
        for (auto it = group.begin(); it != group.end();) {
            const auto* curve = host::Curve::cast(it->position->m_Object);
            std::unique_ptr<host::Curve> projected;
            const host::Status s =
                curve ? curve->getOrthoProjectedCurve(workPlane, projected) : host::eNotApplicable;
            if (s != host::eOk || !projected) {
                // Left in its own plane it would reach the engine off z = 0: it leaves the run.
                debugLine(L"\ngetOrthoProjectedCurve Error: (%d)", static_cast<int>(s));
                it = group.erase(it);
                continue;
            }
            // Kept because modify overwrites the pointer in the record, and the old curve still
            // has to be deleted afterwards.
            host::DbObject* old = it->position->m_Object;
            host::DbObject* made = projected.get();
            if (!objects.modify(it->position, [&](SourceRecord& r) { r.m_Object = made; })) {
                // Cannot happen for a fresh object; the record then goes (modify erased it).
                it = group.erase(it);
                // The record is gone, so nothing else would free the old curve. The projection is
                // still owned by the unique_ptr and is freed with it.
                delete old;
                continue;
            }
            // From here the record holds the new curve; without the release the unique_ptr would
            // delete it at the end of this pass.
            projected.release();
            delete old;
            // The points remembered for this entry belong to the curve before projection.
            group.forget(it);
            ++it;
        }
        out.appendAll(group);
        throwIfAborted();
    }
}

int alignCurveNormal(host::DbObject* object, const ge::Vector3d& normal)
{
    if (!object) return ResultOk;
    if (isExactly(object, host::Line::desc())) {
        auto* line = static_cast<host::Line*>(object);
        if (!line->normal().isCodirectionalTo(normal, m_PlaneTol)) line->setNormal(normal);
    } else if (isExactly(object, host::Arc::desc())) {
        auto* arc = static_cast<host::Arc*>(object);
        if (!arc->normal().isCodirectionalTo(normal, m_PlaneTol)) {
            // Seen from the other side the object x axis turns round: an angle a
            // becomes pi - a, and the arc runs the other way.
            constexpr double twoPi = 2.0 * std::numbers::pi;
            // Example in degrees: an arc from 0 to 90 gives start = 360 - 90 + 180 = 450, reduced
            // to 90, and end = 360 - 0 + 180 = 540, reduced to 180. For angles from 0 to 360 one
            // subtraction is enough.
            double start = (twoPi - arc->endAngle()) + std::numbers::pi;
            double end = (twoPi - arc->startAngle()) + std::numbers::pi;
            if (start >= twoPi) start -= twoPi;
            if (end >= twoPi) end -= twoPi;
            // Both new angles are computed before either is set, because each one comes from the
            // old angle at the other end.
            arc->setStartAngle(start);
            arc->setEndAngle(end);
            arc->setNormal(normal);
        }
    } else if (isExactly(object, host::Circle::desc())) {
        auto* circle = static_cast<host::Circle*>(object);
        if (!circle->normal().isCodirectionalTo(normal, m_PlaneTol)) circle->setNormal(normal);
    }
    return ResultOk;
}

namespace {

// The move from the plane's coordinate system onto the world XY plane.
ge::Matrix3d toXYMatrix(const ge::Plane& plane, bool& ok)
{
    ge::Point3d origin;
    ge::Vector3d x, y;
    plane.getCoordSystem(origin, x, y);
    // Cleared first, so the matrix counts as usable only if alignCoordSys says so. With it, a
    // point on the plane ends at z = 0.
    ok = false;
    return ge::Matrix3d::alignCoordSys(origin, x, y, plane.normal(), ge::Point3d::kOrigin, ge::Vector3d::kXAxis,
                                       ge::Vector3d::kYAxis, ge::Vector3d::kZAxis, &ok);
}

int transformByToXY(host::DbObject* object, const ge::Matrix3d& m, bool ok)
{
    auto* entity = host::Entity::cast(object);
    if (!entity) {
        showWarningMessage(L"Error 402-50");
        return ResultFailed;
    }
    // The flag is tested first, so an entity is not touched when the matrix could not be built.
    if (!ok || entity->transformBy(m) != host::eOk) {
        win::outputDebugString(L"\nTransform Error");
        return ResultFailed;
    }
    return ResultOk;
}

} // namespace

int transformToXY(host::DbObject* object, const ge::Plane& plane)
{
    bool ok = false;
    const ge::Matrix3d m = toXYMatrix(plane, ok);
    return transformByToXY(object, m, ok);
}

int transformCurvesToXY(CurveList& list, const ge::Plane& plane)
{
    // One plane, one matrix for every curve.
    bool ok = false;
    const ge::Matrix3d m = toXYMatrix(plane, ok);
    for (CurveList::Entry& e : list) transformByToXY(e.position->m_Object, m, ok);
    // The remembered points are those from before the move and no longer match the curves.
    list.forgetAll();
    return ResultOk;
}

int transformFromXY(host::DbObject* object)
{
    try {
        auto* entity = host::Entity::cast(object);
        if (!entity) return ResultOk;
        ge::Point3d origin;
        ge::Vector3d x, y;
        // processObjects stores here the same plane it gives to transformCurvesToXY, so with
        // source and target systems swapped this matrix is the inverse of that move.
        m_OutputPlane.getCoordSystem(origin, x, y);
        bool ok = false;
        const ge::Matrix3d m = ge::Matrix3d::alignCoordSys(ge::Point3d::kOrigin, ge::Vector3d::kXAxis,
                                                           ge::Vector3d::kYAxis, ge::Vector3d::kZAxis, origin, x, y,
                                                           m_OutputPlane.normal(), &ok);
        if (ok) entity->transformBy(m);
    } catch (...) {
        showWarningMessage(L"Error #886-07");
    }
    return ResultOk;
}
