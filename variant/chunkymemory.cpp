// ChunkyMemory: chunks spilled through one buffer to a temporary file.
#include "variant/chunkymemory.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/debug_env.h"
#include "base/vundir.h"

// Any stream already held is closed first, so an object can be opened again. A mode that does not
// end in "b" gets one added: "r" becomes "rb", while "rb" stays as it is.
bool ChunkyMemory::Stream::open(const VunString& name, const char* mode) {
    close();
    VunString m(mode);
    if (m.isEmpty() || m.last() != 'b') m += "b";
    f_.reset(std::fopen(name.cs(), m.cs()));
    return f_ != nullptr;
}

ChunkyMemory::~ChunkyMemory() {
    ifs_.close();
    ofs_.close();
    if (fileName_.isEmpty()) return;
    VunDir::deleteFile(fileName_.cs());
    VUN_CHECK_TEXT(!VunDir::fileExists(fileName_.cs()), "!VunDir::fileExists(fileName_)");
}

// The buffer must hold a whole number of chunks and more than one: with chunks of 4 bytes, 8 and
// 12 are accepted, 4 and 10 are not.
bool ChunkyMemory::setSizes(int chunkSize, int memSize) {
    chunkSize_ = chunkSize;
    memSize_ = memSize;
    // A chunk size of 0 is refused here, before the size is divided by it.
    VUN_CHECK_TEXT(chunkSize_ > 0, "(chunkSize_>0)");
    VUN_CHECK_TEXT(memSize_ >= 0, "(memSize_>=0)");
    VUN_CHECK_TEXT(!(memSize_ % chunkSize_), "(!(memSize_%chunkSize_))");
    VUN_CHECK_TEXT(chunkSize_ < memSize_, "(chunkSize_ < memSize_)");
    mem_.uResizeGreedy(memSize);
    mem_.resize(0);
    readPos_ = 0;
    return true;
}

bool ChunkyMemory::writeBegin() {
    readPos_ = 0;
    writeFailed_ = false;
    // The file is written through the descriptor that made it: its name is
    // never opened again for writing, so nobody can slip another file in.
    int fd = -1;
    const VunString name = VunDir::createTempFile("tmp", VunString(), &fd);
    if (name.isEmpty() || fd < 0) return false;
    // A file left by an earlier round goes, as the destructor would do.
    if (!fileName_.isEmpty()) VunDir::deleteFile(fileName_.cs());
    // Recorded before the stream is made, so the destructor deletes the file even when fdopen
    // fails below.
    fileName_ = name;
    ofs_.adopt(::fdopen(fd, "wb"));
    // Without a stream nothing else owns the descriptor, so it is closed here.
    if (ofs_.file() == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

// The buffer is emptied even after a short write. The lost bytes are not retried; writeFailed_
// keeps the failure for writeEnd.
bool ChunkyMemory::flushBuffer() {
    const size_t n = size_t(mem_.length());
    const size_t r = n == 0 ? 0 : std::fwrite(mem_.cs(), 1, n, ofs_.file());
    mem_.resize(0);
    // A full disk is the caller's to report, not a broken invariant.
    if (r != n) writeFailed_ = true;
    return r == n;
}

bool ChunkyMemory::writeChunks(int nch, const unsigned char* src) {
    VUN_CHECK_TEXT(ofs_.file(), "(ofs_.file())");
    VUN_CHECK_TEXT(nch >= 0, "nch>=0");
    const long n = long(nch) * chunkSize_;
    // A block larger than the whole buffer goes straight to the file, after the older buffered
    // bytes so that the chunks keep their order.
    if (n > memSize_) {
        if (!flushBuffer()) return false;
        const size_t r = std::fwrite(src, 1, size_t(n), ofs_.file());
        if (r != size_t(n)) writeFailed_ = true;
        return r == size_t(n);
    }
    // With a 12-byte buffer holding 8 bytes, 4 more just fit and stay in memory; 8 more would make
    // 16, so the old 8 are flushed first.
    if (mem_.length() + n > memSize_ && !flushBuffer()) return false;
    const int old = mem_.length();
    mem_.resize(old + int(n));
    if (n > 0) std::memcpy(mem_.chars() + old, src, size_t(n));
    return true;
}

bool ChunkyMemory::writeEnd() {
    VUN_CHECK_TEXT(ofs_.file(), "(ofs_.file())");
    const bool flushed = flushBuffer();
    // Bytes the stream still holds are written by the close: its failure
    // is a lost write too.
    const bool closed = ofs_.close();
    const bool written = flushed && closed && !writeFailed_;
    writeFailed_ = false;
    return written;
}

bool ChunkyMemory::readBegin() {
    VUN_CHECK_TEXT(!fileName_.isEmpty(), "(!fileName_.isEmpty())");
    const bool opened = ifs_.open(fileName_, "rb");
    VUN_CHECK_TEXT(opened, "(ifs_.open(fileName_, \"rb\"))");
    return true;
}

// A short read shrinks the buffer to the bytes received, so its length marks where valid data
// ends.
void ChunkyMemory::fillBuffer(int n) {
    mem_.resize(n);
    const size_t r = n == 0 ? 0 : std::fread(mem_.chars(), 1, size_t(n), ifs_.file());
    mem_.resize(int(r));
    readPos_ = 0;
}

// A count of -1, or one beyond the buffer, loads a full buffer. Seeking past the end of the file
// can succeed; the empty read then gives false.
bool ChunkyMemory::readFrom(int chunkPos, int nChunks) {
    VUN_CHECK_TEXT(ifs_.file(), "(ifs_.file())");
    long alloc = nChunks == -1 ? long(memSize_) : long(nChunks) * chunkSize_;
    alloc = std::min(alloc, long(memSize_));
    const long pos = long(chunkPos) * chunkSize_;
    VUN_CHECK_TEXT(alloc >= 0 && pos >= 0, "alloc>=0 && pos>=0");
    if (std::fseek(ifs_.file(), pos, SEEK_SET) != 0) return false;
    fillBuffer(int(alloc));
    return mem_.length() > 0;
}

// The pointer leads into the buffer and holds only until the next refill. With 4-byte chunks, a
// 12-byte buffer and a 20-byte file, the calls fill 12 bytes, then 8, then none, giving five
// chunks and then null.
const unsigned char* ChunkyMemory::readNextChunk() {
    VUN_CHECK_TEXT(ifs_.file(), "(ifs_.file())");
    if (mem_.length() - readPos_ < chunkSize_) fillBuffer(memSize_);
    const int start = readPos_;
    readPos_ += chunkSize_;
    if (mem_.length() < readPos_) return nullptr;
    return reinterpret_cast<const unsigned char*>(mem_.cs()) + start;
}

const unsigned char* ChunkyMemory::readChunk(int chunkNum) {
    const bool loaded = readFrom(chunkNum, 1);
    VUN_CHECK_TEXT(loaded, "(readFrom( chunkNum, 1 ))");
    // The chunk just loaded satisfies this call without another read; later calls go on with the
    // chunks after it.
    return readNextChunk();
}

// Gathers scattered chunks side by side in the order asked for, repeats included, for
// readNextChunk to hand out.
bool ChunkyMemory::readChunks(int count, const int* chunkNums) {
    VUN_CHECK_TEXT(ifs_.file(), "(ifs_.file())");
    const long total = long(count) * chunkSize_;
    VUN_CHECK_TEXT(total < memSize_, "total < memSize_");
    VUN_CHECK_TEXT(total >= 0, "total>=0");
    mem_.resize(int(total));
    for (int i = 0; i < count; ++i) {
        const long pos = long(chunkNums[i]) * chunkSize_;
        VUN_CHECK_TEXT(pos >= 0, "pos>=0");
        if (std::fseek(ifs_.file(), pos, SEEK_SET) != 0) {
            mem_.resize(0);
            readPos_ = 0;
            return false;
        }
        const size_t r =
            std::fread(mem_.chars() + long(i) * chunkSize_, 1, size_t(chunkSize_), ifs_.file());
        VUN_CHECK_TEXT(r == size_t(chunkSize_), "(r==chunkSize_)");
    }
    readPos_ = 0;
    return true;
}

// The file stays on disk, so readBegin can open it again.
bool ChunkyMemory::readEnd() {
    VUN_CHECK_TEXT(ifs_.file(), "(ifs_.file())");
    ifs_.close();
    return true;
}
