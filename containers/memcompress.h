// MemCompress: compression of an array of n fixed-size items into a
// self-describing byte string, and back. Each distinct item is stored once
// and every item is replaced by a minimum-redundancy canonical code; when
// that is not smaller, the items are stored as they are.
//
// The byte string (the caller supplies n, the item size and the endian group
// again to decompress):
//   empty                                   n = 0
//   00, then the n items                    method 0, stored
//   01, maxCodeLen, length counts, distinct items, code stream
//                                           method 1
// Method 1: maxCodeLen (0 to 24; 0 exactly when there is one distinct item);
// for L = maxCodeLen down to 1 the number of codes of L bits, little-endian
// in 1 byte (L 1-7), 2 bytes (8-15) or 4 bytes (16-31), absent for
// maxCodeLen 0; the distinct items in symbol order; the codes of the n items
// in input order, most significant bit first, the last byte padded with 0
// bits (absent for maxCodeLen 0). Symbol order is the distinct items in byte
// order, sorted by count ascending with vunSort; code lengths do not grow
// along it. Canonical codes: the first symbol has code 0 of maxCodeLen bits,
// each next one the previous plus one, shifted right by the decrease in
// length.
//
// Items are made of little-endian groups of 1, 2, 4 or 8 bytes (the endian
// group): on a big-endian host the groups are reordered on the way in and
// out, so the stored form is the same on every host.
#pragma once

#include "base/vunstring.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Key of the distinct-item map: `size` bytes at `p`, ordered as unsigned
// bytes (the order of memcmp over the left operand's size; the segments of
// one map all have one size).
struct MemorySegment {
    const void* p;
    uint64_t size;

    bool operator<(const MemorySegment& b) const { return std::memcmp(p, b.p, size) < 0; }
};

// One entry of the code table: a distinct item's index and its count; the
// table is sorted by count.
struct HuffNode {
    int index;
    int count;

    bool operator<(const HuffNode& b) const { return count < b.count; }
    bool operator==(const HuffNode& b) const = default;
};

// One distinct item: its count, its first occurrence in the input (not
// owned), its code and the code's length in bits.
struct UniqRecord {
    int count = 0;
    const void* item = nullptr;
    unsigned code;
    int codeLen;

    bool operator==(const UniqRecord& b) const = default;
};

class MemCompressor;

class MemCompress {
public:
    // At most this many distinct items; more makes setData fail.
    static constexpr int kMaxUniq = 20000;
    // The longest code method 1 uses: decoding keeps the next bits in a
    // 32-bit window refilled a byte at a time.
    static constexpr int kMaxCodeLen = 24;

    MemCompress();
    ~MemCompress();
    MemCompress(const MemCompress&) = delete;
    MemCompress& operator=(const MemCompress&) = delete;

    // The `n` items of `itemSize` bytes at data, data + step, ... (step 0:
    // itemSize) compressed: the empty string for n = 0, the null string when
    // there are more than kMaxUniq distinct items. An itemSize of 0 or an
    // endian group other than 1, 2, 4 or 8 is a failed check.
    static VunString compress(int n, const void* data, size_t itemSize, size_t step,
                              size_t unifyEndianBy);
    // Restores into dst, dst + step, ... the n items that compress was
    // given; true at once for n = 0. False, when the string is damaged or
    // does not hold n items.
    static bool decompress(const VunString& packed, int n, void* dst, size_t itemSize, size_t step,
                           size_t unifyEndianBy);
    // The same over the `srcLen` bytes at src; nothing past them is read.
    // With `test`, every decoded item must also equal the item of `test` at
    // the same place (and, for step = itemSize, the whole block).
    static bool decompress(const void* src, int n, void* dst, size_t itemSize, size_t step,
                           size_t unifyEndianBy, int64_t srcLen, const void* test = nullptr);

    // The most items of `itemSize` bytes that the `srcLen` bytes at src can
    // describe, read from the method bytes alone: 0 for no valid method,
    // INT64_MAX for the one-item form (any count repeats its item). Callers
    // check a requested count against it before allocating room.
    static int64_t describedItems(const void* src, int64_t srcLen, size_t itemSize);

    static bool isSupportedEndianGroup(size_t g) { return g == 1 || g == 2 || g == 4 || g == 8; }
    // Bytes before the distinct items in method 1 for `maxCodeLen`.
    static int sizeBinaryLengthHeaderUniqs24(int maxCodeLen);

    // Analyses the input: counts the distinct items, finds the code lengths
    // and checks that the coded form decodes to the input. False when there
    // are more than kMaxUniq distinct items. `n` must be positive.
    bool setData(int n, const void* data, size_t itemSize, size_t step, size_t endianGroup);
    // Whether method 1 can be written (codes of at most kMaxCodeLen bits).
    bool hasCodes() const;
    // Sizes of the two methods, valid after setData.
    int64_t compressedSize() const { return compressedSize_; }
    int64_t uncompressedSize() const;
    // Write method 1 or method 0 into `km`, a buffer of exactly that size.
    bool writeCompressed(char* km) const;
    bool writeUncompressed(char* km) const;
    // Entropy, code bits per item and their ratio, as text lines.
    VunString statistics() const;
    // Frees the analysis.
    void clear();

    // Bit 0: compute the entropy in setData.
    unsigned char flags_ = 0;

private:
    std::unique_ptr<MemCompressor> c_;
    int64_t headerSize_ = 0;
    int64_t compressedSize_ = 0;
    int maxCodeLen_ = 0;
};
