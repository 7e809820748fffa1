/*
 * Tests the stage that turns closed loops into polylines, hatches and wipeouts, colours and groups
 * them, moves them into the work plane and appends them to the drawing. The fixture builds
 * elements and loops inside a CDivData, createOutput consumes those loops, and the checks read the
 * resulting entities back from model space. The run object, the settings, the abort flag, the
 * output plane and the seed source are shared state, which the fixture sets up and puts back.
 * Other tests call the vertex, builder, append and group helpers directly with chosen host calls
 * failing. The last suite saves the drawing as DXF and has an outside reader confirm its geometry
 * and groups.
 */
#include "pipeline/Output.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "engine/Tolerances.h"
#include "services/SettingsData.h"

#include "ge/CircArc2d.h"
#include "ge/KnotVector.h"
#include "ge/NurbCurve2d.h"
#include "ge/Plane.h"
#include "host/Dictionary.h"
#include "host/Dxf.h"
#include "host/Entities.h"
#include "host/Names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>

using namespace host;

namespace {

constexpr double kPi = std::numbers::pi;
// Feeds both the stage, through the seed source, and the reference generators in the colour tests,
// so the two draw the same numbers.
constexpr std::uint32_t kSeed = 20261229;

// One step of a walk: the element and the end the walk arrives at (1: it
// runs from the element's start to its end).
struct Step {
    Step(ElementPosition e, std::int16_t end = 1, std::optional<double> o = {}) : element(e), farEnd(end), order(o) {}
    ElementPosition element;
    std::int16_t farEnd = 1;
    // A gap between two orders stands for steps merged away. Orders 0 and 3 side by side mean that
    // the first element also covers the two steps that used to follow it.
    std::optional<double> order; // default: the step's position in the list
};

// What one polyline segment should be: straight, or an arc through a point.
struct Segment {
    ge::Point2d from;
    std::optional<ge::Point2d> arcMiddle;
};

// The middle of the arc that a bulge puts on the chord from p to q:
// the sagitta b |pq| / 2 stands on the chord's right for a positive bulge.
ge::Point2d arcMiddleFromBulge(const ge::Point2d& p, const ge::Point2d& q, double bulge)
{
    // Example: from (9, 0) to (11, 0) with bulge 1, dx is 2 and dy is 0, which gives (10, -1), the
    // lowest point of the circle of radius 1 about (10, 0).
    const double dx = q.x - p.x, dy = q.y - p.y;
    return {(p.x + q.x) / 2 + bulge * dy / 2, (p.y + q.y) / 2 - bulge * dx / 2};
}

// Shoelace area of a ring whose last point repeats the first.
double ringArea(const LoopOutline& ring)
{
    double a = 0;
    // Stops one short of the end because the last point only closes the ring. The sign tells the
    // sense of the walk: the 2 by 2 square walked clockwise gives -4.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return a / 2;
}

// The x and y axes the arbitrary-axis rule gives a normal.
std::pair<ge::Vector3d, ge::Vector3d> arbitraryAxes(const ge::Vector3d& n)
{
    // Close to the Z axis the X axis is built from world Y, elsewhere from world Z, which avoids a
    // cross product of nearly parallel vectors. For the Z axis itself this gives world X; for the
    // tilted normal below, whose y is -0.5, the second branch gives world X too.
    const ge::Vector3d ax = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64)
                                ? ge::Vector3d(0, 1, 0).crossProduct(n).normal()
                                : ge::Vector3d(0, 0, 1).crossProduct(n).normal();
    return {ax, n.crossProduct(ax)};
}

// The plane tilted 30 degrees about X, through (5, -3, 2).
const ge::Point3d kTiltOrigin(5, -3, 2);
const ge::Vector3d kTiltNormal(0, -0.5, std::sqrt(3.0) / 2);

// The world point of a point (x, y) of the plane z = 0 once moved into the plane.
ge::Point3d intoPlane(const ge::Point2d& p, const ge::Point3d& origin, const ge::Vector3d& normal)
{
    const auto [ax, ay] = arbitraryAxes(normal);
    // With the tilted plane, whose axes are (1, 0, 0) and (0, 0.866, 0.5), the point (0, 2) lands
    // on about (5, -1.268, 3).
    return origin + ax * p.x + ay * p.y;
}

// Holds one run at a time, in the drawing that the member drawing points to. Elements and loops
// are added to data first, then the stage is run, then modelSpace, drawn and groups read back what
// reached the drawing.
class OutputTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        m_CurrentSettings = std::make_unique<CSettingsData>();
        m_CurrentSettings->m_polyline_width = 0.25;
        ToleranceResult tolerances;
        ASSERT_EQ(computeTolerancesFromLengths(tolerances, {4.0, 2 * kPi, 8.0, 2.0}, CSettingsData()), ResultOk);
        // Assigned after the tolerance computation, so this fixed value is the one the tests run
        // with.
        m_FineTol = ge::Tol(1e-8, 1e-8);
        setOutputSeedSource([] { return kSeed; });
        m_OutputPlane = ge::Plane();
        // The layer has to exist before useDrawing, which copies its id into the new run.
        outLayer = addLayer(L"Out");
        useDrawing(db);
    }
    void TearDown() override
    {
        // The run goes first, while its drawing, the settings and the plane are still in place.
        data.reset();
        m_AbortFlag = 0;
        setOutputSeedSource({});
        m_OutputPlane = ge::Plane();
        m_CurrentSettings.reset();
        PipelineTest::TearDown();
    }

    // Starts a new run in d, which becomes the working drawing; the run
    // before it ends first (its temporary block is in its own drawing).
    void useDrawing(Database& d)
    {
        data.reset();
        host::setWorkingDatabase(&d);
        // An object id belongs to one database, so an id from the earlier drawing must not reach
        // the next run.
        m_TempBlockId = ObjectId();
        drawing = &d;
        data = std::make_unique<CDivData>();
        data->m_OwnerBlockId = d.modelSpaceId();
        // outLayer is a layer of db and means nothing in another drawing; there the current layer
        // serves instead.
        data->m_OutputLayerId = &d == &db ? outLayer : d.clayer();
        rings.clear();
    }
    // A fresh drawing for one case of a table, the fixture's again at its end.
    struct DrawingScope {
        explicit DrawingScope(OutputTest& t) : test(t) { test.useDrawing(fresh); }
        ~DrawingScope() { test.useDrawing(test.db); }
        DrawingScope(const DrawingScope&) = delete;
        DrawingScope& operator=(const DrawingScope&) = delete;
        OutputTest& test;
        Database fresh;
    };
    std::vector<std::wstring> warningsSince(std::size_t n) const
    {
        const std::vector<std::wstring> all = warnings();
        // The start is clamped to the size of the list, so a count larger than the list gives an
        // empty result and not an iterator past the end.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
    }

    ObjectId addLayer(const std::wstring& name)
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* rec = new LayerTableRecord();
        rec->setName(name);
        ObjectId id;
        EXPECT_EQ(table->add(rec, id), eOk);
        rec->close();
        return id;
    }

    // data owns the element and the caller gets its position for use in a Step. Tests keep several
    // such positions while more elements are appended.
    ElementPosition line(ge::Point2d a, ge::Point2d b)
    {
        data->m_Elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
        return std::prev(data->m_Elements.end());
    }
    ElementPosition arc(ge::Point2d a, ge::Point2d m, ge::Point2d b)
    {
        data->m_Elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, m, b}));
        return std::prev(data->m_Elements.end());
    }
    // The arc of the circle about c with radius r, counter-clockwise from angle a0 to a1 (degrees).
    ElementPosition arcOf(ge::Point2d c, double r, double a0, double a1)
    {
        // Example: centre (0, 0), radius 1, 0 to 60 degrees gives the start (1, 0), the middle
        // (0.866, 0.5) and the end (0.5, 0.866), the three points that arc needs.
        auto at = [&](double deg) { return ge::Point2d(c.x + r * std::cos(deg * kPi / 180), c.y + r * std::sin(deg * kPi / 180)); };
        return arc(at(a0), at((a0 + a1) / 2), at(a1));
    }
    // The quadratic spline (0, 0), (2, 4), (4, 0): y = 2x - x^2 / 2 from x = 0 to 4.
    ElementPosition parabola()
    {
        // Over the parameter t the curve is x = 4t, y = 8t(1 - t). At t = 0.5 it passes (2, 2),
        // which agrees with 2x - x^2 / 2, so tests can check any point of it without evaluating
        // the spline.
        data->m_Elements.push_back(std::make_unique<CVlcElement>(
            std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}),
                                              std::vector<ge::Point2d>{{0, 0}, {2, 4}, {4, 0}}),
            ElementType::Spline));
        return std::prev(data->m_Elements.end());
    }
    CVlcElement* circle(ge::Point2d c, double r)
    {
        data->m_Elements.push_back(
            std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle));
        // A borrowed pointer; the element stays owned by data, so the loop made from it is good
        // only as long as the run.
        return data->m_Elements.back().get();
    }
    static LoopChain chainOf(const std::vector<Step>& steps)
    {
        LoopChain chain;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Without an explicit order a step takes its index, so neighbours differ by exactly 1
            // and count as unmerged.
            const double order = steps[i].order.value_or(static_cast<double>(i));
            const auto node = static_cast<std::int32_t>(i);
            chain.insert(ChainEntry::fromNode({NodeRef(node), node + 1, steps[i].element, steps[i].farEnd}, order));
        }
        return chain;
    }
    // A traced loop over the steps, its outline built as the engine builds it.
    void addChainLoop(const std::vector<Step>& steps)
    {
        // Merging is switched off while the loop is constructed, so the chain keeps the steps as
        // given, and the test's own setting is restored afterwards for the stage.
        const std::int32_t optimize = m_CurrentSettings->m_optimize_boundary;
        m_CurrentSettings->m_optimize_boundary = 0;
        LoopChain chain = chainOf(steps);
        data->m_ClosedLoops.emplace_back(chain);
        m_CurrentSettings->m_optimize_boundary = optimize;
    }
    void addCircleLoop(ge::Point2d c, double r) { data->m_ClosedLoops.emplace_back(circle(c, r)); }

    // A: the square (0, 0)-(2, 2), walked clockwise from (0, 0), its lines drawn either way.
    // B: the circle of radius 1 about (10, 0).
    // C: the half disc over (20, 0)-(24, 0), walked clockwise from (20, 0).
    void addLoopsABC()
    {
        // An end of 0 walks a line from its second point to its first. The line from (2, 2) to (0,
        // 2) is thus travelled from (0, 2) to (2, 2), and the four steps join into one ring
        // whatever way each line was drawn.
        addChainLoop({{line({0, 0}, {0, 2}), 1},
                      {line({2, 2}, {0, 2}), 0},
                      {line({2, 2}, {2, 0}), 1},
                      {line({0, 0}, {2, 0}), 0}});
        addCircleLoop({10, 0}, 1);
        addChainLoop({{arc({24, 0}, {22, 2}, {20, 0}), 0}, {line({20, 0}, {24, 0}), 0}});
        // Copied now because createOutput empties m_ClosedLoops, and the wipeout checks need the
        // outlines afterwards.
        for (const CVlcClosedLoop& loop : data->m_ClosedLoops) rings.push_back(loop.m_PointDeque);
    }
    static std::vector<Segment> segmentsOf(char loop)
    {
        // The circle is expected as two half arcs, from its leftmost point through the bottom and
        // back through the top, so both bulges are 1. The half disc starts with its arc and closes
        // with a straight segment.
        switch (loop) {
        case 'A': return {{{0, 0}, {}}, {{0, 2}, {}}, {{2, 2}, {}}, {{2, 0}, {}}};
        case 'B': return {{{9, 0}, ge::Point2d(10, -1)}, {{11, 0}, ge::Point2d(10, 1)}};
        default: return {{{20, 0}, ge::Point2d(22, 2)}, {{24, 0}, {}}};
        }
    }
    // Clockwise loops count as negative: the square gives -4, and the half disc of radius 2 gives
    // -2 pi. The circle is output counter-clockwise and stays positive.
    static double signedAreaOf(char loop) { return loop == 'A' ? -4.0 : loop == 'B' ? kPi : -2 * kPi; }
    const LoopOutline& ringOf(char loop) const { return rings.at(static_cast<std::size_t>(loop - 'A')); }

    // The vertices and bulges of a closed loop of plane points match the
    // segments: each vertex where it belongs, each bulge putting the arc
    // through its point (or 0 for a straight one).
    static void expectSegments(const std::vector<ge::Point2d>& pts, const std::vector<double>& bulges,
                               const std::vector<Segment>& expected)
    {
        // Both sizes are asserted first because the loop below indexes the two lists by the length
        // of expected.
        ASSERT_EQ(pts.size(), expected.size());
        ASSERT_EQ(bulges.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i));
            EXPECT_NEAR(pts[i].x, expected[i].from.x, 1e-9);
            EXPECT_NEAR(pts[i].y, expected[i].from.y, 1e-9);
            // The modulo makes the last vertex's segment run back to the first vertex, as in a
            // closed polyline.
            const ge::Point2d& next = expected[(i + 1) % expected.size()].from;
            if (!expected[i].arcMiddle) {
                EXPECT_EQ(bulges[i], 0.0);
                continue;
            }
            // The bulge is checked by the point its arc passes through, not by its number, so the
            // expected values can be written as plain points and a wrong sign shows as a middle on
            // the other side of the chord.
            const ge::Point2d m = arcMiddleFromBulge(expected[i].from, next, bulges[i]);
            EXPECT_NEAR(m.x, expected[i].arcMiddle->x, 1e-9);
            EXPECT_NEAR(m.y, expected[i].arcMiddle->y, 1e-9);
        }
    }
    static void expectVertices(const BulgeVertexList& v, const std::vector<Segment>& expected)
    {
        std::vector<ge::Point2d> pts;
        std::vector<double> bulges;
        for (const BulgeVertex& x : v) {
            pts.push_back(x.point);
            bulges.push_back(x.bulge);
        }
        expectSegments(pts, bulges, expected);
    }

    std::vector<ObjectId> modelSpace() const
    {
        ObjectPtr<BlockTableRecord> ms(drawing->modelSpaceId(), OpenMode::kForRead);
        return ms->entityIds();
    }
    Entity* entityAt(ObjectId id) const { return Entity::cast(drawing->objectAt(id)); }
    // The loop an output entity came from, by where its first point lies.
    char loopOf(ObjectId id) const
    {
        // The loops lie far apart: A starts at x = 0, B at 9 and C at 20, so 5 and 15 separate
        // them. This holds for coordinates in the entity's own plane near those positions; the
        // tilted test uses it for wipeouts only and tells the other kinds apart by their vertices.
        double x = 0;
        const Entity* e = entityAt(id);
        if (const auto* p = Polyline::cast(e)) x = p->vertices().front().pt.x;
        else if (const auto* h = Hatch::cast(e)) x = h->loops().front().vertices.front().x;
        else if (const auto* w = Wipeout::cast(e)) x = w->clipBoundary().front().x;
        return x < 5 ? 'A' : x < 15 ? 'B' : 'C';
    }
    static char kindOf(const Entity* e)
    {
        // Compares exact classes, so an entity of a derived class would come out as '?' and spoil
        // the comparison with the expected list.
        if (e->isA() == Polyline::desc()) return 'P';
        if (e->isA() == Wipeout::desc()) return 'W';
        if (e->isA() == Hatch::desc()) return 'H';
        return '?';
    }
    // (loop, kind) of each model-space entity, in drawing order.
    std::vector<std::string> drawn() const
    {
        std::vector<std::string> out;
        // The two characters form a two-letter string such as "AW", the wipeout of loop A.
        for (ObjectId id : modelSpace()) out.push_back({loopOf(id), kindOf(entityAt(id))});
        return out;
    }
    // The member ids of the groups of the group dictionary, in dictionary order;
    // fails the test for a group that is not anonymous.
    std::vector<std::vector<ObjectId>> groups() const
    {
        std::vector<std::vector<ObjectId>> out;
        const auto* dict = Dictionary::cast(drawing->objectAt(drawing->groupDictionaryId()));
        for (const auto& [key, id] : dict->entries()) {
            const auto* g = Group::cast(drawing->objectAt(id));
            // Entries whose object is erased or is no group are left out, so the result holds live
            // groups only.
            if (!g || g->isErased()) continue;
            EXPECT_TRUE(g->isAnonymous()) << host::toUtf8(key);
            // rfind with start position 0 can match only at the beginning, which makes this a test
            // for the prefix.
            EXPECT_EQ(key.rfind(L"*A", 0), 0u) << host::toUtf8(key);
            out.push_back(g->allEntityIds());
        }
        return out;
    }

    // Checks one output entity against its loop: what the stage builds and
    // what it gives it, in the plane z = 0.
    void expectEntityOfLoop(ObjectId id, const Color& colour) const
    {
        const Entity* e = entityAt(id);
        const char loop = loopOf(id);
        SCOPED_TRACE(std::string("loop ") + loop + " kind " + kindOf(e));
        EXPECT_EQ(e->layerId(), data->m_OutputLayerId);
        EXPECT_EQ(e->color(), colour);
        if (const auto* p = Polyline::cast(e)) {
            EXPECT_TRUE(p->isClosed());
            EXPECT_EQ(p->constantWidth(), 0.25);
            EXPECT_EQ(p->normal(), ge::Vector3d::kZAxis);
            std::vector<ge::Point2d> pts;
            std::vector<double> bulges;
            for (const auto& v : p->vertices()) {
                pts.push_back(v.pt);
                bulges.push_back(v.bulge);
                // The width of 0.25 sits on the polyline as a whole, while its vertices carry -1
                // and no width of their own.
                EXPECT_EQ(v.startWidth, -1.0);
                EXPECT_EQ(v.endWidth, -1.0);
            }
            expectSegments(pts, bulges, segmentsOf(loop));
        } else if (const auto* h = Hatch::cast(e)) {
            EXPECT_TRUE(h->isSolidFill());
            EXPECT_EQ(h->patternType(), Hatch::kPreDefined);
            EXPECT_EQ(h->patternName(), L"SOLID");
            EXPECT_FALSE(h->associative());
            EXPECT_EQ(h->hatchStyle(), Hatch::kNormal);
            EXPECT_TRUE(h->isEvaluated());
            EXPECT_EQ(h->normal(), ge::Vector3d::kZAxis);
            EXPECT_EQ(h->elevation(), 0.0);
            // Asserted, not just expected, because the next line takes the first loop by
            // reference.
            ASSERT_EQ(h->numLoops(), 1);
            const Hatch::Loop& l = h->loops().front();
            EXPECT_EQ(l.type, Hatch::kExternal | Hatch::kPolyline);
            // The first vertex repeated at the end, with its bulge.
            ASSERT_GE(l.vertices.size(), 2u);
            EXPECT_EQ(l.vertices.back(), l.vertices.front());
            EXPECT_EQ(l.bulges.back(), l.bulges.front());
            // The repeated closing vertex is cut off before the comparison, since the expected
            // segments name each corner once.
            expectSegments({l.vertices.begin(), l.vertices.end() - 1}, {l.bulges.begin(), l.bulges.end() - 1},
                           segmentsOf(loop));
        } else if (const auto* w = Wipeout::cast(e)) {
            EXPECT_EQ(w->clipBoundaryType(), Wipeout::kPoly);
            const LoopOutline& ring = ringOf(loop);
            const std::vector<ge::Point3d> world = w->boundaryWorld();
            // A wipeout has no arcs, so it is compared with the loop's outline, point by point and
            // including the repeated last point, and not with the segments.
            ASSERT_EQ(world.size(), ring.size());
            for (std::size_t i = 0; i < ring.size(); ++i) {
                EXPECT_NEAR(world[i].x, ring[i].x, 1e-12);
                EXPECT_NEAR(world[i].y, ring[i].y, 1e-12);
                EXPECT_EQ(world[i].z, 0.0);
            }
        } else {
            ADD_FAILURE() << "unexpected class";
        }
    }

    // The current run; it owns the elements that loops and steps refer to, so replacing it ends
    // the use of those positions.
    std::unique_ptr<CDivData> data;
    Database* drawing = &db;
    ObjectId outLayer;
    std::vector<LoopOutline> rings; // of A, B, C, taken before the stage
};

// ---------------------------------------------------------------- kinds, order and groups

struct KindCase {
    const char* name;
    std::int32_t outputKind, wipeout, combine;
    std::vector<std::string> drawn;           // (loop, kind) in drawing order
    std::vector<std::vector<int>> groups;     // positions in drawn, per group in dictionary order
};

class OutputKindTest : public OutputTest, public testing::WithParamInterface<KindCase> {};

TEST_P(OutputKindTest, LoopsBecomeTheEntitiesTheSettingsAsk)
{
    const KindCase& c = GetParam();
    m_CurrentSettings->m_output_kind = c.outputKind;
    m_CurrentSettings->m_generate_wipeout = c.wipeout;
    m_CurrentSettings->m_combine_wipeout = c.combine;
    addLoopsABC();

    EXPECT_EQ(data->createOutput(), ResultOk);

    // The stage consumes its input: a second call would have no loops left and would answer
    // ResultFailed.
    EXPECT_TRUE(data->m_ClosedLoops.empty());
    EXPECT_EQ(drawn(), c.drawn);
    const std::vector<ObjectId> ids = modelSpace();
    for (ObjectId id : ids) {
        expectEntityOfLoop(id, Color::fromRGB(255, 0, 0)); // the default favourite colour
        EXPECT_TRUE(isClosed(id));
    }
    std::vector<std::vector<ObjectId>> expectedGroups;
    for (const auto& g : c.groups) {
        std::vector<ObjectId> members;
        // Turns the positions of the table into real ids. at() throws if fewer entities than
        // expected were drawn, so a wrong count cannot pass for a match.
        for (int i : g) members.push_back(ids.at(static_cast<std::size_t>(i)));
        expectedGroups.push_back(members);
    }
    EXPECT_EQ(groups(), expectedGroups);
    const auto* dict = Dictionary::cast(db.objectAt(db.groupDictionaryId()));
    // The name under which a group is first entered must be gone once the group is anonymous.
    EXPECT_FALSE(dict->has(L"TmpGroupName"));
    EXPECT_TRUE(isClosed(db.groupDictionaryId()));
    EXPECT_TRUE(isClosed(db.modelSpaceId()));
    EXPECT_TRUE(warnings().empty());
}

// The loops are converted from last to first, which is why C leads when entities are loose, while
// groups come out with A first. Within a loop the wipeout precedes its polyline, so the polyline
// is drawn above it. The name function supplies the test name's suffix, which has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, OutputKindTest,
    testing::Values(
        KindCase{"PolylineOnly", 2, 0, 1, {"CP", "BP", "AP"}, {}},
        // Any kind but the solid shape is a polyline.
        KindCase{"OtherKindIsPolyline", 5, 0, 0, {"CP", "BP", "AP"}, {}},
        // Groups reach the drawing in the order of the loops, the first loop's first.
        KindCase{"WipeoutGrouped", 2, 1, 1, {"AW", "AP", "BW", "BP", "CW", "CP"}, {{0, 1}, {2, 3}, {4, 5}}},
        KindCase{"WipeoutGroupedBeyondOne", 2, 3, 2, {"AW", "AP", "BW", "BP", "CW", "CP"}, {{0, 1}, {2, 3}, {4, 5}}},
        // Loose entities reach it in the order of conversion, the last loop's first.
        KindCase{"WipeoutLoose", 2, 1, 0, {"CW", "CP", "BW", "BP", "AW", "AP"}, {}},
        KindCase{"HatchIgnoresWipeout", 11, 1, 1, {"CH", "BH", "AH"}, {}},
        KindCase{"HatchOnly", 11, 0, 0, {"CH", "BH", "AH"}, {}}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(OutputTest, NoLoopsAnswersFailedAndAddsNothing)
{
    // Having no loops is a failure, in contrast to a cancelled run, which answers ResultOk.
    EXPECT_EQ(data->createOutput(), ResultFailed);
    EXPECT_TRUE(modelSpace().empty());
}

// ---------------------------------------------------------------- colours

TEST_F(OutputTest, EachLoopTakesItsColourFromTheColourMode)
{
    // Boost's uniform byte of a 32-bit Mersenne Twister is the draw's top eight bits.
    std::mt19937 reference(kSeed);
    std::map<char, Color> random;
    for (char loop : {'C', 'B', 'A'}) { // the order of conversion
        // The draws are taken in separate statements because the order in which function arguments
        // are evaluated is not fixed. A draw of 0xAB123456 gives the byte 0xAB.
        const auto d1 = static_cast<std::uint8_t>(reference() >> 24);
        const auto d2 = static_cast<std::uint8_t>(reference() >> 24);
        const auto d3 = static_cast<std::uint8_t>(reference() >> 24);
        // The first draw becomes the blue part and the third the red one. Each loop uses three
        // draws, so C takes draws 1 to 3, B 4 to 6 and A 7 to 9.
        random[loop] = Color::fromRGB(d3, d2, d1);
    }
    // Keeps the random case meaningful: with equal colours for A and B, a stage that drew only
    // once for several loops could pass unnoticed.
    ASSERT_NE(random['A'], random['B']);

    struct Case {
        std::uint8_t mode;
        std::map<char, Color> expected;
    };
    const Color current = Color::fromIndex(3);
    const Color favourite = Color::fromRGB(0x12, 0x34, 0x56);
    // Mode 0 takes the drawing's current colour, 1 the favourite, 2 random draws, and an unknown
    // mode leaves the default Color().
    const Case cases[] = {
        {0, {{'A', current}, {'B', current}, {'C', current}}},
        {1, {{'A', favourite}, {'B', favourite}, {'C', favourite}}},
        {2, random},
        {9, {{'A', Color()}, {'B', Color()}, {'C', Color()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour mode " + std::to_string(c.mode));
        DrawingScope scope(*this);
        scope.fresh.setCecolor(current);
        m_CurrentSettings->m_color_mode = c.mode;
        // The stored number keeps red in its lowest byte: 0x563412 is red 0x12, green 0x34 and
        // blue 0x56, the favourite colour expected above.
        m_CurrentSettings->m_favorite_color_value = 0x563412;
        m_CurrentSettings->m_generate_wipeout = 1;
        m_CurrentSettings->m_combine_wipeout = 0;
        addLoopsABC();
        ASSERT_EQ(data->createOutput(), ResultOk);
        const std::vector<ObjectId> ids = modelSpace();
        ASSERT_EQ(ids.size(), 6u);
        // Loose, in conversion order: C's wipeout and polyline, then B's, then A's.
        const char loops[] = {'C', 'C', 'B', 'B', 'A', 'A'};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(loopOf(ids[i]), loops[i]);
            // Wipeout and polyline of one loop are expected in the same colour, so the three draws
            // are made once per loop and not once per entity.
            EXPECT_EQ(entityAt(ids[i])->color(), c.expected.at(loops[i])) << i;
        }
    }
}

TEST_F(OutputTest, EveryStageCallStartsItsOwnGenerator)
{
    m_CurrentSettings->m_color_mode = 2;
    std::vector<Color> colours;
    for (int run = 0; run < 2; ++run) {
        // The first run used up its loop, so each pass adds a new one. The entities of both passes
        // stay in model space, and back() is the newest.
        addCircleLoop({10, 0}, 1);
        ASSERT_EQ(data->createOutput(), ResultOk);
        colours.push_back(entityAt(modelSpace().back())->color());
    }
    // The same seed gives the same first colour: no draws carried over from the earlier call.
    std::mt19937 reference(kSeed);
    const auto d1 = static_cast<std::uint8_t>(reference() >> 24);
    const auto d2 = static_cast<std::uint8_t>(reference() >> 24);
    const auto d3 = static_cast<std::uint8_t>(reference() >> 24);
    EXPECT_EQ(colours[0], Color::fromRGB(d3, d2, d1));
    EXPECT_EQ(colours[1], colours[0]);
}

TEST_F(OutputTest, WithoutAnInstalledSeedTheClockSeedsTheColours)
{
    setOutputSeedSource({});
    // The clock is read before and after the call, and the seed has to lie between the two. A test
    // for equality would fail whenever a second ticked over in between.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t seed = outputRandomSeed();
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
    setOutputSeedSource([] { return 7u; });
    EXPECT_EQ(outputRandomSeed(), 7u);
}

// ---------------------------------------------------------------- vertices of loops

TEST_F(OutputTest, BulgeFromCentreIsTheTangentOfAQuarterOfTheCounterClockwiseAngle)
{
    struct Case {
        ge::Point2d p1, p2, c;
        double angle; // counter-clockwise from p1 to p2 about c
    };
    // A quarter turn gives tan(pi / 8), about 0.414, a half turn gives 1 and three quarters about
    // 2.414. Equal points count as no turn, not as a full one. In the last row the angle falls
    // from pi / 2 to 0.3, so 2 pi is added: about 5.012, and a bulge of about 3.04.
    const Case cases[] = {
        {{1, 0}, {0, 1}, {0, 0}, kPi / 2},
        {{0, 1}, {1, 0}, {0, 0}, 3 * kPi / 2},
        {{3, 2}, {1, 2}, {2, 2}, kPi},
        {{2, 0}, {2, 0}, {0, 0}, 0},
        // From straight up to 0.3 rad about (5, 4): counter-clockwise the long way.
        {{5, 5}, {5 + std::cos(0.3), 4 + std::sin(0.3)}, {5, 4}, 2 * kPi + 0.3 - kPi / 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(bulgeFromCentre(c.p1, c.p2, c.c), std::tan(c.angle / 4), 1e-12);
    // A point on the centre gives no angle.
    EXPECT_EQ(bulgeFromCentre({0, 0}, {1, 0}, {0, 0}), 0.0);
}

TEST_F(OutputTest, ArcStepsFollowTheWalkAndSpanArcsMergedIntoThem)
{
    const ge::Point2d o(0, 0);
    struct Case {
        const char* name;
        // A function and not a ready list, so the elements of a case are added to the run only
        // when that case is reached.
        std::function<std::vector<Step>()> steps;
        std::vector<Segment> expected;
    };
    // The arc's bulge is measured from its own vertex to the start of the next step and not to the
    // end of its element. In the first case a 60 degree arc therefore spans the half circle from
    // (1, 0) to (-1, 0) with bulge 1. In the second the arc is the last step, its end wraps round
    // to the first vertex, and the clockwise walk makes the bulge -1.
    const std::vector<Case> cases = {
        {"arcs counter-clockwise, two merged into the first",
         [&] {
             return std::vector<Step>{{arcOf(o, 1, 0, 60), 1, 0.0}, {line({-1, 0}, {1, 0}), 1, 3.0}};
         },
         {{{1, 0}, ge::Point2d(0, 1)}, {{-1, 0}, {}}}},
        {"arcs clockwise, the kept one the last step",
         [&] {
             return std::vector<Step>{{line({-1, 0}, {1, 0}), 0, 0.0}, {arcOf(o, 1, 120, 180), 0, 1.0}};
         },
         {{{1, 0}, {}}, {{-1, 0}, ge::Point2d(0, 1)}}},
        {"unmerged arcs each with their own bulge",
         [&] {
             return std::vector<Step>{{arcOf(o, 1, 0, 60), 1}, {arcOf(o, 1, 60, 180), 1}, {line({-1, 0}, {1, 0}), 1}};
         },
         {{{1, 0}, ge::Point2d(std::cos(kPi / 6), std::sin(kPi / 6))},
          {{0.5, std::sqrt(3.0) / 2}, ge::Point2d(std::cos(2 * kPi / 3), std::sin(2 * kPi / 3))},
          {{-1, 0}, {}}}},
        {"an arc walked backwards",
         [&] {
             return std::vector<Step>{{arc({24, 0}, {22, 2}, {20, 0}), 0}, {line({20, 0}, {24, 0}), 0}};
         },
         {{{20, 0}, ge::Point2d(22, 2)}, {{24, 0}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopChain chain = chainOf(c.steps());
        // Starts with a foreign vertex so that appending, where the list should be replaced, would
        // give one vertex too many.
        BulgeVertexList v{{{99, 99}, 5.0}}; // replaced
        EXPECT_EQ(loopToVertices(chain, v), ResultOk);
        expectVertices(v, c.expected);
    }

    // In a loop the engine merged: the polyline arc spans the merged ones.
    m_CurrentSettings->m_optimize_boundary = 1;
    {
        // Three arcs of 60 degrees and a closing line. Merged, they leave two steps, and the
        // output has to show one half circle with its middle at (0, 1).
        LoopChain chain = chainOf({{arcOf(o, 1, 0, 60), 1}, {arcOf(o, 1, 60, 120), 1}, {arcOf(o, 1, 120, 180), 1},
                                   {line({-1, 0}, {1, 0}), 1}});
        data->m_ClosedLoops.emplace_back(chain);
    }
    // Checks the premise first: if nothing had been merged, the comparison at the end would test
    // something else.
    ASSERT_EQ(data->m_ClosedLoops.back().m_Chain.size(), 2u) << "the engine merged the arcs";
    ASSERT_EQ(data->createOutput(), ResultOk);
    const auto* p = Polyline::cast(entityAt(modelSpace().at(0)));
    ASSERT_NE(p, nullptr);
    std::vector<ge::Point2d> pts;
    std::vector<double> bulges;
    for (const auto& x : p->vertices()) {
        pts.push_back(x.pt);
        bulges.push_back(x.bulge);
    }
    expectSegments(pts, bulges, {{{1, 0}, ge::Point2d(0, 1)}, {{-1, 0}, {}}});
}

TEST_F(OutputTest, SplineStepsGiveTheirDivisionPointsInTheWalksSense)
{
    // The same closed shape is walked once along the spline and once against it.
    for (std::int16_t farEnd : {std::int16_t(1), std::int16_t(0)}) {
        SCOPED_TRACE("far end " + std::to_string(farEnd));
        const ElementPosition spline = parabola();
        ASSERT_GE((*spline)->m_ParamEntries.size(), 3u);
        // Forward: the spline from (0, 0), then the line back from (4, 0). Backward: the line first.
        const LoopChain chain = farEnd == 1 ? chainOf({{spline, 1}, {line({0, 0}, {4, 0}), 0}})
                                            : chainOf({{line({0, 0}, {4, 0}), 1}, {spline, 0}});
        BulgeVertexList v;
        EXPECT_EQ(loopToVertices(chain, v), ResultOk);
        std::vector<ge::Point2d> pts;
        for (const BulgeVertex& x : v) {
            pts.push_back(x.point);
            EXPECT_EQ(x.bulge, 0.0);
        }
        // Each step leaves out its far end, because the following step supplies that point as its
        // own start. With m entries the spline gives m - 1 vertices and the line gives one.
        const std::size_t m = (*spline)->m_ParamEntries.size();
        ASSERT_EQ(pts.size(), m); // m - 1 spline points and the line's
        // The spline's points lie on its parabola, every one but its far end, in the walk's sense.
        const std::size_t first = farEnd == 1 ? 0 : 1;
        // With 5 entries the spline holds vertices 0 to 3 in the forward walk, where the line
        // comes last, and 1 to 4 in the backward walk, where the line comes first.
        const std::size_t last = farEnd == 1 ? m - 2 : m - 1;
        for (std::size_t i = first; i <= last; ++i)
            EXPECT_NEAR(pts[i].y, 2 * pts[i].x - pts[i].x * pts[i].x / 2, 1e-9) << i;
        // x has to grow along the forward walk and shrink along the backward one. Points on the
        // curve but in the wrong order would pass the parabola check above.
        for (std::size_t i = first; i < last; ++i)
            EXPECT_EQ(pts[i + 1].x > pts[i].x, farEnd == 1) << i;
        if (farEnd == 1) {
            EXPECT_EQ(pts.front(), ge::Point2d(0, 0));
            // The last spline vertex must stop short of x = 4. If it did not, the corner would
            // appear twice, once from the spline and once from the line.
            EXPECT_GT(4 - pts[m - 2].x, 1e-6);
            EXPECT_EQ(pts.back(), ge::Point2d(4, 0));
        } else {
            EXPECT_EQ(pts.front(), ge::Point2d(0, 0));
            EXPECT_NEAR(pts[1].x, 4, 1e-12);
            // The backward walk ends before x = 0 for the same reason: that point is already the
            // line's vertex at the front.
            EXPECT_GT(pts.back().x, 1e-6);
        }
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(OutputTest, SplineStepsWhosePointsDoNotMeetTheWalkGiveNothing)
{
    // Without entries: fewer than two points.
    const ElementPosition bare = parabola();
    (*bare)->m_ParamEntries.clear();
    // The inner entries only: the first point meets neither end.
    const ElementPosition inner = parabola();
    auto& entries = (*inner)->m_ParamEntries;
    // At least four entries are needed so that two remain after both ends are dropped. With fewer,
    // the case would end in the warning about too few points instead.
    ASSERT_GE(entries.size(), 4u);
    entries.erase(entries.begin());
    entries.pop_back();

    struct Case {
        ElementPosition spline;
        const wchar_t* warning;
    };
    for (const Case& c : {Case{bare, L"Error 181-12"}, Case{inner, L"Error 181-11"}}) {
        const std::size_t seen = warnings().size();
        BulgeVertexList v;
        // A step that yields nothing is reported but does not fail the conversion; the rest of the
        // chain still gives its vertices.
        EXPECT_EQ(loopToVertices(chainOf({{c.spline, 1}, {line({0, 0}, {4, 0}), 0}}), v), ResultOk);
        ASSERT_EQ(v.size(), 1u); // the line's alone
        EXPECT_EQ(v.front().point, ge::Point2d(4, 0));
        EXPECT_EQ(warningsSince(seen), std::vector<std::wstring>{c.warning});
    }

    // A loop that yields no vertex gives no entity.
    const ElementPosition first = parabola(), second = parabola();
    (*first)->m_ParamEntries.clear();
    (*second)->m_ParamEntries.clear();
    // Both steps are splines without entries, so each shows its warning and the loop ends with an
    // empty vertex list.
    addChainLoop({{first, 1}, {second, 0}});
    const std::size_t seen = warnings().size();
    ASSERT_EQ(data->createOutput(), ResultOk);
    EXPECT_TRUE(modelSpace().empty());
    EXPECT_EQ(warningsSince(seen), (std::vector<std::wstring>{L"Error 181-12", L"Error 181-12"}));
}

TEST_F(OutputTest, OneStepChainsAndEmptyChainsUseTheirElementOrNothing)
{
    // A loop of one step (arcs of one circle merged into one) takes its element as a closed one.
    const ElementPosition full = arcOf({3, 3}, 2, 0, 270);
    BulgeVertexList v;
    EXPECT_EQ(loopToVertices(LoopChain(), v), ResultOk);
    EXPECT_TRUE(v.empty());

    addCircleLoop({10, 0}, 1);
    CVlcClosedLoop& loop = data->m_ClosedLoops.back();
    // The circle loop is only a vehicle: with its source element removed and a chain of one step
    // put in, it looks like a loop whose arcs were merged into a single one.
    loop.m_SourceElement = nullptr;
    loop.m_Chain = chainOf({{full, 1}});
    OutputEntityList out;
    writeLoopEntities(loop, OutputKind::PolylineOnly, out);
    ASSERT_EQ(out.size(), 1u);
    const auto* p = Polyline::cast(out.front().get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->numVerts(), 2u);
    EXPECT_NEAR(p->vertices()[0].pt.distanceTo({1, 3}), 0, 1e-9);
    EXPECT_NEAR(p->vertices()[1].pt.distanceTo({5, 3}), 0, 1e-9);
    // The element covers only 270 degrees, yet the result is the full circle about (3, 3): two
    // vertices at the leftmost and rightmost points, (1, 3) and (5, 3), joined by two half arcs of
    // bulge 1.
    EXPECT_EQ(p->vertices()[0].bulge, 1.0);
    EXPECT_EQ(p->vertices()[1].bulge, 1.0);

    // No source element and no chain: nothing.
    loop.m_Chain.clear();
    out.clear();
    writeLoopEntities(loop, OutputKind::PolylineAndWipeout, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(OutputTest, BuildersAppendNothingForNoVertices)
{
    OutputEntityList out;
    // The builders answer ResultOk when there is nothing to build, so a caller has to look at the
    // list, not at the result, to learn whether an entity was made.
    EXPECT_EQ(buildPolyline({}, out), ResultOk);
    EXPECT_EQ(buildHatch({}, out), ResultOk);
    EXPECT_TRUE(out.empty());
    // A ring of fewer than three points is refused by the host: no wipeout.
    EXPECT_EQ(buildWipeout(LoopOutline{{0, 0}, {1, 0}, {0, 0}}, out), ResultOk);
    EXPECT_EQ(buildWipeout(LoopOutline{}, out), ResultOk);
    EXPECT_TRUE(out.empty());
    // The wipeout takes the database defaults.
    db.setCecolor(Color::fromIndex(5));
    // Three distinct points and the closing one are the smallest ring that gives a wipeout here;
    // the refused ring above had only two distinct points.
    EXPECT_EQ(buildWipeout(LoopOutline{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, out), ResultOk);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front()->color(), Color::fromIndex(5));
    EXPECT_EQ(out.front()->layerId(), db.clayer());
    ge::Point3d origin;
    ge::Vector3d u, v;
    Wipeout::cast(out.front().get())->getOrientation(origin, u, v);
    EXPECT_EQ(origin, ge::Point3d(-0.5, 0.5, 0));
    EXPECT_EQ(u, ge::Vector3d::kXAxis);
    // With u along X and v against Y, u x v points along -Z. The wipeout's own normal is therefore
    // opposite to the plane's, which the check of the saved file relies on.
    EXPECT_EQ(v, -ge::Vector3d::kYAxis);
}

// ---------------------------------------------------------------- wipeouts refused

TEST_F(OutputTest, ARefusedWipeoutLeavesThePolylineAloneAndUngrouped)
{
    for (std::string_view refusal : {op::kWipeoutImageDef, op::kClipBoundary}) {
        SCOPED_TRACE(std::string(refusal));
        // A new drawing for each refusal matters for the image definition, which is made once per
        // drawing: in a drawing that already had one, the armed failure might not be reached.
        DrawingScope scope(*this);
        m_CurrentSettings->m_generate_wipeout = 1;
        m_CurrentSettings->m_combine_wipeout = 1;
        addCircleLoop({10, 0}, 1);
        addCircleLoop({20, 0}, 1);
        ScopedFailures f;
        // The circle at x = 20 was added last and is converted first, so it is the one left
        // without a wipeout.
        f.fail(refusal, 1); // the last loop's wipeout, converted first
        ASSERT_EQ(data->createOutput(), ResultOk);
        std::vector<const ClassDesc*> classes;
        for (ObjectId id : modelSpace()) classes.push_back(entityAt(id)->isA());
        // The lone polyline is loose and goes first; then the other loop's group.
        EXPECT_EQ(classes, (std::vector<const ClassDesc*>{Polyline::desc(), Wipeout::desc(), Polyline::desc()}));
        const std::vector<ObjectId> ids = modelSpace();
        // A polyline without its wipeout gets no group of its own; the one group present belongs
        // to the circle at x = 10.
        EXPECT_EQ(groups(), (std::vector<std::vector<ObjectId>>{{ids[1], ids[2]}}));
    }
}

// ---------------------------------------------------------------- the work plane

TEST_F(OutputTest, ATiltedWorkPlaneReceivesTheEntities)
{
    for (std::int32_t outputKind : {2, 11}) {
        SCOPED_TRACE("output kind " + std::to_string(outputKind));
        DrawingScope scope(*this);
        // Set after the scope has opened, and again for each kind. The rings and expected segments
        // stay in the plane z = 0, and intoPlane carries them over for the comparison.
        m_OutputPlane = ge::Plane(kTiltOrigin, kTiltNormal);
        m_CurrentSettings->m_output_kind = outputKind;
        m_CurrentSettings->m_generate_wipeout = 1;
        addLoopsABC();
        ASSERT_EQ(data->createOutput(), ResultOk);

        const ge::Plane tilted(kTiltOrigin, kTiltNormal);
        const auto [ax, ay] = arbitraryAxes(kTiltNormal);
        const std::vector<ObjectId> ids = modelSpace();
        // Two entities for each of the three loops as polylines with wipeouts, but only one each
        // as hatches, for which the wipeout setting is ignored.
        EXPECT_EQ(ids.size(), outputKind == 2 ? 6u : 3u);
        for (ObjectId id : ids) {
            const Entity* e = entityAt(id);
            // Which loop: A has four vertices, B two arcs, C an arc and a line.
            auto loopBy = [](std::size_t n, double secondBulge) { return n == 4 ? 'A' : secondBulge == 0 ? 'C' : 'B'; };
            std::vector<ge::Point3d> world;
            std::vector<double> bulges;
            char loop = '?';
            if (const auto* p = Polyline::cast(e)) {
                EXPECT_TRUE(p->normal().isCodirectionalTo(kTiltNormal));
                EXPECT_NEAR(p->constantWidth(), 0.25, 1e-12);
                for (unsigned i = 0; i < p->numVerts(); ++i) {
                    ge::Point3d w;
                    // getPointAt answers in world coordinates, so these points can be compared
                    // directly, unlike the hatch's vertices below.
                    ASSERT_EQ(p->getPointAt(i, w), eOk);
                    world.push_back(w);
                    bulges.push_back(p->vertices()[i].bulge);
                }
            } else if (const auto* h = Hatch::cast(e)) {
                EXPECT_TRUE(h->normal().isCodirectionalTo(kTiltNormal));
                const Hatch::Loop& l = h->loops().front();
                for (std::size_t i = 0; i + 1 < l.vertices.size(); ++i) {
                    const ge::Point2d& q = l.vertices[i];
                    // Hatch vertices are plane coordinates measured from the world origin, with
                    // the plane's distance kept apart as the elevation. For this plane the
                    // elevation is kTiltOrigin . kTiltNormal = 1.5 + 1.732, about 3.232. Leaving
                    // that term out would put the points on a parallel plane through the origin.
                    world.push_back(ge::Point3d::kOrigin + ax * q.x + ay * q.y + kTiltNormal * h->elevation());
                    bulges.push_back(l.bulges[i]);
                }
            } else if (const auto* wo = Wipeout::cast(e)) {
                const std::vector<ge::Point3d> boundary = wo->boundaryWorld();
                const LoopOutline& ring = ringOf(loopOf(id));
                ASSERT_EQ(boundary.size(), ring.size());
                for (std::size_t i = 0; i < ring.size(); ++i)
                    EXPECT_NEAR(boundary[i].distanceTo(intoPlane(ring[i], kTiltOrigin, kTiltNormal)), 0, 1e-9);
                // The wipeout is finished here: it has no bulges, so the loop recognition below
                // could not work on it.
                continue;
            }
            // bulges[1] is read on the next line to tell a circle from a half disc, so two entries
            // are required.
            ASSERT_GE(bulges.size(), 2u);
            loop = loopBy(bulges.size(), bulges[1]);
            const std::vector<Segment> expected = segmentsOf(loop);
            ASSERT_EQ(world.size(), expected.size()) << loop;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(world[i].distanceTo(intoPlane(expected[i].from, kTiltOrigin, kTiltNormal)), 0, 1e-9)
                    << loop << i;
                // Tested against the plane as well as against the points, so the entity is shown
                // to lie in the work plane by a check that does not use arbitraryAxes.
                EXPECT_TRUE(tilted.isOn(world[i]));
                // A rotation keeps each bulge: the arcs still pass where they did.
                const ge::Point2d& next = expected[(i + 1) % expected.size()].from;
                if (!expected[i].arcMiddle) EXPECT_EQ(bulges[i], 0.0);
                else
                    EXPECT_NEAR(arcMiddleFromBulge(expected[i].from, next, bulges[i]).distanceTo(*expected[i].arcMiddle),
                                0, 1e-9);
            }
        }
    }
}

TEST_F(OutputTest, AMoveThatThrowsIsReportedAndTheEntityStaysInItsPlane)
{
    m_OutputPlane = ge::Plane(kTiltOrigin, kTiltNormal);
    addCircleLoop({10, 0}, 1);
    ScopedFailures f;
    // An exception from the move is caught for that entity alone: the stage still answers
    // ResultOk, and the polyline reaches the drawing with its old normal.
    f.throwOn(op::kTransform, 1);
    ASSERT_EQ(data->createOutput(), ResultOk);
    EXPECT_EQ(warnings(), std::vector<std::wstring>{L"Error #886-07"});
    const auto* p = Polyline::cast(entityAt(modelSpace().at(0)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->normal(), ge::Vector3d::kZAxis);
}

// ---------------------------------------------------------------- the database helpers

TEST_F(OutputTest, ARefusedAppendIsReportedAndItsNullIdStillEntersTheGroup)
{
    m_CurrentSettings->m_generate_wipeout = 1;
    m_CurrentSettings->m_combine_wipeout = 1;
    addLoopsABC();
    ScopedFailures f;
    // Groups are appended with A first and the wipeout before the polyline, so the appends run AW,
    // AP, BW, BP, CW, CP and the second is the one refused.
    f.fail(op::kAppend, 2); // A's polyline: the second entity appended
    ASSERT_EQ(data->createOutput(), ResultOk);

    EXPECT_EQ(drawn(), (std::vector<std::string>{"AW", "BW", "BP", "CW", "CP"}));
    EXPECT_EQ(warnings(), std::vector<std::wstring>{L"Error 400-0011"});
    EXPECT_NE(win::debugOutput().find(L"\nErrorStatus: 1 "), std::wstring::npos);
    const std::vector<ObjectId> ids = modelSpace();
    // The group keeps two members even though one append failed: the null id takes the polyline's
    // place, and the later groups are unaffected.
    EXPECT_EQ(groups(), (std::vector<std::vector<ObjectId>>{{ids[0], ObjectId()}, {ids[1], ids[2]}, {ids[3], ids[4]}}));
    for (ObjectId id : ids) EXPECT_TRUE(isClosed(id));
}

TEST_F(OutputTest, AppendEntityToBlockReportsEachFailingStep)
{
    struct Case {
        const char* name;
        std::function<void(ScopedFailures&)> arrange;
        std::vector<std::wstring> warnings;
        std::wstring debugLine;
    };
    // A refused lock is silent. The other rows each have a warning of their own, and only the
    // append that answers with an error status also writes a debug line; the one that throws does
    // not.
    const std::vector<Case> cases = {
        {"lock refused", [](ScopedFailures& f) { f.fail(op::kDocLock, 1); }, {}, L""},
        {"record does not open", [](ScopedFailures& f) { f.fail(op::kOpen, 1); }, {L"Error 402-36"}, L""},
        {"record not writable", [](ScopedFailures& f) { f.fail(op::kUpgradeOpen, 1); }, {L"Error 401-02"}, L""},
        {"append refused", [](ScopedFailures& f) { f.fail(op::kAppend, 1); }, {L"Error 400-0011"}, L"\nErrorStatus: 1 "},
        {"append throws", [](ScopedFailures& f) { f.throwOn(op::kAppend, 1); }, {L"Error 105"}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings pile up over the cases of this test, so each case compares only those shown
        // after this count.
        const std::size_t seen = warnings().size();
        win::clearDebugOutput();
        ScopedFailures f;
        c.arrange(f);
        const std::size_t objects = db.objectCount();
        // The entity is handed over by unique_ptr. A null id together with the unchanged object
        // count shows that a refused entity is not left in the database.
        EXPECT_TRUE(appendEntityToBlock(db.modelSpaceId(), std::make_unique<Line>(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0))).isNull());
        EXPECT_EQ(warningsSince(seen), c.warnings);
        EXPECT_EQ(win::debugOutput(), c.debugLine);
        EXPECT_EQ(db.objectCount(), objects);
        EXPECT_TRUE(isClosed(db.modelSpaceId()));
    }
    // Not an entity, and a block id that is not a block record.
    const std::size_t seen = warnings().size();
    // A group is a database object but no entity. Like a null pointer it is turned away quietly,
    // with a null id and no warning.
    EXPECT_TRUE(appendEntityToBlock(db.modelSpaceId(), std::make_unique<Group>()).isNull());
    EXPECT_TRUE(appendEntityToBlock(db.modelSpaceId(), nullptr).isNull());
    EXPECT_TRUE(warningsSince(seen).empty());
    EXPECT_TRUE(appendEntityToBlock(outLayer, std::make_unique<Line>(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0))).isNull());
    // The id opens no block record, so it is answered with the same warning as a record that does
    // not open.
    EXPECT_EQ(warningsSince(seen), std::vector<std::wstring>{L"Error 402-36"});
    EXPECT_TRUE(isClosed(outLayer));

    // And the way that works, also into a record another reader does not hold.
    const ObjectId id = appendEntityToBlock(db.modelSpaceId(), std::make_unique<Line>(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0)));
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(modelSpace(), std::vector<ObjectId>{id});
    EXPECT_TRUE(isClosed(id));
    EXPECT_TRUE(isClosed(db.modelSpaceId()));
}

TEST_F(OutputTest, CreateOutputGroupEntersAnAnonymousGroupOrNothing)
{
    const ObjectId a = appendLine(db.modelSpaceId()), b = appendLine(db.modelSpaceId(), 1);
    // A group of the drawing under the same name is never replaced.
    ObjectId named;
    {
        Dictionary* dict = nullptr;
        ASSERT_EQ(db.getGroupDictionary(dict, OpenMode::kForWrite), eOk);
        auto* g = new Group(L"the user's");
        ASSERT_EQ(dict->setAt(L"TmpGroupName", g, named), eOk);
        g->close();
        // Group and dictionary are both closed here, since createOutputGroup has to open the
        // dictionary for write itself.
        dict->close();
    }
    struct Case {
        const char* name;
        std::string_view operation;
    };
    for (const Case& c : {Case{"lock refused", op::kDocLock}, Case{"dictionary does not open", op::kGroupDictionary},
                          Case{"entry refused", op::kDictionarySetAt}}) {
        SCOPED_TRACE(c.name);
        const std::size_t objects = db.objectCount();
        ScopedFailures f;
        f.fail(c.operation, 1);
        // ResultOk again despite the failure: a missing group does not stop the output. The object
        // count shows that the unused group does not remain in the database.
        EXPECT_EQ(createOutputGroup({a, b}), ResultOk);
        EXPECT_EQ(db.objectCount(), objects);
        EXPECT_TRUE(isClosed(db.groupDictionaryId()));
    }
    const std::size_t objects = db.objectCount();
    EXPECT_EQ(createOutputGroup({}), ResultOk);
    // An empty member list creates no object at all, not even an empty group.
    EXPECT_EQ(db.objectCount(), objects);

    // The null id is passed on as it is and keeps its place between a and b, which matches what
    // the stage does after a refused append.
    EXPECT_EQ(createOutputGroup({a, ObjectId(), b}), ResultOk);
    const auto* dict = Dictionary::cast(db.objectAt(db.groupDictionaryId()));
    // Two entries, the group that was there before and the new anonymous one. The older group
    // keeps the name even though new groups pass through that same name on their way in.
    ASSERT_EQ(dict->entries().size(), 2u);
    EXPECT_EQ(dict->entries()[0].second, named);
    EXPECT_FALSE(db.objectAt(named)->isErased());
    EXPECT_EQ(Group::cast(db.objectAt(named))->description(), L"the user's");
    const auto* g = Group::cast(db.objectAt(dict->entries()[1].second));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isAnonymous());
    EXPECT_EQ(dict->entries()[1].first.rfind(L"*A", 0), 0u);
    EXPECT_EQ(g->allEntityIds(), (std::vector<ObjectId>{a, ObjectId(), b}));
    EXPECT_TRUE(isClosed(g->objectId()));
    EXPECT_TRUE(isClosed(db.groupDictionaryId()));
}

// ---------------------------------------------------------------- cancellation and failures

TEST_F(OutputTest, AnAbortBeforeOrBetweenLoopsAddsNothing)
{
    // One moment for raising the abort, with the number of loops the stage must leave untouched.
    // Raised beforehand, all three remain; raised while the first loop's entity is being moved,
    // that loop is already taken off the list and two remain.
    struct Case {
        const char* name;
        bool circlesOnly;   // loops that never meet the chain's test
        int raiseAtTransform; // 0: raised before the stage
        std::size_t loopsLeft;
    };
    const Case cases[] = {
        {"before the stage", false, 0, 3},
        {"before the stage, circles", true, 0, 3},
        {"after the first loop's move", false, 1, 2},
        {"after the first loop's move, circles", true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new run in the same drawing, which also drops the loops the case before left
        // behind. Model space is still empty, because no case of this test adds anything.
        useDrawing(db);
        m_CurrentSettings->m_generate_wipeout = 1;
        m_CurrentSettings->m_combine_wipeout = 1;
        if (c.circlesOnly) {
            for (double x : {0.0, 10.0, 20.0}) addCircleLoop({x, 0}, 1);
        } else {
            addLoopsABC();
        }
        // The drawing's wipeout variables are made with the first wipeout; made here, the count is of the run's objects.
        ASSERT_EQ(Wipeout::createImageDefinition(&db), eOk);
        ScopedFailures f;
        // The flag is set either before the stage starts or from inside its first transform, when
        // the loop being converted is the last one in the list.
        if (c.raiseAtTransform == 0) m_AbortFlag = 1;
        else f.act(op::kTransform, c.raiseAtTransform, [] { m_AbortFlag = 1; });
        const std::size_t objects = db.objectCount();

        EXPECT_EQ(data->createOutput(), ResultOk);

        EXPECT_TRUE(modelSpace().empty());
        // Entities converted before the abort are destroyed with the run's lists. Nothing was
        // appended yet, because the stage converts the loops before it writes to the drawing.
        EXPECT_EQ(db.objectCount(), objects);
        EXPECT_EQ(data->m_ClosedLoops.size(), c.loopsLeft);
        EXPECT_TRUE(warnings().empty());
        // The flag is shared by the whole program and would cancel the next case as well.
        m_AbortFlag = 0;
    }
}

TEST_F(OutputTest, AnAbortWhileAChainIsConvertedEmptiesItsVertices)
{
    const LoopChain chain = chainOf({{line({0, 0}, {0, 2}), 1}, {line({0, 2}, {2, 0}), 1}, {line({2, 0}, {0, 0}), 1}});
    m_AbortFlag = 1;
    BulgeVertexList v{{{1, 1}, 0.0}};
    try {
        loopToVertices(chain, v);
        ADD_FAILURE() << "no abort";
    } catch (int code) {
        // The abort travels as a thrown int, which the caller has to catch; createOutput turns it
        // into ResultOk, while loopToVertices lets it pass.
        EXPECT_EQ(code, AbortCode);
    }
    // The list is emptied before the abort leaves the function, so a caller never sees the old
    // vertex or part of a loop.
    EXPECT_TRUE(v.empty());
    m_AbortFlag = 0;
}

TEST_F(OutputTest, AnUnexpectedExceptionEndsTheStageWithItsWarningAndAddsNothing)
{
    m_CurrentSettings->m_generate_wipeout = 1;
    addLoopsABC();
    ScopedFailures f;
    // Loops are converted from the last to the first, so the second clip boundary is B's. The
    // polyline and wipeout of C already exist by then and have to be dropped too.
    f.throwOn(op::kClipBoundary, 2); // B's wipeout, after C's loop was converted
    // Made beforehand, as in the abort test, so the object count below is not changed by the
    // definition that comes with a first wipeout.
    ASSERT_EQ(Wipeout::createImageDefinition(&db), eOk);
    const std::size_t objects = db.objectCount();
    // Unlike an abort, an unexpected exception is answered with ResultFailed and one warning for
    // the whole stage.
    EXPECT_EQ(data->createOutput(), ResultFailed);
    EXPECT_TRUE(modelSpace().empty());
    EXPECT_EQ(db.objectCount(), objects);
    EXPECT_EQ(warnings(), std::vector<std::wstring>{L"Output stage error"});
}

// ---------------------------------------------------------------- the saved drawing, read by ezdxf

struct EzdxfEntity {
    std::string type, layer, colour;
    double area = 0;
    ge::Vector3d normal;
    std::vector<ge::Point3d> vertices;
    std::optional<double> width;
    bool closed = false;
};
struct EzdxfReport {
    // Starting at -1 makes a script that fails to run, or prints no audit line, show up as a
    // mismatch with the expected 0.
    int auditErrors = -1, auditFixes = -1;
    std::vector<EzdxfEntity> entities;
    std::vector<std::vector<int>> groups; // anonymous groups only, members ascending
    std::vector<std::vector<int>> groupOrder; // every group's members as the file lists them
    int namedGroups = 0;
    std::string text;
};

EzdxfReport readWithEzdxf(const std::string& path)
{
    EzdxfReport r;
    // Error output is merged into the same stream, so a message from Python ends up in text and is
    // printed with the failing check.
    const std::string cmd = "/usr/bin/python3 " KESTRAVA_SOURCE_DIR "/tests/pipeline/output_check.py '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        r.text += buf;
        // Each line is parsed on its own: a key word, then its values. An unknown key adds nothing
        // but its text.
        std::istringstream in(buf);
        std::string key;
        in >> key;
        if (key == "audit") in >> r.auditErrors >> r.auditFixes;
        if (key == "entity") {
            // The printed index is read only to step past it. Entities are stored in the order of
            // their lines, and the width and vertex lines later use that index, so an entity's
            // line has to come before them.
            int i = 0;
            EzdxfEntity e;
            in >> i >> e.type >> e.layer >> e.colour >> e.area >> e.normal.x >> e.normal.y >> e.normal.z;
            r.entities.push_back(e);
        }
        if (key == "width") {
            std::size_t i = 0;
            double w = 0;
            int closed = 0;
            in >> i >> w >> closed;
            // The bound also covers a width line for an entity that was not reported, which is
            // then ignored.
            if (i < r.entities.size()) {
                r.entities[i].width = w;
                r.entities[i].closed = closed == 1;
            }
        }
        if (key == "vertex") {
            std::size_t i = 0;
            ge::Point3d q;
            in >> i >> q.x >> q.y >> q.z;
            if (i < r.entities.size()) r.entities[i].vertices.push_back(q);
        }
        if (key == "group") {
            int anonymous = 0;
            in >> anonymous;
            std::vector<int> members;
            // Reads until the line has no more numbers, so a group may have any number of members.
            for (int m; in >> m;) members.push_back(m);
            if (anonymous) r.groups.push_back(members);
            else ++r.namedGroups;
        }
        if (key == "grouporder") {
            std::vector<int> members;
            for (int m; in >> m;) members.push_back(m);
            r.groupOrder.push_back(members);
        }
    }
    pclose(p);
    return r;
}

// One saved drawing and what the reader has to find in it. types and loops run in parallel, one
// entry per entity in file order, and groups holds positions in those two lists.
struct SavedCase {
    const char* name;
    std::int32_t outputKind, wipeout;
    bool tilted;
    std::vector<std::string> types; // in file order
    std::vector<char> loops;
    std::vector<std::vector<int>> groups;
};

class OutputSavedTest : public OutputTest, public testing::WithParamInterface<SavedCase> {};

TEST_P(OutputSavedTest, EzdxfReadsTheOutputWithItsAreas)
{
    const SavedCase& c = GetParam();
    m_CurrentSettings->m_output_kind = c.outputKind;
    m_CurrentSettings->m_generate_wipeout = c.wipeout;
    // Always on, but it matters only to the wipeout cases; the cases without wipeouts expect no
    // groups.
    m_CurrentSettings->m_combine_wipeout = 1;
    if (c.tilted) m_OutputPlane = ge::Plane(kTiltOrigin, kTiltNormal);
    addLoopsABC();
    ASSERT_EQ(data->createOutput(), ResultOk);

    // The case name and the process id go into the file name, so test processes running side by
    // side do not write to the same file.
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / (std::string("kestrava_output_") + c.name + "_" + std::to_string(::getpid()) + ".dxf");
    std::string error;
    ASSERT_TRUE(saveDxf(db, file.string(), error)) << error;
    const EzdxfReport r = readWithEzdxf(file.string());
    std::filesystem::remove(file);

    EXPECT_EQ(r.auditErrors, 0) << r.text;
    EXPECT_EQ(r.auditFixes, 0) << r.text;
    ASSERT_EQ(r.entities.size(), c.types.size()) << r.text;
    // The expected points are always given in the plane z = 0, so tilted and flat cases share the
    // same checks with a different origin and normal.
    const ge::Vector3d normal = c.tilted ? kTiltNormal : ge::Vector3d::kZAxis;
    const ge::Point3d origin = c.tilted ? kTiltOrigin : ge::Point3d::kOrigin;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
        const EzdxfEntity& e = r.entities[i];
        const char loop = c.loops[i];
        SCOPED_TRACE(e.type + " of loop " + loop);
        EXPECT_EQ(e.type, c.types[i]);
        EXPECT_EQ(e.layer, "Out");
        EXPECT_EQ(e.colour, "ff0000");
        if (e.type == "WIPEOUT") {
            // Its own normal is u x v, the plane's reversed: compare sizes.
            EXPECT_NEAR(std::fabs(e.area), std::fabs(ringArea(ringOf(loop))), 1e-9);
            EXPECT_NEAR(e.normal.dotProduct(normal), -1, 1e-12);
            const LoopOutline& ring = ringOf(loop);
            // The reader lists each corner once, while the ring repeats its first point at the
            // end, hence the difference of one.
            ASSERT_EQ(e.vertices.size() + 1, ring.size());
            for (std::size_t k = 0; k < e.vertices.size(); ++k)
                EXPECT_NEAR(e.vertices[k].distanceTo(intoPlane(ring[k], origin, normal)), 0, 1e-9);
            continue;
        }
        // The area is measured about the entity's own normal, so its sign is the same in the
        // tilted plane as in the flat one. The arcs count exactly: the circle has to give pi, not
        // the area of a polygon.
        EXPECT_NEAR(e.area, signedAreaOf(loop), 1e-9);
        EXPECT_NEAR(e.normal.dotProduct(normal), 1, 1e-12);
        const std::vector<Segment> segments = segmentsOf(loop);
        ASSERT_EQ(e.vertices.size(), segments.size());
        for (std::size_t k = 0; k < segments.size(); ++k)
            EXPECT_NEAR(e.vertices[k].distanceTo(intoPlane(segments[k].from, origin, normal)), 0, 1e-9);
        if (e.type == "LWPOLYLINE") {
            EXPECT_EQ(e.width, 0.25);
            EXPECT_TRUE(e.closed);
        }
    }
    // Each group holds its wipeout, then its polyline.
    EXPECT_EQ(r.groupOrder, c.groups);
    // The anonymous groups are compared as sets: members and groups are sorted on both sides,
    // because that list does not keep the order of the file.
    std::vector<std::vector<int>> sorted = c.groups;
    for (auto& g : sorted) std::sort(g.begin(), g.end());
    std::vector<std::vector<int>> read = r.groups;
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, sorted);
    EXPECT_EQ(r.namedGroups, 0);
    // Kept for a look when something is wrong.
    if (!HasFailure()) std::filesystem::remove(file);
    else std::cerr << "kept " << file << "\n";
}

// The flat and the tilted case of each kind expect the same entities, loops and groups; only the
// plane differs. The case names serve both as test suffixes and as parts of the file names, so
// they keep to letters and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputSavedTest,
    testing::Values(
        SavedCase{"polyline", 2, 0, false, {"LWPOLYLINE", "LWPOLYLINE", "LWPOLYLINE"}, {'C', 'B', 'A'}, {}},
        SavedCase{"wipeout", 2, 1, false,
                  {"WIPEOUT", "LWPOLYLINE", "WIPEOUT", "LWPOLYLINE", "WIPEOUT", "LWPOLYLINE"},
                  {'A', 'A', 'B', 'B', 'C', 'C'}, {{0, 1}, {2, 3}, {4, 5}}},
        SavedCase{"hatch", 11, 0, false, {"HATCH", "HATCH", "HATCH"}, {'C', 'B', 'A'}, {}},
        SavedCase{"polyline_tilted", 2, 0, true, {"LWPOLYLINE", "LWPOLYLINE", "LWPOLYLINE"}, {'C', 'B', 'A'}, {}},
        SavedCase{"wipeout_tilted", 2, 1, true,
                  {"WIPEOUT", "LWPOLYLINE", "WIPEOUT", "LWPOLYLINE", "WIPEOUT", "LWPOLYLINE"},
                  {'A', 'A', 'B', 'B', 'C', 'C'}, {{0, 1}, {2, 3}, {4, 5}}},
        SavedCase{"hatch_tilted", 11, 0, true, {"HATCH", "HATCH", "HATCH"}, {'C', 'B', 'A'}, {}}),
    [](const testing::TestParamInfo<SavedCase>& info) { return std::string(info.param.name); });

} // namespace
