#pragma once
// The host's locale.
#include <string>
#include <string_view>

namespace host {

constexpr int kLocaleEnglish = 1033;
constexpr int kLocaleRussian = 1049;

// The host's product locale id: the value a test set, else 1049 when the
// environment's LANG names Russian ("ru..."), else 1033.
int productLocaleId();
void setProductLocaleId(int id);
// Back to the value derived from LANG.
void resetProductLocaleId();
// 1049 for a LANG value beginning with "ru" (any case), else 1033; null gives 1033.
int localeIdFromLang(const char* lang);

} // namespace host
