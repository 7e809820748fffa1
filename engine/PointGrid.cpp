#include "engine/PointGrid.h"

#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

std::mutex m_GridPointLock;
std::map<std::uint32_t, ge::Point2d> GridPointMap;

namespace {

// A cell holding more entries than this is subdivided: with about one
// point per cell, such a cell only arises from a strongly uneven layout.
constexpr std::uint64_t kCrowdedCell = 64;
// Nested clusters could otherwise nest the subdivision as deep as the set.
constexpr int kMaxSubGridDepth = 24;

using Slot = GridCells::Slot;
using point_grid_detail::within;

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

// A little more than the radius, so that the range of nested cells a query
// visits never misses a point the distance test accepts through rounding.
double searchReach(const ge::Point2d& q, double radius)
{
    // The slack grows with the size of the coordinates, as rounding does: q = (300, 200) with
    // radius 10 adds about 5.1e-7. The last term keeps the reach above zero when the point and
    // radius are all zero.
    return radius + 1e-9 * (std::fabs(q.x) + std::fabs(q.y) + radius) + 1e-300;
}

// Counting sort of slots by cellOf into out, stable (set order kept within a
// cell); start gets cells + 1 entries.
template <typename CellOf>
void sortByCell(const Slot* first, std::size_t count, std::uint64_t cells, CellOf cellOf,
                std::vector<std::uint64_t>& start, std::vector<Slot>& out)
{
    start.assign(cells + 1, 0);
    std::vector<std::uint32_t> cellOfSlot(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t c = cellOf(first[i].point);
        cellOfSlot[i] = static_cast<std::uint32_t>(c);
        ++start[c + 1];
    }
    for (std::uint64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    out.resize(count);
    // start[c] runs on to the end of cell c while placing; then every entry
    // moves up one place, back to the cell starts.
    for (std::size_t i = 0; i < count; ++i) out[start[cellOfSlot[i]]++] = first[i];
    for (std::uint64_t c = cells; c > 0; --c) start[c] = start[c - 1];
    start[0] = 0;
}

} // namespace

// A nested grid over the entries of one crowded cell: its own box (the
// entries' box) and k' = floor(sqrt(count)) cells a side, built the same way.
struct GridCells::SubGrid {
    ge::Point2d minCorner;
    double width = 0.0;
    double height = 0.0;
    std::uint64_t k = 0;
    std::vector<std::uint64_t> start;
    std::vector<Slot> slots;
    // Empty while no cell is subdivided; otherwise per cell 0, or 1 + the position of its nested
    // grid in children.
    std::vector<std::uint32_t> cellSub;
    std::vector<std::unique_ptr<SubGrid>> children;

    SubGrid(const Slot* first, std::size_t count, int depth)
    {
        minCorner = first[0].point;
        ge::Point2d maxCorner = first[0].point;
        for (std::size_t i = 1; i < count; ++i) {
            const ge::Point2d& p = first[i].point;
            minCorner.x = std::min(minCorner.x, p.x);
            minCorner.y = std::min(minCorner.y, p.y);
            maxCorner.x = std::max(maxCorner.x, p.x);
            maxCorner.y = std::max(maxCorner.y, p.y);
        }
        width = maxCorner.x - minCorner.x;
        height = maxCorner.y - minCorner.y;
        k = integerSqrt(count);
        const std::uint64_t cells = k * k;
        sortByCell(first, count, cells, [this](const ge::Point2d& p) { return cellOf(p); }, start, slots);
        if (depth >= kMaxSubGridDepth) return;
        for (std::uint64_t c = 0; c < cells; ++c) {
            const std::uint64_t size = start[c + 1] - start[c];
            // Only a cell that is both crowded and smaller than this grid
            // gains from going deeper (identical points never do).
            if (size <= kCrowdedCell || size == count) continue;
            const Slot* cellFirst = slots.data() + start[c];
            if (!spread(cellFirst, size)) continue;
            if (cellSub.empty()) cellSub.assign(cells, 0);
            children.push_back(std::make_unique<SubGrid>(cellFirst, size, depth + 1));
            cellSub[c] = static_cast<std::uint32_t>(children.size());
        }
    }

    static bool spread(const Slot* first, std::size_t count)
    {
        for (std::size_t i = 1; i < count; ++i)
            if (!(first[i].point == first[0].point)) return true;
        return false;
    }

    std::uint64_t cellOf(const ge::Point2d& p) const
    {
        return slotOf(p.x - minCorner.x, width, k) * k + slotOf(p.y - minCorner.y, height, k);
    }

    // Matches in any order (the caller sorts them back into set order).
    void collect(const ge::Point2d& q, double radius, std::vector<std::size_t>& out) const
    {
        const double reach = searchReach(q, radius);
        const double x0 = q.x - reach - minCorner.x;
        const double x1 = q.x + reach - minCorner.x;
        const double y0 = q.y - reach - minCorner.y;
        const double y1 = q.y + reach - minCorner.y;
        if (x1 < 0.0 || y1 < 0.0 || x0 > width || y0 > height) return;
        const std::uint64_t c0 = slotOf(x0, width, k), c1 = slotOf(x1, width, k);
        const std::uint64_t r0 = slotOf(y0, height, k), r1 = slotOf(y1, height, k);
        for (std::uint64_t c = c0; c <= c1; ++c) {
            for (std::uint64_t r = r0; r <= r1; ++r) {
                const std::uint64_t cell = c * k + r;
                if (!cellSub.empty() && cellSub[cell] != 0) {
                    children[cellSub[cell] - 1]->collect(q, radius, out);
                    continue;
                }
                for (std::uint64_t i = start[cell]; i < start[cell + 1]; ++i)
                    if (within(slots[i].point, q, radius)) out.push_back(slots[i].index);
            }
        }
    }

    std::string validate(const Slot* cellFirst, std::size_t count) const
    {
        if (slots.size() != count) return "nested grid holds another number of entries than its cell";
        if (start.size() != k * k + 1 || start.back() != count) return "nested start table inconsistent";
        std::vector<std::size_t> mine, theirs;
        for (const Slot& s : slots) mine.push_back(s.index);
        for (std::size_t i = 0; i < count; ++i) theirs.push_back(cellFirst[i].index);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs) return "nested grid entries differ from its cell's";
        for (std::uint64_t c = 0; c < k * k; ++c) {
            if (start[c] > start[c + 1]) return "nested start table not monotonic";
            for (std::uint64_t i = start[c]; i < start[c + 1]; ++i) {
                if (cellOf(slots[i].point) != c) return "nested entry in a wrong cell";
                if (i > start[c] && !(slots[i - 1].index < slots[i].index)) return "nested cell not in set order";
            }
            if (!cellSub.empty() && cellSub[c] != 0) {
                std::string sub = children[cellSub[c] - 1]->validate(slots.data() + start[c], start[c + 1] - start[c]);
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

namespace point_grid_detail {

void recordOrigin(const ge::Point2d& origin)
{
    std::lock_guard<std::mutex> guard(m_GridPointLock);
    try {
        GridPointMap[gridThreadId()] = origin;
    } catch (...) {
        GridPointMap.erase(gridThreadId());
        throw;
    }
}

void reportNonFinite(const ge::Point2d& p)
{
    if (!std::isfinite(p.x)) engineDebugOutput("\nQNAN_1!");
    if (!std::isfinite(p.y)) engineDebugOutput("\nQNAN!_2");
}

void warnQueryEmpty(const ge::Point2d& q)
{
    wchar_t text[256];
    std::swprintf(text, 256, L"ERROR: querying out in rings found no points at all. Point: (%f, %f).", q.x, q.y);
    engineWarning(text);
}

void warnCode(const wchar_t* code)
{
    engineWarning(code);
}

double usableMargin()
{
    // A margin that is not usable (tolerances not derived yet) counts as none.
    return (std::isfinite(m_GridMargin) && m_GridMargin > 0.0) ? m_GridMargin : 0.0;
}

} // namespace point_grid_detail

GridCells::GridCells() = default;

GridCells::~GridCells()
{
    // The next grid built on this thread reuses the storage.
    RecycledVectors<std::uint64_t>::give(m_CellStart);
    RecycledVectors<Slot>::give(m_Slots);
}

void GridCells::becomeEmpty() noexcept
{
    m_Status = ResultFailed;
    m_CellsPerSide = 0;
    m_CellCount = 0;
    m_CellStart.clear();
    m_Slots.clear();
    m_CellSubGrid.clear();
    m_SubGrids.clear();
}

int GridCells::buildCells(const ge::Point2d* first, std::size_t stride, std::size_t count)
{
    try {
        const auto* bytes = reinterpret_cast<const unsigned char*>(first);
        auto pointAt = [bytes, stride](std::size_t i) -> const ge::Point2d& {
            return *reinterpret_cast<const ge::Point2d*>(bytes + i * stride);
        };
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (point_grid_detail::finite(pointAt(i))) ++n;
        m_CellsPerSide = integerSqrt(n);
        m_CellCount = m_CellsPerSide * m_CellsPerSide;
        if (m_CellStart.capacity() == 0) m_CellStart = RecycledVectors<std::uint64_t>::take();
        if (m_Slots.capacity() == 0) m_Slots = RecycledVectors<Slot>::take();
        if (n == 0) {
            m_CellStart.assign(1, 0);
            return ResultOk;
        }
        // Cell numbers are kept in 32 bits while sorting.
        if (m_CellCount > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        // A counting sort straight from the set, stable (set order within a
        // cell); a non-finite point takes no slot.
        m_CellStart.assign(m_CellCount + 1, 0);
        RecycledVector<std::uint32_t> recycled;
        std::vector<std::uint32_t>& cellOfEntry = recycled.v;
        cellOfEntry.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const ge::Point2d& p = pointAt(i);
            if (!point_grid_detail::finite(p)) continue;
            const std::uint64_t c = cellIndex(p);
            cellOfEntry[i] = static_cast<std::uint32_t>(c);
            ++m_CellStart[c + 1];
        }
        for (std::uint64_t c = 0; c < m_CellCount; ++c) m_CellStart[c + 1] += m_CellStart[c];
        m_Slots.resize(n);
        // m_CellStart[c] runs on to the end of cell c while placing; then
        // every entry moves up one place, back to the cell starts.
        for (std::size_t i = 0; i < count; ++i) {
            const ge::Point2d& p = pointAt(i);
            if (point_grid_detail::finite(p)) m_Slots[m_CellStart[cellOfEntry[i]]++] = {p, i};
        }
        for (std::uint64_t c = m_CellCount; c > 0; --c) m_CellStart[c] = m_CellStart[c - 1];
        m_CellStart[0] = 0;
        buildSubGrids();
    } catch (...) {
        engineWarning(L"Error #PO03");
        becomeEmpty();
        return ResultFailed;
    }
    return ResultOk;
}

void GridCells::buildSubGrids()
{
    for (std::uint64_t c = 0; c < m_CellCount; ++c) {
        const std::uint64_t size = m_CellStart[c + 1] - m_CellStart[c];
        if (size <= kCrowdedCell) continue;
        const Slot* first = m_Slots.data() + m_CellStart[c];
        if (!SubGrid::spread(first, size)) continue;
        if (m_CellSubGrid.empty()) m_CellSubGrid.assign(m_CellCount, 0);
        m_SubGrids.push_back(std::make_unique<SubGrid>(first, size, 1));
        m_CellSubGrid[c] = static_cast<std::uint32_t>(m_SubGrids.size());
    }
}

void GridCells::collectSubGrid(std::uint64_t cell, const ge::Point2d& q, double radius,
                               std::vector<std::size_t>& out) const
{
    m_SubGrids[m_CellSubGrid[cell] - 1]->collect(q, radius, out);
    std::sort(out.begin(), out.end());
}

std::uint64_t GridCells::cellIndex(const ge::Point2d& p) const
{
    const std::uint64_t k = m_CellsPerSide;
    if (k == 0) return 0;
    return slotOf(p.x, m_Width, k) * k + slotOf(p.y, m_Height, k);
}

std::uint64_t GridCells::cellSize(std::uint64_t cell) const
{
    if (cell >= m_CellCount) return 0;
    return m_CellStart[cell + 1] - m_CellStart[cell];
}

std::string GridCells::validateCells(const std::vector<ge::Point2d>& points) const
{
    if (m_Status != ResultOk) {
        if (m_CellCount != 0 || !m_CellStart.empty() || !m_Slots.empty() || !m_SubGrids.empty())
            return "failed grid still holds cells";
        return {};
    }
    std::uint64_t n = 0;
    for (const ge::Point2d& p : points)
        if (p.isFinite()) ++n;
    if (m_CellsPerSide != integerSqrt(n)) return "cells per side is not floor(sqrt(finite points))";
    if (m_CellCount != m_CellsPerSide * m_CellsPerSide) return "cell count is not k x k";
    if (m_CellStart.size() != m_CellCount + 1) return "start table has the wrong size";
    if (m_CellStart.back() != n || m_Slots.size() != n) return "cells do not hold every finite point";
    std::vector<std::uint8_t> seen(points.size(), 0);
    for (std::uint64_t c = 0; c < m_CellCount; ++c) {
        if (m_CellStart[c] > m_CellStart[c + 1]) return "start table not monotonic";
        for (std::uint64_t i = m_CellStart[c]; i < m_CellStart[c + 1]; ++i) {
            const Slot& s = m_Slots[i];
            if (s.index >= points.size()) return "entry outside the point set";
            if (!(s.point == points[s.index])) return "cell copy differs from the set's point";
            if (!s.point.isFinite()) return "non-finite point in a cell";
            if (seen[s.index]++) return "point in more than one cell";
            if (cellIndex(s.point) != c) return "point in a wrong cell";
            if (i > m_CellStart[c] && !(m_Slots[i - 1].index < s.index)) return "cell not in set order";
        }
        if (!m_CellSubGrid.empty() && m_CellSubGrid[c] != 0) {
            std::string sub = m_SubGrids[m_CellSubGrid[c] - 1]->validate(m_Slots.data() + m_CellStart[c],
                                                                         m_CellStart[c + 1] - m_CellStart[c]);
            if (!sub.empty()) return sub;
        }
    }
    return {};
}
