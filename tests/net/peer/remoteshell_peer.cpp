// A remote-shell server for the tests, speaking the wire format of
// net/remoteshell.h on 127.0.0.1. It listens on a free port, prints the
// port on its first output line, then runs the steps given as arguments:
//
//   accept              take the next connection
//   hello FILE ID       read a hello into FILE (raw bytes); accept it as ID
//   reject              read a hello and refuse it (reply byte 0)
//   reply HEX           read a hello and answer with the bytes HEX
//   key HEX             the key (64 hex digits) of later echo/record/text
//   record FILE         read one message into FILE: header, then the
//                       payload deciphered with the key
//   echo                read one data message and send its value back
//   text TEXT           send the string TEXT as a value
//   goodbye | logout    send that message
//   raw HEX             send the bytes HEX as they are
//   sleep MS            wait MS milliseconds
//   drain               read until the client closes
//
// Exit status 0 when every step ran, 1 otherwise (with the step on stderr).
#include "base/ciphers.h"
#include "base/vunstring.h"
#include "net/remoteshell.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kPeerTimeout = 10;

VunString fromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        bytes.push_back(
            static_cast<char>(get_int_from_char(hex[i]) * 16 + get_int_from_char(hex[i + 1])));
    return VunString(bytes.data(), static_cast<int>(bytes.size()));
}

bool writeFile(const char* path, const VunString& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.cs(), 1, static_cast<size_t>(bytes.length()), f) ==
              static_cast<size_t>(bytes.length());
    return std::fclose(f) == 0 && ok;
}

bool sendBytes(int fd, const VunString& bytes) {
    return sendRemoteShellBytes(fd, bytes, kPeerTimeout) == RemoteShellSend::Done;
}

bool readHello(int fd, VunString& hello) {
    hello = "";
    return readRemoteShellBytes(fd, kRemoteShellHelloSize, hello, kPeerTimeout,
                                kPeerTimeout * 1000) == RemoteShellRead::Done;
}

// Sends `packet` (a whole value packet, attribute byte first) as data.
bool sendPacket(int fd, const char* packet, int n, const unsigned* key) {
    return sendBytes(fd, remoteShellDataMessage(packet, n, key));
}

bool sendText(int fd, const char* text, const unsigned* key) {
    ValueRef v(new StringValue(text));
    char* packet = nullptr;
    int n = packet_from_value(packet, v.get());
    if (n <= 0) return false;
    bool ok = sendPacket(fd, packet, n, key);
    std::free(packet);
    return ok;
}

class Peer {
public:
    bool listenOnFreePort() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        std::printf("%d\n", ntohs(addr.sin_port));
        std::fflush(stdout);
        return true;
    }

    // Runs the step at argv[i]; advances `i` past its arguments.
    bool step(int argc, char** argv, int& i) {
        const std::string name = argv[i++];
        auto arg = [&]() -> const char* { return i < argc ? argv[i++] : ""; };
        if (name == "accept") {
            if (conn_ >= 0) close(conn_);
            conn_ = accept(listener_, nullptr, nullptr);
            return conn_ >= 0;
        }
        if (name == "hello") {
            const char* file = arg();
            const char* id = arg();
            VunString hello;
            if (!readHello(conn_, hello) || !writeFile(file, hello)) return false;
            VunString reply = VunString::fromChar(1);
            reply += id;
            reply.append('\0');
            return sendBytes(conn_, reply);
        }
        if (name == "reject") {
            VunString hello;
            return readHello(conn_, hello) && sendBytes(conn_, VunString::fromChar(0));
        }
        if (name == "reply") {
            VunString hello;
            return readHello(conn_, hello) && sendBytes(conn_, fromHex(arg()));
        }
        if (name == "key") {
            remoteShellKey(VunString(arg()), key_);
            keyed_ = true;
            return true;
        }
        if (name == "record") {
            const char* file = arg();
            RemoteShellMessage m = next();
            if (m.status != RemoteShellStatus::Ok) return false;
            char header[kRemoteShellHeaderSize];
            putRemoteShellHeader(m.kind, static_cast<uint32_t>(m.payload.length()), header);
            VunString bytes(header, kRemoteShellHeaderSize);
            bytes += m.payload;
            return writeFile(file, bytes);
        }
        if (name == "echo") {
            RemoteShellMessage m = next();
            if (m.status != RemoteShellStatus::Ok || m.kind != kRemoteShellData) return false;
            // The client sends the frame alone; its packets start with the
            // attribute byte (0: no attributes).
            VunString packet = VunString::fromChar(0);
            packet += m.payload;
            return sendPacket(conn_, packet.cs(), packet.length(), keyed_ ? key_ : nullptr);
        }
        if (name == "text") return sendText(conn_, arg(), keyed_ ? key_ : nullptr);
        if (name == "goodbye" || name == "logout") {
            char header[kRemoteShellHeaderSize];
            putRemoteShellHeader(name == "goodbye" ? kRemoteShellGoodbye : kRemoteShellLogout, 0,
                                 header);
            return sendBytes(conn_, VunString(header, kRemoteShellHeaderSize));
        }
        if (name == "raw") return sendBytes(conn_, fromHex(arg()));
        if (name == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg())));
            return true;
        }
        if (name == "drain") {
            char buf[4096];
            while (recv(conn_, buf, sizeof buf, 0) > 0) {
            }
            return true;
        }
        std::fprintf(stderr, "unknown step %s\n", name.c_str());
        return false;
    }

    ~Peer() {
        if (conn_ >= 0) close(conn_);
        if (listener_ >= 0) close(listener_);
    }

private:
    RemoteShellMessage next() {
        return readRemoteShellMessage(conn_, kPeerTimeout * 1000, kPeerTimeout,
                                      keyed_ ? key_ : nullptr);
    }

    int listener_ = -1;
    int conn_ = -1;
    unsigned key_[8] = {};
    bool keyed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    InitLogicalValues();
    kboxinit();
    Peer peer;
    if (!peer.listenOnFreePort()) return 1;
    for (int i = 1; i < argc;) {
        const char* name = argv[i];
        if (!peer.step(argc, argv, i)) {
            std::fprintf(stderr, "step %s failed\n", name);
            return 1;
        }
    }
    return 0;
}
