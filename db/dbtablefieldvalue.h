// DBTableFieldValue: one field of an SQL table value (type 'b', class
// "dbtablefield"). Compared with a constant it gives a narrowed SQL table
// value; converted, it reads the field over the table's selected rows; a
// join of two field values links their tables through a relation.
#pragma once

#include "base/vunstring.h"
#include "values/values.h"

class DBTableValue;

class DBTableFieldValue : public Value {
public:
    // Holds one reference to `table` for its whole life.
    DBTableFieldValue(DBTableValue* table, const VunString& field, unsigned flags = kOrdinaryFlags);
    ~DBTableFieldValue() override;

    DBTableValue* table() const { return table_; }
    const VunString& field() const { return field_; }

    bool isSimple() override;
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // The table's record count; 0 after "Error opening query\n".
    int size(int dimension, int part) override;
    // The field in record `index` (1-based), one reference for the caller.
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    Value* eq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    // The field join: `x` (the other field value) linked to this field.
    Value* join(Value* x, int op, CollectionValue* keys, Interpreter* I, bool flag) override;
    Value* match(Value* x) override;
    Value* nmatch(Value* x) override;
    // table.field
    VunString asString(const char* format, const char* format2) override;
    // The field over the rows as they are in the database now.
    void print() override;
    // The field over all selected rows, allocated at the record count: 0,
    // 0.0 or "null" for a null field.
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    // A typed array by the field's type, else a collection.
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asCollectionValue(Interpreter* I) override;
    // A one-column table of the selected rows.
    Value* asTableValue(Interpreter* I) override;

private:
    // The new SQL table value whose condition adds (field `operation` x),
    // or null for an operand the comparison does not take.
    Value* DoGLE(Value* x, int operation);

    DBTableValue* table_;
    VunString field_;
};
