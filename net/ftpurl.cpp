// The "ftp://" reader: log-in, passive retrieval of one file into a local
// file, the reply reader of the control connection and the password cache.
#include "net/ftpurl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/confine.h"
#include "base/replacingfile.h"
#include "base/secretmask.h"
#include "base/vunmessages.h"
#include "io/vununzip.h"
#include "net/tcphelpers.h"

namespace {

constexpr int kDefaultPort = 21;
constexpr int kDefaultTimeout = 60;
constexpr int kChunk = 4096;
// The longest reply the reader keeps; a server sending more (endless
// continuation lines, a line without end) gets kFtpBadResponse.
constexpr long kMaxReply = 64 * 1024;
constexpr char kScheme[] = "ftp://";
// sizeof counts the terminating NUL, so one is taken off: the length is 6.
constexpr int kSchemeLength = sizeof kScheme - 1;

// Text received on a control connection after the reply that was read:
// the start of the next reply, kept for the next read on that socket.
struct PendingReply {
    int socket = -1;
    VunString text{""};
};
// A single slot serves the whole process: the leftover belongs to one control socket at a time,
// and asking for another socket's text discards it.
PendingReply pendingReply;

// Returns a reference into the shared slot, so a later call for a different socket changes what an
// earlier reference shows.
PendingReply& pendingFor(int socket) {
    if (pendingReply.socket != socket) {
        pendingReply.socket = socket;
        pendingReply.text = "";
    }
    return pendingReply;
}

struct CachedPassword {
    std::string host, user, password;
};
// Holds at most one entry per host and user: getFtpPassword overwrites a match in place and
// appends when there is none.
std::vector<CachedPassword> passwordCache;

// A CR or LF inside an argument would end the command line early, and the server would read the
// rest as a further command. Null counts as having no break.
bool hasLineBreak(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        if (*text == '\r' || *text == '\n') return true;
    return false;
}

// The local login name followed by "@", the anonymous password.
VunString anonymousPassword() {
    // getpwuid gives null for an id without an account entry, so that test must come before
    // pw_name is read. Such an id and uid 0 both yield "root@".
    const passwd* entry = getpwuid(getuid());
    VunString password(getuid() == 0 || entry == nullptr ? "root" : entry->pw_name);
    password += "@";
    return password;
}

// The parts of an "ftp://" address: the host part runs to the first '/',
// the user information is what precedes its last '@', and within it the
// first ':' separates the password.
struct FtpUrl {
    VunString host, path, user, password;
    bool hasUser = false, hasPassword = false;
    // Where the password starts and ends in the address (for masking).
    int passwordFrom = -1, passwordTo = -1;
};

FtpUrl splitFtpUrl(const VunString& url) {
    FtpUrl parts;
    // Clamped so that the search below does not start past the end of an address shorter than the
    // scheme.
    const int start = url.length() < kSchemeLength ? url.length() : kSchemeLength;
    int slash = url.index('/', start);
    if (slash < 0) slash = url.length();
    VunString hostPart = url.mid(start, slash - start);
    if (hostPart.isNull()) hostPart = "";
    parts.path = slash < url.length() ? url.mid(slash) : VunString("/");
    const int at = hostPart.rfind('@');
    if (at >= 0) {
        const VunString info = hostPart.mid(0, at);
        const int colon = info.index(':');
        // The flags record that a separator was there, not that text followed it: "joe:@host" has
        // an empty password, which keeps urlFtpLogin from prompting, while "joe@host" has none.
        parts.hasUser = true;
        parts.user = colon < 0 ? info : info.mid(0, colon);
        if (colon >= 0) {
            parts.hasPassword = true;
            parts.password = info.mid(colon + 1);
            parts.passwordFrom = start + colon + 1;
            parts.passwordTo = start + at;
        }
        parts.host = hostPart.mid(at + 1);
    } else {
        parts.host = hostPart;
    }
    for (VunString* s : {&parts.host, &parts.user, &parts.password})
        if (s->isNull()) *s = "";
    return parts;
}

// Waits for `fd` to become readable within the reader's time-out: 1 ready,
// 0 time-out, -1 a failed wait.
int waitReadable(int fd) { return waitForSocket(fd, POLLIN, ftpUrlTimeout() * 1000); }

// Sends the whole `line`; false when it could not go out in time.
bool sendLine(int socket, const VunString& line) {
    return sendAllWithin(socket, line.cs(), line.length(), ftpUrlTimeout());
}

}  // namespace

int FTP_DEFAULT_PORT() { return envIntSetting("VUN_FTP_PORT", kDefaultPort); }

int ftpUrlTimeout() { return envIntSetting("VUN_FTP_TIMEOUT", kDefaultTimeout); }

const char* ftpStrerror(int code) {
    switch (code) {
    case kFtpBadResponse: return "bad FTP server response";
    case kFtpIoError: return "FTP IO error";
    case kFtpTimeout: return "FTP server timeout";
    case kFtpNoHostAddress: return "unable to lookup FTP server host address";
    case kFtpNoHostName: return "unable to lookup FTP server host name";
    case kFtpConnectFailed: return "failed to connect to FTP server";
    case kFtpLocalIoError: return "IO error to local file";
    case kFtpPassiveFailed: return "setting remote server to passive mode";
    case kFtpDataConnectFailed: return "failed to establish data connection to FTP server";
    case kFtpFileNotFound: return "file not found on server";
    case kFtpTooLarge: return "file larger than misc.max_unpacked_mb allows";
    case kFtpInterrupted: return "interrupted by user";
    // The literal cases are server reply codes negated by ftpReplyResult, so a reply of 530
    // arrives here as -530.
    case -501: return "FTP: Syntax error in parameters or arguments";
    case -503: return "FTP: Bad sequence of commands";
    case -530: return "FTP: Couldn't log in";
    case -532: return "FTP: Need account for storing files";
    case -550: return "FTP: File not found or not accessible";
    default: return "FTP unknown or unexpected error";
    }
}

bool urlIsURL(const char* text) {
    return text != nullptr && VunString(text).startsWith(kSchemeLength, kScheme);
}

VunString urlWithoutPassword(const VunString& url) {
    // One address holds one password: the first secret the mask finds.
    size_t start = 0;
    size_t end = 0;
    if (!nextSecret(url.cs(), static_cast<size_t>(url.length()), 0, start, end)) return url;
    VunString masked = url.mid(0, static_cast<int>(start));
    masked += kSecretMask;
    masked += url.mid(static_cast<int>(end));
    return masked;
}

// ---- reply parsing ----------------------------------------------------------

bool takeFtpReplyLines(VunString& pending, FtpReplyState& state, long& replyBytes) {
    int from = 0;
    while (!state.complete) {
        const int lf = pending.index('\n', from);
        if (lf < 0) break;
        int end = lf;
        // The test against `from` keeps an empty line from looking at the byte before its own
        // start.
        if (end > from && pending[end - 1] == '\r') --end;
        VunString line = pending.mid(from, end - from);
        if (line.isNull()) line = "";
        replyBytes += lf + 1 - from;
        from = lf + 1;
        state.lastLine = line;
        if (!state.started) {
            state.started = true;
            state.code = line.mid(0, 3);
            if (state.code.isNull()) state.code = "";
            // "220-Hello" opens a reply of several lines, whereas "220 Hello" or a bare "220" is
            // complete at once.
            state.multiLine = line.length() > 3 && line[3] == '-';
            state.complete = !state.multiLine;
        } else if (line.length() > 3 && line.startsWith(3, state.code.cs()) && line[3] == ' ') {
            // The end needs the opening code followed by a space: after "230-Hi", the line
            // "230-more" continues the reply and "230 done" finishes it.
            state.complete = true;
        }
        // Leaves before `pending` is trimmed, so the caller has to drop the text itself, as
        // ftpCheckResponse does.
        if (replyBytes > kMaxReply) return false;
    }
    VunString rest = pending.mid(from);
    pending = rest.isNull() ? VunString("") : rest;
    // An unfinished line counts against the limit as well.
    return replyBytes + pending.length() <= kMaxReply;
}

int ftpReplyResult(const VunString& code) {
    // Codes starting with 1, 2 or 3 count as success, so an intermediate 331 after USER lets the
    // log-in go on to PASS.
    if (code.isEmpty() || (code[0] != '4' && code[0] != '5')) return 0;
    // 550 has to be picked out before the general rule, which would turn it into -550.
    if (code == "550") return kFtpFileNotFound;
    const int number = code.toInt();
    return number >= 400 ? -number : kFtpBadResponse;
}

// For "227 Entering Passive Mode (10,0,0,5,4,1)" the last two commas isolate "4,1", and the port
// is 4 * 256 + 1 = 1025. Anything malformed, and port 0, gives -1.
int ftpPassivePort(const VunString& line) {
    const int open = line.index('(');
    if (open < 0) return -1;
    const int close = line.index(')', open + 1);
    if (close < 0) return -1;
    const VunString inside = line.mid(open + 1, close - open - 1);
    const int second = inside.rfind(',');
    // A comma at index 0 is refused as well, because the next search would otherwise start at -1.
    if (second <= 0) return -1;
    const int first = inside.rfind(',', second - 1);
    if (first < 0) return -1;
    // The four numbers of the address must be there, though only the
    // port is used.
    if (inside.mid(0, first).count(',') != 3) return -1;
    int high = -1, low = -1;
    const VunString tail = inside.mid(first + 1);
    if (std::sscanf(tail.cs(), "%d,%d", &high, &low) != 2) return -1;
    if (high < 0 || high > 255 || low < 0 || low > 255) return -1;
    const int port = high * 256 + low;
    return port > 0 ? port : -1;
}

// Parses what is already pending before it waits, since the previous read may have brought this
// whole reply along; waiting first could then time out. `lastLine`, when given, receives the
// latest finished line, even if the reply later fails.
int ftpCheckResponse(int socket, VunString* lastLine) {
    PendingReply& pending = pendingFor(socket);
    FtpReplyState state;
    long replyBytes = 0;
    int remembered = 0;
    char chunk[kChunk];
    for (;;) {
        if (!takeFtpReplyLines(pending.text, state, replyBytes)) {
            pending.text = "";
            return kFtpBadResponse;
        }
        if (state.started && lastLine != nullptr) *lastLine = state.lastLine;
        if (state.complete) break;
        // After a failed wait one more receive is tried. If the reply is still unfinished, the
        // wait's error is returned here; if it completes, an error code in the reply takes
        // precedence over it.
        if (remembered != 0) return remembered;
        const int ready = waitReadable(socket);
        if (ready == 0) return kFtpBadResponse;
        if (ready < 0) remembered = kFtpWaitFailed;
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection before the reply was complete, which is as
        // much a failure as a receive error.
        if (got <= 0) return kFtpBadResponse;
        pending.text.qAdd(int(got), chunk);
    }
    const int result = ftpReplyResult(state.code);
    return result != 0 ? result : remembered;
}

// ---- commands and log-in ---------------------------------------------------------

int ftpCommand(int socket, const char* command, std::initializer_list<const char*> arguments) {
    VunString line(command);
    for (const char* argument : arguments) {
        if (hasLineBreak(argument)) {
            vun_wrer("CR or LF in a protocol argument\n");
            return kFtpIoError;
        }
        line += " ";
        line += argument != nullptr ? argument : "";
    }
    line += "\r\n";
    if (!sendLine(socket, line)) return kFtpIoError;
    return ftpCheckResponse(socket, nullptr);
}

int getHostAddress(const char* name, VunString& address) {
    if (name != nullptr && name[0] >= '0' && name[0] <= '9') {
        in_addr parsed{};
        if (inet_aton(name, &parsed) == 0) return kFtpNoHostAddress;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &parsed, text, sizeof text);
        address = text;
        return 0;
    }
    address = get_host_ip(name);
    return address.isEmpty() ? kFtpNoHostName : 0;
}

int ftpClose(int socket) {
    // The system reuses descriptor numbers, so the slot must forget this one; otherwise a new
    // connection could start with the old one's leftover text. Control sockets should therefore be
    // closed through this function.
    if (pendingReply.socket == socket) pendingReply.socket = -1;
    return ::close(socket);
}

// Returns a logged-in control socket that the caller must close with ftpClose, or an error code
// with the socket already closed. With a proxy the connection goes to the proxy, and the real host
// travels in the login as "user@host".
int ftpOpen(const char* host, const char* user, const char* password, const char* proxy, int port) {
    VunString login(user != nullptr ? user : "anonymous");
    if (proxy != nullptr) {
        login += "@";
        login += host;
        host = proxy;
    }
    const VunString pass = password != nullptr ? VunString(password) : anonymousPassword();
    VunString address;
    if (const int found = getHostAddress(host, address); found != 0) return found;
    VunString reason;
    const int socket =
        connectWithTimeout(address.cs(), port < 0 ? kDefaultPort : port, ftpUrlTimeout(), reason);
    if (socket < 0) return kFtpConnectFailed;
    pendingFor(socket).text = "";
    // The greeting has to be read first, or it would be taken for the reply to USER. Each later
    // command is sent only if everything before it succeeded.
    int result = ftpCheckResponse(socket, nullptr);
    if (result == 0) result = ftpCommand(socket, "USER", {login.cs()});
    if (result == 0) result = ftpCommand(socket, "PASS", {pass.cs()});
    // Binary type, so that the server does not convert line ends in the files it sends.
    if (result == 0) result = ftpCommand(socket, "TYPE", {"I"});
    if (result != 0) {
        ftpClose(socket);
        return result;
    }
    return socket;
}

VunString getFtpPassword(const char* host, const char* user, bool refresh) {
    for (CachedPassword& entry : passwordCache) {
        if (entry.host != host || entry.user != user) continue;
        // With `refresh` a cached match is passed over, so the user is asked again and the new
        // answer replaces the old one below.
        if (!refresh) return VunString(entry.password.c_str());
    }
    char prompt[512];
    std::snprintf(prompt, sizeof prompt, " Password for %s@%s: ", user, host);
    const char* typed = getpass(prompt);
    // Copied at once, because getpass returns a static buffer that its next call overwrites.
    const std::string password = typed != nullptr ? typed : "";
    bool stored = false;
    for (CachedPassword& entry : passwordCache) {
        if (entry.host == host && entry.user == user) {
            entry.password = password;
            stored = true;
        }
    }
    if (!stored) passwordCache.push_back({host, user, password});
    markHoldingSecrets();
    return VunString(password.c_str());
}

int urlFtpLogin(const char* url, VunString& pathOut) {
    const FtpUrl parts = splitFtpUrl(VunString(url));
    // Set before the log-in, so the path is filled in even when the connection fails.
    pathOut = parts.path;
    VunString password = parts.password;
    if (parts.hasUser && !parts.hasPassword)
        password = getFtpPassword(parts.host.cs(), parts.user.cs(), false);
    // Without user information both pointers are null, which makes ftpOpen log in as "anonymous"
    // with the local name as password.
    return ftpOpen(parts.host.cs(), parts.hasUser ? parts.user.cs() : nullptr,
                   parts.hasUser ? password.cs() : nullptr, nullptr, FTP_DEFAULT_PORT());
}

// ---- retrieval ------------------------------------------------------------------

int ftpGetFileDesc(int control, const char* path) {
    if (hasLineBreak(path)) {
        vun_wrer("CR or LF in a protocol argument\n");
        return kFtpIoError;
    }
    if (!sendLine(control, "PASV\r\n")) return kFtpIoError;
    VunString answer;
    if (ftpCheckResponse(control, &answer) != 0) return kFtpPassiveFailed;
    const int port = ftpPassivePort(answer);
    VunString address;
    // The data connection goes to the host at the other end of the control connection; the address
    // in the PASV answer is ignored.
    if (port < 0 || !peerAddress(control, address)) return kFtpPassiveFailed;

    VunString size("SIZE ");
    size += path;
    size += "\r\n";
    if (!sendLine(control, size)) return kFtpIoError;
    // The reply must still be read, or it would be mistaken for the answer to RETR. An error, as
    // from a server without SIZE, does no harm.
    ftpCheckResponse(control, nullptr);  // the size is not used
    VunString retrieve("RETR ");
    retrieve += path;
    retrieve += "\r\n";
    if (!sendLine(control, retrieve)) return kFtpIoError;

    VunString reason;
    // Connects before reading the reply to RETR, since a server may hold that reply back until the
    // data connection exists.
    const int data = connectWithTimeout(address.cs(), port, ftpUrlTimeout(), reason);
    if (data < 0) return kFtpDataConnectFailed;
    const int result = ftpCheckResponse(control, nullptr);
    if (result != 0) {
        ::close(data);
        return result;
    }
    return data;
}

// Any failure in the closing reply is reported as kFtpBadResponse, whatever code the server gave.
int ftpGetFileDone(int control) {
    return ftpCheckResponse(control, nullptr) == 0 ? 0 : kFtpBadResponse;
}

// Closes the data socket on every path, while `control` and `localFd` stay open for the caller. On
// an error `localFd` may already hold part of the file.
int ftpGetFile(int control, const char* path, int localFd) {
    const int data = ftpGetFileDesc(control, path);
    if (data < 0) return data;
    char chunk[kChunk];
    // A server may send without end: the copy stops at the cap before the
    // disk is full.
    const long cap = maxUnpackedBytes();
    long total = 0;
    for (;;) {
        const int ready = waitReadable(data);
        if (ready <= 0) {
            ::close(data);
            return ready == 0 ? kFtpTimeout : kFtpWaitFailed;
        }
        const ssize_t got = ::read(data, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(data);
            return kFtpBadResponse;
        }
        if (got == 0) {
            ::close(data);
            // The end of the data alone does not prove a full transfer, as a broken-off one can
            // look the same; the server's closing reply decides.
            return ftpGetFileDone(control);
        }
        total += got;
        // Tested before writing, so the chunk that crosses the cap never reaches the disk; a file
        // of exactly `cap` bytes passes.
        if (total > cap) {
            ::close(data);
            return kFtpTooLarge;
        }
        if (!writeFully(localFd, chunk, static_cast<size_t>(got))) {
            ::close(data);
            return kFtpLocalIoError;
        }
    }
}

bool urlGetFile(const char* url, const char* localPath) {
    if (!urlIsURL(url)) {
        vun_wrer("only FTP URL's are supported, e.g. \"ftp://...\"\n");
        return false;
    }
    VunString path;
    // The log-in comes before the local file is opened, so a refused connection does not touch
    // `localPath`.
    const int control = urlFtpLogin(url, path);
    if (control < 0) {
        vun_wrer("%s\n", ftpStrerror(control));
        return false;
    }
    const int local =
        openToWrite(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (local < 0) {
        ftpClose(control);
        vun_wrer("failed to create %s\n", localPath);
        return false;
    }
    int result = ftpGetFile(control, path.cs(), local);
    // close can report a write error that was delayed until then, so it counts as a failure, but
    // it does not hide an earlier error.
    if (::close(local) != 0 && result == 0) result = kFtpLocalIoError;
    ftpClose(control);
    if (result != 0) {
        ::unlink(localPath);
        vun_wrer("%s [%s]\n", ftpStrerror(result), urlWithoutPassword(VunString(url)).cs());
        return false;
    }
    return true;
}

// `context` is filled in on success only; on failure the sockets are already closed. After success
// the caller reads `fd` and then hands the context to urlFinishedFd.
int urlGetFd(const char* url, FtpUrlContext& context) {
    VunString path;
    const int control = urlFtpLogin(url, path);
    if (control < 0) return control;
    const int data = ftpGetFileDesc(control, path.cs());
    if (data < 0) {
        ftpClose(control);
        return data;
    }
    context.control = control;
    context.fd = data;
    return 0;
}

void urlFinishedFd(FtpUrlContext& context) {
    if (context.fd >= 0) ::close(context.fd);
    if (context.control >= 0) ftpClose(context.control);
    // Resetting both to -1 makes a second call harmless; it would otherwise close descriptors that
    // may have been reused.
    context.fd = context.control = -1;
}
