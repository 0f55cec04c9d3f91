// The container built-ins called directly: integer counts at the int
// limits, complements, and packets read back from any text (cut and
// mutated packets fail without reading past their bytes).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "builtins/builtins.h"
#include "builtins/handlercall.h"
#include "tests/mutation_replay.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/value_test_support.h"
#include "values/valuemakers.h"

namespace {

using Handler = BuiltinHandler;
using handlercall::call;
using handlercall::ints;
using handlercall::text;

// Calls the container built-ins without a running interpreter and compares their results as
// printed text. The fixture supplies what they otherwise get from the shell: the logical values, a
// table of classes, and a hook that makes empty containers. Serialize writes a value to a packet,
// and unserialize asks that hook for a container to fill, so the hook must be in place before a
// packet is read back. The same packets are then damaged and read again.
class ContainerBuiltinsTest : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        classes_.addBuiltins();
        classes_.add(VTIarray, "iarray");
        classes_.add(VTSarray, "sarray");
        classes_.add(VTCollection, "collection");
        // The empty containers a packet body fills, as the shell's classes
        // make them.
        vunHooks().classMakeInstance = [](const void* cls, void*, int) -> void* {
            // The hook receives an opaque class pointer, so the class is recognised by its name. A
            // class outside the three gives null, which a damaged packet can bring about.
            const std::string name = vunHooks().className(cls).cs();
            if (name == "iarray") return new IarrayValue(0, 0);
            if (name == "sarray") return new SarrayValue(0, "");
            if (name == "collection") return makeCollectionValue();
            return nullptr;
        };
    }
    FakeClassTable classes_;  // first: its guard restores the hooks last
    MessageSink sink_;
};

TEST_F(ContainerBuiltinsTest, CountTermsAndLimits) {
    struct Row {
        std::vector<int> arguments;
        const char* expected;  // null: refused
    };
    // A single argument counts from 1 towards it, so -1 gives 1, 0, -1. The third argument is the
    // size of the step and the bounds set its direction: 5, 1, 2 gives 5, 3, 1. A step that misses
    // the end stops before it, as 3, 8, 2 ends at 7. In the row from INT_MIN to INT_MAX the term
    // after 2147483646 would be 4294967293, so the count must not rely on int arithmetic to notice
    // the end.
    const Row rows[] = {
        {{0}, "{  }"},
        {{3}, "{ 1,2,3 }"},
        {{-1}, "{ 1,0,-1 }"},
        {{3, 7, 2}, "{ 3,5,7 }"},
        {{3, 8, 2}, "{ 3,5,7 }"},
        {{10, 6}, "{ 10,9,8,7,6 }"},
        {{5, 1, 2}, "{ 5,3,1 }"},
        {{4, 4}, "{ 4 }"},
        {{INT_MAX - 1, INT_MAX}, "{ 2147483646,2147483647 }"},
        {{INT_MIN + 1, INT_MIN}, "{ -2147483647,-2147483648 }"},
        {{INT_MIN, INT_MAX, INT_MAX}, "{ -2147483648,-1,2147483646 }"},
        {{INT_MAX, INT_MIN, INT_MAX}, "{ 2147483647,0,-2147483647 }"},
        {{1, 5, 0}, nullptr},
        {{1, 5, -1}, nullptr},
        {{INT_MIN, INT_MAX}, nullptr},  // more terms than an array holds
    };
    for (const Row& row : rows) {
        // fCount takes plain pointers, so the references in held must last until the call has
        // returned.
        std::vector<ValueRef> held;
        std::vector<Value*> raw;
        for (int a : row.arguments) {
            held.emplace_back(new IntValue(a));
            raw.push_back(held.back().get());
        }
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        ValueRef result(fCount(int(raw.size()), raw.data(), nullptr));
        // A refusal shows as a null result, not as an empty array, which is the valid answer for a
        // count of 0.
        if (row.expected == nullptr) {
            EXPECT_FALSE(result);
        } else {
            ASSERT_TRUE(result);
            EXPECT_STREQ(text(result).cs(), row.expected);
        }
    }
}

TEST_F(ContainerBuiltinsTest, ComplementOfValuesBetweenBounds) {
    struct Row {
        Value* array;
        int to;
        int from;
        const char* expected;
    };
    IarrayValue* withNull = static_cast<IarrayValue*>(ints({4, 0, 2}));
    // Marks the second element as null. Its stored 0 must then be ignored, so in the row from 0 to
    // 4 only 4 and 2 are taken out and 0 stays in the result.
    withNull->setNull(1);
    // The upper bound comes before the lower, and swapping them changes nothing. For 9, 1, 1, 4
    // within 1 to 6 the repeated 1 counts once and 9 lies outside, leaving 2, 3, 5, 6. An empty
    // array gives an empty result, not the whole range. The last row ends at INT_MAX, where a loop
    // stepping an int past its bound would overflow.
    const Row rows[] = {
        {ints({2, 4}), 5, 1, "{ 1,3,5 }"},
        {ints({2, 4}), 5, 3, "{ 3,5 }"},
        {ints({2, 4}), 3, 5, "{ 3,5 }"},
        {ints({9, 1, 1, 4}), 6, 1, "{ 2,3,5,6 }"},
        {ints({}), 5, 1, "{  }"},
        {ints({1, 2, 3}), 3, 1, "{  }"},
        {withNull, 4, 0, "{ 0,1,3 }"},
        {ints({INT_MAX}), INT_MAX, INT_MAX - 2, "{ 2147483645,2147483646 }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.array->asString(nullptr, nullptr).cs()) + " to " +
                     std::to_string(row.to));
        ValueRef result =
            call(fComplement, {row.array, new IntValue(row.to), new IntValue(row.from)});
        ASSERT_TRUE(result);
        EXPECT_STREQ(text(result).cs(), row.expected);
    }
}

// Packets of several kinds read back equal, and every cut or mutated copy
// either reads or fails, never reading past its bytes.
TEST_F(ContainerBuiltinsTest, UnserializeReadsOnlyTheBytesGiven) {
    auto* texts = new SarrayValue(0, "");
    texts->Insert(ValueRef(new StringValue("x")).get(), "", -1, false);
    texts->Insert(ValueRef(new StringValue("yz")).get(), "", -1, false);
    Value* collection = makeCollectionValue();
    // The collection holds a number and an array under names, so its packet contains another
    // container and reading it back has to nest.
    collection->Insert(ValueRef(new IntValue(1)).get(), "a", -1, false);
    collection->Insert(ValueRef(ints({3, 4})).get(), "b", -1, false);
    IarrayValue* withNull = static_cast<IarrayValue*>(ints({1, 0, 3}));
    withNull->setNull(1);
    for (Value* value : {static_cast<Value*>(withNull), static_cast<Value*>(texts),
                         static_cast<Value*>(collection)}) {
        // The value is used again after serializing, in the comparison with the copy, so it needs
        // an owner for the whole round.
        ValueRef held(value);
        ValueRef packet = call(fSerialize, {value});
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->type(), VTString);
        const VunString bytes = static_cast<StringValue*>(packet.get())->text();
        ValueRef back = call(fUnserialize, {new StringValue(bytes)});
        ASSERT_TRUE(back) << sink_.errors;
        // Compares by content. The result is a value that prints as "yes", not a C++ bool.
        ValueRef same(back->eq(value));
        ASSERT_TRUE(same);
        EXPECT_STREQ(text(same).cs(), "yes");
        // The damaged copy arrives as a stream, but unserialize takes a string value, so the bytes
        // are gathered first. The loop also stops when the stream ends before the announced
        // length.
        replayMutations(bytes, [](IBinStream& in, long length) {
            std::string bytes;
            unsigned char c = 0;
            for (long i = 0; i < length && in.read1(c); ++i) bytes.push_back(char(c));
            // The length is passed explicitly, because a packet may contain zero bytes. Either
            // outcome is accepted: damage can leave a readable packet, so only a crash or a read
            // past the bytes would count as a failure.
            ValueRef result =
                call(fUnserialize, {new StringValue(VunString(bytes.data(), int(bytes.size())))});
            (void)result;
        });
    }
}

}  // namespace
