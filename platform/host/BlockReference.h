#pragma once
// Block references (INSERT): a block record placed at a world position with
// scale factors, a rotation about the normal and the normal's object
// coordinate system. The block transform takes block coordinates (relative
// to the block's base point) to world coordinates:
//   translate(position) * ocsToWorld(normal) * rotate(rotation) * scale * translate(-base point).
#include "host/Entity.h"

#include "ge/Point3d.h"
#include "ge/Scale3d.h"
#include "ge/Vector3d.h"

namespace ge { class Matrix3d; }

namespace host {

class BlockReference : public Entity {
    HOST_DECLARE_CLASS(BlockReference)
    HOST_CLONEABLE(BlockReference)
public:
    BlockReference() = default;
    BlockReference(const ge::Point3d& position, ObjectId blockRecord) : m_position(position), m_block(blockRecord) {}

    ObjectId blockTableRecord() const { return m_block; }
    void setBlockTableRecord(ObjectId id) { m_block = id; markModified(); }
    ge::Point3d position() const { return m_position; }
    void setPosition(const ge::Point3d& p) { m_position = p; markModified(); }
    ge::Scale3d scaleFactors() const { return m_scale; }
    void setScaleFactors(const ge::Scale3d& s) { m_scale = s; markModified(); }
    double rotation() const { return m_rotation; }
    void setRotation(double r) { m_rotation = r; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    // The base point of the block (origin of the block record; the origin when it cannot be read).
    ge::Point3d blockBasePoint() const;
    ge::Matrix3d blockTransform() const;

    // Adds the exploded entities to the block record that owns the
    // reference (which need not be open). Fails like explode, and with
    // eNotInDatabase for a reference outside the drawing.
    Status explodeToOwnerSpace() const;

protected:
    // The block's entities (erased ones skipped), cloned and moved by the
    // block transform; under non-uniform scale circles, arcs and bulged
    // polylines come out as ellipses and lines. Nested references that the
    // transform cannot carry are exploded in turn.
    Status explodeImpl(EntityList& pieces) const override;
    // Carries position, normal, rotation and scale; fails (eNotApplicable)
    // for a matrix that leaves no rotation-and-scale form.
    Status transformImpl(const ge::Matrix3d& m) override;

    ge::Point3d m_position;
    ObjectId m_block;
    ge::Scale3d m_scale;
    double m_rotation = 0.0;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
};

// A block reference with column and row arrays (INSERT with 70/71 counts):
// an entity class of its own; it is not taken apart (explode answers eNotApplicable).
class MInsertBlock : public BlockReference {
    HOST_DECLARE_CLASS(MInsertBlock)
    HOST_CLONEABLE(MInsertBlock)
public:
    MInsertBlock() = default;
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    double columnSpacing() const { return m_colSpacing; }
    double rowSpacing() const { return m_rowSpacing; }
    void setArray(int columns, int rows, double columnSpacing, double rowSpacing);

protected:
    Status explodeImpl(EntityList&) const override { return eNotApplicable; }

private:
    int m_columns = 1, m_rows = 1;
    double m_colSpacing = 0.0, m_rowSpacing = 0.0;
};

} // namespace host
