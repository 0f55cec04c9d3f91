// Network receives over loopback: 64 MiB sent by a thread of this process
// and collected through `Socket_Receive`, against a plain `read` loop into
// a buffer grown the same way, which bounds what the helper can reach.
#include "net/tcphelpers.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

constexpr int kBytes = 64 << 20;

// A loopback listener at a free port.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
        listen(fd_, 4);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    int acceptOne() const { return accept(fd_, nullptr, nullptr); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Connects to a sender thread that writes `payload` and closes; the
// client's descriptor. The thread is joined by the caller.
int startTransfer(const Listener& listener, const std::string& payload, std::thread& sender) {
    sender = std::thread([&listener, &payload] {
        int conn = listener.acceptOne();
        size_t sent = 0;
        while (sent < payload.size()) {
            ssize_t n = send(conn, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(conn);
    });
    VunString err;
    return connectWithTimeout("127.0.0.1", listener.port(), 5, err);
}

void BM_SocketReceive(benchmark::State& state) {
    const std::string payload(kBytes, 'x');
    Listener listener;
    for (auto _ : state) {
        std::thread sender;
        int fd = startTransfer(listener, payload, sender);
        VunString out;
        int status = 0;
        bool ok = Socket_Receive(fd, 5, out, status, false, nullptr, nullptr);
        sender.join();
        close(fd);
        if (!ok || out.length() != kBytes) state.SkipWithError("short transfer");
        benchmark::DoNotOptimize(out.cs());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(BM_SocketReceive)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    const std::string payload(kBytes, 'x');
    Listener listener;
    for (auto _ : state) {
        std::thread sender;
        int fd = startTransfer(listener, payload, sender);
        std::string out;
        size_t used = 0;
        for (;;) {
            if (out.size() - used < 65536) out.resize(out.size() + out.size() / 2 + 65536);
            ssize_t n = read(fd, out.data() + used, out.size() - used);
            if (n <= 0) break;
            used += size_t(n);
        }
        sender.join();
        close(fd);
        if (used != size_t(kBytes)) state.SkipWithError("short transfer");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

}  // namespace
