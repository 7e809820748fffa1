#include "pipeline/OutputLayer.h"

#include "pipeline/DivData.h"
#include "pipeline/LayerLocks.h"

#include "services/SettingsData.h"

#include "host/Database.h"
#include "host/DocLock.h"
#include "host/Names.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

#include <memory>

using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

int findOrCreateLayer(const std::wstring& name, ObjectId& id)
{
    LayerList layers;
    listLayers(layers);
    for (const auto& [layerName, layerId] : layers) {
        if (!host::namesEqual(layerName, name)) continue;
        id = layerId;
        makeLayerUsable(id);
        return ResultOk;
    }
    // A new layer carries the host's defaults, so it needs no preparing.
    createLayer(name, id);
    return ResultOk;
}

host::Status createLayer(const std::wstring& name, ObjectId& id)
{
    id = ObjectId();
    host::Database* db = host::workingDatabase();
    host::DocLock lock(db);
    if (lock.lockStatus() != host::eOk) return lock.lockStatus();

    ObjectPtr<host::LayerTable> table(db->layerTableId(), OpenMode::kForRead);
    if (!table) return table.openStatus();
    if (const host::Status s = table->upgradeOpen(); s != host::eOk) {
        win::outputDebugString(L"\nupgradeOpen error: " + std::to_wstring(static_cast<int>(s)));
        return s;
    }
    // Owned here until the table takes it: a record the table refuses is freed.
    auto record = std::make_unique<host::LayerTableRecord>();
    if (const host::Status s = record->setName(name); s != host::eOk) return s;
    ObjectId added;
    if (const host::Status s = table->add(record.get(), added); s != host::eOk) {
        win::outputDebugString(L"\npNewLayer error: " + std::to_wstring(static_cast<int>(s)));
        return s;
    }
    record.release()->close();
    id = added;
    return host::eOk;
}

int makeLayerUsable(ObjectId id)
{
    host::DocLock lock;
    if (lock.lockStatus() != host::eOk) return ResultOk;
    // A layer that does not open is skipped without a word: the run still
    // has somewhere to put its output.
    ObjectPtr<host::LayerTableRecord> layer(id, OpenMode::kForRead);
    if (!layer) return ResultOk;
    if (layer->upgradeOpen() != host::eOk) return ResultOk;
    // Only what is not usable is changed, so an untouched layer is not
    // marked as modified for the writer.
    if (layer->isOff()) layer->setIsOff(false);
    if (layer->isFrozen()) layer->setIsFrozen(false);
    if (layer->isLocked()) layer->setIsLocked(false);
    if (layer->isHidden()) layer->setIsHidden(false);
    layer->downgradeOpen();
    return ResultOk;
}

void chooseOutputLayer(CDivData& data)
{
    data.m_OutputLayerId = ObjectId();
    const CSettingsData defaults;
    const CSettingsData& settings = m_CurrentSettings ? *m_CurrentSettings : defaults;
    switch (settings.m_layer_mode) {
    case 0:
        if (host::Database* db = host::workingDatabase()) {
            data.m_OutputLayerId = db->clayer();
            makeLayerUsable(data.m_OutputLayerId);
        }
        break;
    case 1:
        findOrCreateLayer(settings.getFavoriteLayerName(), data.m_OutputLayerId);
        break;
    default:
        break;
    }
    if (data.m_OutputLayerId.isNull()) findOrCreateLayer(FallbackOutputLayerName, data.m_OutputLayerId);
}
