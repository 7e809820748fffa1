#include "engine/Division.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

class DivisionTest : public EngineTest {};

struct Piece {
    ElementType type;
    ge::Point2d start, end;
};

std::vector<Piece> piecesOf(const ElementList& list)
{
    std::vector<Piece> out;
    for (const auto& e : list) out.push_back({e->m_Type, getStartPoint(*e), getEndPoint(*e)});
    return out;
}

void expectPiece(const Piece& p, ElementType type, ge::Point2d a, ge::Point2d b)
{
    EXPECT_EQ(p.type, type);
    EXPECT_NEAR(p.start.x, a.x, 1e-9);
    EXPECT_NEAR(p.start.y, a.y, 1e-9);
    EXPECT_NEAR(p.end.x, b.x, 1e-9);
    EXPECT_NEAR(p.end.y, b.y, 1e-9);
}

// Payload that counts its destructions.
struct Counted {
    static inline int destroyed = 0;
    Counted() = default;
    Counted(const Counted&) = default;
    ~Counted() { ++destroyed; }
};

} // namespace

// ---------------------------------------------------------------------------
// Collinear thinning

TEST_F(DivisionTest, CollinearMiddlePointIsErased)
{
    std::list<ge::Point2d> pts{{0, 0}, {1, 0}, {2, 0}};
    removeCollinearPoints(pts, 0.01);
    EXPECT_EQ(pts, (std::list<ge::Point2d>{{0, 0}, {2, 0}}));
}

TEST_F(DivisionTest, CollinearThinningKeepsEndsAndBends)
{
    // A straight run, a corner, a straight run: only the corner stays inside.
    std::list<ge::Point2d> pts{{0, 0}, {1, 0.001}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4.0005, 3}};
    removeCollinearPoints(pts, 0.01);
    EXPECT_EQ(pts, (std::list<ge::Point2d>{{0, 0}, {4, 0}, {4.0005, 3}}));
    // Fewer than three points: nothing happens.
    std::list<ge::Point2d> two{{0, 0}, {0, 0}};
    removeCollinearPoints(two, 1.0);
    EXPECT_EQ(two.size(), 2u);
    // The distance must be below the tolerance (strict).
    std::list<ge::Point2d> edge{{0, 0}, {1, 0.5}, {2, 0}};
    removeCollinearPoints(edge, 0.5);
    EXPECT_EQ(edge.size(), 3u);
}

TEST_F(DivisionTest, TaggedThinningFreesThePayloadOfErasedPoints)
{
    std::list<TaggedPoint> pts;
    for (int i = 0; i < 5; ++i) pts.push_back(TaggedPoint{ge::Point2d(i, 0), std::any(Counted())});
    const int before = Counted::destroyed;
    removeCollinearTaggedPoints(pts, 0.01);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts.front().point, ge::Point2d(0, 0));
    EXPECT_EQ(pts.back().point, ge::Point2d(4, 0));
    EXPECT_EQ(Counted::destroyed - before, 3);
}

// ---------------------------------------------------------------------------
// Fitting lines and arcs

TEST_F(DivisionTest, StraightTripleUnthinnedGivesOneLine)
{
    ElementList out;
    approximatePointsByElements({{0, 0}, {1, 0}, {2, 0}}, out);
    const auto p = piecesOf(out);
    ASSERT_EQ(p.size(), 1u);
    expectPiece(p[0], ElementType::Line, {0, 0}, {2, 0});
}

TEST_F(DivisionTest, LargeDistanceRatioGivesALineToTheNextPoint)
{
    // d01 = 1, d12 = 2.6019: ratio above 2.5.
    ElementList out;
    approximatePointsByElements({{0, 0}, {1, 0}, {3.6, 0.1}}, out);
    const auto p = piecesOf(out);
    ASSERT_EQ(p.size(), 2u);
    expectPiece(p[0], ElementType::Line, {0, 0}, {1, 0});
    expectPiece(p[1], ElementType::Line, {1, 0}, {3.6, 0.1});
}

TEST_F(DivisionTest, DeepBendGivesTwoLinesSecondLegFirst)
{
    ElementList out;
    approximatePointsByElements({{0, 0}, {1, 1}, {2, 0}}, out);
    const auto p = piecesOf(out);
    ASSERT_EQ(p.size(), 2u);
    expectPiece(p[0], ElementType::Line, {1, 1}, {2, 0});
    expectPiece(p[1], ElementType::Line, {0, 0}, {1, 1});
}

TEST_F(DivisionTest, ArcsRunCounterClockwise)
{
    const double s = std::sqrt(0.5);
    // Counter-clockwise quarter: as given.
    ElementList ccw;
    approximatePointsByElements({{1, 0}, {s, s}, {0, 1}}, ccw);
    auto p = piecesOf(ccw);
    ASSERT_EQ(p.size(), 1u);
    expectPiece(p[0], ElementType::Arc, {1, 0}, {0, 1});
    // Clockwise quarter: built from the last point through the middle to the first.
    ElementList cw;
    approximatePointsByElements({{0, 1}, {s, s}, {1, 0}}, cw);
    p = piecesOf(cw);
    ASSERT_EQ(p.size(), 1u);
    expectPiece(p[0], ElementType::Arc, {1, 0}, {0, 1});
    const auto& arc = static_cast<const ge::CircArc2d&>(*cw.front()->m_Curve);
    EXPECT_FALSE(arc.isClockWise());
    EXPECT_NEAR(cw.front()->m_Length, kPi / 2, 1e-9);
}

TEST_F(DivisionTest, FivePointsGiveTwoPieces)
{
    // Points on a unit circle every 20 degrees: equal distances, each triple an arc.
    std::list<ge::Point2d> pts;
    for (int i = 0; i < 5; ++i) pts.push_back({std::cos(i * kPi / 9), std::sin(i * kPi / 9)});
    ElementList out;
    approximatePointsByElements(pts, out);
    const auto p = piecesOf(out);
    const std::vector<ge::Point2d> v(pts.begin(), pts.end());
    ASSERT_EQ(p.size(), 2u);
    expectPiece(p[0], ElementType::Arc, v[0], v[2]);
    expectPiece(p[1], ElementType::Arc, v[2], v[4]);
}

TEST_F(DivisionTest, TooFewPointsGiveNothingAndTwoGiveALine)
{
    ElementList out;
    approximatePointsByElements({}, out);
    approximatePointsByElements({{1, 1}}, out);
    EXPECT_TRUE(out.empty());
    approximatePointsByElements({{1, 1}, {2, 2}}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front()->m_Type, ElementType::Line);
}

TEST_F(DivisionTest, ElementsAreAppendedAfterExistingOnes)
{
    ElementList out;
    out.push_back(std::make_unique<CVlcElement>(ge::Point2d(9, 9)));
    approximatePointsByElements({{0, 0}, {1, 0}, {2, 0}}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front()->m_Type, ElementType::Point);
}

// ---------------------------------------------------------------------------
// Division points

TEST_F(DivisionTest, DivisionPointsOfAnElement)
{
    CVlcElement arc(std::make_unique<ge::CircArc2d>(ge::Point2d(0, 0), 2.0, 0.0, kPi), ElementType::Arc);
    std::map<double, ge::Point3d> pts{{-5.0, {}}};
    // Length 2 pi, step pi / 2: dp = pi / 4; 3 pi / 4 lies below pi - 0.9 dp.
    getDivisionPoints(arc, kPi / 2, pts);
    ASSERT_EQ(pts.size(), 5u);
    for (const auto& [t, p] : pts) {
        EXPECT_NEAR(p.x, 2 * std::cos(t), 1e-12);
        EXPECT_NEAR(p.y, 2 * std::sin(t), 1e-12);
        EXPECT_EQ(p.z, 0.0);
    }
    EXPECT_NEAR(std::next(pts.begin())->first, kPi / 4, 1e-12);
}

TEST_F(DivisionTest, DivisionParamsOfAnObjectThatIsNoCurveStayUntouched)
{
    std::deque<double> params{1.0, 2.0};
    getCurveDivisionParams(nullptr, params);
    EXPECT_EQ(params, (std::deque<double>{1.0, 2.0}));
}

// ---------------------------------------------------------------------------
// Approximation of splines and ellipses

namespace {

// Walks the pieces as a chain from the curve's start: each piece must begin
// (or, for an arc built the other way round, end) where the last one ended.
// Answers the chain's end point.
ge::Point2d walkChain(const ElementList& pieces, ge::Point2d from)
{
    for (const auto& p : pieces) {
        const ge::Point2d s = getStartPoint(*p), e = getEndPoint(*p);
        if (s.distanceTo(from) < 1e-9) {
            from = e;
        } else if (e.distanceTo(from) < 1e-9) {
            from = s;
        } else {
            ADD_FAILURE() << "gap at (" << from.x << ", " << from.y << ")";
            from = e;
        }
    }
    return from;
}

double distanceToPieces(const ElementList& pieces, const ge::Point2d& q)
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto& p : pieces) best = std::min(best, p->m_Curve->closestPointTo(q).distanceTo(q));
    return best;
}

// The deviation bound: the collinear thinning erases a point within
// 0.7 x m_MainFuzz of the chord of its neighbours, and on a convex stretch
// of slowly changing curvature a chord over points thinned that way stays
// within 9/8 of that of the curve (the sagitta grows with the square of the
// span: a chord over three steps against the middle one), 0.79 x m_MainFuzz;
// near an inflection a chord may run a little farther, and fitted arcs pass
// through three curve points: m_MainFuzz bounds the whole deviation.
void expectApproximates(const ge::Curve2d& curve, const ElementList& pieces)
{
    ASSERT_FALSE(pieces.empty());
    const ge::Interval iv = curve.getInterval();
    const ge::Point2d end = walkChain(pieces, curve.evalPoint(iv.lowerBound()));
    EXPECT_LT(end.distanceTo(curve.evalPoint(iv.upperBound())), 1e-9);
    const double bound = m_MainFuzz;
    for (const auto& p : pieces) {
        EXPECT_TRUE(p->m_Type == ElementType::Line || p->m_Type == ElementType::Arc);
        for (const ge::Point2d& q : {getStartPoint(*p), getEndPoint(*p)})
            EXPECT_LT(curve.closestPointTo(q).distanceTo(q), 1e-9);
        // The piece stays near the curve ...
        const ge::Interval pi = getInterval(*p);
        for (int k = 1; k < 8; ++k) {
            const ge::Point2d q = p->m_Curve->evalPoint(pi.lowerBound() + pi.length() * k / 8);
            EXPECT_LT(curve.closestPointTo(q).distanceTo(q), bound);
        }
    }
    // ... and the curve near the pieces.
    double worst = 0.0;
    for (int k = 0; k <= 2000; ++k) {
        const ge::Point2d q = curve.evalPoint(iv.lowerBound() + iv.length() * k / 2000);
        worst = std::max(worst, distanceToPieces(pieces, q));
    }
    EXPECT_LT(worst, bound);
}

} // namespace

// The same curve moved: translated far from the origin, rotated, mirrored,
// reversed.
struct Placement {
    const char* name;
    double dx, dy, angle;
    bool mirror;
    bool reverse = false;
    ge::Point2d apply(const ge::Point2d& p) const
    {
        const double x = mirror ? -p.x : p.x;
        return {dx + x * std::cos(angle) - p.y * std::sin(angle), dy + x * std::sin(angle) + p.y * std::cos(angle)};
    }
};

class SplineApproximationTest : public DivisionTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(SplineApproximationTest, PiecesFollowTheCurve)
{
    // An S-shaped cubic with an inflection (length about 19).
    std::vector<ge::Point2d> ctrl{{0, 0}, {3, 6}, {7, -4}, {10, 2}};
    for (ge::Point2d& p : ctrl) p = GetParam().apply(p);
    if (GetParam().reverse) std::reverse(ctrl.begin(), ctrl.end());
    auto nurbs = std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl);
    const auto reference = nurbs->copy();
    CVlcElement spline(std::move(nurbs), ElementType::Spline);
    ASSERT_FALSE(spline.m_ParamEntries.empty());
    ElementList pieces;
    EXPECT_EQ(approximateElement(spline, pieces), ResultOk);
    expectApproximates(*reference, pieces);
    // Thinning keeps the pieces far fewer than the division points.
    EXPECT_LT(pieces.size(), spline.m_ParamEntries.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Placements, SplineApproximationTest,
                         ::testing::Values(Placement{"AsGiven", 0, 0, 0, false},
                                           Placement{"Translated", 1000, -500, 0, false},
                                           Placement{"Rotated", 0, 0, 0.5, false},
                                           Placement{"Mirrored", 3, 4, 0, true},
                                           Placement{"MirroredRotated", -20, 7, 2.0, true},
                                           Placement{"Reversed", 0, 0, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DivisionTest, EllipseApproximation)
{
    auto arc = std::make_unique<ge::EllipArc2d>(ge::Point2d(2, -1), ge::Vector2d(0.6, 0.8), ge::Vector2d(-0.8, 0.6), 10.0,
                                                4.0, 0.3, 4.0);
    const auto reference = arc->copy();
    CVlcElement ellipse(std::move(arc), ElementType::Ellipse);
    ElementList pieces;
    approximateElement(ellipse, pieces);
    expectApproximates(*reference, pieces);
}

TEST_F(DivisionTest, ApproximationOfAnElementWithoutEntriesGivesNothing)
{
    CVlcElement line(std::vector<ge::Point2d>{{0, 0}, {1, 0}});
    ElementList pieces;
    approximateElement(line, pieces);
    EXPECT_TRUE(pieces.empty());
}
