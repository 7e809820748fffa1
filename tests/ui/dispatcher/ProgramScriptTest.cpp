// The kestrava program runs the module's commands from a script through the
// host's command stack; its output drawing is read by ezdxf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ProgramScript : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_script_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
        ASSERT_EQ(::mkdir((dir + "appdata").c_str(), 0700), 0);
        std::ofstream(dir + "squares.dxf", std::ios::binary)
            << readAll(std::string(KESTRAVA_TEST_DATA) + "/run_squares.dxf");
    }
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    // Runs the program on squares.dxf with the script; answers its exit status.
    int run(const std::string& script, const std::string& lang = "C.UTF-8")
    {
        std::ofstream(dir + "run.scr", std::ios::binary) << script;
        std::string cmd = "cd " + quote(dir) + " && exec env -u KESTRAVA_PLUGIN LANG=" + lang +
                          " APPDATA=" + quote(dir + "appdata") + " " + quote(KESTRAVA_BINARY) +
                          " --script run.scr squares.dxf";
        cmd = "timeout -s KILL 120 sh -c " + quote(cmd + " </dev/null >stdout.txt 2>stderr.txt");
        const int raw = std::system(cmd.c_str());
        out = readAll(dir + "stdout.txt");
        err = readAll(dir + "stderr.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string added()
    {
        const std::string cmd = "/usr/bin/python3 " + quote(std::string(KESTRAVA_SOURCE_DIR) +
                                                         "/tests/ui/dispatcher/count_added.py") +
                                " " + quote(dir + "squares.dxf") + " " + quote(dir + "squares.kestrava.dxf") + " > " +
                                quote(dir + "facts.txt") + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << readAll(dir + "facts.txt");
        return readAll(dir + "facts.txt");
    }

    // What the run added, one "key=value" line per fact, as ezdxf reads it.
    std::string describe()
    {
        const std::string cmd = "/usr/bin/python3 " +
                                quote(std::string(KESTRAVA_SOURCE_DIR) + "/tests/ui/describe_run_output.py") + " " +
                                quote(dir + "squares.dxf") + " " + quote(dir + "squares.kestrava.dxf") + " > " +
                                quote(dir + "described.txt") + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << readAll(dir + "described.txt");
        return readAll(dir + "described.txt");
    }

    std::string dir;
    std::string out;
    std::string err;
};

// KSVR with both keywords, then every object: the banner, the prompt after
// each keyword and after the selection, the about box on standard error,
// then the boundary.
TEST_F(ProgramScript, KeywordsAskAgainAndTheSelectionRuns)
{
    ASSERT_EQ(run("KSVR\nAB\nSE\nALL\n\n"), 0) << out << err;
    EXPECT_EQ(out.find("\nCommand: KSVR\nKestrava v. "), 0u) << out;
    EXPECT_NE(out.find(" started...\n"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Select objects or [SEttings/ABout]:"), 4u) << out;
    EXPECT_NE(err.find("About Program"), std::string::npos) << err;
    const std::string facts = added();
    EXPECT_NE(facts.find("audit_errors=0"), std::string::npos) << facts;
    EXPECT_EQ(count(facts, "new=") , 1u);
    EXPECT_EQ(facts.find("new=\n"), std::string::npos) << facts; // something was added
}

// SE opens the settings dialog and AB the about box: nobody answers them, so
// the settings dialog's caption is printed and it is closed as by Esc, the
// about box is printed with its links as text and address; the prompt asks
// again after each, and ALL then runs the boundary of the two squares'
// union (10 x 10 each, overlapping 5 x 5: 175).
TEST_F(ProgramScript, BothDialogsAreShownOnStandardErrorAndTheRunCompletes)
{
    ASSERT_EQ(run("KSVR\nSE\nAB\nALL\n\n"), 0) << out << err;
    EXPECT_EQ(out.find("\nCommand: KSVR\nKestrava v. " KESTRAVA_EXPECTED_VERSION " started...\n"), 0u) << out;
    EXPECT_EQ(count(out, "Select objects or [SEttings/ABout]:"), 4u) << out;
    EXPECT_EQ(err, "[Program Settings] dialog closed as by Esc\n"
                   "[About Program] Kestrava for BricsCAD\n"
                   "Version: " KESTRAVA_EXPECTED_VERSION "\n"
                   "Website: kestrava.example (https://kestrava.example/)\n"
                   "Feedback: contact form (https://kestrava.example/contact/)\n"
                   "\u00A9 2025 Kestrava Developers (https://developers.kestrava.example/)\n");
    EXPECT_NE(out.find("Saved squares.kestrava.dxf (1 entity added)"), std::string::npos) << out;
    const std::string facts = describe();
    EXPECT_NE(facts.find("audit_errors=0\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("new=LWPOLYLINE\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("LWPOLYLINE.closed=1\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("LWPOLYLINE.signed_area=-175.000000\n"), std::string::npos) << facts;
}

// Under a Russian host the global name works and the Russian keywords too.
TEST_F(ProgramScript, TheGlobalNameAndTheRussianKeywordUnderARussianHost)
{
    ASSERT_EQ(run("_KESTRAVA\nНА\nИН\nALL\n\n", "ru_RU.UTF-8"), 0) << out << err;
    EXPECT_EQ(count(out, "Выберите объекты [НАстройки/ИНформация]:"), 4u) << out;
    EXPECT_EQ(err.find("[Настройки программы] dialog closed as by Esc\n[Информация О Программе] "), 0u) << err;
    EXPECT_EQ(added().find("new=\n"), std::string::npos);
}

// KSVR_CONFIG exports to the path the script answers; nothing is added.
TEST_F(ProgramScript, TheConfigurationCommandExportsWhereTheScriptSays)
{
    ASSERT_EQ(run("KSVR_CONFIG\nEX\n" + dir + "exported.ini\n"), 0) << out << err;
    EXPECT_NE(out.find("Select config mode [IMport/EXport] <IMport>: "), std::string::npos) << out;
    EXPECT_NE(readAll(dir + "exported.ini").find("["), std::string::npos);
    EXPECT_EQ(out.find("Select objects"), std::string::npos);
    struct stat st {};
    EXPECT_EQ(::stat((dir + "appdata/Kestrava/Settings.dat").c_str(), &st), 0);
}

TEST_F(ProgramScript, AnUnknownCommandExitsNonZero)
{
    EXPECT_NE(run("KSVR_NOPE\n"), 0);
    EXPECT_NE(err.find("KSVR_NOPE"), std::string::npos) << err;
}

} // namespace
