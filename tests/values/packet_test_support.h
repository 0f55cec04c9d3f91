// The fixture base of the value-packet tests: a fake class table with the
// built-in classes, a message sink, and packing, reading and releasing of
// whole packets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/values/value_test_support.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"

using Bytes = std::vector<unsigned char>;

class PacketTestBase : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        classes_.addBuiltins();
        classes_.add(VTChar, "char");
        classes_.add(VTCollection, "collection");
    }

    // The whole packet of `v`; `v` is released afterwards.
    static Bytes pack(Value* v) {
        ValueRef hold(v);
        char* out = nullptr;
        int n = packet_from_value(out, v);
        Bytes bytes(out, out + n);
        std::free(out);
        return bytes;
    }
    // Reads the first `left` bytes (-1: all) without an interpreter.
    static Value* read(const Bytes& bytes, int& used, int left = -1, int magic = kPacketMagic,
                       int version = kPacketVersion) {
        return value_from_packet(reinterpret_cast<const char*>(bytes.data()),
                                 left < 0 ? static_cast<int>(bytes.size()) : left, used, nullptr,
                                 magic, version);
    }
    // Releases a value read, unless it is one of the shared logicals.
    static void drop(Value* v) {
        if (v == nullptr || v == LogicalValues[0] || v == LogicalValues[1]) return;
        ValueRef hold(v);
    }

    FakeClassTable classes_;  // first: its guard restores the hooks last
    MessageSink sink_;
};
