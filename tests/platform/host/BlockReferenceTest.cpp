#include "host/BlockReference.h"

#include "host/Curves.h"
#include "host/Dxf.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

#include "ge/Matrix3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace host;
using std::numbers::pi;

namespace {

struct Drawing {
    Database db;
    ObjectId block;

    // A block "B" based at (1, 0, 0) with a circle at (1, 0) radius 1 and an arc about (3, 0).
    Drawing()
    {
        ObjectPtr<BlockTable> table(db.blockTableId(), OpenMode::kForWrite);
        auto* rec = new BlockTableRecord();
        rec->setName(L"B");
        rec->setOrigin({1, 0, 0});
        table->add(rec, block);
        ObjectId id;
        auto* circle = new Circle({1, 0, 0}, {0, 0, 1}, 1.0);
        rec->appendEntity(circle, id);
        circle->close();
        auto* arc = new Arc({3, 0, 0}, 1.0, 0.0, pi / 2);
        rec->appendEntity(arc, id);
        arc->close();
        rec->close();
    }

    ObjectId insert(const ge::Point3d& at, const ge::Scale3d& s, double rotation = 0.0)
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        auto* ref = new BlockReference(at, block);
        ref->setScaleFactors(s);
        ref->setRotation(rotation);
        ObjectId id;
        ms->appendEntity(ref, id);
        ref->close();
        return id;
    }
};

} // namespace

TEST(BlockReference, TransformTakesBlockPointsToTheWorld)
{
    Drawing d;
    ObjectPtr<BlockReference> ref(d.insert({10, 20, 0}, ge::Scale3d(2, 3, 1), pi / 2), OpenMode::kForRead);
    const ge::Matrix3d m = ref->blockTransform();
    // Block point (2, 1): relative to the base (1, 0) it is (1, 1); scaled (2, 3); turned 90 degrees (-3, 2).
    const ge::Point3d p = m * ge::Point3d(2, 1, 0);
    EXPECT_NEAR(p.x, 7.0, 1e-12);
    EXPECT_NEAR(p.y, 22.0, 1e-12);
    EXPECT_FALSE(ref->scaleFactors().isProportional());
}

TEST(BlockReference, NonUniformExplodeTurnsCirclesAndArcsIntoEllipses)
{
    Drawing d;
    ObjectPtr<BlockReference> ref(d.insert({0, 0, 0}, ge::Scale3d(2, 1, 1)), OpenMode::kForRead);
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    auto* circle = Ellipse::cast(pieces[0].get());
    auto* arc = Ellipse::cast(pieces[1].get());
    ASSERT_TRUE(circle && arc);
    EXPECT_NEAR(circle->majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(circle->radiusRatio(), 0.5, 1e-12);
    EXPECT_NEAR(circle->center().x, 0.0, 1e-12);
    // The arc about block (3, 0) from 0 to 90 degrees: ends at world (6, 0) and (4, 1).
    ge::Point3d s, e;
    arc->getStartPoint(s);
    arc->getEndPoint(e);
    EXPECT_NEAR(s.x, 6.0, 1e-12);
    EXPECT_NEAR(s.y, 0.0, 1e-12);
    EXPECT_NEAR(e.x, 4.0, 1e-12);
    EXPECT_NEAR(e.y, 1.0, 1e-12);
}

TEST(BlockReference, MirroredExplodeGivesArcsWithDownwardNormal)
{
    Drawing d;
    ObjectPtr<BlockReference> ref(d.insert({0, 0, 0}, ge::Scale3d(-1, 1, 1)), OpenMode::kForRead);
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    auto* arc = Arc::cast(pieces[1].get());
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->normal().z, -1.0, 1e-12);
    ge::Point3d s, e;
    arc->getStartPoint(s);
    arc->getEndPoint(e);
    // Block (4, 0) and (3, 1), relative to the base (1, 0): (3, 0), (2, 1), mirrored (-3, 0), (-2, 1).
    EXPECT_NEAR(s.x, -3.0, 1e-12);
    EXPECT_NEAR(e.x, -2.0, 1e-12);
    EXPECT_NEAR(e.y, 1.0, 1e-12);
}

TEST(BlockReference, ExplodeIntoTheOwnerBlockAndItsFailure)
{
    Drawing d;
    const ObjectId id = d.insert({5, 0, 0}, ge::Scale3d(1));
    {
        ObjectPtr<BlockReference> ref(id, OpenMode::kForRead);
        ASSERT_EQ(ref->explodeToOwnerSpace(), eOk);
    }
    ObjectPtr<BlockTableRecord> ms(d.db.modelSpaceId(), OpenMode::kForRead);
    const auto ids = ms->entityIds();
    ASSERT_EQ(ids.size(), 3u);
    ObjectPtr<Circle> c(ids[1], OpenMode::kForRead);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->center().x, 5.0, 1e-12);
    EXPECT_EQ(c->blockId(), d.db.modelSpaceId());
    ScopedFailures f;
    f.fail(op::kExplode);
    ObjectPtr<BlockReference> ref(id, OpenMode::kForRead);
    EXPECT_EQ(ref->explodeToOwnerSpace(), eFailed);
    EntityList pieces;
    EXPECT_EQ(ref->explode(pieces), eFailed);
    EXPECT_EQ(ms->entityIds().size(), 3u);
}

TEST(BlockReference, MinsertIsItsOwnClassAndIsNotTakenApart)
{
    MInsertBlock m;
    EXPECT_TRUE(m.isKindOf(BlockReference::desc()));
    EXPECT_NE(m.isA(), BlockReference::desc());
    EntityList pieces;
    EXPECT_EQ(m.explode(pieces), eNotApplicable);
}

// The fixture drawing made by tests/data/make_host_fixtures.py.
TEST(BlockReference, FixtureReferencesExplodeWhereTheDrawingShowsThem)
{
    std::string error;
    auto db = loadDxf(KESTRAVA_TEST_DATA "/host_r2000_blocks.dxf", error);
    ASSERT_TRUE(db) << error;
    ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForRead);
    std::vector<const BlockReference*> refs;
    for (ObjectId id : ms->entityIds())
        if (auto* r = BlockReference::cast(db->objectAt(id))) refs.push_back(r);
    ASSERT_EQ(refs.size(), 5u);
    // B2 at (100, 0): B1 at (10, 0) inside it (B1 based at (1, 0)) and a line.
    EntityList pieces;
    ASSERT_EQ(refs[0]->explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    auto* nested = BlockReference::cast(pieces[0].get());
    ASSERT_TRUE(nested);
    EXPECT_NEAR(nested->position().x, 110.0, 1e-12);
    EntityList inner;
    ASSERT_EQ(nested->explode(inner), eOk);
    auto* circle = Circle::cast(inner[0].get());
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->center().x, 110.0, 1e-12); // block (1, 0) is the base point
    // Non-uniform (2, 1) at (0, 50): the circle becomes an ellipse of radii 2 and 1.
    pieces.clear();
    ASSERT_EQ(refs[1]->explode(pieces), eOk);
    auto* e = Ellipse::cast(pieces[0].get());
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(e->minorRadius(), 1.0, 1e-12);
    EXPECT_NEAR(e->center().y, 50.0, 1e-12);
    // Mirrored at (0, 80): the arc's normal points down.
    pieces.clear();
    ASSERT_EQ(refs[2]->explode(pieces), eOk);
    auto* arc = Arc::cast(pieces[1].get());
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->normal().z, -1.0, 1e-12);
    EXPECT_TRUE(MInsertBlock::cast(refs[3]));
    // The external reference.
    ObjectPtr<BlockTableRecord> xref(refs[4]->blockTableRecord(), OpenMode::kForRead);
    EXPECT_TRUE(xref->isFromExternalReference());
    EXPECT_EQ(xref->entityIds().size(), 1u);
}

namespace {

// A drawing with blocks built from a list of entities each; references are
// placed in model space.
struct Blocks {
    Database db;

    ObjectId block(const wchar_t* name, std::vector<Entity*> entities, const ge::Point3d& base = {0, 0, 0})
    {
        ObjectPtr<BlockTable> table(db.blockTableId(), OpenMode::kForWrite);
        auto* rec = new BlockTableRecord();
        rec->setName(name);
        rec->setOrigin(base);
        ObjectId id;
        table->add(rec, id);
        for (Entity* e : entities) {
            ObjectId eid;
            rec->appendEntity(e, eid);
            e->close();
        }
        rec->close();
        return id;
    }

    BlockReference* ref(ObjectId block, const ge::Point3d& at, const ge::Scale3d& s, double rotation = 0.0)
    {
        auto* r = new BlockReference(at, block);
        r->setScaleFactors(s);
        r->setRotation(rotation);
        return r;
    }

    ObjectId place(BlockReference* r)
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        ObjectId id;
        ms->appendEntity(r, id);
        r->close();
        return id;
    }
};

void expectPoint(const ge::Point3d& p, const ge::Point3d& q, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

ge::Point3d startOf(const Curve& c)
{
    ge::Point3d p;
    EXPECT_EQ(c.getStartPoint(p), eOk);
    return p;
}

ge::Point3d endOf(const Curve& c)
{
    ge::Point3d p;
    EXPECT_EQ(c.getEndPoint(p), eOk);
    return p;
}

ge::Point3d midOf(const Curve& c)
{
    double lo, hi;
    c.getStartParam(lo);
    c.getEndParam(hi);
    ge::Point3d p;
    EXPECT_EQ(c.getPointAtParam(0.5 * (lo + hi), p), eOk);
    return p;
}

} // namespace

// A reference turned by 45 degrees inside a block that is scaled 2:1: the
// nested reference cannot carry that matrix, so it is taken apart, and its
// circle and arc become an ellipse and an elliptical arc.
TEST(BlockReference, NestedTurnedReferenceUnderNonUniformScale)
{
    Blocks b;
    const ObjectId inner =
        b.block(L"I", {new Circle({1, 0, 0}, {0, 0, 1}, 1.0), new Arc({0, 0, 0}, 1.0, 0.0, pi / 2)});
    const ObjectId outer = b.block(L"O", {b.ref(inner, {5, 0, 0}, ge::Scale3d(1), pi / 4)});
    ObjectPtr<BlockReference> ref(b.place(b.ref(outer, {0, 0, 0}, ge::Scale3d(2, 1, 1))), OpenMode::kForRead);
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    const double r = std::sqrt(0.5);
    // Inner point (x, y) goes to (2 (5 + r (x - y)), r (x + y)).
    auto world = [&](double x, double y) { return ge::Point3d(2 * (5 + r * (x - y)), r * (x + y), 0); };
    auto* circle = Ellipse::cast(pieces[0].get());
    ASSERT_TRUE(circle);
    expectPoint(circle->center(), world(1, 0));
    EXPECT_NEAR(circle->majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(circle->minorRadius(), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(circle->majorAxis().x), 2.0, 1e-12);
    EXPECT_TRUE(circle->isClosed());
    for (double t = 0; t < 2 * pi; t += 0.7) {
        ge::Point3d q;
        ASSERT_EQ(circle->getPointAtParam(t, q), eOk);
        // On the ellipse ((x - cx) / 2)^2 + (y - cy)^2 = 1.
        const ge::Point3d c = world(1, 0);
        EXPECT_NEAR((q.x - c.x) * (q.x - c.x) / 4 + (q.y - c.y) * (q.y - c.y), 1.0, 1e-12);
    }
    auto* arc = Ellipse::cast(pieces[1].get());
    ASSERT_TRUE(arc);
    expectPoint(startOf(*arc), world(1, 0));
    expectPoint(endOf(*arc), world(0, 1));
    expectPoint(midOf(*arc), world(r, r));
}

// An arc whose extrusion is -Z, in a mirrored block: the mirror turns it
// back into an arc about +Z on the same points.
TEST(BlockReference, MirroredBlockTurnsADownwardArcUp)
{
    Blocks b;
    // Normal -Z: object x axis -X, y axis +Y; 0..90 degrees runs from (-1, 0) to (0, 1).
    const ObjectId blk = b.block(L"M", {new Arc({0, 0, 0}, {0, 0, -1}, 1.0, 0.0, pi / 2)});
    ObjectPtr<BlockReference> ref(b.place(b.ref(blk, {10, 0, 0}, ge::Scale3d(-1, 1, 1))), OpenMode::kForRead);
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 1u);
    auto* arc = Arc::cast(pieces[0].get());
    ASSERT_TRUE(arc);
    expectPoint(ge::Point3d::kOrigin + arc->normal(), {0, 0, 1});
    expectPoint(startOf(*arc), {11, 0, 0});
    expectPoint(endOf(*arc), {10, 1, 0});
    expectPoint(midOf(*arc), {10 + std::sqrt(0.5), std::sqrt(0.5), 0});
    EXPECT_NEAR(arc->radius(), 1.0, 1e-12);
}

// A bulged polyline in a block scaled 2:1 explodes into a line and the
// elliptical arc its bulge becomes.
TEST(BlockReference, BulgedPolylineUnderNonUniformScale)
{
    Blocks b;
    auto* pl = new Polyline();
    pl->addVertexAt(0, {0, 0}, 1.0); // half circle about (1, 0), counter-clockwise: through (1, -1)
    pl->addVertexAt(1, {2, 0});
    pl->addVertexAt(2, {2, 3});
    const ObjectId blk = b.block(L"P", {pl});
    ObjectPtr<BlockReference> ref(b.place(b.ref(blk, {0, 0, 0}, ge::Scale3d(2, 1, 1))), OpenMode::kForRead);
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    auto* half = Ellipse::cast(pieces[0].get());
    ASSERT_TRUE(half);
    expectPoint(half->center(), {2, 0, 0});
    EXPECT_NEAR(half->majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(half->radiusRatio(), 0.5, 1e-12);
    expectPoint(startOf(*half), {0, 0, 0});
    expectPoint(endOf(*half), {4, 0, 0});
    expectPoint(midOf(*half), {2, -1, 0});
    auto* line = Line::cast(pieces[1].get());
    ASSERT_TRUE(line);
    expectPoint(line->startPoint(), {4, 0, 0});
    expectPoint(line->endPoint(), {4, 3, 0});
}

// An INSERT with extrusion -Z and a rotation, as a drawing file holds it:
// position and rotation in the object system of the extrusion.
TEST(BlockReference, InsertPositionAndRotationAreInTheObjectSystem)
{
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\n20\n8\n0\n2\nK\n70\n0\n10\n0\n20\n0\n30\n0\n3\nK\n"
        "0\nLINE\n5\n21\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDBLK\n5\n22\n8\n0\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n5\n30\n8\n0\n2\nK\n10\n1\n20\n2\n30\n3\n50\n30\n"
        "210\n0\n220\n0\n230\n-1\n0\nENDSEC\n0\nEOF\n";
    std::string error;
    auto db = loadDxfFromString(text, "insert.dxf", error);
    ASSERT_TRUE(db) << error;
    ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForRead);
    ObjectPtr<BlockReference> ref(ms->entityIds().at(0), OpenMode::kForRead);
    ASSERT_TRUE(ref);
    // Object axes of -Z: x = -X, y = +Y, z = -Z. OCS (1, 2, 3) is world (-1, 2, -3).
    expectPoint(ref->position(), {-1, 2, -3});
    EntityList pieces;
    ASSERT_EQ(ref->explode(pieces), eOk);
    auto* line = Line::cast(pieces.at(0).get());
    ASSERT_TRUE(line);
    expectPoint(line->startPoint(), {-1, 2, -3});
    // Block (1, 0) turned 30 degrees in the object system: (cos 30, sin 30) -> world (-cos 30, 0.5, 0).
    expectPoint(line->endPoint(), {-1 - std::cos(pi / 6), 2.5, -3});
}

// A reference scaled alike in x and y but not in z (as drawings often hold
// it: only x and y set) moves its block's plane as a similarity: circles,
// arcs and bulged polylines stay what they are, sized by the x scale; a
// scale that differs in x and y still makes ellipses.
TEST(BlockReference, ScaleAlikeInXAndYKeepsCirclesArcsAndBulges)
{
    struct Row {
        const char* name;
        ge::Scale3d scale;
        bool alike;
    };
    const Row rows[] = {{"x y z alike", ge::Scale3d(1.5, 1.5, 1.5), true},
                        {"z apart", ge::Scale3d(1.5, 1.5, 1.0), true},
                        {"z apart, mirrored", ge::Scale3d(-1.5, 1.5, 4.0), true},
                        {"x and y apart", ge::Scale3d(1.5, 1.0, 1.0), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Blocks b;
        auto* pl = new Polyline();
        pl->addVertexAt(0, {0, 0}, 1.0); // half circle about (1, 0) through (1, -1)
        pl->addVertexAt(1, {2, 0});
        pl->setConstantWidth(0.2);
        const ObjectId blk =
            b.block(L"C", {new Circle({1, 0, 0}, {0, 0, 1}, 1.0), new Arc({3, 0, 0}, 1.0, 0.0, pi / 2), pl});
        ObjectPtr<BlockReference> ref(b.place(b.ref(blk, {10, 0, 0}, row.scale, pi / 6)), OpenMode::kForRead);
        const ge::Matrix3d m = ref->blockTransform();
        EntityList pieces;
        ASSERT_EQ(ref->explode(pieces), eOk);
        ASSERT_EQ(pieces.size(), 3u);
        const double s = std::fabs(row.scale.sx);
        if (!row.alike) {
            EXPECT_TRUE(Ellipse::cast(pieces[0].get()));
            EXPECT_TRUE(Ellipse::cast(pieces[1].get()));
            EXPECT_TRUE(Ellipse::cast(pieces[2].get()));
            continue;
        }
        auto* circle = Circle::cast(pieces[0].get());
        ASSERT_TRUE(circle);
        EXPECT_NEAR(circle->radius(), s, 1e-12);
        expectPoint(circle->center(), m * ge::Point3d(1, 0, 0));
        auto* arc = Arc::cast(pieces[1].get());
        ASSERT_TRUE(arc);
        EXPECT_NEAR(arc->radius(), s, 1e-12);
        expectPoint(startOf(*arc), m * ge::Point3d(4, 0, 0));
        expectPoint(endOf(*arc), m * ge::Point3d(3, 1, 0));
        auto* half = Polyline::cast(pieces[2].get());
        ASSERT_TRUE(half);
        double bulge = 0.0;
        ASSERT_EQ(half->getBulgeAt(0, bulge), eOk);
        EXPECT_NEAR(std::fabs(bulge), 1.0, 1e-12);
        EXPECT_NEAR(half->constantWidth(), 0.2 * s, 1e-12);
        expectPoint(midOf(*half), m * ge::Point3d(1, -1, 0));
    }
}
