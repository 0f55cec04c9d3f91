// Module, folder and shell statements: read module of the three kinds,
// import groups, cd, mkdir, delete, folder paths and the text of `unix`.
#include "language/parser.h"

#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "tests/language/sourcetest.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/variablevalues.h"

namespace {

using parsertest::op;
using parsertest::opAny;
using parsertest::push;
using parsertest::SourceFixture;

// Compiles one short statement at a time and checks up to three results: the instructions emitted,
// the objects left in folders, and the exact text of a refusal. makeFolder builds the folder tree,
// and folderNamed and inFolder read it back, so a test can tell a name filed in the root from one
// filed deeper. Statements that read compiled or native modules go through vunHooks(); the tests
// replace those hooks with lambdas that record what they receive in the object returned by
// loader(). That record outlives a test, so it must be reset, and the hooks set, before the
// statement is compiled.
class ModuleTest : public SourceFixture {
protected:
    // Without a parent the folder goes directly under the root. It is entered in the parent's
    // table at once, so source compiled afterwards can name it.
    FolderValue* makeFolder(const char* name, FolderValue* parent = nullptr) {
        if (parent == nullptr) parent = shell->rootFolder;
        auto* made = new FolderValue(name, parent, true);
        parent->table->Insert(made);
        return made;
    }
    // Asks the table of this one folder instead of using lookup, so a test can show that a name is
    // filed here and not in the root.
    static VunObjectValue* inFolder(FolderValue* f, const char* name) {
        return f->table->atObj(name, false);
    }
    // The cast gives null both when the name is missing and when it denotes something other than a
    // folder, so one null check covers both cases.
    FolderValue* folderNamed(const char* name) { return dynamic_cast<FolderValue*>(lookup(name)); }
    // Puts quotes around the path without escaping anything, so the path itself must not contain a
    // double quote.
    std::string quoted(const std::string& path) { return "\"" + path + "\""; }
};

// ---- read module: scripts ----

TEST_F(ModuleTest, ReadModuleOfAScriptMakesItsFolderAndCompilesIntoIt) {
    const std::string path = writeFile("geo.vun", "y = 2");
    // With no name clause the module is called after its file, without the extension: geo.vun
    // gives the folder geo.
    ASSERT_TRUE(compile(("read module " + quoted(path)).c_str())) << messages;
    FolderValue* geo = folderNamed("geo");
    ASSERT_NE(geo, nullptr);
    EXPECT_NE(inFolder(geo, "y"), nullptr);
    EXPECT_EQ(lookup("y"), nullptr);
    // The module's code is part of what the reading statement emits; no separate call of it
    // appears.
    expectCode({push("y"), push("2"), opAny(OcAssign)});

    // Read again: the folder is reused.
    ASSERT_TRUE(compile(("read module " + quoted(path)).c_str())) << messages;
    // Comparing pointers matters here: a second folder under the same name would pass a mere null
    // check.
    EXPECT_EQ(folderNamed("geo"), geo);
}

TEST_F(ModuleTest, ReadModuleWithANameAndImports) {
    const std::string path = writeFile("geo.vun", "y = 2; z = 3");
    // The name clause replaces the name taken from the file, and import makes y reachable from the
    // root as well.
    ASSERT_TRUE(compile(("read module " + quoted(path) + " name = shapes import y").c_str()))
        << messages;
    FolderValue* shapes = folderNamed("shapes");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(lookup("geo"), nullptr);
    EXPECT_NE(inFolder(shapes, "y"), nullptr);
    auto* alias = dynamic_cast<AliasValue*>(lookup("y"));
    // The cast is the real check, since a new variable y in the root would also be found by lookup
    // but would not lead to the one in shapes.
    ASSERT_NE(alias, nullptr) << "y is imported into the root folder";
    // z was compiled into shapes too, but it is not in the import list, so the root does not get
    // it.
    EXPECT_EQ(lookup("z"), nullptr);
}

TEST_F(ModuleTest, ReadModuleRefusals) {
    const std::string path = writeFile("geo.vun", "y = 2");
    // Occupies the name geo with something that is not a folder. An existing folder would be
    // reused, as the first test shows, but a variable makes the name busy. The rows with a faulty
    // name clause report that clause instead, so it is read before the name is tested.
    defineVariable("geo");
    expectRefused({
        {"read module \"\"", error("wrong 'read module ..' command", "stdin")},
        {"read module geo.vun name = g",
         error("file name expected in double quotes: \"geo.vun\"", "stdin")},
        {"read module " + quoted(path), error("name 'geo' is busy", "stdin")},
        {"read module " + quoted(path) + " name x", error("'=' expected", "stdin")},
        {"read module " + quoted(path) + " name = \"\"",
         error("wrong or missed module name", "stdin")},
        {"read module " + quoted(dir + "/absent.vun"),
         error("error reading file '" + dir + "/absent.vun'", "stdin")},
    });
}

TEST_F(ModuleTest, ReadModuleOfAScriptThatFailsKeepsItsFolder) {
    const std::string path = writeFile("broken.vun", "y = ");
    EXPECT_FALSE(compile(("read module " + quoted(path)).c_str()));
    // The folder is made before the module's text is compiled, and a failure in that text does not
    // take it away again.
    EXPECT_NE(folderNamed("broken"), nullptr);
}

// ---- read module: compiled code and native modules ----

struct LoaderCalls {
    std::string path;
    // Filled by the compiled-code hook only; the native hook ignores its folder argument.
    void* folder = nullptr;
    // The hook appends to this list, so names from an earlier call stay until the record is reset.
    std::vector<std::string> names;
    // What the fake loaders answer: false makes the compiled-code hook return false and the native
    // hook return null.
    bool answer = true;
    void* handle = nullptr;
    void* closed = nullptr;
    // The object made by the last successful native load, kept so that it can be compared with
    // what lookup finds.
    Value* module = nullptr;
};
// The hooks are lambdas without captures, so they reach their record through this function's
// static object. Tests assign a fresh LoaderCalls to it before use.
LoaderCalls& loader() {
    static LoaderCalls calls;
    return calls;
}

TEST_F(ModuleTest, ReadModuleOfCompiledCodeGoesToTheLoaderWithItsFolder) {
    const std::string path = writeFile("lib.vuc", "VUC107");
    loader() = LoaderCalls();
    vunHooks().readCompiledCode = [](const char* file, void* folder, void* names, bool) {
        loader().path = file;
        loader().folder = folder;
        // The names arrive untyped; the cast holds only as long as the compiler passes a
        // StringArray here.
        auto* list = static_cast<StringArray*>(names);
        // Copies each name into a std::string, so the record does not depend on how long the
        // compiler keeps its list.
        for (int i = 0; i < list->size; ++i) loader().names.push_back(list->data[i].cs());
        return loader().answer;
    };
    // Commas and blanks both separate imported names, so "a, b c" gives three.
    ASSERT_TRUE(compile(("read module " + quoted(path) + " import a, b c").c_str())) << messages;
    EXPECT_EQ(loader().path, path);
    EXPECT_EQ(loader().folder, folderNamed("lib"));
    EXPECT_EQ(loader().names, (std::vector<std::string>{"a", "b", "c"}));
    // The loading is done by the hook during compilation, which leaves nothing to run.
    EXPECT_EQ(emitted().size(), 0u);

    loader().answer = false;
    EXPECT_FALSE(compile(("read module " + quoted(path)).c_str()));

    // With no hook at all the statement fails too, instead of compiling to nothing.
    vunHooks().readCompiledCode = nullptr;
    EXPECT_FALSE(compile(("read module " + quoted(path)).c_str()));
}

TEST_F(ModuleTest, ReadModuleOfANativeLibrary) {
    // An empty file is enough: the fake loader records the path and does not open it.
    writeFile("found.so", "");
    loader() = LoaderCalls();
    // Static so that the lambda can use it without a capture. Only its address matters, as a
    // handle distinct from null.
    static int handle = 0;
    vunHooks().tryOpenModule = [](const char* name) -> void* {
        return std::string(name) == "bysearch" ? &handle : nullptr;
    };
    vunHooks().readNativeModule = [](const char* file, void* h, void*) -> void* {
        loader().path = file;
        loader().handle = h;
        // The path and handle are recorded before this test, so they are known even when the load
        // is refused.
        if (!loader().answer) return nullptr;
        loader().module = new GlobalVariableValue("mod", nullptr);
        return loader().module;
    };
    vunHooks().closeModule = [](void* h) { loader().closed = h; };

    struct Case {
        std::string text;
        std::string loaderPath;  // what the loader is given
        void* handle;
    } cases[] = {
        // A library file that was found goes by its absolute path.
        {"read module " + quoted(dir + "/found"), dir + "/found.so", nullptr},
        {"read module " + quoted(dir + "/found.so"), dir + "/found.so", nullptr},
        // Not found: the name as written, for the loader's own search.
        {"read module \"absent.so\"", "absent.so", nullptr},
        {"read module \"bysearch\"", "bysearch", &handle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared so that the null check below proves the loader ran for this very case and did
        // not leave its object from the one before.
        loader().module = nullptr;
        ASSERT_TRUE(compile(c.text.c_str())) << messages;
        EXPECT_EQ(loader().path, c.loaderPath);
        EXPECT_EQ(loader().handle, c.handle);
        ASSERT_NE(loader().module, nullptr);
        EXPECT_EQ(loader().module->flags(), 8u);
        // The hook only creates the object; finding it by name shows that the statement filed it.
        EXPECT_EQ(lookup("mod"), loader().module);
        // Each case creates another object called "mod". The old one is taken out so that the next
        // lookup cannot meet it.
        shell->objects->removeFromList("mod");
    }

    loader().answer = false;
    messages.clear();
    EXPECT_FALSE(compile("read module \"absent.so\""));
    EXPECT_EQ(messages, error("can not read module", "stdin"));

    // A handle opened for a statement that then fails is closed.
    messages.clear();
    // The name clause lacks its '=', so the statement fails after "bysearch" was opened. The
    // handle must then go back through closeModule, or it would stay open with no module using it.
    EXPECT_FALSE(compile("read module \"bysearch\" name x"));
    EXPECT_EQ(loader().closed, &handle);

    // Without a loader a native module is refused.
    vunHooks().readNativeModule = nullptr;
    messages.clear();
    EXPECT_FALSE(compile("read module \"absent.so\""));
    EXPECT_EQ(messages, error("can not read module", "stdin"));
}

// ---- import ----

TEST_F(ModuleTest, ImportGroupsAccumulateTheirNames) {
    FolderValue* a = makeFolder("A");
    FolderValue* b = makeFolder("B");
    a->table->Insert(new GlobalVariableValue("other", nullptr));
    b->table->Insert(new GlobalVariableValue("a1", nullptr));
    b->table->Insert(new GlobalVariableValue("b1", nullptr));
    // "a1" is named in the group of A, where there is none; the group of B
    // imports it from B as well.
    ASSERT_TRUE(compile("import A.a1, B.b1")) << messages;
    EXPECT_EQ(emitted().size(), 0u);
    auto* a1 = dynamic_cast<AliasValue*>(lookup("a1"));
    ASSERT_NE(a1, nullptr);
    EXPECT_NE(dynamic_cast<AliasValue*>(lookup("b1")), nullptr);
    // "other" exists in A, but no group names it, so it gets no alias.
    EXPECT_EQ(lookup("other"), nullptr);
}

TEST_F(ModuleTest, ImportRefusals) {
    makeFolder("A");
    defineVariable("v");
    // The rows stop at successive points of a group: the folder, the dot, and the list of names.
    expectRefused({
        {"import v.x", error("folder expected after 'import' keyword", "stdin")},
        {"import A x", error("'.' expected", "stdin")},
        {"import A.", error("no objects to import specified", "stdin")},
    });
}

// ---- cd ----

TEST_F(ModuleTest, CdChangesTheCompilersFolderAndEmitsTheRunTimeChange) {
    FolderValue* a = makeFolder("A");
    FolderValue* root = shell->rootFolder;
    // Bare "cd" leads to the root, and ".." in the root stays there.
    struct Case {
        const char* text;
        FolderValue* from;
        FolderValue* to;
    } cases[] = {
        {"cd A", root, a}, {"cd ..", a, root}, {"cd ..", root, root},
        {"cd .", a, a},    {"cd", a, root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prepare(c.text);
        // Sets the starting folder for this case, whatever folder the previous one ended in, so it
        // must come before run().
        parser->ch_parser_dir(c.from);
        ASSERT_TRUE(run()) << messages;
        // The operand is the folder reached, not the word written: "cd .." from A pushes the
        // root's name, so the path is resolved during compilation.
        expectCode({push(c.to->name.cs()), op(OcSetFolder)});
        EXPECT_EQ(parser->folder, c.to);
        // The scanner's table has to move together with the parser's folder, or names after the cd
        // would be looked up in the old one.
        EXPECT_EQ(parser->scaner->objects(), c.to->table);
    }
    messages.clear();
    EXPECT_FALSE(compile("cd 5"));
    EXPECT_EQ(messages, error("folder name expected in 'cd'", "stdin"));
}

TEST_F(ModuleTest, NamesAfterCdAreFiledInTheNewFolder) {
    FolderValue* a = makeFolder("A");
    // Nothing is run here, so q can land in A only because the compiler changes its own folder as
    // soon as it reads the cd.
    ASSERT_TRUE(compile("cd A\nq = 1")) << messages;
    EXPECT_NE(inFolder(a, "q"), nullptr);
    EXPECT_EQ(lookup("q"), nullptr);
}

// ---- mkdir ----

TEST_F(ModuleTest, MkdirMakesEachFolderOfThePathAtOnce) {
    FolderValue* existing = makeFolder("p");
    ASSERT_TRUE(compile("mkdir p.q")) << messages;
    EXPECT_EQ(folderNamed("p"), existing);
    // The folder is there right after compilation, before any of the emitted calls has run.
    auto* q = dynamic_cast<FolderValue*>(inFolder(existing, "q"));
    ASSERT_NE(q, nullptr);
    // One call is emitted for each part of the path, including p, which existed already.
    expectCode({push("mkdir"), push("term"), push("p"), op(OcCall), push("mkdir"), push("term"),
                push("q"), op(OcCall)});
}

TEST_F(ModuleTest, MkdirRefusals) {
    defineVariable("v");
    expectRefused({
        {"mkdir", error("folder name expected", "stdin")},
        {"mkdir v.w", error("wrong arguments in 'mkdir'", "stdin")},
    });
    // A variable in the middle of a path of existing folders.
    FolderValue* p = makeFolder("p");
    // A path may pass through folders only, so this variable blocks it. The last check makes sure
    // that x was not made in p by skipping the blocked part.
    p->table->Insert(new GlobalVariableValue("busy", nullptr));
    messages.clear();
    EXPECT_FALSE(compile("mkdir p.busy.x"));
    EXPECT_EQ(messages, error("wrong arguments in 'mkdir'", "stdin"));
    EXPECT_EQ(inFolder(p, "x"), nullptr);
}

// ---- delete ----

TEST_F(ModuleTest, DeleteEmitsOneDeletionPerGroup) {
    defineVariable("a");
    defineVariable("b");
    defineVariable("s");
    struct Case {
        const char* text;
        std::vector<parsertest::Row> rows;
    } cases[] = {
        {"delete a", {push("term"), push("a"), op(OcDelete)}},
        {"delete a, b",
         {push("term"), push("a"), op(OcDelete), push("term"), push("b"), op(OcDelete)}},
        {"delete a b", {push("term"), push("a"), push("b"), op(OcDelete)}},
        {"delete selection s", {push("term"), push("s"), op(OcDeleteSelection)}},
        {"delete class s", {push("term"), push("s"), op(OcDeleteClass)}},
    };
    // Registers the class name used by the row "delete selection s", so it has to stand before the
    // loop.
    defineClass("selection", "sel", VTSelection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(compile(c.text)) << messages;
        expectCode(c.rows);
    }
    // An element read becomes an element deletion.
    ASSERT_TRUE(compile("delete a[1]")) << messages;
    // Protects the index size() - 2 below.
    ASSERT_GE(emitted().size(), 2u);
    EXPECT_EQ(emitted()[emitted().size() - 2]->opCode, OcDeleteItem);
    EXPECT_EQ(emitted().back()->opCode, OcDelete);
    // A plain deletion marks its first target's push; the others do not.
    ASSERT_TRUE(compile("delete a"));
    // Index 0 holds the push of the marker "term", so the first target is at index 1.
    EXPECT_NE(emitted()[1]->flags & 0x40, 0);
    ASSERT_TRUE(compile("delete selection s"));
    EXPECT_EQ(emitted()[1]->flags & 0x40, 0);
}

TEST_F(ModuleTest, DeleteOfAnAliasActsWithoutRunning) {
    shell->objects->add_define(VunString("al"), VunString("1"));
    // Makes sure the name was there, so that the null lookup at the end proves a removal.
    ASSERT_NE(lookup("al"), nullptr);
    ASSERT_TRUE(compile("delete al")) << messages;
    // The alias is removed while the statement is compiled, so no code is left to do it later.
    EXPECT_EQ(emitted().size(), 0u);
    EXPECT_EQ(lookup("al"), nullptr);
}

TEST_F(ModuleTest, DeleteWithoutATarget) {
    EXPECT_FALSE(compile("delete ;"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_EQ(messages, error("expression expected", "stdin"));
}

// ---- folder paths ----

TEST_F(ModuleTest, AFolderPathNamingNothingMakesAGlobalVariableThere) {
    FolderValue* a = makeFolder("A");
    FolderValue* b = makeFolder("B", a);
    // Only the last name of the path is created; A and B must already exist as folders.
    ASSERT_TRUE(compile("A.B.fresh = 5")) << messages;
    auto* fresh = dynamic_cast<GlobalVariableValue*>(inFolder(b, "fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(inFolder(a, "fresh"), nullptr);
    expectCode({push("fresh"), push("5"), opAny(OcAssign)});

    // A path that ends at a folder pushes that folder itself.
    ASSERT_TRUE(compile("A.B")) << messages;
    expectCode({push("B", 1)});

    messages.clear();
    EXPECT_FALSE(compile("A. "));
    EXPECT_EQ(messages, error("object or folder name expected after '.' in ", "stdin"));
}

// ---- delete with the command's own words ----

TEST_F(ModuleTest, DeleteFollowedByOneOfItsOwnWordsIsTheCommand) {
    auto* del = static_cast<BuildFunctionValue*>(shell->deleteCommand);
    // Makes "all" one of the command's own words, so "delete all" calls the command instead of
    // deleting an object named all. The code then ends in OcCall, not OcDelete.
    del->addLocalRword("all", 1);
    ASSERT_TRUE(compile("delete all")) << messages;
    const std::vector<VunInstr*> code = emitted();
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code[0]->operand, shell->deleteCommand);
    EXPECT_EQ(code.back()->opCode, OcCall);
}

// ---- the text of unix ----

TEST_F(ModuleTest, UnixTextIsOneStringExpandedOnce) {
    defineVariable("f");
    // In the second row the text falls into three pieces: " rm " with its blanks, the value of f,
    // and the empty rest after it. Two OcAdd join them from left to right, so the call still gets
    // one argument.
    struct Case {
        const char* text;
        std::vector<parsertest::Row> rows;
    } cases[] = {
        // The raw rest of the line; a constant text without "$" is one push
        // of itself.
        {"unix ls -l", {push("unix"), push("term"), op(OcNop), push("\" ls -l\""), op(OcCall)}},
        // "$" parts are joined in, not quoted.
        {"unix rm $f",
         {push("unix"), push("term"), op(OcNop), push("\" rm \""), push("f", 1), op(OcAdd),
          push("\"\""), op(OcAdd), op(OcCall)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(compile(c.text)) << messages;
        expectCode(c.rows);
    }
}

TEST_F(ModuleTest, UnixTextWithAHereDocument) {
    ASSERT_TRUE(compile("unix cat <<END\nline one\nEND\n")) << messages;
    const std::vector<VunInstr*> code = emitted();
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(code[0]->operand, shell->unixCommand);
    EXPECT_EQ(code.back()->opCode, OcCall);
    // The text before the marker, then the body.
    bool found = false;
    // Searches all pushes instead of fixing an index. The expected text shows what is cut: the
    // marker word, the closing END line, and the line break before it.
    for (const VunInstr* instr : code)
        if (isPushInstr(instr) && parsertest::describe(instr->operand) == "\" cat \nline one\"")
            found = true;
    EXPECT_TRUE(found) << listing();
}

}  // namespace
