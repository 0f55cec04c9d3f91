// Fuzz target: the table file reader over bytes in memory. The input is a
// whole table file: its header is read, then rows until one fails, and the
// value of every column of each row read is taken as a reader would.
#include <cstddef>
#include <cstdint>

#include "base/ubinstream.h"
#include "variant/idb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    IBinStream in(reinterpret_cast<const char*>(data), static_cast<long>(size));
    TableEssence table;
    if (!table.readHeader(&in)) return 0;
    while (in.bytesLeft() > 0 && table.readRow(&in)) {
        for (int i = 0; i < table.size(); ++i) {
            const VunVariant v = table.column(i)->getAsVariant();
            (void)v;
        }
    }
    return 0;
}
