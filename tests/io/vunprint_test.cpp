// The printf engine over script values, and its digit generator.
#include "io/vunprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunstring.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "quiet_nan.h"

namespace vunprint_test {

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// What the message writers were given during a test.
struct Capture {
    std::string out;
    std::string errors;
    bool warnOn = true;
};
// The hook lambdas capture nothing, so they reach the current fixture's state through this
// pointer. It is null outside SetUp to TearDown and the hooks don't check it, so the engine must
// not report anything outside that span.
Capture* capture = nullptr;

// Argument makers; each value is held by the call that formats it.
Value* str(const char* s) { return new StringValue(s); }
// The explicit length lets a text carry NUL bytes, where str() would stop at the first one.
Value* bytes(const char* s, int n) { return new StringValue(VunString(s, n)); }
Value* num(int v) { return new IntValue(v); }
Value* wide(long v) { return new BigIntValue(v); }
Value* real(double v) { return new RealValue(v); }
Value* ints(std::initializer_list<int> v) { return new IarrayValue(std::data(v), int(v.size())); }
Value* reals(std::initializer_list<double> v) {
    return new RarrayValue(std::data(v), int(v.size()));
}
Value* texts(std::initializer_list<const char*> v) {
    return new SarrayValue(std::data(v), int(v.size()));
}

// SetUp redirects the message hooks into state_, format() runs the engine on a list of values, and
// the tests then compare the returned text and the captured messages. Tests that need a clean
// capture partway through clear its strings themselves.
class PrintfTest : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        // The pointer is set before the hooks that dereference it are installed.
        capture = &state_;
        vunHooks().outWrite = [](const char* b, size_t n) { capture->out.append(b, n); };
        vunHooks().outFlush = [] {};
        // Warn follows the flag at the time of each query, so a test can switch warnings on and
        // off between calls. Error is on throughout and other switches read as off.
        vunHooks().switchOn = [](ShellSwitch which) {
            return which == ShellSwitch::Warn ? capture->warnOn : which == ShellSwitch::Error;
        };
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            capture->errors += buf;
            // The bar ends each message, so a comparison also checks how many were written: two
            // failures give "...|...|", not one longer text.
            capture->errors += "|";
            return 0;
        };
    }
    void TearDown() override { capture = nullptr; }

    // Formats the values (the first the format), each held for the call;
    // the text, or "FAILED" when the engine refused.
    static std::string format(std::vector<Value*> values) {
        // The makers return bare new objects, so a reference to each is taken before the engine
        // sees it and kept until this function returns. A value needed for more than one call must
        // be held by the caller as well.
        std::vector<ValueRef> held(values.begin(), values.end());
        // The output starts with a known text so that a refusal can be shown to leave it
        // untouched, even when earlier directives of the format were valid.
        VunString out("unchanged");
        if (!precPrintf(int(values.size()), values.data(), nullptr, out, 0)) {
            EXPECT_TRUE(out == "unchanged");
            return "FAILED";
        }
        // Building the result from the length, not from the terminator, keeps NUL bytes inside it.
        return std::string(out.cs(), size_t(out.length()));
    }

    // Being a member, the guard is constructed before SetUp replaces the hooks and destroyed after
    // TearDown.
    HooksGuard guard_;
    Capture state_;
};

// The first value is the format and the rest are its arguments, in order.
struct Row {
    std::vector<Value*> values;
    std::string expected;
};

void runRows(std::vector<Row>& rows) {
    for (Row& row : rows) {
        // The text is copied into a std::string at once, since the result of asString may be a
        // temporary that ends with this statement.
        const std::string shown = row.values[0]->asString(nullptr, nullptr).cs();
        SCOPED_TRACE(shown);
        std::vector<ValueRef> held(row.values.begin(), row.values.end());
        VunString out;
        // A failed ASSERT leaves only runRows: the remaining rows are skipped, but the calling
        // test goes on.
        ASSERT_TRUE(precPrintf(int(row.values.size()), row.values.data(), nullptr, out, 0));
        EXPECT_EQ(std::string(out.cs(), size_t(out.length())), row.expected);
    }
}

// An array argument repeats its conversion for each element, while literal text is written once:
// "%5d|" with 1, 22, 333 gives three fields and one bar. An empty array writes nothing.
TEST_F(PrintfTest, IntegerConversions) {
    // %u and %x write the magnitude of a negative number, so -255 in hex is "ff", whereas %o shows
    // the 64-bit pattern. A precision sets the minimum digits and cancels the zero flag: "%06.3d"
    // of 7 is "   007". Precision 0 writes nothing for the value 0, except that "#" with %o still
    // gives "0". A negative "*" width means left alignment, so -3 gives "3  ".
    std::vector<Row> rows = {
        {{str("%5d|"), ints({1, 22, 333})}, "    1   22  333|"},
        {{str("%d,%d"), ints({1, 2}), num(3)}, "12,3"},
        {{str("%+d"), ints({-1, 2})}, "-1+2"},
        {{str("% d|% d|%+ d"), num(5), num(-5), num(5)}, " 5|-5|+5"},
        {{str("%u|%x|%X"), num(-5), num(-255), num(255)}, "5|ff|FF"},
        {{str("%#x|%#X|%#x"), num(255), num(255), num(0)}, "0xff|0XFF|0"},
        {{str("%#o|%o|%#o"), num(8), num(8), num(0)}, "010|10|0"},
        // A 32-bit value is sign-extended to 64 bits for the octal form.
        {{str("%o"), num(-1)}, "1777777777777777777777"},
        {{str("%-6.4d|"), num(12)}, "0012  |"},
        {{str("%06d|%-06d|%06.3d"), num(-42), num(42), num(7)}, "-00042|42    |   007"},
        {{str("%#08x"), num(255)}, "0x0000ff"},
        {{str("%.0d|%.0x|%#.0o|%d"), num(0), num(0), num(0), num(0)}, "||0|0"},
        {{str("%d|%i|%D|%U"), wide(5000000000L), wide(-5000000000L), num(7), num(8)},
         "5000000000|-5000000000|7|8"},
        {{str("%d"), num(-2147483647 - 1)}, "-2147483648"},
        {{str("%*d|%-*d|%*d|"), num(5), num(1), num(4), num(2), num(-3), num(3)},
         "    1|2   |3  |"},
        {{str("%ld %lld %hd %qd"), num(1), num(2), num(3), num(4)}, "1 2 3 4"},
        {{str("%d"), ints({})}, ""},
    };
    runRows(rows);
}

TEST_F(PrintfTest, TextAndOtherConversions) {
    // The precision cuts each text of an array on its own, so "cd" and "ef" under "%.1s" give
    // "ce". The zero flag pads texts with zeros too. An unknown letter such as %y is written as
    // itself and takes no argument, and "%5%" pads the percent sign. A carriage return is dropped
    // at the start of a format but kept inside it, and a lone percent sign at the end disappears.
    std::vector<Row> rows = {
        {{str("%s|%.1s"), texts({"a", "b"}), texts({"cd", "ef"})}, "ab|ce"},
        {{str("%5s|%-5s|%05s|%.2s"), str("ab"), str("cd"), str("e"), str("xyz")},
         "   ab|cd   |0000e|xy"},
        {{str("%c|%3c"), str("hello"), str("x")}, "h|  x"},
        {{str("%%|%y|%5%|%-3%|")}, "%|y|    %|%  |"},
        {{str("\rab%")}, "ab"},
        {{str("a\rb")}, "a\rb"},
        {{str("no conversions")}, "no conversions"},
        {{str("")}, ""},
    };
    runRows(rows);
}

TEST_F(PrintfTest, TextsKeepTheirNulBytes) {
    EXPECT_EQ(format({str("[%s]"), bytes("a\0b", 3)}), std::string("[a\0b]", 5));
    // An empty text under %c still yields one character, the NUL, so the result has length 1 and
    // is not empty.
    EXPECT_EQ(format({str("%c"), str("")}), std::string("\0", 1));
    // The expected literal is split in two because "\05" would be read as a single octal escape.
    // The format itself holds a NUL here, and the directive after it must still be found.
    EXPECT_EQ(format({bytes("x\0%d", 4), num(5)}), std::string("x\0"
                                                               "5",
                                                               3));
}

TEST_F(PrintfTest, FloatingConversions) {
    // Rounding works on the stored double: 2.675 lies just below its decimal form and gives 2.67,
    // while 0.005 lies just above and gives 0.01. %g changes to the e-form when the exponent
    // reaches the precision, so 100000 stays fixed and 1000000 becomes 1e+06, or when it falls
    // below -4. A negative "*" precision counts as omitted, so 1.0 is written with the default six
    // decimals.
    std::vector<Row> rows = {
        {{str("%f|%e|%g|%E|%G"), real(1.5), real(1.5), real(1.5), real(1.5), real(1.5)},
         "1.500000|1.500000e+00|1.5|1.500000E+00|1.5"},
        {{str("%.2f"), real(2.675)}, "2.67"},
        {{str("%e"), real(0.0)}, "0.000000e+00"},
        {{str("%f|%g|%#g|%.0f|%#.0f"), real(0.0), real(0.0), real(0.0), real(0.0), real(0.0)},
         "0.000000|0|0.00000|0|0."},
        {{str("%g|%g"), real(100000.0), real(1000000.0)}, "100000|1e+06"},
        {{str("%g|%g|%g"), real(0.0001234), real(0.00001234), real(123456789.0)},
         "0.0001234|1.234e-05|1.23457e+08"},
        {{str("%.10g|%.3g|%.0g"), real(1.0 / 3.0), real(2.0 / 3.0), real(7.0)},
         "0.3333333333|0.667|7"},
        {{str("%.3e|%10.4f|%-10.2f|%010.3f|%+.1e"), real(12345.678), real(3.14159265), real(-2.5),
          real(-1.5), real(0.000123)},
         "1.235e+04|    3.1416|-2.50     |-00001.500|+1.2e-04"},
        {{str("%.2f|%.2f"), real(0.001), real(0.005)}, "0.00|0.01"},
        {{str("%.1f|%.0f|%.0f"), real(9.99), real(0.6), real(7.5)}, "10.0|1|8"},
        {{str("%#g|%#.0f|%#e|%#.0e"), real(1.0), real(3.0), real(2.0), real(2.0)},
         "1.00000|3.|2.000000e+00|2.e+00"},
        // 1.25 is a tie, rounded to even as the C library does.
        {{str("%5.1f|"), reals({1.25, 2.35, -0.05})}, "  1.2  2.4 -0.1|"},
        {{str("%e|%e"), real(1e300), real(1e-300)}, "1.000000e+300|1.000000e-300"},
        // 'F': the e-form with the letter F and precision significant digits.
        {{str("%F|%.0F|%.3F"), real(1.5), real(7.0), real(-0.0123)}, "1.50000F+00|7F+00|-1.23F-02"},
        {{str("%.*f|%.*f"), num(2), real(3.14159), num(-1), real(1.0)}, "3.14|1.000000"},
        {{str("%Lf|%lf"), real(1.5), real(2.5)}, "1.500000|2.500000"},
        {{str("%f"), reals({})}, ""},
    };
    runRows(rows);
}

// Doubles of every kind: random bit patterns (every exponent, subnormals),
// values of everyday size, integers past 2^53 and ties in the last place.
std::vector<double> sampleDoubles(int n) {
    // The seed is fixed and the raw generator output is used without a distribution, so every run
    // tests the same doubles.
    std::mt19937_64 random(20261227);
    std::vector<double> values = {
        0.9,  123456789012345678.0, 0.1, 2.5, 0.125, 1e23, 5e-324, -0.0, DBL_MAX, 1.0, 9.5, 0.05,
        1e15, 40.65236278};
    // The current size picks the kind of value. A non-finite draw is not added, so the size stays
    // the same and the same kind is drawn again from new bits.
    while (int(values.size()) < n) {
        const std::uint64_t bits = random();
        double v = 0;
        switch (values.size() % 3) {
        // Reading random bits as a double covers the whole exponent range, but can also give a NaN
        // or an infinity, which the check below drops.
        case 0: std::memcpy(&v, &bits, sizeof v); break;
        // The shifted bits are below 2^53, so subtracting 2^52 centres them on zero. Dividing by
        // 1024 gives values up to about 4.4e12 in size with at most ten binary places, exactly
        // represented.
        case 1: v = double(std::int64_t(bits >> 11) - (std::int64_t(1) << 52)) / 1024.0; break;
        // The scale runs from 2^-120 to 2^39, applied to a 53-bit integer, so results reach almost
        // 2^92 and include large whole numbers.
        default: v = std::ldexp(double(bits >> 11), int(bits % 160) - 120); break;
        }
        if (std::isfinite(v)) values.push_back(v);
    }
    return values;
}

// The reference result from the C library. The directive must hold exactly one conversion that
// takes a double.
std::string cFormat(const std::string& directive, double v) {
    // The first call writes nothing and only returns the length. The buffer then needs one byte
    // more for the terminator, which the final resize removes.
    const int n = std::snprintf(nullptr, 0, directive.c_str(), v);
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), directive.c_str(), v);
    text.resize(size_t(n));
    return text;
}

// Regression: the digits came from a generator of its own that truncated
// (fraction + 0.03) times ten, so "%.17g" of 0.9 gave 0.9 and "%.0f" of
// 123456789012345678 ended in 670; every digit is now the C library's.
TEST_F(PrintfTest, FloatingDigitsAreTheCLibrarys) {
    const std::vector<double> values = sampleDoubles(600);
    RarrayValue* array = new RarrayValue(values.data(), int(values.size()));
    // Each format() call below takes and drops its own reference to the array; this one keeps it
    // alive across all of them.
    ValueRef heldArray(array);
    for (const char* flags : {"", "+", " ", "-", "0", "#", "+0", "-#"}) {
        for (const char* width : {"", "9", "28"}) {
            for (const char* precision : {"", ".0", ".1", ".3", ".10", ".15", ".17", ".25"}) {
                // 'F' is left out because the engine gives it a meaning of its own, so the C
                // library cannot serve as its reference.
                for (char letter : {'e', 'E', 'f', 'g', 'G'}) {
                    // The array repeats the conversion for every element.
                    const std::string directive =
                        std::string("%") + flags + width + precision + letter;
                    SCOPED_TRACE(directive);
                    std::string expected;
                    for (double v : values) expected += cFormat(directive, v);
                    EXPECT_EQ(format({str(directive.c_str()), array}), expected);
                }
            }
        }
    }
    // Long precisions give every exact digit, also past the double's own.
    for (const char* directive : {"%.60e", "%.80f", "%.300f", "%.1074f", "%.767e", "%#.40g"}) {
        SCOPED_TRACE(directive);
        // 5e-324 is stored as 2^-1074, which has exactly 1074 decimal places, so "%.1074f" must
        // write it to its last digit.
        for (double v : {0.1, 1.0 / 3.0, 5e-324, DBL_MAX, 123456789012345678.0})
            EXPECT_EQ(format({str(directive), real(v)}), cFormat(directive, v));
    }
}

TEST_F(PrintfTest, SeventeenSignificantDigitsReadBack) {
    const std::vector<double> values = sampleDoubles(2000);
    EXPECT_EQ(format({str("%.17g"), real(0.9)}), "0.90000000000000002");
    // Doubles of this size are 16 apart, and the nearest to ...678 is ...680, so the final zero is
    // an exact digit and not padding.
    EXPECT_EQ(format({str("%.0f"), real(123456789012345678.0)}), "123456789012345680");
    for (double v : values) {
        const std::string text = format({str("%.17g"), real(v)});
        SCOPED_TRACE(text);
        // Seventeen significant digits identify a double uniquely, so reading the text back must
        // give the same value. The comparison treats -0.0 and 0.0 as equal; the text check that
        // follows covers the sign.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v);
        EXPECT_EQ(text, cFormat("%.17g", v));
    }
}

TEST_F(PrintfTest, NaNAndInfinitiesAreWordsPaddedLikeOtherFields) {
    // The case of the word follows the conversion letter. Width, "-", "+" and space apply as for
    // numbers, but the zero flag pads with spaces ("%06g" of -inf gives "  -inf") and the
    // precision has no effect, however long.
    std::vector<Row> rows = {
        {{str("%f|%e|%g"), real(kNaN), real(kNaN), real(kNaN)}, "nan|nan|nan"},
        {{str("%E|%G|%F"), real(kNaN), real(kNaN), real(kNaN)}, "NAN|NAN|NAN"},
        {{str("%f|%e|%g"), real(kInf), real(-kInf), real(kInf)}, "inf|-inf|inf"},
        {{str("%E|%G|%F"), real(-kInf), real(kInf), real(-kInf)}, "-INF|INF|-INF"},
        {{str("[%6f|%-6e|%06g|%+f|% f|%-+6.2e]"), real(kInf), real(kNaN), real(-kInf), real(kInf),
          real(kNaN), real(kInf)},
         "[   inf|nan   |  -inf|+inf| nan|+inf  ]"},
        {{str("[%5.2f]"), reals({1.5, kNaN, -kInf})}, "[ 1.50  nan -inf]"},
        {{str("%.80f|%#.78e"), real(kNaN), real(-kInf)}, "nan|-inf"},
    };
    runRows(rows);
}

// The real size counts all that is written: the sign of -12, the "0x" prefix and the digits added
// by a precision. The warning goes to the ordinary message output, and the field is written whole
// whether or not warnings are on.
TEST_F(PrintfTest, WidthBelowTheFieldSizeWarnsWhenWarningsAreOn) {
    struct WarnRow {
        const char* format;
        Value* argument;
        const char* text;
        const char* warning;
    };
    for (bool warnOn : {true, false}) {
        // The rows are built anew in each pass because format() holds an argument only for its own
        // call, so one from the first pass must not be used in the second.
        WarnRow rows[] = {
            {"%3d", num(12345), "12345",
             " Warning> width of a field '3' less than real size '5'\n"},
            {"%2d", num(-12), "-12", " Warning> width of a field '2' less than real size '3'\n"},
            {"%3x", nullptr, "0xfff", " Warning> width of a field '3' less than real size '5'\n"},
            {"%3s", str("abcd"), "abcd",
             " Warning> width of a field '3' less than real size '4'\n"},
            {"%2.4d", num(1), "0001", " Warning> width of a field '2' less than real size '4'\n"},
            // Floating fields never warn; a field that fits does not either.
            {"%2f", real(1.5), "1.500000", ""},
            {"%2e", real(kNaN), "nan", ""},
            {"%5d", num(12345), "12345", ""},
        };
        // The hex row gets its real format and argument here; it must be completed before the
        // loop, since its argument is still null.
        rows[2].format = "%#3x";
        rows[2].argument = num(4095);
        for (WarnRow& row : rows) {
            SCOPED_TRACE(std::string(row.format) + (warnOn ? " warn" : " quiet"));
            capture->warnOn = warnOn;
            capture->out.clear();
            EXPECT_EQ(format({str(row.format), row.argument}), row.text);
            EXPECT_EQ(capture->out, warnOn ? row.warning : "");
        }
    }
}

TEST_F(PrintfTest, ArgumentProblemsFailWithOneMessage) {
    struct FailRow {
        std::vector<Value*> values;
    };
    // Types are matched strictly: %d refuses a real and a logical, %f refuses an integer, and a
    // "*" needs an integer. %o and %c refuse arrays even of a fitting element type, unlike %d, %f
    // and %s. "%d %d" with one argument fails as a whole, although its first directive could be
    // written.
    std::vector<FailRow> rows = {
        {{str("%d"), real(1.5)}},
        {{str("%f"), num(5)}},
        {{str("%c"), num(5)}},
        {{str("%s"), num(5)}},
        {{str("%d")}},
        {{str("%d %d"), num(1)}},
        {{str("%*d"), real(2.0), num(1)}},
        {{str("%.*d"), str("x"), num(1)}},
        {{str("%*d")}},
        {{str("%o"), ints({1})}},
        {{str("%c"), texts({"a"})}},
        {{str("%d"), reals({1.0})}},
        {{str("%f"), ints({1})}},
        {{str("%s"), ints({1})}},
        {{str("%d"), sharedLogical(true)}},
    };
    for (FailRow& row : rows) {
        SCOPED_TRACE(row.values[0]->asString(nullptr, nullptr).cs());
        capture->errors.clear();
        EXPECT_EQ(format(row.values), "FAILED");
        EXPECT_EQ(capture->errors, "wrong argument(s) in  printf command|");
    }
    // No format at all, or an index past the arguments.
    VunString out("kept");
    capture->errors.clear();
    EXPECT_FALSE(precPrintf(0, nullptr, nullptr, out, 0));
    Value* one[] = {str("%d")};
    ValueRef held(one[0]);
    // Index 1 equals the number of values, so it is already past the end; the text at index 0 is
    // not used instead.
    EXPECT_FALSE(precPrintf(1, one, nullptr, out, 1));
    EXPECT_TRUE(out == "kept");
    EXPECT_EQ(capture->errors,
              "wrong argument(s) in  printf command|wrong argument(s) in  printf command|");
}

TEST_F(PrintfTest, FormatAtAnIndexTakesTheArgumentsAfterIt) {
    // The value before the index is ignored, so "file" is neither format nor argument, and "%s"
    // takes "a".
    Value* values[] = {str("file"), str("<%s:%d>"), str("a"), num(2)};
    std::vector<ValueRef> held(std::begin(values), std::end(values));
    VunString out;
    ASSERT_TRUE(precPrintf(4, values, nullptr, out, 1));
    EXPECT_TRUE(out == "<a:2>");
    // The format may be any value: its text form is the format.
    EXPECT_EQ(format({num(42)}), "42");
}

TEST_F(PrintfTest, HugeWidthsAndPrecisionsAreRefusedNotAllocated) {
    for (const char* f : {"%99999999999999d", "%2000000000d", "%.2000000000f", "%.*s"}) {
        SCOPED_TRACE(f);
        capture->errors.clear();
        std::vector<Value*> values = {str(f)};
        // The "*" takes its argument before the text does, so the precision has to be pushed
        // first.
        if (std::strcmp(f, "%.*s") == 0) values.push_back(num(2147483647));
        // The conversion letter in the format decides the type of the argument. A mismatch would
        // fail with the argument message and hide the size check meant here.
        values.push_back(std::strstr(f, "f") != nullptr   ? real(1.0)
                         : std::strstr(f, "s") != nullptr ? str("x")
                                                          : num(1));
        const std::string result = format(values);
        if (std::strcmp(f, "%.*s") == 0) {
            // A precision only cuts a text; it pads nothing.
            EXPECT_EQ(result, "x");
            continue;
        }
        // The first width does not fit an int and the other sizes do, yet all are refused, with a
        // message different from the one for wrong arguments.
        EXPECT_EQ(result, "FAILED");
        EXPECT_EQ(capture->errors, "out of memory in 'printf'|");
    }
    // Large but possible fields are written whole.
    EXPECT_EQ(format({str("%100000d"), num(1)}).size(), 100000u);
    const std::string longFraction = format({str("%.500f"), real(DBL_MAX)});
    // DBL_MAX has 309 digits before the point; the point and 500 decimals make 810 characters.
    EXPECT_EQ(longFraction.size(), 309u + 1 + 500);
    EXPECT_EQ(longFraction.compare(0, 5, "17976"), 0);
    EXPECT_EQ(longFraction.find_first_not_of("0123456789."), std::string::npos);
}

// ---- the digit generator ----

TEST(DigitGenerator, SignificantAndFixedDigitsAreCorrectlyRounded) {
    // With significant set, n counts significant digits; otherwise it counts places after the
    // point. The digits read as a fraction 0.ddd times ten to the decpt: "123457" with decpt 4 is
    // 1234.57.
    struct GenRow {
        double value;
        int n;
        bool significant;
        const char* digits;
        int decpt;
        int sign;
    } rows[] = {
        {1234.5678, 6, true, "123457", 4, 0},
        {1234.5678, 2, false, "123457", 4, 0},
        {-0.00123, 2, true, "12", -2, 1},
        {0.00123, 4, false, "12", -2, 0},
        {9.99, 2, true, "10", 2, 0},
        {9.99, 1, false, "100", 2, 0},
        {0.6, 0, false, "1", 1, 0},
        {0.001, 2, false, "", -2, 0},
        {0.0, 3, true, "000", 0, 0},
        {-0.0, 2, true, "00", 0, 1},
        // Ties of the stored value round to even; 0.45 is stored above 0.45.
        {0.125, 2, true, "12", 0, 0},
        {0.45, 1, false, "5", 0, 0},
        {0.9, 17, true, "90000000000000002", 0, 0},
    };
    for (const GenRow& row : rows) {
        SCOPED_TRACE(row.value);
        // Neither start value occurs in a row, so an output that st_cvt fails to set shows up as a
        // mismatch.
        int decpt = -99;
        int sign = -1;
        EXPECT_STREQ(st_cvt(row.value, row.n, &decpt, &sign, row.significant), row.digits);
        EXPECT_EQ(decpt, row.decpt);
        EXPECT_EQ(sign, row.sign);
    }
    int decpt = 0;
    int sign = 0;
    // The same value and count separate the two wrappers: two significant digits give "25", two
    // places after the point give "250".
    EXPECT_STREQ(mecvt(2.5, 2, &decpt, &sign), "25");
    EXPECT_STREQ(mfcvt(2.5, 2, &decpt, &sign), "250");
}

TEST(DigitGenerator, NeverPassesItsBufferNorLoops) {
    const double values[] = {DBL_MAX,  -DBL_MAX,  1e300,       1e78,
                             1e79,     1e80,      1e81,        DBL_MIN,
                             4.9e-324, 1.0 / 3.0, 123456789.0, 9.999999999999999e80};
    for (double v : values) {
        for (int n : {-5, 0, 1, 17, 77, 78, 79, 1000, 1100, 5000}) {
            for (bool significant : {true, false}) {
                SCOPED_TRACE(std::to_string(v) + " n=" + std::to_string(n));
                int decpt = 0;
                int sign = 0;
                const char* d = st_cvt(v, n, &decpt, &sign, significant);
                const size_t len = std::strlen(d);
                EXPECT_EQ(std::strspn(d, "0123456789"), len);
                // The generator limits the count to 0 through 1100, so -5 behaves as 0 and 5000 as
                // 1100.
                const int asked = std::clamp(n, 0, 1100);
                if (significant) {
                    EXPECT_EQ(len, size_t(asked));
                } else {
                    // In fixed form the integer part adds up to 309 digits, the length of DBL_MAX,
                    // to the places asked for.
                    EXPECT_LE(len, size_t(309 + asked));
                }
                // The same digits as the C library's e-form or fixed form.
                if (asked > 0) {
                    // The longest text here has 309 digits, a point, 1100 decimals and the
                    // terminator, 1411 bytes in all. A count of 0 is skipped because the e-form
                    // would get precision -1, which the C library treats as omitted.
                    char c[1500];
                    if (significant)
                        std::snprintf(c, sizeof c, "%.*e", asked - 1, std::fabs(v));
                    else
                        std::snprintf(c, sizeof c, "%.*f", asked, std::fabs(v));
                    std::string digits;
                    // Only the digits from the first nonzero one are kept, as the generator
                    // returns them: "0.3" becomes "3", and a text of zeros becomes empty.
                    for (const char* p = c; *p != '\0' && *p != 'e'; ++p)
                        if (*p != '.' && (!digits.empty() || *p != '0')) digits += *p;
                    EXPECT_EQ(std::string(d), digits);
                }
            }
        }
    }
    int decpt = 0;
    int sign = 0;
    EXPECT_STREQ(st_cvt(DBL_MAX, 5, &decpt, &sign, true), "17977");
    EXPECT_EQ(decpt, 309);
    // Not-a-number and the infinities give no digits at once.
    for (double v : {kNaN, kInf, -kInf}) {
        // A nonzero start value shows that decpt is really reset to 0 for these values.
        decpt = 7;
        EXPECT_STREQ(st_cvt(v, 10, &decpt, &sign, false), "");
        EXPECT_EQ(decpt, 0);
    }
}

TEST(DigitGenerator, ExponentHasAtLeastTwoDigits) {
    struct ExpRow {
        int exp;
        int letter;
        const char* text;
    } rows[] = {{0, 'e', "e+00"}, {-5, 'E', "E-05"}, {12, 'e', "e+12"}, {308, 'F', "F+308"}};
    for (const ExpRow& row : rows) {
        char buf[16];
        char* end = exponent(buf, row.exp, row.letter);
        // The text is taken up to the returned end pointer, so the test does not depend on a
        // terminator in the buffer. Exponents of three digits are written in full.
        EXPECT_EQ(std::string(buf, end), row.text);
    }
}

// For 'e' the precision counts places after the first digit, so 1.5 with 3 gives "1500". For 'g'
// it counts significant digits and trailing zeros go, unless the alternate form keeps them: "15"
// against "150". For 'f' the digits are padded to precision plus decpt, so 0.001 with precision 2
// and decpt -1 gives one "0". Zero has decpt 1 here, but 0 from st_cvt.
TEST(DigitGenerator, CvtPadsAllButTheShortForms) {
    struct CvtRow {
        double value;
        int precision;
        bool alternate;
        int letter;
        const char* digits;
        int decpt;
        char sign;
    } rows[] = {
        {1.5, 3, false, 'e', "1500", 1, 0}, {1.5, 3, false, 'g', "15", 1, 0},
        {1.5, 3, true, 'G', "150", 1, 0},   {-1.5, 2, false, 'f', "150", 1, '-'},
        {0.0, 2, false, 'f', "000", 1, 0},  {0.0, 6, false, 'g', "0", 1, 0},
        {0.001, 2, false, 'f', "0", -1, 0}, {100000.0, 6, false, 'g', "1", 6, 0},
    };
    for (const CvtRow& row : rows) {
        SCOPED_TRACE(std::string(1, char(row.letter)) + std::to_string(row.value));
        // The sign comes back as a character, '-' or 0. Starting from 'x' shows that it is also
        // written for values that are not negative.
        char sign = 'x';
        int decpt = 0;
        const VunString d = cvt(row.value, row.precision, row.alternate, &sign, &decpt, row.letter);
        EXPECT_STREQ(d.cs(), row.digits);
        EXPECT_EQ(decpt, row.decpt);
        EXPECT_EQ(sign, row.sign);
    }
}

}  // namespace

}  // namespace vunprint_test
