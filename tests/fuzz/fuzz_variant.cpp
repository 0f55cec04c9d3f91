// Fuzz target: the variant readers. The first byte chooses the reader (even:
// the full binary form, variants one after another until a read fails;
// odd: the whole rest as a SQL blob, which never fails). A variant read is
// written again and that form read back: written once more, it must come
// out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ubinstream.h"
#include "variant/vunvariant.h"

namespace {

// Ends the process when writing `v`, reading it back and writing again
// does not give the same bytes.
void checkRoundTrip(const VunVariant& v) {
    OBinStream first;
    if (!v.writeBinary(&first)) std::abort();
    VunVariant back;
    IBinStream in(first.data());
    if (!back.readBinary(&in) || in.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back.writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const long n = static_cast<long>(size - 1);
    if ((data[0] & 1) != 0) {
        checkRoundTrip(variantFromSqlBlob(static_cast<int>(n), bytes, nullptr));
        return 0;
    }
    IBinStream in(bytes, n);
    VunVariant v;
    while (in.bytesLeft() > 0 && v.readBinary(&in)) checkRoundTrip(v);
    return 0;
}
