// Tests of VunString: null and empty strings, capacities, sharing, appending,
// insertion and removal, substrings, searching, comparison and editing.
#include "base/vunstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/memmanager.h"
#include "failed_check_pattern.h"

namespace vunstring_test {

namespace {

// Built from the length and not from the terminator, so NUL bytes inside the string take part in
// comparisons. Tests that care about the terminator use EXPECT_STREQ on cs() besides.
std::string bytes(const VunString& s) { return std::string(s.cs(), s.length()); }

// Passes the length along, which is the way to get a string with NUL bytes inside; the constructor
// from a plain C string would end at the first one.
VunString text(const std::string& t) { return VunString(t.data(), static_cast<int>(t.size())); }

// A private string of length `n` whose capacity is exactly `capacity`.
VunString withCapacity(const char* contents, int capacity) {
    // reserved(n) provides n + 1 bytes, hence the minus one. withCapacity("abcd", 5) is therefore
    // full: four bytes and the terminator that quickAdd writes.
    VunString s = VunString::reserved(capacity - 1);
    s.quickAdd(contents);
    return s;
}

// ---- Null and empty strings --------------------------------------------

TEST(VunStringNull, NullAndEmptyBothReadAsEmptyText) {
    VunString null;
    VunString empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    // Goes over pointers because a list of strings would hold copies, and the checks are meant for
    // these two objects.
    for (const VunString* s : {&null, &empty}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_TRUE(s->isEmpty());
        EXPECT_STREQ(s->cs(), "");
    }
    EXPECT_TRUE(null == nullptr);
    EXPECT_FALSE(empty == nullptr);
    // Comparison keeps the two states apart although they read alike: the null string equals only
    // a null pointer, the empty one only "".
    EXPECT_FALSE(null == "");
    EXPECT_TRUE(empty == "");
}

TEST(VunStringNull, WhichOperationsMakeOrKeepTheNullString) {
    struct Row {
        const char* name;
        // A function and not a finished string, so each value is made inside the loop, under its
        // own trace name.
        std::function<VunString()> make;
        bool null;
    };
    const VunString null;
    const VunString empty("");
    const VunString abc("abc");
    // Reading past the end gives null, reading exactly at the end gives an empty string: on "abc",
    // mid(4) is null and mid(3) is not. Edits that take effect end the null state even if they add
    // no byte, while edits that do nothing leave it.
    const Row rows[] = {
        {"default", [] { return VunString(); }, true},
        {"null C string", [] { return VunString(static_cast<const char*>(nullptr)); }, true},
        {"assigned null C string",
         [] {
             // Starts with contents, so the row shows that the assignment really drops them.
             VunString s("x");
             s = static_cast<const char*>(nullptr);
             return s;
         },
         true},
        {"empty C string", [] { return VunString(""); }, false},
        {"pointer and length 0", [] { return VunString("xyz", 0); }, false},
        {"copy of null", [&] { return VunString(null); }, true},
        {"mid past the end", [&] { return abc.mid(4); }, true},
        {"mid(1) of empty", [&] { return empty.mid(1); }, true},
        {"mid(0, 2) of null", [&] { return null.mid(0, 2); }, true},
        {"mid at the end", [&] { return abc.mid(3); }, false},
        {"at(0, 0) of empty", [&] { return empty.at(0, 0); }, false},
        {"at(0, 0) of null", [&] { return null.at(0, 0); }, false},
        {"append to null",
         [] {
             VunString s;
             s.append('a');
             return s;
         },
         false},
        {"+= to null",
         [] {
             VunString s;
             // No byte is added, and still the string stops being null.
             s += "";
             return s;
         },
         false},
        {"insert at 0 into null",
         [] {
             // Position 0 equals the length of the null string, so this is a valid insertion at
             // the end.
             VunString s;
             s.insert(0, 1, "a");
             return s;
         },
         false},
        {"resize null",
         [] {
             VunString s;
             s.resize(0);
             return s;
         },
         false},
        {"remove from null",
         [] {
             VunString s;
             s.remove(0, 3);
             return s;
         },
         true},
        {"insert past the end of null",
         [] {
             // Position 1 lies past the length 0. The insertion is ignored and the string stays
             // null, unlike in the row that inserts at 0.
             VunString s;
             s.insert(1, 1, "a");
             return s;
         },
         true},
        {"null + null", [&] { return null + null; }, false},
        {"null + empty C string", [&] { return null + ""; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.make().isNull(), row.null);
    }
}

TEST(VunStringNull, CharsOnNullGivesNullPointerAndLeavesAnEmptyString) {
    VunString s;
    // The call itself changes the state: it returns a null pointer because there is no buffer, yet
    // afterwards the string counts as empty and no longer as null. The checks below depend on this
    // order.
    EXPECT_EQ(s.chars(), nullptr);
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(s.length(), 0);
    // Empty without a buffer: a capacity of 0 is valid, and cs() must still give a terminated
    // text.
    EXPECT_EQ(s.allocated(), 0);
    EXPECT_STREQ(s.cs(), "");
}

TEST(VunStringNull, ModifyingNullStartsFromEmptyWithoutBuffer) {
    VunString s;
    s.append('x');
    EXPECT_EQ(bytes(s), "x");
    EXPECT_EQ(s.allocated(), 2);  // greedy growth from capacity 0: 1 + 0 + 1
}

// ---- Capacities ----------------------------------------------------------

TEST(VunStringCapacity, GrowthTable) {
    struct Row {
        const char* name;
        std::function<VunString()> make;
        int length;
        int capacity;
    };
    // Where room is left for growth, n bytes get n + n/2 + 1: 3 gives 5, 4 gives 7 and 6 gives 10.
    // Exact forms get n + 1, such as n copies, squeeze and a growing resize. Empty texts (10),
    // fromChar (8) and a char added to an empty string (4) have sizes of their own.
    const Row rows[] = {
        {"n copies, n = 0", [] { return VunString(0, 'c'); }, 0, 1},
        {"n copies, n = 3", [] { return VunString(3, 'c'); }, 3, 4},
        {"empty C string", [] { return VunString(""); }, 0, 10},
        {"3-byte C string", [] { return VunString("abc"); }, 3, 5},
        {"1-byte C string", [] { return VunString("a"); }, 1, 2},
        {"pointer and length 0", [] { return VunString("abc", 0); }, 0, 10},
        {"pointer and length 4", [] { return VunString(4, "abcd"); }, 4, 7},
        {"wide characters", [] { return VunString(L"ab", 2); }, 2, 4},
        {"fromChar", [] { return VunString::fromChar('q'); }, 1, 8},
        {"reserved(5)", [] { return VunString::reserved(5); }, 0, 6},
        {"reserved(-1)", [] { return VunString::reserved(-1); }, 0, 0},
        {"assigned C string",
         [] {
             VunString s("x");
             s = "abcdef";
             return s;
         },
         6, 10},
        {"assigned empty C string",
         [] {
             VunString s("x");
             s = "";
             return s;
         },
         0, 10},
        {"string + string", [] { return VunString("ab") + VunString("cd"); }, 4, 7},
        {"null + null", [] { return VunString() + VunString(); }, 0, 1},
        {"string + C string", [] { return VunString("abc") + "de"; }, 5, 8},
        {"string + char", [] { return VunString("ab") + 'c'; }, 3, 5},
        {"empty + char", [] { return VunString("") + 'c'; }, 1, 4},
        {"null + char", [] { return VunString() + 'c'; }, 1, 4},
        {"append at length 4, capacity 7",
         [] {
             // Five bytes and the terminator fit into 7, so nothing grows.
             VunString s("abcd", 4);
             s.append('e');
             return s;
         },
         5, 7},
        {"append at length 4, capacity 5",
         [] {
             // Four bytes and the terminator fill 5, so one more byte needs a new buffer: 5 + 2 +
             // 1 = 8.
             VunString s = withCapacity("abcd", 5);
             s.append('e');
             return s;
         },
         5, 8},
        {"resize grows exactly",
         [] {
             VunString s("ab");
             s.resize(20);
             return s;
         },
         20, 21},
        {"resize within capacity",
         [] {
             // Shrinking changes only the length; the 10 bytes taken for "abcdef" stay.
             VunString s("abcdef");
             s.resize(2);
             return s;
         },
         2, 10},
        {"squeeze",
         [] {
             VunString s("abcdef");
             s.squeeze();
             return s;
         },
         6, 7},
        {"private copy of a full buffer",
         [] {
             VunString s = withCapacity("abcd", 5);
             // The fifth byte takes the place of the terminator. A private copy needs room for one
             // again, which makes 6.
             s.qAddBinary("e", 1);  // length 5 = capacity
             VunString t = s;
             // Sharing `t` with `s` is what forces unlink to copy; a string that is its own only
             // holder would need no copy.
             t.unlink();
             return t;
         },
         5, 6},
        {"private copy keeps spare room",
         [] {
             // The capacity of the source is carried over, so the copy has 5 bytes and not the 4
             // that "abc" and its terminator take.
             VunString s("abc");
             VunString t = s;
             t.unlink();
             return t;
         },
         3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunString s = row.make();
        EXPECT_EQ(s.length(), row.length);
        EXPECT_EQ(s.allocated(), row.capacity);
    }
}

TEST(VunStringCapacity, AppendWithinCapacityKeepsTheBuffer) {
    VunString s("abcd", 4);
    // An unchanged address after the append shows that the bytes were not moved to a new buffer.
    const char* before = s.cs();
    s.append('e');
    EXPECT_EQ(s.cs(), before);
    EXPECT_EQ(bytes(s), "abcde");
}

TEST(VunStringCapacity, BinaryAddGrowsOnlyPastTheCapacity) {
    VunString s = withCapacity("abcd", 5);
    // This form writes no terminator, so length 5 may use up capacity 5. Only the next byte, the
    // sixth, makes the buffer grow.
    s.qAddBinary("e", 1);
    EXPECT_EQ(s.allocated(), 5);
    s.qAddBinary("f", 1);
    EXPECT_EQ(s.allocated(), 10);  // 6 + 3 + 1
    EXPECT_EQ(bytes(s), "abcdef");
}

TEST(VunStringCapacity, HeadersComeFromThePool) {
    VunString s("x");
    // Fatal on failure, because the checks below go through the pointer.
    ASSERT_NE(StrData::strdatamem, nullptr);
    EXPECT_EQ(StrData::strdatamem->blocksPerChunk(), 500);
    // A freed header keeps the pool's link in its own bytes: no block is
    // larger than a header.
    EXPECT_EQ(StrData::strdatamem->blockSize(), 24);
}

// ---- Which q forms terminate ----------------------------------------------

TEST(VunStringQuick, WhichFormsWriteTheTerminator) {
    struct Row {
        const char* name;
        std::function<void(VunString&)> add;
        bool terminated;
    };
    const Row rows[] = {
        {"qAdd(char)", [](VunString& s) { s.qAdd('a'); }, false},
        {"qAdd(string)", [](VunString& s) { s.qAdd(VunString("a")); }, false},
        {"qAdd(n, bytes)", [](VunString& s) { s.qAdd(1, "a"); }, false},
        {"qAddBinary", [](VunString& s) { s.qAddBinary("a", 1); }, false},
        {"quickAdd(text)", [](VunString& s) { s.quickAdd("a"); }, true},
        {"quickAdd(bytes, n)", [](VunString& s) { s.quickAdd("a", 1); }, true},
        {"append", [](VunString& s) { s.append('a'); }, true},
        {"+= text", [](VunString& s) { s += "a"; }, true},
        {"+= string", [](VunString& s) { s += VunString("a"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives 8 bytes, all of which the next line overwrites with 'Z', the terminator too. The
        // byte after the added 'a' then tells the two kinds apart: a NUL was written by the call,
        // a 'Z' was left alone.
        VunString s = VunString::reserved(7);
        std::memset(s.chars(), 'Z', 8);
        row.add(s);
        EXPECT_EQ(s.length(), 1);
        // Read through cs() by index and not as a C string, since half of these forms leave no
        // terminator behind.
        EXPECT_EQ(s.cs()[0], 'a');
        EXPECT_EQ(s.cs()[1], row.terminated ? '\0' : 'Z');
    }
}

TEST(VunStringQuick, FillingAReservedBuffer) {
    // Four bytes: three for the text and one for the terminator. The qAdd calls do not write it,
    // so qTerminate has to come before the buffer is read as a C string.
    VunString s = VunString::reserved(3);
    s.qAdd('a');
    s.qAdd(2, "bc");
    s.qTerminate();
    EXPECT_EQ(bytes(s), "abc");
    EXPECT_STREQ(s.cs(), "abc");
    // Shortening this way sets the terminator too, as the next check shows: the old "bc" no longer
    // appears.
    s.qAssignLength(1);
    EXPECT_STREQ(s.cs(), "a");
    s.qSetAt(0, 'z');
    s.q(0) = 'y';
    EXPECT_EQ(bytes(s), "y");
    VunString two("ab");
    // The q forms work on the buffer in place and need it unshared; the failed-check table below
    // shows q and qAdd stopping on a shared string.
    two.unlink();
    two.qSwap(0, 1);
    EXPECT_EQ(bytes(two), "ba");
}

// ---- NUL bytes -------------------------------------------------------------

TEST(VunStringBytes, NulBytesAreKeptEverywhere) {
    // The length is given because the literal alone would end at its NUL and make a string of one
    // byte.
    const std::string inner("a\0b", 3);
    VunString s = text(inner);
    EXPECT_EQ(s.length(), 3);

    VunString appended("x");
    appended += s;
    EXPECT_EQ(bytes(appended), "x" + inner);

    EXPECT_EQ(bytes(s + s), inner + inner);
    EXPECT_EQ(bytes(s + "yz"), inner + "yz");
    EXPECT_EQ(bytes(s + 'c'), inner + "c");

    VunString viaText = s;
    // The added text is a C string, but it goes behind the third byte: the end of `s` is taken
    // from its length and not from its first NUL.
    viaText += "q";
    EXPECT_EQ(bytes(viaText), inner + "q");
    // `viaText` began as a sharing copy, so this also shows that the append left the other holder
    // alone.
    EXPECT_EQ(bytes(s), inner);
}

TEST(VunStringBytes, CStringEqualityStopsAtTheFirstNul) {
    struct Row {
        VunString s;
        const char* t;
        bool equal;
    };
    // In the last row four bytes equal the two of "ab", since the comparison ends at the inner
    // NUL. The first three rows show that a null string and an empty one match only their own
    // kind.
    const Row rows[] = {
        {VunString(), nullptr, true},
        {VunString(""), nullptr, false},
        {VunString(), "", false},
        {VunString(""), "", true},
        {VunString("abc"), "abc", true},
        {VunString("abc"), "abd", false},
        {text(std::string("ab\0c", 4)), "ab", true},
    };
    for (const Row& row : rows) {
        // A null pointer cannot be appended to a std::string, so the trace spells it out.
        SCOPED_TRACE(bytes(row.s) + (row.t ? row.t : "(null)"));
        EXPECT_EQ(row.s == row.t, row.equal);
    }
}

TEST(VunStringBytes, StringEqualityAndOrder) {
    EXPECT_TRUE(VunString() == VunString());
    EXPECT_FALSE(VunString() == VunString(""));
    EXPECT_TRUE(VunString("ab") == VunString("ab"));
    // Between two strings the length and the bytes after a NUL count, unlike in the comparison
    // with a C string above.
    EXPECT_FALSE(text(std::string("ab\0c", 4)) == text(std::string("ab\0d", 4)));
    // Equality tells null from empty, but the order does not put null first.
    EXPECT_FALSE(VunString() < VunString(""));
    EXPECT_TRUE(VunString("") < VunString("a"));
    EXPECT_TRUE(VunString("ab") < VunString("abc"));
    EXPECT_TRUE(VunString("\xE9") < VunString("a"));
    EXPECT_TRUE(VunString("xa") < VunString("x\xE9"));
    EXPECT_TRUE(VunString("ab") <= VunString("ab"));
}

// ---- Sharing -----------------------------------------------------------------

TEST(VunStringSharing, CopiesSharePointersUntilOneChanges) {
    VunString a("hello");
    VunString b = a;
    // Equal addresses mean one common buffer. The append below must give `b` one of its own before
    // it writes, or `a` would change as well.
    EXPECT_EQ(a.cs(), b.cs());
    b.append('!');
    EXPECT_EQ(bytes(a), "hello");
    EXPECT_EQ(bytes(b), "hello!");
    EXPECT_NE(a.cs(), b.cs());

    VunString c = a;
    // The call operator gives write access and so unshares first, whereas operator[] in the next
    // test only reads.
    c(0) = 'j';
    EXPECT_EQ(bytes(a), "hello");
    EXPECT_EQ(bytes(c), "jello");
}

TEST(VunStringSharing, ReadingNeverUnshares) {
    VunString a("hello");
    VunString b = a;
    (void)b[1];
    (void)b.at(2);
    (void)b.first();
    (void)b.last();
    (void)b.mid(0);
    // None of the reads above may have made a copy, mid(0) included, which returns the whole
    // string.
    EXPECT_EQ(a.cs(), b.cs());
}

TEST(VunStringSharing, SelfAssignmentAndSelfAppend) {
    VunString s("abc");
    // A second name for the same object, so both sides of the assignment and of the append are one
    // string.
    VunString& alias = s;
    s = alias;
    EXPECT_EQ(bytes(s), "abc");

    s += alias;
    EXPECT_EQ(bytes(s), "abcabc");

    // Keeps the six old bytes alive in a second holder. The append reads from the very buffer it
    // has to leave, and `shared` must come out unchanged.
    VunString shared = s;
    s += shared;
    EXPECT_EQ(bytes(s), "abcabcabcabc");
    EXPECT_EQ(bytes(shared), "abcabc");

    // A full buffer: the append must read the old bytes before they move.
    VunString full = withCapacity("abcd", 5);
    // Eight bytes do not fit into 5, so a new buffer is needed while the argument still refers to
    // the old one.
    full += full;
    EXPECT_EQ(bytes(full), "abcdabcd");
}

TEST(VunStringSharing, ArgumentsInsideTheOwnBufferActAsCopies) {
    // Five bytes and the terminator fill the buffer, so the append has to move it while its
    // argument points into the old one. Freeing that before reading "ello" would lose the text.
    VunString a = withCapacity("hello", 6);
    a += a.cs() + 1;
    EXPECT_EQ(bytes(a), "helloello");

    VunString b = withCapacity("hello", 6);
    // The argument is "llo", part of the very bytes that make way for the insertion at 1; the
    // result has to use them as they were before the call.
    b.insert(1, 3, b.cs() + 2);
    EXPECT_EQ(bytes(b), "hlloello");

    VunString c("hello");
    // The new contents are the end of the old ones, so the old buffer must not be given up before
    // they are read.
    c = c.cs() + 2;
    EXPECT_EQ(bytes(c), "llo");

    VunString d = withCapacity("abcd", 5);
    d.qAdd(2, d.cs());
    EXPECT_EQ(bytes(d), "abcdab");

    VunString e("abcdef");
    // Replaces "b" with the "def" found at offset 3. Those bytes belong to the tail that moves up
    // by two, so they have to be saved before anything shifts.
    e.replace(1, 1, 3, e.cs() + 3);
    EXPECT_EQ(bytes(e), "adefcdef");
}

TEST(VunStringSharing, MovedFromStringIsNull) {
    VunString a("abc");
    VunString b(std::move(a));
    EXPECT_EQ(bytes(b), "abc");
    // Moving hands over the buffer and leaves the source null, and the assignment below shows that
    // it can be used again.
    EXPECT_TRUE(a.isNull());  // NOLINT(bugprone-use-after-move)
    a = std::move(b);
    EXPECT_EQ(bytes(a), "abc");
}

// ---- Size changes --------------------------------------------------------------

TEST(VunStringSize, ResizeForms) {
    VunString six("abcdef");
    // With a fill byte, resize overwrites everything, the kept positions too. resizeDataSafe below
    // keeps "ab" and fills only what is new.
    six.resize(3, 'z');
    EXPECT_EQ(bytes(six), "zzz");

    VunString two("ab");
    two.resizeDataSafe(5, 'x');
    EXPECT_EQ(bytes(two), "abxxx");
    EXPECT_STREQ(two.cs(), "abxxx");

    VunString three("abc");
    // A length below the present one changes nothing: this form only grows.
    three.expandedTo(2, 'q');
    EXPECT_EQ(bytes(three), "abc");
    three.expandedTo(5, 'q');
    EXPECT_EQ(bytes(three), "abcqq");

    VunString grown("ab");
    grown.uResizeGreedy(4);
    // Only the length and the terminator are checked; the two new bytes are not given a value
    // here, so nothing should be read into them.
    EXPECT_EQ(grown.length(), 4);
    EXPECT_EQ(grown.cs()[4], '\0');
}

TEST(VunStringSize, ResizeOfASharedStringLeavesTheOtherHolder) {
    VunString a("abcdef");
    VunString b = a;
    // Even cutting a string short needs a private buffer first, because the terminator would
    // otherwise land inside the text of `a`.
    b.resize(2);
    EXPECT_EQ(bytes(a), "abcdef");
    EXPECT_EQ(bytes(b), "ab");
}

// ---- Insertion and removal -------------------------------------------------------

TEST(VunStringEdit, InsertAndRemove) {
    struct Row {
        const char* name;
        std::function<void(VunString&)> edit;
        const char* expected;
    };
    // A removal is cut at the end of the string, and a count of zero or less removes nothing.
    // Inserting at the length appends; inserting past it is ignored without an error.
    const Row rows[] = {
        {"remove(2, 100)", [](VunString& s) { s.remove(2, 100); }, "ab"},
        {"remove(2, 0)", [](VunString& s) { s.remove(2, 0); }, "abcdef"},
        {"remove(2, -3)", [](VunString& s) { s.remove(2, -3); }, "abcdef"},
        {"remove(2, 2)", [](VunString& s) { s.remove(2, 2); }, "abef"},
        {"remove(6, 1)", [](VunString& s) { s.remove(6, 1); }, "abcdef"},
        {"remove(2, 4)", [](VunString& s) { s.remove(2, 4); }, "ab"},
        {"insert(7, 1, p)", [](VunString& s) { s.insert(7, 1, "x"); }, "abcdef"},
        {"insert(6, 2, p)", [](VunString& s) { s.insert(6, 2, "xy"); }, "abcdefxy"},
        {"insert(0, 2, p)", [](VunString& s) { s.insert(0, 2, "xy"); }, "xyabcdef"},
        {"insert(3, 0, p)", [](VunString& s) { s.insert(3, 0, "xy"); }, "abcdef"},
        {"insert(3, c)", [](VunString& s) { s.insert(3, 'x'); }, "abcxdef"},
        {"insert(9, c)", [](VunString& s) { s.insert(9, 'x'); }, "abcdef"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunString original("abcdef");
        // Shares its buffer with `original`, so each row also shows that the edit copies before it
        // writes.
        VunString s = original;
        row.edit(s);
        EXPECT_EQ(bytes(s), row.expected);
        EXPECT_STREQ(s.cs(), row.expected);
        EXPECT_EQ(bytes(original), "abcdef");
    }
}

TEST(VunStringEdit, InsertGrowsGreedily) {
    VunString s = withCapacity("abcd", 5);
    // The buffer is full, so it grows to hold five bytes: 5 + 2 + 1 = 8.
    s.insert(2, 1, "x");
    EXPECT_EQ(bytes(s), "abxcd");
    EXPECT_EQ(s.allocated(), 8);
}

// ---- Substrings ------------------------------------------------------------------

TEST(VunStringSubstring, MidOfWildlife) {
    struct Row {
        int pos;
        int n;
        const char* expected;  // null: the null string
    };
    // A count of -1 means up to the end, and a count that is too large is cut. Position 8 is the
    // length and gives an empty string, while 9 lies past it and gives the null string.
    const Row rows[] = {
        {0, -1, "wildlife"}, {0, 100, "wildlife"}, {0, 4, "wild"}, {4, -1, "life"},  {7, 1, "e"},
        {8, 0, ""},          {8, 2, ""},           {8, -1, ""},    {9, -1, nullptr},
    };
    const VunString wildlife("wildlife");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.pos) + "," + std::to_string(row.n));
        VunString m = wildlife.mid(row.pos, row.n);
        if (row.expected == nullptr) {
            EXPECT_TRUE(m.isNull());
        } else {
            EXPECT_FALSE(m.isNull());
            EXPECT_EQ(bytes(m), row.expected);
        }
    }
    EXPECT_EQ(wildlife.mid(0).cs(), wildlife.cs());  // the whole string is shared
    // A part that starts later is a copy of its own and not a pointer into the source, so it does
    // not depend on the source's buffer.
    EXPECT_NE(wildlife.mid(1).cs(), wildlife.cs() + 1);
}

TEST(VunStringSubstring, AtRange) {
    const VunString s("abcdef");
    EXPECT_EQ(bytes(s.at(1, 3)), "bcd");
    // The full range returns the string itself and shares its buffer; position 6 with length 0 is
    // still a valid, empty range.
    EXPECT_EQ(s.at(0, 6).cs(), s.cs());
    EXPECT_FALSE(s.at(6, 0).isNull());
    EXPECT_EQ(s.at(6, 0).length(), 0);
    // A negative length counts as 0 here, where mid takes -1 for "up to the end".
    EXPECT_EQ(s.at(2, -1).length(), 0);
}

TEST(VunStringSubstring, SubstrSophisticated) {
    struct Row {
        int a;
        int b;
        const char* expected;
    };
    // Positions count from 1, and 0 is the last byte, -1 the one before. On "abc", (-1, 0) means 2
    // to 3 and gives "bc". If the first is greater, the part is read backward: (3, 1) gives "cba".
    // An end past the string is cut, and a range wholly past it is empty, not null.
    const Row rows[] = {
        {0, 0, "c"},  {3, 1, "cba"}, {5, 6, ""},    {1, 2, "ab"},
        {2, 9, "bc"}, {-1, 0, "bc"}, {0, -1, "cb"},
    };
    const VunString s("abc");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + "," + std::to_string(row.b));
        VunString r = s.substrSophisticated(row.a, row.b);
        EXPECT_FALSE(r.isNull());
        EXPECT_EQ(bytes(r), row.expected);
    }
    // Reversed results must be turned round in a buffer of their own, since the source keeps its
    // order.
    EXPECT_EQ(bytes(s), "abc");
}

// ---- Element access ----------------------------------------------------------------

TEST(VunStringAccess, ReadingBytes) {
    const VunString s("xyz");
    EXPECT_EQ(s[0], 'x');
    EXPECT_EQ(s.at(2), 'z');
    EXPECT_EQ(s.first(), 'x');
    EXPECT_EQ(s.last(), 'z');
    EXPECT_EQ(VunString::newline.length(), 1);
    EXPECT_STREQ(VunString::newline.cs(), "\n");
    // The value that failed searches return, which the tests below write out as -1.
    EXPECT_EQ(VunString::npos, -1);
}

// ---- Searching -------------------------------------------------------------------

TEST(VunStringSearch, CharacterSearches) {
    const VunString abcb("abcb");
    EXPECT_EQ(abcb.index(1, "b", 0, ExactBytes), 1);
    EXPECT_EQ(abcb.index('b'), 1);
    // The start itself is included, and the result counts from the beginning of the string, not
    // from the start.
    EXPECT_EQ(abcb.index('b', 2), 3);
    EXPECT_EQ(abcb.index('b', 4), -1);
    // For rfind, -1 means from the last byte. It is the only special negative start: -2 finds
    // nothing, even for the 'a' at position 0.
    EXPECT_EQ(abcb.rfind('b', -1), 3);
    EXPECT_EQ(abcb.rfind('b', 2), 1);
    EXPECT_EQ(abcb.rfind('a', -2), -1);
    EXPECT_EQ(abcb.rfind(VunString("bc"), -1), 1);
    // The earlier position wins and not the earlier argument: 'b' at 1 comes before 'c' at 2.
    EXPECT_EQ(abcb.findFirstOf2('c', 'b', 0), 1);
    EXPECT_EQ(abcb.findFirstOf3('x', 'y', 'c', 0), 2);
    EXPECT_EQ(abcb.findFirstOf2('a', 'b', 4), -1);
    EXPECT_EQ(abcb.find_first_of(VunString("cx"), 0), 2);
    EXPECT_EQ(abcb.find_first_not_of(VunString("ab"), 0), 2);
    EXPECT_EQ(abcb.find_first_not_of(VunString("abc"), 0), -1);
    // A null string can be searched like an empty one and gives "not found", not a failed check.
    EXPECT_EQ(VunString().find_first_of(VunString("a"), 0), -1);
    EXPECT_EQ(VunString().index('a'), -1);
    EXPECT_EQ(VunString().rfind('a'), -1);
    EXPECT_EQ(abcb.count('b'), 2);
}

TEST(VunStringSearch, ByteSequenceSearch) {
    struct Row {
        const char* text;
        const char* pattern;
        int start;
        StringCmpMode mode;
        int expected;
    };
    // The patterns of repeated letters check the step after a partial match. In "abcabcabd" five
    // bytes of "abcabd" fit at 0 before the sixth fails, and the match at 3 starts inside them. An
    // empty pattern is found at the start position as long as that lies within the string.
    const Row rows[] = {
        {"xabcx", "ABC", 0, CaseInsensitive, 1},   {"xabcx", "ABC", 0, CaseSensitive, -1},
        {"xabcx", "abc", 0, ExactBytes, 1},        {"xabcx", "abc", 2, ExactBytes, -1},
        {"xabcx", "", 3, ExactBytes, 3},           {"xabcx", "x", 6, ExactBytes, -1},
        {"xabcx", "abcxy", 0, ExactBytes, -1},     {"aaaab", "aab", 0, ExactBytes, 2},
        {"abcabcabd", "abcabd", 0, ExactBytes, 3}, {"xAbCabc", "abc", 0, ExactBytes, 4},
        {"xAbCabc", "aBc", 0, CaseInsensitive, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
        VunString s(row.text);
        EXPECT_EQ(
            s.index(static_cast<int>(std::strlen(row.pattern)), row.pattern, row.start, row.mode),
            row.expected);
    }
}

TEST(VunStringSearch, BackwardStringSearch) {
    struct Row {
        const char* text;
        const char* pattern;
        int start;
        int expected;
    };
    // The start is the last position where a match may begin: "ab" in "abab" from 1 is found at 0,
    // although another one begins at 2. An empty pattern matches at the start itself, and with -1
    // at the length, 4.
    const Row rows[] = {
        {"abcb", "bc", -1, 1}, {"abcb", "b", -1, 3},  {"abcb", "b", 2, 1},  {"abcb", "", -1, 4},
        {"abcb", "", 2, 2},    {"ab", "abc", -1, -1}, {"abab", "ab", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
        EXPECT_EQ(VunString(row.text).rfind(VunString(row.pattern), row.start), row.expected);
    }
    // In the null string not even the empty pattern is found, unlike in the rows above.
    EXPECT_EQ(VunString().rfind(VunString(""), -1), -1);
}

TEST(VunStringSearch, CountingOccurrences) {
    const VunString s("aaaa");
    // Matches do not overlap: after the one at 0 the count goes on at 2, so "aaaa" holds "aa"
    // twice and not three times.
    EXPECT_EQ(s.countSubstr(2, "aa", ExactBytes), 2);
    EXPECT_EQ(s.countSubstr(1, "a", ExactBytes), 4);
    // An empty pattern counts as 0, although the searches above do find it.
    EXPECT_EQ(s.countSubstr(0, "", ExactBytes), 0);
    EXPECT_EQ(VunString("AbAB").countSubstr(2, "ab", CaseInsensitive), 2);
    EXPECT_EQ(VunString("AbAB").countSubstr(2, "ab", CaseSensitive), 0);
}

// ---- Tests and comparison ----------------------------------------------------

TEST(VunStringCompare, PrefixSuffixAndPositionTests) {
    const VunString s("Hello");
    EXPECT_TRUE(s.startsWith(2, "he", CaseInsensitive));
    EXPECT_FALSE(s.startsWith(2, "he", CaseSensitive));
    // A pattern longer than the string is refused by its length, so no byte past the end is
    // compared.
    EXPECT_FALSE(s.startsWith(6, "Hello!", ExactBytes));
    EXPECT_TRUE(s.endsWith(3, "LLO", CaseInsensitive));
    EXPECT_TRUE(s.endsWith(3, "llo", ExactBytes));
    EXPECT_FALSE(s.endsWith(9, "xxxxHello", ExactBytes));
    EXPECT_TRUE(s.hasAt(1, 3, "ell", ExactBytes));
    // A length of 0 fits at any position that is not negative, even past the end.
    EXPECT_TRUE(s.hasAt(9, 0, "", ExactBytes));
    EXPECT_FALSE(s.hasAt(3, 3, "lo!", ExactBytes));
}

TEST(VunStringCompare, EqualsAfterAnInnerNul) {
    VunString a = text(std::string("ab\0x", 4));
    VunString b = text(std::string("ab\0y", 4));
    // The case-sensitive mode stops at the inner NUL and does not see that x and y differ;
    // ExactBytes does. The lengths must agree in either mode, so "ab" does not match the four
    // bytes.
    EXPECT_TRUE(a.equals(b, CaseSensitive));
    EXPECT_FALSE(a.equals(b, ExactBytes));
    EXPECT_FALSE(a.equals(VunString("ab"), CaseSensitive));
    EXPECT_TRUE(VunString("ABC").equals(VunString("abc"), CaseInsensitive));
}

TEST(VunStringCompare, ThreeWayComparison) {
    enum Sign { Negative, Zero, Positive };
    struct Row {
        const char* a;
        const char* b;
        StringCmpMode mode;
        Sign sign;
    };
    const Row rows[] = {
        {"abc", "ABD", CaseInsensitive, Negative},
        {"ABC", "abc", CaseInsensitive, Zero},
        {"", "", CaseInsensitive, Zero},
        {"", "", ExactBytes, Zero},
        {"\xE9", "a", ExactBytes, Negative},    // first byte signed: 233 < 'a'
        {"x\xE9", "xa", ExactBytes, Positive},  // later bytes unsigned
        {"\xE9", "", ExactBytes, Negative},     // the empty string offers its NUL
        {"abc", "abd", CaseSensitive, Negative},
        {"abd", "abc", CaseSensitive, Positive},
        {"ab", "ab", CaseSensitive, Zero},
        {"\xE9x", "\xC9x", CaseInsensitive, Zero},  // Latin-1 upcase
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " ? " + row.b + " mode " + std::to_string(row.mode));
        int r = VunString(row.a).compare(VunString(row.b), row.mode);
        // Reduced to its sign, because the size of the result depends on the mode; the lines after
        // the loop check a few sizes.
        EXPECT_EQ(r < 0 ? Negative : r == 0 ? Zero : Positive, row.sign);
    }
    EXPECT_EQ(VunString("ab").compare(VunString("abc"), CaseInsensitive), -1);
    // When one string begins the other, ExactBytes returns the difference of the lengths, 2 - 4 =
    // -2, while the line above gives -1 for the case-insensitive mode.
    EXPECT_EQ(VunString("ab").compare(VunString("abcd"), ExactBytes), -2);
    // A difference after the first byte gives just 1, and not the distance of the two bytes, 233 -
    // 97 = 136.
    EXPECT_EQ(VunString("x\xE9").compare(VunString("xa"), ExactBytes), 1);
    // This comparison does not tell null from empty, although operator== does.
    EXPECT_EQ(VunString().compare(VunString(""), ExactBytes), 0);
}

TEST(VunStringCompare, Latin1CaseRules) {
    struct Row {
        unsigned char in;
        unsigned char up;
        unsigned char low;
    };
    // Upper and lower case lie 32 apart: 224 becomes 192 and back. The rule covers the two upper
    // blocks to their ends, so 223 and 255 are turned into each other although Latin-1 does not
    // pair them; 191, just below, stays.
    const Row rows[] = {
        {'a', 'A', 'a'}, {'A', 'A', 'a'}, {'1', '1', '1'}, {224, 192, 224},
        {192, 192, 224}, {255, 223, 255}, {223, 223, 255}, {191, 191, 191},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.in));
        // Plain char may be signed, in which case 224 would come back as -32, so the results are
        // compared as unsigned bytes.
        EXPECT_EQ(static_cast<unsigned char>(UpcaseChar(static_cast<char>(row.in))), row.up);
        EXPECT_EQ(static_cast<unsigned char>(LowcaseChar(static_cast<char>(row.in))), row.low);
    }
    // An array and not a pointer to a literal, because the functions change the bytes in place.
    char buf[] = "aB\xC0\xE0";
    VunString::makeUpper(buf, 4);
    EXPECT_STREQ(buf, "AB\xC0\xC0");
    VunString::makeLower(buf, 4);
    // Both upper-half bytes are now lower case: the first began as \xC0, and the call above had
    // made the two alike.
    EXPECT_STREQ(buf, "ab\xE0\xE0");
}

// ---- Editing in place ---------------------------------------------------------

TEST(VunStringEdit, ReplaceOccurrences) {
    struct Row {
        const char* text;
        const char* from;
        const char* to;
        bool all;
        bool wholeWord;
        const char* expected;
        int count;
    };
    // The search goes on behind the inserted text, so "a" to "aa" ends after three replacements. A
    // whole word needs a non-word byte or the string's end on both sides; digits and the
    // underscore are word bytes, so neither "ab" in "ab_ab" nor the one in "ab1" is touched.
    const Row rows[] = {
        {"ababab", "ab", "xyz", true, false, "xyzxyzxyz", 3},
        {"ababab", "ab", "xyz", false, false, "xyzabab", 1},
        {"ab_ab ab", "ab", "xyz", true, true, "ab_ab xyz", 1},
        {"ab ab", "ab", "xyz", true, true, "xyz xyz", 2},
        {"ab1 ab", "ab", "", true, true, "ab1 ", 1},
        {"aaa", "a", "aa", true, false, "aaaaaa", 3},
        {"abc", "x", "y", true, false, "abc", 0},
        {"abc", "", "y", true, false, "abc", 0},
        {"a.b.c", ".", "", true, false, "abc", 2},
        // After "b" is replaced by "_" the next "b" follows a word byte.
        {"b b", "b", "_", true, true, "_ _", 2},
        {"bb", "b", "_", true, true, "bb", 0},
        // The byte before the second "-a" is now the inserted "x", a word byte.
        {"-a-a", "-a", "x", true, true, "x-a", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + ": " + row.from + " -> " + row.to);
        VunString s(row.text);
        // Shares the buffer, so the last check of the loop shows that the replacement was made in
        // a private one.
        VunString copy = s;
        int n = s.replace(static_cast<int>(std::strlen(row.from)), row.from,
                          static_cast<int>(std::strlen(row.to)), row.to, row.all, row.wholeWord);
        EXPECT_EQ(n, row.count);
        EXPECT_EQ(bytes(s), row.expected);
        EXPECT_STREQ(s.cs(), row.expected);
        EXPECT_EQ(bytes(copy), row.text);
    }
}

TEST(VunStringEdit, ReplaceWithPatternFromTheOwnBuffer) {
    VunString s("abab");
    // Both arguments point into the string being rewritten: "ab" is to become "bab". They must
    // keep their first values for the second replacement too, or the result would not be "babbab".
    EXPECT_EQ(s.replace(2, s.cs(), 3, s.cs() + 1, true, false), 2);
    EXPECT_EQ(bytes(s), "babbab");
}

TEST(VunStringEdit, ReplaceRange) {
    struct Row {
        int pos;
        int m;
        const char* with;
        const char* expected;
    };
    // The count at `pos` is cut out and the text put there, so a count of 0 is a plain insertion.
    // The rows cover a result that is shorter, longer, empty and of equal length.
    const Row rows[] = {
        {1, 3, "X", "hXo"},      {1, 1, "XYZ", "hXYZllo"}, {0, 5, "", ""},
        {2, 0, "ab", "heabllo"}, {1, 2, "AB", "hABlo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        VunString s("hello");
        VunString copy = s;
        s.replace(row.pos, row.m, static_cast<int>(std::strlen(row.with)), row.with);
        EXPECT_EQ(bytes(s), row.expected);
        EXPECT_EQ(bytes(copy), "hello");
    }
}

TEST(VunStringEdit, CharacterReplacementAndRemoval) {
    VunString s("AABACBBA");
    VunString copy = s;
    s.removeAllOf('B');
    EXPECT_EQ(bytes(s), "AAACA");
    // The kept bytes move forward, so the terminator has to move with them, from position 8 to 5.
    EXPECT_STREQ(s.cs(), "AAACA");
    EXPECT_EQ(bytes(copy), "AABACBBA");

    VunString null;
    null.removeAllOf('x');
    // Removal leaves the null string null, while the character replacement below turns it into an
    // empty one even though it changes nothing.
    EXPECT_TRUE(null.isNull());

    VunString r("a.b.c");
    EXPECT_EQ(r.replace('.', '/'), 2);
    EXPECT_EQ(bytes(r), "a/b/c");

    VunString n2;
    EXPECT_EQ(n2.replace('a', 'b'), 0);
    EXPECT_FALSE(n2.isNull());
}

TEST(VunStringEdit, SetAll) {
    VunString s("abcdef");
    VunString copy = s;
    s.setAll('x', 2, 2);
    EXPECT_EQ(bytes(s), "abxxef");
    // A length of -1 reaches to the end, here positions 4 and 5.
    s.setAll('y', 4, -1);
    EXPECT_EQ(bytes(s), "abxxyy");
    // A start at the length does nothing, whatever the count; the same count starting earlier
    // would have to fit.
    s.setAll('z', 6, 3);
    EXPECT_EQ(bytes(s), "abxxyy");
    EXPECT_EQ(bytes(copy), "abcdef");
}

TEST(VunStringEdit, TrimmingWhiteSpace) {
    struct Row {
        const char* in;
        const char* leading;
        const char* trailing;
    };
    // The byte \xA0, a no-break space in Latin-1, is not trimmed. Its literals are split because a
    // hex escape takes in every hex digit that follows, and "ab" would become part of it.
    const Row rows[] = {
        {"  ab c \t\n", "ab c \t\n", "  ab c"},
        {"\xA0"
         "ab\xA0",
         "\xA0"
         "ab\xA0",
         "\xA0"
         "ab\xA0"},
        {"   ", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\v\f\rx", "x", "\v\f\rx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        VunString a(row.in);
        a.trimLeadingSpaces();
        // Compared as a C string, so the terminator must have moved along with the shortened text.
        EXPECT_STREQ(a.cs(), row.leading);
        VunString b(row.in);
        b.trimTrailingSpaces();
        EXPECT_STREQ(b.cs(), row.trailing);
    }
    VunString null;
    null.trimLeadingSpaces();
    null.trimTrailingSpaces();
    EXPECT_TRUE(null.isNull());
}

TEST(VunStringEdit, TrimSpacesOfACallersBuffer) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"   ", ""},
        {" a b ", "a b"},
        {"\xA0x\xA0", "\xA0x\xA0"},
        {"\tab", "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        // Trimming happens in place in the caller's memory, so the row's literal is copied into an
        // array first; 16 bytes are enough for each row and its terminator.
        char buf[16];
        std::strcpy(buf, row.in);
        int len = static_cast<int>(std::strlen(buf));
        // The length goes in and comes out through the same variable: 5 for " a b " becomes 3.
        VunString::trimSpaces(buf, len);
        EXPECT_EQ(len, static_cast<int>(std::strlen(row.out)));
        EXPECT_STREQ(buf, row.out);
    }
    char untouched[] = "ab";
    // The length given is what counts, not the text: with 0 the buffer is left as it is.
    int zero = 0;
    VunString::trimSpaces(untouched, zero);
    EXPECT_STREQ(untouched, "ab");
}

// ---- Strings as vectors -------------------------------------------------------

TEST(VunStringVector, NormsAndDistances) {
    EXPECT_EQ(VunString::sqrNorm(VunString()), 0.0);
    // The square norm is the number of bytes, whatever they are.
    EXPECT_EQ(VunString::sqrNorm(VunString("abc")), 3.0);
    // Counts the places where both strings hold the same byte, up to the shorter length: a, b and
    // d agree, c and x do not.
    EXPECT_EQ(VunString::ip(VunString("abcd"), VunString("abxdzz")), 3.0);
    EXPECT_EQ(VunString::ip(VunString(), VunString("a")), 0.0);
    // Follows from the two functions above: 4 + 6 - 2 * 3 = 4.
    EXPECT_EQ(VunString::sqrDist(VunString("abcd"), VunString("abxdzz")), 4.0);
}

TEST(VunStringVector, BitsAsIntegers) {
    const VunString one("\xA5");
    EXPECT_EQ(one.mid_int32(0, 8), 0xA5u);
    // Bits count from the lowest: 0xA5 is 1010 0101, and the four from bit 4 on are 1010.
    EXPECT_EQ(one.mid_int32(4, 4), 0xAu);
    EXPECT_EQ(one.mid_int32(0, 0), 0u);
    const VunString two("\x80\x02", 2);
    // A range may cross bytes, and its first bit becomes the lowest of the result: 1, then 0 and 1
    // from 0x02, which is binary 101.
    EXPECT_EQ(two.mid_int32(7, 3), 0x5u);  // bit 7 of byte 0, bits 0 and 1 of byte 1
    EXPECT_EQ(VunString("\xFF\xFF\xFF\xFF").mid_int32(0, 32), 0xFFFFFFFFu);
}

TEST(VunStringVector, MaxCommonPrefix) {
    const VunString abc("abc");
    EXPECT_EQ(bytes(VunString::maxCommonPrefix(abc, VunString("abd"))), "ab");
    // When the first string is the whole prefix, it is returned itself, sharing its buffer.
    EXPECT_EQ(VunString::maxCommonPrefix(abc, VunString("abcd")).cs(), abc.cs());
    VunString none = VunString::maxCommonPrefix(abc, VunString("x"));
    // Nothing in common gives an empty string and not the null one, and the same holds when an
    // argument is null.
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.length(), 0);
    EXPECT_FALSE(VunString::maxCommonPrefix(VunString(), abc).isNull());
}

// ---- Failed checks ----------------------------------------------------------

TEST(VunStringDeathTest, FailedChecksQuoteTheirCondition) {
    struct Row {
        // The text of the check exactly as it stands in the source, blanks included: "len>=0" and
        // "len >= 0" belong to different checks. Changing the spacing of a condition there breaks
        // its row.
        const char* condition;
        const char* file;
        const char* function;
        std::function<void()> run;
    };
    // The function named is the one whose check fails, which need not be the one called: mid(1,
    // -2) stops in initStrData. Position 3 of "abc" is its terminator and already out of range for
    // operator[].
    const Row rows[] = {
        {"pos>=0", "vunstring.cpp", "mid", [] { (void)VunString("abc").mid(-1); }},
        {"len>=0", "vunstring.cpp", "initStrData", [] { VunString s("abc", -1); }},
        {"len>=0", "vunstring.cpp", "initStrData", [] { (void)VunString("abc").mid(1, -2); }},
        {"len >= 0", "vunstring.cpp", "VunString", [] { VunString s(-1, 'c'); }},
        {"isGoodPos(i)", "vunstring.h", "operator[]", [] { (void)VunString("abc")[3]; }},
        {"isGoodPos(i)", "vunstring.cpp", "operator()",
         [] {
             VunString s("abc");
             s(-1) = 'x';
         }},
        {"pos >=0 && pos<p->len", "vunstring.cpp", "at", [] { (void)VunString().at(0); }},
        {"!isEmpty()", "vunstring.cpp", "first", [] { (void)VunString("").first(); }},
        {"!isEmpty()", "vunstring.cpp", "last", [] { (void)VunString().last(); }},
        {"isUnlinked() && isGoodPos(n)", "vunstring.cpp", "q",
         [] {
             VunString a("abc");
             // The second holder makes the buffer shared, and a write through q() would reach `a`
             // as well; the check stops it.
             VunString b = a;
             b.q(0) = 'x';
         }},
        {"isUnlinked()", "vunstring.cpp", "qAdd",
         [] {
             VunString a("abc");
             VunString b = a;
             b.qAdd(1, "x");
         }},
        {"isUnlinked()", "vunstring.cpp", "qTerminate", [] { VunString().qTerminate(); }},
        {"t", "vunstring.cpp", "operator+=",
         [] {
             VunString s("a");
             // A null pointer makes a null string when constructed from or assigned, but it cannot
             // be appended.
             s += static_cast<const char*>(nullptr);
         }},
        {"pos >= 0 && pos+len <= length()", "vunstring.cpp", "at",
         [] { (void)VunString("abc").at(2, 2); }},
        {"pos>=0 && len>=0", "vunstring.cpp", "insert",
         [] {
             VunString s("abc");
             s.insert(1, -1, "x");
         }},
        {"pos >= 0", "vunstring.cpp", "remove",
         [] {
             VunString s("abc");
             s.remove(-1, 1);
         }},
        {"(startpos >= 0)", "vunstring.cpp", "hasAt",
         [] { (void)VunString("abc").hasAt(-1, 1, "a", ExactBytes); }},
        {"from >= 0", "vunstring.cpp", "setAll",
         [] {
             VunString s("abc");
             s.setAll('x', -1, 1);
         }},
        {"len > 0 && from+len <= length()", "vunstring.cpp", "setAll",
         [] {
             VunString s("abc");
             // Positions 1 to 3 would take in the terminator: 1 + 3 is more than the length 3.
             s.setAll('x', 1, 3);
         }},
        {"len>=0", "vunstring.cpp", "trimSpaces",
         [] {
             char buf[2] = "";
             int len = -1;
             VunString::trimSpaces(buf, len);
         }},
        {"len>=0", "vunstring.cpp", "makeUpper",
         [] {
             char buf[2] = "";
             VunString::makeUpper(buf, -1);
         }},
        {"pos >= 0 && pos+len <= length()", "vunstring.cpp", "at",
         [] { (void)VunString("abc").substrSophisticated(-5, 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + ": " + row.condition);
        // The message is matched as a regular expression. Its fixed parts are escaped because they
        // hold brackets and dots, and the line number is left open so that edits to the sources do
        // not break the test.
        const std::string line =
            regexEscaped(std::string("Failed: \"") + row.condition + "\"(" + row.file + ":") +
            "[0-9]+" + regexEscaped(std::string(" in ") + row.function + ")");
        // The statement runs in a child process, which must end with this status and write a
        // matching message to standard error; the test process goes on to the next row.
        EXPECT_EXIT(row.run(), testing::ExitedWithCode(kFailedCheckStatus), line);
    }
}

}  // namespace

namespace {

TEST(VunStringTrimmed, DropsWhiteSpaceAtBothEndsOnly) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {" \t\t \n  A\t\tBC D  \n", "A\t\tBC D"},
        {"abc", "abc"},
        {"  abc", "abc"},
        {"abc \r\n", "abc"},
        {" \t\n ", ""},
        {"", ""},
        {"\v\fa b\f", "a b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const VunString source(r.text);
        const VunString out = source.trimmed();
        EXPECT_EQ(out, r.expected);
        // Trimming everything away gives an empty string; only a null source gives null, as the
        // last line of the test checks.
        EXPECT_FALSE(out.isNull());
        EXPECT_EQ(source, r.text);  // the source is unchanged
    }
    EXPECT_TRUE(VunString().trimmed().isNull());
}

}  // namespace

}  // namespace vunstring_test
