// The shell as the compiler sees it: what a new shell holds, the switches
// it keeps in its option word, the prefix list and its end.
#include "shell/vunsh.h"

#include <gtest/gtest.h>

#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "values/foldervalue.h"
#include "values/vunobjects.h"

namespace {

TEST(VUNShellTest, NewShellIsCurrentWithAnEmptyRootFolderAndCodeList) {
    QuitShell = 1;
    {
        VUNShell shell;
        EXPECT_EQ(Current_Shell, &shell);
        EXPECT_EQ(Current_Interpreter, shell.interpreter);
        EXPECT_EQ(QuitShell, 0);
        ASSERT_NE(shell.rootFolder, nullptr);
        EXPECT_EQ(shell.currentFolder, shell.rootFolder);
        EXPECT_STREQ(shell.rootFolder->name.cs(), "");
        EXPECT_EQ(shell.rootFolder->table, shell.objects);
        EXPECT_EQ(shell.objects->ownerFolder, shell.rootFolder);
        EXPECT_EQ(shell.code->size(), 0);
        EXPECT_EQ(shell.sources->count, 0);
        EXPECT_EQ(shell.interpreter->code, shell.code);
        EXPECT_EQ(shell.interpreter->objects, shell.objects);
        EXPECT_EQ(shell.interpreter->shell, &shell);
        EXPECT_FALSE(shell.currentDir.isEmpty());
        EXPECT_STREQ(shell.scriptFile.cs(), "");
        EXPECT_EQ(shell.openLevel, 0);
        EXPECT_EQ(shell.parseStatus, 0);
        for (int i = 0; i < VUNShell::kClassCount; ++i) ASSERT_EQ(shell.classes[i], nullptr);
    }
    EXPECT_EQ(Current_Shell, nullptr);
    EXPECT_EQ(Current_Interpreter, nullptr);
}

TEST(VUNShellTest, StrictAndProfilingAreBitsOfTheOptionWord) {
    VUNShell shell;
    EXPECT_FALSE(shell.strict());
    EXPECT_FALSE(shell.profiling());
    shell.options = VUNShell::kOptionStrict;
    EXPECT_TRUE(shell.strict());
    shell.setProfiling(true);
    EXPECT_EQ(shell.options, 0xC0u);
    EXPECT_TRUE(shell.profiling());
    shell.setProfiling(false);
    EXPECT_EQ(shell.options, 0x80u);
}

TEST(VUNShellTest, PrefixesRefuseADuplicateName) {
    VUNShell shell;
    const struct {
        const char* name;
        bool added;
    } rows[] = {{"db", true}, {"x", true}, {"db", false}, {"dbx", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shell.addUserPrefix(row.name, nullptr, "text"), row.added);
    }
    EXPECT_EQ(shell.prefixes.count, 3);
}

TEST(VUNShellTest, DestructionFreesCodeSourcesAndStackedValues) {
    auto* shell = new VUNShell;
    shell->code->append(new VunInstr(OcJump, 0));
    shell->sources->Insert(Source::copyOf("a = 1", "stdin"));
    auto* leftOver = new Value(kOrdinaryFlags);
    leftOver->addRef();
    shell->valueStack->push(leftOver);
    delete shell;  // the sanitizer reports anything left behind
    EXPECT_EQ(Current_Shell, nullptr);
}

}  // namespace
