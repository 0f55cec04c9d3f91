// The table file of the column-store benchmarks: four columns (an int32, a
// double, a 16-byte text and a Real variant) and a given number of rows,
// written once per process under TMPDIR and removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/ubinstream.h"
#include "base/vundir.h"
#include "variant/idb.h"
#include "variant/vunvariant.h"

namespace columnstore {

// Bytes of rows gathered in memory before they go to the file.
inline constexpr long kWriteBlock = 1 << 20;
// The stdio buffer of the scans.
inline constexpr size_t kReadBuffer = 1 << 20;

// The four columns of the benchmark table.
inline void addColumns(TableEssence& t) {
    t.addColumn(new ColumnPack(RESS_INT32), "i");
    t.addColumn(new ColumnPack(RESS_DOUBLE), "d");
    t.addColumn(new ColumnPack_String(), "s");
    t.addColumn(new ColumnPack_Object(vvReal, 2), "v");
}

// A temporary file name under TMPDIR, removed with the object.
class TempName {
public:
    TempName() : name_(VunDir::tempFileName("columnstore", VunString())) {
        if (name_.isEmpty()) std::abort();
    }
    ~TempName() { ::unlink(name_.cs()); }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    const char* path() const { return name_.cs(); }

private:
    VunString name_;
};

// Writes the header and `rows` rows to `path`; the rows pass through one
// stream that goes to the file in blocks.
inline void writeTable(const char* path, long rows) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    TableEssence t;
    addColumns(t);
    auto block = std::make_unique<OBinStream>();
    if (!t.writeHeader(block.get())) std::abort();
    auto* text = static_cast<ColumnPack_String*>(t.column(2));
    auto* variant = static_cast<ColumnPack_Object*>(t.column(3));
    char label[17] = "row-000000000000";
    for (long r = 0; r < rows; ++r) {
        t.column(0)->setInt(r);
        t.column(1)->setReal(double(r) * 0.5);
        label[4 + r % 12] = char('0' + r % 10);
        text->setText(label, 16);
        variant->setValue(VunVariant(double(r)));
        t.writeRow(block.get());
        if (block->nofWrittenBytes() >= kWriteBlock) {
            if (!block->data().writeBytes(f)) std::abort();
            block = std::make_unique<OBinStream>();
        }
    }
    if (!block->data().writeBytes(f)) std::abort();
    std::fclose(f);
}

// A file of `rows` rows made once per process and kept for the scans.
inline const TempName& tableFile(long rows) {
    static std::map<long, std::unique_ptr<TempName>> files;
    auto& slot = files[rows];
    if (!slot) {
        slot = std::make_unique<TempName>();
        writeTable(slot->path(), rows);
    }
    return *slot;
}

}  // namespace columnstore
