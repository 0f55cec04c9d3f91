// Integer values: exact arithmetic that widens to 64 bits, division by zero, exact
// powers, bits and shifts, comparisons with the real tolerance, characters,
// in-place forms, conversions, texts and pooled temporaries.
#include "values/intvalues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "base/exceptions.h"
#include "tests/values/scalar_fixture.h"
#include "tests/values/scalar_ops.h"
#include "shell/interpreter.h"
#include "values/valuecontext.h"

using namespace scalartest;

namespace {

// Runs operations on 32-bit, 64-bit and one-byte integers and compares each answer with a short
// text: a kind letter, a colon and the value, or "-" for no result. Binary operations mostly go
// through tables whose rows give the left operand, the operation name, the right operand, the
// answer and the messages logged. The kind letter matters as much as the number, since "i:6" and
// "e:6" are different answers. Later tests call the values directly, because ownership, reference
// counts and object identity do not show in the text.
class IntValues : public OpTableTest {};

// Results of two 32-bit integers are exact: one beyond 32 bits is a 64-bit
// integer (they wrapped at 32 bits for - and *: 65536 * 65536 gave 0);
// with a 64-bit side the result wraps in 64 bits.
TEST_F(IntValues, ArithmeticOfTwoIntegersIsExactAndWidens) {
    // The pair around 46341 pins the 32-bit edge: -46341 * 46341 = -2147488281 lies below INT_MIN
    // and widens, while -46340 * 46340 = -2147395600 still fits. A 64-bit operand keeps the result
    // 64-bit even when it is small, so 5 + 1 answers "e:6".
    runTable({
        {I(1), "add", I(2), "i:3", ""},
        {I(INT_MAX), "add", I(1), "e:2147483648", ""},
        {I(INT_MIN), "add", I(-1), "e:-2147483649", ""},
        {I(INT_MIN), "sub", I(1), "e:-2147483649", ""},
        {I(INT_MAX), "sub", I(-1), "e:2147483648", ""},
        {I(-5), "sub", I(INT_MAX), "e:-2147483652", ""},
        {I(7), "sub", I(9), "i:-2", ""},
        {I(65536), "mul", I(65536), "e:4294967296", ""},
        {I(1000000), "mul", I(1000000), "e:1000000000000", ""},
        {I(INT_MAX), "mul", I(2), "e:4294967294", ""},
        {I(INT_MIN), "mul", I(INT_MIN), "e:4611686018427387904", ""},
        {I(-46341), "mul", I(46341), "e:-2147488281", ""},
        {I(-46340), "mul", I(46340), "i:-2147395600", ""},
        {I(5), "add", L(1), "e:6", ""},
        {I(5), "sub", L(7), "e:-2", ""},
        {I(3), "mul", L(4294967296L), "e:12884901888", ""},
        {L(LONG_MAX), "add", I(1), "e:" + std::to_string(LONG_MIN), ""},
        {L(LONG_MIN), "sub", I(1), "e:" + std::to_string(LONG_MAX), ""},
        {L(LONG_MAX), "mul", L(2), "e:-2", ""},
        {I(1), "add", R(0.5), "r:1.5", ""},
        {I(1), "sub", R(0.5), "r:0.5", ""},
        {I(3), "mul", R(0.5), "r:1.5", ""},
        {I(12), "add", S("ab"), "s:12ab", ""},
        {L(-4294967296L), "add", S("x"), "s:-4294967296x", ""},
        {I(1), "sub", S("ab"), "-", ""},
        {I(1), "add", Bits("1L"), "-", ""},
    });
}

TEST_F(IntValues, DivisionTruncatesAndRefusesZero) {
    // Whole division truncates toward zero: -7 / 2 gives -3, where rounding down would give -4. A
    // zero divisor of either sign is refused with a message, but a text divisor gives no result
    // and logs nothing.
    runTable({
        {I(7), "div", I(2), "i:3", ""},
        {I(-7), "div", I(2), "i:-3", ""},
        {I(7), "div", R(2.0), "r:3.5", ""},
        {I(7), "div", I(0), "-", "Division by zero\n"},
        {I(7), "div", R(0.0), "-", "Division by zero\n"},
        {I(7), "div", R(-0.0), "-", "Division by zero\n"},
        {I(7), "div", L(0), "-", "Division by zero\n"},
        {L(7), "div", I(0), "-", "Division by zero\n"},
        {L(9), "div", I(2), "e:4", ""},
        // The quotient beyond 32 bits widens; the 64-bit one wraps.
        {I(INT_MIN), "div", I(-1), "e:2147483648", ""},
        {L(LONG_MIN), "div", I(-1), "e:" + std::to_string(LONG_MIN), ""},
        {I(7), "div", S("a"), "-", ""},
    });
}

TEST_F(IntValues, NanDivisorDivides) {
    // NaN compares unequal to zero, so the zero check has to let it through and the quotient is
    // NaN. The assertion on the next line guards the unchecked cast to RealValue.
    Value* r = I(1)->div(R(std::nan("")).get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::isnan(static_cast<RealValue*>(r)->value()));
    take(r);
    EXPECT_EQ(errors(), "");
}

TEST_F(IntValues, PowersAreExactForWholeExponents) {
    // The result picks its own kind, the narrowest integer that holds it: 10 from a 64-bit base
    // squared is "i:100", unlike a product. 3 to the 40th is 12157665459056928801, beyond 64
    // signed bits, so it becomes a real. Exponents of zero and below also answer a real, hence
    // "r:1" for 2 to the 0.
    runTable({
        {I(2), "power", I(10), "i:1024", ""},
        {I(2), "power", I(0), "r:1", ""},
        {I(2), "power", I(-1), "r:0.5", ""},
        {I(2), "power", I(31), "e:2147483648", ""},
        {I(-2), "power", I(31), "i:-2147483648", ""},
        {I(3), "power", I(40), "r:1.2157665459056929e+19", ""},
        {I(2), "power", I(62), "e:4611686018427387904", ""},
        {I(2), "power", I(64), "r:1.8446744073709552e+19", ""},
        {I(-1), "power", I(INT_MAX), "i:-1", ""},
        {I(1), "power", L(LONG_MAX), "i:1", ""},
        {L(10), "power", I(2), "i:100", ""},
        {I(4), "power", R(0.5), "r:2", ""},
        {I(2), "power", S("a"), "-", ""},
    });
}

TEST_F(IntValues, BitsAndShifts) {
    // Shift counts wrap at the operand's width: a 32-bit value shifted by 33 moves 33 - 32 = 1
    // place, and a 64-bit value shifted by 64 does not move. Shifts do not widen as arithmetic
    // does, so 1 shifted by 31 lands in the sign bit. For match, 5 & 7 is 5 but 7 & 5 is not 7:
    // the rows fit a test that the left bits are all set in the right operand.
    runTable({
        {I(1), "shl", I(32), "i:1", ""},
        {I(1), "shl", I(31), "i:-2147483648", ""},
        {I(-8), "shr", I(1), "i:-4", ""},
        {I(-1), "shl", I(33), "i:-2", ""},
        {L(1), "shl", I(40), "e:1099511627776", ""},
        {L(1), "shl", I(64), "e:1", ""},
        {I(1), "shl", R(1.0), "-", ""},
        {I(12), "bit_and", I(10), "i:8", ""},
        {I(12), "bit_or", I(10), "i:14", ""},
        {I(12), "bit_or", L(4294967296L), "e:4294967308", ""},
        {I(6), "bit_and", Bits("1L"), "i:0", ""},
        {I(6), "bit_or", Bits("1L"), "i:7", ""},
        {I(6), "bit_or", R(1.0), "-", ""},
        {I(5), "match", I(7), "l:yes", ""},
        {I(7), "match", I(5), "l:no", ""},
        {I(7), "match", R(5.0), "-", ""},
    });
    // The magnitude of INT_MIN is one more than INT_MAX, so negating it widens. LONG_MIN has no
    // wider integer to go to and wraps back to itself.
    EXPECT_EQ(take(I(INT_MIN)->neg()), "e:2147483648");
    EXPECT_EQ(take(I(-5)->neg()), "i:5");
    EXPECT_EQ(take(L(LONG_MIN)->neg()), "e:" + std::to_string(LONG_MIN));
    // bit_nnot flips the bits and stays an integer, -5 - 1 = -6 for 5; nnot below tests for zero
    // and answers a logical value.
    EXPECT_EQ(take(I(5)->bit_nnot()), "i:-6");
    EXPECT_EQ(take(I(0)->nnot()), "l:yes");
    EXPECT_EQ(take(I(3)->nnot()), "l:no");
}

TEST_F(IntValues, LogicalOperations) {
    // The right operand decides the kind: two integers answer integer 1 or 0, a logical operand
    // makes the answer logical. 2 and 3 give 1, where the bitwise form would give 2.
    runTable({
        {I(2), "land", I(3), "i:1", ""},
        {I(2), "land", I(0), "i:0", ""},
        {I(0), "lor", I(0), "i:0", ""},
        {I(0), "lor", I(9), "i:1", ""},
        {I(0), "land", Bits("yes"), "l:no", ""},
        {I(5), "land", Bits("yes"), "l:yes", ""},
        {I(5), "lor", Bits("no"), "l:yes", ""},
        {I(0), "lor", Bits("no"), "l:no", ""},
        {I(5), "land", R(1.0), "-", ""},
        // Other operands: this value's logical form asks them.
        {I(0), "lor", R(2.0), "l:yes", ""},
    });
}

TEST_F(IntValues, ComparisonsUseTheRealToleranceForEqualityOnly) {
    // A difference of 1e-7 counts as equal and one of 1e-6 does not. Ordering ignores the
    // tolerance, so 3 is both equal to and less than 3.0000001; code must not assume that the two
    // exclude each other.
    runTable({
        {I(3), "eq", I(3), "l:yes", ""},
        {I(3), "eq", L(3), "l:yes", ""},
        {I(3), "eq", R(3.0000001), "l:yes", ""},
        {I(3), "eq", R(3.000001), "l:no", ""},
        {I(3), "ls", R(3.0000001), "l:yes", ""},
        {I(3), "gte", R(3.0000001), "l:no", ""},
        {I(3), "lse", I(3), "l:yes", ""},
        {I(4), "gt", L(3), "l:yes", ""},
        {L(4294967296L), "gt", I(INT_MAX), "l:yes", ""},
        {I(1), "eq", R(std::nan("")), "l:no", ""},
        {I(1), "eq", S("1"), "-", ""},
        {I(1), "ls", Bits("yes"), "-", ""},
    });
}

TEST_F(IntValues, CharactersWrapToOneByte) {
    // Results are cut to the low byte: 0x81 shifted left once is 0x102, kept as 2. The shift count
    // still wraps at 32, so 33 acts as 1, and 0x80 moves right to 64 without dragging a sign bit
    // along. Adding a character or a text joins texts, while equality with a text looks at its
    // first byte only.
    runTable({
        {C('a'), "add", I(1), "h:98", ""},
        {C(255), "add", I(1), "h:0", ""},
        {C('a'), "add", C('b'), "s:ab", ""},
        {C('a'), "add", S("bc"), "s:abc", ""},
        {C('a'), "add", R(1.0), "r:98", ""},
        {C(0), "sub", I(1), "h:255", ""},
        {C('a'), "sub", S("x"), "-", "Invalid type of arg\n"},
        {C(0x81), "shl", I(1), "h:2", ""},
        {C(0x80), "shr", I(33), "h:64", ""},
        {C('a'), "eq", S("abc"), "l:yes", ""},
        {C('a'), "eq", S("b"), "l:no", ""},
        // An empty text compares as the byte 0.
        {C(0), "eq", S(""), "l:yes", ""},
        {C(1), "gt", S(""), "l:yes", ""},
        {C(0), "ls", S(""), "l:no", ""},
        // The text's first byte reads as a signed number.
        {C(1), "gt", S("\xC3"), "l:yes", ""},
        {C('a'), "eq", I('a'), "l:yes", ""},
    });
}

TEST_F(IntValues, ElementCountIntegerAddsTheCountBit) {
    // 1073741829 is 2**30 + 5. The bit enters in addition only: subtraction works from a plain 0
    // and gives -5.
    ValueRef nof(new NofIntValue());
    EXPECT_EQ(nof->subtype(), kSubtypeNof);
    EXPECT_EQ(take(nof->add(I(5).get())), "i:1073741829");
    EXPECT_EQ(take(nof->sub(I(5).get())), "i:-5");
    EXPECT_EQ(take(nof->add(R(5).get())), "-");
}

// An in-place result that a 32-bit integer cannot hold is answered as a new
// 64-bit integer, the target left as it was (the variable stores the new
// value); they wrapped in 32 bits.
TEST_F(IntValues, InPlaceOperationsKeepTheirWidthOrAnswerAWiderValue) {
    struct Row {
        ValueRef target;
        const char* op;
        ValueRef right;
        std::string result;  // answer of the operation
        std::string after;   // the target afterwards
        std::string message;
    };
    // A 64-bit divisor makes the answer 64-bit even if the quotient is small: -9 / 2 gives "e:-4"
    // and leaves the 32-bit target alone, whereas a 64-bit target takes its result in place. The
    // zero divisor message starts with a small letter here, unlike the one from div.
    const Row rows[] = {
        {I(5), "addAssign", I(2), "i:7", "i:7", ""},
        {I(INT_MAX), "addAssign", I(1), "e:2147483648", "i:2147483647", ""},
        {I(5), "subAssign", L(4294967298L), "e:-4294967293", "i:5", ""},
        {I(INT_MIN), "subAssign", I(1), "e:-2147483649", "i:-2147483648", ""},
        {I(5), "mulAssign", I(3), "i:15", "i:15", ""},
        {I(100000), "mulAssign", I(100000), "e:10000000000", "i:100000", ""},
        {I(7), "divAssign", I(-2), "i:-3", "i:-3", ""},
        {I(7), "divAssign", I(0), "-", "i:7", "division by zero\n"},
        // A 64-bit divisor divides whole, as in 7 / 4294967296 (python's
        // int(7 / 4294967296) and the truncated quotients below): its low
        // 32 bits (0 for 2**32, 1 for -(2**63 - 1)) gave "division by zero"
        // and 7.
        {I(7), "divAssign", L(4294967296L), "e:0", "i:7", ""},
        {I(7), "divAssign", L(-LONG_MAX), "e:0", "i:7", ""},
        {I(INT_MAX), "divAssign", L(4294967297L), "e:0", "i:2147483647", ""},
        {I(-9), "divAssign", L(2L), "e:-4", "i:-9", ""},
        {I(INT_MIN), "divAssign", I(-1), "e:2147483648", "i:-2147483648", ""},
        {L(7), "divAssign", L(4294967296L), "e:0", "e:0", ""},
        {L(LONG_MIN), "divAssign", I(-1), "e:" + std::to_string(LONG_MIN),
         "e:" + std::to_string(LONG_MIN), ""},
        {I(5), "addAssign", R(2.5), "-", "i:5", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.target.get()) + " " + row.op + " " + describe(row.right.get()));
        // Drops what an earlier row logged, so the message check below sees this row's output
        // only.
        clearMessages();
        Value* r = applyInPlace(row.op, row.target.get(), row.right.get());
        // The target itself when it took the result, else a new value.
        const bool inPlace = r != nullptr && row.result == row.after;
        // Identity is derived from the row's texts: equal result and after mean the target was
        // changed and returned. A new row whose separate result reads the same as the target would
        // break this check.
        EXPECT_EQ(r == row.target.get(), inPlace);
        // Holds a newly made result so that it is destroyed at the end of the pass; the target is
        // already held by its row.
        ValueRef wider(r != nullptr && !inPlace ? r : nullptr);
        EXPECT_EQ(describe(r), row.result);
        EXPECT_EQ(describe(row.target.get()), row.after);
        EXPECT_EQ(errors(), row.message);
    }
    // The first step reaches INT_MAX in place and returns the counter itself. The second cannot
    // fit, so it answers a separate object that needs its own holder.
    ValueRef counter = I(INT_MAX - 1);
    EXPECT_EQ(counter->inc(nullptr), counter.get());
    EXPECT_EQ(describe(counter.get()), "i:2147483647");
    ValueRef stepped(counter->inc(nullptr));
    EXPECT_EQ(describe(stepped.get()), "e:2147483648");
    EXPECT_EQ(describe(counter.get()), "i:2147483647");
}

TEST_F(IntValues, ConversionsAndTexts) {
    EXPECT_EQ(take(I(5)->asRealValue(nullptr)), "r:5");
    EXPECT_EQ(take(I(5)->asIntValue(nullptr)), "i:5");
    // 2**40 does not fit in 32 bits, so asking for an integer keeps the 64-bit value instead of
    // cutting it.
    EXPECT_EQ(take(L(1L << 40)->asIntValue(nullptr)), "e:1099511627776");
    EXPECT_EQ(take(L(1L << 40)->asBigIntValue(nullptr)), "e:1099511627776");
    EXPECT_EQ(take(I(0)->asLogicalValue(nullptr)), "l:no");
    EXPECT_EQ(take(I(-3)->asStringValue(nullptr)), "s:-3");
    EXPECT_EQ(take(C('z')->asStringValue(nullptr)), "s:z");
    EXPECT_EQ(take(I(5)->asLarrayValue(nullptr)), "0:L");
    EXPECT_EQ(std::string(I(42)->asString("%05d", nullptr).cs()), "00042");
    // A real-number format does not suit an integer argument; the answer falls back to plain
    // decimal digits.
    EXPECT_EQ(std::string(I(42)->asString("%f", nullptr).cs()), "42");
    EXPECT_EQ(std::string(L(-5)->asString(nullptr, nullptr).cs()), "-5");
    EXPECT_EQ(std::string(L(1L << 40)->asString("%lld", nullptr).cs()), "1099511627776");
    // The low 32 bits of 2**40 are all zero, so a value narrowed to suit "%d" would print 0.
    EXPECT_EQ(std::string(L(1L << 40)->asString("%d", nullptr).cs()), "1099511627776");
    EXPECT_EQ(std::string(L(-1)->asString("<%5lld>", nullptr).cs()), "<   -1>");
    EXPECT_EQ(std::string(I(1)->getTypePrefix().cs()), "#>i");
    EXPECT_EQ(std::string(L(1)->getDefName().cs()), "i_out");
    EXPECT_EQ(std::string(I(1)->getDefFileName().cs()), "integer");
}

TEST_F(IntValues, TextConstructors) {
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {nullptr, 0},       {"42", 42},        {"-17xyz", -17}, {"0x1F", 31},
        {"0xffffffff", -1}, {"4294967297", 1}, {"", 0},
    };
    // Only the leading number is read, in decimal or with a 0x prefix. Text is cut to 32 bits
    // rather than widened: 4294967297 is 2**32 + 1 and yields 1. Null and empty text yield 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        EXPECT_EQ(IntValue(row.text, 13).value(), row.expected);
    }
    // This magnitude needs 63 bits, more than a double holds exactly, so parsing through a real
    // would miss it by one.
    EXPECT_EQ(BigIntValue(VunString("-9223372036854775807"), 13).value(), -9223372036854775807L);
    EXPECT_EQ(BigIntValue(VunString(), 13).value(), 0);
}

TEST_F(IntValues, CopiesKeepKindAndAttributes) {
    ValueRef v = I(9);
    // Asking for the attribute list comes before the copy, so that the original has one to
    // duplicate. The copy must get a list of its own, or changing one value's attributes would
    // change the other's.
    ValueRef list = ValueRef::adopt(v->at("attlist"));
    ASSERT_TRUE(list);
    ValueRef copy(v->makeCopy());
    EXPECT_EQ(describe(copy.get()), "i:9");
    ASSERT_NE(copy->attlist(), nullptr);
    EXPECT_NE(static_cast<void*>(copy->attlist()), static_cast<void*>(v->attlist()));
    EXPECT_EQ(take(C('q')->makeCopy()), "h:113");
    EXPECT_EQ(take(C('q')->makeEmpty()), "h:0");
    EXPECT_EQ(take(L(-1)->makeCopy()), "e:-1");
    EXPECT_EQ(take(L(-1)->makeEmpty()), "e:0");
    EXPECT_EQ(take(I(4)->makeEmpty()), "i:0");
}

TEST_F(IntValues, EveryMadeValueStartsAtCountZeroAndOneReleaseDestroysIt) {
    Value* made[] = {new IntValue(1), new CharValue('a'), new NofIntValue(), new BigIntValue(2L)};
    for (Value* v : made) {
        // Holders add their own reference, so a fresh value must start at zero; starting at one
        // would leave a count behind after the matching release.
        EXPECT_EQ(v->refCount(), 0);
        v->addRef();
        v->release();  // ASan reports a leak if this does not destroy it
    }
}

TEST_F(IntValues, TimesAStringRepeatsItAndReversesForNegativeCounts) {
    const std::string kilo(1024, 'x');
    runTable({
        {I(3), "mul", S("ab"), "s:ababab", ""},
        {I(0), "mul", S("ab"), "s:", ""},
        {I(-2), "mul", S("abc"), "s:cbacba", ""},
        {L(-3), "mul", S("ab"), "s:bababa", ""},
        {I(INT_MIN), "mul", S(""), "s:", ""},
        {L(4294967298L), "mul", S(""), "s:", ""},
    });
    // A count the result cannot hold is refused whole, before anything is
    // made (a 64-bit count was cut to its low 32 bits: 4294967298 gave 2).
    EXPECT_THROW(L(4294967298L)->mul(S("ab").get()), EOutOfMemory);
    // The magnitude of INT_MIN does not fit in 32 bits, and 2147483648 copies of two bytes would
    // need 4294967296 bytes. With an empty text, the same count is accepted above.
    EXPECT_THROW(I(INT_MIN)->mul(S("ab").get()), EOutOfMemory);
    // 2**21 copies of 1024 bytes would pass 2147483647 bytes.
    EXPECT_THROW(I(1 << 21)->mul(S(kilo.c_str()).get()), EOutOfMemory);
}

// A function value that answers a fixed sequence of results.
class Script : public Value {
public:
    // Takes over values that nobody holds yet; a null entry stands for a call that yields nothing.
    explicit Script(std::vector<Value*> results)
        : Value(VTFunction, 13), results_(std::move(results)) {}
    // Destroys only the results not yet handed out, since those before index calls belong to
    // whoever received them. If calls has run past the end, the loop does nothing.
    ~Script() override {
        for (size_t i = calls; i < results_.size(); ++i) ValueRef discard(results_[i]);
    }
    Value* run(int, Value**, Interpreter*) override {
        // Once the list is used up, each further call makes a fresh integer 1, so an empty script
        // answers 1 every time.
        Value* r = calls < results_.size() ? results_[calls] : new IntValue(1);
        ++calls;
        if (r != nullptr) r->addRef();  // results carry one reference
        return r;
    }
    // Counts the calls and is also the index of the next result; it can exceed the number of
    // results.
    size_t calls = 0;

private:
    std::vector<Value*> results_;
};

TEST_F(IntValues, ForEachRepeatsAFunction) {
    {
        ValueRef f(new Script({}));
        ValueRef three = ValueRef(I(3)->ForEach(f.get(), nullptr));
        ASSERT_TRUE(three);
        EXPECT_EQ(elements(three.get()), "i:1,i:1,i:1");
        EXPECT_EQ(static_cast<Script*>(f.get())->calls, 3u);
    }
    {
        ValueRef f(new Script({}));
        // Zero repetitions give an empty array, which callers can tell apart from the null of a
        // failure.
        ValueRef none = ValueRef(I(0)->ForEach(f.get(), nullptr));
        ASSERT_TRUE(none);
        EXPECT_EQ(none->size(0, -1), 0);
    }
    {
        ValueRef f(new Script({}));
        // A negative count is refused before the function is called even once, as the zero call
        // count below confirms.
        EXPECT_EQ(I(-1)->ForEach(f.get(), nullptr), nullptr);
        EXPECT_EQ(errors(), "Unable to make negative number of iterations\n");
        EXPECT_EQ(static_cast<Script*>(f.get())->calls, 0u);
    }
    {
        // An untyped result is skipped; a missing one ends with null.
        ValueRef f(new Script({new IntValue(4), new Value(13u), new IntValue(5)}));
        ValueRef r = ValueRef(I(3)->ForEach(f.get(), nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(elements(r.get()), "i:4,i:5");
        ValueRef g(new Script({new IntValue(4), nullptr}));
        // The 4 collected before the missing result is not returned; the whole answer is null.
        EXPECT_EQ(I(3)->ForEach(g.get(), nullptr), nullptr);
    }
}

TEST_F(IntValues, AppendMakesIntegerArrays) {
    // Elements of an integer array are 32-bit, so 4294967298 = 2**32 + 2 is stored as 2 instead of
    // widening the array.
    ValueRef pair(I(1)->append(L(4294967298L).get()));
    EXPECT_EQ(pair->type(), VTIarray);
    EXPECT_EQ(elements(pair.get()), "i:1,i:2");
    ValueRef array(I(5)->asArray());
    // An array operand is joined element by element into a new array, and the operand itself stays
    // unchanged.
    ValueRef longer(I(1)->append(array.get()));
    EXPECT_EQ(elements(longer.get()), "i:1,i:5");
    EXPECT_EQ(elements(array.get()), "i:5");
    // A text cannot be an element of an integer array, so the result becomes a general collection.
    ValueRef mixed(I(1)->append(S("a").get()));
    EXPECT_EQ(mixed->type(), VTCollection);
    EXPECT_EQ(elements(mixed.get()), "i:1,s:a");
    ValueRef empty(I(1)->asEmptyArray());
    EXPECT_EQ(empty->type(), VTIarray);
    EXPECT_EQ(empty->size(0, -1), 0);
    ValueRef low(L(4294967298L)->asIarrayValue(nullptr));
    EXPECT_EQ(elements(low.get()), "i:2");
    // The temporary holder lives until the end of the full statement, long enough for elements to
    // read the array.
    EXPECT_EQ(elements(ValueRef(I(7)->asRarrayValue(nullptr)).get()), "r:7");
    EXPECT_EQ(elements(ValueRef(I(7)->asSarrayValue(nullptr)).get()), "s:7");
}

TEST_F(IntValues, FastIntegersComeFromAndReturnToTheInterpreterPool) {
    // Declared first so that it is destroyed last, after the holder further down has given its
    // pooled integer back.
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    Value* v = newFastInt(&interp, 5);
    ASSERT_NE(dynamic_cast<FastIntValue*>(v), nullptr);
    // Neither call is given the interpreter, yet both answers must again be pooled values.
    Value* copy = v->makeCopy();
    Value* empty = v->makeEmpty();
    EXPECT_NE(dynamic_cast<FastIntValue*>(copy), nullptr);
    EXPECT_EQ(describe(copy), "i:5");
    EXPECT_NE(dynamic_cast<FastIntValue*>(empty), nullptr);
    EXPECT_EQ(describe(empty), "i:0");
    Value* fast = I(9)->makeFastCopy(&interp);
    EXPECT_NE(dynamic_cast<FastIntValue*>(fast), nullptr);
    // These three go back before v, which makes v's block the latest one returned. Releasing v
    // earlier would break the address check below.
    for (Value* x : {copy, empty, fast}) ValueRef discard(x);
    // Releases v at the end of the statement. The call to get is needed: without it the line would
    // declare a new variable named v. Afterwards v serves only as an address to compare.
    ValueRef(v).get();
    Value* again = newFastInt(&interp, 6);
    EXPECT_EQ(again, v);  // the released block is handed out next
    ValueRef discard(again);
    ValueRef plain(newFastInt(nullptr, 1));
    // With no interpreter there is no pool to draw from, so an ordinary integer is made.
    EXPECT_EQ(dynamic_cast<FastIntValue*>(plain.get()), nullptr);
}

}  // namespace
