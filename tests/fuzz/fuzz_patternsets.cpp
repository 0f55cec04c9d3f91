// Fuzz target: the binary reader of pattern sets (the tagged form of every
// pattern type, the older untagged form and the mixed-set body inside
// them). Sets are read one after another until a read fails; each set read
// is written, and that form read back and written again must give the same
// bytes.
#include <cstddef>
#include <cstdint>

#include "sets/vectorset.h"
#include "tests/fuzz/binary_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzhost::readEachAndRoundTrip<VectorSet>(data, size, [](const VectorSet&) {});
}
