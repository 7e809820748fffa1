#include "host/Database.h"

#include "host/Curves.h"
#include "host/Dictionary.h"
#include "host/DocLock.h"
#include "host/EntityName.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// Once add accepts the record it is closed, not deleted, because the table has taken it over. The
// table is open for write here, so a caller must not hold it open. EXPECT is used because ASSERT
// does not compile in a function that returns a value.
ObjectId addLayer(Database& db, const std::wstring& name)
{
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
    auto* rec = new LayerTableRecord();
    rec->setName(name);
    ObjectId id;
    EXPECT_EQ(table->add(rec, id), eOk);
    rec->close();
    return id;
}

// A null block id stands for model space. The block is opened for write for the duration of the
// call, so it must not be open elsewhere when this runs.
ObjectId appendLine(Database& db, ObjectId block = {})
{
    ObjectPtr<BlockTableRecord> btr(block.isNull() ? db.modelSpaceId() : block, OpenMode::kForWrite);
    auto* line = new Line({0, 0, 0}, {1, 0, 0});
    ObjectId id;
    EXPECT_EQ(btr->appendEntity(line, id), eOk);
    line->close();
    return id;
}

} // namespace

TEST(Database, NewDrawingHasTheStandardRecords)
{
    Database db;
    ObjectPtr<BlockTable> blocks(db.blockTableId(), OpenMode::kForRead);
    ASSERT_TRUE(blocks);
    ObjectId ms;
    EXPECT_EQ(blocks->getAt(L"*MODEL_SPACE", ms), eOk);
    EXPECT_EQ(ms, db.modelSpaceId());
    ObjectPtr<LayerTableRecord> layer0(db.clayer(), OpenMode::kForRead);
    ASSERT_TRUE(layer0);
    EXPECT_EQ(layer0->getName(), L"0");
    EXPECT_TRUE(db.cecolor().isByLayer());
    EXPECT_FALSE(db.groupDictionaryId().isNull());
}

TEST(Database, IdsRiseInCreationOrderAndNullIdsAreNotValid)
{
    Database db;
    const ObjectId a = appendLine(db), b = appendLine(db), c = appendLine(db);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(ObjectId::kNull.isNull());
    EXPECT_FALSE(ObjectId::kNull.isValid());
    // An id that names a database but no object in it is not valid either.
    EXPECT_FALSE(ObjectId(&db, 99999).isValid());
}

TEST(Database, LayerLookupIgnoresCaseCyrillicIncluded)
{
    Database db;
    const ObjectId walls = addLayer(db, L"Стены-Walls");
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
    // The two misses differ by one dropped letter and by an underscore in place of the hyphen, so
    // only case may be ignored.
    struct Case { const wchar_t* name; bool found; };
    for (const Case& c : {Case{L"стены-walls", true}, Case{L"СТЕНЫ-WALLS", true}, Case{L"Стены-Wall", false},
                          Case{L"Стены_Walls", false}}) {
        ObjectId id;
        EXPECT_EQ(table->getAt(c.name, id) == eOk, c.found) << std::wstring(c.name).size();
        if (c.found) {
            EXPECT_EQ(id, walls);
        }
    }
}

TEST(Database, DuplicateNamesAreRefusedAndErasedRecordsSkipped)
{
    Database db;
    const ObjectId a = addLayer(db, L"A");
    {
        // The scope closes the table before the later open for write, which would otherwise be
        // refused.
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* dup = new LayerTableRecord();
        dup->setName(L"a");
        ObjectId id;
        EXPECT_EQ(table->add(dup, id), eDuplicateRecordName);
        delete dup; // the caller keeps a refused record
    }
    {
        ObjectPtr<LayerTableRecord> rec(a, OpenMode::kForWrite);
        EXPECT_EQ(rec->erase(), eOk);
    }
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
    ObjectId id;
    // An erased record stays in the table but is hidden from plain lookup and from recordIds.
    // Passing true as the third argument finds it.
    EXPECT_EQ(table->getAt(L"A", id), eKeyNotFound);
    EXPECT_EQ(table->getAt(L"A", id, true), eOk);
    for (ObjectId r : table->recordIds()) EXPECT_NE(r, a);
    // The name is free again.
    auto* again = new LayerTableRecord();
    again->setName(L"A");
    EXPECT_EQ(table->add(again, id), eOk);
    again->close();
}

TEST(Database, OpenModesFollowTheHostRules)
{
    Database db;
    const ObjectId id = appendLine(db);
    DbObject* r1 = nullptr;
    DbObject* r2 = nullptr;
    DbObject* w = nullptr;
    ASSERT_EQ(openObject(r1, id, OpenMode::kForRead), eOk);
    EXPECT_TRUE(r1->isReadEnabled());
    EXPECT_FALSE(r1->isWriteEnabled());
    // One reader is enough to keep a writer out, while a second reader is let in.
    EXPECT_EQ(openObject(w, id, OpenMode::kForWrite), eWasOpenForRead);
    ASSERT_EQ(openObject(r2, id, OpenMode::kForRead), eOk);
    // Upgrading needs a sole reader, so it works only after r2 is closed.
    EXPECT_EQ(r1->upgradeOpen(), eHadMultipleReaders);
    r2->close();
    EXPECT_EQ(r1->upgradeOpen(), eOk);
    EXPECT_TRUE(r1->isWriteEnabled());
    EXPECT_EQ(openObject(r2, id, OpenMode::kForRead), eWasOpenForWrite);
    EXPECT_EQ(r1->downgradeOpen(), eOk);
    EXPECT_FALSE(r1->isWriteEnabled());
    r1->close();
    ASSERT_EQ(openObject(w, id, OpenMode::kForWrite), eOk);
    EXPECT_EQ(w->erase(), eOk);
    w->close();
    // An erased object opens only when the last argument asks for erased ones.
    EXPECT_EQ(openObject(r1, id, OpenMode::kForRead), eWasErased);
    ASSERT_EQ(openObject(r1, id, OpenMode::kForRead, true), eOk);
    EXPECT_TRUE(r1->isErased());
    r1->close();
}

TEST(Database, OpenOfAClassRefusesOtherClasses)
{
    Database db;
    const ObjectId id = appendLine(db);
    Circle* c = nullptr;
    // The class is checked against the object's real type. On a mismatch the pointer stays null
    // and the object must not be left open, or the open for write below would fail.
    EXPECT_EQ(openObject(c, id, OpenMode::kForRead), eNotThatKindOfClass);
    EXPECT_EQ(c, nullptr);
    Curve* curve = nullptr;
    ASSERT_EQ(openObject(curve, id, OpenMode::kForWrite), eOk); // nothing stayed open after the refusal
    EXPECT_EQ(curve->isA(), Line::desc());
    EXPECT_TRUE(curve->isKindOf(Entity::desc()));
    EXPECT_FALSE(curve->isKindOf(Arc::desc()));
    EXPECT_EQ(curve->className(), L"AcDbLine");
    curve->close();
}

TEST(Database, ScopedPointerClosesAndReportsStatus)
{
    Database db;
    const ObjectId id = appendLine(db);
    {
        ObjectPtr<Line> p(id, OpenMode::kForWrite);
        EXPECT_EQ(p.openStatus(), eOk);
        ObjectPtr<Line> q(id, OpenMode::kForRead);
        // A failed open is reported by openStatus and leaves the pointer empty, so test it before
        // use.
        EXPECT_EQ(q.openStatus(), eWasOpenForWrite);
        EXPECT_FALSE(q);
    }
    // This can succeed only if p closed the line at the end of its scope.
    ObjectPtr<Line> again(id, OpenMode::kForWrite);
    EXPECT_EQ(again.openStatus(), eOk);
}

TEST(Database, EntityNamesConvertBothWays)
{
    Database db;
    const ObjectId id = appendLine(db);
    EntityName name;
    ASSERT_EQ(getEntityName(name, id), eOk);
    ObjectId back;
    ASSERT_EQ(getObjectId(back, name), eOk);
    EXPECT_EQ(back, id);
    EXPECT_EQ(getObjectId(back, EntityName{0, 0}), eInvalidInput);
    EXPECT_EQ(getObjectId(back, EntityName{12345, 1}), eInvalidInput);
}

TEST(Database, NewEntitiesGetTheDatabaseDefaults)
{
    Database db;
    const ObjectId layer = addLayer(db, L"Out");
    // The current layer and colour must be set before the line is appended, as the new line takes
    // them over. It is built without a database and has neither until then.
    db.setClayer(layer);
    db.setCecolor(Color::fromIndex(3));
    const ObjectId id = appendLine(db);
    ObjectPtr<Line> line(id, OpenMode::kForRead);
    EXPECT_EQ(line->layer(), L"Out");
    EXPECT_EQ(line->colorIndex(), 3);
    EXPECT_EQ(line->blockId(), db.modelSpaceId());
    // A clone belongs to no block until it is appended itself.
    EXPECT_TRUE(line->clone()->blockId().isNull());
}

TEST(Database, TmpGroupNameNeverReplacesAnEarlierAnonymousGroup)
{
    Database db;
    std::vector<ObjectId> groups;
    for (int i = 0; i < 2; ++i) {
        Dictionary* dict = nullptr;
        ASSERT_EQ(db.getGroupDictionary(dict, OpenMode::kForWrite), eOk);
        auto* g = new Group();
        ObjectId gid;
        // Both rounds use the same key, and setAt replaces an entry whose key is already there.
        // The first group survives because setAnonymous gave it a name starting with *A, which
        // freed the key.
        ASSERT_EQ(dict->setAt(L"TmpGroupName", g, gid), eOk);
        // This pointer is raw, so without the close the next round could not open the dictionary
        // for write.
        dict->close();
        EXPECT_EQ(g->setAnonymous(), eOk);
        g->append(appendLine(db));
        g->close();
        groups.push_back(gid);
    }
    ObjectPtr<Dictionary> dict(db.groupDictionaryId(), OpenMode::kForRead);
    ASSERT_EQ(dict->entries().size(), 2u);
    EXPECT_NE(dict->entries()[0].first, dict->entries()[1].first);
    for (ObjectId g : groups) {
        ObjectPtr<Group> group(g, OpenMode::kForRead);
        ASSERT_TRUE(group) << group.openStatus();
        EXPECT_EQ(group->name().substr(0, 2), L"*A");
        EXPECT_EQ(group->numEntities(), 1u);
    }
}

TEST(Database, NamedDictionaryEntriesAreReplaced)
{
    Database db;
    ObjectPtr<Dictionary> nod(db.namedObjectsDictionaryId(), OpenMode::kForWrite);
    auto* first = new Dictionary();
    ObjectId a, b;
    ASSERT_EQ(nod->setAt(L"KEY", first, a), eOk);
    first->close();
    auto* second = new Dictionary();
    // Keys match regardless of case, so this replaces the first entry. The replaced object is
    // erased, not destroyed, which is why its id can still be opened below with the erased flag.
    ASSERT_EQ(nod->setAt(L"key", second, b), eOk);
    second->close();
    ObjectId found;
    EXPECT_EQ(nod->getAt(L"Key", found), eOk);
    EXPECT_EQ(found, b);
    ObjectPtr<Dictionary> old(a, OpenMode::kForRead, true);
    EXPECT_TRUE(old->isErased());
}

TEST(Database, DeepCloneAppendsCopiesToTheBlock)
{
    Database db;
    const ObjectId line = appendLine(db);
    ObjectId tmp;
    {
        ObjectPtr<BlockTable> blocks(db.blockTableId(), OpenMode::kForWrite);
        auto* rec = new BlockTableRecord();
        rec->setName(L"Vlc_Tmp_Btr_1");
        ASSERT_EQ(blocks->add(rec, tmp), eOk);
        rec->close();
    }
    IdMapping map;
    // The source line stays in model space. Its copy goes to the end of the target block, and the
    // map leads from the source id to the copy's id.
    ASSERT_EQ(db.deepCloneObjects({line}, tmp, map), eOk);
    ASSERT_EQ(map.pairs().size(), 1u);
    ObjectId copy;
    ASSERT_TRUE(map.lookup(line, copy));
    ObjectPtr<BlockTableRecord> rec(tmp, OpenMode::kForRead);
    EXPECT_EQ(rec->entityIds(), std::vector<ObjectId>{copy});
    ObjectPtr<Line> c(copy, OpenMode::kForRead);
    EXPECT_EQ(c->blockId(), tmp);
    EXPECT_EQ(c->endPoint(), ge::Point3d(1, 0, 0));

    ScopedFailures f;
    f.fail(op::kDeepClone);
    IdMapping none;
    EXPECT_EQ(db.deepCloneObjects({line}, tmp, none), eFailed);
    EXPECT_EQ(rec->entityIds().size(), 1u);
}

TEST(Database, FailureRulesHitEveryOrOnlyTheNthCall)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    // Only the second open fails. The count of 3 below leaves out the open that appendLine made
    // before the rule was set.
    f.fail(op::kOpen, 2);
    ObjectPtr<Line> a(id, OpenMode::kForRead);
    ObjectPtr<Line> b(id, OpenMode::kForRead);
    ObjectPtr<Line> c(id, OpenMode::kForRead);
    EXPECT_EQ(a.openStatus(), eOk);
    EXPECT_EQ(b.openStatus(), eFailed);
    EXPECT_EQ(c.openStatus(), eOk);
    EXPECT_EQ(failureCallCount(op::kOpen), 3);

    f.fail(op::kAddLayer);
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
    ASSERT_EQ(table->upgradeOpen(), eOk);
    auto* rec = new LayerTableRecord();
    rec->setName(L"X");
    ObjectId lid;
    // A forced failure must leave the table unchanged, and the record still belongs to the caller,
    // who deletes it.
    EXPECT_EQ(table->add(rec, lid), eFailed);
    EXPECT_FALSE(table->has(L"X"));
    delete rec;

    f.fail(op::kUpgradeOpen);
    ObjectPtr<Line> d(id, OpenMode::kForRead);
    // The other readers are closed first, otherwise the upgrade would fail with
    // eHadMultipleReaders and not through the rule.
    a.close();
    c.close();
    EXPECT_EQ(d->upgradeOpen(), eFailed);
}

TEST(Database, AppendRequiresAWritableBlockAndCanBeMadeToFail)
{
    Database db;
    // The same line is offered three times. A refused append does not take it over, so it can be
    // tried again.
    auto* line = new Line({0, 0, 0}, {1, 1, 0});
    ObjectId id;
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForRead);
        EXPECT_EQ(ms->appendEntity(line, id), eNotOpenForWrite);
        ASSERT_EQ(ms->upgradeOpen(), eOk);
        ScopedFailures f;
        f.fail(op::kAppend);
        EXPECT_EQ(ms->appendEntity(line, id), eFailed);
        EXPECT_TRUE(id.isNull());
        // Replaces the rule that failed every call. Only a fifth call would fail now, so this
        // append goes through.
        f.fail(op::kAppend, 5);
        EXPECT_EQ(ms->appendEntity(line, id), eOk);
    }
    EXPECT_TRUE(line->isWriteEnabled()); // left open for write until closed
    line->close();
    EXPECT_FALSE(line->isWriteEnabled());
}

TEST(Database, BlockWalkSkipsLeadingErasedEntitiesAndSeesAnUneraseAgain)
{
    Database db;
    std::vector<ObjectId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(appendLine(db));
    const auto erase = [](ObjectId id, bool erasing) {
        ObjectPtr<Line> line(id, OpenMode::kForWrite, true);
        EXPECT_EQ(line->erase(erasing), eOk);
    };
    const auto walk = [&] {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForRead);
        return ms->entityIds(true);
    };
    erase(ids[0], true);
    erase(ids[1], true);
    erase(ids[3], true);
    EXPECT_EQ(walk(), (std::vector<ObjectId>{ids[2], ids[4]}));
    EXPECT_EQ(walk(), (std::vector<ObjectId>{ids[2], ids[4]})); // the second walk starts later, same answer
    erase(ids[2], true);
    EXPECT_EQ(walk(), (std::vector<ObjectId>{ids[4]}));
    erase(ids[0], false); // back before the skipped run
    EXPECT_EQ(walk(), (std::vector<ObjectId>{ids[0], ids[4]}));
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForRead);
        EXPECT_EQ(ms->entityIds(false), ids);
    }
}
