#pragma once
#ifndef KESTRAVA_GE_INTERNAL
#error "ge/detail headers are private to the ge library (they pull in OpenCASCADE)"
#endif
// Internal to platform/ge (pulls in OpenCASCADE headers; refused outside it):
// the life of the OpenCASCADE curve behind an elliptical arc or a NURBS
// curve, written once for the plane and the space classes (T is Occt2d or
// Occt3d): building it, copying it, and cutting its working piece to an
// interval. The public classes keep their data and delegate here.
#include "ge/KnotVector.h"
#include "ge/detail/NurbsData.h"
#include "ge/detail/OcctOps.h"

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ge::detail {

// A copy that shares no OpenCASCADE object with the original (a work curve
// that is the basis itself stays so).
template <class T>
std::unique_ptr<OcctCurveImpl<T>> deepCopy(const OcctCurveImpl<T>& impl)
{
    using Handle = opencascade::handle<typename T::Curve>;
    auto copy = std::make_unique<OcctCurveImpl<T>>(impl);
    copy->basis = Handle::DownCast(impl.basis->Copy());
    copy->work = impl.work == impl.basis ? copy->basis : Handle::DownCast(impl.work->Copy());
    return copy;
}

// --- Elliptical arcs ---

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The interval of an arc from start to end: an end not above the start is
// raised by 2 pi (an end several turns below names the direction start +
// (end - start) mod 2 pi, as a circular arc takes it) and an arc longer than
// 2 pi is cut to 2 pi. False when the angles are too large to tell apart.
inline bool ellipseAngles(double start, double& end)
{
    if (end <= start) {
        end += kTwoPi;
        if (end <= start) end = start + kTwoPi + std::fmod(end - start, kTwoPi);
    }
    if (end - start > kTwoPi) end = start + kTwoPi;
    return end > start;
}

// Keeps the trims where we put them: by default OpenCASCADE would move them
// into the first period.
template <class T>
void rebuildEllipseWork(OcctCurveImpl<T>& impl, const Interval& range)
{
    impl.work = new typename T::Trimmed(impl.basis, range.lowerBound() + impl.shift, range.upperBound() + impl.shift,
                                        Standard_True, Standard_False);
}

// The ellipse about c with radius a along the unit axis x and b along the
// unit axis y, parameter the eccentric angle from x towards y. OpenCASCADE
// wants the first radius to be the larger one: for a < b its x axis is our
// y axis and its y axis minus our x axis (the same turning sense), a quarter
// turn behind our angle. Throws what OpenCASCADE throws.
template <class T>
std::unique_ptr<OcctCurveImpl<T>> makeEllipse(const typename T::Point& c, const typename T::Vector& x,
                                              const typename T::Vector& y, double a, double b, const Interval& range)
{
    auto impl = std::make_unique<OcctCurveImpl<T>>();
    impl->period = kTwoPi;
    impl->clampLength = false;
    if (a >= b) {
        impl->basis = T::ellipse(c, x, y, a, b);
    } else {
        impl->basis = T::ellipse(c, y, -x, b, a);
        impl->shift = -0.5 * std::numbers::pi;
    }
    rebuildEllipseWork(*impl, range);
    return impl;
}

// Any finite interval up to 2 pi long; on failure nothing changes.
template <class T>
bool setEllipseInterval(OcctCurveImpl<T>& impl, Interval& interval, const Interval& range)
{
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    if (hi - lo > kTwoPi + Interval::kDefaultTol) return false;
    const Interval wanted(lo, std::min(hi, lo + kTwoPi));
    try {
        rebuildEllipseWork(impl, wanted);
        interval = wanted;
        return true;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    rebuildEllipseWork(impl, interval);
    return false;
}

// --- NURBS curves ---

inline double knotTolerance(const KnotVector& k) { return k.tolerance() > 0.0 ? k.tolerance() : KnotVector::kDefaultTol; }

// OpenCASCADE's B-spline of normalised data. Throws what OpenCASCADE throws.
template <class T>
opencascade::handle<typename T::BSpline> makeBSpline(const NurbsData<typename T::Point>& d)
{
    const int n = static_cast<int>(d.poles.size());
    const int k = static_cast<int>(d.knots.size());
    typename T::PoleArray poles(1, n);
    for (int i = 0; i < n; ++i) poles(i + 1) = T::toGp(d.poles[static_cast<size_t>(i)]);
    TColStd_Array1OfReal knots(1, k);
    TColStd_Array1OfInteger mults(1, k);
    for (int i = 0; i < k; ++i) {
        knots(i + 1) = d.knots[static_cast<size_t>(i)];
        mults(i + 1) = d.mults[static_cast<size_t>(i)];
    }
    if (d.weights.empty()) return new typename T::BSpline(poles, knots, mults, d.degree, d.occtPeriodic);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) weights(i + 1) = d.weights[static_cast<size_t>(i)];
    return new typename T::BSpline(poles, weights, knots, mults, d.degree, d.occtPeriodic);
}

// A NURBS curve's data as OpenCASCADE holds it.
template <class T>
struct NurbsFields {
    int degree = 0;
    KnotVector knots;
    std::vector<typename T::Point> poles;
    std::vector<double> weights;
};

// Reads the data back from impl's B-spline (the knots keep tolerance ktol;
// weights only when rational) and sets impl's parameter relation. False
// when the basis is no B-spline.
template <class T>
bool adoptBSpline(OcctCurveImpl<T>& impl, bool rational, double ktol, NurbsFields<T>& out)
{
    const opencascade::handle<typename T::BSpline> c = opencascade::handle<typename T::BSpline>::DownCast(impl.basis);
    if (c.IsNull()) return false;
    NurbsData<typename T::Point> d;
    for (int i = 1; i <= c->NbKnots(); ++i) {
        d.knots.push_back(c->Knot(i));
        d.mults.push_back(c->Multiplicity(i));
    }
    out.poles.clear();
    out.weights.clear();
    for (int i = 1; i <= c->NbPoles(); ++i) {
        out.poles.push_back(T::fromGp(c->Pole(i)));
        if (rational) out.weights.push_back(c->Weight(i));
    }
    out.degree = c->Degree();
    out.knots = KnotVector(d.flatKnots(), ktol);
    impl.period = c->IsPeriodic() ? c->LastParameter() - c->FirstParameter() : 0.0;
    impl.shift = 0.0;
    impl.clampLength = true;
    return true;
}

// The working piece for range: the basis itself when range covers it, else a
// piece of its own, so that OpenCASCADE's algorithms see a plain curve whose
// parameters are ours, even across a periodic seam; a trimmed curve when the
// piece cannot be cut, the basis when not even that works.
template <class T>
void rebuildNurbsWork(OcctCurveImpl<T>& impl, const Interval& range, double ktol)
{
    const auto& basis = impl.basis;
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    if (std::fabs(lo - basis->FirstParameter()) <= ktol && std::fabs(hi - basis->LastParameter()) <= ktol) {
        impl.work = basis;
        return;
    }
    try {
        auto piece = opencascade::handle<typename T::BSpline>::DownCast(basis->Copy());
        if (impl.period > 0.0)
            piece->Segment(lo, hi);
        else
            piece->Segment(std::max(lo, basis->FirstParameter()), std::min(hi, basis->LastParameter()));
        impl.work = piece;
        return;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    try {
        impl.work = new typename T::Trimmed(basis, lo, hi, Standard_True, Standard_False);
    } catch (const Standard_Failure&) {
        impl.work = basis;
    }
}

// Inside the knot range (within ktol); a periodic curve takes any interval
// up to one period long. On failure nothing changes.
template <class T>
bool setNurbsInterval(OcctCurveImpl<T>& impl, Interval& interval, const Interval& range, double ktol)
{
    double lo = range.lowerBound();
    double hi = range.upperBound();
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    if (impl.period > 0.0) {
        if (hi - lo > impl.period + ktol) return false;
        hi = std::min(hi, lo + impl.period);
    } else if (lo < impl.basis->FirstParameter() - ktol || hi > impl.basis->LastParameter() + ktol) {
        return false;
    }
    const Interval wanted(lo, hi);
    try {
        rebuildNurbsWork(impl, wanted, ktol);
        interval = wanted;
        return true;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    impl.work = impl.basis;
    rebuildNurbsWork(impl, interval, ktol);
    return false;
}

// The B-spline of [lo, hi] alone (not periodic). Throws what OpenCASCADE
// throws when it cannot cut the data.
template <class T>
opencascade::handle<typename T::BSpline> bsplineBetween(const OcctCurveImpl<T>& impl, double lo, double hi)
{
    auto c = opencascade::handle<typename T::BSpline>::DownCast(impl.basis->Copy());
    if (impl.period > 0.0)
        c->Segment(lo, hi);
    else
        c->Segment(std::max(lo, c->FirstParameter()), std::min(hi, c->LastParameter()));
    return c;
}

} // namespace ge::detail
