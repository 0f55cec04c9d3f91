// The property value: reads and writes through a field position on the
// instance on top of the this-stack, the index-property check, short text.
#include "values/propertyvalue.h"

#include <gtest/gtest.h>

#include <vector>

#include "arrays/iarrayvalues.h"
#include "shell/interpreter.h"
#include "tests/values/scalar_fixture.h"
#include "values/pointervalue.h"
#include "values/userclassvalues.h"
#include "values/vunobjectvalue.h"

namespace propertyvalue_test {

using namespace scalartest;

namespace {

// Stands for a class instance: two fields, read by 1-based position.
class FakeInstance : public Value {
public:
    FakeInstance() : Value(VTInteger, kOrdinaryFlags) {
        // The slots start out indeterminate and must be null first, because set_at releases
        // whatever non-null pointer it finds in them.
        for (auto& f : fields_) f = nullptr;
        set_at(1, new IntValue(10));
        set_at(2, new IntValue(20));
    }
    ~FakeInstance() override {
        for (auto* f : fields_)
            if (f) f->release();
    }
    // Position k selects fields_[k - 1] without a range check, so k has to be 1 or 2. A found
    // field gets an extra reference that the caller must release; an empty slot answers null.
    Value* at(int k, Interpreter*) override {
        Value* f = fields_[k - 1];
        if (f) f->addRef();
        return f;
    }
    // The new value is counted before the old one is released: storing the value a slot already
    // holds could otherwise drop its last reference and leave a dangling pointer.
    bool set_at(int k, Value* v) override {
        v->addRef();
        if (fields_[k - 1]) fields_[k - 1]->release();
        fields_[k - 1] = v;
        return true;
    }

private:
    Value* fields_[2];
};

class Properties : public ScalarTest {
protected:
    // The stack entry carries its own reference. After operations that leave the entry in place,
    // the test pops and releases it by hand.
    void push(Value* instance) {
        instance->addRef();
        interp_.thisStack->push(instance);
    }
    Interpreter interp_{nullptr, nullptr, nullptr, nullptr};
};

// Handler 2 names the second field, so the read gives 20 and the write replaces it with 7. A read
// leaves the instance on the this-stack (count 1) while a write takes it off (count 0), so it is
// pushed again before the second read.
TEST_F(Properties, FieldPositionReadsAndWritesTheField) {
    ValueRef self(new FakeInstance);
    ValueRef two = I(2);
    ValueRef prop(new PropertyValue(two.get(), two.get(), false));
    push(self.get());
    EXPECT_EQ(describe(prop->getValue(&interp_)), "i:20");
    EXPECT_EQ(interp_.thisStack->count, 1);
    EXPECT_TRUE(prop->setValue(I(7).get(), &interp_));
    EXPECT_EQ(interp_.thisStack->count, 0);
    push(self.get());
    EXPECT_EQ(describe(prop->getValue(&interp_)), "i:7");
    interp_.thisStack->pop()->release();
}

// The first two calls run with an empty this-stack and fail, the read too although it has a
// handler. The last one has an instance but no write handler: it fails as well, yet the entry is
// still taken off the stack.
TEST_F(Properties, WithoutInstanceOrHandlerAnswersNothing) {
    ValueRef two = I(2);
    ValueRef readOnly(new PropertyValue(two.get(), nullptr, false));
    EXPECT_EQ(readOnly->getValue(&interp_), nullptr);
    EXPECT_FALSE(readOnly->setValue(I(1).get(), &interp_));
    ValueRef self(new FakeInstance);
    push(self.get());
    EXPECT_FALSE(readOnly->setValue(I(1).get(), &interp_));
    EXPECT_EQ(interp_.thisStack->count, 0);
}

// The third constructor argument, false here, marks the property as not indexed. Both calls are
// refused and each adds one line to the collected errors.
TEST_F(Properties, IndexingNeedsAnIndexProperty) {
    ValueRef two = I(2);
    ValueRef prop(new PropertyValue(two.get(), two.get(), false));
    EXPECT_EQ(prop->At(I(1).get(), &interp_), nullptr);
    EXPECT_FALSE(prop->setIndValue(I(1).get(), I(1).get(), &interp_));
    EXPECT_EQ(errors(),
              "property is not declared as index property\n"
              "property is not declared as index property\n");
}

TEST_F(Properties, ShortTextAndCopies) {
    ValueRef two = I(2);
    ValueRef none(new PropertyValue(nullptr, nullptr, true));
    ValueRef both(new PropertyValue(two.get(), two.get(), true));
    EXPECT_EQ(std::string(none->asShortString(nullptr).cs()), "");
    // Integer handlers contribute no name, so only the two labels remain.
    EXPECT_EQ(std::string(both->asShortString(nullptr).cs()), "read:  write:");
    ValueRef copy(both->makeCopy());
    EXPECT_TRUE(static_cast<PropertyValue*>(copy.get())->indexed());
    // One reference from the test's own ValueRef, two from the handlers of both and two from the
    // handlers of copy make 5.
    EXPECT_EQ(two->refCount(), 5);
    // With true as second argument the call leaves the count alone; with false it drops the
    // reference of the copy's old read handler, going from 5 to 4.
    static_cast<PropertyValue*>(copy.get())->setOnRead(nullptr, true);
    EXPECT_EQ(two->refCount(), 5);
    static_cast<PropertyValue*>(copy.get())->setOnRead(nullptr, false);
    EXPECT_EQ(two->refCount(), 4);
    EXPECT_EQ(none->get_packet_size(), 0);
}

// A method of the class: answers `answer` (one reference for the caller)
// and records the arguments of each call.
class Method : public VunObjectValue {
public:
    // The answer is stored without taking a reference, so the test has to keep it alive for as
    // long as the method can run.
    Method(const char* name, Value* answer) : VunObjectValue(name, VTFunction), answer(answer) {}
    // Logs the argument count and keeps the first argument as an uncounted pointer, which is good
    // for comparing addresses while its owner lives. A null answer is passed on as it is.
    Value* run(int n, Value** arguments, Interpreter*) override {
        calls.push_back(n);
        if (n > 0) lastArgument = arguments[0];
        if (answer != nullptr) answer->addRef();
        return answer;
    }
    Value* answer;
    Value* lastArgument = nullptr;
    std::vector<int> calls;
};

TEST_F(Properties, MethodHandlers) {
    ValueRef result = S("read");
    // Raw pointers are enough here: the property holds references to both methods, so they stay
    // valid as long as prop does.
    auto* getter = new Method("getX", result.get());
    auto* setter = new Method("setX", result.get());
    ValueRef prop(new PropertyValue(getter, setter, true));
    ValueRef self(new FakeInstance);
    const int held = result->refCount();

    push(self.get());
    Value* read = prop->getValue(&interp_);
    EXPECT_EQ(read, result.get());
    read->release();  // the method's result came with one reference
    EXPECT_EQ(getter->calls, std::vector<int>{0});
    EXPECT_EQ(interp_.thisStack->count, 1);  // a read leaves the entry
    // asString gets no interpreter through its arguments and finds the this-stack through this
    // global. It is reset at the end because interp_ dies with the fixture.
    Current_Interpreter = &interp_;
    EXPECT_EQ(std::string(prop->asString(nullptr, nullptr).cs()), "read");
    EXPECT_EQ(result->refCount(), held);  // LSan and the count: no reference kept
    interp_.thisStack->pop()->release();

    push(self.get());
    EXPECT_TRUE(prop->setValue(I(4).get(), &interp_));
    EXPECT_EQ(setter->calls, std::vector<int>{1});
    EXPECT_EQ(result->refCount(), held);  // the setter's result is released
    EXPECT_EQ(interp_.thisStack->count, 0);

    push(self.get());
    ValueRef two = I(2);
    // An indexed read hands the index to the getter as its argument and, unlike getValue, takes
    // the instance off the stack. adopt takes over the returned reference without adding another.
    ValueRef element = ValueRef::adopt(prop->At(two.get(), &interp_));
    EXPECT_EQ(element.get(), result.get());
    EXPECT_EQ(result->refCount(), held + 1);  // exactly the caller's reference
    EXPECT_EQ(getter->lastArgument, two.get());
    EXPECT_EQ(interp_.thisStack->count, 0);

    push(self.get());
    // The setter now runs with two arguments, the index and the value, so its log grows from 1 to
    // 1, 2.
    EXPECT_TRUE(prop->setIndValue(two.get(), I(5).get(), &interp_));
    EXPECT_EQ(setter->calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(interp_.thisStack->count, 0);
    EXPECT_EQ(std::string(prop->asShortString(nullptr).cs()), "read:getX  write:setX");
    Current_Interpreter = nullptr;
}

TEST_F(Properties, ReadForAnInstanceHandsOverOneReferenceAndLeavesTheStack) {
    ValueRef self(new FakeInstance);
    ValueRef other(new FakeInstance);
    push(other.get());  // an entry below, which the read leaves alone
    ValueRef two = I(2);
    ValueRef byField(new PropertyValue(two.get(), nullptr, false));
    // readFor is given the instance directly, so the test pushes nothing for it, and the entry of
    // other must still be on top afterwards.
    ValueRef field =
        ValueRef::adopt(static_cast<PropertyValue*>(byField.get())->readFor(self.get(), &interp_));
    EXPECT_EQ(describe(field.get()), "i:20");
    ValueRef stored = ValueRef::adopt(self->at(2, &interp_));
    EXPECT_EQ(field.get(), stored.get());
    EXPECT_EQ(stored->refCount(), 3);  // the instance's, `field`'s and `stored`'s
    EXPECT_EQ(interp_.thisStack->count, 1);
    EXPECT_EQ(interp_.thisStack->top(), other.get());

    ValueRef result = S("read");
    auto* getter = new Method("getX", result.get());
    ValueRef byMethod(new PropertyValue(getter, nullptr, false));
    const int held = result->refCount();
    ValueRef read =
        ValueRef::adopt(static_cast<PropertyValue*>(byMethod.get())->readFor(self.get(), &interp_));
    EXPECT_EQ(read.get(), result.get());
    EXPECT_EQ(result->refCount(), held + 1);  // exactly the caller's reference
    EXPECT_EQ(getter->calls, std::vector<int>{0});
    EXPECT_EQ(interp_.thisStack->count, 1);

    ValueRef none(new PropertyValue(nullptr, nullptr, false));
    EXPECT_EQ(static_cast<PropertyValue*>(none.get())->readFor(self.get(), &interp_), nullptr);
    EXPECT_EQ(interp_.thisStack->count, 1);
    interp_.thisStack->pop()->release();
}

TEST_F(Properties, TextWithoutAValueIsNull) {
    // The getter runs but answers null, which asString turns into the word null. The short text
    // has no write part, as there is no write handler.
    ValueRef none(new PropertyValue(new Method("getX", nullptr), nullptr, false));
    ValueRef self(new FakeInstance);
    Current_Interpreter = &interp_;
    push(self.get());
    EXPECT_EQ(std::string(none->asString(nullptr, nullptr).cs()), "null");
    EXPECT_EQ(std::string(none->asShortString(nullptr).cs()), "read:getX");
    interp_.thisStack->pop()->release();
    Current_Interpreter = nullptr;
}

TEST_F(Properties, IndexedFieldPosition) {
    const int three[] = {1, 2, 3};
    ValueRef self(new FakeInstance);
    // The temporary holder lets go of the array at the end of the statement; the reference taken
    // by set_at keeps it alive in field 2.
    self->set_at(2, ValueRef(new IarrayValue(three, 3)).get());
    ValueRef prop(new PropertyValue(I(2).get(), I(2).get(), true));
    push(self.get());
    // Index 3 selects an element inside the array in field 2, turning 1, 2, 3 into 1, 2, 9. The
    // write and the read both consume the instance, hence the two pushes.
    EXPECT_TRUE(prop->setIndValue(I(3).get(), I(9).get(), &interp_));
    push(self.get());
    EXPECT_EQ(describe(ValueRef::adopt(prop->At(I(3).get(), &interp_)).get()), "i:9");
    EXPECT_EQ(interp_.thisStack->count, 0);
    ValueRef indexes[] = {I(1), I(2)};
    Value* raw[] = {indexes[0].get(), indexes[1].get()};
    // The list forms answer null and false here, with two indexes and a this-stack that is empty
    // by now.
    EXPECT_EQ(prop->At(2, raw, &interp_), nullptr);
    EXPECT_FALSE(prop->setIndValue(2, raw, I(1).get(), &interp_));
}

TEST_F(Properties, ResolvingReadsThroughTheHandler) {
    ValueRef target = I(10);
    ValueRef self(new FakeInstance);
    // Field 1 holds a pointer value; resolving the property reads that field and then follows the
    // pointer to target.
    self->set_at(1, ValueRef(new PointerValue(target.get())).get());
    ValueRef prop(new PropertyValue(I(1).get(), nullptr, false));
    push(self.get());
    push(self.get());  // getValue leaves one entry, resolving takes it
    EXPECT_EQ(prop->resolve_pointer(&interp_), target.get());
    EXPECT_EQ(interp_.thisStack->count, 1);
    interp_.thisStack->pop()->release();
    EXPECT_EQ(prop->resolve_pointer(&interp_), nullptr);  // no instance
}

TEST_F(Properties, HandlerNames) {
    std::vector<ClassValue*> table(900, nullptr);
    auto* cls = new UserClassValue("point", nullptr, table.data(), 850);
    ValueRef keepClass(cls);
    // The order of these calls sets the positions: x becomes 1 and y becomes 2, so the integer
    // handler 2 is named y. A method handler gives its own name instead.
    ASSERT_TRUE(cls->addField(new IntValue(0), "x", 0, false));
    ASSERT_TRUE(cls->addField(new IntValue(0), "y", 0, false));
    ValueRef prop(new PropertyValue(I(2).get(), new Method("setY", nullptr), false));
    auto* p = static_cast<PropertyValue*>(prop.get());
    EXPECT_EQ(std::string(p->onReadName(cls).cs()), "y");
    EXPECT_EQ(std::string(p->onWriteName(cls).cs()), "setY");
    ValueRef none(new PropertyValue(nullptr, nullptr, false));
    EXPECT_EQ(std::string(static_cast<PropertyValue*>(none.get())->onReadName(cls).cs()), "");
    EXPECT_EQ(p->onRead()->type(), VTInteger);
    // Only a class that was entered in the table has this extra reference to give back; keepClass
    // releases the other one.
    if (table[850] == cls) cls->release();  // the table's reference
}

}  // namespace

}  // namespace propertyvalue_test
