/*
 * Checks that removeDuplicateClosedElements drops closed elements lying on an earlier one and
 * leaves open elements alone. A table of cases holds recipes for elements, so each run builds its
 * own objects and puts them into a fresh list. The tests then compare the returned count, and the
 * identity and order of the elements left, through raw pointers taken before the call. Two further
 * tests set m_AbortFlag first and check what a cancelled run does to the list.
 */
#include "engine/DuplicateElements.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

using Maker = std::function<std::unique_ptr<CVlcElement>()>;

Maker circle(ge::Point2d c, double r)
{
    return [=] { return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle); };
}
// The full circle starting at angle start (counter-clockwise).
Maker circleFrom(ge::Point2d c, double r, double start)
{
    return [=] {
        return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, start),
                                             ElementType::Circle);
    };
}
Maker arc(ge::Point2d c, double r, double start, double end)
{
    return [=] {
        return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, end), ElementType::Arc);
    };
}
Maker line(ge::Point2d a, ge::Point2d b)
{
    return [=] { return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}); };
}

// One row of the table. For identical circles the first one stays, so three copies give removed =
// 2 and kept = {0}. The length of elements equals removed plus the length of kept.
struct DuplicateCase {
    const char* name;
    std::vector<Maker> elements;
    std::uint64_t removed;
    std::vector<int> kept; // indexes into elements, in list order
};

const ge::Point2d O(0, 0);

// m_ElementalFuzz is 1e-5 in these tests.
std::vector<DuplicateCase> duplicateCases()
{
    // Sharing the same circle is not enough: a copy starting a quarter turn on stays, while a
    // start at 2 pi falls on the same point as 0 and the copy goes. Radii 2e-5 apart exceed the
    // fuzz of 1e-5, 0.5e-5 does not.
    return {
        {"empty list", {}, 0, {}},
        {"open elements only", {line(O, {1, 0}), line(O, {1, 0})}, 0, {0, 1}},
        {"single circle", {circle(O, 1)}, 0, {0}},
        {"two identical circles", {circle(O, 1), circle(O, 1)}, 1, {0}},
        {"three identical circles", {circle(O, 1), circle(O, 1), circle(O, 1)}, 2, {0}},
        {"radii 2e-5 apart", {circle(O, 1), circle(O, 1 + 2e-5)}, 0, {0, 1}},
        {"radii 0.5e-5 apart", {circle(O, 1), circle(O, 1 + 0.5e-5)}, 1, {0}},
        {"start a quarter turn on", {circle(O, 1), circleFrom(O, 1, 0.5 * kPi)}, 0, {0, 1}},
        {"same start given as an angle", {circle(O, 1), circleFrom(O, 1, 2 * kPi)}, 1, {0}},
        {"open elements between copies",
         {circle(O, 1), line(O, {1, 0}), circle(O, 1), line(O, {1, 0})},
         1,
         {0, 1, 3}},
        // An open arc is never sampled, whatever lies under it.
        {"open arc on a circle", {circle(O, 1), arc(O, 1, 0, 1.9 * kPi)}, 0, {0, 1}},
        {"two pairs", {circle(O, 1), circle({5, 0}, 2), circle({5, 0}, 2), circle(O, 1)}, 2, {0, 1}},
        // Five samples within 4e-6 of one another: every sample of the copy
        // is found from all five, 25 matches instead of five, so it stays.
        {"circles smaller than the fuzz", {circle(O, 2e-6), circle(O, 2e-6)}, 0, {0, 1}},
    };
}

std::vector<const CVlcElement*> contents(const ElementList& list)
{
    std::vector<const CVlcElement*> out;
    for (const auto& e : list) out.push_back(e.get());
    return out;
}

class DuplicateElementsTest : public EngineTest {};

TEST_F(DuplicateElementsTest, Table)
{
    for (const DuplicateCase& c : duplicateCases()) {
        SCOPED_TRACE(c.name);
        ElementList list;
        for (const Maker& m : c.elements) list.push_back(m());
        // Taken before the call, so that kept can be turned into pointers by original index.
        // Comparing addresses shows which of two equal circles survived, which comparing geometry
        // could not.
        const auto made = contents(list);
        std::vector<const CVlcElement*> expected;
        for (int i : c.kept) expected.push_back(made[static_cast<std::size_t>(i)]);

        EXPECT_EQ(removeDuplicateClosedElements(list), c.removed);
        EXPECT_EQ(contents(list), expected);
    }
}

TEST_F(DuplicateElementsTest, CirclesSmallerThanTheFuzzAreClosed)
{
    // Their copy stays because of the count of matches, not because they
    // were left unsampled.
    EXPECT_TRUE(isElementClosed(*circle(O, 2e-6)()));
}

TEST_F(DuplicateElementsTest, CancelRemovesNothing)
{
    ElementList list;
    list.push_back(circle(O, 1)());
    list.push_back(circle(O, 1)());
    const auto before = contents(list);
    m_AbortFlag = 1;
    try {
        (void)removeDuplicateClosedElements(list);
        ADD_FAILURE() << "no AbortCode";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    // The two circles would lose one in a normal run, so an unchanged list shows that the cancel
    // came before anything was erased.
    EXPECT_EQ(contents(list), before);
}

// With only an open line in the list the set flag raises no AbortCode: the call returns 0
// normally.
TEST_F(DuplicateElementsTest, CancelWithoutClosedElementsAnswersZero)
{
    ElementList list;
    list.push_back(line(O, {1, 0})());
    m_AbortFlag = 1;
    EXPECT_EQ(removeDuplicateClosedElements(list), 0u);
    EXPECT_EQ(list.size(), 1u);
}

} // namespace
