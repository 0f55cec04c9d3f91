// The packet bodies of the value types over the real classes: byte layouts
// and sizes, round trips, refusal of every proper prefix, seeded byte flips,
// a deep pointer chain, the failed-body release and the declaration-only
// compile hook of script functions.
#include "values/valuepacket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "base/vunstringvector.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/packetbytes.h"
#include "values/pointervalue.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"
#include "tests/values/packet_test_support.h"

namespace {

using Maker = Value* (*)();

// The empty value each class of the test table makes for the reader.
const std::map<std::string, Maker>& makers() {
    // Keyed by class name, the way the instance hook looks a maker up. The lambdas capture nothing
    // and so convert to plain function pointers, and a call makes a new value, so readers do not
    // share one.
    static const std::map<std::string, Maker> table = {
        {"string", []() -> Value* { return new StringValue(""); }},
        {"collection", []() -> Value* { return new CollectionValue(0, nullptr); }},
        {"array", []() -> Value* { return new ArrayValue(VTUnknown); }},
        {"iarray", []() -> Value* { return new IarrayValue(0, 0); }},
        {"rarray", []() -> Value* { return new RarrayValue(0, 0.0); }},
        {"sarray", []() -> Value* { return new SarrayValue(0, nullptr); }},
        {"larray", []() -> Value* { return new LarrayValue(static_cast<short>(1)); }},
        {"pointer", []() -> Value* { return new PointerValue(nullptr); }},
        {"global", []() -> Value* { return new GlobalVariableValue(); }},
        {"local", []() -> Value* { return new LocalVariableValue("", 0, -1); }},
        {"preference", []() -> Value* { return new PreferenceValue("", 0, 13, nullptr); }},
        {"range", []() -> Value* { return new RangeValue(0, 0); }},
        {"date", []() -> Value* { return new DateValue(); }},
        {"rword", []() -> Value* { return new RWordValue("", 0); }},
    };
    return table;
}

// Lets the packet reader build real value classes. Type codes are registered under class names,
// and the hook set here turns a name into an empty value, which the reader then fills from the
// bytes.
class PacketBodies : public PacketTestBase {
protected:
    void SetUp() override {
        // The base is prepared first, so that the names and the instance hook below are put on top
        // of what it sets up.
        PacketTestBase::SetUp();
        classes_.add(VTArray, "array");
        classes_.add(VTIarray, "iarray");
        classes_.add(VTRarray, "rarray");
        classes_.add(VTSarray, "sarray");
        classes_.add(VTLarray, "larray");
        classes_.add(VTPointer, "pointer");
        classes_.add(VTGlobalVariable, "global");
        classes_.add(VTLocalVariable, "local");
        classes_.add(VTPreference, "preference");
        classes_.add(VTRange, "range");
        classes_.add(VTDate, "date");
        classes_.add(VTRword, "rword");
        vunHooks().classMakeInstance = [](const void* cls, void*, int subtype) -> void* {
            const std::string name = vunHooks().className(cls).cs();
            // A regular expression string has the same class name as a plain one and differs in
            // its subtype. It has to be picked before the table lookup, which would answer a plain
            // StringValue.
            if (name == "string" && subtype == kSubtypeRegexp) return new RegexpStringValue("", 0);
            auto it = makers().find(name);
            // A class the table does not know gives null, so the reader gets no instance for it.
            return it == makers().end() ? nullptr : it->second();
        };
    }
};

Value* collectionOf(std::initializer_list<std::pair<const char*, Value*>> items) {
    auto* c = new CollectionValue(0, nullptr);
    for (const auto& [name, item] : items) {
        // New items arrive with count 0. Holding them over the insertion keeps them alive until
        // the collection has taken its own reference, and lets go of the maker's share afterwards.
        ValueRef hold(item);
        // Position -1 appends, so the items keep the order of the list. Names may be empty or
        // repeated.
        c->Insert(item, name, -1, false);
    }
    return c;
}

Value* withAttributes(Value* v) {
    Value* list = collectionOf({{"unit", new StringValue("cm")}});
    // The list starts with count 0. This adds the reference that the value takes over when it
    // adopts the list.
    list->addRef();
    v->adoptAttlist(list);
    return v;
}

Value* iarrayWithNull() {
    auto* a = new IarrayValue(0, 0);
    // The temporary ValueRef lives to the end of the statement, long enough for the array to take
    // the number out of the IntValue.
    a->Insert(ValueRef(new IntValue(5)).get(), "", -1, false);
    a->appendNull();
    a->Insert(ValueRef(new IntValue(7)).get(), "", -1, false);
    return a;
}

// Puts an empty string and a null element side by side, since a packet must keep them apart: the
// one has length 0, the other length -1.
Value* sarrayWithNull() {
    auto* a = new SarrayValue(0, nullptr);
    a->Insert(ValueRef(new StringValue("")).get(), "", -1, false);
    a->appendNull();
    a->Insert(ValueRef(new StringValue("xyz")).get(), "", -1, false);
    return a;
}

// Two elements of three bits named a, b and c, read from its frame.
Value* namedBitsLarray() {
    // The word 5 is binary 101, so the first and the third bit are set, those named a and c.
    const Bytes set{3, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};  // bits 101
    Bytes frame{'L', 0, 0, 0, 3, 0, 2, 0, 0, 0};
    frame.insert(frame.end(), set.begin(), set.end());
    frame.insert(frame.end(), set.begin(), set.end());
    // The bit names follow the two sets as a nested string array packet: the type code S, a sorted
    // mark of 0, a count of 3, and a, b and c with a length of 1 before each.
    frame.insert(frame.end(), {1, 0, 'S', 0, 0, 0, 0, 3,   0, 0, 0, 1, 0,
                               0, 0, 'a', 1, 0, 0, 0, 'b', 1, 0, 0, 0, 'c'});
    // The bit width given here matches the 3 in the frame. Reading the frame then fills in the
    // elements and the names.
    auto* a = new LarrayValue(static_cast<short>(3));
    int n = a->from_bin_packet(reinterpret_cast<char*>(frame.data()),
                               static_cast<int>(frame.size()), kPacketMagic, kPacketVersion);
    // The reader must use the whole frame. A smaller number would mean that the names were left
    // unread and the rows built from this value would test less.
    EXPECT_EQ(n, static_cast<int>(frame.size()));
    return a;
}

Value* arrayOfIntegers() {
    auto* a = new ArrayValue(VTInteger);
    a->Insert(ValueRef(new IntValue(1)).get(), "", -1, false);
    a->Insert(ValueRef(new IntValue(2)).get(), "", -1, false);
    return a;
}

// Declared ahead because sharedAtTwoDepths uses it before its definition.
Value* pointerTo(Value* target);

// A collection of ten integers held twice: as an item and through a pointer
// one level deeper, so that it is sized at two depths.
Value* sharedAtTwoDepths() {
    auto* inner = new CollectionValue(0, nullptr);
    for (int i = 0; i < 10; ++i) inner->Insert(ValueRef(new IntValue(i)).get(), "", -1, false);
    // Keeps the inner collection alive until both the outer collection and the pointer have taken
    // hold of it.
    ValueRef hold(inner);
    return collectionOf({{"a", inner}, {"p", pointerTo(inner)}});
}

Value* pointerTo(Value* target) {
    auto* p = new PointerValue(target);
    // As the interpreter does for a target held by nothing else.
    p->setFlag(kFlagOwnsTarget);
    target->addRef();
    return p;
}

// A maker is stored and not a value, because the tests pass a fresh value straight to pack and
// keep no pointer to it.
struct BodyRow {
    const char* what;
    Maker make;
};

// Valid values of every body built over the real classes.
const std::vector<BodyRow>& bodyRows() {
    static const std::vector<BodyRow> rows = {
        {"int", []() -> Value* { return new IntValue(-7); }},
        {"long", []() -> Value* { return new BigIntValue(1L << 40); }},
        {"char", []() -> Value* { return new CharValue('q'); }},
        {"real", []() -> Value* { return new RealValue(2.5); }},
        {"null", []() -> Value* { return new NULLValue(VTString); }},
        {"string", []() -> Value* { return new StringValue("hello"); }},
        {"blob", []() -> Value* { return new BlobValue(VunString("A\n")); }},
        {"regex string", []() -> Value* { return new RegexpStringValue("b+", 0); }},
        {"logical", []() -> Value* { return new LogicalValue(5, 4); }},
        {"collection with attributes",
         []() -> Value* {
             // The name x occurs twice and one item has no name, so the packet must store items by
             // position and cannot merge them by name.
             return withAttributes(collectionOf(
                 {{"x", new IntValue(1)}, {"", new StringValue("s")}, {"x", new RealValue(1)}}));
         }},
        {"nested collection",
         []() -> Value* {
             return collectionOf({{"in", collectionOf({{"k", new IntValue(3)}})}});
         }},
        {"array of integers", arrayOfIntegers},
        {"shared item at two depths", sharedAtTwoDepths},
        {"iarray with null", iarrayWithNull},
        {"rarray", []() -> Value* { return new RarrayValue(3, 0.25); }},
        {"sarray with null", sarrayWithNull},
        {"larray one bit", []() -> Value* { return new LarrayValue(VunString("0110"), 1); }},
        {"larray named bits", namedBitsLarray},
        {"pointer", []() -> Value* { return pointerTo(new IntValue(4)); }},
        {"pointer to pointer",
         []() -> Value* { return pointerTo(pointerTo(new StringValue("deep"))); }},
        {"global variable",
         []() -> Value* { return new GlobalVariableValue("v", withAttributes(new IntValue(9))); }},
        {"local variable", []() -> Value* { return new LocalVariableValue("loc", 3, 2); }},
        {"preference", []() -> Value* { return new PreferenceValue("a|bc", 1, 13, nullptr); }},
        {"empty preference",
         []() -> Value* { return new PreferenceValue(VunStringVector(), 0, 13, nullptr); }},
        {"range", []() -> Value* { return new RangeValue(2, 9); }},
        {"date",
         []() -> Value* {
             return new DateValue(Tdatetime{3, 4, 2026, 5, 6, 7});
         }},
        {"reserved word", []() -> Value* { return new RWordValue("term", 300); }},
    };
    return rows;
}

// Packs a value, reads it back and packs the result again. Comparing the bytes covers all the
// types in one way, without needing an equality for each class.
TEST_F(PacketBodies, EveryBodyReadsBackToTheSameBytes) {
    for (const BodyRow& row : bodyRows()) {
        SCOPED_TRACE(row.what);
        Bytes bytes = pack(row.make());
        ASSERT_FALSE(bytes.empty());
        // Starts at a value no read should leave, so a reader that forgets to set it is noticed.
        int used = -1;
        Value* v = read(bytes, used);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(used, static_cast<int>(bytes.size()));
        EXPECT_EQ(pack(v), bytes);
    }
    EXPECT_EQ(sink_.errors, "");
}

TEST_F(PacketBodies, FrameSizesAndLayouts) {
    // Numbers are stored with the low byte first. The reserved word 301 becomes 0x2d, 0x01, since
    // 1 * 256 + 45 = 301, and its name is not written. In the integer array with a null, the mask
    // word 2 has bit 1 set, which marks the second element, and that element's data is 0.
    struct Row {
        const char* what;
        Maker make;
        Bytes frame;  // the frame after the attribute byte
    } rows[] = {
        {"named object abc",
         []() -> Value* { return new VunObjectValue("abc", VTFolder); },
         {'F', 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"preference a|bc",
         []() -> Value* { return new PreferenceValue("a|bc", 0, 13, nullptr); },
         {'p', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 'c', 0}},
        {"range",
         []() -> Value* { return new RangeValue(1, 3); },
         {':', 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}},
        {"logical",
         []() -> Value* { return new LogicalValue(1, 1); },
         {'l', 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {"iarray 5, null, 7", iarrayWithNull, {'I', 0, 0, 0, 0, 3, 0, 0, 0, 1, 3, 0, 0, 0, 2,
                                               0,   0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}},
        {"sarray '', null, xyz", sarrayWithNull, {'S',  0, 0, 0, 0, 3,    0,    0,
                                                  0,    0, 0, 0, 0, 0xff, 0xff, 0xff,
                                                  0xff, 3, 0, 0, 0, 'x',  'y',  'z'}},
        {"local variable",
         []() -> Value* { return new LocalVariableValue("v", 2, 1); },
         {'%', 0, 0, 0, 1, 0, 0, 0, 'v', 2, 0, 0, 0}},
        {"reserved word",
         []() -> Value* { return new RWordValue("set_name", 301); },
         {'w', 0, 0, 0, 0x2d, 0x01, 0, 0}},
        {"pointer to 1",
         []() -> Value* { return pointerTo(new IntValue(1)); },
         {'P', 0, 0, 0, 0, 'i', 0, 0, 0, 1, 0, 0, 0}},
        {"array of integers", arrayOfIntegers, {'Y', 0, 0, 0,   'i', 0, 0,   0, 'Y', 0, 0, 0, 0,
                                                2,   0, 0, 0,   0,   0, 'i', 0, 0,   0, 1, 0, 0,
                                                0,   0, 0, 'i', 0,   0, 0,   2, 0,   0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes bytes = pack(row.make());
        ASSERT_FALSE(bytes.empty());
        // The leading byte is 0 because none of these values has attributes. The frame proper
        // starts after it.
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), row.frame);
    }
}

// The frame is four bytes of type code followed by the class's own code in two bytes, six in all.
// The two size functions must agree, as the second also writes the frame.
TEST_F(PacketBodies, ClassValueIsItsTypeCode) {
    // The table starts out empty and is local to this test, so no class table shared with other
    // tests is touched.
    ClassValue* table[kClassTableSize] = {};
    auto* cls = new ClassValue("things", "thg", 'T', table, kOrdinaryFlags, nullptr);
    EXPECT_EQ(cls->get_packet_size(), 6);
    VunString frame;
    EXPECT_EQ(cls->get_packet_size_str(frame), 6);
    EXPECT_EQ(Bytes(frame.cs(), frame.cs() + 6), (Bytes{'x', 0, 0, 0, 'T', 0}));
    // The slot is emptied before the class is released, so the table keeps no pointer to a
    // destroyed class.
    table['T'] = nullptr;
    cls->release();
}

// Cuts each packet at all lengths from 0 to one byte short. A cut inside a number, between fields
// or before a nested value must end alike: no value, nothing used and a single message.
TEST_F(PacketBodies, EveryProperPrefixIsRefused) {
    for (const BodyRow& row : bodyRows()) {
        Bytes bytes = pack(row.make());
        for (size_t k = 0; k < bytes.size(); ++k) {
            SCOPED_TRACE(std::string(row.what) + " cut at " + std::to_string(k));
            // Emptied for each cut, so the comparison below also fails when one read reports the
            // damage twice, for instance once for an item and again for its holder.
            sink_.errors.clear();
            int used = -1;
            EXPECT_EQ(read(bytes, used, static_cast<int>(k)), nullptr);
            EXPECT_EQ(used, 0);
            EXPECT_EQ(sink_.errors, "corrupted value packet\n");
        }
    }
}

// Damaged bytes may be refused or may still form a valid packet, as when a flip merely changes an
// integer's value. The test therefore asks for no particular verdict, just for a used length
// inside the packet and a value that can be dropped.
TEST_F(PacketBodies, SeededByteFlipsReadCleanly) {
    std::vector<Bytes> packets;
    for (const BodyRow& row : bodyRows()) packets.push_back(pack(row.make()));
    // The seed is fixed, so a failing packet comes up again at the same step of the next run.
    std::mt19937 random(10);
    for (int i = 0; i < 10000; ++i) {
        Bytes bytes = packets[i % packets.size()];
        // Gives one, two or three flips: step 0 makes one, step 1 two and step 2 three, and then
        // it starts again.
        for (int flips = 1 + i % 3; flips > 0; --flips)
            bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
        int used = 0;
        Value* v = read(bytes, used);
        if (v != nullptr) {
            EXPECT_GT(used, 0);
            EXPECT_LE(used, static_cast<int>(bytes.size()));
        }
        drop(v);
    }
}

// Damaged fields that are inside the packet's length.
TEST_F(PacketBodies, FieldsOutOfTheirRangeAreRefused) {
    // The rows break one rule each. A current choice must lie from 0 to count - 1, so 2 of 2 is
    // refused. A count of 2 in an integer array needs 8 bytes of data, and 4 are there. The
    // element type 0x84, 3 is 3 * 256 + 132 = 900. The huge count must be refused without making
    // room for that many items first.
    struct Row {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"preference of -1 choices", {0, 'p', 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        {"preference current 2 of 2", {0, 'p', 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0}},
        {"preference current -1", {0, 'p', 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'a', 0}},
        {"preference current 1 of none", {0, 'p', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"preference name without NUL", {0, 'p', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}},
        {"string of -1 bytes", {0, 's', 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        {"string longer than the packet", {0, 's', 0, 0, 0, 9, 0, 0, 0, 'a'}},
        {"huge collection count", {0, 'c', 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}},
        {"collection item name without NUL",
         {0, 'c', 0, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}},
        {"sorted mark 3", {0, 'I', 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}},
        {"iarray count beyond the data", {0, 'I', 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"iarray mask of -1 bits", {0, 'I', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff}},
        {"array element type 900", {0, 'Y', 0, 0, 0, 0x84, 3, 0, 0, 'Y', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"larray of 0 bits", {0, 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one-bit larray with two sets",
         {0, 'L', 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"global variable of no value", {0, '&', 0, 0, 0, 1, 0, 0, 0, 'v'}},
        {"pointer without target", {0, 'P', 0, 0, 0}},
        {"pointer to an unreadable target", {0, 'P', 0, 0, 0, 0, 's', 0, 0, 0, 5, 0, 0, 0, 'a'}},
        {"reserved word without its number", {0, 'w', 0, 0, 0, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink_.errors.clear();
        int used = -1;
        EXPECT_EQ(read(row.bytes, used), nullptr);
        EXPECT_EQ(sink_.errors, "corrupted value packet\n");
    }
}

// A typed array's packet holds its items as the writer wrote them: an item
// of another type than the element type is refused, not converted (an
// integer converted to an integer array would make that many elements).
TEST_F(PacketBodies, ArrayItemOfAnotherTypeIsRefusedNotConverted) {
    Bytes bytes = pack(arrayOfIntegers());
    // Makes sure that the element type can be read and changed at index 5, which follows the
    // attribute byte and the four bytes of the type code.
    ASSERT_GE(bytes.size(), 9u);
    ASSERT_EQ(bytes[5], static_cast<unsigned char>(VTInteger));
    int used = -1;
    // Reads the unchanged packet first. That it is accepted shows that the later refusal comes
    // from the one byte changed.
    Value* same = read(bytes, used);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(used, static_cast<int>(bytes.size()));
    drop(same);
    // The array now claims to hold integer arrays while its items are still integers.
    bytes[5] = static_cast<unsigned char>(VTIarray);
    sink_.errors.clear();
    EXPECT_EQ(read(bytes, used), nullptr);
    EXPECT_EQ(sink_.errors, "corrupted value packet\n");
}

TEST_F(PacketBodies, AcceptedEdgeForms) {
    // These forms look damaged but must be read. A negative collection count means an empty
    // collection. In version 1 the count follows the type code directly, without the one-byte
    // sorted mark, so reading these arrays by the present layout would shift all that follows.
    struct Row {
        const char* what;
        Bytes bytes;
        int version;
        int size;  // the value's size(0, 0)
    } rows[] = {
        {"collection of negative count", {0, 'c', 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, 4, 0},
        {"iarray of version 1 has no sorted mark",
         {0, 'I', 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 0},
         1,
         1},
        {"sarray of version 1 has no sorted mark", {0, 'S', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
        {"preference of no choices", {0, 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int used = -1;
        // The length -1 stands for the whole packet. The version comes from the row, because the
        // same bytes mean something else under another one.
        Value* v = read(row.bytes, used, -1, kPacketMagic, row.version);
        ASSERT_NE(v, nullptr);
        // All bytes must be used, which shows that the reader took the fields of the right version
        // and stopped at the true end.
        EXPECT_EQ(used, static_cast<int>(row.bytes.size()));
        EXPECT_EQ(v->size(0, 0), row.size);
        drop(v);
    }
    EXPECT_EQ(sink_.errors, "");
}

// A pointer's target is a packet inside its packet, so reading goes one level deeper for each
// pointer. Without a limit 100000 levels could use up the stack. The refusal has its own message,
// since these bytes are not damaged.
TEST_F(PacketBodies, DeepPointerChainIsRefusedWithoutACrash) {
    constexpr int kDepth = 100000;
    Bytes bytes;
    // Five bytes for each pointer and nine for the integer at the end make 500009.
    bytes.reserve(kDepth * 5 + 9);
    for (int i = 0; i < kDepth; ++i) bytes.insert(bytes.end(), {0x00, 'P', 0x00, 0x00, 0x00});
    bytes.insert(bytes.end(), {0x00, 'i', 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    int used = -1;
    EXPECT_EQ(read(bytes, used), nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(sink_.errors, "value nested too deeply to read\n");

    // A short chain reads, and each pointer owns its target.
    Bytes shallow(bytes.end() - 9 - 5 * 3, bytes.end());
    sink_.errors.clear();
    Value* v = read(shallow, used);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, static_cast<int>(shallow.size()));
    // The shallow chain is the last 24 bytes: three pointers and the integer. The first target is
    // therefore a pointer again.
    Value* target = static_cast<PointerValue*>(v)->target();
    EXPECT_EQ(target->type(), VTPointer);
    EXPECT_EQ(target->refCount(), 2);  // registration and the owned reference
    drop(v);
    EXPECT_EQ(sink_.errors, "");
}

// The integer at the end counts as a level too. With kMaxPacketDepth - 1 pointers the chain is
// exactly as deep as allowed, and one more pointer is refused. Writer and reader must share this
// limit, or a packet could be written that cannot be read back.
TEST_F(PacketBodies, WritingStopsAtTheDepthAReaderTakes) {
    struct Row {
        int pointers;
        bool written;
    } rows[] = {{kMaxPacketDepth - 1, true}, {kMaxPacketDepth, false}, {5000, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pointers);
        sink_.errors.clear();
        Value* chain = new IntValue(1);
        // Each new pointer owns the chain made so far, so letting the outermost one go frees them
        // all.
        for (int i = 0; i < row.pointers; ++i) chain = pointerTo(chain);
        Bytes bytes = pack(chain);
        EXPECT_EQ(!bytes.empty(), row.written);
        if (!row.written) {
            EXPECT_EQ(sink_.errors, "value nested too deeply to write\n");
            // A refused chain gave no bytes, so there is nothing to read back.
            continue;
        }
        int used = 0;
        Value* v = read(bytes, used);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(used, static_cast<int>(bytes.size()));
        drop(v);
        EXPECT_EQ(sink_.errors, "");
    }
}

// Following the cycle would go on for ever. The depth limit ends it, which is why the message
// speaks of nesting.
TEST_F(PacketBodies, ACycleHasNoPacketForm) {
    // A collection holding a pointer to itself.
    auto* c = new CollectionValue(0, nullptr);
    ValueRef hold(c);
    // The pointer is built without the flag for owning its target, as the collection already holds
    // the pointer itself.
    c->Insert(ValueRef(new PointerValue(c)).get(), "self", -1, false);
    char* out = nullptr;
    // A size of 0 tells the caller that no packet was made.
    EXPECT_EQ(packet_from_value(out, c), 0);
    EXPECT_EQ(sink_.errors, "value nested too deeply to write\n");
    c->Delete(0, 1, 0);  // breaks the cycle
}

TEST_F(PacketBodies, AttributeListOfASharedValueIsReleased) {
    // A one-bit logical answers the shared value; the list read is let go
    // (LeakSanitizer reports it otherwise).
    Bytes bytes = pack(withAttributes(new LogicalValue(1, 1)));
    int used = 0;
    EXPECT_EQ(read(bytes, used), LogicalValues[1]);
    EXPECT_EQ(used, static_cast<int>(bytes.size()));
    // The shared value must stay without attributes. Setting the list on it would make the unit
    // appear on all other uses of the same logical value.
    EXPECT_EQ(LogicalValues[1]->attlist(), nullptr);
}

// One item that cannot be written takes the packet form from the whole holder, even when an item
// before it could be written. A partial packet would read back as a different value.
TEST_F(PacketBodies, ItemWithoutPacketFormLeavesTheHolderWithout) {
    Value* holders[] = {
        collectionOf({{"a", new IntValue(1)}, {"b", new Value(static_cast<VType>('y'), 13)}}),
        pointerTo(new Value(static_cast<VType>('y'), 13)),
    };
    for (Value* v : holders) {
        sink_.errors.clear();
        EXPECT_TRUE(pack(v).empty());
        // The message appears once, so the holder does not add a report of its own to that of the
        // item.
        EXPECT_EQ(sink_.errors, "Binary representation not implemented for this object\n");
    }
}

// ---- script functions: the declaration-only compile hook ----

class FunctionPackets : public PacketBodies {
protected:
    // The function the fake hook answers is made anew for each test and held by one reference,
    // which TearDown gives back. The record of calls is emptied too, as it is static and would
    // otherwise carry over.
    void SetUp() override {
        PacketBodies::SetUp();
        calls().clear();
        made() = new UserFunctionValue(10, "f");
        made()->addRef();
    }
    void TearDown() override { made()->release(); }

    // Holds a copy of what the hook was given, so a test can look at it after the packet buffer
    // has changed or gone.
    struct Call {
        std::string text;
        int kind;
        std::string name;
    };
    // The list is static because the hook is a plain function pointer and cannot reach the fixture
    // object.
    static std::vector<Call>& calls() {
        static std::vector<Call> list;
        return list;
    }
    // Answers a reference to the pointer, so that SetUp can assign through it.
    static UserFunctionValue*& made() {
        static UserFunctionValue* f = nullptr;
        return f;
    }
    // A hook that records its call and answers the function "f".
    static void* answerF(const char* text, int length, int kind, const char* name, void*) {
        // The text is taken by its length and not up to a NUL. A missing name is recorded as
        // (none), which keeps it apart from an empty one.
        calls().push_back({std::string(text, length), kind, name ? name : "(none)"});
        return made();
    }

    // A function "f" whose declaration text is `text`.
    static UserFunctionValue* declared(const char* text, const char* name = "f") {
        auto* f = new UserFunctionValue(10, name);
        // The function points into the caller's text, so that text must outlive it. The end is one
        // past the last character.
        f->sourceStart = text;
        f->sourceEnd = text + std::strlen(text);
        return f;
    }
};

// The text starts after the word function, with the space that follows it. The packet writer puts
// the word in front again.
constexpr char kDeclaration[] = " f(x) { return x; }";

TEST_F(FunctionPackets, PacketIsTheDeclarationTextAndTheName) {
    ValueRef f(declared(kDeclaration));
    const int L = static_cast<int>(std::strlen(kDeclaration));
    // The 22 bytes are 4 for the type code, 4 for the text length, 8 for the word function, 1 for
    // the NUL, 4 for the name length and 1 for the name. With 19 characters of text that makes 41.
    EXPECT_EQ(f.get()->get_packet_size(), L + 22);
    Bytes frame(f.get()->get_packet_size());
    f.get()->get_as_packet(reinterpret_cast<char*>(frame.data()));
    // The stored length covers the word, the text and the closing NUL: 8 + 19 + 1 = 28.
    Bytes expected{'f', 0, 0, 0, static_cast<unsigned char>(L + 9), 0, 0, 0};
    for (const char* p = "function"; *p; ++p) expected.push_back(*p);
    for (const char* p = kDeclaration; *p; ++p) expected.push_back(*p);
    expected.insert(expected.end(), {0, 1, 0, 0, 0, 'f'});
    EXPECT_EQ(frame, expected);

    ValueRef bare(new UserFunctionValue(10, "g"));
    EXPECT_EQ(bare.get()->get_packet_size(), 0);  // no text: no packet form
}

// Reading succeeds when the hook answers a function with the name given in the packet. No hook, a
// null answer and a function named g all give 0 and leave the reader without the name f.
TEST_F(FunctionPackets, ReadingCompilesOnlyThroughTheHook) {
    ValueRef f(declared(kDeclaration));
    Bytes frame(f.get()->get_packet_size());
    f.get()->get_as_packet(reinterpret_cast<char*>(frame.data()));
    char* in = reinterpret_cast<char*>(frame.data());
    const int size = static_cast<int>(frame.size());

    struct Row {
        const char* what;
        void* (*hook)(const char*, int, int, const char*, void*);
        int answer;
    } rows[] = {
        {"the hook defines f", answerF, size},
        {"no hook refuses", nullptr, 0},
        {"the hook refuses",
         [](const char*, int, int, const char*, void*) -> void* { return nullptr; }, 0},
        {"the hook makes another name",
         [](const char*, int, int, const char*, void*) -> void* {
             // Static, so that the pointer is still good after the hook has returned.
             static UserFunctionValue other(10, "g");
             return &other;
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls().clear();
        // Set for each row, as a hook stays in place until it is replaced.
        vunHooks().compileDeclaration = row.hook;
        ValueRef reader(new UserFunctionValue(10, ""));
        EXPECT_EQ(reader.get()->from_bin_packet(in, size, kPacketMagic, kPacketVersion),
                  row.answer);
        EXPECT_EQ(static_cast<UserFunctionValue*>(reader.get())->name == "f", row.answer != 0);
    }
    // The last row left a hook that makes another name, so the recording one is put back before
    // its call is examined.
    vunHooks().compileDeclaration = answerF;
    calls().clear();
    ValueRef reader(new UserFunctionValue(10, ""));
    reader.get()->from_bin_packet(in, size, kPacketMagic, kPacketVersion);
    ASSERT_EQ(calls().size(), 1u);
    // The hook gets the word and the text joined, without the NUL that the packet's length counts.
    EXPECT_EQ(calls()[0].text, std::string("function") + kDeclaration);
    EXPECT_EQ(calls()[0].kind, VTFunction);
    EXPECT_EQ(calls()[0].name, "f");

    // Every proper prefix is refused before the hook is asked.
    calls().clear();
    for (int k = 0; k < size; ++k) {
        ValueRef cut(new UserFunctionValue(10, ""));
        EXPECT_EQ(cut.get()->from_bin_packet(in, k, kPacketMagic, kPacketVersion), 0) << k;
    }
    // The checks on the frame are complete before anything is compiled, so a cut packet cannot
    // define a function.
    EXPECT_TRUE(calls().empty());
}

TEST_F(FunctionPackets, DamagedTextIsRefusedBeforeTheHook) {
    vunHooks().compileDeclaration = answerF;
    ValueRef f(declared(kDeclaration));
    Bytes good(f.get()->get_packet_size());
    f.get()->get_as_packet(reinterpret_cast<char*>(good.data()));
    // The offsets follow the layout of the frame. The text length is at 4 to 7, the word function
    // at 8 to 15 and the NUL at 16 + 19 = 35. A 3 at offset 4 gives a length too short for the
    // word, and 0x80 at offset 7 sets the sign bit.
    struct Row {
        const char* what;
        size_t at;
        unsigned char byte;
    } rows[] = {
        {"not the word function", 8, 'F'},
        {"no NUL after the text", 16 + std::strlen(kDeclaration), 'x'},
        {"text length below the word", 4, 3},
        {"negative text length", 7, 0x80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls().clear();
        // Starts from the good frame for each row, so exactly one byte is wrong at a time.
        Bytes bytes = good;
        bytes[row.at] = row.byte;
        ValueRef reader(new UserFunctionValue(10, ""));
        EXPECT_EQ(reader.get()->from_bin_packet(reinterpret_cast<char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), kPacketMagic,
                                                kPacketVersion),
                  0);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(FunctionPackets, FromTextCompilesOneDeclarationOfAnyName) {
    // No stream type exists at this layer: the fake reader stands in for it
    // and only checks that it is handed the stream it was given.
    alignas(16) static char streamStorage[64];
    VunIn& in = *reinterpret_cast<VunIn*>(streamStorage);
    // Supplies the whole declaration as the rest of the input, and reports success when the stream
    // is the very one the test passed in.
    vunHooks().readRestOfInput = [](void* stream, VunString& text) {
        text = "function f(x) { return x; }";
        return stream == streamStorage;
    };
    struct Row {
        const char* what;
        void* (*hook)(const char*, int, int, const char*, void*);
        bool answer;
    } rows[] = {
        {"the hook defines it", answerF, true},
        {"no hook", nullptr, false},
        {"the hook refuses",
         [](const char*, int, int, const char*, void*) -> void* { return nullptr; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls().clear();
        vunHooks().compileDeclaration = row.hook;
        ValueRef f(new UserFunctionValue(10, ""));
        VunString error;
        EXPECT_EQ(f.get()->fromText(nullptr, in, error, nullptr, false, RWStyle{}, false),
                  row.answer);
    }
    vunHooks().compileDeclaration = answerF;
    calls().clear();
    // A macro goes the same way as a function but must hand the hook its own kind, VTMacro, so
    // that the text is compiled as a macro.
    ValueRef macro(new UserMacroValue(10, "", kOrdinaryFlags, VTMacro));
    VunString error;
    EXPECT_TRUE(macro.get()->fromText(nullptr, in, error, nullptr, false, RWStyle{}, false));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].text, "function f(x) { return x; }");
    EXPECT_EQ(calls()[0].kind, VTMacro);
    // Text input tells the hook no expected name, so the declaration may define any. A packet, in
    // contrast, names the function it must give.
    EXPECT_EQ(calls()[0].name, "(none)");
}

// A null mask whose bit count is close to the int limit used to overflow
// while its cells were counted; it is refused as too long for the frame.
TEST_F(PacketBodies, NullMaskBitCountNearTheIntLimitIsRefused) {
    // An integer array (old format, version 1) with the mask flag set and
    // 0x7ffffffd mask bits.
    const Bytes bytes = {'I', 0, 1, 0, 1, 0, 0, 'P', 1, 0xfd, 0xff, 0xff, 0x7f, 0, 0, 0, 'P'};
    int used = -1;
    // The count is 2147483645, two below the int limit, and a mask of that size would take about
    // 268 million bytes. The frame has 17, so the count must be refused before it is used to size
    // or index anything.
    EXPECT_EQ(read(bytes, used, -1, kPacketOldMagic, 1), nullptr);
    EXPECT_EQ(sink_.errors, "corrupted value packet\n");
}

}  // namespace
