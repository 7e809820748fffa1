// The boundary command runs its stages inside the progress dialog, owned by
// the window active when it starts; a stage's warning reaches the user and
// the run still ends.
#include "ProgressFixture.h"

#include "ui/CommandDispatcher.h"

#include "host/Curves.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

namespace {

using namespace progress_test;

class BoundaryCommandDialog : public ProgressTest {
protected:
    void SetUp() override
    {
        ProgressTest::SetUp();
        context.reset(); // the command makes its own
        const ge::Point3d p[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForWrite);
        for (int i = 0; i < 4; ++i) {
            auto* line = new host::Line(p[i], p[(i + 1) % 4]);
            host::ObjectId id;
            ASSERT_EQ(space->appendEntity(line, id), host::eOk);
            line->close();
            ids.push_back(id);
        }
    }
    std::size_t modelSpaceSize()
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
        return space->entityIds(true).size();
    }

    // Records the dialogs the command opens and their owners.
    struct Seen {
        std::mutex lock;
        std::vector<win::WindowHandle> owners;
        int ended = 0;
    };
    std::shared_ptr<Seen> watchDialogs()
    {
        auto seen = std::make_shared<Seen>();
        win::HostHooks hooks;
        hooks.modalStarted = [seen](win::WindowHandle d) {
            if (win::getDlgItem(d, 1092) == win::WindowHandle::None) return;
            std::lock_guard<std::mutex> l(seen->lock);
            seen->owners.push_back(win::getOwner(d));
        };
        hooks.modalEnded = [seen](win::WindowHandle d) {
            if (win::getDlgItem(d, 1092) == win::WindowHandle::None) return;
            std::lock_guard<std::mutex> l(seen->lock);
            ++seen->ended;
        };
        win::setHostHooks(hooks);
        return seen;
    }

    std::vector<host::ObjectId> ids;
};

TEST_F(BoundaryCommandDialog, TheStagesRunInTheDialogOwnedByTheActiveWindow)
{
    win::registerClass({L"KestravaTestMainWindow", nullptr});
    win::CreateWindowRequest request;
    request.className = L"KestravaTestMainWindow";
    request.style = win::WsOverlapped | win::WsVisible;
    request.width = 400;
    request.height = 300;
    const win::WindowHandle main = win::createWindow(request);
    ASSERT_NE(main, win::WindowHandle::None);
    win::setActiveWindow(main);
    const auto seen = watchDialogs();
    const std::size_t before = modelSpaceSize();
    host::editor().setPickFirst(ids);
    cmdBoundary();
    EXPECT_EQ(modelSpaceSize(), before + 1);
    {
        std::lock_guard<std::mutex> l(seen->lock);
        EXPECT_EQ(seen->owners, std::vector<win::WindowHandle>{main});
        EXPECT_EQ(seen->ended, 1);
    }
    EXPECT_EQ(m_StageFlag.load(), 2);
    EXPECT_TRUE(responder->messageBoxes().empty());
    win::destroyWindow(main);
}

TEST_F(BoundaryCommandDialog, AStagesWarningIsShownAndTheRunEnds)
{
    const auto seen = watchDialogs();
    const std::size_t before = modelSpaceSize();
    host::ScopedFailures f;
    f.fail(host::op::kAppend); // the output stage cannot add its polyline
    host::editor().setPickFirst(ids);
    cmdBoundary();
    EXPECT_EQ(modelSpaceSize(), before);
    ASSERT_FALSE(responder->messageBoxes().empty());
    EXPECT_FALSE(responder->messageBoxes()[0].text.empty());
    std::lock_guard<std::mutex> l(seen->lock);
    EXPECT_EQ(seen->owners.size(), 1u);
    EXPECT_EQ(seen->ended, 1);
}

} // namespace
