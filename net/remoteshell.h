// The remote-shell wire format and its transfers: the hello that opens or
// resumes a session, the 8-byte message header, data payloads padded to
// whole 8-byte blocks and optionally enciphered with GOST in gamma mode,
// and reading or sending one message on a socket with time-outs. The
// script class "vunsocket" and the test peer both speak through it.
//
// The protocol has a fixed synchro and no integrity check, and peers speak
// it so: every payload is enciphered with the same key stream, and altered
// bytes are not detected; they decipher into other bytes, which the value
// reader either rejects or reads as another value.
#pragma once

#include "base/vunstring.h"

#include <cstdint>

// ---- Wire constants --------------------------------------------------------------

// The synchro (initialisation vector) of the payload cipher; both sides of
// a session use this pair for every message in either direction.
inline constexpr unsigned kRemoteShellSynchro[2] = {0x2C6B1F93u, 0x7E04A5D8u};

// Message kinds (header byte 0); any other kind is read as data.
inline constexpr unsigned char kRemoteShellData = 0;
inline constexpr unsigned char kRemoteShellLogout = 3;
inline constexpr unsigned char kRemoteShellGoodbye = 4;

// Hello requests (hello byte 0).
inline constexpr unsigned char kRemoteShellOpen = 1;
inline constexpr unsigned char kRemoteShellResume = 2;

inline constexpr int kRemoteShellHeaderSize = 8;
inline constexpr int kRemoteShellHelloSize = 51;
// The longest session id a hello carries (before its NUL).
inline constexpr int kRemoteShellMaxIdLength = 49;
// The most bytes of a hello reply that are read.
inline constexpr int kRemoteShellReplySize = 1024;
// The largest data payload accepted (1 GiB).
inline constexpr long long kRemoteShellMaxPayload = 1LL << 30;

// ---- Building and parsing ------------------------------------------------------------

// The 51-byte hello: `request`, then for a resume the session id cut to 49
// bytes and NUL-terminated; all other bytes 0.
VunString remoteShellHello(unsigned char request, const VunString& sessionId);

// Reads the reply to a hello (`n` bytes at `reply`): true when the session
// was accepted (at least one byte, byte 0 not 0); `sessionId` then holds
// bytes 1 up to the first NUL or the end of the reply.
bool parseRemoteShellReply(const char* reply, int n, VunString& sessionId);

// Writes the header of a message of `kind` with `length` payload bytes
// (little-endian in bytes 1-4, bytes 5-7 zero) at `out`.
void putRemoteShellHeader(unsigned char kind, uint32_t length, char* out);

// A parsed header.
struct RemoteShellHeader {
    unsigned char kind = 0;
    uint32_t length = 0;
};
// Reads 8 header bytes at `in`.
RemoteShellHeader readRemoteShellHeader(const char* in);

// True when a data payload of `length` bytes can hold a value: not 0, a
// multiple of 8, at most 1 GiB.
bool isValidRemoteShellLength(long long length);

// The cipher key from its text form: the first 64 characters of `hex` as
// 32 bytes (missing bytes 0, non-hex digits counting as 0), read as eight
// little-endian words.
void remoteShellKey(const VunString& hex, unsigned key[8]);

// Enciphers or deciphers (the same operation) `n` bytes at `bytes` in
// place; `n` is a multiple of 8.
void cipherRemoteShellPayload(char* bytes, int n, const unsigned key[8]);

// A whole data message: header, the `n` packet bytes at `packet`, zero
// padding to a multiple of 8, the payload enciphered when `key` is not
// null. `n` is above 0.
VunString remoteShellDataMessage(const char* packet, int n, const unsigned* key);

// ---- Socket transfers -----------------------------------------------------------------

// How reading from the peer ended.
enum class RemoteShellRead {
    Done,      // every byte asked for is in
    Closed,    // the peer closed the connection first
    TimedOut,  // the time-out passed without data
    Failed,    // a socket error
};

// Reads exactly `n` bytes from `fd` and appends them to `out` (which grows
// with the bytes received, not ahead of them). The time-out counts
// `timeoutSeconds` of silence since the start or the last bytes received;
// a negative `firstWaitMs` lets the wait for the first byte last without
// limit, otherwise that wait lasts `firstWaitMs` milliseconds.
RemoteShellRead readRemoteShellBytes(int fd, long long n, VunString& out, int timeoutSeconds,
                                     int firstWaitMs);

// How sending a message ended.
enum class RemoteShellSend {
    Done,       // every byte went
    Refused,    // a send failed or sent nothing
    Stalled,    // the socket stayed full for the whole time-out
    PollError,  // the readiness check failed
};

// Sends `message` on `fd`; each wait for room lasts at most
// `timeoutSeconds` after the last progress.
RemoteShellSend sendRemoteShellBytes(int fd, const VunString& message, int timeoutSeconds);

// How reading one whole message ended.
enum class RemoteShellStatus {
    Ok,           // a message: its kind and (for data) its payload
    NoMessage,    // nothing arrived within the first wait
    HeaderLost,   // the peer closed, failed or fell silent inside the header
    BadLength,    // a data length of 0, not a multiple of 8, or over 1 GiB
    PayloadLost,  // the payload stopped: silence for the time-out, or a close
};

struct RemoteShellMessage {
    RemoteShellStatus status = RemoteShellStatus::HeaderLost;
    unsigned char kind = 0;
    VunString payload;  // data only, deciphered when a key was given
};

// Reads the next message from `fd`. The wait for its first byte lasts
// `firstWaitMs` milliseconds (below 0: without limit); after that, each
// silence may last `timeoutSeconds`. A data payload is deciphered with
// `key` when it is not null.
RemoteShellMessage readRemoteShellMessage(int fd, int firstWaitMs, int timeoutSeconds,
                                          const unsigned* key);
