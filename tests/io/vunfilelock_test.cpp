// Advisory lock files.
#include "io/vunfilelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/io_test_files.h"

namespace {

using iotest::readFile;
using iotest::str;
using iotest::writeFile;

// Every test starts and ends with no lock held and puts USERNAME back.
class FileLock : public testing::Test {
protected:
    // The list is static and shared by all locks of the process, so entries of an earlier test
    // would count here too.
    void SetUp() override { VunFileLock::LockedFiles.clear(); }
    // Runs before the members are destroyed, so the lock files are removed while the temporary
    // folder still exists.
    void TearDown() override { VunFileLock::unlockAll(); }
    iotest::EnvGuard user{"USERNAME", std::getenv("USERNAME")};
    iotest::TempDir dir;
};

// The lock lies beside its file, with a dot before the last part and ".lock" behind it;
// backslashes are turned into slashes before the split.
TEST_F(FileLock, LockFileNames) {
    struct Row {
        const char* file;
        const char* lock;
    } rows[] = {
        {"/d/f.txt", "/d/.f.txt.lock"},
        {"f.txt", ".f.txt.lock"},
        {"/f.txt", "/.f.txt.lock"},  // beside a file in the root
        {"a\\b", "a/.b.lock"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(str(VunFileLock(r.file).lockFileName()), r.lock);
    }
}

TEST_F(FileLock, LockWritesWhoAndWhen) {
    setenv("USERNAME", "u1", 1);
    const std::string file = dir / "f.txt";
    writeFile(file, "data");
    VunFileLock lock(file.c_str());
    // With a zero umask the file shows the mode that lock() asks for; under a umask of 022 the
    // expected 0664 would appear as 0644.
    const mode_t old = ::umask(0);
    EXPECT_TRUE(lock.lock());
    ::umask(old);
    const std::string lockName = dir / ".f.txt.lock";
    const std::string content = readFile(lockName);
    // The fixed text with the user name has 13 characters and the time between the last quotes 24,
    // so 37 in all. The opening quote of the time is at index 11.
    ASSERT_EQ(content.size(), std::string("by 'u1' on ''").size() + 24);
    EXPECT_EQ(content.substr(0, 11), "by 'u1' on ");
    EXPECT_EQ(content[11], '\'');
    EXPECT_EQ(content.back(), '\'');
    struct stat st;
    ASSERT_EQ(::stat(lockName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);

    VunString seen;
    EXPECT_TRUE(lock.isLocked(&seen));
    EXPECT_EQ(str(seen), content);
    EXPECT_TRUE(lock.isLockedInCurrentSession());
    EXPECT_FALSE(lock.isLockedInOtherSession());

    EXPECT_TRUE(lock.lock());  // twice: still ours, listed once
    EXPECT_EQ(VunFileLock::LockedFiles.size(), 1);
    EXPECT_EQ(readFile(lockName), content);
}

TEST_F(FileLock, WithoutUserNameTheNameIsEmpty) {
    unsetenv("USERNAME");
    const std::string file = dir / "g";
    VunFileLock lock(file.c_str());  // a missing file in a writable directory
    EXPECT_TRUE(lock.lock());
    const std::string content = readFile(dir / ".g.lock");
    EXPECT_EQ(content.substr(0, 10), "by '' on '");
    EXPECT_EQ(content.size(), std::string("by '' on ''").size() + 24);
}

TEST_F(FileLock, AnotherSessionsLockIsLeftAlone) {
    const std::string file = dir / "f";
    writeFile(file, "x");
    // Written by hand and not through lock(), so the name is missing from LockedFiles. That is
    // what makes the lock count as another session's.
    writeFile(dir / ".f.lock", "by 'other' on 'then'");
    VunFileLock lock(file.c_str());
    EXPECT_FALSE(lock.lock());
    EXPECT_EQ(readFile(dir / ".f.lock"), "by 'other' on 'then'");
    EXPECT_FALSE(lock.isLockedInCurrentSession());
    VunString content;
    EXPECT_TRUE(lock.isLockedInOtherSession(&content));
    EXPECT_EQ(str(content), "by 'other' on 'then'");
    EXPECT_TRUE(VunFileLock::LockedFiles.isEmpty());
}

TEST_F(FileLock, ALinkAtTheLockNameIsNotFollowed) {
    const std::string file = dir / "f";
    const std::string target = dir / "target";
    writeFile(target, "precious");
    ASSERT_EQ(::symlink(target.c_str(), (dir / ".f.lock").c_str()), 0);
    EXPECT_FALSE(VunFileLock(file.c_str()).lock());
    EXPECT_EQ(readFile(target), "precious");
    // A dangling link is refused as well.
    ::unlink(target.c_str());
    EXPECT_FALSE(VunFileLock(file.c_str()).lock());
    // Creating a file through a dangling link would bring the target into being, so its absence
    // shows that the link was not used.
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
}

TEST_F(FileLock, OnlyOneOfTwoRacingProcessesGetsTheLock) {
    const std::string file = dir / "race";
    // One round may pass without the two processes really overlapping, so the race is repeated.
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                // The read waits until the write end is closed everywhere, so each child has to
                // close its own copy first; otherwise it would wait for itself. The parent closes
                // its copy after both forks.
                char go;
                ::close(ready[1]);
                (void)!::read(ready[0], &go, 1);  // both start together
                // _exit skips the destructors and the TearDown of the copied fixture, which would
                // otherwise remove the folder the parent still uses.
                _exit(VunFileLock(file.c_str()).lock() ? 0 : 1);
            }
        }
        ::close(ready[0]);
        ::close(ready[1]);  // releases both children
        int winners = 0;
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) ++winners;
        }
        EXPECT_EQ(winners, 1) << "round " << round;
        ::unlink((dir / ".race.lock").c_str());
    }
}

TEST_F(FileLock, AReadOnlyFileCannotBeLocked) {
    const std::string file = dir / "ro";
    writeFile(file, "x");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The folder is open to everybody, so the refusal comes from the file's own mode. The check
    // runs unprivileged because root is not held back by permission bits.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = file;
    EXPECT_TRUE(iotest::asUnprivileged(dir.path(), [&] {
        VunFileLock lock(path.c_str());
        return lock.isReadOnly() && !lock.lock();
    }));
    EXPECT_NE(::access((dir / ".ro.lock").c_str(), F_OK), 0);
    EXPECT_FALSE(VunFileLock((dir / "missing").c_str()).isReadOnly());
}

TEST_F(FileLock, UnlockingAndForgetting) {
    const std::string a = dir / "a", b = dir / "b";
    VunFileLock lockA(a.c_str()), lockB(b.c_str());
    EXPECT_TRUE(lockA.unlock(true));  // not locked: nothing happens
    ASSERT_TRUE(lockA.lock());
    ASSERT_TRUE(lockB.lock());
    // With true the lock file and the list entry both go; with false, as for lockB below, the
    // entry stays.
    EXPECT_TRUE(lockA.unlock(true));
    EXPECT_FALSE(lockA.isLocked());
    EXPECT_FALSE(lockA.isLockedInCurrentSession());
    EXPECT_TRUE(lockB.unlock(false));  // removed, but still listed
    EXPECT_FALSE(lockB.isLocked());
    EXPECT_TRUE(lockB.isLockedInCurrentSession());
    ASSERT_TRUE(lockB.lock());
    // lockB was still listed when it was locked again, and it must not be entered twice.
    EXPECT_EQ(VunFileLock::LockedFiles.size(), 1);

    ASSERT_TRUE(lockA.lock());
    VunFileLock::unlockAll();
    EXPECT_TRUE(VunFileLock::LockedFiles.isEmpty());
    EXPECT_NE(::access((dir / ".a.lock").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir / ".b.lock").c_str(), F_OK), 0);
}

}  // namespace
