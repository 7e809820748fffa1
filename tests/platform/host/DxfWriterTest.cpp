#include "host/Dxf.h"

#include "DxfCheck.h"
#include "host/Curves.h"
#include "host/Dictionary.h"
#include "host/DocLock.h"
#include "host/Entities.h"
#include "host/SymbolTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;
using hosttest::checkWithEzdxf;

namespace {

const std::string kData = KESTRAVA_TEST_DATA;

std::string tempPath(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kestrava_host_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// An empty folder of its own (of this process, so runs side by side do not
// meet) for a test that looks at what a save leaves beside the target;
// removed with what is in it at the end of the test.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& name) : path(tempPath("dir_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A drawing with one line, and the text a save of it writes.
struct OneLine {
    Database db;
    OneLine()
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        ObjectId id;
        auto* l = new Line({0, 0, 0}, {1, 2, 0});
        EXPECT_EQ(ms->appendEntity(l, id), eOk);
        l->close();
    }
    std::string text() const
    {
        std::string t, error;
        EXPECT_TRUE(saveDxfToString(db, t, error)) << error;
        return t;
    }
};

// A multiset ignores the order of the report lines but keeps duplicates, so two equal entities are
// not taken for one when reports are compared.
std::multiset<std::string> linesOf(const hosttest::DxfReport& r, const std::string& prefix)
{
    const auto v = r.with(prefix);
    return {v.begin(), v.end()};
}

void expectClean(const hosttest::DxfReport& r)
{
    // Repairs count as failures too: a file the checker had to mend does not pass. Traceback is
    // the heading Python prints for an uncaught exception, so a checker that broke off is not
    // mistaken for a good result.
    EXPECT_EQ(r.auditErrors, 0) << r.text();
    EXPECT_EQ(r.auditFixes, 0) << r.text();
    EXPECT_TRUE(r.with("check").empty()) << r.text();
    EXPECT_TRUE(r.with("Traceback").empty()) << r.text();
}

// What the output stage adds for one loop: a wipeout and a polyline with
// bulges and a constant width, grouped under "TmpGroupName", plus a solid
// hatch, on a new layer.
void addOutput(Database& db, ObjectId block)
{
    // Filled by the scope below, which ends before the entities are made. Locals are destroyed in
    // reverse order, so the opened table goes before the lock that covers it. An ASSERT that fails
    // in this helper leaves only the helper; the calling test goes on.
    ObjectId layer;
    {
        DocLock lock(&db);
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
        ASSERT_EQ(table->upgradeOpen(), eOk);
        // Made with new but not deleted here: once add has taken the record into the table, it is
        // only closed.
        auto* rec = new LayerTableRecord();
        rec->setName(L"Kestrava");
        ASSERT_EQ(table->add(rec, layer), eOk);
        rec->close();
    }
    // Five points, the last equal to the first, for the wipeout boundary and the hatch loop. The
    // polyline uses the first four and is closed by its flag instead.
    const std::vector<ge::Point2d> ring = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    ASSERT_EQ(Wipeout::createImageDefinition(&db), eOk);
    auto* wipeout = new Wipeout();
    wipeout->setDatabaseDefaults(&db);
    wipeout->setOrientation({-0.5, 0.5, 0}, {1, 0, 0}, {0, -1, 0});
    ASSERT_EQ(wipeout->setClipBoundary(Wipeout::kPoly, ring), eOk);
    auto* pl = new Polyline();
    for (unsigned i = 0; i < 4; ++i) {
        pl->addVertexAt(i, ring[i], 0.0, -1.0, -1.0);
        // The bulge of 0.25 belongs to vertex 1, the side from (4,0) to (4,3). The hatch loop has
        // it at the same index, so both outlines agree, and NewDrawingIsACompleteDrawing looks for
        // it there after reading back.
        pl->setBulgeAt(i, i == 1 ? 0.25 : 0.0);
    }
    pl->setClosed(true);
    pl->setConstantWidth(0.1);
    auto* hatch = new Hatch();
    hatch->setPattern(Hatch::kPreDefined, L"SOLID");
    hatch->appendLoop(Hatch::kExternal, ring, {0, 0.25, 0, 0, 0});
    hatch->evaluateHatch();
    // Follows the order of the loop below: ids[0] is the wipeout, ids[1] the polyline and ids[2]
    // the hatch. The group takes only the first two.
    std::vector<ObjectId> ids;
    for (Entity* e : std::vector<Entity*>{wipeout, pl, hatch}) {
        e->setLayer(layer);
        e->setColor(Color::fromRGB(200, 10, 30));
        // Taken anew for each entity and released at the end of the pass, after the block record.
        // Layer and colour are set before this, while the entity is not yet in a block.
        DocLock lock(&db);
        ObjectPtr<BlockTableRecord> btr(block, OpenMode::kForRead);
        ASSERT_EQ(btr->upgradeOpen(), eOk);
        ObjectId id;
        ASSERT_EQ(btr->appendEntity(e, id), eOk);
        e->close();
        ids.push_back(id);
    }
    DocLock lock(&db);
    auto* group = new Group();
    Dictionary* dict = nullptr;
    ASSERT_EQ(db.getGroupDictionary(dict, OpenMode::kForWrite), eOk);
    ObjectId gid;
    // The group enters the dictionary under a given name and is made anonymous only afterwards;
    // the checker then finds it as *A1.
    ASSERT_EQ(dict->setAt(L"TmpGroupName", group, gid), eOk);
    dict->close();
    group->setAnonymous();
    group->append(ids[0]);
    group->append(ids[1]);
    group->close();
}

} // namespace

TEST(DxfWriter, EveryFixtureRoundTripsCleanAndUnchanged)
{
    for (const char* name : {"host_r2000_blocks.dxf", "host_r12_simple.dxf", "host_r2000_cp1251.dxf",
                             "host_r2010_utf8.dxf"}) {
        std::string error;
        auto db = loadDxf(kData + "/" + name, error);
        ASSERT_TRUE(db) << error;
        const std::string out = tempPath(std::string("rt_") + name);
        ASSERT_TRUE(saveDxf(*db, out, error)) << error;
        // The fixture goes through the checker as well, so two readings by the same tool are
        // compared and a mistake in the host's own reader cannot hide itself.
        const auto before = checkWithEzdxf(kData + "/" + name);
        const auto after = checkWithEzdxf(out);
        expectClean(after);
        EXPECT_EQ(linesOf(after, "entity"), linesOf(before, "entity")) << name;
        EXPECT_EQ(linesOf(after, "block "), linesOf(before, "block ")) << name;
        EXPECT_EQ(linesOf(after, "layer"), linesOf(before, "layer")) << name;
        if (std::string(name) == "host_r12_simple.dxf") {
            EXPECT_EQ(after.version, "AC1015");
        }
        // Saving what was saved gives the same file.
        auto again = loadDxf(out, error);
        ASSERT_TRUE(again) << error;
        std::string t1, t2;
        ASSERT_TRUE(saveDxfToString(*db, t1, error));
        ASSERT_TRUE(saveDxfToString(*again, t2, error));
        // Equal text is asked of the other three only. For the R12 drawing db was built from R12
        // records, while again was built from the R2000 file written from it.
        if (std::string(name) != "host_r12_simple.dxf") {
            EXPECT_EQ(t1, t2) << name;
        }
    }
}

TEST(DxfWriter, NewOutputEntitiesAndGroupAreWrittenForCadPrograms)
{
    for (const char* name : {"host_r2000_blocks.dxf", "host_r12_simple.dxf", "host_r2010_utf8.dxf"}) {
        std::string error;
        auto db = loadDxf(kData + "/" + name, error);
        ASSERT_TRUE(db) << error;
        // Both values are taken before addOutput, since they separate the loaded objects from the
        // new ones further down.
        const std::uint64_t seed = db->handleSeed();
        const std::size_t loaded = db->objectCount();
        addOutput(*db, db->modelSpaceId());
        const std::string out = tempPath(std::string("out_") + name);
        ASSERT_TRUE(saveDxf(*db, out, error)) << error;
        const auto r = checkWithEzdxf(out);
        expectClean(r);
        const auto groups = r.with("group");
        ASSERT_EQ(groups.size(), 1u) << r.text();
        // The wipeout was appended first, yet the line names the polyline first, so it shows which
        // members the group has but not their order.
        EXPECT_EQ(groups[0], "group *A1 1 LWPOLYLINE WIPEOUT") << name;
        const auto ents = linesOf(r, "entity model");
        EXPECT_EQ(ents.count("entity model WIPEOUT Kestrava"), 1u) << r.text();
        EXPECT_EQ(ents.count("entity model LWPOLYLINE Kestrava"), 1u);
        EXPECT_EQ(ents.count("entity model HATCH Kestrava"), 1u);
        EXPECT_EQ(linesOf(r, "layer").count("layer Kestrava 0 7"), 1u) << r.text();
        // New objects got handles above the drawing's seed.
        for (ObjectId id : db->allObjectIds()) {
            // Takes serials to run from 1 in the order of creation: with 60 objects loaded, 61
            // would be the first new one.
            if (id.serial() > loaded) {
                EXPECT_GE(db->objectAt(id)->handle(), seed);
            }
        }
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The newlines on both sides make the match a whole line, so a longer name that contains
        // this one does not count.
        EXPECT_NE(text.find("\nWIPEOUTVARIABLES\n"), std::string::npos);
        EXPECT_NE(text.find("\nACAD_WIPEOUT_VARS\n"), std::string::npos);
        EXPECT_NE(text.find("\nAcDbWipeout\n"), std::string::npos);
    }
}

TEST(DxfWriter, ChangedLayerFlagsAreWritten)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r2000_blocks.dxf", error);
    ASSERT_TRUE(db) << error;
    const auto* table = LayerTable::cast(db->objectAt(db->layerTableId()));
    for (const wchar_t* name : {L"Frozen", L"Locked", L"Off"}) {
        ObjectId id;
        ASSERT_EQ(table->getAt(name, id), eOk);
        // Opened inside the loop body, so each record is released before the next one is opened
        // and before the save.
        ObjectPtr<LayerTableRecord> l(id, OpenMode::kForWrite);
        l->setIsFrozen(false);
        l->setIsLocked(false);
        l->setIsOff(false);
    }
    const std::string out = tempPath("layers.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    const auto r = checkWithEzdxf(out);
    expectClean(r);
    const auto layers = linesOf(r, "layer");
    EXPECT_EQ(layers.count("layer Frozen 0 3"), 1u) << r.text();
    EXPECT_EQ(layers.count("layer Locked 0 4"), 1u) << r.text();
    EXPECT_EQ(layers.count("layer Off 0 5"), 1u) << r.text();
}

TEST(DxfWriter, ErasedObjectsAreLeftOut)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r12_simple.dxf", error);
    ASSERT_TRUE(db) << error;
    {
        ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForRead);
        // Index 1, behind the block reference at 0, is a line. The report must list no LINE
        // afterwards, so it has to be the only one in that model space.
        ObjectPtr<Entity> first(ms->entityIds().at(1), OpenMode::kForWrite);
        ASSERT_EQ(first->erase(), eOk);
    }
    // A temporary block, made and erased again.
    ObjectId tmp;
    {
        ObjectPtr<BlockTable> blocks(db->blockTableId(), OpenMode::kForWrite);
        auto* rec = new BlockTableRecord();
        rec->setName(L"Vlc_Tmp_Btr_1");
        // The block is in the table before it is erased, so the writer really meets an erased
        // record and has to pass over it, in the table as well as among the block definitions.
        ASSERT_EQ(blocks->add(rec, tmp), eOk);
        rec->erase();
        rec->close();
    }
    const std::string out = tempPath("erased.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    const auto r = checkWithEzdxf(out);
    expectClean(r);
    EXPECT_EQ(linesOf(r, "entity model LINE").size(), 0u) << r.text();
    for (const auto& b : r.with("block")) EXPECT_EQ(b.find("Vlc_Tmp"), std::string::npos);
}

TEST(DxfWriter, NewDrawingIsACompleteDrawing)
{
    Database db;
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        ObjectId id;
        // Degree 2 with 3 control points needs 3 + 2 + 1 = 6 knots. The middle weight of 0.7071
        // bends the curve to nearly a quarter circle from (1,0) to (0,1) and makes it rational, so
        // the weights have to be written too.
        auto* s = new Spline(2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1}, {1, 0.7071, 1});
        ASSERT_EQ(ms->appendEntity(s, id), eOk);
        s->close();
        // The end parameter 7.0 lies beyond a full turn of 6.2832; the check after reading back
        // expects it reduced by one turn.
        auto* e = new Ellipse({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 1.0, 7.0);
        ASSERT_EQ(ms->appendEntity(e, id), eOk);
        e->close();
        auto* p3 = new Polyline3d({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}});
        ASSERT_EQ(ms->appendEntity(p3, id), eOk);
        p3->close();
    }
    addOutput(db, db.modelSpaceId());
    const std::string out = tempPath("new.dxf");
    std::string error;
    ASSERT_TRUE(saveDxf(db, out, error)) << error;
    const auto r = checkWithEzdxf(out);
    expectClean(r);
    EXPECT_EQ(r.version, "AC1015");
    // Three entities from the scope above and three from addOutput.
    EXPECT_EQ(r.with("entity model").size(), 6u) << r.text();
    // And it reads back the same.
    auto back = loadDxf(out, error);
    ASSERT_TRUE(back) << error;
    const auto* ms = BlockTableRecord::cast(back->objectAt(back->modelSpaceId()));
    const auto ids = ms->entityIds();
    ASSERT_EQ(ids.size(), 6u);
    const auto* s = Spline::cast(back->objectAt(ids[0]));
    ASSERT_TRUE(s);
    // Compared exactly: the text form of a double must not lose a digit.
    EXPECT_EQ(s->weights()[1], 0.7071);
    const auto* e = Ellipse::cast(back->objectAt(ids[1]));
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->startParam(), 1.0, 1e-15);
    // 7.0 - 6.2832 = 0.7168, which is less than the start of 1.0, so the arc runs on through zero.
    // The subtraction costs some precision, hence the wider tolerance than for the start.
    EXPECT_NEAR(e->endParam(), 7.0 - 2 * std::numbers::pi, 1e-12);
    // Spline, ellipse and 3D polyline take indexes 0 to 2, the wipeout 3, this polyline 4 and the
    // hatch 5.
    const auto* pl = Polyline::cast(back->objectAt(ids[4]));
    ASSERT_TRUE(pl);
    EXPECT_EQ(pl->constantWidth(), 0.1);
    EXPECT_EQ(pl->vertices()[1].bulge, 0.25);
}

TEST(DxfWriter, FailedSaveWritesNothing)
{
    Database db;
    // Neither missing-dir nor sub is created, so no file can be opened there. The name with .tmp
    // is checked too, so that no partial file stays behind.
    const std::string out = tempPath("missing-dir") + "/sub/none.dxf";
    std::string error;
    EXPECT_FALSE(saveDxf(db, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST(DxfWriter, PaperSpaceEntitiesCarryTheFlag)
{
    Database db;
    {
        ObjectPtr<BlockTableRecord> ps(db.paperSpaceId(), OpenMode::kForWrite);
        ObjectId id;
        auto* l = new Line({0, 0, 0}, {1, 1, 0});
        ASSERT_EQ(ps->appendEntity(l, id), eOk);
        l->close();
    }
    const std::string out = tempPath("paper.dxf");
    std::string error;
    ASSERT_TRUE(saveDxf(db, out, error)) << error;
    const auto r = checkWithEzdxf(out);
    expectClean(r);
    // The line went into the paper space record alone; without its mark in the file a reader would
    // place it in model space.
    EXPECT_EQ(r.with("entity paper LINE").size(), 1u) << r.text();
}

// An R12 drawing with attributes and dimensions saved as R2000: the ATTRIB
// and SEQEND records after the INSERT get handles and owners, every record
// its subclass markers, and an independent reader finds the same attribute
// texts and dimension points as in the R12 file.
TEST(DxfWriter, R12AttributesAndDimensionsAreUpgraded)
{
    const std::string in = kData + "/host_r12_attribs_dims.dxf";
    std::string error;
    auto db = loadDxf(in, error);
    ASSERT_TRUE(db) << error;
    const std::string out = tempPath("r12_attribs_dims.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    const auto before = checkWithEzdxf(in);
    const auto after = checkWithEzdxf(out);
    expectClean(after);
    EXPECT_EQ(after.version, "AC1015");
    ASSERT_EQ(linesOf(before, "dimension").size(), 4u) << before.text();
    // The same points; R12's unused zero points of a type are not carried into R2000.
    const auto dimsBefore = linesOf(before, "dimension"), dimsAfter = linesOf(after, "dimension");
    // The sizes must agree first, because the loop moves both iterators together and watches only
    // the end of dimsBefore. Both sets are sorted, which is what pairs up the lines.
    ASSERT_EQ(dimsAfter.size(), dimsBefore.size()) << after.text();
    for (auto b = dimsBefore.begin(), a = dimsAfter.begin(); b != dimsBefore.end(); ++a, ++b) {
        std::istringstream sb(*b), sa(*a);
        std::string tb, ta;
        while (sb >> tb) {
            ASSERT_TRUE(static_cast<bool>(sa >> ta)) << *a;
            // A point that was 0,0 before may be absent afterwards, shown as a dash. The reverse
            // is not accepted: a dash before and 0,0 after fails, and so does 5,0 against a dash.
            if (!(ta == "-" && tb == "0,0")) {
                EXPECT_EQ(ta, tb) << *b << " / " << *a;
            }
        }
    }
    EXPECT_EQ(linesOf(after, "attrib"), linesOf(before, "attrib")) << after.text();
    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const char* marker : {"\nAcDbRotatedDimension\n", "\nAcDbRadialDimension\n", "\nAcDbDiametricDimension\n",
                               "\nAcDbAttribute\n"})
        EXPECT_NE(text.find(marker), std::string::npos) << marker;
}

// A carried entity (one the host does not model) whose layer, colour and
// visibility change is written with the new values.
TEST(DxfWriter, ChangedCarriedEntityKeepsItsNewProperties)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r2000_blocks.dxf", error);
    ASSERT_TRUE(db) << error;
    ObjectId text;
    {
        ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForRead);
        for (ObjectId id : ms->entityIds())
            if (db->objectAt(id)->className() == L"AcDbText") text = id;
    }
    // The search keeps the last match, so a null id here means that the drawing has no text entity
    // and the rest would test nothing.
    ASSERT_FALSE(text.isNull());
    {
        ObjectPtr<Entity> e(text, OpenMode::kForWrite);
        ASSERT_EQ(e->setLayer(L"Walls"), eOk);
        e->setColor(Color::fromRGB(1, 2, 3));
        e->setVisibility(Visibility::kInvisible);
    }
    const std::string out = tempPath("carried.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    const auto r = checkWithEzdxf(out);
    expectClean(r);
    EXPECT_EQ(linesOf(r, "entity model TEXT").count("entity model TEXT Walls"), 1u) << r.text();
    EXPECT_EQ(r.with("invisible model TEXT").size(), 1u) << r.text();
    // The colour (1, 2, 3) appears as two hex digits each for red, green and blue.
    EXPECT_EQ(r.with("truecolor TEXT 010203").size(), 1u) << r.text();
    // And visible again: the flag goes.
    {
        ObjectPtr<Entity> e(text, OpenMode::kForWrite);
        e->setVisibility(Visibility::kVisible);
    }
    // Goes to the same path again, so the save also has to replace an existing file.
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    EXPECT_TRUE(checkWithEzdxf(out).with("invisible").empty());
}

// Entities of the file that change are written from the database; what the
// host does not model of them (extended data, the extension dictionary) stays.
TEST(DxfWriter, ChangedEntitiesKeepTheirExtendedDataAndDictionary)
{
    const std::string in = kData + "/host_r2000_xdata.dxf";
    std::string error;
    auto db = loadDxf(in, error);
    ASSERT_TRUE(db) << error;
    {
        ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForRead);
        for (ObjectId id : ms->entityIds()) {
            // Every entity gets a colour, so none of them can pass through as it was read.
            ObjectPtr<Entity> e(id, OpenMode::kForWrite);
            ASSERT_EQ(e->setColorIndex(3), eOk);
        }
    }
    const std::string out = tempPath("xdata.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    const auto before = checkWithEzdxf(in);
    const auto after = checkWithEzdxf(out);
    expectClean(after);
    // The counts guard the comparison after them: two empty sets would be equal as well.
    ASSERT_EQ(linesOf(before, "xdata").size(), 2u) << before.text();
    EXPECT_EQ(linesOf(after, "xdata"), linesOf(before, "xdata")) << after.text();
    ASSERT_EQ(linesOf(before, "xdict").size(), 1u) << before.text();
    EXPECT_EQ(linesOf(after, "xdict"), linesOf(before, "xdict")) << after.text();
}

// Files beside the target under the names a save might once have used are the
// user's: a file is left as it is and a link is not written through.
TEST(DxfWriter, SaveLeavesEveryOtherFileInTheFolderAlone)
{
    const TempDir tmpDir("beside");
    const std::string& dir = tmpDir.path;
    writeFile(dir + "/a.dxf.tmp", "mine");
    writeFile(dir + "/victim.txt", "victim");
    ASSERT_EQ(::symlink("victim.txt", (dir + "/b.dxf.tmp").c_str()), 0);
    OneLine drawing;
    std::string error;
    ASSERT_TRUE(saveDxf(drawing.db, dir + "/a.dxf", error)) << error;
    ASSERT_TRUE(saveDxf(drawing.db, dir + "/b.dxf", error)) << error;
    EXPECT_EQ(readFile(dir + "/a.dxf.tmp"), "mine");
    EXPECT_EQ(readFile(dir + "/victim.txt"), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/b.dxf.tmp"));
    EXPECT_EQ(readFile(dir + "/a.dxf"), drawing.text());
    EXPECT_EQ(readFile(dir + "/b.dxf"), drawing.text());
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.dxf", "a.dxf.tmp", "b.dxf", "b.dxf.tmp", "victim.txt"}));
}

// A file saved over keeps its permission bits whatever the umask; a new file
// gets 0666 less the umask, as any program's new file does.
TEST(DxfWriter, SaveKeepsPermissionBitsAndANewFileFollowsTheUmask)
{
    struct Case {
        bool exists;
        mode_t before, umask, expected;
    };
    const Case cases[] = {{true, 0600, 022, 0600}, {true, 0640, 077, 0640}, {true, 0666, 022, 0666},
                          {false, 0, 027, 0640}, {false, 0, 022, 0644}, {false, 0, 0, 0666}};
    OneLine drawing;
    for (const Case& c : cases) {
        const TempDir tmpDir("modes");
        const std::string& dir = tmpDir.path;
        const std::string out = dir + "/drawing.dxf";
        if (c.exists) {
            writeFile(out, "old");
            ASSERT_EQ(::chmod(out.c_str(), c.before), 0);
        }
        const mode_t saved = ::umask(c.umask);
        std::string error;
        const bool ok = saveDxf(drawing.db, out, error);
        ::umask(saved);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(modeOf(out), c.expected) << std::oct << "before " << c.before << " umask " << c.umask;
        EXPECT_EQ(readFile(out), drawing.text());
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"drawing.dxf"});
    }
}

// A link (relative, in another folder, or a link to a link) stays a link; the
// file it ends at gets the drawing and keeps its bits.
TEST(DxfWriter, SaveThroughALinkWritesTheFileItPointsTo)
{
    const TempDir tmpDir("links");
    const std::string& dir = tmpDir.path;
    std::filesystem::create_directories(dir + "/real");
    const std::string file = dir + "/real/drawing.dxf";
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/drawing.dxf", (dir + "/link.dxf").c_str()), 0);
    ASSERT_EQ(::symlink("link.dxf", (dir + "/link2.dxf").c_str()), 0);
    OneLine drawing;
    for (const char* name : {"link.dxf", "link2.dxf"}) {
        writeFile(file, "old");
        std::string error;
        ASSERT_TRUE(saveDxf(drawing.db, dir + "/" + name, error)) << error;
        EXPECT_EQ(std::filesystem::read_symlink(dir + "/link.dxf"), "real/drawing.dxf");
        EXPECT_EQ(std::filesystem::read_symlink(dir + "/link2.dxf"), "link.dxf");
        EXPECT_EQ(readFile(file), drawing.text()) << name;
        EXPECT_EQ(modeOf(file), 0640u);
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"link.dxf", "link2.dxf", "real"}));
        EXPECT_EQ(namesIn(dir + "/real"), std::vector<std::string>{"drawing.dxf"});
    }
}

// A folder, a pipe (as /dev/stdout can be), a link to a pipe and a link to
// nothing are refused in one line and left as they were; nothing opens the pipe.
TEST(DxfWriter, SaveRefusesATargetThatIsNotARegularFile)
{
    const TempDir tmpDir("special");
    const std::string& dir = tmpDir.path;
    ASSERT_EQ(::mkdir((dir + "/folder.dxf").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.dxf").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("pipe.dxf", (dir + "/to-pipe.dxf").c_str()), 0);
    ASSERT_EQ(::symlink("none.dxf", (dir + "/dangling.dxf").c_str()), 0);
    const std::vector<std::string> before = namesIn(dir);
    OneLine drawing;
    for (const char* name : {"folder.dxf", "pipe.dxf", "to-pipe.dxf", "dangling.dxf"}) {
        const std::string out = dir + "/" + name;
        std::string error;
        EXPECT_FALSE(saveDxf(drawing.db, out, error)) << name;
        EXPECT_EQ(error.rfind(out + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.dxf"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/folder.dxf"));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(dir + "/pipe.dxf")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/to-pipe.dxf"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/dangling.dxf"));
    EXPECT_EQ(namesIn(dir), before);
    // A link that ends at a removed file (an open descriptor under /proc) leads nowhere to write.
    const std::string removed = dir + "/removed.dxf";
    writeFile(removed, "old");
    const int fd = ::open(removed.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink(removed.c_str()), 0);
    std::string error;
    EXPECT_FALSE(saveDxf(drawing.db, "/proc/self/fd/" + std::to_string(fd), error));
    ::close(fd);
    EXPECT_EQ(namesIn(dir), before) << error;
}

// Past a file-size limit the write fails (the signal that would end the
// process is ignored while saving and restored after): one line, the file as
// it was, no temporary file left.
TEST(DxfWriter, FileSizeLimitFailsTheSaveWithOneLine)
{
    // The child is forked from this process ("fast" style), so it saves into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const TempDir tmpDir("fsize");
    const std::string& dir = tmpDir.path;
    const std::string out = dir + "/drawing.dxf";
    writeFile(out, "old");
    std::string error;
    auto db = loadDxf(kData + "/host_r2000_blocks.dxf", error);
    ASSERT_TRUE(db) << error;
    // Runs in the child process the death test makes, so the limit stays there.
    const auto saveUnderLimit = [&] {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        std::string why;
        const bool ok = saveDxf(*db, out, why);
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(!ok && now.sa_handler == SIG_DFL && why.find('\n') == std::string::npos ? 0 : 3);
    };
    EXPECT_EXIT(saveUnderLimit(), ::testing::ExitedWithCode(0),
                "drawing.dxf: cannot write the file \\(File too large\\)");
    EXPECT_EQ(readFile(out), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"drawing.dxf"});
}

// No DXF reader takes "nan" or "inf" for a number: a new or changed object
// holding one fails the save in one line naming its handle, and the file on
// disk stays as it was.
TEST(DxfWriter, NonFiniteNumberFailsTheSaveNamingTheObject)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // Makes the bad value in db; answers the handle the message must name.
        std::function<std::uint64_t(Database&)> spoil;
    };
    const auto append = [](Database& db, Entity* e) {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        ObjectId id;
        EXPECT_EQ(ms->appendEntity(e, id), eOk);
        const std::uint64_t h = e->handle();
        e->close();
        return h;
    };
    const Case cases[] = {
        {"changed line of the file",
         [&](Database& db) {
             ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForRead);
             for (ObjectId id : ms->entityIds())
                 if (Line::cast(db.objectAt(id))) {
                     ObjectPtr<Line> l(id, OpenMode::kForWrite);
                     l->setStartPoint({nan, 0, 0});
                     return l->handle();
                 }
             ADD_FAILURE() << "no line in the fixture";
             return std::uint64_t(0);
         }},
        {"new circle", [&](Database& db) { return append(db, new Circle({0, 0, 0}, {0, 0, 1}, inf)); }},
        {"new arc", [&](Database& db) { return append(db, new Arc({1, 1, 0}, 2, 0, -inf)); }},
        {"new polyline",
         [&](Database& db) {
             auto* p = new Polyline();
             p->addVertexAt(0, {0, 0});
             p->addVertexAt(1, {1, nan});
             return append(db, p);
         }},
        {"new 3d polyline", [&](Database& db) { return append(db, new Polyline3d({{0, 0, 0}, {0, 0, -inf}})); }},
        {"new block",
         [&](Database& db) {
             ObjectPtr<BlockTable> blocks(db.blockTableId(), OpenMode::kForWrite);
             auto* rec = new BlockTableRecord();
             rec->setName(L"Spoiled");
             rec->setOrigin({0, nan, 0});
             ObjectId id;
             EXPECT_EQ(blocks->add(rec, id), eOk);
             const std::uint64_t h = rec->handle();
             rec->close();
             return h;
         }},
    };
    const std::string original = readFile(kData + "/host_r2000_blocks.dxf");
    for (const Case& c : cases) {
        std::string error;
        auto db = loadDxf(kData + "/host_r2000_blocks.dxf", error);
        ASSERT_TRUE(db) << error;
        const std::uint64_t handle = c.spoil(*db);
        ASSERT_NE(handle, 0u) << c.what;
        char hex[32];
        std::snprintf(hex, sizeof hex, " %llX: ", static_cast<unsigned long long>(handle));
        const TempDir tmpDir("nonfinite");
        const std::string& dir = tmpDir.path;
        const std::string out = dir + "/drawing.dxf";
        writeFile(out, original);
        EXPECT_FALSE(saveDxf(*db, out, error)) << c.what;
        EXPECT_NE(error.find(hex), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("not finite"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(readFile(out), original) << c.what;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"drawing.dxf"});
        std::string text;
        EXPECT_FALSE(saveDxfToString(*db, text, error)) << c.what;
    }
}

// The drawing goes to the file a piece at a time: a drawing of several
// pieces is the text saveDxfToString makes, and the seed in its header,
// written first, follows every handle the writer makes after it (an R12
// drawing's records and vertices all get theirs on saving).
TEST(DxfWriter, LargeDrawingIsWrittenToTheFileAsItIsMade)
{
    std::string ents;
    for (int i = 0; i < 6000; ++i)
        ents += "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n0\nVERTEX\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n0\nVERTEX\n8\n0\n10\n" +
                std::to_string(i) + ".5\n20\n1\n0\nVERTEX\n8\n0\n10\n" + std::to_string(i) + "\n20\n2\n0\nSEQEND\n8\n0\n"
                "0\nTEXT\n8\n0\n10\n" + std::to_string(i) + "\n20\n3\n40\n1\n1\nT" + std::to_string(i) + "\n";
    const std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
                             "0\nSECTION\n2\nENTITIES\n" + ents + "0\nENDSEC\n0\nEOF\n";
    std::string error;
    auto db = loadDxfFromString(text, "r12.dxf", error);
    ASSERT_TRUE(db) << error;
    std::string expected;
    ASSERT_TRUE(saveDxfToString(*db, expected, error)) << error;
    ASSERT_GT(expected.size(), 3u << 20);
    const TempDir dir("large");
    const std::string out = dir.path + "/large.dxf";
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    EXPECT_TRUE(readFile(out) == expected);
    const auto report = checkWithEzdxf(out);
    expectClean(report);
    EXPECT_EQ(report.with("entity model POLYLINE").size(), 6000u);
    EXPECT_EQ(report.with("entity model TEXT").size(), 6000u);
}

// An R12 drawing is saved as R2000, whose tables must hold some records by
// name (the *Active viewport, the Continuous line type, the Standard text and
// dimension styles): the drawing's own record of such a name is kept, values
// and all, and no default is written beside it (ezdxf reads the result).
TEST(DxfWriter, AnR12DrawingKeepsItsOwnRecordsOfTheNamesR2000Requires)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r12_table_defaults.dxf", error);
    ASSERT_TRUE(db) << error;
    const std::string out = tempPath("r12_table_defaults.dxf");
    ASSERT_TRUE(saveDxf(*db, out, error)) << error;
    expectClean(checkWithEzdxf(out));
    const std::string script = tempPath("r12_table_defaults.py");
    std::ofstream(script) << "import sys, ezdxf\n"
                             "d = ezdxf.readfile(sys.argv[1])\n"
                             "def n(t, name): return sum(1 for r in t if r.dxf.name.upper() == name.upper())\n"
                             "s = d.dimstyles.get('Standard')\n"
                             "print('dimstyle', n(d.dimstyles, 'Standard'), s.dxf.dimasz, s.dxf.dimtxt)\n"
                             "print('style', n(d.styles, 'Standard'), d.styles.get('Standard').dxf.font)\n"
                             "print('ltype', n(d.linetypes, 'Continuous'), d.linetypes.get('Continuous').dxf.description)\n"
                             "v = d.viewports.get('*Active')\n"
                             "print('vport', len(v), v[0].dxf.circle_sides, v[0].dxf.grid_spacing[0])\n";
    FILE* p = popen(("/usr/bin/python3 " + script + " " + out + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
    EXPECT_EQ(text, "dimstyle 1 7.5 3.5\n"
                    "style 1 romans.shx\n"
                    "ltype 1 Our solid line\n"
                    "vport 1 2000 2.5\n");
}
