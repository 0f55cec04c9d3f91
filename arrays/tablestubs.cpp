// Placeholders for the table's index, join and formula operations until
// their own files replace them: each does nothing and answers no result.
#include "arrays/tablevalues.h"

// Gives the table's index, formula, link, filter and join hooks neutral answers, so the rest of
// the table code can call them unconditionally. With getIndex returning null, the packet writer
// counts no indexes and writes a count of 0. With get_index returning null, a membership test
// falls through to asking the first column itself. The notifications for inserted, deleted or
// reordered rows and shifted formulas return at once, and do_recalc reports success, so row and
// column changes carry on past them unaffected.
ColumnIndex* TableValue::createIndex(int, bool) { return nullptr; }
bool TableValue::search(ColumnIndex*, Value*, int, Array<int>&) { return false; }
ColumnIndex* TableValue::getIndex(int) { return nullptr; }
bool TableValue::dropIndex(int) { return false; }
void TableValue::removeKeys(int, int) {}
void TableValue::showIndexes() {}
Value* TableValue::Filter(Value*, Interpreter*) { return nullptr; }
Value* TableValue::filter(int, int, Value*) { return nullptr; }
TableValue* TableValue::filter(VunStringVector&) { return nullptr; }
TableValue* TableValue::Unique(int) { return nullptr; }
TableValue* TableValue::Unique(int, char**) { return nullptr; }
TableValue* TableValue::Unique() { return nullptr; }
ColumnIndex* TableValue::get_index(int) { return nullptr; }
void TableValue::indexRowsInserted(int, int) {}
void TableValue::indexRowsDeleted(int, int) {}
void TableValue::indexCellChanged(int, int) {}
void TableValue::indexesReordered() {}
Value* TableValue::make_join(int, TableValue*, int, int, CollectionValue*, bool) { return nullptr; }
void TableValue::setFormula(int, int, Value*) {}
Value* TableValue::getByFormula(int, int) { return nullptr; }
bool TableValue::do_recalc() { return true; }
void TableValue::shiftFormulaRows(int, int) {}
void TableValue::shiftFormulaColumns(int, int) {}
void TableValue::setLink(int, TableValue*, int) {}
bool TableValue::columnIsLinked(int, TableValue*&, int&) { return false; }
void TableValue::moveColumn(int, int) {}
void TableValue::releaseIndexes() {}
void TableValue::releaseFormulasAndLinks() {}
void TableValue::copyFormulasTo(TableValue*) {}
