// Fuzz target: the binary reader of pattern sets (the tagged form of every
// pattern type, the older untagged form and the mixed-set body inside
// them). Sets are read one after another until a read fails; each set read
// is written, and that form read back and written again must give the same
// bytes.
#include "base/ubinstream.h"
#include "sets/vectorset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Ends the process when writing `set`, reading it back and writing again
// does not give the same bytes.
void checkRoundTrip(const VectorSet& set) {
    OBinStream first;
    if (!set.writeBinary(&first)) std::abort();
    IBinStream in(first.data());
    const std::unique_ptr<VectorSet> back(VectorSet::createFromBinary(&in));
    if (!back || in.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back->writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IBinStream in(reinterpret_cast<const char*>(data), long(size));
    while (true) {
        const std::unique_ptr<VectorSet> set(VectorSet::createFromBinary(&in));
        if (!set) break;
        checkRoundTrip(*set);
    }
    return 0;
}
