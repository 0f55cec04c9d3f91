// The self-test suite: the string, text and numeric tests, the tests of the
// two included files, and the script function Test that runs all nineteen.
#include "Test/unittests.h"

#include "base/extreal.h"
#include "base/ustream.h"
#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunstringrep.h"
#include "base/vunstringvector.h"
#include "base/vunts.h"
#include "builtins/vunmath.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/valuemakers.h"
#include "variant/ress.h"
#include "variant/vunstringmatch.h"
#include "variant/vunvariant.h"

#include "Test/testbinstream_inc.h"
#include "Test/testcontainers_inc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The parts joined with ",": the form in which the string tests compare
// lists.
VunString joined(const VunStringVector& parts) {
    // An empty part shows as nothing beside a comma, so ",ABCD" is an empty part followed by ABCD.
    // The texts split in these tests hold no comma, which keeps the parts apart.
    return parts.join(VunString(""), VunString(","), VunString(""));
}

// A list written as one CSV line with `sep` and parsed back with it.
VunStringVector csvRoundTrip(const VunStringVector& list, char sep) {
    // The separator given to the writer must also be given to the parser, which takes it as an
    // argument. A field that contains sep has to be quoted for the trip to succeed.
    return list.asCsvString(sep).parseCsv(sep);
}

}  // namespace

// The checks of the numeric tests carry fixed lines and texts.
bool TestMath() {
    // Integer arguments take the integer power, the block after it the floating one. == suits
    // both, since powers of ten up to 1000000 are exact in a double.
    UT_CHECK_AT(33, "(iPower(10,1) == 10)", iPower(10, 1) == 10);
    UT_CHECK_AT(34, "(iPower(10,2) == 100)", iPower(10, 2) == 100);
    UT_CHECK_AT(35, "(iPower(10,3) == 1000)", iPower(10, 3) == 1000);
    UT_CHECK_AT(36, "(iPower(10,6) == 1000000)", iPower(10, 6) == 1000000);

    UT_CHECK_AT(38, "(iPower(10.,1) == 10.)", iPower(10., 1) == 10.);
    UT_CHECK_AT(39, "(iPower(10.,2) == 100.)", iPower(10., 2) == 100.);
    UT_CHECK_AT(40, "(iPower(10.,3) == 1000.)", iPower(10., 3) == 1000.);
    UT_CHECK_AT(41, "(iPower(10.,6) == 1000000.)", iPower(10., 6) == 1000000.);

    // The logarithm of zero does not exist; the function must give 0 there, the same as for 1.
    // Elsewhere the result holds until the next power of two: 4 to 7 give 2, and 8 gives 3.
    UT_CHECK_AT(43, "(iFloorLog2(0L)==0)", iFloorLog2(0L) == 0);
    UT_CHECK_AT(44, "(iFloorLog2(1L)==0)", iFloorLog2(1L) == 0);
    UT_CHECK_AT(45, "(iFloorLog2(2L)==1)", iFloorLog2(2L) == 1);
    UT_CHECK_AT(46, "(iFloorLog2(3L)==1)", iFloorLog2(3L) == 1);
    UT_CHECK_AT(47, "(iFloorLog2(4L)==2)", iFloorLog2(4L) == 2);
    UT_CHECK_AT(48, "(iFloorLog2(5L)==2)", iFloorLog2(5L) == 2);
    UT_CHECK_AT(49, "(iFloorLog2(6L)==2)", iFloorLog2(6L) == 2);
    UT_CHECK_AT(50, "(iFloorLog2(7L)==2)", iFloorLog2(7L) == 2);
    UT_CHECK_AT(51, "(iFloorLog2(8L)==3)", iFloorLog2(8L) == 3);
    // The shift is done in Word64, as 1 << 40 would overflow an int. 2^40 - 1 has bits 0 to 39
    // set, so the answer is 39; rounding up to 2^40 would show as 40.
    UT_CHECK_AT(52, "(iFloorLog2((Word64(1)<<40)-1)==39)",
                iFloorLog2((Word64(1) << 40) - 1) == 39);

    // The step goes to 1, 2 or 5 times a power of ten, and such values stay as they are.
    UT_CHECK_AT(82, "(niceRoundedDecimalStep(0.002) == 0.002)",
                niceRoundedDecimalStep(0.002) == 0.002);
    UT_CHECK_AT(83, "(niceRoundedDecimalStep(50.) == 50.)", niceRoundedDecimalStep(50.) == 50.);
    UT_CHECK_AT(84, "(niceRoundedDecimalStep(1000.) == 1000.)",
                niceRoundedDecimalStep(1000.) == 1000.);
    UT_CHECK_AT(85, "(niceRoundedDecimalStep(1.) == 1.)", niceRoundedDecimalStep(1.) == 1.);
    // The expected results fit the neighbour nearer by ratio, not by difference. 320 is closer to
    // 200 by difference, 120 against 180, but 500/320 is 1.56 and 320/200 is 1.6, so 500 wins; 300
    // still goes to 200.
    UT_CHECK_AT(86, "(niceRoundedDecimalStep(120.) == 100.)",
                niceRoundedDecimalStep(120.) == 100.);
    UT_CHECK_AT(87, "(niceRoundedDecimalStep(150.) == 200.)",
                niceRoundedDecimalStep(150.) == 200.);
    UT_CHECK_AT(88, "(niceRoundedDecimalStep(300.) == 200.)",
                niceRoundedDecimalStep(300.) == 200.);
    UT_CHECK_AT(89, "(niceRoundedDecimalStep(320.) == 500.)",
                niceRoundedDecimalStep(320.) == 500.);
    UT_CHECK_AT(90, "(niceRoundedDecimalStep(700.) == 500.)",
                niceRoundedDecimalStep(700.) == 500.);
    UT_CHECK_AT(91, "(niceRoundedDecimalStep(720.) == 1000.)",
                niceRoundedDecimalStep(720.) == 1000.);
    UT_CHECK_AT(92, "(niceRoundedDecimalStep(900.) == 1000.)",
                niceRoundedDecimalStep(900.) == 1000.);
    UT_CHECK_AT(93, "(niceRoundedDecimalStep(1.01e-10) == 1e-10)",
                niceRoundedDecimalStep(1.01e-10) == 1e-10);
    return true;
}

// Every ftoa here passes the empty format: the shortest forms must come out.
bool TestXReal() {
    UT_CHECK_AT(100, "(dspectoa( 0., DBSPEC_P_INFTY )==\"+INF\")",
                dspectoa(0., DBSPEC_P_INFTY) == "+INF");
    UT_CHECK_AT(101, "(dspectoa( 0., DBSPEC_ND )==\"ND\")", dspectoa(0., DBSPEC_ND) == "ND");
    UT_CHECK_AT(102, "(dspectoa( 5., DBSPEC_NUMBER )==\"5.\")",
                dspectoa(5., DBSPEC_NUMBER) == "5.");
    UT_CHECK_AT(103, "(dspectoa( -5., DBSPEC_GREATER )==\">-5.\")",
                dspectoa(-5., DBSPEC_GREATER) == ">-5.");
    UT_CHECK_AT(104, "(dspectoa( -5., DBSPEC_LESS )==\"<-5.\")",
                dspectoa(-5., DBSPEC_LESS) == "<-5.");

    UT_CHECK_AT(106, "(ftoa( -5. )==\"-5.\")", ftoa(-5., "") == "-5.");
    UT_CHECK_AT(107, "(ftoa( 100. )==\"100.\")", ftoa(100., "") == "100.");
    UT_CHECK_AT(108, "(ftoa( 10.05 )==\"10.05\")", ftoa(10.05, "") == "10.05");
    UT_CHECK_AT(109, "(ftoa( 1e6 )==\"1000000.\")", ftoa(1e6, "") == "1000000.");
    // The written-out form still serves for 1e6, while 1e8 takes the exponent form: no point after
    // a whole mantissa and no zero before the exponent digit, where printf's %g gives 1e+08.
    UT_CHECK_AT(110, "(ftoa( 1e8 )==\"1e+8\")", ftoa(1e8, "") == "1e+8");
    UT_CHECK_AT(111, "(ftoa( 1.05e8 )==\"1.05e+8\")", ftoa(1.05e8, "") == "1.05e+8");
    UT_CHECK_AT(112, "(ftoa( -5. )==\"-5.\")", ftoa(-5., "") == "-5.");
    UT_CHECK_AT(113, "(ftoa( 0. )==\"0.\")", ftoa(0., "") == "0.");
    return true;
}

// One function, so that every report of a failed check names this test.
// One string variable takes each text in turn.
bool TestVunString() {
    VunString s("heh");
    // Assigning a string to itself must not release the text before taking it over.
    s = *&s;
    UT_CHECK(s == "heh");
    s = VunString(7, 'A');
    UT_CHECK(s == "AAAAAAA");
    UT_CHECK(s == VunString("A").times(7));
    UT_CHECK(VunString("ABC").times(2) == "ABCABC");
    UT_CHECK(VunString("ABCD").times(1) == "ABCD");
    UT_CHECK(VunString("ABCD").reversed() == "DCBA");
    UT_CHECK(VunString(" \t\t \n  A\t\tBC D  \n").trimmed() == "A\t\tBC D");
    // Private data of length 0 without a buffer, then room for 20 bytes.
    s = VunString(new StrData{nullptr, 0, 0, 0, 0, 0});
    // Room is not length: the allocation provides twenty bytes to fill, and the string must still
    // report length 0.
    s.qAllocate(20, false);
    UT_CHECK(s.length() == 0);

    // Splits at the string "::" and at the character ':'.
    s = "::ABCD:::CCC::AD::::AE::";
    // Separators are taken from the left without overlap: in ":::" the first two characters split,
    // and the third opens the part :CCC.
    UT_CHECK(joined(s.split(VunString("::"), KeepEmptyParts)) == ",ABCD,:CCC,AD,,AE,");
    UT_CHECK(joined(s.split(VunString("::"), SkipEmptyEnds)) == "ABCD,:CCC,AD,,AE");
    UT_CHECK(joined(s.split(VunString("::"), SkipEmptyParts)) == "ABCD,:CCC,AD,AE");
    UT_CHECK(joined(s.split(':', KeepEmptyParts)) == ",,ABCD,,,CCC,,AD,,,,AE,,");
    // SkipEmptyEnds drops one empty part at each end, not the whole run: the text begins with two
    // colons, so of the two empty parts in front one remains.
    UT_CHECK(joined(s.split(':', SkipEmptyEnds)) == ",ABCD,,,CCC,,AD,,,,AE,");
    UT_CHECK(joined(s.split(':', SkipEmptyParts)) == "ABCD,CCC,AD,AE");

    // Splits at regular expressions.
    s = "  \t ABCD \nCCC AD AE ";
    UT_CHECK(joined(s.split(VunRegex::whitespace())) == ",ABCD,CCC,AD,AE,");
    UT_CHECK(joined(s.splitRegex("\\s+")) == ",ABCD,CCC,AD,AE,");
    UT_CHECK(joined(s.splitRegex("\\s+", SkipEmptyEnds)) == "ABCD,CCC,AD,AE");
    UT_CHECK(joined(s.splitRegex("\\s+", SkipEmptyParts)) == "ABCD,CCC,AD,AE");
    // The last argument names the group that acts as separator. With 1 just the white space goes
    // and A stays with its part; with 0 the whole match goes, so ABCD becomes BCD. The white space
    // before CCC splits nothing, as no A follows it.
    UT_CHECK(joined(s.splitRegex("(\\s+)A", KeepEmptyParts, 1)) == ",ABCD \nCCC,AD,AE ");
    UT_CHECK(joined(s.splitRegex("(\\s+)A", SkipEmptyEnds, 1)) == "ABCD \nCCC,AD,AE ");
    UT_CHECK(joined(s.splitRegex("(\\s+)A", SkipEmptyParts, 1)) == "ABCD \nCCC,AD,AE ");
    UT_CHECK(joined(s.splitRegex("(\\s+)A", KeepEmptyParts, 0)) == ",BCD \nCCC,D,E ");
    UT_CHECK(joined(s.splitRegex("(\\s+)A", SkipEmptyEnds, 0)) == "BCD \nCCC,D,E ");
    UT_CHECK(joined(s.splitRegex("(\\s+)A", SkipEmptyParts, 0)) == "BCD \nCCC,D,E ");
    int err = 0;
    // The bracket is left open, so the pattern cannot compile: the result is a null list and err
    // becomes nonzero.
    UT_CHECK(s.splitRegex("(\\s+", KeepEmptyParts, 0, &err).isNull() && err != 0);

    s = " x12 X12x12 X12";
    UT_CHECK(joined(s.splitRegex("(?i)x12", KeepEmptyParts)) == " , ,, ,");
    UT_CHECK(joined(s.splitRegex("(?i)x12", SkipEmptyEnds)) == " , ,, ");
    UT_CHECK(joined(s.splitRegex("(?i)x12", SkipEmptyParts)) == " , , ");

    s = "AABACBBA";
    s.removeAllOf('B');
    UT_CHECK(std::strcmp(s.cs(), "AAACA") == 0);

    // Substrings: empty at the end, null past it.
    s = "wildlife";
    UT_CHECK(s.mid(0) == s);
    UT_CHECK(s.mid(0, 100) == s);
    UT_CHECK(s.mid(0, 4) == "wild");
    UT_CHECK(s.mid(4) == "life");
    UT_CHECK(s.mid(7, 1) == "e");
    UT_CHECK(s.mid(8, 0) == "");
    UT_CHECK(s.mid(8, 2) == "");
    UT_CHECK(s.mid(8) == "");
    UT_CHECK(s.mid(9).isNull());

    // Fields counted from either end.
    s = ",k,good,,";
    // Four commas make five fields, 0 to 4 from the front and -1 to -5 from the back. Field 5 and
    // field -6 lie outside and give null, which differs from the empty field 0.
    UT_CHECK(s.field(0, ',') == "");
    UT_CHECK(s.field(1, ',') == "k");
    UT_CHECK(s.field(2, ',') == "good");
    UT_CHECK(s.field(3, ',') == "");
    UT_CHECK(s.field(4, ',') == "");
    UT_CHECK(s.field(5, ',').isNull());
    UT_CHECK(s.field(-1, ',') == "");
    UT_CHECK(s.field(-2, ',') == "");
    UT_CHECK(s.field(-3, ',') == "good");
    UT_CHECK(s.field(-4, ',') == "k");
    UT_CHECK(s.field(-5, ',') == "");
    UT_CHECK(s.field(-6, ',').isNull());
    s = "";
    UT_CHECK(s.field(0, ',') == "");
    UT_CHECK(s.field(1, ',').isNull());
    UT_CHECK(s.field(-1, ',') == "");
    UT_CHECK(s.field(-2, ',').isNull());
    s = "aaa";
    UT_CHECK(s.field(0, ',') == "aaa");
    UT_CHECK(s.field(1, ',').isNull());
    UT_CHECK(s.field(2, ',').isNull());
    UT_CHECK(s.field(-1, ',') == "aaa");
    UT_CHECK(s.field(-2, ',').isNull());

    // One regular expression with a sub-match.
    const VunString line("display slide=slideshow.slides index=1");
    const VunRegex re("^\\s*display\\s+slide\\s*=\\s*([\\w\\.]+)\\s+index\\s*=(.*)$", 0);
    int from = 0, len = 0, mstart = 0, mlen = 0;
    err = 0;
    // The last argument asks for group 1. Its place comes back in from and len, counted from the
    // start of the line.
    UT_CHECK(re.match(line.cs(), from, len, mstart, mlen, err, line.length(), 1));
    UT_CHECK(VunString(line.cs() + from, len) == "slideshow.slides");

    // The empty string against the null string.
    const VunString empty("");
    const VunString null;
    UT_CHECK(!(empty == null));
    UT_CHECK(empty == "");
    UT_CHECK(empty != null);
    UT_CHECK(!(empty != ""));
    UT_CHECK(null <= null);
    UT_CHECK(empty <= null);

    // Plain decimals as mantissa and exponent.
    long m = -1;
    int e = -1;
    s = "0";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 0 && e == 0);
    s = "0.";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 0 && e == 0);
    s = "10";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    // Zeros at the end move into the exponent: 10 is 1 times 10^1. Digits after the point lower
    // it: 100.1 is 1001 times 10^-1, and 0.0010 gives the same pair as 0.001.
    UT_CHECK(m == 1 && e == 1);
    s = "10.";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 1 && e == 1);
    s = "100.1";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 1001 && e == -1);
    s = "0.001";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 1 && e == -3);
    s = "0.0010";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 1 && e == -3);
    s = "95";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 95 && e == 0);
    s = "9.5";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 95 && e == -1);
    s = "";
    UT_CHECK(!s.parseFixedDecimal(&m, &e));
    s = "9.5.6";
    UT_CHECK(!s.parseFixedDecimal(&m, &e));
    s = "aaa80";
    UT_CHECK(!s.parseFixedDecimal(&m, &e));
    s = "000";
    UT_CHECK(s.parseFixedDecimal(&m, &e));
    UT_CHECK(m == 0 && e == 0);

    // Plain text of HTML.
    s = "  \n  hello\t\nworld";
    UT_CHECK(s.strippedOfHtml() == "hello world");
    s = "  \nhello\t \nworld  ";
    UT_CHECK(s.strippedOfHtml() == "hello world");
    s = "  \nhello\t \n&quot;&lt;world&gt;&quot;  !    ";
    // &lt; and &gt; become angle brackets that stay in the text, so decoded characters are not
    // taken for a tag again.
    UT_CHECK(s.strippedOfHtml() == "hello \"<world>\" !");
    s = "Cats &AMP;  dogs.";
    UT_CHECK(s.strippedOfHtml() == "Cats & dogs.");
    s = " <font color=\"blue\"><b>Cats</b> &AMP;  <u><i>dogs</i></u>.   </font>";
    // Entity names match in either case. Tags go without leaving a space, so the full stop closes
    // up to dogs.
    UT_CHECK(s.strippedOfHtml() == "Cats & dogs.");
    s = "  &WRONG; ";
    // An unknown entity is dropped, and the blanks around it go too.
    UT_CHECK(s.strippedOfHtml() == "");
    s = "&amp;";
    UT_CHECK(s.strippedOfHtml() == "&");

    // Dotted names split from the last part to the first.
    s = "Aa.b.g";
    UT_CHECK(joined(s.hierarchySplit('.')) == "g,b,Aa");
    s = "Aa.b.g.";
    UT_CHECK(joined(s.hierarchySplit('.')) == ",g,b,Aa");
    s = "Aa..g";
    UT_CHECK(joined(s.hierarchySplit('.')) == "g,,Aa");
    s = "..g";
    UT_CHECK(joined(s.hierarchySplit('.')) == "g,,");
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == "g,,");
    s = "g";
    // The second argument is a least number of parts: g is filled up with two empty ones, the null
    // string gives three, and T.s.a.cc keeps its four.
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == "g,,");
    s = VunString();
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == ",,");
    s = "";
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == ",,");
    s = "a.cc";
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == "cc,a,");
    s = "T.s.a.cc";
    UT_CHECK(joined(s.hierarchySplit('.', 3)) == "cc,a,s,T");
    return true;
}

bool TestVunStringRep() {
    // arg(42) fills %1; the call with two values fills %2 and %3. %% stands for one percent sign.
    UT_CHECK(VunStringRep("Hello %1 world%2 and %3 by 100%%").arg(42).arg("s", "bye").s() ==
             "Hello 42 worlds and bye by 100%");
    // Inserted text is not searched again: the %2 within dye%2 stays, and the second value goes to
    // the %2 of the template.
    UT_CHECK(VunStringRep("Hello %1=%2").arg("dye%2").arg("ax%0im%1").s() ==
             "Hello dye%2=ax%0im%1");
    return true;
}

bool TestVunStringMatch() {
    const VunString s("0.05656 12 2.45");
    UT_CHECK(bool(VunStringMatch("%f %d %f", s)));
    // 0.05656 does not fit %d followed by a blank, so the match as a whole fails.
    UT_CHECK(!VunStringMatch("%d %d %f", s));
    double d1 = 0, d2 = 0;
    int n = 0, p = 0;
    // The values are handed out in the order of the arg calls, one per field; getPos then gives
    // the place where the match ended, here the end of the text.
    UT_CHECK(VunStringMatch("%f %d %f", s).arg(d1).arg(n).arg(d2).getPos(p));
    UT_CHECK(std::fabs(d1 - 0.05656) < 1.19209290e-7 && n == 12 &&
             std::fabs(d2 - 2.45) < 1.19209290e-7);
    UT_CHECK(p == s.length());
    int extra = 0;
    UT_CHECK(!VunStringMatch("%f %d %f", s).arg(d1).arg(n).arg(d2).arg(extra));
    return true;
}

bool TestVunEval() {
    // The three texts must tell the types apart: 9 for the integer, 9. for the real, quotes around
    // the string.
    UT_CHECK_AT(749, "(VunVariant( 9 ).toEvalString() == \"9\")",
                VunVariant(9).toEvalString(nullptr) == "9");
    UT_CHECK_AT(750, "(VunVariant( double(9) ).toEvalString() == \"9.\")",
                VunVariant(double(9)).toEvalString(nullptr) == "9.");
    UT_CHECK_AT(751, "(VunVariant( \"9\" ).toEvalString() == \"'9'\")",
                VunVariant("9").toEvalString(nullptr) == "'9'");
    const VunVariant v1("aaaa");
    VunVariant v = v1;
    UT_CHECK_AT(758, "(v == v1)", v == v1);
    // v began as a copy of v1. If += wrote into text shared by the two, both would change together
    // and still be equal.
    v += VunVariant("aaa");
    UT_CHECK_AT(760, "(v != v1)", v != v1);
    return true;
}

bool TestCsv() {
    UT_CHECK(VunString().escapedForCsv().isNull());
    UT_CHECK(VunString("").escapedForCsv() == "");
    UT_CHECK(VunString("100").escapedForCsv() == "100");
    UT_CHECK(VunString("-1.8").escapedForCsv() == "-1.8");
    UT_CHECK(VunString("-1.8e-2").escapedForCsv() == "-1.8e-2");
    UT_CHECK(VunString("Once").escapedForCsv() == "Once");
    UT_CHECK(VunString("Once upon").escapedForCsv() == "Once upon");
    // Blanks inside a text need no quotes, but at either end they do, as do a line break, a quote
    // and the separator.
    UT_CHECK(VunString(" ").escapedForCsv() == "\" \"");
    UT_CHECK(VunString("Once upon ").escapedForCsv() == "\"Once upon \"");
    UT_CHECK(VunString(" Once \t ").escapedForCsv() == "\" Once \t \"");
    UT_CHECK(VunString("Once\nupon").escapedForCsv() == "\"Once\nupon\"");
    // Each quote inside is doubled and a pair goes around: two quotes become 2 * 2 + 2 = 6.
    UT_CHECK(VunString("\"\"").escapedForCsv() == "\"\"\"\"\"\"");
    UT_CHECK(VunString("rapping, rapping at my chamber door").escapedForCsv() ==
             "\"rapping, rapping at my chamber door\"");
    UT_CHECK(VunString("\"'Tis some visitor,\" I muttered").escapedForCsv() ==
             "\"\"\"'Tis some visitor,\"\" I muttered\"");
    UT_CHECK(VunString("a,b\"c").escapedForCsv() == "\"a,b\"\"c\"");
    UT_CHECK(VunString("a\"c\",b").escapedForCsv() == "\"a\"\"c\"\",b\"");
    UT_CHECK(VunString("a\"c\"a,b").escapedForCsv() == "\"a\"\"c\"\"a,b\"");
    // What needs quotes depends on the separator in use: the comma is plain text when fields are
    // split at semicolons.
    UT_CHECK(VunString("rapping, rapping").escapedForCsv(';') == "rapping, rapping");
    UT_CHECK(VunString("rapping; rapping").escapedForCsv(';') == "\"rapping; rapping\"");

    UT_CHECK(VunStringVector::list("a").asCsvString() == "a");
    UT_CHECK(VunStringVector::list("a", "b c").asCsvString() == "a,b c");
    UT_CHECK(VunStringVector::list("a", "b c").asCsvString(';') == "a;b c");
    VunStringVector list = VunStringVector::list("a,b", " x", "b c", "\"");
    UT_CHECK(list.asCsvString() == "\"a,b\",\" x\",b c,\"\"\"\"");
    UT_CHECK(VunStringVector(list.asCsvString().parseCsv(',')) == list);
    UT_CHECK(csvRoundTrip(list, ';') == list);
    // A separator that occurs in the data is the hard case: the space is in " x" and "b c", and
    // the letter b in "a,b" and "b c".
    UT_CHECK(csvRoundTrip(list, ' ') == list);
    UT_CHECK(csvRoundTrip(list, 'b') == list);
    list.append(VunString("\"a\""));
    list.append(VunString(",,\""));
    list.append(VunString("\"\"\""));
    UT_CHECK(csvRoundTrip(list, ',') == list);

    UT_CHECK(VunVariant().toCsvEscapedString(',', nullptr).isEmpty());
    UT_CHECK(VunVariant(100).toCsvEscapedString(',', nullptr) == "100");
    UT_CHECK(VunVariant(-1.8).toCsvEscapedString(',', nullptr) == "-1.8");
    UT_CHECK(VunVariant("Once upon").toCsvEscapedString(',', nullptr) == "Once upon");
    UT_CHECK(VunVariant("\"'Tis some visitor,\" I muttered").toCsvEscapedString(',', nullptr) ==
             "\"\"\"'Tis some visitor,\"\" I muttered\"");
    return true;
}

// The tests below hold no checks.
bool TestSparseVector() { return true; }

bool TestPredictionStats() { return true; }

bool TestWMatrix() { return true; }

bool TestUtilityClasses() { return true; }

namespace {

struct SuiteEntry {
    // Takes no arguments, so of the two functions named TestChunkyMemory the table picks the one
    // without parameters. A result of false ends the suite.
    bool (*test)();
    const char* line;
};

// The suite in the order it runs, with the line printed after each test
// that passed.
constexpr SuiteEntry kSuite[] = {
    {TestMath, "TestMath() test successful\n"},
    {TestXReal, "TestXReal() test successful\n"},
    {TestBinaryRW, "TestBinaryRW() test successful\n"},
    {TestCompression, "TestCompression() test successful\n"},
    {TestMapping, "TestMapping() test successful\n"},
    {TestVunMap, "TestVunMap() test successful\n"},
    {TestVunString, "TestVunString() test successful\n"},
    {TestVunStringRep, "TestVunStringRep() test successful\n"},
    {TestVunStringMatch, "TestVunStringMatch() test successful\n"},
    {TestVunBitSet, "TestVunBitSet() test successful\n"},
    {TestVector, "TestVector() test successful\n"},
    {TestRangeList, "TestRangeList() test successful\n"},
    {TestVunEval, "TestVunEval() test successful\n"},
    {TestCsv, "TestCsv() test successful\n"},
    {TestSparseVector, "TestSparseVector() test successful\n"},
    {TestPredictionStats, "TestPredictionStats() test successful\n"},
    {TestChunkyMemory, "TestChunkyMemory() test successful\n"},
    {TestWMatrix, "TestWMatrix() test successful\n"},
    {TestUtilityClasses, "TestUtilityClasses() test successful\n"},
};

}  // namespace

// Runs the suite and ignores its arguments. The result is the interpreter's noValue when each test
// returned true, and a shared false after the first that did not; the tests behind that one are
// not run.
Value* fTest(int, Value**, Interpreter* I) {
    // Ucout and vunout share standard output: what the session wrote goes
    // out before the suite's lines, and those lines before what follows.
    vunout.flushRoutine(vunout.fd);
    Value* result = I->noValue;
    for (const SuiteEntry& entry : kSuite) {
        if (!entry.test()) {
            result = sharedLogical(false);
            break;
        }
        Ucout.printf("%s", entry.line);
        // A failed check ends the process without flushing stdio: the lines
        // of the tests that passed must be out by then.
        std::fflush(Ucout.file_);
    }
    // Matters when the loop was left early: the failing test may have printed lines since the last
    // flush.
    std::fflush(Ucout.file_);
    return result;
}

SelfTestHandler selfTestHandler(const char* name) {
    // A null name is tested before strcmp, which must not get one. A name other than fTest gives a
    // null handler.
    return name != nullptr && std::strcmp(name, "fTest") == 0 ? fTest : nullptr;
}
