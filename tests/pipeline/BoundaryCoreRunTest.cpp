// The engine core run on a work object: it drains the object's groups and
// fills its loops and consumed elements.
#include "pipeline/BoundaryCoreRun.h"

#include "PipelineTestSupport.h"
#include "engine/ConvexHull.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "host/Editor.h"
#include "pipeline/RunFlags.h"

#include <gtest/gtest.h>

namespace {

// Sets the shared tolerances by hand to the set that belongs to a main fuzz of 0.01, such as 7 x
// 0.01 for the curve division, so that the core can run without deriving them first.
class BoundaryCoreRunTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        host::editor().reset();
        m_AbortFlag = 0;
        m_MainFuzz = 0.01;
        m_SubFuzz = 0.001;
        m_ElementalFuzz = 1e-5;
        m_DivCurveLength = 0.07;
        m_DivPolygonLength = 0.06;
        m_ArcMergeFuzz = 0.01;
        m_GridMargin = 0.14;
        m_ElementalTol = ge::Tol(m_ElementalFuzz, m_ElementalFuzz);
        m_FineTol = ge::Tol(1e-8, 1e-8);
    }
    void TearDown() override
    {
        eraseThreadHulls();
        host::editor().reset();
        m_AbortFlag = 0;
        PipelineTest::TearDown();
    }
    // Appends open vertex chains, and a circle on request, to m_Elements and makes one group of
    // them. The group stores positions in that list, so an element has to be in the list before it
    // is inserted.
    void addGroup(CDivData& d, const std::vector<std::vector<ge::Point2d>>& lines, bool circle)
    {
        WorkGroup group;
        for (const auto& pts : lines) {
            d.m_Elements.push_back(std::make_unique<CVlcElement>(pts));
            group.insert(std::prev(d.m_Elements.end()));
        }
        if (circle) {
            d.m_Elements.push_back(std::make_unique<CVlcElement>(
                std::make_unique<ge::CircArc2d>(ge::Point2d(20, 20), 1.0), ElementType::Circle));
            group.insert(std::prev(d.m_Elements.end()));
        }
        d.m_WorkGroups.push_back(std::move(group));
    }
};

TEST_F(BoundaryCoreRunTest, DrainsTheGroupsAndHandsOverTheLoops)
{
    CDivData d;
    addGroup(d, {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {0, 0}}}, false);
    addGroup(d, {}, true);
    // Not in a group: the core leaves it.
    d.m_Elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{50, 50}, {51, 50}}));
    EXPECT_EQ(runBoundaryCore(d), ResultOk);
    EXPECT_TRUE(d.m_WorkGroups.empty());
    EXPECT_EQ(d.m_Elements.size(), 1u);
    ASSERT_EQ(d.m_ClosedLoops.size(), 2u);
    EXPECT_NE(d.m_ClosedLoops.front().m_SourceElement, nullptr); // the circle's loop first
    EXPECT_NEAR(d.m_ClosedLoops.back().m_Area, 1.0, 1e-12);
    // Four sides of the square and the circle make five; the line outside the groups stays in
    // m_Elements.
    EXPECT_EQ(d.m_ConsumedElements.size(), 5u);
}

// The first run leaves two loops behind, so the second shows that a cancelled run also clears what
// was there before it.
TEST_F(BoundaryCoreRunTest, CancelledRunEmptiesTheLoops)
{
    CDivData d;
    addGroup(d, {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {0, 0}}}, true);
    ASSERT_EQ(runBoundaryCore(d), ResultOk);
    ASSERT_EQ(d.m_ClosedLoops.size(), 2u);
    // The first run drained the groups, so the cancelled one needs a new group to work on.
    addGroup(d, {{{5, 5}, {6, 5}}}, false);
    m_AbortFlag = 1;
    EXPECT_EQ(runBoundaryCore(d), ResultFailed);
    EXPECT_TRUE(d.m_ClosedLoops.empty());
    EXPECT_TRUE(d.m_WorkGroups.empty());
}

} // namespace
