/*
 * Checks the DXF reader by loading drawings, from fixture files or from text put together in the
 * test, and looking at what came of them: the records and entities of the Database, the error
 * string and the lines sent to the debugger output. Many tests go a step further: they save the
 * database, have ezdxf read the file, and compare its answer with an expected text or with its
 * answer for the unchanged fixture. Two things are shared across the cases: the debugger output,
 * cleared before a load whose lines matter, and a temporary folder whose file names are used
 * again, so a saved file has to be examined before the next case saves.
 */
#include "host/Dxf.h"

#include "DxfCheck.h"

#include "host/BlockReference.h"
#include "host/Curves.h"
#include "host/Entities.h"
#include "host/Names.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>

#include <unistd.h>

using namespace host;

namespace {

// The folder of the fixtures, handed in by the build as a macro. The names appended to it bring
// their own slash, so the value needs none at its end.
const std::string kData = KESTRAVA_TEST_DATA;

// A minimal R2000 drawing around the given entity records.
std::string drawing(const std::string& entities, const std::string& classes = "")
{
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
           "0\nSECTION\n2\nCLASSES\n" + classes + "0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::vector<const Entity*> modelSpace(const Database& db)
{
    // The pointers are borrowed from db and are good only while it lives, so a caller keeps the
    // database beside the vector. They stand in the order of entityIds, which is what lets tests
    // pick an entity by its position.
    std::vector<const Entity*> out;
    const auto* ms = BlockTableRecord::cast(db.objectAt(db.modelSpaceId()));
    for (ObjectId id : ms->entityIds()) out.push_back(Entity::cast(db.objectAt(id)));
    return out;
}

std::string tempPath(const std::string& name)
{
    // One folder per process: test programs of other builds may run at the same time.
    const auto dir = std::filesystem::temp_directory_path() / ("kestrava_host_reader_tests_" + std::to_string(getpid()));
    // A folder that is there already is no error for create_directories, so each call can make
    // sure of it without asking whether an earlier test did.
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Saves db and answers what ezdxf reads of the file.
hosttest::DxfReport savedAndChecked(const Database& db, const std::string& name)
{
    const std::string path = tempPath(name);
    std::string error;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function that answers
    // a report cannot do. After a failed save the check therefore still runs on whatever stands at
    // the path, and the first failure printed is the one to read.
    EXPECT_TRUE(saveDxf(db, path, error)) << error;
    return hosttest::checkWithEzdxf(path);
}

// The full demand on a saved file: no audit errors, nothing ezdxf had to repair, and no report
// line under "check" or "Traceback". The last is the word Python begins with when a script dies of
// an exception, so a crashed run does not count as a good one. Tests of sparse drawings look at
// the audit counts alone instead of calling this.
void expectClean(const hosttest::DxfReport& r)
{
    EXPECT_EQ(r.auditErrors, 0) << r.text();
    EXPECT_EQ(r.auditFixes, 0) << r.text();
    EXPECT_TRUE(r.with("check").empty()) << r.text();
    EXPECT_TRUE(r.with("Traceback").empty()) << r.text();
}

} // namespace

TEST(DxfReader, FixtureDrawingLoadsWithItsLayersAndEntitiesInFileOrder)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r2000_blocks.dxf", error);
    ASSERT_TRUE(db) << error;
    const auto ents = modelSpace(*db);
    std::vector<std::wstring> classes;
    // Two separate claims: the class names must come in the order listed below, and the object ids
    // must grow from one entity to the next. The second would catch a reader that sorts entities
    // into place after creating them in another order.
    for (std::size_t i = 0; i < ents.size(); ++i) {
        classes.push_back(ents[i]->className());
        if (i) {
            EXPECT_LT(ents[i - 1]->objectId(), ents[i]->objectId());
        }
    }
    const std::vector<std::wstring> expected = {
        L"AcDbBlockReference", L"AcDbBlockReference", L"AcDbBlockReference", L"AcDbMInsertBlock",
        L"AcDbBlockReference", L"AcDbLine", L"AcDbArc", L"AcDbCircle", L"AcDbEllipse", L"AcDbSpline",
        L"AcDbPolyline", L"AcDb2dPolyline", L"AcDb3dPolyline", L"AcDbPoint", L"AcDbText", L"AcDbMText"};
    // The positions in this list are used further down: 5 is the line, 6 the arc, 9 the spline and
    // 10 the polyline. An entity put into the fixture before one of them means changing those
    // indexes too.
    EXPECT_EQ(classes, expected);

    const auto* layers = LayerTable::cast(db->objectAt(db->layerTableId()));
    struct L { const wchar_t* name; bool frozen, locked, off; };
    for (const L& l : {L{L"Frozen", true, false, false}, L{L"LOCKED", false, true, false}, L{L"off", false, false, true},
                       L{L"0", false, false, false}}) {
        ObjectId id;
        // Fatal, because the lines below open the record through id, and an id that was not filled
        // in names no layer.
        ASSERT_EQ(layers->getAt(l.name, id), eOk);
        // Each flag is compared with its row, the false ones too, so a layer that is frozen must
        // not come out locked or off as well. Layer 0 has no flag set and stands for the plain
        // case.
        const auto* rec = LayerTableRecord::cast(db->objectAt(id));
        EXPECT_EQ(rec->isFrozen(), l.frozen);
        EXPECT_EQ(rec->isLocked(), l.locked);
        EXPECT_EQ(rec->isOff(), l.off);
        EXPECT_FALSE(rec->isHidden());
    }
    // The line names its layer in another case.
    EXPECT_EQ(ents[5]->layer(), L"Walls");
    // The arc has extrusion -Z: its world centre and end points follow the object system.
    const auto* arc = Arc::cast(ents[6]);
    // The tolerance is 0 because -1 is held exactly by a double. The angle below does get a small
    // one: the file gives degrees, and turning 30 of them into pi / 6 may round.
    EXPECT_NEAR(arc->normal().z, -1.0, 0);
    EXPECT_NEAR(arc->startAngle(), std::numbers::pi / 6, 1e-15);
    ge::Point3d s;
    arc->getStartPoint(s);
    // With the normal along -Z, DXF's arbitrary axis rule gives the object system an X axis of
    // (-1, 0, 0) and a Y axis of (0, 1, 0). At 30 degrees on a radius of 5 the point is (4.33,
    // 2.5) in the object system and so (-4.33, 2.5) in the world: x changes its sign, y does not.
    // A reader that ignored the extrusion would fail on x alone.
    EXPECT_NEAR(s.x, -5 * std::cos(std::numbers::pi / 6), 1e-12);
    EXPECT_NEAR(s.y, 2.5, 1e-12);
    // The spline with weights.
    const auto* spline = Spline::cast(ents[9]);
    EXPECT_TRUE(spline->isRational());
    // 1, 0.5 and 2 have exact binary forms, so the weights can be compared with plain equality.
    EXPECT_EQ(spline->weights(), (std::vector<double>{1, 0.5, 2, 1}));
    EXPECT_EQ(spline->knots().back(), 2.0);
    // The polyline's bulge.
    const auto* pl = Polyline::cast(ents[10]);
    EXPECT_TRUE(pl->isClosed());
    EXPECT_EQ(pl->vertices()[0].bulge, 0.5);
    // New handles come after every handle of the file.
    for (ObjectId id : db->allObjectIds()) EXPECT_LT(db->objectAt(id)->handle(), db->handleSeed());
}

TEST(DxfReader, R12DrawingLoads)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r12_simple.dxf", error);
    ASSERT_TRUE(db) << error;
    const auto ents = modelSpace(*db);
    // Fatal, since positions 0, 1 and 4 are read below and a shorter vector would be indexed past
    // its end.
    ASSERT_EQ(ents.size(), 6u);
    const auto* ref = BlockReference::cast(ents[0]);
    ASSERT_TRUE(ref);
    // The insert holds the id of its block record, not the name the file gives. Following that id
    // to DOOR shows that the reader joined the two.
    const auto* door = BlockTableRecord::cast(db->objectAt(ref->blockTableRecord()));
    EXPECT_EQ(door->getName(), L"DOOR");
    EXPECT_EQ(door->entityIds().size(), 2u);
    EXPECT_EQ(ents[1]->layer(), L"Walls");
    // R12 has no LWPOLYLINE, so a polyline there is a POLYLINE with VERTEX records and has to come
    // out as the old class, not as Polyline.
    EXPECT_TRUE(Polyline2d::cast(ents[4]));
}

// The two fixtures take different ways to the same kind of text: bytes of code page 1251 in an
// R2000 file, UTF-8 in an R2010 file. Both must end as the same Unicode letters.
TEST(DxfReader, TextByCodePageAndUtf8)
{
    struct Case { const char* file; const wchar_t* layer; };
    for (const Case& c : {Case{"/host_r2000_cp1251.dxf", L"Двери"}, Case{"/host_r2010_utf8.dxf", L"Стены"}}) {
        std::string error;
        auto db = loadDxf(kData + c.file, error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(modelSpace(*db).at(0)->layer(), c.layer) << c.file;
        const auto* layers = LayerTable::cast(db->objectAt(db->layerTableId()));
        std::wstring upper = c.layer;
        // Capitals made by hand, because towupper depends on the locale the test runs in. The
        // small letters U+0430 to U+044F lie 32 above their capitals, so U+0432 becomes U+0412; a
        // first letter that is a capital already falls outside the range and stays. The table must
        // then find the layer by the all-capitals name, which shows that its lookup ignores case
        // beyond ASCII.
        for (auto& ch : upper) ch = (ch >= L'а' && ch <= L'я') ? ch - 32 : ch;
        EXPECT_TRUE(layers->has(upper)) << c.file;
    }
}

TEST(DxfReader, UnicodeEscapesAreDecoded)
{
    std::string error;
    // The doubled backslashes put \U+0421 and \U+043b into the file as plain ASCII. The second has
    // a small hex digit, so both cases of digits are covered. No table declares the layer, and the
    // entity keeps its name all the same.
    auto db = loadDxfFromString(drawing("0\nLINE\n5\n20\n8\n\\U+0421\\U+043b\n10\n0\n20\n0\n11\n1\n21\n0\n"), "t", error);
    ASSERT_TRUE(db);
    EXPECT_EQ(modelSpace(*db).at(0)->layer(), L"Сл");
}

// Every refusal has to give a null database and a message a user can act on: the name of the
// input, the line, and the reason, all on one line.
TEST(DxfReader, BadInputIsRefusedWithTheLine)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expect; // part of the message
    };
    const std::string good = drawing("0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n");
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"bad code", drawing("0\nLINE\nxx\n0\n"), "line 27: bad group code"},
        {"section without a name", "0\nSECTION\n9\n$ACADVER\n0\nENDSEC\n0\nEOF\n", "line 3: section without a name"},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), "binary DXF"},
        {"not dxf", "hello world\n", "not a DXF file"},
        {"no eof", good.substr(0, good.rfind("0\nEOF")), "no 0 EOF"},
        {"empty", "", "not a DXF file"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto db = loadDxfFromString(c.text, "in.dxf", error);
        EXPECT_FALSE(db) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the input's name and a line number.
        EXPECT_EQ(error.rfind("in.dxf: line ", 0), 0u) << c.name << ": " << error;
    }
}

TEST(DxfReader, RefusedFileLeavesTheDatabaseAsItWas)
{
    Database db;
    // Counted, not taken as 0: a new Database may hold objects of its own before anything is
    // loaded, and it is those that must still be there, with nothing added.
    const std::size_t before = db.objectCount();
    std::string error;
    EXPECT_FALSE(loadDxf(kData + "/does-not-exist.dxf", db, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(db.objectCount(), before);
}

TEST(DxfReader, MalformedValuesAreDroppedAndLoadingGoesOn)
{
    // A malformed value in a property the entity may go without drops that
    // pair; one in its geometry drops the entity. Either way a debugger line
    // names it, and the rest of the drawing loads.
    const std::string good = "0\nLINE\n5\n40\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n";
    // A line with handle 30 whose extra pairs stand between its layer and its start point. Damage
    // in extra must therefore leave the pairs after it readable, which the later check on the
    // start point's x of 5 shows; x replaces that coordinate when the geometry itself is to be
    // bad.
    auto line = [](const std::string& extra, const std::string& x = "5") {
        return "0\nLINE\n5\n30\n8\n0\n" + extra + "10\n" + x + "\n20\n0\n11\n1\n21\n0\n";
    };
    struct Case {
        const char* name;
        std::string entities;
        std::size_t kept; // entities in model space
        int color;        // of the first one, when kept
        const wchar_t* debug;
    };
    // 1 followed by 400 zeros, far above the largest double of about 1.8e308. It has no exponent,
    // so it tests the digits alone; "1e400" below is the same number written short.
    const std::string huge = "1" + std::string(400, '0');
    // The smallest 64-bit integer is here because its negation does not fit in 64 bits, so a
    // reader that takes the absolute value first goes wrong. 40000 fits an int but not the signed
    // 16 bits of group code 62, whose limit is 32767. Both leave the colour at 256, which is
    // ByLayer. -3 is in range and reads as 3 without a debugger line. The handle of 18 hex digits
    // is two more than 64 bits hold. One bad vertex drops its whole polyline, and the line names
    // the polyline's handle, 30, since the vertex has none.
    const std::vector<Case> cases = {
        {"smallest colour", line("62\n-9223372036854775808\n"), 2, 256, L"group code 62"},
        {"colour beyond 16 bits", line("62\n40000\n"), 2, 256, L"group code 62"},
        {"negative colour in range", line("62\n-3\n"), 2, 3, nullptr},
        {"unknown group code", line("1234\nx\n"), 2, 256, L"unknown group code"},
        {"empty handle", "0\nLINE\n5\n\n8\n0\n10\n5\n20\n0\n11\n1\n21\n0\n", 2, 256, L"group code 5 holds ''"},
        {"overlong handle", line("330\n123456789ABCDEF012\n"), 2, 256, L"group code 330"},
        {"text for a coordinate", line("", "abc"), 1, 0, L"LINE '30' from line 25 dropped"},
        {"beyond the double range", line("", huge), 1, 0, L"LINE '30'"},
        {"exponent beyond the range", line("", "1e400"), 1, 0, L"LINE '30'"},
        {"nan", line("", "nan"), 1, 0, L"LINE '30'"},
        {"inf", line("", "-inf"), 1, 0, L"LINE '30'"},
        {"two signs", line("", "+-1"), 1, 0, L"LINE '30'"},
        {"point without its y", "0\nLINE\n5\n30\n8\n0\n10\n5\n11\n1\n21\n0\n", 1, 0, L"a point's x without its y"},
        {"unclosed application group", line("102\n{ACAD_REACTORS\n330\n1F\n"), 2, 256, L"does not open and close"},
        {"circle radius", "0\nCIRCLE\n5\n30\n8\n0\n10\n0\n20\n0\n40\n1e999\n", 1, 0, L"CIRCLE '30'"},
        {"vertex of a polyline", "0\nPOLYLINE\n5\n30\n8\n0\n66\n1\n10\n0\n20\n0\n0\nVERTEX\n8\n0\n10\nnan\n20\n0\n"
                                 "0\nSEQEND\n8\n0\n", 1, 0, L"POLYLINE '30'"},
    };
    for (const auto& c : cases) {
        // The output gathers across loads. A line left from the case before could satisfy this
        // case's search, or spoil the one that expects no output.
        win::clearDebugOutput();
        std::string error;
        auto db = loadDxfFromString(drawing(c.entities + good), "t.dxf", error);
        ASSERT_TRUE(db) << c.name << ": " << error;
        const auto ents = modelSpace(*db);
        ASSERT_EQ(ents.size(), c.kept) << c.name;
        // The well-formed line is put after the damaged entity, so back() finds it whether one or
        // two entities were kept. It proves that reading went on past the damage.
        EXPECT_EQ(Line::cast(ents.back())->endPoint().x, 1.0) << c.name; // the good line
        // With one entity kept, ents[0] is the good line itself, so the damaged one's colour and
        // start point can be checked only when both are there.
        if (c.kept == 2) {
            EXPECT_EQ(ents[0]->color().colorIndex(), c.color) << c.name;
            EXPECT_EQ(Line::cast(ents[0])->startPoint().x, 5.0) << c.name;
        }
        const std::wstring out = win::debugOutput();
        if (c.debug) {
            EXPECT_NE(out.find(c.debug), std::wstring::npos) << c.name << ": " << toUtf8(out);
            EXPECT_NE(out.find(L"DXF t.dxf: line "), std::wstring::npos) << c.name;
        } else {
            EXPECT_TRUE(out.empty()) << c.name << ": " << toUtf8(out);
        }
        // ezdxf opens what is saved (the drawing is too sparse for a clean audit).
        const auto report = savedAndChecked(*db, "malformed.dxf");
        EXPECT_EQ(report.auditErrors, 0) << c.name << ": " << report.text();
        // The report has one "entity model" line for each entity in model space, so ezdxf must
        // count as many as the reader kept.
        EXPECT_EQ(report.with("entity model").size(), c.kept) << c.name << ": " << report.text();
    }
}

TEST(DxfReader, LayerColourIsReadIntoItsRange)
{
    // Written out in full because drawing() has no TABLES section to put a layer in.
    const std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
                             "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n5\n2\n70\n1\n"
                             "0\nLAYER\n5\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n2\nWalls\n70\n0\n"
                             "62\n-9223372036854775808\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
    std::string error;
    auto db = loadDxfFromString(text, "t", error);
    ASSERT_TRUE(db) << error;
    const auto* layers = LayerTable::cast(db->objectAt(db->layerTableId()));
    ObjectId id;
    ASSERT_EQ(layers->getAt(L"Walls", id), eOk);
    const auto* rec = LayerTableRecord::cast(db->objectAt(id));
    // In a layer record a negative colour means that the layer is off. The value here is negative
    // but out of range, so it has to be dropped as a whole: a reader that looked at the sign first
    // would get the colour right and still turn the layer off.
    EXPECT_FALSE(rec->isOff());
    EXPECT_EQ(rec->color().colorIndex(), 7); // the default of a layer without a colour
}

TEST(DxfReader, NumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the pointer setlocale returns is into storage that the next call may
    // overwrite.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"); // may be missing; the reader must not care either way
    std::string error;
    auto db = loadDxfFromString(drawing("0\nLINE\n8\n0\n10\n1.5\n20\n0\n11\n2.25\n21\n0\n"), "t", error);
    std::string text;
    // Saving happens under the foreign locale too. With a decimal comma, C's own conversions would
    // stop at the 1 of "1.5" when reading and print "2,25" when writing, so both directions need
    // the test.
    if (db) saveDxfToString(*db, text, error);
    // Put back before the first ASSERT. A fatal failure leaves the function right there, and the
    // tests after it would run with the changed locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(Line::cast(modelSpace(*db).at(0))->startPoint().x, 1.5);
    EXPECT_NE(text.find("\n2.25\n"), std::string::npos);
}

TEST(DxfReader, CustomEntitiesAnswerTheirClassName)
{
    // Group code 1 is the name records use in the file, 2 the name of the class. The entity below
    // is written under the first and must answer with the second, so the reader has to look it up
    // in this record.
    const std::string classes = "0\nCLASS\n1\nAECC_FEATURE_LINE\n2\nAeccDbFeatureLine\n3\nAECC\n90\n0\n280\n0\n281\n1\n";
    std::string error;
    auto db = loadDxfFromString(drawing("0\nAECC_FEATURE_LINE\n5\n30\n8\n0\n", classes), "t", error);
    ASSERT_TRUE(db) << error;
    const Entity* e = modelSpace(*db).at(0);
    EXPECT_EQ(e->className(), L"AeccDbFeatureLine");
    EntityList pieces;
    // An entity the reader knows only by its class record has no geometry to take apart. It has to
    // say so by its status.
    EXPECT_EQ(e->explode(pieces), eNotApplicable);
}

TEST(DxfReader, LoadingIsLinearEnoughForLargeFiles)
{
    // 20,000 lines in one string: a quadratic reader would take minutes.
    std::string ents;
    // The names run through L0 to L49 again and again, and no table declares them, so finding or
    // making a layer is part of the load that must stay quick. Time is not asserted: a slow reader
    // shows as a test that hangs, not as a failed comparison.
    for (int i = 0; i < 20000; ++i)
        ents += "0\nLINE\n8\nL" + std::to_string(i % 50) + "\n10\n" + std::to_string(i) + "\n20\n0\n11\n" +
                std::to_string(i + 1) + "\n21\n0\n";
    std::string error;
    auto db = loadDxfFromString(drawing(ents), "big", error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(modelSpace(*db).size(), 20000u);
}

TEST(DxfReader, ADrawingReadFromDiskLoadsAsItsTextDoes)
{
    // The file's text is given back as it is read: a file of several megabytes whose sections come out of
    // their reading order (entities, then the block they insert, then the header) loads all the same.
    std::string ents = "0\nINSERT\n5\n10\n8\n0\n2\nB\n10\n0\n20\n0\n";
    std::string block = "0\nBLOCK\n5\n11\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n";
    for (int i = 0; i < 40000; ++i) {
        // The lines take the handles 1000, 1002 and so on, the circles 1001, 1003 and so on, up to
        // 80999. These are decimal digits that the reader takes as hexadecimal; different digits
        // still give different numbers, so no two handles clash, and 10, 11 and 12 stay free for
        // the insert and the block's two ends.
        const std::string line = "0\nLINE\n5\n" + std::to_string(1000 + 2 * i) + "\n8\nL" + std::to_string(i % 50) +
                                 "\n10\n" + std::to_string(i) + ".25\n20\n0\n11\n" + std::to_string(i + 1) + "\n21\n0\n";
        ents += line;
        block += "0\nCIRCLE\n5\n" + std::to_string(1001 + 2 * i) + "\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n40\n1\n";
    }
    block += "0\nENDBLK\n5\n12\n8\n0\n";
    const std::string text = "0\nSECTION\n2\nENTITIES\n" + ents + "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + block +
                             "0\nENDSEC\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$CLAYER\n8\nL7\n"
                             "0\nENDSEC\n0\nEOF\n";
    // Guards the test's own premise: a text that shrank below 3 MiB would no longer show anything
    // about large files.
    ASSERT_GT(text.size(), 3u << 20);
    const std::string path = tempPath("from_disk.dxf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // loadDxf opens the path. Binary mode keeps the line ends as they are in text.
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    auto fromDisk = loadDxf(path, error);
    ASSERT_TRUE(fromDisk) << error;
    // Given the path as its name, so that the two loads differ in nothing but where the text comes
    // from.
    auto fromText = loadDxfFromString(text, path, error);
    ASSERT_TRUE(fromText) << error;
    const auto ms = modelSpace(*fromDisk);
    // One insert and 40,000 lines. The insert was written first and so is the front entity; the
    // last line has i = 39999 and starts at x = 39999.25, which a double holds exactly.
    ASSERT_EQ(ms.size(), 40001u);
    EXPECT_EQ(Line::cast(ms.back())->startPoint().x, 39999.25);
    const auto* btr = BlockTableRecord::cast(fromDisk->objectAt(BlockReference::cast(ms.front())->blockTableRecord()));
    ASSERT_TRUE(btr);
    EXPECT_EQ(btr->entityIds().size(), 40000u);
    // $CLAYER names L7, a layer known only from the entities that lie on it. The header must end
    // up pointing at that same layer record.
    const auto* clayer = LayerTableRecord::cast(fromDisk->objectAt(fromDisk->clayer()));
    ASSERT_TRUE(clayer);
    EXPECT_EQ(clayer->getName(), L"L7");
    std::string a, b;
    ASSERT_TRUE(saveDxfToString(*fromDisk, a, error)) << error;
    ASSERT_TRUE(saveDxfToString(*fromText, b, error)) << error;
    // Compared inside EXPECT_TRUE because a failed EXPECT_EQ would print both texts, each of them
    // several megabytes.
    EXPECT_TRUE(a == b);
}

TEST(DxfReader, LargeBlockLoadsAndSavesWithEveryEntity)
{
    std::string error;
    auto db = loadDxf(kData + "/host_r2000_big_block.dxf", error);
    ASSERT_TRUE(db) << error;
    const auto* blocks = BlockTable::cast(db->objectAt(db->blockTableId()));
    ObjectId big;
    ASSERT_EQ(blocks->getAt(L"BIG", big), eOk);
    const auto* btr = BlockTableRecord::cast(db->objectAt(big));
    ASSERT_EQ(btr->entityIds().size(), 2000u);
    // The block's lines start at x = 0, 1, 2 and so on in the fixture's order, so the last of 2000
    // at 1999 shows that the order held as well as the count.
    EXPECT_EQ(Line::cast(db->objectAt(btr->entityIds().back()))->startPoint().x, 1999.0);
    const auto report = savedAndChecked(*db, "big_block.dxf");
    expectClean(report);
    EXPECT_EQ(report.with("block BIG"), std::vector<std::string>{"block BIG 0 2000"}) << report.text();
}

namespace {

// The bytes of the file unchanged, which the code page tests depend on: binary mode does no
// newline translation and nothing is decoded. A file that cannot be opened gives an empty string,
// which then shows up as a failed search in replacedOnce.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What /usr/bin/python3 prints for a short ezdxf script run on path (the script reads sys.argv[1]).
std::string ezdxfSays(const std::string& script, const std::string& path)
{
    const std::string scriptPath = tempPath("says.py");
    // Each call writes the same script file anew. The temporary stream closes it before Python is
    // started on the next line.
    std::ofstream(scriptPath) << "import sys\nimport ezdxf\n" << script << "\n";
    // Standard error is joined to the output, so a script that fails answers with its traceback
    // and the caller's comparison shows it; the exit status is not looked at. The single quotes
    // carry blanks in a path through the shell, but a path with a single quote in it would end
    // them.
    FILE* p = popen(("/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The report's lines as a multiset: two drawings may list the same things in another order and
// still be equal, while a line that occurs twice in one and once in the other makes them differ.
std::multiset<std::string> linesOf(const hosttest::DxfReport& r, const std::string& prefix)
{
    const auto v = r.with(prefix);
    return {v.begin(), v.end()};
}

// Changes the first occurrence only, so from has to be long enough to hit the intended place
// first. If a fixture no longer contains it, the test fails here; without that, the case would go
// on with an undamaged drawing and might pass for no reason.
std::string replacedOnce(std::string s, const std::string& from, const std::string& to)
{
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The text of the section named name, from its "0 SECTION" to its "0 ENDSEC" (ezdxf's layout).
std::string sectionOf(const std::string& text, const std::string& name)
{
    // The section has to be there, since substr throws when b is npos. The end is the first ENDSEC
    // after b, and the 11 added is the length of "  0\nENDSEC\n": four characters for the code
    // line, six for the word and one newline. The closing pair is thus part of the result, which
    // can be cut out and put back as a whole.
    const auto b = text.find("  0\nSECTION\n  2\n" + name + "\n");
    const auto e = text.find("  0\nENDSEC\n", b);
    return text.substr(b, e + 11 - b);
}

} // namespace

TEST(DxfReader, NameWhereAHandleBelongsBecomesTheNamedRecordsHandle)
{
    std::string error;
    win::clearDebugOutput();
    auto db = loadDxf(kData + "/host_r2000_dimstyle_names.dxf", error);
    ASSERT_TRUE(db) << error;
    // Two names stand where handles belong. The first names a record that exists and is turned
    // into its handle; the second names none, so its pair cannot be kept. The reader has to report
    // both.
    EXPECT_NE(win::debugOutput().find(L"group code 340 names 'Standard'"), std::wstring::npos);
    EXPECT_NE(win::debugOutput().find(L"'NoSuchBlock'"), std::wstring::npos);
    const std::string path = tempPath("dimstyle_names.dxf");
    ASSERT_TRUE(saveDxf(*db, path, error)) << error;
    expectClean(hosttest::checkWithEzdxf(path));
    // ezdxf follows the handle to the text style's name; the block no record names is gone.
    EXPECT_EQ(ezdxfSays("s = ezdxf.readfile(sys.argv[1]).dimstyles.get('Standard').dxf\n"
                        "print(repr(s.get('dimtxsty')), repr(s.get('dimldrblk')))",
                        path),
              "'Standard' ''");
}

TEST(DxfReader, WhatOtherWritersDoStillLoads)
{
    const std::string original = fileText(kData + "/host_r2000_blocks.dxf");
    // ezdxf's own reading of the fixture is the yardstick, so the test states no entity counts of
    // its own and follows the fixture when that changes.
    const auto expected = hosttest::checkWithEzdxf(kData + "/host_r2000_blocks.dxf");
    std::string cr = original;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    std::string blanks;
    // Goes through the text line by line. The newlines copied so far equal the lines done, so an
    // even count means that the next line is a group code: with 0 copied, "  0" gets blanks; with
    // 1 copied, "SECTION" does not. The text must end in a newline, because the step is n + 1 and
    // npos + 1 is 0, the start again.
    for (std::size_t i = 0, n = 0; i < original.size(); i = n + 1) {
        n = original.find('\n', i);
        const std::string line = original.substr(i, n - i);
        // Every line that is a group code (the even ones) gets blanks after it too.
        blanks += line + ((blanks.empty() || std::count(blanks.begin(), blanks.end(), '\n') % 2 == 0) ? "  \n" : "\n");
    }
    const std::string tables = sectionOf(original, "TABLES"), blocks = sectionOf(original, "BLOCKS");
    std::string blocksFirst = original;
    // Cut out first, put back second. With the insertion first, find would meet the new copy
    // before the old one and erase that, and the sections would stand as they did before.
    blocksFirst.erase(blocksFirst.find(blocks), blocks.size());
    blocksFirst.insert(blocksFirst.find(tables), blocks);
    struct Case { const char* name; std::string text; };
    // The mark is the three bytes of UTF-8's U+FEFF, standing before the first group code. 1A is
    // the end-of-file byte of DOS text files. The fourth case also puts blanks around the word
    // SECTION, so a value the reader compares by name has to be trimmed like a code.
    const std::vector<Case> cases = {
        {"byte-order mark", "\xEF\xBB\xBF" + original},
        {"CR line ends", cr},
        {"blank lines and an end byte after EOF", original + "\n\n\x1A"},
        {"blanks around codes and the first SECTION", replacedOnce(blanks, "SECTION\n", "  SECTION \n")},
        {"BLOCKS before TABLES", blocksFirst},
    };
    for (const auto& c : cases) {
        std::string error;
        auto db = loadDxfFromString(c.text, "in.dxf", error);
        ASSERT_TRUE(db) << c.name << ": " << error;
        const auto report = savedAndChecked(*db, "variant.dxf");
        expectClean(report);
        EXPECT_EQ(linesOf(report, "block "), linesOf(expected, "block ")) << c.name << "\n" << report.text();
        EXPECT_EQ(linesOf(report, "entity "), linesOf(expected, "entity ")) << c.name;
        EXPECT_EQ(linesOf(report, "layer "), linesOf(expected, "layer ")) << c.name;
    }
}

TEST(DxfReader, TextKeepsItsCharacters)
{
    struct Case { const char* file; const wchar_t* layer; };
    for (const Case& c : {Case{"/host_r2000_cp932.dxf", L"図面"}, Case{"/host_r2000_cp936.dxf", L"图层"},
                          Case{"/host_r2000_cp949.dxf", L"도면"}, Case{"/host_r2000_cp950.dxf", L"圖層"}}) {
        std::string error;
        auto db = loadDxf(kData + c.file, error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(modelSpace(*db).at(0)->layer(), c.layer) << c.file;
        const auto report = savedAndChecked(*db, "codepage.dxf");
        expectClean(report);
        // Exactly one line: the name went out in the file's encoding and came back the same from
        // another program, and no second layer arose beside it from a different spelling.
        EXPECT_EQ(report.with("layer " + toUtf8(c.layer)).size(), 1u) << c.file << "\n" << report.text();
    }
    // Bytes cp1252 leaves undefined come back as they were.
    std::string error;
    // 81, 8D, 8F, 90 and 9D are the five bytes to which code page 1252 gives no character. They
    // are read as the code points of the same number, U+0081 and so on, which lets the writer give
    // back the same bytes.
    auto db = loadDxf(kData + "/host_r2000_cp1252_undefined.dxf", error);
    ASSERT_TRUE(db) << error;
    const std::string path = tempPath("undefined.dxf");
    ASSERT_TRUE(saveDxf(*db, path, error)) << error;
    const std::string saved = fileText(path);
    std::size_t count = 0;
    // Searches the raw bytes of the saved file with newlines at both ends, so only a whole value
    // counts and not part of a longer one.
    for (std::size_t at = saved.find("\nBytes\x81\x8D\x8F\x90\x9D\n"); at != std::string::npos;
         at = saved.find("\nBytes\x81\x8D\x8F\x90\x9D\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u); // the layer and the line's layer name
    const LayerTable* layers = LayerTable::cast(db->objectAt(db->layerTableId()));
    EXPECT_TRUE(layers->has(std::wstring(L"Bytes\u0081\u008D\u008F\u0090\u009D")));
}

TEST(DxfReader, RecordsWithoutAPlaceAreDroppedWithALine)
{
    const std::string original = fileText(kData + "/host_r2000_blocks.dxf");
    // Handle FFF0 is the mark by which the stray record is found again in the saved file. The
    // codes are padded as in the fixture.
    const std::string stray = "  0\nLINE\n  5\nFFF0\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n";
    struct Case { const char* name; std::string text; const wchar_t* debug; std::size_t strayKept; };
    // The replacements act on the first match: the first ENDTAB closes the first table, for
    // instance, so that is where the stray line or LTYPE goes. Only the last case expects FFF0 to
    // survive. The layout, layer and table cases put no FFF0 in, so for them the debugger line and
    // the clean audit are the real checks.
    const std::vector<Case> cases = {
        {"outside any block", replacedOnce(original, "  2\nBLOCKS\n", "  2\nBLOCKS\n" + stray),
         L"LINE outside any block dropped", 0},
        {"between two tables", replacedOnce(original, "  0\nENDTAB\n", "  0\nENDTAB\n" + stray),
         L"LINE outside any table dropped", 0},
        {"table record without a name",
         replacedOnce(original, "  0\nENDTAB\n", "  0\nLTYPE\n  5\nFFF0\n100\nAcDbSymbolTableRecord\n 70\n0\n  0\nENDTAB\n"),
         L"LTYPE without a name dropped", 0},
        {"table record without its own subclass marker",
         replacedOnce(original, "  0\nENDTAB\n", "  0\nLTYPE\n  5\nFFF0\n100\nAcDbSymbolTableRecord\n  2\nOwn\n 70\n0\n  0\nENDTAB\n"),
         L"LTYPE with its name outside its subclass dropped", 0},
        {"layout of a block record that is not there", replacedOnce(original, " 76\n1\n330\n17\n", " 76\n1\n330\nFFF1\n"),
         L"LAYOUT dropped: the block record it names is not in the drawing", 0},
        {"layer without a name", replacedOnce(original, "  2\nDefpoints\n", ""), L"LAYER without a name dropped", 0},
        // Readers find a table by its name: one they do not know, or none, cannot be written back.
        {"table of an unknown name", replacedOnce(original, "  0\nTABLE\n  2\nVIEW\n", "  0\nTABLE\n  2\n67\n"),
         L"table '67' dropped with its records", 0},
        {"table without a name", replacedOnce(original, "  0\nTABLE\n  2\nVIEW\n", "  0\nTABLE\n"),
         L"table '' dropped with its records", 0},
        {"table record among entities",
         replacedOnce(original, "  2\nENTITIES\n", "  2\nENTITIES\n  0\nSTYLE\n  5\nFFF0\n  2\nOwn\n 70\n0\n"),
         L"STYLE (not an entity) among entities dropped", 0},
        // A section the reader does not know passes through as it was.
        {"section of its own", replacedOnce(original, "  0\nSECTION\n  2\nOBJECTS\n",
                                            "  0\nSECTION\n  2\nOWNDATA\n" + stray + "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n"),
         nullptr, 1},
    };
    for (const auto& c : cases) {
        win::clearDebugOutput();
        std::string error;
        auto db = loadDxfFromString(c.text, "in.dxf", error);
        ASSERT_TRUE(db) << c.name << ": " << error;
        if (c.debug) {
            EXPECT_NE(win::debugOutput().find(c.debug), std::wstring::npos) << c.name << ": " << toUtf8(win::debugOutput());
        }
        const std::string path = tempPath("stray.dxf");
        ASSERT_TRUE(saveDxf(*db, path, error)) << error;
        expectClean(hosttest::checkWithEzdxf(path));
        // Both sides are truth values: the mark is in the saved text exactly when the case says
        // that it is kept.
        EXPECT_EQ(fileText(path).find("\nFFF0\n") != std::string::npos, c.strayKept == 1) << c.name;
    }
}

TEST(DxfReader, UnknownVersionAndMissingTableEndStillSaveReadably)
{
    const std::string original = fileText(kData + "/host_r2000_blocks.dxf");
    const auto expected = hosttest::checkWithEzdxf(kData + "/host_r2000_blocks.dxf");
    const auto ltype = original.find("  2\nLTYPE\n");
    std::string noEndtab = original;
    // The search starts at the LTYPE table's name, so the ENDTAB removed is the one that closes
    // that table and not an earlier one. 11 is the length of "  0\nENDTAB\n".
    noEndtab.erase(noEndtab.find("  0\nENDTAB\n", ltype), 11);
    struct Case { const char* name; std::string text; const wchar_t* debug; };
    const std::vector<Case> cases = {
        {"garbage version", replacedOnce(original, "\nAC1015\n", "\nAC10XX\n"), L"unknown version 'AC10XX'"},
        {"table without its end", noEndtab, L"table LTYPE has no ENDTAB"},
    };
    for (const auto& c : cases) {
        win::clearDebugOutput();
        std::string error;
        auto db = loadDxfFromString(c.text, "in.dxf", error);
        ASSERT_TRUE(db) << c.name << ": " << error;
        EXPECT_NE(win::debugOutput().find(c.debug), std::wstring::npos) << c.name << ": " << toUtf8(win::debugOutput());
        const auto report = savedAndChecked(*db, "readable.dxf");
        expectClean(report);
        // Both cases must be saved as AC1015: the version that cannot be read is replaced by it,
        // and the other drawing had it from the start.
        EXPECT_EQ(report.version, "AC1015") << c.name;
        EXPECT_EQ(linesOf(report, "entity "), linesOf(expected, "entity ")) << c.name;
        EXPECT_EQ(linesOf(report, "layer "), linesOf(expected, "layer ")) << c.name;
    }
}

TEST(DxfReader, HandlesNearTheEndOfTheirSpaceNeverWrap)
{
    const std::string original = fileText(kData + "/host_r2000_blocks.dxf");
    const auto expected = hosttest::checkWithEzdxf(kData + "/host_r2000_blocks.dxf");
    // The handle of the model-space line on layer "walls".
    const auto line = original.find("  0\nLINE\n", original.find("  2\nENTITIES\n"));
    // The 4 steps over "  5\n", so h is the first character of the handle and the handle runs up
    // to the next newline.
    const auto h = original.find("  5\n", line) + 4;
    const std::string handle = original.substr(h, original.find('\n', h) - h);
    auto withHandle = [&](const std::string& to) {
        std::string s = original;
        s.replace(h, handle.size(), to);
        return s;
    };
    auto withSeed = [](std::string s, const std::string& to) {
        // 14 is the length of "$HANDSEED\n  5\n": nine characters, a newline and the four of the
        // code line. What follows up to the newline is the seed.
        const auto at = s.find("$HANDSEED\n  5\n") + 14;
        s.replace(at, s.find('\n', at) - at, to);
        return s;
    };
    struct Case { const char* name; std::string text; };
    // From FFFFFFFFFFFFFFF0 on there are 16 handles left, so a plain counter would give the 17th
    // of the 20 lines added below handle 0. FFFFFFFFFFFFFFFF leaves no number for a seed above it,
    // so the fixture's line cannot keep that handle and also lie below the seed. The third case
    // has both the handle and the seed near the limit.
    const std::vector<Case> cases = {
        {"seed", withSeed(original, "FFFFFFFFFFFFFFF0")},
        {"last handle", withHandle("FFFFFFFFFFFFFFFF")},
        {"both", withSeed(withHandle("FFFFFFFFFFFFFFF0"), "FFFFFFFFFFFFFFFF")},
    };
    for (const auto& c : cases) {
        std::string error;
        auto db = loadDxfFromString(c.text, "in.dxf", error);
        ASSERT_TRUE(db) << c.name << ": " << error;
        {
            // Open for writing only inside these braces; the pointer is gone before the database
            // is walked and saved below.
            ObjectPtr<BlockTableRecord> ms(db->modelSpaceId(), OpenMode::kForWrite);
            ASSERT_EQ(ms.openStatus(), eOk);
            for (int i = 0; i < 20; ++i) {
                auto* l = new Line({0, 0, 0}, {1.0 + i, 1, 0});
                ObjectId id;
                ASSERT_EQ(ms->appendEntity(l, id), eOk);
                // The appended line is closed here, not deleted: the walk over allObjectIds below
                // finds it again as part of the database.
                l->close();
            }
        }
        // Three rules for every object, old or new: its handle is not 0, which names nothing; no
        // other object has it; and it lies below the seed, so the next handle given out cannot
        // meet it.
        std::set<std::uint64_t> seen;
        for (ObjectId id : db->allObjectIds()) {
            const std::uint64_t hh = db->objectAt(id)->handle();
            EXPECT_NE(hh, 0u) << c.name;
            EXPECT_TRUE(seen.insert(hh).second) << c.name << ": duplicate " << hh;
            EXPECT_LT(hh, db->handleSeed()) << c.name;
        }
        const auto report = savedAndChecked(*db, "handles.dxf");
        expectClean(report);
        // The damaged handle must not cost an entity: ezdxf has to see all of the fixture's model
        // space and the 20 lines added.
        EXPECT_EQ(report.with("entity model").size(), expected.with("entity model").size() + 20) << c.name;
        EXPECT_EQ(linesOf(report, "block "), linesOf(expected, "block ")) << c.name;
    }
}

TEST(DxfReader, SectionOfAnR12DrawingThatIsNotKeptIsNamed)
{
    std::string text = fileText(kData + "/host_r12_simple.dxf");
    // The section goes in front of the EOF pair, the last place a reader looks at. An R2000
    // drawing passes such a section through; an R12 drawing drops it, and the debugger line is
    // then the only trace of the loss.
    text = replacedOnce(text, "  0\nEOF", "  0\nSECTION\n  2\nOWNDATA\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n"
                                          "  0\nENDSEC\n  0\nEOF");
    win::clearDebugOutput();
    std::string error;
    auto db = loadDxfFromString(text, "in.dxf", error);
    ASSERT_TRUE(db) << error;
    EXPECT_NE(win::debugOutput().find(L"section OWNDATA of an R12 drawing is not kept"), std::wstring::npos)
        << toUtf8(win::debugOutput());
    expectClean(savedAndChecked(*db, "r12_own.dxf"));
}

TEST(DxfReader, HeaderVariablesKeepTheirShape)
{
    // One value or one point per variable; anything else is dropped with a line.
    const std::string text = "0\nSECTION\n2\nHEADER\n70\n1\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n"
                             "9\n$EXTMIN\n10\n0\n20\n0\n30\n0\n9\n$TWO\n70\n1\n3\nx\n9\nNODOLLAR\n70\n1\n"
                             "9\n  $INSUNITS \n70\n4\n9\n$LUNITS\n70\n99999\n0\nENDSEC\n"
                             "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n";
    win::clearDebugOutput();
    std::string error;
    auto db = loadDxfFromString(text, "h.dxf", error);
    ASSERT_TRUE(db) << error;
    const std::wstring out = win::debugOutput();
    for (const wchar_t* expected : {L"line 5: header pairs outside any variable dropped", L"'$TWO' dropped: 2 values",
                                    L"'NODOLLAR' dropped: not a variable name", L"'$LUNITS' dropped: group code 70"})
        EXPECT_NE(out.find(expected), std::wstring::npos) << toUtf8(expected) << "\n" << toUtf8(out);
    const std::string path = tempPath("header.dxf");
    ASSERT_TRUE(saveDxf(*db, path, error)) << error;
    // Asks for the two kept variables by value and for the two dropped ones by their absence, so a
    // reader that dropped too much fails as surely as one that kept too much.
    EXPECT_EQ(ezdxfSays("h = ezdxf.readfile(sys.argv[1]).header\n"
                        "print(h.get('$INSUNITS'), tuple(h.get('$EXTMIN')), '$TWO' in h, '$LUNITS' in h)",
                        path),
              "4 (0.0, 0.0, 0.0) False False");
}

namespace {

// Every block record with its entities (class, handle, paper-space flag), in table order.
std::string contentOf(const Database& db)
{
    // The handles are part of the text, so two drawings are equal only if each entity came back
    // under its own handle and in its old place. std::hex stays set on the stream, which makes
    // them print as the file writes them.
    std::ostringstream out;
    const auto* table = BlockTable::cast(db.objectAt(db.blockTableId()));
    for (ObjectId id : table->recordIds(true)) {
        const auto* b = BlockTableRecord::cast(db.objectAt(id));
        out << "block " << std::hex << b->handle() << " '" << toUtf8(b->getName()) << "':";
        for (ObjectId e : b->entityIds(true)) {
            const auto* ent = Entity::cast(db.objectAt(e));
            out << ' ' << toUtf8(ent->className()) << '/' << ent->handle() << (ent->isPaperSpace() ? "/paper" : "");
        }
        out << '\n';
    }
    return out.str();
}

} // namespace

TEST(DxfReader, SavedDrawingLoadsBackWithTheSameEntities)
{
    // Each fixture is what a fuzzer found: a drawing that loads but saved to a file that loaded other entities.
    struct Case {
        const char* fixture;
        const wchar_t* debug;      // what the reader says of what it could not keep
        std::string ezdxfScript;   // prints what ezdxf reads of the saved file
        std::string ezdxfExpected;
        bool complete = true; // the saved file holds everything CAD programs need (a sparse file passes through sparse)
    };
    // The scripts look at the saved file from outside, since a reader and a writer with the same
    // mistake would agree with each other. The last one reads the bare pairs, codes from the even
    // lines and values from the odd ones, so that a name written twice would be listed twice. Two
    // cases are marked not complete: their saved files get only the audit counts checked.
    const std::vector<Case> cases = {
        // A block is found by its name: one without is dropped with what it holds.
        {"host_block_without_name.dxf", L"BLOCK without a name dropped",
         "print(sorted(b.name for b in ezdxf.readfile(sys.argv[1]).blocks))", "['*Model_Space', '*Paper_Space']"},
        // Its classes are kept whatever the version; an object among the entities is no entity.
        {"host_classes_without_version.dxf", L"DICTIONARYVAR (not an entity) among entities dropped",
         "d = ezdxf.readfile(sys.argv[1])\n"
         "print(('DICTIONARYVAR', 'AcDbDictionaryVar') in d.classes.classes, [e.dxftype() for e in d.modelspace()])",
         "True ['INSERT']"},
        // The handle the entity was given on loading is written.
        {"host_r2000_entity_without_handle.dxf", nullptr,
         "print([e.dxftype() + ' ' + str(int(e.dxf.handle, 16) > 0) for e in ezdxf.readfile(sys.argv[1]).modelspace()])",
         "['LINE True']", false},
        // An entity of R12's paper-space block belongs to paper space.
        {"host_r12_paper_space_block.dxf", nullptr,
         "d = ezdxf.readfile(sys.argv[1])\n"
         "print([e.dxftype() for e in d.modelspace()], [e.dxftype() for e in d.layout()])",
         "[] ['TEXT']"},
        // A name is one record of its table, however many times the file writes the table.
        {"host_r2000_tables_twice.dxf", L"BLOCK_RECORD '*Model_Space' dropped: a record of that name came before it",
         "t = [l.strip() for l in open(sys.argv[1])]\n"
         "kind, out = None, []\n"
         "for c, v in zip(t[0::2], t[1::2]):\n"
         "    if c == '0': kind = v\n"
         "    elif c == '2' and kind in ('LAYER', 'BLOCK_RECORD'): out.append(kind + ' ' + v)\n"
         "print(sorted(out))",
         "['BLOCK_RECORD *Model_Space', 'BLOCK_RECORD *Paper_Space', 'LAYER 0', 'LAYER Walls']", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        win::clearDebugOutput();
        std::string error;
        auto first = loadDxf(kData + "/" + c.fixture, error);
        ASSERT_TRUE(first) << error;
        if (c.debug) {
            EXPECT_NE(win::debugOutput().find(c.debug), std::wstring::npos) << toUtf8(win::debugOutput());
        }
        const std::string path = tempPath(std::string("again_") + c.fixture);
        ASSERT_TRUE(saveDxf(*first, path, error)) << error;
        const auto report = hosttest::checkWithEzdxf(path);
        if (c.complete) {
            expectClean(report);
        } else {
            EXPECT_EQ(report.auditErrors, 0) << report.text();
            EXPECT_EQ(report.auditFixes, 0) << report.text();
        }
        EXPECT_EQ(ezdxfSays(c.ezdxfScript, path), c.ezdxfExpected);
        auto second = loadDxf(path, error);
        ASSERT_TRUE(second) << error;
        // Comparing blocks, classes, handles and paper-space flags finds an entity that was lost,
        // moved to another block or numbered anew on the second load.
        EXPECT_EQ(contentOf(*second), contentOf(*first));
        // Saved once more, the drawing is the same file.
        std::string t1, t2;
        ASSERT_TRUE(saveDxfToString(*first, t1, error)) << error;
        ASSERT_TRUE(saveDxfToString(*second, t2, error)) << error;
        EXPECT_EQ(t2, t1);
    }
}

TEST(DxfReader, AnObjectOfOneDrawingLeavesAnEntityOfItsNameInAnotherAnEntity)
{
    // The same unknown record name as an object in one drawing and as an entity in the next.
    const std::string objects = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
                                "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nC\n330\n0\n100\nAcDbDictionary\n"
                                "0\nKESTRAVA_PROBE_RECORD\n5\n20\n330\nC\n0\nENDSEC\n0\nEOF\n";
    const std::string entities = drawing("0\nKESTRAVA_PROBE_RECORD\n5\n30\n100\nAcDbEntity\n8\n0\n");
    std::string error;
    auto first = loadDxfFromString(objects, "objects.dxf", error);
    ASSERT_TRUE(first) << error;
    auto db = loadDxfFromString(entities, "entities.dxf", error);
    ASSERT_TRUE(db) << error;
    ASSERT_EQ(modelSpace(*db).size(), 1u);
    // A count of 1 is not enough: the entry is the result of a cast, and an object that is not an
    // Entity would leave it null.
    EXPECT_NE(modelSpace(*db)[0], nullptr);
    std::string text;
    ASSERT_TRUE(saveDxfToString(*db, text, error)) << error;
    auto again = loadDxfFromString(text, "again.dxf", error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(contentOf(*again), contentOf(*db));
    EXPECT_EQ(ezdxfSays("print([e.dxftype() for e in ezdxf.readfile(sys.argv[1]).modelspace()])",
                        [&] {
                            // The lambda runs while the arguments are made, so the file is written
                            // and closed before the script is started on it.
                            const std::string path = tempPath("probe.dxf");
                            std::ofstream(path, std::ios::binary) << text;
                            return path;
                        }()),
              "['KESTRAVA_PROBE_RECORD']");
}

TEST(DxfReader, DamagedDrawingsSaveFilesEzdxfReadsAndAuditsClean)
{
    // Each case damages a fixture in one place, as a broken writer or a bad copy does. The load goes
    // through with a line; the saved file opens in ezdxf, audits clean and holds what ezdxf reads of the
    // undamaged fixture (printed by `same`), plus what `extra` prints.
    const std::string polyline = "  0\nPOLYLINE\n  5\n52\n330\n17\n100\nAcDbEntity\n  8\n0\n100\nAcDb2dPolyline\n"
                                 " 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n1\n";
    // Entity types of model space and of paper space, then the layer names: the script for damage
    // that should leave all of these alone.
    const std::string allTypes = "d = ezdxf.readfile(sys.argv[1])\n"
                                 "print([e.dxftype() for e in d.modelspace()], [e.dxftype() for e in d.layout()],\n"
                                 "      sorted(l.dxf.name for l in d.layers))";
    const std::string layouts = "d = ezdxf.readfile(sys.argv[1])\n"
                                "print(sorted(d.layouts.names()), [e.dxftype() for e in d.modelspace()])";
    const std::string mlineStyle = "d = ezdxf.readfile(sys.argv[1])\n"
                                   "print([(e.offset, e.color, e.linetype) for e in d.mline_styles.get('Standard').elements])";
    // The element count (71) the saved MLINESTYLE record holds, and its offsets.
    const std::string mlineCount = "t = [l.strip() for l in open(sys.argv[1], encoding='latin-1')]\n"
                                   "p = list(zip(t[0::2], t[1::2]))\n"
                                   "i = p.index(('0', 'MLINESTYLE'))\n"
                                   "j = next(k for k in range(i + 1, len(p)) if p[k][0] == '0')\n"
                                   "print([v for c, v in p[i:j] if c == '71'], [float(v) for c, v in p[i:j] if c == '49'])";
    // The script in same runs on the undamaged fixture and on the saved file, and the two answers
    // must agree. extra runs on the saved file only, for what the damage is bound to change,
    // against the text in extraExpected; left empty, it is skipped.
    struct Case {
        const char* name;
        const char* fixture;
        std::string from, to; // the damage: the first `from` becomes `to`
        const wchar_t* debug;
        std::string same;
        std::string extra, extraExpected;
    };
    // The doubled POLYLINE shows how same and extra share the work. The saved file holds one
    // polyline without vertices that the fixture does not have, so same lists vertex counts above
    // 0 only, and extra counts the empty ones and expects 1. In the split VERTEX the last code,
    // 10, becomes 0, so the coordinate after it is read as a record type and the rest of the
    // vertex is lost. One row takes its expected text from ezdxf while this table is being built.
    const std::vector<Case> cases = {
        {"R12 header point without its y", "host_r12_simple.dxf", "$LIMMAX\n 10\n420.0\n 20\n297.0\n",
         "$LIMMAX\n 10\n420.0\n", L"'$LIMMAX' dropped: a point's x without its y",
         "h = ezdxf.readfile(sys.argv[1]).header\nprint(tuple(h['$LIMMIN']), tuple(h['$INSBASE']))",
         "print('$LIMMAX' in ezdxf.readfile(sys.argv[1]).header)", "False"},
        {"R2000 header value under a point's x code", "host_r2010_utf8.dxf", "$ACADMAINTVER\n 70\n", "$ACADMAINTVER\n 10\n",
         L"'$ACADMAINTVER' dropped: a point's x without its y", allTypes, "", ""},
        {"R12 record of no DXF type in paper space", "host_r12_simple.dxf", "ENDBLK\n  5\n1D\n", "AcDbEntity\n  5\n1D\n",
         L"AcDbEntity (a type no DXF version has) in an R12 drawing dropped", allTypes, "", ""},
        {"R12 attributes without their SEQEND", "host_r12_attribs_dims.dxf", "  0\nSEQEND\n  5\n33\n",
         "  0\nAcDbEntity\n  5\n33\n", L"has no SEQEND; one is added",
         "d = ezdxf.readfile(sys.argv[1])\n"
         "print([(i.dxf.name, [(a.dxf.tag, a.dxf.text) for a in i.attribs]) for i in d.modelspace().query('INSERT')])", "", ""},
        {"R2000 without $ACADVER", "host_r2000_cp932.dxf", "  9\n$ACADVER\n  1\nAC1015\n", "",
         L"no $ACADVER; read as AC1015", allTypes, "print(ezdxf.readfile(sys.argv[1]).dxfversion)", "AC1015"},
        {"R2000 POLYLINE written twice", "host_r2000_blocks.dxf", polyline, polyline + polyline,
         L"POLYLINE '52' from line", allTypes.substr(0, allTypes.find("print")) + "print(sorted(len(e.vertices) for e in d.entitydb.values() if e.dxftype() == 'POLYLINE' and len(e.vertices)))",
         "d = ezdxf.readfile(sys.argv[1])\n"
         "print(sum(1 for e in d.entitydb.values() if e.dxftype() == 'POLYLINE' and not len(e.vertices)))", "1"},
        {"R2000 VERTEX split in two by a group code 0", "host_r2000_blocks.dxf",
         polyline + "  0\nVERTEX\n  5\n54\n330\n17\n100\nAcDbEntity\n  8\n0\n100\nAcDbVertex\n100\nAcDb2dVertex\n"
                    " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n  0\nVERTEX\n  5\n55\n330\n17\n100\nAcDbEntity\n  8\n0\n"
                    "100\nAcDbVertex\n100\nAcDb2dVertex\n 10\n",
         polyline + "  0\nVERTEX\n  5\n54\n330\n17\n100\nAcDbEntity\n  8\n0\n100\nAcDbVertex\n100\nAcDb2dVertex\n"
                    " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n  0\nVERTEX\n  5\n55\n330\n17\n100\nAcDbEntity\n  8\n0\n"
                    "100\nAcDbVertex\n100\nAcDb2dVertex\n  0\n",
         L"POLYLINE '52' from line", "print(sorted(l.dxf.name for l in ezdxf.readfile(sys.argv[1]).layers))",
         // The first vertex and the head of the split one (its point went with the second part).
         "print(len(ezdxf.readfile(sys.argv[1]).entitydb['52'].vertices))", "2"},
        {"R2000 LAYOUT whose block record went into extended data", "host_r2000_blocks.dxf", " 44\n420.0\n 45\n297.0\n 46\n",
         " 44\n420.0\n 45\n297.0\n1001\n", L"LAYOUT dropped: the block record it names is not in the drawing", allTypes, "", ""},
        {"R2000 records run together by a lost group code 0", "host_r2000_cp932.dxf", "  0\nMATERIAL\n  5\n1F\n",
         " 20\nMATERIAL\n  5\n1F\n", L"LAYOUT dropped: the block record it names is not in the drawing", allTypes, "", ""},
        {"R2000 record with a second handle", "host_r2000_blocks.dxf", "LINE\n  5\n3D\n330\n38\n",
         "LINE\n  5\n3D\n  5\n38\n", L"LINE pair dropped: group code 5 holds '38', a second handle of its record", allTypes,
         "print(ezdxf.readfile(sys.argv[1]).entitydb['3D'].dxftype())", "LINE"},
        {"R2000 dictionary entry naming handle 0", "host_r2000_cp1252_undefined.dxf", "ACAD_PLOTSTYLENAME\n350\n12\n",
         "ACAD_PLOTSTYLENAME\n350\n0\n", L"DICTIONARY pair dropped: group code 350 holds '0', a handle that names nothing",
         allTypes,
         // ezdxf makes the entry anew when it is missing: the saved text must not hold it.
         "t = [l.strip() for l in open(sys.argv[1], encoding='latin-1')]\n"
         "print(any(c == '350' and v == '0' for c, v in zip(t[0::2], t[1::2])))", "False"},
        {"R2000 extension dictionary group naming none", "host_r2000_xdata.dxf", "{ACAD_XDICTIONARY\n360\n31\n102\n}\n",
         "{ACAD_XDICTIONARY\n102\n}\n", L"LINE pair dropped: group code 102 holds '{ACAD_XDICTIONARY'", allTypes,
         "print(ezdxf.readfile(sys.argv[1]).entitydb['30'].has_extension_dict)", "False"},
        {"R2000 record whose own handle is 0", "host_r2000_dimstyle_names.dxf", "  0\nLTYPE\n  5\n24\n",
         "  0\nLTYPE\n  5\n0\n", L"LTYPE pair dropped: group code 5 holds '0', no record's handle", allTypes, "", ""},
        {"R2000 record whose own handle is a name", "host_r2000_dimstyle_names.dxf", "  0\nLTYPE\n  5\n24\n",
         "  0\nLTYPE\n  5\nAcDbEntity\n", L"LTYPE pair dropped: group code 5 holds 'AcDbEntity', not a handle", allTypes, "", ""},
        {"R2000 layout dictionary key that is not its layout's name", "host_r2000_cp1251.dxf", "  3\nModel\n350\n1A\n",
         "  3\n2\n350\n1A\n", L"entry '2' renamed 'Model', the name of its LAYOUT 1A", layouts, "", ""},
        {"R2000 LAYOUT renamed", "host_r2000_xdata.dxf", "AcDbLayout\n  1\nLayout1\n", "AcDbLayout\n  1\nSheet\n",
         L"entry 'Layout1' renamed 'Sheet'", allTypes,
         "print(sorted(ezdxf.readfile(sys.argv[1]).layouts.names()))", "['Model', 'Sheet']"},
        {"R2000 model space LAYOUT renamed", "host_r2000_cp936.dxf", "AcDbLayout\n  1\nModel\n", "AcDbLayout\n  1\n1\n",
         L"'1' named 'Model'", layouts, "", ""},
        {"R2000 LAYOUT without its name", "host_r2010_utf8.dxf", "AcDbLayout\n  1\nLayout1\n", "AcDbLayout\n",
         L"without a name named 'Layout1'", layouts, "", ""},
        {"R2000 LAYOUT whose type changed", "host_r2000_cp932.dxf", "  0\nLAYOUT\n", "  0\n{ACAD_REACTORS\n",
         L"record of type '{ACAD_REACTORS' read as a LAYOUT", layouts, "", ""},
        {"R2000 table record whose owner became extended data", "host_r2000_cp1251.dxf",
         "BLOCK_RECORD\n  5\n17\n330\n9\n", "BLOCK_RECORD\n  5\n17\n1001\n9\n",
         L"BLOCK_RECORD pair dropped: group code 1001 holds '9', out of its place among the record's parts",
         "print(sorted(b.dxf.name for b in ezdxf.readfile(sys.argv[1]).block_records))", allTypes,
         ezdxfSays(allTypes, kData + "/host_r2000_cp1251.dxf")},
        {"R2000 table record whose owner became a subclass marker", "host_r2010_utf8.dxf", "LTYPE\n  5\n25\n330\n",
         "LTYPE\n  5\n25\n100\n", L"LTYPE pair dropped: group code 100 holds '2', out of its place among the record's parts",
         "print(sorted(l.dxf.name for l in ezdxf.readfile(sys.argv[1]).linetypes))", "", ""},
        {"R2000 MLINESTYLE element without its offset", "host_r2000_dimstyle_names.dxf", " 71\n2\n 49\n0.5\n", " 71\n2\n",
         L"MLINESTYLE element count '2' set to the 1 offsets it has", allTypes, mlineCount, "['1'] [-0.5]"},
        {"R2000 MLINESTYLE without its element count", "host_r2000_cp949.dxf", "90.0\n 71\n2\n", "90.0\n  2\n2\n",
         L"MLINESTYLE element count (group code 71) restored: 2", mlineStyle, mlineCount, "['2'] [0.5, -0.5]"},
        {"R2000 MLINESTYLE whose reactors became extended data", "host_r2000_cp936.dxf",
         "MLINESTYLE\n  5\n22\n102\n", "MLINESTYLE\n  5\n22\n1001\n",
         L"MLINESTYLE pair dropped: group code 1001 holds '{ACAD_REACTORS', out of its place", mlineStyle, "", ""},
        {"R12 entity on a layer named as a block", "host_r12_simple.dxf", "ARC\n  5\n37\n  8\n0\n",
         "ARC\n  5\n37\n  8\n*Model_Space\n", L"on layer '*Model_Space', a name no layer can have, is put on layer 0",
         "print([(e.dxftype(), e.dxf.layer) for e in ezdxf.readfile(sys.argv[1]).modelspace()])", "", ""},
        {"R2000 insert of the model space's block", "host_r2000_blocks.dxf", "AcDbBlockReference\n  2\nB1\n",
         "AcDbBlockReference\n  2\n*Model_Space\n", L"INSERT of the layout block '*Model_Space' dropped", allTypes,
         "print('3B' in ezdxf.readfile(sys.argv[1]).entitydb)", "False"},
        {"R2000 block begin whose marker became extended data", "host_r2000_tables_twice.dxf",
         "AcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n", "AcDbEntity\n  8\n0\n1001\nAcDbBlockBegin\n",
         L"BLOCK '*Model_Space': subclass marker AcDbBlockBegin restored", allTypes, "", ""},
        {"R2000 entity that lost its AcDbEntity marker", "host_r2000_xdata.dxf", "LWPOLYLINE\n  5\n33\n330\n17\n100\nAcDbEntity\n",
         "LWPOLYLINE\n  5\n33\n330\n17\n", L"LWPOLYLINE '33': subclass marker AcDbEntity restored",
         "d = ezdxf.readfile(sys.argv[1])\nprint([(e.dxftype(), e.dxf.layer, len(e)) for e in d.modelspace().query('LWPOLYLINE')])",
         "", ""},
        {"R2000 MLINESTYLE that lost its marker", "host_r2010_utf8.dxf", "100\nAcDbMlineStyle\n", "",
         L"MLINESTYLE '22': subclass marker AcDbMlineStyle restored", mlineStyle, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = kData + "/" + c.fixture;
        // Damaging the text in memory leaves the fixture as it is, so it can serve below as the
        // measure.
        const std::string damaged = replacedOnce(fileText(original), c.from, c.to);
        win::clearDebugOutput();
        std::string error;
        auto db = loadDxfFromString(damaged, "damaged.dxf", error);
        ASSERT_TRUE(db) << error;
        EXPECT_NE(win::debugOutput().find(c.debug), std::wstring::npos) << toUtf8(win::debugOutput());
        const std::string path = tempPath("damaged_saved.dxf");
        ASSERT_TRUE(saveDxf(*db, path, error)) << error;
        const auto report = hosttest::checkWithEzdxf(path);
        // Errors and fixes both have to be 0. A fix would mean that ezdxf mended something on
        // opening, so the equal answers below would be its doing and not the writer's.
        EXPECT_EQ(report.auditErrors, 0) << report.text();
        EXPECT_EQ(report.auditFixes, 0) << report.text();
        EXPECT_TRUE(report.with("Traceback").empty()) << report.text();
        const std::string expected = ezdxfSays(c.same, original);
        // If the script itself were wrong, it would fail on both files, and the two tracebacks
        // might compare as equal. So the answer for the undamaged fixture has to be a real one
        // first.
        EXPECT_EQ(expected.find("Traceback"), std::string::npos) << expected;
        EXPECT_EQ(ezdxfSays(c.same, path), expected);
        if (!c.extra.empty()) {
            EXPECT_EQ(ezdxfSays(c.extra, path), c.extraExpected);
        }
    }
}

// Group codes in the forms writers use (right-aligned by blanks, tabs,
// leading zeros, a sign, trailing blanks) read as the same code; a code
// that is no integer refuses the file.
TEST(DxfReader, GroupCodeFormsReadAlike)
{
    struct Case {
        const char* code; // in place of the line's "10"
        bool loads;
    };
    // Blanks, tabs, zeros and a plus sign around the number change nothing; a blank inside it, a
    // letter after it or no digit at all makes the line no code. Each form stands in for the start
    // point's x, so a code misread as another would lose the point and not just a detail.
    const std::vector<Case> cases = {{"10", true},    {" 10", true},  {"  10", true}, {"\t10", true},
                                     {"010", true},   {"0010", true}, {"00010", true}, {"+10", true},
                                     {"10 ", true},   {" 10\t", true}, {"1 0", false}, {"10x", false},
                                     {"", false},     {"  ", false}};
    for (const Case& c : cases) {
        const std::string text = std::string("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n") + c.code +
                                 "\n1.5\n 20\n2\n 30\n0\n 11\n3\n 21\n4\n 31\n0\n  0\nENDSEC\n  0\nEOF\n";
        std::string error;
        auto db = loadDxfFromString(text, "codes.dxf", error);
        // Tests both outcomes in one step: a form that should load and does not, or the other way
        // round, stops the test with the code in quotes, so that blanks in it can be seen.
        ASSERT_EQ(db != nullptr, c.loads) << "'" << c.code << "': " << error;
        if (!db) continue;
        const auto entities = modelSpace(*db);
        ASSERT_EQ(entities.size(), 1u) << "'" << c.code << "'";
        const auto* line = Line::cast(entities[0]);
        ASSERT_NE(line, nullptr);
        // The y comes from the next pair, with its usual " 20". Its value of 2 shows that the odd
        // code line took exactly one value with it and left the pairs in step.
        EXPECT_EQ(line->startPoint().x, 1.5) << "'" << c.code << "'";
        EXPECT_EQ(line->startPoint().y, 2.0) << "'" << c.code << "'";
    }
}
