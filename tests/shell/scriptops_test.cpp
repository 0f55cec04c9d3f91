// Tests of the rare operations for script calls, directories, folders,
// preference holders and profiling: what each pops and changes, its
// failures and messages, and the stacks that refuse to grow past their room.
#include "shell/interpreter.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "language/parser.h"
#include "tests/shell/runfixture.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"

using ::testing::HasSubstr;

namespace {

// What the stand-in script runner was asked.
struct ScriptRun {
    std::string path;
    bool changeDir = false;
    // The defaults are the opposite of what the resume test expects for this flag and for
    // allowChangeDir, so an operation that failed to pass either of them on would be noticed.
    bool quietIfMissing = true;
    bool allowChangeDir = false;
    int answer = 0;
    int calls = 0;
};
// fakeRunScript is a plain function and cannot capture the fixture, so it finds the test's record
// here. SetUp points this at the fixture's script member and TearDown clears it; a script
// operation run outside that span would dereference null.
ScriptRun* runs = nullptr;

// Records the arguments and hands back the answer preset by the test: 0 lets the script operation
// succeed, while 1 makes it fail.
int fakeRunScript(Interpreter* I, const char* path, bool changeDir, bool quietIfMissing,
                  bool allowChangeDir) {
    ++runs->calls;
    runs->path = path;
    runs->changeDir = changeDir;
    runs->quietIfMissing = quietIfMissing;
    runs->allowChangeDir = allowChangeDir;
    I->pc = 7777;  // a script run moves the program counter
    return runs->answer;
}

// With a null buffer getcwd allocates the text itself, so it is freed here after copying. On
// failure the result is an empty string, and freeing null does nothing.
std::string processDirectory() {
    char* dir = getcwd(nullptr, 0);
    std::string text = dir != nullptr ? dir : "";
    std::free(dir);
    return text;
}

class ScriptOpsTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        runs = &script;
        I->runScriptFile = fakeRunScript;
        home = processDirectory();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vun_scriptops_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
        ASSERT_EQ(chdir(tempDir.c_str()), 0);
        // If /tmp is a symbolic link, getcwd gives the resolved path. Keeping that form lets the
        // tests compare tempDir directly with processDirectory().
        tempDir = processDirectory();  // as the system reports it
        ASSERT_EQ(chdir(home.c_str()), 0);
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so a test that moved must not leave
        // later tests in a directory that is about to be removed. rmdir only removes an empty
        // directory, which holds as the tests create nothing inside it.
        EXPECT_EQ(chdir(home.c_str()), 0);
        rmdir(tempDir.c_str());
        // The folder test leaves its own folder current, so the root is put back before the base
        // fixture tears down.
        shell->currentFolder = shell->rootFolder;
        runs = nullptr;
        RunFixture::TearDown();
    }

    // The string texts of column `position` (1-based) of "prof_info".
    std::vector<std::string> profileColumn(int position) {
        std::vector<std::string> texts;
        VunObjectValue* variable = shell->objects->atObj("prof_info", false);
        // Each missing or wrongly typed step yields an empty list, so the caller's comparison
        // fails instead of the helper crashing.
        if (variable == nullptr) return texts;
        Value* table = variable->getValue(I);
        if (table == nullptr || table->type() != VTTable) return texts;
        Value* column = static_cast<TableValue*>(table)->AtCol(position);
        if (column == nullptr || column->type() != VTSarray) return texts;
        const StringArray& list = static_cast<SarrayValue*>(column)->storage();
        for (int k = 0; k < list.size; ++k) texts.push_back(list.data[k].cs());
        return texts;
    }

    ScriptRun script;
    std::string home;
    std::string tempDir;
};

// ---- running script files ----

TEST_F(ScriptOpsTest, RunningANonStringFailsNamingItsType) {
    Value* five = new IntValue(5);
    pushValue(five);
    op(OcRunScript);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("can not call '" + std::string(five->Type(0).cs()) + "'"));
    EXPECT_EQ(script.calls, 0);
    EXPECT_EQ(depth(), 0);
    // The stack is empty by now, so a higher count would mean the failed operation had kept a
    // reference to the value it popped.
    EXPECT_EQ(five->refCount(), 1);
}

TEST_F(ScriptOpsTest, AScriptRunResumesAfterTheCallWithItsFlags) {
    struct Row {
        OpCode code;
        bool changeDir;
    } rows[] = {{OcRunScript, false}, {OcRunScriptLocal, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Each row needs a clean start: the earlier row's code would run again, its 7 is still on
        // the stack, and its call would make the count 2.
        shell->code->truncate(0);
        clearStack();
        script = ScriptRun{};
        Value* name = new StringValue("lib/tools.vun");
        pushValue(name);
        op(row.code);
        pushInt(7);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(ints(), (std::vector<long>{7}));
        EXPECT_EQ(script.calls, 1);
        EXPECT_EQ(script.path, "lib/tools.vun");
        EXPECT_EQ(script.changeDir, row.changeDir);
        EXPECT_FALSE(script.quietIfMissing);
        EXPECT_TRUE(script.allowChangeDir);
        EXPECT_EQ(name->refCount(), 1);
    }
}

TEST_F(ScriptOpsTest, AFailedScriptFailsTheCallWithoutAFurtherMessage) {
    script.answer = 1;
    pushString("broken.vun");
    const int at = op(OcRunScript);
    const int after = pushInt(1);
    // Failure is directed to the last push, so run() still returns 1 and the 1 on the stack shows
    // that the failing path was taken.
    setTargets(at, {.cont = after});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ints(), (std::vector<long>{1}));
}

// ---- directories ----

TEST_F(ScriptOpsTest, ChangingDirectoryUpdatesTheShellsCurrentDirectory) {
    pushString(tempDir.c_str());
    op(OcChDir);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(shell->currentDir.cs()), tempDir);
    EXPECT_EQ(processDirectory(), tempDir);
    EXPECT_EQ(depth(), 0);
}

TEST_F(ScriptOpsTest, AMissingDirectoryFailsAndKeepsTheCurrentDirectory) {
    const std::string before = shell->currentDir.cs();
    const std::string missing = tempDir + "/missing";
    pushString(missing.c_str());
    op(OcChDir);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("Unable to change directory to " + missing));
    EXPECT_EQ(std::string(shell->currentDir.cs()), before);
    EXPECT_EQ(processDirectory(), home);
}

TEST_F(ScriptOpsTest, RememberingAndGoingBackRestoresTheDirectory) {
    const std::string before = shell->currentDir.cs();
    op(OcPushDir);
    pushString(tempDir.c_str());
    op(OcChDir);
    const int back = op(OcPopDir);
    // The first run stops just before OcPopDir, so the changed directory and the one remembered
    // entry can be checked; the second run starts at that operation.
    EXPECT_EQ(run(0, back), 1);
    EXPECT_EQ(std::string(shell->currentDir.cs()), tempDir);
    EXPECT_EQ(I->dirStack->count, 1);
    EXPECT_EQ(run(back), 1);
    EXPECT_EQ(std::string(shell->currentDir.cs()), before);
    EXPECT_EQ(processDirectory(), before);
    EXPECT_EQ(I->dirStack->count, 0);
}

TEST_F(ScriptOpsTest, GoingBackToAMissingDirectoryFailsAndDropsTheEntry) {
    auto* gone = new StringValue((tempDir + "/gone").c_str());
    // The entry is pushed by hand, with a reference taken for it, because it must name a directory
    // that was never created.
    gone->addRef();
    I->dirStack->push(gone);
    op(OcPopDir);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("Unable to change directory to " + tempDir + "/gone"));
    EXPECT_EQ(I->dirStack->count, 0);
}

// ---- operations on compiled code out of order ----

TEST_F(ScriptOpsTest, InconsistentOperandsAreAssertionFailures) {
    struct Row {
        const char* name;
        // Building is deferred so that each row's operations are added only after the loop has
        // truncated the code.
        std::function<void()> build;
        int opCode;
    };
    const std::vector<Row> rows = {
        {"go back with nothing remembered", [&] { op(OcPopDir); }, OcPopDir},
        {"change to a number",
         [&] {
             pushInt(3);
             op(OcChDir);
         },
         OcChDir},
        {"leave a profiled call never entered", [&] { op(OcProfileEnd); }, OcProfileEnd},
        {"a current folder that is no folder",
         [&] {
             pushInt(3);
             op(OcSetFolder);
         },
         OcSetFolder},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        // Without this, a message left by an earlier row would still be in the text being checked.
        out.clear();
        row.build();
        EXPECT_EQ(run(), 0);
        EXPECT_THAT(out, HasSubstr("assertion failed: opCode=" + std::to_string(row.opCode)));
        EXPECT_EQ(depth(), 0);
    }
}

TEST_F(ScriptOpsTest, FullDirectoryAndProfilingStacksOverflow) {
    struct Row {
        const char* name;
        OpCode code;
        int room;
        std::function<int()> count;
    };
    const std::vector<Row> rows = {
        {"directories", OcPushDir, 50, [&] { return I->dirStack->count; }},
        {"profiled calls", OcProfileStart, 2000, [&] { return I->profileStack->count; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        pushValue(new IntValue(1));
        pushValue(Parser::newArgMarker());
        // This emits one operation more than there is room for: with room 50, k runs from 0 to 50,
        // the first 50 operations fill the stack and the 51st throws, leaving the count at 50.
        for (int k = 0; k <= row.room; ++k) op(row.code);
        EXPECT_THROW(run(), EStackOverflow);
        EXPECT_EQ(row.count(), row.room);
        // The throw leaves the full stack and the pushed values behind; the reset must empty both
        // before the next row.
        I->resetAfterOverflow();
        EXPECT_EQ(row.count(), 0);
        EXPECT_EQ(depth(), 0);
    }
}

// ---- preference holders and folders ----

TEST_F(ScriptOpsTest, APreferenceGetsTheVariableHoldingItAsHolder) {
    auto* preference = new PreferenceValue("low|high", 1, kOrdinaryFlags, nullptr);
    auto* variable = new GlobalVariableValue("level", preference);
    shell->objects->Insert(variable);
    pushValue(variable);
    op(OcPrefHolder);
    // Any other value is left alone.
    pushValue(new TestValue);
    op(OcPrefHolder);
    EXPECT_EQ(run(), 1);
    // The choices "low|high" do not contain "level", so the name can only come from the holder
    // that the operation set.
    EXPECT_THAT(std::string(preference->asString(nullptr, nullptr).cs()), HasSubstr("level"));
    EXPECT_EQ(depth(), 0);
}

TEST_F(ScriptOpsTest, AFolderBecomesTheCurrentFolder) {
    auto* folder = new FolderValue("work", shell->rootFolder, true);
    pushValue(folder);
    op(OcSetFolder);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(shell->currentFolder, folder);
    EXPECT_EQ(depth(), 0);
}

// ---- profiling ----

TEST_F(ScriptOpsTest, AProfiledCallRecordsItsTimeWithTheCallersName) {
    shell->setProfiling(true);
    I->init_profile_info();
    auto* f = new BuildFunctionValue(
        "work", [](int, Value**, Interpreter* in) -> Value* { return in->noValue; });
    shell->objects->Insert(f);
    f->addRef();
    // OcProfileStart comes after the function and the argument marker are pushed but before
    // OcCall, while the function to be named is still on the stack.
    auto profiledCall = [&] {
        pushValue(f);
        pushValue(Parser::newArgMarker());
        op(OcProfileStart);
        op(OcCall);
        op(OcProfileEnd);
    };
    profiledCall();
    EXPECT_EQ(run(), 1);
    // Inside a running script function the caller is named.
    auto* caller = new UserFunctionValue(0, "outer");
    caller->addRef();
    I->callStack->push(caller);
    // The same compiled code runs again, now with "outer" on the call stack, so the table gains a
    // second row. The first run had no caller and left an empty text in column 3.
    EXPECT_EQ(run(), 1);
    I->callStack->pop();
    EXPECT_EQ(profileColumn(1), (std::vector<std::string>{"work", "work"}));
    EXPECT_EQ(profileColumn(3), (std::vector<std::string>{"", "outer"}));
    EXPECT_EQ(I->profileStack->count, 0);
    caller->release();
    f->release();
    clearStack();
}

TEST_F(ScriptOpsTest, NoOperationsSucceedAndChangeNothing) {
    // This value is there to be disturbed: it must still be the only one on the stack after both
    // operations.
    pushInt(1);
    op(OcNop147);
    op(OcNop148);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{1}));
    EXPECT_EQ(out, "");
}

}  // namespace
