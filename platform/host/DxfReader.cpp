// DXF reading: the whole file is split into group-code pairs first (checked
// as they are read, so a refused file changes nothing), then the sections
// are walked once. Every step is linear in the number of pairs.
#include "host/Dxf.h"

#include "host/BlockReference.h"
#include "host/Curves.h"
#include "host/CurveGeom.h"
#include "host/Dictionary.h"
#include "host/DxfSource.h"
#include "host/DxfText.h"
#include "host/Entities.h"
#include "host/Names.h"
#include "host/SymbolTables.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace host {

using detail::DxfRecord;
using detail::DxfSource;
using detail::DxfTag;
using detail::DxfTags;

namespace {

constexpr double kDeg = detail::kPi / 180.0;

// 24 bytes (the two ints share a word): a large drawing holds millions.
struct Tok {
    std::string_view value;
    int code;
    int line; // line of the code
};

// A record: tokens [b, e), toks[b] is its 0 code.
struct Rec {
    const Tok* b;
    const Tok* e;
    std::string_view type() const { return b->value; }
    const Tok* find(int code) const
    {
        for (const Tok* t = b + 1; t < e; ++t)
            if (t->code == code) return t;
        return nullptr;
    }
    double d(int code, double def = 0.0) const
    {
        double v = def;
        if (const Tok* t = find(code)) detail::parseDxfDouble(t->value, v);
        return v;
    }
    long long i(int code, long long def = 0) const
    {
        long long v = def;
        if (const Tok* t = find(code)) detail::parseDxfInt(t->value, v);
        return v;
    }
    std::string_view s(int code) const
    {
        const Tok* t = find(code);
        return t ? t->value : std::string_view();
    }
    std::uint64_t h(int code) const
    {
        std::uint64_t v = 0;
        if (const Tok* t = find(code)) detail::parseDxfHandle(t->value, v);
        return v;
    }
    ge::Point3d p(int code, ge::Point3d def = {}) const
    {
        return {d(code, def.x), d(code + 10, def.y), d(code + 20, def.z)};
    }
    detail::DxfChunk chunk() const
    {
        detail::DxfChunk c;
        std::size_t n = 0;
        for (const Tok* t = b; t < e; ++t) n += t->value.size() + 6;
        c.text.reserve(n);
        for (const Tok* t = b; t < e; ++t) {
            c.text += std::to_string(t->code);
            c.text += '\n';
            c.text += t->value;
            c.text += '\n';
        }
        return c;
    }
    DxfTags tags() const
    {
        DxfTags out;
        out.reserve(static_cast<std::size_t>(e - b));
        for (const Tok* t = b; t < e; ++t) out.push_back(DxfTag{t->code, std::string(t->value)});
        return out;
    }
};

double toDouble(std::string_view s)
{
    double v = 0;
    detail::parseDxfDouble(s, v);
    return v;
}

class Reader {
public:
    Reader(std::string name, std::string_view text) : m_name(std::move(name)), m_text(text) {}

    bool run(Database& db);
    const std::string& error() const { return m_error; }

private:
    bool fail(int line, const std::string& msg)
    {
        m_error = m_name + ": line " + std::to_string(line) + ": " + msg;
        return false;
    }
    bool tokenize();
    bool parseSections();
    const Tok* recordEnd(const Tok* t) const
    {
        ++t;
        while (t < m_end && t->code != 0) ++t;
        return t;
    }
    std::wstring text(std::string_view s) const { return detail::decodeDxfText(s, m_codepage, m_utf8); }

    void readHeader(const Tok* b, const Tok* e);
    void readClasses(const Tok* b, const Tok* e);
    bool readTables(const Tok* b, const Tok* e);
    bool readBlocks(const Tok* b, const Tok* e);
    void readEntities(const Tok* b, const Tok* e, ObjectId owner);
    void readObjects(const Tok* b, const Tok* e);
    // One entity with its followers (VERTEX/ATTRIB ... SEQEND); answers the token after them.
    const Tok* readEntity(const Tok* t, const Tok* e, ObjectId owner);
    std::unique_ptr<Entity> buildEntity(const Rec& r, const std::vector<Rec>& children);
    void common(Entity& ent, const Rec& r);
    ObjectId layerByName(const std::wstring& name);
    BlockTableRecord* btrByName(const std::wstring& name, ObjectId* id = nullptr);
    ObjectId ensureBlock(const std::wstring& name);
    void finish();
    void setRecord(ObjectId id, std::shared_ptr<DxfRecord> rec)
    {
        if (id.serial() >= m_records.size()) m_records.resize(id.serial() + 1 + m_records.size() / 2);
        m_records[id.serial()] = std::move(rec);
    }

    std::string m_name;
    std::string_view m_text;
    std::vector<Tok> m_toks;
    const Tok* m_end = nullptr;
    std::string m_error;
    Database* m_db = nullptr;
    std::unique_ptr<DxfSource> m_src;
    std::string m_codepage;
    bool m_utf8 = false;
    std::string m_clayerName = "0";
    int m_cecolor = 256;
    std::uint64_t m_handseed = 0;
    std::unordered_map<std::string, std::wstring> m_classNames; // DXF record name -> class name
    std::unordered_map<std::wstring, ObjectId> m_layers; // folded name -> id
    std::unordered_map<std::wstring, ObjectId> m_blocks; // folded name -> id
    std::vector<std::shared_ptr<DxfRecord>> m_records; // index serial: record being built
    ObjectId m_blockTable, m_layerTable, m_nod, m_modelSpace, m_paperSpace;
    struct PendingDict { ObjectId dict; std::vector<std::pair<std::wstring, std::uint64_t>> entries; };
    struct PendingGroup { ObjectId group; std::vector<std::uint64_t> members; };
    struct PendingOwner { ObjectId obj; std::uint64_t owner; };
    struct PendingInsert { ObjectId ref; std::wstring block; };
    std::vector<PendingDict> m_pendingDicts;
    std::vector<PendingGroup> m_pendingGroups;
    std::vector<PendingOwner> m_pendingOwners;
    std::vector<PendingInsert> m_pendingInserts;
    struct PendingLayer { ObjectId ent; std::wstring layer; };
    std::vector<PendingLayer> m_pendingLayers;
};

bool Reader::tokenize()
{
    if (m_text.rfind("AutoCAD Binary DXF", 0) == 0)
        return fail(1, "binary DXF is not supported; save the drawing as ASCII DXF");
    m_toks.reserve(m_text.size() / 12 + 16);
    std::size_t pos = 0;
    int line = 0;
    auto nextLine = [&](std::string_view& out) {
        if (pos >= m_text.size()) return false;
        std::size_t nl = m_text.find('\n', pos);
        if (nl == std::string_view::npos) nl = m_text.size();
        out = m_text.substr(pos, nl - pos);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        pos = nl + 1;
        ++line;
        return true;
    };
    std::string_view codeLine, value;
    while (nextLine(codeLine)) {
        const int codeLineNo = line;
        long long code = 0;
        if (!detail::parseDxfInt(codeLine, code) || code < 0 || code > 1071) {
            if (m_toks.empty()) return fail(codeLineNo, "not a DXF file (expected a group code)");
            std::string shown(codeLine.substr(0, 40));
            return fail(codeLineNo, "bad group code '" + shown + "'");
        }
        if (!nextLine(value)) return fail(codeLineNo, "unexpected end of file: group code " + std::to_string(code) +
                                                           " without a value (truncated file)");
        switch (detail::dxfValueKind(static_cast<int>(code))) {
        case detail::DxfValueKind::Double: {
            double v;
            if (!detail::parseDxfDouble(value, v))
                return fail(line, "text where a number belongs (group code " + std::to_string(code) + ": '" +
                                      std::string(value.substr(0, 40)) + "')");
            break;
        }
        case detail::DxfValueKind::Integer: {
            long long v;
            if (!detail::parseDxfInt(value, v)) {
                // Some writers put a real number where an integer belongs; a whole one is accepted.
                double dv;
                if (!detail::parseDxfDouble(value, dv) || dv != std::floor(dv))
                    return fail(line, "text where an integer belongs (group code " + std::to_string(code) + ": '" +
                                          std::string(value.substr(0, 40)) + "')");
            }
            break;
        }
        case detail::DxfValueKind::Handle: {
            std::uint64_t v;
            if (!detail::parseDxfHandle(value, v) && !value.empty())
                return fail(line, "bad handle (group code " + std::to_string(code) + ": '" +
                                      std::string(value.substr(0, 40)) + "')");
            break;
        }
        default:
            break;
        }
        m_toks.push_back(Tok{value, static_cast<int>(code), codeLineNo});
    }
    if (m_toks.empty()) return fail(1, "not a DXF file (empty)");
    const Tok& first = m_toks.front();
    if (!(first.code == 999 || (first.code == 0 && first.value == "SECTION")))
        return fail(first.line, "not a DXF file (expected 0 SECTION)");
    m_end = m_toks.data() + m_toks.size();
    return true;
}

bool Reader::run(Database& db)
{
    if (!tokenize()) return false;
    // Version and code page first: they decide how text is read.
    for (std::size_t k = 0; k + 1 < m_toks.size(); ++k) {
        if (m_toks[k].code == 0 && m_toks[k].value == "ENDSEC") break;
        if (m_toks[k].code == 9 && m_toks[k].value == "$DWGCODEPAGE") m_codepage = std::string(m_toks[k + 1].value);
        if (m_toks[k].code == 9 && m_toks[k].value == "$ACADVER")
            m_utf8 = detail::dxfVersionNumber(m_toks[k + 1].value) >= 1021;
    }
    // Structure check before anything is built.
    {
        const Tok* t = m_toks.data();
        bool eof = false;
        while (t < m_end) {
            if (t->code == 999) { ++t; continue; }
            if (t->code != 0) return fail(t->line, "expected 0 SECTION, found group code " + std::to_string(t->code));
            if (t->value == "EOF") { eof = true; break; }
            if (t->value != "SECTION") return fail(t->line, "expected SECTION, found '" + std::string(t->value) + "'");
            ++t;
            if (t >= m_end || t->code != 2) return fail((t < m_end ? t : t - 1)->line, "section without a name");
            const std::string name(t->value);
            const int startLine = t->line;
            while (t < m_end && !(t->code == 0 && t->value == "ENDSEC")) ++t;
            if (t >= m_end)
                return fail(m_toks.back().line + 1, "unexpected end of file: section " + name + " from line " +
                                                        std::to_string(startLine) + " is not closed (truncated file)");
            ++t;
        }
        if (!eof) return fail(m_toks.back().line + 1, "unexpected end of file: no 0 EOF (truncated file)");
    }
    db.resetForLoad();
    std::size_t records = 0;
    for (const Tok& t : m_toks)
        if (t.code == 0) ++records;
    db.reserveObjects(records);
    m_records.reserve(records + 16);
    m_db = &db;
    m_src = std::make_unique<DxfSource>();
    m_src->codepage = m_codepage;
    if (!parseSections()) return false;
    finish();
    db.setDxfSource(std::move(m_src));
    return true;
}

bool Reader::parseSections()
{
    const Tok* t = m_toks.data();
    while (t < m_end) {
        if (t->code == 999) { ++t; continue; }
        if (t->value == "EOF") break;
        const std::string_view name = (t + 1)->value;
        const Tok* b = t + 2;
        const Tok* e = b;
        while (!(e->code == 0 && e->value == "ENDSEC")) ++e;
        if (name == "HEADER") readHeader(b, e);
        else if (name == "CLASSES") readClasses(b, e);
        else if (name == "TABLES") { if (!readTables(b, e)) return false; }
        else if (name == "BLOCKS") { if (!readBlocks(b, e)) return false; }
        else if (name == "ENTITIES") {
            if (m_modelSpace.isNull()) m_modelSpace = ensureBlock(L"*Model_Space");
            readEntities(b, e, ObjectId());
        } else if (name == "OBJECTS") {
            m_src->hadObjects = true;
            readObjects(b, e);
        } else {
            std::vector<DxfTags> recs;
            for (const Tok* r = b; r < e;) {
                const Tok* re = recordEnd(r);
                recs.push_back(Rec{r, re}.tags());
                r = re;
            }
            m_src->otherSections.emplace_back(std::string(name), std::move(recs));
        }
        t = e + 1;
    }
    return true;
}

void Reader::readHeader(const Tok* b, const Tok* e)
{
    for (const Tok* t = b; t < e; ++t) {
        m_src->header.push_back(DxfTag{t->code, std::string(t->value)});
        if (t->code != 9 || t + 1 >= e) continue;
        const Tok& v = *(t + 1);
        if (t->value == "$ACADVER") m_src->version = std::string(v.value);
        else if (t->value == "$HANDSEED") detail::parseDxfHandle(v.value, m_handseed);
        else if (t->value == "$CLAYER") m_clayerName = std::string(v.value);
        else if (t->value == "$CECOLOR") {
            long long c = 256;
            detail::parseDxfInt(v.value, c);
            m_cecolor = static_cast<int>(c);
        }
    }
    m_src->headerHandleSeed = m_handseed;
}

void Reader::readClasses(const Tok* b, const Tok* e)
{
    for (const Tok* t = b; t < e;) {
        const Tok* re = recordEnd(t);
        Rec r{t, re};
        if (r.type() == "CLASS") {
            m_classNames[std::string(r.s(1))] = text(r.s(2));
            m_src->classes.push_back(r.tags());
        }
        t = re;
    }
}

bool Reader::readTables(const Tok* b, const Tok* e)
{
    for (const Tok* t = b; t < e;) {
        const Tok* re = recordEnd(t);
        if (t->value != "TABLE") { t = re; continue; }
        Rec head{t, re};
        detail::DxfTable table;
        table.name = std::string(head.s(2));
        table.head = head.tags();
        const bool layers = table.name == "LAYER", blocks = table.name == "BLOCK_RECORD";
        ObjectId tableId;
        if (layers) {
            tableId = m_db->addObjectWithHandle(std::make_unique<LayerTable>(), ObjectId(), head.h(5));
            m_layerTable = tableId;
        } else if (blocks) {
            tableId = m_db->addObjectWithHandle(std::make_unique<BlockTable>(), ObjectId(), head.h(5));
            m_blockTable = tableId;
        }
        t = re;
        while (t < e && !(t->code == 0 && t->value == "ENDTAB")) {
            const Tok* rend = recordEnd(t);
            Rec r{t, rend};
            if (layers && r.type() == "LAYER") {
                auto rec = std::make_unique<LayerTableRecord>();
                const std::wstring name = text(r.s(2));
                rec->setName(name.empty() ? L"?" : name);
                const long long flags = r.i(70);
                const long long color = r.i(62, 7);
                rec->setIsFrozen(flags & 1);
                rec->setIsLocked(flags & 4);
                rec->setIsOff(color < 0);
                Color c = Color::fromIndex(static_cast<std::int16_t>(std::llabs(color) % 257));
                if (const Tok* tc = r.find(420)) {
                    long long rgb = 0;
                    detail::parseDxfInt(tc->value, rgb);
                    c = Color::fromRGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
                }
                rec->setColor(c);
                if (r.find(6)) rec->setLinetype(text(r.s(6)));
                const ObjectId id = m_db->addObjectWithHandle(std::move(rec), tableId, r.h(5));
                static_cast<LayerTable*>(m_db->objectAt(tableId))->appendRecordId(id);
                auto dr = std::make_shared<DxfRecord>();
                dr->tags = r.chunk();
                setRecord(id, dr);
                m_layers.emplace(foldName(name), id);
            } else if (blocks && r.type() == "BLOCK_RECORD") {
                auto rec = std::make_unique<BlockTableRecord>();
                const std::wstring name = text(r.s(2));
                rec->setName(name.empty() ? L"?" : name);
                const ObjectId id = m_db->addObjectWithHandle(std::move(rec), tableId, r.h(5));
                static_cast<BlockTable*>(m_db->objectAt(tableId))->appendRecordId(id);
                auto dr = std::make_shared<DxfRecord>();
                dr->tags = r.chunk();
                setRecord(id, dr);
                m_blocks.emplace(foldName(name), id);
            } else if (!layers && !blocks) {
                table.records.push_back(r.tags());
            }
            t = rend;
        }
        if (t < e) t = recordEnd(t); // ENDTAB
        m_src->tables.push_back(std::move(table));
    }
    return true;
}

ObjectId Reader::ensureBlock(const std::wstring& name)
{
    auto it = m_blocks.find(foldName(name));
    if (it != m_blocks.end()) return it->second;
    if (m_blockTable.isNull()) m_blockTable = m_db->addObject(std::make_unique<BlockTable>(), ObjectId());
    auto rec = std::make_unique<BlockTableRecord>();
    rec->setName(name);
    const ObjectId id = m_db->addObject(std::move(rec), m_blockTable);
    static_cast<BlockTable*>(m_db->objectAt(m_blockTable))->appendRecordId(id);
    m_blocks.emplace(foldName(name), id);
    return id;
}

bool Reader::readBlocks(const Tok* b, const Tok* e)
{
    for (const Tok* t = b; t < e;) {
        const Tok* re = recordEnd(t);
        if (t->value != "BLOCK") { t = re; continue; }
        Rec r{t, re};
        std::wstring name = text(r.s(2));
        // R12 names of the layout blocks.
        if (namesEqual(name, L"$MODEL_SPACE") || namesEqual(name, L"*MODEL_SPACE")) name = L"*Model_Space";
        if (namesEqual(name, L"$PAPER_SPACE") || namesEqual(name, L"*PAPER_SPACE")) name = L"*Paper_Space";
        const ObjectId id = ensureBlock(name);
        auto* btr = static_cast<BlockTableRecord*>(m_db->objectAt(id));
        const long long flags = r.i(70);
        btr->setIsFromExternalReference((flags & 4) != 0);
        btr->setOrigin(r.p(10));
        if (r.find(1)) btr->setPathName(text(r.s(1)));
        if (id.serial() >= m_records.size() || !m_records[id.serial()]) setRecord(id, std::make_shared<DxfRecord>());
        // A copy of the pointer: reading the entities grows m_records.
        const std::shared_ptr<DxfRecord> dr = m_records[id.serial()];
        dr->blockBegin = r.chunk();
        if (namesEqual(name, L"*Model_Space")) m_modelSpace = id;
        if (namesEqual(name, L"*Paper_Space")) m_paperSpace = id;
        t = re;
        while (t < e && !(t->code == 0 && t->value == "ENDBLK")) t = readEntity(t, e, id);
        if (t < e) {
            const Tok* ee = recordEnd(t);
            dr->blockEnd = Rec{t, ee}.chunk();
            t = ee;
        }
    }
    return true;
}

void Reader::readEntities(const Tok* b, const Tok* e, ObjectId owner)
{
    for (const Tok* t = b; t < e;) t = readEntity(t, e, owner);
}

const Tok* Reader::readEntity(const Tok* t, const Tok* e, ObjectId owner)
{
    const Tok* re = recordEnd(t);
    Rec r{t, re};
    std::vector<Rec> children;
    const Tok* next = re;
    const bool poly = r.type() == "POLYLINE";
    const bool attribs = r.type() == "INSERT" && r.i(66) == 1;
    if (poly || attribs) {
        while (next < e && next->code == 0 && next->value != "SEQEND" &&
               ((poly && next->value == "VERTEX") || (attribs && next->value == "ATTRIB"))) {
            const Tok* ce = recordEnd(next);
            children.push_back(Rec{next, ce});
            next = ce;
        }
        if (next < e && next->value == "SEQEND") {
            const Tok* ce = recordEnd(next);
            children.push_back(Rec{next, ce});
            next = ce;
        }
    }
    ObjectId own = owner;
    if (own.isNull()) {
        if (r.i(67) == 1) {
            if (m_paperSpace.isNull()) m_paperSpace = ensureBlock(L"*Paper_Space");
            own = m_paperSpace;
        } else {
            own = m_modelSpace;
        }
    }
    std::unique_ptr<Entity> ent = buildEntity(r, children);
    common(*ent, r);
    const ObjectId id = m_db->addObjectWithHandle(std::move(ent), own, r.h(5));
    static_cast<BlockTableRecord*>(m_db->objectAt(own))->appendEntityId(id);
    auto dr = std::make_shared<DxfRecord>();
    dr->tags = r.chunk();
    for (const Rec& c : children) dr->children.push_back(c.chunk());
    setRecord(id, dr);
    if (owner.isNull()) m_src->entitySectionSerials.push_back(id.serial());
    m_pendingLayers.push_back({id, text(r.find(8) ? r.s(8) : std::string_view("0"))});
    if (BlockReference::cast(m_db->objectAt(id))) m_pendingInserts.push_back({id, text(r.s(2))});
    return next;
}

void Reader::common(Entity& ent, const Rec& r)
{
    Color c;
    if (const Tok* t = r.find(62)) {
        long long v = 256;
        detail::parseDxfInt(t->value, v);
        c.setColorIndex(static_cast<std::int16_t>(std::llabs(v) > 256 ? 256 : std::llabs(v)));
    }
    if (const Tok* t = r.find(420)) {
        long long rgb = 0;
        detail::parseDxfInt(t->value, rgb);
        c = Color::fromRGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    }
    ent.setColor(c);
    ent.setVisibility(r.i(60) == 1 ? Visibility::kInvisible : Visibility::kVisible);
    ent.setPaperSpace(r.i(67) == 1);
    if (r.find(6)) ent.setLinetype(text(r.s(6)));
}

std::unique_ptr<Entity> Reader::buildEntity(const Rec& r, const std::vector<Rec>& children)
{
    const std::string_view type = r.type();
    const ge::Vector3d normal = {r.d(210, 0.0), r.d(220, 0.0), r.d(230, 1.0)};
    if (type == "LINE") {
        auto l = std::make_unique<Line>(r.p(10), r.p(11));
        l->setNormal(normal);
        l->setThickness(r.d(39));
        return l;
    }
    if (type == "CIRCLE") {
        auto c = std::make_unique<Circle>(detail::ocsToWorld(normal, r.p(10)), normal, r.d(40));
        c->setThickness(r.d(39));
        return c;
    }
    if (type == "ARC") {
        auto a = std::make_unique<Arc>(detail::ocsToWorld(normal, r.p(10)), normal, r.d(40), r.d(50) * kDeg,
                                       r.d(51) * kDeg);
        a->setThickness(r.d(39));
        return a;
    }
    if (type == "ELLIPSE") {
        return std::make_unique<Ellipse>(r.p(10), normal, ge::Vector3d(r.d(11), r.d(21), r.d(31)), r.d(40, 1.0),
                                         r.d(41, 0.0), r.d(42, detail::kTwoPi));
    }
    if (type == "POINT") {
        auto p = std::make_unique<PointEntity>(r.p(10));
        p->setNormal(normal);
        return p;
    }
    if (type == "SPLINE") {
        std::vector<ge::Point3d> ctrl, fit;
        std::vector<double> knots, weights;
        for (const Tok* t = r.b + 1; t < r.e; ++t) {
            if (t->code == 40) knots.push_back(toDouble(t->value));
            else if (t->code == 41) weights.push_back(toDouble(t->value));
            else if (t->code == 10 || t->code == 11) {
                const int c = t->code;
                ge::Point3d p{toDouble(t->value), 0, 0};
                if (t + 1 < r.e && t[1].code == c + 10) { p.y = toDouble(t[1].value); ++t; }
                if (t + 1 < r.e && t[1].code == c + 20) { p.z = toDouble(t[1].value); ++t; }
                (c == 10 ? ctrl : fit).push_back(p);
            }
        }
        const long long flags = r.i(70);
        // Data as read, even when inconsistent (the spline then answers isNull).
        auto s = std::make_unique<Spline>(static_cast<int>(r.i(71, 3)), ctrl, knots,
                                          weights.size() == ctrl.size() ? weights : std::vector<double>(),
                                          (flags & 2) != 0);
        s->setFitPoints(fit);
        s->setNormal(normal);
        s->setDxfFlags(static_cast<int>(flags));
        return s;
    }
    if (type == "LWPOLYLINE") {
        auto pl = std::make_unique<Polyline>();
        const long long flags = r.i(70);
        pl->setNormal(normal);
        pl->setElevation(r.d(38));
        pl->setConstantWidth(r.d(43));
        int idx = -1;
        for (const Tok* t = r.b + 1; t < r.e; ++t) {
            if (t->code == 10) {
                ge::Point2d p{toDouble(t->value), 0};
                if (t + 1 < r.e && t[1].code == 20) { p.y = toDouble(t[1].value); ++t; }
                pl->addVertexAt(static_cast<unsigned>(++idx), p, 0.0, -1.0, -1.0);
            } else if (idx >= 0 && t->code == 42) {
                pl->setBulgeAt(static_cast<unsigned>(idx), toDouble(t->value));
            } else if (idx >= 0 && (t->code == 40 || t->code == 41)) {
                double sw, ew;
                pl->getWidthsAt(static_cast<unsigned>(idx), sw, ew);
                const auto& v = pl->vertices()[static_cast<unsigned>(idx)];
                sw = v.startWidth;
                ew = v.endWidth;
                (t->code == 40 ? sw : ew) = toDouble(t->value);
                pl->setWidthsAt(static_cast<unsigned>(idx), sw, ew);
            }
        }
        pl->setClosed(flags & 1);
        return pl;
    }
    if (type == "POLYLINE") {
        const long long flags = r.i(70);
        if (flags & (16 | 64)) return std::make_unique<OpaqueEntity>(flags & 64 ? L"AcDbPolyFaceMesh" : L"AcDbPolygonMesh");
        if (flags & 8) {
            auto p3 = std::make_unique<Polyline3d>();
            bool fitted = false;
            for (const Rec& c : children)
                if (c.type() == "VERTEX" && (c.i(70) & 8)) fitted = true;
            for (const Rec& c : children) {
                if (c.type() != "VERTEX") continue;
                const long long vf = c.i(70);
                if (fitted ? !(vf & 8) : (vf & 16)) continue;
                p3->appendVertex(c.p(10));
            }
            p3->setClosed(flags & 1);
            return p3;
        }
        auto p2 = std::make_unique<Polyline2d>();
        p2->setNormal(normal);
        p2->setElevation(r.d(30));
        p2->setPolyFlags(static_cast<int>(flags));
        p2->setDefaultWidths(r.d(40), r.d(41));
        for (const Rec& c : children) {
            if (c.type() != "VERTEX") continue;
            Polyline2d::Vertex v;
            v.position = {c.d(10), c.d(20), r.d(30)};
            v.bulge = c.d(42);
            v.startWidth = c.d(40, r.d(40));
            v.endWidth = c.d(41, r.d(41));
            v.flags = static_cast<int>(c.i(70));
            p2->appendVertex(v);
        }
        p2->setClosed(flags & 1);
        return p2;
    }
    if (type == "INSERT") {
        const long long cols = r.i(70, 1), rows = r.i(71, 1);
        std::unique_ptr<BlockReference> ref;
        if (cols > 1 || rows > 1) {
            auto m = std::make_unique<MInsertBlock>();
            m->setArray(static_cast<int>(cols), static_cast<int>(rows), r.d(44), r.d(45));
            ref = std::move(m);
        } else {
            ref = std::make_unique<BlockReference>();
        }
        ref->setNormal(normal);
        ref->setPosition(detail::ocsToWorld(normal, r.p(10)));
        ref->setScaleFactors(ge::Scale3d(r.d(41, 1.0), r.d(42, 1.0), r.d(43, 1.0)));
        ref->setRotation(r.d(50) * kDeg);
        return ref;
    }
    if (type == "HATCH") {
        auto h = std::make_unique<Hatch>();
        h->setNormal(normal);
        h->setElevation(r.d(30));
        h->setAssociative(r.i(71) != 0);
        if (r.find(2)) h->setPattern(static_cast<Hatch::PatternType>(r.i(76, 1)), text(r.s(2)));
        h->setHatchStyle(static_cast<Hatch::Style>(r.i(75) % 3));
        return h;
    }
    if (type == "WIPEOUT") {
        auto w = std::make_unique<Wipeout>();
        w->setOrientation(r.p(10), {r.d(11, 1), r.d(21), r.d(31)}, {r.d(12), r.d(22, 1), r.d(32)});
        std::vector<ge::Point2d> clip;
        for (const Tok* t = r.b + 1; t < r.e; ++t)
            if (t->code == 14) {
                ge::Point2d p{toDouble(t->value), 0};
                if (t + 1 < r.e && t[1].code == 24) { p.y = toDouble(t[1].value); ++t; }
                clip.push_back(p);
            }
        const long long kind = r.i(71, 2);
        w->setClipBoundary(kind == 1 ? Wipeout::kRect : Wipeout::kPoly, clip);
        return w;
    }
    // Carried without interpretation, under the host's class name.
    static const std::unordered_map<std::string_view, const wchar_t*> known = {
        {"TEXT", L"AcDbText"}, {"MTEXT", L"AcDbMText"}, {"REGION", L"AcDbRegion"}, {"MLINE", L"AcDbMline"},
        {"ACAD_TABLE", L"AcDbTable"}, {"MPOLYGON", L"AcDbMPolygon"}, {"DIMENSION", L"AcDbDimension"},
        {"SOLID", L"AcDbSolid"}, {"TRACE", L"AcDbTrace"}, {"3DFACE", L"AcDbFace"}, {"3DSOLID", L"AcDb3dSolid"},
        {"BODY", L"AcDbBody"}, {"LEADER", L"AcDbLeader"}, {"MULTILEADER", L"AcDbMLeader"}, {"XLINE", L"AcDbXline"},
        {"RAY", L"AcDbRay"}, {"IMAGE", L"AcDbRasterImage"}, {"VIEWPORT", L"AcDbViewport"},
        {"ATTDEF", L"AcDbAttributeDefinition"}, {"SHAPE", L"AcDbShape"}, {"TOLERANCE", L"AcDbFcf"},
        {"HELIX", L"AcDbHelix"}, {"SURFACE", L"AcDbSurface"}, {"MESH", L"AcDbSubDMesh"}, {"OLE2FRAME", L"AcDbOle2Frame"},
        {"ARC_DIMENSION", L"AcDbArcDimension"}, {"LIGHT", L"AcDbLight"}, {"UNDERLAY", L"AcDbUnderlayReference"}};
    auto k = known.find(type);
    if (k != known.end()) return std::make_unique<OpaqueEntity>(k->second);
    auto c = m_classNames.find(std::string(type));
    if (c != m_classNames.end() && !c->second.empty()) return std::make_unique<OpaqueEntity>(c->second);
    return std::make_unique<OpaqueEntity>(L"AcDb" + text(type));
}

void Reader::readObjects(const Tok* b, const Tok* e)
{
    for (const Tok* t = b; t < e;) {
        const Tok* re = recordEnd(t);
        Rec r{t, re};
        const std::string_view type = r.type();
        std::unique_ptr<DbObject> obj;
        if (type == "DICTIONARY") {
            obj = std::make_unique<Dictionary>();
        } else if (type == "GROUP") {
            auto g = std::make_unique<Group>(text(r.s(300)), r.i(71, 1) != 0);
            g->setAnonymousFlag(r.i(70) != 0);
            obj = std::move(g);
        } else if (type == "WIPEOUTVARIABLES") {
            auto w = std::make_unique<WipeoutVariables>();
            w->setDisplayFrame(static_cast<int>(r.i(70)));
            obj = std::move(w);
        } else {
            auto c = m_classNames.find(std::string(type));
            obj = std::make_unique<OpaqueObject>(c != m_classNames.end() ? c->second : L"AcDb" + text(type));
        }
        const ObjectId id = m_db->addObjectWithHandle(std::move(obj), ObjectId(), r.h(5));
        if (m_nod.isNull() && type == "DICTIONARY") m_nod = id;
        m_pendingOwners.push_back({id, r.h(330)});
        m_src->objectSerials.push_back(id.serial());
        auto dr = std::make_shared<DxfRecord>();
        dr->tags = r.chunk();
        setRecord(id, dr);
        if (type == "DICTIONARY") {
            PendingDict pd{id, {}};
            std::wstring key;
            for (const Tok* x = r.b + 1; x < r.e; ++x) {
                if (x->code == 3) key = text(x->value);
                else if ((x->code == 350 || x->code == 360) && !key.empty()) {
                    std::uint64_t h = 0;
                    detail::parseDxfHandle(x->value, h);
                    pd.entries.emplace_back(key, h);
                    key.clear();
                }
            }
            m_pendingDicts.push_back(std::move(pd));
        } else if (type == "GROUP") {
            PendingGroup pg{id, {}};
            for (const Tok* x = r.b + 1; x < r.e; ++x)
                if (x->code == 340) {
                    std::uint64_t h = 0;
                    detail::parseDxfHandle(x->value, h);
                    pg.members.push_back(h);
                }
            m_pendingGroups.push_back(std::move(pg));
        }
        t = re;
    }
}

ObjectId Reader::layerByName(const std::wstring& name)
{
    auto it = m_layers.find(foldName(name));
    if (it != m_layers.end()) return it->second;
    // A layer the file uses without defining it: made, as CAD programs do on loading.
    if (m_layerTable.isNull()) m_layerTable = m_db->addObject(std::make_unique<LayerTable>(), ObjectId());
    auto rec = std::make_unique<LayerTableRecord>();
    rec->setName(name.empty() ? L"0" : name);
    const ObjectId id = m_db->addObject(std::move(rec), m_layerTable);
    static_cast<LayerTable*>(m_db->objectAt(m_layerTable))->appendRecordId(id);
    m_layers.emplace(foldName(name), id);
    return id;
}

void Reader::finish()
{
    // Standard records that R12 files (or sparse writers) leave out.
    if (m_modelSpace.isNull()) m_modelSpace = ensureBlock(L"*Model_Space");
    if (m_paperSpace.isNull()) m_paperSpace = ensureBlock(L"*Paper_Space");
    for (std::size_t serial = 1; serial < m_records.size(); ++serial)
        if (m_records[serial])
            if (DbObject* o = m_db->objectAt(ObjectId(m_db, serial))) o->setDxfRecord(std::move(m_records[serial]));
    for (const auto& pl : m_pendingLayers)
        static_cast<Entity*>(m_db->objectAt(pl.ent))->setLayer(layerByName(pl.layer));
    layerByName(L"0");
    for (const auto& pi : m_pendingInserts) {
        auto it = m_blocks.find(foldName(pi.block));
        ObjectId block = it != m_blocks.end() ? it->second : ensureBlock(pi.block);
        static_cast<BlockReference*>(m_db->objectAt(pi.ref))->setBlockTableRecord(block);
    }
    for (const auto& po : m_pendingOwners) {
        const ObjectId owner = po.owner ? m_db->idFromHandle(po.owner) : ObjectId();
        m_db->setOwner(po.obj, owner);
    }
    for (const auto& pd : m_pendingDicts) {
        auto* d = static_cast<Dictionary*>(m_db->objectAt(pd.dict));
        for (const auto& [key, h] : pd.entries) d->appendEntry(key, m_db->idFromHandle(h));
    }
    for (const auto& pg : m_pendingGroups) {
        auto* g = static_cast<Group*>(m_db->objectAt(pg.group));
        for (std::uint64_t h : pg.members) g->append(m_db->idFromHandle(h));
    }
    if (m_nod.isNull()) {
        m_nod = m_db->addObject(std::make_unique<Dictionary>(), ObjectId());
    }
    m_db->setStandardIds(m_blockTable, m_layerTable, m_nod, m_modelSpace, m_paperSpace);
    m_db->setClayer(layerByName(text(m_clayerName)));
    Color cc;
    cc.setColorIndex(static_cast<std::int16_t>(m_cecolor < 0 || m_cecolor > 256 ? 256 : m_cecolor));
    m_db->setCecolor(cc);
    m_src->hasHandles = m_handseed != 0 || m_src->hadObjects;
    m_src->originalClayer = m_clayerName;
    m_src->originalCecolor = m_cecolor;
    if (m_src->version.empty()) m_src->version = "AC1009";
    // Everything read so far is as the file has it.
    for (ObjectId id : m_db->allObjectIds())
        if (DbObject* o = m_db->objectAt(id); o && o->dxfRecord()) o->setModified(false);
    m_db->raiseHandleSeed(m_handseed);
    // CAD programs need the group dictionary in every R2000-or-later
    // drawing; R12 files have none, so it is added (as a change) here.
    m_db->groupDictionaryId();
}

} // namespace

detail::DxfTags detail::DxfChunk::parse() const
{
    DxfTags out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t a = text.find('\n', pos);
        if (a == std::string::npos) break;
        const std::size_t b = text.find('\n', a + 1);
        if (b == std::string::npos) break;
        long long code = 0;
        detail::parseDxfInt(std::string_view(text).substr(pos, a - pos), code);
        out.push_back(DxfTag{static_cast<int>(code), text.substr(a + 1, b - a - 1)});
        pos = b + 1;
    }
    return out;
}

bool loadDxf(const std::string& path, Database& db, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the file";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // The reader checks the whole file before it builds anything, so a
    // refused file leaves db as it was.
    Reader reader(path, text);
    if (!reader.run(db)) {
        error = reader.error();
        return false;
    }
    return true;
}

std::unique_ptr<Database> loadDxfFromString(const std::string& text, const std::string& name, std::string& error)
{
    auto db = std::make_unique<Database>(Database::EmptyTag{});
    Reader reader(name, text);
    if (!reader.run(*db)) {
        error = reader.error();
        return nullptr;
    }
    return db;
}

std::unique_ptr<Database> loadDxf(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the file";
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return loadDxfFromString(ss.str(), path, error);
}

} // namespace host
