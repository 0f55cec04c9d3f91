// Tests of the large-block check and the memory reserve.
#include "base/memlimits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// The check in a child whose address space is capped a little above what it
// uses already: a large block does not fit, small blocks still pass without
// asking. The cap leaves room for what the check itself allocates (its
// reads of /proc): the sanitizers' allocator maps memory as it goes, and a
// cap below what is mapped made that depend on the tests run before.
TEST(MemLimits, TheAddressSpaceLimitBoundsABlock) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "re");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
        std::fclose(statm);
        const auto used = static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t cap = used + (size_t{16} << 20);
        struct rlimit limit = {cap, cap};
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
