// Splines given by fit points only: the curve is built from them as CAD
// programs build it, checked against ezdxf's own interpolation, and the fit
// data read is what saving writes again.
#include "host/Curves.h"
#include "host/Database.h"
#include "host/DbObject.h"
#include "host/Dxf.h"
#include "host/SymbolTables.h"

#include "DxfCheck.h"

#include "ge/Matrix3d.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>

using namespace host;

namespace {

const std::string kFixture = std::string(KESTRAVA_TEST_DATA) + "/host_r2000_fit_splines.dxf";

// One SPLINE as ezdxf reads it (fit_spline_points.py).
struct EzdxfSpline {
    // The script's "spline" line fills these three counts. A control count of zero means the file
    // stores fit points alone, with no curve worked out beforehand.
    int fitCount = 0, controlCount = 0, knotCount = 0;
    std::vector<ge::Point3d> fit;
    // An end without a tangent stays nullopt here, so a tangent missing from the file can be told
    // from one that was written.
    std::optional<ge::Vector3d> start, end;
    std::vector<std::pair<double, ge::Point3d>> at; // t in [0, 1] of the domain -> point
};

// Runs the script on the file and parses its output line by line: a key, then numbers. A "spline"
// line opens a new record, and the lines after it fill that record. If the script cannot be
// started the result is empty, so callers assert the number of splines before they compare
// anything.
std::vector<EzdxfSpline> readWithEzdxf(const std::string& path)
{
    std::vector<EzdxfSpline> out;
    // Standard error is merged into the output, so a Python traceback reaches the parser below and
    // is reported as a test failure with its text.
    const std::string cmd =
        "/usr/bin/python3 " KESTRAVA_SOURCE_DIR "/tests/platform/host/fit_spline_points.py '" + path + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::istringstream in(buf);
        std::string key;
        in >> key;
        double x = 0, y = 0, z = 0, t = 0;
        if (key == "spline") {
            int index = 0;
            out.emplace_back();
            in >> index >> out.back().fitCount >> out.back().controlCount >> out.back().knotCount;
        } else if (out.empty()) {
            // Must stay ahead of the branches below, which use out.back(): without a record there
            // is nothing to fill. Text printed before the first "spline" line, such as an import
            // error, ends up here.
            ADD_FAILURE() << "ezdxf: " << buf;
        } else if (key == "fit" && (in >> x >> y >> z)) {
            // The numbers are read inside the condition, so a line with a known key but too few
            // numbers falls through to the last branch and fails the test instead of storing
            // zeros.
            out.back().fit.emplace_back(x, y, z);
        } else if ((key == "start" || key == "end") && (in >> x >> y >> z)) {
            (key == "start" ? out.back().start : out.back().end) = ge::Vector3d(x, y, z);
        } else if (key == "at" && (in >> t >> x >> y >> z)) {
            out.back().at.emplace_back(t, ge::Point3d(x, y, z));
        } else {
            ADD_FAILURE() << "ezdxf: " << buf;
        }
    }
    ::pclose(p);
    return out;
}

// Keeps the order of the model space entities, because the tests pair the spline at index i with
// the i-th one ezdxf reports. The pointers own nothing, so they are good only while the database
// lives.
std::vector<Spline*> splines(Database& db)
{
    std::vector<Spline*> out;
    auto* ms = BlockTableRecord::cast(db.objectAt(db.modelSpaceId()));
    for (ObjectId id : ms->entityIds())
        if (auto* s = Spline::cast(db.objectAt(id))) out.push_back(s);
    return out;
}

std::string tempPath(const std::string& name)
{
    // The process id keeps test programs that run at the same time from writing over each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("kestrava_fit_spline_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A spline holds the zero vector where the file gives no tangent, so a missing one is turned into
// that before comparing.
ge::Vector3d tangentOrZero(const std::optional<ge::Vector3d>& t) { return t ? *t : ge::Vector3d(); }

// The spline's curve is the one ezdxf interpolates through the same fit points
// (points at the same fraction of the domain), and it passes through every
// fit point at its chord-length parameter.
void expectCurveOf(const Spline& s, const EzdxfSpline& e, double tol)
{
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s.degree(), 3);
    // A cubic through n points needs n + 2 control points: one for each point and two more for the
    // end conditions. Five fit points give seven. This holds only if no neighbouring points
    // coincide.
    EXPECT_EQ(s.numControlPoints(), e.fitCount + 2);
    EXPECT_FALSE(s.isRational());
    double lo = 0, hi = 0;
    ASSERT_EQ(s.getStartParam(lo), eOk);
    ASSERT_EQ(s.getEndParam(hi), eOk);
    // The parameter of a fit point is the start parameter plus the straight distances up to it.
    // Points (0,0), (3,4), (3,10) with a start of 0 lie at 0, 5 and 11.
    double chord = lo;
    for (std::size_t i = 0; i < e.fit.size(); ++i) {
        if (i) chord += e.fit[i].distanceTo(e.fit[i - 1]);
        ge::Point3d p;
        // Summing the distances can overshoot the end of the domain by a rounding error, so the
        // last parameter is clamped to stay inside it.
        ASSERT_EQ(s.getPointAtParam(std::min(chord, hi), p), eOk);
        EXPECT_LT(p.distanceTo(e.fit[i]), tol) << "fit point " << i;
    }
    // The clamp above would hide a domain that is too short; this shows that its length really is
    // the whole chord length.
    EXPECT_NEAR(chord, hi, tol);
    // Without this count a script that printed no samples would pass, as the loop below would have
    // nothing to check.
    ASSERT_EQ(e.at.size(), 21u);
    for (const auto& [t, q] : e.at) {
        ge::Point3d p;
        // Samples are matched by fraction, so the two domains need not be equal: on a domain from
        // 0 to 20, t = 0.25 is evaluated at 5.
        ASSERT_EQ(s.getPointAtParam(lo + t * (hi - lo), p), eOk);
        EXPECT_LT(p.distanceTo(q), tol) << "t " << t << ": " << p.x << " " << p.y << " " << p.z;
    }
}

} // namespace

TEST(FitSpline, FitPointSplinesLoadWithTheCurveThroughTheirPoints)
{
    const std::vector<EzdxfSpline> expected = readWithEzdxf(kFixture);
    // A script that fails to run gives an empty list; the fixed count stops that from being
    // compared with an equally empty drawing.
    ASSERT_EQ(expected.size(), 4u);
    std::string error;
    auto db = loadDxf(kFixture, error);
    ASSERT_TRUE(db) << error;
    const std::vector<Spline*> loaded = splines(*db);
    ASSERT_EQ(loaded.size(), expected.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE("spline " + std::to_string(i));
        const EzdxfSpline& e = expected[i];
        ASSERT_EQ(e.controlCount, 0); // the file gives fit points only
        EXPECT_EQ(loaded[i]->fitPoints(), e.fit);
        EXPECT_EQ(loaded[i]->fitStartTangent(), tangentOrZero(e.start));
        EXPECT_EQ(loaded[i]->fitEndTangent(), tangentOrZero(e.end));
        expectCurveOf(*loaded[i], e, 1e-9);
    }
}

TEST(FitSpline, SavingWritesTheFitDataThatWasRead)
{
    const std::vector<EzdxfSpline> original = readWithEzdxf(kFixture);
    ASSERT_EQ(original.size(), 4u);
    std::string error;
    auto db = loadDxf(kFixture, error);
    ASSERT_TRUE(db) << error;

    // Unchanged: the records as they were read.
    const std::string same = tempPath("unchanged.dxf");
    ASSERT_TRUE(saveDxf(*db, same, error)) << error;
    const std::vector<EzdxfSpline> reread = readWithEzdxf(same);
    ASSERT_EQ(reread.size(), original.size());
    for (std::size_t i = 0; i < reread.size(); ++i) {
        EXPECT_EQ(reread[i].fit, original[i].fit) << i;
        EXPECT_EQ(reread[i].start.has_value(), original[i].start.has_value()) << i;
        // Control points worked out on loading must not slip into a spline that nobody changed.
        EXPECT_EQ(reread[i].controlCount, 0) << i;
    }

    // Turned a quarter about Z and moved: written anew, with the fit data
    // moved alike beside the control points of the curve.
    const ge::Matrix3d m = ge::Matrix3d::translation({100, 50, 0}) * ge::Matrix3d::rotation(M_PI / 2, ge::Vector3d::kZAxis);
    // Written out by hand so that the expected values do not come from the matrix under test. The
    // product turns first and moves second: (2, 3, 0) becomes (-3, 2, 0), then (97, 52, 0).
    const auto moved = [](const ge::Point3d& p) { return ge::Point3d(100 - p.y, 50 + p.x, p.z); };
    // Tangents are directions, so they turn but take no part in the move.
    const auto turned = [](const ge::Vector3d& v) { return ge::Vector3d(-v.y, v.x, v.z); };
    for (Spline* s : splines(*db)) {
        ObjectPtr<Spline> open(s->objectId(), OpenMode::kForWrite);
        ASSERT_TRUE(open);
        ASSERT_EQ(open->transformBy(m), eOk);
    }
    const std::string changed = tempPath("moved.dxf");
    ASSERT_TRUE(saveDxf(*db, changed, error)) << error;
    const hosttest::DxfReport report = hosttest::checkWithEzdxf(changed);
    EXPECT_EQ(report.auditErrors, 0) << report.text();
    EXPECT_TRUE(report.with("check").empty()) << report.text();
    const std::vector<EzdxfSpline> written = readWithEzdxf(changed);
    ASSERT_EQ(written.size(), original.size());
    const std::vector<Spline*> loaded = splines(*db);
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE("spline " + std::to_string(i));
        const EzdxfSpline& o = original[i];
        const EzdxfSpline& w = written[i];
        ASSERT_EQ(w.fit.size(), o.fit.size());
        // A small tolerance is needed because the cosine of M_PI / 2 is not exactly zero in
        // floating point.
        for (std::size_t k = 0; k < o.fit.size(); ++k) EXPECT_LT(w.fit[k].distanceTo(moved(o.fit[k])), 1e-12) << k;
        ASSERT_EQ(w.start.has_value(), o.start.has_value());
        ASSERT_EQ(w.end.has_value(), o.end.has_value());
        if (o.start) {
            EXPECT_LT((*w.start - turned(*o.start)).length(), 1e-12);
        }
        if (o.end) {
            EXPECT_LT((*w.end - turned(*o.end)).length(), 1e-12);
        }
        EXPECT_EQ(w.controlCount, o.fitCount + 2);
        // Knots number control points + degree + 1, here fitCount + 2 + 4. Five fit points give
        // seven control points and eleven knots.
        EXPECT_EQ(w.knotCount, o.fitCount + 6);
        // ezdxf's curve from the written control points is the original one, moved.
        ASSERT_EQ(w.at.size(), o.at.size());
        for (std::size_t k = 0; k < o.at.size(); ++k)
            EXPECT_LT(w.at[k].second.distanceTo(moved(o.at[k].second)), 1e-9) << "t " << o.at[k].first;
        // Here w carries the moved fit points, so the spline in memory is held against what was
        // written to the file.
        expectCurveOf(*loaded[i], w, 1e-9);
    }
}

// Fit data that defines no curve leaves the spline null (processing then
// leaves it out with its warning); a repeated point is passed once; a spline
// that has control points keeps its curve.
TEST(FitSpline, FitDataThatDefinesNoCurveLeavesTheSplineNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<ge::Point3d> fit;
        ge::Vector3d start, end;
    };
    // A curve needs at least two distinct points and finite numbers throughout. The repeated point
    // comes with usable tangents, to show that they do not make up for a missing second point.
    const Case cases[] = {
        {"no point", {}, {}, {}},
        {"one point", {{1, 2, 0}}, {}, {}},
        {"one point repeated", {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}, {1, 0, 0}, {0, 1, 0}},
        {"a point not finite", {{0, 0, 0}, {nan, 1, 0}, {2, 0, 0}}, {}, {}},
        {"a point at infinity", {{0, 0, 0}, {1, inf, 0}, {2, 0, 0}}, {}, {}},
        {"a tangent not finite", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {nan, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        // A new spline for each case, because one that already has control points would keep its
        // curve and never become null.
        Spline s;
        s.setFitData(c.fit, c.start, c.end);
        EXPECT_TRUE(s.isNull()) << c.name;
        EXPECT_EQ(s.fitPoints().size(), c.fit.size()) << c.name; // kept for saving all the same
    }

    Spline once, twice;
    once.setFitData({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}, {12, 4, 0}}, {}, {});
    // The same four points as above, with the first and the third doubled. A doubled point adds no
    // chord length, so both copies would share one parameter and the interpolation would have no
    // unique solution.
    twice.setFitData({{0, 0, 0}, {0, 0, 0}, {5, 5, 0}, {10, 0, 0}, {10, 0, 0}, {12, 4, 0}}, {}, {});
    ASSERT_FALSE(once.isNull());
    ASSERT_FALSE(twice.isNull());
    EXPECT_EQ(twice.controlPoints(), once.controlPoints());
    EXPECT_EQ(twice.knots(), once.knots());

    Spline controlled(3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
    const std::vector<ge::Point3d> ctrl = controlled.controlPoints();
    // The point (7, 7, 0) lies outside the hull of the control points, so a curve rebuilt from
    // this fit data could not match the old one.
    controlled.setFitData({{0, 0, 0}, {7, 7, 0}, {4, 0, 0}}, {}, {});
    EXPECT_EQ(controlled.controlPoints(), ctrl);
    EXPECT_EQ(controlled.knots(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(controlled.fitPoints().size(), 3u);
}
