#pragma once
// PointGrid: which points of a set lie within a distance of a query point.
//
// A uniform grid of k x k cells (k = floor(sqrt(n))) over the box of the
// set widened by m_GridMargin, filled by a counting sort; a query looks at
// the query point's own cell and the eight cells around it, never further,
// whatever the radius. The grid moves the set's points into its own frame
// (minus m_Origin, the widened box's lower-left corner) and keeps a copy of
// them sorted by cell, so that a query reads one contiguous run per cell;
// its answers are pointers into the caller's set. The origin of the last
// grid built on a thread is kept in GridPointMap under that thread's id so
// that the caller can move its points back (translateByGridOrigin).
//
// The set's entries carry a payload of the caller's type, which the grid
// never looks at: BasicPointGrid<Payload> over BasicPointSet<Payload>.
//
// Degenerate input:
// - Only the finite points are bucketed: n, k and the box count the finite
//   points alone. Non-finite points are translated like the others (NaN
//   stays NaN), write a diagnostic line and are never found by a query.
// - A set without finite points gives a grid without cells: every query
//   answers nothing.
// - A box without width or height (all points on one vertical or
//   horizontal line and no margin) still works: that axis has one column
//   or row in use.
// - A query point that is not finite finds nothing.
//
// Cells that the uniform layout leaves crowded (a tight cluster far from an
// outlier puts almost every point in one cell) are subdivided inside: such
// a cell answers from a nested grid of its own over its points and sorts
// its matches back into set order. The neighbours and their order are
// those of the plain layout; only a scan over the whole crowded cell per
// query is avoided.
//
// A grid whose building fails (memory) shows its warning, keeps no cells
// (every query answers nothing) and answers ResultFailed from status().
//
// Concurrency: a grid belongs to the thread that builds it; its queries are
// const and may run from several threads at once. GridPointMap is guarded
// by m_GridPointLock; the functions below take it.
#include "ge/Point2d.h"
#include "pipeline/RunFlags.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Vectors whose storage a thread keeps between builds. A large build
// (grid, node graph) then writes into pages it has already touched instead
// of fresh ones: glibc maps every large array afresh and a page fault costs
// microseconds. take() answers an empty vector holding the largest storage
// kept; give() empties a vector and keeps its storage in place of the
// smallest kept when it is larger. At most kKept vectors per element type
// and thread, freed when the thread ends (give() after that frees at once).
// Each thread has its own: no locks.
template <typename T>
class RecycledVectors {
public:
    static std::vector<T> take() noexcept
    {
        std::vector<T> out;
        if (t_Gone) return out;
        auto& kept = store().vectors;
        std::size_t best = 0;
        for (std::size_t i = 1; i < kKept; ++i)
            if (kept[i].capacity() > kept[best].capacity()) best = i;
        out.swap(kept[best]);
        return out;
    }
    static void give(std::vector<T>& v) noexcept
    {
        v.clear();
        if (t_Gone) return;
        auto& kept = store().vectors;
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < kKept; ++i)
            if (kept[i].capacity() < kept[smallest].capacity()) smallest = i;
        if (v.capacity() > kept[smallest].capacity()) v.swap(kept[smallest]);
    }

private:
    static constexpr std::size_t kKept = 4;
    struct Store {
        std::array<std::vector<T>, kKept> vectors;
        ~Store() { t_Gone = true; }
    };
    static Store& store()
    {
        thread_local Store s;
        return s;
    }
    // Set once the thread's store is destroyed (thread exit), so that an
    // object destroyed later on that thread does not use it.
    static inline thread_local bool t_Gone = false;
};

// A vector taken from RecycledVectors for the life of a scope and given
// back at its end, however the scope is left.
template <typename T>
struct RecycledVector {
    std::vector<T> v = RecycledVectors<T>::take();
    RecycledVector() = default;
    RecycledVector(const RecycledVector&) = delete;
    RecycledVector& operator=(const RecycledVector&) = delete;
    ~RecycledVector() { RecycledVectors<T>::give(v); }
};

// One element of a point set: the point, which the grid reads and
// translates, and a payload that the grid never looks at.
template <typename Payload>
struct BasicGridEntry {
    ge::Point2d point;
    Payload payload;
};

// A point set. The grid keeps pointers into it: the set must not grow,
// shrink or move while a grid over it is in use.
template <typename Payload>
using BasicPointSet = std::vector<BasicGridEntry<Payload>>;

// Query results: pointers to entries of the grid's point set.
template <typename Payload>
using BasicGridResult = std::vector<BasicGridEntry<Payload>*>;

// The common form: a position (or any number) as payload.
using GridEntry = BasicGridEntry<std::size_t>;
using PointSet = BasicPointSet<std::size_t>;
using GridResult = BasicGridResult<std::size_t>;

// The cells, whatever the payload: everything but the entries themselves.
class GridCells {
public:
    // Column-major cell number of a point in the grid's frame: column
    // min(k - 1, floor(k x / m_Width)), row likewise, number column x k +
    // row. Coordinates below the box (or NaN) count as the first column or
    // row, beyond it as the last. 0 for a grid without cells.
    std::uint64_t cellIndex(const ge::Point2d& p) const;
    // Entries in the cell; 0 for a cell number beyond the grid.
    std::uint64_t cellSize(std::uint64_t cell) const;
    // ResultOk, or ResultFailed when building failed (the grid has no cells).
    [[nodiscard]] int status() const { return m_Status; }

    // Fields in the order of the record.
    std::uint64_t m_CellsPerSide = 0;
    std::uint64_t m_CellCount = 0;
    std::vector<std::uint64_t> m_CellStart;
    double m_Width = 0.0;
    double m_Height = 0.0;
    ge::Point2d m_Origin;

    // A point of the set in the grid's frame and its position in the set.
    struct Slot {
        ge::Point2d point;
        std::size_t index;
    };
    // A crowded cell's nested grid (see the class comment).
    struct SubGrid;

    GridCells();
    ~GridCells();
    GridCells(const GridCells&) = delete;
    GridCells& operator=(const GridCells&) = delete;

protected:
    // From the set's points: the box, m_Origin (recorded for the thread),
    // m_Width and m_Height; then moves the points by minus m_Origin.
    // Reports non-finite points. ResultFailed (nothing moved, no origin
    // recorded for the thread) when the origin cannot be recorded.
    template <typename Entries>
    [[nodiscard]] int buildFrame(Entries& entries);
    // The cells from the finite points of count entries laid out stride
    // bytes apart, the first point at first (the set's own storage, read in
    // place rather than copied first). ResultFailed with no cells when memory
    // runs out.
    [[nodiscard]] int buildCells(const ge::Point2d* first, std::size_t stride, std::size_t count);
    // No cells, status ResultFailed; never throws.
    void becomeEmpty() noexcept;
    // Consistency of the cells with the points (in set order, the set's
    // current points); empty when consistent, else what is wrong.
    std::string validateCells(const std::vector<ge::Point2d>& points) const;

    // Calls out(index) for every point of the cell within radius of q
    // (inclusive), in set order.
    template <typename Out>
    void forEachInCell(std::uint64_t cell, const ge::Point2d& q, double radius, Out&& out) const;
    // The same for every cell of ring `ring` around centre (the cells whose
    // column and row differ from the centre's by at most ring, one of them
    // by exactly ring) that lies inside the grid: for ring 1 the cells of
    // rows iy - 1 and iy + 1 of columns ix - 1, ix, ix + 1 (column by
    // column, lower row first), then (ix - 1, iy) and (ix + 1, iy).
    template <typename Out>
    void forEachInRing(int ring, std::uint64_t centre, const ge::Point2d& q, double radius, Out&& out) const;
    // The centre cell of q, then ring 1.
    template <typename Out>
    void forEachNear(const ge::Point2d& q, double radius, Out&& out) const;

private:
    void buildSubGrids();
    // The matches of a subdivided cell, ascending.
    void collectSubGrid(std::uint64_t cell, const ge::Point2d& q, double radius, std::vector<std::size_t>& out) const;

    int m_Status = ResultOk;
    std::vector<Slot> m_Slots; // the finite points, by cell, in set order within a cell
    // Per cell: 0, or 1 + the position of its nested grid in m_SubGrids.
    std::vector<std::uint32_t> m_CellSubGrid;
    std::vector<std::unique_ptr<SubGrid>> m_SubGrids;
};

template <typename Payload>
class BasicPointGrid : public GridCells {
public:
    using Entry = BasicGridEntry<Payload>;
    using Set = BasicPointSet<Payload>;
    using Result = BasicGridResult<Payload>;

    // Builds the grid over points and moves every point of the set by minus
    // m_Origin; records m_Origin in GridPointMap under the calling thread's
    // id (replacing that thread's earlier entry). Never throws: a failure
    // shows its warning, leaves the grid without cells and sets status().
    explicit BasicPointGrid(Set& points);

    // The set from which query points are taken by index; its points must be
    // in the grid's frame. Not owned.
    void setQueryPoints(const Set& queryPoints) { m_QueryPoints = &queryPoints; }

    // Empties result, then appends, in set order, every entry of the cell
    // within radius (inclusive) of query point queryIndex. Answers the
    // number of pointers in result. A cell or query index out of range
    // shows "Error #PO04" and answers 0.
    std::size_t queryCell(std::uint64_t cell, std::size_t queryIndex, double radius, Result& result) const;
    // Appends the matches of every cell of ring `ring` around centre (see
    // forEachInRing). ResultOk; a query index out of range shows
    // "Error #PO06" and answers ResultFailed.
    [[nodiscard]] int queryRing(int ring, std::uint64_t centre, std::size_t queryIndex, Result& result,
                                double radius) const;
    // The neighbours of query point queryIndex within radius: the centre
    // cell's matches, then those of ring 1. Empties result first; answers
    // its size. An empty result for a finite query point over a grid with
    // points shows "ERROR: querying out in rings found no points at all.
    // Point: (x, y)."; a query index out of range shows "Error #PO05".
    std::size_t query(std::size_t queryIndex, double radius, Result& result) const;
    // query for every query index in turn, into the same result (each run
    // empties it first). ResultOk; ResultFailed without query points.
    [[nodiscard]] int queryAll(Result& result, double radius) const;
    // query for a point given directly (in the grid's frame); no warning.
    std::size_t queryPoint(const ge::Point2d& q, double radius, Result& result) const;

    // Consistency of the cells with the point set: start table monotonic and
    // ending at the number of finite points, every finite point in exactly
    // one cell (its own), cells in set order, the cell copy equal to the
    // set's points, nested grids holding exactly their cell's entries; a
    // failed grid holds no cells. Empty when consistent, else what is wrong.
    std::string validate() const;

    Set* m_Points = nullptr;
    const Set* m_QueryPoints = nullptr;
};

using PointGrid = BasicPointGrid<std::size_t>;

// The numeric id of the calling thread under which its grid origin is
// kept (unique per thread for the life of the process).
std::uint32_t gridThreadId();

// Thread id -> origin of the last grid that thread built.
extern std::mutex m_GridPointLock;
extern std::map<std::uint32_t, ge::Point2d> GridPointMap;

// Empties GridPointMap (the processing stage does so at the start of a run).
void clearGridPointMap();
// The calling thread's last grid origin; false (origin untouched) when the
// thread has none.
bool lookupGridOrigin(ge::Point2d& origin);
// Moves every point of the set by plus the calling thread's grid origin,
// by nothing when the thread has none: back into the caller's frame.
template <typename Payload>
void translateByGridOrigin(BasicPointSet<Payload>& points)
{
    ge::Point2d origin;
    if (!lookupGridOrigin(origin)) return;
    for (auto& e : points) {
        e.point.x += origin.x;
        e.point.y += origin.y;
    }
}

// ---------------------------------------------------------------------------
// Implementation.

namespace point_grid_detail {

// Records origin as the calling thread's; on failure the thread is left with
// no origin (so that no caller moves points by a stale one) and the
// exception goes on.
void recordOrigin(const ge::Point2d& origin);
void reportNonFinite(const ge::Point2d& p);
void warnQueryEmpty(const ge::Point2d& q);
void warnCode(const wchar_t* code);
double usableMargin();

inline bool finite(const ge::Point2d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The distance test of every query: hypot is never below either coordinate
// difference, so the cheap test first changes no answer.
inline bool within(const ge::Point2d& p, const ge::Point2d& q, double radius)
{
    if (std::fabs(p.x - q.x) > radius || std::fabs(p.y - q.y) > radius) return false;
    return p.distanceTo(q) <= radius;
}

} // namespace point_grid_detail

template <typename Entries>
int GridCells::buildFrame(Entries& entries)
{
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX, maxX = -minX, maxY = -minX;
    std::size_t finiteCount = 0;
    for (const auto& e : entries) {
        if (!point_grid_detail::finite(e.point)) continue;
        ++finiteCount;
        minX = std::min(minX, e.point.x);
        minY = std::min(minY, e.point.y);
        maxX = std::max(maxX, e.point.x);
        maxY = std::max(maxY, e.point.y);
    }
    const bool allFinite = finiteCount == entries.size();
    const double margin = point_grid_detail::usableMargin();
    if (finiteCount > 0) m_Origin = ge::Point2d(minX - margin, minY - margin);
    try {
        point_grid_detail::recordOrigin(m_Origin);
    } catch (...) {
        return ResultFailed;
    }
    if (!allFinite)
        for (const auto& e : entries) point_grid_detail::reportNonFinite(e.point);
    for (auto& e : entries) {
        e.point.x -= m_Origin.x;
        e.point.y -= m_Origin.y;
    }
    if (finiteCount > 0) {
        m_Width = (maxX + margin) - m_Origin.x;
        m_Height = (maxY + margin) - m_Origin.y;
    }
    if (!allFinite)
        for (const auto& e : entries) point_grid_detail::reportNonFinite(e.point);
    return ResultOk;
}

template <typename Out>
void GridCells::forEachInCell(std::uint64_t cell, const ge::Point2d& q, double radius, Out&& out) const
{
    if (!m_CellSubGrid.empty() && m_CellSubGrid[cell] != 0) {
        // Kept per thread, so that a query allocates nothing once warm.
        thread_local std::vector<std::size_t> hits;
        hits.clear();
        collectSubGrid(cell, q, radius, hits);
        for (std::size_t i : hits) out(i);
        return;
    }
    const Slot* s = m_Slots.data() + m_CellStart[cell];
    const Slot* const end = m_Slots.data() + m_CellStart[cell + 1];
    for (; s != end; ++s)
        if (point_grid_detail::within(s->point, q, radius)) out(s->index);
}

template <typename Out>
void GridCells::forEachInRing(int ring, std::uint64_t centre, const ge::Point2d& q, double radius, Out&& out) const
{
    if (ring < 0 || m_CellCount == 0 || centre >= m_CellCount) return;
    const auto k = static_cast<std::int64_t>(m_CellsPerSide);
    const auto ix = static_cast<std::int64_t>(centre / m_CellsPerSide);
    const auto iy = static_cast<std::int64_t>(centre % m_CellsPerSide);
    auto visit = [&](std::int64_t col, std::int64_t row) {
        // Cells beyond an edge are skipped, never wrapped into another column.
        if (col < 0 || row < 0 || col >= k || row >= k) return;
        forEachInCell(static_cast<std::uint64_t>(col * k + row), q, radius, out);
    };
    if (ring == 0) {
        visit(ix, iy);
        return;
    }
    for (std::int64_t col = ix - ring; col <= ix + ring; ++col) {
        visit(col, iy - ring);
        visit(col, iy + ring);
    }
    for (std::int64_t col : {ix - ring, ix + ring})
        for (std::int64_t row = iy - ring + 1; row <= iy + ring - 1; ++row) visit(col, row);
}

template <typename Out>
void GridCells::forEachNear(const ge::Point2d& q, double radius, Out&& out) const
{
    if (m_CellCount == 0 || !q.isFinite()) return;
    const std::uint64_t centre = cellIndex(q);
    forEachInCell(centre, q, radius, out);
    // Ring 1 only: the search never goes beyond the eight neighbouring cells.
    forEachInRing(1, centre, q, radius, out);
}

template <typename Payload>
BasicPointGrid<Payload>::BasicPointGrid(Set& points) : m_Points(&points)
{
    if (buildFrame(points) != ResultOk) {
        point_grid_detail::warnCode(L"Error #PO01");
        becomeEmpty();
        return;
    }
    // A failure leaves the grid without cells, as status() then says.
    static_cast<void>(buildCells(points.empty() ? nullptr : &points.front().point, sizeof(Entry), points.size()));
}

template <typename Payload>
std::size_t BasicPointGrid<Payload>::queryCell(std::uint64_t cell, std::size_t queryIndex, double radius,
                                               Result& result) const
{
    result.clear();
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size() || cell >= m_CellCount) {
        point_grid_detail::warnCode(L"Error #PO04");
        return 0;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    Entry* base = m_Points->data();
    if (q.isFinite()) forEachInCell(cell, q, radius, [&](std::size_t i) { result.push_back(base + i); });
    return result.size();
}

template <typename Payload>
int BasicPointGrid<Payload>::queryRing(int ring, std::uint64_t centre, std::size_t queryIndex, Result& result,
                                       double radius) const
{
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size()) {
        point_grid_detail::warnCode(L"Error #PO06");
        return ResultFailed;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    Entry* base = m_Points->data();
    if (q.isFinite()) forEachInRing(ring, centre, q, radius, [&](std::size_t i) { result.push_back(base + i); });
    return ResultOk;
}

template <typename Payload>
std::size_t BasicPointGrid<Payload>::queryPoint(const ge::Point2d& q, double radius, Result& result) const
{
    result.clear();
    Entry* base = m_Points->data();
    forEachNear(q, radius, [&](std::size_t i) { result.push_back(base + i); });
    return result.size();
}

template <typename Payload>
std::size_t BasicPointGrid<Payload>::query(std::size_t queryIndex, double radius, Result& result) const
{
    result.clear();
    if (!m_QueryPoints || queryIndex >= m_QueryPoints->size()) {
        point_grid_detail::warnCode(L"Error #PO05");
        return 0;
    }
    const ge::Point2d& q = (*m_QueryPoints)[queryIndex].point;
    const std::size_t found = queryPoint(q, radius, result);
    if (found == 0 && m_CellCount > 0 && q.isFinite()) point_grid_detail::warnQueryEmpty(q);
    return found;
}

template <typename Payload>
int BasicPointGrid<Payload>::queryAll(Result& result, double radius) const
{
    if (!m_QueryPoints) return ResultFailed;
    for (std::size_t i = 0; i < m_QueryPoints->size(); ++i) query(i, radius, result);
    return ResultOk;
}

template <typename Payload>
std::string BasicPointGrid<Payload>::validate() const
{
    if (!m_Points) return "no point set";
    std::vector<ge::Point2d> points;
    points.reserve(m_Points->size());
    for (const Entry& e : *m_Points) points.push_back(e.point);
    return validateCells(points);
}
