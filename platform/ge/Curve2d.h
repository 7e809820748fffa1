#pragma once
// Plane curve base. Parameters follow the host's conventions: a line segment
// runs from 0 at its start to 1 at its end, a circular arc by angle, an
// elliptical arc by the eccentric angle, a NURBS curve by its knot values.
//
// Construction never throws. A curve built from bad input (non-finite
// numbers, a zero radius, three collinear points for an arc, a degenerate
// knot vector) answers isValid() == false; on such a curve every evaluation
// answers NaN points, lengths of 0, false tests and no split pieces.
//
// The measuring operations take an optional status. Lines and circular arcs
// are closed-form and never touch it; elliptical arcs and NURBS curves set
// it to Status::Failed when OpenCASCADE fails underneath (the value is then
// the fallback named, which is no answer), and never set it back to Ok, so
// that one status can gather a sequence of calls.
#include "ge/Interval.h"
#include "ge/Point2d.h"
#include "ge/Status.h"

#include <memory>

namespace ge {

enum class CurveKind { LineSeg, CircArc, EllipArc, Nurb };

class Curve2d {
public:
    virtual ~Curve2d() = default;

    virtual CurveKind kind() const = 0;
    bool isValid() const { return m_valid; }

    virtual Interval getInterval() const = 0;
    // Restricts (or extends) the curve to the interval. Answers false, and
    // changes nothing, when the interval is empty, reversed or not finite.
    virtual bool setInterval(const Interval& range) = 0;

    virtual Point2d evalPoint(double param) const = 0;
    // First derivative with respect to the parameter.
    virtual Vector2d evalDerivative(double param) const = 0;
    // Arc length between two parameters (order does not matter), to within tol.
    virtual double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                          Status* status = nullptr) const = 0;
    // The parameter reached by walking the given length forward (or backward)
    // from datumParam; clamped to the interval.
    virtual double paramAtLength(double datumParam, double length, bool forward = true,
                                 double tol = defaultTol().equalPoint(), Status* status = nullptr) const = 0;
    // Parameter of the point on the curve nearest to p (inside the interval).
    virtual double paramOf(const Point2d& p, const Tol& tol = defaultTol(), Status* status = nullptr) const = 0;
    // Nearest point on the curve (its ends included); *param gets its parameter.
    virtual Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol(),
                                   Status* status = nullptr) const = 0;
    // Nearest pair of points: the point on this curve is returned, the one on
    // other goes to pntOnOther. Ends are included. Intersecting curves answer
    // a common point. NaN points for an invalid curve; a failed status (when
    // given) when OpenCASCADE fails underneath.
    Point2d closestPointTo(const Curve2d& other, Point2d& pntOnOther, const Tol& tol = defaultTol(),
                           Status* status = nullptr) const;
    bool isOn(const Point2d& p, const Tol& tol = defaultTol()) const;
    // Start and end point within tol.equalPoint().
    bool isClosed(const Tol& tol = defaultTol()) const;

    // Two pieces at param; a piece is null when param lies within 1e-12 of
    // that end (or outside the interval on that side).
    virtual void getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                                std::unique_ptr<Curve2d>& piece2) const = 0;
    // Deep copy, caller-owned.
    virtual std::unique_ptr<Curve2d> copy() const = 0;

    Point2d startPoint() const { return evalPoint(getInterval().lowerBound()); }
    Point2d endPoint() const { return evalPoint(getInterval().upperBound()); }

protected:
    // Split by copies of this curve narrowed to either side of param: the
    // form of curves whose parameter range can be narrowed without changing
    // their geometry. A piece within 1e-12 of its end is left null.
    void splitByNarrowedCopies(double param, std::unique_ptr<Curve2d>& piece1,
                               std::unique_ptr<Curve2d>& piece2) const;

    bool m_valid = true;
};

} // namespace ge
