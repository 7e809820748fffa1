#pragma once
// The layer that receives a run's output: chosen from the settings, found
// by name or created, and made usable (on, thawed, unlocked, visible).
//
// Locking: every change to a layer or to the layer table is made under the
// document lock of the working database, taken inside the helper that makes
// it, so these run on a stage worker. Names compare without regard to case.
#include "host/ObjectId.h"
#include "host/Status.h"

#include <string>

class CDivData;

// The layer the output falls back to: the one named after the product.
inline constexpr const wchar_t* FallbackOutputLayerName = L"Kestrava";

// id := the first layer of the working database (table order) whose name
// equals name without regard to case, made usable; when there is none, the
// layer createLayer makes (null when it cannot be made). Always ResultOk.
int findOrCreateLayer(const std::wstring& name, host::ObjectId& id);

// Adds a new layer of that name (the host's defaults: on, thawed, unlocked)
// to the working database's layer table under the document lock; id is its
// id. Answers the status of the first failing step (no working database or
// lock refused: eLockViolation; the table does not open; it cannot be made
// writable, which writes "\nupgradeOpen error: <status>" to the debugger
// output; the name is refused; the table refuses the record, which writes
// "\npNewLayer error: <status>"), with id null and the new record deleted;
// else eOk.
host::Status createLayer(const std::wstring& name, host::ObjectId& id);

// Under the document lock (nothing happens when it cannot be taken): a
// layer that is off is turned on, a frozen one thawed, a locked one
// unlocked, a hidden one made visible. An id that is not a layer, or one
// that does not open, is left silently; so is a layer that cannot be made
// writable. Nothing stays open. Always ResultOk.
int makeLayerUsable(host::ObjectId id);

// Sets data.m_OutputLayerId from the settings (m_CurrentSettings, a default
// record while none is installed): layer mode 0 the working database's
// current layer, made usable; mode 1 findOrCreateLayer on the favourite
// layer name; any other mode nothing. When the id is still null:
// findOrCreateLayer on FallbackOutputLayerName.
void chooseOutputLayer(CDivData& data);
