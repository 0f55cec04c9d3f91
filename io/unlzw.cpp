// The decoder of compress (LZW) files: codes of 9 up to 16 bits, least
// significant bit first, the table cleared by code 256 in block mode.
#include <cstdio>
#include <cstring>

#include "io/unzipstate.h"

namespace unzip {

namespace {

constexpr int kInitBits = 9;
constexpr int kBlockMode = 0x80;
constexpr int kReservedFlags = 0x60;
constexpr int kBitMask = 0x1F;
constexpr long kClear = 256;
constexpr long kFirst = 257;

// After a width change or a clear, the bit position moves to the next
// multiple of eight codes of the old width, as the encoder wrote them.
long skipToCodeGroup(long posbits, int nBits) {
    const long group = long(nBits) << 3;
    return (posbits - 1) + (group - (posbits - 1 + group) % group);
}

// Copies the unwound string at the end of the stack into the output
// buffer, writing out whole buffers.
void emit(const unsigned char* from, const unsigned char* end, unsigned& outpos) {
    while (from < end) {
        unsigned n = unsigned(end - from);
        if (n > kOutBufSize - outpos) n = kOutBufSize - outpos;
        std::memcpy(gz.outbuf + outpos, from, n);
        outpos += n;
        from += n;
        if (outpos >= kOutBufSize) {
            writeOut(gz.outbuf, outpos);
            outpos = 0;
        }
    }
}

}  // namespace

void unlzw() {
    int maxbits = getByte();
    const bool blockMode = (maxbits & kBlockMode) != 0;
    if (maxbits & kReservedFlags)
        std::fprintf(stderr, "\n Warning> unknown flags 0x%x\n",
                     unsigned(maxbits & kReservedFlags));
    maxbits &= kBitMask;
    if (maxbits > gz.maxBits) {
        std::fprintf(stderr, "\ncompressed with %d bits, can only handle %d bits\n", maxbits,
                     gz.maxBits);
        throw Failure{};
    }
    const long maxmaxcode = 1L << maxbits;
    int nBits = kInitBits;
    long maxcode = (1L << nBits) - 1;
    unsigned bitmask = (1u << nBits) - 1;
    long oldcode = -1;
    int finchar = 0;
    unsigned outpos = 0;
    long posbits = long(gz.inptr) << 3;
    long freeEnt = blockMode ? kFirst : 256;
    std::memset(gz.prefix, 0, 256 * sizeof gz.prefix[0]);
    for (int code = 0; code < 256; ++code) gz.window[code] = static_cast<unsigned char>(code);
    unsigned char* const stackEnd = gz.lzwStack + sizeof gz.lzwStack;
    long rsize = gz.insize;
    do {
    resetbuf:
        // Keep the unread bytes at the buffer's start and read more when few
        // are left.
        const unsigned o = unsigned(posbits >> 3);
        const unsigned e = o <= gz.insize ? gz.insize - o : 0;
        std::memmove(gz.inbuf, gz.inbuf + o, e);
        gz.insize = e;
        posbits = 0;
        if (gz.insize < kInSlack) {
            rsize = readInput(gz.inbuf + gz.insize, kInBufSize);
            gz.insize += unsigned(rsize);
        }
        // Zero the slack after the bytes present: a code read at the end
        // takes its bits from there, not from an earlier buffer load.
        std::memset(gz.inbuf + gz.insize, 0, 3);
        const long inbits = rsize != 0 ? (long(gz.insize) - gz.insize % nBits) << 3
                                       : (long(gz.insize) << 3) - (nBits - 1);
        while (inbits > posbits) {
            if (freeEnt > maxcode) {
                posbits = skipToCodeGroup(posbits, nBits);
                ++nBits;
                maxcode = nBits == maxbits ? maxmaxcode : (1L << nBits) - 1;
                bitmask = (1u << nBits) - 1;
                goto resetbuf;
            }
            const unsigned char* p = gz.inbuf + (posbits >> 3);
            long code = long((unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16) >>
                             (posbits & 7)) &
                        bitmask;
            posbits += nBits;
            if (oldcode == -1) {
                if (code >= 256) fail("corrupt input.");
                finchar = int(code);
                oldcode = code;
                gz.outbuf[outpos++] = static_cast<unsigned char>(finchar);
                continue;
            }
            if (code == kClear && blockMode) {
                std::memset(gz.prefix, 0, 256 * sizeof gz.prefix[0]);
                freeEnt = kFirst - 1;
                posbits = skipToCodeGroup(posbits, nBits);
                nBits = kInitBits;
                maxcode = (1L << nBits) - 1;
                bitmask = (1u << nBits) - 1;
                goto resetbuf;
            }
            const long incode = code;
            unsigned char* stackp = stackEnd;
            if (code >= freeEnt) {
                if (code > freeEnt) fail("corrupt input.");
                *--stackp = static_cast<unsigned char>(finchar);
                code = oldcode;
            }
            while (code >= 256) {
                // Entries left over from before a clear can chain into a
                // loop: a string longer than the stack is corrupt input.
                if (stackp == gz.lzwStack) fail("corrupt input.");
                *--stackp = gz.window[code];
                code = gz.prefix[code];
            }
            finchar = gz.window[code];
            if (stackp == gz.lzwStack) fail("corrupt input.");
            *--stackp = static_cast<unsigned char>(finchar);
            emit(stackp, stackEnd, outpos);
            if ((code = freeEnt) < maxmaxcode) {
                gz.prefix[code] = static_cast<uint16_t>(oldcode);
                gz.window[code] = static_cast<unsigned char>(finchar);
                freeEnt = code + 1;
            }
            oldcode = incode;
        }
    } while (rsize != 0);
    if (outpos > 0) writeOut(gz.outbuf, outpos);
}

}  // namespace unzip
