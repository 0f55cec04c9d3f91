// The Oracle back-end: log-in, statements with bound markers, the fetch of
// whole results into the row cache, large objects, transactions.
#include "db/oracle/oracledatabase.h"

#include <cstdlib>
#include <cstring>

#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// The process-wide environment and error handle.
OCIEnv* envhp = nullptr;
// Shared by the connections. It describes the latest failure, so the text has to be read before
// another library call replaces it.
OCIError* errhp = nullptr;

// Dereferences the table without a test, so the library must have loaded; connect and disconnect
// check that before they come here.
const oci::Api& lib() { return *oci::api(); }

// Cache column type of an Oracle data type code; 0 unknown.
int columnTypeOf(int dataType, int precision) {
    switch (dataType) {
    case 1:
    case 8:
    case 9:
    case 96: return kSqlString;
    case 2: return precision == 38 ? kSqlInt : kSqlReal;
    case 3:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 245:
    case 246: return kSqlInt;
    case 4:
    case 7:
    case 21:
    case 22: return kSqlReal;
    case 12: return kSqlDateTime;
    case 23: return kOracleRaw;
    case 112:
    case 115: return kOracleClob;
    case 113:
    case 114: return kSqlBlob;
    default: return kSqlUnknown;
    }
}

OCIDate toOciDate(const Tdatetime& t) {
    OCIDate d{};
    d.OCIDateYYYY = sb2(t.year);
    d.OCIDateMM = t.month;
    d.OCIDateDD = t.day;
    d.OCIDateTime.OCITimeHH = t.hour;
    d.OCIDateTime.OCITimeMI = t.minute;
    d.OCIDateTime.OCITimeSS = t.second;
    return d;
}

template <class T>
std::string bytesOf(const T& value) {
    // Copies the value's bytes in the machine's own layout, which is what the numeric binds pass
    // to the library.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

bool isMarkerKind(char c) {
    return c == 's' || c == 'i' || c == 'r' || c == 'd' || c == 'b' || c == 'l';
}

// One marker of a statement text: its kind and decoded value.
struct Marker {
    char kind;
    std::string value;
};

// The statement text with each marker outside literals replaced by ":pK",
// and the markers in order. A backslash outside a marker escapes the next
// byte, and an unescaped single quote opens or closes a literal, inside
// which markers are plain text.
std::string placeMarkers(const char* s, int n, std::vector<Marker>& markers) {
    // Example: a = ^i"5" and b = ^n becomes a = :p0 and b = :p1, with the markers {i, "5"} and {n,
    // ""}. The number in each name is the marker's index, which do_query_stuff relies on when it
    // binds.
    std::string out;
    out.reserve(size_t(n));
    bool escaped = false;
    bool literal = false;
    int i = 0;
    while (i < n) {
        const char c = s[i];
        // The backslash and the byte after it both go to the output unchanged; the flag just keeps
        // an escaped quote or caret from having its special meaning.
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '\'') {
            // A doubled quote inside a literal flips this twice, so the scan is still inside the
            // literal afterwards.
            literal = !literal;
        } else if (c == '^' && !literal && i + 1 < n &&
                   (s[i + 1] == 'n' || (isMarkerKind(s[i + 1]) && i + 2 < n && s[i + 2] == '"'))) {
            // A null marker is two bytes long and has no value. The other kinds were accepted only
            // with a double quote as third byte, so skipping that quote below cannot pass the end.
            Marker m{s[i + 1], std::string()};
            i += 2;
            if (m.kind != 'n') {
                ++i;  // the opening double quote
                while (i < n && s[i] != '"') {
                    // Within a value, a backslash followed by the digit 0 stands for a NUL byte
                    // and before another byte for that byte itself, so \" puts a double quote into
                    // the value without ending it.
                    if (s[i] == '\\' && i + 1 < n) {
                        ++i;
                        m.value += s[i] == '0' ? '\0' : s[i];
                    } else {
                        m.value += s[i];
                    }
                    ++i;
                }
                // A value without a closing quote runs to the end of the text, and there is then
                // nothing to skip.
                if (i < n) ++i;  // the closing double quote
            }
            out += ":p";
            out += std::to_string(markers.size());
            markers.push_back(std::move(m));
            // i already stands behind the marker, so the copy and the step at the end of the loop
            // must not run.
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

Tdatetime fromOciDate(const OCIDate& d) {
    Tdatetime t{};
    t.year = d.OCIDateYYYY;
    t.month = d.OCIDateMM;
    t.day = d.OCIDateDD;
    t.hour = d.OCIDateTime.OCITimeHH;
    t.minute = d.OCIDateTime.OCITimeMI;
    t.second = d.OCIDateTime.OCITimeSS;
    return t;
}

// ---- statement resources ----

OracleColumns::~OracleColumns() {
    // Locators exist just for large object columns; the other entries stay null and are skipped.
    for (OCILobLocator*& locator : locators) {
        if (locator != nullptr) lib().OCIDescriptorFree(locator, oci::kDtypeLob);
        locator = nullptr;
    }
}

OracleStatement::~OracleStatement() {
    // The handle is null when the allocation failed or was never tried, and then the library is
    // not called.
    if (stmt != nullptr) lib().OCIHandleFree(stmt, oci::kHtypeStmt);
}

// ---- set-up ----

bool TOracleSQLdatabase::OracleInit() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state != 0) return state > 0;
    // Recorded before the attempt, so that the early returns below leave the failure in place and
    // later calls answer false without trying again.
    state = -1;
    const oci::Api* a = oci::api();
    if (a == nullptr) return false;
    if (a->OCIInitialize(oci::kDefault, nullptr, nullptr, nullptr, nullptr) != oci::kSuccess ||
        a->OCIEnvInit(&envhp, oci::kDefault, 0, nullptr) != oci::kSuccess ||
        a->OCIHandleAlloc(envhp, reinterpret_cast<void**>(&errhp), oci::kHtypeError, 0, nullptr) !=
            oci::kSuccess)
        return false;
    state = 1;
    return true;
}

TOracleSQLdatabase::TOracleSQLdatabase(const char* name, Interpreter* I)
    : TDatabase(name), lastError_(""), interp_(I) {
    // The result is not needed here: connect asks again and gets the remembered answer.
    OracleInit();
}

TOracleSQLdatabase::~TOracleSQLdatabase() {
    // The rollback needs the session, so it comes before the disconnect. With auto-commit on,
    // exec_query has already committed its own work.
    if (!autoCommit_ && connected) rollback_transaction();
    disconnect();
    for (auto& slot : slots_) slot.reset();
}

int TOracleSQLdatabase::longLength() const {
    // The setting is looked up for each text or raw column being defined, so a script can change
    // it between two queries. A missing setting, or one that is not an integer, leaves the
    // default.
    Interpreter* I = interp_ != nullptr ? interp_ : Current_Interpreter;
    int length = kDefaultLongLength;
    ValueContext* context = valueContext(I);
    if (context != nullptr && context->objects != nullptr) {
        VunObjectValue* setting = context->objects->existObject("oracle.LongLength", true);
        Value* value = setting != nullptr ? setting->getValue(I) : nullptr;
        if (value != nullptr && value->type() == VTInteger)
            length = static_cast<IntValue*>(value)->value();
    }
    // The library returns lengths in 16 bits; the text buffer holds a NUL.
    return length < 1 ? 1 : length > 65534 ? 65534 : length;
}

// ---- errors ----

bool TOracleSQLdatabase::checkerr(sword status) {
    // True just for kError, the status for which the error handle holds a text. Other failures,
    // such as kNoData, give false and leave lastError_ alone, which is why callers set a text of
    // their own when this returns false.
    if (status != oci::kError) return false;
    OraText text[513] = {};
    sb4 code = 0;
    lib().OCIErrorGet(errhp, 1, nullptr, &code, text, 512, oci::kHtypeError);
    text[512] = '\0';
    lastError_ = VunString(reinterpret_cast<const char*>(text));
    return true;
}

// Unlike checkerr, this writes the text at once and leaves lastError_ unchanged; the large object
// reader uses it.
void TOracleSQLdatabase::report_error() {
    OraText text[513] = {};
    sb4 code = 0;
    lib().OCIErrorGet(errhp, 1, nullptr, &code, text, 512, oci::kHtypeError);
    text[512] = '\0';
    vun_wrer("ERROR CODE = %d. %.*s\n", int(code), 512, reinterpret_cast<const char*>(text));
}

void TOracleSQLdatabase::writeLastError() {
    const char* text = lastError_.cs() != nullptr ? lastError_.cs() : "";
    const size_t n = std::strlen(text);
    // Library messages often end with a newline and the texts set in this class often do not;
    // either way one line comes out.
    vun_wrer(n > 0 && text[n - 1] == '\n' ? "%s" : "%s\n", text);
}

// ---- connection ----

bool TOracleSQLdatabase::connect(const char* server, const char*, const char* user,
                                 const char* password) {
    if (!OracleInit()) return false;
    // Drops an earlier session of the same object, so that its handles are not overwritten and
    // lost below.
    disconnect();
    const oci::Api& a = lib();
    a.OCIHandleAlloc(envhp, reinterpret_cast<void**>(&server_), oci::kHtypeServer, 0, nullptr);
    a.OCIServerAttach(server_, errhp, reinterpret_cast<const OraText*>(server),
                      sb4(std::strlen(server)), oci::kDefault);
    a.OCIHandleAlloc(envhp, reinterpret_cast<void**>(&service_), oci::kHtypeSvcCtx, 0, nullptr);
    // The service context ties the parts together: it gets the server before the log-in, which
    // goes through it, and the session after the log-in has succeeded.
    a.OCIAttrSet(service_, oci::kHtypeSvcCtx, server_, 0, oci::kAttrServer, errhp);
    a.OCIHandleAlloc(envhp, reinterpret_cast<void**>(&session_), oci::kHtypeSession, 0, nullptr);
    a.OCIAttrSet(session_, oci::kHtypeSession, const_cast<char*>(user), ub4(std::strlen(user)),
                 oci::kAttrUsername, errhp);
    a.OCIAttrSet(session_, oci::kHtypeSession, const_cast<char*>(password),
                 ub4(std::strlen(password)), oci::kAttrPassword, errhp);
    const sword status =
        a.OCISessionBegin(service_, errhp, session_, oci::kCredRdbms, oci::kDefault);
    if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
        // A status other than kError has no text to read, hence the fixed message.
        if (!checkerr(status)) lastError_ = "cannot log in to the Oracle server";
        writeLastError();
        // `connected` is still 0 here, so this frees the handles without trying to end a session
        // that did not begin.
        disconnect();
        return false;
    }
    // Statements and transactions are given just the service context, so the session has to be
    // attached to it before they can run under this user.
    a.OCIAttrSet(service_, oci::kHtypeSvcCtx, session_, 0, oci::kAttrSession, errhp);
    connected = 1;
    return true;
}

void TOracleSQLdatabase::disconnect() {
    // Without the library no handle can exist, and lib() must not be used.
    if (oci::api() == nullptr) return;
    const oci::Api& a = lib();
    if (connected) {
        // The session ends before the server is detached, and both before their handles are freed.
        // A failure is reported but does not stop the release.
        if (a.OCISessionEnd(service_, errhp, session_, oci::kDefault) != oci::kSuccess)
            vun_wrou("FAILED: OCISessionEnd()\n");
        a.OCIServerDetach(server_, errhp, oci::kDefault);
    }
    // A log-in that failed leaves its handles too.
    if (session_ != nullptr) a.OCIHandleFree(session_, oci::kHtypeSession);
    if (server_ != nullptr) a.OCIHandleFree(server_, oci::kHtypeServer);
    if (service_ != nullptr) a.OCIHandleFree(service_, oci::kHtypeSvcCtx);
    // Null pointers and the cleared flag make a second call harmless, as when the destructor runs
    // after an explicit disconnect.
    session_ = nullptr;
    server_ = nullptr;
    service_ = nullptr;
    connected = 0;
}

// ---- statements ----

bool TOracleSQLdatabase::allocStatement(OracleStatement& statement) {
    // Statements need the service context of a live session, so this refusal covers exec_query,
    // open_query and open_cursor alike.
    if (!connected) {
        lastError_ = "not connected";
        return false;
    }
    if (lib().OCIHandleAlloc(envhp, reinterpret_cast<void**>(&statement.stmt), oci::kHtypeStmt, 0,
                             nullptr) != oci::kSuccess) {
        vun_wrou("FAILED: alloc statement handle\n");
        if (statement.stmt != nullptr) lib().OCIHandleFree(statement.stmt, oci::kHtypeStmt);
        // Cleared so that the destructor of the statement does not free the handle a second time.
        statement.stmt = nullptr;
        return false;
    }
    return true;
}

bool TOracleSQLdatabase::do_query_stuff(const VunString& text, OracleStatement& statement) {
    std::vector<Marker> markers;
    const std::string sql =
        placeMarkers(text.cs() != nullptr ? text.cs() : "", text.length(), markers);
    // Checked before the statement is prepared: 200 markers pass, 201 are refused.
    if (markers.size() > size_t(OracleBinds::kMax)) {
        lastError_ = "too many parameters (at most 200)\n";
        vun_wrer("too many parameters (at most 200)\n");
        return false;
    }
    const sword status =
        lib().OCIStmtPrepare(statement.stmt, errhp, reinterpret_cast<const OraText*>(sql.data()),
                             ub4(sql.size()), oci::kNativeSyntax, oci::kDefault);
    if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
        if (!checkerr(status)) lastError_ = "cannot prepare the statement";
        return false;
    }
    // The index k must match the number placeMarkers wrote into the text. The first bind that
    // fails ends the work, and bindValue has then set the error text.
    for (size_t k = 0; k < markers.size(); ++k)
        if (!bindValue(statement, int(k), markers[k].kind, markers[k].value)) return false;
    return true;
}

bool TOracleSQLdatabase::bindValue(OracleStatement& statement, int k, char kind,
                                   const std::string& value) {
    OracleBinds::Bind bind;
    ub2 type = oci::kTypeString;
    switch (kind) {
    // The text type is NUL-terminated, so the NUL is part of the bytes and is counted in the size
    // passed on: "ab" is bound with 3 bytes.
    case 's': bind.bytes = value + '\0'; break;
    case 'n':
        // A null is bound as an empty text whose indicator of -1 tells the library to ignore the
        // bytes.
        bind.bytes = std::string(1, '\0');
        bind.indicator = -1;
        break;
    case 'i':
        // The library tells a 32-bit from a 64-bit integer by the size alone: 4 bytes here, 8 for
        // kind 'l', both under the same type. A value without digits is bound as 0.
        bind.bytes = bytesOf(int32_t(std::strtol(value.c_str(), nullptr, 10)));
        type = oci::kTypeInt;
        break;
    case 'l':
        bind.bytes = bytesOf(int64_t(std::strtoll(value.c_str(), nullptr, 10)));
        type = oci::kTypeInt;
        break;
    case 'r':
        bind.bytes = bytesOf(std::strtod(value.c_str(), nullptr));
        type = oci::kTypeFloat;
        break;
    case 'd': {
        const OCIDate date = toOciDate(str_to_dt(value.c_str()));
        // The record has 7 bytes of content: 2 for the year and 1 each for month, day, hour,
        // minute and second. The structure itself may be padded to 8, so its size is not used.
        bind.bytes = std::string(reinterpret_cast<const char*>(&date), 7);
        type = oci::kTypeDate;
        break;
    }
    case 'b':
        // Raw bytes may contain NULs; their end is given by the size, so no terminator is added.
        bind.bytes = value;
        type = oci::kTypeRaw;
        break;
    default: return true;
    }
    // The library reads the value when the statement runs, not at the bind. The address passed
    // below is therefore that of the copy kept in the statement, since the local one is gone by
    // then.
    statement.binds.binds.push_back(std::move(bind));
    OracleBinds::Bind& kept = statement.binds.binds.back();
    // The name is given without the colon that stands before it in the text: "p0" binds :p0.
    std::string name(1, 'p');
    name += std::to_string(k);
    OCIBind* handle = nullptr;
    const sword status = lib().OCIBindByName(
        statement.stmt, &handle, errhp, reinterpret_cast<const OraText*>(name.c_str()),
        sb4(name.size()), kept.bytes.data(), sb4(kept.bytes.size()), type,
        kept.indicator != 0 ? &kept.indicator : nullptr, nullptr, nullptr, 0, nullptr,
        oci::kDefault);
    if (status == oci::kSuccess || status == oci::kSuccessWithInfo) return true;
    if (!checkerr(status)) lastError_ = "cannot bind a value";
    return false;
}

bool TOracleSQLdatabase::exec_query(const VunString& sql) {
    OracleStatement statement;
    if (!allocStatement(statement) || !do_query_stuff(sql, statement)) return false;
    const oci::Api& a = lib();
    // The count of 1 runs the statement once. The queries below pass 0, because their rows are
    // fetched separately after the columns have been defined.
    sword status =
        a.OCIStmtExecute(service_, statement.stmt, errhp, 1, 0, nullptr, nullptr, oci::kDefault);
    if (status != oci::kSuccess) {
        if (!checkerr(status)) lastError_ = "the statement did not run";
        return false;
    }
    // Without auto-commit the change stays pending until commit_transaction or
    // rollback_transaction, or until the destructor rolls it back.
    if (autoCommit_) {
        status = a.OCITransCommit(service_, errhp, oci::kDefault);
        if (status != oci::kSuccess) {
            if (!checkerr(status)) lastError_ = "the commit failed";
            return false;
        }
    }
    return true;
}

// ---- results ----

int TOracleSQLdatabase::takeSlot() {
    // Slot 0 is left out because 0 is the answer for failure. The lowest free slot is reused, with
    // its position set back to the first row.
    for (int i = 1; i < kSlots; ++i) {
        if (slots_[i] == nullptr) {
            slots_[i] = std::make_unique<TTableCash>();
            positions_[i] = 0;
            return i;
        }
    }
    return 0;
}

void TOracleSQLdatabase::releaseSlot(int slot) {
    if (slot > 0 && slot < kSlots) slots_[slot].reset();
}

TTableCash* TOracleSQLdatabase::cache(int slot) {
    // A number out of range and a free slot both give null, which the methods taking a slot number
    // test for.
    return slot > 0 && slot < kSlots ? slots_[slot].get() : nullptr;
}

bool TOracleSQLdatabase::defineColumn(OracleStatement& statement, TTableCash& cache, int column) {
    OracleColumns& c = statement.columns;
    const oci::Api& a = lib();
    void* target = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    ub2* lengths = nullptr;
    switch (cache.columnTypes[column]) {
    case kSqlString:
    case kOracleRaw: {
        const int length = longLength();
        const bool text = cache.columnTypes[column] == kSqlString;
        size = text ? length + 1 : length;  // room for the NUL of a text
        type = text ? oci::kTypeString : oci::kTypeRaw;
        // Text and raw values vary in length, so the library reports the length of each fetched
        // value here. The fixed-size types and the locators leave it null.
        lengths = &c.lengths[column];
        break;
    }
    // Width and type must agree with what cache_record copies out of the buffer: 4 bytes for an
    // integer, 8 for a real, a whole OCIDate for a date.
    case kSqlInt:
        size = 4;
        type = oci::kTypeInt;
        break;
    case kSqlDateTime:
        size = sizeof(OCIDate);
        type = oci::kTypeDate;
        break;
    case kSqlReal:
        size = 8;
        type = oci::kTypeFloat;
        break;
    case kSqlBlob:
    case kOracleClob: {
        if (a.OCIDescriptorAlloc(envhp, reinterpret_cast<void**>(&c.locators[column]),
                                 oci::kDtypeLob, 0, nullptr) != oci::kSuccess) {
            c.locators[column] = nullptr;
            lastError_ = "cannot allocate a LOB locator";
            return false;
        }
        // For a large object the fetch fills in a locator, not the data, so the target is the
        // locator variable itself and no buffer is made. cache_record reads the contents through
        // it.
        target = &c.locators[column];
        size = sb4(sizeof(OCILobLocator*));
        type = cache.columnTypes[column] == kSqlBlob ? oci::kTypeBlob : oci::kTypeClob;
        break;
    }
    default: return false;
    }
    if (target == nullptr) {
        c.buffers[column] = std::make_unique<char[]>(size_t(size));
        target = c.buffers[column].get();
    }
    c.bufferSize[column] = size;
    OCIDefine* define = nullptr;
    // The library keeps the addresses of buffer, indicator and length and writes to them at each
    // fetch, so these arrays must stay in place while rows are read. Its columns count from 1,
    // those of the cache from 0.
    const sword status =
        a.OCIDefineByPos(statement.stmt, &define, errhp, ub4(column + 1), target, size, type,
                         &c.indicators[column], lengths, nullptr, oci::kDefault);
    if (status == oci::kSuccess || status == oci::kSuccessWithInfo) return true;
    if (!checkerr(status)) lastError_ = "cannot define a column";
    return false;
}

bool TOracleSQLdatabase::prepare_cash(OracleStatement& statement, TTableCash& cache) {
    const oci::Api& a = lib();
    int column = 0;
    for (;;) {
        void* param = nullptr;
        // No column count is asked for: the first position without a description ends the loop, so
        // a statement that returns no columns ends with a count of 0.
        if (a.OCIParamGet(statement.stmt, oci::kHtypeStmt, errhp, &param, ub4(column + 1)) !=
            oci::kSuccess)
            break;
        // Tested after a description was found, so a result with exactly the maximum number of
        // columns is accepted and just one more is refused. The descriptor has to be freed on this
        // way out too.
        if (column == TTableCash::kMaxColumns) {
            a.OCIDescriptorFree(param, oci::kDtypeParam);
            lastError_ = "too many columns (at most 300)\n";
            vun_wrer("too many columns (at most 300)\n");
            return false;
        }
        ub2 dataType = 0;
        sb2 precision = 0;
        OraText* name = nullptr;
        ub4 nameLength = 0;
        checkerr(
            a.OCIAttrGet(param, oci::kDtypeParam, &dataType, nullptr, oci::kAttrDataType, errhp));
        checkerr(
            a.OCIAttrGet(param, oci::kDtypeParam, &precision, nullptr, oci::kAttrPrecision, errhp));
        checkerr(a.OCIAttrGet(param, oci::kDtypeParam, &name, &nameLength, oci::kAttrName, errhp));
        a.OCIDescriptorFree(param, oci::kDtypeParam);
        cache.columnNames[column] =
            name != nullptr ? VunString(reinterpret_cast<const char*>(name), int(nameLength))
                            : VunString("");
        cache.columnTypes[column] = columnTypeOf(dataType, precision);
        if (cache.columnTypes[column] == kSqlUnknown) {
            vun_wrer("unknown field '%s' type", cache.columnNames[column].cs());
            return false;
        }
        if (!defineColumn(statement, cache, column)) return false;
        statement.columns.count = ++column;
    }
    // Set once the columns are all defined. cache_record goes by this count, so it does not touch
    // a column without a buffer.
    cache.columnCount = column;
    cache.rowCount = 0;
    return true;
}

int TOracleSQLdatabase::receivedLength(OracleStatement& statement, const TTableCash& cache,
                                       int column) {
    OracleColumns& c = statement.columns;
    const bool text = cache.columnTypes[column] == kSqlString;
    // The extra byte of a text buffer belongs to the NUL: with oracle.LongLength at 10 a text
    // buffer has 11 bytes and a raw one 10, and both have room for 10.
    const int room = text ? c.bufferSize[column] - 1 : c.bufferSize[column];
    int length = c.lengths[column] < room ? c.lengths[column] : room;
    // A text ends at its NUL, whichever length the library reports.
    if (text) length = int(strnlen(c.buffers[column].get(), size_t(length)));
    // A positive indicator is the full length of a value that was cut, and -2 marks a cut value
    // whose length does not fit the indicator. The warning comes once per statement, not for each
    // row, and names the first column affected.
    if ((c.indicators[column] > 0 || c.indicators[column] == -2 || c.lengths[column] > room) &&
        !c.cutReported) {
        c.cutReported = true;
        warn("column '%s' cut to %d bytes (oracle.LongLength)\n", cache.columnNames[column].cs(),
             room);
    }
    return length;
}

bool TOracleSQLdatabase::cache_record(OracleStatement& statement, TTableCash& cache, int row) {
    OracleColumns& c = statement.columns;
    for (int column = 0; column < cache.columnCount; ++column) {
        TCashField* cell = cache.get_field(row, column);
        // The indicator must be looked at first: for a null the buffer may still hold the value of
        // an earlier row.
        if (c.indicators[column] == -1) {
            cell->isNull = 1;
            continue;
        }
        cell->isNull = 0;
        // Null for large object columns, which go to the default branch and use their locator
        // instead.
        const char* buffer = c.buffers[column].get();
        switch (cache.columnTypes[column]) {
        case kSqlString:
        case kOracleRaw:
            cache.storeText(cell, buffer, receivedLength(statement, cache, column));
            break;
        case kSqlInt: std::memcpy(&cell->intValue, buffer, 4); break;
        case kSqlReal: std::memcpy(&cell->realValue, buffer, 8); break;
        case kSqlDateTime: {
            OCIDate date;
            std::memcpy(&date, buffer, sizeof date);
            cell->date = fromOciDate(date);
            break;
        }
        // Just the two large object types arrive here, since prepare_cash refuses a result with a
        // column of unknown type.
        default: {
            std::string bytes;
            if (!stream_read_lob(c.locators[column], bytes)) return false;
            // One byte more for a closing NUL, which the stored length does not count. The
            // contents may hold NULs themselves, so readers go by the length.
            auto block = std::make_unique<char[]>(bytes.size() + 1);
            std::memcpy(block.get(), bytes.data(), bytes.size());
            block[bytes.size()] = '\0';
            // The cache takes over the block, so the cell's pointer is valid as long as the cache
            // keeps it.
            cell->bytes = cache.keepBlock(std::move(block));
            cell->length = int32_t(bytes.size());
            break;
        }
        }
    }
    return true;
}

bool TOracleSQLdatabase::stream_read_lob(OCILobLocator* locator, std::string& out) {
    out.clear();
    const oci::Api& a = lib();
    ub4 length = 0;
    sword status = a.OCILobGetLength(service_, errhp, locator, &length);
    if (status == oci::kError) {
        report_error();
        return false;
    }
    // An empty object is a success with empty contents and needs no read.
    if (length == 0) return true;
    char buffer[kLobPiece];
    // Pieces as the library reports them, never more than the buffer or
    // the rest of the length; a reader that needs more while bringing
    // nothing, or past the length, is refused.
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        // The full length is asked for on the first call. While the library answers kNeedData, the
        // later calls continue the same read and pass 0; the offset of 1 is the start of the
        // object.
        ub4 amount = out.empty() ? length : 0;
        status = a.OCILobRead(service_, errhp, locator, &amount, 1, buffer, kLobPiece, nullptr,
                              nullptr, 0, oci::kCharsetImplicit);
        // With a length of 2500 and pieces of 1000, the rest is 2500, 1500 and then 500: two
        // pieces arrive with kNeedData and are appended, and the last comes with kSuccess and ends
        // the loop.
        const size_t remaining = size_t(length) - out.size();
        size_t piece = amount < ub4(kLobPiece) ? size_t(amount) : size_t(kLobPiece);
        if (piece > remaining) piece = remaining;
        if (status == oci::kSuccess) {
            out.append(buffer, piece);
            return true;
        }
        if (status == oci::kNeedData && piece > 0 && piece < remaining) {
            out.append(buffer, piece);
            continue;
        }
        if (status == oci::kError) {
            report_error();
        } else {
            vun_wrer("Unexpected ERROR: OCILobRead() LOB.\n");
        }
        return false;
    }
}

int TOracleSQLdatabase::open_query(const VunString& sql, void*, bool) {
    // The slot is taken before the query runs, so each failure after this point has to release it.
    // A result of 0 means that no slot was free or that the query failed.
    const int slot = takeSlot();
    if (slot == 0) return 0;
    TTableCash& table = *slots_[slot];
    // Local to this call: the rows are copied into the cache, so the statement, its buffers and
    // its locators can go when the method returns.
    OracleStatement statement;
    const oci::Api& a = lib();
    bool ok = allocStatement(statement) && do_query_stuff(sql, statement);
    if (ok) {
        const sword status = a.OCIStmtExecute(service_, statement.stmt, errhp, 0, 0, nullptr,
                                              nullptr, oci::kDefault);
        if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
            if (!checkerr(status)) lastError_ = "the query did not run";
            writeLastError();
            ok = false;
        }
    }
    // The columns are described and defined after the execution, when the result is known, and
    // before the first fetch, which writes into their buffers.
    ok = ok && prepare_cash(statement, table);
    fetching_ = true;
    // Cleared for each query, so that a cancel meant for an earlier one does not stop this one.
    cancel_ = false;
    while (ok) {
        const sword status =
            a.OCIStmtFetch(statement.stmt, errhp, 1, oci::kFetchNext, oci::kDefault);
        // The normal end of the rows, so it is tested before the check that treats other statuses
        // as failures.
        if (status == oci::kNoData) break;
        if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
            if (!checkerr(status)) lastError_ = "the fetch failed";
            ok = false;
        } else if (cancel_) {
            // The flag is looked at after each fetch, so a cancel takes effect between rows; the
            // rows read so far are dropped with the slot.
            lastError_ = "the query was cancelled";
            ok = false;
        } else {
            ok = cache_record(statement, table, table.rowCount);
            // The count doubles as the index of the row being filled, so it grows only after the
            // row has been stored completely.
            if (ok) ++table.rowCount;
        }
    }
    fetching_ = false;
    if (!ok) {
        releaseSlot(slot);
        return 0;
    }
    positions_[slot] = 0;
    return slot;
}

// Opens a scrollable result without fetching a row. The statement belongs to the caller and must
// live as long as the cursor, because its column buffers receive the rows of later fetches; the
// slot holds the column descriptions and starts with no rows.
int TOracleSQLdatabase::open_cursor(const VunString& sql, OracleStatement& statement) {
    const int slot = takeSlot();
    if (slot == 0) return 0;
    bool ok = allocStatement(statement) && do_query_stuff(sql, statement);
    if (ok) {
        const sword status = lib().OCIStmtExecute(service_, statement.stmt, errhp, 0, 0, nullptr,
                                                  nullptr, oci::kStmtScrollableReadonly);
        if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
            if (!checkerr(status)) lastError_ = "the query did not run";
            writeLastError();
            ok = false;
        }
    }
    if (ok && prepare_cash(statement, *slots_[slot])) return slot;
    releaseSlot(slot);
    return 0;
}

sword TOracleSQLdatabase::fetch_into(OracleStatement& statement, ub2 orientation) {
    // Moves by one row and leaves the data in the statement's buffers, from which cache_record can
    // store it. The raw status is returned, so the caller has to tell kNoData from an error. The
    // offset of 0 has no effect for next, prior, first and last.
    return lib().OCIStmtFetch2(statement.stmt, errhp, 1, orientation, 0, oci::kDefault);
}

int TOracleSQLdatabase::currentPosition(OracleStatement& statement) {
    ub4 position = 0;
    checkerr(lib().OCIAttrGet(statement.stmt, oci::kHtypeStmt, &position, nullptr,
                              oci::kAttrCurrentPosition, errhp));
    // Stays 0 when the attribute cannot be read; checkerr has then put the reason into lastError_.
    return int(position);
}

void TOracleSQLdatabase::close_query(int slot) { releaseSlot(slot); }

bool TOracleSQLdatabase::fetch_query(int slot) {
    TTableCash* c = cache(slot);
    if (c == nullptr || positions_[slot] > c->rowCount + 1) return false;
    ++positions_[slot];
    return true;
}

bool TOracleSQLdatabase::get_at(int slot, int row) {
    TTableCash* c = cache(slot);
    if (c != nullptr && row <= c->rowCount) positions_[slot] = row;
    return true;
}

void TOracleSQLdatabase::first(int slot) {
    if (cache(slot) != nullptr) positions_[slot] = 0;
}

void TOracleSQLdatabase::last(int slot) {
    // For an empty result this is -1, which get_field treats as having no current row.
    if (TTableCash* c = cache(slot)) positions_[slot] = c->rowCount - 1;
}

bool TOracleSQLdatabase::eof(int slot) {
    TTableCash* c = cache(slot);
    return c == nullptr || positions_[slot] >= c->rowCount;
}

int TOracleSQLdatabase::records_count(int slot) {
    TTableCash* c = cache(slot);
    return c != nullptr ? c->rowCount : 0;
}

int TOracleSQLdatabase::fields_count(int slot) {
    TTableCash* c = cache(slot);
    return c != nullptr ? c->columnCount : 0;
}

int TOracleSQLdatabase::field_type(int slot, int column) {
    TTableCash* c = cache(slot);
    // A free slot or a column out of range gives 0, the code for an unknown type.
    return c != nullptr && column >= 0 && column < c->columnCount ? c->columnTypes[column] : 0;
}

VunString TOracleSQLdatabase::field_name(int slot, int column) {
    TTableCash* c = cache(slot);
    return c != nullptr && column >= 0 && column < c->columnCount ? c->columnNames[column]
                                                                  : VunString("");
}

TField* TOracleSQLdatabase::get_field(int slot, int column, TField* field) {
    TTableCash* c = cache(slot);
    // A field passed in comes back unchanged for an invalid slot or column; a caller that passed
    // null gets null.
    if (c == nullptr || column < 0 || column >= c->columnCount) return field;
    const int type = c->columnTypes[column];
    const int row = positions_[slot];
    // Off the rows, a field passed in keeps its old contents. Without one, a new null field is
    // made, so the caller still learns the name and type of the column.
    if (row < 0 || row >= c->rowCount) {
        if (field != nullptr) return field;
        field = new TField;
        field->name = c->columnNames[column];
        field->isNull = true;
        field->type = type;
        if (type == kSqlString || type == kSqlBlob) field->text = VunString("");
        return field;
    }
    const TCashField* cell = c->get_field(row, column);
    // A field passed in gets a new value but keeps its name and type, so it should be used again
    // for the same column only. A new one belongs to the caller.
    const bool fresh = field == nullptr;
    if (fresh) {
        field = new TField;
        field->name = c->columnNames[column];
        // Raw and character large object are codes internal to the cache; fields show them as
        // string and blob.
        field->type = type == kOracleRaw ? kSqlString : type == kOracleClob ? kSqlBlob : type;
    }
    field->isNull = cell->isNull != 0;
    // The value members of a reused field still hold the previous row here, so isNull has to be
    // tested before they are read.
    if (field->isNull) return field;
    switch (type) {
    case kSqlInt: field->intValue = cell->intValue; break;
    case kSqlDateTime: field->date = cell->date; break;
    case kSqlReal: field->realValue = cell->realValue; break;
    // Texts, raw bytes and large objects share this form, and the length is passed because the
    // bytes may contain NULs.
    default: field->text = VunString(cell->bytes, int(cell->length)); break;
    }
    return field;
}

// ---- transactions and cancel ----

bool TOracleSQLdatabase::start_transaction() {
    if (!connected) return false;
    // Just kError counts as a failure, here and in the two methods below; its text is kept in
    // lastError_ and written out as well.
    if (!checkerr(lib().OCITransStart(service_, errhp, 60, oci::kTransNew))) return true;
    writeLastError();
    return false;
}

bool TOracleSQLdatabase::commit_transaction() {
    if (!connected) return false;
    if (!checkerr(lib().OCITransCommit(service_, errhp, oci::kDefault))) return true;
    writeLastError();
    return false;
}

bool TOracleSQLdatabase::rollback_transaction() {
    if (!connected) return false;
    if (!checkerr(lib().OCITransRollback(service_, errhp, oci::kDefault))) return true;
    writeLastError();
    return false;
}

void TOracleSQLdatabase::doCancel() {
    // While open_query is fetching, a flag is enough: its loop sees it after the current row and
    // gives up the result. Outside that loop the library is asked to break off the call running on
    // this connection.
    if (fetching_) {
        cancel_ = true;
        return;
    }
    if (!connected) return;
    if (checkerr(lib().OCIBreak(service_, errhp))) writeLastError();
}

// ---- the connection list ----

bool make_OracleSQLconnection(Interpreter* I, const char* name, const char* server,
                              const char* user, const char* password) {
    // Takes the name away from an older connection, so that a search by this name finds the new
    // one.
    if (TDatabase* older = found_database(I, name)) older->rename("???");
    if (valueContext(I)->nDatabases >= ValueContext::kMaxDatabases) return false;
    auto* connection = new TOracleSQLdatabase(name, I);
    // Listed only once connected; a failed connection is not kept.
    if (!connection->connect(server, nullptr, user, password) ||
        !add_database_to_list(I, connection)) {
        // The destructor also ends the session when the log-in worked but the list did not accept
        // the connection.
        delete connection;
        return false;
    }
    return true;
}
