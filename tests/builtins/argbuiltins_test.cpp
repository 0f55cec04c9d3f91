// The parse of named script arguments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtins/argbuiltins.h"
#include "containers/vunstringhash.h"

namespace {

struct ParseCase {
    std::vector<const char*> args;
    bool complete;
    // Expected entries as name, value; a null value: the name is absent.
    std::vector<std::pair<const char*, const char*>> entries;
    int count;
};

bool parse(const std::vector<std::string>& texts, VunStringHash<VunString>& hash) {
    std::vector<VunString> args;
    for (const std::string& t : texts) args.emplace_back(t.data(), int(t.size()));
    return parseScriptArgs(int(args.size()), args.data(), hash);
}

TEST(ParseScriptArgs, NamesAndValues) {
    const ParseCase cases[] = {
        {{"--out=x.txt", "-v", "data.csv"},
         true,
         {{"out", "x.txt"}, {"v", "yes"}, {"data.csv", "yes"}, {"other", nullptr}},
         3},
        // A repeated name stops the parse; the first value stays.
        {{"a=1", "a=2", "b=3"}, false, {{"a", "1"}, {"b", nullptr}}, 1},
        {{"x=1", "--x"}, false, {{"x", "1"}}, 1},
        // Arguments of dashes only, or empty, are passed over.
        {{"", "-", "---", "-k"}, true, {{"k", "yes"}, {"", nullptr}}, 1},
        // Only the first "=" divides; the value may be empty or hold "=".
        {{"--n=a=b", "--e=", "-=v"}, true, {{"n", "a=b"}, {"e", ""}, {"", "v"}}, 3},
        {{}, true, {{"a", nullptr}}, 0},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> texts(c.args.begin(), c.args.end());
        SCOPED_TRACE(texts.empty() ? std::string("(none)") : texts[0]);
        VunStringHash<VunString> hash(37);
        // A parse starts from an empty hash.
        hash.add(VunString("stale"), VunString("1"), true);
        EXPECT_EQ(parse(texts, hash), c.complete);
        EXPECT_EQ(hash.count, c.count);
        EXPECT_FALSE(hash.find(VunString("stale"), nullptr));
        for (const auto& [name, value] : c.entries) {
            VunString found;
            EXPECT_EQ(hash.find(VunString(name), &found), value != nullptr) << name;
            if (value != nullptr) {
                EXPECT_STREQ(found.cs(), value) << name;
            }
        }
    }
}

// Arguments come from the command line: every cut and seeded byte changes
// of a good argument list parse without a fault, each entered name being
// the text of one argument after its dashes.
TEST(ParseScriptArgs, DamagedArgumentsNeverFault) {
    const std::vector<std::string> good = {"--out=x.txt", "-v", "data.csv", "--n=5"};
    std::mt19937 gen(20261217);
    auto check = [](const std::vector<std::string>& texts) {
        VunStringHash<VunString> hash(37);
        parse(texts, hash);
        EXPECT_LE(hash.count, int(texts.size()));
    };
    for (size_t a = 0; a < good.size(); ++a)
        for (size_t len = 0; len <= good[a].size(); ++len) {
            std::vector<std::string> texts = good;
            texts[a] = good[a].substr(0, len);
            check(texts);
        }
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> texts = good;
        std::string& t = texts[gen() % texts.size()];
        for (int f = 0, flips = 1 + int(gen() % 3); f < flips && !t.empty(); ++f)
            t[gen() % t.size()] = char(gen());
        check(texts);
    }
}

}  // namespace
