// The packet reader of class instances: an entry count, then named field
// packets assigned by name; names that are not fields are passed over, and
// damaged or short data fails the read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/values/callable_fixture.h"
#include "values/classinstancevalues.h"
#include "values/userclassvalues.h"
#include "values/valuepacket.h"

namespace {

using Bytes = std::vector<unsigned char>;

class InstancePackets : public CallableWorld {
protected:
    // A script class with integer fields "x" = 5 and "y" = 6, and a new
    // instance of it held by the test.
    void SetUp() override {
        CallableWorld::SetUp();
        cls = UserClassValue::create("Point", nullptr, classes);
        cls->addField(new IntValue(5), "x", 0, false);
        cls->addField(new IntValue(6), "y", 0, false);
    }

    // The frame of an instance of Point holding `entries`.
    Bytes frame(int count, const Bytes& entries) const {
        Bytes bytes{static_cast<unsigned char>(cls->typeCode & 0xff),
                    static_cast<unsigned char>(cls->typeCode >> 8), 0, 0};
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(count >> (8 * i)));
        bytes.insert(bytes.end(), entries.begin(), entries.end());
        return bytes;
    }
    // Reads `bytes` (the first `left`; -1 all) into a fresh instance.
    int read(const Bytes& bytes, ValueRef& into, int left = -1) {
        into = ValueRef(new ClassInstanceValue(cls, kOrdinaryFlags));
        return into.get()->from_bin_packet(
            const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
            left < 0 ? static_cast<int>(bytes.size()) : left, kPacketMagic, kPacketVersion);
    }
    static int field(const ValueRef& instance, int position) {
        ValueRef v = ValueRef::adopt(instance.get()->at(position, nullptr));
        return static_cast<IntValue*>(v.get())->value();
    }

    UserClassValue* cls = nullptr;
};

// x = 10, then a name that is not a field, then y = -1.
const Bytes kEntries{'x', 0, 0, 'i', 0, 0,   0, 10, 0,   0, 0, 'z', 0,    0,    'i',  0,   0,
                     0,   1, 0, 0,   0, 'y', 0, 0,  'i', 0, 0, 0,   0xff, 0xff, 0xff, 0xff};

TEST_F(InstancePackets, FieldsAreAssignedByName) {
    Bytes bytes = frame(3, kEntries);
    ValueRef v;
    EXPECT_EQ(read(bytes, v), static_cast<int>(bytes.size()));
    EXPECT_EQ(field(v, 1), 10);
    EXPECT_EQ(field(v, 2), -1);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(InstancePackets, ANegativeCountReadsNoEntries) {
    ValueRef v;
    EXPECT_EQ(read(frame(-1, {}), v), 8);
    EXPECT_EQ(field(v, 1), 5);
}

TEST_F(InstancePackets, EveryProperPrefixIsRefused) {
    Bytes bytes = frame(3, kEntries);
    for (size_t k = 0; k < bytes.size(); ++k) {
        SCOPED_TRACE(k);
        ValueRef v;
        EXPECT_EQ(read(bytes, v, static_cast<int>(k)), 0);
    }
}

TEST_F(InstancePackets, DamagedEntriesFailTheRead) {
    struct Row {
        const char* what;
        int count;
        Bytes entries;
    } rows[] = {
        {"count beyond the data", 0x7fffffff, {'x', 0}},
        {"name without NUL", 1, {'x', 'y', 'z'}},
        {"unreadable value", 1, {'x', 0, 0, 's', 0, 0, 0, 9, 0, 0, 0, 'a'}},
        {"unknown type code", 1, {'x', 0, 0, 0x84, 0x03, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef v;
        EXPECT_EQ(read(frame(row.count, row.entries), v), 0);
    }
}

}  // namespace
