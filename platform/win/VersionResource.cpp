/*
 * Turns a VersionResource into the nested blocks of a Windows version resource and back. Writing
 * works from the leaves up: block() takes children that are already bytes, so strings are built
 * first, then their tables, then the root. Reading works from the root down: readBlock calls
 * itself for each child, fills a tree of Block, and readVersionResource picks strings and
 * translations out of that tree. Both directions spell a string's path with the same prefix and
 * pad to 32-bit boundaries at the same places.
 */
#include "win/Module.h"

#include "win/Text.h"

#include <map>

namespace win {

namespace {

constexpr std::uint32_t FixedSignature = 0xFEEF04BD;
constexpr std::uint32_t FixedStructVersion = 0x00010000;
constexpr std::size_t FixedSize = 52; // thirteen 32-bit fields
constexpr std::uint16_t TextType = 1;
constexpr std::uint16_t BinaryType = 0;
// The writer strips this prefix from a path and the reader puts it back, so a path that was
// written reads back unchanged.
const std::wstring StringInfoPrefix = L"\\StringFileInfo\\";

// Low byte first: 0x04BD is stored as BD 04, the order get16 expects.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Padding is counted from the start of out. That is also right inside a parent, because block()
// puts each child at a multiple of 4.
void align(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4) out.push_back(0);
}
// The closing zero is what ends the key scan in readBlock; for string values it is part of the
// counted length.
void putKey(std::vector<std::uint8_t>& out, const std::wstring& key)
{
    for (const char16_t u : toUtf16(key)) put16(out, u);
    put16(out, 0);
}

// One block: its length and value length, type, key, value and children. The
// length covers everything but the padding after the last child, as the
// platform writes it; children start on 32-bit boundaries from the block start.
std::vector<std::uint8_t> block(const std::wstring& key, std::uint16_t type, std::uint16_t valueLength,
                                const std::vector<std::uint8_t>& value, const std::vector<std::vector<std::uint8_t>>& children)
{
    std::vector<std::uint8_t> out;
    // Holds the place of the length, which is known only once the children are in.
    put16(out, 0);
    put16(out, valueLength);
    put16(out, type);
    putKey(out, key);
    // For the key "Translation" the header takes 6 bytes and the key 24, so the value starts at
    // 32, not 30.
    align(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        align(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

// value points into the bytes being parsed, so a Block is usable only while that buffer lives.
struct Block {
    std::wstring key;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    const std::uint8_t* value = nullptr;
    std::size_t valueBytes = 0;
    std::vector<Block> children;
};

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Reads the block at the start of [p, p + size); false when it does not fit.
bool readBlock(const std::uint8_t* p, std::size_t size, Block& out, int depth)
{
    // The root has depth 0, a string entry depth 3. The limit keeps nested input from driving the
    // recursion deeper.
    if (size < 6 || depth > 4) return false;
    const std::size_t length = get16(p);
    if (length < 6 || length > size) return false;
    out.valueLength = get16(p + 2);
    out.type = get16(p + 4);
    std::size_t at = 6;
    std::u16string key;
    for (;;) {
        // A key without a closing zero inside the block fails here, before a read past its end.
        if (at + 2 > length) return false;
        const char16_t u = get16(p + at);
        at += 2;
        if (!u) break;
        key.push_back(u);
    }
    out.key = fromUtf16(key);
    // Rounding up may step past length: a block of 30 bytes without a value leaves at on 32. So
    // the value check compares before it subtracts, and the child loop tests with >=.
    at = (at + 3) & ~std::size_t{3};
    // A text value counts 16-bit units, a binary one bytes.
    const std::size_t valueBytes = out.type == TextType ? std::size_t{out.valueLength} * 2 : out.valueLength;
    if (valueBytes > 0) {
        if (at > length || length - at < valueBytes) return false;
        out.value = p + at;
        out.valueBytes = valueBytes;
        at += valueBytes;
    }
    for (;;) {
        at = (at + 3) & ~std::size_t{3};
        if (at >= length) break;
        Block child;
        if (!readBlock(p + at, length - at, child, depth + 1)) return false;
        // The call above has accepted this length as at least 6 and within the parent, so the loop
        // moves forward each time and stays inside.
        at += get16(p + at);
        out.children.push_back(std::move(child));
    }
    return true;
}

// Stops at the first zero, or at the end of the value when there is none. An empty value has a
// null pointer, which the loop never reads.
std::wstring textValue(const Block& b)
{
    std::u16string units;
    for (std::size_t i = 0; i + 2 <= b.valueBytes; i += 2) {
        const char16_t u = get16(b.value + i);
        if (!u) break;
        units.push_back(u);
    }
    return fromUtf16(units);
}

} // namespace

std::vector<std::uint8_t> versionResourceBytes(const VersionResource& resource)
{
    std::vector<std::uint8_t> fixed;
    put32(fixed, FixedSignature);
    put32(fixed, FixedStructVersion);
    while (fixed.size() < FixedSize) put32(fixed, 0);

    // Strings are grouped into tables by their path's table name.
    std::map<std::wstring, std::vector<std::vector<std::uint8_t>>> tables;
    for (const auto& [path, value] : resource.strings) {
        // "\StringFileInfo\040904B0\FileVersion" goes to table "040904B0" under the key
        // "FileVersion". A path without this prefix, or without a table name and a second
        // backslash, is left out.
        if (path.compare(0, StringInfoPrefix.size(), StringInfoPrefix) != 0) continue;
        const std::wstring rest = path.substr(StringInfoPrefix.size());
        const auto slash = rest.find(L'\\');
        if (slash == std::wstring::npos) continue;
        std::vector<std::uint8_t> text;
        putKey(text, value);
        // The value length counts UTF-16 units with the closing zero: "1.0" gives 4, though text
        // holds 8 bytes. It comes from toUtf16 because one wide character may take two units.
        tables[rest.substr(0, slash)].push_back(block(rest.substr(slash + 1), TextType,
                                                      static_cast<std::uint16_t>(toUtf16(value).size() + 1), text, {}));
    }
    std::vector<std::vector<std::uint8_t>> children;
    if (!tables.empty()) {
        std::vector<std::vector<std::uint8_t>> tableBlocks;
        for (const auto& [name, strings] : tables) tableBlocks.push_back(block(name, TextType, 0, {}, strings));
        children.push_back(block(L"StringFileInfo", TextType, 0, {}, tableBlocks));
    }
    if (!resource.translations.empty()) {
        std::vector<std::uint8_t> list;
        for (const auto& t : resource.translations) {
            put16(list, t.language);
            put16(list, t.codePage);
        }
        // A binary value counts bytes, so two translations give 8.
        children.push_back(block(L"VarFileInfo", TextType, 0, {},
                                 {block(L"Translation", BinaryType, static_cast<std::uint16_t>(list.size()), list, {})}));
    }
    return block(L"VS_VERSION_INFO", BinaryType, static_cast<std::uint16_t>(fixed.size()), fixed, children);
}

std::optional<VersionResource> readVersionResource(const std::uint8_t* bytes, std::size_t size)
{
    Block root;
    if (!bytes || !readBlock(bytes, size, root, 0) || root.key != L"VS_VERSION_INFO") return std::nullopt;
    // The size is tested first, so the signature is read only when the root has a value of 52
    // bytes.
    if (root.valueBytes != FixedSize || (get16(root.value) | (std::uint32_t{get16(root.value + 2)} << 16)) != FixedSignature)
        return std::nullopt;
    VersionResource out;
    for (const Block& info : root.children) {
        if (info.key == L"StringFileInfo") {
            for (const Block& table : info.children)
                for (const Block& s : table.children)
                    out.strings[StringInfoPrefix + table.key + L"\\" + s.key] = textValue(s);
        } else if (info.key == L"VarFileInfo") {
            for (const Block& var : info.children)
                if (var.key == L"Translation")
                    for (std::size_t i = 0; i + 4 <= var.valueBytes; i += 4)
                        out.translations.push_back({get16(var.value + i), get16(var.value + i + 2)});
        }
    }
    return out;
}

} // namespace win
