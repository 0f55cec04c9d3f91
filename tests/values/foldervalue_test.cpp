// Folders: indexing by name, assignment through an index, name lists, the
// display path and taking over another folder's table.
#include "values/foldervalue.h"

#include "tests/values/object_fixture.h"
#include "values/intvalues.h"
#include "arrays/sarrayvalues.h"
#include "values/stringvalues.h"

namespace {

// Checks folders, values that each show a table of named objects. Most tests build folders in the
// fixture's global table, fill `table` directly and then go through the folder by index, name
// pattern or assignment. Assigning one folder to another makes both show a single table, whose
// ownerFolder moves to the folder that took it over and has to come back when that folder goes.
// Reference counts and CountedObject's running total of destroyed objects show who keeps what
// alive.
class FolderTest : public ObjectWorld {};

TEST_F(FolderTest, IndexByAFunctionNameGivesTheFunction) {
    FolderValue* a = makeFolder(globals, "a", root);
    CountedObject* f = new CountedObject("f", VTFunction);
    a->table->Insert(f);
    ValueRef name(new StringValue("f"));
    ValueRef absent(new StringValue("g"));
    ValueRef number(makeIntValue(1));
    Value* got = a->At(name.get(), interp);
    EXPECT_EQ(got, f);
    // One reference belongs to the table and one was added by At for the caller, who has to
    // release it.
    EXPECT_EQ(f->refCount(), 2);
    got->release();
    EXPECT_EQ(a->At(absent.get(), interp), nullptr);
    // An index that is not a string gives null just as an unknown name does.
    EXPECT_EQ(a->At(number.get(), interp), nullptr);
    // The form taking a list of indexes, here with a single one, must reach the same object.
    Value* indexes[] = {name.get()};
    got = a->At(1, indexes, interp);
    EXPECT_EQ(got, f);
    got->release();
}

TEST_F(FolderTest, AssignmentThroughAnIndexMakesOrUpdatesAVariableInside) {
    FolderValue* a = makeFolder(globals, "a", root);
    ValueRef name(new StringValue("v"));
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    ValueRef number(makeIntValue(1));
    EXPECT_TRUE(a->setIndValue(name.get(), one.get(), interp));
    VunObjectValue* v = a->table->atObj("v", false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type(), VTGlobalVariable);
    // The variable is made in the folder's own table and must not appear among the globals.
    EXPECT_EQ(globals->atObj("v", false), nullptr);
    EXPECT_TRUE(a->setIndValue(name.get(), two.get(), interp));
    // The second assignment keeps the same variable object and changes its value from 1 to 2, so
    // pointers to the variable stay valid.
    EXPECT_EQ(a->table->atObj("v", false), v);
    EXPECT_EQ(static_cast<IntValue*>(v->getValue(nullptr))->value(), 2);
    EXPECT_FALSE(a->setIndValue(number.get(), two.get(), interp));
}

TEST_F(FolderTest, NamesOfTheListWithAWildcard) {
    FolderValue* a = makeFolder(globals, "a", root);
    a->table->Insert(new CountedObject("alpha", VTFunction));
    a->table->Insert(new CountedObject("beta", VTFunction));
    a->table->Insert(new CountedObject("int", VTClass, 1));
    struct Row {
        const char* pattern;
        // Three objects are inserted but the empty pattern lists four names: `Int` comes along
        // with the class `int`. A pattern that matches nothing gives an empty list, not null.
        std::vector<std::string> names;
    } rows[] = {{"", {"alpha", "beta", "int", "Int"}}, {"*a", {"alpha", "beta"}}, {"z*", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        ValueRef list(a->Name(row.pattern, false, interp));
        auto* array = static_cast<SarrayValue*>(list.get());
        std::vector<std::string> names;
        for (int i = 0; i < array->size(0, -1); ++i) names.push_back(array->text(i).cs());
        EXPECT_EQ(names, row.names);
    }
}

TEST_F(FolderTest, DisplayPathListsTheEnclosingFolders) {
    FolderValue* a = makeFolder(globals, "a", root);
    // b goes into a's table with a as its parent; the path is built from these parents, and the
    // root adds only the leading slash.
    FolderValue* b = makeFolder(a->table, "b", a);
    EXPECT_STREQ(b->asString(nullptr, nullptr).cs(), "/a/b");
    EXPECT_TRUE(b->isTextWritable());
}

TEST_F(FolderTest, SetValueTakesOverTheOtherFoldersTable) {
    FolderValue* a = makeFolder(globals, "a", root);
    FolderValue* b = makeFolder(globals, "b", root);
    b->table->Insert(new CountedObject("inner", VTFunction));
    ValueRef number(makeIntValue(1));
    EXPECT_FALSE(a->setValue(number.get(), interp));
    EXPECT_TRUE(a->setValue(b, interp));
    EXPECT_EQ(a->table, b->table);
    // Both folders now show one table, but it names a single owner, the folder that took it over.
    EXPECT_EQ(a->table->ownerFolder, a);
    EXPECT_NE(a->table->atObj("inner", false), nullptr);
    EXPECT_TRUE(a->showInList());
    // The other folder keeps its table and is held by one more reference,
    // which `a` gives back when it goes.
    EXPECT_EQ(b->refCount(), 2);
}

// Assigning the folder whose table is shown already, or a folder showing
// it, keeps one owner: nothing is freed that a folder still shows, and
// when the showing folders go, the owner's table names the owner again
// and dies with it alone.
TEST_F(FolderTest, AssigningASharedTableAgainKeepsOneOwner) {
    FolderValue* b = makeFolder(globals, "b", root);
    b->table->Insert(new CountedObject("inner", VTFunction));
    // The counter is a running total, so the check after the block compares against its value at
    // this point.
    const int destroyedBefore = CountedObject::destroyed;
    {
        ValueRef a(new FolderValue("a", root, true));
        ValueRef c(new FolderValue("c", root, true));
        auto* af = static_cast<FolderValue*>(a.get());
        auto* cf = static_cast<FolderValue*>(c.get());
        EXPECT_TRUE(af->setValue(b, interp));
        EXPECT_TRUE(af->setValue(b, interp));
        EXPECT_TRUE(cf->setValue(af, interp));
        // a already shows this table, so nothing changes hands: c, the last folder to take the
        // table over, stays its owner and becomes the parent of the object added through a.
        EXPECT_TRUE(af->setValue(cf, interp));
        EXPECT_EQ(af->table, b->table);
        EXPECT_EQ(cf->table, b->table);
        // One reference from the globals and one each from a and c. Assigning b to a twice must
        // not count twice.
        EXPECT_EQ(b->refCount(), 3);
        af->table->Insert(new CountedObject("added", VTFunction));
        // The folder assigned last names the table's new objects.
        EXPECT_EQ(b->table->atObj("added", false)->parentFolder, cf);
    }
    EXPECT_EQ(CountedObject::destroyed, destroyedBefore);
    EXPECT_EQ(b->refCount(), 1);
    EXPECT_EQ(b->table->ownerFolder, b);
    // This object had c as its parent while c lived; without the change back to b it would point
    // to a destroyed folder.
    EXPECT_EQ(b->table->atObj("added", false)->parentFolder, b);
    EXPECT_NE(b->table->atObj("inner", false), nullptr);
}

TEST_F(FolderTest, UnlistedFoldersHideAndNewOnesPointAtTheRootTable) {
    FolderValue* hidden = new FolderValue("h", nullptr, false);
    ValueRef hold(hidden);
    EXPECT_FALSE(hidden->showInList());
    // With no parent given, the folder's owner is the global table, although the folder was never
    // inserted there.
    EXPECT_EQ(hidden->owner, globals);
    EXPECT_EQ(hidden->table->ownerFolder, hidden);
}

}  // namespace
