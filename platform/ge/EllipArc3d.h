#pragma once
// Space elliptical arc (the drawing ellipses of the host stand-in), parameter
// = eccentric angle t:
//   evalPoint(t) = center + majorRadius cos t majorAxis + minorRadius sin t minorAxis,
// normal = majorAxis x minorAxis. The interval is [startAng, endAng] with
// endAng > startAng and at most 2 pi long. A major radius below the minor one
// is accepted as it is.
//
// Invalid (isValid() == false): a non-finite number, a radius that is zero or
// negative, a zero axis direction, parallel axis directions. On an invalid
// arc evaluation answers NaN, lengths 0, tests false, splits no pieces, and
// the accessors answer the values given.
//
// Evaluation, length, parameter at length and closest points come from
// OpenCASCADE; no OpenCASCADE exception leaves this class: the measuring
// operations set their optional status to Status::Failed instead.
#include "ge/Interval.h"
#include "ge/Point3d.h"
#include "ge/Status.h"

#include <memory>
#include <numbers>

namespace ge {

namespace detail {
template <class T>
struct OcctCurveImpl;
struct Occt3d;
using OcctCurve3dImpl = OcctCurveImpl<Occt3d>;
} // namespace detail

class EllipArc3d {
public:
    EllipArc3d(); // unit circle about the origin in the xy plane
    // An end angle not above the start angle is raised by 2 pi; an arc longer
    // than 2 pi is cut to 2 pi. The minor axis is made perpendicular to the
    // major one, on the side it was given.
    EllipArc3d(const Point3d& center, const Vector3d& majorAxis, const Vector3d& minorAxis, double majorRadius,
               double minorRadius, double startAng = 0.0, double endAng = 2.0 * std::numbers::pi);
    EllipArc3d(const EllipArc3d& other);
    EllipArc3d& operator=(const EllipArc3d& other);
    ~EllipArc3d();

    // As the constructor; answers isValid().
    bool set(const Point3d& center, const Vector3d& majorAxis, const Vector3d& minorAxis, double majorRadius,
             double minorRadius, double startAng, double endAng);
    bool isValid() const { return m_valid; }

    Point3d center() const { return m_center; }
    Vector3d normal() const { return m_normal; }        // unit
    Vector3d majorAxis() const { return m_majorAxis; }  // unit
    Vector3d minorAxis() const { return m_minorAxis; }  // unit
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    double startAng() const { return m_interval.lowerBound(); }
    double endAng() const { return m_interval.upperBound(); }

    Interval getInterval() const { return m_interval; }
    // Any finite interval up to 2 pi long; false (nothing changes) otherwise.
    bool setInterval(const Interval& range);
    Point3d evalPoint(double param) const;       // any finite angle
    Vector3d evalDerivative(double param) const;
    Point3d startPoint() const { return evalPoint(m_interval.lowerBound()); }
    Point3d endPoint() const { return evalPoint(m_interval.upperBound()); }
    // Along the whole ellipse, either order, to within tol.
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const;
    // Walking length forward (or backward) from datumParam, clamped to the
    // interval; NaN when invalid or an input is not finite.
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const;
    // Parameter of the nearest point of the arc (its ends included); NaN when
    // invalid or p is not finite.
    double paramOf(const Point3d& p, Status* status = nullptr) const;
    Point3d closestPointTo(const Point3d& p, double* param = nullptr, Status* status = nullptr) const;
    bool isClosed(const Tol& tol = defaultTol()) const;
    // Two pieces at param; a piece is null when param lies within 1e-12 of
    // that end (or beyond it).
    void getSplitCurves(double param, std::unique_ptr<EllipArc3d>& piece1, std::unique_ptr<EllipArc3d>& piece2) const;
    std::unique_ptr<EllipArc3d> copy() const { return std::make_unique<EllipArc3d>(*this); }

private:
    bool m_valid = false;
    Point3d m_center;
    Vector3d m_normal{0.0, 0.0, 1.0};
    Vector3d m_majorAxis{1.0, 0.0, 0.0};
    Vector3d m_minorAxis{0.0, 1.0, 0.0};
    double m_majorRadius = 1.0;
    double m_minorRadius = 1.0;
    Interval m_interval;
    std::unique_ptr<detail::OcctCurve3dImpl> m_impl;
};

} // namespace ge
