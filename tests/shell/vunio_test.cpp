// The console streams over pipes, temporary files and strings: constructors,
// the character, line and text readers with their comment and header rules,
// held and direct output, failed writes, and the hooks the shell installs.
#include "shell/vunio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "io/unzip_fixtures.h"
#include "vunstring_str.h"

namespace {

// Passes the length explicitly, so a NUL byte inside a test text such as "a\0b,c" reaches the
// stream instead of cutting the text short.
VunString vs(const std::string& s) { return VunString(s.data(), static_cast<int>(s.size())); }

// A file in the test's temporary folder, removed at the end.
class TempFile {
public:
    // Creates the file under a unique name, writes the content and closes the descriptor again.
    // Afterwards just the name is kept, and streams and content() open the file through it on
    // descriptors of their own.
    explicit TempFile(const std::string& content = "") {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr ? dir : "/tmp") + "/vunio_XXXXXX";
        // mkstemp replaces the six X characters in place, so it needs the string's own writable
        // buffer and path_ holds the real name afterwards.
        const int fd = ::mkstemp(path_.data());
        EXPECT_NE(fd, -1);
        EXPECT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* path() const { return path_.c_str(); }
    // Opens the file afresh on every call, so it shows what has reached the file at that moment.
    // Bytes that a VunOut still holds in its buffer are missing here, which the output tests use
    // to tell held from written.
    std::string content() const {
        std::string text;
        const int fd = ::open(path_.c_str(), O_RDONLY);
        char chunk[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
        ::close(fd);
        return text;
    }

private:
    std::string path_;
};

// Asks for the descriptor flags, which fails when the number is closed. The answer concerns the
// number alone: if another open reuses it after a close, this reports true, so check before
// opening anything else.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe whose write end is closed once `content` is in it.
struct Pipe {
    // The content is written before anyone reads, so it must fit the pipe's capacity or the write
    // would block the test. Closing the write end lets a reader meet the end of input after the
    // last byte instead of waiting.
    explicit Pipe(const std::string& content) {
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(ends[1]);
    }
    int readEnd() const { return ends[0]; }
    // There is no destructor: the test closes the read end itself or hands it to a VunIn that owns
    // it.
    int ends[2] = {-1, -1};
};

// Standard input replaced by a pipe holding `content` for the test's
// duration.
class StdinFromPipe {
public:
    // The duplicate is taken in the initializer, before the body puts the pipe over descriptor 0,
    // so saved_ still refers to the real standard input.
    explicit StdinFromPipe(const std::string& content) : saved_(::dup(0)) {
        Pipe pipe(content);
        ::dup2(pipe.readEnd(), 0);
        ::close(pipe.readEnd());
    }
    ~StdinFromPipe() {
        ::dup2(saved_, 0);
        ::close(saved_);
    }
    StdinFromPipe(const StdinFromPipe&) = delete;
    StdinFromPipe& operator=(const StdinFromPipe&) = delete;

    // What is still in the pipe.
    static std::string rest() {
        // Reads descriptor 0 directly and not through a VunIn. Bytes that a stream had read ahead
        // would therefore be missing from the result, which is how the tests show that nothing
        // past the line was taken.
        std::string text;
        char c = 0;
        while (::read(0, &c, 1) == 1) text += c;
        return text;
    }

private:
    int saved_;
};

// Every line `readString` gives until it answers false.
std::vector<std::string> readLines(VunIn& in, bool skipBlank, bool quoted) {
    // Passes false for the header peek, so header lines come out as ordinary lines. A false answer
    // stops the loop whether the input ended or a line went over the cap.
    std::vector<std::string> lines;
    VunString line;
    while (in.readString(line, false, skipBlank, quoted)) lines.push_back(str(line));
    return lines;
}

// A write routine that records each call's bytes and passes them on.
std::vector<std::string> writeCalls;
// Bytes for descriptor 1 are recorded but not written, and the full count is returned as if they
// had been, which keeps test data out of the test program's own output. Other descriptors get a
// real write through stub_write.
int recordingWrite(int fd, const void* bytes, int count) {
    writeCalls.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(count));
    return fd == 1 ? count : stub_write(fd, bytes, count);
}

// ---- Construction -------------------------------------------------------------

TEST(VunInTest, ConsoleInputIsUnbufferedStandardInputNotOwned) {
    EXPECT_EQ(vunin.fd, 0);
    EXPECT_FALSE(vunin.ownsFd);
    EXPECT_FALSE(vunin.buffered);
    EXPECT_TRUE(vunin.unzip);
    EXPECT_FALSE(vunin.skipComments);
    EXPECT_TRUE(vunin.path.isNull());
    // Compares the routine's address, so a routine left behind by another piece of code would show
    // up here.
    EXPECT_EQ(vunin.readRoutine, &stub_read);
}

TEST(VunInTest, ConstructorsSetDescriptorOwnershipBufferingAndPath) {
    TempFile file("x");
    Pipe pipe("");
    VunIn standard;
    VunIn named("stdin", 0, true);
    VunIn onFile(file.path(), 7, false);
    VunIn onPipe(pipe.readEnd(), false, true);
    VunIn onZero(0, false, false);
    StringVunIn text(VunString("abc"));
    // The rows hold references to the streams above, so those must stay alive during the loop. Two
    // rows share descriptor 0 but differ: the default stream is buffered, while one built from an
    // explicit 0 is not.
    struct Row {
        const char* name;
        VunIn& in;
        int fd;
        bool owns, buffered, unzip;
        const char* path;  // null: the null string
    } rows[] = {
        {"default", standard, 0, false, true, true, nullptr},
        {"stdin", named, fileno(stdin), false, false, true, "stdin"},
        {"file", onFile, onFile.fd, true, true, false, file.path()},
        {"descriptor", onPipe, pipe.readEnd(), false, true, true, nullptr},
        {"descriptor 0", onZero, 0, false, false, false, nullptr},
        {"string", text, 0, false, true, true, "buffer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.in.fd, row.fd);
        EXPECT_EQ(row.in.ownsFd, row.owns);
        EXPECT_EQ(row.in.buffered, row.buffered);
        EXPECT_EQ(row.in.unzip, row.unzip);
        EXPECT_FALSE(row.in.skipComments);
        // A null path and an empty path are different states, so the null case is asked for with
        // isNull instead of comparing text.
        if (row.path == nullptr) {
            EXPECT_TRUE(row.in.path.isNull());
        } else {
            EXPECT_EQ(str(row.in.path), row.path);
        }
    }
    // The file's row compares the descriptor with itself and proves nothing about it. A number
    // above 2 shows that the file was opened and is none of the standard streams.
    EXPECT_GT(onFile.fd, 2);
    ::close(pipe.readEnd());
}

TEST(VunInTest, StdinIsReadOneByteAtATimeAndNeverClosed) {
    StdinFromPipe input("first\nleft for the next reader");
    {
        VunIn in("stdin", 0, true);
        VunString line;
        ASSERT_TRUE(in.readString(line, false, false, false));
        EXPECT_EQ(str(line), "first");
        // "first" and its line feed make 6 bytes taken from the descriptor. A buffered stream
        // would have counted the following text too.
        EXPECT_EQ(in.position, 6);
    }
    EXPECT_TRUE(isOpen(0));
    EXPECT_EQ(StdinFromPipe::rest(), "left for the next reader");
}

TEST(VunInTest, BufferedDescriptorReadsAheadAndOwnedOneIsClosed) {
    Pipe pipe("a\nb\n");
    {
        // The second argument hands the descriptor over: the stream closes it when the inner scope
        // ends.
        VunIn in(pipe.readEnd(), true, false);
        char c = 0;
        ASSERT_TRUE(in.readChar(c, 1));
        // One character was asked for, but the refill took all 4 bytes of the pipe. position
        // counts bytes taken from the descriptor, so it is 4, while currentPos counts delivered
        // characters and is 1.
        EXPECT_EQ(in.bufCount, 4);
        EXPECT_EQ(in.position, 4);
        EXPECT_EQ(in.currentPos(), 1);
    }
    EXPECT_FALSE(isOpen(pipe.readEnd()));
}

TEST(VunInTest, DescriptorNotOwnedStaysOpen) {
    Pipe pipe("");
    { VunIn in(pipe.readEnd(), false, false); }
    EXPECT_TRUE(isOpen(pipe.readEnd()));
    ::close(pipe.readEnd());
}

// Runs a test body in a fresh folder, both the working directory and the
// temporary folder (TMPDIR) where decompressed copies are made, and checks
// that none is left.
class UnzipInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs while TMPDIR still has its old value, so anything it places there stays out of
        // dir_, which a test below expects to be empty.
        unziptest::fixtureDir();
        old_ = std::filesystem::current_path();
        // Copied into a string because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        oldTmpdir_ = std::getenv("TMPDIR");
        dir_ = oldTmpdir_ + "/unzipinput";
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // rfind with start position 0 gives 0 exactly when the name begins with the prefix, so a
        // leftover copy fails the test with its path. This runs before the folder is removed.
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("vun_tmp_files_", 0), 0u) << e.path();
        ::setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        // The working directory is moved back first, so that the folder deleted next is no longer
        // the current one.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    // Ignores the reader's answer, so an input that is empty or failed to open gives an empty
    // string.
    static std::string all(VunIn& in) {
        VunString s;
        in.readIntoString(s);
        return str(s);
    }
    std::filesystem::path old_;
    std::string dir_;
    std::string oldTmpdir_;
};

TEST_F(UnzipInput, CompressedFileReadsAsItsContentThroughACopy) {
    const std::string text = unziptest::fixture("content.txt");
    for (const char* name : {"plain.gz", "content.Z", "content.bz2", "deflated.zip"}) {
        SCOPED_TRACE(name);
        const std::string path = unziptest::fixturePath(name);
        {
            // The copy is read through its descriptor alone: its name is
            // gone from the temporary folder while it is read.
            VunIn in(path.c_str(), 0, true);
            EXPECT_EQ(all(in), text);
            // Checked while the stream is still open. A copy that was removed only by the
            // destructor would be seen here.
            EXPECT_TRUE(std::filesystem::is_empty(dir_)) << dir_;
        }
        // Without the flag the file is read as it is.
        VunIn raw(path.c_str(), 0, false);
        EXPECT_EQ(all(raw), unziptest::fixture(name));
    }
}

TEST_F(UnzipInput, OneByteFileIsNotExamined) {
    // 0x1f is the first byte of the gzip signature 1f 8b. A lone byte cannot hold a two-byte
    // signature, so it must come through as plain data even with the unzip flag on.
    TempFile one("\x1f");
    VunIn in(one.path(), 0, true);
    EXPECT_EQ(all(in), "\x1f");
}

TEST_F(UnzipInput, FileThatFailsToDecompressIsAFailedStream) {
    const std::string gz = unziptest::fixture("plain.gz");
    // A gzip file ends with an 8-byte trailer of checksum and length. Cutting 3 bytes leaves the
    // compressed data whole but the trailer incomplete, so the error appears only at the very end
    // of decompression.
    TempFile cut(gz.substr(0, gz.size() - 3));
    ::testing::internal::CaptureStderr();
    // Decompression takes place in the constructor, so its message is already written when the
    // capture ends on the next line.
    VunIn in(cut.path(), 0, true);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(in.fd, -1);
    EXPECT_TRUE(in.unzipFailed);
    EXPECT_EQ(all(in), "");
    EXPECT_NE(messages.find(": unexpected end of file"), std::string::npos) << messages;
}

TEST(VunInTest, FileThatCannotBeOpenedIsAtItsEnd) {
    VunIn in("/nonexistent/vunio/file", 0, true);
    EXPECT_EQ(in.fd, -1);
    char c = 'z';
    EXPECT_FALSE(in.readChar(c, 1));
    // A failed read leaves the caller's variable as it was, so callers have to look at the result
    // and not at the character.
    EXPECT_EQ(c, 'z');
    VunString s;
    EXPECT_FALSE(in.readString(s, false, false, false));
    EXPECT_FALSE(in.readIntoString(s));
    EXPECT_EQ(in.position, 0);
    EXPECT_EQ(in.size(), 0);
}

// ---- Characters and positions ---------------------------------------------------

TEST(VunInTest, EndOfTransmissionStaysUnreadWithoutAllowEot) {
    StringVunIn in(vs(std::string("ab\4c")));
    char c = 0;
    ASSERT_TRUE(in.readChar(c, 0));
    EXPECT_EQ(c, 'a');
    ASSERT_TRUE(in.readChar(c, 0));
    EXPECT_EQ(c, 'b');
    // With a 0 argument the byte 4 acts as an end: the call answers false, and both c and lastChar
    // keep the 'b' before it.
    EXPECT_FALSE(in.readChar(c, 0));
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(in.lastChar, 'b');
    // Asking again gives the same answer, which shows that the byte was not consumed. The next
    // call passes 1 and receives it as data, after which reading goes on normally.
    EXPECT_FALSE(in.readChar(c, 0));
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(c, '\4');
    ASSERT_TRUE(in.readChar(c, 0));
    EXPECT_EQ(c, 'c');
    EXPECT_FALSE(in.readChar(c, 1));
}

TEST(VunInTest, UnreadCharDeliversTheCharacterAgainWithinTheBuffer) {
    StringVunIn in(VunString("xy"));
    // Stepping back at the very start still answers true but must not move bufPos below 0.
    EXPECT_TRUE(in.unreadChar());  // nothing read: nothing to step back over
    EXPECT_EQ(in.bufPos, 0);
    char c = 0;
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_TRUE(in.unreadChar());
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(c, 'x');
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(c, 'y');
}

TEST(VunInTest, CurrentPositionCountsDeliveredCharactersOfAFile) {
    TempFile file("0123456789");
    VunIn in(file.path(), 0, false);
    EXPECT_EQ(in.size(), 10);
    char c = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(in.position, 10);  // one refill took the whole file
    // The position is the bytes taken minus those still waiting in the buffer: 10 - 7 = 3.
    EXPECT_EQ(in.currentPos(), 3);
    for (int i = 3; i < 9; ++i) ASSERT_TRUE(in.readChar(c, 1));
    // Nine of ten characters are delivered here, so one remains. atEnd turns true straight after
    // the tenth, without a failed read having to come first.
    EXPECT_FALSE(in.atEnd());
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(c, '9');
    EXPECT_TRUE(in.atEnd());
}

TEST(VunInTest, StringInputReadsItsTextThenEnds) {
    StringVunIn in(VunString("abc"));
    EXPECT_EQ(in.size(), 3);
    std::string got;
    char c = 0;
    while (in.readChar(c, 1)) got += c;
    EXPECT_EQ(got, "abc");
    EXPECT_TRUE(in.atEnd());
    char raw[4];
    // A raw read past the end gives 0 and leaves position at 3, so repeated attempts do not
    // distort the count.
    EXPECT_EQ(in.read(raw, 4), 0);
    EXPECT_EQ(in.position, 3);
}

TEST(VunInTest, PipeHasNoSizeAndAReadErrorIsTheEnd) {
    Pipe pipe("data");
    VunIn in(pipe.readEnd(), true, false);
    EXPECT_EQ(in.size(), 0);
    // Stands in for a failing descriptor. The -1 must be treated as the end and must not be added
    // to position, which would otherwise become -1.
    in.readRoutine = [](int, void*, int) { return -1; };
    char c = 0;
    EXPECT_FALSE(in.readChar(c, 1));
    EXPECT_EQ(in.position, 0);
    EXPECT_EQ(in.currentPos(), 0);
}

// ---- Lines ----------------------------------------------------------------------------

TEST(VunInTest, ReadStringSplitsLines) {
    // Carriage return, line feed, the pair of both, and NUL each end a line, so "a\rb\r\nc\nd\0e"
    // gives five lines. A last line needs no end, and an end as the final byte adds no empty line
    // after it.
    struct Row {
        const char* name;
        // A std::string and not a char pointer, since some rows contain NUL bytes and are built
        // with an explicit length.
        std::string input;
        // skipBlank drops lines made of spaces and tabs but keeps truly empty ones: "\n \t\nx\n"
        // gives "" and "x". quoted drops empty lines instead, so "\n\n" gives nothing.
        // skipComments cuts from '#' outside quotes, keeps the space before it, and leaves lines
        // starting with "#>" whole.
        bool skipComments, skipBlank, quoted;
        std::vector<std::string> lines;
    } rows[] = {
        {"last line without end", "abc", false, false, false, {"abc"}},
        {"carriage return, line feed, x", "\r\nx", false, false, false, {"", "x"}},
        {"lone carriage return", "\rx", false, false, false, {"", "x"}},
        {"every line end",
         std::string("a\rb\r\nc\nd\0e", 10),
         false,
         false,
         false,
         {"a", "b", "c", "d", "e"}},
        {"empty line kept with skipBlank", "\n \t\nx\n", false, true, false, {"", "x"}},
        {"blank line kept without skipBlank", "  \nx", false, false, false, {"  ", "x"}},
        {"blank last line skipped to the end", "x\n  ", false, true, false, {"x"}},
        {"line end inside quotes kept", "\"a\nb\",c\nd\n", false, false, true, {"\"a\nb\",c", "d"}},
        {"quoted skips leading line ends",
         std::string("\n\r\n\0\nx\n", 7),
         false,
         false,
         true,
         {"x"}},
        {"quoted: carriage return and line feed", "a\r\nb", false, false, true, {"a", "b"}},
        {"quoted: only line ends", "\n\n", false, false, true, {}},
        {"unquoted quote does not join lines", "\"a\nb\"", false, false, false, {"\"a", "b\""}},
        {"comment lines before a line", "# one\n# two\n1 2\n", true, false, false, {"1 2"}},
        {"header line unchanged", "#>i x\n", true, false, false, {"#>i x"}},
        {"trailing comment", "1 2 # c\n3 4\n", true, false, false, {"1 2 ", "3 4"}},
        {"comment sign inside quotes", "\"a#b\" c # d\n", true, false, false, {"\"a#b\" c "}},
        {"comment line with a quote", "# it\"s\nx\n", true, false, true, {"x"}},
        {"comment at the end", "x\n# c", true, false, false, {"x"}},
        {"lone comment sign", "#\nx", true, false, false, {"x"}},
        {"comment leaves a blank line", "  # c\nx", true, true, false, {"x"}},
        {"no comments without skipComments", "# c\n1 # 2\n", false, false, false, {"# c", "1 # 2"}},
        {"end of transmission is data", "a\4b\n", false, false, false, {"a\4b"}},
        // In the CSV mode a quote opens a section only at a field's start,
        // so a quote inside a field does not swallow the lines after it.
        {"quoted: quote inside a field is plain",
         "a,q\"\nb,c\n",
         false,
         false,
         true,
         {"a,q\"", "b,c"}},
        {"quoted: quote after a delimiter opens",
         "1,\"x\ny\"\n2\n",
         false,
         false,
         true,
         {"1,\"x\ny\"", "2"}},
        {"quoted: doubled quote stays inside",
         "\"a\"\"\nb\"\nc\n",
         false,
         false,
         true,
         {"\"a\"\"\nb\"", "c"}},
        {"quoted: quote mid-field before a line end",
         "a\"b,c\nd\n",
         false,
         false,
         true,
         {"a\"b,c", "d"}},
        // A UTF-8 byte-order mark at the start of the input is no part of
        // the first line (once it stayed in a CSV file's first column name);
        // anywhere else, or cut short, its bytes are data.
        {"byte-order mark",
         "\xEF\xBB\xBFName,Age\r\nAnn,3\r\n",
         false,
         false,
         true,
         {"Name,Age", "Ann,3"}},
        {"byte-order mark before a quoted field",
         "\xEF\xBB\xBF\"a\nb\",c\n",
         false,
         false,
         true,
         {"\"a\nb\",c"}},
        {"byte-order mark before a header line",
         "\xEF\xBB\xBF#>T t\n",
         true,
         false,
         false,
         {"#>T t"}},
        {"byte-order mark on a later line",
         "x\n\xEF\xBB\xBFy\n",
         false,
         false,
         false,
         {"x", "\xEF\xBB\xBFy"}},
        {"byte-order mark cut short", "\xEF\xBBz\n", false, false, false, {"\xEF\xBBz"}},
        {"lone first byte of a mark", "\xEF", false, false, false, {"\xEF"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new stream, because the byte-order mark is recognised at the start of an
        // input and no state such as an open quote may carry over.
        StringVunIn in(vs(row.input));
        // Set after construction, since the constructors leave comment skipping off.
        in.skipComments = row.skipComments;
        EXPECT_EQ(readLines(in, row.skipBlank, row.quoted), row.lines);
    }
}

TEST(VunInTest, LongLinesReadWholeAcrossBufferLoads) {
    // Lines longer than the buffer, read in runs out of each load.
    const std::string line(3 * VunIn::kBufferSize + 17, 'x');
    // The quoted section alone is longer than one load, so the reader has to remember across a
    // refill that it is inside quotes. Otherwise the line feed near the end would split the
    // record.
    const std::string quoted = "\"" + std::string(VunIn::kBufferSize, 'q') + "\n\",end";
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv);
        const std::string text = line + "\n" + quoted + "\n" + line;
        StringVunIn in(vs(text));
        const std::vector<std::string> lines = readLines(in, false, csv);
        if (csv) {
            EXPECT_EQ(lines, (std::vector<std::string>{line, quoted, line}));
        } else {
            // Without the quoted mode the line feed inside the quotes splits the middle record,
            // giving four lines instead of three. The check is fatal because indexes up to 3 are
            // used next.
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], line);
            EXPECT_EQ(lines[3], line);
        }
    }
}

// A line past the cap ends the input: nothing of it is delivered, and no
// read after it gives more (once a line without end grew until memory ran
// out).
TEST(VunInTest, LineLongerThanTheCapEndsTheInput) {
    // 64 << 20 is 67,108,864 bytes. The check depends on the environment: with VUN_MAX_LINE set,
    // the test would see another value.
    EXPECT_EQ(maxLineBytes(), 64 << 20);  // the default, VUN_MAX_LINE unset
    const std::string longLine(3 * VunIn::kBufferSize, 'x');
    struct Row {
        std::string text;
        bool csv;
        // The cap is inclusive and leaves out the line end: ten digits pass with a cap of 10,
        // eleven characters do not. In the open-quote row, 1,"open is 7 bytes, the joined line
        // feed makes 8 and 2,3 makes 11, so the record is refused.
        int cap;
        std::vector<std::string> lines;  // delivered before the end
        bool tooLong;
    } rows[] = {
        {"abc\n0123456789\nnext\n", false, 10, {"abc", "0123456789", "next"}, false},
        {"abc\n0123456789A\nnext\n", false, 10, {"abc"}, true},
        {"a\n" + longLine + "\nb\n", false, VunIn::kBufferSize, {"a"}, true},
        {"a\n" + longLine, false, VunIn::kBufferSize, {"a"}, true},
        // A quoted CSV field joins lines: the record counts as one line.
        {"1,\"open\n2,3\n4,5\n6,7\n", true, 10, {}, true},
        {"1,\"ok\"\n2,3\n", true, 10, {"1,\"ok\"", "2,3"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 20));
        StringVunIn in(vs(row.text));
        in.maxLine = row.cap;
        EXPECT_EQ(readLines(in, false, row.csv), row.lines);
        EXPECT_EQ(in.lineTooLong, row.tooLong);
        // For the rows within the cap this is false because the text is used up. For the others,
        // text such as "next" still follows in the input, and the stream must refuse it all the
        // same.
        VunString s;
        EXPECT_FALSE(in.readString(s, false, false, row.csv));
        char c = 0;
        if (row.tooLong) {
            EXPECT_FALSE(in.readChar(c, 1));
        }
    }
}

// Only a regular file or a named pipe is read: a device or a folder gives
// no line end that ends (/dev/zero gave empty lines without number).
TEST(VunInTest, DevicesAndFoldersAreNotOpened) {
    for (const char* path : {"/dev/zero", "/dev/null", "/"}) {
        SCOPED_TRACE(path);
        VunIn in(path, 0, true);
        EXPECT_EQ(in.fd, -1);
        EXPECT_TRUE(in.notAFile);
        VunString s;
        EXPECT_FALSE(in.readString(s, false, false, false));
    }
    // notAFile separates a path that exists but is of the wrong kind from one that does not exist.
    // Both leave fd at -1, so fd alone could not tell them apart.
    VunIn missing("/nonexistent/vunio/file", 0, true);
    EXPECT_FALSE(missing.notAFile);
}

TEST(VunInTest, HeaderPeekLeavesTheHeaderLineUnread) {
    StringVunIn in(VunString("#>a b\nnext\n"));
    VunString s;
    // With the peek on, a line starting with "#>" makes the call answer false and hands out just
    // its beginning. A false answer here therefore does not mean the end of input.
    EXPECT_FALSE(in.readString(s, true, false, false));
    EXPECT_EQ(str(s), "#>a");
    // The second peek gives the same text, so the first one consumed nothing, and the plain read
    // after it still gets the whole line.
    EXPECT_FALSE(in.readString(s, true, false, false));
    EXPECT_EQ(str(s), "#>a");
    ASSERT_TRUE(in.readString(s, false, false, false));
    EXPECT_EQ(str(s), "#>a b");
    ASSERT_TRUE(in.readString(s, true, false, false));
    EXPECT_EQ(str(s), "next");
}

TEST(VunInTest, HeaderPeekCases) {
    // The peek gives "#>" and the one character after it, even if that is a line feed, or less
    // when the input ends. In the quoted mode the peek has no effect and the header is read as a
    // normal line.
    struct Row {
        const char* name;
        std::string input;
        bool quoted;
        bool result;
        std::string first;
    } rows[] = {
        {"comment is a line", "#x\n", false, true, "#x"},
        {"header at the end of input", "#>", false, false, "#>"},
        {"header then line end", "#>\nx", false, false, "#>\n"},
        {"quoted reads the header line", "#>i a\n", true, true, "#>i a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StringVunIn in(vs(row.input));
        VunString s;
        EXPECT_EQ(in.readString(s, true, false, row.quoted), row.result);
        EXPECT_EQ(str(s), row.first);
    }
}

// The header's '#' is the last byte of the first buffer load: the peek
// still sees it and leaves it unread.
TEST(VunInTest, HeaderPeekAcrossTwoBufferLoads) {
    // The x run and its line feed fill kBufferSize - 1 bytes, which puts '#' at the last place of
    // the first load and '>' at the start of the second.
    const std::string first(VunIn::kBufferSize - 2, 'x');
    TempFile file(first + "\n#>i a\n");
    VunIn in(file.path(), 0, false);
    VunString s;
    ASSERT_TRUE(in.readString(s, true, false, false));
    EXPECT_EQ(s.length(), VunIn::kBufferSize - 2);
    EXPECT_FALSE(in.readString(s, true, false, false));
    EXPECT_EQ(str(s), "#>i");
    // Equals the first line with its line feed, so the three peeked characters are not counted as
    // delivered.
    EXPECT_EQ(in.currentPos(), VunIn::kBufferSize - 1);
    ASSERT_TRUE(in.readString(s, false, false, false));
    EXPECT_EQ(str(s), "#>i a");
    EXPECT_FALSE(in.readString(s, false, false, false));
}

// On standard input the peek reads no further than the header line.
TEST(VunInTest, HeaderPeekOnStdinTakesNothingPastTheLine) {
    StdinFromPipe input("#>i a\nrest");
    VunIn in("stdin", 0, false);
    VunString s;
    EXPECT_FALSE(in.readString(s, true, false, false));
    EXPECT_EQ(str(s), "#>i");
    // The peeked bytes have already left the pipe, so the stream itself must have kept them to
    // give the whole line here.
    ASSERT_TRUE(in.readString(s, false, false, false));
    EXPECT_EQ(str(s), "#>i a");
    EXPECT_EQ(StdinFromPipe::rest(), "rest");
}

TEST(VunInTest, CarriageReturnAtTheEndOfAStdinLineLeavesTheNextLine) {
    // After the carriage return the stream has to look at one more byte to recognise a pair with a
    // line feed. That byte is the 'b' of the next line and must not get lost, although standard
    // input is unbuffered.
    StdinFromPipe input("a\rb");
    VunIn in("stdin", 0, false);
    EXPECT_EQ(readLines(in, false, false), (std::vector<std::string>{"a", "b"}));
}

// ---- Whole texts and the further readers -------------------------------------------

TEST(VunInTest, ReadIntoStringDropsCommentsWhenAsked) {
    // A comment goes together with its line end, so "b # d\ne" becomes "b e" on one line. The
    // result is false when no text remains, as with an input of nothing but comments.
    struct Row {
        const char* name;
        std::string input;
        bool skipComments;
        bool result;
        std::string text;
    } rows[] = {
        {"comments joined", "a\n# c\nb # d\ne", true, true, "a\nb e"},
        {"header kept", "#>t x\n#c\ny", true, true, "#>t x\ny"},
        {"comment to the end", "a#", true, true, "a"},
        {"comment sign then line end", "#\n#\nz", true, true, "z"},
        {"only comments", "# a\n# b\n", true, false, ""},
        {"empty", "", false, false, ""},
        {"every byte kept", std::string("a\0b\4#c\r\n", 8), false, true,
         std::string("a\0b\4#c\r\n", 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StringVunIn in(vs(row.input));
        in.skipComments = row.skipComments;
        // Starts with old text to show that the call replaces the string and does not append, also
        // when it answers false.
        VunString s("old");
        EXPECT_EQ(in.readIntoString(s), row.result);
        EXPECT_EQ(str(s), row.text);
    }
}

TEST(VunInTest, ReadIntoStringReadsTheRestOfALargeFile) {
    std::string content;
    // Counting numbers make each part of the text different, so a load that is lost, repeated or
    // swapped would change the comparison. A run of one letter would hide a swap.
    for (int i = 0; content.size() < 3 * VunIn::kBufferSize; ++i)
        content += std::to_string(i) + " ";
    TempFile file(content);
    VunIn in(file.path(), 0, false);
    char c = 0;
    // Reading one character first leaves the rest of that load in the buffer. The whole-text read
    // must take those bytes before it turns to the file, hence substr(1) below.
    ASSERT_TRUE(in.readChar(c, 1));
    VunString s;
    ASSERT_TRUE(in.readIntoString(s));
    EXPECT_EQ(str(s), content.substr(1));
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.lastChar, ' ');
}

TEST(VunInTest, ReadStringToDelimiters) {
    // The delimiter is consumed and not delivered. One at the start gives an empty first part, but
    // one at the end adds none: "a," gives just "a". With a null or empty set, each character is a
    // part of its own.
    struct Row {
        const char* name;
        // The NUL row guards against taking the set's own terminating NUL for one of its
        // delimiters, which a plain strchr search would do.
        std::string input;
        const char* delims;
        bool skipComments;
        std::vector<std::string> parts;
    } rows[] = {
        {"two delimiters", "ab,cd;ef", ",;", false, {"ab", "cd", "ef"}},
        {"delimiter first", ",a", ",", false, {"", "a"}},
        {"delimiter last", "a,", ",", false, {"a"}},
        {"no delimiters", "xy", nullptr, false, {"x", "y"}},
        {"empty delimiters", "xy", "", false, {"x", "y"}},
        {"NUL is not a delimiter",
         std::string("a\0b,c", 5),
         ",",
         false,
         {std::string("a\0b", 3), "c"}},
        {"comments dropped", "a#c\nb,c", ",", true, {"ab", "c"}},
        {"header kept", "#>x,y", ",", true, {"#>x", "y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StringVunIn in(vs(row.input));
        in.skipComments = row.skipComments;
        std::vector<std::string> parts;
        VunString s;
        while (in.readString(row.delims, s)) parts.push_back(str(s));
        EXPECT_EQ(parts, row.parts);
    }
}

TEST(VunInTest, ReadStringToDelimiterAcrossBufferLoads) {
    // The run has to be longer than the input buffer for this test to cross a load, so it must
    // grow if the buffer ever does.
    const std::string run(9000, 'z');
    TempFile file(run + ",q");
    VunIn in(file.path(), 0, false);
    VunString s;
    ASSERT_TRUE(in.readString(",", s));
    EXPECT_EQ(str(s), run);
    ASSERT_TRUE(in.readString(",", s));
    EXPECT_EQ(str(s), "q");
    EXPECT_FALSE(in.readString(",", s));
}

TEST(VunInTest, ReadStringsJoinsLinesUpToTheTerminator) {
    // Each line is added with a line feed in front, so "a" and "b" give "\na\nb". The terminator
    // line is consumed but not added, and with a null terminator an empty line ends the text.
    struct Row {
        const char* name;
        std::string input;
        const char* terminator;
        std::string text;
        std::string rest;
    } rows[] = {
        {"terminator", "a\nb\nEND\nc", "END", "\na\nb", "c"},
        {"empty line", "a\n\nb", nullptr, "\na", "b"},
        {"end of input", "a\nb", "END", "\na\nb", ""},
        {"terminator first", "END\nx", "END", "", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StringVunIn in(vs(row.input));
        VunString s;
        // The answer is true even when the terminator comes first and the text stays empty, so it
        // cannot be used to detect an empty block.
        EXPECT_TRUE(in.readStrings(s, row.terminator));
        EXPECT_EQ(str(s), row.text);
        VunString rest;
        in.readIntoString(rest);
        EXPECT_EQ(str(rest), row.rest);
    }
}

TEST(VunInTest, ReadString0StopsAtNulAndEndOfTransmission) {
    // The length 10 counts the three NUL bytes. Two of them in a row give an empty part, and "e"
    // is ended by the byte 4, which stays unread, so the next call answers false with 'f' still
    // behind it.
    StringVunIn in(vs(std::string("ab\0cd\0\0e\4f", 10)));
    std::vector<std::string> parts;
    VunString s;
    while (in.readString0(s)) parts.push_back(str(s));
    EXPECT_EQ(parts, (std::vector<std::string>{"ab", "cd", "", "e"}));
    char c = 0;
    ASSERT_TRUE(in.readChar(c, 1));
    EXPECT_EQ(c, '\4');
}

TEST(VunInTest, ReadStringBinaryKeepsEverythingAfterOneLeadingLineFeed) {
    // One line feed at the front is dropped and the rest is kept, including later line feeds and
    // the byte 4. A lone "\n" answers true with empty text, while an empty input answers false.
    struct Row {
        std::string input;
        bool result;
        std::string text;
    } rows[] = {
        {"\n\nab\4c", true, "\nab\4c"},
        {"xy\n", true, "xy\n"},
        {"\n", true, ""},
        {"", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        StringVunIn in(vs(row.input));
        VunString s;
        EXPECT_EQ(in.readStringBinary(s), row.result);
        EXPECT_EQ(str(s), row.text);
    }
}

// ---- Output ------------------------------------------------------------------------------

class VunOutTest : public ::testing::Test {
protected:
    // writeCalls is shared by the whole program, so calls recorded by an earlier test have to go
    // first.
    void SetUp() override { writeCalls.clear(); }
};

TEST_F(VunOutTest, ConsoleOutputIsStandardOutputWithTheDefaultRoutines) {
    EXPECT_EQ(vunout.fd, 1);
    EXPECT_TRUE(vunout.isStdOut());
    EXPECT_FALSE(vunout.ownsFd);
    EXPECT_EQ(vunout.writeRoutine, &stub_write);
    EXPECT_EQ(vunout.flushRoutine, &stub_flush);
    EXPECT_EQ(vunout.paging, 0);
    EXPECT_EQ(vunout.pageLines, 0);
    EXPECT_EQ(vunout.column, 0);
    EXPECT_EQ(vunout.pagerQuit, 0);
    EXPECT_FALSE(vunout.cutLongLines);
    EXPECT_EQ(vunout.searchPattern, nullptr);
    EXPECT_EQ(vunout.bufCount, 0);
}

TEST_F(VunOutTest, StandardOutputIsNeverHeld) {
    VunOut out;
    // Records the bytes offered but claims to have taken at most 2. "abc" is offered, 2 are taken,
    // "c" is offered again, then "d" follows as its own write. The caller still gets the full
    // count of 3.
    out.writeRoutine = [](int fd, const void* bytes, int count) {
        recordingWrite(fd, bytes, count);
        return count < 2 ? count : 2;  // a short write: the rest is written on
    };
    EXPECT_EQ(out.write("abc", 3), 3);
    EXPECT_EQ(out.write('d'), 1);
    EXPECT_EQ(out.bufCount, 0);
    EXPECT_EQ(writeCalls, (std::vector<std::string>{"abc", "c", "d"}));
    EXPECT_FALSE(out.failed());
}

TEST_F(VunOutTest, FileOutputIsHeldUntilTheBufferWouldOverflow) {
    // Up to 8191 bytes are held. 8000 + 191 still fits; one more byte would make 8192, so the 8191
    // go out and the new byte is held. A single write of 8192 or more skips the buffer after the
    // held bytes have gone out.
    struct Row {
        const char* name;
        std::vector<int> writes;
        std::vector<int> calls;  // sizes passed to the write routine
        int held;
    } rows[] = {
        {"small writes held", {100, 200}, {}, 300},
        {"exactly 8191 held", {8000, 191}, {}, 8191},
        {"one more writes out", {8000, 191, 1}, {8191}, 1},
        {"8191 alone held", {8191}, {}, 8191},
        {"large write direct", {8192}, {8192}, 0},
        {"held bytes before a large write", {100, 9000}, {100, 9000}, 0},
        {"nothing held: no empty write", {9000, 5}, {9000}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once for the test and not for each row, so the record is emptied here.
        writeCalls.clear();
        TempFile file;
        std::string expected;
        std::vector<int> calls;
        {
            VunOut out(file.path(), 1);
            out.writeRoutine = recordingWrite;
            // Each write uses the next letter, so the file comparison at the end also shows
            // whether the order was kept.
            char mark = 'a';
            for (int n : row.writes) {
                const std::string bytes(static_cast<size_t>(n), mark++);
                EXPECT_EQ(out.write(bytes.data(), n), n);
                expected += bytes;
            }
            // Collected before the stream is destroyed, because the destructor writes out the held
            // bytes and would add a call.
            for (const std::string& call : writeCalls)
                calls.push_back(static_cast<int>(call.size()));
            EXPECT_EQ(calls, row.calls);
            EXPECT_EQ(out.bufCount, row.held);
            EXPECT_FALSE(out.failed());
        }
        // Read after the inner scope, when the destructor has written out what was still held.
        EXPECT_EQ(file.content(), expected);
    }
}

TEST_F(VunOutTest, HeldBytesGoOutBeforeALargeWriteInOrder) {
    TempFile file;
    {
        VunOut out(file.path(), 1);
        EXPECT_EQ(out.write(std::string(100, 'h').data(), 100), 100);
        EXPECT_EQ(file.content(), "");
        EXPECT_EQ(out.write(std::string(9000, 'L').data(), 9000), 9000);
        EXPECT_EQ(file.content(), std::string(100, 'h') + std::string(9000, 'L'));
    }
}

TEST_F(VunOutTest, CharacterFollowsTheHeldBytes) {
    TempFile file;
    {
        VunOut out(file.path(), 1);
        out.write("ab", 2);
        // The single-character write does not join the buffer: it sends out the held "ab" and then
        // the character, so the file is complete while the stream is still open.
        EXPECT_EQ(out.write('c'), 1);
        EXPECT_EQ(out.bufCount, 0);
        EXPECT_EQ(file.content(), "abc");
    }
    EXPECT_EQ(file.content(), "abc");
}

TEST_F(VunOutTest, NewFileIsCreatedWithMode0664AndAnOldOneEmptied) {
    TempFile file("old content");
    // The process mask removes bits from the mode given at creation: with a mask of 022, 0664
    // would become 0644. It is cleared for the two opens and put back right after, before any
    // check can end the test.
    const mode_t savedMask = ::umask(0);
    const std::string path = std::string(file.path()) + ".new";
    {
        VunOut created(path.c_str(), 1);
        VunOut emptied(file.path(), 1);
    }
    ::umask(savedMask);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(file.content(), "");
    ::unlink(path.c_str());
}

TEST_F(VunOutTest, OwnedDescriptorIsClosedAndNotOwnedOneKept) {
    TempFile file;
    // The numbers are copied out because the streams no longer exist when the descriptors are
    // checked.
    int ownedFd = -1;
    int keptFd = -1;
    {
        VunOut owned(file.path(), 1);
        // The 0 means the stream does not own the descriptor it opened, so the test has to close
        // it at the end.
        VunOut kept(file.path(), 0);
        ownedFd = owned.fd;
        keptFd = kept.fd;
    }
    EXPECT_FALSE(isOpen(ownedFd));
    EXPECT_TRUE(isOpen(keptFd));
    ::close(keptFd);
}

TEST_F(VunOutTest, FileThatCannotBeOpenedFailsEveryWriteOut) {
    VunOut out("/nonexistent/vunio/out", 1);
    EXPECT_EQ(out.fd, -1);
    // A small write succeeds even without a usable descriptor, since it only fills the buffer. The
    // failure comes to light when bytes have to go out, so callers need failed() or a later result
    // to notice it.
    EXPECT_EQ(out.write("abc", 3), 3);  // held
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(out.write(std::string(9000, 'x').data(), 9000), -1);
    EXPECT_TRUE(out.failed());
}

// Writing out held bytes that the device refuses makes that write fail and
// is remembered; the held bytes are gone and nothing of the call is taken.
TEST_F(VunOutTest, RefusedWriteOutOfHeldBytesIsReported) {
    // /dev/full is a Linux device that refuses each write as if the disk were full. Elsewhere the
    // test is skipped.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // In the overflow row the 500 bytes alone would be held, but 8000 + 500 does not fit. Writing
    // out the 8000 fails, and that makes the new write answer -1.
    struct Row {
        const char* name;
        int held;
        int size;
    } rows[] = {
        {"large write", 100, 9000},
        {"buffer overflow", 8000, 500},
        {"large write with nothing held", 0, 9000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunOut out("/dev/full", 1);
        ASSERT_NE(out.fd, -1);
        if (row.held > 0) {
            EXPECT_EQ(out.write(std::string(row.held, 'h').data(), row.held), row.held);
        }
        EXPECT_FALSE(out.failed());
        EXPECT_EQ(out.write(std::string(row.size, 'x').data(), row.size), -1);
        EXPECT_TRUE(out.failed());
        EXPECT_EQ(out.bufCount, 0);
    }
    VunOut out("/dev/full", 1);
    out.write("ab", 2);
    EXPECT_EQ(out.write('c'), -1);
    EXPECT_TRUE(out.failed());
}

TEST_F(VunOutTest, ShortWritesOfHeldBytesAreContinued) {
    VunOut out("/dev/null", 1);
    // Passes on the reduced count, so the record shows the bytes taken. Seven held bytes go out as
    // 3, 3 and 1, and 'h' follows only after the last of them.
    out.writeRoutine = [](int fd, const void* bytes, int count) {
        return recordingWrite(fd, bytes, count > 3 ? 3 : count);
    };
    out.write("abcdefg", 7);
    EXPECT_EQ(out.write('h'), 1);
    EXPECT_EQ(writeCalls, (std::vector<std::string>{"abc", "def", "g", "h"}));
    EXPECT_FALSE(out.failed());
}

TEST_F(VunOutTest, PagingStaysOff) {
    vunout.startMore();
    EXPECT_EQ(vunout.paging, 0);
    vunout.stopMore();
    EXPECT_EQ(vunout.paging, 0);
    EXPECT_EQ(vunout.pageLines, 0);
}

TEST(VunIoRoutinesTest, UnusedHelpersAnswerTheirFixedValues) {
    EXPECT_TRUE(readyForWrite(5));
    EXPECT_EQ(str(guessExt(VunString("a.csv"))), "*.*");
}

// ---- Hooks -------------------------------------------------------------------------------

// Keeps the console output's routines and state, and the hooks, for one test.
class ConsoleHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeCalls.clear();
        // -2 is neither a descriptor nor the -1 of a failed open, so a flush that never happened
        // cannot look like one that did.
        flushedFd = -2;
        installConsoleHooks(vunHooks());
    }
    // vunout is shared by the whole program, so its fields are put back one by one. Setting
    // bufCount to 0 drops bytes a test left held, which would otherwise come out later on standard
    // output.
    void TearDown() override {
        vunout.writeRoutine = stub_write;
        vunout.flushRoutine = stub_flush;
        vunout.fd = 1;
        vunout.bufCount = 0;
        vunout.paging = 0;
        vunout.pagerQuit = 0;
    }

    // Static because the flush routine is a plain function pointer: the lambda stored in it cannot
    // capture the test object.
    static inline int flushedFd = -2;
    // As a member it exists before SetUp installs the hooks and goes after TearDown, so it spans
    // all changes a test makes to them.
    HooksGuard guard_;
};

TEST_F(ConsoleHooksTest, InstallerSetsTheOutputAndInputHooks) {
    // A copy, so the installer is tried on a separate set and the live hooks stay as SetUp left
    // them.
    VunHooks hooks = defaultVunHooks();
    installConsoleHooks(hooks);
    const VunHooks& defaults = defaultVunHooks();
    EXPECT_NE(hooks.outWrite, defaults.outWrite);
    EXPECT_NE(hooks.outFlush, defaults.outFlush);
    EXPECT_NE(hooks.outPending, defaults.outPending);
    EXPECT_NE(hooks.sessionStream, nullptr);
    EXPECT_NE(hooks.streamWrite, nullptr);
    EXPECT_NE(hooks.readRestOfInput, nullptr);
    EXPECT_NE(hooks.pagerQuit, nullptr);
    // The installer must leave the hooks outside console input and output alone, and these two
    // stand for them.
    EXPECT_EQ(hooks.errorWriter, defaults.errorWriter);
    EXPECT_EQ(hooks.switchOn, defaults.switchOn);
}

TEST_F(ConsoleHooksTest, SessionOutputGoesThroughTheConsoleWriteRoutine) {
    vunout.writeRoutine = recordingWrite;
    vunOutWrite("hello", 5);
    // An empty write must not reach the routine; the record below holds one call.
    vunOutWrite("", 0);
    EXPECT_EQ(writeCalls, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(vunHooks().sessionStream(), &vunout);
}

TEST_F(ConsoleHooksTest, FlushCallsTheConsoleFlushRoutineWithItsDescriptor) {
    vunout.flushRoutine = [](int fd) { flushedFd = fd; };
    vunOutFlush();
    EXPECT_EQ(flushedFd, 1);
}

TEST_F(ConsoleHooksTest, PendingBytesAreTheHeldOnes) {
    const char* bytes = "x";
    EXPECT_EQ(vunHooks().outPending(&bytes), 0u);
    // With nothing held the pointer is set to null, so the caller's old value does not survive.
    EXPECT_EQ(bytes, nullptr);
    TempFile file;
    // Standard output is not buffered, so the console stream is pointed at a file to make it hold
    // bytes. TearDown sets the descriptor back to 1.
    vunout.fd = ::open(file.path(), O_WRONLY);
    vunOutWrite("held", 4);
    ASSERT_EQ(vunHooks().outPending(&bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "held");
    ::close(vunout.fd);
}

TEST_F(ConsoleHooksTest, StreamWriteWritesToTheGivenStream) {
    TempFile file;
    {
        VunOut out(file.path(), 1);
        vunHooks().streamWrite(&out, "to file", 7);
    }
    EXPECT_EQ(file.content(), "to file");
}

TEST_F(ConsoleHooksTest, ReadRestOfInputTakesWhatIsLeft) {
    StringVunIn in(VunString("abcdef"));
    char c = 0;
    in.readChar(c, 1);
    in.readChar(c, 1);
    VunString text;
    ASSERT_TRUE(vunHooks().readRestOfInput(&in, text));
    EXPECT_EQ(str(text), "cdef");
    // With nothing left the answer is false and the text from the first call is cleared.
    EXPECT_FALSE(vunHooks().readRestOfInput(&in, text));
    EXPECT_EQ(str(text), "");
}

TEST_F(ConsoleHooksTest, ReadRestOfInputStopsAtTheFileSize) {
    TempFile file("0123456789");
    VunIn in(file.path(), 0, false);
    char c = 0;
    in.readChar(c, 1);
    VunString text;
    // The file has 10 bytes and one is already delivered, so 9 remain.
    ASSERT_TRUE(vunHooks().readRestOfInput(&in, text));
    EXPECT_EQ(str(text), "123456789");
    Pipe pipe("data");
    VunIn onPipe(pipe.readEnd(), true, false);
    // A pipe reports size 0, so the hook finds nothing to read although 4 bytes are waiting in it.
    EXPECT_FALSE(vunHooks().readRestOfInput(&onPipe, text));
}

TEST_F(ConsoleHooksTest, PagerQuitOnlyWhilePaging) {
    EXPECT_FALSE(vunHooks().pagerQuit());
    vunout.pagerQuit = 1;
    // The quit mark alone is not enough: it counts once paging is on as well.
    EXPECT_FALSE(vunHooks().pagerQuit());
    vunout.paging = 1;
    EXPECT_TRUE(vunHooks().pagerQuit());
}

}  // namespace
