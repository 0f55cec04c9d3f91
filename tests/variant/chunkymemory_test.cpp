// ChunkyMemory: chunks through the buffer to the spill file and back, in
// order and by number, and the life of the file.
#include "variant/chunkymemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/vundir.h"
#include "failed_check_pattern.h"

namespace {

// `n` bytes counting up from `first`.
std::vector<unsigned char> bytesFrom(int first, int n) {
    std::vector<unsigned char> v(size_t(n), 0);
    // Values wrap after 255, so byte 256 is 0 again. Ten-byte chunks still all differ within 330
    // bytes, because their starting values do not repeat that soon.
    for (int i = 0; i < n; ++i) v[size_t(i)] = static_cast<unsigned char>(first + i);
    return v;
}

// The chunks readNextChunk hands out from the current position on.
std::vector<std::string> remainingChunks(ChunkyMemory& m, int chunkSize) {
    std::vector<std::string> out;
    // The caller must have called readBegin and positioned the reader; a null pointer ends the
    // loop. The length is passed explicitly because the chunks contain zero bytes, and copying
    // frees the list from the lifetime of the returned pointer.
    while (const unsigned char* c = m.readNextChunk())
        out.emplace_back(reinterpret_cast<const char*>(c), size_t(chunkSize));
    return out;
}

std::vector<std::string> chunksOf(const std::vector<unsigned char>& bytes, int chunkSize) {
    std::vector<std::string> out;
    // A short tail is dropped, as the reader is expected to do: 35 bytes in chunks of 10 give
    // three chunks.
    for (size_t at = 0; at + size_t(chunkSize) <= bytes.size(); at += size_t(chunkSize))
        out.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), size_t(chunkSize));
    return out;
}

}  // namespace

TEST(ChunkyMemory, ChunksComeBackInOrder) {
    const std::vector<unsigned char> data = bytesFrom(0, 330);
    // A buffer of 100 bytes passes the 330 straight to the file; one of 1000
    // keeps them until writeEnd.
    for (int memSize : {100, 1000}) {
        SCOPED_TRACE("buffer " + std::to_string(memSize));
        ChunkyMemory m;
        ASSERT_TRUE(m.setSizes(10, memSize));
        ASSERT_TRUE(m.writeBegin());
        ASSERT_TRUE(m.writeChunks(33, data.data()));
        ASSERT_TRUE(m.writeEnd());
        // The file holds the 33 chunks of 10 bytes and nothing else, with no header or padding,
        // whichever way they went through the buffer.
        EXPECT_EQ(VunDir::fileSize(m.fileName().cs()), 330);
        ASSERT_TRUE(m.readBegin());
        ASSERT_TRUE(m.readFrom(0));
        EXPECT_EQ(remainingChunks(m, 10), chunksOf(data, 10));
        EXPECT_TRUE(m.readEnd());
    }
}

TEST(ChunkyMemory, ABlockLargerThanTheBufferFollowsTheBufferedChunks) {
    const std::vector<unsigned char> small = bytesFrom(0, 20);
    const std::vector<unsigned char> block = bytesFrom(100, 60);
    ChunkyMemory m;
    // Fifty bytes hold the first two chunks but not the block of 60. The 20 waiting bytes must
    // reach the file before the block does, or the order would be lost.
    ASSERT_TRUE(m.setSizes(10, 50));
    ASSERT_TRUE(m.writeBegin());
    ASSERT_TRUE(m.writeChunks(2, small.data()));
    ASSERT_TRUE(m.writeChunks(6, block.data()));
    // Zero chunks are a valid request, even with a null pointer, and must not disturb what has
    // been written.
    ASSERT_TRUE(m.writeChunks(0, nullptr));
    ASSERT_TRUE(m.writeEnd());
    std::vector<unsigned char> all = small;
    all.insert(all.end(), block.begin(), block.end());
    ASSERT_TRUE(m.readBegin());
    ASSERT_TRUE(m.readFrom(0));
    EXPECT_EQ(remainingChunks(m, 10), chunksOf(all, 10));
}

TEST(ChunkyMemory, APartialLastChunkIsNotHandedOut) {
    const std::vector<unsigned char> data = bytesFrom(1, 35);
    ChunkyMemory m;
    ASSERT_TRUE(m.setSizes(5, 100));
    ASSERT_TRUE(m.writeBegin());
    ASSERT_TRUE(m.writeChunks(7, data.data()));
    ASSERT_TRUE(m.writeEnd());
    // The sizes may change between writing and reading, since the file does not record them. The
    // 35 bytes written as seven chunks of 5 are now three chunks of 10 and a rest of 5.
    ASSERT_TRUE(m.setSizes(10, 100));
    ASSERT_TRUE(m.readBegin());
    ASSERT_TRUE(m.readFrom(0));
    EXPECT_EQ(remainingChunks(m, 10), chunksOf(data, 10));
    EXPECT_EQ(chunksOf(data, 10).size(), 3u);
    // Chunk 4 would start at byte 40, past the 35 in the file; this is reported as false and not
    // as a failed check.
    EXPECT_FALSE(m.readFrom(4));
}

TEST(ChunkyMemory, ChunksByNumber) {
    const std::vector<unsigned char> data = bytesFrom(0, 80);
    const std::vector<std::string> chunks = chunksOf(data, 10);
    ChunkyMemory m;
    // The buffer has room for four chunks, so the eight written one by one cannot all wait in it.
    ASSERT_TRUE(m.setSizes(10, 40));
    ASSERT_TRUE(m.writeBegin());
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(m.writeChunks(1, data.data() + 10 * k));
    ASSERT_TRUE(m.writeEnd());
    ASSERT_TRUE(m.readBegin());
    // The numbers jump forward and back, so each read has to find its own place in the file.
    for (int k : {5, 0, 7, 3}) {
        SCOPED_TRACE(k);
        const unsigned char* c = m.readChunk(k);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c), 10), chunks[size_t(k)]);
    }
    const int wanted[] = {6, 1, 4};
    // readChunks loads the listed chunks, and readNextChunk then hands them out in the order of
    // the list, not of the file.
    ASSERT_TRUE(m.readChunks(3, wanted));
    for (int k : wanted) {
        const unsigned char* c = m.readNextChunk();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c), 10), chunks[size_t(k)]);
    }
    // From a window on, reading goes on in file order to the end.
    ASSERT_TRUE(m.readFrom(6, 1));
    EXPECT_EQ(remainingChunks(m, 10), (std::vector<std::string>{chunks[6], chunks[7]}));
    EXPECT_TRUE(m.readEnd());
    // Reading may begin again.
    ASSERT_TRUE(m.readBegin());
    ASSERT_TRUE(m.readFrom(7));
    EXPECT_EQ(remainingChunks(m, 10), (std::vector<std::string>{chunks[7]}));
}

TEST(ChunkyMemory, TheSmallestBufferLoadsOneChunkAtATime) {
    const std::vector<unsigned char> data = bytesFrom(0, 30);
    ChunkyMemory m;
    // The buffer must be a multiple of the chunk size and larger than one chunk, which makes 20
    // the least possible for chunks of 10.
    ASSERT_TRUE(m.setSizes(10, 20));
    ASSERT_TRUE(m.writeBegin());
    ASSERT_TRUE(m.writeChunks(3, data.data()));
    ASSERT_TRUE(m.writeEnd());
    ASSERT_TRUE(m.readBegin());
    const int one[] = {2};
    ASSERT_TRUE(m.readChunks(1, one));
    const unsigned char* c = m.readNextChunk();
    ASSERT_NE(c, nullptr);
    // Chunk 2 begins at byte 20, and the data counts up from 0, so its first byte is 20.
    EXPECT_EQ(c[0], 20);
    const int two[] = {0, 1};
    // The request must stay strictly below the buffer size: one chunk is 10 < 20, but two make 20
    // and fail the check.
    EXPECT_DEATH(m.readChunks(2, two), failedCheck("total < memSize_", "readChunks"));
}

TEST(ChunkyMemory, TheFileIsPrivateAndGoesWithTheObject) {
    // Declared outside the block so that the name is still there to look up after the object is
    // destroyed.
    VunString name;
    {
        ChunkyMemory m;
        EXPECT_TRUE(m.fileName().isNull());
        ASSERT_TRUE(m.setSizes(4, 8));
        ASSERT_TRUE(m.writeBegin());
        name = m.fileName();
        const VunString dir = VunDir::standardizeDir(VunString(std::getenv("TMPDIR")) + "/");
        EXPECT_TRUE(name.startsWith(dir.length(), dir.cs())) << name.cs();
        // The file name follows the directory directly, so dir has to end with its separator for
        // these three letters to be the start of the name.
        EXPECT_STREQ(name.mid(dir.length(), 3).cs(), "tmp");
        EXPECT_TRUE(VunDir::fileExists(name.cs()));
        // A second round replaces the file of the first.
        ASSERT_TRUE(m.writeEnd());
        ASSERT_TRUE(m.writeBegin());
        // Beginning again removes the earlier file, and the new one must have a different name, or
        // this lookup would find it.
        EXPECT_FALSE(VunDir::fileExists(name.cs()));
        name = m.fileName();
        ASSERT_TRUE(m.writeEnd());
    }
    EXPECT_FALSE(VunDir::fileExists(name.cs()));
}

TEST(ChunkyMemoryDeathTest, SizesOutsideTheInvariantsAreFailedChecks) {
    struct Case {
        int chunkSize;
        int memSize;
        // The text of the condition expected in the failure message, so rewording a check in
        // setSizes breaks its row. The order of the checks matters too: a chunk size of 0 must be
        // caught before the remainder is taken, and -20, which is divisible by 10, must fail for
        // its sign before it is compared with the chunk size.
        const char* check;
    } cases[] = {{10, 95, "(!(memSize_%chunkSize_))"},
                 {10, 10, "(chunkSize_ < memSize_)"},
                 {0, 10, "(chunkSize_>0)"},
                 {-1, 10, "(chunkSize_>0)"},
                 {10, -20, "(memSize_>=0)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        ChunkyMemory m;
        EXPECT_DEATH(m.setSizes(c.chunkSize, c.memSize), failedCheck(c.check, "setSizes"));
    }
}

TEST(ChunkyMemoryDeathTest, CallsOutOfOrderAreFailedChecks) {
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // One object serves the whole series: each death test runs its statement in a child process,
    // so the state here changes only through the ASSERT_TRUE calls.
    ChunkyMemory m;
    ASSERT_TRUE(m.setSizes(2, 4));
    EXPECT_DEATH(m.writeChunks(1, bytes), failedCheck("(ofs_.file())", "writeChunks"));
    EXPECT_DEATH(static_cast<void>(m.writeEnd()), failedCheck("(ofs_.file())", "writeEnd"));
    EXPECT_DEATH(m.readBegin(), failedCheck("(!fileName_.isEmpty())", "readBegin"));
    EXPECT_DEATH(m.readNextChunk(), failedCheck("(ifs_.file())", "readNextChunk"));
    EXPECT_DEATH(m.readFrom(0), failedCheck("(ifs_.file())", "readFrom"));
    EXPECT_DEATH(m.readEnd(), failedCheck("(ifs_.file())", "readEnd"));
    ASSERT_TRUE(m.writeBegin());
    EXPECT_DEATH(m.writeChunks(-1, bytes), failedCheck("nch>=0", "writeChunks"));
    ASSERT_TRUE(m.writeChunks(2, bytes));
    ASSERT_TRUE(m.writeEnd());
    ASSERT_TRUE(m.readBegin());
    // The file has two chunks. readFrom alone returns false for a number past the end, but
    // readChunk turns that into a failed check.
    EXPECT_DEATH(m.readChunk(5), failedCheck("(readFrom( chunkNum, 1 ))", "readChunk"));
}

// Under a file-size limit (its signal ignored, so writes fail with EFBIG)
// the spill file cannot take the chunks: the end of writing says so.
TEST(ChunkyMemoryDeathTest, AFailedWriteIsReportedAtTheEnd) {
    // Leaves through _Exit on every path and lowers limits for the whole process, so it may run
    // only inside EXPECT_EXIT, where a child process takes the effects.
    const auto run = [](int chunks) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit equals four chunks of 1024 bytes.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<unsigned char> bytes(1024, 7);
        ChunkyMemory m;
        m.setSizes(1024, 2048);
        // Code 3 keeps a failure to open the file apart from the write failures that failedWrite
        // accepts.
        if (!m.writeBegin()) std::_Exit(3);
        bool taken = true;
        // The call stands before taken so that later chunks are still offered after one has been
        // refused.
        for (int k = 0; k < chunks; ++k) taken = m.writeChunks(1, bytes.data()) && taken;
        // 0 means the end of writing reported success, 1 that every chunk was taken but the end
        // failed, and 2 that a chunk had already been refused.
        std::_Exit(m.writeEnd() ? 0 : taken ? 1 : 2);
    };
    const auto failedWrite = [](int status) {
        // Buffering decides when the error shows, so both codes count; a child killed by a signal
        // does not.
        return WIFEXITED(status) && (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 2);
    };
    // Within the limit; past it, a chunk or the final flush and close fail.
    EXPECT_EXIT(run(3), testing::ExitedWithCode(0), "");
    // Five chunks are 5120 bytes and six are 6144, both over 4096. Five is not a multiple of the
    // two-chunk buffer and six is, so the last write is tried with both fillings.
    EXPECT_EXIT(run(5), failedWrite, "");
    EXPECT_EXIT(run(6), failedWrite, "");
}
