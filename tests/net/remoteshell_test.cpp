// The remote-shell wire format: hellos and their replies, headers, padded
// and enciphered payloads, and whole messages read from a socket, including
// damaged ones (cut at every length, bytes flipped, impossible lengths),
// which must end in an error status, never a crash or a hang.
#include "net/remoteshell.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "base/ciphers.h"
#include "vunstring_str.h"

namespace {

// The explicit size keeps the zero bytes of the header, where a plain C-string conversion would
// stop at the first one.
std::string header(unsigned char kind, uint32_t length) {
    char h[kRemoteShellHeaderSize];
    putRemoteShellHeader(kind, length, h);
    return std::string(h, sizeof h);
}

// Byte i of the key has the value i, so the order of bytes within the key words can be read off
// directly: 00 01 02 03 becomes 0x03020100.
const char* const kKeyHex = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

class RemoteShellWire : public ::testing::Test {
protected:
    void SetUp() override { kboxinit(); }
};

TEST_F(RemoteShellWire, HellosCarryTheRequestAndACutSessionId) {
    // A hello has a fixed size of 51 bytes: one for the request and 50 for the session id. An open
    // request leaves the id field zero even when an id is passed.
    const std::string open = str(remoteShellHello(kRemoteShellOpen, VunString("ignored")));
    ASSERT_EQ(open.size(), 51u);
    EXPECT_EQ(open, std::string(1, '\1') + std::string(50, '\0'));

    const std::string resume = str(remoteShellHello(kRemoteShellResume, VunString("s42")));
    // Four bytes of request and id plus 47 zeroes make up the 51.
    EXPECT_EQ(resume, std::string("\2s42", 4) + std::string(47, '\0'));

    const std::string longId(60, 'x');
    const std::string cut = str(remoteShellHello(kRemoteShellResume, VunString(longId.c_str())));
    ASSERT_EQ(cut.size(), 51u);
    // Of the 60 characters 49 are kept, so the last byte of the field remains a terminating zero.
    EXPECT_EQ(cut.substr(1, 49), std::string(49, 'x'));
    EXPECT_EQ(cut[50], '\0');
}

TEST_F(RemoteShellWire, HelloRepliesAreAcceptedByANonZeroFirstByte) {
    // Replies holding zero bytes are given with explicit lengths: one status byte, four of "sess",
    // the zero and four of "junk" make 10. Bytes after the zero are ignored, and an accepted reply
    // may have an empty id.
    struct Row {
        std::string reply;
        bool accepted;
        const char* id;
    } rows[] = {
        {"", false, ""},
        {std::string("\0sess\0", 6), false, ""},
        {std::string("\1sess\0junk", 10), true, "sess"},
        {"\1no-nul-at-all", true, "no-nul-at-all"},  // the id runs to the reply's end
        {"\1", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        VunString id("unchanged");
        EXPECT_EQ(parseRemoteShellReply(row.reply.data(), int(row.reply.size()), id), row.accepted);
        if (row.accepted) {
            EXPECT_STREQ(id.cs(), row.id);
        }
    }
}

TEST_F(RemoteShellWire, HeadersAreLittleEndianWithZeroTail) {
    // The kind comes first, then the length with its lowest byte first, then three zeroes.
    EXPECT_EQ(header(kRemoteShellData, 0x01020304u), std::string("\0\4\3\2\1\0\0\0", 8));
    const RemoteShellHeader h = readRemoteShellHeader("\4\x10\0\0\x80\0\0\0");
    EXPECT_EQ(h.kind, kRemoteShellGoodbye);
    // The top bit must survive as part of an unsigned value. Reading a header does not judge the
    // length; this one is far above the limit and is returned as it came.
    EXPECT_EQ(h.length, 0x80000010u);
}

TEST_F(RemoteShellWire, OnlyWholeBlocksUpToOneGibibyteAreValidLengths) {
    struct Row {
        // Wider than the 32 bits on the wire, so 0xFFFFFFF8 stays a large number and does not turn
        // into -8; both are refused in their own rows.
        long long length;
        bool valid;
    } rows[] = {{0, false},         {7, false},
                {8, true},          {16, true},
                {1LL << 30, true},  {(1LL << 30) + 8, false},
                {1LL << 31, false}, {0xFFFFFFF8LL, false},
                {-8, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(isValidRemoteShellLength(row.length), row.valid);
    }
}

TEST_F(RemoteShellWire, APacketOfThirteenBytesGoesWithLengthSixteenAndThreeZeroes) {
    const std::string packet = "ABCDEFGHIJKLM";
    const std::string m = str(remoteShellDataMessage(packet.data(), int(packet.size()), nullptr));
    // The header holds the padded length: 13 rounds up to 16, the next multiple of the 8-byte
    // block. The receiver gets the three zeroes as part of the payload.
    EXPECT_EQ(m, header(kRemoteShellData, 16) + packet + std::string(3, '\0'));
}

TEST_F(RemoteShellWire, EncipheredPayloadsAreRestoredWithTheSameKeyOnly) {
    unsigned key[8];
    remoteShellKey(VunString(kKeyHex), key);
    EXPECT_EQ(key[0], 0x03020100u);
    EXPECT_EQ(key[7], 0x1F1E1D1Cu);
    const std::string packet = "a value packet of some length";
    const std::string m = str(remoteShellDataMessage(packet.data(), int(packet.size()), key));
    std::string payload = m.substr(kRemoteShellHeaderSize);
    // The packet has 29 bytes, which pad to 32; the three zeroes are enciphered with it and come
    // back below.
    ASSERT_EQ(payload.size(), 32u);
    EXPECT_NE(payload.substr(0, packet.size()), packet);
    // Deciphering works in place, so the wrong-key check needs its own copy of the enciphered
    // bytes.
    std::string other = payload;
    cipherRemoteShellPayload(payload.data(), int(payload.size()), key);
    EXPECT_EQ(payload, packet + std::string(3, '\0'));
    unsigned wrong[8];
    remoteShellKey(VunString("FF"), wrong);  // missing key bytes are 0
    EXPECT_EQ(wrong[0], 0xFFu);
    EXPECT_EQ(wrong[1], 0u);
    cipherRemoteShellPayload(other.data(), int(other.size()), wrong);
    EXPECT_NE(other.substr(0, packet.size()), packet);
}

// A connected pair: bytes written to `peer` are read from `client`.
class Pair {
public:
    // An EXPECT, because a fatal assertion returns from its function and cannot be used in a
    // constructor.
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    ~Pair() {
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    int client() const { return fds_[0]; }
    void write(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed end into a failed assertion; by default it would
        // raise a signal that ends the test program.
        ASSERT_EQ(::send(fds_[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void hangUp() {
        close(fds_[1]);
        // Marks the end as closed, so the destructor does not close a number that may by then
        // belong to another descriptor.
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Writes everything before reading, in one thread, which works as long as the bytes fit the
// socket's buffer. With `closeAfter` a missing byte shows as end of file; without it the reader
// has to run into its time limit. The wait for the first byte is in milliseconds, `timeout` in
// seconds.
RemoteShellMessage readFrom(const std::string& bytes, bool closeAfter,
                            const unsigned* key = nullptr, int timeout = 1) {
    Pair p;
    p.write(bytes);
    if (closeAfter) p.hangUp();
    return readRemoteShellMessage(p.client(), 1000, timeout, key);
}

TEST_F(RemoteShellWire, MessagesOfEachKindAreRead) {
    // 24 is a whole number of blocks, so no padding is added and the payload equals the packet.
    const std::string packet(24, 'v');
    RemoteShellMessage m =
        readFrom(str(remoteShellDataMessage(packet.data(), int(packet.size()), nullptr)), false);
    EXPECT_EQ(m.status, RemoteShellStatus::Ok);
    EXPECT_EQ(m.kind, kRemoteShellData);
    EXPECT_EQ(str(m.payload), packet);

    // Length 0 is right for a goodbye or logout, though the same length is refused for data.
    m = readFrom(header(kRemoteShellGoodbye, 0), false);
    EXPECT_EQ(m.status, RemoteShellStatus::Ok);
    EXPECT_EQ(m.kind, kRemoteShellGoodbye);
    m = readFrom(header(kRemoteShellLogout, 0), false);
    EXPECT_EQ(m.kind, kRemoteShellLogout);
    // Any other kind is data.
    m = readFrom(header(9, 8) + "12345678", false);
    EXPECT_EQ(m.status, RemoteShellStatus::Ok);
    EXPECT_EQ(str(m.payload), "12345678");
}

TEST_F(RemoteShellWire, EncipheredMessagesAreDeciphered) {
    unsigned key[8];
    remoteShellKey(VunString(kKeyHex), key);
    const std::string packet = "0123456789abcdef";
    RemoteShellMessage m =
        readFrom(str(remoteShellDataMessage(packet.data(), int(packet.size()), key)), false, key);
    ASSERT_EQ(m.status, RemoteShellStatus::Ok);
    EXPECT_EQ(str(m.payload), packet);
}

TEST_F(RemoteShellWire, ImpossibleLengthsAreRefusedBeforeAnyPayloadIsRead) {
    // Empty, not a whole block, two above one gibibyte (0x40000008 by a single block), and the
    // largest value the field can hold.
    for (uint32_t length : {0u, 7u, 0x80000000u, 0x40000008u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        // Eight payload bytes are ready to be read, so the empty payload shows that the header
        // alone decided.
        RemoteShellMessage m = readFrom(header(kRemoteShellData, length) + "abcdefgh", false);
        EXPECT_EQ(m.status, RemoteShellStatus::BadLength);
        EXPECT_TRUE(m.payload.isEmpty());
    }
}

TEST_F(RemoteShellWire, AHeaderArrivingInPiecesIsCompleted) {
    Pair p;
    // Sixteen single bytes at 5 ms apart take about 80 ms, well within both limits, so the pieces
    // must be joined and not taken for a loss.
    std::thread writer([&] {
        const std::string m = header(kRemoteShellData, 8) + "ABCDEFGH";
        for (char c : m) {
            p.write(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    RemoteShellMessage m = readRemoteShellMessage(p.client(), 1000, 2, nullptr);
    // Joined before `p` goes out of scope, since the thread writes to it; destroying a thread that
    // is still joinable would end the program.
    writer.join();
    EXPECT_EQ(m.status, RemoteShellStatus::Ok);
    EXPECT_EQ(str(m.payload), "ABCDEFGH");
}

TEST_F(RemoteShellWire, SilenceGivesNoMessageAndAStalledPayloadIsLost) {
    Pair quiet;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readRemoteShellMessage(quiet.client(), 200, 1, nullptr).status,
              RemoteShellStatus::NoMessage);
    // The 200 ms wait for a first byte must end the call by itself, without the one-second limit
    // being added.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // The payload stops after three of its sixteen bytes and the peer stays.
    RemoteShellMessage m = readFrom(header(kRemoteShellData, 16) + "abc", false, nullptr, 1);
    EXPECT_EQ(m.status, RemoteShellStatus::PayloadLost);
}

TEST_F(RemoteShellWire, CutAndFlippedMessagesEndInAStatusNeverACrash) {
    const std::string packet = "a packet of twenty-four!";
    const std::string good =
        str(remoteShellDataMessage(packet.data(), int(packet.size()), nullptr));
    // The good message is 8 header and 24 payload bytes, so the cuts run from 0 to 31. Fewer than
    // 8 bytes mean a lost header, 8 or more a lost payload. A close before the first byte also
    // counts as a lost header, unlike silence on an open connection, which is no message.
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        RemoteShellMessage m = readFrom(good.substr(0, len), true);
        EXPECT_NE(m.status, RemoteShellStatus::Ok);
        EXPECT_EQ(m.status, len < kRemoteShellHeaderSize ? RemoteShellStatus::HeaderLost
                                                         : RemoteShellStatus::PayloadLost);
    }
    std::mt19937 gen(20261218);
    for (int round = 0; round < 200; ++round) {
        std::string s = good;
        const int flips = 1 + int(gen() % 3);
        for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(gen());
        RemoteShellMessage m = readFrom(s, true);
        // Damage may still read as Ok, for example when a flip hits the payload. The payload must
        // then be no longer than the bytes that followed the header, whatever length the header
        // claims.
        if (m.status == RemoteShellStatus::Ok) {
            EXPECT_LE(m.payload.length(), int(s.size()) - kRemoteShellHeaderSize);
        }
    }
}

}  // namespace
