/*
 * Keeps a plane spline in two forms that must agree: plain fields (degree, knots, poles, weights)
 * that the accessors read, and an OpenCASCADE basis curve in m_impl that does the measuring.
 * Constructors send their data through build, which normalizes it, makes the basis and lets
 * adoptBasis read the fields back. Evaluation and measuring go through a view of m_impl limited to
 * m_interval. Code that replaces the basis must then run adoptBasis, set m_interval and call
 * rebuildNurbsWork, in that order. m_valid guards each use of m_impl, which is null on a curve
 * that failed to build.
 */
#include "ge/NurbCurve2d.h"

#include "ge/detail/OcctCurve2d.h"
#include "ge/detail/OcctCurves.h"

#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <cmath>

namespace ge {

namespace {
// Absolute distance in parameter units, not scaled to the interval. On 0..1 a split at 1 - 1e-13
// counts as a split at the end.
constexpr double kSplitTol = 1e-12;
} // namespace

NurbCurve2d::NurbCurve2d() { m_valid = false; }

// The members take the raw data before build runs, because build reads m_degree and m_periodic
// from them and a rejected curve still has to answer the data given.
NurbCurve2d::NurbCurve2d(int degree, const KnotVector& knots, const std::vector<Point2d>& controlPoints,
                         bool isPeriodic)
    : m_degree(degree), m_knots(knots), m_poles(controlPoints), m_periodic(isPeriodic)
{
    build(knots, controlPoints, {});
}

NurbCurve2d::NurbCurve2d(int degree, const KnotVector& knots, const std::vector<Point2d>& controlPoints,
                         const std::vector<double>& weights, bool isPeriodic)
    : m_degree(degree), m_knots(knots), m_poles(controlPoints), m_weights(weights), m_periodic(isPeriodic)
{
    // A rational curve needs its weights: an empty list is not "not rational".
    if (weights.empty()) {
        m_valid = false;
        return;
    }
    build(knots, controlPoints, weights);
}

// m_valid is not a member of this class, so it travels with the Curve2d part.
NurbCurve2d::NurbCurve2d(const NurbCurve2d& other)
    : Curve2d(other),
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

NurbCurve2d& NurbCurve2d::operator=(const NurbCurve2d& other)
{
    // The copy is finished before any member changes, so a deep copy that throws leaves this curve
    // as it was.
    if (this != &other) {
        NurbCurve2d tmp(other);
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

// Defined here because the header only declares OcctCurve2dImpl, and unique_ptr needs the complete
// type to delete it.
NurbCurve2d::~NurbCurve2d() = default;

void NurbCurve2d::build(const KnotVector& knots, std::vector<Point2d> poles, std::vector<double> weights)
{
    m_valid = false;
    m_impl.reset();
    detail::NurbsData<Point2d> data;
    // The fields are still the caller's data at this point, so returning here keeps them readable.
    if (!detail::normalizeNurbs(m_degree, knots, std::move(poles), std::move(weights), m_periodic, data)) return;
    try {
        auto impl = std::make_unique<detail::OcctCurve2dImpl>();
        impl->basis = detail::makeBSpline<detail::Occt2d>(data);
        m_impl = std::move(impl);
        // adoptBasis takes the tolerance from m_knots, so it has to be in place before that call.
        m_knots.setTolerance(knots.tolerance());
        if (!adoptBasis()) {
            m_impl.reset();
            return;
        }
        m_interval = Interval(m_impl->basis->FirstParameter(), m_impl->basis->LastParameter());
        detail::rebuildNurbsWork(*m_impl, m_interval, detail::knotTolerance(m_knots));
        // Set last: an exception in any step above leaves the curve invalid.
        m_valid = true;
    } catch (const Standard_Failure&) {
        m_impl.reset();
    } catch (const std::exception&) {
        m_impl.reset();
    }
}

// Reads into a temporary first, so a failure leaves the fields untouched. Whether the curve is
// rational is taken from the old m_weights, which therefore must still be right when this is
// called.
bool NurbCurve2d::adoptBasis()
{
    detail::NurbsFields<detail::Occt2d> f;
    if (!detail::adoptBSpline(*m_impl, !m_weights.empty(), m_knots.tolerance(), f)) return false;
    m_degree = f.degree;
    m_knots = std::move(f.knots);
    m_poles = std::move(f.poles);
    m_weights = std::move(f.weights);
    return true;
}

bool NurbCurve2d::setInterval(const Interval& range)
{
    return m_valid && detail::setNurbsInterval(*m_impl, m_interval, range, detail::knotTolerance(m_knots));
}

Point2d NurbCurve2d::evalPoint(double param) const
{
    if (!m_valid) return detail::Occt2d::nanPoint();
    return detail::viewPoint(detail::viewOfImpl(*m_impl, m_interval), param);
}

Vector2d NurbCurve2d::evalDerivative(double param) const
{
    if (!m_valid) return detail::Occt2d::nanVector();
    return detail::viewDerivative(detail::viewOfImpl(*m_impl, m_interval), param);
}

double NurbCurve2d::length(double fromParam, double toParam, double tol, Status* status) const
{
    if (!m_valid) return 0.0;
    return detail::viewLength(detail::viewOfImpl(*m_impl, m_interval), fromParam, toParam, tol, status);
}

double NurbCurve2d::paramAtLength(double datumParam, double length, bool forward, double tol,
                              Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewParamAtLength(detail::viewOfImpl(*m_impl, m_interval), datumParam, length, forward, tol, status);
}

// The tolerance is unnamed and has no effect on the result.
double NurbCurve2d::paramOf(const Point2d& p, const Tol&, Status* status) const
{
    if (!m_valid) return detail::kNaN;
    return detail::viewClosestParam(detail::viewOfImpl(*m_impl, m_interval), p, status);
}

// A failed search shows as a NaN parameter, which is also what *param receives; the point is then
// NaN too.
Point2d NurbCurve2d::closestPointTo(const Point2d& p, double* param, const Tol& tol, Status* status) const
{
    const double t = paramOf(p, tol, status);
    if (param) *param = t;
    return std::isfinite(t) ? evalPoint(t) : detail::Occt2d::nanPoint();
}

// Expects a valid curve, since it dereferences m_impl. The copy owns its own m_impl, so swapping
// its basis does not disturb this curve.
NurbCurve2d NurbCurve2d::pieceBetween(double lo, double hi) const
{
    NurbCurve2d piece(*this);
    piece.m_periodic = false;
    try {
        piece.m_impl->basis = detail::bsplineBetween(*m_impl, lo, hi);
        piece.adoptBasis();
        // Uses the bounds asked for rather than those of the cut basis, so two neighbouring pieces
        // share exactly the same split parameter.
        piece.m_interval = Interval(lo, hi);
        detail::rebuildNurbsWork(*piece.m_impl, piece.m_interval, detail::knotTolerance(piece.m_knots));
        return piece;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    // OpenCASCADE could not cut the data: the piece keeps the whole curve and
    // only its interval is narrowed.
    NurbCurve2d whole(*this);
    // An invalid result is how getSplitCurves learns that it must leave this piece null.
    if (!whole.setInterval(Interval(lo, hi))) whole.m_valid = false;
    return whole;
}

// On an interval 0..10, param 4 gives pieces 0..4 and 4..10. Param 10 or 12 gives a full copy as
// piece1 and no piece2; param 0 or -1 gives the reverse. The outputs are cleared first, so an
// invalid curve or a non-finite param leaves both null.
void NurbCurve2d::getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                                 std::unique_ptr<Curve2d>& piece2) const
{
    piece1.reset();
    piece2.reset();
    if (!m_valid || !std::isfinite(param)) return;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    if (param > lo + kSplitTol) {
        auto a = std::make_unique<NurbCurve2d>(param < hi - kSplitTol ? pieceBetween(lo, param) : *this);
        if (a->isValid()) piece1 = std::move(a);
    }
    if (param < hi - kSplitTol) {
        auto b = std::make_unique<NurbCurve2d>(param > lo + kSplitTol ? pieceBetween(param, hi) : *this);
        if (b->isValid()) piece2 = std::move(b);
    }
}

std::unique_ptr<Curve2d> NurbCurve2d::copy() const { return std::make_unique<NurbCurve2d>(*this); }

// No tolerance is applied: knots, weights and interval bounds must match exactly. Two invalid
// curves holding the same data and interval compare equal.
bool NurbCurve2d::isEqualTo(const NurbCurve2d& other) const
{
    return m_valid == other.m_valid && m_degree == other.m_degree && m_periodic == other.m_periodic &&
           m_knots.values() == other.m_knots.values() && m_poles == other.m_poles && m_weights == other.m_weights &&
           m_interval.lowerBound() == other.m_interval.lowerBound() &&
           m_interval.upperBound() == other.m_interval.upperBound();
}

bool NurbCurve2d::makeClosed()
{
    if (!m_valid) return false;
    try {
        Handle(Geom2d_BSplineCurve) c = Handle(Geom2d_BSplineCurve)::DownCast(m_impl->basis);
        // A periodic basis closes on itself, so there is no gap to measure.
        if (c->IsPeriodic()) return true;
        // The ends are those of the whole basis, not of m_interval, so a closed curve narrowed to
        // a part still counts as closed and keeps its narrowed interval.
        const double first = c->FirstParameter();
        const double last = c->LastParameter();
        const gp_Pnt2d s = c->Value(first);
        const gp_Pnt2d e = c->Value(last);
        double scale = 0.0;
        for (const Point2d& p : m_poles) scale = std::max(scale, detail::maxAbsCoord(p));
        const double gap = s.Distance(e);
        // The limit grows with the largest pole coordinate: 1000 gives about 1e-6, while the added
        // 1 keeps it at 1e-9 or more near the origin.
        if (gap <= 1e-9 * (1.0 + scale)) return true;

        // Clamp both ends first, so that the curve ends on its last pole.
        Handle(Geom2d_BSplineCurve) w = Handle(Geom2d_BSplineCurve)::DownCast(c->Copy());
        // Segment changes the curve in place, which is why it runs on a copy.
        w->Segment(first, last);
        const int p = w->Degree();
        // With p + 1 equal knots at each end the first and last poles are the end points, which
        // the joining below relies on.
        if (w->Multiplicity(1) != p + 1 || w->Multiplicity(w->NbKnots()) != p + 1) return false;

        detail::View2d whole = detail::viewOfImpl(*m_impl, Interval(first, last));
        // Measures on the full basis, because the work curve was built for m_interval and may
        // cover less.
        whole.workRef = whole.basisRef;
        const double total = detail::viewLength(whole, first, last, 1e-9 * (1.0 + scale));
        const double ktol = detail::knotTolerance(m_knots);
        // The closing piece gets as much parameter per length as the curve has.
        double span = total > 0.0 ? (last - first) * gap / total : last - first;
        // For a range 0..5, length 10 and gap 2 the span is 5 * 2 / 10 = 1, so the new range is
        // 0..6. The lower limit keeps the new end knot clear of the knot tolerance; the negated
        // test also catches NaN.
        if (!(span > 10.0 * ktol)) span = 10.0 * ktol;

        const int n = w->NbPoles();
        const int k = w->NbKnots();
        const bool rational = !m_weights.empty();
        TColgp_Array1OfPnt2d poles(1, n + p);
        TColStd_Array1OfReal weights(1, n + p);
        for (int i = 1; i <= n; ++i) {
            poles(i) = w->Pole(i);
            weights(i) = rational ? w->Weight(i) : 1.0;
        }
        const gp_Pnt2d endPole = w->Pole(n);
        const gp_Pnt2d startPole = w->Pole(1);
        // Adds p poles evenly along the straight line, the last on the start pole. For p = 3 they
        // lie at 1/3, 2/3 and 1 of the way.
        for (int i = 1; i <= p; ++i) {
            const double f = static_cast<double>(i) / p;
            poles(n + i) = gp_Pnt2d(endPole.X() + f * (startPole.X() - endPole.X()),
                                    endPole.Y() + f * (startPole.Y() - endPole.Y()));
            // Any positive weight would keep the piece straight, as all its poles lie on one line.
            weights(n + i) = 1.0;
        }
        TColStd_Array1OfReal knots(1, k + 1);
        TColStd_Array1OfInteger mults(1, k + 1);
        for (int i = 1; i <= k; ++i) {
            knots(i) = w->Knot(i);
            mults(i) = w->Multiplicity(i);
        }
        // The old end becomes an inner knot of multiplicity p, where both pieces share the pole
        // endPole. A cubic with 4 poles and multiplicities 4, 4 becomes 4, 3, 4: the sum 11 equals
        // 7 poles + 3 + 1, as a B-spline requires.
        mults(k) = p;
        knots(k + 1) = w->Knot(k) + span;
        mults(k + 1) = p + 1;
        Handle(Geom2d_BSplineCurve) closed =
            rational ? new Geom2d_BSplineCurve(poles, weights, knots, mults, p, Standard_False)
                     : new Geom2d_BSplineCurve(poles, knots, mults, p, Standard_False);
        auto impl = std::make_unique<detail::OcctCurve2dImpl>();
        impl->basis = closed;
        // adoptBasis reads m_impl, so the new curve has to be installed first. The old one is kept
        // because putting it back is all it takes to undo a failed adoption.
        std::unique_ptr<detail::OcctCurve2dImpl> old = std::move(m_impl);
        m_impl = std::move(impl);
        if (!adoptBasis()) {
            m_impl = std::move(old);
            return false;
        }
        m_interval = Interval(closed->FirstParameter(), closed->LastParameter());
        detail::rebuildNurbsWork(*m_impl, m_interval, detail::knotTolerance(m_knots));
        return true;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    return false;
}

} // namespace ge
