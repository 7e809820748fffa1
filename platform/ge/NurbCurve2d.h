#pragma once
// Plane NURBS curve; its parameters are the knot values exactly. Built from
// the degree, the flat knot vector, the control points, the weights (rational
// curves only) and the periodic flag. Accepted layouts of n control points
// and m knots of degree p:
//  - m == n + p + 1, clamped or not; the parameter runs from knot p to knot
//    n (counting from 0). Periodic data whose first p control points are
//    repeated at the end may come in this form with the periodic flag set.
//  - periodic, m == n + 1, the first and last control point distinct: the
//    curve closes on itself and its parameter runs from the first to the last
//    knot (one period).
//  - periodic, m == n, the first and last control point equal: the repeated
//    point is dropped, giving the layout above.
// Knots closer than the knot vector's tolerance (1e-9) are merged. An inner
// knot of multiplicity p + 1 where the two pieces meet is lowered to p by
// joining the two meeting control points, so numControlPoints() can be lower
// than the number given.
//
// Invalid (isValid() == false), never a crash: a degree below 1 or above 25,
// any other layout, non-finite numbers, weights not positive, decreasing
// knots, multiplicities above p + 1 (p inside a periodic vector), pieces that
// do not meet, an empty parameter range. The default curve is invalid.
// On an invalid curve the accessors answer the data given.
//
// Evaluation, length, parameter at length, closest points and splitting come
// from OpenCASCADE; no OpenCASCADE exception leaves this class: the measuring
// operations set their optional status to Status::Failed instead.
#include "ge/Curve2d.h"
#include "ge/KnotVector.h"

#include <vector>

namespace ge {

namespace detail {
template <class T>
struct OcctCurveImpl;
struct Occt2d;
using OcctCurve2dImpl = OcctCurveImpl<Occt2d>;
} // namespace detail

class NurbCurve2d final : public Curve2d {
public:
    NurbCurve2d(); // no data, invalid
    NurbCurve2d(int degree, const KnotVector& knots, const std::vector<Point2d>& controlPoints,
                bool isPeriodic = false);
    // Rational: one positive weight per control point.
    NurbCurve2d(int degree, const KnotVector& knots, const std::vector<Point2d>& controlPoints,
                const std::vector<double>& weights, bool isPeriodic = false);
    NurbCurve2d(const NurbCurve2d& other);
    NurbCurve2d& operator=(const NurbCurve2d& other);
    ~NurbCurve2d() override;

    int degree() const { return m_degree; }
    int numControlPoints() const { return static_cast<int>(m_poles.size()); }
    // index must lie in [0, numControlPoints()).
    Point2d controlPointAt(int index) const { return m_poles[static_cast<size_t>(index)]; }
    const KnotVector& knots() const { return m_knots; }
    // 1 for every control point of a curve that is not rational.
    double weightAt(int index) const { return m_weights.empty() ? 1.0 : m_weights[static_cast<size_t>(index)]; }
    bool isRational() const { return !m_weights.empty(); }
    // The flag as given (pieces of a split are not periodic).
    bool isPeriodic() const { return m_periodic; }
    // Makes the curve closed: an open curve gets a straight piece from its end
    // back to its start (the knots and control points grow; the old part keeps
    // its shape and parameters) and its interval becomes the whole new range.
    // Nothing changes on a curve that is already closed (within 1e-9 of its
    // size). Answers whether the curve is closed afterwards (false when invalid).
    bool makeClosed();

    CurveKind kind() const override { return CurveKind::Nurb; }
    Interval getInterval() const override { return m_interval; }
    // Inside the knot range (within the knot tolerance); a periodic curve
    // takes any interval up to one period long.
    bool setInterval(const Interval& range) override;
    Point2d evalPoint(double param) const override;
    Vector2d evalDerivative(double param) const override;
    // Parameters outside the interval are clamped to it.
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const override;
    // NaN when invalid or when an input is not finite.
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const override;
    double paramOf(const Point2d& p, const Tol& tol = defaultTol(), Status* status = nullptr) const override;
    Point2d closestPointTo(const Point2d& p, double* param = nullptr, const Tol& tol = defaultTol(),
                           Status* status = nullptr) const override;
    using Curve2d::closestPointTo;
    // The pieces are NURBS curves of their own (knots and control points of
    // the piece), with the parameters they had on this curve.
    void getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                        std::unique_ptr<Curve2d>& piece2) const override;
    std::unique_ptr<Curve2d> copy() const override;

    // True when both have the same data and interval.
    bool isEqualTo(const NurbCurve2d& other) const;

    // Internal to platform/ge: the OpenCASCADE curve behind this one (null when invalid).
    const detail::OcctCurve2dImpl* occtImpl() const { return m_impl.get(); }

private:
    void build(const KnotVector& knots, std::vector<Point2d> poles, std::vector<double> weights);
    bool adoptBasis(); // reads degree, knots, poles and weights back from the OpenCASCADE curve
    NurbCurve2d pieceBetween(double lo, double hi) const;

    int m_degree = 0;
    KnotVector m_knots;
    std::vector<Point2d> m_poles;
    std::vector<double> m_weights;
    bool m_periodic = false;
    Interval m_interval;
    std::unique_ptr<detail::OcctCurve2dImpl> m_impl;
};

} // namespace ge
