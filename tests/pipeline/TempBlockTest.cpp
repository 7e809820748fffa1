#include "pipeline/TempBlock.h"

#include "PipelineTestSupport.h"

#include "pipeline/RunFlags.h"

#include "host/BlockReference.h"
#include "host/DocLock.h"
#include "host/Entities.h"

#include <cstring>
#include <string_view>

using namespace host;

namespace {

using Texts = std::vector<std::wstring>;

// An entity whose copy comes out null.
class NullCloneEntity : public OpaqueEntity {
public:
    NullCloneEntity() : OpaqueEntity(L"TEST_NULL_CLONE") {}

protected:
    DbObject* cloneImpl() const override { return nullptr; }
};

struct Rule {
    std::string_view operation; // empty: none
    int nth = 0;
    bool throws = false;
};

void apply(ScopedFailures& f, const Rule& rule)
{
    if (rule.operation.empty()) return;
    if (rule.throws) f.throwOn(rule.operation, rule.nth);
    else f.fail(rule.operation, rule.nth);
}

class TempBlockTest : public PipelineTest {};

} // namespace

// --- finding and making the record -----------------------------------------

TEST_F(TempBlockTest, MakesTheRecordOnceAndFindsItAfterwards)
{
    const int before = blockRecordCount();
    EXPECT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    ASSERT_FALSE(m_TempBlockId.isNull());
    EXPECT_EQ(blockRecordCount(), before + 1);
    {
        ObjectPtr<BlockTableRecord> rec(m_TempBlockId, OpenMode::kForRead);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->getName(), L"Vlc_Tmp_Btr_1");
    }
    EXPECT_TRUE(isClosed(m_TempBlockId));
    const ObjectId first = m_TempBlockId;
    EXPECT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    EXPECT_EQ(m_TempBlockId, first);
    EXPECT_EQ(blockRecordCount(), before + 1);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TempBlockTest, UsesARecordWhoseNameDiffersOnlyInCase)
{
    const ObjectId existing = addBlock(L"vlc_TMP_btr_1");
    const int before = blockRecordCount();
    EXPECT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    EXPECT_EQ(m_TempBlockId, existing);
    EXPECT_EQ(blockRecordCount(), before);
}

TEST_F(TempBlockTest, AnErasedRecordOfTheNameIsNotUsed)
{
    const ObjectId old = addBlock(TempBlockName);
    {
        ObjectPtr<BlockTableRecord> rec(old, OpenMode::kForWrite);
        ASSERT_EQ(rec->erase(), eOk);
    }
    EXPECT_TRUE(findBlockRecordByName(&db, TempBlockName).isNull());
    EXPECT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    EXPECT_FALSE(m_TempBlockId.isNull());
    EXPECT_NE(m_TempBlockId, old);
}

TEST_F(TempBlockTest, FindsRecordsByNameWithoutRegardToCase)
{
    const ObjectId b = addBlock(L"Блок");
    EXPECT_EQ(findBlockRecordByName(&db, L"БЛОК"), b);
    EXPECT_EQ(findBlockRecordByName(&db, L"*model_space"), db.modelSpaceId());
    EXPECT_TRUE(findBlockRecordByName(&db, L"missing").isNull());
    EXPECT_TRUE(findBlockRecordByName(nullptr, L"Блок").isNull());
    ScopedFailures f;
    f.fail(op::kOpen);
    EXPECT_TRUE(findBlockRecordByName(&db, L"Блок").isNull());
}

// Each row: what goes wrong while the record is missing. The id is never
// left on a record of an earlier run, a refused record is freed (ASan), and
// only an exception is reported.
TEST_F(TempBlockTest, WhenTheRecordCannotBeMadeTheIdIsNull)
{
    struct Row {
        const char* name;
        Rule rule;
        Texts texts;
    };
    const Row rows[] = {
        {"lock refused", {op::kDocLock}, {}},
        {"table does not open", {op::kOpen, 2}, {}}, // the first open is the lookup's
        {"table refuses the record", {op::kAddBlock}, {}},
        {"add throws", {op::kAddBlock, 1, true}, {L"Error #886-17-01"}},
        {"lock throws", {op::kDocLock, 1, true}, {L"Error #886-17-01"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Database other;
        setWorkingDatabase(&other);
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        // An id left from an earlier drawing.
        m_TempBlockId = db.modelSpaceId();
        {
            ScopedFailures f;
            apply(f, row.rule);
            EXPECT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
        }
        EXPECT_TRUE(m_TempBlockId.isNull());
        EXPECT_TRUE(findBlockRecordByName(&other, TempBlockName).isNull());
        EXPECT_EQ(warnings(), row.texts);
        setWorkingDatabase(&db);
    }
}

// --- emptying the record ---------------------------------------------------

// The temporary block with three lines. Opens counted from the call: the
// record, then each entity; upgrades likewise; erases: each entity, then the record.
TEST_F(TempBlockTest, ClearTempBlockUnderInjectedFailures)
{
    struct Row {
        const char* name;
        Rule rule;
        bool eraseRecord;
        int count;
        std::vector<bool> left; // which of the three lines are still there
        Texts texts;
        bool recordErased;
        int toldButLeft = -1; // the line whose erase was tried and failed
    };
    const Row rows[] = {
        {"nothing fails", {}, false, 3, {false, false, false}, {}, false},
        {"record erased too", {}, true, 3, {false, false, false}, {}, true},
        {"lock refused", {op::kDocLock}, true, 0, {true, true, true}, {L"Open error #4208"}, false},
        {"record does not open", {op::kOpen, 1}, true, 0, {true, true, true}, {L"Upgrade open error #4108"}, false},
        {"record not writable", {op::kUpgradeOpen, 1}, true, 0, {true, true, true}, {}, false},
        {"second line does not open", {op::kOpen, 3}, true, 2, {false, true, false}, {L"Error 402-53"}, true},
        {"second line not writable", {op::kUpgradeOpen, 3}, false, 2, {false, true, false}, {L"Error 401-05"}, false},
        {"second line refuses", {op::kErase, 2}, false, 2, {false, true, false}, {L"Error 400-0013"}, false, 1},
        {"record refuses", {op::kErase, 4}, true, 3, {false, false, false}, {}, false},
        {"every open throws", {op::kOpen, 0, true}, true, 0, {true, true, true}, {L"BTR Deletion error"}, false},
        {"second line's open throws", {op::kOpen, 3, true}, true, 1, {false, true, true}, {L"BTR Deletion error"}, false},
        {"third erase throws", {op::kErase, 3, true}, true, 2, {false, false, true}, {L"BTR Deletion error"}, false, 2},
        {"lock throws", {op::kDocLock, 1, true}, true, 0, {true, true, true}, {L"BTR Deletion error"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        const ObjectId block = addBlock(L"T-" + std::wstring(row.name, row.name + std::strlen(row.name)));
        const ObjectId lines[3] = {appendLine(block, 0), appendLine(block, 1), appendLine(block, 2)};
        m_TempBlockId = block;
        int count = -1;
        {
            ScopedFailures f;
            apply(f, row.rule);
            count = clearTempBlock(row.eraseRecord);
        }
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(warnings(), row.texts);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(!isErased(lines[i]), row.left[i]) << "line " << i;
            EXPECT_TRUE(isClosed(lines[i])) << "line " << i;
            // Told once for each line whose erase it tried, before the erase.
            const bool told = !row.left[i] || i == row.toldButLeft;
            EXPECT_EQ(Entity::cast(db.objectAt(lines[i]))->graphicsModifiedCount(), told ? 1 : 0) << "line " << i;
        }
        EXPECT_EQ(isErased(block), row.recordErased);
        EXPECT_EQ(m_TempBlockId.isNull(), row.recordErased);
        EXPECT_TRUE(isClosed(block));
    }
}

TEST_F(TempBlockTest, ClearTempBlockWithoutAUsableRecordDoesNothing)
{
    EXPECT_EQ(clearTempBlock(true), 0); // null id
    m_TempBlockId = ObjectId(&db, 999999);
    EXPECT_EQ(clearTempBlock(true), 0); // not an object of the drawing
    EXPECT_TRUE(warnings().empty());

    // Not a block record: nothing changes and nothing is said.
    const ObjectId layer0 = db.clayer();
    m_TempBlockId = layer0;
    EXPECT_EQ(clearTempBlock(true), 0);
    EXPECT_FALSE(isErased(layer0));
    EXPECT_TRUE(isClosed(layer0));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TempBlockTest, AfterTheRecordIsErasedTheHelpersSeeNoRecord)
{
    ASSERT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    const ObjectId block = m_TempBlockId;
    appendLine(block);
    EXPECT_EQ(clearTempBlock(true), 1);
    EXPECT_TRUE(isErased(block));
    EXPECT_TRUE(m_TempBlockId.isNull());
    // Nothing works on the erased record, and nothing is reported.
    EXPECT_EQ(clearTempBlock(true), 0);
    EXPECT_TRUE(isTempBlockEmpty());
    ObjectIdQueue q;
    EXPECT_EQ(collectTempBlockIds(nullptr, q, false), ResultFailed);
    EXPECT_TRUE(warnings().empty());
    // The next run makes a fresh record.
    ASSERT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    EXPECT_NE(m_TempBlockId, block);
    EXPECT_FALSE(m_TempBlockId.isNull());
}

TEST_F(TempBlockTest, ClearRunsUnderAnOuterLock)
{
    ASSERT_EQ(findOrCreateTempBlock(TempBlockName), ResultOk);
    appendLine(m_TempBlockId);
    DocLock outer;
    ASSERT_EQ(outer.lockStatus(), eOk);
    EXPECT_EQ(clearTempBlock(false), 1);
    EXPECT_TRUE(isTempBlockEmpty());
}

// --- walking the record ----------------------------------------------------

TEST_F(TempBlockTest, IsTempBlockEmpty)
{
    EXPECT_TRUE(isTempBlockEmpty()); // null id
    m_TempBlockId = addBlock(L"T");
    EXPECT_TRUE(isTempBlockEmpty());
    const ObjectId line = appendLine(m_TempBlockId);
    EXPECT_FALSE(isTempBlockEmpty());
    EXPECT_TRUE(isClosed(m_TempBlockId));

    struct Row {
        const char* name;
        Rule rule;
    };
    const Row refused[] = {
        {"lock refused", {op::kDocLock}},
        {"record does not open", {op::kOpen}},
        {"lock throws", {op::kDocLock, 0, true}},
        {"open throws", {op::kOpen, 0, true}},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        ScopedFailures f;
        apply(f, row.rule);
        EXPECT_TRUE(isTempBlockEmpty());
    }
    {
        ObjectPtr<Line> l(line, OpenMode::kForWrite);
        ASSERT_EQ(l->erase(), eOk);
    }
    EXPECT_TRUE(isTempBlockEmpty()); // erased entities do not count
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TempBlockTest, FindFirstTempEntityOfClassWantsTheExactClass)
{
    const ObjectId target = addBlock(L"B");
    m_TempBlockId = addBlock(L"T");
    const ObjectId line = appendLine(m_TempBlockId);
    auto* minsert = new MInsertBlock();
    minsert->setBlockTableRecord(target);
    const ObjectId derived = append(m_TempBlockId, minsert);
    // A derived reference is no block reference here.
    EXPECT_TRUE(findFirstTempEntityOfClass(BlockReference::desc()).isNull());
    const ObjectId ref1 = append(m_TempBlockId, new BlockReference({0, 0, 0}, target));
    const ObjectId ref2 = append(m_TempBlockId, new BlockReference({1, 0, 0}, target));
    EXPECT_EQ(findFirstTempEntityOfClass(BlockReference::desc()), ref1);
    EXPECT_EQ(findFirstTempEntityOfClass(MInsertBlock::desc()), derived);
    EXPECT_EQ(findFirstTempEntityOfClass(Line::desc()), line);
    EXPECT_TRUE(findFirstTempEntityOfClass(Curve::desc()).isNull());
    EXPECT_TRUE(findFirstTempEntityOfClass(Entity::desc()).isNull());
    EXPECT_TRUE(findFirstTempEntityOfClass(nullptr).isNull());
    {
        ObjectPtr<BlockReference> r(ref1, OpenMode::kForWrite);
        ASSERT_EQ(r->erase(), eOk);
    }
    EXPECT_EQ(findFirstTempEntityOfClass(BlockReference::desc()), ref2);
    for (ObjectId id : {m_TempBlockId, line, derived, ref2}) EXPECT_TRUE(isClosed(id));
    {
        ScopedFailures f;
        f.fail(op::kDocLock);
        EXPECT_TRUE(findFirstTempEntityOfClass(BlockReference::desc()).isNull());
    }
    {
        ScopedFailures f;
        f.fail(op::kOpen, 1);
        EXPECT_TRUE(findFirstTempEntityOfClass(BlockReference::desc()).isNull());
    }
    m_TempBlockId = ObjectId();
    EXPECT_TRUE(findFirstTempEntityOfClass(Line::desc()).isNull());
}

TEST_F(TempBlockTest, CollectTempBlockIds)
{
    const ObjectId target = addBlock(L"B");
    m_TempBlockId = addBlock(L"T");
    const ObjectId line = appendLine(m_TempBlockId);
    const ObjectId ref = append(m_TempBlockId, new BlockReference({0, 0, 0}, target));
    const ObjectId circle = append(m_TempBlockId, new Circle({0, 0, 0}, {0, 0, 1}, 1.0));
    auto* minsert = new MInsertBlock();
    minsert->setBlockTableRecord(target);
    const ObjectId derived = append(m_TempBlockId, minsert);
    const ObjectId gone = appendLine(m_TempBlockId, 5);
    {
        ObjectPtr<Line> l(gone, OpenMode::kForWrite);
        ASSERT_EQ(l->erase(), eOk);
    }
    const ObjectId earlier = db.modelSpaceId();

    struct Row {
        const char* name;
        const ClassDesc* cls;
        bool exclude;
        ObjectIdQueue expected;
    };
    const Row rows[] = {
        {"exactly the class", BlockReference::desc(), false, {earlier, ref}},
        {"all but the class", BlockReference::desc(), true, {earlier, line, circle, derived}},
        {"no class", nullptr, false, {earlier, line, ref, circle, derived}},
        {"no class, exclude", nullptr, true, {earlier, line, ref, circle, derived}},
        {"a base class matches nothing", Curve::desc(), false, {earlier}},
        {"all but a base class", Curve::desc(), true, {earlier, line, ref, circle, derived}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectIdQueue q{earlier}; // appended to, never replaced
        EXPECT_EQ(collectTempBlockIds(row.cls, q, row.exclude), ResultOk);
        EXPECT_EQ(q, row.expected);
    }
    for (ObjectId id : {m_TempBlockId, line, ref, circle, derived}) EXPECT_TRUE(isClosed(id));

    for (const Rule& rule : {Rule{op::kDocLock}, Rule{op::kOpen, 1}, Rule{op::kOpen, 0, true}}) {
        SCOPED_TRACE(std::string(rule.operation));
        ScopedFailures f;
        apply(f, rule);
        ObjectIdQueue q{earlier};
        EXPECT_EQ(collectTempBlockIds(nullptr, q, false), ResultFailed);
        EXPECT_EQ(q, ObjectIdQueue{earlier});
    }
    m_TempBlockId = ObjectId();
    ObjectIdQueue q;
    EXPECT_EQ(collectTempBlockIds(nullptr, q, false), ResultFailed);
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TempBlockTest, CloneObjectsByIdSkipsInvalidIdsAndNullClones)
{
    const ObjectId ms = db.modelSpaceId();
    const ObjectId line = appendLine(ms, 3);
    const ObjectId noCopy = append(ms, new NullCloneEntity());
    const ObjectId circle = append(ms, new Circle({2, 0, 0}, {0, 0, 1}, 0.5));
    const ObjectId erased = appendLine(ms, 4);
    {
        ObjectPtr<Line> l(erased, OpenMode::kForWrite);
        ASSERT_EQ(l->erase(), eOk);
    }
    ObjectCloneList out;
    out.push_back(std::make_unique<Line>(ge::Point3d(9, 9, 0), ge::Point3d(10, 9, 0)));
    const ObjectIdQueue ids{ObjectId(), line, ObjectId(&db, 999999), noCopy, erased, circle};
    EXPECT_EQ(cloneObjectsById(ids, out), ResultOk);
    ASSERT_EQ(out.size(), 3u);
    auto it = out.begin();
    ++it; // what the list held before stays first
    const auto* lineCopy = Line::cast(it->get());
    ASSERT_NE(lineCopy, nullptr);
    EXPECT_EQ(lineCopy->startPoint(), ge::Point3d(0, 3, 0));
    EXPECT_EQ(lineCopy->database(), nullptr);
    ++it;
    const auto* circleCopy = Circle::cast(it->get());
    ASSERT_NE(circleCopy, nullptr);
    EXPECT_EQ(circleCopy->radius(), 0.5);
    EXPECT_EQ(circleCopy->database(), nullptr);
    for (ObjectId id : {line, noCopy, circle}) EXPECT_TRUE(isClosed(id));
    EXPECT_TRUE(warnings().empty());
}

// --- erasing entities ------------------------------------------------------

// One line; each row makes one step fail. Every failing step ends the erase
// after its texts, with nothing left open and no later step tried.
TEST_F(TempBlockTest, EraseEntityUnderInjectedFailures)
{
    struct Row {
        const char* name;
        Rule rule;
        bool erased;
        Texts texts;
        std::wstring debug;
        int upgrades; // upgrade calls made
        int erases;   // erase calls made
    };
    const Row rows[] = {
        {"nothing fails", {}, true, {}, L"", 1, 1},
        {"lock refused", {op::kDocLock}, false, {}, L"", 0, 0},
        {"open refused", {op::kOpen}, false, {L"Error 402-26"}, L"", 0, 0},
        {"upgrade refused", {op::kUpgradeOpen}, false, {L"Error 401-01"}, L"\nUpgrade open error: 1", 1, 0},
        {"erase refused", {op::kErase}, false, {L"Error 400-0014"}, L"", 1, 1},
        {"open throws", {op::kOpen, 1, true}, false, {L"SSDell Error!"}, L"", 0, 0},
        {"upgrade throws", {op::kUpgradeOpen, 1, true}, false, {L"SSDell Error!"}, L"", 1, 0},
        {"erase throws", {op::kErase, 1, true}, false, {L"SSDell Error!"}, L"", 1, 1},
        {"lock throws", {op::kDocLock, 1, true}, false, {L"SSDell Error!"}, L"", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        win::clearDebugOutput();
        const ObjectId line = appendLine(db.modelSpaceId());
        {
            ScopedFailures f;
            apply(f, row.rule);
            eraseEntity(line);
            EXPECT_EQ(failureCallCount(op::kUpgradeOpen), row.upgrades);
            EXPECT_EQ(failureCallCount(op::kErase), row.erases);
        }
        EXPECT_EQ(isErased(line), row.erased);
        EXPECT_EQ(Entity::cast(db.objectAt(line))->graphicsModifiedCount(), row.erases);
        EXPECT_EQ(warnings(), row.texts);
        EXPECT_EQ(win::debugOutput(), row.debug);
        EXPECT_TRUE(isClosed(line));
    }
}

TEST_F(TempBlockTest, EraseEntityOfAnInvalidIdStopsAtOnce)
{
    ScopedFailures f;
    eraseEntity(ObjectId());
    EXPECT_EQ(warnings(), (Texts{L"ID IS NOT VALID"}));
    EXPECT_EQ(win::debugOutput(), L"\nInvalid ObjectId: 0");
    eraseEntity(ObjectId(&db, 999999));
    EXPECT_EQ(warnings(), (Texts{L"ID IS NOT VALID", L"ID IS NOT VALID"}));
    EXPECT_EQ(win::debugOutput(), L"\nInvalid ObjectId: 0\nInvalid ObjectId: 999999");
    EXPECT_EQ(failureCallCount(op::kOpen), 0);
}

TEST_F(TempBlockTest, EraseEntityLeavesAnErasedEntityQuietly)
{
    const ObjectId line = appendLine(db.modelSpaceId());
    eraseEntity(line);
    ASSERT_TRUE(isErased(line));
    eraseEntity(line);
    EXPECT_TRUE(isErased(line));
    EXPECT_EQ(Entity::cast(db.objectAt(line))->graphicsModifiedCount(), 1);
    EXPECT_TRUE(warnings().empty());
    EXPECT_TRUE(isClosed(line));
}

TEST_F(TempBlockTest, EraseEntitiesErasesEachAndEmptiesTheQueue)
{
    const ObjectId a = appendLine(db.modelSpaceId(), 0);
    const ObjectId b = appendLine(db.modelSpaceId(), 1);
    ObjectIdQueue q{a, ObjectId(), b};
    eraseEntities(q);
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(isErased(a));
    EXPECT_TRUE(isErased(b));
    EXPECT_EQ(warnings(), (Texts{L"ID IS NOT VALID"}));
}
