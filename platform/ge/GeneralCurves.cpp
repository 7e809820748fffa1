// Intersections and closest points of plane curves where at least one is an
// elliptical arc or a NURBS curve: all of it is OpenCASCADE's, on views of
// the curves restricted to their intervals. Lines and arcs taking part are
// rebuilt as OpenCASCADE curves from their public data.
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"
#include "ge/detail/OcctCurve2d.h"

#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAPI_ExtremaCurveCurve.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dInt_GInter.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Conic.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <IntRes2d_IntersectionPoint.hxx>
#include <IntRes2d_IntersectionSegment.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <gp_Ax22d.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ge::detail {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Contact {
    double t1;
    double t2;
    Point2d p;
};

double residual(const Curve2d& c1, const Curve2d& c2, const Contact& c)
{
    return c1.evalPoint(c.t1).distanceTo(c2.evalPoint(c.t2));
}

double distanceToCurve(const View2d& v, const gp_Pnt2d& p, Status* st)
{
    const Point2d q = Occt2d::fromGp(p);
    const double t = viewClosestParam(v, q, st);
    return std::isfinite(t) ? viewPoint(v, t, st).distanceTo(q) : std::numeric_limits<double>::infinity();
}

// How far along the curves a tangent contact at tolerance eps may be placed
// from where they actually touch, for curves of the given size: where two
// curves of relative curvature k touch, they stay within eps of each other
// for a distance sqrt(2 eps / k) either side, and k is taken no smaller than
// 1 / size, with a margin of 4. A length, so it scales with the drawing.
double touchReach(double eps, double size) { return 4.0 * std::sqrt(2.0 * eps * std::max(size, eps)); }

// OpenCASCADE reports a tangent contact now and then as a short segment on
// which the curves stay within the tolerance. Along a real overlap the curves
// coincide to rounding; along a tangent contact they draw apart towards the
// segment's ends. So a segment whose inner points already lie measurably off
// the other curve (or that is hardly longer than the tolerance) is a contact.
// The middle is measured too: a segment round a whole closed curve ends where
// it starts.
bool isContactSegment(const View2d& v1, const View2d& v2, const IntRes2d_IntersectionPoint& a,
                      const IntRes2d_IntersectionPoint& b, double eps, Status* st)
{
    const double ua = a.ParamOnFirst();
    const double ub = b.ParamOnFirst();
    if (a.Value().Distance(b.Value()) <= 10.0 * eps &&
        a.Value().Distance(v1.basis()->Value(0.5 * (ua + ub))) <= 10.0 * eps)
        return true;
    double apart = 0.0;
    for (double f : {0.125, 0.25, 0.75, 0.875}) {
        const double u = ua + f * (ub - ua);
        apart = std::max(apart, distanceToCurve(v2, v1.basis()->Value(u), st));
    }
    return apart > 0.01 * eps;
}

// The sine of the angle between the tangents of a at ta and of b at tb.
double tangentSine(const Curve2d& a, double ta, const Curve2d& b, double tb)
{
    const Vector2d da = a.evalDerivative(ta);
    const Vector2d db = b.evalDerivative(tb);
    const double len = da.length() * db.length();
    return len > 0.0 ? da.crossProduct(db) / len : 0.0;
}

// Where a touches b near ta: the root of the tangents' cross product, which
// changes sign through a tangent contact as the distance reaches its least
// value there. That root is well conditioned, unlike the contact found from
// the distance alone (fixed only to about the square root of the tolerance).
// False when the cross product keeps its sign near ta.
bool refineOn(const Curve2d& a, const Curve2d& b, double ta, double& out, Status* st)
{
    const Interval r = a.getInterval();
    const double reach = 1e-4 * r.length();
    double lo = std::max(r.lowerBound(), ta - reach);
    double hi = std::min(r.upperBound(), ta + reach);
    auto g = [&](double t) {
        double tb = 0.0;
        b.closestPointTo(a.evalPoint(t), &tb, defaultTol(), st);
        return tangentSine(a, t, b, tb);
    };
    double glo = g(lo);
    const double ghi = g(hi);
    if (!std::isfinite(glo) || !std::isfinite(ghi) || (glo > 0.0) == (ghi > 0.0) || glo == 0.0 || ghi == 0.0)
        return false;
    for (int i = 0; i < 100 && hi - lo > 1e-15 * std::max(1.0, std::fabs(lo)); ++i) {
        const double mid = 0.5 * (lo + hi);
        const double gm = g(mid);
        if (!std::isfinite(gm)) return false;
        if ((gm > 0.0) == (glo > 0.0)) {
            lo = mid;
            glo = gm;
        } else {
            hi = mid;
        }
    }
    out = 0.5 * (lo + hi);
    return true;
}

// A contact where the curves run (nearly) parallel is moved to where they
// actually touch, if that stays as close as OpenCASCADE's point.
void refineTangent(const Curve2d& c1, const Curve2d& c2, Contact& c, double eps, Status* st)
{
    if (!(std::fabs(tangentSine(c1, c.t1, c2, c.t2)) < 1e-3)) return;
    const double before = std::max(eps, residual(c1, c2, c));
    Contact better = c;
    double t = 0.0;
    if (refineOn(c1, c2, c.t1, t, st)) {
        better.t1 = t;
        c2.closestPointTo(c1.evalPoint(t), &better.t2, defaultTol(), st);
    } else if (refineOn(c2, c1, c.t2, t, st)) {
        better.t2 = t;
        c1.closestPointTo(c2.evalPoint(t), &better.t1, defaultTol(), st);
    } else {
        return;
    }
    const Point2d p1 = c1.evalPoint(better.t1);
    const Point2d p2 = c2.evalPoint(better.t2);
    better.p = Point2d(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
    if (residual(c1, c2, better) <= before) c = better;
}

// Keeps one point per contact: OpenCASCADE may report a tangent contact twice
// (apart along the curves by up to the touch reach, as a tangent contact is
// only fixed to about the square root of the tolerance) and a contact at the
// seam of a closed curve at both ends of its parameter range. Two reports
// within the touch reach are one contact when both curves pass within the
// tolerance of the point halfway between them.
void mergeContacts(const Curve2d& c1, const Curve2d& c2, std::vector<Contact>& raw, double eps, double reach,
                   Status* st)
{
    std::sort(raw.begin(), raw.end(), [](const Contact& a, const Contact& b) { return a.t1 < b.t1; });
    const double nearby = reach;
    std::vector<Contact> kept;
    for (const Contact& r : raw) {
        bool merged = false;
        for (Contact& k : kept) {
            const double d = k.p.distanceTo(r.p);
            bool same = d <= eps;
            if (!same && d <= nearby) {
                const Point2d mid(0.5 * (k.p.x + r.p.x), 0.5 * (k.p.y + r.p.y));
                same = c1.closestPointTo(mid, nullptr, defaultTol(), st).distanceTo(mid) <= eps &&
                       c2.closestPointTo(mid, nullptr, defaultTol(), st).distanceTo(mid) <= eps;
            }
            if (same) {
                if (residual(c1, c2, r) < residual(c1, c2, k)) k = r;
                merged = true;
                break;
            }
        }
        if (!merged) kept.push_back(r);
    }
    raw = std::move(kept);
}

// On a curve whose interval is one whole period (a full circle or ellipse, a
// periodic NURBS curve over its period) the seam is the lower bound: a
// contact placed a rounding error below the upper bound takes the lower bound.
double seamToLowerBound(const Curve2d& c, const View2d& v, double t, double eps)
{
    if (!(v.period > 0.0) || v.hi - v.lo < v.period - Interval::kDefaultTol) return t;
    if (!(t > 0.5 * (v.lo + v.hi))) return t;
    return c.evalPoint(t).distanceTo(c.evalPoint(v.lo)) <= eps ? v.lo : t;
}

// --- Crossings OpenCASCADE misses ---
//
// OpenCASCADE finds the crossings of a B-spline from a fixed number of
// samples (its knot count times its degree, 12 for a cubic of three spans),
// whatever the curve's shape. Where a span turns sharply, two crossings
// between neighbouring samples slip through unseen (regression: a cubic whose
// last span crosses a circle twice gave no points; two NURBS curves gave
// different points in the two orders). Feeding it denser or smaller pieces
// helps only in part and costs many times as much, and upsets its overlap
// segments. So its points stand, and a second search of our own adds the
// transversal crossings it missed: polylines through both curves, sampled
// finely enough that no piece turns by more than kSampleTurn, give starting
// values that Newton's method brings onto both curves. Only clean crossings
// are added (tangents well apart, the curves apart on both sides); tangent
// contacts and overlaps stay OpenCASCADE's to report.

constexpr double kSampleTurn = std::numbers::pi / 16.0;
constexpr int kMaxSamples = 4096;

// The angle through which the control polygon poles[i0..i1] (1-based) turns;
// it bounds the turning of the curve over the spans those poles govern.
double polygonTurning(const Handle(Geom2d_BSplineCurve)& b, int i0, int i1)
{
    double turn = 0.0;
    gp_Vec2d prev(0.0, 0.0);
    bool havePrev = false;
    for (int i = i0; i < i1; ++i) {
        const gp_Vec2d leg(b->Pole(i), b->Pole(i + 1));
        if (!(leg.Magnitude() > 0.0)) continue;
        if (havePrev) turn += std::fabs(prev.Angle(leg));
        prev = leg;
        havePrev = true;
    }
    return turn;
}

void uniformParams(double lo, double hi, int n, std::vector<double>& out)
{
    n = std::clamp(n, 1, kMaxSamples);
    for (int i = 0; i < n; ++i) out.push_back(lo + (hi - lo) * i / n);
}

// Parameters (increasing, both ends included) at which the polyline through
// c turns by at most about kSampleTurn between samples. A NURBS span whose
// control points lie clear of near (the other curve's box) holds no crossing
// and gets no samples inside.
std::vector<double> samplingParams(const Curve2d& c, const View2d& v, const Bnd_Box2d& near)
{
    std::vector<double> t;
    const double lo = v.lo, hi = v.hi;
    switch (c.kind()) {
    case CurveKind::LineSeg: t.push_back(lo); break;
    case CurveKind::CircArc: uniformParams(lo, hi, static_cast<int>(std::ceil((hi - lo) / kSampleTurn)), t); break;
    case CurveKind::EllipArc: {
        // The tangent turns fastest at the ends of the major axis: by the
        // ratio of the radii per unit of eccentric angle.
        const auto& e = static_cast<const EllipArc2d&>(c);
        const double ratio = std::max(e.majorRadius() / e.minorRadius(), e.minorRadius() / e.majorRadius());
        uniformParams(lo, hi, static_cast<int>(std::ceil((hi - lo) * std::min(ratio, 1e4) / kSampleTurn)), t);
        break;
    }
    case CurveKind::Nurb: {
        Handle(Geom2d_BSplineCurve) b = Handle(Geom2d_BSplineCurve)::DownCast(v.work());
        if (b.IsNull() || b->FirstParameter() > lo || b->LastParameter() < hi) {
            uniformParams(lo, hi, 256, t);
            break;
        }
        if (b->IsPeriodic()) {
            b = Handle(Geom2d_BSplineCurve)::DownCast(b->Copy());
            b->SetNotPeriodic(); // the same curve and parameters, plain pole indices
        }
        const int p = b->Degree();
        const int n = b->NbPoles();
        TColStd_Array1OfReal flat(1, n + p + 1);
        b->KnotSequence(flat);
        for (int k = p + 1; k <= n; ++k) {
            const double a = std::max(flat(k), lo);
            const double z = std::min(flat(k + 1), hi);
            if (!(z > a)) continue;
            Bnd_Box2d hull;
            for (int i = k - p; i <= k; ++i) hull.Add(b->Pole(i));
            if (hull.IsOut(near)) {
                t.push_back(a);
                continue;
            }
            const int sub = static_cast<int>(std::ceil(polygonTurning(b, k - p, k) / kSampleTurn));
            uniformParams(a, z, std::max(sub, 2), t);
        }
        if (t.empty()) t.push_back(lo);
        break;
    }
    }
    t.push_back(hi);
    return t;
}

struct Polyline {
    std::vector<double> t;
    std::vector<Point2d> p;
};

Polyline polylineOf(const Curve2d& c, const View2d& v, const Bnd_Box2d& near)
{
    Polyline pl;
    pl.t = samplingParams(c, v, near);
    for (double t : pl.t) pl.p.push_back(c.evalPoint(t));
    return pl;
}

// Crossings of the polylines' segments [a0, a1) and [b0, b1), as parameter
// pairs, found by halving the longer range while the boxes (grown by grow)
// meet.
void polylineCrossings(const Polyline& a, size_t a0, size_t a1, const Polyline& b, size_t b0, size_t b1, double grow,
                       std::vector<std::pair<double, double>>& out, int& budget)
{
    if (budget <= 0) return;
    --budget;
    auto box = [](const Polyline& pl, size_t i0, size_t i1, double& x0, double& y0, double& x1, double& y1) {
        x0 = x1 = pl.p[i0].x;
        y0 = y1 = pl.p[i0].y;
        for (size_t i = i0 + 1; i <= i1; ++i) {
            x0 = std::min(x0, pl.p[i].x);
            x1 = std::max(x1, pl.p[i].x);
            y0 = std::min(y0, pl.p[i].y);
            y1 = std::max(y1, pl.p[i].y);
        }
    };
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    box(a, a0, a1, ax0, ay0, ax1, ay1);
    box(b, b0, b1, bx0, by0, bx1, by1);
    if (ax0 > bx1 + grow || bx0 > ax1 + grow || ay0 > by1 + grow || by0 > ay1 + grow) return;
    if (a1 - a0 > 2 || b1 - b0 > 2) {
        if (a1 - a0 >= b1 - b0) {
            const size_t m = (a0 + a1) / 2;
            polylineCrossings(a, a0, m, b, b0, b1, grow, out, budget);
            polylineCrossings(a, m, a1, b, b0, b1, grow, out, budget);
        } else {
            const size_t m = (b0 + b1) / 2;
            polylineCrossings(a, a0, a1, b, b0, m, grow, out, budget);
            polylineCrossings(a, a0, a1, b, m, b1, grow, out, budget);
        }
        return;
    }
    for (size_t i = a0; i < a1; ++i) {
        const Vector2d d = a.p[i + 1] - a.p[i];
        for (size_t j = b0; j < b1; ++j) {
            const Vector2d e = b.p[j + 1] - b.p[j];
            const double den = d.crossProduct(e);
            if (!(std::fabs(den) > 0.0)) continue;
            const Vector2d w = b.p[j] - a.p[i];
            const double s = w.crossProduct(e) / den;
            const double r = w.crossProduct(d) / den;
            // A little beyond the segment too: the polylines cut corners.
            if (s < -0.25 || s > 1.25 || r < -0.25 || r > 1.25) continue;
            const double ts = a.t[i] + std::clamp(s, 0.0, 1.0) * (a.t[i + 1] - a.t[i]);
            const double tr = b.t[j] + std::clamp(r, 0.0, 1.0) * (b.t[j + 1] - b.t[j]);
            out.emplace_back(ts, tr);
        }
    }
}

// Our parameter t of a point found off the interval: moved by whole periods
// on a periodic curve, then clamped when it lies a hair outside. False when
// it lies outside even so.
bool intoInterval(const View2d& v, double& t)
{
    if (!std::isfinite(t)) return false;
    if (v.period > 0.0) t -= std::floor((t - v.lo) / v.period) * v.period;
    const double slack = 1e-12 * std::max(1.0, v.hi - v.lo);
    if (t < v.lo - slack || t > v.hi + slack) return false;
    t = std::clamp(t, v.lo, v.hi);
    return true;
}

// Newton's method on c1(t1) = c2(t2). The steps may leave the intervals (a
// crossing near the seam of a closed curve is reached from the other side);
// the result must lie inside them. False when it does not settle within the
// tolerance.
bool newtonCrossing(const Curve2d& c1, const Curve2d& c2, const View2d& v1, const View2d& v2, double& t1,
                    double& t2, double eps)
{
    const double reach1 = v1.hi - v1.lo, reach2 = v2.hi - v2.lo;
    const double s1 = t1, s2 = t2;
    auto gap = [&](double a, double b) { return (c1.evalPoint(a) - c2.evalPoint(b)).length(); };
    double g = gap(t1, t2);
    for (int i = 0; i < 30 && g > 1e-3 * eps; ++i) {
        const Vector2d f = c1.evalPoint(t1) - c2.evalPoint(t2);
        const Vector2d d1 = c1.evalDerivative(t1);
        const Vector2d d2 = c2.evalDerivative(t2);
        const double det = -d1.crossProduct(d2);
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
        // [d1 -d2] (dt1, dt2) = -f
        double dt1 = f.crossProduct(d2) / det;
        double dt2 = -d1.crossProduct(f) / det;
        // Halved while it does not bring the curves closer, so that a start
        // between two crossings does not leap past the nearer one.
        double next = gap(t1 + dt1, t2 + dt2);
        for (int h = 0; h < 20 && !(next < g); ++h) {
            dt1 *= 0.5;
            dt2 *= 0.5;
            next = gap(t1 + dt1, t2 + dt2);
        }
        if (!(next < g)) break;
        t1 += dt1;
        t2 += dt2;
        g = next;
        // Gone far from where it started: no crossing near the start.
        if (!(std::fabs(t1 - s1) <= reach1) || !(std::fabs(t2 - s2) <= reach2)) return false;
    }
    if (!intoInterval(v1, t1) || !intoInterval(v2, t2)) return false;
    return c1.evalPoint(t1).distanceTo(c2.evalPoint(t2)) <= eps;
}

// Whether c1 near t1 runs along c2 (within a hundredth of the tolerance) on
// either side: then the point belongs to an overlap.
bool runsAlong(const Curve2d& c1, double t1, const Curve2d& c2, double eps, Status* st)
{
    const Interval r = c1.getInterval();
    for (double f : {1e-6, 1e-3}) {
        for (double sgn : {-1.0, 1.0}) {
            const double t = std::clamp(t1 + sgn * f * r.length(), r.lowerBound(), r.upperBound());
            if (t == t1) continue;
            const Point2d q = c1.evalPoint(t);
            if (c2.closestPointTo(q, nullptr, defaultTol(), st).distanceTo(q) <= 0.01 * eps) return true;
        }
    }
    return false;
}

// Boxes of both curves' pieces, grown by eps. False when OpenCASCADE fails.
bool boxesOf(const View2d& v1, const View2d& v2, double eps, Bnd_Box2d& box1, Bnd_Box2d& box2)
{
    try {
        libraryCall();
        BndLib_Add2dCurve::Add(v1.work(), eps, box1);
        BndLib_Add2dCurve::Add(v2.work(), eps, box2);
        return true;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    return false;
}

// The larger diagonal of the two boxes: the curves' size.
double sizeOf(const Bnd_Box2d& box1, const Bnd_Box2d& box2)
{
    double size = 0.0;
    for (const Bnd_Box2d* b : {&box1, &box2}) {
        if (b->IsVoid()) continue;
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        b->Get(x0, y0, x1, y1);
        size = std::max(size, std::hypot(x1 - x0, y1 - y0));
    }
    return std::isfinite(size) ? size : 0.0;
}

void addMissedCrossings(const Curve2d& c1, const Curve2d& c2, const View2d& v1, const View2d& v2,
                        const Bnd_Box2d& box1, const Bnd_Box2d& box2, double eps, double reach,
                        std::vector<Contact>& raw, Status* st)
{
    if (box1.IsOut(box2)) return;
    const Polyline a = polylineOf(c1, v1, box2);
    const Polyline b = polylineOf(c2, v2, box1);
    if (a.p.size() < 2 || b.p.size() < 2) return;
    std::vector<std::pair<double, double>> starts;
    int budget = 1 << 20;
    polylineCrossings(a, 0, a.p.size() - 1, b, 0, b.p.size() - 1, eps, starts, budget);
    const size_t known = raw.size();
    for (auto [t1, t2] : starts) {
        if (!newtonCrossing(c1, c2, v1, v2, t1, t2, eps)) continue;
        const double sine = std::fabs(tangentSine(c1, t1, c2, t2));
        if (!(sine >= 1e-3)) continue; // a touch: OpenCASCADE's to find
        const Point2d p1 = c1.evalPoint(t1);
        const Point2d p2 = c2.evalPoint(t2);
        const Point2d mid(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
        // Two points within eps of both curves that cross at this angle lie
        // within eps / sine of each other along them: then it is a known one.
        const double same = 2.0 * eps / sine;
        bool seen = false;
        for (const Contact& k : raw) seen = seen || k.p.distanceTo(mid) <= same;
        if (seen) continue;
        // Next to a contact OpenCASCADE found as a touch, this may be that touch.
        bool nearTouch = false;
        for (size_t i = 0; i < known; ++i)
            nearTouch = nearTouch || (raw[i].p.distanceTo(mid) <= reach &&
                                      std::fabs(tangentSine(c1, raw[i].t1, c2, raw[i].t2)) < 1e-3);
        if (nearTouch) continue;
        if (runsAlong(c1, t1, c2, eps, st) || runsAlong(c2, t2, c1, eps, st)) continue;
        raw.push_back(Contact{t1, t2, mid});
    }
}

void append(const std::vector<Contact>& contacts, std::vector<IntPoint2d>& out)
{
    for (const Contact& c : contacts) out.push_back(IntPoint2d{c.t1, c.t2, c.p});
}

bool isConic(const View2d& v) { return !Handle(Geom2d_Conic)::DownCast(v.basis()).IsNull(); }

// The view OpenCASCADE's intersection runs on: a circle or an ellipse whole
// (over one period from the interval's start), any other curve as it stands.
View2d wholeView(const View2d& v)
{
    View2d w = v;
    w.workRef = v.basisRef;
    w.hi = v.lo + v.period;
    return w;
}

// An end of a conic that goes to OpenCASCADE whole is no end there: it is
// compared here. A closed interval has a seam, not ends.
void addConicEndContacts(const Curve2d& conic, const View2d& v, const Curve2d& other, bool conicFirst, double eps,
                         std::vector<Contact>& raw, Status* st)
{
    if (v.hi - v.lo >= v.period - Interval::kDefaultTol) return;
    for (double t : {v.lo, v.hi}) {
        const Point2d p = conic.evalPoint(t);
        double tOther = 0.0;
        const Point2d q = other.closestPointTo(p, &tOther, defaultTol(), st);
        if (!(p.distanceTo(q) <= eps)) continue;
        const Point2d mid(0.5 * (p.x + q.x), 0.5 * (p.y + q.y));
        raw.push_back(conicFirst ? Contact{t, tOther, mid} : Contact{tOther, t, mid});
    }
}

// OpenCASCADE's intersections of a trimmed circle or ellipse lose points at
// its ends: they take a point's angle in [0, 2 pi) and move it by a period
// towards the trimmed range, and where the range ends outside [0, 2 pi) or
// on its bound (an arc from pi to 2 pi, from -pi to 0) the moved angle lands
// a rounding error past the end and the point is dropped. So a conic goes in
// as the whole curve, whose range holds every angle; its parameters are
// mapped into the interval here (a point a hair past an end takes the end)
// and its ends are compared here. Collects the contacts in our parameters;
// false when the curves share a stretch while a conic went in whole (which
// says nothing yet about the pieces). OpenCASCADE's failures go to st.
bool collectContacts(const Curve2d& c1, const Curve2d& c2, const View2d& v1, const View2d& v2, bool whole1,
                     bool whole2, double eps, std::vector<Contact>& raw, Status* st)
{
    const View2d r1 = whole1 ? wholeView(v1) : v1;
    const View2d r2 = whole2 ? wholeView(v2) : v2;
    auto param = [eps, st](const View2d& v, bool whole, double u, const Point2d& p, double& t) {
        if (!whole) {
            t = v.toOurs(u);
            return true;
        }
        return viewParamOnWhole(v, u, p, eps, t, st);
    };
    libraryCall();
    Geom2dAPI_InterCurveCurve inter(r1.work(), r2.work(), eps);
    const Geom2dInt_GInter& g = inter.Intersector();
    if (!g.IsDone()) {
        markFailed(st);
        return true;
    }
    for (int i = 1; i <= g.NbPoints(); ++i) {
        const IntRes2d_IntersectionPoint& p = g.Point(i);
        const Point2d q = Occt2d::fromGp(p.Value());
        double t1 = 0.0, t2 = 0.0;
        if (param(v1, whole1, p.ParamOnFirst(), q, t1) && param(v2, whole2, p.ParamOnSecond(), q, t2))
            raw.push_back(Contact{t1, t2, q});
    }
    for (int i = 1; i <= g.NbSegments(); ++i) {
        const IntRes2d_IntersectionSegment& s = g.Segment(i);
        if (!s.HasFirstPoint() || !s.HasLastPoint()) continue;
        const IntRes2d_IntersectionPoint& a = s.FirstPoint();
        const IntRes2d_IntersectionPoint& b = s.LastPoint();
        if (!isContactSegment(r1, r2, a, b, eps, st)) {
            if (whole1 || whole2) return false;
            continue; // an overlap: no points
        }
        const double u1 = 0.5 * (a.ParamOnFirst() + b.ParamOnFirst());
        const double u2 = 0.5 * (a.ParamOnSecond() + b.ParamOnSecond());
        double t1 = 0.0, t2 = 0.0;
        if (!param(v1, whole1, u1, Occt2d::fromGp(r1.basis()->Value(u1)), t1) ||
            !param(v2, whole2, u2, Occt2d::fromGp(r2.basis()->Value(u2)), t2))
            continue;
        const Point2d q1 = c1.evalPoint(t1);
        const Point2d q2 = c2.evalPoint(t2);
        raw.push_back(Contact{t1, t2, Point2d(0.5 * (q1.x + q2.x), 0.5 * (q1.y + q2.y))});
    }
    if (whole1) addConicEndContacts(c1, v1, c2, true, eps, raw, st);
    if (whole2) addConicEndContacts(c2, v2, c1, false, eps, raw, st);
    return true;
}

// A curve that is a single point (a line segment of zero length) against a curve.
void intersectPoint(const Curve2d& pointCurve, const Point2d& p, const Curve2d& other, bool pointFirst, double eps,
                    std::vector<IntPoint2d>& out, Status* st)
{
    const double tp = pointCurve.getInterval().lowerBound();
    double t = 0.0;
    const Point2d foot = other.closestPointTo(p, &t, defaultTol(), st);
    if (!(foot.distanceTo(p) <= eps)) return;
    out.push_back(pointFirst ? IntPoint2d{tp, t, p} : IntPoint2d{t, tp, p});
}

} // namespace

bool viewOf(const Curve2d& c, View2d& out, OcctCurve2dImpl& own, bool* isPoint, Point2d* point, Status* status)
{
    if (isPoint) *isPoint = false;
    if (!c.isValid()) return false;
    const Interval range = c.getInterval();
    try {
        switch (c.kind()) {
        case CurveKind::EllipArc: {
            const OcctCurve2dImpl* impl = static_cast<const EllipArc2d&>(c).occtImpl();
            if (!impl) return false;
            out = viewOfImpl(*impl, range);
            return true;
        }
        case CurveKind::Nurb: {
            const OcctCurve2dImpl* impl = static_cast<const NurbCurve2d&>(c).occtImpl();
            if (!impl) return false;
            out = viewOfImpl(*impl, range);
            return true;
        }
        case CurveKind::LineSeg: {
            const auto& line = static_cast<const LineSeg2d&>(c);
            const Point2d s = line.startPnt();
            const Vector2d d = line.endPnt() - s;
            const double len = d.length();
            if (!s.isFinite() || !std::isfinite(len)) return false;
            if (!(len > 1e-300)) {
                if (isPoint) *isPoint = true;
                if (point) *point = s;
                return false;
            }
            libraryCall();
            // OpenCASCADE's line runs by length from our start point.
            own = OcctCurve2dImpl{};
            own.basis = new Geom2d_Line(gp_Pnt2d(s.x, s.y), gp_Dir2d(d.x, d.y));
            own.clampLength = false;
            out = viewOfImpl(own, range);
            out.scale = len;
            own.work = new Geom2d_TrimmedCurve(own.basis, out.toOcct(out.lo), out.toOcct(out.hi));
            return true;
        }
        case CurveKind::CircArc: {
            const auto& arc = static_cast<const CircArc2d&>(c);
            const Point2d ctr = arc.center();
            Vector2d ref = arc.refVec();
            ref.normalize();
            libraryCall();
            // A clockwise arc turns through an indirect frame.
            const Vector2d y = arc.isClockWise() ? -ref.perpVector() : ref.perpVector();
            own = OcctCurve2dImpl{};
            own.basis = new Geom2d_Circle(
                gp_Ax22d(gp_Pnt2d(ctr.x, ctr.y), gp_Dir2d(ref.x, ref.y), gp_Dir2d(y.x, y.y)), arc.radius());
            own.period = kTwoPi;
            own.clampLength = false;
            own.work = new Geom2d_TrimmedCurve(own.basis, range.lowerBound(), range.upperBound(), Standard_True,
                                               Standard_False);
            out = viewOfImpl(own, range);
            return true;
        }
        }
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    markFailed(status);
    return false;
}

Status intersectGeneral(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out)
{
    Status st = Status::Ok;
    if (!c1.isValid() || !c2.isValid()) return st;
    // Nothing is appended unless the whole search came through: a partial
    // answer after a failure would look like a real one.
    std::vector<Contact> raw;
    std::vector<IntPoint2d> points;
    try {
        const double eps = usableTol(tol.equalPoint());
        View2d v1, v2;
        OcctCurve2dImpl own1, own2;
        bool point1 = false, point2 = false;
        Point2d p1, p2;
        const bool ok1 = viewOf(c1, v1, own1, &point1, &p1, &st);
        const bool ok2 = viewOf(c2, v2, own2, &point2, &p2, &st);
        if (point1) {
            intersectPoint(c1, p1, c2, true, eps, points, &st);
        } else if (point2) {
            intersectPoint(c2, p2, c1, false, eps, points, &st);
        } else if (ok1 && ok2) {
            Bnd_Box2d box1, box2;
            if (!boxesOf(v1, v2, eps, box1, box2)) return Status::Failed;
            const double reach = touchReach(eps, sizeOf(box1, box2));
            // Circles and ellipses go in whole; should the whole curves share a
            // stretch, the pieces themselves decide whether they overlap.
            if (!collectContacts(c1, c2, v1, v2, isConic(v1), isConic(v2), eps, raw, &st)) {
                raw.clear();
                if (!collectContacts(c1, c2, v1, v2, false, false, eps, raw, &st)) return st; // an overlap
            }
            addMissedCrossings(c1, c2, v1, v2, box1, box2, eps, reach, raw, &st);
            for (Contact& c : raw) {
                c.t1 = seamToLowerBound(c1, v1, c.t1, eps);
                c.t2 = seamToLowerBound(c2, v2, c.t2, eps);
            }
            mergeContacts(c1, c2, raw, eps, reach, &st);
            for (Contact& c : raw) refineTangent(c1, c2, c, eps, &st);
            // OpenCASCADE's own confusion tolerance can exceed a small eps (a
            // drawing in small units): a contact whose curves stay farther
            // apart than eps (doubled, for the placing of the point itself)
            // is no contact at this tolerance. The points at its parameters
            // are tried first; a shallow crossing fixes its parameters only
            // to about eps / sine along the curves, so then the distances of
            // its point to the curves decide.
            std::erase_if(raw, [&](const Contact& c) {
                if (residual(c1, c2, c) <= 2.0 * eps) return false;
                return !(c1.closestPointTo(c.p, nullptr, defaultTol(), &st).distanceTo(c.p) <= 2.0 * eps &&
                         c2.closestPointTo(c.p, nullptr, defaultTol(), &st).distanceTo(c.p) <= 2.0 * eps);
            });
            append(raw, points);
        }
    } catch (const Standard_Failure&) {
        st = Status::Failed;
    } catch (const std::exception&) {
        st = Status::Failed;
    }
    if (st == Status::Ok) out.insert(out.end(), points.begin(), points.end());
    return st;
}

Status intersectSelf(const Curve2d& c, const Tol& tol, std::vector<IntPoint2d>& out)
{
    Status st = Status::Ok;
    // Lines, circular and elliptical arcs never cross themselves.
    if (!c.isValid() || c.kind() != CurveKind::Nurb) return st;
    std::vector<Contact> raw;
    try {
        View2d v;
        OcctCurve2dImpl own;
        if (!viewOf(c, v, own, nullptr, nullptr, &st)) return st;
        const double eps = usableTol(tol.equalPoint());
        const double span = v.hi - v.lo;
        const double ptol = 1e-9 * std::max(1.0, span);
        const bool closed = c.isClosed(Tol(eps, tol.equalVector()));

        libraryCall();
        Geom2dAPI_InterCurveCurve inter(v.work(), eps);
        const Geom2dInt_GInter& g = inter.Intersector();
        if (!g.IsDone()) return Status::Failed;
        auto add = [&](double u1, double u2, const Point2d& p) {
            double t1 = v.toOurs(u1);
            double t2 = v.toOurs(u2);
            if (t1 > t2) std::swap(t1, t2);
            if (t2 - t1 <= ptol) return;                                      // one and the same point
            if (closed && t1 - v.lo <= ptol && v.hi - t2 <= ptol) return;    // where a closed curve meets itself
            for (const Contact& k : raw)
                if (k.p.distanceTo(p) <= eps && std::fabs(k.t1 - t1) <= 1e-6 * span &&
                    std::fabs(k.t2 - t2) <= 1e-6 * span)
                    return;
            raw.push_back(Contact{t1, t2, p});
        };
        for (int i = 1; i <= g.NbPoints(); ++i) {
            const IntRes2d_IntersectionPoint& p = g.Point(i);
            add(p.ParamOnFirst(), p.ParamOnSecond(), Occt2d::fromGp(p.Value()));
        }
        for (int i = 1; i <= g.NbSegments(); ++i) {
            const IntRes2d_IntersectionSegment& s = g.Segment(i);
            if (!s.HasFirstPoint() || !s.HasLastPoint()) continue;
            const IntRes2d_IntersectionPoint& a = s.FirstPoint();
            const IntRes2d_IntersectionPoint& b = s.LastPoint();
            // A piece that runs back along itself is an overlap, not a crossing.
            if (a.Value().Distance(b.Value()) > 10.0 * eps) continue;
            const gp_Pnt2d m((a.Value().XY() + b.Value().XY()) * 0.5);
            add(0.5 * (a.ParamOnFirst() + b.ParamOnFirst()), 0.5 * (a.ParamOnSecond() + b.ParamOnSecond()),
                Occt2d::fromGp(m));
        }
        std::sort(raw.begin(), raw.end(), [](const Contact& a, const Contact& b) { return a.t1 < b.t1; });
    } catch (const Standard_Failure&) {
        return Status::Failed;
    } catch (const std::exception&) {
        return Status::Failed;
    }
    append(raw, out);
    return st;
}

Point2d closestGeneral(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol, Status* status)
{
    onOther = Occt2d::nanPoint();
    Point2d best = Occt2d::nanPoint();
    if (!c1.isValid() || !c2.isValid()) return best;
    Status st = Status::Ok;
    try {
        // Crossing curves answer a common point.
        std::vector<IntPoint2d> common;
        st = intersectGeneral(c1, c2, tol, common);
        if (!common.empty()) {
            onOther = c2.evalPoint(common.front().param2);
            return c1.evalPoint(common.front().param1);
        }
        double bestD = std::numeric_limits<double>::infinity();
        auto consider = [&](const Point2d& a, const Point2d& b) {
            const double d = a.distanceTo(b);
            if (std::isfinite(d) && d < bestD) {
                bestD = d;
                best = a;
                onOther = b;
            }
        };
        // OpenCASCADE's extrema are interior only: the ends take part here.
        for (const Point2d& e : {c1.startPoint(), c1.endPoint()}) consider(e, c2.closestPointTo(e, nullptr, tol, &st));
        for (const Point2d& e : {c2.startPoint(), c2.endPoint()}) consider(c1.closestPointTo(e, nullptr, tol, &st), e);
        View2d v1, v2;
        OcctCurve2dImpl own1, own2;
        if (viewOf(c1, v1, own1, nullptr, nullptr, &st) && viewOf(c2, v2, own2, nullptr, nullptr, &st)) {
            libraryCall();
            try {
                double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
                const Handle(Geom2d_Curve)& e1 = v1.extremaCurve(a0, a1);
                const Handle(Geom2d_Curve)& e2 = v2.extremaCurve(b0, b1);
                Geom2dAPI_ExtremaCurveCurve ext(e1, e2, a0, a1, b0, b1);
                for (int i = 1; i <= ext.NbExtrema(); ++i) {
                    double u1 = 0.0, u2 = 0.0, t1 = 0.0, t2 = 0.0;
                    ext.Parameters(i, u1, u2);
                    if (v1.toOursInside(u1, t1) && v2.toOursInside(u2, t2))
                        consider(c1.evalPoint(t1), c2.evalPoint(t2));
                }
            } catch (const Standard_Failure&) {
                // Parallel curves have no isolated extrema; the ends stand.
            }
        }
    } catch (const Standard_Failure&) {
        st = Status::Failed;
    } catch (const std::exception&) {
        st = Status::Failed;
    }
    if (st == Status::Failed) markFailed(status);
    return best;
}

bool sameCurve(const Curve2d& c1, const Curve2d& c2)
{
    if (&c1 == &c2) return true;
    if (c1.kind() != c2.kind() || !c1.isValid() || !c2.isValid()) return false;
    const Interval r1 = c1.getInterval();
    const Interval r2 = c2.getInterval();
    if (r1.lowerBound() != r2.lowerBound() || r1.upperBound() != r2.upperBound()) return false;
    switch (c1.kind()) {
    case CurveKind::Nurb:
        return static_cast<const NurbCurve2d&>(c1).isEqualTo(static_cast<const NurbCurve2d&>(c2));
    case CurveKind::EllipArc: {
        const auto& a = static_cast<const EllipArc2d&>(c1);
        const auto& b = static_cast<const EllipArc2d&>(c2);
        return a.center() == b.center() && a.majorAxis() == b.majorAxis() && a.minorAxis() == b.minorAxis() &&
               a.majorRadius() == b.majorRadius() && a.minorRadius() == b.minorRadius();
    }
    case CurveKind::LineSeg: {
        const auto& a = static_cast<const LineSeg2d&>(c1);
        const auto& b = static_cast<const LineSeg2d&>(c2);
        return a.startPnt() == b.startPnt() && a.endPnt() == b.endPnt();
    }
    case CurveKind::CircArc: {
        const auto& a = static_cast<const CircArc2d&>(c1);
        const auto& b = static_cast<const CircArc2d&>(c2);
        return a.center() == b.center() && a.radius() == b.radius() && a.refVec() == b.refVec() &&
               a.isClockWise() == b.isClockWise();
    }
    }
    return false;
}

} // namespace ge::detail
