// ChunkyMemory: a stream of fixed-size byte chunks spilled to a private
// temporary file and given back in the order written or by chunk number.
// Writing and reading pass through one buffer of a fixed size, so the file
// is moved in large blocks while the caller handles one chunk at a time.
// The file is made when writing begins and deleted with the object.
#pragma once

#include <cstdio>
#include <memory>

#include "base/vunstring.h"

class ChunkyMemory {
public:
    // No file, no streams, chunk size 1, buffer size 0.
    ChunkyMemory() = default;
    // Closes the streams and deletes the file.
    ~ChunkyMemory();
    ChunkyMemory(const ChunkyMemory&) = delete;
    ChunkyMemory& operator=(const ChunkyMemory&) = delete;

    // A chunk of `chunkSize` bytes (at least 1) and a buffer of `memSize`
    // bytes, a multiple of the chunk size holding at least two chunks;
    // anything else is a failed check. Empties the buffer. True.
    bool setSizes(int chunkSize, int memSize);

    // Makes a new temporary file ("tmp" in the temporary folder) and opens
    // it for writing; false when none can be made.
    bool writeBegin();
    // Appends `nch` chunks from `src`; false when writing out to the file
    // failed (a full disk, a size limit).
    bool writeChunks(int nch, const unsigned char* src);
    // Writes out the buffer and closes the file; true when every write
    // since `writeBegin` took all its bytes and the close succeeded.
    [[nodiscard]] bool writeEnd();

    // Opens the file for reading.
    bool readBegin();
    // Fills the buffer from chunk `chunkPos` on: the whole buffer, or
    // `nChunks` chunks. False when the file cannot be positioned or nothing
    // was read.
    bool readFrom(int chunkPos, int nChunks = -1);
    // The next chunk in file order, null at the end; valid until the next
    // read. A partial chunk at the end of the file is never handed out.
    const unsigned char* readNextChunk();
    // Chunk `chunkNum` (which must exist).
    const unsigned char* readChunk(int chunkNum);
    // Loads the `count` chunks numbered `chunkNums` into the buffer, in that
    // order, for readNextChunk to hand out.
    bool readChunks(int count, const int* chunkNums);
    // Closes the file for reading. True.
    bool readEnd();

    VunString fileName() const { return fileName_; }

private:
    // The owner of an open stdio stream.
    class Stream {
    public:
        FILE* file() const { return f_.get(); }
        // Closes the stream held, then opens `name` with `mode` ("b" added
        // unless the mode ends in 'b').
        bool open(const VunString& name, const char* mode);
        // Takes `f` (may be null) after closing the stream held.
        void adopt(FILE* f) { f_.reset(f); }
        // Closes the stream held; false when the close failed (its last
        // buffered bytes not written).
        bool close() {
            FILE* f = f_.release();
            return f == nullptr || std::fclose(f) == 0;
        }

    private:
        struct Closer {
            void operator()(FILE* f) const { std::fclose(f); }
        };
        std::unique_ptr<FILE, Closer> f_;
    };

    // Writes the buffer to the file and empties it; false when not all of
    // it was written.
    bool flushBuffer();
    // Reads up to `n` bytes from the read stream into the buffer, whose
    // length becomes the count read; readPos_ returns to 0.
    void fillBuffer(int n);

    VunString fileName_;
    // A write to the file failed since `writeBegin`.
    bool writeFailed_ = false;
    Stream ifs_;
    Stream ofs_;
    int readPos_ = 0;
    int memSize_ = 0;
    int chunkSize_ = 1;
    VunString mem_;
};
