/*
 * Runs the collection stage on small drawings and checks what it brings out. A test adds entities
 * to model space or to blocks and makes some of them the pick-first selection; collectObjects then
 * fills m_Objects with records, ordered by source id, that pair an entity with the id of the
 * drawing object it came from. Block references are taken apart in a temporary block, which has to
 * be empty again afterwards. m_StageFlag tells whether something was collected, and m_AbortFlag
 * cancels the run; both are shared, so the fixture sets them before each test.
 */
#include "pipeline/Collection.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"

#include "PipelineTestSupport.h"

#include "host/BlockReference.h"
#include "host/Dxf.h"
#include "host/Editor.h"
#include "host/Entities.h"
#include "host/Names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace host;

namespace {

constexpr double kTol = 1e-9;

bool near(const ge::Point3d& a, const ge::Point3d& b) { return a.distanceTo(b) <= kTol; }

// What one collected record shows: its class, the source id and a few points.
struct Seen {
    std::wstring cls;
    ObjectId source;
    // True for an object that belongs to the drawing itself; collected records are expected to be
    // copies outside it.
    bool resident = false;
    std::vector<ge::Point3d> points; // start and end (curves), centre (circles)
};

// Reduces the records to plain values in the set's own order, so that the tests can compare them
// by index.
std::vector<Seen> describe(const SourceRecordSet& objects)
{
    std::vector<Seen> out;
    for (const SourceRecord& r : objects) {
        Seen s{r.m_Object->className(), r.m_SourceId, isResident(r.m_Object), {}};
        // Circles are handled first, so that they show their centre and not a start and end point.
        if (const auto* c = Circle::cast(r.m_Object)) s.points.push_back(c->center());
        else if (const auto* curve = Curve::cast(r.m_Object)) {
            ge::Point3d a, b;
            curve->getStartPoint(a);
            curve->getEndPoint(b);
            s.points = {a, b};
        }
        out.push_back(s);
    }
    return out;
}

class CollectionTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        editor().reset();
        m_AbortFlag = 0;
        // Neither 0 nor 1, the two values the tests expect, so a stage that never sets the flag is
        // noticed.
        m_StageFlag = -1;
    }
    void TearDown() override
    {
        editor().reset();
        // A cancel raised by one test must not reach the next.
        m_AbortFlag = 0;
        PipelineTest::TearDown();
    }
    ObjectId ms() const { return db.modelSpaceId(); }
    ObjectId line(ObjectId block, ge::Point3d a, ge::Point3d b) { return append(block, new Line(a, b)); }
    // Places a block at a point. A negative x factor mirrors it, and unequal factors make the
    // reference non-proportional.
    ObjectId insert(ObjectId owner, ObjectId block, ge::Point3d at, ge::Scale3d scale = ge::Scale3d())
    {
        auto* ref = new BlockReference(at, block);
        ref->setScaleFactors(scale);
        return append(owner, ref);
    }
    // Runs the stage on the given pick-first selection.
    std::unique_ptr<CDivData> collect(const std::vector<ObjectId>& selection)
    {
        // The stage takes its input from the editor, so the selection has to be in place before
        // collectObjects.
        editor().setPickFirst(selection);
        // The work object is handed to the caller, because the tests go on reading its records
        // after the run.
        auto d = std::make_unique<CDivData>();
        EXPECT_EQ(d->collectObjects(), ResultOk);
        return d;
    }
    int liveTempEntities() const
    {
        const auto* rec = BlockTableRecord::cast(db.objectAt(m_TempBlockId));
        // Without a temporary block record the result is -1, so a missing record is not taken for
        // an empty one.
        return rec ? static_cast<int>(rec->entityIds(true).size()) : -1;
    }
};

// ---------------------------------------------------------------- classification

TEST_F(CollectionTest, ClassificationByExactClass)
{
    CDivData d; // enters the exploded class names
    struct Case {
        const char* what;
        std::function<std::unique_ptr<DbObject>()> make;
        int expected;
    };
    // Built-in classes match by exact name, so AcDbREGION is not a region, while the named classes
    // match whatever the case of their letters. Block references, array inserts and points give
    // ClassifyNone here; for block references the stage has its own path.
    const std::vector<Case> cases = {
        {"line", [] { return std::make_unique<Line>(); }, ClassifyKeep},
        {"arc", [] { return std::make_unique<Arc>(); }, ClassifyKeep},
        {"circle", [] { return std::make_unique<Circle>(); }, ClassifyKeep},
        {"ellipse", [] { return std::make_unique<Ellipse>(); }, ClassifyKeep},
        {"lwpolyline", [] { return std::make_unique<Polyline>(); }, ClassifyExplode},
        {"2d polyline", [] { return std::make_unique<Polyline2d>(); }, ClassifyExplode},
        {"3d polyline", [] { return std::make_unique<Polyline3d>(); }, ClassifyExplode},
        {"spline", [] { return std::make_unique<Spline>(); }, ClassifyExplode},
        {"region", [] { return std::make_unique<OpaqueEntity>(L"AcDbRegion"); }, ClassifyExplode},
        {"mline", [] { return std::make_unique<OpaqueEntity>(L"AcDbMline"); }, ClassifyExplode},
        {"table", [] { return std::make_unique<OpaqueEntity>(L"AcDbTable"); }, ClassifyExplode},
        {"mpolygon", [] { return std::make_unique<OpaqueEntity>(L"AcDbMPolygon"); }, ClassifyExplode},
        {"named class, other case", [] { return std::make_unique<OpaqueEntity>(L"AECCDBFEATURELINE"); },
         ClassifyExplode},
        {"zombie", [] { return std::make_unique<OpaqueEntity>(L"AcDbZombieEntity"); }, ClassifyExplode},
        {"region, other case", [] { return std::make_unique<OpaqueEntity>(L"AcDbREGION"); }, ClassifyNone},
        {"text", [] { return std::make_unique<OpaqueEntity>(L"AcDbText"); }, ClassifyNone},
        {"point", [] { return std::make_unique<PointEntity>(); }, ClassifyNone},
        {"hatch", [] { return std::make_unique<Hatch>(); }, ClassifyNone},
        {"block reference", [] { return std::make_unique<BlockReference>(); }, ClassifyNone},
        {"array insert", [] { return std::make_unique<MInsertBlock>(); }, ClassifyNone},
        {"not an entity", [] { return std::make_unique<LayerTableRecord>(); }, ClassifyNone},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<DbObject> o = c.make();
        EXPECT_EQ(classifyEntity(o.get()), c.expected) << c.what;
    }
    EXPECT_EQ(classifyEntity(nullptr), ClassifyNone);
}

// The pieces form a queue. The polyline is taken first and its two lines go to the back, the
// circle is kept, the text is dropped, and then the lines follow. The circle therefore comes out
// before the lines, although the polyline was ahead of it.
TEST_F(CollectionTest, ExplodedPiecesAreClassifiedInTurnFirstInFirstOut)
{
    CDivData d;
    // A region that explodes into a polyline and a circle; the polyline in turn into two lines.
    auto* pl = new Polyline();
    pl->addVertexAt(0, {0, 0});
    pl->addVertexAt(1, {4, 0});
    pl->addVertexAt(2, {4, 3});
    EntityList pieces;
    pieces.push_back(std::unique_ptr<Entity>(pl));
    pieces.push_back(std::make_unique<Circle>(ge::Point3d(9, 9, 0), ge::Vector3d::kZAxis, 2.0));
    pieces.push_back(std::make_unique<OpaqueEntity>(L"AcDbText"));
    auto region = std::make_unique<OpaqueEntity>(L"AcDbRegion");
    region->setExplodeResult(pieces);

    CollectedList out;
    // After release() nothing in the test frees the region, so the call takes it over.
    EXPECT_EQ(filterAndExplode(region.release(), out), ResultOk);
    ASSERT_EQ(out.size(), 3u);
    auto it = out.begin();
    ASSERT_NE(Circle::cast(*it), nullptr);
    EXPECT_TRUE(near(Circle::cast(*it)->center(), {9, 9, 0}));
    const auto* l1 = Line::cast(*++it);
    const auto* l2 = Line::cast(*++it);
    ASSERT_TRUE(l1 && l2);
    EXPECT_TRUE(near(l1->startPoint(), {0, 0, 0}) && near(l1->endPoint(), {4, 0, 0}));
    EXPECT_TRUE(near(l2->startPoint(), {4, 0, 0}) && near(l2->endPoint(), {4, 3, 0}));
    // Pieces of an exploded object stay outside the drawing.
    for (const DbObject* o : out) EXPECT_FALSE(isResident(o));
}

// An object of the drawing may be passed in as well. It is then only borrowed: a kept one is
// listed as it is, an unsuitable one is left out, and neither is erased.
TEST_F(CollectionTest, ResidentObjectsAreNeverDeletedOrChanged)
{
    CDivData d;
    const ObjectId visible = line(ms(), {0, 0, 0}, {1, 0, 0});
    auto* hidden = new Line({0, 1, 0}, {1, 1, 0});
    hidden->setVisibility(Visibility::kInvisible);
    const ObjectId hiddenId = append(ms(), hidden);
    const ObjectId text = append(ms(), new OpaqueEntity(L"AcDbText"));
    {
        // The object stays open until the block ends, so the borrowed pointer in out can be
        // compared while it is valid.
        ObjectPtr<DbObject> o(visible, OpenMode::kForRead);
        CollectedList out;
        filterAndExplode(o.get(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(*out.begin(), o.get()); // the drawing's own line, borrowed
    }
    // One is left out for being invisible, the other for its class.
    for (ObjectId id : {hiddenId, text}) {
        ObjectPtr<DbObject> o(id, OpenMode::kForRead);
        CollectedList out;
        filterAndExplode(o.get(), out);
        EXPECT_TRUE(out.empty());
    }
    for (ObjectId id : {visible, hiddenId, text}) EXPECT_FALSE(isErased(id));
    {
        ObjectPtr<DbObject> o(visible, OpenMode::kForRead);
        CollectedList out;
        // Unlike filterAndExplode, this gives a copy, which no longer depends on the drawing's
        // line.
        cloneResidentEntities(o.get(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_FALSE(isResident(*out.begin()));
        EXPECT_TRUE(near(Line::cast(*out.begin())->endPoint(), {1, 0, 0}));
    }
}

TEST_F(CollectionTest, ARefusedExplodeDropsTheObjectAThrowingOneLeaksNothing)
{
    CDivData d;
    // The new polyline belongs to no drawing and the test does not delete it, so filterAndExplode
    // has to free it both when the explode is refused and when it throws.
    const auto makePolyline = [] {
        auto* pl = new Polyline();
        pl->addVertexAt(0, {0, 0});
        pl->addVertexAt(1, {1, 0});
        return pl;
    };
    {
        // Each injected failure has its own block, so that the refused explode does not mix with
        // the throwing one.
        ScopedFailures f;
        f.fail(op::kExplode);
        CollectedList out;
        filterAndExplode(makePolyline(), out);
        EXPECT_TRUE(out.empty());
    }
    {
        ScopedFailures f;
        f.throwOn(op::kExplode);
        CollectedList out;
        // The exception passes through to the caller, with nothing left in the list.
        EXPECT_THROW(filterAndExplode(makePolyline(), out), InjectedFailure);
        EXPECT_TRUE(out.empty());
    }
}

// ---------------------------------------------------------------- the stage

TEST_F(CollectionTest, TextAndPointsOnlyCollectNothing)
{
    const ObjectId text = append(ms(), new OpaqueEntity(L"AcDbText"));
    const ObjectId point = append(ms(), new PointEntity({1, 2, 0}));
    const auto d = collect({text, point});
    EXPECT_TRUE(d->m_Objects.empty());
    // Zero means that the stage ran and found nothing to work with.
    EXPECT_EQ(m_StageFlag.load(), 0);
    // The owner block is recorded even when no object is collected.
    EXPECT_EQ(d->m_OwnerBlockId, ms());
    EXPECT_EQ(editor().openSetCount(), 0u); // the selection was freed
}

TEST_F(CollectionTest, ABulgedPolylineGivesItsPiecesAndStaysUntouched)
{
    auto* pl = new Polyline();
    pl->addVertexAt(0, {0, 0});
    // A bulge is the tangent of a quarter of the arc's angle: 1.0 means 4 x 45 = 180 degrees, and
    // the positive sign means counter-clockwise. It belongs to the segment that starts at this
    // vertex.
    pl->addVertexAt(1, {10, 0}, 1.0); // a half circle from (10, 0) to (10, 10), counter-clockwise
    pl->addVertexAt(2, {10, 10});
    pl->addVertexAt(3, {0, 10});
    const ObjectId id = append(ms(), pl);
    const auto d = collect({id});
    EXPECT_EQ(m_StageFlag.load(), 1);
    const std::vector<Seen> seen = describe(d->m_Objects);
    // Four vertices of an open polyline make three segments.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].cls, L"AcDbLine");
    EXPECT_EQ(seen[1].cls, L"AcDbArc");
    EXPECT_EQ(seen[2].cls, L"AcDbLine");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.source, id);
        EXPECT_FALSE(s.resident);
    }
    EXPECT_TRUE(near(seen[0].points[0], {0, 0, 0}) && near(seen[0].points[1], {10, 0, 0}));
    EXPECT_TRUE(near(seen[2].points[0], {10, 10, 0}) && near(seen[2].points[1], {0, 10, 0}));
    // Bulge 1 is a half circle on the chord: centre (10, 5), radius 5, through (15, 5).
    const SourceRecord& arcRecord = *std::next(d->m_Objects.begin());
    const auto* arc = Arc::cast(arcRecord.m_Object);
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(near(arc->center(), {10, 5, 0}));
    EXPECT_NEAR(arc->radius(), 5.0, kTol);
    // Both half circles on this chord share the centre (10, 5) and the radius 5, so only a point
    // on the arc tells them apart. The middle of the parameter range must be (15, 5); an arc
    // bulging the other way would give (5, 5).
    double s = 0, e = 0;
    arc->getStartParam(s);
    arc->getEndParam(e);
    ge::Point3d mid;
    arc->getPointAtParam((s + e) / 2, mid);
    EXPECT_TRUE(near(mid, {15, 5, 0}));
    // The drawing's polyline is as it was.
    const auto* kept = Polyline::cast(db.objectAt(id));
    // The pieces come from a copy or a separate result, so the source must still have its four
    // vertices and its bulge.
    EXPECT_FALSE(kept->isErased());
    EXPECT_EQ(kept->numVerts(), 4u);
    double bulge = 0;
    kept->getBulgeAt(1, bulge);
    EXPECT_EQ(bulge, 1.0);
}

TEST_F(CollectionTest, AnInvisibleLineIsNotCollected)
{
    auto* hidden = new Line({0, 0, 0}, {5, 0, 0});
    hidden->setVisibility(Visibility::kInvisible);
    const ObjectId id = append(ms(), hidden);
    const auto d = collect({id});
    EXPECT_TRUE(d->m_Objects.empty());
    EXPECT_EQ(m_StageFlag.load(), 0);
    const auto* l = Line::cast(db.objectAt(id));
    EXPECT_FALSE(l->isErased());
    // The line must not have been made visible along the way either.
    EXPECT_EQ(l->visibility(), Visibility::kInvisible);
}

// The kept classes, visible and not, mixed with an exploded polyline: each
// visible one gives one copy outside the drawing with its own source id and
// layer, the invisible ones nothing, and the drawing's objects stay as they were.
TEST_F(CollectionTest, KeptCurvesAreCopiedOnceWithTheirSourceIds)
{
    struct Case {
        const char* name;
        std::function<Entity*()> make;
        std::wstring cls;
        // The first point shows that the right geometry was copied, as the class alone would not.
        ge::Point3d first; // start point (curves), centre (circles)
    };
    // The arc of radius 2 starts at angle 0 and so at (2, 0); the ellipse starts at the end of its
    // major axis, (3, 0).
    const std::vector<Case> cases = {
        {"line", [] { return new Line({1, 2, 0}, {4, 6, 0}); }, L"AcDbLine", {1, 2, 0}},
        {"arc", [] { return new Arc({0, 0, 0}, 2.0, 0.0, 1.5); }, L"AcDbArc", {2, 0, 0}},
        {"circle", [] { return new Circle({3, 3, 0}, ge::Vector3d::kZAxis, 1.0); }, L"AcDbCircle", {3, 3, 0}},
        {"ellipse", [] { return new Ellipse({0, 0, 0}, ge::Vector3d::kZAxis, {3, 0, 0}, 0.5, 0.0, 1.0); },
         L"AcDbEllipse", {3, 0, 0}},
    };
    // A layer made for this test, so that a copy that fell back to another layer would be noticed.
    ObjectId layer;
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* rec = new LayerTableRecord();
        rec->setName(L"Kept");
        ASSERT_EQ(table->add(rec, layer), eOk);
        rec->close();
    }
    std::vector<ObjectId> selection, visible;
    for (const Case& c : cases) {
        Entity* shown = c.make();
        shown->setLayer(layer);
        visible.push_back(append(ms(), shown));
        // A hidden twin with the same geometry: if it were collected too, the record count would
        // be too high.
        Entity* hidden = c.make();
        hidden->setVisibility(Visibility::kInvisible);
        selection.push_back(visible.back());
        selection.push_back(append(ms(), hidden));
    }
    auto* pl = new Polyline();
    pl->addVertexAt(0, {0, 0});
    pl->addVertexAt(1, {2, 0});
    pl->addVertexAt(2, {2, 2});
    const ObjectId polyline = append(ms(), pl);
    // The polyline was appended last and so has the highest id, which puts its pieces after the
    // kept curves.
    selection.push_back(polyline);
    const auto d = collect(selection);
    const std::vector<Seen> seen = describe(d->m_Objects);
    // Four kept curves and two polyline pieces make six records; the four hidden twins add none.
    ASSERT_EQ(seen.size(), cases.size() + 2);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(seen[k].cls, cases[k].cls);
        // Records are ordered by source id, and the visible curves got their ids in the order of
        // the cases, so index k fits both lists.
        EXPECT_EQ(seen[k].source, visible[k]);
        EXPECT_FALSE(seen[k].resident);
        ASSERT_FALSE(seen[k].points.empty());
        EXPECT_TRUE(near(seen[k].points[0], cases[k].first));
    }
    // The polyline's two pieces, in order, after the kept ones.
    EXPECT_EQ(seen[cases.size()].source, polyline);
    EXPECT_EQ(seen[cases.size() + 1].source, polyline);
    EXPECT_TRUE(near(seen[cases.size()].points[0], {0, 0, 0}));
    EXPECT_TRUE(near(seen[cases.size() + 1].points[0], {2, 0, 0}));
    for (const SourceRecord& r : d->m_Objects) {
        // The polyline was not put on the test layer and its pieces are not one-to-one copies, so
        // the two checks below do not apply to it.
        if (r.m_SourceId == polyline) continue;
        EXPECT_EQ(static_cast<const Entity*>(r.m_Object)->layerId(), layer);
        EXPECT_NE(r.m_Object, db.objectAt(r.m_SourceId)); // a copy, not the drawing's own
    }
    for (ObjectId id : selection) EXPECT_FALSE(isErased(id));
    EXPECT_EQ(m_StageFlag.load(), 1);
}

TEST_F(CollectionTest, AMirroredReferenceNestingAReferenceAndACircle)
{
    const ObjectId inner = addBlock(L"INNER");
    // In OUTER this line runs from (0, 1) to (1, 1), and after the mirroring from (10, 21) to (9,
    // 21). The circle at (2, 0) moves to (8, 20) and keeps its radius.
    line(inner, {0, 0, 0}, {1, 0, 0});
    const ObjectId outer = addBlock(L"OUTER");
    append(outer, new Circle({2, 0, 0}, ge::Vector3d::kZAxis, 0.5));
    insert(outer, inner, {0, 1, 0});
    // Mirrored in x: a block point (x, y) shows at (10 - x, 20 + y).
    const ObjectId ref = insert(ms(), outer, {10, 20, 0}, ge::Scale3d(-1, 1, 1));
    // Taken before the run, to show afterwards that the collection really added objects to the
    // database on its way.
    const std::size_t before = db.objectCount();
    const auto d = collect({ref});
    EXPECT_EQ(m_StageFlag.load(), 1);
    std::vector<Seen> seen = describe(d->m_Objects);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cls, L"AcDbCircle");
    EXPECT_TRUE(near(seen[0].points[0], {8, 20, 0}));
    EXPECT_NEAR(Circle::cast(d->m_Objects.begin()->m_Object)->radius(), 0.5, kTol);
    EXPECT_EQ(seen[1].cls, L"AcDbLine");
    // The line's direction is left open; its two ends have to be right in either order.
    const bool forward = near(seen[1].points[0], {10, 21, 0}) && near(seen[1].points[1], {9, 21, 0});
    const bool backward = near(seen[1].points[0], {9, 21, 0}) && near(seen[1].points[1], {10, 21, 0});
    EXPECT_TRUE(forward || backward);
    for (const Seen& s : seen) {
        // Content from the nested block carries the id of the selected reference too, not that of
        // the reference inside OUTER.
        EXPECT_EQ(s.source, ref);
        EXPECT_FALSE(s.resident);
    }
    EXPECT_TRUE(isTempBlockEmpty());
    EXPECT_EQ(liveTempEntities(), 0);
    EXPECT_GT(db.objectCount(), before); // clones went through the temporary block
    EXPECT_FALSE(isErased(ref));
}

TEST_F(CollectionTest, ExternalReferences)
{
    const ObjectId xref = addBlock(L"XREF");
    ObjectId content;
    {
        ObjectPtr<BlockTableRecord> rec(xref, OpenMode::kForWrite);
        // Marks the block as an external reference, which the stage handles differently from an
        // ordinary block.
        rec->setIsFromExternalReference(true);
    }
    content = line(xref, {1, 0, 0}, {2, 0, 0});
    const ObjectId nestedBlock = addBlock(L"NESTED");
    line(nestedBlock, {0, 0, 0}, {0, 1, 0});
    const ObjectId nestedRef = insert(xref, nestedBlock, {5, 0, 0});
    {
        // The y factor differs from the others, and an external reference with unequal factors is
        // skipped as a whole.
        const ObjectId skewed = insert(ms(), xref, {0, 0, 0}, ge::Scale3d(1, 2, 1));
        const auto d = collect({skewed});
        EXPECT_TRUE(d->m_Objects.empty());
        EXPECT_EQ(m_StageFlag.load(), 0);
    }
    // Proportional: each content entity is moved by the reference's transform
    // and recorded with its own id; the nested reference goes through the temporary block.
    const ObjectId scaled = insert(ms(), xref, {100, 0, 0}, ge::Scale3d(2, 2, 2));
    const auto d = collect({scaled});
    const std::vector<Seen> seen = describe(d->m_Objects);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].source, content);
    // The block points x = 1 and x = 2 become 100 + 2 x 1 = 102 and 100 + 2 x 2 = 104.
    EXPECT_TRUE(near(seen[0].points[0], {102, 0, 0}) && near(seen[0].points[1], {104, 0, 0}));
    EXPECT_EQ(seen[1].source, nestedRef);
    // The nested reference at x = 5 lands at 100 + 2 x 5 = 110, and its line of length 1 becomes 2
    // long, so both transforms are applied.
    EXPECT_TRUE(near(seen[1].points[0], {110, 0, 0}) && near(seen[1].points[1], {110, 2, 0}));
    EXPECT_TRUE(isTempBlockEmpty());
}

// Splines are classified for exploding, but one that cannot be exploded is collected as a copy of
// itself and not lost. A polyline whose explode is refused is dropped instead.
TEST_F(CollectionTest, AnUnexplodableSplineIsKept)
{
    // Degree 2 with three control points needs 3 + 2 + 1 = 6 knots. The repeated end knots make
    // the curve end exactly at the last control point, (2, 0).
    const ObjectId id = append(ms(), new Spline(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 0, 1, 1, 1}));
    const auto d = collect({id});
    const std::vector<Seen> seen = describe(d->m_Objects);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cls, L"AcDbSpline");
    EXPECT_EQ(seen[0].source, id);
    EXPECT_FALSE(seen[0].resident);
    EXPECT_TRUE(near(seen[0].points[1], {2, 0, 0}));
    EXPECT_EQ(m_StageFlag.load(), 1);
}

TEST_F(CollectionTest, AnArrayInsertIsNotTakenApart)
{
    const ObjectId block = addBlock(L"B");
    line(block, {0, 0, 0}, {1, 0, 0});
    auto* array = new MInsertBlock();
    array->setBlockTableRecord(block);
    // Taken apart, this would give six copies of the line; the stage collects none of them.
    array->setArray(3, 2, 5.0, 5.0);
    const ObjectId id = append(ms(), array);
    const auto d = collect({id});
    EXPECT_TRUE(d->m_Objects.empty());
    EXPECT_EQ(m_StageFlag.load(), 0);
}

TEST_F(CollectionTest, SelfReferencingBlocksEndAndContributeNothing)
{
    // S places itself; A and B place each other; C places S (the cycle lies below it).
    const ObjectId s = addBlock(L"S");
    line(s, {0, 0, 0}, {1, 0, 0});
    insert(s, s, {3, 0, 0});
    const ObjectId a = addBlock(L"A");
    const ObjectId b = addBlock(L"B");
    line(a, {0, 0, 0}, {1, 0, 0});
    insert(a, b, {0, 3, 0});
    line(b, {0, 0, 0}, {2, 0, 0});
    insert(b, a, {0, 5, 0});
    const ObjectId c = addBlock(L"C");
    line(c, {0, 0, 0}, {1, 1, 0});
    insert(c, s, {7, 0, 0});
    // The check looks at the whole tree below a block: S contains itself directly, A through B,
    // and C only contains S. Exploding such a reference round after round would produce new
    // references without end.
    EXPECT_TRUE(blockRefersToItself(s));
    EXPECT_TRUE(blockRefersToItself(a));
    EXPECT_TRUE(blockRefersToItself(c));

    const ObjectId plain = addBlock(L"P");
    line(plain, {0, 0, 0}, {1, 0, 0});
    const ObjectId twice = addBlock(L"TWICE"); // the same block placed twice is no cycle
    insert(twice, plain, {0, 0, 0});
    insert(twice, plain, {0, 2, 0});
    EXPECT_FALSE(blockRefersToItself(twice));

    const std::vector<ObjectId> refs = {insert(ms(), s, {0, 0, 0}), insert(ms(), a, {0, 0, 0}),
                                        insert(ms(), c, {0, 0, 0}), insert(ms(), twice, {0, 0, 0})};
    const auto d = collect(refs);
    const std::vector<Seen> seen = describe(d->m_Objects);
    // The ordinary lines in S, A, B and C do not come out either, because a reference to a block
    // with a cycle at or below it contributes nothing.
    ASSERT_EQ(seen.size(), 2u); // only the two lines of TWICE
    for (const Seen& x : seen) EXPECT_EQ(x.source, refs[3]);
    EXPECT_TRUE(isTempBlockEmpty());
}

// When the database refuses a step, the explode has to stop and keep what it has, and
// collectObjects still returns ResultOk in the four cases.
TEST_F(CollectionTest, RefusedErasesAndLocksEndTheExplode)
{
    const ObjectId inner = addBlock(L"INNER");
    line(inner, {0, 0, 0}, {1, 0, 0});
    const ObjectId outer = addBlock(L"OUTER");
    line(outer, {0, 5, 0}, {1, 5, 0});
    insert(outer, inner, {0, 0, 0});
    const ObjectId ref = insert(ms(), outer, {0, 0, 0});
    {
        // Every erase refused: the first round copies out what it exploded and erases nothing.
        ScopedFailures f;
        f.fail(op::kErase);
        editor().setPickFirst({ref});
        CDivData d;
        EXPECT_EQ(d.collectObjects(), ResultOk);
        const std::vector<Seen> seen = describe(d.m_Objects);
        // Just the line of OUTER. The nested reference would need a second round, which does not
        // take place when nothing can be erased.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(near(seen[0].points[0], {0, 5, 0}));
        host::clearFailures(); // lets the work object erase its record
    }
    {
        // The reference's erase alone refused: it is not exploded a second time.
        ScopedFailures f;
        editor().setPickFirst({ref});
        CDivData d;
        // Erases of one run: clearing an empty record erases nothing, so the first is the reference's.
        f.fail(op::kErase, 1);
        EXPECT_EQ(d.collectObjects(), ResultOk);
        const std::vector<Seen> seen = describe(d.m_Objects);
        // The line of OUTER and the line of INNER, once each. Exploding the selected reference
        // again would have doubled them.
        ASSERT_EQ(seen.size(), 2u);
        host::clearFailures();
    }
    {
        ScopedFailures f;
        editor().setPickFirst({ref});
        CDivData d;
        // Without the document lock nothing is exploded, so the reference gives no records.
        f.fail(op::kDocLock);
        EXPECT_EQ(d.collectObjects(), ResultOk);
        EXPECT_TRUE(d.m_Objects.empty());
        EXPECT_EQ(m_StageFlag.load(), 0);
        host::clearFailures();
    }
    {
        ScopedFailures f;
        editor().setPickFirst({ref});
        CDivData d;
        // A refused deep clone leaves nothing to explode and ends the same way, with an empty set.
        f.fail(op::kDeepClone);
        EXPECT_EQ(d.collectObjects(), ResultOk);
        EXPECT_TRUE(d.m_Objects.empty());
        host::clearFailures();
    }
}

TEST_F(CollectionTest, EveryKindKeepsItsSourceId)
{
    const ObjectId block = addBlock(L"B");
    line(block, {0, 0, 0}, {1, 0, 0});
    const ObjectId ref = insert(ms(), block, {0, 7, 0});
    const ObjectId l = line(ms(), {0, 1, 0}, {1, 1, 0});
    const ObjectId circle = append(ms(), new Circle({3, 3, 0}, ge::Vector3d::kZAxis, 1.0));
    // Written in small letters, as the named classes are found regardless of case.
    auto* named = new OpaqueEntity(L"aeccdblotline");
    EntityList pieces;
    pieces.push_back(std::make_unique<Line>(ge::Point3d(0, 9, 0), ge::Point3d(1, 9, 0)));
    named->setExplodeResult(pieces);
    const ObjectId namedId = append(ms(), named);
    // Four objects that go through the stage differently: a block reference, two directly kept
    // curves and an object exploded by its class name.
    const auto d = collect({ref, l, circle, namedId});
    EXPECT_EQ(d->m_OwnerBlockId, ms());
    // m_Objects is ordered by source id: ref < l < circle < named, equal ids in insertion order.
    const std::vector<Seen> seen = describe(d->m_Objects);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].source, ref);
    // The block's line starts at its origin, so it shows at the insertion point (0, 7).
    EXPECT_TRUE(near(seen[0].points[0], {0, 7, 0}));
    EXPECT_EQ(seen[1].source, l);
    EXPECT_EQ(seen[2].source, circle);
    EXPECT_EQ(seen[3].source, namedId);
    EXPECT_TRUE(near(seen[3].points[0], {0, 9, 0}));
    for (const Seen& s : seen) EXPECT_FALSE(s.resident);
    EXPECT_EQ(m_StageFlag.load(), 1);
}

// ---------------------------------------------------------------- against an independent reader

// A number as the check script rounds it.
std::string num(double v)
{
    char buf[64];
    // Rounding comes before the test for zero: -2e-7 rounds to negative zero, which would print as
    // "-0.000000". Since -0.0 == 0 holds, it is replaced by plain zero, and equal curves give
    // equal text.
    const double r = std::round(v * 1e6) / 1e6;
    std::snprintf(buf, sizeof buf, "%.6f", r == 0 ? 0.0 : r);
    return buf;
}
std::string pt(const ge::Point3d& p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }
// Puts the two ends in text order, so that a curve and its reversed copy read the same.
std::string pair(const ge::Point3d& a, const ge::Point3d& b)
{
    std::string x = pt(a), y = pt(b);
    if (y < x) std::swap(x, y);
    return x + " " + y;
}
// One line of text for each curve class, in the form the check script prints. An arc needs its
// ends besides the centre and the radius, because these alone fit a full circle.
std::string describeCurve(const DbObject* o)
{
    ge::Point3d s, e;
    if (const auto* c = Curve::cast(o)) {
        c->getStartPoint(s);
        c->getEndPoint(e);
    }
    if (Line::cast(o)) return "LINE " + pair(s, e);
    if (const auto* c = Circle::cast(o)) return "CIRCLE " + pt(c->center()) + " " + num(c->radius());
    if (const auto* a = Arc::cast(o)) return "ARC " + pt(a->center()) + " " + num(a->radius()) + " " + pair(s, e);
    if (const auto* el = Ellipse::cast(o))
        return "ELLIPSE " + pt(el->center()) + " " + num(el->majorRadius()) + " " + num(el->minorRadius()) + " " +
               pair(s, e);
    // A spline is described by its first and last control points.
    if (const auto* sp = Spline::cast(o)) return "SPLINE " + pair(sp->controlPoints().front(), sp->controlPoints().back());
    return "OTHER " + host::toUtf8(o->className());
}

// Every model-space entity of the blocks fixture (nested, mirrored, skewed and
// array references, an external reference, polylines of three kinds, a
// spline, a point and texts) collected, compared curve by curve with what
// ezdxf's own explode of the same file gives.
TEST_F(CollectionTest, TheBlocksFixtureCollectsWhatEzdxfExplodes)
{
    const std::string path = KESTRAVA_TEST_DATA "/host_r2000_blocks.dxf";
    std::string error;
    std::unique_ptr<Database> drawing = loadDxf(path, error);
    ASSERT_TRUE(drawing) << error;
    // The stage works on the working database, so the loaded drawing takes the place of the
    // fixture's own until the comparison is prepared.
    host::setWorkingDatabase(drawing.get());
    std::vector<std::string> seen;
    {
        std::vector<ObjectId> all;
        {
            ObjectPtr<BlockTableRecord> space(drawing->modelSpaceId(), OpenMode::kForRead);
            // The ids are copied out and the block closed before the stage opens objects itself.
            all = space->entityIds();
        }
        // The work object ends with this block, while the loaded drawing is still the working
        // database.
        const auto d = collect(all);
        for (const SourceRecord& r : d->m_Objects) {
            char handle[32];
            // Source ids are specific to this host, but the handle is stored in the file, so the
            // script can name the same entity. It is printed in capital hexadecimal digits.
            std::snprintf(handle, sizeof handle, "%llX",
                          static_cast<unsigned long long>(drawing->objectAt(r.m_SourceId)->handle()));
            seen.push_back(std::string(handle) + " " + describeCurve(r.m_Object));
        }
        EXPECT_TRUE(isTempBlockEmpty());
    }
    // Only this side is sorted here; the script's lines are compared in the order in which they
    // are printed.
    std::sort(seen.begin(), seen.end());

    std::vector<std::string> expected;
    const std::string cmd =
        "/usr/bin/python3 " KESTRAVA_SOURCE_DIR "/tests/pipeline/collect_check.py '" + path + "' 2>&1";
    // The command sends its error output to the same stream, so a Python failure appears among the
    // compared lines and explains itself.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        expected.push_back(line);
    }
    // pclose waits for the script and gives its exit status, so a script that ended with an error
    // fails here even if its output looked right.
    EXPECT_EQ(pclose(p), 0);
    // The fixture's database goes back before its teardown runs.
    host::setWorkingDatabase(&db);
    // Two empty lists would compare equal, so a minimum number of lines is required first.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------- cancel

TEST_F(CollectionTest, CancelBeforeTheStageCollectsNothing)
{
    const ObjectId block = addBlock(L"B");
    line(block, {0, 0, 0}, {1, 0, 0});
    const std::vector<ObjectId> sel = {line(ms(), {0, 0, 0}, {1, 0, 0}), insert(ms(), block, {0, 0, 0})};
    editor().setPickFirst(sel);
    CDivData d;
    // Raised after the work object is built, so the cancel meets the stage alone.
    m_AbortFlag = 1;
    // A cancelled collection is not an error: it returns ResultOk with an empty set, stage flag 0
    // and the selection freed.
    EXPECT_EQ(d.collectObjects(), ResultOk);
    EXPECT_TRUE(d.m_Objects.empty());
    EXPECT_EQ(m_StageFlag.load(), 0);
    EXPECT_EQ(editor().openSetCount(), 0u);
}

// The flag raised at every open the stage makes in turn: whatever was
// collected by then is freed, the temporary block is left empty and the
// drawing's objects stay as they were.
TEST_F(CollectionTest, CancelAtEachOpenOfTheStage)
{
    // The selection is mixed so that the cancel can fall into different steps: copying lines,
    // exploding a polyline and taking apart nested references.
    const ObjectId inner = addBlock(L"INNER");
    line(inner, {0, 0, 0}, {1, 0, 0});
    const ObjectId outer = addBlock(L"OUTER");
    append(outer, new Circle({2, 0, 0}, ge::Vector3d::kZAxis, 0.5));
    insert(outer, inner, {0, 1, 0});
    std::vector<ObjectId> sel;
    for (int i = 0; i < 3; ++i) sel.push_back(line(ms(), {0, double(i), 0}, {1, double(i), 0}));
    auto* pl = new Polyline();
    pl->addVertexAt(0, {0, 0});
    pl->addVertexAt(1, {1, 0}, 0.5);
    pl->addVertexAt(2, {1, 1});
    sel.push_back(append(ms(), pl));
    sel.push_back(insert(ms(), outer, {10, 0, 0}));
    sel.push_back(insert(ms(), outer, {20, 0, 0}));
    // Counted before the first run, so it covers the drawing's own objects and none that the runs
    // add.
    const std::size_t drawingObjects = db.objectCount();

    int opens = 0;
    {
        editor().setPickFirst(sel);
        CDivData d;
        // Cleared after the work object is made, so that the count below starts with the opens of
        // the stage.
        host::clearFailures();
        d.collectObjects();
        opens = failureCallCount(op::kOpen);
        // Three lines, two polyline pieces, and a circle and a line from each of the two
        // references make 9 records.
        EXPECT_EQ(d.m_Objects.size(), 3u + 2u + 2u * 2u);
    }
    // A run with hardly any opens would make the loop below meaningless.
    ASSERT_GT(opens, 10);
    for (int n = 1; n <= opens; ++n) {
        editor().setPickFirst(sel);
        CDivData d;
        ScopedFailures f;
        // Raises the flag at the n-th open. It is armed after the work object is made, as in the
        // counting run, so n means the same open in both.
        f.act(op::kOpen, n, [] { m_AbortFlag = 1; });
        EXPECT_EQ(d.collectObjects(), ResultOk);
        // Even a cancel at the last open, when nearly everything is collected, has to leave the
        // set empty.
        EXPECT_TRUE(d.m_Objects.empty()) << "open " << n;
        EXPECT_EQ(m_StageFlag.load(), 0) << "open " << n;
        EXPECT_TRUE(isTempBlockEmpty()) << "open " << n;
        // Without this the next pass would start cancelled and would not test its own open.
        m_AbortFlag = 0;
    }
    // The ids run from 1 to the count taken before the runs. Objects that are not entities, such
    // as tables, fail the cast and are passed over.
    for (std::size_t i = 1; i <= drawingObjects; ++i) {
        const ObjectId id(&db, i);
        if (const auto* e = Entity::cast(db.objectAt(id))) {
            EXPECT_FALSE(e->isErased()) << i;
        }
    }
}

} // namespace
