// Escaping of special characters: both forms, plain off and on, every byte
// of the escape table and NUL bytes inside the text.
#include "base/specialsymbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::string text;
    std::string escaped;
    std::string plain;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"abc", "abc", "abc"},
        {"", "", ""},
        {std::string("a\0b", 3), "a\\0b", "ab"},
        {"\a", "\\a", "\\a"},
        {"\b", "\\b", ""},
        {"\t", "\\t", "\t"},
        {"\n", "\\n", "\n"},
        {"\v", "\\v", ""},
        {"\f", "\\f", ""},
        {"\r", "\\r", "\r"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \"\"hi\"\""},
        {"it's", "it\\'s", "it's"},
        {"a\\b", "a\\\\b", "a\\b"},
        {"\x01\x7f\xe9", "\x01\x7f\xe9", "\x01\x7f\xe9"},
    };
    return table;
}

}  // namespace

TEST(ReplaceSpecialSymbols, AppendsTheEscapedTextToAString) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.escaped);
        for (bool plain : {false, true}) {
            VunString out("<");
            replaceSpecialSymbols(VunString(c.text.data(), static_cast<int>(c.text.size())), out,
                                  plain);
            EXPECT_EQ(std::string(out.cs(), static_cast<size_t>(out.length())),
                      "<" + (plain ? c.plain : c.escaped));
        }
    }
}

TEST(ReplaceSpecialSymbols, WritesTheEscapedTextBetweenQuotesIntoABuffer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.escaped);
        for (bool plain : {false, true}) {
            std::vector<char> buffer(2 * c.text.size() + 3, 'x');
            const int n = replaceSpecialSymbols(c.text.data(), static_cast<int>(c.text.size()),
                                                buffer.data(), plain);
            const std::string expected = "\"" + (plain ? c.plain : c.escaped) + "\"";
            ASSERT_EQ(n, static_cast<int>(expected.size()));
            EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), expected);
            EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
        }
    }
}
