// The file classes' helpers: reading instance fields by type letter, the
// kinds of paths, masks and directory-with-mask names, and the shared record
// of the placeholder class.
#include "io/vunfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "io/filevalues.h"
#include "tests/values/callable_fixture.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// Checks how geinar reads instance fields, how paths and masks are classified, and how file
// classes and their instances behave. The fixture declares a class "holder" with an integer, a
// real and a text field and makes one instance of it for each test. Tests about file classes use
// the fixture mainly for `classes`, in which they declare classes of their own; makeInstance then
// turns a class into an instance whose fields are read back by name or through file(). Several
// checks are about reference counts, because instances share records and lend out field values
// without adding a reference.
class InstanceFields : public CallableWorld {
protected:
    void SetUp() override {
        // The base part comes first because the class below is created in the `classes` of the
        // base fixture.
        CallableWorld::SetUp();
        cls = new UserClassValue("holder", nullptr, classes);
        // The three fields differ in type, so a letter that fits one of them is a mismatch for the
        // others: "i" fits count, "d" fits ratio and "s" fits label.
        cls->addField(new IntValue(7), "count", 0, false);
        cls->addField(new RealValue(2.5), "ratio", 0, false);
        cls->addField(new StringValue("abc"), "label", 0, false);
        instance = ValueRef::adopt(cls->makeInstance(nullptr, 0, 0));
    }
    void TearDown() override {
        // Dropped before the base TearDown, so that the instance does not outlive what the base
        // fixture cleans up.
        instance = ValueRef();
        CallableWorld::TearDown();
    }
    UserClassValue* cls = nullptr;
    ValueRef instance;
};

TEST_F(InstanceFields, LettersCheckTheTypeAndStoreOnlyOnAMatch) {
    int number = -1;
    EXPECT_EQ(geinar(instance.get(), "count", nullptr, "i", &number), 1);
    EXPECT_EQ(number, 7);
    // The preset text shows that a mismatch returns 0 and leaves the caller's variable as it was.
    VunString text("unchanged");
    EXPECT_EQ(geinar(instance.get(), "count", nullptr, "s", &text), 0);
    EXPECT_STREQ(text.cs(), "unchanged");
    double real = 0;
    EXPECT_EQ(geinar(instance.get(), "ratio", nullptr, "d", &real), 1);
    EXPECT_EQ(real, 2.5);
    // Set back from 7, so that the next check can tell an untouched variable from a stored value.
    // The real 2.5 is not cut to 2 for the letter "i".
    number = -1;
    EXPECT_EQ(geinar(instance.get(), "ratio", nullptr, "i", &number), 0);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(geinar(instance.get(), "label", nullptr, "s", &text), 1);
    EXPECT_STREQ(text.cs(), "abc");
    EXPECT_EQ(geinar(instance.get(), "missing", nullptr, "i", &number), 0);
}

TEST_F(InstanceFields, AnyTypeIsBorrowedAndOtherLettersStoreNothing) {
    Value* field = static_cast<ClassInstanceValue*>(instance.get())->getAt("label");
    ASSERT_NE(field, nullptr);
    // Taken before the read, to show below that "F" hands out the field's own pointer without
    // adding a reference. The caller must therefore not release it.
    const int count = field->refCount();
    Value* got = nullptr;
    EXPECT_EQ(geinar(instance.get(), "label", nullptr, "F", &got), 1);
    EXPECT_EQ(got, field);
    EXPECT_EQ(field->refCount(), count);
    // An unknown letter, a digit and an empty string still return 1 for an existing field, so a
    // result of 1 alone does not prove that something was stored.
    for (const char* letters : {"x", "9", ""}) {
        SCOPED_TRACE(letters);
        int untouched = 42;
        EXPECT_EQ(geinar(instance.get(), "count", nullptr, letters, &untouched), 1);
        EXPECT_EQ(untouched, 42);
    }
}

TEST(FilePaths, MasksAreStarsOrQuestionMarksBeforeABracketOrABracketPair) {
    // "[x*" is no mask because its star stands behind a bracket that is never closed, while "a*["
    // is settled by the star before the bracket.
    const struct {
        const char* text;
        bool mask;
    } rows[] = {{"*.c", true},    {"a?b", true},  {"[ab]x", true}, {"x[a", false},
                {"plain", false}, {"[x*", false}, {"a*[", true},   {"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isMask(row.text), row.mask);
    }
}

TEST(FilePaths, SplittingIntoDirectoryAndMask) {
    const struct {
        const char* path;
        bool listing;
        const char* dir;
        const char* mask;
    } rows[] = {
        {"dir/", true, "dir", "*"},      {"/", true, "/", "*"},         {"*.c", true, ".", "*.c"},
        {"name", true, "name", "*"},     {"/name", true, "/name", "*"}, {"/*.c", true, "/", "*.c"},
        {"a/b/*.c", true, "a/b", "*.c"}, {"a/b/c", false, "", ""},      {"", false, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // Both outputs start out filled, so the refused rows show that they are emptied and not
        // left alone.
        VunString dir("x");
        VunString mask("y");
        EXPECT_EQ(splitDirWithMask(row.path, dir, mask), row.listing);
        EXPECT_STREQ(dir.cs(), row.dir);
        EXPECT_STREQ(mask.cs(), row.mask);
    }
}

TEST(FilePaths, KindsOfPaths) {
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place.
    char dir[] = "/tmp/vun_vunfile_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    const std::string file = folder + "/f.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string fifo = folder + "/pipe";
    // The pipe has no writer, so a check that opened it for reading in blocking mode would hang
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder + "/link";
    // The link points to the regular file and is reported as regular, so the kind is that of the
    // target.
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        int kind;
    } rows[] = {
        {"stdin", kFileStdin}, {"stdout", kFileStdout},        {"stderr", kFileStderr},
        {file, kFileRegular},  {folder, kFileDirectory},       {fifo, kFileFifo},
        {link, kFileRegular},  {"/dev/null", kFileCharDevice}, {folder + "/none", kFileUnknown}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(getFileType(row.path.c_str()), row.kind);
    }
    EXPECT_TRUE(isDirWithMask(folder.c_str()));
    EXPECT_TRUE(isDirWithMask((folder + "/*.txt").c_str()));
    // The part before the mask has to be an existing directory; a mask behind a missing folder is
    // not enough.
    EXPECT_FALSE(isDirWithMask((folder + "/none/*.txt").c_str()));
    EXPECT_FALSE(isDirWithMask(file.c_str()));
    std::remove(link.c_str());
    std::remove(fifo.c_str());
    std::remove(file.c_str());
    // rmdir removes empty folders only, so the entries go first.
    rmdir(folder.c_str());
}

TEST_F(InstanceFields, PlaceholderRecordsAreSharedByCopiesAndOutliveTheOriginal) {
    auto* nfile = new NFileClassValue("NF", nullptr, classes, false);
    auto* first = static_cast<FileClassInstance*>(nfile->makeInstance(nullptr, 0, 0));
    // The test holds this reference itself and gives it back with the release() below.
    first->addRef();
    EXPECT_EQ(first->data->descriptor, -1);
    EXPECT_TRUE(first->data->name.isNull());
    EXPECT_EQ(first->data->count, 1);
    auto* copy = static_cast<FileClassInstance*>(first->makeCopy());
    copy->addRef();
    // The copy points to the same record, and count tells how many instances share it: 2 here,
    // then 1 once the first is released. The record has to survive until the last of them goes.
    EXPECT_EQ(copy->data, first->data);
    EXPECT_EQ(copy->data->count, 2);
    first->release();
    EXPECT_EQ(copy->data->count, 1);
    // On a placeholder both calls report 1, although the test never creates a file "x".
    EXPECT_EQ(copy->open("x", 0), 1);
    EXPECT_EQ(copy->close(), 1);
    // Unlike makeCopy, this makes a separate record with a count of its own, starting at 1, so it
    // needs its own release().
    FilePrivateData* deep = copy->data->newDeepCopy();
    EXPECT_NE(deep, copy->data);
    EXPECT_EQ(deep->count, 1);
    deep->release();
    copy->release();
    // A subclass is again a placeholder class.
    UserClassValue* sub = nfile->make_new_subclass("NF2", classes);
    ASSERT_NE(dynamic_cast<NFileClassValue*>(sub), nullptr);
    EXPECT_TRUE(nfile->require_make_new_subclass());
}

// A class declared on a file class is again one: its instances are file
// instances, and without a constructor of its own it has the one it
// inherits (also two levels down); one of its own comes first.
TEST_F(InstanceFields, ASubclassOfTheFileClassMakesFilesAndInheritsTheConstructor) {
    auto* base = new FileClassValue("fd", nullptr, classes);
    // A method named like its class becomes the constructor, "fd" here and "fd3" further down.
    base->addMethod(new BuildFunctionValue("", fFile, "", classes, nullptr), "fd", 0, false, false);
    Value* constructor = base->getConstructor();
    ASSERT_NE(constructor, nullptr);
    EXPECT_FALSE(base->require_make_new_subclass());
    auto* sub = dynamic_cast<FileClassValue*>(base->make_new_subclass("fd2", classes));
    ASSERT_NE(sub, nullptr);
    // The same pointer is expected, so the subclass refers to the inherited constructor itself and
    // not to another function like it.
    EXPECT_EQ(sub->getConstructor(), constructor);
    ValueRef instance = ValueRef::adopt(sub->makeInstance(nullptr, 0, 0));
    EXPECT_NE(dynamic_cast<FileClassInstanceValue*>(instance.get()), nullptr);
    auto* deeper = dynamic_cast<FileClassValue*>(sub->make_new_subclass("fd3", classes));
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->getConstructor(), constructor);
    auto* own = new BuildFunctionValue("", fFile, "", classes, nullptr);
    deeper->addMethod(own, "fd3", 0, false, false);
    // Before addMethod this class answered with the inherited constructor, so a lookup must not
    // hold on to that earlier answer.
    EXPECT_EQ(deeper->getConstructor(), own);
}

// The open file of an instance is read at a remembered field position:
// instances of classes that keep `fobj` at other positions, read in turn,
// each give their own file value; a class without the field, or a field
// holding another kind of value, gives none.
TEST_F(InstanceFields, FileOfEachInstanceFollowsItsOwnClass) {
    auto* first = new FileClassValue("fa", nullptr, classes);
    first->addField(new StringValue(""), "name", 0, false);
    // fobj is the second field here and the first one in the next class, so a position remembered
    // for one class is wrong for the other.
    first->addField(new IntValue(0), "fobj", 0, false);
    auto* second = new FileClassValue("fb", nullptr, classes);
    second->addField(new IntValue(0), "fobj", 0, false);
    second->addField(new IntValue(1), "x", 0, false);
    second->addField(new StringValue(""), "name", 0, false);
    auto* bare = new FileClassValue("fc", nullptr, classes);
    bare->addField(new StringValue(""), "name", 0, false);
    auto make = [](FileClassValue* cls) {
        return ValueRef::adopt(cls->makeInstance(nullptr, 0, 0));
    };
    ValueRef a = make(first);
    ValueRef b = make(second);
    ValueRef c = make(bare);
    // Same class as `a`, but setFile is never called on it: its fobj still holds the integer 0,
    // and file() has to give null.
    ValueRef notOpened = make(first);
    auto* fa = static_cast<FileClassInstanceValue*>(a.get());
    auto* fb = static_cast<FileClassInstanceValue*>(b.get());
    auto* fc = static_cast<FileClassInstanceValue*>(c.get());
    auto* fn = static_cast<FileClassInstanceValue*>(notOpened.get());
    // setFile puts a file value for the new descriptor into fobj, in place of the integer.
    fa->setFile(open("/dev/null", O_RDONLY));
    fb->setFile(open("/dev/null", O_RDONLY));
    Value* fileOfA = fa->getAt("fobj");
    Value* fileOfB = fb->getAt("fobj");
    ASSERT_NE(fileOfA, nullptr);
    ASSERT_NE(fileOfB, nullptr);
    ASSERT_NE(fileOfA, fileOfB);
    // The order switches class at almost every step and puts the class without fobj between two
    // reads that must succeed, so a position left over from the read before would show up.
    const struct {
        FileClassInstanceValue* instance;
        Value* expected;
    } reads[] = {{fa, fileOfA}, {fb, fileOfB}, {fa, fileOfA}, {fc, nullptr},
                 {fb, fileOfB}, {fn, nullptr}, {fa, fileOfA}};
    for (int k = 0; k < static_cast<int>(std::size(reads)); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reads[k].instance->file(), reads[k].expected);
    }
    // The read leaves the field's holders as they were.
    EXPECT_EQ(fileOfA->refCount(), 1);
    // A new file value replaces the old one at the same position.
    fa->setFile(open("/dev/null", O_RDONLY));
    // Read again from the field: the old value had a count of 1, so fileOfA must not be used after
    // the replacement.
    Value* replaced = fa->getAt("fobj");
    EXPECT_NE(replaced, nullptr);
    EXPECT_EQ(fa->file(), replaced);
}

}  // namespace
