#pragma once
// The layers of the working database and the lifting and restoring of
// their locks for a run. These helpers take no document lock: they run on
// the command thread inside the command. Texts go to the user through
// showWarningMessage.
#include "pipeline/ObjectIdQueue.h"

#include "host/ObjectId.h"

#include <list>
#include <string>
#include <utility>

// (layer name, layer id) in layer-table order.
using LayerList = std::list<std::pair<std::wstring, host::ObjectId>>;

// Replaces out by every live layer of the working database that opens for
// read, in table order. When there is no working database or its layer
// table does not open, out is left as it was.
void listLayers(LayerList& out);

// Replaces out by the ids of listLayers, in order (empty when the table does not open).
void collectLayerIds(ObjectIdQueue& out);

// Replaces out by the ids of the locked layers, in table order. A layer that
// does not open shows "PointerObject error #1238" and the walk goes on.
void collectLockedLayers(ObjectIdQueue& out);

// Sets the locked state of every non-null layer of ids. A layer that does not
// open shows "PointerObject error #1338" and the walk goes on; one that
// cannot be made writable is left as it is.
void setLayersLocked(const ObjectIdQueue& ids, bool lock);
