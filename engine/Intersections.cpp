#include "engine/Intersections.h"

#include "engine/ElementSplit.h"
#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "pipeline/RunFlags.h"

#include <boost/function_output_iterator.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

SplitIntersectionsSeams g_Seams;

constexpr double kRightAngle = 1.5707963267948966;
// Halvings of the spline search: the bracket reaches the resolution of a
// double long before; the cap ends it when evaluations are not finite.
constexpr int kMaxHalvings = 200;

GeoBox widened(const GeoBox& b, double f)
{
    return GeoBox(ge::Point2d(b.min_corner().x - f, b.min_corner().y - f),
                  ge::Point2d(b.max_corner().x + f, b.max_corner().y + f));
}
GeoBox around(const ge::Point2d& p, double f) { return GeoBox(ge::Point2d(p.x - f, p.y - f), ge::Point2d(p.x + f, p.y + f)); }
GeoBox boxOf(const CVlcElement& e) { return GeoBox(e.m_MinCorner, e.m_MaxCorner); }
GeoBox segmentBox(const PlaneSegment& s)
{
    return GeoBox(ge::Point2d(std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y)),
                  ge::Point2d(std::max(s.first.x, s.second.x), std::max(s.first.y, s.second.y)));
}


// Split parameters as the phases find them (trait, element, parameter),
// entered into the elements' sets afterwards, element by element in
// address order: a set's nodes then lie together, and a pair test does
// not wait on the tree of an element it has just reached. Nothing reads
// the sets before then (the seams see them entered).
struct FoundParam {
    std::size_t trait;
    CVlcElement* element;
    double param;
};
using FoundParams = std::vector<FoundParam>;

void insertFootParam(FoundParams& found, std::size_t trait, CVlcElement& e, const ClosestPointResult& r)
{
    if (r.parameter) {
        found.push_back({trait, &e, *r.parameter});
        return;
    }
    double t = 0.0;
    if (e.m_Curve && paramAtPoint(e, r.point, t)) found.push_back({trait, &e, t});
}

// Enters the parameters in the order they were found (the way out of an
// exception, where the traits are gone): what was found stays found.
void enterFoundParams(FoundParams& found) noexcept
{
    try {
        for (const FoundParam& f : found) f.element->m_SplitParams.insert(f.param);
    } catch (...) {
        // Out of memory on the way out: the run ends without these.
    }
    found.clear();
}

// Boxes of short pieces of the segments of one index, each naming its
// value (trait, position in Indexing::values): long segments that overlap
// in a box index would make every small query visit them all.
using StretchValue = std::pair<GeoBox, std::pair<std::size_t, std::size_t>>;
using StretchTree = boost::geometry::index::rtree<StretchValue, boost::geometry::index::quadratic<16, 4>>;

// The stretch boxes in a grid of square cells about a stretch wide: a
// small query reads the few cells it covers, in flat arrays, instead of
// walking a tree whose nodes lie anywhere in memory. The cells are an
// array when the drawing's extent holds few enough of them, else a hash
// of the occupied ones. A box spanning many cells (a long axis-parallel
// segment) goes to a small tree instead; a query spanning many cells, or
// not finite, asks a tree over every box, built the first time one is
// needed. A query reports every box meeting the closed query box (as the
// tree would), some of them more than once.
class StretchIndex {
public:
    void build(std::vector<StretchValue> pieces, double cell)
    {
        m_Pieces = std::move(pieces);
        m_Cell = cell;
        m_All.reset();
        m_Big = StretchTree();
        m_Slots.clear();
        m_Offsets.clear();
        m_Entries.clear();
        m_Used = 0;
        m_Grid = false;
        if (m_Pieces.empty()) return;
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        for (const StretchValue& v : m_Pieces) {
            x0 = std::min(x0, v.first.min_corner().x);
            y0 = std::min(y0, v.first.min_corner().y);
            x1 = std::max(x1, v.first.max_corner().x);
            y1 = std::max(y1, v.first.max_corner().y);
        }
        m_OriginX = x0;
        m_OriginY = y0;
        const double nx = std::floor((x1 - x0) / m_Cell) + 1.0, ny = std::floor((y1 - y0) / m_Cell) + 1.0;
        // Keys ix * m_Rows + iy in 64 bits, entries numbered in 32 bits:
        // beyond that every box goes to the tree.
        m_Grid = nx >= 1.0 && ny >= 1.0 && nx * ny < 1e18 && m_Pieces.size() < (std::size_t{1} << 27);
        std::vector<char> inGrid(m_Pieces.size(), 0);
        std::vector<StretchValue> big;
        if (m_Grid) {
            m_Columns = static_cast<std::int64_t>(nx);
            m_Rows = static_cast<std::int64_t>(ny);
            m_Direct = nx * ny <= 2.0 * static_cast<double>(m_Pieces.size()) + 64.0;
            for (std::size_t i = 0; i < m_Pieces.size(); ++i) {
                CellRange r;
                if (cells(m_Pieces[i].first, kMaxPieceCells, r))
                    inGrid[i] = 1;
                else
                    big.push_back(m_Pieces[i]);
            }
        } else {
            big = m_Pieces;
        }
        m_Big = StretchTree(big.begin(), big.end());
        if (!m_Grid) return;
        // Counted, then placed: each cell's entries are contiguous, in
        // the order of the pieces.
        if (m_Direct) {
            m_Offsets.assign(static_cast<std::size_t>(m_Columns * m_Rows) + 1, 0);
            forEachCell(inGrid, [this](std::uint64_t key, std::uint32_t) { ++m_Offsets[key + 1]; });
            for (std::size_t k = 1; k < m_Offsets.size(); ++k) m_Offsets[k] += m_Offsets[k - 1];
            m_Entries.resize(m_Offsets.back());
            std::vector<std::uint32_t> next(m_Offsets.begin(), m_Offsets.end() - 1);
            forEachCell(inGrid, [&](std::uint64_t key, std::uint32_t piece) { m_Entries[next[key]++] = piece; });
        } else {
            m_Slots.assign(1024, Slot{});
            forEachCell(inGrid, [this](std::uint64_t key, std::uint32_t) { ++findOrAdd(key).end; });
            std::uint32_t start = 0;
            for (Slot& slot : m_Slots) {
                if (slot.key == kEmpty) continue;
                const std::uint32_t count = slot.end;
                slot.begin = slot.end = start;
                start += count;
            }
            m_Entries.resize(start);
            forEachCell(inGrid, [this](std::uint64_t key, std::uint32_t piece) { m_Entries[findOrAdd(key).end++] = piece; });
        }
        // Cells crowded with boxes (long parallel segments, thin boxes a
        // tree tells apart) would make every query read them all: the
        // tree over every box serves such drawings.
        std::size_t occupied = m_Used;
        if (m_Direct) {
            occupied = 0;
            for (std::size_t k = 0; k + 1 < m_Offsets.size(); ++k) occupied += m_Offsets[k + 1] != m_Offsets[k];
        }
        if (m_Entries.size() > kMaxMeanEntries * std::max<std::size_t>(occupied, 1)) {
            m_Grid = false;
            m_Big = StretchTree();
            m_Offsets.clear();
            m_Slots.clear();
            m_Entries.clear();
        }
    }

    template <typename F>
    void query(const GeoBox& box, F&& f) const
    {
        if (m_Pieces.empty()) return;
        CellRange r;
        if (!m_Grid || !cells(box, kMaxQueryCells, r)) {
            if (!m_All) m_All.emplace(m_Pieces.begin(), m_Pieces.end());
            m_All->query(bgi::intersects(box), boost::make_function_output_iterator(f));
            return;
        }
        // Cells outside the drawing's extent hold nothing.
        r.x0 = std::max<std::int64_t>(r.x0, 0);
        r.y0 = std::max<std::int64_t>(r.y0, 0);
        r.x1 = std::min(r.x1, m_Columns - 1);
        r.y1 = std::min(r.y1, m_Rows - 1);
        for (std::int64_t ix = r.x0; ix <= r.x1; ++ix)
            for (std::int64_t iy = r.y0; iy <= r.y1; ++iy) {
                const std::uint64_t key = static_cast<std::uint64_t>(ix * m_Rows + iy);
                std::uint32_t begin = 0, end = 0;
                if (m_Direct) {
                    begin = m_Offsets[key];
                    end = m_Offsets[key + 1];
                } else if (const Slot* slot = find(key)) {
                    begin = slot->begin;
                    end = slot->end;
                }
                for (std::uint32_t k = begin; k < end; ++k) {
                    const StretchValue& v = m_Pieces[m_Entries[k]];
                    if (!bg::disjoint(v.first, box)) f(v);
                }
            }
        if (!m_Big.empty()) m_Big.query(bgi::intersects(box), boost::make_function_output_iterator(f));
    }

private:
    static constexpr std::int64_t kMaxPieceCells = 16;
    static constexpr std::int64_t kMaxQueryCells = 64;
    static constexpr std::size_t kMaxMeanEntries = 64;
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    struct CellRange {
        std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    struct Slot {
        std::uint64_t key = kEmpty;
        std::uint32_t begin = 0, end = 0;
    };

    // The cells a box covers, when it is finite and covers at most limit.
    bool cells(const GeoBox& b, std::int64_t limit, CellRange& r) const
    {
        const double c[4] = {std::floor((b.min_corner().x - m_OriginX) / m_Cell),
                             std::floor((b.min_corner().y - m_OriginY) / m_Cell),
                             std::floor((b.max_corner().x - m_OriginX) / m_Cell),
                             std::floor((b.max_corner().y - m_OriginY) / m_Cell)};
        for (double v : c)
            if (!(v > -1e15 && v < 1e15)) return false;
        r.x0 = static_cast<std::int64_t>(c[0]);
        r.y0 = static_cast<std::int64_t>(c[1]);
        r.x1 = static_cast<std::int64_t>(c[2]);
        r.y1 = static_cast<std::int64_t>(c[3]);
        if (r.x1 < r.x0 || r.y1 < r.y0) return false;
        const std::int64_t nx = r.x1 - r.x0 + 1, ny = r.y1 - r.y0 + 1;
        return nx <= limit && ny <= limit && nx * ny <= limit;
    }
    std::size_t slotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & (m_Slots.size() - 1);
    }
    const Slot* find(std::uint64_t key) const
    {
        for (std::size_t i = slotOf(key);; i = (i + 1) & (m_Slots.size() - 1)) {
            const Slot& slot = m_Slots[i];
            if (slot.key == kEmpty) return nullptr;
            if (slot.key == key) return &slot;
        }
    }
    Slot& findOrAdd(std::uint64_t key)
    {
        if (2 * (m_Used + 1) > m_Slots.size()) {
            std::vector<Slot> old(2 * m_Slots.size(), Slot{});
            old.swap(m_Slots);
            for (const Slot& s : old) {
                if (s.key == kEmpty) continue;
                std::size_t i = slotOf(s.key);
                while (m_Slots[i].key != kEmpty) i = (i + 1) & (m_Slots.size() - 1);
                m_Slots[i] = s;
            }
        }
        for (std::size_t i = slotOf(key);; i = (i + 1) & (m_Slots.size() - 1)) {
            Slot& slot = m_Slots[i];
            if (slot.key == key) return slot;
            if (slot.key == kEmpty) {
                slot.key = key;
                ++m_Used;
                return slot;
            }
        }
    }
    template <typename F>
    void forEachCell(const std::vector<char>& inGrid, F&& f)
    {
        for (std::size_t i = 0; i < m_Pieces.size(); ++i) {
            if (!inGrid[i]) continue;
            CellRange r;
            (void)cells(m_Pieces[i].first, kMaxPieceCells, r);
            for (std::int64_t ix = r.x0; ix <= r.x1; ++ix)
                for (std::int64_t iy = r.y0; iy <= r.y1; ++iy)
                    f(static_cast<std::uint64_t>(ix * m_Rows + iy), static_cast<std::uint32_t>(i));
        }
    }

    std::vector<StretchValue> m_Pieces;
    double m_Cell = 1.0, m_OriginX = 0.0, m_OriginY = 0.0;
    bool m_Grid = false, m_Direct = false;
    std::int64_t m_Columns = 0, m_Rows = 0;
    std::vector<std::uint32_t> m_Offsets; // direct: cell key -> first entry
    std::vector<Slot> m_Slots;            // hashed: occupied cells
    std::size_t m_Used = 0;
    std::vector<std::uint32_t> m_Entries;
    StretchTree m_Big;
    mutable std::optional<StretchTree> m_All;
};

// The values' segments traced through a grid of cells finer than the
// stretches, for the small box queries around points (steps 3 and 7): a
// cell lists the values whose segment may pass through it, so a query
// reads the few segments near its point instead of every stretch box
// holding it. A value is listed in every cell its segment meets, widened
// by a margin above the rounding of the cell arithmetic; a query box
// that is not finite or spans many cells is not served (the caller asks
// the stretches instead). Only built when the cells fit an array of
// about the size of the listing.
class SegmentRaster {
public:
    void build(const std::vector<TreeSegment>& values, double stretch)
    {
        m_Ready = false;
        m_Offsets.clear();
        m_Entries.clear();
        if (values.empty() || values.size() >= (std::size_t{1} << 27)) return;
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0, length = 0.0;
        for (const TreeSegment& v : values) {
            const PlaneSegment& g = v.segment;
            x0 = std::min({x0, g.first.x, g.second.x});
            y0 = std::min({y0, g.first.y, g.second.y});
            x1 = std::max({x1, g.first.x, g.second.x});
            y1 = std::max({y1, g.first.y, g.second.y});
            length += std::fabs(g.second.x - g.first.x) + std::fabs(g.second.y - g.first.y);
        }
        // A quarter stretch, coarser where the segments are long enough
        // to list more than a few cells per value.
        m_Cell = std::max(stretch / 4.0, length / (4.0 * static_cast<double>(values.size())));
        const double scale = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
        m_Margin = 1e-6 * m_Cell + 16.0 * std::numeric_limits<double>::epsilon() * scale;
        m_OriginX = x0 - 2.0 * m_Margin;
        m_OriginY = y0 - 2.0 * m_Margin;
        const double nx = std::floor((x1 + 2.0 * m_Margin - m_OriginX) / m_Cell) + 1.0;
        const double ny = std::floor((y1 + 2.0 * m_Margin - m_OriginY) / m_Cell) + 1.0;
        if (!(m_Cell > 0.0) || !(nx * ny <= 8.0 * static_cast<double>(values.size()) + 1024.0)) return;
        m_Columns = static_cast<std::int64_t>(nx);
        m_Rows = static_cast<std::int64_t>(ny);
        m_Offsets.assign(static_cast<std::size_t>(m_Columns * m_Rows) + 1, 0);
        for (const TreeSegment& v : values) trace(v.segment, [this](std::size_t cell) { ++m_Offsets[cell + 1]; });
        for (std::size_t k = 1; k < m_Offsets.size(); ++k) m_Offsets[k] += m_Offsets[k - 1];
        m_Entries.resize(m_Offsets.back());
        std::vector<std::uint32_t> next(m_Offsets.begin(), m_Offsets.end() - 1);
        for (std::size_t i = 0; i < values.size(); ++i)
            trace(values[i].segment, [&](std::size_t cell) { m_Entries[next[cell]++] = static_cast<std::uint32_t>(i); });
        // Crowded cells (long parallel segments): the stretches serve better.
        std::size_t occupied = 0;
        for (std::size_t k = 0; k + 1 < m_Offsets.size(); ++k) occupied += m_Offsets[k + 1] != m_Offsets[k];
        m_Ready = m_Entries.size() <= 16 * std::max<std::size_t>(occupied, 1);
        if (!m_Ready) {
            m_Offsets.clear();
            m_Entries.clear();
        }
    }

    // Calls f(value position) for every value whose segment may meet the
    // box (some more than once); false, calling nothing, when the box is
    // not served.
    template <typename F>
    bool query(const GeoBox& box, F&& f) const
    {
        if (!m_Ready) return false;
        const double c[4] = {std::floor((box.min_corner().x - m_OriginX) / m_Cell),
                             std::floor((box.min_corner().y - m_OriginY) / m_Cell),
                             std::floor((box.max_corner().x - m_OriginX) / m_Cell),
                             std::floor((box.max_corner().y - m_OriginY) / m_Cell)};
        for (double v : c)
            if (!(v > -1e15 && v < 1e15)) return false;
        if (c[2] < c[0] || c[3] < c[1] || (c[2] - c[0] + 1.0) * (c[3] - c[1] + 1.0) > 64.0) return false;
        const std::int64_t ix0 = std::max<std::int64_t>(static_cast<std::int64_t>(c[0]), 0);
        const std::int64_t iy0 = std::max<std::int64_t>(static_cast<std::int64_t>(c[1]), 0);
        const std::int64_t ix1 = std::min(static_cast<std::int64_t>(c[2]), m_Columns - 1);
        const std::int64_t iy1 = std::min(static_cast<std::int64_t>(c[3]), m_Rows - 1);
        for (std::int64_t ix = ix0; ix <= ix1; ++ix)
            for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
                const std::size_t cell = static_cast<std::size_t>(ix * m_Rows + iy);
                for (std::uint32_t k = m_Offsets[cell]; k < m_Offsets[cell + 1]; ++k) f(m_Entries[k]);
            }
        return true;
    }

private:
    std::int64_t column(double x) const
    {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - m_OriginX) / m_Cell)), 0, m_Columns - 1);
    }
    std::int64_t row(double y) const
    {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - m_OriginY) / m_Cell)), 0, m_Rows - 1);
    }
    // The cells of the segment, column by column: in each column the
    // segment's y range over the column's x range, both widened by the margin.
    template <typename F>
    void trace(const PlaneSegment& g, F&& f) const
    {
        const ge::Point2d p = g.first.x <= g.second.x ? g.first : g.second;
        const ge::Point2d q = g.first.x <= g.second.x ? g.second : g.first;
        const double ylo = std::min(p.y, q.y) - m_Margin, yhi = std::max(p.y, q.y) + m_Margin;
        const std::int64_t c0 = column(p.x - m_Margin), c1 = column(q.x + m_Margin);
        const double dx = q.x - p.x, dy = q.y - p.y;
        for (std::int64_t ix = c0; ix <= c1; ++ix) {
            double a = ylo, b = yhi;
            if (dx > 0.0 && c0 != c1) {
                const double xa = std::max(p.x, m_OriginX + static_cast<double>(ix) * m_Cell - m_Margin);
                const double xb = std::min(q.x, m_OriginX + static_cast<double>(ix + 1) * m_Cell + m_Margin);
                const double ya = p.y + (xa - p.x) / dx * dy, yb = p.y + (xb - p.x) / dx * dy;
                a = std::max(ylo, std::min(ya, yb) - m_Margin);
                b = std::min(yhi, std::max(ya, yb) + m_Margin);
            }
            for (std::int64_t iy = row(a), last = row(b); iy <= last; ++iy) f(static_cast<std::size_t>(ix * m_Rows + iy));
        }
    }

    bool m_Ready = false;
    double m_Cell = 1.0, m_Margin = 0.0, m_OriginX = 0.0, m_OriginY = 0.0;
    std::int64_t m_Columns = 0, m_Rows = 0;
    std::vector<std::uint32_t> m_Offsets;
    std::vector<std::uint32_t> m_Entries;
};

// The boxes of the pieces of a segment cut into k equal stretches, with
// k = min(|dx|, |dy|) / stretch rounded up: only a segment whose box is
// wide in both directions is cut.
template <typename F>
void forEachStretch(const PlaneSegment& seg, double stretch, F&& f)
{
    const ge::Point2d p = seg.first, q = seg.second;
    const double dx = q.x - p.x, dy = q.y - p.y;
    double k = std::ceil(std::min(std::fabs(dx), std::fabs(dy)) / stretch);
    if (!(k >= 1.0)) k = 1.0;
    k = std::min(k, 100000.0);
    const int pieces = static_cast<int>(k);
    ge::Point2d s0 = p;
    for (int i = 0; i < pieces; ++i) {
        const double t1 = static_cast<double>(i + 1) / k;
        const ge::Point2d s1 = i + 1 == pieces ? q : ge::Point2d(p.x + dx * t1, p.y + dy * t1);
        f(GeoBox(ge::Point2d(std::min(s0.x, s1.x), std::min(s0.y, s1.y)),
                 ge::Point2d(std::max(s0.x, s1.x), std::max(s0.y, s1.y))));
        s0 = s1;
    }
}

// The indexes and what the pair phase keeps at hand about them, in arrays
// by trait or by value rather than in the elements, which lie anywhere on
// the heap: the pair phase reads these for every hit.
struct Indexing {
    StretchIndex stretchTree;             // over the values of every index
    SegmentRaster raster;                 // over the values of every index
    double finiteDeviation = 0.0;         // largest finite deviation of any element
    MainTreeList main;
    TraitsDeque traits;
    // Every value as built, grouped by trait (a trait's in its index's
    // order): trait t's are values[valueStart[t] .. valueStart[t + 1]).
    std::vector<TreeSegment> values;
    std::vector<std::size_t> valueStart;
    std::vector<char> alive;              // per value: still in its index
    std::vector<double> deviation;        // per trait: curve to chain, infinite when unknown
    std::vector<std::size_t> indexOf;     // per trait: number of its index
    std::vector<std::int32_t> id;         // per trait: the element's id, signed (ElementComparator2's order)
    std::vector<GeoBox> box;              // per trait: the element's box, once indexing is over
    // Every trait's element and trait, by ascending address: elements are
    // read in this order (about the order they were made in), not in the
    // traits' order, which the sort by area scatters over the heap.
    std::vector<std::pair<const CVlcElement*, std::size_t>> byAddress;
    std::vector<double> indexDeviation;   // per index number
    double stretch = 0.0;                 // length of the query stretches
    // Per trait: a line, arc or circle read through its own plane curve
    // (no source link; an arc not closed), whose curve lies within
    // deviation of its chain: the tests below may then skip what the
    // chains show to be too far apart to matter.
    std::vector<char> plain;
    std::vector<GeoBox> chainBox;         // per trait: the envelope of its values
    // Per plain trait, what the pair tests ask of its element again and
    // again, asked once: isElementClosed, collectElementEndPoints and the
    // bounds of isInteriorParam (its interval narrowed by m_ParamTolerance).
    std::vector<char> closed;
    std::vector<std::array<ge::Point2d, 2>> ends;
    std::vector<char> endCount;
    std::vector<double> interiorLow, interiorHigh;
    double reach = 0.0;                   // see contactReach

    std::size_t firstValue(std::size_t t) const { return valueStart[t]; }
    std::size_t endValue(std::size_t t) const { return valueStart[t + 1]; }
    bool hasValues(std::size_t t) const { return valueStart[t] != valueStart[t + 1]; }
};

// Candidate elements as traits, each at most once, tested in ascending
// signed id: the members and the order of an ElementSet of their elements
// (the ids of elements with segments are distinct: each took its own from
// the id counter). Membership is a mark per trait, so that collecting
// reads no element.
class Candidates {
public:
    explicit Candidates(std::size_t traits) : m_TakenIn(traits, 0), m_RejectedIn(traits, 0) {}
    bool has(std::size_t t) const { return m_TakenIn[t] == m_Round; }
    void add(std::size_t t)
    {
        if (has(t)) return;
        m_TakenIn[t] = m_Round;
        m_Traits.push_back(t);
    }
    // A trait found to be no candidate for this round (a test that depends
    // on nothing the round changes).
    bool rejected(std::size_t t) const { return m_RejectedIn[t] == m_Round; }
    void reject(std::size_t t) { m_RejectedIn[t] = m_Round; }
    // The traits in ascending id.
    const std::vector<std::size_t>& byId(const std::vector<std::int32_t>& id)
    {
        std::sort(m_Traits.begin(), m_Traits.end(), [&id](std::size_t a, std::size_t b) { return id[a] < id[b]; });
        return m_Traits;
    }
    void clear()
    {
        m_Traits.clear();
        ++m_Round;
    }

private:
    std::vector<std::uint64_t> m_TakenIn;
    std::vector<std::uint64_t> m_RejectedIn;
    std::vector<std::size_t> m_Traits;
    std::uint64_t m_Round = 1;
};

// How far the element's curve can stray from its chain: 0 for a line; for
// an arc or circle, per chord, the offset of its vertices from the radius
// plus the height of the true arc over the chord's span; unknown (infinite)
// for splines and ellipses.
double chainDeviation(const CVlcElement& e, const TreeSegment* first, const TreeSegment* last)
{
    if (e.m_Type == ElementType::Line) return 0.0;
    const auto* arc = dynamic_cast<const ge::CircArc2d*>(e.m_Curve.get());
    if ((e.m_Type != ElementType::Arc && e.m_Type != ElementType::Circle) || !arc)
        return std::numeric_limits<double>::infinity();
    const ge::Point2d c = arc->center();
    const double r = arc->radius();
    double dev = 0.0;
    for (const TreeSegment* v = first; v != last; ++v) {
        const TreeSegment& s = *v;
        const ge::Vector2d u = s.segment.first - c, w = s.segment.second - c;
        const double span = u.angleTo(w);
        const double offset = std::max(std::fabs(u.length() - r), std::fabs(w.length() - r));
        dev = std::max(dev, offset + r * (1.0 - std::cos(span / 2.0)));
    }
    return dev * 1.01 + 1e-12 * r;
}

void prepareNarrowing(Indexing& x)
{
    const std::size_t n = x.traits.size();
    x.indexOf.assign(n, 0);
    // The values by trait: counted, then placed index by index in each
    // tree's own order.
    x.valueStart.assign(n + 1, 0);
    std::size_t number = 0;
    std::vector<double> extents;
    std::vector<std::vector<TreeSegment>> built;
    for (const SegmentIndex& index : x.main) {
        built.push_back(index.values());
        for (const TreeSegment& v : built.back()) {
            ++x.valueStart[v.trait + 1];
            x.indexOf[v.trait] = number;
            extents.push_back(std::max(std::fabs(v.segment.second.x - v.segment.first.x),
                                       std::fabs(v.segment.second.y - v.segment.first.y)));
        }
        ++number;
    }
    for (std::size_t t = 0; t < n; ++t) x.valueStart[t + 1] += x.valueStart[t];
    x.values.resize(x.valueStart[n]);
    {
        std::vector<std::size_t> next(x.valueStart.begin(), x.valueStart.end() - 1);
        for (const auto& values : built)
            for (const TreeSegment& v : values) x.values[next[v.trait]++] = v;
    }
    built.clear();
    x.alive.assign(x.values.size(), 1);
    x.deviation.assign(n, 0.0);
    x.id.assign(n, 0);
    x.indexDeviation.assign(number, 0.0);
    x.byAddress.clear();
    x.byAddress.reserve(n);
    for (std::size_t t = 0; t < n; ++t) x.byAddress.emplace_back(x.traits[t].element->get(), t);
    std::sort(x.byAddress.begin(), x.byAddress.end(), [](const auto& p, const auto& q) {
        return std::less<const CVlcElement*>()(p.first, q.first);
    });
    x.plain.assign(n, 0);
    std::deque<ge::Point2d> ends;
    x.closed.assign(n, 0);
    x.ends.assign(n, {});
    x.endCount.assign(n, 0);
    x.interiorLow.assign(n, 0.0);
    x.interiorHigh.assign(n, 0.0);
    x.chainBox.assign(n, GeoBox());
    for (std::size_t t = 0; t < n; ++t) {
        if (!x.hasValues(t)) continue;
        GeoBox b = segmentBox(x.values[x.firstValue(t)].segment);
        for (std::size_t i = x.firstValue(t) + 1; i < x.endValue(t); ++i) bg::expand(b, segmentBox(x.values[i].segment));
        x.chainBox[t] = b;
    }
    for (const auto& [e, t] : x.byAddress) {
        if (!x.hasValues(t)) continue;
        x.plain[t] = !g_Seams.literalCandidates && !e->m_Source && e->m_Curve &&
                     (e->m_Type == ElementType::Line || e->m_Type == ElementType::Circle ||
                      (e->m_Type == ElementType::Arc && !e->m_Curve->isClosed(m_FineTol))) &&
                     (e->m_Curve->kind() == ge::CurveKind::LineSeg || e->m_Curve->kind() == ge::CurveKind::CircArc);
        if (x.plain[t]) {
            x.closed[t] = isElementClosed(*e);
            (void)collectElementEndPoints(*e, ends);
            x.endCount[t] = static_cast<char>(std::min<std::size_t>(ends.size(), 2));
            for (std::size_t k = 0; k < ends.size() && k < 2; ++k) x.ends[t][k] = ends[k];
            const ge::Interval iv = getInterval(*e);
            x.interiorLow[t] = iv.lowerBound() + e->m_ParamTolerance;
            x.interiorHigh[t] = iv.upperBound() - e->m_ParamTolerance;
        }
        x.deviation[t] = chainDeviation(*e, x.values.data() + x.firstValue(t), x.values.data() + x.endValue(t));
        x.id[t] = static_cast<std::int32_t>(e->m_Id);
    }
    for (std::size_t t = 0; t < n; ++t)
        if (x.hasValues(t)) x.indexDeviation[x.indexOf[t]] = std::max(x.indexDeviation[x.indexOf[t]], x.deviation[t]);
    // Stretches about as long as a typical segment: a long diagonal then
    // asks for about as many small boxes as it passes segments.
    double median = 0.0;
    if (!extents.empty()) {
        auto mid = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
        std::nth_element(extents.begin(), mid, extents.end());
        median = *mid;
    }
    x.stretch = std::max(median, 4.0 * m_MainFuzz);
    if (g_Seams.literalCandidates) return;
    std::vector<StretchValue> pieces;
    for (std::size_t t = 0; t < n; ++t) {
        if (!x.hasValues(t)) continue;
        if (std::isfinite(x.deviation[t])) x.finiteDeviation = std::max(x.finiteDeviation, x.deviation[t]);
        for (std::size_t i = x.firstValue(t); i < x.endValue(t); ++i)
            forEachStretch(x.values[i].segment, x.stretch, [&](const GeoBox& b) { pieces.push_back({b, {t, i}}); });
    }
    // One tree over every class: the values of drained indexes are all
    // dead, so the alive marks alone say which undrained index holds a value.
    x.stretchTree.build(std::move(pieces), x.stretch);
    x.raster.build(x.values, x.stretch);
}

// The distance within which a pair test, a foot or a contact involving
// plain elements can have any effect, beyond their deviations: m_MainFuzz
// (the widest of their tests), the geometry library's own point tolerance
// and the closest-point tolerance, doubled, plus the rounding of
// coordinates of the drawing's size.
double contactReach(double scale)
{
    const double libraryTol = std::max(0.0, ge::defaultTol().equalPoint());
    const double footTol = std::max(0.0, m_ElementalTol.equalPoint());
    return 2.0 * (m_MainFuzz + libraryTol + footTol) + 64.0 * std::numeric_limits<double>::epsilon() * scale;
}

// The boxes as the pair phase reads them (they do not change during it).
void cacheBoxes(Indexing& x)
{
    x.box.assign(x.traits.size(), GeoBox());
    double scale = 0.0;
    for (const auto& [e, t] : x.byAddress) {
        x.box[t] = boxOf(*e);
        if (!x.hasValues(t)) continue;
        const GeoBox& c = x.chainBox[t];
        scale = std::max({scale, std::fabs(c.min_corner().x), std::fabs(c.min_corner().y), std::fabs(c.max_corner().x),
                          std::fabs(c.max_corner().y)});
    }
    x.reach = contactReach(scale);
}

// Enters the parameters element by element in address order.
void enterFoundParams(const Indexing& x, FoundParams& found)
{
    std::vector<std::size_t> start(x.traits.size() + 1, 0);
    for (const FoundParam& f : found) ++start[f.trait + 1];
    for (std::size_t t = 0; t < x.traits.size(); ++t) start[t + 1] += start[t];
    std::vector<double> params(found.size());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (const FoundParam& f : found) params[next[f.trait]++] = f.param;
    }
    for (const auto& [e, t] : x.byAddress) {
        if (start[t] == start[t + 1]) continue;
        CVlcElement& element = **x.traits[t].element;
        for (std::size_t i = start[t]; i < start[t + 1]; ++i) element.m_SplitParams.insert(params[i]);
    }
    found.clear();
}

void markRemoved(Indexing& x, const TreeSegment& v)
{
    for (std::size_t i = x.firstValue(v.trait); i < x.endValue(v.trait); ++i) {
        const TreeSegment& w = x.values[i];
        if (x.alive[i] && w.trait == v.trait && w.segment.first == v.segment.first &&
            w.segment.second == v.segment.second) {
            x.alive[i] = 0;
            return;
        }
    }
}

// Whether a literal query with box over the undrained indexes would find
// one of the element's values.
bool literallyHit(const Indexing& x, std::size_t trait, const GeoBox& box)
{
    for (std::size_t i = x.firstValue(trait); i < x.endValue(trait); ++i)
        if (x.alive[i] && bg::intersects(x.values[i].segment, box)) return true;
    return false;
}

// The square of the distance from p to the segment.
double pointSegmentDistance2(const ge::Point2d& p, const PlaneSegment& s)
{
    const double dx = s.second.x - s.first.x, dy = s.second.y - s.first.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0) t = std::clamp(((p.x - s.first.x) * dx + (p.y - s.first.y) * dy) / len2, 0.0, 1.0);
    const double fx = s.first.x + dx * t - p.x, fy = s.first.y + dy * t - p.y;
    return fx * fx + fy * fy;
}

double orientation(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// 0 when the segments cross or touch (or are collinear), else the smallest
// distance from an end of one to the other: rounding in the signs only
// matters where an end lies about on the other's line, and then that end's
// distance is the small one.
double segmentDistance(const PlaneSegment& s, const PlaneSegment& t)
{
    const double d1 = orientation(s.first, s.second, t.first), d2 = orientation(s.first, s.second, t.second);
    const double d3 = orientation(t.first, t.second, s.first), d4 = orientation(t.first, t.second, s.second);
    if (((d1 <= 0.0 && d2 >= 0.0) || (d1 >= 0.0 && d2 <= 0.0)) && ((d3 <= 0.0 && d4 >= 0.0) || (d3 >= 0.0 && d4 <= 0.0)))
        return 0.0;
    return std::sqrt(std::min(std::min(pointSegmentDistance2(t.first, s), pointSegmentDistance2(t.second, s)),
                              std::min(pointSegmentDistance2(s.first, t), pointSegmentDistance2(s.second, t))));
}

double boxDistance(const GeoBox& a, const GeoBox& b)
{
    const double dx = std::max({0.0, a.min_corner().x - b.max_corner().x, b.min_corner().x - a.max_corner().x});
    const double dy = std::max({0.0, a.min_corner().y - b.max_corner().y, b.min_corner().y - a.max_corner().y});
    return std::sqrt(dx * dx + dy * dy);
}

// Segment tests a chain check may spend before it leaves the answer to the
// element's own (analytic) test.
constexpr std::size_t kShortChainWork = 64;

// Whether the chains of plain traits a and b stay farther apart than any
// test between their elements reaches (so that a pair test would find nothing).
bool chainsApart(const Indexing& x, std::size_t a, std::size_t b)
{
    if (!x.plain[a] || !x.plain[b]) return false;
    const double reach = x.reach + x.deviation[a] + x.deviation[b];
    if (!(reach < std::numeric_limits<double>::infinity())) return false;
    if (boxDistance(x.chainBox[a], x.chainBox[b]) > reach) return true;
    // Long chains (arcs and circles of many chords) would cost more here than
    // the analytic pair test this guards.
    if ((x.endValue(a) - x.firstValue(a)) * (x.endValue(b) - x.firstValue(b)) > kShortChainWork) return false;
    for (std::size_t i = x.firstValue(a); i < x.endValue(a); ++i) {
        const PlaneSegment& s = x.values[i].segment;
        const GeoBox sb = segmentBox(s);
        if (boxDistance(sb, x.chainBox[b]) > reach) continue;
        for (std::size_t j = x.firstValue(b); j < x.endValue(b); ++j) {
            const PlaneSegment& t = x.values[j].segment;
            if (boxDistance(sb, segmentBox(t)) > reach) continue;
            if (!(segmentDistance(s, t) > reach)) return false;
        }
    }
    return true;
}

// Whether the point lies farther from the chain of plain trait t than a
// foot test on t's element reaches.
bool pointApart(const Indexing& x, std::size_t t, const ge::Point2d& p)
{
    if (!x.plain[t]) return false;
    const double reach = x.reach + x.deviation[t];
    if (!(reach < std::numeric_limits<double>::infinity())) return false;
    const double reach2 = reach * reach;
    if (boxDistance(GeoBox(p, p), x.chainBox[t]) > reach) return true;
    if (x.endValue(t) - x.firstValue(t) > kShortChainWork) return false;
    for (std::size_t i = x.firstValue(t); i < x.endValue(t); ++i)
        if (!(pointSegmentDistance2(p, x.values[i].segment) > reach2)) return false;
    return true;
}

// The pair candidates of A (trait a) and its own hits. The narrowed form
// drops only elements whose curves stay farther than m_MainFuzz from A's:
// it queries along A's segments in short stretches, widened by how far
// either curve can stray from its chain, and keeps of those hits the ones
// the whole widened box finds too.
void collectPairCandidates(Indexing& x, std::size_t a, Candidates& candidates, std::vector<TreeSegment>& own)
{
    const GeoBox box = widened(x.box[a], m_MainFuzz);
    std::vector<TreeSegment> hits;
    bool ownFromQuery = false;
    std::size_t number = 0;
    auto indexIt = x.main.begin();
    // Index numbers of the undrained indexes: the drained ones left the front.
    const std::size_t drained = x.indexDeviation.size() - x.main.size();
    const bool literalAll = g_Seams.literalCandidates || !std::isfinite(x.deviation[a]);
    for (; indexIt != x.main.end(); ++indexIt, ++number) {
        const std::size_t indexNumber = drained + number;
        // Indexes the narrowed form cannot serve (a curve of unknown
        // deviation) are queried with the whole box.
        if (!literalAll && std::isfinite(x.indexDeviation[indexNumber])) continue;
        if (number == 0) ownFromQuery = true;
        hits.clear();
        indexIt->query(box, hits);
        for (const TreeSegment& h : hits) {
            if (h.trait == a)
                own.push_back(h);
            else
                candidates.add(h.trait);
        }
    }
    if (!literalAll) {
        const double slack = x.deviation[a] + x.finiteDeviation;
        for (std::size_t s = x.firstValue(a); s < x.endValue(a); ++s) {
            forEachStretch(x.values[s].segment, x.stretch, [&](const GeoBox& piece) {
                x.stretchTree.query(widened(piece, m_MainFuzz + slack), [&](const StretchValue& v) {
                    const std::size_t t = v.second.first;
                    // Values already drained (most hits once the pair
                    // phase is under way) are dropped first.
                    if (!x.alive[v.second.second] || t == a) return;
                    if (!std::isfinite(x.indexDeviation[x.indexOf[t]])) return; // queried whole above
                    if (candidates.has(t) || candidates.rejected(t)) return;
                    if (literallyHit(x, t, box))
                        candidates.add(t);
                    else
                        candidates.reject(t);
                });
            });
        }
    }
    // The own hits as the whole box finds them, when no literal query of
    // A's own index (the first undrained one) collected them above. Their
    // order is the tree's own, which the removals then follow (it shapes
    // the tree, and so the order of the turns): a lone value needs no query.
    if (!ownFromQuery) {
        std::size_t alive = 0, last = 0;
        for (std::size_t i = x.firstValue(a); i < x.endValue(a); ++i)
            if (x.alive[i]) {
                ++alive;
                last = i;
            }
        if (alive == 1) {
            if (bg::intersects(x.values[last].segment, box)) own.push_back(x.values[last]);
        } else if (alive > 1) {
            x.main.front().queryTrait(box, a, own);
        }
    }
}

void pairTest(const Indexing& x, std::size_t a, std::size_t b, IntersectionRecords& records,
              std::deque<ge::Point2d>& ends, FoundParams& found)
{
    const ElementPosition Ap = x.traits[a].element, Bp = x.traits[b].element;
    CVlcElement& A = **Ap;
    CVlcElement& B = **Bp;
    // The cached answers for plain traits, the element's own for others.
    auto closed = [&x](std::size_t t, const CVlcElement& e) { return x.plain[t] ? x.closed[t] != 0 : isElementClosed(e); };
    auto interior = [&x](std::size_t t, const CVlcElement& e, double p) {
        if (!x.plain[t]) return isInteriorParam(e, p);
        return x.closed[t] || (x.interiorLow[t] < p && x.interiorHigh[t] > p);
    };
    ParamList la, lb;
    const bool crossed = intersectElements(A, B, la, lb);
    if (crossed && la.size() == lb.size()) {
        for (auto s = la.begin(), t = lb.begin(); s != la.end(); ++s, ++t) {
            if (A.m_Curve && interior(a, A, *s) && B.m_Curve && interior(b, B, *t)) {
                found.push_back({a, &A, *s});
                found.push_back({b, &B, *t});
                ElementSet both;
                both.insert(Ap);
                both.insert(Bp);
                records.push_back({pointAtParam(A, *s), std::move(both)});
            }
        }
    } else if (!crossed && (closed(a, A) || closed(b, B)) && A.m_Curve && B.m_Curve) {
        ge::Point2d pb;
        const ge::Point2d pa = A.m_Curve->closestPointTo(*B.m_Curve, pb);
        if (pa.distanceTo(pb) <= m_MainFuzz) {
            double t = 0.0;
            if (paramAtPoint(A, pa, t)) found.push_back({a, &A, t});
            if (paramAtPoint(B, pb, t)) found.push_back({b, &B, t});
        }
    }
    auto endOn = [&x, &found](const ge::Point2d& e, CVlcElement& onto, std::size_t ontoTrait) {
        if (pointApart(x, ontoTrait, e)) return;
        const ClosestPointResult r = closestPointOnElement(onto, e);
        if (isWithinDistance(r.point, e, m_MainFuzz)) insertFootParam(found, ontoTrait, onto, r);
    };
    auto endsOn = [&](const CVlcElement& from, std::size_t fromTrait, CVlcElement& onto, std::size_t ontoTrait) {
        if (closed(fromTrait, from)) return;
        if (x.plain[fromTrait]) {
            for (int k = 0; k < x.endCount[fromTrait]; ++k) endOn(x.ends[fromTrait][k], onto, ontoTrait);
            return;
        }
        (void)collectElementEndPoints(from, ends);
        for (const ge::Point2d& e : ends) endOn(e, onto, ontoTrait);
    };
    endsOn(A, a, B, b);
    endsOn(B, b, A, a);
}

void collectFromIndexes(const MainTreeList& indexes, const GeoBox& box, Candidates& candidates)
{
    std::vector<TreeSegment> hits;
    for (const SegmentIndex& index : indexes) {
        hits.clear();
        index.query(box, hits);
        for (const TreeSegment& h : hits) candidates.add(h.trait);
    }
}

// The elements with a segment meeting the box among every value as built
// (the indexes before the pair phase drained them), through the stretch
// boxes: the same set as a query of every index.
void collectFromStretches(const Indexing& x, const MainTreeList& built, const GeoBox& box, Candidates& candidates)
{
    if (g_Seams.literalCandidates) {
        collectFromIndexes(built, box, candidates);
        return;
    }
    const bool served = x.raster.query(box, [&](std::size_t i) {
        const std::size_t t = x.values[i].trait;
        if (candidates.has(t)) return;
        if (bg::intersects(x.values[i].segment, box)) candidates.add(t);
    });
    if (served) return;
    x.stretchTree.query(box, [&](const StretchValue& v) {
        const std::size_t t = v.second.first;
        if (candidates.has(t)) return;
        if (bg::intersects(x.values[v.second.second].segment, box)) candidates.add(t);
    });
}

} // namespace

SplitIntersectionsSeams setSplitIntersectionsSeams(SplitIntersectionsSeams seams)
{
    std::swap(g_Seams, seams);
    return seams;
}

ClosestPointResult closestPointOnElement(const CVlcElement& e, const ge::Point2d& target)
{
    if (e.m_Type == ElementType::Point) return {e.m_Point ? *e.m_Point : ge::Point2d(), std::nullopt};
    if (e.m_Type == ElementType::Spline) {
        const auto nearest = e.m_DivisionIndex.nearest(target, 1);
        if (e.m_ParamEntries.empty() || nearest.empty() || !e.m_Curve) return {ge::Point2d(), std::nullopt};
        const DivisionPoint& dpt = e.m_DivisionIndex.points()[nearest.front()];
        const std::size_t i = dpt.entry;
        const double ti = e.m_ParamEntries[i].parameter;
        const double tol = e.m_ParamTolerance;
        auto C = [&e](double t) { return e.m_Curve->evalPoint(t); };
        auto sq = [&target](const ge::Point2d& p) {
            const double dx = target.x - p.x, dy = target.y - p.y;
            return dx * dx + dy * dy;
        };
        const double d0 = sq(dpt.point), dm = sq(C(ti - tol)), dp = sq(C(ti + tol));
        std::optional<std::size_t> low, high;
        if (i > 0) low = i - 1;
        if (i + 1 < e.m_ParamEntries.size()) high = i + 1;
        const double tLow = low ? e.m_ParamEntries[*low].parameter : ti;
        const double tHigh = high ? e.m_ParamEntries[*high].parameter : ti;
        if (tLow == tHigh) engineWarning(L"Critical Param Error!");
        if (low && high) {
            if (dp > dm) {
                high.reset();
                if (dm > d0) low.reset();
            } else {
                low.reset();
                if (dp > d0) high.reset();
            }
        } else {
            if (dm > d0) low.reset();
            if (dp > d0) high.reset();
        }
        double result = ti;
        if (low || high) {
            double a = low ? tLow : ti;
            double b = low ? ti : tHigh;
            for (int n = 0; n < kMaxHalvings; ++n) {
                const double m = (a + b) * 0.5;
                if (m == a || m == b) break; // the bracket no longer shrinks
                const ge::Point2d cm = C(m);
                const ge::Vector2d u = C(b) - cm, w = target - cm;
                if (u.angleTo(w) < kRightAngle)
                    a = m;
                else
                    b = m;
                if (C(a).distanceTo(C(b)) <= m_ElementalFuzz) break;
            }
            result = (a + b) * 0.5;
        }
        return {C(result), result};
    }
    if (!e.m_Curve) return {ge::Point2d(), std::nullopt};
    return {e.m_Curve->closestPointTo(target, nullptr, m_ElementalTol), std::nullopt};
}

int splitAtIntersections(ElementList& W)
{
    // 1. Points aside.
    ElementList P;
    (void)moveElementsOfType(W, ElementType::Point, P);
    if (W.empty()) {
        W.splice(W.end(), P);
        return ResultFailed;
    }

    ElementList N;
    std::optional<std::vector<ElementPosition>> splitting;
    FoundParams found;
    try {
        // 2. Indexes.
        Indexing x;
        (void)buildSegmentIndexes(W, x.main, x.traits);
        prepareNarrowing(x);
        if (g_Seams.afterIndexing) g_Seams.afterIndexing(W);
        cacheBoxes(x);

        // 3. Points on elements.
        Candidates candidates(x.traits.size());
        for (const auto& p : P) {
            const ge::Point2d at = p->m_Point ? *p->m_Point : ge::Point2d();
            collectFromStretches(x, x.main, around(at, m_MainFuzz), candidates);
            for (const std::size_t t : candidates.byId(x.id)) {
                if (pointApart(x, t, at)) continue;
                CVlcElement& E = **x.traits[t].element;
                const ClosestPointResult r = closestPointOnElement(E, at);
                if (r.point.distanceTo(at) < m_MainFuzz) insertFootParam(found, t, E, r);
            }
            candidates.clear();
            throwIfAborted();
        }

        // 4. Element pairs.
        MainTreeList D;
        IntersectionRecords R;
        std::vector<TreeSegment> own;
        std::deque<ge::Point2d> ends;
        while (!x.main.empty()) {
            SegmentIndex& T = x.main.front();
            // The crossing phase needs every value as built: the stretch
            // tree keeps them, so only the literal form copies the index.
            if (g_Seams.literalCandidates) D.push_back(T);
            while (!T.empty()) {
                const std::size_t a = T.first().trait;
                collectPairCandidates(x, a, candidates, own);
                if (own.empty()) {
                    // Its own box misses its segments (a box that is not
                    // finite or was changed): take its values out by trait
                    // so that the loop goes on, and test no pair for it.
                    engineWarning(L"Critical Error #3367");
                    for (std::size_t i = x.firstValue(a); i < x.endValue(a); ++i) {
                        if (!x.alive[i]) continue;
                        (void)T.remove(x.values[i]);
                        x.alive[i] = 0;
                    }
                } else {
                    for (const std::size_t b : candidates.byId(x.id))
                        if (!chainsApart(x, a, b)) pairTest(x, a, b, R, ends, found);
                    for (const TreeSegment& v : own)
                        if (T.remove(v)) markRemoved(x, v);
                }
                own.clear();
                candidates.clear();
                throwIfAborted();
            }
            x.main.pop_front();
            throwIfAborted();
        }

        // 6. Records close together become one.
        (void)mergeNearbyIntersections(R);
        if (g_Seams.beforeThirdElements) {
            enterFoundParams(x, found);
            g_Seams.beforeThirdElements(W, R);
        }

        // 7. Crossings on third elements.
        for (const auto& X : R) {
            if (!X.payload) continue;
            collectFromStretches(x, D, around(X.point, m_MainFuzz), candidates);
            for (const std::size_t t : candidates.byId(x.id)) {
                if (pointApart(x, t, X.point)) continue;
                const ElementPosition& E = x.traits[t].element;
                if (X.payload->count(E)) continue;
                const ClosestPointResult r = closestPointOnElement(**E, X.point);
                if (isWithinDistance(r.point, X.point, m_MainFuzz)) insertFootParam(found, t, **E, r);
            }
            candidates.clear();
            throwIfAborted();
        }
        enterFoundParams(x, found);
        if (g_Seams.beforeSplitting) g_Seams.beforeSplitting(W, R);
        // The elements step 9 splits, in W's order: W holds exactly the
        // traits' elements in the traits' order (the indexes took every
        // element of the sorted W). Found in address order, so that step 9
        // reads only the elements it splits; every other one has no curve
        // or no split parameters, which splitting would refuse untouched.
        if (x.traits.size() == W.size()) {
            std::vector<char> split(x.traits.size(), 0);
            for (const auto& [e, t] : x.byAddress) split[t] = e->m_Curve && !e->m_SplitParams.empty();
            splitting.emplace();
            for (std::size_t t = 0; t < x.traits.size(); ++t)
                if (split[t]) splitting->push_back(x.traits[t].element);
        }
        // 8. R, D and the indexes go with this scope.
    } catch (int) {
        enterFoundParams(found);
        clearElementList(P);
        throw;
    } catch (...) {
        // Not ours to handle (memory): the Points go back so none is lost.
        enterFoundParams(found);
        W.splice(W.end(), P);
        throw;
    }

    // 9. Splitting.
    if (splitting) {
        for (const ElementPosition it : *splitting)
            if (splitAtSplitParams(**it, N) == ResultOk) W.erase(it);
    } else {
        for (auto it = W.begin(); it != W.end();) {
            if ((*it)->m_Curve && splitAtSplitParams(**it, N) == ResultOk)
                it = W.erase(it);
            else
                ++it;
        }
    }
    // 10, 11.
    if (!N.empty()) {
        try {
            (void)removeInvalidElements(N);
        } catch (int) {
            clearElementList(P);
            throw;
        }
        W.splice(W.end(), N);
    }
    W.splice(W.end(), P);
    return ResultOk;
}
