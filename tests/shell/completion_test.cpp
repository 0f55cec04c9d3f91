// Completion hints: what Tab inserts, lists or explains for the text before
// the cursor, and the resolution of looked-up names.
#include "shell/completion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "arrays/collectionvalues.h"
#include "base/collect.h"
#include "shell/lineeditor.h"
#include "tests/shell/promptfixture.h"
#include "values/functionvalues.h"
#include "values/valuemakers.h"
#include "values/wordvalues.h"

namespace {

class CompletionTest : public PromptFixture {
protected:
    void SetUp() override {
        PromptFixture::SetUp();
        last_func.clear();
    }

    // showHint at the end of `text`; `back` receives the step-back count.
    static std::string hint(const char* text, int& back) {
        VunString line(text);
        return showHint(&line, line.length(), back).cs();
    }
    static std::string hint(const char* text) {
        int back = -1;
        return hint(text, back);
    }

    // A built-in function `name` with the help text `help`, in the table.
    BuildFunctionValue* addBuiltin(const char* name, const char* help) {
        auto* function = new BuildFunctionValue(VunString(name), nullptr);
        function->helpText = help;
        shell->objects->Insert(function);
        return function;
    }
};

TEST_F(CompletionTest, ANameIsCompletedToTheCommonPrefixThenListed) {
    shell->objects->addVariable("zzsum", I, makeIntValue(1));
    shell->objects->addVariable("zzsumsq", I, makeIntValue(1));
    shell->objects->addVariable("zzother", I, makeIntValue(1));
    EXPECT_EQ(hint("zzs"), "um");
    EXPECT_EQ(out, "");
    EXPECT_EQ(hint("x = zzsu"), "m");
    EXPECT_EQ(hint("zzsum"), "");
    EXPECT_EQ(out, "\nzzsum zzsumsq \n");
    out.clear();
    EXPECT_EQ(hint("zzsumsq"), "$");  // a complete name that is no function
    EXPECT_EQ(hint("qqq"), "$");
    EXPECT_EQ(out, "");
}

TEST_F(CompletionTest, AFunctionGetsAnArgumentListWithTheCursorInside) {
    BuildFunctionValue* function = addBuiltin("zzfunc", "zzfunc(i_n)\n");
    int back = 0;
    EXPECT_EQ(hint("zzfu", back), "nc( )");
    EXPECT_EQ(back, 2);
    ASSERT_EQ(last_func.count(), 1);
    EXPECT_EQ(last_func.last(), function);
    EXPECT_EQ(hint("zzfunc", back), "( )");
    EXPECT_EQ(back, 2);
    EXPECT_EQ(last_func.count(), 2);
}

TEST_F(CompletionTest, ABuiltinsHintFollowsItsNameAndAParenthesisOrABlank) {
    BuildFunctionValue* function = addBuiltin("zzfunc", "zzfunc(i_n)\n");
    const std::string expected = std::string("\n") + function->HintString().cs() + "\n";
    for (const char* text : {"zzfunc(", "x = zzfunc(ab", "zzfunc "}) {
        SCOPED_TRACE(text);
        out.clear();
        EXPECT_EQ(hint(text), "");
        EXPECT_EQ(out, expected);
    }
    out.clear();
    EXPECT_EQ(hint("nothing("), "$");
    EXPECT_EQ(out, "");
}

TEST_F(CompletionTest, AnEmptyWordShowsTheHintOfTheInnermostOpenCall) {
    BuildFunctionValue* function = addBuiltin("zzfunc", "zzfunc(i_n)\n");
    EXPECT_EQ(hint("1 +"), "");  // nothing open: nothing printed
    EXPECT_EQ(out, "");
    last_func.push(function);
    EXPECT_EQ(hint("zzfunc(1, 2,"), "");
    EXPECT_EQ(out, std::string("\n") + function->HintString().cs() + "\n");
}

TEST_F(CompletionTest, MemberNamesAfterADot) {
    // Members ab and abc: "x.a" gets the whole common prefix "b" even though
    // ab is a complete name.
    auto* members = static_cast<CollectionValue*>(makeCollectionValue());
    members->Insert(makeIntValue(1), "ab", -1, false);
    members->Insert(makeIntValue(2), "abc", -1, false);
    members->Insert(makeIntValue(3), "beta", -1, false);
    shell->objects->addVariable("x", I, members);
    const struct {
        const char* text;
        const char* result;
        const char* printed;
    } rows[] = {
        {"x.a", "b", ""}, {"x.ab", "", "\nab abc \n"}, {"x.b", "eta", ""},    {"x.beta", "$", ""},
        {"x.q", "$", ""}, {"nothing.a", "$", ""},      {"y = x.be", "ta", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        out.clear();
        EXPECT_EQ(hint(row.text), row.result);
        EXPECT_EQ(out, row.printed);
    }
}

TEST_F(CompletionTest, FileNamesAfterADoubleQuote) {
    const std::filesystem::path start = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "completion_test";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::ofstream(dir / "zz1.txt") << "x";
    shell->objects->addVariable("f", I, nullptr);

    EXPECT_EQ(hint("f \"zz"), "1.txt\"");
    EXPECT_EQ(hint("f \"zz1.txt"), "$");   // nothing left to add
    EXPECT_EQ(hint("g \"zz"), "1.txt\"");  // any string holds a path
    EXPECT_EQ(hint("f \"qq"), "$");
    EXPECT_EQ(out, "");
    std::ofstream(dir / "zz2.txt") << "x";
    EXPECT_EQ(hint("f \"zz"), "");  // several: listed, nothing inserted
    EXPECT_EQ(out, "\nzz1.txt zz2.txt \n");

    std::filesystem::current_path(start);
    std::filesystem::remove_all(dir);
}

// Inside any string the text since the opening quote is a path: its folder
// part chooses the folder listed, a folder gets "/" and the list is sorted.
// Before, only a word right after the quote was completed, and only when an
// object was named before the quote.
TEST_F(CompletionTest, FileNamesAnywhereInAString) {
    const std::filesystem::path start = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "completion_paths";
    std::filesystem::create_directories(dir / "man" / "sub");
    std::filesystem::current_path(dir);
    for (const char* name : {"man/example.csv", "man/zeta.txt", "man/beta.txt", "man/alpha.txt"})
        std::ofstream(dir / name) << "x";
    const std::string absolute = (dir / "man" / "ex").string();
    const struct {
        std::string text;
        const char* result;
        const char* printed;
    } rows[] = {
        {"read table csv \"man/ex", "ample.csv\"", ""},
        {"t = read table csv \"man/ex", "ample.csv\"", ""},
        {"x = \"" + absolute, "ample.csv\"", ""},
        {"read table csv \"ma", "n/", ""},
        {"read table csv \"man", "/", ""},
        {"read table csv \"man/s", "ub/", ""},
        {"read table csv \"man/example.csv", "$", ""},
        {"read table csv \"man/", "", "\nalpha.txt beta.txt example.csv sub zeta.txt \n"},
        {"read table csv \"man/q", "$", ""},
        {"read table csv \"nofolder/ex", "$", ""},
        {"x = \"a\\\"b\" + \"man/ex", "ample.csv\"", ""},  // an escaped quote
        {"x = \"man/ex\" + qqq", "$", ""},                 // the string is closed
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        out.clear();
        EXPECT_EQ(hint(row.text.c_str()), row.result);
        EXPECT_EQ(out, row.printed);
    }
    std::filesystem::current_path(start);
    std::filesystem::remove_all(dir);
}

TEST_F(CompletionTest, CommonPartOfNames) {
    VunObjectValue* a = shell->objects->addVariable("alpha", I, nullptr);
    VunObjectValue* b = shell->objects->addVariable("alps", I, nullptr);
    VunObjectValue* c = shell->objects->addVariable("beta", I, nullptr);
    TCollection objects(10, 5);
    EXPECT_EQ(std::string(commonPart(&objects).cs()), "");
    objects.Insert(a);
    EXPECT_EQ(std::string(commonPart(&objects).cs()), "alpha");
    objects.Insert(b);
    EXPECT_EQ(std::string(commonPart(&objects).cs()), "alp");
    objects.Insert(c);
    EXPECT_EQ(std::string(commonPart(&objects).cs()), "");
    objects.count = 0;  // the collection holds no references
}

TEST_F(CompletionTest, GetObjResolvesVariablesAndPlurals) {
    EXPECT_EQ(getObj(nullptr), nullptr);
    BuildFunctionValue* function = addBuiltin("zzfunc", "");
    EXPECT_EQ(getObj(function), function);
    Value* number = makeIntValue(5);
    VunObjectValue* variable = shell->objects->addVariable("v", I, number);
    EXPECT_EQ(getObj(variable), number);
    PluralValue plural(VunString("Zzfunc"), function);
    plural.addRef();  // lives on the stack
    EXPECT_EQ(getObj(&plural), function);
}

TEST_F(CompletionTest, TheCurrentTableIsSearchedItselfOnly) {
    shell->objects->addVariable("zzv", I, makeIntValue(1));
    EXPECT_NE(atCurrentObj("zzv"), nullptr);
    EXPECT_EQ(atCurrentObj("zzw"), nullptr);
    EXPECT_EQ(atCurrentObj(""), nullptr);
}

}  // namespace
