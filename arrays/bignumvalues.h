// BigNumValue: the value type 'n', a placeholder for numbers of any size
// that no class registers and nothing makes yet. It keeps a 64-bit number
// and a byte buffer; every operation answers null and its packet is empty.
#pragma once

#include <cstdint>
#include <memory>

#include "values/values.h"

class BigNumValue : public Value {
public:
    // Type 'n' with `flags`; the number is not stored.
    BigNumValue(long n, unsigned flags);
    BigNumValue(int n, unsigned flags);
    // Flags 13; the number `n` and a buffer of `size` bytes (a negative
    // count gives no buffer).
    BigNumValue(int n, char size);

    int64_t number() const { return number_; }
    int byteCount() const { return size_; }
    const char* bytes() const { return bytes_.get(); }

    Value* makeCopy() override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* eq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* lse(Value* x) override;
    Value* gte(Value* x) override;
    Value* shift_left(Value* x) override;
    Value* shift_right(Value* x) override;
    // An empty packet: size 0, nothing written, nothing read.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;

private:
    // Keeps `n` and a new buffer of `size` bytes.
    void alloc(int n, char size);

    int8_t size_ = 0;
    int64_t number_ = 0;
    std::unique_ptr<char[]> bytes_;
};
