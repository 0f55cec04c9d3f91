// A stand-in for the Oracle client library, for the tests of the Oracle
// back-end: it exports the calls the back-end makes, answers them from a
// scenario file and logs every call.
//
// The scenario ($VUN_FAKEOCI_SCENARIO), one directive a line:
//   column NAME TYPE [PRECISION]   a result column (Oracle data type code)
//   row CELL<TAB>CELL...           a row; "\N" is NULL, "\R<count>:<c>" the
//                                  byte c repeated, "\t" "\n" "\\" escapes
//   fail CALL N|* STATUS           the Nth call of CALL (every call with *)
//                                  returns STATUS and does nothing else
//                                  (a release still releases)
//   error CODE TEXT                the error record OCIErrorGet gives
//   rlen N                         the length reported for text and raw cells
//   loblength N                    the length OCILobGetLength reports
//   repeat N                       the rows given N times over
// The log ($VUN_FAKEOCI_LOG, appended) has one line per call: its name and
// its arguments (texts and bound bytes escaped as \xHH outside printable
// ASCII). fakeoci_reload() reads the scenario again and resets the counts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/oracle/ociapi.h"

namespace {

// The name's buffer is handed out by pointer in OCIAttrGet, so it must stay in place until load()
// replaces the scenario.
struct Column {
    std::string name;
    int type = 1;
    int precision = 0;
};

// NULL is a flag of its own, so an empty text and a NULL stay distinct: an empty cell is delivered
// with indicator 0, a NULL with -1.
struct Cell {
    bool null = false;
    std::string bytes;
};

// A rule matches on the exact call name and on the call's running number, which starts at 1. A
// negative nth therefore matches no call.
struct Rule {
    std::string call;
    long nth = 0;  // 0: every call
    int status = 0;
};

// The defaults are what a run without a scenario file gets: no columns, no rows and no rules, so
// the first fetch reports no data.
struct Scenario {
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    std::vector<Rule> rules;
    int errorCode = 1;
    std::string errorText = "ORA-00001: fake failure\n";
    // Below 0 the number of bytes really copied is reported. From 0 up this value is reported
    // instead, while the copying itself does not change.
    long rlen = -1;
    long lobLength = -1;
    long repeat = 1;
};

// Keeps the caller's addresses, not copies. deliver() writes through them at each fetch, so the
// buffers must live as long as the statement is fetched from.
struct Define {
    void* value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2* indicator = nullptr;
    ub2* length = nullptr;
};

// One struct serves for environments, statements, parameters and LOB locators alike, so the OCI
// pointer types can be cast to it and drop() can delete any of them without looking at the type.
struct Handle {
    ub4 type = 0;
    // statements
    std::vector<Define> defines;
    long current = -1;  // the row fetched last, -1 before the first
    // parameters
    int column = 0;
    // LOB locators
    std::string content;
    size_t readPos = 0;
};

Scenario scenario;
std::map<std::string, long> callCounts;
// Raised by make() and lowered by drop(). load() leaves it alone, because handles made before a
// reload are still to be released.
long liveHandles = 0;
bool loaded = false;

// The "\R" form counts only at the start of a cell and then makes up the whole cell: "\R5:a" gives
// "aaaaa", since atol stops at the colon. Without a colon, or with nothing after it, the filler is
// 'x', so "\R3" gives "xxx". A negative count gives an empty text.
std::string unescape(const std::string& text) {
    if (text.rfind("\\R", 0) == 0) {
        const size_t colon = text.find(':');
        const long count = std::atol(text.c_str() + 2);
        const char c =
            colon != std::string::npos && colon + 1 < text.size() ? text[colon + 1] : 'x';
        return std::string(size_t(count > 0 ? count : 0), c);
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            // "\0" gives a NUL byte. Any other character stands for itself, which is how a doubled
            // backslash becomes a single one.
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Everything is reset before the file is looked for, so a reload with the variable unset ends in
// an empty scenario rather than in the old one. Existing handles keep their defines and position.
void load() {
    scenario = Scenario();
    callCounts.clear();
    loaded = true;
    const char* path = std::getenv("VUN_FAKEOCI_SCENARIO");
    if (path == nullptr) return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // A blank line leaves the word empty and an unknown directive matches no branch, so both
        // are passed over.
        words >> word;
        if (word == "column") {
            Column c;
            words >> c.name >> c.type >> c.precision;
            scenario.columns.push_back(c);
        } else if (word == "row") {
            std::vector<Cell> row;
            // The cells begin after "row" and one separator, at index 4. They are cut from the raw
            // line because reading them as words would split at blanks inside a cell. A bare "row"
            // still gives one empty cell that is not NULL.
            std::string rest = line.size() > 4 ? line.substr(4) : "";
            size_t from = 0;
            for (;;) {
                const size_t tab = rest.find('\t', from);
                // With "a", a tab and "b", the first round takes index 0 up to the tab at 1, the
                // second starts at 2 and runs to the end. A tab at the end of the line adds one
                // last empty cell.
                const std::string cell =
                    rest.substr(from, tab == std::string::npos ? tab : tab - from);
                // The NULL mark is compared before unescaping, which would turn "\N" into a plain
                // "N".
                row.push_back(cell == "\\N" ? Cell{true, ""} : Cell{false, unescape(cell)});
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            scenario.rows.push_back(row);
        } else if (word == "fail") {
            Rule r;
            std::string nth;
            words >> r.call >> nth >> r.status;
            // Only "*" means every call; a number that reads as 0 means none.
            r.nth = nth == "*" ? 0 : std::atol(nth.c_str());
            if (nth != "*" && r.nth <= 0) r.nth = -1;
            scenario.rules.push_back(r);
        } else if (word == "error") {
            words >> scenario.errorCode;
            std::getline(words, scenario.errorText);
            // getline leaves the blank between the code and the text in place. Only that one is
            // removed, so further leading blanks belong to the text.
            if (!scenario.errorText.empty() && scenario.errorText[0] == ' ')
                scenario.errorText.erase(0, 1);
        } else if (word == "rlen") {
            words >> scenario.rlen;
        } else if (word == "loblength") {
            words >> scenario.lobLength;
        } else if (word == "repeat") {
            words >> scenario.repeat;
        }
    }
}

// The backslash is escaped too (as \x5C), so a backslash in the log always starts an escape and
// the bytes can be told back exactly. With n = 0 the pointer is not read.
std::string shown(const void* bytes, size_t n) {
    std::string out;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 32 && p[i] < 127 && p[i] != '\\') {
            out += char(p[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            out += hex;
        }
    }
    return out;
}

// The file is opened and closed for each line, so a line is written out by the time the call
// returns and a test can read the log while the library is still loaded. A log that cannot be
// opened is passed over silently.
void log(const std::string& line) {
    const char* path = std::getenv("VUN_FAKEOCI_LOG");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Counts the call, logs it and tells whether a rule replaces its answer.
bool injected(const char* call, const std::string& arguments, sword& status) {
    // Loading has to come before the counting, since load() clears the counts and would lose this
    // first call.
    if (!loaded) load();
    // Calls answered by a rule are counted as well: with "fail X 2 -1" the third call of X
    // succeeds again.
    const long nth = ++callCounts[call];
    log(arguments.empty() ? std::string(call) : std::string(call) + " " + arguments);
    // The first matching rule in file order wins, so a rule for one call must stand before a "*"
    // rule of the same name to have an effect. When none matches, status is left unset and the
    // caller must not read it unless it gave it a value itself.
    for (const Rule& r : scenario.rules) {
        if (r.call == call && (r.nth == 0 || r.nth == nth)) {
            status = r.status;
            return true;
        }
    }
    return false;
}

std::string num(long n) { return std::to_string(n); }

// The handle belongs to the caller until it comes back through OCIHandleFree or OCIDescriptorFree.
Handle* make(ub4 type) {
    ++liveHandles;
    auto* h = new Handle;
    h->type = type;
    return h;
}

void drop(void* handle) {
    if (handle == nullptr) return;
    --liveHandles;
    delete static_cast<Handle*>(handle);
}

// Puts row `index` of the scenario into the statement's defines.
sword deliver(Handle* stmt, long index) {
    // The index must lie within the rows as given, without the repeats; fetch() reduces it first.
    const std::vector<Cell>& row = scenario.rows[size_t(index)];
    sword status = oci::kSuccess;
    for (size_t k = 0; k < stmt->defines.size(); ++k) {
        Define& d = stmt->defines[k];
        // Positions that were skipped when defining hold an empty Define, and there is nowhere to
        // write for them.
        if (d.value == nullptr) continue;
        // A row with fewer cells than defines reads as NULL in the rest, and surplus cells are
        // ignored.
        const Cell cell = k < row.size() ? row[k] : Cell{true, ""};
        if (d.indicator != nullptr) *d.indicator = cell.null ? -1 : 0;
        // For a NULL only the indicator is written; the buffer and the length keep what they held.
        if (cell.null) continue;
        const std::string& b = cell.bytes;
        switch (d.type) {
        case oci::kTypeString:
        case oci::kTypeRaw: {
            // A string gives up one byte of its buffer to the closing NUL: with size 5, "abcdef"
            // arrives as "abcd" and the NUL, while a raw cell of the same size gets five bytes.
            const size_t room = d.type == oci::kTypeString ? size_t(d.size) - 1 : size_t(d.size);
            const size_t n = b.size() < room ? b.size() : room;
            std::memcpy(d.value, b.data(), n);
            if (d.type == oci::kTypeString) static_cast<char*>(d.value)[n] = '\0';
            if (d.length != nullptr) *d.length = ub2(scenario.rlen >= 0 ? scenario.rlen : long(n));
            // A cut value follows the OCI convention: the indicator holds the full length, 6 for
            // "abcdef", or -2 when that does not fit in an sb2, as with 40000 bytes. The status
            // then holds for the whole row, even if later columns fit.
            if (n < b.size()) {
                if (d.indicator != nullptr)
                    *d.indicator = sb2(b.size() > 32767 ? -2 : long(b.size()));
                status = oci::kSuccessWithInfo;
            }
            break;
        }
        case oci::kTypeInt: {
            // The size of the define picks the width: 8 writes a 64-bit integer, any other size
            // four bytes.
            if (d.size == 8) {
                const int64_t v = std::atoll(b.c_str());
                std::memcpy(d.value, &v, 8);
            } else {
                const int32_t v = std::atoi(b.c_str());
                std::memcpy(d.value, &v, 4);
            }
            break;
        }
        case oci::kTypeFloat: {
            const double v = std::atof(b.c_str());
            std::memcpy(d.value, &v, 8);
            break;
        }
        case oci::kTypeDate: {
            OCIDate date{};
            // Parts missing from the text stay 0, so "2007-01-05" gives midnight.
            int y = 0, mo = 0, da = 0, h = 0, mi = 0, s = 0;
            std::sscanf(b.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &da, &h, &mi, &s);
            date.OCIDateYYYY = sb2(y);
            date.OCIDateMM = ub1(mo);
            date.OCIDateDD = ub1(da);
            date.OCIDateTime = OCITime{ub1(h), ub1(mi), ub1(s)};
            std::memcpy(d.value, &date, sizeof date);
            break;
        }
        case oci::kTypeBlob:
        case oci::kTypeClob: {
            // The buffer holds a pointer to a locator, not the data, and it is followed at fetch
            // time. The locator must therefore be allocated before the fetch. Each fetch replaces
            // its content and starts the reading over.
            Handle* locator = *static_cast<Handle**>(d.value);
            if (locator != nullptr) {
                locator->content = b;
                locator->readPos = 0;
            }
            break;
        }
        default: break;
        }
    }
    return status;
}

// Positions run over the repeated rows and are mapped back by the remainder: 3 rows with repeat 2
// give n = 6, and position 4 delivers row 1. Without rows n is 0, so the range check returns
// before the division by zero could happen.
sword fetch(Handle* stmt, ub2 orientation) {
    const long given = long(scenario.rows.size());
    const long n = given * (scenario.repeat > 0 ? scenario.repeat : 0);
    long next = stmt->current;
    switch (orientation) {
    case oci::kFetchNext: next = stmt->current + 1; break;
    case oci::kFetchPrior: next = stmt->current - 1; break;
    case oci::kFetchFirst: next = 0; break;
    // With no rows this gives -1, which the range check turns into no data.
    case oci::kFetchLast: next = n - 1; break;
    default: return oci::kError;
    }
    // A fetch that finds no row leaves the position where it was.
    if (next < 0 || next >= n) return oci::kNoData;
    stmt->current = next;
    return deliver(stmt, next % given);
}

}  // namespace

extern "C" {

// The attribute keeps the symbol exported even when the library is built with hidden visibility.
__attribute__((visibility("default"))) void fakeoci_reload() { load(); }
// Parameters made by OCIParamGet count too, so the number returns to its starting value only when
// those have been freed as well.
__attribute__((visibility("default"))) long fakeoci_live_handles() { return liveHandles; }

sword OCIInitialize(ub4 mode, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t),
                    void (*)(void*, void*)) {
    sword s;
    if (injected("OCIInitialize", "mode=" + num(mode), s)) return s;
    return oci::kSuccess;
}

sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t, void**) {
    sword s;
    // When a rule answers, nothing is allocated and the caller's pointer is left as it was.
    if (injected("OCIEnvInit", "mode=" + num(mode), s)) return s;
    *envp = reinterpret_cast<OCIEnv*>(make(oci::kHtypeEnv));
    return oci::kSuccess;
}

sword OCIHandleAlloc(const void*, void** hndlpp, ub4 type, size_t, void**) {
    sword s;
    if (injected("OCIHandleAlloc", "type=" + num(type), s)) return s;
    *hndlpp = make(type);
    return oci::kSuccess;
}

sword OCIHandleFree(void* hndlp, ub4 type) {
    // A refused release still releases: the handle is gone either way.
    sword s = oci::kSuccess;
    // The result is not needed here: s starts as success, and a rule changes only the status that
    // is reported.
    injected("OCIHandleFree", "type=" + num(type), s);
    drop(hndlp);
    return s;
}

sword OCIDescriptorAlloc(const void*, void** descpp, ub4 type, size_t, void**) {
    sword s;
    if (injected("OCIDescriptorAlloc", "type=" + num(type), s)) return s;
    *descpp = make(type);
    return oci::kSuccess;
}

sword OCIDescriptorFree(void* descp, ub4 type) {
    sword s = oci::kSuccess;
    injected("OCIDescriptorFree", "type=" + num(type), s);
    drop(descp);
    return s;
}

sword OCIServerAttach(OCIServer*, OCIError*, const OraText* dblink, sb4 len, ub4 mode) {
    sword s;
    if (injected("OCIServerAttach", "server=" + shown(dblink, size_t(len)) + " mode=" + num(mode),
                 s))
        return s;
    return oci::kSuccess;
}

sword OCIServerDetach(OCIServer*, OCIError*, ub4) {
    sword s;
    if (injected("OCIServerDetach", "", s)) return s;
    return oci::kSuccess;
}

sword OCIAttrSet(void*, ub4 htype, void* attributep, ub4 size, ub4 attr, OCIError*) {
    std::string value = "handle";
    // Only these two attributes are read as text. For the others the log says "handle" and the
    // pointer is not followed.
    if (attr == oci::kAttrUsername || attr == oci::kAttrPassword) value = shown(attributep, size);
    sword s;
    if (injected("OCIAttrSet", "htype=" + num(htype) + " attr=" + num(attr) + " value=" + value, s))
        return s;
    return oci::kSuccess;
}

sword OCIAttrGet(const void* target, ub4 htype, void* attributep, ub4* sizep, ub4 attr, OCIError*) {
    sword s;
    if (injected("OCIAttrGet", "htype=" + num(htype) + " attr=" + num(attr), s)) return s;
    const auto* h = static_cast<const Handle*>(target);
    // The position counts from 1: current is -1 before the first fetch and gives 0, and row 0
    // gives 1. This must come before the column check, because a statement can be asked for it
    // when the scenario has no columns.
    if (attr == oci::kAttrCurrentPosition) {
        *static_cast<ub4*>(attributep) = ub4(h->current + 1);
        return oci::kSuccess;
    }
    // OCIParamGet checked the position already, but a reload since then may have left fewer
    // columns.
    if (size_t(h->column) >= scenario.columns.size()) return oci::kError;
    const Column& c = scenario.columns[size_t(h->column)];
    switch (attr) {
    case oci::kAttrDataType: *static_cast<ub2*>(attributep) = ub2(c.type); break;
    case oci::kAttrPrecision: *static_cast<sb2*>(attributep) = sb2(c.precision); break;
    case oci::kAttrName:
        *static_cast<const OraText**>(attributep) =
            reinterpret_cast<const OraText*>(c.name.c_str());
        if (sizep != nullptr) *sizep = ub4(c.name.size());
        break;
    default: return oci::kError;
    }
    return oci::kSuccess;
}

sword OCISessionBegin(OCISvcCtx*, OCIError*, OCISession*, ub4 credt, ub4 mode) {
    sword s;
    if (injected("OCISessionBegin", "cred=" + num(credt) + " mode=" + num(mode), s)) return s;
    return oci::kSuccess;
}

sword OCISessionEnd(OCISvcCtx*, OCIError*, OCISession*, ub4) {
    sword s;
    if (injected("OCISessionEnd", "", s)) return s;
    return oci::kSuccess;
}

sword OCIStmtPrepare(OCIStmt*, OCIError*, const OraText* stmt, ub4 len, ub4 language, ub4 mode) {
    sword s;
    if (injected("OCIStmtPrepare",
                 "language=" + num(language) + " mode=" + num(mode) + " text=" + shown(stmt, len),
                 s))
        return s;
    return oci::kSuccess;
}

sword OCIBindByName(OCIStmt*, OCIBind** bindp, OCIError*, const OraText* name, sb4 nameLen,
                    void* valuep, sb4 size, ub2 dty, void* indp, ub2*, ub2*, ub4, ub4*, ub4) {
    // The indicator and the value are read now, at the bind, and not at the execute, so a buffer
    // changed in between does not show in the log. The value must be readable for its full size
    // even when the indicator says NULL.
    const sb2 indicator = indp != nullptr ? *static_cast<sb2*>(indp) : 0;
    sword s;
    if (injected("OCIBindByName",
                 "name=" + shown(name, size_t(nameLen)) + " type=" + num(dty) + " size=" +
                     num(size) + " ind=" + num(indicator) + " bytes=" + shown(valuep, size_t(size)),
                 s))
        return s;
    *bindp = nullptr;
    return oci::kSuccess;
}

sword OCIStmtExecute(OCISvcCtx*, OCIStmt* stmtp, OCIError*, ub4 iters, ub4, const OCISnapshot*,
                     OCISnapshot*, ub4 mode) {
    sword s;
    if (injected("OCIStmtExecute", "iters=" + num(iters) + " mode=" + num(mode), s)) return s;
    // A new execution starts before the first row again. The defines stay, so a statement can be
    // run again without defining anew.
    reinterpret_cast<Handle*>(stmtp)->current = -1;
    return oci::kSuccess;
}

// Positions count from 1, and one past the last column gives an error. Each success makes a new
// handle that the caller has to free.
sword OCIParamGet(const void* hndlp, ub4 htype, OCIError*, void** parmdpp, ub4 pos) {
    sword s;
    if (injected("OCIParamGet", "htype=" + num(htype) + " pos=" + num(pos), s)) return s;
    (void)hndlp;
    if (pos < 1 || pos > scenario.columns.size()) return oci::kError;
    Handle* param = make(oci::kDtypeParam);
    param->column = int(pos) - 1;
    *parmdpp = param;
    return oci::kSuccess;
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError*, ub4 position, void* valuep,
                     sb4 size, ub2 dty, void* indp, ub2* rlenp, ub2*, ub4) {
    sword s;
    if (injected("OCIDefineByPos",
                 "pos=" + num(position) + " type=" + num(dty) + " size=" + num(size), s))
        return s;
    auto* stmt = reinterpret_cast<Handle*>(stmtp);
    if (position < 1) return oci::kError;
    // Columns may be defined in any order: defining 3 first leaves 1 and 2 as empty entries, which
    // deliver() skips until they are set. Defining a position again replaces its entry.
    if (stmt->defines.size() < position) stmt->defines.resize(position);
    stmt->defines[position - 1] = Define{valuep, size, dty, static_cast<sb2*>(indp), rlenp};
    *defnp = nullptr;
    return oci::kSuccess;
}

sword OCIStmtFetch(OCIStmt* stmtp, OCIError*, ub4 nrows, ub2 orientation, ub4) {
    sword s;
    if (injected("OCIStmtFetch", "rows=" + num(nrows) + " orientation=" + num(orientation), s))
        return s;
    // The row count is only logged; a successful call delivers a single row.
    return fetch(reinterpret_cast<Handle*>(stmtp), orientation);
}

sword OCIStmtFetch2(OCIStmt* stmtp, OCIError*, ub4 nrows, ub2 orientation, sb4 offset, ub4) {
    sword s;
    if (injected(
            "OCIStmtFetch2",
            "rows=" + num(nrows) + " orientation=" + num(orientation) + " offset=" + num(offset),
            s))
        return s;
    // The offset is only logged as well, so an absolute or relative orientation ends as an error
    // in fetch().
    return fetch(reinterpret_cast<Handle*>(stmtp), orientation);
}

// The record number is only logged and each unruled call gives the same record, so a caller that
// asks for records until the status changes needs a rule to stop it.
sword OCIErrorGet(void*, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4) {
    sword s;
    if (injected("OCIErrorGet", "record=" + num(recordno) + " size=" + num(bufsiz), s)) return s;
    if (errcodep != nullptr) *errcodep = scenario.errorCode;
    if (bufp != nullptr && bufsiz > 0) {
        // One byte is kept for the NUL: a buffer of 10 takes at most 9 bytes of text. The test for
        // bufsiz > 0 keeps the subtraction from wrapping round.
        const size_t n =
            scenario.errorText.size() < bufsiz - 1 ? scenario.errorText.size() : size_t(bufsiz - 1);
        std::memcpy(bufp, scenario.errorText.data(), n);
        bufp[n] = '\0';
    }
    return oci::kSuccess;
}

sword OCILobGetLength(OCISvcCtx*, OCIError*, OCILobLocator* locp, ub4* lenp) {
    sword s;
    if (injected("OCILobGetLength", "", s)) return s;
    const auto* lob = reinterpret_cast<Handle*>(locp);
    *lenp = ub4(scenario.lobLength >= 0 ? scenario.lobLength : long(lob->content.size()));
    return oci::kSuccess;
}

// Hands out the content in pieces as large as the buffer. Ten bytes with a buffer of 4 come as 4
// and 4 with kNeedData, then 2 with success. The amount and the offset asked for are only logged.
sword OCILobRead(OCISvcCtx*, OCIError*, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp,
                 ub4 bufl, void*, OCICallbackLobRead, ub2, ub1 csfrm) {
    auto* lob = reinterpret_cast<Handle*>(locp);
    // The piece is worked out before the rules are consulted because the log line names it. An
    // injected failure leaves readPos alone, so the next call offers the same piece.
    const size_t remaining = lob->content.size() - lob->readPos;
    const size_t piece = remaining < bufl ? remaining : bufl;
    sword s;
    if (injected("OCILobRead",
                 "amount=" + num(*amtp) + " offset=" + num(offset) + " buffer=" + num(bufl) +
                     " form=" + num(csfrm) + " piece=" + num(long(piece)),
                 s))
        return s;
    std::memcpy(bufp, lob->content.data() + lob->readPos, piece);
    lob->readPos += piece;
    *amtp = ub4(piece);
    // A last piece that fills the buffer exactly already returns success; no empty piece follows.
    if (lob->readPos < lob->content.size()) return oci::kNeedData;
    // Rewinding lets the same locator be read again without another fetch.
    lob->readPos = 0;
    return oci::kSuccess;
}

// No transaction state is kept: start, commit and rollback can come in any order, and only the log
// shows what was asked for.
sword OCITransStart(OCISvcCtx*, OCIError*, uword timeout, ub4 flags) {
    sword s;
    if (injected("OCITransStart", "timeout=" + num(timeout) + " flags=" + num(flags), s)) return s;
    return oci::kSuccess;
}

sword OCITransCommit(OCISvcCtx*, OCIError*, ub4 flags) {
    sword s;
    if (injected("OCITransCommit", "flags=" + num(flags), s)) return s;
    return oci::kSuccess;
}

sword OCITransRollback(OCISvcCtx*, OCIError*, ub4 flags) {
    sword s;
    if (injected("OCITransRollback", "flags=" + num(flags), s)) return s;
    return oci::kSuccess;
}

sword OCIBreak(void*, OCIError*) {
    sword s;
    if (injected("OCIBreak", "", s)) return s;
    return oci::kSuccess;
}

}  // extern "C"
