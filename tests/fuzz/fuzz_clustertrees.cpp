// Fuzz target: the binary reader of cluster tree records (the record frame,
// the clustering body, node forms of any size and node styles). Records are
// read one after another until a read fails; each tree handed out must be
// whole, and writing it, reading that back and writing again must give the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/ubinstream.h"
#include "module/cluster/indextree.h"

namespace {

void checkRoundTrip(const IndexTreeRoot& root) {
    const auto* cluster = dynamic_cast<const DMatrixCluster*>(&root);
    if (cluster != nullptr && cluster->root() != nullptr && !cluster->checkIntegrity())
        std::abort();
    OBinStream first;
    if (!root.writeBinary(&first)) std::abort();
    IBinStream in(first.data());
    const std::unique_ptr<IndexTreeRoot> back(IndexTreeRoot::createFromBinary(&in));
    if (!back || in.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back->writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IBinStream in(reinterpret_cast<const char*>(data), long(size));
    while (true) {
        const std::unique_ptr<IndexTreeRoot> root(IndexTreeRoot::createFromBinary(&in));
        if (!root) break;
        checkRoundTrip(*root);
    }
    return 0;
}
