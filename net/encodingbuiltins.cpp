// Transform, Crypt and Decrypt: the byte forms of texts and the two text
// ciphers, over the hexadecimal helpers and ciphers of this folder, the
// base-64 codec of the string type and the item compressor.
#include "net/encodingbuiltins.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "arrays/larrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/ciphers.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "containers/memcompress.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/values.h"

namespace {

constexpr int kBlock = 8;
// Byte 0 of the layout with a random synchro carries this bit.
constexpr unsigned char kRandomSynchroMark = 0x80;
// The longest string the string type holds (its capacity is one more).
constexpr int64_t kLargestString = INT_MAX - 1;

// Reserved words of Crypt and Decrypt.
constexpr int kWordSimple = 404;

void storeWordsLE(const unsigned* words, int n, char* out) {
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = char((words[i] >> (8 * b)) & 0xFF);
}

void loadWordsLE(const char* in, int n, unsigned* words) {
    for (int i = 0; i < n; ++i) {
        words[i] = 0;
        for (int b = 0; b < 4; ++b)
            words[i] |= unsigned(static_cast<unsigned char>(in[4 * i + b])) << (8 * b);
    }
}

// `out` = header bytes followed by `plain` padded to whole blocks and run
// through the gamma of `synchro`.
VunString gostLayout(const VunString& plain, const unsigned key[8], const unsigned synchro[2],
                     bool withSynchro) {
    const int n = plain.length();
    if (n == 0) return VunString("", 1);
    const int blocks = (n + kBlock - 1) / kBlock;
    const int pad = blocks * kBlock - n;
    const int header = withSynchro ? 1 + kBlock : 1;
    VunString out(header + blocks * kBlock, '\0');
    char* bytes = out.chars();
    bytes[0] = char(withSynchro ? (kRandomSynchroMark | pad) : pad);
    if (withSynchro) storeWordsLE(synchro, 2, bytes + 1);
    std::memcpy(bytes + header, plain.cs(), size_t(n));
    auto* body = reinterpret_cast<unsigned*>(bytes + header);
    gostofb(body, body, blocks, synchro, key);
    return out;
}

// Eight bytes of the system's random source; false when it gives none.
bool randomSynchro(unsigned synchro[2]) {
    char bytes[kBlock];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += size_t(r);
    }
    loadWordsLE(bytes, 2, synchro);
    return true;
}

// A new string value for a handler's result (the interpreter's pooled kind).
Value* textResult(Interpreter* I, const VunString& text) { return newFastString(I, text); }

// Applies `convert` to a string argument or to each text of a string array
// argument at `arguments[1]`; null when it is neither.
template <class Convert>
Value* stringOrArray(int n, Value** arguments, Interpreter* I, Convert convert) {
    VunString text;
    if (gefuar(1, arguments, n, I, "s", &text)) return textResult(I, convert(text));
    Value* array = nullptr;
    if (!gefuar(1, arguments, n, I, "S", &array)) return nullptr;
    auto* source = static_cast<SarrayValue*>(array);
    const int count = source->size(0, 0);
    auto* list = new StringArray(0);
    for (int i = 0; i < count; ++i) list->insertAt(list->size, convert(source->text(i)));
    return new SarrayValue(list);
}

// Reports a cipher failure: the message alone, never the call with its
// arguments (which hold the key), and the error action of the running
// call through the interpreter's error flag.
Value* cipherFailure(Interpreter* I, const char* message) {
    vun_wrer("%s", message);
    const VunHooks& hooks = vunHooks();
    if (hooks.raiseError != nullptr) hooks.raiseError(I);
    return untypedEmpty(I);
}

enum class CipherMode { Simple, Gost };

// The arguments of Crypt and Decrypt: the text, the key (empty for none)
// and the mode the word chooses. False when they fit no form.
bool cipherArguments(int n, Value** arguments, Interpreter* I, VunString& text, VunString& key,
                     CipherMode& mode) {
    int word = kWordSimple;
    key = VunString("");
    if (gefuar(0, arguments, n, I, "ssw", &text, &key, &word) ||
        gefuar(0, arguments, n, I, "ss", &text, &key)) {
        mode = word == kWordSimple ? CipherMode::Simple : CipherMode::Gost;
        return true;
    }
    // One text, with or without a word: the simple mode and the default
    // password, whatever the word.
    mode = CipherMode::Simple;
    return gefuar(0, arguments, n, I, "sw", &text, &word) || gefuar(0, arguments, n, I, "s", &text);
}

}  // namespace

// ---- hexadecimal --------------------------------------------------------------

VunString hexOfBytes(const VunString& bytes) {
    const int n = bytes.length();
    if (n == 0) return VunString("");
    VunString out(2 * n, '0');
    bin_to_hex(bytes.cs(), n, out.chars(), 0, 0);
    return out;
}

VunString bytesOfHex(const VunString& hex) {
    const int n = hex.length() / 2;
    if (n == 0) return VunString("");
    VunString out(n, '\0');
    hex_to_bin(hex.cs(), 2 * n, out.chars(), false);
    return out;
}

VunString hexOfBits(const VunBitSet& bits) {
    const int n = bits.size() / 8;
    VunString bytes(n, '\0');
    char* b = n > 0 ? bytes.chars() : nullptr;
    for (int i = 0; i < 8 * n; ++i)
        if (bits.at(i)) b[i / 8] = char(static_cast<unsigned char>(b[i / 8]) | (1u << (i % 8)));
    return hexOfBytes(bytes);
}

// ---- the item compressor --------------------------------------------------------

ItemCodecError compressItems(const VunString& data, int itemSize, VunString& out) {
    if (itemSize < 1) return ItemCodecError::ItemSize;
    if (data.length() % itemSize != 0) return ItemCodecError::ItemCount;
    out = MemCompress::compress(data.length() / itemSize, data.cs(), size_t(itemSize), 0, 1);
    if (out.isNull()) out = VunString("");
    return ItemCodecError::None;
}

ItemCodecError decompressItems(const VunString& packed, int itemSize, int nofItems,
                               VunString& out) {
    if (itemSize < 1 || nofItems < 1) return ItemCodecError::SizeAndNumber;
    const int64_t total = int64_t(itemSize) * int64_t(nofItems);
    if (total > kLargestString ||
        nofItems > MemCompress::describedItems(packed.cs(), packed.length(), size_t(itemSize)))
        return ItemCodecError::Damaged;
    VunString items(int(total), '\0');
    if (!MemCompress::decompress(packed, nofItems, items.chars(), size_t(itemSize), 0, 1))
        return ItemCodecError::Damaged;
    out = items;
    return ItemCodecError::None;
}

// ---- the GOST text cipher ---------------------------------------------------------

const unsigned kGostFixedSynchro[2] = {0x6A09E667u, 0xBB67AE85u};

bool gostKeyOfHex(const VunString& hex, unsigned key[8]) {
    if (hex.length() != 64) return false;
    char bytes[32];
    hex_to_bin(hex.cs(), 64, bytes, false);
    loadWordsLE(bytes, 8, key);
    return true;
}

VunString gostEncipher(const VunString& plain, const unsigned key[8], const unsigned synchro[2]) {
    return gostLayout(plain, key, synchro, true);
}

bool gostEncipherRandom(const VunString& plain, const unsigned key[8], VunString& out) {
    unsigned synchro[2];
    if (!randomSynchro(synchro)) return false;
    out = gostEncipher(plain, key, synchro);
    return true;
}

bool gostDecipher(const VunString& data, const unsigned key[8], VunString& plain) {
    const int n = data.length();
    if (n == 0) {
        plain = VunString("");
        return true;
    }
    const auto first = static_cast<unsigned char>(data.cs()[0]);
    const bool withSynchro = (first & kRandomSynchroMark) != 0;
    const int header = withSynchro ? 1 + kBlock : 1;
    const int pad = withSynchro ? (first & ~kRandomSynchroMark) : first;
    if (n < header || (n - header) % kBlock != 0) return false;
    const int blocks = (n - header) / kBlock;
    if (pad > blocks * kBlock || (withSynchro && pad >= kBlock)) return false;
    unsigned synchro[2] = {kGostFixedSynchro[0], kGostFixedSynchro[1]};
    if (withSynchro) loadWordsLE(data.cs() + 1, 2, synchro);
    VunString body = data.mid(header);
    if (blocks > 0) {
        auto* words = reinterpret_cast<unsigned*>(body.chars());
        gostofb(words, words, blocks, synchro, key);
    }
    plain = body.at(0, blocks * kBlock - pad);
    return true;
}

// ---- the password text cipher --------------------------------------------------------

VunString textCipher(const VunString& text, const VunString& password) {
    const VunString used = password.isEmpty() ? defaultCryptPassword() : password;
    unsigned char marks[256];
    unsigned char pairing[94];
    int start = 0;
    int step = 0;
    // A password that gives no complete table is reported by crit itself;
    // the text still goes through, as the cipher's callers expect.
    static_cast<void>(crit(marks, pairing, used.cs(), start, step));
    VunString out = text.isNull() ? VunString("") : text;
    if (out.length() > 0) crbf(out.chars(), out.length(), start, step, marks, pairing);
    return out;
}

// ---- handlers -----------------------------------------------------------------------

Value* fTRANSDataToHex(int n, Value** arguments, Interpreter* I) {
    if (Value* r = stringOrArray(n, arguments, I, hexOfBytes)) return r;
    Value* array = nullptr;
    if (!gefuar(1, arguments, n, I, "L", &array)) return wrarer("");
    auto* bits = static_cast<LarrayValue*>(array);
    if (bits->size(0, 0) == 0) return new StringValue(VunString(""));
    return new StringValue(hexOfBits(bits->elementBits(0)));
}

Value* fTRANSHexToData(int n, Value** arguments, Interpreter* I) {
    if (Value* r = stringOrArray(n, arguments, I, bytesOfHex)) return r;
    return wrarer("");
}

Value* fTRANSstrTObase64(int n, Value** arguments, Interpreter* I) {
    auto encode = [](const VunString& s) {
        VunString out;
        ConvertToBase64(s.cs(), s.length(), out, nullptr, 76);
        return out;
    };
    if (Value* r = stringOrArray(n, arguments, I, encode)) return r;
    return wrarer("");
}

Value* fTRANSbase64TOstr(int n, Value** arguments, Interpreter* I) {
    auto decode = [](const VunString& s) {
        VunString out;
        Base64ToStr(s, out, nullptr);
        return out;
    };
    if (Value* r = stringOrArray(n, arguments, I, decode)) return r;
    return wrarer("");
}

Value* fTRANScompress(int n, Value** arguments, Interpreter* I) {
    VunString data;
    int itemSize = 0;
    if (!gefuar(1, arguments, n, I, "si", &data, &itemSize)) return wrarer("");
    VunString packed;
    switch (compressItems(data, itemSize, packed)) {
    case ItemCodecError::None: return new StringValue(packed);
    case ItemCodecError::ItemSize: vun_wrer("items should have positive size"); return nullptr;
    default:
        vun_wrer("source string's length should contain integer number of items");
        return nullptr;
    }
}

Value* fTRANSdecompress(int n, Value** arguments, Interpreter* I) {
    VunString packed;
    int itemSize = 0;
    int nofItems = 0;
    if (!gefuar(1, arguments, n, I, "sii", &packed, &itemSize, &nofItems)) return wrarer("");
    VunString items;
    switch (decompressItems(packed, itemSize, nofItems, items)) {
    case ItemCodecError::None: return new StringValue(items);
    case ItemCodecError::SizeAndNumber:
        vun_wrer("items should have positive size and number");
        return nullptr;
    default: vun_wrer("unable to decompress. wrong source or parameters"); return nullptr;
    }
}

Value* fCrypt(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString key;
    CipherMode mode = CipherMode::Simple;
    if (!cipherArguments(n, arguments, I, text, key, mode)) return wrarer("");
    if (mode == CipherMode::Simple) return textResult(I, textCipher(text, key));
    unsigned words[8];
    if (!gostKeyOfHex(key, words)) return cipherFailure(I, "GOST: key len should be 32b\n");
    VunString out;
    if (!gostEncipherRandom(text, words, out))
        return cipherFailure(I, "GOST: no random synchro available\n");
    return textResult(I, out);
}

Value* fDecrypt(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString key;
    CipherMode mode = CipherMode::Simple;
    if (!cipherArguments(n, arguments, I, text, key, mode)) return wrarer("");
    if (mode == CipherMode::Simple) return textResult(I, textCipher(text, key));
    unsigned words[8];
    if (!gostKeyOfHex(key, words)) return cipherFailure(I, "GOST: key len should be 32b\n");
    VunString plain;
    if (!gostDecipher(text, words, plain))
        return cipherFailure(I, "GOST: wrong ecripted data on input\n");
    return textResult(I, plain);
}
