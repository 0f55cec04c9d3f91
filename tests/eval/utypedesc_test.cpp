// Tests of the type descriptors, argument lists and function signatures of
// the function catalogue: the letters and their bits, the printed forms, the
// signature grammar with its separators, quotes and counts, and the
// operations on argument lists.
#include "eval/utypedesc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// The set bits of a descriptor, in order.
std::vector<int> bitsOf(const TypeDesc& d) {
    // The loop runs upward, so an expected list must name its bits in ascending order: the type
    // codes by value, then the element bit, then the array bit.
    std::vector<int> out;
    for (int i = 0; i < TypeDesc::kBits; ++i)
        if (d.has(i)) out.push_back(i);
    return out;
}

constexpr int E = TypeDesc::kElementBit;
constexpr int A = TypeDesc::kArrayBit;

// A lower-case letter sets its type and the element bit; an upper-case letter or a '*' adds the
// array bit. A leading '1' takes the element bit away again: "1r" holds real and array and prints
// as "R", while the input "R" keeps both bits and prints as "r*".
TEST(TypeDesc, LettersSetTypeElementAndArrayBits) {
    const struct {
        const char* text;
        std::vector<int> bits;
        // The printed form has its own fixed letter order, neither that of the input nor that of
        // the bits: "qwslri" prints as "irlswq". A text therefore need not print back as it was
        // written.
        const char* printed;
    } rows[] = {
        {"r", {vvReal, E}, "r"},
        {"R", {vvReal, E, A}, "r*"},
        {"r*", {vvReal, E, A}, "r*"},
        {"*r", {vvReal, E, A}, "r*"},
        {"1r", {vvReal, A}, "R"},
        {"*", {E, A}, "*"},
        {"", {}, ""},
        {"irs", {vvString, vvInt, vvReal, E}, "irs"},
        {"si", {vvString, vvInt, E}, "is"},
        {"qwslri", {vvString, vvInt, vvReal, vvBool, vvEnum, vvVariant, E}, "irlswq"},
        {"x", {E}, ""},
        {"{Name}", {E, A}, "*"},
        {"{name}s", {vvString, E}, "s"},
        {"{name", {}, ""},
        // An empty braced name has no upper-case letter: only the element bit.
        {"{}", {E}, ""},
        {"{}S", {vvString, E, A}, "s*"},
        {"1{Name}", {A}, ""},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since the rows share the same check lines.
        SCOPED_TRACE(row.text);
        const TypeDesc d{VunString(row.text)};
        EXPECT_EQ(bitsOf(d), row.bits);
        EXPECT_EQ(str(d.toString()), row.printed);
        // The block has its full width even where no bit is set, as for the empty text.
        EXPECT_EQ(d.bits().size(), 34);
    }
}

// The length counts characters to read, so "rs" with 1 sees just the 'r'. With -1 the text is read
// to its end, and 0 reads nothing. A null pointer with -1 and a null string both give an empty
// descriptor.
TEST(TypeDesc, LengthLimitsTheLetters) {
    EXPECT_EQ(bitsOf(TypeDesc("rs", 1)), (std::vector<int>{vvReal, E}));
    EXPECT_EQ(bitsOf(TypeDesc("rs", -1)), (std::vector<int>{vvString, vvReal, E}));
    EXPECT_EQ(bitsOf(TypeDesc("rs", 0)), std::vector<int>{});
    EXPECT_EQ(bitsOf(TypeDesc(nullptr, -1)), std::vector<int>{});
    EXPECT_EQ(bitsOf(TypeDesc(VunString())), std::vector<int>{});
}

// Reading with a position starts at that index and leaves the position on the separator that ended
// the letters. The earlier bits are dropped, not merged: nothing of "S" is left after the first
// call.
TEST(TypeDesc, FromStringReplacesBitsAndStopsAtSeparators) {
    TypeDesc d{VunString("S")};
    // Index 3 is the 'i', behind the arrow and its blank. The letters 'i' and 'r' take 3 and 4, so
    // the position ends at 5, on the comma.
    int pos = 3;
    EXPECT_TRUE(d.fromString(VunString("-> ir,s"), &pos));
    EXPECT_EQ(bitsOf(d), (std::vector<int>{vvInt, vvReal, E}));
    EXPECT_EQ(pos, 5);
    // Without a position the text is read from its start, and the closing parenthesis ends the
    // letters as a comma does.
    EXPECT_TRUE(d.fromString(VunString("l)"), nullptr));
    EXPECT_EQ(bitsOf(d), (std::vector<int>{vvBool, E}));
}

// The three methods return changed descriptors and keep the type bits. The first swaps element for
// array, the second sets both, the third drops the array bit.
TEST(TypeDesc, ElementAndArrayVariantsLeaveTheOriginal) {
    const TypeDesc r{VunString("r")};
    EXPECT_EQ(bitsOf(r.asArray()), (std::vector<int>{vvReal, A}));
    EXPECT_EQ(bitsOf(r.asArrayOrElement()), (std::vector<int>{vvReal, E, A}));
    EXPECT_EQ(bitsOf(TypeDesc(VunString("R")).asElement()), (std::vector<int>{vvReal, E}));
    EXPECT_EQ(bitsOf(r), (std::vector<int>{vvReal, E}));
    // Copies share the bit block until one of them changes.
    TypeDesc copy(r);
    // Equal data pointers show that copying alone duplicates nothing. The set() that follows has
    // to give the copy its own block first, or the string bit would turn up in r as well.
    EXPECT_EQ(copy.bits().getData(), r.bits().getData());
    copy.set(vvString);
    EXPECT_EQ(bitsOf(r), (std::vector<int>{vvReal, E}));
}

// Containing means that no bit of the argument is missing here, with the element and array bits
// counted like the types. "R" carries the array bit, which "irs" lacks, so the real type they
// share is not enough. The empty descriptor has no bit that could be missing.
TEST(TypeDesc, ContainsComparesEveryBit) {
    const TypeDesc irs{VunString("irs")};
    EXPECT_TRUE(irs.contains(TypeDesc(VunString("r"))));
    EXPECT_FALSE(irs.contains(TypeDesc(VunString("R"))));
    EXPECT_TRUE(irs.contains(TypeDesc()));
    EXPECT_FALSE(TypeDesc(VunString("r")).contains(irs));
}

// ---- Signature grammar -------------------------------------------------------------

TEST(FuncSignature, ParsesAndPrints) {
    // Letters run together until a separator, so "(ss)" is one argument and the repeated letter
    // sets the same bit twice. Counts of 0 and 1 are not printed, a string default is printed in
    // quotes even if it was read without them, and an arrow inside quotes does not end the list.
    const struct {
        const char* text;
        // For a refused text the two fields below are fillers; the loop leaves the row before it
        // reads them.
        bool ok;
        // Counts arguments, not type letters: "(ir s:format='')" has 2.
        int args;
        const char* printed;  // null: not checked
    } rows[] = {
        {"(ir s:format='')->s", true, 2, "(ir s:format='')->s"},
        {"(ss)->S", true, 1, "(s)->s*"},
        {"(r , s)->r", true, 2, "(r s)->r"},
        {"( r , s )->r", true, 0, "()->r"},
        {"(r)x->r", false, 0, nullptr},
        {"(r->r", false, 0, nullptr},
        {"r s->r", true, 2, "(r s)->r"},
        {"r,,  s->r", true, 2, "(r s)->r"},
        {"(s:x='a->b')->s", true, 1, "(s:x='a->b')->s"},
        {"(r[1])->r", true, 1, "(r)->r"},
        {"(r[0])->r", true, 1, "(r)->r"},
        {"(r[3]:xyz=5)->r", true, 1, "(r[3]:xyz=5)->r"},
        {"(s:x=it's)->s", true, 1, "(s:x='it''s')->s"},
        {"(r=5)->r", true, 1, "(r=5)->r"},
        {"(s='')->s", true, 1, "(s='')->s"},
        {"()->", true, 0, "()->"},
        {"->r", true, 0, "()->r"},
        {"(*)->i", true, 1, "(*)->i"},
        {"(r )->r", true, 1, "(r)->r"},
        {"(r)->  r", true, 1, "(r)->"},
        {"(r) ->r", true, 1, "(r)->r"},
        {"(r s", false, 0, nullptr},
        {"(r[2)->r", false, 0, nullptr},
        {"(s:x='abc)->s", false, 0, nullptr},
        {"(r s)", false, 0, nullptr},
        {"(s:x='a->b') r->s", false, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        FuncSignature f;
        EXPECT_EQ(f.fromString(VunString(row.text)), row.ok);
        // What a signature holds after a failed read is not tested here.
        if (!row.ok) continue;
        EXPECT_EQ(f.size(), row.args);
        if (row.printed != nullptr) {
            EXPECT_EQ(str(f.toString()), row.printed);
        }
    }
}

// An argument is written as type letters, then optionally a count in brackets, a name after ':'
// and a default after '='. The one signature object is read into four times, and each read
// replaces what the former one left.
TEST(FuncSignature, ArgumentsCarryNamesCountsAndDefaults) {
    FuncSignature f;
    ASSERT_TRUE(f.fromString(VunString("(ir s:format='')->s")));
    EXPECT_EQ(bitsOf(f.typeAt(0)), (std::vector<int>{vvInt, vvReal, E}));
    EXPECT_EQ(bitsOf(f.typeAt(1)), (std::vector<int>{vvString, E}));
    EXPECT_EQ(str(f.nameAt(0)), "");
    EXPECT_EQ(str(f.nameAt(1)), "format");
    // A null default means that the argument has none, while ='' is a default that happens to be
    // empty: not null, length 0, and counted by nofDefaults(). Code that tests for an empty text
    // instead of null would take an optional argument for a required one.
    EXPECT_TRUE(f.defaultAsString(0).isNull());
    EXPECT_FALSE(f.defaultAsString(1).isNull());
    EXPECT_EQ(f.defaultAsString(1).length(), 0);
    EXPECT_EQ(f.nofDefaults(), 1);
    EXPECT_EQ(bitsOf(f.result()), (std::vector<int>{vvString, E}));

    ASSERT_TRUE(f.fromString(VunString("(r[3]:xyz=5)->r")));
    EXPECT_EQ(f.countAt(0), 3);
    EXPECT_EQ(str(f.nameAt(0)), "xyz");
    EXPECT_EQ(str(f.defaultAsString(0)), "5");

    // The arrow inside the quotes belongs to the default. Were the text cut at the first "->", the
    // list would end in the middle of the default and the result type would be read from the wrong
    // place.
    ASSERT_TRUE(f.fromString(VunString("(s:x='a->b')->s")));
    EXPECT_EQ(str(f.defaultAsString(0)), "a->b");
    EXPECT_EQ(bitsOf(f.result()), (std::vector<int>{vvString, E}));

    // A quote inside an unquoted default is an ordinary character. It is stored once and doubled
    // when the default is printed in quotes.
    ASSERT_TRUE(f.fromString(VunString("(s:x=it's)->s")));
    EXPECT_EQ(str(f.defaultAsString(0)), "it's");
    EXPECT_EQ(str(f.defaultAsSingleQuoteString(0)), "'it''s'");
}

// The printed form of a signature reads back to the same defaults: quotes
// inside a default are doubled when printed and made single when read (a
// doubled quote once ended the default).
TEST(FuncSignature, PrintedDefaultsReadBack) {
    // These mix quotes at the start, middle and end with blanks and arrows, which would separate
    // if they stood outside quotes. The text a''b, for example, is printed with four quotes in its
    // middle and must come back with two.
    const char* defaults[] = {"it's", "", "'", "a''b", "x y", "a->b", "'q'", "it's a->b"};
    for (const char* text : defaults) {
        SCOPED_TRACE(text);
        FuncSignature typed;
        // The second argument is there to catch a default that ends at the wrong place: its own
        // default would then no longer read as 5.
        const VunString printed =
            VunString("(s:x=") + VunString::dressSingleQuote(text, true) + " r:y=5)->s";
        ASSERT_TRUE(typed.fromString(printed)) << str(printed);
        EXPECT_EQ(str(typed.defaultAsString(0)), text);
        EXPECT_EQ(str(typed.defaultAsString(1)), "5");
        // Equality to the letter can be asked for because the text is built in the printed form
        // already: single blanks, a quoted string default, a bare number.
        EXPECT_EQ(str(typed.toString()), str(printed));
        FuncSignature again;
        ASSERT_TRUE(again.fromString(typed.toString()));
        EXPECT_EQ(str(again.defaultAsString(0)), text);
        EXPECT_EQ(again.size(), 2);
    }
}

// The first text fills the name and default lists, the second has neither. Both lists must be null
// afterwards, or the single argument of "(i)" would inherit the name "a" and the default 1.
TEST(FuncSignature, ReadingAgainStartsFromEmptyLists) {
    FuncSignature f;
    ASSERT_TRUE(f.fromString(VunString("(r:a=1 s:b)->r")));
    ASSERT_TRUE(f.fromString(VunString("(i)->i")));
    EXPECT_EQ(f.size(), 1);
    EXPECT_TRUE(f.argNames().isNull());
    EXPECT_TRUE(f.defaults().isNull());
    EXPECT_FALSE(f.types().isNull());
}

// The position ends behind the closing parenthesis and the blanks after it: in "(r s)  rest" the
// parenthesis is at 4, the blanks at 5 and 6, so reading can go on at 7. A blank text is accepted
// as an empty list, like "()".
TEST(TypeSignature, PositionedReadingStopsAfterTheList) {
    TypeSignature s;
    int pos = 0;
    EXPECT_TRUE(s.fromString(VunString("(r s)  rest"), &pos));
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(pos, 7);
    EXPECT_TRUE(s.fromString(VunString("   "), nullptr));
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.fromString(VunString("()"), nullptr));
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(str(s.toString()), "()");
}

// ---- Argument lists ----------------------------------------------------------------

TEST(TypeSignature, AddTypePadsOnlyWhenNeeded) {
    TypeSignature s;
    // An empty name, a null name and a count of 1 carry no information, so the name and count
    // lists are not created for them.
    EXPECT_TRUE(s.addType(TypeDesc(VunString("r")), VunString(""), 1));
    EXPECT_TRUE(s.addType(TypeDesc(VunString("s")), VunString(), 1));
    EXPECT_TRUE(s.argNames().isNull());
    EXPECT_TRUE(s.counts().isNull());
    // The first real name and the first count other than 1 create the lists, which must then be
    // filled up for the two earlier arguments to keep the indexes parallel: names "", "", "n" and
    // counts 1, 1, 4.
    EXPECT_TRUE(s.addType(TypeDesc(VunString("i")), VunString("n"), 4));
    ASSERT_EQ(s.argNames().size(), 3);
    EXPECT_TRUE(s.argNames()[0].isEmpty() && !s.argNames()[0].isNull());
    EXPECT_EQ(str(s.argNames()[2]), "n");
    ASSERT_EQ(s.counts().size(), 3);
    EXPECT_EQ(s.counts()[0], 1);
    EXPECT_EQ(s.counts()[2], 4);
    // True although two names are empty, so this result does not promise usable names. In "(r:a
    // s)" below, where the last argument has no name, the same check fails.
    EXPECT_TRUE(s.hasAllNames());
    EXPECT_EQ(str(s.toString()), "(r s i[4]:n)");
}

// A type code sets its own bit and neither the element nor the array bit, unlike a letter of the
// text form. vvNull gives an empty descriptor that still takes up a place in the list.
TEST(TypeSignature, TypeCodeConstructor) {
    const GVector<VunVariantType> types = GVector<VunVariantType>::make(vvInt, vvNull, vvMap);
    const VunStringVector names(GVector<VunString>::make("a", "b", "c"));
    const TypeSignature s(types, names);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(bitsOf(s.typeAt(0)), (std::vector<int>{vvInt}));
    EXPECT_EQ(bitsOf(s.typeAt(1)), std::vector<int>{});
    EXPECT_EQ(bitsOf(s.typeAt(2)), (std::vector<int>{vvMap}));
    EXPECT_TRUE(s.hasAllNames());
    // Names and types are matched by index, so lists of different length stop the program. The
    // death test runs the call in a child process and compares its output.
    EXPECT_DEATH(TypeSignature(types, VunStringVector(GVector<VunString>::make("a", "b"))),
                 failedCheck("names.size()==types.size()", "TypeSignature"));
}

// The quotes depend on the type of the argument, not on how the default was written: x is read
// bare and printed as 'x', while 5 stays bare. A missing default gives null, not a pair of quotes.
TEST(TypeSignature, DefaultsInSingleQuotesOnlyForStrings) {
    TypeSignature s;
    ASSERT_TRUE(s.fromString(VunString("(r=5 s=x i:n)"), nullptr));
    EXPECT_EQ(str(s.defaultAsSingleQuoteString(0)), "5");
    EXPECT_EQ(str(s.defaultAsSingleQuoteString(1)), "'x'");
    EXPECT_TRUE(s.defaultAsSingleQuoteString(2).isNull());
    EXPECT_EQ(str(s.toString()), "(r=5 s='x' i:n)");
    // The list has three arguments, so index 3 is the first one past the end.
    EXPECT_DEATH(s.defaultAsString(3), failedCheck("i>=0 && i<size()", "defaultAsString"));
}

TEST(TypeSignature, SubListOperations) {
    TypeSignature s;
    ASSERT_TRUE(s.fromString(VunString("(r:a i[2]:b=3 S:c='q' *)"), nullptr));
    ASSERT_EQ(s.size(), 4);

    // An argument is marked when its bits all lie within "irs". The third and fourth fail by their
    // array bit; the count of the second plays no part.
    const VunBitSet are = s.descThatAre(TypeDesc(VunString("irs")));
    ASSERT_EQ(are.size(), 4);
    EXPECT_TRUE(are.at(0) && are.at(1));
    EXPECT_FALSE(are.at(2) || are.at(3));

    // One bit for each argument, all clear at first; this mask picks the arguments b and '*'.
    VunBitSet mask(4, 0);
    mask.qSetBit(1);
    mask.qSetBit(3);
    const VunStringVector names = s.names(mask);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(str(names[0]), "b");
    EXPECT_TRUE(names[1].isNull());
    // Each %1 of the pattern takes the name, and the separator stands between the entries. An
    // argument without a name is not left out but yields "t.=".
    EXPECT_EQ(str(s.nameList(mask, VunString(", "), VunString("t.%1=%1"))), "t.b=b, t.=");

    // The types, names, counts and defaults are cut by the same mask and keep their order. All of
    // the lists get length 2, although '*' has no name, count or default of its own.
    const TypeSignature sub = s.subset(mask);
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(str(sub.toString()), "(i[2]:b=3 *)");
    EXPECT_EQ(sub.argNames().size(), 2);
    EXPECT_EQ(sub.counts().size(), 2);
    EXPECT_EQ(sub.defaults().size(), 2);

    // Lists that were absent stay absent in the subset instead of being filled with empty names or
    // counts of 1.
    TypeSignature bare;
    ASSERT_TRUE(bare.fromString(VunString("(r s)"), nullptr));
    VunBitSet first(2, 0);
    first.qSetBit(0);
    const TypeSignature bareSub = bare.subset(first);
    EXPECT_TRUE(bareSub.argNames().isNull());
    EXPECT_TRUE(bareSub.counts().isNull());
    EXPECT_EQ(str(bareSub.toString()), "(r)");

    // The mask has 2 bits for a list of 4 arguments; a mask of another length is refused, not
    // padded.
    EXPECT_DEATH(s.subset(first), failedCheck("bs.size()==size()", "subset"));
    EXPECT_DEATH(s.nameList(first, VunString(","), VunString("%1")),
                 failedCheck("cols.size()==size()", "nameList"));
}

// The result has one entry for each wanted argument, holding the index of the argument of that
// name in `mine`, or -1. A match needs the same count and a wanted type that contains the own
// type.
TEST(TypeSignature, MatchNamesAndTypes) {
    TypeSignature mine;
    ASSERT_TRUE(mine.fromString(VunString("(r:x i[2]:n s:t)"), nullptr));
    TypeSignature wanted;
    // n: same count, wider type; x: wider type; t: narrower type; z: absent.
    ASSERT_TRUE(wanted.fromString(VunString("(ir[2]:n R:x l:t r:z)"), nullptr));
    const NumVector<int> m = mine.matchNamesAndTypesIn(wanted);
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[2], -1);
    EXPECT_EQ(m[3], -1);

    // An argument without brackets has the count 1, which does not match the 2 of `mine`, although
    // name and type agree.
    TypeSignature counted;
    ASSERT_TRUE(counted.fromString(VunString("(i:n)"), nullptr));
    EXPECT_EQ(mine.matchNamesAndTypesIn(counted)[0], -1);  // counts 2 and 1 differ

    // The search goes by name, so a wanted list with an unnamed argument stops the program instead
    // of yielding -1.
    TypeSignature unnamed;
    ASSERT_TRUE(unnamed.fromString(VunString("(r:a s)"), nullptr));
    EXPECT_DEATH(mine.matchNamesAndTypesIn(unnamed),
                 failedCheck("s.hasAllNames()", "matchNamesAndTypesIn"));
}

TEST(FuncSignature, Vectorizing) {
    FuncSignature f;
    ASSERT_TRUE(f.fromString(VunString("(r s:f='')->i")));
    // Arguments without a default come to accept an array as well as an element ("r*"), those with
    // a default stay as they are, and the result becomes an array alone ("I"). The signature it is
    // called on is unchanged, as the next lines check.
    const FuncSignature v = f.vectorizedNonDef();
    EXPECT_EQ(str(v.toString()), "(r* s:f='')->I");
    EXPECT_EQ(str(f.toString()), "(r s:f='')->i");
    // Takes over the argument list without the result type, so no arrow is printed.
    // vectorizeTypes() works in place and turns each argument into an array alone, the one with a
    // default included.
    TypeSignature t = f;
    t.vectorizeTypes();
    EXPECT_EQ(str(t.toString()), "(R S:f='')");
}

// Goes through both ways of construction, from an argument list and from another table signature,
// and expects names and types to survive them.
TEST(TableSignature, KeepsTheArgumentList) {
    TypeSignature s;
    ASSERT_TRUE(s.fromString(VunString("(r:a s:b)"), nullptr));
    const TableSignature t(s);
    const TableSignature copy(t);
    EXPECT_EQ(str(copy.toString()), "(r:a s:b)");
}

// Cuts and byte changes of good texts give a verdict, never a crash (the
// sanitizer build checks every read).
TEST(FuncSignature, DamagedTextsNeverCrash) {
    // Between them the texts use counts, names, braces, the '1' prefix, quoted and bare defaults,
    // and a list without parentheses, so that damage can strike each of these forms.
    const char* good[] = {"(ir s:format='')->s", "(r[3]:xyz=5 {Name}s 1r)->R",
                          "(s:x='a->b' w:m=low)->s", "r,s ->{x}"};
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 gen(4101);
    // The length is passed along because a damaged text may contain a NUL. The same text goes
    // through both readers, as a whole signature and as a list with a position.
    auto parse = [](const std::string& text) {
        FuncSignature f;
        if (f.fromString(VunString(text.data(), int(text.size())))) {
            const VunString printed = f.toString();
            // The shortest signature that can be printed is "()->", which has 4 characters.
            EXPECT_GE(printed.length(), 4);
        }
        TypeSignature t;
        int pos = 0;
        (void)t.fromString(VunString(text.data(), int(text.size())), &pos);
        // The position may reach the end of the text but not pass it, whether or not the reading
        // succeeded.
        EXPECT_LE(pos, int(text.size()));
    };
    for (const char* g : good) {
        SCOPED_TRACE(g);
        const std::string whole(g);
        // The bound is inclusive, so the cuts run from the empty text to the undamaged one.
        for (size_t len = 0; len <= whole.size(); ++len) parse(whole.substr(0, len));
        // The array is no string literal, so no terminator is added and sizeof counts just the 12
        // characters listed, the NUL among them.
        const char specials[] = {'(', ')', '\'', '=', '[', ']', ':', '{', '}', ' ', ',', '\0'};
        for (int round = 0; round < 300; ++round) {
            std::string t = whole;
            // The bound is drawn anew before each step: the first change is certain, the second
            // follows in about two of three cases, and a fourth is impossible. Odd rounds write
            // arbitrary bytes, even rounds characters that mean something to the grammar.
            for (int f = 0; f < 1 + int(gen() % 3); ++f)
                t[gen() % t.size()] = round % 2 ? char(gen()) : specials[gen() % sizeof(specials)];
            parse(t);
        }
    }
}

// ---- Character scanners ------------------------------------------------------------

TEST(UCharStream, ScannersMoveThePosition) {
    using CS = UCharStream<VunString, char>;
    const char data[] = " \t x,, y)z";
    // Leaves out the terminator of the literal: 10 characters, with x at 3, the commas at 4 and 5,
    // y at 7 and the parenthesis at 8.
    const int n = int(sizeof(data)) - 1;
    int pos = 0;
    EXPECT_TRUE(CS::eatWhite(data, n, &pos));
    EXPECT_EQ(pos, 3);
    VunString out;
    // The return value is the index of the stop character within ",)": 0 for the comma, 1 for the
    // parenthesis, -1 if the text ended first. The position stays on the stop character, so the
    // caller has to skip it.
    EXPECT_EQ(CS::readUntilChars(data, n, &pos, out, ",)", -1), 0);
    EXPECT_EQ(str(out), "x");
    EXPECT_EQ(pos, 4);
    EXPECT_TRUE(CS::eatChars(data, n, &pos, ", "));
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(CS::readUntilChars(data, n, &pos, out, ",)", -1), 1);
    EXPECT_EQ(str(out), "y");
    // With 1 as the last argument the parenthesis under the position no longer stops the reading,
    // and the rest is taken up to the end. The output is replaced, not appended to.
    EXPECT_EQ(CS::readUntilChars(data, n, &pos, out, ",)", 1), -1);
    EXPECT_EQ(str(out), ")z");
    EXPECT_EQ(pos, n);
    EXPECT_FALSE(CS::eatWhite(data, n, &pos));
    // A NUL of the data counts as one of the skipped characters.
    const char withNul[] = {'a', '\0', 'b'};
    pos = 0;
    EXPECT_TRUE(CS::eatChars(withNul, 3, &pos, "a"));
    EXPECT_EQ(pos, 2);
}

}  // namespace
