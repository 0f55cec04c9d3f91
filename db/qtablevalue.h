// QtableValue: the query table, the script value ('Q', class "qtable") over
// the open cursor of an SQL query. A whole query table stands for every
// record of the result, a row query table for one record; all the query
// tables of one query share its TQuery and the last of them deletes it.
// Nothing is copied: each access positions the cursor and turns the fetched
// fields into values.
#pragma once

#include "values/values.h"

class TQuery;
class TField;
class TableValue;
class CollectionValue;

class QtableValue : public Value {
public:
    // Nested loops over one value.
    static constexpr int kLoopLevels = 10;

    // A whole query table over `query`: one more holder of the query.
    QtableValue(TQuery* query, unsigned flags);
    // A row query table for the 0-based record `row`.
    QtableValue(TQuery* query, int row, unsigned flags);
    // One holder less; the last deletes the query.
    ~QtableValue() override;

    TQuery* query() const { return query_; }
    bool isRow() const { return rowFlag_ != 0; }
    int row() const { return row_; }
    // Moves a row query table to the 0-based record `row`.
    void setRow(int row) { row_ = row; }

    // "Operation not supported\n" and "Hint: cast to table()\n"; false.
    static bool NotSupported();
    // A table with one empty column of each field's kind, under its name.
    TableValue* makeEmptyTable();

    bool isSimple() override;
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // Records (dimension 0) or fields (dimension 1); 1 otherwise.
    int size(int dimension, int part) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    int numInd() override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    // The cell update: writes `v` into the record's field in the database.
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    const char* nameAt(int index) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    Value* getValue(Interpreter* I) override;
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    void upLevel() override;
    Value* ForEach(Value* x, Interpreter* I) override;
    Value* Filter(Value* x, Interpreter* I) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    // Writes in any style as the table (or, for a row, the collection) the
    // value converts to, the same as `show`.
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;
    // The number of records, as a table answers its rows.
    Value* length() override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asCollectionValue(Interpreter* I) override;
    Value* asTableValue(Interpreter* I) override;
    int get_packet_size() override;
    void get_as_packet(char* out) override;

private:
    // The rows from..to (0-based, inclusive; none when to < from) as a table.
    Value* rowsAsTable(int from, int to, Interpreter* I);

    int positions_[kLoopLevels] = {};
    QtableValue* items_[kLoopLevels] = {};
    int level_ = 0;
    TQuery* query_;
    int row_ = 0;
    unsigned char rowFlag_ = 0;
};

// The script value of a fetched field (flags 13, count 0): text, integer,
// 64-bit integer, date or real, a typed null for a null field; null after
// "Unknown field type\n".
Value* value_from_field(TField* field, Interpreter* I);

// The whole column of the field `name` as an array of its kind; null after
// "Invalid field name '%s'\n" or for a field of unknown type.
Value* get_column(TQuery* query, const char* name, Interpreter* I);

// Inserts the current record's fields into `collection`, each under its
// field's name; false (the collection partly filled) when a field has no
// value.
bool process_fields(Interpreter* I, TQuery* query, CollectionValue* collection);

// Reads a two-index cell address (record number and field name or number,
// either order for a name), moves the cursor to the record and gives the
// field; false after the message.
bool parse_index(int n, Value** indexes, Interpreter* I, TQuery* query, int& row, int& column,
                 TField*& field);
