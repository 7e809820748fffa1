// The plug-in module from end to end: the kestrava program loads it from its
// own folder, runs KESTRAVA on model space and saves; ezdxf, an independent
// reader, describes what was added (tests/ui/describe_run_output.py).
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, so a missing output shows up in the caller's
// checks and not here.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Single-quoted for sh: no character of the path is interpreted.
std::string quote(const std::string& s)
{
    std::string q = "'";
    // A quote inside the text closes the string, adds an escaped quote and opens it again: a'b
    // becomes 'a'\''b'. Both branches build a std::string so that they share one type.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads numbers separated by commas or semicolons, so "1,2;3" gives 1, 2, 3 and the grouping into
// points is lost. Empty fields are skipped; text that is no number makes stod throw, which fails
// the test.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    std::string token;
    // The added comma ends the last number, which would otherwise stay in token.
    for (char c : text + ",") {
        if (c == ',' || c == ';') {
            if (!token.empty()) out.push_back(std::stod(token));
            token.clear();
        } else {
            token += c;
        }
    }
    return out;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> facts; // from describe_run_output.py
};

class BoundaryRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_run_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Ends in a slash, so file names are appended to dir directly.
        dir = pattern + "/";
        appData = dir + "appdata";
        ASSERT_EQ(::mkdir(appData.c_str(), 0700), 0);
    }
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    // Settings as a user would have saved them, in the program's settings file.
    void writeSettings(const std::function<void(CSettingsData&)>& change)
    {
        CSettingsData record;
        change(record);
        // mkdir fails if the folder exists, so writeSettings can be called once per test and only
        // before run, which may create the folder itself.
        ASSERT_EQ(::mkdir((appData + "/Kestrava").c_str(), 0700), 0);
        const std::vector<std::uint8_t> bytes = encodeSettingsFile(record);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the program reads it.
        std::ofstream(appData + "/Kestrava/Settings.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Copies the fixture under a fixed name, so the output name is the same for each fixture, runs
    // the program in dir and has the Python script turn input and output into name=value lines. A
    // failed program is not reported here: callers assert status first, with stderr as the
    // message.
    RunResult run(const std::string& fixture)
    {
        const std::string input = dir + "squares.dxf";
        std::ofstream(input, std::ios::binary) << readAll(std::string(KESTRAVA_TEST_DATA) + "/" + fixture);
        // exec lets the program take over the shell's process, the one that timeout watches and
        // kills. A KESTRAVA_PLUGIN inherited from the caller's environment is dropped.
        std::string cmd = "cd " + quote(dir) + " && exec env -u KESTRAVA_PLUGIN APPDATA=" + quote(appData) + " " +
                          quote(KESTRAVA_BINARY) + " squares.dxf";
        // The whole command is quoted a second time for the inner shell. The redirections belong
        // to that shell and apply after its cd, so the relative names land in dir; input from
        // /dev/null keeps a prompt from waiting for a user.
        cmd = "timeout -s KILL 120 sh -c " + quote(cmd + " </dev/null >stdout.txt 2>stderr.txt");
        RunResult r;
        const int raw = std::system(cmd.c_str());
        // Without a normal exit there is no exit code to read, and -1 cannot be mistaken for one.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readAll(dir + "stdout.txt");
        r.err = readAll(dir + "stderr.txt");
        // The script's errors go into facts.txt as well, so a failure message below shows its
        // traceback.
        const std::string describe = "/usr/bin/python3 " + quote(std::string(KESTRAVA_UI_TEST_DIR) + "/describe_run_output.py") +
                                     " " + quote(input) + " " + quote(dir + "squares.kestrava.dxf") + " > " +
                                     quote(dir + "facts.txt") + " 2>&1";
        EXPECT_EQ(std::system(describe.c_str()), 0) << readAll(dir + "facts.txt");
        std::istringstream lines(readAll(dir + "facts.txt"));
        for (std::string line; std::getline(lines, line);) {
            // Split at the first equals sign, so a value may contain more of them; lines without
            // one are skipped.
            const auto eq = line.find('=');
            if (eq != std::string::npos) r.facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return r;
    }

    // The outline's world points against the expected ones, in any order.
    static void expectSamePoints(const std::string& world, const std::vector<std::array<double, 3>>& expected)
    {
        const std::vector<double> v = numbers(world);
        ASSERT_EQ(v.size(), expected.size() * 3) << world;
        // Only looks for each expected point in the outline. As the counts are equal and the
        // expected corners lie far apart, a repeated or extra point would leave some corner
        // unfound.
        for (const auto& e : expected) {
            bool found = false;
            for (std::size_t i = 0; i + 2 < v.size(); i += 3)
                found = found || (std::abs(v[i] - e[0]) < 1e-6 && std::abs(v[i + 1] - e[1]) < 1e-6 &&
                                  std::abs(v[i + 2] - e[2]) < 1e-6);
            EXPECT_TRUE(found) << e[0] << "," << e[1] << "," << e[2] << " not in " << world;
        }
    }

    std::string dir;
    std::string appData;
};

// The union of the squares, clockwise from (10,0).
const std::vector<std::array<double, 3>> kUnionCorners = {{10, 0, 0}, {0, 0, 0},   {0, 10, 0},  {5, 10, 0},
                                                          {5, 15, 0}, {15, 15, 0}, {15, 5, 0}, {10, 5, 0}};

TEST_F(BoundaryRunTest, TheSquaresGiveOneClosedOutlineOfTheirUnion)
{
    const RunResult r = run("run_squares.dxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Saved squares.kestrava.dxf (1 entity added)"), std::string::npos) << r.out;
    // This test writes no settings and SetUp leaves the folder empty, so the file can only come
    // from the run.
    EXPECT_TRUE(exists(appData + "/Kestrava/Settings.dat"));
    const auto& f = r.facts;
    // at throws for a fact the script did not print, which fails the test instead of comparing
    // with an empty value.
    EXPECT_EQ(f.at("audit_errors"), "0");
    EXPECT_EQ(f.at("new"), "LWPOLYLINE");
    EXPECT_EQ(f.at("LWPOLYLINE.closed"), "1");
    EXPECT_EQ(f.at("LWPOLYLINE.vertices"), "8");
    EXPECT_EQ(f.at("LWPOLYLINE.max_bulge"), "0.000000");
    // Two squares of 100 less the 5 x 5 overlap make 175; the minus sign means clockwise.
    EXPECT_EQ(f.at("LWPOLYLINE.signed_area"), "-175.000000");
    EXPECT_EQ(f.at("LWPOLYLINE.first"), "10.000000,0.000000");
    EXPECT_EQ(f.at("LWPOLYLINE.layer"), "Kestrava");
    EXPECT_EQ(f.at("LWPOLYLINE.true_color"), "255,0,0");
    EXPECT_EQ(f.at("LWPOLYLINE.const_width"), "0.100000");
    std::string expected;
    // Builds "10.000000,0.000000,0.000000;0.000000,..." and compares it as text, so the starting
    // corner and the order of the vertices count here, unlike in expectSamePoints.
    for (const auto& p : kUnionCorners) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s%.6f,%.6f,%.6f", expected.empty() ? "" : ";", p[0], p[1], p[2]);
        expected += buffer;
    }
    EXPECT_EQ(f.at("LWPOLYLINE.world"), expected);
    EXPECT_EQ(f.at("source_layer_locked"), "1");
}

// The wipeout comes in addition to the outline, which keeps its direction and area, and covers the
// same 175.
TEST_F(BoundaryRunTest, WithWipeoutOnTheOutlineAndItsWipeoutFormOneGroup)
{
    writeSettings([](CSettingsData& s) { s.m_generate_wipeout = 1; });
    const RunResult r = run("run_squares.dxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(2 entities added)"), std::string::npos) << r.out;
    const auto& f = r.facts;
    EXPECT_EQ(f.at("audit_errors"), "0");
    EXPECT_EQ(f.at("new"), "LWPOLYLINE,WIPEOUT");
    EXPECT_EQ(f.at("group"), "LWPOLYLINE,WIPEOUT");
    EXPECT_EQ(f.at("WIPEOUT.area"), "175.000000");
    EXPECT_EQ(f.at("LWPOLYLINE.signed_area"), "-175.000000");
    EXPECT_EQ(f.at("source_layer_locked"), "1");
}

// The hatch takes the place of the outline: one entity is added and no polyline appears among the
// new ones.
TEST_F(BoundaryRunTest, OutputKindElevenGivesOneSolidHatch)
{
    writeSettings([](CSettingsData& s) { s.m_output_kind = CSettingsData::OutputSolidShape; });
    const RunResult r = run("run_squares.dxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(1 entity added)"), std::string::npos) << r.out;
    const auto& f = r.facts;
    EXPECT_EQ(f.at("audit_errors"), "0");
    EXPECT_EQ(f.at("new"), "HATCH");
    EXPECT_EQ(f.at("HATCH.pattern"), "SOLID");
    EXPECT_EQ(f.at("HATCH.solid"), "1");
    EXPECT_EQ(f.at("HATCH.area"), "175.000000");
    EXPECT_EQ(f.at("source_layer_locked"), "1");
}

// The figure turned 30 degrees about X: the outline lies in that plane.
TEST_F(BoundaryRunTest, ATiltedFigureGivesItsOutlineInItsPlane)
{
    const RunResult r = run("run_squares_tilted.dxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(1 entity added)"), std::string::npos) << r.out;
    const auto& f = r.facts;
    EXPECT_EQ(f.at("audit_errors"), "0");
    EXPECT_EQ(f.at("new"), "LWPOLYLINE");
    EXPECT_EQ(f.at("LWPOLYLINE.vertices"), "8");
    // Turning the figure keeps its area, and the sign is left open. The exact comparison works
    // because the script's text is already rounded and 175 is exact as a double.
    EXPECT_EQ(std::abs(std::stod(f.at("LWPOLYLINE.signed_area"))), 175.0);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const std::vector<double> n = numbers(f.at("LWPOLYLINE.extrusion"));
    ASSERT_EQ(n.size(), 3u);
    EXPECT_NEAR(n[0], 0.0, 1e-6);
    // Turning (0,0,1) by 30 degrees about X gives (0, -0.5, 0.866). The signs are checked, so the
    // opposite normal of the same plane would fail.
    EXPECT_NEAR(n[1], -s, 1e-6);
    EXPECT_NEAR(n[2], c, 1e-6);
    std::vector<std::array<double, 3>> tilted;
    // The same turn takes (x, y, 0) to (x, y cos, y sin): the corner (5,15,0) becomes about (5,
    // 12.99, 7.5).
    for (const auto& p : kUnionCorners) tilted.push_back({p[0], p[1] * c, p[1] * s});
    expectSamePoints(f.at("LWPOLYLINE.world"), tilted);
    EXPECT_EQ(f.at("source_layer_locked"), "1");
}

// An ellipse crossing the square's top side at its seam: its upper half
// lies outside and joins the outline (the seam is a cut like any crossing).
TEST_F(BoundaryRunTest, AnEllipseCrossedAtItsSeamAddsItsOutsideHalf)
{
    const RunResult r = run("run_ellipse_seam.dxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(1 entity added)"), std::string::npos) << r.out;
    const auto& f = r.facts;
    EXPECT_EQ(f.at("audit_errors"), "0");
    // A single polyline means the half ellipse was joined to the square and not added as a loop of
    // its own. The area check below accepts about 103.83 to 104.03: the chords lose some 0.06,
    // while the bare square would miss by 3.9 and a whole ellipse would overshoot by as much.
    EXPECT_EQ(f.at("new"), "LWPOLYLINE");
    // The half ellipse of semi-axes 2.5 and 1 (area 3.93) reaches the outline
    // as chords, some 1.5 % short; without it the area would be 100.
    EXPECT_NEAR(std::abs(std::stod(f.at("LWPOLYLINE.signed_area"))), 100 + 1.25 * M_PI, 0.1);
    EXPECT_EQ(f.at("source_layer_locked"), "1");
}

} // namespace
