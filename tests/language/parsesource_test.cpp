// Script files for the compiler: finding them, telling module kinds apart,
// compiling a called script in place (cycles and depth refused), compiled
// code through the loader hook, the run-time call form, anonymous function
// literals and the prototype check.
#include "language/parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "shell/vuncodefile.h"
#include "tests/language/sourcetest.h"

namespace {

using parsertest::op;
using parsertest::opAny;
using parsertest::push;
using parsertest::SourceFixture;

class SourceTest : public SourceFixture {};

// Reads from the descriptor's current position, which is what lets a caller check for rewinding. A
// read error ends the loop just like the end of the file, and the descriptor stays open.
std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

// ---- finding files ----

TEST_F(SourceTest, OpenFileTriesTheFolderTheNameTheCommandLineScriptThenTheSearchPath) {
    writeFile("base/a.vun", "base");
    const std::string absolute = writeFile("abs/b.vun", "plain");
    writeFile("main/c.vun", "beside the main script");
    writeFile("main/main.vun", "");
    // The first searched folder has no d.vun, so finding that file takes a step on to the second
    // one.
    writeFile("s1/x", "");
    writeFile("s2/d.vun", "searched");
    // The same name exists in the base folder and in a searched one with different texts, so the
    // text read tells which place was tried first.
    writeFile("base/e.vun", "the folder wins");
    writeFile("s2/e.vun", "searched");
    // Only the folder of this path matters for the lookup of c.vun; the main script itself is
    // empty.
    shell->scriptFile = VunString((dir + "/main/main.vun").c_str());
    StringArray searchPath(0);
    searchPath.insertAt(0, VunString((dir + "/s1").c_str()));
    searchPath.insertAt(1, VunString((dir + "/s2").c_str()));
    const VunString base((dir + "/base").c_str());
    // A name that already leads to the file, like the absolute one, is reported with the folder
    // "." and not with the folder part of its path.
    struct Case {
        std::string name;
        std::string foundDir;  // "" when nothing is found
        std::string text;
    } cases[] = {
        {"a.vun", dir + "/base", "base"},
        {absolute, ".", "plain"},
        {"c.vun", dir + "/main", "beside the main script"},
        {"d.vun", dir + "/s2", "searched"},
        {"e.vun", dir + "/base", "the folder wins"},
        {"missing.vun", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker shows that the result folder is left untouched when nothing is found.
        VunString foundDir("unset");
        const int fd =
            open_file(c.name.c_str(), base, VunString(), &searchPath, foundDir, shell.get());
        if (c.foundDir.empty()) {
            EXPECT_EQ(fd, -1);
            EXPECT_STREQ(foundDir.cs(), "unset");
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_STREQ(foundDir.cs(), c.foundDir.c_str());
        EXPECT_EQ(readAll(fd), c.text);
        // The descriptor belongs to the caller once open_file has returned it.
        close(fd);
    }
}

TEST_F(SourceTest, ReadFileGivesTheWholeTextOrNull) {
    writeFile("r.vun", "line 1\nline 2\n");
    VunString foundDir;
    char* text =
        read_file("r.vun", VunString(dir.c_str()), VunString(), nullptr, foundDir, shell.get());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "line 1\nline 2\n");
    // The text comes as a zero-terminated block that the caller owns and releases with free, not
    // delete.
    std::free(text);
    EXPECT_EQ(
        read_file("none.vun", VunString(dir.c_str()), VunString(), nullptr, foundDir, shell.get()),
        nullptr);
}

// The mark is "VUC10" and the byte after it is the version, so "VUC107 rest" gives '7'. "VUC10"
// alone is refused because no version byte follows, and "VUC2077" because it differs at the fourth
// byte. A refused file leaves the version at 0.
TEST_F(SourceTest, CompiledCodeIsKnownByItsFirstFiveBytes) {
    struct Case {
        const char* bytes;
        bool code;
        char version;
    } cases[] = {
        {"VUC107 rest", true, '7'}, {"VUC10x", true, 'x'}, {"VUC2077", false, 0},
        {"VUC10", false, 0},        {"x = 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = writeFile("code.vuc", c.bytes);
        char version = 0;
        EXPECT_EQ(isVunCodeFile(path.c_str(), version), c.code);
        EXPECT_EQ(version, c.version);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Reset so that the descriptor form has to deliver the version itself and cannot pass on
        // the value left by the path form.
        version = 0;
        EXPECT_EQ(isVunCodeFile(fd, version), c.code);
        EXPECT_EQ(readAll(fd), c.bytes);  // the descriptor is rewound
        close(fd);
    }
    char version = 0;
    EXPECT_FALSE(isVunCodeFile((dir + "/absent").c_str(), version));
}

// ---- module kinds ----

TEST_F(SourceTest, ModuleKindsFollowTheExtensionTheLibraryFileTheLoaderAndTheMagic) {
    writeFile("lib1.so", "");
    writeFile("code.vuc", "VUC107");
    writeFile("script.vun", "x = 1");
    // Static because the hook lambda captures nothing; just its address is used, as a recognisable
    // handle.
    static int loaderHandle = 0;
    vunHooks().tryOpenModule = [](const char* name) -> void* {
        // Matches anywhere in the name, so the rows built from dir depend on the test folder's
        // path not containing this word.
        return std::string(name).find("loadable") != std::string::npos ? &loaderHandle : nullptr;
    };
    // As the rows show, 3 stands for a library, 2 for compiled code and 1 for a script, which is
    // also the answer for a file that does not exist. The name lib1 has no extension and is found
    // by adding ".so", so the path that comes back differs from the name asked for.
    struct Case {
        std::string name;
        int kind;
        std::string path;
        bool handle;
    } cases[] = {
        {dir + "/absent.so", 3, dir + "/absent.so", false},  // "so" whether or not it exists
        {dir + "/lib1", 3, dir + "/lib1.so", false},
        {"loadable", 3, "loadable", true},
        {dir + "/code.vuc", 2, dir + "/code.vuc", false},
        {dir + "/script.vun", 1, dir + "/script.vun", false},
        {dir + "/absent.vun", 1, dir + "/absent.vun", false},
        {dir + "/noext", 1, dir + "/noext", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VunString path;
        // Starts as a non-null value, so the rows without a handle prove that the function itself
        // sets the pointer to null.
        void* module = reinterpret_cast<void*>(1);
        EXPECT_EQ(get_module_type(VunString(c.name.c_str()), path, module, shell.get()), c.kind);
        EXPECT_STREQ(path.cs(), c.path.c_str());
        EXPECT_EQ(module, c.handle ? &loaderHandle : nullptr);
    }
}

// ---- call ----

TEST_F(SourceTest, CallCompilesTheScriptInPlace) {
    writeFile("one.vun", "x = 1");
    ASSERT_TRUE(compileHere("call \"one.vun\"; y = 2")) << messages;
    EXPECT_EQ(messages, "");
    // The called script's three instructions stand where the call was written, ahead of the
    // caller's own, and the call leaves no instruction of its own.
    expectCode({push("x"), push("1"), opAny(OcAssign), push("y"), push("2"), opAny(OcAssign)});
    // The called script's instructions name its own source.
    EXPECT_STREQ(shell->code->at(start)->source->name.cs(), (dir + "/one.vun").c_str());
}

TEST_F(SourceTest, CallRefusalsAndFailures) {
    writeFile("bad.vun", "break");
    writeFile("self.vun", "call \"self.vun\"");
    writeFile("a.vun", "call \"b.vun\"");
    writeFile("b.vun", "call \"a.vun\"");
    const std::string a = dir + "/a.vun";
    const std::string b = dir + "/b.vun";
    const std::string self = dir + "/self.vun";
    // Messages run from the innermost script outwards. For "a.vun" the text calls a, a calls b and
    // b calls a again: the refusal is reported in b, then b, a and finally stdin each add a syntax
    // error for the file they called.
    expectRefused({
        {"call \"nope.vun\"", error("file 'nope.vun' not found", "stdin")},
        {"call \"\"", error("script name expected", "stdin")},
        // A file name typed without quotes: the bare name was taken alone.
        {"call one.vun", error("file name expected in double quotes: \"one.vun\"", "stdin")},
        {"call ./one.vun", error("file name expected in double quotes: \"./one.vun\"", "stdin")},
        {"call \"bad.vun\"", error("can not 'break' outside a loop or switch", dir + "/bad.vun") +
                                 error("syntax error in file 'bad.vun'", "stdin")},
        {"call \"self.vun\"", error("recursive script calls", self) +
                                  error("syntax error in file 'self.vun'", self) +
                                  error("syntax error in file 'self.vun'", "stdin")},
        // A cycle through another script is caught as well.
        {"call \"a.vun\"", error("recursive script calls", b) +
                               error("syntax error in file 'a.vun'", b) +
                               error("syntax error in file 'b.vun'", a) +
                               error("syntax error in file 'a.vun'", "stdin")},
    });
}

TEST_F(SourceTest, AChainOfCallsDeeperThanTheLimitIsRefused) {
    // The files run from s0 to s followed by kMaxScriptNesting, each calling the next except the
    // last. Were the limit 5, the text would be level 1, s0 level 2 and s3 level 5, so the call
    // inside s3 would be the one refused.
    const int depth = Parser::kMaxScriptNesting + 1;
    for (int i = 0; i < depth; ++i) {
        writeFile("s" + std::to_string(i) + ".vun",
                  i + 1 < depth ? "call \"s" + std::to_string(i + 1) + ".vun\"" : "x = 1");
    }
    EXPECT_FALSE(compileHere("call \"s0.vun\""));
    EXPECT_EQ(status, EvalReported);
    // The compile of the text itself counts: the last script that may still
    // call another is number kMaxScriptNesting - 2.
    const std::string deepest = dir + "/s" + std::to_string(Parser::kMaxScriptNesting - 2) + ".vun";
    // Finding the text at position 0 makes this a "starts with" check; the syntax errors of the
    // outer scripts follow after it.
    EXPECT_EQ(messages.rfind(error("script calls nested too deeply", deepest), 0), 0u) << messages;

    // One level less compiles.
    writeFile("s" + std::to_string(Parser::kMaxScriptNesting - 2) + ".vun", "x = 1");
    // The rewritten script no longer calls another, so the chain now ends exactly at the limit.
    // Clearing keeps the earlier refusal out of what a failure here would print.
    messages.clear();
    EXPECT_TRUE(compileHere("call \"s0.vun\"")) << messages;
}

TEST_F(SourceTest, AScriptFoundAlongTheSearchPathIsCompiled) {
    writeFile("lib/found.vun", "x = 3");
    shell->searchPath = std::make_unique<StringArray>(0);
    shell->searchPath->insertAt(0, VunString((dir + "/lib").c_str()));
    ASSERT_TRUE(compileHere("call \"found.vun\"")) << messages;
    expectCode({push("x"), push("3"), opAny(OcAssign)});
    // The recorded source name is built from the folder where the file was found, not from the
    // name as written in the call.
    EXPECT_STREQ(shell->code->at(start)->source->name.cs(), (dir + "/lib/found.vun").c_str());
}

TEST_F(SourceTest, CallLocalResolvesTheScriptsOwnCallsInItsFolder) {
    // The inner name is written without a folder and the file exists only in sub, so whether the
    // call compiles depends on which folder the lookup starts from.
    writeFile("sub/outer.vun", "call \"inner.vun\"");
    writeFile("sub/inner.vun", "x = 4");
    const std::string sub = dir + "/sub";
    // Without "local" the inner script is looked for beside the caller.
    EXPECT_FALSE(compileHere("call \"sub/outer.vun\""));
    messages.clear();

    ASSERT_TRUE(compileHere("call local \"sub/outer.vun\"")) << messages;
    expectCode({push("x"), push("4"), opAny(OcAssign)});

    // With the change-directory flag the code is bracketed by two changes.
    ASSERT_TRUE(compileHere("call local \"sub/outer.vun\"", true)) << messages;
    // The first change enters the script's folder before its code runs, and the second returns to
    // the caller's folder, so instructions compiled after the call run where the caller was.
    expectCode({push("\"" + sub + "\""), op(OcChDir), push("x"), push("4"), opAny(OcAssign),
                push("\"" + dir + "\""), op(OcChDir)});
}

TEST_F(SourceTest, CompiledCodeGoesToTheLoader) {
    writeFile("code.vuc", "VUC107....");
    // These are static because the hook captures nothing. Through them the hook reports what it
    // was given, and answer sets what it returns.
    static char seenVersion = 0;
    static void* seenFolder = nullptr;
    static bool answer = true;
    vunHooks().readCompiledCodeFd = [](int, char version, void* folder, void*, bool) {
        seenVersion = version;
        seenFolder = folder;
        return answer;
    };
    ASSERT_TRUE(compileHere("call \"code.vuc\"")) << messages;
    EXPECT_EQ(seenVersion, '7');
    EXPECT_EQ(seenFolder, shell->currentFolder);

    answer = false;
    EXPECT_FALSE(compileHere("call \"code.vuc\""));
    // The loader returned false without printing, so the caller's syntax error is the only
    // message.
    EXPECT_EQ(messages, error("syntax error in file 'code.vuc'", "stdin"));

    // Without a loader compiled code is refused.
    vunHooks().readCompiledCodeFd = nullptr;
    // The next comparison is with the whole text, and the same message is expected a second time.
    messages.clear();
    EXPECT_FALSE(compileHere("call \"code.vuc\""));
    EXPECT_EQ(messages, error("syntax error in file 'code.vuc'", "stdin"));
}

TEST_F(SourceTest, CallOfANameKnownAtRunTime) {
    defineVariable("s");
    struct Case {
        const char* text;
        OpCode run;
    } cases[] = {
        {"call $s", OcRunScript},
        {"call local $s", OcRunScriptLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(compileHere(c.text)) << messages;
        const std::vector<VunInstr*> code = emitted();
        // Guards the index of the last but one instruction. Only the tail is fixed: the name is
        // turned into text and then run, whatever instructions evaluate the expression before
        // that.
        ASSERT_GE(code.size(), 2u);
        EXPECT_EQ(code[code.size() - 2]->opCode, OcToText);
        EXPECT_EQ(code.back()->opCode, c.run);
    }
    messages.clear();
    EXPECT_FALSE(compileHere("call $"));
    EXPECT_EQ(status, EvalReported);
    // Searched for rather than compared, which leaves room for other messages about the missing
    // expression.
    EXPECT_NE(messages.find(error("error in call $<expression>", "stdin")), std::string::npos)
        << messages;
}

// ---- anonymous function literals ----

TEST_F(SourceTest, AnAnonymousFunctionKeepsItsShownValueAsTheResult) {
    ASSERT_TRUE(compile("f = function(x) x*x")) << messages;
    const std::vector<VunInstr*> code = emitted();
    // push f; jump over the body; the parameter; x*x; 119 (was the show); 56.
    ASSERT_GE(code.size(), 6u);
    EXPECT_EQ(code[1]->opCode, OcJump);
    // Jump targets are absolute addresses in the shell's code, while code[] counts from the start
    // of this compile; at() turns the second kind into the first.
    const int bodyEnd = code[1]->arg;
    const VunInstr* end = shell->code->at(bodyEnd - 1);
    EXPECT_EQ(end->opCode, OcEnd);
    // The instruction that would show the value is a no-op here, so x*x stays as the function's
    // result.
    EXPECT_EQ(shell->code->at(bodyEnd - 2)->opCode, OcNop);
    // The function is pushed after the body, with its range set.
    const VunInstr* pushF = shell->code->at(bodyEnd);
    ASSERT_NE(pushF->operand, nullptr);
    auto* f = dynamic_cast<UserFunctionValue*>(pushF->operand);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bodyStart, at(2));
    // The range is half open: bodyStart is the parameter's instruction, right behind the jump, and
    // bodyEnd is one past the OcEnd, where the push of the function stands.
    EXPECT_EQ(f->bodyEnd, bodyEnd);
    EXPECT_EQ(f->paramCount(), 1);
    // Leaving from anywhere in the body has to land just behind it, so each of its instructions
    // carries the same exit address.
    for (int i = f->bodyStart; i < bodyEnd; ++i) EXPECT_EQ(shell->code->at(i)->exitAddr, bodyEnd);
}

TEST_F(SourceTest, AnonymousFunctionFailures) {
    // "(" must follow the word.
    Parser& p = prepareAtFirstToken("function x");
    // Called directly on the word "function" to see its own result: 0 means that nothing was
    // compiled, and the reason has already been printed.
    EXPECT_EQ(p.lambdaI(), 0);
    EXPECT_EQ(p.status, EvalReported);
    EXPECT_EQ(messages, error("'(' expected, ex: function(a,b) a+b;", "stdin"));

    messages.clear();
    EXPECT_FALSE(compile("f = function(x)"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_NE(
        messages.find(error("expression expected in lambda form, e.g.: function (x) x*x", "stdin")),
        std::string::npos)
        << messages;
}

// ---- declarations ----

TEST_F(SourceTest, APrototypeAcceptsOnlyTheSameParameters) {
    UserFunctionValue* none = defineFunction("none", {});
    UserFunctionValue* ab = defineFunction("ab", {"a", "b"});
    UserFunctionValue* ab2 = defineFunction("ab2", {"a", "b"});
    UserFunctionValue* ac = defineFunction("ac", {"a", "c"});
    UserFunctionValue* a = defineFunction("a", {"a"});
    UserFunctionValue* typed = defineFunction("typed", {"a"});
    // Makes the type the only difference from the function a; name and number of parameters still
    // agree.
    typed->params[0].type = VTInteger;
    // A missing declaration and one without parameters both accept (a, b). Once the declaration
    // lists parameters, their number, names and types must all agree: (a, b) refuses (a, c) for a
    // name and (a) for the number.
    struct Case {
        UserFunctionValue* declared;
        UserFunctionValue* defined;
        bool fits;
    } cases[] = {
        {nullptr, ab, true}, {none, ab, true}, {ab, ab2, true},
        {ab, ac, false},     {ab, a, false},   {a, typed, false},
    };
    for (const Case& c : cases) {
        // The first row has no declared function, so its name must not be read.
        SCOPED_TRACE(c.declared != nullptr ? c.declared->name.cs() : "null");
        EXPECT_EQ(check_prototype(c.declared, c.defined), c.fits);
    }
}

TEST_F(SourceTest, TemporaryLambdaNamesSkipTheTakenOnes) {
    EXPECT_STREQ(getTmpLambdaName(shell->objects).cs(), "1~func~");
    defineVariable("1~func~");
    defineVariable("2~func~");
    // The number in front counts up from 1 to the first name not in the table: with 1 and 2 taken,
    // 3 is next.
    EXPECT_STREQ(getTmpLambdaName(shell->objects).cs(), "3~func~");
}

}  // namespace
