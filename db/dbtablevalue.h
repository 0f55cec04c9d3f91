// DBTableValue: a lazy view of one SQL table, or of joined tables, on the
// current connection (type 'B', class "dbtable"): a search in built form
// and the query that ran it, if it has run. Narrowing, combining, joining
// and projecting build new searches; the select runs once, when rows are
// first needed, and rows are then read by position.
#pragma once

#include "values/values.h"

struct FieldColumnRules;
class TDatabase;
class TField;
class TQuery;
class TSearchResult;

class DBTableValue : public Value {
public:
    // Takes `search` (never null) and `query` (may be null) over.
    explicit DBTableValue(TSearchResult* search, TQuery* query = nullptr,
                          unsigned flags = kOrdinaryFlags);
    // Deletes the search and the query.
    ~DBTableValue() override;

    TSearchResult* search() const { return search_; }
    TQuery* query() const { return query_; }
    // Replaces the query (the old one is deleted).
    void setQuery(TQuery* query);
    // Runs the select unless a query is open; true when one is open after.
    // A failed select writes the server's text and leaves no query, so the
    // next access tries again.
    bool openQuery();
    // Closes and opens the open query again so that the select runs anew;
    // false (and no query left) when that fails.
    bool reopenQuery();

    bool isSimple() override;
    // A new value with a copy of the search and no query.
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // Runs the select: records (dimension 0), fields (1), else 1; 0 after
    // "Error opening query\n".
    int size(int dimension, int part) override;
    // A record number: that record as a collection named by the fields; a
    // field name: the field value; a string array: the projection on those
    // fields. One reference for the caller.
    Value* At(Value* index, Interpreter* I) override;
    // Two indexes (record, field name) in either order: one cell.
    Value* At(int n, Value** indexes, Interpreter* I) override;
    // Sets the field `index` of every selected row to `v` in the database.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    const char* nameAt(int position) override;
    // Inserts the named items of the collection `item` as one row: 1, or 0
    // (refused) or -1 (the statement failed) after a message.
    int Insert(Value* item, const char* name, int position, bool flag) override;
    // The value itself when a query is open after `openQuery`, else null.
    Value* make_query() override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    // The table join: `x` (the other SQL table value) joined to this one
    // through a known relation of their tables.
    Value* join(Value* x, int op, CollectionValue* keys, Interpreter* I, bool flag) override;
    // The select statement of the search.
    VunString asString(const char* format, const char* format2) override;
    // The rows as they are in the database now.
    void print() override;
    Value* asTableValue(Interpreter* I) override;

protected:
    // The conditions of this value and `other` joined by "and" (8) or
    // "or" (9) into a new value of this value's search.
    Value* DoAndOr(Value* other, int operation);

    TQuery* query_;
    TSearchResult* search_;
};

// The script value of one fetched field of an SQL table (count 0): text
// for string and blob fields, integer, date or real by the field's type,
// the query table's reading for the other types; a null field is a null
// standing for an integer. Null after "Unknown field type\n".
Value* dbFieldValue(TField* field, Interpreter* I);
// The column that holds fields of type `code` in the tables of SQL table
// values (count 0): string, integer or real array, else a collection.
Value* dbFieldColumn(int code);
// The column rules of the tables made from SQL table values: typed columns
// for strings, integers and reals, collections of `dbFieldValue` for the rest.
const FieldColumnRules& dbTableColumnRules();
// The current connection; "Not connected to SQL\n" and null without one.
TDatabase* dbConnectionOrReport(Interpreter* I);
