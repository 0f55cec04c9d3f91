// Column indexes of tables and what uses them: index upkeep, the relational
// search, the index-assisted comparison, the row filters and the three
// uniqueness forms of a table, and the row reference value.
#include "arrays/tableindex.h"

#include <algorithm>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/arraysort.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/roworder.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "values/optable.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

// Keeps, for a table column, a list of row numbers sorted by the column's cells, and selects rows
// with it. getIndex is the gate: it first follows columns that moved, then lets the index rebuild
// itself when it is out of date, so table changes need only mark indexes stale. search halves to
// the place of a value and walks outward from it, and filter wraps the rows found in a selection.
// Function filters, pattern filters and the Unique forms go through the rows without an index.
// List items are integers cast to pointers and must not be dereferenced; indexed rows are 1-based,
// index columns 0-based.
void* rowItem(int row) { return reinterpret_cast<void*>(static_cast<intptr_t>(row)); }
int itemRow(void* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)); }

// Below this share of the rows (in percent, integer division) a found row
// list is handed out as row numbers, from it on as a mask.
constexpr int kListPercent = 9;

}  // namespace

// ---- ColumnIndex -------------------------------------------------------------------

ColumnIndex::ColumnIndex(TableValue* table, bool duplicates_, int column0)
    : TCollection(1000, 0), table_(table), column_(column0) {
    duplicates = duplicates_ ? 1 : 0;
    build();
}

BaseArrayValue* ColumnIndex::columnArray() const { return table_->AtCol(column_ + 1); }

// Records the column array, its change count and the table's size before filling, because
// makeCurrent and followColumns later compare against these. Without a column the index stays
// empty and unsorted.
void ColumnIndex::build() {
    BaseArrayValue* column = columnArray();
    sorted = 0;
    count = 0;
    stale_ = false;
    builtOn_ = column;
    builtStamp_ = column != nullptr ? column->changeCount() : 0;
    builtRows_ = table_->numRows();
    builtColumns_ = table_->numCols();
    if (column == nullptr) return;
    // With sorted at 0 the rows go in as they come, and the one Sort below orders them all.
    // sortColumn_ must be set before that Sort, since Compare reads the cells through it.
    for (int row = 1; row <= table_->numRows(); ++row) Insert(rowItem(row));
    sortColumn_ = column;
    if (count > 1) Sort(0, count - 1, false);
    sorted = 1;
}

// Rebuilds on any of four signs: the stale mark, another array standing at the column's place, a
// new change count, or a different row count. False means the column no longer exists, and
// getIndex then drops the index.
bool ColumnIndex::makeCurrent() {
    BaseArrayValue* column = columnArray();
    if (column == nullptr) return false;
    if (stale_ || column != builtOn_ || column->changeCount() != builtStamp_ ||
        table_->numRows() != builtRows_) {
        build();
    }
    sortColumn_ = column;
    return true;
}

// The row number is itself the key; Compare looks up the cells behind two such numbers.
void* ColumnIndex::KeyOf(void* item) { return item; }

// Items hold 1-based rows while the column compares 0-based elements, hence the two subtractions.
// sortColumn_ must be set before anything that compares.
int ColumnIndex::Compare(void* key1, void* key2) {
    return sortColumn_->compare(itemRow(key1) - 1, itemRow(key2) - 1, 0, 0, 0);
}

// Keys 3, 5, 5, 8 with duplicates: for 5 the first middle is place 1, a hit, but halving goes on
// to the left and ends at position 1, the first 5. For 6 it ends at position 3, where 6 would be
// inserted, and returns false.
bool ColumnIndex::searchValue(Value* value, int& position) {
    BaseArrayValue* column = columnArray();
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (column != nullptr && lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = column->compareKey(rowAt(mid) - 1, value);
        if (c < 0) {
            lo = mid + 1;
            continue;
        }
        if (c == 0) {
            found = true;
            // Setting lo to the hit ends the loop, as hi drops below it on the next step, and
            // leaves the hit as the position.
            if (!duplicates) lo = mid;
        }
        hi = mid - 1;
    }
    position = lo;
    return found;
}

void ColumnIndex::addKey(int row) {
    sortColumn_ = columnArray();
    if (sortColumn_ == nullptr) return;
    Insert(rowItem(row));
    // Taking over the column's present change count and the row count keeps makeCurrent from
    // rebuilding for a change this insertion has covered. The index must therefore be exact for
    // all other rows when addKey is called.
    builtStamp_ = sortColumn_->changeCount();
    builtRows_ = table_->numRows();
}

// The entry is located through the cell's value, so the cell must still exist and hold the value
// it was indexed under. `row` is 0-based, the stored entry is row + 1.
void ColumnIndex::removeKey(int row) {
    BaseArrayValue* column = columnArray();
    if (column == nullptr) return;
    ValueRef value = ValueRef::adopt(column->at(row + 1, nullptr));
    int position = 0;
    if (!value || !searchValue(value.get(), position)) return;
    // Equal keys stand together: the entry of this very row is looked for
    // on both sides of the place found, so that another row's entry with
    // the same key is never the one removed.
    for (int i = position; i < count && column->compareKey(rowAt(i) - 1, value.get()) == 0; ++i) {
        if (rowAt(i) == row + 1) return Delete(i);
    }
    for (int i = position - 1; i >= 0 && column->compareKey(rowAt(i) - 1, value.get()) == 0; --i) {
        if (rowAt(i) == row + 1) return Delete(i);
    }
}

// The same row is passed in two forms: removeKey counts from 0, addKey from 1.
void ColumnIndex::updateKey(int row) {
    removeKey(row);
    addKey(row + 1);
}

// ---- TableIndexes -------------------------------------------------------------------

TableIndexes::TableIndexes() : TCollection(10, 5) { sorted = 1; }

// The items are freed here and not left to the base destructor, where the FreeItem override of
// this class could no longer be reached.
TableIndexes::~TableIndexes() { FreeAll(); }

void* TableIndexes::KeyOf(void* item) { return rowItem(static_cast<ColumnIndex*>(item)->column()); }

int TableIndexes::Compare(void* key1, void* key2) { return itemRow(key1) - itemRow(key2); }

// The cast is needed for the index's destructor to run; deleting through a void pointer would not
// call it.
void TableIndexes::FreeItem(void* item) { delete static_cast<ColumnIndex*>(item); }

ColumnIndex* TableIndexes::find(int column0) {
    int i = 0;
    return Search(rowItem(column0), i) ? indexAt(i) : nullptr;
}

void TableIndexes::markAllStale() {
    for (int i = 0; i < count; ++i) indexAt(i)->markStale();
}

// Recognises a column by the address of its array, not by its number. Example: an index on column
// 3 of five; after column 1 is deleted its array is found at 2, and the index is renumbered to 2
// without a rebuild.
void TableIndexes::followColumns(TableValue* table) {
    const int columns = table->numCols();
    bool moved = false;
    // Runs backwards so that freeing entry i does not shift entries still to be visited.
    for (int i = count - 1; i >= 0; --i) {
        ColumnIndex* index = indexAt(i);
        if (table->AtCol(index->column() + 1) == index->builtOn()) {
            index->noteColumns(columns);
            continue;
        }
        // The column array the index was built on, wherever it stands now.
        int found = -1;
        for (int c = 1; c <= columns && found < 0; ++c) {
            if (table->AtCol(c) == index->builtOn()) found = c - 1;
        }
        // Gone with fewer columns than at the build: the indexed column was
        // deleted. Gone otherwise: it was replaced in its place, and the
        // index is rebuilt on the new one at its next use.
        if (found >= 0) {
            index->moveToColumn(found);
            index->noteColumns(columns);
            moved = true;
        } else if (columns < index->builtColumns() || index->column() >= columns) {
            Free(i);
        }
    }
    if (!moved) return;
    // Two indexes may now name one column: the later one goes.
    sorted = 0;
    if (count > 1) Sort(0, count - 1, false);
    sorted = 1;
    for (int i = count - 1; i > 0; --i) {
        if (indexAt(i)->column() == indexAt(i - 1)->column()) Free(i);
    }
}

// ---- the table's index operations ------------------------------------------------------------

ColumnIndex* TableValue::createIndex(int column0, bool duplicates) {
    if (column0 < 0 || column0 >= numCols()) return nullptr;
    if (ColumnIndex* existing = getIndex(column0)) return existing;
    if (indexes == nullptr) indexes = new TableIndexes();
    auto* index = new ColumnIndex(this, duplicates, column0);
    indexes->Insert(index);
    return index;
}

ColumnIndex* TableValue::getIndex(int column0) {
    if (indexes == nullptr) return nullptr;
    // Must come before find: until the indexes have followed their columns, a column number may
    // lead to the index of another column.
    indexes->followColumns(this);
    ColumnIndex* index = indexes->find(column0);
    if (index == nullptr) return nullptr;
    if (!index->makeCurrent()) {
        dropIndex(column0);
        return nullptr;
    }
    return index;
}

ColumnIndex* TableValue::get_index(int column0) { return getIndex(column0); }

bool TableValue::dropIndex(int column0) {
    if (indexes == nullptr) return false;
    int i = 0;
    if (!indexes->Search(reinterpret_cast<void*>(static_cast<intptr_t>(column0)), i)) return false;
    indexes->Free(i);
    return true;
}

// Goes through getIndex, so an outdated index is rebuilt first and the row is then taken out of an
// exact list. `row` is 0-based and must still be in the table.
void TableValue::removeKeys(int row, int column0) {
    if (ColumnIndex* index = getIndex(column0)) index->removeKey(row);
}

void TableValue::showIndexes() {
    if (indexes != nullptr) indexes->followColumns(this);
    if (indexes == nullptr || indexes->count == 0) {
        vun_wrou("table does not contain indexes");
        return;
    }
    for (int i = 0; i < indexes->count; ++i)
        vun_wrou("%s ", colName(indexes->indexAt(i)->column() + 1));
}

// The place and number of rows are not needed, as the whole index is rebuilt. Marking only sets a
// flag, so many insertions in a row cost one rebuild at the next use.
void TableValue::indexRowsInserted(int, int) {
    if (indexes != nullptr) indexes->markAllStale();
}

void TableValue::indexRowsDeleted(int, int) {
    if (indexes != nullptr) indexes->markAllStale();
}

// Only the index of the changed column is marked; a cell store does not affect the order of the
// others.
void TableValue::indexCellChanged(int, int column0) {
    if (indexes == nullptr) return;
    if (ColumnIndex* index = indexes->find(column0)) index->markStale();
}

void TableValue::indexesReordered() {
    if (indexes != nullptr) indexes->markAllStale();
}

void TableValue::releaseIndexes() {
    delete indexes;
    indexes = nullptr;
}

// ---- relational search ---------------------------------------------------------------------

bool TableValue::search(ColumnIndex* index, Value* value, int op, Array<int>& rows) {
    if (op < OpEq || op > OpGte) return false;
    BaseArrayValue* column = AtCol(index->column() + 1);
    int pos = 0;
    if (column == nullptr || !index->searchValue(value, pos)) return false;
    auto key = [&](int i) { return column->compareKey(index->rowAt(i) - 1, value); };
    auto take = [&](int i) { rows.insertAt(rows.size, index->rowAt(i)); };
    const int n = index->count;
    // Each case walks up from pos and then down from pos - 1, because without duplicates pos may
    // lie anywhere in a run of equal keys. Keys 3, 5, 5, 8 and OpLs 5: pos is 1, the walk up
    // passes both 5s and stops at 8, the walk down takes 3.
    switch (op) {
    case OpEq:
        for (int i = pos; i < n && key(i) == 0; ++i) take(i);
        for (int i = pos - 1; i >= 0 && key(i) == 0; --i) take(i);
        break;
    // The strict operators step over equal keys instead of stopping at them, since the wanted keys
    // lie beyond that run.
    case OpLs:
        for (int i = pos; i < n && key(i) <= 0; ++i) {
            if (key(i) < 0) take(i);
        }
        for (int i = pos - 1; i >= 0 && key(i) <= 0; --i) {
            if (key(i) < 0) take(i);
        }
        break;
    case OpGt:
        for (int i = pos; i < n && key(i) >= 0; ++i) {
            if (key(i) > 0) take(i);
        }
        for (int i = pos - 1; i >= 0 && key(i) >= 0; --i) {
            if (key(i) > 0) take(i);
        }
        break;
    case OpLse:
        for (int i = pos; i < n && key(i) <= 0; ++i) take(i);
        for (int i = pos - 1; i >= 0 && key(i) <= 0; --i) take(i);
        break;
    default:  // OpGte
        for (int i = pos; i < n && key(i) >= 0; ++i) take(i);
        for (int i = pos - 1; i >= 0 && key(i) >= 0; --i) take(i);
        break;
    }
    return true;
}

// Removes from `rows` (1-based) the rows whose cell of `column` is null.
static void dropNullRows(BaseArrayValue* column, Array<int>& rows) {
    if (column->getNullMask() == nullptr) return;
    // Packs the kept rows to the front in place; kept never passes k, so no unread entry is
    // overwritten.
    int kept = 0;
    for (int k = 0; k < rows.size; ++k)
        if (!column->isNull(rows.data[k] - 1)) rows.data[kept++] = rows.data[k];
    rows.size = kept;
}

// Null means the index cannot answer: the column has none, or a single value was not found among
// its keys. With an array of values the rows of each element are gathered, and elements that are
// not found add nothing.
Value* TableValue::filter(int column0, int op, Value* value) {
    ColumnIndex* index = getIndex(column0);
    if (index == nullptr) return nullptr;
    Array<int> rows(0);
    if (value->isArray()) {
        const int n = value->size(0, -1);
        for (int p = 1; p <= n; ++p) {
            ValueRef element = ValueRef::adopt(value->at(p, nullptr));
            if (element) search(index, element.get(), op, rows);
        }
    } else if (!search(index, value, op, rows)) {
        return nullptr;
    }
    // A null cell compares with no value but null itself.
    if (value->type() != VTNull) dropNullRows(AtCol(column0 + 1), rows);
    const int r = numRows();
    // A table without rows finds none: the empty row list, no division.
    Value* selected;
    // Integer division decides: 99 of 1000 rows give 9 and stay a list, 100 of 1000 give 10 and
    // become a mask.
    if (r == 0 || rows.size * 100 / r <= kListPercent) {
        if (vunHooks().switchOn(ShellSwitch::Bug)) vun_wrou("using Iarray for index\n");
        selected = new IarrayValue(rows, nullptr);
    } else {
        if (vunHooks().switchOn(ShellSwitch::Bug)) vun_wrou("using Larray for index\n");
        VunBitSet mask(r, 0);
        // Row numbers are 1-based, mask bits 0-based.
        for (int k = 0; k < rows.size; ++k) mask.qSetBit(rows.data[k] - 1);
        selected = new LarrayValue(mask);
    }
    ValueRef held(selected);
    return new SelectionValue(this, SelectionValue::SliceIndex, selected, kOrdinaryFlags);
}

// ---- filters ------------------------------------------------------------------------------

Value* TableValue::Filter(Value* fn, Interpreter* I) {
    const int n = numRows();
    VunBitSet mask(n, 0);
    for (int row = 1; row <= n; ++row) {
        ValueRef cells(getRow(row));
        if (!cells) return nullptr;
        Value* args[] = {cells.get()};
        ValueRef answer = ValueRef::adopt(callFunction(fn, 1, args, I));
        if (!answer) return nullptr;
        // Only a logical answer can select a row; a nonzero number of another type leaves it out.
        if (answer->type() == VTLogical && integerOperand(answer.get()) != 0) mask.qSetBit(row - 1);
    }
    ValueRef bits(new LarrayValue(mask));
    return new SelectionValue(this, SelectionValue::SliceIndex, bits.get(), kOrdinaryFlags);
}

// A row is taken when every pattern matches at least one of its cells; different patterns may
// match in different columns. Null cells and empty texts match nothing, and without patterns the
// result is an empty table.
TableValue* TableValue::filter(VunStringVector& patterns) {
    auto* result = static_cast<TableValue*>(makeEmpty());
    const int columns = numCols();
    if (patterns.size() == 0 || columns == 0) return result;
    const int n = numRows();
    for (int row = 1; row <= n; ++row) {
        bool taken = true;
        for (int k = 0; k < patterns.size() && taken; ++k) {
            const VunString& pattern = patterns[k];
            bool matched = false;
            for (int c = 1; c <= columns && !matched; ++c) {
                ValueRef cell = ValueRef::adopt(AtCol(c)->at(row, nullptr));
                if (!cell || cell->type() == VTNull) continue;
                const VunString text = cell->asString(nullptr, nullptr);
                if (text.length() == 0) continue;
                matched =
                    check_n_match(text.cs(), text.length(), pattern.cs(), pattern.length(), 1);
            }
            taken = matched;
        }
        if (!taken) continue;
        ValueRef cells(getRow(row));
        if (cells) result->addRow(static_cast<BaseArrayValue*>(cells.get()), nullptr, -1);
    }
    return result;
}

// ---- uniqueness -------------------------------------------------------------------------------

// The first row (0-based) of each distinct combination of cells of `keys`
// among `n` rows, in table order: the rows are ordered by the keys (a
// stable sort of row numbers, so the first of equal rows leads its run),
// and the leader of every run is kept.
static std::vector<int> firstOccurrences(const std::vector<BaseArrayValue*>& keys, int n) {
    std::vector<KeyAttr> list;
    for (BaseArrayValue* key : keys) list.push_back(KeyAttr{key});
    // keyOrder and keysCompare get the list without a length, so a default entry closes it.
    list.push_back(KeyAttr{});
    const std::vector<int> rows = keyOrder(list.data(), 0, n);
    // Cells b, a, b, a sort to rows 1, 3, 0, 2. Rows 1 and 0 differ from the row before them in
    // that order and are marked, so the second pass returns 0, 1, back in table order.
    std::vector<char> leads(static_cast<size_t>(n), 0);
    for (size_t k = 0; k < rows.size(); ++k)
        if (k == 0 || keysCompare(list.data(), rows[k - 1], rows[k]) != 0)
            leads[size_t(rows[k])] = 1;
    std::vector<int> kept;
    for (int i = 0; i < n; ++i)
        if (leads[size_t(i)] != 0) kept.push_back(i);
    return kept;
}

// A new table like `table` holding the first row of each distinct
// combination of the cells of `keys`.
static TableValue* distinctRows(TableValue* table, const std::vector<BaseArrayValue*>& keys) {
    auto* result = static_cast<TableValue*>(table->makeEmpty());
    for (int row : firstOccurrences(keys, table->numRows())) result->InsertFrom(table, row + 1, -1);
    return result;
}

// An unknown column number gives an empty table without a message, whereas the form taking names
// reports the name and returns null.
TableValue* TableValue::Unique(int column) {
    BaseArrayValue* key = AtCol(column);
    if (key == nullptr) return static_cast<TableValue*>(makeEmpty());
    return distinctRows(this, {key});
}

TableValue* TableValue::Unique(int count, char** names) {
    std::vector<BaseArrayValue*> keys;
    for (int k = 0; k < count; ++k) {
        BaseArrayValue* key = AtCol(names[k]);
        if (key == nullptr) {
            vun_wrer("table has no column '%s'\n", names[k]);
            return nullptr;
        }
        keys.push_back(key);
    }
    return distinctRows(this, keys);
}

TableValue* TableValue::Unique() {
    std::vector<BaseArrayValue*> keys;
    for (int c = 1; c <= numCols(); ++c) keys.push_back(AtCol(c));
    return distinctRows(this, keys);
}

// ---- row reference ------------------------------------------------------------------------------

TableIndexValue::TableIndexValue(TableValue* table, int row, unsigned flags)
    : Value(VTIndex, flags | 0x40), table_(table), row_(row) {
    // Keeps the table alive as long as this reference to its row exists; the destructor gives the
    // count back.
    table_->addRef();
}

TableIndexValue::~TableIndexValue() { table_->release(); }

VType TableIndexValue::getType(int) { return VTCollection; }

Value* TableIndexValue::getValue(Interpreter*) {
    // The row is made anew at every read and kept until the next one, so
    // that the caller receives it without owning it, as from a variable.
    lastRow_ = ValueRef(table_->getRow(row_));
    // The next call replaces lastRow_, so a caller that keeps the row longer has to take its own
    // reference.
    return lastRow_.get();
}

Value* TableIndexValue::At(Value* index, Interpreter* I) {
    if (index->type() == VTString) {
        const char* name = static_cast<StringValue*>(index)->text().cs();
        BaseArrayValue* column = table_->AtCol(name);
        if (column == nullptr) {
            vun_wrer("table has no column '%s'\n", name);
            return nullptr;
        }
        // The cell is read straight from the column, without making the whole row first.
        return column->at(row_, I);
    }
    ValueRef cells = ValueRef::adopt(table_->at(row_, I));
    if (!cells) return nullptr;
    return cells->At(index, I);
}

Value* TableIndexValue::At(int, Value**, Interpreter*) { return nullptr; }
