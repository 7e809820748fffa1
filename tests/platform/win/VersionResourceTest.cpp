/*
 * Checks the binary form of version resources: small inputs are written to bytes, compared with a
 * layout worked out by hand, read back, and damaged in single places to see that the reader
 * refuses them. The last test covers the lookup, where a version added to the resource store hides
 * the one in the module's file.
 */
#include "win/Module.h"
#include "win/Resource.h"

#include <gtest/gtest.h>

namespace {

// Reads a little-endian 16-bit value: the bytes BD 04 give 0x04BD. Both at and at + 1 must lie
// inside the vector.
std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Collects UTF-16 units up to the zero terminator. There is no other stop, so the offset must
// point at a terminated string.
std::wstring key(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::wstring out;
    for (; word(b, at); at += 2) out.push_back(static_cast<wchar_t>(word(b, at)));
    return out;
}

win::VersionResource small()
{
    return {{{0x0409, 0x04B0}}, {{L"\\StringFileInfo\\040904B0\\FileVersion", L"1.2"}}};
}

// Offsets and lengths worked out by hand from the platform's layout: a
// 6-byte header, the UTF-16 key with its terminator, padding to 4 bytes,
// the value, then the children each on a 4-byte boundary.
TEST(VersionResource, BytesFollowThePlatformsLayout)
{
    const auto b = win::versionResourceBytes(small());
    ASSERT_EQ(b.size(), 260u);
    struct Block {
        std::size_t at;
        std::uint16_t length, valueLength, type;
        const wchar_t* key;
    };
    // Each start follows from the one before. The root key takes 6 + 32 = 38 bytes, padded to 40,
    // and 52 bytes of fixed information end at 92. FileVersion starts at 152, its key ends at 182,
    // padding leads to 184, and "1.2" with its terminator fills 8 bytes up to 192. Its value
    // length of 4 counts UTF-16 units, while the 4 of Translation counts bytes.
    for (const Block& k : {Block{0, 260, 52, 0, L"VS_VERSION_INFO"}, Block{92, 100, 0, 1, L"StringFileInfo"},
                           Block{128, 64, 0, 1, L"040904B0"}, Block{152, 40, 4, 1, L"FileVersion"},
                           Block{192, 68, 0, 1, L"VarFileInfo"}, Block{224, 36, 4, 0, L"Translation"}}) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(word(b, k.at), k.length);
        EXPECT_EQ(word(b, k.at + 2), k.valueLength);
        EXPECT_EQ(word(b, k.at + 4), k.type);
        EXPECT_EQ(key(b, k.at + 6), k.key);
    }
    // The fixed information's signature and structure version.
    EXPECT_EQ(word(b, 40), 0x04BD);
    // The signature 0xFEEF04BD is stored low word first, so its upper half stands at 42.
    EXPECT_EQ(word(b, 42), 0xFEEF);
    EXPECT_EQ(word(b, 44), 0x0000);
    EXPECT_EQ(word(b, 46), 0x0001);
    EXPECT_EQ(key(b, 184), L"1.2");
    EXPECT_EQ(word(b, 256), 0x0409);
    EXPECT_EQ(word(b, 258), 0x04B0);
}

TEST(VersionResource, BytesReadBackToTheSameResource)
{
    win::VersionResource r;
    r.translations = {{0x0419, 0x04E3}, {0x0409, 0x04B0}};
    r.strings = {{L"\\StringFileInfo\\041904E3\\FileVersion", L"2.1.0.7"},
                 {L"\\StringFileInfo\\041904E3\\ProductName", L"Кестрава"},
                 {L"\\StringFileInfo\\040904B0\\FileVersion", L"9.9"},
                 {L"\\StringFileInfo\\040904B0\\Comments", L""}};
    const auto b = win::versionResourceBytes(r);
    const auto back = win::readVersionResource(b.data(), b.size());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->translations.size(), 2u);
    EXPECT_EQ(back->translations[0].language, 0x0419);
    EXPECT_EQ(back->translations[0].codePage, 0x04E3);
    EXPECT_EQ(back->translations[1].language, 0x0409);
    // Compares the whole list, so the order of the strings and the non-Latin text must survive the
    // trip too.
    EXPECT_EQ(back->strings, r.strings);

    // No strings and no translations: the fixed part alone.
    const auto bare = win::versionResourceBytes({});
    const auto bareBack = win::readVersionResource(bare.data(), bare.size());
    ASSERT_TRUE(bareBack.has_value());
    EXPECT_TRUE(bareBack->translations.empty());
    EXPECT_TRUE(bareBack->strings.empty());
}

TEST(VersionResource, DamagedBytesAnswerNothing)
{
    const auto good = win::versionResourceBytes(small());
    // Every cut short of the whole.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(win::readVersionResource(good.data(), n).has_value()) << n;
    EXPECT_FALSE(win::readVersionResource(nullptr, 10).has_value());

    auto badSignature = good;
    // Offset 40 is the first byte of the fixed information, right after the root's padded key.
    badSignature[40] ^= 0xFF;
    EXPECT_FALSE(win::readVersionResource(badSignature.data(), badSignature.size()).has_value());
    auto childTooLong = good;
    // The length there grows from 100 to 255, and 92 + 255 = 347 lies past the 260 bytes of the
    // root.
    childTooLong[92] = 0xFF; // the string information claims more than its parent holds
    EXPECT_FALSE(win::readVersionResource(childTooLong.data(), childTooLong.size()).has_value());
    auto wrongKey = good;
    // Offset 6 is the first letter of the root key, just behind the 6-byte header.
    wrongKey[6] = 'W';
    EXPECT_FALSE(win::readVersionResource(wrongKey.data(), wrongKey.size()).has_value());
}

TEST(VersionResource, TheStoreTakesPrecedenceOverTheFile)
{
    // The two sources carry different FileVersion texts, "file" here and "1.2" in the store, so
    // each query shows which one answered.
    const win::Module module{L"/opt/host/k.so", win::VersionResource{{{0x0409, 0x04B0}}, {{L"\\StringFileInfo\\040904B0\\FileVersion", L"file"}}}};
    auto fromFile = win::getFileVersionInfo(&module);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(win::queryVersionString(*fromFile, L"\\StringFileInfo\\040904B0\\FileVersion"), std::wstring(L"file"));

    ASSERT_TRUE(win::addResource(&module, win::RtVersion, win::VersionResourceId, win::versionResourceBytes(small())));
    auto fromStore = win::getFileVersionInfo(&module);
    ASSERT_TRUE(fromStore.has_value());
    EXPECT_EQ(win::queryVersionString(*fromStore, L"\\StringFileInfo\\040904B0\\FileVersion"), std::wstring(L"1.2"));
    // Another language's version resource is not the module's.
    win::removeResources(&module);
    ASSERT_TRUE(win::addResource(&module, win::RtVersion, win::VersionResourceId, win::versionResourceBytes(small()), 1049));
    EXPECT_EQ(win::queryVersionString(*win::getFileVersionInfo(&module), L"\\StringFileInfo\\040904B0\\FileVersion"),
              std::wstring(L"file"));
    // The entries were added under the address of this local module, so they are removed before it
    // goes out of scope.
    win::removeResources(&module);
}

} // namespace
