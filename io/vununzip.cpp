// Recognition of compressed input, the gzip and PKZIP headers, deflate
// (through zlib), the stored PKZIP entry, bzip2 (through libbz2), and the
// temporary copy the reader reads instead of the file.
#include "io/vununzip.h"

#include <bzlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/hooks.h"
#include "base/ubinstream.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "io/unzipstate.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/values.h"
#include "values/vunobjectvalue.h"

namespace unzip {

State gz;

namespace {

// zlib (deflate, and the CRC of the bytes written) and libbz2 are opened the
// first time a file needs them instead of being linked into the programs:
// most runs decompress nothing, and each library a program links costs every
// start its mappings, page faults and symbol bindings. They are opened by
// their sonames, found as the dynamic loader finds the libraries a program
// links (never in the current folder), and stay loaded for the process.
struct ZlibCalls {
    decltype(&::inflateInit2_) initInflate = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;
    decltype(&::crc32) crc32 = nullptr;
};

struct Bzip2Calls {
    decltype(&::BZ2_bzDecompressInit) decompressInit = nullptr;
    decltype(&::BZ2_bzDecompress) decompress = nullptr;
    decltype(&::BZ2_bzDecompressEnd) decompressEnd = nullptr;
};

ZlibCalls zlibCalls;
Bzip2Calls bzip2Calls;

// The first of `names` (null-terminated) the loader opens; else fails with
// the loader's text for the last one tried.
void* openLibrary(const char* const* names) {
    for (const char* const* name = names; *name != nullptr; ++name) {
        if (void* library = dlopen(*name, RTLD_NOW | RTLD_LOCAL)) return library;
        if (name[1] == nullptr) fail(dlerror());
    }
    fail("no library to open");
}

// `call` bound to `symbol` of `library`; fails with the loader's text.
template <typename Call>
void bindCall(void* library, const char* symbol, Call& call) {
    dlerror();
    call = reinterpret_cast<Call>(dlsym(library, symbol));
    if (call == nullptr) {
        const char* why = dlerror();
        fail(why != nullptr ? why : symbol);
    }
}

// zlib's calls, opened on first use; fails (its message written) when the
// library or one of them is missing.
const ZlibCalls& zlib() {
    if (zlibCalls.crc32 != nullptr) return zlibCalls;
    static const char* const names[] = {"libz.so.1", nullptr};
    void* library = openLibrary(names);
    ZlibCalls calls;
    bindCall(library, "inflateInit2_", calls.initInflate);
    bindCall(library, "inflate", calls.inflate);
    bindCall(library, "inflateEnd", calls.inflateEnd);
    bindCall(library, "crc32", calls.crc32);
    zlibCalls = calls;
    return zlibCalls;
}

// libbz2's calls, as `zlib`. Debian names the library libbz2.so.1.0, other
// systems libbz2.so.1.
const Bzip2Calls& bzip2() {
    if (bzip2Calls.decompressEnd != nullptr) return bzip2Calls;
    static const char* const names[] = {"libbz2.so.1.0", "libbz2.so.1", nullptr};
    void* library = openLibrary(names);
    Bzip2Calls calls;
    bindCall(library, "BZ2_bzDecompressInit", calls.decompressInit);
    bindCall(library, "BZ2_bzDecompress", calls.decompress);
    bindCall(library, "BZ2_bzDecompressEnd", calls.decompressEnd);
    bzip2Calls = calls;
    return bzip2Calls;
}

}  // namespace

int fillInbuf(bool eofOk) {
    gz.insize = 0;
    while (gz.insize < kInBufSize) {
        const unsigned n = readInput(gz.inbuf + gz.insize, kInBufSize - gz.insize);
        if (n == 0) break;
        gz.insize += n;
    }
    if (gz.insize == 0) {
        if (eofOk) return -1;
        unexpectedEnd();
    }
    gz.inptr = 1;
    return gz.inbuf[0];
}

unsigned readInput(unsigned char* dst, unsigned n) {
    if (gz.memIn != nullptr) {
        const long left = gz.memLength - gz.memPos;
        const unsigned take = left < long(n) ? unsigned(left) : n;
        std::memcpy(dst, gz.memIn + gz.memPos, take);
        gz.memPos += take;
        gz.bytesIn += take;
        return take;
    }
    for (;;) {
        const ssize_t got = ::read(gz.inFd, dst, n);
        if (got >= 0) {
            gz.bytesIn += got;
            return unsigned(got);
        }
        if (errno == EINTR) {
            warn("%s: reading interrupted\n", gz.name);
            continue;
        }
        const int error = errno;
        vun_wrer("read error in file %s : $", gz.name);
        std::fprintf(stderr, "%s\n", std::strerror(error));
        throw Failure{};
    }
}

void writeOut(const unsigned char* bytes, unsigned n) {
    // A small file may stand for an endless stream (a few kilobytes of bzip2
    // hold gigabytes of zeros): the copy stops at the cap before it fills the
    // temporary folder or the memory.
    if (gz.bytesOut + long(n) > gz.maxOut) {
        vun_wrer("%s: decompressed data larger than %ld MiB (misc.max_unpacked_mb)\n", gz.name,
                 gz.maxOut >> 20);
        throw Failure{};
    }
    gz.bytesOut += n;
    if (gz.memOut != nullptr) {
        gz.memOut->qAddBinary(reinterpret_cast<const char*>(bytes), int(n));
        return;
    }
    while (n > 0) {
        const ssize_t put = ::write(gz.outFd, bytes, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            vun_wrer("write error processing file %s : $", gz.name);
            std::fprintf(stderr, "%s\n", std::strerror(error));
            throw Failure{};
        }
        bytes += put;
        n -= unsigned(put);
    }
}

void flushWindow(unsigned n) {
    if (n == 0) return;
    gz.crc = uint32_t(zlib().crc32(gz.crc, gz.window, n));
    writeOut(gz.window, n);
}

void fail(const char* message) {
    vun_wrer("%s: %s\n", gz.name, message);
    throw Failure{};
}

void unexpectedEnd() {
    vun_wrer("%s: unexpected end of file\n", gz.name);
    throw Failure{};
}

}  // namespace unzip

using namespace unzip;

namespace {

// getMethod's answer for a header cut short or unreadable, and for a file
// this reader refuses (encrypted, multi-part, reserved flags, a method it
// has no decoder for): its message is written and the file must not be read
// as it is, for its bytes are not the file's text.
constexpr int kBrokenHeader = -2;

constexpr const char* kGzipHint =
    "Hint: decompress it with a program that can (gzip -dc) and read the result, "
    "or give unzip=no to read its bytes as they are";
constexpr const char* kZipHint =
    "Hint: extract it with a program that can (unzip -p) and read the result, "
    "or give unzip=no to read its bytes as they are";

// PKZIP local header fields.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr unsigned kDataDescriptorSize = 16;

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The gzip header after the signature; the method or a refusal.
int readGzipHeader() {
    const int method = getByte();
    if (method != UnzipDeflate) {
        vun_wrer("%s has the unknown method %d. %s\n", gz.name, method, kGzipHint);
        return kBrokenHeader;
    }
    const int flags = getByte();
    const char* refusal = nullptr;
    if (flags & 0x20)
        refusal = "%s is encrypted. %s\n";
    else if (flags & 0x02)
        refusal = "%s is a a multi-part gzip file. %s\n";
    if (refusal != nullptr) {
        vun_wrer(refusal, gz.name, kGzipHint);
        return kBrokenHeader;
    }
    if (flags & 0xC0) {
        vun_wrer("%s has flags 0x%x. %s\n", gz.name, unsigned(flags), kGzipHint);
        return kBrokenHeader;
    }
    for (int i = 0; i < 6; ++i) getByte();  // time, extra flags, system
    if (flags & 0x04) {
        unsigned length = unsigned(getByte());
        length |= unsigned(getByte()) << 8;
        if (gz.verbose) warn("%s: extra field of %u bytes ignored\n", gz.name, length);
        while (length-- > 0) getByte();
    }
    if (flags & 0x08)
        while (getByte() != 0) {
        }
    if (flags & 0x10)
        while (getByte() != 0) {
        }
    gz.headerBytes = long(gz.inptr) + 16;
    return UnzipDeflate;
}

// The local header of the first PKZIP entry, read from the bytes at hand.
int readZipHeader() {
    gz.inptr = 0;
    IBinStream in(reinterpret_cast<const char*>(gz.inbuf), long(gz.insize));
    uint32_t signature = 0, crc = 0, size = 0, length = 0;
    uint16_t flags = 0, method = 0, nameLength = 0, extraLength = 0;
    const bool fits = in.read(signature) && in.skip(2) && in.read(flags) && in.read(method) &&
                      in.skip(4) && in.read(crc) && in.read(size) && in.read(length) &&
                      in.read(nameLength) && in.read(extraLength) &&
                      in.skip(long(nameLength) + extraLength);
    // A header cut short or damaged is no archive to read as it stands:
    // its bytes are not the file's text either.
    if (!fits || signature != kLocalSignature) {
        vun_wrer("%s: not a valid zip file\n", gz.name);
        return kBrokenHeader;
    }
    gz.inptr = unsigned(in.nofReadBytes());
    method &= 0xFF;
    if (method != UnzipStored && method != UnzipDeflate) {
        vun_wrer("%s: first entry not deflated or stored. %s\n", gz.name, kZipHint);
        return kBrokenHeader;
    }
    if (flags & 1) {
        vun_wrer("%s: encrypted file. %s\n", gz.name, kZipHint);
        return kBrokenHeader;
    }
    gz.pkzip = true;
    gz.extHeader = (flags & 8) != 0;
    gz.zipCrc = crc;
    gz.zipSize = size;
    gz.zipLength = length;
    return method;
}

int detectMethod() {
    const int b0 = tryByte();
    const int b1 = b0 < 0 ? -1 : tryByte();
    if (b0 == 0x1F && (b1 == 0x8B || b1 == 0x9E)) return readGzipHeader();
    if (b0 == 'P' && b1 == 'K' && gz.insize >= 4 && gz.inbuf[2] == 3 && gz.inbuf[3] == 4)
        return readZipHeader();
    if (b0 == 0x1F && b1 == 0x1E) return UnzipPack;
    if (b0 == 0x1F && b1 == 0x9D) return UnzipLzw;
    if (b0 == 0x1F && b1 == 0xA0) return UnzipLzh;
    if (b0 == 'B' && b1 == 'Z' && gz.insize >= 3 && gz.inbuf[2] == 'h') {
        gz.inptr = 0;
        return UnzipBzip2;
    }
    return UnzipNone;
}

// Frees zlib's state however the decoding ends.
struct InflateGuard {
    z_stream& zs;
    ~InflateGuard() { zlibCalls.inflateEnd(&zs); }
};

// Makes the bytes between inptr and insize available, refilling when none
// are left; the end of the input is an error here.
void needInput() {
    if (gz.inptr < gz.insize) return;
    fillInbuf(false);
    gz.inptr = 0;
}

// The raw deflate stream of the member, through the window.
void inflateStream() {
    const ZlibCalls& z = zlib();
    z_stream zs{};
    if (z.initInflate(&zs, -15, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
        fail("out of memory");
    InflateGuard guard{zs};
    unsigned outcnt = 0;
    for (;;) {
        needInput();
        zs.next_in = gz.inbuf + gz.inptr;
        zs.avail_in = gz.insize - gz.inptr;
        zs.next_out = gz.window + outcnt;
        zs.avail_out = kWindowFlush - outcnt;
        const int rc = z.inflate(&zs, Z_NO_FLUSH);
        // Bytes zlib did not use (read ahead past the stream) stay for the
        // trailer.
        gz.inptr = gz.insize - zs.avail_in;
        outcnt = kWindowFlush - zs.avail_out;
        if (outcnt == kWindowFlush || rc == Z_STREAM_END) {
            flushWindow(outcnt);
            outcnt = 0;
        }
        if (rc == Z_STREAM_END) return;
        if (rc == Z_MEM_ERROR) fail("out of memory");
        if (rc != Z_OK && rc != Z_BUF_ERROR) fail("invalid compressed data--format violated");
    }
}

// A stored PKZIP entry, copied through the window.
void copyStored() {
    if (gz.zipLength != gz.zipSize) {
        std::fprintf(stderr, "len %ld, siz %ld\n", long(gz.zipLength), long(gz.zipSize));
        fail("invalid compressed data--length mismatch");
    }
    unsigned outcnt = 0;
    for (uint32_t n = gz.zipLength; n > 0; --n) {
        gz.window[outcnt++] = static_cast<unsigned char>(getByte());
        if (outcnt == kWindowFlush) {
            flushWindow(outcnt);
            outcnt = 0;
        }
    }
    flushWindow(outcnt);
}

// A gzip member or the first PKZIP entry: the data, then the trailer's CRC
// and length checks.
void unzipMember() {
    gz.crc = 0;
    if (gz.method == UnzipDeflate)
        inflateStream();
    else if (gz.pkzip && gz.method == UnzipStored)
        copyStored();
    else
        fail("internal error, invalid method");
    uint32_t crc = gz.zipCrc, length = gz.zipLength;
    if (!gz.pkzip || gz.extHeader) {
        unsigned char trailer[kDataDescriptorSize];
        const unsigned n = gz.pkzip ? kDataDescriptorSize : 8;
        for (unsigned i = 0; i < n; ++i) trailer[i] = static_cast<unsigned char>(getByte());
        const unsigned at = gz.pkzip ? 4 : 0;
        crc = le32(trailer + at);
        length = le32(trailer + (gz.pkzip ? 12 : 4));
    }
    if (crc != gz.crc) fail("invalid compressed data--crc error");
    if (length != uint32_t(gz.bytesOut)) fail("invalid compressed data--length error");
    if (gz.pkzip && gz.inptr + 4 < gz.insize && le32(gz.inbuf + gz.inptr) == kLocalSignature)
        vun_wrer("%s has more than one entry--rest ignored\n", gz.name);
}

struct Bzip2Guard {
    bz_stream& bs;
    ~Bzip2Guard() { bzip2Calls.decompressEnd(&bs); }
};

// The first bzip2 stream of the file, through the window.
void unbzip2() {
    const Bzip2Calls& bz = bzip2();
    bz_stream bs{};
    if (bz.decompressInit(&bs, 0, 0) != BZ_OK) fail("out of memory");
    Bzip2Guard guard{bs};
    for (;;) {
        needInput();
        bs.next_in = reinterpret_cast<char*>(gz.inbuf + gz.inptr);
        bs.avail_in = gz.insize - gz.inptr;
        bs.next_out = reinterpret_cast<char*>(gz.window);
        bs.avail_out = kWindowFlush;
        const int rc = bz.decompress(&bs);
        gz.inptr = gz.insize - bs.avail_in;
        flushWindow(kWindowFlush - bs.avail_out);
        if (rc == BZ_STREAM_END) return;
        if (rc == BZ_MEM_ERROR) fail("out of memory");
        if (rc != BZ_OK) fail("invalid compressed data--format violated");
    }
}

// Runs the selected decoder; false after its failure was reported.
bool runDecoder() {
    try {
        switch (gz.method) {
        case UnzipLzw: unlzw(); break;
        case UnzipPack: unpack(); break;
        case UnzipLzh: unlzh(); break;
        case UnzipBzip2: unbzip2(); break;
        default: unzipMember(); break;
        }
    } catch (const Failure&) {
        return false;
    }
    return true;
}

// With `shell.bug` on: the compression ratio on standard error.
void writeRatio() {
    long num = gz.bytesOut + gz.headerBytes - gz.bytesIn;
    const long den = gz.bytesOut;
    char sign = ' ';
    if (num < 0) {
        sign = '-';
        num = -num;
    }
    long ratio = 0;
    if (den != 0) ratio = den < 2147483L ? num * 1000L / den : num / (den / 1000L);
    std::fprintf(stderr, "%c%2ld.%1ld%%\n", sign, ratio / 10L, ratio % 10L);
}

}  // namespace

long maxUnpackedBytes() {
    VunObjectValue* setting = settingObject(nullptr, "misc.max_unpacked_mb");
    Value* v = setting != nullptr ? setting->getValue(nullptr) : nullptr;
    const long mb = v != nullptr && v->type() == VTInteger ? integerOperand(v) : 0;
    return (mb > 0 ? mb : kDefaultMaxUnpackedMb) << 20;
}

void initGzip() {
    gz.insize = gz.inptr = 0;
    gz.crc = 0;
    gz.bytesIn = gz.bytesOut = gz.headerBytes = 0;
    gz.maxOut = maxUnpackedBytes();
    gz.name = "";
    gz.inFd = gz.outFd = -1;
    gz.memIn = nullptr;
    gz.memLength = gz.memPos = 0;
    gz.memOut = nullptr;
    gz.method = UnzipNone;
    gz.maxBits = kLzwBits;
    gz.verbose = vunSwitchOn(ShellSwitch::Warn);
    gz.ratio = vunSwitchOn(ShellSwitch::Bug);
    gz.pkzip = gz.extHeader = false;
    gz.zipCrc = gz.zipSize = gz.zipLength = 0;
}

int getMethod(int fd) {
    gz.inFd = fd;
    try {
        gz.method = detectMethod();
    } catch (const Failure&) {
        gz.method = kBrokenHeader;
    }
    return gz.method;
}

bool readOrGunzip(const char* path, int inFd, int outFd) {
    gz.name = path;
    gz.inFd = inFd;
    gz.outFd = outFd;
    struct stat st;
    if (::fstat(inFd, &st) != 0) {
        const int error = errno;
        vun_wrer("could not stat file %s : $", path);
        std::fprintf(stderr, "%s\n", std::strerror(error));
        return false;
    }
    if (!runDecoder()) return false;
    if (gz.ratio) writeRatio();
    return true;
}

int checkUnzip(const char* path, int fd) {
    initGzip();
    if (fd < 1) return fd;
    gz.name = path;
    const int method = getMethod(fd);
    if (method == kBrokenHeader) {
        ::close(fd);
        return -1;
    }
    if (method < 0) {
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }
    // The copy goes to the private temporary folder, so that a file in a
    // folder the user cannot write is still read.
    int out = -1;
    const VunString name = VunDir::createTempFile("vun_tmp_files_", VunString(), &out);
    if (out < 0) {
        const int error = errno;
        vun_wrer("write error processing file %s : $", path);
        std::fprintf(stderr, "%s\n", std::strerror(error));
        ::close(fd);
        return -1;
    }
    // The copy is unlinked at once and read through its descriptor: nothing
    // is left in the temporary folder however the process ends, even killed
    // while decompressing.
    ::unlink(name.cs());
    const bool ok = readOrGunzip(path, fd, out);
    // The copy takes the file's descriptor number, as a reopened copy would.
    const bool moved = ok && ::lseek(out, 0, SEEK_SET) == 0 && ::dup3(out, fd, O_CLOEXEC) == fd;
    ::close(out);
    if (moved) return fd;
    ::close(fd);
    return -1;
}

int unzipBytes(const char* bytes, long length, const char* name, VunString& out) {
    initGzip();
    gz.name = name;
    gz.memIn = bytes;
    gz.memLength = length < 0 ? 0 : length;
    gz.memOut = &out;
    out = "";
    int result = -1;
    try {
        gz.method = detectMethod();
    } catch (const Failure&) {
        gz.method = kBrokenHeader;
    }
    if (gz.method == kBrokenHeader) result = 0;
    if (gz.method >= 0) result = runDecoder() ? 1 : 0;
    initGzip();
    return result;
}
