// The ftp:// reader against a scripted server: the dialogue of a download,
// log-in and retrieval failures with their texts, the masked password,
// the passive address taken from the control connection, the time-out,
// and replies cut or changed at every length.
#include "net/ftpurl.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "net/tcphelpers.h"
#include "tests/net/ftp_stub.h"
#include "tests/values/callable_fixture.h"
#include "tests/values/value_test_support.h"
#include "whole_file.h"

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Sets an environment variable for one test.
class EnvSetting {
public:
    EnvSetting(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvSetting() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class FtpUrlTest : public testing::Test {
protected:
    void SetUp() override {
        local =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ftpurl_local";
        ::unlink(local.c_str());
    }
    void TearDown() override { ::unlink(local.c_str()); }

    // Runs a download of `url` from `stub` (started here).
    bool download(FtpStub& stub, const std::string& url, int timeout = 5) {
        stub.start();
        EnvSetting port("VUN_FTP_PORT", std::to_string(stub.port()));
        EnvSetting wait("VUN_FTP_TIMEOUT", std::to_string(timeout));
        return urlGetFile(url.c_str(), local.c_str());
    }

    MessageSink sink;
    std::string local;
};

TEST_F(FtpUrlTest, DownloadsWithTheWholeDialogue) {
    FtpStub stub;
    stub.greeting = "220-first\r\n220-second\r\n220 ready\r\n";
    stub.replies["USER"] = "331 password please\r\n";
    stub.replies["PASS"] = "230 in\r\n";
    // The size is not used, so a nonsense one does no harm.
    stub.replies["SIZE"] = "213 -1\r\n";
    stub.chunks = {std::string("ab\0cd", 5), "\r\n"};
    ASSERT_TRUE(download(stub, "ftp://u:p@127.0.0.1/dir/f.txt")) << sink.errors;
    EXPECT_EQ(readWhole(local), std::string("ab\0cd\r\n", 7));
    const std::vector<std::string> expected = {"USER u", "PASS p",          "TYPE I",
                                               "PASV",   "SIZE /dir/f.txt", "RETR /dir/f.txt"};
    EXPECT_EQ(stub.commands(), expected);
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FtpUrlTest, AnonymousLogInAndTheRootPath) {
    FtpStub stub;
    stub.chunks = {"x"};
    ASSERT_TRUE(download(stub, "ftp://127.0.0.1")) << sink.errors;
    const auto commands = stub.commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(commands[0], "USER anonymous");
    EXPECT_EQ(commands[1].back(), '@');
    EXPECT_EQ(commands[5], "RETR /");
}

// The server names another host for the data; the client connects to the
// control connection's peer (nothing listens on 127.0.0.2).
TEST_F(FtpUrlTest, PassiveAddressComesFromTheControlConnection) {
    FtpStub stub;
    stub.passiveHost = "127,0,0,2";
    stub.chunks = {"data"};
    ASSERT_TRUE(download(stub, "ftp://127.0.0.1/x")) << sink.errors;
    EXPECT_EQ(readWhole(local), "data");
}

TEST_F(FtpUrlTest, FailuresGiveTheirTextsAndLeaveNoFile) {
    struct Row {
        const char* what;
        std::string word, reply;
        std::string url;
        std::string error;
    } rows[] = {
        {"refused log-in", "PASS", "530 no\r\n", "ftp://u:secret@127.0.0.1/x",
         "FTP: Couldn't log in\n"},
        {"missing file", "RETR", "550 none\r\n", "ftp://127.0.0.1/x",
         "file not found on server [ftp://127.0.0.1/x]\n"},
        {"missing file, password masked", "RETR", "550 none\r\n", "ftp://u:secret@127.0.0.1/x",
         "file not found on server [ftp://u:***@127.0.0.1/x]\n"},
        {"other refusal", "RETR", "451 later\r\n", "ftp://127.0.0.1/x",
         "FTP unknown or unexpected error [ftp://127.0.0.1/x]\n"},
        {"no passive mode", "PASV", "227 no numbers\r\n", "ftp://127.0.0.1/x",
         "setting remote server to passive mode [ftp://127.0.0.1/x]\n"},
        {"refused passive mode", "PASV", "502 no\r\n", "ftp://127.0.0.1/x",
         "setting remote server to passive mode [ftp://127.0.0.1/x]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink.errors.clear();
        FtpStub stub;
        if (row.word == "RETR")
            stub.transferReply = row.reply;
        else
            stub.replies[row.word] = row.reply;
        EXPECT_FALSE(download(stub, row.url));
        EXPECT_EQ(sink.errors, row.error);
        EXPECT_EQ(sink.errors.find("secret"), std::string::npos);
        EXPECT_FALSE(exists(local));
    }
}

TEST_F(FtpUrlTest, SilentDataConnectionTimesOut) {
    FtpStub stub;
    stub.silentData = true;
    EXPECT_FALSE(download(stub, "ftp://127.0.0.1/x", 1));
    EXPECT_EQ(sink.errors, "FTP server timeout [ftp://127.0.0.1/x]\n");
    EXPECT_FALSE(exists(local));
}

TEST_F(FtpUrlTest, HostNamesAndAddresses) {
    const HostResolver previous = setHostResolverForTests([](const char* name) {
        return VunString(std::string(name) == "files.test" ? "127.0.0.9" : "");
    });
    struct Row {
        const char* name;
        int result;
        const char* address;
    } rows[] = {
        {"127.0.0.1", 0, "127.0.0.1"},        {"127.0.0.1:2121", kFtpNoHostAddress, ""},
        {"1.2.3.4.5", kFtpNoHostAddress, ""}, {"files.test", 0, "127.0.0.9"},
        {"unknown.test", kFtpNoHostName, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunString address("");
        EXPECT_EQ(getHostAddress(row.name, address), row.result);
        if (row.result == 0) {
            EXPECT_STREQ(address.cs(), row.address);
        }
    }
    // The port is never taken from the address: the whole text is the host.
    EXPECT_FALSE(urlGetFile("ftp://127.0.0.1:2121/x", local.c_str()));
    EXPECT_EQ(sink.errors, "unable to lookup FTP server host address\n");
    setHostResolverForTests(previous);
}

TEST_F(FtpUrlTest, OnlyFtpAddresses) {
    EXPECT_FALSE(urlGetFile("http://127.0.0.1/x", local.c_str()));
    EXPECT_EQ(sink.errors, "only FTP URL's are supported, e.g. \"ftp://...\"\n");
    EXPECT_TRUE(urlIsURL("ftp://h"));
    EXPECT_FALSE(urlIsURL("ftp:/h"));
}

TEST_F(FtpUrlTest, PasswordsAreMaskedInAddresses) {
    struct Row {
        const char* url;
        const char* shown;
    } rows[] = {
        {"ftp://u:p@h/x", "ftp://u:***@h/x"},
        {"ftp://u:p:q@h/x", "ftp://u:***@h/x"},
        {"ftp://u@h/x", "ftp://u@h/x"},
        {"ftp://h/a@b", "ftp://h/a@b"},
        {"http://u:p@h:81/x", "http://u:***@h:81/x"},
        {"ftp://u:p@q@h", "ftp://u:***@h"},
        {"plain", "plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_STREQ(urlWithoutPassword(VunString(row.url)).cs(), row.shown);
    }
}

TEST_F(FtpUrlTest, LineBreaksInThePathAreRefused) {
    FtpStub stub;
    EXPECT_FALSE(download(stub, "ftp://127.0.0.1/a\r\nDELE b"));
    EXPECT_EQ(sink.errors.rfind("CR or LF in a protocol argument\n", 0), 0u) << sink.errors;
    for (const std::string& command : stub.commands()) EXPECT_NE(command.substr(0, 4), "DELE");
}

// A server that sends without end fills no disk: the copy stops at
// misc.max_unpacked_mb and the file is removed.
class FtpCapTest : public CallableWorld {};

TEST_F(FtpCapTest, ADownloadLargerThanTheCapFailsAndLeavesNoFile) {
    ASSERT_NE(globals->addUpdateVariable(interp, "misc.max_unpacked_mb", makeIntValue(1), false,
                                         true, false),
              nullptr);
    const std::string local =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ftpcap_local";
    ::unlink(local.c_str());
    FtpStub stub;
    stub.chunks = {std::string(600000, 'x'), std::string(600000, 'y')};
    stub.start();
    EnvSetting port("VUN_FTP_PORT", std::to_string(stub.port()));
    EXPECT_FALSE(urlGetFile("ftp://127.0.0.1/big", local.c_str()));
    EXPECT_NE(sink.errors.find("file larger than misc.max_unpacked_mb allows"), std::string::npos)
        << sink.errors;
    EXPECT_FALSE(exists(local));
}

TEST(FtpReplyParsing, PassivePorts) {
    struct Row {
        const char* line;
        int port;
    } rows[] = {
        {"227 Entering Passive Mode (1,2,3,4,4,1)", 1025},
        {"227 (127,0,0,1,0,21).", 21},
        {"227 no numbers", -1},
        {"227 (1,2,3,4,5)", -1},
        {"227 (1,2,3,4,256,1)", -1},
        {"227 (1,2,3,4,-1,1)", -1},
        {"227 (1,2,3,4,4,1", -1},
        {"227 (,,,,,)", -1},
        {"227 ()", -1},
        {"227 (1,2,3,4,0,0)", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(ftpPassivePort(VunString(row.line)), row.port);
    }
}

TEST(FtpReplyParsing, ResultCodes) {
    struct Row {
        const char* code;
        int result;
    } rows[] = {{"220", 0},
                {"150", 0},
                {"550", kFtpFileNotFound},
                {"530", -530},
                {"421", -421},
                {"4xx", kFtpBadResponse},
                {"", 0},
                {"5", kFtpBadResponse}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ftpReplyResult(VunString(row.code)), row.result);
    }
}

// Feeds `bytes` to the reply reader over a socket pair whose other end
// then closes; the reader's result.
int replyOf(const std::string& bytes, VunString* last = nullptr) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::thread writer([&] {
        sendText(pair[1], bytes);
        ::shutdown(pair[1], SHUT_WR);
    });
    const int result = ftpCheckResponse(pair[0], last);
    writer.join();
    ftpClose(pair[0]);
    ::close(pair[1]);
    return result;
}

TEST(FtpReplyParsing, WholeRepliesAreRead) {
    EnvSetting wait("VUN_FTP_TIMEOUT", "2");
    struct Row {
        std::string bytes;
        int result;
        const char* last;
    } rows[] = {
        {"220 ok\r\n", 0, "220 ok"},
        {"220-a\r\n220-b\n220 end\r\n", 0, "220 end"},
        {"220-a\r\n 220 inside\r\n220 end\r\n", 0, "220 end"},
        {"530-a\r\n530 no\r\n", -530, "530 no"},
        {"220-a\r\n", kFtpBadResponse, "220-a"},
        {"220 cut", kFtpBadResponse, ""},
        {"", kFtpBadResponse, ""},
        {std::string(5000, 'x'), kFtpBadResponse, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes.substr(0, 40));
        VunString last("");
        EXPECT_EQ(replyOf(row.bytes, &last), row.result);
        EXPECT_STREQ(last.cs(), row.last);
    }
}

// A server sending continuation lines without end gets no endless read.
TEST(FtpReplyParsing, EndlessContinuationIsRefused) {
    EnvSetting wait("VUN_FTP_TIMEOUT", "5");
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::string line = "220-more and more\r\n";
        while (!done) {
            if (::send(pair[1], line.data(), line.size(), MSG_NOSIGNAL) <= 0) break;
        }
    });
    EXPECT_EQ(ftpCheckResponse(pair[0], nullptr), kFtpBadResponse);
    done = true;
    ftpClose(pair[0]);
    writer.join();
    ::close(pair[1]);
}

// Every cut of a good dialogue and bytes flipped in it give a result,
// never a crash or a hang.
TEST(FtpReplyParsing, CutAndChangedRepliesReplay) {
    EnvSetting wait("VUN_FTP_TIMEOUT", "1");
    const std::string good = "220-hello\r\n220 ready\r\n331 pass\r\n";
    for (size_t len = 0; len <= good.size(); ++len) {
        const int result = replyOf(good.substr(0, len));
        EXPECT_LE(result, 0);
    }
    std::mt19937 gen(20261218);
    for (int round = 0; round < 200; ++round) {
        std::string s = good;
        for (int f = 0; f < 3; ++f) s[gen() % s.size()] = char(gen());
        EXPECT_LE(replyOf(s), 0);
    }
}

}  // namespace
