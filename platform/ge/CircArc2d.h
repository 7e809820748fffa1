#pragma once
// Plane circular arc, parameter = angle in radians counter-clockwise from the
// reference direction (the x axis unless built otherwise). The interval is
// [startAng, endAng] with endAng > startAng; a full circle is [0, 2 pi] and
// its seam is the lower bound. A clockwise three-point arc keeps its turning
// sense: isClockWise() is true, its parameter still rises from the first
// point to the last, and evalPoint(t) = centre + r (cos(ref - t'), ...) with
// the angle measured clockwise from the reference.
//
// Invalid (isValid() == false): a radius that is zero, negative or not finite,
// a non-finite centre or angle, three collinear or coincident points (all
// three within the default tolerance's equal-point distance of one line).
// On an invalid arc, or for a non-finite argument, evalPoint/closestPointTo
// give NaN points, paramOf/paramAtLength NaN, length 0, tests false and no
// split pieces.
//
// Three-point arcs use the x axis as reference too: a counter-clockwise one
// starts at the start point's angle in [0, 2 pi); a clockwise one at the
// start point's clockwise angle from the x axis, in [0, 2 pi).
#include "ge/Curve2d.h"

namespace ge {

class CircArc2d final : public Curve2d {
public:
    CircArc2d();                                    // unit circle at the origin
    CircArc2d(const Point2d& center, double radius); // full circle
    // Counter-clockwise from startAng to endAng, angles from the x axis; an
    // end angle not above the start angle is raised by 2 pi (so the arc
    // always turns forward from startAng); the start angle is kept as given.
    // A sweep of more than 2 pi is cut to the full circle.
    CircArc2d(const Point2d& center, double radius, double startAng, double endAng);
    // Through three points, starting at the first, in either turning sense.
    CircArc2d(const Point2d& start, const Point2d& onArc, const Point2d& end);

    Point2d center() const { return m_center; }
    double radius() const { return m_radius; }
    // Start and end angle: the interval's bounds.
    double startAng() const { return m_interval.lowerBound(); }
    double endAng() const { return m_interval.upperBound(); }
    bool isClockWise() const { return m_clockwise; }
    // Reference direction of parameter 0 (unit; the x axis for the usual forms).
    Vector2d refVec() const { return m_refVec; }
    // Changes the radius only; the parameter interval stays as it was.
    // A radius that is not positive and finite is refused (false).
    bool setRadius(double radius);
    // The full-circle test: the interval covers 2 pi (within 1e-12).
    bool isFullCircle() const;

    // The direction from the centre to p as an angle in the arc's own sense
    // from its reference, in [0, 2 pi), not yet moved into the interval
    // (normalizeParam does that). 0 for the centre itself.
    double angleOf(const Point2d& p) const;

    CurveKind kind() const override { return CurveKind::CircArc; }
    Interval getInterval() const override { return m_interval; }
    // New start and end angle. Refuses (false) a range that is not finite,
    // not increasing, or longer than 2 pi (beyond the interval tolerance).
    bool setInterval(const Interval& range) override;
    Point2d evalPoint(double param) const override;
    Vector2d evalDerivative(double param) const override;
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const override;
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const override;
    // Always inside the interval, not straight from atan2; a point at the
    // seam of a full circle (within tol.equalPoint() along the circle) answers
    // the lower bound. A direction in the gap of an open arc answers the
    // nearer end; the centre itself answers the lower bound.
    double paramOf(const Point2d& p, const Tol& tol = defaultTol(), Status* status = nullptr) const override;
    Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol(),
                           Status* status = nullptr) const override;
    using Curve2d::closestPointTo;
    void getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                        std::unique_ptr<Curve2d>& piece2) const override;
    std::unique_ptr<Curve2d> copy() const override;

    // The angle in [lower, lower + 2 pi) that names the same direction as
    // angle a (measured in the arc's own sense from its reference).
    double normalizeParam(double a) const;

private:
    Point2d m_center;
    double m_radius = 1.0;
    Vector2d m_refVec{1.0, 0.0};
    bool m_clockwise = false;
    Interval m_interval{0.0, 0.0};
};

} // namespace ge
