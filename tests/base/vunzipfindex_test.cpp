// The member directory of an archive.
#include "base/vunzipfindex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "io/archive_fixtures.h"

namespace vunzipfindex_test {

namespace {

using iotest::MemberInfo;
using iotest::readFile;
using iotest::str;
using iotest::writeFile;

// Two members whose comments are longer than their names, and a trailing
// archive comment.
const char* const kCommented =
    "[('a.txt', b'alpha\\n', b'a member comment much longer than the name'),"
    " ('dir/b.txt', b'beta' * 50, b'another long member comment, also longer')]";

// Builds archives in a temporary directory, indexes them with makeIndex and compares the resulting
// lists with what the archive maker reported for its members. Tests on the fixture go through
// index(), which keeps the opened file until TearDown, because begin and readRecord read from it
// after makeIndex has returned. Damaged input takes another path: replay writes the bytes, opens
// and closes the file itself, and accepts a consistent index, a false result or one particular
// error code. The progress test shares file-level state with its callback, so it clears the
// recorded calls before each run.
class ZipIndex : public testing::Test {
protected:
    void SetUp() override {
        if (!iotest::havePython()) GTEST_SKIP() << "python3 with zipfile is not installed";
    }

    // Indexes `path`; the result of makeIndex.
    bool index(const std::string& path, VunZipFindex& z, VunProgressCallback progress = nullptr) {
        FILE* f = std::fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr) << path;
        // ASSERT_NE returns without a value and so cannot be used in a function returning bool.
        // The expectation above records the failure and this line keeps a null file out of
        // makeIndex.
        if (f == nullptr) return false;
        const bool ok = z.makeIndex(f, progress);
        // Kept even when makeIndex returned false, so that TearDown closes the file in both cases.
        files_.push_back(f);
        return ok;
    }
    // The index objects are locals of the test bodies and are gone by now, so no index outlives
    // the file it reads from. After a skip in SetUp the list is simply empty.
    void TearDown() override {
        for (FILE* f : files_) std::fclose(f);
    }

    iotest::TempDir dir;

private:
    std::vector<FILE*> files_;
};

TEST_F(ZipIndex, MembersWithCommentsAndATrailingArchiveComment) {
    std::vector<MemberInfo> members;
    // In a zip directory entry the comment follows the name, so a reader that steps over the name
    // alone would miss the second entry. The archive comment likewise puts bytes after the end
    // record, which therefore cannot be looked for only at a fixed distance from the end of the
    // file.
    ASSERT_TRUE(
        iotest::makeArchive(dir, "c.zip", kCommented, "b'a trailing archive comment'", &members));
    // A fatal check, because the loop and the record checks below index members[0] and members[1].
    ASSERT_EQ(members.size(), 2u);
    VunZipFindex z;
    ASSERT_TRUE(index(dir / "c.zip", z));
    ASSERT_EQ(z.names.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(str(z.names[i]), members[i].name);
        EXPECT_EQ(z.comprSizes[i], members[i].comprSize);
        EXPECT_EQ(z.uncomprSizes[i], members[i].uncomprSize);
        EXPECT_EQ(z.crc32s[i], members[i].crc);
        // data8_ holds the offset at which each member starts. The record checks below confirm
        // that a local header stands there.
        EXPECT_EQ(z.data8_[i], members[i].offset);
    }
    // The total ends with the last member's data. The directory and the end record that follow it
    // are not counted.
    EXPECT_EQ(z.total, members[1].dataEnd);
    // Each member, from its local header on, reads as a record.
    ASSERT_TRUE(z.begin(0));
    // Record 0 starts at offset 0 and runs up to the start of the next member, so its length
    // equals members[1].offset. The second readRecord needs no begin, since the first one leaves
    // the position at record 1, whose end is the end of the member data.
    ASSERT_TRUE(z.readRecord());
    EXPECT_EQ(str(z.record).substr(0, 4), std::string("PK\3\4", 4));
    EXPECT_EQ(z.record.length(), members[1].offset);
    ASSERT_TRUE(z.readRecord());
    EXPECT_EQ(z.record.length(), members[1].dataEnd - members[1].offset);
    EXPECT_EQ(str(VunZipFindex::getFirstFileName((dir / "c.zip").c_str())), "a.txt");
}

TEST_F(ZipIndex, FilesWithoutAnArchiveDirectoryHaveNoMembers) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(28);
    std::string noise(5000, '\0');
    // The remainder lies in 0 to 79 and 'P' is 80, so no signature can arise by chance.
    for (char& c : noise) c = static_cast<char>(random() % 80);  // never "PK"
    // An empty file, one that ends inside a signature, and one long enough to be searched without
    // a match.
    for (const std::string& bytes : {std::string(""), std::string("PK\5"), noise}) {
        SCOPED_TRACE(bytes.size());
        writeFile(dir / "plain", bytes);
        VunZipFindex z;
        // A file without a directory counts as indexed with zero members. False is kept for cases
        // such as the split archive below.
        EXPECT_TRUE(index(dir / "plain", z));
        EXPECT_EQ(z.names.size(), 0);
        EXPECT_EQ(z.recordCount(), 0);
    }
    // The file still holds the noise of the last round. A null name is also the answer for a file
    // that does not exist and for a valid archive without members.
    EXPECT_TRUE(VunZipFindex::getFirstFileName((dir / "plain").c_str()).isNull());
    EXPECT_TRUE(VunZipFindex::getFirstFileName((dir / "missing.zip").c_str()).isNull());
    ASSERT_TRUE(iotest::makeArchive(dir, "empty.zip", "[]", "b''"));
    EXPECT_TRUE(VunZipFindex::getFirstFileName((dir / "empty.zip").c_str()).isNull());
}

TEST_F(ZipIndex, ASplitArchiveIsRefused) {
    std::mt19937 random(28);
    // Random bytes do not compress, so 200 KiB stays well above the 64k piece size and zip really
    // has to split the archive.
    std::string bytes(200 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    writeFile(dir / "big.bin", bytes);
    if (!iotest::runProgram({"zip", "-q", "-s", "64k", "split.zip", "big.bin"}, dir.path()))
        GTEST_SKIP() << "the zip program is not installed";
    VunZipFindex z;
    EXPECT_FALSE(index(dir / "split.zip", z));
    // The same member in one piece is indexed.
    ASSERT_TRUE(iotest::runProgram({"zip", "-q", "whole.zip", "big.bin"}, dir.path()));
    // A separate index object, so nothing left from the refused archive can influence this result.
    VunZipFindex whole;
    EXPECT_TRUE(index(dir / "whole.zip", whole));
    EXPECT_EQ(whole.names.size(), 1);
}

// The callback receives only a text and a number, with no context pointer, so what it records has
// to live outside the test.
std::vector<std::pair<std::string, int>> progressCalls;
// Number of the dot at which to cancel. From -1 the decrement moves away from zero, so no dot
// cancels.
int cancelOnDot = -1;
int recordProgress(const char* text, int value) {
    progressCalls.emplace_back(text, value);
    // A nonzero result asks the indexer to stop. The && lets only dots count down: with 2, the
    // first dot leaves 1 and returns 0, the second reaches 0 and returns 1.
    return std::string(text) == "." && --cancelOnDot == 0 ? 1 : 0;
}

TEST_F(ZipIndex, ProgressOnlyForLargeArchives) {
    ASSERT_TRUE(iotest::makeArchive(dir, "small.zip", kCommented, "b''"));
    progressCalls.clear();
    VunZipFindex small;
    EXPECT_TRUE(index(dir / "small.zip", small, recordProgress));
    EXPECT_TRUE(progressCalls.empty());

    std::vector<MemberInfo> members;
    ASSERT_TRUE(iotest::makeArchive(
        dir, "large.zip", "[('r%d' % i, rnd(30000), b'') for i in range(4)]", "b''", &members));
    const long size = iotest::readFile(dir / "large.zip").size();
    progressCalls.clear();
    VunZipFindex large;
    EXPECT_TRUE(index(dir / "large.zip", large, recordProgress));
    // Positions are reported in whole units of 65536 bytes, rounded down: a member ending at byte
    // 60000 reports 0, one ending at 70000 reports 1. The heading carries the file size in the
    // same unit, each member adds one dot, and a newline with -1 closes the series.
    std::vector<std::pair<std::string, int>> expected = {{"Indexing archive", size / 65536}};
    for (const MemberInfo& m : members) expected.emplace_back(".", m.dataEnd / 65536);
    expected.emplace_back("\n", -1);
    EXPECT_EQ(progressCalls, expected);

    progressCalls.clear();
    cancelOnDot = 2;
    VunZipFindex cancelled;
    EXPECT_FALSE(index(dir / "large.zip", cancelled, recordProgress));
    // The heading, two dots and the newline. The closing call comes even after a cancel, so a
    // progress line on screen is always ended.
    ASSERT_EQ(progressCalls.size(), 4u);
    EXPECT_EQ(progressCalls.back(), std::make_pair(std::string("\n"), -1));
    cancelOnDot = -1;
}

// Positions of the length fields of an archive: the end record's and every
// directory entry's, as (offset, width).
std::vector<std::pair<size_t, int>> lengthFields(const std::string& zip) {
    std::vector<std::pair<size_t, int>> fields;
    // The last match is taken because the end record follows all member data and directory
    // entries.
    const size_t end = zip.rfind(std::string("PK\5\6", 4));
    if (end != std::string::npos) {
        for (auto [at, width] : {std::pair{8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 2}})
            fields.emplace_back(end + at, width);
    }
    // The search resumes one byte after each match, so that the same entry is not found twice.
    for (size_t at = zip.find(std::string("PK\1\2", 4)); at != std::string::npos;
         at = zip.find(std::string("PK\1\2", 4), at + 1)) {
        for (auto [off, width] :
             {std::pair{20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2}, {34, 2}, {42, 4}})
            fields.emplace_back(at + off, width);
    }
    return fields;
}

// Indexes `bytes` and reads every record: a valid index or false, and each
// record read or refused; nothing else.
void replay(const iotest::TempDir& dir, const std::string& bytes) {
    writeFile(dir / "m.zip", bytes);
    FILE* f = std::fopen((dir / "m.zip").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    VunZipFindex z;
    try {
        if (z.makeIndex(f, nullptr)) {
            const int n = z.names.size();
            // The lists run in parallel, one element per member. Damage must not leave one of them
            // longer or shorter than the others.
            EXPECT_EQ(z.recordCount(), n);
            EXPECT_EQ(z.comprSizes.size(), n);
            EXPECT_EQ(z.uncomprSizes.size(), n);
            EXPECT_EQ(z.crc32s.size(), n);
            // However large the damaged size fields are, the indexed data may not reach beyond the
            // bytes in the file.
            EXPECT_LE(z.total, static_cast<long>(bytes.size()));
            for (int i = 0; i < n; ++i) {
                if (z.begin(i)) {
                    const bool read = z.readRecord();
                    // A refused read is acceptable, but a successful one must deliver the full
                    // length the index gives for that record, not a shortened one.
                    EXPECT_TRUE(!read || z.record.length() == z.recPosDiff(i));
                }
            }
        }
    } catch (const VunError& e) {
        // Only this error code is an accepted way to give up. Another code fails here, and an
        // exception of another type leaves replay and fails the test.
        EXPECT_EQ(e.code(), 4674);
    }
    std::fclose(f);
}

TEST_F(ZipIndex, MutatedArchivesGiveAnIndexOrFalse) {
    ASSERT_TRUE(iotest::makeArchive(dir, "c.zip", kCommented, "b'archive comment'"));
    const std::string good = readFile(dir / "c.zip");
    // Cuts at every length from the empty file up to and including the whole archive, so the
    // undamaged bytes are replayed too.
    for (size_t n = 0; n <= good.size(); ++n) replay(dir, good.substr(0, n));
    std::mt19937 random(28);
    for (int k = 0; k < 400; ++k) {
        std::string bytes = good;
        // One to three single-bit changes. Two of them may hit the same bit and cancel out, which
        // just replays a less damaged copy.
        const int flips = 1 + random() % 3;
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        replay(dir, bytes);
    }
    for (const auto& [at, width] : lengthFields(good)) {
        for (unsigned long value : {0ul, 0xFFFFul, 0xFFFFFFFFul}) {
            std::string bytes = good;
            // Writes the value with its low byte first, as zip stores numbers. A field of width 2
            // takes only the low 16 bits, so 0xFFFF and 0xFFFFFFFF both give FF FF there.
            for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
            replay(dir, bytes);
        }
    }
}

}  // namespace

}  // namespace vunzipfindex_test
