/*
 * Gives lines, circles, arcs and ellipses their points, parameters, lengths, planes,
 * transformations, projections and splits. The base class can answer from the parameter range,
 * points and first derivative alone, through a numeric length table and a point search; Line,
 * Circle and Arc replace these with direct formulas. Projecting and splitting run the class's own
 * Impl method and then copy the common entity data to the results. Arcs and ellipses may store an
 * end below their start, and sweepEnd adds the missing turn. The length table belongs to the
 * present geometry and is reset by contentsChanged.
 */
#include "host/Curves.h"

#include "host/CurveGeom.h"
#include "host/Failures.h"

#include "ge/Line3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace host {

using detail::kPi;
using detail::kTwoPi;

HOST_DEFINE_CLASS(Curve, L"AcDbCurve", Entity)
HOST_DEFINE_CLASS(Line, L"AcDbLine", Curve)
HOST_DEFINE_CLASS(Circle, L"AcDbCircle", Curve)
HOST_DEFINE_CLASS(Arc, L"AcDbArc", Curve)
HOST_DEFINE_CLASS(Ellipse, L"AcDbEllipse", Curve)

namespace {
// At least 1, so a tolerance multiplied by it is absolute near the origin and grows with the
// coordinates further out: at x = 5000 a factor of 1e-6 allows 0.005.
double sizeScale(const ge::Point3d& p) { return std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// Axes of a transformed object coordinate system; false when the matrix folds it flat.
bool transformedFrame(const ge::Matrix3d& m, const ge::Vector3d& normal, ge::Vector3d& x, ge::Vector3d& y,
                      ge::Vector3d& n)
{
    const ge::ArbitraryAxes a = detail::ocsAxes(normal);
    x = detail::applyLinear(m, a.xAxis);
    y = detail::applyLinear(m, a.yAxis);
    // The normal comes from the moved axes, not from moving the old normal, so it stays square to
    // the plane under uneven scaling and turns over under a mirror: x to -x sends (0,0,1) to
    // (0,0,-1).
    n = x.crossProduct(y);
    const double len = n.length();
    // Negated so that NaN fails too. The outputs are already overwritten by now, so they mean
    // nothing after false.
    if (!(len > 1e-300) || !std::isfinite(len)) return false;
    n = n / len;
    return true;
}

// The normal transformedFrame gives, remembered for the last matrix, normal
// and default tolerance seen on this thread: the lines of a drawing are
// mostly moved one by one with one matrix and share their normal. The
// inputs are compared bit for bit, so a hit gives what the call would.
bool transformedNormal(const ge::Matrix3d& m, const ge::Vector3d& normal, ge::Vector3d& n)
{
    // The key is compared as raw bytes, which works only while these types are plain doubles
    // without padding; the asserts stop the build if that changes.
    static_assert(std::is_trivially_copyable_v<ge::Matrix3d> && sizeof(ge::Matrix3d) == 12 * sizeof(double));
    static_assert(std::is_trivially_copyable_v<ge::Vector3d> && sizeof(ge::Vector3d) == 3 * sizeof(double));
    constexpr std::size_t kKeySize = sizeof(ge::Matrix3d) + sizeof(ge::Vector3d) + 2 * sizeof(double);
    struct Last {
        bool known = false;
        unsigned char key[kKeySize];
        bool ok = false;
        ge::Vector3d n;
    };
    // One slot per thread, so no lock is needed. Two matrices used in turn miss each time and are
    // simply computed again.
    thread_local Last last;
    const ge::Tol& tol = ge::defaultTol();
    const double tolValues[2] = {tol.equalPoint(), tol.equalVector()};
    unsigned char key[kKeySize];
    std::memcpy(key, &m, sizeof(ge::Matrix3d));
    std::memcpy(key + sizeof(ge::Matrix3d), &normal, sizeof(ge::Vector3d));
    std::memcpy(key + sizeof(ge::Matrix3d) + sizeof(ge::Vector3d), tolValues, sizeof(tolValues));
    // Bytes are compared, not values: 0.0 and -0.0 count as different and cost one more
    // computation. A failure is remembered like a success.
    if (!last.known || std::memcmp(key, last.key, kKeySize) != 0) {
        ge::Vector3d x, y;
        last.ok = transformedFrame(m, normal, x, y, last.n);
        std::memcpy(last.key, key, kKeySize);
        last.known = true;
    }
    // n is written only on success, so after false the caller still has its old value.
    if (last.ok) n = last.n;
    return last.ok;
}
} // namespace

// ---------------------------------------------------------------- Curve

Status Curve::getStartPoint(ge::Point3d& p) const
{
    // Both end points go through the parameter methods of the actual class, so a curve with its
    // own range needs nothing more. A failed parameter query is passed on and p stays untouched.
    double t;
    const Status s = getStartParam(t);
    return s != eOk ? s : getPointAtParam(t, p);
}

Status Curve::getEndPoint(ge::Point3d& p) const
{
    double t;
    const Status s = getEndParam(t);
    return s != eOk ? s : getPointAtParam(t, p);
}

// The slack is relative: a range of 0 to 2000 accepts up to 2e-7 beyond either end. Nothing is
// clamped, so callers may go on with a value slightly outside. NaN is refused, as both comparisons
// fail.
bool Curve::paramInRange(double param) const
{
    double lo = 0.0, hi = 0.0;
    if (getStartParam(lo) != eOk || getEndParam(hi) != eOk) return false;
    const double eps = 1e-10 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
    return param >= lo - eps && param <= hi + eps;
}

Status Curve::getDistAtParam(double param, double& dist) const
{
    if (shouldFail(op::kDistAtParam)) return eFailed;
    // The range is tested here, so distAtParamImpl can take param as it comes.
    if (!paramInRange(param)) return eInvalidInput;
    return distAtParamImpl(param, dist);
}

Status Curve::distAtParamImpl(double param, double& dist) const
{
    double lo;
    if (getStartParam(lo) != eOk) return eFailed;
    dist = tableDistAt(param);
    return std::isfinite(dist) ? eOk : eInvalidInput;
}

Status Curve::getParamAtDist(double dist, double& param) const { return tableParamAtDist(dist, param); }

// ---------------------------------------------------------------- length table

std::size_t detail::LengthTable::pieceAt(double t) const
{
    if (bounds.size() < 2) return 0;
    // The first and last bounds are left out of the search, so the result is a valid piece even
    // for t outside the table. An inner bound belongs to the piece it starts: with bounds 0, 1, 2,
    // 3, t = 1 gives piece 1 and t = 3 gives piece 2.
    const auto it = std::upper_bound(bounds.begin() + 1, bounds.end() - 1, t);
    return static_cast<std::size_t>(it - bounds.begin()) - 1;
}

std::size_t detail::LengthTable::pieceAtLength(double d) const
{
    if (lengths.size() < 2) return 0;
    // Here a length equal to an inner bound belongs to the piece it ends: with lengths 0, 2, 5, 9,
    // d = 5 gives piece 1. A piece of zero length following it is therefore not chosen.
    const auto it = std::lower_bound(lengths.begin() + 1, lengths.end() - 1, d);
    return static_cast<std::size_t>(it - lengths.begin()) - 1;
}

const detail::LengthTable& Curve::lengthTable() const
{
    return m_lengths.get([this] { return makeLengthTable(); });
}

// The table holds lengths of the former geometry, so it must go whenever the shape changes, or
// distances would still be the old ones.
void Curve::contentsChanged() { m_lengths.reset(); }

// Yields 17 bounds for an ordinary range, one when the range is empty and none when the parameters
// can't be had; the table code reads fewer than two bounds as length zero.
void Curve::lengthPieces(std::vector<double>& bounds) const
{
    double lo, hi;
    if (getStartParam(lo) != eOk || getEndParam(hi) != eOk) return;
    bounds.push_back(lo);
    if (hi > lo) detail::appendEqualPieces(lo, hi, 16, bounds);
}

double Curve::speedAt(double t) const
{
    ge::Vector3d d;
    getFirstDeriv(t, d);
    return d.length();
}

std::unique_ptr<detail::LengthTable> Curve::makeLengthTable() const
{
    auto table = std::make_unique<detail::LengthTable>();
    lengthPieces(table->bounds);
    const auto speed = [this](double t) { return speedAt(t); };
    // lengths[i] is the distance from the start to bounds[i], with lengths[0] = 0. smooth[i]
    // speaks of the piece from bounds[i] to bounds[i + 1], so its last entry stays 0.
    table->lengths.assign(table->bounds.size(), 0.0);
    table->smooth.assign(table->bounds.size(), 0);
    for (std::size_t i = 1; i < table->bounds.size(); ++i) {
        bool smooth = false;
        table->lengths[i] =
            table->lengths[i - 1] + detail::pieceLength(speed, table->bounds[i - 1], table->bounds[i], &smooth);
        table->smooth[i - 1] = smooth;
    }
    return table;
}

double Curve::partialLength(const detail::LengthTable& table, std::size_t i, double x, double y) const
{
    const auto speed = [this](double u) { return speedAt(u); };
    // Where one Gauss rule was accurate for the whole piece, one rule is enough for a part of it,
    // which saves the halving.
    if (i < table.smooth.size() && table.smooth[i]) return detail::gauss8(speed, x, y); // signed by its step
    // pieceLength gives 0 for a backward range, so the ends are swapped and the sign put back; the
    // search in tableParamAtDist needs negative values when it steps back.
    return y >= x ? detail::pieceLength(speed, x, y) : -detail::pieceLength(speed, y, x);
}

double Curve::tableDistAt(double t) const
{
    const detail::LengthTable& table = lengthTable();
    if (table.bounds.size() < 2) return 0.0;
    t = std::clamp(t, table.bounds.front(), table.bounds.back());
    const std::size_t i = table.pieceAt(t);
    const double a = table.bounds[i], b = table.bounds[i + 1];
    // At a bound the stored length is returned as it is, so no integration error creeps in there.
    if (t == a) return table.lengths[i];
    if (t == b) return table.lengths[i + 1];
    if (table.linear) return table.lengths[i] + (table.lengths[i + 1] - table.lengths[i]) * ((t - a) / (b - a));
    // From the nearer bound.
    if (t - a <= b - t) return table.lengths[i] + partialLength(table, i, a, t);
    // Measuring back from the upper bound keeps the integrated stretch to at most half a piece.
    return table.lengths[i + 1] - partialLength(table, i, t, b);
}

// Inverse of tableDistAt: finds the piece by length, guesses by proportion, then refines. param is
// written only when the result is eOk.
Status Curve::tableParamAtDist(double dist, double& param) const
{
    double lo, hi;
    if (getStartParam(lo) != eOk || getEndParam(hi) != eOk) return eFailed;
    const detail::LengthTable& table = lengthTable();
    const double total = table.total();
    if (!std::isfinite(total)) return eFailed;
    const double eps = 1e-10 * std::max(1.0, total);
    // Negated so that a NaN distance is refused too; the small overshoot allowed here is clamped
    // away below.
    if (!(dist >= -eps && dist <= total + eps)) return eInvalidInput;
    if (table.bounds.size() < 2) {
        param = lo;
        return eOk;
    }
    dist = std::clamp(dist, 0.0, total);
    const std::size_t i = table.pieceAtLength(dist);
    const double a = table.bounds[i], b = table.bounds[i + 1];
    const double base = table.lengths[i], len = table.lengths[i + 1] - base;
    // A piece without length would cause a division by zero; its start serves for the whole of it.
    if (!(len > 0.0)) {
        param = a;
        return eOk;
    }
    // For a piece from 2 to 4 covering lengths 10 to 16, a distance of 13 starts at t = 3. In a
    // linear table that is already the answer.
    double t = a + (b - a) * std::clamp((dist - base) / len, 0.0, 1.0);
    if (table.linear) {
        param = t;
        return eOk;
    }
    // Newton on the length inside the piece, bisection where a step would
    // leave it; each step measures only the stretch it moved.
    const double tol = 1e-12 * std::max(1.0, total);
    // f is the length at t minus the wanted length. Length grows with t, so a positive f makes t
    // the new upper limit x1 and otherwise it becomes the lower limit x0; the answer stays between
    // them.
    double f = t - a <= b - t ? base + partialLength(table, i, a, t) - dist
                              : table.lengths[i + 1] - partialLength(table, i, t, b) - dist;
    double x0 = a, x1 = b;
    for (int k = 0; k < 100; ++k) {
        if (std::fabs(f) <= tol) break;
        if (f > 0) x1 = t;
        else x0 = t;
        const double v = speedAt(t);
        // The speed is the derivative of the length, so f = 0.5 at speed 2 moves t back by 0.25.
        // At speed zero there is no such step and the middle is taken.
        double next = v > 0 ? t - f / v : 0.5 * (x0 + x1);
        // Written this way, a NaN step also falls back to the middle.
        if (!(next > x0 && next < x1)) next = 0.5 * (x0 + x1);
        // Once a step no longer changes t in double precision, further rounds would only repeat
        // it.
        if (next == t) break;
        f += partialLength(table, i, t, next);
        t = next;
    }
    param = t;
    return eOk;
}

Status Curve::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    double lo, hi;
    if (getStartParam(lo) != eOk || getEndParam(hi) != eOk) return eFailed;
    // The coarse pass picks the neighbourhood, since a golden-section search settles in whichever
    // minimum its interval holds. Of equal distances the earlier parameter is kept.
    const int n = 256;
    double best = lo, bestD = INFINITY;
    for (int i = 0; i <= n; ++i) {
        const double t = lo + (hi - lo) * i / n;
        ge::Point3d q;
        getPointAtParam(t, q);
        const double d = q.distanceTo(p);
        if (d < bestD) { bestD = d; best = t; }
    }
    // Golden-section refinement around the best sample.
    double a = std::max(lo, best - (hi - lo) / n), b = std::min(hi, best + (hi - lo) / n);
    const double g = 0.6180339887498949;
    auto dist = [&](double t) {
        ge::Point3d q;
        getPointAtParam(t, q);
        return q.distanceTo(p);
    };
    // Each round leaves about 0.618 of the interval. The width test is relative so that large
    // parameters can meet it, and the count ends the loop in any case.
    for (int i = 0; i < 200 && b - a > 1e-15 * std::max(1.0, std::fabs(b)); ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (dist(c) < dist(d)) b = d;
        else a = c;
    }
    const double t = 0.5 * (a + b);
    // The search comes up with a nearest point for any p, so only this distance tells whether p
    // lies on the curve.
    if (dist(t) > 1e-6 * sizeScale(p)) return eInvalidInput;
    param = t;
    return eOk;
}

Status Curve::getOrthoProjectedCurve(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    // Emptied first, and again when projectImpl fails, so a failed call leaves the caller without
    // a curve. An eOk from projectImpl must come with one, as it is dereferenced below.
    projected.reset();
    if (shouldFail(op::kProjection)) return eFailed;
    if (!plane.isValid()) return eInvalidInput;
    const Status s = projectImpl(plane, projected);
    if (s != eOk) {
        projected.reset();
        return s;
    }
    copyCommonTo(*projected);
    return eOk;
}

Status Curve::projectImpl(const ge::Plane&, std::unique_ptr<Curve>&) const { return eNotImplemented; }

Status Curve::getSplitCurves(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    if (shouldFail(op::kSplit)) return eFailed;
    // Pieces are gathered here and handed over only after success. The caller's list is added to,
    // not cleared, and stays as it was on failure.
    std::vector<std::unique_ptr<Curve>> made;
    const Status s = splitImpl(params, made);
    if (s != eOk) return s;
    for (auto& p : made) {
        copyCommonTo(*p);
        pieces.push_back(std::move(p));
    }
    return eOk;
}

Status Curve::splitImpl(const std::vector<double>&, std::vector<std::unique_ptr<Curve>>&) const
{
    return eNotImplemented;
}

// ---------------------------------------------------------------- Line

Status Line::getEndParam(double& p) const
{
    // The parameter of a line is the distance from its start: from (0,0,0) to (3,4,0) it ends at
    // 5, and parameter 2.5 is the point (1.5,2,0).
    p = m_start.distanceTo(m_end);
    return eOk;
}

Status Line::getPointAtParam(double param, ge::Point3d& p) const
{
    const double len = m_start.distanceTo(m_end);
    if (!paramInRange(param)) return eInvalidInput;
    p = len > 0 ? m_start + (m_end - m_start) * (param / len) : m_start;
    return eOk;
}

Status Line::getFirstDeriv(double, ge::Vector3d& d) const
{
    const double len = m_start.distanceTo(m_end);
    // Unit length, in keeping with a parameter that is a distance; a line without length gives the
    // zero vector.
    d = len > 0 ? (m_end - m_start) / len : ge::Vector3d();
    return eOk;
}

Status Line::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    const ge::Vector3d d = m_end - m_start;
    const double len = d.length();
    if (!(len > 0)) {
        // There is no direction to project on, so p has to coincide with the start point.
        if (p.distanceTo(m_start) > 1e-6 * sizeScale(p)) return eInvalidInput;
        param = 0;
        return eOk;
    }
    const double t = (p - m_start).dotProduct(d) / len;
    const ge::Point3d foot = m_start + d * (t / len);
    // foot is the nearest point on the endless line. The first two tests keep it between the ends,
    // the third refuses points beside the line.
    if (t < -1e-9 * len || t > len * (1 + 1e-9) || foot.distanceTo(p) > 1e-6 * sizeScale(p)) return eInvalidInput;
    param = std::clamp(t, 0.0, len);
    return eOk;
}

Status Line::distAtParamImpl(double param, double& dist) const
{
    dist = param;
    return eOk;
}

Status Line::getParamAtDist(double dist, double& param) const
{
    // Distance and parameter are the same number on a line, so the parameter check serves here.
    if (!paramInRange(dist)) return eInvalidInput;
    param = dist;
    return eOk;
}

Status Line::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    const ge::Vector3d v = m_end - m_start;
    ge::Vector3d n = m_normal;
    // The stored normal is used only if a plane with it can hold the line. Otherwise some
    // perpendicular of the direction is taken, or the z axis when there is neither length nor
    // normal. Many planes contain one line, hence kLinear.
    if (n.isZeroLength() || (v.length() > 0 && !v.isPerpendicularTo(n))) {
        n = v.length() > 0 ? v.perpVector() : ge::Vector3d::kZAxis;
    }
    plane = ge::Plane(m_start, n);
    planarity = Planarity::kLinear;
    return eOk;
}

Status Line::transformImpl(const ge::Matrix3d& m)
{
    m_start = detail::applyPoint(m, m_start);
    m_end = detail::applyPoint(m, m_end);
    ge::Vector3d n;
    // When the matrix folds the normal's plane flat there is no new normal and the old one stays.
    // The end points have moved all the same, so a line doesn't refuse a matrix as a circle does.
    if (transformedNormal(m, m_normal, n)) m_normal = n;
    return eOk;
}

Status Line::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    const ge::Point3d a = detail::projectPoint(plane, m_start), b = detail::projectPoint(plane, m_end);
    const double len = m_start.distanceTo(m_end);
    // Seen end-on, both ends fall on one point and no line is left.
    if (!(a.distanceTo(b) > 1e-10 * std::max(1.0, len))) return eDegenerateGeometry;
    auto line = std::make_unique<Line>(a, b);
    line->setNormal(plane.normal());
    projected = std::move(line);
    return eOk;
}

Status Line::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    const double len = m_start.distanceTo(m_end);
    bool seam;
    // For length 10 and params 7, 3, 3, 12 the inner cuts are 3 and 7; with both ends added the
    // pieces are 0 to 3, 3 to 7 and 7 to 10. Without inner cuts one piece covers the whole line.
    std::vector<double> cuts = detail::interiorParams(params, 0.0, len, false, seam);
    cuts.insert(cuts.begin(), 0.0);
    cuts.push_back(len);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        ge::Point3d a, b;
        getPointAtParam(cuts[i], a);
        getPointAtParam(cuts[i + 1], b);
        auto piece = std::make_unique<Line>(a, b);
        piece->setNormal(m_normal);
        piece->setThickness(m_thickness);
        pieces.push_back(std::move(piece));
    }
    return eOk;
}

// ---------------------------------------------------------------- Circle

ge::Point3d Circle::pointAtAngle(double angle) const
{
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    return m_center + a.xAxis * (m_radius * std::cos(angle)) + a.yAxis * (m_radius * std::sin(angle));
}

Status Circle::getEndParam(double& p) const
{
    p = kTwoPi;
    return eOk;
}

Status Circle::getPointAtParam(double param, ge::Point3d& p) const
{
    if (!paramInRange(param)) return eInvalidInput;
    p = pointAtAngle(param);
    return eOk;
}

Status Circle::getFirstDeriv(double param, ge::Vector3d& d) const
{
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    d = a.xAxis * (-m_radius * std::sin(param)) + a.yAxis * (m_radius * std::cos(param));
    return eOk;
}

Status Circle::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    const ge::Vector3d v = p - m_center;
    const ge::Vector3d n = m_normal.normal();
    // The offset is split into a part along the normal and a part in the plane, so height above
    // the plane and distance from the rim can be tested separately.
    const double off = v.dotProduct(n);
    const ge::Vector3d inPlane = v - n * off;
    if (std::fabs(inPlane.length() - m_radius) > 1e-6 * sizeScale(p) || std::fabs(off) > 1e-6 * sizeScale(p))
        return eInvalidInput;
    // The result is below 2 pi, so the point at angle 0 is reported as 0 and not as the end
    // parameter.
    param = detail::ocsAngle(m_normal, inPlane);
    return eOk;
}

Status Circle::distAtParamImpl(double param, double& dist) const
{
    dist = m_radius * param;
    return eOk;
}

Status Circle::getParamAtDist(double dist, double& param) const
{
    // The radius must be positive because it divides below. The slack at both ends takes up
    // rounding, which the clamp then removes.
    if (!(m_radius > 0) || dist < -1e-10 || dist > kTwoPi * m_radius * (1 + 1e-12)) return eInvalidInput;
    param = std::clamp(dist / m_radius, 0.0, kTwoPi);
    return eOk;
}

Status Circle::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(m_center, m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Circle::transformImpl(const ge::Matrix3d& m)
{
    // Uneven scaling in the plane would give an ellipse, which a circle can't hold. Both refusals
    // come before the first write, so the circle is then unchanged.
    if (!detail::keepsPlaneSimilar(m, m_normal)) return eNotApplicable;
    ge::Vector3d x, y, n;
    if (!transformedFrame(m, m_normal, x, y, n)) return eNotApplicable;
    m_center = detail::applyPoint(m, m_center);
    // The old x axis had length 1, so its image's length is the scale in the plane: radius 3 under
    // a factor of 2 becomes 6.
    m_radius *= x.length();
    m_normal = n;
    return eOk;
}

namespace {
// The ellipse a circular arc of the given frame becomes when its conjugate
// radii a, b are mapped; angles t0..t1 go to parameters.
std::unique_ptr<Ellipse> ellipseFromMappedCircle(const ge::Point3d& c, const ge::Vector3d& a, const ge::Vector3d& b,
                                                 double t0, double t1, bool full)
{
    detail::EllipseForm f;
    if (!detail::ellipseFromConjugate(a, b, f)) return nullptr;
    // Subtracting the shift turns old angles into parameters of the principal form, and s1 is
    // built on s0 to keep the sweep: 0 to pi/2 with a shift of pi/2 becomes 3 pi/2 to 2 pi.
    double s0 = full ? 0.0 : detail::normalizeAngle(t0 - f.shift);
    double s1 = full ? kTwoPi : s0 + (t1 - t0);
    return std::make_unique<Ellipse>(c, f.normal, f.major, f.ratio, s0, s1);
}
} // namespace

Status Circle::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    const ge::Point3d c = detail::projectPoint(plane, m_center);
    const ge::Vector3d pn = plane.normal();
    const ge::Vector3d n = m_normal.normal();
    // On a parallel plane the shape doesn't change, and with its own normal kept the circle's
    // angles mean the same as before.
    if (n.isParallelTo(pn)) {
        auto circle = std::make_unique<Circle>(c, m_normal, m_radius);
        projected = std::move(circle);
        return eOk;
    }
    const ge::ArbitraryAxes ax = detail::ocsAxes(m_normal);
    // Projected perpendicular radii are conjugate radii of the ellipse, which is what
    // ellipseFromConjugate needs. A circle of radius 2 tilted by 60 degrees gives a major radius
    // of 2 and ratio 0.5.
    const ge::Vector3d a = detail::projectVector(plane, ax.xAxis * m_radius);
    const ge::Vector3d b = detail::projectVector(plane, ax.yAxis * m_radius);
    auto e = ellipseFromMappedCircle(c, a, b, 0.0, kTwoPi, true);
    if (!e) return eDegenerateGeometry; // seen edge-on
    projected = std::move(e);
    return eOk;
}

Status Circle::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    bool seam;
    std::vector<double> cuts = detail::interiorParams(params, 0.0, kTwoPi, true, seam);
    // A cut at 0 and one at 2 pi are the same point, entered once as 0.
    if (seam) cuts.insert(cuts.begin(), 0.0);
    // A closed curve has no ends to cut between, so without cuts the result is a copy, owned by
    // the new unique_ptr.
    if (cuts.empty()) {
        pieces.push_back(std::unique_ptr<Curve>(static_cast<Curve*>(cloneImpl())));
        return eOk;
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // The last arc runs on through the seam to the first cut: cuts 1 and 3 give arcs 1 to 3
        // and 3 to 1. A single cut gives equal angles, which Arc::sweepEnd reads as a full turn.
        const double a = cuts[i], b = (i + 1 < cuts.size()) ? cuts[i + 1] : cuts[0];
        pieces.push_back(std::make_unique<Arc>(m_center, m_normal, m_radius, a, b));
    }
    return eOk;
}

// ---------------------------------------------------------------- Arc

double Arc::sweepEnd() const { return m_endAngle > m_startAngle ? m_endAngle : m_endAngle + kTwoPi; }

bool Arc::isClosed() const
{
    ge::Point3d a, b;
    getStartPoint(a);
    getEndPoint(b);
    return a.distanceTo(b) <= 1e-10 * std::max(1.0, m_radius) || sweepEnd() - m_startAngle >= kTwoPi;
}

Status Arc::getPointAtParam(double param, ge::Point3d& p) const
{
    if (!paramInRange(param)) return eInvalidInput;
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    p = m_center + a.xAxis * (m_radius * std::cos(param)) + a.yAxis * (m_radius * std::sin(param));
    return eOk;
}

Status Arc::getFirstDeriv(double param, ge::Vector3d& d) const
{
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    d = a.xAxis * (-m_radius * std::sin(param)) + a.yAxis * (m_radius * std::cos(param));
    return eOk;
}

Status Arc::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    const ge::Vector3d v = p - m_center;
    const ge::Vector3d n = m_normal.normal();
    const double off = v.dotProduct(n);
    const ge::Vector3d inPlane = v - n * off;
    if (std::fabs(inPlane.length() - m_radius) > 1e-6 * sizeScale(p) || std::fabs(off) > 1e-6 * sizeScale(p))
        return eInvalidInput;
    // ocsAngle stays below 2 pi while the arc's range may go beyond, so whole turns are added or
    // removed. An arc from 3 pi/2 to pi/2 has lo = 4.71 and hi = 7.85; a point at angle 0 gains a
    // turn and becomes 6.28.
    double t = detail::ocsAngle(m_normal, inPlane);
    const double lo = m_startAngle, hi = sweepEnd();
    while (t < lo - 1e-12) t += kTwoPi;
    while (t > hi + 1e-12 && t - kTwoPi >= lo - 1e-12) t -= kTwoPi;
    if (t > hi + 1e-9) {
        // Near the start across the seam?
        if (std::fabs(t - kTwoPi - lo) < 1e-9) t = lo;
        else return eInvalidInput;
    }
    param = std::clamp(t, lo, hi);
    return eOk;
}

Status Arc::distAtParamImpl(double param, double& dist) const
{
    dist = m_radius * (param - m_startAngle);
    return eOk;
}

Status Arc::getParamAtDist(double dist, double& param) const
{
    // Uses the unwrapped end, as m_endAngle may be smaller than m_startAngle and the difference
    // negative.
    const double total = m_radius * (sweepEnd() - m_startAngle);
    if (!(m_radius > 0) || dist < -1e-10 || dist > total * (1 + 1e-12) + 1e-12) return eInvalidInput;
    param = std::clamp(m_startAngle + dist / m_radius, m_startAngle, sweepEnd());
    return eOk;
}

Status Arc::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(m_center, m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Arc::transformImpl(const ge::Matrix3d& m)
{
    if (!detail::keepsPlaneSimilar(m, m_normal)) return eNotApplicable;
    ge::Vector3d x, y, n;
    if (!transformedFrame(m, m_normal, x, y, n)) return eNotApplicable;
    // Angles turn by the angle of the moved x axis in the new system.
    const double shift = detail::ocsAngle(n, x);
    // Taken before the angles change. A mirror needs no case of its own: the new normal comes from
    // the moved axes, so the arc still runs counter-clockwise about it.
    const double sweep = sweepEnd() - m_startAngle;
    m_center = detail::applyPoint(m, m_center);
    m_radius *= x.length();
    m_normal = n;
    m_startAngle = detail::normalizeAngle(m_startAngle + shift);
    // The end follows from the new start: 0 to pi/2 turned by a quarter becomes pi/2 to pi. If it
    // wraps below the start, sweepEnd adds the turn again.
    m_endAngle = detail::normalizeAngle(m_startAngle + sweep);
    return eOk;
}

Status Arc::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    const ge::Point3d c = detail::projectPoint(plane, m_center);
    const ge::Vector3d n = m_normal.normal();
    if (n.isParallelTo(plane.normal())) {
        projected = std::make_unique<Arc>(c, m_normal, m_radius, m_startAngle, m_endAngle);
        return eOk;
    }
    const ge::ArbitraryAxes ax = detail::ocsAxes(m_normal);
    const ge::Vector3d a = detail::projectVector(plane, ax.xAxis * m_radius);
    const ge::Vector3d b = detail::projectVector(plane, ax.yAxis * m_radius);
    // Passes sweepEnd and not m_endAngle, since the helper takes the difference of the two angles
    // as the sweep.
    auto e = ellipseFromMappedCircle(c, a, b, m_startAngle, sweepEnd(), false);
    if (!e) return eDegenerateGeometry;
    projected = std::move(e);
    return eOk;
}

Status Arc::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    // Cuts are matched against the unwrapped range: on an arc from 3 pi/2 to pi/2 a cut at 2 pi
    // counts and one at 0 is dropped. Pieces may therefore carry angles above 2 pi.
    const double lo = m_startAngle, hi = sweepEnd();
    bool seam;
    std::vector<double> cuts = detail::interiorParams(params, lo, hi, false, seam);
    cuts.insert(cuts.begin(), lo);
    cuts.push_back(hi);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        auto piece = std::make_unique<Arc>(m_center, m_normal, m_radius, cuts[i], cuts[i + 1]);
        piece->setThickness(m_thickness);
        pieces.push_back(std::move(piece));
    }
    return eOk;
}

// ---------------------------------------------------------------- Ellipse

Ellipse::Ellipse(const ge::Point3d& center, const ge::Vector3d& normal, const ge::Vector3d& majorAxis,
                 double radiusRatio, double startParam, double endParam)
    : m_center(center), m_normal(normal), m_major(majorAxis), m_ratio(radiusRatio), m_startParam(startParam),
      m_endParam(endParam)
{
}

// Values are stored as given, neither checked nor normalised. markModified comes last, when all
// the fields agree with each other.
void Ellipse::set(const ge::Point3d& center, const ge::Vector3d& normal, const ge::Vector3d& majorAxis,
                  double radiusRatio, double startParam, double endParam)
{
    m_center = center;
    m_normal = normal;
    m_major = majorAxis;
    m_ratio = radiusRatio;
    m_startParam = startParam;
    m_endParam = endParam;
    markModified();
}

// The length is ratio times the major radius only while the normal is square to the major axis.
// The direction matches EllipseForm, so parameters grow counter-clockwise about the normal.
ge::Vector3d Ellipse::minorAxis() const { return m_normal.normal().crossProduct(m_major) * m_ratio; }

double Ellipse::sweepEnd() const { return m_endParam > m_startParam ? m_endParam : m_endParam + kTwoPi; }

// The slack covers a sweep that was rebuilt by adding and subtracting and fell short of 2 pi by
// rounding.
bool Ellipse::isClosed() const { return sweepEnd() - m_startParam >= kTwoPi - 1e-12; }

// The parameter isn't the angle seen from the centre. In units of the major radius the point at t
// is (cos t, ratio sin t), so with ratio 0.5 a parameter of 45 degrees lies at about 26.6 degrees.
double Ellipse::startAngle() const
{
    return detail::normalizeAngle(std::atan2(m_ratio * std::sin(m_startParam), std::cos(m_startParam)));
}

double Ellipse::endAngle() const
{
    return detail::normalizeAngle(std::atan2(m_ratio * std::sin(m_endParam), std::cos(m_endParam)));
}

Status Ellipse::getPointAtParam(double param, ge::Point3d& p) const
{
    if (!paramInRange(param)) return eInvalidInput;
    p = m_center + m_major * std::cos(param) + minorAxis() * std::sin(param);
    return eOk;
}

Status Ellipse::getFirstDeriv(double param, ge::Vector3d& d) const
{
    // The length of this vector changes along the curve, so distance isn't simply a radius times
    // the parameter as on a circle.
    d = m_major * (-std::sin(param)) + minorAxis() * std::cos(param);
    return eOk;
}

Status Ellipse::getParamAtPoint(const ge::Point3d& p, double& param) const
{
    const ge::Vector3d v = p - m_center;
    const double a = m_major.length(), b = a * m_ratio;
    // An ellipse without width or size would divide by zero below; the search in the base class
    // needs only points.
    if (!(a > 0) || !(b > 0)) return Curve::getParamAtPoint(p, param);
    const ge::Vector3d ua = m_major / a, ub = minorAxis() / b;
    // Dividing by each semi-axis turns the ellipse into a unit circle, where atan2 gives the
    // parameter: with semi-axes 4 and 2 the point (0, 2) becomes (0, 1) and t is pi/2.
    double t = std::atan2(v.dotProduct(ub) / b, v.dotProduct(ua) / a);
    ge::Point3d q = m_center + m_major * std::cos(t) + minorAxis() * std::sin(t);
    // atan2 gives a parameter for points inside, outside or off the plane as well; comparing p
    // with the curve's own point at t refuses those.
    if (q.distanceTo(p) > 1e-6 * sizeScale(p)) return eInvalidInput;
    const double lo = m_startParam, hi = sweepEnd();
    while (t < lo - 1e-12) t += kTwoPi;
    while (t > hi + 1e-12 && t - kTwoPi >= lo - 1e-12) t -= kTwoPi;
    if (t > hi + 1e-9) return eInvalidInput;
    param = std::clamp(t, lo, hi);
    return eOk;
}

Status Ellipse::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    plane = ge::Plane(m_center, m_normal);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Ellipse::transformImpl(const ge::Matrix3d& m)
{
    // Any affine map takes an ellipse to an ellipse: map two conjugate radii
    // and find the principal axes again.
    const ge::Vector3d a = detail::applyLinear(m, m_major);
    // minorAxis reads m_normal, m_major and m_ratio, so both radii are mapped before any of them
    // is replaced.
    const ge::Vector3d b = detail::applyLinear(m, minorAxis());
    detail::EllipseForm f;
    if (!detail::ellipseFromConjugate(a, b, f)) return eNotApplicable;
    // Closedness and sweep depend on the parameters overwritten below, so they are read first.
    const bool closed = isClosed();
    const double sweep = sweepEnd() - m_startParam;
    m_center = detail::applyPoint(m, m_center);
    m_normal = f.normal;
    m_major = f.major;
    m_ratio = f.ratio;
    if (closed) {
        // A full ellipse may start anywhere, so the range is simply reset, which puts the seam on
        // the new major axis.
        m_startParam = 0.0;
        m_endParam = kTwoPi;
    } else {
        m_startParam = detail::normalizeAngle(m_startParam - f.shift);
        m_endParam = m_startParam + sweep;
        // With start 3 pi/2 and sweep pi the end 5 pi/2 is stored as pi/2, and sweepEnd makes it 5
        // pi/2 again.
        if (m_endParam >= kTwoPi) m_endParam -= kTwoPi;
    }
    return eOk;
}

Status Ellipse::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    const ge::Vector3d a = detail::projectVector(plane, m_major);
    const ge::Vector3d b = detail::projectVector(plane, minorAxis());
    detail::EllipseForm f;
    if (!detail::ellipseFromConjugate(a, b, f)) return eDegenerateGeometry;
    const ge::Point3d c = detail::projectPoint(plane, m_center);
    if (isClosed()) {
        projected = std::make_unique<Ellipse>(c, f.normal, f.major, f.ratio, 0.0, kTwoPi);
    } else {
        const double s0 = detail::normalizeAngle(m_startParam - f.shift);
        // The end may pass 2 pi and is left so; as it lies above the start, sweepEnd takes it
        // unchanged.
        projected = std::make_unique<Ellipse>(c, f.normal, f.major, f.ratio, s0, s0 + (sweepEnd() - m_startParam));
    }
    return eOk;
}

Status Ellipse::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    const double lo = m_startParam, hi = sweepEnd();
    const bool closed = isClosed();
    bool seam;
    std::vector<double> cuts = detail::interiorParams(params, lo, hi, closed, seam);
    if (closed) {
        if (seam) cuts.insert(cuts.begin(), lo);
        if (cuts.empty()) {
            pieces.push_back(std::unique_ptr<Curve>(static_cast<Curve*>(cloneImpl())));
            return eOk;
        }
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            // The last piece crosses the seam: cuts 1 and 3 give 1 to 3 and 3 to 1 + 2 pi. A
            // single cut gives a whole ellipse that starts there.
            const double a = cuts[i], b = (i + 1 < cuts.size()) ? cuts[i + 1] : cuts[0] + kTwoPi;
            pieces.push_back(std::make_unique<Ellipse>(m_center, m_normal, m_major, m_ratio, a, b));
        }
        return eOk;
    }
    // An open ellipse keeps its own ends, so n inner cuts make n + 1 pieces.
    cuts.insert(cuts.begin(), lo);
    cuts.push_back(hi);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        pieces.push_back(std::make_unique<Ellipse>(m_center, m_normal, m_major, m_ratio, cuts[i], cuts[i + 1]));
    return eOk;
}

} // namespace host
