// Script functions: argument binding and its refusals, reference
// parameters, nested functions and their snapshots, the body-less function,
// the frame-base limit, and that every call leaves the interpreter's stacks
// at the counts it found.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/values/callable_fixture.h"
#include "values/nullvalues.h"
#include "values/scriptframe.h"

namespace {

// Runs function values against the interpreter of the base fixture, with a C++ callback, `body`,
// standing in for compiled script code. A test builds functions with makeFunction, assigns `body`
// and goes through call() or run(). The callback gets the running function's start position, so
// tests that use several functions tell them apart by numbers such as 20 and 30. It answers
// nonzero for success, and a value it leaves on valueStack becomes the result. Script messages
// collect in `sink.errors`, which is compared as whole text, so tests that provoke several
// messages clear it in between.
class ScriptFunctions : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        f = makeFunction(10, "f", {"a", "b"});
    }
    void TearDown() override {
        // `f` is in this list as well, so it needs no release of its own. The functions go before
        // the base fixture takes its part down.
        for (Value* v : made) v->release();
        CallableWorld::TearDown();
    }

    // A function with body start `start` and parameters at slots 0, 1, ...
    UserFunctionValue* makeFunction(int start, const char* name,
                                    std::initializer_list<const char*> names,
                                    VType type = VTUnknown, unsigned short flags = 0) {
        // A new value has no owner yet. The reference taken here belongs to `made`, so tests
        // borrow the returned pointer and must not release it.
        auto* fn = new UserFunctionValue(start, name);
        fn->addRef();
        made.push_back(fn);
        int slot = 0;
        for (const char* p : names) {
            // Slots follow the order of the names: {"a", "b"} puts `a` in slot 0 and `b` in slot
            // 1, which are the numbers cell() expects. The same flags and declared type go to
            // every parameter of the function.
            fn->addParam(p, new LocalVariableValue(p, slot++, -1), flags, type);
        }
        return fn;
    }

    // Calls `fn` with the values (held by the array) and checks the stacks;
    // answers the result (one reference, released by the caller).
    Value* call(UserFunctionValue* fn, std::initializer_list<Value*> values) {
        // The array has a fixed size and the loop below does not check it, so a test may pass at
        // most kMaxCallArgs values.
        Value* array[kMaxCallArgs] = {};
        int n = 0;
        for (Value* v : values) {
            // This reference keeps a freshly made argument alive through the call. The matching
            // release below may destroy it, so a test that looks at an argument afterwards must
            // hold a reference of its own.
            v->addRef();
            array[n++] = v;
        }
        StackCounts before = counts();
        Value* result = fn->run(n, array, interp);
        // The counts are compared before the arguments are released, and with EXPECT rather than
        // ASSERT, so a mismatch still reaches the releases and the return.
        EXPECT_EQ(counts(), before);
        for (int k = 0; k < n; ++k) array[k]->release();
        return result;
    }

    // The value in slot `slot` of the running frame.
    Value* cell(int slot) const {
        // The answer is borrowed and means something only while a body runs, because frameBase
        // moves with each frame. With a frame base of 4, slot 1 is items[5].
        return interp->localStack->items[interp->localStack->frameBase + slot];
    }

    UserFunctionValue* f = nullptr;
    std::vector<Value*> made;
};

TEST_F(ScriptFunctions, MissingTrailingArgumentsAreUntyped) {
    Value* seenB = nullptr;
    body = [&](Interpreter*, int) {
        // One argument is passed for two parameters, so slot 1 has to be filled by the call
        // itself. The test compares the pointer with interp->noValue, not just the type.
        seenB = cell(1);
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(f, {new IntValue(1)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(seenB, interp->noValue);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(ScriptFunctions, BodyResultComesFromTheValueStack) {
    body = [&](Interpreter* I, int) {
        // The cells hold 2 and 3, so the body leaves 5 as its result.
        Value* sum = new IntValue(static_cast<IntValue*>(cell(0))->value() +
                                  static_cast<IntValue*>(cell(1))->value());
        // The value stack owns one reference to each entry. That reference travels out with the
        // result, which is why the test adopts it instead of adding another.
        sum->addRef();
        I->valueStack->push(sum);
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(f, {new IntValue(2), new IntValue(3)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<IntValue*>(result.get())->value(), 5);
}

TEST_F(ScriptFunctions, EmptyBodyGivesANewUntypedValue) {
    // An entry already lies on the value stack before the call. A body that pushes nothing must
    // not have this entry taken as its result, so the call has to tell its own pushes from the
    // caller's.
    Value* outside = new IntValue(8);
    outside->addRef();
    interp->valueStack->push(outside);
    ValueRef result = ValueRef::adopt(call(f, {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->type(), VTUnknown);
    EXPECT_EQ(interp->valueStack->top(), outside);  // the caller's value stays
    interp->valueStack->pop()->release();
}

TEST_F(ScriptFunctions, Refusals) {
    struct Row {
        // In a row's arguments a null pointer marks an empty position. Unlike a missing trailing
        // argument it is counted: two positions are passed here with the second one empty, and
        // that is refused, while passing only one would be accepted.
        const char* what;
        std::vector<Value*> arguments;
        VType declared;
        std::string message;
    } rows[] = {
        {"empty position",
         {new IntValue(1), nullptr},
         VTUnknown,
         "mandatory argument 'b' is missed in function 'g()' call\n"},
        {"one too many",
         {new IntValue(1), new IntValue(2), new IntValue(3)},
         VTUnknown,
         "wrong arguments in 'g()'\n"},
        {"failing conversion",
         {new IntValue(1), new StringValue("x")},
         VTInteger,
         "wrong argument 'b' type ['string' vs 'integer'] in function 'g()' call\n"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink.errors.clear();
        // Each row gets its own function, because the declared type is fixed when the parameters
        // are added.
        UserFunctionValue* g = makeFunction(20, "g", {"a", "b"}, row.declared);
        bool ran = false;
        // The assignment also serves as the answer, nonzero for success. `ran` staying false shows
        // that the refusal came before the body was entered.
        body = [&](Interpreter*, int) { return ran = true; };
        Value* array[kMaxCallArgs] = {};
        int n = 0;
        for (Value* v : row.arguments) {
            // The empty position is passed as the interpreter's noValue, so run() still receives a
            // real pointer that can be counted and released like the others.
            array[n] = v != nullptr ? v : interp->noValue;
            array[n++]->addRef();
        }
        StackCounts before = counts();
        EXPECT_EQ(g->run(n, array, interp), nullptr);
        // A refusal can come after some arguments have been bound, as with 'b' here, so whatever
        // was pushed by then has to be taken off again.
        EXPECT_EQ(counts(), before);
        EXPECT_FALSE(ran);
        EXPECT_EQ(sink.errors, row.message);
        for (int k = 0; k < n; ++k) array[k]->release();
    }
}

TEST_F(ScriptFunctions, SuccessfulConversionReplacesTheArgument) {
    UserFunctionValue* g = makeFunction(20, "g", {"a"}, VTReal);
    // The hook stands in for the conversion to the declared type: the integer 4 comes back as a
    // new real value. The body must then find a VTReal in slot 0, not the integer that was passed.
    vunHooks().convertValue = [](void* v, int, void*) -> void* {
        return new RealValue(static_cast<IntValue*>(v)->value());
    };
    VType seen = VTUnknown;
    body = [&](Interpreter*, int) {
        seen = cell(0)->type();
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(g, {new IntValue(4)}));
    EXPECT_EQ(seen, VTReal);
}

TEST_F(ScriptFunctions, FailedBodyGivesNull) {
    body = [](Interpreter*, int) { return 0; };
    // A body that answers 0 gives no result, and call() still compares the stack counts, so the
    // failing way out must clear the frame just as the normal one does.
    EXPECT_EQ(call(f, {new IntValue(1)}), nullptr);
}

TEST_F(ScriptFunctions, ReferenceParameterWrittenBack) {
    UserFunctionValue* g = makeFunction(20, "g", {"x"}, VTUnknown, kParamReference);
    auto* var = new GlobalVariableValue("v", new IntValue(1));
    // Keeps the variable alive past the call, since call() gives its own reference back before the
    // test reads the variable.
    ValueRef keep(var);
    body = [&](Interpreter* I, int) {
        // A C++ reference to the stack cell itself, so the assignment below changes what the frame
        // holds and not a local copy of the pointer.
        Value*& slot = I->localStack->items[I->localStack->frameBase];
        Value* changed = new IntValue(5);
        // The cell owns its value: the new one gets its reference first, then the old one gives up
        // its own, and only then is the pointer exchanged.
        changed->addRef();
        slot->release();
        slot = changed;
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(g, {var}));
    ASSERT_TRUE(result);
    ASSERT_EQ(var->getValue(interp)->type(), VTInteger);
    // The body touched only its own cell. The change from 1 to 5 in the variable therefore comes
    // from the end of the call, which writes the parameter back.
    EXPECT_EQ(static_cast<IntValue*>(var->getValue(interp))->value(), 5);
}

TEST_F(ScriptFunctions, PlainParameterLeavesTheCallersVariable) {
    // The body is the same as in the test by reference; only the kParamReference flag is absent,
    // so the variable must still hold 1.
    UserFunctionValue* g = makeFunction(20, "g", {"x"});
    auto* var = new GlobalVariableValue("v", new IntValue(1));
    ValueRef keep(var);
    body = [&](Interpreter* I, int) {
        Value*& slot = I->localStack->items[I->localStack->frameBase];
        Value* changed = new IntValue(5);
        changed->addRef();
        slot->release();
        slot = changed;
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(g, {var}));
    EXPECT_EQ(static_cast<IntValue*>(var->getValue(interp))->value(), 1);
}

// The marks of a reference belong to its call: once it has ended, a call
// by value cannot write its parameter back into the variable (they used to
// stay on the value, and the second call wrote 100 back).
TEST_F(ScriptFunctions, AReferenceEndsWithItsCall) {
    UserFunctionValue* byRef = makeFunction(20, "byRef", {"x"}, VTUnknown, kParamReference);
    UserFunctionValue* plain = makeFunction(30, "plain", {"y"});
    auto* var = new GlobalVariableValue("v", new IntValue(1));
    ValueRef keep(var);
    int stored = 0;
    // The body captures `stored` by reference, so the same callback writes 5 in the first call and
    // 100 in the second.
    body = [&](Interpreter* I, int start) {
        UserFunctionValue* running = start == 20 ? byRef : plain;
        // The value is set through the parameter's variable, not by exchanging the cell, so it
        // takes the path on which reference marks on the value would matter.
        return running->params[0].variable->setValue(new IntValue(stored), I) ? 1 : 0;
    };
    stored = 5;
    ValueRef first = ValueRef::adopt(call(byRef, {var}));
    ASSERT_EQ(static_cast<IntValue*>(var->getValue(interp))->value(), 5);
    EXPECT_FALSE(var->getValue(interp)->hasFlag(kReferenceMarks));
    stored = 100;
    ValueRef second = ValueRef::adopt(call(plain, {var}));
    EXPECT_EQ(static_cast<IntValue*>(var->getValue(interp))->value(), 5);
}

// A value that a running call took by reference, passed on by value, is
// bound as a copy of its own without the marks; passed on by reference it
// is the value itself.
TEST_F(ScriptFunctions, AValueMarkedByARunningCallIsPassedByValueAsACopy) {
    auto* var = new GlobalVariableValue("v", new IntValue(7));
    ValueRef keep(var);
    Value* held = var->getValue(interp);
    // The marks are set by hand to imitate a value that a running call holds by reference; no call
    // is needed for this test.
    held->setFlag(kReferenceMarks);
    FunctionParam byValue("y", nullptr, 0, VTUnknown, 0);
    FunctionParam byRef("x", nullptr, kParamReference, VTUnknown, 0);
    ValueRef copy(variableArgumentValue(var, byValue, interp, interp));
    EXPECT_NE(copy.get(), held);
    EXPECT_FALSE(copy->hasFlag(kReferenceMarks));
    EXPECT_EQ(static_cast<IntValue*>(copy.get())->value(), 7);
    // Passing by reference gives the variable's own value, so identity is checked and no reference
    // is taken over. The marks must also survive, since the call that set them is still considered
    // running.
    EXPECT_EQ(variableArgumentValue(var, byRef, interp, interp), held);
    EXPECT_TRUE(held->hasFlag(kReferenceMarks));
}

TEST_F(ScriptFunctions, NestedFunctionReadsItsParentsCellAndKeepsASnapshot) {
    // f(a, b) defines g, whose body reads f's `a` one frame level out.
    UserFunctionValue* g = makeFunction(30, "g", {});
    // The parent link makes g a nested function: while f runs, g can reach f's cells, and g
    // leaving f as a result has to become a snapshot.
    g->setParent(f);
    // Slot 0 at level 1 means the first cell of the enclosing function's frame, here the 7 passed
    // for `a`.
    LocalVariableValue* outerA = new LocalVariableValue("a", 0, 1);
    ValueRef keepA(outerA);
    std::vector<int> readInG;
    body = [&](Interpreter* I, int from) {
        if (from == 30) {
            readInG.push_back(static_cast<IntValue*>(outerA->getValue(I))->value());
            return 1;
        }
        // In f: call g, then return g.
        ValueRef inner = ValueRef::adopt(g->run(0, nullptr, I));
        // The stack needs its own reference to g. `made` keeps another one, so g outlives f's
        // result.
        g->addRef();
        I->valueStack->push(g);
        return 1;
    };
    ValueRef returned = ValueRef::adopt(call(f, {new IntValue(7), new IntValue(8)}));
    ASSERT_TRUE(returned);
    // The result is a separate value: it has no parent any more and carries the two cells of f, 7
    // and 8, in `captured`.
    ASSERT_NE(returned.get(), g);
    auto* snapshot = static_cast<UserFunctionValue*>(returned.get());
    EXPECT_EQ(snapshot->parent, nullptr);
    ASSERT_NE(snapshot->captured, nullptr);
    EXPECT_EQ(snapshot->captured->size(), 2u);
    // f has ended and its frame is gone, so this second reading of 7 can only come from the
    // captured cells.
    ValueRef later = ValueRef::adopt(call(snapshot, {}));
    EXPECT_EQ(readInG, (std::vector<int>{7, 7}));
}

TEST_F(ScriptFunctions, BodylessFunction) {
    ValueRef null(new NULLValue(VTUnknown));
    EXPECT_EQ(f->eq(null.get()), sharedLogical(false));
    // Assigning the null value takes the body away. The same comparison that was false before now
    // answers true, and a call is refused with a message instead of running.
    EXPECT_TRUE(f->setValue(null.get(), interp));
    EXPECT_EQ(f->eq(null.get()), sharedLogical(true));
    EXPECT_EQ(call(f, {}), nullptr);
    EXPECT_EQ(sink.errors, "function 'f' has no body\n");
}

TEST_F(ScriptFunctions, DeletedParent) {
    // The mark is set before the function is first called. The call must then be refused and leave
    // no result.
    f->parentDeleted = 1;
    EXPECT_EQ(call(f, {}), nullptr);
    EXPECT_EQ(sink.errors, "parent of the function 'f' was deleted\n");
}

TEST_F(ScriptFunctions, NinthFrameBaseOverflows) {
    UserFunctionValue* g = makeFunction(30, "g", {});
    g->captured = new std::vector<Value*>;
    // Seven bases pushed by hand leave room for one more: the call's own is the eighth and fits.
    // After another push by hand, the next call would need a ninth.
    for (int k = 0; k < 7; ++k) interp->frameBases->push(0);
    ValueRef eighth = ValueRef::adopt(call(g, {}));
    EXPECT_TRUE(eighth);
    interp->frameBases->push(0);
    StackCounts before = counts();
    // run() is used directly because an exception would leave call() before its check. The counts
    // taken beforehand show that a call which throws also removes what it had pushed.
    EXPECT_THROW(g->run(0, nullptr, interp), EStackOverflow);
    EXPECT_EQ(counts(), before);
}

TEST_F(ScriptFunctions, BoundFunctionRunsWithItsObject) {
    ValueRef object(new IntValue(3));
    f->setLinkedValue(object.get(), true);
    Value* seenThis = nullptr;
    body = [&](Interpreter* I, int) {
        // While the body runs, the bound object itself is on top of thisStack, so the test
        // compares pointers.
        seenThis = I->thisStack->top();
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(f, {}));
    EXPECT_EQ(seenThis, object.get());
    // f lives until TearDown while `object` ends with this test, so the link is taken away before
    // the object goes.
    f->setLinkedValue(nullptr, true);
}

TEST_F(ScriptFunctions, RecursionPushesTheRunningStackOnce) {
    int depth = 0;
    body = [&](Interpreter* I, int) {
        // This holds at each of the three depths: the nested calls run on the same stack and must
        // not enter it again.
        EXPECT_EQ(I->callStack->count, 1);
        // Depths 1 and 2 call again and depth 3 stops, which gives three runs of the body.
        if (++depth < 3) ValueRef inner = ValueRef::adopt(f->run(0, nullptr, I));
        return 1;
    };
    ValueRef result = ValueRef::adopt(call(f, {}));
    EXPECT_EQ(depth, 3);
}

TEST_F(ScriptFunctions, NamesAndLists) {
    UserFunctionValue* g = makeFunction(30, "g", {"x"});
    g->addLocal("y", new LocalVariableValue("y", 1, -1), 1);
    g->setParent(f);
    // The parent's name comes first and is joined with '&'. setParent also files g with f, which
    // is how getChild finds it by name.
    EXPECT_EQ(std::string(g->full_name().cs()), "f&g");
    EXPECT_EQ(f->getChild("g"), g);
    EXPECT_FALSE(g->showInList());
    // The three answers differ: 1 for the parameter, 0 for the local variable and -1 for an
    // unknown name. Zero therefore does not mean that the name is absent.
    EXPECT_EQ(g->name2index("x", 0), 1);
    EXPECT_EQ(g->name2index("y", 0), 0);
    EXPECT_EQ(g->name2index("z", 0), -1);
    // A name that begins with a digit keeps a function out of the list even without a parent;
    // above, g was left out while it had one.
    UserFunctionValue* digit = makeFunction(30, "1f", {});
    EXPECT_FALSE(digit->showInList());
    EXPECT_TRUE(f->showInList());
    // The list covers one parameter and one local, hence 2. The caller owns the collection and
    // deletes it.
    TCollection* list = g->LocalList();
    EXPECT_EQ(list->count, 2);
    delete list;
}

TEST_F(ScriptFunctions, ExternalFunctionWithoutItsLibraryIsRefusedAndNeverRuns) {
    auto* ext = new ExternalFunctionValue(0, "ext");
    ValueRef keep(ext);
    EXPECT_FALSE(ext->set_module("libnothing_here.so", "sym", 3, VTInteger));
    const std::string opening = "can not open module 'libnothing_here.so'. Reason : ";
    // Only the start is compared, because the reason that follows it comes from the system's
    // loader and differs between platforms.
    EXPECT_EQ(sink.errors.substr(0, opening.size()), opening);
    EXPECT_EQ(ext->library, nullptr);
    // The symbol name is kept although the library could not be opened.
    EXPECT_STREQ(ext->symbol.cs(), "sym");
    EXPECT_TRUE(ext->isExternal());
    sink.errors.clear();
    EXPECT_EQ(ext->run(0, nullptr, interp), nullptr);
    EXPECT_EQ(sink.errors, "this feature is not supported in this release\n");
}

TEST_F(ScriptFunctions, MacroPushesNoResult) {
    UserMacroValue macro(0, "m");
    // The macro is a local object. The extra reference keeps a release inside the calls from
    // bringing its count to zero and deleting it.
    macro.addRef();
    EXPECT_FALSE(macro.pushResult());
    EXPECT_TRUE(f->pushResult());
}

TEST_F(ScriptFunctions, RedefinitionAndCopies) {
    UserFunctionValue* g = makeFunction(40, "g", {"x", "y", "z"});
    g->bodyEnd = 44;
    ValueRef number(new IntValue(1));
    // Only a function can replace a function: the number is refused, and g then gives f its start
    // 40, its end 44 and its three parameters.
    EXPECT_FALSE(f->replaceWith(number.get()));
    EXPECT_TRUE(f->replaceWith(g));
    EXPECT_EQ(f->bodyStart, 40);
    EXPECT_EQ(f->bodyEnd, 44);
    EXPECT_EQ(f->numArgs(), 3);
    EXPECT_FALSE(f->setValue(number.get(), interp));
    EXPECT_TRUE(f->setValue(g, interp));
    EXPECT_EQ(f->eq(g), sharedLogical(true));
    ValueRef copy(g->MakeCopy());
    auto* c = static_cast<UserFunctionValue*>(copy.get());
    EXPECT_NE(c, g);
    EXPECT_EQ(c->bodyStart, 40);
    // The copy is a new function value, but its parameter records point to the same variable
    // objects as the original's.
    EXPECT_EQ(c->params[0].variable, g->params[0].variable);
    EXPECT_EQ(g->asLogicalValue(interp), sharedLogical(true));
}

// The facts of a plain frame are read once and kept: every change of the
// parameters, the locals, the parent or the body that changes them is seen
// by the next question. Each row starts from g(a, b), asked once first.
TEST_F(ScriptFunctions, PlainFrameFactsFollowEveryChange) {
    ValueRef bound(new IntValue(3));
    struct Row {
        const char* what;
        // Some rows write through the pointer that getParam hands out, after getParam has
        // returned. The kept facts must therefore be given up when the pointer is handed out,
        // since the write itself passes no method of the function.
        std::function<void(UserFunctionValue*)> change;
        // The index is the number of arguments. For g(a, b), {true, true, true, false} means that
        // 0, 1 or 2 arguments give a plain frame and 3 are too many.
        std::vector<bool> plainUpTo;  // hasPlainFrame(0), (1), ...
        int params;
        int locals;
        bool bound = false;  // bound to an object, which the loop's calls do not take
    } rows[] = {
        {"nothing", [](UserFunctionValue*) {}, {true, true, true, false}, 2, 0},
        {"a typed parameter added",
         [](UserFunctionValue* g) {
             // Only a call that reaches the typed parameter loses the plain frame: 0 to 2
             // arguments stay plain and 3 do not. An untyped `c`, as in the next row, lets 3 pass
             // as well and stops at 4.
             g->addParam("c", new LocalVariableValue("c", 2, -1), 0, VTInteger);
         },
         {true, true, true, false},
         3,
         0},
        {"an untyped parameter added",
         [](UserFunctionValue* g) {
             g->addParam("c", new LocalVariableValue("c", 2, -1), 0, VTUnknown);
         },
         {true, true, true, true, false},
         3,
         0},
        {"a parameter by reference added",
         [](UserFunctionValue* g) {
             g->addParam("c", new LocalVariableValue("c", 2, -1), kParamReference, VTUnknown);
         },
         {true, true, true, false},
         3,
         0},
        {"the first parameter made by reference",
         [](UserFunctionValue* g) { g->getParam(0)->flags |= kParamReference; },
         {true, false, false},
         2,
         0},
        {"the second parameter typed, by name",
         [](UserFunctionValue* g) { g->getParam("b")->type = VTInteger; },
         {true, true, false},
         2,
         0},
        {"a local added",
         [](UserFunctionValue* g) { g->addLocal("t", new LocalVariableValue("t", 2, -1), 0); },
         {true, true, true, false},
         2,
         1},
        {"the parameters cleared",
         [](UserFunctionValue* g) { g->clearData(false, false); },
         {true, false},
         0,
         0},
        {"a parent given", [this](UserFunctionValue* g) { g->setParent(f); }, {false, false}, 2, 0},
        {"a parent given and taken back",
         [this](UserFunctionValue* g) {
             g->setParent(f);
             // Asking here makes the function keep a negative answer, so the row also shows that
             // taking the parent back gives up that answer.
             EXPECT_FALSE(g->hasPlainFrame(0));
             g->setParent(nullptr);
         },
         {true, true, true, false},
         2,
         0},
        {"defined again with a typed parameter",
         [this](UserFunctionValue* g) { g->replaceWith(makeFunction(50, "h", {"x"}, VTReal)); },
         {true, false},
         1,
         0},
        {"the body taken away",
         [this](UserFunctionValue* g) {
             ValueRef null(new NULLValue(VTUnknown));
             g->setValue(null.get(), interp);
         },
         {false, false},
         2,
         0},
        {"the parent deleted", [](UserFunctionValue* g) { g->markParentDeleted(); }, {false}, 2, 0},
        // A bound function keeps its plain frame, but a call made in the
        // loop pushes no bound object: only the loop's answer changes.
        {"bound to an object",
         [&bound](UserFunctionValue* g) { g->setLinkedValue(bound.get(), true); },
         {true, true, true, false},
         2,
         0,
         true},
        {"bound, then a local added",
         [&bound](UserFunctionValue* g) {
             g->setLinkedValue(bound.get(), true);
             g->addLocal("t", new LocalVariableValue("t", 2, -1), 0);
         },
         {true, true, true, false},
         2,
         1,
         true},
        {"bound and set free",
         [&bound](UserFunctionValue* g) {
             g->setLinkedValue(bound.get(), true);
             EXPECT_FALSE(g->hasLoopFrame(0));
             g->setLinkedValue(nullptr, true);
         },
         {true, true, true, false},
         2,
         0},
        {"bound to an object that goes",
         [](UserFunctionValue* g) {
             ValueRef object(new IntValue(4));
             g->setLinkedValue(object.get(), true);
             EXPECT_FALSE(g->hasLoopFrame(0));
             // Both sides of the link are undone by hand, first the object's and then the
             // function's, as when a bound object goes. Afterwards the loop's answer must be
             // positive again.
             object->delSafePointer(g);
             g->delSafePointer(object.get());
         },
         {true, true, true, false},
         2,
         0},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        UserFunctionValue* g = makeFunction(20, "g", {"a", "b"});
        // Both answers are read, and kept, before the change.
        ASSERT_TRUE(g->hasPlainFrame(2));
        ASSERT_TRUE(g->hasLoopFrame(2));
        // Two parameters and no local make two slots; this is the state that every row starts
        // from.
        EXPECT_EQ(g->frameSlots, 2);
        row.change(g);
        for (size_t n = 0; n < row.plainUpTo.size(); ++n) {
            EXPECT_EQ(g->hasPlainFrame(static_cast<int>(n)), row.plainUpTo[n]) << "n = " << n;
            EXPECT_EQ(g->hasLoopFrame(static_cast<int>(n)), row.plainUpTo[n] && !row.bound)
                << "n = " << n;
        }
        // The counts are compared only where a call without arguments has a plain frame; the rows
        // that expect none leave them unchecked.
        if (row.plainUpTo.front()) {
            EXPECT_EQ(g->frameParams, row.params);
            EXPECT_EQ(g->frameLocals, row.locals);
        }
        if (g->hasLoopFrame(0)) {
            EXPECT_EQ(g->frameSlots, row.params + row.locals);
        }
        // g stays in `made` until TearDown, after `bound` is gone, so the link must not outlive
        // the row.
        if (g->linkedValue != nullptr) g->setLinkedValue(nullptr, true);
    }
}

// A function defined again while its call runs: the call's end takes down
// the frame its start built (two parameters and a local here), whatever the
// new definition holds, and reads the records it was built from; those are
// kept while the call runs and go at the next change once none runs.
TEST_F(ScriptFunctions, ACallTakesDownItsOwnFrameWhateverTheFunctionBecomes) {
    struct Row {
        const char* what;
        std::function<void(UserFunctionValue*)> change;
        int params;
        int locals;
    } rows[] = {
        {"more parameters and locals",
         [](UserFunctionValue* g) {
             g->clearData(true, false);
             // The slot is read from paramCount() before the parameter is added, so x, y and z get
             // 0, 1 and 2.
             for (const char* p : {"x", "y", "z"})
                 g->addParam(p, new LocalVariableValue(p, g->paramCount(), -1), 0, VTUnknown);
             for (const char* l : {"s", "t", "u", "v"})
                 g->addLocal(l, new LocalVariableValue(l, 3 + g->frameLocals, -1), 1);
         },
         3, 4},
        {"no parameter and no local", [](UserFunctionValue* g) { g->clearData(true, false); }, 0,
         0},
        {"defined again by another function",
         [this](UserFunctionValue* g) {
             UserFunctionValue* h = makeFunction(60, "h", {"p", "q", "r", "s", "t"});
             h->addLocal("w", new LocalVariableValue("w", 5, -1), 1);
             g->replaceWith(h);
         },
         5, 1},
    };
    // The class's own step that takes a variable out of its chain.
    auto* const savedDelete = vunHooks().classDeleteObj;
    // The hook forwards to the real DeleteObj, so the end of the frame actually clears the current
    // object. The former hook is put back after the loop.
    vunHooks().classDeleteObj = [](void* cls, void* object, void* interp) {
        static_cast<ClassValue*>(cls)->DeleteObj(static_cast<VunObjectValue*>(object),
                                                 static_cast<Interpreter*>(interp));
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        UserFunctionValue* g = makeFunction(20, "g", {"a", "b"});
        g->addLocal("t", new LocalVariableValue("t", 2, -1), 1);
        LocalVariableValue* const a = g->params[0].variable;
        // This is the address of the parameter records themselves, not a copy. Reading through it
        // after the change works only if the old records are kept alive instead of being freed.
        const FunctionParam* const built = g->params.data();
        ValueRef seven(new IntValue(7));
        body = [&](Interpreter* I, int) {
            // The parameter becomes the current object of its type: the
            // frame's end must take it out again.
            interp->currentObjects[VTInteger] = a;
            row.change(g);
            EXPECT_NE(g->retired, nullptr);
            // The records the call was built from are still there.
            EXPECT_EQ(built[0].variable, a);
            // The counts are kept facts, so they are read anew before the comparison; they
            // describe the new definition while the old frame is still on the stack.
            g->readFrameFacts();
            EXPECT_EQ(g->frameParams, row.params);
            EXPECT_EQ(g->frameLocals, row.locals);
            // The caller's frame lies below this one, untouched.
            EXPECT_EQ(I->localStack->count - I->localStack->frameBase, 3);
            return 1;
        };
        ValueRef result = ValueRef::adopt(call(g, {seven.get(), seven.get()}));
        // `a` is no longer among g's parameters at this point. That it was still taken out shows
        // that the end of the call worked from the old records.
        EXPECT_EQ(interp->currentObjects[VTInteger], nullptr);
        ASSERT_NE(g->retired, nullptr);
        // No call runs now: the next change lets the old records go.
        g->clearData(false, false);
        EXPECT_EQ(g->retired, nullptr);
        // The callback captures this row's locals by reference, and they end with the iteration,
        // so it must not stay callable.
        body = nullptr;
    }
    vunHooks().classDeleteObj = savedDelete;
}

TEST_F(ScriptFunctions, DisplayTexts) {
    new ClassValue("function", "func", VTFunction, classes);
    new ClassValue("macro", "macro", VTMacro, classes);
    // The text begins just after the keyword, which asString puts in front. It is static because f
    // keeps pointers into it until TearDown.
    static const char kSource[] = " f(a, b)\n  return a + b\nendfunction\nf(1, 2)";
    // The declaration ends before this line break, so the call `f(1, 2)` that follows stays out of
    // the displayed text.
    const char* declarationEnd = std::strstr(kSource, "\nf(1");
    f->sourceStart = kSource;
    f->sourceEnd = declarationEnd;
    UserFunctionValue* bare = makeFunction(20, "g", {});
    // A parameter with an empty name still takes its place in the short text, which is why two
    // spaces stand before `k`.
    UserFunctionValue* unnamed = makeFunction(20, "h", {"", "k"});
    UserMacroValue macro(0, "m", kOrdinaryFlags, VTMacro);
    macro.addRef();
    macro.addParam("x", nullptr, 0, VTUnknown);
    ExternalFunctionValue external(0, "ext");
    external.addRef();
    struct Row {
        UserFunctionValue* function;
        const char* shortText;
        const char* text;
    } rows[] = {
        {f, "function f( a b );", "function f(a, b)\n  return a + b\nendfunction"},
        {bare, "function g();", "function"},
        {unnamed, "function h(  k );", "function"},
        {&macro, "macro m( x );", "macro"},
        {&external, "function ext();", "function"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shortText);
        EXPECT_EQ(std::string(r.function->asShortString(nullptr).cs()), r.shortText);
        // Only f was given a source range, so the others show just their class word, "function" or
        // "macro".
        EXPECT_EQ(std::string(r.function->asString(nullptr, nullptr).cs()), r.text);
    }
}

}  // namespace
