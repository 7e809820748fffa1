// Script lines fed to the host's command prompt as the host program feeds
// them (one line per answer, a UTF-8 signature dropped from the first), with
// the fixture plug-in's commands registered and the host program's console
// answering its dialogs. A drawing with two lines stands in for the user's.
#include "ConsoleResponder.h"

#include "host/Curves.h"
#include "host/Database.h"
#include "host/Editor.h"
#include "host/HostApp.h"
#include "host/Names.h"
#include "host/SymbolTables.h"
#include "win/Responder.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

extern "C" int acrxEntryPoint(int message, void* appToken);

namespace {

void setUpOnce()
{
    static const bool done = [] {
        static int token = 0;
        acrxEntryPoint(1, &token);
        // Dialog captions go nowhere: the fuzzer's own output stays readable.
        std::FILE* sink = std::fopen("/dev/null", "w");
        if (!sink) std::abort();
        win::setResponder(std::make_shared<ConsoleResponder>(sink));
        return true;
    }();
    (void)done;
}

std::unique_ptr<host::Database> drawing()
{
    auto db = std::make_unique<host::Database>();
    host::ObjectPtr<host::BlockTableRecord> space(db->modelSpaceId(), host::OpenMode::kForWrite);
    for (double y : {0.0, 5.0}) {
        auto* line = new host::Line(ge::Point3d(0, y, 0), ge::Point3d(10, y, 0));
        host::ObjectId id;
        if (space->appendEntity(line, id) == host::eOk) line->close();
        else delete line;
    }
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUpOnce();
    std::unique_ptr<host::Database> db = drawing();
    host::setWorkingDatabase(db.get());
    host::Editor& ed = host::editor();
    ed.reset();
    // The host program writes every printed text to its standard output as UTF-8.
    ed.setOutputListener([](std::wstring_view text) { (void)host::toUtf8(text); });

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ed.setInputSource([&in, first = true]() mutable -> std::optional<std::wstring> {
        std::string line;
        if (!std::getline(in, line)) return std::nullopt;
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        return host::fromUtf8(line);
    });
    std::wstring error;
    (void)host::runCommandLines(error);

    ed.reset();
    host::setWorkingDatabase(nullptr);
    return 0;
}
