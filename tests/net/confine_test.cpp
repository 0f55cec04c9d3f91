// A confined process reaches no network: no connection is made, no name is
// looked up, and the FTP client writes no local file outside its folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "base/hooks.h"
#include "net/ftpclient.h"
#include "net/tcphelpers.h"
#include "tests/confined_child.h"

namespace {

// A listening socket on 127.0.0.1; its port.
int listenLocally(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return fd;
}

// Whether a connection waits at the listening socket.
bool connectionWaits(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 200) > 0;
}

}  // namespace

TEST(ConfinedNet, ConnectionsAreRefused) {
    int port = 0;
    const int listener = listenLocally(port);
    ASSERT_GE(listener, 0);
    // Unconfined, the same call connects.
    VunString error;
    const int open = connectWithTimeout("127.0.0.1", port, 2, error);
    ASSERT_GE(open, 0);
    ::close(open);
    ASSERT_TRUE(connectionWaits(listener));
    ::close(::accept(listener, nullptr, nullptr));

    ConfineFolders folders;
    expectInConfinedChild(folders.inside(), [&] {
        VunString reason;
        return connectWithTimeout("127.0.0.1", port, 2, reason) == -1 &&
               reason == VunString("connections are refused in this process");
    });
    EXPECT_FALSE(connectionWaits(listener));
    ::close(listener);
}

TEST(ConfinedNet, NamesAreNotLookedUp) {
    ConfineFolders folders;
    expectInConfinedChild(folders.inside(), [] {
        HostResolver before =
            setHostResolverForTests([](const char*) { return VunString("10.1.2.3"); });
        const bool refused = get_host_ip("example.test").isEmpty();
        setHostResolverForTests(before);
        return refused;
    });
}

namespace {

// The message formats the FTP client wrote, in the child process.
std::string ftpMessages;
int recordMessage(const void*, const char* format, va_list) {
    ftpMessages += format;
    return 0;
}

}  // namespace

// The local file of a download is a replacing file, put in its place only
// when the transfer came whole, so with no server no file is left either
// way: what shows the refusal is the client's own message. Confined, the
// local file cannot be made and nothing appears outside; unconfined (the
// control), it is made and the download fails later, at the transfer.
TEST(ConfinedNet, FtpLocalFilesAreNotMadeOutside) {
    for (const bool confined : {false, true}) {
        SCOPED_TRACE(confined ? "confined" : "unconfined");
        ConfineFolders folders;
        const std::string path = folders.out("fetched");
        expectInConfinedChild(
            folders.inside(),
            [&] {
                vunHooks().errorWriter = recordMessage;
                const bool failed =
                    !send_command_and_save_ftp_result(-1, "RETR x", path.c_str(), 1);
                const bool refused =
                    ftpMessages.find("Cannot create local file") != std::string::npos;
                return failed && refused == confined;
            },
            confined);
        EXPECT_TRUE(folders.outsideUntouched());
    }
}
