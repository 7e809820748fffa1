#include "pipeline/Planes.h"

#include "pipeline/CurveList.h"
#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "services/AppContext.h"

#include "host/BlockReference.h"
#include "host/Entities.h"
#include "win/DebugOutput.h"

#include "ge/Matrix3d.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace host;

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

bool near(const ge::Point3d& a, const ge::Point3d& b, double tol = kTol) { return a.distanceTo(b) <= tol; }
bool near(const ge::Vector3d& a, const ge::Vector3d& b, double tol = kTol) { return (a - b).length() <= tol; }

ge::Point3d startOf(const DbObject* o)
{
    ge::Point3d p;
    Curve::cast(o)->getStartPoint(p);
    return p;
}
ge::Point3d endOf(const DbObject* o)
{
    ge::Point3d p;
    Curve::cast(o)->getEndPoint(p);
    return p;
}
ge::Point3d midOf(const DbObject* o)
{
    const auto* c = Curve::cast(o);
    double s = 0, e = 0;
    c->getStartParam(s);
    c->getEndParam(e);
    ge::Point3d p;
    c->getPointAtParam((s + e) / 2, p);
    return p;
}

class PlanesTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        m_savedTol = m_PlaneTol;
        m_PlaneTol = ge::Tol(0.001, 0.001);
        m_AbortFlag = 0;
    }
    void TearDown() override
    {
        for (const SourceRecord& r : objects) delete r.m_Object;
        objects.clear();
        m_AbortFlag = 0;
        m_PlaneTol = m_savedTol;
        m_OutputPlane = ge::Plane();
        PipelineTest::TearDown();
    }
    // A record holding the object, with a source id of its own.
    CurvePosition add(DbObject* o)
    {
        return objects.insert(SourceRecord{ObjectId(&db, 1000 + m_next++), o}).first;
    }
    CurvePosition line(ge::Point3d a, ge::Point3d b) { return add(new Line(a, b)); }
    CurvePosition circle(ge::Point3d c, ge::Vector3d n = ge::Vector3d::kZAxis, double r = 1.0)
    {
        return add(new Circle(c, n, r));
    }
    static CurveList listOf(const std::vector<CurvePosition>& ps)
    {
        CurveList l;
        for (CurvePosition p : ps) l.push_back(p);
        return l;
    }
    static bool hasDebugLine(const std::wstring& text) { return win::debugOutput().find(text) != std::wstring::npos; }

    SourceRecordSet objects;

private:
    ge::Tol m_savedTol;
    int m_next = 0;
};

// ---------------------------------------------------------------- one curve

TEST_F(PlanesTest, PlaneOfOneCurve)
{
    struct Case {
        const char* what;
        std::function<DbObject*()> make;
        int result;
        ge::Point3d origin;
        ge::Vector3d normal;
    };
    const double r2 = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"horizontal line", [] { return new Line({1, 2, 3}, {4, 2, 3}); }, ResultOk, {1, 2, 3}, {0, 0, 1}},
        // v = (1, 0, 1): v x (Z x v) = (-1, 0, 1), the plane that holds the line and the Y direction.
        {"sloping line", [] { return new Line({0, 0, 0}, {1, 0, 1}); }, ResultOk, {0, 0, 0}, {-r2, 0, r2}},
        // v = (0, 1, -1) points down: v x (Z x v) = (0, 1, 1) already has z >= 0.
        {"line sloping down", [] { return new Line({0, 0, 0}, {0, 1, -1}); }, ResultOk, {0, 0, 0}, {0, r2, r2}},
        {"vertical line, normal Z", [] { return new Line({0, 0, 0}, {0, 0, 5}); }, ResultNoPlane, {0, 0, 0},
         {0, 0, 1}},
        {"vertical line, normal X",
         [] {
             auto* l = new Line({2, 0, 0}, {2, 0, 5});
             l->setNormal({1, 0, 0});
             return l;
         },
         ResultOk, {2, 0, 0}, {1, 0, 0}},
        {"line of 1e-7", [] { return new Line({0, 0, 0}, {1e-7, 0, 0}); }, ResultNoPlane, {0, 0, 0}, {0, 0, 1}},
        {"arc", [] { return new Arc({1, 2, 3}, {0, 1, 0}, 2.0, 0.0, 1.0); }, ResultOk, {1, 2, 3}, {0, 1, 0}},
        {"circle", [] { return new Circle({1, 2, 3}, {0, 0, -1}, 2.0); }, ResultOk, {1, 2, 3}, {0, 0, -1}},
        {"ellipse", [] { return new Ellipse({5, 0, 0}, {1, 0, 0}, {0, 2, 0}, 0.5); }, ResultOk, {5, 0, 0},
         {1, 0, 0}},
        {"lightweight polyline at elevation 4",
         [] {
             auto* pl = new Polyline();
             pl->addVertexAt(0, {5, 6});
             pl->addVertexAt(1, {7, 6});
             pl->setElevation(4.0);
             return pl;
         },
         ResultOk, {0, 0, 4}, {0, 0, 1}},
        {"2-D polyline",
         [] {
             auto* pl = new Polyline2d();
             pl->appendVertex({{3, 4, 2}});
             pl->appendVertex({{5, 4, 2}});
             pl->setElevation(2.0);
             return pl;
         },
         ResultOk, {3, 4, 2}, {0, 0, 1}},
        {"planar spline at z = 2",
         [] { return new Spline(2, {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}}, {0, 0, 0, 1, 1, 1}); }, ResultOk,
         {0, 0, 2}, {0, 0, 1}},
        {"non-planar spline",
         [] { return new Spline(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}); },
         ResultNoPlane, {0, 0, 0}, {0, 0, 1}},
        {"3-D polyline", [] { return new Polyline3d({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}); }, ResultNoPlane,
         {0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DbObject> o(c.make());
        ge::Plane p(ge::Point3d(9, 9, 9), ge::Vector3d(1, 1, 1));
        EXPECT_EQ(getCurvePlane(o.get(), p), c.result) << c.what;
        EXPECT_TRUE(near(p.pointOnPlane(), c.origin)) << c.what;
        // A spline's plane may face either way.
        const bool sameNormal = near(p.normal(), c.normal) ||
                                (Spline::cast(o.get()) && near(p.normal(), -c.normal));
        EXPECT_TRUE(sameNormal) << c.what;
    }
    EXPECT_TRUE(hasDebugLine(L"\n*** Non-Planar Spline! ***"));
    EXPECT_TRUE(warnings().empty());

    LayerTableRecord notAnEntity;
    ge::Plane p;
    EXPECT_EQ(getCurvePlane(&notAnEntity, p), ResultNoPlane);
    EXPECT_EQ(getCurvePlane(nullptr, p), ResultNoPlane);
    EXPECT_EQ(warnings(), (std::vector<std::wstring>{L"PointerObject error #1111", L"PointerObject error #1111"}));
}

TEST_F(PlanesTest, PointsOnPlaneAndValidPlanes)
{
    const ge::Plane xy;
    const double r2 = std::sqrt(0.5);
    Arc arc({0, 0, 0}, 1.0, 0.0, kPi / 2);
    ge::Point3d mid;
    getCurveMidPoint(&arc, mid);
    EXPECT_TRUE(near(mid, {r2, r2, 0}));
    Circle circle({3, 0, 0}, ge::Vector3d::kZAxis, 2.0);
    getCurveMidPoint(&circle, mid);
    EXPECT_TRUE(near(mid, {1, 0, 0})); // the point at pi
    Line degenerate({4, 4, 4}, {4, 4, 4});
    getCurveMidPoint(&degenerate, mid);
    EXPECT_TRUE(near(mid, {4, 4, 4}));
    ge::Point3d untouched(7, 7, 7);
    PointEntity point({1, 1, 1});
    getCurveMidPoint(&point, untouched);
    EXPECT_TRUE(near(untouched, {7, 7, 7}));

    EXPECT_TRUE(isCurveOnPlane(&arc, xy));
    Line within({0, 0, 0.0009}, {5, 0, -0.0009});
    Line outside({0, 0, 0}, {5, 0, 0.002});
    EXPECT_TRUE(isCurveOnPlane(&within, xy));
    EXPECT_FALSE(isCurveOnPlane(&outside, xy));
    // Something that is not a curve has its points at the origin.
    EXPECT_TRUE(isCurveOnPlane(&point, xy));
    EXPECT_FALSE(isCurveOnPlane(&point, ge::Plane({0, 0, 1}, {0, 0, 1})));

    EXPECT_TRUE(hasValidPlane(&arc));
    EXPECT_TRUE(hasValidPlane(&outside));
    Line vertical({0, 0, 0}, {0, 0, 5});
    EXPECT_FALSE(hasValidPlane(&vertical));
}

// ---------------------------------------------------------------- groups

TEST_F(PlanesTest, PlaneOfAGroup)
{
    ge::Plane p(ge::Point3d(1, 1, 1), ge::Vector3d(1, 0, 0));
    CurveList empty;
    EXPECT_EQ(getGroupPlane(empty, p), ResultOk);
    EXPECT_TRUE(near(p.normal(), {0, 0, 1}));

    CurveList led = listOf({circle({0, 0, 1}, {0, 1, 0}), line({0, 0, 0}, {1, 0, 0})});
    EXPECT_EQ(getGroupPlane(led, p), ResultOk);
    EXPECT_TRUE(near(p.normal(), {0, 1, 0}));

    CurveList alone = listOf({line({0, 0, 0}, {1, 0, 1})});
    EXPECT_EQ(getGroupPlane(alone, p), ResultNoPlane);
    EXPECT_TRUE(near(p.normal(), ge::Vector3d(-1, 0, 1).normal())); // the line's own plane

    // Two parallel lines: the plane through a, b and the partner's end (1, 1, 1).
    CurveList parallel = listOf({line({0, 0, 0}, {1, 0, 0}), line({0, 1, 1}, {1, 1, 1})});
    EXPECT_EQ(getGroupPlane(parallel, p), ResultOk);
    EXPECT_TRUE(near(p.normal(), ge::Vector3d(0, -1, 1).normal()));
    EXPECT_TRUE(near(p.pointOnPlane(), {0, 0, 0}));

    CurveList collinear = listOf({line({0, 0, 0}, {1, 0, 0}), line({2, 0, 0}, {3, 0, 0})});
    EXPECT_EQ(getGroupPlane(collinear, p), ResultNoPlane);

    // Skew: the plane through the first line and the partner's end misses its start.
    CurveList skew = listOf({line({0, 0, 0}, {1, 0, 0}), line({0, 1, 1}, {0, 2, 5})});
    EXPECT_EQ(getGroupPlane(skew, p), ResultNoPlane);

    // A partner found after a collinear and a skew curve.
    CurveList later = listOf({line({0, 0, 0}, {1, 0, 0}), line({5, 0, 0}, {6, 0, 0}),
                              line({0, 1, 1}, {0, 2, 5}), circle({0, 0, 3}, {0, 1, 0}, 1.0)});
    EXPECT_EQ(getGroupPlane(later, p), ResultOk);
    EXPECT_TRUE(near(p.normal(), {0, -1, 0}) || near(p.normal(), {0, 1, 0}));
}

TEST_F(PlanesTest, NonPlanarCurvesLeaveAndEachCurveIsAskedOnce)
{
    CurveList empty;
    EXPECT_EQ(removeNonPlanarCurves(empty), 101);
    const CurvePosition notEntity = add(new LayerTableRecord());
    const CurvePosition spline =
        add(new Spline(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}));
    const CurvePosition l = line({0, 0, 0}, {1, 0, 0});
    const CurvePosition ref = add(new BlockReference());
    const CurvePosition text = add(new OpaqueEntity(L"AcDbText")); // the host has no plane for it
    CurveList list = listOf({notEntity, spline, l, ref, text});
    EXPECT_EQ(removeNonPlanarCurves(list), ResultOk);
    EXPECT_EQ(list.positions(), (std::vector<CurvePosition>{notEntity, l, ref}));
    EXPECT_EQ(warnings(), (std::vector<std::wstring>{L"PointerObject error #1101-1"}));
    // Asked already: no second warning.
    EXPECT_EQ(removeNonPlanarCurves(list), ResultOk);
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_EQ(objects.size(), 5u); // records stay
}

TEST_F(PlanesTest, MovingTheCurvesOfAPlaneKeepsTheirOrder)
{
    CurveList from, to = listOf({line({9, 9, 9}, {8, 8, 8})});
    EXPECT_EQ(moveCurvesOnPlane(from, to, ge::Plane()), ResultFailed);
    EXPECT_TRUE(to.empty());
    const CurvePosition a = line({0, 0, 0}, {1, 0, 0}), b = circle({0, 0, 2}), c = circle({5, 5, 0}),
                        d = line({0, 0, 0}, {0, 0, 1});
    from = listOf({a, b, c, d});
    EXPECT_EQ(moveCurvesOnPlane(from, to, ge::Plane()), ResultOk);
    EXPECT_EQ(to.positions(), (std::vector<CurvePosition>{a, c}));
    EXPECT_EQ(from.positions(), (std::vector<CurvePosition>{b, d}));
}

// A group plane that holds not even the first curve moves the first alone.
TEST_F(PlanesTest, ARoundThatMovesNothingTakesTheFirstCurveAlone)
{
    // 3-D polylines have no plane rule: the group plane is the world XY plane, which they miss.
    const CurvePosition p1 = add(new Polyline3d({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}}));
    const CurvePosition p2 = add(new Polyline3d({{0, 0, 5}, {2, 0, 5}, {2, 2, 5}}));
    CurveList list = listOf({p1, p2}), group;
    ge::Plane plane;
    EXPECT_EQ(takeNextPlaneGroup(list, group, plane), ResultOk);
    EXPECT_EQ(group.positions(), (std::vector<CurvePosition>{p1}));
    EXPECT_EQ(list.positions(), (std::vector<CurvePosition>{p2}));
    EXPECT_TRUE(hasDebugLine(L"\n---Critical Mismatch 1---"));
    EXPECT_TRUE(hasDebugLine(L"\nObjectbase size: 2"));
    EXPECT_TRUE(hasDebugLine(L"\nObject Type: AcDb3dPolyline"));

    CurveList rest;
    EXPECT_EQ(takeNextPlaneGroup(list, group, plane), ResultOk);
    EXPECT_EQ(takeNextPlaneGroup(list, group, plane), ResultFailed);
    EXPECT_TRUE(group.empty());

    // The whole projection ends too: both curves are projected onto the work plane.
    CurveList candidates = listOf({p1, p2}), out;
    ge::Plane work;
    projectCurvesToWorkPlane(objects, candidates, work, out);
    EXPECT_TRUE(candidates.empty());
    ASSERT_EQ(out.size(), 2u);
    for (const CurveList::Entry& e : out) EXPECT_NEAR(startOf(e.position->m_Object).z, 0.0, kTol);
}

// ---------------------------------------------------------------- work plane and projection

TEST_F(PlanesTest, CurvesAllInTheWorldPlaneStayAsTheyAre)
{
    const std::vector<CurvePosition> ps = {line({0, 0, 0}, {4, 0, 0}), circle({2, 2, 0}),
                                           add(new Arc({1, 1, 0}, 1.0, 0.0, 2.0))};
    CurveList candidates = listOf(ps), out;
    ge::Plane w(ge::Point3d(5, 5, 5), ge::Vector3d(1, 0, 0));
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(near(w.normal(), {0, 0, 1}));
    EXPECT_NEAR(w.signedDistanceTo({0, 0, 0}), 0.0, kTol);
    EXPECT_EQ(candidates.size(), 3u); // chooses on a copy
    std::vector<const DbObject*> before;
    for (CurvePosition p : ps) before.push_back(p->m_Object);
    projectCurvesToWorkPlane(objects, candidates, w, out);
    EXPECT_EQ(out.positions(), ps);
    for (std::size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(ps[i]->m_Object, before[i]); // nothing projected
    const ge::Point3d s = startOf(ps[0]->m_Object), e = endOf(ps[0]->m_Object);
    transformCurvesToXY(out, w);
    EXPECT_TRUE(near(startOf(ps[0]->m_Object), s));
    EXPECT_TRUE(near(endOf(ps[0]->m_Object), e));
}

TEST_F(PlanesTest, ASingleLineGivesNoWorkPlane)
{
    CurveList candidates = listOf({line({0, 0, 0}, {1, 1, 0})});
    ge::Plane w(ge::Point3d(5, 5, 5), ge::Vector3d(1, 0, 0));
    EXPECT_FALSE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(near(w.pointOnPlane(), {5, 5, 5}));
}

TEST_F(PlanesTest, ALineCrossingTwoParallelOnesIsProjectedOntoTheirPlane)
{
    const CurvePosition l1 = line({0, 0, 0}, {10, 0, 0}), l2 = line({0, 10, 0}, {10, 10, 0}),
                        l3 = line({5, -5, -3}, {5, 15, 3});
    CurveList candidates = listOf({l1, l2, l3}), out;
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(near(w.normal(), {0, 0, 1}));
    const DbObject* crossing = l3->m_Object;
    projectCurvesToWorkPlane(objects, candidates, w, out);
    EXPECT_EQ(out.positions(), (std::vector<CurvePosition>{l1, l2, l3}));
    EXPECT_NE(l3->m_Object, crossing); // the record holds the projection now
    EXPECT_TRUE(near(startOf(l3->m_Object), {5, -5, 0}));
    EXPECT_TRUE(near(endOf(l3->m_Object), {5, 15, 0}));
    EXPECT_TRUE(hasDebugLine(L"\n--Output ObjectList2 size: 1"));
}

TEST_F(PlanesTest, AnArcFacingDownIsTurnedUpAndKeepsItsPoints)
{
    auto* arc = new Arc({0, 0, 0}, {0, 0, -1}, 1.0, 0.0, kPi / 2);
    const CurvePosition a = add(arc);
    // Seen from below the object x axis is -X: the arc runs from (-1, 0) to (0, 1) through 3/4 pi.
    const double r2 = std::sqrt(0.5);
    ASSERT_TRUE(near(startOf(arc), {-1, 0, 0}));
    ASSERT_TRUE(near(endOf(arc), {0, 1, 0}));
    ASSERT_TRUE(near(midOf(arc), {-r2, r2, 0}));
    CurveList candidates = listOf({a}), out;
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(near(w.normal(), {0, 0, -1}));
    projectCurvesToWorkPlane(objects, candidates, w, out);
    EXPECT_TRUE(near(w.normal(), {0, 0, 1})); // the work plane faces up
    EXPECT_EQ(a->m_Object, arc);
    EXPECT_TRUE(near(arc->normal(), {0, 0, 1}));
    EXPECT_NEAR(arc->startAngle(), kPi / 2, kTol);
    EXPECT_NEAR(arc->endAngle(), kPi, kTol);
    EXPECT_TRUE(near(startOf(arc), {0, 1, 0}));
    EXPECT_TRUE(near(endOf(arc), {-1, 0, 0}));
    EXPECT_TRUE(near(midOf(arc), {-r2, r2, 0}));
}

TEST_F(PlanesTest, NormalsAlignedByClass)
{
    Line l({0, 0, 0}, {1, 0, 0});
    l.setNormal({0, 0, -1});
    Circle c({0, 0, 0}, {0, 0, -1}, 1.0);
    Ellipse e({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0.5);
    // An arc across angle 0: from 3/2 pi to 1/2 pi about -Z, i.e. world angles -pi/2 .. pi/2 reversed.
    Arc arc({0, 0, 0}, {0, 0, -1}, 2.0, 1.5 * kPi, 0.5 * kPi);
    const ge::Point3d s = [&] { ge::Point3d p; arc.getStartPoint(p); return p; }();
    const ge::Point3d en = [&] { ge::Point3d p; arc.getEndPoint(p); return p; }();
    for (DbObject* o : std::vector<DbObject*>{&l, &c, &e, &arc}) EXPECT_EQ(alignCurveNormal(o, {0, 0, 1}), ResultOk);
    EXPECT_TRUE(near(l.normal(), {0, 0, 1}));
    EXPECT_TRUE(near(c.normal(), {0, 0, 1}));
    EXPECT_TRUE(near(e.normal(), {0, 0, -1})); // other classes are left alone
    EXPECT_TRUE(near(arc.normal(), {0, 0, 1}));
    // (2 pi - 1/2 pi) + pi - 2 pi = 1/2 pi; (2 pi - 3/2 pi) + pi = 3/2 pi.
    EXPECT_NEAR(arc.startAngle(), 0.5 * kPi, kTol);
    EXPECT_NEAR(arc.endAngle(), 1.5 * kPi, kTol);
    ge::Point3d p;
    arc.getStartPoint(p);
    EXPECT_TRUE(near(p, en));
    arc.getEndPoint(p);
    EXPECT_TRUE(near(p, s));
    // Already codirectional within the tolerance: unchanged.
    Line tilted({0, 0, 0}, {1, 0, 0});
    const ge::Vector3d almost = ge::Vector3d(0, 0.0005, 1).normal();
    tilted.setNormal(almost);
    alignCurveNormal(&tilted, {0, 0, 1});
    EXPECT_TRUE(near(tilted.normal(), almost));
}

TEST_F(PlanesTest, TenCurvesBelowAndThreeAboveAreProjectedDown)
{
    std::vector<CurvePosition> low, high;
    for (int i = 0; i < 10; ++i) low.push_back(circle({3.0 * i, 0, 0}));
    for (int i = 0; i < 3; ++i) high.push_back(circle({3.0 * i, 5, 5}));
    std::vector<CurvePosition> all = low;
    all.insert(all.end(), high.begin(), high.end());
    CurveList candidates = listOf(all), out;
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_NEAR(w.signedDistanceTo({0, 0, 0}), 0.0, kTol);
    projectCurvesToWorkPlane(objects, candidates, w, out);
    EXPECT_EQ(out.positions(), all);
    for (int i = 0; i < 3; ++i) {
        const auto* c = Circle::cast(high[i]->m_Object);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(near(c->center(), {3.0 * i, 5, 0}));
        EXPECT_NEAR(c->radius(), 1.0, kTol);
    }
}

// The same case in a tilted plane, ending in the world XY plane: every curve
// lands at z = 0 where its place in the plane's own coordinates says.
TEST_F(PlanesTest, TenAndThreeInATiltedPlaneEndAtZeroInPlaneCoordinates)
{
    const ge::Vector3d n = ge::Vector3d(1, -2, 2).normal();
    const ge::Plane q(ge::Point3d(3, 1, -2), n);
    ge::Point3d o;
    ge::Vector3d x, y;
    q.getCoordSystem(o, x, y);
    std::vector<CurvePosition> all;
    std::vector<ge::Point3d> inPlane; // (u, v) of each centre in q's system
    for (int i = 0; i < 13; ++i) {
        const double u = 3.0 * i, v = i < 10 ? 0.0 : 4.0;
        const double lift = i < 10 ? 0.0 : 5.0;
        all.push_back(circle(o + x * u + y * v + n * lift, n, 1.0));
        inPlane.push_back({u, v, 0});
    }
    CurveList candidates = listOf(all), out;
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(w.isCoplanarTo(q, m_PlaneTol));
    projectCurvesToWorkPlane(objects, candidates, w, out);
    ASSERT_EQ(out.positions(), all);
    transformCurvesToXY(out, w);
    // w is the first circle's plane: its origin the first centre, its axes q's (same normal).
    EXPECT_TRUE(near(w.pointOnPlane(), o));
    for (int i = 0; i < 13; ++i) {
        const auto* c = Circle::cast(all[i]->m_Object);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_NEAR(c->center().z, 0.0, 1e-9) << i;
        EXPECT_TRUE(near(c->normal(), {0, 0, 1}, 1e-9)) << i;
        EXPECT_NEAR(c->radius(), 1.0, 1e-9) << i;
        EXPECT_TRUE(near(c->center(), inPlane[i], 1e-9)) << i;
    }
}

TEST_F(PlanesTest, OfTwoPlanesWithFiveCurvesEachTheLaterIsTheWorkPlane)
{
    std::vector<CurvePosition> ps;
    for (int i = 0; i < 5; ++i) ps.push_back(circle({3.0 * i, 0, 0}));
    for (int i = 0; i < 5; ++i) ps.push_back(circle({3.0 * i, 0, 7}));
    CurveList candidates = listOf(ps);
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_NEAR(w.signedDistanceTo({0, 0, 7}), 0.0, kTol);
}

TEST_F(PlanesTest, CurvesTheHostCannotProjectLeaveTheRun)
{
    // An edge-on circle and a vertical line both project to nothing on the XY plane.
    const CurvePosition a = circle({0, 0, 0}), b = circle({5, 0, 0});
    const CurvePosition edgeOn = circle({9, 0, 3}, {1, 0, 0}, 2.0);
    const CurvePosition vertical = line({20, 0, 0}, {20, 0, 5});
    // Off the plane of the vertical line and its start, so that it is grouped alone.
    const CurvePosition tilted = circle({30, 5, 3}, ge::Vector3d(0, 1, 1).normal(), 1.0);
    const DbObject* edgeOnCircle = edgeOn->m_Object;
    CurveList candidates = listOf({a, b, edgeOn, vertical, tilted}), out;
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(candidates, w));
    EXPECT_TRUE(near(w.normal(), {0, 0, 1}));
    {
        ScopedFailures f;
        projectCurvesToWorkPlane(objects, candidates, w, out);
    }
    // The tilted circle seen from above is an ellipse with radii 1 and cos 45 deg.
    ASSERT_EQ(out.positions(), (std::vector<CurvePosition>{a, b, tilted}));
    const auto* ellipse = Ellipse::cast(tilted->m_Object);
    ASSERT_NE(ellipse, nullptr);
    EXPECT_TRUE(near(ellipse->center(), {30, 5, 0}));
    EXPECT_NEAR(ellipse->majorRadius(), 1.0, 1e-9);
    EXPECT_NEAR(ellipse->minorRadius(), std::sqrt(0.5), 1e-9);
    EXPECT_EQ(edgeOn->m_Object, edgeOnCircle); // its record stays as it was
    EXPECT_EQ(objects.size(), 5u);
    EXPECT_TRUE(hasDebugLine(L"\ngetOrthoProjectedCurve Error: (" + std::to_wstring(eDegenerateGeometry) + L")"));

    // Refused by the host for any reason: the same.
    const CurvePosition c = circle({0, 0, 0}), d = circle({0, 0, 4}, {0, 1, 0});
    CurveList more = listOf({c, d}), out2;
    ge::Plane w2;
    ScopedFailures f;
    f.fail(op::kProjection);
    projectCurvesToWorkPlane(objects, more, w2, out2);
    EXPECT_EQ(out2.positions(), (std::vector<CurvePosition>{c}));
}

// ---------------------------------------------------------------- many planes

// Lines on 30 tilted planes, shuffled, in a list long enough to be searched
// through its box tree: each plane gives exactly its own lines, in list order.
TEST_F(PlanesTest, ManyPlanesGiveTheSameGroupsAsAWalk)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    struct Placed {
        CurvePosition position;
        int plane;
        ge::Point3d a, b;
    };
    std::vector<ge::Plane> planes;
    std::vector<Placed> placed;
    for (int k = 0; k < 30; ++k) {
        const ge::Vector3d n = ge::Vector3d(u(rng), u(rng), 50.0 + std::fabs(u(rng))).normal();
        const ge::Plane plane(ge::Point3d(u(rng), u(rng), u(rng)), n);
        planes.push_back(plane);
        ge::Point3d o;
        ge::Vector3d x, y;
        plane.getCoordSystem(o, x, y);
        const int lines = 3 + k % 9; // different sizes: the largest plane is known
        for (int i = 0; i < lines; ++i) {
            const ge::Point3d a = o + x * u(rng) + y * u(rng), b = o + x * u(rng) + y * u(rng);
            placed.push_back(Placed{line(a, b), k, a, b});
        }
    }
    std::shuffle(placed.begin(), placed.end(), rng);
    CurveList list;
    for (const Placed& p : placed) list.push_back(p.position);
    ASSERT_GE(list.size(), CurveList::kIndexedSize);

    // Expected from the construction: a line belongs to every plane that holds both its ends.
    for (std::size_t k = 0; k < planes.size(); ++k) {
        std::vector<CurvePosition> expected;
        for (const Placed& p : placed)
            if (planes[k].isOn(p.a, m_PlaneTol) && planes[k].isOn(p.b, m_PlaneTol)) expected.push_back(p.position);
        CurveList copy(list), group;
        moveCurvesOnPlane(copy, group, planes[k]);
        EXPECT_EQ(group.positions(), expected) << "plane " << k;
        EXPECT_EQ(copy.size() + group.size(), list.size());
    }

    // Planes 8, 17 and 26 hold 11 lines each, the most: the one found last wins.
    int lastBiggest = -1;
    std::vector<bool> seen(planes.size(), false);
    for (const Placed& p : placed) {
        if (seen[p.plane]) continue;
        seen[p.plane] = true;
        if (p.plane % 9 == 8) lastBiggest = p.plane;
    }
    ge::Plane w;
    ASSERT_TRUE(chooseWorkPlane(list, w));
    EXPECT_TRUE(w.isCoplanarTo(planes[lastBiggest], m_PlaneTol));

    // Every line ends in the output once: its own plane's ones as they are.
    CurveList out;
    projectCurvesToWorkPlane(objects, list, w, out);
    EXPECT_EQ(out.size(), placed.size());
    for (const CurveList::Entry& e : out) {
        EXPECT_TRUE(w.isOn(startOf(e.position->m_Object), m_PlaneTol));
        EXPECT_TRUE(w.isOn(endOf(e.position->m_Object), m_PlaneTol));
    }
}

// ---------------------------------------------------------------- one plane with strays

// Drawings whose curves nearly all lie in one plane, in lists long enough
// for the box tree: the work plane is that plane, its curves come first in
// list order and untouched, the strays follow group by group (projected),
// the non-planar spline leaves; expected from the construction.
TEST_F(PlanesTest, OnePlaneWithStraysGivesTheGroupsOfItsConstruction)
{
    struct Case {
        const char* name;
        ge::Plane plane;     // the drawing's plane
        bool strayFirst;     // a stray leads the list
        bool strays;         // two lines on a parallel plane, one leaving the plane, a non-planar spline
        bool notEntityFirst; // an object that is no entity leads the list
    };
    const ge::Plane tilted(ge::Point3d(1, -2, 3), ge::Vector3d(0.2, -0.3, 1.0).normal());
    const std::vector<Case> cases = {
        {"world plane only", ge::Plane::kXYPlane, false, false, false},
        {"tilted plane only", tilted, false, false, false},
        {"world plane, strays last", ge::Plane::kXYPlane, false, true, false},
        {"tilted plane, strays last", tilted, false, true, false},
        {"world plane, a stray first", ge::Plane::kXYPlane, true, true, false},
        {"world plane, no entity first", ge::Plane::kXYPlane, false, true, true},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 20.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t warnedBefore = warnings().size();
        ge::Point3d o;
        ge::Vector3d x, y;
        c.plane.getCoordSystem(o, x, y);
        const ge::Vector3d n = c.plane.normal();
        const auto at = [&](double a, double b, double h = 0.0) { return o + x * a + y * b + n * h; };

        std::vector<CurvePosition> inPlane, strays, order;
        if (c.notEntityFirst) order.push_back(add(new LayerTableRecord()));
        CurvePosition strayLead;
        if (c.strayFirst) {
            strayLead = line(at(1, 1, 3), at(4, 2, 3));
            order.push_back(strayLead);
        }
        for (int i = 0; i < 90; ++i) {
            inPlane.push_back(line(at(u(rng), u(rng)), at(u(rng), u(rng))));
            order.push_back(inPlane.back());
        }
        inPlane.push_back(add(new Circle(at(5, 5), n, 1.5)));
        inPlane.push_back(add(new Arc(at(8, 2), n, 2.0, 0.5, 2.5)));
        order.insert(order.end(), inPlane.end() - 2, inPlane.end());
        CurvePosition spline;
        if (c.strays) {
            strays.push_back(line(at(0, 0, 3), at(5, 1, 3)));
            strays.push_back(line(at(2, 4, 3), at(6, 7, 3)));
            strays.push_back(line(at(1, 1, 0), at(3, 3, 2))); // leaves the plane: a group of its own
            spline = add(new Spline(3, {at(0, 0), at(1, 0), at(1, 1), at(1, 1, 1)}, {0, 0, 0, 0, 1, 1, 1, 1}));
            order.insert(order.end(), strays.begin(), strays.end());
            order.push_back(spline);
        }
        std::vector<CurvePosition> expected;
        if (c.notEntityFirst) expected.push_back(order.front()); // its points sit at the origin, on the plane
        expected.insert(expected.end(), inPlane.begin(), inPlane.end());
        // The stray that leads goes alone: no partner spans a plane with it that holds the partner.
        if (c.strayFirst) expected.push_back(strayLead);
        expected.insert(expected.end(), strays.begin(), strays.end());

        CurveList candidates = listOf(order), out;
        ASSERT_GE(candidates.size(), CurveList::kIndexedSize);
        std::vector<const DbObject*> before;
        for (CurvePosition p : inPlane) before.push_back(p->m_Object);
        ge::Plane w;
        ASSERT_TRUE(chooseWorkPlane(candidates, w));
        EXPECT_TRUE(w.isCoplanarTo(c.plane, m_PlaneTol));
        EXPECT_EQ(candidates.positions(), order); // the choice takes nothing out
        projectCurvesToWorkPlane(objects, candidates, w, out);
        EXPECT_TRUE(candidates.empty());
        EXPECT_EQ(out.positions(), expected);
        for (std::size_t i = 0; i < inPlane.size(); ++i) EXPECT_EQ(inPlane[i]->m_Object, before[i]);
        for (const CurveList::Entry& e : out) {
            if (!Curve::cast(e.position->m_Object)) continue;
            EXPECT_TRUE(w.isOn(startOf(e.position->m_Object), m_PlaneTol));
            EXPECT_TRUE(w.isOn(endOf(e.position->m_Object), m_PlaneTol));
        }
        // The object that is no entity was asked for its plane once.
        const std::vector<std::wstring> expectedWarnings =
            c.notEntityFirst ? std::vector<std::wstring>{L"PointerObject error #1111"} : std::vector<std::wstring>{};
        const std::vector<std::wstring> all = warnings();
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(warnedBefore), all.end()),
                  expectedWarnings);
    }
}

// A list asked again and again answers each plane alike, the first query
// (a walk) and the later ones (the box tree), also after the list changed.
TEST_F(PlanesTest, RepeatedPlaneQueriesAnswerAlike)
{
    std::vector<CurvePosition> low, high;
    for (int i = 0; i < 70; ++i) low.push_back(line({double(i), 0, 0}, {double(i), 1, 0}));
    for (int i = 0; i < 70; ++i) high.push_back(line({double(i), 0, 2}, {double(i) + 0.5, 1, 2}));
    std::vector<CurvePosition> all = low;
    all.insert(all.end(), high.begin(), high.end());
    CurveList list = listOf(all);
    const ge::Plane lowPlane, highPlane(ge::Point3d(0, 0, 2), ge::Vector3d::kZAxis);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<CurvePosition> l, h;
        for (CurveList::iterator it : list.entriesOnPlane(lowPlane, m_PlaneTol, list.end())) l.push_back(it->position);
        for (CurveList::iterator it : list.entriesOnPlane(highPlane, m_PlaneTol, list.begin()))
            h.push_back(it->position);
        EXPECT_EQ(l, low);
        EXPECT_EQ(h, high);
        if (round == 1) {
            // A change drops what was learnt: the next query walks again.
            list.push_back(low.front());
            low.push_back(low.front());
        }
    }
    // Moved with its tree, the list answers alike; the one it left is empty.
    CurveList moved(std::move(list));
    EXPECT_TRUE(list.empty());
    CurveList assigned = listOf({low.front()});
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    for (int round = 0; round < 2; ++round) {
        std::vector<CurvePosition> h;
        for (CurveList::iterator it : assigned.entriesOnPlane(highPlane, m_PlaneTol, assigned.end()))
            h.push_back(it->position);
        EXPECT_EQ(h, high);
    }
    list = std::move(assigned);
    EXPECT_FALSE(list.restOnPlane(lowPlane, m_PlaneTol));
    CurveList lows = listOf(low);
    EXPECT_TRUE(lows.restOnPlane(lowPlane, m_PlaneTol));
    EXPECT_FALSE(lows.restOnPlane(ge::Plane(ge::Point3d(0, 0, 0), ge::Vector3d(0, 0, 0)), m_PlaneTol));
}

// ---------------------------------------------------------------- transforms

TEST_F(PlanesTest, TransformsToAndFromTheWorldPlane)
{
    const ge::Plane plane(ge::Point3d(1, 2, 3), ge::Vector3d(0, -1, 1));
    ge::Point3d o;
    ge::Vector3d x, y;
    plane.getCoordSystem(o, x, y);
    const ge::Point3d a = o + x * 2.0 + y * 1.0, b = o + x * -1.0 + y * 4.0;
    auto* l = new Line(a, b);
    const CurvePosition p = add(l);
    CurveList list = listOf({p});
    EXPECT_EQ(transformCurvesToXY(list, plane), ResultOk);
    EXPECT_TRUE(near(l->startPoint(), {2, 1, 0}));
    EXPECT_TRUE(near(l->endPoint(), {-1, 4, 0}));
    m_OutputPlane = plane;
    EXPECT_EQ(transformFromXY(l), ResultOk);
    EXPECT_TRUE(near(l->startPoint(), a));
    EXPECT_TRUE(near(l->endPoint(), b));

    LayerTableRecord notAnEntity;
    EXPECT_EQ(transformToXY(&notAnEntity, plane), ResultFailed);
    EXPECT_EQ(warnings(), (std::vector<std::wstring>{L"Error 402-50"}));
    ScopedFailures f;
    f.fail(op::kTransform);
    EXPECT_EQ(transformToXY(l, plane), ResultFailed);
    EXPECT_TRUE(hasDebugLine(L"\nTransform Error"));
    EXPECT_TRUE(near(l->startPoint(), a));
    f.throwOn(op::kTransform);
    EXPECT_EQ(transformFromXY(l), ResultOk);
    EXPECT_EQ(warnings().back(), L"Error #886-07");
}

// ---------------------------------------------------------------- cancel

TEST_F(PlanesTest, CancelStopsTheChoiceAndTheProjection)
{
    CurveList list = listOf({circle({0, 0, 0}), circle({0, 0, 1}), circle({0, 0, 2})});
    m_AbortFlag = 1;
    ge::Plane w(ge::Point3d(1, 1, 1), ge::Vector3d(1, 0, 0));
    try {
        chooseWorkPlane(list, w);
        ADD_FAILURE() << "no AbortCode";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    EXPECT_TRUE(near(w.pointOnPlane(), {1, 1, 1}));
    EXPECT_EQ(list.size(), 3u);

    // Raised while the first other group is projected: no further group is taken.
    m_AbortFlag = 0;
    CurveList out;
    ge::Plane xy;
    ScopedFailures f;
    f.act(op::kProjection, 1, [] { m_AbortFlag = 1; });
    try {
        projectCurvesToWorkPlane(objects, list, xy, out);
        ADD_FAILURE() << "no AbortCode";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    EXPECT_EQ(list.size(), 1u); // the third circle's group was never taken
    EXPECT_EQ(failureCallCount(op::kProjection), 1);
}

} // namespace
