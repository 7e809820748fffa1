#pragma once
// What the DXF reader keeps of a drawing so that the writer can pass
// through what the database does not model (internal to the host).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::detail {

struct DxfTag {
    int code = 0;
    std::string value;
};
using DxfTags = std::vector<DxfTag>;

// Tags kept as the text the writer passes through ("code\nvalue\n" ...):
// one allocation of the text's own size per record (its length, then the
// bytes), so that large drawings load in time and memory proportional to
// their size.
class DxfChunk {
public:
    DxfChunk() = default;
    explicit DxfChunk(std::string_view text)
    {
        if (!text.empty()) std::memcpy(allocate(text.size()), text.data(), text.size());
    }
    DxfChunk(const DxfChunk& o) : DxfChunk(o.text()) {}
    DxfChunk& operator=(const DxfChunk& o)
    {
        if (this != &o) *this = DxfChunk(o.text());
        return *this;
    }
    DxfChunk(DxfChunk&&) noexcept = default;
    DxfChunk& operator=(DxfChunk&&) noexcept = default;

    // Room for n bytes of text, written in place by the caller; the old text goes.
    char* allocate(std::size_t n)
    {
        m_data.reset();
        if (n == 0) return nullptr;
        m_data.reset(new char[sizeof n + n]);
        std::memcpy(m_data.get(), &n, sizeof n);
        return m_data.get() + sizeof n;
    }
    std::string_view text() const
    {
        if (!m_data) return {};
        std::size_t n;
        std::memcpy(&n, m_data.get(), sizeof n);
        return {m_data.get() + sizeof n, n};
    }
    bool empty() const { return !m_data; }
    DxfTags parse() const;

private:
    std::unique_ptr<char[]> m_data;
};

// One record as read: its tags from "0 TYPE" up to the next 0 code, and
// the records that belong to it (VERTEX ... SEQEND after a POLYLINE,
// ATTRIB ... SEQEND after an INSERT; BLOCK and ENDBLK of a block record).
// Most records have only their tags: the rest is allocated when present.
struct DxfRecord {
    struct Parts {
        std::vector<DxfChunk> children;
        DxfChunk blockBegin, blockEnd;
    };
    DxfChunk tags;
    std::unique_ptr<Parts> parts;

    const std::vector<DxfChunk>& children() const { return parts ? parts->children : none().children; }
    const DxfChunk& blockBegin() const { return parts ? parts->blockBegin : none().blockBegin; }
    const DxfChunk& blockEnd() const { return parts ? parts->blockEnd : none().blockEnd; }
    Parts& more()
    {
        if (!parts) parts = std::make_unique<Parts>();
        return *parts;
    }

private:
    static const Parts& none()
    {
        static const Parts empty;
        return empty;
    }
};

struct DxfTable {
    std::string name;   // LAYER, LTYPE, ...
    DxfTags head;       // the TABLE record
    std::vector<DxfTags> records; // raw records of tables the database does not model
};

struct DxfSource {
    std::string version;   // $ACADVER
    bool hasHandles = true; // false for R12 files written without handles
    std::string codepage;  // $DWGCODEPAGE
    std::uint64_t headerHandleSeed = 0;
    DxfTags header;        // HEADER content
    std::vector<DxfTags> classes; // CLASS records
    std::vector<DxfTable> tables; // in file order
    bool hadObjects = false;
    std::vector<std::pair<std::string, std::vector<DxfTags>>> otherSections; // THUMBNAILIMAGE, ACDSDATA, ...
    std::uint64_t objectsOrderEnd = 0; // serials of OBJECTS-section objects come in file order
    std::vector<std::uint64_t> objectSerials; // objects of the OBJECTS section, in file order
    std::string originalClayer;
    int originalCecolor = 256;
};

} // namespace host::detail
