// The "ftp://" reader of the read command: a small FTP client that logs in
// on a server's control connection, switches to binary and passive mode,
// retrieves one file over a data connection and writes it to a local file.
// It keeps no connection after the download; only the password cache and
// the unfinished reply text of the last control connection outlive it.
//
// Operations answer 0 (or a descriptor) on success and a negative error
// code otherwise; FTP reply codes from 400 up come back negated. The
// control port is the environment setting VUN_FTP_PORT (21) and every wait
// lasts at most VUN_FTP_TIMEOUT seconds (60), both read at each call.
#pragma once

#include <initializer_list>

#include "base/vunstring.h"

// Error codes shared by the operations below.
enum FtpError {
    kFtpBadResponse = -1,
    kFtpIoError = -2,
    kFtpTimeout = -3,
    kFtpNoHostAddress = -4,
    kFtpNoHostName = -5,
    kFtpConnectFailed = -6,
    kFtpLocalIoError = -7,
    kFtpPassiveFailed = -8,
    kFtpDataConnectFailed = -9,
    kFtpFileNotFound = -10,
    // The file is larger than misc.max_unpacked_mb allows.
    kFtpTooLarge = -11,
    kFtpInterrupted = -99,
    // A wait on the control connection failed although the reply was read.
    kFtpWaitFailed = -100,
};

// The control port: VUN_FTP_PORT, 21 when unset or invalid.
int FTP_DEFAULT_PORT();
// The seconds every wait of this reader lasts: VUN_FTP_TIMEOUT, 60 when
// unset or invalid.
int ftpUrlTimeout();

// The text of an error code ("FTP unknown or unexpected error" for codes
// without one of their own).
const char* ftpStrerror(int code);

// True when `text` begins with "ftp://".
bool urlIsURL(const char* text);

// `url` with the password of its user information replaced by "***"
// ("ftp://u:***@host/x", as base/secretmask.h finds it); any other address
// unchanged. Messages show addresses only in this form.
VunString urlWithoutPassword(const VunString& url);

// Downloads the file `url` names into `localPath`, created or emptied with
// mode 0600 and never through a symbolic link. True on success; false after
// a message (the local file removed when the transfer failed).
bool urlGetFile(const char* url, const char* localPath);

// Splits `url`, asks for a missing password, and logs in. The logged-in
// control socket with the path in `pathOut` ("/" when the URL has none), or
// an error code.
int urlFtpLogin(const char* url, VunString& pathOut);

// Opens a control connection to `host` at `port` (21 when negative) and
// logs in: `user` null means "anonymous", `password` null the local login
// name followed by "@". With a `proxy` the connection goes there and the
// user becomes user@host. The control socket or an error code.
int ftpOpen(const char* host, const char* user, const char* password, const char* proxy, int port);

// Sends `command` and each of `arguments` after one blank, ended by CR LF,
// then reads the reply. 0 or an error code (kFtpIoError when the line could
// not be sent whole or an argument holds a CR or LF byte).
int ftpCommand(int socket, const char* command, std::initializer_list<const char*> arguments);

// Reads one complete reply from the control connection; 0 or an error
// code. `lastLine`, when given, receives the reply's last line.
int ftpCheckResponse(int socket, VunString* lastLine);

// Passive mode and the retrieval of `path`: the connected data socket or
// an error code. The data connection goes to the control connection's peer;
// only the port is taken from the server's answer.
int ftpGetFileDesc(int control, const char* path);

// Copies the remote `path` to the descriptor `localFd`; 0 or an error code.
int ftpGetFile(int control, const char* path, int localFd);

// Reads the reply that closes a transfer; 0, or kFtpBadResponse.
int ftpGetFileDone(int control);

// The cached password of `user` at `host`; when none is cached (or with
// `refresh`) asks " Password for user@host: " at the terminal without echo
// and caches the answer for the rest of the run.
VunString getFtpPassword(const char* host, const char* user, bool refresh);

// The dotted IPv4 address of `name` into `address`: a name beginning with
// a digit must be a dotted address (kFtpNoHostAddress otherwise), any other
// goes to the resolver (kFtpNoHostName when it fails). 0 on success.
int getHostAddress(const char* name, VunString& address);

// Closes a socket; the result of close.
int ftpClose(int socket);

// What a direct read of a remote file keeps: the data socket (-1 when none)
// and the control socket of its login.
struct FtpUrlContext {
    int fd = -1;
    int control = -1;
};

// Logs in and starts the passive retrieval of `url`; the data socket goes to
// `context.fd`. 0 or an error code.
int urlGetFd(const char* url, FtpUrlContext& context);
// Closes the sockets of `context`.
void urlFinishedFd(FtpUrlContext& context);

// ---- reply parsing ----------------------------------------------------------

// The state of one reply being read: complete lines are taken from the
// front of the received text, an unfinished line stays there.
struct FtpReplyState {
    VunString code;      // the first line's first three characters
    VunString lastLine;  // the last complete line, without CR LF
    bool started = false;
    bool multiLine = false;
    bool complete = false;
};

// Takes the complete lines of `pending` (split at LF, a CR before the LF
// removed) into `state` until the reply is complete; what follows stays in
// `pending`. Returns false when the text is no FTP reply a client could
// keep: more than 64 KiB in one reply.
bool takeFtpReplyLines(VunString& pending, FtpReplyState& state, long& replyBytes);

// The result code of a complete reply with `code`: 0, kFtpFileNotFound for
// "550", the negated number of another 4xx or 5xx code, or kFtpBadResponse.
int ftpReplyResult(const VunString& code);

// The port of a passive-mode answer: the last two numbers between the
// first '(' and the following ')'; -1 when they are missing or out of range.
int ftpPassivePort(const VunString& line);
