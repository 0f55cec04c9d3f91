// Cell formulas and column links of a table. A formula is a script function
// attached to one cell; the table runs all of them lazily, once, before the
// next read after something marked it (TableValue::do_recalc). Formulas
// follow row and column insertions and deletions: the cells of deleted rows
// or columns lose theirs, later ones are renumbered.
#pragma once

#include "base/collect.h"

class Value;
class TableValue;

// One formula: the 1-based cell and the function (one reference held).
struct TTableFunction {
    TTableFunction(int aRow, int aColumn, Value* fn);
    ~TTableFunction();
    TTableFunction(const TTableFunction&) = delete;
    TTableFunction& operator=(const TTableFunction&) = delete;

    int row;
    int column;
    Value* function;
};

// A table's formulas, sorted by (row, column), one per cell; owns them.
class TTablefuncCollection : public TCollection {
public:
    TTablefuncCollection();
    ~TTablefuncCollection() override;

    TTableFunction* entryAt(int i) const { return static_cast<TTableFunction*>(items[i]); }
    // The entry of the cell, or null.
    TTableFunction* find(int row, int column);
    // Stores `fn` as the cell's formula, replacing the one it had.
    void set(int row, int column, Value* fn);
    // A new collection with the same entries (each function shared, one
    // more reference).
    TTablefuncCollection* makeCopy();
    // Rows (`columns` false) or columns from 1-based `from` moved by
    // `count`: negative deletes -count of them (their formulas go), positive
    // inserts that many before `from`.
    void shift(int from, int count, bool columns);

    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
};

// A link of one column of a table to a column of another table.
struct ColumnLink {
    int column;         // the linked column of this table
    TableValue* table;  // the other table (not counted)
    int otherColumn;    // 0-based column in the other table
};

// A table's column links, sorted by column, one per column; owns them.
class ColumnProperties : public TCollection {
public:
    ColumnProperties();
    ~ColumnProperties() override;

    // The link of `column`, or null.
    ColumnLink* find(int column);

    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
};
