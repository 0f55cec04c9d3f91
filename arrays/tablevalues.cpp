// Tables: construction, columns, rows, adding rows and columns, comparison,
// membership, the writer lists and the small conversions.
#include "arrays/tablevalues.h"

TableValue::TableValue(unsigned flags) : CollectionValue(0, nullptr, flags, VTTable) {}

TableValue::TableValue(TableValue* model, unsigned flags)
    : CollectionValue(0, nullptr, flags, VTTable) {
    for (int i = 0; i < model->items->count; ++i) {
        Value* empty = model->item(i)->makeEmpty();
        if (empty == nullptr) continue;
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

int TableValue::numRows() {
    Value* first = item(0);
    return first != nullptr ? first->size(0, -1) : 0;
}

const char* TableValue::colName(int n) { return nameAt(n - 1); }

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

// ---- not yet written ---------------------------------------------------------------------------
int TableValue::colSize(int) { return 0; }
bool TableValue::asColToWrite(VunOut&, const char*, const char*, const char*, bool, bool) { return false; }
bool TableValue::asDatToWrite(VunOut&, const char*, const char*, const char*, bool, bool) { return false; }
bool TableValue::asHtmToWrite(VunOut&, const char*, const char*, const char*, bool, bool) { return false; }
bool TableValue::asCsvToWrite(VunOut&, const char*, const char*, const char*, bool, bool) { return false; }
VunString TableValue::asXlsToWrite(const char*, const char*, const char*, bool, bool) { return VunString(""); }
Value* TableValue::makeEmpty(VunBitSet&) { return nullptr; }
void TableValue::swapColumns(int, int) {}
CollectionValue* TableValue::getRow(int) { return nullptr; }
bool TableValue::delRow(int, int) { return false; }
bool TableValue::delCol(int) { return false; }
bool TableValue::addRow(BaseArrayValue*, VunBitSet*, int) { return false; }
bool TableValue::addRow(TableValue*, VunBitSet*, int) { return false; }
bool TableValue::addColumn(BaseArrayValue*, const char*, int) { return false; }
VunString TableValue::getDefColumnName(int, bool) { return VunString(""); }
int TableValue::split() { return numCols(); }
bool TableValue::set_at(int, Value*) { return false; }
bool TableValue::isSimple() { return false; }
bool TableValue::isArray() { return false; }
int TableValue::numInd() { return 2; }
Value* TableValue::makeCopy() { return nullptr; }
Value* TableValue::makeEmpty() { return nullptr; }
int TableValue::size(int, int) { return 0; }
Value* TableValue::length() { return nullptr; }
Value* TableValue::at(int, Interpreter*) { return nullptr; }
Value* TableValue::at(const char*) { return nullptr; }
Value* TableValue::At(Value*, Interpreter*) { return nullptr; }
Value* TableValue::At(int, Value**, Interpreter*) { return nullptr; }
bool TableValue::setIndValue(Value*, Value*, Interpreter*) { return false; }
bool TableValue::setIndValue(int, Value**, Value*, Interpreter*) { return false; }
bool TableValue::deleteIndValue(int, Value**) { return false; }
bool TableValue::replaceWith(Value*) { return false; }
void TableValue::swap(int, int, int, BaseArrayValue*) {}
Value* TableValue::Name(const char*, bool, Interpreter*) { return nullptr; }
int TableValue::Insert(Value*, const char*, int, bool) { return 0; }
bool TableValue::Delete(int, int, int) { return false; }
Value* TableValue::eq(Value*) { return nullptr; }
Value* TableValue::neq(Value*) { return nullptr; }
Value* TableValue::land(Value*) { return nullptr; }
Value* TableValue::lor(Value*) { return nullptr; }
Value* TableValue::in(Value*) { return nullptr; }
Value* TableValue::join(Value*, int, CollectionValue*, Interpreter*, bool) { return nullptr; }
Value* TableValue::append(Value*) { return nullptr; }
Value* TableValue::appendCol(Value*, const char*, const char*) { return nullptr; }
Value* TableValue::appendAssign(Value*, bool, Interpreter*) { return nullptr; }
Value* TableValue::appendAssignCol(Value*, const char*, const char*, Interpreter*) { return nullptr; }
Value* TableValue::ForEach(Value*, Interpreter*) { return nullptr; }
VunString TableValue::objInfo() { return VunString(""); }
RWStyle TableValue::default_style() { return static_cast<RWStyle>(2); }
VunString TableValue::get_text_file_ext(int) { return VunString(""); }
VunString TableValue::getTypePrefix() { return VunString("#>T"); }
VunString TableValue::getDefName() { return VunString("T_out"); }
VunString TableValue::getDefFileName() { return VunString("table"); }
bool TableValue::isBinWritable() { return true; }
bool TableValue::isTextWritable() { return true; }
Value* TableValue::asStringValue(Interpreter*) { return nullptr; }
Value* TableValue::asIarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asRarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asSarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asLarrayValue(Interpreter*) { return nullptr; }
Value* TableValue::asCollectionValue(Interpreter*) { return nullptr; }
Value* TableValue::asArrayValue_(Interpreter*) { return nullptr; }
Value* TableValue::asArrayValue(Interpreter*, VType) { return nullptr; }
Value* TableValue::asTableValue(Interpreter*) { return nullptr; }
int TableValue::get_packet_size() { return 0; }
void TableValue::get_as_packet(char*) {}
int TableValue::from_bin_packet(char*, int, int, int) { return 0; }
void TableValue::appendNull() {}
bool TableValue::InsertFrom(BaseArrayValue*, int, int) { return false; }
bool TableValue::rename(int, const char*) { return false; }
VunString TableValue::asShortString(char*) { return VunString(""); }
VunString TableValue::asString(const char*, const char*) { return VunString(""); }
void TableValue::print() {}
bool TableValue::write(VunOut&, const char*, const char*, const char*, bool, RWStyle) { return false; }
