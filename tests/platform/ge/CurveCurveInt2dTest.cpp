// Randomized cross-checks of the curve-curve intersection over every pair of
// curve kinds (deterministic seed). For each pair:
//  - every reported point lies on both curves at both reported parameters,
//    which lie inside the curves' intervals;
//  - swapping the curves gives the same points with the parameters swapped;
//  - moving both curves by a rigid motion (rotations, translations, a
//    mirroring) moves the points alike and keeps the parameters of curves
//    whose parameter a motion does not change (lines, ellipses, NURBS);
//  - scaling the drawing (by 1e3 and 1e-3, the tolerance scaled alike) and
//    moving it far from the origin gives the same points, moved alike, with
//    the same parameters: no threshold depends on the drawing's units;
//  - where the crossing is clean (transversal, away from the ends), the
//    number of points equals the number of crossings of two fine polylines
//    through the curves, an independent count.
// Tangent and near-end pairs, whose points are worked out by hand, go
// through the same checks.
#include "GeTestUtil.h"
#include "NurbsTestUtil.h"

#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace getest;
using ge::CircArc2d;
using ge::Curve2d;
using ge::CurveCurveInt2d;
using ge::EllipArc2d;
using ge::IntPoint2d;
using ge::KnotVector;
using ge::LineSeg2d;
using ge::NurbCurve2d;
using ge::Tol;

enum class Kind { Line, ArcCcw, ArcCw3, Circle, EllArc, EllFull, NurbCubic, NurbRational, NurbPeriodic };

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Line: return "line";
    case Kind::ArcCcw: return "ccw arc";
    case Kind::ArcCw3: return "clockwise 3-point arc";
    case Kind::Circle: return "circle";
    case Kind::EllArc: return "elliptical arc";
    case Kind::EllFull: return "full ellipse";
    case Kind::NurbCubic: return "cubic NURBS";
    case Kind::NurbRational: return "rational NURBS";
    case Kind::NurbPeriodic: return "periodic NURBS";
    }
    return "?";
}

constexpr Kind kKinds[] = {Kind::Line,   Kind::ArcCcw,    Kind::ArcCw3,       Kind::Circle,      Kind::EllArc,
                           Kind::EllFull, Kind::NurbCubic, Kind::NurbRational, Kind::NurbPeriodic};

// A curve drawn at random, kept as data so that it can be rebuilt moved.
struct RandomCurve {
    Kind kind = Kind::Line;
    std::vector<Point2d> pts; // line ends, arc's three points, NURBS poles
    Point2d centre;
    double r1 = 1.0, r2 = 1.0;
    Vector2d major{1.0, 0.0};
    bool minorClockwise = false; // minor axis on the clockwise side of the major one
    double start = 0.0, end = 0.0;
    std::vector<double> knots, weights;

    // The motion's effect on a direction (unit length kept).
    static Vector2d turn(const Xform& x, const Vector2d& v)
    {
        Vector2d d = x.apply(Point2d(v.x, v.y)) - x.apply(Point2d());
        d.normalize();
        return d;
    }

    std::unique_ptr<Curve2d> build(const Xform& x) const
    {
        std::vector<Point2d> moved;
        for (const Point2d& p : pts) moved.push_back(x.apply(p));
        switch (kind) {
        case Kind::Line: return std::make_unique<LineSeg2d>(moved[0], moved[1]);
        case Kind::ArcCcw:
            // A mirroring turns the arc clockwise: then only three points describe it.
            if (x.mirror)
                return std::make_unique<CircArc2d>(x.apply(onCircle(centre, r1, start)),
                                                   x.apply(onCircle(centre, r1, 0.5 * (start + end))),
                                                   x.apply(onCircle(centre, r1, end)));
            return std::make_unique<CircArc2d>(x.apply(centre), r1 * x.scale, start + x.angle, end + x.angle);
        case Kind::ArcCw3: return std::make_unique<CircArc2d>(moved[0], moved[1], moved[2]);
        case Kind::Circle: return std::make_unique<CircArc2d>(x.apply(centre), r1 * x.scale);
        case Kind::EllArc:
        case Kind::EllFull: {
            const Vector2d minor = minorClockwise ? -major.perpVector() : major.perpVector();
            const double a = r1 * x.scale, b = r2 * x.scale;
            if (kind == Kind::EllFull)
                return std::make_unique<EllipArc2d>(x.apply(centre), turn(x, major), turn(x, minor), a, b);
            return std::make_unique<EllipArc2d>(x.apply(centre), turn(x, major), turn(x, minor), a, b, start, end);
        }
        case Kind::NurbCubic: return std::make_unique<NurbCurve2d>(3, KnotVector(knots), moved);
        case Kind::NurbRational: return std::make_unique<NurbCurve2d>(2, KnotVector(knots), moved, weights);
        case Kind::NurbPeriodic: return std::make_unique<NurbCurve2d>(3, KnotVector(knots), moved, true);
        }
        return nullptr;
    }

    // Whether a rigid motion leaves the parameter of each point as it was.
    bool paramsInvariant(const Xform& x) const
    {
        const bool arc = kind == Kind::ArcCcw || kind == Kind::ArcCw3 || kind == Kind::Circle;
        return !arc || (x.angle == 0.0 && !x.mirror);
    }
};

class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    double uni(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    Point2d point() { return {uni(-4.0, 4.0), uni(-4.0, 4.0)}; }

    RandomCurve make(Kind k)
    {
        RandomCurve c;
        c.kind = k;
        switch (k) {
        case Kind::Line: c.pts = {point(), point()}; break;
        case Kind::ArcCcw:
            c.centre = point();
            c.r1 = uni(0.5, 4.0);
            c.start = uni(-7.0, 7.0);
            c.end = c.start + uni(0.3, 6.0);
            break;
        case Kind::ArcCw3: {
            const Point2d ctr = point();
            const double r = uni(0.5, 4.0);
            const double a0 = uni(-3.2, 3.2);
            const double sweep = uni(0.3, 6.0);
            // Clockwise: the angle falls from the first point to the last.
            c.pts = {onCircle(ctr, r, a0), onCircle(ctr, r, a0 - 0.5 * sweep), onCircle(ctr, r, a0 - sweep)};
            break;
        }
        case Kind::Circle:
            c.centre = point();
            c.r1 = uni(0.5, 4.0);
            break;
        case Kind::EllArc:
        case Kind::EllFull: {
            c.centre = point();
            const double a = uni(0.0, 2.0 * kPi);
            c.major = {std::cos(a), std::sin(a)};
            c.minorClockwise = uni(0.0, 1.0) < 0.5;
            c.r1 = uni(0.5, 4.0);
            c.r2 = uni(0.3, 4.0); // now and then above the major radius
            c.start = uni(-7.0, 7.0);
            c.end = c.start + uni(0.3, 6.0);
            break;
        }
        case Kind::NurbCubic: {
            const int n = 5 + static_cast<int>(uni(0.0, 3.0));
            for (int i = 0; i < n; ++i) c.pts.push_back(point());
            c.knots = {0, 0, 0, 0};
            for (int i = 1; i <= n - 4; ++i) c.knots.push_back(i + uni(-0.3, 0.3));
            for (int i = 0; i < 4; ++i) c.knots.push_back(n - 3);
            break;
        }
        case Kind::NurbRational: {
            for (int i = 0; i < 5; ++i) {
                c.pts.push_back(point());
                c.weights.push_back(uni(0.4, 2.5));
            }
            c.knots = {0, 0, 0, 1, 2, 3, 3, 3};
            break;
        }
        case Kind::NurbPeriodic: {
            // A closed loop round a centre: poles at growing angles, n + 1 knots.
            const Point2d ctr = point();
            const int n = 6;
            const double a0 = uni(0.0, 2.0 * kPi);
            for (int i = 0; i < n; ++i) c.pts.push_back(onCircle(ctr, uni(1.0, 4.0), a0 + 2.0 * kPi * i / n));
            for (int i = 0; i <= n; ++i) c.knots.push_back(0.5 * i);
            break;
        }
        }
        return c;
    }

private:
    std::mt19937 m_rng;
};

// --- An independent count: crossings of two fine polylines. ---

struct Polyline {
    std::vector<Point2d> p;
};

Polyline sample(const Curve2d& c, int n)
{
    Polyline pl;
    const ge::Interval iv = c.getInterval();
    for (int i = 0; i <= n; ++i) pl.p.push_back(c.evalPoint(iv.lowerBound() + iv.length() * i / n));
    return pl;
}

struct Crossing {
    Point2d at;
    double sine; // of the angle between the two segments
};

// Proper crossings of segment ranges [a0, a1) and [b0, b1), found by halving
// the longer range while the boxes meet.
void crossings(const Polyline& a, int a0, int a1, const Polyline& b, int b0, int b1, std::vector<Crossing>& out)
{
    auto box = [](const Polyline& pl, int i0, int i1, double& x0, double& y0, double& x1, double& y1) {
        x0 = y0 = 1e300;
        x1 = y1 = -1e300;
        for (int i = i0; i <= i1; ++i) {
            x0 = std::min(x0, pl.p[static_cast<size_t>(i)].x);
            x1 = std::max(x1, pl.p[static_cast<size_t>(i)].x);
            y0 = std::min(y0, pl.p[static_cast<size_t>(i)].y);
            y1 = std::max(y1, pl.p[static_cast<size_t>(i)].y);
        }
    };
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    box(a, a0, a1, ax0, ay0, ax1, ay1);
    box(b, b0, b1, bx0, by0, bx1, by1);
    if (ax0 > bx1 || bx0 > ax1 || ay0 > by1 || by0 > ay1) return;
    if (a1 - a0 > 4 || b1 - b0 > 4) {
        if (a1 - a0 >= b1 - b0) {
            const int m = (a0 + a1) / 2;
            crossings(a, a0, m, b, b0, b1, out);
            crossings(a, m, a1, b, b0, b1, out);
        } else {
            const int m = (b0 + b1) / 2;
            crossings(a, a0, a1, b, b0, m, out);
            crossings(a, a0, a1, b, m, b1, out);
        }
        return;
    }
    for (int i = a0; i < a1; ++i) {
        const Point2d p = a.p[static_cast<size_t>(i)];
        const Vector2d d = a.p[static_cast<size_t>(i + 1)] - p;
        for (int j = b0; j < b1; ++j) {
            const Point2d q = b.p[static_cast<size_t>(j)];
            const Vector2d e = b.p[static_cast<size_t>(j + 1)] - q;
            const double den = d.crossProduct(e);
            if (den == 0.0) continue;
            const double s = (q - p).crossProduct(e) / den;
            const double t = (q - p).crossProduct(d) / den;
            // Half-open, so that a crossing on a shared vertex counts once.
            if (s < 0.0 || s >= 1.0 || t < 0.0 || t >= 1.0) continue;
            out.push_back({p + d * s, std::fabs(den) / (d.length() * e.length())});
        }
    }
}

double distanceToPolyline(const Point2d& q, const Polyline& pl)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < pl.p.size(); ++i) best = std::min(best, LineSeg2d(pl.p[i], pl.p[i + 1]).closestPointTo(q).distanceTo(q));
    return best;
}

// The polyline count, or -1 when the case is not clean enough to count
// crossings on polylines: a shallow crossing, two crossings close together,
// or an end of one curve near the other (where a contact may or may not be).
int cleanCrossingCount(const Curve2d& a, const Curve2d& b)
{
    constexpr int kSamples = 3000;
    const Polyline pa = sample(a, kSamples);
    const Polyline pb = sample(b, kSamples);
    std::vector<Crossing> found;
    crossings(pa, 0, kSamples, pb, 0, kSamples, found);
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].sine < 0.05) return -1;
        for (size_t j = 0; j < i; ++j)
            if (found[i].at.distanceTo(found[j].at) < 1e-2) return -1;
    }
    for (const Curve2d* c : {&a, &b}) {
        const Polyline& other = c == &a ? pb : pa;
        if (c->isClosed(Tol(1e-9, 1e-12))) continue; // a seam, not ends
        for (const Point2d& e : {c->startPoint(), c->endPoint()})
            if (distanceToPolyline(e, other) < 1e-2) return -1;
    }
    return static_cast<int>(found.size());
}

// --- The checks. ---

// A parameter difference that may be a whole period of a closed curve.
bool sameParam(const Curve2d& c, double t, double u)
{
    const ge::Interval iv = c.getInterval();
    const double slack = 1e-7 * std::max(1.0, iv.length());
    if (std::fabs(t - u) <= slack) return true;
    // The seam of a closed curve has both bounds.
    return c.isClosed(Tol(1e-9, 1e-12)) && std::fabs(std::fabs(t - u) - iv.length()) <= slack;
}

constexpr double kTol = 1e-9; // the intersection's equal-point tolerance

void checkOnBoth(const Curve2d& a, const Curve2d& b, const std::vector<IntPoint2d>& pts)
{
    for (const IntPoint2d& g : pts) {
        EXPECT_TRUE(a.getInterval().contains(g.param1)) << g.param1;
        EXPECT_TRUE(b.getInterval().contains(g.param2)) << g.param2;
        EXPECT_TRUE(pointNear(a.evalPoint(g.param1), g.point, kTol));
        EXPECT_TRUE(pointNear(b.evalPoint(g.param2), g.point, kTol));
    }
}

const IntPoint2d* nearest(const std::vector<IntPoint2d>& pts, const Point2d& p)
{
    const IntPoint2d* best = nullptr;
    for (const IntPoint2d& h : pts)
        if (!best || h.point.distanceTo(p) < best->point.distanceTo(p)) best = &h;
    return best;
}

// The drawing scaled up and down (the tolerance scaled alike) and moved far
// from the origin.
std::vector<Xform> unitChanges()
{
    return {
        {"scaled by 1e3", 0.0, false, {0.0, 0.0}, 1e3},
        {"scaled by 1e-3", 0.0, false, {0.0, 0.0}, 1e-3},
        {"moved to 1e6", 0.0, false, {1e6, -1e6}, 1.0},
    };
}

// The checks above for one pair of curves; their points at the identity.
std::vector<IntPoint2d> checkPair(const RandomCurve& d1, const RandomCurve& d2)
{
    const Tol tol(kTol, 1e-12);
    const std::vector<Xform> motions = {
        {"rotated+translated", 0.7, false, {-3.5, 12.25}},
        {"mirrored+rotated+translated", 2.0, true, {7.0, -2.0}},
    };
    const Xform none{"identity", 0.0, false, {0.0, 0.0}};
    const auto a = d1.build(none);
    const auto b = d2.build(none);
    EXPECT_TRUE(a->isValid() && b->isValid());
    if (!a->isValid() || !b->isValid()) return {};

    const CurveCurveInt2d found(*a, *b, tol);
    EXPECT_EQ(found.status(), ge::Status::Ok);
    const std::vector<IntPoint2d> ab = found.points();
    checkOnBoth(*a, *b, ab);

    // Swapped.
    const std::vector<IntPoint2d> ba = CurveCurveInt2d(*b, *a, tol).points();
    EXPECT_EQ(ab.size(), ba.size());
    checkOnBoth(*b, *a, ba);
    for (const IntPoint2d& g : ab) {
        const IntPoint2d* h = nearest(ba, g.point);
        if (!h) break;
        EXPECT_TRUE(pointNear(h->point, g.point, 2 * kTol));
        EXPECT_TRUE(sameParam(*a, h->param2, g.param1)) << h->param2 << " vs " << g.param1;
        EXPECT_TRUE(sameParam(*b, h->param1, g.param2)) << h->param1 << " vs " << g.param2;
    }

    // Moved, scaled. Far from the origin the coordinates themselves carry a
    // rounding error of about 1e6 times the machine epsilon.
    std::vector<Xform> changes = motions;
    for (const Xform& x : unitChanges()) changes.push_back(x);
    for (const Xform& x : changes) {
        SCOPED_TRACE(x.name);
        const double far = std::max(std::fabs(x.shift.x), std::fabs(x.shift.y));
        const double near = std::max(kTol, 1e3 * far * std::numeric_limits<double>::epsilon());
        const double scaledTol = kTol * x.scale;
        const auto am = d1.build(x);
        const auto bm = d2.build(x);
        const std::vector<IntPoint2d> abm = CurveCurveInt2d(*am, *bm, Tol(scaledTol, 1e-12)).points();
        EXPECT_EQ(ab.size(), abm.size());
        for (const IntPoint2d& g : abm) {
            EXPECT_TRUE(am->getInterval().contains(g.param1)) << g.param1;
            EXPECT_TRUE(bm->getInterval().contains(g.param2)) << g.param2;
            EXPECT_TRUE(pointNear(am->evalPoint(g.param1), g.point, near * x.scale));
            EXPECT_TRUE(pointNear(bm->evalPoint(g.param2), g.point, near * x.scale));
        }
        for (const IntPoint2d& g : ab) {
            const Point2d want = x.apply(g.point);
            const IntPoint2d* h = nearest(abm, want);
            if (!h) break;
            // A touch is placed only to about the square root of the
            // tolerance along the curves, wherever the drawing lies.
            EXPECT_TRUE(pointNear(h->point, want, 1e-4 * x.scale));
            if (d1.paramsInvariant(x)) {
                EXPECT_NEAR(h->param1, g.param1, 1e-4 * std::max(1.0, a->getInterval().length()));
            }
            if (d2.paramsInvariant(x)) {
                EXPECT_NEAR(h->param2, g.param2, 1e-4 * std::max(1.0, b->getInterval().length()));
            }
        }
    }
    return ab;
}

class AllPairs : public ::testing::TestWithParam<std::pair<Kind, Kind>> {};

TEST_P(AllPairs, IntersectionsAgreeWithThemselvesAndWithPolylines)
{
    const auto [k1, k2] = GetParam();
    // One seed per pair, so each pair draws the same cases whatever runs before it.
    Generator gen(1000u + 17u * static_cast<unsigned>(k1) + static_cast<unsigned>(k2));
    int counted = 0, points = 0;
    constexpr int kCases = 40;
    for (int i = 0; i < kCases; ++i) {
        const RandomCurve d1 = gen.make(k1);
        const RandomCurve d2 = gen.make(k2);
        SCOPED_TRACE("case " + std::to_string(i));
        const std::vector<IntPoint2d> ab = checkPair(d1, d2);
        points += static_cast<int>(ab.size());

        // Independent count.
        const Xform none{"identity", 0.0, false, {0.0, 0.0}};
        const int want = cleanCrossingCount(*d1.build(none), *d2.build(none));
        if (want >= 0) {
            ++counted;
            EXPECT_EQ(static_cast<int>(ab.size()), want);
        }
    }
    // The polyline count must have judged a good share of the cases, and the
    // pairs must have met now and then, or the checks above say little.
    EXPECT_GE(counted, kCases / 2);
    EXPECT_GT(points, 0);
}

// Descriptions of hand-made curves for the tangent and near-end pairs.
RandomCurve lineCurve(Point2d a, Point2d b)
{
    RandomCurve c;
    c.kind = Kind::Line;
    c.pts = {a, b};
    return c;
}
RandomCurve circleCurve(Point2d centre, double r)
{
    RandomCurve c;
    c.kind = Kind::Circle;
    c.centre = centre;
    c.r1 = r;
    return c;
}
// Axis-parallel ellipse about the origin: the major axis along x.
RandomCurve ellipseCurve(double a, double b, double start = 0.0, double end = 2 * kPi)
{
    RandomCurve c;
    c.kind = end - start >= 2 * kPi ? Kind::EllFull : Kind::EllArc;
    c.r1 = a;
    c.r2 = b;
    c.start = start;
    c.end = end;
    return c;
}
// The cubic Bezier arch (0, 0) (1, 2) (2, 2) (3, 0): x = 3t, y = 6t(1 - t),
// top (1.5, 1.5) at t = 1/2.
RandomCurve archCurve()
{
    RandomCurve c;
    c.kind = Kind::NurbCubic;
    c.pts = {{0, 0}, {1, 2}, {2, 2}, {3, 0}};
    c.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    return c;
}
// The quadratic Bezier parabola y = (x / 2)^2 - 1 over [-4, 4].
RandomCurve parabolaCurve()
{
    RandomCurve c;
    c.kind = Kind::NurbRational;
    c.pts = {{-4, 3}, {0, -5}, {4, 3}};
    c.weights = {1, 1, 1};
    c.knots = {0, 0, 0, 1, 1, 1};
    return c;
}

struct HandPair {
    const char* name;
    RandomCurve a, b;
    std::vector<Point2d> want; // the points, worked out by hand
};

std::vector<HandPair> handPairs()
{
    const double gap = 0.5 * kTol; // an end this far off the other curve still meets it
    return {
        {"line touching a circle", lineCurve({-3, 1}, {3, 1}), circleCurve({0, 0}, 1), {{0, 1}}},
        {"circles touching outside", circleCurve({0, 0}, 1), circleCurve({3, 0}, 2), {{1, 0}}},
        {"line touching an ellipse", ellipseCurve(2, 1), lineCurve({-3, 1}, {3, 1}), {{0, 1}}},
        {"ellipse touching its circumcircle twice", ellipseCurve(2, 1), circleCurve({0, 0}, 2), {{2, 0}, {-2, 0}}},
        {"line touching a cubic's top", archCurve(), lineCurve({-1, 1.5}, {4, 1.5}), {{1.5, 1.5}}},
        // (x / 2)^2 = y + 1 and x^2 / 4 + y^2 = 1 give y = 0 or y = -1, where
        // the parabola touches the ellipse from inside.
        {"parabola touching an ellipse and crossing it", parabolaCurve(), ellipseCurve(2, 1),
         {{-2, 0}, {0, -1}, {2, 0}}},
        {"line ending on a circle", lineCurve({0, 0}, {1, 0}), circleCurve({0, 0}, 1), {{1, 0}}},
        {"line ending a hair short of a circle", lineCurve({0, 0}, {1 - gap, 0}), circleCurve({0, 0}, 1), {{1, 0}}},
        {"elliptical arc ending on a line", ellipseCurve(2, 1, 0, kPi / 2), lineCurve({0, -2}, {0, 2}), {{0, 1}}},
        {"cubic starting on a line's end", archCurve(), lineCurve({-1, 0}, {0, 0}), {{0, 0}}},
        {"cubic ending ten tolerances short of a line", archCurve(),
         lineCurve({3 + 10 * kTol, -1}, {3 + 10 * kTol, 1}), {}},
    };
}

TEST(CurveCurveInt2d, TangentAndNearEndPairs)
{
    for (const HandPair& c : handPairs()) {
        SCOPED_TRACE(c.name);
        const std::vector<IntPoint2d> got = checkPair(c.a, c.b);
        ASSERT_EQ(got.size(), c.want.size());
        for (const Point2d& w : c.want) {
            const IntPoint2d* h = nearest(got, w);
            ASSERT_TRUE(h);
            EXPECT_TRUE(pointNear(h->point, w, 1e-4)); // a touch is placed to about sqrt(tol)
        }
    }
}

std::vector<std::pair<Kind, Kind>> allPairs()
{
    std::vector<std::pair<Kind, Kind>> v;
    for (Kind a : kKinds)
        for (Kind b : kKinds) v.emplace_back(a, b);
    return v;
}

std::string pairName(const ::testing::TestParamInfo<std::pair<Kind, Kind>>& info)
{
    std::string s = std::string(kindName(info.param.first)) + "_vs_" + kindName(info.param.second);
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// Regression: OpenCASCADE samples a B-spline at its knot count times its
// degree (12 points for this cubic of three spans) to find crossings with a
// conic, and the two crossings inside the sharply turning last span fell
// between two samples: no points at all. The expected crossings come from an
// independent evaluator (de Boor) and bisection on the distance to the centre.
TEST(CurveCurveInt2d, TwoCrossingsInOneSharplyTurningSpan)
{
    const int degree = 3;
    const std::vector<double> knots = {0, 0, 0, 0, 1.0237123160947175, 2.2381740186035084, 3, 3, 3, 3};
    const std::vector<Point2d> poles = {{-2.6543219169090113, -1.4952793720801525}, {-2.1942672221463035, 3.7383772434930043},
                                        {-3.3473055091216461, -3.2940243986344555}, {-1.8582799377859152, -3.4727635188337151},
                                        {1.8219672449545454, -2.637227450135387},   {-3.2101615090953617, 3.2552554201816122}};
    const Point2d centre(-0.87859991348548094, 3.3953993885259282);
    const double radius = 2.1956377243057457;
    auto gap = [&](double t) { return deBoor(degree, knots, poles, {}, t).distanceTo(centre) - radius; };
    // Sign changes on a fine grid, then bisection.
    std::vector<double> want;
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        double lo = 3.0 * i / n, hi = 3.0 * (i + 1) / n;
        if ((gap(lo) > 0) == (gap(hi) > 0)) continue;
        for (int k = 0; k < 100; ++k) {
            const double mid = 0.5 * (lo + hi);
            ((gap(mid) > 0) == (gap(lo) > 0) ? lo : hi) = mid;
        }
        want.push_back(0.5 * (lo + hi));
    }
    ASSERT_EQ(want.size(), 2u);

    const NurbCurve2d spline(degree, KnotVector(knots), poles);
    const CircArc2d circle(centre, radius);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "circle first" : "spline first");
        CurveCurveInt2d ints = swapped ? CurveCurveInt2d(circle, spline) : CurveCurveInt2d(spline, circle);
        ASSERT_EQ(ints.numIntPoints(), 2);
        std::vector<double> got;
        for (int i = 0; i < 2; ++i) {
            double p1 = 0, p2 = 0;
            ints.getIntParams(i, p1, p2);
            const double onSpline = swapped ? p2 : p1;
            const double angle = swapped ? p1 : p2;
            got.push_back(onSpline);
            EXPECT_TRUE(pointNear(ints.intPoint(i), deBoor(degree, knots, poles, {}, onSpline), 1e-9));
            EXPECT_TRUE(pointNear(ints.intPoint(i), getest::onCircle(centre, radius, angle), 1e-9));
        }
        std::sort(got.begin(), got.end());
        EXPECT_NEAR(got[0], want[0], 1e-9);
        EXPECT_NEAR(got[1], want[1], 1e-9);
    }
}

// A curve against a piece of itself cut at other knots still overlaps
// everywhere: no points, whichever kind the other curve is.
TEST(CurveCurveInt2d, OverlapWithACircleMadeAsARationalSpline)
{
    // The rational quadratic quarter circle of radius 2 about (1, 1).
    const double w = std::sqrt(0.5);
    const NurbCurve2d quarter(2, KnotVector({0, 0, 0, 1, 1, 1}), {{3, 1}, {3, 3}, {1, 3}}, {1, w, 1});
    const CircArc2d arc(Point2d(1, 1), 2.0, 0.2, 1.2);
    EXPECT_EQ(CurveCurveInt2d(quarter, arc).numIntPoints(), 0);
    EXPECT_EQ(CurveCurveInt2d(arc, quarter).numIntPoints(), 0);
    const CircArc2d circle(Point2d(1, 1), 2.0);
    EXPECT_EQ(CurveCurveInt2d(quarter, circle).numIntPoints(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AllPairs, ::testing::ValuesIn(allPairs()), pairName);

} // namespace
