// Cell formulas, their lazy recalculation and renumbering, column links and
// the column move of a table.
#include "arrays/tablefunc_collect.h"

#include <cstdint>

#include "arrays/arrayhelpers.h"
#include "arrays/tablevalues.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

// ---- formulas -----------------------------------------------------------------------------

TTableFunction::TTableFunction(int aRow, int aColumn, Value* fn)
    : row(aRow), column(aColumn), function(fn) {
    // The entry holds its own reference, so the function lives as long as the formula does,
    // whatever happens to the variable it came from.
    if (function != nullptr) function->addRef();
}

// A search key carries no function.
TTableFunction::~TTableFunction() {
    if (function != nullptr) function->release();
}

TTablefuncCollection::TTablefuncCollection() : TCollection(10, 5) { sorted = 1; }

// The entries must be freed here: once the base destructor runs, a virtual call no longer reaches
// this class's FreeItem.
TTablefuncCollection::~TTablefuncCollection() { FreeAll(); }

int TTablefuncCollection::Compare(void* key1, void* key2) {
    const auto* a = static_cast<TTableFunction*>(key1);
    const auto* b = static_cast<TTableFunction*>(key2);
    // Entries are ordered by row, then by column, so (2, 9) comes before (3, 1). Recalculation
    // follows this order too.
    if (a->row != b->row) return a->row < b->row ? -1 : 1;
    return a->column < b->column ? -1 : a->column > b->column ? 1 : 0;
}

void TTablefuncCollection::FreeItem(void* item) { delete static_cast<TTableFunction*>(item); }

// The result still belongs to the list and must not be used after the entry is replaced or shifted
// away.
TTableFunction* TTablefuncCollection::find(int row, int column) {
    TTableFunction key(row, column, nullptr);
    int i = 0;
    return Search(&key, i) ? entryAt(i) : nullptr;
}

void TTablefuncCollection::set(int row, int column, Value* fn) {
    TTableFunction key(row, column, nullptr);
    int i = 0;
    // The old entry goes first, so a cell has at most one formula.
    if (Search(&key, i)) Free(i);
    Insert(new TTableFunction(row, column, fn));
}

TTablefuncCollection* TTablefuncCollection::makeCopy() {
    auto* copy = new TTablefuncCollection();
    for (int i = 0; i < count; ++i) {
        const TTableFunction* entry = entryAt(i);
        // The copy gets its own entries but shares the functions, each new entry adding a
        // reference.
        copy->Insert(new TTableFunction(entry->row, entry->column, entry->function));
    }
    return copy;
}

// Moves the places at or after `from` by `count_`. A negative count first drops entries in the
// deleted stretch: with from 3 and count -2, places 3 and 4 are freed and 5 becomes 3. With count
// 1, place 3 becomes 4.
void TTablefuncCollection::shift(int from, int count_, bool columns) {
    // The loop runs backwards because Free closes the gap, which would make a forward loop skip
    // the next entry.
    for (int i = count - 1; i >= 0; --i) {
        TTableFunction* entry = entryAt(i);
        int& place = columns ? entry->column : entry->row;
        if (place < from) continue;
        if (count_ < 0 && place < from - count_) {
            Free(i);
            continue;
        }
        place += count_;
    }
    // Renumbering columns changes the order within a row.
    if (columns && count > 1) {
        sorted = 0;
        Sort(0, count - 1, false);
        sorted = 1;
    }
}

// ---- links ---------------------------------------------------------------------------------

ColumnProperties::ColumnProperties() : TCollection(10, 5) { sorted = 1; }

ColumnProperties::~ColumnProperties() { FreeAll(); }

void* ColumnProperties::KeyOf(void* item) { return item; }

int ColumnProperties::Compare(void* key1, void* key2) {
    // Column numbers are small and not negative, so the difference can't overflow.
    return static_cast<ColumnLink*>(key1)->column - static_cast<ColumnLink*>(key2)->column;
}

void ColumnProperties::FreeItem(void* item) { delete static_cast<ColumnLink*>(item); }

ColumnLink* ColumnProperties::find(int column) {
    ColumnLink key{column, nullptr, 0};
    int i = 0;
    return Search(&key, i) ? static_cast<ColumnLink*>(items[i]) : nullptr;
}

// ---- the table's side ---------------------------------------------------------------------------

void TableValue::releaseFormulasAndLinks() {
    delete formulas;
    // The pointers are cleared because the other methods take null to mean that there are no
    // formulas or links, and a second call then does nothing.
    formulas = nullptr;
    delete columnProperties;
    columnProperties = nullptr;
}

void TableValue::copyFormulasTo(TableValue* copy) {
    if (formulas == nullptr) return;
    delete copy->formulas;
    copy->formulas = formulas->makeCopy();
    // A recalculation still pending here is pending in the copy too, so its first read brings its
    // cells up to date.
    copy->needrecalc = needrecalc;
    copy->inRecalc = inRecalc;
}

void TableValue::setFormula(int row, int column, Value* fn) {
    if (formulas == nullptr) formulas = new TTablefuncCollection();
    formulas->set(row, column, fn);
    // Nothing is computed yet: the formula runs at the next read that calls do_recalc.
    needrecalc = 1;
}

// Calls the cell's formula with the table, the row and the column, both counted from 1. The result
// carries a reference that the caller must release. Null means either no formula or a failed call.
Value* TableValue::getByFormula(int row, int column) {
    if (formulas == nullptr) return nullptr;
    TTableFunction* entry = formulas->find(row, column);
    if (entry == nullptr) return nullptr;
    ValueRef rowNumber(makeIntValue(row));
    ValueRef columnNumber(makeIntValue(column));
    Value* args[] = {this, rowNumber.get(), columnNumber.get()};
    return callFunction(entry->function, 3, args, nullptr);
}

bool TableValue::do_recalc() {
    if (formulas == nullptr) return true;
    // Set before the first formula runs, so that its reads of this table see the cells as they
    // stand and don't recalculate again.
    inRecalc = 1;
    if (needrecalc) {
        // A formula may set or drop formulas while it runs: each pass goes
        // by place and stops at the end of the list as it then stands.
        for (int i = 0; i < formulas->count; ++i) {
            // The place is copied out because the entry may be gone once its formula has run.
            const int row = formulas->entryAt(i)->row;
            const int column = formulas->entryAt(i)->column;
            ValueRef value = ValueRef::adopt(getByFormula(row, column));
            BaseArrayValue* cells = AtCol(column);
            // A formula without a result leaves the old cell value, and the pass goes on with the
            // next.
            if (!value || cells == nullptr) continue;
            ValueRef position(makeIntValue(row));
            cells->setIndValue(position.get(), value.get(), nullptr);
        }
    }
    inRecalc = 0;
    needrecalc = 0;
    return true;
}

void TableValue::shiftFormulaRows(int from, int count) {
    if (formulas != nullptr) formulas->shift(from, count, false);
}

void TableValue::shiftFormulaColumns(int from, int count) {
    if (formulas != nullptr) formulas->shift(from, count, true);
}

void TableValue::setLink(int column, TableValue* table, int otherColumn) {
    if (columnProperties == nullptr) columnProperties = new ColumnProperties();
    // The first link of a column stays, and a later one for the same column is ignored.
    if (columnProperties->find(column) != nullptr) return;
    columnProperties->Insert(new ColumnLink{column, table, otherColumn});
}

bool TableValue::columnIsLinked(int column, TableValue*& table, int& otherColumn) {
    if (columnProperties == nullptr) return false;
    const ColumnLink* link = columnProperties->find(column);
    if (link == nullptr) return false;
    table = link->table;
    // The number handed back is one higher than the stored one. Both output arguments stay
    // untouched when the answer is false.
    otherColumn = link->otherColumn + 1;
    return true;
}

// Both places count from 0, and `to` is meant as before the removal, with numCols() for the end.
// Moving 1 to 4 inserts at 3, since the columns behind the removed one have moved up.
void TableValue::moveColumn(int from, int to) {
    if (from == to || from < 0 || from >= numCols() || to < 0 || to > numCols()) return;
    // The reference keeps the column alive between its removal and its return, and the name is
    // copied for the same reason.
    ValueRef column(items->getAt(from));
    const VunString name(nameAt(from));
    items->Delete(from);
    items->Insert(column.get(), name.cs(), to > from ? to - 1 : to, false);
}
