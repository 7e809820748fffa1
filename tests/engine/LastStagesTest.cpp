// The last preparation stages: coincident fix points, the hull walk over
// the free ones, and what the stages leave in the working list.
#include "engine/LastStages.h"

#include "EngineTestSupport.h"
#include "engine/Element.h"
#include "ge/CircArc2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

class LastStagesTest : public EngineTest {
protected:
    void TearDown() override
    {
        eraseThreadHulls();
        EngineTest::TearDown();
    }

    ElementPosition addLine(ElementList& list, ge::Point2d a, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
        return std::prev(list.end());
    }
    ElementPosition addPoint(ElementList& list, ge::Point2d p)
    {
        list.push_back(std::make_unique<CVlcElement>(p));
        return std::prev(list.end());
    }
    // The fix points of the list as the stage gathers them.
    static TmpFixPointArray1 fixPoints(ElementList& list)
    {
        TmpFixPointArray1 points;
        std::deque<ge::Point2d> ends;
        for (auto it = list.begin(); it != list.end(); ++it) {
            static_cast<void>(collectElementEndPoints(**it, ends));
            for (const ge::Point2d& p : ends) points.push_back(FixPoint{p, FixPointPayload{false, it}});
        }
        return points;
    }
    static std::vector<bool> marks(const TmpFixPointArray1& points)
    {
        std::vector<bool> m;
        for (const FixPoint& f : points) m.push_back(f.payload.first);
        return m;
    }
    static std::vector<std::uint32_t> ids(const ElementList& list)
    {
        std::vector<std::uint32_t> v;
        for (const auto& e : list) v.push_back(e->m_Id);
        return v;
    }
};

TEST_F(LastStagesTest, EmptyListAnswersOkAndMakesNothing)
{
    ElementList list;
    EXPECT_EQ(runLastStages(list), ResultOk);
    EXPECT_TRUE(list.empty());
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    EXPECT_TRUE(walk.slots->empty());
    EXPECT_TRUE(walk.hulls.empty());
}

// Marking rules, one row per pair of fix points: which of the four (two
// elements, two ends each; a Point element gives one) end up marked.
struct MarkCase {
    std::string name;
    // Elements in list order: a line (two points) or a Point element (one).
    std::vector<std::vector<ge::Point2d>> elements;
    std::vector<bool> marked;
    std::string debugLine; // expected among the diagnostic lines, if any
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkCoincidentTest : public LastStagesTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkCoincidentTest, MarksAsTheRulesSay)
{
    const MarkCase& c = GetParam();
    ElementList list;
    for (const auto& pts : c.elements) {
        if (pts.size() == 1) addPoint(list, pts[0]);
        else addLine(list, pts[0], pts[1]);
    }
    TmpFixPointArray1 points = fixPoints(list);
    const TmpFixPointArray1 before = points;
    markCoincidentFixPoints(points);
    EXPECT_EQ(marks(points), c.marked);
    // The points are back in their own frame.
    ASSERT_EQ(points.size(), before.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].point.x, before[i].point.x, 1e-12);
        EXPECT_NEAR(points[i].point.y, before[i].point.y, 1e-12);
    }
    if (!c.debugLine.empty()) EXPECT_TRUE(messages.hasDebug(c.debugLine)) << c.debugLine;
}

// m_ElementalFuzz is 1e-5, m_SubFuzz 1e-3 (fixture).
INSTANTIATE_TEST_SUITE_P(
    Rules, MarkCoincidentTest,
    ::testing::Values(
        MarkCase{"LinesMeetingExactly", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}}, {false, false, true, false}, ""},
        MarkCase{"LinesWithinElementalFuzz", {{{0, 0}, {1, 0}}, {{1 + 0.9e-5, 0}, {2, 0}}}, {false, false, true, false}, ""},
        MarkCase{"LinesBeyondElementalFuzz", {{{0, 0}, {1, 0}}, {{1 + 1.1e-5, 0}, {2, 0}}}, {false, false, false, false}, ""},
        MarkCase{"PointThenPoint", {{{5, 5}}, {{5, 5}}}, {false, true}, ""},
        // A Point element's fix point never marks a curve's end (it says so
        // while the end is unmarked); the end, querying later, marks it.
        MarkCase{"PointBeforeLineEnd", {{{1, 0}}, {{0, 0}, {1, 0}}}, {true, false, false}, "\n---Type: 0 "},
        // ... while the end marks the point.
        MarkCase{"LineEndBeforePoint", {{{0, 0}, {1, 0}}, {{1, 0}}}, {false, false, true}, ""},
        // Both ends of one element never mark each other.
        MarkCase{"OwnEndsStay", {{{3, 3}, {3, 3}}}, {false, false}, ""},
        // The first of a cluster stands for it; a marked entry no longer queries.
        MarkCase{"ChainStopsAtTheMarkedEnd",
                 {{{0, 0}, {1, 0}}, {{1 + 0.8e-5, 0}, {1, 5}}, {{1 + 1.6e-5, 0}, {3, 3}}},
                 {false, false, true, false, false, false}, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(LastStagesTest, CurveEndsAreMarkedOnlyStrictlyBelowSubFuzz)
{
    // The query radius equals m_SubFuzz here, so an end exactly that far
    // away is found, and must not be marked; exact binary fractions.
    m_SubFuzz = std::ldexp(1.0, -10);
    m_ElementalFuzz = m_SubFuzz;
    m_GridMargin = 0.5;
    ElementList list;
    addLine(list, {0, 0}, {1, 0});
    addLine(list, {1 + m_SubFuzz, 0}, {2, 0});
    addLine(list, {0, 4}, {1, 4});
    addLine(list, {1 + m_SubFuzz / 2, 4}, {2, 4});
    TmpFixPointArray1 points = fixPoints(list);
    markCoincidentFixPoints(points);
    EXPECT_EQ(marks(points), (std::vector<bool>{false, false, false, false, false, false, true, false}));
}

TEST_F(LastStagesTest, OneFixPointOrNoneIsLeftAlone)
{
    ElementList list;
    addPoint(list, {std::nan(""), 1});
    TmpFixPointArray1 points = fixPoints(list);
    markCoincidentFixPoints(points);
    EXPECT_FALSE(points[0].payload.first);
    TmpFixPointArray1 none;
    markCoincidentFixPoints(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(LastStagesTest, NonFiniteFixPointCountsAsMarkedAndStaysOutOfTheGrid)
{
    ElementList list;
    addLine(list, {0, 0}, {1, 0});
    TmpFixPointArray1 points = fixPoints(list);
    const auto other = addLine(list, {1, 0}, {2, 0});
    points.push_back(FixPoint{{std::numeric_limits<double>::infinity(), 0}, FixPointPayload{false, other}});
    points.push_back(FixPoint{{1, 0}, FixPointPayload{false, other}});
    markCoincidentFixPoints(points);
    EXPECT_EQ(marks(points), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(points[3].point, ge::Point2d(1, 0));
    EXPECT_TRUE(std::isinf(points[2].point.x));
}

TEST_F(LastStagesTest, NonFiniteEndIsReportedAndGivesNoFreeFixPoint)
{
    ElementList list;
    addLine(list, {5, 5}, {6, 5});
    // The element is kept with its non-finite ends (only S-1 removes it).
    const auto bad = addLine(list, {0, 0}, {std::numeric_limits<double>::infinity(), std::nan("")});
    ASSERT_TRUE((*bad)->m_Invalid);
    std::deque<ge::Point2d> ends;
    static_cast<void>(collectElementEndPoints(**bad, ends));
    ASSERT_EQ(ends.size(), 2u);
    ASSERT_FALSE(ends.back().isFinite());
    // One line for a non-finite x, one more for a non-finite y.
    long lines = 0;
    std::size_t free = 2; // the good line's ends
    for (const ge::Point2d& p : ends) {
        lines += (std::isfinite(p.x) ? 0 : 1) + (std::isfinite(p.y) ? 0 : 1);
        free += p.isFinite() ? 1 : 0;
    }
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    const std::string line = "\n---Type: <0>, Id: <" + std::to_string((*bad)->m_Id) + ">, DequeSize: <2>";
    const auto debug = messages.debug();
    EXPECT_EQ(std::count(debug.begin(), debug.end(), line), lines);
    // Only the finite ends are free; the others never reach the tree.
    EXPECT_EQ(walk.slots->size(), free);
    EXPECT_EQ(walk.tree->size(), free);
    for (const FixPointValue& v : *walk.tree) EXPECT_TRUE(v.first.isFinite());
    // The whole stage goes on past it.
    walk.releaseHulls();
    EXPECT_EQ(runLastStages(list), ResultOk);
}

TEST_F(LastStagesTest, AbortDuringMarkingPassesOn)
{
    ElementList list;
    addPoint(list, {1, 0});
    addLine(list, {0, 0}, {1, 0});
    // The point's query meets the line's end and writes a line: raise the
    // flag there, so that the marking loop itself meets it.
    const EngineDebugHandler recorder = setEngineDebugOutputHandler([](const std::string& line) {
        if (line.rfind("\n---Type:", 0) == 0) m_AbortFlag = 1;
    });
    TmpFixPointArray1 points = fixPoints(list);
    EXPECT_THROW(
        {
            try {
                markCoincidentFixPoints(points);
            } catch (int code) {
                EXPECT_EQ(code, AbortCode);
                throw;
            }
        },
        int);
    setEngineDebugOutputHandler(recorder);
}

TEST_F(LastStagesTest, AbortBeforeTheStagesDestroysTheSetAsidePoints)
{
    ElementList list;
    addPoint(list, {5, 5});
    addLine(list, {0, 0}, {1, 0});
    addLine(list, {0, 1}, {1, 1});
    m_AbortFlag = 1;
    EXPECT_THROW(runLastStages(list), int);
    m_AbortFlag = 0;
    for (const auto& e : list) EXPECT_NE(e->m_Type, ElementType::Point);
}

TEST_F(LastStagesTest, LinesMeetingExactlyMakeNoHullAndBothStay)
{
    ElementList list;
    addLine(list, {0, 0}, {1, 0});
    addLine(list, {1, 0}, {2, 0});
    const auto before = ids(list);
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    EXPECT_EQ(walk.slots->size(), 3u); // the common end once
    EXPECT_TRUE(walk.hulls.empty());
    EXPECT_EQ(validateFixPointHulls(walk), "");
    walk.releaseHulls();
    EXPECT_EQ(runLastStages(list), ResultOk);
    EXPECT_EQ(ids(list), before);
}

TEST_F(LastStagesTest, PointOnALineEndIsDestroyed)
{
    ElementList list;
    const auto line = addLine(list, {0, 0}, {1, 0});
    addPoint(list, {1, 0});
    const std::uint32_t lineId = (*line)->m_Id;
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    EXPECT_EQ(walk.slots->size(), 2u); // the point's fix point is marked
    EXPECT_TRUE(walk.hulls.empty());
    walk.releaseHulls();
    EXPECT_EQ(runLastStages(list), ResultOk);
    EXPECT_EQ(ids(list), (std::vector<std::uint32_t>{lineId}));
}

TEST_F(LastStagesTest, ShortElementsBySizeAtTheElementalBound)
{
    // Exact lengths: the bound is a power of two.
    m_ElementalFuzz = std::ldexp(1.0, -17);
    m_ElementalTol = ge::Tol(m_ElementalFuzz, m_ElementalFuzz);
    ElementList list;
    const auto keep = addLine(list, {0, 0}, {1.5 * m_ElementalFuzz, 0});
    const auto drop = addLine(list, {5, 5}, {5 + m_ElementalFuzz, 5});
    const auto longer = addLine(list, {10, 0}, {11, 0});
    ASSERT_EQ((*drop)->m_Length, m_ElementalFuzz);
    const std::uint32_t keepId = (*keep)->m_Id, dropId = (*drop)->m_Id, longerId = (*longer)->m_Id;
    EXPECT_EQ(runLastStages(list), ResultOk);
    const auto got = ids(list);
    EXPECT_NE(std::find(got.begin(), got.end(), keepId), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), longerId), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), dropId), got.end());
    for (const auto& e : list) {
        EXPECT_NE(e->m_Type, ElementType::Point);
        EXPECT_GT(e->m_Length, m_ElementalFuzz);
    }
}

TEST_F(LastStagesTest, WithoutHullsShortElementsKeepTheirPlace)
{
    // A closed square whose ends meet exactly and a short line in the
    // middle, longer than m_MainFuzz so that its ends make no cluster.
    ElementList list;
    addLine(list, {0, 0}, {1, 0});
    addLine(list, {5, 5}, {5 + 1.5 * m_MainFuzz, 5});
    addLine(list, {1, 0}, {1, 1});
    addLine(list, {1, 1}, {0, 1});
    addLine(list, {0, 1}, {0, 0});
    const auto before = ids(list);
    EXPECT_EQ(runLastStages(list), ResultOk);
    EXPECT_EQ(ids(list), before);
}

TEST_F(LastStagesTest, RedundantCopyGoesWithThePointsAside)
{
    ElementList list;
    const auto first = addLine(list, {0, 0}, {1, 0});
    addPoint(list, {0.5, 0}); // a Point takes no part in the redundancy test
    addLine(list, {0, 0}, {1, 0});
    const std::uint32_t firstId = (*first)->m_Id;
    EXPECT_EQ(runLastStages(list), ResultOk);
    EXPECT_EQ(ids(list), (std::vector<std::uint32_t>{firstId}));
}

// Free fix points as the walk sees them: a table of distances around
// m_MainFuzz between the ends of two lines.
struct GapCase {
    std::string name;
    double gap; // in m_MainFuzz
    bool hull;
};
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
class HullWalkGapTest : public LastStagesTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(HullWalkGapTest, EndsJoinAHullUpToMainFuzzInclusive)
{
    // m_MainFuzz a power of two, so that "exactly m_MainFuzz apart" is exact.
    setWorkingTolerances(std::ldexp(1.0, -7));
    ElementList list;
    addLine(list, {0, 0}, {1, 0});
    addLine(list, {1 + GetParam().gap * m_MainFuzz, 0}, {2, 0});
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    EXPECT_EQ(validateFixPointHulls(walk), "");
    EXPECT_EQ(walk.hulls.size(), GetParam().hull ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Gaps, HullWalkGapTest,
                         ::testing::Values(GapCase{"Half", 0.5, true}, GapCase{"Exactly", 1.0, true},
                                           GapCase{"OnePercentBeyond", 1.01, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LastStagesTest, FixPointOfAHullStillJoinsALaterCandidateList)
{
    // a - b - c in a row, 0.8 m_MainFuzz apart. When the walk meets a (or c)
    // first, its cluster takes b; c is still free and its cluster takes b
    // again. When it meets b first, one cluster takes all three.
    ElementList list;
    const double d = 0.8 * m_MainFuzz;
    addLine(list, {0, 10}, {0, 0});
    addLine(list, {d, 0}, {d + 10, -10});
    addLine(list, {2 * d, 0}, {2 * d + 10, 10});
    FixPointHulls walk;
    collectFixPointHulls(list, walk);
    EXPECT_EQ(validateFixPointHulls(walk), "");
    ASSERT_GE(walk.hulls.size(), 1u);
    ASSERT_LE(walk.hulls.size(), 2u);
    // c's cluster was made only if b (already taken) entered it: c alone
    // makes no hull, and its slot would stay empty.
    int near = 0;
    for (const FixPointValue& v : *walk.tree)
        if (v.first.y == 0.0) {
            ++near;
            EXPECT_FALSE(std::holds_alternative<std::monostate>((*walk.slots)[v.second])) << v.first.x;
        }
    EXPECT_EQ(near, 3);
}

// Random ends against brute force: a slot stays empty exactly when no other
// free fix point lies within m_MainFuzz of it.
TEST_F(LastStagesTest, EmptySlotsMatchBruteForceOnRandomPoints)
{
    std::mt19937 random(20261229);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ElementList list;
        // Ends in a box a few m_MainFuzz wide, so that clusters of every
        // size occur; lines long enough to stay whole.
        std::uniform_real_distribution<double> at(0.0, 12.0 * m_MainFuzz);
        std::uniform_real_distribution<double> dir(0.0, 6.283185307179586);
        const int lines = 10 + round * 5;
        for (int i = 0; i < lines; ++i) {
            const ge::Point2d a(at(random), at(random));
            const double t = dir(random);
            addLine(list, a, {a.x + std::cos(t), a.y + std::sin(t)});
        }
        FixPointHulls walk;
        collectFixPointHulls(list, walk);
        ASSERT_EQ(validateFixPointHulls(walk), "");
        std::vector<FixPointValue> values(walk.tree->begin(), walk.tree->end());
        const double r2 = m_MainFuzz * m_MainFuzz;
        for (const FixPointValue& v : values) {
            bool near = false;
            for (const FixPointValue& w : values)
                if (w.second != v.second) {
                    const double dx = w.first.x - v.first.x, dy = w.first.y - v.first.y;
                    near = near || dx * dx + dy * dy <= r2;
                }
            EXPECT_EQ(std::holds_alternative<std::monostate>((*walk.slots)[v.second]), !near) << v.second;
        }
    }
}

} // namespace
