// The placeholder number value: it holds its fields and answers null.
#include "arrays/bignumvalues.h"

// The constructors taking flags leave the number unnamed and pass the type and flags alone to the
// base, so the fields keep the header's zeros and no buffer is made.
BigNumValue::BigNumValue(long, unsigned flags) : Value(VTBigNumber, flags) {}

BigNumValue::BigNumValue(int, unsigned flags) : Value(VTBigNumber, flags) {}

BigNumValue::BigNumValue(int n, char size) : Value(VTBigNumber, kOrdinaryFlags) { alloc(n, size); }

void BigNumValue::alloc(int n, char size) {
    // Whether plain char is signed depends on the platform; the cast makes a byte of 200 count as
    // -56 everywhere, and so gives no buffer.
    const int8_t count = static_cast<int8_t>(size);
    // A negative count would ask for a buffer of no sensible size.
    bytes_.reset(count > 0 ? new char[static_cast<size_t>(count)]() : nullptr);
    // Clamped by the same test as the buffer, so byteCount() is 0 exactly when bytes() is null.
    size_ = count > 0 ? count : 0;
    number_ = n;
}

Value* BigNumValue::makeCopy() { return nullptr; }
Value* BigNumValue::add(Value*) { return nullptr; }
Value* BigNumValue::sub(Value*) { return nullptr; }
Value* BigNumValue::mul(Value*) { return nullptr; }
Value* BigNumValue::div(Value*) { return nullptr; }
Value* BigNumValue::eq(Value*) { return nullptr; }
Value* BigNumValue::ls(Value*) { return nullptr; }
Value* BigNumValue::gt(Value*) { return nullptr; }
Value* BigNumValue::lse(Value*) { return nullptr; }
Value* BigNumValue::gte(Value*) { return nullptr; }
Value* BigNumValue::shift_left(Value*) { return nullptr; }
Value* BigNumValue::shift_right(Value*) { return nullptr; }

int BigNumValue::get_packet_size() { return 0; }
void BigNumValue::get_as_packet(char*) {}
int BigNumValue::from_bin_packet(char*, int, int, int) { return 0; }
bool BigNumValue::isBinWritable() { return true; }
