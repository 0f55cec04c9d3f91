// The range value.
#include "values/miscobjects.h"

#include "arrays/iarrayvalues.h"
#include "base/memlimits.h"
#include "containers/array.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"

VunString RangeValue::Type(int) { return "range"; }

VunString RangeValue::FullType() { return "range"; }

Value* RangeValue::makeCopy() { return new RangeValue(start_, end_); }

int RangeValue::size(int, int) {
    if (end_ < start_) return 0;
    // Wide arithmetic: a range over the whole 32-bit span has no int size.
    long n = static_cast<long>(end_) - start_ + 1;
    return n > 2147483647L ? 2147483647 : static_cast<int>(n);
}

VunString RangeValue::asString(const char*, const char*) { return itoa(start_) + ":" + itoa(end_); }

Value* RangeValue::asIntValue(Interpreter*) { return new IntValue(size(0, -1)); }

Value* RangeValue::asIarrayValue(Interpreter*) {
    int n = size(0, -1);
    // A range of a few bytes may span billions of integers: a block larger
    // than memory can give ends the statement with "out of memory" first.
    needBlock(n, sizeof(int));
    int* block = new int[n];
    for (int i = 0; i < n; ++i) block[i] = start_ + i;
    return new IarrayValue(new Array<int>(block, n, true), nullptr);
}

static constexpr int kRangePacketSize = 16;

int RangeValue::get_packet_size() { return kRangePacketSize; }

void RangeValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, start_);
    putPacket32(out + 8, end_);
    putPacket32(out + 12, current_);
}

int RangeValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int start = r.get32();
    int end = r.get32();
    int current = r.get32();
    if (!r.ok()) return 0;
    start_ = start;
    end_ = end;
    current_ = current;
    return r.used();
}

bool RangeValue::isBinWritable() { return true; }

bool RangeValue::showExtraInList() { return true; }
