// Argument templates: expansion of alternatives, parsing, the choice of an
// overload in argument order and in any order, and the help lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/values/callable_fixture.h"
#include "values/rwords.h"
#include "values/wordvalues.h"

namespace {

// Handlers that record which one ran and what it received.
struct Seen {
    int which = 0;
    std::vector<Value*> arguments;
};
Seen seen;

template <int Which>
Value* recordingHandler(int n, Value** arguments, Interpreter*) {
    seen.which = Which;
    seen.arguments.assign(arguments, arguments + n);
    return new IntValue(Which);
}

class Templates : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        seen = Seen{};
        fn = new BuildFunctionValue("Foo", nullptr);
        fn->addRef();
    }
    void TearDown() override {
        fn->release();
        CallableWorld::TearDown();
    }

    bool add(const char* text, BuiltinHandler h = recordingHandler<1>, bool intRealMix = true) {
        return fn->addTemplate(h, text, classes, globals, false, intRealMix);
    }

    // Calls `fn` with the arguments (each held by the array, as the
    // interpreter does) and answers the handler that ran (0: none).
    int call(std::vector<Value*> args) {
        Value* array[kMaxCallArgs] = {};
        int n = static_cast<int>(args.size());
        for (int k = 0; k < n; ++k) {
            args[k]->addRef();
            array[k] = args[k];
        }
        StackCounts before = counts();
        Value* result = fn->run(n, array, interp);
        EXPECT_EQ(counts(), before);
        if (result != nullptr) result->release();
        for (int k = 0; k < kMaxCallArgs && array[k] != nullptr; ++k) array[k]->release();
        return result != nullptr ? seen.which : 0;
    }

    BuildFunctionValue* fn = nullptr;
};

TEST(TemplateExpansion, FirstGroupTurnsFastest) {
    VunString out[kMaxTemplateExpansions];
    int count = 0;
    ASSERT_TRUE(splitTemplate("{a|b} {c|d} x", out, count));
    const char* expected[] = {"a c x", "b c x", "a d x", "b d x"};
    ASSERT_EQ(count, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::string(out[k].cs()), expected[k]);
}

TEST(TemplateExpansion, LimitsAndBadTexts) {
    struct Row {
        const char* text;
        bool ok;
        int count;
    } rows[] = {
        {"i_ r_", true, 1},
        {"{a|} x", true, 2},
        {"{ x", false, 0},
        {"{a|b|c|d|e|f|g|h|i|j|k}", false, 0},  // 11 alternatives
        {"{a|b|c} {d|e|f} {g|h}", false, 0},    // 18 expansions
        {"{a|b|c|d|e} {f|g}", true, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VunString out[kMaxTemplateExpansions];
        int count = 0;
        EXPECT_EQ(splitTemplate(row.text, out, count), row.ok);
        if (row.ok) {
            EXPECT_EQ(count, row.count);
        }
    }
}

TEST(TemplateExpansion, NoGroupsStopsAtOnce) {
    int counters[1] = {0};
    int sizes[1] = {0};
    EXPECT_FALSE(get_next_alt(counters, sizes, 0));
}

TEST(TemplateExpansion, DispositionsRunThroughAllPermutations) {
    int order[3] = {1, 2, 3};
    std::vector<std::string> seenOrders;
    do {
        seenOrders.push_back(std::to_string(order[0]) + std::to_string(order[1]) +
                             std::to_string(order[2]));
    } while (next_disposition(order, 3, 3));
    EXPECT_EQ(seenOrders, (std::vector<std::string>{"123", "132", "213", "231", "312", "321"}));
}

TEST_F(Templates, DefaultAppendedForMissingOptional) {
    ASSERT_TRUE(add("i_n [i_value=0]"));
    ASSERT_EQ(call({new IntValue(7)}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 0);
}

// A default the search filled in is told from the same number written in
// the call (quit tells a bare "quit" from "quit '', 0" so).
TEST_F(Templates, FilledDefaultIsKnownAsTheDefault) {
    ASSERT_TRUE(add("s_message [i_code=0]"));
    ValueRef message(new StringValue("m"));
    ValueRef written(new IntValue(0));
    ASSERT_EQ(call({message.get()}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_TRUE(fn->isDefaultArgument(seen.arguments[1]));
    EXPECT_FALSE(fn->isDefaultArgument(message.get()));
    ASSERT_EQ(call({message.get(), written.get()}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_EQ(seen.arguments[1], written.get());
    EXPECT_FALSE(fn->isDefaultArgument(written.get()));
}

TEST_F(Templates, OmittedPositionTakesTheDefault) {
    ASSERT_TRUE(add("i_n [i_value=5]"));
    ASSERT_EQ(call({new IntValue(7), interp->noValue}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    ASSERT_EQ(seen.arguments[1]->type(), VTInteger);
    EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 5);
}

// A caller such as an array's for-each passes exactly its n arguments,
// borrowed: the defaults that complete the list go to the built-in's own
// copy, never past the caller's array, and no reference changes hands.
TEST_F(Templates, CompletionLeavesAnExactCallerArrayAlone) {
    for (bool reorder : {false, true}) {
        SCOPED_TRACE(reorder ? "any order" : "in order");
        fn->reorder = reorder;
        ASSERT_TRUE(add("s_text [s_more=''] [i_code=4]"));
        ValueRef text(new StringValue("bye"));
        const int held = text->refCount();
        struct {
            Value* arguments[1];
            Value* after;
        } frame = {{text.get()}, nullptr};
        seen = Seen{};
        ValueRef result = ValueRef::adopt(fn->run(1, frame.arguments, interp));
        ASSERT_TRUE(result);
        ASSERT_EQ(seen.arguments.size(), 3u);
        EXPECT_EQ(seen.arguments[0], text.get());
        EXPECT_EQ(static_cast<IntValue*>(seen.arguments[2])->value(), 4);
        EXPECT_EQ(frame.arguments[0], text.get());
        EXPECT_EQ(frame.after, nullptr);
        EXPECT_EQ(text->refCount(), held);
        fn->release();
        fn = new BuildFunctionValue("Foo", nullptr);
        fn->addRef();
    }
}

TEST_F(Templates, OmittedPositionDoesNotFitTypedOptionalInOrder) {
    ASSERT_TRUE(add("i_n [s_name]"));
    EXPECT_EQ(call({new IntValue(7), interp->noValue}), 0);
    EXPECT_EQ(sink.errors, "can not find suitable function template\n");
}

TEST_F(Templates, AlternativesGiveRecordsTriedInTextOrder) {
    ASSERT_TRUE(add("{R_|I_} r_percent"));
    ASSERT_EQ(fn->overloads().count, 2);
    EXPECT_EQ(static_cast<ClassValue*>(fn->overloads().record(1)->types[0])->typeCode, 'R');
    EXPECT_EQ(static_cast<ClassValue*>(fn->overloads().record(0)->types[0])->typeCode, 'I');
    EXPECT_EQ(std::string(fn->overloads().record(0)->text.cs()), "{R_|I_} r_percent");
    EXPECT_TRUE(fn->overloads().record(1)->text.isNull());
}

TEST_F(Templates, LaterTextTriedFirst) {
    ASSERT_TRUE(add("i_", recordingHandler<1>));
    ASSERT_TRUE(add("i_", recordingHandler<2>));
    EXPECT_EQ(call({new IntValue(1)}), 2);
}

TEST_F(Templates, WithoutIntRealMixARealFallsToTheRealOverload) {
    ASSERT_TRUE(add("r_ r_divider", recordingHandler<1>, false));
    ASSERT_TRUE(add("i_ i_divider", recordingHandler<2>, false));
    EXPECT_EQ(call({new RealValue(1.5), new RealValue(2.0)}), 1);
    EXPECT_EQ(call({new IntValue(3), new IntValue(2)}), 2);
}

TEST_F(Templates, KeywordParameterFitsOnlyItsWord) {
    fn->addLocalRword("regexp", -1);
    fn->addLocalRword("plain", -1);
    ASSERT_TRUE(add("s_ _substring w_=regexp"));
    RWordValue* regexp = rwords().getRWord("regexp");
    RWordValue* plain = rwords().getRWord("plain");
    ASSERT_NE(regexp, nullptr);
    // The calls below hold and release the registered words; the registry's
    // own reference keeps them alive.
    EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), regexp}), 1);
    EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), plain}), 0);
    EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), new StringValue("regexp")}), 0);
}

TEST_F(Templates, FailingTextsAddNothing) {
    struct Row {
        const char* text;
        const char* message;
    } rows[] = {
        {"{R_|I_ x", "assertion failed: wrong template format in '{R_|I_ x'\n"},
        {"i_ nounderscore", "assertion failed: wrong template format in 'i_ nounderscore'\n"},
        {"{i_|r_} bad", "assertion failed: wrong template format in 'i_ bad'\n"},
        // The first expansion holds its default when the second fails.
        {"{i_x=5|i_x=5 bad}", "assertion failed: wrong template format in 'i_x=5 bad'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        sink.errors.clear();
        EXPECT_FALSE(add(row.text));
        EXPECT_EQ(fn->overloads().count, 0);
        EXPECT_EQ(sink.errors, row.message);
    }
}

TEST_F(Templates, TooManyParametersRefused) {
    std::string text;
    for (int k = 0; k < 31; ++k) text += "i_ ";
    EXPECT_FALSE(add(text.c_str()));
    EXPECT_EQ(fn->overloads().count, 0);
}

// Each record keeps the parameters of its own expansion, from none up to
// the most a template may have, and a call with that many arguments fits.
TEST_F(Templates, RecordsKeepTheirOwnParameters) {
    // The expansions enter the list last first (the search runs from the
    // end, so the first expansion is tried first).
    ASSERT_TRUE(add("{s_a [r_b=1.5]|}", recordingHandler<3>));
    std::string most;
    for (int k = 0; k < FuncTemplate::kMaxParams; ++k) most += "i_p" + std::to_string(k) + " ";
    ASSERT_TRUE(add(most.c_str(), recordingHandler<2>));
    ASSERT_EQ(fn->overloads().count, 3);
    EXPECT_EQ(fn->overloads().record(0)->nParams, 0);
    const FuncTemplate* two = fn->overloads().record(1);
    ASSERT_EQ(two->nParams, 2);
    EXPECT_EQ(std::string(two->names[0].cs()), "a");
    EXPECT_EQ(std::string(two->names[1].cs()), "b");
    EXPECT_EQ(two->types[0], classes['s']);
    EXPECT_EQ(two->flags[0], 0);
    EXPECT_EQ(two->flags[1], FuncTemplate::kOptional | FuncTemplate::kHasDefault |
                                 FuncTemplate::kOwnsDefault | FuncTemplate::kHeld);
    const FuncTemplate* all = fn->overloads().record(2);
    ASSERT_EQ(all->nParams, FuncTemplate::kMaxParams);
    for (int k = 0; k < all->nParams; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::string(all->names[k].cs()), "p" + std::to_string(k));
        EXPECT_EQ(all->types[k], classes['i']);
        EXPECT_EQ(all->flags[k], 0);
    }
    std::vector<Value*> thirty;
    for (int k = 0; k < FuncTemplate::kMaxParams; ++k) thirty.push_back(new IntValue(k));
    EXPECT_EQ(call(thirty), 2);
    EXPECT_EQ(seen.arguments.size(), static_cast<size_t>(FuncTemplate::kMaxParams));
    EXPECT_EQ(call({}), 3);
}

// A record made with less room than a text needs widens and keeps what it
// has; a copy has room for just the parameters in use.
TEST(TemplateRecord, WidensAndCopiesItsParameters) {
    FuncTemplate record(1);
    EXPECT_EQ(record.room(), 1);
    Value* marker = reinterpret_cast<Value*>(&record);
    record.types[0] = marker;
    record.names[0] = "first";
    record.flags[0] = FuncTemplate::kOptional;
    record.nParams = 1;
    record.widen(3);
    EXPECT_EQ(record.room(), 3);
    EXPECT_EQ(record.types[0], marker);
    EXPECT_EQ(std::string(record.names[0].cs()), "first");
    EXPECT_EQ(record.flags[0], FuncTemplate::kOptional);
    EXPECT_EQ(record.types[2], nullptr);
    EXPECT_TRUE(record.names[2].isNull());
    record.names[2] = "third";
    record.widen(2);
    EXPECT_EQ(record.room(), 3);
    const FuncTemplate copy(record);
    EXPECT_EQ(copy.room(), 1);
    EXPECT_EQ(copy.nParams, 1);
    EXPECT_EQ(copy.types[0], marker);
    EXPECT_EQ(std::string(copy.names[0].cs()), "first");
    EXPECT_EQ(FuncTemplate().room(), 0);
}

TEST_F(Templates, UnknownShortNameWarnsButAdds) {
    EXPECT_TRUE(add("zzz_v"));
    EXPECT_EQ(fn->overloads().count, 1);
    EXPECT_NE(sink.out.find("wrong type specification in 'zzz_v'"), std::string::npos);
    EXPECT_NE(sink.out.find("refers to an undefined class in 'zzz_v'"), std::string::npos);
}

TEST_F(Templates, ShortNameFindsTheClass) {
    ASSERT_TRUE(add("int_n"));
    EXPECT_EQ(fn->overloads().record(0)->types[0], classes['i']);
}

TEST_F(Templates, StrictEmptyTemplateAcceptsAnyCount) {
    ASSERT_TRUE(fn->addTemplate(recordingHandler<3>, "", classes, globals, true, true));
    EXPECT_EQ(call({new IntValue(1), new StringValue("x"), new RealValue(2)}), 3);
}

TEST_F(Templates, StrictTemplateRefusesSurplusArguments) {
    ASSERT_TRUE(fn->addTemplate(recordingHandler<3>, "i_", classes, globals, true, true));
    EXPECT_EQ(call({new IntValue(1), new IntValue(2)}), 0);
}

TEST_F(Templates, VariableJudgedByItsValue) {
    ASSERT_TRUE(add("i_"));
    auto* var = new GlobalVariableValue("v", new IntValue(4));
    var->addRef();
    EXPECT_EQ(call({var}), 1);
    EXPECT_EQ(seen.arguments[0], var);
    var->release();
}

TEST_F(Templates, AnyArrayParameter) {
    ASSERT_TRUE(add("N_"));
    EXPECT_EQ(call({new StringValue("x")}), 0);
}

TEST_F(Templates, ReorderedCallPutsArgumentsInParameterOrder) {
    fn->reorder = true;
    ASSERT_TRUE(add("i_n s_name"));
    Value* s = new StringValue("x");
    Value* i = new IntValue(2);
    ASSERT_EQ(call({s, i}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_EQ(seen.arguments[0], i);
    EXPECT_EQ(seen.arguments[1], s);
}

TEST_F(Templates, ReorderedCallFillsDefaults) {
    fn->reorder = true;
    ASSERT_TRUE(add("s_name [i_count=3]"));
    ASSERT_EQ(call({new StringValue("x")}), 1);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 3);
}

TEST_F(Templates, ReorderedOmittedPositionFitsTypedOptional) {
    fn->reorder = true;
    ASSERT_TRUE(add("i_n [s_name]"));
    EXPECT_EQ(call({new IntValue(7), interp->noValue}), 1);
}

TEST_F(Templates, ReorderedCallOfMoreThanThirtyFitsNothing) {
    fn->reorder = true;
    ASSERT_TRUE(add(""));
    Value* array[kMaxCallArgs + 1];
    for (Value*& v : array) {
        v = new IntValue(1);
        v->addRef();
    }
    int n = kMaxCallArgs + 1;
    EXPECT_EQ(fn->searchTemplateReorder(n, array, interp), nullptr);
    for (Value* v : array) v->release();
}

// The overload found for a list of argument types is remembered; the
// choice follows every change of the types at the same built-in (more
// kinds than it remembers included), and the defaults are filled in on
// every call as the search fills them.
TEST_F(Templates, RememberedChoiceFollowsTheArgumentTypes) {
    ASSERT_TRUE(add("s_ [i_n=4]", recordingHandler<1>));
    ASSERT_TRUE(add("s_ s_d", recordingHandler<2>));
    ASSERT_TRUE(add("i_ [r_k=2.5]", recordingHandler<3>));
    ASSERT_TRUE(add("r_ s_d", recordingHandler<4>));
    struct Row {
        std::vector<Value*> args;
        int handler;
        size_t count;  // arguments the handler receives
    };
    const auto rows = [&] {
        return std::vector<Row>{
            {{new StringValue("a")}, 1, 2},
            {{new StringValue("a"), new IntValue(9)}, 1, 2},
            {{new StringValue("a"), new StringValue("_")}, 2, 2},
            {{new StringValue("a"), interp->noValue}, 1, 2},
            {{new IntValue(1)}, 3, 2},
            {{new RealValue(1.5)}, 3, 2},
            {{new RealValue(1.5), new StringValue("_")}, 4, 2},
            {{interp->noValue}, 0, 0},
            {{new IntValue(1), new StringValue("_")}, 4, 2},
            {{new LogicalValue(1, 1)}, 0, 0},
            {{new StringValue("a"), new RealValue(2.0)}, 1, 2},
        };
    };
    // Twice round: the second time every list meets remembered choices.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows()) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", handler " << row.handler);
            seen = Seen{};
            sink.errors.clear();
            ASSERT_EQ(call(row.args), row.handler);
            EXPECT_EQ(seen.arguments.size(), row.count);
            if (row.handler == 0) {
                EXPECT_EQ(sink.errors, "can not find suitable function template\n");
            }
        }
    }
    // Each type list twice in a row, so that the second call is answered
    // by the remembered choice: the defaults are the record's.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(call({new StringValue("a")}), 1);
        ASSERT_EQ(seen.arguments.size(), 2u);
        EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 4);
        ASSERT_EQ(call({new StringValue("a"), interp->noValue}), 1);
        EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 4);
        ASSERT_EQ(call({new IntValue(3)}), 3);
        ASSERT_EQ(seen.arguments.size(), 2u);
        EXPECT_EQ(static_cast<RealValue*>(seen.arguments[1])->value(), 2.5);
    }
}

// A remembered choice hands the handler the arguments the full search
// handed it: the arguments given kept, the defaults filled in beyond them
// and for absent ones, an optional parameter without a default given the
// no-value. Each list is called twice in a row, the search answering the
// first call and the remembered choice the second.
TEST_F(Templates, RememberedChoiceHandsOverTheArgumentsOfTheSearch) {
    ASSERT_TRUE(add("s_ [i_n=4] [s_t]", recordingHandler<1>));
    const auto handedOver = [&](const std::vector<Value*>& args) {
        for (Value* a : args) a->addRef();
        std::string text = std::to_string(call(args)) + ":";
        for (Value* v : seen.arguments)
            text += v == interp->noValue ? std::string("none,")
                                         : std::string(v->asString(nullptr, nullptr).cs()) + ",";
        for (Value* a : args) a->release();
        return text;
    };
    const struct {
        std::vector<Value*> args;
        std::string expected;
    } rows[] = {
        {{new StringValue("a")}, "1:a,4,none,"},
        {{new StringValue("a"), new IntValue(9)}, "1:a,9,none,"},
        {{new StringValue("a"), new IntValue(9), new StringValue("x")}, "1:a,9,x,"},
        {{new StringValue("a"), interp->noValue, new StringValue("x")}, "1:a,4,x,"},
        {{new StringValue("a"), interp->noValue}, "1:a,4,none,"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        for (Value* a : row.args) a->addRef();
        EXPECT_EQ(handedOver(row.args), row.expected);
        EXPECT_EQ(handedOver(row.args), row.expected);
        for (Value* a : row.args) a->release();
    }
}

TEST_F(Templates, RememberedChoiceFollowsAVariablesValue) {
    ASSERT_TRUE(add("i_", recordingHandler<1>));
    ASSERT_TRUE(add("s_", recordingHandler<2>));
    auto* var = new GlobalVariableValue("v", new IntValue(4));
    var->addRef();
    EXPECT_EQ(call({var}), 1);
    EXPECT_EQ(call({var}), 1);
    var->setValue(new StringValue("x"), interp);
    EXPECT_EQ(call({var}), 2);
    EXPECT_EQ(call({var}), 2);
    var->setValue(new IntValue(5), interp);
    EXPECT_EQ(call({var}), 1);
    var->release();
}

// A new overload is tried first from the next call on, whatever was
// remembered before it came.
TEST_F(Templates, RememberedChoiceDroppedWhenOverloadsChange) {
    ASSERT_TRUE(add("i_", recordingHandler<1>));
    EXPECT_EQ(call({new IntValue(1)}), 1);
    EXPECT_EQ(call({new IntValue(1)}), 1);
    ASSERT_TRUE(add("i_", recordingHandler<2>));
    EXPECT_EQ(call({new IntValue(1)}), 2);
    auto* other = new BuildFunctionValue("Bar", nullptr);
    other->addRef();
    ASSERT_TRUE(other->addTemplate(recordingHandler<3>, "i_", classes, globals, false, true));
    fn->addTemplate(other);
    EXPECT_EQ(call({new IntValue(1)}), 3);
    other->release();
}

// Overloads whose fit depends on the values (a required word, any array)
// are judged on every call, the same types notwithstanding.
TEST_F(Templates, ValueDecidedOverloadsJudgedOnEveryCall) {
    fn->addLocalRword("regexp", -1);
    fn->addLocalRword("plain", -1);
    ASSERT_TRUE(add("s_ _substring w_=regexp", recordingHandler<1>));
    RWordValue* regexp = rwords().getRWord("regexp");
    RWordValue* plain = rwords().getRWord("plain");
    ASSERT_NE(regexp, nullptr);
    ASSERT_NE(plain, nullptr);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), regexp}), 1);
        EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), plain}), 0);
    }
    ASSERT_TRUE(add("N_", recordingHandler<2>));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(call({new StringValue("x")}), 0);
        EXPECT_EQ(call({new StringValue("ab"), new StringValue("b"), regexp}), 1);
    }
}

// A text kept by addTemplateWhenUsed gives, once used, the very records an
// immediate parse gives: the listing, the parameter positions and the
// chosen overload agree, for every kind of text kept and for those parsed
// at once.
TEST_F(Templates, TextsParsedWhenUsedMatchTextsParsedAtOnce) {
    const char* texts[] = {"i_n",
                           "",
                           "_",
                           "[i_a=5] r_b",
                           "i_a [r_b=1.5]",
                           "{R_|I_} i_position",
                           "{i_a|s_a} [l_flag=yes]",
                           "s_ [w_=simple]",
                           "s_ [w_=unknownWord]",
                           "int_n s_name",
                           "s_ [s_delimiter='']",
                           "r_ [s_format='$%.m'] [s_bad='(']",
                           "i_ nounderscore"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto* now = new BuildFunctionValue("Foo", nullptr);
        auto* later = new BuildFunctionValue("Foo", nullptr);
        now->addRef();
        later->addRef();
        for (BuildFunctionValue* f : {now, later}) f->addLocalRword("simple", -1);
        sink.errors.clear();
        sink.out.clear();
        now->addTemplate(recordingHandler<1>, text, classes, nullptr, false, true);
        const std::string nowMessages = sink.errors + sink.out;
        sink.errors.clear();
        sink.out.clear();
        later->addTemplateWhenUsed(recordingHandler<1>, text, classes, nullptr, false, true);
        // Whatever a text has to say is said when it is registered.
        EXPECT_EQ(sink.errors + sink.out, nowMessages);
        EXPECT_EQ(std::string(later->asShortString(nullptr).cs()),
                  std::string(now->asShortString(nullptr).cs()));
        EXPECT_EQ(later->name2index("a", -2), now->name2index("a", -2));
        EXPECT_EQ(later->name2index("position", -2), now->name2index("position", -2));
        EXPECT_EQ(sink.errors + sink.out, nowMessages);
        now->release();
        later->release();
    }
}

// Texts whose parse reads only the text wait for their first use; a text
// with something to say, or one read against an object table, is parsed
// when it is registered, also when given as the built-in is made from a
// literal.
TEST_F(Templates, OnlyQuietSelfContainedTextsWait) {
    struct Row {
        const char* text;
        IndexedVunObjects* objects;
        bool waits;
    } rows[] = {
        {"i_n [r_x=2]", nullptr, true},
        {"{R_|I_} [l_all=no]", nullptr, true},
        {"i_n", globals, false},             // names looked up in a table
        {"q_v", nullptr, false},             // no class 'q': warns now
        {"s_ [w_=simple]", nullptr, false},  // not a local word of Foo
        {"i_n [s_sep=',']", nullptr, true},
        {"i_n [s_sep='\\t']", nullptr, false},  // an escape in a pattern
        {"int_n", nullptr, false},              // a class by its short name
        {"{i_a|r_a", nullptr, false},           // a bad text: refused now
        {"", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto* f = new BuildFunctionValue("Foo", nullptr);
        f->addRef();
        sink.errors.clear();
        sink.out.clear();
        const bool refused = !f->addTemplateWhenUsed(recordingHandler<1>, row.text, classes,
                                                     row.objects, false, true);
        EXPECT_EQ(f->keptTemplateCount(), row.waits && !refused ? 1 : 0);
        if (row.text[0] == 'q') {
            EXPECT_NE(sink.out.find("refers to an undefined class in 'q_v'"), std::string::npos);
        }
        const std::string said = sink.errors + sink.out;
        // A built-in made with the literal text keeps it by the same rule and
        // says the same when it is made.
        sink.errors.clear();
        sink.out.clear();
        auto* made = BuildFunctionValue::withLiteralTemplate("Foo", recordingHandler<1>, row.text,
                                                             classes, row.objects);
        made->addRef();
        EXPECT_EQ(sink.errors + sink.out, said);
        EXPECT_EQ(made->keptTemplateCount(), f->keptTemplateCount());
        EXPECT_EQ(std::string(made->asShortString(nullptr).cs()),
                  std::string(f->asShortString(nullptr).cs()));
        EXPECT_EQ(f->overloads().count > 0, !refused);
        EXPECT_EQ(made->overloads().count, f->overloads().count);
        EXPECT_EQ(f->keptTemplateCount(), 0);
        EXPECT_EQ(made->keptTemplateCount(), 0);
        made->release();
        f->release();
    }
}

// The constructor with a template parses it at once and keeps its own copy
// of the text: a caller's text may go right after (a plug-in module may
// build it), and the built-in still lists and calls its overload.
TEST_F(Templates, ConstructorTextMayGoRightAfter) {
    auto* text = new std::string("i_n [r_x=2]");
    auto* f = new BuildFunctionValue("Foo", recordingHandler<1>, text->c_str(), classes, nullptr);
    f->addRef();
    EXPECT_EQ(f->keptTemplateCount(), 0);
    delete text;
    EXPECT_EQ(f->overloads().count, 1);
    EXPECT_EQ(f->overloads().record(0)->nParams, 2);
    EXPECT_EQ(std::string(f->overloads().record(0)->text.cs()), "i_n [r_x=2]");
    f->release();
}

// Kept texts stay ahead of any text added after them, whichever way it is
// added, and the first call finds them.
TEST_F(Templates, KeptTextsKeepTheirPlace) {
    fn->addTemplateWhenUsed(recordingHandler<1>, "i_a", classes, nullptr, false, true);
    fn->addTemplateWhenUsed(recordingHandler<2>, "{s_a|N_a}", classes, nullptr, false, true);
    EXPECT_EQ(fn->keptTemplateCount(), 2);
    // Parsed at once (a class by its short name), listed after the two kept
    // ones.
    fn->addTemplateWhenUsed(recordingHandler<3>, "int_a [s_s='x']", classes, nullptr, false, true);
    EXPECT_EQ(fn->keptTemplateCount(), 2);
    fn->addTemplateWhenUsed(recordingHandler<4>, "l_a", classes, nullptr, false, true);
    ASSERT_TRUE(add("I_a", recordingHandler<5>));
    EXPECT_EQ(std::string(fn->asShortString(nullptr).cs()), "Foo(i)(N)(s)(i,['x'])(l)(I);");

    // The first call parses a kept text, default included.
    auto* later = new BuildFunctionValue("Bar", nullptr);
    later->addRef();
    later->addTemplateWhenUsed(recordingHandler<6>, "i_n [i_k=4]", classes, nullptr, false, true);
    BuildFunctionValue* saved = fn;
    fn = later;
    EXPECT_EQ(call({new IntValue(7)}), 6);
    ASSERT_EQ(seen.arguments.size(), 2u);
    EXPECT_EQ(static_cast<IntValue*>(seen.arguments[1])->value(), 4);
    fn = saved;
    // Copies of the overloads of a function whose texts still wait.
    auto* copy = new BuildFunctionValue("Baz", nullptr);
    copy->addRef();
    auto* source = new BuildFunctionValue("Src", nullptr);
    source->addRef();
    source->addTemplateWhenUsed(recordingHandler<1>, "r_x", classes, nullptr, false, true);
    copy->addTemplateWhenUsed(recordingHandler<2>, "i_x", classes, nullptr, false, true);
    copy->addTemplate(source);
    EXPECT_EQ(std::string(copy->asShortString(nullptr).cs()), "Baz(i)(r);");
    copy->release();
    source->release();
    later->release();
}

// A text kept after a call remembered its choice is parsed at the next
// call, and being the later text it is tried first.
TEST_F(Templates, TextKeptAfterACallIsTriedAtTheNext) {
    fn->addTemplateWhenUsed(recordingHandler<1>, "i_a", classes, nullptr, false, true);
    EXPECT_EQ(call({new IntValue(1)}), 1);
    EXPECT_EQ(call({new IntValue(1)}), 1);
    fn->addTemplateWhenUsed(recordingHandler<2>, "i_b", classes, nullptr, false, true);
    EXPECT_EQ(fn->keptTemplateCount(), 1);
    EXPECT_EQ(call({new IntValue(1)}), 2);
    EXPECT_EQ(fn->keptTemplateCount(), 0);
}

TEST_F(Templates, HelpLines) {
    EXPECT_EQ(std::string(template2helpString("i_n [i_value=0]", fn).cs()),
              "  Foo( n=i [value=0] )");
    EXPECT_EQ(std::string(template2helpString("{R_|I_} i_position", fn).cs()),
              "  Foo( {R|I} position=i )");
    CommandValue* command = new CommandValue("bar");
    command->addRef();
    EXPECT_EQ(std::string(template2helpString("s_file", command).cs()), "  bar file=s ");
    command->release();
}

TEST_F(Templates, PromptHelpJoinsRegisteredTexts) {
    ASSERT_TRUE(add("i_n [i_value=0]"));
    ASSERT_TRUE(add("{R_|I_} i_position"));
    fn->buildPromptHelp();
    EXPECT_EQ(std::string(fn->helpText.cs()), "  Foo( n=i [value=0] )\n  Foo( {R|I} position=i )");
}

// Calls made at one call place, as the call boundary makes them: the
// remembered choice when the place may take it, else the full call, which
// remembers the choice for the next. What the handler gets must be what
// the full search hands it.
class CallPlace : public Templates {
protected:
    void SetUp() override {
        Templates::SetUp();
        site.aim(fn);
    }
    // "handler:argument,...," (each argument read through its variable;
    // "none" for the no-value) of a call with `args`, each held by the
    // array as the interpreter holds them; `shortWay` tells whether the
    // remembered choice ran it.
    std::string callAt(std::vector<Value*> args, bool& shortWay) {
        Value* array[kMaxCallArgs] = {};
        const int n = static_cast<int>(args.size());
        for (int k = 0; k < n; ++k) {
            args[k]->addRef();
            array[k] = args[k];
        }
        shortWay = fn->takesSiteChoice(site) && site.fits(n, array, interp);
        seen = Seen{};
        StackCounts before = counts();
        Value* result = fn->runAt(site, n, array, interp);
        EXPECT_EQ(counts(), before);
        std::string text = std::to_string(result != nullptr ? seen.which : 0) + ":";
        for (Value* v : seen.arguments) {
            Value* read = v->getValue(interp);
            text += v == interp->noValue ? std::string("none")
                                         : std::string(read->asString(nullptr, nullptr).cs());
            text += ",";
        }
        if (result != nullptr) result->release();
        for (int k = 0; k < n; ++k) array[k]->release();
        return text;
    }

    BuiltinCallSite site;
};

TEST_F(CallPlace, RemembersTheChoiceOfTheArgumentKinds) {
    ASSERT_TRUE(add("s_ [i_n=4] [s_t]", recordingHandler<1>));
    ASSERT_TRUE(add("i_ [i_n=7]", recordingHandler<2>));
    auto* var = new GlobalVariableValue("v", new StringValue("x"));
    var->addRef();
    auto* marked = new StringValue("m");
    marked->setFlag(kFlagReference);
    marked->addRef();
    // One call place, call after call: whether the remembered choice ran
    // the call, and what the handler got.
    const struct {
        std::vector<Value*> args;
        bool shortWay;
        std::string handedOver;
        std::function<void()> after = nullptr;
    } calls[] = {
        {{new StringValue("a")}, false, "1:a,4,none,"},
        {{new StringValue("b")}, true, "1:b,4,none,"},
        {{new IntValue(5)}, false, "2:5,7,"},
        {{new IntValue(6)}, true, "2:6,7,"},
        {{new RealValue(6.5)}, false, "2:6.500000,7,"},
        // A variable is another kind than the value it holds, and each
        // call reads what it holds now.
        {{var}, false, "1:x,4,none,"},
        {{var}, true, "1:x,4,none,", [&] { var->setValue(new IntValue(3), interp); }},
        {{var}, false, "2:3,7,"},
        {{var}, true, "2:3,7,"},
        {{new StringValue("a"), new IntValue(9)}, false, "1:a,9,none,"},
        {{new StringValue("b"), new IntValue(8)}, true, "1:b,8,none,"},
        {{new StringValue("b"), new IntValue(8), new StringValue("t")}, false, "1:b,8,t,"},
        // An absent argument and a value that stands for another are never
        // remembered: each call takes the search.
        {{new StringValue("a"), interp->noValue}, false, "1:a,4,none,"},
        {{new StringValue("a"), interp->noValue}, false, "1:a,4,none,"},
        {{marked}, false, "1:m,4,none,"},
        {{marked}, false, "1:m,4,none,"},
        {{new StringValue("c")}, false, "1:c,4,none,"},
        {{new StringValue("d")}, true, "1:d,4,none,"},
    };
    int row = 0;
    for (const auto& c : calls) {
        SCOPED_TRACE(row++);
        bool shortWay = false;
        EXPECT_EQ(callAt(c.args, shortWay), c.handedOver);
        EXPECT_EQ(shortWay, c.shortWay);
        if (c.after) c.after();
    }
    marked->release();
    var->release();
}

TEST_F(CallPlace, ChoiceDroppedWhenOverloadsBindingOrCalleeChange) {
    ASSERT_TRUE(add("i_", recordingHandler<1>));
    bool shortWay = false;
    EXPECT_EQ(callAt({new IntValue(1)}, shortWay), "1:1,");
    EXPECT_EQ(callAt({new IntValue(2)}, shortWay), "1:2,");
    EXPECT_TRUE(shortWay);
    // A later overload is tried first, from the next call on.
    ASSERT_TRUE(add("i_", recordingHandler<2>));
    EXPECT_EQ(callAt({new IntValue(3)}, shortWay), "2:3,");
    EXPECT_FALSE(shortWay);
    fn->addTemplateWhenUsed(recordingHandler<3>, "i_b", classes, nullptr, false, true);
    EXPECT_EQ(callAt({new IntValue(4)}, shortWay), "3:4,");
    EXPECT_FALSE(shortWay);
    EXPECT_EQ(callAt({new IntValue(5)}, shortWay), "3:5,");
    EXPECT_TRUE(shortWay);
    // A bound built-in runs with its object on the this-stack: never the
    // short way.
    auto* object = new StringValue("o");
    object->addRef();
    fn->setLinkedValue(object, false);
    EXPECT_EQ(callAt({new IntValue(6)}, shortWay), "3:6,");
    EXPECT_FALSE(shortWay);
    EXPECT_EQ(callAt({new IntValue(7)}, shortWay), "3:7,");
    EXPECT_FALSE(shortWay);
    fn->setLinkedValue(nullptr, true);
    object->release();
    EXPECT_EQ(callAt({new IntValue(8)}, shortWay), "3:8,");
    EXPECT_FALSE(shortWay);
    EXPECT_EQ(callAt({new IntValue(9)}, shortWay), "3:9,");
    EXPECT_TRUE(shortWay);
    // Aimed at another built-in with the same overloads, the place has
    // chosen nothing for it; the first built-in's choice is not taken.
    auto* other = new BuildFunctionValue("Bar", nullptr);
    other->addRef();
    ASSERT_TRUE(other->addTemplate(recordingHandler<4>, "i_", classes, globals, false, true));
    site.aim(other);
    EXPECT_FALSE(other->takesSiteChoice(site));
    EXPECT_FALSE(fn->takesSiteChoice(site));
    site.aim(fn);
    EXPECT_FALSE(fn->takesSiteChoice(site));
    other->release();
}

TEST_F(CallPlace, HoldsItsCalleeUntilAimedElsewhereOrGone) {
    const int held = fn->refCount();
    auto* other = new BuildFunctionValue("Bar", nullptr);
    other->addRef();
    {
        BuiltinCallSite place;
        place.aim(fn);
        EXPECT_EQ(fn->refCount(), held + 1);
        place.aim(fn);
        EXPECT_EQ(fn->refCount(), held + 1);
        place.aim(other);
        EXPECT_EQ(fn->refCount(), held);
        EXPECT_EQ(other->refCount(), 2);
    }
    EXPECT_EQ(other->refCount(), 1);
    other->release();
}

}  // namespace
