/*
 * Checks the operations that clean and rearrange a list of owned elements, and the comparator that
 * orders positions in such a list. Positions are list iterators held across calls, so the tests
 * verify that entries which stay or move remain the same nodes. The tests set the fixture's
 * m_AbortFlag to request an abort: removing invalid elements and moving by type then throw
 * AbortCode after the first entry, while clearing runs to its end.
 */
#include "engine/ElementList.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Starts at the origin and runs along x, so m_Length equals the argument and identifies the
// element later.
std::unique_ptr<CVlcElement> line(double length)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {length, 0}});
}
// The x value serves as a label in the order checks, and a NaN makes the element invalid.
std::unique_ptr<CVlcElement> point(double x)
{
    return std::make_unique<CVlcElement>(ge::Point2d(x, 0));
}


class ElementListTest : public EngineTest {};

} // namespace

TEST_F(ElementListTest, ClearDestroysEverythingAndIgnoresTheAbortFlag)
{
    ElementList list;
    list.push_back(line(1));
    list.push_back(point(2));
    m_AbortFlag = 1;
    clearElementList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ElementListTest, RemoveInvalidElements)
{
    ElementList empty;
    EXPECT_EQ(removeInvalidElements(empty), ResultFailed);

    ElementList list;
    list.push_back(line(1));
    list.push_back(point(kNaN));
    list.push_back(line(2));
    // One NaN coordinate in one vertex is enough to make the whole element invalid.
    list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, kNaN}, {1, 1}}));
    // Taken before the call. Both neighbours of this entry are erased, and the iterator still has
    // to point to it.
    const auto kept = std::next(list.begin(), 2);
    EXPECT_EQ(removeInvalidElements(list), ResultOk);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list.front()->m_Length, 1.0);
    EXPECT_EQ(std::next(list.begin()), kept); // positions of kept elements stay valid
}

TEST_F(ElementListTest, RemoveInvalidElementsThrowsOnAbortAfterTheFirstEntry)
{
    ElementList list;
    list.push_back(point(kNaN));
    list.push_back(point(kNaN));
    list.push_back(line(1));
    m_AbortFlag = 1;
    try {
        const int status = removeInvalidElements(list);
        FAIL() << "no abort, status " << status;
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    // The first entry was handled before the flag was tested; nothing else.
    EXPECT_EQ(list.size(), 2u);
    // An entry can be marked invalid and still be in the list, so after an abort the list must not
    // be taken as cleaned.
    EXPECT_TRUE(list.front()->m_Invalid);
}

TEST_F(ElementListTest, MoveElementsOfTypeKeepsOrderAndPositions)
{
    ElementList empty, target;
    EXPECT_EQ(moveElementsOfType(empty, ElementType::Point, target), ResultFailed);

    ElementList source;
    source.push_back(point(1));
    source.push_back(line(1));
    source.push_back(point(2));
    source.push_back(line(2));
    target.push_back(point(0));
    // The second point, not the second entry: it stands behind a line in the source.
    const ElementPosition second = std::next(source.begin(), 2);
    EXPECT_EQ(moveElementsOfType(source, ElementType::Point, target), ResultOk);
    ASSERT_EQ(source.size(), 2u);
    ASSERT_EQ(target.size(), 3u);
    std::vector<double> xs;
    for (const auto& e : target) xs.push_back(e->m_Point->x);
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2}));
    // The moved entry is the same list node, now in target.
    EXPECT_EQ(std::prev(target.end()), second);
    for (const auto& e : source) EXPECT_EQ(e->m_Type, ElementType::Line);
}

TEST_F(ElementListTest, MoveElementsOfTypeClearsTheTargetOnAbort)
{
    ElementList source, target;
    source.push_back(point(1));
    source.push_back(point(2));
    target.push_back(line(5));
    m_AbortFlag = 1;
    try {
        const int status = moveElementsOfType(source, ElementType::Point, target);
        FAIL() << "no abort, status " << status;
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    // Both the line that was there before and the point already moved are gone. That point is in
    // neither list now, so an abort loses elements and the source keeps only the entry not yet
    // reached.
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(source.size(), 1u);
}

TEST_F(ElementListTest, RemoveShortElementsKeepsPoints)
{
    ElementList list;
    list.push_back(point(0));
    // The limit itself counts as short.
    list.push_back(line(m_ElementalFuzz));       // equal: removed
    list.push_back(line(m_ElementalFuzz * 0.5)); // shorter: removed
    list.push_back(line(m_ElementalFuzz * 2.0)); // longer: kept
    removeShortElements(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->m_Type, ElementType::Point);
    EXPECT_DOUBLE_EQ(list.back()->m_Length, m_ElementalFuzz * 2.0);
    ElementList empty;
    removeShortElements(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(ElementListTest, ComparatorOrdersByIdAsSignedAndRefusesDuplicates)
{
    ElementList list;
    for (int i = 0; i < 3; ++i) list.push_back(point(i));
    auto a = list.begin(), b = std::next(a), c = std::next(b);
    (*a)->m_Id = 7;
    (*b)->m_Id = 0x80000001u; // negative as a signed 32-bit integer
    (*c)->m_Id = 3;
    // The comparator reads the ids through the positions, so they are set before the first insert
    // and must not change while the set holds them. 0x80000001 is -2147483647 when signed, which
    // puts b before 3 and 7.
    std::set<ElementPosition, ElementComparator2> set;
    set.insert(a);
    set.insert(b);
    set.insert(c);
    EXPECT_FALSE(set.insert(a).second);
    ASSERT_EQ(set.size(), 3u);
    auto it = set.begin();
    EXPECT_EQ(*it++, b);
    EXPECT_EQ(*it++, c);
    EXPECT_EQ(*it++, a);
    EXPECT_EQ(set.count(c), 1u);
}
