#pragma once
#ifndef KESTRAVA_GE_INTERNAL
#error "ge/detail headers are private to the ge library (they pull in OpenCASCADE)"
#endif
// Internal to platform/ge (pulls in OpenCASCADE headers; refused outside it).
// The measuring operations that elliptical arcs and NURBS curves, plane and
// space alike, hand to OpenCASCADE: evaluation,
// length, parameter at a length, nearest point. Each curve keeps its own
// parameter interval; OpenCASCADE sees the parameter u = scale * t + shift of
// ours t, and every parameter that comes back is mapped into our interval
// (periodic curves: OpenCASCADE moves parameters into its first period).
#include "ge/Interval.h"
#include "ge/Point2d.h"
#include "ge/Point3d.h"
#include "ge/Status.h"

#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax22d.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

namespace ge::detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Marks a status (when given) failed; a status is never set back to Ok here,
// so one status can gather every call of a larger operation.
inline void markFailed(Status* status)
{
    if (status) *status = Status::Failed;
}

// The test seam behind seam::ScopedLibraryFailure: the number of live scopes.
inline std::atomic<int> g_libraryFailures{0};

// Called first inside every guarded OpenCASCADE call: throws as a refused
// input would while a test asks for library failures.
inline void libraryCall()
{
    if (g_libraryFailures.load(std::memory_order_relaxed) > 0) throw Standard_Failure("library failure (test)");
}

// A length or point tolerance that OpenCASCADE can work with.
inline double usableTol(double tol)
{
    if (!std::isfinite(tol) || !(tol > 0.0)) return 1e-10;
    return std::max(tol, 1e-14);
}

struct Occt2d {
    using Curve = Geom2d_Curve;
    using BSpline = Geom2d_BSplineCurve;
    using Trimmed = Geom2d_TrimmedCurve;
    using PoleArray = TColgp_Array1OfPnt2d;
    using Adaptor = Geom2dAdaptor_Curve;
    using Projector = Geom2dAPI_ProjectPointOnCurve;
    using Point = Point2d;
    using Vector = Vector2d;
    using GpPnt = gp_Pnt2d;
    using GpVec = gp_Vec2d;
    static gp_Pnt2d toGp(const Point2d& p) { return gp_Pnt2d(p.x, p.y); }
    static Point2d fromGp(const gp_Pnt2d& p) { return Point2d(p.X(), p.Y()); }
    static Vector2d fromGp(const gp_Vec2d& v) { return Vector2d(v.X(), v.Y()); }
    static Point2d nanPoint() { return Point2d(kNaN, kNaN); }
    static Vector2d nanVector() { return Vector2d(kNaN, kNaN); }
    // The ellipse about c with radius r1 along the unit x and r2 along the
    // unit y (r1 >= r2), turning from x towards y.
    static opencascade::handle<Curve> ellipse(const Point2d& c, const Vector2d& x, const Vector2d& y, double r1,
                                              double r2)
    {
        return new Geom2d_Ellipse(gp_Ax22d(toGp(c), gp_Dir2d(x.x, x.y), gp_Dir2d(y.x, y.y)), r1, r2);
    }
};

struct Occt3d {
    using Curve = Geom_Curve;
    using BSpline = Geom_BSplineCurve;
    using Trimmed = Geom_TrimmedCurve;
    using PoleArray = TColgp_Array1OfPnt;
    using Adaptor = GeomAdaptor_Curve;
    using Projector = GeomAPI_ProjectPointOnCurve;
    using Point = Point3d;
    using Vector = Vector3d;
    using GpPnt = gp_Pnt;
    using GpVec = gp_Vec;
    static gp_Pnt toGp(const Point3d& p) { return gp_Pnt(p.x, p.y, p.z); }
    static Point3d fromGp(const gp_Pnt& p) { return Point3d(p.X(), p.Y(), p.Z()); }
    static Vector3d fromGp(const gp_Vec& v) { return Vector3d(v.X(), v.Y(), v.Z()); }
    static Point3d nanPoint() { return Point3d(kNaN, kNaN, kNaN); }
    static Vector3d nanVector() { return Vector3d(kNaN, kNaN, kNaN); }
    static opencascade::handle<Curve> ellipse(const Point3d& c, const Vector3d& x, const Vector3d& y, double r1,
                                              double r2)
    {
        const Vector3d n = x.crossProduct(y);
        return new Geom_Ellipse(gp_Ax2(toGp(c), gp_Dir(n.x, n.y, n.z), gp_Dir(x.x, x.y, x.z)), r1, r2);
    }
};

// What an elliptical arc or a NURBS curve keeps, plane and space alike: the
// whole OpenCASCADE curve, the piece of it that covers the interval, and how
// its parameter relates to ours (u = t + shift).
template <class T>
struct OcctCurveImpl {
    opencascade::handle<typename T::Curve> basis;
    opencascade::handle<typename T::Curve> work;
    double shift = 0.0;
    double period = 0.0;     // 0 when not periodic
    bool clampLength = true; // length() clamps its parameters to the interval
};

// One curve as OpenCASCADE sees it. It borrows the curve's handles (no
// reference counting per evaluation): the owner of the handles must outlive
// the view.
template <class T>
struct View {
    using Handle = opencascade::handle<typename T::Curve>;
    const Handle* basisRef = nullptr; // whole curve
    const Handle* workRef = nullptr;  // restricted to [lo, hi], same parameter
    double scale = 1.0;
    double shift = 0.0;
    double period = 0.0;     // in our parameter; 0 when not periodic
    double lo = 0.0;
    double hi = 0.0;
    bool clampLength = true; // length() clamps its parameters to [lo, hi]

    const Handle& basis() const { return *basisRef; }
    const Handle& work() const { return *workRef; }
    bool isNull() const { return !basisRef || !workRef || basisRef->IsNull() || workRef->IsNull(); }

    double toOcct(double t) const { return scale * t + shift; }
    // Our parameter of u, moved by whole periods and clamped into [lo, hi].
    double toOurs(double u) const
    {
        double t = (u - shift) / scale;
        if (!std::isfinite(t)) return lo;
        if (period > 0.0) {
            const double slack = 1e-9 * std::max(1.0, period);
            if (t < lo - slack || t > hi + slack) {
                t -= std::floor((t - lo) / period) * period;
                // Of t and t - period, the one nearer the interval.
                if (t > hi && (t - period) > lo - (t - hi)) t -= period;
            }
        }
        return std::clamp(t, lo, hi);
    }
    // Our parameter of u, moved by whole periods into [lo, hi]; false when it
    // lies outside (more than a hair) even so.
    bool toOursInside(double u, double& t) const
    {
        t = (u - shift) / scale;
        if (!std::isfinite(t)) return false;
        const double slack = 1e-9 * std::max({1.0, hi - lo, period});
        if (period > 0.0) t -= std::floor((t - (lo - slack)) / period) * period;
        if (t < lo - slack || t > hi + slack) return false;
        t = std::clamp(t, lo, hi);
        return true;
    }
    // The curve OpenCASCADE's extrema should run on, with its range: for a
    // periodic curve the whole curve over its own first period (OpenCASCADE's
    // analytic extrema miss solutions when the range lies elsewhere), to be
    // filtered through toOursInside(); else the work curve over the interval.
    const Handle& extremaCurve(double& u0, double& u1) const
    {
        if (period > 0.0) {
            u0 = basis()->FirstParameter();
            u1 = basis()->LastParameter();
            if (!(u1 > u0) || u1 - u0 > 1e100) {
                u0 = 0.0;
                u1 = scale * period;
            }
            return basis();
        }
        u0 = toOcct(lo);
        u1 = toOcct(hi);
        return work();
    }
};

// The point at our parameter t. NaN for a null view or a t that is not
// finite; NaN and a failed status when OpenCASCADE throws.
// The view of an elliptical arc's or a NURBS curve's own data over range. It
// borrows impl's handles: impl must outlive the view.
template <class T>
View<T> viewOfImpl(const OcctCurveImpl<T>& impl, const Interval& range)
{
    View<T> v;
    v.basisRef = &impl.basis;
    v.workRef = &impl.work;
    v.shift = impl.shift;
    v.period = impl.period;
    v.lo = range.lowerBound();
    v.hi = range.upperBound();
    v.clampLength = impl.clampLength;
    return v;
}

template <class T>
typename T::Point viewPoint(const View<T>& v, double t, Status* status = nullptr)
{
    if (v.isNull() || !std::isfinite(t)) return T::nanPoint();
    try {
        libraryCall();
        return T::fromGp(v.basis()->Value(v.toOcct(t)));
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    markFailed(status);
    return T::nanPoint();
}

// Our parameter of the point p that OpenCASCADE found at u on the whole
// periodic curve (not just on [lo, hi]): u is moved by whole periods into
// [lo, lo + period). Beyond hi (or a hair below lo) p still belongs to the
// interval when it lies within eps of one of its end points, and then takes
// that end's parameter. False when p is off the interval.
template <class T>
bool viewParamOnWhole(const View<T>& v, double u, const typename T::Point& p, double eps, double& t,
                      Status* status = nullptr)
{
    t = (u - v.shift) / v.scale;
    if (!std::isfinite(t)) return false;
    if (v.period > 0.0) t -= std::floor((t - v.lo) / v.period) * v.period;
    if (t >= v.lo && t <= v.hi) return true;
    const double dLo = viewPoint(v, v.lo, status).distanceTo(p);
    const double dHi = viewPoint(v, v.hi, status).distanceTo(p);
    if (!(std::min(dLo, dHi) <= eps)) return false;
    t = dLo <= dHi ? v.lo : v.hi;
    return true;
}

// The first derivative at t, as viewPoint.
template <class T>
typename T::Vector viewDerivative(const View<T>& v, double t, Status* status = nullptr)
{
    if (v.isNull() || !std::isfinite(t)) return T::nanVector();
    try {
        libraryCall();
        return T::fromGp(v.basis()->DN(v.toOcct(t), 1)) * v.scale;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    markFailed(status);
    return T::nanVector();
}

// Length between two of our parameters (either order). 0 for a null view or
// parameters that are not finite; 0 and a failed status when OpenCASCADE
// throws or answers a length that is not finite.
template <class T>
double viewLength(const View<T>& v, double t1, double t2, double tol, Status* status = nullptr)
{
    if (v.isNull() || !std::isfinite(t1) || !std::isfinite(t2)) return 0.0;
    if (t1 > t2) std::swap(t1, t2);
    if (v.clampLength) {
        t1 = std::clamp(t1, v.lo, v.hi);
        t2 = std::clamp(t2, v.lo, v.hi);
    }
    if (t1 == t2) return 0.0;
    try {
        libraryCall();
        typename T::Adaptor adaptor(v.clampLength ? v.work() : v.basis());
        const double len = GCPnts_AbscissaPoint::Length(adaptor, v.toOcct(t1), v.toOcct(t2), usableTol(tol));
        if (std::isfinite(len)) return std::fabs(len);
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    markFailed(status);
    return 0.0;
}

// Our parameter reached by walking length from datum (forward: towards hi),
// clamped to [lo, hi]. NaN when the inputs are not finite. When OpenCASCADE's
// own walk fails, a bisection on the length stands in; the status fails only
// when the lengths themselves cannot be measured.
template <class T>
double viewParamAtLength(const View<T>& v, double datum, double length, bool forward, double tol,
                         Status* status = nullptr)
{
    if (v.isNull() || !std::isfinite(datum) || !std::isfinite(length)) return kNaN;
    datum = std::clamp(datum, v.lo, v.hi);
    const double s = forward ? length : -length;
    if (s == 0.0) return datum;
    Status measured = Status::Ok;
    const double room =
        s > 0.0 ? viewLength(v, datum, v.hi, tol, &measured) : viewLength(v, v.lo, datum, tol, &measured);
    if (measured == Status::Failed) {
        markFailed(status);
        return kNaN;
    }
    if (std::fabs(s) >= room) return s > 0.0 ? v.hi : v.lo;
    try {
        libraryCall();
        typename T::Adaptor adaptor(v.work());
        GCPnts_AbscissaPoint ap(usableTol(tol) * 1e-3, adaptor, s, v.toOcct(datum));
        if (ap.IsDone()) {
            const double u = ap.Parameter();
            const double t = std::clamp((u - v.shift) / v.scale, v.lo, v.hi);
            if (std::isfinite(t)) return t;
        }
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    // Fallback: bisection on the length, capped.
    double a = s > 0.0 ? datum : v.lo;
    double b = s > 0.0 ? v.hi : datum;
    for (int i = 0; i < 200 && b - a > 1e-15 * std::max(1.0, std::fabs(b)); ++i) {
        const double mid = 0.5 * (a + b);
        const double walked =
            s > 0.0 ? viewLength(v, datum, mid, tol, &measured) : viewLength(v, mid, datum, tol, &measured);
        if (measured == Status::Failed) {
            markFailed(status);
            return kNaN;
        }
        const bool beyond = walked > std::fabs(s);
        if ((s > 0.0) == beyond) b = mid; else a = mid;
    }
    return 0.5 * (a + b);
}

// Parameter (ours) of the point of [lo, hi] nearest to p; the ends take part.
// NaN when p is not finite. When OpenCASCADE's projection throws, the status
// fails (the answer is then no better than the nearer end).
template <class T>
double viewClosestParam(const View<T>& v, const typename T::Point& p, Status* status = nullptr)
{
    if (v.isNull() || !p.isFinite()) return kNaN;
    double bestT = kNaN;
    double bestD = std::numeric_limits<double>::infinity();
    auto consider = [&](double t, double d) {
        if (std::isfinite(d) && d < bestD) {
            bestD = d;
            bestT = t;
        }
    };
    consider(v.lo, viewPoint(v, v.lo, status).distanceTo(p));
    consider(v.hi, viewPoint(v, v.hi, status).distanceTo(p));
    try {
        libraryCall();
        double u0 = 0.0, u1 = 0.0;
        const auto& curve = v.extremaCurve(u0, u1);
        typename T::Projector proj(T::toGp(p), curve, u0, u1);
        for (int i = 1; i <= proj.NbPoints(); ++i) {
            double t = 0.0;
            if (v.toOursInside(proj.Parameter(i), t)) consider(t, proj.Distance(i));
        }
    } catch (const Standard_Failure&) {
        markFailed(status);
    } catch (const std::exception&) {
        markFailed(status);
    }
    if (!std::isfinite(bestT)) return bestT;
    // OpenCASCADE's projection is fixed only to its own parametric tolerance
    // (about 1e-8 near an ellipse's vertex); a few Newton steps on
    // (C(u) - p) . C'(u) = 0 bring the foot to full precision.
    try {
        libraryCall();
        const typename T::GpPnt target = T::toGp(p);
        double u = v.toOcct(bestT);
        const double ulo = std::min(v.toOcct(v.lo), v.toOcct(v.hi));
        const double uhi = std::max(v.toOcct(v.lo), v.toOcct(v.hi));
        for (int i = 0; i < 8; ++i) {
            typename T::GpPnt c;
            typename T::GpVec d1, d2;
            v.basis()->D2(u, c, d1, d2);
            const typename T::GpVec off(target, c);
            const double f = off.Dot(d1);
            const double df = d1.Dot(d1) + off.Dot(d2);
            if (!(df > 0.0) || !std::isfinite(f)) break;
            const double next = std::clamp(u - f / df, ulo, uhi);
            const double t = std::clamp((next - v.shift) / v.scale, v.lo, v.hi);
            const double d = viewPoint(v, t, status).distanceTo(p);
            if (!(d <= bestD)) break;
            bestD = d;
            bestT = t;
            if (next == u) break;
            u = next;
        }
    } catch (const Standard_Failure&) {
        markFailed(status);
    } catch (const std::exception&) {
        markFailed(status);
    }
    return bestT;
}

} // namespace ge::detail
