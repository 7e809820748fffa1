// The pause after the progress dialog, on the window layer's manual clock:
// 150 ms after a run that ended normally, none after a cancelled one. The
// command runs on a thread of its own while this one moves the clock.
#include "DispatcherFixture.h"

#include "ui/CommandDispatcher.h"

#include "host/CommandStack.h"
#include "host/Failures.h"
#include "host/HostApp.h"
#include "host/Module.h"
#include "win/Clock.h"
#include "win/HostHooks.h"
#include "win/Window.h"

#include <atomic>
#include <chrono>
#include <thread>

extern "C" int acrxEntryPoint(int message, void* appToken);

namespace {

using namespace dispatcher_test;
using namespace std::chrono_literals;

// Loads the module so that its commands can be run by name. The fixture's own address serves as
// the token, the same for load and unload.
class PostRunDelay : public DispatcherTest {
protected:
    void SetUp() override
    {
        DispatcherTest::SetUp();
        ASSERT_EQ(acrxEntryPoint(host::kInitAppMessage, this), 0);
    }
    void TearDown() override
    {
        // The hook captures locals of the test by reference, so it must not stay installed if an
        // assertion ends the test early.
        win::setHostHooks({});
        acrxEntryPoint(host::kUnloadAppMessage, this);
        DispatcherTest::TearDown();
    }
};

// Takes the manual clock's time twice, when the progress dialog ends and when the command returns;
// the difference is the pause.
TEST_F(PostRunDelay, ANormalRunWaitsOneHundredFiftyMillisecondsACancelledOneNone)
{
    const host::ObjectId layer = addLayer(L"SHAPES", false);
    const std::vector<host::ObjectId> ids = addSquare(0, layer);
    struct Case {
        const char* name;
        bool cancel;
        win::ClockDuration wait;
    };
    const Case cases[] = {{"normal end", false, 150ms}, {"cancelled", true, 0ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::ScopedManualClock clock;
        host::ScopedFailures f;
        // Cancel as processing moves the first curve.
        if (c.cancel) f.act(host::op::kTransform, 1, [] { m_AbortFlag = 1; });
        std::atomic<bool> dialogEnded{false};
        win::ClockTime endedAt{};
        win::HostHooks hooks;
        hooks.modalEnded = [&](win::WindowHandle d) {
            // Skips dialogs that have no control 1092, so only the one that has it is timed.
            if (win::getDlgItem(d, 1092) == win::WindowHandle::None) return;
            endedAt = win::clockNow();
            dialogEnded = true;
        };
        win::setHostHooks(hooks);
        host::editor().setPickFirst(ids);

        std::atomic<bool> finished{false};
        bool ran = false;
        std::wstring error;
        // Plain, since it is read only after join, which orders the read after the write. finished
        // is atomic because this thread polls it.
        win::ClockTime returnedAt{};
        std::thread command([&] {
            ran = host::runCommandLine(L"KESTRAVA", error);
            returnedAt = win::clockNow();
            finished = true;
        });
        // Real time, because the manual clock stands still unless this loop moves it and could not
        // end a hung run.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
            // The clock moves only while the command sleeps, so time spent computing does not
            // count. A pause of 150 ms takes 30 steps of 5 ms.
            if (!clock->waitForSleepers(1, 20ms)) continue;
            ASSERT_TRUE(clock->advance(5ms));
        }
        command.join();
        win::setHostHooks({});
        ASSERT_TRUE(finished.load());
        EXPECT_TRUE(ran);
        ASSERT_TRUE(dialogEnded.load());
        EXPECT_EQ(m_AbortFlag.load(), c.cancel ? 1 : 0);
        const win::ClockDuration waited = returnedAt - endedAt;
        EXPECT_GE(waited, c.wait);
        // Allows less than one step above the expected pause: 150 to under 155 ms after a normal
        // end. After a cancel only 0 fits, as the clock moves in whole steps.
        EXPECT_LT(waited, c.wait + 5ms);
        EXPECT_TRUE(host::editor().pickFirst().empty());
    }
}

} // namespace
