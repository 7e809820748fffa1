/*
 * Answers with an atomic override when one is set, otherwise with a value worked out from LANG on
 * each call.
 */
#include "host/Locale.h"

#include <atomic>
#include <cstdlib>

namespace host {

namespace {

// 0: no override; locale ids are never 0.
std::atomic<int> g_localeOverride{0};

} // namespace

int localeIdFromLang(const char* lang)
{
    if (!lang) return kLocaleEnglish;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The second character is read only after an 'r', so an empty string is never read past its
    // terminator.
    if (lower(lang[0]) == 'r' && lang[0] && lower(lang[1]) == 'u') return kLocaleRussian;
    return kLocaleEnglish;
}

int productLocaleId()
{
    const int id = g_localeOverride.load();
    if (id != 0) return id;
    return localeIdFromLang(std::getenv("LANG"));
}

void setProductLocaleId(int id)
{
    g_localeOverride.store(id);
}

void resetProductLocaleId()
{
    g_localeOverride.store(0);
}

} // namespace host
