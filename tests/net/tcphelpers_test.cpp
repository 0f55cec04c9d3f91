// The TCP helpers against peers on 127.0.0.1 run in threads of the test:
// host lookup without resolver calls for addresses, replies within their
// deadlines, patterns split over chunks, waits that block rather than spin,
// bounded connects and the environment settings.
#include "net/tcphelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The helpers are called on the client end of real loopback connections, while a thread plays the
// peer. Session joins the two: it listens, starts the thread with the test's lambda and connects.
// Its destructor closes the client and joins the thread, so a test reads what the peer stored in a
// captured variable after the Session's block has ended. Elapsed time is checked from below to
// prove that a call waited, and from above to prove that it did not wait too long.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A listening socket on 127.0.0.1 at a free port.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        // The port stays zero from the initialiser, so bind picks a free one; getsockname then
        // reads back which.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    int acceptOne() { return accept(fd_, nullptr, nullptr); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A client connected to a peer thread running `serve` on its end.
template <class Serve>
class Session {
public:
    // The listener is declared before the thread, so it already listens when the thread starts and
    // outlives it. The connect may finish before acceptOne runs, because the system queues the
    // connection.
    explicit Session(Serve serve) {
        peer_ = std::thread([this, serve] {
            int conn = listener_.acceptOne();
            serve(conn);
            close(conn);
        });
        VunString err;
        client_ = connectWithTimeout("127.0.0.1", listener_.port(), 5, err);
        EXPECT_GE(client_, 0) << err.cs();
    }
    // The close must come before the join: a peer in drain() returns when the client's end is
    // closed, so joining first would wait forever.
    ~Session() {
        close(client_);
        peer_.join();
    }
    int fd() const { return client_; }

private:
    Listener listener_;
    std::thread peer_;
    int client_ = -1;
};

// Deduces the lambda's type. The Session lives behind a pointer because its thread has captured
// its address, so it must not move.
template <class Serve>
std::unique_ptr<Session<Serve>> session(Serve serve) {
    return std::make_unique<Session<Serve>>(serve);
}

// Returns void because the ASSERT macros need that. MSG_NOSIGNAL turns a write to a closed peer
// into a failed check instead of a signal that ends the test program.
void sendText(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// Reads until the other side closes.
std::string drain(int fd) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
    return got;
}

// A global, since the installed resolver is a plain function with no state of its own.
int resolverCalls = 0;
VunString countingResolver(const char* name) {
    ++resolverCalls;
    return std::string(name) == "db.example.org" ? VunString("10.1.2.3") : VunString("");
}

class HostLookup : public ::testing::Test {
protected:
    void SetUp() override {
        resolverCalls = 0;
        before_ = setHostResolverForTests(countingResolver);
    }
    void TearDown() override { setHostResolverForTests(before_); }

private:
    HostResolver before_ = nullptr;
};

TEST_F(HostLookup, DottedAddressesSkipTheResolverAndOtherNamesUseIt) {
    // Exactly four groups of digits count as an address. Three or five groups go to the resolver,
    // which here knows one name and answers the others with an empty string. An empty name is
    // answered without a call.
    struct Row {
        const char* name;
        const char* ip;
        int calls;
    } rows[] = {
        {"127.1.2.3", "127.1.2.3", 0},
        {"999.1.2.300", "999.1.2.300", 0},  // no range check of the parts
        {"1.2.3.4.5", "", 1},
        {"1.2.3", "", 1},
        {"db.example.org", "10.1.2.3", 1},
        {"", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resolverCalls = 0;
        EXPECT_STREQ(get_host_ip(row.name).cs(), row.ip);
        EXPECT_EQ(resolverCalls, row.calls);
    }
    EXPECT_STREQ(get_host_ip(nullptr).cs(), "");
}

TEST(Connect, RefusedAndInvalidAddressesGiveMinusOneWithAReason) {
    int port;
    {
        // The listener is gone at the end of this block, so its port is known but nothing listens
        // there and the connect is refused.
        Listener closed;
        port = closed.port();
    }
    VunString err;
    EXPECT_EQ(connectWithTimeout("127.0.0.1", port, 2, err), -1);
    EXPECT_FALSE(err.isEmpty());
    // Cleared so that the second reason cannot be left over from the first.
    err = "";
    EXPECT_EQ(connectWithTimeout("not an address", 80, 2, err), -1);
    EXPECT_STREQ(err.cs(), "invalid address");
}

TEST(EnvSetting, ReadAtEachCallWithTheDefaultForBadValues) {
    // Blanks around a number are accepted, but trailing letters, zero, negative numbers and values
    // too large for int give the default.
    struct Row {
        const char* value;
        int expected;
    } rows[] = {
        {nullptr, 25}, {"", 25},  {"2525", 2525}, {" 26 ", 26},        {"x", 25},
        {"12x", 25},   {"0", 25}, {"-3", 25},     {"99999999999", 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value != nullptr ? row.value : "unset");
        if (row.value == nullptr)
            unsetenv("VUN_TEST_PORT");
        else
            setenv("VUN_TEST_PORT", row.value, 1);
        // The variable changes between rows, so a value cached from an earlier call would fail
        // here.
        EXPECT_EQ(envIntSetting("VUN_TEST_PORT", 25), row.expected);
    }
    unsetenv("VUN_TEST_PORT");
}

TEST(SendAndReceive, ReplySizeZeroSendsAndReturnsAtOnce) {
    std::string seen;
    {
        auto s = session([&](int conn) { seen = drain(conn); });
        char reply[1] = {'x'};
        auto start = Clock::now();
        EXPECT_EQ(sendAndReceive(s->fd(), "ping", 4, reply, 0, 5), 0);
        // The peer never answers, so waiting for a reply would use up the five seconds.
        EXPECT_LT(secondsSince(start), 1.0);
    }
    EXPECT_EQ(seen, "ping");
}

TEST(SendAndReceive, ASilentPeerGivesZeroAndAnEmptyReplyAfterTheDeadline) {
    auto s = session([](int conn) { drain(conn); });
    // The old content shows that the buffer is emptied even when nothing arrives. The size passed
    // is 15 of 16 bytes, leaving one for the terminator.
    char reply[16] = "stale";
    auto start = Clock::now();
    EXPECT_EQ(sendAndReceive(s->fd(), "ping", 4, reply, 15, 1), 0);
    // The bound lies a little under the one-second deadline to allow for timer rounding.
    EXPECT_GE(secondsSince(start), 0.9);
    EXPECT_STREQ(reply, "");
    // Signals the end of input, which lets the peer's drain() return.
    shutdown(s->fd(), SHUT_WR);
}

TEST(SendAndReceive, ReturnsTheFirstChunkTerminated) {
    auto s = session([](int conn) {
        char buf[4];
        // The request is read before the peer closes, since closing with unread input can reset
        // the connection and lose the reply.
        recv(conn, buf, sizeof buf, 0);
        sendText(conn, "+OK ready");
    });
    char reply[8];
    // Seven of the nine characters sent fit, and the eighth byte of the buffer takes the
    // terminator.
    EXPECT_EQ(sendAndReceive(s->fd(), "ping", 4, reply, 7, 5), 7);
    EXPECT_STREQ(reply, "+OK rea");
}

TEST(SendAndWait, FindsAPatternSplitOverTwoChunks) {
    auto s = session([](int conn) {
        sendText(conn, "220 ready, say HE");
        // The pause makes the halves "HE" and "LO" arrive in separate reads, so the search must
        // carry the end of one chunk into the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sendText(conn, "LO please\r\n");
        drain(conn);
    });
    // With length 0 nothing is sent; the call just waits for the pattern.
    EXPECT_EQ(sendAndWait(s->fd(), "", 0, "HELO", 5), 1);
    shutdown(s->fd(), SHUT_WR);
}

TEST(SendAndWait, TimeOutOrCloseWithoutThePatternGivesMinusOne) {
    {
        auto s = session([](int conn) { sendText(conn, "nothing here"); });
        EXPECT_EQ(sendAndWait(s->fd(), "x", 1, "250", 5), -1);
    }
    {
        auto s = session([](int conn) {
            // The start of the pattern alone is no match, and as the peer stays connected, the
            // deadline has to end the wait.
            sendText(conn, "25");
            drain(conn);
        });
        auto start = Clock::now();
        EXPECT_EQ(sendAndWait(s->fd(), "x", 1, "250", 1), -1);
        EXPECT_GE(secondsSince(start), 0.9);
        shutdown(s->fd(), SHUT_WR);
    }
}

TEST(SocketReceive, CollectsEveryChunkUntilTheCloseNulBytesIncluded) {
    // The length is given because the text holds a NUL byte: 9 + 1 + 9 = 19. Without it the string
    // would stop at "line one\n".
    const std::string reply("line one\n\0line two\n", 19);
    auto s = session([&](int conn) {
        sendText(conn, reply.substr(0, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sendText(conn, reply.substr(5));
    });
    VunString out;
    int status = 7;
    EXPECT_TRUE(Socket_Receive(s->fd(), 5, out, status, false, nullptr, nullptr));
    EXPECT_EQ(std::string(out.cs(), size_t(out.length())), reply);
}

TEST(SocketReceive, SilenceEndsTheReplyAfterTheTimeOutWithoutSpinning) {
    auto s = session([](int conn) { drain(conn); });
    // Both outputs start with values that differ from the expected ones, so the checks below prove
    // that the call sets them.
    VunString out("old");
    int status = 7;
    rusage before{};
    // RUSAGE_SELF covers every thread of the process, but the peer thread is blocked in recv and
    // adds next to nothing.
    getrusage(RUSAGE_SELF, &before);
    auto start = Clock::now();
    EXPECT_TRUE(Socket_Receive(s->fd(), 1, out, status, false, nullptr, nullptr));
    const double waited = secondsSince(start);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_GE(waited, 0.9);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.isEmpty());
    // A blocked wait costs next to no processor time; a polling loop would
    // burn most of the second.
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.3);
    // The long form counts the same silence as a failure.
    EXPECT_FALSE(Socket_Long_Receive(s->fd(), 1, out, status, false, nullptr, nullptr));
    shutdown(s->fd(), SHUT_WR);
}

TEST(SocketSend, AnEmptyStringReturnsTrueWithStatusZeroAndSendsNothing) {
    std::string seen = "unset";
    {
        auto s = session([&](int conn) { seen = drain(conn); });
        int status = 5;
        EXPECT_TRUE(Socket_Send(s->fd(), 1, VunString(""), status, false, nullptr, nullptr));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(Socket_Send(s->fd(), 1, VunString(), status, false, nullptr, nullptr));
        EXPECT_TRUE(Socket_Send(s->fd(), 1, VunString("abc"), status, false, nullptr, nullptr));
        EXPECT_GT(status, 0);
    }
    // The peer saw just these three bytes, so the two empty sends put nothing on the connection.
    EXPECT_EQ(seen, "abc");
}

TEST(SocketSend, AFullSocketWaitsForRoomAndEveryByteArrives) {
    // Far more than the socket buffers hold, read slowly at first.
    std::string big(8 << 20, 'z');
    // Marks at steps of 4099 fall at shifting places within blocks of 4096, so a lost, repeated or
    // swapped block changes the content and not just the length.
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = char('a' + i % 26);
    std::string seen;
    {
        auto s = session([&](int conn) {
            // The peer's delay lets the buffers fill, so the sender meets a full socket, yet it is
            // far shorter than the five seconds allowed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            seen = drain(conn);
        });
        int status = 0;
        EXPECT_TRUE(Socket_Send(s->fd(), 5, VunString(big.data(), int(big.size())), status, false,
                                nullptr, nullptr));
    }
    EXPECT_EQ(seen.size(), big.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both strings of 8 MiB.
    EXPECT_TRUE(seen == big);
}

TEST(SocketSend, ASocketThatStaysFullFailsQuietlyAfterTheTimeOut) {
    auto s = session([](int conn) {
        // Reads nothing until the client gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        drain(conn);
    });
    const VunString big(32 << 20, 'q');
    int status = 9;
    auto start = Clock::now();
    EXPECT_FALSE(Socket_Send(s->fd(), 1, big, status, false, nullptr, nullptr));
    EXPECT_EQ(status, 0);
    // The bound is below the peer's four seconds of sleep, so the failure comes from the sender's
    // own time-out and not from anything the peer does.
    EXPECT_LT(secondsSince(start), 3.5);
    shutdown(s->fd(), SHUT_WR);
}

TEST(StringExchange, SendsWaitsAndCollectsTheReply) {
    auto s = session([](int conn) {
        char buf[16];
        ssize_t n = recv(conn, buf, sizeof buf, 0);
        // A failed recv returns -1, which as a size would be huge, so it is taken as 0.
        sendText(conn, "got " + std::string(buf, size_t(n > 0 ? n : 0)));
    });
    VunString reply;
    // The result is the length of the whole reply: 4 for "got " and 3 for the echoed text.
    EXPECT_EQ(sendAndReceive(s->fd(), VunString("abc"), reply, 5), 7);
    EXPECT_STREQ(reply.cs(), "got abc");
}

TEST(SocketWait, WritableAtOnce) {
    auto s = session([](int conn) { drain(conn); });
    int status = 0;
    // The peer sends nothing, so success here means room to write, not input to read.
    EXPECT_TRUE(Socket_Wait(s->fd(), 1, status));
    EXPECT_GT(status, 0);
    shutdown(s->fd(), SHUT_WR);
}

}  // namespace
