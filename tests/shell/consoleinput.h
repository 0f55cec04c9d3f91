// ConsoleInput: the console input `vunin` fed from a pipe that holds a
// given text and is then closed, so a reader sees that text and then the
// end of input.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "shell/vunio.h"

// Points `vunin` at the read end of a pipe holding `text` (at most a pipe's
// capacity) while it lives; puts standard input back afterwards.
class ConsoleInput {
public:
    explicit ConsoleInput(const std::string& text)
        : savedFd_(vunin.fd), savedBuffered_(vunin.buffered), savedRead_(vunin.readRoutine) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        const ssize_t written = ::write(ends[1], text.data(), text.size());
        EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
        readEnd_ = ends[0];
        vunin.fd = readEnd_;
        forget();
    }
    ~ConsoleInput() {
        vunin.fd = savedFd_;
        vunin.buffered = savedBuffered_;
        vunin.readRoutine = savedRead_;
        forget();
        ::close(readEnd_);
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // What is left unread in the pipe and in `vunin`'s buffer.
    std::string unread() {
        std::string rest(vunin.buffer + vunin.bufPos,
                         vunin.bufCount > vunin.bufPos ? vunin.bufCount - vunin.bufPos : 0);
        char chunk[256];
        ssize_t n;
        while ((n = ::read(readEnd_, chunk, sizeof chunk)) > 0) rest.append(chunk, n);
        return rest;
    }

private:
    // Drops whatever `vunin` holds from its previous descriptor.
    static void forget() {
        vunin.bufPos = 0;
        vunin.bufCount = 0;
    }

    int readEnd_ = -1;
    int savedFd_;
    bool savedBuffered_;
    VunReadRoutine savedRead_;
};
