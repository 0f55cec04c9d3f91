// Small value classes of the language: the integer range that the range
// operator makes, which indexes, loops and selections read.
#pragma once

#include "values/values.h"

// A range (type ':'): the integers from `start` to `end`, with a loop
// position `current` and a flag byte.
class RangeValue : public Value {
public:
    // `current` starts at `start`, the flag byte at 0.
    RangeValue(int start, int end, unsigned flags = kOrdinaryFlags)
        : Value(VTRange, flags), start_(start), end_(end), current_(start) {}

    int start() const { return start_; }
    int end() const { return end_; }
    int current() const { return current_; }
    unsigned char rangeFlags() const { return rangeFlags_; }
    // Set by the interpreter's negated index: the range then selects the
    // positions outside start..end.
    bool isExcluding() const { return rangeFlags_ != 0; }
    void setExcluding(bool on) { rangeFlags_ = on ? 1 : 0; }

    VunString Type(int level) override;
    VunString FullType() override;
    Value* makeCopy() override;
    // end - start + 1, or 0 when end is below start.
    int size(int dimension, int part) override;
    // "start:end" in decimal.
    VunString asString(const char* format, const char* format2) override;
    Value* asIntValue(Interpreter* I) override;
    // start, start + 1, ... end (empty when end is below start).
    Value* asIarrayValue(Interpreter* I) override;
    // Packet body: type, subtype, start, end, current (16 bytes).
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    bool showExtraInList() override;

private:
    int start_;
    int end_;
    int current_;
    unsigned char rangeFlags_ = 0;
};
