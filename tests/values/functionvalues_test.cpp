// Built-in functions and commands: the call of a built-in (bound object,
// selections, the null shortcut, no fitting overload), options, local
// reserved words, search paths, descriptions and registration from
// declaration text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/nullvalues.h"
#include "values/regexpstringvalues.h"
#include "values/rwords.h"
#include "values/valuecontext.h"
#include "values/wordvalues.h"

namespace {

// The handler receives only the count, the arguments and the interpreter, so what it saw is
// recorded in file-wide variables. They outlive a test, and SetUp clears them before each one.
int handlerRuns = 0;
// A bare pointer without a reference. Compare it by address only, unless the test itself holds the
// value, as it does with the variable in VariableHoldingIntegerGoesInAsTheVariable.
Value* lastFirst = nullptr;
VType lastFirstType = VTUnknown;  // read during the call: a made container ends with it

// Answers the number of arguments it was given, so a test can read from the result how many
// reached the handler. With n == 0 there is no arguments[0] to read, and the recorded first
// argument is null.
Value* countingHandler(int n, Value** arguments, Interpreter*) {
    ++handlerRuns;
    lastFirst = n > 0 ? arguments[0] : nullptr;
    lastFirstType = lastFirst != nullptr ? lastFirst->type() : VTUnknown;
    return new IntValue(n);
}

// A selection of a container: materialises as a new integer array of two
// elements, or as nothing.
class TestSelection : public Value {
public:
    explicit TestSelection(bool empty) : Value(VTSelection, kOrdinaryFlags), empty_(empty) {}
    // Each call makes a fresh array that nobody holds yet. The null of an empty selection stands
    // for "nothing selected", which SelectionOfNothingEndsTheCall relies on.
    Value* getValue(Interpreter*) override {
        return empty_ ? nullptr : new IarrayValue(2, 9, kOrdinaryFlags);
    }

private:
    bool empty_;
};

// Fixture around one built-in, Foo, that takes one required and one optional argument of any kind.
// Tests that need other parameters free its overloads and add their own, or build a separate
// function.
class Builtins : public CallableWorld {
protected:
    void SetUp() override {
        // The base goes first, because the classes and globals passed to Foo below belong to it.
        CallableWorld::SetUp();
        handlerRuns = 0;
        lastFirst = nullptr;
        lastFirstType = VTUnknown;
        fn = new BuildFunctionValue("Foo", countingHandler, "_ [_]", classes, globals);
        // The fixture's own hold on Foo, given back in TearDown. It keeps Foo alive while calls
        // and tests take and drop references.
        fn->addRef();
    }
    void TearDown() override {
        // Released before the base is torn down, because Foo was built with the base's classes and
        // globals.
        fn->release();
        CallableWorld::TearDown();
    }

    // Runs `fn` with the values (held by the array) and answers the result,
    // which the caller releases.
    Value* call(std::initializer_list<Value*> values) {
        // Filled with nulls, since the clean-up loop below takes the first null as the end. The
        // list passed in must not be longer than kMaxCallArgs.
        Value* array[kMaxCallArgs] = {};
        int n = 0;
        for (Value* v : values) {
            // Values are mostly passed in straight from new, with no holder, so this reference
            // makes the array their owner for the call.
            v->addRef();
            array[n++] = v;
        }
        // The stack counts are taken before and compared after, so each test going through here
        // also checks that run leaves the stacks as it found them, whether the handler ran, was
        // skipped or no overload fitted.
        StackCounts before = counts();
        Value* result = fn->run(n, array, interp);
        EXPECT_EQ(counts(), before);
        // The scan goes by null and not by n, so entries that run may have put behind the given
        // ones are released too. A replaced entry is released as it now stands in the array.
        for (int k = 0; k < kMaxCallArgs && array[k] != nullptr; ++k) {
            // The reference in held is taken before the array's own is dropped. In the other order
            // a value with a single holder would be destroyed between the two steps.
            held.push_back(ValueRef(array[k]));
            array[k]->release();
        }
        return result;
    }

    BuildFunctionValue* fn = nullptr;
    std::vector<ValueRef> held;  // the arguments, kept alive for checks
};

// By default a null first argument is itself the result, the very same object. With
// kFlagNullFirstArgRuns set the handler does run, and the run count going from 0 to 1 tells the
// two cases apart.
TEST_F(Builtins, NullFirstArgumentComesBackWithoutTheHandler) {
    Value* null = new NULLValue(VTInteger);
    ValueRef keep(null);
    ValueRef result = ValueRef::adopt(call({null}));
    EXPECT_EQ(result.get(), null);
    EXPECT_EQ(handlerRuns, 0);
    fn->setFlag(kFlagNullFirstArgRuns);
    ValueRef second = ValueRef::adopt(call({null}));
    EXPECT_EQ(handlerRuns, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type(), VTInteger);
}

// The argument is a variable, not the selection, yet the handler must see the integer array made
// from what the variable holds. The type is checked through lastFirstType, since the array itself
// need not outlive the call.
TEST_F(Builtins, VariableHoldingSelectionGoesInMaterialised) {
    auto* var = new GlobalVariableValue("sel", new TestSelection(false));
    ValueRef keep(var);
    ValueRef result = ValueRef::adopt(call({var}));
    ASSERT_TRUE(result);
    ASSERT_NE(lastFirst, nullptr);
    EXPECT_EQ(lastFirstType, VTIarray);
}

TEST_F(Builtins, SelectionGivenDirectlyGoesInMaterialised) {
    ValueRef result = ValueRef::adopt(call({new TestSelection(false)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(lastFirstType, VTIarray);
}

// A selection that yields nothing is no error: the result is null, the handler does not run and no
// message is written.
TEST_F(Builtins, SelectionOfNothingEndsTheCall) {
    ValueRef result = ValueRef::adopt(call({new TestSelection(true)}));
    EXPECT_FALSE(result);
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_EQ(sink.errors, "");
}

// With kFlagKeepSelections the handler gets the selection object itself and has to resolve it on
// its own.
TEST_F(Builtins, KeptSelectionsPassUnresolved) {
    fn->setFlag(kFlagKeepSelections);
    ValueRef result = ValueRef::adopt(call({new TestSelection(false)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(lastFirstType, VTSelection);
}

// Only selections are resolved out of a variable here. A variable holding a plain integer arrives
// as the variable object, which the address comparison proves.
TEST_F(Builtins, VariableHoldingIntegerGoesInAsTheVariable) {
    auto* var = new GlobalVariableValue("n", new IntValue(3));
    ValueRef keep(var);
    ValueRef result = ValueRef::adopt(call({var}));
    ASSERT_TRUE(result);
    EXPECT_EQ(lastFirst, var);
}

TEST_F(Builtins, BoundObjectPushedForTheCallAndPoppedOnEveryWay) {
    Value* object = new IntValue(1);
    ValueRef keep(object);
    // Foo keeps this link past a single call, so the test has to undo it at its end.
    fn->setLinkedValue(object, true);
    Value* seenThis = nullptr;
    // The overload from SetUp is dropped first, so that the one with the empty parameter text is
    // the only candidate for a call without arguments.
    fn->overloads().FreeAll();
    ASSERT_TRUE(fn->addTemplate(
        [](int, Value**, Interpreter* I) -> Value* {
            // Hands back the top of thisStack as the call's result, which is how the test learns
            // which object was pushed. An empty stack gives null and fails the comparison below.
            return I->thisStack->isEmpty() ? nullptr : I->thisStack->top();
        },
        "", classes, globals, false, true));
    {
        ValueRef result = ValueRef::adopt(call({}));
        seenThis = result.get();
    }
    // Compared after the result was released, which works because keep still holds the object.
    EXPECT_EQ(seenThis, object);
    fn->overloads().FreeAll();
    // Now the only overload wants a string, so the integer below fits nothing and the call is
    // refused. The stack check inside call then covers the bound object on this way out as well.
    ASSERT_TRUE(fn->addTemplate(countingHandler, "s_", classes, globals, true, true));
    ValueRef refused = ValueRef::adopt(call({new IntValue(1)}));
    EXPECT_FALSE(refused);
    EXPECT_EQ(sink.errors, "can not find suitable function template\n");
    // Unlinked while keep still holds the object, since Foo lives on until TearDown, after the
    // locals of this test are gone.
    fn->setLinkedValue(nullptr, true);
}

TEST_F(Builtins, CommandPushesNoResult) {
    CommandValue command("cmd");
    // An object on the stack gets a reference that is never given back, so a passing hold on it
    // cannot bring the count to zero and have it deleted.
    command.addRef();
    EXPECT_FALSE(command.pushResult());
    EXPECT_TRUE(fn->pushResult());
    EXPECT_EQ(command.type(), VTCommand);
}

// Paths are split at spaces and from texts at bars. The number of from texts follows the paths:
// "x|y" for three paths counts 3 and "x|y|z" for two counts 2. Nothing after the last bar adds
// none, so "x|" counts 1, and a null text gives 0.
TEST_F(Builtins, SearchPathsAndTheirFromTexts) {
    struct Row {
        const char* paths;
        const char* from;
        int nPaths;
        int nFrom;
    } rows[] = {
        {"table.options.style table.options", nullptr, 2, 0},
        {"a b c", "x|y", 3, 3},
        {"a b", "x|y|z", 2, 2},
        {"a b", "x|", 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paths);
        BuildFunctionValue f("F", nullptr);
        f.addRef();
        EXPECT_TRUE(f.addSearchPath(row.paths, row.from));
        EXPECT_EQ(static_cast<int>(f.searchPaths.size()), row.nPaths);
        EXPECT_EQ(static_cast<int>(f.searchFrom.size()), row.nFrom);
    }
}

TEST_F(Builtins, RegistrationWithOptions) {
    BuildFunctionValue* match = addFunction(globals, "Match {global=no all=no}", globals);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(globals->atObj("Match", false), match);
    EXPECT_EQ(match->type(), VTFunction);
    // Option words are numbered from 1 in the order of the declaration, and -1 means no such
    // option, so a result must be compared with -1 and not tested for truth.
    EXPECT_EQ(match->isOptionWord("global"), 1);
    EXPECT_EQ(match->isOptionWord("all"), 2);
    EXPECT_EQ(match->isOptionWord("none"), -1);
    // The word no becomes the one shared false value, so comparing addresses is enough.
    EXPECT_EQ(match->getOptWord(const_cast<char*>("all")), sharedLogical(false));
    EXPECT_EQ(std::string(match->HintString().cs()), "  Options: [global=no,all=no]\n");
}

TEST_F(Builtins, RegistrationOfACommand) {
    BuildFunctionValue* list = addCommand(globals, "list {output=null}", true, globals);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type(), VTCommand);
    EXPECT_TRUE(list->reorder);
    EXPECT_EQ(list->isOptionWord("output"), 1);
}

TEST_F(Builtins, RegistrationWithoutName) {
    // An empty declaration gives null and one message, and the table stays untouched.
    EXPECT_EQ(addFunction(globals, "", globals), nullptr);
    EXPECT_EQ(sink.errors, "no function name\n");
    EXPECT_EQ(globals->count, 0);
}

TEST_F(Builtins, LocalReservedWords) {
    BuildFunctionValue f("F", nullptr);
    f.addRef();
    f.addLocalRwords("alphaw betaw gammaw");
    int a = f.isLocalRword("alphaw");
    // Only the lower bound of the first id is fixed. What counts is that the words of one call get
    // consecutive ids in their order.
    ASSERT_GE(a, 400);
    EXPECT_EQ(f.isLocalRword("betaw"), a + 1);
    EXPECT_EQ(f.isLocalRword("gammaw"), a + 2);
    EXPECT_EQ(f.numLocalRwords(), 3);
    EXPECT_EQ(f.isLocalRword("deltaw"), -1);
    // The words belong to the function they were added to, so Foo does not know them.
    EXPECT_EQ(fn->isLocalRword("alphaw"), -1);
}

TEST_F(Builtins, ParameterLookup) {
    UserFunctionValue f(0, "f");
    f.addRef();
    EXPECT_EQ(f.getParam(0), nullptr);
    EXPECT_TRUE(f.addParam("a", nullptr, 0, VTUnknown));
    EXPECT_TRUE(f.addParam("b", nullptr, 0, VTUnknown));
    // A second parameter of the same name is refused and not appended, which is why index 2 below
    // is still out of range.
    EXPECT_FALSE(f.addParam("a", nullptr, 0, VTUnknown));
    EXPECT_EQ(f.getParam(-1), nullptr);
    EXPECT_EQ(f.getParam(2), nullptr);
    ASSERT_NE(f.getParam("b"), nullptr);
    EXPECT_EQ(std::string(f.getParam("b")->name.cs()), "b");
    EXPECT_EQ(f.getParam("zz"), nullptr);
}

TEST_F(Builtins, ParameterPositionAcrossOverloads) {
    BuildFunctionValue f("F", nullptr);
    f.addRef();
    ASSERT_TRUE(f.addTemplate(countingHandler, "i_a s_name", classes, globals, false, true));
    ASSERT_TRUE(f.addTemplate(countingHandler, "i_a r_b s_name", classes, globals, false, true));
    // Positions count from 1. The name a is first in both overloads and gives 1. The name name is
    // second in one and third in the other, so there is no single position and the passed 99 comes
    // back. A name found in no overload gives -1.
    EXPECT_EQ(f.name2index("a", 99), 1);
    EXPECT_EQ(f.name2index("name", 99), 99);
    EXPECT_EQ(f.name2index("zz", 99), -1);
}

TEST_F(Builtins, DescriptionWithRedefinitions) {
    // Two paths go in, but the text lists only the first. The path that begins with Foo's own name
    // does not appear.
    fn->addSearchPath("table.options.style Foo.options", "style");
    EXPECT_EQ(std::string(fn->HintString().cs()),
              "\nRedefinition:\n  'style' from table.options.style\n");
}

TEST_F(Builtins, ExplicitIdsForLocalReservedWords) {
    BuildFunctionValue f("F", nullptr);
    f.addRef();
    // Here the caller picks the ids: the words take 950 and 951 in order, in place of ids handed
    // out by the function.
    f._addLocalRwords_("zetaw etaw", 950, 951);
    EXPECT_EQ(f.isLocalRword("zetaw"), 950);
    EXPECT_EQ(f.isLocalRword("etaw"), 951);
}

TEST_F(Builtins, OverloadsCopiedFromAnotherBuiltin) {
    BuildFunctionValue other("G", nullptr);
    other.addRef();
    ASSERT_TRUE(
        other.addTemplate(countingHandler, "i_n [i_value=4]", classes, globals, false, true));
    // The help text must exist before the copy, because Foo takes it over as it stands, including
    // the name G.
    other.buildPromptHelp();
    fn->addTemplate(&other);
    // One overload from SetUp plus the copied one, which therefore has index 1.
    EXPECT_EQ(fn->overloads().count, 2);
    EXPECT_TRUE(fn->overloads().record(1)->text.isNull());
    EXPECT_EQ(std::string(fn->helpText.cs()), "\n  G( n=i [value=4] )");
    ValueRef result = ValueRef::adopt(call({new IntValue(1)}));
    ASSERT_TRUE(result);
    // One value was passed but the handler counted two arguments: an optional parameter left out
    // is still part of the count.
    EXPECT_EQ(static_cast<IntValue*>(result.get())->value(), 2);
}

// Each overload prints as one bracketed group without parameter names, optional ones in square
// brackets, a default as its quoted text and a required reserved word as the word itself. No
// overloads at all and one empty overload both print as "Foo();". An option whose value is null
// prints nothing after the equals sign.
TEST_F(Builtins, ShortTextListsOverloadsAndOptions) {
    struct Row {
        const char* declaration;  // a command's declaration text
        std::vector<const char*> templates;
        const char* expected;
    } rows[] = {
        {"Foo", {"s_", "i_ [r_]"}, "Foo(s)(i,[r]);"},
        {"Foo", {}, "Foo();"},
        {"Foo", {""}, "Foo();"},
        {"Foo", {"_ [_any]", ""}, "Foo(_,[_])();"},
        {"Foo", {"[s_message=''] [i_returnValue=0]"}, "Foo([''],['0']);"},
        {"Foo", {"w_=shorttextw s_file"}, "Foo(shorttextw,s);"},
        {"Foo {append=no file=''}",
         {"s_file s_format"},
         "Foo(s,s); # Options: [append=no,file=\"\"]"},
        {"Foo {output=null}", {}, "Foo(); # Options: [output=]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.declaration);
        // A new table for each row, since the rows all register the same name.
        IndexedVunObjects table(nullptr);
        BuildFunctionValue* command = addCommand(&table, r.declaration, false, nullptr);
        ASSERT_NE(command, nullptr);
        // Added before the parameter texts are read, because one of them refers to this word.
        command->addLocalRword("shorttextw", 971);
        for (const char* text : r.templates) {
            ASSERT_TRUE(command->addTemplate(countingHandler, text, classes, globals, false, true));
        }
        EXPECT_EQ(std::string(command->asShortString(nullptr).cs()), r.expected);
    }
}

TEST_F(Builtins, ShortTextOfAFunctionWithOptionsAddedDirectly) {
    fn->addOptionalArg("style", new StringValue("html"));
    EXPECT_EQ(std::string(fn->asShortString(nullptr).cs()),
              "Foo(_,[_]); # Options: [style=\"html\"]");
}

TEST_F(Builtins, OptionsCollectionMadeWhenFirstReached) {
    // Nothing that only reads the options makes the collection.
    EXPECT_EQ(fn->options, nullptr);
    EXPECT_EQ(fn->isOptionWord("style"), -1);
    EXPECT_EQ(fn->getOptWord(const_cast<char*>("style")), nullptr);
    EXPECT_EQ(std::string(fn->asShortString(nullptr).cs()), "Foo(_,[_]);");
    EXPECT_EQ(std::string(fn->HintString().cs()), "");
    EXPECT_EQ(fn->options, nullptr);

    // The names of no options: an empty string array.
    ValueRef names = ValueRef::adopt(fn->Name("", false, nullptr));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->type(), VTSarray);
    EXPECT_EQ(names->size(0, -1), 0);

    // "options" gives the one collection, empty, the same at every ask.
    ValueRef optionsName(new StringValue("options"));
    ValueRef first = ValueRef::adopt(fn->At(optionsName.get(), nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), VTCollection);
    EXPECT_EQ(first->size(0, 0), 0);
    // The collection handed out is the function's own and not a copy, so a later change shows
    // through first.
    EXPECT_EQ(first.get(), fn->options);
    ValueRef second = ValueRef::adopt(fn->At(optionsName.get(), nullptr));
    EXPECT_EQ(second.get(), first.get());

    // An option set by name lands in that collection and is listed.
    ValueRef styleName(new StringValue("style"));
    ValueRef html(new StringValue("html"));
    EXPECT_TRUE(fn->setIndValue(styleName.get(), html.get(), nullptr));
    // Asked of the collection fetched earlier, which proves that setting the option did not put a
    // new one in its place.
    EXPECT_EQ(first->size(0, 0), 1);
    EXPECT_EQ(fn->isOptionWord("style"), 1);
    EXPECT_EQ(std::string(fn->asShortString(nullptr).cs()),
              "Foo(_,[_]); # Options: [style=\"html\"]");
    ValueRef style = ValueRef::adopt(fn->At(styleName.get(), nullptr));
    ASSERT_TRUE(style);
    EXPECT_EQ(std::string(style->asString(nullptr, nullptr).cs()), "html");
}

// The expected answer is taken from a real empty collection and not written out, so the two must
// agree on null or not null, on type and on text, whatever that answer is.
TEST_F(Builtins, AbsentOptionReadsAsFromAnEmptyCollection) {
    // A name that is no option of a built-in without options reads as it
    // reads from an empty options collection.
    ValueRef empty(new CollectionValue(0, nullptr, kOrdinaryFlags));
    for (const char* name : {"width", "style", ""}) {
        SCOPED_TRACE(name);
        ValueRef index(new StringValue(name));
        BuildFunctionValue fresh("Bar", countingHandler);
        ValueRef got = ValueRef::adopt(fresh.At(index.get(), nullptr));
        ValueRef want = ValueRef::adopt(empty->At(index.get(), nullptr));
        ASSERT_EQ(static_cast<bool>(got), static_cast<bool>(want));
        if (got) {
            EXPECT_EQ(got->type(), want->type());
            EXPECT_EQ(std::string(got->asString(nullptr, nullptr).cs()),
                      std::string(want->asString(nullptr, nullptr).cs()));
        }
    }
}

// A built-in of a class of its own, as a module may make.
class ModuleFunction : public BuildFunctionValue {
public:
    using BuildFunctionValue::BuildFunctionValue;
};

// Every row starts from a fresh built-in whose overload holds one default, changes one thing and
// asks whether it may be left. Holding any further value is enough for a refusal, even an options
// collection with nothing in it.
TEST_F(Builtins, LeftAtExitOnlyWhenHoldingNothingButMemory) {
    struct Row {
        const char* what;
        // The vector outlives the call of change, so a row can park a second reference there until
        // the checks are done.
        std::function<void(BuildFunctionValue*, std::vector<ValueRef>&)> change;
        bool left;
    };
    const Row rows[] = {
        {"nothing added", [](BuildFunctionValue*, std::vector<ValueRef>&) {}, true},
        {"an option",
         [](BuildFunctionValue* f, std::vector<ValueRef>&) {
             f->addOptionalArg("k", new IntValue(1));
         },
         false},
        {"an empty options collection",
         [](BuildFunctionValue* f, std::vector<ValueRef>&) { f->optionCollection(); }, false},
        {"a change handler",
         [](BuildFunctionValue* f, std::vector<ValueRef>&) {
             f->changeHandler = new IntValue(1);
             // The field is a bare pointer set directly, so the reference has to be taken by hand.
             f->changeHandler->addRef();
         },
         false},
        {"a header",
         [](BuildFunctionValue* f, std::vector<ValueRef>&) {
             f->header = new CollectionValue(0, nullptr, kOrdinaryFlags);
             f->header->addRef();
         },
         false},
        {"an attribute list",
         [](BuildFunctionValue* f, std::vector<ValueRef>&) {
             ValueRef list(new CollectionValue(0, nullptr, kOrdinaryFlags));
             f->set_at("attlist", list.get());
         },
         false},
        {"a second holder",
         [](BuildFunctionValue* f, std::vector<ValueRef>& keep) { keep.emplace_back(f); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* f =
            new BuildFunctionValue("Kept", countingHandler, "s_text [i_n=2]", classes, globals);
        f->addRef();
        // The overload holds its default; the test holds it too, to watch.
        const FuncTemplate* record = f->overloads().record(0);
        ASSERT_EQ(record->nParams, 2);
        // kHeld marks the entry in types as a value the overload holds a reference on. Index 1 is
        // i_n, whose default is 2; index 0 is s_text, which has none.
        ASSERT_NE(record->flags[1] & FuncTemplate::kHeld, 0);
        ValueRef byDefault(record->types[1]);
        // One reference from the overload and one from the test. The drop to 1 later shows exactly
        // when the overload let go.
        ASSERT_EQ(byDefault->refCount(), 2);
        std::vector<ValueRef> keep;
        r.change(f, keep);
        ASSERT_EQ(leaveBuiltinAtExit(f), r.left);
        if (r.left) {
            // The references on defaults and classes went; the rest stays
            // whole, so releasing it here is the first and only free.
            EXPECT_EQ(byDefault->refCount(), 1);
            EXPECT_EQ(f->refCount(), 1);
            EXPECT_EQ(std::string(f->name.cs()), "Kept");
            EXPECT_EQ(f->overloads().count, 1);
        } else {
            // A refusal must change nothing, because the built-in will then be destroyed in the
            // normal way and release its default itself.
            EXPECT_EQ(byDefault->refCount(), 2);
        }
        // The extra holder goes first, so that the release below is the last one.
        keep.clear();
        f->release();
        // Both ways end at 1: either leaving already dropped the overload's reference, or
        // destroying the built-in did so just now.
        EXPECT_EQ(byDefault->refCount(), 1);
    }
}

TEST_F(Builtins, OnlyBuiltinsThemselvesAreLeftAtExit) {
    // A command is left like a function; a class derived from them, other
    // values and nothing are not.
    auto* command = new CommandValue("Cmd", countingHandler, "_", classes, globals, kOrdinaryFlags);
    command->addRef();
    EXPECT_TRUE(leaveBuiltinAtExit(command));
    command->release();
    auto* derived = new ModuleFunction("Mod", countingHandler, "_", classes, globals);
    derived->addRef();
    // ModuleFunction adds nothing to its base and holds no more than the command above, so it is
    // the exact class that decides here.
    EXPECT_FALSE(leaveBuiltinAtExit(derived));
    derived->release();
    ValueRef number(new IntValue(3));
    EXPECT_FALSE(leaveBuiltinAtExit(number.get()));
    EXPECT_FALSE(leaveBuiltinAtExit(nullptr));
}

TEST_F(Builtins, TableAtExitLeavesPlainBuiltinsAndFreesTheRest) {
    // A table destroyed at the end of the process leaves the plain
    // built-in and the reserved word in memory, destroys the built-in
    // holding an option, which releases the option's value, and lets go
    // of a word someone else holds too.
    auto* table = new IndexedVunObjects(nullptr);
    auto* plain = new BuildFunctionValue("Plain", countingHandler, "s_", classes, globals);
    auto* holding = new BuildFunctionValue("Holding", countingHandler, "s_", classes, globals);
    auto* word = new RWordValue("endwhile", 13);
    auto* sharedWord = new RWordValue("endfor", 14);
    ValueRef held(new IntValue(7));
    holding->addOptionalArg("held", held.get());
    table->Insert(plain);
    table->Insert(holding);
    table->Insert(word);
    table->Insert(sharedWord);
    // Makes the count of this word 2, so the table is not its last holder.
    ValueRef wordHolder(sharedWord);
    ASSERT_EQ(plain->refCount(), 1);
    ASSERT_EQ(held->refCount(), 2);
    ASSERT_EQ(word->refCount(), 1);
    ASSERT_EQ(sharedWord->refCount(), 2);
    // The switch is global, so it is on only around this delete. Left on, it would change how
    // later tables and classes are destroyed.
    LeaveBuiltinsAtExit = true;
    delete table;
    LeaveBuiltinsAtExit = false;
    // The count falls from 2 to 1 only if the built-in with the option was really destroyed.
    EXPECT_EQ(held->refCount(), 1);
    // Reading these objects after the table is gone is the point of the check: they must still be
    // whole, with their count as it was.
    EXPECT_EQ(plain->refCount(), 1);
    EXPECT_EQ(std::string(plain->name.cs()), "Plain");
    EXPECT_EQ(word->refCount(), 1);
    EXPECT_EQ(std::string(word->name.cs()), "endwhile");
    EXPECT_EQ(word->id, 13);
    EXPECT_EQ(sharedWord->refCount(), 1);
    // The table left these two behind, so the test frees them. The shared word goes with
    // wordHolder.
    plain->release();
    word->release();
}

// A class of its own kind (as a module's would be).
class DerivedClass : public ClassValue {
public:
    using ClassValue::ClassValue;
};

TEST_F(Builtins, BuiltinClassLeftAtExitOnlyWhenHoldingNothingButMemory) {
    struct Row {
        const char* what;
        // A function and not a ready object, so each row gets its own class and the last row can
        // make one of a derived kind.
        std::function<ClassValue*()> make;
        std::function<void(ClassValue*, std::vector<ValueRef>&)> change;
        bool left;
    };
    const auto plainClass = [] { return new ClassValue("kept", "kept", -1, nullptr); };
    const auto nothing = [](ClassValue*, std::vector<ValueRef>&) {};
    const Row rows[] = {
        {"a plain method only", plainClass, nothing, true},
        {"options of numbers, texts, patterns and truth values", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             c->addOptionalArg("n", new IntValue(1));
             c->addOptionalArg("r", new RealValue(0.5));
             c->addOptionalArg("s", new StringValue("%s"));
             c->addOptionalArg("p", new RegexpStringValue("a+", 0));
             c->addOptionalArg("yes", sharedLogical(true));
         },
         true},
        {"an option holding a collection", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             c->addOptionalArg("c", new CollectionValue(0, nullptr, kOrdinaryFlags));
         },
         false},
        {"an option text with an attribute list", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             auto* text = new StringValue("x");
             ValueRef list(new CollectionValue(0, nullptr, kOrdinaryFlags));
             // The call goes through the base type to reach the set_at declared in Value. The
             // assertion after it makes sure the text really got its list, without which the row
             // would test nothing.
             static_cast<Value*>(text)->set_at("attlist", list.get());
             ASSERT_NE(text->attlist(), nullptr);
             c->addOptionalArg("s", text);
         },
         false},
        {"a script function among the methods", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             c->members()->Insert(new UserFunctionValue(5, "m"), "m", -1, false);
         },
         false},
        {"a method holding an option", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             auto* holding =
                 new BuildFunctionValue("Holding", countingHandler, "_", nullptr, nullptr);
             holding->addOptionalArg("held", new IntValue(7));
             c->members()->Insert(holding, "Holding", -1, false);
         },
         false},
        {"a change handler", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             c->changeHandler = new IntValue(1);
             c->changeHandler->addRef();
         },
         false},
        {"an attribute list", plainClass,
         [](ClassValue* c, std::vector<ValueRef>&) {
             ValueRef list(new CollectionValue(0, nullptr, kOrdinaryFlags));
             // The qualified name picks the version in Value and not one the class may have for
             // its members; the next line confirms the list arrived.
             c->Value::set_at("attlist", list.get());
             ASSERT_NE(c->attlist(), nullptr);
         },
         false},
        {"a second holder", plainClass,
         [](ClassValue* c, std::vector<ValueRef>& keep) { keep.emplace_back(c); }, false},
        {"a class of another kind",
         [] { return static_cast<ClassValue*>(new DerivedClass("kept", "kept", -1, nullptr)); },
         nothing, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClassValue* cls = r.make();
        cls->addRef();
        // The plain method's overload holds its default.
        auto* plain =
            new BuildFunctionValue("Plain", countingHandler, "s_text [i_n=2]", classes, globals);
        // Inserted before the row's change, and its place is looked at again below as item 0.
        cls->members()->Insert(plain, "Plain", -1, false);
        const FuncTemplate* record = plain->overloads().record(0);
        ASSERT_EQ(record->nParams, 2);
        ValueRef byDefault(record->types[1]);
        ASSERT_EQ(byDefault->refCount(), 2);
        std::vector<ValueRef> keep;
        r.change(cls, keep);
        const bool left = leaveClassAtExit(cls);
        // The outcome is only expected, not asserted, so that a wrong answer still reaches the
        // releases at the end of the loop.
        EXPECT_EQ(left, r.left);
        if (left) {
            // Nothing was destroyed: the class and its method are whole.
            EXPECT_EQ(cls->refCount(), 1);
            EXPECT_EQ(std::string(cls->name.cs()), "kept");
            EXPECT_EQ(plain->refCount(), 1);
        }
        // A plain method is handed over (its hold on the default released)
        // unless the class was refused before its members were looked at.
        const bool handedOver = cls->members()->item(0) == nullptr;
        EXPECT_EQ(byDefault->refCount(), handedOver ? 1 : 2);
        if (r.left) {
            EXPECT_TRUE(handedOver);
        }
        keep.clear();
        cls->release();
        // Once handed over, the method is not freed with the class, so the test must do it.
        // Otherwise the class has just released it, and a second release would touch freed memory.
        if (handedOver) plain->release();
    }
}

TEST_F(Builtins, ClassAtExitLeavesItsPlainBuiltinMethods) {
    auto* cls = new ClassValue("kept", "kept", -1, nullptr);
    cls->addRef();
    auto* plain = new BuildFunctionValue("Plain", countingHandler, "_", classes, globals);
    auto* holding = new BuildFunctionValue("Holding", countingHandler, "_", classes, globals);
    ValueRef held(new IntValue(7));
    // The value now has two holders, the option and the test, so its count shows below whether the
    // method was destroyed.
    holding->addOptionalArg("held", held.get());
    cls->members()->Insert(plain, "Plain", -1, false);
    cls->members()->Insert(holding, "Holding", -1, false);
    ASSERT_EQ(plain->refCount(), 1);
    LeaveBuiltinsAtExit = true;
    // This drops the last reference, so the class is destroyed while the switch is on. The method
    // with an option goes with it and the plain one stays in memory.
    cls->release();
    LeaveBuiltinsAtExit = false;
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_EQ(plain->refCount(), 1);
    // Left with its single reference, the plain method is the test's to free.
    plain->release();
}

}  // namespace
