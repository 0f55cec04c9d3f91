// The constructors and methods of the sparse vector classes called directly,
// and Distance of two real sparse vectors.
#include "builtins/sparsebuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "base/hooks.h"
#include "base/ubinstream.h"
#include "builtins/handlercall.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/wordvalues.h"

namespace sparsebuiltins_test {

namespace {

using Handler = BuiltinHandler;
using handlercall::call;
using handlercall::ints;
using handlercall::text;
Value* reals(std::initializer_list<double> values) {
    return new RarrayValue(std::data(values), int(values.size()));
}

class SparseBuiltinsTest : public testing::Test {
protected:
    // A derived fixture that overrides SetUp has to call this one, as SparseMethodsTest does.
    void SetUp() override { InitLogicalValues(); }
};

TEST_F(SparseBuiltinsTest, ConstructorForms) {
    struct Row {
        const char* what;
        Handler handler;
        std::vector<Value*> arguments;
        const char* expected;  // null: refused
    };
    // The length 16 is passed explicitly because the data contains zero bytes, at which a C string
    // would end.
    auto* blob =
        new StringValue(VunString("\x02\x00\x00\x00\x03\x00\x00\x00\x0a\x00"
                                  "\x07\x00\x00\x00\xfe\xff",
                                  16));
    // The subtype is what makes the constructor read bytes instead of text; the "blob as text" row
    // leaves it unset and is refused.
    blob->setSubtype(kSubtypeBlob);
    // The expected text reads ( <default> [dimension] index:value ), with indices from 1 and inf
    // for no limit. After a dense array a single number is the default, and only elements unlike
    // it are stored: {5, 1} with default 5 keeps just 2:1. That is also why "converted", with
    // default 1, lists its zeros. After an index array a second array holds the values; the
    // indices must ascend, start at 1 or above and stay within the dimension.
    Row rows[] = {
        {"none", fSparseIVector, {}, "( <0> [inf] )"},
        {"capacity", fSparseRVector, {new IntValue(5)}, "( <0> [inf] )"},
        {"capacity 0", fSparseIVector, {new IntValue(0)}, nullptr},
        {"bits", fSparseIVector, {new LarrayValue(VunString("0110"), 1)}, "( <0> [4] 2:1 3:1 )"},
        {"wide bits", fSparseRVector, {new LarrayValue(3, 1, 2)}, "( <0> [inf] )"},
        {"text", fSparseIVector, {new StringValue("( <2> [3] 1:5 )")}, "( <2> [3] 1:5 )"},
        {"bad text", fSparseRVector, {new StringValue("( <0> [1] 2:5 )")}, nullptr},
        {"blob", fSparseRVector, {blob}, "( <0> [inf] 3:10 7:-2 )"},
        {"blob as text", fSparseIVector, {new StringValue("\x02")}, nullptr},
        {"dense", fSparseIVector, {ints({0, 5, 0, 7}), new IntValue(0)}, "( <0> [4] 2:5 4:7 )"},
        {"dense, default 5", fSparseIVector, {ints({5, 1}), new IntValue(5)}, "( <5> [2] 2:1 )"},
        {"pairs", fSparseIVector, {ints({1, 2}), ints({3, 4})}, "( <0> [inf] 1:3 2:4 )"},
        {"pairs, dimension",
         fSparseRVector,
         {ints({1, 3}), reals({2.5, 4.0}), new IntValue(5), new RealValue(0.5)},
         "( <0.5> [5] 1:2.5 3:4 )"},
        {"descending", fSparseIVector, {ints({2, 1}), ints({5, 6})}, nullptr},
        {"index 0", fSparseRVector, {ints({0}), reals({1.0})}, nullptr},
        {"beyond the dimension",
         fSparseIVector,
         {ints({1, 5}), ints({1, 1}), new IntValue(4), new IntValue(0)},
         nullptr},
        {"dimension below the count",
         fSparseIVector,
         {ints({1, 2}), ints({1, 1}), new IntValue(1), new IntValue(0)},
         nullptr},
        {"dimension 0",
         fSparseRVector,
         {ints({}), reals({}), new IntValue(0), new RealValue(0.0)},
         nullptr},
        {"unequal sizes", fSparseIVector, {ints({1, 2}), ints({1})}, nullptr},
        {"converted",
         fSparseRVector,
         {new SparseIVectorValue(SparseIVector(4, std::data({0, 5, 0, 7}), 1))},
         "( <1> [4] 1:0 2:5 3:0 4:7 )"},
        {"integer vector for the integer class",
         fSparseIVector,
         {new SparseIVectorValue()},
         nullptr},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Takes hold of the row's arguments before the handler runs, so they are released at the
        // end of this pass even when an assertion leaves the test. Each row can therefore be used
        // only once.
        std::vector<ValueRef> held(row.arguments.begin(), row.arguments.end());
        ValueRef made(row.handler(int(row.arguments.size()), row.arguments.data(), nullptr));
        if (row.expected == nullptr) {
            EXPECT_EQ(made.get(), nullptr);
        } else {
            ASSERT_NE(made.get(), nullptr);
            EXPECT_STREQ(text(made).cs(), row.expected);
        }
    }
}

// Runs the method handlers on one object through the hooks.
class SparseMethodsTest : public SparseBuiltinsTest {
protected:
    void SetUp() override {
        SparseBuiltinsTest::SetUp();
        // The hook asks object() on each call, so a test can switch to another vector halfway by
        // assigning to it.
        vunHooks().methodObject = [](void*) -> void* { return object(); };
    }
    // The pointer is static and would outlive the test, while the vector it names is released with
    // the test's own ValueRef.
    void TearDown() override { object() = nullptr; }

    // Holds a plain pointer that owns nothing; the test must keep the vector alive in a ValueRef
    // while handlers run on it. It is static so that the hook can reach it without capturing the
    // fixture.
    static Value*& object() {
        static Value* held = nullptr;
        return held;
    }

    // As a member it is constructed before SetUp changes the hooks and destroyed after TearDown.
    HooksGuard guard_;
};

TEST_F(SparseMethodsTest, MeasuresOfTwoVectors) {
    ValueRef a(new SparseIVectorValue());
    object() = a.get();
    // A vector without block gets one for AddElement; untypedEmpty without
    // an interpreter is null, so the effect is what is checked.
    call(fSparseIVectorAddElement, {new IntValue(1), new IntValue(3)});
    call(fSparseIVectorAddElement, {new IntValue(2), new IntValue(4)});
    EXPECT_STREQ(text(a).cs(), "( <0> [inf] 1:3 2:4 )");
    ValueRef c(new SparseIVectorValue());
    static_cast<SparseIVectorValue*>(c.get())->vector().addElement(2, 1);
    static_cast<SparseIVectorValue*>(c.get())->vector().addElement(3, 1);
    struct Row {
        Handler handler;
        double expected;
    } rows[] = {{fSparseIVectorIP, 4}, {fSparseIVectorDist1, 7}, {fSparseIVectorSqrDist2, 19}};
    // The object has 3 and 4 at indices 1 and 2, the argument 1 and 1 at 2 and 3. The product is 4
    // * 1 = 4, the absolute differences are 3 + 3 + 1 = 7, and their squares 9 + 9 + 1 = 19.
    for (const Row& row : rows) {
        ValueRef result = call(row.handler, {c.get()});
        ASSERT_NE(result.get(), nullptr);
        EXPECT_EQ(static_cast<IntValue*>(result.get())->value(), row.expected);
    }
    ValueRef tanimoto = call(fSparseIVectorTanimotoDist, {c.get()});
    ASSERT_NE(tanimoto.get(), nullptr);
    // Only the indices count here, not the values: one shared out of three occupied gives 1 - 1/3.
    EXPECT_NEAR(static_cast<RealValue*>(tanimoto.get())->value(), 2.0 / 3.0, 1e-12);
    ValueRef norm = call(fSparseIVectorNorm1, {});
    EXPECT_EQ(static_cast<IntValue*>(norm.get())->value(), 7);
    // A limited vector against an unlimited one, and a real vector: refused.
    ValueRef limited(new SparseIVectorValue(SparseIVector(2, std::data({1, 1}), 0)));
    ValueRef real(new SparseRVectorValue());
    EXPECT_EQ(call(fSparseIVectorIP, {limited.get()}).get(), nullptr);
    EXPECT_EQ(call(fSparseIVectorDist1, {real.get()}).get(), nullptr);
    EXPECT_EQ(call(fSparseIVectorSqrDist2, {}).get(), nullptr);
    // The real class answers reals.
    ValueRef r(new SparseRVectorValue(
        convertSparseVectorType(static_cast<SparseIVectorValue*>(a.get())->vector())));
    // From here the handlers work on the real copy of a, whose squares are 9 + 16 = 25.
    object() = r.get();
    ValueRef squares = call(fSparseRVectorSqrNorm2, {});
    EXPECT_EQ(static_cast<RealValue*>(squares.get())->value(), 25.0);
    EXPECT_EQ(call(fSparseIVectorNorm1, {}).get(), nullptr);  // not the object's class
}

TEST_F(SparseMethodsTest, DefaultsAndAppending) {
    ValueRef v(new SparseRVectorValue());
    object() = v.get();
    ValueRef zero = call(fSparseRVectorGetZero, {});
    EXPECT_EQ(static_cast<RealValue*>(zero.get())->value(), 0.0);
    call(fSparseRVectorSetZero, {new RealValue(1.5)});
    zero = call(fSparseRVectorGetZero, {});
    EXPECT_EQ(static_cast<RealValue*>(zero.get())->value(), 1.5);
    // The norm of an unlimited vector whose default is not 0 is refused.
    EXPECT_EQ(call(fSparseRVectorNorm1, {}).get(), nullptr);
    EXPECT_EQ(call(fSparseRVectorSqrNorm2, {}).get(), nullptr);
    // Appending to the unlimited vector fixes its dimension at 2. The 1.5 equals the default and
    // is not stored, leaving only 2:2. With a dimension the norm can be taken, and it counts the
    // default too: 1.5 + 2 = 3.5.
    call(fSparseRVectorAppendArray, {reals({1.5, 2.0})});
    EXPECT_STREQ(text(v).cs(), "( <1.5> [2] 2:2 )");
    ValueRef norm = call(fSparseRVectorNorm1, {});
    ASSERT_NE(norm.get(), nullptr);
    EXPECT_EQ(static_cast<RealValue*>(norm.get())->value(), 3.5);
    // Beyond the dimension, not above the last index: nothing appended.
    call(fSparseRVectorAddElement, {new IntValue(3), new RealValue(1.0)});
    call(fSparseRVectorAddElement, {new IntValue(1), new RealValue(1.0)});
    EXPECT_STREQ(text(v).cs(), "( <1.5> [2] 2:2 )");
    // An integer array is not the real class's dense array.
    call(fSparseRVectorAppendArray, {ints({1})});
    EXPECT_STREQ(text(v).cs(), "( <1.5> [2] 2:2 )");
    // A logical array of two bits per element gives a vector without block;
    // AppendArray first makes an empty unlimited one.
    ValueRef wide(new LarrayValue(3, 1, 2));
    ValueRef bare = call(fSparseIVector, {wide.get()});
    ASSERT_NE(bare.get(), nullptr);
    // Text alone would not show this: a real vector made from the same kind of array prints as an
    // empty unlimited one in ConstructorForms.
    EXPECT_TRUE(static_cast<SparseIVectorValue*>(bare.get())->vector().isNull());
    object() = bare.get();
    // The 0 equals the default, so only 2:4 is stored, and the dimension becomes the array's
    // length.
    call(fSparseIVectorAppendArray, {ints({0, 4})});
    EXPECT_STREQ(text(bare).cs(), "( <0> [2] 2:4 )");
}

TEST_F(SparseBuiltinsTest, DistanceOfRealVectors) {
    ValueRef x(new SparseRVectorValue());
    static_cast<SparseRVectorValue*>(x.get())->vector().addElement(1, 3.0);
    static_cast<SparseRVectorValue*>(x.get())->vector().addElement(2, 4.0);
    ValueRef empty(new SparseRVectorValue(SparseRVector(1)));
    ValueRef limited(new SparseRVectorValue(SparseRVector(1, 2, 0.0)));
    struct Row {
        int word;
        // Against the empty vector the distances reduce to the sizes of x itself: 3 + 4 = 7, and
        // sqrt(9 + 16) = 5.
        double expected;  // NaN: refused
    } rows[] = {{491, 7.0}, {492, 5.0}, {495, 1.0}, {443, NAN}, {412, NAN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        ValueRef d = call(fDistance_srv, {x.get(), empty.get(), new RWordValue("", row.word)});
        if (std::isnan(row.expected)) {
            EXPECT_EQ(d.get(), nullptr);
        } else {
            ASSERT_NE(d.get(), nullptr);
            EXPECT_EQ(static_cast<RealValue*>(d.get())->value(), row.expected);
        }
    }
    // Without a word the result is the same 5 that word 492 gives.
    ValueRef l2 = call(fDistance_srv, {x.get(), empty.get()});
    ASSERT_NE(l2.get(), nullptr);
    EXPECT_EQ(static_cast<RealValue*>(l2.get())->value(), 5.0);
    // Vectors with and without a dimension cannot be compared, nor, below, a real vector with an
    // integer one; both come back as null.
    EXPECT_EQ(call(fDistance_srv, {x.get(), limited.get()}).get(), nullptr);
    ValueRef integer(new SparseIVectorValue());
    EXPECT_EQ(call(fDistance_srv, {x.get(), integer.get()}).get(), nullptr);
}

}  // namespace

}  // namespace sparsebuiltins_test
