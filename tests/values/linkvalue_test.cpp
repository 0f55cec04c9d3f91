// The link value: what it forwards to its target and what it answers itself.
#include "values/linkvalue.h"

#include <gtest/gtest.h>

#include "arrays/iarrayvalues.h"
#include "tests/values/scalar_fixture.h"
#include "values/variablevalues.h"

using namespace scalartest;

namespace {

// Wraps variables, numbers and arrays in links and compares each answer with the target's own
// state or with that of a bare Value. Assignment and element access pass through and change the
// target, while arithmetic, comparisons and size answer as the base class does. The targets are
// held by the tests themselves, so reference counts and changes can be read from outside the link.
class Links : public ScalarTest {};

// The count of `a` goes from 1 to 2 with the link and to 4 with its copy and its empty form, then
// back to 1 when all three leave the inner scope.
TEST_F(Links, HoldsOneReferenceOnItsTarget) {
    ValueRef a = I(4);
    {
        ValueRef link(new LinkValue(a.get()));
        EXPECT_EQ(a->refCount(), 2);
        ValueRef copy(link->makeCopy());
        ValueRef empty(link->makeEmpty());
        EXPECT_EQ(a->refCount(), 4);
        // An empty form of a link still points at the same target.
        EXPECT_EQ(static_cast<LinkValue*>(empty.get())->target(), a.get());
    }
    EXPECT_EQ(a->refCount(), 1);
    // A link may have no target; reading it then gives null.
    ValueRef none(new LinkValue(nullptr));
    EXPECT_EQ(none->getValue(nullptr), nullptr);
}

// The sum 1 + 2 is stored in the variable, but the answer is the link itself, so whoever keeps the
// result still holds a link.
TEST_F(Links, AddAssignChangesTheVariableAndAnswersTheLink) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef link(new LinkValue(x.get()));
    EXPECT_EQ(link->addAssign(I(2).get(), nullptr), link.get());
    EXPECT_EQ(describe(x->getValue(nullptr)), "i:3");
    EXPECT_EQ(describe(link->getValue(nullptr)), "i:3");
    EXPECT_EQ(static_cast<LinkValue*>(link.get())->target(), x.get());
}

TEST_F(Links, ForwardsReadsAndAssignment) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef link(new LinkValue(x.get()));
    EXPECT_TRUE(link->setValue(I(9).get(), nullptr));
    EXPECT_EQ(describe(x->getValue(nullptr)), "i:9");
    EXPECT_EQ(std::string(link->asString(nullptr, nullptr).cs()), "9");
    EXPECT_EQ(link->getType(0), VTLink);
    // Depth 0 describes the link; depth 1 looks through the variable to the integer it holds.
    EXPECT_EQ(link->getType(1), VTInteger);
    EXPECT_EQ(std::string(link->asShortString(nullptr).cs()), "->x");
    EXPECT_FALSE(link->isSimple());
    EXPECT_TRUE(link->showExtraInList());
}

TEST_F(Links, ComparisonsAndSizeAreNotForwarded) {
    ValueRef a = I(5);
    ValueRef link(new LinkValue(a.get()));
    Value root(VTLink, kOrdinaryFlags);
    EXPECT_EQ(link->size(0, -1), root.size(0, -1));
    EXPECT_EQ(link->isNull(-1), root.isNull(-1));
    // Pointers of two objects cannot be compared directly: where the root answers something, the
    // link has to answer its own address.
    EXPECT_EQ(link->resolve_pointer(nullptr), root.resolve_pointer(nullptr) ? link.get() : nullptr);
    // Operators, comparisons, conversions, length, iteration and removal
    // answer as any value does, not as the integer behind the link.
    const struct {
        const char* what;
        // Lambdas without captures convert to this pointer type, so one row runs the same call on
        // the link and on the root.
        Value* (*ask)(Value* v, Value* operand);
    } rows[] = {
        {"add", [](Value* v, Value* x) { return v->add(x); }},
        {"eq", [](Value* v, Value* x) { return v->eq(x); }},
        {"ls", [](Value* v, Value* x) { return v->ls(x); }},
        {"asIntValue", [](Value* v, Value*) { return v->asIntValue(nullptr); }},
        {"getFirstItem", [](Value* v, Value*) { return v->getFirstItem(nullptr); }},
    };
    ValueRef five = I(5);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef fromLink(row.ask(link.get(), five.get()));
        ValueRef fromRoot(row.ask(&root, five.get()));
        EXPECT_EQ(describe(fromLink.get()), describe(fromRoot.get()));
    }
    EXPECT_EQ(link->length(), root.length());
    EXPECT_EQ(link->Delete(1, 1, 1), root.Delete(1, 1, 1));
}

// With the format applied, 2.5 would read 2.500; the link's text equals the target's text with no
// format at all.
TEST_F(Links, TextIgnoresTheFormat) {
    ValueRef r = R(2.5);
    ValueRef link(new LinkValue(r.get()));
    EXPECT_EQ(std::string(link->asString("%.3f", ";").cs()),
              std::string(r->asString(nullptr, nullptr).cs()));
}

TEST_F(Links, ElementAccessAndCallsGoToTheTarget) {
    const int three[] = {1, 2, 3};
    ValueRef x(new GlobalVariableValue("x", new IarrayValue(three, 3)));
    ValueRef link(new LinkValue(x.get()));
    EXPECT_TRUE(link->setIndValue(I(2).get(), I(7).get(), nullptr));
    EXPECT_EQ(elements(x->getValue(nullptr)), "i:1,i:7,i:3");
    // `At` hands over a reference, so the result is adopted; taking another one would leave the
    // element's count too high.
    EXPECT_EQ(describe(ValueRef::adopt(link->At(I(2).get(), nullptr)).get()), "i:7");
    // This link skips the variable and points at the array itself, and its write still shows
    // through the variable.
    ValueRef direct(new LinkValue(x->getValue(nullptr)));
    EXPECT_TRUE(direct->setIndValue(I(1).get(), I(4).get(), nullptr));
    EXPECT_EQ(elements(x->getValue(nullptr)), "i:4,i:7,i:3");
}

}  // namespace
