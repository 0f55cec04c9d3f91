// Replay of a binary reader over every cut of a good input and over seeded
// byte mutations of it. Each input lies in a block of exactly its size, so
// the sanitizer build catches any read past it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "base/vunstring.h"

using Reader = std::function<void(IBinStream&, long inputLength)>;

// Runs `read` over `bytes` copied into a block of exactly their size.
inline void replayOne(const std::string& bytes, const Reader& read) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    IBinStream in(exact.data(), long(exact.size()));
    read(in, long(exact.size()));
    EXPECT_LE(in.nofReadBytes(), long(exact.size()));
}

// Runs `read` over every cut of `good` and over seeded mutations of it.
inline void replayMutations(const VunString& good, const Reader& read) {
    const std::string whole(good.cs(), size_t(good.length()));
    auto run = [&](const std::string& bytes) { replayOne(bytes, read); };
    for (size_t len = 0; len <= whole.size(); ++len) run(whole.substr(0, len));
    std::mt19937 gen(20261217);
    for (int round = 0; round < 400; ++round) {
        std::string s = whole;
        const int flips = 1 + int(gen() % 3);
        for (int f = 0; f < flips && !s.empty(); ++f) s[gen() % s.size()] = char(gen());
        run(s);
    }
}

// A count or length field of a good input: its offset and its kind.
struct CountField {
    enum Kind { Int32, Int64, Packed } kind;
    long offset;
};

// Runs `read` over `good` with each field in turn set to the values that
// damaged counts take: −1, 0, 0x7FFFFFFF and 2^63 (cut to the field's width;
// a packed length becomes the four-byte form of 0x7FFFFFFF, the packed null
// or an invalid first byte).
inline void replayCountValues(const VunString& good, const std::vector<CountField>& fields,
                              const Reader& read) {
    const std::string whole(good.cs(), size_t(good.length()));
    for (const CountField& f : fields) {
        SCOPED_TRACE("field at " + std::to_string(f.offset));
        ASSERT_LT(size_t(f.offset), whole.size());
        if (f.kind == CountField::Packed) {
            for (const std::string& form :
                 {std::string("\x7F\xFF\xFF\xFF", 4), std::string("\xF9"), std::string("\xFF")})
                replayOne(
                    whole.substr(0, size_t(f.offset)) + form + whole.substr(size_t(f.offset) + 1),
                    read);
            continue;
        }
        const int width = f.kind == CountField::Int32 ? 4 : 8;
        for (unsigned long v : {~0UL, 0UL, 0x7FFFFFFFUL, 1UL << 63}) {
            std::string s = whole;
            for (int b = 0; b < width && size_t(f.offset + b) < s.size(); ++b)
                s[size_t(f.offset + b)] = char((v >> (8 * b)) & 0xFF);
            replayOne(s, read);
        }
    }
}
