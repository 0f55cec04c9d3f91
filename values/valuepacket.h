// The value packet: the binary form of one value, as stored in binary object
// files and compiled code, sent to remote shells and made by serialise. A
// packet is an attribute part (absent in data of the old format magic), the
// value's type code and subtype, and a body each class writes and reads
// itself (get_packet_size, get_as_packet, from_bin_packet).
//
// Packets come from files and peers, so the reader trusts nothing: it is
// told how many bytes are left, checks every field against that, caps the
// nesting depth, and answers null after "corrupted value packet\n".
#pragma once

class Interpreter;
class PacketReader;
class Value;

// The current format magic and version every writer writes; data with magic
// kPacketOldMagic or lower carries no attribute parts.
inline constexpr int kPacketMagic = 62947232;
inline constexpr int kPacketOldMagic = 62947231;
inline constexpr int kPacketVersion = 4;

// Most packets one packet may nest (a pointer's target, a list's items...).
inline constexpr int kMaxPacketDepth = 256;

// Writes the whole packet of `v` (attribute part, frame) into a new buffer
// from the C allocator that `out` receives and the caller frees; answers
// its size. 0 and no buffer when there is nothing to write or the class has
// no packet form (after its message). Throws std::bad_alloc when the buffer
// cannot be had.
int packet_from_value(char*& out, Value* v);

// Reads one packet from the `left` bytes at `in`; `used` receives the bytes
// read, the attribute part included. The value is handed over with count 0
// (a shared value or an existing named object without a reference added);
// null on failure. A null `I` means the running interpreter.
Value* value_from_packet(const char* in, int left, int& used, Interpreter* I, int magic,
                         int version);

// The named objects whose packet is only a reference (type and name) and
// whose class has no empty value to fill: built-in commands, folders and
// aliases. Such a packet reads back as the object of that name in the
// global table, and only the object that name finds there has one.
bool readsBackByName(int code);

// Nested packets, for the bodies that hold other values (a collection's
// items, a pointer's target, a variable's value).
//
// The size of `v`'s whole packet (attribute part and frame); 0 when its
// class has no packet form, so that the holder has none either, and 0 past
// kMaxPacketDepth levels of nesting (a cycle has no packet form).
int nestedPacketSize(Value* v);
// Writes `v`'s whole packet at `out` (room for nestedPacketSize bytes);
// answers the position after it.
char* putNestedPacket(char* out, Value* v);
// Reads one whole packet at the cursor and moves past it; the value (count
// 0, or a shared object) or null, with the cursor failed.
Value* takeNestedPacket(PacketReader& r, int magic, int version);
