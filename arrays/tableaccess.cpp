// Reading, assigning and deleting parts of a table through index values:
// one index (a row number, a column name, a range, an integer array, a
// mask, a function) or a row selector and a column selector.
#include <algorithm>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"

namespace {

// The text of a string value.
VunString textOf(Value* v) { return v->asString(nullptr, nullptr); }

// The value from integerOperand is narrowed to int, the width that the row and column arithmetic
// below works in.
int intOf(Value* v) { return static_cast<int>(integerOperand(v)); }

bool isInt(Value* v) { return v->type() == VTInteger; }

// Element `i` (0-based) of a mask is set.
bool maskBit(LarrayValue* mask, int i) {
    // A mask with one bit per element is read straight from its storage. A wider one goes through
    // at(), which counts from 1, and just the shared true object counts as set, so an element that
    // can't be fetched or isn't plainly true leaves the place unselected.
    if (mask->bitsPerElement() == 1) return mask->bit(i);
    ValueRef element = ValueRef::adopt(mask->at(i + 1, nullptr));
    return element && element->asLogicalValue(nullptr) == sharedLogical(true);
}

// Normalises one 1-based number against `count` like a column number.
int normalised(int n, int count) {
    // The sign is tested before the flag bit because a negative int also has its high bits set and
    // could pass the flag test. With count 10, -1 gives 9 and -10 gives 0. The result can lie
    // outside 1..count, so the caller checks the range afterwards.
    if (n == kLastPosition) return count;
    if (n < 0) return count + n;
    if ((n & kFromEndPosition) != 0) return count + (n & ~kFromEndPosition);
    return n;
}

// Takes over a result that carries one reference for the caller.
ValueRef adoptResult(Value* v) { return ValueRef::adopt(v); }

// The rows (1-based, ascending, no repeats) a single row index deletes,
// for the upkeep of formulas; false when the index is not a row index.
bool deletedRows(Value* index, int rows, std::vector<int>& out) {
    switch (index->type()) {
    case VTInteger: {
        // A number outside the table adds nothing but still answers true, since the index was of a
        // kind that names rows.
        int r = normalised(intOf(index), rows);
        if (r >= 1 && r <= rows) out.push_back(r);
        return true;
    }
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        if (range->isExcluding()) return false;
        int from = range->start();
        int to = range->end();
        if (!checkRange(from, to, rows, false)) return true;
        for (int r = from; r <= to; ++r) out.push_back(r);
        return true;
    }
    case VTIarray: {
        const Array<int>& list = static_cast<IarrayValue*>(index)->storage();
        for (int k = 0; k < list.size; ++k) {
            const int r = normalised(list.data[k], rows);
            if (r >= 1 && r <= rows) out.push_back(r);
        }
        // A row listed twice disappears once, so its formula shift must also happen once. The list
        // 5, 2, 5 becomes 2, 5.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(index);
        // A mask longer than the table is cut off at the last row, and one that is too short
        // leaves the remaining rows out of the list.
        for (int i = 0; i < mask->size(0, -1) && i < rows; ++i) {
            if (maskBit(mask, i)) out.push_back(i + 1);
        }
        return true;
    }
    default: return false;
    }
}

// Whether rows `from`..`to` (1-based) of `table` copy by a gather exactly as
// row by row through its row collections: every column an integer, real or
// string array without a null there (a null read through a row is stored
// with the element type's empty value, not the cell's own).
bool gathersRange(TableValue* table, int from, int to) {
    for (int c = 1; c <= table->numCols(); ++c) {
        BaseArrayValue* column = table->AtCol(c);
        const VType type = column->type();
        if (type != VTIarray && type != VTRarray && type != VTSarray) return false;
        // Without a null mask the column holds no nulls, which saves the scan of its cells.
        if (column->getNullMask() == nullptr) continue;
        for (int r = from; r <= to; ++r) {
            if (column->isNull(r - 1)) return false;
        }
    }
    return true;
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------

Value* TableValue::At(Value* index, Interpreter* I) {
    // Formulas read the table while they run. Without the inRecalc test such a read would start
    // the recalculation again from inside itself, and needrecalc is cleared too late to stop that.
    if (!inRecalc) do_recalc();
    switch (index->type()) {
    case VTRange:
    case VTIarray:
    case VTLarray: {
        // The result is built column by column: each column answers the same row index and its
        // part goes in under the column's name. If one column fails, the half-built table is
        // released with its ValueRef and the caller gets null.
        ValueRef table(new TableValue(kOrdinaryFlags));
        auto* result = static_cast<TableValue*>(table.get());
        for (int c = 1; c <= numCols(); ++c) {
            ValueRef part = adoptResult(item(c - 1)->At(index, I));
            if (!part) return nullptr;
            result->items->Insert(part.get(), colName(c), -1, false);
        }
        return table.detach();
    }
    case VTFunction: {
        Value* selection = Filter(index, I);
        // Results of At carry one reference for the caller, so the selection from Filter gets its
        // own here.
        if (selection != nullptr) selection->addRef();
        return selection;
    }
    case VTInteger: {
        // This form accepts positions counted from the end, while readCounted takes the number as
        // it stands. In a table of 10 rows, -1 reads row 9 here and is a range error there.
        const int row = normalised(intOf(index), numRows());
        if (row < 1 || row > numRows()) {
            rangeError(row, false);
            return nullptr;
        }
        return at(row, I);
    }
    case VTString: {
        const VunString name = textOf(index);
        const int c = colNumber(name.cs());
        if (c > 0) {
            auto* column = static_cast<BaseArrayValue*>(item(c - 1));
            // On the way to a change inside it, a column a variable holds
            // too is replaced by a private copy: the variable keeps its own.
            if (copyBeforeChange(column, I)) column = AtColUnlinked(c);
            // The caller receives the table's own column, not a copy of its cells. It is linked
            // after the possible replacement above, so that the link sits on the column that the
            // table now holds.
            column->setOfTable(this, c, 0);
            column->addRef();
            return column;
        }
        // The column lookup comes first, so a column that is itself called attlist hides the
        // attribute list.
        if (name == VunString("attlist")) return Value::At(index, I);
        vun_wrer("table has no column '%s'\n", name.cs());
        return nullptr;
    }
    default: {
        // Other kinds of index go through the counted form, where readCounted handles string
        // arrays and passes what it doesn't know to Value::At.
        Value* one[] = {index};
        return At(1, one, I);
    }
    }
}

// Reads by one index for the counted form of At. Rows come back as a new table or a single row, a
// string array gives a table of copied columns, and a name gives the column itself. Numbers are
// not counted from the end here.
Value* TableValue::readCounted(Value* index, Interpreter* I) {
    switch (index->type()) {
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        int from = range->start();
        int to = range->end();
        if (!checkRange(from, to, numRows(), false)) {
            rangeError(from, false);
            return nullptr;
        }
        // The gather takes 0-based rows, so rows 2 to 4 become 1, 2, 3. It is used just where it
        // gives the same cells as the slower loop below, which reads row collections and appends
        // them one after another.
        if (gathersRange(this, from, to)) {
            std::vector<int> rows;
            for (int r = from; r <= to; ++r) rows.push_back(r - 1);
            ValueRef table(gatherRows(rows.data(), static_cast<int>(rows.size())));
            return table.detach();
        }
        ValueRef table(makeEmpty());
        for (int r = from; r <= to; ++r) {
            ValueRef row = adoptResult(at(r, I));
            if (!row || !static_cast<TableValue*>(table.get())
                             ->addRow(static_cast<BaseArrayValue*>(row.get()), nullptr, -1))
                return nullptr;
        }
        return table.detach();
    }
    case VTIarray:
    case VTLarray: {
        std::vector<int> rows;
        // Lists and masks are both brought to 1-based numbers, so that one loop can check and
        // lower them. A mask false, true, true gives positions 1, 2, then numbers 2, 3, and after
        // the check 1, 2 again. Repeated numbers in a list are kept, in the order given.
        if (index->type() == VTIarray) {
            const Array<int>& list = static_cast<IarrayValue*>(index)->storage();
            rows.assign(list.data, list.data + list.size);
        } else {
            auto* mask = static_cast<LarrayValue*>(index);
            const int n = mask->size(0, -1);
            if (mask->bitsPerElement() == 1) {
                mask->appendSetPositions(rows, n);
            } else {
                for (int i = 0; i < n; ++i) {
                    if (maskBit(mask, i)) rows.push_back(i);
                }
            }
            for (int& r : rows) ++r;
        }
        for (int& r : rows) {
            // A set mask element past the last row is an error here, whereas deletedRows and the
            // column masks in readTwo ignore it.
            if (r < 1 || r > numRows()) {
                rangeError(r, false);
                return nullptr;
            }
            --r;
        }
        ValueRef table(gatherRows(rows.data(), static_cast<int>(rows.size())));
        return table.detach();
    }
    case VTSarray: {
        ValueRef table(new TableValue(kOrdinaryFlags));
        auto* result = static_cast<TableValue*>(table.get());
        const StringArray& names = static_cast<SarrayValue*>(index)->storage();
        for (int k = 0; k < names.size; ++k) {
            // An unknown name fails the whole read here, while readTwo leaves unknown names out.
            Value* column = AtCol(names.data[k].cs());
            if (column == nullptr) {
                vun_wrer("table has not column '%s'\n", names.data[k].cs());
                return nullptr;
            }
            // The new table gets copies, so that later changes to it don't reach the columns of
            // this one.
            ValueRef copy(column->makeCopy());
            if (!copy) return nullptr;
            result->items->Insert(copy.get(), names.data[k].cs(), -1, false);
        }
        return table.detach();
    }
    case VTInteger: {
        const int row = intOf(index);
        if (row < 1 || row > numRows()) {
            rangeError(row, false);
            return nullptr;
        }
        return at(row, I);
    }
    case VTString: {
        const VunString name = textOf(index);
        Value* column = AtCol(name.cs());
        if (column == nullptr) {
            vun_wrer("table has no column '%s'\n", name.cs());
            return nullptr;
        }
        column->addRef();
        return column;
    }
    // The inherited one-index read, not this table's: a one-index read
    // of another kind comes here and must not go round again.
    default: return Value::At(index, I);
    }
}

// Formulas are brought up to date before either counted read, because readCounted and readTwo go
// straight to the columns and don't check for pending formulas themselves.
Value* TableValue::At(int n, Value** indexes, Interpreter* I) {
    if (!inRecalc) do_recalc();
    if (n <= 0) return nullptr;
    if (n == 1) return readCounted(indexes[0], I);
    return readTwo(n, indexes, I);
}

// Picks the columns first, then lets each of them answer the row selector, and puts the parts
// together as a table or as a row collection. A single column given by number or name skips the
// assembly and returns its part directly.
Value* TableValue::readTwo(int n, Value** indexes, Interpreter* I) {
    Value* rows = indexes[0];
    Value* cols = indexes[1];
    // What a selected column receives: the row selector and any further
    // indexes.
    std::vector<Value*> rest;
    // The column selector is taken out of the list: with indexes r, c, k the column is asked for
    // r, k.
    rest.push_back(rows);
    for (int k = 2; k < n; ++k) rest.push_back(indexes[k]);
    auto partOf = [&](int c) {
        return adoptResult(item(c - 1)->At(static_cast<int>(rest.size()), rest.data(), I));
    };

    std::vector<int> chosen;
    switch (cols->type()) {
    case VTRange: {
        int from = static_cast<RangeValue*>(cols)->start();
        int to = static_cast<RangeValue*>(cols)->end();
        if (!checkRange(from, to, numCols(), false)) {
            vun_wrer("index out of range\n");
            return nullptr;
        }
        for (int c = from; c <= to; ++c) chosen.push_back(c);
        break;
    }
    case VTIarray: {
        const Array<int>& list = static_cast<IarrayValue*>(cols)->storage();
        for (int k = 0; k < list.size; ++k) {
            // Numbers in a list are taken literally, so zero and negative ones are errors, while
            // the single number further down may count from the end.
            if (list.data[k] < 1 || list.data[k] > numCols()) {
                vun_wrer("index out %d of range [1:%d]\n", list.data[k], numCols());
                return nullptr;
            }
            chosen.push_back(list.data[k]);
        }
        break;
    }
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(cols);
        for (int i = 0; i < mask->size(0, -1) && i < numCols(); ++i) {
            if (maskBit(mask, i)) chosen.push_back(i + 1);
        }
        break;
    }
    case VTSarray: {
        const StringArray& names = static_cast<SarrayValue*>(cols)->storage();
        for (int k = 0; k < names.size; ++k) {
            const int c = colNumber(names.data[k].cs());
            // Names without a column are skipped in silence, so the result can have fewer columns
            // than the selector has names, or none.
            if (c > 0) chosen.push_back(c);
        }
        break;
    }
    case VTInteger:
    case VTString: {
        int c = 0;
        if (cols->type() == VTInteger) {
            // With 5 columns, -1 picks column 4, and -5 gives 0, which the check below refuses.
            c = normalised(intOf(cols), numCols());
            if (c < 1 || c > numCols()) {
                vun_wrer("index out of range\n");
                return nullptr;
            }
        } else {
            const VunString name = textOf(cols);
            c = colNumber(name.cs());
            if (c == 0) {
                vun_wrer("table has no column '%s'\n", name.cs());
                return nullptr;
            }
        }
        auto* column = static_cast<BaseArrayValue*>(item(c - 1));
        if (rows->type() == VTRange && n == 2) {
            auto* range = static_cast<RangeValue*>(rows);
            if (range->end() == kLastPosition || range->size(0, -1) == column->size(0, -1)) {
                column->setOfTable(this, c, 0);
                column->addRef();
                return column;
            }
        }
        // The column resolves the row selector and any further indexes itself, and detach hands
        // its reference on to the caller.
        return partOf(c).detach();
    }
    default: return Value::At(n, indexes, I);
    }

    // One row across several columns gives single cells, which go into a collection under the
    // column names. Otherwise the parts go into a table as its columns. A string row selector
    // counts as one row just when the columns come from a mask.
    const bool asRow = isInt(rows) || (cols->type() == VTLarray && rows->type() == VTString);
    ValueRef result(asRow ? static_cast<Value*>(new CollectionValue(0, nullptr))
                          : static_cast<Value*>(new TableValue(kOrdinaryFlags)));
    // Parts are added in the order of the selector, so a list 3, 1 puts column 3 first.
    for (int c : chosen) {
        ValueRef part = partOf(c);
        if (!part) return nullptr;
        if (asRow)
            result->Insert(part.get(), colName(c), -1, false);
        else
            static_cast<TableValue*>(result.get())
                ->items->Insert(part.get(), colName(c), -1, false);
    }
    return result.detach();
}

// ---- whole columns and rows ------------------------------------------------------------------

bool TableValue::set_at(int n, Value* v) {
    // The number, the kind of value and its length are checked before anything is changed, so a
    // refused value leaves the old column in place.
    if (n < 1 || n > numCols()) return rangeError(n, false);
    if (v == nullptr || !v->isArray()) {
        return vun_wrer("can not assign '%s' to table column\n",
                        v != nullptr ? v->Type(0).cs() : "null");
    }
    if (v->size(0, -1) != numRows())
        return vun_wrer("column size mismatch %d vs %d\n", v->size(0, -1), numRows());
    clearSortFlag();
    // A value that somebody already holds is copied, so that the column and the other holder don't
    // share cells. A fresh value with no references is taken over as it is.
    ValueRef owned = v->refCount() > 0 ? heldCopy(v, v->makeCopy()) : ValueRef(v);
    if (!owned || !owned->isArray()) return false;
    // The name is copied out before the old column is deleted, since the new one goes in under the
    // same name at the same place.
    const VunString name(colName(n));
    Value* old = item(n - 1);
    // The old column may live on in a variable. Cutting its link keeps it from pointing at a table
    // it no longer belongs to.
    if (old->isArray() && static_cast<BaseArrayValue*>(old)->OfTable() == this)
        unlinkTableColumn(old);
    // An index on this column was built from the old cells and would give wrong rows for the new
    // ones.
    dropIndex(n - 1);
    items->Delete(n - 1);
    items->Insert(owned.get(), name.cs(), n - 1, false);
    return true;
}

// Stores a collection into one row by item name, not by position, so columns it doesn't mention
// keep their cells. Items are stored one at a time: when one fails, those before it stay stored.
// An item without a name is looked up as the empty string.
bool TableValue::set_at_row(int row, CollectionValue* row_items, Value* names) {
    const int count = row_items->size(0, -1);
    for (int i = 0; i < count; ++i) {
        const char* name = row_items->nameAt(i);
        if (name == nullptr) name = "";
        if (names != nullptr && names->type() == VTSarray &&
            static_cast<SarrayValue*>(names)->index(VunString(name)) == 0)
            return vun_wrer("selection has no column '%s'\n", name);
        const int c = colNumber(name);
        if (c == 0) return vun_wrer("table has no column '%s'\n", name);
        ValueRef value = adoptResult(row_items->at(i + 1, nullptr));
        if (!value) return false;
        if (!item(c - 1)->set_at(row, value.get())) return false;
        // Rows and columns count from 1 in set_at and from 0 in the index upkeep, hence the two
        // subtractions.
        indexCellChanged(row - 1, c - 1);
    }
    return true;
}

// ---- assignment ------------------------------------------------------------------------------

bool TableValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    switch (index->type()) {
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        int from = range->start();
        int to = range->end();
        if (!checkRange(from, to, numRows(), false)) return rangeError(from, false);
        // The kind of value is tested before rows are deleted, so a wrong one costs no data.
        if (v->type() != VTTable && v->type() != VTCollection) return false;
        ValueRef keep(v);
        // The range is replaced, not overwritten, and the row count may change: storing a table of
        // one row into rows 2 to 4 of 10 deletes 3 rows from place 1, inserts one there and leaves
        // 8. An empty range deletes nothing, and an empty collection inserts nothing.
        if (to >= from && !delRow(from - 1, to - from + 1)) return false;
        if (v->type() == VTTable) return addRow(static_cast<TableValue*>(v), nullptr, from - 1);
        if (v->size(0, -1) == 0) return true;
        return addRow(static_cast<BaseArrayValue*>(v), nullptr, from - 1);
    }
    case VTIarray: {
        if (v->type() != VTCollection) return false;
        const Array<int>& list = static_cast<IarrayValue*>(index)->storage();
        for (int k = 0; k < list.size; ++k) {
            // Each listed row gets the same collection, and the first failure ends the loop with
            // the earlier rows already changed.
            if (!set_at_row(list.data[k], static_cast<CollectionValue*>(v), nullptr)) return false;
        }
        return true;
    }
    case VTLarray: {
        if (v->type() != VTCollection) return false;
        auto* mask = static_cast<LarrayValue*>(index);
        for (int i = 0; i < mask->size(0, -1); ++i) {
            if (maskBit(mask, i) && !set_at_row(i + 1, static_cast<CollectionValue*>(v), nullptr))
                return false;
        }
        return true;
    }
    case VTInteger: {
        const int row = normalised(intOf(index), numRows());
        if (row < 1 || row > numRows()) return rangeError(row, false);
        if (v->type() != VTCollection) return false;
        return set_at_row(row, static_cast<CollectionValue*>(v), nullptr);
    }
    case VTString: {
        const VunString name = textOf(index);
        const int c = colNumber(name.cs());
        // A column name wins over the special names below. Value::setIndValue gets its turn last,
        // and the message appears when it refuses too.
        if (c > 0) return set_at(c, v);
        if (name == VunString("onItemChange")) {
            setItemChangeFunction(v);
            return true;
        }
        if (name == VunString("attlist")) return Value::set_at("attlist", v);
        if (Value::setIndValue(index, v, I)) return true;
        return vun_wrer("table has no column '%s'\n", name.cs());
    }
    default: return false;
    }
}

bool TableValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    // Set before the checks, so even a refused assignment makes the next read run the formulas
    // again.
    needrecalc = 1;
    if (n <= 0 || v == nullptr) return false;
    Value* value = v->getValue(I);
    if (value == nullptr) return false;
    // A function is not stored as a cell value but becomes a formula, for one cell or for a whole
    // named column. Other index shapes refuse it.
    if (value->type() == VTFunction) {
        if (n == 2 && isInt(indexes[0]) && isInt(indexes[1])) {
            setFormula(intOf(indexes[0]), intOf(indexes[1]), value);
            return true;
        }
        if (n == 1 && indexes[0]->type() == VTString) {
            const int c = colNumber(textOf(indexes[0]).cs());
            if (c == 0) return false;
            // Each present row gets its own entry, three for a table of three rows. Rows added
            // later get none from this loop.
            for (int r = 1; r <= numRows(); ++r) setFormula(r, c, value);
            return true;
        }
        return false;
    }
    if (n == 1) return setIndValue(indexes[0], value, I);
    return assignTwo(n, indexes, value, I);
}

bool TableValue::assignTwo(int n, Value** indexes, Value* v, Interpreter* I) {
    Value* rows = indexes[0];
    Value* cols = indexes[1];
    // A string first and an integer second means column, then row, so the two are exchanged. The
    // caller's index array stays as it was.
    if (indexes[0]->type() == VTString && isInt(indexes[1])) std::swap(rows, cols);
    ValueRef keep(v);
    switch (cols->type()) {
    case VTRange: {
        if (rows->type() != VTRange) return false;
        int rowFrom = static_cast<RangeValue*>(rows)->start();
        int rowTo = static_cast<RangeValue*>(rows)->end();
        // Columns can be replaced through a range just when the row range covers the whole table.
        if (!checkRange(rowFrom, rowTo, numRows(), false) || rowFrom != 1 || rowTo != numRows())
            return false;
        int from = static_cast<RangeValue*>(cols)->start();
        int to = static_cast<RangeValue*>(cols)->end();
        if (!checkRange(from, to, numCols(), false)) return rangeError(from, false);
        if (v->type() == VTTable) {
            auto* table = static_cast<TableValue*>(v);
            // A table without columns has no rows to compare and passes: the assignment then
            // simply deletes the range. The check comes before the deletion, so a mismatch changes
            // nothing.
            if (table->numCols() > 0 && table->numRows() != numRows())
                return vun_wrer("non matching dimensions %d vs %d\n", table->numRows(), numRows());
            if (to >= from && !Delete(from - 1, to - from + 1, 0)) return false;
            for (int c = 1; c <= table->numCols(); ++c) {
                // The columns are copied, so the source table keeps its own. Places count from 0:
                // with from 3, the first copy goes to place 2 and the second to place 3.
                ValueRef copy(table->item(c - 1)->makeCopy());
                if (!copy || !addColumn(static_cast<BaseArrayValue*>(copy.get()), table->colName(c),
                                        from - 2 + c))
                    return false;
            }
            return true;
        }
        if (!v->isArray()) return false;
        if (v->size(0, -1) != numRows())
            return vun_wrer("non matching dimensions %d vs %d\n", v->size(0, -1), numRows());
        if (to >= from && !Delete(from - 1, to - from + 1, 0)) return false;
        VunString name = v->obj_name(false);
        // The default name is asked for after the deletion, when the replaced columns no longer
        // take part in the naming.
        if (name.isEmpty()) name = getDefColumnName(1, true);
        return addOwnedColumn(v, name.cs(), from - 1);
    }
    case VTSarray: {
        if (!isInt(rows) || v->type() != VTCollection) return false;
        const int row = intOf(rows);
        if (row < 1 || row > numRows()) return rangeError(row, false);
        auto* list = static_cast<CollectionValue*>(v);
        auto* names = static_cast<SarrayValue*>(cols);
        // Names are checked in a pass of their own, so that an item outside the selection is
        // refused before any cell is stored. That is why set_at_row gets no names to check.
        for (int i = 0; i < list->size(0, -1); ++i) {
            const char* name = list->nameAt(i);
            if (name == nullptr) name = "";
            if (names->index(VunString(name)) == 0)
                return vun_wrer("selection has no column '%s'\n", name);
        }
        return set_at_row(row, list, nullptr);
    }
    case VTInteger:
    case VTString: {
        int c = 0;
        if (cols->type() == VTInteger) {
            if (AtCol(intOf(cols)) == nullptr) return vun_wrer("index out of range\n");
            c = normalised(intOf(cols), numCols());
        } else {
            c = colNumber(textOf(cols).cs());
            if (c == 0) return vun_wrer("index out of range\n");
        }
        // This matches a range written with an open end. One with its last row spelled out, such
        // as 1 to 10 in a table of 10 rows, goes on to the cell store below.
        if (rows->type() == VTRange && static_cast<RangeValue*>(rows)->start() == 1 &&
            static_cast<RangeValue*>(rows)->end() == kLastPosition) {
            return set_at(cols->type() == VTInteger ? intOf(cols) : c, v);
        }
        // The column is linked to this table for the store, so that a
        // store past its end pads the other columns alike.
        auto* column = static_cast<BaseArrayValue*>(item(c - 1));
        const bool linked = column->OfTable() == this;
        if (!linked) column->setOfTable(this, c, 0);
        // The column is looked at again after the store, so it is held here until then.
        ValueRef held(column);
        std::vector<Value*> rest;
        rest.push_back(rows);
        for (int k = 2; k < n; ++k) rest.push_back(indexes[k]);
        Value* target = column;
        const bool ok = target->setIndValue(static_cast<int>(rest.size()), rest.data(), v, I);
        // Just a link made here is taken off again. A column that was linked before the store
        // stays linked.
        if (!linked && column->OfTable() == this) column->setOfTable(nullptr, 0, 0);
        // A row of -1 says that the change is not confined to one known row.
        indexCellChanged(isInt(rows) ? intOf(rows) - 1 : -1, c - 1);
        return ok;
    }
    default: return false;
    }
}

// ---- deletion --------------------------------------------------------------------------------

bool TableValue::deleteByFunction(Value* fn) {
    int r = 1;
    // After a deletion the next row moves into place r, so r stays and that row is tested next.
    // The row count is read anew each time round for the same reason. A failed call ends the loop,
    // and rows deleted before it stay deleted.
    while (r <= numRows()) {
        ValueRef row(getRow(r));
        if (!row) return false;
        Value* args[] = {row.get()};
        ValueRef answer = ValueRef::adopt(callFunction(fn, 1, args, nullptr));
        if (!answer) return false;
        // Just a true answer deletes the row, so a null or false one keeps it.
        if (answer->asLogicalValue(nullptr) == sharedLogical(true)) {
            if (!delRow(r - 1, 1)) return false;
        } else {
            ++r;
        }
    }
    return true;
}

bool TableValue::deleteIndValue(int n, Value** indexes) {
    if (n <= 0) return false;
    if (n >= 3) return vun_wrer("cannot delete such subtable\n");
    if (n == 2) return deleteTwo(indexes[0], indexes[1]);
    Value* index = indexes[0];
    if (index->type() == VTString) {
        const VunString name = textOf(index);
        const int c = colNumber(name.cs());
        if (c == 0) return vun_wrer("table has no column '%s'\n", name.cs());
        return delCol(c);
    }
    if (index->type() == VTFunction) return deleteByFunction(index);
    if (index->type() == VTSelection) {
        // A selection of rows (t[t.u > 1]) deletes the rows it folds into.
        const ValueRef rows = static_cast<SelectionValue*>(index)->foldedIndex();
        // The folded index goes through this method again, so that columns, indexes and formulas
        // get the same upkeep as for a plain row index.
        return rows && deleteIndValue(rows.get());
    }
    std::vector<int> rows;
    // The rows are worked out before the columns shrink, because numRows() changes with the first
    // deletion.
    deletedRows(index, numRows(), rows);
    for (int c = 1; c <= numCols(); ++c) {
        auto* column = static_cast<BaseArrayValue*>(item(c - 1));
        if (column->OfTable() == this) unlinkTableColumn(column);
        if (!column->deleteIndValue(index)) {
            // Earlier columns may already have lost cells when one fails, so the indexes are told
            // on this path as well.
            indexesReordered();
            return false;
        }
    }
    indexesReordered();
    // Going from the highest row down keeps the lower numbers valid. For rows 2 and 5, a formula
    // in row 6 moves to 5 and then to 4. In the other order it would stand in row 5 when that
    // row's turn came, and be dropped.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) shiftFormulaRows(*r, -1);
    return true;
}

bool TableValue::deleteIndValue(Value* index) {
    Value* one[] = {index};
    return deleteIndValue(1, one);
}

bool TableValue::deleteTwo(Value* rows, Value* cols) {
    if (rows->type() != VTRange) return vun_wrer("can delete only whole columns\n");
    int from = static_cast<RangeValue*>(rows)->start();
    int to = static_cast<RangeValue*>(rows)->end();
    if (!checkRange(from, to, numRows(), false)) return rangeError(from, false);
    if (from != 1 || to != numRows()) return vun_wrer("can delete only whole columns\n");
    switch (cols->type()) {
    case VTRange: {
        int first = static_cast<RangeValue*>(cols)->start();
        int last = static_cast<RangeValue*>(cols)->end();
        if (!checkRange(first, last, numCols(), false)) return rangeError(first, false);
        for (int k = first; k <= last; ++k) {
            // The following columns close the gap, so the same number is deleted each time: for 2
            // to 4, column 2 goes three times.
            if (!delCol(first)) return false;
        }
        return true;
    }
    case VTIarray: {
        const Array<int>& list = static_cast<IarrayValue*>(cols)->storage();
        std::vector<int> numbers(list.data, list.data + list.size);
        std::sort(numbers.begin(), numbers.end());
        for (int k = 0; k < static_cast<int>(numbers.size()); ++k) {
            if (!delCol(numbers[k] - k)) return false;
        }
        return true;
    }
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(cols);
        // Deleting from the right leaves the numbers of the columns still to be tested unchanged.
        for (int i = std::min(mask->size(0, -1), numCols()) - 1; i >= 0; --i) {
            if (maskBit(mask, i) && !delCol(i + 1)) return false;
        }
        return true;
    }
    case VTSarray: {
        const StringArray& names = static_cast<SarrayValue*>(cols)->storage();
        for (int k = 0; k < names.size; ++k) {
            // Each name is looked up just before its deletion, because the earlier ones have moved
            // the columns.
            const int c = colNumber(names.data[k].cs());
            if (c == 0) return vun_wrer("table has not column '%s'\n", names.data[k].cs());
            if (!delCol(c)) return false;
        }
        return true;
    }
    case VTInteger: {
        const int c = intOf(cols);
        // The number is taken literally here: a position counted from the end is refused without a
        // message.
        return c >= 1 && c <= numCols() && delCol(c);
    }
    case VTString: {
        const int c = colNumber(textOf(cols).cs());
        return c > 0 && delCol(c);
    }
    default: return false;
    }
}
