// The FTP client class handlers and the passive-mode transfers under them.
#include "net/ftpclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "base/replacingfile.h"
#include "base/vunmessages.h"
#include "base/vunstring.h"
#include "io/vunfile.h"
#include "net/ftpurl.h"
#include "net/instancefields.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

// Runs FTP sessions for script objects over a control socket that is kept, with a "connected"
// flag, in the fields of the instance. Simple commands send one line and judge the reply code;
// transfers open a second, passive-mode data socket through prepare_ftp_server_for_data and end in
// finishTransfer, which also collects the server's closing reply. Whether that reply is still due
// is kept in one flag shared by all instances, set by the former and consumed by the latter.
// Handlers drain the control socket before a command, so that an old reply is not read as the new
// answer.
constexpr int kReplyChunk = 2048;
constexpr int kDrainChunk = 10048;
// Size of the stack chunks for files, and the least room the in-memory download offers to each
// read.
constexpr int kTransferChunk = 4098;
constexpr size_t kFirstBuffer = 1024;
constexpr int kQuitWait = 30;
// In seconds: awaitData multiplies the time-out by 1000 before it polls.
constexpr int kDefaultTransferTimeout = 30;
constexpr int kDefaultStep = 1024;

// The time-out T of the methods, read at each call.
int methodTimeout(Interpreter* I) {
    return integerSetting(I, "misc.tcp_transfer_timeout", kDefaultTransferTimeout, BelowOne::One);
}

bool hasLineBreak(const VunString& text) { return text.index('\r') >= 0 || text.index('\n') >= 0; }

// Refuses an argument that would end the command line early.
bool refuseLineBreak(const VunString& argument) {
    // The control connection is line based: an argument such as "a", CR LF, "DELE b" would reach
    // the server as two commands.
    if (!hasLineBreak(argument)) return false;
    vun_wrer("CR or LF in a protocol argument\n");
    return true;
}

// One reply on the control connection: at most 2048 bytes of the first
// chunk that arrives within `timeout` after `command` was sent. Its length,
// 0 when nothing came, -1 on a socket error.
int commandReply(int socket, const VunString& command, char (&reply)[kReplyChunk + 1],
                 int timeout) {
    // Makes the reply an empty string from the start, so that code tests on it simply fail if
    // nothing arrives.
    reply[0] = '\0';
    return sendAndReceive(socket, command.cs(), command.length(), reply, kReplyChunk, timeout);
}

// The comparison stops at a NUL, so a reply shorter than three characters is a mismatch and not an
// overrun.
bool codeIs(const char* reply, const char* code) { return std::strncmp(reply, code, 3) == 0; }

// Whether the reply that closes the running transfer is still to come on
// the control connection (it came with the transfer's first reply when
// that chunk held a second line).
bool completionPending = false;

// The part of a reply chunk after its first line, empty when none.
bool hasSecondLine(const char* reply) {
    // "150 Opening", CR LF, "226 Done" has text after its first LF and gives true; "150 Opening",
    // CR LF alone gives false.
    const char* lf = std::strchr(reply, '\n');
    return lf != nullptr && lf[1] != '\0';
}

// Closes the data socket at the end of a transfer and reads the server's
// closing reply, so that the next command does not take it for its own
// answer. False after a message when the close failed or the server
// reports the transfer failed.
bool finishTransfer(int socket, int data, int timeout) {
    // The close comes before the wait: after an upload the server recognises the end of the file
    // by the closed data connection, and only then sends its closing reply.
    if (close_socket(data) != 0) {
        vun_wrer("Error while closing data socket\n");
        return false;
    }
    // Nothing is left to wait for when the first reply was already final or brought a second line
    // along; reading here would then only run into the time-out.
    if (!completionPending) return true;
    // Lowered before the read, so that the flag is down whichever way the read ends.
    completionPending = false;
    char reply[kReplyChunk + 1];
    // An empty command sends nothing and just waits for the next chunk.
    const int got = sendAndReceive(socket, "", 0, reply, kReplyChunk, timeout);
    // Only a reply starting with 4 or 5 fails the transfer. The message leaves out the code and
    // its separator: "550 No space" is reported as "No space".
    if (got > 0 && (reply[0] == '4' || reply[0] == '5')) {
        vun_wrer("%s", got > 4 ? reply + 4 : "");
        return false;
    }
    return true;
}

// Reads up to `n` bytes from `fd`; the count, 0 at the end, -1 on error.
ssize_t readSome(int fd, char* bytes, size_t n) {
    ssize_t got;
    do {
        // A signal that interrupts the read before any byte arrives is no error, so the read is
        // repeated.
        got = ::read(fd, bytes, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Waits for data on the data socket within `timeout`; false after the
// message when the wait failed or the server stayed silent.
bool awaitData(int data, int timeout) {
    // The end of the stream also makes the socket readable, so a finished transfer passes this
    // wait and shows up as a count of 0 in readSome.
    const int ready = waitForSocket(data, POLLIN, timeout * 1000);
    if (ready < 0) vun_wrer("Error in socket (check read)\n");
    if (ready == 0) vun_wrer("Error while receiving data\n");
    return ready > 0;
}

// ---- instance state ----

// The receiving instance of a method that needs a connection; null after
// "Not connected to the server\n".
Value* connectedReceiver(Interpreter* I) {
    Value* self = methodReceiver(I);
    // The "socket" field is meaningful only while "connected" is true, so this test precedes each
    // use of it in the methods.
    if (self == nullptr || !logicalField(self, "connected")) {
        vun_wrer("Not connected to the server\n");
        return nullptr;
    }
    return self;
}

// The string argument at `index`; empty when it is missing or no string.
VunString stringArgument(int n, Value** arguments, int index, Interpreter* I) {
    VunString text;
    // The count passed is index + 1, which makes this argument the last one considered. A failed
    // conversion is not reported; the text just stays empty.
    if (index < n) gefuar(index, arguments, index + 1, I, "s", &text);
    return text.isNull() ? VunString("") : text;
}

Value* voidValue(Interpreter* I) {
    // Prefers the interpreter's shared no-value object and creates a new one only when there is no
    // interpreter or its context holds none.
    Value* shared = I != nullptr ? valueContext(I)->noValue : nullptr;
    return shared != nullptr ? shared : new Value(kOrdinaryFlags);
}

// Sends QUIT, waits for any answer and closes `socket`; false when the
// close failed.
bool quit(int socket) {
    static const char kQuit[] = "QUIT\r\n";
    // The size leaves out the terminating NUL, so exactly six bytes go out. The outcome of the
    // wait is ignored, because the socket is closed in any case.
    sendAndWait(socket, kQuit, int(sizeof kQuit - 1), "", kQuitWait);
    return close_socket(socket) == 0;
}

// A simple command with one argument (or none): its reply in `reply`, or
// null after a message.
bool simpleCommand(const char* verb, const VunString& argument, bool withArgument,
                   char (&reply)[kReplyChunk + 1], Value*& self, Interpreter* I) {
    self = connectedReceiver(I);
    if (self == nullptr) return false;
    // Checked before the socket is touched, so a refused argument leaves the session as it was.
    if (withArgument && refuseLineBreak(argument)) return false;
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    // A late reply to an earlier command would otherwise be read as the answer to this one, and
    // all later answers would be off by one.
    clear_socket(socket, timeout);
    VunString line(verb);
    if (withArgument) {
        line += " ";
        line += argument;
    }
    // "CWD" with the argument "pub" becomes "CWD pub" and CR LF; without an argument the line is
    // the verb and CR LF.
    line += "\r\n";
    if (commandReply(socket, line, reply, timeout) <= 0) {
        vun_wrer("Error communicating with server\n");
        return false;
    }
    return true;
}

// Runs a simple command whose success is the reply code `code`.
Value* codeCommand(const char* verb, const char* code, int n, Value** arguments, Interpreter* I) {
    char reply[kReplyChunk + 1];
    Value* self = nullptr;
    // Null means that no usable reply was obtained and a message was given; a reply with another
    // code, such as 550 to MKD, is an answer and gives logical false.
    if (!simpleCommand(verb, stringArgument(n, arguments, 0, I), true, reply, self, I))
        return nullptr;
    return sharedLogical(codeIs(reply, code));
}

// Connects and logs in; the control socket, or -1 after a message.
int logIn(const VunString& host, const VunString& user, const VunString& password, int timeout) {
    // Done before connecting, so there is no socket to close on this exit.
    if (refuseLineBreak(user) || refuseLineBreak(password)) return -1;
    VunString reason;
    const VunString ip = get_host_ip(host.cs());
    const int socket = connectWithTimeout(ip.cs(), FTP_DEFAULT_PORT(), timeout, reason);
    if (socket < 0) {
        vun_wrer("Cannot connect to the server\n");
        return -1;
    }
    char reply[kReplyChunk + 1];
    // The greeting: its content is not examined, but it must come in time.
    bool ok = commandReply(socket, VunString(""), reply, timeout) > 0;
    // Stands for a missing greeting, for silence and for socket errors at any later step; only an
    // unwelcome reply code replaces it with a more exact text.
    const char* failure = "Cannot connect to the server\n";
    if (ok) {
        ok = commandReply(socket, VunString("USER ") + user + "\r\n", reply, timeout) > 0;
        // 230 means logged in without a password, 331 that a password is wanted, 332 that an
        // account is wanted. PASS is sent after each of them.
        if (ok && !codeIs(reply, "230") && !codeIs(reply, "331") && !codeIs(reply, "332")) {
            ok = false;
            failure = "Invalid user name\n";
        }
    }
    if (ok) {
        ok = commandReply(socket, VunString("PASS ") + password + "\r\n", reply, timeout) > 0;
        // 202 is accepted because a server that had already logged the user in at USER may call
        // the PASS command superfluous.
        if (ok && !codeIs(reply, "202") && !codeIs(reply, "230") && !codeIs(reply, "332")) {
            ok = false;
            failure = "Invalid user name or password\n";
        }
    }
    // Image type makes the server pass file bytes unchanged, where the ASCII type may convert line
    // ends. The reply code is not examined, and only a negative result fails the login.
    if (ok) ok = commandReply(socket, VunString("TYPE I\r\n"), reply, timeout) >= 0;
    // All failures after the connection meet here, so the socket is closed once and the caller
    // gets either an open session or -1.
    if (!ok) {
        vun_wrer("%s", failure);
        close_socket(socket);
        return -1;
    }
    return socket;
}

}  // namespace

// ---- transfers -------------------------------------------------------------------

int close_socket(int fd) { return ::close(fd); }

// Polls with a zero wait, so a quiet connection costs no delay. When something is waiting, one
// chunk of at most 10048 bytes is read and thrown away.
void clear_socket(int socket, int timeout) {
    if (waitForSocket(socket, POLLIN, 0) <= 0) return;
    // Static to keep ten kilobytes off the stack. Its content is of no interest to anyone, so
    // nothing may be kept in it between calls.
    static char drained[kDrainChunk + 1];
    sendAndReceive(socket, "", 0, drained, kDrainChunk, timeout);
}

// Grows the buffer by `add` bytes and moves `size` along only on success; the existing bytes are
// kept. It also makes the first allocation, since realloc of a null pointer allocates.
bool increase_buffer(FtpBytes& buffer, size_t& size, size_t add) {
    // realloc moves large blocks by remapping pages, not by copying them.
    auto* grown = static_cast<char*>(std::realloc(buffer.get(), size + add));
    // A failed realloc leaves the old block valid, and `buffer` still owns it.
    if (grown == nullptr) return false;
    (void)buffer.release();
    // The old pointer had to be released first: realloc has already disposed of that block, and
    // reset would otherwise free it a second time.
    buffer.reset(grown);
    size += add;
    return true;
}

// Opens the data connection and starts the transfer, in the order passive mode needs: PASV,
// connect to the announced port, then the command. It returns the data socket, which the caller
// must close, or 0 after a message; callers therefore test for 0, not for a negative number as
// with logIn.
int prepare_ftp_server_for_data(int socket, const char* command, int timeout) {
    char reply[kReplyChunk + 1];
    if (commandReply(socket, VunString("PASV\r\n"), reply, timeout) <= 0) {
        vun_wrer("Error communicating with server\n");
        return 0;
    }
    const int port = ftpPassivePort(VunString(reply));
    VunString host;
    // Only the port is taken from the PASV reply. The host is the peer of the control connection,
    // so an address in the reply that cannot be reached from here does no harm.
    if (port < 0 || !peerAddress(socket, host)) {
        vun_wrer("Cannot connect to the data server\n");
        return 0;
    }
    VunString reason;
    const int data = connectWithTimeout(host.cs(), port, timeout, reason);
    if (data < 0) {
        vun_wrer("Cannot connect to the data server\n");
        return 0;
    }
    // From here on the data socket is open, so each failure below closes it before returning 0.
    const int got = commandReply(socket, VunString(command) + "\r\n", reply, timeout);
    if (got <= 0) {
        vun_wrer("Cannot send command\n");
        close_socket(data);
        return 0;
    }
    // Replies starting with 4 or 5 refuse the command, for example "550 No such file". The length
    // test keeps reply + 4 inside the text received.
    if (reply[0] != '1' && reply[0] != '2' && reply[0] != '3') {
        vun_wrer("%s", got > 4 ? reply + 4 : "");
        close_socket(data);
        return 0;
    }
    // A preliminary reply ("150") announces a closing one.
    completionPending = reply[0] == '1' && !hasSecondLine(reply);
    return data;
}

// Collects a whole transfer in memory. The caller owns the returned buffer, which holds `length`
// bytes and a closing NUL; null means failure, after a message. An empty transfer still gives a
// buffer, because room is made before the first read, so null and empty stay distinct.
FtpBytes send_command_and_get_ftp_result(int socket, const char* command, int& length,
                                         bool progress, int step, int timeout) {
    length = 0;
    const int data = prepare_ftp_server_for_data(socket, command, timeout);
    if (data == 0) return nullptr;
    FtpBytes buffer;
    // `size` is the capacity and `received` the part in use. The first pass needs 4099 bytes and
    // grows through 1024, 2048 and 4096 to 8192; the next doubling comes once `received` exceeds
    // 4093.
    size_t size = 0;
    size_t received = 0, shown = 0;
    for (;;) {
        if (!awaitData(data, timeout)) {
            close_socket(data);
            return nullptr;
        }
        // Room for a whole transfer chunk and the closing NUL, so each read
        // takes what arrived in one piece.
        while (size < received + 1 + size_t(kTransferChunk)) {
            // A string holds at most INT_MAX - 1 bytes.
            if (size >= size_t(INT_MAX) / 2 ||
                !increase_buffer(buffer, size, size > 0 ? size : kFirstBuffer)) {
                close_socket(data);
                vun_wrer("Error while receiving data\n");
                return nullptr;
            }
        }
        // One byte is held back for the closing NUL. The growth loop above guarantees that at
        // least 4098 bytes can be read here.
        const ssize_t got = readSome(data, buffer.get() + received, size - received - 1);
        if (got < 0) {
            close_socket(data);
            vun_wrer("Error while receiving data\n");
            return nullptr;
        }
        // The server marks the end of the data by closing its side of the connection.
        if (got == 0) break;
        received += size_t(got);
        // Reports only after more than `step` new bytes. With a step of 1024 and reads of 600
        // bytes, nothing is shown at 600 and a line appears at 1200.
        if (progress && received > shown + size_t(step)) {
            vun_wrou("%s %zu  received\n", command, received);
            shown = received;
        }
    }
    // finishTransfer closes the data socket itself, so it must not be closed again here. If it
    // fails, the bytes are freed with `buffer`.
    if (!finishTransfer(socket, data, timeout)) return nullptr;
    // Goes into the byte held back by the reads and is not counted in `length`; fFTP_List relies
    // on it to read the listing as a C string.
    buffer.get()[received] = '\0';
    length = int(received);
    return buffer;
}

bool send_command_and_save_ftp_result(int socket, const char* command, const char* path,
                                      int timeout) {
    // The download replaces an older local file only when it came whole.
    ReplacingFile file(path, 0644);
    // The local file is opened before any command is sent, so a bad local path does not start a
    // transfer.
    if (file.fd() < 0) {
        vun_wrer("Cannot create local file\n");
        return false;
    }
    const int data = prepare_ftp_server_for_data(socket, command, timeout);
    if (data == 0) return false;
    char chunk[kTransferChunk];
    for (;;) {
        // Each break leads to the close at the end of the function; awaitData has already given
        // the message.
        if (!awaitData(data, timeout)) break;
        const ssize_t got = readSome(data, chunk, sizeof chunk);
        if (got < 0) {
            vun_wrer("Error while receiving data\n");
            break;
        }
        if (got == 0) {
            // This branch must return rather than break, since finishTransfer has closed the data
            // socket. The commit waits until it succeeds, so a transfer the server reports as
            // failed does not replace the older file.
            if (!finishTransfer(socket, data, timeout)) return false;
            if (file.commit()) return true;
            vun_wrer("Error while writing local file\n");
            return false;
        }
        if (!file.write(chunk, static_cast<size_t>(got))) {
            vun_wrer("Error while writing local file\n");
            break;
        }
    }
    close_socket(data);
    return false;
}

bool send_command_and_buffer_then(int socket, const char* command, const char* data, int length,
                                  int timeout) {
    const int out = prepare_ftp_server_for_data(socket, command, timeout);
    if (out == 0) return false;
    // With a length of 0 nothing is sent, and closing the connection straight away tells the
    // server that the content is empty.
    if (length > 0 && !sendAllWithin(out, data, length, timeout)) {
        close_socket(out);
        vun_wrer("Error while sending data\n");
        return false;
    }
    return finishTransfer(socket, out, timeout);
}

bool send_command_and_file_then(int socket, const char* command, const char* path, int timeout) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        vun_wrer("Cannot read local file\n");
        return false;
    }
    // Closes the local file on every return below. The data socket has no such guard and is closed
    // by hand on the error paths.
    struct FileCloser {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{file};
    // The first chunk is read before the transfer starts, so that an empty
    // or unreadable file leaves nothing behind on the server.
    char chunk[kTransferChunk];
    ssize_t got = readSome(file, chunk, sizeof chunk);
    // Both an error (-1) and an empty file (0) stop here, before the server has seen the command.
    if (got <= 0) {
        vun_wrer("Cannot read local file\n");
        return false;
    }
    const int out = prepare_ftp_server_for_data(socket, command, timeout);
    if (out == 0) return false;
    while (got > 0) {
        // Sends the chunk already in hand and reads the next one afterwards, because the first was
        // read before the loop.
        if (!sendAllWithin(out, chunk, int(got), timeout)) {
            close_socket(out);
            vun_wrer("Error while sending data\n");
            return false;
        }
        got = readSome(file, chunk, sizeof chunk);
    }
    // The loop ends at 0 for the end of the file and at -1 for a read error; only the former may
    // go on to finishTransfer.
    if (got < 0) {
        close_socket(out);
        vun_wrer("Cannot read local file\n");
        return false;
    }
    return finishTransfer(socket, out, timeout);
}

// ---- the class handlers ------------------------------------------------------------

Value* fFTP(int n, Value** arguments, Interpreter* I) {
    // Only records the login data in the instance; no connection is made until fFTP_Connect reads
    // these fields. With three arguments the path is stored as empty, which later means no change
    // of directory.
    Value* self = methodReceiver(I);
    if (self == nullptr) return wrarer("");
    VunString host, user, password, path;
    if (n == 3)
        gefuar(0, arguments, n, I, "sss", &host, &user, &password);
    else
        gefuar(0, arguments, n, I, "ssss", &host, &user, &password, &path);
    setTextField(self, "host", host.isNull() ? VunString("") : host);
    setTextField(self, "user", user.isNull() ? VunString("") : user);
    setTextField(self, "password", password.isNull() ? VunString("") : password);
    setTextField(self, "path", path.isNull() ? VunString("") : path);
    return voidValue(I);
}

Value* f_FTP(int n, Value** arguments, Interpreter* I) {
    // The instance comes as the first argument here, not through methodReceiver. An open session
    // is ended with QUIT, and a failed close is not reported.
    Value* self = n > 0 && arguments[0] != nullptr ? arguments[0]->getValue(I) : nullptr;
    if (self != nullptr && logicalField(self, "connected")) quit(intField(self, "socket"));
    return voidValue(I);
}

Value* fFTP_Connect(int, Value**, Interpreter* I) {
    Value* self = methodReceiver(I);
    if (self == nullptr) return wrarer("");
    const VunString path = textField(self, "path");
    const int socket = logIn(textField(self, "host"), textField(self, "user"),
                             textField(self, "password"), methodTimeout(I));
    if (socket < 0) return nullptr;
    // Both fields must be set before the change of directory below, because fFTP_Cd finds the
    // receiver again and refuses one that is not connected.
    setIntField(self, "socket", socket);
    setLogicalField(self, "connected", true);
    if (path.isEmpty()) return sharedLogical(true);
    ValueRef directory(makeStringValue(path));
    Value* argument[] = {directory.get()};
    // With a start path the result is that of CWD: logical false means the session is open but the
    // directory was not entered.
    return fFTP_Cd(1, argument, I);
}

Value* fFTP_Cd(int n, Value** arguments, Interpreter* I) {
    char reply[kReplyChunk + 1];
    Value* self = nullptr;
    if (!simpleCommand("CWD", stringArgument(n, arguments, 0, I), true, reply, self, I))
        return nullptr;
    // Looks for 250 anywhere in the chunk, so a reply with other lines before the 250 line also
    // counts, unlike in codeCommand, which compares the first three characters.
    return sharedLogical(std::strstr(reply, "250") != nullptr);
}

Value* fFTP_CurrentDir(int, Value**, Interpreter* I) {
    char reply[kReplyChunk + 1];
    Value* self = nullptr;
    if (!simpleCommand("PWD", VunString(""), false, reply, self, I)) return nullptr;
    VunString text(reply);
    // The reply's CR LF goes.
    if (text.length() >= 2) text = text.mid(0, text.length() - 2);
    // Drops the code and the space after it: 257 "/pub" is current gives the text from the opening
    // quote on, with the quotes and the trailing words kept. Any other code gives an empty string.
    if (!codeIs(reply, "257") || text.length() <= 4) return makeStringValue(VunString(""));
    return makeStringValue(text.mid(4));
}

Value* fFTP_MakeDir(int n, Value** arguments, Interpreter* I) {
    return codeCommand("MKD", "257", n, arguments, I);
}

Value* fFTP_Remove(int n, Value** arguments, Interpreter* I) {
    return codeCommand("RMD", "250", n, arguments, I);
}

Value* fFTP_DeleteFile(int n, Value** arguments, Interpreter* I) {
    return codeCommand("DELE", "250", n, arguments, I);
}

Value* fFTP_List(int, Value**, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    clear_socket(socket, timeout);
    int length = 0;
    auto listing =
        send_command_and_get_ftp_result(socket, "LIST", length, false, kDefaultStep, timeout);
    // A failed listing gives a string value made from a default VunString, not null as in
    // fFTP_GetFile. The listing is taken up to its first NUL.
    return makeStringValue(listing ? VunString(listing.get()) : VunString());
}

Value* fFTP_GetFile(int n, Value** arguments, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    const VunString name = stringArgument(n, arguments, 0, I);
    if (refuseLineBreak(name)) return nullptr;
    const bool progress = logicalField(self, "showProgress");
    int step = kDefaultStep;
    // `step` keeps its default of 1024 if the field supplies no integer.
    geinar(self, "progressStep", I, "i", &step);
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    clear_socket(socket, timeout);
    int length = 0;
    // The temporary that holds the command lives until the end of this whole statement, so the
    // pointer from cs() is valid throughout the transfer; it must not be stored for later use.
    auto bytes = send_command_and_get_ftp_result(socket, (VunString("RETR ") + name).cs(), length,
                                                 progress, step, timeout);
    if (!bytes) return nullptr;
    // The explicit length keeps NUL bytes, so binary files arrive complete.
    return makeStringValue(VunString(bytes.get(), length));
}

Value* fFTP_GetFileAndSave(int n, Value** arguments, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    const VunString remote = stringArgument(n, arguments, 0, I);
    // Without a second argument the remote name also serves as the local path. Only the remote
    // name is tested for line breaks, as it alone goes into a command.
    const VunString local = n >= 2 ? stringArgument(n, arguments, 1, I) : remote;
    if (refuseLineBreak(remote)) return nullptr;
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    clear_socket(socket, timeout);
    // A failed transfer gives logical false after its message, while a missing connection or a
    // refused name gives null.
    return sharedLogical(send_command_and_save_ftp_result(
        socket, (VunString("RETR ") + remote).cs(), local.cs(), timeout));
}

Value* fFTP_PutFile(int n, Value** arguments, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    const VunString local = stringArgument(n, arguments, 0, I);
    // The arguments run the other way round from fFTP_GetFileAndSave: local path first, then the
    // remote name, which defaults to the local one.
    const VunString remote = n >= 2 ? stringArgument(n, arguments, 1, I) : local;
    if (refuseLineBreak(remote)) return nullptr;
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    clear_socket(socket, timeout);
    return sharedLogical(send_command_and_file_then(socket, (VunString("STOR ") + remote).cs(),
                                                    local.cs(), timeout));
}

Value* fFtpServer_Read(int n, Value** arguments, Interpreter* I) {
    if (n < 1) return wrarer("");
    // The reference holds the downloaded text while the filter runs. A null result has already
    // been reported by fFTP_GetFile.
    ValueRef contents(fFTP_GetFile(1, arguments, I));
    if (!contents) return nullptr;
    Value* self = methodReceiver(I);
    Value* filter = nullptr;
    // The filter is optional: if the field holds a function, its result replaces the contents;
    // otherwise the contents are handed over unchanged.
    if (self != nullptr && geinar(self, "readFilterFunction", I, "_", &filter) &&
        isFunctionValue(filter)) {
        Value* argument[] = {contents.get()};
        ValueRef filtered = ValueRef::adopt(callFunction(filter, 1, argument, I));
        return handOver(filtered);
    }
    return handOver(contents);
}

Value* fFtpServer_Write(int n, Value** arguments, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    if (n < 2) return wrarer("");
    Value* value = arguments[0] != nullptr ? arguments[0]->getValue(I) : nullptr;
    if (value == nullptr) return wrarer("");
    const VunString remote = stringArgument(n, arguments, 1, I);
    if (refuseLineBreak(remote)) return nullptr;
    Value* packetFlag = n >= 3 && arguments[2] != nullptr ? arguments[2]->getValue(I) : nullptr;
    // Goes by the type of the third argument, not its content: any value whose type() is not 0
    // selects the packet form.
    const bool packet = packetFlag != nullptr && packetFlag->type() != 0;
    const int timeout = methodTimeout(I);
    const int socket = intField(self, "socket");
    clear_socket(socket, timeout);
    const VunString command = VunString("STOR ") + remote;
    bool sent = false;
    if (packet) {
        const int size = value->get_packet_size();
        // Allocates at least one byte, so that the pointer is usable even for a size of 0, when
        // nothing is written or sent.
        auto bytes = std::make_unique<char[]>(size_t(size > 0 ? size : 1));
        if (size > 0) value->get_as_packet(bytes.get());
        sent = send_command_and_buffer_then(socket, command.cs(), bytes.get(), size, timeout);
    } else {
        ValueRef text(value->asStringValue(I));
        VunString bytes("");
        // A value that yields no string leaves `bytes` empty, and an empty file is then stored.
        if (text && text->type() == VTString) bytes = static_cast<StringValue*>(text.get())->text();
        sent =
            send_command_and_buffer_then(socket, command.cs(), bytes.cs(), bytes.length(), timeout);
    }
    if (!sent) {
        // Follows the more exact message that the transfer has already given.
        vun_wrer("can not upload file\n");
        return nullptr;
    }
    return voidValue(I);
}

Value* fFTP_PutBlob(int, Value**, Interpreter*) { return sharedLogical(false); }

Value* fFTP_Disconnect(int, Value**, Interpreter* I) {
    Value* self = connectedReceiver(I);
    if (self == nullptr) return nullptr;
    // The descriptor is copied out before the fields are cleared, and they are cleared before
    // QUIT. Even if the close fails, the instance then counts as disconnected, and f_FTP does not
    // close the same descriptor number again.
    const int socket = intField(self, "socket");
    setIntField(self, "socket", 0);
    setLogicalField(self, "connected", false);
    if (!quit(socket)) {
        vun_wrer("Error while closing socket\n");
        return nullptr;
    }
    return sharedLogical(true);
}
