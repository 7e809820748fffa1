#include "ge/NurbCurve3d.h"

#include "ge/detail/NurbsData.h"
#include "ge/detail/OcctCurve3d.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>

namespace ge {

namespace {
constexpr double kSplitTol = 1e-12;

Handle(Geom_BSplineCurve) makeBSpline(const detail::NurbsData<Point3d>& d)
{
    const int n = static_cast<int>(d.poles.size());
    const int k = static_cast<int>(d.knots.size());
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; ++i) {
        const Point3d& p = d.poles[static_cast<size_t>(i)];
        poles(i + 1) = gp_Pnt(p.x, p.y, p.z);
    }
    TColStd_Array1OfReal knots(1, k);
    TColStd_Array1OfInteger mults(1, k);
    for (int i = 0; i < k; ++i) {
        knots(i + 1) = d.knots[static_cast<size_t>(i)];
        mults(i + 1) = d.mults[static_cast<size_t>(i)];
    }
    if (d.weights.empty()) return new Geom_BSplineCurve(poles, knots, mults, d.degree, d.occtPeriodic);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) weights(i + 1) = d.weights[static_cast<size_t>(i)];
    return new Geom_BSplineCurve(poles, weights, knots, mults, d.degree, d.occtPeriodic);
}

double knotTol(const KnotVector& k) { return k.tolerance() > 0.0 ? k.tolerance() : KnotVector::kDefaultTol; }
} // namespace

NurbCurve3d::NurbCurve3d() = default;

NurbCurve3d::NurbCurve3d(int degree, const KnotVector& knots, const std::vector<Point3d>& controlPoints,
                         bool isPeriodic)
    : m_degree(degree), m_knots(knots), m_poles(controlPoints), m_periodic(isPeriodic)
{
    build(knots, controlPoints, {});
}

NurbCurve3d::NurbCurve3d(int degree, const KnotVector& knots, const std::vector<Point3d>& controlPoints,
                         const std::vector<double>& weights, bool isPeriodic)
    : m_degree(degree), m_knots(knots), m_poles(controlPoints), m_weights(weights), m_periodic(isPeriodic)
{
    if (weights.empty()) return; // a rational curve needs its weights
    build(knots, controlPoints, weights);
}

NurbCurve3d::NurbCurve3d(const NurbCurve3d& other)
    : m_valid(other.m_valid),
      m_degree(other.m_degree),
      m_knots(other.m_knots),
      m_poles(other.m_poles),
      m_weights(other.m_weights),
      m_periodic(other.m_periodic),
      m_interval(other.m_interval)
{
    if (other.m_impl) {
        m_impl = std::make_unique<detail::OcctCurve3dImpl>(*other.m_impl);
        m_impl->basis = Handle(Geom_Curve)::DownCast(other.m_impl->basis->Copy());
        if (other.m_impl->work == other.m_impl->basis)
            m_impl->work = m_impl->basis;
        else
            m_impl->work = Handle(Geom_Curve)::DownCast(other.m_impl->work->Copy());
    }
}

NurbCurve3d& NurbCurve3d::operator=(const NurbCurve3d& other)
{
    if (this != &other) {
        NurbCurve3d tmp(other);
        m_valid = tmp.m_valid;
        m_degree = tmp.m_degree;
        m_knots = std::move(tmp.m_knots);
        m_poles = std::move(tmp.m_poles);
        m_weights = std::move(tmp.m_weights);
        m_periodic = tmp.m_periodic;
        m_interval = tmp.m_interval;
        m_impl = std::move(tmp.m_impl);
    }
    return *this;
}

NurbCurve3d::~NurbCurve3d() = default;

void NurbCurve3d::build(const KnotVector& knots, std::vector<Point3d> poles, std::vector<double> weights)
{
    m_valid = false;
    m_impl.reset();
    detail::NurbsData<Point3d> data;
    if (!detail::normalizeNurbs(m_degree, knots, std::move(poles), std::move(weights), m_periodic, data)) return;
    try {
        auto impl = std::make_unique<detail::OcctCurve3dImpl>();
        impl->basis = makeBSpline(data);
        m_impl = std::move(impl);
        if (!adoptBasis()) {
            m_impl.reset();
            return;
        }
        m_interval = Interval(m_impl->basis->FirstParameter(), m_impl->basis->LastParameter());
        rebuildWork();
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
}

bool NurbCurve3d::adoptBasis()
{
    Handle(Geom_BSplineCurve) c = Handle(Geom_BSplineCurve)::DownCast(m_impl->basis);
    if (c.IsNull()) return false;
    const bool rational = !m_weights.empty();
    detail::NurbsData<Point3d> d;
    for (int i = 1; i <= c->NbKnots(); ++i) {
        d.knots.push_back(c->Knot(i));
        d.mults.push_back(c->Multiplicity(i));
    }
    std::vector<Point3d> poles;
    std::vector<double> weights;
    for (int i = 1; i <= c->NbPoles(); ++i) {
        const gp_Pnt& p = c->Pole(i);
        poles.emplace_back(p.X(), p.Y(), p.Z());
        if (rational) weights.push_back(c->Weight(i));
    }
    m_degree = c->Degree();
    m_knots = KnotVector(d.flatKnots(), m_knots.tolerance());
    m_poles = std::move(poles);
    m_weights = std::move(weights);
    m_impl->period = c->IsPeriodic() ? c->LastParameter() - c->FirstParameter() : 0.0;
    m_impl->shift = 0.0;
    m_impl->clampLength = true;
    return true;
}

void NurbCurve3d::rebuildWork()
{
    const Handle(Geom_Curve)& basis = m_impl->basis;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    const double ktol = knotTol(m_knots);
    if (std::fabs(lo - basis->FirstParameter()) <= ktol && std::fabs(hi - basis->LastParameter()) <= ktol) {
        m_impl->work = basis;
        return;
    }
    // A piece of its own for the interval, so that OpenCASCADE sees our
    // parameters even across a periodic seam.
    try {
        Handle(Geom_BSplineCurve) piece = Handle(Geom_BSplineCurve)::DownCast(basis->Copy());
        if (m_impl->period > 0.0)
            piece->Segment(lo, hi);
        else
            piece->Segment(std::max(lo, basis->FirstParameter()), std::min(hi, basis->LastParameter()));
        m_impl->work = piece;
        return;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    try {
        m_impl->work = new Geom_TrimmedCurve(basis, lo, hi, Standard_True, Standard_False);
    } catch (const Standard_Failure&) {
        m_impl->work = basis;
    }
}

bool NurbCurve3d::setInterval(const Interval& range)
{
    double lo = range.lowerBound();
    double hi = range.upperBound();
    if (!m_valid || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    const double ktol = knotTol(m_knots);
    if (m_impl->period > 0.0) {
        if (hi - lo > m_impl->period + ktol) return false;
        hi = std::min(hi, lo + m_impl->period);
    } else if (lo < m_impl->basis->FirstParameter() - ktol || hi > m_impl->basis->LastParameter() + ktol) {
        return false;
    }
    m_interval = Interval(lo, hi);
    rebuildWork();
    return true;
}

Point3d NurbCurve3d::evalPoint(double param) const
{
    if (!m_valid) return detail::Occt3d::nanPoint();
    return detail::viewPoint(detail::viewOfImpl(*m_impl, m_interval), param);
}

Vector3d NurbCurve3d::evalDerivative(double param) const
{
    if (!m_valid) return detail::Occt3d::nanVector();
    return detail::viewDerivative(detail::viewOfImpl(*m_impl, m_interval), param);
}

double NurbCurve3d::length(double fromParam, double toParam, double tol, Status* status) const
{
    if (!m_valid) return 0.0;
    return detail::viewLength(detail::viewOfImpl(*m_impl, m_interval), fromParam, toParam, tol, status);
}

double NurbCurve3d::paramAtLength(double datumParam, double length, bool forward, double tol,
                              Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewParamAtLength(detail::viewOfImpl(*m_impl, m_interval), datumParam, length, forward, tol, status);
}

double NurbCurve3d::paramOf(const Point3d& p, Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewClosestParam(detail::viewOfImpl(*m_impl, m_interval), p, status);
}

Point3d NurbCurve3d::closestPointTo(const Point3d& p, double* param, Status* status) const
{
    const double t = paramOf(p, status);
    if (param) *param = t;
    return std::isfinite(t) ? evalPoint(t) : detail::Occt3d::nanPoint();
}

bool NurbCurve3d::isClosed(const Tol& tol) const
{
    return m_valid && startPoint().isEqualTo(endPoint(), tol);
}

NurbCurve3d NurbCurve3d::pieceBetween(double lo, double hi) const
{
    NurbCurve3d piece(*this);
    piece.m_periodic = false;
    try {
        Handle(Geom_BSplineCurve) c = Handle(Geom_BSplineCurve)::DownCast(m_impl->basis->Copy());
        if (m_impl->period > 0.0)
            c->Segment(lo, hi);
        else
            c->Segment(std::max(lo, c->FirstParameter()), std::min(hi, c->LastParameter()));
        piece.m_impl->basis = c;
        piece.adoptBasis();
        piece.m_interval = Interval(lo, hi);
        piece.rebuildWork();
        return piece;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    // OpenCASCADE could not cut the data: the piece keeps the whole curve.
    NurbCurve3d whole(*this);
    if (!whole.setInterval(Interval(lo, hi))) whole.m_valid = false;
    return whole;
}

void NurbCurve3d::getSplitCurves(double param, std::unique_ptr<NurbCurve3d>& piece1,
                                 std::unique_ptr<NurbCurve3d>& piece2) const
{
    piece1.reset();
    piece2.reset();
    if (!m_valid || !std::isfinite(param)) return;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    if (param > lo + kSplitTol) {
        auto a = std::make_unique<NurbCurve3d>(param < hi - kSplitTol ? pieceBetween(lo, param) : *this);
        if (a->isValid()) piece1 = std::move(a);
    }
    if (param < hi - kSplitTol) {
        auto b = std::make_unique<NurbCurve3d>(param > lo + kSplitTol ? pieceBetween(param, hi) : *this);
        if (b->isValid()) piece2 = std::move(b);
    }
}

} // namespace ge
