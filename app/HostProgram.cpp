// kestrava: the host program. Loads a DXF drawing, loads the plug-in module
// from its own folder, feeds the command line from a script (or runs the
// boundary command on all of model space), and saves the drawing.
#include "ConsoleResponder.h"
#include "DialogCloser.h"
#include "MainWindow.h"
#include "TerminalProgress.h"

#include "host/CommandStack.h"
#include "host/Database.h"
#include "host/Dxf.h"
#include "host/Editor.h"
#include "host/HostApp.h"
#include "host/Module.h"
#include "host/Names.h"
#include "host/RegularFile.h"
#include "host/Registry.h"
#include "host/SymbolTables.h"
#include "win/HostHooks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kPluginFile = "libkestrava_plugin.so";
constexpr const wchar_t* kBoundaryCommand = L"KESTRAVA";

const char* const kUsage =
    "Usage: kestrava [--script FILE|-] [--save FILE] DRAWING.dxf\n"
    "       kestrava --help\n"
    "\n"
    "Loads DRAWING.dxf, loads the plug-in module libkestrava_plugin.so from the\n"
    "program's own folder and saves the drawing as DRAWING.kestrava.dxf beside it.\n"
    "\n"
    "Without a script the boundary command KESTRAVA runs on every entity of model\n"
    "space (taken as the pick-first selection); when no plug-in provides it, the\n"
    "run ends with an error.\n"
    "\n"
    "  --script FILE  feed the command line from FILE (\"-\": standard input), one\n"
    "                 command or prompt answer per line: an empty line is Enter,\n"
    "                 \"^C\" is Esc, \"ALL\" at a selection prompt selects every\n"
    "                 entity of model space (an empty line then ends the\n"
    "                 selection). The end of the script at an open prompt is Esc.\n"
    "                 A file dialog takes the next line as the file name (an\n"
    "                 empty line cancels it). Message boxes are printed on\n"
    "                 standard error and answered with their default button.\n"
    "  --save FILE    save the drawing as FILE (after the script has ended)\n"
    "  --help         print this text\n"
    "\n"
    "With or without a script, every dialog that would wait for a user (any but\n"
    "the progress dialog) has its caption printed on standard error and is closed\n"
    "as by Esc; the about box is printed there, its links as text and address.\n"
    "\n"
    "An unreadable drawing or script (only regular files are read), an unknown\n"
    "command, a script line that a prompt does not accept, a missing boundary\n"
    "command or a failed save prints one line on standard error and ends with\n"
    "exit status 1; wrong arguments end with status 2.\n"
    "\n"
    "While the progress dialog of a run is open and standard error is a terminal,\n"
    "its status and elapsed time are shown there on one line, rewritten in place.\n"
    "\n"
    "Test hook: the environment variable KESTRAVA_PLUGIN names another module file\n"
    "to load instead; it is meant for the project's tests.\n";

struct Options {
    std::string drawing;
    std::optional<std::string> script;
    std::optional<std::string> save;
    bool help = false;
};

// A file name or other outside text as it may be shown on a terminal.
std::string shown(const std::string& text)
{
    return host::toUtf8(host::escapeControls(host::fromUtf8(text)));
}

int usageError(const std::string& message)
{
    std::cerr << "kestrava: " << shown(message) << " (see kestrava --help)\n";
    return 2;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// DRAWING.dxf -> DRAWING.kestrava.dxf (any case of the extension); other names get the suffix appended.
std::string defaultOutput(const std::string& drawing)
{
    const auto slash = drawing.find_last_of('/');
    const auto dot = drawing.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = drawing.substr(dot);
        for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (ext == ".dxf") return drawing.substr(0, dot) + ".kestrava.dxf";
    }
    return drawing + ".kestrava.dxf";
}

std::size_t modelSpaceCount(host::Database& db)
{
    host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
    return space ? space->entityIds(true).size() : 0;
}

std::vector<host::ObjectId> modelSpaceIds(host::Database& db)
{
    host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
    return space ? space->entityIds(true) : std::vector<host::ObjectId>();
}

// Writes the command line to standard output and remembers whether it ended a line.
// Script lines and names from the drawing are echoed there, so control characters
// are shown escaped rather than sent to the terminal.
class Console {
public:
    void write(std::wstring_view text)
    {
        const std::string bytes = host::toUtf8(host::escapeControls(text, true));
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        if (!text.empty()) m_atLineStart = text.back() == L'\n';
    }
    void endLine()
    {
        if (!m_atLineStart) std::fputc('\n', stdout);
        m_atLineStart = true;
    }

private:
    bool m_atLineStart = true;
};

// Errors are one line on standard error, whatever line breaks or other control
// characters the names and lines they quote hold.
void printError(const std::string& message)
{
    std::wstring line = host::fromUtf8(message);
    for (auto& c : line)
        if (c == L'\n' || c == L'\r') c = L' ';
    std::cerr << "kestrava: " << host::toUtf8(host::escapeControls(line)) << "\n";
}

int run(const Options& options)
{
    std::string error;
    std::unique_ptr<host::Database> db = host::loadDxf(options.drawing, error);
    if (!db) {
        printError(error.empty() ? "cannot load " + options.drawing : error);
        return 1;
    }
    host::setWorkingDatabase(db.get());
    struct Detach {
        ~Detach() { host::setWorkingDatabase(nullptr); }
    } detach;

    Console console;
    // The progress dialog's lines, on standard error when it is a terminal.
    TerminalProgress progress(stderr, [&console] { console.endLine(); });
    auto responder = std::make_shared<ConsoleResponder>();
    win::HostHooks hooks;
    if (progress.install(hooks)) responder->setBeforePrint([&progress] { progress.breakLine(); });
    // Nobody answers a dialog here: each but the progress dialog is closed as by Esc.
    DialogCloser closer(*responder);
    closer.addTo(hooks);
    win::setHostHooks(std::move(hooks));
    win::setResponder(responder);
    host::editor().setOutputListener([&console](std::wstring_view text) { console.write(text); });
    // Declared after the console and before the module: the editor lets go of the
    // console and the script only after the module has been unloaded.
    struct Release {
        ~Release()
        {
            host::editor().setInputSource(nullptr);
            host::editor().setOutputListener(nullptr);
            win::setResponder(nullptr);
            win::setHostHooks({});
        }
    } release;

    host::RegularFile file; // the script, when it is a file
    // The module is unloaded (message 2) when this scope ends, before the database
    // and the script go.
    host::PluginModule plugin;
    // On an error the module leaves first (its farewell ends the command line),
    // then the error line follows.
    const auto fail = [&](const std::string& message) {
        plugin.unload();
        console.endLine();
        std::fflush(stdout);
        printError(message);
        return 1;
    };
    // The plug-in is the library beside the program and nothing else: neither the
    // drawing nor the script can name a library to load. KESTRAVA_PLUGIN is a test
    // hook that lets the tests load their fixture module instead.
    std::string pluginPath;
    const char* named = std::getenv("KESTRAVA_PLUGIN");
    if (named && *named) {
        pluginPath = named;
        if (!isFile(pluginPath)) return fail("plug-in module not found: " + pluginPath);
    } else {
        const std::string candidate = host::toUtf8(host::folderOf(host::hostProgramPath())) + "/" + kPluginFile;
        if (isFile(candidate)) pluginPath = candidate;
    }
    if (!pluginPath.empty()) {
        std::wstring why;
        if (!plugin.load(host::fromUtf8(pluginPath), why)) return fail(host::toUtf8(why));
    }

    // Made after the module is loaded and destroyed before it leaves.
    MainWindow mainWindow;
    const std::size_t before = modelSpaceCount(*db);
    std::wstring commandError;
    if (options.script) {
        host::RegularFile* in = nullptr; // null: standard input
        if (*options.script != "-") {
            // Opened as a file, never run through a shell; only a regular file is a script.
            std::string why;
            if (!file.open(*options.script, why)) return fail("cannot read script " + *options.script + ": " + why);
            in = &file;
        }
        host::editor().setInputSource([in, first = true]() mutable -> std::optional<std::wstring> {
            std::string line;
            if (in ? !in->readLine(line) : !std::getline(std::cin, line)) return std::nullopt;
            // Editors on Windows start UTF-8 scripts with a byte-order mark.
            if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            first = false;
            return host::fromUtf8(line);
        });
        if (!host::runCommandLines(commandError)) return fail(host::toUtf8(commandError));
    } else {
        // Without the command the run would save the drawing unchanged and look like a
        // run that found nothing.
        if (!host::commandStack() || !host::commandStack()->lookup(kBoundaryCommand))
            return fail(std::string("the boundary command ") + host::toUtf8(kBoundaryCommand) + " is not available (" +
                        (pluginPath.empty() ? "no plug-in module " + std::string(kPluginFile) + " beside the program"
                                            : "the plug-in module " + pluginPath + " does not provide it") +
                        ")");
        host::editor().setPickFirst(modelSpaceIds(*db));
        if (!host::runCommandLine(kBoundaryCommand, commandError)) return fail(host::toUtf8(commandError));
    }
    const std::size_t after = modelSpaceCount(*db);

    const std::string output = options.save ? *options.save : defaultOutput(options.drawing);
    if (!host::saveDxf(*db, output, error)) return fail(error.empty() ? "cannot save " + output : error);
    // The module leaves before the summary line, so its farewell stays on the command line.
    plugin.unload();
    console.endLine();
    const std::size_t added = after > before ? after - before : 0;
    std::cout << "Saved " << shown(output) << " (" << added << (added == 1 ? " entity" : " entities") << " added)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--script" || arg == "--save") {
            if (i + 1 >= argc) return usageError(arg + " needs a file name");
            std::optional<std::string>& option = arg == "--script" ? options.script : options.save;
            if (option) return usageError(arg + " can be given only once");
            option = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (options.drawing.empty()) {
            options.drawing = arg;
        } else {
            return usageError("only one drawing can be given");
        }
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.drawing.empty()) return usageError("no drawing given");
    return run(options);
}
