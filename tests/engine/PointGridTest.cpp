/*
 * Checks a grid of cells that answers which points lie within a radius of a given point. Building
 * a PointGrid moves the caller's points into the grid's own frame and records the offset for the
 * current thread, so query points are given in that frame and translateByGridOrigin moves a set
 * back afterwards. A query looks at the cell of its point and the ring of up to eight cells around
 * it, and no further. Random sets are compared with a brute force search, and other tests cover
 * threads, failing allocations and vector storage that is used again.
 */
#include "engine/PointGrid.h"

#include "AllocationFailure.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace {

PointSet makeSet(const std::vector<ge::Point2d>& points)
{
    PointSet set;
    // The payload records the place in the input, so results can be named by index whatever order
    // the cells give them in.
    for (std::size_t i = 0; i < points.size(); ++i) set.push_back({points[i], i});
    return set;
}

std::size_t indexOf(const GridEntry* e) { return e->payload; }

std::vector<std::size_t> indices(const GridResult& r)
{
    std::vector<std::size_t> out;
    for (const GridEntry* e : r) out.push_back(indexOf(e));
    return out;
}

class PointGridTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A margin that keeps translations of binary fractions exact.
        m_GridMargin = 0.25;
        clearGridPointMap();
    }
};

struct SizeCase {
    std::size_t n;
    std::uint64_t k;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.n << " points"; }

class PointGridSizeTest : public PointGridTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PointGridSizeTest, CellsPerSideIsFloorOfRootOfCount)
{
    std::vector<ge::Point2d> pts;
    for (std::size_t i = 0; i < GetParam().n; ++i) pts.emplace_back(static_cast<double>(i % 7), static_cast<double>(i / 7));
    PointSet set = makeSet(pts);
    PointGrid grid(set);
    EXPECT_EQ(grid.m_CellsPerSide, GetParam().k);
    EXPECT_EQ(grid.m_CellCount, GetParam().k * GetParam().k);
    // One entry per cell and a closing one that equals the point count. With 1000 points k is 31,
    // as 32 * 32 = 1024 is too many, and the array has 962 entries.
    ASSERT_EQ(grid.m_CellStart.size(), GetParam().k * GetParam().k + 1);
    EXPECT_EQ(grid.m_CellStart.back(), GetParam().n);
    EXPECT_EQ(grid.validate(), "");
}

INSTANTIATE_TEST_SUITE_P(Counts, PointGridSizeTest,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 1}, SizeCase{3, 1}, SizeCase{4, 2}, SizeCase{10, 3},
                                           SizeCase{15, 3}, SizeCase{16, 4}, SizeCase{17, 4}, SizeCase{1000, 31}));

TEST_F(PointGridTest, MovesPointsIntoItsFrameAndRecordsTheOrigin)
{
    PointSet set = makeSet({{1.5, 2.0}, {3.0, -1.0}, {2.0, 4.5}});
    PointGrid grid(set);
    // The smallest x and y minus the margin: 1.5 - 0.25 and -1 - 0.25. The first point becomes
    // (1.5 - 1.25, 2 + 1.25), and the box reaches one margin beyond the largest coordinates,
    // giving a width of 2 and a height of 6.
    EXPECT_EQ(grid.m_Origin, ge::Point2d(1.25, -1.25));
    EXPECT_EQ(set[0].point, ge::Point2d(0.25, 3.25));
    EXPECT_EQ(set[1].point, ge::Point2d(1.75, 0.25));
    EXPECT_DOUBLE_EQ(grid.m_Width, 3.0 + 0.25 - 1.25);
    EXPECT_DOUBLE_EQ(grid.m_Height, 4.5 + 0.25 + 1.25);
    ge::Point2d origin;
    ASSERT_TRUE(lookupGridOrigin(origin));
    EXPECT_EQ(origin, grid.m_Origin);

    // A second grid on the same thread replaces the entry; moving back
    // restores the caller's frame.
    PointSet other = makeSet({{10.0, 10.0}});
    // From here on the first set can no longer be moved back through the recorded origin, so a set
    // has to be moved back before the next grid is built on the same thread.
    PointGrid second(other);
    ASSERT_TRUE(lookupGridOrigin(origin));
    EXPECT_EQ(origin, ge::Point2d(9.75, 9.75));
    translateByGridOrigin(other);
    EXPECT_EQ(other[0].point, ge::Point2d(10.0, 10.0));
    clearGridPointMap();
    EXPECT_FALSE(lookupGridOrigin(origin));
}

TEST_F(PointGridTest, FarEdgeFallsInLastColumnAndRow)
{
    PointSet set = makeSet({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}});
    PointGrid grid(set);
    ASSERT_EQ(grid.m_CellsPerSide, 2u);
    // The scaled position is exactly 2 on both axes, one past the last slot, and is brought back
    // to 1. Cells are numbered column * k + row, so this is 1 * 2 + 1 = 3; the right edge alone
    // gives 2 and the top edge alone 1.
    EXPECT_EQ(grid.cellIndex({grid.m_Width, grid.m_Height}), 3u);
    EXPECT_EQ(grid.cellIndex({grid.m_Width, 0.0}), 2u);
    EXPECT_EQ(grid.cellIndex({0.0, grid.m_Height}), 1u);
    // Outside the box and NaN are clamped, never a cell beyond the grid.
    EXPECT_EQ(grid.cellIndex({-5.0, 1e300}), 1u);
    EXPECT_EQ(grid.cellIndex({std::nan(""), std::nan("")}), 0u);
}

TEST_F(PointGridTest, VerticalLineStillHasWidth)
{
    std::vector<ge::Point2d> pts;
    for (int i = 0; i < 9; ++i) pts.emplace_back(2.0, i * 0.5);
    PointSet set = makeSet(pts);
    PointGrid grid(set);
    EXPECT_DOUBLE_EQ(grid.m_Width, 0.5);
    EXPECT_EQ(grid.validate(), "");
    // The query is copied from the set after the build, when the point is already in the grid's
    // frame; the original (2.0, 2.0) would lie elsewhere.
    PointSet query = makeSet({set[4].point});
    grid.setQueryPoints(query);
    GridResult found;
    grid.query(0, 0.5, found);
    auto got = indices(found);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::size_t>{3, 4, 5}));
}

TEST_F(PointGridTest, BoxWithoutWidthOrMarginStillWorks)
{
    m_GridMargin = 0.0;
    PointSet set = makeSet({{1, 1}, {1, 2}, {1, 3}, {1, 4}});
    PointGrid grid(set);
    // With no width there is nothing to divide by, so the height alone separates the points. From
    // the second point, radius 1 takes in the one below, itself and the one above.
    EXPECT_EQ(grid.m_Width, 0.0);
    EXPECT_EQ(grid.validate(), "");
    PointSet query = makeSet({set[1].point});
    grid.setQueryPoints(query);
    GridResult found;
    EXPECT_EQ(grid.query(0, 1.0, found), 3u);

    // All points in one place: no width and no height.
    PointSet same = makeSet({{5, 5}, {5, 5}, {5, 5}});
    PointGrid single(same);
    PointSet q2 = makeSet({same[0].point});
    single.setQueryPoints(q2);
    EXPECT_EQ(single.query(0, 0.0, found), 3u);
}

TEST_F(PointGridTest, EmptyOrNonFiniteSetAnswersNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PointSet empty;
    PointGrid none(empty);
    EXPECT_EQ(none.m_CellCount, 0u);
    EXPECT_EQ(none.validate(), "");
    PointSet query = makeSet({{0, 0}});
    none.setQueryPoints(query);
    // Starts with a stale null entry, which the query has to remove even though the grid has no
    // cells.
    GridResult found{nullptr};
    EXPECT_EQ(none.query(0, 1.0, found), 0u);
    EXPECT_TRUE(found.empty());

    PointSet nans = makeSet({{nan, 1.0}, {2.0, std::numeric_limits<double>::infinity()}});
    PointGrid bad(nans);
    EXPECT_EQ(bad.m_CellCount, 0u);
    bad.setQueryPoints(query);
    EXPECT_EQ(bad.query(0, 1e9, found), 0u);
    EXPECT_TRUE(messages.hasDebug("\nQNAN_1!"));
    EXPECT_TRUE(messages.hasDebug("\nQNAN!_2"));
    // A grid without cells answers quietly, unlike a query in a filled grid that finds no point,
    // which warns (see BadIndicesAndLonelyQueriesWarn).
    EXPECT_EQ(messages.warnings().size(), 0u);
}

TEST_F(PointGridTest, NonFinitePointsAreLeftOutOfTheCells)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PointSet set = makeSet({{0, 0}, {nan, 0}, {1, 1}, {0.5, nan}, {1, 0}, {0, 1}});
    PointGrid grid(set);
    // Four finite points: k = 2, the box is theirs.
    EXPECT_EQ(grid.m_CellsPerSide, 2u);
    // The closing entry counts the 4 points placed in cells, not the 6 in the set. Indices in an
    // answer still refer to the whole set, so 1 and 3 are missing from it.
    EXPECT_EQ(grid.m_CellStart.back(), 4u);
    EXPECT_EQ(grid.m_Origin, ge::Point2d(-0.25, -0.25));
    EXPECT_EQ(grid.validate(), "");
    PointSet query = makeSet({set[0].point});
    grid.setQueryPoints(query);
    GridResult found;
    grid.query(0, 10.0, found);
    auto got = indices(found);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::size_t>{0, 2, 4, 5}));
    // A non-finite query point finds nothing.
    PointSet nanQuery = makeSet({{nan, nan}});
    grid.setQueryPoints(nanQuery);
    EXPECT_EQ(grid.query(0, 10.0, found), 0u);
}

TEST_F(PointGridTest, RadiusIsInclusive)
{
    PointSet set = makeSet({{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}});
    PointGrid grid(set);
    PointSet query = makeSet({set[0].point});
    grid.setQueryPoints(query);
    GridResult found;
    // The points at (0.5, 0) and (0, 0.5) lie exactly on the radius and belong to the answer; the
    // diagonal one is about 0.707 away.
    grid.query(0, 0.5, found);
    auto got = indices(found);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::size_t>{0, 1, 3}));
}

// Nine points, one per cell of a 3 x 3 grid (column-major numbering).
class RingOrderTest : public PointGridTest {
protected:
    void SetUp() override
    {
        // The base class has to set the margin before the grid is built. The width is then 2.5,
        // and x = 0, 1, 2 scale to 0.3, 1.5 and 2.7, which puts one point in each column.
        PointGridTest::SetUp();
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) pts.emplace_back(col * 1.0, row * 1.0);
        set = makeSet(pts);
        grid = std::make_unique<PointGrid>(set);
    }
    std::vector<ge::Point2d> pts;
    // Query results are pointers into this vector, so it must not grow or be replaced while they
    // are in use.
    PointSet set;
    std::unique_ptr<PointGrid> grid;
};

TEST_F(RingOrderTest, CellsAreColumnMajor)
{
    ASSERT_EQ(grid->m_CellsPerSide, 3u);
    for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(grid->cellIndex(set[i].point), i);
    EXPECT_EQ(grid->validate(), "");
}

TEST_F(RingOrderTest, QueryVisitsCentreThenRingInItsOrder)
{
    PointSet query = makeSet({set[4].point});
    grid->setQueryPoints(query);
    GridResult found;
    // Every point is within reach: the order is the order of the walk.
    ASSERT_EQ(grid->query(0, 10.0, found), 9u);
    // Centre (1,1) = cell 4; columns 0, 1, 2 with rows 0 then 2; then (0,1), (2,1).
    EXPECT_EQ(indices(found), (std::vector<std::size_t>{4, 0, 2, 3, 5, 6, 8, 1, 7}));
}

TEST_F(RingOrderTest, QueryAtAnEdgeSkipsCellsBeyondItAndNeverWraps)
{
    // A cell number alone does not show an edge: column 1, row -1 would compute to 1 * 3 - 1 = 2,
    // a real cell, so column and row need checking separately.
    PointSet query = makeSet({set[0].point});
    grid->setQueryPoints(query);
    GridResult found;
    ASSERT_EQ(grid->query(0, 10.0, found), 4u);
    // Corner cell 0: (1,1) is cell 4, (0,1) cell 1, (1,0) cell 3. Cell 2 (top
    // of column 0) would be the wrapped neighbour of row -1 and must not come.
    EXPECT_EQ(indices(found), (std::vector<std::size_t>{0, 1, 4, 3}));
}

TEST_F(RingOrderTest, QueryCellAndRingDirectly)
{
    PointSet query = makeSet({set[4].point});
    grid->setQueryPoints(query);
    GridResult found{nullptr, nullptr};
    EXPECT_EQ(grid->queryCell(8, 0, 10.0, found), 1u);
    EXPECT_EQ(indices(found), (std::vector<std::size_t>{8}));
    found.clear();
    // The ring around corner cell 0 comes in the same order as in a full query but without the
    // centre cell.
    EXPECT_EQ(grid->queryRing(1, 0, 0, found, 10.0), ResultOk);
    EXPECT_EQ(indices(found), (std::vector<std::size_t>{1, 4, 3}));
    EXPECT_EQ(grid->cellSize(4), 1u);
    EXPECT_EQ(grid->cellSize(9), 0u);
}

TEST_F(RingOrderTest, RadiusBeyondACellStaysInTheFirstRing)
{
    std::vector<ge::Point2d> many;
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 5; ++row) many.emplace_back(col * 1.0, row * 1.0);
    PointSet big = makeSet(many);
    PointGrid g(big);
    ASSERT_EQ(g.m_CellsPerSide, 5u);
    PointSet query = makeSet({big[0].point});
    g.setQueryPoints(query);
    GridResult found;
    // The radius covers all 25 points, yet the corner cell has three neighbours, so four points
    // come back. A caller that needs every point within a radius has to keep it within one cell's
    // size.
    EXPECT_EQ(g.query(0, 100.0, found), 4u);
}

TEST_F(RingOrderTest, BadIndicesAndLonelyQueriesWarn)
{
    // Lies outside the box, so it is clamped to the last cell, whose point is more than 1 away.
    // That makes the final query below valid but empty, which gives the warning with coordinates.
    PointSet query = makeSet({{100.0, 100.0}});
    grid->setQueryPoints(query);
    GridResult found;
    // With one query point, index 1 is already one too far.
    EXPECT_EQ(grid->query(1, 1.0, found), 0u);
    EXPECT_EQ(messages.countWarning(L"Error #PO05"), 1);
    EXPECT_EQ(grid->queryCell(0, 3, 1.0, found), 0u);
    EXPECT_EQ(grid->queryCell(99, 0, 1.0, found), 0u);
    EXPECT_EQ(messages.countWarning(L"Error #PO04"), 2);
    EXPECT_EQ(grid->query(0, 1.0, found), 0u);
    EXPECT_EQ(messages.countWarning(L"ERROR: querying out in rings found no points at all. Point: (100.000000, 100.000000)."), 1);
}

TEST_F(RingOrderTest, QueryAllLeavesTheLastQuerysResult)
{
    PointSet query = makeSet({set[0].point, set[8].point});
    grid->setQueryPoints(query);
    GridResult found;
    EXPECT_EQ(grid->queryAll(found, 0.1), ResultOk);
    // The queries share one result that is started afresh each time, so what is left belongs to
    // the second point.
    EXPECT_EQ(indices(found), (std::vector<std::size_t>{8}));
}

// Brute force: every point within the radius whose cell is the query's cell
// or one of its eight neighbours (by the cell formula, computed here), in
// the order centre, ring, and set order within each cell.
std::vector<std::size_t> bruteForce(const PointGrid& g, const PointSet& set, const ge::Point2d& q, double radius)
{
    const auto k = static_cast<long>(g.m_CellsPerSide);
    // The conditions are negated so that NaN, like a zero extent or a position at or below 0, ends
    // up in slot 0. The minimum pulls the far edge into the last slot.
    auto slot = [k](double v, double extent) {
        if (!(extent > 0.0) || !(v > 0.0)) return 0L;
        return std::min(k - 1, static_cast<long>(std::floor(static_cast<double>(k) * v / extent)));
    };
    const long qx = slot(q.x, g.m_Width), qy = slot(q.y, g.m_Height);
    // Numbers the cells in the order of the walk: 0 for the centre, 1 to 6 for the rows below and
    // above in the left, middle and right columns, 7 and 8 for left and right in the same row, -1
    // for cells out of reach. The cell above the centre gets 1 + 1 * 2 + 1 = 4.
    auto rank = [&](long cx, long cy) -> int {
        if (cx == qx && cy == qy) return 0;
        if (std::abs(cx - qx) > 1 || std::abs(cy - qy) > 1) return -1;
        if (cy != qy) return 1 + static_cast<int>((cx - qx + 1) * 2 + (cy > qy ? 1 : 0));
        return cx < qx ? 7 : 8;
    };
    std::vector<std::pair<int, std::size_t>> hits;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const ge::Point2d& p = set[i].point;
        if (!p.isFinite() || p.distanceTo(q) > radius) continue;
        const int r = rank(slot(p.x, g.m_Width), slot(p.y, g.m_Height));
        if (r >= 0) hits.emplace_back(r, i);
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::size_t> out;
    for (auto& h : hits) out.push_back(h.second);
    return out;
}

struct RandomCase {
    std::string name;
    std::function<std::vector<ge::Point2d>(std::mt19937&)> make;
    double radius;
};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class PointGridRandomTest : public PointGridTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(PointGridRandomTest, MatchesBruteForceNeighbourSearch)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 3; ++round) {
        PointSet set = makeSet(GetParam().make(rng));
        PointGrid grid(set);
        ASSERT_EQ(grid.validate(), "");
        GridResult found;
        for (std::size_t i = 0; i < set.size(); i += 3) {
            found.clear();
            grid.queryPoint(set[i].point, GetParam().radius, found);
            std::vector<std::size_t> got;
            for (const GridEntry* e : found) got.push_back(static_cast<std::size_t>(e - set.data()));
            ASSERT_EQ(got, bruteForce(grid, set, set[i].point, GetParam().radius)) << "query " << i;
            // By plain distances alone: every answer within the radius and
            // given once; every point within the radius and within one
            // cell's width and height (the ring around the centre cell
            // always reaches that far) among the answers.
            const double reach = std::min(grid.m_Width, grid.m_Height) / static_cast<double>(grid.m_CellsPerSide);
            std::vector<std::size_t> sortedGot = got;
            std::sort(sortedGot.begin(), sortedGot.end());
            ASSERT_TRUE(std::adjacent_find(sortedGot.begin(), sortedGot.end()) == sortedGot.end()) << "query " << i;
            for (std::size_t j : got) ASSERT_LE(set[j].point.distanceTo(set[i].point), GetParam().radius);
            for (std::size_t j = 0; j < set.size(); ++j) {
                const double d = set[j].point.distanceTo(set[i].point);
                // Strictly nearer than one cell side means at most one column and one row away, so
                // such a point cannot be missed. Farther points within the radius may be, and are
                // left to the comparison above.
                if (d <= GetParam().radius && d < reach) {
                    ASSERT_TRUE(std::binary_search(sortedGot.begin(), sortedGot.end(), j)) << "query " << i << " point " << j;
                }
            }
        }
    }
}

std::vector<ge::Point2d> uniform(std::mt19937& rng, int n, double lo, double hi)
{
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<ge::Point2d> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(d(rng), d(rng));
    return pts;
}

// UniformWideRadius has 20 cells per side, each about half a unit wide, against a radius of 4, so
// the ring and not the radius limits most answers. Uniform has 38 per side and cells of about 2.6,
// so its radius of 2 is smaller than a cell.
INSTANTIATE_TEST_SUITE_P(
    Sets, PointGridRandomTest,
    ::testing::Values(
        RandomCase{"Uniform", [](std::mt19937& r) { return uniform(r, 1500, 0.0, 100.0); }, 2.0},
        RandomCase{"UniformWideRadius", [](std::mt19937& r) { return uniform(r, 400, 0.0, 10.0); }, 4.0},
        RandomCase{"TightClusterAndFarOutlier",
                   [](std::mt19937& r) {
                       // With the outlier there are 2001 points and 44 cells per side, each more
                       // than 22000 wide, so the whole cluster falls into one cell.
                       auto pts = uniform(r, 2000, 0.0, 0.01);
                       pts.emplace_back(1e6, 1e6);
                       return pts;
                   },
                   0.0004},
        RandomCase{"NestedClusters",
                   [](std::mt19937& r) {
                       auto pts = uniform(r, 600, 0.0, 1.0);
                       auto inner = uniform(r, 600, 0.5, 0.5001);
                       pts.insert(pts.end(), inner.begin(), inner.end());
                       pts.emplace_back(-1e5, 3e5);
                       return pts;
                   },
                   0.00002},
        RandomCase{"ClusterWithDuplicates",
                   [](std::mt19937& r) {
                       auto pts = uniform(r, 300, 0.0, 0.001);
                       for (int i = 0; i < 300; ++i) pts.push_back(pts[static_cast<std::size_t>(i)]);
                       pts.emplace_back(500.0, 0.0);
                       return pts;
                   },
                   0.0001},
        RandomCase{"OnALine",
                   [](std::mt19937& r) {
                       std::uniform_real_distribution<double> d(0.0, 50.0);
                       std::vector<ge::Point2d> pts;
                       // x is the same for all points, so the box is just two margins wide, 0.5,
                       // and its cells are tall and narrow.
                       for (int i = 0; i < 900; ++i) pts.emplace_back(3.0, d(r));
                       return pts;
                   },
                   0.5}),
    [](const auto& info) { return info.param.name; });

TEST_F(PointGridTest, EachThreadKeepsItsOwnOrigin)
{
    constexpr int kThreads = 4;
    std::vector<ge::Point2d> seen(kThreads);
    std::vector<ge::Point2d> built(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes to its own slot of seen and built, so no lock is needed, and the
        // slots are read after the join.
        threads.emplace_back([t, &seen, &built] {
            for (int round = 0; round < 50; ++round) {
                PointSet set = makeSet({{t * 10.0 + round, 1.0}, {t * 10.0 + round + 1.0, 2.0}});
                PointGrid grid(set);
                built[static_cast<std::size_t>(t)] = grid.m_Origin;
                lookupGridOrigin(seen[static_cast<std::size_t>(t)]);
                translateByGridOrigin(set);
                if (!(set[0].point == ge::Point2d(t * 10.0 + round, 1.0))) built[static_cast<std::size_t>(t)] = {};
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[static_cast<std::size_t>(t)], built[static_cast<std::size_t>(t)]);
        // The last round is 49, and both smallest coordinates lose the margin of 0.25; for thread
        // 2 that gives (68.75, 0.75).
        EXPECT_EQ(built[static_cast<std::size_t>(t)], ge::Point2d(t * 10.0 + 49 - 0.25, 0.75));
    }
}

TEST_F(PointGridTest, FailedAllocationLeavesAGridWithoutCells)
{
    // A cluster crowded enough for a nested grid, and an outlier.
    std::vector<ge::Point2d> pts;
    // Steps of 1/1024 are exact in binary, so moving the points into the grid's frame and back
    // restores them exactly, as the comparison with pts below demands. The outlier stretches the
    // cells to about 100 units, which puts all 100 cluster points into one.
    for (int i = 0; i < 100; ++i) pts.emplace_back((i % 10) / 1024.0, (i / 10) / 1024.0);
    pts.emplace_back(1000.0, 1000.0);
    int failures = 0;
    for (long n = 0;; ++n) {
        clearGridPointMap();
        // Built before the failure is armed, and anew each round because the constructor moves the
        // points.
        PointSet set = makeSet(pts);
        failAllocationAfter(n);
        PointGrid grid(set);
        const bool fired = disarmAllocationFailure();
        EXPECT_EQ(grid.validate(), "") << "allocation " << n;
        GridResult found;
        // Adjacent points are about 0.00098 apart and diagonal ones about 0.00138, both within
        // 0.0015, while the next one along is 0.00195 away.
        const std::size_t hits = grid.queryPoint(set[0].point, 0.0015, found);
        // Whatever happened, the caller can move its points back.
        translateByGridOrigin(set);
        for (std::size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(set[i].point, pts[i]) << "allocation " << n;
        if (grid.status() == ResultFailed) {
            EXPECT_TRUE(fired) << "allocation " << n;
            EXPECT_EQ(grid.m_CellCount, 0u);
            EXPECT_EQ(hits, 0u);
            ++failures;
            continue;
        }
        // (0, 0) and its neighbours a 1024th away, straight and diagonally.
        EXPECT_EQ(hits, 4u) << "allocation " << n;
        // A round in which the failure fired but the grid still came out whole does not end the
        // loop; the first round that did not reach the failing allocation does.
        if (!fired) break;
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(messages.countWarning(L"Error #PO01") + messages.countWarning(L"Error #PO03"), failures);
}

} // namespace

namespace {

// A type of its own, so that no grid or graph built by another test shares
// the storage kept for it.
struct RecycledProbe {
    int value = 0;
};

} // namespace

TEST(RecycledVectorsTest, StorageGivenBackIsTakenAgainEmptyAndOnlyOnItsThread)
{
    using Kept = RecycledVectors<RecycledProbe>;
    std::vector<RecycledProbe> big(1000), small(10);
    const RecycledProbe* bigStorage = big.data();
    Kept::give(small);
    Kept::give(big);
    EXPECT_TRUE(big.empty());
    // Another thread keeps storage of its own: it finds none of this.
    std::size_t otherCapacity = 1;
    // The join ends the thread before the result is read, and the starting value of 1 shows that
    // the 0 was written by the thread.
    std::thread([&otherCapacity] { otherCapacity = Kept::take().capacity(); }).join();
    EXPECT_EQ(otherCapacity, 0u);
    // The largest comes back first, empty, in the same storage.
    std::vector<RecycledProbe> again = Kept::take();
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 1000u);
    EXPECT_EQ(again.data(), bigStorage);
    // The vector taken here is a temporary that is not given back, so the next call finds nothing
    // left and returns one without capacity.
    EXPECT_GE(Kept::take().capacity(), 10u);
    EXPECT_EQ(Kept::take().capacity(), 0u);
}

TEST_F(PointGridTest, GridsBuiltInTurnOnOneThreadAnswerAsAFreshOne)
{
    // The second and third grids reuse the storage of the ones before
    // (smaller, then larger than it): their answers are those of the plain
    // distances.
    std::mt19937 rng(9);
    for (std::size_t n : {2000u, 300u, 5000u}) {
        std::uniform_real_distribution<double> d(0.0, 10.0);
        std::vector<ge::Point2d> points;
        for (std::size_t i = 0; i < n; ++i) points.emplace_back(d(rng), d(rng));
        PointSet set = makeSet(points);
        // The grid goes out of scope at the end of each round, which is what frees its storage for
        // the next size.
        PointGrid grid(set);
        ASSERT_EQ(grid.validate(), "");
        GridResult found;
        // Within one cell's width: the grid looks no further than the
        // neighbouring cells.
        const double radius = 5.0 / std::sqrt(static_cast<double>(n));
        for (std::size_t q = 0; q < n; q += 7) {
            // found is not cleared here: queryPoint has to start each answer afresh. For n = 2000
            // the radius is about 0.11 against cells of about 0.24, so the ring holds every match.
            grid.queryPoint(set[q].point, radius, found);
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < n; ++i)
                if (set[i].point.distanceTo(set[q].point) <= radius) expected.push_back(i);
            // Cell by cell: compared as sets.
            std::vector<std::size_t> actual = indices(found);
            std::sort(actual.begin(), actual.end());
            EXPECT_EQ(actual, expected) << "n " << n << " query " << q;
        }
    }
}
