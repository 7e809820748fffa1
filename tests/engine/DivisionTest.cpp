#include "engine/Division.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"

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
