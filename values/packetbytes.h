// Little-endian fixed-width fields of the value-packet bodies that named
// objects write and read byte by byte.
#pragma once

inline void putPacket16(char* out, int v) {
    out[0] = static_cast<char>(v & 0xff);
    out[1] = static_cast<char>((v >> 8) & 0xff);
}

inline void putPacket32(char* out, int v) {
    putPacket16(out, v & 0xffff);
    putPacket16(out + 2, (v >> 16) & 0xffff);
}

inline int getPacket32(const char* in) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
    return static_cast<int>(u[0] | (u[1] << 8) | (u[2] << 16) |
                            (static_cast<unsigned>(u[3]) << 24));
}
