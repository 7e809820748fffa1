/*
 * Exercises wipeouts, hatches, carried opaque entities and polyline explosion directly on objects
 * in memory, checking the geometry they hand back and the status codes of refused calls. The cases
 * build an entity on the stack, give it good or bad data and read it back. Failures that the input
 * alone would not cause are injected through ScopedFailures, and a Database appears only where
 * defaults or a dictionary are needed.
 */
#include "host/Entities.h"

#include "host/Curves.h"
#include "host/Dictionary.h"
#include "host/Failures.h"

#include "ge/Matrix3d.h"

#include <gtest/gtest.h>

using namespace host;

TEST(Entities, WipeoutBoundaryWithTheOutputOrientationIsInWorldXY)
{
    Wipeout w;
    // With this half-unit origin and a second axis pointing down, boundary numbers come back
    // unchanged as world coordinates: (4, 3) reads as (4, 3, 0).
    ASSERT_EQ(w.setOrientation({-0.5, 0.5, 0}, {1, 0, 0}, {0, -1, 0}), eOk);
    ASSERT_EQ(w.setClipBoundary(Wipeout::kPoly, {{0, 0}, {4, 0}, {4, 3}, {0, 0}}), eOk);
    const auto pts = w.boundaryWorld();
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[1], ge::Point3d(4, 0, 0));
    EXPECT_EQ(pts[2], ge::Point3d(4, 3, 0));
    w.transformBy(ge::Matrix3d::translation({0, 0, 7}));
    EXPECT_EQ(w.boundaryWorld()[2], ge::Point3d(4, 3, 7));
}

TEST(Entities, WipeoutRefusals)
{
    Wipeout w;
    // The third point repeats the first, so only two distinct corners remain and the boundary is
    // refused.
    EXPECT_EQ(w.setClipBoundary(Wipeout::kPoly, {{0, 0}, {1, 0}, {0, 0}}), eInvalidInput);
    ScopedFailures f;
    f.fail(op::kClipBoundary);
    EXPECT_EQ(w.setClipBoundary(Wipeout::kPoly, {{0, 0}, {1, 0}, {1, 1}}), eFailed);
    // A failed call leaves the boundary type unset.
    EXPECT_EQ(w.clipBoundaryType(), Wipeout::kInvalid);
    Database db;
    f.fail(op::kWipeoutImageDef);
    EXPECT_EQ(Wipeout::createImageDefinition(&db), eFailed);
    // With 99 as second argument the next two calls succeed, whereas the one-argument form made
    // the very next call fail.
    f.fail(op::kWipeoutImageDef, 99);
    EXPECT_EQ(Wipeout::createImageDefinition(&db), eOk);
    EXPECT_EQ(Wipeout::createImageDefinition(&db), eOk); // once is enough
    const auto* nod = Dictionary::cast(db.objectAt(db.namedObjectsDictionaryId()));
    ObjectId vars;
    ASSERT_EQ(nod->getAt(L"ACAD_WIPEOUT_VARS", vars), eOk);
    EXPECT_TRUE(WipeoutVariables::cast(db.objectAt(vars)));
}

TEST(Entities, HatchLoopsAndEvaluation)
{
    Hatch h;
    EXPECT_EQ(h.evaluateHatch(), eInvalidInput);
    EXPECT_TRUE(h.isSolidFill());
    EXPECT_EQ(h.appendLoop(Hatch::kExternal, {{0, 0}, {1, 0}}, {0.0}), eInvalidInput);
    ASSERT_EQ(h.appendLoop(Hatch::kExternal, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {0, 0.5, 0, 0}), eOk);
    // appendLoop adds the polyline flag itself; the caller passed only kExternal.
    EXPECT_EQ(h.loops()[0].type, Hatch::kExternal | Hatch::kPolyline);
    EXPECT_EQ(h.evaluateHatch(), eOk);
}

TEST(Entities, CarriedEntitiesExplodeOnlyAsProgrammed)
{
    OpaqueEntity region(L"AcDbRegion");
    EXPECT_EQ(region.className(), L"AcDbRegion");
    EXPECT_TRUE(region.isKindOf(Entity::desc()));
    EntityList pieces;
    EXPECT_EQ(region.explode(pieces), eNotApplicable);
    EntityList program;
    program.push_back(std::make_unique<Line>(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0)));
    program.push_back(std::make_unique<Arc>(ge::Point3d(0, 0, 0), 1.0, 0.0, 1.0));
    region.setExplodeResult(program);
    ASSERT_EQ(region.explode(pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(Arc::cast(pieces[1].get()));
    // A clone explodes alike, and moving it moves its pieces.
    auto copy = region.clone();
    ASSERT_EQ(copy->transformBy(ge::Matrix3d::translation({5, 0, 0})), eOk);
    // Emptied so that index 0 can only be the copy's line, not the one from the original.
    pieces.clear();
    ASSERT_EQ(copy->explode(pieces), eOk);
    EXPECT_EQ(Line::cast(pieces[0].get())->startPoint(), ge::Point3d(5, 0, 0));
    // Two separate objects built with the same class name share one class descriptor.
    EXPECT_EQ(OpaqueEntity(L"AcDbRegion").isA(), region.isA());
}

TEST(Entities, ExplodeKeepsColourAndLayer)
{
    Database db;
    Polyline p;
    p.setDatabaseDefaults(&db);
    p.setColor(Color::fromRGB(10, 20, 30));
    p.addVertexAt(0, {0, 0});
    p.addVertexAt(1, {1, 0});
    EntityList pieces;
    ASSERT_EQ(p.explode(pieces), eOk);
    EXPECT_EQ(pieces[0]->color(), Color::fromRGB(10, 20, 30));
    EXPECT_EQ(pieces[0]->layerId(), db.clayer());
    // Exploded pieces belong to no block yet, though they already carry the layer.
    EXPECT_TRUE(pieces[0]->blockId().isNull());
}
