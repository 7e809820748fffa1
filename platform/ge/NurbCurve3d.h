#pragma once
// Space NURBS curve (the drawing splines of the host stand-in); parameters
// are the knot values exactly. The data layouts, the knot tolerance and what
// makes a curve invalid are those of NurbCurve2d. On an invalid curve
// evaluation answers NaN, lengths 0, tests false, splits no pieces, and the
// accessors answer the data given.
//
// Evaluation, length, parameter at length, closest points and splitting come
// from OpenCASCADE; no OpenCASCADE exception leaves this class: the measuring
// operations set their optional status to Status::Failed instead.
#include "ge/Interval.h"
#include "ge/KnotVector.h"
#include "ge/Point3d.h"
#include "ge/Status.h"

#include <memory>
#include <vector>

namespace ge {

namespace detail {
template <class T>
struct OcctCurveImpl;
struct Occt3d;
using OcctCurve3dImpl = OcctCurveImpl<Occt3d>;
} // namespace detail

class NurbCurve3d {
public:
    NurbCurve3d(); // no data, invalid
    NurbCurve3d(int degree, const KnotVector& knots, const std::vector<Point3d>& controlPoints,
                bool isPeriodic = false);
    // Rational: one positive weight per control point.
    NurbCurve3d(int degree, const KnotVector& knots, const std::vector<Point3d>& controlPoints,
                const std::vector<double>& weights, bool isPeriodic = false);
    NurbCurve3d(const NurbCurve3d& other);
    NurbCurve3d& operator=(const NurbCurve3d& other);
    ~NurbCurve3d();

    bool isValid() const { return m_valid; }
    int degree() const { return m_degree; }
    int numControlPoints() const { return static_cast<int>(m_poles.size()); }
    // index must lie in [0, numControlPoints()).
    Point3d controlPointAt(int index) const { return m_poles[static_cast<size_t>(index)]; }
    const KnotVector& knots() const { return m_knots; }
    double weightAt(int index) const { return m_weights.empty() ? 1.0 : m_weights[static_cast<size_t>(index)]; }
    bool isRational() const { return !m_weights.empty(); }
    bool isPeriodic() const { return m_periodic; }

    Interval getInterval() const { return m_interval; }
    // Inside the knot range (within the knot tolerance); a periodic curve
    // takes any interval up to one period long. False (nothing changes) otherwise.
    bool setInterval(const Interval& range);
    Point3d evalPoint(double param) const;
    Vector3d evalDerivative(double param) const;
    Point3d startPoint() const { return evalPoint(m_interval.lowerBound()); }
    Point3d endPoint() const { return evalPoint(m_interval.upperBound()); }
    // Either order; parameters outside the interval are clamped to it.
    double length(double fromParam, double toParam, double tol = defaultTol().equalPoint(),
                  Status* status = nullptr) const;
    // Walking length forward (or backward) from datumParam, clamped to the
    // interval; NaN when invalid or an input is not finite.
    double paramAtLength(double datumParam, double length, bool forward = true,
                         double tol = defaultTol().equalPoint(), Status* status = nullptr) const;
    // Parameter of the nearest point (the ends included); NaN when invalid or
    // p is not finite.
    double paramOf(const Point3d& p, Status* status = nullptr) const;
    Point3d closestPointTo(const Point3d& p, double* param = nullptr, Status* status = nullptr) const;
    bool isClosed(const Tol& tol = defaultTol()) const;
    // Two pieces at param, NURBS curves of their own with the parameters they
    // had here; a piece is null when param lies within 1e-12 of that end (or
    // beyond it).
    void getSplitCurves(double param, std::unique_ptr<NurbCurve3d>& piece1,
                        std::unique_ptr<NurbCurve3d>& piece2) const;
    std::unique_ptr<NurbCurve3d> copy() const { return std::make_unique<NurbCurve3d>(*this); }

private:
    void build(const KnotVector& knots, std::vector<Point3d> poles, std::vector<double> weights);
    bool adoptBasis();
    NurbCurve3d pieceBetween(double lo, double hi) const;

    bool m_valid = false;
    int m_degree = 0;
    KnotVector m_knots;
    std::vector<Point3d> m_poles;
    std::vector<double> m_weights;
    bool m_periodic = false;
    Interval m_interval;
    std::unique_ptr<detail::OcctCurve3dImpl> m_impl;
};

} // namespace ge
