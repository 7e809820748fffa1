// Closed-form intersection and nearest points of line segments and circular
// arcs. Everything works in a small fixed buffer on the stack: the hot path of
// the engine calls this for every candidate pair.
//
// The scheme, for any pair:
//  1. Overlapping pieces (collinear segments, arcs on one circle sharing a
//     stretch longer than the tolerance) give nothing at all.
//  2. The underlying line/circle intersections (crossings, or one tangency
//     point when the gap is within the tolerance) that lie inside both
//     intervals are candidates.
//  3. Every curve end that lies within the tolerance of the other curve is a
//     contact too, so touching ends and near misses under the tolerance count.
//  4. Contacts that belong to one place (the curves stay within the tolerance
//     between them) are merged; a contact at a curve end wins, so shared end
//     points come out with the exact end parameters.
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/LineSeg2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace ge::detail {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double sane(double eps) { return eps >= 0.0 ? eps : 0.0; }

// Left uninitialised on purpose: the buffer is filled as contacts arrive.
struct Contact {
    double p1;
    double p2;
    Point2d pt;   // on curve 1
    int endRank;  // how many of p1, p2 are curve ends
    bool fromEnd; // found from a curve end rather than as a crossing
};

// Enough for any pair: two crossings plus four end contacts.
constexpr int kMaxContacts = 8;

double dist2(const Point2d& a, const Point2d& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// What the pair code reads of a curve, taken once per call (the arc's end
// points cost a sine and a cosine each).
struct View {
    const Curve2d* curve;
    const LineSeg2d* line; // null for an arc
    const CircArc2d* arc;  // null for a line
    bool full;
    double lo, hi;
    Point2d end0, end1;
    Point2d base;    // line: the point of parameter 0
    Vector2d dir;    // line: the derivative
    double dirLen;   // line: |dir|
    Point2d centre;  // arc
    double radius;   // arc
    double minX, minY, maxX, maxY; // a box around the curve
};

// Every field is set here (no default initialisers: zeroing the record first
// costs as much as filling it).
View makeView(const Curve2d& c)
{
    View v;
    v.curve = &c;
    const Interval iv = c.getInterval();
    v.lo = iv.lowerBound();
    v.hi = iv.upperBound();
    if (c.kind() == CurveKind::LineSeg) {
        const auto* l = static_cast<const LineSeg2d*>(&c);
        v.line = l;
        v.arc = nullptr;
        v.full = false;
        v.end0 = l->evalPoint(v.lo);
        v.end1 = l->evalPoint(v.hi);
        v.base = l->evalPoint(0.0);
        v.dir = l->direction();
        v.dirLen = std::sqrt(v.dir.lengthSqrd());
        v.centre = v.base;
        v.radius = 0.0;
        v.minX = std::min(v.end0.x, v.end1.x);
        v.maxX = std::max(v.end0.x, v.end1.x);
        v.minY = std::min(v.end0.y, v.end1.y);
        v.maxY = std::max(v.end0.y, v.end1.y);
    } else {
        const auto* a = static_cast<const CircArc2d*>(&c);
        v.line = nullptr;
        v.arc = a;
        v.full = a->isFullCircle();
        v.end0 = a->evalPoint(v.lo);
        v.end1 = a->evalPoint(v.hi);
        v.centre = a->center();
        v.radius = a->radius();
        v.base = v.centre;
        v.dir = Vector2d(0.0, 0.0);
        v.dirLen = 0.0;
        v.minX = v.centre.x - v.radius;
        v.maxX = v.centre.x + v.radius;
        v.minY = v.centre.y - v.radius;
        v.maxY = v.centre.y + v.radius;
    }
    return v;
}

bool boxesApart(const View& a, const View& b, double eps)
{
    return a.minX > b.maxX + eps || b.minX > a.maxX + eps || a.minY > b.maxY + eps || b.minY > a.maxY + eps;
}

// A quick necessary test for p lying within eps of the curve; the exact
// nearest point is only computed when it passes.
bool mayBeNear(const View& v, const Point2d& p, double eps)
{
    if (v.line) {
        if (!(v.dirLen > 0.0)) return dist2(p, v.end0) <= eps * eps;
        const Vector2d w = p - v.base;
        if (!(std::fabs(w.crossProduct(v.dir)) <= eps * v.dirLen)) return false;
        const double t = w.dotProduct(v.dir) / (v.dirLen * v.dirLen);
        const double slack = eps / v.dirLen;
        return t >= v.lo - slack && t <= v.hi + slack;
    }
    const double d = std::sqrt(dist2(p, v.centre));
    return std::fabs(d - v.radius) <= eps;
}

bool isEndParam(const View& v, double t) { return !v.full && (t == v.lo || t == v.hi); }

// Parameter on the arc of a point known to lie on its circle; false when the
// direction falls in the arc's gap. On a full circle a point within eps of
// the seam (from below) takes the lower bound.
bool arcParam(const CircArc2d& arc, const Point2d& p, double eps, double& t)
{
    const Interval iv = arc.getInterval();
    const double lo = iv.lowerBound();
    const double hi = iv.upperBound();
    t = arc.normalizeParam(arc.angleOf(p));
    if (!std::isfinite(t)) return false;
    if (arc.isFullCircle()) {
        if (arc.radius() * (lo + kTwoPi - t) <= eps) t = lo;
        t = std::min(t, hi);
        return true;
    }
    return t <= hi;
}

bool lineParamInside(const View& l, double s) { return s >= l.lo && s <= l.hi; }

class ContactSet {
public:
    ContactSet(const View& v1, const View& v2, double eps) : m_v1(v1), m_v2(v2), m_eps(eps) {}

    void add(double p1, double p2, bool fromEnd = false)
    {
        if (!std::isfinite(p1) || !std::isfinite(p2)) return;
        Contact n{};
        n.p1 = p1;
        n.p2 = p2;
        n.fromEnd = fromEnd;
        n.pt = m_v1.curve->evalPoint(p1);
        n.endRank = (isEndParam(m_v1, p1) ? 1 : 0) + (isEndParam(m_v2, p2) ? 1 : 0);
        for (int i = 0; i < m_n; ++i) {
            Contact& x = m_items[static_cast<size_t>(i)];
            if (samePlace(x, n)) {
                // Keep the pair with more curve ends, whole: its two
                // parameters belong together.
                if (n.endRank > x.endRank) x = n;
                return;
            }
        }
        if (m_n < kMaxContacts) m_items[static_cast<size_t>(m_n++)] = n;
    }

    // Ends of either curve lying within the tolerance of the other.
    void addEndContacts()
    {
        addEndsOf(m_v1, m_v2, false);
        addEndsOf(m_v2, m_v1, true);
    }

    int size() const { return m_n; }
    const Contact& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }

    void sortByFirstParam()
    {
        std::sort(m_items.begin(), m_items.begin() + m_n,
                  [](const Contact& a, const Contact& b) { return a.p1 < b.p1; });
    }

private:
    void addEndsOf(const View& c, const View& other, bool cIsSecond)
    {
        if (c.full) return; // a full circle has a seam, not ends
        const double params[2] = {c.lo, c.hi};
        const Point2d ends[2] = {c.end0, c.end1};
        for (int i = 0; i < 2; ++i) {
            const Point2d& p = ends[i];
            if (!mayBeNear(other, p, m_eps)) continue;
            double t = 0.0;
            const Point2d q = other.curve->closestPointTo(p, &t, Tol(m_eps, 0.0));
            if (!(dist2(p, q) <= m_eps * m_eps)) continue;
            if (cIsSecond) add(t, params[i], true);
            else add(params[i], t, true);
        }
    }

    // Two contacts are one place when they are within the tolerance, or when
    // curve 1 stays within the tolerance of curve 2 all the way between them
    // (a shallow crossing near an end spreads a contact along both curves).
    bool samePlace(const Contact& a, const Contact& b) const
    {
        if (dist2(a.pt, b.pt) <= m_eps * m_eps) return true;
        // Two crossings of the underlying line/circle pair are distinct places.
        if (!a.fromEnd && !b.fromEnd) return false;
        double from = a.p1;
        double to = b.p1;
        if (m_v1.full && std::fabs(to - from) > std::numbers::pi) to += (to < from ? kTwoPi : -kTwoPi);
        static constexpr double kFractions[3] = {0.25, 0.5, 0.75};
        for (double f : kFractions) {
            const Point2d p = m_v1.curve->evalPoint(from + (to - from) * f);
            const Point2d q = m_v2.curve->closestPointTo(p, nullptr, Tol(m_eps, 0.0));
            if (!(dist2(p, q) <= m_eps * m_eps)) return false;
        }
        return true;
    }

    const View& m_v1;
    const View& m_v2;
    double m_eps;
    std::array<Contact, kMaxContacts> m_items;
    int m_n = 0;
};

// Segment against segment. Answers false when the pieces overlap (no points).
bool lineLine(const View& l1, const View& l2, double eps, ContactSet& out)
{
    const double len1 = l1.dirLen * (l1.hi - l1.lo);
    const double len2 = l2.dirLen * (l2.hi - l2.lo);
    if (!(len1 > 0.0) || !(len2 > 0.0)) return true; // a point: only its end contacts count

    // Collinear under the tolerance: the shorter piece lies within eps of the
    // longer one's line. Then only the 1-D overlap decides.
    const bool firstLonger = len1 >= len2;
    const View& lng = firstLonger ? l1 : l2;
    const View& sht = firstLonger ? l2 : l1;
    const double limit = eps * lng.dirLen;
    if (std::fabs((sht.end0 - lng.base).crossProduct(lng.dir)) <= limit &&
        std::fabs((sht.end1 - lng.base).crossProduct(lng.dir)) <= limit) {
        const Vector2d u = lng.dir / lng.dirLen;
        const double a0 = (lng.end0 - lng.base).dotProduct(u);
        const double a1 = (lng.end1 - lng.base).dotProduct(u);
        const double b0 = (sht.end0 - lng.base).dotProduct(u);
        const double b1 = (sht.end1 - lng.base).dotProduct(u);
        const double overlap = std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1));
        return !(overlap > eps);
    }

    const double denom = l1.dir.crossProduct(l2.dir);
    if (denom != 0.0) {
        const Vector2d w = l2.base - l1.base;
        const double s = w.crossProduct(l2.dir) / denom;
        const double t = w.crossProduct(l1.dir) / denom;
        if (lineParamInside(l1, s) && lineParamInside(l2, t)) out.add(s, t);
    }
    return true;
}

// Segment against arc; results as (line parameter, arc parameter).
struct LineArcHit {
    double s, t;
};

int lineArc(const View& l, const View& a, double eps, LineArcHit hits[2])
{
    const double dd = l.dirLen * l.dirLen;
    if (!(dd > 0.0)) return 0;
    const Point2d c = a.centre;
    const double r = a.radius;
    const Vector2d ca = c - l.base;
    const double sF = ca.dotProduct(l.dir) / dd;
    const double h = std::fabs(ca.crossProduct(l.dir)) / l.dirLen;
    if (!std::isfinite(h) || !std::isfinite(sF)) return 0;

    int n = 0;
    if (std::fabs(h - r) <= eps) {
        // Tangency (or a gap within the tolerance): the foot of the centre.
        Point2d onCircle = l.base + l.dir * sF;
        if (onCircle == c) onCircle = c + l.dir.perpVector(); // only for radius <= eps
        double t = 0.0;
        if (lineParamInside(l, sF) && arcParam(*a.arc, onCircle, eps, t)) hits[n++] = {sF, t};
        return n;
    }
    if (h > r) return 0;
    const double w = std::sqrt((r - h) * (r + h)) / l.dirLen;
    const double params[2] = {sF - w, sF + w};
    for (double s : params) {
        double t = 0.0;
        if (lineParamInside(l, s) && arcParam(*a.arc, l.base + l.dir * s, eps, t)) hits[n++] = {s, t};
    }
    return n;
}

// The arc's counter-clockwise range from the x axis: start and sweep.
void ccwRange(const CircArc2d& arc, double& start, double& sweep)
{
    const Interval iv = arc.getInterval();
    const double ref = arc.refVec().angle();
    start = arc.isClockWise() ? ref - iv.upperBound() : ref + iv.lowerBound();
    sweep = iv.length();
}

double overlapLength(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Arc against arc. Answers false when the arcs lie on one circle and share a
// stretch longer than the tolerance (no points).
bool arcArc(const View& a1, const View& a2, double eps, ContactSet& out)
{
    const Point2d c1 = a1.centre;
    const Point2d c2 = a2.centre;
    const double r1 = a1.radius;
    const double r2 = a2.radius;
    const Vector2d v = c2 - c1;
    const double d = std::sqrt(v.lengthSqrd());
    if (!std::isfinite(d)) return true;

    if (d + std::fabs(r1 - r2) <= eps) {
        // One circle: only the shared stretch decides.
        double s1 = 0.0, w1 = 0.0, s2 = 0.0, w2 = 0.0;
        ccwRange(*a1.arc, s1, w1);
        ccwRange(*a2.arc, s2, w2);
        double delta = std::fmod(s2 - s1, kTwoPi);
        if (delta < 0.0) delta += kTwoPi;
        const double shared = overlapLength(0.0, w1, delta, delta + w2) +
                              overlapLength(0.0, w1, delta - kTwoPi, delta - kTwoPi + w2);
        return !(0.5 * (r1 + r2) * shared > eps);
    }
    if (!(d > 0.0)) return true; // concentric, different radii

    const Vector2d u = v / d;
    const double outerGap = d - (r1 + r2);
    const double innerGap = d - std::fabs(r1 - r2);
    Point2d pts[2];
    int n = 0;
    if (std::fabs(outerGap) <= eps) {
        pts[n++] = c1 + u * r1;
    } else if (std::fabs(innerGap) <= eps) {
        // The smaller circle touches the larger from inside, on the far side
        // of the larger circle's centre.
        pts[n++] = r1 >= r2 ? c1 + u * r1 : c1 - u * r1;
    } else if (outerGap < 0.0 && innerGap > 0.0) {
        const double along = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
        const double across = std::sqrt(std::max(0.0, (r1 - along) * (r1 + along)));
        const Point2d m = c1 + u * along;
        pts[n++] = m - u.perpVector() * across;
        pts[n++] = m + u.perpVector() * across;
    }
    for (int i = 0; i < n; ++i) {
        double t1 = 0.0, t2 = 0.0;
        if (arcParam(*a1.arc, pts[i], eps, t1) && arcParam(*a2.arc, pts[i], eps, t2)) out.add(t1, t2);
    }
    return true;
}

bool isLineOrArc(const Curve2d& c) { return c.kind() == CurveKind::LineSeg || c.kind() == CurveKind::CircArc; }

// Fills the contact set of two line/arc views.
void computeContacts(const View& v1, const View& v2, double eps, ContactSet& out)
{
    if (boxesApart(v1, v2, eps)) return;
    bool points = true;
    if (v1.line && v2.line) {
        points = lineLine(v1, v2, eps, out);
    } else if (v1.line && v2.arc) {
        LineArcHit hits[2];
        const int n = lineArc(v1, v2, eps, hits);
        for (int i = 0; i < n; ++i) out.add(hits[i].s, hits[i].t);
    } else if (v1.arc && v2.line) {
        LineArcHit hits[2];
        const int n = lineArc(v2, v1, eps, hits);
        for (int i = 0; i < n; ++i) out.add(hits[i].t, hits[i].s);
    } else {
        points = arcArc(v1, v2, eps, out);
    }
    if (points) out.addEndContacts();
}

} // namespace

void intersectLinesAndArcs(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out)
{
    if (!c1.isValid() || !c2.isValid() || !isLineOrArc(c1) || !isLineOrArc(c2)) return;
    const double eps = sane(tol.equalPoint());
    const View v1 = makeView(c1);
    const View v2 = makeView(c2);
    ContactSet contacts(v1, v2, eps);
    computeContacts(v1, v2, eps, contacts);
    contacts.sortByFirstParam();
    for (int i = 0; i < contacts.size(); ++i) {
        const Contact& k = contacts[i];
        out.push_back({k.p1, k.p2, k.pt});
    }
}

Point2d closestLinesAndArcs(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol)
{
    onOther = {kNaN, kNaN};
    if (!c1.isValid() || !c2.isValid() || !isLineOrArc(c1) || !isLineOrArc(c2)) return {kNaN, kNaN};
    const double eps = sane(tol.equalPoint());
    const Tol exact(eps, tol.equalVector());
    const View v1 = makeView(c1);
    const View v2 = makeView(c2);

    ContactSet contacts(v1, v2, eps);
    computeContacts(v1, v2, eps, contacts);
    if (contacts.size() > 0) {
        contacts.sortByFirstParam();
        onOther = c2.evalPoint(contacts[0].p2);
        return contacts[0].pt;
    }

    // The smallest distance lies at an end of one curve, or where a common
    // normal meets both (the centre's foot on a line, the line of centres).
    double best = std::numeric_limits<double>::infinity();
    Point2d bestP{kNaN, kNaN};
    Point2d bestQ{kNaN, kNaN};
    auto consider = [&](const Point2d& p, const Point2d& q) {
        const double d2 = dist2(p, q);
        if (d2 < best) {
            best = d2;
            bestP = p;
            bestQ = q;
        }
    };
    // A full circle's seam point stands in for its ends: some point is needed
    // when nothing else qualifies (concentric circles).
    consider(v1.end0, c2.closestPointTo(v1.end0, nullptr, exact));
    consider(v1.end1, c2.closestPointTo(v1.end1, nullptr, exact));
    consider(c1.closestPointTo(v2.end0, nullptr, exact), v2.end0);
    consider(c1.closestPointTo(v2.end1, nullptr, exact), v2.end1);

    if ((v1.line && v2.arc) || (v1.arc && v2.line)) {
        const View& l = v1.line ? v1 : v2;
        const View& a = v1.line ? v2 : v1;
        const double dd = l.dirLen * l.dirLen;
        if (dd > 0.0) {
            const double sF = (a.centre - l.base).dotProduct(l.dir) / dd;
            const Point2d foot = l.line->evalPoint(sF);
            double t = 0.0;
            if (lineParamInside(l, sF) && !(foot == a.centre) && arcParam(*a.arc, foot, 0.0, t)) {
                const Point2d onArc = a.arc->evalPoint(t);
                if (v1.line) consider(foot, onArc);
                else consider(onArc, foot);
            }
        }
    } else if (v1.arc && v2.arc) {
        const Vector2d v = v2.centre - v1.centre;
        const double d = std::sqrt(v.lengthSqrd());
        if (d > 0.0 && std::isfinite(d)) {
            const Vector2d u = v / d;
            for (double s1 : {-1.0, 1.0}) {
                for (double s2 : {-1.0, 1.0}) {
                    double t1 = 0.0, t2 = 0.0;
                    const Point2d p = v1.centre + u * (s1 * v1.radius);
                    const Point2d q = v2.centre + u * (s2 * v2.radius);
                    if (arcParam(*v1.arc, p, 0.0, t1) && arcParam(*v2.arc, q, 0.0, t2))
                        consider(v1.arc->evalPoint(t1), v2.arc->evalPoint(t2));
                }
            }
        }
    }
    onOther = bestQ;
    return bestP;
}

} // namespace ge::detail
