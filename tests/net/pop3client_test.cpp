// The POP3 client against the recording peer tests/net/pop3_stub.py: the
// log-in, listings read to their "." line, messages unstuffed with their
// last line end, refusals judged by "+OK" at the line start, arguments with
// line breaks refused, and the handlers of a test-only class with the
// client's fields. Damaged replies are replayed through a socket pair.
#include "net/pop3client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arrays/collectionvalues.h"
#include "io/vunfile.h"
#include "mail_peer.h"
#include "net/mailconnection.h"
#include "tests/values/callable_fixture.h"
#include "values/userclassvalues.h"

namespace {

// The wait limit given to log-in, quit, delete and the long-field listing. Tests that may run into
// a missing end mark pass 1 instead, which keeps the wait short.
constexpr int kTimeout = 2;

// The arguments become the stub's command line. Replies are written with doubled backslashes, so
// the stub receives the escapes as text and turns them into line ends itself; a plain \r\n in the
// C++ literal would put real control characters on the command line.
MailPeer pop3Peer(const std::vector<std::string>& args = {}) {
    return MailPeer("pop3_stub.py", args);
}

// Returns the descriptor of a logged-in session, or -1 with the reason in `message`. After success
// the caller must end the session with pop3Quit or close.
int openAt(MailPeer& peer, const char* user, const char* password, const char*& message) {
    return pop3Open(VunString("127.0.0.1"), peer.port(), VunString(user), VunString(password),
                    kTimeout, message);
}

TEST(Pop3Session, LogsInWithUserAndPass) {
    MailPeer peer = pop3Peer();
    // Starts non-null so that the null check below shows that a successful log-in itself cleared
    // the message.
    const char* message = "unset";
    const int fd = openAt(peer, "u", "p", message);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(message, nullptr);
    pop3Quit(fd, kTimeout);
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\nQUIT\r\n");
}

TEST(Pop3Session, RefusalsNeedOkAtTheLineStart) {
    // The marker counts at the start of the line alone: "-ERR +OK" holds it further on and is
    // still a refusal. A rejected USER, a rejected PASS and a connection closed at PASS share one
    // message, while a bad greeting has another. The last greeting is a correct "+OK" but lacks
    // its line end, so it is no status line.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--reply", "PASS=-ERR bad password\\r\\n"}, "Invalid user name or password\n"},
        {{"--reply", "PASS=-ERR +OK\\r\\n"}, "Invalid user name or password\n"},
        {{"--reply", "USER=- OK\\r\\n"}, "Invalid user name or password\n"},
        {{"--reply", "PASS=CLOSE"}, "Invalid user name or password\n"},
        {{"--greeting", "-ERR busy\\r\\n"}, "Cannot connect to the server\n"},
        {{"--greeting", "+OK"}, "Cannot connect to the server\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        // The replies are fixed when the stub starts, so a row needs a peer of its own.
        MailPeer peer = pop3Peer(row.args);
        const char* message = nullptr;
        EXPECT_EQ(openAt(peer, "u", "p", message), -1);
        EXPECT_STREQ(message, row.message);
    }
}

TEST(Pop3Session, LineBreaksInArgumentsAreRefusedBeforeAnythingIsSent) {
    MailPeer peer = pop3Peer();
    const char* message = nullptr;
    // Sent as it stands, this user name would become two lines, the second a DELE command of its
    // own.
    EXPECT_EQ(openAt(peer, "u\r\nDELE 1", "p", message), -1);
    EXPECT_STREQ(message, "CR or LF in a protocol argument\n");
    EXPECT_EQ(openAt(peer, "u", "p\n", message), -1);
    EXPECT_STREQ(message, "CR or LF in a protocol argument\n");
    // The same peer then takes a proper log-in, so the transcript at the end can show that the two
    // refused attempts left no bytes behind.
    const int fd = openAt(peer, "u", "p", message);
    ASSERT_GE(fd, 0);
    VunString text;
    EXPECT_FALSE(pop3Retrieve(fd, VunString("1\r\nDELE 2"), text, message));
    EXPECT_STREQ(message, "CR or LF in a protocol argument\n");
    EXPECT_FALSE(pop3Delete(fd, VunString("1\nQUIT"), kTimeout));
    // Closed without pop3Quit, which would add a QUIT line to the transcript compared next.
    close(fd);
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\n");
}

TEST(Pop3Session, ListingsAreReadToTheirEndMark) {
    // An item is the first and the last word of its line: "1  a\tb  c" gives "1" and "c", and a
    // lone "7" gets an empty info. Blank lines are skipped, and a stuffed "..5" loses one dot. A
    // listing without its "." line fails and yields no items, even though "1 2" arrived whole.
    const struct {
        const char* reply;
        std::vector<Pop3ListItem> items;
        bool ok;
    } rows[] = {
        // The status line and the listing arrive in one chunk.
        {"+OK\\r\\n1 120\\r\\n2 200\\r\\n.\\r\\n",
         {{VunString("1"), VunString("120")}, {VunString("2"), VunString("200")}},
         true},
        {"+OK\\r\\n1  a\\tb  c\\r\\n\\r\\n7\\r\\n.\\r\\n",
         {{VunString("1"), VunString("c")}, {VunString("7"), VunString("")}},
         true},
        {"+OK\\r\\n..5 x\\r\\n.\\r\\n", {{VunString(".5"), VunString("x")}}, true},
        {"+OK\\r\\n.\\r\\n", {}, true},
        {"-ERR\\r\\n1 2\\r\\n.\\r\\n", {}, false},
        {"+OK\\r\\n1 2\\r\\n", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        MailPeer peer = pop3Peer({"--reply", std::string("LIST=") + row.reply});
        const char* message = nullptr;
        const int fd = openAt(peer, "u", "p", message);
        ASSERT_GE(fd, 0);
        std::vector<Pop3ListItem> items;
        // The short limit bounds the wait in the last row, whose end mark does not come.
        EXPECT_EQ(pop3List(fd, 1, items), row.ok);
        // Must be an ASSERT: the loop indexes both vectors with one counter and would run past the
        // shorter one if the sizes differed.
        ASSERT_EQ(items.size(), row.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_STREQ(items[i].first.cs(), row.items[i].first.cs());
            EXPECT_STREQ(items[i].second.cs(), row.items[i].second.cs());
        }
        close(fd);
    }
}

TEST(Pop3Session, ListFieldsAreKeptWhole) {
    // Fields of 300 and 500 characters would show a cut made by a fixed-size buffer in the list
    // parser.
    const std::string id(300, '7');
    const std::string info(500, 'x');
    MailPeer peer = pop3Peer({"--reply", "LIST=+OK\\r\\n" + id + " " + info + "\\r\\n.\\r\\n"});
    const char* message = nullptr;
    const int fd = openAt(peer, "u", "p", message);
    ASSERT_GE(fd, 0);
    std::vector<Pop3ListItem> items;
    ASSERT_TRUE(pop3List(fd, kTimeout, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::string(items[0].first.cs()), id);
    EXPECT_EQ(std::string(items[0].second.cs()), info);
    close(fd);
}

TEST(Pop3Session, MessagesKeepTheirLastLineEndAndLoseTheStuffing) {
    // "+OK" followed at once by the end mark is a valid empty message, so success cannot be judged
    // by the text's length. A status line with neither "+OK" nor "-ERR" has its own message.
    // Closing after a complete line is as much an error as closing in the middle of one, since the
    // "." line is what proves the message whole.
    const struct {
        std::vector<std::string> args;
        bool ok;
        const char* text;  // or the message when not ok
    } rows[] = {
        {{}, true, "Subject: x\r\n\r\n.dot\r\nend\r\n"},
        {{"--trickle"}, true, "Subject: x\r\n\r\n.dot\r\nend\r\n"},
        {{"--reply", "RETR=+OK 0\\r\\n.\\r\\n"}, true, ""},
        {{"--reply", "RETR=-ERR no such message\\r\\n"}, false, "Invalid message Id\n"},
        {{"--reply", "RETR=?\\r\\n"}, false, "Invalid message header\n"},
        {{"--reply", "RETR=+OK 9\\r\\nhalf of it<CLOSE>"},
         false,
         "Connection closed while receiving mail body\n"},
        {{"--reply", "RETR=+OK 9\\r\\nline\\r\\n<CLOSE>"},
         false,
         "Connection closed while receiving mail body\n"},
        {{"--reply", "RETR=CLOSE"}, false, "Connection closed while receiving mail body\n"},
    };
    for (const auto& row : rows) {
        // back() on an empty vector is undefined, and the first row has no arguments.
        SCOPED_TRACE(row.args.empty() ? "default" : row.args.back());
        MailPeer peer = pop3Peer(row.args);
        const char* message = nullptr;
        const int fd = openAt(peer, "u", "p", message);
        ASSERT_GE(fd, 0);
        VunString text;
        const bool ok = pop3Retrieve(fd, VunString("1"), text, message);
        EXPECT_EQ(ok, row.ok);
        if (ok)
            EXPECT_EQ(std::string(text.cs(), size_t(text.length())), row.text);
        else
            EXPECT_STREQ(message, row.text);
        close(fd);
    }
}

TEST(Pop3Session, AStatusLineWithoutAnEndIsRefused) {
    // The greeting begins correctly but runs to 5004 characters without a line end, so the prefix
    // alone must not be enough to accept it.
    MailPeer peer = pop3Peer({"--greeting", "+OK " + std::string(5000, 'x')});
    const char* message = nullptr;
    EXPECT_EQ(openAt(peer, "u", "p", message), -1);
    EXPECT_STREQ(message, "Cannot connect to the server\n");
}

// ---- replay of damaged replies ----------------------------------------------------------

// Runs `read` on one end of a socket pair whose other end, once the first
// command line has come, sends `bytes` and closes.
template <class Read>
void replayOver(const std::string& bytes, Read read) {
    // By convention here pair[0] is the client's end and pair[1] the peer's.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The peer needs its own thread because `read` below sends a command and then blocks for the
    // answer.
    std::thread peer([&] {
        char c = 0;
        // ::read is the system call; plain `read` is the callback parameter. Besides a line end,
        // end of file or an error also stops the loop, so a client that sends no command cannot
        // keep the thread waiting once its side is shut down.
        while (c != '\n' && ::read(pair[1], &c, 1) == 1) {
        }
        if (!bytes.empty()) {
            EXPECT_EQ(write(pair[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        // Ends the stream after the bytes while the descriptor stays open, so the client sees end
        // of file but can still write without a broken-pipe signal.
        shutdown(pair[1], SHUT_WR);
    });
    read(pair[0]);
    // Gives the peer end of file in case the callback sent no whole line; without it the join
    // could wait for good.
    shutdown(pair[0], SHUT_WR);
    // Joined before the closes, because the thread still uses pair[1] and captured these locals by
    // reference.
    peer.join();
    close(pair[0]);
    close(pair[1]);
}

// Replays `good` cut to each length from nothing up to the whole reply, then 300 copies with one
// to three bytes overwritten. `read` therefore also meets the undamaged reply and must accept
// success as well as failure.
template <class Read>
void replayCutAndFlipped(const std::string& good, Read read) {
    for (size_t len = 0; len <= good.size(); ++len) replayOver(good.substr(0, len), read);
    // The fixed seed makes the damage the same in each run, so a failure can be repeated.
    std::mt19937 gen(20261218);
    for (int round = 0; round < 300; ++round) {
        std::string s = good;
        const int flips = 1 + int(gen() % 3);
        // An overwritten byte may be hit twice or get its old value back, so a "damaged" copy can
        // equal the good one.
        for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(gen());
        replayOver(s, read);
    }
}

TEST(Pop3Replay, DamagedMessagesGiveAnErrorOrTheirText) {
    const std::string good = "+OK 40 octets\r\nSubject: a\r\n\r\n..b\r\nlast line\r\n.\r\n";
    replayCutAndFlipped(good, [&](int fd) {
        VunString text;
        const char* message = nullptr;
        if (pop3Retrieve(fd, VunString("1"), text, message)) {
            // Removing the status line, the stuffing dots and the end mark can only shorten the
            // reply, so a longer text would mean bytes that were not received.
            EXPECT_LE(text.length(), int(good.size()));
        } else {
            EXPECT_NE(message, nullptr);
        }
    });
    // Whole, the message comes back with its last line end.
    replayOver(good, [](int fd) {
        VunString text;
        const char* message = nullptr;
        ASSERT_TRUE(pop3Retrieve(fd, VunString("1"), text, message));
        // The status line and the "." line are gone, and "..b" has become ".b".
        EXPECT_STREQ(text.cs(), "Subject: a\r\n\r\n.b\r\nlast line\r\n");
    });
}

TEST(Pop3Replay, DamagedListingsGiveNoItemsOrAWholeListing) {
    const std::string good = "+OK 2\r\n1 120\r\n2 200\r\n.\r\n";
    replayCutAndFlipped(good, [](int fd) {
        std::vector<Pop3ListItem> items;
        if (!pop3List(fd, 1, items)) {
            // A listing that fails halfway must not hand over the items read before the failure.
            EXPECT_TRUE(items.empty());
        }
        // The good reply has two items, but flips can form new line ends and split a line, so a
        // few more are allowed.
        EXPECT_LE(items.size(), 4u);
    });
}

TEST(SmtpReplay, DamagedRepliesGiveAnErrorOrACode) {
    const std::string good = "250-first line\r\n250-second\r\n250 last\r\n";
    replayCutAndFlipped(good, [](int fd) {
        MailConnection conn(fd);
        // The command's line end is what releases the peer in replayOver; without a send no reply
        // would come.
        EXPECT_TRUE(conn.send(VunString("NOOP\r\n"), 1));
        const int code = conn.readSmtpReply(MailConnection::deadlineIn(1));
        // Three digits can give no code above 999, and -1 stands for a reply that is damaged, cut
        // or late.
        EXPECT_TRUE(code == -1 || (code >= 0 && code <= 999));
    });
    replayOver(good, [](int fd) {
        MailConnection conn(fd);
        EXPECT_TRUE(conn.send(VunString("NOOP\r\n"), 1));
        // "250-" lines announce more to come, and "250 " with a space closes the reply.
        EXPECT_EQ(conn.readSmtpReply(MailConnection::deadlineIn(1)), 250);
    });
}

TEST(SmtpReplay, RepliesAreWholeLinesWithTheCodeAtTheStart) {
    // The code is the first three digits of the line, so the 250 inside the 550 reply is ignored.
    // A bare "250" is complete, but "25" and "250x" are malformed. Continuation lines must agree:
    // 250 followed by 251 is malformed, while two "250-" lines merely wait for the last one. The
    // code stays 0 until the reply is complete.
    const struct {
        const char* bytes;
        ReplyScan state;
        int code;
    } rows[] = {
        {"250 ok\r\n", ReplyScan::Complete, 250},
        {"250\r\n", ReplyScan::Complete, 250},
        {"550 mailbox 250 unavailable\r\n", ReplyScan::Complete, 550},
        {"250-a\r\n250-b\r\n", ReplyScan::Incomplete, 0},
        {"250-a\r\n251 b\r\n", ReplyScan::Malformed, 0},
        {"250 ok", ReplyScan::Incomplete, 0},
        {"x250 ok\r\n", ReplyScan::Malformed, 0},
        {"25\r\n", ReplyScan::Malformed, 0},
        {"250x\r\n", ReplyScan::Malformed, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        const SmtpReply reply = scanSmtpReply(row.bytes, strlen(row.bytes));
        EXPECT_EQ(reply.state, row.state);
        EXPECT_EQ(reply.code, row.code);
    }
    // Reported as malformed, not incomplete; otherwise a reader would go on collecting a line that
    // does not end.
    const std::string noLineEnd(5000, '2');
    EXPECT_EQ(scanSmtpReply(noLineEnd.data(), noLineEnd.size()).state, ReplyScan::Malformed);
    // Built from valid continuation lines of ten bytes until it just passes kMaxSmtpReply, so the
    // refusal comes from the total size and not from any one line.
    std::string endless;
    while (endless.size() <= kMaxSmtpReply) endless += "220-more\r\n";
    EXPECT_EQ(scanSmtpReply(endless.data(), endless.size()).state, ReplyScan::Malformed);
}

// ---- the handlers of a test-only class -----------------------------------------------------

class Pop3Class : public CallableWorld {
protected:
    // The base is set up first and torn down last, so the class and its instance exist within the
    // base's lifetime. The field names and types must match what the handlers look up; socket 0
    // with connected false is the unconnected state the tests compare with.
    void SetUp() override {
        CallableWorld::SetUp();
        cls = new UserClassValue("POP", nullptr, classes);
        cls->addField(new StringValue(""), "host", 0, false);
        cls->addField(new StringValue(""), "user", 0, false);
        cls->addField(new StringValue(""), "password", 0, false);
        cls->addField(new IntValue(0), "socket", 0, false);
        cls->addField(sharedLogical(false), "connected", 0, false);
        instance = ValueRef::adopt(cls->makeInstance(nullptr, 0, 0));
        self() = instance.get();
        // The handlers ask this hook for their object. The lambda captures nothing and reads
        // self() when called, so it finds the current test's instance.
        vunHooks().methodObject = [](void*) -> void* { return self(); };
    }
    void TearDown() override {
        // The instance is let go before the base tears down, and self() is cleared so that the
        // hook cannot return a dead object.
        instance = ValueRef();
        self() = nullptr;
        // Otherwise a later test could take the port of a stub that has already stopped.
        unsetenv(kPop3PortSetting);
        CallableWorld::TearDown();
    }
    static Value*& self() {
        static Value* v = nullptr;
        return v;
    }
    // Runs `handler` with string arguments; the result held.
    ValueRef call(BuiltinHandler handler, std::vector<Value*> args = {}) {
        // Holds the arguments until the handler has returned and its result is held. A null result
        // becomes an empty reference, which the tests read as failure.
        std::vector<ValueRef> held;
        for (Value* a : args) held.emplace_back(a);
        return ValueRef(handler(int(args.size()), args.data(), interp));
    }
    // The constructor takes host, user and password but no port, so the stub's port goes through
    // the environment and must be set before the connect. A failed ASSERT leaves this helper
    // alone; the calling test carries on.
    void constructAndConnect(MailPeer& peer) {
        setenv(kPop3PortSetting, std::to_string(peer.port()).c_str(), 1);
        call(fPOP, {new StringValue("127.0.0.1"), new StringValue("u"), new StringValue("p")});
        ValueRef ok = call(fPOP_Connect);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(connected());
    }
    bool connected() {
        int on = 0;
        return geinar(instance.get(), "connected", interp, "l", &on) == 1 && on != 0;
    }
    int socket() {
        // If the field cannot be read, -1 remains and does not pass for the unconnected value 0.
        int fd = -1;
        geinar(instance.get(), "socket", interp, "i", &fd);
        return fd;
    }
    UserClassValue* cls = nullptr;
    ValueRef instance;
};

TEST_F(Pop3Class, ARefusedPasswordLeavesTheFieldsAsTheyWere) {
    MailPeer peer = pop3Peer({"--reply", "PASS=-ERR denied\\r\\n"});
    setenv(kPop3PortSetting, std::to_string(peer.port()).c_str(), 1);
    call(fPOP, {new StringValue("127.0.0.1"), new StringValue("u"), new StringValue("p")});
    EXPECT_FALSE(call(fPOP_Connect));
    EXPECT_EQ(sink.errors, "Invalid user name or password\n");
    EXPECT_FALSE(connected());
    EXPECT_EQ(socket(), 0);
}

TEST_F(Pop3Class, ListGivesIdAndInfoItems) {
    // The second line has three words, and its info is the last one, 200.
    MailPeer peer = pop3Peer({"--reply", "LIST=+OK\\r\\n1 120\\r\\n2 a 200\\r\\n.\\r\\n"});
    constructAndConnect(peer);
    ValueRef list = call(fPOP_List);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->type(), VTCollection);
    EXPECT_STREQ(list->asString(nullptr, nullptr).cs(), "{ { Id=1,Info=120 },{ Id=2,Info=200 } }");
}

TEST_F(Pop3Class, GetMsgDeletesOnlyWithOneArgument) {
    MailPeer peer = pop3Peer();
    constructAndConnect(peer);
    // The second argument suppresses the deletion; message 2, fetched without it, is followed by
    // DELE in the transcript.
    ValueRef kept = call(fPOP_GetMsg, {new StringValue("1"), new StringValue("keep")});
    ASSERT_TRUE(kept);
    EXPECT_STREQ(static_cast<StringValue*>(kept.get())->text().cs(),
                 "Subject: x\r\n\r\n.dot\r\nend\r\n");
    ValueRef taken = call(fPOP_GetMsg, {new StringValue("2")});
    ASSERT_TRUE(taken);
    EXPECT_TRUE(call(fPOP_Disconnect));
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\nRETR 1\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n");
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Pop3Class, ARefusedMessageIdIsReported) {
    MailPeer peer = pop3Peer({"--reply", "RETR=-ERR no such message\\r\\n"});
    constructAndConnect(peer);
    EXPECT_FALSE(call(fPOP_GetMsg, {new StringValue("9")}));
    EXPECT_EQ(sink.errors, "Invalid message Id\n");
    // One argument asks for deletion, yet no DELE follows a refused RETR, so a message that was
    // not received is not removed.
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\nRETR 9\r\n");
}

TEST_F(Pop3Class, DisconnectTwiceAndTheDestructor) {
    MailPeer peer = pop3Peer();
    constructAndConnect(peer);
    EXPECT_TRUE(call(fPOP_Disconnect));
    EXPECT_FALSE(connected());
    EXPECT_EQ(socket(), 0);
    EXPECT_FALSE(call(fPOP_Disconnect));
    EXPECT_EQ(sink.errors, "Not connected to the server\n");
    // Destroying an unconnected client sends nothing.
    Value* args[] = {instance.get()};
    // The destructor handler gets its object as an argument, unlike the methods, which find it
    // through the hook.
    ValueRef none(f_POP(1, args, interp));
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\nQUIT\r\n");
}

TEST_F(Pop3Class, DestroyingAConnectedClientSendsQuit) {
    MailPeer peer = pop3Peer();
    constructAndConnect(peer);
    Value* args[] = {instance.get()};
    ValueRef none(f_POP(1, args, interp));
    ASSERT_TRUE(none);
    // The destructor returns a value of unknown type, not null, so null remains the sign of
    // failure.
    EXPECT_EQ(none->type(), VTUnknown);
    EXPECT_EQ(peer.stop(), "USER u\r\nPASS p\r\nQUIT\r\n");
}

TEST_F(Pop3Class, DeleteNeedsAStringAndAConnection) {
    MailPeer peer = pop3Peer({"--reply", "DELE=-ERR gone\\r\\n"});
    // There is no connection yet either, so the message shows that the argument is checked first.
    EXPECT_FALSE(call(fPOP_Delete, {new IntValue(1)}));
    EXPECT_EQ(sink.errors, "Invalid params for POP.Delete()\n");
    sink.errors.clear();
    EXPECT_FALSE(call(fPOP_Delete, {new StringValue("1")}));
    EXPECT_EQ(sink.errors, "Not connected to the server\n");
    sink.errors.clear();
    constructAndConnect(peer);
    // A refused deletion still returns a value although the error is reported; the listing
    // afterwards shows that the session remains usable.
    EXPECT_TRUE(call(fPOP_Delete, {new StringValue("1")}));
    EXPECT_EQ(sink.errors, "Cannot delete mail message\n");
    EXPECT_TRUE(call(fPOP_List));
}

}  // namespace
