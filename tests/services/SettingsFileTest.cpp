#include "services/SettingsFile.h"

#include "ServicesTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>

namespace {

// The default record's file, byte by byte from the layout table (favourite layer "Kestrava").
const std::vector<std::uint8_t> GoldenDefault = {
    0x16, 0, 0, 0, 0, 0, 0, 0,                                      //  0 signature length 22
    's', 'e', 'r', 'i', 'a', 'l', 'i', 'z', 'a', 't', 'i',         //  8 "serialization::archive"
    'o', 'n', ':', ':', 'a', 'r', 'c', 'h', 'i', 'v', 'e',         //
    0x11, 0x00,                                                     // 30 library version 17
    4, 4, 4, 8,                                                     // 32 int, long, float, double sizes
    1, 0, 0, 0,                                                     // 36 byte-order check
    0,                                                              // 40 not tracked
    8, 0, 0, 0,                                                     // 41 class version 8
    0x66, 0x66, 0xA6, 0x3F,                                         // 45 marker 1.3f
    0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62, 0x50, 0x3F,                 // 49 tolerance 0.001
    0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F,                 // 57 width 0.1
    1,                                                              // 65 colour mode
    1,                                                              // 66 layer mode
    0xFF, 0, 0, 0,                                                  // 67 colour 255
    10, 0, 0, 0,                                                    // 71 tolerance mode
    0, 0, 0, 0,                                                     // 75 island detection
    1, 0, 0, 0,                                                     // 79 combine wipeout
    1, 0, 0, 0,                                                     // 83 optimise boundary
    2, 0, 0, 0,                                                     // 87 output kind
    8, 0, 0, 0, 0, 0, 0, 0,                                         // 91 name length
    'K', 0, 'e', 0, 's', 0, 't', 0, 'r', 0, 'a', 0, 'v', 0, 'a', 0, // 99 name in UTF-16
    0, 0, 0, 0,                                                     // 115 spline mode
    0, 0, 0, 0,                                                     // 119 generate wipeout
};

// These offsets follow the table above and hold for any record, because the one part of varying
// length, the name, begins at 99, behind the last of them.
constexpr std::size_t MarkerOffset = 45;
constexpr std::size_t ToleranceOffset = 49;
constexpr std::size_t WidthOffset = 57;
constexpr std::size_t ClassVersionOffset = 41;
constexpr std::size_t NameCountOffset = 91;

double doubleAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    double v;
    // The bytes are copied because offsets such as 49 and 57 are not aligned for a double, so a
    // cast pointer could not be read portably.
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

std::uint64_t countAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

bool storedFieldsEqual(const CSettingsData& a, const CSettingsData& b)
{
    // Leaves out m_wrong_version, which is not stored in the file. It compares two given records
    // without the global one, and a NaN in either number makes them unequal.
    return a.m_custom_tol_value == b.m_custom_tol_value && a.m_polyline_width == b.m_polyline_width &&
           a.m_color_mode == b.m_color_mode && a.m_layer_mode == b.m_layer_mode &&
           a.m_favorite_color_value == b.m_favorite_color_value && a.m_tol_mode == b.m_tol_mode &&
           a.m_island_detection == b.m_island_detection && a.m_combine_wipeout == b.m_combine_wipeout &&
           a.m_optimize_boundary == b.m_optimize_boundary && a.m_output_kind == b.m_output_kind &&
           a.m_favorite_layer_name == b.m_favorite_layer_name && a.m_spline_mode == b.m_spline_mode &&
           a.m_generate_wipeout == b.m_generate_wipeout;
}

// A record unlike the defaults in every stored field.
CSettingsData sentinel()
{
    CSettingsData s;
    // This and the width are exact in binary and above the smallest tolerance that is saved, so
    // both come back from a file unchanged.
    s.m_custom_tol_value = 0.25;
    s.m_polyline_width = 3.0;
    s.m_color_mode = 2;
    s.m_layer_mode = 0;
    s.m_favorite_color_value = 0x123456;
    s.m_tol_mode = 1;
    s.m_island_detection = 1;
    s.m_combine_wipeout = 0;
    s.m_optimize_boundary = 0;
    s.m_output_kind = 11;
    s.m_favorite_layer_name = L"Sentinel";
    s.m_spline_mode = 1;
    s.m_generate_wipeout = 1;
    return s;
}

class SettingsFile : public ServicesTest {
protected:
    // A context whose path list holds the settings file in the temporary application-data folder.
    std::unique_ptr<CAppContext> makeContext() { return std::make_unique<CAppContext>(); }
};

TEST_F(SettingsFile, DefaultRecordWritesTheGoldenFile)
{
    // The last field starts at 119 and takes four bytes, which gives 123. A slip in the table
    // shows up here before the contents are compared.
    ASSERT_EQ(GoldenDefault.size(), 123u);
    EXPECT_EQ(encodeSettingsFile(CSettingsData()), GoldenDefault);
    auto context = makeContext();
    // The context has found no file, so the global record holds the defaults and the saved file
    // must match the encoded bytes.
    ASSERT_TRUE(saveSettings(*context, *m_CurrentSettings));
    EXPECT_EQ(readBytes(settingsFile()), GoldenDefault);
}

TEST_F(SettingsFile, GoldenFileReadsBackEqualToTheDefaults)
{
    // writeBytes makes no folders, and the file has to be in place before the context is created,
    // since that is when it is read.
    std::filesystem::create_directories(settingsFile().parent_path());
    writeBytes(settingsFile(), GoldenDefault);
    auto context = makeContext();
    ASSERT_NE(m_CurrentSettings, nullptr);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, CSettingsData()));
    EXPECT_FALSE(m_CurrentSettings->m_wrong_version);
    EXPECT_EQ(win::debugOutput().find(L"Wrong file Version"), std::wstring::npos);
}

TEST_F(SettingsFile, EveryFieldSurvivesARoundTrip)
{
    auto context = makeContext();
    const CSettingsData written = sentinel();
    ASSERT_TRUE(saveSettings(*context, written));
    // Puts the defaults back between saving and loading, so the written values can only return
    // through the file.
    CSettingsData::assign(*m_CurrentSettings, CSettingsData());
    loadSettings(*context);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, written));
}

class WrongClassVersion : public SettingsFile, public testing::WithParamInterface<std::uint8_t> {};

// A class version other than 8 counts as decoded, so the result is true, but the record is only
// flagged and the marker keeps its 7.0. Callers must look at m_wrong_version as well as at the
// result.
TEST_P(WrongClassVersion, LoadsNothingAndSaysSo)
{
    // The file carries the sentinel values, so a field that was read in spite of the version would
    // differ from the defaults expected below.
    std::vector<std::uint8_t> bytes = encodeSettingsFile(sentinel());
    bytes[ClassVersionOffset] = GetParam();
    CSettingsData record;
    float marker = 7.0f;
    ASSERT_TRUE(decodeSettingsFile(bytes, record, marker));
    EXPECT_TRUE(record.m_wrong_version);
    EXPECT_EQ(marker, 7.0f);
    std::filesystem::create_directories(settingsFile().parent_path());
    writeBytes(settingsFile(), bytes);
    auto context = makeContext();
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, CSettingsData()));
    EXPECT_NE(win::debugOutput().find(L"\nWrong file Version"), std::wstring::npos);
}

// The direct neighbours of 8: neither an older nor a newer class version is read.
INSTANTIATE_TEST_SUITE_P(Versions, WrongClassVersion, testing::Values(7, 9));

TEST_F(SettingsFile, AFileCutAnywhereLeavesTheGlobalRecordAndMarkerAlone)
{
    auto context = makeContext();
    std::vector<std::uint8_t> bytes = GoldenDefault;
    // Turns the bytes of 1.3f into those of 5.2f.
    bytes[MarkerOffset + 3] = 0x40; // another marker, so a partial read of it would show
    // Runs from an empty file to one that lacks just its last byte. From a length of 49 on, the
    // marker is complete in the file, yet the global one must stay at 1.3: nothing may be handed
    // over until the whole file has been decoded.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        writeBytes(settingsFile(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
        // Set again in each round, so that damage done at one length is not blamed on the next.
        CSettingsData::assign(*m_CurrentSettings, sentinel());
        loadSettings(*context);
        EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, sentinel())) << "cut at " << length;
        EXPECT_EQ(SettingsFileMarker, 1.3f) << "cut at " << length;
    }
}

TEST_F(SettingsFile, AForeignMarkerIsCarriedIntoTheNextSave)
{
    std::vector<std::uint8_t> bytes = GoldenDefault;
    const std::uint8_t marker25[] = {0x00, 0x00, 0x20, 0x40}; // 2.5f
    std::memcpy(bytes.data() + MarkerOffset, marker25, 4);
    std::filesystem::create_directories(settingsFile().parent_path());
    writeBytes(settingsFile(), bytes);
    auto context = makeContext();
    EXPECT_EQ(SettingsFileMarker, 2.5f);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, CSettingsData()));
    // The marker is not part of the record: loading left it in the global SettingsFileMarker and
    // saving takes it from there. That is why the file comes out the same to the byte.
    ASSERT_TRUE(saveSettings(*context, *m_CurrentSettings));
    EXPECT_EQ(readBytes(settingsFile()), bytes);
}

TEST_F(SettingsFile, AnEmptyNameHasCountZeroAndNoNameBytes)
{
    CSettingsData record;
    record.m_favorite_layer_name.clear();
    const auto bytes = encodeSettingsFile(record);
    // The default name takes 8 units of 2 bytes, so without it 123 - 16 = 107 bytes remain.
    ASSERT_EQ(bytes.size(), 107u);
    EXPECT_EQ(countAt(bytes, NameCountOffset), 0u);
    // Builds the expected file from the 99 bytes before the name and the last 8 bytes, which are
    // the spline mode and the wipeout field. Clearing one count byte is enough, since the other
    // seven are already zero.
    std::vector<std::uint8_t> expected(GoldenDefault.begin(), GoldenDefault.begin() + 99);
    expected[NameCountOffset] = 0;
    expected.insert(expected.end(), GoldenDefault.end() - 8, GoldenDefault.end());
    EXPECT_EQ(bytes, expected);
    float marker = 0;
    CSettingsData back;
    ASSERT_TRUE(decodeSettingsFile(bytes, back, marker));
    EXPECT_EQ(back.m_favorite_layer_name, L"");
}

TEST_F(SettingsFile, NamesOutsideTheBasicPlaneCountUtf16Units)
{
    CSettingsData record;
    record.m_favorite_layer_name = L"A\U0001F600\u0416";
    const auto bytes = encodeSettingsFile(record);
    // Three characters become four units, because U+1F600 needs the surrogate pair D83D DE00. At
    // two bytes each they add 8 bytes to the 107 of an empty name.
    ASSERT_EQ(bytes.size(), 107u + 2 * 4);
    EXPECT_EQ(countAt(bytes, NameCountOffset), 4u);
    const std::vector<std::uint8_t> units(bytes.begin() + 99, bytes.begin() + 107);
    // Each unit is stored low byte first, so D83D appears as 3D D8 and U+0416 as 16 04.
    EXPECT_EQ(units, (std::vector<std::uint8_t>{'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x16, 0x04}));
    float marker = 0;
    CSettingsData back;
    ASSERT_TRUE(decodeSettingsFile(bytes, back, marker));
    EXPECT_EQ(back.m_favorite_layer_name, L"A\U0001F600\u0416");
}

TEST_F(SettingsFile, AnUnpairedSurrogateInAStoredNameBecomesReplacement)
{
    std::vector<std::uint8_t> bytes = GoldenDefault;
    // The name starts at 99 and its second unit at 101. The unit after it is a plain 's', so the
    // pair is never completed; just this unit turns into U+FFFD and the count stays 8.
    bytes[99 + 2] = 0x3D; // 'e' becomes a lone high surrogate D83D
    bytes[99 + 3] = 0xD8;
    float marker = 0;
    CSettingsData back;
    ASSERT_TRUE(decodeSettingsFile(bytes, back, marker));
    EXPECT_EQ(back.m_favorite_layer_name, L"K\uFFFDstrava");
}

// One piece of damage to the default file. The replacement overwrites bytes in place from the
// offset on and is not checked against the end, so offset plus length must stay within 123.
struct DamageCase {
    const char* name;
    std::size_t offset;
    std::vector<std::uint8_t> replacement;
};

class DamagedFile : public SettingsFile, public testing::WithParamInterface<DamageCase> {};

// Damage makes decoding answer false, unlike a wrong class version, which answers true with a
// flag. The same bytes are then loaded from disk, where the global record has to keep the sentinel
// values.
TEST_P(DamagedFile, DoesNotLoad)
{
    std::vector<std::uint8_t> bytes = GoldenDefault;
    std::copy(GetParam().replacement.begin(), GetParam().replacement.end(), bytes.begin() + GetParam().offset);
    float marker = 7.0f;
    CSettingsData record;
    EXPECT_FALSE(decodeSettingsFile(bytes, record, marker));
    EXPECT_EQ(marker, 7.0f);
    auto context = makeContext();
    writeBytes(settingsFile(), bytes);
    CSettingsData::assign(*m_CurrentSettings, sentinel());
    loadSettings(*context);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, sentinel()));
}

// A name count of 9 is caught although the bytes for 9 units exist: the name would then end at
// 117, and the 8 bytes of the last two fields would run to 125 in a file of 123. The huge name
// count is 2^62 units, or 2^63 bytes, so it has to be rejected before memory is reserved for it.
// The byte-order case holds the value 1 with its highest byte first.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    testing::Values(DamageCase{"SignatureLength", 0, {23}},
                    DamageCase{"HugeSignatureLength", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
                    DamageCase{"Signature", 8, {'S'}},
                    DamageCase{"OlderLibrary", 30, {16}},
                    DamageCase{"NewerLibrary", 30, {18}},
                    DamageCase{"IntSize", 32, {8}},
                    DamageCase{"LongOfEightBytes", 33, {8}},
                    DamageCase{"FloatSize", 34, {8}},
                    DamageCase{"DoubleSize", 35, {4}},
                    DamageCase{"ByteOrder", 36, {0, 0, 0, 1}},
                    DamageCase{"NameLongerThanTheFile", NameCountOffset, {9}},
                    DamageCase{"HugeNameCount", NameCountOffset, {0, 0, 0, 0, 0, 0, 0, 0x40}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first pair of numbers goes into the record, the second pair is what the file must hold after
// saving.
struct ClampCase {
    const char* name;
    double tolerance, width;
    double storedTolerance, storedWidth;
};

class SavedValues : public SettingsFile, public testing::WithParamInterface<ClampCase> {};

// The limits apply to the written bytes alone; the record in memory keeps even a NaN. That is why
// the test reads the numbers from the file and then looks at the record again.
TEST_P(SavedValues, AreNeverBelowTheSmallestToleranceNorNonFinite)
{
    const auto& c = GetParam();
    auto context = makeContext();
    m_CurrentSettings->m_custom_tol_value = c.tolerance;
    m_CurrentSettings->m_polyline_width = c.width;
    ASSERT_TRUE(saveSettings(*context, *m_CurrentSettings));
    const auto bytes = readBytes(settingsFile());
    // The offsets are read without a bounds check, so the size is settled first.
    ASSERT_EQ(bytes.size(), 123u);
    EXPECT_EQ(doubleAt(bytes, ToleranceOffset), c.storedTolerance);
    EXPECT_EQ(doubleAt(bytes, WidthOffset), c.storedWidth);
    // The record itself keeps its values.
    if (std::isnan(c.tolerance))
        EXPECT_TRUE(std::isnan(m_CurrentSettings->m_custom_tol_value));
    else
        EXPECT_EQ(m_CurrentSettings->m_custom_tol_value, c.tolerance);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The tolerance has a lower limit of 0.0001, and NaN or either infinity also becomes 0.0001. The
// width has no lower limit, so -1.0 is kept, and only a value that is not finite is replaced, by
// 0.1. The limit itself and a value just above it pass unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, SavedValues,
                         testing::Values(ClampCase{"Small", 0.00001, 0.1, 0.0001, 0.1},
                                         ClampCase{"Zero", 0.0, 0.1, 0.0001, 0.1},
                                         ClampCase{"Negative", -2.0, 0.1, 0.0001, 0.1},
                                         ClampCase{"AtTheLimit", 0.0001, 0.1, 0.0001, 0.1},
                                         ClampCase{"JustAbove", 0.00010000001, 0.5, 0.00010000001, 0.5},
                                         ClampCase{"NotANumber", NaN, NaN, 0.0001, 0.1},
                                         ClampCase{"Infinite", Inf, -Inf, 0.0001, 0.1},
                                         ClampCase{"NegativeInfinite", -Inf, Inf, 0.0001, 0.1},
                                         ClampCase{"NegativeWidthKept", 0.5, -1.0, 0.5, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, SavingWritesEveryPathAndLoadingTakesTheFirstThatLoads)
{
    auto context = makeContext();
    const auto dir = appData.path();
    std::filesystem::create_directories(dir / "good1");
    std::filesystem::create_directories(dir / "good2");
    std::filesystem::create_directories(dir / "cut");
    std::filesystem::create_directories(dir / "isdir" / "Settings.dat");
    CSettingsData first = sentinel();
    CSettingsData second;
    second.m_polyline_width = 9.0;
    writeBytes(dir / "good1" / "Settings.dat", encodeSettingsFile(first));
    writeBytes(dir / "good2" / "Settings.dat", encodeSettingsFile(second));
    writeBytes(dir / "cut" / "Settings.dat", std::vector<std::uint8_t>(GoldenDefault.begin(), GoldenDefault.end() - 1));
    // The first three paths fail in different ways: no file, a folder in its place, and a file one
    // byte short. Loading has to go on past each of them and stop at good1, so the width is 3.0
    // and not the 9.0 of good2.
    context->settingsPaths() = {win::fromUtf8((dir / "missing" / "Settings.dat").string()),
                                win::fromUtf8((dir / "isdir" / "Settings.dat").string()),
                                win::fromUtf8((dir / "cut" / "Settings.dat").string()),
                                win::fromUtf8((dir / "good1" / "Settings.dat").string()),
                                win::fromUtf8((dir / "good2" / "Settings.dat").string())};
    loadSettings(*context);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, first));

    context->settingsPaths() = {win::fromUtf8((dir / "good1" / "Settings.dat").string()),
                                win::fromUtf8((dir / "good2" / "Settings.dat").string())};
    // Unlike loading, saving does not stop at the first path that works: both files must hold the
    // new bytes.
    ASSERT_TRUE(saveSettings(*context, CSettingsData()));
    EXPECT_EQ(readBytes(dir / "good1" / "Settings.dat"), GoldenDefault);
    EXPECT_EQ(readBytes(dir / "good2" / "Settings.dat"), GoldenDefault);
}

TEST_F(SettingsFile, AFolderThatCannotBeWrittenLosesNothing)
{
    auto context = makeContext();
    const auto dir = appData.path();
    // A regular file where a folder should be: no folder can be made below it, even by root.
    writeBytes(dir / "blocker", std::string("x"));
    // A folder where the file should be: it cannot be replaced by a file.
    std::filesystem::create_directories(dir / "target" / "Settings.dat");
    context->settingsPaths() = {win::fromUtf8((dir / "blocker" / "Kestrava" / "Settings.dat").string()),
                                win::fromUtf8((dir / "target" / "Settings.dat").string())};
    // Neither path can be written, so the result is false. The failure goes to the debug output
    // and shows no message box.
    EXPECT_FALSE(saveSettings(*context, *m_CurrentSettings));
    EXPECT_EQ(readBytes(dir / "blocker"), std::vector<std::uint8_t>{'x'});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target" / "Settings.dat"));
    std::size_t entries = 0;
    // The iterator skips the dot entries, so the one entry expected is the Settings.dat folder
    // itself. A second one would be a partly written file that was not removed.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "target")) ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
    EXPECT_NE(win::debugOutput().find(L"\nSettings not saved: <"), std::wstring::npos);
    EXPECT_TRUE(responder->messageBoxes().empty());
}

TEST_F(SettingsFile, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    auto context = makeContext();
    // The old file is longer than the new 123 bytes, so writing over it without cutting it off
    // would leave some 'z' bytes at the end.
    writeBytes(settingsFile(), std::string(500, 'z'));
    ASSERT_TRUE(saveSettings(*context, *m_CurrentSettings));
    EXPECT_EQ(readBytes(settingsFile()), GoldenDefault);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(settingsFile().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// A file that saving would never write (another build's, a damaged one) gets the
// rules saving applies, each correction with a note, and the rest of its values.
struct LoadCase {
    const char* name;
    std::function<void(CSettingsData&)> damage;  // applied to sentinel() before it is written
    std::function<void(CSettingsData&)> expect;  // applied to sentinel() to give the loaded record
    std::wstring note;                            // "" for none
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadedValues : public SettingsFile, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadedValues, AreCorrectedAsSavingWouldCorrectThem)
{
    const auto& c = GetParam();
    CSettingsData written = sentinel();
    c.damage(written);
    std::filesystem::create_directories(settingsFile().parent_path());
    writeBytes(settingsFile(), encodeSettingsFile(written));
    auto context = makeContext();
    CSettingsData expected = sentinel();
    if (c.expect) c.expect(expected);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, expected))
        << m_CurrentSettings->m_custom_tol_value << " " << m_CurrentSettings->m_polyline_width << " "
        << m_CurrentSettings->m_tol_mode << " " << m_CurrentSettings->m_favorite_layer_name.size();
    const std::wstring debug = win::debugOutput();
    if (c.note.empty())
        EXPECT_EQ(debug.find(L"Settings value replaced"), std::wstring::npos) << win::toUtf8(debug);
    else
        EXPECT_NE(debug.find(c.note), std::wstring::npos) << win::toUtf8(debug);
    // A note quotes at most the start of a long name.
    EXPECT_LT(debug.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedValues,
    testing::Values(
        LoadCase{"ToleranceNaN", [](CSettingsData& r) { r.m_custom_tol_value = NaN; },
                 [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; },
                 L"\nSettings value replaced: m_custom_tol_value <nan> by <0.0001"},
        LoadCase{"ToleranceInfinite", [](CSettingsData& r) { r.m_custom_tol_value = Inf; },
                 [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; },
                 L"\nSettings value replaced: m_custom_tol_value <inf>"},
        LoadCase{"ToleranceTooSmall", [](CSettingsData& r) { r.m_custom_tol_value = 0.00001; },
                 [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; },
                 L"\nSettings value replaced: m_custom_tol_value <1.0000000000000001e-05> by <0.0001"},
        LoadCase{"ToleranceNegative", [](CSettingsData& r) { r.m_custom_tol_value = -3; },
                 [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; },
                 L"\nSettings value replaced: m_custom_tol_value <-3>"},
        LoadCase{"ToleranceAtTheLimit", [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; },
                 [](CSettingsData& r) { r.m_custom_tol_value = MinCustomTolerance; }, L""},
        LoadCase{"WidthNaN", [](CSettingsData& r) { r.m_polyline_width = NaN; },
                 [](CSettingsData& r) { r.m_polyline_width = 0.1; },
                 L"\nSettings value replaced: m_polyline_width <nan> by <0.1"},
        LoadCase{"WidthNegativeInfinite", [](CSettingsData& r) { r.m_polyline_width = -Inf; },
                 [](CSettingsData& r) { r.m_polyline_width = 0.1; },
                 L"\nSettings value replaced: m_polyline_width <-inf>"},
        LoadCase{"NegativeWidthKeptAsSavingKeepsIt", [](CSettingsData& r) { r.m_polyline_width = -1; },
                 [](CSettingsData& r) { r.m_polyline_width = -1; }, L""},
        LoadCase{"ToleranceMode", [](CSettingsData& r) { r.m_tol_mode = 7; },
                 [](CSettingsData& r) { r.m_tol_mode = CSettingsData::TolModeAutomatic; },
                 L"\nSettings value replaced: m_tol_mode <7> by <10>"},
        LoadCase{"OutputKind", [](CSettingsData& r) { r.m_output_kind = 3; },
                 [](CSettingsData& r) { r.m_output_kind = CSettingsData::OutputPolyline; },
                 L"\nSettings value replaced: m_output_kind <3> by <2>"},
        LoadCase{"SplineMode", [](CSettingsData& r) { r.m_spline_mode = -1; },
                 [](CSettingsData& r) { r.m_spline_mode = 0; }, L"\nSettings value replaced: m_spline_mode <-1> by <0>"},
        LoadCase{"ColourMode", [](CSettingsData& r) { r.m_color_mode = 3; }, [](CSettingsData& r) { r.m_color_mode = 1; },
                 L"\nSettings value replaced: m_color_mode <3> by <1>"},
        LoadCase{"LayerMode", [](CSettingsData& r) { r.m_layer_mode = 255; },
                 [](CSettingsData& r) { r.m_layer_mode = 1; }, L"\nSettings value replaced: m_layer_mode <255> by <1>"},
        LoadCase{"LayerNameTooLong", [](CSettingsData& r) { r.m_favorite_layer_name = std::wstring(256, L'L'); },
                 [](CSettingsData& r) { r.m_favorite_layer_name = L"Kestrava"; },
                 L"\nSettings value replaced: m_favorite_layer_name <" + std::wstring(200, L'L') + L"...> by <Kestrava>"},
        LoadCase{"LayerNameOfAMillionCharacters",
                 [](CSettingsData& r) { r.m_favorite_layer_name = std::wstring(1000000, L'\x1b'); },
                 [](CSettingsData& r) { r.m_favorite_layer_name = L"Kestrava"; },
                 L"\nSettings value replaced: m_favorite_layer_name <\\x1b\\x1b"},
        LoadCase{"LayerNameAtTheLimit", [](CSettingsData& r) { r.m_favorite_layer_name = std::wstring(255, L'L'); },
                 [](CSettingsData& r) { r.m_favorite_layer_name = std::wstring(255, L'L'); }, L""}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings path where a FIFO or a device stands is skipped with a note, at once
// (opening a FIFO would wait for a writer), and the next path is tried.
TEST_F(SettingsFile, OnlyRegularFilesAreRead)
{
    ::alarm(30); // a blocking open ends the test program instead of hanging it
    auto context = makeContext();
    const auto dir = appData.path();
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "good");
    writeBytes(dir / "good" / "Settings.dat", encodeSettingsFile(sentinel()));
    std::filesystem::create_symlink(dir / "good" / "Settings.dat", dir / "link.dat");
    context->settingsPaths() = {win::fromUtf8((dir / "pipe.dat").string()), L"/dev/zero",
                                win::fromUtf8((dir / "link.dat").string())};
    loadSettings(*context);
    ::alarm(0);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, sentinel()));
    const std::wstring debug = win::debugOutput();
    EXPECT_NE(debug.find(L"\nSettings not read: <" + win::fromUtf8((dir / "pipe.dat").string()) +
                         L">: not a regular file (a FIFO)"),
              std::wstring::npos)
        << win::toUtf8(debug);
    EXPECT_NE(debug.find(L"\nSettings not read: </dev/zero>: not a regular file (a character device)"),
              std::wstring::npos)
        << win::toUtf8(debug);
}

// An appdata without a value means that the variable is unset, which differs from one that is set
// to an empty text.
struct FolderCase {
    const char* name;
    std::optional<std::string> appdata;
    std::wstring expected;
};

class SettingsFolder : public ServicesTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(SettingsFolder, LiesInTheApplicationDataFolder)
{
    // Hides the APPDATA value of the fixture for the length of this test. The other two variables
    // are unset so that no folder from the machine running the test can stand in when APPDATA is
    // missing or unusable.
    ScopedEnv a("APPDATA", GetParam().appdata), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
    EXPECT_EQ(getSettingsFolder(), GetParam().expected);
    EXPECT_TRUE(responder->messageBoxes().empty());
}

// A relative or missing folder gives an empty result without a message box. The percent sign in
// the third case has to survive, so the value of the variable is not treated as text with
// variables of its own.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFolder,
                         testing::Values(FolderCase{"Set", "/home/u/AppData", L"/home/u/AppData/Kestrava"},
                                         FolderCase{"Relative", "relative/dir", L""},
                                         FolderCase{"PercentInName", "/home/u/100%", L"/home/u/100%/Kestrava"},
                                         FolderCase{"Missing", std::nullopt, L""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
