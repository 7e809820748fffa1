/*
 * Runs the boundary command inside the test process on a small drawing built in memory, and checks
 * what it adds and what it restores. The fixture points process-wide state (working database,
 * message-box responder, APPDATA, module instance) at itself before a test and resets it
 * afterwards. The command tests fill model space through the fixture's helpers, hand entity ids to
 * the editor as the pick-first set where one is wanted, call cmdBoundary, then read back model
 * space, the stage flag and the layer lock. The cancel test first counts host operations in trial
 * runs, so that it can raise the abort flag at a chosen one.
 */
#include "ui/CommandDispatcher.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"
#include "services/SettingsData.h"

#include "host/CommandStack.h"
#include "host/Curves.h"
#include "host/Database.h"
#include "host/Editor.h"
#include "host/Failures.h"
#include "host/Module.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"
#include "win/ModuleAttach.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// With C linkage the parameter types are not part of the linked name, so this declaration has to
// be kept equal to the definition by hand.
extern "C" int acrxEntryPoint(int message, void* appToken);

using namespace host;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class BoundaryCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs this writable buffer; the
        // string then holds the real path.
        std::string pattern = testing::TempDir() + "kestrava_ui_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        // Copied before setenv, which may invalidate the pointer getenv returned. An empty
        // optional means the variable was unset, so TearDown unsets it again instead of leaving an
        // empty value.
        if (const char* old = std::getenv("APPDATA")) m_oldAppData = old;
        ::setenv("APPDATA", appData.c_str(), 1);
        m_previousDb = workingDatabase();
        setWorkingDatabase(&db);
        win::setResponder(responder);
        win::clearDebugOutput();
        // An id from an earlier test would refer to a database that no longer exists.
        m_TempBlockId = ObjectId();
        // The module's resources, as the host's load registers them: the progress dialog's template.
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    }
    void TearDown() override
    {
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
        editor().setPickFirst({});
        win::setResponder(nullptr);
        // db dies with the fixture after TearDown, so the global pointer has to leave it here.
        setWorkingDatabase(m_previousDb);
        m_TempBlockId = ObjectId();
        if (m_oldAppData) ::setenv("APPDATA", m_oldAppData->c_str(), 1);
        else ::unsetenv("APPDATA");
        std::system(("rm -rf '" + appData + "'").c_str());
    }

    ObjectId addLayer(const std::wstring& name, bool locked)
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* rec = new LayerTableRecord();
        rec->setName(name);
        rec->setIsLocked(locked);
        ObjectId id;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning an id cannot do.
        EXPECT_EQ(table->add(rec, id), eOk);
        rec->close();
        return id;
    }
    // Takes a heap-allocated entity and closes it; the caller goes on with the id and must not use
    // the pointer again.
    ObjectId append(Entity* e, ObjectId layer)
    {
        ObjectPtr<BlockTableRecord> space(db.modelSpaceId(), OpenMode::kForWrite);
        e->setLayer(layer);
        ObjectId id;
        EXPECT_EQ(space->appendEntity(e, id), eOk);
        e->close();
        return id;
    }
    std::vector<ObjectId> modelSpace()
    {
        ObjectPtr<BlockTableRecord> space(db.modelSpaceId(), OpenMode::kForRead);
        return space->entityIds(true);
    }
    // A layer that cannot be opened counts as unlocked, so a lost layer also fails the tests that
    // expect the lock.
    bool layerLocked(ObjectId id)
    {
        ObjectPtr<LayerTableRecord> layer(id, OpenMode::kForRead);
        return layer && layer->isLocked();
    }
    std::string settingsFile() const { return appData + "/Kestrava/Settings.dat"; }

    Database db;
    // The fixture keeps its own reference to read the recorded message boxes; the tests expect
    // none, as a box would mean the command reported something.
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    std::string appData;

private:
    Database* m_previousDb = nullptr;
    std::optional<std::string> m_oldAppData;
};

TEST_F(BoundaryCommandTest, TheEntryAddsTheCommandOnLoadAndRemovesItsGroupOnUnload)
{
    CommandStack* stack = commandStack();
    ASSERT_NE(stack, nullptr);
    // The stack is shared by the process, so a command left registered earlier would make the
    // check after loading meaningless.
    ASSERT_FALSE(stack->lookup(L"KESTRAVA"));
    EXPECT_EQ(acrxEntryPoint(kInitAppMessage, this), 0);
    const std::optional<Command> command = stack->lookup(L"KESTRAVA");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->group, L"VLCR_KESTRAVA");
    EXPECT_EQ(command->globalName, L"_KESTRAVA");
    EXPECT_EQ(command->flags, kCmdUsePickSet | kCmdRedraw);
    EXPECT_EQ(command->function, &cmdBoundary);
    EXPECT_TRUE(stack->lookup(L"_KESTRAVA"));
    EXPECT_EQ(acrxEntryPoint(3, this), 0); // any other message: nothing
    EXPECT_TRUE(stack->lookup(L"KESTRAVA"));
    EXPECT_EQ(acrxEntryPoint(kUnloadAppMessage, this), 0);
    EXPECT_FALSE(stack->lookup(L"KESTRAVA"));
}

// Without a pick-first set no stage runs; the settings are saved and the
// layers relocked all the same.
TEST_F(BoundaryCommandTest, WithoutAPickFirstSetNothingRunsAndTheSettingsAreSaved)
{
    const ObjectId locked = addLayer(L"SHAPES", true);
    append(new Circle({0, 0, 0}, ge::Vector3d::kZAxis, 1.0), locked);
    // The circle is in the drawing but not picked: the count stays at 1 only if the command does
    // not fall back to the whole model space.
    const std::size_t before = modelSpace().size();
    // 7 is none of the values the stages leave (0, 1 and 2 in the cancel cases), so finding it
    // unchanged shows that no stage stored its own.
    m_StageFlag = 7;
    cmdBoundary();
    EXPECT_EQ(m_StageFlag.load(), 7); // collection never started
    EXPECT_EQ(modelSpace().size(), before);
    EXPECT_TRUE(exists(settingsFile()));
    EXPECT_TRUE(layerLocked(locked));
    EXPECT_TRUE(responder->messageBoxes().empty());
}

TEST_F(BoundaryCommandTest, WithAPickFirstSetTheStagesAddTheOutline)
{
    const ObjectId locked = addLayer(L"SHAPES", true);
    std::vector<ObjectId> ids;
    // The squares (0,0)-(10,10) and (5,5)-(15,15) overlap in a 5 x 5 corner, which gives their
    // union 8 corners. The index (i + 1) % 4 closes each square: side 3 runs from p[3] to p[0].
    for (double o : {0.0, 5.0}) {
        const ge::Point3d p[4] = {{o, o, 0}, {o + 10, o, 0}, {o + 10, o + 10, 0}, {o, o + 10, 0}};
        for (int i = 0; i < 4; ++i) ids.push_back(append(new Line(p[i], p[(i + 1) % 4]), locked));
    }
    // The circle spans 1.5 to 3.5 in x and y, wholly inside the first square, so it must add
    // nothing to the outline.
    ids.push_back(append(new Circle({2.5, 2.5, 0}, ge::Vector3d::kZAxis, 1.0), locked));
    editor().setPickFirst(ids);
    cmdBoundary();
    const std::vector<ObjectId> after = modelSpace();
    // Nine picked entities plus one outline make 10: the sources stay in the drawing.
    ASSERT_EQ(after.size(), ids.size() + 1);
    // Relies on model space listing its entities in the order they were appended, the outline
    // last.
    ObjectPtr<Polyline> outline(after.back(), OpenMode::kForRead);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->isClosed());
    EXPECT_EQ(outline->numVerts(), 8u);
    outline.close();
    EXPECT_EQ(m_StageFlag.load(), 2);
    EXPECT_TRUE(layerLocked(locked));
    EXPECT_TRUE(exists(settingsFile()));
    // The pick-first set is cleared after the run.
    SelectionSetName set{};
    EXPECT_NE(editor().ssGet(L"_I", nullptr, L"", set), kRtNorm);
    // The temporary block record is gone.
    ObjectPtr<BlockTable> blocks(db.blockTableId(), OpenMode::kForRead);
    EXPECT_FALSE(blocks->has(L"Vlc_Tmp_Btr_1"));
    EXPECT_TRUE(responder->messageBoxes().empty());
}

// Cancel at each stage, the flag raised by a test action in the middle of
// it: no later stage runs, nothing is added, and the drawing is left as it
// was (layers relocked, no temporary block).
TEST_F(BoundaryCommandTest, ACancelInAnyStageAddsNothing)
{
    const ObjectId locked = addLayer(L"SHAPES", true);
    std::vector<ObjectId> ids;
    // Two separate squares: two loops for the output stage.
    for (double o : {0.0, 20.0}) {
        const ge::Point3d p[4] = {{o, 0, 0}, {o + 10, 0, 0}, {o + 10, 10, 0}, {o, 10, 0}};
        for (int i = 0; i < 4; ++i) ids.push_back(append(new Line(p[i], p[(i + 1) % 4]), locked));
    }
    const std::size_t before = modelSpace().size();

    // A run without cancel counts the transforms: processing moves the
    // curves onto z = 0, the output moves each of the two polylines back.
    int transforms = 0;
    {
        // The counting run adds its outlines to this separate database, so db still holds only the
        // sources when the cancelled runs start.
        Database copy;
        ScopedFailures f;
        Database* const previous = workingDatabase();
        setWorkingDatabase(&copy);
        {
            ObjectPtr<BlockTableRecord> space(copy.modelSpaceId(), OpenMode::kForWrite);
            std::vector<ObjectId> copyIds;
            for (double o : {0.0, 20.0}) {
                const ge::Point3d p[4] = {{o, 0, 0}, {o + 10, 0, 0}, {o + 10, 10, 0}, {o, 10, 0}};
                for (int i = 0; i < 4; ++i) {
                    auto* line = new Line(p[i], p[(i + 1) % 4]);
                    ObjectId id;
                    ASSERT_EQ(space->appendEntity(line, id), eOk);
                    line->close();
                    copyIds.push_back(id);
                }
            }
            // Closed first, because the command needs model space itself and would find it still
            // open for writing.
            space.close();
            editor().setPickFirst(copyIds);
            // Placed right before the run so that building the copy does not enter the count.
            clearFailures();
            cmdBoundary();
            transforms = failureCallCount(op::kTransform);
        }
        // Must come before the end of this block, where copy is destroyed.
        setWorkingDatabase(previous);
    }
    // At least one transform for processing and two for the output. With a count of 10, the 9th
    // moves the first polyline and the 10th the second, hence transforms - 1 in the table below.
    ASSERT_GE(transforms, 3);
    ASSERT_EQ(modelSpace().size(), before);
    // The work object opens layers and records while it is made, before it
    // clears the flag: the first open of the collection comes after those.
    int constructorOpens = 0;
    {
        ScopedFailures f;
        editor().setPickFirst(ids);
        // Made only to count the opens of its construction. If that takes 5, the 6th open is the
        // collection's first; a flag raised any earlier would be cleared again.
        CDivData probe;
        constructorOpens = failureCallCount(op::kOpen);
    }

    struct Case {
        const char* stage;
        std::string_view operation;
        int nth;
        int stageFlag; // what the cancelled stage leaves
    };
    const Case cases[] = {
        {"collection", op::kOpen, constructorOpens + 1, 0},
        {"processing, before the core", op::kTransform, 1, 1},
        {"output, the first of two loops", op::kTransform, transforms - 1, 2},
    };
    for (const Case& c : cases) {
        // One scope per case, so the action and the counts of one case do not reach into the next.
        ScopedFailures f;
        f.act(c.operation, c.nth, [] { m_AbortFlag = 1; });
        // Set again for each case, since a run uses up the pick-first set.
        editor().setPickFirst(ids);
        cmdBoundary();
        // In the output case this also shows that the first loop is not left behind alone when the
        // second is cancelled.
        EXPECT_EQ(modelSpace().size(), before) << c.stage;
        EXPECT_EQ(m_AbortFlag.load(), 1) << c.stage; // the action ran during the run
        EXPECT_EQ(m_StageFlag.load(), c.stageFlag) << c.stage;
        EXPECT_TRUE(layerLocked(locked)) << c.stage;
        ObjectPtr<BlockTable> blocks(db.blockTableId(), OpenMode::kForRead);
        EXPECT_FALSE(blocks->has(L"Vlc_Tmp_Btr_1")) << c.stage;
        EXPECT_TRUE(responder->messageBoxes().empty()) << c.stage;
    }
}

} // namespace
