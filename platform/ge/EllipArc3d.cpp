/*
 * Holds a space elliptical arc as plain frame data beside an OpenCASCADE curve, and answers
 * geometric questions from that curve. Input passes through set(), which checks it, builds an
 * orthonormal frame and only then creates the curve and marks the arc valid. Queries test m_valid
 * before they touch m_impl, because an invalid arc has no curve, then wrap the curve and
 * m_interval in a view for the shared detail functions. The curve and m_interval describe the same
 * piece, so they have to change together.
 */
#include "ge/EllipArc3d.h"

#include "ge/detail/OcctCurve3d.h"
#include "ge/detail/OcctCurves.h"

#include <cmath>

namespace ge {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// An eccentric angle in radians, not a distance: on a radius of 1000 it spans about 1e-9 along the
// curve.
constexpr double kSplitTol = 1e-12;

bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

EllipArc3d::EllipArc3d()
{
    set(Point3d::kOrigin, Vector3d::kXAxis, Vector3d::kYAxis, 1.0, 1.0, 0.0, kTwoPi);
}

// The result of set() is dropped here, so a caller learns of bad input through isValid().
EllipArc3d::EllipArc3d(const Point3d& center, const Vector3d& majorAxis, const Vector3d& minorAxis,
                       double majorRadius, double minorRadius, double startAng, double endAng)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAng, endAng);
}

EllipArc3d::EllipArc3d(const EllipArc3d& other)
    : m_valid(other.m_valid),
      m_center(other.m_center),
      m_normal(other.m_normal),
      m_majorAxis(other.m_majorAxis),
      m_minorAxis(other.m_minorAxis),
      m_majorRadius(other.m_majorRadius),
      m_minorRadius(other.m_minorRadius),
      m_interval(other.m_interval)
{
    // An invalid arc has no curve to copy; its copy is invalid too and keeps the given values.
    if (other.m_impl) {
        // Deep copy: the copy shares no OpenCASCADE object with the original.
        m_impl = detail::deepCopy(*other.m_impl);
        detail::rebuildEllipseWork(*m_impl, m_interval);
    }
}

EllipArc3d& EllipArc3d::operator=(const EllipArc3d& other)
{
    if (this != &other) {
        // Copying first means that an exception during the deep copy leaves this arc as it was.
        EllipArc3d tmp(other);
        m_valid = tmp.m_valid;
        m_center = tmp.m_center;
        m_normal = tmp.m_normal;
        m_majorAxis = tmp.m_majorAxis;
        m_minorAxis = tmp.m_minorAxis;
        m_majorRadius = tmp.m_majorRadius;
        m_minorRadius = tmp.m_minorRadius;
        m_interval = tmp.m_interval;
        m_impl = std::move(tmp.m_impl);
    }
    return *this;
}

// Defined here because the header only forward-declares the curve type, and unique_ptr needs the
// complete type to delete it.
EllipArc3d::~EllipArc3d() = default;

bool EllipArc3d::set(const Point3d& center, const Vector3d& majorAxis, const Vector3d& minorAxis,
                     double majorRadius, double minorRadius, double startAng, double endAng)
{
    // Start out invalid with the raw input stored, so every early return leaves the accessors
    // answering the values given.
    m_valid = false;
    m_impl.reset();
    m_center = center;
    m_majorAxis = majorAxis;
    m_minorAxis = minorAxis;
    m_normal = majorAxis.crossProduct(minorAxis);
    m_majorRadius = majorRadius;
    m_minorRadius = minorRadius;
    m_interval = Interval(startAng, endAng);
    if (!center.isFinite() || !finite(majorAxis) || !finite(minorAxis) || !std::isfinite(majorRadius) ||
        !std::isfinite(minorRadius) || !std::isfinite(startAng) || !std::isfinite(endAng))
        return false;
    if (!(majorRadius > 0.0) || !(minorRadius > 0.0)) return false;
    const double majorLen = majorAxis.length();
    const double minorLen = minorAxis.length();
    // Finite components near the largest double can still give an infinite length.
    if (!(majorLen > 0.0) || !(minorLen > 0.0) || !std::isfinite(majorLen) || !std::isfinite(minorLen)) return false;
    const Vector3d x = majorAxis / majorLen;
    // Both factors are unit vectors, so nLen is the sine of the angle between the axes and the
    // limit below does not depend on their lengths.
    Vector3d n = x.crossProduct(minorAxis / minorLen);
    const double nLen = n.length();
    if (!(nLen > 1e-12)) return false; // parallel axes span no plane
    n = n / nLen;
    // Drops the part of the minor axis that runs along the major one. Major (2,0,0) and minor
    // (1,1,0) give x = (1,0,0), n = (0,0,1) and y = (0,1,0).
    const Vector3d y = n.crossProduct(x);

    if (!detail::ellipseAngles(startAng, endAng)) return false;

    try {
        // Built before the fields below are assigned, so if this throws they still hold the given
        // values.
        m_impl = detail::makeEllipse<detail::Occt3d>(center, x, y, majorRadius, minorRadius, Interval(startAng, endAng));
        m_majorAxis = x;
        m_minorAxis = y;
        m_normal = n;
        m_interval = Interval(startAng, endAng);
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
    return m_valid;
}

bool EllipArc3d::setInterval(const Interval& range)
{
    // The order matters: m_impl is null on an invalid arc and must not be dereferenced.
    return m_valid && detail::setEllipseInterval(*m_impl, m_interval, range);
}

Point3d EllipArc3d::evalPoint(double param) const
{
    if (!m_valid) return detail::Occt3d::nanPoint();
    return detail::viewPoint(detail::viewOfImpl(*m_impl, m_interval), param);
}

Vector3d EllipArc3d::evalDerivative(double param) const
{
    if (!m_valid) return detail::Occt3d::nanVector();
    return detail::viewDerivative(detail::viewOfImpl(*m_impl, m_interval), param);
}

double EllipArc3d::length(double fromParam, double toParam, double tol, Status* status) const
{
    if (!m_valid) return 0.0;
    return detail::viewLength(detail::viewOfImpl(*m_impl, m_interval), fromParam, toParam, tol, status);
}

double EllipArc3d::paramAtLength(double datumParam, double length, bool forward, double tol,
                              Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewParamAtLength(detail::viewOfImpl(*m_impl, m_interval), datumParam, length, forward, tol, status);
}

double EllipArc3d::paramOf(const Point3d& p, Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewClosestParam(detail::viewOfImpl(*m_impl, m_interval), p, status);
}

Point3d EllipArc3d::closestPointTo(const Point3d& p, double* param, Status* status) const
{
    const double t = paramOf(p, status);
    // Written on failure as well, so the caller's parameter then becomes NaN.
    if (param) *param = t;
    return std::isfinite(t) ? evalPoint(t) : detail::Occt3d::nanPoint();
}

bool EllipArc3d::isClosed(const Tol& tol) const
{
    // Compares the end points rather than the angles, so rounding in a full turn is absorbed by
    // tol.
    return m_valid && startPoint().isEqualTo(endPoint(), tol);
}

void EllipArc3d::getSplitCurves(double param, std::unique_ptr<EllipArc3d>& piece1,
                                std::unique_ptr<EllipArc3d>& piece2) const
{
    piece1.reset();
    piece2.reset();
    if (!m_valid || !std::isfinite(param)) return;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    // With the interval [0, 3], param 1 gives [0, 1] and [1, 3]; param 5 gives a copy of the whole
    // arc as piece1 and leaves piece2 null.
    if (param > lo + kSplitTol) {
        auto a = std::make_unique<EllipArc3d>(*this);
        // The copy is trimmed only when param lies inside the interval; at or past the upper end
        // it stays whole.
        if (param < hi - kSplitTol && !a->setInterval(Interval(lo, param))) a.reset();
        piece1 = std::move(a);
    }
    if (param < hi - kSplitTol) {
        auto b = std::make_unique<EllipArc3d>(*this);
        if (param > lo + kSplitTol && !b->setInterval(Interval(param, hi))) b.reset();
        piece2 = std::move(b);
    }
}

} // namespace ge
