// The FTP client class handlers on a test-only class with the client's
// fields, against a scripted server: log-in, the simple commands, downloads
// into strings and files, uploads, progress lines, the server's refusals
// and broken replies.
#include "net/ftpclient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "net/instancefields.h"
#include "tests/net/ftp_stub.h"
#include "tests/values/callable_fixture.h"
#include "values/classinstancevalues.h"
#include "values/nullvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "whole_file.h"

namespace {

// A function value whose body is a test lambda; its answer carries one
// reference, as every `run` answer does.
class Filter : public Value {
public:
    // The body is moved into the object, so the Filter owns the lambda for as long as it lives.
    explicit Filter(std::function<Value*(Value*)> body)
        : Value(VTFunction, kOrdinaryFlags), body_(std::move(body)) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        // The body sees the first argument alone, or null when the call has none.
        Value* answer = body_(n > 0 ? arguments[0] : nullptr);
        // The body must not return null, since the reference is added without a test.
        answer->addRef();
        return answer;
    }
    using Value::run;

private:
    std::function<Value*(Value*)> body_;
};

// The object that the handlers work on. It is global so that the hook set in SetUp, a lambda
// without captures, can reach it. It owns nothing; `self` keeps the instance alive.
Value* gReceiver = nullptr;

std::string text(Value* v) {
    return v != nullptr && v->type() == VTString
               ? std::string(static_cast<StringValue*>(v)->text().cs(),
                             size_t(static_cast<StringValue*>(v)->text().length()))
               : std::string("<none>");
}

// Compares with the one shared true value by address. A null answer is therefore not true, and
// tests that must tell null from false look at the ValueRef itself.
bool truth(Value* v) { return v == sharedLogical(true); }

// Each test scripts an `FtpStub`, calls `connect` and then runs handlers as plain functions
// through `call`. The handlers get their object from the `methodObject` hook and keep their state
// in its fields, which the tests read and set by name.
class FtpClientTest : public CallableWorld {
protected:
    void SetUp() override {
        // The base fixture comes first: the interpreter, the globals and the class table used
        // below belong to it.
        CallableWorld::SetUp();
        vunHooks().methodObject = [](void*) -> void* { return gReceiver; };
        // The methods' time-out: short, so a silent server ends a test soon.
        ASSERT_NE(globals->addUpdateVariable(interp, "misc.tcp_transfer_timeout", makeIntValue(2),
                                             false, true, false),
                  nullptr);
        // Reads the setting back: getting 2, and not the 30 passed along, shows that the variable
        // is found under this name.
        ASSERT_EQ(integerSetting(interp, "misc.tcp_transfer_timeout", 30, BelowOne::One), 2);
        cls = UserClassValue::create("ftpclient", nullptr, classes);
        for (const char* name : {"host", "user", "password", "path"})
            cls->addField(makeStringValue(VunString("")), name, 0, false);
        cls->addField(makeIntValue(0), "socket", 0, false);
        cls->addField(sharedLogical(false), "connected", 0, false);
        cls->addField(sharedLogical(false), "showProgress", 0, false);
        cls->addField(makeIntValue(1024), "progressStep", 0, false);
        // No filter at first; the test of the filter puts a function value here.
        cls->addField(makeTypedNull(VType(0)), "readFilterFunction", 0, false);
        self = ValueRef(new ClassInstanceValue(cls, kOrdinaryFlags));
        gReceiver = self.get();
        dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    }
    // Runs even when SetUp stopped early. The test's stub is already destroyed here, so `f_FTP`
    // meets a server that has gone. The receiver must still be set for that call, and is cleared
    // before `self` lets the instance go, so the hook never hands out a dead object.
    void TearDown() override {
        if (connected()) call(f_FTP, {self.get()});
        gReceiver = nullptr;
        self = ValueRef();
        ::unsetenv("VUN_FTP_PORT");
        CallableWorld::TearDown();
    }

    // Runs a handler with `arguments` (each held for the call); its answer.
    ValueRef call(BuiltinHandler handler, std::vector<Value*> arguments = {}) {
        // The references last until the returned ValueRef has been built, so arguments made on the
        // spot by `str` live through the whole call.
        std::vector<ValueRef> held(arguments.begin(), arguments.end());
        return ValueRef(handler(int(arguments.size()), arguments.data(), interp));
    }
    Value* str(const std::string& s) { return makeStringValue(VunString(s.data(), int(s.size()))); }

    // Reads the instance's field, not the socket. Without an instance, as after a SetUp that
    // failed early, the answer is false.
    bool connected() {
        Value* v =
            self.get() ? static_cast<ClassInstanceValue*>(self.get())->getAt("connected") : nullptr;
        return truth(v);
    }

    // Starts `stub`, makes the client and connects it; Connect's answer.
    ValueRef connect(FtpStub& stub, const char* path = "") {
        // The stub listens from its construction on, so its port is known here and a client that
        // comes before the thread accepts just waits in the queue. The port must be in the
        // environment before the handlers run.
        stub.start();
        ::setenv("VUN_FTP_PORT", std::to_string(stub.port()).c_str(), 1);
        call(fFTP, {str("127.0.0.1"), str("u"), str("p"), str(path)});
        return call(fFTP_Connect);
    }

    UserClassValue* cls = nullptr;
    // Owns the instance that `gReceiver` points to.
    ValueRef self;
    std::string dir;
};

TEST_F(FtpClientTest, LogInSendsPassAfter230AndChangesToThePath) {
    FtpStub stub;
    // Code 230 to USER already means logged in, yet PASS is still expected in the command list
    // below.
    stub.replies["USER"] = "230 already in\r\n";
    stub.replies["PASS"] = "230 in\r\n";
    stub.replies["CWD"] = "550 no such directory\r\n";
    // The log-in holds, but the change of directory fails.
    ValueRef answer = connect(stub, "pub");
    EXPECT_FALSE(truth(answer.get())) << sink.errors;
    // The answer is not true, but the connection stays open, so a caller can still send commands
    // or must disconnect.
    EXPECT_TRUE(connected());
    const std::vector<std::string> expected = {"USER u", "PASS p", "TYPE I", "CWD pub"};
    EXPECT_EQ(stub.commands(), expected);
}

TEST_F(FtpClientTest, LogInRefusals) {
    struct Row {
        const char* what;
        // One command gets the refusal and the other keeps the stub's default reply, so the second
        // row passes USER and fails at PASS.
        std::string word, reply;
        const char* error;
    } rows[] = {
        {"user", "USER", "530 who\r\n", "Invalid user name\n"},
        {"password", "PASS", "530 wrong\r\n", "Invalid user name or password\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink.errors.clear();
        // A stub serves a single control connection, so each row needs its own.
        FtpStub stub;
        stub.replies[row.word] = row.reply;
        // The refusal is a null answer, not a false one.
        EXPECT_FALSE(connect(stub));
        EXPECT_EQ(sink.errors, row.error);
        EXPECT_FALSE(connected());
    }
}

TEST_F(FtpClientTest, SimpleCommands) {
    FtpStub stub;
    stub.replies["CWD"] = "200 moved, not 250 exactly\r\n";
    stub.replies["PWD"] = "257 \"/pub\" is current\r\n";
    stub.replies["MKD"] = "257 made\r\n";
    stub.replies["RMD"] = "550 not empty\r\n";
    stub.replies["DELE"] = "250 gone\r\n";
    ASSERT_TRUE(truth(connect(stub).get())) << sink.errors;
    EXPECT_TRUE(truth(call(fFTP_Cd, {str("a")}).get()));  // "250" anywhere counts
    // The answer is the reply text without its code and line end; the quotes stay.
    EXPECT_EQ(text(call(fFTP_CurrentDir).get()), "\"/pub\" is current");
    EXPECT_TRUE(truth(call(fFTP_MakeDir, {str("d")}).get()));
    EXPECT_FALSE(truth(call(fFTP_Remove, {str("d")}).get()));
    EXPECT_TRUE(truth(call(fFTP_DeleteFile, {str("f")}).get()));
    // Answers without sending anything: the command list below still ends with DELE.
    EXPECT_FALSE(truth(call(fFTP_PutBlob, {str("f")}).get()));
    const auto commands = stub.commands();
    // Leaves out the log-in's commands. Both iterators come from the one copy taken above, as each
    // call of `commands()` returns a new vector.
    const std::vector<std::string> tail(commands.end() - 5, commands.end());
    const std::vector<std::string> expected = {"CWD a", "PWD", "MKD d", "RMD d", "DELE f"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(FtpClientTest, LineBreaksInArgumentsAreRefused) {
    FtpStub stub;
    ASSERT_TRUE(truth(connect(stub).get()));
    // Sent as it stands, the argument would end the CWD line and start a second command, so it is
    // refused before anything is sent.
    EXPECT_FALSE(call(fFTP_Cd, {str("a\r\nDELE b")}));
    EXPECT_FALSE(call(fFTP_GetFile, {str("x\nDELE b")}));
    EXPECT_EQ(sink.errors, "CR or LF in a protocol argument\nCR or LF in a protocol argument\n");
    for (const std::string& command : stub.commands()) EXPECT_NE(command.substr(0, 4), "DELE");
}

TEST_F(FtpClientTest, DownloadsKeepEveryByte) {
    FtpStub stub;
    stub.passiveHost = "127,0,0,2";  // nothing listens there
    stub.chunks = {std::string("a\0b", 3), std::string(9000, 'z')};
    ASSERT_TRUE(truth(connect(stub).get()));
    ValueRef file = call(fFTP_GetFile, {str("f")});
    const std::string expected = std::string("a\0b", 3) + std::string(9000, 'z');
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
    EXPECT_TRUE(text(file.get()) == expected) << sink.errors;
    // A listing ends at its first NUL byte.
    EXPECT_EQ(text(call(fFTP_List).get()), "a") << sink.errors;
    // Saving over a longer file leaves exactly the download.
    const std::string local = dir + "/ftp_saved";
    { std::ofstream(local) << std::string(20000, 'q'); }
    EXPECT_TRUE(truth(call(fFTP_GetFileAndSave, {str("f"), str(local)}).get()));
    // The old 20000 bytes must be gone: the file holds 3 + 9000 bytes with no rest of the longer
    // text behind them.
    EXPECT_TRUE(readWhole(local) == expected) << sink.errors;
    ::unlink(local.c_str());
}

TEST_F(FtpClientTest, ProgressLinesFollowTheStep) {
    FtpStub stub;
    stub.chunks = {std::string(700, 'a'), std::string(700, 'b'), std::string(700, 'c'),
                   std::string(400, 'd')};
    // The pause lets each chunk arrive as its own read; merged chunks would move the points at
    // which lines are written.
    stub.pauseMs = 150;
    ASSERT_TRUE(truth(connect(stub).get()));
    auto* instance = static_cast<ClassInstanceValue*>(self.get());
    instance->set_at("showProgress", sharedLogical(true));
    ValueRef step(makeIntValue(1000));
    instance->set_at("progressStep", step.get());
    // Drops what the log-in may have written, since the whole output is compared below.
    sink.out.clear();
    EXPECT_EQ(text(call(fFTP_GetFile, {str("f")}).get()).size(), 2500u);
    // With a step of 1000, 700 bytes give no line and 1400 give the first. 2100 is only 700 past
    // that, so the next line comes at 2500, which is 1100 past it.
    EXPECT_EQ(sink.out, "RETR f 1400  received\nRETR f 2500  received\n");
}

TEST_F(FtpClientTest, TransferRefusalShowsTheServersText) {
    FtpStub stub;
    // A reply that does not begin with 1 makes the stub close the data connection without sending
    // data.
    stub.transferReply = "550 No such file\r\n";
    ASSERT_TRUE(truth(connect(stub).get()));
    EXPECT_FALSE(call(fFTP_GetFile, {str("f")}));
    // The code is cut off but the line end is kept, unlike in the answer of `fFTP_CurrentDir`.
    EXPECT_EQ(sink.errors, "No such file\r\n");
}

TEST_F(FtpClientTest, PassiveAnswerWithoutNumbersFails) {
    FtpStub stub;
    stub.passiveHost = "";
    ASSERT_TRUE(truth(connect(stub).get()));
    EXPECT_FALSE(call(fFTP_GetFile, {str("f")}));
    // The code 227 alone is not enough: without numbers there is no port to connect to.
    EXPECT_EQ(sink.errors, "Cannot connect to the data server\n");
}

TEST_F(FtpClientTest, SilentDataConnectionEndsAtTheTimeOut) {
    FtpStub stub;
    // The stub announces the transfer, then holds the data connection open until the client closes
    // it, so the two-second setting from SetUp has to end the wait.
    stub.silentData = true;
    ASSERT_TRUE(truth(connect(stub).get()));
    EXPECT_FALSE(call(fFTP_GetFile, {str("f")}));
    EXPECT_EQ(sink.errors, "Error while receiving data\n");
}

TEST_F(FtpClientTest, Uploads) {
    FtpStub stub;
    ASSERT_TRUE(truth(connect(stub).get()));
    const std::string empty = dir + "/ftp_empty", full = dir + "/ftp_full";
    { std::ofstream(empty) << ""; }
    { std::ofstream(full) << std::string(10000, 'u'); }
    // An empty file goes nowhere: no transfer starts.
    EXPECT_FALSE(truth(call(fFTP_PutFile, {str(empty)}).get()));
    EXPECT_EQ(sink.errors, "Cannot read local file\n");
    for (const std::string& command : stub.commands()) EXPECT_NE(command.substr(0, 4), "STOR");
    EXPECT_TRUE(truth(call(fFTP_PutFile, {str(full), str("remote")}).get()));
    // A void third argument sends the text form.
    ValueRef none(new Value(kOrdinaryFlags));
    ValueRef written = call(fFtpServer_Write, {str("hello"), str("r2"), none.get()});
    EXPECT_TRUE(written) << sink.errors;
    // The stub appends every upload to one text: 10000 bytes from the file and 5 from "hello".
    EXPECT_EQ(stub.stored().size(), 10005u);
    // Offset 9995 takes the last five bytes of the file and the five that follow.
    EXPECT_EQ(stub.stored().substr(9995), "uuuuuhello");
    // Any other third argument sends the packet form.
    ValueRef number(makeIntValue(5));
    // The expected bytes come from the value's own packet methods, so the test fixes no layout of
    // its own.
    std::string packet(size_t(number->get_packet_size()), '\0');
    number->get_as_packet(packet.data());
    EXPECT_TRUE(call(fFtpServer_Write, {number.get(), str("r3"), sharedLogical(true)}));
    // Skips the 10005 bytes of the two earlier uploads.
    EXPECT_EQ(stub.stored().substr(10005), packet);
    ::unlink(empty.c_str());
    ::unlink(full.c_str());
}

TEST_F(FtpClientTest, ReadPassesTheFileThroughTheFilter) {
    FtpStub stub;
    stub.chunks = {"raw"};
    ASSERT_TRUE(truth(connect(stub).get()));
    // The cast relies on the download being handed over as a string value.
    ValueRef filter(new Filter([](Value* v) {
        return makeStringValue(VunString("<") + static_cast<StringValue*>(v)->text() + ">");
    }));
    static_cast<ClassInstanceValue*>(self.get())->set_at("readFilterFunction", filter.get());
    EXPECT_EQ(text(call(fFtpServer_Read, {str("f")}).get()), "<raw>");
}

TEST_F(FtpClientTest, DisconnectTwice) {
    FtpStub stub;
    ASSERT_TRUE(truth(connect(stub).get()));
    EXPECT_TRUE(truth(call(fFTP_Disconnect).get()));
    EXPECT_FALSE(connected());
    // The second call finds no connection and gives null with a message, where the first gave
    // true.
    EXPECT_FALSE(call(fFTP_Disconnect));
    EXPECT_EQ(sink.errors, "Not connected to the server\n");
    // QUIT is still the last command, so nothing was sent after it.
    EXPECT_EQ(stub.commands().back(), "QUIT");
}

// Replies that are no FTP at all end the log-in with a message, never a
// hang: endless continuation lines, a long text without line end, a cut
// greeting, nothing.
TEST_F(FtpClientTest, BrokenGreetingsFailTheLogIn) {
    std::string endless;
    while (endless.size() < 200000) endless += "220-more\r\n";
    // The message shows how far each row got: the first two texts pass as a greeting and fail at
    // USER, the last two never give a usable greeting.
    struct Row {
        const char* what;
        std::string bytes;
        const char* error;
    } rows[] = {
        {"endless continuation", endless, "Invalid user name\n"},
        {"no line end", std::string(5000, 'x'), "Invalid user name\n"},
        {"cut greeting", "22", "Cannot connect to the server\n"},
        {"silence", "", "Cannot connect to the server\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink.errors.clear();
        FtpStub stub;
        // After its bytes the stub keeps the connection open and quiet, so the client has to give
        // up by itself and cannot count on a close.
        stub.rawMode = true;
        stub.rawBytes = row.bytes;
        EXPECT_FALSE(connect(stub));
        EXPECT_EQ(sink.errors, row.error);
    }
}

// A passive answer cut at every length or with bytes changed fails the
// transfer with a message, never a crash or a hang. The good answer names
// port 257, where nothing listens.
TEST_F(FtpClientTest, CutAndChangedPassiveAnswersReplay) {
    // The last two numbers are the high and low byte of the port: 1 x 256 + 1 = 257.
    const std::string good = "227 Entering Passive Mode (127,0,0,1,1,1)\r\n";
    std::vector<std::string> answers;
    // The last length is the whole good answer, which must fail as well because the connection to
    // its port is refused.
    for (size_t len = 1; len <= good.size(); ++len) answers.push_back(good.substr(0, len));
    std::mt19937 gen(20261218);
    for (int round = 0; round < 30; ++round) {
        std::string s = good;
        // Leaves the final CR LF alone, so a changed answer still ends as a line.
        for (int f = 0; f < 2; ++f) s[gen() % (s.size() - 2)] = char(gen());
        answers.push_back(s);
    }
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        FtpStub stub;
        // A reply set for PASV replaces the stub's own passive answer, and no data listener is
        // opened.
        stub.replies["PASV"] = answer;
        ASSERT_TRUE(truth(connect(stub).get()));
        sink.errors.clear();
        EXPECT_FALSE(call(fFTP_GetFile, {str("f")}));
        // Which message comes depends on where the damage lies, so the test asks only that there
        // is one.
        EXPECT_NE(sink.errors, "");
        // The control connection must outlive the failed transfer, or the Disconnect would not
        // answer true.
        EXPECT_TRUE(truth(call(fFTP_Disconnect).get()));
    }
}

TEST_F(FtpClientTest, MethodsNeedAConnection) {
    // Makes the client but does not connect it, so no stub is needed.
    call(fFTP, {str("127.0.0.1"), str("u"), str("p")});
    for (BuiltinHandler handler : {fFTP_Cd, fFTP_CurrentDir, fFTP_List, fFTP_GetFile,
                                   fFTP_GetFileAndSave, fFTP_PutFile, fFTP_Disconnect}) {
        sink.errors.clear();
        // Every handler gets one argument, even those that are called without any elsewhere; the
        // missing connection is still the one thing reported.
        EXPECT_FALSE(call(handler, {str("x")}));
        EXPECT_EQ(sink.errors, "Not connected to the server\n");
    }
}

}  // namespace
