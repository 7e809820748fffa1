// Intersections: the documented cases in several frames, a differential
// test against an independent brute-force pass over every pair of random
// lines, the narrowed candidates against the literal ones, the spline foot
// against dense sampling, cancellation and the #3367 path.
#include "engine/Intersections.h"
#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/LibraryFailure.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"
#include "host/Curves.h"
#include "host/Failures.h"

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace {

using Pt = ge::Point2d;

// Plane similarity: rotate, then mirror in the x axis, then translate.
struct Frame {
    const char* name;
    double angle = 0.0;
    bool mirror = false;
    Pt shift;
    // map ignores this flag. build and the tests that honour it reverse the order of the points,
    // and the first test that of the shapes too.
    bool reverse = false;
    // The order of the steps matters: mirroring before rotating would give a different place.
    // Nothing is scaled, so lengths, radii and the small gaps of a case are the same in each
    // frame. In the frame named translated, (1, 1) becomes (124.25, -39.5).
    Pt map(Pt p) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        Pt q(c * p.x - s * p.y, s * p.x + c * p.y);
        if (mirror) q.y = -q.y;
        return Pt(q.x + shift.x, q.y + shift.y);
    }
};

const std::vector<Frame> kFrames = {
    {"plain", 0, false, Pt()}, {"translated", 0, false, Pt(123.25, -40.5)}, {"rotated", 0.7, false, Pt()},
    {"mirrored", 0.0, true, Pt()}, {"reversed", 0.0, false, Pt(), true},
    {"all", 2.1, true, Pt(-7.5, 3.25), true},
};

// A shape of a case: a line (2 points), an arc (3 points: start, on, end),
// a circle (centre, and radius in r) or a point (1 point).
struct Shape {
    std::vector<Pt> pts;
    double r = 0.0;
    bool isCircle = false;
};
Shape L(Pt a, Pt b) { return {{a, b}}; }
Shape A(Pt a, Pt m, Pt b) { return {{a, m, b}}; }
Shape C(Pt c, double r) { return {{c}, r, true}; }
Shape P(Pt p) { return {{p}}; }

// Reversal swaps the ends of a line or arc and leaves an arc's middle point in the middle; a
// circle or a Point has one point and does not change. The radius is used as given because the
// frames do not scale.
std::unique_ptr<CVlcElement> build(const Shape& s, const Frame& f)
{
    std::vector<Pt> p;
    for (const Pt& q : s.pts) p.push_back(f.map(q));
    if (f.reverse) std::reverse(p.begin(), p.end());
    if (s.isCircle) return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(p[0], s.r), ElementType::Circle);
    if (p.size() == 1) return std::make_unique<CVlcElement>(p[0]);
    return std::make_unique<CVlcElement>(p);
}

// A piece as its kind and characteristic points: a line its two ends, an
// arc its ends and middle, a circle its centre (and radius), a point itself.
struct Piece {
    ElementType type;
    std::vector<Pt> pts; // ends first (unordered), then the middle for arcs
    double r = 0.0;
};

Piece describe(const CVlcElement& e)
{
    if (e.m_Type == ElementType::Point) return {e.m_Type, {*e.m_Point}};
    const ge::Interval iv = e.m_Curve->getInterval();
    if (e.m_Type == ElementType::Circle) {
        auto* c = dynamic_cast<const ge::CircArc2d*>(e.m_Curve.get());
        return {e.m_Type, {c->center()}, c->radius()};
    }
    Piece p{e.m_Type, {e.m_Curve->startPoint(), e.m_Curve->endPoint()}};
    // The middle tells arcs with the same ends apart. The two halves of the unit circle both run
    // between (1, 0) and (-1, 0), and only (0, 1) or (0, -1) says which is which.
    if (e.m_Type == ElementType::Arc) p.pts.push_back(e.m_Curve->evalPoint((iv.lowerBound() + iv.upperBound()) / 2));
    return p;
}

// Much tighter than the offsets of 0.005 used in the cases, so a piece cut at the wrong one of two
// close points is not accepted.
bool near(Pt a, Pt b) { return a.distanceTo(b) < 1e-6; }

// Ends match in either order, so a reversed line or arc counts as the same piece. The sizes are
// compared first, so that the indexing below reads points both pieces have.
bool same(const Piece& a, const Piece& b)
{
    if (a.type != b.type || a.pts.size() != b.pts.size() || std::fabs(a.r - b.r) > 1e-6) return false;
    if (a.pts.size() == 1) return near(a.pts[0], b.pts[0]);
    const bool ends = (near(a.pts[0], b.pts[0]) && near(a.pts[1], b.pts[1])) ||
                      (near(a.pts[0], b.pts[1]) && near(a.pts[1], b.pts[0]));
    return ends && (a.pts.size() == 2 || near(a.pts[2], b.pts[2]));
}

struct Case {
    const char* name;
    std::vector<Shape> shapes;
    std::vector<Piece> pieces; // in the plain frame
    // How many records still hold elements just before splitting; records emptied by then do not
    // count.
    std::size_t records;
};

Piece lineP(Pt a, Pt b) { return {ElementType::Line, {a, b}}; }
// Stored as start, end, middle, the order describe produces, although the arguments follow the
// arc.
Piece arcP(Pt a, Pt m, Pt b) { return {ElementType::Arc, {a, b, m}}; }
Piece circleP(Pt c, double r) { return {ElementType::Circle, {c}, r}; }
Piece pointP(Pt p) { return {ElementType::Point, {p}}; }

// The radius is copied as it is, and an arc's middle stays its middle, because the frames keep
// lengths.
Piece mapped(const Piece& p, const Frame& f)
{
    Piece q = p;
    for (Pt& x : q.pts) x = f.map(x);
    return q;
}

class IntersectionsTest : public EngineTest {
protected:
    // The seams outlive a test and may hold lambdas that refer to its locals. Clearing them stops
    // a later test from calling into a finished one.
    void TearDown() override
    {
        setSplitIntersectionsSeams({});
        EngineTest::TearDown();
    }
};

// The expected pieces pin down what happens at a contact. A crossing inside both lines cuts both
// and leaves a record; a line's end or a Point within m_MainFuzz cuts the other line at its foot,
// moves nothing and leaves no record. The offsets need m_MainFuzz to be above 0.005 and no more
// than 0.02: the upright starting at 0.005 cuts the line below it, the one at 0.02 does not.
TEST_F(IntersectionsTest, DocumentedCasesInEveryFrame)
{
    // With the third line, the upright meets the diagonals at (1.005, 1.005) and (1.005, 0.995),
    // and the foot of (1, 1) on it adds (1.005, 1): three cuts, four pieces. The foot of each of
    // those two crossings on the other diagonal is (1, 1), where that diagonal is cut already. Of
    // the overlapping lines each is cut at the other's end, so the stretch from (1, 0) to (2, 0)
    // is expected twice.
    const std::vector<Case> cases = {
        {"crossing lines", {L(Pt(0, 0), Pt(2, 2)), L(Pt(0, 2), Pt(2, 0))},
         {lineP(Pt(0, 0), Pt(1, 1)), lineP(Pt(1, 1), Pt(2, 2)), lineP(Pt(0, 2), Pt(1, 1)), lineP(Pt(1, 1), Pt(2, 0))}, 1},
        {"lines end to end", {L(Pt(0, 0), Pt(1, 0)), L(Pt(1, 0), Pt(1, 1))},
         {lineP(Pt(0, 0), Pt(1, 0)), lineP(Pt(1, 0), Pt(1, 1))}, 0},
        {"arcs end to end", {A(Pt(1, 0), Pt(0, 1), Pt(-1, 0)), A(Pt(-1, 0), Pt(-2, -1), Pt(-3, 0))},
         {arcP(Pt(1, 0), Pt(0, 1), Pt(-1, 0)), arcP(Pt(-1, 0), Pt(-2, -1), Pt(-3, 0))}, 0},
        {"a T", {L(Pt(0, 0), Pt(2, 0)), L(Pt(1, 0.005), Pt(1, 1))},
         {lineP(Pt(0, 0), Pt(1, 0)), lineP(Pt(1, 0), Pt(2, 0)), lineP(Pt(1, 0.005), Pt(1, 1))}, 0},
        {"a line short by more than the fuzz", {L(Pt(0, 0), Pt(2, 0)), L(Pt(1, 0.02), Pt(1, 1))},
         {lineP(Pt(0, 0), Pt(2, 0)), lineP(Pt(1, 0.02), Pt(1, 1))}, 0},
        {"touching circles", {C(Pt(0, 0), 1), C(Pt(2.005, 0), 1)}, {circleP(Pt(0, 0), 1), circleP(Pt(2.005, 0), 1)}, 0},
        {"a tangent line", {C(Pt(0, 0), 1), L(Pt(-2, 1.005), Pt(2, 1.005))},
         {circleP(Pt(0, 0), 1), lineP(Pt(-2, 1.005), Pt(0, 1.005)), lineP(Pt(0, 1.005), Pt(2, 1.005))}, 0},
        {"a circle crossed twice", {C(Pt(0, 0), 1), L(Pt(-2, 0), Pt(2, 0))},
         {arcP(Pt(1, 0), Pt(0, 1), Pt(-1, 0)), arcP(Pt(-1, 0), Pt(0, -1), Pt(1, 0)), lineP(Pt(-2, 0), Pt(-1, 0)),
          lineP(Pt(-1, 0), Pt(1, 0)), lineP(Pt(1, 0), Pt(2, 0))}, 2},
        {"a point on a line", {L(Pt(0, 0), Pt(2, 0)), P(Pt(1, 0.005))},
         {lineP(Pt(0, 0), Pt(1, 0)), lineP(Pt(1, 0), Pt(2, 0)), pointP(Pt(1, 0.005))}, 0},
        {"a third line near a crossing", {L(Pt(0, 0), Pt(2, 2)), L(Pt(0, 2), Pt(2, 0)), L(Pt(1.005, -1), Pt(1.005, 3))},
         {lineP(Pt(0, 0), Pt(1, 1)), lineP(Pt(1, 1), Pt(1.005, 1.005)), lineP(Pt(1.005, 1.005), Pt(2, 2)),
          lineP(Pt(0, 2), Pt(1, 1)), lineP(Pt(1, 1), Pt(1.005, 0.995)), lineP(Pt(1.005, 0.995), Pt(2, 0)),
          lineP(Pt(1.005, -1), Pt(1.005, 0.995)), lineP(Pt(1.005, 0.995), Pt(1.005, 1)),
          lineP(Pt(1.005, 1), Pt(1.005, 1.005)), lineP(Pt(1.005, 1.005), Pt(1.005, 3))}, 3},
        {"overlapping collinear lines", {L(Pt(0, 0), Pt(2, 0)), L(Pt(1, 0), Pt(3, 0))},
         {lineP(Pt(0, 0), Pt(1, 0)), lineP(Pt(1, 0), Pt(2, 0)), lineP(Pt(1, 0), Pt(2, 0)), lineP(Pt(2, 0), Pt(3, 0))}, 0},
    };
    for (const Case& c : cases) {
        for (const Frame& f : kFrames) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.name);
            ElementList W;
            auto shapes = c.shapes;
            if (f.reverse) std::reverse(shapes.begin(), shapes.end());
            for (const Shape& sh : shapes) W.push_back(build(sh, f));
            std::size_t records = 0;
            SplitIntersectionsSeams seams;
            seams.beforeSplitting = [&](const ElementList&, const IntersectionRecords& r) {
                records = std::count_if(r.begin(), r.end(), [](auto& x) { return x.payload.has_value(); });
            };
            setSplitIntersectionsSeams(seams);
            ASSERT_EQ(splitAtIntersections(W), ResultOk);
            EXPECT_EQ(records, c.records);
            std::vector<Piece> got;
            for (auto& e : W) got.push_back(describe(*e));
            ASSERT_EQ(got.size(), c.pieces.size());
            // Each piece may be claimed once. With the equal counts checked above, this makes the
            // match one to one, so a stretch expected twice must be present twice.
            std::vector<bool> used(got.size(), false);
            for (const Piece& want : c.pieces) {
                const Piece w = mapped(want, f);
                bool found = false;
                for (std::size_t i = 0; i < got.size() && !found; ++i)
                    if (!used[i] && same(got[i], w)) used[i] = found = true;
                EXPECT_TRUE(found) << "piece from " << w.pts[0].x << "," << w.pts[0].y;
            }
            // The Points come last.
            if (!W.empty() && c.pieces.back().type == ElementType::Point) {
                EXPECT_EQ(W.back()->m_Type, ElementType::Point);
            }
            EXPECT_EQ(messages.countWarning(L"Critical Error #3367"), 0);
        }
    }
}

// Without a curve to split the step answers ResultFailed and leaves the elements in place; an
// empty list gets the same answer.
TEST_F(IntersectionsTest, PointsOnlyAnswerFailedAndKeepTheList)
{
    ElementList W;
    W.push_back(std::make_unique<CVlcElement>(Pt(1, 1)));
    W.push_back(std::make_unique<CVlcElement>(Pt(0, 0)));
    const CVlcElement* first = W.front().get();
    EXPECT_EQ(splitAtIntersections(W), ResultFailed);
    ASSERT_EQ(W.size(), 2u);
    EXPECT_EQ(W.front().get(), first);
    ElementList empty;
    EXPECT_EQ(splitAtIntersections(empty), ResultFailed);
}

// Independent brute force over every pair of lines (parameters 0..1).
struct Seg {
    Pt a, b;
};
// Projects p on the line through the segment and clamps the result, so a point beyond an end
// answers that end. For the segment (0, 0) to (2, 0) and the point (1, 0.005) it gives 2 / 4 =
// 0.5. The segment must have a length, or the division is by zero.
double footParam(const Seg& s, Pt p)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    return std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
}
Pt at(const Seg& s, double t) { return Pt(s.a.x + (s.b.x - s.a.x) * t, s.a.y + (s.b.y - s.a.y) * t); }

// Works out the split parameters without elements or an index: first each pair, then each recorded
// crossing against the remaining segments. tol holds one end tolerance per segment, in parameter
// units. The sets drop exact repeats only, so two cuts very close together both remain.
std::vector<std::set<double>> bruteForce(const std::vector<Seg>& segs, const std::vector<double>& tol)
{
    std::vector<std::set<double>> params(segs.size());
    struct Rec {
        Pt p;
        std::size_t i, j;
    };
    std::vector<Rec> recs;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            const Seg &A = segs[i], &B = segs[j];
            const double rx = A.b.x - A.a.x, ry = A.b.y - A.a.y, sx = B.b.x - B.a.x, sy = B.b.y - B.a.y;
            // The cross product of the two directions. Zero means parallel, and such a pair can
            // get cuts only from the feet of its ends. For (0, 0)-(2, 2) and (0, 2)-(2, 0) it is 2
            // * -2 - 2 * 2 = -8, and both parameters below come out as -4 / -8 = 0.5.
            const double den = rx * sy - ry * sx;
            if (den != 0) {
                const double qx = B.a.x - A.a.x, qy = B.a.y - A.a.y;
                const double s = (qx * sy - qy * sx) / den, t = (qx * ry - qy * rx) / den;
                // A crossing counts only when it lies inside both segments by more than their
                // tolerances. One at an end of either leaves no record; the feet below deal with
                // the ends.
                if (s >= 0 && s <= 1 && t >= 0 && t <= 1 && s > tol[i] && s < 1 - tol[i] && t > tol[j] && t < 1 - tol[j]) {
                    params[i].insert(s);
                    params[j].insert(t);
                    recs.push_back({at(A, s), i, j});
                }
            }
            // Goes both ways: the ends of i on j, then the ends of j on i. A foot makes no record,
            // so it is not tried against third segments.
            for (auto [from, onto] : {std::pair{i, j}, std::pair{j, i}}) {
                for (Pt e : {segs[from].a, segs[from].b}) {
                    const double t = footParam(segs[onto], e);
                    if (at(segs[onto], t).distanceTo(e) < m_MainFuzz) params[onto].insert(t);
                }
            }
        }
    }
    // Runs after the pairs, because a segment with any number may pass close to a crossing. The
    // cuts made here add no records, so one pass is enough.
    for (const Rec& r : recs)
        for (std::size_t k = 0; k < segs.size(); ++k) {
            if (k == r.i || k == r.j) continue;
            const double t = footParam(segs[k], r.p);
            if (at(segs[k], t).distanceTo(r.p) < m_MainFuzz) params[k].insert(t);
        }
    return params;
}

TEST_F(IntersectionsTest, RandomLinesMatchBruteForce)
{
    for (int seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0, 6), len(0.2, 3), ang(0, 6.283185307179586);
        std::vector<Seg> segs;
        ElementList W;
        std::map<const CVlcElement*, std::size_t> index;
        std::vector<double> tol;
        for (int i = 0; i < 120; ++i) {
            const Pt p(pos(rng), pos(rng));
            const double a = ang(rng), l = len(rng);
            segs.push_back({p, Pt(p.x + l * std::cos(a), p.y + l * std::sin(a))});
            W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{segs.back().a, segs.back().b}));
            index[W.back().get()] = segs.size() - 1;
            tol.push_back(W.back()->m_ParamTolerance);
        }
        const auto expected = bruteForce(segs, tol);
        std::vector<std::set<double>> got(segs.size());
        SplitIntersectionsSeams seams;
        // The parameters are copied in this hook because splitting replaces cut elements with
        // their pieces. They are filed by address, so the order of the list at this moment does
        // not matter.
        seams.beforeSplitting = [&](const ElementList& w, const IntersectionRecords&) {
            for (auto& e : w) got[index.at(e.get())] = e->m_SplitParams;
        };
        setSplitIntersectionsSeams(seams);
        ASSERT_EQ(splitAtIntersections(W), ResultOk);
        for (std::size_t i = 0; i < segs.size(); ++i) {
            // Ends the test when the sizes differ, as the loop below steps through the actual set
            // by the length of the expected one and could run past its end.
            ASSERT_EQ(got[i].size(), expected[i].size()) << i;
            auto g = got[i].begin();
            // Both sets are sorted, so equal places correspond. The element's own tolerance is
            // allowed because the two calculations may round differently.
            for (double e : expected[i]) EXPECT_NEAR(*g++, e, tol[i]) << i;
        }
    }
}

// What the step recorded: per element (by construction order) its split
// parameters, and the records as points with construction numbers.
struct Recorded {
    std::vector<std::set<double>> params;
    // A record emptied by merging stays in as a point with an empty list, so two runs must also
    // agree on which records were emptied.
    std::vector<std::pair<Pt, std::vector<std::size_t>>> records;
};

// Runs the step on W (literal or narrowed candidates) and records it, with
// elements numbered as in `number`.
Recorded splitAndRecord(ElementList& W, const std::map<const CVlcElement*, std::size_t>& number, bool literal)
{
    Recorded out;
    out.params.resize(number.size());
    SplitIntersectionsSeams seams;
    seams.literalCandidates = literal;
    seams.beforeSplitting = [&](const ElementList& w, const IntersectionRecords& r) {
        for (auto& e : w) out.params[number.at(e.get())] = e->m_SplitParams;
        for (auto& x : r) {
            std::vector<std::size_t> els;
            if (x.payload)
                for (auto& q : *x.payload) els.push_back(number.at(q->get()));
            out.records.emplace_back(x.point, els);
        }
    };
    setSplitIntersectionsSeams(seams);
    EXPECT_EQ(splitAtIntersections(W), ResultOk);
    setSplitIntersectionsSeams({});
    return out;
}

// Both forms must see the same drawing. The seed settles it, as each element of the main loop
// takes the same draws whatever its kind. Elements are known by construction number because
// addresses need not agree between two runs.
Recorded runRecorded(int seed, bool literal, bool withLongLines)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 30), len(0.2, 3), ang(0, 6.283185307179586);
    ElementList W;
    std::map<const CVlcElement*, std::size_t> number;
    auto add = [&](std::unique_ptr<CVlcElement> e) {
        // The right side is evaluated before the map gains the new entry, so the numbers start at
        // 0.
        number[e.get()] = number.size();
        W.push_back(std::move(e));
    };
    for (int i = 0; i < 400; ++i) {
        const Pt p(pos(rng), pos(rng));
        const double a = ang(rng), l = len(rng);
        // The first rule that fits decides: 57 becomes a spline though it is divisible by 3, and
        // 51 an arc though it is divisible by 17.
        if (i % 50 == 7) {
            std::vector<Pt> ctrl = {p, Pt(p.x + l, p.y + l), Pt(p.x + 2 * l, p.y - l), Pt(p.x + 3 * l, p.y)};
            // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. With each end knot
            // repeated four times, the curve starts and ends on its outer control points.
            add(std::make_unique<CVlcElement>(
                std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline));
        } else if (i % 3 == 0)
            add(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(p, l * 0.5, a, a + 2.5), ElementType::Arc));
        else if (i % 17 == 0)
            add(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(p, l * 0.3), ElementType::Circle));
        else
            add(std::make_unique<CVlcElement>(std::vector<Pt>{p, Pt(p.x + l * std::cos(a), p.y + l * std::sin(a))}));
    }
    // Diagonals about 42 long, from (3i, 0) to (3i + 30, 30), reach right across the drawing, far
    // beyond the size of the other elements.
    if (withLongLines)
        for (int i = 0; i < 10; ++i) add(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(i * 3.0, 0), Pt(i * 3.0 + 30, 30)}));
    return splitAndRecord(W, number, literal);
}

TEST_F(IntersectionsTest, NarrowedCandidatesGiveTheLiteralResults)
{
    for (int seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const Recorded literal = runRecorded(seed, true, seed % 2 == 0);
        const Recorded narrowed = runRecorded(seed, false, seed % 2 == 0);
        // Compared exactly, not within a tolerance: narrowing may leave out pairs but must not
        // change a value, the order of the records or the order of elements in them.
        EXPECT_EQ(narrowed.params, literal.params);
        ASSERT_EQ(narrowed.records.size(), literal.records.size());
        for (std::size_t i = 0; i < literal.records.size(); ++i) {
            EXPECT_EQ(narrowed.records[i].first, literal.records[i].first);
            EXPECT_EQ(narrowed.records[i].second, literal.records[i].second);
        }
        EXPECT_FALSE(literal.records.empty());
    }
}

// Lines, arcs, circles and points placed so that each touches, nearly
// touches or crosses an earlier one: its start lies at a distance of
// 0 to 3 x m_MainFuzz (in steps of a tenth) from an end, an inner point or a
// crossing point of an earlier element. The narrowed form skips pairs and
// feet whose chains stay apart; at these distances a skip that reached too
// far would change a parameter or a record. With a far copy, the same
// elements again a long way off: a drawing mostly empty between two clusters.
Recorded runContacts(int seed, bool literal, bool farCopy)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 12), len(0.2, 3), ang(0, 6.283185307179586), unit(0, 1);
    std::uniform_int_distribution<int> tenths(0, 30);
    ElementList W;
    std::map<const CVlcElement*, std::size_t> number;
    std::vector<Pt> anchors;
    auto add = [&](std::unique_ptr<CVlcElement> e) {
        number[e.get()] = number.size();
        // Each curve offers its start, middle, end and one random inner point as anchors; a Point
        // has no curve and offers none.
        if (e->m_Curve) {
            const ge::Interval iv = e->m_Curve->getInterval();
            for (double t : {0.0, 0.5, 1.0, unit(rng)})
                anchors.push_back(e->m_Curve->evalPoint(iv.lowerBound() + t * (iv.upperBound() - iv.lowerBound())));
        }
        W.push_back(std::move(e));
    };
    // What each element is, so that the far copy can be made alike.
    struct Figure {
        int kind; // 0 line, 1 arc, 2 circle, 3 point
        Pt p;
        double a, l;
        std::unique_ptr<CVlcElement> make(Pt d) const
        {
            const Pt q(p.x + d.x, p.y + d.y);
            if (kind == 1)
                return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(q, l * 0.5, a, a + 2.5), ElementType::Arc);
            if (kind == 2) {
                // A circle through q: its centre one radius away.
                const double r = l * 0.3;
                return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(Pt(q.x + r * std::cos(a), q.y + r * std::sin(a)), r),
                                                     ElementType::Circle);
            }
            if (kind == 3) return std::make_unique<CVlcElement>(q);
            return std::make_unique<CVlcElement>(std::vector<Pt>{q, Pt(q.x + l * std::cos(a), q.y + l * std::sin(a))});
        }
    };
    std::vector<Figure> figures;
    for (int i = 0; i < 300; ++i) {
        Pt p(pos(rng), pos(rng));
        // Every fourth element keeps its free position and the others move next to a random
        // anchor. The free position is drawn in either case.
        if (!anchors.empty() && i % 4 != 0) {
            const Pt q = anchors[rng() % anchors.size()];
            // Ten tenths put the point one m_MainFuzz from the anchor, at the limit itself;
            // smaller and larger values fall on either side of it.
            const double d = tenths(rng) * 0.1 * m_MainFuzz, a = ang(rng);
            p = Pt(q.x + d * std::cos(a), q.y + d * std::sin(a));
        }
        const double a = ang(rng), l = len(rng);
        // The first rule that fits decides: 36 fits both the arc and the circle rule and becomes
        // an arc, 14 becomes a circle, 5 a Point and 0 a line.
        const int kind = i % 5 == 1 ? 1 : i % 11 == 3 ? 2 : i % 23 == 5 ? 3 : 0;
        figures.push_back({kind, p, a, l});
        add(figures.back().make(Pt(0.0, 0.0)));
    }
    // Added once the figures are settled, and make draws no random numbers, so the copies are
    // alike. The copy of element k gets number 300 + k.
    if (farCopy)
        for (const Figure& k : figures) add(k.make(Pt(4000.0, 2500.0)));
    return splitAndRecord(W, number, literal);
}

TEST_F(IntersectionsTest, NarrowedCandidatesGiveTheLiteralResultsAtContacts)
{
    for (int seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const Recorded literal = runContacts(seed, true, seed % 2 == 0);
        const Recorded narrowed = runContacts(seed, false, seed % 2 == 0);
        ASSERT_EQ(narrowed.params.size(), literal.params.size());
        for (std::size_t i = 0; i < literal.params.size(); ++i) EXPECT_EQ(narrowed.params[i], literal.params[i]) << i;
        ASSERT_EQ(narrowed.records.size(), literal.records.size());
        for (std::size_t i = 0; i < literal.records.size(); ++i) {
            EXPECT_EQ(narrowed.records[i].first, literal.records[i].first);
            EXPECT_EQ(narrowed.records[i].second, literal.records[i].second);
        }
        EXPECT_FALSE(literal.records.empty());
    }
}

// Near tees in both axes: a line ending 0 to 2 x m_MainFuzz short of an
// axis-parallel line, many of them at scattered heights, so that some meet
// their partner across a boundary of whatever cells the narrowed form uses.
// Also turned half a turn, so that the elements meet in the other order.
TEST_F(IntersectionsTest, NarrowedCandidatesGiveTheLiteralResultsAtNearTees)
{
    for (const double turn : {1.0, -1.0}) {
    SCOPED_TRACE(turn);
    auto run = [turn](bool literal) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> pos(0, 80), along(0.2, 2.8);
        std::uniform_int_distribution<int> tenths(0, 20);
        ElementList W;
        std::map<const CVlcElement*, std::size_t> number;
        auto add = [&](Pt a, Pt b) {
            // A turn of -1 takes each point through the origin, so the same tees appear with left
            // and right, and above and below, exchanged.
            W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(turn * a.x, turn * a.y), Pt(turn * b.x, turn * b.y)}));
            number[W.back().get()] = number.size();
        };
        for (int i = 0; i < 1200; ++i) {
            const Pt p(pos(rng), pos(rng));
            // Of the 21 equally likely gaps, those of 0 to 9 tenths lie under m_MainFuzz, so a
            // little under half of the stems should cut their bar.
            const double gap = tenths(rng) * 0.1 * m_MainFuzz, at = along(rng);
            // i % 4 picks the layout: 0 puts the stem below a level bar, 1 to the left of an
            // upright one, 2 above and 3 to the right.
            const double side = i % 4 < 2 ? 1.0 : -1.0;
            if (i % 2 == 0) {
                add(p, Pt(p.x + 3.0, p.y));
                // The stem is 1 long and stops gap short of the bar, between 0.2 and 2.8 along the
                // bar's length of 3, so the foot stays clear of the bar's ends.
                add(Pt(p.x + at, p.y - side * (gap + 1.0)), Pt(p.x + at, p.y - side * gap));
            } else {
                add(p, Pt(p.x, p.y + 3.0));
                add(Pt(p.x - side * (gap + 1.0), p.y + at), Pt(p.x - side * gap, p.y + at));
            }
        }
        return splitAndRecord(W, number, literal);
    };
    const Recorded literal = run(true);
    const Recorded narrowed = run(false);
    ASSERT_EQ(narrowed.params.size(), literal.params.size());
    std::size_t feet = 0;
    for (std::size_t i = 0; i < literal.params.size(); ++i) {
        EXPECT_EQ(narrowed.params[i], literal.params[i]) << i;
        feet += literal.params[i].size();
    }
    // Shows that the drawing does contain cuts, since two empty results would agree as well.
    EXPECT_GT(feet, 100u);
    ASSERT_EQ(narrowed.records.size(), literal.records.size());
    for (std::size_t i = 0; i < literal.records.size(); ++i) {
        EXPECT_EQ(narrowed.records[i].first, literal.records[i].first);
        EXPECT_EQ(narrowed.records[i].second, literal.records[i].second);
    }
    }
}

TEST_F(IntersectionsTest, SplineFootAgreesWithDenseSampling)
{
    std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)};
    CVlcElement e(std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline);
    ASSERT_FALSE(e.m_ParamEntries.empty());
    std::vector<Pt> samples;
    // The curve's speed is at most the length of (3, 6), about 6.7, so neighbouring samples are no
    // more than 1.7e-5 apart. The extra 2e-5 in the check below covers that spacing.
    for (int i = 0; i <= 400000; ++i) samples.push_back(e.m_Curve->evalPoint(i / 400000.0));
    for (double t : {0.03, 0.2, 0.37, 0.5, 0.61, 0.88, 0.97}) {
        for (double side : {-1.0, 1.0}) {
            const Pt c = e.m_Curve->evalPoint(t);
            const ge::Vector2d d = e.m_Curve->evalDerivative(t);
            const double l = d.length();
            // (-d.y, d.x) / l is the unit normal, so the target sits 0.007 off the curve on the
            // chosen side, with its foot near t.
            const Pt target(c.x - side * d.y / l * 0.007, c.y + side * d.x / l * 0.007);
            Pt best = samples[0];
            for (const Pt& s : samples)
                if (s.distanceTo(target) < best.distanceTo(target)) best = s;
            const ClosestPointResult r = closestPointOnElement(e, target);
            ASSERT_TRUE(r.parameter.has_value());
            EXPECT_LE(r.point.distanceTo(best), m_ElementalFuzz + 2e-5) << t;
            EXPECT_EQ(r.point, e.m_Curve->evalPoint(*r.parameter));
        }
    }
}

// Neither a Point nor a line returns a parameter, so a caller must test for one before using it. A
// Point answers its own position whatever the target is.
TEST_F(IntersectionsTest, ClosestPointByKind)
{
    CVlcElement p(Pt(2, 3));
    EXPECT_EQ(closestPointOnElement(p, Pt(9, 9)).point, Pt(2, 3));
    EXPECT_FALSE(closestPointOnElement(p, Pt(9, 9)).parameter);
    CVlcElement l(std::vector<Pt>{Pt(0, 0), Pt(4, 0)});
    const auto r = closestPointOnElement(l, Pt(1, 5));
    EXPECT_NEAR(r.point.distanceTo(Pt(1, 0)), 0.0, 1e-12);
    EXPECT_FALSE(r.parameter);
}

TEST_F(IntersectionsTest, AbortInEachPhaseKeepsTheCurvesWhole)
{
    for (bool withPoint : {true, false}) {
        SCOPED_TRACE(withPoint ? "points phase" : "pairs phase");
        ElementList W;
        W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 0), Pt(2, 2)}));
        W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 2), Pt(2, 0)}));
        if (withPoint) W.push_back(std::make_unique<CVlcElement>(Pt(0.5, 0.5)));
        // The Points are left out because the abort drops them from the list; the curves must
        // remain, uncut and with their ids.
        std::set<std::uint32_t> ids;
        for (auto& e : W)
            if (e->m_Type != ElementType::Point) ids.insert(e->m_Id);
        SplitIntersectionsSeams seams;
        // Raised once indexing is done. With a Point in the list the abort is met while the Points
        // are handled, without one while the pairs are.
        seams.afterIndexing = [](ElementList&) { m_AbortFlag = 1; };
        setSplitIntersectionsSeams(seams);
        bool thrown = false;
        try {
            (void)splitAtIntersections(W);
        } catch (int code) {
            thrown = code == AbortCode;
        }
        m_AbortFlag = 0;
        EXPECT_TRUE(thrown);
        std::set<std::uint32_t> left;
        for (auto& e : W) left.insert(e->m_Id);
        EXPECT_EQ(left, ids);
    }
}

TEST_F(IntersectionsTest, SpoiledBoxesWarnAndTheLoopEnds)
{
    ElementList W;
    W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 0), Pt(2, 2)}));
    W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 2), Pt(2, 0)}));
    SplitIntersectionsSeams seams;
    // The boxes are moved away after indexing, so they no longer agree with the index. The two
    // elements give two warnings, and the crossing at (1, 1) is never tested.
    seams.afterIndexing = [](ElementList& w) {
        for (auto& e : w) {
            e->m_MinCorner = Pt(1000, 1000);
            e->m_MaxCorner = Pt(1001, 1001);
        }
    };
    setSplitIntersectionsSeams(seams);
    EXPECT_EQ(splitAtIntersections(W), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Critical Error #3367"), 2);
    EXPECT_EQ(W.size(), 2u); // no pair was tested: nothing split
}

} // namespace

namespace {

TEST_F(IntersectionsTest, SplineWithOneDivisionEntryWarnsAndAnswersIt)
{
    std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)};
    CVlcElement e(std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline);
    // Replaces the entries made on construction with a single one, which has no neighbour to form
    // a bracket with. The answer is that entry itself, however far off the target is.
    buildDivisionIndex(e, {0.5});
    const ClosestPointResult r = closestPointOnElement(e, Pt(10, 10));
    EXPECT_EQ(messages.countWarning(L"Critical Param Error!"), 1);
    ASSERT_TRUE(r.parameter.has_value());
    EXPECT_EQ(*r.parameter, 0.5);
    EXPECT_EQ(r.point, e.m_Curve->evalPoint(0.5));
}

TEST_F(IntersectionsTest, SplineWithoutEntriesAnswersTheOrigin)
{
    // The control points keep the curve at x >= 4 and well away from the origin, so an answer of
    // (0, 0) cannot be a point on it.
    std::vector<Pt> ctrl = {Pt(5, 5), Pt(6, 7), Pt(8, 4), Pt(9, 6)};
    CVlcElement e(std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline);
    buildDivisionIndex(e, {});
    const ClosestPointResult r = closestPointOnElement(e, Pt(6, 6));
    EXPECT_EQ(r.point, Pt(0, 0));
    EXPECT_FALSE(r.parameter);
}

} // namespace

namespace {

TEST_F(IntersectionsTest, SplineCrossedByALineIsSplitIntoSplinePieces)
{
    for (const Frame& f : kFrames) {
        SCOPED_TRACE(f.name);
        std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)};
        // Rotating, mirroring or shifting the control points does the same to the curve, so
        // mapping them is enough.
        for (Pt& p : ctrl) p = f.map(p);
        ElementList W;
        W.push_back(std::make_unique<CVlcElement>(
            std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline));
        const ge::Point2d s0 = W.back()->m_Curve->startPoint(), s1 = W.back()->m_Curve->endPoint();
        // In the plain frame x grows steadily along the curve, so the upright at x = 2 crosses it
        // once, at t = 0.5 in the point (2, 0.5).
        W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{f.map(Pt(2, -3)), f.map(Pt(2, 3))}));
        ASSERT_EQ(splitAtIntersections(W), ResultOk);
        std::vector<const CVlcElement*> splines, lines;
        for (auto& e : W) (e->m_Type == ElementType::Spline ? splines : lines).push_back(e.get());
        ASSERT_EQ(splines.size(), 2u);
        ASSERT_EQ(lines.size(), 2u);
        // The pieces keep the spline's ends and meet where the line crosses.
        const Pt a0 = splines[0]->m_Curve->startPoint(), a1 = splines[0]->m_Curve->endPoint();
        const Pt b0 = splines[1]->m_Curve->startPoint(), b1 = splines[1]->m_Curve->endPoint();
        EXPECT_TRUE(near(a0, s0) || near(b0, s0));
        EXPECT_TRUE(near(a1, s1) || near(b1, s1));
        // The order of the pieces in the list is not assumed. The piece that begins at s0 ends at
        // the cut, so its end is the meeting point.
        const Pt meet = near(a0, s0) ? a1 : b1;
        const Pt line0 = lines[0]->m_Curve->startPoint(), line1 = lines[0]->m_Curve->endPoint();
        EXPECT_TRUE(meet.distanceTo(line0) < 1e-6 || meet.distanceTo(line1) < 1e-6);
        for (const CVlcElement* p : splines) EXPECT_FALSE(p->m_Source);
    }
}

} // namespace

namespace {

// Dense samples of a drawing curve, as a polyline.
std::vector<Pt> sampleHostCurve(const host::Curve& c)
{
    double t0 = 0, t1 = 0;
    c.getStartParam(t0);
    c.getEndParam(t1);
    constexpr int n = 100000;
    std::vector<Pt> s(n + 1);
    for (int i = 0; i <= n; ++i) {
        ge::Point3d q;
        c.getPointAtParam(t0 + (t1 - t0) * i / n, q);
        s[i] = Pt(q.x, q.y);
    }
    return s;
}

// Measures to the nearest point of each chord rather than to the nearest sample, so the spacing of
// the samples adds little. Two equal neighbours give l2 = 0 and count as a single point. Fewer
// than two samples answer infinity.
double distanceToPolyline(const std::vector<Pt>& s, const Pt& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const ge::Vector2d d = s[i + 1] - s[i], w = p - s[i];
        const double l2 = d.x * d.x + d.y * d.y;
        const double u = l2 > 0 ? std::clamp((w.x * d.x + w.y * d.y) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, p.distanceTo(Pt(s[i].x + u * d.x, s[i].y + u * d.y)));
    }
    return best;
}

TEST_F(IntersectionsTest, SplineFromADrawingIsSplitThroughItsSource)
{
    for (const Frame& f : kFrames) {
        for (bool failHost : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (failHost ? ", host spline data fails" : ""));
            std::vector<ge::Point3d> ctrl;
            for (Pt p : {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)}) {
                const Pt q = f.map(p);
                ctrl.emplace_back(q.x, q.y, 0.0);
            }
            if (f.reverse) std::reverse(ctrl.begin(), ctrl.end());
            // Declared before sources and W, and so destroyed after them, because the element in W
            // is built from the drawing spline and keeps its source.
            host::Spline spline(3, ctrl, std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1});
            SourceCurveList sources{&spline};
            ElementList W;
            W.push_back(std::make_unique<CVlcElement>(sources.begin()));
            ASSERT_EQ(W.back()->m_Type, ElementType::Spline);
            ASSERT_TRUE(W.back()->m_Source);
            W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{f.map(Pt(2, -3)), f.map(Pt(2, 3))}));
            // The failure is switched on after the element was built, so that building works and
            // the splitting meets it. It ends with the scope, before the next round.
            host::ScopedFailures failures;
            if (failHost) failures.fail(host::op::kSplineData);
            ASSERT_EQ(splitAtIntersections(W), ResultOk);
            std::vector<const CVlcElement*> splines, lines;
            for (auto& e : W) (e->m_Type == ElementType::Spline ? splines : lines).push_back(e.get());
            EXPECT_EQ(lines.size(), 2u);
            if (failHost) {
                // The cut goes through the drawing spline: when its data
                // cannot be read, no piece is made and the element stays.
                ASSERT_EQ(splines.size(), 1u);
                EXPECT_TRUE(splines[0]->m_Source);
                EXPECT_GE(messages.countWarning(L"Error 33-456"), 1);
                continue;
            }
            ASSERT_EQ(splines.size(), 2u);
            const Pt cross = f.map(Pt(2, 0.5)); // the curve is point-symmetric about (2, 0.5)
            const std::vector<Pt> dense = sampleHostCurve(spline);
            for (const CVlcElement* piece : splines) {
                EXPECT_FALSE(piece->m_Source);
                const Pt a = piece->m_Curve->startPoint(), b = piece->m_Curve->endPoint();
                EXPECT_TRUE(a.distanceTo(cross) < 1e-6 || b.distanceTo(cross) < 1e-6);
                const ge::Interval iv = piece->m_Curve->getInterval();
                // Takes 21 points from end to end, so the whole piece is held against the
                // drawing's curve and not just its ends.
                for (int i = 0; i <= 20; ++i) {
                    const Pt q = piece->m_Curve->evalPoint(iv.lowerBound() + iv.length() * i / 20);
                    EXPECT_LE(distanceToPolyline(dense, q), m_ElementalFuzz) << i;
                }
            }
        }
    }
}

TEST_F(IntersectionsTest, AbortBeforeThirdElementsKeepsTheCurvesWhole)
{
    ElementList W;
    W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 0), Pt(2, 2)}));
    W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 2), Pt(2, 0)}));
    W.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(-1, 1.003), Pt(3, 1.003)})); // a third element near the crossing
    W.push_back(std::make_unique<CVlcElement>(Pt(0.5, 0.5)));
    W.push_back(std::make_unique<CVlcElement>(Pt(7, 7)));
    std::map<std::uint32_t, std::pair<Pt, Pt>> curves;
    for (auto& e : W)
        if (e->m_Type != ElementType::Point) curves[e->m_Id] = {e->m_Curve->startPoint(), e->m_Curve->endPoint()};
    bool reached = false, split = false;
    SplitIntersectionsSeams seams;
    // Raised when the pairs have already left records, so the abort falls between finding the
    // crossings and splitting the curves.
    seams.beforeThirdElements = [&](const ElementList&, const IntersectionRecords& R) {
        reached = !R.empty();
        m_AbortFlag = 1;
    };
    seams.beforeSplitting = [&](const ElementList&, const IntersectionRecords&) { split = true; };
    setSplitIntersectionsSeams(seams);
    int code = 0;
    try {
        (void)splitAtIntersections(W);
    } catch (int c) {
        code = c;
    }
    m_AbortFlag = 0;
    EXPECT_EQ(code, AbortCode);
    EXPECT_TRUE(reached);
    EXPECT_FALSE(split);
    // The curves stay as they were; the Points set aside are destroyed.
    std::map<std::uint32_t, std::pair<Pt, Pt>> left;
    for (auto& e : W) {
        ASSERT_NE(e->m_Type, ElementType::Point);
        left[e->m_Id] = {e->m_Curve->startPoint(), e->m_Curve->endPoint()};
    }
    ASSERT_EQ(left.size(), curves.size());
    for (const auto& [id, ends] : curves) {
        ASSERT_TRUE(left.count(id));
        EXPECT_EQ(left[id].first, ends.first);
        EXPECT_EQ(left[id].second, ends.second);
    }
}

// A spline with an interior division point k: the target sits just off it.
struct SplineNearDivision {
    CVlcElement e;
    std::size_t entry;
    Pt target;
};
std::unique_ptr<SplineNearDivision> splineNearDivision()
{
    std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)};
    auto s = std::unique_ptr<SplineNearDivision>(new SplineNearDivision{
        CVlcElement(std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl),
                    ElementType::Spline),
        0, Pt()});
    const auto& pts = s->e.m_DivisionIndex.points();
    const DivisionPoint& d = pts[pts.size() / 2];
    s->entry = d.entry;
    s->target = Pt(d.point.x + 1e-4, d.point.y + 2e-4);
    return s;
}

TEST_F(IntersectionsTest, SplineSearchEndsWhenEvaluationFails)
{
    auto s = splineNearDivision();
    ASSERT_GT(s->e.m_ParamEntries.size(), 4u);
    // The search brackets the foot between the entries before and after this one, so both must
    // exist.
    ASSERT_GT(s->entry, 0u);
    ASSERT_LT(s->entry + 1, s->e.m_ParamEntries.size());
    const double ti = s->e.m_ParamEntries[s->entry].parameter;
    ClosestPointResult r;
    {
        // Every evaluation answers NaN: no comparison holds, so the bracket
        // from the division point keeps halving towards it until it no
        // longer shrinks, and the answer is the middle of the last bracket.
        ge::seam::ScopedLibraryFailure failing;
        r = closestPointOnElement(s->e, s->target);
    }
    ASSERT_TRUE(r.parameter.has_value());
    EXPECT_TRUE(std::isfinite(*r.parameter));
    EXPECT_NEAR(*r.parameter, ti, 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(ti)));
}

TEST_F(IntersectionsTest, SplineSearchEndsWhenTheBracketStopsShrinking)
{
    auto s = splineNearDivision();
    // No fuzz: only the bracket's resolution (or the cap) ends the search.
    const double fuzz = m_ElementalFuzz;
    // Put back right after the call and before the ASSERT, which could otherwise leave the test
    // with the value still at zero.
    m_ElementalFuzz = 0.0;
    const ClosestPointResult r = closestPointOnElement(s->e, s->target);
    m_ElementalFuzz = fuzz;
    ASSERT_TRUE(r.parameter.has_value());
    // The foot by golden-section search on the distance around the division point.
    const ge::Curve2d& c = *s->e.m_Curve;
    const double ti = s->e.m_ParamEntries[s->entry].parameter;
    double lo = s->e.m_ParamEntries[s->entry - 1].parameter, hi = s->e.m_ParamEntries[s->entry + 1].parameter;
    const double g = (std::sqrt(5.0) - 1) / 2;
    // Each round keeps about 0.618 of the interval, so 200 rounds take it down to the resolution
    // of a double. The method needs the distance to have a single minimum between the neighbouring
    // entries.
    for (int i = 0; i < 200; ++i) {
        const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        if (c.evalPoint(x1).distanceTo(s->target) < c.evalPoint(x2).distanceTo(s->target))
            hi = x2;
        else
            lo = x1;
    }
    const Pt foot = c.evalPoint((lo + hi) / 2);
    // The target is about 2.2e-4 from the division point and its foot lies beside it, so an answer
    // of ti itself would mean that the search never moved.
    EXPECT_NE(*r.parameter, ti);
    EXPECT_LE(r.point.distanceTo(foot), 1e-9);
    EXPECT_EQ(r.point, c.evalPoint(*r.parameter));
}

} // namespace
