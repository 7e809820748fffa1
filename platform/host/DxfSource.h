#pragma once
// What the DXF reader keeps of a drawing so that the writer can pass
// through what the database does not model (internal to the host).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::detail {

struct DxfTag {
    int code = 0;
    std::string value;
};
using DxfTags = std::vector<DxfTag>;

// Tags kept as the text the writer passes through ("code\nvalue\n" ...):
// one allocation per record instead of one per tag, so that large drawings
// load in time proportional to their size.
struct DxfChunk {
    std::string text;
    bool empty() const { return text.empty(); }
    DxfTags parse() const;
};

// One record as read: its tags from "0 TYPE" up to the next 0 code, and
// the records that belong to it (VERTEX ... SEQEND after a POLYLINE,
// ATTRIB ... SEQEND after an INSERT; BLOCK and ENDBLK of a block record).
struct DxfRecord {
    DxfChunk tags;
    std::vector<DxfChunk> children;
    DxfChunk blockBegin, blockEnd;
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
    std::vector<std::uint64_t> entitySectionSerials; // entities of the ENTITIES section, in file order
    std::string originalClayer;
    int originalCecolor = 256;
};

} // namespace host::detail
