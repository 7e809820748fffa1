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

struct Contact {
    double p1 = 0.0;
    double p2 = 0.0;
    Point2d pt;       // on curve 1
    int endRank = 0;  // how many of p1, p2 are curve ends
    bool fromEnd = false; // found from a curve end rather than as a crossing
};

// Enough for any pair: two crossings plus four end contacts.
constexpr int kMaxContacts = 8;

bool isFull(const Curve2d& c)
{
    return c.kind() == CurveKind::CircArc && static_cast<const CircArc2d&>(c).isFullCircle();
}

bool isEndParam(const Curve2d& c, double t)
{
    if (isFull(c)) return false;
    const Interval iv = c.getInterval();
    return t == iv.lowerBound() || t == iv.upperBound();
}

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

bool lineParamInside(const LineSeg2d& l, double s)
{
    const Interval iv = l.getInterval();
    return s >= iv.lowerBound() && s <= iv.upperBound();
}

class ContactSet {
public:
    ContactSet(const Curve2d& c1, const Curve2d& c2, double eps) : m_c1(c1), m_c2(c2), m_eps(eps) {}

    void add(double p1, double p2, bool fromEnd = false)
    {
        if (!std::isfinite(p1) || !std::isfinite(p2)) return;
        Contact n;
        n.p1 = p1;
        n.p2 = p2;
        n.fromEnd = fromEnd;
        n.pt = m_c1.evalPoint(p1);
        n.endRank = (isEndParam(m_c1, p1) ? 1 : 0) + (isEndParam(m_c2, p2) ? 1 : 0);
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
        addEndsOf(m_c1, m_c2, false);
        addEndsOf(m_c2, m_c1, true);
    }

    int size() const { return m_n; }
    const Contact& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }

    void sortByFirstParam()
    {
        std::sort(m_items.begin(), m_items.begin() + m_n,
                  [](const Contact& a, const Contact& b) { return a.p1 < b.p1; });
    }

private:
    void addEndsOf(const Curve2d& c, const Curve2d& other, bool cIsSecond)
    {
        if (isFull(c)) return; // a full circle has a seam, not ends
        const Interval iv = c.getInterval();
        const double ends[2] = {iv.lowerBound(), iv.upperBound()};
        for (double e : ends) {
            const Point2d p = c.evalPoint(e);
            double t = 0.0;
            const Point2d q = other.closestPointTo(p, &t, Tol(m_eps, 0.0));
            if (!(p.distanceTo(q) <= m_eps)) continue;
            if (cIsSecond) add(t, e, true);
            else add(e, t, true);
        }
    }

    // Two contacts are one place when they are within the tolerance, or when
    // curve 1 stays within the tolerance of curve 2 all the way between them
    // (a shallow crossing near an end spreads a contact along both curves).
    bool samePlace(const Contact& a, const Contact& b) const
    {
        if (a.pt.distanceTo(b.pt) <= m_eps) return true;
        // Two crossings of the underlying line/circle pair are distinct places.
        if (!a.fromEnd && !b.fromEnd) return false;
        double from = a.p1;
        double to = b.p1;
        if (isFull(m_c1) && std::fabs(to - from) > std::numbers::pi) to += (to < from ? kTwoPi : -kTwoPi);
        static constexpr double kFractions[3] = {0.25, 0.5, 0.75};
        for (double f : kFractions) {
            const Point2d p = m_c1.evalPoint(from + (to - from) * f);
            const Point2d q = m_c2.closestPointTo(p, nullptr, Tol(m_eps, 0.0));
            if (!(p.distanceTo(q) <= m_eps)) return false;
        }
        return true;
    }

    const Curve2d& m_c1;
    const Curve2d& m_c2;
    double m_eps;
    std::array<Contact, kMaxContacts> m_items{};
    int m_n = 0;
};

// Segment against segment. Answers false when the pieces overlap (no points).
bool lineLine(const LineSeg2d& l1, const LineSeg2d& l2, double eps, ContactSet& out)
{
    const Vector2d d1 = l1.direction();
    const Vector2d d2 = l2.direction();
    const Interval i1 = l1.getInterval();
    const Interval i2 = l2.getInterval();
    const double len1 = d1.length() * i1.length();
    const double len2 = d2.length() * i2.length();
    if (!(len1 > 0.0) || !(len2 > 0.0)) return true; // a point: only its end contacts count

    // Collinear under the tolerance: the shorter piece lies within eps of the
    // longer one's line. Then only the 1-D overlap decides.
    const bool firstLonger = len1 >= len2;
    const LineSeg2d& lng = firstLonger ? l1 : l2;
    const LineSeg2d& sht = firstLonger ? l2 : l1;
    const Point2d base = lng.evalPoint(0.0);
    const Vector2d dl = lng.direction();
    const double dlLen = dl.length();
    const Point2d s0 = sht.startPoint();
    const Point2d s1 = sht.endPoint();
    if (std::fabs((s0 - base).crossProduct(dl)) / dlLen <= eps &&
        std::fabs((s1 - base).crossProduct(dl)) / dlLen <= eps) {
        const Vector2d u = dl / dlLen;
        const double a0 = (lng.startPoint() - base).dotProduct(u);
        const double a1 = (lng.endPoint() - base).dotProduct(u);
        const double b0 = (s0 - base).dotProduct(u);
        const double b1 = (s1 - base).dotProduct(u);
        const double overlap = std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1));
        return !(overlap > eps);
    }

    const double denom = d1.crossProduct(d2);
    if (denom != 0.0) {
        const Vector2d w = l2.evalPoint(0.0) - l1.evalPoint(0.0);
        const double s = w.crossProduct(d2) / denom;
        const double t = w.crossProduct(d1) / denom;
        if (lineParamInside(l1, s) && lineParamInside(l2, t)) out.add(s, t);
    }
    return true;
}

// Segment against arc; results as (line parameter, arc parameter).
struct LineArcHit {
    double s, t;
};

int lineArc(const LineSeg2d& l, const CircArc2d& arc, double eps, LineArcHit hits[2])
{
    const Vector2d d = l.direction();
    const double dd = d.lengthSqrd();
    if (!(dd > 0.0)) return 0;
    const double len = std::sqrt(dd);
    const Point2d a = l.evalPoint(0.0);
    const Point2d c = arc.center();
    const double r = arc.radius();
    const double sF = (c - a).dotProduct(d) / dd;
    const Point2d foot = a + d * sF;
    const double h = std::fabs((c - a).crossProduct(d)) / len;
    if (!std::isfinite(h)) return 0;

    int n = 0;
    if (std::fabs(h - r) <= eps) {
        // Tangency (or a gap within the tolerance): the foot of the centre.
        Point2d onCircle = foot;
        if (foot == c) onCircle = c + d.perpVector(); // only for radius <= eps
        double t = 0.0;
        if (lineParamInside(l, sF) && arcParam(arc, onCircle, eps, t)) hits[n++] = {sF, t};
        return n;
    }
    if (h > r) return 0;
    const double w = std::sqrt((r - h) * (r + h)) / len;
    const double params[2] = {sF - w, sF + w};
    for (double s : params) {
        double t = 0.0;
        if (lineParamInside(l, s) && arcParam(arc, l.evalPoint(s), eps, t)) hits[n++] = {s, t};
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
bool arcArc(const CircArc2d& a1, const CircArc2d& a2, double eps, ContactSet& out)
{
    const Point2d c1 = a1.center();
    const Point2d c2 = a2.center();
    const double r1 = a1.radius();
    const double r2 = a2.radius();
    const Vector2d v = c2 - c1;
    const double d = v.length();
    if (!std::isfinite(d)) return true;

    if (d + std::fabs(r1 - r2) <= eps) {
        // One circle: only the shared stretch decides.
        double s1 = 0.0, w1 = 0.0, s2 = 0.0, w2 = 0.0;
        ccwRange(a1, s1, w1);
        ccwRange(a2, s2, w2);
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
        if (arcParam(a1, pts[i], eps, t1) && arcParam(a2, pts[i], eps, t2)) out.add(t1, t2);
    }
    return true;
}

bool isLine(const Curve2d& c) { return c.kind() == CurveKind::LineSeg; }
bool isArc(const Curve2d& c) { return c.kind() == CurveKind::CircArc; }

// Fills the contact set; false when the curves are of other kinds.
bool computeContacts(const Curve2d& c1, const Curve2d& c2, double eps, ContactSet& out)
{
    bool points = true;
    if (isLine(c1) && isLine(c2)) {
        points = lineLine(static_cast<const LineSeg2d&>(c1), static_cast<const LineSeg2d&>(c2), eps, out);
    } else if (isLine(c1) && isArc(c2)) {
        LineArcHit hits[2];
        const int n = lineArc(static_cast<const LineSeg2d&>(c1), static_cast<const CircArc2d&>(c2), eps, hits);
        for (int i = 0; i < n; ++i) out.add(hits[i].s, hits[i].t);
    } else if (isArc(c1) && isLine(c2)) {
        LineArcHit hits[2];
        const int n = lineArc(static_cast<const LineSeg2d&>(c2), static_cast<const CircArc2d&>(c1), eps, hits);
        for (int i = 0; i < n; ++i) out.add(hits[i].t, hits[i].s);
    } else if (isArc(c1) && isArc(c2)) {
        points = arcArc(static_cast<const CircArc2d&>(c1), static_cast<const CircArc2d&>(c2), eps, out);
    } else {
        return false;
    }
    if (points) out.addEndContacts();
    return points;
}

} // namespace

void intersectLinesAndArcs(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out)
{
    if (!c1.isValid() || !c2.isValid()) return;
    const double eps = sane(tol.equalPoint());
    ContactSet contacts(c1, c2, eps);
    if (!computeContacts(c1, c2, eps, contacts)) return;
    contacts.sortByFirstParam();
    for (int i = 0; i < contacts.size(); ++i) {
        const Contact& k = contacts[i];
        out.push_back({k.p1, k.p2, k.pt});
    }
}

Point2d closestLinesAndArcs(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol)
{
    onOther = {kNaN, kNaN};
    if (!c1.isValid() || !c2.isValid()) return {kNaN, kNaN};
    const double eps = sane(tol.equalPoint());
    const Tol exact(eps, tol.equalVector());

    ContactSet contacts(c1, c2, eps);
    if (computeContacts(c1, c2, eps, contacts) && contacts.size() > 0) {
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
        const double dist = p.distanceTo(q);
        if (dist < best) {
            best = dist;
            bestP = p;
            bestQ = q;
        }
    };
    const Interval i1 = c1.getInterval();
    const Interval i2 = c2.getInterval();
    for (double e : {i1.lowerBound(), i1.upperBound()}) {
        const Point2d p = c1.evalPoint(e);
        consider(p, c2.closestPointTo(p, nullptr, exact));
    }
    for (double e : {i2.lowerBound(), i2.upperBound()}) {
        const Point2d q = c2.evalPoint(e);
        consider(c1.closestPointTo(q, nullptr, exact), q);
    }

    const bool lineArc1 = isLine(c1) && isArc(c2);
    const bool arcLine = isArc(c1) && isLine(c2);
    if (lineArc1 || arcLine) {
        const auto& l = static_cast<const LineSeg2d&>(lineArc1 ? c1 : c2);
        const auto& arc = static_cast<const CircArc2d&>(lineArc1 ? c2 : c1);
        const Vector2d d = l.direction();
        const double dd = d.lengthSqrd();
        if (dd > 0.0) {
            const double sF = (arc.center() - l.evalPoint(0.0)).dotProduct(d) / dd;
            const Point2d foot = l.evalPoint(sF);
            double t = 0.0;
            if (lineParamInside(l, sF) && !(foot == arc.center()) && arcParam(arc, foot, 0.0, t)) {
                const Point2d onArc = arc.evalPoint(t);
                if (lineArc1) consider(foot, onArc);
                else consider(onArc, foot);
            }
        }
    } else if (isArc(c1) && isArc(c2)) {
        const auto& a1 = static_cast<const CircArc2d&>(c1);
        const auto& a2 = static_cast<const CircArc2d&>(c2);
        const Vector2d v = a2.center() - a1.center();
        const double d = v.length();
        if (d > 0.0 && std::isfinite(d)) {
            const Vector2d u = v / d;
            for (double s1 : {-1.0, 1.0}) {
                for (double s2 : {-1.0, 1.0}) {
                    double t1 = 0.0, t2 = 0.0;
                    const Point2d p = a1.center() + u * (s1 * a1.radius());
                    const Point2d q = a2.center() + u * (s2 * a2.radius());
                    if (arcParam(a1, p, 0.0, t1) && arcParam(a2, q, 0.0, t2)) consider(a1.evalPoint(t1), a2.evalPoint(t2));
                }
            }
        }
    }
    onOther = bestQ;
    return bestP;
}

} // namespace ge::detail
