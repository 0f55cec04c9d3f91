// The search loop under Match and Find: spans and group records of each
// match, the global walk, a search from a position inside a text, and the
// refused field number.
#include "builtins/patternbuiltins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/vunregex.h"

namespace {

std::vector<int> listOf(const Array<int>& a) { return std::vector<int>(a.data, a.data + a.size); }

struct Found {
    bool ok = false;
    std::vector<int> spans;
    std::vector<int> subs;
};

Found search(const char* text, int skip, const char* pattern, bool global, int field) {
    const std::string whole(text);
    VunRegex expression(VunString(pattern), 0);
    Array<int> spans(0);
    Array<int> subs(0);
    Found f;
    f.ok = new_n_match(whole.data() + skip, int(whole.size()) - skip, expression, spans, subs,
                       global, field);
    f.spans = listOf(spans);
    f.subs = listOf(subs);
    return f;
}

TEST(NewNMatch, SpansAndGroups) {
    struct Row {
        const char* text;
        int skip;
        const char* pattern;
        bool global;
        int field;
        std::vector<int> spans;
        std::vector<int> subs;
    };
    const Row rows[] = {
        {"abcabc", 0, "b", false, 0, {2, 2}, {}},
        {"abcabc", 0, "b", true, 0, {2, 2, 5, 5}, {}},
        // Positions count from the start of the searched piece.
        {"abcabc", 3, "b", true, 0, {2, 2}, {}},
        {"abcabc", 6, "b", true, 0, {}, {}},
        {"abcabc", 0, "(b)(c)", true, 2, {3, 3, 6, 6}, {2, 1, 3, 1, 5, 1, 6, 1}},
        // A group that takes no part is recorded as (1, 0).
        {"xb", 0, "(a)|(b)", false, 0, {2, 2}, {1, 0, 2, 1}},
        // An empty match ends the global walk.
        {"abc", 0, "^", true, 0, {1, 0}, {}},
        {"aaa", 0, "a", true, 0, {1, 1, 2, 2, 3, 3}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " / " + r.pattern);
        const Found f = search(r.text, r.skip, r.pattern, r.global, r.field);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.spans, r.spans);
        EXPECT_EQ(f.subs, r.subs);
    }
}

TEST(NewNMatch, FieldBeyondTheGroupsIsRefused) {
    HooksGuard guard;
    vunHooks().errorWriter = [](const void*, const char*, va_list) { return 0; };
    const Found f = search("abcabc", 0, "(b)(c)", false, 3);
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.spans.empty());
}

TEST(NewNMatch, PatternTextFormCompilesWithoutFlags) {
    const std::string text("aXa");
    Array<int> spans(0);
    Array<int> subs(0);
    EXPECT_TRUE(new_n_match(text.data(), 3, "x", 1, spans, subs, true, 0));
    EXPECT_EQ(spans.size, 0);
    HooksGuard guard;
    vunHooks().errorWriter = [](const void*, const char*, va_list) { return 0; };
    EXPECT_FALSE(new_n_match(text.data(), 3, "[x", 2, spans, subs, true, 0));
}

}  // namespace
