// Object listing: the three line layouts in name order, the cut texts, the
// pager quit, and bulk deletion with its count line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "base/collect.h"
#include "tests/failed_check_pattern.h"
#include "tests/values/callable_fixture.h"
#include "values/linkvalue.h"
#include "values/objectlisting.h"

namespace objectlisting_test {

namespace {

Value* makeSeven(int, Value**, Interpreter*) { return new IntValue(7); }

// Objects go into the global table, the listing functions write to the message sink, and lines()
// splits that output for comparison. The tests cover the line layouts, the type mask and name
// pattern, the pager, deletion, and the parameters and locals of a running function.
class Listing : public CallableWorld {
protected:
    // The hook is set after the base SetUp so that it replaces one installed there. It reads the
    // current object from the interpreter passed in, so a test picks the current object by filling
    // interp->currentObjects.
    void SetUp() override {
        CallableWorld::SetUp();
        vunHooks().classGetCurrent = [](void* cls, void* i) -> void* {
            const int code = static_cast<ClassValue*>(cls)->typeCode;
            return static_cast<Interpreter*>(i)->currentObjects[code];
        };
        // Type codes serve directly as bit positions, so this mask lets through integers and
        // nothing else.
        intMask.qSetBit('i');
    }

    // The returned pointer carries no reference of its own; it is meant for use while the table
    // still holds the variable.
    VunObjectValue* variable(const char* name, Value* v) {
        auto* var = new GlobalVariableValue(name, v, kOrdinaryFlags);
        globals->Insert(var);
        return var;
    }

    // Cuts the sink's text at each newline and leaves the newline out. Text after the last newline
    // is dropped: "a\nb\nc" gives "a" and "b".
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t nl; (nl = sink.out.find('\n', from)) != std::string::npos; from = nl + 1) {
            out.push_back(sink.out.substr(from, nl - from));
        }
        return out;
    }

    // One bit for each of the 900 type codes, set here and clear in intMask.
    VunBitSet all{900, 1};
    VunBitSet intMask{900, 0};
};

// The array and the integer get the extended line, the function the plain line, and the class its
// own line with an instance count and the instance names. The insertion order n, a, f, integer
// differs from the expected order a, f, integer, n, so the sorting is tested too.
TEST_F(Listing, ThreeLayoutsInNameOrder) {
    VunObjectValue* n = variable("n", new IntValue(5));
    // Makes n the current integer, which puts the star in the last column of its line.
    interp->currentObjects['i'] = n;
    variable("a", new IarrayValue(3, 0));
    globals->Insert(new BuildFunctionValue("f", makeSeven));
    globals->Insert(classes['i']);
    list(*globals, all, nullptr, nullptr, 0);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].rfind("a                   3 xxx ", 0), 0u);
    // Name 15, size 5, the "xxx" field 3 and text 40, with a blank after each of the first three,
    // then two closing columns: 67 characters in all.
    EXPECT_EQ(got[0].size(), 15u + 1 + 5 + 1 + 3 + 1 + 40 + 1 + 1);
    EXPECT_EQ(got[1].rfind("f              ", 0), 0u);
    // The plain line has no size or "xxx" field: the name takes 15 columns, the text 60 and the
    // mark 1.
    EXPECT_EQ(got[1].size(), 15u + 60 + 1);
    EXPECT_EQ(got[2], "integer             1 \"i int\"    \"n\"" + std::string(39, ' '));
    // An integer value asks for the extended line.
    EXPECT_EQ(got[3], "n                   1 xxx 5                                        *");
}

// Ten names of ten characters, joined by blanks, need 109 characters. The expected text keeps 37,
// three whole names with their blanks (33) and "vari", and adds " .." to reach 40. The count in
// front still says 10.
TEST_F(Listing, LongInstanceTextIsCut) {
    globals->Insert(classes['i']);
    for (int k = 1; k <= 10; ++k) {
        // The leading zero keeps name order equal to number order; without it "variable10" would
        // sort before "variable2" and change the expected text.
        variable(("variable" + std::string(k < 10 ? "0" : "") + std::to_string(k)).c_str(),
                 new IntValue(k));
    }
    VunBitSet classMask(900, 0);
    // With only classes let through, the integers get no lines of their own but are still counted
    // on the class line.
    classMask.qSetBit(VTClass);
    list(*globals, classMask, nullptr, nullptr, 0);
    EXPECT_EQ(sink.out,
              "integer            10 \"i int\"    "
              "\"variable01 variable02 variable03 vari ..\"  \n");
}

// The hook asks to quit from the start, yet one line is expected: the answer takes effect after a
// line is written, not before the first.
TEST_F(Listing, PagerQuitStopsTheListing) {
    for (const char* name : {"a", "b", "c"}) variable(name, new IntValue(1));
    vunHooks().pagerQuit = [] { return true; };
    list(*globals, all, nullptr, nullptr, 0);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("a ", 0), 0u);
}

TEST_F(Listing, PatternAndHiddenObjects) {
    variable("alpha", new IntValue(1));
    variable("beta", new IntValue(2));
    globals->Insert(classes['w']);  // never shown in lists
    // The pattern narrows what the mask lets through. The caller deletes the collection; the
    // objects stay in the table, as the second filter shows by finding both variables.
    TCollection* found = filter(*globals, all, "a*", nullptr, 0, false, false);
    ASSERT_EQ(found->count, 1);
    EXPECT_EQ(static_cast<VunObjectValue*>(found->items[0])->name, "alpha");
    delete found;
    found = filter(*globals, all, nullptr, nullptr, 0, false, false);
    // Three objects are in the table and the mask admits all types, so a count of 2 means that the
    // class was left out.
    EXPECT_EQ(found->count, 2);
    delete found;
}

TEST_F(Listing, DeletingAllIntegersReportsTheCount) {
    variable("a", new IntValue(1));
    variable("b", new IntValue(2));
    variable("s", new StringValue("x"));
    // A null list with count 0 puts no limit on the objects, so the mask alone decides: a and b
    // go, the string s stays.
    delete_list(*globals, intMask, nullptr, nullptr, 0, interp, true);
    EXPECT_EQ(sink.out,
              " Info> 2 instances of class 'integer' deleted.\n"
              " Info> To delete the class itself, use 'delete class integer'\n");
    // A deleted variable stays, holding the untyped value.
    EXPECT_NE(globals->atObj("a", false)->getType(0), VTInteger);
    EXPECT_EQ(globals->atObj("s", false)->getType(0), VTString);
}

// The same variable stands twice in the list, and the second entry must not lead to a second
// deletion or a message. The variable b passes the mask as well but is not listed, so it keeps its
// integer.
TEST_F(Listing, ObjectListedTwiceIsDeletedOnce) {
    VunObjectValue* a = variable("a", new IntValue(1));
    variable("b", new IntValue(2));
    VunObjectValue* objects[] = {a, a};
    delete_list(*globals, intMask, nullptr, objects, 2, interp, false);
    EXPECT_EQ(sink.out, "");  // no permission refusal, no count line with a list
    EXPECT_NE(a->getType(0), VTInteger);
    EXPECT_EQ(globals->atObj("b", false)->getType(0), VTInteger);
}

// A count of 0 or a null list means no restriction, so the answer is true. A negative count finds
// nothing, even for an object that is in the list.
TEST(ListingContains, Rows) {
    int x = 0, y = 0;
    // These pointers do not lead to real objects, so contains may compare addresses but must not
    // look inside them.
    auto* a = reinterpret_cast<VunObjectValue*>(&x);
    auto* b = reinterpret_cast<VunObjectValue*>(&y);
    VunObjectValue* list[] = {a, b};
    EXPECT_TRUE(contains(0, list, a));
    EXPECT_TRUE(contains(2, nullptr, a));
    EXPECT_FALSE(contains(-1, list, a));
    EXPECT_TRUE(contains(2, list, a));
    EXPECT_FALSE(contains(2, list, a));  // cleared after the first match
    // Clearing the entry for a leaves the rest of the list usable.
    EXPECT_TRUE(contains(2, list, b));
}

// Sets up a call by hand: the function f has parameter p in slot 0 and local q in slot 1, their
// values lie on the local stack, and pushing f on the call stack makes it the running function.
// Its variables are listed after the whole table, not sorted into it.
TEST_F(Listing, LocalVariablesFollowTheTable) {
    variable("g", new StringValue("x"));
    auto* f = new UserFunctionValue(4, "f");
    ValueRef keep(f);
    ASSERT_TRUE(f->addParam("p", new LocalVariableValue("p", 0, -1), 0, VType{}));
    ASSERT_TRUE(f->addLocal("q", new LocalVariableValue("q", 1, -1), 1));
    // The cells must lie in slot order, since p and q find their values by slot number: p shows 5
    // and q the text.
    Value* cells[] = {new IntValue(5), new StringValue("local text")};
    for (Value* v : cells) {
        // Each cell gets a counted reference before it is pushed; releaseAll gives these back at
        // the end.
        v->addRef();
        interp->localStack->push(v);
    }
    interp->callStack->push(f);
    list(*globals, all, nullptr, nullptr, 0);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].rfind("g ", 0), 0u);
    EXPECT_EQ(got[1], "p                   1 xxx 5                                         ");
    EXPECT_EQ(got[2].rfind("q              ", 0), 0u);
    EXPECT_EQ(f->params[0].variable->owner, globals);
    // The collecting filter takes them only when asked.
    std::unique_ptr<TCollection> without(filter(*globals, all, nullptr, nullptr, 0, false, false));
    // The sixth argument decides whether the locals are collected: without it only g is found,
    // with it g, p and q in that order.
    std::unique_ptr<TCollection> with(filter(*globals, all, nullptr, nullptr, 0, true, false));
    EXPECT_EQ(without->count, 1);
    ASSERT_EQ(with->count, 3);
    EXPECT_EQ(static_cast<VunObjectValue*>(with->items[2])->name, "q");
    // The name pattern applies to the locals too, so "p" drops both g and q.
    std::unique_ptr<TCollection> pattern(filter(*globals, all, "p", nullptr, 0, true, false));
    EXPECT_EQ(pattern->count, 1);
    interp->callStack->pop();
    releaseAll(*interp->localStack);
}

// The quit answered after g's line ends the whole listing; p must not follow, although its frame
// is set up just as in the test above.
TEST_F(Listing, PagerQuitInTheTableSkipsTheLocals) {
    variable("g", new IntValue(1));
    auto* f = new UserFunctionValue(4, "f");
    ValueRef keep(f);
    ASSERT_TRUE(f->addParam("p", new LocalVariableValue("p", 0, -1), 0, VType{}));
    Value* cell = new IntValue(5);
    cell->addRef();
    interp->localStack->push(cell);
    interp->callStack->push(f);
    vunHooks().pagerQuit = [] { return true; };
    list(*globals, all, nullptr, nullptr, 0);
    EXPECT_EQ(lines().size(), 1u);
    interp->callStack->pop();
    releaseAll(*interp->localStack);
}

// Both objects have type VTUnknown and meet the same full mask with hidden objects allowed. They
// differ only in the name, so it is the empty name that shuts the first one out.
TEST_F(Listing, ThePlaceholderNeverPasses) {
    ValueRef placeholder(new VunObjectValue("", VTUnknown));
    VunObjectValue* object = static_cast<VunObjectValue*>(placeholder.get());
    FilterData data;
    data.mask = &all;
    data.withHidden = true;
    EXPECT_FALSE(check_node(object, &data));
    ValueRef named(new VunObjectValue("x", VTUnknown));
    object = static_cast<VunObjectValue*>(named.get());
    EXPECT_TRUE(check_node(object, &data));
}

// The class line reads the same whether the lister gathered the instances
// of every type beforehand or the line scans the table itself.
TEST_F(Listing, ClassLineWithAndWithoutTheSummary) {
    globals->Insert(classes['i']);
    globals->Insert(classes['s']);
    variable("n", new IntValue(1));
    variable("m", new IntValue(2));
    variable("t", new StringValue("x"));
    VunBitSet classMask(900, 0);
    classMask.qSetBit(VTClass);
    list(*globals, classMask, nullptr, nullptr, 0);
    const std::string summarised = sink.out;
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_NE(summarised.find("integer             2 \"i int\"    \"n m\""), std::string::npos);
    EXPECT_NE(summarised.find("string              1 \"s str\"    \"t\""), std::string::npos);
    // The sink collects text across calls, so it has to be emptied before the second run can be
    // compared as a whole.
    sink.out.clear();
    std::unique_ptr<TCollection> none(new TCollection(4, 4));
    // Calls the line printer directly with an empty collection, which is the route where the class
    // line has to find its instances by scanning the table.
    filter(*globals, print_node, none.get(), classMask, nullptr, nullptr, 0, false, false);
    EXPECT_EQ(sink.out, summarised);
}

// Every caller's mask covers all 900 type codes; a shorter one is a fault.
TEST_F(Listing, TypeCodeBeyondTheMaskIsAFailedCheck) {
    // The integer's type code 'i' is 105, well past the 10 bits of the mask below.
    VunObjectValue* n = variable("n", new IntValue(1));
    VunBitSet tooShort(10, 1);
    FilterData data;
    data.mask = &tooShort;
    EXPECT_DEATH(check_node(n, &data), failedCheck("code < data->mask->size()", "check_node"));
}

// Texts past the column are cut: the extended line's short text above 40
// characters to 37 and " ..", the plain line's above 60 to 57 and " ..".
TEST_F(Listing, LongShortTextsAreCut) {
    // Lies outside the mask, so the target gets no line; its 45 characters only make the link's
    // text too long.
    const std::string target(45, 't');
    VunObjectValue* far = variable(target.c_str(), new IntValue(1));
    variable("k", new LinkValue(far));
    variable("s", new StringValue(std::string(70, 's').c_str()));
    const std::string function(65, 'f');
    globals->Insert(new BuildFunctionValue(function.c_str(), makeSeven));
    VunBitSet mask(900, 0);
    mask.qSetBit(VTLink);
    mask.qSetBit(VTString);
    mask.qSetBit(VTFunction);
    list(*globals, mask, nullptr, nullptr, 0);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    // The 15-column name field pads but does not cut: all 65 characters appear, followed by the
    // first 57 of the text.
    EXPECT_EQ(got[0], function + function.substr(0, 57) + " .. ");  // mark column blank
    // The arrow counts towards the 37 characters kept, which leaves room for 35 of the target's
    // name.
    EXPECT_EQ(got[1], "k                   1 xxx ->" + std::string(35, 't') + " ..  ");
    // The opening quote takes one of the 37 places, so 36 letters remain. The size column still
    // gives the full length, 70.
    EXPECT_EQ(got[2], "s                  70 xxx \"" + std::string(36, 's') + " ..  ");
}

}  // namespace

}  // namespace objectlisting_test
