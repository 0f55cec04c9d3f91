// The script functions that turn texts into other byte forms and back:
// Transform (hexadecimal, base 64, the item compressor) and the two text
// ciphers behind Crypt and Decrypt (GOST 28147-89 in output feedback with a
// 256-bit key, and the password text cipher). The routines on plain bytes
// come first, so that tests call them without an interpreter; the handlers
// follow and stay thin over them.
#pragma once

#include <cstdint>

#include "base/vunstring.h"

class Interpreter;
class Value;
class VunBitSet;

// ---- hexadecimal --------------------------------------------------------------

// Two upper-case digits per byte, high half first, no separator.
VunString hexOfBytes(const VunString& bytes);
// Pairs of digits (either case; any other character counts as 0) become
// bytes in order; an odd last digit is ignored, NUL bytes are kept.
VunString bytesOfHex(const VunString& hex);
// The first size / 8 bytes of `bits` (bit i in byte i / 8 at weight
// 2^(i mod 8)) as hexadecimal digits.
VunString hexOfBits(const VunBitSet& bits);

// ---- the item compressor --------------------------------------------------------

enum class ItemCodecError {
    None,
    ItemSize,       // an item size below 1
    ItemCount,      // a length that is no whole number of items
    SizeAndNumber,  // an item size or count below 1
    Damaged,        // the packed form does not give the items asked for
};

// The bytes of `data` as consecutive items of `itemSize` bytes, compressed
// into the compressor's self-describing string `out`.
ItemCodecError compressItems(const VunString& data, int itemSize, VunString& out);
// The `nofItems` items of `itemSize` bytes that `packed` holds, into
// `out`. The size is worked in 64 bits and checked against the largest
// string and against what `packed` can describe before anything is
// allocated, so that a damaged or hostile input fails cleanly.
ItemCodecError decompressItems(const VunString& packed, int itemSize, int nofItems, VunString& out);

// ---- the GOST text cipher ---------------------------------------------------------
//
// Enciphered layout. Byte 0 at or above 0x80 (what Crypt writes): 0x80 |
// pad, then the 8-byte synchro (two little-endian words) drawn afresh from
// the system's random source for each text, then the blocks. Byte 0 below
// 0x80 (the older form, still read): the pad count, then the blocks under
// the fixed synchro kGostFixedSynchro. The blocks are the text padded with
// `pad` (0 to 7) zero bytes to whole 8-byte blocks, in output feedback.
// The empty text is the single byte 0 in either case.

// The synchro of the older layout.
extern const unsigned kGostFixedSynchro[2];

// The 32-byte key of a text of exactly 64 hexadecimal digits, as eight
// little-endian words; false for any other length.
bool gostKeyOfHex(const VunString& hex, unsigned key[8]);
// `plain` enciphered under `key` with `synchro` in the layout above.
VunString gostEncipher(const VunString& plain, const unsigned key[8], const unsigned synchro[2]);
// The same with a synchro from the system's random source; false when the
// source gives nothing.
bool gostEncipherRandom(const VunString& plain, const unsigned key[8], VunString& out);
// The plain text of either layout; false when the length or the pad count
// does not fit the layout.
bool gostDecipher(const VunString& data, const unsigned key[8], VunString& plain);

// ---- the password text cipher --------------------------------------------------------

// Every byte of `text` through the password text cipher (base/ciphers.h) (NUL bytes and
// other unmarked bytes stay as they are); applying it twice with the same
// password gives `text` back. An empty password means the default one.
VunString textCipher(const VunString& text, const VunString& password);

// ---- handlers -----------------------------------------------------------------------

Value* fTRANSDataToHex(int n, Value** arguments, Interpreter* I);
Value* fTRANSHexToData(int n, Value** arguments, Interpreter* I);
Value* fTRANSstrTObase64(int n, Value** arguments, Interpreter* I);
Value* fTRANSbase64TOstr(int n, Value** arguments, Interpreter* I);
Value* fTRANScompress(int n, Value** arguments, Interpreter* I);
Value* fTRANSdecompress(int n, Value** arguments, Interpreter* I);
// A failure of either cipher is reported without the call's arguments, so
// that no key or password reaches a message.
Value* fCrypt(int n, Value** arguments, Interpreter* I);
Value* fDecrypt(int n, Value** arguments, Interpreter* I);
