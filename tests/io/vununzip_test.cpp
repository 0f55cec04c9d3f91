// Transparent decompression: the copy a reader reads instead of a
// compressed file, the formats and their failures, and a replay of cut and
// damaged fixtures.
#include "io/vununzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "io/io_test_files.h"
#include "io/unzip_fixtures.h"

using iotest::TempDir;
using unziptest::fixture;
using unziptest::fixturePath;

namespace {

// Runs each test in a fresh working directory, with a fresh temporary
// folder (TMPDIR), where the copies are made.
class Unzip : public ::testing::Test {
protected:
    // The old working directory and TMPDIR are saved before either is replaced, so that TearDown
    // can put both back.
    void SetUp() override {
        unziptest::fixtureDir();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        const char* tmpdir = std::getenv("TMPDIR");
        // An unset TMPDIR is kept apart from one set to an empty string: TearDown unsets the first
        // and restores the second. The test also keeps a null pointer out of the std::string
        // assignment.
        hadTmpdir_ = tmpdir != nullptr;
        if (hadTmpdir_) oldTmpdir_ = tmpdir;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    // The two counts run after each test of the fixture, so a test that says nothing about
    // leftovers still fails when a copy stays behind. The working directory is restored here,
    // before the members are destroyed, so the process no longer stands in dir_ when that object's
    // destructor runs.
    void TearDown() override {
        EXPECT_EQ(copiesLeft(dir_), 0) << "a vun_tmp_files_ copy in the working folder";
        EXPECT_EQ(copiesLeft(tmp_), 0) << "a vun_tmp_files_ copy was left behind";
        std::filesystem::current_path(old_);
        if (hadTmpdir_)
            ::setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Counts the entries directly in the folder whose names start with the copy prefix; subfolders
    // are not searched. rfind with position 0 can match at the start of the name and nowhere else,
    // which makes it a prefix test.
    static int copiesLeft(const TempDir& dir) {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            n += e.path().filename().string().rfind("vun_tmp_files_", 0) == 0;
        return n;
    }

    // The file `bytes` written as `name` in the working directory.
    std::string put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file, so the caller can open it by name at once and find all the bytes there.
        std::ofstream(name, std::ios::binary) << bytes;
        return name;
    }

    // checkUnzip over `path`: what the returned descriptor reads and the
    // messages on standard error.
    struct Result {
        // A number to compare, not a descriptor to use: check has already closed it when it was
        // not negative. -1 stands for a refusal or a failed decoding.
        int fd;
        // True when checkUnzip gave back the descriptor it was passed, that is, when no copy took
        // its place.
        bool sameFd;
        std::string bytes;
        std::string messages;
    };
    // Standard error is captured around the checkUnzip call alone, so the messages are those of
    // the decoding. The descriptor is then read to its end from wherever checkUnzip left it, which
    // means a copy handed over at any offset but 0 would show up as missing bytes.
    Result check(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // Descriptor 0 would count as standard input, which checkUnzip returns without examining,
        // and the test would then prove nothing.
        EXPECT_GE(fd, 1);
        ::testing::internal::CaptureStderr();
        const int got = checkUnzip(path.c_str(), fd);
        Result r{got, got == fd, "", ::testing::internal::GetCapturedStderr()};
        // After a failure there is nothing to read or close, and bytes stays empty.
        if (got >= 0) {
            char buf[4096];
            for (ssize_t n; (n = ::read(got, buf, sizeof buf)) > 0;) r.bytes.append(buf, size_t(n));
            ::close(got);
        }
        return r;
    }

    TempDir dir_;
    TempDir tmp_;
    std::filesystem::path old_;
    bool hadTmpdir_ = false;
    std::string oldTmpdir_;
};

TEST_F(Unzip, PlainFileComesBackUnchangedAtItsStart) {
    const std::string text = fixture("content.txt");
    const int fd = ::open(fixturePath("content.txt").c_str(), O_RDONLY);
    const int got = checkUnzip("content.txt", fd);
    EXPECT_EQ(got, fd);
    // Recognising a format takes a look at the first bytes, so the offset has to be back at 0;
    // otherwise the reader would lose the start of a plain file.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
}

// Both values come back as they were given: 0 for standard input and -1 for a file that was not
// opened.
TEST_F(Unzip, StandardInputIsNotExamined) {
    EXPECT_EQ(checkUnzip("stdin", 0), 0);
    EXPECT_EQ(checkUnzip("none", -1), -1);
}

// Works on the descriptor directly instead of through check, because fstat and fcntl need it while
// it is still open.
TEST_F(Unzip, EveryFormatDecodesToTheContent) {
    const std::string text = fixture("content.txt");
    for (const char* name : {"plain.gz", "named.gz", "two.gz", "deflated.zip", "stored.zip",
                             "content.Z", "content.pack", "content.lzh", "content.bz2"}) {
        SCOPED_TRACE(name);
        const std::string path = put(name, fixture(name));
        const int fd = ::open(path.c_str(), O_RDONLY);
        const int got = checkUnzip(path.c_str(), fd);
        ASSERT_GE(got, 0);
        // The copy: private, not inherited, and already gone from the
        // temporary folder (a killed process leaves nothing there).
        struct stat opened;
        ASSERT_EQ(::fstat(got, &opened), 0);
        EXPECT_EQ(opened.st_mode & 0777, 0600u);
        // A link count of 0 on a descriptor that still reads means the name was removed after the
        // file was opened. The system frees the data at the last close, however the process ends.
        EXPECT_EQ(opened.st_nlink, 0u);
        EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << tmp_.path();
        EXPECT_NE(::fcntl(got, F_GETFD) & FD_CLOEXEC, 0);
        std::string bytes;
        char buf[4096];
        for (ssize_t n; (n = ::read(got, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(n));
        ::close(got);
        EXPECT_EQ(bytes, text);
    }
}

// The extra entry leads to a warning and not to a failure: the content of the first entry is still
// handed over, with nothing appended to it.
TEST_F(Unzip, SecondZipEntryIsIgnoredWithAWarning) {
    const Result r = check(put("two.zip", fixture("two.zip")));
    EXPECT_EQ(r.bytes, fixture("content.txt"));
    EXPECT_NE(r.messages.find("two.zip has more than one entry--rest ignored\n"), std::string::npos)
        << r.messages;
}

// Files the decoder refuses are not read at all: once their message came
// and then the reader took the archive's raw bytes for the file's text.
TEST_F(Unzip, RefusedFilesHandOverNothing) {
    struct Row {
        const char* name;
        std::string message;
    } rows[] = {
        {"encrypted.zip",
         "encrypted.zip: encrypted file. Hint: extract it with a program that can (unzip -p) "
         "and read the result, or give unzip=no to read its bytes as they are\n"},
        {"method7.gz", "method7.gz has the unknown method 7. Hint: decompress it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = check(put(row.name, fixture(row.name)));
        EXPECT_EQ(r.fd, -1);
        // A search and not an equality, since a row may hold just the beginning of its message, as
        // the one for method7.gz does.
        EXPECT_NE(r.messages.find(row.message), std::string::npos) << r.messages;
    }
}

TEST_F(Unzip, GzipHeaderRefusals) {
    std::string gz = fixture("plain.gz");
    struct Row {
        int flags;
        std::string message;
    } rows[] = {
        {0x20,
         "x.gz is encrypted. Hint: decompress it with a program that can (gzip -dc) and read "
         "the result, or give unzip=no to read its bytes as they are\n"},
        {0x02, "x.gz is a a multi-part gzip file. Hint"},
        {0x40, "x.gz has flags 0x40. Hint"},
        {0x80, "x.gz has flags 0x80. Hint"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // Byte 3 of a gzip header holds the flags. It is overwritten and not combined with the
        // previous value, so each row tests its own flag alone on an otherwise intact file.
        gz[3] = char(row.flags);
        const Result r = check(put("x.gz", gz));
        EXPECT_EQ(r.fd, -1);
        EXPECT_NE(r.messages.find(row.message), std::string::npos) << r.messages;
        EXPECT_EQ(r.messages.find("FILTER"), std::string::npos) << r.messages;
    }
}

// A failed decoding hands over nothing: the reader gets -1 and the copy is
// gone.
TEST_F(Unzip, FailuresReportAndHandOverNothing) {
    const std::string gz = fixture("plain.gz");
    std::string flipped = gz;
    // XOR with a nonzero value is certain to change the byte. Whether the decoder then meets an
    // impossible code or finishes with wrong bytes depends on the data, which is why this row
    // accepts two messages.
    flipped[gz.size() / 2] = char(flipped[gz.size() / 2] ^ 0x55);
    std::string badCrc = gz;
    // A gzip file ends in eight bytes, the CRC and then the length, four bytes each with the
    // lowest first. Position size - 8 is therefore the low byte of the CRC.
    badCrc[gz.size() - 8] = char(badCrc[gz.size() - 8] ^ 1);
    std::string badLength = gz;
    // The low byte of the stored length. The data and the CRC still agree here, so the length
    // comparison is the one that has to fail.
    badLength[gz.size() - 4] = char(badLength[gz.size() - 4] ^ 1);
    // The rows share the file name x, which their expected messages repeat. The trailer cut drops
    // 3 of the 8 trailer bytes: the CRC is complete, but just one byte of the length is left, so
    // the file must be reported as ended too early.
    struct Row {
        const char* what;
        std::string bytes;
        std::vector<std::string> messages;  // one of them
    } rows[] = {
        {"cut in the data", gz.substr(0, gz.size() / 2), {"x: unexpected end of file\n"}},
        {"cut in the trailer", gz.substr(0, gz.size() - 3), {"x: unexpected end of file\n"}},
        {"cut in the header", gz.substr(0, 5), {"x: unexpected end of file\n"}},
        {"flipped data byte",
         flipped,
         {"x: invalid compressed data--crc error", "x: invalid compressed data--format violated"}},
        {"trailer CRC", badCrc, {"x: invalid compressed data--crc error"}},
        {"trailer length", badLength, {"x: invalid compressed data--length error"}},
        {"17-bit compress",
         fixture("bits17.Z"),
         {"\ncompressed with 17 bits, can only handle 16 bits\n"}},
        {"code above the next free one", fixture("corrupt.Z"), {"x: corrupt input."}},
        {"cut bzip2", fixture("content.bz2").substr(0, 900), {"x: unexpected end of file\n"}},
        {"damaged bzip2",
         fixture("content.bz2").substr(0, 40) + std::string(60, 'x'),
         {"x: invalid compressed data--format violated"}},
        {"cut zip header", fixture("deflated.zip").substr(0, 20), {"x: not a valid zip file\n"}},
        {"zip name past the end",
         [] {
             std::string z = fixture("deflated.zip");
             // Bytes 26 and 27 of a zip entry's header give the length of its name, low byte
             // first. Set to 0xFFFF they claim 65535 bytes, and skipping such a name would lead
             // past the end of the input.
             z[26] = char(0xFF);
             z[27] = char(0xFF);
             return z;
         }(),
         {"x: not a valid zip file\n"}},
        {"damaged pack length",
         [] {
             std::string p = fixture("content.pack");
             // A pack file stores the original length in bytes 2 to 5, highest first, so this
             // changes the length by one and leaves the packed data alone.
             p[5] = char(p[5] ^ 1);
             return p;
         }(),
         {"x: invalid compressed data--length error"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Result r = check(put("x", row.bytes));
        EXPECT_EQ(r.fd, -1);
        bool found = false;
        for (const std::string& m : row.messages) found |= r.messages.find(m) != std::string::npos;
        EXPECT_TRUE(found) << r.messages;
    }
}

TEST_F(Unzip, CopyThatCannotBeMadeIsAWriteError) {
    // A temporary folder that does not exist: nothing can be created.
    const std::string path = dir_ / "x.gz";
    put(path, fixture("plain.gz"));
    ::setenv("TMPDIR", (tmp_ / "gone").c_str(), 1);
    const Result r = check(path);
    EXPECT_EQ(r.fd, -1);
    EXPECT_NE(r.messages.find("write error processing file " + path + " : $"), std::string::npos)
        << r.messages;
}

// Once the copy went to the working folder, so that a compressed file
// read from a folder the user cannot write failed with a write error.
TEST_F(Unzip, CopyDoesNotNeedTheWorkingFolder) {
    // An absolute path, because the working directory changes before the file is opened and a
    // relative name would no longer lead to it.
    const std::string path = dir_ / "x.gz";
    put(path, fixture("plain.gz"));
    const std::filesystem::path gone = dir_ / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);  // nothing can be created here now
    const Result r = check(path);
    // Back to a folder that exists before the fixture is loaded and TearDown runs.
    std::filesystem::current_path(dir_.path());
    EXPECT_GE(r.fd, 0) << r.messages;
    EXPECT_EQ(r.bytes, fixture("content.txt"));
}

// unzipBytes has three results: 1 when the bytes were decoded into out, -1 when they are not
// compressed, and 0 when they are compressed but were refused or damaged. The given name, here
// mem, takes the place of a path in the messages.
TEST_F(Unzip, BytesEntryAgreesWithTheFileEntry) {
    const std::string text = fixture("content.txt");
    const std::string gz = fixture("plain.gz");
    VunString out;
    EXPECT_EQ(unzipBytes(gz.data(), long(gz.size()), "mem", out), 1);
    EXPECT_EQ(std::string(out.cs(), out.length()), text);
    EXPECT_EQ(unzipBytes(text.data(), long(text.size()), "mem", out), -1);
    const std::string refused = fixture("method7.gz");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(unzipBytes(refused.data(), long(refused.size()), "mem", out), 0);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(unzipBytes(gz.data(), 100, "mem", out), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("mem: unexpected end of file"),
              std::string::npos);
}

// Every compressed fixture cut at every length, with bytes flipped and with
// its header fields at extremes: content or a reported failure, never a
// crash, a read past a buffer or a hang.
TEST_F(Unzip, DamagedInputNeverCrashes) {
    struct Source {
        const char* name;
        std::vector<std::pair<size_t, int>> fields;  // offset, width of a header field
    } sources[] = {
        {"plain.gz", {{2, 1}, {3, 1}}},
        {"named.gz", {{3, 1}, {10, 2}}},
        {"deflated.zip", {{6, 2}, {8, 2}, {18, 4}, {22, 4}, {26, 2}, {28, 2}}},
        {"stored.zip", {{6, 2}, {18, 4}, {22, 4}, {26, 2}}},
        {"two.zip", {{26, 2}}},
        {"content.Z", {{2, 1}}},
        {"content.pack", {{2, 4}, {6, 1}, {7, 1}, {8, 1}}},
        {"content.lzh", {{2, 2}, {4, 1}}},
        {"content.bz2", {{3, 1}, {4, 4}}},
    };
    // A fixed seed yields the same sequence on each run, so a failing input can be produced again.
    std::mt19937 gen(20261217);
    int decoded = 0;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string good = fixture(s.name);
        auto replay = [&](const std::string& bytes) {
            // A buffer of exactly the input's size. A std::string keeps a zero byte after its end,
            // which could hide a read one byte too far; here such a read leaves the vector's
            // elements, where a memory checker can notice it.
            std::vector<char> exact(bytes.begin(), bytes.end());
            VunString out;
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            const int r = unzipBytes(exact.data(), long(exact.size()), s.name, out);
            ::testing::internal::GetCapturedStdout();
            ::testing::internal::GetCapturedStderr();
            // A failed ASSERT in this lambda returns from the lambda alone; the loops around it go
            // on with the next input.
            ASSERT_GE(r, -1);
            ASSERT_LE(r, 1);
            decoded += r == 1;
        };
        // Both ends are included: length 0 is the empty input, and good.size() is the whole file.
        for (size_t len = 0; len <= good.size(); ++len) replay(good.substr(0, len));
        for (int round = 0; round < 300; ++round) {
            std::string bytes = good;
            // Changes one to three bytes. Positions may repeat and a new value may equal the old
            // one, so a round can leave the input intact, and a result of 1 is as acceptable as a
            // failure.
            for (int f = 1 + int(gen() % 3); f > 0; --f) bytes[gen() % bytes.size()] = char(gen());
            replay(bytes);
        }
        for (const auto& [offset, width] : s.fields) {
            for (unsigned long v : {0UL, 1UL, 0x7FUL, 0xFFFFFFFFUL}) {
                std::string bytes = good;
                // Writes v with its lowest byte first, cut to the field's width: 0x7F in a
                // two-byte field becomes 7F 00, and 0xFFFFFFFF in a one-byte field becomes FF.
                for (int b = 0; b < width; ++b) bytes[offset + size_t(b)] = char(v >> (8 * b));
                replay(bytes);
            }
        }
        // A few through the file entry, whose copy must not outlive a failure.
        for (size_t len : {good.size() / 3, good.size() - 1}) {
            const Result r = check(put("cut", good.substr(0, len)));
            // A cut file either fails or is no longer recognised as compressed and comes back as
            // the same descriptor. A new descriptor would mean that a partial copy was handed
            // over.
            EXPECT_TRUE(r.fd == -1 || r.sameFd) << len;
        }
    }
    // Guards the replay itself: if no input decoded, the loops would have exercised nothing beyond
    // the failure paths.
    EXPECT_GT(decoded, 0);
}

}  // namespace
