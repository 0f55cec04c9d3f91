// convert against asValue, the root typed conversions and the conversion
// registries.
#include "values/valueconversions.h"

#include <gtest/gtest.h>

#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "value_test_support.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/valuemakers.h"

namespace {

// Answers the type that a typed null carries, or -1 for a null pointer and for a value of another
// type. The type is tested before the cast because static_cast checks nothing itself.
VType carried(Value* v) {
    return v != nullptr && v->type() == VTNull ? static_cast<NULLValue*>(v)->carriedType()
                                               : static_cast<VType>(-1);
}

// Converting to the value's own type makes no copy: the answer is the same object with one more
// reference, which the caller must give back.
TEST(Convert, SameTypeIsTheValueItselfWithAReference) {
    ValueRef i(makeIntValue(4));
    Value* c = i->convert(VTInteger, nullptr);
    EXPECT_EQ(c, i.get());
    // One count belongs to i and the other is the one convert added for its caller.
    EXPECT_EQ(i->refCount(), 2);
    // ValueRef i gives back just its own reference, so the one from convert has to go by hand or
    // the integer would leak.
    c->release();
}

TEST(Convert, ConvertAndAsValueDifferOnTheirTargets) {
    ValueRef i(makeIntValue(4));
    struct Row {
        int target;
        int convertCarries;  // -1: not a null value
        int asValueCarries;  // -1: not a null value; -2: no value at all
    } rows[] = {
        {'T', 0, 'T'},  // convert does not know tables, asValue does
        {'M', 0, 'M'}, {'f', 0, -2}, {800, 0, -2}, {'c', 'c', 'c'}, {'d', 'd', 'd'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        ValueRef c(i->convert(static_cast<VType>(row.target), nullptr));
        ASSERT_TRUE(c);
        EXPECT_EQ(carried(c.get()), row.convertCarries);
        ValueRef a(i->asValue(static_cast<VType>(row.target), nullptr));
        // The -2 rows are targets for which asValue answers no value at all, while convert answers
        // a null carrying 0 for the same target.
        if (row.asValueCarries == -2) {
            EXPECT_FALSE(a);
        } else {
            EXPECT_EQ(carried(a.get()), row.asValueCarries);
        }
    }
}

TEST(Convert, UntypedValuesAndTargetsGiveNothing) {
    // A value built from flags alone has no type, so convert has no kind to start from. The second
    // check turns this round, with a typed value and an unknown target.
    ValueRef untyped(new Value(kOrdinaryFlags));
    ValueRef i(makeIntValue(4));
    EXPECT_EQ(untyped->convert(VTInteger, nullptr), nullptr);
    EXPECT_EQ(i->convert(VTUnknown, nullptr), nullptr);
}

TEST(Convert, LongTargetAsksForTheBigInteger) {
    // A 32-bit integer's asBigIntValue is a 32-bit copy; a probe has none.
    ValueRef i(makeIntValue(-4));
    ValueRef c(i->convert(VTLong, nullptr));
    ASSERT_TRUE(c);
    EXPECT_NE(c.get(), i.get());
    EXPECT_EQ(c->type(), VTInteger);
    EXPECT_EQ(c->subtype(), 0);
    ValueRef p(new ProbeValue());
    ValueRef n(p->convert(VTLong, nullptr));
    // The failed conversion carries VTInteger although VTLong was asked for, because the null
    // comes from asBigIntValue, whose root form names the integer type.
    EXPECT_EQ(carried(n.get()), VTInteger);
}

int registeredCalls = 0;
// Ignores the target and answers the source's type code as an integer. The count shows whether the
// registry reached this function.
Value* countingConversion(Value* source, VType, Interpreter*) {
    ++registeredCalls;
    return makeIntValue(source->type());
}

// The registration outlives the test, so the check that asValue finds nothing has to come before
// it. The string shows that an entry serves one source type.
TEST(Convert, AsValueToLongNeedsARegisteredConversion) {
    ValueRef i(makeIntValue(4));
    ValueRef s(makeStringValue("4"));
    EXPECT_EQ(i->asValue(VTLong, nullptr), nullptr);
    RegisterConvertFunction(VTInteger, VTLong, countingConversion);
    ValueRef r(i->asValue(VTLong, nullptr));
    ASSERT_TRUE(r);
    EXPECT_EQ(registeredCalls, 1);
    EXPECT_EQ(s->asValue(VTLong, nullptr), nullptr) << "registered for integers only";
    EXPECT_EQ(registeredCalls, 1);
}

// gtest runs the tests of a suite in the order of their definition by default, so the constructor
// registry is looked at here before the next test adds to it.
TEST(Convert, RegistriesStartAbsentAndInitRegistersNothing) {
    EXPECT_TRUE(DefaultConstructors.isNull());
    // The size is compared with itself and not with zero, since an earlier test may have left its
    // own entry in the table.
    int before = ConvertTable.size();
    InitConvertTable();
    EXPECT_EQ(ConvertTable.size(), before);
    // The source type fills the upper 16 bits and the target the lower 16: 105 * 65536 + 101 =
    // 6881381. Swapping the two types would give another key.
    EXPECT_EQ(convertKey(VTInteger, VTLong), 105u * 65536u + 101u);
}

Value* makeEmptyInt(Interpreter*) { return makeIntValue(0); }

TEST(Convert, DefaultConstructorsRegisterByType) {
    RegisterDefaultConstructor(VTInteger, makeEmptyInt);
    EXPECT_EQ(DefaultConstructors.value(VTInteger, nullptr), makeEmptyInt);
    EXPECT_EQ(DefaultConstructors.value(VTReal, nullptr), nullptr);
}

TEST(Convert, RootTypedConversions) {
    struct Row {
        const char* name;
        Value* (Value::*conversion)(Interpreter*);
        int code;
        bool shares;  // answers itself rather than a copy
    } rows[] = {
        {"asIntValue", &Value::asIntValue, 'i', false},
        {"asBigIntValue", &Value::asBigIntValue, 'i', false},
        {"asRealValue", &Value::asRealValue, 'r', false},
        {"asDateValue", &Value::asDateValue, 'd', false},
        {"asIarrayValue", &Value::asIarrayValue, 'I', false},
        {"asRarrayValue", &Value::asRarrayValue, 'R', false},
        {"asSarrayValue", &Value::asSarrayValue, 'S', false},
        {"asLarrayValue", &Value::asLarrayValue, 'L', false},
        {"asCollectionValue", &Value::asCollectionValue, 'c', true},
        {"asMatrixValue", &Value::asMatrixValue, 'M', true},
        {"asTableValue", &Value::asTableValue, 'T', true},
        {"asFolderValue", &Value::asFolderValue, 'F', true},
    };
    // Both counters are set back so that live() at the end speaks for the probes of this test
    // alone.
    ProbeValue::made = ProbeValue::destroyed = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A probe of no matching kind makes the root conversion fail, which gives a null carrying
        // the row's code.
        ValueRef other(new ProbeValue());
        ValueRef failed((other.get()->*row.conversion)(nullptr));
        EXPECT_EQ(carried(failed.get()), row.code);
        EXPECT_EQ(failed->flags(), kOrdinaryFlags);

        ValueRef own(new ProbeValue(static_cast<VType>(row.code)));
        // Call the root's own form, not an override of the value class.
        Value* r = (own.get()->*row.conversion)(nullptr);
        ValueRef hold(r);
        if (row.shares) {
            EXPECT_EQ(r, own.get());
            // The probe has one count from own, one from the conversion and one from hold.
            // Releasing one here leaves two for the two ValueRefs, so the probe is destroyed when
            // they go.
            r->release();  // the reference the conversion added
        } else {
            EXPECT_NE(r, own.get());
            EXPECT_EQ(r->type(), static_cast<VType>(row.code));
        }
    }
    EXPECT_EQ(ProbeValue::live(), 0);
}

// Positions count from 1: in 01101 the second, third and fifth marks are set, giving 2, 3 and 5. A
// mask with nothing set and an empty mask both give an empty array, not a null pointer.
TEST(Convert, L2IListsTheSetPositions) {
    struct Row {
        const char* mask;
        std::vector<int> positions;
    } rows[] = {
        {"01101", {2, 3, 5}},
        {"00000", {}},
        {"1", {1}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        ValueRef mask(new LarrayValue(VunString(row.mask), 1));
        ValueRef list(L2I(static_cast<LarrayValue*>(mask.get())));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->type(), VTIarray);
        EXPECT_EQ(list->refCount(), 1) << "made with count 0";
        auto* ints = static_cast<IarrayValue*>(list.get());
        std::vector<int> got;
        // The array's own index starts at 0, although the positions it holds start at 1.
        for (int i = 0; i < ints->size(0, -1); ++i) got.push_back(ints->item(i));
        EXPECT_EQ(got, row.positions);
    }
}

}  // namespace
