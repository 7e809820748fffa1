/*
 * Keeps a space spline as plain fields for the accessors and as an OpenCASCADE basis curve in
 * m_impl for evaluation, measuring and cutting. build normalizes the caller's data, creates the
 * basis and has adoptBasis copy the resulting degree, knots, poles and weights back, so the fields
 * describe the curve really used. Queries check m_valid and then work on a view of m_impl
 * restricted to m_interval. A change of basis has to be followed by adoptBasis, the new interval
 * and rebuildNurbsWork, since each step uses the result of the one before.
 */
#include "ge/NurbCurve3d.h"

#include "ge/detail/OcctCurve3d.h"
#include "ge/detail/OcctCurves.h"

#include <cmath>

namespace ge {

namespace {
// Split parameters within this distance of an end, in plain parameter units, produce a whole copy
// instead of a tiny piece.
constexpr double kSplitTol = 1e-12;
} // namespace

// The member initializers in the header already give an invalid curve with no data.
NurbCurve3d::NurbCurve3d() = default;

// The initializer list stores the input as given; build relies on m_degree and m_periodic being
// set, and replaces the stored data only once a basis exists.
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
    // m_valid is still false from its initializer, and the other data stays readable.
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
        // Deep copy: the copy shares no OpenCASCADE object with the original.
        m_impl = detail::deepCopy(*other.m_impl);
    }
}

// Copies first and moves the result in, so an exception during the deep copy changes nothing here.
// The moved m_impl replaces and frees the old one.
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

// Must stay in this file, where OcctCurve3dImpl is a complete type; the header only declares it.
NurbCurve3d::~NurbCurve3d() = default;

// Leaves either a valid curve with m_impl set or an invalid one with m_impl null. Standard_Failure
// is caught here so that bad data does not throw out of a constructor.
void NurbCurve3d::build(const KnotVector& knots, std::vector<Point3d> poles, std::vector<double> weights)
{
    m_valid = false;
    m_impl.reset();
    detail::NurbsData<Point3d> data;
    if (!detail::normalizeNurbs(m_degree, knots, std::move(poles), std::move(weights), m_periodic, data)) return;
    try {
        auto impl = std::make_unique<detail::OcctCurve3dImpl>();
        impl->basis = detail::makeBSpline<detail::Occt3d>(data);
        m_impl = std::move(impl);
        // Carries the caller's knot tolerance over for adoptBasis, which reads it from m_knots.
        m_knots.setTolerance(knots.tolerance());
        if (!adoptBasis()) {
            m_impl.reset();
            return;
        }
        // The parameter range comes from the finished basis, not from the first and last knots
        // given: for unclamped data with p = 2 and knots 0 1 2 3 4 5 it is 2..3.
        m_interval = Interval(m_impl->basis->FirstParameter(), m_impl->basis->LastParameter());
        detail::rebuildNurbsWork(*m_impl, m_interval, detail::knotTolerance(m_knots));
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
}

bool NurbCurve3d::adoptBasis()
{
    detail::NurbsFields<detail::Occt3d> f;
    // The old m_weights decide whether weights are read back, so they must not be cleared
    // beforehand. On failure no field has changed.
    if (!detail::adoptBSpline(*m_impl, !m_weights.empty(), m_knots.tolerance(), f)) return false;
    m_degree = f.degree;
    m_knots = std::move(f.knots);
    m_poles = std::move(f.poles);
    m_weights = std::move(f.weights);
    return true;
}

bool NurbCurve3d::setInterval(const Interval& range)
{
    // The validity test must come first, as m_impl may be null on an invalid curve.
    return m_valid && detail::setNurbsInterval(*m_impl, m_interval, range, detail::knotTolerance(m_knots));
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

// Finds the parameter and then evaluates there, so the point returned and *param belong together.
// When no finite parameter is found, both are NaN.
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

// Call only on a valid curve with lo below hi. It cuts a deep copy, so this curve keeps its basis,
// and the piece is marked as not periodic because it has two ends of its own.
NurbCurve3d NurbCurve3d::pieceBetween(double lo, double hi) const
{
    NurbCurve3d piece(*this);
    piece.m_periodic = false;
    try {
        piece.m_impl->basis = detail::bsplineBetween(*m_impl, lo, hi);
        piece.adoptBasis();
        // Both pieces of a split get the same param value as their shared bound, without rounding
        // from the cut.
        piece.m_interval = Interval(lo, hi);
        detail::rebuildNurbsWork(*piece.m_impl, piece.m_interval, detail::knotTolerance(piece.m_knots));
        return piece;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    // OpenCASCADE could not cut the data: the piece keeps the whole curve and
    // only its interval is narrowed.
    NurbCurve3d whole(*this);
    // Starts again from an untouched copy, since the failed piece may be half changed. If even the
    // narrowing fails, the invalid mark makes getSplitCurves drop the piece.
    if (!whole.setInterval(Interval(lo, hi))) whole.m_valid = false;
    return whole;
}

// Each side is decided on its own. For an interval 2..6, param 3 gives 2..3 and 3..6; param 6 or
// more gives a copy of this curve as piece1 and leaves piece2 null; param 2 or less does the
// opposite.
void NurbCurve3d::getSplitCurves(double param, std::unique_ptr<NurbCurve3d>& piece1,
                                 std::unique_ptr<NurbCurve3d>& piece2) const
{
    piece1.reset();
    piece2.reset();
    // Both outputs are already null here, so a caller does not see pieces from an earlier call.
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
