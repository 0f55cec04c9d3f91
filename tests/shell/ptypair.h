// PtyPair: a pseudo-terminal opened by a test, with the terminal side that a
// program reads and writes and the side where keys are typed and output is
// seen.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class PtyPair {
public:
    PtyPair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~PtyPair() {
        if (terminal >= 0) ::close(terminal);
        if (master >= 0) ::close(master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master >= 0 && terminal >= 0; }

    // What the terminal showed since the last call, "\r\n" read as "\n".
    std::string shown() const {
        std::string text;
        char chunk[4096];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0) text.append(chunk, n);
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
        return plain;
    }

    int master = -1;    // the keyboard and screen side
    int terminal = -1;  // the program's side
};
