#pragma once
// Plane line segment, parameter 0 at the start point and 1 at the end point.
// A segment of zero length is valid: its length is 0 and every parameter
// gives its one point. Non-finite end points make it invalid.
//
// Degenerate answers: on an invalid segment, or for a non-finite argument,
// evalPoint/closestPointTo give NaN points, paramOf/paramAtLength NaN,
// length 0, tests false and no split pieces.
#include "ge/Curve2d.h"

#include <cmath>
#include <limits>

namespace ge {

class LineSeg2d final : public Curve2d {
public:
    LineSeg2d();                                  // from the origin to (1, 0)
    LineSeg2d(const Point2d& start, const Point2d& end);

    // New end points; the interval goes back to [0, 1].
    void set(const Point2d& start, const Point2d& end);
    // The points at the interval's bounds (the points given to the constructor
    // until the interval is narrowed, e.g. in a piece of a split).
    Point2d startPnt() const { return startPoint(); }
    Point2d endPnt() const { return endPoint(); }
    // Derivative with respect to the parameter: end minus start of the
    // underlying [0, 1] segment, not normalised.
    Vector2d direction() const { return m_end - m_start; }

    CurveKind kind() const override { return CurveKind::LineSeg; }
    Interval getInterval() const override { return m_interval; }
    // Refuses (false) a range that is not finite or whose upper bound is not
    // above its lower bound; any finite range beyond [0, 1] is accepted.
    bool setInterval(const Interval& range) override;
    // Exact at 0 and 1, so the ends come out as given. Inline: the
    // intersection code evaluates segments in its hot path.
    Point2d evalPoint(double param) const override
    {
        if (!m_valid || !std::isfinite(param)) return {std::numeric_limits<double>::quiet_NaN(),
                                                       std::numeric_limits<double>::quiet_NaN()};
        if (param == 1.0) return m_end;
        return m_start + (m_end - m_start) * param;
    }
    Vector2d evalDerivative(double param) const override;
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const override;
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const override;
    // Foot of p on the segment, clamped to the interval; the lower bound for a
    // segment of zero length.
    double paramOf(const Point2d& p, const Tol& tol = defaultTol(), Status* status = nullptr) const override;
    Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol(),
                           Status* status = nullptr) const override;
    using Curve2d::closestPointTo;
    void getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                        std::unique_ptr<Curve2d>& piece2) const override;
    std::unique_ptr<Curve2d> copy() const override;

private:
    // The underlying line runs through m_start (param 0) and m_end (param 1);
    // the interval may be narrower after setInterval or a split.
    Point2d m_start;
    Point2d m_end;
    Interval m_interval{0.0, 1.0};
};

} // namespace ge
