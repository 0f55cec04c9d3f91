// Images of binary object files for the tests: the header, the packets of
// named values (as the packet writer makes them) and the directory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shell/vunbinio.h"
#include "values/valuepacket.h"
#include "values/values.h"

namespace binfile {

inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

inline void put32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}

// The packet of `v` as the writer makes it.
inline std::string packetOf(Value* v) {
    char* bytes = nullptr;
    const int size = packet_from_value(bytes, v);
    std::string packet(bytes, static_cast<size_t>(size));
    std::free(bytes);
    return packet;
}

struct Object {
    std::string name;
    std::string packet;
    uint16_t type;
};

// A whole file: header (`magic`, `version`), the packets in order, then one
// entry per object in the given order (72 bytes, or 68 for the older
// magic, whose packets are given without their attribute byte).
inline std::string image(const std::vector<Object>& objects, uint32_t magic = kBinaryFileMagic,
                         uint16_t version = 4) {
    std::string packets;
    std::vector<uint32_t> offsets;
    for (const Object& o : objects) {
        offsets.push_back(static_cast<uint32_t>(kBinaryHeaderSize + packets.size()));
        packets += o.packet;
    }
    std::string file;
    put32(file, magic);
    put16(file, version);
    put16(file, 0);
    put32(file, static_cast<uint32_t>(kBinaryHeaderSize + packets.size()));
    file += packets;
    for (size_t k = 0; k < objects.size(); ++k) {
        std::string name = objects[k].name;
        name.resize(kDirNameField, '\0');
        file += name;
        put32(file, static_cast<uint32_t>(k));
        put16(file, 0);
        put32(file, static_cast<uint32_t>(objects[k].packet.size()));
        if (magic == kBinaryFileOldMagic) {
            put32(file, offsets[k]);
            put32(file, 0);
        } else {
            put16(file, objects[k].type);
            put32(file, offsets[k]);
            file.append(6, '\0');
        }
    }
    return file;
}

}  // namespace binfile
