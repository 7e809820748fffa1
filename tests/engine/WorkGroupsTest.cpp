// Work groups: the documented cases, brute-force properties on random sets,
// and non-finite geometry that must neither hang the growth nor join a group.
#include "engine/WorkGroups.h"
#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"

#include <limits>
#include <map>
#include <random>

namespace bg = boost::geometry;

namespace {

using Pt = ge::Point2d;

// The frame the documented cases are built in: maps that take boxes to
// boxes (translation, quarter turns, mirroring), and reversed lines.
struct Frame {
    const char* name;
    int quarterTurns = 0;
    bool mirror = false;
    Pt shift;
    bool reverse = false;
    // Turns counter-clockwise first, then mirrors in x, then shifts; the order matters, as a shift
    // made earlier would be turned as well. In the frame "all", (1, 0) becomes (0, -1) after three
    // turns, stays there when mirrored and ends at (-9.5, 3.75).
    Pt map(Pt p) const
    {
        for (int i = 0; i < quarterTurns; ++i) p = Pt(-p.y, p.x);
        if (mirror) p.x = -p.x;
        return Pt(p.x + shift.x, p.y + shift.y);
    }
};
// The builders below read this variable, so it must be set before a list is made and put back to
// "plain" for tests that do not set it.
Frame g_Frame{"plain", 0, false, Pt(), false};

std::unique_ptr<CVlcElement> line(Pt a, Pt b)
{
    a = g_Frame.map(a);
    b = g_Frame.map(b);
    // Swapped after the mapping, so the line covers the same place and only its direction changes.
    if (g_Frame.reverse) std::swap(a, b);
    return std::make_unique<CVlcElement>(std::make_unique<ge::LineSeg2d>(a, b), ElementType::Line);
}
// The radius is passed on unchanged, because no frame scales.
std::unique_ptr<CVlcElement> circle(Pt c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(g_Frame.map(c), r), ElementType::Circle);
}
std::unique_ptr<CVlcElement> point(Pt p) { return std::make_unique<CVlcElement>(g_Frame.map(p)); }

// Adds four separate lines, counter-clockwise from the corner o, so a square takes up four labels
// in a row in the expected groups.
void addSquare(ElementList& list, Pt o, double s)
{
    const Pt a = o, b(o.x + s, o.y), c(o.x + s, o.y + s), d(o.x, o.y + s);
    list.push_back(line(a, b));
    list.push_back(line(b, c));
    list.push_back(line(c, d));
    list.push_back(line(d, a));
}

// Each group as the sorted labels of its elements (label: position in the
// list before the call).
std::vector<std::vector<int>> labelled(const ElementList& before, const WorkGroupList& groups,
                                       const std::map<const CVlcElement*, int>& label)
{
    (void)before;
    std::vector<std::vector<int>> out;
    for (const WorkGroup& g : groups) {
        out.emplace_back();
        // Labels are found by the element's address, so they hold even if the list order changes.
        // An element that has no label makes at() throw.
        for (const ElementPosition& p : g) out.back().push_back(label.at(p->get()));
        // Sorting hides the order inside a group, while the order of the groups themselves is
        // still compared.
        std::sort(out.back().begin(), out.back().end());
    }
    return out;
}

// One case: make fills an empty list, and groups names the elements by the order in which make
// added them.
struct GroupCase {
    const char* name;
    std::function<void(ElementList&)> make;
    std::vector<std::vector<int>> groups;
};

class WorkGroupsTest : public EngineTest {};

// Each of the 8 cases runs in 6 frames and must give the same groups, since turning, mirroring,
// shifting or reversing the input changes nothing about which elements belong together.
TEST_F(WorkGroupsTest, DocumentedCases)
{
    // Some results are less obvious. The smaller square leads although it was added last. The ends
    // at 1 and 1.02 are 0.02 apart, more than the single fuzz by which a group's box is widened. A
    // point on the border is not strictly inside and goes with the lone points. The large circle's
    // box holds the small square, but its curve stays away from it, so they remain two groups.
    const std::vector<GroupCase> cases = {
        {"two far squares, smaller first", [](ElementList& l) { addSquare(l, Pt(100, 100), 2); addSquare(l, Pt(0, 0), 1); },
         {{4, 5, 6, 7}, {0, 1, 2, 3}}},
        {"crossing lines", [](ElementList& l) { l.push_back(line(Pt(0, 0), Pt(2, 2))); l.push_back(line(Pt(0, 2), Pt(2, 0))); },
         {{0, 1}}},
        {"ends 2 x fuzz apart", [](ElementList& l) { l.push_back(line(Pt(0, 0), Pt(1, 0))); l.push_back(line(Pt(1.02, 0), Pt(3, 0))); },
         {{0}, {1}}},
        {"point strictly inside", [](ElementList& l) { addSquare(l, Pt(0, 0), 1); l.push_back(point(Pt(0.5, 0.5))); },
         {{0, 1, 2, 3, 4}}},
        {"point on the border and outside", [](ElementList& l) {
             addSquare(l, Pt(0, 0), 1); l.push_back(point(Pt(1, 0.5))); l.push_back(point(Pt(5, 5))); },
         {{0, 1, 2, 3}, {4, 5}}},
        {"points only", [](ElementList& l) { l.push_back(point(Pt(0, 0))); l.push_back(point(Pt(9, 9))); }, {{0, 1}}},
        {"empty list", [](ElementList&) {}, {}},
        {"large circle around a small square", [](ElementList& l) { l.push_back(circle(Pt(0.5, 0.5), 20)); addSquare(l, Pt(0, 0), 1); },
         {{1, 2, 3, 4}, {0}}},
    };
    const std::vector<Frame> frames = {{"plain", 0, false, Pt(), false}, {"translated", 0, false, Pt(512.5, -77.25)},
                                       {"quarter turn", 1, false, Pt()}, {"mirrored", 0, true, Pt()},
                                       {"reversed", 0, false, Pt(), true}, {"all", 3, true, Pt(-9.5, 4.75), true}};
    for (const Frame& f : frames)
    for (const GroupCase& c : cases) {
        g_Frame = f;
        SCOPED_TRACE(std::string(c.name) + ", " + f.name);
        MessageRecorder rec;
        ElementList list;
        c.make(list);
        std::map<const CVlcElement*, int> label;
        int i = 0;
        // The labels are taken before the call, while the list is still in the order of the case.
        for (auto& e : list) label[e.get()] = i++;
        WorkGroupList groups;
        EXPECT_EQ(buildEndPointTree(list, groups), ResultOk);
        EXPECT_EQ(validateWorkGroups(list, groups), "");
        EXPECT_EQ(labelled(list, groups, label), c.groups);
        // none_of is true for an empty list, so both the empty case and the points-only case
        // expect the error message, although the call returns ResultOk for them.
        const bool noSegments = std::none_of(list.begin(), list.end(),
                                             [](auto& e) { return e->m_Type != ElementType::Point; });
        EXPECT_EQ(rec.hasDebug("\nError!"), noSegments);
    }
    g_Frame = Frame{"plain", 0, false, Pt(), false};
}

// Checks the grouping by its rules and not against stored results: each curve is in a group, no
// curve reaches the widened box of an earlier group, and each point is in the first group whose
// box holds it strictly or else in the last group of lone points.
TEST_F(WorkGroupsTest, RandomSetsKeepTheGroupProperties)
{
    for (int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0, 20), len(0.1, 2), ang(0, 6.283185307179586);
        ElementList list;
        for (int i = 0; i < 150; ++i) {
            const Pt p(pos(rng), pos(rng));
            // Of 150 elements this gives 60 lines and 30 each of arcs, circles and points.
            const int kind = i % 5;
            if (kind <= 1) {
                const double a = ang(rng), l = len(rng);
                list.push_back(line(p, Pt(p.x + l * std::cos(a), p.y + l * std::sin(a))));
            } else if (kind == 2) {
                const double a = ang(rng);
                list.push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(p, len(rng), a, a + 2.0),
                                                             ElementType::Arc));
            } else if (kind == 3) {
                list.push_back(circle(p, len(rng) * 0.5));
            } else {
                list.push_back(point(p));
            }
        }
        WorkGroupList groups;
        ASSERT_EQ(buildEndPointTree(list, groups), ResultOk);
        ASSERT_EQ(validateWorkGroups(list, groups), "");
        // Segments and group of every element, computed again.
        std::map<const CVlcElement*, std::vector<PlaneSegment>> segs;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->m_Type == ElementType::Point) continue;
            std::vector<TreeSegment> s;
            (void)appendElementSegments(it, s, 0, 4, 8);
            for (auto& t : s) segs[it->get()].push_back(t.segment);
        }
        std::map<const CVlcElement*, int> groupOf;
        std::vector<GeoBox> boxes;
        int gi = 0;
        for (const WorkGroup& g : groups) {
            GeoBox b;
            // The inverse box has its corners swapped to the extremes, so the first expand turns
            // it into exactly the first member's box.
            bg::assign_inverse(b);
            for (const ElementPosition& p : g) {
                groupOf[p->get()] = gi;
                // Points do not widen the box, because a point joins a group only when it is
                // already inside.
                if ((*p)->m_Type != ElementType::Point) bg::expand(b, GeoBox((*p)->m_MinCorner, (*p)->m_MaxCorner));
            }
            boxes.push_back(b);
            ++gi;
        }
        // The empty check comes first, as back() on an empty list is undefined. Lone points form
        // the last group, the only one made up of points alone.
        const bool lastIsLone = !groups.empty() && std::all_of(groups.back().begin(), groups.back().end(), [](auto& p) {
            return (*p)->m_Type == ElementType::Point;
        });
        // Groups 0 to segmentGroups - 1 hold curves and have a real box; the lone group's box is
        // still the inverse one.
        const int segmentGroups = gi - (lastIsLone ? 1 : 0);
        for (auto& e : list) {
            if (e->m_Type != ElementType::Point) {
                ASSERT_EQ(groupOf.count(e.get()), 1u);
                const int g = groupOf[e.get()];
                // Only earlier groups are compared. A segment touching an earlier group's widened
                // box would have been taken while that group grew. The reverse is allowed: a small
                // square can lie inside the box of a large circle that forms a later group.
                for (int earlier = 0; earlier < g; ++earlier) {
                    GeoBox w(Pt(boxes[earlier].min_corner().x - m_MainFuzz, boxes[earlier].min_corner().y - m_MainFuzz),
                             Pt(boxes[earlier].max_corner().x + m_MainFuzz, boxes[earlier].max_corner().y + m_MainFuzz));
                    for (const PlaneSegment& s : segs[e.get()]) EXPECT_FALSE(bg::intersects(s, w));
                }
            } else {
                // With no lone group the value stays -1, which matches no group, so a point that
                // lies in no box then fails the comparison.
                int expected = lastIsLone ? gi - 1 : -1;
                const Pt p = *e->m_Point;
                for (int g = 0; g < segmentGroups; ++g) {
                    const GeoBox& b = boxes[g];
                    // Strict on all four sides, and the break keeps the first group that fits when
                    // boxes overlap.
                    if (p.x > b.min_corner().x && p.x < b.max_corner().x && p.y > b.min_corner().y && p.y < b.max_corner().y) {
                        expected = g;
                        break;
                    }
                }
                EXPECT_EQ(groupOf.at(e.get()), expected);
            }
        }
    }
}

TEST_F(WorkGroupsTest, NonFiniteLineAndPointEndTheCall)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ElementList list;
    // Built directly from its vertices, because line() would make a LineSeg2d.
    list.push_back(std::make_unique<CVlcElement>(std::vector<Pt>{Pt(0, 0), Pt(nan, 1)}));
    list.push_back(point(Pt(nan, 0)));
    list.push_back(line(Pt(0, 0), Pt(1, 1)));
    list.push_back(point(Pt(3, 3)));
    std::map<const CVlcElement*, int> label;
    int i = 0;
    for (auto& e : list) label[e.get()] = i++;
    WorkGroupList groups;
    EXPECT_EQ(buildEndPointTree(list, groups), ResultOk);
    EXPECT_EQ(validateWorkGroups(list, groups), "");
    // The line with a NaN end is in no group at all. The NaN point compares false against every
    // box side, so it is inside none and ends with the lone points.
    EXPECT_EQ(labelled(list, groups, label), (std::vector<std::vector<int>>{{2}, {1, 3}}));
}

// Each line of length 0.1 touches just its neighbours, so the group must grow link by link from
// its seed through all 2000 lines.
TEST_F(WorkGroupsTest, LongChainIsOneGroup)
{
    ElementList list;
    for (int i = 0; i < 2000; ++i) list.push_back(line(Pt(i * 0.1, 0), Pt((i + 1) * 0.1, 0)));
    WorkGroupList groups;
    EXPECT_EQ(buildEndPointTree(list, groups), ResultOk);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().size(), 2000u);
}

TEST_F(WorkGroupsTest, PointTreeFindsStrictlyInside)
{
    // The first point is inside the unit box, the second on its right side and the third on a
    // corner, so a strict search returns the first alone.
    PointTree tree({{Pt(0.5, 0.5), 0}, {Pt(1, 0.5), 1}, {Pt(0, 0), 2}});
    EXPECT_EQ(tree.validate(), "");
    auto in = tree.strictlyInside(GeoBox(Pt(0, 0), Pt(1, 1)));
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].second, 0u);
}

} // namespace

namespace {

// The groups as the growth states them, computed the plain way: seeds in
// list order (the call's order), each round taking every element with a
// segment left that meets the group's box (recomputed from all members)
// widened by m_MainFuzz, all segments compared; then each finite Point goes
// to the first group whose box holds it strictly, the rest to the lone
// points. Each group as the sorted labels of its elements.
std::vector<std::vector<int>> plainGroups(ElementList& list, const std::map<const CVlcElement*, int>& label)
{
    std::vector<const CVlcElement*> elements;
    std::vector<std::vector<PlaneSegment>> segs;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->m_Type == ElementType::Point) continue;
        std::vector<TreeSegment> s;
        (void)appendElementSegments(it, s, 0, 4, 8);
        elements.push_back(it->get());
        segs.emplace_back();
        for (auto& t : s) segs.back().push_back(t.segment);
    }
    // One flag for each segment that no group has taken yet; a segment is used once in the whole
    // run.
    std::vector<std::vector<bool>> left(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i) left[i].assign(segs[i].size(), true);
    std::vector<bool> grouped(elements.size(), false);
    std::vector<std::vector<int>> out;
    std::vector<GeoBox> boxes;
    for (std::size_t seed = 0; seed < elements.size(); ++seed) {
        // An element without segments cannot start a group. This is how a curve with non-finite
        // geometry stays out of the result.
        if (grouped[seed] || segs[seed].empty()) continue;
        std::vector<std::size_t> members{seed};
        grouped[seed] = true;
        for (bool more = true; more;) {
            // The box is built anew from the members in each round, so it has grown by whatever
            // the last round added.
            GeoBox b;
            bg::assign_inverse(b);
            for (std::size_t m : members) bg::expand(b, GeoBox(elements[m]->m_MinCorner, elements[m]->m_MaxCorner));
            const GeoBox w(Pt(b.min_corner().x - m_MainFuzz, b.min_corner().y - m_MainFuzz),
                           Pt(b.max_corner().x + m_MainFuzz, b.max_corner().y + m_MainFuzz));
            more = false;
            for (std::size_t i = 0; i < segs.size(); ++i)
                for (std::size_t k = 0; k < segs[i].size(); ++k)
                    if (left[i][k] && bg::intersects(segs[i][k], w)) {
                        left[i][k] = false;
                        // Set for each segment taken, even when its element is a member already.
                        // The loop still ends, because a further round needs at least one segment
                        // to have been used up.
                        more = true;
                        if (!grouped[i]) {
                            grouped[i] = true;
                            // One touching segment brings in the whole element, and from the next
                            // round its full box counts.
                            members.push_back(i);
                        }
                    }
        }
        GeoBox b;
        bg::assign_inverse(b);
        out.emplace_back();
        for (std::size_t m : members) {
            bg::expand(b, GeoBox(elements[m]->m_MinCorner, elements[m]->m_MaxCorner));
            out.back().push_back(label.at(elements[m]));
        }
        boxes.push_back(b);
    }
    std::vector<int> lone;
    for (const auto& e : list) {
        if (e->m_Type != ElementType::Point) continue;
        const Pt p = *e->m_Point;
        // If the search runs to the end, g equals boxes.size() and the point is lone. A NaN
        // coordinate fails the comparisons and ends up there too.
        std::size_t g = 0;
        for (; g < boxes.size(); ++g)
            if (p.x > boxes[g].min_corner().x && p.x < boxes[g].max_corner().x && p.y > boxes[g].min_corner().y &&
                p.y < boxes[g].max_corner().y)
                break;
        if (g < boxes.size())
            out[g].push_back(label.at(e.get()));
        else
            lone.push_back(label.at(e.get()));
    }
    // Added only after the points are placed, so that until then out and boxes share the same
    // indexes.
    if (!lone.empty()) out.push_back(lone);
    for (auto& g : out) std::sort(g.begin(), g.end());
    return out;
}

} // namespace

// Compares the call with the slow computation in plainGroups, including the order of the groups.
TEST_F(WorkGroupsTest, RandomSetsGiveThePlainGroupsInSeedOrder)
{
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(100 + seed);
        std::uniform_real_distribution<double> pos(0, 25), len(0.05, 2), ang(0, 6.283185307179586);
        ElementList list;
        for (int i = 0; i < 200; ++i) {
            const Pt p(pos(rng), pos(rng));
            // Half of the draws give lines; arcs, circles and points share the rest evenly.
            const int kind = static_cast<int>(rng() % 6);
            if (kind <= 2) {
                const double a = ang(rng), l = len(rng);
                list.push_back(line(p, Pt(p.x + l * std::cos(a), p.y + l * std::sin(a))));
            } else if (kind == 3) {
                const double a = ang(rng);
                list.push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(p, len(rng), a, a + 2.0),
                                                             ElementType::Arc));
            } else if (kind == 4) {
                list.push_back(circle(p, len(rng) * 0.5));
            } else {
                list.push_back(point(p));
            }
        }
        std::map<const CVlcElement*, int> label;
        int n = 0;
        for (auto& e : list) label[e.get()] = n++;
        WorkGroupList groups;
        ASSERT_EQ(buildEndPointTree(list, groups), ResultOk);
        // plainGroups runs after the call on purpose: it takes its seeds from the list in the
        // order the call left it, while the labels still mean the positions from before.
        EXPECT_EQ(labelled(list, groups, label), plainGroups(list, label));
    }
}
