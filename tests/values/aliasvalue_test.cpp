// Aliases, plural entries and reserved-word values.
#include "values/aliasvalue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/wordvalues.h"

namespace {

TEST(AliasTest, PositionalParametersCountWhileTheMarkersRunOn) {
    // Counting starts at $1 and stops at the first number missing from the text, whatever the
    // order: "$1 $3" gives 1 and "$2 $3" gives 0. "$12" gives 1 because it contains "$1".
    struct Row {
        const char* text;
        int n;
    } rows[] = {{"plain", 0}, {"$1", 1},    {"$1 $2", 2}, {"$2 $1", 2},
                {"$1 $3", 1}, {"$2 $3", 0}, {"$12", 1},   {"$1$2$3$4", 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        AliasValue alias("a", row.text);
        EXPECT_EQ(alias.nParams, row.n);
        EXPECT_EQ(alias.named, 0);
    }
}

TEST(AliasTest, PositionalSetParamReplacesEveryMarkerAlsoInsideLongerOnes) {
    AliasValue alias("a", "$1+$2*$1-$12");
    alias.setParam(1, "X");
    // The "$1" inside "$12" is replaced too, leaving "X2". Replacement happens in `work`, while
    // `text` keeps the markers.
    EXPECT_STREQ(alias.work.cs(), "X+$2*X-X2");
    EXPECT_STREQ(alias.text.cs(), "$1+$2*$1-$12");
    EXPECT_EQ(alias.name2index("1", 0), -1);
}

// The array is made with new[] and handed to the alias, which owns it from then on, so the tests
// never delete it.
VunString* texts(std::initializer_list<const char*> list) {
    VunString* array = new VunString[list.size()];
    int k = 0;
    for (const char* t : list) array[k++] = t;
    return array;
}

TEST(AliasTest, NamedParametersReplaceWholeWords) {
    AliasValue alias("a", "a+abc+a*b_a+(a)", 2, texts({"a", "b"}));
    EXPECT_EQ(alias.nParams, 2);
    // Parameter numbers start at 1, so the second name gives 2, and -1 means that there is no such
    // name.
    EXPECT_EQ(alias.name2index("b", 0), 2);
    EXPECT_EQ(alias.name2index("c", 0), -1);
    // The result is the number of replacements: the "a" at the start, the one before "*" and the
    // one in parentheses. "abc" and "b_a" are other words and stay.
    EXPECT_EQ(alias.setParam(1, "V"), 3);
    EXPECT_STREQ(alias.work.cs(), "V+abc+V*b_a+(V)");
    alias.setParam(VunString("b"), "W");
    EXPECT_STREQ(alias.work.cs(), "V+abc+V*b_a+(V)");  // "b_a" is one word
    alias.setParam(VunString("zz"), "Q");              // no such parameter
    EXPECT_STREQ(alias.asString(nullptr, nullptr).cs(), "a+abc+a*b_a+(a)");
}

TEST(AliasTest, CopiesOwnTheirNamesAndDefaults) {
    AliasValue* named = new AliasValue("a", "x y", 2, texts({"x", "y"}));
    ValueRef hold(named);
    named->setDefaults(texts({"1", "2"}));
    ValueRef copy(named->makeCopy());
    auto* c = static_cast<AliasValue*>(copy.get());
    ASSERT_NE(c, named);
    EXPECT_EQ(c->nParams, 2);
    // The copy needs an array of its own, since both aliases free their names when they end.
    EXPECT_NE(c->names.get(), named->names.get());
    EXPECT_STREQ(c->names[1].cs(), "y");
    EXPECT_STREQ(c->defaults[0].cs(), "1");
    EXPECT_EQ(c->flags(), kOrdinaryFlags);

    // The count passed is 0 and there are no names, so the 2 found in the copy comes from the
    // markers in the text.
    AliasValue positional("p", "$1 $2", 0);
    ValueRef copy2(positional.makeCopy());
    EXPECT_EQ(static_cast<AliasValue*>(copy2.get())->nParams, 2);
    EXPECT_EQ(static_cast<AliasValue*>(copy2.get())->defaults, nullptr);
}

TEST(ReservedWordTest, EqualByTypeAndNumber) {
    // The shared logical values have to exist first, because eq returns them and the checks
    // compare pointers.
    InitLogicalValues();
    ValueRef a(new RWordValue("term", 300));
    ValueRef b(new RWordValue("other", 300));
    ValueRef c(new RWordValue("term", 301));
    ValueRef n(makeIntValue(300));
    // The names differ but the number 300 decides. The integer 300 is still unequal, as its type
    // is another one.
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(c.get()), sharedLogical(false));
    EXPECT_EQ(a->eq(n.get()), sharedLogical(false));
    EXPECT_FALSE(static_cast<RWordValue*>(a.get())->showInList());
    ValueRef deep(a->makeDeepCopy());
    EXPECT_EQ(static_cast<RWordValue*>(deep.get())->id, 300);
    EXPECT_STREQ(static_cast<RWordValue*>(deep.get())->name.cs(), "term");
}

TEST(ReservedWordTest, PacketIsEightBytes) {
    RWordValue word("a_rather_long_reserved_word", 0x01020304);
    ASSERT_EQ(word.get_packet_size(), 8);
    char body[8];
    word.get_as_packet(body);
    // The packet holds the letter, three zero bytes and the number with its lowest byte first. The
    // name is left out, so its length does not change the size.
    const char expected[8] = {'w', 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(body, expected, 8), 0);
    RWordValue back("", 0);
    EXPECT_EQ(back.from_bin_packet(body, 8, 0, 0), 8);
    EXPECT_EQ(back.id, 0x01020304);
}

TEST(PluralTest, StandsForItsTargetAndHides) {
    RWordValue target("int", 1);
    PluralValue plural("Int", &target);
    EXPECT_TRUE(plural.isPlural());
    EXPECT_FALSE(plural.showInList());
    // The plural keeps a pointer to its target but does not take over its type.
    EXPECT_EQ(plural.type(), VTUnknown);
    EXPECT_EQ(plural.target, &target);
}

}  // namespace
