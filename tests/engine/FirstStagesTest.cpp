/*
 * Builds small lists of drawing elements, runs the cleaning stages on them and checks what each
 * list then holds: small elements turned into points, points on other elements' ends dropped, flat
 * arcs straightened, and curves split at their leftmost point. The builder functions at the top
 * make the elements, and the fixture supplies the tolerances and the abort flag that the stages
 * read. A stage changes the list in place, and an element it replaces is destroyed, so a test
 * reads the ids and coordinates it needs before the call. Ids grow as elements are made, which
 * lets a test tell a kept element from one remade with the same geometry.
 */
#include "engine/FirstStages.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
// The fixture's tolerances.
constexpr double kMain = 0.01;
constexpr double kSub = 0.001;
// Expected values are worked out from these constants while the stages read the fixture's own
// members, so both sets must stay equal or the rows drift off the bounds they probe.
constexpr double kElemental = 1e-5;

// Two points give a Line; the same constructor given three points gives an Arc, as arc3 uses it.
std::unique_ptr<CVlcElement> line(ge::Point2d a, ge::Point2d b)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b});
}
// The angles are in radians and run counterclockwise, so 0 to 3.0 has its mid point at angle 1.5.
std::unique_ptr<CVlcElement> arc(ge::Point2d c, double r, double start, double end)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, end), ElementType::Arc);
}
// The middle point lies on the arc and picks the side it bulges to: (0, 1), (-1, 0), (0, -1) is
// the left half of the unit circle, not the right one.
std::unique_ptr<CVlcElement> arc3(ge::Point2d a, ge::Point2d b, ge::Point2d c)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b, c});
}
std::unique_ptr<CVlcElement> circle(ge::Point2d c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}
std::unique_ptr<CVlcElement> point(ge::Point2d p) { return std::make_unique<CVlcElement>(p); }
// A degree-1 spline through the points: its length is the polyline's.
std::unique_ptr<CVlcElement> polySpline(const std::vector<ge::Point2d>& pts)
{
    // A degree-1 curve through n points needs n + 2 knots, with the first and last value doubled
    // so that it reaches its end points. Three points give 0, 0, 1, 2, 2.
    std::vector<double> knots{0.0};
    for (std::size_t i = 0; i < pts.size(); ++i) knots.push_back(static_cast<double>(i));
    knots.push_back(static_cast<double>(pts.size() - 1));
    return std::make_unique<CVlcElement>(std::make_unique<ge::NurbCurve2d>(1, ge::KnotVector(knots), pts),
                                         ElementType::Spline);
}
// A closed square spline of the given side, starting at the origin.
std::unique_ptr<CVlcElement> squareSpline(double side)
{
    // Repeating the first point as the last closes the curve; the length is four times the side.
    return polySpline({{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}});
}
// Takes exactly three points: the six knots fit degree 2 with three control points. The curve
// starts at the first point and ends at the last, but is merely pulled towards the middle one.
std::unique_ptr<CVlcElement> bezier(std::vector<ge::Point2d> pts)
{
    return std::make_unique<CVlcElement>(
        std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}), pts), ElementType::Spline);
}

// Compares in order, so a row must list its points in the sequence the function produces them.
void expectPoints(const SmallElementPoints& got, const std::vector<ge::Point2d>& want, double tol = 1e-12)
{
    // The size check must come first and be fatal, as the loop below advances the iterator once
    // for each wanted point and would run past the end of a shorter result.
    ASSERT_EQ(got.size(), want.size());
    auto it = got.begin();
    for (const ge::Point2d& w : want) {
        EXPECT_NEAR(it->x, w.x, tol);
        EXPECT_NEAR(it->y, w.y, tol);
        ++it;
    }
}

// Copies the numbers out, so the result stays usable after a stage has destroyed or moved
// elements.
std::vector<std::uint32_t> ids(const ElementList& list)
{
    std::vector<std::uint32_t> out;
    for (const auto& e : list) out.push_back(e->m_Id);
    return out;
}

class FirstStagesTest : public EngineTest {};

struct SmallCase {
    std::string name;
    // A function rather than a finished element, because the rows are set up before a test's
    // fixture exists; the element is then built inside the test body.
    std::function<std::unique_ptr<CVlcElement>()> make;
    // Empty: the element stays. A count without points checks the count.
    std::size_t count;
    // When this is filled, its size is the expected count and the count field is not read.
    std::vector<ge::Point2d> points;
};

class SmallElementPointsTest : public EngineTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallElementPointsTest, RowsAtTheirBounds)
{
    const SmallCase& c = GetParam();
    auto e = c.make();
    ASSERT_FALSE(e->m_Invalid);
    // The output starts with a stray point, so a row passes only if the function discards earlier
    // content. Otherwise a row expecting no points would find one.
    SmallElementPoints points{{9, 9}};
    EXPECT_EQ(getSmallElementPoints(*e, points), ResultOk);
    if (c.points.empty()) EXPECT_EQ(points.size(), c.count);
    else expectPoints(points, c.points, 1e-9);
}

// The chord is 0.7 x 1.41421 = 0.98995 times kMain, just within the bound; the next circle row,
// with 0.71, gives 1.0041 and stays.
const double r07 = 0.7 * kMain;

// Most bounds are probed from both sides. The line of 2 x kElemental is shorter than one step of
// kMain / 2, which leaves its two ends and nothing between. The arc of radius kSub is 3 x kSub
// long, so it is the radius that makes it a single point. For the arc of radius 0.004 the mid
// point is 0.00566 from the end, within kMain; for the one of radius 1 it is about 0.05.
INSTANTIATE_TEST_SUITE_P(
    Rows, SmallElementPointsTest,
    ::testing::Values(
        // Lines: a mid point up to m_ElementalFuzz, points every half m_MainFuzz up to m_MainFuzz.
        SmallCase{"LineAtElementalFuzz", [] { return line({0, 0}, {kElemental, 0}); }, 1, {{kElemental / 2, 0}}},
        SmallCase{"LineJustOverElementalFuzz", [] { return line({0, 0}, {2 * kElemental, 0}); }, 2,
                  {{0, 0}, {2 * kElemental, 0}}},
        SmallCase{"LineAtMainFuzz", [] { return line({0, 0}, {kMain, 0}); }, 3,
                  {{0, 0}, {kMain / 2, 0}, {kMain, 0}}},
        SmallCase{"LineJustOverMainFuzz", [] { return line({0, 0}, {1.01 * kMain, 0}); }, 0, {}},
        // Circles: the centre up to m_ElementalFuzz; four quarter points while the chord r x sqrt 2 is within
        // m_MainFuzz.
        SmallCase{"CircleAtElementalFuzz", [] { return circle({1, 2}, kElemental); }, 1, {{1, 2}}},
        SmallCase{"CircleOfRadius0.7", [] { return circle({1, 2}, r07); }, 4,
                  {{1 + r07, 2}, {1, 2 + r07}, {1 - r07, 2}, {1, 2 - r07}}},
        SmallCase{"CircleOfRadius0.71", [] { return circle({1, 2}, 0.71 * kMain); }, 0, {}},
        // Closed splines count a fifth of their length: the square of side 1.24 x m_MainFuzz (length 4.96)
        // becomes points at the step 0.496 x m_MainFuzz (ten, the closing end left out); 1.26 (5.04) stays.
        SmallCase{"ClosedSplineJustUnderFive", [] { return squareSpline(1.24 * kMain); }, 10, {}},
        SmallCase{"ClosedSplineJustOverFive", [] { return squareSpline(1.26 * kMain); }, 0, {}},
        SmallCase{"OpenSplineOfTheSameLength",
                  [] { return polySpline({{0, 0}, {1.24 * kMain, 0}, {1.24 * kMain, 1.24 * kMain}}); }, 0, {}},
        // Arcs: the mid point when short or of small radius; mid, start, end when the mid point is near the end.
        SmallCase{"ArcShorterThanSubFuzz", [] { return arc({0, 0}, 1.0, 0.0, 0.9 * kSub); }, 1,
                  {{std::cos(0.45 * kSub), std::sin(0.45 * kSub)}}},
        SmallCase{"ArcOfRadiusSubFuzz", [] { return arc({0, 0}, kSub, 0.0, 3.0); }, 1,
                  {{kSub * std::cos(1.5), kSub * std::sin(1.5)}}},
        SmallCase{"ArcWithMidNearEnd", [] { return arc({0, 0}, 0.004, 0.0, kPi); }, 3,
                  {{0, 0.004}, {0.004, 0}, {-0.004, 0}}},
        SmallCase{"ArcWithMidFarFromEnd", [] { return arc({0, 0}, 1.0, 0.0, 0.1); }, 0, {}},
        SmallCase{"Point", [] { return point({3, 4}); }, 1, {{3, 4}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameterised test's name,
        // so CircleOfRadius0.7 becomes CircleOfRadius0_7. The changed names must still differ from
        // one another.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

TEST_F(FirstStagesTest, SmallElementsBecomePointsAtTheEnd)
{
    ElementList list;
    list.push_back(line({0, 0}, {1, 0}));
    list.push_back(circle({5, 5}, 0.7 * kMain));
    list.push_back(line({2, 0}, {3, 0}));
    list.push_back(point({7, 7}));
    const std::uint32_t oldPointId = list.back()->m_Id;
    const std::uint32_t first = list.front()->m_Id;
    // The result counts the points made: four for the circle and one for the Point element, which
    // is replaced as well. With the two lines that stay, the list holds seven.
    EXPECT_EQ(replaceSmallElementsByPoints(list), 5u);
    ASSERT_EQ(list.size(), 7u);
    auto it = list.begin();
    EXPECT_EQ((*it++)->m_Id, first);
    EXPECT_EQ((*it++)->m_Type, ElementType::Line);
    for (; it != list.end(); ++it) EXPECT_EQ((*it)->m_Type, ElementType::Point);
    // The Point element was remade with a new id, after the circle's points.
    EXPECT_GT(list.back()->m_Id, oldPointId);
    EXPECT_DOUBLE_EQ(list.back()->m_Point->x, 7.0);
}

TEST_F(FirstStagesTest, NonFinitePointsRemoveTheElement)
{
    ElementList list;
    list.push_back(point({1, 1}));
    // A Point element made from a non-finite point is invalid; its replacement is too.
    list.push_back(point({std::nan(""), 0}));
    replaceSmallElementsByPoints(list);
    // The finite point is remade and kept, so a bad element costs the list nothing but itself.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list.front()->m_Point->x, 1.0);
}

TEST_F(FirstStagesTest, AbortInSmallElementsClearsEverything)
{
    ElementList list;
    list.push_back(point({1, 1}));
    list.push_back(line({0, 0}, {1, 0}));
    m_AbortFlag = 1;
    // Caught by hand because the thrown value is checked too, not just its type.
    try {
        replaceSmallElementsByPoints(list);
        FAIL() << "no abort";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    // The line would have survived a normal run; an abort empties the list of elements that need
    // no change as well.
    EXPECT_TRUE(list.empty());
}

TEST_F(FirstStagesTest, AbortBeforeTheStagesPassesThrough)
{
    ElementList list;
    list.push_back(line({0, 0}, {1, 0}));
    m_AbortFlag = 1;
    // Only the exception is checked here; what the list holds afterwards is left open.
    EXPECT_THROW(runFirstStages(list), int);
}

// S-4 ----------------------------------------------------------------

TEST_F(FirstStagesTest, TwoPointsAtOnePlaceKeepTheFirst)
{
    ElementList list;
    list.push_back(point({1, 1}));
    list.push_back(point({1, 1}));
    // The two points have the same coordinates, so the id is the one way to see which of them
    // survived.
    const std::uint32_t first = list.front()->m_Id;
    EXPECT_EQ(removePointsAtEnds(list), ResultOk);
    EXPECT_EQ(ids(list), std::vector<std::uint32_t>{first});
}

TEST_F(FirstStagesTest, PointAtALineStartGoes)
{
    struct Case {
        double offset;
        std::size_t left;
    };
    // The limit is 3 x kElemental from the line's end. The point at 3.1 x kElemental lies on the
    // line itself and still stays, because the distance to the end counts and not the distance to
    // the line.
    for (const Case c : {Case{2.9 * kElemental, 1}, Case{3.1 * kElemental, 2}}) {
        ElementList list;
        list.push_back(point({c.offset, 0}));
        list.push_back(line({0, 0}, {1, 0}));
        EXPECT_EQ(removePointsAtEnds(list), ResultOk);
        ASSERT_EQ(list.size(), c.left) << c.offset;
        // The line comes first now, the Point element stays behind it.
        EXPECT_EQ(list.front()->m_Type, ElementType::Line);
    }
}

TEST_F(FirstStagesTest, CirclesOnlyRemoveNothing)
{
    ElementList list;
    list.push_back(circle({0, 0}, 1));
    list.push_back(circle({0, 0}, 1));
    ReportedEnds reported;
    // Even with a tolerance as large as the radius, two identical circles report nothing: they
    // have no ends to compare.
    collectCoincidentEnds(list, 1.0, reported);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(removePointsAtEnds(list), ResultOk);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(FirstStagesTest, CoincidentEndsByIdThenKind)
{
    ElementList list;
    list.push_back(point({5, 5}));            // far from every end
    list.push_back(line({0, 0}, {1, 0}));     // A
    list.push_back(line({1, 0}, {1, 1}));     // B: its start meets A's end
    list.push_back(line({0, 0}, {1, 1}));     // C: both ends meet earlier ends
    list.push_back(point({1, 1}));            // on B's end
    // These iterators are taken before the call and dereferenced after it, so the reordering has
    // to move the list's elements without invalidating iterators to them.
    auto far = list.begin();
    auto a = std::next(far);
    auto b = std::next(a);
    auto c = std::next(b);
    auto p = std::next(c);
    ReportedEnds reported;
    collectCoincidentEnds(list, 3 * kElemental, reported);
    // The Point elements went behind the lines, in their order.
    const std::vector<std::uint32_t> order{(*a)->m_Id, (*b)->m_Id, (*c)->m_Id, (*far)->m_Id, (*p)->m_Id};
    EXPECT_EQ(ids(list), order);
    std::vector<std::pair<std::uint32_t, int>> got;
    for (const auto& [e, kind] : reported) got.emplace_back((*e)->m_Id, kind);
    // Kind 1 is a start, 2 an end and 4 a Point element. Of two ends that meet, the later one is
    // reported: A has none because it comes first, while C's start meets A's start and C's end
    // meets B's end. The point at (5, 5) is near nothing and is missing.
    const std::vector<std::pair<std::uint32_t, int>> want{
        {(*b)->m_Id, 1}, {(*c)->m_Id, 1}, {(*c)->m_Id, 2}, {(*p)->m_Id, 4}};
    EXPECT_EQ(got, want);
}

TEST_F(FirstStagesTest, AbortInPointsAtEndsClearsTheList)
{
    ElementList list;
    list.push_back(line({0, 0}, {1, 0}));
    list.push_back(point({0, 0}));
    m_AbortFlag = 1;
    EXPECT_THROW(removePointsAtEnds(list), int);
    // As with small elements, an abort in this stage leaves nothing behind, not even the line.
    EXPECT_TRUE(list.empty());
}

// S-5 ----------------------------------------------------------------

TEST_F(FirstStagesTest, FlatArcsBecomeLinesInPlace)
{
    // Arcs over the chord from (-0.05, 0) to (0.05, 0) with the apex at the given height.
    struct Case {
        double sagitta;
        ElementType type;
    };
    // The heights lie 1e-12 below and 1e-9 above kSub, so rounding in the arc built from three
    // points must stay smaller than that for each row to keep its side.
    for (const Case c : {Case{kSub * (1 - 1e-9), ElementType::Line}, Case{kSub * (1 + 1e-6), ElementType::Arc}}) {
        ElementList list;
        // A line on either side of the arc shows that the replacement takes the arc's place and
        // does not go to the end of the list.
        list.push_back(line({0, 5}, {1, 5}));
        list.push_back(arc3({-0.05, 0}, {0, c.sagitta}, {0.05, 0}));
        list.push_back(line({0, 6}, {1, 6}));
        const std::uint32_t arcId = (*std::next(list.begin()))->m_Id;
        const std::uint32_t lastId = list.back()->m_Id;
        EXPECT_EQ(straightenFlatArcs(list), ResultOk);
        ASSERT_EQ(list.size(), 3u);
        const CVlcElement& mid = **std::next(list.begin());
        EXPECT_EQ(mid.m_Type, c.type) << c.sagitta;
        EXPECT_EQ(list.back()->m_Id, lastId);
        if (c.type == ElementType::Line) {
            // The last line was made after the arc, so a larger id proves that this is a new
            // element.
            EXPECT_GT(mid.m_Id, lastId);
            // Both distances are at least zero, so a sum near zero means both ends match, and that
            // the line runs in the arc's direction.
            EXPECT_NEAR(getStartPoint(mid).distanceTo({-0.05, 0}) + getEndPoint(mid).distanceTo({0.05, 0}), 0, 1e-12);
        } else {
            EXPECT_EQ(mid.m_Id, arcId);
        }
    }
}

TEST_F(FirstStagesTest, SagittaEqualToSubFuzzIsFlat)
{
    // The sagitta as the host measures it, from the arc's own points; m_SubFuzz set to it exactly and just below.
    auto probe = arc3({-0.05, 0}, {0, kSub}, {0.05, 0});
    const ge::Interval range = getInterval(*probe);
    const ge::Curve2d& curve = *probe->m_Curve;
    const ge::Point2d s = curve.evalPoint(range.lowerBound());
    const ge::Point2d t = curve.evalPoint(range.upperBound());
    const ge::Point2d m = curve.evalPoint((range.lowerBound() + range.upperBound()) * 0.5);
    // The sagitta is the distance from the curve's mid-parameter point to the nearest point of the
    // chord. It must be worked out with the same steps as in the stage, since the rows below
    // differ by a single rounding step.
    const double sagitta = ge::LineSeg2d(s, t).closestPointTo(m).distanceTo(m);
    ASSERT_NEAR(sagitta, kSub, 1e-12);
    struct Case {
        double subFuzz;
        ElementType type;
    };
    // A sagitta equal to the tolerance counts as flat. The next smaller double as tolerance puts
    // the same sagitta just over it, and the arc stays.
    for (const Case c : {Case{sagitta, ElementType::Line}, Case{std::nextafter(sagitta, 0.0), ElementType::Arc}}) {
        m_SubFuzz = c.subFuzz;
        ElementList list;
        // Built from the same three points as the probe, so its sagitta is the same to the last
        // bit.
        list.push_back(arc3({-0.05, 0}, {0, kSub}, {0.05, 0}));
        EXPECT_EQ(straightenFlatArcs(list), ResultOk);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front()->m_Type, c.type);
    }
}

// S-6 ----------------------------------------------------------------

TEST_F(FirstStagesTest, ArcEndingAtItsLeftmostPointStays)
{
    ElementList list;
    list.push_back(arc3({1, 0}, {0, 1}, {-1, 0}));
    const std::uint32_t id = list.front()->m_Id;
    // This upper half circle reaches x = -1 only at its end, where a split would leave an empty
    // piece; the unchanged id shows that the arc was not even remade.
    EXPECT_EQ(splitAtLeftmostPoints(list), ResultOk);
    EXPECT_EQ(ids(list), std::vector<std::uint32_t>{id});
}

TEST_F(FirstStagesTest, ArcSplitAtItsLeftmostPoint)
{
    ElementList list;
    list.push_back(arc3({0, 1}, {-1, 0}, {0, -1}));
    list.push_back(line({5, 0}, {6, 0}));
    const std::uint32_t lineId = list.back()->m_Id;
    EXPECT_EQ(splitAtLeftmostPoints(list), ResultOk);
    ASSERT_EQ(list.size(), 3u);
    // The pieces go to the end of the list, so the line that followed the arc is now first.
    EXPECT_EQ(list.front()->m_Id, lineId);
    std::vector<ge::Point2d> ends;
    for (auto it = std::next(list.begin()); it != list.end(); ++it) {
        EXPECT_EQ((*it)->m_Type, ElementType::Arc);
        ends.push_back(getStartPoint(**it));
        ends.push_back(getEndPoint(**it));
    }
    // The pieces meet at (-1, 0); their other ends are the arc's.
    int atLeft = 0;
    for (const auto& p : ends)
        if (p.distanceTo({-1, 0}) < 1e-9) ++atLeft;
    // One end of each piece. Counting them leaves open which piece comes first and which way the
    // pieces run.
    EXPECT_EQ(atLeft, 2);
}

TEST_F(FirstStagesTest, SplineSplitAtItsLeftmostDivisionPoint)
{
    // x = 2 (1 - 2 t)^2 ... leftmost at t = 0.5, the point (0, 0).
    ElementList list;
    list.push_back(bezier({{2, -3}, {-2, 0}, {2, 3}}));
    const CVlcElement& e = *list.front();
    // Without division points there would be no split, and the minimum below would keep its
    // starting value.
    ASSERT_FALSE(e.m_DivisionIndex.empty());
    double leftX = 1e300;
    // Worked out before the split, because the split destroys the element that e refers to.
    for (const auto& d : e.m_DivisionIndex.points()) leftX = std::min(leftX, d.point.x);
    EXPECT_EQ(splitAtLeftmostPoints(list), ResultOk);
    ASSERT_EQ(list.size(), 2u);
    const CVlcElement& first = *list.front();
    const CVlcElement& second = *list.back();
    EXPECT_EQ(first.m_Type, ElementType::Spline);
    // The joint is the leftmost division point, not the curve's exact minimum. It therefore
    // matches leftX closely, but the true leftmost point (0, 0) only to within 3 x kMain.
    EXPECT_NEAR(getEndPoint(first).x, leftX, 1e-9);
    EXPECT_NEAR(getEndPoint(first).distanceTo(getStartPoint(second)), 0, 1e-9);
    EXPECT_NEAR(getEndPoint(first).distanceTo({0, 0}), 0, 3 * kMain);
}

TEST_F(FirstStagesTest, EllipticalArcs)
{
    // x^2 / 16 + y^2 / 4 = 1 by the eccentric angle: the left half is split at (-4, 0), the upper half ends there.
    auto ellipse = [](double from, double to) {
        return std::make_unique<CVlcElement>(
            std::make_unique<ge::EllipArc2d>(ge::Point2d(0, 0), ge::Vector2d(1, 0), ge::Vector2d(0, 1), 4.0, 2.0,
                                             from, to),
            ElementType::Ellipse);
    };
    // Both calls share this list; the count of two below holds because the refused split added
    // nothing.
    ElementList pieces;
    EXPECT_FALSE(splitAtLeftmostPoint(*ellipse(0.0, kPi), pieces));
    EXPECT_TRUE(pieces.empty());
    // The ellipse is a temporary that ends with this statement, while the pieces are read
    // afterwards, so they cannot depend on it.
    EXPECT_TRUE(splitAtLeftmostPoint(*ellipse(kPi / 2, 3 * kPi / 2), pieces));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces.front()->m_Type, ElementType::Ellipse);
    // The division points lie 3 x m_MainFuzz apart along the curve; the one nearest the left side is the joint.
    EXPECT_NEAR(getEndPoint(*pieces.front()).distanceTo({-4, 0}), 0, 3 * kMain);
    EXPECT_NEAR(getEndPoint(*pieces.front()).distanceTo(getStartPoint(*pieces.back())), 0, 1e-9);
}

TEST_F(FirstStagesTest, SplinesThatStayWhole)
{
    struct Case {
        std::string name;
        std::function<std::unique_ptr<CVlcElement>()> make;
    };
    // The first curve has x = 2t and so is leftmost at its start. The third is the curve that
    // splits in the test above; emptying its division index is all that keeps it whole.
    const std::vector<Case> cases{
        {"leftmost at its start", [] { return bezier({{0, 0}, {1, 1}, {2, 0}}); }},
        {"closed", [] { return squareSpline(1.0); }},
        {"no division points",
         [] {
             auto e = bezier({{2, -3}, {-2, 0}, {2, 3}});
             e->m_DivisionIndex = DivisionIndex();
             return e;
         }},
    };
    for (const Case& c : cases) {
        auto e = c.make();
        ElementList pieces;
        EXPECT_FALSE(splitAtLeftmostPoint(*e, pieces)) << c.name;
        EXPECT_TRUE(pieces.empty()) << c.name;
    }
}

TEST_F(FirstStagesTest, LinesCirclesAndPointsAreNotSplit)
{
    ElementList pieces;
    // The line's leftmost point is its end and the circle's lies on its outline, yet these types
    // are refused whatever their shape.
    EXPECT_FALSE(splitAtLeftmostPoint(*line({1, 0}, {0, 0}), pieces));
    EXPECT_FALSE(splitAtLeftmostPoint(*circle({0, 0}, 1), pieces));
    EXPECT_FALSE(splitAtLeftmostPoint(*point({0, 0}), pieces));
    EXPECT_TRUE(pieces.empty());
}

// Unlike the two stages that empty the list on an abort, this one leaves the elements it has not
// reached.
TEST_F(FirstStagesTest, AbortInLeftmostSplitsDropsThePieces)
{
    ElementList list;
    list.push_back(arc3({0, 1}, {-1, 0}, {0, -1}));
    list.push_back(arc3({10, 1}, {9, 0}, {10, -1}));
    const std::uint32_t secondId = list.back()->m_Id;
    m_AbortFlag = 1;
    EXPECT_THROW(splitAtLeftmostPoints(list), int);
    // The first arc was split and destroyed, its pieces with it; the second was not reached.
    EXPECT_EQ(ids(list), std::vector<std::uint32_t>{secondId});
}

// The whole run ----------------------------------------------------------

TEST_F(FirstStagesTest, LonePointIsRemadeTwice)
{
    ElementList list;
    list.push_back(point({2, 3}));
    const std::uint32_t id = list.front()->m_Id;
    EXPECT_EQ(runFirstStages(list), ResultOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->m_Type, ElementType::Point);
    // Each remake takes a larger id, so two of them give at least id + 2; more ids may be used up
    // in between.
    EXPECT_GE(list.front()->m_Id, id + 2);
    EXPECT_DOUBLE_EQ(list.front()->m_Point->x, 2.0);
    EXPECT_DOUBLE_EQ(list.front()->m_Point->y, 3.0);
}

TEST_F(FirstStagesTest, EmptyListRunsThrough)
{
    ElementList list;
    // An empty list is a success, not an error.
    EXPECT_EQ(runFirstStages(list), ResultOk);
    EXPECT_TRUE(list.empty());
}

TEST_F(FirstStagesTest, RunCleansAndSplits)
{
    ElementList list;
    list.push_back(line({-1, 0}, {1, 0}));
    list.push_back(line({0, -1}, {0, 1}));
    list.push_back(point({1, 0}));                       // on a line's end: removed
    list.push_back(line({5, 5}, {5 + 0.5 * kElemental, 5})); // tiny: its mid point
    list.push_back(arc3({0, 3}, {-1, 2}, {0, 1}));           // split at (-1, 2)
    // The run also cuts crossing lines: the first two meet at (0, 0) and become four. The arc
    // touches the upright line at (0, 1), an end of both, which adds no further cut.
    EXPECT_EQ(runFirstStages(list), ResultOk);
    int lines = 0, arcs = 0, points = 0;
    for (const auto& e : list) {
        if (e->m_Type == ElementType::Line) ++lines;
        if (e->m_Type == ElementType::Arc) ++arcs;
        if (e->m_Type == ElementType::Point) {
            ++points;
            // The tiny line is 0.5 x kElemental long, so its mid point is 2.5e-6 from its start;
            // the tolerance of 1e-12 tells the two apart. It also shows that the surviving point
            // is not the one from (1, 0).
            EXPECT_NEAR(e->m_Point->x, 5 + 0.25 * kElemental, 1e-12);
        }
    }
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(arcs, 2);
    EXPECT_EQ(points, 1);
    // Points still come behind the lines and arcs after the whole run, including the pieces made
    // by the splits.
    EXPECT_EQ(list.back()->m_Type, ElementType::Point);
}

} // namespace
