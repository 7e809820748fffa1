#include "ge/EllipArc3d.h"

#include "ge/detail/OcctCurve3d.h"

#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

namespace ge {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHalfPi = 0.5 * std::numbers::pi;
constexpr double kSplitTol = 1e-12;

bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
gp_Dir dir(const Vector3d& v) { return gp_Dir(v.x, v.y, v.z); }
} // namespace

EllipArc3d::EllipArc3d()
{
    set(Point3d::kOrigin, Vector3d::kXAxis, Vector3d::kYAxis, 1.0, 1.0, 0.0, kTwoPi);
}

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
    if (other.m_impl) {
        m_impl = std::make_unique<detail::OcctCurve3dImpl>(*other.m_impl);
        m_impl->basis = Handle(Geom_Curve)::DownCast(other.m_impl->basis->Copy());
        rebuildWork();
    }
}

EllipArc3d& EllipArc3d::operator=(const EllipArc3d& other)
{
    if (this != &other) {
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

EllipArc3d::~EllipArc3d() = default;

bool EllipArc3d::set(const Point3d& center, const Vector3d& majorAxis, const Vector3d& minorAxis,
                     double majorRadius, double minorRadius, double startAng, double endAng)
{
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
    if (!(majorLen > 0.0) || !(minorLen > 0.0) || !std::isfinite(majorLen) || !std::isfinite(minorLen)) return false;
    const Vector3d x = majorAxis / majorLen;
    Vector3d n = x.crossProduct(minorAxis / minorLen);
    const double nLen = n.length();
    if (!(nLen > 1e-12)) return false; // parallel axes span no plane
    n = n / nLen;
    const Vector3d y = n.crossProduct(x);

    if (endAng <= startAng) {
        endAng += kTwoPi;
        // An end several turns below the start names the direction
        // start + (end - start) mod 2 pi, as a circular arc takes it.
        if (endAng <= startAng) endAng = startAng + kTwoPi + std::fmod(endAng - startAng, kTwoPi);
    }
    if (endAng - startAng > kTwoPi) endAng = startAng + kTwoPi;
    if (!(endAng > startAng)) return false; // angles too large to tell apart

    try {
        auto impl = std::make_unique<detail::OcctCurve3dImpl>();
        impl->period = kTwoPi;
        impl->clampLength = false;
        const gp_Pnt c(center.x, center.y, center.z);
        if (majorRadius >= minorRadius) {
            impl->basis = new Geom_Ellipse(gp_Ax2(c, dir(n), dir(x)), majorRadius, minorRadius);
        } else {
            // OpenCASCADE wants the larger radius first: its x axis is our
            // minor axis (its y axis then is minus our major one), a quarter
            // turn behind our angle.
            impl->basis = new Geom_Ellipse(gp_Ax2(c, dir(n), dir(y)), minorRadius, majorRadius);
            impl->shift = -kHalfPi;
        }
        m_impl = std::move(impl);
        m_majorAxis = x;
        m_minorAxis = y;
        m_normal = n;
        m_interval = Interval(startAng, endAng);
        rebuildWork();
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
    return m_valid;
}

void EllipArc3d::rebuildWork()
{
    // Keep the trims where we put them, not moved into the first period.
    m_impl->work = new Geom_TrimmedCurve(m_impl->basis, m_interval.lowerBound() + m_impl->shift,
                                         m_interval.upperBound() + m_impl->shift, Standard_True, Standard_False);
}

bool EllipArc3d::setInterval(const Interval& range)
{
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    if (!m_valid || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    if (hi - lo > kTwoPi + Interval::kDefaultTol) return false;
    const Interval old = m_interval;
    m_interval = Interval(lo, std::min(hi, lo + kTwoPi));
    try {
        rebuildWork();
        return true;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    m_interval = old;
    rebuildWork();
    return false;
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
    if (param) *param = t;
    return std::isfinite(t) ? evalPoint(t) : detail::Occt3d::nanPoint();
}

bool EllipArc3d::isClosed(const Tol& tol) const
{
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
    if (param > lo + kSplitTol) {
        auto a = std::make_unique<EllipArc3d>(*this);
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
