// The decompressor state shared by the decoders of compressed input (private
// to io/): fixed buffers and tables, the input and output ends, and the
// byte and window helpers every decoder reads and writes through.
#pragma once

#include <cstdint>

#include "base/vunstring.h"

namespace unzip {

inline constexpr unsigned kInBufSize = 32768;
inline constexpr unsigned kInSlack = 64;
inline constexpr unsigned kOutBufSize = 16384;
inline constexpr unsigned kOutSlack = 2048;
inline constexpr unsigned kWindowSize = 65536;
// The part of the window that deflate, stored and pack collect their output
// in before it is written out.
inline constexpr unsigned kWindowFlush = 32768;
// The widest LZW code read.
inline constexpr int kLzwBits = 16;

// Thrown after a decoding failure has been reported; caught where a decoder
// is started, so no decoder goes on after a failure.
struct Failure {};

struct State {
    unsigned char inbuf[kInBufSize + kInSlack];
    unsigned insize = 0;  // bytes present in inbuf
    unsigned inptr = 0;   // next byte to take
    unsigned char outbuf[kOutBufSize + kOutSlack];
    unsigned char window[kWindowSize];
    uint16_t prefix[1 << kLzwBits];         // LZW: the prefix code of each code
    unsigned char lzwStack[1 << kLzwBits];  // LZW: a string unwound backwards
    uint32_t crc = 0;                       // of the bytes written
    long bytesIn = 0;                       // read from the input
    long bytesOut = 0;                      // written to the output
    long maxOut = 0;                        // the most that may be written
    long headerBytes = 0;
    const char* name = "";
    int inFd = -1;
    int outFd = -1;
    // Input from memory instead of a descriptor (`unzipBytes`).
    const char* memIn = nullptr;
    long memLength = 0;
    long memPos = 0;
    // Output into a string instead of a descriptor.
    VunString* memOut = nullptr;
    int method = -1;
    int maxBits = kLzwBits;
    bool verbose = false;
    bool ratio = false;
    // The first entry of a PKZIP archive: its flags and the sizes and CRC
    // of its local header.
    bool pkzip = false;
    bool extHeader = false;
    uint32_t zipCrc = 0;
    uint32_t zipSize = 0;
    uint32_t zipLength = 0;
};

// The one decompressor of the process.
extern State gz;

// Refills the input buffer and answers its first byte (taken); -1 at end of
// input when `eofOk`, else "unexpected end of file" and a failure.
int fillInbuf(bool eofOk);
inline int getByte() { return gz.inptr < gz.insize ? gz.inbuf[gz.inptr++] : fillInbuf(false); }
inline int tryByte() { return gz.inptr < gz.insize ? gz.inbuf[gz.inptr++] : fillInbuf(true); }
// One read of at most `n` bytes into `dst`: the count, 0 at end of input.
// Reports a read error and fails.
unsigned readInput(unsigned char* dst, unsigned n);
// Writes `n` bytes to the output; reports a write error and fails.
void writeOut(const unsigned char* bytes, unsigned n);
// Writes the first `n` bytes of the window, adding them to the CRC.
void flushWindow(unsigned n);
// Reports "<name>: `message`" and fails.
[[noreturn]] void fail(const char* message);
// Reports "<name>: unexpected end of file" and fails.
[[noreturn]] void unexpectedEnd();

// The decoders of the formats zlib and libbz2 do not read.
void unpack();
void unlzw();
void unlzh();

}  // namespace unzip
