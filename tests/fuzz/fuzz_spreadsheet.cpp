// Fuzz target: the spreadsheet reader. The bytes are one worksheet file:
// its records are walked in memory (column names, every row, the formats,
// single cells), and a sheet of at most 64 columns is also read as a table
// from a file in the private folder, as `read table` reads one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "arrays/tablevalues.h"
#include "io/vunimport.h"
#include "tests/fuzz/fuzzhost.h"

namespace {

// A damaged row or column number can span the sheet to 65536 x 65536
// cells; walking or building those only takes time.
constexpr long kMaxWalkedCells = 4096;
constexpr int kMaxTableColumns = 64;

// Walks the sheet; whether it may be read as a table.
bool walk(const uint8_t* data, size_t size) {
    ExcelImport sheet(data, static_cast<long>(size));
    if (!sheet.ok()) return false;
    if (static_cast<long>(sheet.rows()) * sheet.columns() > kMaxWalkedCells) return false;
    VunString names;
    sheet.getColumnNames(names);
    std::vector<VunString> row;
    std::vector<char> quoted;
    std::vector<char> present;
    while (sheet.getRow(row, quoted, present)) {
    }
    for (int f = 0; f < 4; ++f) (void)sheet.getFormat(f);
    VunString text;
    bool isQuoted = false;
    (void)sheet.getField(0, 0, text, isQuoted);
    (void)sheet.getFieldAsString(sheet.rows() - 1, sheet.columns() - 1);
    return sheet.columns() <= kMaxTableColumns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    (void)fuzzhost::interpreter();  // confined, in the private folder
    if (!walk(data, size)) return 0;
    static const char kPath[] = "sheet.xls";
    FILE* f = std::fopen(kPath, "wb");
    if (f == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    TableValue* table = new TableValue();
    table->addRef();
    (void)table->fromExcel("t", kPath);
    table->release();
    std::remove(kPath);
    return 0;
}
