// Object listing: the three line layouts in name order, the cut texts, the
// pager quit, and bulk deletion with its count line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/objectlisting.h"

namespace {

Value* makeSeven(int, Value**, Interpreter*) { return new IntValue(7); }

class Listing : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        vunHooks().classGetCurrent = [](void* cls, void* i) -> void* {
            return static_cast<Interpreter*>(i)->currentObjects[static_cast<ClassValue*>(cls)->typeCode];
        };
        intMask.qSetBit('i');
    }

    VunObjectValue* variable(const char* name, Value* v) {
        auto* var = new GlobalVariableValue(name, v, kOrdinaryFlags);
        globals->Insert(var);
        return var;
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t nl; (nl = sink.out.find('\n', from)) != std::string::npos; from = nl + 1) {
            out.push_back(sink.out.substr(from, nl - from));
        }
        return out;
    }

    VunBitSet all{900, 1};
    VunBitSet intMask{900, 0};
};

TEST_F(Listing, ThreeLayoutsInNameOrder) {
    VunObjectValue* n = variable("n", new IntValue(5));
    interp->currentObjects['i'] = n;
    variable("a", new IarrayValue(3, 0));
    globals->Insert(new BuildFunctionValue("f", makeSeven));
    globals->Insert(classes['i']);
    list(*globals, all, nullptr, nullptr, 0);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].rfind("a                   3 xxx ", 0), 0u);
    EXPECT_EQ(got[0].size(), 15u + 1 + 5 + 1 + 3 + 1 + 40 + 1 + 1);
    EXPECT_EQ(got[1].rfind("f              ", 0), 0u);
    EXPECT_EQ(got[1].size(), 15u + 60 + 1);
    EXPECT_EQ(got[2], "integer             1 \"i int\"    \"n\"                                       ");
    // An integer value asks for the extended line.
    EXPECT_EQ(got[3], "n                   1 xxx 5                                        *");
}

TEST_F(Listing, LongInstanceTextIsCut) {
    globals->Insert(classes['i']);
    for (int k = 1; k <= 10; ++k) {
        variable(("variable" + std::string(k < 10 ? "0" : "") + std::to_string(k)).c_str(),
                 new IntValue(k));
    }
    VunBitSet classMask(900, 0);
    classMask.qSetBit(VTClass);
    list(*globals, classMask, nullptr, nullptr, 0);
    EXPECT_EQ(sink.out, "integer            10 \"i int\"    "
                        "\"variable01 variable02 variable03 vari ..\"  \n");
}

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
    TCollection* found = filter(*globals, all, "a*", nullptr, 0, false);
    ASSERT_EQ(found->count, 1);
    EXPECT_EQ(static_cast<VunObjectValue*>(found->items[0])->name, "alpha");
    delete found;
    found = filter(*globals, all, nullptr, nullptr, 0, false);
    EXPECT_EQ(found->count, 2);
    delete found;
}

TEST_F(Listing, DeletingAllIntegersReportsTheCount) {
    variable("a", new IntValue(1));
    variable("b", new IntValue(2));
    variable("s", new StringValue("x"));
    delete_list(*globals, intMask, nullptr, nullptr, 0, interp, true);
    EXPECT_EQ(sink.out, " Info> 2 instances of class 'integer' deleted.\n"
                        " Info> To delete the class itself, use 'delete class integer'\n");
    // A deleted variable stays, holding the untyped value.
    EXPECT_NE(globals->atObj("a", false)->getType(0), VTInteger);
    EXPECT_EQ(globals->atObj("s", false)->getType(0), VTString);
}

TEST_F(Listing, ObjectListedTwiceIsDeletedOnce) {
    VunObjectValue* a = variable("a", new IntValue(1));
    variable("b", new IntValue(2));
    VunObjectValue* objects[] = {a, a};
    delete_list(*globals, intMask, nullptr, objects, 2, interp, false);
    EXPECT_EQ(sink.out, "");  // no permission refusal, no count line with a list
    EXPECT_NE(a->getType(0), VTInteger);
    EXPECT_EQ(globals->atObj("b", false)->getType(0), VTInteger);
}

TEST(ListingContains, Rows) {
    int x = 0, y = 0;
    auto* a = reinterpret_cast<VunObjectValue*>(&x);
    auto* b = reinterpret_cast<VunObjectValue*>(&y);
    VunObjectValue* list[] = {a, b};
    EXPECT_TRUE(contains(0, list, a));
    EXPECT_TRUE(contains(2, nullptr, a));
    EXPECT_FALSE(contains(-1, list, a));
    EXPECT_TRUE(contains(2, list, a));
    EXPECT_FALSE(contains(2, list, a));  // cleared after the first match
    EXPECT_TRUE(contains(2, list, b));
}

}  // namespace
