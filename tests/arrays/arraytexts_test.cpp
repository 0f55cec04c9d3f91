// Display texts of collections and typed arrays: the braced lists with their
// separators, names and formats, the short forms, and release of every
// element fetched for a text.
#include "arrays/arraytexts.h"

#include <gtest/gtest.h>

#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "array_test_support.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "vunstring_str.h"

namespace {

// A collection of the integers `values`, item i named names[i] ("" unnamed).
Value* collectionOf(std::initializer_list<std::pair<const char*, int>> items) {
    auto* c = new CollectionValue(0, nullptr);
    for (const auto& [name, n] : items) {
        // The ValueRef ends with each pass, so after that an item stays alive only through what
        // the collection itself holds.
        ValueRef v(new IntValue(n));
        c->Insert(v.get(), name, -1, false);
    }
    // The collection is returned as a raw pointer; callers put it in a ValueRef at once so that it
    // is released.
    return c;
}

}  // namespace

TEST(ArrayTexts, CollectionTexts) {
    ErrorSink sink;
    struct Case {
        // The arrays behind these lists live as long as the `cases` array they are initialized in,
        // so a Case must not be copied out to outlive it.
        std::initializer_list<std::pair<const char*, int>> items;
        const char* separator;
        const char* full;
        const char* brief;
    };
    const Case cases[] = {
        {{}, nullptr, "{  }", "{  }"},
        {{{"", 7}}, nullptr, "{ 7 }", "{ 7 }"},
        {{{"", 1}, {"", 2}, {"", 3}}, nullptr, "{ 1,2,3 }", "{ 1, ...}"},
        {{{"a", 1}, {"b", 2}}, nullptr, "{ a=1,b=2 }", "{ a=1, ...}"},
        {{{"a", 1}, {"", 2}}, "; ", "{ a=1; 2 }", "{ a=1, ...}"},
        {{{"", 1}, {"", 2}}, "", "{ 1,2 }", "{ 1, ...}"},
    };
    // A null and an empty separator both give a comma. The short form ignores the separator: the
    // "; " row still yields "{ a=1, ...}". It adds the dots only when a second item exists, so { 7
    // } reads the same both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        ValueRef v(collectionOf(c.items));
        EXPECT_EQ(str(v->asString(nullptr, c.separator)), c.full);
        EXPECT_EQ(str(v->asShortString(nullptr)), c.brief);
    }
}

TEST(ArrayTexts, NestedCollectionPassesFormatAndSeparatorOn) {
    ErrorSink sink;
    ValueRef outer(collectionOf({{"", 1}}));
    ValueRef inner(collectionOf({{"", 2}, {"", 3}}));
    outer->Insert(inner.get(), "in", -1, false);
    // Both arguments reach the inner items: 2 becomes 002 and "|" also stands between 002 and 003.
    // The inner collection keeps its own braces after its name.
    EXPECT_EQ(str(outer->asString("%03d", "|")), "{ 001|in={ 002|003 } }");
    EXPECT_EQ(str(outer->asShortString(nullptr)), "{ 1, ...}");
}

TEST(ArrayTexts, ShortTextOfNestedFirstItemIsItsShortText) {
    ErrorSink sink;
    ValueRef outer(new CollectionValue(0, nullptr));
    ValueRef inner(new StringValue("ab"));
    outer->Insert(inner.get(), "s", -1, false);
    // The short form quotes a string item while the full form below shows it bare; the name prefix
    // is the same in both.
    EXPECT_EQ(str(outer->asShortString(nullptr)), "{ s=\"ab\" }");
    EXPECT_EQ(str(outer->asString(nullptr, nullptr)), "{ s=ab }");
}

TEST(ArrayTexts, IntegerArrayTexts) {
    ErrorSink sink;
    const int values[] = {1, 2, 3};
    ValueRef a(new IarrayValue(values, 3));
    // Indexes start at 0, so this replaces the middle value, 2.
    a->setNull(1);
    struct Case {
        const char* format;
        const char* separator;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "{ 1,null,3 }"},
        {nullptr, "; ", "{ 1; null; 3 }"},
        {"%03d", nullptr, "{ 001,null,003 }"},
        {"%f", nullptr, "{ 1,null,3 }"},  // a real format does not fit integers
        {"%s", nullptr, "{ 1,null,3 }"},  // nor does a string format
        {"", "", "{ 1,null,3 }"},
    };
    // A null element prints as the word null whatever the format, so "%03d" pads only 1 and 3. An
    // unsuitable or empty format falls back to the plain text instead of failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(a->asString(c.format, c.separator)), c.expected);
    }
    EXPECT_EQ(str(a->asShortString(nullptr)), "{ 1, ...}");
}

TEST(ArrayTexts, RealArrayTexts) {
    ErrorSink sink;
    const double values[] = {1.5, 2, -0.25};
    ValueRef a(new RarrayValue(values, 3));
    a->setNull(1);
    struct Case {
        const char* format;
        const char* separator;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "{ 1.500000,null,-0.250000 }"},
        {"%g", " ", "{ 1.5 null -0.25 }"},
        {"%d", nullptr, "{ 1.500000,null,-0.250000 }"},
        {"%.1f%%", nullptr, "{ 1.500000,null,-0.250000 }"},
    };
    // Without a usable format the text has six decimals. "%.1f%%" falls back too, so 1.5 shows as
    // 1.500000, not as 1.5%.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(a->asString(c.format, c.separator)), c.expected);
    }
    ValueRef one(new RarrayValue(1, 2.0));
    EXPECT_EQ(str(one->asShortString(nullptr)), "{ 2.000000 }");
}

TEST(ArrayTexts, StringAndLogicalArrayTexts) {
    ErrorSink sink;
    const VunString words[] = {"ab", "c\"d"};
    ValueRef s(new SarrayValue(words, 2));
    EXPECT_EQ(str(s->asString(nullptr, nullptr)), "{ ab,c\"d }");
    // The format may carry text around %s; it wraps each element, and the separator goes between
    // the wrapped results. The quote inside c"d is not escaped.
    EXPECT_EQ(str(s->asString("[%s]", "/")), "{ [ab]/[c\"d] }");
    EXPECT_EQ(str(s->asShortString(nullptr)), "{ \"ab\", ...}");
    ValueRef l(new LarrayValue(2, 1, 1));
    EXPECT_EQ(str(l->asString(nullptr, nullptr)), "{ yes,yes }");
    ValueRef empty(new SarrayValue(0, ""));
    EXPECT_EQ(str(empty->asString(nullptr, nullptr)), "{  }");
    EXPECT_EQ(str(empty->asShortString(nullptr)), "{  }");
}

TEST(ArrayTexts, ElementsFetchedForATextAreReleased) {
    ErrorSink sink;
    // Comparing with a starting count rather than zero keeps the test independent of counted
    // values that already exist.
    const int before = CountedValue::live();
    {
        ValueRef c(new CollectionValue(0, nullptr));
        ValueRef item(new CountedValue());
        c->Insert(item.get(), "", -1, false);
        // Both texts are discarded, as only the fetching matters. A reference left behind by
        // either call would keep the item alive past the block and leave the count above `before`.
        c->asString(nullptr, nullptr);
        c->asShortString(nullptr);
    }
    EXPECT_EQ(CountedValue::live(), before);
}
