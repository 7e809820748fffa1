/*
 * Exercises mergeNearbyIntersections, which joins records lying within m_ElementalFuzz of each
 * other, and sampleCirclePoints, which spreads numbered points around a circle. The merge tests
 * build lines in the fixture's list, wrap their positions in records, run the merge and then
 * compare points and payloads. A record joined into another keeps its point but loses its payload.
 * The sampling tests set m_DivPolygonLength before they sample a circle or arc, because the number
 * of samples follows from it.
 */
#include "engine/IntersectionMerge.h"

#include "AllocationFailure.h"
#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

class IntersectionMergeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Binary fractions, so that moving into the grid's frame and back is exact.
        m_ElementalFuzz = 0.125;
        m_GridMargin = 0.25;
    }
    // The n-th line, counted from 0, runs from the origin to (1, n), so no two are alike. Tests
    // hold a returned position while adding more lines, so growing the list must leave earlier
    // positions valid.
    ElementPosition element()
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {1, double(list.size())}}));
        return std::prev(list.end());
    }
    IntersectionRecord record(ge::Point2d p, std::initializer_list<ElementPosition> elements)
    {
        ElementSet set(elements.begin(), elements.end());
        return {p, set};
    }
    // An emptied record and one with an empty set both give an empty vector, so tests that need
    // the difference look at payload.has_value() as well.
    static std::vector<ElementPosition> elementsOf(const IntersectionRecord& r)
    {
        if (!r.payload) return {};
        return {r.payload->begin(), r.payload->end()};
    }
    ElementList list;
};

TEST_F(IntersectionMergeTest, SingleRecordIsLeftAlone)
{
    auto a = element();
    IntersectionRecords records{record({3.5, 4.5}, {a})};
    EXPECT_EQ(mergeNearbyIntersections(records), ResultOk);
    EXPECT_EQ(records[0].point, ge::Point2d(3.5, 4.5));
    EXPECT_EQ(elementsOf(records[0]), std::vector<ElementPosition>{a});
}

TEST_F(IntersectionMergeTest, RecordsAtOnePointJoinIntoTheFirst)
{
    auto a = element(), b = element(), c = element();
    IntersectionRecords records{record({2, 2}, {a, b}), record({2, 2}, {a, c})};
    EXPECT_EQ(mergeNearbyIntersections(records), ResultOk);
    EXPECT_EQ(elementsOf(records[0]), (std::vector<ElementPosition>{a, b, c}));
    EXPECT_FALSE(records[1].payload.has_value());
    EXPECT_EQ(records[0].point, ge::Point2d(2, 2));
    EXPECT_EQ(records[1].point, ge::Point2d(2, 2));
}

TEST_F(IntersectionMergeTest, ThreeInARowOneRadiusApartDoNotChain)
{
    auto a = element(), b = element(), c = element();
    // The spacing is exactly m_ElementalFuzz, so a distance of one full radius still counts as
    // near. The second record joins the first; the third is 0.25 from the first and its close
    // neighbour is already emptied, so it stays alone.
    IntersectionRecords records{record({0, 0}, {a}), record({0.125, 0}, {b}), record({0.25, 0}, {c})};
    ASSERT_EQ(mergeNearbyIntersections(records), ResultOk);
    EXPECT_EQ(elementsOf(records[0]), (std::vector<ElementPosition>{a, b}));
    EXPECT_FALSE(records[1].payload.has_value());
    EXPECT_EQ(elementsOf(records[2]), std::vector<ElementPosition>{c});
    EXPECT_EQ(records[2].point, ge::Point2d(0.25, 0));
}

TEST_F(IntersectionMergeTest, EmptiedRecordContributesNothingAndStaysEmpty)
{
    auto a = element();
    // The emptied record is 0.0625 from the first, well inside the radius, so distance alone would
    // not keep it out.
    IntersectionRecords records{record({1, 1}, {a}), {{1.0625, 1}, std::nullopt}, record({9, 9}, {a})};
    ASSERT_EQ(mergeNearbyIntersections(records), ResultOk);
    EXPECT_EQ(elementsOf(records[0]), std::vector<ElementPosition>{a});
    EXPECT_FALSE(records[1].payload.has_value());
    EXPECT_EQ(elementsOf(records[2]), std::vector<ElementPosition>{a});
}

TEST_F(IntersectionMergeTest, AbortLeavesThePointsInTheCallersFrame)
{
    auto a = element();
    IntersectionRecords records{record({5, 6}, {a}), record({7, 8}, {a})};
    m_AbortFlag = 1;
    EXPECT_THROW(static_cast<void>(mergeNearbyIntersections(records)), int);
    EXPECT_EQ(records[0].point, ge::Point2d(5, 6));
    EXPECT_EQ(records[1].point, ge::Point2d(7, 8));
}

TEST_F(IntersectionMergeTest, FailedAllocationLosesNoElementAndRestoresThePoints)
{
    auto a = element(), b = element(), c = element(), d = element();
    const std::vector<ge::Point2d> points{{2, 2}, {2.0625, 2}, {7, 7}, {7, 7.0625}};
    int failures = 0;
    // Each round moves the failure to a later allocation, and the loop ends with the first round
    // that succeeds without the failure having fired. The records are rebuilt before arming, so
    // their own allocations are not hit.
    for (long n = 0;; ++n) {
        IntersectionRecords records{record(points[0], {a}), record(points[1], {b, c}), record(points[2], {c}),
                                    record(points[3], {d})};
        failAllocationAfter(n);
        const int status = mergeNearbyIntersections(records);
        // Disarmed before the checks, since these allocate as well.
        const bool fired = disarmAllocationFailure();
        for (std::size_t i = 0; i < points.size(); ++i) ASSERT_EQ(records[i].point, points[i]) << "allocation " << n;
        // Each cluster's elements are all still held by its records.
        std::vector<ElementPosition> first, second;
        for (std::size_t i : {0, 1})
            for (ElementPosition e : elementsOf(records[i])) first.push_back(e);
        for (std::size_t i : {2, 3})
            for (ElementPosition e : elementsOf(records[i])) second.push_back(e);
        // After a failure the elements may sit in either record of a cluster, so they are gathered
        // and put in id order. Comparing whole vectors also shows that none is held twice.
        std::sort(first.begin(), first.end(), [](auto x, auto y) { return (*x)->m_Id < (*y)->m_Id; });
        std::sort(second.begin(), second.end(), [](auto x, auto y) { return (*x)->m_Id < (*y)->m_Id; });
        EXPECT_EQ(first, (std::vector<ElementPosition>{a, b, c})) << "allocation " << n;
        EXPECT_EQ(second, (std::vector<ElementPosition>{c, d})) << "allocation " << n;
        // A failed status is accepted only when the injected failure fired. A success despite the
        // failure is checked in full and the loop goes on.
        if (status == ResultFailed) {
            EXPECT_TRUE(fired) << "allocation " << n;
            ++failures;
            continue;
        }
        ASSERT_EQ(status, ResultOk) << "allocation " << n;
        EXPECT_FALSE(records[1].payload.has_value());
        EXPECT_FALSE(records[3].payload.has_value());
        if (!fired) break;
    }
    EXPECT_GT(failures, 0);
}

class CircleSamplingTest : public EngineTest {};

TEST_F(CircleSamplingTest, ShortCircleGivesThreeSamplesAThirdOfATurnApart)
{
    // The circumference is about 6.28, less than one step of 10, so the minimum of three samples
    // applies.
    m_DivPolygonLength = 10.0;
    CVlcElement circle(std::make_unique<ge::CircArc2d>(ge::Point2d(1, 1), 1.0), ElementType::Circle);
    TmpPointMap samples;
    EXPECT_EQ(sampleCirclePoints(circle, samples), ResultOk);
    ASSERT_EQ(samples.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 3.0;
        EXPECT_NEAR(samples.at(i).x, 1.0 + std::cos(a), 1e-12);
        EXPECT_NEAR(samples.at(i).y, 1.0 + std::sin(a), 1e-12);
        EXPECT_EQ(samples.at(i).z, 0.0);
    }
}

TEST_F(CircleSamplingTest, CircleOfTenStepsGivesTenSamples)
{
    const double r = 2.0;
    m_DivPolygonLength = 2.0 * std::numbers::pi * r / 10.0;
    CVlcElement circle(std::make_unique<ge::CircArc2d>(ge::Point2d(0, 0), r), ElementType::Circle);
    TmpPointMap samples;
    sampleCirclePoints(circle, samples);
    EXPECT_EQ(samples.size(), 10u);
}

TEST_F(CircleSamplingTest, ArcGivesItsFullCircleFromTheCirclesStart)
{
    m_DivPolygonLength = 10.0;
    // A quarter arc from 90 to 180 degrees about (3, 4), radius 2.
    CVlcElement arc(std::make_unique<ge::CircArc2d>(ge::Point2d(3, 4), 2.0, std::numbers::pi / 2, std::numbers::pi),
                    ElementType::Arc);
    TmpPointMap samples;
    sampleCirclePoints(arc, samples);
    ASSERT_EQ(samples.size(), 3u);
    // Sample 0 lies at angle 0, at (3 + 2, 4), and not at the arc's own start (3, 6).
    EXPECT_NEAR(samples.at(0).x, 5.0, 1e-12);
    EXPECT_NEAR(samples.at(0).y, 4.0, 1e-12);
}

TEST_F(CircleSamplingTest, OtherKindsAndTakenNumbersAreLeftAlone)
{
    CVlcElement line(std::vector<ge::Point2d>{{0, 0}, {1, 0}});
    TmpPointMap samples{{0, {9, 9, 9}}};
    sampleCirclePoints(line, samples);
    EXPECT_EQ(samples.size(), 1u);
    m_DivPolygonLength = 10.0;
    CVlcElement circle(std::make_unique<ge::CircArc2d>(ge::Point2d(0, 0), 1.0), ElementType::Circle);
    sampleCirclePoints(circle, samples);
    // Number 0 is taken, so the circle adds 1 and 2 and leaves the stored point as it was.
    EXPECT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples.at(0), ge::Point3d(9, 9, 9));
}

TEST_F(CircleSamplingTest, UnusableStepStillGivesThreeSamples)
{
    m_DivPolygonLength = 0.0;
    CVlcElement circle(std::make_unique<ge::CircArc2d>(ge::Point2d(0, 0), 1.0), ElementType::Circle);
    TmpPointMap samples;
    sampleCirclePoints(circle, samples);
    EXPECT_EQ(samples.size(), 3u);
}

} // namespace
