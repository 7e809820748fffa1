// The kestrava program runs the module's commands from a script through the
// host's command stack; its output drawing is read by ezdxf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// With no settings stored before, the export writes the default record's
// 27 lines (CR LF after each but the last), and the command stores the
// default record in the settings file: 123 bytes, laid out field by field.
TEST_F(ProgramScript, TheExportOfTheDefaultsAndTheStoredDefaultsAreByteExact)
{
    ASSERT_EQ(run("KSVR_CONFIG\nEX\n" + dir + "exported.ini\n"), 0) << out << err;
    const char* const lines[] = {
        "[tolerance_settings]", "m_automatic_tol = 1", "m_custom_tol = 0", "m_custom_tol_value = 0.001", "",
        "[boundary_settings]", "m_optimize_boundary = 1", "m_genatate_solid_shape = 0", "m_genetate_polyline = 1",
        "m_polyline_width = 0.1", "m_generate_wipeout = 0", "m_combine_wipeout = 1", "",
        "[spline_processing]", "m_standard_mode = 1", "m_accelerated_mode = 0", "",
        "[color_settings]", "m_current_color = 0", "m_random_color = 0", "m_favorite_color = 1",
        "m_favorite_color_value = 255", "",
        "[layer_settings]", "m_current_layer = 0", "m_favorite_layer = 1", "m_favorite_layer_name = Kestrava",
    };
    ASSERT_EQ(std::size(lines), 27u);
    std::string ini;
    for (const char* line : lines) ini += (ini.empty() ? "" : "\r\n") + std::string(line);
    EXPECT_EQ(readAll(dir + "exported.ini"), ini);

    std::string dat;
    const auto put = [&dat](auto value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value); // the test runs on a little-endian machine
        dat.append(bytes, sizeof value);
    };
    put(std::uint64_t{22});
    dat += "serialization::archive";
    put(std::uint16_t{17});                          // archive library version
    dat += std::string("\x04\x04\x04\x08", 4);       // int, long, float, double sizes
    put(std::int32_t{1});                            // byte-order check
    dat += std::string("\x00", 1);                   // not tracked
    put(std::uint32_t{8});                           // class version
    dat += std::string("\x66\x66\xA6\x3F", 4);       // the marker, 1.3f
    put(0.001);                                      // custom tolerance
    put(0.1);                                        // polyline width
    dat += std::string("\x01\x01", 2);               // colour mode favourite, layer mode favourite
    put(std::uint32_t{255});                         // favourite colour, pure red
    for (std::int32_t v : {10, 0, 1, 1, 2}) put(v); // tolerance mode, islands, combine, optimise, output kind
    put(std::uint64_t{8});
    for (char c : std::string("Kestrava")) dat += std::string{c, '\0'};
    for (std::int32_t v : {0, 0}) put(v);           // spline mode, wipeout
    ASSERT_EQ(dat.size(), 123u);
    EXPECT_EQ(readAll(dir + "appdata/Kestrava/Settings.dat"), dat);
}

TEST_F(ProgramScript, AnUnknownCommandExitsNonZero)
{
    EXPECT_NE(run("KSVR_NOPE\n"), 0);
    EXPECT_NE(err.find("KSVR_NOPE"), std::string::npos) << err;
}

} // namespace
