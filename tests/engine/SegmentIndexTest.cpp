// Segment indexes: size classes, the segments of each kind, how closely the
// segments cover their curve, and non-finite geometry kept out.
#include "engine/Division.h"
#include "engine/SegmentIndex.h"
#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

namespace {

using Pt = ge::Point2d;

// The element takes over the curve through the unique_ptr, so a test hands the result on to a list
// and keeps no second owner.
std::unique_ptr<CVlcElement> line(Pt a, Pt b)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::LineSeg2d>(a, b), ElementType::Line);
}
// Angles are in radians, running from s to e, so r = 10 from 0 to 1.0 gives an arc of length 10.
std::unique_ptr<CVlcElement> arc(Pt c, double r, double s, double e)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, s, e), ElementType::Arc);
}
std::unique_ptr<CVlcElement> circle(Pt c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}

// Projects p onto the segment's line and clamps the foot to the segment, so a point beyond an end
// is measured to that end. For (0, 0)-(2, 0) and p = (3, 1), t = 6 / 4 = 1.5 becomes 1 and the
// distance is hypot(1, 1), about 1.41.
double distanceToSegment(const Pt& p, const PlaneSegment& s)
{
    const double dx = s.second.x - s.first.x, dy = s.second.y - s.first.y;
    const double l2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero here; t = 0 then measures to its first point.
    double t = l2 > 0 ? ((p.x - s.first.x) * dx + (p.y - s.first.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (s.first.x + t * dx), p.y - (s.first.y + t * dy));
}

class SegmentIndexTest : public EngineTest {
protected:
    // Cuts just the first element of the list, and its segments carry trait 0. The status is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<TreeSegment> segmentsOf(ElementList& list, int arcMin, int circleMin)
    {
        std::vector<TreeSegment> out;
        EXPECT_EQ(appendElementSegments(list.begin(), out, 0, arcMin, circleMin), ResultOk);
        return out;
    }
};

// A diagonal line whose box has the given plain area.
std::unique_ptr<CVlcElement> lineOfArea(double a, double x0)
{
    // A 45 degree diagonal has a square box, so the side is the root of the area: a = 2.0 gives
    // about 1.414. x0 only moves the box along and leaves its area as it is.
    const double s = std::sqrt(a);
    return line(Pt(x0, 0), Pt(x0 + s, s));
}

// The elements are given as factories because a braced list copies its items, which a unique_ptr
// does not allow; the test loop then makes them afresh for its own list.
struct ClassCase {
    const char* name;
    std::vector<std::function<std::unique_ptr<CVlcElement>()>> make;
    // The outer order is that of the indexes and the inner order that of the trait numbers, so
    // both the cuts and the sorting are checked.
    std::vector<std::vector<int>> classes; // by position in make
    bool tooSmallFirst;                    // "\nError-11576!" expected
    bool noSegments;                       // "\nError-11577!" expected
};

// In "areas" the sorted sizes are 1.0, 1.1, 1.3 and 2.0. The first sets a limit of 1.2, which
// takes in 1.1; 1.3 opens a class with limit 1.56, and 2.0 opens the third. In the horizontal case
// the longer line has plain area 0 but the larger widened area, so it sorts second and still fits
// under the first one's limit of 1.2 x 0.001.
TEST_F(SegmentIndexTest, ClassesFollowAreaOrderCutByPlainArea)
{
    // A point has plain area 0 and the smallest widened area, so it sorts to the front and sets a
    // limit of 0. The first line after it exceeds that limit, but no empty class may appear in the
    // result.
    const auto P = [] { return std::make_unique<CVlcElement>(Pt(50, 50)); };
    const std::vector<ClassCase> cases = {
        {"areas", {[] { return lineOfArea(2.0, 0); }, [] { return lineOfArea(1.3, 10); },
                   [] { return lineOfArea(1.0, 20); }, [] { return lineOfArea(1.1, 30); }},
         {{2, 3}, {1}, {0}}, false, false},
        {"point first", {P, [] { return lineOfArea(1.1, 30); }, [] { return lineOfArea(1.0, 20); }},
         {{2, 1}}, true, false},
        {"horizontal line after larger", {[] { return line(Pt(0, 5), Pt(5000, 5)); },
                                          [] { return line(Pt(0, 0), Pt(1000, 1e-6)); }},
         {{1, 0}}, false, false},
        {"points only", {P, P}, {}, false, true},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder rec;
        ElementList list;
        // Sorting moves the owning pointers about but not the elements they own, so an element's
        // address still leads back to its position in make after the build.
        std::map<const CVlcElement*, int> label;
        for (std::size_t i = 0; i < c.make.size(); ++i) {
            list.push_back(c.make[i]());
            label[list.back().get()] = static_cast<int>(i);
        }
        MainTreeList indexes;
        TraitsDeque traits;
        ASSERT_EQ(buildSegmentIndexes(list, indexes, traits), ResultOk);
        EXPECT_EQ(validateSegmentIndexes(indexes, traits), "");
        std::vector<std::vector<int>> got;
        for (const SegmentIndex& index : indexes) {
            // The set counts an element once however many segments it has, and puts the trait
            // numbers in ascending order whatever order the index returns its values in.
            std::set<std::size_t> ts;
            for (const TreeSegment& s : index.values()) ts.insert(s.trait);
            got.emplace_back();
            for (std::size_t t : ts) got.back().push_back(label[traits[t].element->get()]);
        }
        // With points only, the build still reports ResultOk: the outcome shows in the empty list
        // of indexes and in the debug message.
        EXPECT_EQ(got, c.classes);
        EXPECT_EQ(rec.hasDebug("\nError-11576!"), c.tooSmallFirst);
        EXPECT_EQ(rec.hasDebug("\nError-11577!"), c.noSegments);
        // Points stay in the list, after sorting, and have no trait.
        EXPECT_EQ(list.size(), c.make.size());
        for (const ElementTrait& t : traits) EXPECT_NE((*t.element)->m_Type, ElementType::Point);
    }
}

// An empty list is a failure with a warning, unlike a list that holds only points, which succeeds
// without giving an index.
TEST_F(SegmentIndexTest, EmptyListWarns)
{
    ElementList list;
    MainTreeList indexes;
    TraitsDeque traits;
    EXPECT_EQ(buildSegmentIndexes(list, indexes, traits), ResultFailed);
    EXPECT_EQ(messages.countWarning(L"Error 35-76"), 1);
    EXPECT_TRUE(indexes.empty());
}

TEST_F(SegmentIndexTest, InflatedAreaIsStableAndWidened)
{
    ElementList list;
    list.push_back(line(Pt(0, 0), Pt(2, 2)));   // 4
    list.push_back(line(Pt(0, 1), Pt(10, 1)));  // horizontal: (10 + 2f) x 2f
    list.push_back(line(Pt(5, 5), Pt(7, 7)));   // 4, after the first
    list.push_back(line(Pt(0, 0), Pt(1, 1)));   // 1
    // The ids are noted before the sort because ordering rearranges the list itself, and positions
    // mean nothing afterwards.
    std::vector<std::uint32_t> ids;
    for (auto& e : list) ids.push_back(e->m_Id);
    orderByInflatedArea(list);
    std::vector<std::uint32_t> got;
    for (auto& e : list) got.push_back(e->m_Id);
    // The horizontal line's (10 + 2f) x 2f stays below the unit diagonal's (1 + 2f) x (1 + 2f) as
    // long as f is under 1/16. The two lines of area 4 tie exactly and must keep their list order.
    EXPECT_EQ(got, (std::vector<std::uint32_t>{ids[1], ids[3], ids[0], ids[2]}));
}

// The segment keeps the line's own direction, from (3, 4) to (-1, 2), while the corners are sorted
// by coordinate.
TEST_F(SegmentIndexTest, LineGivesOneSegmentAndItsBox)
{
    ElementList list;
    list.push_back(line(Pt(3, 4), Pt(-1, 2)));
    auto segs = segmentsOf(list, 6, 10);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].segment.first, Pt(3, 4));
    EXPECT_EQ(segs[0].segment.second, Pt(-1, 2));
    EXPECT_EQ(list.front()->m_MinCorner, Pt(-1, 2));
    EXPECT_EQ(list.front()->m_MaxCorner, Pt(3, 4));
}

// When full is set, start and end are not used. Both minimums are passed on in either case, and
// the element's type decides which one counts.
struct ArcCase {
    const char* name;
    bool full;
    double start, end;
    int arcMin, circleMin;
    std::size_t chords;
};

TEST_F(SegmentIndexTest, ArcsAndCirclesOnTheWiderRadius)
{
    // Far longer than any curve here (the circle is about 62.8 long), so the chord count comes
    // from the minimum and not from the length.
    m_DivCurveLength = 1000.0;
    const double pi = std::numbers::pi;
    const std::vector<ArcCase> cases = {
        {"quarter arc, minimum 6", false, 0.3, 0.3 + pi / 2, 6, 10, 6},
        {"quarter arc, minimum 4", false, 1.0, 1.0 + pi / 2, 4, 8, 4},
        {"circle, minimum 10", true, 0, 0, 6, 10, 10},
        {"circle, minimum 8", true, 0, 0, 4, 8, 8},
    };
    const Pt c(2, -3);
    const double r = 10.0;
    for (const ArcCase& k : cases) {
        SCOPED_TRACE(k.name);
        ElementList list;
        list.push_back(k.full ? circle(c, r) : arc(c, r, k.start, k.end));
        const CVlcElement& e = *list.front();
        auto segs = segmentsOf(list, k.arcMin, k.circleMin);
        ASSERT_EQ(segs.size(), k.chords);
        // s is the arc length per chord and h the height of the bulge over a chord that long. For
        // the circle in 10 chords, s is about 6.28 and h = 10 - sqrt(100 - 9.87), about 0.51,
        // which puts the corners at radius 10.25 or so.
        const double s = e.m_Length / static_cast<double>(k.chords);
        const double h = r - std::sqrt(r * r - s * s / 4);
        // Neighbours must share their end point exactly, without a tolerance, or the chain would
        // have gaps.
        for (std::size_t i = 0; i + 1 < segs.size(); ++i) EXPECT_EQ(segs[i].segment.second, segs[i + 1].segment.first);
        if (k.full) {
            EXPECT_EQ(segs.back().segment.second, segs.front().segment.first);
            // Corners lifted by h / 2 spread the error over both sides: the chain runs outside the
            // curve at its corners and inside it at the middle of its chords, by about h / 2 each.
            for (const TreeSegment& t : segs) EXPECT_NEAR(t.segment.first.distanceTo(c), r + h / 2, 1e-9);
        } else {
            // The two outer ends stay on the curve itself; only the corners between them go to the
            // wider radius, so the loop below starts at 1.
            EXPECT_EQ(segs.front().segment.first, e.m_Curve->startPoint());
            EXPECT_EQ(segs.back().segment.second, e.m_Curve->endPoint());
            for (std::size_t i = 1; i < segs.size(); ++i)
                EXPECT_NEAR(segs[i].segment.first.distanceTo(c), r + h / 2, 1e-9);
        }
        // Dense samples of the curve lie within about h / 2 of the chain.
        const ge::Interval iv = e.m_Curve->getInterval();
        // The parameter of the curve is its angle, so samples can be worked out from the centre
        // and radius without asking the curve.
        for (int i = 0; i <= 2000; ++i) {
            const double t = iv.lowerBound() + iv.length() * i / 2000.0;
            const Pt p(c.x + r * std::cos(t), c.y + r * std::sin(t));
            double best = std::numeric_limits<double>::max();
            for (const TreeSegment& ts : segs) best = std::min(best, distanceToSegment(p, ts.segment));
            // The end chords of an arc run from its own ends to the wider
            // radius and so stray up to h.
            EXPECT_LE(best, (k.full ? 0.51 : 1.0) * h) << t;
        }
        // The segments carry trait 0, so the index needs a deque with that one trait to be checked
        // against.
        EXPECT_EQ(validateSegmentIndexes({SegmentIndex(segs)}, TraitsDeque{{list.begin(), {}}}), "");
    }
}

TEST_F(SegmentIndexTest, LongArcsGetOneChordPerDivisionLength)
{
    // Length 10 at 0.5 per chord asks for 20 chords, above the minimum of 6, so here the length
    // decides.
    m_DivCurveLength = 0.5;
    ElementList list;
    list.push_back(arc(Pt(0, 0), 10, 0, 1.0)); // length 10
    EXPECT_EQ(segmentsOf(list, 6, 10).size(), 20u);
}

TEST_F(SegmentIndexTest, NearlyCollinearSplineIsThinnedToOnePiece)
{
    std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 0.002), Pt(2, 0.002), Pt(3, 0)};
    auto e = std::make_unique<CVlcElement>(
        std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline);
    // Three parameters would make two pieces. The middle point lies just 0.0015 off the line
    // between the ends, so thinning drops it and one piece is left.
    buildDivisionIndex(*e, {0.0, 0.5, 1.0});
    ElementList list;
    list.push_back(std::move(e));
    auto segs = segmentsOf(list, 6, 10);
    // A spline piece gives two segments, the chord and a copy of it pushed towards the bulge. Both
    // ends of the copy move by the same amount, so it stays parallel to the chord.
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].segment.first, Pt(0, 0));
    EXPECT_EQ(segs[0].segment.second, Pt(3, 0));
    // The middle bulge is 0.75 x 0.002 (the cubic at 1/2), pushed 1.4 times.
    EXPECT_NEAR(segs[1].segment.first.y, 1.4 * 0.0015, 1e-12);
    EXPECT_NEAR(segs[1].segment.second.y, 1.4 * 0.0015, 1e-12);
}

// Every piece of the curve lies between its chord and the pushed chord.
// slack: how far a piece may pass beyond them (a thinned spline piece with
// an inflection bends to both sides of its chord by up to the thinning
// tolerance while its middle point stays near the chord).
void expectPiecesBetweenChords(const CVlcElement& e, const std::vector<TreeSegment>& segs,
                               const std::vector<double>& params, double slack)
{
    // The segments come in pairs, chord then pushed chord, one pair per step between parameters.
    // params must not be empty, as its size less one would wrap round. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_EQ(segs.size(), 2 * (params.size() - 1));
    for (std::size_t k = 0; k + 1 < params.size(); ++k) {
        const PlaneSegment& chord = segs[2 * k].segment;
        const PlaneSegment& pushed = segs[2 * k + 1].segment;
        const ge::Vector2d dir = chord.second - chord.first;
        const double len = dir.length();
        // The unit normal to the left of the chord: a chord along (4, 0) gives (0, 1). The chord
        // must have some length, since len divides here and below.
        const ge::Vector2d n(-dir.y / len, dir.x / len);
        // Signed: positive when the copy lies to the left of the chord, negative to the right.
        const double push = (pushed.first - chord.first).dotProduct(n);
        for (int i = 0; i <= 100; ++i) {
            const Pt p = e.m_Curve->evalPoint(params[k] + (params[k + 1] - params[k]) * i / 100.0);
            // The position along the chord as a fraction, 0 at its start and 1 at its end, so a
            // piece that bulges past either end is caught too.
            const double along = (p - chord.first).dotProduct(dir) / (len * len);
            const double off = (p - chord.first).dotProduct(n);
            EXPECT_GE(along, -1e-9);
            EXPECT_LE(along, 1 + 1e-9);
            // Taking min and max with 0 serves both sides: a push of 0.3 allows offsets from 0 to
            // 0.3, and a push of -0.3 those from -0.3 to 0.
            EXPECT_GE(off, std::min(0.0, push) - slack - 1e-9);
            EXPECT_LE(off, std::max(0.0, push) + slack + 1e-9);
        }
    }
}

TEST_F(SegmentIndexTest, SplineAndEllipsePiecesLieBetweenChordAndPushedChord)
{
    // Set before the elements are made, because they can hold their division parameters as soon as
    // they are constructed, as the ellipse below does.
    setWorkingTolerances(0.05);
    std::vector<Pt> ctrl = {Pt(0, 0), Pt(1, 2), Pt(3, -1), Pt(4, 1)};
    ElementList list;
    list.push_back(std::make_unique<CVlcElement>(
        std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline));
    {
        CVlcElement& e = *list.front();
        auto segs = segmentsOf(list, 6, 10);
        // Repeats the thinning on the division points to learn which parameters survive. Each
        // point carries its parameter as payload, so the parameters can be read back from whatever
        // points are left.
        std::list<TaggedPoint> pts;
        for (const ParamEntry& en : e.m_ParamEntries) pts.push_back({e.m_Curve->evalPoint(en.parameter), en.parameter});
        removeCollinearTaggedPoints(pts, 0.7 * m_MainFuzz);
        std::vector<double> params;
        for (auto& t : pts) params.push_back(std::any_cast<double>(t.payload));
        // The slack equals the tolerance used for thinning just above; the two must change
        // together.
        expectPiecesBetweenChords(e, segs, params, 0.7 * m_MainFuzz);
    }
    ElementList ell;
    ell.push_back(std::make_unique<CVlcElement>(
        std::make_unique<ge::EllipArc2d>(Pt(1, 2), ge::Vector2d(0.6, 0.8), ge::Vector2d(-0.8, 0.6), 3.0, 1.0, 0.2, 4.0),
        ElementType::Ellipse));
    CVlcElement& e = *ell.front();
    // Without entries the helper's expected count would wrap round, so the test stops here.
    ASSERT_FALSE(e.m_ParamEntries.empty());
    auto segs = segmentsOf(ell, 6, 10);
    std::vector<double> params;
    // The ellipse's division points are used as they are, with no thinning, so no slack is
    // granted.
    for (const ParamEntry& en : e.m_ParamEntries) params.push_back(en.parameter);
    expectPiecesBetweenChords(e, segs, params, 0.0);
}

// An element with a coordinate or a result that is not finite is passed over quietly: the call
// succeeds, adds nothing and leaves the box alone. The ordinary line at the end shows that good
// elements still get through.
TEST_F(SegmentIndexTest, NonFiniteGeometryYieldsNoSegments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ElementList list;
    list.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 0), Pt(nan, 1)}));
    list.push_back(arc(Pt(0, 0), 1e300, 0, 1.0)); // r x r overflows
    list.push_back(line(Pt(0, 0), Pt(1, 1)));
    for (auto it = list.begin(); it != list.end(); ++it) {
        std::vector<TreeSegment> segs;
        // Copies taken before the call, to show afterwards that a skipped element's box was not
        // touched.
        const Pt lo = (*it)->m_MinCorner, hi = (*it)->m_MaxCorner;
        EXPECT_EQ(appendElementSegments(it, segs, 0, 6, 10), ResultOk);
        if (it == std::prev(list.end())) {
            EXPECT_EQ(segs.size(), 1u);
        } else {
            EXPECT_TRUE(segs.empty());
            // Compared as bytes because a corner may hold a NaN, which is unequal even to itself.
            EXPECT_EQ(std::memcmp(&(*it)->m_MinCorner, &lo, sizeof lo), 0);
            EXPECT_EQ(std::memcmp(&(*it)->m_MaxCorner, &hi, sizeof hi), 0);
        }
    }
    MainTreeList indexes;
    TraitsDeque traits;
    // Elements that yield nothing must not fail the whole build: one segment, that of the good
    // line, is all the indexes hold.
    ASSERT_EQ(buildSegmentIndexes(list, indexes, traits), ResultOk);
    EXPECT_EQ(validateSegmentIndexes(indexes, traits), "");
    std::size_t total = 0;
    for (auto& i : indexes) total += i.size();
    EXPECT_EQ(total, 1u);
}

// The refusal shows as a warning and an empty result, while the status is still ResultOk, as
// segmentsOf expects.
TEST_F(SegmentIndexTest, PointIsRefused)
{
    ElementList list;
    list.push_back(std::make_unique<CVlcElement>(Pt(1, 1)));
    EXPECT_TRUE(segmentsOf(list, 6, 10).empty());
    EXPECT_EQ(messages.countWarning(L"Error 32-46"), 1);
}

TEST_F(SegmentIndexTest, BoxQueryTestsTheSegmentNotItsBox)
{
    // A diagonal whose box overlaps the query box but which passes outside
    // its corner is not found; a segment touching an edge is.
    std::vector<TreeSegment> v = {{PlaneSegment(Pt(0, 2), Pt(2, 0)), 0}, {PlaneSegment(Pt(-1, 1), Pt(0.5, 1)), 1}};
    SegmentIndex index(v);
    std::vector<TreeSegment> hits;
    // The diagonal runs along x + y = 2 and the box corner reaches only 1.8, while the other
    // segment at y = 1 passes above the top edge at 0.9.
    index.query(GeoBox(Pt(0, 0), Pt(0.9, 0.9)), hits);
    EXPECT_TRUE(hits.empty());
    // Now the corner (1, 1) lies on the diagonal and the top edge on the other segment; touching
    // counts as a hit.
    index.query(GeoBox(Pt(0, 0), Pt(1, 1)), hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(index.validate(), "");
    // A value can be removed once; the second try finds nothing, reports false and leaves the size
    // at 1.
    EXPECT_TRUE(index.remove(v[0]));
    EXPECT_FALSE(index.remove(v[0]));
    EXPECT_EQ(index.size(), 1u);
}

} // namespace

namespace {

// An index as comparable values: (element id, segment end points), sorted.
using IndexedValue = std::tuple<std::uint32_t, double, double, double, double>;

// Trait numbers are replaced by element ids because they depend on how the segments were made: the
// expected ones below are cut with trait 0. Sorting removes the order of the index, after which
// the coordinates are compared exactly.
std::vector<IndexedValue> contentOf(const SegmentIndex& index, const TraitsDeque& traits)
{
    std::vector<IndexedValue> out;
    for (const TreeSegment& v : index.values())
        out.emplace_back((*traits[v.trait].element)->m_Id, v.segment.first.x, v.segment.first.y, v.segment.second.x,
                         v.segment.second.y);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(SegmentIndexTest, RandomListsGiveThePlainClassesAndSegments)
{
    // Lines, arcs, circles and points of random sizes, made in one order
    // and listed in a shuffled one (so that the list's order is not the
    // order of the elements in memory), against the classes worked out
    // the plain way: a stable sort by widened area, each class within 1.2 x
    // the plain area of its first element, each element cut on its own.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0, 50), size(0.01, 5), ang(0, 2 * std::numbers::pi);
        std::vector<std::unique_ptr<CVlcElement>> made;
        for (int i = 0; i < 300; ++i) {
            const Pt p(pos(rng), pos(rng));
            const double s = size(rng), a = ang(rng);
            // Half of the draws fall to the default, slanted lines; the other four kinds get one
            // in eight each.
            switch (rng() % 8) {
            case 0: made.push_back(arc(p, s, a, a + 1.5)); break;
            case 1: made.push_back(circle(p, s)); break;
            case 2: made.push_back(std::make_unique<CVlcElement>(p)); break;
            case 3: made.push_back(line(p, Pt(p.x + s, p.y))); break; // plain area 0
            default: made.push_back(line(p, Pt(p.x + s * std::cos(a), p.y + s * std::sin(a)))); break;
            }
        }
        std::shuffle(made.begin(), made.end(), rng);
        ElementList list;
        for (auto& e : made) list.push_back(std::move(e));

        // The plain classes, from the boxes before the call.
        struct Item {
            const CVlcElement* e;
            double key, area;
        };
        std::vector<Item> items;
        const double f = m_ElementalFuzz;
        for (const auto& e : list) {
            const double w = e->m_MaxCorner.x - e->m_MinCorner.x, h = e->m_MaxCorner.y - e->m_MinCorner.y;
            items.push_back({e.get(), (w + 2 * f) * (h + 2 * f), w * h});
        }
        // Must be stable: points share exactly the same key, and their order in the list has to
        // survive.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        std::vector<std::vector<const CVlcElement*>> classes(1);
        // The first element sets the limit even if it is a point, which makes it 0. Horizontal
        // lines with area 0 are not above it and stay in the first class.
        double bound = 1.2 * items.front().area;
        for (const Item& it : items) {
            if (it.e->m_Type == ElementType::Point) continue;
            // Only a size above the limit starts a class. After 0.5 the limit is 0.6, so 0.58
            // joins and 0.7 opens the next with 0.84. An empty class is reused, so leading points
            // leave no gap.
            if (it.area > bound) {
                bound = 1.2 * it.area;
                if (!classes.back().empty()) classes.emplace_back();
            }
            classes.back().push_back(it.e);
        }
        if (classes.back().empty()) classes.pop_back();

        MainTreeList indexes;
        TraitsDeque traits;
        ASSERT_EQ(buildSegmentIndexes(list, indexes, traits), ResultOk);
        ASSERT_EQ(validateSegmentIndexes(indexes, traits), "");
        // The list is left in the sorted order.
        std::vector<const CVlcElement*> sorted, expectedSorted;
        for (const auto& e : list) sorted.push_back(e.get());
        for (const Item& it : items) expectedSorted.push_back(it.e);
        EXPECT_EQ(sorted, expectedSorted);
        // The traits in the classes' order, each index one class, its
        // values each element's own segments.
        std::vector<const CVlcElement*> traitOrder, expectedTraits;
        for (const ElementTrait& t : traits) traitOrder.push_back(t.element->get());
        for (const auto& c : classes) expectedTraits.insert(expectedTraits.end(), c.begin(), c.end());
        // Traits are numbered straight through the classes, so joining the classes end to end must
        // give the same sequence.
        EXPECT_EQ(traitOrder, expectedTraits);
        // Has to hold before the loop, which steps through the indexes alongside the classes
        // without checking for their end.
        ASSERT_EQ(indexes.size(), classes.size());
        auto index = indexes.begin();
        for (const auto& c : classes) {
            std::vector<IndexedValue> expected;
            for (const CVlcElement* e : c) {
                // The call takes a list iterator, so the element is looked up again in the list,
                // which the build has reordered.
                auto pos = std::find_if(list.begin(), list.end(), [e](const auto& x) { return x.get() == e; });
                // The minimums 6 and 10 given to the call below must be the ones the build uses,
                // or the chord counts would differ.
                std::vector<TreeSegment> segs;
                (void)appendElementSegments(pos, segs, 0, 6, 10);
                for (const TreeSegment& v : segs)
                    expected.emplace_back(e->m_Id, v.segment.first.x, v.segment.first.y, v.segment.second.x,
                                          v.segment.second.y);
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(contentOf(*index, traits), expected);
            ++index;
        }
    }
}
