/*
 * Builds and destroys CDivData objects on a small test drawing and checks what each end of their
 * life leaves behind: layer locks, the temporary block record, warnings and owned lists. Much of
 * that state is global (m_TempBlockId, m_AbortFlag, m_CurrentDivData, the editor), so the fixture
 * resets the editor and the flag around each test. The table-driven test follows one object from
 * construction through destruction, while the single tests cover thrown errors, worker threads and
 * list rules. Failures are injected by operation kind and call number, and a trial construction on
 * a second database supplies those numbers.
 */
#include "pipeline/DivData.h"

#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "host/Editor.h"

#include <cstdint>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

using namespace host;

namespace {

using Texts = std::vector<std::wstring>;

// Layers "0", A (locked), B, C (locked) in a fresh drawing.
struct Layers {
    ObjectId zero, a, b, c;
};

// Returns the id the table assigned on add. The record is closed before returning, so later opens
// of the layer do not meet one still held for write.
ObjectId addLayer(Database& db, const std::wstring& name, bool locked)
{
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
    auto* rec = new LayerTableRecord();
    rec->setName(name);
    rec->setIsLocked(locked);
    ObjectId id;
    EXPECT_EQ(table->add(rec, id), eOk);
    rec->close();
    return id;
}

Layers addLayers(Database& db, bool aLocked, bool bLocked, bool cLocked)
{
    // In a fresh drawing the only layer is "0", so the front id is taken before the others are
    // added. The inner scope ends the read open before addLayer opens the same table for write.
    Layers l;
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
        l.zero = table->recordIds().front();
    }
    l.a = addLayer(db, L"A", aLocked);
    l.b = addLayer(db, L"B", bLocked);
    l.c = addLayer(db, L"C", cLocked);
    return l;
}

class DivDataTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        editor().reset();
        m_AbortFlag = 0;
    }
    void TearDown() override
    {
        // Undone before the base class tears down, so an abort flag raised by a destructor does
        // not reach the next test.
        editor().reset();
        m_AbortFlag = 0;
        PipelineTest::TearDown();
    }
    bool isLocked(ObjectId id) const { return LayerTableRecord::cast(db.objectAt(id))->isLocked(); }
    std::wstring blockName(ObjectId id) const { return BlockTableRecord::cast(db.objectAt(id))->getName(); }
    // Live block records (erased ones left out).
    int liveBlockRecordCount() const
    {
        ObjectPtr<BlockTable> table(db.blockTableId(), OpenMode::kForRead);
        int n = 0;
        // Erased records keep their place in the table's id list, so the size of the list would
        // count too many.
        for (ObjectId id : table->recordIds())
            if (!db.objectAt(id)->isErased()) ++n;
        return n;
    }
    // Swaps in an empty recorder, so that warnings() afterwards holds only what destruction
    // reports and not the construction texts again.
    void newResponder()
    {
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
    }
};

// The opens a construction makes on a drawing like this one, counted on a twin.
int opensOfConstruction(bool aLocked, bool bLocked, bool cLocked)
{
    // The twin has to be the working database while the object is built, as the constructor takes
    // no database argument. The caller's database is put back at the end.
    Database twin;
    Database* previous = workingDatabase();
    setWorkingDatabase(&twin);
    addLayers(twin, aLocked, bLocked, cLocked);
    int count = 0;
    {
        // Counting starts after the layers are added, so their opens are not part of the result.
        ScopedFailures f;
        f.fail(op::kOpen, 1 << 30); // never reached: only counts
        {
            CDivData d;
            // Read while the object is still alive; the opens of its destructor would otherwise be
            // added.
            count = failureCallCount(op::kOpen);
        }
    }
    // The global id must not keep pointing into the twin, which is gone once this function
    // returns.
    m_TempBlockId = ObjectId();
    setWorkingDatabase(previous);
    return count;
}

} // namespace

// Each row: the drawing before the run, what holds while the work object
// lives and after it is gone.
struct StateRow {
    const char* name;
    bool aLocked, bLocked, cLocked;
    bool otherCaseRecord; // a record "vlc_TMP_btr_1" exists before
    bool bFailsToOpen;    // B does not open while its lock is read
    bool relockFails;     // no layer opens while they are locked again
    std::vector<char> lockedLayers; // expected m_LockedLayers: 'a', 'b', 'c'
    Texts constructionTexts;
    // Lock state expected once the object is gone. It differs from the starting state where
    // locking again fails.
    bool aAfter, bAfter, cAfter;
    Texts destructionTexts;
};

// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }

class DivDataStateTest : public DivDataTest, public testing::WithParamInterface<StateRow> {};

TEST_P(DivDataStateTest, DrawingStatesDuringAndAfterTheRun)
{
    const StateRow& row = GetParam();
    const Layers l = addLayers(db, row.aLocked, row.bLocked, row.cLocked);
    ObjectId existing;
    if (row.otherCaseRecord) existing = addBlock(L"vlc_TMP_btr_1");
    const int recordsBefore = liveBlockRecordCount();

    int failAt = 0;
    if (row.bFailsToOpen) {
        // The last opens of a construction: the layer table, the four layers
        // listed, each read for its lock (B third), then each locked one to unlock.
        const int unlocks = int(row.aLocked) + int(row.bLocked) + int(row.cLocked);
        // With A, B and C locked and, say, 20 opens in total, the last 3 unlock, so 17 reads C.
        // Subtracting 4 gives 13, the layer table; then come "0" at 14, A at 15 and B at 16, which
        // is 13 + 3.
        failAt = opensOfConstruction(row.aLocked, row.bLocked, row.cLocked) - unlocks - 4 + 3;
    }
    std::unique_ptr<CDivData> d;
    {
        ScopedFailures f;
        if (failAt) f.fail(op::kOpen, failAt);
        d = std::make_unique<CDivData>();
    }

    ObjectIdQueue expectedLocked;
    // The queue is compared in order, so the letters of a row must follow the order of the layer
    // table.
    for (char c : row.lockedLayers) expectedLocked.push_back(c == 'a' ? l.a : c == 'b' ? l.b : l.c);
    EXPECT_EQ(d->m_LockedLayers, expectedLocked);
    EXPECT_EQ(warnings(), row.constructionTexts);
    EXPECT_FALSE(isLocked(l.zero));
    EXPECT_FALSE(isLocked(l.a));
    EXPECT_FALSE(isLocked(l.c));
    EXPECT_EQ(isLocked(l.b), row.bFailsToOpen); // a layer that could not be read is left as it was
    // Stops the test here on a null id, because the name lookup below would have no record to
    // read.
    ASSERT_FALSE(m_TempBlockId.isNull());
    if (row.otherCaseRecord) {
        // Record names match regardless of letter case, so the existing record is taken over and
        // none is added.
        EXPECT_EQ(m_TempBlockId, existing);
        EXPECT_EQ(liveBlockRecordCount(), recordsBefore);
    } else {
        EXPECT_EQ(blockName(m_TempBlockId), L"Vlc_Tmp_Btr_1");
        EXPECT_EQ(liveBlockRecordCount(), recordsBefore + 1);
    }
    // Destruction nulls the global id, so a copy is needed to ask afterwards whether the record
    // was erased.
    const ObjectId record = m_TempBlockId;
    EXPECT_TRUE(isClosed(record));

    newResponder();
    {
        ScopedFailures f;
        if (row.relockFails) {
            // The block is cleared first; every later open is refused.
            clearTempBlock(true);
            f.fail(op::kOpen);
        }
        d.reset();
    }
    EXPECT_EQ(warnings(), row.destructionTexts);
    EXPECT_EQ(isLocked(l.a), row.aAfter);
    EXPECT_EQ(isLocked(l.b), row.bAfter);
    EXPECT_EQ(isLocked(l.c), row.cAfter);
    EXPECT_FALSE(isLocked(l.zero));
    EXPECT_TRUE(isErased(record));
    EXPECT_TRUE(m_TempBlockId.isNull());
    // A record that was there before is erased as well: its row ends one below the starting count,
    // while the other rows return to it.
    EXPECT_EQ(liveBlockRecordCount(), recordsBefore - (row.otherCaseRecord ? 1 : 0));
}

// Values follow the field order of StateRow. In the third row B starts locked but its read fails,
// so it is missing from {'a', 'c'}, gives one warning and stays locked to the end. In the last row
// the text appears twice, once for A and once for C. The row names become test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, DivDataStateTest,
    testing::Values(
        StateRow{"NoLockedLayer", false, false, false, false, false, false, {}, {}, false, false, false, {}},
        StateRow{"TwoLockedLayers", true, false, true, false, false, false, {'a', 'c'}, {}, true, false, true, {}},
        StateRow{"ALayerThatWillNotOpen", true, true, true, false, true, false, {'a', 'c'},
                 {L"PointerObject error #1238"}, true, true, true, {}},
        StateRow{"ARecordInOtherLetterCase", true, false, false, true, false, false, {'a'}, {}, true, false, false,
                 {}},
        StateRow{"RelockingCannotOpen", true, false, true, false, false, true, {'a', 'c'}, {}, false, false, false,
                 {L"PointerObject error #1338", L"PointerObject error #1338"}}),
    [](const testing::TestParamInfo<StateRow>& info) { return std::string(info.param.name); });

TEST_F(DivDataTest, ASecondRunWhoseLockIsRefusedFindsNoRecord)
{
    { CDivData first; }
    EXPECT_TRUE(m_TempBlockId.isNull());
    // Declared before the second object and so destroyed after it: the lock is refused during that
    // object's destruction too. A null id at the end shows that no record was made and no id of
    // the first run came back.
    ScopedFailures f;
    f.fail(op::kDocLock);
    CDivData second;
    EXPECT_TRUE(m_TempBlockId.isNull());
}

// A failure in one cleanup step does not keep the layers locked away.
TEST_F(DivDataTest, TheLayersAreRelockedWhenTheBlockClearingThrows)
{
    const Layers l = addLayers(db, true, false, true);
    auto d = std::make_unique<CDivData>();
    const ObjectId record = m_TempBlockId;
    // Shows that A really was unlocked, so finding it locked after destruction proves the relock
    // ran.
    EXPECT_FALSE(isLocked(l.a));
    {
        ScopedFailures f;
        f.throwOn(op::kDocLock);
        d.reset();
    }
    EXPECT_EQ(warnings(), (Texts{L"BTR Deletion error"}));
    EXPECT_TRUE(isLocked(l.a));
    EXPECT_TRUE(isLocked(l.c));
    EXPECT_FALSE(isLocked(l.b));
    EXPECT_FALSE(isErased(record));
}

TEST_F(DivDataTest, TheRelockThrowingStillFreesTheRest)
{
    const Layers l = addLayers(db, true, false, false);
    auto d = std::make_unique<CDivData>();
    // The layer id serves only as a key here; the line is what the object has to free.
    d->m_Objects.insert({l.a, new Line({0, 0, 0}, {1, 0, 0})});
    d->m_ConsumedElements.push_back(
        std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {1, 0}}));
    // The temporary block is cleared first; then every open throws.
    clearTempBlock(true);
    ScopedFailures f;
    f.throwOn(op::kOpen);
    // An exception leaving a destructor would end the program, so reaching the next line also
    // shows that the throw was contained.
    d.reset(); // leaks would show under the address sanitizer
    EXPECT_FALSE(isLocked(l.a));
}

TEST_F(DivDataTest, TwoWorkObjectsInTurn)
{
    const std::list<std::wstring> seven{L"AeccDbLotLine", L"AeccDbFeatureLine", L"AeccDbAlignment",
                                        L"AeccDbSurfaceTin", L"AcmPartList", L"AmgStdPart",
                                        L"AcDbZombieEntity"};
    auto first = std::make_unique<CDivData>();
    EXPECT_EQ(m_CurrentDivData, first.get());
    EXPECT_EQ(m_ExplodedClassNames, seven);
    first.reset();
    // Raised by hand so that the 0 read below can only come from the second constructor.
    m_AbortFlag = 1;
    auto second = std::make_unique<CDivData>();
    EXPECT_EQ(m_CurrentDivData, second.get());
    EXPECT_EQ(m_AbortFlag.load(), 0);
    // Still seven names and not fourteen: a second construction fills the global list anew instead
    // of appending to it.
    EXPECT_EQ(m_ExplodedClassNames, seven);
    // Compared as numbers: the pointer is left dangling on purpose.
    const auto address = reinterpret_cast<std::uintptr_t>(second.get());
    second.reset();
    // Left set by the destructor.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m_CurrentDivData), address);
}

TEST_F(DivDataTest, ThePickFirstSetIsTaken)
{
    const ObjectId l1 = appendLine(db.modelSpaceId(), 0);
    const ObjectId l2 = appendLine(db.modelSpaceId(), 1);
    {
        CDivData without;
        // The pair {0, 0} stands for no selection set. This object is built before any pick-first
        // set exists.
        EXPECT_EQ(without.m_ImpliedSelection, (SelectionSetName{0, 0}));
    }
    editor().setPickFirst({l1, l2});
    CDivData with;
    EXPECT_NE(with.m_ImpliedSelection, (SelectionSetName{0, 0}));
    EXPECT_EQ(editor().setContents(with.m_ImpliedSelection), (std::vector<ObjectId>{l1, l2}));
    // The pick-first set goes into m_ImpliedSelection alone; m_Selection stays empty.
    EXPECT_TRUE(with.m_Selection == (SelectionSetName{0, 0}));
}

TEST_F(DivDataTest, ANewObjectStartsEmpty)
{
    CDivData d;
    EXPECT_TRUE(d.m_ClosedLoops.empty());
    EXPECT_TRUE(d.m_KeptLoops.empty());
    EXPECT_TRUE(d.m_Objects.empty());
    EXPECT_TRUE(d.m_WorkGroups.empty());
    EXPECT_TRUE(d.m_Elements.empty());
    EXPECT_TRUE(d.m_ConsumedElements.empty());
    EXPECT_TRUE(d.m_OwnerBlockId.isNull());
    EXPECT_TRUE(d.m_OutputLayerId.isNull());
    EXPECT_FALSE(d.m_ProcessThread.joinable());
    EXPECT_FALSE(d.m_OutputThread.joinable());
    EXPECT_FALSE(d.m_CollectThread.joinable());
    // The default plane is the XY plane through the origin, with its normal along Z.
    EXPECT_TRUE(d.m_WorkPlane.isValid());
    EXPECT_EQ(d.m_WorkPlane.pointOnPlane(), ge::Point3d(0, 0, 0));
    EXPECT_EQ(d.m_WorkPlane.normal(), ge::Vector3d(0, 0, 1));
}

TEST_F(DivDataTest, ObjectsAreOrderedBySourceIdAndHeldOnce)
{
    CDivData d;
    const ObjectId id3(&db, 3), id5(&db, 5), id7(&db, 7);
    auto* p1 = new Line({0, 0, 0}, {1, 0, 0});
    auto* p2 = new Line({0, 1, 0}, {1, 1, 0});
    auto* p3 = new Line({0, 2, 0}, {1, 2, 0});
    auto* p4 = new Line({0, 3, 0}, {1, 3, 0});
    // Two rules apply together: a source id may repeat, but an object may be held only once. So
    // id5 takes both p1 and p3, while p1 is refused under id7 although that id is new.
    EXPECT_TRUE(d.m_Objects.insert({id5, p1}).second);
    EXPECT_TRUE(d.m_Objects.insert({id3, p2}).second);
    EXPECT_TRUE(d.m_Objects.insert({id5, p3}).second);
    EXPECT_TRUE(d.m_Objects.insert({id3, p4}).second);
    EXPECT_FALSE(d.m_Objects.insert({id7, p1}).second); // held already
    EXPECT_FALSE(d.m_Objects.insert({id5, p3}).second);

    std::vector<std::pair<ObjectId, DbObject*>> walk;
    for (const SourceRecord& r : d.m_Objects) walk.emplace_back(r.m_SourceId, r.m_Object);
    // Sorted by source id, and by insertion among equal ids: p2 before p4 under 3, p1 before p3
    // under 5.
    const std::vector<std::pair<ObjectId, DbObject*>> expected{{id3, p2}, {id3, p4}, {id5, p1}, {id5, p3}};
    EXPECT_EQ(walk, expected);

    EXPECT_EQ(d.resetLists(), ResultOk);
    EXPECT_TRUE(d.m_Objects.empty());
    // What is left at destruction is freed too (checked by the address sanitizer).
    d.m_Objects.insert({id7, new Line({0, 0, 0}, {2, 0, 0})});
    d.m_Elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {1, 0}}));
    d.m_ConsumedElements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 1}, {1, 1}}));
}

TEST_F(DivDataTest, AWorkerRunningAtDestructionIsStoppedAndJoined)
{
    // These locals are declared before the work object, so if the test returns early the object is
    // destroyed first and its worker is joined while they still exist.
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    std::atomic<bool> finished{false};

    auto d = std::make_unique<CDivData>();
    // The worker needs its own pointer: reset() empties the unique_ptr before the destructor runs,
    // so going through d would give null.
    CDivData* object = d.get();
    d->m_ProcessThread = boost::thread([&, object] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        cv.notify_all();
        while (m_AbortFlag.load() == 0) boost::this_thread::yield();
        // The worker still uses the object after the flag is raised.
        object->m_ToleranceResult.Status = ResultFailed;
        finished = true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a worker that signals before the wait begins, and the time limit
        // turns a thread that never starts into a failure instead of a hang.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return started; }));
    }
    d.reset();
    // Set as the worker's last step, so it is certain to be true here only if the destructor
    // waited for the thread.
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(m_AbortFlag.load(), 1);
}

// An object whose construction throws part way undoes what it did: no
// destructor runs for it.
TEST_F(DivDataTest, AConstructionThatThrowsUndoesItsSteps)
{
    const Layers l = addLayers(db, true, false, true);
    // The last open of a construction is C's, to unlock it.
    const int lastOpen = opensOfConstruction(true, false, true);
    const int recordsBefore = liveBlockRecordCount();
    // The trial construction above leaves this pointer at an object already destroyed, so it is
    // cleared to make the null check at the end meaningful.
    m_CurrentDivData = nullptr;
    {
        ScopedFailures f;
        // By this open A is already unlocked and the temporary record exists, so the checks below
        // see real undoing and not steps that never ran.
        f.throwOn(op::kOpen, lastOpen);
        EXPECT_THROW(CDivData d, InjectedFailure);
    }
    EXPECT_TRUE(isLocked(l.a));
    EXPECT_TRUE(isLocked(l.c));
    EXPECT_FALSE(isLocked(l.b));
    EXPECT_TRUE(m_TempBlockId.isNull());
    EXPECT_EQ(liveBlockRecordCount(), recordsBefore);
    EXPECT_EQ(m_CurrentDivData, nullptr);
}
