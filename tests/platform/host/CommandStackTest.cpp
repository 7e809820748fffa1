/*
 * Exercises the host's command stack: registering commands in groups, finding them by typed name,
 * running them, and what the editor's pick-first set and active flags look like during and after a
 * run. The system registry and the editor are shared by the whole process, so the fixture resets
 * both around each of its tests and fetches the stack anew. Commands are plain functions without
 * arguments, so they report back through global counters or static members.
 */
#include "host/CommandStack.h"
#include "host/Database.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int g_boundaryRuns = 0;
int g_configRuns = 0;
void cmdBoundary() { ++g_boundaryRuns; }
void cmdConfig() { ++g_configRuns; }

// Not parameterised itself, so plain TEST_F tests can use it; Lookup and PickFirst add their
// parameter type through WithParamInterface.
class CommandStackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before commandStack() is called, so that the pointer kept in stack
        // belongs to the registry state the test will use.
        host::systemRegistry().reset();
        host::editor().reset();
        g_boundaryRuns = g_configRuns = 0;
        stack = host::commandStack();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use stack
        // without checking it for null.
        ASSERT_NE(stack, nullptr);
    }
    void TearDown() override
    {
        host::systemRegistry().reset();
        host::editor().reset();
    }
    // Registers three commands in one group. Flags 6 is kCmdUsePickSet | kCmdRedraw. A failing
    // ASSERT_TRUE leaves only this helper; the calling test runs on with fewer commands.
    void addPluginCommands()
    {
        ASSERT_TRUE(stack->addCommand(L"VLCR_KESTRAVA", L"_KESTRAVA", L"KESTRAVA", 6, cmdBoundary));
        ASSERT_TRUE(stack->addCommand(L"VLCR_KESTRAVA", L"_KSVR", L"KSVR", 6, cmdBoundary));
        ASSERT_TRUE(stack->addCommand(L"VLCR_KESTRAVA", L"_KSVR_CONFIG", L"KSVR_CONFIG", 6, cmdConfig));
    }
    host::CommandStack* stack = nullptr;
};

// Uses no fixture, so it resets the registry itself, at the start and again at the end.
TEST(SystemRegistry, HoldsTheLinkerAndTheCommandStackUnderTheirKeys)
{
    host::systemRegistry().reset();
    EXPECT_NE(dynamic_cast<host::DynamicLinker*>(host::systemRegistry().at(L"DynamicLinker")), nullptr);
    EXPECT_NE(dynamic_cast<host::CommandStack*>(host::systemRegistry().at(L"ACAD_REGISTERED_COMMANDS")), nullptr);
    // Each key holds only its own kind.
    EXPECT_EQ(dynamic_cast<host::CommandStack*>(host::systemRegistry().at(L"DynamicLinker")), nullptr);
    EXPECT_EQ(host::systemRegistry().at(L"NoSuchKey"), nullptr);
    // Overwrites the linker's entry with null: dynamicLinker() then returns null and loadModule
    // reports false instead of failing on the missing linker. The reset below puts the entry back
    // for the tests that follow.
    host::systemRegistry().put(L"DynamicLinker", nullptr);
    EXPECT_EQ(host::dynamicLinker(), nullptr);
    EXPECT_FALSE(host::loadModule(L"/bin/sh", false, true));
    host::systemRegistry().reset();
    EXPECT_NE(host::dynamicLinker(), nullptr);
}

struct LookupCase {
    const wchar_t* typed;
    const wchar_t* local; // the command found, or nullptr
};

// One row per typed name; each row starts from a freshly filled stack.
class Lookup : public CommandStackTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, ByLocalOrGlobalNameWithoutRegardToCase)
{
    addPluginCommands();
    // A command registered with a global name without underscore, as other applications do.
    ASSERT_TRUE(stack->addCommand(L"OTHER", L"PLAIN", L"PLAINLOCAL", 0, cmdConfig));
    // A Russian local name (КОНТУР) over an English global one.
    ASSERT_TRUE(stack->addCommand(L"OTHER", L"_OUTLINE", L"\u041A\u041E\u041D\u0422\u0423\u0420", 0, cmdConfig));
    const auto found = stack->lookup(GetParam().typed);
    // A null local name marks a row that must find nothing. In the other branch the ASSERT_TRUE
    // has to come before found is dereferenced.
    if (!GetParam().local) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->localName, GetParam().local);
    }
}

// PLAIN is found through its global name, since its local name is PLAINLOCAL; _PLAIN finds the
// same command although that global name was registered without an underscore. An empty name and a
// lone underscore must both miss.
INSTANTIATE_TEST_SUITE_P(CommandStack, Lookup, testing::Values(
    LookupCase{L"KESTRAVA", L"KESTRAVA"},
    LookupCase{L"kestrava", L"KESTRAVA"},
    LookupCase{L"_KESTRAVA", L"KESTRAVA"},
    LookupCase{L"_ksvr_config", L"KSVR_CONFIG"},
    LookupCase{L"Ksvr", L"KSVR"},
    LookupCase{L"KSV", nullptr},             // no abbreviations of command names
    LookupCase{L"_PLAIN", L"PLAINLOCAL"},    // underscore asks for the global name
    LookupCase{L"PLAIN", L"PLAINLOCAL"},
    LookupCase{L"_PLAINLOCAL", nullptr},     // an underscore never finds a local name
    LookupCase{L"\u043A\u043E\u043D\u0442\u0443\u0440", L"\u041A\u041E\u041D\u0422\u0423\u0420"}, // контур
    LookupCase{L"_outline", L"\u041A\u041E\u041D\u0422\u0423\u0420"},
    LookupCase{L"", nullptr},
    LookupCase{L"_", nullptr}));

TEST_F(CommandStackTest, CommandsKeepWhatTheyWereAddedWith)
{
    // Only the address matters: it is a distinct pointer to recognise when the command is read
    // back.
    int resource = 0;
    ASSERT_TRUE(stack->addCommand(L"VLCR_KESTRAVA", L"_KSVR", L"KSVR", 6, cmdBoundary, nullptr, -1, &resource));
    const auto c = stack->lookup(L"KSVR");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->group, L"VLCR_KESTRAVA");
    EXPECT_EQ(c->globalName, L"_KSVR");
    EXPECT_EQ(c->flags, host::kCmdUsePickSet | host::kCmdRedraw);
    EXPECT_EQ(c->function, &cmdBoundary);
    EXPECT_EQ(c->functionCode, -1);
    EXPECT_EQ(c->resourceHandle, &resource);
}

TEST_F(CommandStackTest, DuplicatesAndIncompleteCommandsAreRefused)
{
    addPluginCommands();
    // Within a group either name alone is enough to clash: here the global _KSVR is taken though
    // the local name is new, and in the next call the local name is taken. That call also shows
    // that group and command names are compared without regard to case.
    EXPECT_FALSE(stack->addCommand(L"VLCR_KESTRAVA", L"_KSVR", L"OTHER", 6, cmdBoundary));
    EXPECT_FALSE(stack->addCommand(L"vlcr_kestrava", L"_OTHER", L"ksvr", 6, cmdBoundary));
    // The last three calls each lack one thing: the function, the global name, the group. The
    // count of 3 below proves that no refused call left an entry behind.
    EXPECT_FALSE(stack->addCommand(L"G", L"_X", L"X", 0, nullptr));
    EXPECT_FALSE(stack->addCommand(L"G", L"", L"X", 0, cmdBoundary));
    EXPECT_FALSE(stack->addCommand(L"", L"_X", L"X", 0, cmdBoundary));
    EXPECT_EQ(stack->commands().size(), 3u);
}

// The same names may exist in different groups. The later group hides the earlier one rather than
// replacing it, so removing SECOND brings FIRST's command back.
TEST_F(CommandStackTest, TheGroupAddedLastIsSearchedFirst)
{
    ASSERT_TRUE(stack->addCommand(L"FIRST", L"_SAME", L"SAME", 0, cmdBoundary));
    ASSERT_TRUE(stack->addCommand(L"SECOND", L"_SAME", L"SAME", 0, cmdConfig));
    EXPECT_EQ(stack->lookup(L"same")->group, L"SECOND");
    stack->removeGroup(L"SECOND");
    EXPECT_EQ(stack->lookup(L"same")->group, L"FIRST");
}

TEST_F(CommandStackTest, RemovingTheGroupRemovesAllItsCommands)
{
    addPluginCommands();
    ASSERT_TRUE(stack->addCommand(L"OTHER", L"_KEEP", L"KEEP", 0, cmdConfig));
    EXPECT_TRUE(stack->removeGroup(L"VLCR_KESTRAVA"));
    EXPECT_FALSE(stack->lookup(L"KESTRAVA"));
    EXPECT_FALSE(stack->lookup(L"KSVR"));
    EXPECT_FALSE(stack->lookup(L"KSVR_CONFIG"));
    EXPECT_TRUE(stack->lookup(L"KEEP"));
    // The group went with its commands, so a second removal has nothing to remove and returns
    // false.
    EXPECT_FALSE(stack->removeGroup(L"VLCR_KESTRAVA"));
}

TEST_F(CommandStackTest, InvokeRunsTheCommandFunction)
{
    addPluginCommands();
    EXPECT_TRUE(stack->invoke(L"ksvr"));
    EXPECT_TRUE(stack->invoke(L"_KSVR_CONFIG"));
    EXPECT_FALSE(stack->invoke(L"NOSUCH"));
    // Three invokes but one run each: ksvr reaches cmdBoundary, _KSVR_CONFIG reaches cmdConfig,
    // and NOSUCH runs neither.
    EXPECT_EQ(g_boundaryRuns, 1);
    EXPECT_EQ(g_configRuns, 1);
}

// What "_I" sees inside a command, and what is left of the pick-first set afterwards.
struct PickFirstCase {
    int flags;
    bool impliedFound;
    bool keptAfter;
};

class PickFirst : public CommandStackTest, public testing::WithParamInterface<PickFirstCase> {
protected:
    // Static because takeImplied is registered as a plain function and has no fixture object to
    // write to; the test body reads it after invoke returns.
    static inline int s_status = 0;
    static void takeImplied()
    {
        host::SelectionSetName set{};
        s_status = host::editor().ssGet(L"_I", nullptr, L"", set);
        // Only a successful ssGet hands out a set, so only then is there one to free.
        if (s_status == host::kRtNorm) host::editor().ssFree(set);
    }
};

TEST_P(PickFirst, FollowsTheCommandFlags)
{
    host::Database db;
    // One id is enough, as the test only asks whether the set is empty; model space's own id
    // serves.
    host::editor().setPickFirst({db.modelSpaceId()});
    ASSERT_TRUE(stack->addCommand(L"G", L"_TAKE", L"TAKE", GetParam().flags, takeImplied));
    ASSERT_TRUE(stack->invoke(L"TAKE"));
    EXPECT_EQ(s_status == host::kRtNorm, GetParam().impliedFound);
    EXPECT_EQ(!host::editor().pickFirst().empty(), GetParam().keptAfter);
    // -1 means no command is running. It cannot be 0, because 0 is a flags value that commands are
    // registered with.
    EXPECT_EQ(host::editor().activeCommandFlags(), -1);
}

// kCmdRedraw alone neither shows the set to the command nor keeps it; it counts only together with
// kCmdUsePickSet.
INSTANTIATE_TEST_SUITE_P(CommandStack, PickFirst, testing::Values(
    PickFirstCase{host::kCmdModal, false, false},                            // cleared when the command starts
    PickFirstCase{host::kCmdRedraw, false, false},
    PickFirstCase{host::kCmdUsePickSet, true, false},                        // taken and cleared
    PickFirstCase{host::kCmdUsePickSet | host::kCmdRedraw, true, true}));    // taken and kept

TEST_F(CommandStackTest, FlagsAreRestoredWhenACommandThrows)
{
    // The exception must reach the caller of invoke unchanged, and the active flags must go from 6
    // back to -1 on that path too.
    ASSERT_TRUE(stack->addCommand(L"G", L"_THROW", L"THROW", 6, [] { throw std::runtime_error("x"); }));
    EXPECT_THROW(stack->invoke(L"THROW"), std::runtime_error);
    EXPECT_EQ(host::editor().activeCommandFlags(), -1);
}

TEST_F(CommandStackTest, CommandsMayRegisterCommandsWhileTheyRun)
{
    // The lambda captures nothing, so that it converts to a plain function, and therefore fetches
    // the stack through commandStack(). It adds to the stack while invoke is still running ADD, so
    // invoke must tolerate the list of commands changing under it.
    ASSERT_TRUE(stack->addCommand(L"G", L"_ADD", L"ADD", 0, [] {
        host::commandStack()->addCommand(L"G2", L"_ADDED", L"ADDED", 0, cmdConfig);
    }));
    ASSERT_TRUE(stack->invoke(L"ADD"));
    EXPECT_TRUE(stack->invoke(L"ADDED"));
    EXPECT_EQ(g_configRuns, 1);
}

} // namespace
