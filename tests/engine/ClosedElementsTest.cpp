#include "engine/ClosedElements.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"

#include <gtest/gtest.h>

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
