// Network transfers over loopback, each against a plain read loop on the
// same peer as its floor: 64 MiB sent by a thread of this process and
// collected through `Socket_Receive`, and an FTP download of 64 MiB into
// memory through the client's transfer routine, served by an in-process peer.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net/ftpclient.h"
#include "net/tcphelpers.h"

namespace {

// Compares the library's receive routines with bare read loops over real loopback sockets. In the
// socket pair, a new thread per iteration sends the payload and closes the connection, which marks
// the end of the data. In the FTP pair, one peer thread answers commands on a lasting control
// connection and opens a data connection per download. Each benchmark checks the received length,
// and closes the client's control socket before joining the peer.
constexpr size_t kFileSize = 64u << 20;

// A listening socket on 127.0.0.1 at a free port.
int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    // getsockname takes the buffer size and writes back the address size. The port was left at 0
    // for bind, so this call reveals the one the system chose.
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

// The kernel completes the connection from the listener's backlog, so one thread can connect first
// and accept afterwards.
int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// send may take only part of the buffer, so the loop advances by what was sent. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would end the process. On error it
// just stops, and the receiver sees a short count.
void sendAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes += sent;
        n -= size_t(sent);
    }
}

void sendText(int fd, const std::string& text) { sendAll(fd, text.data(), text.size()); }

constexpr int kBytes = 64 << 20;

// Accepts one connection on `listener` in a thread that writes `payload` and
// closes it; the client's descriptor. The thread is joined by the caller.
int startTransfer(int listener, int port, const std::string& payload, std::thread& sender) {
    // The payload is captured by reference, so it must outlive the thread.
    sender = std::thread([listener, &payload] {
        const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        sendAll(conn, payload.data(), payload.size());
        ::close(conn);
    });
    return connectLoopback(port);
}

void BM_SocketReceive(benchmark::State& state) {
    const std::string payload(kBytes, 'x');
    int port = 0;
    const int listener = listenLoopback(port);
    for (auto _ : state) {
        std::thread sender;
        const int fd = startTransfer(listener, port, payload, sender);
        VunString out;
        int status = 0;
        const bool ok = Socket_Receive(fd, 5, out, status, false, nullptr, nullptr);
        // Needed in every iteration, because destroying a std::thread that is still joinable
        // terminates the process.
        sender.join();
        ::close(fd);
        if (!ok || out.length() != kBytes) state.SkipWithError("short transfer");
        benchmark::DoNotOptimize(out.cs());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
    ::close(listener);
}
BENCHMARK(BM_SocketReceive)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    const std::string payload(kBytes, 'x');
    int port = 0;
    const int listener = listenLoopback(port);
    for (auto _ : state) {
        std::thread sender;
        const int fd = startTransfer(listener, port, payload, sender);
        std::string out;
        size_t used = 0;
        for (;;) {
            // Keeps at least 65536 bytes free before each read and grows by half plus 65536, so
            // sizes go 0, 65536, 163840. Growing geometrically limits how often the data is
            // copied.
            if (out.size() - used < 65536) out.resize(out.size() + out.size() / 2 + 65536);
            const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
            // Zero means the sender closed; an error also ends the loop and is caught by the
            // length check below.
            if (n <= 0) break;
            used += size_t(n);
        }
        sender.join();
        ::close(fd);
        if (used != size_t(kBytes)) state.SkipWithError("short transfer");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
    ::close(listener);
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

// The server side: answers PASV with its data port, and each RETR with the
// whole file over a new data connection, until the control connection
// closes.
void serve(int control, int dataListener, int dataPort, const std::vector<char>& file) {
    std::string pending;
    char buf[1024];
    for (;;) {
        // One recv can bring part of a command or several at once, so text is buffered and more is
        // read only when no whole line is waiting.
        const size_t lf = pending.find('\n');
        if (lf == std::string::npos) {
            const ssize_t n = ::recv(control, buf, sizeof buf, 0);
            if (n <= 0) return;
            pending.append(buf, size_t(n));
            continue;
        }
        const std::string line = pending.substr(0, lf);
        pending.erase(0, lf + 1);
        // The line still ends in a carriage return and may carry arguments, so only its beginning
        // is compared.
        if (line.rfind("PASV", 0) == 0) {
            sendText(control, "227 Entering Passive Mode (127,0,0,1," +
                                  std::to_string(dataPort / 256) + "," +
                                  std::to_string(dataPort % 256) + ")\r\n");
        } else if (line.rfind("RETR", 0) == 0) {
            // Blocks until the client has connected to the data port, so the 150 reply never
            // precedes that connection.
            const int data = ::accept4(dataListener, nullptr, nullptr, SOCK_CLOEXEC);
            sendText(control, "150 sending\r\n");
            sendAll(data, file.data(), file.size());
            ::close(data);
            // Sent after the data socket is closed, since that close is what tells the client the
            // file has ended.
            sendText(control, "226 done\r\n");
        }
    }
}

void BM_FtpGetToMemory(benchmark::State& state) {
    const std::vector<char> file(kFileSize, 'x');
    int controlPort = 0, dataPort = 0;
    const int controlListener = listenLoopback(controlPort);
    const int dataListener = listenLoopback(dataPort);
    const int client = connectLoopback(controlPort);
    const int server = ::accept4(controlListener, nullptr, nullptr, SOCK_CLOEXEC);
    // std::thread copies its arguments; std::cref avoids duplicating the 64 MiB file, which
    // therefore has to live until the join.
    std::thread peer(serve, server, dataListener, dataPort, std::cref(file));
    for (auto _ : state) {
        int length = 0;
        // The data port is not passed in; the routine can learn it from the peer's PASV reply.
        auto bytes = send_command_and_get_ftp_result(client, "RETR f", length, false, 1024, 30);
        if (!bytes || size_t(length) != kFileSize) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    ::close(client);
    // Closing the client first makes the peer's recv return 0 and its loop end; joining before
    // that would wait forever.
    peer.join();
    ::close(server);
    ::close(dataListener);
    ::close(controlListener);
}
// Much of the work happens in the peer thread, so rates are based on elapsed time rather than this
// thread's CPU time.
BENCHMARK(BM_FtpGetToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the download: the same peer and dialogue, the data read by a
// plain read loop into a buffer sized for the file beforehand.
void BM_FtpPlainReadToMemory(benchmark::State& state) {
    const std::vector<char> file(kFileSize, 'x');
    int controlPort = 0, dataPort = 0;
    const int controlListener = listenLoopback(controlPort);
    const int dataListener = listenLoopback(dataPort);
    const int client = connectLoopback(controlPort);
    const int server = ::accept4(controlListener, nullptr, nullptr, SOCK_CLOEXEC);
    std::thread peer(serve, server, dataListener, dataPort, std::cref(file));
    char reply[256];
    for (auto _ : state) {
        sendText(client, "PASV\r\n");
        ::recv(client, reply, sizeof reply, 0);
        // The port is already known, so the PASV reply was read only to clear it from the control
        // stream. Connecting before RETR lets the peer's accept return at once.
        const int data = connectLoopback(dataPort);
        sendText(client, "RETR f\r\n");
        // The spare byte leaves room for one more read after the full file, so the loop ends on a
        // real end of stream and an overlong transfer shows up in the count.
        std::vector<char> into(kFileSize + 1);
        size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(data, into.data() + got, into.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        ::close(data);
        // The preliminary and the closing reply.
        size_t lines = 0;
        // The two replies may arrive together or in pieces, so line ends are counted rather than
        // recv calls. Leaving one unread would let the next round mistake it for its PASV reply.
        while (lines < 2) {
            const ssize_t n = ::recv(client, reply, sizeof reply, 0);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) lines += reply[i] == '\n';
        }
        if (got != kFileSize) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(into.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    ::close(client);
    peer.join();
    ::close(server);
    ::close(dataListener);
    ::close(controlListener);
}
BENCHMARK(BM_FtpPlainReadToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
