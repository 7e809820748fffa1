// The built plug-in module loaded as the host program loads it: its
// resources are there from attach to detach, under the instance its entry
// point keeps, and its command comes and goes with it.
#include "host/CommandStack.h"
#include "host/Module.h"
#include "win/ModuleAttach.h"
#include "win/Resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

constexpr int kProgressDialog = 206;
constexpr int kFirstFrame = 130;
const wchar_t* const kPngType = L"PNG_DATA";

TEST(ModuleLoad, ResourcesAndCommandLiveFromAttachToDetach)
{
    ASSERT_EQ(m_ModuleInstance, nullptr);
    host::PluginModule module;
    std::wstring error;
    ASSERT_TRUE(module.load(widen(KESTRAVA_PLUGIN_FILE), error)) << std::string(error.begin(), error.end());

    // Attach ran before the first message and kept the instance.
    const win::ModuleHandle instance = m_ModuleInstance;
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(win::findResource(instance, kProgressDialog, win::RtDialog), win::ResourceHandle::None);
    EXPECT_NE(win::findResource(instance, kFirstFrame, kPngType), win::ResourceHandle::None);
    EXPECT_NE(win::findResource(instance, win::VersionResourceId, win::RtVersion), win::ResourceHandle::None);
    ASSERT_NE(host::commandStack(), nullptr);
    EXPECT_TRUE(host::commandStack()->lookup(L"KESTRAVA").has_value());

    EXPECT_EQ(module.unload(), 0);
    EXPECT_FALSE(host::commandStack()->lookup(L"KESTRAVA").has_value());
    // Detach withdrew every resource of the instance, and the section that
    // lived in the module's code is no longer linked.
    EXPECT_EQ(win::findResource(instance, kProgressDialog, win::RtDialog), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(instance, kFirstFrame, kPngType), win::ResourceHandle::None);
    EXPECT_EQ(win::linkedResourceSection(), nullptr);
}

TEST(ModuleLoad, ASecondLoadRegistersTheResourcesAgain)
{
    for (int round = 0; round < 2; ++round) {
        host::PluginModule module;
        std::wstring error;
        ASSERT_TRUE(module.load(widen(KESTRAVA_PLUGIN_FILE), error)) << "round " << round;
        EXPECT_NE(win::findResource(m_ModuleInstance, kProgressDialog, win::RtDialog), win::ResourceHandle::None)
            << "round " << round;
        EXPECT_EQ(module.unload(), 0);
    }
}

} // namespace
