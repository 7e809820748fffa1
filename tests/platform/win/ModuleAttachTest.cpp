/*
 * Calls the module entry point by hand and checks the process-wide state it manages: the instance
 * pointer, the painting token and the common control classes. Process attach must be matched by
 * process detach, since the tests expect painting to be stopped when they begin.
 */
#include "win/ModuleAttach.h"

#include "win/Startup.h"

#include <gtest/gtest.h>

TEST(ModuleAttach, AttachKeepsTheInstanceAndStartsServicesDetachStopsThem)
{
    const win::Module module{L"/opt/host/Kestrava.so", std::nullopt};
    ASSERT_FALSE(win::paintingStarted());
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ProcessAttach, nullptr));
    EXPECT_EQ(m_ModuleInstance, &module);
    EXPECT_NE(m_GdiplusToken, 0u);
    EXPECT_TRUE(win::paintingStarted());
    EXPECT_EQ(win::commonControlClasses() & win::IccBarClasses, win::IccBarClasses);

    const auto token = m_GdiplusToken;
    // Thread notifications must neither start painting a second time nor replace the token.
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ThreadAttach, nullptr));
    EXPECT_TRUE(DllMain(&module, win::AttachReason::ThreadDetach, nullptr));
    EXPECT_EQ(m_GdiplusToken, token);
    EXPECT_TRUE(win::paintingStarted());

    EXPECT_TRUE(DllMain(&module, win::AttachReason::ProcessDetach, nullptr));
    EXPECT_FALSE(win::paintingStarted());
    EXPECT_EQ(m_GdiplusToken, 0u);
    // The module is a local object, so the global must not keep its address after the test.
    m_ModuleInstance = nullptr;
}

TEST(Startup, CommonControlsNeedTheRightRecordSize)
{
    // The record consists of two 32-bit fields, so 8 is the accepted size. A refused call must
    // leave the class bits untouched.
    EXPECT_FALSE(win::initCommonControlsEx(12, 0x100));
    EXPECT_EQ(win::commonControlClasses() & 0x100u, 0u);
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
    win::stopPainting(0);
    // Stopping token 0 or a token already stopped has no effect; otherwise this second stop of the
    // first token would end painting while the other start is still live.
    win::stopPainting(a);
    EXPECT_TRUE(win::paintingStarted());
    win::stopPainting(b);
    EXPECT_FALSE(win::paintingStarted());
}

TEST(ModuleAttach, ANullInstanceStandsForThisModule)
{
    EXPECT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    EXPECT_EQ(m_ModuleInstance, win::pluginModule());
    EXPECT_TRUE(DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr));
    EXPECT_FALSE(win::paintingStarted());
    m_ModuleInstance = nullptr;
}
