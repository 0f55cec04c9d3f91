// Tables: construction, columns, rows, adding rows and columns, comparison,
// membership, the writer lists and the small conversions.
#include "arrays/tablevalues.h"

#include <cstring>
#include <memory>

#include "arrays/arrayhelpers.h"
#include "arrays/sarrayvalues.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/optable.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

// Keeps a table as a dictionary, `items`, of named arrays of equal length; numRows() reads that
// length from the first one. Column numbers count from 1 while item() positions count from 0,
// hence the frequent shifts by one. addColumn checks the length of a new column, and the addRow
// pair fetches its targets through AtColUnlinked so that an array held elsewhere is not changed.
// Structural changes are then reported to the indexes and formulas. Rows are not stored: getRow
// builds one on demand, and at, ForEach, in and asArrayValue work from it.
TableValue::TableValue(unsigned flags) : CollectionValue(0, nullptr, flags, VTTable) {
    clearFlag(kFlagCollection);
}

// Takes over the model's column names and kinds but none of its rows, by asking every column for
// an empty array of its own sort. A column that cannot give one is left out, so later columns may
// then sit at a lower number than in the model.
TableValue::TableValue(TableValue* model, unsigned flags)
    : CollectionValue(0, nullptr, flags, VTTable) {
    clearFlag(kFlagCollection);
    for (int i = 0; i < model->items->count; ++i) {
        Value* empty = model->item(i)->makeEmpty();
        if (empty == nullptr) continue;
        // Holds the new array across the Insert, so it is released at the end of the round if the
        // dictionary did not take it.
        ValueRef held(empty);
        items->Insert(empty, model->colName(i + 1), -1, false);
    }
}

TableValue::~TableValue() {
    releaseIndexes();
    releaseFormulasAndLinks();
    freeFieldFmt();
    freeNewColNames();
    freeColTypes();
}

int TableValue::numCols() { return items->count; }

// The first column stands for the whole table, which works because addColumn refuses a column of
// another length. A table without columns has 0 rows.
int TableValue::numRows() {
    Value* first = item(0);
    return first != nullptr ? first->size(0, -1) : 0;
}

const char* TableValue::colName(int n) { return nameAt(n - 1); }

// The texts are separate new[] blocks made by ownedText, so each is freed before the array that
// lists them; entries for null names are null, which delete[] accepts. Resetting the pointer lets
// the destructor and initNewColNames both call this without freeing twice.
void TableValue::freeNewColNames() {
    if (newColNames == nullptr) return;
    for (int i = 0; i < newColNames->size; ++i) delete[] newColNames->data[i];
    delete newColNames;
    newColNames = nullptr;
}

void TableValue::freeFieldFmt() {
    if (fieldFmt == nullptr) return;
    for (int i = 0; i < fieldFmt->size; ++i) delete[] fieldFmt->data[i];
    delete fieldFmt;
    fieldFmt = nullptr;
}

void TableValue::freeColTypes() {
    delete colTypes;
    colTypes = nullptr;
}

namespace {

// The table of a column-kind value, or null.
TableValue* asTable(Value* v) {
    return v != nullptr && v->type() == VTTable ? static_cast<TableValue*>(v) : nullptr;
}

bool isArrayValue(Value* v) { return v != nullptr && v->isArray(); }

// A copy of `v` held once when something else holds it, else `v` itself.
ValueRef ownedOrCopy(Value* v) {
    // A count of 0 marks a fresh value nobody holds yet, which can be used directly. Anything
    // already held must be copied, or the table would share its column with the other holder.
    if (v->refCount() > 0) {
        Value* copy = v->makeCopy();
        // makeCopy may answer `v` itself with a reference already counted for the caller. That one
        // is adopted; counting it again would keep the value alive for good.
        return copy == v ? ValueRef::adopt(copy) : ValueRef(copy);
    }
    return ValueRef(v);
}

// Duplicates a C string into an owned block (null for null).
char* ownedText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// Tells addRow which type a cell must have before it enters the column. VTUnknown means that any
// value is taken without conversion, and a general array whose getType answers VTNull is treated
// that way too.
VType columnElementType(Value* column) {
    switch (column->type()) {
    case VTIarray: return VTInteger;
    case VTRarray: return VTReal;
    case VTSarray: return VTString;
    case VTLarray: return VTLogical;
    case VTArray: {
        const VType element = column->getType(1);
        return element == VTNull ? VTUnknown : element;
    }
    default: return VTUnknown;
    }
}

// ---- columns ---------------------------------------------------------------------------------

BaseArrayValue* TableValue::AtCol(int n) {
    // kLastPosition is compared before the sign test, so it reaches the last column whatever its
    // numeric value. Other negative numbers are added to the count: with 5 columns, -2 becomes 3.
    // Whatever the code resolves to is range checked afterwards, so 0 or a number past the end
    // gives null.
    const int count = numCols();
    if (n == kLastPosition) {
        n = count;
    } else if (n < 0) {
        n = count + n;
    } else if ((n & kFromEndPosition) != 0) {
        n = count + (n & ~kFromEndPosition);
    }
    if (n < 1 || n > count) return nullptr;
    return static_cast<BaseArrayValue*>(item(n - 1));
}

BaseArrayValue* TableValue::AtCol(const char* name) {
    const int n = colNumber(name);
    return n > 0 ? static_cast<BaseArrayValue*>(item(n - 1)) : nullptr;
}

// Returns the 1-based number, with 0 for a missing, null or empty name. The shift by one turns
// KeyIndex's negative "not found" into a value that AtCol's test for n > 0 rejects.
int TableValue::colNumber(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    return items->KeyIndex(name) + 1;
}

// Call this instead of AtCol before changing a column's cells. A count of 1 is the table's own
// reference; a higher one means another holder would see the change, so the table first swaps in a
// private copy under the same name and position. The returned pointer may therefore differ from
// one fetched earlier.
BaseArrayValue* TableValue::AtColUnlinked(int n) {
    BaseArrayValue* column = AtCol(n);
    if (column == nullptr || column->refCount() <= 1) return column;
    const int pos = items->IndexOf(column);
    const int at = pos >= 0 ? pos : n - 1;
    ValueRef copy(column->makeCopy());
    if (!copy || !copy->isArray()) return column;
    // The dictionary slot takes the copy; the shared column loses the
    // table's reference and its link.
    const VunString name(colName(at + 1));
    // Deleting the slot drops the table's reference, but the column is still needed below to undo
    // its link. This extra reference keeps it alive until the release.
    column->addRef();
    items->Delete(at);
    items->Insert(copy.get(), name.cs(), at, false);
    if (column->OfTable() == this) unlinkTableColumn(column);
    column->release();
    return static_cast<BaseArrayValue*>(copy.get());
}

// `pos` is 0-based, or -1 to append. The first column of an empty table may have any length and
// sets the row count; later ones must match it. On a mismatch the table stays as it was and false
// is returned, so callers can pass arrays of unknown length.
bool TableValue::addColumn(BaseArrayValue* column, const char* name, int pos) {
    if (column == nullptr) return false;
    if (pos != -1 && (pos < 0 || pos > numCols())) return false;
    if (numCols() > 0) {
        const int count = column->size(0, -1);
        const int rows = numRows();
        if (count != rows) {
            vun_wrer("column size mismatch %d vs %d\n", count, rows);
            return false;
        }
    }
    if (!items->Insert(column, name, pos, false)) return false;
    // Formulas are told the new column's 1-based number. When appending to 3 columns, numCols() is
    // already 4 here, which is that number; inserting at position 1 gives 2.
    shiftFormulaColumns(pos == -1 ? numCols() : pos + 1, 1);
    // Only a column placed before others moves them. With 3 columns, inserting at 3 makes the
    // count 4 and the test 3 < 3 fails, so the indexes are left alone.
    if (pos != -1 && pos < numCols() - 1) indexesReordered();
    return true;
}

bool TableValue::addOwnedColumn(Value* column, const char* name, int pos) {
    ValueRef owned = ownedOrCopy(column);
    return addColumn(static_cast<BaseArrayValue*>(owned.get()), name, pos);
}

bool TableValue::delCol(int n) {
    if (n < 1 || n > numCols()) return false;
    return Delete(n - 1, 1, 0);
}

// One entry point serves both directions: a nonzero `rows` deletes table rows, while 0, as delCol
// passes it, deletes columns starting at the 0-based `pos`. A count reaching past the last column
// is cut short by the loop condition.
bool TableValue::Delete(int pos, int count, int rows) {
    // A column deleting its own elements as whole table rows reaches here.
    if (rows != 0) return delRow(pos, count);
    if (count == 0) return true;
    if (pos < 0 || pos >= numCols()) return rangeError(pos + 1, false);
    // `pos` does not advance, because each removal moves the next column into the same place. With
    // 5 columns, pos 3 and count 4, two columns go and the loop stops when numCols() reaches 3.
    for (int k = 0; k < count && pos < numCols(); ++k) {
        Value* column = item(pos);
        if (!column->hasFlag(kFlagUserDelete)) return vun_wrer("permission denied\n");
        // The index is looked up by column position, so it has to go before the dictionary entry
        // does; afterwards `pos` would mean the next column.
        dropIndex(pos);
        if (column->isArray() && static_cast<BaseArrayValue*>(column)->OfTable() == this)
            unlinkTableColumn(column);
        items->Delete(pos);
        shiftFormulaColumns(pos + 1, -1);
    }
    indexesReordered();
    return true;
}

void TableValue::swapColumns(int a, int b) {
    if (a < 1 || b < 1 || a > numCols() || b > numCols() || a == b) return;
    items->exchange(a - 1, b - 1);
    indexesReordered();
}

bool TableValue::rename(int i, const char* name) { return items->rename(i, name); }

// Replaces a column by its integer ('i'), real ('r') or date ('d') form, keeping name and place.
// Any other letter, or a column that cannot be converted, leaves the table untouched.
void TableValue::convertColumn(int n, VType type) {
    BaseArrayValue* column = AtCol(n);
    if (column == nullptr) return;
    Value* converted = nullptr;
    switch (type) {
    case 'i': converted = column->asIarrayValue(nullptr); break;
    case 'r': converted = column->asRarrayValue(nullptr); break;
    case 'd': converted = column->asArrayValue(nullptr, VTDate); break;
    default: return;
    }
    // The conversion may answer the column itself when nothing had to change, so that case ends
    // here rather than deleting and reinserting the same object.
    if (converted == nullptr || converted == column || !converted->isArray()) {
        dropTemporary(converted);
        return;
    }
    ValueRef held(converted);
    // The name is copied because colName points into the dictionary entry that is about to be
    // deleted.
    const VunString name(colName(n));
    if (column->OfTable() == this) unlinkTableColumn(column);
    items->Delete(n - 1);
    items->Insert(converted, name.cs(), n - 1, false);
    // An index on this column was built from the old values and cannot serve the converted ones.
    dropIndex(n - 1);
}

VunString TableValue::getDefColumnName(int n, bool unused) {
    // The name numbering counts from 0 ("A").
    if (!unused) return VunString::stdColumnName(n < 1 ? 0 : n - 1, 'A', 26);
    // Tries one default name after another until one is free. If "A" is taken and n is 1, k goes
    // on to 2 and asks for the next name; since the table has finitely many columns, the search
    // ends.
    for (int k = n < 1 ? 1 : n;; ++k) {
        VunString name = VunString::stdColumnName(k - 1, 'A', 26);
        if (items->KeyIndex(name.cs()) < 0) return name;
    }
}

int TableValue::colSize(int n) {
    Value* column = AtCol(n);
    if (column == nullptr || n < 1) return 0;
    int width = 20;
    switch (column->type()) {
    case VTIarray:
    case VTRarray: width = 10; break;
    case VTSarray: {
        width = 0;
        const StringArray& texts = static_cast<SarrayValue*>(column)->storage();
        for (int i = 0; i < texts.size; ++i) {
            const int len = texts.data[i].length();
            if (len > width) width = len + 2;
        }
        break;
    }
    default: break;
    }
    const int nameLength = static_cast<int>(std::strlen(colName(n)));
    return (width > nameLength ? width : nameLength) + 2;
}

Value* TableValue::Name(const char* pattern, bool, Interpreter*) {
    StringArray names(0);
    for (int i = 0; i < numCols(); ++i) {
        const char* name = colName(i + 1);
        if (pattern != nullptr && pattern[0] != '\0' && !check_wildcard(name, pattern)) continue;
        names.insertAt(names.size, VunString(name));
    }
    return new SarrayValue(names, nullptr);
}

bool TableValue::replaceWith(Value* v) {
    TableValue* other = asTable(v);
    if (other == nullptr) return false;
    // Without this early return, clearData would empty the very table whose columns are to be
    // taken over.
    if (other == this) return true;
    ValueRef keep(other);  // `other` may hold the only reference to this table's columns
    clearData();
    for (int i = 0; i < other->numCols(); ++i)
        items->Insert(other->item(i), other->colName(i + 1), -1, false);
    return true;
}

int TableValue::split() { return numCols(); }

void TableValue::clearSortFlag() {
    for (int i = 0; i < numCols(); ++i) {
        Value* column = item(i);
        if (column->isArray()) static_cast<BaseArrayValue*>(column)->setSortedMark(0);
    }
}

Value* TableValue::makeEmpty() { return new TableValue(this); }

// Keeps just the columns whose bit is set, by 0-based position. Columns beyond the end of the mask
// count as unset: with 4 columns and a mask of 2 set bits, the result has the first two.
Value* TableValue::makeEmpty(VunBitSet& mask) {
    auto* table = new TableValue(kOrdinaryFlags);
    for (int i = 0; i < numCols(); ++i) {
        if (i >= mask.size() || !mask.at(i)) continue;
        Value* empty = item(i)->makeEmpty();
        if (empty == nullptr) continue;
        ValueRef held(empty);
        table->items->Insert(empty, colName(i + 1), -1, false);
    }
    return table;
}

Value* TableValue::makeCopy() {
    auto* table = new TableValue(kOrdinaryFlags);
    for (int i = 0; i < numCols(); ++i) {
        Value* copy = item(i)->makeCopy();
        if (copy == nullptr) continue;
        // As in ownedOrCopy, a copy may turn out to be the original object, so heldCopy is given
        // both to get the reference count right.
        ValueRef held = heldCopy(item(i), copy);
        table->items->Insert(copy, colName(i + 1), -1, false);
    }
    if (formulas != nullptr) copyFormulasTo(table);
    // The qualified call picks the base class's set_at, so the list is stored as an attribute of
    // the table value and not handled by an override.
    if (attlist() != nullptr) table->Value::set_at("attlist", attlist()->makeCopy());
    return table;
}

// Empties the table down to no columns. Item 0 is taken each time because every deletion moves the
// rest down, and a column linked to this table is unlinked first so that it does not keep pointing
// at a table it has left.
void TableValue::clearData() {
    releaseIndexes();
    while (numCols() > 0) {
        Value* column = item(0);
        if (column->isArray() && static_cast<BaseArrayValue*>(column)->OfTable() == this)
            unlinkTableColumn(column);
        items->Delete(0);
    }
}

void TableValue::sumAction(Value* a, Value* b) {
    if (a == nullptr || b == nullptr) return;
    // addAssign may answer `a` itself or another value; passing `a` along lets dropTemporary tell
    // the accumulator from a leftover result.
    dropTemporary(a->addAssign(b, nullptr), a);
}

void TableValue::meanAction(Value* a, int n) {
    if (a == nullptr) return;
    ValueRef divisor(makeIntValue(n));
    dropTemporary(a->divAssign(divisor.get(), nullptr), a);
}

void TableValue::printIndex() {}

// ---- sizes -----------------------------------------------------------------------------------

int TableValue::size(int what, int col) {
    // `what` selects rows (0), columns (1) or the length of one column. For the last, -1 is the
    // default argument for the first column and is replaced before AtCol could read it as a count
    // from the end.
    if (what == 0) return numRows();
    if (what == 1) return numCols();
    Value* column = AtCol(col == -1 ? 1 : col);
    return column != nullptr ? column->size(0, -1) : 0;
}

Value* TableValue::length() { return makeIntValue(numRows()); }

bool TableValue::isSimple() { return false; }
// A table answers false here, so code that accepts both tables and arrays has to test for a table
// first, as Insert and addRowsOf do; the array test alone would turn a table away.
bool TableValue::isArray() { return false; }
int TableValue::numInd() { return 2; }

// ---- rows ------------------------------------------------------------------------------------

CollectionValue* TableValue::getRow(int i) {
    if (i < 1 || i > numRows()) {
        rangeError(i, false);
        return nullptr;
    }
    // Brings formula cells up to date before they are read. The inRecalc test stops a
    // recalculation that itself reads rows from starting another one.
    if (formulas != nullptr && !inRecalc) do_recalc();
    auto* row = new CollectionValue(0, nullptr);
    for (int c = 0; c < numCols(); ++c) {
        ValueRef cell = ValueRef::adopt(item(c)->at(i, nullptr));
        // A cell without a value becomes an unknown null instead of being skipped, so item i of
        // the row still belongs to column i.
        if (!cell) cell = ValueRef(makeTypedNull(VTUnknown));
        row->Insert(cell.get(), colName(c + 1), -1, false);
    }
    return row;
}

Value* TableValue::at(int pos, Interpreter*) {
    // Position codes count from the last row, as in every container.
    if (pos == kLastPosition || pos < 0 || (pos & kFromEndPosition) != 0) {
        const int rows = numRows();
        // With 10 rows, -2 becomes 8. A result outside the table is left to getRow, which reports
        // it.
        pos = pos == kLastPosition ? rows : pos < 0 ? rows + pos : rows + (pos & ~kFromEndPosition);
    }
    CollectionValue* row = getRow(pos);
    if (row != nullptr) row->addRef();
    return row;
}

Value* TableValue::at(const char* name) {
    Value* column = AtCol(name);
    // Columns are looked up first, so a column hides an attribute of the same name; other names go
    // to the base lookup. The reference added below is the one the caller must release, as for a
    // row.
    if (column == nullptr) return Value::at(name);
    column->addRef();
    return column;
}

// Finds the 1-based place in `row` of the value for column `i`. For columns x, y and a row named
// y, x, column 1 does not match the row's first name and the search finds x at 2. Unnamed columns
// and names the row lacks fall back to the same position.
int TableValue::rowPosition(BaseArrayValue* row, int i) {
    const char* name = colName(i);
    if (name[0] == '\0') return i;
    // Rows mostly name their items in column order: the item at the same
    // place is then the one named like the column, found without a search.
    const char* same = row->nameAt(i - 1);
    if (same != nullptr && std::strcmp(same, name) == 0) return i;
    const int named = row->name2index(name, -1);
    return named > 0 ? named : i;
}

// Adds one row at 0-based `pos`, or at the end for -1. Without a mask the row must be as wide as
// the table, except that a table with no columns first takes its columns, with names and types,
// from the row. With a mask only the marked columns receive a value.
bool TableValue::addRow(BaseArrayValue* row, VunBitSet* mask, int pos) {
    if (row == nullptr) return false;
    const int width = row->size(0, -1);
    if (mask == nullptr && numCols() != width) {
        if (numCols() > 0 || numRows() > 0)
            return vun_wrer("number of column mismatch [%d vs %d]\n", numCols(), width);
        for (int i = 1; i <= width; ++i) {
            ValueRef element = ValueRef::adopt(row->at(i, nullptr));
            ValueRef empty(element ? element->asEmptyArray() : makeArrayValue(VTUnknown));
            if (!empty || !empty->isArray()) empty = ValueRef(makeArrayValue(VTUnknown));
            const char* name = row->nameAt(i - 1);
            items->Insert(empty.get(), name, -1, false);
        }
    }
    const int at = pos;
    for (int i = 1; i <= numCols(); ++i) {
        if (mask != nullptr && (i - 1 >= mask->size() || !mask->at(i - 1))) continue;
        BaseArrayValue* column = AtColUnlinked(i);
        const VType element = columnElementType(column);
        ValueRef value;
        // A masked call skips the width check, so the row may be shorter than the table; the
        // columns it does not reach get a null of their own type.
        if (row->size(0, -1) < i) {
            value = ValueRef(makeTypedNull(element));
        } else {
            value = ValueRef::adopt(row->at(rowPosition(row, i), nullptr));
            if (!value) value = ValueRef(makeTypedNull(element));
        }
        const VType vt = value->type();
        // An integer put into a real column, for instance, is converted to a real first. Nulls go
        // in as they are, a column of unknown type takes anything, and a value that cannot reach
        // the column's type makes the call fail.
        if (element != VTUnknown && vt != element && vt != VTNull && vt != VTUnknown) {
            ValueRef converted = heldConversion(value.get(), value->convert(element, nullptr));
            if (!converted || converted->type() != element) return false;
            value = converted;
        }
        if (!column->Insert(value.get(), "", at, false)) return false;
    }
    // The insertion has already happened, so for an append the new row's 0-based position is
    // numRows() - 1: a table grown from 4 to 5 rows reports 4. Formulas need shifting only when
    // rows lie below the new one, hence the test on the next line.
    if (numCols() > 0) indexRowsInserted(at == -1 ? numRows() - 1 : at, 1);
    if (at != -1) shiftFormulaRows(at + 1, 1);
    return true;
}

bool TableValue::addRow(TableValue* table, VunBitSet* mask, int pos) {
    if (table == nullptr) return false;
    if (mask == nullptr && numCols() != table->numCols()) {
        if (numCols() > 0)
            return vun_wrer("number of column mismatch [%d vs %d]\n", numCols(), table->numCols());
        for (int i = 0; i < table->numCols(); ++i) {
            ValueRef empty(table->item(i)->makeEmpty());
            if (empty) items->Insert(empty.get(), table->colName(i + 1), -1, false);
        }
    }
    // Rows of this table itself are taken from a copy, so that inserting
    // does not move what is still to be read.
    ValueRef keep = table == this ? ValueRef(makeCopy()) : ValueRef(table);
    table = static_cast<TableValue*>(keep.get());
    // The end is fixed before any column grows, because numRows() follows the first column and
    // would give the later ones a different start. Adding 3 rows to 4 writes positions 4, 5 and 6
    // in each column. Source and target columns are matched by number, not by name.
    if (pos == -1) pos = numRows();
    const int added = table->numRows();
    for (int i = 1; i <= numCols(); ++i) {
        if (mask != nullptr && (i - 1 >= mask->size() || !mask->at(i - 1))) continue;
        BaseArrayValue* source = table->AtCol(i);
        BaseArrayValue* column = AtColUnlinked(i);
        for (int r = 1; r <= added; ++r) {
            if (source == nullptr || source->size(0, -1) < r)
                return vun_wrer("wrong number of elements in array\n");
            if (!column->InsertFrom(source, r, pos + r - 1)) return false;
        }
    }
    if (added > 0) {
        indexesReordered();
        shiftFormulaRows(pos + 1, added);
    }
    return true;
}

// `pos` is 0-based and a count of 0 or less succeeds without change. The indexes are notified
// while the rows still exist, the formulas once they are gone: deleting 3 rows at 2 sends the
// formulas (3, -3).
bool TableValue::delRow(int pos, int count) {
    if (count <= 0) return true;
    indexRowsDeleted(pos, count);
    bool ok = true;
    for (int c = 0; c < numCols(); ++c) {
        // The column's own deletion, not its table's.
        if (!item(c)->Delete(pos, count, 0)) ok = false;
    }
    shiftFormulaRows(pos + 1, -count);
    return ok;
}

void TableValue::appendNull() {
    for (int c = 0; c < numCols(); ++c) {
        Value* column = item(c);
        if (column->isArray()) static_cast<BaseArrayValue*>(column)->appendNull();
    }
    // The nulls are already in place, so the last row is the new one and is reported as a single
    // insertion.
    if (numCols() > 0) indexRowsInserted(numRows() - 1, 1);
}

// Copies one row of another table, matching columns by position; `at` is 0-based, or -1 to append.
// A source with too few columns, or one that is not a table, gives false.
bool TableValue::InsertFrom(BaseArrayValue* source, int sourcePos, int at) {
    TableValue* other = asTable(source);
    if (other == nullptr) return false;
    for (int c = 1; c <= numCols(); ++c) {
        BaseArrayValue* from = other->AtCol(c);
        if (from == nullptr) return false;
        if (!AtColUnlinked(c)->InsertFrom(from, sourcePos, at)) return false;
    }
    if (numCols() > 0) {
        if (at == -1)
            indexRowsInserted(numRows() - 1, 1);
        else
            indexesReordered();
        if (at != -1) shiftFormulaRows(at + 1, 1);
    }
    return true;
}

// Builds a new table from the `n` rows listed in `rows`, one column at a time. The result is held
// by a ValueRef until handOver, so a column that fails releases the partly filled table on the way
// out.
TableValue* TableValue::gatherRows(const int* rows, int n) {
    ValueRef result(makeEmpty());
    auto* table = static_cast<TableValue*>(result.get());
    // Columns by position, as InsertFrom takes them.
    for (int c = 1; c <= table->numCols(); ++c) {
        BaseArrayValue* from = AtCol(c);
        if (from == nullptr || !table->AtColUnlinked(c)->appendRows(from, rows, n)) return nullptr;
    }
    return static_cast<TableValue*>(handOver(result));
}

void TableValue::swap(int i, int j, int, BaseArrayValue* other) {
    for (int c = 0; c < numCols(); ++c) {
        Value* column = item(c);
        if (column->isArray()) static_cast<BaseArrayValue*>(column)->swap(i, j, 0, nullptr);
        // `other` may be one of this table's columns and has then just been swapped. Clearing it
        // prevents a second swap, which would put the two elements back.
        if (column == other) other = nullptr;
    }
    if (other != nullptr && other != this) other->swap(i, j, 0, nullptr);
    indexesReordered();
}

void TableValue::reorder(const int* order, int n) {
    // The order must cover the whole table; one of another length is ignored, leaving columns and
    // indexes as they were.
    if (n != numRows()) return;
    for (int c = 0; c < numCols(); ++c) {
        Value* column = item(c);
        if (column->isArray()) static_cast<BaseArrayValue*>(column)->reorder(order, n);
    }
    indexesReordered();
}

// Ignores the name and position it is given and appends at the end. Sort marks are cleared first
// because the new rows may break the order they stand for.
int TableValue::Insert(Value* v, const char*, int, bool) {
    clearSortFlag();
    if (TableValue* table = asTable(v)) return addRow(table, nullptr, -1) ? 1 : 0;
    if (!isArrayValue(v)) return 0;
    return addRow(static_cast<BaseArrayValue*>(v), nullptr, -1) ? 1 : 0;
}

// Adds the rows of `x` to `target`: a table's rows, or one row of an array.
static bool addRowsOf(TableValue* target, Value* x) {
    if (TableValue* table = asTable(x)) return target->addRow(table, nullptr, -1);
    if (!isArrayValue(x)) return false;
    return target->addRow(static_cast<BaseArrayValue*>(x), nullptr, -1);
}

Value* TableValue::append(Value* x) {
    // More than one holder means the others must not see the new rows, so the work is done on a
    // copy and that is returned. appendAssign, by contrast, changes this table whatever its count.
    if (refCount() > 1) {
        ValueRef copy(makeCopy());
        if (!addRowsOf(static_cast<TableValue*>(copy.get()), x)) return nullptr;
        return handOver(copy);
    }
    return addRowsOf(this, x) ? this : nullptr;
}

Value* TableValue::appendAssign(Value* x, bool, Interpreter*) {
    return addRowsOf(this, x) ? this : nullptr;
}

Value* TableValue::appendCol(Value* x, const char* name, const char* format) {
    if (refCount() > 1) {
        ValueRef copy(makeCopy());
        if (copy->appendAssignCol(x, name, format, nullptr) == nullptr) return nullptr;
        return handOver(copy);
    }
    return appendAssignCol(x, name, format, nullptr);
}

Value* TableValue::appendAssignCol(Value* x, const char* name, const char*, Interpreter*) {
    if (x == nullptr) return nullptr;
    if (TableValue* table = asTable(x)) {
        if (numCols() > 0 && numRows() != table->numRows()) {
            vun_wrer("non-matching array dimensions: [%d] vs [%d]\n", numRows(), table->numRows());
            return nullptr;
        }
        ValueRef keep(table);
        // The count is taken before the loop, so a table appended to itself ends: 2 columns become
        // 4, while a limit read anew each round would grow along with the table.
        const int n = table->numCols();
        for (int i = 1; i <= n; ++i) {
            ValueRef copy(table->item(i - 1)->makeCopy());
            if (!copy ||
                !addColumn(static_cast<BaseArrayValue*>(copy.get()), table->colName(i), -1))
                return nullptr;
        }
        return this;
    }
    if (x->type() == VTCollection) {
        auto* list = static_cast<CollectionValue*>(x);
        const int n = list->size(0, -1);
        for (int i = 1; i <= n; ++i) {
            ValueRef column = ValueRef::adopt(list->at(i, nullptr));
            if (!isArrayValue(column.get())) {
                vun_wrer("array required");
                return nullptr;
            }
            // Applies only once the table has rows. A table that has columns but no rows passes
            // here and is checked by addColumn instead.
            if (numRows() > 0 && column->size(0, -1) != numRows()) {
                vun_wrer("size mismatch");
                return nullptr;
            }
            const char* itemName = list->nameAt(i - 1);
            const VunString columnName = itemName != nullptr && itemName[0] != '\0'
                                             ? VunString(itemName)
                                             : getDefColumnName(1, true);
            // The list and this read hold the item: a third holder means shared.
            ValueRef owned = column->refCount() > 2 ? ValueRef(column->makeCopy()) : column;
            if (!addColumn(static_cast<BaseArrayValue*>(owned.get()), columnName.cs(), -1))
                return nullptr;
        }
        return this;
    }
    if (!x->isArray()) return nullptr;
    if (numCols() > 0 && numRows() != x->size(0, -1)) {
        vun_wrer("non-matching array dimensions: [%d] vs [%d]\n", numRows(), x->size(0, -1));
        return nullptr;
    }
    const VunString columnName =
        name != nullptr && name[0] != '\0' ? VunString(name) : getDefColumnName(1, true);
    return addOwnedColumn(x, columnName.cs(), -1) ? this : nullptr;
}

Value* TableValue::ForEach(Value* fn, Interpreter* I) {
    ValueRef result;
    for (int i = 1; i <= numRows(); ++i) {
        ValueRef row(getRow(i));
        if (!row) return nullptr;
        Value* args[] = {row.get()};
        ValueRef answer = ValueRef::adopt(callFunction(fn, 1, args, I));
        if (!answer) return nullptr;
        // The first answer decides the element type of the whole result. If there are no rows, no
        // answer sets it and an empty array of unknown type is returned below.
        if (!result) result = ValueRef(makeArrayValue(answer->type()));
        result->Insert(answer.get(), "", -1, false);
    }
    if (!result) result = ValueRef(makeArrayValue(VTUnknown));
    return handOver(result);
}

// ---- comparison and membership ---------------------------------------------------------------

Value* TableValue::eq(Value* x) {
    TableValue* other = asTable(x);
    if (other == nullptr) return nullptr;
    if (other->numCols() != numCols()) return sharedLogical(false);
    for (int c = 0; c < numCols(); ++c) {
        Value* answer = item(c)->eq(other->item(c));
        // Only the shared true object counts as equal. A null or any other answer from a column
        // makes the tables different, and dropTemporary then disposes of it.
        const bool same = answer == sharedLogical(true);
        dropTemporary(answer);
        if (!same) return sharedLogical(false);
    }
    return sharedLogical(true);
}

Value* TableValue::neq(Value* x) {
    Value* answer = eq(x);
    if (answer == nullptr) return nullptr;
    // Comparing pointers is enough, because eq answers either null or one of the two shared
    // logicals; for the same reason nothing has to be released.
    return sharedLogical(answer != sharedLogical(true));
}

Value* TableValue::land(Value*) { return nullptr; }
Value* TableValue::lor(Value*) { return nullptr; }

// A single value is looked for in the first column alone, through its index when there is one. An
// array is instead compared with whole rows, one at a time, until one equals it.
Value* TableValue::in(Value* x) {
    if (x == nullptr) return nullptr;
    if (!x->isArray()) {
        if (numCols() == 0) return sharedLogical(false);
        if (ColumnIndex* index = get_index(0)) {
            Array<int> rows(0);
            return sharedLogical(search(index, x, OpEq, rows));
        }
        Value* answer = item(0)->in(x);
        if (answer == nullptr || answer == sharedLogical(true) || answer == sharedLogical(false))
            return answer;
        // A membership answer that is not a shared truth: true when it is.
        const bool found = answer->asLogicalValue(nullptr) == sharedLogical(true);
        dropTemporary(answer);
        return sharedLogical(found);
    }
    for (int i = 1; i <= numRows(); ++i) {
        ValueRef row(getRow(i));
        if (!row) continue;
        Value* answer = x->eq(row.get());
        const bool same = answer == sharedLogical(true);
        dropTemporary(answer);
        if (same) return sharedLogical(true);
    }
    return sharedLogical(false);
}

Value* TableValue::join(Value*, int, CollectionValue*, Interpreter*, bool) {
    vun_wrer("not implemented\n");
    return nullptr;
}

// ---- conversions and fixed texts -------------------------------------------------------------

VunString TableValue::objInfo() {
    return VunString::printf("(%d rows, %d columns)", numRows(), numCols());
}

RWStyle TableValue::default_style() { return static_cast<RWStyle>(2); }

VunString TableValue::get_text_file_ext(int style) {
    switch (style) {
    case 2:
    case 3: return "col";
    case 4: return "dat";
    case 5: return "htm";
    case 6: return "xml";
    case 7: return "csv";
    case 8: return "xls";
    case 10: return "tex";
    default: return "";
    }
}

VunString TableValue::getTypePrefix() { return "#>T"; }
VunString TableValue::getDefName() { return "T_out"; }
VunString TableValue::getDefFileName() { return "table"; }
bool TableValue::isBinWritable() { return true; }
bool TableValue::isTextWritable() { return true; }

Value* TableValue::asIarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asRarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asSarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asLarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asCollectionValue(Interpreter*) { return nullptr; }

Value* TableValue::asArrayValue_(Interpreter* I) { return asArrayValue(I, VTCollection); }

// Gives an array with one collection per row, whatever element type was asked for. Use gatherRows
// to get selected rows as a table again.
Value* TableValue::asArrayValue(Interpreter*, VType) {
    ValueRef result(makeArrayValue(VTCollection));
    for (int i = 1; i <= numRows(); ++i) {
        ValueRef row(getRow(i));
        if (row) result->Insert(row.get(), "", -1, false);
    }
    return handOver(result);
}

Value* TableValue::asTableValue(Interpreter*) { return makeCopy(); }

// Null until an SQL part sets it; asDBTableValue tests it before the call, so this code needs no
// direct dependency on a database.
Value* (*TableSqlExporter)(TableValue* table, const char* name, Interpreter* I) = nullptr;

Value* TableValue::asDBTableValue(char* name, Interpreter* I) {
    if (TableSqlExporter == nullptr) {
        vun_wrer("Not connected to SQL\n");
        return nullptr;
    }
    return TableSqlExporter(this, name, I);
}

// ---- the writer lists ------------------------------------------------------------------------

void TableValue::initNewColNames(Value* names) {
    // The old list goes before the argument is checked, so passing null or something other than a
    // string array simply clears the names.
    freeNewColNames();
    if (names == nullptr || names->type() != VTSarray) return;
    auto* list = static_cast<SarrayValue*>(names);
    const StringArray& texts = list->storage();
    newColNames = new Array<char*>(0);
    for (int i = 0; i < texts.size; ++i)
        newColNames->insertAt(i, list->isNull(i) ? nullptr : ownedText(texts.data[i].cs()));
}

void TableValue::initFieldFmt(Value* formats) {
    freeFieldFmt();
    if (formats == nullptr || formats->type() != VTSarray) return;
    auto* list = static_cast<SarrayValue*>(formats);
    const StringArray& texts = list->storage();
    // An empty list leaves fieldFmt null, as if no formats had been given, while initNewColNames
    // makes a list of length 0 in that case. Null elements are kept as null entries so that later
    // ones hold their place.
    if (texts.size == 0) return;
    fieldFmt = new Array<char*>(0);
    for (int i = 0; i < texts.size; ++i)
        fieldFmt->insertAt(i, list->isNull(i) ? nullptr : ownedText(texts.data[i].cs()));
}

namespace {

// The column classes a `types` word may name, by the class's name.
struct ColumnClassWord {
    const char* word;
    VType code;
};
constexpr ColumnClassWord kColumnClassWords[] = {
    {"integer", VTInteger}, {"long", VTLong}, {"real", VTReal},
    {"string", VTString},   {"date", VTDate},
};

}  // namespace

// Returns false only for a word missing from the table above, which is handed back in `refused`.
// Types that are absent, empty or not a list mean "none given" and succeed with colTypes null.
bool TableValue::initColTypes(Value* types, VunString& refused) {
    freeColTypes();
    if (types == nullptr || !(types->isArray() || types->type() == VTCollection)) return true;
    const int n = types->size(0, -1);
    if (n <= 0) return true;
    // The codes stay in a local owner until every element has been read. A refused word therefore
    // frees the partial list and leaves colTypes null, not half filled.
    auto codes = std::make_unique<Array<VType>>(0);
    for (int i = 1; i <= n; ++i) {
        ValueRef element = ValueRef::adopt(types->at(i, nullptr));
        if (!element) continue;
        VType code = VTUnknown;
        if (element->type() == VTClass) {
            code = static_cast<VType>(static_cast<ClassValue*>(element.get())->typeCode);
        } else if (element->type() == VTString) {
            const VunString& word = static_cast<StringValue*>(element.get())->text();
            for (const ColumnClassWord& w : kColumnClassWords)
                if (word == w.word) code = w.code;
            if (code == VTUnknown) {
                refused = word;
                return false;
            }
        }
        codes->insertAt(codes->size, code);
    }
    colTypes = codes.release();
    return true;
}
