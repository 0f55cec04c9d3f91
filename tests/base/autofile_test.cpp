// The owning wrapper of a stdio stream and the record files.
#include "base/autofile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/exceptions.h"
#include "failed_check_pattern.h"
#include "io/io_test_files.h"
#include "vunstring_str.h"

namespace autofile_test {

namespace {

// The names are fixed, with no unique part, so two runs that share TMPDIR would use the same
// files. A test that leaves its file behind on closing must unlink it.
std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// The text of the VunError that `make` raises, or "" when none.
template <class Make>
std::string errorOf(Make make) {
    // Only VunError is caught; an exception of another type leaves this helper and fails the test.
    // The EXPECT checks in the handler don't stop it, so the text still reaches the caller's
    // comparison. When nothing is thrown, the "" can't match an expected message.
    try {
        make();
    } catch (const VunError& e) {
        EXPECT_EQ(e.code(), 4674);
        EXPECT_TRUE(e.detail().isNull());
        return str(e.text());
    }
    return "";
}

TEST(AutoFile, OpensAndClosesTheStream) {
    const std::string name = tempPath("owned.txt");
    {
        // The inner scope matters: closing the stream flushes "kept" to disk before the second
        // block opens the same name for reading.
        AUTO_FILE file(name.c_str(), "w", false);
        ASSERT_NE(file.file(), nullptr);
        EXPECT_EQ(str(file.fileName()), name);
        std::fputs("kept", file.file());
    }
    {
        AUTO_FILE file(name.c_str(), "r", false);
        char buf[8] = {};
        std::fgets(buf, sizeof buf, file.file());
        EXPECT_STREQ(buf, "kept");
        // The fgets above has consumed all four characters, so fgetc can give 'k' only if
        // startPass went back to the start of the stream.
        file.startPass("ignored");
        EXPECT_EQ(std::fgetc(file.file()), 'k');
    }
    // Both owners were built with false as the last argument, so the file outlives them and is
    // unlinked by hand.
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    ::unlink(name.c_str());
}

TEST(AutoFile, ATemporaryFileIsRemovedWithItsOwner) {
    const std::string name = tempPath("temporary.txt");
    {
        AUTO_FILE file(name.c_str(), "w+", true);
        EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    }
    EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(AutoFile, FailuresRaiseTheOperationWithTheQuotedName) {
    const std::string missing = tempPath("no\tsuch.txt");
    // The name holds a real tab, while the message must show it as a backslash and a t, hence the
    // doubled backslash in the expected text.
    EXPECT_EQ(errorOf([&] { AUTO_FILE file(missing.c_str(), "r", false); }),
              "Cannot open file \"" + tempPath("no\\tsuch.txt") + "\"");

    // A temporary file must be a new one: "r" is refused before anything is
    // opened, and an existing file is not removed.
    const std::string existing = tempPath("existing.txt");
    { AUTO_FILE create(existing.c_str(), "w", false); }
    EXPECT_EQ(errorOf([&] { AUTO_FILE file(existing.c_str(), "r", true); }),
              "Cannot make temporary file \"" + existing + "\"");
    EXPECT_EQ(::access(existing.c_str(), F_OK), 0);
    ::unlink(existing.c_str());
}

TEST(AutoFile, ThrowOperationNamesTheFile) {
    const std::string name = tempPath("op.txt");
    AUTO_FILE file(name.c_str(), "w", true);
    EXPECT_EQ(errorOf([&] { file.throwOperation("read"); }), "Cannot read file \"" + name + "\"");
}

// ---- record files ----

using iotest::readFile;
using iotest::writeFile;

// Adds the quotes but escapes nothing, so it matches the messages only for paths without
// characters such as a tab, which the message writes as an escape.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

TEST(RecordFile, OpeningFailures) {
    iotest::TempDir dir;
    const std::string missing = dir / "missing";
    EXPECT_EQ(errorOf([&] { RecordFile f(missing.c_str(), false, false, 4); }),
              "Cannot open file " + quoted(missing));
    // A refused opening must not leave a new empty file behind.
    EXPECT_NE(::access(missing.c_str(), F_OK), 0);
    const std::string existing = dir / "existing";
    writeFile(existing, "12345678");
    EXPECT_EQ(errorOf([&] { RecordFile f(existing.c_str(), false, true, 4); }),
              "Cannot make temporary file " + quoted(existing));
    EXPECT_EQ(readFile(existing), "12345678");
    // Not a whole number of records.
    EXPECT_EQ(errorOf([&] { RecordFile f(existing.c_str(), false, false, 3); }),
              "Cannot open file " + quoted(existing));
    // Eight bytes make two records of 4, but leave 2 bytes over with a record size of 3, which is
    // why the opening above fails.
    RecordFile whole(existing.c_str(), false, false, 4);
    EXPECT_EQ(whole.recordCount(), 2u);
}

TEST(RecordFile, TemporaryRecordFilesDisappear) {
    iotest::TempDir dir;
    const std::string name = dir / "tmp";
    {
        RecordFile f(name.c_str(), true, true, 2);
        f.write("ab");
        EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    }
    EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(RecordFile, PositionsAndTheirLimits) {
    iotest::TempDir dir;
    const std::string name = dir / "r";
    RecordFile f(name.c_str(), true, false, 3);
    f.write("abc");
    f.write("def");
    EXPECT_EQ(f.getCurPos(), 2u);
    f.seek(2);  // the place after the last record, where write appends
    // With two records the valid positions are 0 to 2. A refused seek leaves the position where it
    // was.
    EXPECT_EQ(errorOf([&] { f.seek(3); }), "Cannot set position after end of file " + quoted(name));
    EXPECT_EQ(f.getCurPos(), 2u);
    f.seek(0);
    VunString rec("xxx");
    f.read(rec);
    EXPECT_EQ(str(rec), "abc");
    f.read(rec);
    EXPECT_EQ(str(rec), "def");
    // A failed read changes neither the position nor the string passed in, which still holds the
    // previous record.
    EXPECT_EQ(errorOf([&] { f.read(rec); }), "Cannot read after the end of file " + quoted(name));
    EXPECT_EQ(f.getCurPos(), 2u);
    EXPECT_EQ(str(rec), "def");
}

TEST(RecordFile, TooLargeAPosition) {
    iotest::TempDir dir;
    const std::string name = dir / "r";
    RecordFile f(name.c_str(), true, false, 16);
    // The two positions fail for different reasons. SIZE_MAX / 2 times the record size of 16
    // overflows size_t, while (SIZE_MAX / 16 - 1) * 16 still fits and is merely past the end of
    // the empty file.
    EXPECT_EQ(errorOf([&] { f.setCurPos(SIZE_MAX / 2); }),
              "Cannot set a too large position for file " + quoted(name));
    EXPECT_EQ(errorOf([&] { f.setCurPos(SIZE_MAX / 16 - 1); }),
              "Cannot set position after end of file " + quoted(name));
}

TEST(RecordFile, ReadAfterWriteAndWriteAfterRead) {
    iotest::TempDir dir;
    const std::string name = dir / "r";
    {
        RecordFile f(name.c_str(), true, false, 2);
        for (const char* r : {"aa", "bb", "cc"}) f.write(r);
        // Stdio requires a repositioning call when an update stream switches between reading and
        // writing. The caller makes none below, so the class has to. The position goes 0, 1 after
        // the read, 2 after "XX", 3 after "cc" and 4 after the append.
        f.seek(0);
        VunString rec("..");
        f.read(rec);
        f.write("XX");  // directly after a read: record 1
        f.read(rec);    // directly after a write: record 2
        EXPECT_EQ(str(rec), "cc");
        f.write("dd");  // appends
        EXPECT_EQ(f.recordCount(), 4u);
        f.startPass("");
        EXPECT_EQ(f.getCurPos(), 0u);
        f.read(rec);
        EXPECT_EQ(str(rec), "aa");
    }
    EXPECT_EQ(readFile(name), "aaXXccdd");
    RecordFile again(name.c_str(), false, false, 2);
    EXPECT_EQ(again.recordCount(), 4u);
}

TEST(RecordFileDeathTest, RecordsOfTheWrongLengthAreFailedChecks) {
    iotest::TempDir dir;
    const std::string name = dir / "r";
    RecordFile f(name.c_str(), true, false, 2);
    EXPECT_DEATH(f.write("abc"),
                 failedCheck("static_cast<size_t>(record.length()) == recordSize", "write"));
}

TEST(CharFile, CharsAreOneByteRecords) {
    iotest::TempDir dir;
    const std::string name = dir / "c";
    CharFile f(name.c_str(), true, false);
    // The explicit length keeps the zero byte in the middle; without it the literal would end
    // after "he".
    f.writeChars(VunString("he\0llo", 6));
    EXPECT_EQ(f.recordCount(), 6u);
    f.seek(1);
    EXPECT_EQ(str(f.readChars(3)), std::string("e\0l", 3));
    // From position 4 only two characters remain, so a request for three fails as a whole instead
    // of returning a short string, and the next call can still read "lo".
    EXPECT_EQ(errorOf([&] { f.readChars(3); }),
              "Cannot read after the end of file " + quoted(name));
    EXPECT_EQ(f.getCurPos(), 4u);
    EXPECT_EQ(str(f.readChars(2)), "lo");
    EXPECT_EQ(str(f.readChars(0)), "");
}

// The bytes of a varrecord: capacity, used, contents.
std::string varrecord(uint64_t capacity, uint64_t used, const std::string& contents) {
    // Each size is written as eight bytes, lowest first, so a capacity of 5 is 05 and seven zero
    // bytes. The contents are not checked against the sizes, which lets the tests below build
    // corrupt records.
    std::string out;
    for (uint64_t v : {capacity, used})
        for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
    return out + contents;
}

TEST(VarrecordFile, RecordsAreRewrittenInPlace) {
    iotest::TempDir dir;
    const std::string name = dir / "v";
    {
        VarrecordFile f(name.c_str(), true, false);
        f.writeContents("first");
        f.writeContents("");
        f.writeContents("third");
        f.seek(0);
        f.writeContents("1st");         // shorter: keeps its capacity
        // Positions count bytes here: 16 for the two sizes plus the capacity of 5, not the 3 used.
        EXPECT_EQ(f.getCurPos(), 21u);  // at the next record
        // The record at 21 has capacity 0 and another follows it, so seven characters can neither
        // fit nor extend the file.
        EXPECT_EQ(errorOf([&] { f.writeContents("second!"); }),
                  "Cannot write long record in the middle of the file " + quoted(name));
        EXPECT_EQ(f.getCurPos(), 21u);
    }
    // The last two bytes of "first" stay behind "1st" as unused capacity, giving "1stst".
    EXPECT_EQ(readFile(name),
              varrecord(5, 3, "1stst") + varrecord(0, 0, "") + varrecord(5, 5, "third"));
    VarrecordFile f(name.c_str(), false, false);
    EXPECT_EQ(str(f.readContents()), "1st");
    EXPECT_EQ(str(f.readContents()), "");  // an empty record reads as ""
    EXPECT_EQ(str(f.readContents()), "third");
    EXPECT_EQ(f.getCurPos(), f.recordCount());
    EXPECT_EQ(errorOf([&] { f.readContents(); }),
              "Cannot read after the end of file " + quoted(name));
}

TEST(VarrecordFile, CorruptSizesAreRefused) {
    iotest::TempDir dir;
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"used above capacity", varrecord(2, 3, "abc")},
        {"capacity beyond the file", varrecord(uint64_t(1) << 40, 1, "a")},
        {"capacity one past the end", varrecord(4, 1, "abc")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string name = dir / "bad";
        writeFile(name, r.bytes);
        // Built outside errorOf, so opening must succeed: corrupt sizes are found only when the
        // record is read. In the last row, 16 + 4 bytes are claimed but the file has 19.
        VarrecordFile f(name.c_str(), false, false);
        EXPECT_EQ(errorOf([&] { f.readContents(); }),
                  "Cannot read record with corrupted size for file " + quoted(name));
    }
}

// Varrecord files cut at every length and with bytes flipped: a record, or
// the file error, never anything else.
TEST(VarrecordFile, MutatedFilesGiveRecordsOrTheFileError) {
    iotest::TempDir dir;
    const std::string good =
        varrecord(6, 4, "abcdxx") + varrecord(0, 0, "") + varrecord(3, 3, "xyz");
    // The fixed seed makes each run produce the same mutations.
    std::mt19937 random(28);
    std::vector<std::string> corpus;
    // The 58 prefixes run from the empty file to the whole 57 bytes. Those of 0, 22, 38 and 57
    // bytes end on a record boundary.
    for (size_t n = 0; n <= good.size(); ++n) corpus.push_back(good.substr(0, n));
    for (int k = 0; k < 200; ++k) {
        std::string bytes = good;
        // Flips a single bit; every fourth copy also gets a byte set to 0xFF, which can make a
        // size huge.
        bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        if (k % 4 == 0) bytes[random() % bytes.size()] = static_cast<char>(0xFF);
        corpus.push_back(bytes);
    }
    const std::string name = dir / "m";
    for (const std::string& bytes : corpus) {
        writeFile(name, bytes);
        // Reading to the end and a VunError with the file code both pass. Any other exception
        // escapes and fails the test.
        try {
            VarrecordFile f(name.c_str(), false, false);
            while (f.getCurPos() < f.recordCount()) f.readContents();
        } catch (const VunError& e) {
            EXPECT_EQ(e.code(), 4674);
        }
    }
}

}  // namespace

}  // namespace autofile_test
