// DXF writing. A drawing read from an R2000-or-later file is written back
// record by record: unchanged objects as they were read, changed and new
// ones from the database. An R12 drawing (and a new database) is written as
// a complete R2000 drawing with what that version requires.
#include "host/Dxf.h"

#include "host/BlockReference.h"
#include "host/CurveGeom.h"
#include "host/Curves.h"
#include "host/Dictionary.h"
#include "host/DxfSource.h"
#include "host/DxfText.h"
#include "host/Entities.h"
#include "host/FileReplace.h"
#include "host/Names.h"
#include "host/SymbolTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace host {

using detail::DxfRecord;
using detail::DxfTag;
using detail::DxfTags;

namespace {

// Factor from radians to degrees. The host keeps angles in radians, while group codes 50 and 51
// hold degrees, so an arc that starts at kPi / 2 is written as 90.
constexpr double kRad = 180.0 / detail::kPi;

// Codes that place a record in an R2000 file: its handle, owner, subclass
// markers and application groups. A record upgraded from R12 gets them from
// the writer; any the file held (a later file read as R12) would come twice.
bool isPlacement(int code) { return code == 5 || code == 105 || code == 100 || code == 102 || code == 330 || code == 360; }

class Writer {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit Writer(const Database& db) : m_db(db), m_src(db.dxfSource()) {}
    // Goes through the drawing once without writing: a value that cannot be
    // written (a number that is not finite) throws here, before any output,
    // and the handles the writer makes are counted, so that the header,
    // which comes first, can give the seed that follows them all.
    void check();
    // Writes the drawing (after check) to sink, a piece at a time.
    void write(const Sink& sink);
    // The drawing (after check) as one text.
    std::string text();

private:
    // Output goes to the sink in pieces of about this size.
    static constexpr std::size_t kPiece = std::size_t(1) << 20;
    void flushIfFull()
    {
        if (m_sink && m_out.size() >= kPiece) flush();
    }
    void flush()
    {
        if (!m_out.empty()) (*m_sink)(m_out);
        m_out.clear();
    }
    // Tag output; nothing is made while the handles are counted.
    void w(int code, std::string_view v)
    {
        if (m_counting) return;
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        m_out.append(digits, end);
        m_out += '\n';
        m_out += v;
        m_out += '\n';
        flushIfFull();
    }
    void ws(int code, const std::wstring& v)
    {
        if (!m_counting) w(code, detail::encodeDxfText(v, m_utf8, m_codepage));
    }
    void wd(int code, double v)
    {
        if (!std::isfinite(v)) notFinite(code);
        if (!m_counting) w(code, detail::formatDxfDouble(v));
    }
    [[noreturn]] void notFinite(int code) const;
    void wi(int code, long long v)
    {
        if (!m_counting) w(code, std::to_string(v));
    }
    void wh(int code, std::uint64_t h)
    {
        if (!m_counting) w(code, detail::formatHandle(h));
    }
    void wp(int code, const ge::Point3d& p)
    {
        wd(code, p.x);
        wd(code + 10, p.y);
        wd(code + 20, p.z);
    }
    void wv(int code, const ge::Vector3d& v) { wp(code, {v.x, v.y, v.z}); }
    void wtags(const detail::DxfChunk& c)
    {
        if (m_counting) return;
        m_out += c.text();
        flushIfFull();
    }
    void wtags(const DxfTags& tags)
    {
        for (const auto& t : tags) w(t.code, t.value);
    }
    std::uint64_t newHandle() { return m_nextHandle++; }
    std::uint64_t handleOf(ObjectId id) const
    {
        const DbObject* o = m_db.objectAt(id);
        return o ? o->handle() : 0;
    }
    template <class T> const T* get(ObjectId id) const { return T::cast(m_db.objectAt(id)); }
    // Objects are numbered 1 to the count: walked so, no list of every id is made.
    const DbObject* objectBySerial(std::uint64_t serial) const
    {
        return m_db.objectAt(ObjectId(const_cast<Database*>(&m_db), serial));
    }

    // Copying records needs a file whose objects had handles, since records refer to one another
    // by handle, and at least AC1012, the first version with owners and subclass markers. AC1009
    // (R12) compares as 1009 and so gets the full output.
    bool passThrough() const { return m_src && m_src->hasHandles && detail::dxfVersionNumber(m_src->version) >= 1012; }

    void prepare();
    void body();
    void header();
    void classes();
    void tables();
    void tableHead(const detail::DxfTable* src, const char* name, const DbObject* table, std::size_t count);
    void layerTable(const detail::DxfTable* src);
    void blockRecordTable(const detail::DxfTable* src);
    void layer(const LayerTableRecord& l);
    void blockRecord(const BlockTableRecord& b);
    void blocks();
    void entities();
    void objects();
    void entity(const Entity& e);
    void entityCommon(const Entity& e, const char* type, std::uint64_t ownerHandle);
    void reactors(const DbObject& o);
    void xdata(const Entity& e);
    // Entities made from the database: the common part, the kind's own
    // data, extended data, then what the kind owns (vertices, attributes).
    struct EntityKind {
        const ClassDesc* cls;
        const char* type;
        void (Writer::*body)(const Entity&);
        void (Writer::*tail)(const Entity&);
    };
    static const EntityKind* kindOf(const Entity& e);
    static bool isRegenerable(const Entity& e);
    void genEntity(const Entity& e);
    void normal(const ge::Vector3d& n);
    void genLine(const Entity& e);
    void genArc(const Entity& e);
    void genCircle(const Entity& e);
    void genEllipse(const Entity& e);
    void genPoint(const Entity& e);
    void genSpline(const Entity& e);
    void genLwPolyline(const Entity& e);
    void genPolyline2d(const Entity& e);
    void genPolyline2dVertices(const Entity& e);
    void genPolyline3d(const Entity& e);
    void genPolyline3dVertices(const Entity& e);
    void vertexHead(const Entity& e, const char* subclass);
    void seqEnd(const Entity& e);
    void genInsert(const Entity& e);
    void genInsertAttributes(const Entity& e);
    void genWipeout(const Entity& e);
    void genHatch(const Entity& e);
    void patchEntity(const Entity& e, const DxfRecord& rec);
    void genDictionary(const Dictionary& d);
    void genGroup(const Group& g);
    void genR12Table(const detail::DxfTable& t, std::uint64_t tableHandle);
    void upgradeR12Record(const DxfTags& tags, std::uint64_t handle, std::uint64_t ownerHandle);
    void upgradeR12Children(const DxfRecord& rec, std::uint64_t ownerHandle);

    const Database& m_db;
    const detail::DxfSource* m_src;
    std::string m_out;
    const Sink* m_sink = nullptr;
    bool m_counting = false;
    std::uint64_t m_firstHandle = 1, m_seed = 1; // the first handle the writer makes, the one after its last
    bool m_utf8 = false;
    std::string m_version = "AC1015";
    std::string m_codepage = "ANSI_1252";
    std::uint64_t m_nextHandle = 1;
    // The object whose data is being made from the database, named when a value cannot be written.
    const DbObject* m_subject = nullptr;
    bool m_needWipeoutClasses = false;
    // Serials of the dictionaries, groups and wipeout variables, in serial order: every one is written.
    std::vector<std::uint64_t> m_modelledObjects;
    // Entity serial -> handles of the new or changed groups it belongs to (reactors to write).
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> m_groupReactors;
};

void Writer::prepare()
{
    m_nextHandle = std::max<std::uint64_t>(m_db.handleSeed(), 1);
    if (m_src && m_src->headerHandleSeed > m_nextHandle) m_nextHandle = m_src->headerHandleSeed;
    for (std::size_t serial = 1, n = m_db.objectCount(); serial <= n; ++serial) {
        const DbObject* o = objectBySerial(serial);
        if (!o || o->isErased()) continue;
        if (o->handle() >= m_nextHandle) m_nextHandle = o->handle() + 1;
        if (Wipeout::cast(o)) m_needWipeoutClasses = true;
        if (!Entity::cast(o) && (Dictionary::cast(o) || Group::cast(o) || WipeoutVariables::cast(o)))
            m_modelledObjects.push_back(serial);
        if (const auto* g = Group::cast(o); g && (g->isModified() || !g->dxfRecord()))
            for (ObjectId m : g->allEntityIds())
                if (m_db.objectAt(m)) m_groupReactors[m.serial()].push_back(g->handle());
    }
    if (m_src && !m_src->codepage.empty()) m_codepage = m_src->codepage;
    if (passThrough()) {
        m_version = m_src->version;
        m_utf8 = detail::dxfVersionNumber(m_version) >= 1021;
    }
}

void Writer::check()
{
    prepare();
    m_firstHandle = m_nextHandle;
    m_counting = true;
    body();
    m_counting = false;
    m_seed = m_nextHandle;
}

void Writer::write(const Sink& sink)
{
    m_sink = &sink;
    m_nextHandle = m_firstHandle;
    m_out.reserve(kPiece + 4096);
    header();
    body();
    flush();
    // Both passes make the same records: the seed written first follows every handle.
    if (m_nextHandle != m_seed) throw std::logic_error("the writer made other handles than it counted");
}

std::string Writer::text()
{
    m_sink = nullptr; // everything stays in m_out
    m_nextHandle = m_firstHandle;
    header();
    body();
    if (m_nextHandle != m_seed) throw std::logic_error("the writer made other handles than it counted");
    return std::move(m_out);
}

void Writer::body()
{
    classes();
    tables();
    blocks();
    entities();
    objects();
    if (m_src && passThrough())
        for (const auto& [name, recs] : m_src->otherSections) {
            w(0, "SECTION");
            w(2, name);
            for (const auto& r : recs) wtags(r);
            w(0, "ENDSEC");
        }
    w(0, "EOF");
}

void Writer::header()
{
    w(0, "SECTION");
    w(2, "HEADER");
    const auto* clayer = get<LayerTableRecord>(m_db.clayer());
    const std::wstring clayerName = clayer ? clayer->getName() : L"0";
    const Color cec = m_db.cecolor();
    const int cecolor = cec.isByColor() ? 256 : cec.colorIndex();
    std::set<std::string> written;
    auto special = [&](const std::string& var) {
        if (var == "$ACADVER") { w(9, var); w(1, m_version); }
        else if (var == "$HANDSEED") { w(9, var); wh(5, m_seed); }
        else if (var == "$CLAYER") { w(9, var); ws(8, clayerName); }
        else if (var == "$CECOLOR") { w(9, var); wi(62, cecolor); }
        else if (var == "$DWGCODEPAGE") { w(9, var); w(3, m_codepage); }
        else return false;
        written.insert(var);
        return true;
    };
    if (m_src) {
        const DxfTags& h = m_src->header;
        for (std::size_t i = 0; i < h.size();) {
            if (h[i].code == 9) {
                std::size_t j = i + 1;
                while (j < h.size() && h[j].code != 9) ++j;
                if (!special(h[i].value)) {
                    // Handle-valued variables of R12 files mean nothing in R2000.
                    bool keep = true;
                    if (!passThrough())
                        for (std::size_t k = i + 1; k < j; ++k)
                            if (detail::dxfValueKind(h[k].code) == detail::DxfValueKind::Handle) keep = false;
                    if (keep)
                        for (std::size_t k = i; k < j; ++k) w(h[k].code, h[k].value);
                }
                i = j;
            } else {
                ++i;
            }
        }
    }
    for (const char* v : {"$ACADVER", "$DWGCODEPAGE", "$HANDSEED", "$CLAYER", "$CECOLOR"})
        if (!written.count(v)) special(v);
    w(0, "ENDSEC");
}

void Writer::classes()
{
    std::vector<DxfTags> recs;
    bool haveWipeout = false, haveVars = false;
    // The file's classes whatever its version: without them its custom records would read back
    // under other class names.
    if (m_src)
        for (const auto& c : m_src->classes) {
            recs.push_back(c);
            for (const auto& t : c)
                if (t.code == 1) {
                    if (t.value == "WIPEOUT") haveWipeout = true;
                    if (t.value == "WIPEOUTVARIABLES") haveVars = true;
                }
        }
    if (recs.empty() && !m_needWipeoutClasses && m_src && passThrough() && m_src->classes.empty()) {
        // The file had no classes and needs none.
    }
    w(0, "SECTION");
    w(2, "CLASSES");
    for (const auto& r : recs) wtags(r);
    if (m_needWipeoutClasses && !haveWipeout) {
        w(0, "CLASS"); w(1, "WIPEOUT"); w(2, "AcDbWipeout"); w(3, "WipeOut|AutoCAD Express Tool|expresstools@autodesk.com");
        wi(90, 127); wi(91, 0); wi(280, 0); wi(281, 1);
    }
    if (m_needWipeoutClasses && !haveVars) {
        w(0, "CLASS"); w(1, "WIPEOUTVARIABLES"); w(2, "AcDbWipeoutVariables");
        w(3, "WipeOut|AutoCAD Express Tool|expresstools@autodesk.com");
        wi(90, 0); wi(91, 0); wi(280, 0); wi(281, 0);
    }
    w(0, "ENDSEC");
}

// Three ways to write a layer: as read when nothing changed, patched when it changed in a copied
// file, and generated for a new layer or a full output.
void Writer::layer(const LayerTableRecord& l)
{
    const std::shared_ptr<const DxfRecord>& rec = l.dxfRecord();
    int colour = l.color().isByColor() ? 7 : l.color().colorIndex();
    // The range test must come before the sign is set. A negative colour in code 62 means the
    // layer is off, so colour 3 becomes -3 for a layer that is off; tested afterwards, every such
    // layer would end up as 7.
    if (colour <= 0 || colour > 255) colour = 7;
    if (l.isOff()) colour = -colour;
    if (rec && passThrough()) {
        if (!l.isModified()) {
            wtags(rec->tags);
            return;
        }
        // Changed: the flags, colour and name patched into the record as read.
        bool sawColour = false;
        // Tags that are not patched, such as the handle, the owner or application data, are
        // written back in their place, so whatever refers to the layer stays valid.
        for (const auto& t : rec->tags.parse()) {
            if (t.code == 70) {
                long long f = 0;
                detail::parseDxfInt(t.value, f);
                // The mask 5 covers the frozen bit (1) and the locked bit (4), and the other bits
                // survive. Flags 69 on a layer that is now only frozen give 64 | 1 = 65.
                f = (f & ~5LL) | (l.isFrozen() ? 1 : 0) | (l.isLocked() ? 4 : 0);
                wi(70, f);
            } else if (t.code == 62) {
                wi(62, colour);
                sawColour = true;
            } else if (t.code == 2) {
                ws(2, l.getName());
            } else {
                w(t.code, t.value);
            }
        }
        (void)sawColour;
        return;
    }
    w(0, "LAYER");
    wh(5, l.handle());
    wh(330, handleOf(l.ownerId()));
    w(100, "AcDbSymbolTableRecord");
    w(100, "AcDbLayerTableRecord");
    ws(2, l.getName());
    wi(70, (l.isFrozen() ? 1 : 0) | (l.isLocked() ? 4 : 0));
    wi(62, colour);
    // Code 420 packs the colour as 0xRRGGBB: red 255, green 128, blue 0 gives 16744448. Code 62
    // then holds 7, since a true colour has no index.
    if (l.color().isByColor())
        wi(420, (static_cast<long long>(l.color().red()) << 16) | (l.color().green() << 8) | l.color().blue());
    // A layer has to name a linetype, so an empty one is written as Continuous.
    ws(6, l.linetype().empty() ? L"Continuous" : l.linetype());
    wi(370, -3);
}

void Writer::blockRecord(const BlockTableRecord& b)
{
    const auto& rec = b.dxfRecord();
    if (rec && passThrough() && !rec->tags.empty() && (!b.isModified() || true)) {
        // The record itself holds only the name and its layout; its entities are written in BLOCKS.
        wtags(rec->tags);
        return;
    }
    w(0, "BLOCK_RECORD");
    wh(5, b.handle());
    wh(330, handleOf(b.ownerId()));
    w(100, "AcDbSymbolTableRecord");
    w(100, "AcDbBlockTableRecord");
    ws(2, b.getName());
    wh(340, 0); // no layout object: the database has none to point to
    wi(70, 0);
    wi(280, 1);
    wi(281, 0);
}

// The table's head: the file's own when it passes through (with the record
// count brought up to date), else a fresh one under the table's handle.
void Writer::tableHead(const detail::DxfTable* src, const char* name, const DbObject* table, std::size_t count)
{
    if (src && passThrough()) {
        for (const auto& t : src->head) {
            if (t.code == 70) wi(70, static_cast<long long>(count));
            else w(t.code, t.value);
        }
        return;
    }
    w(0, "TABLE");
    w(2, name);
    // Without a table object the table still needs a handle. Its list of records is empty then, so
    // no record has to name that handle as its owner.
    wh(5, table ? table->handle() : newHandle());
    wh(330, 0);
    w(100, "AcDbSymbolTable");
    wi(70, static_cast<long long>(count));
}

// The ids are gathered before anything is written because the head, which comes first, states the
// number of records.
void Writer::layerTable(const detail::DxfTable* src)
{
    const auto* lt = get<LayerTable>(m_db.layerTableId());
    std::vector<ObjectId> ids = lt ? lt->recordIds(true) : std::vector<ObjectId>();
    tableHead(src, "LAYER", lt, ids.size());
    for (ObjectId id : ids)
        if (const auto* l = get<LayerTableRecord>(id)) layer(*l);
    w(0, "ENDTAB");
}

// Works as layerTable() does; the entities of the blocks are left to blocks() and entities().
void Writer::blockRecordTable(const detail::DxfTable* src)
{
    const auto* bt = get<BlockTable>(m_db.blockTableId());
    std::vector<ObjectId> ids = bt ? bt->recordIds(true) : std::vector<ObjectId>();
    tableHead(src, "BLOCK_RECORD", bt, ids.size());
    for (ObjectId id : ids)
        if (const auto* b = get<BlockTableRecord>(id)) blockRecord(*b);
    w(0, "ENDTAB");
}

// An R12 table record upgraded to R2000: handle, owner and subclass markers added.
void Writer::genR12Table(const detail::DxfTable& t, std::uint64_t tableHandle)
{
    static const std::map<std::string, std::string> sub = {
        {"VPORT", "AcDbViewportTableRecord"}, {"LTYPE", "AcDbLinetypeTableRecord"},
        {"STYLE", "AcDbTextStyleTableRecord"}, {"VIEW", "AcDbViewTableRecord"}, {"UCS", "AcDbUCSTableRecord"},
        {"APPID", "AcDbRegAppTableRecord"}, {"DIMSTYLE", "AcDbDimStyleTableRecord"}};
    auto it = sub.find(t.name);
    if (it == sub.end()) return;
    for (const DxfTags& r : t.records) {
        if (r.empty()) continue;
        // The caller writes a default record only for a name the file lacks.
        w(0, r[0].value);
        wh(t.name == "DIMSTYLE" ? 105 : 5, newHandle());
        wh(330, tableHandle);
        w(100, "AcDbSymbolTableRecord");
        w(100, it->second);
        bool inGroup = false;
        for (std::size_t i = 1; i < r.size(); ++i) {
            const auto& x = r[i];
            if (x.code == 102) inGroup = !x.value.empty() && x.value[0] == '{';
            if (inGroup || isPlacement(x.code)) continue;
            if (t.name == "DIMSTYLE" && (x.code == 5 || x.code == 6 || x.code == 7)) continue;
            ws(x.code, detail::decodeDxfText(x.value, m_src ? m_src->codepage : "", false));
            if (t.name == "LTYPE" && x.code == 49) wi(74, 0);
        }
    }
}

void Writer::tables()
{
    w(0, "SECTION");
    w(2, "TABLES");
    if (passThrough()) {
        bool layers = false, blocks = false;
        for (const auto& t : m_src->tables) {
            // Each of these is written once from the database, however many the file had.
            if (t.name == "LAYER") { if (!layers) layerTable(&t); layers = true; continue; }
            if (t.name == "BLOCK_RECORD") { if (!blocks) blockRecordTable(&t); blocks = true; continue; }
            wtags(t.head);
            for (const auto& r : t.records) wtags(r);
            w(0, "ENDTAB");
        }
        if (!layers) layerTable(nullptr);
        if (!blocks) blockRecordTable(nullptr);
        // Readers expect every table, if only empty (the file may have lacked one, or the reader dropped it).
        for (const char* name : {"VPORT", "LTYPE", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE"}) {
            if (std::any_of(m_src->tables.begin(), m_src->tables.end(), [&](const auto& t) { return t.name == name; }))
                continue;
            w(0, "TABLE"); w(2, name); wh(5, newHandle()); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, 0);
            if (std::string_view(name) == "DIMSTYLE") w(100, "AcDbDimStyleTable");
            w(0, "ENDTAB");
        }
        w(0, "ENDSEC");
        return;
    }
    // A complete set of R2000 tables.
    auto srcTable = [&](const char* name) -> const detail::DxfTable* {
        if (!m_src) return nullptr;
        for (const auto& t : m_src->tables)
            if (t.name == name) return &t;
        return nullptr;
    };
    // The file's own record of a default name (its dimension variables, its
    // font, its viewport) is kept in place of the default.
    auto srcHas = [&](const char* table, const wchar_t* name) {
        const detail::DxfTable* t = srcTable(table);
        if (!t) return false;
        for (const DxfTags& r : t->records)
            for (const auto& x : r)
                if (x.code == 2 && namesEqual(detail::decodeDxfText(x.value, m_src->codepage, false), name)) return true;
        return false;
    };
    auto countOf = [&](const char* name, std::initializer_list<const wchar_t*> defaults) {
        const detail::DxfTable* t = srcTable(name);
        int n = t ? static_cast<int>(t->records.size()) : 0;
        for (const wchar_t* d : defaults) n += srcHas(name, d) ? 0 : 1;
        return n;
    };
    std::uint64_t h = newHandle();
    w(0, "TABLE"); w(2, "VPORT"); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf("VPORT", {L"*Active"}));
    if (!srcHas("VPORT", L"*Active")) {
        w(0, "VPORT"); wh(5, newHandle()); wh(330, h); w(100, "AcDbSymbolTableRecord"); w(100, "AcDbViewportTableRecord");
        w(2, "*Active"); wi(70, 0); wd(10, 0); wd(20, 0); wd(11, 1); wd(21, 1); wd(12, 0); wd(22, 0); wd(13, 0); wd(23, 0);
        wd(14, 10); wd(24, 10); wd(15, 10); wd(25, 10); wd(16, 0); wd(26, 0); wd(36, 1); wd(17, 0); wd(27, 0); wd(37, 0);
        wd(40, 1000); wd(41, 1.5); wd(42, 50); wd(43, 0); wd(44, 0); wd(50, 0); wd(51, 0); wi(71, 0); wi(72, 100);
        wi(73, 1); wi(74, 3); wi(75, 0); wi(76, 0); wi(77, 0); wi(78, 0);
    }
    if (const auto* t = srcTable("VPORT")) genR12Table(*t, h);
    w(0, "ENDTAB");

    h = newHandle();
    w(0, "TABLE"); w(2, "LTYPE"); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf("LTYPE", {L"ByBlock", L"ByLayer", L"Continuous"}));
    for (const char* lt : {"ByBlock", "ByLayer", "Continuous"}) {
        if (srcHas("LTYPE", std::wstring(lt, lt + std::strlen(lt)).c_str())) continue;
        w(0, "LTYPE"); wh(5, newHandle()); wh(330, h); w(100, "AcDbSymbolTableRecord");
        w(100, "AcDbLinetypeTableRecord"); w(2, lt); wi(70, 0);
        w(3, std::string(lt) == "Continuous" ? "Solid line" : ""); wi(72, 65); wi(73, 0); wd(40, 0);
    }
    if (const auto* t = srcTable("LTYPE")) genR12Table(*t, h);
    w(0, "ENDTAB");

    layerTable(nullptr);

    h = newHandle();
    w(0, "TABLE"); w(2, "STYLE"); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf("STYLE", {L"Standard"}));
    if (!srcHas("STYLE", L"Standard")) {
        w(0, "STYLE"); wh(5, newHandle()); wh(330, h); w(100, "AcDbSymbolTableRecord");
        w(100, "AcDbTextStyleTableRecord"); w(2, "Standard"); wi(70, 0); wd(40, 0); wd(41, 1); wd(50, 0); wi(71, 0);
        wd(42, 2.5); w(3, "txt"); w(4, "");
    }
    if (const auto* t = srcTable("STYLE")) genR12Table(*t, h);
    w(0, "ENDTAB");

    for (const char* name : {"VIEW", "UCS"}) {
        h = newHandle();
        w(0, "TABLE"); w(2, name); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf(name, {}));
        if (const auto* t = srcTable(name)) genR12Table(*t, h);
        w(0, "ENDTAB");
    }

    h = newHandle();
    w(0, "TABLE"); w(2, "APPID"); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf("APPID", {L"ACAD"}));
    if (!srcHas("APPID", L"ACAD")) {
        w(0, "APPID"); wh(5, newHandle()); wh(330, h); w(100, "AcDbSymbolTableRecord"); w(100, "AcDbRegAppTableRecord");
        w(2, "ACAD"); wi(70, 0);
    }
    if (const auto* t = srcTable("APPID")) genR12Table(*t, h);
    w(0, "ENDTAB");

    h = newHandle();
    w(0, "TABLE"); w(2, "DIMSTYLE"); wh(5, h); wh(330, 0); w(100, "AcDbSymbolTable"); wi(70, countOf("DIMSTYLE", {L"Standard"}));
    w(100, "AcDbDimStyleTable");
    if (!srcHas("DIMSTYLE", L"Standard")) {
        w(0, "DIMSTYLE"); wh(105, newHandle()); wh(330, h); w(100, "AcDbSymbolTableRecord");
        w(100, "AcDbDimStyleTableRecord"); w(2, "Standard"); wi(70, 0);
    }
    if (const auto* t = srcTable("DIMSTYLE")) genR12Table(*t, h);
    w(0, "ENDTAB");

    blockRecordTable(nullptr);
    w(0, "ENDSEC");
}

void Writer::reactors(const DbObject& o)
{
    // What the record as read had in its application groups: kept, with the
    // reactors of new or changed groups merged into its reactor list.
    if (m_counting) return; // makes no handle
    DxfTags groups;
    std::vector<std::string> had;
    DxfTags xdict;
    if (const auto& rec = o.dxfRecord(); rec && !rec->tags.empty()) {
        const DxfTags tags = rec->tags.parse();
        for (std::size_t i = 1; i < tags.size(); ++i) {
            if (tags[i].code != 102 || tags[i].value.empty() || tags[i].value[0] != '{') continue;
            const std::string name = tags[i].value;
            std::size_t j = i + 1;
            for (; j < tags.size() && !(tags[j].code == 102 && tags[j].value == "}"); ++j) {
                if (name == "{ACAD_REACTORS") {
                    if (tags[j].code == 330) had.push_back(tags[j].value);
                } else {
                    (name == "{ACAD_XDICTIONARY" ? xdict : groups).push_back(tags[j]);
                }
            }
            if (name != "{ACAD_REACTORS" && name != "{ACAD_XDICTIONARY") {
                groups.insert(groups.end() - static_cast<std::ptrdiff_t>(j - i - 1), DxfTag{102, name});
                groups.push_back(DxfTag{102, "}"});
            }
            i = j;
        }
    }
    wtags(groups);
    auto it = m_groupReactors.find(o.objectId().serial());
    std::vector<std::string> all = had;
    if (it != m_groupReactors.end())
        for (std::uint64_t h : it->second) {
            const std::string hs = detail::formatHandle(h);
            if (std::find(all.begin(), all.end(), hs) == all.end()) all.push_back(hs);
        }
    if (!all.empty()) {
        w(102, "{ACAD_REACTORS");
        for (const auto& h : all) w(330, h);
        w(102, "}");
    }
    if (!xdict.empty()) {
        w(102, "{ACAD_XDICTIONARY");
        wtags(xdict);
        w(102, "}");
    }
}

void Writer::xdata(const Entity& e)
{
    // Extended data of the record as read (application data the host does not model) stays last.
    const auto& rec = e.dxfRecord();
    if (m_counting || !rec || rec->tags.empty()) return; // makes no handle
    const DxfTags tags = rec->tags.parse();
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (tags[i].code >= 1000) w(tags[i].code, tags[i].value);
}

// Writes the part that all entity types share, in the order R2000 expects: type, handle,
// application groups, owner, marker, common properties. The caller goes on with the subclass
// marker of its type.
void Writer::entityCommon(const Entity& e, const char* type, std::uint64_t ownerHandle)
{
    w(0, type);
    wh(5, e.handle());
    reactors(e);
    wh(330, ownerHandle);
    w(100, "AcDbEntity");
    if (e.isPaperSpace()) wi(67, 1);
    ws(8, e.layer());
    // ByLayer is what a reader assumes when code 6 is missing, so it is not written.
    if (!e.linetype().empty() && !namesEqual(e.linetype(), L"ByLayer")) ws(6, e.linetype());
    const Color c = e.color();
    // A true colour goes to 420 and an index to 62. A colour by layer writes neither, as that is
    // the default.
    if (c.isByColor()) {
        wi(420, (static_cast<long long>(c.red()) << 16) | (c.green() << 8) | c.blue());
    } else if (!c.isByLayer()) {
        wi(62, c.colorIndex());
    }
    if (e.visibility() == Visibility::kInvisible) wi(60, 1);
}

// The kinds the writer makes from the database. An entity is written by the
// entry of its own class or else of its nearest listed base class (an
// MInsertBlock by the block reference's). A new kind is one entry and one
// writer function.
const Writer::EntityKind* Writer::kindOf(const Entity& e)
{
    static const EntityKind kinds[] = {
        {Line::desc(), "LINE", &Writer::genLine, nullptr},
        {Arc::desc(), "ARC", &Writer::genArc, nullptr},
        {Circle::desc(), "CIRCLE", &Writer::genCircle, nullptr},
        {Ellipse::desc(), "ELLIPSE", &Writer::genEllipse, nullptr},
        {PointEntity::desc(), "POINT", &Writer::genPoint, nullptr},
        {Spline::desc(), "SPLINE", &Writer::genSpline, nullptr},
        {Polyline::desc(), "LWPOLYLINE", &Writer::genLwPolyline, nullptr},
        {Polyline2d::desc(), "POLYLINE", &Writer::genPolyline2d, &Writer::genPolyline2dVertices},
        {Polyline3d::desc(), "POLYLINE", &Writer::genPolyline3d, &Writer::genPolyline3dVertices},
        {BlockReference::desc(), "INSERT", &Writer::genInsert, &Writer::genInsertAttributes},
        {Wipeout::desc(), "WIPEOUT", &Writer::genWipeout, nullptr},
        {Hatch::desc(), "HATCH", &Writer::genHatch, nullptr},
    };
    static const std::unordered_map<const ClassDesc*, const EntityKind*> byClass = [] {
        std::unordered_map<const ClassDesc*, const EntityKind*> m;
        for (const EntityKind& k : kinds) m.emplace(k.cls, &k);
        return m;
    }();
    for (const ClassDesc* c = e.isA(); c; c = c->parent())
        if (auto it = byClass.find(c); it != byClass.end()) return it->second;
    return nullptr;
}

// A hatch read from a file is carried as it was read: the host keeps only its loops.
bool Writer::isRegenerable(const Entity& e) { return kindOf(e) && !(Hatch::cast(&e) && e.dxfRecord()); }

// No reader takes "nan" or "inf" for a number, so a drawing holding one is not written.
void Writer::notFinite(int code) const
{
    std::string what = "a number that is not finite (group code " + std::to_string(code) + ")";
    if (m_subject)
        what = (Entity::cast(m_subject) ? "entity " : "block ") + detail::formatHandle(m_subject->handle()) + ": " + what;
    throw std::runtime_error(what);
}

void Writer::genEntity(const Entity& e)
{
    const EntityKind* kind = kindOf(e);
    if (!kind) return;
    m_subject = &e;
    entityCommon(e, kind->type, handleOf(e.ownerId()));
    (this->*kind->body)(e);
    xdata(e);
    if (kind->tail) (this->*kind->tail)(e);
    m_subject = nullptr;
}

void Writer::normal(const ge::Vector3d& n)
{
    if (!(n.x == 0 && n.y == 0 && n.z == 1)) wv(210, n);
}

void Writer::genLine(const Entity& e)
{
    const auto& l = static_cast<const Line&>(e);
    w(100, "AcDbLine");
    if (l.thickness() != 0) wd(39, l.thickness());
    wp(10, l.startPoint());
    wp(11, l.endPoint());
    normal(l.normal());
}

void Writer::genArc(const Entity& e)
{
    const auto& a = static_cast<const Arc&>(e);
    w(100, "AcDbCircle");
    if (a.thickness() != 0) wd(39, a.thickness());
    wp(10, detail::worldToOcs(a.normal(), a.center()));
    wd(40, a.radius());
    normal(a.normal());
    w(100, "AcDbArc");
    wd(50, a.startAngle() * kRad);
    wd(51, a.endAngle() * kRad);
}

void Writer::genCircle(const Entity& e)
{
    const auto& c = static_cast<const Circle&>(e);
    w(100, "AcDbCircle");
    if (c.thickness() != 0) wd(39, c.thickness());
    wp(10, detail::worldToOcs(c.normal(), c.center()));
    wd(40, c.radius());
    normal(c.normal());
}

void Writer::genEllipse(const Entity& e)
{
    const auto& el = static_cast<const Ellipse&>(e);
    w(100, "AcDbEllipse");
    wp(10, el.center());
    wv(11, el.majorAxis());
    wv(210, el.normal());
    wd(40, el.radiusRatio());
    double s = el.startParam(), t = el.sweepEnd();
    if (el.isClosed()) {
        s = 0;
        t = detail::kTwoPi;
    } else {
        const double sweep = t - s;
        s = detail::normalizeAngle(s);
        t = s + sweep;
        if (t > detail::kTwoPi) t -= detail::kTwoPi;
    }
    wd(41, s);
    wd(42, t);
}

void Writer::genPoint(const Entity& e)
{
    const auto& p = static_cast<const PointEntity&>(e);
    w(100, "AcDbPoint");
    wp(10, p.position());
    normal(p.normal());
}

void Writer::genSpline(const Entity& e)
{
    const auto& sp = static_cast<const Spline&>(e);
    w(100, "AcDbSpline");
    wv(210, sp.normal());
    int flags = sp.dxfFlags() & ~(1 | 2 | 4);
    if (sp.isClosed()) flags |= 1;
    if (sp.isPeriodic()) flags |= 2;
    if (sp.isRational()) flags |= 4;
    wi(70, flags);
    wi(71, sp.degree());
    wi(72, static_cast<long long>(sp.knots().size()));
    wi(73, static_cast<long long>(sp.controlPoints().size()));
    wi(74, static_cast<long long>(sp.fitPoints().size()));
    wd(42, 1e-10);
    wd(43, 1e-10);
    if (!sp.fitPoints().empty()) {
        wd(44, 1e-10);
        // The end tangents that were given with the fit points (12 start, 13 end).
        const ge::Vector3d ends[] = {sp.fitStartTangent(), sp.fitEndTangent()};
        for (int i = 0; i < 2; ++i)
            if (ends[i].x != 0.0 || ends[i].y != 0.0 || ends[i].z != 0.0) wv(12 + i, ends[i]);
    }
    for (double k : sp.knots()) wd(40, k);
    if (sp.isRational())
        for (double wt : sp.weights()) wd(41, wt);
    for (const auto& q : sp.controlPoints()) wp(10, q);
    for (const auto& q : sp.fitPoints()) wp(11, q);
}

void Writer::genLwPolyline(const Entity& e)
{
    const auto& pl = static_cast<const Polyline&>(e);
    w(100, "AcDbPolyline");
    wi(90, pl.numVerts());
    wi(70, pl.isClosed() ? 1 : 0);
    bool vertexWidths = false;
    for (const auto& v : pl.vertices())
        if (v.startWidth >= 0 || v.endWidth >= 0) vertexWidths = true;
    const double cw = std::max(0.0, pl.constantWidth());
    if (!vertexWidths) wd(43, cw);
    if (pl.elevation() != 0) wd(38, pl.elevation());
    for (const auto& v : pl.vertices()) {
        wd(10, v.pt.x);
        wd(20, v.pt.y);
        if (vertexWidths) {
            // The host's -1 means the constant width; a file never holds a negative width.
            wd(40, v.startWidth >= 0 ? v.startWidth : cw);
            wd(41, v.endWidth >= 0 ? v.endWidth : cw);
        }
        if (v.bulge != 0) wd(42, v.bulge);
    }
    normal(pl.normal());
}

void Writer::genPolyline2d(const Entity& e)
{
    const auto& p2 = static_cast<const Polyline2d&>(e);
    w(100, "AcDb2dPolyline");
    wi(66, 1);
    wp(10, {0, 0, p2.elevation()});
    wi(70, (p2.polyFlags() & ~(1 | 8 | 16 | 64)) | (p2.isClosed() ? 1 : 0));
    if (p2.defaultStartWidth() > 0) wd(40, p2.defaultStartWidth());
    if (p2.defaultEndWidth() > 0) wd(41, p2.defaultEndWidth());
    normal(p2.normal());
}

// VERTEX records and the SEQEND of an old-style polyline, owned by it.
void Writer::vertexHead(const Entity& e, const char* subclass)
{
    w(0, "VERTEX");
    wh(5, newHandle());
    wh(330, e.handle());
    w(100, "AcDbEntity");
    ws(8, e.layer());
    w(100, "AcDbVertex");
    w(100, subclass);
}

void Writer::seqEnd(const Entity& e)
{
    w(0, "SEQEND");
    wh(5, newHandle());
    wh(330, e.handle());
    w(100, "AcDbEntity");
    ws(8, e.layer());
}

void Writer::genPolyline2dVertices(const Entity& e)
{
    const auto& p2 = static_cast<const Polyline2d&>(e);
    for (const auto& v : p2.vertices()) {
        vertexHead(e, "AcDb2dVertex");
        wp(10, {v.position.x, v.position.y, p2.elevation()});
        if (v.startWidth > 0) wd(40, v.startWidth);
        if (v.endWidth > 0) wd(41, v.endWidth);
        if (v.bulge != 0) wd(42, v.bulge);
        wi(70, v.flags);
    }
    seqEnd(e);
}

void Writer::genPolyline3d(const Entity& e)
{
    const auto& p3 = static_cast<const Polyline3d&>(e);
    w(100, "AcDb3dPolyline");
    wi(66, 1);
    wp(10, {0, 0, 0});
    wi(70, 8 | (p3.isClosed() ? 1 : 0));
}

void Writer::genPolyline3dVertices(const Entity& e)
{
    for (const auto& v : static_cast<const Polyline3d&>(e).vertices()) {
        vertexHead(e, "AcDb3dPolylineVertex");
        wp(10, v);
        wi(70, 32);
    }
    seqEnd(e);
}

void Writer::genInsert(const Entity& e)
{
    const auto& br = static_cast<const BlockReference&>(e);
    const auto* btr = get<BlockTableRecord>(br.blockTableRecord());
    w(100, "AcDbBlockReference");
    if (e.dxfRecord() && !e.dxfRecord()->children().empty()) wi(66, 1);
    ws(2, btr ? btr->getName() : L"*U");
    wp(10, detail::worldToOcs(br.normal(), br.position()));
    const ge::Scale3d s = br.scaleFactors();
    if (s.sx != 1) wd(41, s.sx);
    if (s.sy != 1) wd(42, s.sy);
    if (s.sz != 1) wd(43, s.sz);
    if (br.rotation() != 0) wd(50, br.rotation() * kRad);
    if (const auto* mi = MInsertBlock::cast(&e)) {
        wi(70, mi->columns());
        wi(71, mi->rows());
        wd(44, mi->columnSpacing());
        wd(45, mi->rowSpacing());
    }
    normal(br.normal());
}

// The attributes of the file (the host does not model them) follow the INSERT.
void Writer::genInsertAttributes(const Entity& e)
{
    const auto& rec = e.dxfRecord();
    if (!rec || rec->children().empty()) return;
    if (passThrough())
        for (const auto& c : rec->children()) wtags(c);
    else
        upgradeR12Children(*rec, e.handle());
}

void Writer::genWipeout(const Entity& e)
{
    const auto& wo = static_cast<const Wipeout&>(e);
    w(100, "AcDbWipeout");
    wi(90, 0);
    ge::Point3d o;
    ge::Vector3d u, v;
    wo.getOrientation(o, u, v);
    wp(10, o);
    wv(11, u);
    wv(12, v);
    wd(13, 1);
    wd(23, 1);
    wh(340, 0);
    wi(70, 7);
    wi(280, 1);
    wi(281, 50);
    wi(282, 50);
    wi(283, 0);
    wh(360, 0);
    wi(71, wo.clipBoundaryType() == Wipeout::kRect ? 1 : 2);
    wi(91, static_cast<long long>(wo.clipBoundary().size()));
    for (const auto& q : wo.clipBoundary()) {
        wd(14, q.x);
        wd(24, q.y);
    }
    wi(290, 0);
}

void Writer::genHatch(const Entity& e)
{
    const auto& h = static_cast<const Hatch&>(e);
    w(100, "AcDbHatch");
    wp(10, {0, 0, h.elevation()});
    wv(210, h.normal());
    ws(2, h.patternName());
    wi(70, h.isSolidFill() ? 1 : 0);
    wi(71, h.associative() ? 1 : 0);
    wi(91, h.numLoops());
    for (const auto& loop : h.loops()) {
        wi(92, loop.type | Hatch::kPolyline);
        std::size_t n = loop.vertices.size();
        // The host repeats the first vertex at the end; the file closes the loop by its flag.
        if (n > 2 && loop.vertices.front() == loop.vertices.back()) --n;
        bool bulges = false;
        for (std::size_t i = 0; i < n; ++i)
            if (loop.bulges[i] != 0) bulges = true;
        wi(72, bulges ? 1 : 0);
        wi(73, 1);
        wi(93, static_cast<long long>(n));
        for (std::size_t i = 0; i < n; ++i) {
            wd(10, loop.vertices[i].x);
            wd(20, loop.vertices[i].y);
            if (bulges) wd(42, loop.bulges[i]);
        }
        wi(97, 0);
    }
    wi(75, h.hatchStyle());
    wi(76, h.patternType());
    if (!h.isSolidFill()) {
        wd(52, 0);
        wd(41, 1);
        wi(77, 0);
        wi(78, 0);
    }
    wi(98, 0);
}

void Writer::patchEntity(const Entity& e, const DxfRecord& rec)
{
    if (m_counting) return; // makes no handle
    // Only the common properties of a carried entity can change.
    const Color c = e.color();
    bool wroteColour = false;
    const DxfTags tags = rec.tags.parse();
    const std::size_t n = tags.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& t = tags[i];
        if (t.code == 8) {
            ws(8, e.layer());
            if (!wroteColour) {
                if (c.isByColor()) wi(420, (static_cast<long long>(c.red()) << 16) | (c.green() << 8) | c.blue());
                else wi(62, c.colorIndex());
                if (e.visibility() == Visibility::kInvisible) wi(60, 1);
                wroteColour = true;
            }
        } else if (t.code == 62 || t.code == 420 || t.code == 60) {
            continue;
        } else {
            w(t.code, t.value);
        }
    }
    for (const auto& ch : rec.children()) wtags(ch);
}

void Writer::entity(const Entity& e)
{
    const auto& rec = e.dxfRecord();
    const bool rawOk = rec && passThrough() && !rec->tags.empty();
    if (rawOk && !e.isModified()) {
        auto it = m_groupReactors.find(e.objectId().serial());
        if (it == m_groupReactors.end()) {
            wtags(rec->tags);
            for (const auto& c : rec->children()) wtags(c);
            return;
        }
        // A new group holds the entity: its reactors gain the group.
        if (m_counting) return; // makes no handle
        const DxfTags tags = rec->tags.parse();
        bool inReactors = false, done = false;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const auto& t = tags[i];
            if (!done && t.code == 102 && t.value == "{ACAD_REACTORS") inReactors = true;
            if (inReactors && t.code == 102 && t.value == "}") {
                for (std::uint64_t h : it->second) wh(330, h);
                inReactors = false;
                done = true;
            }
            w(t.code, t.value);
            if (!done && t.code == 5 && (i + 1 >= tags.size() || tags[i + 1].code != 102 ||
                                        tags[i + 1].value != "{ACAD_REACTORS")) {
                w(102, "{ACAD_REACTORS");
                for (std::uint64_t h : it->second) wh(330, h);
                w(102, "}");
                done = true;
            }
        }
        for (const auto& c : rec->children()) wtags(c);
        return;
    }
    if (isRegenerable(e)) {
        genEntity(e);
        return;
    }
    if (rec && !rec->tags.empty()) {
        if (passThrough()) {
            patchEntity(e, *rec);
            return;
        }
        // An R12 entity the host does not model: handle, owner and subclass markers added.
        if (!m_counting) upgradeR12Record(rec->tags.parse(), e.handle(), handleOf(e.ownerId()));
        return;
    }
    genEntity(e);
}

namespace {
// Where an R12 record's codes go in the subclasses of R2000: the marker of
// the entity's own data, and for some types a second subclass with the
// codes that R2000 keeps there. Codes are moved, never dropped.
struct R12Layout {
    // Null when the record gets no marker of its own, as for SEQEND.
    const char* first;
    // Null when all the entity's codes stay in the first subclass.
    const char* second;
    std::set<int> secondCodes;
};

// Returns a pointer into static tables, valid for the whole run, or null for a type that is not
// listed; such a record gets no marker beyond AcDbEntity.
const R12Layout* r12Layout(const std::string& type, const DxfTags& tags)
{
    // TEXT names the same subclass twice because R2000 repeats its marker, with the vertical
    // alignment (73) after the second one.
    static const std::map<std::string, R12Layout> plain = {
        {"TEXT", {"AcDbText", "AcDbText", {73}}},
        {"ATTDEF", {"AcDbText", "AcDbAttributeDefinition", {3, 2, 70, 73, 74}}},
        {"ATTRIB", {"AcDbText", "AcDbAttribute", {2, 70, 73, 74}}},
        {"SOLID", {"AcDbTrace", nullptr, {}}},
        {"TRACE", {"AcDbTrace", nullptr, {}}},
        {"3DFACE", {"AcDbFace", nullptr, {}}},
        {"SHAPE", {"AcDbShape", nullptr, {}}},
        {"VIEWPORT", {"AcDbViewport", nullptr, {}}},
        {"SEQEND", {nullptr, nullptr, {}}}};
    if (type == "DIMENSION") {
        // By the dimension type (the low bits of 70): the subclass of the points that define it.
        static const R12Layout dims[7] = {
            {"AcDbDimension", "AcDbAlignedDimension", {12, 22, 32, 13, 23, 33, 14, 24, 34, 50, 52}},
            {"AcDbDimension", "AcDbAlignedDimension", {12, 22, 32, 13, 23, 33, 14, 24, 34, 50}},
            {"AcDbDimension", "AcDb2LineAngularDimension", {13, 23, 33, 14, 24, 34, 15, 25, 35, 16, 26, 36}},
            {"AcDbDimension", "AcDbDiametricDimension", {15, 25, 35, 40}},
            {"AcDbDimension", "AcDbRadialDimension", {15, 25, 35, 40}},
            {"AcDbDimension", "AcDb3PointAngularDimension", {13, 23, 33, 14, 24, 34, 15, 25, 35}},
            {"AcDbDimension", "AcDbOrdinateDimension", {13, 23, 33, 14, 24, 34}}};
        long long kind = 0;
        for (const auto& t : tags)
            if (t.code == 70) detail::parseDxfInt(t.value, kind);
        // The higher bits of code 70 are separate flags and are masked off: 37 is 32 + 5, so the
        // type is 5, the angular dimension by three points. The table has entries for 0 to 6, and
        // 7 falls back to the first.
        kind &= 7;
        return kind <= 6 ? &dims[kind] : &dims[0];
    }
    auto it = plain.find(type);
    return it != plain.end() ? &it->second : nullptr;
}
} // namespace

void Writer::upgradeR12Record(const DxfTags& tags, std::uint64_t handle, std::uint64_t ownerHandle)
{
    if (m_counting) return; // makes no handle
    const std::string type = tags.at(0).value;
    const R12Layout* layout = r12Layout(type, tags);
    auto text = [&](const DxfTag& t) { ws(t.code, detail::decodeDxfText(t.value, m_src ? m_src->codepage : "", false)); };
    auto isCommon = [](int c) {
        return c == 8 || c == 6 || c == 62 || c == 67 || c == 60 || c == 48 || c == 370;
    };
    w(0, type);
    wh(5, handle);
    wh(330, ownerHandle);
    w(100, "AcDbEntity");
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (isCommon(tags[i].code)) text(tags[i]);
    if (layout && layout->first) w(100, layout->first);
    // R12 writes every point of a dimension; the ones its type does not use have no place in R2000.
    static const std::set<int> dimPoints = {12, 22, 32, 13, 23, 33, 14, 24, 34, 15, 25, 35, 16, 26, 36, 40, 50, 52};
    auto unused = [&](int c) {
        return type == "DIMENSION" && dimPoints.count(c) && !(layout && layout->secondCodes.count(c));
    };
    // Application groups ("102 {NAME" ... "102 }") are left out with what they hold.
    std::vector<bool> inGroup(tags.size(), false);
    for (std::size_t i = 1, open = 0; i < tags.size(); ++i) {
        if (tags[i].code == 102) open = !tags[i].value.empty() && tags[i].value[0] == '{';
        inGroup[i] = open || tags[i].code == 102;
    }
    auto own = [&](const DxfTag& t) {
        const std::size_t i = static_cast<std::size_t>(&t - tags.data());
        return !isPlacement(t.code) && !inGroup[i] && !isCommon(t.code) && t.code < 1000 && !unused(t.code);
    };
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (own(tags[i]) && !(layout && layout->secondCodes.count(tags[i].code))) text(tags[i]);
    if (layout && layout->second) {
        w(100, layout->second);
        for (std::size_t i = 1; i < tags.size(); ++i)
            if (own(tags[i]) && layout->secondCodes.count(tags[i].code)) text(tags[i]);
        if (type == "DIMENSION" && std::string(layout->second) == "AcDbAlignedDimension") {
            long long kind = 0;
            for (const auto& t : tags)
                if (t.code == 70) detail::parseDxfInt(t.value, kind);
            if ((kind & 7) == 0) w(100, "AcDbRotatedDimension");
        }
    }
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (tags[i].code >= 1000) text(tags[i]); // extended data stays last
}

void Writer::upgradeR12Children(const DxfRecord& rec, std::uint64_t ownerHandle)
{
    // ATTRIB ... SEQEND of an R12 INSERT: each gets a handle and the INSERT as its owner.
    for (const auto& c : rec.children()) {
        const DxfTags tags = c.parse();
        if (!tags.empty()) upgradeR12Record(tags, newHandle(), ownerHandle);
    }
}

void Writer::blocks()
{
    w(0, "SECTION");
    w(2, "BLOCKS");
    const auto* bt = get<BlockTable>(m_db.blockTableId());
    if (bt)
        for (ObjectId id : bt->recordIds(true)) {
            const auto* b = get<BlockTableRecord>(id);
            if (!b) continue;
            const auto& rec = b->dxfRecord();
            const bool layout = id == m_db.modelSpaceId() || id == m_db.paperSpaceId();
            if (rec && passThrough() && !rec->blockBegin().empty()) {
                wtags(rec->blockBegin());
            } else {
                w(0, "BLOCK");
                wh(5, newHandle());
                wh(330, b->handle());
                w(100, "AcDbEntity");
                if (id == m_db.paperSpaceId()) wi(67, 1);
                w(8, "0");
                w(100, "AcDbBlockBegin");
                ws(2, b->getName());
                wi(70, (b->isAnonymous() ? 1 : 0) | (b->isFromExternalReference() ? 4 : 0));
                m_subject = b;
                wp(10, b->origin());
                m_subject = nullptr;
                ws(3, b->getName());
                ws(1, b->pathName());
            }
            if (!layout)
                for (ObjectId eid : b->entityIds(true))
                    if (const auto* e = get<Entity>(eid)) entity(*e);
            if (rec && passThrough() && !rec->blockEnd().empty()) {
                wtags(rec->blockEnd());
            } else {
                w(0, "ENDBLK");
                wh(5, newHandle());
                wh(330, b->handle());
                w(100, "AcDbEntity");
                if (id == m_db.paperSpaceId()) wi(67, 1);
                w(8, "0");
                w(100, "AcDbBlockEnd");
            }
        }
    w(0, "ENDSEC");
}

// Writes model space first and then paper space. The section does not separate them; a generated
// paper space entity is told apart by its code 67.
void Writer::entities()
{
    w(0, "SECTION");
    w(2, "ENTITIES");
    for (ObjectId space : {m_db.modelSpaceId(), m_db.paperSpaceId()})
        if (const auto* b = get<BlockTableRecord>(space))
            for (ObjectId eid : b->entityIds(true))
                if (const auto* e = get<Entity>(eid)) entity(*e);
    w(0, "ENDSEC");
}

// Writes a new dictionary in full, or puts the current entries into the record as read and keeps
// its other tags, such as handle, owner and reactors.
void Writer::genDictionary(const Dictionary& d)
{
    // Entries whose object is gone or erased are left out, so that no name points to a handle that
    // is not in the file.
    std::vector<std::pair<std::wstring, ObjectId>> live;
    for (const auto& [k, id] : d.entries()) {
        const DbObject* o = m_db.objectAt(id);
        if (o && !o->isErased()) live.emplace_back(k, id);
    }
    const auto& rec = d.dxfRecord();
    if (rec && passThrough()) {
        bool entriesDone = false;
        const DxfTags tags = rec->tags.parse();
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const auto& t = tags[i];
            // The first entry tag is the place where the whole current list is written; the old
            // entries are all dropped, so removed names disappear and new ones join them.
            if (t.code == 3 || t.code == 350 || t.code == 360) {
                if (!entriesDone) {
                    for (const auto& [k, id] : live) {
                        ws(3, k);
                        wh(350, handleOf(id));
                    }
                    entriesDone = true;
                }
                continue;
            }
            w(t.code, t.value);
        }
        // A dictionary that was empty when read has no entry tag to mark the place, so its entries
        // go at the end.
        if (!entriesDone)
            for (const auto& [k, id] : live) {
                ws(3, k);
                wh(350, handleOf(id));
            }
        return;
    }
    w(0, "DICTIONARY");
    wh(5, d.handle());
    // A dictionary without an owner, as the root is, gets no reactor group.
    if (!d.ownerId().isNull()) {
        w(102, "{ACAD_REACTORS");
        wh(330, handleOf(d.ownerId()));
        w(102, "}");
    }
    wh(330, handleOf(d.ownerId()));
    w(100, "AcDbDictionary");
    wi(281, 1);
    for (const auto& [k, id] : live) {
        ws(3, k);
        wh(350, handleOf(id));
    }
}

// Writes the group with a handle for each member. The link runs both ways: prepare() has noted
// this group's handle for its members, and entity() or reactors() writes it into their records.
void Writer::genGroup(const Group& g)
{
    w(0, "GROUP");
    wh(5, g.handle());
    w(102, "{ACAD_REACTORS");
    wh(330, handleOf(g.ownerId()));
    w(102, "}");
    wh(330, handleOf(g.ownerId()));
    w(100, "AcDbGroup");
    ws(300, g.description());
    wi(70, g.isAnonymous() ? 1 : 0);
    wi(71, g.isSelectable() ? 1 : 0);
    for (ObjectId id : g.allEntityIds()) {
        // Erased members are left out, as they are not written to the file.
        const DbObject* o = m_db.objectAt(id);
        if (o && !o->isErased()) wh(340, o->handle());
    }
}

void Writer::objects()
{
    w(0, "SECTION");
    w(2, "OBJECTS");
    std::set<std::uint64_t> written;
    auto one = [&](const DbObject* o) {
        if (!o || o->isErased()) return;
        written.insert(o->objectId().serial());
        const auto& rec = o->dxfRecord();
        if (const auto* d = Dictionary::cast(o)) {
            if (rec && passThrough() && !d->isModified()) wtags(rec->tags);
            else genDictionary(*d);
        } else if (const auto* g = Group::cast(o)) {
            if (rec && passThrough() && !g->isModified()) wtags(rec->tags);
            else genGroup(*g);
        } else if (const auto* wv = WipeoutVariables::cast(o)) {
            if (rec && passThrough() && !wv->isModified()) wtags(rec->tags);
            else {
                w(0, "WIPEOUTVARIABLES");
                wh(5, o->handle());
                w(102, "{ACAD_REACTORS");
                wh(330, handleOf(o->ownerId()));
                w(102, "}");
                wh(330, handleOf(o->ownerId()));
                w(100, "AcDbWipeoutVariables");
                wi(70, wv->displayFrame());
            }
        } else if (rec && passThrough()) {
            wtags(rec->tags);
        }
    };
    // The root dictionary comes first.
    one(m_db.objectAt(m_db.namedObjectsDictionaryId()));
    if (m_src && passThrough())
        for (std::uint64_t s : m_src->objectSerials)
            if (!written.count(s)) one(objectBySerial(s));
    for (std::uint64_t serial : m_modelledObjects)
        if (!written.count(serial)) one(objectBySerial(serial));
    w(0, "ENDSEC");
}

} // namespace

bool saveDxfToString(const Database& db, std::string& text, std::string& error)
{
    try {
        Writer writer(db);
        writer.check();
        text = writer.text();
        return true;
    } catch (const std::exception& e) {
        error = std::string("cannot write the drawing: ") + e.what();
        return false;
    }
}

namespace {
// Thrown by the file's sink once a write has failed: the save stops there.
struct WriteFailed {};
} // namespace

bool saveDxf(const Database& db, const std::string& path, std::string& error)
{
    // Written straight to the file as it is made, never held whole; what
    // cannot be written is found before the file is opened.
    Writer writer(db);
    try {
        writer.check();
    } catch (const std::exception& e) {
        error = path + ": cannot write the drawing: " + e.what();
        return false;
    }
    return detail::replaceFile(
        path,
        [&](const detail::WriteBytes& writeBytes, std::string& failure) {
            try {
                writer.write([&](std::string_view piece) {
                    if (!writeBytes(piece)) throw WriteFailed{};
                });
                return true;
            } catch (const WriteFailed&) {
                return false; // the file's own error is told
            } catch (const std::exception& e) {
                failure = path + ": cannot write the drawing: " + e.what();
                return false;
            }
        },
        error);
}

} // namespace host
