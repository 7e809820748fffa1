/*
 * Setters check their argument first, store it and then call markModified(), so a refused value
 * leaves the entity as it was. explode() and transformBy() are fixed outer steps: they consult the
 * failure rules, then hand the work to the virtual explodeImpl() and transformImpl(), which answer
 * eNotApplicable unless a derived class overrides them.
 */
#include "host/Entity.h"

#include "host/Failures.h"
#include "host/SymbolTables.h"

#include "ge/Matrix3d.h"
#include "ge/Plane.h"

#include <cmath>

namespace host {

HOST_DEFINE_CLASS(Entity, L"AcDbEntity", DbObject)

Status Entity::setColor(const Color& color, bool /*doSubents*/)
{
    m_color = color;
    markModified();
    return eOk;
}

Status Entity::setColorIndex(std::int16_t index)
{
    // Both ends are accepted: 0 and 256 pass, while -1 and 257 are refused before the colour is
    // touched.
    if (index < 0 || index > 256) return eInvalidInput;
    m_color.setColorIndex(index);
    markModified();
    return eOk;
}

std::wstring Entity::layer() const
{
    if (Database* db = m_layer.database())
        if (const auto* rec = LayerTableRecord::cast(db->objectAt(m_layer))) return rec->getName();
    return L"0";
}

Status Entity::setLayer(ObjectId layerId)
{
    if (layerId.isNull()) return eNullObjectId;
    if (!LayerTableRecord::cast(layerId.database()->objectAt(layerId))) return eNotThatKindOfClass;
    m_layer = layerId;
    markModified();
    return eOk;
}

Status Entity::setLayer(const std::wstring& name)
{
    Database* db = database();
    if (!db) db = m_layer.database();
    if (!db) db = workingDatabase();
    if (!db) return eNotInDatabase;
    const auto* table = LayerTable::cast(db->objectAt(db->layerTableId()));
    if (!table) return eKeyNotFound;
    ObjectId id;
    const Status s = table->getAt(name, id);
    if (s != eOk) return s;
    m_layer = id;
    markModified();
    return eOk;
}

Status Entity::setVisibility(Visibility v)
{
    m_visibility = v;
    markModified();
    return eOk;
}

ObjectId Entity::blockId() const
{
    Database* db = database();
    if (!db) return ObjectId();
    // An owner that is not a block table record gives a null id, not the owner's id.
    return BlockTableRecord::cast(db->objectAt(ownerId())) ? ownerId() : ObjectId();
}

void Entity::setDatabaseDefaults(Database* db)
{
    if (!db) db = workingDatabase();
    if (!db) return;
    m_layer = db->clayer();
    m_color = db->cecolor();
    markModified();
}

Status Entity::explode(EntityList& pieces) const
{
    if (shouldFail(op::kExplode)) return eFailed;
    // Pieces gather in a local list, so an explodeImpl() that fails after making some leaves the
    // caller's list untouched.
    EntityList made;
    const Status s = explodeImpl(made);
    if (s != eOk) return s;
    for (auto& p : made) pieces.push_back(std::move(p));
    return eOk;
}

Status Entity::explodeImpl(EntityList&) const { return eNotApplicable; }

Status Entity::transformBy(const ge::Matrix3d& m)
{
    if (shouldFail(op::kTransform)) return eFailed;
    // Tests the 12 entries of the top three rows, so a NaN or infinity is refused before
    // transformImpl() runs.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.entry(r, c))) return eInvalidInput;
    if (!isWriteEnabled()) return eNotOpenForWrite;
    const Status s = transformImpl(m);
    contentsChanged(); // also after a refusal that got half way
    if (s == eOk) markModified();
    return s;
}

Status Entity::transformImpl(const ge::Matrix3d&) { return eNotApplicable; }

Status Entity::getPlane(ge::Plane&, Planarity&) const { return eNotApplicable; }

void Entity::recordGraphicsModified(bool) { ++m_graphicsModified; }

// The modification counter is not copied, and the piece is not marked modified here.
void Entity::copyCommonTo(Entity& piece) const
{
    piece.m_color = m_color;
    piece.m_layer = m_layer;
    piece.m_visibility = m_visibility;
    piece.m_linetype = m_linetype;
    piece.m_paperSpace = m_paperSpace;
}

} // namespace host
