// The property value: reads and writes through a field position on the
// instance on top of the this-stack, the index-property check, short text.
#include "values/propertyvalue.h"

#include <gtest/gtest.h>

#include "shell/interpreter.h"
#include "tests/values/scalar_fixture.h"

using namespace scalartest;

namespace {

// Stands for a class instance: two fields, read by 1-based position.
class FakeInstance : public Value {
public:
    FakeInstance() : Value(VTInteger, kOrdinaryFlags) {
        for (auto& f : fields_) f = nullptr;
        set_at(1, new IntValue(10));
        set_at(2, new IntValue(20));
    }
    ~FakeInstance() override {
        for (auto* f : fields_)
            if (f) f->release();
    }
    Value* at(int k, Interpreter*) override {
        Value* f = fields_[k - 1];
        if (f) f->addRef();
        return f;
    }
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
    void push(Value* instance) {
        instance->addRef();
        interp_.thisStack->push(instance);
    }
    Interpreter interp_{nullptr, nullptr, nullptr, nullptr};
};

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

TEST_F(Properties, IndexingNeedsAnIndexProperty) {
    ValueRef two = I(2);
    ValueRef prop(new PropertyValue(two.get(), two.get(), false));
    EXPECT_EQ(prop->At(I(1).get(), &interp_), nullptr);
    EXPECT_FALSE(prop->setIndValue(I(1).get(), I(1).get(), &interp_));
    EXPECT_EQ(errors(), "property is not declared as index property\n"
                        "property is not declared as index property\n");
}

TEST_F(Properties, ShortTextAndCopies) {
    ValueRef two = I(2);
    ValueRef none(new PropertyValue(nullptr, nullptr, true));
    ValueRef both(new PropertyValue(two.get(), two.get(), true));
    EXPECT_EQ(std::string(none->asShortString(nullptr).cs()), "");
    EXPECT_EQ(std::string(both->asShortString(nullptr).cs()), "read:  write:");
    ValueRef copy(both->makeCopy());
    EXPECT_TRUE(static_cast<PropertyValue*>(copy.get())->indexed());
    EXPECT_EQ(two->refCount(), 5);
    static_cast<PropertyValue*>(copy.get())->setOnRead(nullptr, true);
    EXPECT_EQ(two->refCount(), 5);
    static_cast<PropertyValue*>(copy.get())->setOnRead(nullptr, false);
    EXPECT_EQ(two->refCount(), 4);
    EXPECT_EQ(none->get_packet_size(), 0);
}

}  // namespace
