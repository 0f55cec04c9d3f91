// The signal handlers and the crash report, seen from outside: each test
// starts the probe program with a HOME of its own, lets it take a signal and
// checks its output, its exit status and the report it left.
#include "base/vunsignal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vunsignal_test {

namespace {

// Both fields are final once run() returns: the output is read up to the end of the pipe and the
// child has been waited for.
struct ProbeResult {
    std::string out;  // standard output
    int status;       // exit status; 128 + n when killed by signal n
};

// A new fixture object is made for each test, so no two tests share a folder. Several runs inside
// one test do share it, and a later report is then expected to take the place of the earlier one.
class SignalProbe : public testing::Test {
protected:
    void SetUp() override {
        // The string must be writable, because mkdtemp replaces the six X characters in place;
        // afterwards the pattern holds the real name.
        std::string pattern = std::string(std::getenv("HOME")) + "/probe.XXXXXX";
        // A fatal failure here makes the test framework skip the test body, so no probe runs with
        // a HOME that was never made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // This is only a path: the fixture creates neither the folder nor the file. The tests pass
        // it to the probe and look for it in the report.
        script_ = home_ + "/work/failing.vun";
    }

    std::string reportPath() const { return home_ + "/.vun/crashlog.vun"; }

    // A report that does not exist reads as an empty string, so a missing file shows up as a
    // failed comparison in the test.
    std::string report() const {
        std::ifstream in(reportPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the probe with `args` after the program name, HOME set to `home`.
    ProbeResult run(const std::vector<std::string>& args, const std::string& home) const {
        int pipeFds[2];
        // EXPECT and not ASSERT, since an ASSERT can only be used in a function that returns void.
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only standard output is redirected. What the child writes to standard error still
            // goes where the test's own does and is not part of `out`.
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            // Set after the fork, so the change stays in the child; SetUp of later tests still
            // reads the original HOME.
            setenv("HOME", home.c_str(), 1);
            std::vector<char*> argv;
            // The casts only satisfy the signature of execv. The first entry is the probe's own
            // path, which the report is expected to repeat after "#!".
            argv.push_back(const_cast<char*>(VUN_SIGNAL_PROBE));
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VUN_SIGNAL_PROBE, argv.data());
            // Reached only when execv fails. _exit leaves out the exit handlers and the flushing
            // of output buffers inherited from the test process, which would otherwise run twice.
            _exit(127);
        }
        // The parent must give up its write end before reading: while it stays open, read never
        // reports the end of the pipe and the loop below would wait forever.
        close(pipeFds[1]);
        ProbeResult result;
        char buf[4096];
        // The pipe is drained before waitpid. In the reverse order a child that fills the pipe
        // would block in write while the parent waits for its exit.
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
            result.out.append(buf, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit with status 3 gives 3, and a death by signal 11 gives 139, so a handler that
        // lets the signal kill the process cannot be mistaken for one that exits.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    ProbeResult run(const std::vector<std::string>& args) const { return run(args, home_); }

    // The report from its fourth line on; the first three (version and build
    // time, command line, time of the report) are checked apart.
    static std::string afterHeader(const std::string& text) {
        // `pos` is always the start of a line. For "a\nb\nc\nd" it goes 0, 2, 4, 6 and the result
        // is "d"; with fewer than three line feeds it ends as npos and the result is empty.
        size_t pos = 0;
        for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
            pos = text.find('\n', pos);
            if (pos != std::string::npos) ++pos;
        }
        return pos == std::string::npos ? std::string() : text.substr(pos);
    }

    // `text` with the support address of the build taken out of its last line.
    static std::string addressless(const std::string& text) {
        static const std::string closing = "to your mail to ";
        // The search runs from the end, so the same words earlier in a report do no harm. Whatever
        // follows them is replaced by one line feed, which is why the expected reports end in
        // "mail to \n".
        const size_t at = text.rfind(closing);
        if (at == std::string::npos) return text;
        return text.substr(0, at + closing.size()) + "\n";
    }

    // `n` counts from 0, so the loop reads n + 1 lines and keeps the last. An empty text gives an
    // empty line, whatever `n` is.
    static std::string line(const std::string& text, int n) {
        std::istringstream in(text);
        std::string l;
        for (int i = 0; i <= n; ++i) std::getline(in, l);
        return l;
    }

    std::string home_;
    std::string script_;
};

// `text` follows `shape`, where 'A' stands for an upper-case letter, 'a' for
// a lower-case one, '9' for a digit, '_' for a digit or a blank, and every
// other character for itself.
bool hasShape(const std::string& text, const std::string& shape) {
    // The lengths must agree before the loop, which uses the index of `text` for `shape` as well.
    // A day of the month shaped "_9" accepts both " 5" and "15".
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool fits = shape[i] == 'A'   ? c >= 'A' && c <= 'Z'
                          : shape[i] == 'a' ? c >= 'a' && c <= 'z'
                          : shape[i] == '9' ? c >= '0' && c <= '9'
                          : shape[i] == '_' ? c == ' ' || (c >= '0' && c <= '9')
                                            : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

// Tests compare the whole output with this text, so any further byte the probe printed would make
// them fail.
const char kSegvApology[] = "Exception> Sorry - segmentation violation occurred\n";

TEST_F(SignalProbe, InterruptSetsTheFlagAndTheProcessGoesOn) {
    const ProbeResult r = run({"interrupt"});
    // Flag 1 after the signal; start, step and finish of the progress routine
    // report it; after the finish it is 0 again.
    EXPECT_EQ(r.out, "\n...vun interrupt...\nalive 1 1 1 1 0 0\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(SignalProbe, QuitWritesItsLineAndEndsWithStatusOne) {
    const ProbeResult r = run({"quit"});
    EXPECT_EQ(r.out, "\n...vun quit...\n");
    EXPECT_EQ(r.status, kQuitSignalStatus);
}

TEST_F(SignalProbe, QuitWritesOutWhatTheSessionOutputHoldsFirst) {
    const ProbeResult r = run({"quit-pending"});
    // The quit line starts with its own line feed, as in the test above, so the pending text has
    // none. Were it flushed after the handler's line, the two would appear in the other order.
    EXPECT_EQ(r.out, "pending output\n...vun quit...\n");
    // The plain number stays put if kQuitSignalStatus is changed, whereas the test above would
    // follow the constant.
    EXPECT_EQ(r.status, 1);
}

TEST_F(SignalProbe, FaultInAScriptWritesTheApologyAndARawReport) {
    const ProbeResult r = run({"script", script_, "-s"});
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, kFatalSignalStatus);

    const std::string text = report();
    EXPECT_TRUE(hasShape(line(text, 0), "VUN version 1.71 built Aaa _9 9999 99:99:99"))
        << line(text, 0);
    // The script's name is left out of the command line.
    EXPECT_EQ(line(text, 1), std::string("#!") + VUN_SIGNAL_PROBE + " script -s ");
    // The letter 'a' in "Crash" and "created" is a class of its own in a shape and accepts any
    // lower-case letter there; the other letters of these words must match exactly.
    EXPECT_TRUE(hasShape(line(text, 2), "# VUN3 Crash report created \"Aaa Aaa _9 99:99:99 9999\""))
        << line(text, 2);
    // The rest of the report is compared as a whole, so a new or moved section has to be entered
    // here. Line=1 counts from 0: it is "b = a / 0;", the second line, that carries the mark.
    EXPECT_EQ(addressless(afterHeader(text)),
              "# Signal=SIGSEGV Ver=\"1.71/AMD64\" OS=\"linux\" Defines=\"int64,fast_alloc\"\n"
              "# Shell Options={ vunHome=\"/opt/vun\" curDir=\"/home/user\" inputFile=\"" +
                  script_ +
                  "\" }\n"
                  "# CurInstr={  Line=1 Fname=\"" +
                  script_ +
                  "\" }\n"
                  "# STACK= \n\tSTACK EMPTY # History of commands empty\n\n"
                  "a = 1;\nb = a / 0; # LAST EXECUTED\nc = 3;\n\n"
                  "\n#Please attach the file to your mail to \n");
}

TEST_F(SignalProbe, ReportAndFolderAreForTheOwnerOnly) {
    run({"script", script_});
    struct stat info;
    // Fatal on failure, since `info` would hold no values for the check that follows.
    ASSERT_EQ(stat(reportPath().c_str(), &info), 0);
    // The mask drops the file type and keeps the set-id and sticky bits along with the
    // permissions, so the check also demands that none of those is set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat((home_ + "/.vun").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(SignalProbe, FaultAfterTypedLinesListsHistoryStackAndNumberedSource) {
    const ProbeResult r = run({"typed", "-", "stdin-like", "plain"});
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, 3);
    const std::string text = report();
    // Arguments holding the input name ("stdin") are left out.
    EXPECT_EQ(line(text, 1), std::string("#!") + VUN_SIGNAL_PROBE + " typed - plain ");
    // The history is written raw with the mark on its last line, and the current source follows
    // with numbers. Line=0 appears as #001, because the listing counts from 1 and the instruction
    // from 0.
    EXPECT_EQ(addressless(afterHeader(text)),
              "# Signal=SIGSEGV Ver=\"1.71/AMD64\" OS=\"linux\" Defines=\"int64,fast_alloc\"\n"
              "# Shell Options={ vunHome=\"NULL\" curDir=\"NULL\" inputFile=\"NULL\" }\n"
              "# CurInstr={  Line=0 Fname=\"stdin\" }\n"
              "# STACK= \n"
              "#2     folder root()\n"
              "#3     integer ()\n"
              "# HList->count=3\n\n"
              "x = 1\ny = 2\nz = x / 0 # LAST EXECUTED\n"
              "\n# Source of CurInstr details ==============\n"
              "#001>>\tz = x / 0\n"
              "\n#Please attach the file to your mail to \n");
}

TEST_F(SignalProbe, LastLineThatCallsAScriptIsACommentAndTheSourceFollowsRaw) {
    run({"call"});
    const std::string text = afterHeader(report());
    // Only this stretch is searched for. The count of 2 covers the assignment and the call; the
    // lines of the called script come after it without numbers and are not counted.
    EXPECT_NE(text.find("# HList->count=2\n\nx = 1\n# call(\"job.vun\")\n"
                        "p = 1;\nq = p / 0; # LAST EXECUTED\n\n#Please"),
              std::string::npos)
        << text;
}

TEST_F(SignalProbe, WebModeWritesLineFeedsAsBreaks) {
    run({"web"});
    const std::string text = report();
    // Not even the header may hold a line feed, so afterHeader() cannot be used here: it would
    // find no line to skip and return an empty string.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("# HList->count=3<br><br>x = 1<br>"), std::string::npos) << text;
}

TEST_F(SignalProbe, MissingPiecesReadNull) {
    struct Row {
        std::string scenario;
        std::string expected;
    };
    const Row rows[] = {
        // No interpreter at all.
        {"plain", "NULL # History of commands empty\n\n\n#Please"},
        // An interpreter without shell, instruction or value stack.
        {"nostack",
         "# Shell Options={ NULL }\n# CurInstr={ NULL }\n# STACK= \nNULL "
         "# History of commands empty\n\n\n#Please"},
    };
    // Both rows write to the same home, so the second passes only if its run has replaced the
    // report of the first.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        EXPECT_EQ(run({row.scenario}).status, 3);
        const std::string text = afterHeader(report());
        EXPECT_NE(text.find(row.expected), std::string::npos) << text;
    }
}

TEST_F(SignalProbe, DamagedArgumentCountReplacesTheCommandLine) {
    run({"damaged"});
    EXPECT_EQ(line(report(), 1), "#FATAL> command line damaged");
}

TEST_F(SignalProbe, OptionListComesFromTheProgramEntry) {
    run({"options"});
    // The expected list has "mysql" in front of the two names that the other scenarios show, so a
    // fixed list would not pass.
    EXPECT_NE(report().find("Defines=\"mysql,int64,fast_alloc\"\n"), std::string::npos);
}

TEST_F(SignalProbe, EachFaultHasItsApologyAndName) {
    struct Row {
        int signal;
        const char* apology;
        const char* name;
        // Rows that name no scenario get this one. The "handler" rows cover numbers that are
        // awkward to send: 0 delivers no signal at all and is expected to read as SIGSEGV, while
        // 42 has no name and is reported by its number.
        const char* scenario = "signal";
    };
    const Row rows[] = {
        {SIGBUS, "Sorry - bus error occurred", "SIGBUS"},
        {0, "Sorry - segmentation violation occurred", "SIGSEGV", "handler"},
        {42, "Sorry - assertion failed", "UNKNOWN (42)", "handler"},
        {SIGFPE,
         "Sorry - floating point exception: illegal arithmetic operation or NaN value "
         "encountered",
         "SIGFPE"},
        {SIGILL, "Sorry - assertion failed", "SIGILL"},
        {SIGTRAP, "Sorry - assertion failed", "SIGTRAP"},
        {SIGSEGV, "Sorry - segmentation violation occurred", "SIGSEGV"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProbeResult r = run({row.scenario, "-", std::to_string(row.signal)});
        EXPECT_EQ(r.out, std::string("Exception> ") + row.apology + "\n");
        EXPECT_EQ(r.status, 3);
        // The text after the name closes the match, so a longer name that merely begins the same
        // way would not pass.
        EXPECT_NE(report().find(std::string("# Signal=") + row.name + " Ver="), std::string::npos);
    }
}

TEST_F(SignalProbe, FaultWhileReplayingAReportKeepsTheOldReport) {
    // The folder is made here because the old report must be in place before the probe starts. The
    // stream below is a temporary, so the text is flushed and the file closed by the end of that
    // statement.
    ASSERT_EQ(mkdir((home_ + "/.vun").c_str(), 0700), 0);
    { std::ofstream(reportPath()) << "first report\n"; }
    const ProbeResult r = run({"crashlog", home_ + "/.vun/crashlog.vun"});
    EXPECT_EQ(r.out, std::string(kSegvApology) +
                         "Exception> crashlog.vun runned. Recreation skipped ...\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(report(), "first report\n");
}

TEST_F(SignalProbe, ReportIsNeverWrittenThroughASymbolicLink) {
    ASSERT_EQ(mkdir((home_ + "/.vun").c_str(), 0700), 0);
    const std::string target = home_ + "/precious";
    { std::ofstream(target) << "keep me\n"; }
    ASSERT_EQ(symlink(target.c_str(), reportPath().c_str()), 0);
    const ProbeResult r = run({"script", script_});
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, 3);
    // Opened by its own name and not through reportPath(), so the check looks at the target
    // whatever has become of the link.
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(SignalProbe, ReportThatCannotBeMadeLeavesTheApologyOnly) {
    // HOME names a plain file, so no per-user folder can be made in it.
    const std::string file = home_ + "/not-a-folder";
    { std::ofstream(file) << "x"; }
    // The apology and the status must not depend on the report: a folder cannot be created beneath
    // a plain file, and the process still has to end with 3.
    const ProbeResult r = run({"script", script_}, file);
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, 3);
}

TEST_F(SignalProbe, SecondFaultWhileReportingEndsTheProcess) {
    const ProbeResult r = run({"second-fault"});
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, 3);
    // What was written before the second fault must already be in the file. The stack heading is
    // found only if the earlier parts were not waiting in a buffer that was lost with the process.
    EXPECT_NE(report().find("# STACK= \n"), std::string::npos);
}

TEST_F(SignalProbe, ReportThatHangsIsEndedByTheWatchdog) {
    // run() has no time limit of its own: it reads until the child's end of the pipe closes. If
    // nothing ended the probe, this test would not return.
    const ProbeResult r = run({"hang"});
    EXPECT_EQ(r.out, kSegvApology);
    EXPECT_EQ(r.status, 3);
}

// What a report writer put on a descriptor.
template <typename Write>
std::string written(Write write) {
    // TMPDIR has to be set for these tests, as HOME has for the fixture: getenv gives a null
    // pointer otherwise, and no std::string can be made from one.
    std::string path = std::string(std::getenv("TMPDIR")) + "/report.XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    // The writer gets a bare descriptor, as it would inside a signal handler, and the file is
    // closed before it is read back.
    write(fd);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path.c_str());
    return text.str();
}

TEST(CrashReport, SourceListingRawOrNumbered) {
    struct Row {
        const char* text;
        int line;
        bool raw;
        const char* expected;
    };
    const Row rows[] = {
        {"a\r\nb\n", 1, false,
         "\n# Source of CurInstr details ==============\n#001\ta\r\n#002>>\tb\n#003\t\n"},
        {"a\nb", 0, true, "a # LAST EXECUTED\nb\n"},
        {"a\nb", 5, true, "a\nb\n"},
        {"", 0, true, "# Source=NULL\n # LAST EXECUTED\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(written([&](int fd) { addSourseToReport(fd, row.text, row.line, row.raw); }),
                  row.expected);
    }
}

TEST(CrashReport, FormattedPieces) {
    // The results are those of printf. The sign counts toward the width, so %05d turns -42 into
    // "-0042", and a minus sign in the format puts the padding on the right, as in "2     ".
    EXPECT_EQ(written([](int fd) {
                  addToReportf(fd, "#%-6d|%03d|%05d|%5s|%-3s|%c|%%|%ld", 2, 7, -42, "ab", "x", 'q',
                               -1234567890123L);
              }),
              "#2     |007|-0042|   ab|x  |q|%|-1234567890123");
    EXPECT_EQ(written([](int fd) { addToReport(fd, "abcdef", 3); }), "abc");
}

#ifndef __SANITIZE_ADDRESS__
// Real faults; under AddressSanitizer its own report comes first.
TEST_F(SignalProbe, RealBadAccessAndStackOverflowAreReported) {
    // A stack overflow leaves no room on the normal stack, so its handler can run only on a
    // separate one. An ordinary bad access would pass without that, which is why both are tried.
    for (const char* scenario : {"bad-access", "stack-overflow"}) {
        SCOPED_TRACE(scenario);
        const ProbeResult r = run({scenario});
        EXPECT_EQ(r.out, kSegvApology);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(report().find("# Signal=SIGSEGV"), std::string::npos);
    }
}
#endif

}  // namespace

}  // namespace vunsignal_test
