/*
 * Checks the three polyline classes through the geometry they answer with: points, lengths,
 * planes, and exploded or split pieces. A parameter counts edges: its whole part names the vertex
 * where an edge starts, its fraction the position along that edge. Many checks turn parameters
 * into distances and back, on shapes whose lengths are known by hand, such as a square with one
 * half circle and a long staircase. The last test changes curves after measuring them, so that a
 * length kept from the old shape would show.
 */
#include "host/Curves.h"

#include "ge/Matrix3d.h"
#include "ge/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace host;
using std::numbers::pi;

namespace {
// A 2 x 2 square, closed, with its first edge bulged into a half circle
// (bulge 1: counter-clockwise from (0, 0) to (2, 0), so below the edge).
Polyline squareWithHalfCircle()
{
    Polyline p;
    // A bulge is the tangent of a quarter of the arc's sweep: tan(180 / 4 degrees) = 1 gives the
    // half circle, of radius 1 over an edge of length 2.
    p.addVertexAt(0, {0, 0}, 1.0);
    p.addVertexAt(1, {2, 0});
    p.addVertexAt(2, {2, 2});
    p.addVertexAt(3, {0, 2});
    p.setClosed(true);
    return p;
}
} // namespace

TEST(Polylines, ParameterIsTheVertexIndex)
{
    const Polyline p = squareWithHalfCircle();
    double hi;
    ASSERT_EQ(p.getEndParam(hi), eOk);
    // Four vertices would end an open curve at 3; closing adds the edge from vertex 3 back to
    // vertex 0.
    EXPECT_EQ(hi, 4.0);
    ge::Point3d q;
    ASSERT_EQ(p.getPointAtParam(2.5, q), eOk);
    EXPECT_NEAR(q.x, 1.0, 1e-14);
    EXPECT_NEAR(q.y, 2.0, 1e-14);
    // Half way along the bulged edge: the bottom of the half circle about (1, 0).
    ASSERT_EQ(p.getPointAtParam(0.5, q), eOk);
    EXPECT_NEAR(q.x, 1.0, 1e-12);
    EXPECT_NEAR(q.y, -1.0, 1e-12);
    double len;
    ASSERT_EQ(p.getDistAtParam(4.0, len), eOk);
    EXPECT_NEAR(len, pi + 6.0, 1e-12);
    double t;
    // The first edge uses up pi, which leaves 1 of the second edge's 2 units: parameter 1 + 1/2.
    ASSERT_EQ(p.getParamAtDist(pi + 1.0, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-12);
    ASSERT_EQ(p.getParamAtPoint({2, 1, 0}, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-9);
}

TEST(Polylines, ExplodeGivesLinesAndArcs)
{
    Polyline p = squareWithHalfCircle();
    p.setElevation(3.0);
    EntityList pieces;
    ASSERT_EQ(p.explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 4u);
    auto* arc = Arc::cast(pieces[0].get());
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->radius(), 1.0, 1e-12);
    EXPECT_NEAR(arc->center().x, 1.0, 1e-12);
    EXPECT_NEAR(arc->center().z, 3.0, 1e-12);
    // A counter-clockwise arc from the start vertex to the end vertex, through the bottom.
    ge::Point3d s, e, m;
    arc->getStartPoint(s);
    arc->getEndPoint(e);
    // The arc starts at angle pi and has to end at 2 pi for the middle to fall at 3 pi / 2, the
    // bottom. An end angle wrapped to 0 would give pi / 2, the top.
    arc->getPointAtParam(0.5 * (arc->startAngle() + arc->sweepEnd()), m);
    EXPECT_NEAR(s.x, 0.0, 1e-12);
    EXPECT_NEAR(e.x, 2.0, 1e-12);
    EXPECT_NEAR(m.y, -1.0, 1e-12);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(Line::cast(pieces[i].get()));
}

TEST(Polylines, PolylineInATiltedPlaneUsesItsObjectSystem)
{
    Polyline p;
    p.addVertexAt(0, {1, 0});
    p.addVertexAt(1, {1, 1});
    p.setNormal({1, 0, 0}); // object x = Wy x N... the arbitrary-axis rule: Ax = (0, 1, 0)
    p.setElevation(2.0);
    ge::Point3d q;
    ASSERT_EQ(p.getPointAt(0u, q), eOk);
    // OCS (1, 0, 2) with Ax = (0,1,0), Ay = N x Ax = (0,0,1), Az = (1,0,0).
    EXPECT_NEAR(q.x, 2.0, 1e-15);
    // The sum is 1 * Ax + 2 * Az = (0, 1, 0) + (2, 0, 0) = (2, 1, 0), so the elevation moves the
    // point along the normal.
    EXPECT_NEAR(q.y, 1.0, 1e-15);
    EXPECT_NEAR(q.z, 0.0, 1e-15);
    ge::Plane plane;
    Planarity kind;
    ASSERT_EQ(p.getPlane(plane, kind), eOk);
    EXPECT_EQ(kind, Planarity::kPlanar);
    EXPECT_TRUE(plane.isOn(q));
}

TEST(Polylines, ClockwiseBulgeExplodesIntoTheArcFromEndToStart)
{
    Polyline p;
    p.addVertexAt(0, {0, 0}, -1.0); // clockwise: over the top of the edge
    p.addVertexAt(1, {2, 0});
    EntityList pieces;
    ASSERT_EQ(p.explode(pieces), eOk);
    // The arc runs counter-clockwise, so it starts at the polyline's second vertex: angle 0 at (2,
    // 0), pi / 2 at the top, pi at (0, 0).
    auto* arc = Arc::cast(pieces.at(0).get());
    ASSERT_TRUE(arc);
    ge::Point3d s, e, m;
    arc->getStartPoint(s);
    arc->getEndPoint(e);
    arc->getPointAtParam(0.5 * (arc->startAngle() + arc->sweepEnd()), m);
    EXPECT_NEAR(s.x, 2.0, 1e-12);
    EXPECT_NEAR(e.x, 0.0, 1e-12);
    EXPECT_NEAR(m.y, 1.0, 1e-12);
}

TEST(Polylines, SplitPiecesMeetAtTheCuts)
{
    const Polyline p = squareWithHalfCircle();
    std::vector<std::unique_ptr<Curve>> pieces;
    ASSERT_EQ(p.getSplitCurves({0.5, 2.5}, pieces), eOk);
    // On a closed curve two cuts give two pieces: the first from 0.5 to 2.5, the second from 2.5
    // over vertex 0 to 0.5, each pi / 2 + 3 long.
    ASSERT_EQ(pieces.size(), 2u);
    double total = 0;
    for (const auto& c : pieces) {
        double hi, len;
        c->getEndParam(hi);
        c->getDistAtParam(hi, len);
        total += len;
    }
    EXPECT_NEAR(total, pi + 6.0, 1e-9);
    ge::Point3d a, b;
    pieces[0]->getEndPoint(a);
    pieces[1]->getStartPoint(b);
    EXPECT_NEAR(a.distanceTo(b), 0.0, 1e-12);
    EXPECT_NEAR(a.x, 1.0, 1e-12);
    EXPECT_NEAR(a.y, 2.0, 1e-12);
}

TEST(Polylines, ConstantWidthReplacesVertexWidths)
{
    Polyline p;
    p.addVertexAt(0, {0, 0}, 0, 1.0, 2.0);
    p.setConstantWidth(0.5);
    double s, e;
    p.getWidthsAt(0, s, e);
    EXPECT_EQ(s, 0.5);
    EXPECT_EQ(e, 0.5);
}

TEST(Polylines, TwoDimensionalPolylineSkipsFrameVertices)
{
    Polyline2d p;
    // Vertices whose last value is 16 take no part in the curve. The two with 8 leave one edge
    // from (0, 0) to (3, 4), so the range ends at 1 and the length is 5.
    p.appendVertex({{0, 0, 0}, 0, 0, 0, 16});
    p.appendVertex({{0, 0, 0}, 0, 0, 0, 8});
    p.appendVertex({{3, 4, 0}, 0, 0, 0, 8});
    p.appendVertex({{9, 9, 0}, 0, 0, 0, 16});
    double hi, len;
    ASSERT_EQ(p.getEndParam(hi), eOk);
    EXPECT_EQ(hi, 1.0);
    ASSERT_EQ(p.getDistAtParam(hi, len), eOk);
    EXPECT_NEAR(len, 5.0, 1e-12);
    EntityList pieces;
    ASSERT_EQ(p.explode(pieces), eOk);
    EXPECT_EQ(pieces.size(), 1u);
}

TEST(Polylines, ThreeDimensionalPolylinePlanarity)
{
    struct Case {
        std::vector<ge::Point3d> pts;
        Planarity expected;
    };
    for (const Case& c : {Case{{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, Planarity::kLinear},
                          Case{{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, Planarity::kPlanar},
                          Case{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, Planarity::kNonPlanar}}) {
        Polyline3d p(c.pts);
        ge::Plane plane;
        Planarity kind;
        // The call succeeds for non-planar points too; only kind tells the cases apart.
        ASSERT_EQ(p.getPlane(plane, kind), eOk);
        EXPECT_EQ(kind, c.expected);
    }
    // Being closed, the curve has a third edge from (3, 4, 12) back to the origin, sqrt(9 + 16 +
    // 144) = 13 long.
    Polyline3d p({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, true);
    double hi, len;
    p.getEndParam(hi);
    EXPECT_EQ(hi, 3.0);
    p.getDistAtParam(hi, len);
    EXPECT_NEAR(len, 5 + 12 + 13, 1e-12);
    EntityList pieces;
    ASSERT_EQ(p.explode(pieces), eOk);
    EXPECT_EQ(pieces.size(), 3u);
}

TEST(Polylines, BulgedPolylineRefusesNonUniformScale)
{
    Polyline p = squareWithHalfCircle();
    p.setBulgeAt(1, -0.5); // a clockwise bulge too
    // Stretching x alone would turn the arcs into parts of ellipses, which a bulge cannot
    // describe.
    EXPECT_EQ(p.transformBy(ge::Matrix3d::scaling(ge::Scale3d(2, 1, 1))), eNotApplicable);
    ASSERT_EQ(p.transformBy(ge::Matrix3d::rotation(pi / 2, ge::Vector3d::kZAxis)), eOk);
    ge::Point3d q;
    p.getPointAtParam(0.5, q);
    // The bottom point (1, -1) turned by 90 degrees is (1, 1). Had the refused scaling changed the
    // vertices, the point would lie elsewhere.
    EXPECT_NEAR(q.x, 1.0, 1e-12);
    EXPECT_NEAR(q.y, 1.0, 1e-12);
}

namespace {
// A staircase of n + 1 vertices whose edges alternate between 1 along x and
// 2 along y: vertex j lies at distance 3 floor(j / 2) + (j odd ? 1 : 0).
ge::Point2d stairVertex(int j) { return {double((j + 1) / 2), 2.0 * (j / 2)}; }

// The parameter at distance d along that staircase.
double stairParam(double d)
{
    // There are k whole steps of length 3 and a rest r, whose first unit runs along x and the
    // other two along y. For d = 700.25, k = 233 and r = 1.25, so the parameter is 467 + 0.125 =
    // 467.125.
    const double k = std::floor(d / 3), r = d - 3 * k;
    return r < 1 ? 2 * k + r : 2 * k + 1 + (r - 1) / 2;
}

std::unique_ptr<Curve> staircase(int kind, int n)
{
    if (kind == 0) {
        auto p = std::make_unique<Polyline>();
        for (int j = 0; j <= n; ++j) p->addVertexAt(j, stairVertex(j));
        return p;
    }
    if (kind == 1) {
        auto p = std::make_unique<Polyline2d>();
        for (int j = 0; j <= n; ++j) {
            const ge::Point2d v = stairVertex(j);
            p->appendVertex({{v.x, v.y, 0}});
        }
        return p;
    }
    auto p = std::make_unique<Polyline3d>();
    for (int j = 0; j <= n; ++j) {
        const ge::Point2d v = stairVertex(j);
        p->appendVertex({v.x, 0.0, v.y}); // standing in the x-z plane
    }
    return p;
}
} // namespace

TEST(Polylines, LongPolylinesMeasureByVertex)
{
    const int n = 1000; // 500 steps of length 3
    for (int kind = 0; kind < 3; ++kind) {
        const auto c = staircase(kind, n);
        double hi, total;
        ASSERT_EQ(c->getEndParam(hi), eOk);
        ASSERT_EQ(c->getDistAtParam(hi, total), eOk);
        EXPECT_NEAR(total, 1500.0, 1e-9) << kind;
        // The list holds both ends, points inside edges and exact vertices: 1.0 is vertex 1 and
        // 1111.0 is vertex 741.
        for (double d : {0.0, 0.5, 1.0, 2.0, 700.25, 1111.0, 1499.5, 1500.0}) {
            double t;
            ASSERT_EQ(c->getParamAtDist(d, t), eOk) << kind << " " << d;
            EXPECT_NEAR(t, stairParam(d), 1e-9) << kind << " " << d;
            double back;
            ASSERT_EQ(c->getDistAtParam(stairParam(d), back), eOk);
            EXPECT_NEAR(back, d, 1e-9) << kind << " " << d;
        }
        double t;
        EXPECT_EQ(c->getParamAtDist(1501.0, t), eInvalidInput) << kind;
        EXPECT_EQ(c->getParamAtDist(-1.0, t), eInvalidInput) << kind;
    }
}

TEST(Polylines, ChangedPolylinesAnswerForTheirNewShape)
{
    // Lightweight: bulging the first edge (2 long) into a half circle adds pi - 2.
    Polyline lw = squareWithHalfCircle();
    ASSERT_EQ(lw.setBulgeAt(0, 0.0), eOk);
    double len, t;
    ASSERT_EQ(lw.getDistAtParam(4.0, len), eOk);
    EXPECT_NEAR(len, 8.0, 1e-12);
    // The square is measured both ways before the bulge changes, so anything kept from it would be
    // wrong in the checks that follow.
    ASSERT_EQ(lw.getParamAtDist(3.0, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-12);
    ASSERT_EQ(lw.setBulgeAt(0, 1.0), eOk);
    ASSERT_EQ(lw.getDistAtParam(4.0, len), eOk);
    EXPECT_NEAR(len, pi + 6.0, 1e-12);
    ASSERT_EQ(lw.getParamAtDist(pi + 1.0, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-12);

    // 2-D: a vertex appended after a query lengthens the curve and its range.
    Polyline2d p2;
    p2.appendVertex({{0, 0, 0}});
    p2.appendVertex({{3, 4, 0}});
    ASSERT_EQ(p2.getDistAtParam(1.0, len), eOk);
    ASSERT_NEAR(len, 5.0, 1e-12);
    ge::Point3d q;
    ASSERT_EQ(p2.getPointAtParam(1.0, q), eOk);
    p2.appendVertex({{3, 10, 0}});
    ASSERT_EQ(p2.getPointAtParam(2.0, q), eOk);
    EXPECT_NEAR(q.y, 10.0, 1e-12);
    ASSERT_EQ(p2.getDistAtParam(2.0, len), eOk);
    EXPECT_NEAR(len, 11.0, 1e-12);
    // The edges are 5 and 6 long, so distance 8 lies 3 units into the second one.
    ASSERT_EQ(p2.getParamAtDist(8.0, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-12);
    // Moved: twice the size.
    ASSERT_EQ(p2.transformBy(ge::Matrix3d::scaling(2.0)), eOk);
    ASSERT_EQ(p2.getDistAtParam(2.0, len), eOk);
    EXPECT_NEAR(len, 22.0, 1e-12);

    // 3-D likewise.
    Polyline3d p3({{0, 0, 0}, {3, 4, 0}});
    ASSERT_EQ(p3.getParamAtDist(2.5, t), eOk);
    EXPECT_NEAR(t, 0.5, 1e-12);
    // This is past the present length of 5. With the third vertex the curve is 17 long, and
    // distance 11 lies 6 of 12 units into the new edge.
    EXPECT_EQ(p3.getParamAtDist(10.0, t), eInvalidInput);
    p3.appendVertex({3, 4, 12});
    ASSERT_EQ(p3.getParamAtDist(11.0, t), eOk);
    EXPECT_NEAR(t, 1.5, 1e-12);
    p3.setClosed(true);
    ASSERT_EQ(p3.getDistAtParam(3.0, len), eOk);
    EXPECT_NEAR(len, 30.0, 1e-12);
}
