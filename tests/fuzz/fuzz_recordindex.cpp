// Fuzz target: the record index of multi-record files. The first byte
// chooses the indexing: below 128 the record patterns of one of the formats
// 42 to 49 (the byte modulo 8), else CSV rows with the delimiter ',', ';',
// tab or '|' (bits 0 and 1). The rest is the file, read from memory; every
// record of the index is read back and must be as long as the index says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/exceptions.h"
#include "base/vundir.h"
#include "base/vunfindex.h"
#include "tests/fuzz/memoryfile.h"

namespace {

int noWarning(const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const unsigned mode = data[0];
    fuzzhost::MemoryFile file(data + 1, size - 1);
    if (file.get() == nullptr) return 0;
    VunFindex index;
    index.warnCallback = noWarning;
    static const char kDelimiters[] = {',', ';', '\t', '|'};
    try {
        const bool made =
            mode < 128 ? index.buildIndex(static_cast<VunFileFormat>(FormatSwissProt + mode % 8),
                                          file.get(), nullptr, -1)
                       : index.buildCsvIndex(file.get(), kDelimiters[mode & 3], nullptr, -1);
        if (!made) return 0;
    } catch (const VunError&) {
        // A read of the stream that failed (a file-operation error).
        return 0;
    }
    if (index.total > static_cast<long>(size - 1)) std::abort();
    for (int i = 0; i < index.recordCount(); ++i) {
        if (!index.begin(i) || !index.readRecord()) continue;
        if (index.record.length() != index.recPosDiff(i)) std::abort();
    }
    return 0;
}
