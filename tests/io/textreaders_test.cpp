// The text readers of values: header lines, the scalar and array readers,
// type guessing, the field scanners with appendField's promotions, the table
// and matrix readers, Value::fromString, and a replay of mutated text files
// through fromText.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "containers/vunmatrix.h"
#include "io/fieldscaner.h"
#include "io/textreaders.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "shell/vuninit.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Each test gets its own shell and interpreter, and what the readers report is gathered in
// errorText. Tests that expect a message compare the whole text, so one that provokes several must
// clear it between them.
class TextReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writable arrays, because argv is an array of char* and a string literal does not convert
        // to that. They are static so that the strings outlive this function, as the shell lives
        // until TearDown.
        static char program[] = "vun";
        static char noStartup[] = "-n";
        static char* argv[] = {program, noStartup, nullptr};
        VunInit();
        // Set before the shell is made and the writer is installed, so the writer finds its target
        // from its first call.
        errors() = &errorText;
        shell = new VUNShell(2, argv, true, false);
        I = shell->interpreter;
        I->makeCurrent();
        VunHooks& hooks = vunHooks();
        // The writer captures nothing and reaches the running test's text through the static
        // errors(). One message is cut at 1023 characters, and with a null target it is dropped.
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            char buffer[1024];
            vsnprintf(buffer, sizeof buffer, format, args);
            if (errors() != nullptr) *errors() += buffer;
            return 0;
        };
        // Ordinary output is thrown away; the tests look only at values and at error messages.
        hooks.outWrite = [](const char*, size_t) {};
        installShellClassHooks(hooks);
        installConsoleHooks(hooks);
    }
    void TearDown() override {
        // The shell goes first, while errorText can still take a message from its destructor. The
        // pointer is cleared afterwards because errorText dies with the fixture, whereas the
        // static pointer lives on.
        delete shell;
        errors() = nullptr;
    }
    // Returns a reference to the static pointer, so that SetUp and TearDown can assign through the
    // call.
    static std::string*& errors() {
        static std::string* text = nullptr;
        return text;
    }

    // `value`'s fromText over `text`; a refused read (ERunFunction) is
    // false with `abandoned` set.
    bool read(Value* value, const std::string& text, bool several = false, int style = 2,
              bool header = false, const char* delimiter = " \t", bool* abandoned = nullptr) {
        // The length is passed along, so a NUL byte inside the text does not end it; the replay of
        // damaged files depends on this.
        StringVunIn in(VunString(text.data(), int(text.size())));
        VunString name("");
        try {
            return value->fromText(I, in, name, delimiter, several, RWStyle(style), header);
        } catch (const ERunFunction&) {
            // The flag is only ever set here, not cleared: after a plain false it keeps its old
            // value, so a caller that uses it twice resets it in between.
            if (abandoned != nullptr) *abandoned = true;
            return false;
        }
    }

    // Declared first, so it is constructed before SetUp changes the hooks and destroyed after the
    // other members.
    HooksGuard guard;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
    std::string errorText;
};

std::string textOf(const VunString& s) {
    // A null string gets a text of its own, so it cannot pass for an empty one in a comparison.
    // The length is used so that NUL bytes inside the string count too.
    return s.isNull() ? "<null>" : std::string(s.cs(), size_t(s.length()));
}

// ---- header lines and scalars ----

TEST_F(TextReadersTest, HeaderLines) {
    // Type, name, style and delimiter are compared only where the line is accepted; in the refused
    // rows they are fillers. The message is compared for each row, which tells a line refused
    // silently ("plain", "#>C c") from one with a bad style. Two spaces before "data" are enough
    // for a refusal, and a quoted blank as delimiter comes back empty.
    struct Row {
        const char* line;
        bool header;
        VType type;
        const char* name;
        int style;
        const char* delimiter;
        const char* message;
    } rows[] = {
        {"#>T tab data ','", true, VTTable, "tab", 4, ",", ""},
        {"#>T tab column '|'", true, VTTable, "tab", 3, "|", ""},
        {"#>T tab  data ','", false, VTUnknown, "tab", 2, "", "wrong style in header\n"},
        {"#>T tab data ' '", true, VTTable, "tab", 4, "", ""},
        {"#>i", true, VTInteger, "", 2, "", ""},
        {"#>C c", false, VTUnknown, "", 2, "", ""},
        {"plain", false, VTUnknown, "", 2, "", ""},
        {"#>I ar ray", false, VTUnknown, "ar", 2, "", "wrong style in header\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        errorText.clear();
        VType type = VTUnknown;
        VunString name(""), spare, delimiter("");
        // The style goes in as 2, and "#>i", which names no style, is expected to leave 2.
        int style = 2;
        EXPECT_EQ(parseType(VunString(row.line), type, name, spare, I, &style, &delimiter),
                  row.header);
        if (row.header) {
            EXPECT_EQ(type, row.type);
            EXPECT_EQ(textOf(name), row.name);
            EXPECT_EQ(style, row.style);
            EXPECT_EQ(textOf(delimiter), row.delimiter);
        }
        EXPECT_EQ(errorText, row.message);
    }
}

TEST_F(TextReadersTest, ScalarReaders) {
    bool abandoned = false;
    ValueRef real(new RealValue(0.0));
    // A header of another type than the value's own abandons the read by ERunFunction instead of
    // just returning false.
    EXPECT_FALSE(read(real.get(), "#>i\n5\n", false, 2, false, "", &abandoned));
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(errorText, "error in type, wrong file format.\n");

    errorText.clear();
    abandoned = false;
    ValueRef integer(new IntValue(9));
    // The "x" stands on the header line and is not the value; no line follows it, hence the
    // message about an empty file.
    EXPECT_FALSE(read(integer.get(), "#>i x\n", false, 2, false, "", &abandoned));
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(errorText, "file is empty\n");

    // An empty file leaves the value as it was made.
    EXPECT_TRUE(read(integer.get(), ""));
    EXPECT_EQ(static_cast<IntValue*>(integer.get())->value(), 9);
    EXPECT_TRUE(read(integer.get(), "#>i\n-12\n"));
    EXPECT_EQ(static_cast<IntValue*>(integer.get())->value(), -12);
    // A partial number is stored, and the read fails.
    EXPECT_FALSE(read(real.get(), "2.5x"));
    // The number before the stray "x" was stored although the read returned false, so a false
    // result does not mean that the value is unchanged.
    EXPECT_EQ(static_cast<RealValue*>(real.get())->value(), 2.5);

    ValueRef big(new BigIntValue(0L));
    EXPECT_TRUE(read(big.get(), "4294967297"));
    // 4294967297 is 2^32 + 1; cut to 32 bits it would be 1, so this shows that the long reader
    // keeps the full width.
    EXPECT_EQ(static_cast<BigIntValue*>(big.get())->value(), 4294967297L);

    ValueRef empty(new IarrayValue(0, 0));
    // An array differs from the scalars above: for it an empty text is a failure.
    EXPECT_FALSE(read(empty.get(), ""));
}

TEST_F(TextReadersTest, SeveralObjectsStopAtTheNextHeader) {
    // Both reads share one stream. With `several` set, the first one must stop before "#>r b" and
    // leave that line in the stream, or the second would find neither its header nor its name.
    StringVunIn in(VunString("#>i a\n5\n#>r b\n2.5\n"));
    ValueRef integer(new IntValue(0));
    VunString name("");
    EXPECT_TRUE(integer->fromText(I, in, name, "", true, RWStyle(2), true));
    EXPECT_EQ(static_cast<IntValue*>(integer.get())->value(), 5);
    EXPECT_EQ(textOf(name), "a");
    ValueRef real(new RealValue(0.0));
    VunString second("");
    EXPECT_TRUE(real->fromText(I, in, second, "", true, RWStyle(2), true));
    EXPECT_EQ(static_cast<RealValue*>(real.get())->value(), 2.5);
    EXPECT_EQ(textOf(second), "b");
}

TEST_F(TextReadersTest, ArrayReaders) {
    ValueRef reals(new RarrayValue(0, 0.0));
    EXPECT_TRUE(read(reals.get(), "#>R\n1.5\n\n2\n"));
    const Array<double>& r = static_cast<RarrayValue*>(reals.get())->storage();
    // The blank line counts as an element and reads as 0.0, so three lines give three elements.
    ASSERT_EQ(r.size, 3);
    EXPECT_EQ(r.data[1], 0.0);

    // A number beyond 32 bits fails the integer array instead of keeping
    // its low bits.
    ValueRef ints(new IarrayValue(0, 0));
    EXPECT_FALSE(read(ints.get(), "1\n2\n4294967297\n"));

    auto* bits = new LarrayValue(short(1));
    ValueRef hold(bits);
    EXPECT_TRUE(read(bits, "#>L\n0110L\n"));
    // Four digits give four elements; the closing "L" is not one of them.
    ASSERT_EQ(bits->size(0, -1), 4);
    EXPECT_FALSE(bits->bit(0));
    EXPECT_TRUE(bits->bit(1));
    EXPECT_TRUE(bits->bit(2));
    EXPECT_FALSE(bits->bit(3));
    // A character other than the digits inside the line, here "x", fails the whole read.
    EXPECT_FALSE(read(bits, "#>L\n01x1\n"));

    ValueRef texts(new SarrayValue(0, ""));
    EXPECT_TRUE(read(texts.get(), "#>S\na\nb\n"));
    EXPECT_EQ(texts->size(0, -1), 3);  // without several the header is a line

    ValueRef collection(new CollectionValue(0, nullptr));
    // A collection refuses plain text, even a single number.
    EXPECT_FALSE(read(collection.get(), "1\n"));
}

TEST_F(TextReadersTest, FromString) {
    ValueRef real(new RealValue(0.0));
    VunString name("");
    // The header is taken off here too, and its name is handed back through the pointer; the call
    // below passes a null pointer, with a text that is no number and fails.
    EXPECT_TRUE(real->fromString(VunString("#>r x\n3.25\n"), &name));
    EXPECT_EQ(static_cast<RealValue*>(real.get())->value(), 3.25);
    EXPECT_EQ(textOf(name), "x");
    EXPECT_FALSE(real->fromString(VunString("abc"), nullptr));
}

// ---- guessType ----

TEST_F(TextReadersTest, GuessType) {
    // The way a number is written counts, not just its size: "012" and "+5" would fit an integer
    // but are guessed as long. Quotes turn "12" into a string, yet a quoted date is still a date.
    struct Row {
        const char* text;
        bool quoted;
        VType type;
    } rows[] = {
        {"12", false, VTInteger},     {"-7", false, VTInteger},      {"012", false, VTLong},
        {"+5", false, VTLong},        {"4294967296", false, VTLong}, {"1.5e3", false, VTReal},
        {"abc", false, VTString},     {"", false, VTString},         {"12", true, VTString},
        {"01/02/2020", true, VTDate}, {"01/02/2020", false, VTDate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(guessType(VunString(row.text), row.quoted, I), row.type);
    }
}

// ---- scanners ----

struct Field {
    std::string text;
    bool null;
    bool quoted;
};

// Collects the fields of one line and checks on the way that data() and size() describe the same
// bytes as text(), so each scanner test covers both ways of reading a field.
std::vector<Field> scan(FieldScaner& scanner, const char* line) {
    std::vector<Field> fields;
    scanner.setLine(line);
    while (scanner.next()) {
        // The bytes read in place are the text.
        const std::string bytes =
            scanner.size() > 0 ? std::string(scanner.data(), size_t(scanner.size())) : "";
        EXPECT_EQ(bytes, textOf(scanner.text()));
        fields.push_back({textOf(scanner.text()), scanner.isNull(), scanner.isQuoted()});
        // In CSV mode the end is tested after the field is stored, so that the last one is not
        // lost. For "a," the scanner is not at its end after "a", and the empty field behind the
        // comma still comes.
        if (scanner.csvMode() && scanner.atEnd()) break;
        // A stop for a scanner that never reports its end: the test then fails on the count
        // instead of running forever.
        if (fields.size() > 50) break;
    }
    return fields;
}

TEST_F(TextReadersTest, FieldScanerEdgeCases) {
    // In CSV mode an empty field is null, a doubled quote inside a quoted field stands for one
    // quote, a quote within an unquoted field is kept, and a backslash is plain text. With blanks
    // as delimiters a backslash escapes: "\t" becomes a tab and "\65" the character with decimal
    // code 65, "A". The word null is a null only without quotes.
    struct Row {
        const char* line;
        bool csv;
        std::vector<Field> fields;
    } rows[] = {
        {"1  2", false, {{"1", false, false}, {"2", false, false}}},
        {"a,,b", true, {{"a", false, false}, {"", true, false}, {"b", false, false}}},
        {"a,", true, {{"a", false, false}, {"", true, false}}},
        {"\"a\"\"b\",c", true, {{"a\"b", false, true}, {"c", false, false}}},
        {"\"x,\ny\"", true, {{"x,\ny", false, true}}},
        {"q\",x", true, {{"q\"", false, false}, {"x", false, false}}},
        {"a\"b,c", true, {{"a\"b", false, false}, {"c", false, false}}},
        {"nan,NaN", true, {{"nan", true, false}, {"NaN", true, false}}},
        {"null \"null\"", false, {{"null", true, false}, {"null", false, true}}},
        {"a\\tb \\65", false, {{"a\tb", false, false}, {"A", false, false}}},
        {"\"a b\" c", false, {{"a b", false, true}, {"c", false, false}}},
        {"x\\0y z", false, {{"x0", false, false}, {"y", false, false}, {"z", false, false}}},
        {"end\\", false, {{"end", false, false}}},
        {"\"", false, {{"\"", false, false}}},
        {"a\\\\b", true, {{"a\\\\b", false, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        FieldScaner scanner(nullptr, row.csv ? "," : " \t");
        // The mode is set apart from the delimiter, so a comma scanner needs both.
        scanner.setCsvMode(row.csv);
        const std::vector<Field> got = scan(scanner, row.line);
        // Must be an ASSERT: the loop below indexes both vectors with the same i.
        ASSERT_EQ(got.size(), row.fields.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, row.fields[i].text);
            EXPECT_EQ(got[i].null, row.fields[i].null);
            EXPECT_EQ(got[i].quoted, row.fields[i].quoted);
        }
    }
}

TEST_F(TextReadersTest, RegexpFieldScaner) {
    RegexpFieldScaner scanner(nullptr);
    // The delimiter is a pattern: ";+" takes the run ";;" as one separator, so there is no empty
    // field between "a" and "b". A ";" inside quotes does not split.
    scanner.setDelimiter(";+");
    const std::vector<Field> got = scan(scanner, "a;;b;\"c;d\";NaN");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, "a");
    EXPECT_EQ(got[1].text, "b");
    EXPECT_EQ(got[2].text, "c;d");
    EXPECT_TRUE(got[2].quoted);
    EXPECT_TRUE(got[3].null);
    // An unclosed group is refused at once, when the delimiter is set, not at the first line
    // scanned.
    EXPECT_THROW(scanner.setDelimiter("(a"), ERegexError);
}

TEST_F(TextReadersTest, AppendFieldPromotes) {
    // Each column starts as integers and changes when a text does not fit. In the first row
    // 4294967297 is beyond 32 bits and gives a VTArray; a 2.5 after such a number gives reals. In
    // the third row "2.5" is shown as written once "abc" has made the column strings, not as the
    // 2.500000 a real column shows.
    struct Row {
        std::vector<const char*> texts;
        VType type;
        const char* shown;
    } rows[] = {
        {{"1", "2", "4294967297"}, VTArray, "{ 1,2,4294967297 }"},
        {{"1", "2", "2.5"}, VTRarray, "{ 1.000000,2.000000,2.500000 }"},
        {{"1", "2.5", "abc"}, VTSarray, "{ 1,2.5,abc }"},
        {{"1", "4294967297", "2.5"}, VTRarray, "{ 1.000000,4294967297.000000,2.500000 }"},
    };
    for (const Row& row : rows) {
        Array<BaseArrayValue*> columns(0);
        Array<VType> types(0);
        auto* column = new IarrayValue(0, 0);
        // The array holds plain pointers, so the test takes a reference itself and gives it back
        // at the end.
        column->addRef();
        columns.insertAt(0, column);
        types.insertAt(0, VTInteger);
        for (const char* text : row.texts)
            appendField(0, VunString(text), false, false, types, columns, I);
        // A promotion puts another object into the slot, so everything from here on, the release
        // included, goes through columns.data[0]; `column` may be gone by now.
        EXPECT_EQ(columns.data[0]->type(), row.type);
        EXPECT_EQ(textOf(columns.data[0]->asString(nullptr, nullptr)), row.shown);
        columns.data[0]->release();
    }
    // A null and then 7: an integer column with a null first element.
    Array<BaseArrayValue*> columns(0);
    Array<VType> types(0);
    auto* column = new IarrayValue(0, 0);
    column->addRef();
    columns.insertAt(0, column);
    types.insertAt(0, VTInteger);
    appendField(0, VunString("null"), true, true, types, columns, I);
    appendField(0, VunString("7"), false, false, types, columns, I);
    // The null does not change the column's type: it is still an integer array, which the cast in
    // the next check relies on.
    EXPECT_TRUE(columns.data[0]->isNull(0));
    EXPECT_EQ(static_cast<IarrayValue*>(columns.data[0])->item(1), 7);
    columns.data[0]->release();
}

// ---- tables and matrices ----

// A number field of a CSV table is the value strtod (a real column) or
// strtol (an integer column) gives for its text, whichever way it is
// written; a text neither takes whole makes the column one of strings.
TEST_F(TextReadersTest, CsvNumberFieldsReadAsTheCLibraryReadsThem) {
    const char* reals[] = {
        "2.5",
        "-0.0",
        "0",
        "-7",
        "5.",
        ".5",
        "123456789012345",
        "0.123456789012345",
        "1234567890123456",
        "0.1234567890123456",
        "9007199254740993",
        "1.7976931348623157e308",
        "+2.5",
        " 3.25",
        "0x1p3",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        ".5e1",
        "inf",
        "-Infinity",
        "1E5",
        "0.1000000000000000055511151231257827021181583404541015625",
    };
    for (const char* text : reals) {
        SCOPED_TRACE(text);
        auto* table = new TableValue();
        ValueRef hold(table);
        // The 1.5 in the first data row makes the column real before the tested text arrives, so
        // that "0" and "-7" are read as reals as well.
        ASSERT_TRUE(read(table, std::string("x\n1.5\n") + text + "\n", false, 7, true, ","));
        BaseArrayValue* column = table->AtCol(1);
        ASSERT_EQ(column->type(), VTRarray);
        // The expected value is computed by the library at run time, so overflow, underflow and
        // rounding are compared with what strtod does here and not with constants.
        const double expected = std::strtod(text, nullptr);
        // item() counts from 0 and AtCol() from 1: this is the second data row of the first
        // column.
        const double got = static_cast<RarrayValue*>(column)->item(1);
        // The bytes are compared because == takes -0.0 and 0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
    }
    // The 1 in the first data row starts the column as integers. 2147483647 is the largest 32-bit
    // value and stays; one more moves the column to VTArray, which still holds the smallest 64-bit
    // value. Twenty nines exceed 64 bits, and the column becomes strings, not reals.
    struct Whole {
        const char* text;
        VType type;
    } wholes[] = {
        {"-12", VTIarray},
        {"+12", VTIarray},
        {" 12", VTIarray},
        {"2147483647", VTIarray},
        {"2147483648", VTArray},
        {"-9223372036854775808", VTArray},
        {"99999999999999999999", VTSarray},
        {"12x", VTSarray},
        {"1.5", VTRarray},
    };
    for (const Whole& row : wholes) {
        SCOPED_TRACE(row.text);
        auto* table = new TableValue();
        ValueRef hold(table);
        ASSERT_TRUE(read(table, std::string("x\n1\n") + row.text + "\n", false, 7, true, ","));
        BaseArrayValue* column = table->AtCol(1);
        ASSERT_EQ(column->type(), row.type);
        // The value is compared only for a column that stayed integer; for the others the type is
        // the whole check, and the cast would be wrong.
        if (row.type == VTIarray) {
            EXPECT_EQ(static_cast<IarrayValue*>(column)->item(1),
                      std::strtol(row.text, nullptr, 10));
        }
    }
}

// A CSV column that reads as numbers until a cell of text comes is a column
// of the texts as the file has them, as pandas.read_csv(dtype=str) and
// python's csv module give them: the numbers read so far were written anew
// by "%g" (3.14159265358979 became 3.14159, 3000000000 became 3e+09, 007
// became 7). A column whose first cell is empty takes the type that all its
// other cells fit: the first of them alone typed "", "12", "abc" as integers
// and lost "abc".
TEST_F(TextReadersTest, CsvColumnsKeepTheirCellsAsWritten) {
    struct Row {
        const char* cells;     // the column's cells, one a line
        VType type;            // the column read
        const char* expected;  // its cells, "|" between them, "-" a null
    } rows[] = {
        {"3.14159265358979\n1234567.5\n0.1\nx\n007\n", VTSarray,
         "3.14159265358979|1234567.5|0.1|x|007"},
        {"3000000000\n007\n+5\n1e3\n-0\nx\n", VTSarray, "3000000000|007|+5|1e3|-0|x"},
        {"007\n1.50\n\nx\n", VTSarray, "007|1.50|-|x"},
        {"12\n0x10\n2.50\nabc\n", VTSarray, "12|0x10|2.50|abc"},
        {"\n12\nabc\n7\n", VTSarray, "-|12|abc|7"},
        {"\n1.5\n2\n", VTRarray, "-|1.5|2"},
        {"\n12\n3000000000\n", VTArray, "-|12|3000000000"},
        {"\n\n7\n", VTIarray, "-|-|7"},
        {"1\n2.5\n", VTRarray, "1|2.5"},
        // Cells that share a count of decimals, as "%.6f" writes them, and
        // cells whose decimals differ from those of the cells before.
        {"0.500000\n-0.000000\n12.125000\nx\n", VTSarray, "0.500000|-0.000000|12.125000|x"},
        {"1.5\n2.5\n3.0\n4.25\n5.10\nx\n", VTSarray, "1.5|2.5|3.0|4.25|5.10|x"},
        {"1.5\n2.25\n3.10\n4.0\nx\n", VTSarray, "1.5|2.25|3.10|4.0|x"},
        {"1\n2\n0.500000\nx\n", VTSarray, "1|2|0.500000|x"},
        // More digits than a double keeps, and a double's shortest text.
        {"0.123456789012345678\n1.5\nx\n", VTSarray, "0.123456789012345678|1.5|x"},
        {"12345678901.1234567\n-553.81986623717739348649\nx\n", VTSarray,
         "12345678901.1234567|-553.81986623717739348649|x"},
        {"0.30000000000000004\n0.1\nx\n", VTSarray, "0.30000000000000004|0.1|x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cells);
        auto* table = new TableValue();
        ValueRef hold(table);
        // A second column keeps the empty cells of the first one on their lines.
        std::string text = "x,k\n";
        int line = 0;
        // Splits the cells at their newlines and numbers the lines in column k: "\n12\n" becomes
        // the rows ",0" and "12,1". Each cell in the table must end with a newline, as the result
        // of strchr is used without a test for null.
        for (const char* c = row.cells; *c != '\0'; ++line) {
            const char* end = std::strchr(c, '\n');
            text += std::string(c, end) + "," + std::to_string(line) + "\n";
            c = end + 1;
        }
        ASSERT_TRUE(read(table, text, false, 7, true, ","));
        BaseArrayValue* column = table->AtCol(1);
        // The casts below are chosen by row.type, so a column of another type has to stop the test
        // here.
        ASSERT_EQ(column->type(), row.type);
        std::string got;
        for (int i = 0; i < column->size(0, -1); ++i) {
            if (i > 0) got += "|";
            // Nulls are handled before the branches by type, so none of them asks a null cell for
            // its value.
            if (column->isNull(i)) {
                got += "-";
                continue;
            }
            if (row.type == VTRarray) {
                char number[40];
                // 17 significant digits tell any two doubles apart. The expected texts stay short
                // because 1, 1.5, 2 and 2.5 are exact in binary.
                std::snprintf(number, sizeof number, "%.17g",
                              static_cast<RarrayValue*>(column)->item(i));
                got += number;
                continue;
            }
            if (row.type == VTSarray) {
                got += textOf(static_cast<SarrayValue*>(column)->text(i));
                continue;
            }
            // The integer and VTArray columns come here. at() counts from 1, unlike isNull() and
            // text(), and the reference it returns is released below.
            Value* cell = column->at(i + 1, I);  // held once
            got += textOf(cell->asString(nullptr, nullptr));
            cell->release();
        }
        EXPECT_EQ(got, row.expected);
    }
}

TEST_F(TextReadersTest, TableColumnCountMessage) {
    ValueRef table(new TableValue());
    bool abandoned = false;
    EXPECT_FALSE(read(table.get(), "a b\n1 2 3\n", false, 2, true, " \t", &abandoned));
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(errorText, "wrong columns count [3 vs 2] in string number '2'\n");
    // The abandoned read leaves no columns behind, not even those named by the title.
    EXPECT_EQ(static_cast<TableValue*>(table.get())->numCols(), 0);
}

TEST_F(TextReadersTest, TableForms) {
    // With style 2 a blank line after the rows ends the table, so "3 4" is not read and one row
    // remains. In the "data" form a blank line separates records instead: x 1 and y 2 make the
    // first row, and x 3 alone still makes a second. Style 7 passes over a blank line before the
    // data. "# note" is dropped as a comment, and columns without a title are named A, B, C.
    struct Row {
        const char* text;
        int style;
        bool header;
        const char* names;
        int rows;
    } rows[] = {
        {"a b\n1 2\n\n3 4\n", 2, true, "a,b", 1},
        {"1 2 # note\n3 4\n", 2, false, "A,B", 2},
        {"#>T t\n#>-x---y---\n   1   \"s\" \n", 2, false, "x,y", 1},
        {"#>T d data\nx 1 \ny 2 \n\nx 3 \n", 2, false, "x,y", 2},
        // With the header flag the first line is the title whatever it
        // holds; without it, that line is data.
        {"1,2,3\n4,5,6\n", 7, true, "1,2,3", 1},
        {"1,2,3\n4,5,6\n", 7, false, "A,B,C", 2},
        {"name,1959,1960\nFood,22.2,44.5\nRent,10.5,15.5\n", 7, true, "name,1959,1960", 2},
        {"x 1959\n1 2\n", 2, true, "x,1959", 1},
        {"a,b\n\n1,2\n\n", 7, true, "a,b", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto* table = new TableValue();
        ValueRef hold(table);
        ASSERT_TRUE(
            read(table, row.text, false, row.style, row.header, row.style == 7 ? "," : " \t"));
        std::string names;
        // Columns are counted from 1 by colName().
        for (int i = 1; i <= table->numCols(); ++i) {
            if (i > 1) names += ",";
            names += table->colName(i);
        }
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(table->numRows(), row.rows);
    }
}

// The cells of a CSV string column that repeat a text share one string, so
// a column of a few words costs a pointer a cell; the texts, nulls and the
// other columns read as before.
TEST_F(TextReadersTest, CsvRepeatedTextsShareOneString) {
    auto* table = new TableValue();
    ValueRef hold(table);
    ASSERT_TRUE(
        read(table, "k,c,n\n1,ab,x1\n2,cd,x2\n3,ab,x3\n4,,x4\n5,ab,x5\n", false, 7, true, ","));
    ASSERT_EQ(table->numRows(), 5);
    // The dynamic_cast gives null for a column of another type, so the check below also proves
    // that this one is read as strings.
    auto* words = dynamic_cast<SarrayValue*>(table->AtCol(2));
    ASSERT_NE(words, nullptr);
    // nullptr stands for the null that the empty cell in row 4 gives.
    const char* const expected[] = {"ab", "cd", "ab", nullptr, "ab"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == nullptr) {
            EXPECT_TRUE(words->isNull(i));
        } else {
            EXPECT_EQ(textOf(words->text(i)), expected[i]);
        }
    }
    // Equal addresses, not just equal texts: the cells hold the same string buffer. The null
    // between them does not break the sharing.
    EXPECT_EQ(words->text(0).cs(), words->text(2).cs());
    EXPECT_EQ(words->text(0).cs(), words->text(4).cs());
    EXPECT_NE(words->text(0).cs(), words->text(1).cs());
    auto* names = dynamic_cast<SarrayValue*>(table->AtCol(3));
    ASSERT_NE(names, nullptr);
    // A column whose texts do not repeat still gives each cell its own text.
    EXPECT_EQ(textOf(names->text(4)), "x5");
}

TEST_F(TextReadersTest, Matrices) {
    // A triangle is filled up to a symmetric matrix. Lines of 1, 2 and 3 numbers are the lower
    // half, so the 4 at (2,0) also goes to (0,2); lines of 2 and 1 numbers are the upper half, so
    // the 2 at (0,1) also goes to (1,0). Lengths 2 and 4 fit neither form and fail. Words between
    // numbers are skipped, but a text without a number fails.
    struct Row {
        const char* text;
        bool ok;
        std::vector<std::vector<double>> rows;
    } rows[] = {
        {"1\n2 3\n4 5 6\n", true, {{1, 2, 4}, {2, 3, 5}, {4, 5, 6}}},
        {"1 2\n3\n", true, {{1, 2}, {2, 3}}},
        {"1 2\n1 2 3 4\n", false, {}},
        {"# c\n1 x 2\n3 y 4\n", true, {{1, 2}, {3, 4}}},
        {"x y\n", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto* m = new MatrixValue(0, 0);
        ValueRef hold(m);
        ASSERT_EQ(read(m, row.text), row.ok);
        // After a refused read there is nothing to compare; the contents are not looked at.
        if (!row.ok) continue;
        const FloatMatrix& f = m->floatMatrix();
        ASSERT_EQ(f.sizeRow, int(row.rows.size()));
        for (size_t i = 0; i < row.rows.size(); ++i) {
            // The width is checked before the cells, as at() is called with the indexes of the
            // expected row.
            ASSERT_EQ(f.sizeCol, int(row.rows[i].size()));
            for (size_t j = 0; j < row.rows[i].size(); ++j)
                EXPECT_EQ(f.at(int(i), int(j)), row.rows[i][j]);
        }
    }
}

// ---- mutated files ----

// Runs `read` over every cut of `good`, seeded byte flips, and the text
// damages of a hand-typed file: NULs, lone quotes, trailing backslashes.
template <class Read>
void replayText(const std::string& good, Read read) {
    // The bound is inclusive, so the cuts run from the empty text to the whole, undamaged one.
    for (size_t len = 0; len <= good.size(); ++len) read(good.substr(0, len));
    // The fixed seed gives the same damages on each run, so a failing round can be repeated.
    std::mt19937 gen(20261218);
    // Listed one by one and not as a string literal, so there is no hidden closing NUL and sizeof
    // is exactly the 7 choices.
    const char damages[] = {'\0', '"', '\\', '#', '\n', ',', ' '};
    for (int round = 0; round < 300; ++round) {
        std::string s = good;
        const int flips = 1 + int(gen() % 3);
        // The test for an empty text keeps the modulo below from dividing by zero. One to three
        // bytes are overwritten; the length stays the same.
        for (int f = 0; f < flips && !s.empty(); ++f) {
            const size_t at = gen() % s.size();
            // Even rounds put in any byte at all, odd rounds one of the characters that mean
            // something to the readers.
            s[at] = round % 2 == 0 ? char(gen()) : damages[gen() % sizeof damages];
        }
        read(s);
    }
    // The undamaged text with an escape or a quote left open at its very end, where a reader
    // looking for the next character finds none.
    read(good + "\\");
    read(good + "\"");
}

// The result of each read is ignored on purpose, since a damaged file may well still be readable.
// What must hold is that the read comes back, with ERunFunction as the only exception that read()
// turns into a failure; any other one fails the test.
TEST_F(TextReadersTest, MutatedFilesGiveAValueOrAFailure) {
    struct Form {
        const char* text;
        int style;
        bool header;
        bool matrix;
    } forms[] = {
        {"#>T t\na b \"c d\"\n1 2.5 \"x\\ty\"\n3 null \"z\"\n", 2, true, false},
        {"#>T col\n#>-A---\"B c\"---C-------\n   1   \"x y\"   2.500000 \n   3   \"z\"   null \n",
         2, false, false},
        {"#>T d data ','\nx 1 \ny a \ny b \n\nx 2 \nz 7 \n", 2, false, false},
        {"a,s,r\n1,\"x,y\",2.5\n,q\",\n\"m\"\"n\",4294967297,1e3\n", 7, true, false},
        {"#>M m\n1\n2 3\n4 5 6\n", 2, false, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.text);
        replayText(form.text, [&](const std::string& bytes) {
            // A fresh value for each text, so that nothing left by one damaged read reaches the
            // next. The casts give both branches of the conditional the same pointer type.
            ValueRef value(form.matrix ? static_cast<Value*>(new MatrixValue(0, 0))
                                       : static_cast<Value*>(new TableValue()));
            read(value.get(), bytes, false, form.style, form.header, form.style == 7 ? "," : " \t");
            // Uses the value once more after the read, whether that succeeded or failed: it must
            // still answer as a table or a matrix.
            EXPECT_TRUE(value->type() == VTTable || value->type() == VTMatrix);
        });
    }
}

}  // namespace
