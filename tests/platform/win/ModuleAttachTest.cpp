/*
 * DllMain is called by hand with each reason, and the services it starts and stops are then looked
 * at, followed by those services on their own. The instance, the painting token, the linked
 * resource section and the registered control classes belong to the whole process, so the tests
 * share them. A test that attaches therefore also detaches, and resets the instance itself.
 */
#include "win/ModuleAttach.h"

#include "win/AtlModule.h"
#include "win/Resource.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

TEST(ModuleAttach, AttachKeepsTheInstanceAndStartsServicesDetachStopsThem)
{
    const win::Module module{L"/opt/host/Kestrava.so", std::nullopt};
    // A start left over from another test would make the checks after the detach meaningless, so
    // the test stops here.
    ASSERT_FALSE(win::paintingStarted());
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ProcessAttach, nullptr));
    EXPECT_EQ(m_ModuleInstance, &module);
    EXPECT_NE(m_GdiplusToken, 0u);
    EXPECT_TRUE(win::paintingStarted());
    // Other bits may be set by earlier tests, as registered classes stay. So the bar classes are
    // picked out before comparing.
    EXPECT_EQ(win::commonControlClasses() & win::IccBarClasses, win::IccBarClasses);
    EXPECT_EQ(win::atlResourceInstance(), &module);

    const auto token = m_GdiplusToken;
    // Threads coming and going must not start the services again or stop them. An unchanged token
    // shows that there was no second start.
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ThreadAttach, nullptr));
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ThreadDetach, nullptr));
    EXPECT_EQ(m_GdiplusToken, token);
    EXPECT_TRUE(win::paintingStarted());

    EXPECT_TRUE(DllMain(&module, win::AttachReason::ProcessDetach, nullptr));
    EXPECT_FALSE(win::paintingStarted());
    EXPECT_EQ(m_GdiplusToken, 0u);
    EXPECT_EQ(win::atlResourceInstance(), nullptr);
    // The global would otherwise keep pointing at a local that is about to go.
    m_ModuleInstance = nullptr;
}

namespace {
// The section is linked as a plain function and has no object to keep its notes in, so they go to
// these globals.
int g_sectionCalls = 0;
win::ModuleHandle g_sectionModule = nullptr;
bool testSection(win::ModuleHandle instance)
{
    ++g_sectionCalls;
    g_sectionModule = instance;
    return win::addResource(instance, win::RtRcData, 7, {1, 2, 3});
}
} // namespace

TEST(ModuleAttach, TheLinkedResourceSectionIsRegisteredAtAttachAndWithdrawnAtDetach)
{
    // This test program links no resources of a module; a section is linked here by hand.
    const win::ResourceSection before = win::linkResourceSection(&testSection);
    const win::Module module{L"/opt/host/Kestrava.so", std::nullopt};
    const win::Module other{L"/opt/host/other.so", std::nullopt};
    // The same type and number as in testSection, under another module. A detach that removed by
    // number alone would take this one too.
    ASSERT_TRUE(win::addResource(&other, win::RtRcData, 7, {9}));
    g_sectionCalls = 0;
    DllMain(&module, win::AttachReason::ProcessAttach, nullptr);
    EXPECT_EQ(g_sectionCalls, 1);
    EXPECT_EQ(g_sectionModule, &module);
    EXPECT_NE(win::findResource(&module, 7, win::RtRcData), win::ResourceHandle::None);
    DllMain(&module, win::AttachReason::ThreadAttach, nullptr);
    // The section runs once for the process and not again for a thread.
    EXPECT_EQ(g_sectionCalls, 1);
    DllMain(&module, win::AttachReason::ProcessDetach, nullptr);
    EXPECT_EQ(win::findResource(&module, 7, win::RtRcData), win::ResourceHandle::None);
    // Another module's resources stay.
    EXPECT_NE(win::findResource(&other, 7, win::RtRcData), win::ResourceHandle::None);
    // This module was never attached, so no detach removes its resource.
    win::removeResources(&other);
    // The answer also shows that the detach withdrew the resources but left the section itself
    // linked.
    EXPECT_EQ(win::linkResourceSection(before), &testSection);
    m_ModuleInstance = nullptr;
}

TEST(AtlModule, StartsOnlyWithAnInstanceAndEnds)
{
    const win::Module a{L"/a.so", std::nullopt}, b{L"/b.so", std::nullopt};
    EXPECT_FALSE(win::atlModuleInit(nullptr));
    EXPECT_EQ(win::atlResourceInstance(), nullptr);
    EXPECT_TRUE(win::atlModuleInit(&a));
    // A second start replaces the instance of the first.
    EXPECT_TRUE(win::atlModuleInit(&b));
    EXPECT_EQ(win::atlResourceInstance(), &b);
    EXPECT_FALSE(win::atlModuleInit(nullptr));
    // A refused start leaves the running one as it was.
    EXPECT_EQ(win::atlResourceInstance(), &b);
    // Starts are not counted: one end is enough after two of them.
    win::atlModuleTerm();
    EXPECT_EQ(win::atlResourceInstance(), nullptr);
}

TEST(Startup, CommonControlsNeedTheRightRecordSize)
{
    // Registered classes stay for the process, so a wrong size must leave them as they were.
    const std::uint32_t before = win::commonControlClasses();
    // The record is two 32-bit fields, 8 bytes, so a size of 12 is refused even though the classes
    // asked for are valid.
    EXPECT_FALSE(win::initCommonControlsEx(12, 0x100 | 0x200));
    EXPECT_EQ(win::commonControlClasses(), before);
    EXPECT_TRUE(win::initCommonControlsEx(8, 0x100));
    EXPECT_EQ(win::commonControlClasses() & 0x100u, 0x100u);
}

TEST(Startup, PaintingRunsWhileAnyStartIsLive)
{
    const auto a = win::startPainting();
    const auto b = win::startPainting();
    EXPECT_NE(a, b);
    win::stopPainting(a);
    EXPECT_TRUE(win::paintingStarted());
    // Neither 0 nor a token that was already stopped may count against the start still live under
    // b.
    win::stopPainting(0);
    win::stopPainting(a);
    EXPECT_TRUE(win::paintingStarted());
    win::stopPainting(b);
    EXPECT_FALSE(win::paintingStarted());
}

TEST(ModuleAttach, ANullInstanceStandsForThisModule)
{
    EXPECT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    // The tests' other attaches name a module. Without one, the attach falls back to
    // pluginModule() and does not keep the null.
    EXPECT_EQ(m_ModuleInstance, win::pluginModule());
    EXPECT_TRUE(DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr));
    EXPECT_FALSE(win::paintingStarted());
    m_ModuleInstance = nullptr;
}
