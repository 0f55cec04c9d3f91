// Splitting a text at the matches of a pattern and at a plain separator.
#include <gtest/gtest.h>

#include <string>

#include "arrays/sarrayvalues.h"
#include "arrays/stringsplit.h"
#include "base/vunregex.h"

namespace {

std::string joined(const StringArray& list) {
    std::string all;
    for (int i = 0; i < list.size; ++i) {
        if (i > 0) all += "|";
        all += std::string(list.data[i].cs(), static_cast<size_t>(list.data[i].length()));
    }
    return std::to_string(list.size) + ":" + all;
}

TEST(StringSplit, AtPatternMatches) {
    struct Row {
        const char* text;
        const char* pattern;
        bool keepEmpty;
        int group;
        std::string expected;
    } rows[] = {
        {"a,,b", ",", false, 0, "3:a||b"},
        {",a,", ",", false, 0, "1:a"},
        {",a,", ",", true, 0, "3:|a|"},
        {"", ",", true, 0, "1:"},
        {"", ",", false, 0, "0:"},
        {"abc", "x*", false, 0, "0:"},
        {"a-1b", "(-)1", false, 1, "2:a|1b"},
        {"a1b22c", "[0-9]+", false, 0, "3:a|b|c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
        VunRegex re(VunString(row.pattern), 0);
        StringArray out(0);
        EXPECT_EQ(splitA(VunString(row.text), &out, re, row.keepEmpty, row.group), 0);
        EXPECT_EQ(joined(out), row.expected);
    }
}

TEST(StringSplit, AtPlainSeparator) {
    struct Row {
        const char* text;
        const char* sep;
        bool quotes;
        int pieces;
        std::string expected;
    } rows[] = {
        {"a,b,", ",", false, 2, "2:a|b"},
        {"a,b", ",", false, 2, "2:a|b"},
        {"a,,b", ",", false, 3, "3:a||b"},
        {"abc", "", false, 3, "3:a|b|c"},
        {"\"a,b\",c", ",", true, 2, "2:\"a,b\"|c"},
        {"\"a,b\",c", ",", false, 3, "3:\"a|b\"|c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.sep);
        StringArray out(0);
        EXPECT_EQ(splitA(VunString(row.text), &out, VunString(row.sep), row.quotes), row.pieces);
        EXPECT_EQ(joined(out), row.expected);
    }
}

}  // namespace
