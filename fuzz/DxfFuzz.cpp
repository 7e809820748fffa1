// DXF load, then save and load again: a drawing the reader accepts must save,
// and the saved file must load with the same entities in every block. The
// input also loads from a file (whose text the reader gives back as it
// goes) as the same drawing.
#include "FuzzSupport.h"

#include "host/Dxf.h"
#include "host/Names.h"
#include "host/SymbolTables.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BlockContent {
    std::uint64_t handle = 0;
    std::wstring name;
    std::vector<std::pair<std::wstring, std::uint64_t>> entities; // class name, handle
    bool operator==(const BlockContent&) const = default;
};

// Every block record of the block table, model space included, in table order.
std::vector<BlockContent> contentOf(const host::Database& db)
{
    std::vector<BlockContent> blocks;
    const auto* table = dynamic_cast<const host::BlockTable*>(db.objectAt(db.blockTableId()));
    if (!table) fuzzsupport::fail("no block table");
    for (host::ObjectId id : table->recordIds(true)) {
        const auto* record = dynamic_cast<const host::BlockTableRecord*>(db.objectAt(id));
        if (!record) fuzzsupport::fail("a block table entry is not a block record");
        BlockContent block{record->handle(), record->getName(), {}};
        for (host::ObjectId e : record->entityIds(true)) {
            const host::DbObject* entity = db.objectAt(e);
            if (!entity) fuzzsupport::fail("a block names an entity the database does not hold");
            block.entities.emplace_back(entity->className(), entity->handle());
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string describe(const std::vector<BlockContent>& blocks)
{
    std::ostringstream out;
    for (const auto& b : blocks) {
        out << "\n  block " << std::hex << b.handle << " '" << host::toUtf8(b.name) << "':";
        for (const auto& [kind, handle] : b.entities) out << ' ' << host::toUtf8(kind) << '/' << handle;
    }
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::unique_ptr<host::Database> first = host::loadDxfFromString(text, "input.dxf", error);
    if (!first) return 0;

    // Read from a file, the text is given back as it is read: the drawing must be the same.
    static const std::string input = (fuzzsupport::scratchFolder() / "input.dxf").string();
    fuzzsupport::writeFile(input, data, size);
    std::unique_ptr<host::Database> fromFile = host::loadDxf(input, error);
    if (!fromFile) fuzzsupport::fail("the input loads from memory but not from its file: " + error);
    std::string fromText, fromDisk;
    if (!host::saveDxfToString(*first, fromText, error) || !host::saveDxfToString(*fromFile, fromDisk, error) ||
        fromText != fromDisk)
        fuzzsupport::fail("the input loads from its file as another drawing");

    static const std::string saved = (fuzzsupport::scratchFolder() / "saved.dxf").string();
    // Nothing of a loaded drawing has changed, so everything in it can be written.
    if (!host::saveDxf(*first, saved, error)) fuzzsupport::fail("a loaded drawing does not save: " + error);
    std::unique_ptr<host::Database> second = host::loadDxf(saved, error);
    if (!second) fuzzsupport::fail("the saved drawing does not load: " + error);

    // KESTRAVA_FUZZ_DXF_COMPARE=0 keeps the load, save and reload but skips the
    // comparison, for runs that must not stop at a known round-trip fault.
    static const bool compare = [] {
        const char* v = std::getenv("KESTRAVA_FUZZ_DXF_COMPARE");
        return !(v && std::string(v) == "0");
    }();
    if (!compare) return 0;
    const auto before = contentOf(*first);
    const auto after = contentOf(*second);
    if (before != after)
        fuzzsupport::fail("the saved drawing holds other entities\nloaded:" + describe(before) +
                          "\nsaved and loaded again:" + describe(after));
    return 0;
}
