// Fuzz target: the bytes as a script through the scanner, the compiler and
// the interpreter of one long-lived confined shell.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::runScript(data, size);
    fuzzhost::endInput();
    return 0;
}
