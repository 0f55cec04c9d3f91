// Column indexes of a table: ColumnIndex, the sorted list of the row numbers
// of one column ordered by the column's values; TableIndexes, a table's list
// of them; and TableIndexValue, a reference to one row of a table.
//
// An index stays exact across every change to its table: the table tells
// it of row insertions, deletions, reorderings and cell stores, and each
// column keeps a change count, so that an index finding its column changed
// since it was built is rebuilt (with the same duplicates flag) at its next
// use, once.
#pragma once

#include <cstdint>

#include "base/collect.h"
#include "containers/array.h"
#include "values/values.h"

class BaseArrayValue;
class TableValue;

class ColumnIndex : public TCollection {
public:
    // Builds the index of the 0-based `column0` of `table` (not counted as
    // a reference): the rows 1..numRows sorted by the column's compare.
    // O(n log n) in rows.
    ColumnIndex(TableValue* table, bool duplicates, int column0);

    int column() const { return column_; }
    TableValue* table() const { return table_; }
    bool allowsDuplicates() const { return duplicates != 0; }
    // The 1-based row held at 0-based place `i`.
    int rowAt(int i) const { return static_cast<int>(reinterpret_cast<intptr_t>(items[i])); }

    // Binary search of `value` against the column's keys; `position`
    // receives the place found: with duplicates the first equal key (or the
    // insertion place), without them the first hit of the halving.
    bool searchValue(Value* value, int& position);
    // Inserts the 1-based `row` at its sorted place; without duplicates a
    // row whose key is already indexed is not added.
    void addKey(int row);
    // Removes the entry of the 0-based `row`, found by its current value.
    void removeKey(int row);
    // removeKey(row) then addKey(row + 1).
    void updateKey(int row);

    // Rebuilds the index when its column changed since it was built or it
    // was marked stale; the column it is on must exist. True when the index
    // is usable.
    bool makeCurrent();
    // The next makeCurrent rebuilds.
    void markStale() { stale_ = true; }
    // The column the index was built on (only compared, never read), and
    // the table's column count then.
    const BaseArrayValue* builtOn() const { return builtOn_; }
    int builtColumns() const { return builtColumns_; }
    void noteColumns(int columns) { builtColumns_ = columns; }
    void moveToColumn(int column0) { column_ = column0; }

    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;

private:
    // Fills and sorts the rows of the column as it is now.
    void build();
    BaseArrayValue* columnArray() const;

    TableValue* table_;
    int column_;
    BaseArrayValue* builtOn_ = nullptr;  // the column array at the last build
    unsigned builtStamp_ = 0;            // its change count then
    int builtRows_ = 0;                  // the row count then
    int builtColumns_ = 0;               // the table's column count then
    bool stale_ = false;
    BaseArrayValue* sortColumn_ = nullptr;  // the column compared while building
};

// A table's indexes, sorted by column number, one per column; owns them.
class TableIndexes : public TCollection {
public:
    TableIndexes();
    ~TableIndexes() override;

    ColumnIndex* indexAt(int i) const { return static_cast<ColumnIndex*>(items[i]); }
    // The index of the 0-based column, or null.
    ColumnIndex* find(int column0);
    // Follows columns that moved within `table` (indexes whose column is
    // gone are dropped) and keeps the list sorted by column.
    void followColumns(TableValue* table);
    // Every index rebuilds at its next use.
    void markAllStale();

    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
};

// A reference to one row of a table (type '.'); reads as the row's
// collection.
class TableIndexValue : public Value {
public:
    // Holds `table` (one reference) and the 1-based `row`.
    TableIndexValue(TableValue* table, int row, unsigned flags = kOrdinaryFlags);
    ~TableIndexValue() override;

    // 'c': a row reads as a collection.
    VType getType(int level) override;
    // The row as a new collection (the table's getRow).
    Value* getValue(Interpreter* I) override;
    // A column name: that column's cell of the row ("table has no column
    // '%s'\n" when there is none); any other index: the row indexed by it.
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;

private:
    TableValue* table_;
    int row_;
    ValueRef lastRow_;  // the row getValue made last
};
