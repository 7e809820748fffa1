#include "ge/FitInterpolation.h"

#include "ge/detail/OcctOps.h"

#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ge {

namespace {

bool finite(const Point3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
double length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The unit tangent at an end whose chords run first, second (from the end
// inwards, pointing along the curve). The five-point (Akima) estimate with
// the chords extended past the end as straight continuations weighs the two
// neighbouring chords equally, which comes down to the tangent of the
// parabola through the three end points: 1.5 first - 0.5 second. Where that
// vanishes (the curve turns straight back) the end chord is taken.
Vector3d estimatedTangent(const Vector3d& first, const Vector3d* second)
{
    Vector3d t = first;
    if (second) {
        t = Vector3d(1.5 * first.x - 0.5 * second->x, 1.5 * first.y - 0.5 * second->y,
                     1.5 * first.z - 0.5 * second->z);
        if (!(length(t) > 1e-12 * length(first))) t = first;
    }
    return t / length(t);
}

} // namespace

Status interpolateFitPoints(const std::vector<Point3d>& fitPoints, const Vector3d& startTangent,
                            const Vector3d& endTangent, FitCurve& curve)
{
    if (!finite(startTangent) || !finite(endTangent)) return Status::Failed;
    double extent = 1.0;
    for (const Point3d& p : fitPoints) {
        if (!finite(p)) return Status::Failed;
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    const double same = 1e-10 * extent;
    std::vector<Point3d> points;
    for (const Point3d& p : fitPoints)
        if (points.empty() || points.back().distanceTo(p) > same) points.push_back(p);
    const std::size_t n = points.size();
    if (n < 2) return Status::Failed;

    // Tangents of unit length: on chord-length parameters the curve then
    // leaves its ends at about the speed it has between the points.
    const Vector3d startChord = points[1] - points[0];
    const Vector3d secondChord = n > 2 ? points[2] - points[1] : Vector3d();
    const Vector3d endChord = points[n - 1] - points[n - 2];
    const Vector3d beforeEndChord = n > 2 ? points[n - 2] - points[n - 3] : Vector3d();
    const double startGiven = length(startTangent), endGiven = length(endTangent);
    const Vector3d t0 = startGiven > 0.0 ? startTangent / startGiven
                                         : estimatedTangent(startChord, n > 2 ? &secondChord : nullptr);
    Vector3d t1 = endGiven > 0.0 ? endTangent / endGiven : Vector3d();
    if (!(endGiven > 0.0)) {
        // Estimated from the end inwards, then turned to point along the curve.
        const Vector3d backChord = -endChord;
        const Vector3d backSecond = -beforeEndChord;
        t1 = -estimatedTangent(backChord, n > 2 ? &backSecond : nullptr);
    }

    try {
        detail::libraryCall();
        Handle(TColgp_HArray1OfPnt) poles = new TColgp_HArray1OfPnt(1, static_cast<int>(n));
        Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, static_cast<int>(n));
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) s += points[i].distanceTo(points[i - 1]);
            poles->SetValue(static_cast<int>(i) + 1, gp_Pnt(points[i].x, points[i].y, points[i].z));
            params->SetValue(static_cast<int>(i) + 1, s);
        }
        GeomAPI_Interpolate interpolate(poles, params, Standard_False, same / 2);
        interpolate.Load(gp_Vec(t0.x, t0.y, t0.z), gp_Vec(t1.x, t1.y, t1.z), Standard_False);
        interpolate.Perform();
        if (!interpolate.IsDone()) return Status::Failed;
        const Handle(Geom_BSplineCurve) c = interpolate.Curve();
        if (c.IsNull() || c->IsRational() || c->IsPeriodic()) return Status::Failed;
        FitCurve result;
        result.degree = c->Degree();
        TColStd_Array1OfReal flat(1, c->NbPoles() + c->Degree() + 1);
        c->KnotSequence(flat);
        for (int i = flat.Lower(); i <= flat.Upper(); ++i) result.knots.push_back(flat(i));
        for (int i = 1; i <= c->NbPoles(); ++i) {
            const gp_Pnt& p = c->Pole(i);
            result.controlPoints.emplace_back(p.X(), p.Y(), p.Z());
        }
        for (const Point3d& p : result.controlPoints)
            if (!finite(p)) return Status::Failed;
        curve = std::move(result);
        return Status::Ok;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    return Status::Failed;
}

} // namespace ge
