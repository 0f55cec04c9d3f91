// C-string helpers, the random generator and the platform helpers.
#include "base/misc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "vunstring_str.h"

namespace {

// ---- Word pointers and quotes ----------------------------------------------

TEST(CStringHelpers, WordPointers) {
    char s[] = "  one two\tthree ";
    EXPECT_EQ(ptfsch_(s), s + 2);
    EXPECT_EQ(ptfsbk_(s + 2), s + 5);
    EXPECT_EQ(ptnxwd_(s), s + 6);
    // Zero steps return the pointer as it is, leading spaces included; the call does not first
    // move to a word.
    EXPECT_EQ(ptwd_(s, 0), s);
    EXPECT_STREQ(ptwd_(s + 2, 2), "three ");
    // Asking for more words than are left stops at the terminating NUL: from s, step 1 reaches
    // "two", step 2 "three" and step 3 the end, and step 5 goes no further.
    EXPECT_EQ(*ptwd_(s, 3), '\0');
    EXPECT_EQ(*ptwd_(s, 5), '\0');
    char high[] = "\xe9 x";  // bytes above 127 are never white space
    EXPECT_EQ(ptfsbk_(high), high + 1);
}

TEST(CStringHelpers, UnescapedDoubleQuote) {
    struct Row {
        const char* s;
        int expected;  // position, -1 for none
    };
    // A quote counts when an even number of backslashes stands right before it. In the first row
    // the quote at 2 follows one backslash and is skipped, while the quote at 6 follows two and is
    // found; three backslashes escape it again.
    const Row rows[] = {
        {"a\\\"b\\\\\"c", 6},  // one backslash escapes, two do not
        {"\"x", 0},           {"\\\\\\\"", -1}, {"plain", -1}, {"", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.s);
        const char* found = s_dquote_(row.s);
        // A null result is mapped to -1 before the subtraction, so one column of the table can
        // hold both outcomes.
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - row.s), row.expected);
    }
}

// ---- Conversions -----------------------------------------------------------

TEST(CStringHelpers, HexadecimalDigits) {
    struct Row {
        const char* digits;
        unsigned char expected;
    };
    // A character that is no hexadecimal digit counts as zero in its own place: "z1" keeps the low
    // digit and gives 0x01, "1z" keeps the high digit and gives 0x10.
    const Row rows[] = {{"4f", 0x4F}, {"4F", 0x4F}, {"ff", 0xFF},
                        {"z1", 0x01}, {"1z", 0x10}, {"", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digits);
        // Without the cast, 0xFF would come back as -1 where char is signed and would not equal
        // 255.
        EXPECT_EQ(static_cast<unsigned char>(hex2bin_(row.digits)), row.expected);
    }
    // Room for two digits and the terminating NUL; a value below 16 still takes two digits, with a
    // leading zero.
    char out[3] = "..";
    EXPECT_EQ(bin2hex_(out, static_cast<char>(0xAB)), out);
    EXPECT_STREQ(out, "AB");
    bin2hex_(out, 0x05);
    EXPECT_STREQ(out, "05");
}

TEST(CStringHelpers, EscapeSequences) {
    struct Row {
        const char* p;
        unsigned char value;
        int n;
    };
    // An octal escape needs three octal digits and a value that fits a byte: "101" is 64 + 1 = 65,
    // 'A', but "400" would be 256, so just the '4' is taken and the count is 1. The same happens
    // to "08" and "9". A lone hexadecimal digit fills the high half, so "x4" gives 0x40.
    const Row rows[] = {
        {"101", 'A', 3},
        {"9", '9', 1},
        {"x4f", 'O', 3},
        {"08", '0', 1},
        {"377", 255, 3},
        {"400", '4', 1},
        {"000", 0, 3},
        {"n", 10, 1},
        {"t", 9, 1},
        {"a", 7, 1},
        {"b", 8, 1},
        {"f", 12, 1},
        {"r", 13, 1},
        {"v", 11, 1},
        {"\"", '"', 1},
        {"\\", '\\', 1},
        {"q", 'q', 1},
        {"1", '1', 1},
        // At the end of the text the count never passes the terminating NUL.
        {"x", 0, 1},
        {"x4", 0x40, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.p);
        // Starts at a count that no row expects, so a call that leaves n unset fails.
        int n = -1;
        EXPECT_EQ(static_cast<unsigned char>(escape2special(row.p, n)), row.value);
        EXPECT_EQ(n, row.n);
    }
}

TEST(CStringHelpers, CaseSubstitutionAndCopies) {
    // The byte 0xE9 must pass through unchanged: only the ASCII letters around it change case. The
    // escape ends before the z because z is no hexadecimal digit.
    char s[] = "abc \xe9z";
    EXPECT_EQ(sttoup_(s), s);
    EXPECT_STREQ(s, "ABC \xe9Z");

    // The substitution goes by the given length and does not stop at the NUL: the matches at 0, 2
    // and 4 are all replaced, hence the count of 3.
    char bytes[] = {'a', 'b', 'a', '\0', 'a'};
    EXPECT_EQ(memsbst(bytes, 'a', 'x', 5), 3);
    EXPECT_EQ(std::string(bytes, 5), std::string("xbx\0x", 5));

    EXPECT_EQ(newStr(nullptr), nullptr);
    EXPECT_EQ(_newStr(nullptr), nullptr);
    char* a = newStr("copy");
    char* b = _newStr("copy");
    EXPECT_STREQ(a, "copy");
    EXPECT_STREQ(b, "copy");
    // The two copies come from different allocators: newStr pairs with delete[], _newStr with
    // free. Swapping them is undefined behaviour.
    delete[] a;
    std::free(b);

    // A counted copy takes exactly the bytes asked for and ends them.
    char* c = _newStr("statement; rest", 9);
    EXPECT_STREQ(c, "statement");
    std::free(c);
}

TEST(CStringHelpers, StringHash) {
    EXPECT_EQ(str_hash("", 101, 31), 0);
    EXPECT_EQ(str_hash("ab", 101, 31), 75);     // (97 * 31 + 98) mod 101
    EXPECT_EQ(str_hash("\xff", 1000, 7), 255);  // bytes count as 0 to 255
    // Bytes above 127 would be negative where char is signed and could pull the remainder below
    // zero, so the last text checks that the result stays in 0 to 996.
    for (const char* s : {"alpha", "beta", "\x80\x90\xa0"}) {
        const int h = str_hash(s, 997, 256);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 997);
    }
}

// ---- Integer text into a caller's buffer -----------------------------------

std::string* errors = nullptr;
// Stands in for the error writer and appends the formatted message to the string that `errors`
// points to, which must be set before an error can be reported.
int captureError(const void*, const char* format, va_list args) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, format, args);
    *errors += buf;
    return 0;
}

TEST(CStringHelpers, IntegerTextFitsOrIsReportedWithoutOverrun) {
    HooksGuard guard;
    std::string reported;
    errors = &reported;
    vunHooks().errorWriter = captureError;

    char buf[16];
    // The length counts the terminating NUL: "-1234" has five characters, so 6 is the smallest
    // length that takes it.
    EXPECT_EQ(iitoa_(-1234, buf, 6), buf);
    EXPECT_STREQ(buf, "-1234");
    EXPECT_EQ(reported, "");

    // The filler makes stray writes visible. 12345 needs six bytes and is given five, so the
    // eleven bytes from buf + 5 on must still be '#'.
    std::memset(buf, '#', sizeof buf);
    iitoa_(12345, buf, 5);
    EXPECT_EQ(reported, "ITOA: integer 12345 doesn't fit into a string of length 5");
    EXPECT_EQ(std::string(buf + 5, 11), std::string(11, '#'));

    reported.clear();
    std::memset(buf, '#', sizeof buf);
    // With length 0 not even a terminating NUL may be written, so the first byte must keep its
    // filler.
    iitoa_(7, buf, 0);
    EXPECT_EQ(reported, "ITOA: integer 7 doesn't fit into a string of length 0");
    EXPECT_EQ(buf[0], '#');
    // `reported` is a local of this test, so the global pointer must not outlive it.
    errors = nullptr;
}

// ---- Random numbers --------------------------------------------------------

struct RandomSession {
    int seed = 7;
    std::string out;
};
// The fake hooks below take no argument that could carry a context, so they reach the running
// test's session through this pointer. It must be set before the first draw that seeds.
RandomSession* randomSession = nullptr;
int fakeSeed() { return randomSession->seed; }
void fakeWrite(const char* bytes, size_t length) { randomSession->out.append(bytes, length); }
void fakeFlush() {}

class RandomNumbers : public testing::Test {
protected:
    // The hooks go in before the spare is cleared, because clearing draws numbers and so asks for
    // a seed and prints it. The output is emptied last to drop those lines. The seeding flag may
    // be left set or cleared here, so each test sets it before drawing.
    void SetUp() override {
        randomSession = &session_;
        vunHooks().randomSeed = fakeSeed;
        vunHooks().outWrite = fakeWrite;
        vunHooks().outFlush = fakeFlush;
        clearGaussianSpare();
        session_.out.clear();
    }
    void TearDown() override { randomSession = nullptr; }

    // Leaves no Gaussian spare behind from earlier draws. A draw that does
    // not return a spare seeds again; so with a spare S pending the three
    // draws below give S, Y, X (X, Y the new pair), and without one Y, X, Y
    // with a new spare X pending, which one more draw takes.
    static void clearGaussianSpare() {
        // The flag is set again before each draw so that every new pair starts from the same seed;
        // otherwise the first and third draws could not be compared.
        __InitRandomSeed__ = true;
        const double first = gasdev_();
        __InitRandomSeed__ = true;
        gasdev_();
        __InitRandomSeed__ = true;
        if (gasdev_() == first) gasdev_();
    }

    // Draws from all three generators. The number of Gaussian draws must stay even: they come in
    // pairs, and with three of them a spare would be left over and start the next call's Gaussian
    // values, so equal seeds would no longer compare equal.
    std::vector<double> draws() {
        std::vector<double> values;
        for (int i = 0; i < 3; ++i) values.push_back(dbrnnu_(0, 1));
        for (int i = 0; i < 3; ++i) values.push_back(iirnnu_(0, 1000));
        for (int i = 0; i < 4; ++i) values.push_back(gasdev_());
        return values;
    }

    HooksGuard guard_;
    RandomSession session_;
};

TEST_F(RandomNumbers, EqualSeedsDrawEqualSequences) {
    __InitRandomSeed__ = true;
    const std::vector<double> first = draws();
    // Ten draws leave one seed line, so seeding happened once, and the flag is down afterwards.
    EXPECT_EQ(session_.out, " Info> randomSeed = 7\n");
    EXPECT_FALSE(__InitRandomSeed__);

    __InitRandomSeed__ = true;
    EXPECT_EQ(draws(), first);

    session_.seed = 8;
    __InitRandomSeed__ = true;
    EXPECT_NE(draws(), first);
}

TEST_F(RandomNumbers, OnlyTheFirstDrawAfterTheFlagSeeds) {
    __InitRandomSeed__ = true;
    dbrnnu_(0, 1);
    dbrnnu_(0, 1);
    iirnnu_(1, 9);
    EXPECT_EQ(session_.out, " Info> randomSeed = 7\n");
}

TEST_F(RandomNumbers, ZeroSeedTakesTheClock) {
    session_.seed = 0;
    __InitRandomSeed__ = true;
    // The clock is read before and after the draw, so the seed must lie between the two readings
    // even when a second passes in the meantime.
    const long before = static_cast<long>(std::time(nullptr));
    dbrnnu_(0, 1);
    const long after = static_cast<long>(std::time(nullptr));
    const std::string prefix = " Info> randomSeed = ";
    ASSERT_EQ(session_.out.compare(0, prefix.size(), prefix), 0) << session_.out;
    const long seed = std::strtol(session_.out.c_str() + prefix.size(), nullptr, 10);
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
}

TEST_F(RandomNumbers, GaussianSpareSurvivesReseeding) {
    __InitRandomSeed__ = true;
    const double a = gasdev_();
    const double spare = gasdev_();
    __InitRandomSeed__ = true;
    EXPECT_EQ(gasdev_(), a);  // same seed, same pair, spare kept
    __InitRandomSeed__ = true;
    EXPECT_EQ(gasdev_(), spare);  // the spare of the earlier pair, not a fresh draw
}

TEST_F(RandomNumbers, Ranges) {
    __InitRandomSeed__ = true;
    EXPECT_EQ(iirnnu_(5, 5), 5);
    for (int i = 0; i < 200; ++i) {
        // The upper bound is exclusive, so the range from 0 to 1 holds just 0; equal bounds, as
        // above, give the bound itself.
        EXPECT_EQ(iirnnu_(0, 1), 0);
        const int up = iirnnu_(3, 8);
        EXPECT_GE(up, 3);
        EXPECT_LT(up, 8);
        // With the bounds reversed, their distance is still added to the first one: for 10 and 5
        // the values run from 10 up to 2 * 10 - 5 = 15, exclusive.
        const int down = iirnnu_(10, 5);  // b < a: [a, 2a - b)
        EXPECT_GE(down, 10);
        EXPECT_LT(down, 15);
        const double r = dbrnnu_(-2, 3);
        EXPECT_GE(r, -2);
        EXPECT_LT(r, 3);
    }
}

TEST(RandomNumbersDeathTest, PlaceholderIsAFailedCheck) {
    // The statement runs in a child process, whose exit status and error output are matched. The
    // pattern leaves the line number open, so edits to misc.cpp do not break it.
    EXPECT_EXIT(Random(1, 2), testing::ExitedWithCode(kFailedCheckStatus),
                R"(Failed: "0"\(misc\.cpp:[0-9]+ in Random\))");
}

// ---- Environment -----------------------------------------------------------

// Sets or unsets an environment variable for one test and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the variable is changed, since setenv and unsetenv may
        // invalidate the text getenv returned. had_ keeps an empty variable apart from one that
        // was not set.
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        had_ = old != nullptr;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

TEST(PlatformHelpers, TemporaryPathFromTmpOrTemp) {
    struct Row {
        const char* tmp;
        const char* temp;
        const char* expected;
    };
    // TMP goes before TEMP, an empty variable counts as unset, and a missing final slash is added.
    // With neither usable the path is empty but not null.
    const Row rows[] = {
        {"/var/tmp", nullptr, "/var/tmp/"},
        {nullptr, "/tmp/", "/tmp/"},
        {nullptr, nullptr, ""},
        {"", "/x", "/x/"},
        {"/a/", "/b", "/a/"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tmp ? row.tmp : "(unset)") + " " +
                     (row.temp ? row.temp : "(unset)"));
        // Both variables are set or unset for every row, so values from the surrounding
        // environment cannot reach the result; they are restored at the end of each round.
        ScopedEnv tmp("TMP", row.tmp);
        ScopedEnv temp("TEMP", row.temp);
        const VunString path = getTmpPath();
        EXPECT_FALSE(path.isNull());
        EXPECT_EQ(str(path), row.expected);
    }
}

TEST(PlatformHelpers, HomeFolder) {
    {
        // The inner block ends this override before the next one saves HOME, so the second one
        // restores the real value.
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(str(getHomeDir()), "/home/someone");
    }
    ScopedEnv home("HOME", nullptr);
    EXPECT_FALSE(getHomeDir().isNull());
    EXPECT_EQ(str(getHomeDir()), "");
}

// ---- Reading whole files ---------------------------------------------------

// A new, empty folder inside the folder that the environment variable
// `variable` names; "" when it cannot be made.
std::string newFolderIn(const char* variable) {
    // The variable must be set, since a std::string cannot be built from a null pointer. mkdtemp
    // writes the final name over the X's in place, so `pattern` then holds the path of the folder.
    std::string pattern = std::string(std::getenv(variable)) + "/test.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

class FileReading : public testing::Test {
protected:
    void SetUp() override {
        dir_ = newFolderIn("TMPDIR");
        ASSERT_FALSE(dir_.empty());
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is handed to a reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The text `read` returned, freed.
    static std::string take(char* read) {
        // A marker text keeps a failed read apart from an empty file. The buffer belongs to the
        // caller and is released with free, which accepts null.
        std::string s = read != nullptr ? read : "(null)";
        std::free(read);
        return s;
    }
    std::string dir_;
};

TEST_F(FileReading, WholeFileByPathAndDescriptor) {
    EXPECT_EQ(take(readFile(write("a.txt", "line 1\nline 2\n").c_str())), "line 1\nline 2\n");
    char* empty = readFile(write("empty", "").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    std::free(empty);
    EXPECT_EQ(readFile((dir_ + "/missing").c_str()), nullptr);

    const int fd = open(write("b.txt", "bytes").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(take(readFile(fd)), "bytes");
    close(fd);
}

// A pipe reports size 0; standard input given through one is read to its
// end all the same (a script piped into the shell).
TEST_F(FileReading, PipeIsReadToItsEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string script = std::string(10000, 'x') + "\nquit;\n";
    const pid_t writer = fork();
    if (writer == 0) {
        // The child leaves through _exit, so it does not run the test program's exit handlers or
        // flush buffers inherited from the parent.
        close(fds[0]);
        const ssize_t n = ::write(fds[1], script.data(), script.size());
        _exit(n == static_cast<ssize_t>(script.size()) ? 0 : 1);
    }
    // The parent must close its own copy of the write end: while it is open, the reader would wait
    // for more bytes and never see the end of the pipe.
    close(fds[1]);
    EXPECT_EQ(take(readFile(fds[0])), script);
    close(fds[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
}

TEST_F(FileReading, DescriptorWithoutASizeGivesNull) { EXPECT_EQ(readFile(-1), nullptr); }

TEST_F(FileReading, NameAsGivenThenInTheFolder) {
    write("s.vun", "in folder");
    // The old text shows that `used` is written on success: it becomes empty when the name works
    // as given, and takes the folder when the file is found there.
    VunString used = "stale";
    const VunString folder = dir_.c_str();
    char* found = readFile(VunString((dir_ + "/s.vun").c_str()), VunString("/elsewhere"), used);
    EXPECT_EQ(take(found), "in folder");
    EXPECT_FALSE(used.isNull());
    EXPECT_EQ(str(used), "");

    EXPECT_EQ(take(readFile(VunString("s.vun"), folder, used)), "in folder");
    EXPECT_EQ(str(used), dir_);

    EXPECT_EQ(readFile(VunString("none.vun"), folder, used), nullptr);
}

TEST_F(FileReading, WholeFileAsAString) {
    // The explicit length keeps the embedded NUL; the five bytes are a, NUL, b, newline and c, and
    // the string read back must count them all.
    const std::string bytes("a\0b\nc", 5);
    const VunString s = readFileS(write("bin", bytes).c_str());
    EXPECT_EQ(s.length(), 5);
    EXPECT_EQ(str(s), bytes);
    EXPECT_TRUE(s.isUnlinked());
    EXPECT_TRUE(readFileS((dir_ + "/missing").c_str()).isNull());
    const VunString empty = readFileS(write("empty", "").c_str());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
}

TEST_F(FileReading, HugeFileIsAFailedCheck) {
    // A sparse file of 2147483647 bytes takes no room on disk.
    const std::string path = write("huge", "");
    // The checked bound is strict, so this size, the largest 32-bit int, is the smallest one
    // refused.
    ASSERT_EQ(truncate(path.c_str(), 2147483647LL), 0);
    EXPECT_EXIT(readFileS(path.c_str()), testing::ExitedWithCode(kFailedCheckStatus),
                R"(Failed: "sz < 2147483647"\(misc\.cpp:[0-9]+ in readFileS\))");
}

// ---- Web addresses ---------------------------------------------------------

TEST(PlatformHelpers, SplitHttpAddress) {
    struct Row {
        const char* url;
        const char* host;
        const char* path;
        int port;
        const char* user;
        const char* password;
    };
    // A missing path becomes "/", and a missing or empty port becomes 0. The user part is split at
    // its first colon, so in "u:p@q@h:81" the password is "p@q".
    const Row rows[] = {
        {"http://u:p@h:8080/a/b", "h", "/a/b", 8080, "u", "p"},
        {"http://h", "h", "/", 0, "", ""},
        {"http://h/", "h", "/", 0, "", ""},
        {"http://h:", "h", "/", 0, "", ""},
        {"http://u@h/x", "h", "/x", 0, "u", ""},
        {"http://:pw@h", "h", "/", 0, "", "pw"},
        // The first byte after the scheme always belongs to the host.
        {"http://@h", "@h", "/", 0, "", ""},
        // The last '@' ends the user part.
        {"http://u:p@q@h:81", "h", "/", 81, "u", "p@q"},
        {"http://", "", "/", 0, "", ""},
        {"", "", "/", 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        // The outputs start with values no row expects, so one that is left unwritten shows up.
        // Absent parts must come back empty, not null.
        VunString host = "x", path = "x", user = "x", password = "x";
        int port = -1;
        EXPECT_TRUE(_splitURL(VunString(row.url), host, path, port, user, password));
        EXPECT_EQ(str(host), row.host);
        EXPECT_EQ(str(path), row.path);
        EXPECT_EQ(port, row.port);
        EXPECT_EQ(str(user), row.user);
        EXPECT_EQ(str(password), row.password);
        for (const VunString* s : {&host, &path, &user, &password}) EXPECT_FALSE(s->isNull());
    }
}

TEST(PlatformHelpers, SplitAddressOfEitherScheme) {
    struct Row {
        const char* url;
        bool ok;
        const char* host;
        const char* path;
    };
    // The scheme is compared with its case, so "HTTP" is refused. A refused address also empties
    // both outputs instead of leaving their old text.
    const Row rows[] = {
        {"ftp://files.example/pub/a.gz", true, "files.example", "/pub/a.gz"},
        {"http://h", true, "h", "/"},
        {"HTTP://h", false, "", ""},
        {"gopher://h/x", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        VunString host = "x", path = "x";
        EXPECT_EQ(splitURL(VunString(row.url), host, path), row.ok);
        EXPECT_EQ(str(host), row.host);
        EXPECT_EQ(str(path), row.path);
    }
}

// ---- Times -----------------------------------------------------------------

TEST(PlatformHelpers, TimeDifferences) {
    struct Row {
        timeval a, b;
        int msec, sec;
    };
    // Differences are b - a. The seconds column subtracts whole seconds and ignores the
    // microseconds: from 1.999 to 2.001 is 2 milliseconds, yet 2 - 1 = 1 second. Less than a
    // millisecond gives 0.
    const Row rows[] = {
        {{1, 999000}, {2, 1000}, 2, 1},
        {{5, 0}, {5, 999}, 0, 0},
        {{2, 500000}, {1, 0}, -1500, -1},
        {{0, 0}, {100, 250000}, 100250, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.msec);
        EXPECT_EQ(time_diff_msec(row.a, row.b), row.msec);
        EXPECT_EQ(time_diff_sec(row.a, row.b), row.sec);
    }
}

TEST(PlatformHelpers, ElapsedTimeText) {
    struct Row {
        long secs;
        const char* expected;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours are not wrapped into days and may take more than two
    // digits, as 360000 seconds, 100 hours, shows.
    const Row rows[] = {
        {3725, "01:02:05"},  {0, "00:00:00"},       {59, "00:00:59"},
        {86399, "23:59:59"}, {360000, "100:00:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secs);
        char buf[32];
        EXPECT_EQ(convert_time_to_string(buf, row.secs), buf);
        EXPECT_STREQ(buf, row.expected);
    }
}

TEST(PlatformHelpers, PlaceholdersOfOtherPlatforms) {
    const VunString money = moneyToStr(12.5, 2);
    EXPECT_FALSE(money.isNull());
    EXPECT_EQ(money.length(), 0);

    const VunString path = "a//b";
    EXPECT_EQ(str(normPath(path)), "a//b");

    // A failed lookup leaves the value as it was and explains itself in `err`, which may be null.
    VunString value = "kept", err;
    EXPECT_FALSE(regGetKey(VunString("HKEY"), 0, value, &err));
    EXPECT_EQ(str(err), "not supported on that platform");
    EXPECT_EQ(str(value), "kept");
    EXPECT_FALSE(regGetKey(VunString("HKEY"), 0, value, nullptr));
}

// ---- Per-user files --------------------------------------------------------

class UserFiles : public testing::Test {
protected:
    void SetUp() override {
        // The folder is made inside the real HOME, so this must run before the override below
        // points HOME at the new folder.
        home_ = newFolderIn("HOME");
        ASSERT_FALSE(home_.empty());
        env_ = std::make_unique<ScopedEnv>("HOME", home_.c_str());
    }
    void TearDown() override { env_.reset(); }

    static unsigned modeOf(const std::string& path) {
        struct stat info;
        // lstat describes a symbolic link itself, not its target. The failure value has a bit
        // outside the 07777 mask, so it cannot equal the mode of a file that exists.
        return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000;
    }
    std::string folder() const { return home_ + "/.vun"; }

    std::string home_;
    std::unique_ptr<ScopedEnv> env_;
};

TEST_F(UserFiles, FileAndFolderAreMadeForTheOwnerOnly) {
    FILE* f = createFileInHome(VunString("seslog.vun"));
    ASSERT_NE(f, nullptr);
    std::fputs("history\n", f);
    std::fclose(f);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder() + "/seslog.vun"), 0600u);
    std::ifstream in(folder() + "/seslog.vun");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "history");
}

TEST_F(UserFiles, ExistingFileIsTruncated) {
    // The folder is made with a wider mode than createFileInHome would give it, so a silent change
    // of its mode would be seen at the end.
    ASSERT_EQ(mkdir(folder().c_str(), 0755), 0);
    { std::ofstream(folder() + "/startup.vun") << "old contents"; }
    FILE* f = createFileInHome(VunString("startup.vun"));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat info;
    ASSERT_EQ(stat((folder() + "/startup.vun").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(modeOf(folder()), 0755u);  // an existing folder is left as it is
}

TEST_F(UserFiles, SymbolicLinksAndOtherKindsOfFileAreRefused) {
    ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
    const std::string target = home_ + "/target";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), (folder() + "/link.vun").c_str()), 0);
    EXPECT_EQ(createFileInHome(VunString("link.vun")), nullptr);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The target still has the four bytes of "keep", so the refused call did not truncate it
    // through the link.
    EXPECT_EQ(info.st_size, 4);

    // Opening a pipe for writing normally waits for a reader; here there is none, and the call
    // must return -1 rather than hang.
    ASSERT_EQ(mkfifo((folder() + "/fifo.vun").c_str(), 0600), 0);
    EXPECT_EQ(openFileInHome("fifo.vun"), -1);
    ASSERT_EQ(mkdir((folder() + "/dir.vun").c_str(), 0700), 0);
    EXPECT_EQ(openFileInHome("dir.vun"), -1);
}

TEST_F(UserFiles, NoFileWhenTheFolderCannotBeMade) {
    const std::string file = home_ + "/plain";
    { std::ofstream(file) << "x"; }
    // HOME now names a regular file, so no folder can be made below it. This override ends with
    // the test body, before TearDown removes the fixture's own, so the two unwind in order.
    ScopedEnv home("HOME", file.c_str());
    EXPECT_EQ(createFileInHome(VunString("seslog.vun")), nullptr);
}

}  // namespace
