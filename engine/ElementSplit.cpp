#include "engine/ElementSplit.h"

#include "engine/EngineMessages.h"
#include "engine/SourceCurve.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "host/Curves.h"
#include "pipeline/RunFlags.h"

namespace {

void appendFromPoints(ElementList& pieces, std::vector<ge::Point2d> points)
{
    pieces.push_back(std::make_unique<CVlcElement>(points));
}

int splitLine(const CVlcElement& e, ParamList& params, ElementList& pieces)
{
    const ge::Interval iv = getInterval(e);
    // The bounds join the cuts so that the thinning, which spares the first and last parameter,
    // keeps the line's own ends.
    params.push_front(iv.lowerBound());
    params.push_back(iv.upperBound());
    thinParamsByGap(e.m_Curve.get(), params, e.m_ParamTolerance);
    if (params.size() < 2) return ResultFailed;
    // Neighbouring parameters bound one piece each: {0, 4, 10} gives 0 to 4 and 4 to 10.
    for (auto t1 = params.begin(), t2 = std::next(t1); t2 != params.end(); ++t1, ++t2)
        appendFromPoints(pieces, {pointAtParam(e, *t1), pointAtParam(e, *t2)});
    return ResultOk;
}

int splitCircle(const CVlcElement& e, ParamList& params, ElementList& pieces)
{
    // No bounds are added here: a circle has no ends, so its cuts form a ring and n of them give n
    // pieces.
    thinParamsByLength(e.m_Curve.get(), params, m_SubFuzz);
    if (params.size() < 2) return ResultFailed;
    if (e.m_Curve->kind() != ge::CurveKind::CircArc) return ResultFailed;
    const ge::Point2d centre = static_cast<const ge::CircArc2d&>(*e.m_Curve).center();
    const ge::Interval iv = getInterval(e);
    const double lower = iv.lowerBound();
    const double upper = iv.upperBound();
    auto makePiece = [&](double t1, double t2) {
        const ge::Point2d p1 = pointAtParam(e, t1);
        const ge::Point2d p2 = pointAtParam(e, t2);
        // A piece that rises no more than m_SubFuzz above its chord is made from its two ends
        // alone; otherwise a middle point goes along to fix the curve.
        if (getArcHeight(p1, p2, centre) <= m_SubFuzz) {
            appendFromPoints(pieces, {p1, p2});
            return;
        }
        double tm = (t1 + t2) * 0.5;
        // On a circle from 0 to 360, a piece from 300 to 100 covers 60 + 100 = 160, so its middle
        // is 300 + 80 = 380, which wraps to 20. The plain average of 200 would lie on the opposite
        // side.
        if (t2 <= t1) {
            // The piece across the seam: halfway along the circle from t1 to t2.
            tm = t1 + ((upper - t1) + (t2 - lower)) * 0.5;
            if (tm > upper) tm -= upper - lower;
        }
        appendFromPoints(pieces, {p1, pointAtParam(e, tm), p2});
    };
    for (auto t1 = params.begin(), t2 = std::next(t1); t2 != params.end(); ++t1, ++t2) makePiece(*t1, *t2);
    // Closes the ring from the last cut over the seam to the first; t2 is below t1 here, which
    // makePiece takes as the sign of the seam.
    makePiece(params.back(), params.front());
    return ResultOk;
}

int splitCurvePieces(const CVlcElement& e, ParamList& params, ElementList& pieces)
{
    const ge::Interval iv = getInterval(e);
    // Adding the bounds lets the thinning remove cuts too close to an end. On [0, 10] with
    // tolerance 0.01, the cuts 0.005 and 4 become {0, 4, 10}, and taking the ends off again leaves
    // 4.
    params.push_front(iv.lowerBound());
    params.push_back(iv.upperBound());
    thinParamsByGap(e.m_Curve.get(), params, e.m_ParamTolerance);
    // Parameters within the tolerance of an end went with the thinning; the
    // ends themselves are no cuts.
    if (!params.empty()) params.pop_front();
    if (!params.empty()) params.pop_back();
    if (params.empty()) return ResultFailed;

    if (e.m_Source) {
        DrawingCurveList curves;
        if (splitSourceCurve(getSourceCurve(e), params, curves) != ResultOk) return ResultFailed;
        SourceCurveList holders;
        ElementList made;
        // curves owns the drawing curves until this block ends; holders only lends their pointers
        // to the element constructor.
        for (std::unique_ptr<host::Curve>& curve : curves) {
            holders.push_back(curve.get());
            auto piece = std::make_unique<CVlcElement>(std::prev(holders.end()));
            // The piece's drawing curve is destroyed below: no link survives.
            piece->m_Source.reset();
            // A piece that could not be converted has nothing to offer (its
            // warning was shown).
            if (hasGeometry(*piece)) made.push_back(std::move(piece));
        }
        // Without any usable piece the element must stay whole.
        if (made.empty()) return ResultFailed;
        // Pieces were gathered in made first, so a failure above leaves the caller's list as it
        // was.
        pieces.splice(pieces.end(), made);
        return ResultOk;
    }

    PlaneCurveList curves;
    if (splitPlaneCurve(*e.m_Curve, params, curves) != ResultOk) return ResultFailed;
    for (std::unique_ptr<ge::Curve2d>& curve : curves)
        pieces.push_back(std::make_unique<CVlcElement>(std::move(curve), e.m_Type));
    return ResultOk;
}

} // namespace

int splitAtSplitParams(CVlcElement& e, ElementList& pieces)
{
    if (e.m_SplitParams.empty()) return ResultFailed;
    // A copy, since the stored parameters are emptied next and splitElement changes the list it is
    // given.
    ParamList params(e.m_SplitParams.begin(), e.m_SplitParams.end());
    e.m_SplitParams.clear();
    if (!e.m_Curve) return ResultFailed;
    return splitElement(e, params, pieces);
}

int splitElement(const CVlcElement& e, ParamList& params, ElementList& pieces)
{
    if (params.empty()) return ResultFailed;
    // One cut merely opens a closed curve without dividing it; two are needed for two pieces.
    if (params.size() < 2 && isElementClosed(e)) return ResultFailed;
    if (!e.m_Curve) return ResultFailed;
    switch (e.m_Type) {
    case ElementType::Line:
        return splitLine(e, params, pieces);
    case ElementType::Circle:
        return splitCircle(e, params, pieces);
    case ElementType::Arc:
    case ElementType::Spline:
    case ElementType::Ellipse:
        return splitCurvePieces(e, params, pieces);
    case ElementType::Point:
        break;
    }
    return ResultFailed;
}

host::DbObject* getSourceCurve(const CVlcElement& e)
{
    return sourceObject(e);
}

int splitSourceCurve(host::DbObject* object, ParamList& params, DrawingCurveList& curves)
{
    if (params.empty()) return ResultFailed;
    const host::Curve* curve = host::Curve::cast(object);
    if (!curve) return ResultFailed;
    double startParam = 0.0, endParam = 0.0;
    curve->getStartParam(startParam);
    curve->getEndParam(endParam);
    if (params.front() == startParam) params.pop_front();
    if (!params.empty() && params.back() == endParam) params.pop_back();
    if (params.empty()) return ResultFailed;
    // A closed curve is cut at its seam too, as a plane curve's pieces end
    // there: the host would join the last piece to the first across the
    // seam, and a crossing that lies on the seam would be lost inside it.
    if (curve->isClosed()) params.push_front(startParam);

    std::lock_guard<std::mutex> guard(m_EvaluationLock);
    std::vector<std::unique_ptr<host::Curve>> split;
    if (curve->getSplitCurves(std::vector<double>(params.begin(), params.end()), split) != host::eOk) {
        engineDebugOutput("\n*** Error: non-splittable object! ***");
        return ResultFailed;
    }
    for (std::unique_ptr<host::Curve>& piece : split) curves.push_back(std::move(piece));
    return ResultOk;
}

int splitPlaneCurve(const ge::Curve2d& curve, ParamList& params, PlaneCurveList& curves)
{
    if (params.empty()) return ResultFailed;
    const ge::Interval bounds = curve.getInterval();
    if (params.front() == bounds.lowerBound()) params.pop_front();
    if (params.empty()) return ResultFailed;
    if (params.back() == bounds.upperBound()) params.pop_back();
    if (params.empty()) return ResultFailed;

    PlaneCurveList local;
    std::unique_ptr<ge::Curve2d> rest; // the piece after the last cut; null while that is curve itself
    // Each cut is applied to what the previous one left over. Cuts 3 and 7 on [0, 10] give [0, 3]
    // with rest [3, 10], then [3, 7] with rest [7, 10]. This relies on ascending cuts and on
    // pieces keeping the parameter values of the whole curve.
    for (double t : params) {
        const ge::Curve2d& current = rest ? *rest : curve;
        if (!current.getInterval().contains(t)) continue;
        std::unique_ptr<ge::Curve2d> before, after;
        current.getSplitCurves(t, before, after);
        if (!before) continue;
        if (!after) {
            // Keeping the piece before would overlap the next one and lose
            // the rest of the curve: skip this cut instead.
            engineWarning(L"Error 33-458");
            continue;
        }
        local.push_back(std::move(before));
        // Frees the previous rest, to which current may refer, so current must not be used after
        // this line.
        rest = std::move(after);
    }
    // The stretch behind the last cut is the final piece. Without a successful cut rest is null
    // and local stays empty, which is reported as failure.
    if (rest) local.push_back(std::move(rest));
    if (local.empty()) return ResultFailed;
    for (std::unique_ptr<ge::Curve2d>& piece : local) curves.push_back(std::move(piece));
    return ResultOk;
}
