// When OpenCASCADE fails underneath, every operation that leans on it says
// so through its status instead of answering NaN, 0 or "no points" as if
// they were real. The failures are made by the library-failure test seam,
// which makes each guarded OpenCASCADE call throw as a refused input does.
#include "GeTestUtil.h"

#include "ge/CurveCurveInt2d.h"
#include "ge/EllipArc2d.h"
#include "ge/EllipArc3d.h"
#include "ge/LibraryFailure.h"
#include "ge/NurbCurve2d.h"
#include "ge/NurbCurve3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace getest;
using ge::Status;

// x^2 / 4 + y^2 = 1, and the parabola y = x^2 - 1 over [-2, 2].
ge::EllipArc2d ellipse() { return ge::EllipArc2d({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0); }
ge::NurbCurve2d parabola()
{
    return ge::NurbCurve2d(2, ge::KnotVector({0, 0, 0, 1, 1, 1}), {{-2, 3}, {0, -5}, {2, 3}});
}
// A cubic Bezier curve with a loop (it crosses itself once).
ge::NurbCurve2d loop() { return ge::NurbCurve2d(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), {{0, 0}, {4, 3}, {-1, 3}, {3, 0}}); }

struct Operation {
    const char* name;
    // Runs the operation with the status given; answers whether its value
    // looks like a real answer (the check on the good path).
    std::function<bool(Status*)> run;
};

std::vector<Operation> operations()
{
    return {
        {"ellipse length", [](Status* s) { return ellipse().length(0, 1, 1e-10, s) > 0.5; }},
        {"ellipse parameter at length",
         [](Status* s) { return std::isfinite(ellipse().paramAtLength(0.0, 1.0, true, 1e-10, s)); }},
        {"ellipse parameter of a point",
         [](Status* s) { return std::fabs(ellipse().paramOf({0, 3}, ge::defaultTol(), s) - kPi / 2) < 1e-9; }},
        {"NURBS length", [](Status* s) { return parabola().length(0, 1, 1e-10, s) > 4.0; }},
        {"NURBS parameter at length",
         [](Status* s) { return std::isfinite(parabola().paramAtLength(0.0, 1.0, true, 1e-10, s)); }},
        {"NURBS closest point",
         [](Status* s) { return pointNear(parabola().closestPointTo({0, -3}, nullptr, ge::defaultTol(), s), {0, -1}, 1e-9); }},
        {"space ellipse length",
         [](Status* s) { return ge::EllipArc3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0, 1.0).length(0, 1, 1e-10, s) > 0.5; }},
        {"space NURBS parameter of a point",
         [](Status* s) {
             const ge::NurbCurve3d c(1, ge::KnotVector({0, 0, 1, 1}), {{0, 0, 0}, {2, 0, 0}});
             return std::fabs(c.paramOf({1, 1, 0}, s) - 0.5) < 1e-9;
         }},
        {"closest points of two curves",
         [](Status* s) {
             ge::Point2d other;
             return ellipse().closestPointTo(ge::LineSeg2d({-1, 3}, {1, 3}), other, ge::defaultTol(), s).isFinite();
         }},
    };
}

TEST(LibraryFailure, MeasuringOperationsReportIt)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        Status good = Status::Ok;
        EXPECT_TRUE(op.run(&good));
        EXPECT_EQ(good, Status::Ok);
        Status bad = Status::Ok;
        {
            const ge::seam::ScopedLibraryFailure failing;
            op.run(&bad);
        }
        EXPECT_EQ(bad, Status::Failed);
        // Without a status the operation still answers and never throws.
        const ge::seam::ScopedLibraryFailure failing;
        EXPECT_NO_THROW(op.run(nullptr));
    }
}

TEST(LibraryFailure, IntersectionsReportItAndGiveNoPoints)
{
    const ge::EllipArc2d e = ellipse();
    const ge::NurbCurve2d p = parabola();
    const ge::NurbCurve2d l = loop();
    const ge::LineSeg2d line({-3, 0.5}, {3, 0.5});
    const ge::CircArc2d circle({0, 0}, 1.5);
    struct Pair {
        const char* name;
        const ge::Curve2d& a;
        const ge::Curve2d& b;
        int points; // when OpenCASCADE works
    };
    const Pair pairs[] = {
        {"ellipse and line", e, line, 2},  {"line and ellipse", line, e, 2},   {"NURBS and circle", p, circle, 2},
        {"ellipse and NURBS", e, p, 3},    {"NURBS crossing itself", l, l, 1},
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.name);
        const ge::CurveCurveInt2d good(c.a, c.b);
        EXPECT_EQ(good.status(), Status::Ok);
        EXPECT_EQ(good.numIntPoints(), c.points);
        const ge::seam::ScopedLibraryFailure failing;
        const ge::CurveCurveInt2d bad(c.a, c.b);
        EXPECT_EQ(bad.status(), Status::Failed);
        EXPECT_EQ(bad.numIntPoints(), 0);
    }
    // Lines and arcs are closed-form: OpenCASCADE's failure does not touch them.
    const ge::seam::ScopedLibraryFailure failing;
    const ge::CurveCurveInt2d closedForm(line, circle);
    EXPECT_EQ(closedForm.status(), Status::Ok);
    EXPECT_EQ(closedForm.numIntPoints(), 2);
}

} // namespace
