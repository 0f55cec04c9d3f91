// The SQL field value: conditions built by comparison, reads of the field
// over the table's selected rows, and the field join.
#include "db/dbtablefieldvalue.h"

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "db/dataset.h"
#include "db/dbtablevalue.h"
#include "db/fieldtable.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

namespace {

// These codes go into TOperItem as they stand. The value of kOpAnd must match the literal 8 that
// DBTableValue::land passes for the same operation, so a change here has to be made there too.
constexpr int kOpEqual = 0;
constexpr int kOpGreater = 2;
constexpr int kOpGreaterEqual = 3;
constexpr int kOpLess = 4;
constexpr int kOpLessEqual = 5;
constexpr int kOpLike = 6;
constexpr int kOpAnd = 8;

// The right operand of a comparison with `v`: an integer, real, string or
// date; a null only for "=". Null for anything else, 64-bit integers beyond
// the 32-bit range included (an operand cut to 32 bits would select other
// rows).
TOperator* comparedOperand(Value* v, int operation) {
    switch (v->type()) {
    case VTInteger: {
        // Subtype 'e' marks a BigIntValue and other integers are IntValue objects, so the subtype
        // has to be tested before either cast.
        if (v->subtype() != 'e') return TOperator::integer(static_cast<IntValue*>(v)->value());
        const long n = static_cast<BigIntValue*>(v)->value();
        // Both ends of the range are accepted: 2147483647 passes, 2147483648 gives null and so no
        // comparison at all.
        if (n > 2147483647L || n < -2147483647L - 1) return nullptr;
        return TOperator::integer(static_cast<int>(n));
    }
    case VTReal: return TOperator::real(static_cast<RealValue*>(v)->value());
    case VTString: return TOperator::string(static_cast<StringValue*>(v)->text());
    case VTDate: return TOperator::dateTime(static_cast<DateValue*>(v)->date());
    // Ordering or pattern matching against null has no operand here, so DoGLE returns null for it
    // and builds no condition.
    case VTNull: return operation == kOpEqual ? TOperator::null() : nullptr;
    default: return nullptr;
    }
}

// Every read first has the table run its select; this gives the open query,
// or null after "Error opening query\n".
TQuery* openedQuery(DBTableValue* table) {
    // The query belongs to the table and stays open between calls. Field values over the same
    // table therefore share one cursor, and a reader must position it before use and never delete
    // it.
    if (table->openQuery()) return table->query();
    vun_wrer("Error opening query\n");
    return nullptr;
}

// The position of the field `name` among the query's fields; -1 after
// "Field not found\n".
int fieldPosition(TQuery* query, const VunString& name) {
    // The lookup yields a pointer, which the loop turns into an index by identity. Callers keep
    // the index and fetch the field through it again for each row.
    TField* field = query->field_by_name(name.cs() != nullptr ? name.cs() : "");
    for (int i = 0; field != nullptr && i < query->fieldCount; ++i)
        if (query->fields[size_t(i)] == field) return i;
    vun_wrer("Field not found\n");
    return -1;
}

}  // namespace

// The reference taken here keeps the table, and the query it owns, alive as long as this field
// value exists; the destructor gives it back.
DBTableFieldValue::DBTableFieldValue(DBTableValue* table, const VunString& field, unsigned flags)
    : Value(VTDbTableField, flags), table_(table), field_(field) {
    table_->addRef();
}

DBTableFieldValue::~DBTableFieldValue() { table_->release(); }

bool DBTableFieldValue::isSimple() { return false; }

// The copy points at the same table object, so it shares the open query and its cursor position
// with the original.
Value* DBTableFieldValue::makeCopy() { return new DBTableFieldValue(table_, field_); }

Value* DBTableFieldValue::makeEmpty() { return makeCopy(); }

// Asking for the size runs the select if the table has no open query yet. Dimension and part are
// ignored because a field has just its record count.
int DBTableFieldValue::size(int, int) {
    TQuery* query = openedQuery(table_);
    return query != nullptr ? query->records_count() : 0;
}

Value* DBTableFieldValue::At(Value* given, Interpreter* I) {
    Value* index = given != nullptr ? given->getValue(I) : nullptr;
    if (index == nullptr || index->type() != VTInteger) {
        vun_wrer("Invalid index type\n");
        return nullptr;
    }
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    // The number stays in a long until the range test. Cut to 32 bits first, 4294967297 would
    // become 1 and read the first record.
    const long n = index->subtype() == 'e' ? static_cast<BigIntValue*>(index)->value()
                                           : static_cast<IntValue*>(index)->value();
    // With no records the upper bound is 0, so even index 1 is refused here, before the cursor
    // moves.
    if (n < 1 || n > query->records_count()) {
        vun_wrer("Index too big\n");
        return nullptr;
    }
    // Script indexes start at 1 and dataset rows at 0: index 3 moves the shared cursor to row 2.
    query->get_at(static_cast<int>(n - 1));
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    Value* v = dbFieldValue(query->fields[size_t(column)], I);
    if (v != nullptr) v->addRef();
    return v;
}

Value* DBTableFieldValue::At(int, Value**, Interpreter*) { return nullptr; }

// Builds a new table value and runs no SQL. With a table already narrowed by a = 1, comparing its
// field b with 5 by "greater" gives a value whose condition is (a = 1) and (b > 5), while this
// table keeps its own condition. The operand is evaluated in Current_Interpreter because the
// comparison operators receive no interpreter.
Value* DBTableFieldValue::DoGLE(Value* x, int operation) {
    Value* v = x != nullptr ? x->getValue(Current_Interpreter) : nullptr;
    TOperator* right = v != nullptr ? comparedOperand(v, operation) : nullptr;
    // Tested before the search is copied or the item allocated, so a refused operand leaves
    // nothing to free.
    if (right == nullptr) return nullptr;
    const TSearchResult* search = table_->search();
    auto* item = new TOperItem(TOperator::column(search->table, field_), operation, right);
    TSearchResult* narrowed = search->make_copy();
    // The search is a copy, so its old condition can become the left branch of the new item
    // without being shared with the original table's tree.
    if (narrowed->condition != nullptr)
        narrowed->condition = new TOperItem(narrowed->condition, kOpAnd, item);
    else
        narrowed->condition = item;
    // The table value takes over the copied search and deletes it in its destructor.
    return new DBTableValue(narrowed);
}

Value* DBTableFieldValue::eq(Value* x) { return DoGLE(x, kOpEqual); }
Value* DBTableFieldValue::gte(Value* x) { return DoGLE(x, kOpGreaterEqual); }
Value* DBTableFieldValue::lse(Value* x) { return DoGLE(x, kOpLessEqual); }
Value* DBTableFieldValue::ls(Value* x) { return DoGLE(x, kOpLess); }
Value* DBTableFieldValue::gt(Value* x) { return DoGLE(x, kOpGreater); }
// A bare field carries no condition to combine; "and" and "or" work on the table values that
// comparisons return.
Value* DBTableFieldValue::land(Value*) { return nullptr; }
Value* DBTableFieldValue::lor(Value*) { return nullptr; }
Value* DBTableFieldValue::match(Value* x) { return DoGLE(x, kOpLike); }
Value* DBTableFieldValue::nmatch(Value*) { return nullptr; }

// The operand x is the left side and this field the right. This side's search is copied whole and
// nested inside the new one, while the left side contributes its table name and field list.
Value* DBTableFieldValue::join(Value* x, int, CollectionValue*, Interpreter* I, bool) {
    if (I == nullptr) I = Current_Interpreter;
    Value* v = x != nullptr ? x->getValue(I) : nullptr;
    if (v == nullptr || v->type() != VTDbTableField) {
        vun_wrer("Invalid operands to join\n");
        return nullptr;
    }
    auto* left = static_cast<DBTableFieldValue*>(v);
    const TSearchResult* leftSearch = left->table()->search();
    // The left side is recorded by table name, which leaves no place for a join nested under it.
    // This side may itself be a join, since its whole search is copied.
    if (leftSearch->joined != nullptr) {
        vun_wrer("can not make this joint\n");
        return nullptr;
    }
    const TSearchResult* rightSearch = table_->search();
    // A relation already known between the two fields is reused; a negative result means there is
    // none, and an unnamed one is registered so that the new search can refer to it by number.
    int relation =
        findFieldRelation(I, rightSearch->table, field_, leftSearch->table, left->field());
    if (relation < 0) {
        auto* made = new TRelation;
        made->table1 = rightSearch->table;
        made->field1 = field_;
        made->table2 = leftSearch->table;
        made->field2 = left->field();
        made->name = "";
        relation = addRelation(I, made);
        if (relation < 0) return nullptr;
    }
    return new DBTableValue(new TSearchResult(rightSearch->make_copy(), relation, leftSearch->table,
                                              leftSearch->fields));
}

VunString DBTableFieldValue::asString(const char*, const char*) {
    return table_->search()->table + "." + field_;
}

void DBTableFieldValue::print() {
    // Closing and reopening makes the rows current. If no query was open yet this does nothing and
    // reports success, and asArrayValue below runs the select for the first time.
    if (!table_->reopenQuery()) {
        vun_wrer("Error reopening table\n");
        return;
    }
    ValueRef array(asArrayValue(nullptr, VTUnknown));
    if (array) array->print();
}

Value* DBTableFieldValue::asIarrayValue(Interpreter*) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    // An earlier At or conversion may have left the shared cursor on another row, so the walk has
    // to start by rewinding.
    query->first();
    const int n = query->records_count();
    // This return comes before the field lookup, so an empty selection gives an empty array even
    // for an unknown field name, without a message.
    if (n == 0) return new IarrayValue(0, 0);
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    int* block = new int[size_t(n)];
    for (int i = 0; i < n; ++i) {
        // Fields of other types are converted: the text "42abc" gives 42 and the real 2.6 gives
        // floor(3.1) = 3.
        block[i] = query->fields[size_t(column)]->asInteger();
        query->next();
    }
    return new IarrayValue(block, n, true);
}

// The same walk as asIarrayValue, reading asReal: rewind, return early on no rows, find the
// column, then one next() per record.
Value* DBTableFieldValue::asRarrayValue(Interpreter*) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    query->first();
    const int n = query->records_count();
    if (n == 0) return new RarrayValue(0, 0.0);
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    auto* block = new double[size_t(n)];
    for (int i = 0; i < n; ++i) {
        block[i] = query->fields[size_t(column)]->asReal();
        query->next();
    }
    return new RarrayValue(block, n, true);
}

Value* DBTableFieldValue::asSarrayValue(Interpreter*) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    query->first();
    const int n = query->records_count();
    if (n == 0) return new SarrayValue(0, "");
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    auto* texts = new StringArray(n);
    for (int i = 0; i < n; ++i) {
        // A null field is stored as the text "null", so the array cannot tell it from a row that
        // really holds that word.
        texts->data[i] = query->fields[size_t(column)]->asString();
        query->next();
    }
    return new SarrayValue(texts);
}

Value* DBTableFieldValue::asArrayValue(Interpreter* I, VType) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    query->first();
    // Unlike the typed conversions, this looks the field up even when there are no rows, because
    // the choice below needs its type.
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    // The chosen conversion asks for the query again, gets the one already open and rewinds it
    // itself, so this method leaves no cursor state it depends on. Date-times, blobs and unknown
    // types go to the collection.
    switch (query->fields[size_t(column)]->type) {
    case kSqlString: return asSarrayValue(I);
    case kSqlInt: return asIarrayValue(I);
    case kSqlReal: return asRarrayValue(I);
    default: return asCollectionValue(I);
    }
}

Value* DBTableFieldValue::asCollectionValue(Interpreter* I) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    query->first();
    // The ValueRef releases a partly filled collection when a later row fails; handOver passes the
    // finished one to the caller.
    ValueRef collection(makeCollectionValue());
    const int n = query->records_count();
    if (n == 0) return handOver(collection);
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    for (int i = 0; i < n; ++i) {
        // Values keep their own kinds here: a null cell becomes a null value, not 0 or "null" as
        // in the typed arrays.
        Value* v = dbFieldValue(query->fields[size_t(column)], I);
        if (v == nullptr) return nullptr;
        collection->Insert(v, "", -1, false);
        query->next();
    }
    return handOver(collection);
}

Value* DBTableFieldValue::asTableValue(Interpreter* I) {
    TQuery* query = openedQuery(table_);
    if (query == nullptr) return nullptr;
    query->first();
    const int column = fieldPosition(query, field_);
    if (column < 0) return nullptr;
    const int n = query->records_count();
    // The column index restricts the builder to this one field. It reads the current row and does
    // not advance, so the loop must call next() after each append.
    FieldTableBuilder builder(query, n, dbTableColumnRules(), column);
    for (int i = 0; i < n; ++i) {
        if (!builder.appendCurrent(I)) return nullptr;
        query->next();
    }
    return builder.finish();
}
