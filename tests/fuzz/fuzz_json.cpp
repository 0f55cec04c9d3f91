// Fuzz target: the JSON-like readers. The whole input is the text: it is
// read as a variant and as a map.
#include <cstddef>
#include <cstdint>

#include "eval/vuneval.h"
#include "variant/vunvariant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const VunString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    VunString error;
    const VunVariant v = VunVariant::fromJSON(text, &error);
    (void)v;
    VunVariantMap map;
    map.fromString(text, &error);
    // The catalogue keeps the messages of its routines until a reset.
    VunEval::resetErrorCount(nullptr);
    return 0;
}
