// The shell as the compiler sees it: what a new shell holds, the switches
// it keeps in its option word, the prefix list and its end.
#include "shell/vunsh.h"

#include <gtest/gtest.h>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/pointervalue.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

namespace {

TEST(VUNShellTest, NewShellIsCurrentWithAnEmptyRootFolderAndCodeList) {
    // The flag is set beforehand so that the zero found further down shows the constructor
    // resetting it, not a value that happened to be zero already.
    QuitShell = 1;
    {
        VUNShell shell;
        EXPECT_EQ(Current_Shell, &shell);
        EXPECT_EQ(Current_Interpreter, shell.interpreter);
        EXPECT_EQ(QuitShell, 0);
        ASSERT_NE(shell.rootFolder, nullptr);
        EXPECT_EQ(shell.currentFolder, shell.rootFolder);
        EXPECT_STREQ(shell.rootFolder->name.cs(), "");
        // The root folder and the object table point at each other: the folder's table is the
        // shell's own table, and that table names the folder as its owner.
        EXPECT_EQ(shell.rootFolder->table, shell.objects);
        EXPECT_EQ(shell.objects->ownerFolder, shell.rootFolder);
        EXPECT_EQ(shell.code->size(), 0);
        EXPECT_EQ(shell.sources->count, 0);
        // The interpreter works on the shell's own code list and object table, not on copies, so
        // what is added through one is seen through the other.
        EXPECT_EQ(shell.interpreter->code, shell.code);
        EXPECT_EQ(shell.interpreter->objects, shell.objects);
        EXPECT_EQ(shell.interpreter->shell, &shell);
        EXPECT_FALSE(shell.currentDir.isEmpty());
        EXPECT_STREQ(shell.scriptFile.cs(), "");
        EXPECT_EQ(shell.openLevel, 0);
        EXPECT_EQ(shell.parseStatus, 0);
        for (int i = 0; i < VUNShell::kClassCount; ++i) ASSERT_EQ(shell.classes[i], nullptr);
    }
    // The closing brace has run the destructor, which must clear both globals, or they would go on
    // pointing at a shell that no longer exists.
    EXPECT_EQ(Current_Shell, nullptr);
    EXPECT_EQ(Current_Interpreter, nullptr);
}

TEST(VUNShellTest, StrictAndProfilingAreBitsOfTheOptionWord) {
    VUNShell shell;
    EXPECT_FALSE(shell.strict());
    EXPECT_FALSE(shell.profiling());
    // Assigning the whole word leaves the strict bit as the only one set, which lets the checks
    // below compare exact values.
    shell.options = VUNShell::kOptionStrict;
    EXPECT_TRUE(shell.strict());
    shell.setProfiling(true);
    // 0xC0 is the strict bit 0x80 together with the profiling bit 0x40. Switching profiling on or
    // off must leave the other bit alone, so the word goes back to 0x80 afterwards.
    EXPECT_EQ(shell.options, 0xC0u);
    EXPECT_TRUE(shell.profiling());
    shell.setProfiling(false);
    EXPECT_EQ(shell.options, 0x80u);
}

TEST(VUNShellTest, PrefixesRefuseADuplicateName) {
    VUNShell shell;
    // The rows run in order against one shell: the second "db" is refused because the first is
    // already listed, while "dbx" is accepted because whole names are compared, not their
    // beginnings.
    const struct {
        const char* name;
        bool added;
    } rows[] = {{"db", true}, {"x", true}, {"db", false}, {"dbx", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shell.addUserPrefix(row.name, nullptr, "text"), row.added);
    }
    // Four calls leave three entries, so a refused name adds nothing to the list.
    EXPECT_EQ(shell.prefixes.count, 3);
}

TEST(VUNShellTest, DestructionFreesCodeSourcesAndStackedValues) {
    // The shell is made on the heap so that the test can choose when it ends and still look at
    // Current_Shell afterwards.
    auto* shell = new VUNShell;
    shell->code->append(new VunInstr(OcJump, 0));
    shell->sources->Insert(Source::copyOf("a = 1", "stdin"));
    auto* leftOver = new Value(kOrdinaryFlags);
    // The test takes this reference and never releases it, so ending the shell has to let go of
    // the value still on the stack.
    leftOver->addRef();
    shell->valueStack->push(leftOver);
    delete shell;  // the sanitizer reports anything left behind
    EXPECT_EQ(Current_Shell, nullptr);
}

// A value that counts its deletions and holds one other value.
struct CountedHolder : Value {
    // The counter is static because it has to be read after the objects it counts are gone.
    static inline int deleted = 0;
    ValueRef held;
    CountedHolder() : Value(kOrdinaryFlags) {}
    ~CountedHolder() override { ++deleted; }
};

// A global variable whose value holds a pointer to that variable (as
// `c.x = &c` makes it): the end of the shell frees both. Once the pointer's
// reference kept the variable, and with it the value, after the shell.
TEST(VUNShellTest, DestructionFreesAValueHoldingAPointerToItsOwnVariable) {
    // All holders share the counter, so it starts from zero here and the later 1 counts this
    // test's holder alone.
    CountedHolder::deleted = 0;
    auto* shell = new VUNShell;
    auto* holder = new CountedHolder;
    VunObjectValue* variable = shell->objects->addVariable("c", shell->interpreter, holder);
    // This closes a ring: the variable holds the holder, the holder holds the pointer, and the
    // pointer refers to the variable. The variable has to exist first, since the pointer is built
    // from it.
    holder->held = ValueRef(new PointerValue(variable));
    // A variable left empty is let go of as before.
    shell->objects->addVariable("plain", shell->interpreter, nullptr);
    delete shell;
    // Zero would mean the ring kept itself alive past the shell, and two would mean that the
    // holder was destroyed twice.
    EXPECT_EQ(CountedHolder::deleted, 1);
}

// A class object made into `slot` of `shell`'s class table (the table holds
// its one reference).
ClassValue* addClass(VUNShell& shell, int slot, const VunString& name, const char* shortName) {
    // The new class enters itself at the given slot of the table passed in, which is why some
    // callers can drop the returned pointer. That pointer owns nothing and is good only while
    // something holds the class.
    return new ClassValue(name, shortName, slot, shell.classes);
}

TEST(VUNShellClasses, InitClassesEmptiesEveryEntry) {
    VUNShell shell;
    ClassValue* cls = addClass(shell, 120, "point", "pnt");
    // InitClasses only sets the entries to null and releases nothing, so the class lives on and
    // `cls` is the one way left to reach it.
    shell.InitClasses();
    for (int i = 0; i < VUNShell::kClassCount; ++i) ASSERT_EQ(shell.classes[i], nullptr);
    shell.classes[120] = cls;  // back, so that the shell frees it
}

TEST(VUNShellClasses, GetClassByNameTakesTheLowerEntryAndMindsCase) {
    VUNShell shell;
    ClassValue* unnamed = addClass(shell, 300, VunString(), "nnn");
    ClassValue* lower = addClass(shell, 400, "point", "pt1");
    addClass(shell, 700, "point", "pt2");
    ClassValue* other = addClass(shell, 800, "circle", "cir");
    // "point" sits in slots 400 and 700, and the lower slot wins. "poin" finds nothing because the
    // whole name has to match. A null name finds the class in slot 300 that was made without a
    // name, but an empty name does not.
    const struct {
        const char* name;
        ClassValue* found;
    } rows[] = {{"point", lower},  {"circle", other}, {"Point", nullptr},
                {"poin", nullptr}, {"", nullptr},     {nullptr, unnamed}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name != nullptr ? row.name : "(null)");
        EXPECT_EQ(shell.getClassByName(row.name), row.found);
    }
}

TEST(VUNShellClasses, GetClassByNameWithANullNameFindsNothingWhenEveryClassIsNamed) {
    VUNShell shell;
    addClass(shell, 400, "point", "pnt");
    addClass(shell, 401, "", "emp");
    // A class named with an empty string is not an unnamed one: the null lookup passes over slot
    // 401, and only the empty lookup finds it.
    EXPECT_EQ(shell.getClassByName(nullptr), nullptr);
    EXPECT_EQ(shell.getClassByName(""), shell.classes[401]);
}

TEST(VUNShellClasses, GetClassByShortNameIsCaseSensitive) {
    VUNShell shell;
    ClassValue* first = addClass(shell, 200, "one", "abc");
    addClass(shell, 600, "two", "abc");
    ClassValue* upper = addClass(shell, 650, "three", "XYZ");
    // "abc" is the short name in both slot 200 and slot 600, and the lower one is returned. "ab"
    // and "abcd" show that neither a shorter nor a longer text matches.
    const struct {
        const char* shortName;
        ClassValue* found;
    } rows[] = {{"abc", first},   {"ABC", nullptr}, {"XYZ", upper},
                {"xyz", nullptr}, {"ab", nullptr},  {"abcd", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shortName);
        EXPECT_EQ(shell.getClassByShortName(row.shortName), row.found);
    }
}

TEST(VUNShellClasses, GetClassFormatReadsTheOptionFormat) {
    VUNShell shell;
    addClass(shell, 500, "plain", "pln");
    ClassValue* nullText = addClass(shell, 501, "nulltext", "nul");
    // The option is present but its string is null. The answer must then be an empty text, since a
    // null answer means that there is no format at all.
    nullText->addOptionalArg("format", new StringValue(VunString()));
    ClassValue* texted = addClass(shell, 502, "texted", "txt");
    // Another option goes in ahead of the format, so the lookup has to go by name and not take the
    // first option.
    texted->addOptionalArg("width", new StringValue("9"));
    texted->addOptionalArg("format", new StringValue("%8.3f"));
    ClassValue* number = addClass(shell, 503, "number", "num");
    number->addOptionalArg("format", new IntValue(5));
    // Type 503 has a format option that is an integer, which counts as no format. Slot 504 is
    // empty, -1 lies before the table and 900 has no class, and these answer null too.
    const struct {
        int type;
        const char* format;  // null: no format
    } rows[] = {{500, nullptr}, {501, ""},     {502, "%8.3f"}, {503, nullptr},
                {504, nullptr}, {-1, nullptr}, {900, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const char* format = shell.getClassFormat(static_cast<VType>(row.type));
        if (row.format == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format, row.format);
        }
    }
}

TEST(VUNShellClasses, DoneClassesKeepsTheEntryOfAClassHeldElsewhere) {
    // The guard is declared before the shell, so it is destroyed after it, and the shell still has
    // the installed hooks while it frees its classes.
    HooksGuard guard;
    installShellClassHooks(vunHooks());
    VUNShell shell;
    addClass(shell, 10, "gone", "gon");
    ClassValue* held = addClass(shell, 899, "script", "scr");
    // With the table's own reference this makes two. DoneClasses gives up the table's one, leaving
    // a count of 1 and the class still in its slot, while the class in slot 10 had only one and
    // dies.
    held->addRef();
    shell.DoneClasses();
    EXPECT_EQ(shell.classes[10], nullptr);
    EXPECT_EQ(shell.classes[899], held);
    EXPECT_EQ(held->refCount(), 1);
    // The last holder lets go: the class leaves its entry as it dies.
    held->release();
    EXPECT_EQ(shell.classes[899], nullptr);
}

TEST(VUNShellClasses, ClassHooksAnswerFromTheCurrentShell) {
    HooksGuard guard;
    installShellClassHooks(vunHooks());
    {
        VUNShell shell;
        ClassValue* cls = addClass(shell, 42, "thing", "thg");
        // The hook hands out the address of the shell's own array as untyped pointers, hence the
        // cast, so changes made through it reach the shell itself.
        EXPECT_EQ(vunHooks().shellClassTable(), reinterpret_cast<void**>(shell.classes));
        EXPECT_EQ(vunHooks().classByShortName("thg"), cls);
        EXPECT_EQ(vunHooks().classByShortName("THG"), nullptr);
    }
    // The hooks are still installed here, since the guard belongs to the outer scope, but no shell
    // is current, so both must answer null.
    EXPECT_EQ(vunHooks().shellClassTable(), nullptr);
    EXPECT_EQ(vunHooks().classByShortName("thg"), nullptr);
}

}  // namespace
