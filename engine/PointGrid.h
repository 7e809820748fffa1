#pragma once
// PointGrid: which points of a set lie within a distance of a query point.
//
// A uniform grid of k x k cells (k = floor(sqrt(n))) over the box of the
// set widened by m_GridMargin, filled by a counting sort; a query looks at
// the query point's own cell and the eight cells around it, never further,
// whatever the radius. The grid does not copy the points: it keeps pointers
// into the caller's set and moves those points into its own frame (minus
// m_Origin, the widened box's lower-left corner). The origin of the last
// grid built on a thread is kept in GridPointMap under that thread's id so
// that the caller can move its points back (translateByGridOrigin).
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
// Concurrency: a grid belongs to the thread that builds it; its queries are
// const and may run from several threads at once. GridPointMap is guarded
// by m_GridPointLock; the functions below take it.
#include "ge/Point2d.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One element of a point set: the point, which the grid reads and
// translates, and a payload of any type that the grid never looks at.
struct GridEntry {
    ge::Point2d point;
    std::any payload;
};

// A point set. The grid keeps pointers into it: the set must not grow,
// shrink or move while a grid over it is in use.
using PointSet = std::vector<GridEntry>;

// Query results: pointers to entries of the grid's point set.
using GridResult = std::vector<GridEntry*>;

class PointGrid {
public:
    // Builds the grid over points and moves every point of the set by minus
    // m_Origin; records m_Origin in GridPointMap under the calling thread's
    // id (replacing that thread's earlier entry). Never throws: a failure
    // shows its warning and leaves the grid as far as it got.
    explicit PointGrid(PointSet& points);
    ~PointGrid();
    PointGrid(const PointGrid&) = delete;
    PointGrid& operator=(const PointGrid&) = delete;

    // The set from which query points are taken by index; its points must be
    // in the grid's frame. Not owned.
    void setQueryPoints(const PointSet& queryPoints) { m_QueryPoints = &queryPoints; }

    // Column-major cell number of a point in the grid's frame: column
    // min(k - 1, floor(k x / m_Width)), row likewise, number column x k +
    // row. Coordinates below the box (or NaN) count as the first column or
    // row, beyond it as the last. 0 for a grid without cells.
    std::uint64_t cellIndex(const ge::Point2d& p) const;
    // Entries in the cell; 0 for a cell number beyond the grid.
    std::uint64_t cellSize(std::uint64_t cell) const;

    // Empties result, then appends, in set order, every entry of the cell
    // within radius (inclusive) of query point queryIndex. Answers the
    // number of pointers in result. A cell or query index out of range
    // shows "Error #PO04" and answers 0.
    std::size_t queryCell(std::uint64_t cell, std::size_t queryIndex, double radius, GridResult& result) const;
    // Appends the matches of every cell of ring `ring` around centre (the
    // cells whose column and row differ from the centre's by at most ring,
    // one of them by exactly ring) that lies inside the grid: for ring 1 the
    // cells of rows iy - 1 and iy + 1 of columns ix - 1, ix, ix + 1 (column
    // by column, lower row first), then (ix - 1, iy) and (ix + 1, iy).
    // ResultOk; a query index out of range shows "Error #PO06".
    int queryRing(int ring, std::uint64_t centre, std::size_t queryIndex, GridResult& result, double radius) const;
    // The neighbours of query point queryIndex within radius: the centre
    // cell's matches, then those of ring 1. Empties result first; answers
    // its size. An empty result for a finite query point over a grid with
    // points shows "ERROR: querying out in rings found no points at all.
    // Point: (x, y)."; a query index out of range shows "Error #PO05".
    std::size_t query(std::size_t queryIndex, double radius, GridResult& result) const;
    // query for every query index in turn, into the same result (each run
    // empties it first). ResultOk.
    int queryAll(GridResult& result, double radius) const;
    // query for a point given directly (in the grid's frame); no warning.
    std::size_t queryPoint(const ge::Point2d& q, double radius, GridResult& result) const;

    // Consistency of the cells with the point set: start table monotonic and
    // ending at the number of finite points, every finite point in exactly
    // one cell (its own), cells in set order, nested grids holding exactly
    // their cell's entries. Empty when consistent, else what is wrong.
    std::string validate() const;

    // Fields in the order of the record.
    std::uint64_t m_CellsPerSide = 0;
    std::uint64_t m_CellCount = 0;
    PointSet* m_Points = nullptr;
    const PointSet* m_QueryPoints = nullptr;
    std::vector<std::uint64_t> m_CellStart;
    std::vector<GridEntry*> m_CellEntries;
    double m_Width = 0.0;
    double m_Height = 0.0;
    ge::Point2d m_Origin;

    // A crowded cell's nested grid (see the class comment).
    struct SubGrid;

private:
    int buildCells();
    void buildSubGrids();
    void appendCellMatches(std::uint64_t cell, const ge::Point2d& q, double radius, GridResult& result) const;
    void appendRingMatches(int ring, std::uint64_t centre, const ge::Point2d& q, double radius,
                           GridResult& result) const;

    // Per cell: 0, or 1 + the position of its nested grid in m_SubGrids.
    std::vector<std::uint32_t> m_CellSubGrid;
    std::vector<std::unique_ptr<SubGrid>> m_SubGrids;
};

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
void translateByGridOrigin(PointSet& points);
