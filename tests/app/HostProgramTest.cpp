// Runs the kestrava binary as a user would and checks exit status, output and
// the saved drawing (read back with ezdxf, an independent DXF reader).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run left behind. status stays -1 when the shell that started the program did not exit
// normally; a program killed by a signal usually shows up as 128 plus the signal number, since the
// shell reports it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A missing file and an empty one both give "", so a test that cares about the difference has to
// ask exists.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True for folders as well as files. The tests use it mainly to show that a failed run left no
// output.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Makes one shell word in which nothing is expanded. A single quote cannot stand inside single
// quotes, so it closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Counts line feeds, so a last line without one is not counted. A result of 1 for an error text
// therefore means that a line feed was really written.
size_t lineCount(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class HostProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_app_XXXXXX";
        // mkdtemp overwrites the X characters in pattern with the name it chose, so dir can be
        // taken from pattern only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
        drawing = dir + "sample.dxf";
        std::ofstream(drawing, std::ios::binary) << readAll(std::string(KESTRAVA_TEST_DATA) + "/sample.dxf");
    }
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    // Runs the program in the test's folder; `plugin` empty: no KESTRAVA_PLUGIN.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& plugin = KESTRAVA_FIXTURE_PLUGIN, const std::string& binary = KESTRAVA_BINARY)
    {
        std::ofstream(dir + "stdin.txt", std::ios::binary) << input;
        std::string cmd = "cd " + quote(dir) + " && exec env -u KESTRAVA_PLUGIN";
        if (!environment.empty()) cmd += " " + environment;
        if (!plugin.empty()) cmd += " KESTRAVA_PLUGIN=" + quote(plugin);
        cmd += " " + quote(binary);
        for (const auto& a : args) cmd += " " + quote(a);
        // A run that blocks (on a FIFO, say) is killed, so it fails its test instead of hanging it.
        cmd = "timeout -s KILL 60 sh -c " + quote(cmd + " <stdin.txt >stdout.txt 2>stderr.txt");
        Outcome r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readAll(dir + "stdout.txt");
        r.err = readAll(dir + "stderr.txt");
        return r;
    }

    // A copy of the program in the test's folder, whose own folder then holds no plug-in.
    std::string copiedBinary()
    {
        const std::string copy = dir + "kestrava";
        // cp carries over the execute permission, which a copy through streams would lose.
        std::system(("cp " + quote(KESTRAVA_BINARY) + " " + quote(copy)).c_str());
        return copy;
    }

    // Binary mode keeps carriage returns and byte order marks exactly as the test gives them.
    void writeScript(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
    }

    // Entities in model space of a saved drawing, as ezdxf reads it; -1 when ezdxf
    // cannot read it or its audit finds errors.
    int ezdxfModelSpaceCount(const std::string& path)
    {
        // The count is printed only if the audit is clean, so a file that ezdxf can open but finds
        // damaged gives -1 and fails the comparison.
        const std::string script =
            "import sys, ezdxf\n"
            "d = ezdxf.readfile(sys.argv[1])\n"
            "a = d.audit()\n"
            "print(len(d.modelspace()) if not a.has_errors else -1)\n";
        std::ofstream(dir + "count.py") << script;
        const std::string cmd = "/usr/bin/python3 " + quote(dir + "count.py") + " " + quote(path) + " 2>/dev/null";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buffer[64] = {};
        const bool read = std::fgets(buffer, sizeof buffer, p) != nullptr;
        // The exit status is needed besides the output: when Python throws, it prints nothing to
        // standard output and ends with a nonzero status. Its own error text is discarded.
        const int status = ::pclose(p);
        if (!read || status != 0) return -1;
        return std::atoi(buffer);
    }

    std::string dir;
    std::string drawing;
    std::string environment; // VAR=value words given to the program besides
};

// Entities in the model space of sample.dxf. The expected texts "selected 7" and "7 found" repeat
// this number as literals, so a changed sample needs those changed too.
constexpr int kSampleEntities = 7;

TEST_F(HostProgramTest, HelpPrintsTheUsage)
{
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this line.
    EXPECT_EQ(r.out.rfind("Usage: kestrava [--script FILE|-] [--save FILE] DRAWING.dxf\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    // The variable that names another module is documented, and as a test hook.
    const auto hook = r.out.find("Test hook: the environment variable KESTRAVA_PLUGIN");
    EXPECT_NE(hook, std::string::npos) << r.out;
}

TEST_F(HostProgramTest, WrongArgumentsEndWithStatus2AndOneLine)
{
    // In turn: no drawing, two options without their value, an unknown option, two drawings, and
    // each option given twice.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--script"}, {"--save"}, {"--bogus", "sample.dxf"}, {"sample.dxf", "other.dxf"},
        {"--save", "a.dxf", "--save", "b.dxf", "sample.dxf"},      // which one would be meant?
        {"--script", "a.scr", "--script", "-", "sample.dxf"},
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.err.rfind("kestrava: ", 0), 0u) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    }
    // One check after the loop is enough, since nothing deletes a file that an earlier case might
    // have written.
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
}

TEST_F(HostProgramTest, DefaultRunTakesModelSpaceAsPickFirstSetAndSavesBesideTheInput)
{
    const Outcome r = run({"sample.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // No prompt: the pick-first set held every entity.
    EXPECT_EQ(r.out.find("Select objects"), std::string::npos) << r.out;
    // The fixture prints this count from the set it was given, then adds one line to model space;
    // hence one entity added below and 7 + 1 = 8 in the saved file.
    EXPECT_NE(r.out.find("\nselected 7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSaved sample.kestrava.dxf (1 entity added)\n"), std::string::npos) << r.out;
    // The module was unloaded at exit.
    EXPECT_NE(r.out.find("\nunloaded"), std::string::npos) << r.out;
    EXPECT_EQ(ezdxfModelSpaceCount(dir + "sample.kestrava.dxf"), kSampleEntities + 1);
}

// Without the boundary command a default run could only save the drawing
// unchanged, which would look like a run that found nothing: it is an error.
TEST_F(HostProgramTest, WithoutAPluginTheBoundaryCommandIsNotAvailable)
{
    const std::string program = copiedBinary();
    const Outcome r = run({"sample.dxf"}, "", "", program);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrava: the boundary command KESTRAVA is not available "
                     "(no plug-in module libkestrava_plugin.so beside the program)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
    // No module, no commands.
    writeScript("run.scr", "KESTRAVA\n");
    const Outcome s = run({"--script", "run.scr", "sample.dxf"}, "", "", program);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "kestrava: line 1: unknown command \"KESTRAVA\"\n");
}

TEST_F(HostProgramTest, APluginWithoutTheBoundaryCommandIsAnError)
{
    const Outcome r = run({"sample.dxf"}, "", KESTRAVA_OTHER_MODULE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kestrava: the boundary command KESTRAVA is not available (the plug-in module ") +
                         KESTRAVA_OTHER_MODULE + " does not provide it)\n");
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
}

TEST_F(HostProgramTest, PluginIsFoundInTheProgramsFolder)
{
    const std::string program = copiedBinary();
    // The file name matters here, because the variable stays unset and the program has only this
    // name in its own folder to go by.
    std::system(("cp " + quote(KESTRAVA_FIXTURE_PLUGIN) + " " + quote(dir + "libkestrava_plugin.so")).c_str());
    const Outcome r = run({"sample.dxf"}, "", "", program);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nselected 7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(1 entity added)"), std::string::npos) << r.out;
}

TEST_F(HostProgramTest, MissingNamedPluginIsAnError)
{
    // A module that was asked for by name and is missing stops the run, unlike a run where none
    // was named, which still saves the drawing.
    const Outcome r = run({"sample.dxf"}, "", dir + "libnone.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrava: plug-in module not found: " + dir + "libnone.so\n");
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
}

TEST_F(HostProgramTest, ScriptAnswersPromptsAndKeywordsReturnToTheSelection)
{
    // Here "se" is enough for SEttings, whose capitals mark the short form, and ABOUT matches
    // ABout in any case. ALL picks the seven entities, the empty line ends the selection, and n
    // answers KASK with No.
    writeScript("run.scr", "KESTRAVA\nse\nABOUT\nALL\n\nKASK\nn\n");
    const Outcome r = run({"--script", "run.scr", "--save", "out.dxf", "sample.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The selection prompt appears in a script run, so no pick-first set was made. Each keyword
    // brings the prompt back, and the module is unloaded before the drawing is reported as saved.
    const std::string expected =
        "\nCommand: KESTRAVA\nFixture v. 1 started..."
        "\nSelect objects or [SEttings/ABout]:se\nSEttings dialog"
        "\nSelect objects or [SEttings/ABout]:ABOUT\nABout dialog"
        "\nSelect objects or [SEttings/ABout]:ALL\n7 found"
        "\nSelect objects or [SEttings/ABout]:\nselected 7"
        "\nCommand: KASK\nContinue? [Yes/No]: n\nanswer No"
        "\nunloaded"
        "\nSaved out.dxf (1 entity added)\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(ezdxfModelSpaceCount(dir + "out.dxf"), kSampleEntities + 1);
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
}

// Boxes are shown on standard error and answered with OK; a save dialog takes
// the next script line, and an empty line cancels it.
TEST_F(HostProgramTest, BoxesGoToStandardErrorAndFileDialogsReadTheScript)
{
    // The first KDIALOGS takes conf/out.ini as its answer and the second takes the empty line. The
    // folder conf need not exist, because the fixture only prints the path.
    const Outcome r = run({"--script", "-", "sample.dxf"}, "KDIALOGS\nconf/out.ini\nKDIALOGS\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Fixture Message] Error 33-456\n"), std::string::npos) << r.err;
    // 1 is the value of the OK button in the Windows message box convention.
    EXPECT_NE(r.out.find("\nbox answered 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsave to conf/out.ini"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsave cancelled"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error 33-456"), std::string::npos) << r.out;
}

// Nobody answers a modal dialog: each one but the progress dialog's template
// has its caption printed and gets IDCANCEL before anything else, whether
// its Cancel button is enabled, disabled or missing; the progress dialog
// ends by itself.
TEST_F(HostProgramTest, ModalDialogsAreShownOnStandardErrorAndClosedAsByEsc)
{
    const Outcome r = run({"--script", "-", "sample.dxf"}, "KMODAL\nKMODAL\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string once = "\nCommand: KMODAL"
                             "\nmodal 204 ended 2"
                             "\nmodal 300 ended 2"
                             "\nmodal plain ended 2"
                             "\nmodal 206 ended 7";
    EXPECT_EQ(r.out, once + once + "\nunloaded\nSaved sample.kestrava.dxf (0 entities added)\n");
    const std::string lines = "[Fixture Settings] dialog closed as by Esc\n"
                              "[Fixture Locked] dialog closed as by Esc\n"
                              "[Fixture Plain] dialog closed as by Esc\n";
    EXPECT_EQ(r.err, lines + lines);
}

// Links of a task dialog with links enabled are printed as their text and
// the address they open; without links enabled the markup is the text.
TEST_F(HostProgramTest, TaskDialogLinksArePrintedAsTextAndAddress)
{
    const Outcome r = run({"--script", "-", "sample.dxf"}, "KLINKS\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "[Fixture Links] Fixture home (https://fixture.example/)\n"
                     "Site: https://fixture.example/a\n"
                     "Mail us (mailto:x@fixture.example) or odd (x*y), then <a href=\"open\">cut\n"
                     "[Fixture Plain Links] Fixture <a href=\"101*https://fixture.example/\">home</a>\n"
                     "Raw <a href=\"101*https://fixture.example/\">home</a>\n");
    EXPECT_NE(r.out.find("\nlinks answered 8"), std::string::npos) << r.out; // Close
}

TEST_F(HostProgramTest, ScriptFromStandardInputWithCrLfLines)
{
    // Shows that commands and keywords ignore case and that the carriage return is removed; with
    // it attached, YES would match no keyword. KASK draws nothing, so no entity is added.
    const Outcome r = run({"--script", "-", "sample.dxf"}, "kask\r\nYES\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nanswer Yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved sample.kestrava.dxf (0 entities added)"), std::string::npos) << r.out;
}

TEST_F(HostProgramTest, EndOfScriptAtAnOpenPromptIsEsc)
{
    // ALL fills the selection, but no empty line follows to end it. The script's end cancels the
    // prompt, so the picked entities are dropped, yet the run still counts as a success and saves.
    writeScript("run.scr", "KESTRAVA\nALL\n");
    const Outcome r = run({"--script", "run.scr", "sample.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nnothing selected"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(0 entities added)"), std::string::npos) << r.out;
}

// A script and the complete standard error text it must produce.
struct FailingScript {
    const char* script;
    const char* message;
};

TEST_F(HostProgramTest, ScriptErrorsPrintOneLineAndSaveNothing)
{
    // Line numbers count answers as well as commands: NOPE is third, after KASK and its Yes. The
    // prompt is quoted without the line feed before it and the space after it that the fixture
    // passes.
    const std::vector<FailingScript> cases = {
        {"KASK\nYes\nNOPE\nKASK\nYes\n", "kestrava: line 3: unknown command \"NOPE\"\n"},
        {"KASK\nperhaps\nKASK\nYes\n", "kestrava: line 2: \"perhaps\" is not accepted at the prompt \"Continue? [Yes/No]:\"\n"},
        {"KESTRAVA\nwindow\n\n", "kestrava: line 2: \"window\" is not accepted at the prompt \"Select objects or [SEttings/ABout]:\"\n"},
    };
    for (const auto& c : cases) {
        writeScript("bad.scr", c.script);
        const Outcome r = run({"--script", "bad.scr", "sample.dxf"});
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
        // The module leaves before the error is reported, and the command line ends its line.
        EXPECT_TRUE(r.out.size() >= 10 && r.out.compare(r.out.size() - 10, 10, "\nunloaded\n") == 0) << r.out;
    }
}

TEST_F(HostProgramTest, EscAtTheCommandPromptIsNoCommand)
{
    // The first ^C comes before any command and the second between two. Neither may end the script
    // or set an error status, so the kask after the second still has to be answered.
    writeScript("run.scr", "^C\nKASK\nYes\n^C\nkask\nno\n");
    const Outcome r = run({"--script", "run.scr", "sample.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nanswer Yes\nCommand: *Cancel*\nCommand: kask"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nanswer No"), std::string::npos) << r.out;
}

TEST_F(HostProgramTest, ScriptWithAByteOrderMark)
{
    // A hex escape takes in every hex digit that follows. K is not one, so \xBF ends where it
    // should; a command starting with A to F would need a split literal.
    writeScript("run.scr", "\xEF\xBB\xBFKASK\r\nYes\r\n");
    const Outcome r = run({"--script", "run.scr", "sample.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The echo must show the bare command name, which proves that the mark was dropped and not
    // taken as part of the first line.
    EXPECT_NE(r.out.find("\nCommand: KASK\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nanswer Yes"), std::string::npos) << r.out;
}

TEST_F(HostProgramTest, AFolderIsNoScript)
{
    ASSERT_EQ(::mkdir((dir + "scripts").c_str(), 0755), 0);
    const Outcome r = run({"--script", "scripts", "sample.dxf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrava: cannot read script scripts: not a regular file (a folder)\n");
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
}

TEST_F(HostProgramTest, OutputLiesBesideTheInputWhereverItIs)
{
    ASSERT_EQ(::mkdir((dir + "sub").c_str(), 0755), 0);
    // The extension is in capitals on purpose: it has to be recognised as an extension and
    // replaced, giving Plan.kestrava.dxf.
    std::ofstream(dir + "sub/Plan.DXF", std::ios::binary) << readAll(drawing);
    const Outcome r = run({"sub/Plan.DXF"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nSaved sub/Plan.kestrava.dxf (1 entity added)\n"), std::string::npos) << r.out;
    EXPECT_EQ(ezdxfModelSpaceCount(dir + "sub/Plan.kestrava.dxf"), kSampleEntities + 1);
    EXPECT_FALSE(exists(dir + "Plan.kestrava.dxf"));
}

// Names are file names and nothing else: no shell ever sees them.
TEST_F(HostProgramTest, PathsWithShellCharactersAreOnlyFiles)
{
    // quote hands these names to the program unchanged, so only the program itself could pass them
    // on to a shell. Each touch would then leave its own numbered file, and the number tells which
    // name and which form of expansion was at work.
    const std::string name = "a;touch pwned1;$(touch pwned2)`touch pwned3`|x.dxf";
    std::ofstream(dir + name, std::ios::binary) << readAll(drawing);
    const std::string script = "s;touch pwned4;$(touch pwned5).scr";
    writeScript(script, "KASK\nYes\n");
    const std::string saved = "o;touch pwned6 $(touch pwned7).dxf";
    const Outcome r = run({"--script", script, "--save", saved, name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nanswer Yes"), std::string::npos) << r.out;
    // KASK adds nothing, so the count stays at 7; reading the file back also proves that it was
    // saved under exactly this name.
    EXPECT_EQ(ezdxfModelSpaceCount(dir + saved), kSampleEntities);
    for (int i = 1; i <= 7; ++i) EXPECT_FALSE(exists(dir + "pwned" + std::to_string(i))) << i;
}

// The test hook takes a file path; a bare name is a file in the current folder,
// never a library searched for on the system's library path.
TEST_F(HostProgramTest, NamedPluginIsAFileNotALibrarySearch)
{
    std::system(("cp " + quote(KESTRAVA_FIXTURE_PLUGIN) + " " + quote(dir + "libfixture.so")).c_str());
    // The variable holds no slash here, a form that the dynamic loader by itself would look up on
    // the library path instead of in the current folder.
    const Outcome r = run({"sample.dxf"}, "", "libfixture.so");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nselected 7"), std::string::npos) << r.out;
    // A system library's bare name is not found in the current folder.
    const Outcome s = run({"sample.dxf"}, "", "libm.so.6");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "kestrava: plug-in module not found: libm.so.6\n");
}

TEST_F(HostProgramTest, UnreadableDrawingsAndFailedSavesAreErrors)
{
    std::ofstream(dir + "not.dxf") << "this is not a drawing\n";
    // Arguments of a run that must fail, and the file name its message must contain.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // The first three cases fail on reading. In the last one the drawing loads well and only the
    // target folder is missing, so the error comes at the save.
    const std::vector<Case> cases = {
        {{"missing.dxf"}, "missing.dxf"},
        {{"not.dxf"}, "not.dxf"},
        {{"--script", "missing.scr", "sample.dxf"}, "missing.scr"},
        {{"--save", "no/such/folder/out.dxf", "sample.dxf"}, "out.dxf"},
    };
    // Only the prefix, the single line and the file name are fixed, which leaves the wording of
    // the messages free to change.
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err.rfind("kestrava: ", 0), 0u) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(dir + "not.kestrava.dxf"));
    EXPECT_FALSE(exists(dir + "missing.kestrava.dxf"));
}

// Devices and FIFOs are read without end or block for ever: drawings and
// scripts are regular files (a link to one is followed), anything else is
// refused in one line at once.
TEST_F(HostProgramTest, DrawingsAndScriptsMustBeRegularFiles)
{
    ASSERT_EQ(::mkfifo((dir + "pipe.dxf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir + "pipe.scr").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"pipe.dxf"}, "kestrava: pipe.dxf: not a regular file (a FIFO)\n"},
        {{"/dev/zero"}, "kestrava: /dev/zero: not a regular file (a character device)\n"},
        {{"--script", "pipe.scr", "sample.dxf"}, "kestrava: cannot read script pipe.scr: not a regular file (a FIFO)\n"},
        {{"--script", "/dev/zero", "sample.dxf"},
         "kestrava: cannot read script /dev/zero: not a regular file (a character device)\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.error);
    }
    EXPECT_FALSE(exists(dir + "pipe.kestrava.dxf"));
    EXPECT_FALSE(exists(dir + "sample.kestrava.dxf"));
    // A link to a regular file is that file.
    ASSERT_EQ(::symlink("sample.dxf", (dir + "link.dxf").c_str()), 0);
    writeScript("run.scr", "KASK\nYes\n");
    ASSERT_EQ(::symlink("run.scr", (dir + "link.scr").c_str()), 0);
    const Outcome r = run({"--script", "link.scr", "link.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nanswer Yes"), std::string::npos) << r.out;
    EXPECT_EQ(ezdxfModelSpaceCount(dir + "link.kestrava.dxf"), kSampleEntities);
}

// Standard input stays a script source when it is a pipe.
TEST_F(HostProgramTest, ScriptFromAPipe)
{
    const std::string cmd = "cd " + quote(dir) + " && printf 'KASK\\nYes\\n' | timeout -s KILL 60 env KESTRAVA_PLUGIN=" +
                            quote(KESTRAVA_FIXTURE_PLUGIN) + " " + quote(KESTRAVA_BINARY) +
                            " --script - sample.dxf >stdout.txt 2>stderr.txt";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readAll(dir + "stderr.txt");
    EXPECT_NE(readAll(dir + "stdout.txt").find("\nanswer Yes"), std::string::npos);
}

// Bytes that a terminal takes as commands (ESC, BEL, NUL, VT, FF) never leave the
// program raw; messages show them escaped.
bool hasRawControls(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

TEST_F(HostProgramTest, ControlCharactersFromOutsideAreShownEscaped)
{
    struct Case {
        std::string script;
        int status;
        std::string err;         // the whole of standard error
        std::string out;         // a part of standard output
    };
    const std::vector<Case> cases = {
        {"\x1b]0;pwned\x07\n", 1, "kestrava: line 1: unknown command \"\\x1b]0;pwned\\x07\"\n",
         "\nCommand: \\x1b]0;pwned\\x07"},
        {std::string("KA\0SK\n", 6), 1, "kestrava: line 1: unknown command \"KA\\x00SK\"\n", "KA\\x00SK"},
        {"KASK\n\x1b[2Jmaybe\v\f\n", 1,
         "kestrava: line 2: \"\\x1b[2Jmaybe\\x0b\\x0c\" is not accepted at the prompt \"Continue? [Yes/No]:\"\n",
         "[Yes/No]: \\x1b[2Jmaybe\\x0b\\x0c"},
        {"KBOX\n\x1b[31mred\x1b[0m\n", 0, "[Box \\x1b[31mred\\x1b[0m] Layer \\x1b[31mred\\x1b[0m\nnot found\n",
         "Box text: \\x1b[31mred\\x1b[0m"},
    };
    for (const auto& c : cases) {
        writeScript("run.scr", c.script);
        const Outcome r = run({"--script", "run.scr", "sample.dxf"});
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.script);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_FALSE(hasRawControls(r.out)) << testing::PrintToString(r.out);
        EXPECT_FALSE(hasRawControls(r.err)) << testing::PrintToString(r.err);
    }
    // A name and a drawing's text in an error line.
    std::ofstream(dir + "bad.dxf", std::ios::binary) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n\x1b[2Jx\nfoo\n";
    for (const std::string& name : {std::string("bad.dxf"), std::string("no\x1b[2J.dxf")}) {
        const Outcome r = run({name});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("\\x1b[2J"), std::string::npos) << r.err;
        EXPECT_FALSE(hasRawControls(r.err)) << testing::PrintToString(r.err);
    }
    // The saved file's name and a wrong argument.
    std::ofstream(dir + "odd\x1b[2J.dxf", std::ios::binary) << readAll(drawing);
    const Outcome saved = run({"odd\x1b[2J.dxf"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("\nSaved odd\\x1b[2J.kestrava.dxf (1 entity added)\n"), std::string::npos) << saved.out;
    EXPECT_FALSE(hasRawControls(saved.out)) << testing::PrintToString(saved.out);
    const Outcome usage = run({"--bad\x1b[2J", "sample.dxf"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "kestrava: unknown option --bad\\x1b[2J (see kestrava --help)\n");
}

// An error line quotes at most 200 characters of the text it refuses.
TEST_F(HostProgramTest, ErrorLinesQuoteTheStartOfALongLine)
{
    writeScript("long.scr", std::string(100000, 'N') + "\n");
    const Outcome r = run({"--script", "long.scr", "sample.dxf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrava: line 1: unknown command \"" + std::string(200, 'N') + "...\"\n");
    writeScript("long.scr", "KASK\n" + std::string(100000, 'm') + "\n");
    const Outcome s = run({"--script", "long.scr", "sample.dxf"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "kestrava: line 2: \"" + std::string(200, 'm') +
                         "...\" is not accepted at the prompt \"Continue? [Yes/No]:\"\n");
}

// The real plug-in (beside the program, no KESTRAVA_PLUGIN) on a drawing with a
// spline that was never given a point: the processing stage leaves it out with
// its warning box, which the program prints on standard error; the run goes on
// and the square beside it is found.
TEST_F(HostProgramTest, AStagesWarningIsPrintedAndTheRunGoesOn)
{
    ASSERT_EQ(::mkdir((dir + "appdata").c_str(), 0700), 0);
    environment = "APPDATA=" + quote(dir + "appdata");
    std::ofstream(dir + "square.dxf", std::ios::binary)
        << readAll(std::string(KESTRAVA_TEST_DATA) + "/run_square_empty_spline.dxf");
    const int input = ezdxfModelSpaceCount(dir + "square.dxf");
    ASSERT_EQ(input, 5); // four lines and the spline

    const Outcome r = run({"square.dxf"}, "", "");
    EXPECT_EQ(r.status, 0) << r.err;
    // One box, captioned as the plug-in's warnings are, on one line of its own.
    EXPECT_EQ(r.err, "[Kestrava Message] Error 33-488\n");
    EXPECT_EQ(r.out.find("Error 33-488"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSaved square.kestrava.dxf (1 entity added)\n"), std::string::npos) << r.out;
    EXPECT_EQ(ezdxfModelSpaceCount(dir + "square.kestrava.dxf"), input + 1);
}

// The real plug-in on an area bounded by a spline given by fit points only and
// a line: the spline's curve is built from its fit points, so the area is
// found, with no warning, and its outline follows the curve that ezdxf
// interpolates through the same points.
TEST_F(HostProgramTest, AnAreaBoundedByAFitPointSplineIsFound)
{
    ASSERT_EQ(::mkdir((dir + "appdata").c_str(), 0700), 0);
    environment = "APPDATA=" + quote(dir + "appdata");
    std::ofstream(dir + "arch.dxf", std::ios::binary)
        << readAll(std::string(KESTRAVA_TEST_DATA) + "/run_fit_spline_area.dxf");
    const Outcome r = run({"arch.dxf"}, "", "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nSaved arch.kestrava.dxf (1 entity added)\n"), std::string::npos) << r.out;

    // ezdxf: the outline's area against the area between its own curve of the
    // spline and the line, and how far the outline's vertices lie from them.
    const std::string script =
        "import sys, ezdxf\n"
        "from ezdxf import path\n"
        "from ezdxf.math import area, Vec3\n"
        "msp = ezdxf.readfile(sys.argv[1]).modelspace()\n"
        "outline = msp.query('LWPOLYLINE')\n"
        "curve = list(msp.query('SPLINE')[0].construction_tool().flattening(1e-6))\n"
        "print('outlines', len(outline))\n"
        "pts = list(path.make_path(outline[0]).flattening(1e-6))\n"
        "print('closed', int(outline[0].closed))\n"
        "print('areas', abs(area(pts)), abs(area(curve)))\n"
        "def seg(p, a, b):\n"
        "    d = b - a\n"
        "    t = max(0.0, min(1.0, (p - a).dot(d) / d.dot(d)))\n"
        "    return p.distance(a + d * t)\n"
        "def off(p):\n"
        "    line = seg(p, Vec3(0, 0), Vec3(10, 0))\n"
        "    return min(line, min(seg(p, a, b) for a, b in zip(curve, curve[1:])))\n"
        "print('off', max(off(Vec3(v[0], v[1])) for v in outline[0].get_points('xy')))\n";
    std::ofstream(dir + "outline.py") << script;
    FILE* p = ::popen(("/usr/bin/python3 " + quote(dir + "outline.py") + " " + quote(dir + "arch.kestrava.dxf") + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    ::pclose(p);
    std::istringstream in(text);
    std::string key;
    int outlines = 0, closed = 0;
    double found = 0, expected = 0, off = 1;
    in >> key >> outlines >> key >> closed >> key >> found >> expected >> key >> off;
    ASSERT_TRUE(in) << text;
    EXPECT_EQ(outlines, 1) << text;
    EXPECT_EQ(closed, 1) << text;
    EXPECT_GT(expected, 25.0) << text; // the arch is about 29 square units
    EXPECT_NEAR(found, expected, 1e-3 * expected) << text;
    EXPECT_LT(off, 1e-5) << text; // the flattening of ezdxf's curve is within 1e-6
}

} // namespace
