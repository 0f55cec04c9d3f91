// Temporary folder and names, path normalisation and file sizes.
#include "io/vundir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "failed_check_pattern.h"
#include "tests/arrays/array_test_support.h"

namespace {

// Checks the VunDir helpers and ReadDirectory against the real file system. Tests that need files
// create them below VunDir::temporary(), which follows TMPDIR, and unlink them at the end. A test
// that changes TMPDIR does so through TmpdirGuard, because the variable belongs to the whole
// process and later tests read it too. Returned VunStrings pass through str, which copies by
// length, so a comparison covers the full text and not just the part before a zero byte.
std::string str(const VunString& s) {
    return std::string(s.cs(), s.length());
}

// Sets TMPDIR for one test and puts the old value back.
class TmpdirGuard {
public:
    explicit TmpdirGuard(const char* value) {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        // Copied before the setenv below, since the pointer from getenv may stop being valid once
        // the environment changes.
        if (hadOld_) old_ = old;
        if (value != nullptr) {
            setenv("TMPDIR", value, 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    ~TmpdirGuard() {
        if (hadOld_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    // Kept beside old_ because an empty old_ alone could mean either an unset variable or one set
    // to "".
    bool hadOld_ = false;
    std::string old_;
};

TEST(VunDir, TemporaryFolderComesFromTmpdir) {
    struct Row {
        const char* tmpdir;
        const char* folder;
    } rows[] = {{"/var/tmp/", "/var/tmp/"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    // A trailing slash in TMPDIR is kept as given, while an empty and an unset variable both fall
    // back to "/tmp".
    for (const Row& r : rows) {
        SCOPED_TRACE(r.folder);
        TmpdirGuard guard(r.tmpdir);
        EXPECT_EQ(str(VunDir::temporary()), r.folder);
    }
}

// Backslashes become slashes and runs of slashes collapse, but a leading pair written with forward
// slashes survives: "//srv//x" gives "//srv/x", whereas the same start in backslashes gives a
// single slash.
TEST(VunDir, Standardize) {
    struct Row {
        VunString path;
        const char* standard;
        const char* folder;
    } rows[] = {
        {"a\\b//c", "a/b/c", "a/b/c/"},
        {"//srv//x", "//srv/x", "//srv/x/"},
        {"\\\\srv\\x", "/srv/x", "/srv/x/"},
        {"/a/b/", "/a/b/", "/a/b/"},
        {"///", "//", "//"},
        {"x", "x", "x/"},
        {"", "", "/"},
        {VunString(), "", "/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.standard);
        EXPECT_EQ(str(VunDir::standardize(r.path)), r.standard);
        // The folder form adds a slash when the standard form does not end in one, so "/a/b/"
        // stays as it is and an empty or null path becomes "/".
        EXPECT_EQ(str(VunDir::standardizeDir(r.path)), r.folder);
    }
}

TEST(VunDir, FileSizeInItsThreeForms) {
    const std::string name = str(VunDir::temporary()) + "/size.txt";
    FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VunDir::fileSize(name.c_str()), 0);
    std::fputs("12345", f);
    // Without the flush the five bytes would still sit in the stdio buffer and the file would
    // still be empty on disk.
    std::fflush(f);
    EXPECT_EQ(VunDir::fileSize(name.c_str()), 5);
    EXPECT_EQ(VunDir::fileSize(fileno(f)), 5);
    std::fseek(f, 2, SEEK_SET);
    EXPECT_EQ(VunDir::fileSize(f), 5);  // the whole file, whatever the position
    EXPECT_EQ(std::ftell(f), 2);
    std::fclose(f);
    ::unlink(name.c_str());
    // A missing file gives -1, which keeps it apart from an empty one, whose size is 0.
    EXPECT_EQ(VunDir::fileSize(name.c_str()), -1);
    EXPECT_EQ(VunDir::fileSize(-1), -1);
}

TEST(VunDirDeathTest, FileSizeOfANullStreamIsAFailedCheck) {
    // The cast picks the stream overload; a bare nullptr would fit the file name overload as well.
    EXPECT_DEATH(VunDir::fileSize(static_cast<FILE*>(nullptr)), failedCheck("f", "fileSize"));
}

TEST(VunDir, TempFileNameCreatesAPrivateFile) {
    const std::string dir = str(VunDir::temporary());
    const std::string tmpdirWithSlash = dir + "/";
    TmpdirGuard guard(tmpdirWithSlash.c_str());
    const VunString name = VunDir::tempFileName("tmp", VunString());
    const std::string prefix = dir + "/tmp";  // the doubled separator collapses
    // Six generated characters follow the prefix: with "/tmp" as the folder, "/tmp/tmp" has 8
    // characters and the name 14.
    ASSERT_EQ(name.length(), static_cast<int>(prefix.size()) + 6);
    EXPECT_EQ(str(name).substr(0, prefix.size()), prefix);
    struct stat st;
    ASSERT_EQ(::stat(name.cs(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // The first file still exists at this point, so the second call has to find another name.
    const VunString other = VunDir::tempFileName("tmp", VunString());
    EXPECT_NE(str(other), str(name));
    ::unlink(name.cs());
    ::unlink(other.cs());
}

TEST(VunDir, TempFileNameInAGivenFolder) {
    const std::string dir = str(VunDir::temporary()) + "/sub";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const VunString name = VunDir::tempFileName("pre", VunString(dir.c_str()));
    // The 4 is the length of "/pre".
    EXPECT_EQ(str(name).substr(0, dir.size() + 4), dir + "/pre");
    ::unlink(name.cs());
    EXPECT_TRUE(VunDir::tempFileName("pre", "/nonexistent-folder").isNull());
    ::rmdir(dir.c_str());
}

TEST(VunDir, CreateTempFileHandsOverTheDescriptor) {
    int fd = -1;
    const VunString name = VunDir::createTempFile("tmp", VunString(), &fd);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(VunDir::fileSize(name.cs()), 3);
    ::unlink(name.cs());
    EXPECT_TRUE(VunDir::createTempFile("tmp", "/nonexistent-folder", &fd).isNull());
    // fd still held the number of the closed descriptor, so -1 shows that a failed call resets it.
    EXPECT_EQ(fd, -1);
}

// ---- ReadDirectory ------------------------------------------------------------------------------

// The names of a listing, sorted, each followed by '|'.
std::string sortedNames(SarrayValue* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->storage().size; ++i) names.push_back(str(list->text(i)));
    // The system returns directory entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + "|";
    return joined;
}

TEST(ReadDirectory, ListsTheMatchingEntriesWithoutDotAndDotDot) {
    const std::string dir = std::string(VunDir::temporary().cs()) + "/readdir_test";
    ::mkdir(dir.c_str(), 0700);
    for (const char* name : {"a1.txt", "a2.txt", "b.txt", ".hidden", "a3.dat"})
        ::close(::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));
    ::mkdir((dir + "/asub").c_str(), 0700);

    // "*" also matches the hidden file and the subfolder; "a?.*" leaves out "asub", which has no
    // dot after its second character.
    const struct {
        const char* mask;
        const char* names;
    } rows[] = {{"a*.txt", "a1.txt|a2.txt|"},
                {"*", ".hidden|a1.txt|a2.txt|a3.dat|asub|b.txt|"},
                {"a?.*", "a1.txt|a2.txt|a3.dat|"},
                {"zz*", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        ValueRef list(ReadDirectory(VunString(dir.c_str()), VunString(row.mask), nullptr));
        // A mask that matches nothing still gives a list, an empty one; null is kept for a folder
        // that cannot be opened.
        ASSERT_TRUE(list);
        EXPECT_EQ(sortedNames(static_cast<SarrayValue*>(list.get())), row.names);
    }
    std::filesystem::remove_all(dir);
}

TEST(ReadDirectory, AOneCharacterNameIsOpenedAsItIs) {
    // "/" is not made "//"; "." lists the working directory.
    ValueRef root(ReadDirectory(VunString("/"), VunString("tmp"), nullptr));
    ASSERT_TRUE(root);
    // A mask without wildcards matches one exact name, so the other entries of the root do not
    // matter.
    EXPECT_EQ(sortedNames(static_cast<SarrayValue*>(root.get())), "tmp|");
    ValueRef here(ReadDirectory(VunString("."), VunString("*"), nullptr));
    EXPECT_TRUE(here);
}

TEST(ReadDirectory, AFolderThatCannotBeOpenedIsReported) {
    ErrorSink errors;
    EXPECT_EQ(ReadDirectory(VunString("/no/such/folder"), VunString("*"), nullptr), nullptr);
    EXPECT_EQ(errors.text, "dir not found\n");
}

}  // namespace
