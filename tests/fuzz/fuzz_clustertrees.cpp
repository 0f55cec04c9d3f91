// Fuzz target: the binary reader of cluster tree records (the record frame,
// the clustering body, node forms of any size and node styles). Records are
// read one after another until a read fails; each tree handed out must be
// whole, and writing it, reading that back and writing again must give the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "module/cluster/indextree.h"
#include "tests/fuzz/binary_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzhost::readEachAndRoundTrip<IndexTreeRoot>(data, size, [](const IndexTreeRoot& root) {
        const auto* cluster = dynamic_cast<const DMatrixCluster*>(&root);
        if (cluster != nullptr && cluster->root() != nullptr && !cluster->checkIntegrity())
            std::abort();
    });
}
