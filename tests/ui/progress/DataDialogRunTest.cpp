// The dialog with the real stages on tiny drawings: which statuses it shows,
// what it ends with, and how long after collection it closes on the manual clock.
#include "ProgressFixture.h"

#include "host/Curves.h"
#include "host/Entities.h"
#include "host/SymbolTables.h"

namespace {

using namespace progress_test;

class DataDialogRun : public ProgressTest {
protected:
    host::ObjectId append(host::Entity* e)
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForWrite);
        host::ObjectId id;
        EXPECT_EQ(space->appendEntity(e, id), host::eOk);
        e->close();
        return id;
    }
    std::vector<host::ObjectId> modelSpace()
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
        return space->entityIds(true);
    }
};

struct RunCase {
    const char* name;
    std::function<std::vector<host::Entity*>()> drawing;
    std::vector<win::LParam> statuses;
    std::size_t added;
};

TEST_F(DataDialogRun, StatusesAndResultFollowWhatTheStagesFind)
{
    const RunCase cases[] = {
        {"nothing collectable", [] { return std::vector<host::Entity*>{new host::PointEntity({1, 1, 0})}; }, {115}, 0},
        {"one line", [] { return std::vector<host::Entity*>{new host::Line({0, 0, 0}, {10, 0, 0})}; }, {115, 120}, 0},
        {"a square",
         [] {
             const ge::Point3d p[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
             std::vector<host::Entity*> lines;
             for (int i = 0; i < 4; ++i) lines.push_back(new host::Line(p[i], p[(i + 1) % 4]));
             return lines;
         },
         {115, 120, 140, 130},
         1},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        runLog = std::make_shared<RunLog>();
        finished = false;
        std::vector<host::ObjectId> ids;
        for (host::Entity* e : c.drawing()) ids.push_back(append(e));
        const std::size_t before = modelSpace().size();
        host::editor().setPickFirst(ids);

        win::ScopedManualClock clock;
        // The moment the runner has joined the collection worker.
        auto collected = std::make_shared<std::atomic<win::ClockTime::rep>>(0);
        StageTable stages = StageTable::pipeline();
        const auto wait = stages.collect.wait;
        stages.collect.wait = [wait, collected] {
            wait();
            collected->store(win::clockNow().time_since_epoch().count());
        };
        const LiveCounts live = LiveCounts::now();
        startDialog(stages, true);
        driveToEnd(clock.clock());

        EXPECT_EQ(result, DialogDone);
        EXPECT_EQ(runLog->statusList(), c.statuses);
        EXPECT_EQ(modelSpace().size(), before + c.added);
        EXPECT_EQ(LiveCounts::now(), live);
        EXPECT_TRUE(responder->messageBoxes().empty());
        if (c.statuses.size() == 1) {
            // The runner's 200 ms, then the display threads' last rounds (up
            // to 75 ms); the clock moves on while a busy machine delays the
            // runner's start of its wait, hence the margin above.
            const double after = ms(endTime - win::ClockTime(win::ClockDuration(collected->load())));
            EXPECT_GE(after, 200.0);
            EXPECT_LE(after, 400.0);
        }
        // After a normal end the elapsed line has turned light yellow.
        EXPECT_EQ(runLog->elapsedColor, ElapsedDoneColor);
        if (c.added == 1) {
            host::ObjectPtr<host::Polyline> outline(modelSpace().back(), host::OpenMode::kForRead);
            ASSERT_TRUE(outline);
            EXPECT_TRUE(outline->isClosed());
            EXPECT_EQ(outline->numVerts(), 4u);
        }
        ui.reset();
    }
}

} // namespace
