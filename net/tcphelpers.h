// TCP helpers shared by every network client: resolving a host to a dotted
// IPv4 address, bounded non-blocking connects, sending a request and
// collecting the reply with time-outs, and the environment settings that
// name ports and time-outs.
//
// All sockets are IPv4 stream sockets opened by the callers; only
// `disconnect_socket` closes one. Time-outs are whole seconds. Every wait
// blocks in poll up to its deadline (no busy polling), and no helper keeps
// state between calls. Sends never raise SIGPIPE.
#pragma once

#include "base/misc.h"  // envIntSetting, the port and time-out settings
#include "base/vunstring.h"

class Value;
class Interpreter;

// ---- Host names and connecting ---------------------------------------------

// A dotted IPv4 address for `name`. Four runs of digits joined by exactly
// three dots come back unchanged (no range check, no resolver call); an
// empty or null name gives ""; any other name goes to the resolver, whose
// first IPv4 address is formatted "%d.%d.%d.%d". An unknown name gives "".
VunString get_host_ip(const char* name);

// A resolver: the dotted IPv4 address of `name`, or "" when it is unknown.
using HostResolver = VunString (*)(const char* name);
// Replaces the system resolver that `get_host_ip` calls, so tests make no
// DNS query; null restores the system resolver. Returns the one replaced
// (null for the system resolver).
HostResolver setHostResolverForTests(HostResolver resolver);

// Opens an IPv4 stream socket to `dottedIp`:`port` with a non-blocking
// connect that waits at most `timeoutSeconds` (a value below 1 counts as
// 1). Returns the connected descriptor (blocking mode, close-on-exec; the
// caller owns it) or -1 with the reason in `err` ("invalid address", the
// system's error text, or "connection timed out").
int connectWithTimeout(const char* dottedIp, int port, int timeoutSeconds, VunString& err);

// The dotted IPv4 address of the peer of the connected socket `fd` in
// `address`; false when it has none or is not IPv4. The FTP clients take
// their data host from it, never from an address the server names.
bool peerAddress(int fd, VunString& address);

// ---- Waiting ----------------------------------------------------------------

// Waits in poll up to `timeoutMs` milliseconds (retrying interrupted waits
// with the time left) until `fd` is ready for `events` (POLLIN, POLLOUT).
// Returns 1 when ready (hang-up and error count as ready, so the next
// read or write reports them), 0 when the time ran out, -1 on a poll error.
int waitForSocket(int fd, short events, int timeoutMs);

// Sends the `len` bytes at `data`, waiting for room as long as the socket
// makes progress: each wait for writability lasts at most `timeoutSeconds`.
// Returns true when all bytes went, false on a socket error or when the
// socket stayed full for the whole time-out.
bool sendAllWithin(int fd, const char* data, int len, int timeoutSeconds);

// ---- Transfer cores ----------------------------------------------------------
// The loops the helpers above and the socket classes share. `progress`
// (null for none) is a script function run with one integer after every
// send or receive: the bytes sent, or the length of `out`, so far.

enum class TransferEnd {
    Done,       // all sent; or, receiving, silence or the peer's close
    TimedOut,   // sending: no room in time; receiving: silence (same as Done)
    PollError,  // the readiness check failed
    IoError,    // send or receive failed (errno holds why)
    TooLarge,   // receiving: more than a reply may hold (misc.max_unpacked_mb)
};

// Sends every byte of `data`. Each wait for room lasts up to `waitMs`
// milliseconds; with `wholeTransfer` the time counts from the start of the
// call instead, so the whole send is bounded. `status` gets the result of
// the last readiness check (1, 0, -1).
TransferEnd sendWithin(int fd, const char* data, int len, int waitMs, bool wholeTransfer,
                       int& status, Value* progress, Interpreter* interpreter);

// Appends to `out` until `waitMs` milliseconds pass without data
// (TimedOut), the peer closes (Done) or an error. `out` grows
// geometrically and keeps NUL bytes. `status` as for `sendWithin`.
TransferEnd receiveUntilSilence(int fd, int waitMs, VunString& out, int& status, Value* progress,
                                Interpreter* interpreter);

// ---- Plain buffers ----------------------------------------------------------

// Sends `len` bytes of `data` (bounded by `timeout`), then waits up to
// `timeout` seconds for the first chunk of the reply: at most `replysize`
// bytes go into `reply` (which holds replysize + 1 bytes) and are
// terminated with a NUL. Returns the bytes received; 0 at once when
// `replysize` is 0, 0 with reply[0] NUL when nothing came in time or the
// peer closed; -1 on a socket error or a send that could not finish.
int sendAndReceive(int sock, const char* data, int len, char* reply, int replysize, int timeout);

// Sends like `sendAndReceive`, then collects the reply text (each chunk up
// to its first NUL byte) for `timeout` seconds after the send. Returns 1 as
// soon as the collected text contains `pattern` (case-sensitive, so a
// pattern split over chunks is found); -1 after the deadline, on a peer
// close without the pattern, or on a socket error. Reads go by chunks of
// 2048 bytes, so bytes that arrive after the pattern's chunk stay unread.
int sendAndWait(int sock, const char* data, int len, const char* pattern, int timeout);

// ---- VunString buffers -------------------------------------------------------
// `status` receives the result of the last readiness check (positive ready,
// 0 time-out, -1 error) and starts at 0. With `progress`, `func` is a script
// function run with one integer: the bytes sent (or received) so far in
// this call; its result is dropped.

// `Socket_Send`, `Socket_Wait`, then `Socket_Receive` into `reply`, all
// with `timeout`. Returns the length of `reply`, or -1 when a step fails.
int sendAndReceive(int sock, const VunString& request, VunString& reply, int timeout);

// Sends every byte of `data`; an empty or null string returns true at once.
// Each wait for room lasts at most `timeout` seconds: a socket that stays
// full (or a poll error) stores the wait's result in `status` and returns
// false quietly. A send error writes "Error while communicating\n" and
// returns false.
bool Socket_Send(int fd, int timeout, const VunString& data, int& status, bool progress,
                 Value* func, Interpreter* interpreter);

// Collects into `out` (emptied first) until `timeout` seconds pass without
// data (true) or the peer closes (true). The time-out measures silence
// between chunks, not the whole transfer. A poll error returns false; a
// read error writes "error reading from socket '%s'\n" and returns false.
// `out` grows geometrically; NUL bytes are kept.
bool Socket_Receive(int fd, int timeout, VunString& out, int& status, bool progress, Value* func,
                    Interpreter* interpreter);

// As `Socket_Receive`, except that a time-out of silence returns false.
bool Socket_Long_Receive(int fd, int timeout, VunString& out, int& status, bool progress,
                         Value* func, Interpreter* interpreter);

// True as soon as `fd` is writable; false on a poll error or when
// `timeout` seconds pass first.
bool Socket_Wait(int fd, int timeout, int& status);

// Closes `fd`; returns true.
bool disconnect_socket(int fd);
