/*
 * Joins intersection records that lie close together and samples circles into numbered points.
 * Merging asks a point grid for each filled record's neighbours, unites their element sets in that
 * record and then undoes the grid's shift of the points. Sampling reduces a circle or arc to one
 * full circle, takes division parameters from it and evaluates them in ascending order.
 */
#include "engine/IntersectionMerge.h"

#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "pipeline/RunFlags.h"

#include <cmath>
#include <memory>

int mergeNearbyIntersections(IntersectionRecords& records)
{
    // Leaves before the grid exists, so no shift has to be undone here.
    if (records.size() < 2) return ResultOk;
    int status = ResultOk;
    try {
        BasicPointGrid<std::optional<ElementSet>> grid(records);
        if (grid.status() != ResultOk) {
            translateByGridOrigin(records);
            return ResultFailed;
        }
        BasicGridResult<std::optional<ElementSet>> found;
        for (IntersectionRecord& e : records) {
            // With records at 0, 0.8 and 1.6 fuzz, the first empties the second, which is then
            // skipped; the third finds that empty one and keeps just its own elements.
            if (e.payload.has_value()) {
                grid.queryPoint(e.point, m_ElementalFuzz, found);
                if (found.size() > 1) {
                    // Built whole before any record is emptied, so that a
                    // failure loses no element.
                    ElementSet merged;
                    for (IntersectionRecord* r : found)
                        if (r->payload) merged.insert(r->payload->begin(), r->payload->end());
                    // This empties e as well, so the merged set can be assigned only afterwards.
                    for (IntersectionRecord* r : found) r->payload.reset();
                    e.payload = std::move(merged);
                }
            }
            throwIfAborted();
        }
    } catch (int) {
        // The caller's points go back to its frame on every path.
        translateByGridOrigin(records);
        throw;
    } catch (...) {
        status = ResultFailed;
    }
    translateByGridOrigin(records);
    return status;
}

int sampleCirclePoints(const CVlcElement& element, TmpPointMap& samples)
{
    const CVlcElement* circle = nullptr;
    // Owns the circle made for an arc, which must outlive the pointer used below.
    std::unique_ptr<CVlcElement> temporary;
    if (element.m_Type == ElementType::Circle) {
        circle = &element;
    } else if (element.m_Type == ElementType::Arc) {
        const auto* arc = dynamic_cast<const ge::CircArc2d*>(element.m_Curve.get());
        if (!arc) return ResultOk;
        temporary = std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(arc->center(), arc->radius()),
                                                  ElementType::Circle);
        circle = temporary.get();
    } else {
        return ResultOk;
    }
    if (!circle->m_Curve || circle->m_Invalid) return ResultOk;
    // For a length of 12, a step of 5 becomes 4 because 15 exceeds 12, while a step of 4 stays.
    double step = m_DivPolygonLength;
    // A step that is not usable would give a single sample: a third of the
    // circle keeps the three samples every circle must give.
    if (!(std::isfinite(step) && step > 0.0) || 3.0 * step > circle->m_Length) step = circle->m_Length / 3.0;
    std::set<double> params;
    computeDivisionParams(*circle, step, params);
    std::int32_t number = 0;
    for (double p : params) {
        const ge::Point2d q = pointAtParam(*circle, p);
        // The number advances even when the map already holds it and refuses the point.
        samples.emplace(number++, ge::Point3d(q.x, q.y, 0.0));
    }
    return ResultOk;
}
