// Standard places, path texts, file tests, sizes and times, changes,
// temporary names and file comparison.
#include "base/vundir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "failed_check_pattern.h"
#include "io/io_test_files.h"

namespace {

using iotest::str;

TEST(VunDir, TemporaryFolderComesFromTmpdir) {
    struct Row {
        const char* tmpdir;
        const char* folder;
    } rows[] = {{"/var/tmp/", "/var/tmp/"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    // The variable's text is returned as it stands, including a trailing slash, so callers that
    // append a name must cope with both endings. An empty value counts the same as an unset one.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.folder);
        iotest::EnvGuard guard("TMPDIR", r.tmpdir);
        EXPECT_EQ(str(VunDir::temporary()), r.folder);
    }
}

TEST(VunDir, Standardize) {
    // Backslashes become slashes and repeated separators collapse to one, except that a path
    // starting with two forward slashes keeps both. Two leading backslashes do not get this
    // treatment and end as a single slash. The folder form adds a closing slash where there is
    // none, so an empty or null path turns into "/".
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
        EXPECT_EQ(str(VunDir::standardizeDir(r.path)), r.folder);
    }
}

TEST(VunDir, FileSizeInItsThreeForms) {
    const std::string name = str(VunDir::temporary()) + "/size.txt";
    FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // An existing empty file has size 0, which callers can tell from the -1 of a missing one.
    EXPECT_EQ(VunDir::fileSize(name.c_str()), 0);
    std::fputs("12345", f);
    // The text sits in the stream's buffer until it is flushed, and a size asked for by name or
    // descriptor counts only what has reached the file.
    std::fflush(f);
    EXPECT_EQ(VunDir::fileSize(name.c_str()), 5);
    EXPECT_EQ(VunDir::fileSize(fileno(f)), 5);
    // The position is moved away from the end to show that the stream form neither depends on it
    // nor leaves it changed.
    std::fseek(f, 2, SEEK_SET);
    EXPECT_EQ(VunDir::fileSize(f), 5);  // the whole file, whatever the position
    EXPECT_EQ(std::ftell(f), 2);
    std::fclose(f);
    ::unlink(name.c_str());
    EXPECT_EQ(VunDir::fileSize(name.c_str()), -1);
    EXPECT_EQ(VunDir::fileSize(-1), -1);
}

TEST(VunDirDeathTest, FileSizeOfANullStreamIsAFailedCheck) {
    // A null stream stops the program, whereas a missing name or an invalid descriptor is an
    // ordinary failure reported as -1.
    EXPECT_DEATH(VunDir::fileSize(static_cast<FILE*>(nullptr)), failedCheck("f", "fileSize"));
}

TEST(VunDir, TempFileNameCreatesAPrivateFile) {
    const std::string dir = str(VunDir::temporary());
    const std::string tmpdirWithSlash = dir + "/";
    // With a slash already at the end of the folder, simply joining folder, separator and prefix
    // would give two slashes in the name.
    iotest::EnvGuard guard("TMPDIR", tmpdirWithSlash.c_str());
    const VunString name = VunDir::tempFileName("tmp", VunString());
    const std::string prefix = dir + "/tmp";  // the doubled separator collapses
    // Six generated characters follow the prefix, so the length is that of "<folder>/tmp" plus 6.
    ASSERT_EQ(name.length(), static_cast<int>(prefix.size()) + 6);
    EXPECT_EQ(str(name).substr(0, prefix.size()), prefix);
    struct stat st;
    // The file already exists when the name is returned, empty and open to its owner alone. This
    // reserves the name, and it leaves the caller to delete the file.
    ASSERT_EQ(::stat(name.cs(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // The first file is still in place here, so the second call has to settle on a different name.
    const VunString other = VunDir::tempFileName("tmp", VunString());
    EXPECT_NE(str(other), str(name));
    ::unlink(name.cs());
    ::unlink(other.cs());
}

TEST(VunDir, TempFileNameInAGivenFolder) {
    const std::string dir = str(VunDir::temporary()) + "/sub";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const VunString name = VunDir::tempFileName("pre", VunString(dir.c_str()));
    // The four extra characters are the separator and the three letters of the prefix.
    EXPECT_EQ(str(name).substr(0, dir.size() + 4), dir + "/pre");
    ::unlink(name.cs());
    // A folder that cannot be used gives a null name instead of a failed check, so callers have to
    // test the result.
    EXPECT_TRUE(VunDir::tempFileName("pre", "/nonexistent-folder").isNull());
    ::rmdir(dir.c_str());
}

TEST(VunDir, CreateTempFileHandsOverTheDescriptor) {
    int fd = -1;
    // The file comes back open for writing, and closing the descriptor is up to the caller.
    const VunString name = VunDir::createTempFile("tmp", VunString(), &fd);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(VunDir::fileSize(name.cs()), 3);
    ::unlink(name.cs());
    // fd still holds the number of the descriptor closed above, so finding -1 afterwards proves
    // that a failure overwrites it.
    EXPECT_TRUE(VunDir::createTempFile("tmp", "/nonexistent-folder", &fd).isNull());
    EXPECT_EQ(fd, -1);
}

// A null string shows as "<null>" so that null and empty differ.
std::string shown(const VunString& s) { return s.isNull() ? "<null>" : str(s); }

TEST(VunDir, PathSplitting) {
    // The three functions cut the same path differently. fileNameWExt drops the separator and
    // fileExtension drops the dot, but fileNameSplit keeps both, so its three parts joined give
    // the path back: "/a/b/" + "name" + ".txt". A null part means that the separator or dot is
    // absent, an empty one that nothing stands beside it: "x." has an empty extension and "x" has
    // none. A dot in a folder name does not count, and a backslash separates like a slash.
    struct Row {
        const char* path;
        int start;
        const char* nameWExt;
        const char* dir;       // of fileNameWExt
        const char* ext;       // of fileExtension
        const char* base;      // of fileExtension
        const char* bare;      // of fileNameSplit
        const char* splitDir;  // of fileNameSplit
        const char* splitExt;  // of fileNameSplit
    } rows[] = {
        {"/a/b/name.txt", 5, "name.txt", "/a/b", "txt", "/a/b/name", "name", "/a/b/", ".txt"},
        {"name", 0, "name", "<null>", "<null>", "name", "name", "<null>", "<null>"},
        {"a.b/c", 4, "c", "a.b", "<null>", "a.b/c", "c", "a.b/", "<null>"},
        {"dir/.hidden", 4, ".hidden", "dir", "hidden", "dir/", "", "dir/", ".hidden"},
        {"x.", 0, "x.", "<null>", "", "x", "x", "<null>", "."},
        {"/x", 1, "x", "", "<null>", "/x", "x", "/", "<null>"},
        {"a\\b.c", 2, "b.c", "a", "c", "a\\b", "b", "a\\", ".c"},
        {"dir/", 4, "", "dir", "<null>", "dir/", "", "dir/", "<null>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        VunString dir, base, splitDir, splitExt;
        EXPECT_EQ(VunDir::fileNameStartPosition(r.path), r.start);
        EXPECT_EQ(shown(VunDir::fileNameWExt(r.path, &dir)), r.nameWExt);
        EXPECT_EQ(shown(dir), r.dir);
        EXPECT_EQ(shown(VunDir::fileExtension(r.path, &base)), r.ext);
        EXPECT_EQ(shown(base), r.base);
        EXPECT_EQ(shown(VunDir::fileNameSplit(r.path, &splitDir, &splitExt)), r.bare);
        EXPECT_EQ(shown(splitDir), r.splitDir);
        EXPECT_EQ(shown(splitExt), r.splitExt);
    }
}

TEST(VunDir, SettingExtensions) {
    // The extension may be given with or without its dot, and only one dot is written. An empty
    // extension still adds the dot, so "a.b/c" becomes "a.b/c.", because the dot in the folder
    // name is not taken for an extension.
    struct Row {
        const char* path;
        const char* ext;
        const char* set;
        const char* setIfNone;
    } rows[] = {
        {"x.", "txt", "x.txt", "x."},  // a name ending in "." has an extension
        {"a/b.c", "txt", "a/b.txt", "a/b.c"},
        {"a/b", ".txt", "a/b.txt", "a/b.txt"},
        {"a.b/c", "", "a.b/c.", "a.b/c."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(str(VunDir::setExtension(r.path, r.ext)), r.set);
        EXPECT_EQ(str(VunDir::setExtensionIfNone(r.path, r.ext)), r.setIfNone);
    }
}

TEST(VunDir, UrlsAndAbsolutePaths) {
    EXPECT_TRUE(VunDir::isUrl("http://host/x"));
    EXPECT_TRUE(VunDir::isUrl("ftp://host"));
    // The scheme is compared with regard to case, and https is not among the recognized ones.
    EXPECT_FALSE(VunDir::isUrl("HTTP://host"));
    EXPECT_FALSE(VunDir::isUrl("https://host"));
    EXPECT_FALSE(VunDir::isUrl(VunString()));
    const std::string cwd = str(VunDir::current());
    ASSERT_FALSE(cwd.empty());
    // The closing slash lets a relative name be appended directly, as the expected absolute path
    // below does.
    EXPECT_EQ(cwd.back(), '/');
    EXPECT_EQ(str(VunDir::makeAbsolutePath("x")), cwd + "x");
    EXPECT_EQ(str(VunDir::makeAbsolutePath("/y")), "/y");
}

TEST(VunDir, HomeAndDesktop) {
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(str(VunDir::userHome()), home);
    EXPECT_EQ(str(VunDir::userDataHome()), home);
    EXPECT_EQ(str(VunDir::desktop()), home + "/Desktop");
    // Without the variable the result is null; no other source for the home folder is tried.
    iotest::EnvGuard unset("HOME", nullptr);
    EXPECT_TRUE(VunDir::userHome().isNull());
}

TEST(VunDir, CurrentDateTimeIsTheCtimeText) {
    const VunString now = currentDateTime();
    // The C library's ctime text looks like "Thu Jan  1 00:00:00 1970" and ends in a newline.
    // Without the newline it has 24 characters, with the first colon at index 13.
    ASSERT_EQ(now.length(), 24);
    EXPECT_EQ(now[3], ' ');
    EXPECT_EQ(now[13], ':');
    EXPECT_NE(now.last(), '\n');
}

TEST(VunDir, FileTestsAndTimes) {
    iotest::TempDir dir;
    const std::string file = dir / "f.txt";
    iotest::writeFile(file, "abc");
    EXPECT_TRUE(VunDir::fileExists(file.c_str()));
    EXPECT_TRUE(VunDir::isRegular(file.c_str()));
    EXPECT_FALSE(VunDir::isDirectory(file.c_str()));
    EXPECT_FALSE(VunDir::isRegular(dir.path().c_str()));
    EXPECT_TRUE(VunDir::isReadable(file.c_str()));
    EXPECT_TRUE(VunDir::isWriteable(file.c_str()));
    EXPECT_TRUE(VunDir::isReadWrite(file.c_str()));
    EXPECT_GT(VunDir::fileModification(file.c_str()), 0);
    EXPECT_GT(VunDir::fileCreation(file.c_str()), 0);
    const std::string missing = dir / "missing";
    EXPECT_FALSE(VunDir::fileExists(missing.c_str()));
    EXPECT_FALSE(VunDir::isReadable(missing.c_str()));
    // Failure values differ between the queries: a missing file has time 0 but size -1, since 0 is
    // a valid size.
    EXPECT_EQ(VunDir::fileModification(missing.c_str()), 0);
    EXPECT_EQ(VunDir::fileCreation(missing.c_str()), 0);
    EXPECT_EQ(VunDir::fileSize(missing.c_str()), -1);
}

TEST(VunDir, IsDirectoryIgnoresTrailingSeparators) {
    iotest::TempDir dir;
    const std::string sub = dir / "dir";
    iotest::makeDir(sub);
    // Trailing separators of either kind are ignored, but a path made only of them must remain the
    // root. Stripping it completely would leave the empty path, which is not a directory.
    for (const std::string& path :
         {sub, sub + "///", sub + "/\\", std::string("/"), std::string("///")}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(VunDir::isDirectory(path.c_str()));
    }
    EXPECT_FALSE(VunDir::isDirectory(""));
    EXPECT_FALSE(VunDir::isDirectory((dir / "none/").c_str()));
}

TEST(VunDir, CreateRenameAndDelete) {
    iotest::TempDir dir;
    const std::string sub = dir / "new";
    // The process mask is cleared so that the mode passed to the system shows unchanged. Under the
    // common mask 022, a request for 0777 would also end as 0755 and the check below would prove
    // nothing.
    const mode_t old = ::umask(0);
    EXPECT_TRUE(VunDir::createDirectory(sub.c_str()));
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // An existing directory counts as a failure, and missing parents are not created.
    EXPECT_FALSE(VunDir::createDirectory(sub.c_str()));
    EXPECT_FALSE(VunDir::createDirectory((dir / "no/parent").c_str()));

    const std::string a = dir / "a";
    const std::string b = dir / "b";
    iotest::writeFile(a, "x");
    EXPECT_TRUE(VunDir::renameFile(a.c_str(), b.c_str()));
    EXPECT_FALSE(VunDir::fileExists(a.c_str()));
    EXPECT_FALSE(VunDir::renameFile(a.c_str(), b.c_str()));

    // The flag starts as true, so the check below shows that deleteFile clears it on success. It
    // is reset before the next call because a missing file is a failure but not a denial.
    bool denied = true;
    EXPECT_TRUE(VunDir::deleteFile(b.c_str(), &denied));
    EXPECT_FALSE(denied);
    EXPECT_FALSE(VunDir::fileExists(b.c_str()));
    denied = true;
    EXPECT_FALSE(VunDir::deleteFile(b.c_str(), &denied));  // missing
    EXPECT_FALSE(denied);
}

TEST(VunDir, DeleteInAnUnwritableDirectoryIsDenied) {
    iotest::TempDir dir;
    const std::string locked = dir / "locked";
    iotest::makeDir(locked);
    const std::string file = locked + "/f";
    iotest::writeFile(file, "x");
    // Removing a file needs write permission on its directory, not on the file itself, so the mode
    // is changed there.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // The superuser is not held back by permission bits, so the deletion has to run under an
    // ordinary account to be refused.
    EXPECT_TRUE(iotest::asUnprivileged(locked, [&] {
        bool denied = false;
        return !VunDir::deleteFile(file.c_str(), &denied) && denied;
    }));
    EXPECT_TRUE(VunDir::fileExists(file.c_str()));
}

TEST(VunDir, FilesEqual) {
    iotest::TempDir dir;
    const std::string empty1 = dir / "e1", empty2 = dir / "e2";
    iotest::writeFile(empty1, "");
    iotest::writeFile(empty2, "");
    // Larger than one comparison chunk, differing in its last byte.
    std::string big(300000, 'q');
    const std::string a = dir / "a", b = dir / "b", c = dir / "c";
    iotest::writeFile(a, big);
    iotest::writeFile(b, big);
    // The sizes stay equal and the first 299999 bytes match, so only a comparison that reads to
    // the very end can tell the files apart.
    big.back() = 'r';
    iotest::writeFile(c, big);
    iotest::writeFile(dir / "short", "q");
    struct Row {
        std::string x, y;
        bool equal, error;
    } rows[] = {
        {empty1, empty2, true, false},
        {a, a, true, false},
        {a, b, true, false},
        {a, c, false, false},
        {a, dir / "short", false, false},
        {a, dir / "missing", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x + " " + r.y);
        // The flag starts as the opposite of the expected value, so a call that fails to set it is
        // noticed in each row. Files of different size are merely unequal; a missing file is an
        // error.
        bool error = !r.error;
        EXPECT_EQ(VunDir::filesEqual(r.x.c_str(), r.y.c_str(), &error), r.equal);
        EXPECT_EQ(error, r.error);
    }
}

TEST(VunDir, FilesEqualOfAnUnreadableFileIsAnError) {
    iotest::TempDir dir;
    const std::string a = dir / "a", b = dir / "b";
    iotest::writeFile(a, "same");
    iotest::writeFile(b, "same");
    // Mode 0200 leaves the file writable but not readable. Both files have the same content, so
    // the result can be false only because reading fails.
    ASSERT_EQ(::chmod(b.c_str(), 0200), 0);
    EXPECT_TRUE(iotest::asUnprivileged(dir.path(), [&] {
        bool error = false;
        return !VunDir::filesEqual(a.c_str(), b.c_str(), &error) && error;
    }));
}

}  // namespace
