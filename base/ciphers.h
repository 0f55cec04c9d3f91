// The system's small ciphers: hexadecimal helpers, the GOST 28147-89 block
// cipher (simple substitution, cipher feedback, output feedback "gamma" and
// the authentication value) and the password text cipher that keeps text
// printable, with the password its callers use when given none.
#pragma once

#include <string>

class VunString;

// ---- Hexadecimal helpers ----------------------------------------------------

// The upper-case hex digit of `n` (0 to 15).
char get_char_from_int(char n);
// 0 to 15 for '0'-'9', 'A'-'F', 'a'-'f'; any other character gives 0.
int get_int_from_char(char c);
// Converts the `len` characters of `hex` pairwise into bytes (first
// character of a pair the high nibble). Forward the bytes fill `out` from
// its first byte; with `reverse` the first pair goes to out[len/2 - 1] and
// later pairs downward. With an odd `len` the lone last digit becomes the
// high nibble of one more byte whose low nibble is 0; nothing past `len` is
// read. `out` needs room for (len + 1) / 2 bytes. Invalid digits count as 0.
void hex_to_bin(const char* hex, int len, char* out, bool reverse);
// Writes each of `count` bytes of `data` as two upper-case digits; when
// `group` is not 0, `separator` follows every `group` digits but never the
// last byte. Nothing for `count` below 1; no terminator is written.
void bin_to_hex(const char* data, int count, char* out, int group, char separator);

// ---- GOST 28147-89 ----------------------------------------------------------
// Keys are eight 32-bit words, blocks two words (a byte buffer is read as
// little-endian words). The S-boxes are the test parameter set of the GOST
// R 34.11-94 hash.

// Fills the four expanded substitution tables; runs once, before any other
// GOST function (the shell does it while it is built).
void kboxinit();
// Enciphers (deciphers) one block; `in` and `out` may be the same array.
void gostcrypt(const unsigned in[2], unsigned out[2], const unsigned key[8]);
void gostdecrypt(const unsigned in[2], unsigned out[2], const unsigned key[8]);
// Cipher feedback over `blocks` blocks of `data`, in place; `in` is not used.
// `iv` is updated, so consecutive calls continue one stream.
void gostcfbencrypt(const unsigned* in, unsigned* data, int blocks, unsigned iv[2],
                    const unsigned key[8]);
void gostcfbdecrypt(const unsigned* in, unsigned* data, int blocks, unsigned iv[2],
                    const unsigned key[8]);
// Output feedback ("gamma") from `in` to `out` over `blocks` blocks; the
// same call enciphers and deciphers. `in` and `out` may be one buffer and
// need no 4-byte alignment; every call starts afresh from the synchro `iv`.
void gostofb(const unsigned* in, unsigned* out, int blocks, const unsigned iv[2],
             const unsigned key[8]);
// The 64-bit authentication value of `blocks` blocks; (0, 0) for none.
void gostmac(const unsigned* in, int blocks, unsigned out[2], const unsigned key[8]);
// One step of the gamma counter: `word` plus `addend` modulo 2^32 - 1 (an
// overflowing sum gets one more).
unsigned gostAddCarry(unsigned word, unsigned addend);

// ---- Password text cipher ---------------------------------------------------
// Moves the marked bytes (32-125 and 160-253) within a 94-character alphabet
// under a running number derived from a password; the same call enciphers
// and deciphers. Texts enciphered with other key-derivation constants
// cannot be read.

// The default password of callers given none.
inline constexpr const char* kDefaultTextPassword = "jarvelo";
// The environment variable holding the password of calls that give none.
inline constexpr const char* kCryptPasswordVariable = "VUNCRYPTPASSWORD";
// That variable's value, read now; kDefaultTextPassword when it is unset
// or empty.
VunString defaultCryptPassword();

// While it lives, kCryptPasswordVariable is out of the environment, so that
// a command started meanwhile (a shell command, the editor, the browser)
// does not inherit the password; it is put back as it was at the end.
class CryptPasswordHidden {
public:
    CryptPasswordHidden();
    ~CryptPasswordHidden();
    CryptPasswordHidden(const CryptPasswordHidden&) = delete;
    CryptPasswordHidden& operator=(const CryptPasswordHidden&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

// Derives the marks table (256 bytes), the pairing table (94 bytes), the
// start value and the step from the NUL-terminated `password`. False after
// " Error> absurd: bad password\n" on standard error when the pairing table
// has a gap (cannot happen with the derivation used).
bool crit(unsigned char* marks, unsigned char* pairing, const char* password, int& start,
          int& step);
// Enciphers or deciphers `count` bytes of `buf` in place; each marked byte
// advances `running` by `step`. Set `running` to the start value from `crit`
// before a text; a text may then go through in several pieces.
void crbf(char* buf, int count, int& running, int step, const unsigned char* marks,
          const unsigned char* pairing);
