// Datasets, queries, fields and parameters over a TDatabase.
#include "db/dataset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/memmanager.h"

namespace {

// Fields and queries are made for every query and column: they come from
// block pools, 400 blocks a chunk.
MemoryManager& fieldPool() {
    // A function-local static is built on first use, so a field made during static initialization
    // already finds its pool.
    static MemoryManager pool(400, sizeof(TField));
    return pool;
}

MemoryManager& queryPool() {
    static MemoryManager pool(400, sizeof(TQuery));
    return pool;
}

// floor(x + 0.5) as a 32-bit integer, saturating instead of overflowing.
int roundedReal(double x) {
    // Halves round upwards: 2.5 gives 3, while -2.5 gives -2.
    double r = std::floor(x + 0.5);
    // Only a NaN differs from itself; it becomes 0.
    if (!(r == r)) return 0;
    // The limits are tested before the cast, since converting an out-of-range double to int is
    // undefined.
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

// The leading decimal integer of `text` ("42abc" gives 42), as strtoll reads it.
long long leadingInteger(const VunString& text) {
    return text.cs() != nullptr ? strtoll(text.cs(), nullptr, 10) : 0;
}

}  // namespace

// ---- TField ----

void* TField::operator new(std::size_t) {
    // The requested size is ignored. Blocks hold exactly sizeof(TField) bytes, so a larger derived
    // class would need its own allocation.
    void* p = fieldPool().getmem();
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void TField::operator delete(void* p) { fieldPool().freemem(p); }

int TField::asInteger() const {
    if (isNull) return 0;
    switch (type) {
    case kSqlString:
    // Narrowing keeps the low 32 bits, so "4294967297" gives 1, whereas reals saturate in
    // roundedReal.
    case kSqlBlob: return static_cast<int>(leadingInteger(text));
    case kSqlInt: return intValue;
    case kSqlInt64: return static_cast<int>(longValue);
    case kSqlReal: return roundedReal(realValue);
    // Date-times and unknown types have no integer form and give 0.
    default: return 0;
    }
}

int64_t TField::asInt64() const {
    if (isNull) return 0;
    switch (type) {
    case kSqlString:
    case kSqlBlob: return leadingInteger(text);
    case kSqlInt: return intValue;
    case kSqlInt64: return longValue;
    case kSqlReal: return roundedReal(realValue);
    default: return 0;
    }
}

double TField::asReal() const {
    if (isNull) return 0;
    switch (type) {
    case kSqlString:
    case kSqlBlob: return text.cs() != nullptr ? strtod(text.cs(), nullptr) : 0;
    case kSqlInt: return intValue;
    case kSqlInt64: return static_cast<double>(longValue);
    case kSqlReal: return realValue;
    default: return 0;
    }
}

// Returns the stored date whatever the type; text is not parsed into a date here.
Tdatetime TField::asDateTime() const { return isNull ? Tdatetime{} : date; }

VunString TField::asString() const {
    // An SQL null reads as the word "null", so the text alone does not distinguish it from a
    // string field holding that word.
    if (isNull) return VunString("null");
    char buffer[64];
    switch (type) {
    case kSqlUnknown: return VunString("field type unknown");
    case kSqlString:
    case kSqlBlob: return text.isNull() ? VunString("") : text;
    case kSqlInt: snprintf(buffer, sizeof buffer, "%d", intValue); return VunString(buffer);
    case kSqlInt64:
        snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(longValue));
        return VunString(buffer);
    case kSqlDateTime: return dt_to_str(date);
    case kSqlReal: {
        // The first call only measures. A large real such as 1e300 prints over 300 characters with
        // %f and would not fit the fixed buffer.
        int len = snprintf(nullptr, 0, "%f", realValue);
        VunString out(len, ' ');
        snprintf(out.chars(), len + 1, "%f", realValue);
        return out;
    }
    default: return VunString("");
    }
}

// ---- TDataset ----

TDataset::TDataset(TDatabase* db) : db(db) {
    // Construction adds no use to the connection; that happens in open.
    if (db != nullptr) connectionName = db->name;
}

TDataset::TDataset(Interpreter* I, const char* name)
    : connectionName(name != nullptr ? name : ""), db(found_database(I, name)) {}

TDataset::~TDataset() {
    // Closing first gives back this dataset's own use, on which the test of the count below
    // depends.
    if (opened) close();
    for (TField* field : fields) delete field;
    // With this dataset as the only user, uses went from 1 to 0 in close and the connection is
    // deleted. With a DatabaseValue also holding it, uses went from 2 to 1 and it stays.
    if (db != nullptr && db->uses < 1) delete db;
}

int TDataset::open(bool flag) {
    if (opened) return 1;
    fieldCount = 0;
    if (db == nullptr || db->connected == 0) return 0;
    // The use is counted before the back-end is called and taken back below if no query results.
    db->addUse();
    handle = db->open_query(sql, nullptr, flag);
    // Both -1 and 0 mean failure and are returned as they are, with the dataset left unopened.
    if (handle == -1 || handle == 0) {
        --db->uses;
        return handle;
    }
    fieldCount = db->fields_count(handle);
    if (fieldCount < 0) fieldCount = 0;
    // Must be set before fetch_fields, which does nothing on an unopened dataset.
    opened = true;
    fetch_fields();
    return handle;
}

void TDataset::set_sql(const VunString& text) { sql = text; }

// May be called repeatedly. The field objects and fieldCount stay, so the last values read can
// still be found by name. The use is only subtracted; deleting an unused connection is left to the
// destructor.
void TDataset::close() {
    if (opened) {
        if (db != nullptr) {
            db->close_query(handle);
            --db->uses;
        }
        opened = false;
    }
    handle = 0;
}

int TDataset::records_count() { return opened ? db->records_count(handle) : 0; }

void TDataset::next() {
    // At the end nothing is fetched, and the fields keep the values of the last row read.
    if (opened && !db->eof(handle)) {
        db->fetch_query(handle);
        fetch_fields();
    }
}

void TDataset::first() {
    if (!opened) return;
    db->first(handle);
    fetch_fields();
}

void TDataset::last() {
    if (!opened) return;
    db->last(handle);
    fetch_fields();
}

void TDataset::get_at(int row) {
    // A row outside 0 to records_count() - 1 leaves both position and fields unchanged.
    if (!opened || row < 0 || row >= records_count()) return;
    db->get_at(handle, row);
    fetch_fields();
}

TField* TDataset::field_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    // The vector can be longer than fieldCount after an earlier query with more columns, so
    // fieldCount limits the search. Names match case-sensitively, and the first of several equal
    // names wins.
    for (int i = 0; i < fieldCount && i < static_cast<int>(fields.size()); ++i) {
        TField* field = fields[i];
        if (field != nullptr && field->name.cs() != nullptr && strcmp(field->name.cs(), name) == 0)
            return field;
    }
    return nullptr;
}

// An unopened dataset answers false, so a loop that runs until eof must first make sure that open
// succeeded.
bool TDataset::eof() { return opened ? db->eof(handle) : false; }

VunString TDataset::last_error() {
    return db != nullptr ? db->last_error() : VunString("Alias not found");
}

void TDataset::fetch_fields() {
    if (!opened) return;
    // The vector grows but never shrinks: after five columns and then three, five entries remain
    // and the first three are refreshed.
    if (static_cast<int>(fields.size()) < fieldCount) fields.resize(fieldCount, nullptr);
    // The previous field object, or null for a new column, is handed to the back-end, and whatever
    // it returns takes the slot. The destructor deletes what the slots hold.
    for (int i = 0; i < fieldCount; ++i) fields[i] = db->get_field(handle, i, fields[i]);
}

// ---- TQuery ----

void* TQuery::operator new(std::size_t) {
    void* p = queryPool().getmem();
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void TQuery::operator delete(void* p) { queryPool().freemem(p); }

TQuery::~TQuery() {
    // The query owns its parameters. The base destructor runs afterwards and closes the query if
    // it is still open.
    for (int k = 0; k < paramCount; ++k) delete params[k];
    paramCount = 0;
}

int TQuery::open(bool flag) {
    if (db == nullptr) return 0;
    // Parameters are merged only when the query is not open, so one set meanwhile takes effect
    // after a close and a new open.
    if (!opened) sql = db->process_params(rawSql, params, paramCount);
    return TDataset::open(flag);
}

void TQuery::set_sql(const VunString& text) {
    // The raw text is kept apart from the processed one, so the same statement can run again with
    // other parameters.
    rawSql = text;
    sql = VunString();
}

// Takes ownership of `param` on every path: it is stored, replaces the parameter of the same name
// in its slot, or is deleted when all kMaxParams slots are taken. The caller must not use it
// afterwards.
void TQuery::set_param(TParam* param) {
    if (param == nullptr) return;
    for (int k = 0; k < paramCount; ++k) {
        if (params[k]->name.equals(param->name)) {
            delete params[k];
            params[k] = param;
            return;
        }
    }
    if (paramCount < kMaxParams) {
        params[paramCount++] = param;
    } else {
        delete param;
    }
}

bool TQuery::canCancel() { return db != nullptr && db->canCancel(); }

void TQuery::doCancel() {
    if (db != nullptr) db->doCancel();
}

bool TQuery::exec_sql() {
    // With no fields counted, field_by_name no longer finds those of an earlier open.
    fieldCount = 0;
    if (db == nullptr || db->connected == 0) return false;
    sql = db->process_params(rawSql, params, paramCount);
    // Runs the statement without a handle or an added use, so there is nothing to close
    // afterwards.
    return db->exec_query(sql);
}

namespace {

// `kind` has to match the member the setter fills: 1 text, 2 intValue, 3 longValue, 4 date, 6
// realValue, and 0 for a null parameter.
TParam* newParam(const char* name, int kind) {
    auto* p = new TParam;
    p->name = name;
    p->kind = kind;
    return p;
}

}  // namespace

void TQuery::set_date_param(const char* name, const char* text) {
    set_date_param(name, str_to_dt(text));
}

void TQuery::set_date_param(const char* name, const Tdatetime& value) {
    TParam* p = newParam(name, 4);
    p->date = value;
    set_param(p);
}

// Reads the leading decimal number, so "12abc" gives 12. Null text gives the value 0, not a null
// parameter.
void TQuery::set_int_param(const char* name, const char* text) {
    set_param(name, text != nullptr ? static_cast<int>(strtol(text, nullptr, 10)) : 0);
}

void TQuery::set_int_param(const char* name, int value) { set_param(name, value); }

void TQuery::set_real_param(const char* name, const char* text) {
    set_param(name, text != nullptr ? strtod(text, nullptr) : 0.0);
}

void TQuery::set_real_param(const char* name, double value) { set_param(name, value); }

void TQuery::set_str_param(const char* name, const VunString& text) {
    set_param(name, text, false);
}

// Sends the number as a text parameter; the longest int, "-2147483648", takes 12 bytes with its
// terminator.
void TQuery::set_str_param(const char* name, int value) {
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%d", value);
    set_param(name, VunString(buffer), false);
}

void TQuery::set_str_param(const char* name, const Tdatetime& value) {
    set_param(name, dt_to_str(value), false);
}

// No value member is filled; the isNull flag and kind 0 carry the meaning.
void TQuery::set_null_param(const char* name) {
    TParam* p = newParam(name, 0);
    p->isNull = true;
    set_param(p);
}

void TQuery::set_param(const char* name) { set_null_param(name); }

void TQuery::set_param(const char* name, int value) {
    TParam* p = newParam(name, 2);
    p->intValue = value;
    set_param(p);
}

void TQuery::set_param(const char* name, long value) {
    TParam* p = newParam(name, 3);
    p->longValue = value;
    set_param(p);
}

void TQuery::set_param(const char* name, const char* text) {
    set_param(name, VunString(text), false);
}

// The other text setters end here with `blob` false.
void TQuery::set_param(const char* name, const VunString& text, bool blob) {
    TParam* p = newParam(name, 1);
    p->text = text;
    p->blob = blob;
    set_param(p);
}

void TQuery::set_param(const char* name, double value) {
    TParam* p = newParam(name, 6);
    p->realValue = value;
    set_param(p);
}

void TQuery::set_param(const char* name, const Tdatetime& value) {
    TParam* p = newParam(name, 4);
    p->date = value;
    set_param(p);
}
