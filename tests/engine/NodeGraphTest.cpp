/*
 * Checks the graph that links list elements through their shared end points, and the functions
 * that prune, split, validate and free it. The fixture's helpers append lines and arcs to list,
 * buildNodeGraph turns that list into map, and the assertions read the entries, which name an
 * element, the key of the node at its other end and which end that is. Some tests insert entries
 * by hand instead, to reach states a build does not leave behind. The last test compares the build
 * with a plain all-pairs computation on random input.
 */
#include "engine/NodeGraph.h"

#include "AllocationFailure.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <numbers>

namespace {

// Entries in map hold positions in list, so a test must leave the listed elements in place for as
// long as it reads the map.
class NodeGraphTest : public EngineTest {
protected:
    ElementPosition line(ge::Point2d a, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
        return std::prev(list.end());
    }
    ElementPosition arc(ge::Point2d a, ge::Point2d m, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, m, b}));
        return std::prev(list.end());
    }
    void triangle(ge::Point2d a, ge::Point2d b, ge::Point2d c)
    {
        line(a, b);
        line(b, c);
        line(c, a);
    }
    // The node whose entries all lie at p (within 1e-9).
    const NodeSet* nodeAt(const ge::Point2d& p) const
    {
        // The first entry stands for its node, and nodes without entries are passed over because
        // begin() has nothing to refer to there. Where the fuzz has merged ends that lie apart,
        // the match depends on which entry comes first.
        for (const auto& [key, node] : map)
            if (!node.empty() && getReferenceExitPoint(*node.begin()).convert2d().distanceTo(p) < 1e-9) return &node;
        return nullptr;
    }
    // Declared before map, so it is destroyed after it and the positions held by the entries stay
    // valid until the entries are gone.
    ElementList list;
    NodeMap map;
};

TEST_F(NodeGraphTest, TriangleGivesThreeNodesKeyedFromTheLeftmost)
{
    auto a = line({0, 0}, {2, 0});
    auto b = line({2, 0}, {1, 2});
    auto c = line({1, 2}, {0, 0});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(validateNodeMap(map), "");
    ASSERT_EQ(map.size(), 3u);
    // Keys in x order: (0,0) -> 0, (1,2) -> 1, (2,0) -> 2.
    const NodeSet& n0 = map.at(0);
    ASSERT_EQ(n0.size(), 2u);
    const CVlcBoundaryNode& first = *n0.begin();  // element a: starts here, ends at (2,0)
    const CVlcBoundaryNode& second = *std::next(n0.begin()); // element c: ends here, starts at (1,2)
    EXPECT_EQ(first.m_Element, a);
    // Element a runs to (2,0), the rightmost point, so its far node has key 2. An m_FarEnd of 1
    // stands for the end point and 0 for the start point: c ends in this node, so its far end is
    // its start.
    EXPECT_EQ(first.m_FarKey, 2);
    EXPECT_EQ(first.m_FarEnd, 1);
    EXPECT_EQ(*first.m_NodeRef, 0);
    EXPECT_EQ(second.m_Element, c);
    EXPECT_EQ(second.m_FarKey, 1);
    EXPECT_EQ(second.m_FarEnd, 0);
    EXPECT_EQ(map.at(1).size(), 2u);
    EXPECT_EQ(map.at(2).size(), 2u);
    // The exit point is the end of the element that lies in the entry's own node, not the far one.
    EXPECT_EQ(getReferenceExitPoint(*map.at(1).begin()), ge::Point3d(1, 2, 0));
    EXPECT_NE(findEntryFor(map.at(2), first), map.at(2).end());
    (void)b;
}

TEST_F(NodeGraphTest, EqualXKeysGoByY)
{
    // The end at (0,1) comes first in list order; (0,0), lower at the same
    // x, still takes key 0.
    line({0, 1}, {1, 0});
    line({1, 0}, {0, 0});
    line({0, 0}, {0, 1});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(map.size(), 3u);
    const std::vector<ge::Point2d> expected = {{0, 0}, {0, 1}, {1, 0}};
    for (std::int32_t key = 0; key < 3; ++key)
        for (const CVlcBoundaryNode& e : map.at(key))
            EXPECT_EQ(getReferenceExitPoint(e).convert2d(), expected[static_cast<std::size_t>(key)]) << "key " << key;
}

// The expected count is taken after pruning: the single line has two distinct end points and still
// expects 0 nodes.
struct PruneCase {
    std::string name;
    std::vector<std::pair<ge::Point2d, ge::Point2d>> lines;
    std::size_t nodes;
};
void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class PruneTest : public NodeGraphTest, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(PruneTest, DanglingChainsArePruned)
{
    for (auto [a, b] : GetParam().lines) line(a, b);
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(validateNodeMap(map), "");
    EXPECT_EQ(map.size(), GetParam().nodes);
}

// A node with fewer than two entries goes and takes its element along, which can leave the next
// node short. In TriangleWithHangingChain the node at (4,-1) goes, then (3,-1) has one entry left
// and goes too, and the corner (2,0) falls from three entries to two and stays. In
// TwoTrianglesJoinedByAPath no node is short: (3,0) lies on the path and has two entries, so 3 + 1
// + 3 = 7 remain.
INSTANTIATE_TEST_SUITE_P(
    Graphs, PruneTest,
    ::testing::Values(PruneCase{"SingleLine", {{{0, 0}, {1, 0}}}, 0},
                      PruneCase{"OpenPolyline", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {2, 3}}}, 0},
                      PruneCase{"TriangleWithHangingLine",
                                {{{0, 0}, {2, 0}}, {{2, 0}, {1, 2}}, {{1, 2}, {0, 0}}, {{2, 0}, {3, -1}}},
                                3},
                      PruneCase{"TriangleWithHangingChain",
                                {{{0, 0}, {2, 0}}, {{2, 0}, {1, 2}}, {{1, 2}, {0, 0}}, {{3, -1}, {2, 0}}, {{3, -1}, {4, -1}}},
                                3},
                      PruneCase{"TwoTrianglesJoinedByAPath",
                                {{{0, 0}, {2, 0}}, {{2, 0}, {1, 2}}, {{1, 2}, {0, 0}}, {{2, 0}, {3, 0}},
                                 {{3, 0}, {5, 0}}, {{5, 0}, {6, 2}}, {{6, 2}, {7, 0}}, {{7, 0}, {5, 0}}},
                                7}),
    [](const auto& info) { return info.param.name; });

TEST_F(NodeGraphTest, HangingLineLeavesTheCornerWithTwoEntries)
{
    triangle({0, 0}, {2, 0}, {1, 2});
    line({2, 0}, {3, -1});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    const NodeSet* corner = nodeAt({2, 0});
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->size(), 2u);
    EXPECT_EQ(nodeAt({3, -1}), nullptr);
}

// Neighbours are 0.9 f apart, but a and c are 1.8 f apart. b is already taken when c's turn comes,
// and a claimed end draws in nothing itself, so a node does not grow along a row of close points.
TEST_F(NodeGraphTest, EndsClaimNeighboursFirstComeFirstServedWithoutChaining)
{
    const double f = m_ElementalFuzz;
    const ge::Point2d a(0, 0), b(0.9 * f, 0), c(1.8 * f, 0);
    triangle(a, {1, 1}, {1, 2});
    triangle(b, {2, 1}, {2, 2});
    triangle(c, {3, 1}, {3, 2});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(validateNodeMap(map), "");
    // a claims b (0.9 f); c, 1.8 f from a, gets its own node.
    EXPECT_EQ(map.size(), 8u);
    // Two ends at a plus two at b. The node at c has its own two ends, and the six remaining
    // corners complete the count of 8.
    EXPECT_EQ(map.begin()->second.size(), 4u);
    EXPECT_EQ(std::next(map.begin())->second.size(), 2u);
    EXPECT_NEAR(getReferenceExitPoint(*std::next(map.begin())->second.begin()).x, c.x, 1e-15);
}

TEST_F(NodeGraphTest, NearlyClosedArcIsLeftOut)
{
    // An angle of t on the unit circle gives a chord just under t, so the two ends lie about half
    // the fuzz apart and fall into one node. The element would join that node to itself, so it
    // stays out.
    const double t = 0.5 * m_ElementalFuzz;
    arc({1, 0}, {-1, 0}, {std::cos(-t), std::sin(-t)});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(messages.hasDebug("\nCriticalNode Error1!"));
}

TEST_F(NodeGraphTest, ElementsWithoutUsableEndsAreLeftOut)
{
    list.push_back(std::make_unique<CVlcElement>(ge::Point2d(0.5, 0.5)));
    // No curve and no point: its end-point list comes back empty.
    list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{}));
    triangle({0, 0}, {2, 0}, {1, 2});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_TRUE(messages.hasDebug("\n--- Element Type: 3"));
    EXPECT_TRUE(messages.hasDebug("\n--- Element Type: 0"));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(validateNodeMap(map), "");
}

TEST_F(NodeGraphTest, LensGivesTwoNodesWithEntriesInIdOrder)
{
    // Two elements between the same pair of nodes must both be kept: their far keys are equal, and
    // the element tells the entries apart.
    auto upper = arc({0, 0}, {1, 1}, {2, 0});
    auto lower = arc({0, 0}, {1, -1}, {2, 0});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(validateNodeMap(map), "");
    ASSERT_EQ(map.size(), 2u);
    for (const auto& [key, node] : map) {
        ASSERT_EQ(node.size(), 2u);
        EXPECT_EQ(node.begin()->m_Element, upper);
        EXPECT_EQ(std::next(node.begin())->m_Element, lower);
    }
}

TEST_F(NodeGraphTest, DirectionsPointIntoTheElement)
{
    auto l = line({1, 1}, {4, 5});
    CVlcBoundaryNode entry{NodeRef(0), 1, l, 1};
    EXPECT_EQ(getReferenceDirection(entry, 0), ge::Vector3d(3, 4, 0));
    EXPECT_EQ(getReferenceDirection(entry, 1), ge::Vector3d(-3, -4, 0));
    EXPECT_EQ(getReferenceDirection(entry, 2), ge::Vector3d(0, 0, 0));
    EXPECT_EQ(getReferencePoint(entry, 2), ge::Point3d::kOrigin);
    EXPECT_EQ(getReferenceExitPoint(entry), ge::Point3d(1, 1, 0));
    // m_FarEnd names the far side, so 1 yields the start point and 0 the end point; 7 names
    // neither and yields the origin.
    entry.m_FarEnd = 0;
    EXPECT_EQ(getReferenceExitPoint(entry), ge::Point3d(4, 5, 0));
    entry.m_FarEnd = 7;
    EXPECT_EQ(getReferenceExitPoint(entry), ge::Point3d::kOrigin);

    // A half circle of radius 2 about (0,0) from (2,0) to (-2,0): a quarter
    // of its range from the start is the point at 45 degrees.
    auto a = arc({2, 0}, {0, 2}, {-2, 0});
    CVlcBoundaryNode onArc{NodeRef(0), 1, a, 1};
    const double s = std::sqrt(2.0);
    // On a curve the direction is the chord to the point a quarter of the range in: (s, s) - (2,
    // 0) from the start and (-s, s) - (-2, 0) from the end.
    const ge::Vector3d d0 = getReferenceDirection(onArc, 0);
    EXPECT_NEAR(d0.x, s - 2.0, 1e-12);
    EXPECT_NEAR(d0.y, s, 1e-12);
    const ge::Vector3d d1 = getReferenceDirection(onArc, 1);
    EXPECT_NEAR(d1.x, -s + 2.0, 1e-12);
    EXPECT_NEAR(d1.y, s, 1e-12);
}

TEST_F(NodeGraphTest, RemoveComponentTakesTheLeftmostPart)
{
    triangle({0, 0}, {2, 0}, {1, 2});
    triangle({5, 0}, {7, 0}, {6, 2});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(map.size(), 6u);
    // One call takes out a whole connected part, here the three nodes of the left triangle, and
    // returns true if there was something to remove.
    EXPECT_TRUE(removeComponent(map));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(validateNodeMap(map), "");
    EXPECT_NE(nodeAt({5, 0}), nullptr);
    EXPECT_TRUE(removeComponent(map));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(removeComponent(map));
}

TEST_F(NodeGraphTest, RemoveSelfLoopsErasesEntriesNamingTheirOwnNode)
{
    auto l = line({0, 0}, {1, 0});
    // The far key equals the entry's own key. A build keeps such elements out, so the loop is put
    // in by hand.
    map[3].insert({NodeRef(3), 3, l, 1});
    EXPECT_EQ(removeSelfLoops(map), ResultOk);
    // The entry goes but the node stays behind empty; at(3) would throw if it had been erased.
    EXPECT_TRUE(map.at(3).empty());
}

TEST_F(NodeGraphTest, DanglingEntryWithoutFarNodeEndsItsChain)
{
    auto l = line({0, 0}, {1, 0});
    // Key 9 has no node. Following the dangling chain warns once and stops there, but the node it
    // started from is still removed.
    map[0].insert({NodeRef(0), 9, l, 1});
    EXPECT_EQ(pruneDeadEnds(map), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Internal Error #116-1"), 1);
    EXPECT_TRUE(map.empty());
}

TEST_F(NodeGraphTest, MissingTwinShowsItsErrorAndLeavesTheChain)
{
    auto l = line({0, 0}, {1, 0});
    auto other = line({1, 0}, {2, 0});
    // Each node has one entry, but for different elements, so the partner looked up in the other
    // node is missing both times: one warning from each side.
    map[0].insert({NodeRef(0), 1, l, 1});
    map[1].insert({NodeRef(1), 0, other, 1});
    EXPECT_EQ(pruneDeadEnds(map), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Internal Error #115-1"), 2);
    EXPECT_TRUE(messages.hasDebug("\nNode size: <1>"));
    EXPECT_NE(validateNodeMap(map), "");
}

TEST_F(NodeGraphTest, ValidateFindsBrokenTwins)
{
    triangle({0, 0}, {2, 0}, {1, 2});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(validateNodeMap(map), "");
    NodeSet& n0 = map.at(0);
    // Takes away one half of a pair: node 0 is down to one entry, and the far node holds an entry
    // without its twin.
    n0.erase(n0.begin());
    EXPECT_NE(validateNodeMap(map), "");
    EXPECT_NE(validateNodeMap(map, false), "");
}

TEST_F(NodeGraphTest, AbortClearsTheMap)
{
    triangle({0, 0}, {2, 0}, {1, 2});
    m_AbortFlag = 1;
    // The abort arrives as a thrown int. The inner handler checks its value and rethrows, because
    // EXPECT_THROW looks at the type alone.
    EXPECT_THROW(
        {
            try {
                static_cast<void>(buildNodeGraph(map, list));
            } catch (int code) {
                EXPECT_EQ(code, AbortCode);
                throw;
            }
        },
        int);
    // Building, pruning and removing self-loops each empty the map when aborted, so a caller that
    // catches the abort holds no half-made graph.
    EXPECT_TRUE(map.empty());

    // The flag has to be lowered before the next build, which would otherwise abort as well.
    m_AbortFlag = 0;
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_FALSE(map.empty());
    m_AbortFlag = 1;
    EXPECT_THROW(static_cast<void>(pruneDeadEnds(map)), int);
    EXPECT_TRUE(map.empty());

    m_AbortFlag = 0;
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    m_AbortFlag = 1;
    EXPECT_THROW(static_cast<void>(removeSelfLoops(map)), int);
    EXPECT_TRUE(map.empty());
}

TEST_F(NodeGraphTest, DestroyFreesTheMap)
{
    auto owned = std::make_unique<NodeMap>();
    triangle({0, 0}, {2, 0}, {1, 2});
    EXPECT_EQ(buildNodeGraph(*owned, list), ResultOk);
    destroyNodeMap(owned);
    EXPECT_EQ(owned, nullptr);
    // The first call set the owner to null, so a repeated call has to accept a null pointer.
    destroyNodeMap(owned);
}

TEST_F(NodeGraphTest, FailedAllocationLeavesAnEmptyGraphAndSaysSo)
{
    // A triangle, a square and a two-line chain dangling from the square:
    // seven nodes once the chain is pruned.
    triangle({0, 0}, {2, 0}, {1, 2});
    line({5, 0}, {6, 0});
    line({6, 0}, {6, 1});
    line({6, 1}, {5, 1});
    line({5, 1}, {5, 0});
    line({6, 1}, {7, 2});
    line({7, 2}, {8, 2});
    int failures = 0;
    // Moves the failing allocation one further each round until a build runs through without
    // reaching it. A build may also absorb a failure and return ResultOk; the graph must then be
    // as complete as without it, and the loop goes on.
    for (long n = 0;; ++n) {
        NodeMap graph;
        failAllocationAfter(n);
        const int status = buildNodeGraph(graph, list);
        // Disarmed right after the build, so that the checks can allocate freely; the result tells
        // whether the failure was reached.
        const bool fired = disarmAllocationFailure();
        EXPECT_EQ(validateNodeMap(graph), "") << "allocation " << n;
        if (status == ResultFailed) {
            EXPECT_TRUE(fired) << "allocation " << n;
            EXPECT_TRUE(graph.empty()) << "allocation " << n;
            ++failures;
            continue;
        }
        ASSERT_EQ(status, ResultOk) << "allocation " << n;
        EXPECT_EQ(graph.size(), 7u) << "allocation " << n;
        if (!fired) break;
    }
    EXPECT_GT(failures, 0);
}

TEST_F(NodeGraphTest, KeysFollowTheEndsInXThenYOrder)
{
    // Triangles on a lattice, made in a shuffled order: many ends share an
    // x, none lies near another. The keys are the ranks of the distinct
    // points in x-then-y order.
    std::mt19937 rng(5);
    std::vector<std::pair<int, int>> cells;
    for (int cx = 0; cx < 12; ++cx)
        for (int cy = 0; cy < 12; ++cy) cells.emplace_back(cx, cy);
    std::shuffle(cells.begin(), cells.end(), rng);
    std::vector<ge::Point2d> corners;
    for (auto [cx, cy] : cells) {
        // Cells are 3 apart and the triangles 1 wide, so all 3 * 144 = 432 corners are distinct,
        // and closed triangles lose none of them to pruning.
        const ge::Point2d a(3.0 * cx, 3.0 * cy), b(3.0 * cx, 3.0 * cy + 1.0), c(3.0 * cx + 1.0, 3.0 * cy);
        if (rng() % 2)
            triangle(a, b, c);
        else
            triangle(c, a, b);
        corners.insert(corners.end(), {a, b, c});
    }
    std::sort(corners.begin(), corners.end(),
              [](const ge::Point2d& p, const ge::Point2d& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    ASSERT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(map.size(), corners.size());
    std::int32_t expected = 0;
    // Keys must run from 0 without gaps: 0 at (0,0), 1 at (0,1), 2 at (0,3).
    for (const auto& [key, node] : map) {
        EXPECT_EQ(key, expected);
        for (const CVlcBoundaryNode& e : node)
            EXPECT_EQ(getReferenceExitPoint(e).convert2d(), corners[static_cast<std::size_t>(expected)]) << "key " << key;
        ++expected;
    }
}

TEST_F(NodeGraphTest, NodeMapIsKeyedAndOrderedLikeAMap)
{
    auto a = line({0, 0}, {1, 0});
    map[5].insert({NodeRef(5), 2, a, 1});
    map[2].insert({NodeRef(2), 5, a, 0});
    map[9];
    std::vector<std::int32_t> keys;
    for (const auto& [key, node] : map) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{2, 5, 9}));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(5), 1u);
    EXPECT_EQ(map.count(4), 0u);
    // Looking up a key outside the range in use gives end(). at() throws for the gap at 3, and
    // operator[] throws for a negative key, where a std::map would insert one.
    EXPECT_EQ(map.find(-1), map.end());
    EXPECT_EQ(map.find(100), map.end());
    EXPECT_THROW(map.at(3), std::out_of_range);
    EXPECT_THROW(map[-2], std::out_of_range);
    // Erasing the first node makes the next one first; others stay put.
    const NodeSet* five = &map.at(5);
    auto next = map.erase(map.begin());
    EXPECT_EQ(next->first, 5);
    EXPECT_EQ(map.begin()->first, 5);
    EXPECT_EQ(&map.at(5), five);
    EXPECT_EQ(map.erase(9), 1u);
    EXPECT_EQ(map.erase(9), 0u);
    EXPECT_EQ(map.size(), 1u);
    // A node added below the first becomes first.
    map[1];
    EXPECT_EQ(map.begin()->first, 1);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
}

} // namespace

namespace {

// The graph as its contract states it, computed the plain way: ends sorted
// stably by x then y; each unclaimed end, in that order, claims every
// unclaimed end within the fuzz (all pairs compared); an element whose ends
// share a node stays out; then nodes with fewer than two entries go, with
// their elements, until none is left. Per node (by key): its entries as
// (element id, far key, far end), ascending id.
using Entry = std::tuple<std::int32_t, std::int32_t, std::int16_t>;
std::map<std::int32_t, std::vector<Entry>> plainGraph(const ElementList& list, double fuzz)
{
    // Numbers are given out before sorting: element j owns 2 * j for its start and 2 * j + 1 for
    // its end, which is how later steps find both.
    struct End {
        ge::Point2d p;
        std::size_t number;
    };
    std::vector<End> ends;
    std::vector<std::int32_t> ids;
    for (const auto& e : list) {
        ends.push_back({getStartPoint(*e), ends.size()});
        ends.push_back({getEndPoint(*e), ends.size()});
        ids.push_back(static_cast<std::int32_t>(e->m_Id));
    }
    std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) {
        return a.p.x < b.p.x || (a.p.x == b.p.x && a.p.y < b.p.y);
    });
    std::vector<std::int32_t> keyOf(ends.size(), -1); // by end number
    std::int32_t keys = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (keyOf[ends[i].number] != -1) continue;
        // Ends before i are claimed already, so starting at 0 changes nothing, and end i claims
        // itself at distance 0. The limit is inclusive.
        for (std::size_t j = 0; j < ends.size(); ++j)
            if (keyOf[ends[j].number] == -1 && ends[i].p.distanceTo(ends[j].p) <= fuzz) keyOf[ends[j].number] = keys;
        // A key is used up even if its node is pruned later, so the finished graph may have gaps
        // in its keys, and the tested build must have the same ones.
        ++keys;
    }
    std::vector<bool> in(ids.size());
    for (std::size_t j = 0; j < ids.size(); ++j) in[j] = keyOf[2 * j] != keyOf[2 * j + 1];
    // Degrees are counted afresh each round. For an open chain of three lines the first round
    // drops both outer ones, the second the middle one, and the third finds nothing and ends the
    // loop.
    for (bool removed = true; removed;) {
        removed = false;
        std::map<std::int32_t, int> degree;
        for (std::size_t j = 0; j < ids.size(); ++j)
            if (in[j]) ++degree[keyOf[2 * j]], ++degree[keyOf[2 * j + 1]];
        for (std::size_t j = 0; j < ids.size(); ++j)
            if (in[j] && (degree[keyOf[2 * j]] < 2 || degree[keyOf[2 * j + 1]] < 2)) in[j] = false, removed = true;
    }
    std::map<std::int32_t, std::vector<Entry>> graph;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (!in[j]) continue;
        graph[keyOf[2 * j]].emplace_back(ids[j], keyOf[2 * j + 1], std::int16_t{1});
        graph[keyOf[2 * j + 1]].emplace_back(ids[j], keyOf[2 * j], std::int16_t{0});
    }
    for (auto& [key, entries] : graph) std::sort(entries.begin(), entries.end());
    return graph;
}

} // namespace

TEST_F(NodeGraphTest, MatchesThePlainGraphOnRandomLattices)
{
    // Lines between points of a small lattice (so that many ends share an
    // x), each end moved off its lattice point: at some points by up to 0.3
    // fuzz (one node), at others to 0, 0.7 or 1.4 fuzz along one direction
    // (which ends claim which then depends on the order). Also lines that
    // repeat another, lines whose ends meet and dangling lines. From seed
    // 41 on the ends stay on their lattice points: dozens of ends share
    // each x exactly, and their order is decided by y alone.
    const double f = m_ElementalFuzz;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(0, 7), pick(0, 9);
        std::uniform_real_distribution<double> unit(-1.0, 1.0), angle(0.0, 2.0 * std::numbers::pi);
        std::map<std::pair<int, int>, ge::Vector2d> stepAt;
        auto place = [&](int x, int y) {
            if (seed > 40) return ge::Point2d(x, y);
            auto [it, fresh] = stepAt.try_emplace({x, y}, ge::Vector2d(0, 0));
            if (fresh && pick(rng) < 3) {
                const double t = angle(rng);
                it->second = ge::Vector2d(std::cos(t), std::sin(t)) * (0.7 * f);
            }
            // With a step, ends at 0 and 1.4 fuzz are too far apart to claim each other, while one
            // at 0.7 is near both, so the nodes depend on which end sorts first. Without a step
            // two ends are at most 0.6 fuzz apart and any of them claims the rest.
            const ge::Vector2d step = it->second;
            if (step.length() > 0.0) return ge::Point2d(x, y) + step * static_cast<double>(pick(rng) % 3);
            return ge::Point2d(x + 0.3 * f * unit(rng) / std::sqrt(2.0), y + 0.3 * f * unit(rng) / std::sqrt(2.0));
        };
        list.clear();
        map.clear();
        const int lines = 30 + static_cast<int>(seed) * 5;
        for (int i = 0; i < lines; ++i) {
            const int x = coord(rng), y = coord(rng);
            int u = x + pick(rng) % 3 - 1, v = y + pick(rng) % 3 - 1;
            if (pick(rng) == 0) u = x, v = y; // both ends at one point
            const ge::Point2d a = place(x, y), b = place(u, v);
            // Skips a line of no length, which from seed 41 on is what two ends at one point come
            // to.
            if (a.distanceTo(b) == 0.0) continue;
            line(a, b);
            if (pick(rng) == 0) line(b, a); // the same line again, reversed
        }
        const auto expected = plainGraph(list, f);
        ASSERT_EQ(buildNodeGraph(map, list), ResultOk);
        EXPECT_EQ(validateNodeMap(map), "") << "seed " << seed;
        std::map<std::int32_t, std::vector<Entry>> actual;
        // Entries are copied in the order the node gives them and not sorted, so the comparison
        // also checks ascending ids.
        for (const auto& [key, node] : map)
            for (const CVlcBoundaryNode& e : node)
                actual[key].emplace_back(static_cast<std::int32_t>((*e.m_Element)->m_Id), e.m_FarKey, e.m_FarEnd);
        EXPECT_EQ(actual, expected) << "seed " << seed;
    }
}
