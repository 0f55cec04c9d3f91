// Packet bodies of the scalar values: the 32-bit integer (and its character
// and element-count forms), the 64-bit integer, the real, the null and the
// logical. Every frame is type code and subtype (16 bits each, little-endian)
// and then the fixed-width body; the readers answer the frame length.
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Type code and subtype at the start of every frame.
void putFrameHead(char* out, const Value& v) {
    putPacket16(out, v.type());
    putPacket16(out + 2, v.subtype());
}

}  // namespace

// ---- 32-bit integer; a character (subtype 'h') carries one byte ----

int IntValue::get_packet_size() { return subtype() == kSubtypeChar ? 5 : 8; }

void IntValue::get_as_packet(char* out) {
    putFrameHead(out, *this);
    if (subtype() == kSubtypeChar)
        out[4] = static_cast<char>(value_ & 0xff);
    else
        putPacket32(out + 4, value_);
}

int IntValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int v = subtype() == kSubtypeChar ? r.get8() : r.get32();
    if (r.ok()) value_ = v;
    return r.used();
}

bool IntValue::isBinWritable() { return true; }

// ---- 64-bit integer ----

int BigIntValue::get_packet_size() { return 12; }

void BigIntValue::get_as_packet(char* out) {
    putFrameHead(out, *this);
    putPacket64(out + 4, static_cast<uint64_t>(value_));
}

int BigIntValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    uint64_t v = r.get64();
    if (r.ok()) value_ = static_cast<long>(v);
    return r.used();
}

bool BigIntValue::isBinWritable() { return true; }

// ---- real: the IEEE 754 bits of the double ----

int RealValue::get_packet_size() { return 12; }

void RealValue::get_as_packet(char* out) {
    putFrameHead(out, *this);
    uint64_t bits;
    std::memcpy(&bits, &value_, sizeof bits);
    putPacket64(out + 4, bits);
}

int RealValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    uint64_t bits = r.get64();
    if (r.ok()) std::memcpy(&value_, &bits, sizeof bits);
    return r.used();
}

bool RealValue::isBinWritable() { return true; }

// ---- null: the type code it carries, 32 bits ----

int NULLValue::get_packet_size() { return 8; }

void NULLValue::get_as_packet(char* out) {
    putFrameHead(out, *this);
    putPacket32(out + 4, carried_);
}

int NULLValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int carried = r.get32();
    // A carried type is a type code like any other: 0 to 899.
    if (carried < 0 || carried >= kClassTableSize) r.fail();
    if (r.ok()) carried_ = static_cast<VType>(carried);
    return r.used();
}

bool NULLValue::isBinWritable() { return true; }

// ---- logical: bit count (16 bits) and the bits (32 bits) ----

int LogicalValue::get_packet_size() { return 10; }

void LogicalValue::get_as_packet(char* out) {
    putFrameHead(out, *this);
    putPacket16(out + 4, count_);
    putPacket32(out + 6, value_);
    if (get_packet_size() != 10) {
        vun_wrer("length fatal conflict in 'LogicalValue::get_as_packet'\n");
        std::exit(1);
    }
}

int LogicalValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int count = r.get16();
    int bits = r.get32();
    if (count < 0 || count > kMaxBits) r.fail();
    if (!r.ok()) return 0;
    count_ = static_cast<short>(count);
    value_ = bits;
    return r.used();
}
