#include "engine/ClosedElements.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A dyadic tolerance, so that distances of exactly tol are exact.
constexpr double kTol = 1.0 / 1024.0;

// Two points: a line; three: an arc through them; one: a Point element.
struct Shape {
    std::vector<ge::Point2d> points;
};

std::unique_ptr<CVlcElement> makeElement(const Shape& s)
{
    if (s.points.size() == 1) return std::make_unique<CVlcElement>(s.points.front());
    return std::make_unique<CVlcElement>(s.points);
}

std::unique_ptr<CVlcElement> circleElement(ge::Point2d c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}

// Builds the list and remembers which element each shape became.
ElementList buildList(const std::vector<Shape>& shapes, std::vector<const CVlcElement*>& made)
{
    ElementList list;
    made.clear();
    for (const Shape& s : shapes) {
        list.push_back(makeElement(s));
        made.push_back(list.back().get());
    }
    return list;
}

std::vector<const CVlcElement*> contents(const ElementList& list)
{
    std::vector<const CVlcElement*> out;
    for (const auto& e : list) out.push_back(e.get());
    return out;
}

std::vector<const CVlcElement*> pick(const std::vector<const CVlcElement*>& made, const std::vector<int>& which)
{
    std::vector<const CVlcElement*> out;
    for (int i : which) out.push_back(made[static_cast<std::size_t>(i)]);
    return out;
}

struct RedundancyCase {
    const char* name;
    std::vector<Shape> shapes;
    std::vector<int> kept; // indexes into shapes, in list order
};

const ge::Point2d A(0, 0), B(1, 0);

std::vector<RedundancyCase> redundancyCases()
{
    return {
        {"two identical lines", {{{A, B}}, {{A, B}}}, {0}},
        {"reversed line", {{{A, B}}, {{B, A}}}, {0}},
        {"reversed line first", {{{B, A}}, {{A, B}}}, {0}},
        // Same ends, but the arc's middle point is 0.25 from the line's.
        {"arc bulging away", {{{A, B}}, {{A, {0.5, 0.25}, B}}}, {0, 1}},
        // Kinds are not compared: a flat arc over the line is the same.
        {"flat arc on the line", {{{A, B}}, {{A, {0.5, 0.5 * kTol}, B}}}, {0}},
        {"arc drawn the other way", {{{A, {0.5, 0.25}, B}}, {{B, {0.5, 0.25}, A}}}, {0}},
        {"three identical lines", {{{A, B}}, {{A, B}}, {{A, B}}}, {0}},
        {"other ends exactly tol apart", {{{A, B}}, {{A, {1, kTol}}}}, {0, 1}},
        {"other ends just inside tol", {{{A, B}}, {{A, {1, 0.99 * kTol}}}}, {0}},
        {"first ends exactly tol apart", {{{A, B}}, {{{0, kTol}, B}}}, {0, 1}},
        {"points only", {{{A}}, {{A}}, {{B}}}, {0, 1, 2}},
        {"a point on a line's end stays", {{{A, B}}, {{A}}, {{A, B}}}, {0, 1}},
        {"unrelated lines", {{{A, B}}, {{{0, 1}, {1, 1}}}}, {0, 1}},
        // B is within tol of A and marked; C is within tol of B only. A
        // marked record finds nothing, so C stays.
        {"chain of near copies",
         {{{A, B}}, {{{0, 0.6 * kTol}, {1, 0.6 * kTol}}}, {{{0, 1.2 * kTol}, {1, 1.2 * kTol}}}},
         {0, 2}},
        {"copy later in the list", {{{A, B}}, {{{0, 1}, {1, 1}}}, {{B, A}}, {{{1, 1}, {0, 1}}}}, {0, 1}},
        {"empty list", {}, {}},
    };
}

class ClosedElementsTest : public EngineTest {};

TEST_F(ClosedElementsTest, RedundantElementsTable)
{
    for (const RedundancyCase& c : redundancyCases()) {
        SCOPED_TRACE(c.name);
        std::vector<const CVlcElement*> made;
        ElementList list = buildList(c.shapes, made);
        removeRedundantElements(list, kTol);
        EXPECT_EQ(contents(list), pick(made, c.kept));
    }
}

// All pairs, without a grid: a record not yet marked marks every later or
// earlier line whose middle point is within tol (inclusive) and whose ends
// match within tol (strictly) in either direction.
std::vector<int> keptByAllPairs(const std::vector<Shape>& shapes, double tol)
{
    const std::size_t n = shapes.size();
    std::vector<bool> marked(n, false);
    auto mid = [&](std::size_t i) {
        const auto& p = shapes[i].points;
        return ge::Point2d((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
    };
    for (std::size_t r = 0; r < n; ++r) {
        if (marked[r]) continue;
        const auto& e = shapes[r].points;
        for (std::size_t x = 0; x < n; ++x) {
            if (x == r || mid(x).distanceTo(mid(r)) > tol) continue;
            auto f = shapes[x].points;
            if (f[1].distanceTo(e[0]) < f[0].distanceTo(e[0])) std::swap(f[0], f[1]);
            if (f[0].distanceTo(e[0]) < tol && f[1].distanceTo(e[1]) < tol) marked[x] = true;
        }
    }
    std::vector<int> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (!marked[i]) kept.push_back(static_cast<int>(i));
    return kept;
}

TEST_F(ClosedElementsTest, RedundantElementsAgreeWithAllPairsOnRandomLines)
{
    // Lattice lines with jittered ends: about a quarter of them are copies,
    // many others miss by little more than tol.
    std::mt19937 random(12);
    std::uniform_int_distribution<int> lattice(0, 6);
    std::uniform_real_distribution<double> jitter(-0.6 * kTol, 0.6 * kTol);
    std::bernoulli_distribution flip(0.5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<Shape> shapes;
        for (int i = 0; i < 150; ++i) {
            ge::Point2d a(lattice(random), lattice(random));
            ge::Point2d b(a.x + 1 + lattice(random) % 2, a.y + lattice(random) % 2);
            a = ge::Point2d(a.x + jitter(random), a.y + jitter(random));
            b = ge::Point2d(b.x + jitter(random), b.y + jitter(random));
            if (flip(random)) std::swap(a, b);
            shapes.push_back({{a, b}});
        }
        std::vector<const CVlcElement*> made;
        ElementList list = buildList(shapes, made);
        removeRedundantElements(list, kTol);
        EXPECT_EQ(contents(list), pick(made, keptByAllPairs(shapes, kTol)));
    }
}

TEST_F(ClosedElementsTest, CancelAfterAMarkRemovesOnlyWhatWasMarked)
{
    // The flag is found after the first record, which has marked its copy.
    const ge::Point2d C(0, 1), D(1, 1);
    std::vector<const CVlcElement*> made;
    ElementList list = buildList({{{A, B}}, {{A, B}}, {{C, D}}, {{C, D}}}, made);
    m_AbortFlag = 1;
    try {
        removeRedundantElements(list, kTol);
        ADD_FAILURE() << "no AbortCode";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    EXPECT_EQ(contents(list), pick(made, {0, 2, 3}));
}

TEST_F(ClosedElementsTest, CancelWithPointsOnlyDoesNothing)
{
    std::vector<const CVlcElement*> made;
    ElementList list = buildList({{{A}}, {{A}}}, made);
    m_AbortFlag = 1;
    EXPECT_NO_THROW(removeRedundantElements(list, kTol));
    EXPECT_EQ(contents(list), made);
}

TEST_F(ClosedElementsTest, SeparateMovesClosedElementsToTheEndOfTheClosedList)
{
    ElementList working;
    working.push_back(makeElement({{A, B}}));
    working.push_back(circleElement({5, 5}, 1));
    working.push_back(makeElement({{B, {2, 0}}}));
    working.push_back(makeElement({{A, {0.5, 0.5}, B}}));
    working.push_back(circleElement({9, 9}, 2));
    const auto before = contents(working);
    // Positions held elsewhere stay valid across the move.
    const ElementPosition circlePosition = std::next(working.begin());

    ElementList closed;
    closed.push_back(circleElement({-5, -5}, 1));
    const CVlcElement* earlier = closed.front().get();

    EXPECT_EQ(separateClosedElements(working, closed), ResultOk);
    EXPECT_EQ(contents(working), (std::vector<const CVlcElement*>{before[0], before[2], before[3]}));
    EXPECT_EQ(contents(closed), (std::vector<const CVlcElement*>{earlier, before[1], before[4]}));
    EXPECT_EQ(circlePosition->get(), before[1]);
    EXPECT_EQ(std::next(closed.begin()), circlePosition);
}

TEST_F(ClosedElementsTest, SeparateWithoutClosedElementsChangesNothing)
{
    ElementList working;
    working.push_back(makeElement({{A, B}}));
    ElementList closed;
    const auto before = contents(working);
    EXPECT_EQ(separateClosedElements(working, closed), ResultOk);
    EXPECT_EQ(contents(working), before);
    EXPECT_TRUE(closed.empty());
    ElementList empty;
    EXPECT_EQ(separateClosedElements(empty, closed), ResultOk);
    EXPECT_TRUE(closed.empty());
}

} // namespace
