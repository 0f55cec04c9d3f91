// The check whether a printf format fits a value type.
#include "base/validformat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValidFormat, ConversionLettersByType) {
    struct Row {
        const char* format;
        VType type;
        bool fits;
    } rows[] = {
        {nullptr, VTInteger, true},
        {"", VTReal, true},
        {"abc", VTString, true},  // no conversion at all
        {"%5.2f", VTReal, true},
        {"%5.2f", VTInteger, false},
        {"%d%%", VTInteger, false},  // a second '%' only as the last character
        {"%d%", VTInteger, true},
        {"%o", VTInteger, false},
        {"%o", VTReal, false},
        {"%-+ #08x", VTIarray, true},
        {"[%c]", VTInteger, true},
        {"%i", VTInteger, true},
        {"%u", VTInteger, true},
        {"%X", VTInteger, true},
        {"%C", VTInteger, true},
        {"%d %d", VTInteger, false},  // one conversion only
        {"%e", VTRarray, true},
        {"%G", VTReal, true},
        {"%s", VTSarray, true},
        {"%S", VTString, false},  // would read the bytes as wide characters
        {"%S", VTSarray, false},
        {"%2$d", VTInteger, false},  // an argument that is never passed
        {"%s", VTInteger, false},
        {"%d", VTLong, false},
        {"%ld", VTLong, false},
        {"%lld", VTLong, true},
        {"%020lld!", VTLong, true},
        {"%lld", VTInteger, false},
        {"%Lf", VTReal, false},
        {"%h", VTInteger, false},
        {"%p", VTInteger, false},
        {"%n", VTInteger, false},
        {"%F", VTReal, false},
        {"%5", VTInteger, false},  // no conversion after the '%'
        {"%", VTInteger, false},
        {"%*d", VTInteger, false},  // '*' would take an extra argument
        {"%.*f", VTReal, false},
        {"%\xE9"
         "d",
         VTInteger, true},  // non-ASCII bytes are passed over
        {"%_d", VTInteger, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.format != nullptr ? r.format : "(null)") + " " +
                     static_cast<char>(r.type));
        EXPECT_EQ(validFormat(r.format, r.type, nullptr), r.fits);
    }
}

TEST(ValidFormat, LongDoubleLetterIsRewrittenForTheLongType) {
    char fixed[32] = "untouched";
    EXPECT_FALSE(validFormat("<%8L>", VTLong, fixed));
    EXPECT_STREQ(fixed, "<%8lld>");
    char other[32] = "untouched";
    EXPECT_FALSE(validFormat("%Ld", VTInteger, other));
    EXPECT_STREQ(other, "untouched");
}

TEST(ValidFormat, IntegerFormatsHaveALongForm) {
    struct Row {
        const char* format;
        const char* wide;  // null: no long form
    } rows[] = {
        {"%d", "%lld"},         {"<%-+08x>", "<%-+08llx>"},
        {"%5.3i%", "%5.3lli%"}, {"%u", "%llu"},
        {"%X", "%llX"},         {"%c", nullptr},
        {"%f", nullptr},        {"%*d", nullptr},
        {"%d%d", nullptr},      {"%lld", nullptr},
        {"plain", nullptr},     {nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format != nullptr ? r.format : "(null)");
        char wide[32] = "untouched";
        EXPECT_EQ(longFormOfIntegerFormat(r.format, wide), r.wide != nullptr);
        EXPECT_STREQ(wide, r.wide != nullptr ? r.wide : "untouched");
    }
}

TEST(ValidFormat, DateFormatsFitWhenTheyParseToAnItem) {
    struct Row {
        const char* format;
        bool fits;
    } rows[] = {
        {nullptr, true},      {"", true},
        {"%MM/%DD/%Y", true}, {"%d", false},      // no date directive: the parse ends at once
        {"%Q%Y", false},                          // an unknown first directive leaves no item
        {"%Y%Q", true},                           // the items before the unknown directive count
        {"%p", false},                            // "%p" without "m"
        {"%", false},         {"at noon", true},  // literal characters are items
        {"%5.2f", false},                         // a printf format is no date format
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format != nullptr ? r.format : "(null)");
        EXPECT_EQ(validFormat(r.format, VTDate, nullptr), r.fits);
    }
}

}  // namespace
