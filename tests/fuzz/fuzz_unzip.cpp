// Fuzz target: transparent decompression. The input is taken as a file
// that may be compressed (gzip, PKZIP, pack, compress, LZH, bzip2) and run
// through the decoders into memory; any input must end in content, "not
// compressed" or a reported failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/vununzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VunString out;
    const int r = unzipBytes(reinterpret_cast<const char*>(data), long(size), "fuzz", out);
    if (r < -1 || r > 1) std::abort();
    return 0;
}
