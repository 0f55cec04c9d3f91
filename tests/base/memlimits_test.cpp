// Tests of the large-block check and the memory reserve.
#include "base/memlimits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "base/exceptions.h"

namespace {

TEST(MemLimits, SizesThatCannotBeBlocksAreRefused) {
    struct Row {
        const char* name;
        int64_t count;
        size_t bytes;
        bool fits;
    } rows[] = {
        {"nothing", 0, 8, true},
        {"a small block", 1000, 8, true},
        {"just below the size that asks", int64_t{8} << 20, 8, true},
        {"a negative count", -1, 8, false},
        {"the smallest count", std::numeric_limits<int64_t>::min(), 1, false},
        {"a product past 64 bits", std::numeric_limits<int64_t>::max() / 2, 4, false},
        {"more than any machine holds", int64_t{1} << 60, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(blockFits(row.count, row.bytes), row.fits);
        if (row.fits) {
            EXPECT_NO_THROW(needBlock(row.count, row.bytes));
        } else {
            EXPECT_THROW(needBlock(row.count, row.bytes), EOutOfMemory);
        }
    }
}

// The check in a child whose address space is capped below what it uses
// already: nothing large fits, small blocks still pass without asking.
TEST(MemLimits, TheAddressSpaceLimitBoundsABlock) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Once capped, the child can map nothing new, and the sanitizers'
        // allocator maps memory as it goes, depending on what ran before.
        // The check runs once under a finite cap that leaves room, so
        // that what it allocates (and the sanitizers record of it) is
        // already mapped when it runs again under the low cap.
        struct rlimit wide;
        if (getrlimit(RLIMIT_AS, &wide) != 0) _exit(2);
        if (wide.rlim_max == RLIM_INFINITY) wide.rlim_max = RLIM_INFINITY - 1;
        wide.rlim_cur = wide.rlim_max;
        if (setrlimit(RLIMIT_AS, &wide) != 0) _exit(2);
        (void)blockFits(int64_t{256} << 20, 1);
        struct rlimit limit = {size_t{64} << 20, size_t{64} << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const bool large = blockFits(int64_t{256} << 20, 1);
        const bool small = blockFits(1024, 1);
        _exit(!large && small ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MemLimits, TheReserveCanBeGivenBackAndTakenAgain) {
    releaseMemoryReserve();
    releaseMemoryReserve();
    restoreMemoryReserve();
    restoreMemoryReserve();
    SUCCEED();
}

}  // namespace
