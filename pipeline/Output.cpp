#include "pipeline/Output.h"
#include "pipeline/Planes.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "engine/NodeGraph.h"
#include "engine/Tolerances.h"
#include "services/MessageService.h"
#include "services/SettingsData.h"

#include "ge/CircArc2d.h"
#include "ge/Matrix3d.h"
#include "host/Curves.h"
#include "host/Database.h"
#include "host/Dictionary.h"
#include "host/DocLock.h"
#include "host/Entities.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>
#include <mutex>
#include <numbers>
#include <utility>

using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

namespace {

// The one warning of an output stage that an unexpected exception ended.
constexpr const wchar_t* kOutputStageErrorText = L"Output stage error";

std::mutex g_seedLock;
OutputSeedSource g_seedSource;

ge::Point2d planePoint(const ge::Point3d& p) { return {p.x, p.y}; }

// The element's point at the node the step leaves from.
ge::Point2d nearEndPoint(const ChainEntry& step) { return planePoint(getReferenceExitPoint(step.asNode())); }

// The element's point at the node the step goes to.
ge::Point2d farEndPoint(const ChainEntry& step) { return planePoint(getReferencePoint(step.asNode(), step.m_FarEnd)); }

// The bulge of an arc step in the walk's sense. When the next step is not
// the arc's direct successor (arcs of its circle were merged into it), the
// arc must reach the next step's point, so its angle comes from the centre.
double arcStepBulge(const ChainEntry& step, const ChainEntry& next, bool lastStep, const ge::Point2d& p)
{
    const CVlcElement& element = **step.m_Element;
    const auto* arc = dynamic_cast<const ge::CircArc2d*>(element.m_Curve.get());
    if (arc && (lastStep || next.m_Order - step.m_Order > 1.0)) {
        const ge::Point2d q = nearEndPoint(next);
        const ge::Point2d c = arc->center();
        return step.m_FarEnd == 1 ? bulgeFromCentre(p, q, c) : -bulgeFromCentre(q, p, c);
    }
    const double bulge = getArcBulge(element);
    return step.m_FarEnd == 0 ? -bulge : bulge;
}

// A spline or ellipse step: its division points from the near end, the far
// end left to the next step.
void appendCurveStep(const ChainEntry& step, const ge::Point2d& p, BulgeVertexList& vertices)
{
    const CVlcElement& element = **step.m_Element;
    std::deque<ge::Point2d> points;
    collectSplitPoints(element, points);
    const std::size_t m = points.size();
    if (m < 2) {
        showWarningMessage(L"Error 181-12");
        return;
    }
    if (isWithinDistance(points.front(), p, m_SubFuzz)) {
        for (std::size_t i = 0; i + 1 < m; ++i) vertices.push_back({points[i], 0.0});
    } else if (isWithinDistance(points.front(), farEndPoint(step), m_SubFuzz)) {
        for (std::size_t i = m - 1; i >= 1; --i) vertices.push_back({points[i], 0.0});
    } else {
        showWarningMessage(L"Error 181-11");
    }
}

OutputKind outputKindOf(const CSettingsData& settings)
{
    if (settings.m_output_kind == CSettingsData::OutputSolidShape) return OutputKind::HatchOnly;
    if (settings.m_generate_wipeout >= 1) return OutputKind::PolylineAndWipeout;
    return OutputKind::PolylineOnly;
}

// Gives every entity of one loop its colour, layer and width, and moves it
// into the work plane.
void finishLoopEntities(OutputEntityList& entities, const host::Color& colour, host::ObjectId layer, double width)
{
    for (const auto& entity : entities) {
        if (auto* hatch = host::Hatch::cast(entity.get())) {
            hatch->setColor(colour, true);
            hatch->setLayer(layer);
        } else if (auto* polyline = host::Polyline::cast(entity.get())) {
            polyline->setNormal(ge::Vector3d::kZAxis);
            polyline->setColor(colour);
            polyline->setConstantWidth(width);
            polyline->setLayer(layer);
        } else if (auto* wipeout = host::Wipeout::cast(entity.get())) {
            wipeout->setColor(colour);
            wipeout->setLayer(layer);
        }
        // Built in the plane z = 0: into the run's work plane.
        static_cast<void>(transformFromXY(entity.get()));
    }
}

} // namespace

void setOutputSeedSource(OutputSeedSource source)
{
    std::lock_guard<std::mutex> lock(g_seedLock);
    g_seedSource = std::move(source);
}

std::uint32_t outputRandomSeed()
{
    {
        std::lock_guard<std::mutex> lock(g_seedLock);
        if (g_seedSource) return g_seedSource();
    }
    return static_cast<std::uint32_t>(std::time(nullptr));
}

double bulgeFromCentre(const ge::Point2d& p1, const ge::Point2d& p2, const ge::Point2d& centre)
{
    const double ax = p1.x - centre.x, ay = p1.y - centre.y;
    const double bx = p2.x - centre.x, by = p2.y - centre.y;
    double t = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (t < 0.0) t += 2.0 * std::numbers::pi;
    return std::tan(t / 4.0);
}

int loopToVertices(const LoopChain& chain, BulgeVertexList& vertices)
{
    vertices.clear();
    const auto& steps = chain.get<ByOrder>();
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        const bool lastStep = std::next(it) == steps.end();
        const ChainEntry& next = lastStep ? *steps.begin() : *std::next(it);
        const ChainEntry& step = *it;
        const ge::Point2d p = nearEndPoint(step);
        switch ((*step.m_Element)->m_Type) {
        case ElementType::Line: vertices.push_back({p, 0.0}); break;
        case ElementType::Arc: vertices.push_back({p, arcStepBulge(step, next, lastStep, p)}); break;
        case ElementType::Circle:
        case ElementType::Point: break;
        default: appendCurveStep(step, p, vertices); break;
        }
        if (m_AbortFlag.load() != 0) {
            vertices.clear();
            throw static_cast<int>(AbortCode);
        }
    }
    return ResultOk;
}

int buildPolyline(const BulgeVertexList& vertices, OutputEntityList& out)
{
    if (vertices.empty()) return ResultOk;
    auto polyline = std::make_unique<host::Polyline>();
    unsigned i = 0;
    for (const BulgeVertex& v : vertices) {
        polyline->addVertexAt(i, v.point, 0.0, -1.0, -1.0);
        polyline->setBulgeAt(i, v.bulge);
        ++i;
    }
    polyline->setClosed(true);
    out.push_back(std::move(polyline));
    return ResultOk;
}

int buildHatch(const BulgeVertexList& vertices, OutputEntityList& out)
{
    if (vertices.empty()) return ResultOk;
    auto hatch = std::make_unique<host::Hatch>();
    hatch->setNormal(ge::Vector3d::kZAxis);
    hatch->setElevation(0.0);
    hatch->setAssociative(false);
    hatch->setPattern(host::Hatch::kPreDefined, L"SOLID");
    hatch->setHatchStyle(host::Hatch::kNormal);
    std::vector<ge::Point2d> points;
    std::vector<double> bulges;
    for (const BulgeVertex& v : vertices) {
        points.push_back(v.point);
        bulges.push_back(v.bulge);
    }
    points.push_back(points.front());
    bulges.push_back(bulges.front());
    // A hatch without its loop would fill nothing: it is not made at all.
    if (hatch->appendLoop(host::Hatch::kExternal, points, bulges) != host::eOk) return ResultOk;
    hatch->evaluateHatch(false);
    out.push_back(std::move(hatch));
    return ResultOk;
}

int buildWipeout(const LoopOutline& ring, OutputEntityList& out)
{
    if (host::Wipeout::createImageDefinition() != host::eOk) return ResultOk;
    auto wipeout = std::make_unique<host::Wipeout>();
    wipeout->setDatabaseDefaults();
    // With this orientation the boundary's pixel points are world points.
    wipeout->setOrientation({-0.5, 0.5, 0.0}, ge::Vector3d::kXAxis, -ge::Vector3d::kYAxis);
    const std::vector<ge::Point2d> boundary(ring.begin(), ring.end());
    if (wipeout->setClipBoundary(host::Wipeout::kPoly, boundary) != host::eOk) return ResultOk;
    out.push_back(std::move(wipeout));
    return ResultOk;
}

void writeLoopEntities(const CVlcClosedLoop& loop, OutputKind kind, OutputEntityList& out)
{
    BulgeVertexList vertices;
    const CVlcElement* source = loop.m_SourceElement;
    if (!source) {
        if (loop.m_Chain.size() > 1) loopToVertices(loop.m_Chain, vertices);
        else if (loop.m_Chain.size() == 1) source = loop.m_Chain.begin()->m_Element->get();
    }
    if (source) getClosedElementVertices(*source, vertices);
    if (vertices.empty()) return;
    switch (kind) {
    case OutputKind::PolylineOnly: buildPolyline(vertices, out); break;
    case OutputKind::PolylineAndWipeout:
        buildPolyline(vertices, out);
        buildWipeout(loop.m_PointDeque, out);
        break;
    case OutputKind::HatchOnly: buildHatch(vertices, out); break;
    }
}

ObjectId appendEntityToBlock(ObjectId blockId, std::unique_ptr<host::DbObject> object)
{
    ObjectId result;
    // Whatever the record does not take is freed when this ends.
    std::unique_ptr<host::Entity> entity(host::Entity::cast(object.get()));
    if (!entity) return result;
    object.release();
    try {
        host::DocLock lock;
        if (lock.lockStatus() != host::eOk) return result;
        ObjectPtr<host::BlockTableRecord> record(blockId, OpenMode::kForRead);
        if (!record) {
            showWarningMessage(L"Error 402-36");
            return result;
        }
        if (!record->isWriteEnabled() && record->upgradeOpen() != host::eOk) {
            showWarningMessage(L"Error 401-02");
            return result;
        }
        ObjectId id;
        const host::Status s = record->appendEntity(entity.get(), id);
        if (s != host::eOk) {
            win::outputDebugString(L"\nErrorStatus: " + std::to_wstring(static_cast<int>(s)) + L" ");
            showWarningMessage(L"Error 400-0011");
            return result;
        }
        // The drawing owns it now; the host leaves it open for write.
        entity.release()->close();
        result = id;
    } catch (...) {
        showWarningMessage(L"Error 105");
    }
    return result;
}

int createOutputGroup(const std::vector<ObjectId>& ids)
{
    if (ids.empty()) return ResultOk;
    host::Database* db = host::workingDatabase();
    host::DocLock lock(db);
    if (lock.lockStatus() != host::eOk) return ResultOk;
    // Owned here until the dictionary takes it, so a refused group is freed.
    auto group = std::make_unique<host::Group>();
    // Anonymous before it is entered: entered under its key as a named group,
    // it would replace (and erase) a group of the drawing that has that name.
    group->setAnonymous();
    host::Dictionary* dictionary = nullptr;
    if (db->getGroupDictionary(dictionary, OpenMode::kForWrite) != host::eOk) return ResultOk;
    host::Status entered = host::eFailed;
    try {
        ObjectId id;
        entered = dictionary->setAt(L"TmpGroupName", group.get(), id);
    } catch (...) {
        dictionary->close();
        throw;
    }
    dictionary->close();
    if (entered != host::eOk) return ResultOk;
    host::Group* taken = group.release();
    for (ObjectId id : ids) taken->append(id);
    taken->close();
    return ResultOk;
}

int CDivData::createOutput()
{
    if (m_ClosedLoops.empty()) return ResultFailed;
    const CSettingsData defaults;
    const CSettingsData& settings = m_CurrentSettings ? *m_CurrentSettings : defaults;

    boost::random::mt19937 generator(outputRandomSeed());
    boost::random::uniform_int_distribution<int> byte(0, 255);

    // Not in the drawing until the end: a cancelled stage frees them all.
    OutputEntityList loose;
    std::deque<OutputEntityList> groups;
    try {
        try {
            const OutputKind kind = outputKindOf(settings);
            const bool grouping = settings.m_generate_wipeout >= 1 && settings.m_combine_wipeout >= 1;
            while (!m_ClosedLoops.empty()) {
                // Tested per loop as well, since a closed element's loop never meets the test of its chain.
                throwIfAborted();
                const auto last = std::prev(m_ClosedLoops.end());
                OutputEntityList entities;
                writeLoopEntities(*last, kind, entities);
                // Wipeouts first, so that they are drawn under their polylines.
                std::stable_partition(entities.begin(), entities.end(),
                                      [](const auto& e) { return e->isA() == host::Wipeout::desc(); });

                host::Color colour;
                switch (settings.m_color_mode) {
                case 0:
                    if (host::Database* db = host::workingDatabase()) colour = db->cecolor();
                    break;
                case 1: colour = settings.getFavoriteColor(); break;
                case 2: {
                    const int d1 = byte(generator);
                    const int d2 = byte(generator);
                    const int d3 = byte(generator);
                    colour.setRGB(static_cast<std::uint8_t>(d3), static_cast<std::uint8_t>(d2),
                                  static_cast<std::uint8_t>(d1));
                    break;
                }
                default: break;
                }
                finishLoopEntities(entities, colour, m_OutputLayerId, settings.m_polyline_width);

                if (entities.size() >= 2 && grouping) groups.push_back(std::move(entities));
                else loose.splice(loose.end(), entities);
                m_ClosedLoops.erase(last);
            }
        } catch (int code) {
            if (code != AbortCode) throw;
            // Nothing of the run is in the drawing yet: the lists free it all.
            return ResultOk;
        }

        for (auto& entity : loose) appendEntityToBlock(m_OwnerBlockId, std::move(entity));
        loose.clear();
        // The group of the first loop converted last is appended first.
        while (!groups.empty()) {
            std::vector<ObjectId> ids;
            for (auto& entity : groups.back()) ids.push_back(appendEntityToBlock(m_OwnerBlockId, std::move(entity)));
            createOutputGroup(ids);
            groups.pop_back();
        }
        return ResultOk;
    } catch (...) {
        // Entities already appended belong to the drawing; the lists free the rest.
        showWarningMessage(kOutputStageErrorText);
        return ResultFailed;
    }
}
