#pragma once
// Plane elliptical arc, parameter = eccentric angle t:
//   evalPoint(t) = center + majorRadius cos t majorAxis + minorRadius sin t minorAxis.
// The angle turns counter-clockwise in the frame major -> minor; when the
// minor axis lies on the clockwise side of the major one (mirrored input) the
// arc keeps that sense. The interval is [startAng, endAng] with
// endAng > startAng and at most 2 pi long; a full ellipse is [0, 2 pi].
// A major radius below the minor one is accepted as it is (the formula above
// holds; the names only say which radius goes with which axis).
//
// Invalid (isValid() == false): a non-finite number, a radius that is zero
// or negative, a zero axis direction, parallel axis directions. On an invalid
// arc the accessors answer the values given.
//
// Evaluation, length, parameter at length and closest points come from
// OpenCASCADE; no OpenCASCADE exception leaves this class: the measuring
// operations set their optional status to Status::Failed instead.
#include "ge/Curve2d.h"

namespace ge {

namespace detail {
template <class T>
struct OcctCurveImpl;
struct Occt2d;
using OcctCurve2dImpl = OcctCurveImpl<Occt2d>;
} // namespace detail

class EllipArc2d final : public Curve2d {
public:
    EllipArc2d(); // unit circle at the origin, axes x and y
    // Full ellipse.
    EllipArc2d(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis, double majorRadius,
               double minorRadius);
    // Arc from startAng to endAng; an end angle not above the start angle is
    // raised by 2 pi, and an arc longer than 2 pi is cut to 2 pi.
    EllipArc2d(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis, double majorRadius,
               double minorRadius, double startAng, double endAng);
    EllipArc2d(const EllipArc2d& other);
    EllipArc2d& operator=(const EllipArc2d& other);
    ~EllipArc2d() override;

    // As the constructor; answers isValid().
    bool set(const Point2d& center, const Vector2d& majorAxis, const Vector2d& minorAxis, double majorRadius,
             double minorRadius, double startAng, double endAng);

    Point2d center() const { return m_center; }
    // Unit vectors; the minor axis is made perpendicular to the major one on
    // the side it was given.
    Vector2d majorAxis() const { return m_majorAxis; }
    Vector2d minorAxis() const { return m_minorAxis; }
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    double startAng() const { return m_interval.lowerBound(); }
    double endAng() const { return m_interval.upperBound(); }

    CurveKind kind() const override { return CurveKind::EllipArc; }
    Interval getInterval() const override { return m_interval; }
    // Any finite interval up to 2 pi long.
    bool setInterval(const Interval& range) override;
    // Any finite angle (the whole ellipse); NaN when invalid or not finite.
    Point2d evalPoint(double param) const override;
    Vector2d evalDerivative(double param) const override;
    // Along the whole ellipse: the parameters need not lie in the interval.
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const override;
    // NaN when invalid or when an input is not finite.
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const override;
    double paramOf(const Point2d& p, const Tol& tol = defaultTol(), Status* status = nullptr) const override;
    Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol(),
                           Status* status = nullptr) const override;
    using Curve2d::closestPointTo;
    void getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                        std::unique_ptr<Curve2d>& piece2) const override;
    std::unique_ptr<Curve2d> copy() const override;

    // Internal to platform/ge: the OpenCASCADE curve behind the arc (null when invalid).
    const detail::OcctCurve2dImpl* occtImpl() const { return m_impl.get(); }

private:
    Point2d m_center;
    Vector2d m_majorAxis{1.0, 0.0};
    Vector2d m_minorAxis{0.0, 1.0};
    double m_majorRadius = 1.0;
    double m_minorRadius = 1.0;
    Interval m_interval;
    std::unique_ptr<detail::OcctCurve2dImpl> m_impl;
};

} // namespace ge
