// Fuzz target of the compiled-code reader: the bytes are a whole code image
// (magic included) read with version '7' into the confined shell of the
// fuzz targets and, when the reader accepts it, run under the operation
// budget. A refusal must say why: a read that gives 0 without a message is
// a fault, and so is a position outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    bool said = false;
    const int result = fuzzhost::runCodeImage(data, size, said);
    fuzzhost::endInput();
    if (result == 0 && !said) std::abort();
    if (result != 0 && (result < 6 || result > static_cast<int>(size))) std::abort();
    return 0;
}
