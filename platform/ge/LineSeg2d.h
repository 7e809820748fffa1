#pragma once
// Plane line segment, parameter 0 at the start point and 1 at the end point.
// A segment of zero length is valid: its length is 0 and every parameter
// gives its one point. Non-finite end points make it invalid.
#include "ge/Curve2d.h"

namespace ge {

class LineSeg2d final : public Curve2d {
public:
    LineSeg2d();                                  // from the origin to (1, 0)
    LineSeg2d(const Point2d& start, const Point2d& end);

    void set(const Point2d& start, const Point2d& end);
    Point2d startPnt() const { return m_start; }
    Point2d endPnt() const { return m_end; }
    Vector2d direction() const { return m_end - m_start; } // not normalised

    CurveKind kind() const override { return CurveKind::LineSeg; }
    Interval getInterval() const override { return m_interval; }
    bool setInterval(const Interval& range) override;
    Point2d evalPoint(double param) const override;
    Vector2d evalDerivative(double param) const override;
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint()) const override;
    double paramOf(const Point2d& p, const Tol& tol = defaultTol()) const override;
    Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol()) const override;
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
