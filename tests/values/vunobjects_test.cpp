// The object tables: insertion and the registration mask, plural entries,
// lookup through folders, dotted paths, variables, removal, renaming,
// default names and the order of destruction.
#include "values/vunobjects.h"

#include "base/misc.h"
#include "tests/values/object_fixture.h"
#include "values/aliasvalue.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace vunobjects_test {

namespace {

// The tests lean on what the fixture supplies: `globals`, an indexed table belonging to the folder
// `root`; `mask`, the registration mask; `sink`, which collects printed text and errors; and
// `calls`, the log of class chain changes.
class ObjectTableTest : public ObjectWorld {};

// The cast is unchecked, so it may be used only where the value is known to be an integer.
int intOf(Value* v) { return static_cast<IntValue*>(v)->value(); }

TEST_F(ObjectTableTest, PlainTableKeepsInsertionOrderAndFindsTheFirstMatch) {
    VunObjects table(nullptr, true);
    CountedObject* first = new CountedObject("x", VTFunction);
    CountedObject* second = new CountedObject("x", VTFunction);
    // A plain table answers with the position of the new entry, so 0 is a success here, unlike in
    // an indexed table.
    EXPECT_EQ(table.Insert(first), 0);
    EXPECT_EQ(table.Insert(second), 1);
    EXPECT_EQ(table.atObj("x", true), first);
    EXPECT_EQ(table.atObj(1), second);
    // A position past the end gives a null pointer.
    EXPECT_EQ(table.atObj(2), nullptr);
    table.Delete("x");  // the first entry goes, unreleased
    EXPECT_EQ(table.atObj("x", false), second);
    EXPECT_EQ(first->refCount(), 1);
    // Delete left the object's one reference alone, so with the entry gone the test has to release
    // it.
    first->release();
    table.FreeAll();
}

// The same mask works in opposite ways. A plain table sets the masked bits on what it takes in,
// while an indexed one clears them, and an object without those bits can't be deleted later.
TEST_F(ObjectTableTest, RegistrationMaskIsOredByPlainTablesAndClearedByIndexedOnes) {
    mask = 5;
    VunObjects plain(nullptr, true);
    CountedObject* a = new CountedObject("a", VTFunction, 0);
    // The bits of 5, which are 1 and 4, are taken out first, so that their return can come only
    // from the insertion.
    a->setFlags(kOrdinaryFlags & ~5u);
    plain.Insert(a);
    EXPECT_EQ(a->flags(), kOrdinaryFlags);
    plain.FreeAll();

    CountedObject* builtin = new CountedObject("builtin", VTFunction);
    globals->Insert(builtin);
    EXPECT_EQ(builtin->flags(), kOrdinaryFlags & ~5u);
    EXPECT_EQ(builtin->owner, globals);
    EXPECT_EQ(builtin->parentFolder, root);
    // The mask matters at insertion only. It is reset before the deletion, which is still refused,
    // because the object's own flags carry the protection.
    mask = 0;
    EXPECT_FALSE(globals->remove("builtin", interp, 0));
    EXPECT_EQ(sink.out, " Warning> cannot delete 'builtin': permission denied\n");
    EXPECT_EQ(globals->atObj("builtin", false), builtin);
}

TEST_F(ObjectTableTest, IndexRefusesASecondName) {
    CountedObject* a = new CountedObject("a", VTFunction);
    CountedObject* again = new CountedObject("a", VTFunction);
    EXPECT_TRUE(globals->Insert(a));
    // Here the result says whether the name was filed, and a taken name gives 0.
    EXPECT_FALSE(globals->Insert(again));
    EXPECT_EQ(globals->atObj("a", false), a);
    EXPECT_EQ(globals->count, 2);  // the refused object stays in the list
}

// Deleting by position the list entry of an object whose name the index
// refused leaves the object filed under that name findable.
TEST_F(ObjectTableTest, DeletingAStaleListEntryKeepsTheFiledObject) {
    CountedObject* filed = new CountedObject("a", VTFunction);
    CountedObject* refused = new CountedObject("a", VTFunction);
    globals->Insert(filed);
    globals->Insert(refused);
    // The entry at position 1 has the same name as the filed object, so the deletion must compare
    // objects and not just names before it clears the index.
    globals->Delete(1);
    EXPECT_EQ(globals->atObj("a", false), filed);
    globals->Delete(0);
    EXPECT_EQ(globals->atObj("a", false), nullptr);
    // Deleting by position doesn't shorten the list: both slots still count, so the positions of
    // other entries stay valid.
    EXPECT_EQ(globals->count, 2);
}

TEST_F(ObjectTableTest, ClassesFileAPluralThatListsHide) {
    CountedObject* cls = new CountedObject("int", VTClass, 3);
    globals->Insert(cls);
    // Inserting the class "int" also filed an entry named "Int", which nobody inserted explicitly.
    VunObjectValue* plural = globals->atObj("Int", false);
    ASSERT_NE(plural, nullptr);
    EXPECT_TRUE(plural->isPlural());
    EXPECT_FALSE(plural->showInList());
    // The plural reports no type of its own, so isPlural is the test to make before casting to
    // PluralValue.
    EXPECT_EQ(plural->type(), VTUnknown);
    EXPECT_EQ(static_cast<PluralValue*>(plural)->target, cls);
    // A second class whose plural name is taken files no plural.
    CountedObject* other = new CountedObject("Int", VTClass, 0);
    // "Int" is already filed for the plural of "int", so the class itself is refused under that
    // name.
    EXPECT_FALSE(globals->Insert(other));
}

TEST_F(ObjectTableTest, InsertionLinksTypedObjectsIntoTheirClassChain) {
    globals->Insert(new CountedObject("n", VTInteger));
    globals->Insert(new CountedObject("nothing", VTUnknown));
    globals->Insert(new CountedObject("loc", VTLocalVariable));
    // Only the integer reaches the chain hook. An object of unknown type has no class to join, and
    // a local variable is left out as well.
    EXPECT_EQ(calls, (std::vector<std::string>{"insert:n"}));
}

// Builds root, then a inside it, then b inside a. The second argument of atObj decides whether a
// name missing in a table is looked for in the folders around it.
TEST_F(ObjectTableTest, LookupGoesUpThroughEnclosingFolders) {
    CountedObject* top = new CountedObject("top", VTFunction);
    globals->Insert(top);
    FolderValue* a = makeFolder(globals, "a", root);
    FolderValue* b = makeFolder(a->table, "b", a);
    CountedObject* mid = new CountedObject("mid", VTFunction);
    a->table->Insert(mid);
    EXPECT_EQ(b->table->atObj("top", true), top);
    EXPECT_EQ(b->table->atObj("mid", true), mid);
    // Without the upward search only b's own table counts, and "top" isn't there.
    EXPECT_EQ(b->table->atObj("top", false), nullptr);
    EXPECT_EQ(b->table->atObj("none", true), nullptr);
    EXPECT_EQ(b->getObj("top"), top);
    EXPECT_EQ(globals->existObject("a.mid", true), mid);
    EXPECT_EQ(globals->existObject("a.b", true), b);
    // "top" exists but is a function, so the path can't go on through it and yields nothing.
    EXPECT_EQ(globals->existObject("top.mid", true), nullptr);
    EXPECT_EQ(globals->existObject("a.none", true), nullptr);
}

TEST_F(ObjectTableTest, ThreePartPathMakesFoldersOnceAndTheVariableInside) {
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    // Neither folder exists yet: the first two parts of the path become folders and only the last
    // one becomes a variable.
    VunObjectValue* c = globals->addUpdateVariable(interp, "a.b.c", one.get(), false, false, false);
    ASSERT_NE(c, nullptr);
    VunObjectValue* a = globals->atObj("a", false);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->type(), VTFolder);
    FolderValue* b =
        static_cast<FolderValue*>(static_cast<FolderValue*>(a)->table->atObj("b", false));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->table->atObj("c", false), c);
    EXPECT_TRUE(b->showInList());
    EXPECT_EQ(c->parentFolder, b);

    VunObjectValue* d = globals->addUpdateVariable(interp, "a.b.d", two.get(), false, false, false);
    ASSERT_NE(d, nullptr);
    // The global table holds just "a" and a's table just "b", so the second path went through the
    // existing folders instead of making new ones.
    EXPECT_EQ(globals->count, 1);
    EXPECT_EQ(static_cast<FolderValue*>(a)->table->count, 1);
    EXPECT_EQ(b->table->atObj("d", false), d);
    EXPECT_EQ(intOf(globals->atVar("a.b.d")), 2);
}

TEST_F(ObjectTableTest, PathThroughAVariableIsRefused) {
    ValueRef one(makeIntValue(1));
    ASSERT_NE(globals->addUpdateVariable(interp, "x", one.get(), false, false, false), nullptr);
    // "x" already holds the integer 1, so it can't serve as a folder; the store gives a null
    // pointer and reports the failed folder creation.
    EXPECT_EQ(globals->addUpdateVariable(interp, "x.y", one.get(), false, false, false), nullptr);
    EXPECT_EQ(sink.errors, "assertion failed: 'folder creation'\n");
}

// Regression: a script that reads a workspace and then uses a folder of it
// has a variable of the folder's name made by the compiler before the read;
// the folder's members were refused with "assertion failed: 'folder
// creation'". A variable never assigned takes the folder as its value.
TEST_F(ObjectTableTest, PathThroughAnUnassignedVariableMakesTheFolderThere) {
    // Makes a variable that has a name but was never assigned, the state in which a path may still
    // turn it into a folder.
    VunObjectValue* placeholder = globals->getAddVariable("w");
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    ASSERT_NE(globals->addUpdateVariable(interp, "w.a", one.get(), false, false, false), nullptr);
    // The second path passes through the folder now held by the variable and makes a further
    // folder "g" inside it.
    ASSERT_NE(globals->addUpdateVariable(interp, "w.g.b", two.get(), false, false, false), nullptr);
    EXPECT_EQ(sink.errors, "");
    // The variable stays filed under its name and the folder is its value, so pointers taken to it
    // earlier remain good.
    EXPECT_EQ(globals->atObj("w", false), placeholder);
    Value* held = placeholder->getValue(nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->type(), VTFolder);
    EXPECT_EQ(intOf(globals->atVar("w.a")), 1);
    EXPECT_EQ(intOf(globals->atVar("w.g.b")), 2);
    EXPECT_NE(globals->existObject("w.g.b", false), nullptr);
}

// A name can be busy for different reasons: "f" belongs to a function, while "+" and "shl" are
// refused without any object having been inserted under them.
TEST_F(ObjectTableTest, BusyNamesAreNotAssigned) {
    CountedObject* f = new CountedObject("f", VTFunction);
    globals->Insert(f);
    ValueRef one(makeIntValue(1));
    struct Row {
        const char* name;
        const char* message;
    } rows[] = {
        {"f", "Sorry, name 'f' is busy .. Use another name\n"},
        {"+", "Sorry, name '+' is busy .. Use another name\n"},
        {"shl", "Sorry, name 'shl' is busy .. Use another name\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Messages are compared whole, so the text left by the previous row has to go first.
        sink.errors.clear();
        EXPECT_EQ(globals->addUpdateVariable(interp, row.name, one.get(), false, false, false),
                  nullptr);
        EXPECT_EQ(sink.errors, row.message);
    }
    EXPECT_EQ(globals->atObj("f", false), f);
    EXPECT_EQ(f->type(), VTFunction);
}

TEST_F(ObjectTableTest, DeletingAGlobalKeepsTheNameAndWarnsTheSecondTime) {
    ValueRef one(makeIntValue(1));
    VunObjectValue* x = globals->addUpdateVariable(interp, "x", one.get(), false, false, false);
    ASSERT_NE(x, nullptr);
    // Gives the variable a binding, so that the check below can show the deletion resetting it to
    // 0.
    static_cast<VariableValue*>(x)->typeBinding = VTInteger;
    EXPECT_TRUE(globals->remove("x", interp, 0));
    // The variable object itself survives: deletion replaces its value with one of unknown type
    // and leaves the name filed.
    EXPECT_EQ(globals->atObj("x", false), x);
    EXPECT_EQ(x->getValue(nullptr)->type(), VTUnknown);
    EXPECT_EQ(static_cast<VariableValue*>(x)->typeBinding, 0);
    EXPECT_EQ(sink.out, "");
    // The second deletion finds the value already gone. It prints a warning but still counts as
    // done, whereas a name that was never there gives false.
    EXPECT_TRUE(globals->remove("x", interp, 0));
    EXPECT_EQ(sink.out, " Warning> cannot delete 'x': no such object of folder\n");
    EXPECT_FALSE(globals->remove("absent", interp, 0));
}

TEST_F(ObjectTableTest, DeletingOtherObjectsDropsOnlyTheIndexEntry) {
    CountedObject* f = new CountedObject("f", VTInteger);
    globals->Insert(f);
    const int before = CountedObject::destroyed;
    EXPECT_TRUE(globals->remove("f", interp, 0));
    EXPECT_EQ(globals->atObj("f", false), nullptr);
    // The object is gone from the index but still sits in list position 0, so the table goes on
    // owning it and nothing is destroyed yet.
    EXPECT_EQ(globals->atObj(0), f);
    EXPECT_EQ(CountedObject::destroyed, before);
    // Although the object lives on, it leaves its class chain at once.
    EXPECT_EQ(calls, (std::vector<std::string>{"insert:f", "delete:f"}));
}

TEST_F(ObjectTableTest, RenameOntoAVariableMovesTheValue) {
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    VunObjectValue* x = globals->addUpdateVariable(interp, "x", one.get(), false, false, false);
    VunObjectValue* y = globals->addUpdateVariable(interp, "y", two.get(), false, false, false);
    static_cast<VariableValue*>(x)->typeBinding = VTInteger;
    // Both names are variables, so neither object moves: y receives the value 1 together with the
    // type binding, and x stays filed with a value of unknown type.
    EXPECT_TRUE(globals->rename("x", "y", interp));
    EXPECT_EQ(intOf(y->getValue(nullptr)), 1);
    EXPECT_EQ(static_cast<VariableValue*>(y)->typeBinding, VTInteger);
    EXPECT_EQ(x->getValue(nullptr)->type(), VTUnknown);
}

TEST_F(ObjectTableTest, RenameToAFreeNameKeepsTheObject) {
    CountedObject* f = new CountedObject("f", VTFunction);
    globals->Insert(f);
    EXPECT_TRUE(globals->rename("f", "g", interp));
    EXPECT_EQ(globals->atObj("g", false), f);
    EXPECT_EQ(globals->atObj("f", false), nullptr);
    EXPECT_STREQ(f->name.cs(), "g");
    // Renaming an object to the name it already has changes nothing and succeeds.
    EXPECT_TRUE(globals->rename("g", "g", interp));

    // Into a folder made on the way.
    EXPECT_TRUE(globals->rename("g", "lib.h", interp));
    FolderValue* lib = static_cast<FolderValue*>(globals->atObj("lib", false));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->table->atObj("h", false), f);
    // The parent has to follow the move, since it tells which folder the object lives in.
    EXPECT_EQ(f->parentFolder, lib);
}

TEST_F(ObjectTableTest, RenameRefusals) {
    // With the mask at 5, "builtin" loses the masked bits on insertion and is protected. The mask
    // goes back to 0 before f and g, which stay ordinary.
    mask = 5;
    globals->Insert(new CountedObject("builtin", VTFunction));
    mask = 0;
    globals->Insert(new CountedObject("f", VTFunction));
    globals->Insert(new CountedObject("g", VTFunction));
    struct Row {
        const char* from;
        const char* to;
        // The complaint names whichever side is at fault: the new name for an operator or a
        // protected target, the old one for a protected source. A missing source fails without any
        // message.
        const char* message;
    } rows[] = {
        {"f", "+", "Sorry, name '+' is busy .. Use another name\n"},
        {"builtin", "z", "Sorry, name 'builtin' is busy .. Use another name\n"},
        {"f", "builtin", "Sorry, name 'builtin' is busy .. Use another name\n"},
        {"absent", "z", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        sink.errors.clear();
        EXPECT_FALSE(globals->rename(row.from, row.to, interp));
        EXPECT_EQ(sink.errors, row.message);
    }
    sink.errors.clear();
    // The form that takes two objects refuses as well when the target is a function, since only a
    // variable can receive a value.
    EXPECT_FALSE(globals->rename(globals->atObj("f", false), globals->atObj("g", false), interp));
    EXPECT_EQ(sink.errors, "Sorry, name 'g' is busy .. Use another name\n");
}

TEST_F(ObjectTableTest, RenameOneVariableOntoAnother) {
    ValueRef one(makeIntValue(1));
    auto* x = static_cast<VariableValue*>(
        globals->addUpdateVariable(interp, "x", one.get(), false, false, false));
    auto* y = static_cast<VariableValue*>(globals->getAddVariable("y"));
    // The object form refuses to rename a variable onto itself, whereas the form by name accepts
    // an unchanged name.
    EXPECT_FALSE(globals->rename(x, x, interp));
    // y was never assigned, yet it can receive: it takes over the 1 and x falls back to unknown.
    EXPECT_TRUE(globals->rename(x, y, interp));
    EXPECT_EQ(intOf(y->getValue(nullptr)), 1);
    EXPECT_EQ(x->getValue(nullptr)->type(), VTUnknown);
}

TEST_F(ObjectTableTest, DefaultNamesTakeTheFirstFreeNumber) {
    globals->Insert(new CountedObject("int1", VTInteger));
    globals->Insert(new CountedObject("int3", VTInteger));
    // Counting starts at 1. int1 is taken and int2 is free, so the search stops there and never
    // reaches int3.
    EXPECT_STREQ(globals->getDefObjName(VTInteger).cs(), "int2");
    // No default name exists for a folder, and the answer is an empty string.
    EXPECT_STREQ(globals->getDefObjName(VTFolder).cs(), "");
}

TEST_F(ObjectTableTest, DottedValuesIndexByName) {
    ValueRef five(makeIntValue(5));
    ASSERT_NE(globals->addUpdateVariable(interp, "a.n", five.get(), false, false, true), nullptr);
    Value* object = nullptr;
    int n = 0;
    VunString parts[4];
    // This form also reports how it split the path. The empty part between the two dots is
    // skipped, so "a..n" gives the object "a" and a single part, "n".
    Value* v = globals->atVar("a..n", object, n, parts);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(intOf(v), 5);
    EXPECT_EQ(object, globals->atObj("a", false));
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(parts[0].cs(), "n");
    EXPECT_EQ(globals->atVar("a.none"), nullptr);
    EXPECT_EQ(globals->atVar("none.n"), nullptr);

    // The object form indexes the object itself: a folder gives the value.
    ValueRef got = ValueRef::adopt(globals->atVar("a", 1, parts));
    ASSERT_NE(got.get(), nullptr);
    EXPECT_EQ(intOf(got.get()), 5);
    // With no parts to index by there is no element to fetch, so the answer is null and not the
    // folder itself.
    EXPECT_EQ(globals->atVar("a", 0, parts), nullptr);
}

// A named object whose elements are made on each read: nobody but the
// reader holds them.
class MakingObject : public VunObjectValue {
public:
    MakingObject() : VunObjectValue("maker", VTFunction) {}
    Value* At(Value*, Interpreter*) override {
        Value* made = makeIntValue(9);
        // The single reference is made for the caller, so the value dies as soon as the caller
        // releases it.
        made->addRef();
        return made;
    }
};

// The borrowed walk would hand back a value that died with the reference it
// gave back; such a step yields nothing instead.
TEST_F(ObjectTableTest, DottedWalkThroughAMadeValueYieldsNothing) {
    globals->Insert(new MakingObject());
    // The walk releases each element it gets, and here that was the last reference, so there is
    // nothing it could lend out.
    EXPECT_EQ(globals->atVar("maker.k"), nullptr);
    VunString parts[1] = {"k"};
    // This form passes the reference on to the caller, so the value made by the same object
    // arrives alive.
    ValueRef owned = ValueRef::adopt(globals->atVar("maker", 1, parts));
    ASSERT_NE(owned.get(), nullptr);
    EXPECT_EQ(intOf(owned.get()), 9);
}

TEST_F(ObjectTableTest, VariableServices) {
    ValueRef one(makeIntValue(1));
    VunObjectValue* v = globals->addVariable("v", interp, one.get());
    EXPECT_EQ(globals->atObj("v", false), v);
    EXPECT_EQ(globals->getVariable("v", interp), v);
    // Without a value the variable gets the interpreter's shared noValue object instead of staying
    // empty.
    VunObjectValue* w = globals->addVariable("w", interp, nullptr);
    EXPECT_EQ(w->getValue(nullptr), interp->noValue);
    globals->Insert(new CountedObject("f", VTFunction));
    // getVariable answers only for variables, so a function gives null, while getAddVariable hands
    // back whatever object already has the name.
    EXPECT_EQ(globals->getVariable("f", interp), nullptr);
    EXPECT_EQ(globals->getAddVariable("f"), globals->atObj("f", false));
    EXPECT_EQ(globals->getAddVariable("u")->getValue(nullptr)->type(), VTUnknown);

    EXPECT_TRUE(globals->checkObject("free"));
    EXPECT_FALSE(globals->checkObject("f"));
    static_cast<VariableValue*>(v)->typeBinding = VTInteger;
    // A variable bound to a type keeps its name in use, just as a function does.
    EXPECT_FALSE(globals->checkObject("v"));
    EXPECT_TRUE(globals->checkObject("w"));
    // checkObject does more than ask: the unbound variable "w" gave way, and its name is no longer
    // found in the index.
    EXPECT_EQ(globals->atObj("w", false), nullptr);
    EXPECT_FALSE(globals->is_protected_name("v"));
}

// Locals of the running functions come first; the interpreter's lookup is
// a fake that knows one local called "loc".
TEST_F(ObjectTableTest, LocalsOfRunningFunctionsComeFirst) {
    // Static because the lambda below captures nothing and could not name an ordinary local
    // variable.
    static GlobalVariableValue* local = nullptr;
    GlobalVariableValue cell("loc", nullptr);
    // The cell lives on the C++ stack. This extra reference keeps the count from reaching zero
    // when others release theirs, which would delete it.
    cell.addRef();
    local = &cell;
    vunHooks().localValue = [](void*, const char* name, bool, bool) -> void* {
        return std::string(name) == "loc" ? local : nullptr;
    };
    ValueRef one(makeIntValue(1));
    // The last part of "f.loc" is found among the locals, so the value goes into that cell and no
    // folder "f" is made.
    EXPECT_EQ(globals->addUpdateVariableLocal(interp, "f.loc", one.get(), false, false, false),
              &cell);
    EXPECT_EQ(cell.getValue(nullptr), one.get());
    EXPECT_EQ(globals->atObj("f", false), nullptr);
    EXPECT_EQ(globals->getVariable("loc", interp), &cell);
    Value* global = globals->addUpdateVariableLocal(interp, "g", one.get(), false, false, false);
    EXPECT_EQ(global, globals->atObj("g", false));
    // The pointer is static and outlives the cell, so it is cleared before the cell goes away; the
    // hook then finds no local.
    local = nullptr;
}

TEST_F(ObjectTableTest, VariableSlotsAreNumberedInOrder) {
    auto* a = static_cast<VariableValue*>(globals->getAddVariable("a"));
    auto* b = static_cast<VariableValue*>(globals->getAddVariable("b"));
    // Numbers start at 0 and are handed out in the order of the calls. Each variable also records
    // its own number in linkSlot.
    EXPECT_EQ(globals->storeLink(a), 0);
    EXPECT_EQ(globals->storeLink(b), 1);
    EXPECT_EQ(b->linkSlot, 1);
    // At gives the address of the entry, so it takes one more step to reach the variable.
    EXPECT_EQ(*globals->links->At(1), b);
}

TEST_F(ObjectTableTest, DefinesAreAliases) {
    globals->add_define("_XML_", "1");
    VunObjectValue* alias = globals->atObj("_XML_", false);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->type(), VTAlias);
    EXPECT_STREQ(alias->asString(nullptr, nullptr).cs(), "1");
}

TEST_F(ObjectTableTest, ClassFormatIsTheClassAttribute) {
    const void* cls = classes.table()[VTReal];
    EXPECT_EQ(getPtrToClassFormat(VTReal, nullptr), nullptr);
    // The format is looked up by the class object registered for the type, so it is filed here
    // under that same pointer.
    formats[cls] = "%.3f";
    EXPECT_STREQ(getPtrToClassFormat(VTReal, interp), "%.3f");
    // No format was attached to the class of folders, and the answer is null, not an empty string.
    EXPECT_EQ(getPtrToClassFormat(VTFolder, interp), nullptr);
}

TEST_F(ObjectTableTest, RandomSeedHandlerRearmsTheSeedAndAllowsTheChange) {
    __InitRandomSeed__ = false;
    // The null result raises no objection, so the change goes ahead; the flag set again below
    // makes the generator take its seed anew.
    EXPECT_EQ(InitRandomSeedOnChange(0, nullptr, interp), nullptr);
    EXPECT_TRUE(__InitRandomSeed__);
}

TEST(VarNameTest, PartAfterTheLastDot) {
    struct Row {
        const char* text;
        // A dot in first place doesn't split a name by itself, so ".x" stays whole, but ".a.b" has
        // a later dot and gives "b".
        const char* name;
    } rows[] = {{"x", "x"}, {"a.b", "b"}, {"a.b.c", "c"}, {".x", ".x"}, {".a.b", "b"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(getVarName(row.text).cs(), row.name);
    }
}

// A global table of 1000 objects, some removed by name, some renamed or
// moved into folders: every object is freed exactly once, modules last.
TEST_F(ObjectTableTest, EveryObjectIsFreedOnceModulesLast) {
    std::vector<std::string> log;
    CountedObject::deathLog = &log;
    // The counters run on across tests, so only the differences from these starting points mean
    // anything.
    const int madeBefore = CountedObject::made;
    const int destroyedBefore = CountedObject::destroyed;
    for (int k = 0; k < 1000; ++k) {
        // Ten of the objects are modules: o50, o150 and so on up to o950. Their numbers end in 0,
        // so none of the three loops below touches them.
        const VType type = k % 100 == 50 ? VTModule : VTFunction;
        globals->Insert(new CountedObject(("o" + std::to_string(k)).c_str(), type));
    }
    // Removes o1, o11 and so on, 100 names in all. These objects leave the index but must still be
    // freed with the table.
    for (int k = 1; k < 1000; k += 10) globals->Delete(("o" + std::to_string(k)).c_str());
    for (int k = 2; k < 1000; k += 10)
        EXPECT_TRUE(globals->rename(("o" + std::to_string(k)).c_str(),
                                    ("r" + std::to_string(k)).c_str(), interp));
    // Moves 100 objects into three folders chosen by the remainder of k by 3: o13, for instance,
    // becomes dir1.m13. They are then freed through the folder's table instead of the global one.
    for (int k = 3; k < 1000; k += 10)
        EXPECT_TRUE(globals->rename(
            ("o" + std::to_string(k)).c_str(),
            ("dir" + std::to_string(k % 3) + ".m" + std::to_string(k)).c_str(), interp));
    delete globals;
    // A fresh table takes the place of the deleted one, so that the fixture has a valid one to
    // clean up.
    globals = new IndexedVunObjects(nullptr);
    // The log is a local vector, so the static pointer to it must not outlive this test.
    CountedObject::deathLog = nullptr;
    EXPECT_EQ(CountedObject::made - madeBefore, 1000);
    EXPECT_EQ(CountedObject::destroyed - destroyedBefore, 1000);
    ASSERT_EQ(log.size(), 1000u);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // The last ten deaths are the modules in the order of their insertion: entry 992, for k =
        // 2, is o250.
        EXPECT_EQ(log[990 + k], "o" + std::to_string(k * 100 + 50));
    }
}

}  // namespace

}  // namespace vunobjects_test
