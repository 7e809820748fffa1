/*
 * Holds a spline as degree, control points, knots and optional weights, and answers curve queries
 * from them. The free functions do the B-spline arithmetic: evaluate() reads the stored vectors
 * directly, while splitting goes through Nurbs, whose homogeneous points let rational and plain
 * curves share the same steps. The parameter, derivative, projection and split methods ask
 * isNull() first, because the arithmetic indexes knots and weights without checking sizes. That
 * verdict is cached, so code that changes the data has to drop it.
 */
#include "host/Curves.h"

#include "host/CurveGeom.h"
#include "host/Failures.h"

#include "ge/FitInterpolation.h"

#include <algorithm>
#include <cmath>

namespace host {

HOST_DEFINE_CLASS(Spline, L"AcDbSpline", Curve)

namespace {

struct HPoint { // homogeneous control point (w x, w y, w z, w)
    double x, y, z, w;
};

// Functions taking a Nurbs rely on U.size() == cw.size() + p + 1 and on U not decreasing;
// insertKnot, splitAt, clamped and join each keep that count.
struct Nurbs {
    int p = 3;
    std::vector<HPoint> cw;
    std::vector<double> U;
};

Nurbs toNurbs(int degree, const std::vector<ge::Point3d>& ctrl, const std::vector<double>& knots,
              const std::vector<double>& weights)
{
    Nurbs n;
    n.p = degree;
    n.U = knots;
    n.cw.reserve(ctrl.size());
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
        // No weights at all means weight 1 everywhere; otherwise there must be one per control
        // point, which checkNull() demands.
        const double w = weights.empty() ? 1.0 : weights[i];
        n.cw.push_back({ctrl[i].x * w, ctrl[i].y * w, ctrl[i].z * w, w});
    }
    return n;
}

void fromNurbs(const Nurbs& n, std::vector<ge::Point3d>& ctrl, std::vector<double>& knots, std::vector<double>& weights,
               bool rational)
{
    ctrl.clear();
    weights.clear();
    for (const HPoint& h : n.cw) {
        // The division relies on w > 0: checkNull() demands it of the input, and the blends of
        // knot insertion lie between existing weights, so they stay positive.
        ctrl.emplace_back(h.x / h.w, h.y / h.w, h.z / h.w);
        if (rational) weights.push_back(h.w);
    }
    knots = n.U;
}

// The knot span [U[k], U[k + 1]) that holds u, for control points 0 .. last.
int findSpan(int p, const std::vector<double>& U, int last, double u)
{
    // Spans are half open, so the end of the domain lies in none of them and is given to the last
    // non-empty one. With p = 3, four points and knots 0 0 0 0 1 1 1 1, u = 1 gives span 3.
    if (u >= U[last + 1]) {
        // Last non-empty span.
        int k = last;
        while (k > p && U[k] == U[k + 1]) --k;
        return k;
    }
    // Repeated knots at the start form empty spans; they are stepped over so that the basis is
    // built on one with length.
    if (u <= U[p]) {
        int k = p;
        while (k < last && U[k] == U[k + 1]) ++k;
        return k;
    }
    // Here U[lo] <= u < U[hi] holds and each step keeps it. A u equal to a knot gets the span that
    // begins there: with p = 2, knots 0 0 0 1 2 2 2 and u = 1, mid starts at 3 and stays.
    int lo = p, hi = last + 1;
    int mid = (lo + hi) / 2;
    while (u < U[mid] || u >= U[mid + 1]) {
        if (u < U[mid]) hi = mid;
        else lo = mid;
        mid = (lo + hi) / 2;
    }
    return mid;
}

int findSpan(const Nurbs& n, double u) { return findSpan(n.p, n.U, static_cast<int>(n.cw.size()) - 1, u); }

// Basis functions and their first derivatives at u (span k) into N and dN
// (p + 1 each); scratch holds (p + 1)^2 + 2 (p + 1) values.
void basis(int p, const std::vector<double>& U, int k, double u, double* N, double* dN, double* scratch)
{
    const int w = p + 1;
    // One table serves two purposes: column j, down to the diagonal, holds the degree j functions,
    // and row j left of the diagonal holds the knot differences they were divided by. The
    // derivatives below need both.
    double* ndu = scratch; // ndu[j * w + r]
    double* left = scratch + w * w;
    double* right = left + w;
    std::fill(ndu, ndu + w * w, 0.0);
    left[0] = right[0] = 0.0;
    ndu[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[k + 1 - j];
        right[j] = U[k + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j * w + r] = right[r + 1] + left[j - r];
            // A zero knot difference makes the term zero, the usual B-spline convention for 0/0.
            const double temp = ndu[j * w + r] != 0.0 ? ndu[r * w + j - 1] / ndu[j * w + r] : 0.0;
            ndu[r * w + j] = saved + right[r + 1] * temp;
            // The left-hand share of this term belongs to the next function, so it is carried over
            // to the next r.
            saved = left[j - r] * temp;
        }
        ndu[j * w + j] = saved;
    }
    for (int j = 0; j <= p; ++j) {
        N[j] = ndu[j * w + p];
        dN[j] = 0.0;
    }
    if (p == 0) return;
    // Each derivative is p times the difference of two neighbouring degree p - 1 functions, each
    // over its knot difference; the first and last function have just one neighbour. For p = 1 on
    // the span 0 to 1 this gives -1 and 1, the slopes of 1 - u and u.
    for (int r = 0; r <= p; ++r) {
        double d = 0.0;
        if (r >= 1) d += (ndu[p * w + r - 1] != 0.0 ? ndu[(r - 1) * w + p - 1] / ndu[p * w + r - 1] : 0.0);
        if (r <= p - 1) d -= (ndu[p * w + r] != 0.0 ? ndu[r * w + p - 1] / ndu[p * w + r] : 0.0);
        dN[r] = d * p;
    }
}

// Point (and first derivative) of the spline data at u, straight from the
// control points: a span search and O(p^2) work, no copies.
void evaluate(int p, const std::vector<ge::Point3d>& ctrl, const std::vector<double>& U,
              const std::vector<double>& weights, double u, ge::Point3d& pt, ge::Vector3d* deriv)
{
    const int k = findSpan(p, U, static_cast<int>(ctrl.size()) - 1, u);
    const std::size_t w = static_cast<std::size_t>(p) + 1;
    // N and dN take w values each and the scratch area w * w + 2 * w. Degree 8 needs 81 + 36 = 117
    // and fits the stack buffer; degree 9 needs 140 and goes to the heap.
    const std::size_t need = w * w + 4 * w;
    double small[128];
    std::vector<double> large;
    double* buf = small;
    if (need > std::size(small)) {
        large.resize(need);
        buf = large.data();
    }
    double* N = buf;
    double* dN = buf + w;
    basis(p, U, k, u, N, dN, buf + 2 * w);
    double ax = 0, ay = 0, az = 0, aw = 0, dx = 0, dy = 0, dz = 0, dw = 0;
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = static_cast<std::size_t>(k - p + j);
        const double cw = weights.empty() ? 1.0 : weights[i];
        const double cx = ctrl[i].x * cw, cy = ctrl[i].y * cw, cz = ctrl[i].z * cw;
        ax += N[j] * cx; ay += N[j] * cy; az += N[j] * cz; aw += N[j] * cw;
        dx += dN[j] * cx; dy += dN[j] * cy; dz += dN[j] * cz; dw += dN[j] * cw;
    }
    pt = {ax / aw, ay / aw, az / aw};
    // Quotient rule on the homogeneous sums: the derivative of A / w is (A' - w' P) / w, where P
    // is the point just computed.
    if (deriv) *deriv = {(dx - dw * pt.x) / aw, (dy - dw * pt.y) / aw, (dz - dw * pt.z) / aw};
}

int multiplicity(const Nurbs& n, double u)
{
    // Exact comparison is enough, since insertKnot stores the very value it was given; a knot that
    // is merely close counts as a different one.
    return static_cast<int>(std::count(n.U.begin(), n.U.end(), u));
}

// Boehm's knot insertion, once.
void insertKnot(Nurbs& n, double u)
{
    // Points up to k - p keep their place, those from k on move up by one, and the p between
    // become blends of two old neighbours. The curve itself stays the same. With p = 1, points 0
    // and 10, knots 0 0 1 1 and u = 0.25, k is 1 and the new middle point is 2.5.
    const int k = findSpan(n, u);
    const int p = n.p;
    std::vector<HPoint> q(n.cw.size() + 1);
    for (int i = 0; i <= k - p; ++i) q[i] = n.cw[i];
    for (int i = k; i < static_cast<int>(n.cw.size()); ++i) q[i + 1] = n.cw[i];
    for (int i = k - p + 1; i <= k; ++i) {
        const double den = n.U[i + p] - n.U[i];
        const double a = den != 0.0 ? (u - n.U[i]) / den : 0.0;
        const HPoint& c1 = n.cw[i];
        const HPoint& c0 = n.cw[i - 1];
        q[i] = {a * c1.x + (1 - a) * c0.x, a * c1.y + (1 - a) * c0.y, a * c1.z + (1 - a) * c0.z,
                a * c1.w + (1 - a) * c0.w};
    }
    n.U.insert(n.U.begin() + k + 1, u);
    n.cw = std::move(q);
}

// Splits at an interior u into left and right pieces.
void splitAt(const Nurbs& n, double u, Nurbs& left, Nurbs& right)
{
    // u must lie strictly inside the domain. Raising it to multiplicity p makes control point s -
    // 1 lie on the curve, so both pieces take that point, and each gets one extra u to complete
    // its clamped end. A cubic on 0 0 0 0 1 1 1 1 cut at 0.5 grows to seven points with s = 4:
    // left takes points 0 to 3, right takes 3 to 6.
    Nurbs w = n;
    int m = multiplicity(w, u);
    for (int i = m; i < w.p; ++i) insertKnot(w, u);
    const int s = static_cast<int>(std::find(w.U.begin(), w.U.end(), u) - w.U.begin());
    left.p = right.p = w.p;
    left.cw.assign(w.cw.begin(), w.cw.begin() + s);
    left.U.assign(w.U.begin(), w.U.begin() + s + w.p);
    left.U.push_back(u);
    right.cw.assign(w.cw.begin() + (s - 1), w.cw.end());
    right.U.clear();
    right.U.push_back(u);
    right.U.insert(right.U.end(), w.U.begin() + s, w.U.end());
}

// Clamps both ends of the domain (so the seam of a closed curve can be cut
// and joined): the domain's ends get full multiplicity and what lies outside is dropped.
Nurbs clamped(const Nurbs& n)
{
    // For p = 3 and knots 0 1 2 3 4 5 6 7 the domain is 3 to 4. The first half leaves 3 3 3 3 4 5
    // 6 7, the second 3 3 3 3 4 4 4 4. An end that already has p + 1 equal knots is left alone.
    Nurbs w = n;
    const double lo = w.U[w.p];
    if (multiplicity(w, lo) < w.p + 1) {
        for (int i = multiplicity(w, lo); i < w.p; ++i) insertKnot(w, lo);
        const int s = static_cast<int>(std::find(w.U.begin(), w.U.end(), lo) - w.U.begin());
        Nurbs r;
        r.p = w.p;
        r.cw.assign(w.cw.begin() + (s - 1), w.cw.end());
        r.U.push_back(lo);
        r.U.insert(r.U.end(), w.U.begin() + s, w.U.end());
        w = std::move(r);
    }
    // Read after the start has been trimmed, because trimming changes the number of control points
    // and so the index of the domain's end.
    const double hi = w.U[w.cw.size()];
    if (multiplicity(w, hi) < w.p + 1) {
        for (int i = multiplicity(w, hi); i < w.p; ++i) insertKnot(w, hi);
        const int s = static_cast<int>(std::find(w.U.begin(), w.U.end(), hi) - w.U.begin());
        Nurbs l;
        l.p = w.p;
        l.cw.assign(w.cw.begin(), w.cw.begin() + s);
        l.U.assign(w.U.begin(), w.U.begin() + s + w.p);
        l.U.push_back(hi);
        w = std::move(l);
    }
    return w;
}

// Joins b after a (a's end point equal to b's start point), shifting b's knots.
Nurbs join(const Nurbs& a, const Nurbs& b, double shift)
{
    Nurbs j;
    j.p = a.p;
    j.cw = a.cw;
    const double wa = a.cw.back().w, wb = b.cw.front().w;
    // Scaling all homogeneous points of b by one factor does not move its curve, but makes its
    // first weight equal a's last. The shared point is then identical in both, and b's copy can be
    // skipped.
    const double f = wb != 0.0 ? wa / wb : 1.0;
    for (std::size_t i = 1; i < b.cw.size(); ++i) {
        HPoint h = b.cw[i];
        h.x *= f; h.y *= f; h.z *= f; h.w *= f;
        j.cw.push_back(h);
    }
    // Dropping a's last knot and b's first p + 1 leaves the joint with multiplicity p. Two cubics
    // of four points give 7 + 4 = 11 knots for 7 points, as the count requires. The shift must
    // bring b's start onto a's end.
    j.U.assign(a.U.begin(), a.U.end() - 1);
    for (std::size_t i = static_cast<std::size_t>(b.p) + 1; i < b.U.size(); ++i) j.U.push_back(b.U[i] + shift);
    return j;
}

} // namespace

Spline::Spline(int degree, const std::vector<ge::Point3d>& controlPoints, const std::vector<double>& knots,
               const std::vector<double>& weights, bool periodic)
    : m_degree(degree), m_periodic(periodic), m_ctrl(controlPoints), m_knots(knots), m_weights(weights)
{
    // Bit 2 follows m_periodic and bit 4 isRational(); the setters below keep both in step.
    // Nothing is validated here: unusable data is accepted and shows up as isNull().
    m_flags = 8 | (periodic ? 2 : 0) | (isRational() ? 4 : 0);
}

bool Spline::isRational() const
{
    // Weights that are all exactly 1 count as non-rational, and getNurbsData() then hands out
    // none. Equal weights other than 1 still count as rational.
    for (double w : m_weights)
        if (w != 1.0) return true;
    return false;
}

bool Spline::isNull() const
{
    return m_null.get([this] {
        auto null = std::make_unique<bool>(true);
        *null = checkNull();
        return null;
    });
}

bool Spline::checkNull() const
{
    // The size checks come first because the last test indexes the knots by degree and point
    // count. Degree 3 with four points needs eight knots.
    if (m_degree < 1 || m_ctrl.size() < static_cast<std::size_t>(m_degree) + 1) return true;
    if (m_knots.size() != m_ctrl.size() + m_degree + 1) return true;
    if (!m_weights.empty() && m_weights.size() != m_ctrl.size()) return true;
    for (std::size_t i = 1; i < m_knots.size(); ++i)
        if (m_knots[i] < m_knots[i - 1]) return true;
    // Written as a negation so that a NaN weight is rejected along with zero and negative ones;
    // the domain test below is negated for the same reason and also refuses an empty domain.
    for (double w : m_weights)
        if (!(w > 0.0)) return true;
    return !(m_knots[m_degree] < m_knots[m_ctrl.size()]);
}

Status Spline::getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                            std::vector<ge::Point3d>& controlPoints, std::vector<double>& knots,
                            std::vector<double>& weights, double& controlPtTol, double& knotTol) const
{
    if (shouldFail(op::kSplineData)) return eFailed;
    if (isNull()) return eDegenerateGeometry;
    degree = m_degree;
    rational = isRational();
    closed = isClosed();
    periodic = m_periodic;
    controlPoints = m_ctrl;
    knots = m_knots;
    weights = rational ? m_weights : std::vector<double>();
    controlPtTol = 1e-10;
    knotTol = 1e-10;
    return eOk;
}

Status Spline::setNurbsData(int degree, bool periodic, const std::vector<ge::Point3d>& controlPoints,
                            const std::vector<double>& knots, const std::vector<double>& weights)
{
    // The data is tried on a temporary first, so a refused call leaves this spline as it was.
    Spline probe(degree, controlPoints, knots, weights, periodic);
    if (probe.isNull()) return eInvalidInput;
    m_degree = degree;
    m_periodic = periodic;
    m_ctrl = controlPoints;
    m_knots = knots;
    m_weights = weights;
    m_flags = (m_flags & ~(2 | 4)) | (periodic ? 2 : 0) | (isRational() ? 4 : 0);
    markModified();
    return eOk;
}

void Spline::setFitData(const std::vector<ge::Point3d>& fit, const ge::Vector3d& startTangent,
                        const ge::Vector3d& endTangent)
{
    m_fit = fit;
    m_fitStart = startTangent;
    m_fitEnd = endTangent;
    markModified();
    // Usable control data takes precedence: the fit points are then just stored beside it. They
    // shape the curve only when there is none yet, and if interpolation fails the spline stays
    // null but keeps its fit data.
    if (!isNull() || fit.empty()) return;
    ge::FitCurve curve;
    if (ge::interpolateFitPoints(fit, startTangent, endTangent, curve) != ge::Status::Ok) return;
    m_degree = curve.degree;
    m_periodic = false;
    m_ctrl = std::move(curve.controlPoints);
    m_knots = std::move(curve.knots);
    m_weights.clear();
    m_flags &= ~(2 | 4);
    // The isNull() call above has just cached "null" for the old data; without this reset the new
    // curve would go on being reported as null.
    m_null.reset();
}

bool Spline::isClosed() const
{
    if (isNull()) return false;
    ge::Point3d a, b;
    getStartPoint(a);
    getEndPoint(b);
    // A geometric test, independent of m_periodic. The tolerance grows with the largest coordinate
    // and never drops below 1e-10; at coordinates of 1e6 it is 1e-4.
    double ext = 1.0;
    for (const auto& c : m_ctrl) ext = std::max({ext, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    return a.distanceTo(b) <= 1e-10 * ext;
}

Status Spline::getStartParam(double& p) const
{
    if (isNull()) return eDegenerateGeometry;
    // The domain runs from knot [degree] to knot [number of control points], which on an unclamped
    // spline are not the first and last knots.
    p = m_knots[m_degree];
    return eOk;
}

Status Spline::getEndParam(double& p) const
{
    if (isNull()) return eDegenerateGeometry;
    p = m_knots[m_ctrl.size()];
    return eOk;
}

Status Spline::getPointAtParam(double param, ge::Point3d& p) const
{
    if (isNull()) return eDegenerateGeometry;
    if (!paramInRange(param)) return eInvalidInput;
    evaluate(m_degree, m_ctrl, m_knots, m_weights, param, p, nullptr);
    return eOk;
}

Status Spline::getFirstDeriv(double param, ge::Vector3d& d) const
{
    if (isNull()) return eDegenerateGeometry;
    ge::Point3d p;
    evaluate(m_degree, m_ctrl, m_knots, m_weights, param, p, &d);
    return eOk;
}

Status Spline::getPlane(ge::Plane& plane, Planarity& planarity) const
{
    // Works on the control points alone, since with positive weights the curve lies within their
    // convex hull. It takes the point farthest from the first, then the one farthest from the line
    // through both, which gives the best-conditioned normal.
    if (m_ctrl.empty()) return eDegenerateGeometry;
    const ge::Point3d p0 = m_ctrl.front();
    double ext = 1.0;
    std::size_t i1 = 0;
    double d1 = -1;
    for (std::size_t i = 0; i < m_ctrl.size(); ++i) {
        ext = std::max({ext, std::fabs(m_ctrl[i].x), std::fabs(m_ctrl[i].y), std::fabs(m_ctrl[i].z)});
        const double d = m_ctrl[i].distanceTo(p0);
        if (d > d1) { d1 = d; i1 = i; }
    }
    const double tol = 1e-9 * ext;
    const ge::Vector3d dir = m_ctrl[i1] - p0;
    std::size_t i2 = 0;
    double d2 = -1;
    if (d1 > tol) {
        const ge::Vector3d u = dir / dir.length();
        for (std::size_t i = 0; i < m_ctrl.size(); ++i) {
            const ge::Vector3d v = m_ctrl[i] - p0;
            const double d = (v - u * v.dotProduct(u)).length();
            if (d > d2) { d2 = d; i2 = i; }
        }
    }
    if (d1 <= tol || d2 <= tol) {
        // All points lie on one line or coincide, so many planes fit. The stored normal is kept if
        // it is perpendicular to the line; otherwise some perpendicular is chosen, or Z when there
        // is no line either.
        ge::Vector3d n = m_normal;
        if (n.isZeroLength() || (d1 > tol && !dir.isPerpendicularTo(n, ge::Tol(1e-10, 1e-9))))
            n = d1 > tol ? dir.perpVector() : ge::Vector3d::kZAxis;
        plane = ge::Plane(p0, n);
        planarity = Planarity::kLinear;
        return eOk;
    }
    ge::Vector3d n = dir.crossProduct(m_ctrl[i2] - p0);
    n = n / n.length();
    const ge::Vector3d ref = m_normal.isZeroLength() ? ge::Vector3d::kZAxis : m_normal;
    // The sign of the cross product depends on the order of the points; it is turned to the side
    // of the stored normal, or of Z.
    if (n.dotProduct(ref) < 0) n = -n;
    for (const auto& c : m_ctrl)
        if (std::fabs((c - p0).dotProduct(n)) > tol) {
            // The call still succeeds but leaves plane untouched, so callers must look at
            // planarity before using it.
            planarity = Planarity::kNonPlanar;
            return eOk;
        }
    plane = ge::Plane(p0, n);
    planarity = Planarity::kPlanar;
    return eOk;
}

Status Spline::distAtParamImpl(double param, double& dist) const
{
    if (isNull()) return eDegenerateGeometry;
    return Curve::distAtParamImpl(param, dist);
}

void Spline::lengthPieces(std::vector<double>& bounds) const
{
    if (isNull()) return;
    // The speed is smooth inside a knot span; eight pieces each, so that
    // features narrower than a span are seen.
    bounds.push_back(m_knots[m_degree]);
    // Covers the spans inside the domain and skips the empty ones that repeated knots make.
    for (std::size_t k = m_degree + 1; k <= m_ctrl.size(); ++k)
        if (m_knots[k] > m_knots[k - 1]) detail::appendEqualPieces(m_knots[k - 1], m_knots[k], 8, bounds);
}

double Spline::speedAt(double t) const
{
    ge::Point3d p;
    ge::Vector3d d;
    // Needs a spline that is not null, as evaluate() does no checking of its own.
    evaluate(m_degree, m_ctrl, m_knots, m_weights, t, p, &d);
    return d.length();
}

void Spline::contentsChanged()
{
    Curve::contentsChanged();
    m_null.reset();
}

Status Spline::transformImpl(const ge::Matrix3d& m)
{
    for (auto& c : m_ctrl) c = detail::applyPoint(m, c);
    for (auto& f : m_fit) f = detail::applyPoint(m, f);
    m_fitStart = detail::applyLinear(m, m_fitStart);
    m_fitEnd = detail::applyLinear(m, m_fitEnd);
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    // The normal is rebuilt from the transformed plane axes, because transforming it as a
    // direction goes wrong under uneven scaling. Mirroring x turns the axes X and Y into -X and Y,
    // so Z becomes -Z. If the plane collapses, the old normal stays.
    const ge::Vector3d n = detail::applyLinear(m, a.xAxis).crossProduct(detail::applyLinear(m, a.yAxis));
    if (n.length() > 0) m_normal = n / n.length();
    return eOk;
}

Status Spline::projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const
{
    if (isNull()) return eDegenerateGeometry;
    auto s = std::unique_ptr<Spline>(static_cast<Spline*>(cloneImpl()));
    for (auto& c : s->m_ctrl) c = detail::projectPoint(plane, c);
    for (auto& f : s->m_fit) f = detail::projectPoint(plane, f);
    const ge::Vector3d n = plane.normal();
    // Tangents are directions, so they lose their component along the plane normal instead of
    // being projected as points.
    for (ge::Vector3d* t : {&s->m_fitStart, &s->m_fitEnd}) *t = *t - n * t->dotProduct(n);
    s->m_normal = m_normal.dotProduct(plane.normal()) < 0 ? -plane.normal() : plane.normal();
    s->m_flags |= 8;
    projected = std::move(s);
    return eOk;
}

Status Spline::splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const
{
    if (isNull()) return eDegenerateGeometry;
    const bool rational = isRational();
    const bool closed = isClosed();
    // Clamping first makes the first and last knots the ends of the domain and gives splitAt the
    // full end knots it builds on.
    Nurbs whole = clamped(toNurbs(m_degree, m_ctrl, m_knots, m_weights));
    const double lo = whole.U.front(), hi = whole.U.back();
    bool seam;
    const std::vector<double> cuts = detail::interiorParams(params, lo, hi, closed, seam);
    std::vector<Nurbs> parts;
    Nurbs rest = whole;
    // Each cut is made in what the previous one left over, so the cuts have to come in ascending
    // order.
    for (double u : cuts) {
        Nurbs left, right;
        splitAt(rest, u, left, right);
        parts.push_back(std::move(left));
        rest = std::move(right);
    }
    parts.push_back(std::move(rest));
    if (closed && !seam && parts.size() > 1) {
        // The last piece runs on across the seam into the first.
        Nurbs joined = join(parts.back(), parts.front(), hi - lo);
        // With a domain of 0 to 10 and cuts at 2 and 7, the parts 0-2, 2-7 and 7-10 become 7-12
        // and 2-7, and the rotation puts them in order as 2-7, 7-12. A single cut at 4 leaves one
        // piece, 4-14.
        parts.pop_back();
        parts.front() = std::move(joined);
        std::rotate(parts.begin(), parts.begin() + 1, parts.end());
    }
    for (const Nurbs& n : parts) {
        auto s = std::make_unique<Spline>();
        s->m_degree = n.p;
        fromNurbs(n, s->m_ctrl, s->m_knots, s->m_weights, rational);
        s->m_normal = m_normal;
        // Bit 2 is left out, so a piece of a periodic spline is not marked periodic; the fit
        // points are not handed on either.
        s->m_flags = (m_flags & 8) | (rational ? 4 : 0);
        pieces.push_back(std::move(s));
    }
    return eOk;
}

} // namespace host
