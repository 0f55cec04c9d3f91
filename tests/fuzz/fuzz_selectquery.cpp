// Fuzz target: the select query over a table file. The input is a whole
// table file, read through a memory file: its header, then a query
// over its rows naming the columns of the corpus files.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "eval/tesseval.h"
#include "tests/fuzz/memoryfile.h"
#include "variant/idb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    // A memory file, not fmemopen: the reader asks the file's size through
    // its descriptor.
    const fuzzhost::MemoryFile file(data, size);
    FILE* f = file.get();
    if (f == nullptr) return 0;
    TableEssence table;
    if (table.readHeader(f) && table.hasHeader()) {
        TessEval query(&table);
        if (query.setExpression("n % 2 == 1 | t ~^ 'ab' | t ~ 'b.' | text in {'abc', ''}"))
            query.runSelectQuery(f, -1);
    }
    return 0;
}
