#pragma once
// Entities other than curves and block references: points, hatches,
// wipeouts, and the entities the host carries without interpreting them.
#include "host/Entity.h"

#include "ge/Point2d.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <memory>
#include <vector>

namespace host {

class PointEntity : public Entity {
    HOST_DECLARE_CLASS(PointEntity)
    HOST_CLONEABLE(PointEntity)
public:
    PointEntity() = default;
    explicit PointEntity(const ge::Point3d& p) : m_position(p) {}
    ge::Point3d position() const { return m_position; }
    void setPosition(const ge::Point3d& p) { m_position = p; markModified(); }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status transformImpl(const ge::Matrix3d& m) override;

private:
    ge::Point3d m_position;
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
};

// Hatch: loops of plane points with bulges in the object coordinate system
// of its normal at its elevation; pattern "SOLID" for a solid fill.
class Hatch : public Entity {
    HOST_DECLARE_CLASS(Hatch)
    HOST_CLONEABLE(Hatch)
public:
    enum PatternType { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };
    enum Style { kNormal = 0, kOuter = 1, kIgnore = 2 };
    enum LoopType { kDefault = 0, kExternal = 1, kPolyline = 2, kDerived = 4, kTextbox = 8, kOutermost = 16 };
    struct Loop {
        int type = kDefault;
        std::vector<ge::Point2d> vertices;
        std::vector<double> bulges;
    };

    Hatch() = default;

    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n) { m_normal = n; markModified(); }
    double elevation() const { return m_elevation; }
    void setElevation(double e) { m_elevation = e; markModified(); }
    bool associative() const { return m_associative; }
    void setAssociative(bool a) { m_associative = a; markModified(); }
    Status setPattern(PatternType type, const std::wstring& name);
    PatternType patternType() const { return m_patternType; }
    const std::wstring& patternName() const { return m_patternName; }
    bool isSolidFill() const;
    Style hatchStyle() const { return m_style; }
    void setHatchStyle(Style s) { m_style = s; markModified(); }
    // A loop of polyline kind (the kPolyline bit is added): at least 2
    // vertices and one bulge per vertex (or no bulges: all 0), else eInvalidInput.
    Status appendLoop(int loopType, const std::vector<ge::Point2d>& vertices, const std::vector<double>& bulges);
    int numLoops() const { return static_cast<int>(m_loops.size()); }
    const std::vector<Loop>& loops() const { return m_loops; }
    // Works out the fill; eInvalidInput without loops.
    Status evaluateHatch(bool underEstimateNumLines = false);
    bool isEvaluated() const { return m_evaluated; }
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status transformImpl(const ge::Matrix3d& m) override;

private:
    ge::Vector3d m_normal = ge::Vector3d::kZAxis;
    double m_elevation = 0.0;
    bool m_associative = false;
    PatternType m_patternType = kPreDefined;
    std::wstring m_patternName = L"SOLID";
    Style m_style = kNormal;
    std::vector<Loop> m_loops;
    bool m_evaluated = false;
};

// Wipeout: an image of 1 x 1 pixel placed by its orientation (origin, u
// and v vectors) and clipped by a polygon in pixel coordinates; a pixel
// point (px, py) lies at origin + (px + 0.5) u + (0.5 - py) v. With the
// orientation (-0.5, 0.5, 0), u = +X, v = -Y the boundary points are world
// points of the XY plane.
class Wipeout : public Entity {
    HOST_DECLARE_CLASS(Wipeout)
    HOST_CLONEABLE(Wipeout)
public:
    enum ClipBoundaryType { kInvalid = 0, kRect = 1, kPoly = 2 };

    Wipeout() = default;

    // Makes sure the wipeout image definition (the drawing's wipeout
    // variables) exists in db (the working database when null). eFailed
    // under the failure rule "wipeoutImageDef" or without a database.
    static Status createImageDefinition(Database* db = nullptr);

    Status setOrientation(const ge::Point3d& origin, const ge::Vector3d& u, const ge::Vector3d& v);
    void getOrientation(ge::Point3d& origin, ge::Vector3d& u, ge::Vector3d& v) const;
    // kPoly: 3 or more points (a closing repeat of the first is allowed);
    // kRect: 2 corners. Else eInvalidInput; eFailed under the rule "clipBoundary".
    Status setClipBoundary(ClipBoundaryType type, const std::vector<ge::Point2d>& points);
    ClipBoundaryType clipBoundaryType() const { return m_clipType; }
    const std::vector<ge::Point2d>& clipBoundary() const { return m_clip; }
    // The boundary in world coordinates.
    std::vector<ge::Point3d> boundaryWorld() const;
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    Status transformImpl(const ge::Matrix3d& m) override;

private:
    ge::Point3d m_origin;
    ge::Vector3d m_u = ge::Vector3d::kXAxis, m_v = ge::Vector3d::kYAxis;
    ClipBoundaryType m_clipType = kInvalid;
    std::vector<ge::Point2d> m_clip;
};

// The drawing's wipeout variables (the wipeout image definition of DXF).
class WipeoutVariables : public DbObject {
    HOST_DECLARE_CLASS(WipeoutVariables)
    HOST_CLONEABLE(WipeoutVariables)
public:
    WipeoutVariables() = default;
    int displayFrame() const { return m_frame; }
    void setDisplayFrame(int f) { m_frame = f; markModified(); }

private:
    int m_frame = 0;
};

// A non-graphical object the host carries without interpreting it (layouts,
// xrecords, plot settings, ...), under the class of its DXF type.
class OpaqueObject : public DbObject {
public:
    static const ClassDesc* desc() { return DbObject::desc(); }
    explicit OpaqueObject(const std::wstring& className) : m_class(ClassDesc::custom(className, DbObject::desc())) {}
    const ClassDesc* isA() const override { return m_class; }

protected:
    DbObject* cloneImpl() const override { return new OpaqueObject(*this); }

private:
    const ClassDesc* m_class;
};

// An entity the host carries without interpreting it (text, dimensions,
// regions, multilines, tables, custom entities, ...). It answers the class
// given at construction (for custom entities the class name of their
// CLASSES entry). Its explode can be programmed by a test: explode then
// answers copies of the programmed pieces; unprogrammed, eNotApplicable.
class OpaqueEntity : public Entity {
public:
    static const ClassDesc* desc() { return Entity::desc(); }
    // The class of the host name (made on first use, derived from Entity).
    explicit OpaqueEntity(const std::wstring& className);
    explicit OpaqueEntity(const ClassDesc* cls) : m_class(cls) {}
    const ClassDesc* isA() const override { return m_class; }
    static OpaqueEntity* cast(DbObject* o) { return dynamic_cast<OpaqueEntity*>(o); }
    static const OpaqueEntity* cast(const DbObject* o) { return dynamic_cast<const OpaqueEntity*>(o); }

    void setExplodeResult(const EntityList& pieces);
    void clearExplodeResult() { m_pieces.clear(); m_programmed = false; }
    // A plane for getPlane (unset: eNotApplicable).
    void setPlane(const ge::Point3d& origin, const ge::Vector3d& normal, Planarity planarity);
    Status getPlane(ge::Plane& plane, Planarity& planarity) const override;

protected:
    DbObject* cloneImpl() const override { return new OpaqueEntity(*this); }
    Status explodeImpl(EntityList& pieces) const override;
    // Moves the programmed pieces and plane; the carried DXF data is not
    // read, so a moved carried entity is still written as it was read.
    Status transformImpl(const ge::Matrix3d& m) override;

private:
    const ClassDesc* m_class;
    bool m_programmed = false;
    std::vector<std::shared_ptr<const Entity>> m_pieces;
    bool m_hasPlane = false;
    ge::Point3d m_planeOrigin;
    ge::Vector3d m_planeNormal = ge::Vector3d::kZAxis;
    Planarity m_planarity = Planarity::kPlanar;
};

} // namespace host
