// Replay of damaged binary forms through the variant readers: good
// encodings of every sample, cut at every length, each byte set to 00, 7F,
// 80 and FF, and a count of 0x7FFFFFFF laid over every position (as a
// 4-byte, an 8-byte and a packed count). Every read must succeed or fail
// cleanly, stay inside the input, and allocate no more than the input can
// justify; the sanitizer build catches anything else.
#include "variant/vunvariant.h"

#include "base/ubinstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mutation_replay.h"
#include "variant/heap_watch.h"
#include "variant/variant_samples.h"

namespace vunvariantbinary_replay_test {

namespace {

// Each element or point the readers size for takes at least one byte of
// input; the largest block made for one is 24 bytes (a variant vector's
// capacity is 1.5 times its size). Bounds with room for the pools' fixed
// blocks.
constexpr size_t kLargestPerByte = 32;
constexpr size_t kLargestSlack = 64 * 1024;
constexpr size_t kTotalPerByte = 512;
constexpr size_t kTotalSlack = 1024 * 1024;

// The damaged forms of `good`.
std::vector<std::string> damagedForms(const VunString& good) {
    const std::string whole(good.cs(), size_t(good.length()));
    std::vector<std::string> out;
    for (size_t len = 0; len < whole.size(); ++len) out.push_back(whole.substr(0, len));
    for (size_t k = 0; k < whole.size(); ++k) {
        for (unsigned char b : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string s = whole;
            s[k] = char(b);
            out.push_back(s);
        }
        for (int width : {4, 8}) {
            std::string s = whole;
            for (int i = 0; i < width && k + size_t(i) < s.size(); ++i)
                s[k + size_t(i)] = char(i == 0 ? 0xFF : i < 3 ? 0xFF : i == 3 ? 0x7F : 0x00);
            out.push_back(s);
        }
        out.push_back(whole.substr(0, k) + std::string("\x7F\xFF\xFF\xFF", 4) +
                      whole.substr(k + 1));
    }
    return out;
}

// The good encodings: every sample in the full form and as a blob, a
// collection of all samples, and a point block.
std::vector<Sample> corpus() {
    std::vector<Sample> all;
    VunVariantVector everything;
    for (const Sample& s : variantSamples()) {
        everything.append(s.v);
        OBinStream o;
        EXPECT_TRUE(s.v.writeBinary(&o));
        all.push_back({"full " + s.what, VunVariant(o.data())});
        all.push_back({"blob " + s.what, VunVariant(variantToSqlBlob(s.v))});
    }
    OBinStream o;
    EXPECT_TRUE(VunVariant(everything).writeBinary(&o));
    all.push_back({"all samples", VunVariant(o.data())});
    all.push_back({"point block",
                   VunVariant(hexToBytes("C2 B3 03 39 02 00 00 00 00 00 80 3F 00 00 00 40 00 00 "
                                         "40 40 00 00 80 3F 00 00 00 40 00 00 40 40"))});
    return all;
}

// Runs `read` over every damaged form of each good encoding.
void replayAll(const std::function<void(IBinStream&)>& read) {
    HeapWatch watch;
    for (const Sample& good : corpus()) {
        SCOPED_TRACE(good.what);
        for (const std::string& bytes : damagedForms(good.v.atString())) {
            watch.arm();
            replayOne(bytes, [&](IBinStream& in, long) { read(in); });
            watch.disarm();
            if (!watch.available()) continue;
            ASSERT_LE(watch.largest(), kLargestPerByte * bytes.size() + kLargestSlack)
                << "bytes " << bytes.size();
            ASSERT_LE(watch.total(), kTotalPerByte * bytes.size() + kTotalSlack)
                << "bytes " << bytes.size();
        }
    }
}

}  // namespace

TEST(VariantBinaryReplay, FullForm) {
    replayAll([](IBinStream& in) {
        VunVariant v;
        if (readBinary(&in, v)) {
            OBinStream o;
            EXPECT_TRUE(v.writeBinary(&o));  // what was read can be written again
        }
    });
}

TEST(VariantBinaryReplay, SqlBlob) {
    replayAll([](IBinStream& in) {
        const long n = in.bytesLeft();
        std::vector<char> bytes(static_cast<size_t>(n));
        in.sgetn(bytes.data(), n);
        // Never fails: a blob, a point block or the bytes as a String.
        const VunVariant v = variantFromSqlBlob(int(n), bytes.data(), nullptr);
        EXPECT_NE(v.type(), vvVector);
    });
}

TEST(VariantBinaryReplay, CollectionAndMapForms) {
    replayAll([](IBinStream& in) {
        VunVariantVector items;
        readBinary(&in, items);
    });
    replayAll([](IBinStream& in) {
        VunVariantMap map;
        map.readBinary(&in);
    });
}

// A good input is read within the same bounds, so the bounds do not pass
// by refusing everything.
TEST(VariantBinaryReplay, GoodInputsStayWithinTheBounds) {
    HeapWatch watch;
    if (!watch.available()) GTEST_SKIP() << "allocation hooks need the sanitizer build";
    for (const Sample& good : corpus()) {
        SCOPED_TRACE(good.what);
        const VunString& bytes = good.v.atString();
        if (good.what.rfind("full ", 0) != 0 && good.what != "all samples") continue;
        IBinStream in(bytes);
        VunVariant v;
        watch.arm();
        EXPECT_TRUE(readBinary(&in, v));
        watch.disarm();
        EXPECT_LE(watch.largest(), kLargestPerByte * size_t(bytes.length()) + kLargestSlack);
        // The watch sees the reader's allocations.
        if (good.what == "all samples") {
            EXPECT_GT(watch.allocations(), 50);
        }
    }
}

}  // namespace vunvariantbinary_replay_test
