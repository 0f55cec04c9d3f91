// Pattern strings, blobs, the integer parser and the pattern split.
#include <gtest/gtest.h>

#include <climits>

#include "arrays/sarrayvalues.h"
#include "base/vunregex.h"
#include "scalar_fixture.h"
#include "values/regexpstringvalues.h"

using namespace scalartest;

namespace {

class RegexpStringTest : public ScalarTest {};

// A pattern that does not compile still makes an object: its text is kept and the status is
// nonzero. The flags are also found in the option byte of the text.
TEST_F(RegexpStringTest, CompiledPatternKeepsStatusFlagsAndOptionByte) {
    RegexpStringValue good(VunString("a+"), RegexCaseBlind | RegexSkipQuotes);
    EXPECT_EQ(good.subtype(), kSubtypeRegexp);
    EXPECT_EQ(good.status(), 0);
    EXPECT_TRUE(good.isRegexp());
    EXPECT_EQ(good.text().optionByte(), RegexCaseBlind | RegexSkipQuotes);
    RegexpStringValue bad("(ab", 0);
    EXPECT_NE(bad.status(), 0);
    EXPECT_STREQ(bad.text().cs(), "(ab");
}

TEST_F(RegexpStringTest, TextStopsAtTheFirstNul) {
    // The explicit length 5 puts the nul inside the string; the pattern keeps just the two
    // characters before it.
    RegexpStringValue re(VunString("ab\0cd", 5), 0);
    EXPECT_EQ(re.text().length(), 2);
}

TEST_F(RegexpStringTest, BadPatternIsReportedWhenUsed) {
    ValueRef bad(new RegexpStringValue("[ab", 0));
    ValueRef s = S("abc");
    // Using the bad pattern answers null and writes the message, for which the stored status is
    // the index into RegMessages.
    EXPECT_EQ(s->matchAssign(bad.get(), nullptr), nullptr);
    EXPECT_EQ(errors(), std::string("error in regular expression: '") +
                            RegMessages[static_cast<RegexpStringValue*>(bad.get())->status()] +
                            "'\n");
    // Cleared so that the next check sees what nof reports and not the message of matchAssign.
    clearMessages();
    EXPECT_EQ(s->nof(bad.get()), nullptr);
    EXPECT_FALSE(errors().empty());
}

TEST_F(RegexpStringTest, CopyIsAPlainStringThatKeepsTheFlagsInItsText) {
    ValueRef re(new RegexpStringValue("A", RegexCaseBlind));
    ValueRef copy(re->makeCopy());
    EXPECT_EQ(copy->subtype(), 0);
    EXPECT_FALSE(static_cast<StringValue*>(copy.get())->isRegexp());
    EXPECT_EQ(static_cast<StringValue*>(copy.get())->text().optionByte(), RegexCaseBlind);
    ValueRef pieces(new SarrayValue(0, nullptr));
    // The pattern is a capital A, so the split at both small letters works because of the option
    // byte that the copy kept. Nothing follows the last a, and no empty piece is appended for it.
    EXPECT_EQ(split_regex(VunString("xaya"), static_cast<SarrayValue*>(pieces.get()),
                          static_cast<StringValue*>(copy.get())->text(), false, 0),
              0);
    EXPECT_EQ(elements(pieces.get()), "s:x,s:y");
}

TEST_F(RegexpStringTest, SplitReportsACompileErrorAndAppendsNothing) {
    ValueRef pieces(new SarrayValue(0, nullptr));
    // A nonzero answer means the pattern did not compile, and the target array must then stay as
    // it was.
    EXPECT_NE(split_regex(VunString("a,b"), static_cast<SarrayValue*>(pieces.get()), VunString("("),
                          false, 0),
              0);
    EXPECT_EQ(pieces->size(0, -1), 0);
}

TEST_F(RegexpStringTest, PacketCarriesTheFlags) {
    RegexpStringValue re("b+", RegexDotNewline);
    // The assertion stops the test before get_as_packet could write past the 12-byte buffer.
    ASSERT_EQ(re.get_packet_size(), 12);
    char buf[12];
    re.get_as_packet(buf);
    RegexpStringValue back("", 0);
    // Reading answers the number of bytes used, replaces text and flags, and leaves a compiled
    // pattern, as status 0 shows.
    EXPECT_EQ(back.from_bin_packet(buf, 12, 0, 0), 12);
    EXPECT_STREQ(back.text().cs(), "b+");
    EXPECT_EQ(back.regexFlags(), RegexDotNewline);
    EXPECT_EQ(back.status(), 0);
}

TEST_F(RegexpStringTest, BlobPrintsAndCopies) {
    ValueRef blob(new BlobValue(VunString("A\n\xC3", 3)));
    EXPECT_EQ(blob->type(), VTString);
    EXPECT_EQ(blob->subtype(), kSubtypeBlob);
    // The letter prints as it is, the other two bytes as a backslash and their signed decimal
    // value: newline is 10 and 0xC3 is 195 - 256 = -61.
    EXPECT_STREQ(blob->asPrintString(nullptr, nullptr).cs(), "A\\10\\-61");
    ValueRef copy(blob->makeCopy());
    EXPECT_EQ(copy->subtype(), kSubtypeBlob);
    EXPECT_EQ(ValueRef(blob->makeEmpty())->subtype(), kSubtypeBlob);
}

TEST_F(RegexpStringTest, BlobPacketReadsBackAsAPlainString) {
    ValueRef blob(new BlobValue(VunString("A\n", 2)));
    char buf[10];
    ASSERT_EQ(blob->get_packet_size(), 10);
    blob->get_as_packet(buf);
    StringValue back(VunString(""));
    // The reader is a plain StringValue, and filling it from a blob's packet does not make it a
    // blob.
    EXPECT_EQ(back.from_bin_packet(buf, 10, 0, 0), 10);
    EXPECT_EQ(back.subtype(), 0);
    EXPECT_EQ(std::string(back.text().cs(), 2), "A\n");
}

TEST_F(RegexpStringTest, BlobBitsLeastSignificantFirst) {
    ValueRef blob(new BlobValue(VunString("\x05", 1)));
    // 0x05 is 00000101 in binary, so bits 0 and 2 give yes at the first and third place, and the
    // one byte fills eight elements.
    ValueRef bits(blob->asLarrayValue(nullptr));
    ASSERT_EQ(bits->size(0, -1), 8);
    EXPECT_EQ(elements(bits.get()), "l:yes,l:no,l:yes,l:no,l:no,l:no,l:no,l:no");
}

TEST(StrToInt, Table) {
    // Base 0 lets the prefix decide: 0x1F is 31 and 010 is octal 8, while base 10 reads 010 as 10.
    // Fractions round half up (2.5 to 3, -2.5 to -2), and text after a leading number is ignored.
    struct Row {
        const char* text;
        short base;
        bool ok;
        int value;
    } rows[] = {
        {"42", 0, true, 42},
        {"0x1F", 0, true, 31},
        {"010", 0, true, 8},
        {"010", 10, true, 10},
        {"2.5", 0, true, 3},
        {"-2.5", 0, true, -2},
        {"12abc", 0, true, 12},
        {"abc", 0, false, -7},
        {"", 0, true, 0},
        {"2147483647", 0, true, 2147483647},
        // Outside 32 bits the parser refuses instead of cutting the number.
        {"3000000000", 0, false, -7},
        {"-2147483649", 0, false, -7},
        {"1e12", 0, false, -7},
        // Plain decimals are read without the C library; a leading 0 is
        // still octal under base 0.
        {"+5", 0, true, 5},
        {"-7", 0, true, -7},
        {"-0", 0, true, 0},
        {"007", 0, true, 7},
        {"-010", 0, true, -8},
        {"007", 10, true, 7},
        {"-2147483648", 0, true, -2147483647 - 1},
        {"2147483648", 0, false, -7},
        {"123456789012345678", 0, false, -7},
        {"12 ", 0, true, 12},
        {"-", 0, false, -7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A refused text must leave this start value untouched. The row for "-7" expects the same
        // number, and there the returned true tells success from refusal.
        int out = -7;
        EXPECT_EQ(str_to_int(row.text, out, row.base), row.ok);
        EXPECT_EQ(out, row.value);
    }
}

// The 64-bit reader at the two ends of its range: a whole number beyond it
// is refused on either side (the text one below the smallest integer was
// read as the smallest integer, through its nearest real).
TEST(StrToLong, RangeEnds) {
    // LONG_MAX and LONG_MIN match these texts only where long has 64 bits.
    struct Row {
        const char* text;
        bool ok;
        long value;
    } rows[] = {
        {"9223372036854775807", true, LONG_MAX},
        {"-9223372036854775808", true, LONG_MIN},
        {"9223372036854775808", false, -7},
        {"-9223372036854775809", false, -7},
        {"-9223372036854776000", false, -7},
        {"-99999999999999999999", false, -7},
        {"0x7fffffffffffffff", true, LONG_MAX},
        {"-0x8000000000000000", true, LONG_MIN},
        {"0x8000000000000000", false, -7},
        // A real text is rounded half up within the range.
        {"1234.5", true, 1235},
        {"-2.5", true, -2},
        {"1e19", false, -7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        long out = -7;
        EXPECT_EQ(str_to_long(row.text, out, 0), row.ok);
        EXPECT_EQ(out, row.value);
    }
}

}  // namespace
