#pragma once
// Drawing curves with the host's parameters and object coordinate systems.
//
// Parameters: a line runs from 0 at its start to its length at its end; a
// circle by angle from 0 to 2 pi, an arc from its start angle to its end
// angle (end + 2 pi when the end is not above the start), an ellipse by the
// eccentric angle likewise; a spline by its knot values exactly; a polyline
// by vertex index (segment i from i to i + 1). Angles are radians, measured
// in the object coordinate system of the normal (the arbitrary-axis rule).
// Points are world points. Status answers: eOk, eInvalidInput for a
// parameter or distance outside the curve, eDegenerateGeometry for curves
// without extent; the failure rules "distAtParam", "projection" and "split"
// make their operations answer eFailed.
#include "host/Entity.h"
#include "host/LazyCache.h"

#include "ge/Point2d.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <vector>

namespace host {

namespace detail {
// Arc length of a curve's current shape: its parameter range cut into
// pieces bounds[i] .. bounds[i + 1], each smooth inside, with the length
// from the start to every bound. Built once per shape, so that a length or
// a parameter at a length costs a search and one piece's integral.
struct LengthTable {
    std::vector<double> bounds;
    std::vector<double> lengths; // from the start to bounds[i]
    // Pieces whose length one Gauss-Legendre rule already gave to full
    // accuracy: any part of them is measured by that rule alone.
    std::vector<unsigned char> smooth;
    bool linear = false; // length proportional to the parameter inside each piece
    double total() const { return lengths.empty() ? 0.0 : lengths.back(); }
    // The piece that holds the parameter t (the last one at the end).
    std::size_t pieceAt(double t) const;
    // The first piece whose end lies at or beyond the length d.
    std::size_t pieceAtLength(double d) const;
};
} // namespace detail

class Curve : public Entity {
    HOST_DECLARE_CLASS(Curve)
public:
    virtual bool isClosed() const = 0;
    virtual bool isPeriodic() const { return false; }
    virtual Status getStartParam(double& param) const = 0;
    virtual Status getEndParam(double& param) const = 0;
    Status getStartPoint(ge::Point3d& p) const;
    Status getEndPoint(ge::Point3d& p) const;
    virtual Status getPointAtParam(double param, ge::Point3d& p) const = 0;
    // First derivative with respect to the parameter.
    virtual Status getFirstDeriv(double param, ge::Vector3d& d) const = 0;
    // The parameter of the curve point nearest to p; eInvalidInput when p
    // lies farther than 1e-6 (relative to the curve's size) from the curve.
    virtual Status getParamAtPoint(const ge::Point3d& p, double& param) const;
    // Length from the start to the parameter.
    Status getDistAtParam(double param, double& dist) const;
    virtual Status getParamAtDist(double dist, double& param) const;
    // The curve seen orthogonally on the plane, as a new curve outside the
    // drawing (see each class). Fails for an invalid plane, a curve seen
    // edge-on, and under the failure rule "projection".
    Status getOrthoProjectedCurve(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const;
    // Pieces between the given parameters (sorted here; parameters outside
    // the curve or at its ends are ignored); a closed curve's last piece runs
    // across its seam to the first parameter. New curves outside the drawing.
    Status getSplitCurves(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const;

protected:
    Curve() = default;
    Curve(const Curve&) = default;
    // By the length table.
    virtual Status distAtParamImpl(double param, double& dist) const;
    virtual Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const;
    virtual Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const;
    // Parameter range checks shared by the subclasses.
    bool paramInRange(double param) const;

    // The length table of the current shape, built on first use.
    const detail::LengthTable& lengthTable() const;
    // Bounds of the pieces the table measures, ascending from the start to
    // the end parameter, the speed smooth inside each (default: 16 equal pieces).
    virtual void lengthPieces(std::vector<double>& bounds) const;
    // Length of the first derivative at t, without range or state checks.
    virtual double speedAt(double t) const;
    // Polylines give their segment lengths instead of integrals.
    virtual std::unique_ptr<detail::LengthTable> makeLengthTable() const;
    // Length from the start to t (within the range), by the table.
    double tableDistAt(double t) const;
    // Signed length from x to y, both in piece i of the table.
    double partialLength(const detail::LengthTable& table, std::size_t i, double x, double y) const;
    // Parameter at a length, by the table: a search for the piece, then
    // Newton steps kept inside it by bisection.
    Status tableParamAtDist(double dist, double& param) const;
    // Subclasses that keep more derived data call this too.
    void contentsChanged() override;

private:
    detail::LazyCache<detail::LengthTable> m_lengths;
};

class Line : public Curve {
    HOST_DECLARE_CLASS(Line)
    HOST_CLONEABLE(Line)
public:
    Line() = default;
    Line(const ge::Point3d& start, const ge::Point3d& end) : m_start(start), m_end(end) {}

    ge::Point3d startPoint() const { return m_start; }
    ge::Point3d endPoint() const { return m_end; }
    void setStartPoint(const ge::Point3d& p) { m_start = p; markModified(); }
    void setEndPoint(const ge::Point3d& p) { m_end = p; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double thickness() const { return m_thickness; }
    void setThickness(double t) { m_thickness = t; markModified(); }

    bool isClosed() const override { return false; }
    Status getStartParam(double& p) const override { p = 0.0; return eOk; }
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtPoint(const ge::Point3d& p, double& param) const override;
    Status getParamAtDist(double dist, double& param) const override;
    // Linear, with the plane through the start point with the line's normal
    // when that is perpendicular to it, else some plane that holds the line.
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    Status transformImpl(const ge::Matrix3d& m) override;
    // A line perpendicular to the plane answers eDegenerateGeometry.
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    ge::Point3d m_start, m_end;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_thickness = 0.0;
};

// Shared by circles and arcs: centre, radius and normal.
class Circle : public Curve {
    HOST_DECLARE_CLASS(Circle)
    HOST_CLONEABLE(Circle)
public:
    Circle() = default;
    Circle(const ge::Point3d& center, const ge::Vector3d& normal, double radius)
        : m_center(center), m_normal(normal), m_radius(radius) {}

    ge::Point3d center() const { return m_center; }
    void setCenter(const ge::Point3d& c) { m_center = c; markModified(); }
    double radius() const { return m_radius; }
    void setRadius(double r) { m_radius = r; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    // Keeps the world centre and the angle values.
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double thickness() const { return m_thickness; }
    void setThickness(double t) { m_thickness = t; markModified(); }

    bool isClosed() const override { return true; }
    bool isPeriodic() const override { return true; }
    Status getStartParam(double& p) const override { p = 0.0; return eOk; }
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtPoint(const ge::Point3d& p, double& param) const override;
    Status getParamAtDist(double dist, double& param) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    // Fails (eNotApplicable) under a non-uniform scale.
    Status transformImpl(const ge::Matrix3d& m) override;
    // Seen tilted: an ellipse; seen face-on: a circle; edge-on: eDegenerateGeometry.
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

    // Point at an angle of the object coordinate system.
    ge::Point3d pointAtAngle(double angle) const;

    ge::Point3d m_center;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_radius = 0.0;
    double m_thickness = 0.0;
};

class Arc : public Curve {
    HOST_DECLARE_CLASS(Arc)
    HOST_CLONEABLE(Arc)
public:
    Arc() = default;
    Arc(const ge::Point3d& center, double radius, double startAngle, double endAngle)
        : m_center(center), m_radius(radius), m_startAngle(startAngle), m_endAngle(endAngle) {}
    Arc(const ge::Point3d& center, const ge::Vector3d& normal, double radius, double startAngle, double endAngle)
        : m_center(center), m_normal(normal), m_radius(radius), m_startAngle(startAngle), m_endAngle(endAngle) {}

    ge::Point3d center() const { return m_center; }
    void setCenter(const ge::Point3d& c) { m_center = c; markModified(); }
    double radius() const { return m_radius; }
    void setRadius(double r) { m_radius = r; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    // Keeps the world centre and the angle values.
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double startAngle() const { return m_startAngle; }
    double endAngle() const { return m_endAngle; }
    void setStartAngle(double a) { m_startAngle = a; markModified(); }
    void setEndAngle(double a) { m_endAngle = a; markModified(); }
    double thickness() const { return m_thickness; }
    void setThickness(double t) { m_thickness = t; markModified(); }
    // End angle, raised by 2 pi when it is not above the start angle.
    double sweepEnd() const;

    // Closed only when start and end point meet (a zero or full sweep).
    bool isClosed() const override;
    Status getStartParam(double& p) const override { p = m_startAngle; return eOk; }
    Status getEndParam(double& p) const override { p = sweepEnd(); return eOk; }
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtPoint(const ge::Point3d& p, double& param) const override;
    Status getParamAtDist(double dist, double& param) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    Status transformImpl(const ge::Matrix3d& m) override;
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    ge::Point3d m_center;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_radius = 0.0;
    double m_startAngle = 0.0, m_endAngle = 0.0;
    double m_thickness = 0.0;
};

// Centre, major axis (a vector: direction and major radius), normal and the
// ratio of minor to major radius; point at parameter t:
// centre + cos t * major + sin t * minor, minor = ratio * (normal x major).
class Ellipse : public Curve {
    HOST_DECLARE_CLASS(Ellipse)
    HOST_CLONEABLE(Ellipse)
public:
    Ellipse() = default;
    Ellipse(const ge::Point3d& center, const ge::Vector3d& normal, const ge::Vector3d& majorAxis, double radiusRatio,
            double startParam = 0.0, double endParam = 6.283185307179586);

    ge::Point3d center() const { return m_center; }
    void setCenter(const ge::Point3d& c) { m_center = c; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    ge::Vector3d majorAxis() const { return m_major; }
    ge::Vector3d minorAxis() const;
    double radiusRatio() const { return m_ratio; }
    double majorRadius() const { return m_major.length(); }
    double minorRadius() const { return m_major.length() * m_ratio; }
    // Start and end by parameter (eccentric angle), as DXF stores them.
    double startParam() const { return m_startParam; }
    double endParam() const { return m_endParam; }
    // Start and end as angles from the major axis (the host's start and end angle).
    double startAngle() const;
    double endAngle() const;
    void set(const ge::Point3d& center, const ge::Vector3d& normal, const ge::Vector3d& majorAxis, double radiusRatio,
             double startParam, double endParam);
    // End parameter raised by 2 pi when it is not above the start.
    double sweepEnd() const;

    bool isClosed() const override;
    bool isPeriodic() const override { return isClosed(); }
    Status getStartParam(double& p) const override { p = m_startParam; return eOk; }
    Status getEndParam(double& p) const override { p = sweepEnd(); return eOk; }
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtPoint(const ge::Point3d& p, double& param) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status transformImpl(const ge::Matrix3d& m) override;
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    ge::Point3d m_center;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    ge::Vector3d m_major = ge::Vector3d::kXAxis;
    double m_ratio = 1.0;
    double m_startParam = 0.0, m_endParam = 6.283185307179586;
};

// NURBS curve: degree, control points, knots (count = control points +
// degree + 1), weights (empty or one per control point; rational when they
// differ from 1). The parameter range is knots[degree] .. knots[count -
// degree - 1]. Fit points and their end tangents are kept for the drawing
// file; only a spline read without usable control points takes its curve
// from them (setFitData).
class Spline : public Curve {
    HOST_DECLARE_CLASS(Spline)
    HOST_CLONEABLE(Spline)
public:
    Spline() = default;
    Spline(int degree, const std::vector<ge::Point3d>& controlPoints, const std::vector<double>& knots,
           const std::vector<double>& weights = {}, bool periodic = false);

    // The NURBS data; eFailed under the failure rule "splineData",
    // eDegenerateGeometry for a spline without geometry (isNull).
    Status getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                        std::vector<ge::Point3d>& controlPoints, std::vector<double>& knots,
                        std::vector<double>& weights, double& controlPtTol, double& knotTol) const;
    // Replaces the data; eInvalidInput (unchanged) when the counts do not fit.
    Status setNurbsData(int degree, bool periodic, const std::vector<ge::Point3d>& controlPoints,
                        const std::vector<double>& knots, const std::vector<double>& weights);
    int degree() const { return m_degree; }
    bool isRational() const;
    // No usable geometry: no control points or inconsistent counts.
    bool isNull() const;
    int numControlPoints() const { return static_cast<int>(m_ctrl.size()); }
    const std::vector<ge::Point3d>& controlPoints() const { return m_ctrl; }
    const std::vector<double>& knots() const { return m_knots; }
    const std::vector<double>& weights() const { return m_weights; }
    const std::vector<ge::Point3d>& fitPoints() const { return m_fit; }
    void setFitPoints(const std::vector<ge::Point3d>& fit) { m_fit = fit; markModified(); }
    // The fit data of a drawing's spline: its fit points and end tangents (a
    // zero vector: none given), kept as they are so that saving writes them
    // again. A spline that has no usable control points (isNull) takes its
    // curve from them, as the CAD host does: the cubic through the fit points
    // (ge/FitInterpolation.h). Fit data that makes no curve leaves it null.
    void setFitData(const std::vector<ge::Point3d>& fit, const ge::Vector3d& startTangent,
                    const ge::Vector3d& endTangent);
    ge::Vector3d fitStartTangent() const { return m_fitStart; }
    ge::Vector3d fitEndTangent() const { return m_fitEnd; }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    // The DXF spline flags as read (closed 1, periodic 2, rational 4, planar 8, linear 16).
    int dxfFlags() const { return m_flags; }
    void setDxfFlags(int f) { m_flags = f; }

    bool isClosed() const override;
    bool isPeriodic() const override { return m_periodic; }
    Status getStartParam(double& p) const override;
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    // Planarity of the control points: linear, planar or non-planar.
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    // Eight pieces per knot span.
    void lengthPieces(std::vector<double>& bounds) const override;
    double speedAt(double t) const override;
    void contentsChanged() override;
    Status transformImpl(const ge::Matrix3d& m) override;
    // Through its control points (exact for an orthogonal projection).
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    // By knot insertion; the pieces keep the parameters of the original.
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;
    // A spline cannot be exploded: eNotApplicable.

private:
    int m_degree = 3;
    bool m_periodic = false;
    int m_flags = 8;
    std::vector<ge::Point3d> m_ctrl;
    std::vector<double> m_knots;
    std::vector<double> m_weights;
    std::vector<ge::Point3d> m_fit;
    ge::Vector3d m_fitStart, m_fitEnd; // zero: not given
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    detail::LazyCache<bool> m_null; // isNull of the current data
    bool checkNull() const;
};

// Lightweight polyline: plane vertices in the object coordinate system of
// its normal at its elevation, a bulge per vertex (the tangent of a quarter
// of the arc's angle, positive counter-clockwise about the normal) and
// start and end widths (negative: the constant width). Explodes into lines and arcs.
class Polyline : public Curve {
    HOST_DECLARE_CLASS(Polyline)
    HOST_CLONEABLE(Polyline)
public:
    Polyline() = default;

    unsigned numVerts() const { return static_cast<unsigned>(m_verts.size()); }
    // Inserts at index (0..numVerts); eInvalidIndex beyond that.
    Status addVertexAt(unsigned index, const ge::Point2d& pt, double bulge = 0.0, double startWidth = -1.0,
                       double endWidth = -1.0);
    Status removeVertexAt(unsigned index);
    Status getPointAt(unsigned index, ge::Point2d& pt) const;
    // World point of a vertex.
    Status getPointAt(unsigned index, ge::Point3d& pt) const;
    Status getBulgeAt(unsigned index, double& bulge) const;
    Status setBulgeAt(unsigned index, double bulge);
    Status getWidthsAt(unsigned index, double& startWidth, double& endWidth) const;
    Status setWidthsAt(unsigned index, double startWidth, double endWidth);
    void setClosed(bool closed) { m_closed = closed; markModified(); }
    double constantWidth() const { return m_constantWidth; }
    void setConstantWidth(double w);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double elevation() const { return m_elevation; }
    void setElevation(double e) { m_elevation = e; markModified(); }
    bool hasBulges() const;
    unsigned numSegments() const;

    // The closed flag (a polyline whose ends meet is not closed unless flagged).
    bool isClosed() const override { return m_closed; }
    Status getStartParam(double& p) const override { p = 0.0; return eOk; }
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtPoint(const ge::Point3d& p, double& param) const override;
    Status getParamAtDist(double dist, double& param) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

    struct Vertex {
        ge::Point2d pt;
        double bulge = 0.0, startWidth = -1.0, endWidth = -1.0;
    };
    const std::vector<Vertex>& vertices() const { return m_verts; }

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    // Segment by segment, exactly.
    std::unique_ptr<detail::LengthTable> makeLengthTable() const override;
    Status explodeImpl(EntityList& pieces) const override;
    Status transformImpl(const ge::Matrix3d& m) override;
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    std::vector<Vertex> m_verts;
    bool m_closed = false;
    double m_constantWidth = 0.0;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_elevation = 0.0;
};

// 2-D polyline (POLYLINE with VERTEX records): vertices in the object
// coordinate system of its normal, with bulges and widths. Spline- and
// curve-fit polylines keep their frame vertices (flag 16), which take no part
// in the geometry. Parameter = index among the drawn vertices.
class Polyline2d : public Curve {
    HOST_DECLARE_CLASS(Polyline2d)
    HOST_CLONEABLE(Polyline2d)
public:
    struct Vertex {
        ge::Point3d position; // object coordinates; z is the elevation
        double bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
        int flags = 0;
    };
    Polyline2d() = default;

    void appendVertex(const Vertex& v) { m_verts.push_back(v); markModified(); }
    const std::vector<Vertex>& vertices() const { return m_verts; }
    void setClosed(bool c) { m_closed = c; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double elevation() const { return m_elevation; }
    void setElevation(double e) { m_elevation = e; markModified(); }
    int polyFlags() const { return m_flags; }
    void setPolyFlags(int f) { m_flags = f; markModified(); }
    double defaultStartWidth() const { return m_startWidth; }
    double defaultEndWidth() const { return m_endWidth; }
    void setDefaultWidths(double s, double e) { m_startWidth = s; m_endWidth = e; markModified(); }

    bool isClosed() const override { return m_closed; }
    Status getStartParam(double& p) const override { p = 0.0; return eOk; }
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getParamAtDist(double dist, double& param) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;
    // The same geometry as a lightweight polyline (drawn vertices only).
    std::unique_ptr<Polyline> toLightweight() const;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    void contentsChanged() override;
    Status explodeImpl(EntityList& pieces) const override;
    Status transformImpl(const ge::Matrix3d& m) override;
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    std::vector<Vertex> m_verts;
    bool m_closed = false;
    int m_flags = 0;
    double m_startWidth = 0.0, m_endWidth = 0.0;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_elevation = 0.0;
    // The lightweight equivalent that answers the curve queries, kept per shape.
    const Polyline& lightweight() const;
    detail::LazyCache<Polyline> m_lightweight;
};

// 3-D polyline: world vertices joined by straight segments; parameter = vertex index.
class Polyline3d : public Curve {
    HOST_DECLARE_CLASS(Polyline3d)
    HOST_CLONEABLE(Polyline3d)
public:
    Polyline3d() = default;
    explicit Polyline3d(const std::vector<ge::Point3d>& pts, bool closed = false) : m_pts(pts), m_closed(closed) {}

    void appendVertex(const ge::Point3d& p) { m_pts.push_back(p); markModified(); }
    const std::vector<ge::Point3d>& vertices() const { return m_pts; }
    void setClosed(bool c) { m_closed = c; markModified(); }

    bool isClosed() const override { return m_closed; }
    Status getStartParam(double& p) const override { p = 0.0; return eOk; }
    Status getEndParam(double& p) const override;
    Status getPointAtParam(double param, ge::Point3d& p) const override;
    Status getFirstDeriv(double param, ge::Vector3d& d) const override;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status distAtParamImpl(double param, double& dist) const override;
    std::unique_ptr<detail::LengthTable> makeLengthTable() const override;
    Status explodeImpl(EntityList& pieces) const override;
    Status transformImpl(const ge::Matrix3d& m) override;
    Status projectImpl(const ge::Plane& plane, std::unique_ptr<Curve>& projected) const override;
    Status splitImpl(const std::vector<double>& params, std::vector<std::unique_ptr<Curve>>& pieces) const override;

private:
    std::vector<ge::Point3d> m_pts;
    bool m_closed = false;
};

} // namespace host
