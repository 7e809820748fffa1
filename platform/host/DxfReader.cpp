// DXF reading in two passes over the text. The first follows the structure
// (group codes, sections, the end of file) and keeps nothing, so a refused
// file changes nothing; the second reads one record at a time into the
// database, the sections in the order their contents depend on (header,
// classes, tables, blocks, entities, objects) whatever their order in the
// file. Values are checked as they are read: a malformed one is dropped, or
// the entity it would spoil, with one line on the debugger output. Memory
// is the file's text and what the database keeps; both passes are linear.
// A file read from disk is given back to the system page by page as the
// second pass leaves it behind, so that its text and the database it
// becomes are not held whole at once.
#include "host/Dxf.h"

#include "host/BlockReference.h"
#include "host/Curves.h"
#include "host/CurveGeom.h"
#include "host/Dictionary.h"
#include "host/DxfSource.h"
#include "host/DxfText.h"
#include "host/Entities.h"
#include "host/Names.h"
#include "host/RegularFile.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

using detail::DxfRecord;
using detail::DxfSource;
using detail::DxfTag;
using detail::DxfTags;

namespace {

constexpr double kDeg = detail::kPi / 180.0;
// A drawing whose handles reach above this leaves too little room for the
// handles a session adds: it is re-keyed on load.
constexpr std::uint64_t kHandleLimit = ~std::uint64_t{0} - (std::uint64_t{1} << 32);

// kMisplaced (with kBad): a pair out of its place in the record's parts.
enum TokFlags : std::uint8_t { kBad = 1, kNameRef = 2, kMisplaced = 4 };

struct Tok {
    std::string_view value;
    double number = 0; // the value of a double's group code, once checked
    int line = 0;      // line of the code
    int code = 0;      // -1: a code outside every DXF range
    std::uint8_t flags = 0;
};

// A group code: digits with blanks around them and an optional sign. The
// common forms (up to four digits, right-aligned by leading blanks as most
// writers put them) are read without the general parser.
bool parseCode(std::string_view s, long long& v)
{
    std::size_t k = 0;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    const std::size_t first = k;
    long long n = 0;
    for (; k < s.size() && k - first < 4 && s[k] >= '0' && s[k] <= '9'; ++k) n = n * 10 + (s[k] - '0');
    if (k > first && k == s.size()) {
        v = n;
        return true;
    }
    return detail::parseDxfInt(s, v);
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Integers: some writers put a whole real number where an integer belongs.
bool readInteger(std::string_view s, long long& v)
{
    if (detail::parseDxfInt(s, v)) return true;
    double d;
    if (!detail::parseDxfDouble(s, d) || d != std::floor(d) || std::fabs(d) > 9.0e18) return false;
    v = static_cast<long long>(d);
    return true;
}

// Outside text in a debugger line: at most 40 characters, control characters escaped.
std::wstring quoted(std::string_view s)
{
    std::string out;
    for (char c : s.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    if (s.size() > 40) out += "...";
    return L"'" + fromUtf8(out) + L"'";
}

// Tags as the text a chunk keeps.
std::string joinTags(const DxfTags& tags)
{
    std::string text;
    for (const DxfTag& t : tags) {
        text += std::to_string(t.code);
        text += '\n';
        text += t.value;
        text += '\n';
    }
    return text;
}

// A record: tokens [b, e), b is its 0 pair. Malformed values are invisible to its queries.
struct Rec {
    const Tok* b;
    const Tok* e;
    std::string_view type() const { return b->value; }
    const Tok* find(int code) const
    {
        for (const Tok* t = b + 1; t < e; ++t)
            if (t->code == code && !(t->flags & kBad)) return t;
        return nullptr;
    }
    double d(int code, double def = 0.0) const
    {
        const Tok* t = find(code);
        return t ? t->number : def;
    }
    long long i(int code, long long def = 0) const
    {
        long long v = def;
        if (const Tok* t = find(code)) readInteger(t->value, v);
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
        if (const Tok* t = find(code); t && !(t->flags & kNameRef)) detail::parseDxfHandle(t->value, v);
        return v;
    }
    ge::Point3d p(int code, ge::Point3d def = {}) const
    {
        return {d(code, def.x), d(code + 10, def.y), d(code + 20, def.z)};
    }
    bool hasNameRef() const
    {
        for (const Tok* t = b; t < e; ++t)
            if (t->flags & kNameRef) return true;
        return false;
    }
    detail::DxfChunk chunk() const
    {
        // Written in place: a large drawing makes millions of these.
        detail::DxfChunk c;
        std::size_t n = 0;
        for (const Tok* t = b; t < e; ++t)
            if (!(t->flags & kBad)) n += t->value.size() + 2 + (t->code < 10 ? 1 : t->code < 100 ? 2 : t->code < 1000 ? 3 : 4);
        char* out = c.allocate(n);
        for (const Tok* t = b; t < e; ++t) {
            if (t->flags & kBad) continue;
            out = std::to_chars(out, out + 4, t->code).ptr;
            *out++ = '\n';
            if (!t->value.empty()) std::memcpy(out, t->value.data(), t->value.size());
            out += t->value.size();
            *out++ = '\n';
        }
        return c;
    }
    DxfTags tags() const
    {
        DxfTags out;
        out.reserve(static_cast<std::size_t>(e - b));
        for (const Tok* t = b; t < e; ++t)
            if (!(t->flags & kBad)) out.push_back(DxfTag{t->code, std::string(t->value)});
        return out;
    }
};

// Lines of [pos, end) of the text: "\n", "\r\n" or (in a file without any
// "\n") "\r" ends a line.
class Lines {
public:
    Lines() = default;
    Lines(std::string_view text, std::size_t pos, std::size_t end, int line, bool crOnly)
        : m_text(text), m_pos(pos), m_end(end), m_line(line), m_eol(crOnly ? '\r' : '\n')
    {
    }
    bool next(std::string_view& out)
    {
        if (m_pos >= m_end) return false;
        const char* base = m_text.data();
        const char* p = base + m_pos;
        const char* last = base + m_text.size();
        // Most lines are short: looked through by hand before memchr is asked.
        const char* q = p;
        const char* near = q + 16 < last ? q + 16 : last;
        while (q < near && *q != m_eol) ++q;
        if (q == near && q < last) {
            q = static_cast<const char*>(std::memchr(q, m_eol, static_cast<std::size_t>(last - q)));
            if (!q) q = last;
        }
        std::size_t n = static_cast<std::size_t>(q - p);
        if (m_eol == '\n' && n && p[n - 1] == '\r') --n;
        out = std::string_view(p, n);
        m_pos = static_cast<std::size_t>(q - base) + 1;
        ++m_line;
        return true;
    }
    std::size_t pos() const { return m_pos; }
    int line() const { return m_line; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0, m_end = 0;
    int m_line = 0;
    char m_eol = '\n';
};

// The text of a file in memory of its own (an anonymous mapping), of which
// whole pages can be given back once nothing reads them any more.
class FileText {
public:
    FileText() = default;
    ~FileText()
    {
        if (m_base) ::munmap(m_base, m_capacity);
    }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    // The whole regular file at path; false with error ("<path>: <reason>").
    bool read(const std::string& path, std::string& error)
    {
        RegularFile file;
        std::string reason;
        if (!file.open(path, reason)) {
            error = path + ": " + reason;
            return false;
        }
        const int fd = file.descriptor();
        struct stat st {};
        // The size is a hint only: the file may grow or shrink while it is read.
        const std::size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        if (!grow(hint + 1)) return failed(path, errno, error);
        for (;;) {
            if (m_size == m_capacity && !grow(m_capacity * 2)) return failed(path, errno, error);
            const ssize_t n = ::read(fd, m_base + m_size, m_capacity - m_size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return failed(path, errno, error);
            }
            if (n == 0) return true;
            m_size += static_cast<std::size_t>(n);
        }
    }
    std::string_view text() const { return {m_base, m_size}; }
    // Gives back the pages that lie wholly within [begin, end) of the text;
    // they read as zeros afterwards.
    void release(std::size_t begin, std::size_t end)
    {
        const std::size_t page = pageSize();
        const std::size_t b = (begin + page - 1) / page * page, e = end / page * page;
        if (b < e && e <= m_capacity) ::madvise(m_base + b, e - b, MADV_DONTNEED);
    }

private:
    static std::size_t pageSize()
    {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return page;
    }
    bool grow(std::size_t want)
    {
        const std::size_t page = pageSize();
        const std::size_t capacity = (want + page - 1) / page * page;
        void* p = m_base ? ::mremap(m_base, m_capacity, capacity, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        m_base = static_cast<char*>(p);
        m_capacity = capacity;
        return true;
    }
    static bool failed(const std::string& path, int err, std::string& error)
    {
        std::string reason = std::error_code(err, std::generic_category()).message();
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
        error = path + ": " + reason;
        return false;
    }

    char* m_base = nullptr;
    std::size_t m_size = 0, m_capacity = 0;
};

struct Section {
    std::string name;
    std::size_t begin = 0, end = 0; // pairs after the name, up to the end pair
    int line = 0;                   // line before begin
    int nameLine = 0;
    bool closed = true;             // ended by ENDSEC
};

// The order in which the sections are read: what a section refers to is read before it.
int sectionRank(std::string_view name)
{
    static const char* const order[] = {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"};
    for (int k = 0; k < 6; ++k)
        if (name == order[k]) return k;
    return 6;
}

class Reader {
public:
    // With file, the text is the file's, given back as it is read.
    Reader(std::string name, std::string_view text, FileText* file = nullptr)
        : m_name(std::move(name)), m_text(text), m_file(file)
    {
    }

    bool run(Database& db);
    const std::string& error() const { return m_error; }

private:
    bool fail(int line, const std::string& msg)
    {
        m_error = m_name + ": line " + std::to_string(line) + ": " + msg;
        return false;
    }
    void debug(int line, const std::wstring& msg) const
    {
        win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": line " + std::to_wstring(line) + L": " + msg + L"\n");
    }
    // 1: a pair; 0: the end of the lines; -1: a pair that cannot be followed (error set).
    int pair(Lines& ln, Tok& t);
    bool scan();
    void collectHandles();
    void check(Tok& t);
    std::wstring why(const Tok& t) const;

    // The current section, a pair at a time.
    void open(const Section& s)
    {
        m_ln = Lines(m_text, s.begin, s.end, s.line, m_crOnly);
        m_haveAhead = false;
        m_section = &s;
        m_released = s.begin;
    }
    // Gives back the text of the current section before the next pair: no
    // view into it is kept once a record is done with (values are copied).
    void releaseRead(bool all = false)
    {
        if (!m_file || !m_section) return;
        std::size_t keep = m_section->end;
        if (!all) keep = m_haveAhead ? static_cast<std::size_t>(m_ahead.value.data() - m_text.data()) : m_ln.pos();
        keep = std::min(keep, m_section->end);
        // In steps of some size: a call for every record would cost more than it gives.
        if (keep > m_released && (all || keep - m_released >= (std::size_t(1) << 18))) {
            m_file->release(m_released, keep);
            m_released = keep;
        }
    }
    bool next(Tok& t);
    const Tok* peek();
    bool peekRecord(std::string_view type)
    {
        const Tok* p = peek();
        return p && p->code == 0 && p->value == type;
    }
    bool readRecord(std::vector<Tok>& out);
    void checkRecord(Tok* b, Tok* e);
    bool readGroup();
    void dropRecord(const Tok& first, const wchar_t* where);

    std::wstring text(std::string_view s) const { return detail::decodeDxfText(s, m_codepage, m_utf8); }

    void readHeader();
    void readClasses();
    void readTables();
    bool layoutHasItsBlock(const Rec& r) const;
    void readBlocks();
    void readEntities();
    void readObjects();
    void retypeLayout();
    bool repairMlineStyle();
    void restoreMarker(std::size_t end, std::string_view marker, bool alone = false);
    void restoreBlockMarker();
    void noteLayout(const Rec& r, ObjectId id, const std::shared_ptr<DxfRecord>& dr);
    void matchLayoutNames(std::vector<ObjectId>& rewritten);
    void readOther(const Section& s);
    // The entity in m_group with its followers, in owner (null: by its paper-space flag).
    void readEntity(ObjectId owner);
    std::unique_ptr<Entity> buildEntity(const Rec& r, const std::vector<Rec>& children);
    void common(Entity& ent, const Rec& r);
    ObjectId layerByName(const std::wstring& name);
    ObjectId layerOf(std::string_view raw);
    ObjectId ensureBlock(const std::wstring& name);
    detail::DxfChunk keptChunk(const Rec& r, ObjectId id, int setPaper = -1) const;
    void resolveNameRefs();
    void finish();
    // The record goes to its object at once; the few that change later (a
    // block record's BLOCK and ENDBLK, names where handles belong) are
    // also kept at hand until the load ends.
    void setRecord(ObjectId id, std::shared_ptr<DxfRecord> rec, bool changesLater)
    {
        m_db->objectAt(id)->setDxfRecord(rec);
        if (changesLater) m_records[id.serial()] = std::move(rec);
    }

    std::string m_name;
    std::string_view m_text;
    FileText* m_file = nullptr;
    const Section* m_section = nullptr; // being read in the second pass
    std::size_t m_released = 0;        // the text of m_section before this is given back
    bool m_crOnly = false;
    std::vector<Section> m_sections;
    std::vector<const Section*> m_otherSections; // read as they are, for the writer to pass through
    std::size_t m_recordCount = 0;
    std::uint64_t m_maxHandle = 0;
    bool m_subclassMarkers = false;
    std::vector<std::uint64_t> m_rekey; // sorted handles of the file when it is re-keyed
    Lines m_ln;
    Tok m_ahead;
    bool m_haveAhead = false;
    std::deque<std::string> m_arena; // re-keyed handle values of the current record
    std::vector<Tok> m_group;        // the current record (with its followers)
    std::vector<std::size_t> m_starts; // records in m_group: [m_starts[k], m_starts[k + 1])
    bool m_groupEnded = true;          // false: a sequence in m_group that its SEQEND does not close
    std::string m_error;
    Database* m_db = nullptr;
    std::unique_ptr<DxfSource> m_src;
    std::string m_codepage;
    std::string m_version; // $ACADVER
    bool m_utf8 = false;
    bool m_passThrough = false; // records are written back as they are kept
    std::string m_clayerName = "0";
    int m_cecolor = 256;
    std::uint64_t m_handseed = 0;
    std::unordered_map<std::string, std::wstring> m_classNames; // DXF record name -> class name
    std::unordered_set<std::string> m_objectClasses; // record names whose class says they are no entities
    std::unordered_map<std::wstring, ObjectId> m_layers; // folded name -> id
    std::unordered_map<std::string, ObjectId> m_layersByText; // the name as the file writes it -> id
    std::unordered_map<std::wstring, ObjectId> m_blocks; // folded name -> id
    std::unordered_map<std::uint64_t, std::shared_ptr<DxfRecord>> m_records; // serial -> record that changes later
    std::vector<std::uint64_t> m_nameRefSerials; // records holding a name where a handle belongs
    ObjectId m_blockTable, m_layerTable, m_nod, m_modelSpace, m_paperSpace;
    struct PendingDict { ObjectId dict; std::vector<std::pair<std::wstring, std::uint64_t>> entries; };
    struct PendingGroup { ObjectId group; std::vector<std::uint64_t> members; };
    struct PendingOwner { ObjectId obj; std::uint64_t owner; };
    struct PendingInsert { ObjectId ref; std::wstring block; };
    std::vector<PendingDict> m_pendingDicts;
    std::vector<PendingGroup> m_pendingGroups;
    std::vector<PendingOwner> m_pendingOwners;
    std::vector<PendingInsert> m_pendingInserts;
    struct LayoutRecord {
        std::shared_ptr<DxfRecord> record;
        std::wstring name; // of its AcDbLayout part
        bool named = false;
        bool model = false; // its block record is the model space
    };
    std::unordered_map<std::uint64_t, LayoutRecord> m_layoutRecords; // serial -> the LAYOUT as kept
};

int Reader::pair(Lines& ln, Tok& t)
{
    std::string_view codeLine, value;
    if (!ln.next(codeLine)) return 0;
    const int codeLineNo = ln.line();
    long long code = 0;
    if (!parseCode(codeLine, code)) {
        if (m_recordCount == 0 && m_sections.empty()) fail(codeLineNo, "not a DXF file (expected a group code)");
        else fail(codeLineNo, "bad group code '" + std::string(codeLine.substr(0, 40)) + "'");
        return -1;
    }
    if (!ln.next(value)) {
        fail(codeLineNo, "unexpected end of file: group code " + std::to_string(code) + " without a value (truncated file)");
        return -1;
    }
    t.line = codeLineNo;
    t.code = code >= 0 && code <= 1071 ? static_cast<int>(code) : -1;
    t.value = t.code == 0 ? trimBlanks(value) : value;
    t.flags = 0;
    return 1;
}

// The structure: sections, their names and ends, the end of file. What
// follows "0 EOF" (blank lines, an end-of-file byte) is not read.
bool Reader::scan()
{
    if (m_text.rfind("AutoCAD Binary DXF", 0) == 0)
        return fail(1, "binary DXF is not supported; save the drawing as ASCII DXF");
    std::size_t start = 0;
    if (m_text.rfind("\xEF\xBB\xBF", 0) == 0) start = 3; // UTF-8 byte-order mark
    m_crOnly = m_text.find('\n') == std::string_view::npos && m_text.find('\r') != std::string_view::npos;
    Lines ln(m_text, start, m_text.size(), 0, m_crOnly);
    Tok t;
    bool first = true, eof = false;
    int lastLine = 0;
    for (;;) {
        const int r = pair(ln, t);
        if (r < 0) return false;
        if (r == 0) break;
        lastLine = t.line;
        if (t.code == 999) continue;
        if (first && !(t.code == 0 && t.value == "SECTION")) return fail(t.line, "not a DXF file (expected 0 SECTION)");
        first = false;
        if (t.code != 0) return fail(t.line, "expected 0 SECTION, found group code " + std::to_string(t.code));
        if (t.value == "EOF") { eof = true; break; }
        if (t.value != "SECTION") return fail(t.line, "expected SECTION, found '" + std::string(t.value.substr(0, 40)) + "'");
        const int sectionLine = t.line;
        const int rn = pair(ln, t);
        if (rn < 0) return false;
        if (rn == 0 || t.code != 2) return fail(rn == 0 ? sectionLine : t.line, "section without a name");
        Section s;
        s.name = std::string(trimBlanks(t.value));
        s.nameLine = t.line;
        s.begin = ln.pos();
        s.line = ln.line();
        const bool header = s.name == "HEADER";
        bool wasHandSeed = false;
        for (;;) {
            const std::size_t at = ln.pos();
            const int atLine = ln.line();
            const int rs = pair(ln, t);
            if (rs < 0) return false;
            if (rs == 0)
                return fail(atLine + 1, "unexpected end of file: section " + s.name + " from line " +
                                            std::to_string(s.nameLine) + " is not closed (truncated file)");
            if (t.code == 0) {
                if (t.value == "ENDSEC") { s.end = at; break; }
                if (t.value == "SECTION" || t.value == "EOF") {
                    // A section without its end ends where the next begins.
                    s.end = at;
                    s.closed = false;
                    ln = Lines(m_text, at, m_text.size(), atLine, m_crOnly);
                    break;
                }
                ++m_recordCount;
            } else if (t.code == 100) {
                m_subclassMarkers = true;
            } else if ((t.code == 5 || t.code == 105) && !header) {
                std::uint64_t h = 0;
                if (detail::parseDxfHandle(t.value, h)) m_maxHandle = std::max(m_maxHandle, h);
            } else if (header && wasHandSeed && t.code == 5) {
                detail::parseDxfHandle(t.value, m_handseed);
            }
            wasHandSeed = header && t.code == 9 && trimBlanks(t.value) == "$HANDSEED";
        }
        m_sections.push_back(std::move(s));
    }
    if (first) return fail(1, "not a DXF file (empty)");
    if (!eof) return fail(lastLine + 2, "unexpected end of file: no 0 EOF (truncated file)");
    return true;
}

// Every handle the records of the file have, for re-keying.
void Reader::collectHandles()
{
    for (const Section& s : m_sections) {
        if (s.name == "HEADER") continue;
        Lines ln(m_text, s.begin, s.end, s.line, m_crOnly);
        Tok t;
        while (pair(ln, t) > 0) {
            std::uint64_t h = 0;
            if ((t.code == 5 || t.code == 105) && detail::parseDxfHandle(t.value, h)) m_rekey.push_back(h);
        }
    }
    std::sort(m_rekey.begin(), m_rekey.end());
    m_rekey.erase(std::unique(m_rekey.begin(), m_rekey.end()), m_rekey.end());
}

// Marks a value its group code cannot hold (kBad) or a name where a handle
// belongs (kNameRef, resolved when the tables are known); re-keys handles.
void Reader::check(Tok& t)
{
    if (t.code < 0) { t.flags = kBad; return; }
    switch (detail::dxfValueKind(t.code)) {
    case detail::DxfValueKind::Unknown:
        t.flags = kBad;
        break;
    case detail::DxfValueKind::Double:
        if (!detail::parseDxfDouble(t.value, t.number)) t.flags = kBad;
        break;
    case detail::DxfValueKind::Integer: {
        long long v;
        if (!readInteger(t.value, v) || !detail::dxfIntegerInRange(t.code, v)) t.flags = kBad;
        break;
    }
    case detail::DxfValueKind::Handle: {
        std::uint64_t h;
        if (detail::parseDxfHandle(t.value, h)) {
            // Handle 0 is no record's: as a record's own handle it is malformed (the record gets one).
            if (h == 0 && (t.code == 5 || t.code == 105)) t.flags = kBad;
            if (!m_rekey.empty()) {
                auto it = std::lower_bound(m_rekey.begin(), m_rekey.end(), h);
                if (it != m_rekey.end() && *it == h) {
                    m_arena.push_back(detail::formatHandle(static_cast<std::uint64_t>(it - m_rekey.begin()) + 1));
                    t.value = m_arena.back();
                }
            }
        } else if (trimBlanks(t.value).empty()) {
            if (t.code == 5 || t.code == 105) t.flags = kBad; // a record's own handle cannot be empty
        } else {
            // Hex digits beyond 64 bits hold no handle; anything else may name a record, except where
            // the record's own handle belongs.
            const auto v = trimBlanks(t.value);
            const bool hex = v.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            t.flags = hex || t.code == 5 || t.code == 105 ? kBad : kNameRef;
        }
        break;
    }
    case detail::DxfValueKind::String:
        break;
    }
}

std::wstring Reader::why(const Tok& t) const
{
    if (t.code < 0) return L"an unknown group code";
    const std::wstring head = L"group code " + std::to_wstring(t.code) + L" holds " + quoted(t.value) + L", ";
    if (t.flags & kMisplaced) return head + L"out of its place among the record's parts";
    if (t.code == 102)
        return head + L"an application group that does not open and close in turn (or an extension "
                      L"dictionary's group that names none)";
    double v;
    switch (detail::dxfValueKind(t.code)) {
    case detail::DxfValueKind::Unknown: return L"an unknown group code " + std::to_wstring(t.code);
    case detail::DxfValueKind::Double:
        return head + (detail::parseDxfDouble(t.value, v) ? L"a point's x without its y" : L"not a finite number");
    case detail::DxfValueKind::Integer: return head + L"not an integer of its range";
    case detail::DxfValueKind::String: return head + L"a dictionary entry's key without a record";
    default: {
        std::uint64_t h;
        if (!detail::parseDxfHandle(t.value, h)) return head + L"not a handle";
        if ((t.code == 5 || t.code == 105) && h == 0) return head + L"no record's handle";
        if (t.code == 5 || t.code == 105) return head + L"a second handle of its record";
        return head + (h == 0 ? L"a handle that names nothing" : L"a handle without its group");
    }
    }
}

bool Reader::next(Tok& t)
{
    if (m_haveAhead) {
        t = m_ahead;
        m_haveAhead = false;
        return true;
    }
    if (pair(m_ln, t) <= 0) return false; // the structure was checked: no error here
    check(t);
    return true;
}

const Tok* Reader::peek()
{
    if (!m_haveAhead) {
        if (!next(m_ahead)) return nullptr;
        m_haveAhead = true;
    }
    return &m_ahead;
}

bool Reader::readRecord(std::vector<Tok>& out)
{
    Tok t;
    if (!next(t)) return false;
    const std::size_t start = out.size();
    out.push_back(t);
    for (const Tok* p = peek(); p && p->code != 0; p = peek()) {
        out.push_back(*p);
        m_haveAhead = false;
    }
    checkRecord(out.data() + start, out.data() + out.size());
    return true;
}

// What readers need of a record's shape: a point's x followed by its y, and
// application groups ("102 {NAME" ... "102 }") that open and close in turn.
// A pair that breaks it is malformed.
void Reader::checkRecord(Tok* b, Tok* e)
{
    Tok* open = nullptr;
    bool sawHandle = false, sawDimHandle = false, xdictHandle = false;
    for (Tok* t = b; t < e; ++t) {
        const int c = t->code;
        // A record has one handle: readers take a second for it.
        if ((c == 5 || c == 105) && !(t->flags & kBad)) {
            bool& saw = c == 5 ? sawHandle : sawDimHandle;
            if (saw) t->flags |= kBad;
            saw = true;
        }
        if (c == 360 && open && !(t->flags & kBad)) xdictHandle = true;
        if (c == 102) {
            const auto v = trimBlanks(t->value);
            if (!v.empty() && v.front() == '{') {
                if (open) open->flags |= kBad;
                open = t;
                xdictHandle = false;
            } else if (v == "}") {
                // The extension dictionary's group names its dictionary: readers refuse one without.
                if (open && trimBlanks(open->value) == "{ACAD_XDICTIONARY" && !xdictHandle)
                    for (Tok* x = open; x <= t; ++x) x->flags |= kBad;
                if (open) open = nullptr;
                else t->flags |= kBad;
            } else {
                t->flags |= kBad;
            }
            continue;
        }
        // x, y and z of one point stand or fall together (a malformed y takes its x with it):
        // 10-18/20-28/30-37, 110-112/120-122/130-132, 1010-1013/1020-1023/1030-1033.
        if (c < 10 || (c > 37 && c < 110) || (c > 132 && c < 1010) || c > 1033) continue;
        const int d = c < 100 ? c : c < 1000 ? c - 100 : c - 1000;
        const int axis = d / 10, index = d % 10;
        const int last = c < 100 ? (axis == 3 ? 7 : 8) : c < 1000 ? 2 : 3;
        if (axis < 1 || axis > 3 || index > last) continue;
        if (axis == 1 ? !(t + 1 < e && t[1].code == c + 10 && !(t[1].flags & kBad))
                      : !(t > b && t[-1].code == c - 10 && !(t[-1].flags & kBad)))
            t->flags |= kBad;
    }
    if (open) open->flags |= kBad;
}

// What readers need of the parts of a table record or an object, which are
// kept as they are: extended data comes last (a 1001 run followed by the
// record's own pairs would take them for extended data), and a table record's
// subclass markers come after its head, AcDbSymbolTableRecord first (readers
// take the parts by their order). A pair that breaks it is malformed.
void markMisplaced(Tok* b, Tok* e, bool tableRecord)
{
    for (Tok* t = b + 1; t < e; ++t) {
        if (t->code != 1001) continue;
        Tok* run = t + 1;
        while (run < e && run->code >= 1000) ++run;
        if (run < e)
            for (Tok* x = t; x < run; ++x) x->flags |= kBad | kMisplaced;
        t = run - 1;
    }
    if (!tableRecord) return;
    Tok* symbol = b + 1;
    while (symbol < e && !(symbol->code == 100 && trimBlanks(symbol->value) == "AcDbSymbolTableRecord")) ++symbol;
    if (symbol == e) return; // without markers (R12), or beyond repair: left to the name checks
    for (Tok* t = b + 1; t < symbol; ++t)
        if (t->code == 100 || t->code >= 1000) t->flags |= kBad | kMisplaced;
}

// The next record with its followers (VERTEX/ATTRIB ... SEQEND) into m_group.
bool Reader::readGroup()
{
    releaseRead();
    m_group.clear();
    m_groupEnded = true;
    m_arena.clear();
    m_starts.assign(1, 0);
    if (!readRecord(m_group)) return false;
    if (m_group[0].code == 0) {
        const Rec r{m_group.data(), m_group.data() + m_group.size()};
        const bool poly = r.type() == "POLYLINE";
        const bool attribs = r.type() == "INSERT" && r.i(66) == 1;
        if (poly || attribs) {
            while (peekRecord(poly ? "VERTEX" : "ATTRIB")) {
                m_starts.push_back(m_group.size());
                readRecord(m_group);
            }
            if (peekRecord("SEQEND")) {
                m_starts.push_back(m_group.size());
                readRecord(m_group);
            } else {
                m_groupEnded = false;
            }
        }
    }
    m_starts.push_back(m_group.size());
    return true;
}

void Reader::dropRecord(const Tok& first, const wchar_t* where)
{
    if (first.code != 0) debug(first.line, std::wstring(L"pairs outside any record ") + where + L" dropped");
    else debug(first.line, text(first.value) + L" " + where + L" dropped");
}

bool Reader::run(Database& db)
{
    if (!scan()) return false;
    for (const Section& s : m_sections) {
        if (s.name != "HEADER") continue;
        Lines ln(m_text, s.begin, s.end, s.line, m_crOnly);
        Tok t, v;
        while (pair(ln, t) > 0) {
            if (t.code != 9) continue;
            const auto var = trimBlanks(t.value);
            if (var != "$DWGCODEPAGE" && var != "$ACADVER") continue;
            if (pair(ln, v) <= 0) break;
            if (var == "$DWGCODEPAGE") m_codepage = std::string(trimBlanks(v.value));
            else m_version = std::string(trimBlanks(v.value));
        }
    }
    // An unknown version is read by what the file holds.
    static const int known[] = {1006, 1009, 1012, 1014, 1015, 1018, 1021, 1024, 1027, 1032};
    const int vn = detail::dxfVersionNumber(m_version);
    if (!m_version.empty() && std::find(std::begin(known), std::end(known), vn) == std::end(known)) {
        const std::string taken = m_subclassMarkers ? "AC1015" : "AC1009";
        debug(m_sections.front().nameLine, L"unknown version " + quoted(m_version) + L", read as " + fromUtf8(taken));
        m_version = taken;
    }
    if (m_version.empty() && m_subclassMarkers) {
        // Without a version, subclass markers say the file is from R13 on: read as R12, its records would be
        // upgraded a second time.
        debug(m_sections.front().nameLine, L"no $ACADVER; read as AC1015, since the file has subclass markers");
        m_version = "AC1015";
    }
    m_utf8 = detail::dxfVersionNumber(m_version) >= 1021;
    if (m_maxHandle > kHandleLimit) collectHandles();
    // Nothing fails from here on: the database is replaced.
    db.resetForLoad();
    db.reserveObjects(m_recordCount);
    m_db = &db;
    m_src = std::make_unique<DxfSource>();
    m_src->codepage = m_codepage;
    // Handles the reader makes (for records the file lacks) come after every handle of the file.
    if (m_rekey.empty()) db.raiseHandleSeed(m_maxHandle + 1);
    else {
        debug(m_sections.front().nameLine, L"handles near the end of the handle space: the drawing's " +
                                               std::to_wstring(m_rekey.size()) + L" handles are numbered anew");
        db.raiseHandleSeed(m_rekey.size() + 1);
    }
    std::vector<const Section*> order;
    for (const Section& s : m_sections) order.push_back(&s);
    std::stable_sort(order.begin(), order.end(),
                     [](const Section* a, const Section* b) { return sectionRank(a->name) < sectionRank(b->name); });
    bool decided = false;
    for (const Section* s : order) {
        if (s->name != "HEADER" && !decided) {
            // As the writer will decide: a drawing with handles from R13 on is written back record by record.
            decided = true;
            const bool objects = std::any_of(m_sections.begin(), m_sections.end(),
                                             [](const Section& x) { return x.name == "OBJECTS"; });
            m_passThrough = (m_handseed != 0 || objects) &&
                            detail::dxfVersionNumber(m_version.empty() ? "AC1009" : m_version) >= 1012;
        }
        if (!s->closed) debug(s->nameLine, L"section " + text(s->name) + L" has no end; it ends where the next begins");
        open(*s);
        if (s->name == "HEADER") readHeader();
        else if (s->name == "CLASSES") readClasses();
        else if (s->name == "TABLES") readTables();
        else if (s->name == "BLOCKS") readBlocks();
        else if (s->name == "ENTITIES") {
            if (m_modelSpace.isNull()) m_modelSpace = ensureBlock(L"*Model_Space");
            readEntities();
        } else if (s->name == "OBJECTS") {
            m_src->hadObjects = true;
            readObjects();
        } else {
            readOther(*s);
        }
        releaseRead(true);
        m_section = nullptr;
    }
    finish();
    // An R12 drawing is saved from what the database holds: sections of its own are not kept.
    if (!(m_src->hasHandles && detail::dxfVersionNumber(m_src->version) >= 1012))
        for (const Section* sec : m_otherSections)
            debug(sec->nameLine, L"section " + text(sec->name) + L" of an R12 drawing is not kept: its records are dropped");
    db.setDxfSource(std::move(m_src));
    return true;
}

void Reader::readHeader()
{
    // Variables: "9 $NAME" and its values; a malformed value drops its variable.
    std::vector<Tok> toks;
    Tok t;
    while (const Tok* p = peek()) {
        if (p->code == 0) break;
        next(t);
        toks.push_back(t);
    }
    for (std::size_t i = 0; i < toks.size();) {
        std::size_t j = i + 1;
        while (j < toks.size() && toks[j].code != 9) ++j;
        if (toks[i].code != 9) {
            debug(toks[i].line, L"header pairs outside any variable dropped");
            i = j;
            continue;
        }
        // A variable holds one value or one point (10, 20 and perhaps 30).
        const auto var = trimBlanks(toks[i].value);
        const std::size_t n = j - i - 1;
        const bool point = (n == 2 || n == 3) && toks[i + 1].code == 10 && toks[i + 2].code == 20 &&
                           (n == 2 || toks[i + 3].code == 30);
        // A lone value under a point's x code (10 to 18) is a point without its y: readers refuse it.
        const bool lonelyX = n == 1 && toks[i + 1].code >= 10 && toks[i + 1].code <= 18;
        std::wstring bad;
        if (var.size() < 2 || var[0] != '$') bad = L"not a variable name";
        else if (n != 1 && !point) bad = std::to_wstring(n) + L" values";
        else if (lonelyX) bad = L"a point's x without its y";
        for (std::size_t k = i + 1; k < j && bad.empty(); ++k)
            if (toks[k].flags & kBad) bad = why(toks[k]);
        if (!bad.empty()) {
            debug(toks[i].line, L"header variable " + quoted(toks[i].value) + L" dropped: " + bad);
            i = j;
            continue;
        }
        m_src->header.push_back(DxfTag{9, std::string(var)});
        for (std::size_t k = i + 1; k < j; ++k) m_src->header.push_back(DxfTag{toks[k].code, std::string(toks[k].value)});
        const Tok& v = toks[i + 1];
        if (var == "$HANDSEED") {
            std::uint64_t seed = 0;
            detail::parseDxfHandle(v.value, seed);
            if (!m_rekey.empty()) seed = m_rekey.size() + 1;
            else if (seed > kHandleLimit) {
                // Only the seed is near the end of the handle space: new handles follow the file's.
                debug(v.line, L"$HANDSEED " + quoted(v.value) + L" left no room for new handles; " +
                                  L"new handles follow those of the drawing");
                seed = m_maxHandle + 1;
            }
            m_handseed = seed;
        } else if (var == "$CLAYER") {
            m_clayerName = std::string(v.value);
        } else if (var == "$CECOLOR") {
            long long c = 256;
            readInteger(v.value, c);
            m_cecolor = static_cast<int>(c);
        }
        i = j;
    }
    m_src->headerHandleSeed = m_handseed;
    // Records have no place in the header.
    while (readGroup()) dropRecord(m_group[0], L"in the HEADER section");
}

void Reader::readClasses()
{
    while (readGroup()) {
        const Rec r{m_group.data(), m_group.data() + m_group.size()};
        if (r.b->code == 0 && r.type() == "CLASS") {
            for (const Tok& t : m_group)
                if (t.flags & kBad) debug(t.line, L"CLASS pair dropped: " + why(t));
            m_classNames[std::string(r.s(1))] = text(r.s(2));
            if (r.find(281) && r.i(281) == 0) m_objectClasses.insert(std::string(r.s(1)));
            m_src->classes.push_back(r.tags());
        } else {
            dropRecord(m_group[0], L"in the CLASSES section");
        }
    }
}

namespace {
// A record with subclass markers holds its name after the second: the one of its kind.
bool markedBeforeName(const std::vector<Tok>& rec)
{
    int markers = 0;
    bool any = false;
    for (const Tok& t : rec) any = any || t.code == 100;
    if (!any) return true;
    for (const Tok& t : rec) {
        if (t.code == 100) ++markers;
        if (t.code == 2) return markers >= 2;
    }
    return true;
}
} // namespace

void Reader::readTables()
{
    std::vector<Tok> head;
    while (readGroup()) {
        if (m_group[0].code != 0 || m_group[0].value != "TABLE") {
            dropRecord(m_group[0], L"outside any table");
            continue;
        }
        head.swap(m_group); // used only before the next record is read
        const Rec hr{head.data(), head.data() + head.size()};
        detail::DxfTable table;
        table.name = std::string(trimBlanks(hr.s(2)));
        table.head = hr.tags();
        for (const Tok& t : head)
            if (t.flags & kBad) debug(t.line, L"TABLE pair dropped: " + why(t));
        const bool layers = table.name == "LAYER", blocks = table.name == "BLOCK_RECORD";
        ObjectId tableId;
        if (layers && m_layerTable.isNull()) {
            tableId = m_db->addObjectWithHandle(std::make_unique<LayerTable>(), ObjectId(), hr.h(5));
            m_layerTable = tableId;
        } else if (layers) {
            tableId = m_layerTable; // a second LAYER table adds to the first
        } else if (blocks && m_blockTable.isNull()) {
            tableId = m_db->addObjectWithHandle(std::make_unique<BlockTable>(), ObjectId(), hr.h(5));
            m_blockTable = tableId;
        } else if (blocks) {
            tableId = m_blockTable;
        }
        if (!tableId.isNull() && m_passThrough && hr.h(5) != m_db->objectAt(tableId)->handle()) {
            // Written back with the handle the table has.
            std::erase_if(table.head, [](const DxfTag& t) { return t.code == 5; });
            table.head.insert(table.head.begin() + (table.head.empty() ? 0 : 1),
                              DxfTag{5, detail::formatHandle(m_db->objectAt(tableId)->handle())});
        }
        const int headLine = head[0].line;
        for (;;) {
            if (peekRecord("ENDTAB")) {
                readGroup();
                break;
            }
            if (!peek() || peekRecord("TABLE")) {
                // Its end is missing: the table ends where the next begins (or the section ends).
                debug(headLine, L"table " + text(table.name) + L" has no ENDTAB; it ends at line " +
                                    std::to_wstring(peek() ? peek()->line : m_ln.line()));
                break;
            }
            readGroup();
            const Rec r{m_group.data(), m_group.data() + m_group.size()};
            if (r.b->code != 0) {
                dropRecord(*r.b, L"in a table");
                continue;
            }
            markMisplaced(m_group.data(), m_group.data() + m_group.size(), true);
            for (const Tok& t : m_group)
                if (t.flags & kBad) debug(t.line, text(r.type()) + L" pair dropped: " + why(t));
            const bool named = !trimBlanks(r.s(2)).empty();
            const bool layer = layers && r.type() == "LAYER" && named;
            const bool block = blocks && r.type() == "BLOCK_RECORD" && named;
            if ((layer && m_layers.count(foldName(text(r.s(2))))) || (block && m_blocks.count(foldName(text(r.s(2)))))) {
                // A name is one record of its table (a drawing written twice over holds each twice).
                debug(r.b->line, text(r.type()) + L" " + quoted(r.s(2)) + L" dropped: a record of that name came before it");
            } else if (layer) {
                auto rec = std::make_unique<LayerTableRecord>();
                const std::wstring name = text(r.s(2));
                rec->setName(name.empty() ? L"?" : name);
                const long long flags = r.i(70);
                const long long color = r.i(62, 7); // within 16 bits: read into its range
                rec->setIsFrozen(flags & 1);
                rec->setIsLocked(flags & 4);
                rec->setIsOff(color < 0);
                const long long index = color < 0 ? -color : color;
                Color c = Color::fromIndex(static_cast<std::int16_t>(index % 257));
                if (const Tok* tc = r.find(420)) {
                    long long rgb = 0;
                    readInteger(tc->value, rgb);
                    c = Color::fromRGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
                }
                rec->setColor(c);
                if (r.find(6)) rec->setLinetype(text(r.s(6)));
                const ObjectId id = m_db->addObjectWithHandle(std::move(rec), tableId, r.h(5));
                static_cast<LayerTable*>(m_db->objectAt(tableId))->appendRecordId(id);
                auto dr = std::make_shared<DxfRecord>();
                dr->tags = keptChunk(r, id);
                if (r.hasNameRef()) m_nameRefSerials.push_back(id.serial());
                setRecord(id, dr, r.hasNameRef());
                m_layers.emplace(foldName(name), id);
            } else if (!named && ((!layers && !blocks) || r.type() == (layers ? "LAYER" : "BLOCK_RECORD"))) {
                // Table records are found by their names.
                dropRecord(*r.b, L"without a name");
            } else if (block) {
                auto rec = std::make_unique<BlockTableRecord>();
                const std::wstring name = text(r.s(2));
                rec->setName(name);
                const ObjectId id = m_db->addObjectWithHandle(std::move(rec), tableId, r.h(5));
                static_cast<BlockTable*>(m_db->objectAt(tableId))->appendRecordId(id);
                auto dr = std::make_shared<DxfRecord>();
                dr->tags = keptChunk(r, id);
                if (r.hasNameRef()) m_nameRefSerials.push_back(id.serial());
                setRecord(id, dr, true);
                m_blocks.emplace(foldName(name), id);
            } else if (!layers && !blocks && !markedBeforeName(m_group)) {
                // Readers look for the name after the record's own subclass marker.
                dropRecord(*r.b, L"with its name outside its subclass");
            } else if (!layers && !blocks) {
                table.records.push_back(r.tags());
            } else {
                dropRecord(*r.b, (L"in the " + text(table.name) + L" table").c_str());
            }
        }
        static const std::string_view known[] = {"VPORT", "LTYPE", "LAYER",    "STYLE",       "VIEW",
                                                 "UCS",   "APPID", "DIMSTYLE", "BLOCK_RECORD"};
        if (std::find(std::begin(known), std::end(known), table.name) == std::end(known)) {
            // Readers know the tables by name: one of another name cannot be written back.
            debug(headLine, L"table " + quoted(table.name) + L" dropped with its records: no table has that name");
            continue;
        }
        m_src->tables.push_back(std::move(table));
    }
}

// Finds a block by name without regard to case, or makes an empty one and, when needed, the block
// table too. A drawing without BLOCK_RECORD entries gets all its blocks this way. A block made
// here has no DXF record unless readBlocks gives it one.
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

// The record as it is kept for writing back: with the handle its object was
// given (the file's may be missing or taken by another record) and, for an
// entity of a layout whose flag says otherwise, with the paper-space flag
// that places it there (setPaper 0 or 1). Most records are kept as they are.
detail::DxfChunk Reader::keptChunk(const Rec& r, ObjectId id, int setPaper) const
{
    const std::uint64_t handle = m_db->objectAt(id)->handle();
    const bool fixHandle = m_passThrough && r.h(5) != handle;
    if (!fixHandle && setPaper < 0) return r.chunk();
    DxfTags tags = r.tags();
    auto drop = [&](int code) {
        tags.erase(std::remove_if(tags.begin() + 1, tags.end(), [&](const DxfTag& t) { return t.code == code; }),
                   tags.end());
    };
    if (fixHandle) {
        drop(5);
        tags.insert(tags.begin() + 1, DxfTag{5, detail::formatHandle(handle)});
    }
    if (setPaper >= 0) {
        drop(67);
        if (setPaper == 1) {
            // In the entity's common data: after its marker, else after the record's head.
            std::size_t at = 1;
            auto marker = std::find_if(tags.begin() + 1, tags.end(),
                                       [](const DxfTag& t) { return t.code == 100 && trimBlanks(t.value) == "AcDbEntity"; });
            if (marker != tags.end()) {
                at = static_cast<std::size_t>(marker - tags.begin()) + 1;
            } else {
                bool inGroup = false;
                for (; at < tags.size(); ++at) {
                    const DxfTag& t = tags[at];
                    if (t.code == 102) inGroup = !inGroup;
                    else if (!inGroup && t.code != 5 && t.code != 330) break;
                }
            }
            tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), DxfTag{67, "1"});
        }
    }
    return detail::DxfChunk(joinTags(tags));
}

void Reader::readBlocks()
{
    while (readGroup()) {
        if (m_group[0].code == 0 && m_group[0].value == "BLOCK") {
            markMisplaced(m_group.data(), m_group.data() + m_group.size(), false);
            restoreBlockMarker();
        }
        const Rec r{m_group.data(), m_group.data() + m_group.size()};
        if (r.b->code != 0 || r.type() != "BLOCK") {
            // Not in any block: there is no place to keep it.
            dropRecord(*r.b, L"outside any block");
            continue;
        }
        for (const Tok& t : m_group)
            if (t.flags & kBad) debug(t.line, L"BLOCK pair dropped: " + why(t));
        if (trimBlanks(r.s(2)).empty()) {
            // Blocks are found by their names: one without a name cannot be kept, nor what it holds.
            const int blockLine = r.b->line;
            std::size_t dropped = 0;
            while (peek() && !peekRecord("ENDBLK") && !peekRecord("BLOCK")) {
                readGroup();
                ++dropped;
            }
            if (peekRecord("ENDBLK")) readGroup();
            debug(blockLine, L"BLOCK without a name dropped with its " + std::to_wstring(dropped) + L" records");
            continue;
        }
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
        if (!m_records.count(id.serial())) setRecord(id, std::make_shared<DxfRecord>(), true);
        // A copy of the pointer: reading the entities may add to m_records.
        const std::shared_ptr<DxfRecord> dr = m_records[id.serial()];
        dr->more().blockBegin = r.chunk();
        if (r.hasNameRef()) m_nameRefSerials.push_back(id.serial());
        if (namesEqual(name, L"*Model_Space")) m_modelSpace = id;
        if (namesEqual(name, L"*Paper_Space")) m_paperSpace = id;
        const int blockLine = r.b->line;
        const std::string rawName(r.s(2)); // r is overwritten by the entities
        for (;;) {
            if (peekRecord("ENDBLK")) {
                readGroup();
                dr->more().blockEnd = Rec{m_group.data(), m_group.data() + m_group.size()}.chunk();
                break;
            }
            if (!peek() || peekRecord("BLOCK")) {
                debug(blockLine, L"block " + quoted(rawName) + L" has no ENDBLK; it ends at line " +
                                     std::to_wstring(peek() ? peek()->line : m_ln.line()));
                break;
            }
            readGroup();
            readEntity(id);
        }
    }
}

void Reader::readEntities()
{
    while (readGroup()) readEntity(ObjectId());
}

void Reader::readOther(const Section& s)
{
    std::vector<DxfTags> recs;
    while (readGroup())
        for (std::size_t k = 0; k + 1 < m_starts.size(); ++k) {
            const Rec r{m_group.data() + m_starts[k], m_group.data() + m_starts[k + 1]};
            for (const Tok* t = r.b; t < r.e; ++t)
                if (t->flags & kBad) debug(t->line, L"pair dropped: " + why(*t));
            recs.push_back(r.tags());
        }
    m_src->otherSections.emplace_back(s.name, std::move(recs));
    m_otherSections.push_back(&s);
}

// Codes of an entity's optional properties: a malformed one is dropped and
// the property takes its default; elsewhere a malformed value drops the entity.
bool optionalProperty(int code)
{
    switch (code) {
    case 39: case 48: case 60: case 62: case 67: case 102: case 284: case 370: case 380: case 420: case 440:
        return true;
    default:
        return code < 0 || detail::dxfValueKind(code) == detail::DxfValueKind::Unknown ||
               detail::dxfValueKind(code) == detail::DxfValueKind::Handle || code >= 1000;
    }
}

// Characters no table name holds; layers the CAD program makes for itself
// have names that begin with '*'.
bool layerNameAllowed(std::wstring_view name)
{
    if (!name.empty() && name[0] == L'*') {
        for (std::wstring_view own : {L"*ADSK_", L"*ACMAP", L"*TEMPORARY"})
            if (name.size() >= own.size() && namesEqual(name.substr(0, own.size()), own)) return true;
    }
    return name.find_first_of(L"<>/\\\":;?*|=`") == std::wstring_view::npos;
}

// Records of the OBJECTS section and of the tables: never entities.
bool isObjectType(std::string_view type)
{
    static const std::unordered_set<std::string_view> objects = {
        "APPID", "BLOCK_RECORD", "DIMSTYLE", "LAYER", "LTYPE", "STYLE", "UCS", "VIEW", "VPORT",
        "ACAD_PROXY_OBJECT", "ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER", "CELLSTYLEMAP", "DATATABLE", "DICTIONARY",
        "DICTIONARYVAR", "DIMASSOC", "DGNDEFINITION", "DWFDEFINITION", "FIELD", "GEODATA", "GROUP", "IDBUFFER",
        "IMAGEDEF", "IMAGEDEF_REACTOR", "LAYER_FILTER", "LAYER_INDEX", "LAYOUT", "LIGHTLIST", "MATERIAL",
        "MLEADERSTYLE", "MLINESTYLE", "OBJECT_PTR", "PDFDEFINITION", "PLOTSETTINGS", "RASTERVARIABLES",
        "SCALE", "SECTIONMANAGER", "SECTIONSETTINGS", "SORTENTSTABLE", "SPATIAL_FILTER", "SPATIAL_INDEX",
        "SUNSTUDY", "TABLECONTENT", "TABLEGEOMETRY", "TABLESTYLE", "VBA_PROJECT", "VISUALSTYLE",
        "WIPEOUTVARIABLES", "XRECORD"};
    return objects.count(type) != 0;
}

void Reader::readEntity(ObjectId owner)
{
    if (m_group[0].code == 0 && !isObjectType(m_group[0].value)) restoreMarker(m_starts[1], "AcDbEntity");
    const Rec r{m_group.data(), m_group.data() + m_starts[1]};
    if (r.b->code != 0) {
        dropRecord(*r.b, owner.isNull() ? L"in the ENTITIES section" : L"in a block");
        return;
    }
    // Records that belong to another (a vertex without its polyline, an end without its start) are no entities.
    static const std::string_view followers[] = {"VERTEX", "ATTRIB", "SEQEND", "ENDBLK", "BLOCK", "ENDTAB",
                                                 "TABLE",  "CLASS",  "SECTION", "ENDSEC", "EOF"};
    const std::string_view type = r.type();
    if (!type.empty() && std::string_view("VASBETCE").find(type[0]) != std::string_view::npos &&
        std::find(std::begin(followers), std::end(followers), type) != std::end(followers)) {
        dropRecord(*r.b, L"without the record it belongs to");
        return;
    }
    if (isObjectType(type) || (!m_objectClasses.empty() && m_objectClasses.count(std::string(type)))) {
        // An object or table record has no place among entities: written there, it would come back as one.
        dropRecord(*r.b, L"(not an entity) among entities");
        return;
    }
    if (type == "INSERT" && trimBlanks(r.s(2)).empty()) {
        // Blocks are found by their names: an insert of no name inserts nothing.
        dropRecord(*r.b, L"without a block name");
        return;
    }
    if (type == "INSERT") {
        // A layout's block is no block to insert: readers take it for a block that holds itself.
        const std::wstring block = text(trimBlanks(r.s(2)));
        if (namesEqual(block, L"*Model_Space") ||
            (block.size() >= 12 && namesEqual(std::wstring_view(block).substr(0, 12), L"*Paper_Space"))) {
            dropRecord(*r.b, (L"of the layout block " + quoted(toUtf8(block))).c_str());
            return;
        }
    }
    for (const Tok& t : m_group)
        if ((t.flags & kBad) && !optionalProperty(t.code)) {
            debug(t.line, text(r.type()) + L" " + quoted(r.s(5)) + L" from line " + std::to_wstring(r.b->line) +
                              L" dropped: " + why(t));
            return;
        }
    for (const Tok& t : m_group)
        if (t.flags & kBad) debug(t.line, text(r.type()) + L" pair dropped: " + why(t));
    for (Tok& t : m_group)
        if (t.code == 8 && !(t.flags & kBad) && t.value.find_first_of("<>/\\\":;?*|=`") != std::string_view::npos &&
            !layerNameAllowed(text(t.value))) {
            // Readers refuse it as an entity's layer: the entity goes on layer 0.
            debug(t.line, text(r.type()) + L" on layer " + quoted(t.value) +
                              L", a name no layer can have, is put on layer 0");
            t.value = "0";
        }
    std::vector<Rec> children;
    for (std::size_t k = 1; k + 1 < m_starts.size(); ++k)
        children.push_back(Rec{m_group.data() + m_starts[k], m_group.data() + m_starts[k + 1]});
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
    if (!ent) {
        dropRecord(*r.b, L"(a type no DXF version has) in an R12 drawing");
        return;
    }
    common(*ent, r);
    // Where the entity is decides its space: the layouts' entities are written among all others,
    // placed by their flag.
    int setPaper = -1;
    if ((own == m_paperSpace || own == m_modelSpace) && ent->isPaperSpace() != (own == m_paperSpace)) {
        setPaper = own == m_paperSpace ? 1 : 0;
        ent->setPaperSpace(setPaper == 1);
    }
    Entity* e = ent.get();
    const ObjectId id = m_db->addObjectWithHandle(std::move(ent), own, r.h(5));
    static_cast<BlockTableRecord*>(m_db->objectAt(own))->appendEntityId(id);
    e->setLayer(layerOf(r.find(8) ? r.s(8) : std::string_view("0")));
    auto dr = std::make_shared<DxfRecord>();
    dr->tags = keptChunk(r, id, setPaper);
    bool names = r.hasNameRef();
    for (const Rec& c : children) {
        dr->more().children.push_back(c.chunk());
        names = names || c.hasNameRef();
    }
    if (!m_groupEnded) {
        // Readers take what follows a POLYLINE (or an INSERT with attributes) up to its SEQEND; without one,
        // the next entity would be taken for a vertex or an attribute.
        debug(r.b->line, text(type) + L" " + quoted(r.s(5)) + L" from line " + std::to_wstring(r.b->line) +
                             L" has no SEQEND; one is added");
        std::string seqEnd = "0\nSEQEND\n";
        if (m_passThrough) {
            // A handle of its own, taken from the seed so that nothing else gets it.
            const std::uint64_t h = m_db->handleSeed();
            m_db->raiseHandleSeed(h + 1);
            seqEnd += "5\n" + detail::formatHandle(h) + "\n330\n" + detail::formatHandle(e->handle()) + "\n100\nAcDbEntity\n";
        }
        seqEnd += "8\n" + std::string(r.find(8) ? r.s(8) : std::string_view("0")) + "\n";
        dr->more().children.push_back(detail::DxfChunk(seqEnd));
    }
    if (names) m_nameRefSerials.push_back(id.serial());
    setRecord(id, dr, names);
    if (BlockReference::cast(e)) m_pendingInserts.push_back({id, text(r.s(2))});
}

void Reader::common(Entity& ent, const Rec& r)
{
    Color c;
    if (const Tok* t = r.find(62)) {
        long long v = 256; // within 16 bits: read into its range
        readInteger(t->value, v);
        if (v < 0) v = -v;
        c.setColorIndex(static_cast<std::int16_t>(v > 256 ? 256 : v));
    }
    if (const Tok* t = r.find(420)) {
        long long rgb = 0;
        readInteger(t->value, rgb);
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
        std::vector<ge::Point3d> ctrl, fit, tangents(2);
        std::vector<double> knots, weights;
        for (const Tok* t = r.b + 1; t < r.e; ++t) {
            if (t->code == 40) knots.push_back(t->number);
            else if (t->code == 41) weights.push_back(t->number);
            else if (t->code >= 10 && t->code <= 13) {
                const int c = t->code;
                ge::Point3d p{t->number, 0, 0};
                if (t + 1 < r.e && t[1].code == c + 10) { p.y = t[1].number; ++t; }
                if (t + 1 < r.e && t[1].code == c + 20) { p.z = t[1].number; ++t; }
                if (c <= 11) (c == 10 ? ctrl : fit).push_back(p);
                else tangents[c - 12] = p; // start (12) and end (13) tangent
            }
        }
        const long long flags = r.i(70);
        // Data as read, even when inconsistent (the spline then answers isNull).
        auto s = std::make_unique<Spline>(static_cast<int>(r.i(71, 3)), ctrl, knots,
                                          weights.size() == ctrl.size() ? weights : std::vector<double>(),
                                          (flags & 2) != 0);
        s->setFitData(fit, tangents[0] - ge::Point3d::kOrigin, tangents[1] - ge::Point3d::kOrigin);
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
                ge::Point2d p{t->number, 0};
                if (t + 1 < r.e && t[1].code == 20) { p.y = t[1].number; ++t; }
                pl->addVertexAt(static_cast<unsigned>(++idx), p, 0.0, -1.0, -1.0);
            } else if (idx >= 0 && t->code == 42) {
                pl->setBulgeAt(static_cast<unsigned>(idx), t->number);
            } else if (idx >= 0 && (t->code == 40 || t->code == 41)) {
                double sw, ew;
                pl->getWidthsAt(static_cast<unsigned>(idx), sw, ew);
                const auto& v = pl->vertices()[static_cast<unsigned>(idx)];
                sw = v.startWidth;
                ew = v.endWidth;
                (t->code == 40 ? sw : ew) = t->number;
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
                ge::Point2d p{t->number, 0};
                if (t + 1 < r.e && t[1].code == 24) { p.y = t[1].number; ++t; }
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
    // A drawing saved record by record keeps a type of its own as it is. One saved from the database (R12)
    // has no form to give it: readers fail on such a record in a layout.
    if (!m_passThrough) return nullptr;
    return std::make_unique<OpaqueEntity>(L"AcDb" + text(type));
}

// The layout's block record (group 330 of its AcDbLayout part, which follows
// its AcDbPlotSettings part) is a block record of this drawing.
bool Reader::layoutHasItsBlock(const Rec& r) const
{
    // Readers take one 330 of that part, not always the first: each must name a block record.
    std::string_view previous, marker;
    bool found = false;
    for (const Tok* x = r.b + 1; x < r.e; ++x) {
        if (x->code >= 1000) break; // extended data: readers take what follows for it
        if (x->code == 100) {
            previous = marker;
            marker = trimBlanks(x->value);
        } else if (x->code == 330 && marker == "AcDbLayout" && previous == "AcDbPlotSettings" && !x->flags) {
            std::uint64_t h = 0;
            if (!detail::parseDxfHandle(x->value, h) || h == 0) return false;
            const ObjectId id = m_db->idFromHandle(h);
            if (id.isNull() || !BlockTableRecord::cast(m_db->objectAt(id))) return false;
            found = true;
        }
    }
    return found;
}

// A record with the parts of a layout (AcDbPlotSettings, then AcDbLayout) is
// a LAYOUT whatever its type says: the layout dictionary names it as one, and
// readers fail on a layout of another type.
void Reader::retypeLayout()
{
    if (m_group[0].value == "LAYOUT") return;
    std::string_view markers[2];
    int n = 0;
    for (const Tok& t : m_group)
        if (t.code == 100 && !(t.flags & kBad) && n < 2) markers[n++] = trimBlanks(t.value);
    if (n == 2 && markers[0] == "AcDbPlotSettings" && markers[1] == "AcDbLayout") {
        debug(m_group[0].line, L"record of type " + quoted(m_group[0].value) + L" read as a LAYOUT: it has a layout's parts");
        m_group[0].value = "LAYOUT";
    }
}

// A multiline style's elements follow their count (71), each from its offset
// (49): readers fail on a colour or linetype before any offset and refuse a
// style without elements. A lost or wrong count is restored from the offsets,
// and pairs of no element are dropped; a style without any offset cannot be
// repaired and is dropped. False: dropped.
bool Reader::repairMlineStyle()
{
    auto& g = m_group;
    std::size_t part = 0;
    for (std::size_t k = 1; k < g.size(); ++k)
        if (g[k].code == 100 && !(g[k].flags & kBad) && trimBlanks(g[k].value) == "AcDbMlineStyle") part = k;
    if (part == 0) return true;
    std::size_t end = part + 1;
    while (end < g.size() && ((g[end].flags & kBad) || (g[end].code < 1000 && g[end].code != 100))) ++end;
    std::size_t count = 0, first = 0;
    for (std::size_t k = part + 1; k < end; ++k) {
        if (g[k].flags & kBad) continue;
        if (g[k].code == 71 && !count && !first) count = k;
        else if (g[k].code == 49 && !first) first = k;
    }
    if (!first) {
        debug(g[0].line, L"MLINESTYLE " + quoted(Rec{g.data(), g.data() + g.size()}.s(5)) +
                             L" dropped: it has no line element (no offset, group code 49)");
        return false;
    }
    for (std::size_t k = count ? count + 1 : first; k < first; ++k)
        if (g[k].code == 62 || g[k].code == 6 || g[k].code == 420 || g[k].code == 430) g[k].flags |= kBad | kMisplaced;
    long long elements = 0;
    for (std::size_t k = first; k < end; ++k)
        if (g[k].code == 49 && !(g[k].flags & kBad)) ++elements;
    long long had = -1;
    if (count) readInteger(g[count].value, had);
    if (had == elements) return true;
    m_arena.push_back(std::to_string(elements));
    if (count) {
        debug(g[count].line, L"MLINESTYLE element count " + quoted(g[count].value) + L" set to the " +
                                 std::to_wstring(elements) + L" offsets it has");
        g[count].value = m_arena.back();
    } else {
        debug(g[first].line, L"MLINESTYLE element count (group code 71) restored: " + std::to_wstring(elements));
        Tok t;
        t.code = 71;
        t.value = m_arena.back();
        t.line = g[first].line;
        g.insert(g.begin() + static_cast<std::ptrdiff_t>(first), t);
        m_starts.back() = g.size();
    }
    return true;
}

// Its name and whether it is the model space's, for matching its dictionary
// entry once every record is read.
void Reader::noteLayout(const Rec& r, ObjectId id, const std::shared_ptr<DxfRecord>& dr)
{
    LayoutRecord lr{dr, {}, false, false};
    std::string_view marker;
    for (const Tok* x = r.b + 1; x < r.e; ++x) {
        if (x->flags & kBad) continue;
        if (x->code >= 1000) break;
        if (x->code == 100) marker = trimBlanks(x->value);
        else if (marker == "AcDbLayout" && x->code == 1 && !lr.named) {
            lr.name = text(x->value);
            lr.named = true;
        } else if (marker == "AcDbLayout" && x->code == 330) {
            std::uint64_t h = 0;
            detail::parseDxfHandle(x->value, h);
            const auto* btr = BlockTableRecord::cast(m_db->objectAt(m_db->idFromHandle(h)));
            lr.model = btr && namesEqual(btr->getName(), L"*Model_Space");
        }
    }
    m_layoutRecords.emplace(id.serial(), std::move(lr));
}

// A record of a drawing with subclass markers that has markers but has lost
// the first of its own (an entity's AcDbEntity, a multiline style's
// AcDbMlineStyle) gets it back after its head (handle, application groups,
// owner): readers find its parts by their markers. With alone, the marker is
// the record's only one.
void Reader::restoreMarker(std::size_t end, std::string_view marker, bool alone)
{
    if (!m_subclassMarkers) return;
    bool any = alone;
    for (std::size_t k = 1; k < end; ++k) {
        if (m_group[k].code != 100 || (m_group[k].flags & kBad)) continue;
        if (trimBlanks(m_group[k].value) == marker) return;
        any = true;
    }
    if (!any) return;
    std::size_t at = 1;
    bool inGroup = false;
    for (; at < end; ++at) {
        const Tok& t = m_group[at];
        if (t.code == 102 && !(t.flags & kBad)) inGroup = trimBlanks(t.value) != "}";
        else if (!inGroup && t.code != 5 && t.code != 105 && t.code != 330) break;
    }
    debug(m_group[0].line, text(m_group[0].value) + L" " + quoted(Rec{m_group.data(), m_group.data() + end}.s(5)) +
                               L": subclass marker " + fromUtf8(std::string(marker)) + L" restored");
    Tok t;
    t.code = 100;
    t.value = marker;
    t.line = m_group[at < end ? at : end - 1].line;
    m_group.insert(m_group.begin() + static_cast<std::ptrdiff_t>(at), t);
    for (std::size_t k = 1; k < m_starts.size(); ++k) ++m_starts[k];
}

// A block's begin (AcDbEntity, then AcDbBlockBegin from its name on) that
// has lost its second marker gets it back before its name.
void Reader::restoreBlockMarker()
{
    bool entity = false;
    for (std::size_t k = 1; k < m_group.size(); ++k) {
        const Tok& t = m_group[k];
        if (t.flags & kBad) continue;
        if (t.code == 100 && trimBlanks(t.value) == "AcDbEntity") entity = true;
        else if (t.code == 100) return;
        else if (entity && t.code == 2) {
            debug(m_group[0].line, L"BLOCK " + quoted(t.value) + L": subclass marker AcDbBlockBegin restored");
            Tok m;
            m.code = 100;
            m.value = "AcDbBlockBegin";
            m.line = t.line;
            m_group.insert(m_group.begin() + static_cast<std::ptrdiff_t>(k), m);
            for (std::size_t j = 1; j < m_starts.size(); ++j) ++m_starts[j];
            return;
        }
    }
}

void Reader::readObjects()
{
    while (readGroup()) {
        if (m_group[0].code != 0) {
            dropRecord(m_group[0], L"in the OBJECTS section");
            continue;
        }
        markMisplaced(m_group.data(), m_group.data() + m_group.size(), false);
        retypeLayout();
        if (m_group[0].value == "MLINESTYLE") restoreMarker(m_group.size(), "AcDbMlineStyle", true);
        if (m_group[0].value == "MLINESTYLE" && !repairMlineStyle()) continue;
        const Rec r{m_group.data(), m_group.data() + m_group.size()};
        if (r.type() == "DICTIONARY")
            for (std::size_t k = 1; k + 1 < m_group.size(); ++k) {
                // An entry naming handle 0 names nothing: readers refuse it. It goes with its key.
                Tok& key = m_group[k];
                Tok& value = m_group[k + 1];
                std::uint64_t h = 1;
                if (key.code == 3 && (value.code == 350 || value.code == 360) && !value.flags &&
                    detail::parseDxfHandle(value.value, h) && h == 0)
                    key.flags |= kBad, value.flags |= kBad;
            }
        for (const Tok& t : m_group)
            if (t.flags & kBad) debug(t.line, text(r.type()) + L" pair dropped: " + why(t));
        const std::string_view type = r.type();
        if (type == "LAYOUT" && !layoutHasItsBlock(r)) {
            // Readers open a layout through its block record: without one it cannot stand.
            debug(r.b->line, L"LAYOUT dropped: the block record it names is not in the drawing");
            continue;
        }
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
        dr->tags = keptChunk(r, id);
        if (r.hasNameRef()) m_nameRefSerials.push_back(id.serial());
        setRecord(id, dr, r.hasNameRef());
        if (type == "LAYOUT") noteLayout(r, id, dr);
        if (type == "DICTIONARY") {
            PendingDict pd{id, {}};
            std::wstring key;
            for (const Tok* x = r.b + 1; x < r.e; ++x) {
                if (x->flags & kBad) continue;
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
                if (x->code == 340 && !x->flags) {
                    std::uint64_t h = 0;
                    detail::parseDxfHandle(x->value, h);
                    pg.members.push_back(h);
                }
            m_pendingGroups.push_back(std::move(pg));
        }
    }
}

// Finds a layer by name without regard to case, or adds it. It is called from finish, after the
// file's own layers are all in m_layers, so nothing is added that the file defines later.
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

ObjectId Reader::layerOf(std::string_view raw)
{
    auto it = m_layersByText.find(std::string(raw));
    if (it != m_layersByText.end()) return it->second;
    const ObjectId id = layerByName(text(raw));
    m_layersByText.emplace(std::string(raw), id);
    return id;
}

bool namesHandle(const DxfTag& t)
{
    if (detail::dxfValueKind(t.code) != detail::DxfValueKind::Handle) return false;
    std::uint64_t h;
    return !detail::parseDxfHandle(t.value, h) && !trimBlanks(t.value).empty();
}

// Some writers put a record's name where its handle belongs (a dimension
// style's text style as "Standard"): the name becomes the named record's
// handle, or, when no record has that name, the pair is dropped.
void Reader::resolveNameRefs()
{
    std::unordered_map<std::string, std::unordered_map<std::wstring, std::uint64_t>> byTable;
    for (const auto& t : m_src->tables)
        for (const DxfTags& r : t.records) {
            std::string_view name;
            std::uint64_t h = 0;
            for (const DxfTag& x : r) {
                if (x.code == 2) name = x.value;
                else if (x.code == 5 || x.code == 105) detail::parseDxfHandle(x.value, h);
            }
            if (h) byTable[t.name].emplace(foldName(text(name)), h);
        }
    for (const auto& [name, id] : m_layers) byTable["LAYER"].emplace(name, m_db->objectAt(id)->handle());
    for (const auto& [name, id] : m_blocks) byTable["BLOCK_RECORD"].emplace(name, m_db->objectAt(id)->handle());
    // What a dimension style's references name; any other is looked up in every table.
    auto tableOf = [](std::string_view record, int code) -> const char* {
        if (record != "DIMSTYLE") return nullptr;
        if (code == 340) return "STYLE";
        if (code >= 341 && code <= 344) return "BLOCK_RECORD";
        if (code >= 345 && code <= 347) return "LTYPE";
        return nullptr;
    };
    auto fix = [&](DxfTags& tags) {
        const std::string record = tags.empty() ? std::string() : tags[0].value; // tags are moved from below
        DxfTags out;
        out.reserve(tags.size());
        for (DxfTag& x : tags) {
            if (!namesHandle(x)) {
                out.push_back(std::move(x));
                continue;
            }
            const std::wstring key = foldName(text(trimBlanks(x.value)));
            std::uint64_t found = 0;
            int matches = 0;
            if (const char* table = tableOf(record, x.code)) {
                auto& names = byTable[table];
                if (auto it = names.find(key); it != names.end()) found = it->second, matches = 1;
            } else {
                for (auto& [table, names] : byTable)
                    if (auto it = names.find(key); it != names.end()) found = it->second, ++matches;
            }
            const std::wstring what = text(record) + L" group code " + std::to_wstring(x.code) + L" names " +
                                      quoted(x.value) + L" where a handle belongs: ";
            if (matches == 1) {
                win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": " + what + L"the named record's handle " +
                                       fromUtf8(detail::formatHandle(found)) + L" is taken\n");
                x.value = detail::formatHandle(found);
                out.push_back(std::move(x));
            } else {
                win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": " + what + L"no single record has that name; dropped\n");
            }
        }
        tags.swap(out);
    };
    auto fixChunk = [&](detail::DxfChunk& c) {
        if (c.empty()) return;
        DxfTags tags = c.parse();
        if (std::none_of(tags.begin(), tags.end(), namesHandle)) return;
        fix(tags);
        c = detail::DxfChunk(joinTags(tags));
    };
    for (auto& t : m_src->tables)
        for (DxfTags& r : t.records)
            if (std::any_of(r.begin(), r.end(), namesHandle)) fix(r);
    for (std::uint64_t serial : m_nameRefSerials)
        if (auto it = m_records.find(serial); it != m_records.end() && it->second) {
            DxfRecord& r = *it->second;
            fixChunk(r.tags);
            if (r.parts) {
                for (auto& c : r.parts->children) fixChunk(c);
                fixChunk(r.parts->blockBegin);
                fixChunk(r.parts->blockEnd);
            }
        }
}

// Readers know a layout by its entry in the layout dictionary and check that
// the entry's key is the layout's name: a layout whose name differs, or that
// has none, is removed by them as an orphan while its entry still stands, and
// they then fail. The model space's layout is "Model"; another keeps its own
// name, else its key, else a new one; each layout's name is its own. An entry
// that names a record other than a layout is dropped.
void Reader::matchLayoutNames(std::vector<ObjectId>& rewritten)
{
    std::uint64_t layoutDict = 0;
    for (const auto& pd : m_pendingDicts)
        if (pd.dict == m_nod)
            for (const auto& [key, h] : pd.entries)
                if (namesEqual(key, L"ACAD_LAYOUT")) layoutDict = h;
    if (!layoutDict) return;
    for (auto& pd : m_pendingDicts) {
        if (m_db->objectAt(pd.dict)->handle() != layoutDict) continue;
        const std::string dictHandle = detail::formatHandle(layoutDict);
        std::unordered_set<std::wstring> taken;
        std::vector<std::pair<std::wstring, std::uint64_t>> kept;
        bool changed = false;
        for (auto& [key, h] : pd.entries) {
            const ObjectId id = m_db->idFromHandle(h);
            if (id.isNull()) {
                kept.emplace_back(key, h); // dropped with the dictionary's other dangling entries
                continue;
            }
            auto it = m_layoutRecords.find(id.serial());
            if (it == m_layoutRecords.end()) {
                win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": layout dictionary " + fromUtf8(dictHandle) +
                                       L": entry " + quoted(toUtf8(key)) + L" dropped: it names no LAYOUT\n");
                changed = true;
                continue;
            }
            LayoutRecord& lr = it->second;
            auto usable = [&](const std::wstring& n) {
                return !n.empty() && !namesEqual(n, L"Model") && !taken.count(foldName(n));
            };
            std::wstring name;
            if (lr.model) name = L"Model";
            else if (lr.named && usable(lr.name)) name = lr.name;
            else if (usable(key)) name = key;
            else
                for (int n = 1; name.empty(); ++n)
                    if (usable(L"Layout" + std::to_wstring(n))) name = L"Layout" + std::to_wstring(n);
            taken.insert(foldName(name));
            const std::string handle = detail::formatHandle(m_db->objectAt(id)->handle());
            if (name != key) {
                win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": layout dictionary " + fromUtf8(dictHandle) +
                                       L": entry " + quoted(toUtf8(key)) + L" renamed " + quoted(toUtf8(name)) +
                                       L", the name of its LAYOUT " + fromUtf8(handle) + L"\n");
                changed = true;
            }
            if (!lr.named || lr.name != name) {
                win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": LAYOUT " + fromUtf8(handle) +
                                       (lr.named ? L" " + quoted(toUtf8(lr.name)) : std::wstring(L" without a name")) +
                                       L" named " + quoted(toUtf8(name)) + L"\n");
                DxfTags tags = lr.record->tags.parse();
                std::string_view marker;
                bool done = false;
                std::size_t at = 0;
                for (std::size_t k = 1; k < tags.size() && !done; ++k) {
                    if (tags[k].code >= 1000) break;
                    if (tags[k].code == 100) {
                        marker = trimBlanks(tags[k].value);
                        if (marker == "AcDbLayout") at = k + 1;
                    } else if (marker == "AcDbLayout" && tags[k].code == 1) {
                        tags[k].value = detail::encodeDxfText(name, m_utf8, m_codepage);
                        done = true;
                    }
                }
                if (!done && at)
                    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at),
                                DxfTag{1, detail::encodeDxfText(name, m_utf8, m_codepage)});
                lr.record->tags = detail::DxfChunk(joinTags(tags));
            }
            kept.emplace_back(name, h);
        }
        pd.entries.swap(kept);
        if (changed) rewritten.push_back(pd.dict);
    }
}

void Reader::finish()
{
    resolveNameRefs();
    // Standard records that R12 files (or sparse writers) leave out.
    if (m_modelSpace.isNull()) m_modelSpace = ensureBlock(L"*Model_Space");
    if (m_paperSpace.isNull()) m_paperSpace = ensureBlock(L"*Paper_Space");
    m_records.clear();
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
    std::vector<ObjectId> rewrittenDicts;
    matchLayoutNames(rewrittenDicts);
    std::vector<ObjectId> danglingDicts;
    for (const auto& pd : m_pendingDicts) {
        auto* d = static_cast<Dictionary*>(m_db->objectAt(pd.dict));
        bool dangling = false;
        for (const auto& [key, h] : pd.entries) {
            const ObjectId entry = m_db->idFromHandle(h);
            d->appendEntry(key, entry);
            dangling = dangling || entry.isNull();
        }
        if (dangling) danglingDicts.push_back(pd.dict);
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
    m_src->version = m_version.empty() ? "AC1009" : m_version;
    // Everything read so far is as the file has it.
    // By serial (1 to the count), without a list of every id.
    for (std::size_t serial = 1, n = m_db->objectCount(); serial <= n; ++serial)
        if (DbObject* o = m_db->objectAt(ObjectId(m_db, serial)); o && o->dxfRecord()) o->setModified(false);
    // A dictionary entry naming no record of the drawing (it was dropped, or never was) is refused by
    // readers: such a dictionary is written from its entries that name one.
    for (ObjectId id : danglingDicts) {
        DbObject* d = m_db->objectAt(id);
        win::outputDebugString(L"DXF " + fromUtf8(m_name) + L": DICTIONARY " + fromUtf8(detail::formatHandle(d->handle())) +
                               L": entries naming no record of the drawing are dropped\n");
        d->setModified(true);
    }
    for (ObjectId id : rewrittenDicts) m_db->objectAt(id)->setModified(true);
    m_db->raiseHandleSeed(m_handseed);
    // CAD programs need the group dictionary in every R2000-or-later
    // drawing; R12 files have none, so it is added (as a change) here.
    m_db->groupDictionaryId();
}

} // namespace

detail::DxfTags detail::DxfChunk::parse() const
{
    const std::string_view text = this->text();
    DxfTags out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t a = text.find('\n', pos);
        if (a == std::string::npos) break;
        const std::size_t b = text.find('\n', a + 1);
        if (b == std::string::npos) break;
        long long code = 0;
        detail::parseDxfInt(text.substr(pos, a - pos), code);
        out.push_back(DxfTag{static_cast<int>(code), std::string(text.substr(a + 1, b - a - 1))});
        pos = b + 1;
    }
    return out;
}


bool loadDxf(const std::string& path, Database& db, std::string& error)
{
    FileText file;
    if (!file.read(path, error)) return false;
    // The reader checks the whole file before it builds anything, so a
    // refused file leaves db as it was.
    Reader reader(path, file.text(), &file);
    if (!reader.run(db)) {
        error = reader.error();
        return false;
    }
    return true;
}

// Starts from a database without default records, since finish adds the ones a file leaves out. On
// failure the new database is dropped and null is answered.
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
    auto db = std::make_unique<Database>(Database::EmptyTag{});
    if (!loadDxf(path, *db, error)) return nullptr;
    return db;
}

} // namespace host
