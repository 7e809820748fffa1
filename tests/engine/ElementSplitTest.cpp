/*
 * Checks the cutting of an element, or of a bare plane curve, at a list of parameters into
 * consecutive pieces. Pieces are read back in order and their ends compared with points worked out
 * separately from the same parameters, so gaps, overlaps and swapped pieces show up. Elements go
 * through splitElement or, with the parameters stored in the element itself, through
 * splitAtSplitParams; splitPlaneCurve is also called directly to see which parameters it drops and
 * when it warns. Parameters at or near the ends are the main edge case, and their outcome depends
 * on the kind of curve.
 */
#include "engine/ElementSplit.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/NurbCurve2d.h"
#include "ge/LineSeg2d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

std::unique_ptr<CVlcElement> lineElement(ge::Point2d a, ge::Point2d b)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b});
}
std::unique_ptr<CVlcElement> arcElement(ge::Point2d c, double r, double start, double end)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, end), ElementType::Arc);
}
std::unique_ptr<CVlcElement> circleElement(ge::Point2d c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}

// Gives the expected point without using the engine. It relies on the circle's parameter being the
// angle in radians, counter-clockwise from the positive x axis.
ge::Point2d onCircle(ge::Point2d c, double r, double t)
{
    return {c.x + r * std::cos(t), c.y + r * std::sin(t)};
}

void expectNear(const ge::Point2d& p, const ge::Point2d& q, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
}

class ElementSplitTest : public EngineTest {};

} // namespace

// ---------------------------------------------------------------------------
// Lines

TEST_F(ElementSplitTest, LineAtOneInteriorParameter)
{
    auto e = lineElement({0, 0}, {4, 2});
    // A line built from two points runs over [0, 1], so 0.25 falls at a quarter of (4, 2), which
    // is (1, 0.5).
    ParamList q{0.25};
    ElementList pieces;
    ASSERT_EQ(splitElement(*e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), 2u);
    expectNear(getStartPoint(*pieces.front()), {0, 0});
    expectNear(getEndPoint(*pieces.front()), {1, 0.5});
    expectNear(getStartPoint(*pieces.back()), {1, 0.5});
    expectNear(getEndPoint(*pieces.back()), {4, 2});
    for (const auto& p : pieces) {
        EXPECT_EQ(p->m_Type, ElementType::Line);
        // Pieces are new elements: they carry no source link, and their ids are drawn after that
        // of the element they come from.
        EXPECT_FALSE(p->m_Source);
        EXPECT_GT(p->m_Id, e->m_Id);
    }
}

TEST_F(ElementSplitTest, LineAtItsEndGivesOnePieceWithTheSameEnds)
{
    auto e = lineElement({0, 0}, {4, 2});
    // A cut at the upper bound leaves nothing behind it. For a line this still succeeds with one
    // full-length piece, while the arc cut only near its ends further down fails.
    ParamList q{1.0};
    ElementList pieces;
    ASSERT_EQ(splitElement(*e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), 1u);
    expectNear(getStartPoint(*pieces.front()), {0, 0});
    expectNear(getEndPoint(*pieces.front()), {4, 2});
}

TEST_F(ElementSplitTest, LineParametersCloserThanTheToleranceGiveTwoPieces)
{
    auto e = lineElement({0, 0}, {10, 0});
    const double tol = e->m_ParamTolerance;
    // For length 10 the tolerance is 4.5e-7, so the second parameter lies 2.25e-7 after the first.
    // Both count as one cut; otherwise a tiny third piece would appear.
    ParamList q{0.5, 0.5 + tol * 0.5};
    ElementList pieces;
    ASSERT_EQ(splitElement(*e, q, pieces), ResultOk);
    EXPECT_EQ(pieces.size(), 2u);
}

TEST_F(ElementSplitTest, EmptyParameterListFails)
{
    auto e = lineElement({0, 0}, {10, 0});
    ParamList q;
    ElementList pieces;
    EXPECT_EQ(splitElement(*e, q, pieces), ResultFailed);
    EXPECT_TRUE(pieces.empty());
}

// ---------------------------------------------------------------------------
// Circles

TEST_F(ElementSplitTest, CircleAtOneParameterFails)
{
    auto e = circleElement({0, 0}, 1);
    // One cut opens a circle but does not divide it, so at least two distinct parameters are
    // needed.
    ParamList q{1.0};
    ElementList pieces;
    EXPECT_EQ(splitElement(*e, q, pieces), ResultFailed);
    EXPECT_TRUE(pieces.empty());
}

struct CircleSplitCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    // May be unsorted, as in {4.0, 1.0}. The expected pieces are still listed by rising start
    // parameter, with the one that crosses the seam last.
    std::list<double> params;
    // Expected pieces: start parameter, end parameter, middle parameter (NaN: a line).
    std::vector<std::array<double, 3>> pieces;
};

class CircleSplitTest : public ElementSplitTest, public ::testing::WithParamInterface<CircleSplitCase> {};

TEST_P(CircleSplitTest, PiecesRoundTheCircle)
{
    const CircleSplitCase& c = GetParam();
    const ge::Point2d centre(2, -1);
    const double r = 1.5;
    auto e = circleElement(centre, r);
    ParamList q = c.params;
    ElementList pieces;
    ASSERT_EQ(splitElement(*e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    auto it = pieces.begin();
    double total = 0.0;
    for (const auto& [t1, t2, tm] : c.pieces) {
        const CVlcElement& p = **it++;
        expectNear(getStartPoint(p), onCircle(centre, r, t1));
        expectNear(getEndPoint(p), onCircle(centre, r, t2));
        total += p.m_Length;
        // A flat piece has no middle point to check, but its chord length has already been added
        // to the total.
        if (std::isnan(tm)) {
            EXPECT_EQ(p.m_Type, ElementType::Line);
            continue;
        }
        ASSERT_EQ(p.m_Type, ElementType::Arc);
        // The arc passes through the circle point halfway between its ends.
        double t = 0.0;
        // Two arcs of the circle share the same ends; finding the middle point on this one rules
        // out its complement. Points are compared, not parameters, so the test does not depend on
        // how the arc numbers its angles across the seam.
        ASSERT_TRUE(paramAtPoint(p, onCircle(centre, r, tm), t));
        const ge::Point2d mid = pointAtParam(p, t);
        expectNear(mid, onCircle(centre, r, tm));
        // The wrap handles the piece across the seam: from 4 to 1 the sum 1 - 4 + 2 pi is 3.283,
        // while from 1 to 4 the extra turn is removed again and 3 remains.
        EXPECT_NEAR(p.m_Length, r * std::fmod(t2 - t1 + 2 * kPi, 2 * kPi), 1e-9);
    }
    // Looser than the other checks because a chord that stands in for a flat arc is a little
    // shorter: about 5e-7 for 0.02 of parameter on radius 1.5.
    EXPECT_NEAR(total, 2 * kPi * r, 1e-3);
}

const double kNoArc = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Params, CircleSplitTest,
    ::testing::Values(
        // Two parameters: two pieces; the second runs across the seam and
        // gets the middle point halfway along it: 4 + ((2 pi - 4) + 1) / 2.
        CircleSplitCase{"Two", {4.0, 1.0}, {{1.0, 4.0, 2.5}, {4.0, 1.0, 4.0 + ((2 * kPi - 4.0) + 1.0) * 0.5}}},
        // Three parameters: three pieces, the last across the seam.
        CircleSplitCase{"Three",
                        {0.5, 2.5, 4.5},
                        {{0.5, 2.5, 1.5}, {2.5, 4.5, 3.5}, {4.5, 0.5, 4.5 + ((2 * kPi - 4.5) + 0.5) * 0.5}}},
        // A piece whose height over its chord is not above m_SubFuzz is a line:
        // 0.02 of parameter on radius 1.5 has a height of about 7.5e-5.
        CircleSplitCase{"FlatPieceIsALine", {1.0, 1.02}, {{1.0, 1.02, kNoArc}, {1.02, 1.0, 1.02 + (2 * kPi - 0.02) * 0.5}}},
        // Parameters closer than m_SubFuzz of length are merged first.
        CircleSplitCase{"CloseParamsMerged", {1.0, 1.0 + 0.0005, 3.0}, {{1.0, 3.0, 2.0}, {3.0, 1.0, 3.0 + (2 * kPi - 2.0) * 0.5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Arcs through the plane curve

TEST_F(ElementSplitTest, ArcNearItsEndsIsNotCut)
{
    auto e = arcElement({0, 0}, 1, 0.0, kPi);
    const double tol = e->m_ParamTolerance;
    // Each parameter lies half a tolerance inside an end, so neither counts as interior. With no
    // cut left the call fails and does not hand back the whole arc as a piece.
    ParamList q{tol * 0.5, kPi - tol * 0.5};
    ElementList pieces;
    EXPECT_EQ(splitElement(*e, q, pieces), ResultFailed);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(ElementSplitTest, ArcPiecesJoinAndKeepTheirKind)
{
    auto e = arcElement({1, 1}, 2, 0.5, 3.0);
    const double tol = e->m_ParamTolerance;
    ParamList q{0.5 + tol * 0.1, 1.0, 2.0, 3.0 - tol * 0.1};
    ElementList pieces;
    ASSERT_EQ(splitElement(*e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), 3u);
    // The first and last parameters are dropped, so the outer bounds are the arc's own ends. The
    // dropped ones lie about 2.25e-7 of parameter away, far more than the 1e-9 compared with, so a
    // piece wrongly starting there would be noticed.
    const double cuts[] = {0.5, 1.0, 2.0, 3.0};
    int i = 0;
    for (const auto& p : pieces) {
        EXPECT_EQ(p->m_Type, ElementType::Arc);
        expectNear(getStartPoint(*p), onCircle({1, 1}, 2, cuts[i]));
        expectNear(getEndPoint(*p), onCircle({1, 1}, 2, cuts[i + 1]));
        EXPECT_NEAR(p->m_Length, 2 * (cuts[i + 1] - cuts[i]), 1e-9);
        ++i;
    }
}

TEST_F(ElementSplitTest, SplitAtSplitParamsEmptiesTheSet)
{
    auto e = arcElement({0, 0}, 1, 0.0, kPi);
    ElementList pieces;
    EXPECT_EQ(splitAtSplitParams(*e, pieces), ResultFailed);
    e->m_SplitParams = {2.0, 1.0};
    EXPECT_EQ(splitAtSplitParams(*e, pieces), ResultOk);
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_TRUE(e->m_SplitParams.empty());
    // A failed split empties it too.
    e->m_SplitParams = {1e-12};
    // The stored 1e-12 is far below this arc's parameter tolerance of 4.5e-6, so it makes no cut.
    // A fresh list is used because the other one still holds three pieces.
    ElementList none;
    EXPECT_EQ(splitAtSplitParams(*e, none), ResultFailed);
    EXPECT_TRUE(e->m_SplitParams.empty());
}

// ---------------------------------------------------------------------------
// splitPlaneCurve

TEST_F(ElementSplitTest, PlaneCurveSkipsParametersOutsideTheCurrentPiece)
{
    ge::LineSeg2d seg({0, 0}, {10, 0});
    // After the cut at 0.2 the remaining piece covers [0.2, 1], so -0.5 is passed over, 0.6 cuts
    // it at (6, 0), and 1.5 is passed over as well.
    ParamList q{0.2, -0.5, 0.6, 1.5};
    PlaneCurveList curves;
    ASSERT_EQ(splitPlaneCurve(seg, q, curves), ResultOk);
    ASSERT_EQ(curves.size(), 3u);
    expectNear(curves[0]->endPoint(), {2, 0});
    expectNear(curves[1]->startPoint(), {2, 0});
    expectNear(curves[1]->endPoint(), {6, 0});
    expectNear(curves[2]->endPoint(), {10, 0});
    // A parameter outside the piece is passed over silently; a warning is kept for a cut that was
    // tried and left no piece.
    EXPECT_TRUE(messages.warnings().empty());
}

TEST_F(ElementSplitTest, PlaneCurveBoundsOnlyFail)
{
    ge::LineSeg2d seg({0, 0}, {10, 0});
    PlaneCurveList curves;
    // The bounds themselves are not inside the interval, so this list has no usable cut, just like
    // the empty one and the one that lies wholly outside.
    ParamList bounds{0.0, 1.0};
    EXPECT_EQ(splitPlaneCurve(seg, bounds, curves), ResultFailed);
    ParamList empty;
    EXPECT_EQ(splitPlaneCurve(seg, empty, curves), ResultFailed);
    ParamList outside{2.0, 3.0};
    EXPECT_EQ(splitPlaneCurve(seg, outside, curves), ResultFailed);
    // The same list went through all three calls, so this one check covers each of them.
    EXPECT_TRUE(curves.empty());
}

TEST_F(ElementSplitTest, CutWithoutPieceAfterIsSkippedAndTheRestKept)
{
    // 1 - 1e-13 lies inside the interval but within 1e-12 of its end: the
    // cut leaves no piece after it.
    ge::LineSeg2d seg({0, 0}, {10, 0});
    ParamList q{0.5, 1.0 - 1e-13, 1.0 - 5e-13};
    PlaneCurveList curves;
    ASSERT_EQ(splitPlaneCurve(seg, q, curves), ResultOk);
    // One warning for each of the two parameters next to the end; a failed cut does not stop the
    // loop or turn the result into a failure.
    EXPECT_EQ(messages.countWarning(L"Error 33-458"), 2);
    ASSERT_EQ(curves.size(), 2u);
    expectNear(curves[0]->startPoint(), {0, 0});
    expectNear(curves[0]->endPoint(), {5, 0});
    expectNear(curves[1]->startPoint(), {5, 0});
    // The failed cuts must leave the last piece untouched. Ending at 1 - 1e-13 would put it at 10
    // - 1e-12, which the default tolerance of 1e-9 would hide.
    expectNear(curves[1]->endPoint(), {10, 0}, 1e-15);
}

// ---------------------------------------------------------------------------
// Splines and ellipses without source link: cut through their plane curves

struct PlaneCutCase {
    const char* name;
    // A factory and not a curve, because the element takes ownership of what it is given and the
    // case data is shared and constant.
    std::function<std::unique_ptr<ge::Curve2d>()> curve;
    ElementType type;
    std::list<double> params;
    // Runs parallel to the points below and holds one entry more than there are pieces: piece i
    // goes from entry i to entry i + 1.
    std::vector<double> cuts;          // expected piece bounds, first to last
    std::vector<ge::Point2d> points;   // the curve points at those bounds
};

class PlaneCutTest : public ElementSplitTest, public ::testing::WithParamInterface<PlaneCutCase> {};

TEST_P(PlaneCutTest, PiecesOfTheSameKindJoinAtTheCuts)
{
    const PlaneCutCase& c = GetParam();
    CVlcElement e(c.curve(), c.type);
    ASSERT_FALSE(e.m_Invalid);
    const ge::Interval before = getInterval(e);
    ParamList q = c.params;
    ElementList pieces;
    ASSERT_EQ(splitElement(e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), c.cuts.size() - 1);
    size_t i = 0;
    for (const auto& p : pieces) {
        EXPECT_EQ(p->m_Type, c.type);
        EXPECT_FALSE(p->m_Source);
        EXPECT_GT(p->m_Id, e.m_Id);
        // Pieces keep the parameter values of the original curve and are not rescaled to [0, 1],
        // so the bounds can be compared with the cuts directly.
        EXPECT_NEAR(getInterval(*p).lowerBound(), c.cuts[i], 1e-9);
        EXPECT_NEAR(getInterval(*p).upperBound(), c.cuts[i + 1], 1e-9);
        expectNear(getStartPoint(*p), c.points[i]);
        expectNear(getEndPoint(*p), c.points[i + 1]);
        // Measured and divided like any new spline or ellipse.
        EXPECT_GT(p->m_Length, 0.0);
        EXPECT_FALSE(p->m_ParamEntries.empty());
        EXPECT_TRUE(validateDivisionIndex(*p));
        ++i;
    }
    // The split element itself is unchanged.
    EXPECT_EQ(getInterval(e).lowerBound(), before.lowerBound());
    EXPECT_EQ(getInterval(e).upperBound(), before.upperBound());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlaneCutTest,
    ::testing::Values(
        // The parabola y = x^2 - 1 as a quadratic Bezier curve: x = 4 t - 2.
        PlaneCutCase{"Spline",
                     [] {
                         // The repeated end knots make the curve start and end at its outer
                         // control points. At t = 0.25, x = 4 * 0.25 - 2 = -1 and y = 1 - 1 = 0,
                         // the second expected point.
                         return std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}),
                                                                  std::vector<ge::Point2d>{{-2, 3}, {0, -5}, {2, 3}});
                     },
                     ElementType::Spline,
                     {0.75, 0.25},
                     {0.0, 0.25, 0.75, 1.0},
                     {{-2, 3}, {-1, 0}, {1, 0}, {2, 3}}},
        // The upper half of x^2 / 16 + y^2 / 4 = 1, by the eccentric angle.
        PlaneCutCase{"Ellipse",
                     [] {
                         // At pi / 3 the point is (4 * 0.5, 2 * sqrt(3) / 2) = (2, sqrt(3)), the
                         // second expected point; the cut at 2 pi / 3 mirrors it.
                         return std::make_unique<ge::EllipArc2d>(ge::Point2d(0, 0), ge::Vector2d(1, 0),
                                                                 ge::Vector2d(0, 1), 4.0, 2.0, 0.0, kPi);
                     },
                     ElementType::Ellipse,
                     {kPi / 3, 2 * kPi / 3},
                     {0.0, kPi / 3, 2 * kPi / 3, kPi},
                     {{4, 0}, {2, std::sqrt(3.0)}, {-2, std::sqrt(3.0)}, {-4, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });
