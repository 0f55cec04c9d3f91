// Little-endian fixed-width fields of the value-packet bodies, and the
// bounded cursor through which every body reader takes them: packets come
// from files and peers, so no field is read before its bytes are known to
// be there.
#pragma once

#include <cstdint>
#include <cstring>

inline void putPacket16(char* out, int v) {
    out[0] = static_cast<char>(v & 0xff);
    out[1] = static_cast<char>((v >> 8) & 0xff);
}

inline void putPacket32(char* out, int v) {
    putPacket16(out, v & 0xffff);
    putPacket16(out + 2, (v >> 16) & 0xffff);
}

inline void putPacket64(char* out, uint64_t v) {
    putPacket32(out, static_cast<int>(v & 0xffffffffu));
    putPacket32(out + 4, static_cast<int>(v >> 32));
}

inline int getPacket16(const char* in) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
    return static_cast<int16_t>(u[0] | (u[1] << 8));
}

inline int getPacket32(const char* in) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
    return static_cast<int>(u[0] | (u[1] << 8) | (u[2] << 16) |
                            (static_cast<unsigned>(u[3]) << 24));
}

inline uint64_t getPacket64(const char* in) {
    return static_cast<uint32_t>(getPacket32(in)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(getPacket32(in + 4))) << 32);
}

// Reads the fields of one frame from the `left` bytes at `in`. A read past
// the end answers 0 (or null) and marks the cursor failed; every later read
// fails too, so a body reader may take all its fields and check once:
// `used()` is the bytes taken, 0 after any failure.
class PacketReader {
public:
    PacketReader(const char* in, int left) : in_(in), left_(left < 0 ? 0 : left) {}

    // True while no read has failed and `n` more bytes are there.
    bool has(int n) const { return ok_ && n >= 0 && n <= left_ - pos_; }
    // Takes `n` bytes; their start, or null (and failed) when short.
    const char* take(int n) {
        if (!has(n)) return fail();
        const char* at = in_ + pos_;
        pos_ += n;
        return at;
    }
    int get8() {
        const char* at = take(1);
        return at ? static_cast<unsigned char>(*at) : 0;
    }
    // A 16-bit field widened with its sign.
    int get16() {
        const char* at = take(2);
        return at ? getPacket16(at) : 0;
    }
    int get32() {
        const char* at = take(4);
        return at ? getPacket32(at) : 0;
    }
    uint64_t get64() {
        const char* at = take(8);
        return at ? getPacket64(at) : 0;
    }
    // A text ended by a NUL byte inside the frame: its start and length
    // (the NUL is taken too); null when no NUL is left.
    const char* text(int& length) {
        length = 0;
        if (!ok_) return nullptr;
        const void* nul = std::memchr(in_ + pos_, 0, static_cast<size_t>(left_ - pos_));
        if (nul == nullptr) return fail();
        length = static_cast<int>(static_cast<const char*>(nul) - (in_ + pos_));
        return take(length + 1);
    }
    // Marks the frame as bad (a field out of its range).
    const char* fail() {
        ok_ = false;
        return nullptr;
    }

    bool ok() const { return ok_; }
    // Where the next field starts and how many bytes remain from there.
    char* here() const { return const_cast<char*>(in_ + pos_); }
    int remaining() const { return left_ - pos_; }
    // The bytes taken so far; 0 after a failure.
    int used() const { return ok_ ? pos_ : 0; }

private:
    const char* in_;
    int left_;
    int pos_ = 0;
    bool ok_ = true;
};
