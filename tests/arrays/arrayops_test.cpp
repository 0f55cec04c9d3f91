// Element-wise operations, comparisons, membership, indexed access, sorting,
// uniqueness, search and the text writer of the typed arrays, each as a
// table of cases over small arrays written as text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "arrays/arraysort.h"
#include "arrays/arraytexts.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/optable.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// Builds small arrays from C++ lists, runs one array operation on each and compares a printed form
// of the result with the text written in the case. Operands come from ints and reals; text prints
// a result with a prefix for its element type, so a wrong type fails even where the numbers agree.
// Since an operator may reuse a left operand that has one holder, apply controls how many
// references exist while it runs. An ErrorSink collects script errors and has to be alive before
// the operation that reports one. The null marker is one above the lowest int, which leaves the
// lowest int itself usable as a real element in the widening cases.
constexpr int kNull = std::numeric_limits<int>::min() + 1;  // marks a null in a list

// An integer array of `values`; kNull entries are null elements.
IarrayValue* ints(const std::vector<int>& values) {
    // The array is handed out with no holder of its own; callers put it in a ValueRef, which
    // releases it at the end of their scope.
    auto* array = new IarrayValue(0, 0);
    for (int v : values) {
        if (v == kNull) {
            array->appendNull();
        } else {
            ValueRef element(new IntValue(v));
            // Position -1 puts the element at the end, so the array keeps the order of the list.
            array->Insert(element.get(), "", -1, false);
        }
    }
    return array;
}

RarrayValue* reals(const std::vector<double>& values) {
    // An empty vector is allowed: the count is then 0 and there is nothing to read through the
    // pointer.
    return new RarrayValue(values.data(), static_cast<int>(values.size()));
}

// The elements of a typed array (or of what a selection selects) as
// "1 null 3"; reals with %g; "none" for null.
std::string text(Value* v) {
    // Operators answer a null pointer when they fail, so a case can expect a failure simply by
    // wanting "none".
    if (v == nullptr) return "none";
    ValueRef data;
    if (v->type() == VTSelection) {
        // The reference sits in a variable declared outside this block, because v points into it
        // until the function returns.
        data = ValueRef(static_cast<SelectionValue*>(v)->MakeCopy(nullptr));
        v = data.get();
        if (v == nullptr) return "unresolved";
    }
    // Logical results are recognised by address, as the two shared objects. This has to come
    // before the casts below, which would treat a logical value as an array.
    if (v == sharedLogical(true)) return "yes";
    if (v == sharedLogical(false)) return "no";
    std::string out;
    if (v->type() == VTArray) {
        // A long array: its 64-bit items.
        for (int p = 1; p <= v->size(0, -1); ++p) {
            // Positions count from 1 here, unlike the typed arrays below, which are read from 0.
            // The item comes with a reference that adopt takes over without adding another.
            ValueRef item = ValueRef::adopt(v->at(p, nullptr));
            if (p > 1) out += " ";
            out += item->type() == VTInteger ? std::to_string(integerOperand(item.get())) : "null";
        }
        return "L:" + out;
    }
    // The cast is unchecked: from here on the value must be an integer or a real array. A new kind
    // of result needs its own branch above.
    auto* array = static_cast<BaseArrayValue*>(v);
    for (int i = 0; i < array->size(0, -1); ++i) {
        if (i > 0) out += " ";
        // The null mark is tested before the element is read, since a null element still has some
        // stored number that must not be printed.
        if (array->isNull(i)) {
            out += "null";
        } else if (v->type() == VTIarray) {
            out += std::to_string(static_cast<IarrayValue*>(v)->item(i));
        } else {
            char buf[64];
            // Six significant digits are printed, so two reals that differ further on look equal;
            // a test that needs exactness compares packets instead.
            std::snprintf(buf, sizeof buf, "%g", static_cast<RarrayValue*>(v)->item(i));
            out += buf;
        }
    }
    return (v->type() == VTRarray ? "R:" : "I:") + out;
}

// Runs `op` on a held or an unheld left operand and answers the result's
// text and whether the left operand was changed in place.
struct Outcome {
    std::string result;
    // True when the operator returned the left object itself, not an equal copy.
    bool inPlace;
};

// The caller must already hold the left operand. With no other holder, releasing the result would
// destroy the operand whenever the operator returned it as its result.
template <class Op>
Outcome apply(Value* left, Op op, bool held) {
    // The caller holds the operand once (the running expression); a
    // variable would hold it a second time.
    ValueRef variable = held ? ValueRef(left) : ValueRef();
    ValueRef result(op(left));
    // Both members are computed before the local references go away, so the result is still alive
    // while it is printed.
    return {text(result.get()), result.get() == left};
}

// Each case runs with two holders of the left operand and then with one, and wants the same text
// both times, so the copying and the in-place routes must agree.
TEST(ArrayArithmetic, FastPathsKeepTheLeftCountAndUniteNulls) {
    ErrorSink sink;
    struct Case {
        const char* name;
        std::function<Value*()> left;
        std::function<Value*()> right;
        char op;
        const char* want;
    };
    const Case cases[] = {
        {"sum of arrays",
         [] {
             // The right operand is shorter: 1+10 and 2+20 are added, and 3, which has no partner,
             // stays as it is.
             return ints({1, 2, 3});
         },
         [] {
             return ints({10, 20});
         },
         '+', "I:11 22 3"},
        {"difference",
         [] {
             return ints({1, 2});
         },
         [] {
             return ints({5, 5});
         },
         '-', "I:-4 -3"},
        // Results beyond 32 bits make a long array (they wrapped).
        {"sums widen",
         [] {
             // 2000000000 + 2000000000 is 4000000000, above the int limit of 2147483647. One such
             // element turns the whole result into a long array, including 1+2.
             return ints({2000000000, 1});
         },
         [] {
             return ints({2000000000, 2});
         },
         '+', "L:4000000000 3"},
        {"products widen", [] { return ints({65536}); }, [] { return ints({65536}); }, '*',
         "L:4294967296"},
        {"differences widen",
         [] {
             // The second element is a real number, not the null marker: the lowest int minus 1 is
             // -2147483649, just outside 32 bits.
             return ints({kNull, std::numeric_limits<int>::min()});
         },
         [] { return new IntValue(1); }, '-', "L:null -2147483649"},
        {"a long scalar is taken whole",
         [] {
             // The addend is 2 to the power 32, whose low 32 bits are all zero. Cut to an int it
             // would add nothing and leave 1 2.
             return ints({1, 2});
         },
         [] { return new BigIntValue(4294967296L); }, '+', "L:4294967297 4294967298"},
        {"a long scalar whose results fit",
         [] {
             // A long operand alone does not widen the result: 6+4 and 8+4 fit in an int, so the
             // array stays an integer array.
             return ints({6, 8});
         },
         [] { return new BigIntValue(-4); }, '-', "I:10 12"},
        {"plus a real",
         [] {
             return ints({1, 2});
         },
         [] { return new RealValue(0.5); }, '+', "R:1.5 2.5"},
        {"minus reals is general",
         [] {
             // The result keeps the integer type of the left operand: 0.5 and 1.5 come out as 1
             // and 2. Only the two common positions remain, unlike the sum of two integer arrays
             // above.
             return ints({1, 2, 3});
         },
         [] {
             return reals({0.5, 0.5});
         },
         '-', "I:1 2"},
        {"null stays null",
         [] {
             return ints({1, kNull, 3});
         },
         [] { return new IntValue(1); }, '+', "I:2 null 4"},
        {"nulls unite",
         [] {
             // A null on one side is enough: 1+1 is 2, 2 plus null is null, and the third element
             // has no partner and stays 3.
             return ints({1, 2, 3});
         },
         [] {
             return ints({1, kNull});
         },
         '+', "I:2 null 3"},
        {"quotients truncate",
         [] {
             // Division goes toward zero on both sides of it: 3.5 becomes 3 and -3.5 becomes -3,
             // not -4.
             return ints({7, -7});
         },
         [] { return new IntValue(2); }, '/', "I:3 -3"},
        {"most negative by -1", [] { return ints({std::numeric_limits<int>::min()}); },
         [] { return new IntValue(-1); }, '/', "L:2147483648"},
        {"real array times integers",
         [] {
             return reals({1.5, 2});
         },
         [] {
             return ints({2, kNull});
         },
         '*', "R:3 null"},
        {"real minus integer", [] { return reals({1.5}); }, [] { return new IntValue(1); }, '-',
         "R:0.5"},
        {"real plus integer is general", [] { return reals({1.5}); },
         [] { return new IntValue(1); }, '+', "R:2.5"},
        // Quotients of two arrays cover the common positions only.
        {"real arrays divided",
         [] {
             // 1/2 and 6/3 are kept; the 9 has no divisor and is dropped, where a sum would have
             // kept it.
             return reals({1, 6, 9});
         },
         [] {
             return reals({2, 3});
         },
         '/', "R:0.5 2"},
        {"real array by integers",
         [] {
             return reals({3, 5});
         },
         [] {
             return ints({2, 4, 8});
         },
         '/', "R:1.5 1.25"},
        {"a null on either side divides nothing, not even by 0",
         [] {
             // The null is at index 1, where the divisor is 0. The pair gives null without a
             // division error, and 3 over a null gives null as well.
             RarrayValue* r = reals({1, 2, 3});
             r->setNull(1);
             return r;
         },
         [] {
             return ints({2, 0, kNull});
         },
         '/', "R:0.5 null null"},
        {"shared real array times a real",
         [] {
             return reals({1.5, 2});
         },
         [] { return new RealValue(2.0); }, '*', "R:3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool held : {true, false}) {
            SCOPED_TRACE(held ? "held" : "unheld");
            // Operands are made anew for each pass, because the pass with one holder may write its
            // result into the left array.
            ValueRef right(c.right());
            Value* left = c.left();
            // This is the single holder of the unheld pass. It also keeps the operand alive, so
            // that it can still be read after the operation.
            ValueRef keepLeft(left);
            // A separate copy taken before the operation; comparing the operand with itself
            // afterwards would prove nothing.
            ValueRef original(left->makeCopy());
            Outcome got = apply(
                left,
                [&](Value* l) -> Value* {
                    switch (c.op) {
                    case '+': return l->add(right.get());
                    case '-': return l->sub(right.get());
                    case '*': return l->mul(right.get());
                    default: return l->div(right.get());
                    }
                },
                held);
            EXPECT_EQ(got.result, c.want);
            // With one holder either outcome is accepted: the operator may reuse the array or make
            // a new one, and only the text of the result counts.
            if (held) {
                // A held left operand never changes.
                EXPECT_FALSE(got.inPlace);
                EXPECT_EQ(text(left), text(original.get()));
            }
        }
    }
    EXPECT_EQ(sink.text, "");
}

// A result beyond 32 bits anywhere in a long array: the elements before it
// (already written in place when the left operand is unheld), the one that
// does not fit and those after all come out exact, nulls kept. Against
// 64-bit sums written here element by element.
TEST(ArrayArithmetic, WideningMidwayKeepsEveryElementExact) {
    ErrorSink sink;
    // The element that overflows is put at both ends of the array and at the three positions
    // around 256, each with the left operand held and unheld.
    for (int wide : {0, 255, 256, 257, 599}) {
        for (bool held : {true, false}) {
            SCOPED_TRACE(std::to_string(wide) + (held ? " held" : " unheld"));
            std::vector<int> values(600);
            // Indexes 3, 10, 17 and so on are null. The other values reach at most 599000, so
            // adding 1000 to them cannot leave 32 bits.
            for (int i = 0; i < 600; ++i) values[i] = i % 7 == 3 ? kNull : 1000 * i;
            // 2147483000 + 1000 is 2147484000, which is 353 above the int limit. At 255 this also
            // replaces a null, since 255 % 7 is 3.
            values[wide] = 2147483000;
            ValueRef right(new IntValue(1000));
            Value* left = ints(values);
            ValueRef keep(left);
            ValueRef variable = held ? ValueRef(left) : ValueRef();
            ValueRef result(left->add(right.get()));
            ASSERT_TRUE(result);
            // Checked before the texts, and fatal: one element that does not fit must make the
            // entire array long, wherever it stands.
            ASSERT_EQ(result->type(), VTArray);
            std::string want = "L:";
            for (int i = 0; i < 600; ++i) {
                if (i > 0) want += " ";
                // The element becomes a long before the addition. Adding as int would overflow at
                // the wide element, and the expected text itself would be wrong.
                want += values[i] == kNull ? "null" : std::to_string(long{values[i]} + 1000);
            }
            EXPECT_EQ(text(result.get()), want);
        }
    }
    EXPECT_EQ(sink.text, "");
}

// A number on the left of - and / with a container of numbers: element by
// element, nulls kept, the container unchanged (2.0 - x gave one element,
// 2.0 / x a type mismatch). Reference values from numpy.
TEST(ArrayArithmetic, NumberOnTheLeftWorksElementByElement) {
    ErrorSink sink;
    struct Case {
        const char* name;
        std::function<Value*()> scalar;
        std::function<Value*()> container;
        char op;
        const char* want;
    };
    const Case cases[] = {
        {"real minus reals", [] { return new RealValue(2.0); },
         [] {
             return reals({1, 2, 4});
         },
         '-', "R:1 0 -2"},
        {"real by reals", [] { return new RealValue(2.0); },
         [] {
             return reals({1, 2, 4});
         },
         '/', "R:2 1 0.5"},
        {"integer minus integers", [] { return new IntValue(10); },
         [] {
             // Each element is taken from the scalar: 10-1 is 9, the null stays, and 10-4 is 6.
             return ints({1, kNull, 4});
         },
         '-', "I:9 null 6"},
        {"integer by integers", [] { return new IntValue(8); },
         [] {
             // Integers divide as integers here too: 8/3 gives 2.
             return ints({1, 2, 3});
         },
         '/', "I:8 4 2"},
        {"real minus integers", [] { return new RealValue(2.5); },
         [] {
             return ints({1, 2});
         },
         '-', "R:1.5 0.5"},
        {"long minus integers", [] { return new BigIntValue(3000000000L); },
         [] {
             return ints({1, 2});
         },
         '-', "L:2999999999 2999999998"},
        {"integer minus integers beyond 32 bits", [] { return new IntValue(-2); },
         [] { return ints({2147483647}); }, '-', "L:-2147483649"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef scalar(c.scalar());
        ValueRef container(c.container());
        // The container has a single holder, so an operation in place would be possible. The text
        // taken here shows that it is not done with the scalar on the left.
        const std::string before = text(container.get());
        ValueRef result(scalarOnLeft(c.op, scalar.get(), container.get(), nullptr));
        EXPECT_EQ(text(result.get()), c.want);
        EXPECT_EQ(text(container.get()), before);
    }
    ValueRef numbers(ints({1}));
    ValueRef word(new StringValue("a"));
    EXPECT_TRUE(isNumberContainer(numbers.get()));
    EXPECT_FALSE(isNumberContainer(word.get()));
    // 8/1 would succeed and 8/0 fails, and then no partial array is returned.
    ValueRef zero(ints({1, 0}));
    ValueRef eight(new IntValue(8));
    EXPECT_EQ(scalarOnLeft('/', eight.get(), zero.get(), nullptr), nullptr);
    // The sink is not cleared between cases, so an error from an earlier one would show up in
    // front of this message.
    EXPECT_EQ(sink.text, "division be zero\n");
}

// The in-place sum of an integer array variable: a sum beyond 32 bits gives
// the long array the variable stores in its place.
TEST(ArrayArithmetic, InPlaceSumWidens) {
    ValueRef fits(ints({1, 2}));
    ValueRef one(new IntValue(1));
    // When all sums fit, the variable's own array is changed and returned, so the result must not
    // be taken for a new object.
    EXPECT_EQ(fits->addAssign(one.get(), nullptr), fits.get());
    EXPECT_EQ(text(fits.get()), "I:2 3");
    ValueRef array(ints({2147483647, kNull, 5}));
    // The first sum is 2147483648, so a different, long array comes back. It is held here so that
    // it gets released.
    ValueRef wider(array->addAssign(one.get(), nullptr));
    EXPECT_NE(wider.get(), array.get());
    EXPECT_EQ(text(wider.get()), "L:2147483648 null 6");
    // The other array already reads 2 3 after the first step, so the sums are 2+1 = 3 and
    // 3+2147483647 = 2147483650.
    ValueRef other(ints({1, 2147483647}));
    ValueRef sums(fits->addAssign(other.get(), nullptr));
    EXPECT_EQ(text(sums.get()), "L:3 2147483650");
}

// The packet body of a typed array: its elements, its mask and its size.
std::string packetOf(Value* v) {
    // The buffer is sized by the value itself first, because the write below gets only a pointer
    // and cannot check the room.
    std::string bytes(size_t(v->get_packet_size()), '\0');
    v->get_as_packet(bytes.data());
    return bytes;
}

// A real array plus an integer is the general addition; its one-loop form
// gives the same new array to the byte, whatever the left operand carries.
TEST(ArrayArithmetic, RealArrayPlusIntegerIsTheGeneralSum) {
    const struct {
        const char* name;
        std::function<RarrayValue*()> left;
    } cases[] = {
        {"plain",
         [] {
             return reals({1.5, -2.25, 1e300});
         }},
        {"empty", [] { return reals({}); }},
        {"sorted",
         [] {
             RarrayValue* r = reals({1, 2, 3});
             // Mark 1 claims ascending order and is true for these elements. Both forms of the
             // addition must leave the same mark on their result.
             r->setSortedMark(1);
             return r;
         }},
        {"a null",
         [] {
             RarrayValue* r = reals({1, 2, 3});
             r->setNull(1);
             return r;
         }},
        {"a mask with its null cleared",
         [] {
             RarrayValue* r = reals({1, 2, 3});
             // Setting a null and clearing it again leaves an array without nulls that has been
             // through the mask code. Its packet could differ from a plain array's where its text
             // does not.
             r->setNull(2);
             r->clearNull(2);
             return r;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (long addend : {1L, -7L, 0L}) {
            SCOPED_TRACE(addend);
            ValueRef right(new IntValue(addend));
            ValueRef left(c.left());
            ValueRef original(left->makeCopy());
            auto* base = static_cast<BaseArrayValue*>(left.get());
            // Naming the base class in the call switches off virtual dispatch, so this runs the
            // general addition; the plain call on the next line reaches the real array's own.
            ValueRef general(base->BaseArrayValue::add(right.get()));
            ValueRef fast(left->add(right.get()));
            ASSERT_TRUE(general && fast);
            // A new array is wanted although the left operand has one holder, also when 0 is added
            // and the numbers do not change.
            EXPECT_NE(fast.get(), left.get());
            EXPECT_EQ(text(fast.get()), text(general.get()));
            // The bytes show what the text hides: digits beyond the sixth and the null mask.
            EXPECT_EQ(packetOf(fast.get()), packetOf(general.get()));
            EXPECT_EQ(fast->flags(), general->flags());
            EXPECT_EQ(static_cast<RarrayValue*>(fast.get())->getSortedMark(),
                      static_cast<RarrayValue*>(general.get())->getSortedMark());
            EXPECT_EQ(packetOf(left.get()), packetOf(original.get()));
        }
    }
}

TEST(ArrayArithmetic, DivisionByZeroTexts) {
    struct Case {
        const char* name;
        std::function<Value*()> left;
        std::function<Value*()> right;
        const char* message;
        const char* leftAfter;  // an unheld left operand after the failure
    };
    // The messages differ in wording and capitals by route: integer arrays, a real array by one
    // number, and a real array by an array each have their own. The comparison is exact.
    const Case cases[] = {
        {"integer array by array",
         [] {
             // 4/2 could be done before 6/0 fails. The left array must still read 4 6 afterwards,
             // so a failure leaves no half-divided operand behind.
             return ints({4, 6});
         },
         [] {
             return ints({2, 0});
         },
         "division be zero\n", "I:4 6"},
        {"integer array by 0", [] { return ints({4}); }, [] { return new IntValue(0); },
         "division be zero\n", "I:4"},
        {"integer array by 0.0", [] { return ints({4}); }, [] { return new RealValue(0.0); },
         "division be zero\n", "I:4"},
        {"real array by 0",
         [] {
             return reals({1, 2});
         },
         [] { return new IntValue(0); }, "division by zero\n", "R:1 2"},
        {"real array by array",
         [] {
             return reals({1, 2});
         },
         [] {
             // A negative zero counts as zero too; dividing by it would otherwise give minus
             // infinity without an error.
             return reals({2, -0.0});
         },
         "Division by zero\n", "R:1 2"},
        {"real array by integer array",
         [] {
             return reals({1, 2});
         },
         [] {
             return ints({0, 1});
         },
         "Division by zero\n", "R:1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so that its text holds only the message of this one division.
        ErrorSink sink;
        ValueRef right(c.right());
        Value* left = c.left();
        ValueRef keep(left);  // the only holder: divided in place
        EXPECT_EQ(left->div(right.get()), nullptr);
        EXPECT_EQ(sink.text, c.message);
        EXPECT_EQ(text(left), c.leftAfter);
    }
}

TEST(ArrayArithmetic, NegationAndAbsolute) {
    ValueRef r(reals({0.0, 1.5}));
    ValueRef negated(r->neg());
    auto* n = static_cast<RarrayValue*>(negated.get());
    // The sign bit has to be asked for, because -0.0 == 0.0 is true and a comparison would not
    // notice a lost sign.
    EXPECT_TRUE(std::signbit(n->item(0)));
    EXPECT_EQ(n->item(1), -1.5);
    n->AbsItem(0);
    EXPECT_FALSE(std::signbit(n->item(0)));
    // The lowest int has no positive counterpart in 32 bits, so negating it makes the whole array
    // long.
    ValueRef i(ints({std::numeric_limits<int>::min(), -3}));
    ValueRef ni(i->neg());
    EXPECT_EQ(text(ni.get()), "L:2147483648 3");

    // A held array is negated into a copy that keeps its null marks.
    ValueRef held(reals({2.0, 0.0, -4.0}));
    static_cast<RarrayValue*>(held.get())->setNull(1);
    static_cast<RarrayValue*>(held.get())->setSortedMark(2);
    // The second holder is what forbids negating in place.
    ValueRef holder = held;
    ValueRef copy(held->neg());
    EXPECT_NE(copy.get(), held.get());
    EXPECT_EQ(text(copy.get()), "R:-2 null 4");
    EXPECT_EQ(text(held.get()), "R:2 null -4");
    // Negation reverses the order: 2 and -4 descend, while -2 and 4 ascend. The copy may not
    // inherit the mark, and the original keeps its own.
    EXPECT_EQ(static_cast<RarrayValue*>(copy.get())->getSortedMark(), 0);
    EXPECT_EQ(static_cast<RarrayValue*>(held.get())->getSortedMark(), 2);
}

TEST(ArrayCompare, SortedAndUnsortedSelectAlike) {
    ErrorSink sink;
    struct Case {
        int op;
        int key;
        const char* want;
    };
    // The double 2 tests both edges of a run of equal elements: >= 2 must take both of them and >
    // 2 neither. Keys 0 and 4 lie outside the values, so the selection is empty or takes
    // everything.
    const Case cases[] = {
        {OpGte, 2, "I:2 2 3"}, {OpGt, 2, "I:3"},   {OpLs, 2, "I:1"},
        {OpEq, 4, "I:"},       {OpEq, 2, "I:2 2"}, {OpLse, 2, "I:1 2 2"},
        {OpLse, 0, "I:"},      {OpGte, 4, "I:"},   {OpGt, 0, "I:1 2 2 3"},
    };
    for (const Case& c : cases) {
        for (int mark : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.key) +
                         (mark ? " sorted" : " unsorted"));
            ValueRef array(ints({1, 2, 2, 3}));
            // The elements really are ascending, so mark 1 is true. Setting it on unordered data
            // would break code that relies on the order.
            static_cast<BaseArrayValue*>(array.get())->setSortedMark(mark);
            ValueRef key(new IntValue(c.key));
            ValueRef selection(
                static_cast<BaseArrayValue*>(array.get())->make_comp_op(key.get(), c.op));
            EXPECT_EQ(text(selection.get()), c.want);
        }
    }
    // Descending order: the same selections.
    ValueRef down(ints({3, 2, 2, 1}));
    // In descending order the larger elements come first, so the matches for > 2 are at the front.
    // The selected elements keep the array's order, hence 2 2 1.
    static_cast<BaseArrayValue*>(down.get())->setSortedMark(2);
    ValueRef two(new IntValue(2));
    ValueRef above(down->gt(two.get()));
    EXPECT_EQ(text(above.get()), "I:3");
    ValueRef below(down->lse(two.get()));
    EXPECT_EQ(text(below.get()), "I:2 2 1");
}

// An unsorted integer or real array against one integer or real: integers
// compare exactly, a real on either side as reals, a null element is never
// selected.
TEST(ArrayCompare, TypedArraysAgainstNumbers) {
    ErrorSink sink;
    struct Case {
        const char* what;
        bool realArray;
        int op;
        double key;
        bool realKey;
        const char* want;
    };
    // A key of 2.5 must not be cut to an integer: with 2, the test >= would also select the
    // element 2.
    const Case cases[] = {
        {"ints > int", false, OpGt, 2, false, "I:3 5"},
        {"ints >= real", false, OpGte, 2.5, true, "I:3 5"},
        {"ints == real", false, OpEq, 3.0, true, "I:3"},
        {"ints < int", false, OpLs, 3, false, "I:2"},
        {"ints <= int", false, OpLse, 2, false, "I:2"},
        {"reals < real", true, OpLs, 2.5, true, "R:0.5 2"},
        {"reals == int", true, OpEq, 2, false, "R:2"},
        {"reals > int", true, OpGt, 0, false, "R:0.5 2 4.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef array;
        if (c.realArray) {
            array = ValueRef(reals({0.5, 2.0, -1.0, 4.5}));
            // The null hides a stored -1.0, which would pass the test < 2.5. The wanted text 0.5 2
            // shows that the mark is respected.
            static_cast<BaseArrayValue*>(array.get())->setNull(2);
        } else {
            array = ValueRef(ints({3, kNull, 2, 5}));
        }
        // The cast on the first branch gives both branches a common type. Converting the key to
        // int loses nothing, since the integer cases use whole numbers.
        ValueRef key(c.realKey ? static_cast<Value*>(new RealValue(c.key))
                               : new IntValue(static_cast<int>(c.key)));
        ValueRef selection(
            static_cast<BaseArrayValue*>(array.get())->make_comp_op(key.get(), c.op));
        EXPECT_EQ(text(selection.get()), c.want);
    }
}

TEST(ArrayCompare, ArraysAndNulls) {
    ErrorSink sink;
    ValueRef a(ints({1, 2}));
    ValueRef b(ints({2, 3}));
    ValueRef c(ints({1, 2, 3}));
    // Two arrays give one logical answer, not a selection: 1<2 and 2<3 both hold, while the
    // reverse fails.
    EXPECT_EQ(a->ls(b.get()), sharedLogical(true));
    EXPECT_EQ(b->ls(a.get()), sharedLogical(false));
    // Arrays of different lengths are unequal, even though the common positions agree.
    EXPECT_EQ(a->eq(c.get()), sharedLogical(false));
    ValueRef withNull(ints({kNull, 1}));
    ValueRef three(new IntValue(3));
    // A null element compares with no number (it once did as its stored 0).
    ValueRef selected(withNull->ls(three.get()));
    EXPECT_EQ(text(selected.get()), "I:1");
    ValueRef empty1(ints({}));
    ValueRef empty2(ints({}));
    EXPECT_EQ(empty1->eq(empty2.get()), sharedLogical(true));
}

TEST(ArrayCompare, MembershipMarksTheArgument) {
    ErrorSink sink;
    for (int sorted : {0, 1}) {
        SCOPED_TRACE(sorted ? "both sorted" : "unsorted");
        ValueRef receiver(ints({2, 5}));
        ValueRef argument(ints({1, 2, 2, 5}));
        static_cast<BaseArrayValue*>(receiver.get())->setSortedMark(sorted);
        static_cast<BaseArrayValue*>(argument.get())->setSortedMark(sorted);
        // The receiver is the set and the argument is filtered: of 1 2 2 5 those found in 2 5 are
        // selected, repeats included. Swapping the two would give 2 5.
        ValueRef marked(receiver->in(argument.get()));
        EXPECT_EQ(text(marked.get()), "I:2 2 5");
    }
    ValueRef array(ints({4, 9}));
    ValueRef nine(new IntValue(9));
    ValueRef seven(new IntValue(7));
    // For a single number the answer is a shared logical and not a selection.
    EXPECT_EQ(array->in(nine.get()), sharedLogical(true));
    EXPECT_EQ(array->in(seven.get()), sharedLogical(false));
}

TEST(ArrayOrder, MinMaxSearchAndGuess) {
    ErrorSink sink;
    ValueRef empty(ints({}));
    // The minimum of an empty array is a null value object, not a null pointer, so its type can be
    // asked.
    ValueRef min(static_cast<BaseArrayValue*>(empty.get())->Min());
    EXPECT_EQ(min->type(), VTNull);
    ValueRef a(ints({3, 7, 7}));
    // The answer counts from 1 and names the first of equal maxima, here the 7 at position 2.
    EXPECT_EQ(static_cast<BaseArrayValue*>(a.get())->maxInd(), 2);
    // A null element is no minimum.
    ValueRef withNull(ints({3, kNull}));
    EXPECT_EQ(static_cast<BaseArrayValue*>(withNull.get())->minInd(), 1);

    struct SearchCase {
        std::vector<int> values;
        int key;
        bool found;
        // The index counts from 0. For a missing key it is where the key would be inserted: 4 goes
        // before the 5, at 2. For a repeated key it is the first occurrence.
        int pos;
    };
    const SearchCase searches[] = {
        {{1, 3, 5}, 4, false, 2},
        {{1, 3, 5}, 3, true, 1},
        {{1, 3, 3, 3, 5}, 3, true, 1},
        {{}, 3, false, 0},
    };
    for (const SearchCase& c : searches) {
        SCOPED_TRACE(c.key);
        ValueRef array(ints(c.values));
        auto* base = static_cast<BaseArrayValue*>(array.get());
        // The search relies on ascending order, which the lists in the table have.
        base->setSortedMark(1);
        ValueRef key(new IntValue(c.key));
        // Starting at -1, an index no case expects, shows whether the search sets the position,
        // also for a missing key and an empty array.
        int pos = -1;
        EXPECT_EQ(base->Search(key.get(), pos, true), c.found);
        EXPECT_EQ(pos, c.pos);
    }
    // The guess is 1 for ascending, 2 for descending and 0 for neither. Equal neighbours fit both
    // orders, and an array with fewer than two elements counts as ascending.
    const std::pair<std::vector<int>, int> guesses[] = {
        {{1, 1, 2}, 1}, {{3, 3, 1}, 2}, {{1, 3, 2}, 0}, {{}, 1}, {{5}, 1}};
    for (const auto& [values, want] : guesses) {
        ValueRef array(ints(values));
        EXPECT_EQ(static_cast<BaseArrayValue*>(array.get())->guessSort(), want);
    }
}

TEST(ArraySort, DirectAndGeneralPathsAgree) {
    ErrorSink sink;
    struct Case {
        const char* name;
        std::vector<int> values;
        int descending;
        const char* want;
        int mark;
    };
    // Nulls sort below all numbers, so they come first in ascending and last in descending order.
    // The two extremes differ by 4000000000, so comparing by an int subtraction would overflow and
    // could swap them.
    const Case cases[] = {
        {"ascending", {3, 1, 2}, 0, "I:1 2 3", 1},
        {"descending", {3, 1, 2}, 1, "I:3 2 1", 2},
        {"null first", {3, kNull, 1}, 0, "I:null 1 3", 1},
        {"null last", {3, kNull, 1}, 1, "I:3 1 null", 2},
        {"extremes", {2000000000, -2000000000}, 0, "I:-2000000000 2000000000", 1},
        {"empty", {}, 0, "I:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef array(ints(c.values));
        auto* base = static_cast<BaseArrayValue*>(array.get());
        // The returned value is the sorted mark the array ends up with; an empty array stays at 0.
        EXPECT_EQ(base->Sort(c.descending, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                  c.mark);
        EXPECT_EQ(text(array.get()), c.want);
        EXPECT_EQ(base->getSortedMark(), c.mark);
    }
    // A companion is permuted like the sorted array.
    ValueRef keys(ints({3, 1, 2}));
    ValueRef companion(ints({30, 10, 20}));
    // The 3 becomes null and so already belongs first: null 1 2 is in order and the companion must
    // not move. Sorting by the hidden 3 would make it 10 20 30.
    static_cast<IarrayValue*>(keys.get())->setNull(0);
    // The list of companions ends with a null pointer, since no count is passed.
    Value* list[] = {companion.get(), nullptr};
    static_cast<BaseArrayValue*>(keys.get())
        ->Sort(0, 0, 0, list, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(text(keys.get()), "I:null 1 2");
    EXPECT_EQ(text(companion.get()), "I:30 10 20");
}

TEST(ArraySort, BlockSortsOfEveryElementKind) {
    std::vector<double> values = {2.5, -1.0, 7.0, 0.0, 2.5};
    // Both bounds are inclusive: 0 to 4 sorts five elements.
    hsort(values.data(), 0, 4, false, false, nullptr);
    EXPECT_EQ(values, (std::vector<double>{-1.0, 0.0, 2.5, 2.5, 7.0}));
    // The first byte compares as a signed character: a byte above 0x7f
    // sorts before the letters.
    VunString texts[] = {VunString("b"), VunString("\xe9t"), VunString("a"), VunString()};
    hsort(texts, 0, 3, false, false, nullptr);
    EXPECT_STREQ(texts[0].cs(), "\xe9t");
    EXPECT_TRUE(texts[1].isNull() || texts[1].length() == 0);
    EXPECT_STREQ(texts[2].cs(), "a");
    // A long sorted run does not deepen the native recursion (ASan would
    // report the stack otherwise).
    std::vector<int> run(200000);
    // Even indexes rise from 0 and odd indexes fall from 199999, so each number from 0 to 199999
    // occurs exactly once and neighbours are mostly far apart.
    for (int i = 0; i < 200000; ++i) run[i] = i % 2 == 0 ? i : 200000 - i;
    hsort(run.data(), 0, 199999, false, false, nullptr);
    // An assertion that stops at the first wrong pair; otherwise a broken sort could print a
    // failure for nearly every element.
    for (int i = 1; i < 200000; ++i) ASSERT_LE(run[i - 1], run[i]);
}

TEST(ArrayUnique, InPlaceAndFirstOccurrences) {
    ErrorSink sink;
    ValueRef sorted(ints({1, 1, 2, 2, 2, 3}));
    static_cast<BaseArrayValue*>(sorted.get())->Unique(0, 0, nullptr, nullptr);
    EXPECT_EQ(text(sorted.get()), "I:1 2 3");
    // This form removes equal neighbours only. The two 1s are separated by the 2, so both stay;
    // the array has to be sorted first to lose all repeats.
    ValueRef unsorted(ints({1, 2, 1}));
    static_cast<BaseArrayValue*>(unsorted.get())->Unique(0, 0, nullptr, nullptr);
    EXPECT_EQ(text(unsorted.get()), "I:1 2 1");
    ValueRef repeated(ints({3, 1, 3, 2, 1}));
    // The other overload leaves the order alone and needs no sorting: it answers the first
    // occurrence of each value, so 3 1 3 2 1 gives 3 1 2.
    ValueRef first(static_cast<BaseArrayValue*>(repeated.get())->Unique(nullptr));
    EXPECT_EQ(text(first.get()), "I:3 1 2");
}

TEST(ArrayIndex, ReadsByEveryIndexKind) {
    ErrorSink sink;
    struct Case {
        const char* name;
        std::function<Value*()> index;
        const char* want;
        const char* message;
    };
    auto list = [](std::vector<int> v, bool excluding) {
        // The list is captured by value because the returned function runs later, when the
        // parameter no longer exists.
        return [v, excluding] {
            IarrayValue* a = ints(v);
            a->setExcluding(excluding);
            return static_cast<Value*>(a);
        };
    };
    // Positions count from 1 and both ends of a range belong to it. In five elements -2 is
    // position 3 and -1 is position 4, so -1 does not mean the last one. Bits are read from the
    // left: 10100 selects positions 1 and 3. Repeated positions are read repeatedly but excluded
    // once.
    const Case cases[] = {
        {"range", [] { return new RangeValue(2, 4); }, "I:20 null 40", ""},
        // -k stands for the length minus k.
        {"range from the end", [] { return new RangeValue(-2, -1); }, "I:null 40", ""},
        {"range to the last", [] { return new RangeValue(4, kLastPosition); }, "I:40 50", ""},
        {"range beyond", [] { return new RangeValue(7, 8); }, "none", "index out of range [1:5]\n"},
        {"positions", list({5, 1, 5}, false), "I:50 10 50", ""},
        {"position outside", list({7}, false), "none", "index 7 of of range [1:5]\n"},
        {"excluding", list({2, 4}, true), "I:10 null 50", ""},
        {"excluding eleven", list({2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2}, true), "I:10 null 50", ""},
        {"logical bits", [] { return new LogicalValue(0b10100, 5); }, "I:10 null", ""},
        {"mask", [] { return new LarrayValue(VunString("10001"), 1); }, "I:10 50", ""},
        {"mask too long", [] { return new LarrayValue(VunString("000001"), 1); }, "none",
         "index of of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.text.clear();
        ValueRef array(ints({10, 20, kNull, 40, 50}));
        ValueRef index(c.index());
        // The read passes a reference to the caller, so it is adopted; holding it in the usual way
        // would add a second one and leak the value.
        ValueRef read = ValueRef::adopt(array->At(index.get(), nullptr));
        EXPECT_EQ(text(read.get()), c.want);
        EXPECT_EQ(sink.text, c.message);
    }
}

TEST(ArrayIndex, AssignsAndDeletes) {
    ErrorSink sink;
    ValueRef array(ints({10, 20, 30, 40, 50}));
    // The range covers one element and three are stored, so the array grows from five to seven and
    // the tail moves up.
    ValueRef range(new RangeValue(2, 2));
    ValueRef three(ints({7, 8, 9}));
    EXPECT_TRUE(array->setIndValue(range.get(), three.get(), nullptr));
    EXPECT_EQ(text(array.get()), "I:10 7 8 9 30 40 50");

    ValueRef five(ints({10, 20, 30, 40, 50}));
    // A repeated position deletes only once. Positions refer to the array before the deletion: 2
    // and 4 are the original 20 and 40.
    ValueRef positions(ints({2, 2, 4}));
    EXPECT_TRUE(five->deleteIndValue(positions.get()));
    EXPECT_EQ(text(five.get()), "I:10 30 50");

    ValueRef masked(ints({1, 2, 3}));
    // A mask may be shorter than the array; the elements beyond its end are kept.
    ValueRef mask(new LarrayValue(VunString("11"), 1));
    EXPECT_TRUE(masked->deleteIndValue(mask.get()));
    EXPECT_EQ(text(masked.get()), "I:3");

    ValueRef target(ints({1, 2, 3}));
    // Values follow the order of the positions: 30 goes to position 3 and 10 to position 1.
    ValueRef where(ints({3, 1}));
    ValueRef values(ints({30, 10}));
    EXPECT_TRUE(target->setIndValue(where.get(), values.get(), nullptr));
    EXPECT_EQ(text(target.get()), "I:10 2 30");
    // Position 4 is one past the end. A list of positions does not extend the array; the store is
    // refused with a message.
    ValueRef outside(ints({4}));
    ValueRef one(new IntValue(1));
    EXPECT_FALSE(target->setIndValue(outside.get(), one.get(), nullptr));
    EXPECT_EQ(sink.text, "index of of range\n");
}

TEST(ArrayConstruct, RealsWithoutAnIntegerBecomeNull) {
    // 2.5 rounds to 3. NaN, infinity and 3e10 have no int and become null, while -2147483648.0 is
    // exactly the lowest int and is kept.
    const double values[] = {2.5, std::nan(""), INFINITY, 3e10, -2147483648.0};
    Array<double> source(values, 5);
    ValueRef array(new IarrayValue(source, nullptr));
    EXPECT_EQ(text(array.get()), "I:3 null null null -2147483648");
}

TEST(ArrayText, PicturesStayInsideTheText) {
    ErrorSink sink;
    struct Case {
        const char* name;
        std::vector<double> values;
        const char* want;
    };
    // The lowest value takes the first symbol and the highest the last, with 5 between 0 and 10 on
    // the second. Equal values have no spread to divide by and take the first symbol, as do the
    // infinite and NaN cases.
    const Case cases[] = {
        {"spread", {0, 5, 10}, ".:#"},
        {"all equal", {4, 4}, ".."},
        {"infinity and NaN", {1, INFINITY, std::nan(""), -INFINITY}, "...."},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef picture(textPictureValue(c.values.data(), static_cast<int>(c.values.size()),
                                          VunString(".:*#")));
        ASSERT_NE(picture.get(), nullptr);
        EXPECT_EQ(picture->asString(nullptr, nullptr), VunString(c.want));
    }
    // The span from lowest to highest int is 4294967295, which an int cannot hold; a wrapped span
    // would give symbols outside the text.
    const int extremes[] = {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()};
    ValueRef wide(textPictureValue(extremes, 3, VunString(".:*#")));
    EXPECT_EQ(wide->asString(nullptr, nullptr), VunString(".:#"));
    EXPECT_EQ(textPictureValue(extremes, 3, VunString("")), nullptr);
    EXPECT_EQ(sink.text, "empty s_translateString\n");
}

TEST(ArrayText, FormatsSplitIntoTheirParts) {
    const ArrayFormat f = parse_array_format("[(%d,)]");
    EXPECT_EQ(f.prefix, VunString("["));
    EXPECT_EQ(f.spec, VunString("%d"));
    EXPECT_EQ(f.sep, VunString(","));
    EXPECT_EQ(f.suffix, VunString("]"));
    // The two dots after the closing parenthesis set a flag and are not part of the suffix, which
    // is only the closing bracket.
    const ArrayFormat lead = parse_array_format("<(x%5.2f; )..>");
    EXPECT_EQ(lead.lead, VunString("x"));
    EXPECT_EQ(lead.spec, VunString("%5.2f"));
    EXPECT_TRUE(lead.dots);
    EXPECT_EQ(lead.suffix, VunString(">"));
    // Without a parenthesised element part the whole text is the prefix.
    EXPECT_EQ(parse_array_format("plain").prefix, VunString("plain"));
}

TEST(ArrayText, WritesThroughTheArrayFormat) {
    ErrorSink errors;
    struct Case {
        const char* name;
        std::function<Value*()> array;
        const char* format;
        int style;
        const char* want;
    };
    const Case cases[] = {
        {"bracketed",
         [] {
             return ints({1, 2, 3});
         },
         "[(%d,)]", 2, "[1,2,3]"},
        {"style 1",
         [] {
             return ints({1, kNull, 3});
         },
         nullptr, 1, "{1,null,3}"},
        {"style 1 reals", [] { return reals({0.5}); }, nullptr, 1, "{0.500000}"},
        {"text style",
         [] {
             // In this style each element is followed by a newline, the last one included.
             return ints({1, 2});
         },
         nullptr, 2, "1\n2\n"},
        {"empty", [] { return ints({}); }, nullptr, 1, "{}"},
        // The class name comes from the shell's class table, absent here.
        {"wrong format", [] { return ints({4}); }, "(%s)", 2,
         " Warning> wrong format '%s' for '', reset to the default\n4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This sink also turns the warnings on, which is why the warning about the wrong format
        // appears in front of the element. It is made after the error sink, so the two put the
        // hooks back in reverse order.
        OutputSink sink;
        ValueRef array(c.array());
        static_cast<void>(array->write(hookedStream(), "A", c.format, nullptr, false,
                                       static_cast<RWStyle>(c.style)));
        EXPECT_EQ(sink.out, c.want);
    }
}

// A match of two string arrays holds when every pair matches: a text the
// pattern does not occur in answers an empty matched text, which is no
// match, and so is a pair the match cannot compare.
TEST(ArrayCompare, MatchOfTwoArraysNeedsEveryPairToMatch) {
    ErrorSink sink;
    struct Case {
        std::vector<const char*> texts, patterns;
        bool numberPattern;
        const char* want;
    };
    // Arrays of different lengths do not match, even if the common pair does. Two empty arrays do,
    // as no pair is left to fail.
    const Case cases[] = {
        {{"ab"}, {"x"}, false, "no"},
        {{"ab"}, {"a"}, false, "yes"},
        {{"ab", "cd"}, {"a", "d"}, false, "yes"},
        {{"ab", "cd"}, {"a", "x"}, false, "no"},
        {{"ab", "cd"}, {"x", "d"}, false, "no"},
        {{"ab"}, {"a", "b"}, false, "no"},
        {{"ab"}, {}, true, "no"},
        {{}, {}, false, "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texts.empty() ? "(none)" : c.texts[0]) + " ~ " +
                     (c.patterns.empty() ? "(none)" : c.patterns[0]));
        ValueRef texts(new SarrayValue(c.texts.data(), static_cast<int>(c.texts.size())));
        // With the flag set, the pattern list of the case is ignored and an integer array takes
        // its place, giving a pair that cannot be matched.
        ValueRef patterns(c.numberPattern ? static_cast<Value*>(ints({1}))
                                          : new SarrayValue(c.patterns.data(),
                                                            static_cast<int>(c.patterns.size())));
        ValueRef answer(texts->match(patterns.get()));
        EXPECT_EQ(text(answer.get()), c.want);
    }
}

// A selection made by comparing an array indexes as its mask: the read
// gives the selected elements and the store writes each of them, also
// through a selection made from another array of the same length.
TEST(ArrayIndex, SelectionIndexStandsForItsMask) {
    ErrorSink sink;
    ValueRef a(ints({1, 2, 3}));
    ValueRef one(new IntValue(1));
    ValueRef seven(new IntValue(7));
    ValueRef above(a->gt(one.get()));
    // Fatal, because the rest is meant to test a selection as the index; a result of another type
    // would take a different route.
    ASSERT_EQ(above->type(), VTSelection);
    ValueRef read = ValueRef::adopt(a->At(above.get(), nullptr));
    EXPECT_EQ(text(read.get()), "I:2 3");
    // A single value is written to each selected position, here 2 and 3.
    EXPECT_TRUE(a->setIndValue(above.get(), seven.get(), nullptr));
    EXPECT_EQ(text(a.get()), "I:1 7 7");

    ValueRef other(ints({10, 20, 30}));
    // With several values the first goes to the first selected position and so on: 30 to position
    // 2 and 40 to position 3. The mask comes from the other array, so only the equal length
    // matters.
    ValueRef pair(ints({30, 40}));
    EXPECT_TRUE(other->setIndValue(above.get(), pair.get(), nullptr));
    EXPECT_EQ(text(other.get()), "I:10 30 40");
    // A longer array's mask has more bits than this one has elements.
    ValueRef shorter(ints({5, 6}));
    // The mask has three bits for two elements. The whole store is refused, so the 6 stays even
    // though its own bit is set and within range.
    EXPECT_FALSE(shorter->setIndValue(above.get(), seven.get(), nullptr));
    EXPECT_EQ(text(shorter.get()), "I:5 6");
}

}  // namespace
