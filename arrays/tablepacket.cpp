// The table's packet body and the table built from URL query text.
//
// Body: type (16 bits), subtype (16), column count n (32), n column records
// (the name and a NUL, then the column's whole packet), the index count k
// (32) and the 0-based column of each index (32 each), little-endian.
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "values/packetbytes.h"
#include "values/valuepacket.h"

namespace {

constexpr int kFrameHead = 4;  // type code and subtype

}  // namespace

TableValue::TableValue(const char* text, bool decode, unsigned flags)
    : CollectionValue(0, nullptr, flags, VTTable) {
    clearFlag(kFlagCollection);
    StringArray names(0);
    StringArray values(0);
    forEachQueryPair(text, decode, [&](const VunString& name, const VunString& value) {
        names.insertAt(names.size, name);
        values.insertAt(values.size, value);
    });
    ValueRef nameColumn(new SarrayValue(names, nullptr));
    ValueRef valueColumn(new SarrayValue(values, nullptr));
    items->Insert(nameColumn.get(), "name", -1, false);
    items->Insert(valueColumn.get(), "value", -1, false);
}

int TableValue::get_packet_size() {
    if (formulas != nullptr && !inRecalc) do_recalc();
    int size = 12;
    for (int c = 0; c < numCols(); ++c) {
        const int column = nestedPacketSize(item(c));
        // A column without a packet form leaves the table without one.
        if (column == 0) return 0;
        size += static_cast<int>(std::strlen(colName(c + 1))) + 1 + column;
    }
    for (int c = 0; c < numCols(); ++c) {
        if (getIndex(c) != nullptr) size += 4;
    }
    return size;
}

void TableValue::get_as_packet(char* out) {
    if (formulas != nullptr && !inRecalc) do_recalc();
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, numCols());
    out += 8;
    for (int c = 0; c < numCols(); ++c) {
        const char* name = colName(c + 1);
        const size_t n = std::strlen(name) + 1;
        std::memcpy(out, name, n);
        out = putNestedPacket(out + n, item(c));
    }
    int k = 0;
    for (int c = 0; c < numCols(); ++c) {
        if (getIndex(c) != nullptr) ++k;
    }
    putPacket32(out, k);
    out += 4;
    for (int c = 0; c < numCols(); ++c) {
        if (getIndex(c) == nullptr) continue;
        putPacket32(out, c);
        out += 4;
    }
}

int TableValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    const int n = r.get32();
    // Each record holds at least its name's NUL and a frame head.
    if (n < 0 || static_cast<long long>(n) * (1 + kFrameHead) > r.remaining()) return 0;
    for (int c = 0; c < n && r.ok(); ++c) {
        int length = 0;
        const char* name = r.text(length);
        ValueRef column(takeNestedPacket(r, magic, version));
        if (!column || !column->isArray()) return 0;
        // A column of another row count is left out (after its message).
        addColumn(static_cast<BaseArrayValue*>(column.get()), name, -1);
    }
    const int k = r.get32();
    if (!r.ok() || k < 0 || static_cast<long long>(k) * 4 > r.remaining()) return 0;
    for (int i = 0; i < k; ++i) {
        const int column = r.get32();
        if (column < 0 || column >= n) return 0;
        if (column < numCols()) createIndex(column, false);
    }
    return r.used();
}

namespace {

// Element `i` (0-based) of `column` as a real: stored integers and reals as
// they are, anything else through asRealValue; 0 when it gives none.
double cellAsReal(BaseArrayValue* column, int i) {
    switch (column->type()) {
    case VTIarray: return static_cast<IarrayValue*>(column)->item(i);
    case VTRarray: return static_cast<RarrayValue*>(column)->item(i);
    default: break;
    }
    ValueRef cell = ValueRef::adopt(column->at(i + 1, nullptr));
    double v = 0.0;
    return cell && realOfValue(cell.get(), v) ? v : 0.0;
}

}  // namespace

Value* TableValue::asMatrixValue(Interpreter*) {
    const int rows = numRows();
    const int cols = numCols();
    auto* result = new MatrixValue(rows, cols);
    for (int c = 0; c < cols; ++c) {
        BaseArrayValue* column = AtCol(c + 1);
        const int n = column != nullptr && column->size(0, -1) < rows ? column->size(0, -1) : rows;
        for (int r = 0; column != nullptr && r < n; ++r) result->q(r, c) = cellAsReal(column, r);
    }
    return result;
}
