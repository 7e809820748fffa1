/*
 * Checks what can be asked of a module (file name, version resource) and of the environment
 * (variables, the application data folder, percent expansion). The module tests use the plug-in's
 * own module as well as hand-made ones without resources. The environment tests are tables of
 * cases that set the variables through ScopedEnv objects before asking, so they do not depend on
 * the user's own settings.
 */
#include "win/Module.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Module, PluginModuleIsThisProgramsFile)
{
    // The plug-in is linked into the program, so its code lives in the program's own file.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto name = win::getModuleFileName(win::pluginModule());
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(std::filesystem::path(*name), self);
    // Null stands for the main program; as the plug-in is linked into it, both questions give the
    // same file.
    EXPECT_EQ(win::getModuleFileName(nullptr), name);
}

TEST(Module, VersionResourceCarriesTheProjectVersion)
{
    const auto resource = win::getFileVersionInfo(win::pluginModule());
    ASSERT_TRUE(resource.has_value());
    const auto translations = win::queryTranslations(*resource);
    ASSERT_TRUE(translations.has_value());
    ASSERT_FALSE(translations->empty());
    // Language 0x0409 and code page 0x04B0 written as eight hex digits form the 040904B0 in the
    // path below. The last query asks for code page 0000, which the resource does not have, and
    // must not fall back to the existing block.
    EXPECT_EQ((*translations)[0].language, 0x0409);
    EXPECT_EQ((*translations)[0].codePage, 0x04B0);
    // Placing a wide literal next to the macro's narrow one makes the joined string wide.
    EXPECT_EQ(win::queryVersionString(*resource, L"\\StringFileInfo\\040904B0\\FileVersion"),
              std::wstring(L"" KESTRAVA_EXPECTED_VERSION));
    EXPECT_EQ(win::builtFileVersion(), std::wstring(L"" KESTRAVA_EXPECTED_VERSION));
    EXPECT_FALSE(win::queryVersionString(*resource, L"\\StringFileInfo\\04090000\\FileVersion").has_value());
}

TEST(Module, ModulesWithoutResourcesAnswerNothing)
{
    // A module can have a path and still no version resource; the two are answered independently.
    const win::Module bare{L"/opt/host/bare.so", std::nullopt};
    EXPECT_EQ(win::getModuleFileName(&bare), std::wstring(L"/opt/host/bare.so"));
    EXPECT_FALSE(win::getFileVersionInfo(&bare).has_value());
    EXPECT_FALSE(win::getFileVersionInfo(nullptr).has_value());
    const win::Module nameless{L"", std::nullopt};
    EXPECT_FALSE(win::getModuleFileName(&nameless).has_value());
    EXPECT_FALSE(win::queryTranslations(win::VersionResource{}).has_value());
}

// A variable that is nullopt is unset for the case, which differs from one set to empty text.
struct FolderCase {
    const char* name;
    std::optional<std::string> appdata, xdg, home;
    std::optional<std::wstring> expected;
};

class ApplicationData : public testing::TestWithParam<FolderCase> {};

TEST_P(ApplicationData, FollowsTheEnvironment)
{
    const auto& c = GetParam();
    ScopedEnv a("APPDATA", c.appdata), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(win::applicationDataFolder(), c.expected);
    // Reading APPDATA itself gives the same fallbacks, so callers get a folder even where that
    // variable does not exist.
    EXPECT_EQ(win::getEnvironmentVariable(L"APPDATA"), c.expected);
}

// The order is APPDATA, then XDG_CONFIG_HOME, then .config below HOME. An empty APPDATA is passed
// over like an unset one, and with none of the three there is no folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationData,
    testing::Values(FolderCase{"AppData", "/tmp/ad", "/tmp/xdg", "/home/u", L"/tmp/ad"},
                    FolderCase{"EmptyAppData", "", "/tmp/xdg", "/home/u", L"/tmp/xdg"},
                    FolderCase{"Xdg", std::nullopt, "/tmp/xdg", "/home/u", L"/tmp/xdg"},
                    FolderCase{"Home", std::nullopt, std::nullopt, "/home/u", L"/home/u/.config"},
                    FolderCase{"Nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExpandCase {
    const char* name;
    std::wstring text;
    // Room for the result in characters, including a terminating null: "two" fits in 4 but not in
    // 3, and a result that does not fit gives nothing, not a cut string.
    std::size_t capacity;
    std::optional<std::wstring> expected;
};

class Expand : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplacesKnownNames)
{
    ScopedEnv a("APPDATA", "/data"), k("KV_ONE", "1"), t("KV_TWO", "two"), u("KV_UNSET", std::nullopt);
    EXPECT_EQ(win::expandEnvironmentStrings(GetParam().text, GetParam().capacity), GetParam().expected);
}

// Names are matched without regard to case, and unknown names stay with their percent signs. The
// sign that closes an unknown name is used up with it: in %KV_UNSET%KV_ONE% it does not open
// KV_ONE, so the whole text stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    testing::Values(ExpandCase{"AppData", L"%APPDATA%/Kestrava", 260, L"/data/Kestrava"},
                    ExpandCase{"CaseOfName", L"%appdata%", 260, L"/data"},
                    ExpandCase{"Two", L"%KV_ONE%-%KV_TWO%", 260, L"1-two"},
                    ExpandCase{"Adjacent", L"%KV_ONE%%KV_TWO%", 260, L"1two"},
                    ExpandCase{"Unset", L"a%KV_UNSET%b", 260, L"a%KV_UNSET%b"},
                    ExpandCase{"UnsetThenSet", L"%KV_UNSET%KV_ONE%", 260, L"%KV_UNSET%KV_ONE%"},
                    ExpandCase{"Empty", L"%%", 260, L"%%"},
                    ExpandCase{"Lone", L"100%", 260, L"100%"},
                    ExpandCase{"Plain", L"", 1, L""},
                    ExpandCase{"ExactFit", L"%KV_TWO%", 4, L"two"},
                    ExpandCase{"TooLong", L"%KV_TWO%", 3, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
