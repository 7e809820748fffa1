#pragma once
// The collection stage: the user's selection becomes the plane curves of the
// run (m_Objects). Lines, arcs, circles and ellipses are taken as they are;
// polylines, regions, splines, multilines, tables, multi-polygons and the
// classes of m_ExplodedClassNames are exploded and their pieces classified
// again; block references are taken apart through the temporary block
// record (external references by walking their definition). The drawing is
// never changed; only the temporary block record receives and loses clones.
//
// Ownership: an object handed back in a CollectedList belongs to the list
// unless it lies in a drawing (then it is the drawing's and only borrowed
// while the caller holds it open). Runs on the collection worker.
#include "pipeline/DivData.h"
#include "pipeline/ObjectIdQueue.h"

#include "host/DbObject.h"
#include "host/Editor.h"
#include "host/ObjectId.h"

#include <cstddef>
#include <deque>

// Results of classifyEntity.
inline constexpr int ClassifyKeep = 101;
inline constexpr int ClassifyExplode = 100;
inline constexpr int ClassifyNone = 0;

// A list of collected objects that deletes the ones outside a drawing when
// it is destroyed or cleared; objects of a drawing are never deleted.
class CollectedList {
public:
    CollectedList() = default;
    ~CollectedList() { clear(); }
    CollectedList(const CollectedList&) = delete;
    CollectedList& operator=(const CollectedList&) = delete;

    // Takes ownership of an object outside a drawing; null is ignored.
    void push_back(host::DbObject* object);
    // Hands the objects over, in order; the list is then empty.
    std::deque<host::DbObject*> release();
    void clear();
    std::size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    std::deque<host::DbObject*>::const_iterator begin() const { return m_objects.begin(); }
    std::deque<host::DbObject*>::const_iterator end() const { return m_objects.end(); }

private:
    std::deque<host::DbObject*> m_objects;
};

// True when the object lies in a drawing database.
inline bool isResident(const host::DbObject* object) { return object && object->database() != nullptr; }

// Deletes the object when it lies outside a drawing.
void deleteIfNotResident(host::DbObject* object);

// 101 keep, 100 explode, 0 not taken, by the object's exact class (derived
// classes of the kept ones, points, texts, hatches, ...: 0). Null: 0.
int classifyEntity(const host::DbObject* object);

// Appends to out the objects to keep of object after exploding what the
// classification asks, pieces classified in turn (first in, first out). An
// object outside a drawing (the argument or a piece) is owned by this call:
// kept ones pass to out, the others are deleted. An object of the drawing is
// never changed or deleted; it reaches out itself when it is kept and
// visible. An explode the host answers "not applicable" keeps the object as
// it is; any other refused explode drops it. ResultOk.
int filterAndExplode(host::DbObject* object, CollectedList& out);

// filterAndExplode, then every result that lies in the drawing replaced by
// its copy (placed at the end). ResultOk.
int cloneResidentEntities(host::DbObject* object, CollectedList& out);

// Takes apart each block reference of refs in order and inserts what it
// yields into objects: an external reference by its block's entities moved
// by the reference's transform (recorded with each entity's id; skipped when
// its scale is not proportional), any other reference through the temporary
// block (recorded with the reference's id). Tests m_AbortFlag after each
// reference and throws AbortCode. Answers the number of objects cloned out of
// the temporary block.
int gatherBlockReferences(const ObjectIdQueue& refs, SourceRecordSet& objects);

// Deep-clones the reference (exactly of the block reference class) into the
// temporary block and explodes it there level by level until no reference
// is left; the pieces are copied out (filterAndExplode'd into out) and the
// record left empty. Runs under the document lock (0 when it cannot be
// taken). Answers the number of objects copied out: 0 for a null or erased
// temporary block, a failed deep clone, and a block that refers to itself
// directly or through other blocks. A round that erases nothing ends the
// explode (a refused lock, open or erase never makes it loop); every
// reference is exploded at most once. Tests m_AbortFlag each round: throws
// AbortCode with the record emptied and nothing added to out.
int explodeThroughTempBlock(host::ObjectId refId, CollectedList& out);

// True when the block record, or a block it places through block
// references (to any depth), places a block that is already on the way down
// from it: exploding it would never end. One walk per block; a block that
// cannot be read counts as holding nothing.
bool blockRefersToItself(host::ObjectId blockId);

// Reads the selection set and collects it into objects: entities first, in
// set order, then the block references. An entity that does not open is
// skipped. On AbortCode (tested after each entry and each reference) every
// object of objects is deleted and objects emptied. ResultOk.
int collectFromSelectionSet(const host::SelectionSetName& set, SourceRecordSet& objects);
