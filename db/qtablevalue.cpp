// Query tables: indexing, loops, conversions and the cell update.
#include "db/qtablevalue.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "db/dataset.h"
#include "db/fieldtable.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Field type codes as this layer reads them.
constexpr int kCodeUnknown = 0;
constexpr int kCodeString = 1;
constexpr int kCodeInt = 2;
constexpr int kCodeInt64 = 3;
constexpr int kCodeDateTime = 4;
constexpr int kCodeDate = 5;
constexpr int kCodeReal = 6;
constexpr int kCodeBlob = 7;
// Code 8 has no constant, so this layer reads it as an unknown type.
constexpr int kCodeText = 9;

void hint() { vun_wrer("Hint: cast to table()\n"); }

// The index `v` resolved to its value (variables read through).
Value* indexValue(Value* v, Interpreter* I) { return v != nullptr ? v->getValue(I) : nullptr; }

// The number an integer index holds, 64-bit ones clamped to 32 bits.
int indexNumber(Value* v) {
    // Subtype 'e' holds a 64-bit number. Clamping keeps a huge index huge: 5000000000 becomes
    // 2147483647 and meets the callers' range checks, where a plain cast would wrap it to
    // 705032704.
    if (v->subtype() == 'e') {
        const long n = static_cast<BigIntValue*>(v)->value();
        return n > 2147483647L ? 2147483647 : n < -2147483647L ? -2147483647 : int(n);
    }
    return static_cast<IntValue*>(v)->value();
}

TField* fieldAt(TQuery* query, int i) { return queryFieldAt(query, i); }

// An empty column of the kind of field type `code`; null for an unknown
// type when `strict`, else an empty string array.
BaseArrayValue* emptyColumn(int code, bool strict) {
    // The kinds must agree with what value_from_field makes for the same code, since get_column
    // inserts those values here. Both text codes share one kind, and so do both date codes.
    switch (code) {
    case kCodeString:
    case kCodeText: return new SarrayValue(0, nullptr);
    case kCodeInt: return new IarrayValue(0, 0);
    case kCodeInt64: return new ArrayValue(VTInteger);
    case kCodeDateTime:
    case kCodeDate: return new ArrayValue(VTDate);
    case kCodeReal: return new RarrayValue(0, 0.0);
    case kCodeBlob: return new ArrayValue(VTString);
    default: return strict ? nullptr : new SarrayValue(0, nullptr);
    }
}

// Must stay in step with emptyColumn: the codes stored as Int, Real or Text get an IarrayValue,
// RarrayValue or SarrayValue, and the Values codes get an ArrayValue. An unknown code falls to
// Text, matching the string array of the non-strict case.
FieldStorage qtableStorage(int code) {
    switch (code) {
    case kCodeInt: return FieldStorage::Int;
    case kCodeReal: return FieldStorage::Real;
    case kCodeInt64:
    case kCodeDateTime:
    case kCodeDate:
    case kCodeBlob: return FieldStorage::Values;
    default: return FieldStorage::Text;
    }
}

// Not strict, so a field of unknown type still gets a column, whereas get_column gives up on it.
BaseArrayValue* qtableEmptyColumn(int code) { return emptyColumn(code, false); }

// A query table's columns: typed storage for integers, reals and texts, the
// other kinds as values in arrays of their kind, fields read with typed
// nulls.
const FieldColumnRules kQtableRules = {qtableStorage, qtableEmptyColumn, value_from_field};

}  // namespace

// ---- fields to values -------------------------------------------------------------------

Value* value_from_field(TField* field, Interpreter*) {
    // A null field pointer counts as an unknown type and ends in the default branch, so the null
    // flag matters only for the known codes.
    const int code = field != nullptr ? field->type : kCodeUnknown;
    const bool null = field == nullptr || field->isNull;
    switch (code) {
    case kCodeString:
    case kCodeBlob:
    case kCodeText:
        return null ? static_cast<Value*>(new NULLValue(VTString))
                    : makeStringValue(field->asString());
    case kCodeInt:
        return null ? static_cast<Value*>(new NULLValue(VTInteger))
                    : makeIntValue(field->asInteger());
    case kCodeInt64:
        return null ? static_cast<Value*>(new NULLValue(VTInteger))
                    : new BigIntValue(field->asInt64());
    case kCodeDateTime:
    case kCodeDate:
        return null ? static_cast<Value*>(new NULLValue(VTDate))
                    : new DateValue(field->asDateTime());
    case kCodeReal:
        return null ? static_cast<Value*>(new NULLValue(VTReal)) : new RealValue(field->asReal());
    default: vun_wrer("Unknown field type\n"); return nullptr;
    }
}

Value* get_column(TQuery* query, const char* name, Interpreter* I) {
    // The column is read forward from the first record. The cursor belongs to the query and is
    // shared, so it stands elsewhere afterwards and callers must position it again before reading
    // a record.
    query->get_at(0);
    TField* field = query->field_by_name(name);
    if (field == nullptr) {
        vun_wrer("Invalid field name '%s'\n", name);
        return nullptr;
    }
    // The strict form gives null for an unknown type, so the function stops here before any record
    // is read.
    ValueRef column(emptyColumn(field->type, true));
    if (!column) return nullptr;
    const int n = query->records_count();
    for (int i = 0; i < n; ++i) {
        Value* v = value_from_field(query->field_by_name(name), I);
        if (v == nullptr) return nullptr;
        // Typed arrays copy what they are given and collections add a
        // reference of their own, so the new cell value is dropped after.
        column->Insert(v, "", -1, false);
        dropTemporary(v);
        query->next();
    }
    return handOver(column);
}

bool process_fields(Interpreter* I, TQuery* query, CollectionValue* collection) {
    // Reads whatever record the cursor stands on and does not move it, so callers position it
    // first with get_at, first or next.
    for (int i = 0; i < query->fieldCount; ++i) {
        TField* field = fieldAt(query, i);
        Value* v = value_from_field(field, I);
        if (v == nullptr) return false;
        collection->Insert(v, field->name.cs(), -1, false);
    }
    return true;
}

// Serves both the two-index At and the cell update. On success row and column are 1-based, while
// the cursor itself counts records from 0. On failure the outputs must not be used, as row may
// already be set.
bool parse_index(int n, Value** indexes, Interpreter* I, TQuery* query, int& row, int& column,
                 TField*& field) {
    if (n > 2) {
        vun_wrer("Invalid number of indexes\n");
        hint();
        return false;
    }
    // With a single index b stays null, fits none of the accepted pairs and ends as invalid types.
    Value* a = indexValue(indexes[0], I);
    Value* b = n > 1 ? indexValue(indexes[1], I) : nullptr;
    const bool aInt = a != nullptr && a->type() == VTInteger;
    const bool bInt = b != nullptr && b->type() == VTInteger;
    const bool aText = a != nullptr && a->type() == VTString;
    const bool bText = b != nullptr && b->type() == VTString;
    Value* record = nullptr;
    Value* name = nullptr;
    // A text index is the field name on whichever side it stands, so (3, "name") and ("name", 3)
    // address the same cell. Two integers have a fixed order, record first and field second.
    if (aInt && bText) {
        record = a;
        name = b;
    } else if (aText && bInt) {
        record = b;
        name = a;
    } else if (!(aInt && bInt)) {
        vun_wrer("Invalid types of indexes\n");
        hint();
        return false;
    } else {
        record = a;
    }
    row = indexNumber(record);
    const int records = query->records_count();
    if (row < 1 || row > records) {
        vun_wrer("Record number %d is out of range %d\n", row, records);
        return false;
    }
    // The range check comes first so the cursor is not sent outside the result. From here on the
    // fields belong to the addressed record, and the callers rely on the cursor being left there.
    query->get_at(row - 1);
    if (name != nullptr) {
        const VunString text = static_cast<StringValue*>(name)->text();
        field = query->field_by_name(text.isNull() ? "" : text.cs());
        if (field == nullptr) {
            vun_wrer("Field not found\n");
            return false;
        }
        // Finds the field's number by comparing pointers. The loop has no bound of its own: it
        // relies on field_by_name returning one of the query's own fields, the same objects that
        // fieldAt gives.
        column = 0;
        while (fieldAt(query, column) != field) ++column;
        ++column;
        return true;
    }
    column = indexNumber(b);
    if (column < 1 || column > query->fieldCount) {
        vun_wrer("Field number is too big\n");
        return false;
    }
    field = fieldAt(query, column - 1);
    return true;
}

// ---- the value ----------------------------------------------------------------------------

QtableValue::QtableValue(TQuery* query, unsigned flags) : Value(VTQtable, flags), query_(query) {
    // Each query table counts as a holder, so copies, rows and loop items may outlive the value
    // they were made from.
    ++query_->holders;
}

QtableValue::QtableValue(TQuery* query, int row, unsigned flags)
    : Value(VTQtable, flags), query_(query), row_(row), rowFlag_(1) {
    // The row flag is needed because row_ is 0 both for the first record and for a whole query
    // table; isRow tells them apart.
    ++query_->holders;
}

QtableValue::~QtableValue() {
    if (--query_->holders <= 0) delete query_;
}

bool QtableValue::NotSupported() {
    vun_wrer("Operation not supported\n");
    hint();
    return false;
}

TableValue* QtableValue::makeEmptyTable() {
    // The builder is finished without any record appended, so the columns come out empty but with
    // the same kinds as in a filled table.
    return FieldTableBuilder(query_, 0, kQtableRules).finish();
}

bool QtableValue::isSimple() { return false; }

Value* QtableValue::makeCopy() {
    // The copy shares the query and therefore its cursor: reading through one copy moves the
    // position for the others.
    return isRow() ? new QtableValue(query_, row_, kOrdinaryFlags)
                   : new QtableValue(query_, kOrdinaryFlags);
}

Value* QtableValue::makeEmpty() { return makeCopy(); }

int QtableValue::size(int dimension, int) {
    if (dimension == 0) return query_->records_count();
    if (dimension == 1) return query_->fieldCount;
    return 1;
}

int QtableValue::numInd() { return 2; }

Value* QtableValue::rowsAsTable(int from, int to, Interpreter* I) {
    // For rows 2 to 4 the builder is told to expect 3. When to is below from it expects 0, the
    // cursor is left alone and the result is a table of empty columns.
    FieldTableBuilder builder(query_, to >= from ? to - from + 1 : 0, kQtableRules);
    if (to >= from) query_->get_at(from);
    for (int i = from; i <= to; ++i) {
        // The builder takes the cursor's current record, so appending has to come before next.
        if (!builder.appendCurrent(I)) return nullptr;
        query_->next();
    }
    return builder.finish();
}

// What an index means depends on the kind of table: an integer picks a record of a whole table but
// a field of a row, and a text picks a whole column or that row's field. A range gives a table of
// records in both cases.
Value* QtableValue::At(Value* given, Interpreter* I) {
    Value* index = indexValue(given, I);
    if (index == nullptr) return nullptr;
    Value* result = nullptr;
    switch (index->type()) {
    case VTInteger: {
        const int n = indexNumber(index);
        if (!isRow()) {
            const int records = query_->records_count();
            if (n < 1 || n > records) {
                rangeError(n, false);
                return nullptr;
            }
            // Only the record number is kept, 1-based index 1 becoming record 0. No field is read
            // until the row itself is indexed or converted.
            result = new QtableValue(query_, n - 1, kOrdinaryFlags);
            break;
        }
        // Another table over the same query may have moved the cursor since this row was made, so
        // each read positions it anew.
        query_->get_at(row_);
        if (n < 1 || n > query_->fieldCount) {
            vun_wrer("Invalid index\n");
            return nullptr;
        }
        result = value_from_field(fieldAt(query_, n - 1), I);
        break;
    }
    case VTString: {
        const VunString name = static_cast<StringValue*>(index)->text();
        const char* text = name.isNull() ? "" : name.cs();
        // For a whole table some record has to be current for the name check, and the first one is
        // used. get_column then goes back to the start by itself.
        query_->get_at(isRow() ? row_ : 0);
        TField* field = query_->field_by_name(text);
        if (field == nullptr) {
            if (isRow())
                vun_wrer("Invalid field name\n");
            else
                vun_wrer("Invalid field name '%s'\n", text);
            return nullptr;
        }
        result = isRow() ? value_from_field(field, I) : get_column(query_, text, I);
        break;
    }
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        int from = range->start();
        int to = range->end();
        if (!normRange(from, to, query_->records_count())) return nullptr;
        // Script ranges count from 1 with both ends included, so the range 2 to 4 is passed on as
        // records 1 to 3.
        result = rowsAsTable(from - 1, to - 1, I);
        break;
    }
    default:
        vun_wrer("Invalid index type\n");
        hint();
        return nullptr;
    }
    // The values made above start with a count of 0, so this is the reference the caller owns and
    // must release.
    if (result != nullptr) result->addRef();
    return result;
}

Value* QtableValue::At(int n, Value** indexes, Interpreter* I) {
    // The single-index overload adds the caller's reference itself, so none is added here.
    if (n == 1) return At(indexes[0], I);
    int row = 0;
    int column = 0;
    TField* field = nullptr;
    if (!parse_index(n, indexes, I, query_, row, column, field)) return nullptr;
    // parse_index has left the cursor on the addressed record, so the field can be read without
    // positioning again.
    Value* v = value_from_field(field, I);
    if (v != nullptr) v->addRef();
    return v;
}

// Assigning through a single index is refused without a message; only a cell given by record and
// field can be written.
bool QtableValue::setIndValue(Value*, Value*, Interpreter*) { return false; }

const char* QtableValue::nameAt(int index) {
    if (index < 0 || index >= query_->fieldCount) return nullptr;
    TField* field = fieldAt(query_, index);
    return field != nullptr ? field->name.cs() : nullptr;
}

Value* QtableValue::Name(const char*, bool, Interpreter*) {
    std::vector<VunString> names;
    // Gives the names of all fields in their order; the pattern and the flag play no part.
    for (int i = 0; i < query_->fieldCount; ++i) names.push_back(VunString(nameAt(i)));
    return makeStringArrayValue(names.data(), int(names.size()));
}

Value* QtableValue::getValue(Interpreter*) { return this; }

// Nested loops over one value form a stack: each takes a level with its own position and row item,
// and upLevel closes it. When the stack is full or the result is empty, no level stays taken and
// null comes back.
Value* QtableValue::getFirstItem(Interpreter*) {
    if (level_ >= kLoopLevels) {
        vun_wrer("too many nested loops over a query table\n");
        return nullptr;
    }
    const int k = level_++;
    positions_[k] = 0;
    if (size(0, -1) == 0) {
        --level_;
        return nullptr;
    }
    items_[k] = new QtableValue(query_, 0, kOrdinaryFlags);
    // Of the two references one belongs to items_ and is released by upLevel; the other goes to
    // the caller, as in getNextItem and getCurrentItem.
    items_[k]->addRef();
    items_[k]->addRef();
    return items_[k];
}

Value* QtableValue::getNextItem(Interpreter*) {
    if (level_ == 0) return nullptr;
    const int k = level_ - 1;
    // Running out of records returns null but leaves the level open, so upLevel is still needed to
    // release the item and free the level.
    if (++positions_[k] >= size(0, -1) || items_[k] == nullptr) return nullptr;
    // The same row object is moved on instead of making a new one for each record, so whoever
    // keeps a reference from an earlier pass sees it change to the new record.
    items_[k]->setRow(positions_[k]);
    items_[k]->addRef();
    return items_[k];
}

Value* QtableValue::getCurrentItem(Interpreter*) {
    if (level_ == 0 || items_[level_ - 1] == nullptr) return nullptr;
    items_[level_ - 1]->addRef();
    return items_[level_ - 1];
}

void QtableValue::upLevel() {
    if (level_ == 0) return;
    // The level, position and slot are reset before the release, so the next loop at this depth
    // starts from a clear slot even if a caller still holds the item.
    const int k = --level_;
    positions_[k] = 0;
    QtableValue* item = items_[k];
    items_[k] = nullptr;
    if (item != nullptr) item->release();
}

Value* QtableValue::ForEach(Value*, Interpreter*) {
    NotSupported();
    return nullptr;
}

Value* QtableValue::Filter(Value*, Interpreter*) {
    NotSupported();
    return nullptr;
}

void QtableValue::print() { show("", nullptr, nullptr, false); }

void QtableValue::show(const char* name, const char* format, const char* format2, bool header) {
    // Showing goes through a conversion: the records are first read into an ordinary collection or
    // table, which then prints itself. This moves the shared cursor.
    ValueRef shown(isRow() ? asCollectionValue(nullptr) : asTableValue(nullptr));
    if (!shown) {
        const char text[] = "Error creating object to show\n";
        vunOutWrite(text, sizeof text - 1);
        return;
    }
    shown->show(name, format, format2, header);
}

bool QtableValue::write(VunOut& out, const char* name, const char* format, const char* format2,
                        bool header, RWStyle style) {
    ValueRef shown(isRow() ? asCollectionValue(nullptr) : asTableValue(nullptr));
    if (!shown) {
        vun_wrer("Error creating object to show\n");
        return false;
    }
    return shown->write(out, name, format, format2, header, style);
}

Value* QtableValue::length() { return makeIntValue(query_->records_count()); }

Value* QtableValue::asTableValue(Interpreter* I) {
    // Equal bounds give a table with exactly one row.
    if (isRow()) return rowsAsTable(row_, row_, I);
    // With no records the upper bound is -1, which rowsAsTable takes as an empty range.
    return rowsAsTable(0, query_->records_count() - 1, I);
}

Value* QtableValue::asCollectionValue(Interpreter* I) {
    // Only a single record has a collection form; a whole query table answers null without a
    // message.
    if (!isRow()) return nullptr;
    ValueRef collection(makeCollectionValue());
    query_->get_at(row_);
    // An empty result has no current record to read, so its collection is returned without
    // elements.
    if (query_->records_count() > 0 &&
        !process_fields(I, query_, static_cast<CollectionValue*>(collection.get())))
        return nullptr;
    return handOver(collection);
}

// A row becomes one array of its fields, each under its name, while a whole table becomes an array
// with one collection per record. The requested element type is not used.
Value* QtableValue::asArrayValue(Interpreter* I, VType) {
    ValueRef array(makeArrayValue(VTUnknown));
    if (isRow()) {
        query_->get_at(row_);
        if (query_->records_count() > 0 &&
            !process_fields(I, query_, static_cast<CollectionValue*>(array.get())))
            return nullptr;
        return handOver(array);
    }
    query_->first();
    for (int i = 0; i < query_->records_count(); ++i) {
        ValueRef record(makeCollectionValue());
        if (!process_fields(I, query_, static_cast<CollectionValue*>(record.get()))) return nullptr;
        // The array adds a reference of its own, so the record lives on when the local holder goes
        // at the end of the pass.
        array->Insert(record.get(), "", -1, false);
        query_->next();
    }
    return handOver(array);
}

int QtableValue::get_packet_size() { return 0; }

void QtableValue::get_as_packet(char*) {}

// ---- the cell update ----------------------------------------------------------------------

namespace {

bool isWordChar(char c) {
    // Underscore and dollar count as word characters, so neither from_date nor a parameter $from
    // is taken for the keyword from.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// The position of the first `word` in `text` at or after `start` standing
// as a word (no word character on either side), letter case ignored; -1
// when absent.
int findWord(const VunString& text, const char* word, int start = 0) {
    const int n = int(strlen(word));
    const char* s = text.cs();
    const int length = text.length();
    // In "select fromage from t" the match at 7 is dropped because a letter follows it, and the
    // result is 15. The bound also covers a text shorter than the word: the loop then never runs.
    for (int i = start; i + n <= length; ++i) {
        if (strncasecmp(s + i, word, size_t(n)) != 0) continue;
        if (i > 0 && isWordChar(s[i - 1])) continue;
        if (i + n < length && isWordChar(s[i + n])) continue;
        return i;
    }
    return -1;
}

// True when only blanks lie between position `at` of `text` and a word "by".
bool isFollowedByBy(const VunString& text, int at) {
    const char* s = text.cs();
    const int length = text.length();
    while (at < length && isspace(static_cast<unsigned char>(s[at]))) ++at;
    // The end of the text also ends the word, so a final "by" counts, while "bytes" does not.
    return at + 2 <= length && strncasecmp(s + at, "by", 2) == 0 &&
           (at + 2 == length || !isWordChar(s[at + 2]));
}

// Where the table list of a select ends, searching from `start` (just after
// its "from"): at the first clause that may follow the list (where, group
// by, having, order by, limit), else at the end of the text.
int tableListEnd(const VunString& sql, int start) {
    static const char* const kClauses[] = {"where", "group", "having", "order", "limit"};
    int end = sql.length();
    for (const char* clause : kClauses) {
        const int n = int(strlen(clause));
        const bool needsBy = strcmp(clause, "group") == 0 || strcmp(clause, "order") == 0;
        // Only a match before the best end so far is taken, so the earliest clause wins whatever
        // the order of the list. In "select a from t order by a limit 5" order sets the end to 16,
        // and limit at 27 no longer changes it.
        for (int at = findWord(sql, clause, start); at >= 0 && at < end;
             at = findWord(sql, clause, at + 1)) {
            // A lone "group" or "order" may be a name in the table list, so the search goes on
            // behind it.
            if (needsBy && !isFollowedByBy(sql, at + n)) continue;
            end = at;
            break;
        }
    }
    return end;
}

// Sets the parameter that selects the row from the record's id field,
// keeping its type (a 64-bit id stays 64-bit).
void setIdParam(TQuery* update, TField* id) {
    const char* name = id->name.cs();
    // The numbers are the field type codes from the top of the file: 2 integer, 3 64-bit integer,
    // 4 and 5 dates, 6 real. Other types are passed as text.
    switch (id->type) {
    case 2: update->set_param(name, id->asInteger()); break;
    case 3: update->set_param(name, long(id->asInt64())); break;
    case 6: update->set_param(name, id->asReal()); break;
    case 4:
    case 5: update->set_param(name, id->asDateTime()); break;
    default: update->set_param(name, id->asString(), false); break;
    }
}

}  // namespace

// Writes one cell by building an update from the query's own select text: parse_index finds the
// record and field, the table name is cut out after "from", and the field named id picks the row.
// It therefore needs a single table and a result that contains id. The new value travels as a
// parameter and is not written into the text.
bool QtableValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    if (n == 1) return setIndValue(indexes[0], v, I);
    int row = 0;
    int column = 0;
    TField* field = nullptr;
    if (!parse_index(n, indexes, I, query_, row, column, field)) return false;
    const VunString sql = query_->sql;
    const int from = findWord(sql, "from");
    if (from < 0) {
        vun_wrer("can not find the table of the query\n");
        return false;
    }
    // The 4 is the length of "from". In "select a from t where b=1" the word stands at 9 and where
    // at 16, so the 3 characters from 13 on, " t ", are the table.
    const int end = tableListEnd(sql, from + 4);
    const VunString table = sql.mid(from + 4, end - from - 4);
    // A comma means several tables, and a single id cannot tell which of them the row belongs to.
    if (table.index(',', 0) >= 0) {
        vun_wrer("can not update join query\n");
        return false;
    }
    // parse_index made the addressed record current, so this id holds that record's value.
    TField* id = query_->field_by_name("id");
    if (id == nullptr) {
        vun_wrer("table has no unqiue column 'id'\n");
        return false;
    }
    // A second query on the same connection name runs the update, so the text and the open cursor
    // of the shared query are not replaced.
    std::unique_ptr<TQuery> update(new TQuery(I, query_->connectionName.cs()));
    // Only the record with this id changes: any condition of the query is
    // already met by the record itself.
    VunString text("update ");
    // For field name of table t this builds "update t set name=$updatedfield where id=$id", blanks
    // and the work of sqlName aside. Both parameters are set before the text is handed over.
    text += table;
    text += " set ";
    text += sqlName(update->db, field->name);
    text += "=$updatedfield where ";
    text += sqlName(update->db, id->name);
    text += "=$";
    text += id->name;
    setIdParam(update.get(), id);
    const VType kind = v->type();
    // The kind is tested first, so setValueParam is called only for dates, integers, reals and
    // strings.
    if ((kind != VTDate && kind != VTInteger && kind != VTReal && kind != VTString) ||
        !setValueParam(*update, "updatedfield", v, I)) {
        vun_wrer("cannot update this value type");
        return false;
    }
    update->set_sql(text);
    return update->exec_sql();
}
