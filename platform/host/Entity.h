#pragma once
// Base of every drawing entity: colour, layer, visibility, owner block,
// explode, clone, transform, plane and planarity.
#include "host/Color.h"
#include "host/Database.h"
#include "host/DbObject.h"
#include "host/Status.h"

#include <memory>
#include <string>
#include <vector>

namespace ge {
class Matrix3d;
class Plane;
} // namespace ge

namespace host {

enum class Visibility : int { kVisible = 0, kInvisible = 1 };

// The host's planarity answer: a straight curve is linear (and gets some
// plane that holds it), a curve in one plane is planar.
enum class Planarity : int { kNonPlanar = 0, kPlanar = 1, kLinear = 2 };

class Entity;
using EntityList = std::vector<std::unique_ptr<Entity>>;

class Entity : public DbObject {
    HOST_DECLARE_CLASS(Entity)
public:
    Color color() const { return m_color; }
    std::int16_t colorIndex() const { return m_color.colorIndex(); }
    // doSubents: also the hatch's or block's own parts (nothing else to colour here).
    Status setColor(const Color& color, bool doSubents = true);
    Status setColorIndex(std::int16_t index);

    ObjectId layerId() const { return m_layer; }
    // The layer's name ("0" when the layer is null or cannot be read).
    std::wstring layer() const;
    Status setLayer(ObjectId layerId);
    // By name, in the entity's database (or, for an entity outside a
    // database, the database of its current layer or the working database);
    // eKeyNotFound when no such layer exists.
    Status setLayer(const std::wstring& name);

    Visibility visibility() const { return m_visibility; }
    Status setVisibility(Visibility v);
    // DXF paper-space flag (67).
    bool isPaperSpace() const { return m_paperSpace; }
    void setPaperSpace(bool v) { m_paperSpace = v; markModified(); }
    const std::wstring& linetype() const { return m_linetype.empty() ? byLayer() : m_linetype; }
    void setLinetype(const std::wstring& lt) { m_linetype = lt; markModified(); }

    // The block record that owns the entity; null outside the drawing.
    ObjectId blockId() const;

    // Current layer and colour of db (the working database when null); a
    // null db and no working database leave the entity unchanged.
    void setDatabaseDefaults(Database* db = nullptr);

    // Pieces that together draw the entity, each a new entity outside the
    // drawing with the entity's colour, layer and visibility (appended to
    // pieces). eNotApplicable (2) when the entity cannot be exploded;
    // eFailed under the failure rule "explode". On failure nothing is appended.
    Status explode(EntityList& pieces) const;
    // Moves the entity; fails (unchanged) under the rule "transform", for a
    // non-finite matrix, and for classes that cannot take the matrix (a
    // circle or arc under non-uniform scale: eNotApplicable). A resident
    // entity must be write-enabled.
    Status transformBy(const ge::Matrix3d& m);
    // The plane of the entity and its planarity. eNotApplicable for classes
    // without one (the plane is then left as it was).
    virtual Status getPlane(ge::Plane& plane, Planarity& planarity) const;

    std::unique_ptr<Entity> clone() const { return std::unique_ptr<Entity>(static_cast<Entity*>(cloneImpl())); }

    // Tells the host the entity's graphics changed (counted for tests).
    void recordGraphicsModified(bool setModified = true);
    int graphicsModifiedCount() const { return m_graphicsModified; }

protected:
    Entity() = default;
    Entity(const Entity&) = default;
    virtual Status explodeImpl(EntityList& pieces) const;
    virtual Status transformImpl(const ge::Matrix3d& m);
    // Moves another entity without the checks of transformBy (for explode).
    static Status transformUnchecked(Entity& e, const ge::Matrix3d& m)
    {
        const Status s = e.transformImpl(m);
        e.contentsChanged();
        return s;
    }
    // Gives a piece the entity's common properties.
    void copyCommonTo(Entity& piece) const;

private:
    static const std::wstring& byLayer()
    {
        static const std::wstring name = L"ByLayer";
        return name;
    }
    Color m_color;
    ObjectId m_layer;
    Visibility m_visibility = Visibility::kVisible;
    bool m_paperSpace = false;
    // Empty for ByLayer, the default: the name would cost an allocation in each of a drawing's millions of entities.
    std::wstring m_linetype;
    int m_graphicsModified = 0;
};

} // namespace host
