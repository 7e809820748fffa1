#pragma once
// The temporary block record through which block references are exploded,
// and the helpers that fill, walk, empty and erase it.
//
// Locking: every helper that reads or changes the record takes the document
// lock of the working database itself (it is recursive, so a caller may hold
// it already); cloneObjectsById takes none. Texts go to the user through
// showWarningMessage, diagnostic lines to the debugger output.
#include "pipeline/ObjectIdQueue.h"

#include "host/ClassDesc.h"
#include "host/Database.h"
#include "host/DbObject.h"
#include "host/ObjectId.h"

#include <list>
#include <memory>
#include <string>

// The name the run gives its temporary block record.
inline constexpr const wchar_t* TempBlockName = L"Vlc_Tmp_Btr_1";

// The temporary block record of the working database; null when the module
// is loaded and again once the record has been erased.
extern host::ObjectId m_TempBlockId;

// Copies of drawing objects, owned by the list.
using ObjectCloneList = std::list<std::unique_ptr<host::DbObject>>;

// Sets m_TempBlockId to the block record of that name (any letter case),
// creating it in the working database under the document lock when there is
// none. When none is found and it cannot be made (no working database, lock
// refused, the table refuses the record), m_TempBlockId is null; a record
// the table did not take is deleted. Any exception shows "Error #886-17-01".
// Always ResultOk. Command thread.
int findOrCreateTempBlock(const std::wstring& name);

// The first live block record of db whose name equals name without regard to
// case; null when there is none, for a null db, or when the block table does
// not open.
host::ObjectId findBlockRecordByName(host::Database* db, const std::wstring& name);

// Erases every live entity of the temporary block record and, with
// eraseRecord, the record itself (m_TempBlockId then becomes null). Answers
// the number of entities erased: 0 when m_TempBlockId is null or not valid,
// the lock is refused ("Open error #4208"), the record does not open
// ("Upgrade open error #4108"), cannot be made writable or is not a block
// record. An entity that does not open ("Error 402-53"), cannot be made
// writable ("Error 401-05") or refuses the erase ("Error 400-0013") is left
// and the walk goes on. An exception shows "BTR Deletion error" and answers
// the count so far.
int clearTempBlock(bool eraseRecord);

// True when the temporary block record holds no live entity, and also when it
// cannot be locked, opened or walked (null id included).
bool isTempBlockEmpty();

// The first live entity of the temporary block record whose class is exactly
// cls (a derived class does not count); null when there is none, for a null
// cls, or when the record cannot be locked, opened or walked.
host::ObjectId findFirstTempEntityOfClass(const host::ClassDesc* cls);

// Appends to out, in block order, the live entities of the temporary block
// record: with a null cls every one; else those exactly of cls, or with
// exclude those not exactly of cls. ResultOk; ResultFailed (nothing
// appended) when m_TempBlockId is null or the record cannot be locked,
// opened or walked.
int collectTempBlockIds(const host::ClassDesc* cls, ObjectIdQueue& out, bool exclude);

// Appends to out a copy of the object of every valid id of ids that opens
// for read; ids that are not valid or do not open, and null copies, are
// skipped. ResultOk. Takes no lock.
int cloneObjectsById(const ObjectIdQueue& ids, ObjectCloneList& out);

// Erases the entity under the document lock (nothing happens when it cannot
// be taken). Each failing step ends it after its texts, with nothing left
// open: an id that is not valid ("\nInvalid ObjectId: <serial>" to the
// debugger output, "ID IS NOT VALID"), an open refused ("Error 402-26"), no
// write access ("\nUpgrade open error: <status>" to the debugger output,
// "Error 401-01"), the erase refused ("Error 400-0014"). An entity erased
// already is left quietly. Any exception shows "SSDell Error!".
void eraseEntity(host::ObjectId id);

// eraseEntity for every id in order; ids is empty afterwards.
void eraseEntities(ObjectIdQueue& ids);
