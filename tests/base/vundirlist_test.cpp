// Directory listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/vundir.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "io/io_test_files.h"

namespace {

using iotest::str;

// The system returns directory entries in no fixed order, so lists are sorted before they are
// compared.
std::vector<std::string> sorted(const VunStringVector& v) {
    std::vector<std::string> out;
    for (const VunString& s : v) out.push_back(str(s));
    std::sort(out.begin(), out.end());
    return out;
}

using Names = std::vector<std::string>;

// D/a.txt, D/b.log, D/sub/c.txt, D/sub/deep/d.txt, D/.hid/e.txt
class Listing : public testing::Test {
protected:
    // Parents are created before their contents. The test framework builds a new fixture for each
    // test, so a test may add links or change modes without affecting the others.
    void SetUp() override {
        iotest::writeFile(dir / "a.txt", "a");
        iotest::writeFile(dir / "b.log", "b");
        iotest::makeDir(dir / "sub");
        iotest::writeFile(dir / "sub/c.txt", "c");
        iotest::makeDir(dir / "sub/deep");
        iotest::writeFile(dir / "sub/deep/d.txt", "d");
        iotest::makeDir(dir / ".hid");
        iotest::writeFile(dir / ".hid/e.txt", "e");
    }
    iotest::TempDir dir;
};

TEST_F(Listing, OneDirectory) {
    VunStringVector out;
    // The three flags of this function are, in order: directories only, names with their path, and
    // recursion.
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), VunString("*.txt"), out, false, false, false));
    EXPECT_EQ(sorted(out), Names({"a.txt"}));
    out.clear();
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), VunString("*"), out, false, true, false));
    // The wildcard "*" also matches names that start with a dot, but the entries "." and ".." are
    // left out.
    EXPECT_EQ(sorted(out), Names({dir / ".hid", dir / "a.txt", dir / "b.log", dir / "sub"}));
    out.clear();
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), VunString("*"), out, true, false, false));
    EXPECT_EQ(sorted(out), Names({".hid", "sub"}));
}

TEST_F(Listing, RecursiveListingsEnterVisibleDirectoriesOnly) {
    VunStringVector out;
    // The pattern selects what is listed, not what is entered: "sub" does not match "*.txt", yet
    // its files are found.
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), VunString("*.txt"), out, false, false, true));
    // Bare names without their directories; .hid is not entered.
    EXPECT_EQ(sorted(out), Names({"a.txt", "c.txt", "d.txt"}));
    out.clear();
    VunDir_rdDir(dir.path().c_str(), VunString("*"), out, true, true, true);
    EXPECT_EQ(sorted(out), Names({dir / ".hid", dir / "sub", dir / "sub/deep"}));
    // A subdirectory's entries follow it.
    out.clear();
    VunDir_rdDir(dir.path().c_str(), VunString("*"), out, false, true, true);
    // Finds the position of an entry, or -1. It searches the unsorted list, because the order is
    // what is being tested.
    const auto at = [&](const std::string& s) {
        for (int i = 0; i < out.size(); ++i)
            if (str(out[i]) == s) return i;
        return -1;
    };
    EXPECT_LT(at(dir / "sub"), at(dir / "sub/c.txt"));
    EXPECT_LT(at(dir / "sub/deep"), at(dir / "sub/deep/d.txt"));
}

TEST_F(Listing, RegularExpressionsMatchAnywhereInTheName) {
    VunStringVector out;
    // The expression is not anchored, so it is found in the middle of "b.log".
    const VunRegex re("lo", 0);
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), re, out, false, false, false));
    EXPECT_EQ(sorted(out), Names({"b.log"}));
}

TEST_F(Listing, ALinkBackUpIsListedNotEntered) {
    // The link leads back to the top directory. Entering it would list the tree again, so a.txt
    // would appear more than once.
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "sub/up").c_str()), 0);
    VunStringVector out;
    EXPECT_TRUE(VunDir_rdDir(dir.path().c_str(), VunString("*"), out, false, false, true));
    EXPECT_EQ(std::count(out.begin(), out.end(), VunString("up")), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), VunString("a.txt")), 1);
}

TEST_F(Listing, AnUnopenableDirectoryAddsNothing) {
    VunStringVector out;
    EXPECT_FALSE(VunDir_rdDir((dir / "missing").c_str(), VunString("*"), out, false, false, false));
    EXPECT_TRUE(out.isEmpty());
    // For the same missing directory, this function returns true with an empty list where the free
    // function above returns false, so its result does not reveal the failure.
    EXPECT_TRUE(VunDir::rdDir((dir / "missing").c_str(), VunString("*"), out, false, false, false));
    EXPECT_TRUE(out.isEmpty());
    // Inside a recursive listing a closed directory contributes nothing.
    ASSERT_EQ(::chmod((dir / "sub/deep").c_str(), 0), 0);
    const std::string top = dir.path();
    // The ordinary account used below must be able to enter and read the top directory; only
    // sub/deep is meant to be closed to it. The superuser would read even that one.
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    EXPECT_TRUE(iotest::asUnprivileged(top, [&] {
        VunStringVector inner;
        return VunDir_rdDir(top.c_str(), VunString("*.txt"), inner, false, false, true) &&
               sorted(inner) == Names({"a.txt", "c.txt"});
    }));
    ::chmod((dir / "sub/deep").c_str(), 0755);
}

TEST(VunDirPaths, WildcardDirectoriesExpandPerSubdirectory) {
    iotest::TempDir dir;
    for (const char* sub : {"a", "b", "c"}) {
        iotest::makeDir(dir / sub);
        // Directory c gets no logs folder, only a file with a similar name.
        if (sub[0] != 'c') iotest::makeDir(dir / sub + "/logs");
        iotest::writeFile(dir / sub + "/logs.txt", "x");
    }
    iotest::writeFile(dir / "a/logs/1.log", "1");
    iotest::writeFile(dir / "b/logs/2.log", "2");
    iotest::writeFile(dir / "plain", "not a directory");

    VunStringVector dirs;
    VunDir_rdDir(VunString((dir.path() + "/*/logs").c_str()).split('/', SkipEmptyParts), dirs,
                 true);
    // Only the wildcard part is looked up on disk. The fixed part after it is appended unchecked,
    // so c/logs is in the list although it does not exist, while the file "plain" is not expanded.
    EXPECT_EQ(sorted(dirs), Names({dir / "a/logs", dir / "b/logs", dir / "c/logs"}));

    VunStringVector out;
    // Here the first flag asks for names with their path, unlike in VunDir_rdDir, where it selects
    // directories. Doubled and trailing slashes do no harm, and the missing c/logs adds nothing.
    EXPECT_TRUE(VunDir::rdDir((dir.path() + "//*/logs/").c_str(), VunString("*.log"), out, true,
                              false, false));
    EXPECT_EQ(sorted(out), Names({dir / "a/logs/1.log", dir / "b/logs/2.log"}));
}

TEST(VunDirPaths, AnEmptyRelativePrefixIsTheCurrentDirectory) {
    iotest::TempDir dir;
    iotest::makeDir(dir / "x1");
    iotest::makeDir(dir / "x2");
    iotest::writeFile(dir / "x1/f", "");
    iotest::writeFile(dir / "x2/g", "");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    VunStringVector out;
    EXPECT_TRUE(VunDir::rdDir("x*", VunString("*"), out, true, false, false));
    VunStringVector here;
    VunDir::rdDir("", VunString("x*"), here, false, false, false);
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked.
    ASSERT_EQ(::chdir(old), 0);
    // Names found through a relative pattern stay relative and get no "./" in front.
    EXPECT_EQ(sorted(out), Names({"x1/f", "x2/g"}));
    EXPECT_EQ(sorted(here), Names({"x1", "x2"}));
}

}  // namespace
