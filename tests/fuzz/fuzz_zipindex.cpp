// Fuzz target: the zip archive index. The bytes are one archive, read from
// memory: its directory is indexed and every member record read; an index
// must be consistent and no record longer than its index says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/exceptions.h"
#include "base/vunzipfindex.h"
#include "tests/fuzz/memoryfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzhost::MemoryFile file(data, size);
    if (file.get() == nullptr) return 0;
    VunZipFindex z;
    try {
        if (!z.makeIndex(file.get(), nullptr)) return 0;
    } catch (const VunError&) {
        // A read of the stream that failed (a file-operation error).
        return 0;
    }
    const int n = z.names.size();
    if (z.recordCount() != n || z.comprSizes.size() != n || z.uncomprSizes.size() != n ||
        z.crc32s.size() != n || z.total > static_cast<long>(size))
        std::abort();
    for (int i = 0; i < n; ++i) {
        if (!z.begin(i) || !z.readRecord()) continue;
        if (z.record.length() != z.recPosDiff(i)) std::abort();
    }
    return 0;
}
