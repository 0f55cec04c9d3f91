// The file that replaces another only when whole: the old file stays until
// the commit, the new one takes its mode, links and devices are written
// through, and a failure leaves the old file and no temporary file.
#include "base/replacingfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/vunsignal.h"
#include "tests/confined_child.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

class ReplacingFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") /
                  ("replacing." + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = folder_ / "f.txt";
        std::ofstream(target_) << "old";
        ::chmod(target_.c_str(), 0640);
    }
    void TearDown() override { fs::remove_all(folder_); }
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
    fs::path target_;
};

TEST_F(ReplacingFileTest, TheOldFileStaysUntilTheCommit) {
    {
        ReplacingFile file(target_.c_str(), 0600);
        ASSERT_GE(file.fd(), 0);
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(readWhole(target_), "old");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readWhole(target_), "new");
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), 1);
}

TEST_F(ReplacingFileTest, AFailureOrNoCommitLeavesTheOldFileAlone) {
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed);
        {
            ReplacingFile file(target_.c_str(), 0600);
            ASSERT_TRUE(file.write("partial", 7));
            if (failed) {
                file.fail(ENOSPC);
                EXPECT_FALSE(file.commit());
                EXPECT_EQ(file.error(), ENOSPC);
            }
        }
        EXPECT_EQ(readWhole(target_), "old");
        EXPECT_EQ(entries(), 1);
    }
}

// A process ended by SIGTERM, SIGHUP or SIGINT in the middle of a rewrite
// leaves the old file and no hidden copy (the copy stayed, up to its full
// size, next to the target).
TEST_F(ReplacingFileTest, ASignalThatEndsTheProcessRemovesTheHiddenCopy) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            set_vun_signal_handler(0, nullptr, "");
            ReplacingFile file(target_.c_str(), 0600);
            const bool wrote = file.write("partial", 7);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], wrote ? "w" : "f", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char told = 0;
        ASSERT_EQ(::read(ready[0], &told, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(told, 'w');
        EXPECT_EQ(entries(), 2) << "the hidden copy is being written";
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(readWhole(target_), "old");
        EXPECT_EQ(entries(), 1);
    }
}

TEST_F(ReplacingFileTest, ALinkHasItsTargetReplacedUnlessToldOtherwise) {
    const fs::path link = folder_ / "link";
    fs::create_symlink(target_, link);
    {
        ReplacingFile file(link.c_str(), 0600);
        ASSERT_TRUE(file.write("through", 7));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readWhole(target_), "through");
    {
        ReplacingFile file(link.c_str(), 0600, false);
        ASSERT_TRUE(file.write("own", 3));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readWhole(link), "own");
    EXPECT_EQ(readWhole(target_), "through");
}

TEST_F(ReplacingFileTest, ADeviceIsWrittenNotReplaced) {
    ReplacingFile file("/dev/null", 0600);
    ASSERT_GE(file.fd(), 0);
    ASSERT_TRUE(file.write("x", 1));
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Files the writer does not own, checked as an ordinary user (the superuser
// may write anything): a read-only one is refused and stays as it was, a
// writable one is written in place and stays its owner's. Each check runs
// whole in the child, which may be a new run of this test.
TEST_F(ReplacingFileTest, OtherUsersFilesAreRefusedOrWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
    const auto asOther = [](mode_t mode, bool refused) {
        // A folder every user reaches: the private temporary folder may not.
        char pattern[] = "/tmp/replacing.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::_Exit(2);
        const fs::path open = pattern;
        ::chmod(open.c_str(), 0777);
        const std::string target = (open / "f.txt").string();
        std::ofstream(target) << "old";
        ::chmod(target.c_str(), mode);
        // The other user is a process of its own, so that the folder can
        // be removed afterwards.
        const pid_t other = ::fork();
        if (other == 0) {
            if (::setuid(65534) != 0) std::_Exit(2);
            ReplacingFile file(target.c_str(), 0600);
            const bool ok = refused ? file.fd() < 0 && file.error() == EACCES
                                    : file.write("new", 3) && file.commit();
            std::_Exit(ok ? 0 : 1);
        }
        int status = -1;
        const bool ran = other > 0 && ::waitpid(other, &status, 0) == other && WIFEXITED(status) &&
                         WEXITSTATUS(status) == 0;
        struct stat info;
        const bool ok = ran && readWhole(target) == (refused ? "old" : "new") &&
                        ::stat(target.c_str(), &info) == 0 && info.st_uid == 0 &&
                        std::distance(fs::directory_iterator(open), {}) == 1;
        fs::remove_all(open);
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(asOther(0444, true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(asOther(0666, false), testing::ExitedWithCode(0), "");
}

TEST_F(ReplacingFileTest, AMissingFolderIsAnOpenError) {
    ReplacingFile file((folder_ / "no" / "f").c_str(), 0600);
    EXPECT_EQ(file.fd(), -1);
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_FALSE(file.commit());
}

// A confined process replaces no file outside its folder: nothing, not
// even the temporary file, appears there; unconfined, the same commit makes
// the file (the control).
TEST(ReplacingFileConfined, NoFileIsMadeOutsideTheFolder) {
    for (const bool confined : {false, true}) {
        SCOPED_TRACE(confined ? "confined" : "unconfined");
        ConfineFolders folders;
        const std::string path = folders.out("replaced");
        expectInConfinedChild(
            folders.inside(),
            [&] {
                ReplacingFile file(path.c_str(), 0644);
                if (confined) return file.fd() < 0 && file.error() == EACCES;
                return file.write("x", 1) && file.commit();
            },
            confined);
        EXPECT_EQ(folders.outsideUntouched(), confined);
    }
}

}  // namespace
