// An FTP server stub on 127.0.0.1 for the client tests: it runs in its own
// thread, serves one control connection, records every command line and
// answers from a table the test fills, so odd and broken replies can be
// played as easily as good ones. A plain-bytes mode sends a fixed text and
// ignores the client, for replies that are no FTP at all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listening socket on 127.0.0.1 at a free port.
class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The next connection, or -1 when none comes within `ms`.
    int accept(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline void sendText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

class FtpStub {
public:
    // What the stub answers; every field may be changed before start().
    std::string greeting = "220 stub ready\r\n";
    // Replies by command word (USER, PASS, CWD ...); a missing word gets
    // "200 ok\r\n".
    std::map<std::string, std::string> replies = {{"USER", "331 password please\r\n"},
                                                  {"PASS", "230 logged in\r\n"}};
    // The address text of the passive answer; "" gives "227 no numbers".
    std::string passiveHost = "127,0,0,1";
    // The reply to RETR, LIST and STOR before the data moves.
    std::string transferReply = "150 opening\r\n";
    // The data RETR and LIST send, chunk by chunk with a pause between.
    std::vector<std::string> chunks;
    int pauseMs = 0;
    // RETR keeps the data connection open and silent.
    bool silentData = false;
    // Instead of the dialogue: these bytes, then the connection stays
    // open (quietly) until the client goes.
    std::string rawBytes;
    bool rawMode = false;

    FtpStub() = default;
    ~FtpStub() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    FtpStub(const FtpStub&) = delete;
    FtpStub& operator=(const FtpStub&) = delete;

    int port() const { return control_.port(); }
    void start() {
        thread_ = std::thread([this] { serve(); });
    }
    // The command lines received so far, without CR LF.
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // The bytes STOR received.
    std::string stored() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stored_;
    }

private:
    void serve() {
        const int fd = control_.accept(10000);
        if (fd < 0) return;
        if (rawMode) {
            sendText(fd, rawBytes);
            drainUntilClosed(fd);
        } else {
            sendText(fd, greeting);
            dialogue(fd);
        }
        ::close(fd);
    }

    void drainUntilClosed(int fd) {
        char buf[4096];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }

    // The next command line, or false when the client went.
    bool readLine(int fd, std::string& line) {
        for (;;) {
            const size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                line = pending_.substr(0, lf);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending_.erase(0, lf + 1);
                return true;
            }
            if (stop_) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            pending_.append(buf, size_t(n));
        }
    }

    void dialogue(int fd) {
        std::string line;
        while (readLine(fd, line)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line);
            }
            const std::string word = line.substr(0, line.find(' '));
            if (word == "PASV") {
                passive(fd);
            } else if (word == "RETR" || word == "LIST" || word == "STOR") {
                transfer(fd, word);
            } else if (word == "QUIT") {
                sendText(fd, reply(word, "221 bye\r\n"));
                return;
            } else {
                sendText(fd, reply(word, "200 ok\r\n"));
            }
        }
    }

    std::string reply(const std::string& word, const char* fallback) {
        const auto found = replies.find(word);
        return found != replies.end() ? found->second : fallback;
    }

    void passive(int fd) {
        if (replies.count("PASV") != 0) {
            sendText(fd, replies["PASV"]);
            return;
        }
        if (passiveHost.empty()) {
            sendText(fd, "227 no numbers\r\n");
            return;
        }
        data_ = std::make_unique<LoopbackListener>();
        const int p = data_->port();
        sendText(fd, "227 Entering Passive Mode (" + passiveHost + "," + std::to_string(p / 256) +
                         "," + std::to_string(p % 256) + ")\r\n");
    }

    void transfer(int fd, const std::string& word) {
        const int data = data_ ? data_->accept(10000) : -1;
        sendText(fd, transferReply);
        if (transferReply[0] != '1' || data < 0) {
            if (data >= 0) ::close(data);
            return;
        }
        if (word == "STOR") {
            char buf[4096];
            std::string got;
            for (;;) {
                const ssize_t n = ::recv(data, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
            std::lock_guard<std::mutex> lock(mutex_);
            stored_ += got;
        } else if (silentData) {
            drainUntilClosed(data);
        } else {
            for (const std::string& chunk : chunks) {
                sendText(data, chunk);
                if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        }
        ::close(data);
        sendText(fd, reply("DONE", "226 done\r\n"));
    }

    LoopbackListener control_;
    std::unique_ptr<LoopbackListener> data_;
    std::string pending_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::string stored_;
};
