/*
 * Implements how points, hatches, wipeouts and uninterpreted entities report their plane and move
 * under a matrix, together with the setters that check their geometry. The setters that can refuse
 * input test it before storing anything, so a refused call keeps the earlier state. Transforms
 * follow the same idea where they can fail: wipeouts and opaque entities compute the moved
 * geometry first and store it last. Opaque entities answer explode and plane queries only from
 * what was programmed into them beforehand.
 */
#include "host/Entities.h"

#include "host/CurveGeom.h"
#include "host/Dictionary.h"
#include "host/Failures.h"
#include "host/Names.h"

#include "ge/Matrix3d.h"
#include "ge/Plane.h"

#include <cmath>

namespace host {

HOST_DEFINE_CLASS(PointEntity, L"AcDbPoint", Entity)
HOST_DEFINE_CLASS(Hatch, L"AcDbHatch", Entity)
HOST_DEFINE_CLASS(Wipeout, L"AcDbWipeout", Entity)
HOST_DEFINE_CLASS(WipeoutVariables, L"AcDbWipeoutVariables", DbObject)

// ---------------------------------------------------------------- PointEntity

Status PointEntity::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(m_position, m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status PointEntity::transformImpl(const ge::Matrix3d& m)
{
    m_position = detail::applyPoint(m, m_position);
    const ge::Vector3d n = detail::applyLinear(m, m_normal);
    // A matrix that flattens the normal to zero length leaves the old direction in place, which
    // avoids a division by zero; otherwise the result is brought back to unit length.
    if (n.length() > 0) m_normal = n / n.length();
    return eOk;
}

// ---------------------------------------------------------------- Hatch

Status Hatch::setPattern(PatternType type, const std::wstring& name)
{
    if (name.empty()) return eInvalidInput;
    m_patternType = type;
    m_patternName = name;
    markModified();
    return eOk;
}

bool Hatch::isSolidFill() const { return namesEqual(m_patternName, L"SOLID"); }

Status Hatch::appendLoop(int loopType, const std::vector<ge::Point2d>& vertices, const std::vector<double>& bulges)
{
    if (vertices.size() < 2 || (!bulges.empty() && bulges.size() != vertices.size())) return eInvalidInput;
    Loop loop;
    loop.type = loopType | kPolyline;
    loop.vertices = vertices;
    // Missing bulges are filled with zeros, so a stored loop has one bulge per vertex and readers
    // can index both vectors together.
    loop.bulges = bulges.empty() ? std::vector<double>(vertices.size(), 0.0) : bulges;
    m_loops.push_back(std::move(loop));
    // A new loop makes an earlier evaluation stale, so evaluateHatch() has to run again before
    // isEvaluated() answers true.
    m_evaluated = false;
    markModified();
    return eOk;
}

Status Hatch::evaluateHatch(bool)
{
    if (m_loops.empty()) return eInvalidInput;
    m_evaluated = true;
    return eOk;
}

Status Hatch::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    // The plane passes through the point (0, 0, elevation) of the hatch's own coordinate system,
    // converted to world coordinates.
    plane = ge::Plane(detail::ocsToWorld(m_normal, {0, 0, m_elevation}), m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

namespace detail {
bool transformPlaneVertices(const ge::Matrix3d& m, ge::Vector3d& normal, double& elevation,
                            std::vector<ge::Point2d*>& pts);
}

Status Hatch::transformImpl(const ge::Matrix3d& m)
{
    bool bulges = false;
    std::vector<ge::Point2d*> pts;
    for (auto& l : m_loops) {
        // These pointers reach into the loops themselves, so the vertices of all loops can be
        // updated in place together with the one normal and elevation they share. No loop or
        // vertex may be added or removed while the pointers are in use.
        for (auto& v : l.vertices) pts.push_back(&v);
        for (double b : l.bulges)
            if (b != 0.0) bulges = true;
    }
    // A bulge describes a circular arc, which uneven scaling would turn into an elliptical one
    // that no bulge can express. Loops with only straight segments are not held back by this test.
    if (bulges && !m.isUniScaledOrtho()) return eNotApplicable;
    if (!detail::transformPlaneVertices(m, m_normal, m_elevation, pts)) return eNotApplicable;
    return eOk;
}

// ---------------------------------------------------------------- Wipeout

Status Wipeout::createImageDefinition(Database* db)
{
    if (shouldFail(op::kWipeoutImageDef)) return eFailed;
    if (!db) db = workingDatabase();
    if (!db) return eFailed;
    auto* nod = Dictionary::cast(db->objectAt(db->namedObjectsDictionaryId()));
    if (!nod) return eFailed;
    ObjectId id;
    // An existing entry ends the call with success, so repeated calls do not add a second
    // variables object.
    if (nod->getAt(L"ACAD_WIPEOUT_VARS", id) == eOk) return eOk;
    // The object goes into the database first because the dictionary entry needs its id; the
    // dictionary is passed as its owner.
    id = db->addObject(std::make_unique<WipeoutVariables>(), nod->objectId());
    nod->appendEntry(L"ACAD_WIPEOUT_VARS", id);
    nod->setModified(true);
    return eOk;
}

Status Wipeout::setOrientation(const ge::Point3d& origin, const ge::Vector3d& u, const ge::Vector3d& v)
{
    // Parallel or zero vectors span no plane, and getPlane() builds its normal from their cross
    // product.
    if (u.isZeroLength() || v.isZeroLength() || u.isParallelTo(v)) return eInvalidInput;
    m_origin = origin;
    m_u = u;
    m_v = v;
    markModified();
    return eOk;
}

void Wipeout::getOrientation(ge::Point3d& origin, ge::Vector3d& u, ge::Vector3d& v) const
{
    origin = m_origin;
    u = m_u;
    v = m_v;
}

Status Wipeout::setClipBoundary(ClipBoundaryType type, const std::vector<ge::Point2d>& points)
{
    if (shouldFail(op::kClipBoundary)) return eFailed;
    if (type == kRect) {
        if (points.size() != 2) return eInvalidInput;
    } else if (type == kPoly) {
        std::size_t distinct = points.size();
        // A closing repeat does not count as a corner: a square given as five points counts as 4,
        // while a, b, a counts as 2 and is refused. Only the ends are compared, so repeats in
        // between are still counted. The points are stored as given, closing repeat included.
        if (distinct > 1 && points.front() == points.back()) --distinct;
        if (distinct < 3) return eInvalidInput;
    } else {
        return eInvalidInput;
    }
    for (const auto& p : points)
        if (!p.isFinite()) return eInvalidInput;
    m_clipType = type;
    m_clip = points;
    markModified();
    return eOk;
}

std::vector<ge::Point3d> Wipeout::boundaryWorld() const
{
    std::vector<ge::Point2d> poly = m_clip;
    // Two opposite corners are expanded to four in walking order: (0, 0) and (4, 2) give (0, 0),
    // (4, 0), (4, 2), (0, 2). The stored boundary keeps its two points.
    if (m_clipType == kRect && poly.size() == 2)
        poly = {poly[0], {poly[1].x, poly[0].y}, poly[1], {poly[0].x, poly[1].y}};
    std::vector<ge::Point3d> out;
    // Pixel y runs against v, hence the reversed sign. With the origin at zero, u = +X and v = +Y,
    // pixel point (2, 1) lands at (2.5, -0.5).
    for (const auto& p : poly) out.push_back(m_origin + m_u * (p.x + 0.5) + m_v * (0.5 - p.y));
    return out;
}

Status Wipeout::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(m_origin, m_u.crossProduct(m_v));
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Wipeout::transformImpl(const ge::Matrix3d& m)
{
    const ge::Vector3d u = detail::applyLinear(m, m_u), v = detail::applyLinear(m, m_v);
    // The extremely small tolerance refuses a matrix that collapses the image to a line or point,
    // yet still lets very small wipeouts through. Testing before the members are assigned leaves
    // the wipeout unchanged on failure.
    if (u.crossProduct(v).isZeroLength(ge::Tol(1e-300, 1e-300))) return eNotApplicable;
    m_origin = detail::applyPoint(m, m_origin);
    m_u = u;
    m_v = v;
    return eOk;
}

// ---------------------------------------------------------------- OpaqueEntity

OpaqueEntity::OpaqueEntity(const std::wstring& className) : m_class(ClassDesc::custom(className, Entity::desc())) {}

void OpaqueEntity::setExplodeResult(const EntityList& pieces)
{
    m_pieces.clear();
    for (const auto& p : pieces)
        if (p) m_pieces.push_back(std::shared_ptr<const Entity>(p->clone()));
    // Set even when no piece was stored, so an empty list programs an explode that succeeds with
    // no pieces, unlike an unprogrammed one.
    m_programmed = true;
}

void OpaqueEntity::setPlane(const ge::Point3d& origin, const ge::Vector3d& normal, Planarity planarity)
{
    m_hasPlane = true;
    m_planeOrigin = origin;
    m_planeNormal = normal;
    m_planarity = planarity;
}

Status OpaqueEntity::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    if (!m_hasPlane) return eNotApplicable;
    plane = ge::Plane(m_planeOrigin, m_planeNormal);
    planarity = m_planarity;
    return eOk;
}

Status OpaqueEntity::explodeImpl(EntityList& pieces) const
{
    if (!m_programmed) return eNotApplicable;
    // The caller gets its own copies, appended to whatever the list already holds, so changing
    // them does not affect later explodes.
    for (const auto& p : m_pieces) pieces.push_back(p->clone());
    return eOk;
}

Status OpaqueEntity::transformImpl(const ge::Matrix3d& m)
{
    // The carried data is not read, so only what a test programmed moves.
    std::vector<std::shared_ptr<const Entity>> moved;
    for (const auto& p : m_pieces) {
        // Clones of this entity share the pieces through their shared pointers, so a piece is
        // copied before it is moved; transforming it directly would move it for the clones too. If
        // one piece fails, the copies made so far are dropped and the old pieces and plane remain.
        std::unique_ptr<Entity> c = p->clone();
        if (transformUnchecked(*c, m) != eOk) return eNotApplicable;
        moved.push_back(std::shared_ptr<const Entity>(std::move(c)));
    }
    m_pieces = std::move(moved);
    if (m_hasPlane) {
        m_planeOrigin = detail::applyPoint(m, m_planeOrigin);
        const ge::Vector3d n = detail::applyLinear(m, m_planeNormal);
        if (n.length() > 0) m_planeNormal = n / n.length();
    }
    return eOk;
}

} // namespace host
