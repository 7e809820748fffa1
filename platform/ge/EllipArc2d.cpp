/*
 * Elliptical arc whose geometry is held in an OpenCASCADE object behind m_impl. The constructors
 * that take data all go through set(), which checks the input, builds m_impl and only then marks
 * the arc valid. Evaluation and measuring calls test m_valid first, then form a view from m_impl
 * and m_interval and pass it to the shared detail functions. A valid arc therefore has to own an
 * m_impl, and m_interval has to stay in step with it.
 */
#include "ge/EllipArc2d.h"

#include "ge/detail/OcctCurve2d.h"
#include "ge/detail/OcctCurves.h"

#include <cmath>
#include <numbers>

namespace ge {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Split parameters this close to an end give no piece on that side.
constexpr double kSplitTol = 1e-12;

bool finite(const Vector2d& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace

EllipArc2d::EllipArc2d()
{
    set(Point2d::kOrigin, Vector2d::kXAxis, Vector2d::kYAxis, 1.0, 1.0, 0.0, kTwoPi);
}

EllipArc2d::EllipArc2d(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis,
                       double majorRadius, double minorRadius)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, 0.0, kTwoPi);
}

EllipArc2d::EllipArc2d(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis,
                       double majorRadius, double minorRadius, double startAng, double endAng)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAng, endAng);
}

// An invalid arc has no m_impl; its copy takes over the false validity from the base and stays
// without one.
EllipArc2d::EllipArc2d(const EllipArc2d& other)
    : Curve2d(other),
      m_center(other.m_center),
      m_majorAxis(other.m_majorAxis),
      m_minorAxis(other.m_minorAxis),
      m_majorRadius(other.m_majorRadius),
      m_minorRadius(other.m_minorRadius),
      m_interval(other.m_interval)
{
    if (other.m_impl) {
        // Deep copy: the copy shares no OpenCASCADE object with the original.
        m_impl = detail::deepCopy(*other.m_impl);
        // Uses the m_interval already copied in the initialiser list, so the work data matches the
        // copy's own range.
        detail::rebuildEllipseWork(*m_impl, m_interval);
    }
}

EllipArc2d& EllipArc2d::operator=(const EllipArc2d& other)
{
    if (this != &other) {
        // The deep copy is the step that can throw; making it in a temporary first leaves this arc
        // unchanged if it does.
        EllipArc2d tmp(other);
        m_valid = tmp.m_valid;
        m_center = tmp.m_center;
        m_majorAxis = tmp.m_majorAxis;
        m_minorAxis = tmp.m_minorAxis;
        m_majorRadius = tmp.m_majorRadius;
        m_minorRadius = tmp.m_minorRadius;
        m_interval = tmp.m_interval;
        m_impl = std::move(tmp.m_impl);
    }
    return *this;
}

EllipArc2d::~EllipArc2d() = default;

// On failure the data stays as given and the arc is invalid; on success the axes are replaced by a
// perpendicular unit pair. The radii alone set the size, as the lengths of the axis vectors are
// divided out.
bool EllipArc2d::set(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis,
                     double majorRadius, double minorRadius, double startAng, double endAng)
{
    // Cleared first so that every early return below leaves an invalid arc with no old geometry
    // behind it.
    m_valid = false;
    m_impl.reset();
    m_center = center;
    m_majorAxis = majorAxis;
    m_minorAxis = minorAxis;
    m_majorRadius = majorRadius;
    m_minorRadius = minorRadius;
    m_interval = Interval(startAng, endAng);
    if (!center.isFinite() || !finite(majorAxis) || !finite(minorAxis) || !std::isfinite(majorRadius) ||
        !std::isfinite(minorRadius) || !std::isfinite(startAng) || !std::isfinite(endAng))
        return false;
    if (!(majorRadius > 0.0) || !(minorRadius > 0.0)) return false;
    const double majorLen = majorAxis.length();
    const double minorLen = minorAxis.length();
    // Finite components can still give a length that overflows or underflows to zero, and the
    // divisions below need neither.
    if (!(majorLen > 0.0) || !(minorLen > 0.0) || !std::isfinite(majorLen) || !std::isfinite(minorLen)) return false;
    const Vector2d x = majorAxis / majorLen;
    const double side = x.crossProduct(minorAxis / minorLen);
    // Parallel axes span no plane frame.
    if (!(std::fabs(side) > 1e-12)) return false;
    // Only the side on which the minor axis lies counts, so a skewed axis is squared up: major (2,
    // 0) with minor (1, 1) gives y = (0, 1), and with minor (1, -1) gives y = (0, -1), which
    // reverses the turning sense.
    const Vector2d y = side > 0.0 ? x.perpVector() : -x.perpVector();

    if (!detail::ellipseAngles(startAng, endAng)) return false;

    // The members are set only after makeEllipse has returned, so an exception caught here ends as
    // an invalid arc.
    try {
        m_impl = detail::makeEllipse<detail::Occt2d>(center, x, y, majorRadius, minorRadius, Interval(startAng, endAng));
        m_majorAxis = x;
        m_minorAxis = y;
        m_interval = Interval(startAng, endAng);
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
    return m_valid;
}

bool EllipArc2d::setInterval(const Interval& range)
{
    // The validity test must come first, since m_impl is null on an invalid arc.
    return m_valid && detail::setEllipseInterval(*m_impl, m_interval, range);
}

Point2d EllipArc2d::evalPoint(double param) const
{
    if (!m_valid) return detail::Occt2d::nanPoint();
    return detail::viewPoint(detail::viewOfImpl(*m_impl, m_interval), param);
}

Vector2d EllipArc2d::evalDerivative(double param) const
{
    if (!m_valid) return detail::Occt2d::nanVector();
    return detail::viewDerivative(detail::viewOfImpl(*m_impl, m_interval), param);
}

double EllipArc2d::length(double fromParam, double toParam, double tol, Status* status) const
{
    if (!m_valid) return 0.0;
    return detail::viewLength(detail::viewOfImpl(*m_impl, m_interval), fromParam, toParam, tol, status);
}

double EllipArc2d::paramAtLength(double datumParam, double length, bool forward, double tol,
                              Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewParamAtLength(detail::viewOfImpl(*m_impl, m_interval), datumParam, length, forward, tol, status);
}

// The tolerance is ignored here, so unlike CircArc2d no seam snapping by tol takes place.
double EllipArc2d::paramOf(const Point2d& p, const Tol&, Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewClosestParam(detail::viewOfImpl(*m_impl, m_interval), p, status);
}

Point2d EllipArc2d::closestPointTo(const Point2d& p, double* param, const Tol& tol, Status* status) const
{
    const double t = paramOf(p, tol, status);
    if (param) *param = t;
    return std::isfinite(t) ? evalPoint(t) : detail::Occt2d::nanPoint();
}

void EllipArc2d::getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                                std::unique_ptr<Curve2d>& piece2) const
{
    piece1.reset();
    piece2.reset();
    if (!m_valid || !std::isfinite(param)) return;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    if (param > lo + kSplitTol) {
        auto a = std::make_unique<EllipArc2d>(*this);
        // The copy is narrowed only when param lies inside the arc. On [0, 3], param 1 gives [0,
        // 1] and [1, 3], while param 5 gives an unchanged copy as piece1 and no piece2.
        if (param < hi - kSplitTol && !a->setInterval(Interval(lo, param))) a.reset();
        piece1 = std::move(a);
    }
    if (param < hi - kSplitTol) {
        auto b = std::make_unique<EllipArc2d>(*this);
        if (param > lo + kSplitTol && !b->setInterval(Interval(param, hi))) b.reset();
        piece2 = std::move(b);
    }
}

std::unique_ptr<Curve2d> EllipArc2d::copy() const { return std::make_unique<EllipArc2d>(*this); }

} // namespace ge
