// The built-ins of dates: the constructor, the date texts of "string" and
// the change function of the date options.
#include "builtins/datebuiltins.h"

#include <gtest/gtest.h>

#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/value_test_support.h"
#include "values/wordvalues.h"

namespace {

// The format texts the change function handed to the shell.
std::string& parsedFormats() {
    // A function-local static, because the hook set in SetUp is a lambda without captures and can
    // only write to something with static lifetime. The text outlives each fixture, so whoever
    // reads it must clear it first.
    static std::string formats;
    return formats;
}

class DateBuiltins : public testing::Test {
protected:
    // The logical values must exist before a handler runs, because the option test compares its
    // answer with sharedLogical by pointer. Each format is recorded with a ";" after it, so two
    // calls in a row, or one with an empty text, would still show.
    void SetUp() override {
        InitLogicalValues();
        parsedFormats().clear();
        vunHooks().setShellDateFormat = [](void*, const char* format) {
            parsedFormats() += std::string(format) + ";";
        };
    }

    // Runs `handler` on the values (each held for the call); the answer
    // held.
    static ValueRef call(Value* (*handler)(int, Value**, Interpreter*),
                         std::initializer_list<Value*> values) {
        // These references release the values that the tests create with new inside the argument
        // list. They go only after the returned ValueRef has been built, so an answer that is
        // itself one of the arguments survives.
        std::vector<ValueRef> held;
        std::vector<Value*> arguments;
        for (Value* v : values) {
            held.emplace_back(v);
            arguments.push_back(v);
        }
        // No interpreter is passed, so only handlers and argument kinds that can do without one
        // may be run through here.
        return ValueRef(handler(static_cast<int>(arguments.size()), arguments.data(), nullptr));
    }
    static std::string text(const ValueRef& v) {
        return v ? std::string(v->asString(nullptr, nullptr).cs()) : "none";
    }

    MessageSink sink_;  // restores the hooks last
};

TEST_F(DateBuiltins, OptionChangesOfTheFormatMustBeStrings) {
    // The rows hold functions that make the values, not the values themselves, since each row runs
    // once per handler and call() gives up its hold on the arguments afterwards.
    struct Row {
        Value* (*name)();
        Value* (*value)();
        bool allowed;
        const char* message;
        const char* parsed;
    } rows[] = {
        {[]() -> Value* { return new StringValue("format"); },
         []() -> Value* { return new StringValue("%DD.%MM.%Y"); }, true, "", "%DD.%MM.%Y;"},
        {[]() -> Value* { return new StringValue("format"); },
         []() -> Value* { return new IntValue(5); }, false,
         "date.format should be of type string\n", ""},
        {[]() -> Value* { return new StringValue("part"); },
         []() -> Value* { return new IntValue(5); }, true, "", ""},
        {[]() -> Value* { return new IntValue(1); }, []() -> Value* { return new IntValue(5); },
         true, "", ""},
    };
    for (auto handler : {fDateClassItemChange, fDateOptionsItemChange}) {
        for (const Row& row : rows) {
            ValueRef name(row.name());
            SCOPED_TRACE(text(name));
            sink_.errors.clear();
            parsedFormats().clear();
            ValueRef options(new CollectionValue(0, nullptr));
            // The name is held by the local reference as well as by call(), while the new value is
            // held by call() alone.
            ValueRef answer = call(handler, {options.get(), row.value(), name.get()});
            EXPECT_EQ(answer.get(), sharedLogical(row.allowed));
            EXPECT_EQ(sink_.errors, row.message);
            EXPECT_EQ(parsedFormats(), row.parsed);
        }
    }
}

TEST_F(DateBuiltins, DateTextsByFormatAndByWord) {
    // The fields run day, month, year, hour, minute, second: 5 March 2001, 13:07:09, as the
    // "standard" row spells out.
    const Tdatetime date{5, 3, 2001, 13, 7, 9};
    struct Row {
        Value* (*format)();
        const char* expected;
    } rows[] = {
        {[]() -> Value* { return new StringValue("%W, %mm %D"); }, "Monday, March 5"},
        {[]() -> Value* { return new StringValue(""); }, ""},
        {[]() -> Value* { return new RWordValue("standard", 490); }, "2001-03-05 13:07:09"},
        {[]() -> Value* { return new RWordValue("url", 455); }, "2001-03-05"},
    };
    for (const Row& row : rows) {
        ValueRef answer = call(fString_ds, {new DateValue(date), row.format()});
        SCOPED_TRACE(row.expected);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type(), VTString);
        EXPECT_EQ(text(answer), row.expected);
    }
    // An integer is neither a format text nor a format word, so the answer is null.
    EXPECT_FALSE(call(fString_ds, {new DateValue(date), new IntValue(1)}));
}

TEST_F(DateBuiltins, TheConstructor) {
    ValueRef now = call(fDate, {});
    ASSERT_TRUE(now);
    EXPECT_EQ(now->type(), VTDate);
    // The clock decides the value, so only a lower bound on the year can be tested.
    EXPECT_GE(static_cast<DateValue*>(now.get())->date().year, 2024);

    ValueRef copy = call(fDate, {new DateValue(Tdatetime{5, 3, 2001, 0, 0, 0})});
    // With hour, minute and second all zero, the default text shows the date alone.
    EXPECT_EQ(text(copy), "03/05/2001");

    // An array gives an array of dates, element by element.
    auto* texts = new SarrayValue(0, nullptr);
    ValueRef hold(texts);
    texts->Insert(ValueRef(new StringValue("x")).get(), "", -1, false);
    ValueRef dates = call(fDate, {texts});
    ASSERT_TRUE(dates);
    ASSERT_EQ(dates->type(), VTArray);
    EXPECT_EQ(static_cast<ArrayValue*>(dates.get())->getElementType(), VTDate);
    // The text "x" is no date, yet it still takes up one element of the result; only the count and
    // the element type are checked, not the element.
    EXPECT_EQ(dates->size(0, -1), 1);

    EXPECT_FALSE(call(fDate, {new IntValue(1), new IntValue(2)}));
}

}  // namespace
