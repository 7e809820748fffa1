#pragma once
// The engine's one narrow way out to the user and to the debugger output.
//
// engineWarning carries a fixed warning text ("Error 33-456", ...) to the
// message service; engineDebugOutput carries a diagnostic line that never
// reaches the user. Both call a replaceable handler: the services layer
// installs its warning box, tests install a recorder. Without a handler a
// warning goes to standard error and a diagnostic line is dropped.
//
// Thread-safe: handlers may be called from any worker thread; installing a
// handler while another thread reports is safe (the report sees the old or
// the new handler). A handler must not install handlers itself.
#include <functional>
#include <string>

using EngineWarningHandler = std::function<void(const std::wstring&)>;
using EngineDebugHandler = std::function<void(const std::string&)>;

void engineWarning(const std::wstring& text);
void engineDebugOutput(const std::string& line);

// An empty function restores the default. Answers the previous handler.
EngineWarningHandler setEngineWarningHandler(EngineWarningHandler handler);
EngineDebugHandler setEngineDebugOutputHandler(EngineDebugHandler handler);
