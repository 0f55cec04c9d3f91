// The template matcher: the match flag, the fields handed out in order, the
// position reached, and the failed checks of bad templates and positions.
#include "variant/vunstringmatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failed_check_pattern.h"

namespace {

// The fields of a match as "i:<n>", "r:<x>" or "null", joined by blanks.
std::string fieldsOf(const VunStringMatch& m) {
    std::string out;
    for (const VunVariant& f : m.fields()) {
        if (!out.empty()) out += " ";
        if (f.type() == vvInt)
            out += "i:" + std::to_string(f.atInt());
        else if (f.type() == vvReal)
            out += "r:" + std::string(f.toString(nullptr).cs());
        else
            out += f.isNull() ? "null" : "?";
    }
    return out;
}

}  // namespace

TEST(StringMatch, TemplatesAgainstTexts) {
    const struct {
        const char* tmpl;
        const char* text;
        bool ok;
        int pos;
        const char* fields;
    } rows[] = {
        {"%f %d %f", "0.05656 12 2.45", true, 15, "r:0.05656 i:12 r:2.45"},
        {"%d %d %f", "0.05656 12 2.45", false, 1, "i:0"},  // the blank meets "."
        {"%d", "12abc", true, 2, "i:12"},                  // text may remain
        {"%d ", "12", false, 2, "i:12"},                   // the text ends first
        {"%d", "  -7", true, 4, "i:-7"},
        {"%d", "x", false, 0, "null"},
        {"%d%f", "5", false, 1, "i:5"},
        {"%f", "-", false, 0, "null"},
        {"", "abc", true, 0, ""},
        {"100%%", "100%", true, 4, ""},
        {"100%%", "100x", false, 3, ""},
        {"a\\tb", "a\tb", true, 3, ""},
        {"a\\nb", "a\nb", true, 3, ""},
        {"a\\\\b", "a\\b", true, 3, ""},
        {"a b", "a  b", false, 2, ""},  // a blank matches exactly one blank
        {"%f", "1e3x", true, 3, "r:1000"},
        {"x", "", false, 0, ""},
        {"", "", true, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.tmpl) + " on " + r.text);
        const VunString text(r.text);
        VunStringMatch m(r.tmpl, text);
        int pos = -1;
        m.getPos(pos);
        EXPECT_EQ(bool(m), r.ok);
        EXPECT_EQ(pos, r.pos);
        EXPECT_EQ(fieldsOf(m), r.fields);
    }
}

TEST(StringMatch, FieldsInTemplateOrder) {
    const VunString text("0.05656 12 2.45");
    double x = 0, y = 0;
    int n = 0, p = 0;
    EXPECT_TRUE(VunStringMatch("%f %d %f", text).arg(x).arg(n).arg(y).getPos(p));
    EXPECT_DOUBLE_EQ(x, 0.05656);
    EXPECT_EQ(n, 12);
    EXPECT_DOUBLE_EQ(y, 2.45);
    EXPECT_EQ(p, 15);
    double extra = 7.0;
    EXPECT_FALSE(VunStringMatch("%f %d %f", text).arg(x).arg(n).arg(y).arg(extra));
    EXPECT_EQ(extra, 7.0);
    // A failed match hands out nothing, even the fields it converted.
    int first = 99;
    EXPECT_FALSE(VunStringMatch("%d %d %f", text).arg(first));
    EXPECT_EQ(first, 99);
    // An Int field is cut to 32 bits.
    int big = 0;
    EXPECT_TRUE(VunStringMatch("%d", VunString("4294967298")).arg(big));
    EXPECT_EQ(big, 2);
}

TEST(StringMatch, MatchFromAPosition) {
    const VunString text("ab 42");
    VunStringMatch m("", text);
    int n = 0, p = 0;
    EXPECT_TRUE(m.match("%d", text, 2));
    m.arg(n).getPos(p);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(p, 5);  // counted from the first byte of the text
    EXPECT_FALSE(m.match("a", text, 5));
    EXPECT_TRUE(m.match("", text, 5));
    EXPECT_TRUE(m.match("ab", VunString(), 0) == false);
}

TEST(StringMatch, FailedConversionLeavesANullField) {
    int n = 5;
    VunStringMatch m("%d", VunString("x"));
    EXPECT_FALSE(m);
    EXPECT_FALSE(m.arg(n));
    EXPECT_EQ(n, 5);
}

TEST(StringMatch, MisuseIsAFailedCheck) {
    const VunString text("12 x");
    EXPECT_DEATH(VunStringMatch("%x", text), failedCheck("0", "escapedChar"));
    EXPECT_DEATH(VunStringMatch("\\q", text), failedCheck("0", "escapedChar"));
    EXPECT_DEATH(VunStringMatch("12%", text), failedCheck("0", "escapedChar"));
    VunStringMatch m("", text);
    EXPECT_DEATH(m.match("", text, 5), failedCheck("pos>=0 && pos<=s.length()", "match"));
    EXPECT_DEATH(m.match("", text, -1), failedCheck("pos>=0 && pos<=s.length()", "match"));
    double x = 0;
    EXPECT_DEATH(VunStringMatch("%d", text).arg(x), failedCheck("type()==vvReal", "atReal"));
    int n = 0;
    EXPECT_DEATH(VunStringMatch("%f", text).arg(n), failedCheck("type()==vvInt", "atInt"));
}
