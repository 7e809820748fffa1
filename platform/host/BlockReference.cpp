/*
 * Places the contents of a block in the world, takes a reference apart into separate entities, and
 * folds a further transform back into the reference's own fields. Exploding clones each entity of
 * the block record and passes it with the block transform to a recursive mover, which collects the
 * results. Adding them to the drawing is a separate step that follows only when the explode
 * succeeds.
 */
#include "host/BlockReference.h"

#include "host/CurveGeom.h"
#include "host/Curves.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

#include "ge/Matrix3d.h"

#include <cmath>

namespace host {

// MInsertBlock names BlockReference as its parent, so BlockReference::cast accepts an array insert
// as well.
HOST_DEFINE_CLASS(BlockReference, L"AcDbBlockReference", Entity)
HOST_DEFINE_CLASS(MInsertBlock, L"AcDbMInsertBlock", BlockReference)

ge::Point3d BlockReference::blockBasePoint() const
{
    if (Database* db = m_block.database())
        if (const auto* btr = BlockTableRecord::cast(db->objectAt(m_block))) return btr->origin();
    return ge::Point3d::kOrigin;
}

ge::Matrix3d BlockReference::blockTransform() const
{
    // Each factor is multiplied on the right, so the last one acts on a point first. With base (1,
    // 0, 0), position (10, 0, 0), scale 2 and no rotation, block point (3, 0, 0) becomes 2, then
    // 4, then 14 along X; the base point itself lands on the position.
    const ge::Point3d base = blockBasePoint();
    ge::Matrix3d m = ge::Matrix3d::translation(m_position.asVector());
    m *= detail::ocsAxes(m_normal).ocsToWorld();
    m *= ge::Matrix3d::rotation(m_rotation, ge::Vector3d::kZAxis);
    m *= ge::Matrix3d::scaling(m_scale);
    m *= ge::Matrix3d::translation(-base.asVector());
    return m;
}

namespace {

// Moves a piece of an explode; what the matrix cannot carry as it is
// (circles and arcs under non-uniform scale, bulged polylines, nested
// references) is turned into what it can, or taken apart further.
class PieceMover : public Entity {
public:
    // Takes ownership of the piece and tries three ways in turn: transform it as it is, transform
    // an equivalent ellipse, or explode it and move the parts.
    static void move(std::unique_ptr<Entity> e, const ge::Matrix3d& m, EntityList& out, int depth)
    {
        if (depth > 64) return; // a block that contains itself
        if (transformUnchecked(*e, m) == eOk) {
            out.push_back(std::move(e));
            return;
        }
        std::unique_ptr<Entity> replacement;
        if (auto* c = Circle::cast(e.get())) {
            const ge::ArbitraryAxes a = detail::ocsAxes(c->normal());
            replacement = std::make_unique<Ellipse>(c->center(), c->normal(), a.xAxis * c->radius(), 1.0, 0.0,
                                                    detail::kTwoPi);
        } else if (auto* arc = Arc::cast(e.get())) {
            const ge::ArbitraryAxes a = detail::ocsAxes(arc->normal());
            // With ratio 1 and the major axis along the object X axis, ellipse parameters equal
            // arc angles, so the arc's range carries over unchanged.
            replacement = std::make_unique<Ellipse>(arc->center(), arc->normal(), a.xAxis * arc->radius(), 1.0,
                                                    arc->startAngle(), arc->sweepEnd());
        }
        if (replacement) {
            copyCommon(*e, *replacement);
            if (transformUnchecked(*replacement, m) == eOk) out.push_back(std::move(replacement));
            return;
        }
        EntityList parts;
        // Parts of a nested reference already carry that reference's own block transform, so only
        // m is still to be applied.
        if (e->explode(parts) == eOk)
            for (auto& p : parts) move(std::move(p), m, out, depth + 1);
    }

private:
    static void copyCommon(const Entity& from, Entity& to)
    {
        to.setColor(from.color());
        to.setLayer(from.layerId());
        to.setVisibility(from.visibility());
        to.setLinetype(from.linetype());
    }
};

} // namespace

Status BlockReference::explodeImpl(EntityList& pieces) const
{
    Database* db = m_block.database();
    const auto* btr = db ? BlockTableRecord::cast(db->objectAt(m_block)) : nullptr;
    if (!btr) return eInvalidInput;
    const ge::Matrix3d m = blockTransform();
    for (ObjectId id : btr->entityIds(true)) {
        const auto* e = Entity::cast(db->objectAt(id));
        if (!e) continue;
        // The clone is what gets moved; the block's own entity stays unchanged for other
        // references to the same block.
        PieceMover::move(e->clone(), m, pieces, 0);
    }
    return eOk;
}

Status BlockReference::explodeToOwnerSpace() const
{
    if (shouldFail(op::kExplode)) return eFailed;
    Database* db = database();
    if (!db) return eNotInDatabase;
    auto* owner = BlockTableRecord::cast(db->objectAt(ownerId()));
    if (!owner) return eNotInDatabase;
    EntityList pieces;
    // All pieces are gathered before the owner is touched, so a failed explode adds nothing to it.
    const Status s = explodeImpl(pieces);
    if (s != eOk) return s;
    for (auto& p : pieces) {
        const ObjectId id = db->addObject(std::move(p), owner->objectId());
        owner->appendEntityId(id);
    }
    owner->setModified(true);
    return eOk;
}

Status BlockReference::transformImpl(const ge::Matrix3d& m)
{
    // New linear part L = M * ocs * rot * scale; it must factor again as
    // ocs' * rot' * diagonal scale: its columns perpendicular.
    const ge::ArbitraryAxes a = detail::ocsAxes(m_normal);
    const double c = std::cos(m_rotation), s = std::sin(m_rotation);
    const ge::Vector3d bx = a.xAxis * c + a.yAxis * s, by = a.yAxis * c - a.xAxis * s;
    const ge::Vector3d cx = detail::applyLinear(m, bx * m_scale.sx);
    const ge::Vector3d cy = detail::applyLinear(m, by * m_scale.sy);
    const ge::Vector3d cz = detail::applyLinear(m, a.zAxis * m_scale.sz);
    const double lx = cx.length(), ly = cy.length(), lz = cz.length();
    // Rejects a collapsed axis, and NaN lengths too because the comparisons are negated. Both
    // refusals return before a field is changed.
    if (!(lx > 0) || !(ly > 0) || !(lz > 0)) return eNotApplicable;
    const double tol = 1e-10;
    // The tolerance is relative to the lengths, so it bounds the cosine between columns. Scaling X
    // by 2 passes at rotation 0, but at 45 degrees the columns (1.41, 0.71) and (-1.41, 0.71) are
    // skewed and are refused.
    if (std::fabs(cx.dotProduct(cy)) > tol * lx * ly || std::fabs(cx.dotProduct(cz)) > tol * lx * lz ||
        std::fabs(cy.dotProduct(cz)) > tol * ly * lz)
        return eNotApplicable;
    const ge::Vector3d n = cz / lz;
    const ge::Vector3d ux = cx / lx, uy = cy / ly;
    // X and Z scales come out positive, and Y alone carries a mirror. Mirroring x to -x on an
    // unrotated unit reference gives rotation pi and scale (1, -1, 1).
    double sy = ly;
    if (n.crossProduct(ux).dotProduct(uy) < 0) sy = -ly;
    // Keep the sign convention of the factors that were given where it fits.
    m_position = detail::applyPoint(m, m_position);
    m_normal = n;
    // The angle must be measured against the new normal, whose object axes can differ from the old
    // ones.
    m_rotation = detail::ocsAngle(n, ux);
    m_scale = ge::Scale3d(lx, sy, lz);
    return eOk;
}

void MInsertBlock::setArray(int columns, int rows, double columnSpacing, double rowSpacing)
{
    m_columns = columns;
    m_rows = rows;
    m_colSpacing = columnSpacing;
    m_rowSpacing = rowSpacing;
    markModified();
}

} // namespace host
