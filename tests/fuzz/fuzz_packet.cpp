// Fuzz target: the bytes as one value packet. The first byte chooses the
// format the reader is told (old or current magic, and a version from 0 to
// the current one); the rest is the packet. A value read is written again
// and that packet read back: written once more, it must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/exceptions.h"
#include "shell/interpreter.h"
#include "tests/fuzz/fuzzhost.h"
#include "values/valuepacket.h"
#include "values/values.h"

namespace {

// A value read from a packet, held for the target's use.
class Held {
public:
    explicit Held(Value* v) : v_(v) {
        if (v_ != nullptr) v_->addRef();
    }
    ~Held() {
        if (v_ != nullptr) v_->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Value* get() const { return v_; }

private:
    Value* v_;
};

// The packet of `v` (C-allocated, freed here); empty when it has none.
struct Written {
    explicit Written(Value* v) { size = packet_from_value(bytes, v); }
    ~Written() { std::free(bytes); }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    char* bytes = nullptr;
    int size = 0;
};

// Reads the packet, writes it and reads that back.
int roundTrip(const uint8_t* data, size_t size) {
    Interpreter& I = fuzzhost::interpreter();
    const int magic = (data[0] & 1) != 0 ? kPacketOldMagic : kPacketMagic;
    const int version = (data[0] >> 1) % (kPacketVersion + 1);
    int used = 0;
    Held read(value_from_packet(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1),
                                used, &I, magic, version));
    if (read.get() == nullptr) return 0;
    if (used < 0 || used > static_cast<int>(size - 1)) std::abort();
    Written first(read.get());
    if (first.size <= 0) return 0;
    int usedAgain = 0;
    Held again(
        value_from_packet(first.bytes, first.size, usedAgain, &I, kPacketMagic, kPacketVersion));
    // A packet the writer made must read back whole.
    if (again.get() == nullptr || usedAgain != first.size) std::abort();
    Written second(again.get());
    if (second.size != first.size || std::memcmp(first.bytes, second.bytes, first.size) != 0)
        std::abort();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // The program reads packets inside a statement, which ends with "out of
    // memory" when a value asks for more than there is (a column count of
    // millions in an empty matrix shown as text): here such an input is
    // refused alike.
    try {
        return roundTrip(data, size);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const EOutOfMemory&) {
        return 0;
    }
}
