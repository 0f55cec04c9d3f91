// The value packet: the frame and attribute part, the scalar bodies, the
// whole-packet writer and reader, and the reader's refusal of short, flipped
// and too deeply nested data.
#include "values/valuepacket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"
#include "tests/values/packet_test_support.h"

namespace valuepacket_test {

namespace {

// The packet holds a type code as a 16-bit number, low byte first, so 'Q' shows up in the rows
// below as 0x51, 0x00 and 'F' as 0x46, 0x00.
constexpr VType kNestCode = static_cast<VType>('Q');  // a test type holding one packet
constexpr VType kFailCode = static_cast<VType>('F');  // a test type whose body fails
constexpr VType kBareCode = static_cast<VType>('y');  // a test type without packet form

// Fake values the tests' class maker hands out; counts the live ones.
int liveFakes = 0;

// A collection stand-in: type 'c' with a 32-bit body.
class FakeCollection : public Value {
public:
    // The default tag lets the class maker build an empty list whose tag from_bin_packet then
    // fills in. Each fake constructor adds one to liveFakes and each fake destructor takes one
    // off, so a count other than 0 means a leaked or twice released fake.
    explicit FakeCollection(int tag = 0) : Value(VTCollection, kOrdinaryFlags), tag(tag) {
        ++liveFakes;
    }
    ~FakeCollection() override { --liveFakes; }
    // Four bytes of type and subtype and four of tag. The leading attribute byte of a whole packet
    // is not part of this size.
    int get_packet_size() override { return 8; }
    void get_as_packet(char* out) override {
        putPacket16(out, type());
        putPacket16(out + 2, subtype());
        putPacket32(out + 4, tag);
    }
    // The pointer stands at the type code, past any attribute byte, which is why the tag lies at
    // offset 4. The result is the number of bytes consumed, and 0 tells the reader that the body
    // is refused.
    int from_bin_packet(char* in, int left, int, int) override {
        if (left < 8) return 0;
        tag = getPacket32(in + 4);
        return 8;
    }
    int tag;
};

// Holds one nested packet, as a pointer holds its target.
class FakeNest : public Value {
public:
    FakeNest() : Value(kNestCode, kOrdinaryFlags) { ++liveFakes; }
    // The inner value is null when its packet was refused, so a half-made nest can be released
    // too. Releasing the outermost nest takes down the whole chain.
    ~FakeNest() override {
        if (inner != nullptr) inner->release();
        --liveFakes;
    }
    // The body is a complete packet with its own attribute byte, so the reader is entered again
    // for each level. Around a plain integer the inner read uses 9 bytes and this returns 13; the
    // nest's own attribute byte makes the whole packet 14.
    int from_bin_packet(char* in, int left, int magic, int version) override {
        int used = 0;
        inner = value_from_packet(in + 4, left - 4, used, nullptr, magic, version);
        if (inner == nullptr) return 0;
        // The reader hands out values with count 0. The nest needs a reference of its own, which
        // its destructor gives back.
        inner->addRef();
        return used + 4;
    }
    int get_packet_size() override { return 4; }
    Value* inner = nullptr;
};

// A body that always fails.
class FakeFail : public Value {
public:
    FakeFail() : Value(kFailCode, kOrdinaryFlags) { ++liveFakes; }
    ~FakeFail() override { --liveFakes; }
    int get_packet_size() override { return 4; }
    int from_bin_packet(char*, int, int, int) override { return 0; }
};

// Extends the class table with the codes the tests need and installs a maker that picks a value by
// class name. No fake may be left alive when a test ends, whichever path the reader took.
class ValuePacketTest : public PacketTestBase {
protected:
    void SetUp() override {
        PacketTestBase::SetUp();
        classes_.add(VTClass, "class");
        classes_.add(VTFunction, "function");
        classes_.add(kNestCode, "nest");
        classes_.add(kFailCode, "fail");
        classes_.add(kBareCode, "thing");
        // A class without a branch here, such as "thing" or "integer", gets a null pointer, which
        // the reader reports as a missing default constructor.
        vunHooks().classMakeInstance = [](const void* cls, void*, int) -> void* {
            const std::string name = vunHooks().className(cls).cs();
            if (name == "collection") return new FakeCollection;
            if (name == "nest") return new FakeNest;
            if (name == "fail") return new FakeFail;
            // As the classes "long" and "char" run with no arguments give.
            if (name == "long") return new BigIntValue(0L);
            // The value made has type integer and subtype char. A frame that names the char code
            // as its type therefore meets a value of another type, which the refusal rows below
            // rely on.
            if (name == "char") return new CharValue(0);
            return nullptr;
        };
        liveFakes = 0;
    }
    void TearDown() override { EXPECT_EQ(liveFakes, 0); }
};

// The reference added here passes to the value with adoptAttlist, so releasing the value also
// destroys the list.
Value* withAttributes(Value* v, int tag) {
    auto* list = new FakeCollection(tag);
    list->addRef();
    v->adoptAttlist(list);
    return v;
}

// One value and its full packet. The maker returns a fresh value with count 0, and the bytes begin
// with the attribute byte.
struct PacketRow {
    const char* what;
    Value* (*make)();
    Bytes bytes;
};

// The packets of the scalar bodies, byte for byte.
std::vector<PacketRow> packetRows() {
    // The first byte is 0 for no attributes, or 1 when the list's own frame and body come before
    // the value's. Then follow type and subtype, 16 bits each, low byte first, and the body:
    // subtype 0x2c, 0x01 is 0x012c, or 300, and -2 is fe ff ff ff. Keep the order of the rows,
    // because a test below takes the integer with attributes by its index, 10.
    return {
        {"integer 1",
         []() -> Value* { return new IntValue(1); },
         {0x00, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"integer -2",
         []() -> Value* { return new IntValue(-2); },
         {0x00, 0x69, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff}},
        {"element count",
         []() -> Value* { return new NofIntValue(7); },
         {0x00, 0x69, 0x00, 0x2c, 0x01, 0x07, 0x00, 0x00, 0x00}},
        {"char",
         []() -> Value* { return new CharValue('A'); },
         {0x00, 0x69, 0x00, 0x68, 0x00, 0x41}},
        {"long",
         []() -> Value* { return new BigIntValue(0x0102030405060708L); },
         {0x00, 0x69, 0x00, 0x65, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"real 1.5",
         []() -> Value* { return new RealValue(1.5); },
         {0x00, 0x72, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
        {"null carrying i",
         []() -> Value* { return new NULLValue(VTInteger); },
         {0x00, 0x30, 0x00, 0x00, 0x00, 0x69, 0x00, 0x00, 0x00}},
        {"logical 3 bits",
         []() -> Value* { return new LogicalValue(5, 3); },
         {0x00, 0x6c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"logical 0 bits",
         []() -> Value* { return new LogicalValue(0, 0); },
         {0x00, 0x6c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"untyped subtype 7",
         []() -> Value* {
             // This constructor leaves the type at 0. Such a value has no body, so its packet ends
             // after the subtype, at five bytes.
             auto* v = new Value(kOrdinaryFlags);
             v->setSubtype(7);
             return v;
         },
         {0x00, 0x00, 0x00, 0x07, 0x00}},
        {"integer with attributes",
         []() -> Value* { return withAttributes(new IntValue(1), 9); },
         {0x01, 0x63, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,  //
          0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"logical with attributes",
         []() -> Value* { return withAttributes(new LogicalValue(6, 3), 2); },
         {0x01, 0x63, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  //
          0x6c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00}},
    };
}

// Checks both directions against the same bytes: the made value must write them, and the value
// read from them must write them again.
TEST_F(ValuePacketTest, WritesAndReadsBackEveryScalarBody) {
    for (const PacketRow& row : packetRows()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pack(row.make()), row.bytes);
        // Starts at a value no read can give, so the check below shows that the reader stored the
        // count itself.
        int used = -1;
        Value* v = read(row.bytes, used);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->refCount(), 0);
        EXPECT_EQ(used, static_cast<int>(row.bytes.size()));
        EXPECT_EQ(pack(v), row.bytes);  // also releases it
    }
    EXPECT_EQ(sink_.errors, "");
}

// Sizes cover frame and body without the attribute byte: a logical takes 4 + 2 for the bit count +
// 4 for the bits = 10, a char 4 + 1 = 5 and a long 4 + 8 = 12.
TEST_F(ValuePacketTest, FrameSizes) {
    LogicalValue logical(1, 4);
    EXPECT_EQ(logical.get_packet_size(), 10);
    CharValue c('x');
    EXPECT_EQ(c.get_packet_size(), 5);
    BigIntValue big(1);
    EXPECT_EQ(big.get_packet_size(), 12);
}

// Under the old magic the type code is the very first byte, so the integer takes 8 bytes where the
// newer form takes 9.
TEST_F(ValuePacketTest, OldMagicHasNoAttributePart) {
    Bytes bytes{0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    int used = 0;
    Value* v = read(bytes, used, -1, kPacketOldMagic);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, 8);
    EXPECT_EQ(static_cast<IntValue*>(v)->value(), 1);
    drop(v);
}

TEST_F(ValuePacketTest, AttributeListIsAttached) {
    Bytes bytes = packetRows()[10].bytes;
    int used = 0;
    Value* v = read(bytes, used);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->attlist(), nullptr);
    EXPECT_EQ(v->attlist()->type(), VTCollection);
    // The one reference is the value's own; the reader keeps none.
    EXPECT_EQ(v->attlist()->refCount(), 1);
    EXPECT_EQ(static_cast<FakeCollection*>(v->attlist())->tag, 9);
    drop(v);
}

// A logical of exactly one bit is not built anew: the reader answers the entry of LogicalValues
// for that bit. Callers compare these entries by address.
TEST_F(ValuePacketTest, OneBitLogicalIsTheSharedValue) {
    struct Row {
        Bytes bytes;
        int shared;
    } rows[] = {
        {{0x00, 0x6c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}, 1},
        {{0x00, 0x6c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
        // The attribute list read for a shared value is released (LSan and
        // the fake count tell).
        {{0x01, 0x63, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  //
          0x6c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes.size());
        // Other code may hold the shared values, so only the difference counts. The read must not
        // add a reference, and for that reason the result is not dropped here.
        int before = LogicalValues[row.shared]->refCount();
        int used = 0;
        EXPECT_EQ(read(row.bytes, used), LogicalValues[row.shared]);
        EXPECT_EQ(used, static_cast<int>(row.bytes.size()));
        EXPECT_EQ(LogicalValues[row.shared]->refCount(), before);
        // A list attached to a shared value would appear on every other use of that logical.
        EXPECT_EQ(LogicalValues[row.shared]->attlist(), nullptr);
        EXPECT_EQ(liveFakes, 0);
    }
}

// Each row breaks one rule of the frame or the body. Codes are signed 16-bit numbers: 0x84, 0x03
// is 0x0384, or 900, and 0xff, 0xff is -1. For a class reference to a free entry the message names
// the frame's code, 0x78 or 120, and not the class id 113. A logical holds 0 to 32 bits, so 0x21,
// or 33, is refused.
TEST_F(ValuePacketTest, RefusedFramesGiveTheirMessage) {
    struct Row {
        const char* what;
        Bytes bytes;
        const char* message;
    } rows[] = {
        {"code 900", {0x00, 0x84, 0x03, 0x00, 0x00}, "unknown object id 900\n"},
        {"code -1", {0x00, 0xff, 0xff, 0x00, 0x00}, "unknown object id -1\n"},
        {"free entry", {0x00, 0x71, 0x00, 0x00, 0x00}, "unknown object id 113\n"},
        {"class id free", {0x00, 0x78, 0x00, 0x00, 0x00, 0x71, 0x00}, "unknown object id 120\n"},
        {"no maker",
         {0x00, 0x79, 0x00, 0x00, 0x00},
         "can not find default constructor for 'thing'\n"},
        {"integer of subtype 7",
         {0x00, 0x69, 0x00, 0x07, 0x00, 1, 0, 0, 0},
         "can not find default constructor for 'integer'\n"},
        {"attribute byte 2",
         {0x02, 0x69, 0x00, 0x00, 0x00, 1, 0, 0, 0},
         "corrupted value packet\n"},
        {"attribute list not a collection",
         {0x01, 0x69, 0x00, 0x00, 0x00, 1, 0, 0, 0, 0x69, 0x00, 0x00, 0x00, 1, 0, 0, 0},
         "corrupted value packet\n"},
        {"logical of 33 bits",
         {0x00, 0x6c, 0x00, 0x00, 0x00, 0x21, 0x00, 1, 0, 0, 0},
         "corrupted value packet\n"},
        {"logical of -1 bits",
         {0x00, 0x6c, 0x00, 0x00, 0x00, 0xff, 0xff, 1, 0, 0, 0},
         "corrupted value packet\n"},
        {"null carrying 900",
         {0x00, 0x30, 0x00, 0x00, 0x00, 0x84, 0x03, 0, 0},
         "corrupted value packet\n"},
        {"null carrying -1",
         {0x00, 0x30, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff},
         "corrupted value packet\n"},
        // Values of another type than the frame names would be written
        // back under their own type and read as other values.
        {"long class, subtype 0",
         {0x00, 0x65, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 3, 0, 0},
         "corrupted value packet\n"},
        {"char class, subtype 7",
         {0x00, 0x68, 0x00, 0x07, 0x00, 0x41, 0, 0, 0},
         "corrupted value packet\n"},
        // A failed body is released, not handed out half made.
        {"failed body", {0x00, 0x46, 0x00, 0x00, 0x00}, "corrupted value packet\n"},
        {"empty", {}, "corrupted value packet\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The sink gathers text, and each row must produce exactly one message.
        sink_.errors.clear();
        int used = -1;
        EXPECT_EQ(read(row.bytes, used), nullptr);
        // A refused packet reports 0 bytes used, even where the frame or an attribute list had
        // already been read.
        EXPECT_EQ(used, 0);
        EXPECT_EQ(sink_.errors, row.message);
        EXPECT_EQ(liveFakes, 0);
    }
}

// The list takes 1 + 8 bytes and the class reference 4 bytes of frame and 2 of class id, 15 in
// all. The result belongs to the class table, so the test must not drop it.
TEST_F(ValuePacketTest, ClassReferenceIsTheTableEntryAndDropsItsAttributeList) {
    // A class reference with an attribute list: the class object of the
    // table is answered as it is, and the list read is released.
    Bytes bytes{0x01, 0x63, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  //
                0x78, 0x00, 0x00, 0x00, 0x69, 0x00};
    int used = 0;
    Value* v = read(bytes, used);
    // Compared as a bare address, since the entry is a class object and is not to be used through
    // the Value pointer.
    EXPECT_EQ(static_cast<const void*>(v), classAt(nullptr, VTInteger));
    EXPECT_EQ(used, static_cast<int>(bytes.size()));
    EXPECT_EQ(liveFakes, 0);
    EXPECT_EQ(sink_.errors, "");
}

TEST_F(ValuePacketTest, TypeWithoutPacketFormWritesNothing) {
    Value* v = new Value(kBareCode, kOrdinaryFlags);
    char* out = nullptr;
    // With a result of 0 no buffer was made, so there is nothing for the caller to free.
    EXPECT_EQ(packet_from_value(out, v), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink_.errors, "Binary representation not implemented for this object\n");
    delete v;
}

// An attribute list holding an item without packet form has none itself;
// neither has the value that carries it (it was once written past the end
// of the packet made for it).
TEST_F(ValuePacketTest, AttributeListWithoutPacketFormWritesNothing) {
    struct BareList : public Value {
        BareList() : Value(VTCollection, kOrdinaryFlags) {}
        int get_packet_size() override { return 0; }
    };
    // The integer has a packet form of its own, so the refusal can only come from its list.
    Value* v = new IntValue(1);
    auto* list = new BareList;
    list->addRef();
    v->adoptAttlist(list);
    char* out = nullptr;
    EXPECT_EQ(packet_from_value(out, v), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink_.errors, "Binary representation not implemented for this object\n");
    delete v;
}

TEST_F(ValuePacketTest, EveryProperPrefixIsRefused) {
    for (const PacketRow& row : packetRows()) {
        // Runs from the empty packet to the one lacking just its last byte. For the rows with
        // attributes the cut at 9 leaves a complete list and no value, which is refused like any
        // other cut.
        for (size_t k = 0; k < row.bytes.size(); ++k) {
            SCOPED_TRACE(std::string(row.what) + " cut at " + std::to_string(k));
            sink_.errors.clear();
            int used = -1;
            EXPECT_EQ(read(row.bytes, used, static_cast<int>(k)), nullptr);
            EXPECT_EQ(sink_.errors, "corrupted value packet\n");
        }
    }
}

TEST_F(ValuePacketTest, SeededByteFlipsReadCleanly) {
    // A class reference would answer a class object: not in this test.
    classes_.clear(VTClass);
    // The fixed seed gives the same flips on each run, so a failure can be repeated.
    std::mt19937 random(20261216);
    std::vector<PacketRow> rows = packetRows();
    for (int i = 0; i < 2000; ++i) {
        Bytes bytes = rows[i % rows.size()].bytes;
        // Toggles one bit of one byte: a shift of 3, for example, turns 0x69 into 0x61.
        bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
        int used = 0;
        Value* v = read(bytes, used);
        // A flip may still leave a readable packet, even a shorter one. If the attribute byte of
        // the integer with attributes goes from 1 to 0, the list itself becomes the value and 9 of
        // the 17 bytes are used.
        if (v != nullptr) {
            EXPECT_GT(used, 0);
            EXPECT_LE(used, static_cast<int>(bytes.size()));
        }
        drop(v);
        // Stops at the first leak, because the count would stay wrong in all later rounds.
        ASSERT_EQ(liveFakes, 0);
    }
}

TEST_F(ValuePacketTest, DeepNestingIsRefusedOnce) {
    // 100 000 nesting frames around an integer.
    constexpr int kDepth = 100000;
    Bytes bytes;
    for (int i = 0; i < kDepth; ++i) bytes.insert(bytes.end(), {0x00, 0x51, 0x00, 0x00, 0x00});
    bytes.insert(bytes.end(), {0x00, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    int used = -1;
    // Each level enters the reader again on the call stack, so the depth cap has to end the
    // descent long before the data does.
    EXPECT_EQ(read(bytes, used), nullptr);
    // Every enclosing nest fails as well once the innermost read is refused, yet only the cap's
    // message may appear.
    EXPECT_EQ(sink_.errors, "value nested too deeply to read\n");
    EXPECT_EQ(liveFakes, 0);

    // Within the cap the chain reads.
    Bytes shallow(bytes.end() - 9 - 5 * 10, bytes.end());
    // The chain is the last 59 bytes: ten nesting frames of 5 and the integer's 9. Reading it
    // after the refusal also shows that the refused read leaves nothing behind that stops a later
    // one.
    sink_.errors.clear();
    Value* v = read(shallow, used);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, static_cast<int>(shallow.size()));
    drop(v);
    EXPECT_EQ(sink_.errors, "");
}

}  // namespace

}  // namespace valuepacket_test
