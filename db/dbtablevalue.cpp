// The SQL table value: its select run on demand, records and cells read by
// position, projections, row inserts, column updates, combined conditions
// and table joins through known relations.
#include "db/dbtablevalue.h"

#include <cstdio>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "db/dataset.h"
#include "db/dbtablefieldvalue.h"
#include "db/fieldtable.h"
#include "db/qtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

namespace {

// Must agree with dbFieldColumn: a code given typed storage here needs the matching typed array
// there, because the table builder receives both through kDbTableRules.
FieldStorage dbStorage(int code) {
    switch (code) {
    case kSqlString: return FieldStorage::Text;
    case kSqlInt: return FieldStorage::Int;
    case kSqlReal: return FieldStorage::Real;
    default: return FieldStorage::Values;
    }
}

// The cast is unchecked, so whatever dbFieldColumn returns for a new code must also be a
// BaseArrayValue.
BaseArrayValue* dbEmptyColumn(int code) {
    return static_cast<BaseArrayValue*>(dbFieldColumn(code));
}

// The columns of an SQL table value's table: typed storage for strings,
// integers and reals, a collection of converted fields for the others.
const FieldColumnRules kDbTableRules = {dbStorage, dbEmptyColumn, dbFieldValue};

// Passes null through, so callers need a single null test that covers both a missing argument and
// one without a value.
Value* indexValue(Value* v, Interpreter* I) { return v != nullptr ? v->getValue(I) : nullptr; }

// An integer index as a record number, 64-bit ones clamped to 32 bits.
int recordNumber(Value* v) {
    if (v->subtype() == 'e') {
        const long n = static_cast<BigIntValue*>(v)->value();
        // Clamping keeps a huge number out of range for the callers' tests. Plain truncation would
        // turn 5000000000 into 705032704, which could be an existing record.
        return n > 2147483647L ? 2147483647 : n < -2147483647L ? -2147483647 : int(n);
    }
    return static_cast<IntValue*>(v)->value();
}

// The caller must have checked for VTString; the cast is not verified.
VunString stringOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

// The pointer refers to the text's own buffer, so it may be used only while that string exists. A
// temporary lasts to the end of the full expression, long enough for a call argument.
const char* cs(const VunString& text) { return text.cs() != nullptr ? text.cs() : ""; }

// The parameter name under which a field's value travels: the field's own
// name when it is a plain SQL name, else "#" and the item's position, so that
// no name can end the reference early and leave text of its own in the
// statement (a plain name never holds "#").
VunString parameterName(const VunString& field, int position) {
    // The name is plain exactly when sqlName leaves it unchanged. A field "price" travels as
    // $price, while a name with a space in third place travels as $#3.
    if (sqlName(field).equals(field)) return field;
    char buffer[16];
    snprintf(buffer, sizeof buffer, "#%d", position);
    return VunString(buffer);
}

// Sets the named parameter from a date, integer, real or string; false for
// any other type.
bool setRowParam(TQuery& query, const VunString& name, Value* v, Interpreter* I) {
    if (v == nullptr) return false;
    const VType kind = v->type();
    // Null values are not in the list, so neither an update nor an insert accepts one through this
    // path.
    if (kind != VTDate && kind != VTInteger && kind != VTReal && kind != VTString) return false;
    return setValueParam(query, cs(name), v, I);
}

// The current record of `query` as a collection named by its fields (count
// 0); null when a field has no value.
Value* recordCollection(TQuery* query, Interpreter* I) {
    // Null cells still get an entry, since dbFieldValue returns a null value for them. A missing
    // value abandons the record, and the ValueRef releases what was collected.
    ValueRef record(makeCollectionValue());
    for (int i = 0; i < query->fieldCount; ++i) {
        TField* field = queryFieldAt(query, i);
        Value* v = dbFieldValue(field, I);
        if (v == nullptr) return nullptr;
        record->Insert(v, cs(field->name), -1, false);
    }
    return handOver(record);
}

}  // namespace

// ---- fields to values ----

const FieldColumnRules& dbTableColumnRules() { return kDbTableRules; }

// Null is tested before the type, so a null of any column type becomes the same integer-typed null
// value. No reference is added here; the At methods add the caller's one themselves.
Value* dbFieldValue(TField* field, Interpreter* I) {
    if (field == nullptr || field->isNull) return new NULLValue(VTInteger);
    switch (field->type) {
    case kSqlString:
    case kSqlBlob: return makeStringValue(field->asString());
    case kSqlInt: return makeIntValue(field->asInteger());
    case kSqlDateTime: return new DateValue(field->asDateTime());
    case kSqlReal: return new RealValue(field->asReal());
    // Types without a case here, which dbStorage also sends to general storage, are left to
    // value_from_field. It may give null, and the row readers then give up the whole result.
    default: return value_from_field(field, I);
    }
}

// Starts each column empty. Types whose cells dbFieldValue turns into separate objects, such as
// dates, need the collection, as the three typed arrays cannot hold them.
Value* dbFieldColumn(int code) {
    switch (code) {
    case kSqlString: return new SarrayValue(0, nullptr);
    case kSqlInt: return new IarrayValue(0, 0);
    case kSqlReal: return new RarrayValue(0, 0.0);
    default: return makeCollectionValue();
    }
}

TDatabase* dbConnectionOrReport(Interpreter* I) {
    TDatabase* db = current_connection(I);
    if (db == nullptr) vun_wrer("Not connected to SQL\n");
    return db;
}

// ---- the value ----

DBTableValue::DBTableValue(TSearchResult* search, TQuery* query, unsigned flags)
    : Value(VTDbTable, flags), query_(query), search_(search) {}

// Both the search and the query are owned, which is why make_copy is used wherever a new table
// value is built from this one's search.
DBTableValue::~DBTableValue() {
    delete search_;
    delete query_;
}

void DBTableValue::setQuery(TQuery* query) {
    // Setting the query already held must not delete it, or query_ would be left pointing at freed
    // memory.
    if (query == query_) return;
    delete query_;
    query_ = query;
}

// The select runs on first need and its result is kept, so later reads see the same result set
// until reopenQuery runs it again. Every method that reads rows goes through here first.
bool DBTableValue::openQuery() {
    if (query_ != nullptr) return true;
    Interpreter* I = Current_Interpreter;
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return false;
    auto* query = new TQuery(db);
    query->set_sql(search_->get_as_sql(I));
    // Stored before it is opened so that the failure path can drop it through setQuery(nullptr).
    query_ = query;
    // TDataset::open returns -1 for a statement without a result set, which also passes the test
    // against 0, so the opened flag has to be checked as well.
    if (query->open(false) != 0 && query->opened) return true;
    // The error text comes from the query, so it must be read before the next line deletes it.
    vun_wrer("%s", cs(query->last_error()));
    setQuery(nullptr);
    return false;
}

// With no query yet there is nothing stale, and the next openQuery runs the select anyway. A
// failed reopening drops the query, so a later read starts with a new one.
bool DBTableValue::reopenQuery() {
    if (query_ == nullptr) return true;
    query_->close();
    if (query_->open(false) != 0 && query_->opened) return true;
    setQuery(nullptr);
    return false;
}

bool DBTableValue::isSimple() { return false; }

// Only the search is copied. The copy runs its own select and moves its own cursor, unlike a
// copied field value, which shares its table.
Value* DBTableValue::makeCopy() { return new DBTableValue(search_->make_copy()); }

Value* DBTableValue::makeEmpty() { return makeCopy(); }

int DBTableValue::size(int dimension, int) {
    if (!openQuery()) {
        vun_wrer("Error opening query\n");
        return 0;
    }
    // Dimension 0 counts records and 1 counts fields; further dimensions have size 1. Either count
    // may cause the select to run.
    if (dimension == 0) return query_->records_count();
    if (dimension == 1) return query_->fieldCount;
    return 1;
}

// An integer gives one record as a collection, a string gives a field value, and an array of
// strings gives a table value with those fields. Only the integer form needs rows, so the other
// two run no SQL.
Value* DBTableValue::At(Value* given, Interpreter* I) {
    Value* index = indexValue(given, I);
    if (index == nullptr) return nullptr;
    Value* result = nullptr;
    switch (index->type()) {
    case VTInteger: {
        if (!openQuery()) {
            vun_wrer("Error opening query\n");
            return nullptr;
        }
        const int n = recordNumber(index);
        if (n < 1 || n > query_->records_count()) {
            vun_wrer("Index to big\n");
            return nullptr;
        }
        // Moves the cursor that field values of this table also use, and the record is copied out
        // at once.
        query_->get_at(n - 1);
        result = recordCollection(query_, I);
        break;
    }
    // The field value takes a reference to this table. Whether the field exists is found out only
    // when its rows are read.
    case VTString: result = new DBTableFieldValue(this, stringOf(index)); break;
    // The names "id" and "price" become the field list "id, price", which replaces the old list in
    // a copy of the search. The condition stays, so the same rows are selected.
    case VTSarray: {
        auto* names = static_cast<SarrayValue*>(index);
        VunString fields;
        for (int i = 0; i < names->size(0, -1); ++i) {
            if (i > 0) fields += ", ";
            fields += names->text(i);
        }
        TSearchResult* search = search_->make_copy();
        search->fields = fields;
        result = new DBTableValue(search);
        break;
    }
    default: vun_wrer("Invalid index type\n"); return nullptr;
    }
    // The objects built above carry no reference for the caller yet; the field and record paths of
    // both At methods add it the same way.
    if (result != nullptr) result->addRef();
    return result;
}

Value* DBTableValue::At(int n, Value** indexes, Interpreter* I) {
    if (n == 1) return At(indexes[0], I);
    if (n != 2) {
        vun_wrer("Invalid number of indexes\n");
        return nullptr;
    }
    Value* a = indexValue(indexes[0], I);
    Value* b = indexValue(indexes[1], I);
    Value* record = nullptr;
    Value* name = nullptr;
    // The record number and the field name may come in either order: (3, "price") and ("price", 3)
    // read the same cell.
    if (a != nullptr && b != nullptr && a->type() == VTInteger && b->type() == VTString) {
        record = a;
        name = b;
    } else if (a != nullptr && b != nullptr && a->type() == VTString && b->type() == VTInteger) {
        record = b;
        name = a;
    } else {
        vun_wrer("Invalid indexes type\n");
        return nullptr;
    }
    if (!openQuery()) {
        vun_wrer("Error opening query\n");
        return nullptr;
    }
    const int row = recordNumber(record);
    if (row < 1 || row > query_->records_count()) {
        vun_wrer("Record index too big\n");
        return nullptr;
    }
    // The row must be current before the field is read, as the fields hold the values of the
    // current row.
    query_->get_at(row - 1);
    TField* field = query_->field_by_name(cs(stringOf(name)));
    if (field == nullptr) {
        vun_wrer("Field not found\n");
        return nullptr;
    }
    Value* v = dbFieldValue(field, I);
    if (v != nullptr) v->addRef();
    return v;
}

// Assigns one value to a column in all rows the condition selects. For table goods narrowed to id
// = 7 and field price, the statement is in effect "update goods set price = $price where id = 7";
// with no condition it covers the whole table.
bool DBTableValue::setIndValue(Value* given, Value* v, Interpreter* I) {
    // A joined search has rows from more than one table, while the statement below names just one.
    if (search_->joined != nullptr) {
        vun_wrer("cannot update - its a join result\n");
        return false;
    }
    Value* index = indexValue(given, I);
    if (index == nullptr || index->type() != VTString) {
        vun_wrer("Invalid index type\n");
        return false;
    }
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return false;
    TQuery update(db);
    const VunString field = stringOf(index);
    const VunString parameter = parameterName(field, 1);
    VunString sql = VunString("update ") + sqlName(search_->table) + " set " + sqlName(field) +
                    " = $" + parameter;
    if (search_->condition != nullptr)
        sql += VunString(" where ") + search_->condition->get_as_where();
    update.set_sql(sql);
    // The value travels as a parameter and never as statement text, under the same name that was
    // placed after "$" above.
    if (!setRowParam(update, parameter, indexValue(v, I), I)) {
        vun_wrer("cannot update this value type");
        return false;
    }
    // The update runs on its own query. Rows already opened in query_ are not refreshed by it;
    // reopenQuery, which print uses, fetches them again.
    if (update.exec_sql()) return true;
    vun_wrer("Error while run update:");
    vun_wrer("%s", cs(update.last_error()));
    return false;
}

bool DBTableValue::setIndValue(int, Value**, Value*, Interpreter*) { return false; }

// Does not run the select, so it gives null until some other call has opened the query. The
// position counts from 0, and the returned text belongs to the field and lasts no longer than the
// query.
const char* DBTableValue::nameAt(int position) {
    if (query_ == nullptr || position < 0 || position >= query_->fieldCount) return nullptr;
    TField* field = queryFieldAt(query_, position);
    return field != nullptr ? field->name.cs() : nullptr;
}

// Returns 1 when the row was inserted, 0 when it was refused before any SQL ran, and -1 when the
// database rejected the statement.
int DBTableValue::Insert(Value* item, const char*, int, bool) {
    Interpreter* I = Current_Interpreter;
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return 0;
    TQuery insert(db);
    Value* value = indexValue(item, I);
    if (value == nullptr || value->type() != VTCollection) {
        vun_wrer("We are waiting for a collection arg\n");
        return 0;
    }
    auto* row = static_cast<CollectionValue*>(value);
    VunString fields = VunString("insert into ") + sqlName(search_->table) + " ( ";
    VunString values(" values (");
    // Field list and value list grow in step. A collection with id and name gives "insert into
    // goods ( id, name) values ($id, $name)".
    const int n = row->size(0, -1);
    for (int i = 0; i < n; ++i) {
        // A column can be addressed only by name, so one unnamed item refuses the whole row. Names
        // count from 0 while at() below counts from 1.
        const char* name = row->nameAt(i);
        if (name == nullptr || *name == '\0') {
            vun_wrer("There are fields without name");
            return 0;
        }
        if (i > 0) {
            fields += ", ";
            values += ", ";
        }
        const VunString field(name);
        // The position keeps substitute names apart: two names that are not plain become #1 and
        // #2. With equal names the second parameter would replace the first.
        const VunString parameter = parameterName(field, i + 1);
        fields += sqlName(field);
        values += VunString("$") + parameter;
        // The cell arrives with a reference that adopt takes over, so it is released at the end of
        // each pass, on the refusing return too.
        ValueRef cell = ValueRef::adopt(row->at(i + 1, I));
        if (!setRowParam(insert, parameter, indexValue(cell.get(), I), I)) {
            vun_wrer("cannot insert this value type\n");
            return 0;
        }
    }
    // The parameters were set before the statement existed. This relies on set_sql replacing the
    // text and leaving them in place for exec_sql.
    insert.set_sql(fields + ")" + values + ")");
    if (insert.exec_sql()) return 1;
    vun_wrer("Error while run insert:\n");
    vun_wrer("%s\n", cs(insert.last_error()));
    return -1;
}

// Returns this same object without adding a reference, or null when the select could not be
// opened.
Value* DBTableValue::make_query() { return openQuery() ? this : nullptr; }

Value* DBTableValue::land(Value* x) { return DoAndOr(x, 8); }

Value* DBTableValue::lor(Value* x) { return DoAndOr(x, 9); }

// Combines two conditions over one table into a new table value without running SQL. The field
// list comes from this side; the right side supplies nothing but its condition.
Value* DBTableValue::DoAndOr(Value* x, int operation) {
    Value* v = indexValue(x, Current_Interpreter);
    if (v == nullptr || v->type() != VTDbTable) return nullptr;
    const TSearchResult* other = static_cast<DBTableValue*>(v)->search();
    // A condition names columns of its own table, so it makes no sense in a select over another
    // one.
    if (!search_->table.equals(other->table)) {
        vun_wrer("Table names are differ\n");
        return nullptr;
    }
    if (other->condition == nullptr) {
        vun_wrer("Rigth oper has no condition\n");
        return nullptr;
    }
    // Without a left condition every row passes it: "and" leaves the right
    // condition alone, "or" leaves no condition at all.
    TOperItem* combined = nullptr;
    if (search_->condition != nullptr) {
        // Both trees stay owned by their searches, so the new item needs copies; sharing them
        // would delete the same nodes twice.
        combined = new TOperItem(search_->condition->make_copy(), operation,
                                 other->condition->make_copy());
    } else if (operation == 8) {
        combined = other->condition->make_copy();
    }
    TSearchResult* search = search_->make_copy();
    // The copied search came with its own copy of the left condition, which is already represented
    // in the combined tree and has to be freed before being replaced.
    delete search->condition;
    search->condition = combined;
    return new DBTableValue(search);
}

// This side's search is copied whole, with its condition, and nested under the operand's table. No
// SQL runs until the result is read.
Value* DBTableValue::join(Value* x, int, CollectionValue*, Interpreter* I, bool) {
    if (I == nullptr) I = Current_Interpreter;
    Value* v = indexValue(x, I);
    if (v == nullptr || v->type() != VTDbTable) {
        vun_wrer("Invalid join operand\n");
        return nullptr;
    }
    if (search_->joined != nullptr) {
        vun_wrer("can not make this joint\n");
        return nullptr;
    }
    const TSearchResult* other = static_cast<DBTableValue*>(v)->search();
    if (other->table.isEmpty()) {
        vun_wrer("can not joint given tables");
        return nullptr;
    }
    // The relation must already be known; unlike a join of two field values, there are no field
    // names here from which to make one.
    const int relation = findRelation(I, other->table, search_->table, VunString(""));
    if (relation < 0) {
        vun_wrer("cannot find link to join\n");
        return nullptr;
    }
    auto* joined = new TSearchResult(search_->make_copy(), relation, other->table, other->fields);
    // The constructor call above passes the operand's table and fields but not its condition, so
    // that is copied separately. This side's own condition stays inside the nested copy.
    joined->condition = other->condition != nullptr ? other->condition->make_copy() : nullptr;
    return new DBTableValue(joined);
}

// Gives the statement text and does not run it.
VunString DBTableValue::asString(const char*, const char*) {
    return search_->get_as_sql(Current_Interpreter);
}

void DBTableValue::print() {
    // Reopens a query that is already open so that the printed rows are current; asTableValue then
    // reads them from the start.
    if (!reopenQuery()) {
        vun_wrer("Error reopening table\n");
        return;
    }
    ValueRef table(asTableValue(Current_Interpreter));
    if (table) table->print();
}

Value* DBTableValue::asTableValue(Interpreter* I) {
    if (!openQuery()) {
        vun_wrer("Error opening query\n");
        return nullptr;
    }
    const int records = query_->records_count();
    // Rewinds the cursor, which At or an earlier conversion may have moved; otherwise the table
    // would start from the wrong row.
    query_->first();
    FieldTableBuilder builder(query_, records, kDbTableRules);
    for (int i = 0; i < records; ++i) {
        // A row that cannot be converted drops the whole table; no partial result is returned.
        if (!builder.appendCurrent(I)) return nullptr;
        query_->next();
    }
    return builder.finish();
}
