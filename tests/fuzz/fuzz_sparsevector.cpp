// Fuzz target: the readers of sparse vectors. The first byte chooses the
// reader (modulo 6): the binary form of an integer or a real vector, the
// text form of either, the packed pairs of a blob, or the value packet body
// of an integer or real sparse vector value (bit 3 of the byte: real). The
// rest is the input. A vector read must be well formed; a binary form read
// writes back to bytes that read again and write the same; a packet body
// accepted writes back to exactly as many bytes as it took.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "arrays/sparsevectorvalue.h"
#include "base/ubinstream.h"
#include "containers/sparsevector.h"

namespace {

// Dense copies of larger vectors only take time.
constexpr int kMaxDense = 4096;

template <class V>
void use(const SparseVector<int, V>& v) {
    if (!v.isWellFormed()) std::abort();
    if (!v.notNull()) return;
    try {
        (void)v.norm2();
        (void)SparseVector<int, V>::sqrDist(v, v);
    } catch (const ESparseVectorRTError&) {
        // The norm of an unlimited vector with a default other than zero.
    }
    (void)v.toString(":", " ", nullptr);
    if (!v.isUnlimited() && v.nofInd() <= kMaxDense) delete[] v.copyToNewArray();
}

template <class V>
void readBinary(const uint8_t* data, size_t size) {
    IBinStream in(reinterpret_cast<const char*>(data), static_cast<long>(size));
    SparseVector<int, V> v;
    if (!v.readBinary(&in)) return;
    use(v);
    OBinStream first;
    if (!v.writeBinary(&first)) std::abort();
    IBinStream again(first.data());
    SparseVector<int, V> back;
    if (!back.readBinary(&again) || again.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back.writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

template <class V>
void readText(const uint8_t* data, size_t size) {
    SparseVector<int, V> v;
    if (v.fromString(VunString(reinterpret_cast<const char*>(data), static_cast<int>(size))))
        use(v);
}

void readBlob(const uint8_t* data, size_t size) {
    SparseRVector v;
    if (sparseFromBlob(VunString(reinterpret_cast<const char*>(data), static_cast<int>(size)), v))
        use(v);
}

void readPacket(const uint8_t* data, size_t size, bool real) {
    // The body reader is given a block of exactly the input's size.
    std::unique_ptr<char[]> block(new char[size]);
    std::copy(data, data + size, block.get());
    Value* v = real ? static_cast<Value*>(new SparseRVectorValue())
                    : static_cast<Value*>(new SparseIVectorValue());
    v->addRef();
    const int used = v->from_bin_packet(block.get(), static_cast<int>(size), 0, 0);
    if (used < 0 || used > static_cast<int>(size)) std::abort();
    if (used > 0 && v->get_packet_size() != used) std::abort();
    v->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t* rest = data + 1;
    const size_t left = size - 1;
    switch (data[0] % 6) {
    case 0: readBinary<int>(rest, left); break;
    case 1: readBinary<double>(rest, left); break;
    case 2: readText<int>(rest, left); break;
    case 3: readText<double>(rest, left); break;
    case 4: readBlob(rest, left); break;
    default: readPacket(rest, left, (data[0] & 8) != 0); break;
    }
    return 0;
}
