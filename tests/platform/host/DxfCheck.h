/*
 * Starts the script as a child process, reads its output line by line and keeps each line. Lines
 * whose first word is audit or version also fill the matching fields.
 */
#pragma once
// Runs the independent ezdxf check (dxf_check.py through /usr/bin/python3)
// on a saved drawing and collects its lines.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace hosttest {

struct DxfReport {
    // Both stay at -1 when no audit line was read, so a check that did not run differs from one
    // that found zero errors.
    int auditErrors = -1, auditFixes = -1;
    std::string version;
    std::vector<std::string> lines; // every line
    std::vector<std::string> with(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::string text() const
    {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};

inline DxfReport checkWithEzdxf(const std::string& path)
{
    DxfReport r;
    // Error output is merged in, so a script failure shows up in the report's text.
    const std::string cmd = "/usr/bin/python3 " KESTRAVA_SOURCE_DIR "/tests/platform/host/dxf_check.py '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        r.lines.push_back(line);
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "audit") in >> r.auditErrors >> r.auditFixes;
        if (key == "version") in >> r.version;
    }
    pclose(p);
    return r;
}

} // namespace hosttest
