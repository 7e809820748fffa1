#include "host/Curves.h"

#include "host/CurveGeom.h"

#include <algorithm>
#include <cmath>

namespace host {

HOST_DEFINE_CLASS(Polyline, L"AcDbPolyline", Curve)
HOST_DEFINE_CLASS(Polyline2d, L"AcDb2dPolyline", Curve)
HOST_DEFINE_CLASS(Polyline3d, L"AcDb3dPolyline", Curve)

namespace {
// Largest coordinate magnitude, but at least 1, so that a tolerance scaled by it does not shrink
// to nothing near the origin.
double sizeOf(const ge::Point3d& p) { return std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// Plane of a set of world points: linear, planar (with the plane) or not.
Planarity pointsPlanarity(const std::vector<ge::Point3d>& pts, ge::Plane& plane, const ge::Vector3d& hint)
{
    // The point farthest from the first gives a direction, the point farthest from that line gives
    // the normal, and then every point is tested against the plane. An empty set counts as linear
    // and leaves plane as it was.
    if (pts.empty()) return Planarity::kLinear;
    const ge::Point3d p0 = pts.front();
    double ext = 1.0, d1 = -1;
    std::size_t i1 = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        ext = std::max(ext, sizeOf(pts[i]));
        const double d = pts[i].distanceTo(p0);
        if (d > d1) { d1 = d; i1 = i; }
    }
    // The tolerance grows with the coordinates: 1e-9 near the origin, 0.001 for points around
    // 1,000,000.
    const double tol = 1e-9 * ext;
    const ge::Vector3d dir = pts[i1] - p0;
    double d2 = -1;
    std::size_t i2 = 0;
    // Skipped when all points coincide, because dir then has no usable length; d2 stays -1 and the
    // linear case below takes over.
    if (d1 > tol) {
        const ge::Vector3d u = dir / dir.length();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const ge::Vector3d v = pts[i] - p0;
            // What is left of v after removing its part along the line is the distance from the
            // line.
            const double d = (v - u * v.dotProduct(u)).length();
            if (d > d2) { d2 = d; i2 = i; }
        }
    }
    if (d1 <= tol || d2 <= tol) {
        // Points on one line fit many planes, so one is chosen: the hint's if it is perpendicular
        // to the line, otherwise an arbitrary perpendicular. Coinciding points get the Z axis,
        // whatever the hint.
        ge::Vector3d n = d1 > tol ? dir.perpVector() : ge::Vector3d::kZAxis;
        if (d1 > tol && !hint.isZeroLength() && dir.isPerpendicularTo(hint, ge::Tol(1e-10, 1e-9))) n = hint;
        plane = ge::Plane(p0, n);
        return Planarity::kLinear;
    }
    ge::Vector3d n = dir.crossProduct(pts[i2] - p0);
    // The length is d1 times d2, and both are above the tolerance here, so the division is sound.
    n = n / n.length();
    // Of the two opposite normals, the one on the hint's side is taken (+Z without a hint), so the
    // order of the points does not decide which way the plane faces.
    if (n.dotProduct(hint.isZeroLength() ? ge::Vector3d::kZAxis : hint) < 0) n = -n;
    // The plane is written only after every point has passed, so a non-planar answer leaves the
    // caller's plane unchanged.
    for (const auto& p : pts)
        if (std::fabs((p - p0).dotProduct(n)) > tol) return Planarity::kNonPlanar;
    plane = ge::Plane(p0, n);
    return Planarity::kPlanar;
}
} // namespace

// ---------------------------------------------------------------- Polyline

Status Polyline::addVertexAt(unsigned index, const ge::Point2d& pt, double bulge, double startWidth, double endWidth)
{
    // An index equal to the vertex count is allowed and appends.
    if (index > m_verts.size()) return eInvalidIndex;
    m_verts.insert(m_verts.begin() + index, Vertex{pt, bulge, startWidth, endWidth});
    markModified();
    return eOk;
}

// The bulge of the vertex before the removed one now shapes the merged segment: without vertex 1,
// the segment from 0 to 2 uses the bulge of vertex 0.
Status Polyline::removeVertexAt(unsigned index)
{
    if (index >= m_verts.size()) return eInvalidIndex;
    m_verts.erase(m_verts.begin() + index);
    markModified();
    return eOk;
}

// Answers the stored point in the polyline's own plane coordinates; the elevation is not part of
// it.
Status Polyline::getPointAt(unsigned index, ge::Point2d& pt) const
{
    if (index >= m_verts.size()) return eInvalidIndex;
    pt = m_verts[index].pt;
    return eOk;
}

// The same vertex in world coordinates, with the elevation as its third plane coordinate.
Status Polyline::getPointAt(unsigned index, ge::Point3d& pt) const
{
    if (index >= m_verts.size()) return eInvalidIndex;
    pt = detail::ocsToWorld(m_normal, {m_verts[index].pt.x, m_verts[index].pt.y, m_elevation});
    return eOk;
}

// A bulge is the tangent of a quarter of the arc's angle, so 0 is straight and 1 a half circle. It
// belongs to the segment that starts at this vertex.
Status Polyline::getBulgeAt(unsigned index, double& bulge) const
{
    if (index >= m_verts.size()) return eInvalidIndex;
    bulge = m_verts[index].bulge;
    return eOk;
}

// On an open polyline no segment starts at the last vertex, so a bulge set there shapes nothing
// until the curve is closed.
Status Polyline::setBulgeAt(unsigned index, double bulge)
{
    if (index >= m_verts.size()) return eInvalidIndex;
    m_verts[index].bulge = bulge;
    markModified();
    return eOk;
}

// A negative stored width means "not set here" and is replaced by the constant width, for each end
// separately. With constant width 2 and stored widths -1 and 0, the answer is 2 and 0.
Status Polyline::getWidthsAt(unsigned index, double& startWidth, double& endWidth) const
{
    if (index >= m_verts.size()) return eInvalidIndex;
    startWidth = m_verts[index].startWidth < 0 ? m_constantWidth : m_verts[index].startWidth;
    endWidth = m_verts[index].endWidth < 0 ? m_constantWidth : m_verts[index].endWidth;
    return eOk;
}

// A negative value hands that end of the segment back to the constant width.
Status Polyline::setWidthsAt(unsigned index, double startWidth, double endWidth)
{
    if (index >= m_verts.size()) return eInvalidIndex;
    m_verts[index].startWidth = startWidth;
    m_verts[index].endWidth = endWidth;
    markModified();
    return eOk;
}

// The vertices get the mark -1 and not w itself, so the width lives in one place and transformImpl
// has a single value to scale.
void Polyline::setConstantWidth(double w)
{
    m_constantWidth = w;
    // The host's constant width replaces every vertex width.
    for (auto& v : m_verts) v.startWidth = v.endWidth = -1.0;
    markModified();
}

// Compares exactly with 0: even a tiny bulge makes transformImpl and projectImpl refuse what arcs
// cannot follow.
bool Polyline::hasBulges() const
{
    for (const auto& v : m_verts)
        if (v.bulge != 0.0) return true;
    return false;
}

// Four vertices give 3 segments when open and 4 when closed; two closed vertices give 2, there and
// back.
unsigned Polyline::numSegments() const
{
    const unsigned n = numVerts();
    if (n < 2) return 0;
    return m_closed ? n : n - 1;
}

// The end parameter is the segment count, so a single vertex gives 0 and only an empty polyline
// fails.
Status Polyline::getEndParam(double& p) const
{
    if (m_verts.empty()) return eDegenerateGeometry;
    p = numSegments();
    return eOk;
}

namespace {
// Segment and fraction of a parameter.
void locate(double t, unsigned segs, unsigned& seg, double& u)
{
    // The segment is clamped but the fraction is not. With 3 segments, t = 1.25 gives segment 1
    // and 0.25, while t = 3 gives segment 2 and 1.0, the end of the last segment. A t just below 0
    // gives a small negative fraction on segment 0. Without segments, segs - 1 would wrap around,
    // hence the early return.
    if (segs == 0) { seg = 0; u = 0; return; }
    double f = std::floor(t);
    if (f < 0) f = 0;
    if (f >= segs) f = segs - 1;
    seg = static_cast<unsigned>(f);
    u = t - f;
}
} // namespace

Status Polyline::getPointAtParam(double param, ge::Point3d& p) const
{
    if (m_verts.empty()) return eDegenerateGeometry;
    if (!paramInRange(param)) return eInvalidInput;
    const unsigned segs = numSegments();
    // A single vertex has no segment to evaluate, so the vertex itself is the point.
    if (segs == 0) return getPointAt(0u, p);
    unsigned i;
    double u;
    locate(param, segs, i, u);
    const auto& a = m_verts[i];
    // The modulo leads the closing segment back to vertex 0.
    const auto& b = m_verts[(i + 1) % m_verts.size()];
    const ge::Point2d q = detail::bulgePoint(a.pt, b.pt, a.bulge, u);
    p = detail::ocsToWorld(m_normal, {q.x, q.y, m_elevation});
    return eOk;
}

// The parameter is not range-checked: locate puts one outside the range on the first or last
// segment. At an inner vertex the segment that starts there answers.
Status Polyline::getFirstDeriv(double param, ge::Vector3d& d) const
{
    const unsigned segs = numSegments();
    if (segs == 0) return eDegenerateGeometry;
    unsigned i;
    double u;
    locate(param, segs, i, u);
    const auto& a = m_verts[i];
    const auto& b = m_verts[(i + 1) % m_verts.size()];
    const ge::Vector2d v = detail::bulgeDeriv(a.pt, b.pt, a.bulge, u);
    const ge::ArbitraryAxes ax = detail::ocsAxes(m_normal);
    // A direction has no position, so only the plane's axes are applied and the elevation plays no
    // part.
    d = ax.xAxis * v.x + ax.yAxis * v.y;
    return eOk;
}

// Entry k holds parameter k and the length from the start to vertex k. Segments 3, 4 and 5 long
// give lengths 0, 3, 7, 12 at bounds 0, 1, 2, 3.
std::unique_ptr<detail::LengthTable> Polyline::makeLengthTable() const
{
    auto table = std::make_unique<detail::LengthTable>();
    table->linear = true; // a straight segment, or an arc by its angle
    const unsigned segs = numSegments();
    double acc = 0.0;
    table->bounds.push_back(0.0);
    table->lengths.push_back(0.0);
    for (unsigned k = 0; k < segs; ++k) {
        acc += detail::bulgeLength(m_verts[k].pt, m_verts[(k + 1) % m_verts.size()].pt, m_verts[k].bulge);
        table->bounds.push_back(k + 1.0);
        table->lengths.push_back(acc);
    }
    return table;
}

// Adds the length up to the segment's start and a plain fraction of the segment, which holds
// because length grows evenly with u on a line and on a bulge arc. With segments 3 and 4 long,
// parameter 1.5 gives 3 + 0.5 * 4 = 5.
Status Polyline::distAtParamImpl(double param, double& dist) const
{
    const unsigned segs = numSegments();
    dist = 0.0;
    if (segs == 0) return eOk;
    unsigned i;
    double u;
    locate(param, segs, i, u);
    dist = lengthTable().lengths[i] +
           u * detail::bulgeLength(m_verts[i].pt, m_verts[(i + 1) % m_verts.size()].pt, m_verts[i].bulge);
    return eOk;
}

Status Polyline::getParamAtDist(double dist, double& param) const
{
    const unsigned segs = numSegments();
    // The negated comparison refuses NaN as well; a distance down to -1e-10 passes as rounding of
    // 0.
    if (segs == 0 || !(dist >= -1e-10)) return eInvalidInput;
    // The first segment that reaches the distance.
    const detail::LengthTable& table = lengthTable();
    const unsigned k = static_cast<unsigned>(table.pieceAtLength(dist));
    const double acc = table.lengths[k];
    const double len = detail::bulgeLength(m_verts[k].pt, m_verts[(k + 1) % m_verts.size()].pt, m_verts[k].bulge);
    // Beyond the found segment only rounding is tolerated: the relative part of the slack serves
    // long segments, the absolute part short ones.
    if (dist > acc + len * (1 + 1e-12) + 1e-10) return eInvalidInput;
    // The clamp takes the tolerated overshoot out again, and a zero-length segment answers its
    // start instead of dividing by 0. With segments 3 and 4 long, distance 5 gives 1 + 2 / 4 =
    // 1.5.
    param = k + (len > 0 ? std::clamp((dist - acc) / len, 0.0, 1.0) : 0.0);
    return eOk;
}

// Tries the segments in order and answers the first that holds the point, so where the curve
// crosses itself the lower parameter wins.
Status Polyline::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    const unsigned segs = numSegments();
    if (segs == 0) return eDegenerateGeometry;
    for (unsigned k = 0; k < segs; ++k) {
        // Each segment alone, so that the search never jumps across vertices.
        Polyline one;
        one.m_normal = m_normal;
        one.m_elevation = m_elevation;
        one.m_verts = {m_verts[k], m_verts[(k + 1) % m_verts.size()]};
        // This bulge belongs to the segment after the one being searched.
        one.m_verts[1].bulge = 0.0;
        double t;
        // The base version is named because the override would build another one-segment polyline
        // and call itself without end. On a single segment t runs from 0 to 1, so k + t is the
        // parameter on the whole curve.
        if (one.Curve::getParamAtPoint(p, t) == eOk) {
            param = k + t;
            return eOk;
        }
    }
    return eInvalidInput;
}

// Planar even if the vertices happen to lie on one line, since the normal and elevation fix the
// plane by themselves.
Status Polyline::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(detail::ocsToWorld(m_normal, {0, 0, m_elevation}), m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Polyline::explodeImpl(EntityList& pieces) const
{
    const unsigned segs = numSegments();
    if (segs == 0) return eNotApplicable;
    const ge::ArbitraryAxes ax = detail::ocsAxes(m_normal);
    for (unsigned k = 0; k < segs; ++k) {
        const auto& a = m_verts[k];
        const auto& b = m_verts[(k + 1) % m_verts.size()];
        ge::Point2d c;
        double r, sa, ea;
        std::unique_ptr<Entity> piece;
        // The centre, radius and angles are read only when bulgeArc answers true; otherwise the
        // segment becomes a line.
        if (detail::bulgeArc(a.pt, b.pt, a.bulge, c, r, sa, ea)) {
            piece = std::make_unique<Arc>(detail::ocsToWorld(m_normal, {c.x, c.y, m_elevation}), m_normal, r, sa, ea);
        } else {
            auto line = std::make_unique<Line>(detail::ocsToWorld(m_normal, {a.pt.x, a.pt.y, m_elevation}),
                                               detail::ocsToWorld(m_normal, {b.pt.x, b.pt.y, m_elevation}));
            // Two end points do not determine a normal, so the line is given the one of the
            // polyline's plane.
            line->setNormal(ax.zAxis);
            piece = std::move(line);
        }
        copyCommonTo(*piece);
        pieces.push_back(std::move(piece));
    }
    return eOk;
}

namespace detail {
// Moves plane vertices of an object coordinate system; answers the new normal and elevation.
bool transformPlaneVertices(const ge::Matrix3d& m, ge::Vector3d& normal, double& elevation,
                            std::vector<ge::Point2d*>& pts)
{
    // The new normal is built from the transformed in-plane axes, because a transformed normal
    // does not stay perpendicular to its plane under shear or unequal scaling. A mirror within the
    // plane therefore turns the normal over, and bulges keep their sign.
    const ge::ArbitraryAxes a = ocsAxes(normal);
    const ge::Vector3d x = applyLinear(m, a.xAxis), y = applyLinear(m, a.yAxis);
    ge::Vector3d n = x.crossProduct(y);
    // Refuses a matrix that flattens the plane, and NaN too. Nothing has been written yet, so the
    // caller's object is still whole.
    if (!(n.length() > 1e-300)) return false;
    n = n / n.length();
    double elev = 0;
    bool first = true;
    for (ge::Point2d* p : pts) {
        // Each point leaves through the old normal and elevation and comes back through the new
        // normal, so both old values must stay in place until the loop is done.
        const ge::Point3d w = applyPoint(m, ocsToWorld(normal, {p->x, p->y, elevation}));
        const ge::Point3d q = worldToOcs(n, w);
        *p = {q.x, q.y};
        // The transformed points still share a plane, so the first one's third coordinate is the
        // elevation for all.
        if (first) { elev = q.z; first = false; }
    }
    // Without vertices, the plane's own origin point supplies the elevation.
    if (first) elev = worldToOcs(n, applyPoint(m, ocsToWorld(normal, {0, 0, elevation}))).z;
    normal = n;
    elevation = elev;
    return true;
}
} // namespace detail

Status Polyline::transformImpl(const ge::Matrix3d& m)
{
    const bool uniform = detail::keepsPlaneSimilar(m, m_normal);
    if (hasBulges() && !uniform) return eNotApplicable;
    std::vector<ge::Point2d*> pts;
    for (auto& v : m_verts) pts.push_back(&v.pt);
    const double s = detail::applyLinear(m, detail::ocsAxes(m_normal).xAxis).length();
    if (!detail::transformPlaneVertices(m, m_normal, m_elevation, pts)) return eNotApplicable;
    if (uniform) {
        m_constantWidth *= s;
        for (auto& v : m_verts) {
            if (v.startWidth > 0) v.startWidth *= s;
            if (v.endWidth > 0) v.endWidth *= s;
        }
    }
    return eOk;
}

Status Polyline::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    if (m_verts.empty()) return eDegenerateGeometry;
    const ge::Vector3d n = m_normal.normal();
    // A clone brings the bulges, widths and closed state along; only the points, normal and
    // elevation are then replaced.
    auto out = std::unique_ptr<Polyline>(static_cast<Polyline*>(cloneImpl()));
    // Onto a parallel plane the outline keeps its shape, arcs included, and just the elevation
    // changes.
    if (n.isParallelTo(plane.normal())) {
        const ge::Point3d w = detail::projectPoint(plane, detail::ocsToWorld(m_normal, {0, 0, m_elevation}));
        out->m_elevation = detail::worldToOcs(m_normal, w).z;
        projected = std::move(out);
        return eOk;
    }
    // Seen edge-on, the outline would collapse onto a line.
    if (n.isPerpendicularTo(plane.normal())) return eDegenerateGeometry;
    if (hasBulges()) return eNotImplemented; // its arcs would become elliptical
    ge::Vector3d pn = plane.normal();
    // The plane's normal is turned to the polyline's side, so that the projected vertices keep
    // their turning sense.
    if (pn.dotProduct(n) < 0) pn = -pn;
    out->m_normal = pn;
    double elev = 0;
    for (std::size_t i = 0; i < m_verts.size(); ++i) {
        ge::Point3d w;
        getPointAt(static_cast<unsigned>(i), w);
        const ge::Point3d q = detail::worldToOcs(pn, detail::projectPoint(plane, w));
        out->m_verts[i].pt = {q.x, q.y};
        // Every projected point lies in the target plane, so the elevation from the last one fits
        // all.
        elev = q.z;
    }
    out->m_elevation = elev;
    projected = std::move(out);
    return eOk;
}

Status Polyline::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    const unsigned segs = numSegments();
    if (segs == 0) return eDegenerateGeometry;
    const double hi = segs;
    bool seam;
    std::vector<double> cuts = detail::interiorParams(params, 0.0, hi, m_closed, seam);
    std::vector<std::pair<double, double>> ranges;
    // A closed curve opens at its cuts and not at vertex 0, so the last range runs on past the end
    // parameter. With 4 segments and cuts at 1 and 3, the ranges are 1 to 3 and 3 to 5.
    if (m_closed && !cuts.empty()) {
        // A cut at the seam counts as a cut at 0: together with a cut at 2 of 4 segments it gives
        // 0 to 2 and 2 to 4.
        if (seam) cuts.insert(cuts.begin(), 0.0);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) ranges.emplace_back(cuts[i], cuts[i + 1]);
        ranges.emplace_back(cuts.back(), cuts.front() + hi);
    } else {
        // An open curve gets its own ends as outer bounds: 3 segments cut at 1.5 give 0 to 1.5 and
        // 1.5 to 3. A closed curve without inner cuts comes here too and yields one open piece.
        cuts.insert(cuts.begin(), 0.0);
        cuts.push_back(hi);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) ranges.emplace_back(cuts[i], cuts[i + 1]);
    }
    const std::size_t n = m_verts.size();
    for (const auto& [a, b] : ranges) {
        auto piece = std::make_unique<Polyline>();
        piece->m_normal = m_normal;
        piece->m_elevation = m_elevation;
        piece->m_constantWidth = m_constantWidth;
        double t = a;
        while (t < b - 1e-12) {
            // The small addition moves a t that rounding left just under a vertex onto that
            // vertex, which avoids a sliver segment.
            unsigned k = static_cast<unsigned>(std::floor(t + 1e-12));
            if (k >= segs * 2) break;
            const double segEnd = std::min(b, static_cast<double>(k + 1));
            // In a range that crosses the seam k exceeds the last segment, and the modulo brings
            // it back to the start.
            const Vertex& va = m_verts[k % n];
            const Vertex& vb = m_verts[(k + 1) % n];
            const double u0 = t - k, u1 = segEnd - k;
            const ge::Point2d p = detail::bulgePoint(va.pt, vb.pt, va.bulge, u0);
            const double theta = 4.0 * std::atan(va.bulge);
            // The part's bulge comes from its share of the angle: a half circle (bulge 1, angle
            // pi) cut in the middle gives tan(pi / 8), about 0.414, for each half.
            piece->m_verts.push_back(Vertex{p, std::tan(theta * (u1 - u0) / 4.0), va.startWidth, va.endWidth});
            t = segEnd;
        }
        // Stepping back a little puts b = 3 at fraction 1 of segment 2, so the end of an open
        // curve needs no segment after it.
        unsigned k = static_cast<unsigned>(std::floor(b - 1e-12));
        const Vertex& va = m_verts[k % n];
        const Vertex& vb = m_verts[(k + 1) % n];
        // No segment starts at the closing vertex, so it has no bulge, and its widths are left to
        // the constant width.
        piece->m_verts.push_back(Vertex{detail::bulgePoint(va.pt, vb.pt, va.bulge, b - k), 0.0, -1.0, -1.0});
        pieces.push_back(std::move(piece));
    }
    if (ranges.empty()) pieces.push_back(std::unique_ptr<Curve>(static_cast<Curve*>(cloneImpl())));
    return eOk;
}

// ---------------------------------------------------------------- Polyline2d

std::unique_ptr<Polyline> Polyline2d::toLightweight() const
{
    // Picks the vertices that shape the curve. If any has flag bit 8, only those with it are
    // taken, as straight segments; otherwise those with bit 16 are left out. Flags 16, 8, 8, 16
    // give the two middle vertices. The separate first pass is needed because a bit-8 vertex may
    // come late in the list.
    auto lw = std::make_unique<Polyline>();
    bool fitted = false;
    for (const auto& v : m_verts)
        if (v.flags & 8) fitted = true;
    unsigned i = 0;
    for (const auto& v : m_verts) {
        if (fitted ? !(v.flags & 8) : (v.flags & 16)) continue;
        lw->addVertexAt(i++, {v.position.x, v.position.y}, fitted ? 0.0 : v.bulge, v.startWidth, v.endWidth);
    }
    lw->setClosed(m_closed);
    lw->setNormal(m_normal);
    lw->setElevation(m_elevation);
    copyCommonTo(*lw);
    return lw;
}

// The parameter counts segments of the converted curve, so vertices that toLightweight leaves out
// take up no parameter.
Status Polyline2d::getEndParam(double& p) const { return lightweight().getEndParam(p); }

// The conversion is made on demand and kept. The reference points at that kept object, so do not
// hold it across an edit.
const Polyline& Polyline2d::lightweight() const
{
    return m_lightweight.get([this] { return toLightweight(); });
}

// An edit that does not lead here would leave the queries answering from the old converted shape.
void Polyline2d::contentsChanged()
{
    Curve::contentsChanged();
    m_lightweight.reset();
}

Status Polyline2d::getPointAtParam(double param, ge::Point3d& p) const
{
    return lightweight().getPointAtParam(param, p);
}

Status Polyline2d::getFirstDeriv(double param, ge::Vector3d& d) const
{
    return lightweight().getFirstDeriv(param, d);
}

Status Polyline2d::distAtParamImpl(double param, double& dist) const
{
    return lightweight().getDistAtParam(param, dist);
}

Status Polyline2d::getParamAtDist(double dist, double& param) const
{
    double lo, hi;
    if (getStartParam(lo) != eOk || getEndParam(hi) != eOk) return eFailed;
    // Polyline::getParamAtDist refuses a curve without segments, so distance 0 on a single vertex
    // is answered here.
    if (hi == lo && std::fabs(dist) <= 1e-10) {
        param = lo; // a single drawn vertex
        return eOk;
    }
    return lightweight().getParamAtDist(dist, param);
}

Status Polyline2d::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(detail::ocsToWorld(m_normal, {0, 0, m_elevation}), m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Polyline2d::explodeImpl(EntityList& pieces) const
{
    // The parts are gathered in a separate list, so pieces receives nothing when exploding fails.
    EntityList made;
    const Status s = toLightweight()->explode(made);
    if (s != eOk) return s;
    for (auto& e : made) pieces.push_back(std::move(e));
    return eOk;
}

Status Polyline2d::transformImpl(const ge::Matrix3d& m)
{
    bool bulges = false;
    for (const auto& v : m_verts)
        if (v.bulge != 0.0) bulges = true;
    if (bulges && !detail::keepsPlaneSimilar(m, m_normal)) return eNotApplicable;
    std::vector<ge::Point2d> pts;
    for (const auto& v : m_verts) pts.push_back({v.position.x, v.position.y});
    std::vector<ge::Point2d*> ptrs;
    for (auto& p : pts) ptrs.push_back(&p);
    if (!detail::transformPlaneVertices(m, m_normal, m_elevation, ptrs)) return eNotApplicable;
    for (std::size_t i = 0; i < m_verts.size(); ++i) m_verts[i].position = {pts[i].x, pts[i].y, m_elevation};
    return eOk;
}

// The projection is made by the converted curve, so the result is a Polyline and not a Polyline2d.
Status Polyline2d::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    return toLightweight()->getOrthoProjectedCurve(plane, projected);
}

// Here too the pieces are Polylines, and params count the segments of the converted curve.
Status Polyline2d::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    return toLightweight()->getSplitCurves(params, pieces);
}

// ---------------------------------------------------------------- Polyline3d

Status Polyline3d::getEndParam(double& p) const
{
    // Five points give 4 when open and 5 when closed; a single point gives 0.
    if (m_pts.empty()) return eDegenerateGeometry;
    p = m_pts.size() < 2 ? 0.0 : static_cast<double>(m_closed ? m_pts.size() : m_pts.size() - 1);
    return eOk;
}

Status Polyline3d::getPointAtParam(double param, ge::Point3d& p) const
{
    if (m_pts.empty()) return eDegenerateGeometry;
    if (!paramInRange(param)) return eInvalidInput;
    double hi;
    getEndParam(hi);
    // With one point there is no segment to interpolate on.
    if (hi == 0) { p = m_pts[0]; return eOk; }
    unsigned i;
    double u;
    locate(param, static_cast<unsigned>(hi), i, u);
    const ge::Point3d& a = m_pts[i];
    const ge::Point3d& b = m_pts[(i + 1) % m_pts.size()];
    p = a + (b - a) * u;
    return eOk;
}

Status Polyline3d::getFirstDeriv(double param, ge::Vector3d& d) const
{
    double hi;
    if (getEndParam(hi) != eOk || hi == 0) return eDegenerateGeometry;
    unsigned i;
    double u;
    locate(param, static_cast<unsigned>(hi), i, u);
    // The derivative is constant along a segment: the full vector to the next vertex, so its
    // length is the segment's length and not 1.
    d = m_pts[(i + 1) % m_pts.size()] - m_pts[i];
    return eOk;
}

std::unique_ptr<detail::LengthTable> Polyline3d::makeLengthTable() const
{
    auto table = std::make_unique<detail::LengthTable>();
    table->linear = true;
    double hi;
    // Without points the table stays empty; distAtParamImpl returns before reading it in that
    // case.
    if (getEndParam(hi) != eOk) return table;
    double acc = 0.0;
    table->bounds.push_back(0.0);
    table->lengths.push_back(0.0);
    for (unsigned k = 0; k < static_cast<unsigned>(hi); ++k) {
        acc += m_pts[k].distanceTo(m_pts[(k + 1) % m_pts.size()]);
        table->bounds.push_back(k + 1.0);
        table->lengths.push_back(acc);
    }
    return table;
}

Status Polyline3d::distAtParamImpl(double param, double& dist) const
{
    double hi;
    dist = 0;
    if (getEndParam(hi) != eOk || hi == 0) return eOk;
    unsigned i;
    double u;
    locate(param, static_cast<unsigned>(hi), i, u);
    dist = lengthTable().lengths[i] + u * m_pts[i].distanceTo(m_pts[(i + 1) % m_pts.size()]);
    return eOk;
}

Status Polyline3d::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    // The Z hint gives a flat horizontal polyline an upward normal. On kNonPlanar the plane is not
    // set, so check planarity before using it.
    planarity = pointsPlanarity(m_pts, plane, ge::Vector3d::kZAxis);
    return eOk;
}

Status Polyline3d::explodeImpl(EntityList& pieces) const
{
    double hi;
    if (getEndParam(hi) != eOk || hi == 0) return eNotApplicable;
    for (unsigned k = 0; k < static_cast<unsigned>(hi); ++k) {
        auto line = std::make_unique<Line>(m_pts[k], m_pts[(k + 1) % m_pts.size()]);
        copyCommonTo(*line);
        pieces.push_back(std::move(line));
    }
    return eOk;
}

Status Polyline3d::transformImpl(const ge::Matrix3d& m)
{
    // With no arcs and no shared plane to preserve, no matrix has to be refused.
    for (auto& p : m_pts) p = detail::applyPoint(m, p);
    return eOk;
}

Status Polyline3d::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    std::vector<ge::Point3d> pts;
    // Straight segments stay straight in projection, so projecting the points is enough. A segment
    // seen end-on becomes zero-length but stays, which keeps the parameter numbering.
    for (const auto& p : m_pts) pts.push_back(detail::projectPoint(plane, p));
    projected = std::make_unique<Polyline3d>(pts, m_closed);
    return eOk;
}

Status Polyline3d::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    double hi;
    if (getEndParam(hi) != eOk || hi == 0) return eDegenerateGeometry;
    bool seam;
    std::vector<double> cuts = detail::interiorParams(params, 0.0, hi, m_closed, seam);
    std::vector<std::pair<double, double>> ranges;
    // Ranges follow the same rule as in Polyline::splitImpl: closed curves open at the cuts, and
    // the last range passes the seam.
    if (m_closed && !cuts.empty()) {
        if (seam) cuts.insert(cuts.begin(), 0.0);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) ranges.emplace_back(cuts[i], cuts[i + 1]);
        ranges.emplace_back(cuts.back(), cuts.front() + hi);
    } else {
        cuts.insert(cuts.begin(), 0.0);
        cuts.push_back(hi);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) ranges.emplace_back(cuts[i], cuts[i + 1]);
    }
    const std::size_t n = m_pts.size();
    // Accepts parameters past the end on a closed curve. At the end of an open one the next point
    // wraps to point 0, which does no harm because u is 0 there.
    auto at = [&](double t) {
        const unsigned k = static_cast<unsigned>(std::floor(t));
        const double u = t - k;
        const ge::Point3d& a = m_pts[k % n];
        const ge::Point3d& b = m_pts[(k + 1) % n];
        return a + (b - a) * u;
    };
    for (const auto& [a, b] : ranges) {
        std::vector<ge::Point3d> pts{at(a)};
        // Adds only the vertices strictly inside the range, as its ends come from at(). For 0.5 to
        // 3 these are vertices 1 and 2; the tolerance keeps vertex 3 from being added twice.
        for (double k = std::floor(a) + 1; k < b - 1e-12; k += 1) pts.push_back(m_pts[static_cast<std::size_t>(k) % n]);
        pts.push_back(at(b));
        pieces.push_back(std::make_unique<Polyline3d>(pts, false));
    }
    if (ranges.empty()) pieces.push_back(std::unique_ptr<Curve>(static_cast<Curve*>(cloneImpl())));
    return eOk;
}

} // namespace host
