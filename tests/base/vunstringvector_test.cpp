// Tests of the string list.
#include "base/vunstringvector.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/ubinstream.h"
#include "base/vunregex.h"

namespace vunstringvector_test {

namespace {

VunStringVector list(std::initializer_list<const char*> items) {
    VunStringVector v(0);
    for (const char* s : items) v.append(VunString(s));
    return v;
}

// Flattens a list to one line for comparison. Items that contain a comma cannot be told from
// separate items, so such tests also check the size. The std::string copies the characters before
// the joined temporary goes away.
std::string joined(const VunStringVector& v) {
    return v.join(VunString(""), VunString(","), VunString("")).cs();
}

// The numbers are padded with zeros to the width of the last one, which is first + n - 1. Twelve
// items from 1 end at 12 and start with "x01", while ten items from 0 end at 9 and need no
// padding.
TEST(VunStringVector, Enumerate) {
    const struct {
        int n;
        int first;
        const char* firstItem;
        const char* lastItem;
    } rows[] = {
        {12, 1, "x01", "x12"}, {10, 0, "x0", "x9"}, {9, 1, "x1", "x9"}, {100, 1, "x001", "x100"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        VunStringVector v = VunStringVector::enumerate(VunString("x"), r.n, r.first);
        ASSERT_EQ(v.size(), r.n);
        EXPECT_EQ(v[0], r.firstItem);
        EXPECT_EQ(v[r.n - 1], r.lastItem);
    }
    EXPECT_EQ(VunStringVector::enumerate(VunString("x"), 0, 1).size(), 0);
}

// The patterns accept any line number, so edits to the source file do not break them, but the
// condition text and the function name must match. The sizes have to agree in += because it joins
// the lists item by item.
TEST(VunStringVectorDeath, EnumerateAndSizeChecks) {
    EXPECT_DEATH(VunStringVector::enumerate(VunString("x"), -1, 0),
                 "Failed: \"n>=0\"\\(vunstringvector\\.cpp:[0-9]+ in enumerate\\)");
    VunStringVector a = list({"a"});
    EXPECT_DEATH(
        a += list({"a", "b"}),
        "Failed: \"c.size\\(\\)==size\\(\\)\"\\(vunstringvector\\.cpp:[0-9]+ in operator\\+=\\)");
}

TEST(VunStringVector, JoinAndCsv) {
    // A list without items still gets its opening and closing text, and no separator.
    EXPECT_EQ(VunStringVector().join(VunString("["), VunString(","), VunString("]")), "[]");
    EXPECT_EQ(list({"a"}).join(VunString("["), VunString(","), VunString("]")), "[a]");
    EXPECT_EQ(list({"a", "b", "c"}).join(VunString("("), VunString("; "), VunString(")")),
              "(a; b; c)");
    VunString out("head:");
    list({"plain", "with,comma"}).writeAsCsvTo(out, ',');
    // The CSV line is added after the text already in the target. Quotes go round "with,comma"
    // because it contains the separator; "plain" needs none.
    EXPECT_EQ(out, "head:plain,\"with,comma\"");
    VunString none;
    list({"x"}).writeAsCsvTo(none, ';');
    // A null target is accepted and simply becomes the line.
    EXPECT_EQ(none, "x");
    VunStringVector csv;
    csv.fromCsvString(VunString("a,\"b,c\",d"), ',');
    EXPECT_EQ(joined(csv), "a,b,c,d");
    // joined() would give the same "a,b,c,d" for four items, so the size is what proves that the
    // quoted comma did not split "b,c".
    EXPECT_EQ(csv.size(), 3);
}

TEST(VunStringVector, LengthsAndPrefix) {
    // With no items the minimum stays at its starting value, INT_MAX, and the maximum at 0. Code
    // that uses minLength() as a length must rule out the empty list first.
    EXPECT_EQ(VunStringVector().minLength(), INT_MAX);
    EXPECT_EQ(VunStringVector().maxLength(), 0);
    VunStringVector v = list({"abc", "a", "abcde"});
    v.append(VunString());
    // The null string just appended counts as length 0.
    EXPECT_EQ(v.minLength(), 0);
    EXPECT_EQ(v.maxLength(), 5);
    // The prefix can be no longer than the shortest item, as "pref" shows, and a single item is
    // its own prefix. An empty item or a different first letter gives "".
    const struct {
        VunStringVector items;
        const char* prefix;
    } rows[] = {{list({"only"}), "only"},
                {list({"abc", "xbc"}), ""},
                {list({"", "a"}), ""},
                {list({"prefix1", "prefix2", "pref"}), "pref"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.prefix);
        EXPECT_EQ(r.items.maxCommonPrefix(), r.prefix);
    }
    // No items at all give a null prefix, distinct from the empty one of a list whose items share
    // nothing.
    EXPECT_TRUE(VunStringVector().maxCommonPrefix().isNull());
}

TEST(VunStringVector, UniqueNamesAndSorting) {
    // A name that is free comes back unchanged; otherwise a number is added and raised until the
    // result is not in the list, here past "base1" to "base2". The items are in ascending order,
    // so both sort arguments must lead to the same name.
    EXPECT_EQ(list({"base", "base1"}).getUniqueName("base", VunSortOrder(0)), "base2");
    EXPECT_EQ(list({"base", "base1"}).getUniqueName("base", VunAscendingOrder), "base2");
    EXPECT_EQ(list({"x"}).getUniqueName("base", VunSortOrder(0)), "base");
    EXPECT_EQ(VunStringVector().getUniqueName("base", VunAscendingOrder), "base");
    VunStringVector v = list({"c", "a", "b"});
    NumVector<int> order = v.sortTellOrder(VunAscendingOrder);
    EXPECT_EQ(joined(v), "a,b,c");
    // order[i] is the index that the item now at i had before the sort: "a" came from 1, "b" from
    // 2 and "c" from 0.
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 0);
    VunStringVector dup = list({"a", "a", "b", "a", "a"});
    const int capacity = dup.dataRef()->alloc_;
    dup.unique();
    // Merges equal neighbours only, so "a" remains twice. A list must be sorted first if each
    // value is to appear once.
    EXPECT_EQ(joined(dup), "a,b,a");
    // The shortened list keeps its allocation, so no new storage is taken for the smaller size.
    EXPECT_EQ(dup.dataRef()->alloc_, capacity);
    VunStringVector null;
    EXPECT_TRUE(null.unique().isNull());
}

// The copy taken before the first edit must keep "a,b", whatever is done to the other list. +=
// appends string to string by index: "a" with "1" and "b" with "2".
TEST(VunStringVector, EditingIsCopyOnWrite) {
    VunStringVector a = list({"a", "b"});
    VunStringVector copy = a;
    a += list({"1", "2"});
    EXPECT_EQ(joined(a), "a1,b2");
    EXPECT_EQ(joined(copy), "a,b");
    a.appendToAll(VunString("!")).prependToAll(VunString(">"));
    EXPECT_EQ(joined(a), ">a1!,>b2!");
    // Cuts two characters off the front of each item, not two items off the list: ">a1!" becomes
    // "1!".
    a.removeFirst(2);
    EXPECT_EQ(joined(a), "1!,2!");
    VunStringVector mixed = list({"AbC", "ÄB"});
    mixed.append(VunString());
    mixed.makeAllLower();
    EXPECT_EQ(mixed[0], "abc");
    // Lowering the case keeps a null item null.
    EXPECT_TRUE(mixed[2].isNull());
}

TEST(VunStringVector, RegexSearch) {
    VunStringVector v = list({"apple", "banana", "cherry", "avocado"});
    VunRegex startsA(VunString("^a"), 0);
    EXPECT_EQ(joined(v.grep(startsA, false)), "apple,avocado");
    // The second argument inverts the choice and returns the items that do not match.
    EXPECT_EQ(joined(v.grep(startsA, true)), "banana,cherry");
    // When nothing is left, grep returns a null list, not an empty one with storage.
    EXPECT_TRUE(list({"ab", "ac"}).grep(startsA, true).isNull());
    int err = -1;
    EXPECT_EQ(v.findRegex(VunString("an+a"), &err), 1);
    // The results are indices into the list, not strings. Of the items with an "a", just "avocado"
    // has an "o" after it, at index 3.
    GVector<int> all = v.findRegexAll(VunString("a.*o"), &err);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], 3);
    // A pattern that does not compile gives -1, with the reason in err.
    EXPECT_EQ(v.findRegex(VunString("[z-a]"), &err), -1);
    EXPECT_EQ(err, RegexBadRange);
    EXPECT_TRUE(v.findRegexAll(VunString("(x"), &err).isNull());
    EXPECT_EQ(err, RegexParentheses);
    // A search without a match gives null too, so a null result alone does not mean that the
    // pattern was bad.
    EXPECT_TRUE(v.findRegexAll(VunString("zzz"), &err).isNull());
}

// The two forms escape differently: a double quote inside double quotes gets a backslash, while a
// single quote inside single quotes is doubled.
TEST(VunStringVector, Quoting) {
    VunStringVector v = list({"a\"b", "it's"});
    EXPECT_EQ(v.dressed()[0], "\"a\\\"b\"");
    EXPECT_EQ(v.dressedSingleQuote()[1], "'it''s'");
}

TEST(VunStringVector, NumberConversions) {
    bool ok = true;
    NumVector<int> ints = list({"12", "x", "-3"}).toIVector(&ok);
    // One bad item makes ok false for the whole list, yet the other items are still converted and
    // keep their positions.
    EXPECT_FALSE(ok);
    EXPECT_EQ(ints[0], 12);
    EXPECT_EQ(ints[2], -3);
    list({"1", "2"}).toIVector(&ok);
    // ok was false from the call before, so this shows that it is also written on success.
    EXPECT_TRUE(ok);
    const struct {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"1.5", true, 1.5}, {"", false, 0}, {"2 ", false, 2}, {"0x10", true, 16}, {"z", false, 0}};
    // The value can be usable even when ok is false: "2 " reads as 2 but fails on the blank after
    // the number. Hexadecimal text is accepted.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        NumVector<double> d = list({r.text}).toRVector(&ok);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(d[0], r.value);
        EXPECT_EQ(d.size(), 1);
    }
    GVector<E_DBSPEC> kinds(3);
    // With a second output, qualified values count as valid: "<3" stores 3 with the kind
    // DBSPEC_LESS, and "ND" passes with a kind of its own. A leading blank, as in " 7", does no
    // harm.
    NumVector<double> ext = list({"<3", "ND", " 7"}).toRVector(&ok, &kinds);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ext[0], 3);
    EXPECT_EQ(kinds[0], DBSPEC_LESS);
    EXPECT_EQ(kinds[1], DBSPEC_ND);
    EXPECT_EQ(kinds[2], DBSPEC_NUMBER);
    EXPECT_EQ(ext[2], 7);
}

// copyFromList has no count and stops at the null pointer, so the array must end with one.
// copyFrom takes the count instead, and with 2 it does not reach that last entry.
TEST(VunStringVector, BuildFromCStrings) {
    const char* items[] = {"x", "y", nullptr};
    EXPECT_EQ(joined(VunStringVector::copyFromList(items)), "x,y");
    const char* none[] = {nullptr};
    VunStringVector empty = VunStringVector::copyFromList(none);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(joined(VunStringVector::copyFrom(2, items)), "x,y");
}

// The empty string in the middle must survive the round trip as an item, or the later ones would
// move up.
TEST(VunStringVector, OldBinaryForm) {
    OBinStream out;
    VunStringVector v = list({"ab", "", "c"});
    ASSERT_TRUE(v.writeBinary_old(&out));
    VunStringVector back;
    IBinStream in(out.data());
    ASSERT_TRUE(back.readBinary_old(&in));
    EXPECT_EQ(joined(back), "ab,,c");
}

TEST(VunStringVector, OldBinaryFormShortInput) {
    // Count 3, then two strings: false, size 3, the third element null.
    OBinStream out;
    // Builds the old form by hand: an unsigned count, then the strings, each written by its own
    // writeBinary_old. The strings read before the input ran out are kept.
    out.write(3u);
    VunString("ab").writeBinary_old(&out);
    VunString("cd").writeBinary_old(&out);
    VunStringVector v;
    IBinStream in(out.data());
    EXPECT_FALSE(v.readBinary_old(&in));
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[1], "cd");
    EXPECT_TRUE(v[2].isNull());
}

// A count that no byte string of this size could hold is refused before
// anything is allocated, and the list stays as it was.
TEST(VunStringVector, OldBinaryFormRefusesImpossibleCounts) {
    // As signed ints the first two would be negative. The 5 is harmless as a number but too large
    // for the bytes that follow it, so the limit depends on the input left and not on a fixed
    // maximum.
    const unsigned int counts[] = {0x80000000u, 0xFFFFFFFFu, 5u};
    for (unsigned int count : counts) {
        SCOPED_TRACE(count);
        OBinStream out;
        out.write(count);
        VunString("ab").writeBinary_old(&out);
        // Starts with an item in the list so that clearing or resizing before the count is checked
        // would be noticed.
        VunStringVector v = list({"keep"});
        IBinStream in(out.data());
        EXPECT_FALSE(v.readBinary_old(&in));
        EXPECT_EQ(joined(v), "keep");
    }
}

}  // namespace

namespace {

TEST(VunStringVector, ListKeepsItsStringsInOrder) {
    const VunStringVector one = VunStringVector::list("a");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], "a");
    const VunStringVector three = VunStringVector::list("a", "", "b c");
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], "a");
    EXPECT_EQ(three[1], "");
    // An empty argument becomes an empty item, not a null one.
    EXPECT_FALSE(three[1].isNull());
    EXPECT_EQ(three[2], "b c");
}

// An item is quoted if it holds the separator, starts with a blank or holds a quote; the blank
// inside "b c" is no reason. A lone quote becomes four characters: the opening quote, the quote
// doubled and the closing quote. An empty list gives an empty line that is not null.
TEST(VunStringVector, AsCsvStringWritesOneLine) {
    const struct {
        VunStringVector list;
        char sep;
        const char* expected;
    } rows[] = {
        {VunStringVector::list("a"), ',', "a"},
        {VunStringVector::list("a", "b c"), ',', "a,b c"},
        {VunStringVector::list("a", "b c"), ';', "a;b c"},
        {VunStringVector::list("a,b", " x", "b c", "\""), ',', "\"a,b\",\" x\",b c,\"\"\"\""},
        {VunStringVector(0), ',', ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        const VunString line = r.list.asCsvString(r.sep);
        EXPECT_EQ(line, r.expected);
        EXPECT_FALSE(line.isNull());
    }
    // Without an argument the separator is a comma.
    EXPECT_EQ(VunStringVector::list("a", "b").asCsvString(), "a,b");
}

}  // namespace

}  // namespace vunstringvector_test
