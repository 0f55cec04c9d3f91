// A recording mail peer for the tests: tests/net/<script> run by python3 on
// 127.0.0.1 at a free port, stopped (and its record read) by `stop` or on
// destruction.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class MailPeer {
public:
    // Starts `script` (a file of tests/net) with the extra `args`.
    MailPeer(const char* script, const std::vector<std::string>& args) {
        char pattern[] = "/tmp/mail_record.XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        record_ = pattern;
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string path = std::string(VUN_NET_STUBS) + "/" + script;
            std::vector<std::string> all = {VUN_NET_PYTHON, path, record_};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        size_t used = 0;
        while (used + 1 < sizeof line) {
            const ssize_t got = read(out[0], line + used, 1);
            if (got <= 0 || line[used] == '\n') break;
            ++used;
        }
        close(out[0]);
        port_ = atoi(line);
    }
    ~MailPeer() { stop(); }
    MailPeer(const MailPeer&) = delete;
    MailPeer& operator=(const MailPeer&) = delete;

    int port() const { return port_; }

    // Stops the peer; every byte it received.
    std::string stop() {
        if (pid_ > 0) {
            usleep(50000);  // the last bytes reach the record
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            std::ifstream in(record_, std::ios::binary);
            received_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(record_.c_str());
        }
        return received_;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string record_;
    std::string received_;
};
