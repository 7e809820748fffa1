/*
 * Checks how a LANG value is mapped to a locale id, and that an id set explicitly wins until it is
 * reset.
 */
#include "host/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(Locale, RussianLangGives1049)
{
    // Case, region and encoding do not matter for Russian, while "r" alone or a null pointer falls
    // back to 1033.
    const std::vector<std::pair<const char*, int>> cases = {
        {"ru_RU.UTF-8", 1049}, {"ru", 1049}, {"RU_ru", 1049}, {"ru_UA.KOI8-U", 1049},
        {"en_US.UTF-8", 1033}, {"C", 1033}, {"", 1033}, {"r", 1033}, {"de_DE", 1033}, {nullptr, 1033},
    };
    for (const auto& [lang, id] : cases) EXPECT_EQ(host::localeIdFromLang(lang), id) << (lang ? lang : "(unset)");
}

TEST(Locale, TestsOverrideTheEnvironment)
{
    const char* before = std::getenv("LANG");
    // Copied because setenv may invalidate the pointer from getenv; nullopt keeps unset apart from
    // empty.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

    ::setenv("LANG", "ru_RU.UTF-8", 1);
    host::resetProductLocaleId();
    EXPECT_EQ(host::productLocaleId(), 1049);
    host::setProductLocaleId(2057);
    EXPECT_EQ(host::productLocaleId(), 2057);
    ::setenv("LANG", "en_GB.UTF-8", 1);
    host::resetProductLocaleId();
    // Getting 1033 rather than 2057 shows that the reset dropped the override.
    EXPECT_EQ(host::productLocaleId(), 1033);

    if (saved) ::setenv("LANG", saved->c_str(), 1);
    else ::unsetenv("LANG");
}

} // namespace
