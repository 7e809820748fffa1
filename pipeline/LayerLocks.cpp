/*
 * Walks the layer table, picks out the locked layers and switches the lock on a given set of ids.
 * CDivData fills its queue through collectLockedLayers before unlocking and relocks from that same
 * queue on release, so layers that were not locked beforehand are never touched.
 */
#include "pipeline/LayerLocks.h"

#include "services/MessageService.h"

#include "host/Database.h"
#include "host/SymbolTables.h"

using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

void listLayers(LayerList& out)
{
    host::Database* db = host::workingDatabase();
    if (!db) return;
    ObjectPtr<host::LayerTable> table(db->layerTableId(), OpenMode::kForRead);
    if (!table) return;
    out.clear();
    for (ObjectId id : table->recordIds()) {
        ObjectPtr<host::LayerTableRecord> layer(id, OpenMode::kForRead);
        if (layer) out.emplace_back(layer->getName(), id);
    }
}

void collectLayerIds(ObjectIdQueue& out)
{
    out.clear();
    // Starts empty because listLayers leaves its argument alone on failure; out then ends up empty
    // too.
    LayerList layers;
    listLayers(layers);
    for (const auto& layer : layers) out.push_back(layer.second);
}

void collectLockedLayers(ObjectIdQueue& out)
{
    out.clear();
    ObjectIdQueue ids;
    collectLayerIds(ids);
    for (ObjectId id : ids) {
        if (id.isNull()) continue;
        ObjectPtr<host::LayerTableRecord> layer(id, OpenMode::kForRead);
        if (!layer) {
            // A layer that does not open cannot be read: go on with the next one.
            showWarningMessage(L"PointerObject error #1238");
            continue;
        }
        if (layer->isLocked()) out.push_back(id);
    }
}

void setLayersLocked(const ObjectIdQueue& ids, bool lock)
{
    for (ObjectId id : ids) {
        if (id.isNull()) continue;
        ObjectPtr<host::LayerTableRecord> layer(id, OpenMode::kForRead);
        if (!layer) {
            showWarningMessage(L"PointerObject error #1338");
            continue;
        }
        // A refused upgrade is passed over without a message, unlike a failed open, so the caller
        // cannot tell that this layer kept its state.
        if (layer->upgradeOpen() == host::eOk) layer->setIsLocked(lock);
    }
}
