#pragma once
// Services of the module's own file and of the environment; they need no context.
#include <string>

// The "FileVersion" string of the module's version resource in its first
// translation; "" when the module's path, the resource, its translation list
// or the value is missing.
std::wstring getModuleVersion();

// The folder that holds the module's file (its full path without the last
// element); "" when the path cannot be found.
std::wstring getModuleFolder();

// The text with every "%NAME%" replaced by the variable's value (names that
// are not set stay as written). When the expansion fails (a result longer
// than the platform's limit of 32767 characters) shows "Error 447-2-3" and
// answers "".
std::wstring expandEnvironmentString(const std::wstring& text);

// Asks the shell to open a web address (http and https only); answers
// ResultOk (100) whatever the shell does.
int openUrl(const std::wstring& address);
