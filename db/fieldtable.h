// FieldTableBuilder: the table of some records of an open query, built
// column by column. Integer, real and text fields go straight into typed
// storage reserved at the record count, with no value per cell; the other
// kinds become values in a column of their own kind. The query table and the
// SQL table value differ only in their rules: which field codes have typed
// storage, what column the others get, and how a field becomes a value.
#pragma once

#include <vector>

#include "base/vunstring.h"
#include "values/values.h"

class BaseArrayValue;
class TField;
class TQuery;
class TableValue;

// Where the cells of a column live while the table is built.
enum class FieldStorage { Int, Real, Text, Values };

struct FieldColumnRules {
    // The storage of a field type code.
    FieldStorage (*storage)(int code);
    // An empty column for a field type code (count 0).
    BaseArrayValue* (*emptyColumn)(int code);
    // The value of one field (count 0), null after a message.
    Value* (*convert)(TField* field, Interpreter* I);
};

class FieldTableBuilder {
public:
    // Columns for the current fields of `query` (only the field at the
    // 0-based `onlyField` when it is not negative), room for `expectedRows`.
    FieldTableBuilder(TQuery* query, int expectedRows, const FieldColumnRules& rules,
                      int onlyField = -1);

    // Appends the query's current record; false when a field has no value.
    bool appendCurrent(Interpreter* I);
    // The table (flags 13, count 0), columns in field order under their
    // fields' names.
    TableValue* finish();

private:
    struct Column {
        int field = 0;  // the 0-based field it reads
        int code = 0;
        FieldStorage storage = FieldStorage::Text;
        VunString name;
        std::vector<int> ints;
        std::vector<double> reals;
        std::vector<VunString> texts;
        std::vector<int> nulls;  // 0-based rows of null cells
        ValueRef values;
    };

    Value* makeColumn(Column& c) const;

    TQuery* query_;
    const FieldColumnRules& rules_;
    std::vector<Column> columns_;
    int rows_ = 0;
};

// Field `i` (0-based) of the query's current record; null beyond the fields.
TField* queryFieldAt(TQuery* query, int i);
