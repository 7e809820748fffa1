/*
 * Builds geometric elements from a curve, from two or three points or from a single point, and
 * answers questions about them: ends, closedness, length, box, parameters. A curve is first
 * checked for finite numbers, then measured; the measured length drives the division of splines
 * and ellipses into parameters, and the resulting spatial index supplies their box, so these steps
 * must run in that order. Parameter entries and indexed points refer to one another by position
 * and have to be replaced together. Where an element has a source object, several queries ask that
 * object instead of the element's own curve. Ids come from one counter shared by all threads.
 */
#include "engine/Element.h"

#include "engine/EngineMessages.h"
#include "engine/SourceCurve.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LineSeg2d.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

std::mutex m_ElementIdLock;
std::uint32_t m_ElementIdCounter = 0;
std::mutex m_EvaluationLock;

// The increment and the read happen under one lock, so elements built on different threads get
// different ids. The counter is raised before it is returned: the first id is 1, and 0 could only
// appear after the 32-bit counter wraps.
std::uint32_t takeElementId()
{
    std::lock_guard<std::mutex> guard(m_ElementIdLock);
    return ++m_ElementIdCounter;
}

namespace {

bool finiteValue(double v) { return std::isfinite(v); }
bool finiteValue(const ge::Point2d& p) { return finiteValue(p.x) && finiteValue(p.y); }

// The numbers the element kind is defined by, in the order the kinds list them.
bool curveNumbersFinite(const ge::Curve2d& curve, ElementType type)
{
    // The curve's kind is tested along with the element type because the static_cast below is only
    // valid for that class. An element type that does not match its curve falls through to the end
    // point test at the bottom.
    if (type == ElementType::Arc && curve.kind() == ge::CurveKind::CircArc) {
        const auto& arc = static_cast<const ge::CircArc2d&>(curve);
        return finiteValue(arc.startAng()) && finiteValue(arc.endAng()) && finiteValue(arc.radius()) && finiteValue(arc.center());
    }
    if (type == ElementType::Circle && curve.kind() == ge::CurveKind::CircArc) {
        const auto& arc = static_cast<const ge::CircArc2d&>(curve);
        return finiteValue(arc.radius()) && finiteValue(arc.center());
    }
    if (type == ElementType::Ellipse && curve.kind() == ge::CurveKind::EllipArc) {
        const auto& ellipse = static_cast<const ge::EllipArc2d&>(curve);
        const ge::Vector2d minor = ellipse.minorAxis(), major = ellipse.majorAxis();
        return finiteValue(minor.x) && finiteValue(minor.y) && finiteValue(major.x) && finiteValue(major.y) && finiteValue(ellipse.center());
    }
    // Lines, splines and mismatched pairs are judged by their two end points alone. A spline that
    // turns non-finite somewhere between them passes here; buildDivisionIndex leaves such points
    // out later.
    const ge::Interval iv = curve.getInterval();
    return finiteValue(curve.evalPoint(iv.upperBound())) && finiteValue(curve.evalPoint(iv.lowerBound()));
}

// Points needs empty(), front() and iteration, which BoxPoints offers. The points (0,5) and (3,1)
// give the corners (0,1) and (3,5). With no points the old box stays.
template <class Points>
void setBox(CVlcElement& e, const Points& points)
{
    if (points.empty()) return;
    ge::Point2d lo = points.front(), hi = points.front();
    for (const ge::Point2d& p : points) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    e.m_MinCorner = lo;
    e.m_MaxCorner = hi;
}

// Text beyond 511 characters is cut off, which can happen since %f prints a double near 1e308 with
// over 300 digits. The arguments go through C varargs, so their types must match fmt exactly.
std::string format(const char* fmt, auto... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CVlcElement::CVlcElement(std::unique_ptr<ge::Curve2d> curve, ElementType type)
    : m_Type(type), m_Curve(std::move(curve))
{
    m_Id = takeElementId();
    m_Invalid = 0;
    // Without a curve the element keeps its id and is not marked invalid; hasGeometry is what
    // tells it apart.
    if (!m_Curve) return;
    if (!m_Curve->isValid() || !curveNumbersFinite(*m_Curve, type)) {
        m_Invalid = 1;
        return;
    }
    // Has to precede the division, which reads m_Length to turn a distance into a parameter step.
    const CurveMeasure measure = measureCurve(m_Curve.get());
    m_Length = measure.length;
    m_ParamTolerance = measure.paramTolerance;
    if (m_Type == ElementType::Spline || m_Type == ElementType::Ellipse) {
        std::set<double> params;
        computeDivisionParams(*this, 3.0 * m_MainFuzz, params);
        // Only ellipses are thinned here; a spline keeps every division parameter. Fewer than
        // three parameters contain no middle point to drop.
        if (m_Type == ElementType::Ellipse && params.size() >= 3) removeCollinearParams(*this, params);
        buildDivisionIndex(*this, params);
    }
    // Comes last because the box of a spline or ellipse is read from the division index built just
    // above.
    computeElementBounds(*this);
}

CVlcElement::CVlcElement(const std::vector<ge::Point2d>& points)
{
    finishFromPoints(points);
}

CVlcElement::CVlcElement(const std::vector<ge::Point3d>& points)
{
    std::vector<ge::Point2d> plane;
    plane.reserve(points.size());
    for (const ge::Point3d& p : points) plane.push_back(p.convert2d());
    finishFromPoints(plane);
}

// Shared end of both point list constructors. Two points make a Line, three an Arc through them in
// order; any other count makes no curve and takes no id. Non-finite coordinates set m_Invalid, but
// the curve is still built and the id still taken.
void CVlcElement::finishFromPoints(const std::vector<ge::Point2d>& points)
{
    if (points.empty()) return;
    m_Invalid = std::all_of(points.begin(), points.end(), [](const ge::Point2d& p) { return finiteValue(p); }) ? 0 : 1;
    if (points.size() == 2) {
        m_Curve = std::make_unique<ge::LineSeg2d>(points.front(), points.back());
        m_Type = ElementType::Line;
        m_Id = takeElementId();
    } else if (points.size() == 3) {
        m_Curve = std::make_unique<ge::CircArc2d>(points[0], points[1], points[2]);
        m_Type = ElementType::Arc;
        m_Id = takeElementId();
    }
    // Three points on one line make no arc: the element would have no
    // usable geometry, so it is removed with the invalid ones.
    if (m_Curve && !m_Curve->isValid()) m_Invalid = 1;
    // The box can be computed before the length here, since lines and arcs take it from the curve
    // itself and not from a division index.
    computeElementBounds(*this);
    const CurveMeasure measure = measureCurve(m_Curve.get());
    m_Length = measure.length;
    m_ParamTolerance = measure.paramTolerance;
}

CVlcElement::CVlcElement(const ge::Point2d& point)
    : m_Type(ElementType::Point), m_Point(std::make_unique<ge::Point2d>(point))
{
    m_Id = takeElementId();
    if (!finiteValue(point)) {
        m_Invalid = 1;
        return;
    }
    computeElementBounds(*this);
}

// Curve and point are cloned, so the two elements share no geometry. Entries and index refer to
// each other by position rather than by pointer, which is why copying both by value keeps the
// links right. The copy gets an id of its own, and m_Source is not taken over: it starts with its
// default value.
CVlcElement::CVlcElement(const CVlcElement& other)
    : m_ParamEntries(other.m_ParamEntries),
      m_Type(other.m_Type),
      m_Curve(other.m_Type != ElementType::Point && other.m_Curve ? other.m_Curve->copy() : nullptr),
      m_Point(other.m_Type == ElementType::Point && other.m_Point ? std::make_unique<ge::Point2d>(*other.m_Point)
                                                                 : nullptr),
      m_Invalid(other.m_Invalid),
      m_MinCorner(other.m_MinCorner),
      m_MaxCorner(other.m_MaxCorner),
      m_Length(other.m_Length),
      m_ParamTolerance(other.m_ParamTolerance),
      m_DivisionIndex(other.m_DivisionIndex)
{
    m_Id = takeElementId();
}

CVlcElement::~CVlcElement() = default;

bool hasGeometry(const CVlcElement& e)
{
    return e.m_Curve != nullptr || e.m_Point != nullptr;
}

// ---------------------------------------------------------------------------
// Measures and evaluation

ge::Interval getInterval(const CVlcElement& e)
{
    // An element without a curve, such as a Point, gets the empty interval at 0, so callers can
    // read bounds without a test of their own.
    if (!e.m_Curve) return ge::Interval(0.0, 0.0, 1e-12);
    const ge::Interval iv = e.m_Curve->getInterval();
    return ge::Interval(iv.lowerBound(), iv.upperBound(), 1e-12);
}

// paramTolerance is the parameter distance that matches 0.45 of m_ElementalFuzz of length,
// assuming an even spread of length over the interval. An interval of length 10 on a curve of
// length 100 gives 10 x fuzz / 100 x 0.45 = 0.045 x fuzz. Both ends together thus use up less than
// one fuzz. A null curve returns the default measure.
CurveMeasure measureCurve(const ge::Curve2d* curve)
{
    CurveMeasure m;
    if (!curve) return m;
    const ge::Interval iv = curve->getInterval();
    m.length = curve->length(iv.lowerBound(), iv.upperBound(), m_ElementalTol.equalPoint());
    // A curve of zero length would give 0/0: its whole interval is its
    // tolerance, so that no parameter of it counts as interior.
    if (m.length > 0.0)
        m.paramTolerance = iv.length() * (m_ElementalFuzz / m.length) * 0.45;
    else
        m.paramTolerance = iv.length();
    return m;
}

ge::Point2d getStartPoint(const CVlcElement& e)
{
    if (e.m_Type == ElementType::Point && e.m_Point) return *e.m_Point;
    if (!e.m_Curve) return e.m_Point ? *e.m_Point : ge::Point2d();
    return e.m_Curve->evalPoint(getInterval(e).lowerBound());
}

ge::Point2d getEndPoint(const CVlcElement& e)
{
    // Lets one thread at a time through this function, whichever element it asks about. std::mutex
    // is not recursive, so nothing called below may take m_EvaluationLock again.
    std::lock_guard<std::mutex> guard(m_EvaluationLock);
    if (e.m_Type == ElementType::Point && e.m_Point) return *e.m_Point;
    if (!e.m_Curve) return e.m_Point ? *e.m_Point : ge::Point2d();
    return e.m_Curve->evalPoint(getInterval(e).upperBound());
}

namespace {

// The end points without a container of their own: count is 0, 1 (the
// point of a Point element) or 2.
int endPoints(const CVlcElement& e, ge::Point2d (&points)[2], int& count)
{
    // Status and count are separate answers: a Point element fills one point and still returns
    // ResultFailed, while an element with no geometry returns ResultOk with count 0. Callers that
    // want the points must go by count.
    count = 0;
    if (!e.m_Curve) {
        if (e.m_Type == ElementType::Point && e.m_Point) {
            points[count++] = *e.m_Point;
            return ResultFailed;
        }
        return ResultOk;
    }
    if (!e.m_Source) {
        const ge::Interval iv = getInterval(e);
        points[0] = e.m_Curve->evalPoint(iv.lowerBound());
        points[1] = e.m_Curve->evalPoint(iv.upperBound());
        count = 2;
        return ResultOk;
    }
    // A failed source query leaves count at 0, so whatever it may have written to points is not
    // used.
    if (!sourceEndPoints(sourceObject(e), points[0], points[1])) return ResultFailed;
    count = 2;
    return ResultOk;
}

// Up to six points (two ends, four extremes) for a box.
struct BoxPoints {
    ge::Point2d p[6];
    int n = 0;
    bool empty() const { return n == 0; }
    const ge::Point2d& front() const { return p[0]; }
    const ge::Point2d* begin() const { return p; }
    const ge::Point2d* end() const { return p + n; }
};

} // namespace

// The old contents of points are dropped even on failure. For a Point element the deque holds its
// one point although the status is ResultFailed.
int collectElementEndPoints(const CVlcElement& e, std::deque<ge::Point2d>& points)
{
    points.clear();
    ge::Point2d ends[2];
    int count = 0;
    const int status = endPoints(e, ends, count);
    points.insert(points.end(), ends, ends + count);
    return status;
}

// The source object decides when there is one, and a query it cannot answer counts as open. An Arc
// reported as closed is only logged; the answer is returned unchanged.
bool isElementClosed(const CVlcElement& e)
{
    if (e.m_Source) {
        const std::optional<bool> closed = sourceIsClosed(sourceObject(e));
        if (!closed) return false;
        if (*closed && e.m_Type == ElementType::Arc) engineDebugOutput("\n---ARC_WRONG-1--");
        return *closed;
    }
    if (!e.m_Curve) return false;
    const bool closed = e.m_Curve->isClosed(m_FineTol);
    if (closed && e.m_Type == ElementType::Arc) engineDebugOutput("\n---ARC_WRONG-2--");
    return closed;
}

// A closed curve has no ends, so every parameter counts as interior, even one outside the
// interval. On an open curve the parameter must be more than m_ParamTolerance away from both
// bounds. With zero length the tolerance is the whole interval: for [0,1] the parameter would have
// to be above 1 and below 0, so none qualifies.
bool isInteriorParam(const CVlcElement& e, double param)
{
    if (isElementClosed(e)) return true;
    const ge::Interval iv = getInterval(e);
    return iv.lowerBound() + e.m_ParamTolerance < param && iv.upperBound() - e.m_ParamTolerance > param;
}

// There is no failure signal: a source that cannot evaluate the parameter, or an element without
// geometry, yields a default-constructed point.
ge::Point2d pointAtParam(const CVlcElement& e, double param)
{
    ge::Point2d result;
    if (e.m_Curve) {
        if (e.m_Source) {
            ge::Point2d p;
            if (sourcePointAtParam(sourceObject(e), param, p)) result = p;
            return result;
        }
        return e.m_Curve->evalPoint(param);
    }
    if (e.m_Type == ElementType::Point && e.m_Point) return *e.m_Point;
    return result;
}

bool paramAtPoint(const CVlcElement& e, const ge::Point2d& point, double& param)
{
    if (!e.m_Curve) return false;
    if (e.m_Source) return sourceParamAtPoint(sourceObject(e), point, param);
    // The point must lie on the curve within the library's default tolerance before its parameter
    // is sought with m_ElementalTol. If it does not, param keeps its old value.
    if (!e.m_Curve->isOn(point, ge::defaultTol())) return false;
    param = e.m_Curve->paramOf(point, m_ElementalTol);
    return true;
}

// ---------------------------------------------------------------------------
// Box

void computeElementBounds(CVlcElement& e)
{
    switch (e.m_Type) {
    case ElementType::Line: {
        BoxPoints points;
        ge::Point2d ends[2];
        // The status is ignored on purpose of the count: with no end points points.n is 0 and
        // setBox leaves the box alone.
        endPoints(e, ends, points.n);
        std::copy(ends, ends + points.n, points.p);
        setBox(e, points);
        break;
    }
    case ElementType::Arc: {
        BoxPoints points;
        ge::Point2d ends[2];
        endPoints(e, ends, points.n);
        std::copy(ends, ends + points.n, points.p);
        if (points.empty()) break;
        if (e.m_Curve && e.m_Curve->kind() == ge::CurveKind::CircArc) {
            const auto& arc = static_cast<const ge::CircArc2d&>(*e.m_Curve);
            const ge::Point2d c = arc.center();
            const double r = arc.radius();
            // The ends alone miss the bulge of an arc. The upper half of a unit circle has the
            // ends (1,0) and (-1,0), a box of no height; the extreme (0,1) lies on the arc and
            // raises it to (-1,0)-(1,1), while (0,-1) is off the arc and is left out. Extremes
            // that coincide with an end do no harm.
            for (const ge::Point2d& extreme : {ge::Point2d(c.x - r, c.y), ge::Point2d(c.x + r, c.y),
                                               ge::Point2d(c.x, c.y - r), ge::Point2d(c.x, c.y + r)})
                if (arc.isOn(extreme, m_ElementalTol)) points.p[points.n++] = extreme;
        }
        setBox(e, points);
        break;
    }
    case ElementType::Circle:
        if (e.m_Curve && e.m_Curve->kind() == ge::CurveKind::CircArc) {
            const auto& arc = static_cast<const ge::CircArc2d&>(*e.m_Curve);
            const ge::Point2d c = arc.center();
            const double r = arc.radius();
            e.m_MinCorner = ge::Point2d(c.x - r, c.y - r);
            e.m_MaxCorner = ge::Point2d(c.x + r, c.y + r);
        }
        break;
    // A Point element leaves both corners as they were; its position is in m_Point.
    case ElementType::Point:
        break;
    case ElementType::Spline:
    case ElementType::Ellipse:
        // The box spans the division points, not the exact curve, which may reach slightly past it
        // between two of them. It depends on buildDivisionIndex having run; without entries the
        // corners stay unchanged.
        if (e.m_ParamEntries.empty()) break;
        if (const std::optional<GeoBox> box = e.m_DivisionIndex.bounds()) {
            e.m_MinCorner = box->min_corner();
            e.m_MaxCorner = box->max_corner();
        } else {
            // There are entries but none has a finite point. The box is turned inside out, minimum
            // above maximum, so it contains nothing.
            const double m = std::numeric_limits<double>::max();
            e.m_MinCorner = ge::Point2d(m, m);
            e.m_MaxCorner = ge::Point2d(-m, -m);
        }
        break;
    }
}

double getBoxArea(const CVlcElement& e)
{
    const double area = (e.m_MaxCorner.y - e.m_MinCorner.y) * (e.m_MaxCorner.x - e.m_MinCorner.x);
    // The product is negative when exactly one side of the box is inverted. That is logged and the
    // magnitude returned, so the result is not negative.
    if (area < 0.0) {
        engineDebugOutput("\n--- Area Error");
        engineDebugOutput(format("\n--- Type: <%d>, Box: (%f, %f) : (%f, %f)", static_cast<int>(e.m_Type),
                                 e.m_MinCorner.x, e.m_MinCorner.y, e.m_MaxCorner.x, e.m_MaxCorner.y));
        return -area;
    }
    return area;
}

// ---------------------------------------------------------------------------
// Division entries

int computeDivisionParams(const CVlcElement& e, double step, std::set<double>& params)
{
    params.clear();
    const ge::Interval iv = getInterval(e);
    const double lower = iv.lowerBound();
    const double upper = iv.upperBound();
    const bool closed = isElementClosed(e);
    params.insert(lower);
    // On a closed curve the upper bound is the same point as the lower one and would enter it
    // twice.
    if (!closed) params.insert(upper);
    if (e.m_Length > step) {
        // Converts the step from length to parameter. For the open interval [0,1], length 10 and
        // step 3, dp is 0.3 and the loop below stops at 1 - 0.27 = 0.73, giving 0, 0.3, 0.6 and 1.
        // The 0.9 margin drops 0.9, which would leave a short last piece. The spacing is even in
        // parameter, not necessarily in length.
        double dp = iv.length() * step / e.m_Length;
        // Bound the work and memory of a tiny step on a long curve: widen
        // the step so that the interval still is covered evenly.
        if (std::isfinite(dp) && dp > 0.0 && iv.length() / dp > static_cast<double>(kMaxDivisionSteps))
            dp = iv.length() / static_cast<double>(kMaxDivisionSteps);
        if (std::isfinite(dp) && dp > 0.0) {
            std::size_t count = 0;
            for (double p = lower + dp; p < upper - 0.9 * dp && count < kMaxDivisionSteps; p += dp, ++count) {
                params.insert(p);
                if (p + dp == p) break; // no progress: the step is below the resolution of p
            }
        }
    }
    // Diagnostics only; params is not changed. A single parameter remains for a closed spline no
    // longer than about 1.9 steps, whose first interior parameter already falls in the end margin,
    // or for an open one whose two bounds are equal.
    if (e.m_Type == ElementType::Spline && params.size() == 1) {
        if (!closed) {
            engineDebugOutput("\nNot Closed");
        } else {
            const double rLength = e.m_Curve ? e.m_Curve->length(lower, upper) : 0.0;
            engineDebugOutput(format("\nInputDivLength: %f, m_Length: %f, RLength: %f\nLowerBound: %f, UpperBound: %f",
                                     step, e.m_Length, rLength, lower, upper));
            engineDebugOutput("\nClosed");
        }
    }
    return ResultOk;
}

int removeCollinearParams(const CVlcElement& e, std::set<double>& params)
{
    if (!e.m_Curve || params.size() < 3) return ResultOk;
    const ge::Curve2d& curve = *e.m_Curve;
    // Every parameter's point is evaluated once; the passes read them from
    // here instead of evaluating each triple again on every pass.
    struct Sample {
        double param;
        ge::Point2d point;
    };
    std::vector<Sample> kept;
    kept.reserve(params.size());
    for (double p : params) kept.push_back(Sample{p, curve.evalPoint(p)});
    std::vector<Sample> next;
    next.reserve(kept.size());
    bool erased = true;
    // Passes repeat because dropping a point creates new triples. Five points A to E on one line
    // become A, C, E in the first pass and A, E in the second, where the size test ends the loop.
    while (erased && kept.size() >= 3) {
        erased = false;
        next.clear();
        next.push_back(kept.front());
        // a is the first of the triple; after an erased middle the walk goes
        // on from the triple's last point.
        std::size_t a = 0;
        // Throughout the walk kept[a] is the point last added to next. Two neighbours are never
        // dropped in the same pass, since after an erased middle the triple's last point is kept
        // and becomes the next first.
        while (a + 2 < kept.size()) {
            const Sample& b = kept[a + 1];
            const Sample& c = kept[a + 2];
            const ge::LineSeg2d chord(kept[a].point, c.point);
            if (chord.closestPointTo(b.point).distanceTo(b.point) < m_MainFuzz) {
                erased = true;
                next.push_back(c);
                a += 2;
            } else {
                next.push_back(b);
                a += 1;
            }
        }
        // Adds what follows kept[a]: the last point if the walk stopped one short of it, nothing
        // if it stopped on it. The last parameter therefore always survives.
        next.insert(next.end(), kept.begin() + static_cast<std::ptrdiff_t>(a) + 1, kept.end());
        kept.swap(next);
    }
    std::set<double> thinned;
    // The samples are still in ascending order, so the end() hint fits and each insertion takes
    // constant time on average.
    for (const Sample& s : kept) thinned.insert(thinned.end(), s.param);
    params.swap(thinned);
    return ResultOk;
}

// Replaces entries and index with a linked pair: an entry holds the position of its point, and the
// point holds the position of its entry. If the second of three parameters has a non-finite point,
// entry 1 has no point, point 0 belongs to entry 0 and point 1 to entry 2. Too few parameters are
// logged, and the work goes on.
void buildDivisionIndex(CVlcElement& e, const std::set<double>& params)
{
    if (params.empty()) engineDebugOutput("\nIncorrect Set Length 1!");
    else if (params.size() == 1) engineDebugOutput("\nIncorrect Set Length 2!");

    std::vector<ParamEntry> entries;
    entries.reserve(params.size());
    std::vector<DivisionPoint> points;
    points.reserve(params.size());
    for (double p : params) {
        entries.push_back(ParamEntry{p, std::nullopt});
        const ge::Point2d point = e.m_Curve ? e.m_Curve->evalPoint(p) : ge::Point2d();
        // A non-finite point must never reach the spatial index.
        if (!finiteValue(point)) continue;
        entries.back().point = points.size();
        points.push_back(DivisionPoint{point, entries.size() - 1});
    }
    // Both lists are completed before either member changes, and the index keeps the points in the
    // given order, so the stored positions stay valid.
    e.m_DivisionIndex = DivisionIndex(std::move(points));
    e.m_ParamEntries = std::move(entries);
}

// Null means the entry has no indexed point. The pointer leads into the index's own storage and is
// valid only until that index is replaced or the element destroyed.
const ge::Point2d* divisionPointOf(const CVlcElement& e, const ParamEntry& entry)
{
    if (!entry.point || *entry.point >= e.m_DivisionIndex.size()) return nullptr;
    return &e.m_DivisionIndex.points()[*entry.point].point;
}

// Checks that parameters rise strictly, with the negated comparison also refusing NaN, and that
// entries and points are linked one to one in both directions. Entries without a point are
// allowed.
bool validateDivisionIndex(const CVlcElement& e)
{
    const std::vector<ParamEntry>& entries = e.m_ParamEntries;
    const std::vector<DivisionPoint>& points = e.m_DivisionIndex.points();
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!(entries[i - 1].parameter < entries[i].parameter)) return false;
    std::size_t linked = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].point) continue;
        ++linked;
        if (*entries[i].point >= points.size() || points[*entries[i].point].entry != i) return false;
    }
    if (linked != points.size()) return false;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::size_t entry = points[k].entry;
        if (entry >= entries.size() || entries[entry].point != k) return false;
    }
    return e.m_DivisionIndex.validate().empty();
}

// ---------------------------------------------------------------------------
// Division index

DivisionIndex::DivisionIndex(std::vector<DivisionPoint> points) : m_Points(std::move(points))
{
    std::vector<Value> values;
    values.reserve(m_Points.size());
    for (std::size_t i = 0; i < m_Points.size(); ++i) values.emplace_back(m_Points[i].point, i);
    m_Tree = decltype(m_Tree)(values.begin(), values.end());
}

std::optional<GeoBox> DivisionIndex::bounds() const
{
    // An empty tree reports an inverted box, so the lack of points is signalled separately.
    if (m_Tree.empty()) return std::nullopt;
    const auto box = m_Tree.bounds();
    return GeoBox(ge::Point2d(box.min_corner().get<0>(), box.min_corner().get<1>()),
                  ge::Point2d(box.max_corner().get<0>(), box.max_corner().get<1>()));
}

// Answers positions in points(), nearest first. k is capped at the number of points, which also
// limits it before the cast to unsigned.
std::vector<std::size_t> DivisionIndex::nearest(const ge::Point2d& p, std::size_t k) const
{
    std::vector<Value> found;
    if (k > 0) m_Tree.query(boost::geometry::index::nearest(p, static_cast<unsigned>(std::min<std::size_t>(k, m_Points.size()))),
                            std::back_inserter(found));
    // The tree gives its hits in no promised order. Sorting by distance, then by position, makes
    // the order of equally distant points repeatable.
    std::sort(found.begin(), found.end(), [&p](const Value& a, const Value& b) {
        const double da = a.first.distanceTo(p), db = b.first.distanceTo(p);
        return da < db || (da == db && a.second < b.second);
    });
    std::vector<std::size_t> positions;
    positions.reserve(found.size());
    for (const Value& v : found) positions.push_back(v.second);
    return positions;
}

// Returns an empty string when all holds, otherwise the first problem found. Equal counts,
// positions in range and no repeats together prove that every point is in the tree exactly once.
std::string DivisionIndex::validate() const
{
    if (m_Tree.size() != m_Points.size()) return "the tree and the points differ in count";
    std::vector<bool> seen(m_Points.size(), false);
    for (const Value& v : m_Tree) {
        if (v.second >= m_Points.size()) return "a tree value names no point";
        if (seen[v.second]) return "a point is in the tree twice";
        seen[v.second] = true;
        if (!(v.first == m_Points[v.second].point)) return "a tree value holds another point than its position";
    }
    const std::optional<GeoBox> box = bounds();
    // With no box the tree is empty, and by the count test so is m_Points, so nothing is left to
    // compare.
    if (!box) return {};
    // covered_by accepts points on the border, which is needed because the outermost points define
    // the box.
    for (const DivisionPoint& d : m_Points)
        if (!boost::geometry::covered_by(d.point, *box)) return "the tree's box does not hold every point";
    return {};
}
