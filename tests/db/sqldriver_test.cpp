// The shared SQL text processing of every connection: markers into
// literals, named parameters into markers, escapes, date-time texts, names
// and the connection list.
#include "db/sqldriver.h"

#include <gtest/gtest.h>

#include <string>

#include "db/dataset.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "tests/db/fakedatabase.h"
#include "vunstring_str.h"

namespace {

// Runs the SQL text processing on fake connections and compares whole strings, so no server is
// needed. Text travels in two steps: process_params replaces "$" references by markers such as
// ^i"5", which process_param builds from a TParam, and do_query_stuff turns markers into literals
// through the connection's own escape_string. The last tests add connections to an interpreter's
// list and delete them; their fixture must make that interpreter the running one, because a
// deleted connection leaves the list of the running interpreter.
VunString bytes(const std::string& s) { return VunString(s.data(), static_cast<int>(s.size())); }

std::string literals(TDatabase& db, const std::string& text) {
    VunString out;
    db.do_query_stuff(bytes(text), out);
    return str(out);
}

// A back-end whose server reads no backslash escapes: a quote inside a
// literal is doubled instead.
class DoublingDatabase : public FakeDatabase {
public:
    // Doubles just the quote passed in and copies every other byte, backslashes and NULs included:
    // with a single quote, it's becomes it''s, while a\b stays a\b.
    VunString escape_string(const char* data, int n, char quote) override {
        std::string out;
        for (int i = 0; i < n; ++i) {
            if (data[i] == quote) out += quote;
            out += data[i];
        }
        return bytes(out);
    }
};

// The bytes a server reads from the single-quoted literal `literal` with
// backslash escapes on (`\0` a NUL, a backslash escaping the next byte), or
// with doubled quotes only.
std::string serverReads(const std::string& literal, bool backslashes) {
    EXPECT_GE(literal.size(), 2u);
    EXPECT_EQ(literal.front(), '\'');
    EXPECT_EQ(literal.back(), '\'');
    std::string out;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (backslashes && c == '\\') {
            c = literal[++i];
            // The escaped byte is consumed here, so an escaped quote does not reach the lone-quote
            // check below. The four characters a, \, 0, b give the three bytes a, NUL, b.
            out += c == '0' ? '\0' : c;
        } else if (c == '\'') {
            // A quote here must be the first of a pair: '''' holds the pair '' between its outer
            // quotes and gives one quote. The second of the pair is then skipped.
            EXPECT_EQ(literal[i + 1], '\'') << "a lone quote would end the literal";
            out += '\'';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// ^i and ^r give bare numbers, ^s, ^d, ^l and ^b give quoted literals, and ^n gives null. A marker
// inside quotes or back-quotes stays text. On broken input, an unclosed ^s"open still yields a
// closed literal, a trailing backslash is dropped, and a lone ^ at the end is kept.
TEST(DoQueryStuff, MarkersBecomeLiterals) {
    FakeDatabase db;
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"where n = ^s\"O\\'Brien\"", "where n = 'O\\'Brien'"},
        {"^i\"5\"^i\"6\"", "56"},
        {"x = ^n", "x = null"},
        {"^n^n", "nullnull"},
        {"d = ^d\"2007-01-05 03:04:09\"", "d = '2007-01-05 03:04:09'"},
        {"l = ^l\"5000000000\"", "l = '5000000000'"},
        {"r = ^r\"2.500000\"", "r = 2.500000"},
        {"b = ^b\"a\\0b\"", "b = 'a\\0b'"},
        {"s = 'a ^i\"1\" b'", "s = 'a ^i\"1\" b'"},
        {"s = \"a ^n b\"", "s = \"a ^n b\""},
        {"^s\"x\"'y'", "'x''y'"},
        {"^s\"open", "'open'"},
        {"^i\"", ""},
        {"^s\"tail\\", "'tail'"},
        {"end^", "end^"},
        // An escaped quote inside a quoted section does not end it.
        {"\"a\\\"b\" ^i\"1\"", "\"a\\\"b\" 1"},
        {"'it\\'s' ^n", "'it\\'s' null"},
        // A quote inside a back-quoted name opens no literal.
        {"set `c'd` = ^i\"5\" where `n` = ^s\"one\"", "set `c'd` = 5 where `n` = 'one'"},
        {"`a``'b` = ^n", "`a``'b` = null"},
        {"`^n` = ^n", "`^n` = null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(literals(db, row.text), row.expected);
    }
}

// Every quoted literal passes through the back-end's escaping, so that the
// server reads exactly the bytes of the value whatever its mode; the
// statement keeps a NUL byte.
TEST(DoQueryStuff, LiteralsRoundTripThroughTheBackEndsEscaping) {
    const std::string values[] = {"'", "\"", "\\", std::string("a\0b", 3), "x' or '1'='1"};
    FakeDatabase plain;
    DoublingDatabase doubling;
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        TParam p;
        p.kind = 1;
        p.text = bytes(value);
        // One marker serves both back-ends: do_query_stuff undoes the marker's own backslash
        // escapes before the back-end escapes the value again. A single quote travels as ^s"\'"
        // and leaves as '\'' from the plain back-end but as '''' from the doubling one.
        const std::string marker = str(plain.process_param(p));
        EXPECT_EQ(serverReads(literals(plain, marker), true), value);
        EXPECT_EQ(serverReads(literals(doubling, marker), false), value);
    }
}

// Names match without regard to case. A reference with no parameter, or beyond the passed count,
// vanishes and leaves the blanks around it, so "x = $b and y" keeps two in a row. A backslash
// before "$" is removed and the name stays text, while one before a blank stays. An unclosed
// back-quote shields the rest of the text.
TEST(ProcessParams, ReferencesBecomeMarkersOutsideQuotes) {
    FakeDatabase db;
    TParam a;
    a.kind = 2;
    a.name = "a";
    a.intValue = 5;
    TParam* params[] = {&a};
    struct Row {
        const char* text;
        int count;
        const char* expected;
    } rows[] = {
        {"where x = $A", 1, "where x = ^i\"5\""},
        {"where x = $A", 0, "where x = "},
        {"where x = $b and y", 1, "where x =  and y"},
        {"f($a,$a)", 1, "f(^i\"5\",^i\"5\")"},
        {"where s = '$a'", 1, "where s = '$a'"},
        {"where s = 'it\\'s $a'", 1, "where s = 'it\\'s $a'"},
        {"where s = \\$a", 1, "where s = $a"},
        {"c = ^s\"has $b \\\" in\" and $a", 1, "c = ^s\"has $b \\\" in\" and ^i\"5\""},
        {"x \\ y", 1, "x \\ y"},
        // Text pasted between double quotes with an escaped single quote
        // opens no quoted section.
        {"\"it\\'s\" $a", 1, "\"it\\'s\" ^i\"5\""},
        // A back-quoted name is a name whatever it holds: a quote in it opens
        // no literal, a "$" in it is no reference.
        {"set `c'd` = $a where x = $a", 1, "set `c'd` = ^i\"5\" where x = ^i\"5\""},
        {"set `$` = $a", 1, "set `$` = ^i\"5\""},
        {"`a``'b` = $a", 1, "`a``'b` = ^i\"5\""},
        {"`open $a", 1, "`open $a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(str(db.process_params(VunString(row.text), params, row.count)), row.expected);
    }
}

TEST(ProcessParams, TheFirstParameterOfTheNameWinsIgnoringCase) {
    FakeDatabase db;
    TParam lower;
    lower.kind = 2;
    lower.name = "a";
    lower.intValue = 1;
    TParam upper;
    upper.kind = 2;
    upper.name = "A";
    upper.intValue = 2;
    TParam* params[] = {&lower, &upper};
    EXPECT_EQ(str(db.process_params(VunString("$A"), params, 2)), "^i\"1\"");
}

// The kind picks the field that is read and the marker letter: 2 takes intValue for ^i, 3
// longValue for ^l, 4 and 5 date for ^d, 6 realValue for ^r. Kind 0 without the null flag is
// written like kind 3, and an unknown kind such as 9 gives an empty text.
TEST(ProcessParam, EachKindGivesItsMarker) {
    FakeDatabase db;
    auto param = [](int kind) {
        TParam p;
        p.kind = kind;
        return p;
    };
    TParam null = param(0);
    null.isNull = true;
    TParam zeroKind = param(0);
    zeroKind.longValue = 12;
    TParam text = param(1);
    text.text = "it's";
    TParam blob = param(1);
    blob.blob = true;
    // The length 3 carries the NUL into the blob. The double quote must come out escaped, or it
    // would close the marker early.
    blob.text = bytes(std::string("a\0\"", 3));
    TParam int32 = param(2);
    int32.intValue = -7;
    TParam int64 = param(3);
    int64.longValue = 5000000000;
    TParam date = param(4);
    // Tdatetime lists the day first: day, month, year, hour, minute, second.
    date.date = Tdatetime{5, 1, 2007, 3, 4, 9};
    TParam day = param(5);
    day.date = Tdatetime{5, 1, 2007, 0, 0, 0};
    TParam real = param(6);
    real.realValue = 2.5;
    TParam other = param(9);
    struct Row {
        const TParam* p;
        std::string expected;
    } rows[] = {
        {&null, "^n"},
        {&zeroKind, "^l\"12\""},
        {&text, "^s\"it\\'s\""},
        {&blob, "^b\"a\\0\\\"\""},
        {&int32, "^i\"-7\""},
        {&int64, "^l\"5000000000\""},
        {&date, "^d\"2007-01-05 03:04:09\""},
        {&day, "^d\"2007-01-05 00:00:00\""},
        {&real, "^r\"2.500000\""},
        {&other, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(str(db.process_param(*row.p)), row.expected);
    }
}

// Reading takes up to four digits for the year and two for each later field, with or without
// separators, and ignores what follows the seconds. Fields the text does not reach are 0: "200701"
// gives year 2007, month 1, day 0.
TEST(DateTexts, WrittenWithLeadingZerosAndReadWithinTheText) {
    EXPECT_EQ(str(dt_to_str(Tdatetime{5, 1, 2007, 3, 4, 9})), "2007-01-05 03:04:09");
    EXPECT_EQ(str(dt_to_str(Tdatetime{5, 1, 999, 3, 4, 9})), "0999-01-05 03:04:09");
    struct Row {
        const char* text;
        Tdatetime expected;
    } rows[] = {
        {"20070105030409", {5, 1, 2007, 3, 4, 9}},
        {"2007-01-05 03:04:09", {5, 1, 2007, 3, 4, 9}},
        {"2007-01-05", {5, 1, 2007, 0, 0, 0}},
        {"2007-01-05 03:04:09 and more", {5, 1, 2007, 3, 4, 9}},
        {"200701", {0, 1, 2007, 0, 0, 0}},
        {"20", {0, 0, 20, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A copy of exactly the text's bytes, so that a read past its end
        // shows under the sanitizer.
        std::string copy(row.text);
        Tdatetime t = str_to_dt(copy.c_str());
        EXPECT_EQ(t.year, row.expected.year);
        EXPECT_EQ(t.month, row.expected.month);
        EXPECT_EQ(t.day, row.expected.day);
        EXPECT_EQ(t.hour, row.expected.hour);
        EXPECT_EQ(t.minute, row.expected.minute);
        EXPECT_EQ(t.second, row.expected.second);
    }
}

TEST(SqlWords, OperatorsAndCaseFreeComparison) {
    FakeDatabase db;
    EXPECT_TRUE(db.is_sql_operator("select"));
    EXPECT_TRUE(db.is_sql_operator("Use"));
    EXPECT_FALSE(db.is_sql_operator("selects"));
    EXPECT_FALSE(db.is_sql_operator(""));
    EXPECT_EQ(UCstrcmp("Select", "sELECT"), 0);
    EXPECT_EQ(UCstrcmp("select", "selec"), 1);
    EXPECT_EQ(str(db.VunTypeToSQL('i')), "int");
    EXPECT_EQ(str(db.VunTypeToSQL('s')), "varchar(100)");
    EXPECT_EQ(str(db.VunTypeToSQL('r')), "");
    EXPECT_EQ(str(BlobToStr("a\0'\"\\z", 6)), "a\\0\\'\\\"\\\\z");
}

// A plain name starts with a letter or underscore, may go on with digits and "$", and may have one
// dot with a name on each side. Other texts go between back-quotes as one name, with an inner
// back-quote doubled so that it cannot end the name: a`b becomes `a``b`.
TEST(SqlNames, OnlyPlainNamesGoIntoSqlUnquoted) {
    struct Row {
        const char* name;
        const char* expected;
    } rows[] = {
        {"t", "t"},           {"_a1$", "_a1$"},
        {"db.t", "db.t"},     {"t; drop table u", "`t; drop table u`"},
        {"a`b", "`a``b`"},    {"1t", "`1t`"},
        {"a.b.c", "`a.b.c`"}, {"a.", "`a.`"},
        {"", "``"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(str(sqlName(VunString(row.name))), row.expected);
    }
}

class ConnectionList : public ::testing::Test {
protected:
    void SetUp() override {
        shell = new VUNShell;
        I = shell->interpreter;
        saved = Current_Interpreter;
        Current_Interpreter = I;
    }
    void TearDown() override {
        // Restored before the shell goes, so that the global does not point at the interpreter of
        // a deleted shell.
        Current_Interpreter = saved;
        delete shell;
    }
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
    Interpreter* saved = nullptr;
};

TEST_F(ConnectionList, NamesAreFoundInOrderAndKeptWhole) {
    const std::string longName(45, 'n');
    auto* first = new FakeDatabase("db");
    auto* second = new FakeDatabase("db");
    auto* third = new FakeDatabase(longName.c_str());
    ASSERT_TRUE(add_database_to_list(I, first));
    ASSERT_TRUE(add_database_to_list(I, second));
    ASSERT_TRUE(add_database_to_list(I, third));
    EXPECT_EQ(found_database(I, "db"), first);
    EXPECT_EQ(found_database(I, longName.c_str()), third);
    // The first 30 of the 45 characters must not match: names are neither cut when stored nor
    // compared by prefix.
    EXPECT_EQ(found_database(I, longName.substr(0, 30).c_str()), nullptr);
    EXPECT_EQ(found_database(I, "none"), nullptr);
    delete first;  // leaves the list of the running interpreter
    EXPECT_EQ(I->nDatabases, 2);
    EXPECT_EQ(found_database(I, "db"), second);
    // Removal closes the gap: the third connection moves from index 2 to 1, and the order of the
    // rest holds.
    EXPECT_EQ(I->databases[1], third);
    remove_database_from_list(I, first);  // no longer there: nothing changes
    EXPECT_EQ(I->nDatabases, 2);
    delete second;
    delete third;
    EXPECT_EQ(I->nDatabases, 0);
    EXPECT_EQ(FakeDatabase::live, 0);
}

TEST_F(ConnectionList, AFullListRefusesTheNext) {
    FakeDatabase* made[Interpreter::kMaxDatabases + 1];
    for (int k = 0; k < Interpreter::kMaxDatabases; ++k) {
        made[k] = new FakeDatabase("x");
        ASSERT_TRUE(add_database_to_list(I, made[k]));
    }
    made[Interpreter::kMaxDatabases] = new FakeDatabase("y");
    // A refused connection stays with the caller, so the loop below deletes it along with the
    // listed ones.
    EXPECT_FALSE(add_database_to_list(I, made[Interpreter::kMaxDatabases]));
    EXPECT_EQ(found_database(I, "y"), nullptr);
    for (FakeDatabase* db : made) delete db;
    EXPECT_EQ(I->nDatabases, 0);
}

}  // namespace
