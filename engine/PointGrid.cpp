/*
 * Buckets a point set into a square grid of cells and answers radius searches from the query
 * point's cell and its neighbours. Construction runs in a fixed order: measure the box, record its
 * lower-left corner for the thread, shift the points into the grid's frame, then count, place and,
 * for crowded cells, nest. Queries take coordinates in that shifted frame, pass through a clamped
 * cell numbering and end in a distance test on the candidates. Grids share the lock-guarded map of
 * origins, from which a thread can later shift its points back.
 */
#include "engine/PointGrid.h"

#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwchar>
#include <limits>

std::mutex m_GridPointLock;
std::map<std::uint32_t, ge::Point2d> GridPointMap;

namespace {

// A cell holding more entries than this is subdivided: with about one
// point per cell, such a cell only arises from a strongly uneven layout.
constexpr std::uint64_t kCrowdedCell = 64;
// Nested clusters could otherwise nest the subdivision as deep as the set.
constexpr int kMaxSubGridDepth = 24;

// Floor of the square root. The floating-point root is only a first guess, since a large n loses
// digits as a double; the two loops then correct it in integers. For n = 10 the guess 3 stands,
// because 9 <= 10 < 16.
std::uint64_t integerSqrt(std::uint64_t n)
{
    auto k = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (k > 0 && k * k > n) --k;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}

// floor(k v / extent) limited to [0, k - 1]; NaN and values below the box
// count as 0, an extent that is not positive puts everything in slot 0.
std::uint64_t slotOf(double v, double extent, std::uint64_t k)
{
    // The tests are written as negated comparisons so that NaN, for which every comparison is
    // false, also ends here.
    if (k <= 1 || !(extent > 0.0) || !(v > 0.0)) return 0;
    const double t = static_cast<double>(k) * v / extent;
    // The upper limit is tested before the cast, because converting a double too large for the
    // integer type is undefined. With k = 4 and extent 10, v = 6 gives t = 2.4 and slot 2, while v
    // = 10 gives t = 4 and is held at slot 3.
    if (!(t < static_cast<double>(k))) return k - 1;
    return std::min<std::uint64_t>(k - 1, static_cast<std::uint64_t>(t));
}

bool within(const ge::Point2d& p, const ge::Point2d& q, double radius)
{
    return p.distanceTo(q) <= radius;
}

// A little more than the radius, so that the range of nested cells a query
// visits never misses a point the distance test accepts through rounding.
double searchReach(const ge::Point2d& q, double radius)
{
    // The slack grows with the size of the coordinates, as rounding does: q = (300, 200) with
    // radius 10 adds about 5.1e-7. The last term keeps the reach above zero when the point and
    // radius are all zero.
    return radius + 1e-9 * (std::fabs(q.x) + std::fabs(q.y) + radius) + 1e-300;
}

void warnQueryEmpty(const ge::Point2d& q)
{
    wchar_t text[256];
    std::swprintf(text, 256, L"ERROR: querying out in rings found no points at all. Point: (%f, %f).", q.x, q.y);
    engineWarning(text);
}

} // namespace

// A nested grid over the entries of one crowded cell: its own box (the
// entries' box) and k' = floor(sqrt(count)) cells a side, built the same way.
struct PointGrid::SubGrid {
    ge::Point2d minCorner;
    double width = 0.0;
    double height = 0.0;
    std::uint64_t k = 0;
    // Entries of cell c occupy positions start[c] up to, but not including, start[c + 1]; the
    // extra last element is the total.
    std::vector<std::uint64_t> start;
    std::vector<GridEntry*> entries;
    // Empty while no cell is subdivided; otherwise per cell 0, or 1 + the position of its nested
    // grid in children.
    std::vector<std::uint32_t> cellSub;
    std::vector<std::unique_ptr<SubGrid>> children;

    // Needs at least one entry, all with finite points, given in set order. The pointers are
    // copied, so the range passed in is not needed afterwards.
    SubGrid(GridEntry* const* first, std::size_t count, int depth)
    {
        minCorner = first[0]->point;
        ge::Point2d maxCorner = first[0]->point;
        for (std::size_t i = 1; i < count; ++i) {
            const ge::Point2d& p = first[i]->point;
            minCorner.x = std::min(minCorner.x, p.x);
            minCorner.y = std::min(minCorner.y, p.y);
            maxCorner.x = std::max(maxCorner.x, p.x);
            maxCorner.y = std::max(maxCorner.y, p.y);
        }
        width = maxCorner.x - minCorner.x;
        height = maxCorner.y - minCorner.y;
        k = integerSqrt(count);
        const std::uint64_t cells = k * k;
        start.assign(cells + 1, 0);
        // Counts are stored one place to the right so that the running sum below turns them
        // directly into start positions: cell sizes 2, 0, 3 become 0, 2, 0, 3 and then 0, 2, 2, 5.
        for (std::size_t i = 0; i < count; ++i) ++start[cellOf(first[i]->point) + 1];
        for (std::uint64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
        entries.resize(count);
        // Write positions that advance per cell, kept apart so that start itself stays unchanged.
        std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
        // Entries are placed in the order they came, so each nested cell remains in set order,
        // which validate checks.
        for (std::size_t i = 0; i < count; ++i) entries[fill[cellOf(first[i]->point)]++] = first[i];
        // The outermost nested grid has depth 1. At the limit, cells remain undivided however full
        // they are, and collect scans them entry by entry.
        if (depth >= kMaxSubGridDepth) return;
        for (std::uint64_t c = 0; c < cells; ++c) {
            const std::uint64_t size = start[c + 1] - start[c];
            // Only a cell that is both crowded and smaller than this grid
            // gains from going deeper (identical points never do).
            if (size <= kCrowdedCell || size == count) continue;
            GridEntry* const* cellFirst = entries.data() + start[c];
            if (!spread(cellFirst, size)) continue;
            if (cellSub.empty()) cellSub.assign(cells, 0);
            children.push_back(std::make_unique<SubGrid>(cellFirst, size, depth + 1));
            // Taken after the push, so the number is the position plus one and 0 stays free to
            // mean no nested grid.
            cellSub[c] = static_cast<std::uint32_t>(children.size());
        }
    }

    static bool spread(GridEntry* const* first, std::size_t count)
    {
        for (std::size_t i = 1; i < count; ++i)
            if (!(first[i]->point == first[0]->point)) return true;
        return false;
    }

    std::uint64_t cellOf(const ge::Point2d& p) const
    {
        return slotOf(p.x - minCorner.x, width, k) * k + slotOf(p.y - minCorner.y, height, k);
    }

    // Matches in any order (the caller sorts them back into set order).
    void collect(const ge::Point2d& q, double radius, std::vector<GridEntry*>& out) const
    {
        const double reach = searchReach(q, radius);
        const double x0 = q.x - reach - minCorner.x;
        const double x1 = q.x + reach - minCorner.x;
        const double y0 = q.y - reach - minCorner.y;
        const double y1 = q.y + reach - minCorner.y;
        // A query whose reach misses the box must leave here: slotOf would otherwise clamp it onto
        // the edge cells and test their entries for nothing.
        if (x1 < 0.0 || y1 < 0.0 || x0 > width || y0 > height) return;
        // Clamping trims the range to the box. With width 10, k = 4, x0 = -1 and x1 = 6, columns 0
        // to 2 are visited. An axis without extent gives slot 0 at both ends.
        const std::uint64_t c0 = slotOf(x0, width, k), c1 = slotOf(x1, width, k);
        const std::uint64_t r0 = slotOf(y0, height, k), r1 = slotOf(y1, height, k);
        for (std::uint64_t c = c0; c <= c1; ++c) {
            for (std::uint64_t r = r0; r <= r1; ++r) {
                const std::uint64_t cell = c * k + r;
                if (!cellSub.empty() && cellSub[cell] != 0) {
                    // Nested grids keep the points in the same frame, so q passes down unchanged
                    // and the child trims the range against its own smaller box.
                    children[cellSub[cell] - 1]->collect(q, radius, out);
                    continue;
                }
                for (std::uint64_t i = start[cell]; i < start[cell + 1]; ++i)
                    if (within(entries[i]->point, q, radius)) out.push_back(entries[i]);
            }
        }
    }

    // Checks this grid against the slice of the parent's entries it was built from, then descends
    // into its children with their own slices.
    std::string validate(GridEntry* const* cellFirst, std::size_t count) const
    {
        if (entries.size() != count) return "nested grid holds another number of entries than its cell";
        if (start.size() != k * k + 1 || start.back() != count) return "nested start table inconsistent";
        // Both sides are sorted as copies because the nested grid regroups the entries by cell;
        // only the contents have to agree, not the sequence.
        std::vector<GridEntry*> mine(entries.begin(), entries.end());
        std::vector<GridEntry*> theirs(cellFirst, cellFirst + count);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs) return "nested grid entries differ from its cell's";
        for (std::uint64_t c = 0; c < k * k; ++c) {
            if (start[c] > start[c + 1]) return "nested start table not monotonic";
            for (std::uint64_t i = start[c]; i < start[c + 1]; ++i) {
                if (cellOf(entries[i]->point) != c) return "nested entry in a wrong cell";
                if (i > start[c] && !(entries[i - 1] < entries[i])) return "nested cell not in set order";
            }
            if (!cellSub.empty() && cellSub[c] != 0) {
                std::string sub = children[cellSub[c] - 1]->validate(entries.data() + start[c], start[c + 1] - start[c]);
                if (!sub.empty()) return sub;
            }
        }
        return {};
    }
};

std::uint32_t gridThreadId()
{
    static std::atomic<std::uint32_t> next{0};
    // Set when a thread first calls this and constant for it afterwards; the atomic increment
    // gives each thread a different number, starting at 1.
    thread_local const std::uint32_t id = ++next;
    return id;
}

// Drops the origins of all threads, not just the caller's. Until a thread builds another grid,
// translateByGridOrigin leaves its points where they are.
void clearGridPointMap()
{
    std::lock_guard<std::mutex> guard(m_GridPointLock);
    GridPointMap.clear();
}

bool lookupGridOrigin(ge::Point2d& origin)
{
    std::lock_guard<std::mutex> guard(m_GridPointLock);
    auto it = GridPointMap.find(gridThreadId());
    if (it == GridPointMap.end()) return false;
    origin = it->second;
    return true;
}

// Must run on the thread that built the grid, before that thread builds another, since only the
// latest origin is kept. Nothing records that a set was moved back, so a second call shifts it
// again. With origin (98, 48), point (2, 2) returns to (100, 50).
void translateByGridOrigin(PointSet& points)
{
    ge::Point2d origin;
    if (!lookupGridOrigin(origin)) return;
    for (GridEntry& e : points) {
        e.point.x += origin.x;
        e.point.y += origin.y;
    }
}

PointGrid::PointGrid(PointSet& points) : m_Points(&points)
{
    try {
        // Starting from inverted infinities lets the first finite point set all four limits
        // without a special case.
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX, maxX = -minX, maxY = -minX;
        std::size_t finiteCount = 0;
        for (const GridEntry& e : points) {
            // One infinite coordinate would stretch the box without bound and make every slot
            // meaningless.
            if (!e.point.isFinite()) continue;
            ++finiteCount;
            minX = std::min(minX, e.point.x);
            minY = std::min(minY, e.point.y);
            maxX = std::max(maxX, e.point.x);
            maxY = std::max(maxY, e.point.y);
        }
        // A margin that is not usable (tolerances not derived yet) counts as none.
        const double margin = (std::isfinite(m_GridMargin) && m_GridMargin > 0.0) ? m_GridMargin : 0.0;
        if (finiteCount > 0) m_Origin = ge::Point2d(minX - margin, minY - margin);
        {
            // The lock covers only the map write, so threads building their own grids do not wait
            // for each other while moving points.
            std::lock_guard<std::mutex> guard(m_GridPointLock);
            GridPointMap[gridThreadId()] = m_Origin;
        }
        // Run before and after the shift: the first pass shows bad input, the second also shows a
        // coordinate that the subtraction itself made non-finite.
        auto reportNonFinite = [&points]() {
            for (const GridEntry& e : points) {
                if (!std::isfinite(e.point.x)) engineDebugOutput("\nQNAN_1!");
                if (!std::isfinite(e.point.y)) engineDebugOutput("\nQNAN!_2");
            }
        };
        reportNonFinite();
        // Non-finite points are shifted too, so that translateByGridOrigin can later treat the
        // whole set alike.
        for (GridEntry& e : points) {
            e.point.x -= m_Origin.x;
            e.point.y -= m_Origin.y;
        }
        if (finiteCount > 0) {
            // For x from 100 to 110 and margin 2, the origin is 98 and the width 112 - 98 = 14, so
            // the points lie between 2 and 12 in the grid's frame.
            m_Width = (maxX + margin) - m_Origin.x;
            m_Height = (maxY + margin) - m_Origin.y;
        }
        reportNonFinite();
    } catch (...) {
        engineWarning(L"Error #PO01");
        // The cell count is still 0 here, so queryPoint and query find nothing.
        return;
    }
    buildCells();
}

// Defined here because destroying the unique_ptr members needs the complete SubGrid type, which
// the header only declares.
PointGrid::~PointGrid() = default;

// A counting sort in two passes over the set: the first sizes the cells, the second places the
// pointers. Both must skip the same points and use the same numbering, or entries would spill into
// a neighbouring cell.
int PointGrid::buildCells()
{
    try {
        std::uint64_t n = 0;
        for (const GridEntry& e : *m_Points)
            if (e.point.isFinite()) ++n;
        // Since k x k never exceeds n, there is on average at least one point per cell: 10 finite
        // points give k = 3 and 9 cells.
        m_CellsPerSide = integerSqrt(n);
        m_CellCount = m_CellsPerSide * m_CellsPerSide;
        m_CellStart.assign(m_CellCount + 1, 0);
        // The start table already holds its single 0, so a grid without cells still satisfies
        // validate.
        if (n == 0) return -111;
        std::vector<std::uint64_t> counts(m_CellCount + 1, 0);
        for (const GridEntry& e : *m_Points) {
            if (!e.point.isFinite()) continue;
            const std::uint64_t c = cellIndex(e.point);
            // The clamped numbering never gets here; a number at or above the
            // cell count must never write past the counts.
            if (c >= m_CellCount) {
                engineWarning(L"Error: BIG!");
                continue;
            }
            ++counts[c];
        }
        m_CellStart[0] = 0;
        for (std::uint64_t c = 0; c < m_CellCount; ++c) m_CellStart[c + 1] = m_CellStart[c] + counts[c];
        if (m_CellStart[m_CellCount] != n) engineWarning(L"Error #PO1");
        // The counts are reused as the number of entries already placed in each cell.
        std::fill(counts.begin(), counts.end(), 0);
        m_CellEntries.assign(m_CellStart[m_CellCount], nullptr);
        for (GridEntry& e : *m_Points) {
            if (!e.point.isFinite()) continue;
            const std::uint64_t c = cellIndex(e.point);
            if (c >= m_CellCount) continue;
            // Walking the set from front to back leaves the pointers of a cell ascending, the set
            // order that unsorted answers rely on.
            m_CellEntries[m_CellStart[c] + counts[c]] = &e;
            ++counts[c];
        }
        // Has to come last, because nested grids are built from the finished slices of
        // m_CellEntries.
        buildSubGrids();
    } catch (...) {
        engineWarning(L"Error #PO03");
    }
    return ResultOk;
}

void PointGrid::buildSubGrids()
{
    for (std::uint64_t c = 0; c < m_CellCount; ++c) {
        const std::uint64_t size = m_CellStart[c + 1] - m_CellStart[c];
        if (size <= kCrowdedCell) continue;
        GridEntry* const* first = m_CellEntries.data() + m_CellStart[c];
        // Points that all coincide cannot be separated by any grid, so their cell keeps the plain
        // scan.
        if (!SubGrid::spread(first, size)) continue;
        if (m_CellSubGrid.empty()) m_CellSubGrid.assign(m_CellCount, 0);
        m_SubGrids.push_back(std::make_unique<SubGrid>(first, size, 1));
        m_CellSubGrid[c] = static_cast<std::uint32_t>(m_SubGrids.size());
    }
}

std::uint64_t PointGrid::cellIndex(const ge::Point2d& p) const
{
    const std::uint64_t k = m_CellsPerSide;
    // This 0 is not a valid cell number; callers have to check m_CellCount before using it as an
    // index.
    if (k == 0) return 0;
    // With k = 3 and a box of 14 by 14, point (12, 2) has column floor(2.57) = 2 and row
    // floor(0.43) = 0, hence cell 6.
    return slotOf(p.x, m_Width, k) * k + slotOf(p.y, m_Height, k);
}

std::uint64_t PointGrid::cellSize(std::uint64_t cell) const
{
    if (cell >= m_CellCount) return 0;
    return m_CellStart[cell + 1] - m_CellStart[cell];
}

// Adds to whatever result already holds. The cell number is not checked here, so callers must pass
// one below m_CellCount.
void PointGrid::appendCellMatches(std::uint64_t cell, const ge::Point2d& q, double radius, GridResult& result) const
{
    if (!m_CellSubGrid.empty() && m_CellSubGrid[cell] != 0) {
        // Marks where this cell's matches begin, so that the sort leaves those of cells visited
        // earlier in place.
        const std::size_t first = result.size();
        m_SubGrids[m_CellSubGrid[cell] - 1]->collect(q, radius, result);
        // Entry pointers into one vector: their order is the set order.
        std::sort(result.begin() + static_cast<std::ptrdiff_t>(first), result.end());
        return;
    }
    for (std::uint64_t i = m_CellStart[cell]; i < m_CellStart[cell + 1]; ++i)
        if (within(m_CellEntries[i]->point, q, radius)) result.push_back(m_CellEntries[i]);
}

void PointGrid::appendRingMatches(int ring, std::uint64_t centre, const ge::Point2d& q, double radius,
                                  GridResult& result) const
{
    // Also protects the divisions below, as m_CellsPerSide is 0 when there are no cells.
    if (ring < 0 || m_CellCount == 0 || centre >= m_CellCount) return;
    // Signed arithmetic lets a column or row left of or below the grid become negative and be
    // rejected by visit, instead of wrapping to a huge number.
    const auto k = static_cast<std::int64_t>(m_CellsPerSide);
    const auto ix = static_cast<std::int64_t>(centre / m_CellsPerSide);
    const auto iy = static_cast<std::int64_t>(centre % m_CellsPerSide);
    auto visit = [&](std::int64_t col, std::int64_t row) {
        // Cells beyond an edge are skipped, never wrapped into another column.
        if (col < 0 || row < 0 || col >= k || row >= k) return;
        appendCellMatches(static_cast<std::uint64_t>(col * k + row), q, radius, result);
    };
    // Handled apart because the loop below would visit the centre cell twice, once as each of its
    // two rows.
    if (ring == 0) {
        visit(ix, iy);
        return;
    }
    for (std::int64_t col = ix - ring; col <= ix + ring; ++col) {
        visit(col, iy - ring);
        visit(col, iy + ring);
    }
    // The side columns leave out the corners, which the loop above has covered, so no cell is
    // visited twice. Ring 2 thus has 5 + 5 + 3 + 3 = 16 cells before edge clipping.
    for (std::int64_t col : {ix - ring, ix + ring})
        for (std::int64_t row = iy - ring + 1; row <= iy + ring - 1; ++row) visit(col, row);
}

std::size_t PointGrid::queryCell(std::uint64_t cell, std::size_t queryIndex, double radius, GridResult& result) const
{
    result.clear();
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size() || cell >= m_CellCount) {
        engineWarning(L"Error #PO04");
        return 0;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    if (q.isFinite()) appendCellMatches(cell, q, radius, result);
    return result.size();
}

// Does not empty result, so a caller can gather several rings into one list; clearing it
// beforehand is up to the caller.
int PointGrid::queryRing(int ring, std::uint64_t centre, std::size_t queryIndex, GridResult& result,
                         double radius) const
{
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size()) {
        engineWarning(L"Error #PO06");
        return ResultOk;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    if (q.isFinite()) appendRingMatches(ring, centre, q, radius, result);
    return ResultOk;
}

std::size_t PointGrid::queryPoint(const ge::Point2d& q, double radius, GridResult& result) const
{
    result.clear();
    if (m_CellCount == 0 || !q.isFinite()) return 0;
    // A point outside the box is assigned to the nearest edge cell, so it can still find entries
    // near that edge; the distance test decides.
    const std::uint64_t centre = cellIndex(q);
    appendCellMatches(centre, q, radius, result);
    // Ring 1 only: the search never goes beyond the eight neighbouring cells.
    appendRingMatches(1, centre, q, radius, result);
    return result.size();
}

std::size_t PointGrid::query(std::size_t queryIndex, double radius, GridResult& result) const
{
    result.clear();
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size()) {
        engineWarning(L"Error #PO05");
        return 0;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    const std::size_t found = queryPoint(q, radius, result);
    // Zero matches are expected from a grid without cells or a non-finite point, so neither raises
    // the warning.
    if (found == 0 && m_CellCount > 0 && q.isFinite()) warnQueryEmpty(q);
    return found;
}

int PointGrid::queryAll(GridResult& result, double radius) const
{
    if (!m_QueryPoints) return ResultOk;
    for (std::size_t i = 0; i < m_QueryPoints->size(); ++i) query(i, radius, result);
    return ResultOk;
}

// Recomputes cell numbers from the current coordinates, so it is meaningful only while the points
// are in the grid's frame, not after they have been moved back.
std::string PointGrid::validate() const
{
    if (!m_Points) return "no point set";
    std::uint64_t n = 0;
    for (const GridEntry& e : *m_Points)
        if (e.point.isFinite()) ++n;
    if (m_CellsPerSide != integerSqrt(n)) return "cells per side is not floor(sqrt(finite points))";
    if (m_CellCount != m_CellsPerSide * m_CellsPerSide) return "cell count is not k x k";
    if (m_CellStart.size() != m_CellCount + 1) return "start table has the wrong size";
    if (m_CellStart.back() != n || m_CellEntries.size() != n) return "cells do not hold every finite point";
    // One flag per set element. With n entries in total, each finite and none repeated, every
    // finite point must be present exactly once.
    std::vector<std::uint8_t> seen(m_Points->size(), 0);
    const GridEntry* base = m_Points->data();
    for (std::uint64_t c = 0; c < m_CellCount; ++c) {
        if (m_CellStart[c] > m_CellStart[c + 1]) return "start table not monotonic";
        for (std::uint64_t i = m_CellStart[c]; i < m_CellStart[c + 1]; ++i) {
            const GridEntry* e = m_CellEntries[i];
            // Checked before the pointer is followed or turned into an index into seen.
            if (e < base || e >= base + m_Points->size()) return "entry outside the point set";
            if (!e->point.isFinite()) return "non-finite point in a cell";
            if (seen[static_cast<std::size_t>(e - base)]++) return "point in more than one cell";
            if (cellIndex(e->point) != c) return "point in a wrong cell";
            if (i > m_CellStart[c] && !(m_CellEntries[i - 1] < e)) return "cell not in set order";
        }
        if (!m_CellSubGrid.empty() && m_CellSubGrid[c] != 0) {
            std::string sub = m_SubGrids[m_CellSubGrid[c] - 1]->validate(m_CellEntries.data() + m_CellStart[c],
                                                                         m_CellStart[c + 1] - m_CellStart[c]);
            if (!sub.empty()) return sub;
        }
    }
    return {};
}
