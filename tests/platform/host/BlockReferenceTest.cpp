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
